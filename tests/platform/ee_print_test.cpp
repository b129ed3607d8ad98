// The kernel's console print: formatting, the answer, long texts and the capture hook; the
// stand-ins' notes behind the verbose switch.
#include <gtest/gtest.h>

#include <string>

#include "ee/print.h"

namespace {

// The capture lambdas capture nothing, so they reach their buffer through this static. It outlives
// each test, which is why its users clear it first.
std::string& Captured() {
  static std::string text;
  return text;
}

TEST(EePrint, FormattedTextGoesToTheCapture) {
  Captured().clear();
  ee::SetConsoleCapture([](const char* text) { Captured() += text; });
  EXPECT_EQ(scePrintf("sceSifInitIopHeap Missed.\n"), 26);
  // The answer is the formatted length: "id" + space + "-3" + space + "1.50" is 2 + 1 + 2 + 1 + 4
  // = 10.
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

TEST(EePrint, StandInNotesAreDroppedUnlessVerbose) {
  Captured().clear();
  ee::SetConsoleCapture([](const char* text) { Captured() += text; });
  EXPECT_FALSE(ee::Verbose());
  EXPECT_EQ(ee::Note("quiet %d\n", 1), 0);
  ee::SetVerbose(true);
  // "heard 2" and its newline make 8 characters; a dropped note answers 0.
  EXPECT_EQ(ee::Note("heard %d\n", 2), 8);
  // The switch outlasts the test, so it goes back off, and the next note must be dropped again.
  ee::SetVerbose(false);
  EXPECT_EQ(ee::Note("quiet %d\n", 3), 0);
  ee::SetConsoleCapture(nullptr);
  EXPECT_EQ(Captured(), "heard 2\n");
}

}  // namespace
