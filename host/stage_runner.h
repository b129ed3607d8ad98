// The stage runner (`--stage S,A[,L]`): stands in for the front end by starting one stage at once.
// Installed before the game starts, it makes the root task create a runner task in place of the
// main task; the runner reads the pads as the main task does, runs a stage task in normal play and
// ends the game when that stage is gone, printing its end code.
#pragma once
#include <string>

#include "ee/types.h"
#include "runner_task.h"

namespace host {

struct StageStart {
  s16 stage = 0;
  s16 area = 0;
  s16 local = 0;
};

// Parses "S,A" or "S,A,L" (decimal; stage and area 0 to 31, local 0 to 3); false with `error` on
// anything else.
bool ParseStageStart(const char* text, StageStart* out, std::string* error);

// Installs the runner for the next start of the game (the root task's start hook); Remove puts
// the normal start-up back.
void InstallStageRunner(const StageStart& start);
void RemoveStageRunner();

// The line the runner prints when the stage is gone: "stage S-A-L ended with code N".
std::string StageEndLine(const StageStart& start, u16 code);

}  // namespace host

// The runner task: the main task of a `--stage` run.
class StageRunner : public HostRunnerTask {
 public:
  StageRunner(TlTask* parent, const host::StageStart& start);
  void Main() override;
  u16 GetEndCode() const { return _end_code; }

 private:
  host::StageStart _start;
  u32 _stage_id = 0;
  bool _made = false;
  u16 _end_code = 0;
};
