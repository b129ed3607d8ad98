// Shared GoogleTest main: maps the EE address space, then runs every test body on the EE stack.
#include <gtest/gtest.h>

#include "ee/memory.h"
#include "kaldo/kd_refusal.h"

namespace {

// Refusals are said once a run of the game: each test starts as a fresh run, whatever the tests
// before it in this process refused.
class FreshRefusals : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { KdRefusalReset(); }
};

}  // namespace

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(death_test_style) = "fast";
  testing::UnitTest::GetInstance()->listeners().Append(new FreshRefusals);
  int result = 1;
  ee::RunOnEeStack([&] { result = RUN_ALL_TESTS(); });
  return result;
}
