// The demo-disc launcher's start and end functions. Models the launcher interface of a demo
// disc: the start function hands the game the launcher's eight parameters (here `name=value`
// words of the command line), the end function takes the game's result code and restarts the
// launcher; here it notes the code (verbose output only) and ends the process, with exit status
// 0 after a completed run and 1 after a failed start-up or a run reported failed.
#pragma once
#include <string>

#include "ee/types.h"

// Order of the results: language, aspect, playmode, to_inactive, to_total, mediaType,
// masterVolumeScale, dataDirectorySectorNumber.
inline constexpr int kLauncherResults = 8;
extern const char* const kLauncherResultNames[kLauncherResults];

// Fills each non-null result from a `name=value` argument (a whole number to 4294967295, decimal
// or 0x hexadecimal; the last one of a name counts), 0 when the argument is not given or its
// value is not such a number.
void LauncherStart(int argc, char** argv, u32* const results[kLauncherResults]);
// Notes the result code (ee::Note) and ends the process (through the exit hook when one is set).
void LauncherEnd(int code);

namespace launcher {

// Whether LauncherStart takes `word`: one of the eight names, '=' and a value as above. False
// with the message saying why, quoting the word, when it does not.
bool CheckParameter(const char* word, std::string* error);

// The game tells the launcher that its start-up failed: the end then exits with status 1.
void ReportStartUpFailed();
// The host stopped the run before the game ended it (a frame cap, a signal): the end notes that
// in place of the game's end code, which then is not the game's own.
void ReportStopped();
// The game tells the launcher that the run could not go on as it should (an error it met, such as
// a file it could not load or refused): the end then exits with status 1 as well.
void ReportRunFailed();
// Replaces the process exit: the hook gets the exit status and LauncherEnd returns after it.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);
// The last code given to LauncherEnd (-1 before any) and the exit status it chose.
int LastEndCode();
int LastExitStatus();
// Back to the state before LauncherStart; the exit hook is kept.
void Reset();

}  // namespace launcher
