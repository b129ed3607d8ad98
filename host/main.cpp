// The game executable: brings up the console stand-in and the libraries, then runs.
#include <cstdio>
#include <cstring>
#include <string>

#include "ee/memory.h"
#include "frame_dump.h"

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  // --- frame dumps: --dump-frames DIR ---
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump-frames") == 0) {
      std::string error;
      if (i + 1 >= argc || !host::SetFrameDumpDir(argv[++i], &error)) {
        std::fprintf(stderr, "game: %s\n", error.empty() ? "--dump-frames needs a folder" : error.c_str());
        return 1;
      }
    }
  }
  // --- end frame dumps ---
  int rc = 0;
  ee::RunOnEeStack([&] {
    std::printf("game: EE arena at 0x%08x (%u MB), scratchpad at 0x%08x\n", ee::kArenaBase, ee::kArenaSize >> 20,
                ee::kScratchpadBase);
    // --- frame dumps: the displayed frame at the end of the run ---
    std::string error;
    if (!host::DumpFrame(0, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      rc = 1;
    }
    // --- end frame dumps ---
  });
  return rc;
}
