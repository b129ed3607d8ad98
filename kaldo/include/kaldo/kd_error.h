// Error and log output of the system library: levelled printers with a caller-address prefix,
// an output mask (console, debug print, user callback) and the fatal stop.
#pragma once
#include "kaldo/kd_types.h"

enum KdErrorOutputLevel : u8 {
  KD_ERROR_LEVEL_NONE = 0,
  KD_ERROR_LEVEL_FATAL = 1,
  KD_ERROR_LEVEL_ERROR = 2,
  KD_ERROR_LEVEL_INFO = 3,
  KD_ERROR_LEVEL_ALL = 4,
};

// Output mask bits.
enum : u32 {
  KD_ERROR_OUTPUT_CONSOLE = 1u << 0,
  KD_ERROR_OUTPUT_DEBUG = 1u << 1,
  KD_ERROR_OUTPUT_USER = 1u << 4,
};

// Fatal-stop reasons passed to the trap callback.
enum : s32 { KD_TRAP_HEAP = 2, KD_TRAP_ASSERT = 0x10000 };

using KdErrorUserOutput = void (*)(const char* text);
using KdErrorTrapCallback = void (*)(s32 reason, u32 address);

struct KdErrorMessageDefine {
  s32 code;
  const char* message;
};

// An error line, printed at or above its level; either one marks the run as failed, so that it
// ends with exit status 1 (a file that could not be loaded or was refused, whatever else went wrong).
void KdErrorPrintFatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void KdErrorPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void KdLogPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void _kdLogPrintLow(const char* text);
void _kdErrorSetMessage(char* buf, int code);

void _kdErrorSystemInit();
void _kdErrorSystemFinish();

u32 KdErrorGetPC();
KdErrorTrapCallback KdErrorGetTrapCallback();
u32 KdErrorGetRandomSeed();
u32 KdErrorGetRandom();

// Stops the program after a fatal check: calls the trap callback (when set) with the reason and
// the address of the failing check, flushes the console and ends the process. Never returns.
[[noreturn]] void _kdErrorFatalStop(s32 reason, u32 address);

// The context is fixed to its defaults by the library; these exist for the host front and tests.
void _kdErrorSetOutputLevel(KdErrorOutputLevel level);
void _kdErrorSetOutputMask(u32 mask);
void _kdErrorSetUserOutput(KdErrorUserOutput fn);
void _kdErrorSetTrapCallback(KdErrorTrapCallback fn);

void KdDebugServer();
int KdDebugPrint(const char* fmt, ...);

// Size of each piece buffer; longer pieces are cut.
inline constexpr int KD_ERROR_PIECE_SIZE = 512;
