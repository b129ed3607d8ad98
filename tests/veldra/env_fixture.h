// An environment on a running rendering layer: the frame runner's start-up and one open frame,
// with a fresh environment made current.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/veldra/frame_runner.h"
#include "veldra/vd_env.h"

namespace veldratest {

class EnvTest : public testing::Test {
 protected:
  void SetUp() override {
    runner_ = std::make_unique<FrameRunner>();
    runner_->Begin();
    env_ = std::make_unique<VdEnv>(nullptr, kEntries);
    VdEnvSet(env_.get());
  }
  void TearDown() override {
    VdEnvSet(nullptr);
    env_.reset();
    runner_.reset();
  }

  static constexpr int kEntries = 16;
  VdEnv& env() { return *env_; }
  FrameRunner& runner() { return *runner_; }

  std::unique_ptr<FrameRunner> runner_;
  std::unique_ptr<VdEnv> env_;
};

}  // namespace veldratest
