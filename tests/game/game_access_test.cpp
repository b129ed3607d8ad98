// Service accessors: every call answers its neutral value and touches nothing without a
// GameSystem, and forwards with one; the stage numbering, the file names and the game status.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/game_access.h"
#include "game/sequence/score.h"
#include "game_fixture.h"
#include "support/game/boot_run.h"

namespace {

// A call and its answer (as a double, wide enough for every result type).
struct AccessCase {
  const char* call;
  std::function<double()> run;
  double without;  // no GameSystem
  double with;     // a fresh GameSystem
};

const AccessCase kAccessCases[] = {
    {"GetLanguage", [] { return GetLanguage(); }, 1, 1},
    {"GetVoice", [] { return GetVoice(); }, 1, 1},
    {"GetConfigBtn(0)", [] { return GetConfigBtn(0); }, 3, 3},
    {"GetConfigBtn(1)", [] { return GetConfigBtn(1); }, 3, 0},
    {"GetGameLevel", [] { return GetGameLevel(); }, 1, 1},
    {"GetTitleMode", [] { return GetTitleMode(); }, 1, 1},
    {"GetHardLanguage", [] { return GetHardLanguage(); }, 1, 1},
    {"GetDebugPrintOFF", [] { return GetDebugPrintOFF(); }, 1, 1},
    {"IsUSBSeverActive", [] { return IsUSBSeverActive(); }, 0, 0},
    {"GetPlayingGameLevel", [] { return GetPlayingGameLevel(); }, 1, 1},
    {"GetPlayingPCNo", [] { return GetPlayingPCNo(); }, 0, 0},
    {"CheckTimerEx of an unknown name", [] { return CheckTimerEx("EE "); }, 0.0, 0.0},
    {"CheckTimer", [] { return CheckTimer("EE "); }, 0.0, 0.0},
    {"IsSubtitle", [] { return IsSubtitle(); }, 0, 0x80000000u},
    {"IsStereo", [] { return IsStereo(); }, 0, 0x20000000u},
    {"IsVibOn", [] { return IsVibOn(); }, 0, 0},
    {"CheckSysDatStatus", [] { return CheckSysDatStatus(0xFFFFFFFF); }, 0, 0xA0000000u},
    {"CheckSkipDraw", [] { return CheckSkipDraw(); }, 0, 0},
    {"SetUpZdfs", [] { return SetUpZdfs(); }, 0, 1},
    {"GetGameFR", [] { return GetGameFR(); }, 0, 0},
    {"IsActiveADX", [] { return IsActiveADX(); }, 0, 0},
    {"GetSecretItemNum", [] { return GetSecretItemNum(); }, 0, 0},
    {"GetTotalTime", [] { return GetTotalTime(); }, 0, 0},
    {"CheckClearBlock(0)", [] { return CheckClearBlock(0); }, 0, 0},
    {"GetDemoLoopCount", [] { return GetDemoLoopCount(); }, 0, 0},
    {"GetGlobalTime", [] { return GetGlobalTime(); }, 0, 0},
    {"GetPointerToAreaRecord(0) is set", [] { return GetPointerToAreaRecord(0) != nullptr; }, 0, 1},
    {"GetPointerToGameSys is set", [] { return GetPointerToGameSys() != nullptr; }, 0, 1},
    {"GetGameDB is set", [] { return GetGameDB() != nullptr; }, 0, 1},
    {"GetVdSystemInitP is set", [] { return GetVdSystemInitP() != nullptr; }, 0, 1},
    {"GetArgVSub is set", [] { return GetArgVSub() != nullptr; }, 0, 1},
    {"GetGameTaskSys", [] { return GetGameTaskSys() != nullptr; }, 0, 0},
    {"GetGameScreen", [] { return GetGameScreen() != nullptr; }, 0, 0},
    {"CheckConfigBtnDuplicate(2, 0)",
     [] {
       u8 other = 0;
       return CheckConfigBtnDuplicate(2, 0, &other);
     },
     0, 1},
    {"FreeHeap of a set pointer keeps it",
     [] {
       int local = 0;
       void* p = &local;
       const int r = FreeHeap(&p);
       return r == -5 ? (p == &local ? -5.0 : 99.0) : r;
     },
     -5, -6},
    {"GetCrntStage",
     [] {
       s16 s = 9, a = 9, l = 9;
       GetCrntStage(&s, &a, &l);
       return s * 10000.0 + a * 100 + l;
     },
     0, 10000},
};

TEST(GameAccessWithoutSystem, EveryCallAnswersItsNeutralValue) {
  ASSERT_EQ(gameSystem, nullptr);
  for (const AccessCase& c : kAccessCases) EXPECT_EQ(c.run(), c.without) << c.call;
  // Setters do nothing and do not fail: after each, every call still answers its neutral value.
  const std::pair<const char*, std::function<void()>> setters[] = {
      {"SetConfigBtn", [] { SetConfigBtn(0, 1); }},
      {"SetSysDatStatus", [] { SetSysDatStatus(SYSDAT_VIBRATION); }},
      {"SetMCExist", [] { SetMCExist(); }},
      {"ApplyAutoLoadedData", [] { ApplyAutoLoadedData(); }},
      {"SetupContinueParam", [] { SetupContinueParam(); }},
      {"CheckSpecialMenu", [] { CheckSpecialMenu(); }},
      {"SetCheckTimerEx", [] { SetCheckTimerEx("EE ", 15.0f); }},
      {"DelAllTimer", [] { DelAllTimer(); }},
      {"ExitMainLoopFlag", [] { ExitMainLoopFlag(); }},
      {"SetScreenColor", [] { SetScreenColor(1, 2, 3); }},
      {"SetGameStatus then ClearGameStatus", [] {
         SetGameStatus(0xFFFFFFFF);
         ClearGameStatus();
       }},
      {"SetCrntStageCntl", [] { SetCrntStageCntl(2, 3, 4); }},
      {"SetPlayingGameLevel", [] { SetPlayingGameLevel(3); }},
      {"SetDebugPrintOFF", [] { SetDebugPrintOFF(0); }},
      {"SetGamePreFR", [] { SetGamePreFR(7); }},
      {"SetActiveADX", [] { SetActiveADX(1); }},
      {"IncDemoLoopCount", [] { IncDemoLoopCount(); }},
  };
  for (const auto& [name, set] : setters) {
    set();
    EXPECT_EQ(gameSystem, nullptr) << name;
    for (const AccessCase& c : kAccessCases) EXPECT_EQ(c.run(), c.without) << name << ", then " << c.call;
    EXPECT_EQ(CheckGameStatus(0xFFFFFFFF), 0u) << name;
    EXPECT_EQ(GetGamePreFR(), 0u) << name;
    EXPECT_STREQ(GetPlayerTldName(), "player00.tld") << name;
  }
}

using GameAccessTest = GameHeapTest;

TEST_F(GameAccessTest, EveryCallForwardsToTheGameSystem) {
  for (const AccessCase& c : kAccessCases) EXPECT_EQ(c.run(), c.with) << c.call;
}

// Each setter as the code that reads the value sees it.
TEST_F(GameAccessTest, SettersReachTheGameSystem) {
  // The playing level is the one the score book records for a new game.
  for (u8 level : {0, 2}) {
    SetPlayingGameLevel(level);
    scoreResetGame(0);
    EXPECT_EQ(scoreGetScore(0)->level, level);
    EXPECT_EQ(scoreGetScore(SCORE_STAGE_NUM - 1)->level, level);
  }
  EXPECT_EQ(GetPlayingGameLevel(), 2);
  SetPlayingGameLevel(0xFF);
  EXPECT_EQ(GetPlayingGameLevel(), -1);  // read back signed
  scoreResetGame(0);
  // The current stage is the one reports without an area go to: stage 3, area 1 is block 5, game
  // stage 4.
  SetCrntStageCntl(3, 1, 0);
  EXPECT_EQ(scoreGetLastStageNo(), 4);
  SetCrntStageCntl(2, 2, 1);
  EXPECT_EQ(scoreGetLastStageNo(), 3);
  // Debug lines reach the debug screen only while the debug print is on.
  ScreenRecorder::Install();
  SetDebugPrintOFF(0);
  DebugPrintColumn(1, 2, "off");
  SetDebugPrintOFF(1);
  DebugPrintColumn(1, 2, "on");
  EXPECT_EQ(ScreenRecorder::Text(), "16,32:on;");
  ScreenRecorder::Remove();
  // The frame index the v-blank last swapped to, and the stream and movie switches the v-blank
  // and the frame's wait read.
  SetGamePreFR(7);
  EXPECT_EQ(GetGamePreFR(), 7u);
  SetActiveADX(1);
  EXPECT_EQ(IsActiveADX(), 1);
  SetMovieSynchON();
  EXPECT_EQ(gameSystem->GetMovieSynch(), 1);
  SetMovieSynchOFF();
  EXPECT_EQ(gameSystem->GetMovieSynch(), 0);
  IncDemoLoopCount();
  IncDemoLoopCount();
  EXPECT_EQ(GetDemoLoopCount(), 2u);
}

// The main loop ends after the frame in which the flag is set.
TEST(GameAccessLoop, ExitMainLoopFlagEndsTheFrameLoop) {
  gametest::BootRun run;
  run.frame_limit = 50;
  run.after_frame = [](u32 n) {
    if (n == 3) ExitMainLoopFlag();
  };
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.frames, 3u);
  EXPECT_EQ(r.exit_status, 0);
}

TEST_F(GameAccessTest, ClearGameStatusKeepsTheDebugSwitches) {
  SetGameStatus(0xABCD1234);
  ResetGameStatus(0x00000004);
  EXPECT_EQ(CheckGameStatus(0xFFFFFFFF), 0xABCD1230u);
  ClearGameStatus();
  EXPECT_EQ(CheckGameStatus(0xFFFFFFFF), 0x00001230u);
}

TEST_F(GameAccessTest, SkipDrawOnEveryFifthFrameOnlyIn50HzMode) {
  struct Case {
    u8 mode;
    u32 frame;
    int skip;
  } cases[] = {{2, 0, 0}, {2, 4, 0}, {2, 5, 1}, {2, 10, 1}, {2, 11, 0}, {1, 5, 0}, {3, 10, 0}};
  for (const Case& c : cases) {
    gameSystem->SetVideoMode(c.mode);
    gameSystem->SetFrameCounter(c.frame);
    EXPECT_EQ(CheckSkipDraw(), c.skip) << int(c.mode) << " " << c.frame;
  }
}

TEST(GameStageNumbers, AreaNumbersPackAndSplit) {
  EXPECT_EQ(MakeStageAreaNo(3, 2, 1), 0x1881);
  u16 s = 0, a = 0, l = 0;
  SeparateStageAreaNo(0x1881, &s, &a, &l);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(MakeStageAreaNo(31, 31, 63), 0xFFFF);
  SeparateStageAreaNo(0xFFFF, &s, &a, &l);
  EXPECT_EQ(s * 10000 + a * 100 + l, 313163);
  // Each part is masked to 8 bits before the shift and the sum kept to 16 bits.
  EXPECT_EQ(MakeStageAreaNo(0x120, 0, 0), 0x0000);  // 0x20 << 11 leaves 16 bits
  EXPECT_EQ(MakeStageAreaNo(0, 0x40, 0x41), 0x1041);  // area 64 reaches the stage bits
}

TEST(GameStageNumbers, EnemyDataFileNames) {
  struct Case {
    int id;
    const char* name;
  } cases[] = {{21400, "ec214.tld"}, {5000, "ec 50.tld"}, {99, "ec  0.tld"}, {100000, "ec1000.tld"}};
  for (const Case& c : cases) {
    char buf[32];
    GetEnemyDataFile(c.id, buf, sizeof buf);
    EXPECT_STREQ(buf, c.name);
  }
  char small[6];
  GetEnemyDataFile(21400, small, sizeof small);
  EXPECT_STREQ(small, "ec214");  // cut to the buffer
}

TEST_F(GameAccessTest, PlayerModelFileFollowsThePlayingCharacter) {
  const char* names[] = {"player00.tld", "player01.tld", "player02.tld", "player00.tld", "player00.tld"};
  const u8 pcs[] = {0, 1, 2, 3, 255};
  for (int i = 0; i < 5; ++i) {
    SetPlayingPCNo(pcs[i]);
    EXPECT_STREQ(GetPlayerTldName(), names[i]) << int(pcs[i]);
  }
}

}  // namespace
