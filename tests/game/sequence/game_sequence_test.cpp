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
#include <memory>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "cri/volume.h"
#include "ee/memory.h"
#include "game/file_access.h"
#include "game/frontend/estimate.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/sequence/event_action.h"
#include "game/sequence/score.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_main.h"
#include "support/formats/collision_builder.h"
#include "support/formats/enemy_set_builder.h"
#include "support/formats/event_script_builder.h"
#include "support/formats/rating_atlas_builder.h"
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
  // The rating screen's packages, and an SE bank for its sound pack (the stage banks' character
  // bank under the screen's name).
  for (auto& f : ratingfix::RatingFiles()) disc.volume_files.push_back(std::move(f));
  // Each area's enemy set, holding no enemy (a stage missing one ends as it cannot be played).
  for (const fixture::StageAreaSpec& a : v.areas)
    disc.volume_files.emplace_back(fixture::EnemySetFileName(a.stage, a.area, a.local), fixture::BuildEnemySetFile({}));
  for (isofix::IsoFile& f : fixture::StageBankFiles(0, 0, 0)) {
    if (f.path == "se_stat_00.tlt") disc.volume_files.emplace_back("se_stat_sys.tlt", std::move(f.data));
  }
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
constexpr SEQUENCESHEET Unlock() { return {SEQ_UNLOCK, 0, 0, 0, 0}; }
constexpr SEQUENCESHEET Total() { return {SEQ_TOTAL, 0, 0, 0, 0}; }
constexpr SEQUENCESHEET Rating() { return {SEQ_SAVE, 0, 0, 0, 0}; }
constexpr SEQUENCESHEET Next(s32 n) { return {SEQ_END, static_cast<u32>(n), 0, 0, 0}; }

// What a sequence did, one line a phase it entered: "movie S-A-E", "event S-A-E mode M task T",
// "stage S-A mode M task T", "rating", "end".
struct Walk {
  std::vector<std::string> phases;
  std::vector<std::vector<s32>> event_steps;  // the steps of each event phase in order
  u32 end_frame = 0;                           // the frame the end state was entered
  u32 gone_frame = 0;                          // the frame after which the task was gone
  u16 end_code = 0xFFFF;                       // the stage's end code then
};

class GameSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(SequenceDisc());
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
    // Difficulty 1 keeps local number 0 for the stage control.
    SetPlayingGameLevel(1);
    SetPlayingPCNo(0);
    walk_ = Walk{};
    frame_ = 0;
    state_ = -1;
    last_task_ = 0;
    tasks_ = 0;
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
  // "mode M task T" of the stage task: its start mode, T counting the stage tasks seen from 1.
  std::string StageLine() {
    StageMain* m = seq_->GetStageTask();
    if (m && m->GetId() != last_task_) {
      last_task_ = m->GetId();
      ++tasks_;
    }
    return "mode " + std::to_string(m ? m->GetStartMode() : -1) + " task " + std::to_string(tasks_);
  }
  // One frame, noting in `walk_` each phase the sequence enters and the steps of its event phases.
  // False once the sequence is gone.
  bool Step() {
    run_->Frame();
    ++frame_;
    if (!Alive()) {
      if (!walk_.gone_frame) walk_.gone_frame = frame_;
      return false;
    }
    const s32 now = seq_->GetState();
    if (now != state_) {
      std::string line;
      if (now == GSEQ_EVENT) {
        const bool movie = (seq_->GetEventFlags() & SEQ_MOVIE_EVENT) != 0;
        line = (movie ? "movie " : "event ") + std::to_string(seq_->GetStageNo()) + "-" +
               std::to_string(seq_->GetAreaNo()) + "-" + std::to_string(seq_->GetEventNo());
        if (!movie) line += " " + StageLine();
        walk_.event_steps.emplace_back();
      } else if (now == GSEQ_STAGE) {
        line = "stage " + std::to_string(seq_->GetStageNo()) + "-" + std::to_string(seq_->GetAreaNo()) + " " +
               StageLine();
      } else if (now == GSEQ_RATING) {
        line = "rating";
      } else if (now == GSEQ_GAME_OVER) {
        line = "end";
        walk_.end_frame = frame_;
        walk_.end_code = seq_->GetEndCode();
      }
      if (!line.empty()) walk_.phases.push_back(line);
      state_ = now;
    }
    if (now == GSEQ_EVENT) {
      std::vector<s32>& steps = walk_.event_steps.back();
      if (steps.empty() || steps.back() != seq_->GetStep()) steps.push_back(seq_->GetStep());
    }
    return true;
  }
  // Frames until `done` answers true or the sequence is gone (at most `limit`); whether `done` did.
  bool Until(const std::function<bool()>& done, u32 limit = 1500) {
    for (u32 i = 0; i < limit; ++i) {
      if (!Step()) return false;
      if (done()) return true;
    }
    return false;
  }
  // Frames until the sequence is gone; `each` runs before every frame.
  const Walk& Run(u32 limit = 3000, const std::function<void()>& each = nullptr) {
    for (u32 i = 0; i < limit && Alive(); ++i) {
      if (each) each();
      if (!Step()) break;
    }
    return walk_;
  }
  bool InStage(s32 phase, s32 sub, u32 limit = 1500) {
    return Until(
        [this, phase, sub] {
          StageMain* m = seq_->GetStageTask();
          return seq_->GetState() == GSEQ_STAGE && m && m->GetPhase() == phase && m->GetSubStep() == sub;
        },
        limit);
  }
  void Press(u32 buttons) {
    pad_.buttons = buttons;
    for (int i = 0; i < 3; ++i) Step();
    pad_.buttons = 0;
    for (int i = 0; i < 3; ++i) Step();
  }

  Walk walk_;
  u32 frame_ = 0;
  s32 state_ = -1;
  u32 last_task_ = 0;
  int tasks_ = 0;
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
  u32 rating_frames = 0;
  const Walk& w = Run(3000, [&] {
    for (int i = 0; i < 2; ++i) {
      if (const ScoreBinder* b = _TmpScoreCardBox.Search(MakeStageAreaNo(2, static_cast<u16>(2 + i), 0))) {
        times[i] = b->time;
      }
    }
    // OK, pressed again and again, until the rating screen's menu takes it.
    const bool rating = seq_->GetState() == GSEQ_RATING;
    rating_frames += rating;
    pad_.buttons = rating && frame_ % 8 < 4 ? u32{iop::kPadCircle} : 0u;
  });
  cri::SetTrace(nullptr);
  const std::vector<std::string> expected = {
      "movie 0-0-0", "movie 0-0-1", "stage 2-2 mode 3 task 1", "movie 2-3-0",
      "stage 2-3 mode 3 task 2", "movie 11-0-0", "rating", "end"};
  EXPECT_EQ(w.phases, expected);
  ASSERT_NE(w.gone_frame, 0u);
  EXPECT_EQ(w.gone_frame, w.end_frame + 2);
  // The rating screen found its files: it took OK only once its menu was up, 240 frames in.
  EXPECT_GT(rating_frames, 240u);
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

// A stage-bound event keeps its stage task (made to sleep at its end) when the next event or
// stage entry plays the same stage area; otherwise the stage ends under its cover and the phase
// waits for the task to go.
TEST_F(GameSequenceTest, AStageBoundEventKeepsItsStageOnlyForTheSameArea) {
  struct Case {
    const char* what;
    std::vector<SEQUENCESHEET> sheet;
    std::vector<std::string> phases;
    std::vector<s32> steps;  // of the first event
  };
  const std::vector<s32> kept = {0, 1, 2, 50, 100, 104}, ended = {0, 1, 2, 50, 100, 102, 103};
  const Case cases[] = {
      {"the same area's stage follows", {Block(90), Ev(2, 2, 0), St(2, 2), Next(-2)},
       {"event 2-2-0 mode 2 task 1", "stage 2-2 mode 3 task 1", "end"}, kept},
      {"an unlock entry between is passed over", {Block(90), Ev(2, 2, 0), Unlock(), St(2, 2), Next(-2)},
       {"event 2-2-0 mode 2 task 1", "stage 2-2 mode 3 task 1", "end"}, kept},
      {"after a stage of the same area, which sleeps for it", {Block(90), St(2, 2), Ev(2, 2, 0), Next(-2)},
       {"stage 2-2 mode 4 task 1", "event 2-2-0 mode 1 task 1", "end"}, ended},
      {"another area follows", {Block(90), Ev(2, 2, 0), St(2, 3), Next(-2)},
       {"event 2-2-0 mode 1 task 1", "stage 2-3 mode 3 task 2", "end"}, ended},
      {"a movie follows", {Block(90), Ev(2, 2, 0), Mv(0, 0, 0), Next(-2)},
       {"event 2-2-0 mode 1 task 1", "movie 0-0-0", "end"}, ended},
      {"the end follows", {Block(90), Ev(2, 2, 0), Next(-2)}, {"event 2-2-0 mode 1 task 1", "end"}, ended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::vector<SEQUENCESHEET> sheet = c.sheet;
    SEQUENCESHEET* list[] = {sheet.data(), nullptr};
    Start(90, GSEQ_MODE_NORMAL, list);
    // Whether the stage task is still there when the entry after the event is stepped to.
    s32 after = 0;
    while (c.sheet[after].kind != SEQ_EVENT) ++after;
    ++after;
    bool stage_left = false;
    const Walk& w = Run(3000, [&] {
      if (seq_->GetState() == GSEQ_STEP && seq_->GetEntryIndex() == after && seq_->GetStageTask()) stage_left = true;
    });
    EXPECT_EQ(w.phases, c.phases);
    ASSERT_FALSE(w.event_steps.empty());
    EXPECT_EQ(w.event_steps[0], c.steps);
    EXPECT_EQ(stage_left, c.steps == kept);
    EXPECT_NE(w.gone_frame, 0u);
  }
}

TEST_F(GameSequenceTest, StartDuringAStageBoundEventCancelsOnlyTheEvent) {
  SEQUENCESHEET sheet[] = {Block(90), Ev(2, 2, 0), St(2, 2), Next(-2)};
  SEQUENCESHEET* list[] = {sheet, nullptr};
  Start(90, GSEQ_MODE_NORMAL, list);
  ASSERT_TRUE(Until([this] { return seq_->GetState() == GSEQ_EVENT && seq_->GetStep() == GSEQ_EV_PLAYING; }));
  StageMain* stage = seq_->GetStageTask();
  ASSERT_NE(stage, nullptr);
  pad_.buttons = iop::kPadStart;
  Step();
  pad_.buttons = 0;
  // The event's fade-out at clock 40 never comes: the phase ends within a few frames.
  ASSERT_TRUE(Until([this] { return seq_->GetState() != GSEQ_EVENT || seq_->GetStep() >= GSEQ_EV_FINISH; }, 20));
  // The stage in event use ignores START: it does not pause.
  EXPECT_NE(stage->GetPhase(), STAGE_MAIN_PAUSE);
  const Walk& w = Run();
  const std::vector<std::string> phases = {"event 2-2-0 mode 2 task 1", "stage 2-2 mode 3 task 1", "end"};
  EXPECT_EQ(w.phases, phases);
  EXPECT_EQ(w.event_steps[0], (std::vector<s32>{0, 1, 2, 50, 150, 100, 104}));
}

// The stage task kept after an event is looked up by its id before it is used: one that went away
// meanwhile is made anew, never reached through the kept pointer.
TEST_F(GameSequenceTest, AKeptStageTaskThatWentAwayIsMadeAnew) {
  SEQUENCESHEET sheet[] = {Block(90), Ev(2, 2, 0), St(2, 2), Next(-2)};
  SEQUENCESHEET* list[] = {sheet, nullptr};
  Start(90, GSEQ_MODE_NORMAL, list);
  ASSERT_TRUE(Until([this] { return seq_->GetState() == GSEQ_EVENT && seq_->GetStep() == GSEQ_EV_KEEP_STAGE; }));
  // Deleted at the end of the frame in which the event phase ends.
  seq_->GetStageTask()->Kill();
  const Walk& w = Run();
  EXPECT_EQ(w.phases, (std::vector<std::string>{"event 2-2-0 mode 2 task 1", "stage 2-2 mode 3 task 2", "end"}));
  EXPECT_EQ(w.event_steps[0], (std::vector<s32>{0, 1, 2, 50, 100, 104}));
}

// During a movie event START cancels the event and the sheet goes on; START with SELECT held (the
// demo reset) also sets the quit bit, so the next stepping ends the game.
TEST_F(GameSequenceTest, StartOrDemoResetDuringAMovieEvent) {
  struct Case {
    const char* what;
    u32 buttons;
    std::vector<std::string> phases;
    bool quit;
  };
  const Case cases[] = {
      {"START", iop::kPadStart, {"movie 0-0-0", "movie 0-0-1", "end"}, false},
      {"demo reset", iop::kPadStart | iop::kPadSelect, {"movie 0-0-0", "end"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SEQUENCESHEET sheet[] = {Block(90), Mv(0, 0, 0), Mv(0, 0, 1), Next(-2)};
    SEQUENCESHEET* list[] = {sheet, nullptr};
    Start(90, GSEQ_MODE_NORMAL, list);
    ASSERT_TRUE(Until([this] { return seq_->GetState() == GSEQ_EVENT && seq_->GetStep() == GSEQ_EV_PLAYING; }));
    Press(c.buttons);
    const Walk& w = Run();
    EXPECT_EQ(w.phases, c.phases);
    EXPECT_EQ(w.event_steps[0], (std::vector<s32>{0, 1, 2, 50, 150, 100, 103}));
    EXPECT_EQ(CheckGameStatus(GAME_STATUS_QUIT) != 0, c.quit);
  }
}

// The end code of a stage: 1 (retry) runs the stage entry again with a new task, 2 (game over)
// and 3 (quit) end the sequence.
TEST_F(GameSequenceTest, TheStagesEndCodeDecidesWhatFollows) {
  struct Case {
    const char* what;
    bool dead;                   // the player dies first: the game-over menu
    std::vector<u32> keys;       // then these presses
    std::vector<std::string> phases;
    u16 code;  // the last end code read
  };
  const Case cases[] = {
      {"retry after the game over", true, {iop::kPadCircle},
       {"stage 1-2 mode 3 task 1", "stage 1-2 mode 3 task 2", "stage 2-2 mode 3 task 3", "end"}, 0},
      {"quit after the game over", true, {iop::kPadDown, iop::kPadCircle, 0, iop::kPadUp, iop::kPadCircle},
       {"stage 1-2 mode 3 task 1", "end"}, STAGE_END_GAME_OVER},
      {"quit from the pause menu", false, {iop::kPadStart, iop::kPadUp, iop::kPadCircle, 0, iop::kPadUp, iop::kPadCircle},
       {"stage 1-2 mode 3 task 1", "end"}, STAGE_END_QUIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SEQUENCESHEET sheet[] = {Block(90), St(1, 2), St(2, 2), Next(-2)};
    SEQUENCESHEET* list[] = {sheet, nullptr};
    Start(90, GSEQ_MODE_NORMAL, list);
    ASSERT_TRUE(InStage(STAGE_MAIN_PLAY, 100));
    StageMain* stage = seq_->GetStageTask();
    if (c.dead) {
      ASSERT_NE(GetStagePlayer(), nullptr);
      GetStagePlayer()->SetDead(1);
      ASSERT_TRUE(InStage(STAGE_MAIN_GAME_OVER, 1, 10));
    }
    for (u32 key : c.keys) {
      if (key) {
        Press(key);
      } else {
        // The question opens after the cursor's decide motion.
        ASSERT_TRUE(Until([stage] { return stage->GetSubStep() == 2 || stage->GetSubStep() == 3; }, 60));
        Step();
      }
    }
    if (c.phases.size() > 2) {
      // The second try plays until the stage control is told to end.
      ASSERT_TRUE(Until([this] { return tasks_ == 2; }, 600));
      ASSERT_TRUE(InStage(STAGE_MAIN_PLAY, 100));
      EXPECT_EQ(seq_->GetEntryIndex(), 1);
      SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
    }
    const Walk& w = Run();
    EXPECT_EQ(w.phases, c.phases);
    EXPECT_EQ(w.end_code, c.code);
    EXPECT_EQ(w.gone_frame, w.end_frame + 2);
  }
}

// The rating screen's answer, read once it is gone: after a save entry retry runs the sheet again
// from its first entry and quit ends the game, each bit cleared; after the total rating the bits
// are not looked at.
TEST_F(GameSequenceTest, TheRatingScreensAnswerAfterItHasGone) {
  struct Case {
    const char* what;
    SEQUENCESHEET rating;
    u32 bits;  // set at the first rating screen's end
    std::vector<std::string> phases;
    u32 left;  // bits still set at the end
  };
  const Case cases[] = {
      {"retry", Rating(), ESTIMATE_STATUS_RETRY, {"movie 0-0-0", "rating", "movie 0-0-0", "rating", "end"}, 0},
      {"quit", Rating(), ESTIMATE_STATUS_QUIT, {"movie 0-0-0", "rating", "end"}, 0},
      {"go on", Rating(), 0, {"movie 0-0-0", "rating", "end"}, 0},
      {"total rating with retry", Total(), ESTIMATE_STATUS_RETRY, {"movie 0-0-0", "rating", "end"},
       ESTIMATE_STATUS_RETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SEQUENCESHEET sheet[] = {Block(90), Mv(0, 0, 0), c.rating, Next(-2)};
    SEQUENCESHEET* list[] = {sheet, nullptr};
    Start(90, GSEQ_MODE_NORMAL, list);
    bool answered = false;
    const Walk& w = Run(3000, [&] {
      if (seq_->GetState() != GSEQ_RATING || !seq_->IsChildStarted()) return;
      // The first screen's report as it ends.
      if (!answered) SetGameStatus(c.bits);
      answered = true;
      // Closed once its files are in (the file service writes them into the screen).
      if (RemainFileLoadCheck() != 0) return;
      if (TlTask* screen = run_->root()->Search(seq_->GetChildId(), nullptr)) screen->Kill();
    });
    EXPECT_EQ(w.phases, c.phases);
    EXPECT_EQ(CheckGameStatus(ESTIMATE_STATUS_RETRY | ESTIMATE_STATUS_QUIT), c.left);
  }
}

TEST_F(GameSequenceTest, TheFirstBlockByCharacterAndMode) {
  struct Case {
    u8 character;
    s16 first;
    u16 mode;
    s32 block;
    s32 offset;
  };
  const Case cases[] = {
      {0, 0, GSEQ_MODE_NORMAL, 0, 0},
      {1, 0, GSEQ_MODE_NORMAL, 20, 20},
      {1, 0, GSEQ_MODE_BLOCK_SELECT, 20, 20},
      {1, 5, GSEQ_MODE_STAGE_REPLAY, 24, 19},
      {1, 17, GSEQ_MODE_STAGE_REPLAY, 36, 19},
      {1, 18, GSEQ_MODE_STAGE_REPLAY, 18, 0},
      {0, 5, GSEQ_MODE_STAGE_REPLAY, 5, 0},
      {1, 5, GSEQ_MODE_CONTINUE, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "character " << int(c.character) << ", block " << c.first << ", mode "
                                    << c.mode);
    SetPlayingPCNo(c.character);
    GameSequence* s = Start(c.first, c.mode);
    EXPECT_EQ(s->GetCurrentBlock(), c.block);
    EXPECT_EQ(s->GetBlockOffset(), c.offset);
    EXPECT_EQ(s->IsStageReplay(), c.mode == GSEQ_MODE_STAGE_REPLAY ? 1 : 0);
    EXPECT_EQ(s->GetSheetCount(), DEF_SEQ_SHEET_NUM);
    EXPECT_EQ(s->GetLastStageNo(), -1);
    EXPECT_EQ(s->GetLastAreaNo(), -1);
    delete s;
  }
}

TEST_F(GameSequenceTest, ABlockWithoutASheetEndsAtOnceCreatingNothing) {
  Start(69);
  for (int f = 1; f <= 3; ++f) {
    SCOPED_TRACE(f);
    const bool alive = Step();
    EXPECT_EQ(alive, f < 3);
    if (alive) {
      EXPECT_EQ(seq_->GetChild(), nullptr);
      EXPECT_EQ(seq_->GetState(), f == 1 ? GSEQ_FIND_SHEET : GSEQ_KILL);
    }
  }
  EXPECT_EQ(GetEventActionCtrlToSystem(), nullptr);
}

// In a stage replay the end entry ends the game whatever block it names, the save updates only
// the block's best record (not the current game's), and each stage entry marks the replay in the
// game status until the sequence is gone.
TEST_F(GameSequenceTest, AStageReplayEndsAtTheEndEntryAndSavesOnlyTheBestRecord) {
  AreaRecord* record = GetPointerToAreaRecord(4);
  CrntBlockRecord* current = GetPointerToSaveCrntBlock(4);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(current, nullptr);
  *record = AreaRecord{};
  *current = CrntBlockRecord{};
  SEQUENCESHEET sheet[] = {Block(4), St(2, 2), Rating(), Next(5)};
  SEQUENCESHEET* list[] = {sheet, nullptr};
  Start(4, GSEQ_MODE_STAGE_REPLAY, list);
  ASSERT_TRUE(Until([this] { return seq_->GetState() == GSEQ_STAGE; }, 10));
  EXPECT_NE(CheckGameStatus(ESTIMATE_STATUS_REPLAY), 0u);
  const Walk& w = Run(3000, [this] {
    // The rating screen closed with no answer once its files are in.
    if (seq_->GetState() != GSEQ_RATING || RemainFileLoadCheck() != 0) return;
    if (TlTask* screen = run_->root()->Search(seq_->GetChildId(), nullptr)) screen->Kill();
  });
  EXPECT_EQ(w.phases, (std::vector<std::string>{"stage 2-2 mode 3 task 1", "rating", "end"}));
  EXPECT_NE(record->min * 6000u + record->sec * 100u + record->frac, 0u);
  EXPECT_EQ(current->min * 6000u + current->sec * 100u + current->frac, 0u);
  EXPECT_EQ(current->level, 0);
  EXPECT_EQ(CheckGameStatus(ESTIMATE_STATUS_REPLAY), 0u);
}

// The end entry notes the block it names, less the second set's offset, as cleared at the play
// level, and the sheet of that block plays next.
TEST_F(GameSequenceTest, TheEndEntryRecordsTheClearedBlockAndFindsTheNextSheet) {
  SEQUENCESHEET first[] = {Block(25), Next(26)};
  SEQUENCESHEET second[] = {Block(26), {SEQ_SET, 7, 0, 0, 0}, Mv(0, 0, 0), Next(-2)};
  SEQUENCESHEET* list[] = {first, second, nullptr};
  SetPlayingPCNo(1);
  ASSERT_LT(CheckClearBlock(1), 6);
  Start(5, GSEQ_MODE_NORMAL, list);
  EXPECT_EQ(seq_->GetCurrentBlock(), 25);
  ASSERT_TRUE(Until([this] { return seq_->GetState() == GSEQ_EVENT; }, 10));
  EXPECT_EQ(seq_->GetPreviousBlock(), 25);
  EXPECT_EQ(seq_->GetCurrentBlock(), 26);
  EXPECT_EQ(seq_->GetCurrentSheet(), second);
  EXPECT_EQ(seq_->GetSetWord(), 7);
  EXPECT_EQ(seq_->GetEntryIndex(), 2);
  EXPECT_EQ(CheckClearBlock(1), 6);
}

TEST_F(GameSequenceTest, BlockSelectMovesTheBlockAndShowsItOnTheDebugScreen) {
  ScreenRecorder::Install();
  SetDebugPrintOFF(1);
  Start(0, GSEQ_MODE_BLOCK_SELECT);
  // The pad is found over the first frames.
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(seq_->GetState(), GSEQ_BLOCK_SELECT);
  ScreenRecorder::Text().clear();
  Step();
  EXPECT_EQ(ScreenRecorder::Text(), "80,64:BlockNo:0;80,96:[O] to Go;");
  Press(iop::kPadUp);  // stays at 0
  EXPECT_EQ(seq_->GetCurrentBlock(), 0);
  Press(iop::kPadDown);
  Press(iop::kPadDown);
  Press(iop::kPadUp);
  EXPECT_EQ(seq_->GetCurrentBlock(), 1);
  ScreenRecorder::Text().clear();
  Step();
  EXPECT_EQ(ScreenRecorder::Text(), "80,64:BlockNo:1;80,96:[O] to Go;");
  Press(iop::kPadCircle);
  EXPECT_EQ(seq_->GetCurrentSheet(), _def_seqlist[1]);
  EXPECT_NE(seq_->GetState(), GSEQ_BLOCK_SELECT);
  ScreenRecorder::Text().clear();
  Step();
  EXPECT_EQ(ScreenRecorder::Text(), "");
  ScreenRecorder::Remove();
}

// Takes every block of the arena, largest first, in the Main pass while armed; the release task
// (made after the task under test, so run after it) hands them back in the same pass. Only the
// tasks between the two find the arena full.
class ArenaHog : public TlTask {
 public:
  explicit ArenaHog(TlTask* parent) : TlTask(parent) { blocks_.reserve(1024); }  // the list lives in the arena
  ~ArenaHog() override { Release(); }
  void Main() override {
    if (!armed_) return;
    armed_ = false;
    for (std::size_t size = ee::kArenaSize; size >= 16;) {
      void* p = blocks_.size() < blocks_.capacity() ? ee::Malloc(size) : nullptr;
      if (p)
        blocks_.push_back(p);
      else
        size /= 2;
    }
  }
  void Arm() { armed_ = true; }
  void Release() {
    for (void* p : blocks_) ee::Free(p);
    blocks_.clear();
  }

 private:
  bool armed_ = false;
  std::vector<void*> blocks_;
};

class ArenaRelease : public TlTask {
 public:
  ArenaRelease(TlTask* parent, ArenaHog* hog) : TlTask(parent), hog_(hog) {}
  void Main() override { hog_->Release(); }

 private:
  ArenaHog* hog_;
};

// A stage task or rating screen that cannot be made leaves nothing to wait for: the game ends as
// it does after the last block, and the task goes two frames later.
TEST_F(GameSequenceTest, AStageTaskOrRatingScreenThatCannotBeMadeEndsTheGame) {
  struct Case {
    const char* what;
    SEQUENCESHEET entry;
  };
  const Case cases[] = {{"stage", St(2, 2)}, {"stage-bound event", Ev(2, 2, 0)}, {"rating", Rating()},
                        {"total rating", Total()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    SEQUENCESHEET sheet[] = {Block(90), c.entry, Mv(0, 0, 0), Next(-2)};
    SEQUENCESHEET* list[] = {sheet, nullptr};
    auto* hog = new ArenaHog(run_->root());
    Start(90, GSEQ_MODE_NORMAL, list);
    new ArenaRelease(run_->root(), hog);
    ASSERT_TRUE(Until([this] { return seq_->GetState() == GSEQ_STEP; }, 5));
    hog->Arm();
    Step();
    EXPECT_EQ(seq_->GetState(), GSEQ_GAME_OVER);
    EXPECT_EQ(seq_->GetChild(), nullptr);
    EXPECT_EQ(seq_->IsStagePresent(), 0);
    EXPECT_EQ(seq_->IsChildStarted(), 0);
    const Walk& w = Run(10);
    EXPECT_EQ(w.phases, std::vector<std::string>{"end"});
    EXPECT_EQ(w.gone_frame, w.end_frame + 2);
  }
}

}  // namespace
