// The game sequence over a stage volume whose starts lie on exit floors (each stage ends as soon
// as play begins) and event scripts that only fade: the demo sheet, events with and without a
// stage, the stage's end codes, the rating screen's answers, the first block by character and
// mode, block select, and the end of the game when a task cannot be made.
#include "game/sequence/game_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "cri/volume.h"
#include "ee/memory.h"
#include "game/game_access.h"
#include "game/sequence/event_action.h"
#include "game/sequence/score.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_main.h"
#include "support/formats/collision_builder.h"
#include "support/formats/event_script_builder.h"
#include "support/game/stage_run.h"

namespace {

constexpr u32 kFadeIn = 0x05020002, kFadeOut = 0x05020003;
constexpr u32 kExitFloor = STAGE_ATTR_KIND_EXIT << STAGE_ATTR_KIND_SHIFT;
constexpr u32 kPlainFloor = 0x00020001u;

// An area whose start and exit stand at the middle of a floor 120 wide; the floor an exit floor
// or a plain one.
fixture::StageAreaSpec FloorArea(u8 stage, u8 area, u32 attribute) {
  fixture::StageAreaSpec a;
  a.stage = stage;
  a.area = area;
  fixture::ArrElementSpec start{.id = 1, .name = "STGACT_SetStartPR"};
  fixture::ArrElementSpec exit{.id = 2, .name = "TaskGen_ExitStage"};
  fixture::ArrElementSpec ground{.id = 3, .name = "factGround"};
  ground.sight = std::vector<u32>{0};
  ground.pass = std::vector<u32>{0};
  ground.etc = std::vector<u32>{0};
  a.elements = {start, exit, ground};
  fixture::ColObjectSpec floor;
  floor.model = fixture::ColStripModel({{{-60, 0, -60}, {-60, 0, 60}, {60, 0, -60}, {60, 0, 60}}}, attribute);
  a.collision = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor})});
  return a;
}

// One event (the first of the script) that fades in over 10 frames and out over 10 frames from
// clock `out`.
fixture::ByteVec FadeScript(u32 out) {
  evdfix::Script s;
  s.events = {{.id = 1}};
  s.modules = {{{0, kFadeIn, {0, 0, 0, 10}}, {out, kFadeOut, {0, 0, 0, 10}}}};
  return evdfix::File(s);
}

std::string ScriptName(int stage, int area, int event) {
  char name[32];
  std::snprintf(name, sizeof name, "ev%02d_%02d_%02d.evd", stage, area, event);
  return name;
}

// Areas 2-2 and 2-3 end at once; area 1-2 plays until the test ends it. Events: the movies of the
// demo sheet and 1-0-0, and the stage-bound event 2-2-0, each of one fading event.
bootfix::BootDisc SequenceDisc() {
  fixture::StageVolume v;
  v.areas = {FloorArea(2, 2, kExitFloor), FloorArea(2, 3, kExitFloor), FloorArea(1, 2, kPlainFloor)};
  fixture::StageDataSpec data;
  data.gravity = -0.25f;
  data.death_heights.assign(SCORE_STAGE_NUM, -100.0f);
  v.stage_data = data;
  v.player = fixture::PlayerPackage{};
  bootfix::BootDisc disc = gametest::StageDisc(v);
  const int events[][3] = {{0, 0, 0}, {0, 0, 1}, {2, 3, 0}, {11, 0, 0}, {1, 0, 0}, {2, 2, 0}};
  for (const auto& e : events) disc.volume_files.emplace_back(ScriptName(e[0], e[1], e[2]), FadeScript(40));
  return disc;
}

bool Opened(const std::vector<std::string>& trace, std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  for (std::string line : trace) {
    std::transform(line.begin(), line.end(), line.begin(), ::tolower);
    if (line.rfind("open", 0) == 0 && line.find(name) != std::string::npos) return true;
  }
  return false;
}

constexpr SEQUENCESHEET Block(u32 n) { return {SEQ_BLOCK, n, 0, 0, 0}; }
constexpr SEQUENCESHEET Ev(u32 s, u32 a, u32 n) { return {SEQ_EVENT, s, a, n, 0}; }
constexpr SEQUENCESHEET Mv(u32 s, u32 a, u32 n) { return {SEQ_EVENT, s, a, n, SEQ_MOVIE_EVENT}; }
constexpr SEQUENCESHEET St(u32 s, u32 a) { return {SEQ_STAGE, s, a, 0, 0}; }
constexpr SEQUENCESHEET Rating() { return {SEQ_SAVE, 0, 0, 0, 0}; }
constexpr SEQUENCESHEET Next(s32 n) { return {SEQ_END, static_cast<u32>(n), 0, 0, 0}; }

class GameSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(SequenceDisc());
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
    // Difficulty 1 keeps local number 0 for the stage control.
    SetPlayingGameLevel(1);
    SetPlayingPCNo(0);
  }
  void TearDown() override {
    pad_.buttons = 0;
    run_.reset();
  }

  GameSequence* Start(s16 block, u16 mode = GSEQ_MODE_NORMAL, SEQUENCESHEET** list = nullptr) {
    seq_ = new GameSequence(run_->root(), block, mode, list);
    id_ = seq_->GetId();
    return seq_;
  }
  bool Alive() const { return run_->root()->Search(id_, nullptr) != nullptr; }
  // What the sequence does, one line a phase it enters: "movie S-A-E", "event S-A-E",
  // "stage S-A mode M task T" (T counts the stage tasks made, from 1), "rating", "end".
  struct Walk {
    std::vector<std::string> phases;
    std::vector<std::vector<s32>> event_steps;  // the steps of each event phase in order
    u32 end_frame = 0;                           // the frame the end state was entered
    u32 gone_frame = 0;                          // the frame after which the task was gone
  };
  // Frames until the sequence is gone (at most `limit`); `each` runs before every frame.
  Walk Run(u32 limit, const std::function<void(const GameSequence*)>& each = nullptr) {
    Walk w;
    s32 state = -1;
    u32 last_task = 0;
    int tasks = 0;
    for (u32 f = 1; f <= limit && Alive(); ++f) {
      if (each) each(seq_);
      if (!Alive()) break;
      run_->Frame();
      if (!Alive()) {
        w.gone_frame = f;
        break;
      }
      const s32 now = seq_->GetState();
      char line[64];
      if (now != state) {
        line[0] = 0;
        switch (now) {
          case GSEQ_EVENT:
            std::snprintf(line, sizeof line, "%s %d-%d-%d", seq_->GetEventFlags() & SEQ_MOVIE_EVENT ? "movie" : "event",
                          seq_->GetStageNo(), seq_->GetAreaNo(), seq_->GetEventNo());
            w.event_steps.emplace_back();
            break;
          case GSEQ_STAGE: {
            StageMain* m = seq_->GetStageTask();
            if (m && m->GetId() != last_task) {
              last_task = m->GetId();
              ++tasks;
            }
            std::snprintf(line, sizeof line, "stage %d-%d mode %d task %d", seq_->GetStageNo(), seq_->GetAreaNo(),
                          m ? m->GetStartMode() : -1, tasks);
            break;
          }
          case GSEQ_RATING:
            std::snprintf(line, sizeof line, "rating");
            break;
          case GSEQ_GAME_OVER:
            std::snprintf(line, sizeof line, "end");
            w.end_frame = f;
            break;
          default:
            break;
        }
        if (line[0]) w.phases.emplace_back(line);
        state = now;
      }
      if (now == GSEQ_EVENT) {
        std::vector<s32>& steps = w.event_steps.back();
        if (steps.empty() || steps.back() != seq_->GetStep()) steps.push_back(seq_->GetStep());
      }
    }
    return w;
  }

  gametest::HeldPad pad_;
  std::unique_ptr<gametest::StageRun> run_;
  GameSequence* seq_ = nullptr;
  u32 id_ = 0;
};

TEST_F(GameSequenceTest, TheDemoSheetPlaysItsMoviesAndStagesThenRatesAndEnds) {
  AreaRecord* record = GetPointerToAreaRecord(4);
  CrntBlockRecord* current = GetPointerToSaveCrntBlock(4);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(current, nullptr);
  *record = AreaRecord{};
  *current = CrntBlockRecord{};
  std::vector<std::string> trace;
  cri::SetTrace(&trace);
  Start(70);
  // The clear times the stage tasks report, seen before the save sums and empties the card box.
  u32 times[2] = {};
  const Walk w = Run(3000, [&](const GameSequence*) {
    for (int i = 0; i < 2; ++i) {
      if (const ScoreBinder* b = _TmpScoreCardBox.Search(MakeStageAreaNo(2, static_cast<u16>(2 + i), 0))) {
        times[i] = b->time;
      }
    }
  });
  cri::SetTrace(nullptr);
  const std::vector<std::string> expected = {
      "movie 0-0-0", "movie 0-0-1", "stage 2-2 mode 3 task 1", "movie 2-3-0",
      "stage 2-3 mode 3 task 2", "movie 11-0-0", "rating", "end"};
  EXPECT_EQ(w.phases, expected);
  ASSERT_NE(w.gone_frame, 0u);
  EXPECT_EQ(w.gone_frame, w.end_frame + 2);
  // Each event scene loaded its own script and ran through its fades.
  for (const char* name : {"ev00_00_00.evd", "ev00_00_01.evd", "ev02_03_00.evd", "ev11_00_00.evd"}) {
    EXPECT_TRUE(Opened(trace, name)) << name;
  }
  for (const std::vector<s32>& steps : w.event_steps) EXPECT_EQ(steps, (std::vector<s32>{0, 1, 2, 50, 100, 103}));
  // The save summed both areas of block 4 into its records: the clear time, at 60 frames a second
  // with hundredths rounded up, and the play level.
  ASSERT_GT(times[0], 0u);
  ASSERT_GT(times[1], 0u);
  const u32 frames = times[0] + times[1];
  const u32 hundredths = (frames * 100 + 59) / 60;
  EXPECT_EQ(record->min * 6000u + record->sec * 100u + record->frac, hundredths);
  EXPECT_EQ(current->min * 6000u + current->sec * 100u + current->frac, hundredths);
  EXPECT_EQ(current->level, 1);
  EXPECT_EQ(CheckGameStatus(GAME_STATUS_QUIT), 0u);
}

}  // namespace
