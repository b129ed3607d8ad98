// The movie player and the movie task over generated movies in the game's disc volume, in the
// game's own frame loop: statuses, pictures on the screen under the fade, the stop with its
// volume fall, failures that end the task, the clock conversion, and the title movie's choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/frontend/top_screens.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "gs/gs.h"
#include "kaldo/kd_error.h"
#include "support/formats/media_builder.h"
#include "support/game/stage_run.h"
#include "veldra/vd_texture.h"

namespace {

constexpr u32 kRed = 0xFF0000, kGreen = 0x00FF00;

// `pictures` pictures at 30 a second, red and green by turns, with silent audio.
std::vector<u8> MovieFile(int pictures) {
  mediafix::MovieSpec m;
  for (int i = 0; i < pictures; ++i) m.colours.push_back(i % 2 ? kGreen : kRed);
  m.audio = {mediafix::BuildAdx(std::vector<s16>(48000 / 30 * pictures * 2, 0), 2, 48000)};
  return mediafix::BuildSofdecMovie(m);
}

std::string& Errors() {
  static std::string text;
  return text;
}

class MovieTaskRun : public testing::Test {
 protected:
  bool Start(int pictures = 90) {
    bootfix::BootDisc disc;
    disc.volume_files = {{"movie.sfd", MovieFile(pictures)}};
    run_ = std::make_unique<gametest::StageRun>(disc);
    if (!run_->started()) return false;
    Errors().clear();
    Errors().reserve(4096);
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { Errors() += text; });
    SetScreenColor(32, 64, 96);
    return true;
  }
  void TearDown() override {
    run_.reset();
    _kdErrorSystemInit();
  }
  movieTask* Movie(const char* file = "movie.sfd", f32 y = 0.0f) {
    auto* m = new movieTask(run_->root(), file, 0, 0.0f, y);
    id_ = m->GetId();
    return m;
  }
  movieTask* Live() const { return static_cast<movieTask*>(run_->root()->Search(id_, nullptr)); }
  bool RunUntilState(s32 state, u32 limit = 60) {
    return run_->RunUntil([&] { return Live() && Live()->GetState() == state; }, limit);
  }
  // The displayed pixel (x, y), 0xRRGGBB.
  static u32 Shown(u32 x, u32 y) {
    gs::Image img;
    gs::ReadDisplay(&img);
    if (img.width == 0 || y >= img.height) return 0xFFFFFFFF;
    const u8* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return static_cast<u32>(p[0]) << 16 | p[1] << 8 | p[2];
  }

  std::unique_ptr<gametest::StageRun> run_;
  u32 id_ = 0;
};

TEST(MovieClock, CountAndUnitGiveHoursMinutesSecondsHundredths) {
  struct Case {
    int unit, count, h, m, s, cs;
  } const cases[] = {
      {30, 4500, 0, 2, 30, 0},
      {48000, 48000 * 3661 + 24000, 1, 1, 1, 50},
      {100, 99, 0, 0, 0, 99},
      {0, 4500, 0, 0, 0, 0},  // no unit: time 0, not a division by zero
  };
  for (const Case& c : cases) {
    int h = -1, m = -1, s = -1, cs = -1;
    UsrSfcnt2time(c.unit, c.count, &h, &m, &s, &cs);
    EXPECT_EQ(h, c.h) << c.unit << " " << c.count;
    EXPECT_EQ(m, c.m) << c.unit << " " << c.count;
    EXPECT_EQ(s, c.s) << c.unit << " " << c.count;
    EXPECT_EQ(cs, c.cs) << c.unit << " " << c.count;
  }
}

TEST_F(MovieTaskRun, PlayerVolumeIsClampedAndAFailedWorkAreaIsReportedWithAText) {
  ASSERT_TRUE(Start());
  VdSfdPlayer player;
  player.setOutVolume(-100);  // no handle: nothing
  EXPECT_EQ(player.getOutVolume(), 0);
  EXPECT_EQ(player.getStatus(), MWSFD_STAT_STOP);
  EXPECT_TRUE(player.decode());
  EXPECT_EQ(player.playStartFname("movie.sfd"), 0);
  EXPECT_NE(Errors().find("sfd_handle is not create\n"), std::string::npos);
  ASSERT_EQ(player.createHandle(0x600000, 640, 448, 3), 1);
  struct Case {
    int set, got;
  } const cases[] = {{100, 0}, {-2000, -960}, {-500, -500}, {-960, -960}};
  for (const Case& c : cases) {
    player.setOutVolume(c.set);
    EXPECT_EQ(player.getOutVolume(), c.got) << c.set;
  }
  player.destroyHandle();
  EXPECT_EQ(player.getHandle(), nullptr);
  // A work area larger than the heap: refused with a message, not an empty line.
  Errors().clear();
  EXPECT_EQ(player.createHandle(0x600000, 16384, 16384, 3), 0);
  EXPECT_NE(Errors().find("sfd work area is not allocated\n"), std::string::npos) << Errors();
}

TEST_F(MovieTaskRun, PlaysItsPicturesUnderTheFadeAndReportsTheEnd) {
  ASSERT_TRUE(Start(90));
  EXPECT_EQ(Movie()->SetCmd(0), 0);  // state 0
  EXPECT_NE(CheckGameStatus(GAME_STATUS_MOVIE), 0u);
  run_->Frame();
  ASSERT_EQ(Live()->GetState(), movieTask::STATE_SETUP);
  EXPECT_EQ(Live()->SetCmd(0), 0);
  ASSERT_NE(Live()->GetSurface(), nullptr);
  ASSERT_TRUE(RunUntilState(movieTask::STATE_PLAY));
  EXPECT_EQ(Live()->CheckStatus(MOVIE_STATUS_PLAYING), 0u);
  // Frame n of play: the hold counts down to 0 on the 20th; that frame's picture shows a frame later.
  for (int n = 1; n <= 21; ++n) {
    run_->Frame();
    ASSERT_NE(Live(), nullptr);
    EXPECT_NE(Live()->CheckStatus(MOVIE_STATUS_PLAYING), 0u);
    EXPECT_EQ(Live()->GetHold(), n < 20 ? 20 - n : 0) << n;
    // The background (32, 64, 96) under the cover has more blue than red; the pictures have no blue.
    const u32 px = Shown(30, 20);
    if (n <= 20) {
      EXPECT_GE(px & 0xFF, px >> 16) << n << " background under the cover";
    } else {
      EXPECT_EQ(px & 0xFF, 0u) << n << " picture";
      EXPECT_GT(px >> 8, 0u) << n << " picture";
    }
  }
  // After the fade: pure red and green by turns, taken on every other frame (even fields only).
  for (int i = 0; i < 25; ++i) run_->Frame();
  std::vector<u32> colours;
  std::vector<u32> numbers;
  for (int n = 0; n < 16; ++n) {
    run_->Frame();
    ASSERT_NE(Live(), nullptr);
    colours.push_back(Shown(30, 20));
    numbers.push_back(Live()->GetPlayer()->GetLastFrame().number);
  }
  int changes = 0, reds = 0, greens = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    const u32 r = colours[i] >> 16, g = colours[i] >> 8 & 0xFF, b = colours[i] & 0xFF;
    reds += r > 200 && g < 40 && b < 40;
    greens += g > 200 && r < 40 && b < 40;
    if (i > 0 && numbers[i] != numbers[i - 1]) {
      ++changes;
    }
  }
  EXPECT_EQ(reds + greens, 16);
  EXPECT_GT(reds, 3);
  EXPECT_GT(greens, 3);
  for (size_t i = 2; i < numbers.size(); ++i) {
    if (numbers[i] != numbers[i - 1]) {
      EXPECT_EQ(numbers[i - 1], numbers[i - 2]) << "two pictures on consecutive frames";
    }
  }
  EXPECT_GE(changes, 6);
  // The end: bit 30, then the fade-out, the stop and the task's end.
  ASSERT_TRUE(run_->RunUntil([&] { return !Live() || Live()->CheckStatus(MOVIE_STATUS_END); }, 200));
  ASSERT_TRUE(run_->RunUntil([&] { return !Live(); }, 60));
  EXPECT_EQ(CheckGameStatus(GAME_STATUS_MOVIE), 0u);
}

TEST_F(MovieTaskRun, StopFadesOutLoweringTheVolumeAndEndsOnTheFadesLastFrames) {
  ASSERT_TRUE(Start(90));
  Movie();
  ASSERT_TRUE(RunUntilState(movieTask::STATE_PLAY));
  run_->Frame();
  EXPECT_EQ(Live()->SetCmd(1), 0);
  ASSERT_EQ(Live()->SetCmd(0), 1);
  EXPECT_EQ(Live()->SetCmd(0), 0);  // state 500
  run_->Frame();                    // the fade-out starts
  ASSERT_EQ(Live()->GetState(), movieTask::STATE_FADE_OUT);
  MWPLY h = Live()->GetPlayer()->getHandle();
  int expected = 0;
  int frames = 0;
  while (Live() && Live()->GetState() == movieTask::STATE_FADE_OUT && frames < 40) {
    run_->Frame();
    ++frames;
    expected = std::max(expected - 32, -959);
    EXPECT_EQ(mwSfdGetOutVol(h), expected) << frames;
  }
  // A 30-frame fade reports GetOut with fewer than 3 frames left: on its 28th frame.
  EXPECT_EQ(frames, 28);
  ASSERT_NE(Live(), nullptr);
  EXPECT_EQ(Live()->GetState(), movieTask::STATE_END);
  EXPECT_EQ(mwSfdGetStat(h), MWSFD_STAT_STOP);
  run_->Frame();
  run_->Frame();
  EXPECT_EQ(Live(), nullptr);
}

TEST_F(MovieTaskRun, VolumeFallStopsAboveSilence) {
  ASSERT_TRUE(Start(90));
  Movie();
  ASSERT_TRUE(RunUntilState(movieTask::STATE_PLAY)) << (Live() ? Live()->GetState() : -1);
  Live()->GetPlayer()->setOutVolume(-950);
  ASSERT_EQ(Live()->SetCmd(0), 1);
  run_->Frame();
  MWPLY h = Live()->GetPlayer()->getHandle();
  run_->Frame();
  EXPECT_EQ(mwSfdGetOutVol(h), -959);
  run_->Frame();
  EXPECT_EQ(mwSfdGetOutVol(h), -959);
}

TEST_F(MovieTaskRun, AMovieThatNeverPlaysEndsWithinItsBound) {
  struct Case {
    const char* what;
    bool take_handles;
  } const cases[] = {{"missing file", false}, {"no handle to be had", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Start());
    std::vector<std::unique_ptr<VdSfdPlayer>> taken;
    if (c.take_handles) {
      for (int i = 0; i < kSofdecMaxHandles; ++i) {
        taken.push_back(std::make_unique<VdSfdPlayer>());
        ASSERT_EQ(taken.back()->createHandle(0x600000, 64, 48, 3), 1);
      }
    }
    Movie(c.take_handles ? "movie.sfd" : "none.sfd");
    bool ended = false;
    EXPECT_TRUE(run_->RunUntil(
        [&] {
          if (Live() && Live()->CheckStatus(MOVIE_STATUS_END)) ended = true;
          return !Live();
        },
        MOVIE_STALL_FRAMES + 40));
    EXPECT_TRUE(ended);
    taken.clear();
    run_.reset();
  }
}

// With no texture room for its picture surface the movie still plays to its end: the failure is
// reported, its pictures are dropped and never drawn, and the background stays in view.
TEST_F(MovieTaskRun, AMovieWithoutASurfacePlaysUnseenToItsEnd) {
  ASSERT_TRUE(Start(60));
  std::vector<std::unique_ptr<VdTextureSurface>> taken;
  for (int i = 0; i < 64; ++i) {
    auto s = std::make_unique<VdTextureSurface>();
    if (!s->Create(1024, 512, 0x2002, nullptr, nullptr, 1)) break;
    taken.push_back(std::move(s));
  }
  ASSERT_LT(taken.size(), 64u) << "the texture room never ran out";
  Errors().clear();
  Movie();
  run_->Frame();
  ASSERT_NE(Live(), nullptr);
  EXPECT_EQ(Live()->GetSurface(), nullptr);
  EXPECT_NE(Errors().find("Can't Load Texture."), std::string::npos) << Errors();
  ASSERT_TRUE(RunUntilState(movieTask::STATE_PLAY));
  bool ended = false;
  int playing = 0;
  EXPECT_TRUE(run_->RunUntil(
      [&] {
        if (!Live()) return true;
        if (Live()->CheckStatus(MOVIE_STATUS_PLAYING)) {
          ++playing;
          const u32 px = Shown(30, 20);
          EXPECT_GE(px & 0xFF, px >> 16) << "the background, not a picture";
        }
        if (Live()->CheckStatus(MOVIE_STATUS_END)) ended = true;
        return false;
      },
      400));
  EXPECT_TRUE(ended);
  EXPECT_GT(playing, 40);
}

// The title movie's choice from the game status and the demo loop count.
TEST_F(MovieTaskRun, TitleMovieChoosesItsMovieFromTheGameStatus) {
  struct Case {
    u32 status;
    bool odd_loop;
    const char* file;
    f32 y;
  } const cases[] = {
      {0x8000000, true, "0011.sfd", 0.0f},
      {0x8000000, false, "0010.sfd", 48.0f},
      {0x40000000, false, "gameover.sfd", 0.0f},
      {0, false, "clear.sfd", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Start());
    ResetGameStatus(0xFFFFFFFF & ~GAME_STATUS_MOVIE);
    SetGameStatus(c.status);
    if (c.odd_loop != (GetDemoLoopCount() % 2 == 1)) IncDemoLoopCount();
    const u32 loops = GetDemoLoopCount();
    auto* title = new TitleMovie(run_->root());
    run_->Frame();
    ASSERT_EQ(title->GetState(), 100);
    auto* movie = static_cast<movieTask*>(run_->root()->Search(title->GetMovieId(), nullptr));
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->GetFile(), c.file);
    EXPECT_EQ(movie->GetYOffset(), c.y);
    EXPECT_EQ(GetDemoLoopCount(), loops + (c.status == 0x8000000 ? 1 : 0));
    title->Kill();
    run_->Frame();
    run_.reset();
  }
}

// START stops the title movie only once it plays (the start-up time being far from over); the
// movie's end stops it too.
TEST_F(MovieTaskRun, TitleMovieStartRule) {
  ASSERT_TRUE(Start());
  ResetGameStatus(0xFFFFFFFF & ~GAME_STATUS_MOVIE);
  gametest::HeldPad pad;
  run_->Frame();
  auto* title = new TitleMovie(run_->root());
  const u32 tid = title->GetId();
  pad.buttons = iop::kPadStart;
  run_->Frame();
  auto* movie = static_cast<movieTask*>(run_->root()->Search(title->GetMovieId(), nullptr));
  ASSERT_NE(movie, nullptr);
  run_->Frame();
  EXPECT_EQ(title->GetState(), 100) << "START before the movie plays";
  id_ = title->GetMovieId();
  ASSERT_TRUE(run_->RunUntil([&] { return !Live() || Live()->CheckStatus(MOVIE_STATUS_PLAYING); }, 60));
  run_->Frame();
  // START while it plays ends the title movie: its task is in its end state or already gone
  // (then it must not be read).
  if (auto* still = static_cast<TitleMovie*>(run_->root()->Search(tid, nullptr))) {
    EXPECT_EQ(still->GetState(), 1000);
  }
  ASSERT_TRUE(run_->RunUntil([&] { return !run_->root()->Search(tid, nullptr); }, 60));
  EXPECT_EQ(Live(), nullptr);
}

}  // namespace
