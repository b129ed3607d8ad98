// The demo run's controller script: waits for the stage to fade in, then walks, turns, jumps,
// dashes and runs up the ramp onto the exit floor (the area's geometry: demo_area.cpp).
#include "demo_data.h"

namespace demo {

std::string WalkScript() {
  return "# The demo walk of stage 1-0 (frames count v-blanks from 0).\n"
         "0                              # a DualShock 2 at rest while the stage loads and fades in\n"
         "400   ly=64                    # walk forward\n"
         "460   ly=0                     # run forward\n"
         "520   ly=0 lx=200              # turn to the right ...\n"
         "540   ly=0 lx=56               # ... and back to the left\n"
         "560   ly=0                     # straight on\n"
         "580   ly=0 circle              # jump\n"
         "590   ly=0\n"
         "620   ly=0 cross               # dash\n"
         "626   ly=0\n"
         "660   ly=0                     # run up the ramp to the exit floor at the far end\n"
         "900                            # stand on the exit floor\n";
}

}  // namespace demo
