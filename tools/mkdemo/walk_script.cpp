// The demo run's controller script: waits for the stage to fade in, then walks, turns round to
// face the camera, slashes twice (the first blow fells the soldier beside the ramp) and throws,
// runs bearing right and left, jumps, dashes and runs up the ramp onto the exit floor (the area's
// geometry: demo_area.cpp). The left stick's dead zone is 64 either side of 128; a push up to the
// player's walk tilt walks, beyond it runs. "Up" leads away from the camera, which follows behind
// the player; "down" turns the player toward it.
#include "demo_data.h"

namespace demo {

std::string WalkScript() {
  return "# The demo walk of stage 1-0 (frames count v-blanks from 0).\n"
         "0                              # a DualShock 2 at rest while the stage loads and fades in\n"
         "300   ly=38                    # walk forward (a push of 90: beyond the dead zone, short of a run)\n"
         "390   ly=255                   # turn round toward the camera ...\n"
         "398                            # ... and stand, facing it\n"
         "400   square                   # a sword blow ...\n"
         "401\n"
         "440   square                   # ... and another once the first has ended\n"
         "441\n"
         "480   triangle                 # a throw: the weapon flies off toward the camera\n"
         "481\n"
         "524   ly=0 lx=200              # run on, bearing right ...\n"
         "536   ly=0 lx=56               # ... and back to the left\n"
         "548   ly=0 circle              # jump\n"
         "556   ly=0\n"
         "580   ly=0 cross               # dash\n"
         "584   ly=0                     # run up the ramp to the exit floor at the far end\n"
         "920                            # stand\n";
}

}  // namespace demo
