// The game executable: brings up the console stand-in and the libraries, then runs.
#include <cstdio>

#include "ee/memory.h"

int main(int, char**) {
  ee::InitAddressSpace();
  int rc = 0;
  ee::RunOnEeStack([&] {
    std::printf("game: EE arena at 0x%08x (%u MB), scratchpad at 0x%08x\n", ee::kArenaBase, ee::kArenaSize >> 20,
                ee::kScratchpadBase);
  });
  return rc;
}
