// The `--stage` runner: the switch's values and their errors, and on the booted game the runner in
// place of the main task, running one stage in normal play, printing its end code and ending the
// game when the stage is gone; without it the start-up makes the main task.
#include "stage_runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_system.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_main.h"
#include "iop/input_source.h"
#include "iop/libpad.h"
#include "support/formats/media_builder.h"
#include "support/game/boot_run.h"
#include "support/game/stage_run.h"
#include "tl/tl_task.h"

namespace {

TEST(StageSwitch, ValuesAndErrors) {
  struct Case {
    const char* text;
    bool ok;
    s16 stage, area, local;
  };
  const Case cases[] = {
      {"1,0", true, 1, 0, 0},      {"1,0,2", true, 1, 0, 2},    {"31,31,3", true, 31, 31, 3},
      {"0,0,0", true, 0, 0, 0},    {"09,4", true, 9, 4, 0},     {"", false, 0, 0, 0},
      {"1", false, 0, 0, 0},       {"1,", false, 0, 0, 0},      {",0", false, 0, 0, 0},
      {"1,0,", false, 0, 0, 0},    {"1,0,4", false, 0, 0, 0},   {"32,0", false, 0, 0, 0},
      {"1,32", false, 0, 0, 0},    {"-1,0", false, 0, 0, 0},    {"+1,0", false, 0, 0, 0},
      {"1, 0", false, 0, 0, 0},    {"1,0,0,0", false, 0, 0, 0}, {"1,x", false, 0, 0, 0},
      {"1;0", false, 0, 0, 0},     {"99999999999999999999,0", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    host::StageStart s{7, 7, 7};
    std::string error;
    EXPECT_EQ(host::ParseStageStart(c.text, &s, &error), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(s.stage, c.stage) << c.text;
      EXPECT_EQ(s.area, c.area) << c.text;
      EXPECT_EQ(s.local, c.local) << c.text;
      EXPECT_TRUE(error.empty()) << c.text;
    } else {
      // The message names the switch and the value refused.
      EXPECT_NE(error.find("--stage"), std::string::npos) << c.text;
      EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
    }
  }
}

fixture::StageVolume Volume() {
  fixture::StageVolume v;
  for (u8 local : {0, 2}) {
    fixture::StageAreaSpec a;
    a.stage = 1;
    a.area = 2;
    a.local = local;
    v.areas.push_back(a);
  }
  v.stage_data = fixture::StageDataSpec{.death_heights = std::vector<f32>(16, -100.0f)};
  v.enemy_sets = true;
  v.player = fixture::PlayerPackage{};
  return v;
}

std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Buttons held from a frame of play on, as the runner's stage counts them.
struct PadStep {
  u32 frame;
  u32 buttons;
};

class StageRunnerTest : public testing::Test {
 protected:
  void TearDown() override {
    host::RemoveStageRunner();
    iop::SetInputSource(nullptr);
  }
  // Runs the game with the runner for `start` up to `limit` frames. Once the stage plays, the
  // steps are held (frames counted from the first frame of play) and `at_play` runs once.
  gametest::BootResult Run(const host::StageStart& start, std::vector<PadStep> steps, void (*at_play)(), u32 limit,
                           const char* omit = nullptr) {
    bootfix::BootDisc disc = gametest::StageDisc(Volume());
    // The stage's music and ambience, so that a stage played through meets no missing file.
    for (const char* stream : {"bgm01_00_00t.adx", "bgm01_00_00e.adx"})
      disc.volume_files.emplace_back(stream, mediafix::BuildAdx(mediafix::Tone(24000, 1, 2400, 440.0, 4000), 1, 24000));
    std::erase_if(disc.volume_files, [&](const auto& f) { return omit && Upper(f.first) == Upper(omit); });
    gametest::BootRun run(disc);
    gametest::HeldPad pad;
    host::InstallStageRunner(start);
    u32 play_from = 0;
    run.after_frame = [&](u32 frames) {
      TlTaskSystem* ts = GetGameTaskSys();
      if (frames == 1) {
        // The runner took the main task's place at the top, with the stage task under it.
        TlTask* top = ts->GetRoot()->GetChild();
        runner_seen_ = dynamic_cast<StageRunner*>(top) != nullptr && gameSystem->GetMainTask() == top;
        StageMain* m = top ? dynamic_cast<StageMain*>(top->GetChild()) : nullptr;
        stage_seen_ = m && m->GetStartMode() == STAGE_START_NORMAL;
      }
      TlTask* top = ts->GetRoot()->GetChild();
      StageMain* m = top ? dynamic_cast<StageMain*>(top->GetChild()) : nullptr;
      if (!play_from && m && m->GetPhase() == STAGE_MAIN_PLAY && m->GetSubStep() == 100) {
        play_from = frames;
        if (StageCntl* c = m->GetStageCntl()) c->GetCrntStageNo(&cntl_stage_, &cntl_area_, &cntl_local_);
        if (at_play) at_play();
      }
      if (!play_from) return;
      pad.buttons = 0;
      for (const PadStep& s : steps)
        if (frames - play_from >= s.frame) pad.buttons = s.buttons;
    };
    run.frame_limit = limit;
    return run.Run();
  }
  bool runner_seen_ = false, stage_seen_ = false;
  u16 cntl_stage_ = 0xFFFF, cntl_area_ = 0xFFFF, cntl_local_ = 0xFFFF;
};

TEST_F(StageRunnerTest, AStageLeftByItsEndReportsCode0AndEndsTheGame) {
  const host::StageStart start{1, 2, 0};
  const gametest::BootResult r = Run(start, {}, [] { SetStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED); }, 3000);
  EXPECT_TRUE(runner_seen_);
  EXPECT_TRUE(stage_seen_);
  EXPECT_EQ(cntl_stage_, 1);
  EXPECT_EQ(cntl_area_, 2);
  EXPECT_EQ(cntl_local_, 0);
  EXPECT_LT(r.frames, 3000u);
  EXPECT_NE(r.output.find("stage 1-2-0 ended with code 0\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

TEST_F(StageRunnerTest, QuitFromThePauseMenuReportsCode3AndTheLocalNumberIsLoaded) {
  const host::StageStart start{1, 2, 2};
  // START opens the pause menu on "return to game"; up to "quit", decide, up to "yes", decide.
  const std::vector<PadStep> steps = {{2, iop::kPadStart}, {5, 0},  {8, iop::kPadUp},     {11, 0},
                                      {14, iop::kPadCircle}, {17, 0}, {60, iop::kPadUp},    {63, 0},
                                      {66, iop::kPadCircle}, {69, 0}};
  const gametest::BootResult r = Run(start, steps, nullptr, 3000);
  EXPECT_EQ(cntl_local_, 2);
  EXPECT_LT(r.frames, 3000u);
  EXPECT_NE(r.output.find("stage 1-2-2 ended with code 3\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.exit_status, 0);
}

// A file the stage needs missing from the disc: once the file service's retries are spent the
// file is named, the stage ends with code 4 in place of playing on without it, and the run ends
// with exit status 1.
TEST_F(StageRunnerTest, AStageWhoseFileIsMissingEndsWithCode4AndExitStatus1) {
  const char* const missing[] = {"ma01_02_00.est", "ma01_02_00.tlx", "player00.tld"};
  for (const char* name : missing) {
    const gametest::BootResult r = Run({1, 2, 0}, {}, nullptr, 3000, name);
    const std::string upper = Upper(name);
    EXPECT_LT(r.frames, 3000u) << name;
    EXPECT_NE(r.output.find("file load failed: " + upper + ".\n"), std::string::npos) << name << r.output;
    EXPECT_NE(r.output.find("stage 1-2-0 ended with code 4\n"), std::string::npos) << name << r.output;
    EXPECT_EQ(r.exit_status, 1) << name;
  }
}

TEST_F(StageRunnerTest, WithoutTheRunnerTheRootTaskMakesTheMainTask) {
  host::InstallStageRunner({1, 2, 0});
  host::RemoveStageRunner();
  gametest::BootRun run;
  bool main_task = false;
  run.after_frame = [&](u32 frames) {
    if (frames == 1) main_task = dynamic_cast<MainTask*>(GetGameTaskSys()->GetRoot()->GetChild()) != nullptr;
  };
  run.frame_limit = 2;
  run.Run();
  EXPECT_TRUE(main_task);
}

}  // namespace
