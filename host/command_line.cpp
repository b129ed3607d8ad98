// The `game` executable's command line.
#include "command_line.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "launcher/launcher.h"
#include "sequence_runner.h"

namespace host {

// Turns the program's arguments into an Options record, or into a one-line message when they are
// bad. ParseCommandLine walks the arguments once, storing each value as it is met, and tests
// combinations of options only after the walk, so their order does not matter. An option given
// twice keeps its last value. StartNotice then reads the finished record to decide whether a
// headless run deserves a warning. The limits in the usage text are typed by hand, so a change to
// kMaxFrames or kMaxDumpEvery must be repeated there.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: game [--data DIR] [--frames N] [--dump-frames DIR] [--dump-every N] [--input FILE]\n"
               "            [--memcard DIR] [--wav FILE] [--window] [--stage S,A[,L] | --sequence N]\n"
               "            [--trace-tasks FILE] [--verbose] [-- LAUNCHER-ARGS...]\n"
               "  --data DIR          the disc: a folder with the program's modules and its volume\n"
               "                      (default: the demo disc `make run` writes, ../demo beside the\n"
               "                      folder of this program)\n"
               "  --frames N          end the game after N frames, 1 to 4294967295 (0, the default:\n"
               "                      run until it ends)\n"
               "  --dump-frames DIR   write each displayed frame as DIR/frame_NNNNNN.png\n"
               "  --dump-every N      with --dump-frames, write only the frames whose number N divides\n"
               "                      (1 to 100000, default 1)\n"
               "  --input FILE        controller script (frame-numbered pad states)\n"
               "  --memcard DIR       memory-card slots folder\n"
               "  --wav FILE          write the mixed audio to FILE (48 kHz stereo 16-bit WAV)\n"
               "  --window            show the game in a window at the field rate, play its audio and take\n"
               "                      the keyboard and game controllers as its controllers\n"
               "  --stage S,A[,L]     start stage S, area A (local L, default 0) at once in place of the\n"
               "                      title screens, print its end code when it is over and end the game\n"
               "  --sequence N        start the game sequence at block N (0 to 999) at once in place of the\n"
               "                      title screens (difficulty 1, character 0) and end the game after it\n"
               "  --trace-tasks FILE  write the run's screens, sequence, events, movies, stages and rating\n"
               "                      screen to FILE as \"FRAME NAME\" lines, as they are made\n"
               "  --verbose           also print the console stand-ins' notes (as GAME_VERBOSE=1 does)\n"
               "  -- NAME=VALUE...    the launcher's parameters: NAME one of language, aspect, playmode,\n"
               "                      to_inactive, to_total, mediaType, masterVolumeScale,\n"
               "                      dataDirectorySectorNumber; VALUE 0 to 4294967295, decimal or 0x\n"
               "                      hexadecimal\n"
               "exit status: 0 the run ended (by itself, the --frames cap or the window), 1 no disc, a\n"
               "failed start-up or an error the game met and said (a file it could not load or refused),\n"
               "2 a bad argument or input, 3 an output could not be written, 129, 130 or 143 stopped by\n"
               "SIGHUP, SIGINT or SIGTERM\n");
}

namespace {

// A whole decimal number from `min` to `max`, digits only; false for anything else.
bool WholeNumber(const char* text, u64 min, u64 max, u64* out) {
  const std::size_t n = std::strlen(text);
  // Without the zero-length test an empty text would pass the loop and count as 0. Twenty digits
  // is the length of the largest u64; longer texts are refused even when they are only padded with
  // leading zeros.
  if (n == 0 || n > 20) return false;
  u64 v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Signs, spaces and a 0x prefix all fail here. The cast matters because isdigit is undefined
    // for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    const u64 d = static_cast<u64>(text[i] - '0');
    // Tested before the multiplication, so v never passes max or wraps. With max 100000 and v
    // 10000, a next digit 0 gives a limit of 10000 and is accepted, while 1 gives 99999 / 10 =
    // 9999 and is refused. The subtraction needs max to be at least 9.
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  // Only the complete number can be held against min, as its leading digits may be smaller. On
  // failure *out is left untouched.
  if (v < min) return false;
  *out = v;
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, Options* opt, std::string* error, bool* usage) {
  *usage = false;
  // Lets a branch set the message and return false in one statement.
  const auto fail = [error](const std::string& message) {
    *error = message;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures i by reference, so taking a value also moves the main loop past it. The next
    // argument is taken whatever it looks like: "--data --window" names a folder "--window". On
    // null the message is already set, so callers just return false.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    // The rest belongs to the launcher and is no longer matched against the options here. Only the
    // pointers are kept, so argv must outlive opt. The break still leads to the combination checks
    // below.
    if (a == "--") {
      for (++i; i < argc; ++i) {
        if (!launcher::CheckParameter(argv[i], error)) return false;
        opt->game_args.push_back(argv[i]);
      }
      break;
    }
    // The arguments that name a file or folder.
    const std::pair<const char*, std::string Options::*> kPaths[] = {
        {"--data", &Options::data_dir},       {"--dump-frames", &Options::dump_dir}, {"--trace-tasks", &Options::trace_file},
        {"--input", &Options::input_file},    {"--wav", &Options::wav_file},         {"--memcard", &Options::memcard_dir}};
    // Needed because a continue inside the table loop would only advance that loop, not the one
    // over the arguments.
    bool path = false;
    for (const auto& [name, member] : kPaths) {
      if (a != name) continue;
      const char* v = value(name);
      if (!v) return false;
      // An empty string in these Options fields means "not given", so an empty value cannot be
      // stored as if it were one.
      if (*v == '\0') return fail(std::string(name) + " needs a value");
      opt->*member = v;
      path = true;
    }
    if (path) continue;
    // Returns at once: later arguments and the combination checks are skipped, but a bad argument
    // before it has already failed.
    if (a == "--help" || a == "-h") {
      opt->help = true;
      return true;
    } else if (a == "--frames") {
      const char* v = value("--frames");
      if (!v) return false;
      if (!WholeNumber(v, 0, kMaxFrames, &opt->frames)) {
        return fail("--frames takes a whole number from 0 (no limit) to " + std::to_string(kMaxFrames) + ", not '" +
                    v + "'");
      }
    } else if (a == "--dump-every") {
      const char* v = value("--dump-every");
      if (!v) return false;
      if (!WholeNumber(v, 1, kMaxDumpEvery, &opt->dump_every)) {
        return fail("--dump-every takes a whole number from 1 to " + std::to_string(kMaxDumpEvery) + ", not '" + v +
                    "'");
      }
      // The value alone cannot show that the option was given, since "--dump-every 1" equals the
      // default.
      opt->dump_every_given = true;
    } else if (a == "--sequence") {
      const char* v = value("--sequence");
      if (!v) return false;
      if (!ParseSequenceBlock(v, &opt->sequence_block, error)) return false;
      opt->sequence = true;
    } else if (a == "--stage") {
      const char* v = value("--stage");
      if (!v) return false;
      if (!ParseStageStart(v, &opt->stage_start, error)) return false;
      opt->stage = true;
    } else if (a == "--window") {
      opt->window = true;
    } else if (a == "--verbose") {
      opt->verbose = true;
    } else {
      *usage = true;
      // The one failure that asks for the usage text as well; the others leave *usage false.
      return fail("unknown option '" + a + "'");
    }
  }
  if (opt->stage && opt->sequence) {
    return fail("--stage and --sequence cannot be given together");
  }
  if (opt->dump_every_given && opt->dump_dir.empty()) {
    return fail("--dump-every needs --dump-frames DIR");
  }
  return true;
}

// Expects options that ParseCommandLine accepted. An explicit "--frames 0" counts as no cap, so
// the notice still appears.
std::string StartNotice(const Options& opt) {
  // A script, a cap or a window each end the wait.
  if (opt.window || opt.frames != 0 || !opt.input_file.empty()) return "";
  // A stage or a sequence runs without the title but with nothing to play it: the player stands
  // still, and the run may never end (a --stage run ends only if the enemies win).
  if (opt.stage || opt.sequence) {
    return std::string("headless with no --input script and no --frames cap, nothing plays the ") +
           (opt.stage ? "stage" : "sequence") +
           ", which may never end: stop it with Ctrl-C, or give --frames N to end it, --input FILE to play it or "
           "--window to play in a window";
  }
  return "headless with no --input script and no --frames cap, the run waits at the title for a button that "
         "nothing presses: stop it with Ctrl-C, or give --frames N to end it or --window to play in a window";
}

}  // namespace host
