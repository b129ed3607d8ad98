// A work folder with a boot disc, shared by the child runs of the game of one test suite: each
// suite (`Suite`, the fixture deriving from it) has its own, made before its first test and
// removed after its last.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "smoke/run_support.h"
#include "support/formats/boot_disc_builder.h"

namespace hosttest {

template <class Suite>
class GameWork : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new std::filesystem::path(runtest::MakeWorkFolder("game_work"));
    ASSERT_FALSE(work_->empty());
    std::string error;
    ASSERT_TRUE(bootfix::BootDisc{}.Write((*work_ / "disc").string(), &error)) << error;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (work_ && !work_->empty()) std::filesystem::remove_all(*work_, ec);
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(work_, nullptr); }
  // A fresh folder of the work folder for one case.
  static std::filesystem::path Case(const std::string& name) {
    const std::filesystem::path dir = *work_ / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
  }

  static inline std::filesystem::path* work_ = nullptr;
};

}  // namespace hosttest
