// Utilities of the game core: debug columns over the console, the debug server and the debug
// screen, file-name strings, the filled allocation and the aiming angles.
#include "game/etc_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ee/print.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "kaldo/kd_error.h"

namespace {
// Screen output needs both functions; while either is null, DebugPrintColumn_Sub draws nothing.
DebugScreenPrint g_screen_print = {nullptr, nullptr};

constexpr int kHalfTurn = 32768;
constexpr int kTurn = 65536;

// Formats at most DEBUG_COLUMN_TEXT_SIZE bytes, terminator included, leaving room for the
// newline that some outputs append.
struct ColumnText {
  // The longest text has DEBUG_COLUMN_TEXT_SIZE - 1 characters. With the newline and the
  // terminator that makes DEBUG_COLUMN_TEXT_SIZE + 1 bytes, so there is room for one AppendNewline
  // per Format.
  char text[DEBUG_COLUMN_TEXT_SIZE + 1];
  void Format(const char* format, va_list ap) {
    std::vsnprintf(text, DEBUG_COLUMN_TEXT_SIZE, format, ap);
  }
  void AppendNewline() { std::strcat(text, "\n"); }
};

// Into -32768 ... 32767 by one turn.
int WrapAngle(int a) {
  // One correction only, so the input must lie between -98304 and 98303. For example 40000 becomes
  // -25536, and -40000 becomes 25536.
  if (a > kHalfTurn - 1) return a - kTurn;
  if (a < -kHalfTurn) return a + kTurn;
  return a;
}

// Copies at most size - 1 characters of n and terminates; nothing for size 0.
void CopyCut(char* dst, u32 size, const char* src, size_t n) {
  if (!dst || size == 0) return;
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}
}  // namespace

void SetDebugScreenPrint(const DebugScreenPrint* printer) {
  // The structure is copied, so the caller's may go away; a null printer switches screen output
  // off.
  g_screen_print = printer ? *printer : DebugScreenPrint{nullptr, nullptr};
}

void DebugPrintColumnEx(int mode, int x, int y, const char* format, ...) {
  ColumnText t;
  va_list ap;
  va_start(ap, format);
  t.Format(format, ap);
  va_end(ap);
  switch (mode) {
    case DEBUG_COLUMN_SCREEN:
      DebugPrintColumn_Sub(x, y, t.text);
      break;
    case DEBUG_COLUMN_CONSOLE:
      t.AppendNewline();
      scePrintf("%s", t.text);
      break;
    case DEBUG_COLUMN_SERVER:
      if (!IsUSBSeverActive()) break;
      t.AppendNewline();
      KdDebugPrint("%s", t.text);
      break;
    case DEBUG_COLUMN_SCREEN_SERVER:
      // Drawn before the newline is appended, which is meant for the server text alone.
      DebugPrintColumn_Sub(x, y, t.text);
      if (!IsUSBSeverActive()) break;
      t.AppendNewline();
      KdDebugPrint("%s", t.text);
      break;
    case DEBUG_COLUMN_SERVER_RAW:
      if (IsUSBSeverActive()) KdDebugPrint("%s", t.text);
      break;
    default:
      break;
  }
}

void DebugPrintColumn(int x, int y, const char* format, ...) {
  // Output goes ahead only while GetDebugPrintOFF answers nonzero. Testing here as well as in the
  // sub function saves the formatting.
  if (!GetDebugPrintOFF()) return;
  ColumnText t;
  va_list ap;
  va_start(ap, format);
  t.Format(format, ap);
  va_end(ap);
  DebugPrintColumn_Sub(x, y, t.text);
}

void DebugPrintColumn_Sub(int x, int y, const char* text) {
  if (!GetDebugPrintOFF() || !g_screen_print.print || !g_screen_print.get_size) return;
  const int s = g_screen_print.get_size();
  // The text is finished: never a format.
  g_screen_print.print(x * s, y * s, "%s", text);
}

void EtcLogPrint(const char*, ...) {}

char* EtcCopyStr(const char* s) {
  // Null and empty strings give null, the same answer as a failed allocation. A returned copy is
  // the caller's to free.
  if (!s || !*s) return nullptr;
  const u32 n = static_cast<u32>(std::strlen(s)) + 1;
  void* p = nullptr;
  if (GetHeap(&p, n, 0) != HEAP_RESULT_DONE) return nullptr;
  std::memcpy(p, s, n);
  return static_cast<char*>(p);
}

int EtcDelFileExt(char* name) {
  const int n = static_cast<int>(std::strlen(name));
  // Stops at index 1, so a dot in first place is not taken for an extension: ".cfg" stays whole,
  // while "a.b.c" becomes "a.b". The result is the length before the cut.
  for (int i = n - 1; i >= 1; --i) {
    if (name[i] == '.') {
      std::memset(name + i, 0, static_cast<size_t>(n - i));
      break;
    }
  }
  return n;
}

int EtcSeparateFileName(const char* path, char* dir, u32 dir_size, char* file, u32 file_size) {
  const char* sep = nullptr;
  for (const char* c = path; *c; ++c) {
    // Ends up at the last separator of either kind. "data/a/b.tld" gives the file "b.tld" and the
    // directory "data/a/", separator included. Without a separator both outputs stay untouched.
    if (*c == '\\' || *c == '/') sep = c;
  }
  if (!sep) return 0;
  CopyCut(file, file_size, sep + 1, std::strlen(sep + 1));
  CopyCut(dir, dir_size, path, static_cast<size_t>(sep - path) + 1);
  return 1;
}

int EtcConvertFileNameToCDVD(char* name) {
  int n = 0;
  for (; name[n]; ++n) {
    if (name[n] == '/') name[n] = '\\';
  }
  return n;
}

int EtcHeapAlloc(void** p, u32 size, u8 value) {
  const int result = GetHeap(p, size, 0);
  // Filled only after success, as *p is not usable otherwise.
  if (result == HEAP_RESULT_DONE) std::memset(*p, value, size);
  return result;
}

void EtcGetAngXYbyVector(KdRotation* r, const KdVector* v) {
  // Elevation against the length of the horizontal part, which is never negative.
  r->x = WrapAngle(KdArcTan2(v->y, KdSqrt(v->x * v->x + v->z * v->z)));
  // On the z axis the sign of z alone decides the heading; a zero vector is treated like one
  // pointing to negative z and gets 0.
  if (v->x == 0.0f) {
    r->y = v->z > 0.0f ? kHalfTurn : 0;
  } else {
    r->y = WrapAngle(-KdArcTan2(v->x, -v->z));
  }
  r->z = 0;
}

void EtcGetAngXYbyPosToMPos(KdRotation* r, const KdPoint* from, const KdPoint* to) {
  KdVector v;
  v.Set(to->x - from->x, to->y - from->y, to->z - from->z, 0.0f);
  EtcGetAngXYbyVector(r, &v);
}
