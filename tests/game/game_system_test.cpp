// The game system object: its construction defaults, the named timers on the manual EE clock,
// the double-buffer rewrites (clear colour and display position) and the heap debug columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ee/timer.h"
#include "game/etc_util.h"
#include "game/game_access.h"
#include "game_fixture.h"
#include "kaldo/kd_timer.h"
#include "support/hardware.h"

namespace {

TEST_F(GameHeapTest, ConstructionSetsTheDefaults) {
  GameSystem& gs = *gameSystem;
  const GameRenderDefaults& p = *gs.GetVdSystemInitP();
  EXPECT_EQ(p.frame_per_second, 60.0f);
  EXPECT_EQ(p.frame_change_count, 1u);
  EXPECT_EQ(p.screen_width, 640.0f);
  EXPECT_EQ(p.screen_height, 448.0f);
  EXPECT_EQ(p.screen_offset_x, 0.0f);
  EXPECT_EQ(p.screen_offset_y, -16.0f);
  EXPECT_EQ(p.frame_buffer_mode, 0);
  EXPECT_EQ(gs.GetVideoMode(), 1);
  EXPECT_EQ(gs.GetTitleMode(), 1);
  EXPECT_EQ(gs.GetHardLanguage(), 1);
  EXPECT_EQ(gs.GetPlayingGameLevel(), 1);
  EXPECT_EQ(gs.GetPlayingPCNo(), 0);
  EXPECT_EQ(gs.GetSoundDriverID(), -1);
  EXPECT_EQ(gs.GetDebugPrintOFF(), 1);
  EXPECT_EQ(gs.IsUSBSeverActive(), 0);
  s16 stage, area, local;
  gs.GetCrntStage(&stage, &area, &local);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(area, 0);
  EXPECT_EQ(local, 0);
  EXPECT_EQ(gs.GetTaskSystem(), nullptr);
  EXPECT_EQ(gs.GetScreen(), nullptr);
  EXPECT_EQ(gs.GetFrameCounter(), 0u);
  EXPECT_EQ(gs.CheckGameStatus(0xFFFFFFFF), 0u);
  EXPECT_EQ(gs.GetGameSysData()->status, 0xA0000000u);
  // The double buffer is DMA data: 16-byte aligned.
  EXPECT_EQ(ee::Addr(gs.GetDBuff()) % 16, 0u);
}

// Named timers over the general timer at bus clock / 256 (585937 ticks a second), driven by hand.
class GameTimerTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    KdTimerFinish(0);
    testsupport::ResetHardware();
    ee::SetManualClock(true);
    KdTimerInfo info{2};
    ASSERT_EQ(KdTimerInitialize(&info), 1);
  }
  void TearDown() override {
    if (gameSystem) gameSystem->DelAllTimer();
    KdTimerFinish(0);
    ee::SetManualClock(false);
    testsupport::ResetHardware();
    GameHeapTest::TearDown();
  }
  // 16 ms: 9375 ticks of 256 bus cycles.
  static void Pass16ms() { ee::AdvanceBusCycles(9375u * 256u); }
};

TEST_F(GameTimerTest, MeasuredTimeGetsAHundredthAtItsLimit) {
  struct Case {
    f32 limit;
    f32 expect;
  } cases[] = {{15.0f, 16.01f}, {16.0f, 16.01f}, {17.0f, 16.0f}, {-1.0f, 16.0f}};
  for (const Case& c : cases) {
    SetCheckTimerEx("EE ", c.limit);
    Pass16ms();
    EXPECT_NEAR(CheckTimerEx("EE "), c.expect, 0.001f) << c.limit;
    GameTimer* t = nullptr;
    ASSERT_EQ(gameSystem->GetTimerData("EE ", &t), 0);
    EXPECT_NEAR(t->value, c.expect, 0.001f);
  }
  EXPECT_NEAR(gameSystem->GetTimerTotal(), 4 * 16.0f, 0.01f);
}

TEST_F(GameTimerTest, ResettingANameKeepsOneRecordAndCountsIt) {
  SetCheckTimerEx("EE ", 15.0f);
  Pass16ms();
  SetCheckTimerEx("EE ", 15.0f);  // starts again
  Pass16ms();
  SetCheckTimerEx("IO", -1.0f);
  EXPECT_NEAR(CheckTimerEx("EE "), 16.01f, 0.001f);
  EXPECT_NEAR(CheckTimerEx("IO"), 0.0f, 0.001f);
  EXPECT_EQ(CheckTimerEx("EE"), 0.0f);  // names compare whole
  GameTimer* t = nullptr;
  EXPECT_EQ(gameSystem->GetTimerData("EE ", &t), 0);
  EXPECT_EQ(t->reset_count, 1);
  EXPECT_EQ(t->next->next, nullptr);
  EXPECT_EQ(gameSystem->GetTimerData("IO", &t), 1);
  EXPECT_EQ(t->reset_count, 0);
  EXPECT_EQ(CheckValidHeap(t), 1);
  EXPECT_EQ(CheckValidHeap(t->name), 1);

  const u32 live = gameSystem->GetSmallHeap()->CheckGetCnt() - gameSystem->GetSmallHeap()->CheckFreeCnt();
  EXPECT_EQ(live, 4u);  // two records, two names
  DelAllTimer();
  EXPECT_EQ(gameSystem->GetSmallHeap()->CheckGetCnt(), gameSystem->GetSmallHeap()->CheckFreeCnt());
  EXPECT_EQ(gameSystem->GetTimerData("EE ", &t), -1);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(CheckTimerEx("EE "), 0.0f);
}

TEST_F(GameTimerTest, ATimerTheHeapCannotTakeIsNotKept) {
  gameSystem->_ExitHeap();
  SetCheckTimerEx("EE ", 15.0f);
  EXPECT_EQ(gameSystem->GetTimerData("EE ", nullptr), -1);
  gameSystem->_InitHeap(kTestLargeHeap, kTestSmallHeap);
}

TEST_F(GameHeapTest, ScreenColorRewritesBothClearPackets) {
  sceGsDBuff& db = *gameSystem->GetDBuff();
  const sceGsDBuff before = db;
  SetScreenColor(0x112, 0x34, 0x56);  // values kept to 8 bits, alpha 255
  for (const sceGsClear* clear : {&db.clear0, &db.clear1}) {
    EXPECT_EQ(clear->rgbaq.v, 0x3F800000FF563412ull);
  }
  // Nothing else of the record moves.
  sceGsDBuff masked = db;
  masked.clear0.rgbaq = before.clear0.rgbaq;
  masked.clear1.rgbaq = before.clear1.rgbaq;
  EXPECT_EQ(std::memcmp(&masked, &before, sizeof before), 0);
  gameSystem->SetScreenColor(1, 2, 3, 0x180);
  EXPECT_EQ(db.clear1.rgbaq.v, 0x3F80000080030201ull);
}

TEST_F(GameHeapTest, ScreenOffsetMovesBothDisplaysAndStopsAtZero) {
  struct Case {
    s16 base_x, base_y;
    s8 h, v;
    u64 dx, dy;
  } cases[] = {
      {636, 50, -128, 0, 0, 50},      // 636 - 1024 is negative: 0
      {636, 50, 4, -3, 668, 44},      // 8 units a horizontal step, 2 a vertical
      {636, 50, 127, 127, 1652, 304},
      {636, 10, 0, -6, 636, 0},
      {4000, 2000, 20, 30, (4160) & 0xFFF, (2060) & 0x7FF},  // kept to 12 and 11 bits
  };
  sceGsDBuff& db = *gameSystem->GetDBuff();
  for (sceGsDispEnv& d : db.disp) {
    d.display.set_DW(2559);
    d.display.set_MAGH(3);
  }
  for (const Case& c : cases) {
    gameSystem->_SetScreenBaseOffset(c.base_x, c.base_y);
    SetScreenH(c.h);
    SetScreenV(c.v);
    ApplyScreenOffset();
    for (const sceGsDispEnv& d : db.disp) {
      EXPECT_EQ(d.display.DX(), c.dx) << int(c.h);
      EXPECT_EQ(d.display.DY(), c.dy) << int(c.v);
      EXPECT_EQ(d.display.DW(), 2559u);  // the other fields stay
      EXPECT_EQ(d.display.MAGH(), 3u);
    }
  }
}

// The heap columns through a recording debug screen.
class HeapColumnTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    ScreenRecorder::Install();
  }
  void TearDown() override {
    ScreenRecorder::Remove();
    GameHeapTest::TearDown();
  }
};

TEST_F(HeapColumnTest, EachFormPrintsItsFigures) {
  void* small = nullptr;
  void* large = nullptr;
  ASSERT_EQ(GetHeap(&small, 512, 0), 1);
  ASSERT_EQ(GetHeap(&large, 0x2000, 0), 1);
  // The largest free piece, as the columns print it.
  auto max_free = [](const HeapCntl* heap) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", heap->GetMaxFreeSize() / 1024.0);
    return std::string(b);
  };
  const std::string small_max = max_free(gameSystem->GetSmallHeap());
  const std::string large_max = max_free(gameSystem->GetLargeHeap());
  struct Case {
    u8 which, form;
    std::string text;
  } cases[] = {
      // small heap 4 KB with 0.5 KB used at row 20; large heap 64 KB with 8 KB used at row 21
      {0, 3, "160,320:F:3.500 C:1 M:" + small_max + ";160,336:F:56.000 C:1 M:" + large_max + ";"},
      {1, 2, "160,320:F:3.500 C:1;"},
      {2, 1, "160,336:U:8.000 C:1;"},
      {0, 0, "160,320:F:3.500 U:0.500 C:1;160,336:F:56.000 U:8.000 C:1;"},
      {3, 9, "160,320:F:3.500 U:0.500 C:1;160,336:F:56.000 U:8.000 C:1;"},
  };
  for (const Case& c : cases) {
    ScreenRecorder::Text().clear();
    gameSystem->PrintHeapSize(10, 20, c.which, c.form);
    EXPECT_EQ(ScreenRecorder::Text(), c.text) << int(c.which) << " " << int(c.form);
  }
  // The largest free piece is below the free space (the KdHeap's own headers) but near it.
  EXPECT_LE(gameSystem->GetLargeHeap()->GetMaxFreeSize(), 56u * 1024u);
  EXPECT_GT(gameSystem->GetLargeHeap()->GetMaxFreeSize(), 55u * 1024u);
  // With the debug-print switch off nothing reaches the screen.
  SetDebugPrintOFF(0);
  ScreenRecorder::Text().clear();
  gameSystem->PrintHeapSize(10, 20, 0, 0);
  EXPECT_EQ(ScreenRecorder::Text(), "");
  FreeHeap(&small);
  FreeHeap(&large);
}

}  // namespace
