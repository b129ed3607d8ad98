// The `game` executable as a command-line program, run as a child process on a boot disc with the
// signals at the dispositions a shell leaves them: stop signals end the run through the normal
// shut-down (whole WAV, trace and frame dumps; exit status 128 + the signal) and a second one ends
// it at once; an output that takes no more (a full disc, a file-size limit, the WAV format's size,
// standard output) is named with its reason and ends the run with status 3, keeping its files
// whole; a WAV to a pipe is a stream; a refused run leaves the last run's outputs as they were;
// numeric arguments are checked whole; a run without --data says where it looked for the disc; the
// closing line says how the run ended. And in this process: controller scripts as long as the size
// limit allows load without taking the arena.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "game_work.h"
#include "input_script.h"
#include "iop/input_source.h"
#include "run_end.h"
#include "smoke/run_support.h"
#include "support/formats/boot_disc_builder.h"

namespace {

namespace fs = std::filesystem;

// In a child about to run the game: the signals the game meets at the dispositions a shell leaves
// them (a harness that ignores one would hide what it does to the program).
void DefaultSignals() {
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In a child: `file_limit` > 0 caps the size of every file it writes (RLIMIT_FSIZE).
void LimitFiles(long file_limit) {
  if (file_limit <= 0) return;
  const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// A child run of the game: its pid, started with stdout and stderr to `log`; `file_limit` > 0
// caps the size of every file it writes (the log's too).
pid_t StartGame(const std::vector<std::string>& args, const fs::path& log, long file_limit = 0,
                const std::string& program = GAME_PATH) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string log_path = log.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) _exit(127);
  dup2(fd, 1);
  dup2(fd, 2);
  DefaultSignals();
  LimitFiles(file_limit);
  execv(argv[0], argv.data());
  _exit(127);
}

// The child's wait status.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The exit status of a whole child run, or -1 when a signal ended it.
int RunGame(const std::vector<std::string>& args, const fs::path& log, long file_limit = 0,
            const std::string& program = GAME_PATH) {
  const int status = Wait(StartGame(args, log, file_limit, program));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until `file` exists, the child going on: false when the child ended first.
bool AwaitFile(pid_t pid, const fs::path& file, int* status) {
  while (!fs::exists(file)) {
    if (waitpid(pid, status, WNOHANG) == pid) return false;
    usleep(2000);
  }
  return true;
}

u32 Le32(const std::string& bytes, std::size_t at) {
  return static_cast<u32>(static_cast<unsigned char>(bytes[at])) |
         static_cast<u32>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<u32>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<u32>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The WAV file's header gives the sizes of what the file holds: whole sample frames after it.
void ExpectWholeWav(const fs::path& path) {
  const std::string wav = runtest::ReadText(path);
  ASSERT_GE(wav.size(), 44u) << path;
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << path;
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << path;
  EXPECT_EQ((wav.size() - 44) % 4, 0u) << path;
}

// The frame count of the closing line "... after N frame(s)", or -1.
long ClosingFrames(const std::string& log, const std::string& head) {
  const std::size_t at = log.find(head + " after ");
  if (at == std::string::npos) return -1;
  return std::atol(log.c_str() + at + head.size() + 7);
}

// A work folder with a boot disc, shared by the suite's child runs.
class GameCli : public hosttest::GameWork<GameCli> {
 protected:
  // The disc and a memory-card folder of the case's own.
  static std::vector<std::string> Disc(const fs::path& dir) {
    return {"--data", (*work_ / "disc").string(), "--memcard", (dir / "card").string()};
  }
  static std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// SIGHUP, SIGINT and SIGTERM end a run at the next frame through the normal shut-down: the closing line
// names the signal, the exit status is 128 + its number, the WAV header matches what was written
// and the trace and the frame dumps are whole up to that frame.
TEST_F(GameCli, StopSignalsEndTheRunThroughTheShutDown) {
  struct Signal {
    int number;
    const char* name;
    int status;
  };
  for (const Signal& s :
       {Signal{SIGHUP, "SIGHUP", 129}, Signal{SIGINT, "SIGINT", 130}, Signal{SIGTERM, "SIGTERM", 143}}) {
    const fs::path dir = Case(s.name);
    // The title waits for input: the run goes on until it is stopped (the cap is only a safety net).
    const pid_t pid = StartGame(With(Disc(dir), {"--frames", "200000", "--wav", (dir / "a.wav").string(),
                                                 "--trace-tasks", (dir / "trace.txt").string(), "--dump-frames",
                                                 (dir / "frames").string(), "--dump-every", "10"}),
                                dir / "log");
    int status = 0;
    ASSERT_TRUE(AwaitFile(pid, runtest::FramePath(dir / "frames", 20), &status))
        << "ended before it was stopped\n" << runtest::ReadText(dir / "log");
    kill(pid, s.number);
    status = Wait(pid);
    const std::string log = runtest::ReadText(dir / "log");
    ASSERT_TRUE(WIFEXITED(status)) << s.name << " ended the program\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), s.status) << log;
    const long frames = ClosingFrames(log, std::string("game: stopped by ") + s.name);
    EXPECT_GT(frames, 20) << log;
    EXPECT_EQ(log.find("ended by itself"), std::string::npos) << log;
    ExpectWholeWav(dir / "a.wav");
    EXPECT_GT(fs::file_size(dir / "a.wav"), 44u + 20 * 3200);
    const std::string trace = runtest::ReadText(dir / "trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_NE(trace.find("0 SetUp\n"), std::string::npos) << trace;
    int dumps = 0;
    for (const auto& entry : fs::directory_iterator(dir / "frames")) {
      runtest::Picture picture;
      EXPECT_TRUE(runtest::ReadPng(entry.path(), &picture)) << entry.path();
      EXPECT_LT(std::atol(entry.path().filename().string().c_str() + 6), frames) << entry.path();
      ++dumps;
    }
    EXPECT_GE(dumps, 3);
  }
}

// A second signal does not wait for the frame: both come while the child is held, and the one
// handled second ends the program by itself.
TEST_F(GameCli, ASecondSignalEndsTheProgramAtOnce) {
  const fs::path dir = Case("twice");
  const pid_t pid = StartGame(With(Disc(dir), {"--frames", "200000", "--dump-frames", (dir / "frames").string(),
                                               "--dump-every", "20"}),
                              dir / "log");
  int status = 0;
  ASSERT_TRUE(AwaitFile(pid, runtest::FramePath(dir / "frames", 20), &status)) << runtest::ReadText(dir / "log");
  kill(pid, SIGSTOP);
  kill(pid, SIGINT);
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  status = Wait(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << "\n" << runtest::ReadText(dir / "log");
  EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
}

// An output that takes no more is named with the reason, once; nothing more is written there,
// the run stops and the program exits with status 3, and no line claims that the run ended by
// itself. A WAV file cut by a file-size limit keeps a header that matches the samples it holds.
TEST_F(GameCli, OutputWriteErrorsNameTheFileAndEndTheRun) {
  const fs::path dumps = Case("full_dumps");
  // Every frame a dump could go to is the full device.
  for (int n = 0; n < 40; ++n) fs::create_symlink("/dev/full", runtest::FramePath(dumps, n));
  const fs::path limited = Case("limited");
  // The full device for the WAV file, the trace and the frame dumps at once (each named once),
  // then a file-size limit that cuts the WAV file.
  struct Run {
    const char* what;
    std::vector<std::string> args;
    long file_limit;
    std::vector<std::string> messages;
  };
  const Run runs[] = {
      {"full device",
       {"--wav", "/dev/full", "--trace-tasks", "/dev/full", "--dump-frames", dumps.string()},
       0,
       {"game: cannot write the WAV file /dev/full: No space left on device\n",
        "game: cannot write the task trace /dev/full: No space left on device\n",
        "game: cannot write " + runtest::FramePath(dumps, 0).string() + ": No space left on device\n"}},
      {"file-size limit",
       {"--wav", (limited / "a.wav").string()},
       100000,
       {"game: cannot write the WAV file " + (limited / "a.wav").string() + ": File too large\n"}},
  };
  for (const Run& r : runs) {
    const fs::path dir = Case("write");
    EXPECT_EQ(RunGame(With(Disc(dir), With({"--frames", "2000"}, r.args)), dir / "log", r.file_limit), 3) << r.what;
    const std::string log = runtest::ReadText(dir / "log");
    std::size_t said = 0;
    for (std::size_t at = log.find("cannot write"); at != std::string::npos; at = log.find("cannot write", at + 1)) ++said;
    EXPECT_EQ(said, r.messages.size()) << r.what << "\n" << log;
    for (const std::string& m : r.messages) EXPECT_NE(log.find(m), std::string::npos) << r.what << "\n" << log;
    EXPECT_GT(ClosingFrames(log, "game: stopped by a write error"), 0) << r.what << "\n" << log;
    EXPECT_EQ(log.find("ended by itself"), std::string::npos) << r.what << "\n" << log;
  }
  // The failed frame left no picture cut short behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(runtest::FramePath(dumps, 0)))) << "the failed dump is still there";
  ExpectWholeWav(limited / "a.wav");
  EXPECT_GT(fs::file_size(limited / "a.wav"), 44u);
}

// A child run whose standard output and error come through a pipe (so that neither a file-size
// limit nor a full disc touches them), or standard output to `stdout_path` when given; `env` adds
// NAME=VALUE settings.
struct ChildEnd {
  int status = -1;  // the exit status, -1 when a signal ended the child
  std::string output;
};

ChildEnd RunChild(const std::vector<std::string>& args, long file_limit = 0, const std::string& stdout_path = "",
                  std::vector<std::string> env = {}) {
  std::vector<std::string> words = {GAME_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], 2);
    if (stdout_path.empty()) {
      dup2(out[1], 1);
    } else {
      const int fd = open(stdout_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
    }
    for (std::string& e : env) putenv(e.data());
    DefaultSignals();
    LimitFiles(file_limit);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  ChildEnd end;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    end.output.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  const int status = Wait(pid);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return end;
}

// Under a file-size limit, with SIGXFSZ at its default disposition, a write past the limit fails
// instead of ending the program: each output takes the write-error path (status 3, its message, no
// picture cut short, the trace's whole lines, a WAV file too small for its header left empty), and
// a fresh memory-card folder that cannot be made is refused with nothing of it left behind.
TEST_F(GameCli, AFileSizeLimitFailsTheWriteNotTheRun) {
  struct Run {
    const char* what;
    long file_limit;
    int status;
    std::string message;  // what the log says, after "game: "
  };
  const fs::path dir = Case("fsize");
  fs::create_directories(dir / "card");  // an existing card folder: nothing is written to it at the start
  const std::vector<std::string> disc = {"--data", (*work_ / "disc").string(), "--frames", "600"};
  // The first frame's picture is some 6 KB; the trace's first line 8 bytes, its next one longer;
  // a fresh card's format marker 17 bytes.
  const Run runs[] = {
      {"frame dump", 4000, 3, "cannot write " + runtest::FramePath(dir / "frames", 0).string() + ": File too large"},
      {"task trace", 12, 3, "cannot write the task trace " + (dir / "trace.txt").string() + ": File too large"},
      {"fresh card", 10, 2, "cannot create a memory card in " + (dir / "new" / "card").string() + ": File too large"},
      {"WAV header", 20, 3,
       "cannot write the WAV file " + (dir / "a.wav").string() +
           ": File too large; it cannot hold the 44-byte WAV header and is left empty"},
  };
  const std::vector<std::string> outputs[] = {
      {"--memcard", (dir / "card").string(), "--dump-frames", (dir / "frames").string()},
      {"--memcard", (dir / "card").string(), "--trace-tasks", (dir / "trace.txt").string()},
      {"--memcard", (dir / "new" / "card").string()},
      {"--memcard", (dir / "card").string(), "--wav", (dir / "a.wav").string()},
  };
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const Run& r = runs[i];
    const ChildEnd end = RunChild(With(disc, outputs[i]), r.file_limit);
    EXPECT_EQ(end.status, r.status) << r.what << "\n" << end.output;
    EXPECT_NE(end.output.find("game: " + r.message + "\n"), std::string::npos) << r.what << "\n" << end.output;
  }
  // No picture cut short: every dump left is whole (the one that failed is gone).
  for (const auto& entry : fs::directory_iterator(dir / "frames")) {
    runtest::Picture picture;
    EXPECT_TRUE(runtest::ReadPng(entry.path(), &picture)) << entry.path();
  }
  EXPECT_FALSE(fs::exists(runtest::FramePath(dir / "frames", 0)));
  // The trace keeps its whole lines only.
  const std::string trace = runtest::ReadText(dir / "trace.txt");
  EXPECT_EQ(trace, "0 SetUp\n");
  // Nothing of the fresh card folder is left.
  EXPECT_FALSE(fs::exists(dir / "new")) << "a half-made card folder";
  // A WAV file too small for its header is no cut header: it is empty.
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 0u);
}

// A run that is refused leaves the last run's outputs as they were, however far it got: a bad
// argument, a script that is not there, a folder without a disc or a disc the game cannot start
// from, an unusable card folder, a sequence block the game lacks, a dump folder that cannot be
// written, an output path that cannot be made. An output file the refused run made is gone again;
// a run that starts replaces them.
TEST_F(GameCli, ARefusedRunLeavesTheOutputsAsTheyWere) {
  const fs::path dir = Case("refused");
  // A disc without its modules: the game's start-up fails before the first frame.
  const fs::path damaged = dir / "damaged";
  fs::copy(*work_ / "disc", damaged, fs::copy_options::recursive);
  ASSERT_TRUE(fs::exists(damaged / "CORVANE" / "MODULE"));
  fs::remove_all(damaged / "CORVANE" / "MODULE");
  fs::create_directories(dir / "empty");
  WriteText(dir / "file", "a file\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after the disc, the card and the outputs: the last value wins
    int status;
    std::string message;  // a piece of what is said
  };
  const Case cases[] = {
      {"bad argument", {"--frames", "x"}, 2, "--frames takes a whole number"},
      {"script not there", {"--input", (dir / "walk.inptu").string()}, 2, "walk.inptu"},
      {"no disc", {"--data", (dir / "empty").string()}, 1, ""},
      {"disc without modules", {"--data", damaged.string()}, 1, ""},
      {"card folder a file", {"--memcard", (dir / "file").string()}, 2, (dir / "file").string()},
      {"no such block", {"--sequence", "999"}, 1, "game: --sequence 999: the game has no block 999\n"},
      {"dump folder not writable", {"--trace-tasks", (dir / "new.txt").string(), "--dump-frames", "/sys"}, 2,
       "cannot write in the frame dump folder /sys: "},
      {"WAV folder not there", {"--trace-tasks", (dir / "new.txt").string(), "--wav", (dir / "no" / "a.wav").string()},
       2, "cannot create the WAV file " + (dir / "no" / "a.wav").string()},
  };
  const std::vector<std::string> outputs = {"--memcard",
                                            (dir / "card").string(),
                                            "--frames",
                                            "5",
                                            "--wav",
                                            (dir / "a.wav").string(),
                                            "--trace-tasks",
                                            (dir / "t.txt").string(),
                                            "--dump-frames",
                                            (dir / "frames").string()};
  for (const Case& c : cases) {
    WriteText(dir / "a.wav", "the last run's sound");
    WriteText(dir / "t.txt", "0 SetUp\n");
    const ChildEnd end = RunChild(With(With({"--data", (*work_ / "disc").string()}, outputs), c.args));
    EXPECT_EQ(end.status, c.status) << c.what << "\n" << end.output;
    EXPECT_NE(end.output.find(c.message), std::string::npos) << c.what << "\n" << end.output;
    EXPECT_EQ(end.output.find("game: stopped by"), std::string::npos) << c.what << "\n" << end.output;
    EXPECT_EQ(runtest::ReadText(dir / "a.wav"), "the last run's sound") << c.what;
    EXPECT_EQ(runtest::ReadText(dir / "t.txt"), "0 SetUp\n") << c.what;
    EXPECT_FALSE(fs::exists(dir / "new.txt")) << c.what;
  }
  // A run that starts replaces them.
  const ChildEnd end = RunChild(With({"--data", (*work_ / "disc").string()}, outputs));
  EXPECT_EQ(end.status, 0) << end.output;
  ExpectWholeWav(dir / "a.wav");
  EXPECT_GT(fs::file_size(dir / "a.wav"), 44u);
  EXPECT_EQ(runtest::ReadText(dir / "t.txt"), "0 SetUp\n");
}

// A --wav or --trace-tasks path that is a link to a file not there yet (relative, or through a
// second link): the file is made where the link ends, and a run refused after the outputs were
// opened (its start-up fails on a disc without a module file) removes it again, leaving the
// links as they were; a file that was at a link's end is left as it was. A run that starts
// writes through the links.
TEST_F(GameCli, ARefusedRunRemovesTheFileItMadeAtALinksEnd) {
  const fs::path dir = Case("link_end");
  const fs::path damaged = dir / "damaged";
  fs::copy(*work_ / "disc", damaged, fs::copy_options::recursive);
  fs::remove(damaged / "CORVANE" / "MODULE" / "SIO2MAN.IRX");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  fs::create_symlink("out/a.wav", dir / "a.wav");
  fs::create_symlink("t2.txt", dir / "t.txt");
  fs::create_symlink(out / "t.txt", dir / "t2.txt");
  WriteText(out / "kept.txt", "the last run's trace\n");
  fs::create_symlink("out/kept.txt", dir / "kept.txt");
  const auto outputs = [&](const fs::path& disc, const char* trace) {
    return std::vector<std::string>{"--data",  disc.string(), "--memcard", (dir / "card").string(), "--frames", "5",
                                    "--wav",   (dir / "a.wav").string(), "--trace-tasks", (dir / trace).string()};
  };
  for (const char* trace : {"t.txt", "kept.txt"}) {
    const ChildEnd end = RunChild(outputs(damaged, trace));
    EXPECT_EQ(end.status, 1) << trace << "\n" << end.output;
    EXPECT_NE(end.output.find("Can't load sio2man.irx."), std::string::npos) << end.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "a.wav"))) << trace;
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "t.txt"))) << trace;
    EXPECT_EQ(runtest::ReadText(out / "kept.txt"), "the last run's trace\n") << trace;
    for (const char* link : {"a.wav", "t.txt", "t2.txt", "kept.txt"}) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
  }
  const ChildEnd end = RunChild(outputs(*work_ / "disc", "t.txt"));
  EXPECT_EQ(end.status, 0) << end.output;
  ExpectWholeWav(out / "a.wav");
  EXPECT_EQ(runtest::ReadText(out / "t.txt"), "0 SetUp\n");
  EXPECT_TRUE(fs::is_symlink(dir / "a.wav"));
  EXPECT_TRUE(fs::is_symlink(dir / "t.txt"));
}

// A WAV written to a pipe is a stream: the same samples as a file gets come through behind a
// header whose sizes say "unknown", and the run ends as it does with a file.
TEST_F(GameCli, AWavToAPipeIsAStream) {
  const fs::path dir = Case("fifo");
  const int file_status = RunGame(With(Disc(dir), {"--frames", "60", "--wav", (dir / "a.wav").string()}), dir / "log");
  ASSERT_NE(file_status, 3) << runtest::ReadText(dir / "log");
  const std::string file = runtest::ReadText(dir / "a.wav");
  const fs::path fifo = dir / "audio";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  // The reading end is open before the game opens the writing one, so neither waits for the other.
  const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(in, 0) << std::strerror(errno);
  const pid_t pid = StartGame(With(Disc(dir), {"--frames", "60", "--wav", fifo.string()}), dir / "log");
  std::string wav;
  int status = 0;
  bool ended = false;
  for (;;) {
    char buf[1 << 16];
    const ssize_t n = read(in, buf, sizeof buf);
    if (n > 0) {
      wav.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing to read: no writer yet, or for now, or any more.
    if (ended) break;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(1000);
  }
  close(in);
  const std::string log = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), file_status) << log;
  EXPECT_NE(log.find("game: stopped by the --frames cap after 60 frames\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot write"), std::string::npos) << log;
  ASSERT_GE(wav.size(), 44u);
  ASSERT_GT(file.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), 0xFFFFFFFFu);
  EXPECT_EQ(wav.substr(8, 32), file.substr(8, 32));
  EXPECT_EQ(Le32(wav, 40), 0xFFFFFFFFu);
  EXPECT_TRUE(wav.substr(44) == file.substr(44)) << "the stream holds " << wav.size() - 44 << " bytes of samples, the file "
                                                 << file.size() - 44;
}

// A WAV file full at the size the format allows ends the run as a write error, the file whole up
// to the last sample that fits (the limit lowered for the test, as 4 GB would take long); a
// standard output that takes nothing is said on standard error with status 3.
TEST_F(GameCli, AFullWavOrStandardOutputEndsTheRunAsAWriteError) {
  const fs::path dir = Case("full");
  const ChildEnd wav = RunChild(With(Disc(dir), {"--frames", "2000", "--wav", (dir / "a.wav").string()}), 0, "",
                                {"GAME_TEST_WAV_DATA_LIMIT=40002"});
  EXPECT_EQ(wav.status, 3) << wav.output;
  EXPECT_NE(wav.output.find("game: cannot write the WAV file " + (dir / "a.wav").string() +
                            ": a WAV file holds at most 4 GB of sound\n"),
            std::string::npos)
      << wav.output;
  EXPECT_GT(ClosingFrames(wav.output, "game: stopped by a write error"), 0) << wav.output;
  ExpectWholeWav(dir / "a.wav");
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 44u + 40000u);
  const ChildEnd out = RunChild(With(Disc(dir), {"--frames", "3"}), 0, "/dev/full");
  EXPECT_EQ(out.status, 3) << out.output;
  // The one line said (a sanitizer's build may put its own warnings before it).
  const std::string said = "game: cannot write the standard output: No space left on device\n";
  EXPECT_TRUE(out.output.size() >= said.size() && out.output.compare(out.output.size() - said.size(), said.size(), said) == 0)
      << out.output;
  EXPECT_EQ(out.output.find("game:"), out.output.size() - said.size()) << out.output;
}

// How a child run is wired: descriptors of this process (made close-on-exec, so that the child
// keeps no other) for its standard output and error and for its descriptor 3 (-1: none), and a
// pty's slave side it opens as its controlling terminal, in a session of its own, as standard
// output (and error, when `err` is -1).
struct ChildFds {
  int out = -1;
  int err = -1;
  int fd3 = -1;
  std::string terminal;
};

// In a child: `from` becomes descriptor `to`, kept across exec.
void PlaceFd(int from, int to) {
  if (from == to) {
    fcntl(to, F_SETFD, 0);
  } else {
    dup2(from, to);
  }
}

pid_t StartGameOn(const std::vector<std::string>& args, const ChildFds& fds) {
  std::vector<std::string> words = {GAME_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!fds.terminal.empty()) {
    setsid();
    const int tty = open(fds.terminal.c_str(), O_RDWR | O_CLOEXEC);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(127);
    PlaceFd(tty, 1);
    if (fds.err < 0) PlaceFd(tty, 2);
  }
  if (fds.out >= 0) PlaceFd(fds.out, 1);
  if (fds.err >= 0) PlaceFd(fds.err, 2);
  if (fds.fd3 >= 0) PlaceFd(fds.fd3, 3);
  DefaultSignals();
  execv(argv[0], argv.data());
  _exit(127);
}

// A generous bound for a child to reach a point or its end (runs here take seconds).
constexpr auto kChildBound = std::chrono::minutes(2);

// Waits until `ready()` holds, the child going on. False when the child ended first, or when the
// bound passed (the child is then killed, by SIGKILL): `status` holds its wait status.
bool AwaitChild(pid_t pid, const std::function<bool()>& ready, int* status) {
  const auto until = std::chrono::steady_clock::now() + kChildBound;
  while (!ready()) {
    if (waitpid(pid, status, WNOHANG) == pid) return false;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      *status = Wait(pid);
      return false;
    }
    usleep(2000);
  }
  return true;
}

// The child's wait status at its end (killed after the bound), `meanwhile()` done as it runs.
int WaitBounded(pid_t pid, const std::function<void()>& meanwhile = [] {}) {
  int status = 0;
  AwaitChild(pid, [&] {
    meanwhile();
    return false;
  }, &status);
  return status;
}

// "exit status N" or "signal N" of a wait status, for messages.
std::string Ended(int status) {
  return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status));
}

// A new pty: its master side (close-on-exec), the path of its slave side in `slave`.
int OpenPty(std::string* slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *slave = ptsname(master);
  return master;
}

// Reads what the pty's master side holds now, without waiting.
std::string DrainPty(int master) {
  std::string text;
  char buf[4096];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// A reader that quits: the output whose pipe's reader goes after the first bytes takes a write
// error (EPIPE, not SIGPIPE): named once, status 3, and every other output whole (the WAV header
// matching its samples, the trace's whole lines).
TEST_F(GameCli, AReaderThatQuitsIsAWriteErrorOfItsOutput) {
  struct Row {
    const char* what;
    std::vector<std::string> outputs;  // DIR stands for the case's folder
    bool pipe_is_stdout;               // else it is descriptor 3, and standard output the log
    std::string message;
  };
  const Row rows[] = {
      {"the trace to a standard output read by `head -1`",
       {"--wav", "DIR/a.wav", "--trace-tasks", "/dev/stdout"},
       true,
       "game: cannot write the task trace /dev/stdout: Broken pipe\n"},
      {"the WAV to a pipe",
       {"--wav", "/dev/fd/3", "--trace-tasks", "DIR/t.txt"},
       false,
       "game: cannot write the WAV file /dev/fd/3: Broken pipe\n"},
      {"console lines to a standard output read by `head -1`",
       {"--wav", "DIR/a.wav", "--trace-tasks", "DIR/t.txt"},
       true,
       "game: cannot write the standard output: Broken pipe\n"},
  };
  for (const Row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Case("reader_quits");
    std::vector<std::string> args = With(Disc(dir), {"--frames", "300"});
    for (std::string a : c.outputs) args.push_back(a.rfind("DIR/", 0) == 0 ? (dir / a.substr(4)).string() : a);
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const int log = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    ChildFds fds{log, log, -1, ""};
    (c.pipe_is_stdout ? fds.out : fds.fd3) = pipe_fds[1];
    const pid_t pid = StartGameOn(args, fds);
    close(pipe_fds[1]);
    close(log);
    // The reader takes the first bytes, then quits.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    char first[1];
    int status = 0;
    const bool read_some = AwaitChild(pid, [&] { return read(pipe_fds[0], first, 1) == 1; }, &status);
    close(pipe_fds[0]);
    if (read_some) status = WaitBounded(pid);
    const std::string said = runtest::ReadText(dir / "log");
    ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(status), 3) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_EQ(said.find(c.message), said.rfind(c.message)) << "said twice\n" << said;
    if (fs::exists(dir / "a.wav")) {
      ExpectWholeWav(dir / "a.wav");
      EXPECT_GT(fs::file_size(dir / "a.wav"), 44u);
    }
    if (fs::exists(dir / "t.txt")) {
      const std::string trace = runtest::ReadText(dir / "t.txt");
      EXPECT_EQ(trace.rfind("0 SetUp\n", 0), 0u) << trace;
      EXPECT_EQ(trace.back(), '\n');
    }
  }
}

// A FIFO given as an output or as the script waits for its other end before the run: the wait is
// said in one line, and a stop signal ends it at once with the signal's status, the last outputs
// as they were and nothing the run made left behind.
TEST_F(GameCli, AStopSignalEndsAWaitForAFifosOtherEnd) {
  struct Row {
    const char* what;
    std::vector<std::string> args;  // FIFO, DIR stand for the FIFO and the case's folder
    const char* other_end;
    const char* role;
    int signal;
    const char* name;
  };
  const Row rows[] = {
      {"the WAV file", {"--trace-tasks", "DIR/new.txt", "--wav", "FIFO"}, "reader", "the WAV file", SIGINT, "SIGINT"},
      {"the trace", {"--trace-tasks", "FIFO", "--wav", "DIR/a.wav"}, "reader", "the task trace", SIGTERM, "SIGTERM"},
      {"the script",
       {"--input", "FIFO", "--trace-tasks", "DIR/new.txt", "--wav", "DIR/a.wav"},
       "writer",
       "the controller script",
       SIGHUP,
       "SIGHUP"},
  };
  for (const Row& c : rows) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Case("fifo_wait");
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    WriteText(dir / "a.wav", "the last run's sound");
    const auto place = [&](std::string a) {
      if (a == "FIFO") return fifo.string();
      return a.rfind("DIR/", 0) == 0 ? (dir / a.substr(4)).string() : a;
    };
    std::vector<std::string> args = With(Disc(dir), {"--frames", "30"});
    for (const std::string& a : c.args) args.push_back(place(a));
    const std::string waits = std::string("game: waiting for a ") + c.other_end + " of the FIFO " + fifo.string() + " (" +
                              c.role + ")...\n";
    const pid_t pid = StartGame(args, dir / "log");
    int status = 0;
    ASSERT_TRUE(AwaitChild(pid, [&] { return runtest::ReadText(dir / "log").find(waits) != std::string::npos; }, &status))
        << "no word of the wait (" << Ended(status) << ")\n" << runtest::ReadText(dir / "log");
    kill(pid, c.signal);
    status = WaitBounded(pid);
    const std::string log = runtest::ReadText(dir / "log");
    ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << log;
    // The wait said once, then the end (a sanitizer's build may say its own lines before).
    const std::string said = waits + "game: stopped by " + c.name + " after 0 frames\n";
    EXPECT_TRUE(log.size() >= said.size() && log.compare(log.size() - said.size(), said.size(), said) == 0) << log;
    EXPECT_EQ(log.find(waits), log.rfind(waits)) << log;
    EXPECT_TRUE(runtest::ReadText(dir / "a.wav") == "the last run's sound") << "the last run's WAV was replaced";
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
  }
}

// The FIFO's other end that comes is taken: the script written into it drives the run, and the
// WAV goes out through it as a stream.
TEST_F(GameCli, AFifosOtherEndThatComesIsTaken) {
  const fs::path dir = Case("fifo_comes");
  const fs::path script = dir / "script", audio = dir / "audio";
  ASSERT_EQ(mkfifo(script.c_str(), 0600), 0) << std::strerror(errno);
  ASSERT_EQ(mkfifo(audio.c_str(), 0600), 0) << std::strerror(errno);
  const pid_t pid = StartGame(With(Disc(dir), {"--frames", "30", "--input", script.string(), "--wav", audio.string(),
                                               "--trace-tasks", (dir / "t.txt").string()}),
                              dir / "log");
  const auto said = [&](const std::string& line) { return runtest::ReadText(dir / "log").find(line) != std::string::npos; };
  int status = 0;
  ASSERT_TRUE(AwaitChild(pid, [&] { return said("a writer of the FIFO " + script.string()); }, &status))
      << Ended(status) << "\n" << runtest::ReadText(dir / "log");
  {
    std::ofstream(script) << "0\n10 start\n";
  }
  ASSERT_TRUE(AwaitChild(pid, [&] { return said("a reader of the FIFO " + audio.string()); }, &status))
      << Ended(status) << "\n" << runtest::ReadText(dir / "log");
  const std::string wav = runtest::ReadText(audio);  // to the writer's end
  status = WaitBounded(pid);
  const std::string log = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  EXPECT_NE(log.find("game: stopped by the --frames cap after 30 frames\n"), std::string::npos) << log;
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(runtest::ReadText(dir / "t.txt").rfind("0 SetUp\n", 0), 0u);
}

// Only a FIFO with no other end is waited for: a script through a shell's pipe whose writer has
// already finished (`--input <(cat walk.input)`) is read at once, an output that cannot be opened
// for another reason (a socket) is refused at once, and a shell's pipe whose reader is gone is a
// write error at its first write.
TEST_F(GameCli, OnlyAFifoWithNoOtherEndIsWaitedFor) {
  const fs::path dir = Case("no_wait");
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const std::string script = "0\n10 start\n";
  ASSERT_EQ(write(pipe_fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(pipe_fds[1]);
  const int log = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log, 0);
  const pid_t pid = StartGameOn(With(Disc(dir), {"--frames", "30", "--input", "/dev/fd/3"}), ChildFds{log, log, pipe_fds[0], ""});
  close(pipe_fds[0]);
  close(log);
  int status = WaitBounded(pid);
  std::string said = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_EQ(said.find("waiting"), std::string::npos) << said;
  EXPECT_NE(said.find("game: stopped by the --frames cap after 30 frames\n"), std::string::npos) << said;

  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = (dir / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  status = WaitBounded(StartGame(With(Disc(dir), {"--frames", "30", "--wav", sock_path}), dir / "log"));
  close(sock);
  said = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), 2) << said;
  EXPECT_NE(said.find(sock_path + ": No such device or address\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("waiting"), std::string::npos) << said;

  // A shell's pipe whose reader is gone (`game --wav /dev/stdout | true`) opens at once (only a
  // named FIFO waits), and its first write fails.
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  close(pipe_fds[0]);
  const int log2 = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log2, 0);
  status = WaitBounded(StartGameOn(With(Disc(dir), {"--frames", "30", "--wav", "/dev/fd/3"}), ChildFds{log2, log2, pipe_fds[1], ""}));
  close(pipe_fds[1]);
  close(log2);
  said = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), 3) << said;
  EXPECT_NE(said.find("game: cannot write the WAV file /dev/fd/3: Broken pipe\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("waiting"), std::string::npos) << said;
}

// A terminal that closes (its pty's master side) ends the run with the hang-up's status 129, though
// the closing line cannot be written; and after a stop signal, a standard output whose reader
// quit keeps the signal's status. The WAV is whole either way.
TEST_F(GameCli, ATerminalThatClosesEndsTheRunWithTheHangUpStatus) {
  const fs::path dir = Case("hang_up");
  std::string slave;
  const int master = OpenPty(&slave);
  ASSERT_GE(master, 0) << std::strerror(errno);
  const std::vector<std::string> args = With(Disc(dir), {"--frames", "200000", "--wav", (dir / "a.wav").string(),
                                                         "--dump-frames", (dir / "frames").string(), "--dump-every", "10"});
  pid_t pid = StartGameOn(args, ChildFds{-1, -1, -1, slave});
  int status = 0;
  std::string seen;
  ASSERT_TRUE(AwaitChild(pid, [&] {
    seen += DrainPty(master);
    return fs::exists(runtest::FramePath(dir / "frames", 20));
  }, &status)) << Ended(status) << "\n" << seen;
  close(master);
  status = WaitBounded(pid);
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status);
  EXPECT_EQ(WEXITSTATUS(status), 129);
  ExpectWholeWav(dir / "a.wav");
  EXPECT_GT(fs::file_size(dir / "a.wav"), 44u + 20 * 3200);

  // Standard output through a pipe: the reader quits while the program is held, and SIGINT comes.
  fs::remove_all(dir / "frames");
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int log = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log, 0);
  pid = StartGameOn(args, ChildFds{pipe_fds[1], log, -1, ""});
  close(pipe_fds[1]);
  close(log);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  char buf[4096];
  ASSERT_TRUE(AwaitChild(pid, [&] {
    while (read(pipe_fds[0], buf, sizeof buf) > 0) {
    }
    return fs::exists(runtest::FramePath(dir / "frames", 20));
  }, &status)) << Ended(status) << "\n" << runtest::ReadText(dir / "log");
  kill(pid, SIGSTOP);
  close(pipe_fds[0]);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  status = WaitBounded(pid);
  const std::string said = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), 130) << said;
  ExpectWholeWav(dir / "a.wav");
}

// A SIGINT that comes after the handlers are set but before the first frame is done (the program
// held on a terminal whose output is stopped, as by Ctrl-S, at its first console line) ends the
// run before it started: status 130, the last run's outputs as they were, the files it made gone,
// no frame written.
TEST_F(GameCli, AStopBeforeTheFirstFrameLeavesTheOutputsAsTheyWere) {
  const fs::path dir = Case("stop_before");
  WriteText(dir / "a.wav", "the last run's sound");
  std::string slave;
  const int master = OpenPty(&slave);
  ASSERT_GE(master, 0) << std::strerror(errno);
  const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0) << std::strerror(errno);
  const int log = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log, 0);
  const pid_t pid = StartGameOn(With(Disc(dir), {"--frames", "30", "--wav", (dir / "a.wav").string(), "--trace-tasks",
                                                 (dir / "new.txt").string(), "--dump-frames", (dir / "frames").string()}),
                                ChildFds{-1, log, -1, slave});
  close(log);
  // The new trace file is made once the handlers are set; the first frame cannot end while the
  // terminal takes no output.
  int status = 0;
  ASSERT_TRUE(AwaitChild(pid, [&] { return fs::exists(dir / "new.txt"); }, &status))
      << Ended(status) << "\n" << runtest::ReadText(dir / "log");
  kill(pid, SIGINT);
  ASSERT_EQ(tcflow(terminal, TCOON), 0) << std::strerror(errno);
  close(terminal);
  std::string seen;
  status = WaitBounded(pid, [&] { seen += DrainPty(master); });
  seen += DrainPty(master);
  close(master);
  const std::string log_text = runtest::ReadText(dir / "log");
  ASSERT_TRUE(WIFEXITED(status)) << Ended(status) << "\n" << log_text;
  EXPECT_EQ(WEXITSTATUS(status), 130) << log_text;
  EXPECT_NE(seen.find("game: stopped by SIGINT after 0 frames"), std::string::npos) << seen;
  EXPECT_TRUE(runtest::ReadText(dir / "a.wav") == "the last run's sound") << "the last run's WAV was replaced";
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
  EXPECT_FALSE(fs::exists(runtest::FramePath(dir / "frames", 0)));
}

// Numbers are taken whole and within their range (0 frames: no limit); anything else is refused
// with a message naming the value.
TEST(GameCliArguments, NumbersAreCheckedWhole) {
  const std::string frames_range = "--frames takes a whole number from 0 (no limit) to 4294967295, not '";
  const std::string every_range = "--dump-every takes a whole number from 1 to 100000, not '";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // "" when accepted
    u64 frames = 0, dump_every = 1;
  };
  const Case cases[] = {
      {{"--frames", "4294967297"}, frames_range + "4294967297'"},
      {{"--frames", "99999999999999999999"}, frames_range + "99999999999999999999'"},
      {{"--frames", "4294967296"}, frames_range + "4294967296'"},
      {{"--frames", "-1"}, frames_range + "-1'"},
      {{"--frames", "+5"}, frames_range + "+5'"},
      {{"--frames", " 5"}, frames_range + " 5'"},
      {{"--frames", "5x"}, frames_range + "5x'"},
      {{"--frames", ""}, frames_range + "'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "4294967295"}, "", 4294967295u},
      {{"--frames", "0"}, "", 0},
      {{"--frames", "007"}, "", 7},
      {{"--dump-frames", "d", "--dump-every", "0"}, every_range + "0'"},
      {{"--dump-frames", "d", "--dump-every", "100001"}, every_range + "100001'"},
      {{"--dump-frames", "d", "--dump-every", "18446744073709551617"}, every_range + "18446744073709551617'"},
      {{"--dump-frames", "d", "--dump-every", "100000"}, "", 0, 100000},
      {{"--dump-every", "4"}, "--dump-every needs --dump-frames DIR"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"game"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    host::Options opt;
    std::string error;
    bool usage = false;
    const bool ok = host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &opt, &error, &usage);
    EXPECT_EQ(ok, c.message.empty()) << words[1] << " " << (words.size() > 2 ? words[2] : "");
    EXPECT_EQ(error, c.message);
    if (ok) {
      EXPECT_EQ(opt.frames, c.frames) << c.args.back();
      EXPECT_EQ(opt.dump_every, c.dump_every) << c.args.back();
    }
  }
}

// The executable refuses a bad number with exit status 2 before anything else.
TEST_F(GameCli, ABadNumberEndsTheProgramWithStatus2) {
  EXPECT_EQ(RunGame({"--frames", "4294967297"}, *work_ / "numbers.log"), 2);
  EXPECT_EQ(runtest::ReadText(*work_ / "numbers.log"),
            "game: --frames takes a whole number from 0 (no limit) to 4294967295, not '4294967297'\n");
}

// The memory-card folder however the user gives it: every spelling of an existing card plays
// on that card as it is (no folder made on the way); an existing empty folder gets a new card; a
// folder that holds something else than cards is refused in one line with status 2, untouched; so
// is a link to a missing folder, said as such, with nothing made where it leads.
TEST_F(GameCli, TheMemoryCardFolderHoweverItIsGiven) {
  const fs::path dir = Case("memcard_spellings");
  const fs::path cards = dir / "CARDS";
  fs::create_directories(cards / "port0" / "data" / "SAVE");
  std::ofstream(cards / "port0" / "formatted") << "8 MB memory card\n";
  std::ofstream(cards / "port0" / "data" / "SAVE" / "data") << "my save";
  fs::create_directory_symlink(cards, dir / "link");
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "notes");
  std::ofstream(dir / "notes" / "todo.txt") << "notes";
  fs::create_directory_symlink(dir / "nowhere", dir / "dangling");
  const std::string to_nowhere = "a link to a missing folder (" + (dir / "nowhere").string() + ")";
  struct Row {
    const char* what;
    std::string folder;
    int status;
    std::string said = "";  // in the refusal
  };
  const Row rows[] = {
      {"through a folder that does not exist", (cards / "gone" / "..").string(), 0},
      {"a trailing /.", cards.string() + "/.", 0},
      {"a link to it", (dir / "link").string(), 0},
      {"doubled slashes", dir.string() + "//CARDS//", 0},
      {"an empty folder", (dir / "empty").string(), 0},
      {"one card's slot given by mistake", (cards / "port0").string(), 2},
      {"a folder of other files", (dir / "notes").string(), 2},
      {"a link to a missing folder", (dir / "dangling").string(), 2, "is " + to_nowhere},
      {"a folder through a link to a missing folder", (dir / "dangling" / "card").string(), 2,
       "leads through " + (dir / "dangling").string() + ", " + to_nowhere},
  };
  const std::vector<std::string> card = runtest::FolderListing(cards);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string> before = runtest::FolderListing(r.folder);
    const fs::path log = dir / "log";
    EXPECT_EQ(RunGame({"--data", (*work_ / "disc").string(), "--memcard", r.folder, "--frames", "1"}, log), r.status);
    EXPECT_EQ(runtest::FolderListing(cards), card);
    EXPECT_FALSE(fs::exists(cards / "gone"));
    if (r.status == 0) {
      if (r.folder == (dir / "empty").string()) {
        EXPECT_TRUE(fs::exists(dir / "empty" / "port0" / "formatted"));
      }
      continue;
    }
    const std::string text = runtest::ReadText(log);
    EXPECT_EQ(text.rfind("game: memory card folder " + r.folder + " ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "not one line:\n" << text;
    EXPECT_NE(text.find(r.said), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
    EXPECT_EQ(runtest::FolderListing(r.folder), before);
  }
}

// Without --data the game looks for the demo disc where `make run` writes it, beside its own
// folder (build/demo for build/host/game): with none there it says so in one line, naming the
// place, --data DIR and `make run`; with one there it plays it.
TEST_F(GameCli, WithoutDataItLooksBesideItsFolderAndSaysWhere) {
  const fs::path build = Case("build");
  fs::create_directories(build / "host");
  const fs::path program = build / "host" / "game";
  fs::copy_file(GAME_PATH, program);
  {
    EXPECT_EQ(RunGame({"--memcard", (build / "card").string()}, build / "log", 0, program.string()), 1);
    const std::string log = runtest::ReadText(build / "log");
    EXPECT_EQ(log.rfind("game: no disc found", 0), 0u) << log;
    EXPECT_NE(log.find((build / "demo").string()), std::string::npos) << log;
    EXPECT_NE(log.find("--data DIR"), std::string::npos) << log;
    EXPECT_NE(log.find("`make run`"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "more than one line:\n" << log;
  }
  // A disc there whose volume cannot be mounted is named before the run, as a --data disc is.
  {
    fs::copy(*work_ / "disc", build / "demo", fs::copy_options::recursive);
    const fs::path volume = build / "demo" / "CORVANE" / "ROFSSMP.CVM";
    fs::remove_all(volume);
    ASSERT_EQ(mkfifo(volume.c_str(), 0644), 0);
    EXPECT_EQ(RunGame({"--memcard", (build / "card").string()}, build / "log", 0, program.string()), 1);
    EXPECT_EQ(runtest::ReadText(build / "log"),
              "game: the disc " + (build / "demo").string() + " (no --data given) holds no demo disc: its volume " +
                  volume.string() + " is a FIFO, not an ISO 9660 image file or a folder of the files\n");
    fs::remove_all(build / "demo");
  }
  // There it plays; with --verbose, the launcher does not pass the end code the game gives on
  // its way out off as the game's own end, since the --frames cap stopped the run.
  fs::create_directory_symlink(*work_ / "disc", build / "demo");
  EXPECT_EQ(RunGame({"--verbose", "--frames", "1", "--memcard", (build / "card").string()}, build / "log", 0,
                    program.string()),
            0);
  const std::string log = runtest::ReadText(build / "log");
  EXPECT_NE(log.find("game: stopped by the --frames cap after 1 frame\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("the game ended with code"), std::string::npos) << log;
  EXPECT_NE(log.find("launcher: the game was stopped by the host before it ended\n"), std::string::npos) << log;
}

// The closing line in correct English for each way a run ends.
TEST(GameCliEndLine, SaysHowTheRunEnded) {
  struct Case {
    host::RunEnd end;
    u32 frames;
    int signal;
    const char* line;
  };
  const Case cases[] = {
      {host::RunEnd::kByItself, 1, 0, "game: the run ended by itself after 1 frame"},
      {host::RunEnd::kByItself, 2, 0, "game: the run ended by itself after 2 frames"},
      {host::RunEnd::kFramesCap, 1, 0, "game: stopped by the --frames cap after 1 frame"},
      {host::RunEnd::kSignal, 7, SIGINT, "game: stopped by SIGINT after 7 frames"},
      {host::RunEnd::kSignal, 0, SIGTERM, "game: stopped by SIGTERM after 0 frames"},
      {host::RunEnd::kWindowClosed, 30, 0, "game: the window was closed after 30 frames"},
      {host::RunEnd::kWriteError, 1, 0, "game: stopped by a write error after 1 frame"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::EndLine(c.end, c.frames, c.signal), c.line);
}

// Scripts up to the 16 MB limit load, however many lines they hold (their states live outside
// the game's arena): 15 MB of lines for frame 0, and short lines for a quarter of a million frames
// whose states take turns; one byte past the limit is refused.
TEST(GameCliInputScript, ScriptsUpToTheLimitLoad) {
  const fs::path dir = runtest::MakeWorkFolder("game_cli_script");
  ASSERT_FALSE(dir.empty());
  struct Script {
    const char* name;
    long lines;
    const char* (*line)(long n, char* buf);  // the text of line n
    bool loads;
  };
  const Script scripts[] = {
      {"zeros", (15l << 20) / 2, [](long, char*) -> const char* { return "0\n"; }, true},
      {"rising", 250000,
       [](long n, char* buf) -> const char* {
         std::snprintf(buf, 32, n % 2 ? "%ld cross\n" : "%ld\n", n);
         return buf;
       },
       true},
      {"over", (16l << 20) + 1, [](long, char*) -> const char* { return "\n"; }, false},
  };
  for (const Script& s : scripts) {
    const fs::path path = dir / s.name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    static char chunk[1 << 16];
    std::size_t used = 0;
    char buf[32];
    for (long n = 0; n < s.lines; ++n) {
      const char* line = s.line(n, buf);
      const std::size_t size = std::strlen(line);
      if (used + size > sizeof chunk) {
        std::fwrite(chunk, 1, used, f);
        used = 0;
      }
      std::memcpy(chunk + used, line, size);
      used += size;
    }
    std::fwrite(chunk, 1, used, f);
    ASSERT_EQ(std::fclose(f), 0);
    std::string error;
    EXPECT_EQ(LoadInputScript(path.c_str(), &error), s.loads) << s.name << ": " << error;
    if (!s.loads) {
      EXPECT_EQ(error, "input script " + path.string() + " is larger than 16 MB");
    }
  }
  // The last script loaded drives the pads: cross held on the odd frames.
  iop::PadSample pad;
  iop::InputSource* source = iop::GetInputSource();
  ASSERT_NE(source, nullptr);
  source->Sample(0, 249998, &pad);
  EXPECT_EQ(pad.buttons, 0u);
  source->Sample(0, 249999, &pad);
  EXPECT_EQ(pad.buttons, static_cast<u32>(iop::kPadCross));
  source->Sample(0, 5000000, &pad);
  EXPECT_EQ(pad.buttons, static_cast<u32>(iop::kPadCross));
  iop::SetInputSource(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
