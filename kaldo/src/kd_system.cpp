// KdSystemInit / KdSystemFinish: each start-up step runs only when every earlier one succeeded.
#include "kaldo/kd_system.h"

#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_pad.h"
#include "kaldo/kd_timer.h"

int KdSystemInit() {
  _kdErrorSystemInit();
  _kdHeapSystemInit();
  if (!_kdFileServerInitLibrary()) return 0;
  if (!_kdPadServerInitLibrary()) return 0;
  if (!KdTimerSystemInitialize(nullptr)) return 0;
  return 1;
}

int KdSystemFinish() {
  KdTimerSystemFinish();
  int ok = _kdPadServerFinishLibrary();
  if (ok) ok = _kdFileServerFinishLibrary();
  _kdHeapSystemFinish();
  _kdErrorSystemFinish();
  return ok ? 1 : 0;
}
