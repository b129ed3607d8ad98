// The kernel's console print: formatting, the answer, long texts and the capture hook.
#include <gtest/gtest.h>

#include <string>

#include "ee/print.h"

namespace {

std::string& Captured() {
  static std::string text;
  return text;
}

TEST(EePrint, FormattedTextGoesToTheCapture) {
  Captured().clear();
  ee::SetConsoleCapture([](const char* text) { Captured() += text; });
  EXPECT_EQ(scePrintf("sceSifInitIopHeap Missed.\n"), 26);
  EXPECT_EQ(scePrintf("%s %d %.2f", "id", -3, 1.5), 10);
  const std::string long_text(1000, 'q');
  EXPECT_EQ(scePrintf("%s", long_text.c_str()), 1000);
  ee::SetConsoleCapture(nullptr);
  EXPECT_EQ(Captured(), "sceSifInitIopHeap Missed.\nid -3 1.50" + long_text);
}

TEST(EePrint, WithoutCaptureTheTextGoesToStandardOutput) {
  ee::SetConsoleCapture(nullptr);
  testing::internal::CaptureStdout();
  scePrintf("to the console %d\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console 1\n");
}

}  // namespace
