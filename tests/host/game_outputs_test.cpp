// The `game` executable's outputs (--wav, --trace-tasks, --dump-frames) set against the folders
// they go to, the files the run reads, each other and the standard output, run as a child process
// on a boot disc with the signals at a shell's defaults: outputs may go into the dump folder the
// run makes, and a run that never starts takes away what it made and nothing else; an output that
// is a file the run reads, another output's file or a frame the dump writes is refused before the
// run, naming both, with every file left as it was; an output that is the standard output is
// written through it as the shell opened it, and holds nothing but that output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game_work.h"
#include "smoke/run_support.h"

namespace {

namespace fs = std::filesystem;

// What a child run of the game ended with and wrote to its standard output (when that was a pipe
// of the test's) and error.
struct Streams {
  int status = -1;  // the exit status, -1 when a signal ended the child
  std::string out, err;
};

// Runs the game with standard output to `out_fd`, or to a pipe read here when it is -1, and
// standard error to a pipe read here; the signals at the dispositions a shell leaves them, and
// `file_limit` > 0 the most bytes a file may hold (RLIMIT_FSIZE; pipes have no such limit).
Streams RunWithStdout(const std::vector<std::string>& args, int out_fd = -1, long file_limit = 0) {
  std::vector<std::string> words = {GAME_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1}, err[2];
  if ((out_fd < 0 && pipe(out) != 0) || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd < 0 ? out[1] : out_fd, 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd > 2) close(fd);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (file_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out_fd < 0) close(out[1]);
  close(err[1]);
  Streams streams;
  // Both pipes are drained together, so that neither fills while the other is read.
  struct Reading {
    int fd;
    std::string* into;
  };
  std::vector<Reading> open_pipes = {{err[0], &streams.err}};
  if (out_fd < 0) open_pipes.push_back({out[0], &streams.out});
  while (!open_pipes.empty()) {
    std::vector<pollfd> polled;
    for (const Reading& r : open_pipes) polled.push_back({r.fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = polled.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      char buf[1 << 15];
      const ssize_t n = read(polled[i].fd, buf, sizeof buf);
      if (n > 0) {
        open_pipes[i].into->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(polled[i].fd);
        open_pipes.erase(open_pipes.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  streams.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return streams;
}

// A little-endian 32-bit field of a WAV header.
std::uint32_t Field(const std::string& wav, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(wav.at(at + static_cast<std::size_t>(i)));
  return v;
}

void Write(const fs::path& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

class GameOutputs : public hosttest::GameWork<GameOutputs> {
 protected:
  static std::vector<std::string> Run(const fs::path& disc, const fs::path& card, std::vector<std::string> more) {
    std::vector<std::string> args = {"--data", disc.string(), "--memcard", card.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// The outputs may go into the dump folder, which the run makes (with the folders above it) when it
// is not there yet.
TEST_F(GameOutputs, OutputsGoIntoTheDumpFolderTheRunMakes) {
  const fs::path dir = Case("into_dump");
  for (const fs::path& out : {dir / "out", dir / "new" / "out"}) {
    SCOPED_TRACE(out);
    const Streams run = RunWithStdout(Run(*work_ / "disc", dir / "card",
                                          {"--frames", "5", "--dump-frames", out.string(), "--wav",
                                           (out / "a.wav").string(), "--trace-tasks", (out / "t.txt").string()}));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string wav = runtest::ReadText(out / "a.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(Field(wav, 40), wav.size() - 44);
    EXPECT_EQ(runtest::ReadText(out / "t.txt").rfind("0 SetUp\n", 0), 0u);
    runtest::Picture picture;
    EXPECT_TRUE(runtest::ReadPng(runtest::FramePath(out, 4), &picture));
  }
}

// A run that never gets to its first frame (an output it cannot open, a start-up that fails) takes
// away the dump folder and the folders it made for it, with the output files it made in them, and
// nothing else: a folder that was there stays with what it held.
TEST_F(GameOutputs, ARunThatNeverStartsTakesAwayOnlyWhatItMade) {
  // A disc without one of its modules: the game's start-up fails before the first frame, after
  // the outputs were opened.
  const fs::path damaged = Case("damaged_disc");
  fs::copy(*work_ / "disc", damaged, fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(damaged / "CORVANE" / "MODULE" / "SIO2MAN.IRX"));
  const fs::path dir = Case("never_starts");
  fs::create_directories(dir / "old");
  Write(dir / "old" / "keep.txt", "kept\n");
  fs::create_directories(dir / "frames");
  Write(runtest::FramePath(dir / "frames", 0), "the last run's frame");
  Write(dir / "frames" / "a.wav", "the last run's sound");
  fs::create_directories(dir / "card" / "port0" / "data");
  Write(dir / "card" / "port0" / "formatted", "8 MB memory card\n");
  const std::string no_folder = (dir / "no" / "t.txt").string();
  struct Row {
    const char* what;
    fs::path disc;
    fs::path dump;
    std::string trace;
    int status;
  };
  const Row rows[] = {
      {"a new folder, a trace that cannot be made", *work_ / "disc", dir / "new" / "out", no_folder, 2},
      {"a new folder, a start-up that fails", damaged, dir / "new" / "out", "", 1},
      {"a new folder in one that was there", damaged, dir / "old" / "out", "", 1},
      {"a folder that was there with its files", damaged, dir / "frames", "", 1},
      {"a folder that was there, a trace that cannot be made", *work_ / "disc", dir / "frames", no_folder, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string> before = runtest::FolderListing(dir);
    std::vector<std::string> outputs = {"--frames", "5", "--dump-frames", r.dump.string(), "--wav",
                                        (r.dump / "a.wav").string(), "--trace-tasks",
                                        r.trace.empty() ? (r.dump / "t.txt").string() : r.trace};
    const Streams run = RunWithStdout(Run(r.disc, dir / "card", outputs));
    EXPECT_EQ(run.status, r.status) << run.err;
    EXPECT_EQ(runtest::FolderListing(dir), before);
  }
}

// An output that is a file the run reads (the controller script, a file of the disc's program
// folder, a memory card's file), however it is reached, or that would be made among the disc's
// files or at a card slot's place (where the run would take it for a card); two outputs on one file; an output named like a frame the dump writes: refused before the
// run with status 2, the message naming both, and every file as it was. The neighbours of those
// cases run.
TEST_F(GameOutputs, AnOutputOnAFileTheRunReadsOrAnotherOutputIsRefused) {
  const fs::path dir = Case("same_file");
  const fs::path disc = dir / "disc";
  fs::copy(*work_ / "disc", disc, fs::copy_options::recursive);
  const fs::path program = disc / "CORVANE";
  const fs::path volume_file = program / "ROFSSMP.CVM" / "font.bda";
  const fs::path module = program / "MODULE" / "PADMAN.IRX";
  ASSERT_TRUE(fs::exists(volume_file) && fs::exists(module));
  const fs::path card = dir / "card";
  fs::create_directories(card / "port0" / "data");
  Write(card / "port0" / "formatted", "8 MB memory card\n");
  const fs::path script = dir / "walk.input";
  Write(script, "0\n");
  fs::create_directories(dir / "sub");
  fs::create_directory_symlink(program, dir / "program_link");
  fs::create_directory_symlink(dir, dir / "dir_link");
  fs::create_hard_link(module, dir / "hard_link");
  fs::create_symlink(script, dir / "script_link");
  fs::create_symlink(dir / "target", dir / "dangling");  // to a file not there
  Write(dir / "x", "the last run's output");
  fs::create_directories(dir / "frames");
  fs::create_directory_symlink(dir / "frames", dir / "frames_link");
  fs::create_directories(dir / "linked");
  fs::create_symlink(script, runtest::FramePath(dir / "linked", 0));
  const auto p = [&](const fs::path& path) { return path.string(); };
  const std::string in = p(script);
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string first, second;  // the two names the message gives ("" for a run that goes)
  };
  const Row rows[] = {
      {"a file of the disc's volume", {"--wav", p(volume_file)}, "--wav " + p(volume_file), p(volume_file)},
      {"a module through a link to the disc's folder",
       {"--trace-tasks", p(dir / "program_link" / "MODULE" / "PADMAN.IRX")},
       "--trace-tasks " + p(dir / "program_link" / "MODULE" / "PADMAN.IRX"), p(module)},
      {"a hard link to a module", {"--wav", p(dir / "hard_link")}, "--wav " + p(dir / "hard_link"), p(module)},
      {"a new file in the disc's folder", {"--trace-tasks", p(program / "t.txt")}, "--trace-tasks " + p(program / "t.txt"),
       p(program)},
      {"the script", {"--input", in, "--trace-tasks", in}, "--trace-tasks " + in, in},
      {"a link to the script", {"--input", in, "--wav", p(dir / "script_link")}, "--wav " + p(dir / "script_link"), in},
      {"the script through ..", {"--input", in, "--trace-tasks", p(dir / "sub" / ".." / "walk.input")},
       "--trace-tasks " + p(dir / "sub" / ".." / "walk.input"), in},
      {"a memory card's file", {"--wav", p(card / "port0" / "formatted")}, "--wav " + p(card / "port0" / "formatted"),
       "port0/formatted"},
      {"the card's empty slot", {"--wav", p(card / "port1")}, "--wav " + p(card / "port1"), p(card / "port1")},
      {"a dump folder at the card's empty slot", {"--dump-frames", p(card / "port1")},
       "--dump-frames " + p(card / "port1"), p(card / "port1")},
      {"a dump folder below the card's empty slot", {"--dump-frames", p(card / "port1" / "frames")},
       "--dump-frames " + p(card / "port1" / "frames"), p(card / "port1")},
      {"two outputs on a file there", {"--wav", p(dir / "x"), "--trace-tasks", p(dir / "x")}, "--wav " + p(dir / "x"),
       "--trace-tasks " + p(dir / "x")},
      {"two outputs on a new file through a link to its folder",
       {"--wav", p(dir / "new.out"), "--trace-tasks", p(dir / "dir_link" / "new.out")}, "--wav " + p(dir / "new.out"),
       "--trace-tasks " + p(dir / "dir_link" / "new.out")},
      {"a link to the other output's new file", {"--wav", p(dir / "dangling"), "--trace-tasks", p(dir / "target")},
       "--wav " + p(dir / "dangling"), "--trace-tasks " + p(dir / "target")},
      {"both on the standard output", {"--wav", "/dev/stdout", "--trace-tasks", "/dev/fd/1"}, "--wav /dev/stdout",
       "--trace-tasks /dev/fd/1"},
      {"a frame of a new dump folder",
       {"--dump-frames", p(dir / "new_frames"), "--wav", p(runtest::FramePath(dir / "new_frames", 1))},
       "--wav " + p(runtest::FramePath(dir / "new_frames", 1)), "frame 1 of --dump-frames " + p(dir / "new_frames")},
      {"a frame through a link to the dump folder",
       {"--dump-frames", p(dir / "frames"), "--dump-every", "2", "--trace-tasks",
        p(runtest::FramePath(dir / "frames_link", 4))},
       "--trace-tasks " + p(runtest::FramePath(dir / "frames_link", 4)), "frame 4 of --dump-frames " + p(dir / "frames")},
      {"a frame there that links to the script", {"--input", in, "--dump-frames", p(dir / "linked")},
       "frame 0 of --dump-frames " + p(dir / "linked"), in},
      {"a dump folder in the disc's folder", {"--dump-frames", p(program / "frames")},
       "--dump-frames " + p(program / "frames"), p(program)},
      // The neighbours: a frame the dump leaves out, devices that keep nothing, the disc folder
      // beside its program folder.
      {"a frame --dump-every leaves out",
       {"--dump-frames", p(dir / "frames"), "--dump-every", "2", "--wav", p(runtest::FramePath(dir / "frames", 1))}, "",
       ""},
      {"a frame past --frames", {"--dump-frames", p(dir / "frames"), "--wav", p(runtest::FramePath(dir / "frames", 5))},
       "", ""},
      {"/dev/null twice", {"--wav", "/dev/null", "--trace-tasks", "/dev/null"}, "", ""},
      {"beside the disc's program folder", {"--trace-tasks", p(disc / "t.txt")}, "", ""},
      {"beside the card's slots", {"--trace-tasks", p(card / "port1.txt")}, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string> before = runtest::FolderListing(dir);
    std::vector<std::string> args = {"--frames", "5"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const Streams run = RunWithStdout(Run(disc, card, args));
    if (r.first.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("game: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line:\n" << run.err;
    const std::size_t first = run.err.find(r.first + " ");
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(r.second, first + r.first.size()), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(runtest::FolderListing(dir), before);
  }
}

// An output that is the standard output is written through it as the shell opened it: a pipe
// gets the WAV as a stream (the file's samples behind a header whose sizes say "unknown"), a
// file the same bytes as `--wav FILE` wherever the descriptor stands, a file opened for appending
// keeps what it held; the program's own lines go to standard error, so that the standard output
// holds nothing but the output. The same for a path that is the file of the standard output.
TEST_F(GameOutputs, TheStandardOutputAsAnOutputHoldsOnlyThatOutput) {
  const fs::path dir = Case("stdout");
  const auto args = [&](std::vector<std::string> outputs) {
    outputs.insert(outputs.begin(), {"--frames", "30"});
    return Run(*work_ / "disc", dir / "card", outputs);
  };
  const Streams files =
      RunWithStdout(args({"--wav", (dir / "f.wav").string(), "--trace-tasks", (dir / "t.txt").string()}));
  ASSERT_EQ(files.status, 0) << files.err;
  const std::string wav = runtest::ReadText(dir / "f.wav");
  const std::string trace = runtest::ReadText(dir / "t.txt");
  ASSERT_GT(wav.size(), 44u);
  ASSERT_FALSE(trace.empty());
  const std::string closing = "game: stopped by the --frames cap after 30 frames\n";
  // Through a pipe.
  {
    const Streams run = RunWithStdout(args({"--wav", "/dev/stdout"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(closing), std::string::npos) << run.err;
    ASSERT_EQ(run.out.size(), wav.size()) << run.out.substr(0, 200);
    EXPECT_EQ(Field(run.out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Field(run.out, 40), 0xFFFFFFFFu);
    EXPECT_EQ(run.out.substr(0, 4), wav.substr(0, 4));
    EXPECT_EQ(run.out.substr(8, 32), wav.substr(8, 32));
    EXPECT_TRUE(run.out.substr(44) == wav.substr(44)) << "the samples differ";
  }
  {
    const Streams run = RunWithStdout(args({"--trace-tasks", "/dev/fd/1"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(closing), std::string::npos) << run.err;
    EXPECT_EQ(run.out, trace);
  }
  // To a file, as `>`, `>>` or after lines written to it before. Appended, a WAV's header cannot
  // be rewritten: it says "unknown" as a stream's; a trace cut by a write error keeps what the
  // file held before it and its own whole lines (the first frame's line is 8 bytes, the next
  // frames' longer).
  std::string wav_stream = wav;
  wav_stream.replace(4, 4, "\xFF\xFF\xFF\xFF");
  wav_stream.replace(40, 4, "\xFF\xFF\xFF\xFF");
  ASSERT_EQ(trace.rfind("0 SetUp\n", 0), 0u) << trace;
  struct Row {
    const char* what;
    std::vector<std::string> outputs;
    int flags;
    std::string before;  // what the file holds when the game is started on it
    std::string after;   // what it then holds
    long file_limit = 0;
    int status = 0;
  };
  const fs::path file = dir / "out";
  const Row rows[] = {
      {"a WAV to > FILE", {"--wav", "/dev/stdout"}, O_TRUNC, "", wav},
      {"a WAV to > FILE, given by the file's name", {"--wav", file.string()}, O_TRUNC, "", wav},
      {"a WAV after what the file took before", {"--wav", "/dev/fd/1"}, 0, "head\n", "head\n" + wav},
      {"a WAV to >> FILE", {"--wav", "/dev/stdout"}, O_APPEND, "earlier\n", "earlier\n" + wav_stream},
      {"a trace to >> FILE", {"--trace-tasks", "/dev/stdout"}, O_APPEND, "earlier\n", "earlier\n" + trace},
      {"a trace to >> FILE cut by a file-size limit", {"--trace-tasks", "/dev/stdout"}, O_APPEND, "earlier\n",
       "earlier\n0 SetUp\n", 20, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Write(file, r.before);
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC | r.flags);
    ASSERT_GE(fd, 0);
    if (!(r.flags & O_APPEND)) {
      const off_t at = static_cast<off_t>(r.before.size());
      ASSERT_EQ(lseek(fd, at, SEEK_SET), at);
    }
    const Streams run = RunWithStdout(args(r.outputs), fd, r.file_limit);
    close(fd);
    EXPECT_EQ(run.status, r.status) << run.err;
    if (r.status == 0) {
      EXPECT_NE(run.err.find(closing), std::string::npos) << run.err;
    }
    EXPECT_TRUE(runtest::ReadText(file) == r.after) << "the file holds " << runtest::ReadText(file).size() << " bytes, not "
                                                   << r.after.size();
  }
}

}  // namespace
