// A GameSystem with two small heaps over the real KdHeap, made global for the test's duration,
// and the error printers routed into a string.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "game/etc_util.h"
#include "game/game_system.h"
#include "kaldo/kd_error.h"

inline constexpr u32 kTestLargeHeap = 0x10000;

// Times `what` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
inline constexpr u32 kTestSmallHeap = 0x1000;

class GameHeapTest : public testing::Test {
 public:
  void SetUp() override {
    Printed().clear();
    Printed().reserve(4096);  // messages then take no arena memory during a test
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { Printed() += text; });
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(kTestLargeHeap, kTestSmallHeap);
  }
  void TearDown() override {
    if (gameSystem) {
      gameSystem->_ExitHeap();
      delete gameSystem;
      gameSystem = nullptr;
    }
    _kdErrorSystemInit();
  }
  static std::string& Printed() {
    static std::string text;
    return text;
  }
  HeapCntl& Large() { return *gameSystem->GetLargeHeap(); }
  HeapCntl& Small() { return *gameSystem->GetSmallHeap(); }
};

// A debug screen with 16-pixel characters that records each text as "x,y:text;".
struct ScreenRecorder {
  static std::string& Text() {
    static std::string text;
    return text;
  }
  static int Print(int x, int y, const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Text() += std::to_string(x) + "," + std::to_string(y) + ":" + text + ";";
    return 1;
  }
  static int Size() { return 16; }
  static void Install() {
    Text().clear();
    const DebugScreenPrint screen{Print, Size};
    SetDebugScreenPrint(&screen);
  }
  static void Remove() { SetDebugScreenPrint(nullptr); }
};
