// Start and stop of the stream (ADX) and movie (Sofdec) middleware.
#include "game/frontend/vd_player.h"

#include "cri/adxt.h"
#include "cri/sofdec.h"
#include "game/game_access.h"
#include "kaldo/kd_error.h"

namespace {
// Starts and stops the stream and movie middleware and sends the error messages of both to
// KdErrorPrint. The stream side sets up its file systems first, then the threads, then the
// library; its exit closes the library before the threads.
constexpr f32 kSfdDisplayRate = 59.0f;
}  // namespace

void VdAdxPlayerErrorFunction(void*, char* msg) { KdErrorPrint("%s\n", msg ? msg : ""); }
void VdSfdPlayerErrorFunction(void*, char* msg) { KdErrorPrint("%s\n", msg ? msg : ""); }

int VdAdxPlayerInitSystem(const char* disc_root, const char* host_root) {
  // Either root may be null, which skips the setup of that file system.
  if (host_root) {
    const AdxPs2FsPrm prm{host_root, {}};
    ADXPS2_SetupHostFs(&prm);
  }
  if (disc_root) {
    const AdxPs2FsPrm prm{disc_root, {}};
    ADXPS2_SetupDvdFs(&prm);
  }
  ADXM_SetupThrd(nullptr);
  SetActiveADX(1);
  ADXT_Init();
  ADXT_EntryErrFunc(VdAdxPlayerErrorFunction, nullptr);
  return 1;
}

void VdAdxPlayerExitSystem() {
  ADXT_Finish();
  ADXM_ShutdownThrd();
}

void VdSfdPlayerInitSystem(int timing) {
  ADXM_SetCbErr(VdSfdPlayerErrorFunction, nullptr);
  MwsfdInitPrm prm{};
  prm.vhz = kSfdDisplayRate;
  prm.disp_cycle = 1;
  prm.disp_latency = 1;
  // Only timing 0 sets this to 1; other values give 0.
  prm.dec_svr = timing == 0 ? 1 : 0;
  mwPlyInitSfdFx(&prm, nullptr);
}

void VdSfdPlayerExitSystem() { mwPlyFinishSfdFx(); }
