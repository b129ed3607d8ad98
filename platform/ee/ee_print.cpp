// The EE kernel's console print: formatted text to standard output, or to the capture hook; and
// the console stand-ins' own notes, printed the same way only when asked for.
#include "ee/print.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
ee::ConsoleCapture g_capture = nullptr;
bool g_verbose = false;

int PrintV(const char* format, va_list ap) {
  va_list measure;
  va_copy(measure, ap);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) return n;
  char small[256];
  std::vector<char> large;
  char* text = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    large.resize(static_cast<size_t>(n) + 1);
    text = large.data();
  }
  std::vsnprintf(text, static_cast<size_t>(n) + 1, format, ap);
  if (g_capture) {
    g_capture(text);
  } else {
    std::fputs(text, stdout);
  }
  return n;
}
}  // namespace

int scePrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = PrintV(format, ap);
  va_end(ap);
  return n;
}

namespace ee {
void SetConsoleCapture(ConsoleCapture capture) { g_capture = capture; }

void SetVerbose(bool on) { g_verbose = on; }
bool Verbose() { return g_verbose; }

int Note(const char* format, ...) {
  if (!g_verbose) return 0;
  va_list ap;
  va_start(ap, format);
  const int n = PrintV(format, ap);
  va_end(ap);
  return n;
}
}  // namespace ee
