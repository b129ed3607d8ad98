// The `game` executable's command line: what each argument accepts, checked whole.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "ee/types.h"
#include "stage_runner.h"

namespace host {

inline constexpr u64 kMaxFrames = 0xFFFFFFFF;  // the game counts its frames in 32 bits
inline constexpr u64 kMaxDumpEvery = 100000;

struct Options {
  u64 frames = 0;           // --frames: 0 until the game ends
  std::vector<char*> game_args;  // what follows "--": the launcher's arguments
  std::string data_dir;
  std::string dump_dir;
  u64 dump_every = 1;       // --dump-every: write every n-th frame only
  bool dump_every_given = false;
  std::string trace_file;    // --trace-tasks: the run's landmark tasks by frame
  std::string input_file;   // --input: controller script
  std::string memcard_dir;  // --memcard: memory-card slots (default: the user's data folder)
  std::string wav_file;     // --wav: the mixed audio as a WAV file (headless)
  bool window = false;      // --window: SDL2 window, audio device and live controllers
  bool stage = false;       // --stage: start one stage in place of the front end
  bool sequence = false;    // --sequence: start the game sequence at a block in place of the front end
  s16 sequence_block = 0;
  bool verbose = false;     // --verbose (or GAME_VERBOSE): the console stand-ins' notes too
  StageStart stage_start;
  bool help = false;        // --help: the usage, and nothing else
};

// The usage text (with the exit statuses).
void Usage(std::FILE* out);
// Reads the arguments into `opt`. False with the message (without the "game: " in front) on a
// bad command line; `usage` is then set when the usage should follow it.
bool ParseCommandLine(int argc, char** argv, Options* opt, std::string* error, bool* usage);
// The line a run says on start (without the "game: " in front) when it is headless with neither a
// controller script nor a frame cap: the title run would wait at the title for ever in silence,
// and a --stage or --sequence run has nothing to play it, so that it may never end. Says how to
// stop it, end it or play it. Empty for every other run.
std::string StartNotice(const Options& opt);

}  // namespace host
