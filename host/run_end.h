// How a run of the game ends: the host's closing line, the exit statuses, and SIGHUP, SIGINT and
// SIGTERM caught so that they end the run at the next frame through the normal shut-down (the WAV
// header, the trace and the frame dumps then stay whole).
#pragma once
#include <string>

#include "ee/types.h"

namespace host {

// Exit statuses of the `game` executable; a run stopped by a signal exits with 128 + its
// number (129 for SIGHUP, 130 for SIGINT, 143 for SIGTERM), as a shell reports it.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartUp = 1;     // no disc, or the game's start-up failed
inline constexpr int kExitBadInput = 2;    // a bad argument, input script or output path
inline constexpr int kExitWriteError = 3;  // an output file could not be written

enum class RunEnd { kByItself, kFramesCap, kSignal, kWindowClosed, kWriteError };

// The closing line: "game: the run ended by itself after 1 frame", "game: stopped by the --frames
// cap after N frames", "game: stopped by SIGINT after N frames" (`signal` names it: SIGHUP,
// SIGINT or SIGTERM), "game: the
// window was closed after N frames", "game: stopped by a write error after N frames".
std::string EndLine(RunEnd end, u32 frames, int signal = 0);

// Catches SIGHUP (the terminal closed), SIGINT and SIGTERM (and keeps SDL from taking them): the
// first one caught is kept for StopSignal(); a second one ends the program at once, by that
// signal.
void CatchStopSignals();
// The first SIGHUP, SIGINT or SIGTERM caught, or 0.
int StopSignal();
// Waits until `fd` is ready for `events` (poll(2) events; fd < 0: none) or `timeout_ms` have
// passed (-1: no limit). False as soon as a stop signal is caught, also one caught just before
// the call: a wait before the run never swallows it.
bool WaitUnlessStopped(int fd, short events, int timeout_ms);
// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead of ending the program
// by SIGXFSZ, so that it takes the outputs' write-error path: whole files, status 3.
void IgnoreFileSizeSignal();
// A write to a pipe or socket whose reader has gone fails with EPIPE instead of ending the program
// by SIGPIPE, so that it takes the same write-error path.
void IgnoreBrokenPipeSignal();

}  // namespace host
