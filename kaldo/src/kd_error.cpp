// Levelled error and log printers. Every line goes out as separate pieces, so a user output
// callback sees the address prefix, the message and the newline one by one.
#include "kaldo/kd_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ee/timer.h"
#include "launcher/launcher.h"

namespace {
struct ErrorSystemContext {
  u32 output_mask;
  KdErrorUserOutput user_output;
  KdErrorOutputLevel level;
  KdErrorTrapCallback trap;
};
ErrorSystemContext _kdErrorSystemContext = {KD_ERROR_OUTPUT_CONSOLE, nullptr, KD_ERROR_LEVEL_ERROR, nullptr};

const KdErrorMessageDefine _errmsg[] = {
    {1, "Memory Allocation"}, {2, "File Open"}, {3, "File Read"}, {4, "File Write"}, {5, nullptr},
};

void PrintLine(u32 caller, const char* fmt, va_list ap) {
  char buf[KD_ERROR_PIECE_SIZE];
  std::snprintf(buf, sizeof buf, "%08x/", caller);
  _kdLogPrintLow(buf);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  _kdLogPrintLow(buf);
  _kdLogPrintLow("\n");
}

u32 g_random_counter = 0;
}  // namespace

void _kdLogPrintLow(const char* text) {
  const ErrorSystemContext& c = _kdErrorSystemContext;
  if (c.output_mask & KD_ERROR_OUTPUT_CONSOLE) std::fputs(text, stdout);
  // The piece is finished text: never use it as a format.
  if (c.output_mask & KD_ERROR_OUTPUT_DEBUG) KdDebugPrint("%s", text);
  if ((c.output_mask & KD_ERROR_OUTPUT_USER) && c.user_output) c.user_output(text);
}

__attribute__((noinline)) void KdErrorPrintFatal(const char* fmt, ...) {
  u32 caller = KD_CALLER_ADDRESS();
  // An error met is a run that did not succeed, said or not: its end reports it (exit status 1).
  launcher::ReportRunFailed();
  if (_kdErrorSystemContext.level < KD_ERROR_LEVEL_FATAL) return;
  va_list ap;
  va_start(ap, fmt);
  PrintLine(caller, fmt, ap);
  va_end(ap);
}

__attribute__((noinline)) void KdErrorPrint(const char* fmt, ...) {
  u32 caller = KD_CALLER_ADDRESS();
  // An error met is a run that did not succeed, said or not: its end reports it (exit status 1).
  launcher::ReportRunFailed();
  if (_kdErrorSystemContext.level < KD_ERROR_LEVEL_ERROR) return;
  va_list ap;
  va_start(ap, fmt);
  PrintLine(caller, fmt, ap);
  va_end(ap);
}

void KdLogPrint(const char* fmt, ...) {
  if (_kdErrorSystemContext.level < KD_ERROR_LEVEL_INFO) return;
  char buf[KD_ERROR_PIECE_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  _kdLogPrintLow(buf);
  _kdLogPrintLow("\n");
}

void _kdErrorSetMessage(char* buf, int code) {
  for (const KdErrorMessageDefine* m = _errmsg; m->code != 5; ++m) {
    if (m->code == code) {
      std::snprintf(buf, KD_ERROR_PIECE_SIZE, "%s: ", m->message);
      return;
    }
  }
  std::snprintf(buf, KD_ERROR_PIECE_SIZE, "Code %d: ", code);
}

void _kdErrorSystemInit() {
  _kdErrorSystemContext = {KD_ERROR_OUTPUT_CONSOLE, nullptr, KD_ERROR_LEVEL_ERROR, nullptr};
}
void _kdErrorSystemFinish() {}

__attribute__((noinline)) u32 KdErrorGetPC() {
  return static_cast<u32>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

KdErrorTrapCallback KdErrorGetTrapCallback() { return _kdErrorSystemContext.trap; }

// Cheap varying values drawn from the emulated clock, so headless runs stay repeatable.
u32 KdErrorGetRandomSeed() {
  g_random_counter += 0x6D2B79F5u;
  u32 x = static_cast<u32>(ee::BusCycles()) ^ g_random_counter;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}
u32 KdErrorGetRandom() { return static_cast<u32>(ee::BusCycles()) + (++g_random_counter) * 7u; }

void _kdErrorFatalStop(s32 reason, u32 address) {
  if (KdErrorTrapCallback trap = _kdErrorSystemContext.trap) trap(reason, address);
  std::fflush(stdout);
  std::abort();
}

void _kdErrorSetOutputLevel(KdErrorOutputLevel level) { _kdErrorSystemContext.level = level; }
void _kdErrorSetOutputMask(u32 mask) { _kdErrorSystemContext.output_mask = mask; }
void _kdErrorSetUserOutput(KdErrorUserOutput fn) { _kdErrorSystemContext.user_output = fn; }
void _kdErrorSetTrapCallback(KdErrorTrapCallback fn) { _kdErrorSystemContext.trap = fn; }
