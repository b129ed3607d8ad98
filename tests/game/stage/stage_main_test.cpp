// The stage task over a whole stage volume: the start through the resident archive, the sound
// banks, the stage control, the title and the fade-in to play; the title table and its waits; the
// pause menu and its quit and restart; the sleep and the wake; the local number a difficulty
// gives the stage control. With a player on the disc: the player at the start element, its pad
// on only after the fade-in, the camera behind it, its shadow in the displayed frame, the
// game-over music and menu and its choices, the fall below the death height, and the frame's-end
// spell top-up and debug lines.
#include "game/stage/stage_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/adx_control.h"
#include "game/debug_menu.h"
#include "game/etc_util.h"
#include "game/frontend/title_plate.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/objects/player.h"
#include "game/objects/player_animation.h"
#include "game/sequence/score.h"
#include "game/stage/ec_generate.h"
#include "game/stage/enemy_set.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_info.h"
#include "game/stage/stage_view.h"
#include "gs/gs.h"
#include "support/formats/collision_builder.h"
#include "support/formats/media_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/player_package_builder.h"
#include "support/formats/texture_container_builder.h"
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
  v.enemy_sets = true;
  v.player = fixture::PlayerPackage{};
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
  virtual bootfix::BootDisc Disc() { return gametest::StageDisc(Volume()); }
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(Disc());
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
  // A debug start for 1-2: "Go" in the debug menu, whose numbers are 0-0-0.
  StageMain* DebugGo() {
    StageMain* m = run_->CreateMain(1, 2, 0, STAGE_START_DEBUG, &code_);
    EXPECT_TRUE(Until(m, STAGE_MAIN_ENTRY, 1, 10));
    // The controller is found and set up over the first frames; "Go" is two up from the first item.
    for (int i = 0; i < 60; ++i) run_->Frame();
    Press(iop::kPadUp);
    Press(iop::kPadUp);
    Press(iop::kPadCircle);
    return m;
  }
  // The same on to play.
  StageMain* DebugPlaying() {
    StageMain* m = DebugGo();
    EXPECT_TRUE(Until(m, STAGE_MAIN_PLAY, 100)) << m->GetPhase() << " " << m->GetSubStep();
    EXPECT_EQ(m->GetStageInfo()->GetStageNo(), 0);
    return m;
  }
  // The task rebuilt in place after a restart: back at its debug menu with the numbers it was
  // created with.
  void ExpectRebuilt(StageMain* m, u32 id) {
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
  // Ten frames of play time counted before the stage: the player's activation starts the stage's
  // own count afresh.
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
  EXPECT_GT(b->time, 0u);
  // The frame loop counted the frames of play into the total as they ran: the end adds nothing.
  EXPECT_EQ(GetTotalTime() - total, b->time);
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
  StageMain* m = DebugPlaying();
  const u32 id = m->GetId();
  Press(iop::kPadStart);
  Press(iop::kPadUp);
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PAUSE, 2, 60));
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  // The stage control ends, then the task starts over at its debug menu.
  ExpectRebuilt(m, id);
}

TEST_F(StageMainTest, TheTitleFollowsTheStageTheDebugMenuChose) {
  // Created for 1-2 (a one-plate title); the debug menu's "Go" starts 0-0, which has no title.
  StageMain* m = DebugGo();
  ASSERT_TRUE(run_->RunUntil([m] { return m->GetPhase() == STAGE_MAIN_INIT && m->GetSubStep() >= 50; }, 1500));
  EXPECT_EQ(m->GetStageInfo()->GetStageNo(), 0);
  EXPECT_EQ(m->GetSubStep(), 51);
  EXPECT_EQ(m->GetTitleCounter(), 120);
  EXPECT_EQ(m->GetPlate(0), nullptr);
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
  // The debug camera looks from the cursor's eye to its target.
  ASSERT_NE(m->GetDebugCamera(), nullptr);
  StageViewCursol* cursor = nullptr;
  for (TlTask* t = c->GetChild(); t; t = t->GetNext())
    if (auto* v = dynamic_cast<StageViewCursol*>(t)) cursor = v;
  ASSERT_NE(cursor, nullptr);
  run_->Frame();
  KdPoint eye, target;
  cursor->GetCameraPos(&eye, &target);
  run_->Frame();
  const KdVector& at = m->GetDebugCamera()->GetPosition();
  EXPECT_NEAR(at.x, eye.x, 1e-3f);
  EXPECT_NEAR(at.y, eye.y, 1e-3f);
  EXPECT_NEAR(at.z, eye.z, 1e-3f);
  // Its target lies ten along the line from the eye to the cursor's target.
  const KdVector& aim = m->GetDebugCamera()->GetTarget();
  const f32 d = std::sqrt((target.x - eye.x) * (target.x - eye.x) + (target.y - eye.y) * (target.y - eye.y) +
                          (target.z - eye.z) * (target.z - eye.z));
  ASSERT_GT(d, 0.0f);
  EXPECT_NEAR(aim.x, eye.x + 10 * (target.x - eye.x) / d, 1e-2f);
  EXPECT_NEAR(aim.y, eye.y + 10 * (target.y - eye.y) / d, 1e-2f);
  EXPECT_NEAR(aim.z, eye.z + 10 * (target.z - eye.z) / d, 1e-2f);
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

// The stage info's local number 5 names the stage's sound banks: they are on the disc too.
class StageMainLocalTest : public StageMainTest {
 protected:
  bootfix::BootDisc Disc() override {
    bootfix::BootDisc disc = StageMainTest::Disc();
    for (isofix::IsoFile& f : fixture::StageBankFiles(1, 2, 5)) disc.volume_files.emplace_back(f.path, std::move(f.data));
    return disc;
  }
};

TEST_F(StageMainLocalTest, TheDifficultyChoosesTheStageControlsLocalNumber) {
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


// ---- with a player ----

constexpr f32 kStartX = 3.0f, kStartZ = 5.0f;
constexpr s32 kStartYaw = 0x4000;  // facing +x
constexpr f32 kDeathHeight = -100.0f;

// Area 1-2: the start element at (3, 0, 5) facing +x, and a ground whose floor at height 0 spans
// x and z from -60 to 60.
fixture::StageAreaSpec PlayerArea() {
  fixture::StageAreaSpec a = Area(1, 2);
  fixture::ArrElementSpec start;
  start.id = 1;
  start.name = "STGACT_SetStartPR";
  start.position = {kStartX, 0.0f, kStartZ};
  start.rotation = {0, kStartYaw, 0};
  fixture::ArrElementSpec ground;
  ground.id = 2;
  ground.name = "factGround";
  ground.sight = std::vector<u32>{0};
  ground.pass = std::vector<u32>{0};
  ground.etc = std::vector<u32>{0};
  a.elements = {start, ground};
  fixture::ColObjectSpec floor;
  floor.model = fixture::ColStripModel({{{-60, 0, -60}, {-60, 0, 60}, {60, 0, -60}, {60, 0, 60}}}, 0x00020001u);
  a.collision = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor})});
  return a;
}

// A 64 x 64 surface of one opaque colour: the 256 palette entries (r, g, b, a) all that colour,
// then 8-bit indices all 0.
fixture::ByteVec OneColourSurface(u8 r, u8 g, u8 b) {
  const u8 entry[4] = {r, g, b, 0x80};
  texfix::PvrFile f;
  f.type = 0x6C;
  f.width = f.height = 64;
  f.image.assign(256 * 4 + 64 * 64, 0);
  for (u32 i = 0; i < 256 * 4; ++i) f.image[i] = entry[i % 4];
  return texfix::VtsfChunk(f);
}

// "STAGEDEF.TLD": the stage data (death height -100 everywhere) and, when asked, the shadow
// textures: one texture list of the ground shadow (green) and the wall shadow (blue).
fixture::ByteVec StageDef(bool shadows) {
  fixture::ModelPackage p;
  if (shadows) {
    p.textures = std::vector<fixture::ByteVec>{
        texfix::VtexContainer({OneColourSurface(0, 255, 0), OneColourSurface(0, 0, 255)})};
  }
  fixture::StageDataSpec data;
  data.gravity = -0.25f;
  data.death_heights.assign(SCORE_STAGE_NUM, kDeathHeight);
  const fixture::ByteVec body = fixture::StageDataBody(data);
  p.extra = std::vector<fixture::ByteVec>{fixture::Chunk("SDAT", body)};
  return fixture::BuildModelPackage(p);
}

constexpr const char* kGameOverMusic = "game_over_1.adx";
constexpr const char* kBgm = "bgm.adx";
// The streams of the music of area 1-2 (and of the stages without their own).
constexpr const char* kAreaBgm[] = {"bgm01_00_00t.adx", "bgm01_00_00e.adx"};

// Areas 1-2 (with the start and the floor) and 0-0, the stage definition, the player package
// "player00.tld", and looping streams: the area's music, the game-over music and one more.
bootfix::BootDisc PlayerDisc(bool shadows) {
  fixture::StageVolume v;
  v.areas = {PlayerArea(), Area(0, 0)};
  v.stage_def = false;
  v.enemy_sets = true;
  bootfix::BootDisc disc = gametest::StageDisc(v);
  disc.volume_files.emplace_back("STAGEDEF.TLD", StageDef(shadows));
  disc.volume_files.emplace_back("player00.tld", fixture::BuildPlayerPackage(fixture::PlayerPackage{}));
  // Three seconds each: no stream ends (and is started again) while a test watches it.
  const std::vector<u8> adx = mediafix::BuildAdx(std::vector<s16>(3 * 48000, 0), 1, 48000);
  for (const char* name : {kGameOverMusic, kBgm, kAreaBgm[0], kAreaBgm[1]}) disc.volume_files.emplace_back(name, adx);
  return disc;
}

class StageMainPlayerTest : public StageMainTest {
 protected:
  bootfix::BootDisc Disc() override { return PlayerDisc(shadows_); }
  void Restart(bool shadows) {
    TearDown();
    shadows_ = shadows;
    SetUp();
  }
  // The task gone from the tree within the frames.
  bool Ended(StageMain* m, u32 limit = 300) {
    const u32 id = m->GetId();
    return run_->RunUntil([&] { return run_->root()->CheckExist(id, nullptr) == nullptr; }, limit);
  }
  // Play, then the player dies: the game-over menu open.
  StageMain* GameOver(s16 mode = STAGE_START_NORMAL) {
    StageMain* m = Playing(1, 2, mode);
    CPlayer* player = GetStagePlayer();
    EXPECT_NE(player, nullptr);
    if (player) player->SetDead(1);
    EXPECT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 1, 5));
    return m;
  }
  static AdxPlayerTask* Track(s8 t) { return gameSystem->GetAdxControll()->GetTrack(t); }

  bool shadows_ = true;
};

TEST_F(StageMainPlayerTest, PlayStartsWithThePlayerAtTheStartAndItsPadOnOnlyAfterTheFadeIn) {
  StageMain* m = run_->CreateMain(1, 2, 0, STAGE_START_NORMAL, &code_);
  // The fade-in starts once the player's files are set.
  ASSERT_TRUE(Until(m, STAGE_MAIN_PLAY, 3));
  CPlayer* player = GetStagePlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(player->GetPosition()->x, kStartX);
  EXPECT_NEAR(player->GetPosition()->y, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(player->GetPosition()->z, kStartZ);
  EXPECT_EQ(player->GetRotation()->y, kStartYaw);
  // 25 frames of fade: 255 falls by 255 / 25 = 10 a frame (the starting frame counts), and the
  // 26th frame puts it at 0. The wait for the cover below 3 then sees 0 in frame 27, the wait for
  // 0 enables the pad in frame 28 and play runs.
  for (int frame = 1; frame <= 27; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(m->GetCover().alpha, std::max(0, 255 - 10 * frame));
    EXPECT_EQ(player->GetPadEnable(), 0);
    EXPECT_NE(m->GetSubStep(), 100);
    run_->Frame();
  }
  EXPECT_EQ(m->GetSubStep(), 100);
  EXPECT_EQ(player->GetPadEnable(), 1);
  EXPECT_EQ(code_, 0);
}

TEST_F(StageMainPlayerTest, InPlayTheCameraStandsBehindThePlayer) {
  Playing(1, 2);
  for (int i = 0; i < 30; ++i) run_->Frame();
  CPlayer* player = GetStagePlayer();
  ASSERT_NE(player, nullptr);
  const KdPoint at = *player->GetPosition();
  KdPoint* eye = nullptr;
  KdPoint* target = nullptr;
  ASSERT_EQ(GetStageCntlCameraInfo(&eye, &target, nullptr, nullptr, nullptr), 1);
  // Facing +x: the eye 25 back along -x and above the player, looking ahead of it along +x.
  EXPECT_NEAR(eye->x, at.x - 25.0f, 1.0f);
  EXPECT_NEAR(eye->z, at.z, 1.0f);
  EXPECT_GT(eye->y, at.y + 5.0f);
  EXPECT_GT(target->x, at.x);
  EXPECT_NEAR(target->z, at.z, 1.0f);
}

// Pixels of the frame that show the green ground shadow, and their mean place.
struct GreenPixels {
  u32 count = 0;
  f64 x = 0, y = 0;
};
GreenPixels Green(const gs::Image& image) {
  GreenPixels g;
  for (u32 y = 0; y < image.height; ++y) {
    for (u32 x = 0; x < image.width; ++x) {
      const u8* p = &image.rgba[4 * (y * image.width + x)];
      if (p[1] < 48 || p[1] < 2 * (p[0] + p[2])) continue;
      ++g.count;
      g.x += x;
      g.y += y;
    }
  }
  if (g.count) {
    g.x /= g.count;
    g.y /= g.count;
  }
  return g;
}

TEST_F(StageMainPlayerTest, ThePlayersShadowShowsInTheDisplayedFrame) {
  for (bool shadows : {true, false}) {
    SCOPED_TRACE(shadows ? "shadow textures" : "no shadow textures");
    Restart(shadows);
    Playing(1, 2);
    for (int i = 0; i < 30; ++i) run_->Frame();
    gs::Image shown;
    ASSERT_TRUE(gs::ReadDisplay(&shown));
    const GreenPixels g = Green(shown);
    if (!shadows) {
      EXPECT_EQ(g.count, 0u);
      continue;
    }
    // On the floor under the player, who stands straight ahead of the camera: in the middle half
    // of the frame across, below its middle.
    EXPECT_GT(g.count, 100u);
    EXPECT_NEAR(g.x, shown.width / 2.0, shown.width / 4.0);
    EXPECT_GT(g.y, shown.height / 2.0);
  }
}

// The green channel at a pixel.
u8 GreenAt(const gs::Image& image, u32 x, u32 y) { return image.rgba[4 * (y * image.width + x) + 1]; }

TEST_F(StageMainPlayerTest, BothMenusShadeThePlayBehindThem) {
  for (bool game_over : {false, true}) {
    SCOPED_TRACE(game_over ? "game over" : "pause");
    Restart(true);
    StageMain* m = Playing(1, 2);
    for (int i = 0; i < 30; ++i) run_->Frame();
    gs::Image before;
    ASSERT_TRUE(gs::ReadDisplay(&before));
    const GreenPixels shadow = Green(before);
    ASSERT_GT(shadow.count, 100u);
    const u32 x = static_cast<u32>(shadow.x), y = static_cast<u32>(shadow.y);
    if (game_over) {
      GetStagePlayer()->SetDead(1);
      for (int i = 0; i < 3; ++i) run_->Frame();
    } else {
      Press(iop::kPadStart);
    }
    ASSERT_EQ(m->GetPhase(), game_over ? STAGE_MAIN_GAME_OVER : STAGE_MAIN_PAUSE);
    gs::Image after;
    ASSERT_TRUE(gs::ReadDisplay(&after));
    // Black at alpha 150 of 255 over the frame: the shadow keeps about 105 / 255 of its green.
    const f64 kept = static_cast<f64>(GreenAt(after, x, y)) / GreenAt(before, x, y);
    EXPECT_NEAR(kept, 105.0 / 255.0, 0.08) << static_cast<int>(GreenAt(before, x, y));
  }
}

TEST_F(StageMainPlayerTest, ADeadPlayerBringsTheGameOverMusicAndMenu) {
  StageMain* m = Playing(1, 2);
  StageCntl* c = m->GetStageCntl();
  ASSERT_NE(c, nullptr);
  // The end of the fade-in started the area's music on track 0 and fades track 1 out.
  ASSERT_TRUE(run_->RunUntil([] { return Track(0) && Track(0)->GetMainMode() == ADX_MODE_PLAYING; }, 100));
  EXPECT_STREQ(Track(0)->GetFileName(), kAreaBgm[0]);
  EXPECT_EQ(Track(2), nullptr);
  GetStagePlayer()->SetDead(1);
  run_->Frame();
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_GAME_OVER);
  EXPECT_EQ(m->GetMenuCursor(), 0);
  // Play stops under the stage control; the area's music fades and the music of the game over
  // takes the free track 2.
  EXPECT_EQ(c->IsEffectPaused(), 1u);
  ASSERT_NE(Track(0), nullptr);
  EXPECT_EQ(Track(0)->GetMainMode(), ADX_MODE_FADING);
  if (Track(1)) {
    EXPECT_EQ(Track(1)->GetMainMode(), ADX_MODE_FADING);
  }
  ASSERT_NE(Track(2), nullptr);
  EXPECT_STREQ(Track(2)->GetFileName(), kGameOverMusic);
  run_->Frame();
  // Retry lit under the cursor, quit dimmed; the question and its caption hidden.
  EXPECT_EQ(m->GetSubStep(), 1);
  ASSERT_NE(m->GetPlate(0), nullptr);
  EXPECT_EQ(m->GetPlate(0)->GetDispMode(), TitlePlate::SHOWN);
  EXPECT_EQ(m->GetPlate(1)->GetDispMode(), TitlePlate::DIM);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(m->GetPlate(i)->GetDispMode(), TitlePlate::HIDDEN) << i;
  EXPECT_NE(m->GetCursor(), nullptr);
  // START does not leave the game-over menu.
  Press(iop::kPadStart);
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_GAME_OVER);
  EXPECT_EQ(m->GetSubStep(), 1);
  Press(iop::kPadDown);
  EXPECT_EQ(m->GetMenuCursor(), 1);
  EXPECT_EQ(m->GetPlate(0)->GetDispMode(), TitlePlate::DIM);
  EXPECT_EQ(m->GetPlate(1)->GetDispMode(), TitlePlate::SHOWN);
  Press(iop::kPadDown);  // stays: no wrap
  EXPECT_EQ(m->GetMenuCursor(), 1);
}

TEST_F(StageMainPlayerTest, TheGameOverMusicTakesAFreeTrackAndFadesTheBusyOnes) {
  struct Case {
    const char* what;
    std::array<bool, 3> busy;
    s8 music;
    std::array<bool, 3> fading;
  };
  const Case cases[] = {
      {"all free", {false, false, false}, 0, {false, false, false}},
      {"track 0 busy", {true, false, false}, 1, {true, false, false}},
      {"tracks 0 and 1 busy", {true, true, false}, 2, {true, true, false}},
      {"all busy: track 2 replaced", {true, true, true}, 2, {true, true, false}},
      {"tracks 1 and 2 busy", {false, true, true}, 0, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart(true);
    StageMain* m = Playing(1, 2);
    // The tracks as the case has them: the area's music gone, a looping stream on the busy ones.
    AdxTrackAllDelete();
    for (s8 t = 0; t < 3; ++t) {
      if (c.busy[t]) {
        EXPECT_EQ(AdxRequest(kBgm, 1, 1, t), t);
      }
    }
    ASSERT_TRUE(run_->RunUntil(
        [&] {
          for (s8 t = 0; t < 3; ++t) {
            if (c.busy[t] && (!Track(t) || Track(t)->GetMainMode() != ADX_MODE_PLAYING)) return false;
          }
          return true;
        },
        100));
    GetStagePlayer()->SetDead(1);
    run_->Frame();
    ASSERT_EQ(m->GetPhase(), STAGE_MAIN_GAME_OVER);
    for (s8 t = 0; t < 3; ++t) {
      SCOPED_TRACE(static_cast<int>(t));
      if (t == c.music) {
        ASSERT_NE(Track(t), nullptr);
        EXPECT_STREQ(Track(t)->GetFileName(), kGameOverMusic);
      } else if (c.busy[t]) {
        ASSERT_NE(Track(t), nullptr);
        EXPECT_STREQ(Track(t)->GetFileName(), kBgm);
        EXPECT_EQ(Track(t)->GetMainMode() == ADX_MODE_FADING, c.fading[t]);
      } else {
        EXPECT_EQ(Track(t), nullptr);
      }
    }
  }
}

TEST_F(StageMainPlayerTest, AKillingBlowRunsTheDyingStatesIntoTheGameOverMenu) {
  struct Case {
    const char* what;
    std::vector<u32> keys;
    s32 code;
    bool gameOver;
  };
  const Case cases[] = {
      {"retry", {iop::kPadCircle}, STAGE_END_RESTART, false},
      {"quit, confirmed", {iop::kPadDown, iop::kPadCircle, iop::kPadUp, iop::kPadCircle}, STAGE_END_GAME_OVER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart(true);
    StageMain* m = Playing(1, 2);
    CPlayer* player = GetStagePlayer();
    ASSERT_NE(player, nullptr);
    KdPoint from = *player->GetPosition();
    from.z += 10.0f;
    SPowerData blow;
    blow.Init();
    blow.life = 100000;
    blow.attribute = ATTACK_ATTRI_BLOW1;
    EXPECT_EQ(player->Damage(&from, &blow), 2);
    EXPECT_EQ(player->GetLife(), 0);
    run_->Frame();
    EXPECT_EQ(player->GetAnimation()->GetAnimationId(), ANIM_ID_DEAD_START);
    EXPECT_EQ(player->CheckDeadStart(), 1);
    EXPECT_EQ(player->GetDeathCause(), 1);
    ASSERT_TRUE(run_->RunUntil([&] { return player->GetAnimation()->GetAnimationId() == ANIM_ID_DEAD; }, 200));
    // The dead flag comes 60 frames into the dead state (no enemy is left to end its win action).
    for (int i = 0; i < 55; ++i) run_->Frame();
    EXPECT_EQ(player->CheckDead(), 0);
    ASSERT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 1, 30));
    EXPECT_EQ(player->CheckDead(), 1);
    for (size_t k = 0; k < c.keys.size(); ++k) {
      if (k == 2) {
        ASSERT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 2, 60));
      }
      if (k == 2) run_->Frame();
      Press(c.keys[k]);
    }
    ASSERT_TRUE(Ended(m));
    EXPECT_EQ(code_, c.code);
    EXPECT_EQ(CheckGameStatus(GAME_STATUS_GAME_OVER) != 0, c.gameOver);
  }
}

TEST_F(StageMainPlayerTest, RetryAfterGameOverInNormalPlayEndsWithCode1) {
  for (s16 mode : {STAGE_START_NORMAL, STAGE_START_NORMAL_SLEEP}) {
    SCOPED_TRACE(mode);
    Restart(true);
    StageMain* m = GameOver(mode);
    Press(iop::kPadCircle);
    ASSERT_TRUE(Ended(m));
    EXPECT_EQ(code_, STAGE_END_RESTART);
    EXPECT_EQ(CheckGameStatus(GAME_STATUS_GAME_OVER), 0u);
    EXPECT_EQ(GetStageCntlRoot(), nullptr);
  }
}

TEST_F(StageMainPlayerTest, RetryAfterGameOverInTheDebugStartModeRebuildsInTheSameTask) {
  StageMain* m = DebugPlaying();
  ASSERT_NE(GetStagePlayer(), nullptr);
  ASSERT_NE(m->GetPlayerTask(), nullptr);
  const u32 id = m->GetId();
  GetStagePlayer()->SetDead(1);
  ASSERT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 1, 5));
  Press(iop::kPadCircle);
  ExpectRebuilt(m, id);
  EXPECT_EQ(m->GetPlayerTask(), nullptr);
  EXPECT_EQ(GetStagePlayer(), nullptr);
}

TEST_F(StageMainPlayerTest, QuitConfirmedAfterGameOverEndsWithCode2AndLosesTheItemsOfTheAttempt) {
  // Item 7 was owned before the stage; item 5 is picked up in it.
  gameSystem->SetSecretItem(7);
  StageMain* m = GameOver();
  gameSystem->SetSecretItem(5);
  Press(iop::kPadDown);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 2, 60));
  run_->Frame();
  // The question: quit moved up to the question line, "no" under the cursor, the caption shown.
  EXPECT_EQ(m->GetConfirmCursor(), 1);
  EXPECT_EQ(m->GetPlate(0)->GetDispMode(), TitlePlate::HIDDEN);
  EXPECT_EQ(m->GetPlate(2)->GetDispMode(), TitlePlate::DIM);
  EXPECT_EQ(m->GetPlate(3)->GetDispMode(), TitlePlate::SHOWN);
  EXPECT_EQ(m->GetPlate(4)->GetDispMode(), TitlePlate::SHOWN);
  Press(iop::kPadUp);
  EXPECT_EQ(m->GetConfirmCursor(), 0);
  EXPECT_EQ(m->GetPlate(2)->GetDispMode(), TitlePlate::SHOWN);
  EXPECT_EQ(m->GetPlate(3)->GetDispMode(), TitlePlate::DIM);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Ended(m));
  EXPECT_EQ(code_, STAGE_END_GAME_OVER);
  EXPECT_NE(CheckGameStatus(GAME_STATUS_GAME_OVER), 0u);
  EXPECT_EQ(CheckSecretItem(5), 0);
  EXPECT_NE(CheckSecretItem(7), 0);
}

TEST_F(StageMainPlayerTest, NoOrCancelInTheGameOverQuestionGoesBackToRetry) {
  struct Case {
    const char* what;
    u32 key;
  };
  for (const Case& c : {Case{"no", iop::kPadCircle}, Case{"cancel", iop::kPadTriangle}}) {
    SCOPED_TRACE(c.what);
    Restart(true);
    StageMain* m = GameOver();
    Press(iop::kPadDown);
    Press(iop::kPadCircle);
    ASSERT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 2, 60));
    Press(c.key);
    ASSERT_TRUE(Until(m, STAGE_MAIN_GAME_OVER, 1, 60));
    EXPECT_EQ(m->GetMenuCursor(), 0);
    EXPECT_EQ(m->GetConfirmCursor(), 1);
    EXPECT_EQ(m->GetPlate(0)->GetDispMode(), TitlePlate::SHOWN);
    EXPECT_EQ(m->GetPlate(1)->GetDispMode(), TitlePlate::DIM);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(m->GetPlate(i)->GetDispMode(), TitlePlate::HIDDEN) << i;
    EXPECT_NE(GetStageCntlRoot(), nullptr);
    EXPECT_EQ(code_, 0);
  }
}

TEST_F(StageMainPlayerTest, TheSleepEndsThePlayerAndWakesIntoPlayWithoutOne) {
  StageMain* m = Playing(1, 2, STAGE_START_NORMAL_SLEEP);
  ASSERT_NE(GetStagePlayer(), nullptr);
  const u32 player = GetStagePlayer()->GetId();
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  ASSERT_TRUE(run_->RunUntil([m] { return m->IsCheckSleepMode() != 0; }, 300));
  // The sleeping stage ended its registry with the player, and the viewer is gone.
  EXPECT_EQ(GetStageCharaBase(), nullptr);
  EXPECT_EQ(GetStagePlayer(), nullptr);
  EXPECT_EQ(run_->root()->CheckExist(player, nullptr), nullptr);
  EXPECT_EQ(m->GetPlayerTask(), nullptr);
  // Woken, the stage plays on without one.
  m->StageReadyGo();
  for (int i = 0; i < 5; ++i) run_->Frame();
  EXPECT_EQ(m->GetPhase(), STAGE_MAIN_PLAY);
  EXPECT_EQ(code_, 0);
}

// Enemy set loaders and generators anywhere in the tree.
int EnemyTasks(const TlTask* t) {
  int n = 0;
  for (; t; t = t->GetNext()) {
    if (dynamic_cast<const EnemySet*>(t) || dynamic_cast<const EcGenerate*>(t)) ++n;
    n += EnemyTasks(t->GetChild());
  }
  return n;
}

TEST_F(StageMainPlayerTest, TheSleepEndsTheAreasEnemySetSoAWakeDoesNotLeaveASecondGenerator) {
  StageMain* m = Playing(1, 2, STAGE_START_NORMAL_SLEEP);
  ASSERT_GT(EnemyTasks(run_->root()), 0);
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  ASSERT_TRUE(run_->RunUntil([m] { return m->IsCheckSleepMode() != 0; }, 300));
  // The stage control sleeps on, but the set it was given ended with the area.
  ASSERT_NE(m->GetStageCntl(), nullptr);
  for (int i = 0; i < 3; ++i) run_->Frame();
  EXPECT_EQ(EnemyTasks(run_->root()), 0);
  m->StageReadyGo();
  for (int i = 0; i < 5; ++i) run_->Frame();
  EXPECT_EQ(EnemyTasks(run_->root()), 0);
}

TEST_F(StageMainPlayerTest, PlayTimeCountsFromTheFadeInOnceIntoTheClearTimeAndTheTotal) {
  scoreResetStage();
  StageMain* m = Playing(1, 2);
  // The count restarted with the player's pad and runs in every frame of play.
  EXPECT_EQ(GetGlobalTime(), 0u);
  const u32 total = GetTotalTime();
  for (int i = 0; i < 20; ++i) run_->Frame();
  EXPECT_EQ(GetGlobalTime(), 20u);
  EXPECT_EQ(GetTotalTime(), total + 20);
  // The pause stops it.
  Press(iop::kPadStart);
  ASSERT_EQ(m->GetPhase(), STAGE_MAIN_PAUSE);
  const u32 played = GetGlobalTime();
  for (int i = 0; i < 10; ++i) run_->Frame();
  EXPECT_EQ(GetGlobalTime(), played);
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Until(m, STAGE_MAIN_PAUSE, 3, 60));
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(Ended(m));
  EXPECT_EQ(code_, STAGE_END_QUIT);
  const ScoreBinder* b = _TmpScoreCardBox.Search(MakeStageAreaNo(1, 2, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->time, played);
  // Every played frame counts once in the total: the frame loop counted them as they ran.
  EXPECT_EQ(GetTotalTime(), total + played);
}

TEST_F(StageMainPlayerTest, APlayerBelowTheDeathHeightTakesAFallEveryFrame) {
  Playing(1, 2);
  CPlayer* player = GetStagePlayer();
  ASSERT_NE(player, nullptr);
  const s32 full = player->GetLifeMax();
  ASSERT_GT(full, 0);
  for (int i = 0; i < 3; ++i) run_->Frame();
  EXPECT_EQ(player->GetLife(), full);  // on the floor, above the height
  player->GetPosition()->Set(kStartX, kDeathHeight - 50.0f, kStartZ, 1.0f);
  run_->Frame();
  EXPECT_EQ(player->GetLife(), 0);
  EXPECT_EQ(player->GetDeathCause(), 3);  // a fall
  // Still below: the fall comes again on the next frame.
  player->SetLife(full);
  player->GetPosition()->Set(kStartX, kDeathHeight - 50.0f, kStartZ, 1.0f);
  run_->Frame();
  EXPECT_EQ(player->GetLife(), 0);
}

// The debug screen's lines, as the rendering layer's debug print would get them.
std::vector<std::string> printed;
int CapturePrint(int, int, const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  printed.emplace_back(text);
  return 0;
}
const DebugScreenPrint kCapturePrint = {CapturePrint, [] { return 8; }};

TEST_F(StageMainPlayerTest, AtTheFramesEndAnEmptySpellStockIsToppedUpAndTheDebugLinesShowThePlayer) {
  Playing(1, 2);
  CPlayer* player = GetStagePlayer();
  ASSERT_NE(player, nullptr);
  player->AddSpellStock(-player->GetSpellStock());
  run_->Frame();
  EXPECT_EQ(player->GetSpellStock(), 0);
  // Endless spells: an empty stock gets one, a stock of one stays.
  SetSysDatStatus(0x10000u);
  run_->Frame();
  EXPECT_EQ(player->GetSpellStock(), 1);
  run_->Frame();
  EXPECT_EQ(player->GetSpellStock(), 1);

  printed.clear();
  SetDebugScreenPrint(&kCapturePrint);
  SetDebugPrintOFF(1);
  run_->Frame();
  auto shown = [](const std::string& line) { return std::find(printed.begin(), printed.end(), line) != printed.end(); };
  EXPECT_FALSE(shown("PC Ang Y[90.0]"));
  SetGameStatus(0x10u);
  player->GetPosition()->Set(12.25f, 3.5f, -7.0f, 1.0f);
  run_->Frame();
  SetDebugScreenPrint(nullptr);
  // The place as the frame left it; facing +x is 90 degrees.
  char pos[64];
  const KdPoint* p = player->GetPosition();
  std::snprintf(pos, sizeof pos, "PC Pos X[%.1f] Y[%.1f] Z[%.1f]", p->x, p->y, p->z);
  EXPECT_TRUE(shown(pos)) << pos;
  EXPECT_TRUE(shown("PC Ang Y[90.0]"));
}

}  // namespace
