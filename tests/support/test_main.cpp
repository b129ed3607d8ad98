// Shared GoogleTest main: maps the EE address space, then runs every test body on the EE stack.
#include <gtest/gtest.h>

#include "ee/memory.h"

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(death_test_style) = "fast";
  int result = 1;
  ee::RunOnEeStack([&] { result = RUN_ALL_TESTS(); });
  return result;
}
