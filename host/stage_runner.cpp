// The stage runner: the `--stage` start hook and its task.
#include "stage_runner.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_system.h"
#include "game/stage/stage_main.h"
#include "kaldo/kd_pad.h"

namespace host {
namespace {

// Carries the start from InstallStageRunner to MakeRunner, whose only argument is the root task.
StageStart g_start;

// Difficulty that makes a normal-play stage control load local number n (0 to 3).
constexpr u8 kLevelForLocal[4] = {1, 0, 2, 3};
constexpr long kMaxStage = 31, kMaxArea = 31, kMaxLocal = 3;

TlTask* MakeRunner(TlTask* root) { return new StageRunner(root, g_start); }

// A field of decimal digits (at most four) in [0, max].
bool Number(const std::string& field, long max, long* out) {
  // Four digits at most keep strtol far from overflow; leading zeros count, so "0031" gives 31 but
  // "00031" is refused.
  if (field.empty() || field.size() > 4) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  *out = std::strtol(field.c_str(), nullptr, 10);
  return *out <= max;
}

}  // namespace

bool ParseStageStart(const char* text, StageStart* out, std::string* error) {
  const std::string value = text ? text : "";
  // Starting with one empty field makes "3," two fields, the second empty, which Number refuses.
  std::vector<std::string> fields(1);
  for (char c : value) {
    if (c == ',')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  const long max[3] = {kMaxStage, kMaxArea, kMaxLocal};
  long v[3] = {0, 0, 0};
  bool ok = fields.size() == 2 || fields.size() == 3;
  // Testing ok first keeps a list of four or more fields from indexing past max and v; with two
  // fields, v[2] stays 0.
  for (std::size_t i = 0; ok && i < fields.size(); ++i) ok = Number(fields[i], max[i], &v[i]);
  if (!ok) {
    *error = "--stage takes S,A or S,A,L (stage and area 0 to 31, local 0 to 3), not '" + value + "'";
    return false;
  }
  out->stage = static_cast<s16>(v[0]);
  out->area = static_cast<s16>(v[1]);
  out->local = static_cast<s16>(v[2]);
  return true;
}

void InstallStageRunner(const StageStart& start) {
  g_start = start;
  SetRootStartHook(MakeRunner);
}

void RemoveStageRunner() { SetRootStartHook(nullptr); }

std::string StageEndLine(const StageStart& start, u16 code) {
  char line[64];
  std::snprintf(line, sizeof line, "stage %d-%d-%d ended with code %u", start.stage, start.area, start.local, code);
  return line;
}

}  // namespace host

StageRunner::StageRunner(TlTask* parent, const host::StageStart& start) : HostRunnerTask(parent), _start(start) {}

void StageRunner::Main() {
  // The first call makes the stage and returns; later calls only wait for it to go.
  if (!_made) {
    _made = true;
    // A normal-play stage control takes its local number from the difficulty.
    if (_start.local >= 0 && _start.local <= host::kMaxLocal) SetPlayingGameLevel(host::kLevelForLocal[_start.local]);
    _end_code = 0;
    // The stage gets the address of _end_code, so this task has to outlive it. The id is kept
    // instead of the pointer, so a stage that is gone is looked up, not dereferenced.
    _stage_id = (new StageMain(this, _start.stage, _start.area, _start.local, STAGE_START_NORMAL, &_end_code))->GetId();
    return;
  }
  if (Search(_stage_id, this)) return;
  std::printf("%s\n", host::StageEndLine(_start, _end_code).c_str());
  // Flushed at once, so the line gets out even when stdout is a buffered pipe or file.
  std::fflush(stdout);
  ExitMainLoopFlag();
  Kill();
}
