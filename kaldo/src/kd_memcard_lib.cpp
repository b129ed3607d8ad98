// Thin wrappers over libmc used by the memory-card layer: one library call each.
#include "kaldo/kd_memcard.h"

// Each call goes straight to libmc, with arguments and result passed through unchanged. Apart from
// KdMcInit and KdMcSync, the calls only start an operation, so their return value says whether the
// request was accepted. KdMcSync then waits or polls, depending on its mode, and delivers the
// finished command and its real result.
int KdMcInit() { return sceMcInit(); }
int KdMcClose(int fd) { return sceMcClose(fd); }
int KdMcDelete(int port, int slot, const char* name) { return sceMcDelete(port, slot, name); }
int KdMcFormat(int port, int slot) { return sceMcFormat(port, slot); }
int KdMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, sceMcTblGetDir* table) {
  return sceMcGetDir(port, slot, name, mode, maxent, table);
}
int KdMcGetInfo(int port, int slot, int* type, int* free, int* format) {
  return sceMcGetInfo(port, slot, type, free, format);
}
int KdMcMkdir(int port, int slot, const char* name) { return sceMcMkdir(port, slot, name); }
int KdMcOpen(int port, int slot, const char* name, int mode) { return sceMcOpen(port, slot, name, mode); }
int KdMcRead(int fd, void* buffer, int size) { return sceMcRead(fd, buffer, size); }
int KdMcSync(int mode, int* cmd, int* result) { return sceMcSync(mode, cmd, result); }
int KdMcUnformat(int port, int slot) { return sceMcUnformat(port, slot); }
int KdMcWrite(int fd, const void* buffer, int size) { return sceMcWrite(fd, buffer, size); }
