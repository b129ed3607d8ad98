// The game executable: parses the command line, sets up the console stand-in (disc, frame
// dumps, audio, controllers, memory cards) and hands over to the game's own entry, which runs
// inside the launcher stand-in until the game ends or the frame limit asks it to.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cri/audio_out.h"
#include "cri/volume.h"
#include "ee/memory.h"
#include "ee/print.h"
#include "iop/libmc.h"
#include "frame_dump.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "command_line.h"
#include "disc_check.h"
#include "input_script.h"
#include "launcher/launcher.h"
#include "memcard_folder.h"
#include "output_clash.h"
#include "output_file.h"
#include "run_end.h"
#include "sdl_window.h"
#include "sequence_runner.h"
#include "stage_runner.h"
#include "task_trace.h"

namespace {

// Where a run without --data looks for the disc: the demo disc `make run` writes, build/demo,
// beside the folder of this program (build/host/game).
std::string DefaultDiscDir() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return (self.parent_path().parent_path() / "demo").lexically_normal().string();
}

// A disc is a folder holding the program's folder "corvane" (in any case).
bool HoldsDisc(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "corvane") return true;
  }
  return false;
}

// Without --data: the demo disc where `make run` writes it. False with the message when there is
// none there.
bool FindDefaultDisc(std::string* data_dir, std::string* error) {
  *data_dir = DefaultDiscDir();
  if (!data_dir->empty() && HoldsDisc(*data_dir)) return true;
  *error = "no disc found: no --data DIR was given and there is none at " +
           (data_dir->empty() ? std::string("the demo disc's place") : *data_dir) +
           "; give --data DIR, or run `make run` to write the demo disc there and play it";
  return false;
}

u64 g_frame_limit = 0;
u32 g_frames_run = 0;
bool g_dumping = false;
bool g_stopped = false;  // the host asked the game to end
host::RunEnd g_end = host::RunEnd::kByItself;
int g_signal = 0;
bool g_write_failed = false;  // an output file
bool g_stdout_failed = false;
bool g_audio_failed = false;
int g_exit_status = 0;
// The output files until the run starts.
host::OutputFile g_trace_file, g_wav_file;
std::string g_trace_path, g_wav_path;

bool g_console_moved = false;  // an output is the standard output
bool g_outputs_started = false;  // the first frame is done and the outputs written from then on

// An output opened: the standard output as it is open, or the file.
bool OpenOutput(host::OutputFile* file, const std::string& path, std::string* reason, const char* what) {
  if (!host::IsStandardOutput(path)) return file->Open(path, reason, what);
  g_console_moved = true;
  return file->OpenStandardOutput(path, reason);
}

// The files the run reads and writes, for the check that no output is one it reads or another's.
host::RunFiles RunFilesOf(const host::Options& opt) {
  host::RunFiles files;
  files.script = opt.input_file;
  files.disc = opt.data_dir;
  // Without --data: the demo disc the run will look for.
  if (files.disc.empty()) {
    const std::string demo = DefaultDiscDir();
    if (!demo.empty() && HoldsDisc(demo)) files.disc = demo;
  }
  files.card = iop::McRoot();
  if (!opt.wav_file.empty()) files.outputs.push_back({"--wav", opt.wav_file});
  if (!opt.trace_file.empty()) files.outputs.push_back({"--trace-tasks", opt.trace_file});
  files.dump_dir = opt.dump_dir;
  files.dump_every = static_cast<u32>(opt.dump_every);
  files.frames = opt.frames;
  return files;
}

// An output file that takes no more: said once, at once; the run then ends.
void WriteFailed(const std::string& error) {
  std::fprintf(stderr, "game: %s\n", error.c_str());
  g_write_failed = true;
}

// Standard output is flushed: one that cannot take the program's lines (a full disc, a reader that
// quit, a terminal gone) is said once, on standard error. False once it failed.
bool FlushStdout() {
  if (g_stdout_failed) return false;
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int err = errno ? errno : EIO;
  std::fprintf(stderr, "game: cannot write the standard output: %s\n", std::strerror(err));
  g_stdout_failed = true;
  return false;
}

// The exit status once standard output is flushed: 3 when it could not be written, but after a
// stop signal the program's own lines lost (to a terminal gone with its hang-up, a reader gone)
// leave the signal's status, unless an output file failed.
int FinishStdout(int status) {
  if (FlushStdout()) return status;
  if (host::StopSignal() != 0 && !g_write_failed) return 128 + host::StopSignal();
  return host::kExitWriteError;
}

// A stop signal before the run started (while it waited for a FIFO's other end, or while it was
// checked and set up): the program ends at once with the signal's status, its closing line saying
// so, the outputs as they were (the files it made are removed as the program ends).
int StoppedBeforeRun() {
  host::CloseGameWindow();
  std::printf("%s\n", host::EndLine(host::RunEnd::kSignal, 0, host::StopSignal()).c_str());
  return FinishStdout(128 + host::StopSignal());
}

// The host ends the run at the end of this frame (the first reason is the one told).
void Stop(host::RunEnd end) {
  if (g_stopped) return;
  g_stopped = true;
  g_end = end;
  launcher::ReportStopped();
  ExitMainLoopFlag();
}

// The run has started (its first frame is done): the output files are emptied and written from
// here on, the WAV file from the sound held since the start.
void StartOutputs() {
  g_outputs_started = true;
  std::string reason;
  if (!g_trace_path.empty()) {
    const int fd = g_trace_file.Start(&reason);
    if (fd >= 0) {
      host::UseTaskTrace(fd, g_trace_path);
    } else {
      WriteFailed("cannot write the task trace " + g_trace_path + ": " + reason);
      Stop(host::RunEnd::kWriteError);
    }
  }
  if (!g_wav_path.empty()) {
    const int fd = g_wav_file.Start(&reason);
    if (fd >= 0) {
      cri::UseWavSink(fd, g_wav_path);
    } else {
      g_audio_failed = true;
      cri::CloseAudioSink();
      WriteFailed("cannot write the WAV file " + g_wav_path + ": " + reason);
      Stop(host::RunEnd::kWriteError);
    }
  }
}

// After each frame of the game: the trace and the displayed picture written, and the end of the
// game asked for when an output failed, a stop signal came, the window was closed or the frame
// limit is reached. A stop signal caught before the first frame was done ends the run before it
// started: the outputs are never started, and stay as they were.
void AfterFrame(u32 frames_run) {
  if (frames_run == 1) {
    if (const int sig = host::StopSignal()) {
      g_signal = sig;
      Stop(host::RunEnd::kSignal);
      return;
    }
    StartOutputs();
  }
  if (!g_outputs_started) return;  // stopped before the run started: nothing is written
  g_frames_run = frames_run;
  std::string error;
  if (!host::TraceTasks(frames_run - 1, &error)) {
    WriteFailed(error);
    Stop(host::RunEnd::kWriteError);
  }
  if (g_dumping && !host::DumpFrame(frames_run - 1, &error)) {
    g_dumping = false;
    WriteFailed(error);
    Stop(host::RunEnd::kWriteError);
  }
  if (!g_audio_failed && !cri::AudioSinkError().empty()) {
    g_audio_failed = true;
    WriteFailed(cri::AudioSinkError());
    Stop(host::RunEnd::kWriteError);
  }
  if (const int sig = host::StopSignal()) {
    g_signal = sig;
    Stop(host::RunEnd::kSignal);
  }
  if (host::WindowClosed()) Stop(host::RunEnd::kWindowClosed);
  // The frame's console lines go out now, so that a reader that quit or a full disc ends the run.
  if (!FlushStdout()) Stop(host::RunEnd::kWriteError);
  if (g_frame_limit > 0 && frames_run >= g_frame_limit) Stop(host::RunEnd::kFramesCap);
}

void LauncherExit(int status) { g_exit_status = status; }

}  // namespace

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  host::Options opt;
  if (const char* v = std::getenv("GAME_VERBOSE")) opt.verbose = *v != '\0' && std::strcmp(v, "0") != 0;
  std::string arg_error;
  bool usage = false;
  if (!host::ParseCommandLine(argc, argv, &opt, &arg_error, &usage)) {
    std::fprintf(stderr, "game: %s\n", arg_error.c_str());
    if (usage) host::Usage(stderr);
    return host::kExitBadInput;
  }
  if (opt.help) {
    host::Usage(stdout);
    return FinishStdout(host::kExitNormal);
  }
  ee::SetVerbose(opt.verbose);
  // A file-size limit or a pipe whose reader quit fails the write it stops, which the outputs
  // report, instead of killing the run.
  host::IgnoreFileSizeSignal();
  host::IgnoreBrokenPipeSignal();
  // SIGHUP, Ctrl-C and SIGTERM end the run at the next frame, through the shut-down below.
  host::CatchStopSignals();
  // What the run needs is checked before any output is touched, so that a refused run leaves the
  // last run's files as they were: the arguments, the script, the disc and the card folder.
  // The data folder is the disc: the volume image the game mounts is found inside it.
  if (!opt.data_dir.empty()) {
    std::string error;
    if (const int status = host::CheckDataDisc(opt.data_dir, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return status;
    }
  }
  // The controller script.
  std::string io_error;
  if (!opt.input_file.empty() && !LoadInputScript(opt.input_file.c_str(), &io_error)) {
    if (host::StopSignal()) return StoppedBeforeRun();
    std::fprintf(stderr, "game: %s\n", io_error.c_str());
    return host::kExitBadInput;
  }
  if (opt.sequence && !host::HasSequenceBlock(opt.sequence_block)) {
    std::fprintf(stderr, "game: --sequence %d: the game has no block %d\n", opt.sequence_block, opt.sequence_block);
    return host::kExitStartUp;
  }
  // The memory-card slots: a folder given that cannot be used refuses the run; the default one
  // that cannot be had is a note, and the game runs with no card inserted.
  io_error.clear();
  if (!SetUpMemoryCards(opt.memcard_dir, &io_error)) {
    std::fprintf(stderr, "game: %s\n", io_error.c_str());
    return host::kExitBadInput;
  }
  if (!io_error.empty()) std::fprintf(stderr, "game: %s\n", io_error.c_str());
  // No output may be a file the run reads, another output or a frame the dump writes.
  const std::string clash = host::OutputClash(RunFilesOf(opt));
  if (!clash.empty()) {
    std::fprintf(stderr, "game: %s\n", clash.c_str());
    return host::kExitBadInput;
  }
  // What the run makes before its first frame is taken away again if it never gets there.
  struct UnlessStarted {
    ~UnlessStarted() {
      if (g_outputs_started) return;
      g_trace_file.Discard();
      g_wav_file.Discard();
      host::RemoveMadeFrameDumpDir();
    }
  } unless_started;
  // The dump folder first, as outputs may go into it.
  if (!opt.dump_dir.empty()) {
    std::string error;
    if (!host::SetFrameDumpDir(opt.dump_dir, &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return host::kExitBadInput;
    }
    host::SetFrameDumpEvery(static_cast<u32>(opt.dump_every));
  }
  // The output files are opened as they are (a new one is removed again if the run never starts)
  // and emptied when its first frame is done (StartOutputs).
  g_trace_path = opt.trace_file;
  g_wav_path = opt.wav_file;
  std::string reason;
  if (!opt.trace_file.empty() && !OpenOutput(&g_trace_file, opt.trace_file, &reason, "the task trace")) {
    if (host::StopSignal()) return StoppedBeforeRun();
    std::fprintf(stderr, "game: cannot write the task trace %s: %s\n", opt.trace_file.c_str(), reason.c_str());
    return host::kExitBadInput;
  }
  if (!opt.wav_file.empty() && !OpenOutput(&g_wav_file, opt.wav_file, &reason, "the WAV file")) {
    if (host::StopSignal()) return StoppedBeforeRun();
    std::fprintf(stderr, "game: cannot create the WAV file %s: %s\n", opt.wav_file.c_str(), reason.c_str());
    return host::kExitBadInput;
  }
  // An output on the standard output has it to itself: the program's lines go to standard error.
  if (g_console_moved) host::ConsoleToStandardError();
  // The window takes the live controllers unless a script drives them.
  if (opt.window) {
    std::string error;
    if (!host::OpenGameWindow(opt.input_file.empty(), &error)) {
      std::fprintf(stderr, "game: %s\n", error.c_str());
      return host::kExitBadInput;
    }
  }
  // Without --data: the demo disc where `make run` writes it (after the arguments, the files they
  // name and the window are checked, so that a bad one is said first; outputs opened so far are
  // left as they were).
  io_error.clear();
  if (opt.data_dir.empty()) {
    int status = FindDefaultDisc(&opt.data_dir, &io_error) ? 0 : host::kExitStartUp;
    // The demo disc found there is checked as a --data disc is.
    if (status == 0) status = host::CheckDataDisc(opt.data_dir, &io_error, "the disc " + opt.data_dir + " (no --data given)");
    if (status != 0) {
      std::fprintf(stderr, "game: %s\n", io_error.c_str());
      host::CloseGameWindow();
      return status;
    }
  }
  if (host::StopSignal()) return StoppedBeforeRun();
  // Audio output: a WAV file when asked (its fields held until the run starts), the audio device in
  // the window, otherwise none.
  if (!opt.wav_file.empty()) {
    // Tests reach the end of a WAV file without writing 4 GB.
    if (const char* limit = std::getenv("GAME_TEST_WAV_DATA_LIMIT")) cri::SetWavDataLimit(std::strtoull(limit, nullptr, 10));
    cri::HoldAudioOutput();
  } else if (opt.window) {
    std::string error;
    if (!cri::UseSdlSink(&error)) std::fprintf(stderr, "game: %s; going on without sound\n", error.c_str());
  }
  const std::string notice = host::StartNotice(opt);
  if (!notice.empty()) std::fprintf(stderr, "game: %s\n", notice.c_str());
  cri::SetDiscRoot(opt.data_dir);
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
  // The outputs are closed before the closing line, so that it comes after any failure of theirs.
  std::string error;
  if (!host::CloseTaskTrace(&error)) WriteFailed(error);
  host::CloseGameWindow();
  cri::CloseAudioSink();  // completes the WAV header
  if (!g_audio_failed && !cri::AudioSinkError().empty()) WriteFailed(cri::AudioSinkError());
  // A stop signal caught before the first frame was done (the run never started) is told as such.
  if (g_frames_run == 0 && host::StopSignal() != 0) {
    g_end = host::RunEnd::kSignal;
    g_signal = host::StopSignal();
  }
  // How the run ended (nothing when it never ran a frame and was not stopped: its start-up has said
  // why).
  if (g_frames_run > 0 || g_end == host::RunEnd::kSignal)
    std::printf("%s\n", host::EndLine(g_end, g_frames_run, g_signal).c_str());
  int status = g_exit_status;
  if (g_end == host::RunEnd::kSignal) status = 128 + g_signal;
  if (g_write_failed) status = host::kExitWriteError;
  return FinishStdout(status);
}
