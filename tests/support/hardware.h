// Puts the console stand-in's EE side back to power-on state between tests: kernel, timers, the
// C library's random generator, DMA controller, VIF units, VU units and their programs, and the GS.
#pragma once

namespace testsupport {
void ResetHardware();
}  // namespace testsupport
