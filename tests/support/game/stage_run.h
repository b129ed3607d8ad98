// A stage under test: the game started over a boot disc (with the stage's files in its volume)
// as the program starts it, but with a test root at the top of the task tree in place of the
// program's screens. Stage controls run under the test root frame by frame, in the game's own
// frame order, until play and beyond.
#pragma once
#include <functional>
#include <vector>

#include "ee/types.h"
#include "iop/input_source.h"
#include "support/disc_fixture.h"
#include "support/formats/boot_disc_builder.h"
#include "support/formats/stage_volume_builder.h"
#include "tl/tl_task.h"

class StageCntl;
class StageMain;

namespace gametest {

// A boot disc whose volume holds the areas' files.
bootfix::BootDisc StageDisc(const std::vector<fixture::StageAreaSpec>& areas);
// A boot disc whose volume is the whole stage volume.
bootfix::BootDisc StageDisc(const fixture::StageVolume& volume);

// A DualShock 2 in port 0 whose buttons (iop::PadButton bits) the test sets between frames;
// installed while it lives.
class HeldPad : public iop::InputSource {
 public:
  HeldPad() { iop::SetInputSource(this); }
  ~HeldPad() override { iop::SetInputSource(nullptr); }
  HeldPad(const HeldPad&) = delete;
  HeldPad& operator=(const HeldPad&) = delete;
  void Sample(int port, u64 field, iop::PadSample* out) override;
  u32 buttons = 0;
};

class StageRun {
 public:
  // Puts the console stand-in back to power-on state, writes the disc and starts the game system.
  explicit StageRun(const bootfix::BootDisc& disc = bootfix::BootDisc{});
  // Deletes the test root with everything under it, then ends the game system.
  ~StageRun();
  StageRun(const StageRun&) = delete;
  StageRun& operator=(const StageRun&) = delete;

  // False when the game system could not start (the test should stop).
  bool started() const { return root_ != nullptr; }
  TlTask* root() const { return root_; }

  // A stage control under the test root for the numbers, switched to the mode, with its stage
  // info status set to `info_status` (0: BGM and sound effects on).
  StageCntl* Create(u16 stage, u16 area, u16 local, s16 mode, u32 info_status = 0);

  // A stage task under the test root, as a sequence creates it; `end_code` set to 0 first.
  StageMain* CreateMain(s16 stage, s16 area, s16 local, s16 start_mode, u16* end_code);

  // One frame of the game's loop.
  void Frame();
  // Frames with the buttons held, then as many released: one press.
  void Press(HeldPad* pad, u32 buttons, u32 frames = 3);
  // Frames until `done` answers true (checked after each frame) or `limit` frames have run;
  // answers whether it did.
  bool RunUntil(const std::function<bool()>& done, u32 limit);
  // Frames until the sound system has started (as the stage task starts it); answers whether it
  // did.
  bool StartSound(u32 limit = 100);
  // Message 3 to the stage control, then frames until it plays (phase 100).
  bool RunUntilPlay(StageCntl* cntl, u32 limit = 300);
  u32 frames() const { return frames_; }

 private:
  testsupport::TempDisc disc_;
  TlTask* root_ = nullptr;
  u32 frames_ = 0;
  bool root_init_ = false;
};

}  // namespace gametest
