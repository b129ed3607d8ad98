// The boot harness.
#include "support/game/boot_run.h"

#include <gtest/gtest.h>

#include "cri/volume.h"
#include "game/game_access.h"
#include "game/frontend/top_screens.h"
#include "game/game_main.h"
#include "game/logo_disp.h"
#include "iop/input_source.h"
#include "iop/libpad.h"
#include "iop/loadfile.h"
#include "iop/sif.h"
#include "kaldo/kd_sound.h"
#include "launcher/launcher.h"
#include "support/hardware.h"
#include "tl/tl_task.h"

namespace gametest {
namespace {
// The launcher and frame hooks are plain functions with no context argument, so they find the
// current run through this pointer. It is set only while Run() is at work, which allows one run at
// a time.
BootRun* g_run = nullptr;
int g_status = -1;

void ExitHook(int status) { g_status = status; }

u32 g_frames = 0;

void AfterFrame(u32 frames) {
  g_frames = frames;
  if (!g_run) return;
  // The callback comes before the limit check, so it also sees the last frame and can still change
  // frame_limit for this very check. With a limit of 3, the exit flag is raised after frame 3; 0
  // skips the check.
  if (g_run->after_frame) g_run->after_frame(frames);
  if (g_run->frame_limit && frames >= g_run->frame_limit) ExitMainLoopFlag();
}

}  // namespace

void ResetStandIn() {
  testsupport::ResetHardware();
  iop::SifReset();
  iop::ResetModuleLoader();
  iop::SetInputSource(nullptr);
  iop::PadReset();
  cri::ResetVolumeLayer();
  launcher::Reset();
}

BootRun::BootRun(const bootfix::BootDisc& disc) {
  ResetStandIn();
  std::string error;
  // A failed write is only recorded here: gtest's fatal assertions return from the function, which
  // a constructor does not allow.
  EXPECT_TRUE(disc.Write(disc_.root(), &error)) << error;
  cri::SetDiscRoot(disc_.root());
}

BootRun::~BootRun() {
  cri::SetDiscRoot("");
  ResetStandIn();
  launcher::SetExitHook(nullptr);
  SetGameFrameHook(nullptr);
}

BootResult BootRun::Run(std::vector<std::string> args) {
  std::vector<std::string> words{"game"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not grow from here on. Run({"-a"})
  // gives argc 2 and three argv entries, the last one null.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  BootResult r;
  g_run = this;
  g_status = -1;
  g_frames = 0;
  launcher::SetExitHook(ExitHook);
  SetGameFrameHook(AfterFrame);
  testing::internal::CaptureStdout();
  game::main(static_cast<int>(words.size()), argv.data());
  r.output = testing::internal::GetCapturedStdout();
  // The sound client outlives a run (the console restarts instead): finish it, quietly, so that
  // the next boot finds it as at power-on.
  testing::internal::CaptureStdout();
  KdSoundFinish();
  testing::internal::GetCapturedStdout();
  SetGameFrameHook(nullptr);
  g_run = nullptr;
  r.frames = g_frames;
  r.end_code = launcher::LastEndCode();
  // Still -1 when the launcher never called the exit hook during this run.
  r.exit_status = g_status;
  r.modules = iop::ModuleLoadLog();
  r.tried = iop::ModuleLoadTries();
  return r;
}

TlTask* CurrentScreen() {
  TlTaskSystem* ts = GetGameTaskSys();
  if (!ts || !ts->GetRoot()) return nullptr;
  TlTask* main_task = ts->GetRoot()->GetChild();
  if (!main_task) return nullptr;
  // The main task's other children (the vibration control) are not screens.
  for (TlTask* t = main_task->GetChild(); t; t = t->GetNext())
    if (*ScreenName(t)) return t;
  return nullptr;
}

// A null screen is fine: each cast then yields null and the answer is "".
const char* ScreenName(const TlTask* screen) {
  if (dynamic_cast<const MainTitle*>(screen)) return "MainTitle";
  if (dynamic_cast<const LogoDisp*>(screen)) return "LogoDisp";
  if (dynamic_cast<const SetUp*>(screen)) return "SetUp";
  return dynamic_cast<const DemoEnd*>(screen) ? "DemoEnd" : "";
}

}  // namespace gametest
