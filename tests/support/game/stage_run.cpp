// The stage harness.
#include "support/game/stage_run.h"

#include <gtest/gtest.h>

#include "cri/volume.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_info.h"
#include "game/stage/stage_main.h"
#include "kaldo/kd_pad.h"
#include "kaldo/kd_sound.h"
#include "support/game/boot_run.h"

namespace gametest {
namespace {

// The top of the tree in a stage test: serves the pads as the main task would.
class StageTestRoot : public TlTask {
 public:
  explicit StageTestRoot(TlTaskSystem* system) : TlTask(system) {}
  void Pre() override { KdPadServerExecute(); }
};

}  // namespace

bootfix::BootDisc StageDisc(const std::vector<fixture::StageAreaSpec>& areas) {
  bootfix::BootDisc disc;
  for (const fixture::StageAreaSpec& a : areas) {
    // The loop variable is a non-const reference because the file data is moved out, not copied.
    // Areas are appended in order with no merging, so a path that two areas share is listed twice.
    for (isofix::IsoFile& f : fixture::StageAreaFiles(a)) disc.volume_files.emplace_back(f.path, std::move(f.data));
  }
  return disc;
}

bootfix::BootDisc StageDisc(const fixture::StageVolume& volume) {
  bootfix::BootDisc disc;
  for (isofix::IsoFile& f : fixture::StageVolumeFiles(volume)) disc.volume_files.emplace_back(f.path, std::move(f.data));
  return disc;
}

// The sample is cleared before the port check, so ports other than 0 answer with a default sample
// instead of leaving old contents in `out`.
void HeldPad::Sample(int port, u64, iop::PadSample* out) {
  *out = iop::PadSample{};
  if (port != 0) return;
  out->type = iop::PadType::kDualShock2;
  out->buttons = buttons;
}

StageRun::StageRun(const bootfix::BootDisc& disc) {
  // This also clears the input source, so a HeldPad made before the run is detached here and has
  // to be installed again.
  ResetStandIn();
  std::string error;
  EXPECT_TRUE(disc.Write(disc_.root(), &error)) << error;
  cri::SetDiscRoot(disc_.root());
  char name[] = "game";
  char* argv[] = {name, nullptr};
  testing::internal::CaptureStdout();
  const bool game = GameInit(1, argv) != 0;
  // RootInit() runs only after GameInit() succeeded, and answers 0 on success. A failure of either
  // leaves root_ null, which makes Create() and CreateMain() answer null and Frame() do nothing.
  root_init_ = game && RootInit() == 0;
  testing::internal::GetCapturedStdout();
  if (!root_init_) {
    ADD_FAILURE() << "the game system did not start";
    return;
  }
  // The program's root task would make the main task and its screens: it goes before its first
  // pass, and the test root takes its place.
  TlTaskSystem* system = GetGameTaskSys();
  system->GetRoot()->Kill();
  root_ = new StageTestRoot(system);
}

StageRun::~StageRun() {
  // The tasks go first, while the game system they run in is still up. RootExit() then pairs only
  // with a RootInit() that succeeded, whereas GameExit() runs in both cases.
  delete root_;
  root_ = nullptr;
  testing::internal::CaptureStdout();
  if (root_init_) RootExit();
  GameExit();
  // The sound client outlives a run (the console restarts instead).
  KdSoundFinish();
  testing::internal::GetCapturedStdout();
  cri::SetDiscRoot("");
  ResetStandIn();
}

StageCntl* StageRun::Create(u16 stage, u16 area, u16 local, s16 mode, u32 info_status) {
  if (!root_) return nullptr;
  StageCntl* c = new StageCntl(root_, stage, area, local);
  switch (mode) {
    case STAGE_MODE_EVENT: c->ChangeModeToEvent(); break;
    case STAGE_MODE_EVENT_SLEEP: c->ChangeModeToEvent2(); break;
    case STAGE_MODE_SEQ: c->ChangeModeToSeq(); break;
    case STAGE_MODE_SEQ_SLEEP: c->ChangeModeToSeq2(); break;
    default: c->ChangeModeToDebug(); break;
  }
  // Cleared after the mode switch, so that no status from the construction or the switch stays
  // beside the requested bits.
  c->GetStageInfo()->ClearStatus();
  c->SetStageInfoStatusF(info_status);
  return c;
}

StageMain* StageRun::CreateMain(s16 stage, s16 area, s16 local, s16 start_mode, u16* end_code) {
  if (!root_) return nullptr;
  if (end_code) *end_code = 0;
  return new StageMain(root_, stage, area, local, start_mode, end_code);
}

// Runs twice `frames` in total: the default 3 means 3 frames held and 3 released, so a following
// press of the same button starts from a released pad.
void StageRun::Press(HeldPad* pad, u32 buttons, u32 frames) {
  pad->buttons = buttons;
  for (u32 i = 0; i < frames; ++i) Frame();
  pad->buttons = 0;
  for (u32 i = 0; i < frames; ++i) Frame();
}

void StageRun::Frame() {
  if (!root_) return;
  GameRunFrame();
  ++frames_;
}

// At least one frame passes before `done` is asked, even if it already holds; a limit of 0 answers
// false without asking.
bool StageRun::RunUntil(const std::function<bool()>& done, u32 limit) {
  for (u32 i = 0; i < limit; ++i) {
    Frame();
    if (done()) return true;
  }
  return false;
}

bool StageRun::StartSound(u32 limit) {
  for (u32 i = 0; i < limit; ++i) {
    // Asked before the frame, unlike in RunUntil(): sound that is already up costs no frame, and a
    // start answered on the fourth call costs three.
    if (SoundStart() == 1) return true;
    Frame();
  }
  return false;
}

bool StageRun::RunUntilPlay(StageCntl* cntl, u32 limit) {
  if (!cntl) return false;
  // The start message is sent once, before the first frame. The control must outlive the wait,
  // since the condition reads it after each frame.
  cntl->SendMsg(STAGE_MSG_START, nullptr);
  return RunUntil([cntl] { return cntl->IsStageCntlOnMain() != 0; }, limit);
}

}  // namespace gametest
