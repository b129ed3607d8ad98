// Holding the GS FINISH event back, for tests of a GS that is still busy with a kicked list:
// the console GS raises FINISH only once it has drawn everything before the FINISH write.
#include "gs/gs_internal.h"

namespace gs::detail {
namespace {
bool g_hold = false;
bool g_waiting = false;  // a FINISH write arrived while held
}  // namespace

void FinishEvent() {
  if (g_hold) {
    g_waiting = true;
    return;
  }
  RaiseEvent(CSR_FINISH);
}

void ResetFinishHold() {
  g_hold = false;
  g_waiting = false;
}
}  // namespace gs::detail

namespace gs {
void HoldFinish(bool hold) {
  detail::g_hold = hold;
  if (!hold && detail::g_waiting) {
    detail::g_waiting = false;
    detail::RaiseEvent(CSR_FINISH);
  }
}

bool FinishHeld() { return detail::g_hold; }
}  // namespace gs
