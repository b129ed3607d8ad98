// Small utilities of the game core: debug columns, the log hook, file-name strings, a filled
// heap allocation and the two angles that aim along a direction.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_math.h"

// Formatted text is cut at this size, terminator included.
inline constexpr u32 DEBUG_COLUMN_TEXT_SIZE = 128;

// Output of DebugPrintColumnEx.
enum : int {
  DEBUG_COLUMN_SCREEN = 0,         // debug screen at column x, row y
  DEBUG_COLUMN_CONSOLE = 1,        // console, with a newline
  DEBUG_COLUMN_SERVER = 2,         // debug server (when active), with a newline
  DEBUG_COLUMN_SCREEN_SERVER = 3,  // screen, and the server with a newline
  DEBUG_COLUMN_SERVER_RAW = 4,     // debug server, without a newline
};

// The rendering layer's debug print as the debug columns reach it: formatted text at a pixel
// position and the debug font's character size (VdDPrint, VdDPrintGetSize). Start-up installs
// it once the rendering layer's debug print runs; until then the screen forms print nothing.
struct DebugScreenPrint {
  int (*print)(int x, int y, const char* format, ...);
  int (*get_size)();
};
// Null removes it.
void SetDebugScreenPrint(const DebugScreenPrint* printer);

void DebugPrintColumnEx(int mode, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Screen text at column x, row y while the debug-print switch is on.
void DebugPrintColumn(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The screen output of both: columns and rows are character cells of the debug font.
void DebugPrintColumn_Sub(int x, int y, const char* text);
// The log hook: prints nothing.
void EtcLogPrint(const char* format, ...);

// A heap copy of s; null for a null or empty s (or when the heap cannot take it).
char* EtcCopyStr(const char* s);
// Cuts name at its last '.' (looking down to the second character); answers the length before.
int EtcDelFileExt(char* name);
// Splits path at its last '\' or '/': dir receives the path up to and including it, file what
// follows, each cut to its size. A path without a separator leaves both untouched. Answers 1
// when it split the path, 0 otherwise.
int EtcSeparateFileName(const char* path, char* dir, u32 dir_size, char* file, u32 file_size);
// Turns every '/' into '\' in place; answers the length.
int EtcConvertFileNameToCDVD(char* name);
// GetHeap of size bytes filled with value; answers the heap's result (1 when done). Nothing is
// filled when the allocation fails.
int EtcHeapAlloc(void** p, u32 size, u8 value);

// Angles (x pitch, y yaw, z 0) that aim along v.
void EtcGetAngXYbyVector(KdRotation* r, const KdVector* v);
// The same for the direction from `from` to `to`.
void EtcGetAngXYbyPosToMPos(KdRotation* r, const KdPoint* from, const KdPoint* to);
