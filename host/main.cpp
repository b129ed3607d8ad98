// The game executable: parses the command line, brings up the console stand-in and the
// libraries, and runs.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cri/audio_out.h"
#include "cri/volume.h"
#include "ee/memory.h"
#include "demo.h"
#include "frame_dump.h"
#include "input_script.h"
#include "memcard_folder.h"
#include "kaldo/kd_system.h"
#include "quova/sy.h"

namespace {

struct Options {
  long frames = 60;
  std::string data_dir;
  std::string dump_dir;
  std::string input_file;   // --input: controller script
  std::string memcard_dir;  // --memcard: memory-card slots (default: the user's data folder)
  std::string wav_file;     // --wav: the mixed audio as a WAV file (headless)
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: game [--data DIR] [--frames N] [--dump-frames DIR] [--input FILE] [--memcard DIR]\n"
               "            [--wav FILE]\n"
               "  --data DIR          game data volume (a folder)\n"
               "  --frames N          frames to run headless (default 60)\n"
               "  --dump-frames DIR   write each displayed frame as DIR/frame_NNNNNN.png\n"
               "  --input FILE        controller script (frame-numbered pad states)\n"
               "  --memcard DIR       memory-card slots folder\n"
               "  --wav FILE          write the mixed audio to FILE (48 kHz stereo 16-bit WAV)\n");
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
    } else if (a == "--input") {
      const char* v = value("--input");
      if (!v) return false;
      opt->input_file = v;
    } else if (a == "--wav") {
      const char* v = value("--wav");
      if (!v) return false;
      opt->wav_file = v;
    } else if (a == "--memcard") {
      const char* v = value("--memcard");
      if (!v) return false;
      opt->memcard_dir = v;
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
  // The data folder is the disc: the volume image the game mounts is found inside it.
  if (!opt.data_dir.empty()) {
    struct stat st {};
    if (stat(opt.data_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "game: --data %s is not a folder\n", opt.data_dir.c_str());
      return 2;
    }
    cri::SetDiscRoot(opt.data_dir);
  }
  if (!opt.dump_dir.empty()) {
    std::string error;
    if (!host::SetFrameDumpDir(opt.dump_dir, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return 2;
    }
  }
  // Audio output: a WAV file when asked, otherwise none (headless).
  if (!opt.wav_file.empty()) {
    std::string error;
    if (!cri::UseWavSink(opt.wav_file, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return 2;
    }
  }
  // Controller script and memory-card slots.
  std::string io_error;
  if (!opt.input_file.empty() && !LoadInputScript(opt.input_file.c_str(), &io_error)) {
    std::fprintf(stderr, "game: %s\n", io_error.c_str());
    return 2;
  }
  io_error.clear();
  if (!SetUpMemoryCards(opt.memcard_dir, &io_error)) {
    std::fprintf(stderr, "game: %s\n", io_error.c_str());
    return 2;
  }
  if (!io_error.empty()) std::fprintf(stderr, "game: %s\n", io_error.c_str());
  int rc = 0;
  ee::RunOnEeStack([&] {
    cwInitSystem();
    if (!KdSystemInit()) {
      std::fprintf(stderr, "game: system library start-up failed\n");
      rc = 1;
      return;
    }
    std::string error;
    if (!host::RunDemo(opt.frames, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      rc = 1;
    } else {
      std::printf("game: ran %ld frames%s%s\n", opt.frames, opt.dump_dir.empty() ? "" : ", frames written to ",
                  opt.dump_dir.c_str());
    }
    KdSystemFinish();
    cwExitSystem();
  });
  cri::CloseAudioSink();  // completes the WAV header
  return rc;
}
