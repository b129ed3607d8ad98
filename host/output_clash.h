// The run's outputs checked against the files it reads and against each other before anything is
// written: an output that is a file of the disc, the controller script or the memory cards, or the
// same file as another output or as a frame the dump will write, would destroy or mix data.
#pragma once
#include <string>
#include <vector>

#include "ee/types.h"

namespace host {

// What a run reads and writes, as the command line names it.
struct RunFiles {
  std::string script;  // --input ("" for none)
  std::string disc;    // the disc folder: its "corvane" folder (in any case) is read whole
  std::string card;    // the memory-card folder: the files of its slots are read and written
  struct Output {
    std::string argument;  // "--wav", "--trace-tasks"
    std::string path;
  };
  std::vector<Output> outputs;
  std::string dump_dir;  // --dump-frames ("" for none)
  u32 dump_every = 1;
  u64 frames = 0;  // the --frames cap (0: none)
};

// "" when every output is a file of its own; else one line naming the output and what it clashes
// with. Two outputs are the same file when the paths lead to the same device and inode, or, for a
// path not there yet, to the same name in the same folder (links followed as the open would). A
// device that keeps nothing (/dev/null, a terminal) may take more than one output, but not as the
// standard output twice.
std::string OutputClash(const RunFiles& files);

// Whether the output `path` is the standard output: it names descriptor 1 (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), or it is the same file as descriptor 1 and that is no device (a
// regular file, a pipe, a socket). Such an output is written through descriptor 1 as it is open,
// never reopened or cut.
bool IsStandardOutput(const std::string& path);

// The program's own lines to standard output go to standard error from now on (descriptor 1 then
// names the standard error), so that a standard output taken by an output holds only that output.
// A copy of descriptor 1 taken before is not affected.
void ConsoleToStandardError();

}  // namespace host
