// The game executable: parses the command line, sets up the console stand-in (disc, frame
// dumps, audio, controllers, memory cards) and hands over to the game's own entry, which runs
// inside the launcher stand-in until the game ends or the frame limit asks it to.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cri/audio_out.h"
#include "cri/volume.h"
#include "ee/memory.h"
#include "ee/print.h"
#include "frame_dump.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "input_script.h"
#include "launcher/launcher.h"
#include "memcard_folder.h"
#include "sdl_window.h"
#include "sequence_runner.h"
#include "stage_runner.h"
#include "task_trace.h"

namespace {

struct Options {
  long frames = 0;           // 0: until the game ends
  std::vector<char*> game_args;  // what follows "--": the launcher's arguments
  std::string data_dir;
  std::string dump_dir;
  long dump_every = 1;       // --dump-every: write every n-th frame only
  std::string trace_file;    // --trace-tasks: the run's landmark tasks by frame
  std::string input_file;   // --input: controller script
  std::string memcard_dir;  // --memcard: memory-card slots (default: the user's data folder)
  std::string wav_file;     // --wav: the mixed audio as a WAV file (headless)
  bool window = false;      // --window: SDL2 window, audio device and live controllers
  bool stage = false;       // --stage: start one stage in place of the front end
  bool sequence = false;    // --sequence: start the game sequence at a block in place of the front end
  s16 sequence_block = 0;
  bool verbose = false;     // --verbose (or GAME_VERBOSE): the console stand-ins' notes too
  host::StageStart stage_start;
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: game [--data DIR] [--frames N] [--dump-frames DIR] [--dump-every N] [--input FILE]\n"
               "            [--memcard DIR] [--wav FILE] [--window] [--stage S,A[,L] | --sequence N]\n"
               "            [--trace-tasks FILE] [--verbose] [-- LAUNCHER-ARGS...]\n"
               "  --data DIR          the disc: a folder with the program's modules and its volume\n"
               "  --frames N          end the game after N frames (default: run until it ends)\n"
               "  --dump-frames DIR   write each displayed frame as DIR/frame_NNNNNN.png\n"
               "  --dump-every N      with --dump-frames, write only the frames whose number N divides\n"
               "  --input FILE        controller script (frame-numbered pad states)\n"
               "  --memcard DIR       memory-card slots folder\n"
               "  --wav FILE          write the mixed audio to FILE (48 kHz stereo 16-bit WAV)\n"
               "  --window            show the game in a window at the field rate, play its audio and take\n"
               "                      the keyboard and game controllers as its controllers\n"
               "  --stage S,A[,L]     start stage S, area A (local L, default 0) at once in place of the\n"
               "                      title screens, print its end code when it is over and end the game\n"
               "  --sequence N        start the game sequence at block N at once in place of the title\n"
               "                      screens (difficulty 1, character 0) and end the game after it\n"
               "  --trace-tasks FILE  write the run's screens, sequence, events, movies, stages and rating\n"
               "                      screen to FILE as \"FRAME NAME\" lines, as they are made\n"
               "  --verbose           also print the console stand-ins' notes (as GAME_VERBOSE=1 does)\n");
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
    if (a == "--") {
      for (++i; i < argc; ++i) opt->game_args.push_back(argv[i]);
      break;
    }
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
    } else if (a == "--dump-every") {
      const char* v = value("--dump-every");
      if (!v) return false;
      char* end = nullptr;
      opt->dump_every = std::strtol(v, &end, 10);
      if (*v == '\0' || *end != '\0' || opt->dump_every < 1 || opt->dump_every > 100000) {
        std::fprintf(stderr, "game: --dump-every takes a whole number from 1 to 100000, not '%s'\n", v);
        return false;
      }
    } else if (a == "--trace-tasks") {
      const char* v = value("--trace-tasks");
      if (!v) return false;
      opt->trace_file = v;
    } else if (a == "--sequence") {
      const char* v = value("--sequence");
      if (!v) return false;
      std::string error;
      if (!host::ParseSequenceBlock(v, &opt->sequence_block, &error)) {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        return false;
      }
      opt->sequence = true;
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
    } else if (a == "--stage") {
      const char* v = value("--stage");
      if (!v) return false;
      std::string error;
      if (!host::ParseStageStart(v, &opt->stage_start, &error)) {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        return false;
      }
      opt->stage = true;
    } else if (a == "--window") {
      opt->window = true;
    } else if (a == "--verbose") {
      opt->verbose = true;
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
  if (opt->stage && opt->sequence) {
    std::fprintf(stderr, "game: --stage and --sequence cannot be given together\n");
    return false;
  }
  return true;
}

long g_frame_limit = 0;
u32 g_frames_run = 0;
bool g_capped = false;
bool g_dumping = false;
std::string g_dump_error;
int g_exit_status = 0;

// After each frame of the game: the displayed picture to the dump folder, and the end of the
// game asked for once the frame limit is reached or a dump failed.
void AfterFrame(u32 frames_run) {
  g_frames_run = frames_run;
  host::TraceTasks(frames_run - 1);
  if (g_dumping && g_dump_error.empty() && !host::DumpFrame(frames_run - 1, &g_dump_error)) ExitMainLoopFlag();
  if (g_frame_limit > 0 && frames_run >= static_cast<u32>(g_frame_limit)) {
    g_capped = true;
    ExitMainLoopFlag();
  }
}

void LauncherExit(int status) { g_exit_status = status; }

}  // namespace

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  Options opt;
  if (const char* v = std::getenv("GAME_VERBOSE")) opt.verbose = *v != '\0' && std::strcmp(v, "0") != 0;
  if (!ParseArgs(argc, argv, &opt)) return 2;
  ee::SetVerbose(opt.verbose);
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
    host::SetFrameDumpEvery(static_cast<u32>(opt.dump_every));
  }
  if (!opt.trace_file.empty()) {
    std::string error;
    if (!host::OpenTaskTrace(opt.trace_file, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return 2;
    }
  }
  // Audio output: a WAV file when asked, the audio device in the window, otherwise none.
  if (!opt.wav_file.empty()) {
    std::string error;
    if (!cri::UseWavSink(opt.wav_file, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return 2;
    }
  } else if (opt.window) {
    std::string error;
    if (!cri::UseSdlSink(&error)) std::fprintf(stderr, "game: %s; going on without sound\n", error.c_str());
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
  // The window takes the live controllers unless a script drives them.
  if (opt.window) {
    std::string error;
    if (!host::OpenGameWindow(opt.input_file.empty(), &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      cri::CloseAudioSink();
      return 2;
    }
  }
  g_frame_limit = opt.frames;
  g_dumping = !opt.dump_dir.empty();
  std::vector<char*> args{argv[0]};
  args.insert(args.end(), opt.game_args.begin(), opt.game_args.end());
  args.push_back(nullptr);
  launcher::SetExitHook(LauncherExit);
  SetGameFrameHook(AfterFrame);
  if (opt.stage) host::InstallStageRunner(opt.stage_start);
  if (opt.sequence) host::InstallSequenceRunner(opt.sequence_block);
  ee::RunOnEeStack([&] { game::main(static_cast<int>(args.size()) - 1, args.data()); });
  SetGameFrameHook(nullptr);
  host::RemoveStageRunner();
  host::RemoveSequenceRunner();
  host::CloseTaskTrace();
  // Whether the game ended on its own or the frame cap ended it (nothing when it never ran a
  // frame: its start-up has said why).
  if (g_capped)
    std::printf("game: stopped by the --frames cap after %u frames\n", g_frames_run);
  else if (g_frames_run > 0)
    std::printf("game: the run ended by itself after %u frames\n", g_frames_run);
  std::fflush(stdout);
  host::CloseGameWindow();
  int rc = g_exit_status;
  if (!g_dump_error.empty()) {
    std::fprintf(stderr, "game: %s\n", g_dump_error.c_str());
    rc = 1;
  }
  cri::CloseAudioSink();  // completes the WAV header
  return rc;
}
