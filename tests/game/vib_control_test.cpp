// Controller vibration over the controller stand-in with scripted controllers: preparation of
// the motors, keys, tables, presets from "preset.vib", pause, unplugging, the accessors, and the
// bounded walk of damaged preset files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game_access.h"
#include "game/vib_control.h"
#include "../../game/sequence/event_command_args.h"
#include "game_fixture.h"
#include "kaldo/kd_refusal.h"
#include "iop/input_source.h"
#include "iop/libpad.h"
#include "kaldo/kd_pad.h"
#include "support/formats/vib_preset_builder.h"

namespace {

using fixture::ByteVec;
using fixture::VibPreset;
using fixture::VibPresetFile;

// The "preset.vib" the test loader hands over, and how often it was asked for.
struct FakeFile {
  // Left empty, it makes the request fail just as `fail` does.
  ByteVec bytes;
  bool fail = false;
  // Counts every request, failed ones too, since it is raised before the checks.
  int requests = 0;
};
// The loader consists of plain function pointers without a context argument, so its state lives in
// one static object. It outlasts each test, which is why SetUp() resets it.
FakeFile& File() {
  static FakeFile f;
  return f;
}

// Copies the scripted bytes into a block from the game heap and hands it over through `out`. Any
// failure answers -1 and leaves no block behind.
s32 FakeRequest(const char* dir, const char* name, void** out) {
  File().requests++;
  EXPECT_STREQ(dir, "/data");
  EXPECT_STREQ(name, "preset.vib");
  if (File().fail || File().bytes.empty()) return -1;
  if (GetHeap(out, static_cast<u32>(File().bytes.size()), 0) != HEAP_RESULT_DONE) return -1;
  std::memcpy(*out, File().bytes.data(), File().bytes.size());
  return 0;
}
// Nothing is ever outstanding, because FakeRequest() has finished its copy by the time it returns.
s32 FakeRemain() { return 0; }
const VibFileLoader kFakeLoader = {FakeRequest, FakeRemain};

// Preset 7: small motor on at frame 10 and off at 20. Preset 9: large motor up to 100 by frame
// 10, then to 0 by 20.
ByteVec StandardFile() {
  VibPresetFile f;
  // A preset is its id, the small motor's keys and the large motor's keys; a key is its frame,
  // level and curve.
  f.Add({7, {{10, 1, 0}, {20, 0, 0}}, {}});
  f.Add({9, {}, {{10, 100, 0}, {20, 0, 0}}});
  return f.Build();
}

// Runs the vibration task against scripted controllers. A test usually calls Start(), waits with
// RunUntilStable(), makes a request and then counts frames, reading Motors() after each one.
class VibControlTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    File() = FakeFile{};
    File().bytes = StandardFile();
    VibSetFileLoader(&kFakeLoader);
    iop::PadReset();
    iop::SetInputSource(&script_);
    scePadInit(0);
    KdPadServerInit();
    tasks_ = new TlTaskSystem;
    main_ = new TlTask(tasks_);
    // StartPadVibControl() makes no task unless a main task is known.
    gameSystem->KeepMainTask(main_);
    // The request functions answer 0 while this bit is clear, so every test starts with vibration
    // on.
    gameSystem->SetSysDatStatus(SYSDAT_VIBRATION);
  }
  void TearDown() override {
    // The tasks go first, while the pad library and the server they work with are still running.
    delete tasks_;
    KdPadServerFinish();
    scePadEnd();
    // The source is a member of this fixture and must not stay registered once the fixture is
    // gone.
    iop::SetInputSource(nullptr);
    iop::PadReset();
    VibSetFileLoader(nullptr);
    GameHeapTest::TearDown();
  }

  // Each line of the text gives a field number and the controller's state from then on. The tests
  // set the script before Start(), so the task meets that controller from its first frame.
  void Script(const char* text) {
    std::string error;
    ASSERT_TRUE(script_.Parse(text, &error)) << error;
  }
  // Makes a task only when none exists. A test that wants a fresh one deletes Vib() first.
  void Start() {
    StartPadVibControl();
    ASSERT_NE(Vib(), nullptr);
  }
  // Asked for anew each time, because the pointer becomes null when the task is deleted.
  VibControl* Vib() { return gameSystem->GetVibControl(); }

  // One frame: the pad driver's v-blank, the pad server, the task passes.
  void Frame() {
    // The controller side moves first so that the task passes work on this frame's state. The
    // output of those passes is what Motors() shows once Frame() returns.
    iop::PadVSync();
    KdPadServerExecute();
    tasks_->ExecPre();
    tasks_->ExecMain();
    tasks_->ExecDraw();
    tasks_->ExecPost();
    tasks_->ExecCleanUp();
  }
  // Runs frames until the task is stable; false when it never gets there.
  bool RunUntilStable(int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      Frame();
      // Tested after the frame, so at least one frame always runs.
      if (Vib()->GetPhase() == VIB_PHASE_STABLE) return true;
    }
    return false;
  }
  // A snapshot taken by value; it has to be read again after each frame.
  iop::PadActuatorState Motors() { return iop::PadActuators(0); }

  iop::ScriptInputSource script_;
  TlTaskSystem* tasks_ = nullptr;
  TlTask* main_ = nullptr;
};

TEST_F(VibControlTest, FindsBothMotorsAlignsThemAndBecomesStable) {
  Start();
  // The task starts in the prepare phase, before any frame has run.
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_PREPARE);
  ASSERT_TRUE(RunUntilStable());
  const u32 st = Vib()->GetStatus();
  EXPECT_NE(st & VIB_STATUS_ALIGNED, 0u);
  EXPECT_NE(st & VIB_STATUS_READY, 0u);
  EXPECT_EQ(st & VIB_STATUS_BUSY, 0u);
  // The small motor is actuator 0, the large one actuator 1; the rest unset.
  const u8 align[VIB_ACT_BYTES] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(Vib()->GetActAlign(), align, sizeof align), 0);
  EXPECT_EQ(Vib()->GetPresetNum(), 2u);
  EXPECT_EQ(File().requests, 1);
  // Made once: a second start keeps the task.
  VibControl* first = Vib();
  StartPadVibControl();
  EXPECT_EQ(Vib(), first);
}

TEST_F(VibControlTest, PresetSmallMotorKeysSwitchOnAtTheFirstKeyAndOffAtTheLast) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  ASSERT_EQ(PadVibRequestPresetID(7), 1);
  EXPECT_EQ(Vib()->GetPlayMode(), VIB_PLAY_PRESET);
  for (int frame = 1; frame <= 25; ++frame) {
    Frame();
    // The clock stands at 1 after the first frame. The key at 10 switches on in frame 10 itself
    // and the key at 20 switches off in frame 20, so frame 19 is the last one on.
    const bool on = frame >= 10 && frame < 20;
    EXPECT_EQ(Motors().small_on, on) << "frame " << frame;
    EXPECT_EQ(Vib()->GetActOutput()[0] != 0, on) << "frame " << frame;
    EXPECT_EQ(Motors().large, 0) << "frame " << frame;
  }
  // With the last key passed and the output at zero, the task falls back to stable on its own.
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
  EXPECT_EQ(Vib()->GetStatus() & (VIB_STATUS_BUSY | VIB_STATUS_SMALL_RUN), 0u);
}

TEST_F(VibControlTest, PresetLargeMotorEasesToEachKeyAndEndsQuiet) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  ASSERT_EQ(PadVibRequestPresetID(9), 1);
  // Linear from 0 towards 100 by clock / 10, then towards 0 by clock / 20 from 100.
  struct Row {
    int frame;
    int level;
  };
  // The clock counts from the start of the preset, not from the previous key. Frame 15 is
  // therefore 100 * (20 - 15) / 20 = 25 and not halfway down, and frame 19 is 100 * 1 / 20 = 5.
  const Row rows[] = {{5, 50}, {10, 100}, {15, 25}, {19, 5}, {20, 0}};
  int frame = 0;
  for (const Row& r : rows) {
    // The frame count carries over between rows, so the whole table is checked in a single run of
    // the preset.
    while (frame < r.frame) {
      Frame();
      ++frame;
    }
    EXPECT_NEAR(Motors().large, r.level, 1) << "frame " << r.frame;
  }
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
}

TEST_F(VibControlTest, SmallMotorKeyRunsForItsTimeWhateverTheLevel) {
  // For the small motor the level is no strength and no switch: a key with level 0 runs for its
  // time as well.
  for (u8 level : {u8{0}, u8{1}, u8{255}}) {
    Start();
    ASSERT_TRUE(RunUntilStable());
    ASSERT_EQ(PadVibRequestKey(0, level, 30, 3), 1);
    EXPECT_EQ(Vib()->GetPlayMode(), VIB_PLAY_KEY);
    for (int frame = 1; frame <= 31; ++frame) {
      Frame();
      // The motor is on from the first frame after the request to frame 29 and off in frame 30.
      EXPECT_EQ(Motors().small_on, frame < 30) << "level " << int(level) << " frame " << frame;
    }
    EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
    // Start() would keep the existing task, so it is deleted to give each level a fresh one.
    delete Vib();
  }
}

TEST_F(VibControlTest, OneShotFallsLinearlyToZeroThenTheTaskIsStable) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  ASSERT_EQ(PadVibRequestOneShot(200, 60, 0), 1);
  // The starting level stands in the output as soon as the request is made, before any frame.
  EXPECT_EQ(Vib()->GetActOutput()[1], 200);
  for (int frame = 1; frame <= 60; ++frame) {
    Frame();
    // The level falls by the share of time left: 200 * 59 / 60 = 196 in frame 1, 100 in frame 30
    // and 0 in frame 60. The check allows a difference of 1 for rounding.
    const int expected = 200 * (60 - frame) / 60;
    EXPECT_NEAR(Motors().large, expected, 1) << "frame " << frame;
    EXPECT_FALSE(Motors().small_on);
    if (frame < 60) {
      EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_EXCITE) << "frame " << frame;
    }
  }
  EXPECT_EQ(Motors().large, 0);
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
}

TEST_F(VibControlTest, LargeKeyDuringASmallTableStopsTheSmallMotorAtItsNextKey) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  // As a table alone the small motor would run from frame 10 to frame 60.
  const VibParam table[] = {{10, 1, 0}, {40, 1, 0}, {60, 0, 0}};
  ASSERT_EQ(PadVibRequestTable(0, 3, table), 1);
  for (int frame = 1; frame <= 15; ++frame) Frame();
  EXPECT_TRUE(Motors().small_on);
  // The large motor's key changes the play mode for the whole task in the middle of the small
  // motor's table.
  ASSERT_EQ(PadVibRequestKey(1, 255, 10, 0), 1);
  EXPECT_EQ(Vib()->GetPlayMode(), VIB_PLAY_KEY);
  for (int frame = 16; frame <= 45; ++frame) {
    Frame();
    // The small motor runs on to its next table key, at 40, and stops there although that key has
    // a level of 1. The table's last key at 60 no longer matters.
    EXPECT_EQ(Motors().small_on, frame < 40) << "frame " << frame;
  }
  // The large motor stays at its key's level once reached.
  EXPECT_EQ(Motors().large, 255);
  // The run bits tell whether keys are still being played, not whether a motor turns: both are
  // clear while the large motor holds 255.
  EXPECT_EQ(Vib()->GetStatus() & (VIB_STATUS_SMALL_RUN | VIB_STATUS_LARGE_RUN), 0u);
}

TEST_F(VibControlTest, LargeTableKeepsItsLastLevel) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  // Both keys are over by frame 8. The frames up to 12 show that level 40 is held and does not
  // fade.
  const VibParam table[] = {{4, 80, 0}, {8, 40, 0}};
  ASSERT_EQ(PadVibRequestTable(1, 2, table), 1);
  for (int frame = 1; frame <= 12; ++frame) Frame();
  EXPECT_EQ(Motors().large, 40);
  EXPECT_EQ(Vib()->GetStatus() & VIB_STATUS_LARGE_RUN, 0u);
  // Still busy: the output is not quiet.
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_EXCITE);
  // Nothing else would end the held level. The stop reaches the motor with the next frame, which
  // also brings the task back to stable.
  PadVibStop(1);
  Frame();
  EXPECT_EQ(Motors().large, 0);
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
}

TEST_F(VibControlTest, PauseSendsZerosAndHoldsTheClocks) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  ASSERT_EQ(PadVibRequestOneShot(200, 60, 0), 1);
  for (int frame = 1; frame <= 30; ++frame) Frame();
  EXPECT_NEAR(Motors().large, 100, 1);
  PausePadVib();
  EXPECT_NE(Vib()->GetStatus() & VIB_STATUS_PAUSE, 0u);
  // More than enough paused frames to notice a running clock: the fall would then resume at frame
  // 51, near 30, and not near 96.
  for (int frame = 0; frame < 20; ++frame) {
    Frame();
    EXPECT_EQ(Motors().large, 0);
    EXPECT_FALSE(Motors().small_on);
  }
  ResumePadVib();
  Frame();
  // The fall goes on from where it stood: frame 31 of 60.
  EXPECT_NEAR(Motors().large, 200 * 29 / 60, 1);
}

TEST_F(VibControlTest, ControllerWithoutActuatorsLeavesTheAlignBitClearAndStillPlays) {
  // A digital controller has no motors, so there is nothing to align, yet the task must still get
  // ready.
  Script("0 type=digital\n");
  Start();
  ASSERT_TRUE(RunUntilStable());
  EXPECT_EQ(Vib()->GetStatus() & VIB_STATUS_ALIGNED, 0u);
  EXPECT_NE(Vib()->GetStatus() & VIB_STATUS_READY, 0u);
  ASSERT_EQ(PadVibRequestKey(0, 1, 5, 0), 1);
  Frame();
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_EXCITE);
  // The task works out its output regardless of the controller; only the motors stay still.
  EXPECT_NE(Vib()->GetActOutput()[0], 0);
  EXPECT_FALSE(Motors().small_on);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
}

TEST_F(VibControlTest, UnplugAndReplugPrepareAgainWithoutReloadingTheFile) {
  // The controller is present from field 0, gone from 100 and back at 110.
  Script("0\n100 unplug\n110\n");
  Start();
  // The limit of 90 frames keeps the first preparation clear of the unplugging at field 100.
  ASSERT_TRUE(RunUntilStable(90));
  while (iop::PadField() < 101) Frame();
  Frame();
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_PREPARE);
  // Both bits are dropped because the controller that comes back has to be aligned again.
  EXPECT_EQ(Vib()->GetStatus() & (VIB_STATUS_ALIGNED | VIB_STATUS_READY), 0u);
  ASSERT_TRUE(RunUntilStable());
  EXPECT_NE(Vib()->GetStatus() & VIB_STATUS_ALIGNED, 0u);
  // The presets belong to the task and not to the controller, so they stay loaded through the
  // second preparation.
  EXPECT_EQ(File().requests, 1);
  EXPECT_EQ(Vib()->GetPresetNum(), 2u);
  EXPECT_EQ(PadVibRequestPresetID(7), 1);
}

TEST_F(VibControlTest, RequestTakenWhilePreparingPlaysOnceReady) {
  Start();
  Frame();
  ASSERT_EQ(Vib()->GetPhase(), VIB_PHASE_PREPARE);
  // The request is accepted during preparation, but the phase must not change because of it. Its
  // 200 frames outlast the wait of at most 100 below, so the motor is still due to run afterwards.
  ASSERT_EQ(PadVibRequestKey(0, 1, 200, 0), 1);
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_PREPARE);
  for (int frame = 0; frame < 100 && Vib()->GetPhase() == VIB_PHASE_PREPARE; ++frame) Frame();
  EXPECT_NE(Vib()->GetStatus() & VIB_STATUS_ALIGNED, 0u);
  // Preparation ends in one frame and the waiting key starts playing in the next.
  Frame();
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_EXCITE);
  EXPECT_TRUE(Motors().small_on);
}

TEST_F(VibControlTest, RefusedRequestsAnswerZero) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  const VibParam key = {5, 1, 0};
  struct Case {
    const char* what;
    // The key comes in as an argument because lambdas that convert to a function pointer cannot
    // capture it.
    int (*call)(const VibParam*);
  };
  const Case cases[] = {
      {"key for motor 2", [](const VibParam*) { return PadVibRequestKey(2, 1, 5, 0); }},
      {"empty table", [](const VibParam* k) { return PadVibRequestTable(0, 0, k); }},
      {"table for motor 2", [](const VibParam* k) { return PadVibRequestTable(2, 1, k); }},
      {"unknown preset", [](const VibParam*) { return PadVibRequestPresetID(8); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(&key), 0) << c.what;
    // A refused request must leave no trace: neither the phase nor the busy bit may change.
    EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE) << c.what;
    EXPECT_EQ(Vib()->GetStatus() & VIB_STATUS_BUSY, 0u) << c.what;
  }
}

TEST_F(VibControlTest, StopAllQuietsBothMotors) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  ASSERT_EQ(PadVibRequestKey(0, 1, 100, 0), 1);
  // The large motor reaches 200 in frame 2 and holds it while the small motor's key runs on, so
  // both are active when the stop comes.
  ASSERT_EQ(PadVibRequestKey(1, 200, 2, 0), 1);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_TRUE(Motors().small_on);
  EXPECT_EQ(Motors().large, 200);
  PadVibStopAll();
  Frame();
  EXPECT_FALSE(Motors().small_on);
  EXPECT_EQ(Motors().large, 0);
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
}

TEST_F(VibControlTest, WithVibrationOffEveryAccessorDoesNothing) {
  Start();
  ASSERT_TRUE(RunUntilStable());
  // Switched off only after the task is stable, so what is tested is the accessors' own check and
  // not a missing task.
  gameSystem->ResetSysDatStatus(SYSDAT_VIBRATION);
  const VibParam key = {5, 1, 0};
  EXPECT_EQ(PadVibRequestKey(0, 1, 5, 0), 0);
  EXPECT_EQ(PadVibRequestKey(1, 1, 5, 0), 0);
  EXPECT_EQ(PadVibRequestTable(0, 1, &key), 0);
  EXPECT_EQ(PadVibRequestPresetID(7), 0);
  EXPECT_EQ(PadVibRequestOneShot(100, 5, 0), 0);
  PausePadVib();
  EXPECT_EQ(Vib()->GetStatus() & VIB_STATUS_PAUSE, 0u);
  // Pauses the task directly, past the accessor. The bit must then survive ResumePadVib(), which
  // does nothing while vibration is off.
  Vib()->Pause();
  ResumePadVib();
  EXPECT_NE(Vib()->GetStatus() & VIB_STATUS_PAUSE, 0u);
  EXPECT_EQ(Vib()->GetStatus() & VIB_STATUS_BUSY, 0u);
  EXPECT_EQ(Vib()->GetPhase(), VIB_PHASE_STABLE);
}

// Start() is not called here, so every accessor meets a null task. Requests answer 0, and the
// calls without a result must simply return.
TEST_F(VibControlTest, WithoutTheTaskTheAccessorsAnswerZero) {
  const VibParam key = {5, 1, 0};
  EXPECT_EQ(PadVibRequestKey(0, 1, 5, 0), 0);
  EXPECT_EQ(PadVibRequestTable(0, 1, &key), 0);
  EXPECT_EQ(PadVibRequestPresetID(7), 0);
  EXPECT_EQ(PadVibRequestOneShot(100, 5, 0), 0);
  PausePadVib();
  PadVibStopAll();
  // No main task known: nothing is made.
  gameSystem->KeepMainTask(nullptr);
  StartPadVibControl();
  EXPECT_EQ(Vib(), nullptr);
}

TEST_F(VibControlTest, FailedLoadGivesNoPresets) {
  // A failed load does not hold up preparation. Only preset requests are refused afterwards; keys
  // still play.
  File().fail = true;
  Start();
  ASSERT_TRUE(RunUntilStable());
  EXPECT_EQ(Vib()->GetPresetNum(), 0u);
  EXPECT_EQ(PadVibRequestPresetID(7), 0);
  EXPECT_EQ(PadVibRequestKey(0, 1, 5, 0), 1);
}

// A preset file cut short keeps the presets it holds whole and says so once, named by its file;
// the whole file says nothing.
TEST_F(VibControlTest, APresetFileCutShortIsSaidOnceByName) {
  const std::string line = "/preset.vib: presets cut short or damaged; the whole ones are used.\n";
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    Printed().clear();
    // Clears the record of what was already said, so the second pass can report for itself.
    // Without it the once-only rule could hide the message.
    KdRefusalReset();
    File().bytes = StandardFile();
    if (cut) File().bytes.resize(File().bytes.size() - 20);
    Start();
    ASSERT_TRUE(RunUntilStable());
    EXPECT_EQ(Occurrences(Printed(), line), cut ? 1 : 0) << Printed();
    delete Vib();
  }
}

TEST_F(VibControlTest, DeletingTheTaskForgetsIt) {
  Start();
  delete Vib();
  EXPECT_EQ(Vib(), nullptr);
}

// --- the preset file walk ---

// Preset ids found in an image of `size` bytes; whether the walk found it cut short or damaged.
std::vector<u32> Walk(const ByteVec& bytes, u32 size, bool* damaged = nullptr) {
  // Keeps an image in place even for no bytes. `size` is passed on separately, so a test can claim
  // less than the image holds.
  fixture::EeImage img(bytes.empty() ? ByteVec{0} : bytes);
  std::vector<const u8*> out(8);
  bool cut = false;
  const u32 n = VibWalkPresets(img.Data(), size, out.data(), 8, &cut);
  if (damaged) *damaged = cut;
  std::vector<u32> ids;
  // Bounded by the capacity of `out` as well as by the answer, so no entry past the eighth is
  // read.
  for (u32 i = 0; i < n && i < 8; ++i) {
    u32 id;
    // Each entry points at a preset's payload, whose first four bytes are its id.
    std::memcpy(&id, out[i], 4);
    ids.push_back(id);
  }
  return ids;
}

TEST(VibPresetWalk, FindsPresetsUpToTheEndChunkAndPassesOtherTagsOver) {
  VibPresetFile f;
  f.Add({1, {{1, 1, 0}}, {}});
  f.AddChunk(fixture::Chunk("NOTE", ByteVec(12, 0xAA)));
  f.Add({2, {}, {{3, 9, 1}}});
  ByteVec bytes = f.Build();
  // A preset after "EOFC" is not read.
  const ByteVec late = fixture::Chunk("VPST", VibPresetFile::PresetPayload({3, {}, {}}));
  bytes.insert(bytes.end(), late.begin(), late.end());
  // Starts at true, so that the false below has to come from the walk.
  bool damaged = true;
  EXPECT_EQ(Walk(bytes, static_cast<u32>(bytes.size()), &damaged), (std::vector<u32>{1, 2}));
  EXPECT_FALSE(damaged);
}

TEST(VibPresetWalk, FirstChunkIsTheFileHeaderEvenWhenTaggedAsAPreset) {
  VibPresetFile f;
  // Preset 5 is well formed and still must not be found: the first chunk is passed over by
  // position, whatever its tag says.
  f.ChunkAt(0) = fixture::Chunk("VPST", VibPresetFile::PresetPayload({5, {}, {}}));
  f.Add({6, {}, {}});
  const ByteVec bytes = f.Build();
  EXPECT_EQ(Walk(bytes, static_cast<u32>(bytes.size())), (std::vector<u32>{6}));
}

TEST(VibPresetWalk, DamagedChunksEndTheWalkOrAreRefused) {
  // Chunk 1 is preset 1, chunk 2 preset 2, chunk 3 preset 3; each case damages chunk 2.
  struct Case {
    const char* what;
    void (*damage)(ByteVec& chunk);
    std::vector<u32> ids;
    bool drop_end;
  };
  auto put32 = [](ByteVec& c, u32 at, u32 v) { std::memcpy(c.data() + at, &v, 4); };
  // A static can be named inside the case lambdas without a capture, which keeps them convertible
  // to function pointers.
  static auto p32 = put32;
  // Two outcomes. A chunk whose length is unusable gives no way to the next one, so the walk ends
  // with preset 1. A chunk that is sound outside but broken inside is passed over, and preset 3 is
  // still found. In the payload, which begins at 16, the key offsets lie at 8 and 12 and the large
  // key count at 6.
  const Case cases[] = {
      {"zero length ends the walk", [](ByteVec& c) { p32(c, 4, 0); p32(c, 8, 0); }, {1}, false},
      {"size past the end ends the walk", [](ByteVec& c) { p32(c, 4, 0x10000); }, {1}, false},
      {"huge size does not wrap", [](ByteVec& c) { p32(c, 4, 0xFFFFFFF0u); }, {1}, false},
      {"small keys past the chunk", [](ByteVec& c) { p32(c, 16 + 8, 64); }, {1, 3}, false},
      {"large key count past the chunk", [](ByteVec& c) { c[16 + 6] = 9; }, {1, 3}, false},
      {"offset that wraps", [](ByteVec& c) { p32(c, 16 + 12, 0xFFFFFFFCu); }, {1, 3}, false},
      {"payload shorter than a preset header", [](ByteVec& c) { p32(c, 4, 8); p32(c, 8, 32); }, {1, 3}, false},
      {"no end chunk walks to the image end", [](ByteVec&) {}, {1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    VibPresetFile f;
    f.Add({1, {{1, 1, 0}}, {}});
    // Add() gives the chunk's index, which ChunkAt() takes below. The damage is done before
    // Build() puts the file together.
    const u32 two = f.Add({2, {{1, 1, 0}}, {{2, 2, 0}}});
    f.Add({3, {}, {}});
    c.damage(f.ChunkAt(two));
    if (c.drop_end) f.DropEnd();
    const ByteVec bytes = f.Build();
    bool damaged = false;
    EXPECT_EQ(Walk(bytes, static_cast<u32>(bytes.size()), &damaged), c.ids) << c.what;
    // Every case stops short of the end chunk or passes a preset over.
    EXPECT_TRUE(damaged) << c.what;
  }
}

TEST(VibPresetWalk, TruncatedImageIsWalkedOnlyUpToItsSize) {
  VibPresetFile f;
  f.Add({1, {{10, 1, 0}}, {}});
  const u32 two = f.Add({2, {{10, 1, 0}, {20, 0, 0}}, {{5, 50, 0}}});
  const ByteVec bytes = f.Build();
  const u32 start2 = f.ChunkOffset(two);
  const u32 end2 = f.ChunkOffset(two + 1);
  // The bytes past each cut are still there; a walk that read them would find preset 2.
  struct Cut {
    u32 size;
    std::vector<u32> ids;
  };
  // A preset counts only when its chunk is held to the last byte: at end2 - 1 preset 2 is lost, at
  // end2 it is found. At start2 + 16 its chunk header is whole but the payload is missing.
  const Cut cuts[] = {
      {0, {}},
      {8, {}},
      {start2, {1}},
      {start2 + 4, {1}},
      {start2 + 16, {1}},
      {end2 - 1, {1}},
      {end2, {1, 2}},
      {end2 + 8, {1, 2}},
  };
  for (const Cut& c : cuts) {
    bool damaged = false;
    EXPECT_EQ(Walk(bytes, c.size, &damaged), c.ids) << "size " << c.size;
    EXPECT_TRUE(damaged) << "size " << c.size;  // every cut loses the end chunk
  }
  bool damaged = true;
  EXPECT_EQ(Walk(bytes, static_cast<u32>(bytes.size()), &damaged), (std::vector<u32>{1, 2}));
  EXPECT_FALSE(damaged);
  // A null image holds no presets, whatever size is claimed.
  EXPECT_EQ(VibWalkPresets(nullptr, 100, nullptr, 0), 0u);
}

// --- the parameter set ---

TEST(VibParameterSet, KeysGoInAndOutOnlyBelowTheirListsCount) {
  // Id 4, two keys for the small motor in list 0 and one for the large motor in list 1.
  VibParameterSet set(4, 2, 1);
  ASSERT_TRUE(set.Valid());
  EXPECT_EQ(set.GetID(), 4u);
  struct Row {
    u32 list;
    u16 count;
  };
  // Lists 2 and 7 do not exist and count as empty, so they need no separate check by a caller.
  for (const Row r : {Row{0, 2}, Row{1, 1}, Row{2, 0}, Row{7, 0}}) EXPECT_EQ(set.GetParamNumber(r.list), r.count);
  // Made zero-filled.
  VibParam k = {9, 9, 9};
  set.GetParam(0, 1, &k);
  EXPECT_EQ(k.time, 0);
  EXPECT_EQ(k.level, 0);
  const VibParam a = {11, 22, 3};
  set.SetParam(1, 0, &a);
  set.SetParam(1, 1, &a);  // past the large list: ignored
  set.SetParam(2, 0, &a);  // no such list
  VibParam out = {};
  set.GetParam(1, 0, &out);
  EXPECT_EQ(out.time, 11);
  EXPECT_EQ(out.level, 22);
  EXPECT_EQ(out.curve, 3);
  // A read past the list's end leaves the caller's key as it was, so callers must not take it for
  // a zeroed one.
  VibParam untouched = {1, 2, 3};
  set.GetParam(1, 1, &untouched);
  EXPECT_EQ(untouched.time, 1);
  // Key 0 of the small list was never set. It is still zero, so none of the writes above strayed
  // into this list.
  set.GetParam(0, 0, &out);
  EXPECT_EQ(out.time, 0);
}

// The event's chained vibration: keys of 8 bytes (frames at 0, level at 4) up to the first key that is
// all zero; key 0 always counts.
TEST_F(VibControlTest, EventChainSendsTheKeysBeforeTheFirstZeroKey) {
  struct Case {
    const char* what;
    std::vector<std::pair<u16, u8>> keys;  // frames, level; (0, 0) is an all-zero key
    u8 level;                              // the large motor after 20 frames: the last key sent
    bool busy;
  } const cases[] = {
      {"three keys, a zero key, one more", {{4, 80}, {8, 40}, {12, 120}, {0, 0}, {16, 200}}, 120, true},
      {"key 0 all zero", {{0, 0}}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(RunUntilStable());
    // Room for eight keys, all zero, so whatever follows the keys copied in reads as a zero key
    // and ends the chain.
    u8 params[64] = {};
    for (size_t i = 0; i < c.keys.size(); ++i) {
      std::memcpy(params + 8 * i, &c.keys[i].first, 2);
      params[8 * i + 4] = c.keys[i].second;
    }
    EactCommandWork work{};
    EXPECT_EQ(EactInst_Vib_B_Chain(nullptr, params, &work), 0);
    // The table is taken at once, without a frame. Even a single zero key counts as a table, so
    // the task is busy in both cases.
    EXPECT_EQ(Vib()->GetPhase() == VIB_PHASE_EXCITE, c.busy) << "a table was taken";
    for (int frame = 1; frame <= 20; ++frame) Frame();
    // The three keys end at frame 12, so after 20 frames the large motor holds their last level,
    // 120. A chain that ran past the zero key would be heading for 200.
    EXPECT_EQ(Motors().large, c.level);
    // Quiets the motors through the task while it still exists; the next case then starts with a
    // new task and motors at rest.
    PadVibStopAll();
    Frame();
    delete Vib();
  }
}

}  // namespace
