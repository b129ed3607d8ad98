// What the `game` executable says when a run cannot go as asked, run as a child process the way a
// user meets it: controller scripts of one very long line or one huge word, a script the host has
// no memory for, a --data folder that holds no disc or something else in its volume's place,
// launcher words after "--", folders where files belong, a memory-card folder that cannot be made
// (as a user who is not root), a headless run that nothing would end, and the README's boot-disc
// example.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"
#include "game_work.h"
#include "launcher/launcher.h"
#include "smoke/run_support.h"
#include "support/host_rights.h"

#if defined(__SANITIZE_ADDRESS__)
#define GAME_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

// The exit status of the child, 1000 + the signal that ended it, or -1 when it did not start.
int Finish(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The game's command line read from `args` (the program's name first) into `opt`.
bool Parse(std::vector<std::string> args, host::Options* opt, std::string* error) {
  std::vector<char*> argv;
  for (std::string& w : args) argv.push_back(w.data());
  bool usage = false;
  return host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), opt, error, &usage);
}

// A whole child run of the game, its signals as the test process has them; `address_space` > 0
// caps its address space (as a shell's `ulimit -v`, given in bytes).
int Game(const std::vector<std::string>& args, const fs::path& log, unsigned long address_space = 0) {
  std::vector<std::string> words{GAME_PATH};
  if (address_space > 0) {
    words = {"/bin/sh", "-c", "ulimit -v " + std::to_string(address_space >> 10) + " && exec \"$0\" \"$@\"",
             GAME_PATH};
  }
  words.insert(words.end(), args.begin(), args.end());
  return Finish(runtest::Start(words, log));
}

// A whole child run of the game as a user who is not root (the host's file rights apply to it even
// when the tests run as root), its output to `log`, with this environment but for `unset` and
// `set` (NAME=value words).
int GameAsAUser(const std::vector<std::string>& args, const fs::path& log, const std::vector<std::string>& unset,
                const std::vector<std::string>& set) {
  std::vector<std::string> words{GAME_PATH}, env;
  words.insert(words.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(unset.begin(), unset.end(), [&](const std::string& n) { return entry.rfind(n + "=", 0) == 0; }))
      env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string log_path = log.string();
  const pid_t pid = fork();
  if (pid != 0) return Finish(pid);
  const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || !hostrights::DropFileOverridesForGood()) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// The lines of `log` the program says itself ("game: ..."), in order.
std::vector<std::string> SaidLines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    if (log.compare(at, 6, "game: ") == 0) lines.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Writes `head`, `times` copies of `repeated` and `tail` to `path`.
void WriteRepeated(const fs::path& path, const std::string& head, const std::string& repeated, std::size_t times,
                   const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string chunk;
  for (std::size_t n = 0; n < 4096; ++n) chunk += repeated;
  for (std::size_t n = 0; n < times / 4096; ++n) out << chunk;
  for (std::size_t n = 0; n < times % 4096; ++n) out << repeated;
  out << tail;
  ASSERT_TRUE(out.good()) << path;
}

// A work folder with a boot disc, shared by the suite's child runs.
class GameMessages : public hosttest::GameWork<GameMessages> {
 protected:
  static std::vector<std::string> OnDisc(const fs::path& dir, std::vector<std::string> more) {
    std::vector<std::string> args{"--data", (*work_ / "disc").string(), "--memcard", (dir / "card").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// A script of one line under the size limit loads however many words it holds, or is refused at
// its first bad word by line, quoting at most 40 characters of the word.
TEST_F(GameMessages, ScriptsOfOneLongLineLoadOrAreRefusedByLine) {
  const fs::path dir = Case("long_line");
  struct Script {
    const char* name;
    const char* head;
    const char* repeated;
    std::size_t times;
    int status;
    std::string said;  // the whole log when refused
  };
  const Script scripts[] = {
      {"up", "0", " up", 4194304, 0, ""},                     // 12.6 MB
      {"unknown", "0", " zz", 2800000, 2, "unknown word 'zz'"},  // 8.4 MB
      {"word", "0 ", "x", 15u << 20, 2, "unknown word '" + std::string(40, 'x') + "...'"},
  };
  for (const Script& s : scripts) {
    const fs::path script = dir / s.name;
    WriteRepeated(script, s.head, s.repeated, s.times, "\n");
    const int status = Game(OnDisc(dir, {"--input", script.string(), "--frames", "1"}), dir / "log");
    const std::string log = runtest::ReadText(dir / "log");
    EXPECT_EQ(status, s.status) << s.name << "\n" << log.substr(0, 2000);
    if (s.status == 0) {
      EXPECT_NE(log.find("game: stopped by the --frames cap after 1 frame\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "game: " + script.string() + ": input script line 1: " + s.said + "\n") << log.substr(0, 2000);
    }
  }
}

// A script the host has not the memory to hold is refused with a message and status 2, not ended
// by an uncaught std::bad_alloc. Fifteen million blank lines under an address space of 768 MB
// (the game itself takes some 400 MB of it); address sanitizers reserve far more than that.
TEST_F(GameMessages, AScriptTheHostHasNoMemoryForIsRefusedWithAWord) {
#ifdef GAME_ADDRESS_SANITIZER
  GTEST_SKIP() << "an address sanitizer's shadow does not fit an address-space limit";
#else
  const fs::path dir = Case("no_memory");
  constexpr unsigned long kLimit = 768ul << 20;
  // The same limit leaves room for a run with a short script.
  const fs::path small = dir / "small";
  WriteRepeated(small, "0 cross", "", 0, "\n");
  ASSERT_EQ(Game(OnDisc(dir, {"--input", small.string(), "--frames", "1"}), dir / "log", kLimit), 0)
      << runtest::ReadText(dir / "log");
  const fs::path blank = dir / "blank";
  WriteRepeated(blank, "", "\n", 15u << 20, "");
  EXPECT_EQ(Game(OnDisc(dir, {"--input", blank.string(), "--frames", "1"}), dir / "log", kLimit), 2);
  EXPECT_EQ(runtest::ReadText(dir / "log"),
            "game: cannot load input script " + blank.string() + ": not enough memory for it\n");
#endif
}

// A --data folder that holds no disc is said in one line naming what is missing, with status 1,
// before any output is opened (the last run's WAV file stays as it was); so are two names of the
// disc's layout that differ only in case, which the disc cannot tell apart. A path that is no
// folder, or is not there, is a bad argument.
TEST_F(GameMessages, ADataFolderWithoutADiscIsSaidInOneLine) {
  const fs::path dir = Case("no_disc");
  const fs::path disc = *work_ / "disc";
  const auto copy_without = [&](const char* name, const char* part) {
    const fs::path copy = dir / name;
    fs::copy(disc, copy, fs::copy_options::recursive);
    fs::remove_all(copy / "CORVANE" / part);
    return copy;
  };
  // A copy with a second folder `twin` beside the name it differs from only in case (under
  // `part`, or at the top when that is empty).
  const auto copy_with = [&](const char* name, const char* part, const char* twin) {
    const fs::path copy = dir / name;
    fs::copy(disc, copy, fs::copy_options::recursive);
    fs::create_directory((*part == '\0' ? copy : copy / part) / twin);
    return copy;
  };
  const auto clash = [](const fs::path& at, const char* first, const char* second) {
    return ": " + (at / first).string() + " and " + (at / second).string() +
           " clash (the disc's names ignore case): keep one of them";
  };
  // A copy of the disc with something else in its volume's place, made by `put` at the path.
  const auto volume_as = [&](const char* name, const std::function<void(const fs::path&)>& put) {
    const fs::path copy = copy_without(name, "ROFSSMP.CVM");
    put(copy / "CORVANE" / "ROFSSMP.CVM");
    return copy;
  };
  const auto volume_said = [&](const char* name, const std::string& what) {
    return "--data " + (dir / name).string() + " holds no demo disc: its volume " +
           (dir / name / "CORVANE" / "ROFSSMP.CVM").string() + " " + what;
  };
  const std::string not_one = ", not an ISO 9660 image file or a folder of the files";
  const fs::path volume = disc / "CORVANE" / "ROFSSMP.CVM";
  fs::create_directory(dir / "empty");
  std::ofstream(dir / "file") << "not a disc";
  const std::string none = " holds no demo disc: ";
  struct Row {
    fs::path data;
    int status;
    std::string said;
  };
  const Row cases[] = {
      {dir / "empty", 1, "--data " + (dir / "empty").string() + none + "it has no folder \"corvane\""},
      {disc / "CORVANE", 1,
       "--data " + (disc / "CORVANE").string() + none +
           "it has no folder \"corvane\" (it looks like that folder: give the folder above it)"},
      {copy_without("no_module", "MODULE"), 1,
       "--data " + (dir / "no_module").string() + none + (dir / "no_module" / "CORVANE").string() +
           " has no folder \"module\" of IOP modules"},
      {copy_without("no_driver", "DRIVER"), 1,
       "--data " + (dir / "no_driver").string() + none + (dir / "no_driver" / "CORVANE").string() +
           " has no folder \"driver\" of IOP modules"},
      {copy_without("no_volume", "ROFSSMP.CVM"), 1,
       "--data " + (dir / "no_volume").string() + none + (dir / "no_volume" / "CORVANE").string() +
           " has no volume \"rofssmp.cvm\""},
      {copy_with("twin_top", "", "corvane"), 1,
       "--data " + (dir / "twin_top").string() + clash(dir / "twin_top", "CORVANE", "corvane")},
      {copy_with("twin_module", "CORVANE", "Module"), 1,
       "--data " + (dir / "twin_module").string() + clash(dir / "twin_module" / "CORVANE", "MODULE", "Module")},
      {copy_with("twin_volume", "CORVANE", "rofssmp.cvm"), 1,
       "--data " + (dir / "twin_volume").string() +
           clash(dir / "twin_volume" / "CORVANE", "ROFSSMP.CVM", "rofssmp.cvm")},
      {dir / "file", 2, "--data " + (dir / "file").string() + " is not a folder"},
      {dir / "missing", 2, "--data " + (dir / "missing").string() + " does not exist"},
      {dir / "file" / "below", 2, "--data " + (dir / "file" / "below").string() + " does not exist"},
      {volume_as("fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }), 1,
       volume_said("fifo", "is a FIFO" + not_one)},
      {volume_as("socket",
                 [](const fs::path& p) {
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un at{};
                   at.sun_family = AF_UNIX;
                   ASSERT_LT(p.string().size(), sizeof at.sun_path);
                   std::strcpy(at.sun_path, p.c_str());
                   EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
                   ::close(fd);
                 }),
       1, volume_said("socket", "is a socket" + not_one)},
      {volume_as("dangling", [&](const fs::path& p) { fs::create_symlink(dir / "gone.cvm", p); }), 1,
       volume_said("dangling", "is a link to a missing file (" + (dir / "gone.cvm").string() + ")")},
      {volume_as("linked", [&](const fs::path& p) { fs::create_directory_symlink(volume, p); }), 1,
       volume_said("linked", "is a link to " + volume.string() +
                                 ": the volume is read from the image file or the folder itself, never through a link")},
      {volume_as("closed_folder",
                 [&](const fs::path& p) {
                   fs::copy(volume, p, fs::copy_options::recursive);
                   fs::permissions(p, fs::perms::none);
                 }),
       1, volume_said("closed_folder", "cannot be read: " + std::string(std::strerror(EACCES)))},
      {volume_as("closed_image",
                 [&](const fs::path& p) {
                   std::ofstream(p) << "an image";
                   fs::permissions(p, fs::perms::none);
                 }),
       1, volume_said("closed_image", "cannot be read: " + std::string(std::strerror(EACCES)))},
  };
  const std::string last_run = "RIFF the last run's sound";
  // As a user the host's rights apply to.
  for (const Row& c : cases) {
    std::ofstream(dir / "a.wav") << last_run;
    EXPECT_EQ(GameAsAUser({"--data", c.data.string(), "--wav", (dir / "a.wav").string(), "--frames", "5"}, dir / "log",
                          {}, {}),
              c.status)
        << c.data;
    EXPECT_EQ(runtest::ReadText(dir / "log"), "game: " + c.said + "\n");
    EXPECT_EQ(runtest::ReadText(dir / "a.wav"), last_run) << c.data;
  }
  // A volume folder holding the disc's files, and an image file, are volumes: the check takes
  // them (an image of the demo's files is the README's `make run` disc).
  EXPECT_EQ(GameAsAUser({"--data", disc.string(), "--memcard", (dir / "card").string(), "--frames", "1"}, dir / "log",
                        {}, {}),
            0)
      << runtest::ReadText(dir / "log");
  for (const char* name : {"closed_folder", "closed_image"}) fs::permissions(dir / name / "CORVANE" / "ROFSSMP.CVM", fs::perms::owner_all);
}

// With no --memcard the cards live in the user's data folder, made only inside a home (or
// XDG_DATA_HOME) that exists. When that folder cannot be had (no home, a home that does not
// exist, is a file or cannot be written, an XDG_DATA_HOME that cannot be written) the run says
// why in one line, and that the game runs with no memory card inserted, plays on and ends with
// status 0; nothing is made, the home least of all. A card folder the host will not search is
// said as such, never as a folder without cards, and kept as it is. A --memcard the user gives
// that cannot be made or read still refuses the run with status 2. The runs meet the host's
// rights as a user who is not root.
TEST_F(GameMessages, WithoutMemcardAFolderThatCannotBeMadeIsSaidAndTheGamePlaysOn) {
  const fs::path dir = Case("default_card");
  fs::create_directories(dir / "shut");
  fs::permissions(dir / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directories(dir / "home");
  std::ofstream(dir / "file") << "a file";
  // A card with a save in a folder its owner may list but not search.
  const fs::path closed = dir / "xdg" / "game-rebuild" / "memcard";
  fs::create_directories(closed / "port0" / "data" / "SAVE");
  std::ofstream(closed / "port0" / "formatted") << "8 MB memory card\n";
  std::ofstream(closed / "port0" / "data" / "SAVE" / "SAVE") << "my save";
  const std::vector<std::string> card = runtest::FolderListing(closed);
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
  const std::string not_searched =
      "game: cannot read memory card folder " + closed.string() + ": cannot examine port0: " + std::strerror(EACCES);
  const std::string relative = "a-relative-home-" + std::to_string(::getpid());
  // A folder of cards whose slot is a link that leads back to itself.
  fs::create_directories(dir / "loop");
  fs::create_symlink("port0", dir / "loop" / "port0");
  const std::string no_card = "; the game runs with no memory card inserted";
  const std::string denied = std::strerror(EACCES);
  const std::string cap = "game: stopped by the --frames cap after 1 frame";
  struct Row {
    const char* what;
    std::vector<std::string> set;   // HOME and XDG_DATA_HOME are unset but for these
    std::vector<std::string> card;  // --memcard and its folder, if given
    int status;
    std::string said;  // the line about the card, "" for none
  };
  const Row rows[] = {
      {"a home that does not exist", {"HOME=" + (dir / "gone" / "home").string()}, {}, 0,
       "game: cannot use the home folder " + (dir / "gone" / "home").string() + ": " + std::strerror(ENOENT) + no_card},
      {"a home that cannot be written", {"HOME=" + (dir / "shut").string()}, {}, 0,
       "game: cannot create memory card folder " + (dir / "shut").string() + "/.local/share/game-rebuild/memcard: " +
           denied + no_card},
      {"a home that is a file", {"HOME=" + (dir / "file").string()}, {}, 0,
       "game: the home folder " + (dir / "file").string() + " is not a folder" + no_card},
      {"no home", {}, {}, 0, "game: no home folder (HOME is not set)" + no_card},
      {"an empty home", {"HOME="}, {}, 0, "game: no home folder (HOME is empty)" + no_card},
      {"a home that is not an absolute path", {"HOME=" + relative}, {}, 0,
       "game: no home folder (HOME " + relative + " is not an absolute path)" + no_card},
      {"a card folder the host will not search",
       {"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "xdg").string()}, {}, 0, not_searched + no_card},
      {"a --memcard the host will not search", {"HOME=" + (dir / "home").string()}, {"--memcard", closed.string()}, 2,
       not_searched},
      {"a --memcard whose slot is a link loop", {"HOME=" + (dir / "home").string()},
       {"--memcard", (dir / "loop").string()}, 2,
       "game: cannot read memory card folder " + (dir / "loop").string() + ": cannot examine port0: " +
           std::strerror(ELOOP)},
      {"an XDG_DATA_HOME that cannot be written",
       {"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "shut").string()}, {}, 0,
       "game: cannot create memory card folder " + (dir / "shut").string() + "/game-rebuild/memcard: " + denied + no_card},
      {"a --memcard that cannot be made", {"HOME=" + (dir / "home").string()},
       {"--memcard", (dir / "shut" / "card").string()}, 2,
       "game: cannot create memory card folder " + (dir / "shut" / "card").string() + ": " + denied},
      {"a home that can be written", {"HOME=" + (dir / "home").string()}, {}, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> args{"--data", (*work_ / "disc").string(), "--frames", "1"};
    args.insert(args.end(), r.card.begin(), r.card.end());
    EXPECT_EQ(GameAsAUser(args, dir / "log", {"HOME", "XDG_DATA_HOME"}, r.set), r.status);
    const std::string log = runtest::ReadText(dir / "log");
    std::vector<std::string> said;
    if (!r.said.empty()) said.push_back(r.said);
    if (r.status == 0) said.push_back(cap);
    EXPECT_EQ(SaidLines(log), said) << log;
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_FALSE(fs::exists(relative));
    EXPECT_TRUE(fs::is_empty(dir / "shut"));
  }
  fs::permissions(closed, fs::perms::owner_all);
  EXPECT_EQ(runtest::FolderListing(closed), card);
  EXPECT_TRUE(fs::is_symlink(dir / "loop" / "port0"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "loop"), fs::directory_iterator()), 1);
  // The card is made in the home that can be written.
  EXPECT_TRUE(fs::exists(dir / "home" / ".local" / "share" / "game-rebuild" / "memcard" / "port0" / "formatted"));
}

// The number of times `piece` is in `text`.
std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A volume file that is no disc image is named once with what is wrong, however often the game
// tries to mount it; the start-up then fails with status 1.
TEST_F(GameMessages, AVolumeThatIsNoImageIsSaidOnce) {
  const fs::path dir = Case("no_image");
  const fs::path disc = dir / "disc";
  fs::copy(*work_ / "disc", disc, fs::copy_options::recursive);
  const fs::path volume = disc / "CORVANE" / "ROFSSMP.CVM";
  fs::remove_all(volume);
  std::ofstream(volume) << "not a disc image";
  EXPECT_EQ(Game(OnDisc(dir, {"--data", disc.string(), "--frames", "5"}), dir / "log"), 1);
  const std::string log = runtest::ReadText(dir / "log");
  const std::string line = "ADXF: volume ZDFS_VOL refused: \"" + volume.string() + "\" is not an ISO 9660 image";
  EXPECT_EQ(Count(log, line), 1u) << log;
  EXPECT_EQ(Count(log, "refused"), 1u) << log;
}

// A module file that two names of the disc match (in different case) is named, once, as the
// start-up fails to load it, with both names; the run ends with status 1.
TEST_F(GameMessages, AModuleFileTwoNamesMatchIsNamedAsTheStartUpFails) {
  const fs::path dir = Case("twin_module_file");
  const fs::path disc = dir / "disc";
  fs::copy(*work_ / "disc", disc, fs::copy_options::recursive);
  const fs::path module = disc / "CORVANE" / "MODULE";
  for (const char* name : {"SIO2MAN.IRX", "IOPRP254.IMG"}) {
    SCOPED_TRACE(name);
    std::string twin = name;
    for (char& c : twin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::copy_file(module / name, module / twin);
    EXPECT_EQ(Game({"--data", disc.string(), "--memcard", (dir / "card").string(), "--frames", "5"}, dir / "log"), 1);
    const std::string log = runtest::ReadText(dir / "log");
    const std::string line = std::string("IOP: cannot find cdrom0:\\CORVANE\\MODULE\\") + name + ";1: " +
                             (module / name).string() + " and " + (module / twin).string() +
                             " clash (the disc's names ignore case)\n";
    EXPECT_EQ(Count(log, line), 1u) << log;
    fs::remove(module / twin);
  }
}

// A stream whose file is shorter than its header says (the boot disc's title theme cut to 90 %) is
// named once, as the title opens it (frame 1637), not when it is played past the cut some 200
// frames later; the run then ends with status 1, as after every error the game says.
TEST_F(GameMessages, AStreamCutShortIsNamedAsItOpens) {
  const fs::path dir = Case("cut_stream");
  const fs::path disc = dir / "bootdisc";
  ASSERT_EQ(runtest::Spawn({MKBOOTDISC_PATH, disc.string()}, dir / "log"), 0) << runtest::ReadText(dir / "log");
  fs::path theme;
  for (const auto& entry : fs::directory_iterator(disc / "CORVANE" / "ROFSSMP.CVM")) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "maintheme_2.adx") theme = entry.path();
  }
  ASSERT_FALSE(theme.empty());
  fs::resize_file(theme, fs::file_size(theme) * 9 / 10);
  const std::string line = "ADXT: 'MAINTHEME_2.ADX' is shorter than its header says: it plays up to the cut.\n";
  for (const char* frames : {"1700", "2600"}) {
    SCOPED_TRACE(frames);
    EXPECT_EQ(Game(OnDisc(dir, {"--data", disc.string(), "--frames", frames}), dir / "log"), 1);
    const std::string log = runtest::ReadText(dir / "log");
    EXPECT_EQ(Count(log, line), 1u) << log;
    EXPECT_EQ(Count(log, "MAINTHEME_2.ADX"), 1u) << log;
    const std::string end = std::string("game: stopped by the --frames cap after ") + frames + " frames\n";
    EXPECT_NE(log.find(end), std::string::npos) << log;
  }
}

// The words after "--" are the launcher's parameters: one of its eight names, '=' and a whole
// number from 0 to 4294967295, decimal or 0x hexadecimal. Anything else is refused before the
// run with status 2, as the other arguments are.
TEST_F(GameMessages, LauncherWordsAreCheckedBeforeTheRun) {
  const std::string names =
      "the launcher takes name=value words, the names being language, aspect, playmode, to_inactive, to_total, "
      "mediaType, masterVolumeScale, dataDirectorySectorNumber, not '";
  const std::string number = " takes a whole number from 0 to 4294967295, decimal or 0x hexadecimal, not '";
  struct Row {
    std::vector<std::string> words;
    std::string message;  // "" when taken
  };
  const Row cases[] = {
      {{"nonsense"}, names + "nonsense'"},
      {{"language=abc"}, "the launcher parameter language" + number + "abc'"},
      {{"language=4294967296"}, "the launcher parameter language" + number + "4294967296'"},
      {{"aspect=-1"}, "the launcher parameter aspect" + number + "-1'"},
      {{"aspect= 1"}, "the launcher parameter aspect" + number + " 1'"},
      {{"playmode=+1"}, "the launcher parameter playmode" + number + "+1'"},
      {{"playmode=0x"}, "the launcher parameter playmode" + number + "0x'"},
      {{"to_total="}, "the launcher parameter to_total" + number + "'"},
      {{"Language=1"}, names + "Language=1'"},
      {{"=1"}, names + "=1'"},
      {{"language=1", "mediatype=2"}, names + "mediatype=2'"},
      {{"language=4294967295", "mediaType=0x1f", "masterVolumeScale=010", "dataDirectorySectorNumber=0XFFFFFFFF"}, ""},
  };
  for (const Row& c : cases) {
    std::vector<std::string> words{"game", "--frames", "1", "--"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    host::Options opt;
    std::string error;
    EXPECT_EQ(Parse(words, &opt, &error), c.message.empty()) << c.words.back();
    EXPECT_EQ(error, c.message);
  }
  // The program refuses them with status 2 before it starts anything.
  const fs::path dir = Case("launcher");
  for (const char* word : {"nonsense", "language=abc"}) {
    EXPECT_EQ(Game(OnDisc(dir, {"--frames", "1", "--", word}), dir / "log"), 2) << word;
    EXPECT_EQ(runtest::ReadText(dir / "log").rfind("game: the launcher ", 0), 0u) << runtest::ReadText(dir / "log");
  }
}

// A folder where a file belongs, or a file where a folder belongs, is refused with the reason.
TEST_F(GameMessages, AFolderOrFileInTheWrongPlaceIsRefusedWithTheReason) {
  const fs::path dir = Case("reasons");
  std::ofstream(dir / "file") << "a file";
  struct Row {
    std::vector<std::string> args;
    std::string said;
  };
  const Row cases[] = {
      {{"--input", dir.string()}, "cannot read input script " + dir.string() + ": it is a folder"},
      {{"--dump-frames", (dir / "file").string()},
       "cannot use " + (dir / "file").string() + " as the frame dump folder: it is not a folder"},
      {{"--dump-frames", (dir / "file" / "frames").string()},
       "cannot use " + (dir / "file" / "frames").string() + " as the frame dump folder: Not a directory"},
  };
  for (const Row& c : cases) {
    std::vector<std::string> args = OnDisc(dir, c.args);
    args.insert(args.end(), {"--frames", "1"});
    EXPECT_EQ(Game(args, dir / "log"), 2) << c.said;
    EXPECT_EQ(runtest::ReadText(dir / "log"), "game: " + c.said + "\n");
  }
}

// A headless run with neither a script nor a frame cap waits at the title for ever: it says so on
// start, in one line on stderr, with how to stop it or get a window. A --stage or --sequence run
// without them has nothing to play it and may never end (stage 1-0's player stands for ever): it
// says that. No other run says either.
TEST_F(GameMessages, AHeadlessRunThatNothingEndsSaysHowToStopIt) {
  const std::string title =
      "game: headless with no --input script and no --frames cap, the run waits at the title for a button that "
      "nothing presses: stop it with Ctrl-C, or give --frames N to end it or --window to play in a window\n";
  const auto unplayed = [](const char* what) {
    return std::string("game: headless with no --input script and no --frames cap, nothing plays the ") + what +
           ", which may never end: stop it with Ctrl-C, or give --frames N to end it, --input FILE to play it or "
           "--window to play in a window\n";
  };
  const fs::path dir = Case("for_ever");
  // Stage 1-0 is on the demo disc.
  ASSERT_EQ(runtest::Spawn({MKDEMO_PATH, (dir / "demo").string()}, dir / "log"), 0) << runtest::ReadText(dir / "log");
  struct Run {
    std::vector<std::string> args;
    std::string notice;
  };
  const Run runs[] = {{{}, title}, {{"--data", (dir / "demo").string(), "--stage", "1,0"}, unplayed("stage")}};
  for (const Run& r : runs) {
    // Frame dumps show the run going (they do not end it); the notice comes before the first frame.
    fs::remove_all(dir / "frames");
    std::vector<std::string> words = OnDisc(dir, {"--dump-frames", (dir / "frames").string(), "--dump-every", "10"});
    words.insert(words.end(), r.args.begin(), r.args.end());
    words.insert(words.begin(), GAME_PATH);
    const pid_t pid = runtest::Start(words, dir / "log");
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    while (!fs::exists(runtest::FramePath(dir / "frames", 10))) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      usleep(2000);
    }
    ASSERT_FALSE(ended) << runtest::ReadText(dir / "log");
    kill(pid, SIGINT);
    EXPECT_EQ(Finish(pid), 130);
    const std::string log = runtest::ReadText(dir / "log");
    EXPECT_EQ(log.substr(0, r.notice.size()), r.notice) << log;
    EXPECT_EQ(log.find(r.notice, 1), std::string::npos) << log;
  }

  // Which runs say which.
  struct Row {
    std::vector<std::string> args;
    std::string notice;  // "" for none
  };
  const Row cases[] = {
      {{}, title},
      {{"--data", "d", "--wav", "a.wav", "--", "language=1"}, title},
      {{"--frames", "5"}, ""},
      {{"--input", "pad.txt"}, ""},
      {{"--window"}, ""},
      {{"--stage", "1,0"}, unplayed("stage")},
      {{"--sequence", "70", "--wav", "a.wav"}, unplayed("sequence")},
      {{"--stage", "1,0", "--frames", "5"}, ""},
      {{"--sequence", "70", "--input", "pad.txt"}, ""},
      {{"--stage", "1,0", "--window"}, ""},
  };
  for (const Row& c : cases) {
    std::vector<std::string> words{"game"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    host::Options opt;
    std::string error;
    ASSERT_TRUE(Parse(words, &opt, &error)) << error;
    const std::string notice = host::StartNotice(opt);
    EXPECT_EQ(notice.empty() ? "" : "game: " + notice + "\n", c.notice) << (c.args.empty() ? "" : c.args[0]);
  }
}

// The README's boot-disc example: `mkbootdisc DIR` writes the disc, also over a folder holding an
// earlier disc whose volume is an image file, and the game on it runs its top-level screens with
// every file they read on the disc: nothing is retried or missed and no error is said. The
// README's headless run goes into the logos (the start-up has then read the boot notice,
// "system.bda" with the title's package, the title's sound bank and theme) and ends by its frame
// cap with status 0; a run through the title's exit row also shows the end-of-demo screen, whose
// button ends the run by itself with status 0.
TEST_F(GameMessages, TheReadmesBootDiscExampleRunsAsItSays) {
  struct Row {
    const char* name;
    bool earlier_image;   // the folder already holds a disc whose volume is an image file
    const char* script;   // controller script, or null: --frames 450
    const char* trace;    // the run's landmarks
    const char* end;      // the run's last line
  };
  const Row rows[] = {
      {"readme", false, nullptr, "0 SetUp\n12 DemoEnd boot\n316 LogoDisp\n",
       "game: stopped by the --frames cap after 450 frames\n"},
      // START on the press-start screen (the title hub is made in frame 1637), Down to the exit row,
      // OK; OK again once the end-of-demo screen has faded in.
      {"over_an_image_to_the_end", true, "0\n1700 start\n1702\n1740 down\n1742\n1760 circle\n1762\n2000 circle\n2002\n",
       "0 SetUp\n12 DemoEnd boot\n316 LogoDisp\n1637 MainTitle\n1787 DemoEnd end\n",
       "game: the run ended by itself after 2026 frames\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = Case(std::string("boot_disc_") + row.name);
    const fs::path disc = dir / "bootdisc";
    if (row.earlier_image) {
      fs::create_directories(disc / "CORVANE");
      std::ofstream(disc / "CORVANE" / "ROFSSMP.CVM", std::ios::binary) << "an earlier image";
    }
    ASSERT_EQ(runtest::Spawn({MKBOOTDISC_PATH, disc.string()}, dir / "log"), 0) << runtest::ReadText(dir / "log");
    EXPECT_EQ(runtest::ReadText(dir / "log"), "");
    std::vector<std::string> args{"--data", disc.string(), "--memcard", (dir / "card").string(), "--trace-tasks",
                                  (dir / "trace.txt").string()};
    if (row.script) {
      std::ofstream(dir / "pad.txt") << row.script;
      args.insert(args.end(), {"--input", (dir / "pad.txt").string()});
    } else {
      args.insert(args.end(), {"--frames", "450"});
    }
    EXPECT_EQ(Game(args, dir / "log"), 0);
    const std::string log = runtest::ReadText(dir / "log");
    // "File Open FAILED!", "ZDFS Open Retry NAME 0.", "file load failed: NAME." and the like, in any case.
    std::string lower = log;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* fault : {"failed", "retry", "error", "not on the disc", "not shown", "no title package"}) {
      EXPECT_EQ(lower.find(fault), std::string::npos) << fault << "\n" << log;
    }
    const std::string end = row.end;
    EXPECT_TRUE(log.size() >= end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0) << log;
    EXPECT_EQ(runtest::ReadText(dir / "trace.txt"), row.trace);
  }
}

}  // namespace
