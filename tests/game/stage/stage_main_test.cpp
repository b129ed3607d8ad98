// The stage task over a whole stage volume: the start through the resident archive, the sound
// banks, the stage control, the title and the fade-in to play; the title table and its waits; the
// pause menu and its quit and restart; the sleep and the wake; the local number a difficulty
// gives the stage control.
#include "game/stage/stage_main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/frontend/title_plate.h"
#include "game/game_access.h"
#include "game/sequence/score.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_info.h"
#include "game/stage/stage_view.h"
#include "support/game/stage_run.h"

namespace {

fixture::StageAreaSpec Area(u8 stage, u8 area) {
  fixture::StageAreaSpec a;
  a.stage = stage;
  a.area = area;
  a.local = 0;
  return a;
}

fixture::StageVolume Volume() {
  fixture::StageVolume v;
  v.areas = {Area(1, 2), Area(1, 4), Area(9, 5), Area(9, 23), Area(0, 0)};
  fixture::StageDataSpec data;
  data.gravity = -0.25f;
  data.death_heights.assign(SCORE_STAGE_NUM, -100.0f);
  v.stage_data = data;
  return v;
}

TEST(StageTitleTable, ModesAndCameraMotionsOfStageAreaPairs) {
  struct Case {
    s16 stage, area;
    int mode, camera;
  };
  const Case cases[] = {
      {1, 0, 1, 0}, {1, 1, 0, 1}, {4, 2, 1, 0}, {4, 3, 0, 1}, {5, 2, 0, 0}, {7, 3, 1, 0},
      {8, 1, 0, 0}, {8, 2, 1, 0}, {8, 3, 0, 1}, {9, 0, 2, 0}, {9, 17, 2, 17}, {9, 23, 2, 23},
      {9, 24, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StageMain::CheckStageTitleMode(c.stage, c.area), c.mode) << c.stage << "-" << c.area;
    EXPECT_EQ(StageMain::GetStageTitleDemoCamera(c.stage, c.area), c.camera) << c.stage << "-" << c.area;
  }
  int rows = 0;
  while (_stage_title[rows].stage >= 0) ++rows;
  EXPECT_EQ(rows, STAGE_TITLE_ROWS);
}

class StageMainTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(gametest::StageDisc(Volume()));
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
    // Difficulty 1 keeps local number 0 for the stage control.
    SetPlayingGameLevel(1);
  }
  void TearDown() override {
    pad_.buttons = 0;
    run_.reset();
  }
  bool Until(StageMain* m, s32 phase, s32 sub, u32 limit = 1500) {
    return run_->RunUntil([=] { return m->GetPhase() == phase && m->GetSubStep() == sub; }, limit);
  }
  // A normal stage running to play.
  StageMain* Playing(s16 stage, s16 area, s16 mode = STAGE_START_NORMAL) {
    StageMain* m = run_->CreateMain(stage, area, 0, mode, &code_);
    EXPECT_TRUE(Until(m, STAGE_MAIN_PLAY, 100));
    return m;
  }
  void Press(u32 buttons) { run_->Press(&pad_, buttons); }

  gametest::HeldPad pad_;
  std::unique_ptr<gametest::StageRun> run_;
  u16 code_ = 0xFFFF;
};

TEST_F(StageMainTest, ANormalStartReachesPlayThroughTitleAndFadeIn) {
  StageMain* m = run_->CreateMain(1, 2, 0, STAGE_START_NORMAL, &code_);
  EXPECT_EQ(code_, 0);
  ASSERT_TRUE(Until(m, STAGE_MAIN_INIT, 50));
  // The title of 1-2 is one plate, under the two letterbox bars.
  EXPECT_NE(m->GetPlate(0), nullptr);
  EXPECT_EQ(m->GetPlate(1), nullptr);
  EXPECT_NE(m->GetPlate(10), nullptr);
  EXPECT_NE(m->GetPlate(11), nullptr);
  EXPECT_NE(m->GetCommonPackage(), nullptr);
  EXPECT_NE(m->GetTitlePackage(), nullptr);
  StageCntl* c = m->GetStageCntl();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetPhase(), STAGE_PHASE_PLAY);
  EXPECT_EQ(c->GetMode(), STAGE_MODE_SEQ);
  // The sound banks of the area were registered: both slots done.
  EXPECT_EQ(m->GetStageInfo()->bank_state[0], STAGE_BANK_REGISTERED);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PLAY, 0));
  // Covered in black, the title and the letterbox gone, the HUD pack handed over.
  EXPECT_EQ(m->GetCover().alpha, 255);
  for (int i = 0; i < STAGE_MAIN_PLATES; ++i) EXPECT_EQ(m->GetPlate(i), nullptr) << i;
  EXPECT_NE(GetStationedData_HPInfo(), nullptr);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PLAY, 100, 100));
  EXPECT_EQ(m->GetCover().alpha, 0);
  // The registry set its stage files up on the way.
  ASSERT_NE(GetStageCharaBase(), nullptr);
  EXPECT_NE(GetStageCharaBase()->GetPerformance(), nullptr);
  EXPECT_EQ(GetStageCharaBase()->GetGravity(), -0.25f);
  for (int i = 0; i < 10; ++i) run_->Frame();
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_PLAY);
  EXPECT_EQ(code_, 0);
}

TEST_F(StageMainTest, TitlesAndTheirWaitsByStageAndArea) {
  struct Case {
    s16 stage, area;
    int plates;
    int title_frames;  // frames of sub-step 50
    int wait_frames;   // frames of sub-step 51
  };
  const Case cases[] = {
      {1, 2, 1, 60, 60},
      {1, 4, 0, 0, 120},  // not in the table: no title
      {9, 5, 3, 60, 60},
      {9, 23, 2, 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stage << "-" << c.area);
    TearDown();
    SetUp();
    StageMain* m = run_->CreateMain(c.stage, c.area, 0, STAGE_START_NORMAL, &code_);
    ASSERT_TRUE(run_->RunUntil([m] { return m->GetPhase() == STAGE_MAIN_INIT && m->GetSubStep() >= 50; }, 1500));
    int plates = 0;
    for (int i = 0; i < 10; ++i) plates += m->GetPlate(i) != nullptr;
    EXPECT_EQ(plates, c.plates);
    int in50 = m->GetSubStep() == 50 ? 1 : 0, in51 = m->GetSubStep() == 51 ? 1 : 0;
    while (m->GetPhase() == STAGE_MAIN_INIT && m->GetSubStep() != 52 && in50 + in51 < 400) {
      run_->Frame();
      in50 += m->GetSubStep() == 50;
      in51 += m->GetSubStep() == 51;
    }
    EXPECT_EQ(in50, c.title_frames);
    EXPECT_EQ(in51, c.wait_frames);
    EXPECT_EQ(m->GetSubStep(), 52);
  }
}

TEST_F(StageMainTest, StartPausesOnlyWithoutAPendingFileRequest) {
  for (bool pending : {true, false}) {
    SCOPED_TRACE(pending ? "pending" : "none pending");
    TearDown();
    SetUp();
    StageMain* m = Playing(1, 2);
    void* image = nullptr;
    // A missing file is retried (and said so) every frame.
    testing::internal::CaptureStdout();
    if (pending) FileLoadRequest("\\", "NOTHERE.BIN", &image);
    Press(iop::kPadStart);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->GetPhase(), pending ? STAGE_MAIN_PLAY : STAGE_MAIN_PAUSE);
    if (!pending) {
      EXPECT_EQ(m->GetMenuCursor(), 2);
      EXPECT_EQ(m->GetConfirmCursor(), 1);
      EXPECT_NE(m->GetCursor(), nullptr);
      EXPECT_EQ(m->GetPlate(2)->GetDispMode(), TitlePlate::SHOWN);
      EXPECT_EQ(m->GetPlate(0)->GetDispMode(), TitlePlate::DIM);
      EXPECT_EQ(m->GetPlate(3)->GetDispMode(), TitlePlate::HIDDEN);
      // START again resumes play at once.
      Press(iop::kPadStart);
      EXPECT_EQ(m->GetPhase(), STAGE_MAIN_PLAY);
      EXPECT_EQ(m->GetSubStep(), 100);
      EXPECT_EQ(m->GetPlate(0), nullptr);
    }
  }
}

TEST_F(StageMainTest, QuitConfirmedInThePauseMenuEndsWithCode3AndRecordsTheClearTime) {
  // Ten frames of play time, counted before the stage (play without a player counts none).
  ResetGlobalTimeCount();
  StartGlobalTimeCount();
  for (int i = 0; i < 10; ++i) run_->Frame();
  const u32 played = GetGlobalTime();
  ASSERT_GT(played, 0u);
  const u32 total = GetTotalTime();
  scoreResetStage();
  StageMain* m = Playing(1, 2);
  const u32 id = m->GetId();
  Press(iop::kPadStart);
  ASSERT_EQ(m->GetPhase(), STAGE_MAIN_PAUSE);
  Press(iop::kPadUp);  // return to game -> quit
  EXPECT_EQ(m->GetMenuCursor(), 1);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PAUSE, 3, 60));
  // The question: quit moved up, "no" under the cursor.
  EXPECT_EQ(m->GetPlate(0)->GetDispMode(), TitlePlate::HIDDEN);
  EXPECT_EQ(m->GetPlate(1)->GetDispMode(), TitlePlate::SHOWN);
  EXPECT_EQ(m->GetPlate(4)->GetDispMode(), TitlePlate::SHOWN);
  EXPECT_EQ(m->GetConfirmCursor(), 1);
  Press(iop::kPadUp);
  EXPECT_EQ(m->GetConfirmCursor(), 0);
  Press(iop::kPadCircle);
  ASSERT_TRUE(run_->RunUntil([&] { return run_->root()->CheckExist(id, nullptr) == nullptr; }, 300));
  EXPECT_EQ(code_, STAGE_END_QUIT);
  EXPECT_EQ(GetStageCntlRoot(), nullptr);
  const ScoreBinder* b = _TmpScoreCardBox.Search(MakeStageAreaNo(1, 2, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->time, played);
  EXPECT_EQ(GetTotalTime(), total + played);
}

TEST_F(StageMainTest, AFinishedBlockWithoutAnExitEndsTheStageWithCode0) {
  StageMain* m = Playing(1, 2);
  const u32 id = m->GetId();
  SetStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED);
  run_->Frame();
  EXPECT_EQ(m->GetSubStep(), 350);
  EXPECT_NE(GetStageCntlStatus() & STAGE_CNTL_ENDING, 0u);
  // Ending: START no longer pauses.
  Press(iop::kPadStart);
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_PLAY);
  ASSERT_TRUE(run_->RunUntil([&] { return run_->root()->CheckExist(id, nullptr) == nullptr; }, 300));
  EXPECT_EQ(code_, 0);
}

TEST_F(StageMainTest, CancelInTheQuestionGoesBackToTheTopOfThePauseMenu) {
  StageMain* m = Playing(1, 2);
  Press(iop::kPadStart);
  Press(iop::kPadUp);
  Press(iop::kPadUp);  // restart
  EXPECT_EQ(m->GetMenuCursor(), 0);
  Press(iop::kPadUp);  // stays: no wrap
  EXPECT_EQ(m->GetMenuCursor(), 0);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PAUSE, 2, 60));
  Press(iop::kPadTriangle);
  EXPECT_EQ(m->GetSubStep(), 1);
  EXPECT_EQ(m->GetMenuCursor(), 2);
  EXPECT_EQ(m->GetPlate(2)->GetDispMode(), TitlePlate::SHOWN);
  EXPECT_EQ(m->GetPlate(3)->GetDispMode(), TitlePlate::HIDDEN);
}

TEST_F(StageMainTest, RestartInTheDebugStartModeRebuildsInTheSameTask) {
  StageMain* m = run_->CreateMain(1, 2, 0, STAGE_START_DEBUG, &code_);
  // The debug menu puts the numbers to 0-0-0; "Go" is two up from the first item.
  ASSERT_TRUE(Until(m, STAGE_MAIN_ENTRY, 1, 10));
  // The controller is found and set up over the first frames.
  for (int i = 0; i < 60; ++i) run_->Frame();
  Press(iop::kPadUp);
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PLAY, 100)) << m->GetPhase() << " " << m->GetSubStep();
  EXPECT_EQ(m->GetStageInfo()->GetStageNo(), 0);
  const u32 id = m->GetId();
  Press(iop::kPadStart);
  Press(iop::kPadUp);
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PAUSE, 2, 60));
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  // The stage control ends, then the task starts over at its debug menu.
  ASSERT_TRUE(run_->RunUntil([m] { return m->GetPhase() == STAGE_MAIN_ENTRY; }, 300));
  EXPECT_EQ(run_->root()->CheckExist(id, nullptr), m);
  EXPECT_EQ(m->GetStageCntl(), nullptr);
  EXPECT_EQ(code_, 0);
  ASSERT_NE(m->GetStageInfo(), nullptr);
  EXPECT_EQ(m->GetStageInfo()->GetStageNo(), 1);
  EXPECT_EQ(m->GetStageInfo()->GetAreaNo(), 2);
  run_->Frame();
  EXPECT_EQ(m->GetSubStep(), 1);
}

TEST_F(StageMainTest, WithThePlayerSwitchedOffAViewerCursorRunsUnderTheStageControl) {
  StageMain* m = run_->CreateMain(1, 2, 0, STAGE_START_DEBUG, &code_);
  for (int i = 0; i < 60; ++i) run_->Frame();
  // Debug menu: down to "Player", switch it, up to "Go".
  for (int i = 0; i < 5; ++i) Press(iop::kPadDown);
  Press(iop::kPadCircle);
  for (int i = 0; i < 5; ++i) Press(iop::kPadUp);
  Press(iop::kPadUp);
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PLAY, 100)) << m->GetPhase() << " " << m->GetSubStep();
  ASSERT_NE(m->GetStageInfo()->CheckStatus(STAGE_INFO_NO_PLAYER), 0u);
  StageCntl* c = m->GetStageCntl();
  ASSERT_NE(c, nullptr);
  int cursors = 0;
  for (TlTask* t = c->GetChild(); t; t = t->GetNext()) cursors += dynamic_cast<StageViewCursol*>(t) != nullptr;
  EXPECT_EQ(cursors, 1);
  // No player: the registry's files are not set up.
  EXPECT_EQ(GetStageCharaBase()->GetPerformance(), nullptr);
  EXPECT_EQ(m->GetPlayerTask(), nullptr);
  // Select switches the manual camera to free flight and back.
  EXPECT_EQ(m->IsManualCameraFree(), 0u);
  Press(iop::kPadSelect);
  EXPECT_EQ(m->IsManualCameraFree(), 1u);
  Press(iop::kPadSelect);
  EXPECT_EQ(m->IsManualCameraFree(), 0u);
}

TEST_F(StageMainTest, WithSleepTheEndOfTheStageSleepsAndReadyGoWakesIntoPlay) {
  StageMain* m = Playing(1, 2, STAGE_START_NORMAL_SLEEP);
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  ASSERT_TRUE(run_->RunUntil([m] { return m->IsCheckSleepMode() != 0; }, 300));
  EXPECT_EQ(m->CheckReadyStage(), 1);
  ASSERT_NE(m->GetStageInfo(), nullptr);
  StageCntl* c = m->GetStageCntl();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCover().alpha, 255);
  for (int i = 0; i < 5; ++i) run_->Frame();
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_SLEEPING);
  m->StageReadyGo();
  run_->Frame();
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_PLAY);
  EXPECT_EQ(c->CheckStatus(STAGE_CNTL_SLEEPING), 0u);
  // The stage control fades in again.
  EXPECT_LT(c->GetCover().alpha, 255);
  for (int i = 0; i < 5; ++i) run_->Frame();
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_PLAY);
  EXPECT_EQ(code_, 0);
}

TEST_F(StageMainTest, AnEventStartWaitsForItsCreatorsGoAndRecordsNoClearTime) {
  ResetGlobalTimeCount();
  StartGlobalTimeCount();
  for (int i = 0; i < 10; ++i) run_->Frame();
  ASSERT_GT(GetGlobalTime(), 0u);
  const u32 total = GetTotalTime();
  scoreResetStage();
  StageMain* m = run_->CreateMain(1, 2, 0, STAGE_START_EVENT_SLEEP, &code_);
  EXPECT_EQ(m->IsEventUse(), 1u);
  ASSERT_TRUE(run_->RunUntil([m] { return m->CheckReadyStage() != 0; }, 600));
  // Everything but the player and enemies off in the task's own stage info.
  EXPECT_EQ(m->GetStageInfo()->status, STAGE_INFO_EVENT_STATUS);
  StageCntl* c = m->GetStageCntl();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetMode(), STAGE_MODE_EVENT_SLEEP);
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_INIT);
  for (int i = 0; i < 5; ++i) run_->Frame();
  EXPECT_EQ(m->GetSubStep(), 2);
  EXPECT_EQ(c->GetPhase(), STAGE_PHASE_WAIT);
  m->StageReadyGo();
  ASSERT_TRUE(Until(m, STAGE_MAIN_PLAY, 100, 10));
  ASSERT_TRUE(run_->RunUntil([c] { return c->GetPhase() == STAGE_PHASE_PLAY; }, 100));
  // Event use counts no clear time.
  const u32 id = m->GetId();
  m->Kill();
  ASSERT_TRUE(run_->RunUntil([&] { return run_->root()->CheckExist(id, nullptr) == nullptr; }, 10));
  const ScoreBinder* b = _TmpScoreCardBox.Search(MakeStageAreaNo(1, 2, 0));
  EXPECT_TRUE(b == nullptr || b->time == 0);
  EXPECT_EQ(GetTotalTime(), total);
}

TEST_F(StageMainTest, TheDifficultyChoosesTheStageControlsLocalNumber) {
  struct Case {
    u8 level;
    s16 local;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 2}, Case{3, 3}, Case{4, 5}}) {
    SCOPED_TRACE(static_cast<int>(c.level));
    TearDown();
    SetUp();
    SetPlayingGameLevel(c.level);
    StageMain* m = run_->CreateMain(1, 2, 5, STAGE_START_NORMAL, &code_);
    ASSERT_TRUE(run_->RunUntil([m] { return m->GetStageCntl() != nullptr; }, 300));
    EXPECT_EQ(m->GetStageCntlLocal(), c.local);
  }
}

}  // namespace
