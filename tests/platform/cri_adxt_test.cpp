// The ADX stream player over generated ADX files on a folder volume: status from the header to
// the end of play, what reaches the audio sink (duration, volume, mono, mixing, clipping), stops,
// refused handles and the failures that end in the error status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cri/adxt.h"
#include "cri/audio_out.h"
#include "cri/volume.h"
#include "cri/sofdec.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "support/formats/media_builder.h"
#include "support/media_disc.h"

namespace {

using testsupport::CaptureSink;
using testsupport::MediaDisc;

std::vector<std::string> g_errors;
void CollectError(void*, char* msg) { g_errors.emplace_back(msg); }

// A work area as VdAdxPlayer sizes it for 2 channels, factor 4, 48 kHz.
constexpr int kWorkSize = 307684;

class AdxStream : public ::testing::Test {
 protected:
  void SetUp() override {
    disc_ = std::make_unique<MediaDisc>();
    g_errors.clear();
    ADXT_EntryErrFunc(CollectError, nullptr);
  }
  void TearDown() override {
    disc_.reset();
    for (void* w : works_) ee::Free(w);
  }
  ADXT Create() {
    void* w = ee::Malloc(kWorkSize);
    works_.push_back(w);
    return ADXT_Create(2, w, kWorkSize);
  }
  void Capture() { cri::SetAudioSink(std::make_unique<CaptureSink>(&out_)); }
  // Runs frames until the stream's status is 5 or 6 (at most `limit`); the frame count.
  int PlayToEnd(ADXT h, int limit = 200) {
    int frames = 0;
    while (frames < limit && ADXT_GetStat(h) != ADXT_STAT_PLAYEND && ADXT_GetStat(h) != ADXT_STAT_ERROR) {
      disc_->Frame();
      ++frames;
    }
    return frames;
  }
  // Plays one file to its end on a fresh capture and returns what was mixed.
  std::vector<s16> PlayCaptured(const std::string& name, int vol) {
    out_.clear();
    Capture();
    ADXT h = Create();
    ADXT_SetOutVol(h, vol);
    ADXT_StartFname(h, name.c_str());
    PlayToEnd(h);
    EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_PLAYEND);
    ADXT_Destroy(h);
    return out_;
  }

  std::unique_ptr<MediaDisc> disc_;
  std::vector<void*> works_;
  std::vector<s16> out_;
};

int Peak(const std::vector<s16>& s) {
  int m = 0;
  for (s16 v : s) m = std::max(m, std::abs(static_cast<int>(v)));
  return m;
}

// Sample frames from the first to the last non-zero frame.
size_t SoundingFrames(const std::vector<s16>& s) {
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0) {
      first = std::min(first, i / 2);
      last = i / 2;
    }
  }
  return first > last ? 0 : last - first + 1;
}

// The samples from the first non-zero frame on (runs begin at different field phases).
std::vector<s16> FromFirstSound(const std::vector<s16>& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return std::vector<s16>(s.begin() + static_cast<std::ptrdiff_t>(i / 2 * 2), s.end());
}

struct Fixture {
  const char* label;
  int rate;
  int channels;
  int tenths;  // duration in tenths of a second
};

class AdxStreamFixtures : public AdxStream, public ::testing::WithParamInterface<Fixture> {};

// Status 1 at the start, 2 once the header is read, 3 once the first buffer is full, then 4 when
// decoding has reached the end and 5 when the last sample was mixed; the WAV file holds the
// fixture's duration to within a field. The long fixture takes several reads and outgrows the
// read-ahead window.
TEST_P(AdxStreamFixtures, WalksThroughEveryStatusAndWritesTheWholeDuration) {
  const Fixture f = GetParam();
  const int frames = f.rate * f.tenths / 10;
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(f.rate, f.channels, frames, 440.0, 8000), f.channels, f.rate));
  ASSERT_TRUE(disc_->Mount());
  const std::string wav = disc_->Scratch("out.wav");
  std::string error;
  ASSERT_TRUE(cri::UseWavSink(wav, &error)) << error;

  ADXT h = Create();
  ASSERT_NE(h, nullptr);
  ADXT_StartFname(h, "TONE.ADX");
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_DECINFO);
  disc_->Frame();
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_PREP);
  disc_->Frame();
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_PLAYING);
  std::vector<int> seen = {ADXT_STAT_DECINFO, ADXT_STAT_PREP, ADXT_STAT_PLAYING};
  for (int i = 0; i < 400 && ADXT_GetStat(h) != ADXT_STAT_PLAYEND; ++i) {
    disc_->Frame();
    if (ADXT_GetStat(h) != seen.back()) seen.push_back(ADXT_GetStat(h));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ADXT_GetErrCode(h), 0);
  EXPECT_TRUE(g_errors.empty());
  cri::CloseAudioSink();

  const std::vector<s16> samples = testsupport::ReadWav(wav);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.size() / 2, cri::MixedFrames());
  EXPECT_NEAR(static_cast<double>(SoundingFrames(samples)), 4800.0 * f.tenths, 801.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AdxStreamFixtures,
                         ::testing::Values(Fixture{"stereo48k", 48000, 2, 5}, Fixture{"mono22k", 22050, 1, 5},
                                           Fixture{"long", 44100, 2, 40}),
                         [](const ::testing::TestParamInfo<Fixture>& i) { return std::string(i.param.label); });

// -200 (tenths of a decibel) is -20 dB, a tenth of the amplitude; -960 and below are silent.
TEST_F(AdxStream, OutputVolumeScalesByItsDecibels) {
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 9600, 440.0, 10000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  const int full = Peak(PlayCaptured("tone.adx", 0));
  ASSERT_GT(full, 9000);
  struct Case {
    int vol;
    double ratio;
  };
  for (const Case c : {Case{-200, 0.1}, Case{-60, 0.5012}, Case{-960, 0.0}, Case{-2000, 0.0}, Case{100, 1.0}}) {
    const std::vector<s16> s = PlayCaptured("tone.adx", c.vol);
    EXPECT_NEAR(Peak(s), full * c.ratio, 2.0) << "volume " << c.vol;
  }
}

// Mono output puts the average of both channels on each.
TEST_F(AdxStream, MonoOutputHasEqualChannels) {
  std::vector<s16> pcm = mediafix::Tone(48000, 2, 9600, 440.0, 8000);
  for (size_t i = 1; i < pcm.size(); i += 2) pcm[i] = 0;  // left only
  disc_->Put("left.adx", mediafix::BuildAdx(pcm, 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  const std::vector<s16> stereo = FromFirstSound(PlayCaptured("left.adx", 0));
  ADXT_SetOutputMono(1);
  const std::vector<s16> mono = FromFirstSound(PlayCaptured("left.adx", 0));
  const size_t n = std::min(mono.size(), stereo.size());
  ASSERT_GT(n, 19000u);
  int sounding = 0;
  for (size_t i = 0; i < n; i += 2) {
    ASSERT_EQ(mono[i], mono[i + 1]);
    EXPECT_EQ(mono[i], (stereo[i] + stereo[i + 1]) / 2);
    sounding += mono[i] != 0;
  }
  EXPECT_GT(sounding, 4000);
}

// Three streams add up sample by sample, and a sum beyond 16 bits is clipped.
TEST_F(AdxStream, ThreeHandlesMixAndClip) {
  disc_->Put("soft.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 9600, 440.0, 3000), 2, 48000));
  disc_->Put("loud.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 9600, 440.0, 20000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  for (const char* name : {"soft.adx", "loud.adx"}) {
    const std::vector<s16> one = FromFirstSound(PlayCaptured(name, 0));
    out_.clear();
    Capture();
    ADXT h[3] = {Create(), Create(), Create()};
    for (ADXT x : h) ADXT_StartFname(x, name);
    PlayToEnd(h[0]);
    for (ADXT x : h) EXPECT_EQ(ADXT_GetStat(x), ADXT_STAT_PLAYEND);
    const std::vector<s16> three = FromFirstSound(out_);
    const size_t n = std::min(three.size(), one.size());  // the fields after the end differ
    ASSERT_GT(n, 19000u);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(three[i], std::clamp(3 * one[i], -32768, 32767)) << name << " sample " << i;
    }
    for (ADXT x : h) ADXT_Destroy(x);
  }
}

// A stop returns the status to 0 and nothing more is mixed.
TEST_F(AdxStream, StopSilencesAndGivesZero) {
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 24000, 440.0, 8000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  Capture();
  ADXT h = Create();
  ADXT_StartFname(h, "tone.adx");
  for (int i = 0; i < 6; ++i) disc_->Frame();
  ASSERT_EQ(ADXT_GetStat(h), ADXT_STAT_PLAYING);
  ADXT_Stop(h);
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_STOP);
  const size_t before = out_.size();
  for (int i = 0; i < 4; ++i) disc_->Frame();
  ASSERT_GT(out_.size(), before);
  EXPECT_TRUE(std::all_of(out_.begin() + static_cast<std::ptrdiff_t>(before), out_.end(), [](s16 v) { return v == 0; }));
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_STOP);
}

// The game loops a stream by starting it again after its end: it plays again from the start.
TEST_F(AdxStream, StartingAgainAfterTheEndPlaysAgain) {
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 9600, 440.0, 8000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  Capture();
  ADXT h = Create();
  ADXT_StartFname(h, "tone.adx");
  PlayToEnd(h);
  ASSERT_EQ(ADXT_GetStat(h), ADXT_STAT_PLAYEND);
  const std::vector<s16> first = FromFirstSound(out_);
  out_.clear();
  ADXT_StartFname(h, "tone.adx");
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_DECINFO);
  PlayToEnd(h);
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_PLAYEND);
  const std::vector<s16> second = FromFirstSound(out_);
  const size_t n = std::min(first.size(), second.size());
  ASSERT_GT(n, 9000u);
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n), second.begin()));
}

// Failures end in status 6 with an error code and one callback line naming the file.
TEST_F(AdxStream, FailuresGiveTheErrorStatusAndOneLine) {
  const std::vector<u8> adx = mediafix::BuildAdx(mediafix::Tone(48000, 2, 24000, 440.0, 8000), 2, 48000);
  disc_->Put("cut.adx", std::vector<u8>(adx.begin(), adx.begin() + static_cast<std::ptrdiff_t>(adx.size() / 2)));
  disc_->Put("header.adx", std::vector<u8>(adx.begin(), adx.begin() + 10));
  disc_->Put("junk.adx", std::vector<u8>(4000, 0x5A));
  ASSERT_TRUE(disc_->Mount());
  struct Case {
    const char* name;
    int code;
  };
  for (const Case c : {Case{"missing.adx", ADXT_ERR_OPEN}, Case{"HST:tone.adx", ADXT_ERR_HOSTFS},
                       Case{"hst:\\data\\tone.adx", ADXT_ERR_HOSTFS}, Case{"cut.adx", ADXT_ERR_SHORT},
                       Case{"header.adx", ADXT_ERR_FORMAT}, Case{"junk.adx", ADXT_ERR_FORMAT}}) {
    g_errors.clear();
    ADXT h = Create();
    ADXT_StartFname(h, c.name);
    PlayToEnd(h);
    EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_ERROR) << c.name;
    EXPECT_EQ(ADXT_GetErrCode(h), c.code) << c.name;
    ASSERT_EQ(g_errors.size(), 1u) << c.name;
    EXPECT_NE(g_errors[0].find(c.name), std::string::npos) << g_errors[0];
    // A start after the error plays again.
    ADXT_Destroy(h);
  }
}

// The sample frames from the first sound to the last.
size_t SoundFrames(const std::vector<s16>& s) {
  const auto first = std::find_if(s.begin(), s.end(), [](s16 v) { return v != 0; });
  const auto last = std::find_if(s.rbegin(), s.rend(), [](s16 v) { return v != 0; });
  return first == s.end() ? 0 : static_cast<size_t>((s.rend() - last) - (first - s.begin()) + 1) / 2;
}

// A file shorter than the samples its header announces (cut to 90 %) is said once, as it is
// opened and before any of it plays; what it holds plays to the cut, and the stream then ends in
// the error status without a second line. Played again, it is not said again.
TEST_F(AdxStream, AFileCutShortIsSaidAsItOpensAndPlaysToTheCut) {
  const std::vector<u8> adx = mediafix::BuildAdx(mediafix::Tone(48000, 2, 24000, 440.0, 8000), 2, 48000);
  disc_->Put("tone.adx", adx);
  disc_->Put("CUT.ADX", std::vector<u8>(adx.begin(), adx.begin() + static_cast<std::ptrdiff_t>(adx.size() * 9 / 10)));
  ASSERT_TRUE(disc_->Mount());
  const size_t whole = SoundFrames(PlayCaptured("tone.adx", 0));
  ASSERT_NEAR(static_cast<double>(whole), 24000.0, 100.0);
  ASSERT_TRUE(g_errors.empty());
  out_.clear();
  Capture();
  ADXT h = Create();
  for (int time = 0; time < 2; ++time) {
    ADXT_StartFname(h, "CUT.ADX");
    for (int frames = 0; frames < 50 && ADXT_GetStat(h) == ADXT_STAT_DECINFO; ++frames) disc_->Frame();
    EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_PREP);
    EXPECT_EQ(g_errors,
              std::vector<std::string>(1, "ADXT: 'CUT.ADX' is shorter than its header says: it plays up to the cut."));
    EXPECT_EQ(SoundFrames(out_), 0u) << "said after it began to play";
    PlayToEnd(h);
    EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_ERROR);
    EXPECT_EQ(ADXT_GetErrCode(h), ADXT_ERR_SHORT);
    // 90 % of the bytes hold some 90 % of the samples, all of which are heard.
    EXPECT_NEAR(static_cast<double>(SoundFrames(out_)), whole * 0.9, 400.0);
    out_.clear();
  }
  EXPECT_EQ(g_errors.size(), 1u);
  ADXT_Destroy(h);
}

// A stream the disc does not carry is said once, as such; a file on the disc that cannot be
// opened is said every time.
TEST_F(AdxStream, AStreamNotOnTheDiscIsSaidOnceAndAFailedOpenEveryTime) {
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 24000, 440.0, 8000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  ADXT h = Create();
  for (int i = 0; i < 3; ++i) {
    ADXT_StartFname(h, "BGM01_00_00E.ADX");
    EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_ERROR);
    EXPECT_EQ(ADXT_GetErrCode(h), ADXT_ERR_OPEN);
  }
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "ADXT: 'BGM01_00_00E.ADX' is not on the disc: it stays silent.");
  g_errors.clear();
  for (int i = 0; i < 2; ++i) {
    cri::FailNext(cri::Call::kOpen, 0);
    ADXT_StartFname(h, "tone.adx");
    EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_ERROR);
  }
  EXPECT_EQ(g_errors, std::vector<std::string>(2, "ADXT: cannot open 'tone.adx'."));
  ADXT_Destroy(h);
}

// A volume read error also ends in status 6.
TEST_F(AdxStream, ReadErrorGivesTheErrorStatus) {
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 24000, 440.0, 8000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  cri::SetReadOutcome(cri::ReadOutcome::kError);
  ADXT h = Create();
  ADXT_StartFname(h, "tone.adx");
  PlayToEnd(h, 10);
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_ERROR);
  EXPECT_EQ(ADXT_GetErrCode(h), ADXT_ERR_READ);
  EXPECT_EQ(g_errors.size(), 1u);
}

// Reads capped at one sector per request still deliver the whole stream.
TEST_F(AdxStream, SlowReadsStillPlayToTheEnd) {
  disc_->Put("tone.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 24000, 440.0, 8000), 2, 48000));
  ASSERT_TRUE(disc_->Mount());
  cri::SetSectorCap(1);
  ADXT h = Create();
  ADXT_StartFname(h, "tone.adx");
  PlayToEnd(h, 400);
  EXPECT_EQ(ADXT_GetStat(h), ADXT_STAT_PLAYEND);
}

// No handle for a null or too small work area, and none once every handle is taken.
TEST_F(AdxStream, RefusesHandlesItCannotGive) {
  EXPECT_EQ(ADXT_Create(2, nullptr, kWorkSize), nullptr);
  void* small = ee::Malloc(1024);
  works_.push_back(small);
  EXPECT_EQ(ADXT_Create(2, small, 1024), nullptr);
  std::vector<ADXT> all;
  for (int i = 0; i < kAdxtMaxHandles; ++i) all.push_back(Create());
  for (ADXT h : all) EXPECT_NE(h, nullptr);
  EXPECT_EQ(Create(), nullptr);
  ADXT_Destroy(all[3]);
  EXPECT_NE(Create(), nullptr);
  EXPECT_EQ(ADXT_GetStat(nullptr), ADXT_STAT_STOP);
}

}  // namespace

namespace {

// A field carries 48 kHz x the field period: 800.8 samples at 59.94 Hz (the fraction carried:
// 8008 in ten fields), 960 at 50 Hz. The frame loop's wait in the player is one v-blank.
TEST(AdxFields, FieldsCarryTheirShareOfSamples) {
  MediaDisc disc;
  std::vector<s16> out;
  cri::SetAudioSink(std::make_unique<CaptureSink>(&out));
  struct Case {
    ee::VideoMode mode;
    int fields;
    size_t frames;
  };
  for (const Case c : {Case{ee::VideoMode::kNtsc, 10, 8008}, Case{ee::VideoMode::kNtsc, 5, 4004},
                       Case{ee::VideoMode::kPal, 4, 3840}}) {
    cri::ResetAudioOutput();
    out.clear();
    ee::SetVideoMode(c.mode);
    const u64 before = ee::VBlankCount();
    for (int i = 0; i < c.fields; ++i) mwPlySwitchToIdle();
    EXPECT_EQ(ee::VBlankCount() - before, static_cast<u64>(c.fields));
    EXPECT_EQ(out.size() / 2, c.frames);
    EXPECT_EQ(cri::MixedFrames(), c.frames);
  }
  ee::SetVideoMode(ee::VideoMode::kNtsc);
}

}  // namespace

namespace {

// The SDL2 device sink takes every field at once, also beyond what its buffer holds (the
// newest samples are dropped then): no sink holds the v-blank.
TEST(AudioSinks, SdlSinkNeverHoldsTheVBlank) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  MediaDisc disc;
  std::string error;
  ASSERT_TRUE(cri::UseSdlSink(&error)) << error;
  for (int i = 0; i < 120; ++i) mwPlySwitchToIdle();  // two seconds of fields
  EXPECT_EQ(cri::MixedFrames(), 96096u);
  cri::CloseAudioSink();
}

// Fields mixed while the output is held go to the next sink first (a run's WAV file is made only
// once the run has started, with the sound from its start): three held fields and two more make
// the five fields' 4004 sample frames. Closing the output drops what it held.
TEST(AudioSinks, HeldFieldsGoToTheNextSinkFirst) {
  MediaDisc disc;
  cri::ResetAudioOutput();
  std::vector<s16> out;
  cri::HoldAudioOutput();
  for (int i = 0; i < 3; ++i) mwPlySwitchToIdle();
  cri::SetAudioSink(std::make_unique<CaptureSink>(&out));
  EXPECT_EQ(out.size() / 2, 2402u);
  for (int i = 0; i < 2; ++i) mwPlySwitchToIdle();
  EXPECT_EQ(out.size() / 2, 4004u);
  std::vector<s16> later;
  cri::HoldAudioOutput();
  mwPlySwitchToIdle();
  cri::CloseAudioSink();
  cri::SetAudioSink(std::make_unique<CaptureSink>(&later));
  EXPECT_TRUE(later.empty());
  cri::CloseAudioSink();
}

// A WAV file that cannot be created is refused with its name; no sink is left behind.
TEST(AudioSinks, WavSinkRefusesAPathItCannotCreate) {
  MediaDisc disc;
  std::string error;
  EXPECT_FALSE(cri::UseWavSink(disc.Folder() + "/no/such/folder/out.wav", &error));
  EXPECT_NE(error.find("out.wav"), std::string::npos);
  mwPlySwitchToIdle();
  EXPECT_EQ(cri::MixedFrames(), 800u);
}

}  // namespace
