// The Sofdec movie player over a generated movie (64 x 48, 30 pictures a second, a flat colour
// per picture, silence on audio stream 0 and a tone on stream 1) on a folder volume: statuses,
// picture timing and layout, the chosen audio stream, the movie clock and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cri/adxt.h"
#include "cri/audio_out.h"
#include "cri/sofdec.h"
#include "ee/memory.h"
#include "support/formats/media_builder.h"
#include "support/media_disc.h"

namespace {

using testsupport::CaptureSink;
using testsupport::MediaDisc;

std::vector<std::string> g_errors;
void CollectError(void*, char* msg) { g_errors.emplace_back(msg); }

const std::vector<u32> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF,
                                   0x808080, 0xFFFFFF, 0x202020, 0xC04000, 0x4000C0, 0x00C040};
constexpr int kMovieSamples = 48000 * 12 / 30;  // as long as the pictures

std::vector<u8> Movie() {
  mediafix::MovieSpec m;
  m.colours = kColours;
  m.audio = {mediafix::BuildAdx(std::vector<s16>(kMovieSamples * 2, 0), 2, 48000),
             mediafix::BuildAdx(mediafix::Tone(48000, 2, kMovieSamples, 1000.0, 8000), 2, 48000)};
  return mediafix::BuildSofdecMovie(m);
}

class SofdecMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    disc_ = std::make_unique<MediaDisc>();
    g_errors.clear();
    ADXM_SetCbErr(CollectError, nullptr);
    disc_->Put("movie.sfd", Movie());
    ASSERT_TRUE(disc_->Mount());
    cri::SetAudioSink(std::make_unique<CaptureSink>(&out_));
  }
  void TearDown() override {
    disc_.reset();
    ee::Free(work_);
  }
  // A handle as VdSfdPlayer::createHandle makes it, with the given maximum picture size.
  MWPLY Create(u32 w = 640, u32 h = 448) {
    MwsfdCrePrm prm{1, 0x600000, w, h, 3, 1, nullptr, 0, 17, {0, 0, 0}};
    const int size = mwPlyCalcWorkCprmSfd(&prm);
    work_ = ee::Malloc(size);
    prm.work = work_;
    prm.work_size = static_cast<u32>(size);
    return mwPlyCreateSofdec(&prm, &prm.work);
  }

  std::unique_ptr<MediaDisc> disc_;
  void* work_ = nullptr;
  std::vector<s16> out_;
};

struct Shown {
  int frame;
  u32 number;
};

// Plays the movie to its end, fetching the current picture every frame as the game does; checks
// each picture's colour at sampled pixels of the column layout.
std::vector<Shown> PlayAndFetch(MWPLY h, MediaDisc* disc, std::vector<int>* statuses, const u8* work = nullptr,
                                u32 work_size = 0) {
  std::vector<Shown> shown;
  for (int frame = 0; frame < 200; ++frame) {
    const int stat = mwSfdGetStat(h);
    if (statuses->empty() || statuses->back() != stat) statuses->push_back(stat);
    if (stat == MWSFD_STAT_PLAYEND || stat == MWSFD_STAT_ERROR) break;
    MwsfdFrmObj frm;
    mwPlyGetCurFrm(h, &frm);
    if (frm.picture.raw() != 0) {
      shown.push_back({frame, frm.number});
      EXPECT_EQ(frm.width, 64u);
      EXPECT_EQ(frm.height, 48u);
      EXPECT_TRUE(ee::InArena(frm.picture.get(), 64 * 48 * 4));
      if (work != nullptr) {  // the pictures live in the caller's work area
        EXPECT_GE(frm.picture.get(), work);
        EXPECT_LE(frm.picture.get() + 64 * 48 * 4, work + work_size);
      }
      const u32 want = kColours.at(frm.number);
      // Pixel (x, y) lies in column x / 16, row y, place x % 16.
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{17, 5}, std::pair{40, 30}, std::pair{63, 47}}) {
        const u8* p = frm.picture.get() + ((x / 16) * 48 * 16 + y * 16 + x % 16) * 4;
        EXPECT_NEAR(p[0], (want >> 16) & 0xFF, 12) << "picture " << frm.number << " at " << x << "," << y;
        EXPECT_NEAR(p[1], (want >> 8) & 0xFF, 12) << "picture " << frm.number << " at " << x << "," << y;
        EXPECT_NEAR(p[2], want & 0xFF, 12) << "picture " << frm.number << " at " << x << "," << y;
        EXPECT_EQ(p[3], 0x80);
      }
      mwPlyRelCurFrm(h, &frm);
    }
    disc->Frame();
  }
  return shown;
}

// Preparing, playing from the first picture, ended after the last; a new picture every second
// field, each in its colour; the movie clock moves on while playing.
TEST_F(SofdecMovie, PlaysEveryPictureOnEverySecondField) {
  MWPLY h = Create();
  ASSERT_NE(h, nullptr);
  mwSfdStartFname(h, "MOVIE.SFD");
  EXPECT_EQ(mwSfdGetStat(h), MWSFD_STAT_PREP);
  std::vector<int> statuses;
  MwsfdCrePrm prm{1, 0x600000, 640, 448, 3, 1, nullptr, 0, 17, {0, 0, 0}};
  const std::vector<Shown> shown =
      PlayAndFetch(h, disc_.get(), &statuses, static_cast<const u8*>(work_), static_cast<u32>(mwPlyCalcWorkCprmSfd(&prm)));
  EXPECT_EQ(statuses, (std::vector<int>{MWSFD_STAT_PREP, MWSFD_STAT_PLAYING, MWSFD_STAT_PLAYEND}));
  ASSERT_EQ(shown.size(), kColours.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].number, i);
    if (i > 0) {
      EXPECT_EQ(shown[i].frame - shown[i - 1].frame, 2) << "picture " << i;
    }
  }
  MwsfdPlyInf inf;
  mwPlyGetPlyInf(h, &inf);
  EXPECT_EQ(inf.pictures_decoded, kColours.size());
  EXPECT_EQ(inf.pictures_shown, kColours.size());
  EXPECT_EQ(inf.pictures_skipped, 0u);
  EXPECT_GT(inf.bytes_read, 0u);
  EXPECT_TRUE(g_errors.empty());
}

// The clock counts from the first picture; seconds = count / unit.
TEST_F(SofdecMovie, ClockAdvancesWithTheFields) {
  MWPLY h = Create();
  mwSfdStartFname(h, "movie.sfd");
  s32 count = -1, unit = 0;
  mwSfdGetTime(h, &count, &unit);
  EXPECT_EQ(count, 0);
  EXPECT_NE(unit, 0);
  while (mwSfdGetStat(h) == MWSFD_STAT_PREP) disc_->Frame();
  ASSERT_EQ(mwSfdGetStat(h), MWSFD_STAT_PLAYING);
  for (int i = 0; i < 10; ++i) disc_->Frame();
  mwSfdGetTime(h, &count, &unit);
  EXPECT_NEAR(static_cast<double>(count) / unit, 10 * 1001.0 / 60000.0, 1.0 / 48000);
  // At the end the clock stays where the movie ended: at least its twelve pictures' 0.4 s.
  for (int i = 0; i < 100 && mwSfdGetStat(h) != MWSFD_STAT_PLAYEND; ++i) disc_->Frame();
  ASSERT_EQ(mwSfdGetStat(h), MWSFD_STAT_PLAYEND);
  mwSfdGetTime(h, &count, &unit);
  EXPECT_GE(static_cast<double>(count) / unit, 0.4);
  EXPECT_LT(static_cast<double>(count) / unit, 0.5);
}

// Audio stream 1 carries the tone, stream 0 silence; a stream the file lacks plays silence.
TEST_F(SofdecMovie, PlaysTheChosenAudioStream) {
  struct Case {
    int ch;
    bool sounds;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
    out_.clear();
    MWPLY h = Create();
    mwPlySetAudioCh(h, c.ch);
    mwSfdStartFname(h, "movie.sfd");
    std::vector<int> statuses;
    PlayAndFetch(h, disc_.get(), &statuses);
    EXPECT_EQ(statuses.back(), MWSFD_STAT_PLAYEND) << "channel " << c.ch;
    const int peak = std::abs(*std::max_element(out_.begin(), out_.end(), [](s16 a, s16 b) { return std::abs(a) < std::abs(b); }));
    if (c.sounds) {
      EXPECT_GT(peak, 7000) << "channel " << c.ch;
      const size_t sounding = static_cast<size_t>(std::count_if(out_.begin(), out_.end(), [](s16 v) { return v != 0; }));
      EXPECT_GT(sounding / 2, static_cast<size_t>(kMovieSamples) * 9 / 10);
    } else {
      EXPECT_EQ(peak, 0) << "channel " << c.ch;
    }
    mwSfdDestroy(h);
    ee::Free(work_);
    work_ = nullptr;
  }
}

// The movie's volume scales its audio like a stream's.
TEST_F(SofdecMovie, OutputVolumeSilencesTheMovie) {
  MWPLY h = Create();
  mwPlySetAudioCh(h, 1);
  mwSfdSetOutVol(h, -960);
  EXPECT_EQ(mwSfdGetOutVol(h), -960);
  mwSfdStartFname(h, "movie.sfd");
  std::vector<int> statuses;
  PlayAndFetch(h, disc_.get(), &statuses);
  EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](s16 v) { return v == 0; }));
}

// A missing file, a file that is no movie and a picture beyond the handle's maximum give 4.
TEST_F(SofdecMovie, FailuresGiveTheErrorStatus) {
  disc_.reset();
  disc_ = std::make_unique<MediaDisc>();
  ADXM_SetCbErr(CollectError, nullptr);
  disc_->Put("movie.sfd", Movie());
  disc_->Put("noise.sfd", std::vector<u8>(6000, 0x33));
  ASSERT_TRUE(disc_->Mount());
  struct Case {
    const char* name;
    u32 max_w, max_h;
  };
  for (const Case c : {Case{"absent.sfd", 640, 448}, Case{"noise.sfd", 640, 448}, Case{"movie.sfd", 32, 48},
                       Case{"movie.sfd", 64, 32}}) {
    g_errors.clear();
    MWPLY h = Create(c.max_w, c.max_h);
    ASSERT_NE(h, nullptr);
    mwSfdStartFname(h, c.name);
    for (int i = 0; i < 30 && mwSfdGetStat(h) != MWSFD_STAT_ERROR; ++i) disc_->Frame();
    EXPECT_EQ(mwSfdGetStat(h), MWSFD_STAT_ERROR) << c.name << " " << c.max_w << "x" << c.max_h;
    ASSERT_EQ(g_errors.size(), 1u) << c.name;
    EXPECT_NE(g_errors[0].find(c.name), std::string::npos) << g_errors[0];
    MwsfdFrmObj frm;
    mwPlyGetCurFrm(h, &frm);
    EXPECT_EQ(frm.picture.raw(), 0u);
    mwSfdDestroy(h);
    ee::Free(work_);
    work_ = nullptr;
  }
}

// One picture's time stamp pushed an hour on (damaged data) would keep the movie, and the game
// waiting for its end, going for that hour: the picture follows the last one instead, the damage
// is said once, and the movie ends after its twelve pictures as the whole one does.
TEST_F(SofdecMovie, APictureTimeFarPastTheLastFollowsTheLastAndIsSaidOnce) {
  std::vector<u8> movie = Movie();
  // The seventh video packet's time stamp (after "00 00 01 E0" and the length), an hour later.
  size_t at = 0;
  for (int seen = 0; at + 4 < movie.size(); ++at) {
    if (movie[at] == 0 && movie[at + 1] == 0 && movie[at + 2] == 1 && movie[at + 3] == 0xE0 && ++seen == 7) break;
  }
  ASSERT_LT(at + 11, movie.size());
  u8* ts = &movie[at + 6];
  ASSERT_EQ(ts[0] & 0xF1, 0x21);  // a presentation time stamp
  const u64 was = (u64{ts[0] & 0x0Eu} << 29) | (u64{ts[1]} << 22) | (u64{ts[2] & 0xFEu} << 14) | (u64{ts[3]} << 7) |
                  (ts[4] >> 1);
  EXPECT_EQ(was, 6u * 3000u);  // 90 kHz, 30 pictures a second
  const u64 late = was + 90000ull * 3600;
  ts[0] = static_cast<u8>(0x21 | ((late >> 29) & 0x0E));
  ts[1] = static_cast<u8>(late >> 22);
  ts[2] = static_cast<u8>(((late >> 14) & 0xFE) | 1);
  ts[3] = static_cast<u8>(late >> 7);
  ts[4] = static_cast<u8>(((late << 1) & 0xFE) | 1);
  disc_.reset();
  disc_ = std::make_unique<MediaDisc>();
  ADXM_SetCbErr(CollectError, nullptr);
  disc_->Put("late.sfd", movie);
  ASSERT_TRUE(disc_->Mount());
  g_errors.clear();
  MWPLY h = Create();
  ASSERT_NE(h, nullptr);
  mwSfdStartFname(h, "late.sfd");
  std::vector<int> statuses;
  const std::vector<Shown> shown = PlayAndFetch(h, disc_.get(), &statuses);
  EXPECT_EQ(statuses, (std::vector<int>{MWSFD_STAT_PREP, MWSFD_STAT_PLAYING, MWSFD_STAT_PLAYEND}));
  ASSERT_EQ(shown.size(), kColours.size());
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].frame - shown[i - 1].frame, 2) << "picture " << i;
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Sofdec: 'late.sfd' has a picture time far past the last (damaged data); it follows the last.");
}

// A stop gives 0; the work area size covers two full pictures; handles run out.
TEST_F(SofdecMovie, StopAndHandleLimits) {
  MwsfdCrePrm prm{1, 0x600000, 640, 448, 3, 1, nullptr, 0, 17, {0, 0, 0}};
  EXPECT_GE(mwPlyCalcWorkCprmSfd(&prm), 2 * 640 * 448 * 4);
  EXPECT_EQ(mwPlyCreateSofdec(&prm, &prm.work), nullptr);  // no work area
  MWPLY h = Create();
  mwSfdStartFname(h, "movie.sfd");
  for (int i = 0; i < 5; ++i) disc_->Frame();
  EXPECT_EQ(mwSfdGetStat(h), MWSFD_STAT_PLAYING);
  mwSfdStop(h);
  EXPECT_EQ(mwSfdGetStat(h), MWSFD_STAT_STOP);
  void* first = work_;
  MWPLY h2 = Create();
  EXPECT_NE(h2, nullptr);
  void* second = work_;
  EXPECT_EQ(Create(), nullptr);
  ee::Free(work_);
  work_ = nullptr;
  mwSfdDestroy(h);
  mwSfdDestroy(h2);
  ee::Free(first);
  ee::Free(second);
}

// Two identical runs of a stream and a movie write identical WAV files.
TEST(MediaOutput, IdenticalRunsWriteIdenticalWavFiles) {
  std::vector<std::vector<u8>> files;
  for (int run = 0; run < 2; ++run) {
    MediaDisc disc;
    disc.Put("movie.sfd", Movie());
    disc.Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(22050, 1, 11025, 300.0, 6000), 1, 22050));
    ASSERT_TRUE(disc.Mount());
    const std::string wav = disc.Scratch("run.wav");
    std::string error;
    ASSERT_TRUE(cri::UseWavSink(wav, &error)) << error;
    void* adx_work = ee::Malloc(kAdxtMinWorkSize + 64);
    ADXT a = ADXT_Create(2, adx_work, kAdxtMinWorkSize + 64);
    ADXT_SetOutVol(a, -30);
    ADXT_StartFname(a, "tone.adx");
    MwsfdCrePrm prm{1, 0x600000, 64, 48, 3, 1, nullptr, 0, 17, {0, 0, 0}};
    const int size = mwPlyCalcWorkCprmSfd(&prm);
    void* work = ee::Malloc(size);
    prm.work = work;
    prm.work_size = static_cast<u32>(size);
    MWPLY m = mwPlyCreateSofdec(&prm, &prm.work);
    mwPlySetAudioCh(m, 1);
    mwSfdStartFname(m, "movie.sfd");
    for (int i = 0; i < 45; ++i) disc.Frame();
    EXPECT_EQ(ADXT_GetStat(a), ADXT_STAT_PLAYEND);
    EXPECT_EQ(mwSfdGetStat(m), MWSFD_STAT_PLAYEND);
    cri::CloseAudioSink();
    files.push_back(testsupport::ReadFileBytes(wav));
    ADXT_Destroy(a);
    mwSfdDestroy(m);
    ee::Free(adx_work);
    ee::Free(work);
  }
  ASSERT_GT(files[0].size(), 44u + 45 * 800 * 4);
  EXPECT_TRUE(files[0] == files[1]);
}

}  // namespace
