// An environment on a running rendering layer: the frame runner's start-up and one open frame,
// with a fresh environment made current.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "quova/qvMatrix.h"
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

// Fills the graphics library's matrix stack: slot k holds a translation by (k, -k, 0), up to the
// last slot, which is current. Check() expects every slot still to hold its matrix (it pops the
// stack down to check them).
class FullGraphicsStack {
 public:
  FullGraphicsStack() {
    f32 m[16];
    Slot(top_, m);
    qvSetMatrix(nullptr, m);
    while (qvPushMatrixEx()) {
      Slot(++top_, m);
      qvSetMatrix(nullptr, m);
    }
    depth_ = _qv_stack_size_;
  }
  s32 Depth() const { return depth_; }
  void Check() const {
    for (int k = top_; k >= 0; --k) {
      f32 got[16], want[16];
      qvGetMatrix(got);
      Slot(k, want);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(got[i], want[i]) << "slot " << k << " element " << i;
      if (!qvPopMatrixEx()) break;
    }
  }

 private:
  static void Slot(int k, f32* m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m[12] = static_cast<f32>(k);
    m[13] = static_cast<f32>(-k);
  }
  int top_ = 0;
  s32 depth_ = 0;
};

}  // namespace veldratest
