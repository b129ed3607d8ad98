// Screen packs: the digit writers over the counts and fields they take, a child's drawing going
// into the pack's own environment, and the sound pack's load, ready and ending frames on the game.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/frontend/d2d_rect.h"
#include "game/frontend/pq_env_pack.h"
#include "game/game_access.h"
#include "screen2d_fixture.h"
#include "support/formats/sound_builder.h"
#include "support/game/stage_run.h"
#include "veldra/vd_env.h"

namespace {

constexpr s16 kUntouched = 77;

std::vector<s16> Parts(const D2DJunkMap* map, int n) {
  std::vector<s16> v;
  for (int i = 0; i < n; ++i) v.push_back(map[i].part);
  return v;
}

struct NumberCase {
  u32 value;
  int digits;
  std::vector<s16> expect;  // 10 entries; kUntouched where nothing is written
};

TEST(DigitWriters, NumberBlanksLeadingZerosAndCapsAtAllNines) {
  const s16 B = -1, U = kUntouched;
  const NumberCase cases[] = {
      {5, 4, {B, B, B, 5, U, U, U, U, U, U}},
      {0, 3, {B, B, 0, U, U, U, U, U, U, U}},
      {123456, 4, {9, 9, 9, 9, U, U, U, U, U, U}},
      {1020, 4, {1, 0, 2, 0, U, U, U, U, U, U}},
      {7, 0, {U, U, U, U, U, U, U, U, U, U}},
      // Ten digits would need 10^10, past 32 bits: nine are written, the tenth entry is left.
      {4294967295u, 10, {9, 9, 9, 9, 9, 9, 9, 9, 9, U}},
      {123456789, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, U}},
  };
  for (const NumberCase& c : cases) {
    D2DJunkMap map[10];
    for (D2DJunkMap& m : map) m.part = kUntouched;
    pqsSetJunkMapNumber(map, c.value, c.digits);
    EXPECT_EQ(Parts(map, 10), c.expect) << c.value << " in " << c.digits;
  }
}

struct TimeCase {
  const char* what;
  ScoreTime time;
  int form;  // 0: with hundredths, 1: without, 2: hours, minutes, seconds
  std::vector<s16> expect;
};

TEST(DigitWriters, TimeFieldsTwoDigitsEach) {
  const s16 U = kUntouched;
  const TimeCase cases[] = {
      {"an hour or more shows 59:59.99", {1, 2, 3, 4}, 0, {5, 9, 5, 9, 9, 9}},
      {"under an hour with leading zeros", {0, 2, 3, 4}, 0, {0, 2, 0, 3, 0, 4}},
      {"without hundredths entries 4 and 5 stay", {0, 12, 34, 56}, 1, {1, 2, 3, 4, U, U}},
      {"an hour or more without hundredths", {2, 0, 0, 0}, 1, {5, 9, 5, 9, U, U}},
      {"hours, minutes, seconds", {12, 34, 56, 78}, 2, {1, 2, 3, 4, 5, 6}},
      {"a field above 99 shows 99", {0, 150, 7, 255}, 0, {9, 9, 0, 7, 9, 9}},
      {"an hour field above 99 shows 99", {200, 0, 99, 0}, 2, {9, 9, 0, 0, 9, 9}},
  };
  for (const TimeCase& c : cases) {
    D2DJunkMap map[6];
    for (D2DJunkMap& m : map) m.part = kUntouched;
    if (c.form == 2) {
      pqsSetJunkMapTime2(map, c.time);
    } else {
      pqsSetJunkMapTime(map, c.time, c.form);
    }
    EXPECT_EQ(Parts(map, 6), c.expect) << c.what;
  }
}

// A screen task with its own environment; its child rectangle draws the grey surface.
class PackOwner : public TlTask {
 public:
  explicit PackOwner(TlTask* parent) : TlTask(parent) { pack.EnvPackInit(this, 0); }
  ~PackOwner() override { pack.EnvPackExit(); }
  void Main() override { pack.EnvPackMain(); }
  void MainOut() override { pack.EnvPackMainOut(); }
  void Draw() override { pack.EnvPackDraw(); }
  void DrawOut() override { pack.EnvPackDrawOut(); }
  void Post() override { pack.EnvPackPost(); }
  CPqStdEnvPack pack;
};

class EnvPack : public gametest::Screen2D {};

TEST_F(EnvPack, ChildDrawingGoesIntoThePackAndShowsAfterPost) {
  D2DJunkPart part = {1, 16, 16, 0, 0, 16, 16};
  D2DJunkMap map = {0, 0, 0, 0, 40, 20};
  D2DJunkLayout layout = {&part, &map, &set_, 1};
  auto* owner = new PackOwner(root_);
  auto* rect = new CD2DRectangle(owner, &layout, 0, 129);
  rect->SetPosXY(200, 100);
  rect->SetPosZ(-1.03f);
  rect->SetTransFlag(0);
  VdEnv* before = VdEnvGet();
  system_->ExecMain();
  system_->ExecDraw();
  EXPECT_EQ(VdEnvGet(), before);  // the Out handlers gave the environment back
  EXPECT_EQ(env().GetEntryNum(), 0);
  EXPECT_GT(owner->pack.GetEnv()->GetEntryNum(), 0);
  system_->ExecPost();
  Show(gametest::kBackground);
  EXPECT_EQ(ScreenPixel(220, 110), gametest::kGrey);
  EXPECT_EQ(ScreenPixel(260, 110), gametest::kBackground);
}

// The sound pack on the started game, its bank on the disc.
class SoundPack : public testing::Test {
 protected:
  void SetUp() override {
    bootfix::BootDisc disc;
    const fixture::ByteVec info = fixture::TltInfoBytes(1, 40);
    disc.volume_files = {{"se_stat_sys.tlt", fixture::TltFile({fixture::ByteVec(64, 1), fixture::ByteVec(256, 2), {}},
                                                              info, 64)}};
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    pack_.InitWork();
  }
  void TearDown() override { run_.reset(); }
  // Frames with the pack run once in each, until `done` or the limit.
  template <class F>
  int FramesUntil(F done, int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      run_->Frame();
      pack_.MainLoop();
      if (done()) return n;
    }
    return -1;
  }
  std::unique_ptr<gametest::StageRun> run_;
  CPqSoundEnvPack pack_;
  char bank_[16] = "se_stat_sys.tlt";
};

TEST_F(SoundPack, ReadyAfterTheTransferAndEndsThreeFramesAfterSoundEnd) {
  EXPECT_EQ(pack_.StartEnd(), 1);  // nothing held: nothing to end
  ASSERT_GT(FramesUntil([&] { return pack_.StartInit(run_->root(), bank_) == 1; }), 0);
  EXPECT_EQ(pack_.StartEnd(), 0);  // not ready yet: refused, nothing changed
  EXPECT_EQ(pack_.GetState(), CPqSoundEnvPack::LOADING);
  ASSERT_GT(FramesUntil([&] { return pack_.CheckReady() == 1; }), 0);
  EXPECT_EQ(CheckSoundTransferEnd(), 1);
  EXPECT_EQ(pack_.CheckEnd(), 0);

  ASSERT_EQ(pack_.StartEnd(), 1);
  pack_.MainLoop();  // SoundEnd reports at once on an idle controller
  EXPECT_EQ(pack_.GetState(), CPqSoundEnvPack::CLOSING1);
  EXPECT_EQ(IsSoundStarted(), 0);
  for (int i = 0; i < 2; ++i) {
    pack_.MainLoop();
    EXPECT_EQ(pack_.CheckEnd(), 0) << i;
  }
  pack_.MainLoop();
  EXPECT_EQ(pack_.CheckEnd(), 1);
  EXPECT_EQ(pack_.GetState(), CPqSoundEnvPack::IDLE);
}

TEST_F(SoundPack, MissingBankStillEndsReadyWithoutIt) {
  char missing[] = "se_none.tlt";
  ASSERT_GT(FramesUntil([&] { return pack_.StartInit(run_->root(), missing) == 1; }), 0);
  ASSERT_GT(FramesUntil([&] { return pack_.CheckReady() == 1; }), 0);
  ASSERT_EQ(pack_.StartEnd(), 1);
  EXPECT_GT(FramesUntil([&] { return pack_.CheckEnd() == 1; }), 0);
}

}  // namespace
