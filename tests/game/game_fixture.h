// A GameSystem with two small heaps over the real KdHeap, made global for the test's duration,
// and the error printers routed into a string.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/game_system.h"
#include "kaldo/kd_error.h"

inline constexpr u32 kTestLargeHeap = 0x10000;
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
