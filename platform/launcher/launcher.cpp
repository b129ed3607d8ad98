// The demo-disc launcher stand-in: parameters from `name=value` words, the end code noted (with
// --verbose) and the process ended with the status of the run.
#include "launcher/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ee/print.h"

// Turns command-line words into the launcher's parameters and ends the process with a status. The
// order of this table is the contract: entry r names the value that LauncherStart stores through
// results[r]. CheckParameter applies the same names and number rules but explains a refusal, where
// LauncherStart silently passes over the word. The Report functions set flags that LauncherEnd
// later turns into its message and exit status.
const char* const kLauncherResultNames[kLauncherResults] = {
    "language", "aspect", "playmode", "to_inactive", "to_total", "mediaType", "masterVolumeScale",
    "dataDirectorySectorNumber"};

namespace {
bool g_failed = false;
bool g_stopped = false;
launcher::ExitHook g_exit_hook = nullptr;
int g_last_code = -1;
int g_last_status = -1;

// A whole number from 0 to 0xFFFFFFFF, decimal or 0x hexadecimal, nothing else in the text.
bool ParseValue(const char* text, u32* value) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // Refuses an empty value and a bare "0x", which would otherwise come out as 0.
  if (*text == '\0') return false;
  u64 v = 0;
  for (; *text; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    v = v * static_cast<u64>(base) + static_cast<u64>(d);
    // Checked at each digit, so v never grows enough to overflow 64 bits: 4294967295 passes and
    // 4294967296 fails on its last digit.
    if (v > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<u32>(v);
  return true;
}

// The value of a `name=value` word, false when the word is another or the value no number.
bool ParseWord(const char* word, const char* name, u32* value) {
  const std::size_t n = std::strlen(name);
  // The '=' must follow the name directly, so "aspects=1" is not taken for "aspect".
  if (std::strncmp(word, name, n) != 0 || word[n] != '=') return false;
  return ParseValue(word + n + 1, value);
}
}  // namespace

void LauncherStart(int argc, char** argv, u32* const results[kLauncherResults]) {
  for (int r = 0; r < kLauncherResults; ++r) {
    if (!results[r]) continue;
    *results[r] = 0;
    for (int i = 1; i < argc; ++i) {
      u32 v = 0;
      // The last valid word wins: "aspect=1 aspect=2" gives 2, and a later "aspect=x" changes
      // nothing.
      if (argv[i] && ParseWord(argv[i], kLauncherResultNames[r], &v)) *results[r] = v;
    }
  }
}

void LauncherEnd(int code) {
  g_last_code = code;
  // The status depends on the reported failures alone; the game's end code is only noted.
  g_last_status = g_failed ? 1 : 0;
  if (g_stopped)
    ee::Note("launcher: the game was stopped by the host before it ended\n");
  else
    ee::Note("launcher: the game ended with code %d\n", code);
  // With a hook installed this function returns to its caller; without one it does not return.
  if (g_exit_hook) {
    g_exit_hook(g_last_status);
    return;
  }
  std::fflush(nullptr);
  std::exit(g_last_status);
}

namespace launcher {
bool CheckParameter(const char* word, std::string* error) {
  const char* eq = std::strchr(word, '=');
  // A word without '=' gives an empty name, which matches no entry, so eq is not null wherever a
  // name matches below.
  const std::string name = eq ? std::string(word, static_cast<std::size_t>(eq - word)) : std::string();
  for (const char* known : kLauncherResultNames) {
    if (name != known) continue;
    u32 v = 0;
    if (ParseValue(eq + 1, &v)) return true;
    *error = "the launcher parameter " + name +
             " takes a whole number from 0 to 4294967295, decimal or 0x hexadecimal, not '" + (eq + 1) + "'";
    return false;
  }
  std::string names;
  for (const char* known : kLauncherResultNames) names += std::string(names.empty() ? "" : ", ") + known;
  *error = std::string("the launcher takes name=value words, the names being ") + names + ", not '" + word + "'";
  return false;
}

void ReportStartUpFailed() { g_failed = true; }
void ReportRunFailed() { g_failed = true; }
void ReportStopped() { g_stopped = true; }
void SetExitHook(ExitHook hook) { g_exit_hook = hook; }
int LastEndCode() { return g_last_code; }
int LastExitStatus() { return g_last_status; }
// The exit hook stays installed.
void Reset() {
  g_failed = false;
  g_stopped = false;
  g_last_code = -1;
  g_last_status = -1;
}
}  // namespace launcher
