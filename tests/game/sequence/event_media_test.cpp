// The event commands for streamed voice and movies run by the event scheduler over generated ADX
// and movie files: the file names, the clock held while a stream or movie starts, the failures
// that end the wait, busy and free tracks, and a movie event played end to end.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "cri/volume.h"
#include "event_fixture.h"
#include "game/frontend/vd_player.h"
#include "gs/gs.h"
#include "game/stage/stage_cntl.h"
#include "game/vib_control.h"
#include "iop/input_source.h"
#include "iop/libpad.h"
#include "kaldo/kd_math.h"
#include "veldra/vd_light.h"
#include "support/formats/archive_builder.h"
#include "support/formats/media_builder.h"

namespace eventtest {
namespace {

// Runs scripts of event commands and checks what they do to the event clock and to the devices
// behind it. Begin starts a game over a disc with the media files, boots the script and returns
// once the event's executer is at step 1. The tests then step frames and watch two sides: the
// executer's frame, wait count and running queue, and outside state such as voice tracks, the
// movie task, the display, the motors or the lights. Tests that loop over cases drop run_ after
// each one, so the next Begin starts a fresh game.
constexpr u32 kFadeIn = 0x05020002, kFadeOut = 0x05020003, kMessage = 0x05060007;
constexpr u32 kPlayAdx = 0x04020002, kStopAdx = 0x04040004, kPlayMovie = 0x04050005, kStopMovie = 0x04050006;
// All ones marks a word as not given: PlayAdx then takes the event's own file name or leaves the
// track open, and SetLight keeps the colour.
constexpr u32 kNone = 0xFFFFFFFFu;

evdfix::Command Cmd(u32 frame, u32 id, std::array<u32, 16> param = {}) { return {frame, id, param}; }

// Parameters with word 0 = 0, word 1 = `track` and `name` in bytes 32 to 63 (not terminated
// when it fills them).
std::array<u32, 16> Named(const std::string& name, u32 track = kNone, u32 word1 = 0) {
  // Zeroing first ends a shorter name: "talk.adx" takes bytes 32 to 39 and byte 40 is already 0.
  std::array<u32, 16> p{};
  // To put kNone itself into word 1, both arguments must be kNone; with the defaults word 1
  // becomes 0.
  p[1] = track == kNone ? word1 : track;
  std::memcpy(reinterpret_cast<u8*>(p.data()) + 32, name.data(), std::min<size_t>(name.size(), 32));
  return p;
}

ByteVec Voice(double seconds = 1.0) {
  return mediafix::BuildAdx(mediafix::Tone(48000, 2, static_cast<int>(48000 * seconds), 440.0, 8000), 2, 48000);
}

// The pictures alternate between two colours. The silent stereo track matches their length at 30
// pictures a second: 48000 / 30 = 1600 samples per channel for each, so 192000 values for 60
// pictures.
ByteVec MovieFile(int pictures) {
  mediafix::MovieSpec m;
  for (int i = 0; i < pictures; ++i) m.colours.push_back(i % 2 ? 0x00FF00 : 0xFF0000);
  m.audio = {mediafix::BuildAdx(std::vector<s16>(48000 / 30 * pictures * 2, 0), 2, 48000)};
  return mediafix::BuildSofdecMovie(m);
}

// The volume keeps names in capitals.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The script is booted as stage 3, area 1, event 2, hence files named ev03_01_02. The game is
// given pointers to trace_ and pad_, so these must outlast their use.
class EventMedia : public EventRun {
 protected:
  // `files` is a copy because the caption table and, with `package`, the arrangement and texture
  // are added before the disc is built. A failed assert leaves only Begin, not the calling test,
  // which has to check HasFatalFailure if it must not go on.
  void Begin(const std::vector<evdfix::Command>& commands, Files files, u8 voice = 0, bool package = false) {
    evdfix::Script s;
    s.events = {{.id = 7}};
    s.modules = {commands};
    if (package) {
      s.names = {{"ev.est", "ev.tlx"}};
      files.emplace_back("ev.est", EventArrangement());
      files.emplace_back("ev.tlx", EventPackage());
    }
    files.emplace_back("ev03_01_02E.sot", sotfix::Table({{'E', 2, "Hello"}}));
    ASSERT_TRUE(Start(files));
    // No event exists yet, so the hook may spend frames without moving the event clock.
    if (before_boot_) before_boot_();
    cri::SetTrace(&trace_);
    SetLanguage(1);
    SetVoice(voice);
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    ASSERT_TRUE(run_->RunUntil([] { return Exec() && Exec()->GetStep() == 1; }, 100));
  }
  // Both pointers lead into this fixture and would dangle once it is destroyed.
  void TearDown() override {
    cri::SetTrace(nullptr);
    iop::SetInputSource(nullptr);
    EventRun::TearDown();
  }
  // Null without a controller or an event, so waits written as `!Exec() || ...` also stop when the
  // event ends early.
  static EventActionExecuter* Exec() { return Event(0) ? Event(0)->GetExecuter() : nullptr; }
  static bool Runs(u32 id) {
    if (!Exec()) return false;
    for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) {
      if (q->work.id == id) return true;
    }
    return false;
  }
  bool Opened(const std::string& name) const {
    for (const std::string& t : trace_) {
      if (t == "open " + Upper(name)) return true;
    }
    return false;
  }
  std::vector<std::string> trace_;
  std::function<void()> before_boot_;  // after the game started, before the script is booted
  gametest::HeldPad pad_;
};

TEST_F(EventMedia, PlayAdxOpensTheEventsVoiceAndHoldsTheClockUntilItPlays) {
  struct Case {
    const char* what;
    u8 voice;
    std::array<u32, 16> param;
    Files files;
    const char* opened;
    bool plays;
  };
  // Word 0 picks the source of the name: kNone builds it from stage, area and event plus J for
  // voice 0 or E for voice 1, while the 0 set by Named reads bytes 32 to 63.
  const Case cases[] = {
      {"Japanese voice", 0, {kNone, kNone}, {{"ev03_01_02J.adx", Voice()}}, "ev03_01_02J.adx", true},
      {"other voice", 1, {kNone, kNone}, {{"ev03_01_02E.adx", Voice()}}, "ev03_01_02E.adx", true},
      {"named, track 2", 0, Named("talk.adx", 2), {{"talk.adx", Voice()}}, "talk.adx", true},
      {"missing file: the wait ends", 0, Named("gone.adx", kNone, kNone), {}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin({Cmd(0, kPlayAdx, c.param)}, c.files, c.voice);
    ASSERT_TRUE(run_->RunUntil([] { return Runs(kPlayAdx); }, 10));
    const u32 held = Exec()->GetFrame();
    u32 waited = 0;
    // The frame is compared only while the command is queued, as the clock may move in the frame
    // in which it ends. `waited` keeps the highest count, so one cleared after the wait still
    // shows.
    ASSERT_TRUE(run_->RunUntil(
        [&] {
          waited = std::max(waited, Exec()->GetWaitFrames());
          if (Runs(kPlayAdx)) {
            EXPECT_EQ(Exec()->GetFrame(), held) << "the clock holds while the stream starts";
          }
          return !Runs(kPlayAdx);
        },
        200));
    if (c.plays) {
      EXPECT_GT(waited, 0u);
    }
    if (c.opened) {
      EXPECT_TRUE(Opened(c.opened));
    }
    bool playing = false;
    // Status 3 is a playing track. With word 1 at kNone the track is not fixed, so tracks 0 to 2
    // are all looked at.
    for (s8 t = 0; t < 3; ++t) playing = playing || GetAdxTrackStatus(t) == 3;
    EXPECT_EQ(playing, c.plays);
    Frame();
    EXPECT_GT(Exec()->GetFrame(), held) << "the clock runs on";
    run_.reset();
  }
}

TEST_F(EventMedia, PlayAdxThatCannotStartEndsAtOnceLeavingTracksAlone) {
  struct Case {
    const char* what;
    std::array<u32, 16> param;
  };
  const Case cases[] = {
      {"busy given track", Named("talk.adx", 1)},
      {"empty name", Named("", kNone, kNone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // PlayAdx sits at 2 so that the busy stream can be requested on track 1 first. The fade in at
    // 60 is still to come when the checks run, so the script has not run out.
    Begin({Cmd(2, kPlayAdx, c.param), Cmd(60, kFadeIn)}, {{"talk.adx", Voice()}, {"busy.adx", Voice(5.0)}});
    ASSERT_EQ(AdxRequest("busy.adx", 1, 1, 1), 1);
    ASSERT_TRUE(run_->RunUntil([] { return GetAdxTrackStatus(1) == 3; }, 100));
    ASSERT_TRUE(run_->RunUntil([] { return !Exec() || Exec()->GetFrame() > 3; }, 20));
    ASSERT_NE(Exec(), nullptr);
    EXPECT_FALSE(Runs(kPlayAdx));
    EXPECT_EQ(Exec()->GetWaitFrames(), 0u);
    EXPECT_EQ(GetAdxTrackStatus(1), 3) << "the busy track plays on";
    EXPECT_FALSE(Opened("talk.adx"));
    run_.reset();
  }
}

// A name filling the 32-byte field is cut to 31 characters.
TEST_F(EventMedia, PlayAdxNameFillingItsFieldIsCutTo31Characters) {
  // The 31 letters plus the B make 32, so the field holds no terminator. The trace must show an
  // open whose name begins with the 31 letters, and no line with all 32.
  const std::string name(31, 'A');
  Begin({Cmd(0, kPlayAdx, Named(name + "B", kNone, kNone)), Cmd(60, kFadeIn)}, {});
  ASSERT_TRUE(run_->RunUntil([] { return !Exec() || Exec()->GetFrame() > 3; }, 300));
  bool asked = false;
  for (const std::string& t : trace_) asked = asked || t.rfind("open " + name, 0) == 0;
  EXPECT_TRUE(asked);
  for (const std::string& t : trace_) EXPECT_EQ(t.find(name + "B"), std::string::npos) << t;
}

TEST_F(EventMedia, StopAdxEndsAtOnceOnAFreeTrackAndAfterTheFadeOnABusyOne) {
  Begin({Cmd(0, kStopAdx, {0, 0}), Cmd(10, kStopAdx, {1, 20}), Cmd(90, kFadeIn)}, {{"busy.adx", Voice(5.0)}});
  ASSERT_EQ(AdxRequest("busy.adx", 1, 1, 1), 1);
  // Either outcome ends this wait: the first stop seen in the queue, which fails the next check,
  // or the clock past 1, which shows that it did not linger.
  ASSERT_TRUE(run_->RunUntil([] { return Runs(kStopAdx) || !Exec() || Exec()->GetFrame() > 1; }, 20));
  EXPECT_FALSE(Runs(kStopAdx)) << "track 0 is free";
  ASSERT_TRUE(run_->RunUntil([] { return Runs(kStopAdx); }, 40));
  ASSERT_TRUE(run_->RunUntil([] { return !Runs(kStopAdx); }, 60));
  EXPECT_EQ(AdxIsFreeTrack(1), 1);
}

// The movie event: fade in, the event's movie, a caption, the fade out.
TEST_F(EventMedia, AMovieEventPlaysWholeAndEnds) {
  // Booted as stage 2, area 3, event 0, so Begin is not used, and PlayMovie with word 0 at kNone
  // finds ev02_03_00.sfd from those numbers. The caption's word 0 is 2, the number of the entry in
  // the .sot table.
  evdfix::Script s;
  s.events = {{.id = 0}};
  s.modules = {{Cmd(0, kFadeIn, {0, 0, 0, 0}), Cmd(1, kPlayMovie, {kNone, 1}), Cmd(2, kMessage, {2, 0, 20, 0}),
                Cmd(150, kFadeOut, {0, 0, 0, 10})}};
  s.captions = {};
  ASSERT_TRUE(Start({{"ev02_03_00.sfd", MovieFile(60)}, {"ev02_03_00E.sot", sotfix::Table({{'E', 2, "Hi"}})}}));
  SetLanguage(1);
  // If this backdrop showed where the movie should be, its blue of 96 would fail the `px[2] < 40`
  // check below.
  SetScreenColor(32, 64, 96);
  ASSERT_EQ(BootImage(evdfix::File(s), 2, 3, 0), 1);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_EQ(ExecuteEventActionId(0), 1);
  ASSERT_TRUE(run_->RunUntil([] { return Ctrl()->CheckMovieTask() == 1; }, 100));
  auto* movie = static_cast<movieTask*>(Ctrl()->Search(Ctrl()->GetMovieTaskId(), nullptr));
  ASSERT_NE(movie, nullptr);
  EXPECT_STREQ(movie->GetFile(), "ev02_03_00.sfd");
  EXPECT_EQ(movie->GetYOffset(), 0.0f);  // mode 1: no letterbox
  // The clock holds at the movie's frame until the picture runs.
  const u32 held = Exec()->GetFrame();
  // `movie` must not be read once its task is gone, so the task is checked after each frame; a
  // movie that ends without playing stops the test there.
  while (!movie->CheckStatus(MOVIE_STATUS_PLAYING)) {
    EXPECT_EQ(Exec()->GetFrame(), held);
    Frame();
    ASSERT_TRUE(Ctrl()->CheckMovieTask());
  }
  ASSERT_TRUE(run_->RunUntil([] { return Exec()->GetFrame() > 5; }, 10));
  // After the fade-in: the movie's pictures fill the top-left and no letterbox bar covers the top.
  Frames(45);
  gs::Image shown;
  gs::ReadDisplay(&shown);
  ASSERT_EQ(shown.width, 640u);
  // Pixel x 30, y 20 at four bytes each: (20 * 640 + 30) * 4 = 51320. Which of the two colours is
  // up depends on timing, so either one passes.
  const u8* px = &shown.rgba[(20 * shown.width + 30) * 4];
  EXPECT_TRUE((px[0] > 200 && px[1] < 40) || (px[1] > 200 && px[0] < 40)) << int(px[0]) << "," << int(px[1]);
  EXPECT_LT(px[2], 40);
  EXPECT_TRUE(run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, 400));
  EXPECT_EQ(Ctrl()->CheckMovieTask(), 0);
  PargeEventActionCtrlToSystem();
  Frames(6);
  EXPECT_EQ(CheckExistCurrentEvent(), 0u);
}

TEST_F(EventMedia, StopMovieStopsTheRunningMovie) {
  // 300 pictures at 30 a second last ten seconds, so a movie gone soon after clock 30 was stopped
  // by the command and did not run out.
  Begin({Cmd(0, kPlayMovie, {kNone, 1}), Cmd(30, kStopMovie), Cmd(200, kFadeIn)}, {{"ev03_01_02.sfd", MovieFile(300)}});
  ASSERT_TRUE(run_->RunUntil([] { return Runs(kStopMovie); }, 200));
  ASSERT_TRUE(run_->RunUntil([] { return !Runs(kStopMovie); }, 60));
  EXPECT_EQ(Ctrl()->CheckMovieTask(), 0);
  EXPECT_FALSE(Runs(kPlayMovie));
}

// Skipping a movie event (START during it) tells its movie to stop: picture and sound fade out at
// once rather than playing on until the controller is purged.
TEST_F(EventMedia, CancellingTheEventStopsItsMovieWithTheFade) {
  Begin({Cmd(0, kPlayMovie, {kNone, 1}), Cmd(400, kFadeIn)}, {{"ev03_01_02.sfd", MovieFile(300)}});
  // The clock holds until the movie plays, so a frame past 10 means that the picture is running
  // when the cancel comes.
  ASSERT_TRUE(run_->RunUntil([] { return Exec()->GetFrame() > 10; }, 200));
  auto* movie = static_cast<movieTask*>(Ctrl()->Search(Ctrl()->GetMovieTaskId(), nullptr));
  ASSERT_NE(movie, nullptr);
  ASSERT_LT(movie->GetState(), 500);
  ASSERT_EQ(CancelEventActionId(0xFFFFFFFFu), 1);
  Frames(2);
  ASSERT_EQ(Ctrl()->CheckMovieTask(), 1) << "the fade takes its frames";
  EXPECT_GE(movie->GetState(), 500) << "stopping with the fade";
  EXPECT_TRUE(run_->RunUntil([] { return Ctrl()->CheckMovieTask() == 0; }, 60));
}

// The vibration commands through the scheduler on a controller with both motors: the small
// motor's timed key and its stop, the large motor's ramp and its stop, the one-shot that jumps and
// falls, the stop of both, and a preset of the preset file (a tap of the small motor over a pulse
// of the large one).
TEST_F(EventMedia, VibrationCommandsDriveTheMotors) {
  constexpr u32 kVibASet = 0x02050005, kVibBAccel = 0x02070007, kVibAStop = 0x02080008, kVibBStop = 0x02090009,
                kVibStop = 0x020A000A, kVibOneShot = 0x020B000B, kVibPreset = 0x020C000C;
  // Waiting up to 300 frames for the stable phase after Begin would let the clock run past the
  // commands, so the pad and its vibration control are brought up in the hook.
  before_boot_ = [this] {
    iop::SetInputSource(&pad_);
    gameSystem->KeepMainTask(run_->root());
    SetSysDatStatus(SYSDAT_VIBRATION);
    StartPadVibControl();
    ASSERT_NE(gameSystem->GetVibControl(), nullptr);
    ASSERT_TRUE(run_->RunUntil([] { return gameSystem->GetVibControl()->GetPhase() == VIB_PHASE_STABLE; }, 300));
  };
  Begin({Cmd(2, kVibASet, {60}), Cmd(8, kVibAStop), Cmd(12, kVibBAccel, {200, 10, 0}), Cmd(30, kVibBStop),
         Cmd(40, kVibOneShot, {200, 20, 0}), Cmd(44, kVibStop), Cmd(50, kVibPreset, {1}), Cmd(100, kFadeIn)},
        {});
  ASSERT_FALSE(HasFatalFailure());
  // A clock already passed is met at once, so the steps must be in rising order for each reading
  // to fall between its commands.
  auto toClock = [this](u32 clock) {
    return run_->RunUntil([clock] { return Exec() && Exec()->GetStep() == 1 && Exec()->GetFrame() > clock; }, 200);
  };
  // The small motor, set at 2 for 60 frames, would run to 62, so its silence at 10 comes from the
  // stop at 8. The ramp from 12 takes 10 frames to reach 200: 16 finds it part way, 26 at its
  // level. The one-shot from 40 falls over 20 frames, so silence at 46 comes from the stop at 44.
  const struct {
    u32 clock;
    const char* what;
    std::function<bool(iop::PadActuatorState)> holds;
  } steps[] = {
      {1, "quiet before the first command", [](auto m) { return !m.small_on && m.large == 0; }},
      {6, "the small motor runs its 60 frames", [](auto m) { return m.small_on && m.large == 0; }},
      {10, "and stops on Vib_A_Stop", [](auto m) { return !m.small_on; }},
      {16, "the large motor ramps up", [](auto m) { return m.large > 0 && m.large < 200; }},
      {26, "to its level", [](auto m) { return m.large >= 190; }},
      {32, "and stops on Vib_B_Stop", [](auto m) { return m.large == 0; }},
      {42, "the one-shot jumps high", [](auto m) { return m.large >= 150; }},
      {46, "and Vib_Stop stops both", [](auto m) { return m.large == 0 && !m.small_on; }},
      {52, "the preset taps and pulses", [](auto m) { return m.small_on || m.large > 0; }},
      {70, "and ends quiet", [](auto m) { return !m.small_on && m.large == 0; }},
  };
  for (const auto& k : steps) {
    ASSERT_TRUE(toClock(k.clock)) << k.what;
    const iop::PadActuatorState m = iop::PadActuators(0);
    EXPECT_TRUE(k.holds(m)) << k.what << ": small " << m.small_on << " large " << int(m.large);
  }
}

// A surface without texels has no UV space: DrawTex treats it as missing and ends.
TEST_F(EventMedia, DrawTexOnASurfaceWithoutTexelsEndsAtOnce) {
  constexpr u32 kDrawTex = 0x05080009;
  struct Case {
    const char* what;
    bool zero_width;
  } const cases[] = {{"width 0", true}, {"height 0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin({Cmd(5, kDrawTex, {0, 0, 100, 0}), Cmd(60, kFadeIn)}, {}, 0, true);
    VdTexture* texture = Event(0)->GetExtTexture();
    ASSERT_NE(texture, nullptr);
    _vdTextureUnit* unit = texture->_vd_tu[0];
    // A reference into the live texture: the zero must be in place before the clock reaches
    // DrawTex at 5, and the real size is put back before the run is torn down.
    u32& size = c.zero_width ? unit->_vd_texture_width : unit->_vd_texture_height;
    const u32 kept = size;
    size = 0;
    ASSERT_TRUE(run_->RunUntil([] { return !Exec() || Exec()->GetFrame() > 6; }, 40));
    EXPECT_FALSE(Runs(kDrawTex));
    size = kept;
    run_.reset();
  }
}

// SetLight: colours from 0..255 words (0xFFFFFFFF keeps), the intensity (-1.0 keeps), the
// direction (0, 1, 0) turned about Z and then X; the Y angle does not enter.
TEST_F(EventMedia, SetLightSetsTheStageLightsAndItsDirectionIgnoresTheYAngle) {
  constexpr u32 kSetLight = 0x05040005;
  const u32 keep = kNone;
  const u32 k90 = evdfix::FloatWord(90.0f), k45 = evdfix::FloatWord(45.0f), k0 = evdfix::FloatWord(0.0f);
  const u32 half = evdfix::FloatWord(0.5f), keepI = evdfix::FloatWord(-1.0f);
  struct Case {
    const char* what;
    std::array<u32, 16> param;
    f32 ambient_r, ambient_g, intensity, parallel_b;
    f32 dx, dy, dz;
  };
  // Words 0 to 2 are the ambient colour, 3 its intensity, 4 to 6 the parallel colour, 7 to 9 the
  // X, Y and Z angles in degrees. 102 gives 102 / 255 = 0.4 and 51 gives 0.2. Were the Y angle of
  // 45 applied after the Z turn, x would be near -0.71, not -1.
  const Case cases[] = {
      // Turned 90 degrees about Z: (0, 1, 0) goes to (-1, 0, 0); the Y angle 45 changes nothing.
      {"Z turn, Y ignored", {255, 0, keep, half, keep, keep, 51, k0, k45, k90, 0}, 1.0f, 0.0f, 0.5f, 0.2f, -1.0f, 0.0f, 0.0f},
      // Turned 90 degrees about X: (0, 1, 0) goes to (0, 0, 1).
      {"X turn", {keep, 102, keep, keepI, keep, keep, keep, k90, k90, k0, 1}, 0.25f, 0.4f, 0.75f, 0.5f, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin({Cmd(3, kSetLight, c.param), Cmd(60, kFadeIn)}, {{"ma03_01_02.est", fixture::ArrangeImage(3 << 11 | 1 << 6 | 2, {})}});
    ASSERT_NE(run_->Create(3, 1, 2, STAGE_MODE_DEBUG, 0xC0800000u), nullptr);
    VdLight* ambient = GetStageCntlAmbientLight();
    VdLight* parallel = GetStageCntlParalleLight();
    // The three colour channels start at different values, so a kept channel cannot be mistaken
    // for its neighbour.
    ambient->SetColor(1.0f, 0.25f, 0.5f, 0.75f);
    ambient->SetIntensity(0.75f);
    parallel->SetColor(1.0f, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(run_->RunUntil([] { return !Exec() || Exec()->GetFrame() > 4; }, 40));
    VdColorReal a, p;
    ambient->GetColor(&a);
    parallel->GetColor(&p);
    EXPECT_NEAR(a.r, c.ambient_r, 1e-5f);
    EXPECT_NEAR(a.g, c.ambient_g, 1e-5f);
    EXPECT_NEAR(a.b, 0.75f, 1e-5f);  // kept
    EXPECT_NEAR(ambient->GetIntensity(), c.intensity, 1e-5f);
    EXPECT_NEAR(p.r, 0.5f, 1e-5f);
    EXPECT_NEAR(p.b, c.parallel_b, 1e-5f);
    KdVector d;
    parallel->GetVector(&d);
    EXPECT_NEAR(d.x, c.dx, 1e-3f);
    EXPECT_NEAR(d.y, c.dy, 1e-3f);
    EXPECT_NEAR(d.z, c.dz, 1e-3f);
    run_.reset();
  }
}

}  // namespace
}  // namespace eventtest
