// The demo-disc launcher stand-in: parameters from `name=value` words, the end code noted (with
// --verbose) and the process ended with the status of the run.
#include "launcher/launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/print.h"

const char* const kLauncherResultNames[kLauncherResults] = {
    "language", "aspect", "playmode", "to_inactive", "to_total", "mediaType", "masterVolumeScale",
    "dataDirectorySectorNumber"};

namespace {
bool g_failed = false;
bool g_stopped = false;
launcher::ExitHook g_exit_hook = nullptr;
int g_last_code = -1;
int g_last_status = -1;

// The value of a `name=value` word, false when the word is another or the value no number.
bool ParseWord(const char* word, const char* name, u32* value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(word, name, n) != 0 || word[n] != '=' || word[n + 1] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word + n + 1, &end, 0);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull || word[n + 1] == '-') return false;
  *value = static_cast<u32>(v);
  return true;
}
}  // namespace

void LauncherStart(int argc, char** argv, u32* const results[kLauncherResults]) {
  for (int r = 0; r < kLauncherResults; ++r) {
    if (!results[r]) continue;
    *results[r] = 0;
    for (int i = 1; i < argc; ++i) {
      u32 v = 0;
      if (argv[i] && ParseWord(argv[i], kLauncherResultNames[r], &v)) *results[r] = v;
    }
  }
}

void LauncherEnd(int code) {
  g_last_code = code;
  g_last_status = g_failed ? 1 : 0;
  if (g_stopped)
    ee::Note("launcher: the game was stopped by the host before it ended\n");
  else
    ee::Note("launcher: the game ended with code %d\n", code);
  if (g_exit_hook) {
    g_exit_hook(g_last_status);
    return;
  }
  std::fflush(nullptr);
  std::exit(g_last_status);
}

namespace launcher {
void ReportStartUpFailed() { g_failed = true; }
void ReportRunFailed() { g_failed = true; }
void ReportStopped() { g_stopped = true; }
void SetExitHook(ExitHook hook) { g_exit_hook = hook; }
int LastEndCode() { return g_last_code; }
int LastExitStatus() { return g_last_status; }
void Reset() {
  g_failed = false;
  g_stopped = false;
  g_last_code = -1;
  g_last_status = -1;
}
}  // namespace launcher
