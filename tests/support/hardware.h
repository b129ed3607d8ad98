// Puts the console stand-in's EE side back to power-on state between tests: kernel, timers,
// DMA controller, VIF units, VU units and their registered programs, and the GS.
#pragma once

namespace testsupport {
void ResetHardware();
}  // namespace testsupport
