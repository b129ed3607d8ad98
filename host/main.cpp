// The game executable: parses the command line, brings up the console stand-in and the
// libraries, and runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ee/memory.h"
#include "frame_dump.h"
#include "kaldo/kd_system.h"
#include "quova/sy.h"

namespace {

struct Options {
  long frames = 60;
  std::string data_dir;
  std::string dump_dir;
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: game [--data DIR] [--frames N] [--dump-frames DIR]\n"
               "  --data DIR          game data volume (a folder)\n"
               "  --frames N          frames to run headless (default 60)\n"
               "  --dump-frames DIR   write each displayed frame as DIR/frame_NNNNNN.png\n");
}

// Returns false (after a message) on a bad command line.
bool ParseArgs(int argc, char** argv, Options* opt) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "game: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(0);
    } else if (a == "--frames") {
      const char* v = value("--frames");
      if (!v) return false;
      char* end = nullptr;
      opt->frames = std::strtol(v, &end, 10);
      if (*v == '\0' || *end != '\0' || opt->frames < 0) {
        std::fprintf(stderr, "game: --frames takes a whole number, not '%s'\n", v);
        return false;
      }
    } else if (a == "--dump-frames") {
      const char* v = value("--dump-frames");
      if (!v) return false;
      opt->dump_dir = v;
    } else if (a == "--data") {
      const char* v = value("--data");
      if (!v) return false;
      opt->data_dir = v;
    } else {
      std::fprintf(stderr, "game: unknown option '%s'\n", a.c_str());
      Usage(stderr);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  Options opt;
  if (!ParseArgs(argc, argv, &opt)) return 2;
  if (!opt.dump_dir.empty()) {
    std::string error;
    if (!host::SetFrameDumpDir(opt.dump_dir, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return 2;
    }
  }
  int rc = 0;
  ee::RunOnEeStack([&] {
    cwInitSystem();
    if (!KdSystemInit()) {
      std::fprintf(stderr, "game: system library start-up failed\n");
      rc = 1;
      return;
    }
    std::printf("game: EE arena at 0x%08x (%u MB), scratchpad at 0x%08x, system library ready\n", ee::Addr(ee::ArenaBase()),
                ee::kArenaSize >> 20, ee::kScratchpadBase);
    std::string error;
    if (!host::DumpFrame(0, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      rc = 1;
    }
    KdSystemFinish();
    cwExitSystem();
  });
  return rc;
}
