// Power-on reset of the EE-side stand-in for tests.
#include "support/hardware.h"

#include "dma/dma.h"
#include "ee/kernel.h"
#include "ee/rand.h"
#include "ee/timer.h"
#include "gs/gs.h"
#include "vif/vif.h"
#include "vu/vu.h"

namespace testsupport {
void ResetHardware() {
  ee::ResetKernel();
  ee::ResetTimers();
  ee::ResetRand();
  dma::Reset();
  vif::ResetUnits();
  vu::ResetUnits();
  vu::ClearPrograms();
  gs::Reset();
}
}  // namespace testsupport
