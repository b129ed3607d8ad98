// The file-server facility of the system library: only its start and stop exist.
#include "kaldo/kd_system.h"

namespace {
void* _current_server = nullptr;
}

int _kdFileServerInitLibrary() {
  _current_server = nullptr;
  return 1;
}
int _kdFileServerFinishLibrary() { return 1; }
