// The sequence runner: the `--sequence` start hook and its task.
#include "sequence_runner.h"

#include <cstdio>
#include <cstdlib>

#include "game/sequence/game_sequence.h"
#include "game/sequence/seq_sheet.h"

namespace host {
namespace {

// The start hook is handed only the root task, so the block number waits here from
// InstallSequenceRunner until MakeRunner reads it.
s16 g_block = 0;
constexpr long kMaxBlock = 999;
// The title hub's start row: the normal difficulty and the first character.
constexpr u8 kStartLevel = 1, kStartCharacter = 0;

TlTask* MakeRunner(TlTask* root) { return new SequenceRunner(root, g_block); }

}  // namespace

bool ParseSequenceBlock(const char* text, s16* out, std::string* error) {
  const std::string value = text ? text : "";
  // The length limit also refuses padded numbers: "007" gives 7, but "0007" is an error. Null text
  // counts as empty and is refused too.
  bool ok = !value.empty() && value.size() <= 3;
  for (char c : value) ok = ok && c >= '0' && c <= '9';
  if (!ok || std::strtol(value.c_str(), nullptr, 10) > kMaxBlock) {
    *error = "--sequence takes a block number from 0 to 999, not '" + value + "'";
    return false;
  }
  *out = static_cast<s16>(std::strtol(value.c_str(), nullptr, 10));
  return true;
}

bool HasSequenceBlock(s16 block) {
  return PickUpSheetByBlockNo(block, CountSequenceSheetNum(_def_seqlist), _def_seqlist) != nullptr;
}

void InstallSequenceRunner(s16 block) {
  g_block = block;
  SetRootStartHook(MakeRunner);
}

void RemoveSequenceRunner() { SetRootStartHook(nullptr); }

}  // namespace host

SequenceRunner::SequenceRunner(TlTask* parent, s16 block) : HostRunnerTask(parent), _block(block) {}

void SequenceRunner::Main() {
  // The first call only creates the sequence as a child; the end is looked for from the second
  // call on.
  if (!_made) {
    _made = true;
    SetPlayingGameLevel(host::kStartLevel);
    SetPlayingPCNo(host::kStartCharacter);
    _sequence_id = (new GameSequence(this, _block, 0, nullptr))->GetId();
    return;
  }
  // The sequence is followed by its id, not by a pointer, which could dangle once the task is
  // gone.
  if (Search(_sequence_id, this)) return;
  std::printf("sequence %d ended\n", _block);
  std::fflush(stdout);
  ExitMainLoopFlag();
  Kill();
}
