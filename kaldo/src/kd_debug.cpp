// Debug hooks of the system library: the per-frame debug server and the debug print channel.
#include "kaldo/kd_error.h"

void KdDebugServer() {}
int KdDebugPrint(const char*, ...) { return 0; }
