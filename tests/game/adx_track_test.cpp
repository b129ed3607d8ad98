// The streamed-audio tracks over the real stream players on a folder volume of generated ADX
// files: track choice, start, loop and end, fade-out, pause volume, the automatic stage music,
// the voice track, and the stream player's own handle, volume and work size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cri/audio_out.h"
#include "game/adx_control.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "game/sound_cont.h"
#include "game_fixture.h"
#include "support/formats/media_builder.h"
#include "support/media_disc.h"

namespace {

using testsupport::MediaDisc;

// A player for two channels, factor 4 and 48 kHz needs 307,684 bytes of work, more than the heaps
// of kTestLargeHeap and kTestSmallHeap can give, as a later test shows. Three such players need
// 923,052 bytes, which fit in these 2 MiB.
constexpr u32 kLargeHeap = 0x200000;
constexpr u32 kSmallHeap = 0x10000;

// A tone of `seconds`, as an ADX file.
std::vector<u8> Tone(double seconds) {
  // The product is cut to whole sample frames: 0.1 seconds gives 4,800, about six fields at 800
  // sample frames a field.
  const int frames = static_cast<int>(48000 * seconds);
  return mediafix::BuildAdx(mediafix::Tone(48000, 2, frames, 440.0, 8000), 2, 48000);
}

// Gives each test larger heaps, an empty track controller and a volume that is not mounted until
// Disc is called. Requests alone work without a volume; tests that play a stream call Disc first,
// then advance time through Frame.
class AdxTracks : public GameHeapTest {
 protected:
  void SetUp() override {
    disc_ = std::make_unique<MediaDisc>();
    GameHeapTest::SetUp();
    // The base class has already set up its own heaps, so they are closed before the larger ones
    // take their place.
    gameSystem->_ExitHeap();
    gameSystem->_InitHeap(kLargeHeap, kSmallHeap);
    ac_ = new AdxControll;
    gameSystem->_SetAdxControll(ac_);
    ScreenRecorder::Install();
  }
  void TearDown() override {
    ScreenRecorder::Remove();
    // The game system lets go of the controller before it is deleted, so that nothing reaches a
    // dangling pointer through it during the rest of the teardown.
    gameSystem->_SetAdxControll(nullptr);
    delete ac_;
    GameHeapTest::TearDown();
    // The volume is made before the base set-up and goes last, so it outlives whatever could still
    // be streaming from it.
    disc_.reset();
  }
  // Writes the files and mounts the volume.
  void Disc(const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
    for (const auto& [name, bytes] : files) disc_->Put(name, bytes);
    // A failed mount ends only this helper, not the calling test: the failure is recorded and the
    // test runs on without a volume.
    ASSERT_TRUE(disc_->Mount());
  }
  // One frame as the loop runs it: the track server, then the frame's end (v-blank, server).
  void Frame() {
    gameSystem->AdxTrackServer();
    disc_->Frame();
  }
  // Runs frames until the track's main mode is `mode` (at most `limit`); the frames run.
  int RunUntilMode(s8 track, s32 mode, int limit = 300) {
    int n = 0;
    // The track is looked up afresh each time because the server may delete it during a frame.
    // Reaching the limit or losing the track is no failure here, so callers check the mode
    // themselves afterwards.
    while (n < limit && ac_->GetTrack(track) && ac_->GetTrack(track)->GetMainMode() != mode) {
      Frame();
      ++n;
    }
    return n;
  }
  // Reads the volume the stream handle holds, where the track's GetVolume gives the task's own
  // value. There is no null check: the track must exist and have its player, which it gets in a
  // frame after the request and not in the request itself.
  int OutVolume(s8 track) { return ADXT_GetOutVol(ac_->GetTrack(track)->GetPlayer()->GetHandle()); }

  std::unique_ptr<MediaDisc> disc_;
  AdxControll* ac_ = nullptr;
};

TEST_F(AdxTracks, ANegativeTrackTakesTheFirstFreeOneAndRefusesWhenNoneIs) {
  // The last argument is the track, and a negative one asks for a free track. The second argument
  // is 1 for a looping track and 0 for one that ends. No volume is mounted, since a request only
  // sets up the track.
  EXPECT_EQ(AdxRequest("a.adx", 1, 1, 0), 0);
  EXPECT_EQ(AdxRequest("b.adx", 1, 1, 1), 1);
  EXPECT_EQ(AdxRequest("c.adx", 1, 1, -1), 2);
  EXPECT_EQ(ac_->GetLastTrack(), 2);
  EXPECT_EQ(AdxRequest("d.adx", 1, 1, -1), -1);
  // The refused request must not have replaced a track that was already taken.
  for (s8 t = 0; t < ADX_TRACKS; ++t) EXPECT_STRNE(ac_->GetTrack(t)->GetFileName(), "d.adx");
  // A busy track named directly is replaced; a track past 2 is refused.
  EXPECT_EQ(AdxRequest("e.adx", 0, 1, 1), 1);
  EXPECT_STREQ(ac_->GetTrack(1)->GetFileName(), "e.adx");
  EXPECT_EQ(AdxRequest("f.adx", 0, 1, 3), -1);
}

TEST_F(AdxTracks, InvalidTracksAnswerNeutrally) {
  for (s8 t : {s8{3}, s8{-1}, s8{100}}) {
    SCOPED_TRACE(static_cast<int>(t));
    EXPECT_EQ(GetAdxTrackStatus(t), -1);
    EXPECT_EQ(AdxIsFreeTrack(t), 0);
    EXPECT_EQ(AdxSetVolume(t, -100), 0);
    EXPECT_EQ(AdxSetFadeOut(t, 10), 0);
  }
  // An empty track has the same status, -1, as an invalid one; only AdxIsFreeTrack tells the two
  // apart.
  EXPECT_EQ(GetAdxTrackStatus(0), -1);  // empty
  EXPECT_EQ(AdxIsFreeTrack(0), 1);
  EXPECT_EQ(AdxSetVolume(0, -100), 0);
}

TEST_F(AdxTracks, AStreamStartsAndPlaysUnderItsUpperCasedVolumeName) {
  Disc({{"bgm01_00_00t.adx", Tone(1.0)}});
  ASSERT_EQ(AdxRequest("/data/bgm01_00_00t.adx", 0, 1, 0), 0);
  // The track keeps the full path, with slashes turned into backslashes; prefix and case are
  // changed only in the name used on the volume.
  EXPECT_STREQ(ac_->GetTrack(0)->GetFileName(), "\\data\\bgm01_00_00t.adx");
  Frame();
  EXPECT_EQ(ac_->GetTrack(0)->GetMainMode(), ADX_MODE_STARTING);
  RunUntilMode(0, ADX_MODE_PLAYING);
  EXPECT_EQ(ac_->GetTrack(0)->GetMainMode(), ADX_MODE_PLAYING);
  EXPECT_EQ(GetAdxTrackStatus(0), ADXT_STAT_PLAYING);
}

TEST_F(AdxTracks, VolumeNamesLoseHostAndDataPrefixesAndAreUpperCased) {
  struct Case {
    const char* stored;
    const char* played;
  };
  const Case cases[] = {
      {"HST:\\data\\bgm.adx", "BGM.ADX"}, {"\\data\\se\\v.adx", "SE\\V.ADX"}, {"data\\x.adx", "DATA\\X.ADX"},
      {"\\DATA\\y.adx", "\\DATA\\Y.ADX"}, {"\\data\\HST:z.adx", "HST:Z.ADX"}, {"", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    AdxPlayerTask::VolumeName(c.stored, out, sizeof out);
    EXPECT_STREQ(out, c.played) << c.stored;
  }
}

TEST_F(AdxTracks, ALoopingTrackRestartsThroughStartAndStarting) {
  Disc({{"loop.adx", Tone(0.1)}});
  AdxRequest("loop.adx", 1, 1, 0);
  // Holds changes of mode only, not one entry a frame. It begins with STARTING because the first
  // frame has already left START. The tone lasts about six fields, so 120 frames leave ample room
  // for two rounds.
  std::vector<s32> modes;
  for (int i = 0; i < 120; ++i) {
    Frame();
    const s32 m = ac_->GetTrack(0)->GetMainMode();
    if (modes.empty() || modes.back() != m) modes.push_back(m);
  }
  ASSERT_GE(modes.size(), 6u);
  const std::vector<s32> want = {ADX_MODE_STARTING, ADX_MODE_PLAYING, ADX_MODE_START,
                                 ADX_MODE_STARTING, ADX_MODE_PLAYING, ADX_MODE_START};
  EXPECT_EQ(std::vector<s32>(modes.begin(), modes.begin() + 6), want);
  EXPECT_EQ(AdxIsFreeTrack(0), 0);
}

TEST_F(AdxTracks, AOneShotTrackEndsAndIsDeleted) {
  Disc({{"once.adx", Tone(0.1)}});
  AdxRequest("once.adx", 0, 1, 2);
  RunUntilMode(2, ADX_MODE_FINISHED);
  // A finished track still exists for one more pass of the track server, so its last mode can be
  // read before it is deleted.
  ASSERT_NE(ac_->GetTrack(2), nullptr);
  EXPECT_EQ(ac_->GetTrack(2)->GetMainMode(), ADX_MODE_FINISHED);
  Frame();
  EXPECT_EQ(AdxIsFreeTrack(2), 1);
}

TEST_F(AdxTracks, FadeOutStepsToTheFloorThenEndsTheTrackAndTheMixFallsSilent) {
  Disc({{"long.adx", Tone(3.0)}});
  const std::string wav = disc_->Scratch("fade.wav");
  std::string error;
  // The sink is put in place before the request so that the recording covers the whole playback.
  ASSERT_TRUE(cri::UseWavSink(wav, &error)) << error;
  AdxRequest("long.adx", 1, 1, 0);
  RunUntilMode(0, ADX_MODE_PLAYING);
  for (int i = 0; i < 10; ++i) Frame();
  ASSERT_EQ(AdxSetFadeOut(0, 30), 1);
  AdxPlayerTask* t = ac_->GetTrack(0);
  EXPECT_EQ(t->GetMainMode(), ADX_MODE_FADING);
  for (int i = 1; i <= 30; ++i) {
    Frame();
    // The step is 960 / 30 = 32 a frame: -32 after the first frame, -960 after the thirtieth.
    ASSERT_EQ(t->GetVolume(), std::max(-32 * i, -960)) << i;
    ASSERT_EQ(OutVolume(0), t->GetVolume());
  }
  EXPECT_EQ(t->GetVolume(), -960);
  EXPECT_EQ(t->GetMainMode(), ADX_MODE_FADING);
  Frame();  // the floor ends the track
  EXPECT_EQ(t->GetMainMode(), ADX_MODE_FINISHED);
  EXPECT_EQ(AdxIsFreeTrack(0), 0);
  Frame();  // and the next pass deletes it
  EXPECT_EQ(AdxIsFreeTrack(0), 1);
  for (int i = 0; i < 10; ++i) Frame();
  // The sink is closed before the recording is read back.
  cri::CloseAudioSink();
  const std::vector<s16> mix = testsupport::ReadWav(wav);
  // About 800 sample frames a field: the tone is heard before the fade, nothing at its end.
  ASSERT_GT(mix.size(), 2u * 800 * 50);
  // The loudest sample, without sign, in a half-open range of the interleaved stereo mix. Indices
  // count single samples, hence the 2 x 800 for each field.
  const auto peak = [&](size_t from, size_t to) {
    int m = 0;
    for (size_t i = from; i < to; ++i) m = std::max(m, std::abs(static_cast<int>(mix[i])));
    return m;
  };
  // Since the fade was requested 30 + 1 + 1 + 10 = 42 frames have run, so the fade begins 42
  // fields before the end. With the five fields looked at before it that makes 47, and the size
  // check above for 50 keeps the subtraction from wrapping.
  const size_t fade_start = mix.size() - 2u * 800 * 42;
  EXPECT_GT(peak(fade_start - 2 * 800 * 5, fade_start), 4000);
  EXPECT_EQ(peak(mix.size() - 2u * 800 * 10, mix.size()), 0);
}

TEST_F(AdxTracks, FadeOutWhileStartingDoesNothing) {
  Disc({{"long.adx", Tone(1.0)}});
  AdxRequest("long.adx", 1, 1, 0);
  AdxPlayerTask* t = ac_->GetTrack(0);
  // The answer is 1 although nothing fades: it does not tell whether a fade has begun.
  EXPECT_EQ(AdxSetFadeOut(0, 30), 1);
  EXPECT_EQ(t->GetMainMode(), ADX_MODE_START);
  Frame();
  ASSERT_EQ(t->GetMainMode(), ADX_MODE_STARTING);
  AdxSetFadeOut(0, 30);
  EXPECT_EQ(t->GetMainMode(), ADX_MODE_STARTING);
  RunUntilMode(0, ADX_MODE_PLAYING);
  Frame();
  // Volume 0 after a frame of playing shows that neither earlier request was kept for later.
  EXPECT_EQ(t->GetVolume(), 0);
}

TEST_F(AdxTracks, PauseLowersEveryTrackAndResumeRestoresTheEarlierVolume) {
  Disc({{"a.adx", Tone(1.0)}, {"b.adx", Tone(1.0)}});
  AdxRequest("a.adx", 1, 1, 0);
  AdxRequest("b.adx", 1, 1, 1);
  // One frame gives both tracks their players, without which OutVolume could not read a handle.
  Frame();
  AdxSetVolume(0, -200);
  AdxSetVolume(1, 0);
  AllAdxPauseVolume();
  // The pause takes 100 off each track's own volume: -200 becomes -300 and 0 becomes -100.
  EXPECT_EQ(OutVolume(0), -300);
  EXPECT_EQ(OutVolume(1), -100);
  AdxSetVolume(0, -500);
  EXPECT_EQ(OutVolume(0), -500);
  AllAdxResumeVolume();
  // Resuming brings back the volume from before the pause, -200, and drops the -500 set during it.
  EXPECT_EQ(OutVolume(0), -200);
  EXPECT_EQ(OutVolume(1), 0);
  EXPECT_EQ(ac_->GetTrack(0)->GetVolume(), -200);
}

TEST_F(AdxTracks, APausedFadeHoldsUntilAnotherFadeEndsThePause) {
  Disc({{"long.adx", Tone(2.0)}});
  AdxRequest("long.adx", 1, 1, 0);
  RunUntilMode(0, ADX_MODE_PLAYING);
  AdxPlayerTask* t = ac_->GetTrack(0);
  AdxSetFadeOut(0, 30);
  Frame();
  EXPECT_EQ(t->GetVolume(), -32);
  AllAdxPauseVolume();
  // The pause takes its 100 off the volume the fade has reached: -32 - 100 = -132.
  EXPECT_EQ(t->GetVolume(), -132);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(t->GetVolume(), -132);
  EXPECT_EQ(t->GetMainMode(), ADX_MODE_FADING);
  AdxSetFadeOut(0, 2);  // (-960 + 132) / 2 a frame
  Frame();
  // The new step starts from the paused volume: -828 / 2 = -414, and -132 - 414 = -546.
  EXPECT_EQ(t->GetVolume(), -546);
}

TEST_F(AdxTracks, AMissingStreamShowsTheErrorStatus) {
  Disc({});
  AdxRequest("none.adx", 0, 1, 1);
  Frame();
  Frame();
  EXPECT_EQ(GetAdxTrackStatus(1), ADXT_STAT_ERROR);
  // A failed stream does not end its track: the mode stays at STARTING, so only the status shows
  // the error.
  EXPECT_EQ(ac_->GetTrack(1)->GetMainMode(), ADX_MODE_STARTING);
}

// Bosses wait on the voice track (2): a voice that has not started or still plays keeps them
// waiting; an empty track, an ended voice and a failed one do not.
TEST_F(AdxTracks, TheEnemyVoiceEndTestWaitsOnlyForAVoiceStillToCome) {
  Disc({{"voice.adx", Tone(0.5)}});
  EXPECT_EQ(GetAdxTrackStatus(2), -1);
  EXPECT_EQ(obAdxEndCheckEnemy(), 1);
  ASSERT_EQ(AdxRequest("voice.adx", 0, 1, 2), 2);
  // A requested voice has the status STOP until it starts, which counts as still to come; an empty
  // track has -1 and does not.
  EXPECT_EQ(GetAdxTrackStatus(2), ADXT_STAT_STOP);
  EXPECT_EQ(obAdxEndCheckEnemy(), 0);
  // Each status the voice passes through on its way to its end, seen frame by frame.
  std::vector<int> seen;
  for (int n = 0; n < 300 && ac_->GetTrack(2) && GetAdxTrackStatus(2) != ADXT_STAT_PLAYEND; ++n) {
    Frame();
    const int status = GetAdxTrackStatus(2);
    // Other statuses on the way to playing are passed over, so the list holds just these two.
    if (status == ADXT_STAT_PLAYING || status == ADXT_STAT_PLAYEND) {
      if (seen.empty() || seen.back() != status) seen.push_back(status);
      EXPECT_EQ(obAdxEndCheckEnemy(), status == ADXT_STAT_PLAYEND ? 1 : 0) << status;
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{ADXT_STAT_PLAYING, ADXT_STAT_PLAYEND}));
  AdxRequest("missing.adx", 0, 1, 2);
  Frame();
  Frame();
  EXPECT_EQ(GetAdxTrackStatus(2), ADXT_STAT_ERROR);
  EXPECT_EQ(obAdxEndCheckEnemy(), 1);
}

TEST_F(AdxTracks, DeletingTracksFreesThemAndTheirPlayers) {
  Disc({{"a.adx", Tone(1.0)}});
  AdxRequest("a.adx", 1, 1, 0);
  // The same file runs on two tracks, so deleting one must leave the other alone.
  AdxRequest("a.adx", 1, 1, 2);
  Frame();
  EXPECT_EQ(AdxTrackDelete(0), 1);
  EXPECT_EQ(AdxIsFreeTrack(0), 1);
  EXPECT_EQ(AdxIsFreeTrack(2), 0);
  EXPECT_EQ(AdxTrackAllDelete(), 1);
  EXPECT_EQ(AdxIsFreeTrack(2), 1);
}

// --- automatic stage music ---

TEST_F(AdxTracks, TheStageMusicTableHoldsSixtyTwoRows) {
  int rows = 0;
  // A row with stage -1 ends the table and is not counted.
  for (const AutoSoundRow* r = _AutoSoundMap; r->stage != -1; ++r) {
    ++rows;
    EXPECT_EQ(r->volume, 0);
    EXPECT_EQ(r->track, r->kind == AUTO_SOUND_MUSIC ? 0 : 1) << r->file;
    EXPECT_TRUE(r->kind == AUTO_SOUND_MUSIC || r->kind == AUTO_SOUND_AMBIENCE);
  }
  EXPECT_EQ(rows, 62);
}

TEST_F(AdxTracks, StageAreasStartTheirMusicAndAmbience) {
  struct Case {
    s16 stage, area, kind;
    // 1 when the table has a row for the stage and area, 0 when stage 99 had to stand in. With
    // AUTO_SOUND_ANY one row of either kind is enough: stage 5, area 2 starts its ambience and
    // leaves the music track empty.
    int answer;
    const char* track0;  // null: empty
    const char* track1;
  };
  const Case cases[] = {
      {1, 0, AUTO_SOUND_ANY, 1, "bgm01_00_00t.adx", "bgm01_00_00e.adx"},
      {1, 1, AUTO_SOUND_MUSIC, 1, "bgm00_00_03t.adx", nullptr},
      {2, 3, AUTO_SOUND_AMBIENCE, 1, nullptr, "bgm02_00_01e.adx"},
      {6, 3, AUTO_SOUND_ANY, 1, "bgm06_03_00t.adx", "bgm06_00_00e.adx"},
      {8, 2, AUTO_SOUND_MUSIC, 1, "bgm08_00_00t.adx", nullptr},
      // no music row for stage 5, area 2: stage 99 answers
      {5, 2, AUTO_SOUND_MUSIC, 0, "bgm01_00_00t.adx", nullptr},
      {5, 2, AUTO_SOUND_ANY, 1, nullptr, "bgm05_00_00e.adx"},
      {9, 0, AUTO_SOUND_ANY, 0, "bgm01_00_00t.adx", "bgm01_00_00e.adx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stage) + "/" + std::to_string(c.area) + "/" + std::to_string(c.kind));
    // Tracks from the case before would otherwise pass for ones this request started.
    AdxTrackAllDelete();
    EXPECT_EQ(RequestAutoMapADX(c.stage, c.area, 7, c.kind), c.answer);
    for (s8 t : {s8{0}, s8{1}}) {
      const char* want = t == 0 ? c.track0 : c.track1;
      AdxPlayerTask* task = ac_->GetTrack(t);
      if (!want) {
        EXPECT_EQ(task, nullptr);
        continue;
      }
      ASSERT_NE(task, nullptr);
      EXPECT_STREQ(task->GetFileName(), want);
    }
    EXPECT_EQ(AdxIsFreeTrack(2), 1);
  }
}

TEST_F(AdxTracks, StageMusicLoopsFromTheVolume) {
  Disc({{"bgm01_00_00t.adx", Tone(0.1)}, {"bgm01_00_00e.adx", Tone(0.1)}});
  ASSERT_EQ(RequestAutoMapADX(1, 0, 0, AUTO_SOUND_ANY), 1);
  RunUntilMode(0, ADX_MODE_PLAYING);
  EXPECT_EQ(ac_->GetTrack(1)->GetMainMode(), ADX_MODE_PLAYING);
  // Looping: the end of the stream starts it again instead of ending the track.
  RunUntilMode(0, ADX_MODE_START);
  EXPECT_EQ(ac_->GetTrack(0)->GetMainMode(), ADX_MODE_START);
}

// --- voices ---

TEST_F(AdxTracks, VoicesReplaceTrackTwoByLanguage) {
  struct Case {
    u8 voice;
    u32 id;
    const char* name;
  };
  // Voice 0 gives the prefix j, 1 and 2 give e. The number is padded to six digits, so 12 becomes
  // 000012, while a longer one such as 1234567 is kept whole.
  const Case cases[] = {{1, 12, "e000012.adx"}, {0, 345678, "j345678.adx"}, {2, 1234567, "e1234567.adx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRecorder::Text().clear();
    // Track 2 is taken beforehand so that the voice has to replace a busy track.
    AdxRequest("busy.adx", 1, 1, 2);
    gameSystem->SetVoice(c.voice);
    EXPECT_EQ(EnemyVoiceAdxRequest(c.id, 0), 2);
    ASSERT_NE(ac_->GetTrack(2), nullptr);
    EXPECT_STREQ(ac_->GetTrack(2)->GetFileName(), c.name);
    // The request also draws the file name on the screen at 16,16.
    EXPECT_EQ(ScreenRecorder::Text(), std::string("16,16:") + c.name + ";");
  }
}

// --- stream player ---

TEST_F(AdxTracks, PlayerWorkIsSizedFromChannelsFactorAndRate) {
  // The sum splits like the mono one below: 2 x 16,576 for the channels, 134 sectors of 2,048
  // (274,432) and 100.
  EXPECT_EQ(VdAdxPlayer::WorkSize(2, 4, 48000), 307684u);
  // 1 channel, factor 1, 44.1 kHz: 44 x 25,000 / 44 x 2 = 50,000, whole sectors 51,200.
  EXPECT_EQ(VdAdxPlayer::WorkSize(1, 1, 44100), 16576u + 51200u + 100u);
  VdAdxPlayer p;
  ASSERT_EQ(p.createHandle(2, 4, 48000), 1);
  EXPECT_EQ(p.GetWorkSize(), 307684u);
  EXPECT_NE(p.GetHandle(), nullptr);
  ASSERT_EQ(p.createHandle(2, 4, 48000), 1);  // the old handle and work go first
}

TEST_F(AdxTracks, PlayerWorkThatTheHeapCannotHoldMakesNoHandle) {
  // Goes back to the small heap sizes, in which the 307,684 bytes of work find no room.
  gameSystem->_ExitHeap();
  gameSystem->_InitHeap(kTestLargeHeap, kTestSmallHeap);
  VdAdxPlayer p;
  EXPECT_EQ(p.createHandle(2, 4, 48000), 0);
  EXPECT_EQ(p.GetHandle(), nullptr);
  // A track without a player stays in its start mode and tries again.
  AdxRequest("a.adx", 1, 1, 0);
  Frame();
  EXPECT_EQ(ac_->GetTrack(0)->GetMainMode(), ADX_MODE_START);
  EXPECT_EQ(ac_->GetTrack(0)->GetPlayer(), nullptr);
}

TEST_F(AdxTracks, PlayerVolumeIsClampedToItsRange) {
  VdAdxPlayer p;
  ASSERT_EQ(p.createHandle(2, 4, 48000), 1);
  // The range is -960 to 0, and its lower end is also the floor of a fade-out.
  const std::pair<int, int> cases[] = {{100, 0}, {-2000, -960}, {-300, -300}, {0, 0}, {-960, -960}};
  for (const auto& [set, got] : cases) {
    p.setOutVolume(set);
    EXPECT_EQ(ADXT_GetOutVol(p.GetHandle()), got) << set;
  }
}

TEST_F(AdxTracks, APlayerWithoutAHandleAnswersNeutrally) {
  VdAdxPlayer p;
  // Without a handle decode answers true while the other calls answer 0; only the attempt to play
  // prints a message.
  EXPECT_TRUE(p.decode());
  EXPECT_EQ(p.getStatus(), 0);
  EXPECT_EQ(p.getErrorCode(), 0);
  EXPECT_EQ(p.playStartFname("a.adx"), 0);
  EXPECT_NE(Printed().find("adx handle is not create\n"), std::string::npos);
}

// Uses no fixture, so there is no game system; the first check also catches a test before it that
// left one behind.
TEST(AdxAccessors, AnswerNeutrallyWithoutAGameSystem) {
  ASSERT_EQ(gameSystem, nullptr);
  // This 0 is also the answer for a request placed on track 0, so the value alone does not prove
  // that a track was taken.
  EXPECT_EQ(AdxRequest("a.adx", 1, 1, 0), 0);
  EXPECT_EQ(GetAdxTrackStatus(0), -1);
  EXPECT_EQ(AdxIsFreeTrack(0), 0);
  EXPECT_EQ(AdxTrackDelete(0), 0);
  EXPECT_EQ(AdxTrackAllDelete(), 0);
  EXPECT_EQ(EnemyVoiceAdxRequest(1, 0), 0);
  // The answer is 1 although no track can start here, so it is no proof that music plays.
  EXPECT_EQ(RequestAutoMapADX(1, 0, 0, AUTO_SOUND_ANY), 1);
}

}  // namespace
