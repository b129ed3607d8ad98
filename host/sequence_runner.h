// The sequence runner (`--sequence N`): starts the game sequence at block N at once, in place of
// the title screens, as the title hub's start row does (difficulty 1, character 0). It ends the
// game when the sequence is gone, printing "sequence N ended". A testing aid: the run from the
// sequence on without the screens before it.
#pragma once
#include <string>

#include "ee/types.h"
#include "runner_task.h"

namespace host {

// Parses a block number (decimal, 0 to 999); false with `error` on anything else.
bool ParseSequenceBlock(const char* text, s16* out, std::string* error);

// Whether the game's sequence has block N: a sheet that starts it (the runner plays the first
// block set, character 0).
bool HasSequenceBlock(s16 block);

// Installs the runner for the next start of the game (the root task's start hook).
void InstallSequenceRunner(s16 block);
void RemoveSequenceRunner();

}  // namespace host

// The runner task: the main task of a `--sequence` run.
class SequenceRunner : public HostRunnerTask {
 public:
  SequenceRunner(TlTask* parent, s16 block);
  void Main() override;

 private:
  s16 _block;
  u32 _sequence_id = 0;
  bool _made = false;
};
