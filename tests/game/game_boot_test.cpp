// The game from its entry over a boot disc: start-up, the top-level screens in order, the end
// through the launcher, the module loading and its failures, the frame rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cri/adxt.h"
#include "cri/sofdec.h"
#include "ee/kernel.h"
#include "game/frontend/top_screens.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "game/logo_disp.h"
#include "gravenor/gv_model.h"
#include "gs/gs.h"
#include "iop/loadfile.h"
#include "quova/qv_texture.h"
#include "support/display_check.h"
#include "support/formats/boot_disc_builder.h"
#include "support/formats/media_builder.h"
#include "support/game/boot_run.h"
#include "support/game/stage_run.h"
#include "tl/tl_task.h"
#include "veldra/vd_env.h"

namespace {

using gametest::BootRun;

struct Creation {
  std::string name;
  int form;  // DemoEnd's form, -1 for the others
  u32 frame;
};

// The pad script of the title: START once the press-start screen takes input, then Up to the exit
// row and OK on it, each a press of two frames.
struct TitleScript {
  u32 pressed_at = 0;
  u32 buttons = 0;
};
u32 TitleInput(TitleScript& script, const MainTitle* t, u32 n) {
  u32& pressed_at = script.pressed_at;
  u32& buttons = script.buttons;
  if (pressed_at && n < pressed_at + 2) return buttons;
  if (pressed_at && n < pressed_at + 4) return 0;
  buttons = 0;
  if (t->GetMode() == TITLE_MODE_RUN && t->GetStep() == 3) {
    if (t->GetPhase() == TITLE_PHASE_PRESS_START) {
      buttons = iop::kPadStart;
    } else if (t->GetRow() == TITLE_ROW_START) {
      buttons = iop::kPadUp;
    } else if (t->GetRow() == TITLE_ROW_EXIT) {
      buttons = iop::kPadCircle;
    }
  }
  if (buttons) pressed_at = n;
  return buttons;
}

TEST(GameBoot, RunsTheScreensInOrderAndEndsThroughTheLauncher) {
  BootRun run;
  gametest::HeldPad pad;
  static std::vector<Creation> seen;
  static u32 last_id, shown, left, title_done;
  static gametest::HeldPad* held;
  static TitleScript script;
  seen.clear();
  last_id = shown = left = title_done = 0;
  script = {};
  held = &pad;
  run.after_frame = [](u32 n) {
    TlTask* s = gametest::CurrentScreen();
    const DemoEnd* d = dynamic_cast<const DemoEnd*>(s);
    // The title waits for input: the script leaves it through its exit row.
    if (const MainTitle* t = dynamic_cast<const MainTitle*>(s)) {
      held->buttons = TitleInput(script, t, n);
      if (t->GetMode() == TITLE_MODE_KILL && !title_done) title_done = n;
    }
    // The end picture is left with a button pressed 10 frames after it is up.
    if (d && d->GetForm() == 0) {
      if (d->GetMode() == DEMO_END_SHOW && !shown) shown = n;
      if (d->GetMode() == DEMO_END_FADE_OUT && !left) left = n;
      held->buttons = shown && n >= shown + 10 && n < shown + 13 ? u32{iop::kPadCircle} : 0u;
    }
    if (!s || s->GetId() == last_id) return;
    last_id = s->GetId();
    seen.push_back({gametest::ScreenName(s), d ? d->GetForm() : -1, n});
  };
  const gametest::BootResult r = run.Run();
  // A screen made in frame c runs its first Main in frame c; when it kills itself in frame k the
  // main task finds it gone in frame k + 1 and makes the next in frame k + 2. The set-up is made
  // in frame 1 and counts down 10 frames: it kills itself in frame 11.
  // The boot disc holds neither the end-of-demo pictures nor "system.bda": the file service takes
  // a request in frame c and fails it after its open has failed in 30 frames (c + 1 to c + 30);
  // the screen finds it ended in c + 31.
  // An end-of-demo screen made in frame d fades in from frame d + 32 (a 30-frame fade reports
  // GetOut after its 28th frame: its screen sees it in d + 60), holds its picture (the boot form
  // 240 frames: d + 61 to d + 300, when the fade-out starts; GetOut seen in d + 328) and kills
  // itself in d + 329: 330 frames.
  // The logos find the archive's request ended in c + 31, print their message and pass modes 150
  // and 9999, killing themselves in c + 33: 34 frames.
  // The title enters its last mode in frame j, kills itself in j + 1, and the next screen is made
  // in j + 3.
  constexpr u32 kSetUpFrames = 11, kBootNoticeFrames = 330, kLogoDispFrames = 34;
  const u32 notice = 1 + kSetUpFrames + 1, logos = notice + kBootNoticeFrames + 1;
  const u32 title = logos + kLogoDispFrames + 1;
  ASSERT_NE(title_done, 0u);
  const u32 end = title_done + 3;
  const std::vector<Creation> want = {{"SetUp", -1, 1},
                                      {"DemoEnd", 1, notice},
                                      {"LogoDisp", -1, logos},
                                      {"MainTitle", -1, title},
                                      {"DemoEnd", 0, end}};
  ASSERT_EQ(seen.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].name, want[i].name) << i;
    EXPECT_EQ(seen[i].form, want[i].form) << i;
    EXPECT_EQ(seen[i].frame, want[i].frame) << i;
  }
  // The end picture is up 61 frames after the screen is made, and the button starts its fade-out.
  EXPECT_EQ(shown, end + 60);
  EXPECT_GT(left, shown + 10);
  EXPECT_LE(left, shown + 13);
  // The fade-out's GetOut is seen 28 frames later and the screen kills itself in the next frame;
  // the main task finds it gone in the frame after (mode 8 next), and mode 8 runs in the one
  // after, the last.
  EXPECT_EQ(r.frames, left + 28 + 1 + 2);
  EXPECT_NE(r.output.find("logos not shown: system.bda unreadable."), std::string::npos) << r.output;
  // Without its package and sound bank the title still ran; it said so once.
  EXPECT_NE(r.output.find("title: no title package in system.bda; the title runs without pictures."),
            std::string::npos)
      << r.output;
  for (const char* name : {"RATING.TLX", "DEMOEND.TLX", "SE_STAT_SYS.TLT"}) {
    EXPECT_NE(r.output.find(std::string("file load failed: ") + name + "."), std::string::npos) << r.output;
  }
  EXPECT_EQ(r.end_code, 5);
  // It ended by itself, but with files it could not load: not a success.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(gameSystem, nullptr);
  EXPECT_EQ(GetDisplayListBlock(), nullptr);
  // Shut down: the root environment and the v-blank handler are gone with the game system.
  EXPECT_EQ(VdEnvGet(), nullptr);
  EXPECT_EQ(sceGsSyncVCallback(nullptr), nullptr);
  const std::vector<std::string> modules = {
      "cdrom0:\\CORVANE\\MODULE\\SIO2MAN.IRX;1", "cdrom0:\\CORVANE\\MODULE\\PADMAN.IRX;1",
      "cdrom0:\\CORVANE\\MODULE\\MCMAN.IRX;1",   "cdrom0:\\CORVANE\\MODULE\\MCSERV.IRX;1",
      "cdrom0:\\CORVANE\\MODULE\\LIBSD.IRX;1",   "cdrom0:\\CORVANE\\MODULE\\SDRDRV.IRX;1",
      "cdrom0:\\CORVANE\\MODULE\\MODMIDI.IRX;1", "cdrom0:\\CORVANE\\MODULE\\MODMSIN.IRX;1",
      "cdrom0:\\CORVANE\\MODULE\\MODHSYN.IRX;1", "cdrom0:\\CORVANE\\MODULE\\MODSESQ.IRX;1",
      "cdrom0:\\CORVANE\\MODULE\\MODSEIN.IRX;1", "cdrom0:\\CORVANE\\DRIVER\\MRDRV.IRX;1",
      "cdrom0:\\CORVANE\\DRIVER\\CRI_ADXI.IRX;1"};
  EXPECT_EQ(r.modules, modules);
  EXPECT_EQ(iop::IopRebootCount(), 1u);
  EXPECT_EQ(iop::CdMediaMode(), 2);
  // The launcher's note of the end code is verbose output only.
  EXPECT_EQ(r.output.find("launcher:"), std::string::npos) << r.output;
}

TEST(GameBoot, TheStreamPlayerOwnsTheFrameWaitAndTheScreenShowsItsClearColour) {
  BootRun run;
  run.frame_limit = 8;
  static std::vector<u64> idle;
  static gs::Image shown;
  idle.clear();
  shown = {};
  run.after_frame = [](u32 n) {
    idle.push_back(cri::IdleWaitCount());
    if (n == 3) SetScreenColor(0x20, 0x80, 0xC0);
    if (n == 8) gs::ReadDisplay(&shown);
  };
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.frames, 8u);
  EXPECT_EQ(r.exit_status, 0);
  ASSERT_EQ(idle.size(), 8u);
  for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_EQ(idle[i], idle[i - 1] + 1) << i;
  ASSERT_GT(shown.width, 0u);
  EXPECT_EQ(testsupport::PixelsNotOfColour(shown, 0x20, 0x80, 0xC0), 0u);
}

// The track controller lives from start-up to shut-down, and the frame loop serves it: a stream
// requested after the second frame plays from the data volume.
TEST(GameBoot, TheFrameLoopServesTheStreamedAudioTracks) {
  bootfix::BootDisc disc;
  disc.volume_files = {
      {"bgm01_00_00t.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 48000, 440.0, 8000), 2, 48000)}};
  BootRun run(disc);
  run.frame_limit = 40;
  static std::vector<int> status;
  status.clear();
  run.after_frame = [](u32 n) {
    if (n == 2) {
      EXPECT_EQ(AdxIsFreeTrack(0), 1);
      EXPECT_EQ(AdxRequest("/data/bgm01_00_00t.adx", 0, 1, 0), 0);
    }
    if (n >= 2) status.push_back(GetAdxTrackStatus(0));
  };
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.exit_status, 0);
  ASSERT_FALSE(status.empty());
  EXPECT_NE(std::find(status.begin(), status.end(), ADXT_STAT_PLAYING), status.end());
  EXPECT_EQ(std::count(status.begin(), status.end(), ADXT_STAT_ERROR), 0);
  EXPECT_EQ(AdxIsFreeTrack(0), 0);  // no game system any more
}

// Models of draw types 10 and 11 draw with the game's two extra plug-ins once it has started.
TEST(GameBoot, StartUpRegistersTheTwoExtraModelPlugins) {
  BootRun run;
  run.frame_limit = 1;
  static const GvmPluginEntry* selected[2];
  run.after_frame = [](u32) {
    selected[0] = GvmSelectPlugin(10);
    selected[1] = GvmSelectPlugin(11);
    GvmSelectPlugin(0);  // back to the default plug-in
  };
  const gametest::BootResult r = run.Run();
  ASSERT_EQ(r.frames, 1u);
  EXPECT_EQ(selected[0], &GvmPlugin_10);
  EXPECT_EQ(selected[1], &GvmPlugin_11);
}

// The texture manager works in tables the game takes from its heap; it shuts down before they are
// freed and keeps no pointer to them afterwards (its shut-down clears them, so a late call would
// write over freed memory).
TEST(GameBoot, TheTextureManagerHoldsNoTableOnceTheGameHasEnded) {
  BootRun run;
  run.frame_limit = 1;
  static QVS_TEXSYSTEM* during;
  static s32 size_during;
  during = nullptr;
  size_during = 0;
  run.after_frame = [](u32) {
    during = _qv_texsys;
    size_during = _qv_texsyssize;
  };
  const gametest::BootResult r = run.Run();
  ASSERT_EQ(r.frames, 1u);
  EXPECT_NE(during, nullptr);
  EXPECT_GT(size_during, 0);
  EXPECT_EQ(_qv_texsys, nullptr);
  EXPECT_EQ(_qv_texsyssize, 0);
  EXPECT_EQ(_qv_texmanage, nullptr);
  EXPECT_EQ(_qv_texmanagesize, 0);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> omit;
  bool no_volume;
  bool heap_fails;
  bool reboot_refused;
  const char* message;         // printed; "" for none checked
  const char* never_tried;     // a module file that must not be tried; "" for none
};

TEST(GameBoot, StartUpFailuresEndTheRunWithoutAFrame) {
  const FailureCase cases[] = {
      {"memory card server missing", {"module/mcserv.irx"}, false, false, false, "Can't load mcserve.irx.\n",
       "LIBSD.IRX"},
      {"sound driver missing", {"driver/mrdrv.irx"}, false, false, false, "Can't load driver/mrdrv.irx.\n",
       "CRI_ADXI.IRX"},
      {"stream module missing", {"driver/cri_adxi.irx"}, false, false, false, "Can't load driver/cri_adxi.irx.\n", ""},
      {"IOP heap refused", {}, false, true, false, "sceSifInitIopHeap Missed.\n", "SIO2MAN.IRX"},
      {"IOP reboot never accepted", {}, false, false, true, "IOP reboot failed.\n", "SIO2MAN.IRX"},
      {"update image missing", {"module/IOPRP254.IMG"}, false, false, false, "IOP reboot failed.\n", "SIO2MAN.IRX"},
      {"no volume", {}, true, false, false, "disc volume mount fail.", ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    bootfix::BootDisc disc;
    disc.omit = c.omit;
    disc.no_volume = c.no_volume;
    BootRun run(disc);
    if (c.heap_fails) iop::FailIopHeap();
    if (c.reboot_refused) iop::RefuseIopReboot(iop::kRefuseForever);
    const gametest::BootResult r = run.Run();
    EXPECT_EQ(r.frames, 0u);
    EXPECT_EQ(r.end_code, 5);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(gameSystem, nullptr);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    if (*c.never_tried) {
      for (const std::string& t : r.tried) EXPECT_EQ(t.find(c.never_tried), std::string::npos) << t;
    }
  }
}

TEST(GameBoot, ARebootRefusedAFewTimesStillStartsTheGame) {
  BootRun run;
  run.frame_limit = 2;
  iop::RefuseIopReboot(99);
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.frames, 2u);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(iop::IopRebootCount(), 1u);
}

// A task that counts its Main passes per frame.
struct Probe : TlTask {
  explicit Probe(TlTaskSystem* s) : TlTask(s) {}
  void Main() override { ++passes; }
  static inline u32 passes = 0;
};

// A task whose Main takes two whole fields in frame 3.
struct Slow : TlTask {
  explicit Slow(TlTaskSystem* s) : TlTask(s) {}
  void Main() override {
    if (!armed) return;
    armed = false;
    shown_before = GetGamePreFR();
    gs::ReadDisplay(&before);
    ee::WaitVBlank();
    ee::WaitVBlank();
    shown_during = GetGamePreFR();
    gs::ReadDisplay(&during);
  }
  static inline bool armed = false;
  static inline u32 shown_before = 0, shown_during = 0;
  static inline gs::Image before, during;
};
TEST(GameBoot, LogicRunsTwiceOnEveryFifthFrameAt50Hz) {
  BootRun run;
  run.frame_limit = 12;
  static std::vector<u32> per_frame;
  per_frame.clear();
  Probe::passes = 0;
  run.after_frame = [](u32 n) {
    if (n == 1) {
      new Probe(GetGameTaskSys());
      gameSystem->SetVideoMode(GAME_VIDEO_50HZ);
      return;
    }
    per_frame.push_back(Probe::passes);
    Probe::passes = 0;
  };
  run.Run();
  // Frames 2 to 12: frame k starts with k - 1 frames rendered; 5 and 10 give a second pass.
  const std::vector<u32> want = {1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1};
  EXPECT_EQ(per_frame, want);
}

TEST(GameBoot, ExtraVBlanksInALongFrameKeepThePreviousPicture) {
  BootRun run;
  run.frame_limit = 6;
  static u32 shown_after = 0;
  run.after_frame = [](u32 n) {
    if (n == 2) {
      new Slow(GetGameTaskSys());
      Slow::armed = true;
      SetScreenColor(0x40, 0x40, 0x40);  // frame 3 then differs from frame 2
    }
    if (n == 3) shown_after = GetGamePreFR();
  };
  run.Run();
  EXPECT_EQ(Slow::shown_before, 2u);
  EXPECT_EQ(Slow::shown_during, 2u);
  EXPECT_TRUE(Slow::before.rgba == Slow::during.rgba);
  EXPECT_EQ(shown_after, 3u);
}

TEST(GameBoot, TwoHeadlessRunsShowTheSameFrames) {
  std::vector<std::vector<u8>> runs[2];
  for (auto& frames : runs) {
    BootRun run;
    run.frame_limit = 6;
    static std::vector<std::vector<u8>>* out;
    out = &frames;
    run.after_frame = [](u32 n) {
      if (n == 1) SetGameStatus(0x8000 | 0x10 | 0x80 | 0x40 | 0x20);
      gs::Image img;
      gs::ReadDisplay(&img);
      out->push_back(img.rgba);
    };
    run.Run();
  }
  ASSERT_EQ(runs[0].size(), 6u);
  EXPECT_TRUE(runs[0] == runs[1]);
}

TEST(GameBoot, LocalFileNamesAreDiscPathsOfTheProgramFolder) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"module/padman.irx", "cdrom0:\\CORVANE\\MODULE\\PADMAN.IRX;1"},
      {"\\driver\\mrdrv.irx", "cdrom0:\\CORVANE\\DRIVER\\MRDRV.IRX;1"},
      {"/data/font.bda", "cdrom0:\\CORVANE\\DATA\\FONT.BDA;1"},
      {"", "cdrom0:\\CORVANE\\;1"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLocalFileName(c.in.c_str()), c.out) << c.in;
  // An over-long path is cut so that the whole name fits its 128-byte buffer.
  const std::string longer(300, 'a');
  const std::string name = GetLocalFileName(longer.c_str());
  EXPECT_EQ(name.size(), 127u);
  EXPECT_EQ(name.rfind("cdrom0:\\CORVANE\\AAAA", 0), 0u);
}

}  // namespace

namespace {

TEST(GameBoot, ArgumentCopiesAreBoundedAndTheLauncherReadsItsWords) {
  BootRun run;
  run.frame_limit = 1;
  static std::string first, second;
  static int count;
  run.after_frame = [](u32) {
    first = gameSystem->GetArgV();
    second = gameSystem->GetArgVSub();
    count = gameSystem->GetArgC();
  };
  const std::string long_first = "language=3" + std::string(100, 'x');
  const std::string long_second(400, 'y');
  const gametest::BootResult r = run.Run({long_first, long_second, "aspect=2"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(first, long_first.substr(0, 63));
  EXPECT_EQ(second, long_second.substr(0, 255));
  EXPECT_EQ(aspect, 2u);
  EXPECT_EQ(language, 0u);  // "language=3xxx..." is no number
}

// OK held from power-on ends the set-up in the first frame that reads the pad (the pad's first
// report comes with the second frame), and the boot notice follows two frames later.
TEST(GameBoot, OkHeldAtPowerOnEndsTheSetUpAtOnce) {
  BootRun run;
  gametest::HeldPad pad;
  pad.buttons = iop::kPadCircle;
  run.frame_limit = 5;
  static std::vector<std::string> seen;
  seen.clear();
  run.after_frame = [](u32) {
    TlTask* s = gametest::CurrentScreen();
    seen.emplace_back(s ? gametest::ScreenName(s) : "-");
  };
  run.Run();
  EXPECT_EQ(seen, (std::vector<std::string>{"SetUp", "-", "-", "DemoEnd", "DemoEnd"}));
}

}  // namespace
