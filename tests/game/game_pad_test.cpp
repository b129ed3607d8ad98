// The menu input functions and the play input over scripted controllers in a booted game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/vib_control.h"
#include "iop/input_source.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_pad.h"
#include "support/game/boot_run.h"

namespace {

struct FrameInput {
  u64 on = 0;
  int any, start, ok_game, cancel_game, ok, cancel, up, down, r1_held, r1_mode3, reset;
  int sub_any, sub_held;
  int push_either_cross, push_port0_cross, push_port1_cross, press_either_cross;
  bool sub_exists;
};

// Fields of the script (v-blanks of the pad driver); the tests find the frames by what the pad
// holds. The first press comes after the blocking loads of start-up, each of which waits fields.
constexpr const char* kScript =
    "0\n"
    "12 down\n54\n"
    "56 cross\n57\n"
    "58 circle\n59\n"
    "60 triangle\n61\n"
    "62 square\n63\n"
    "64 start\n65\n"
    "66 start select\n68\n"
    "70 r1\n71\n"
    "72 port=1 cross\n74 port=1\n";

// The game ends by itself after 76 frames; the script fits before.
constexpr u32 kFrames = 75;

// The preset file of the vibration control never arrives: its actuator alignment, which makes
// the pad server find the controller again, stays out of the script's frames.
s32 NeverLoaded(const char*, const char*, void** out) {
  *out = nullptr;
  return 0;
}
s32 StillPending() { return 1; }
const VibFileLoader kPendingPresetFile = {NeverLoaded, StillPending};

std::vector<FrameInput> RunScript() {
  static std::vector<FrameInput> frames;
  frames.clear();
  gametest::BootRun run;
  static iop::ScriptInputSource source;
  std::string error;
  EXPECT_TRUE(source.Parse(std::string(kScript), &error)) << error;
  iop::SetInputSource(&source);
  VibSetFileLoader(&kPendingPresetFile);
  run.frame_limit = kFrames;
  run.after_frame = [](u32 n) {
    if (n == 1) PadSystemInit();
    PadSystemProc();
    FrameInput f{};
    f.on = GetMainPad()->GetOn();
    f.any = CheckPadAnyButton(0);
    f.start = CheckPadSTART(0);
    f.ok_game = CheckPadOK_Game(0);
    f.cancel_game = CheckPadCancel_Game(0);
    f.ok = CheckPadOK(0);
    f.cancel = CheckPadCancel(0);
    f.up = CheckPadUp(0);
    f.down = CheckPadDown(0);
    f.r1_held = CheckPadR1(0, 2);
    f.r1_mode3 = CheckPadPortMode(0x800, 0, 3);
    f.reset = CheckPadDemoReset();
    f.sub_any = CheckPadAnyButton(1);
    f.sub_held = CheckPadPortMode(~0ull, 1, 2);
    f.sub_exists = GetSubPad() != nullptr;
    f.push_either_cross = PadGetPush(255, 0x10);
    f.push_port0_cross = PadGetPush(0, 0x10);
    f.push_port1_cross = PadGetPush(1, 0x10);
    f.press_either_cross = PadGetPress(255, 0x10);
    frames.push_back(f);
    if (n == kFrames) PadSystemTerm();
  };
  run.Run();
  VibSetFileLoader(nullptr);
  iop::SetInputSource(nullptr);
  return frames;
}

// First frame index whose held mask has all of `mask`, from `from` on; -1 when none.
int FirstHeld(const std::vector<FrameInput>& f, u64 mask, std::size_t from = 0) {
  for (std::size_t i = from; i < f.size(); ++i)
    if ((f[i].on & mask) == mask) return static_cast<int>(i);
  return -1;
}

class GamePadScript : public testing::Test {
 protected:
  static void SetUpTestSuite() { frames_ = new std::vector<FrameInput>(RunScript()); }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }
  static inline std::vector<FrameInput>* frames_ = nullptr;
};

TEST_F(GamePadScript, MenuFunctionsTestTheirButtonsOnTheFrameOfThePress) {
  const std::vector<FrameInput>& f = *frames_;
  struct Row {
    const char* button;
    u64 mask;
    int any, start, ok_game, cancel_game, ok, cancel;
  };
  const Row rows[] = {
      {"cross", KD_PAD_CROSS, 1, 0, 1, 0, 0, 1},   {"circle", KD_PAD_CIRCLE, 1, 0, 1, 0, 1, 0},
      {"triangle", KD_PAD_TRIANGLE, 1, 0, 0, 1, 0, 0}, {"square", KD_PAD_SQUARE, 1, 0, 0, 1, 1, 0},
      {"start", KD_PAD_START, 1, 1, 0, 0, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.button);
    const int i = FirstHeld(f, r.mask);
    ASSERT_GE(i, 1);
    EXPECT_EQ(f[i].any, r.any);
    EXPECT_EQ(f[i].start, r.start);
    EXPECT_EQ(f[i].ok_game, r.ok_game);
    EXPECT_EQ(f[i].cancel_game, r.cancel_game);
    EXPECT_EQ(f[i].ok, r.ok);
    EXPECT_EQ(f[i].cancel, r.cancel);
    // Held on: no new press the frame after.
    EXPECT_EQ(f[i + 1].any, 0);
  }
}

TEST_F(GamePadScript, DownAnswersOnThePressAndThenAtTheRepeatRate) {
  const std::vector<FrameInput>& f = *frames_;
  const int p = FirstHeld(f, KD_PAD_DOWN);
  ASSERT_GE(p, 0);
  std::vector<int> answered;
  for (int i = p; i < p + 35 && i < static_cast<int>(f.size()); ++i)
    if (f[i].down) answered.push_back(i - p);
  // The press; then, held, the repeat starts after 26 frames and comes every 4 frames (the
  // count passes 26 at 27 and each multiple of 4 past it at 30, 34, ...).
  const std::vector<int> want = {0, 27, 30, 34};
  EXPECT_EQ(answered, want);
  EXPECT_EQ(f[p].up, 0);
}

TEST_F(GamePadScript, PortModeThreeAndDemoReset) {
  const std::vector<FrameInput>& f = *frames_;
  const int r1 = FirstHeld(f, KD_PAD_R1);
  ASSERT_GE(r1, 0);
  EXPECT_EQ(f[r1].r1_held, 1);
  EXPECT_EQ(f[r1].r1_mode3, 0);
  const int start_only = FirstHeld(f, KD_PAD_START);
  EXPECT_EQ(f[start_only].reset, 0);
  const int both = FirstHeld(f, KD_PAD_START | KD_PAD_SELECT);
  ASSERT_GE(both, 0);
  EXPECT_EQ(f[both].reset, 1);
  EXPECT_EQ(f[both + 3].reset, 0);  // released by then
}

TEST_F(GamePadScript, PlayInputReadsEitherPortAndAnEmptyPortAnswersNothing) {
  const std::vector<FrameInput>& f = *frames_;
  // Port 1 is empty until its first line: its game pad exists and answers 0.
  EXPECT_TRUE(f[5].sub_exists);
  EXPECT_EQ(f[5].sub_held, 0);
  // Cross on port 0, then cross on port 1: either-port reads see both.
  const int cross0 = FirstHeld(f, KD_PAD_CROSS);
  ASSERT_GE(cross0, 0);
  EXPECT_EQ(f[cross0].push_port0_cross, 1);
  EXPECT_EQ(f[cross0].push_either_cross, 1);
  EXPECT_EQ(f[cross0].press_either_cross, 1);
  int cross1 = -1;
  for (std::size_t i = cross0 + 5; i < f.size(); ++i)
    if (f[i].push_port1_cross) {
      cross1 = static_cast<int>(i);
      break;
    }
  ASSERT_GE(cross1, 0);
  EXPECT_EQ(f[cross1].push_either_cross, 1);
  EXPECT_EQ(f[cross1].push_port0_cross, 0);
  EXPECT_EQ(f[cross1].sub_held, 1);
}

TEST(GamePad, ChunkSizeIsBodyAndHeader) {
  KdChunk c{};
  c.size = 100;
  c.headsize = 16;
  EXPECT_EQ(GetCnkSize(&c), 116u);
}

TEST(GamePad, WithoutAGameSystemEveryMenuFunctionAnswersZero) {
  EXPECT_EQ(GetMainPad(), nullptr);
  EXPECT_EQ(CheckPadAnyButton(0), 0);
  EXPECT_EQ(CheckPadOK(1), 0);
  EXPECT_EQ(CheckPadDown(0), 0);
  EXPECT_EQ(CheckPadDemoReset(), 0);
  EXPECT_EQ(CheckPadPortMode(~0ull, 0, 2), 0);
}

}  // namespace
