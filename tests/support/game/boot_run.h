// Runs the game from its entry over a boot disc in a temporary disc root, as the host does: the
// launcher's exit is caught, the console and error output are captured, and a callback sees the
// game after each frame.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ee/types.h"
#include "tl/tl_task.h"
#include "support/disc_fixture.h"
#include "support/formats/boot_disc_builder.h"

namespace gametest {

struct BootResult {
  u32 frames = 0;         // frames the loop ran
  int end_code = -1;      // code given to the launcher's end
  int exit_status = -1;   // the launcher's exit status
  std::string output;     // console and error output of the run
  std::vector<std::string> modules;  // module load log
  std::vector<std::string> tried;    // every module load tried
};

class BootRun {
 public:
  // Puts the console stand-in back to power-on state and writes the disc.
  explicit BootRun(const bootfix::BootDisc& disc = bootfix::BootDisc{});
  ~BootRun();
  BootRun(const BootRun&) = delete;
  BootRun& operator=(const BootRun&) = delete;

  // Called after each frame with the number of frames run; the run ends after `frame_limit`
  // frames (0: when the game ends it).
  std::function<void(u32)> after_frame;
  u32 frame_limit = 0;

  BootResult Run(std::vector<std::string> args = {});
  const std::string& root() const { return disc_.root(); }

 private:
  testsupport::TempDisc disc_;
};

// Puts the console stand-in back to power-on state: hardware, SIF, modules, pads, volume, launcher.
void ResetStandIn();

// The main task's current screen (its first child that is a screen: the set-up, the end-of-demo
// screen, the logos or the title hub), or null.
TlTask* CurrentScreen();
// The screen's class name; "" for a task that is no screen.
const char* ScreenName(const TlTask* screen);

}  // namespace gametest
