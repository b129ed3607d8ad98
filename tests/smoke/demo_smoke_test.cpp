// The demo run end to end, as `make run` does it with a lower frame cap: mkdemo writes the demo
// disc into a temporary folder, then the game boots from it straight into stage 1-0 with the
// scripted walk and dumps its frames. The run must end with the stage's end code 0 before the cap
// (the scripted player reached the exit floor), no file request may fail, the stage title must show
// over a moving camera, a frame after the fade-in must show the floor, the hall's walls at both
// sides and the player's figure in more than one colour of its atlas, and a later frame must differ
// where the player moved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A lower cap than `make run`'s 1500 frames: the walk ends well before it.
constexpr int kFrameCap = 1200;

using runtest::Picture;
using runtest::ReadPng;
using runtest::ReadText;
using runtest::Spawn;

// The frame of the first line of the controller script that holds something: the walk begins
// there, after the fade-in.
int FirstInputFrame(const fs::path& script) {
  std::ifstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    int frame = -1;
    std::string word;
    if (!(words >> frame)) continue;
    bool holds = false;
    while (words >> word)
      if (word.rfind("port=", 0) != 0 && word.rfind("type=", 0) != 0) holds = true;
    if (holds) return frame;
  }
  return -1;
}

// The frame of the first line of the controller script that presses the button (a word of the
// line), or -1.
int FirstFrameWith(const fs::path& script, const std::string& button) {
  std::ifstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    int frame = -1;
    std::string word;
    if (!(words >> frame)) continue;
    while (words >> word)
      if (word == button) return frame;
  }
  return -1;
}

// The figure's tunic is blue well above red and green; nothing else in the area is (the sky and
// the fog are greyer).
bool PlayerColour(const unsigned char* p) { return p[2] > p[0] + 75 && p[2] > p[1] + 45; }
// Its scarf is red well above green and blue (the crates and the gold are yellower).
bool ScarfColour(const unsigned char* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }
// The walls' bricks are warm (red above blue); the floor, the sky and the fog are cool.
bool WarmColour(const unsigned char* p) { return p[0] > p[2] + 8; }
// The title's letters are gold.
bool TitleColour(const unsigned char* p) { return p[0] > 200 && p[1] > 170 && p[2] < 150; }
// The pedestal's lit steel: bright, blue a little above red (the floor is darker, the walls and
// crates warm).
bool SteelColour(const unsigned char* p) {
  return std::min({p[0], p[1], p[2]}) > 100 && p[2] >= p[0] && p[2] < p[0] + 40;
}

// The urn's gold: red and green well above blue (the floor is cool, the player's belt and hilt lie
// outside the urn's part of the picture).
bool GoldColour(const unsigned char* p) { return p[0] > 120 && p[1] > 90 && p[0] >= p[1] && p[2] + 50 < p[1]; }

// The spark emitter's violet motes over the floor: red above green and blue well above it (the
// floor, the sky and the tunic have less red than green; the bricks, crates and scarf little blue).
bool MoteColour(const unsigned char* p) { return p[0] > p[1] + 10 && p[2] > p[1] + 30 && p[0] + 75 > p[2]; }

int Luma(const unsigned char* p) { return (3 * p[0] + 6 * p[1] + p[2]) / 10; }

// The ground's checker texture: across most rows of the lower part of the picture the brightness
// steps between the two tones a few times (a flat clear or fog colour has no steps).
bool ShowsChecker(const Picture& pic) {
  int rows = 0, checked = 0;
  for (int y = pic.height * 11 / 20; y < pic.height * 19 / 20; y += 8) {
    ++rows;
    int steps = 0;
    for (int x = 4; x < pic.width; x += 2) {
      if (std::abs(Luma(pic.At(x, y)) - Luma(pic.At(x - 4, y))) > 18) {
        ++steps;
        x += 8;
      }
    }
    if (steps >= 2) ++checked;
  }
  return rows > 0 && checked * 2 >= rows;
}

struct Region {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
template <typename Pred>
Region Find(const Picture& pic, Pred pred) {
  Region r;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (pred(pic.At(x, y))) {
        ++r.count;
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
      }
  return r;
}

bool Differs(const unsigned char* a, const unsigned char* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
}

// This environment without the variables that name a display.
std::vector<std::string> WithoutDisplay() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("DISPLAY=", 0) == 0 || var.rfind("WAYLAND_DISPLAY=", 0) == 0 || var.rfind("SDL_VIDEODRIVER=", 0) == 0)
      continue;
    env.push_back(var);
  }
  return env;
}

TEST(WindowWithoutDisplay, IsRefusedWithExitStatus2) {
  char pattern[] = "/tmp/demo_window_XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const fs::path work(made);
  std::vector<std::string> vars = WithoutDisplay();
  std::vector<char*> env;
  for (std::string& v : vars) env.push_back(v.data());
  env.push_back(nullptr);
  // Without the refusal the game runs in a window nobody sees; the frame cap ends it then.
  const int status = Spawn({GAME_PATH, "--window", "--frames", "3"}, work / "game.log", env.data());
  const std::string log = ReadText(work / "game.log");
  EXPECT_EQ(status, 2) << log;
  EXPECT_NE(log.find("no display could be reached"), std::string::npos) << log;
  std::error_code ec;
  fs::remove_all(work, ec);
}

size_t Count(const std::string& text, const std::string& words) {
  size_t n = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

// The demo disc written as a folder with a file read outside a stage replaced by a file of another
// kind, as a mis-copied disc has it: the file is named once as what it is not, and the run ends with
// status 1, where it went on with the other file's bytes and ended with 0. Each run is cut short
// once the file has been read (at start-up, by the boot form of the end-of-demo screen, by the
// first event block).
TEST(DemoDiscFileOfAnotherKind, AFileReadOutsideAStageIsNamedOnceAndTheRunEndsWithStatus1) {
  const fs::path work = runtest::MakeWorkFolder("demo_other_kind");
  const fs::path disc = work / "demo";
  ASSERT_EQ(Spawn({MKDEMO_PATH, disc.string(), "--folder"}, work / "mkdemo.log"), 0) << ReadText(work / "mkdemo.log");
  const fs::path volume = disc / "CORVANE" / "ROFSSMP.CVM";
  const struct {
    const char* file;
    const char* other;
    std::vector<std::string> run;
    const char* said;
  } cases[] = {
      {"sysmes_e.sot", "player00.tld", {"--frames", "5"}, "/sysmes_e.sot: not a string table: it holds no rows of texts.\n"},
      {"sysmes_j.sot", "ev00_00_00.sfd", {"--frames", "5"}, "/sysmes_j.sot: not a string table: it holds no rows of texts.\n"},
      {"rating.tlx", "player00.tld", {"--frames", "40"}, "/rating.tlx: holds models or motions, not a picture.\n"},
      {"rating.tlx", "STAGEDATA02.TLD", {"--frames", "40"}, "/rating.tlx: holds no picture (no texture 0).\n"},
      {"ev00_00_00E.sot", "se02_02_00.tlt", {"--sequence", "70", "--frames", "150"},
       "/ev00_00_00E.sot: not a string table: it holds no rows of texts.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " replaced by " + c.other);
    const fs::path file = volume / c.file;
    const fs::path kept = work / "kept";
    ASSERT_TRUE(fs::exists(file));
    fs::rename(file, kept);
    fs::copy_file(volume / c.other, file);
    std::vector<std::string> args = {GAME_PATH, "--data", disc.string()};
    args.insert(args.end(), c.run.begin(), c.run.end());
    const int status = Spawn(args, work / "game.log");
    fs::remove(file);
    fs::rename(kept, file);
    const std::string log = ReadText(work / "game.log");
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Count(log, c.said), 1u) << log;
    EXPECT_NE(log.find("game: stopped by the --frames cap"), std::string::npos) << log;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

// The demo disc written as a folder with one file of stage 2-2 removed, as a bad copy loses it:
// `--stage 2,2` names the file once the retries are spent (once, though the player's package is
// asked for twice), the stage ends with code 4 instead of playing on without it (or waiting for it
// for ever), and the run ends by itself with status 1. So for every file the stage asks for: the
// area's arrangement, the player, the area's and the character's sound banks, the enemy set, the
// stage definition and the stage's data.
TEST(DemoDiscFileMissing, TheStageEndsWithCode4AndTheRunWithStatus1) {
  const fs::path work = runtest::MakeWorkFolder("demo_missing");
  const fs::path disc = work / "demo";
  ASSERT_EQ(Spawn({MKDEMO_PATH, disc.string(), "--folder"}, work / "mkdemo.log"), 0) << ReadText(work / "mkdemo.log");
  for (const char* name : {"ma02_02_00.est", "player00.tld", "se02_02_00.tlt", "se_stat_00.tlt", "ecset02_02_00.esp",
                           "STAGEDEF.TLD", "STAGEDATA02.TLD"}) {
    SCOPED_TRACE(name);
    const fs::path file = disc / "CORVANE" / "ROFSSMP.CVM" / name;
    const fs::path kept = work / name;
    ASSERT_TRUE(fs::exists(file));
    fs::rename(file, kept);
    const int status = Spawn({GAME_PATH, "--data", disc.string(), "--stage", "2,2", "--frames", "3000"}, work / "game.log");
    fs::rename(kept, file);
    const std::string log = ReadText(work / "game.log");
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Count(log, "file load failed: " + upper + ".\n"), 1u) << log;
    EXPECT_NE(log.find("stage 2-2-0 ended with code 4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("game: the run ended by itself"), std::string::npos) << log;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

// A file the game asks for outside a stage (an event's script or captions, a movie) that cannot be
// read is named, the game goes on without it, and the run does not pass for a success: even cut
// short by the --frames cap it ends with status 1, where the whole disc ends with 0.
TEST(DemoDiscFileMissing, AFileOutsideAStageIsNamedAndTheRunEndsWithStatus1) {
  const fs::path work = runtest::MakeWorkFolder("demo_missing_event");
  const fs::path disc = work / "demo";
  ASSERT_EQ(Spawn({MKDEMO_PATH, disc.string(), "--folder"}, work / "mkdemo.log"), 0) << ReadText(work / "mkdemo.log");
  const struct {
    const char* file;  // nullptr: nothing missing
    const char* said;
  } cases[] = {
      {nullptr, nullptr},
      {"ev00_00_00.evd", "file load failed: EV00_00_00.EVD.\n"},
      {"ev00_00_00E.sot", "file load failed: EV00_00_00E.SOT.\n"},
      {"ev00_00_00.sfd", "Sofdec: cannot open 'ev00_00_00.sfd'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "nothing missing");
    const fs::path file = disc / "CORVANE" / "ROFSSMP.CVM" / (c.file ? c.file : "");
    const fs::path kept = work / "kept";
    if (c.file) {
      ASSERT_TRUE(fs::exists(file));
      fs::rename(file, kept);
    }
    // The first event block's files are asked for within its first hundred frames.
    const int status = Spawn({GAME_PATH, "--data", disc.string(), "--sequence", "70", "--frames", "150"}, work / "game.log");
    if (c.file) fs::rename(kept, file);
    const std::string log = ReadText(work / "game.log");
    EXPECT_NE(log.find("game: stopped by the --frames cap after 150 frames"), std::string::npos) << log;
    if (c.said) {
      EXPECT_EQ(Count(log, c.said), 1u) << log;
      EXPECT_EQ(status, 1) << log;
    } else {
      EXPECT_EQ(status, 0) << log;
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

// The demo disc written as a folder with one file of a stage copied over by a file of another kind,
// as a mis-copied disc holds it: the file loads, but holds nothing of what the stage reads in it.
// Each is named once and the run ends with status 1; a file the stage cannot be played without (the
// boss's or the area's package, the stage definition, the enemy set) ends the stage with code 4,
// as a missing one does, where the stage waited for an enemy that never came or played on without
// its ground, or was cleared at once by a set file without sets; the stage's sound banks leave the
// stage playing without their sounds. Nothing swapped, the same capped runs end with status 0.
TEST(DemoDiscFileOfAnotherKind, AStageFileIsNamedOnceAndTheRunEndsWithStatus1) {
  const fs::path work = runtest::MakeWorkFolder("demo_swapped");
  const fs::path disc = work / "demo";
  ASSERT_EQ(Spawn({MKDEMO_PATH, disc.string(), "--folder"}, work / "mkdemo.log"), 0) << ReadText(work / "mkdemo.log");
  const fs::path volume = disc / "CORVANE" / "ROFSSMP.CVM";
  const struct {
    const char* stage;
    const char* file;  // nullptr: nothing swapped
    const char* from;
    const char* said;
    bool ends;  // the stage ends with code 4
  } cases[] = {
      {"2,2", nullptr, nullptr, nullptr, false},
      {"2,3", nullptr, nullptr, nullptr, false},
      {"2,3", "ec480.tld", "rating.tlx", "ec480.tld was refused (damaged data).\n", true},
      {"2,3", "ec480.tld", "player00.tld", "ec480.tld was refused (damaged data).\n", true},
      {"2,2", "ma02_02_00.tlx", "player00.tld", "ma02_02_00.tlx was refused (damaged data).\n", true},
      {"2,2", "ma02_02_00.tlx", "rating.tlx", "ma02_02_00.tlx was refused (damaged data).\n", true},
      {"2,2", "STAGEDEF.TLD", "rating.tlx", "STAGEDEF.TLD was refused (damaged data).\n", true},
      {"2,2", "STAGEDEF.TLD", "sysmes_e.sot", "STAGEDEF.TLD was refused (damaged data).\n", true},
      {"2,2", "ecset02_02_00.esp", "ma01_00_00.est", "ecset02_02_00.esp was refused (damaged data).\n", true},
      {"2,3", "ecset02_03_00.esp", "rating.tlx", "ecset02_03_00.esp was refused (damaged data).\n", true},
      {"2,2", "se02_02_00.tlt", "sysmes_e.sot", "se02_02_00.tlt was refused (damaged data).\n", false},
      {"2,2", "se_stat_00.tlt", "rating.tlx", "se_stat_00.tlt: no sound bank description in the file.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + " " + (c.file ? c.file : "nothing swapped") + " <- " + (c.from ? c.from : ""));
    const fs::path file = volume / (c.file ? c.file : "");
    const fs::path kept = work / "kept";
    if (c.file) {
      fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
      fs::copy_file(volume / c.from, file, fs::copy_options::overwrite_existing);
    }
    // The boss of 2-3 appears within its first 260 frames, the refusals come while the stage loads.
    const int status = Spawn({GAME_PATH, "--data", disc.string(), "--stage", c.stage, "--frames", "300"}, work / "game.log");
    if (c.file) fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    const std::string log = ReadText(work / "game.log");
    const std::string stage = std::string("stage ") + c.stage[0] + "-" + c.stage[2] + "-0 ended with code 4\n";
    EXPECT_EQ(log.find(stage) != std::string::npos, c.ends) << log;
    if (!c.said) {
      EXPECT_EQ(status, 0) << log;
      continue;
    }
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Count(log, c.said), 1u) << log;
    EXPECT_EQ(Count(log, c.file), 1u) << log;
    if (c.ends) {
      EXPECT_NE(log.find("game: the run ended by itself"), std::string::npos) << log;
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

class DemoSmoke : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/demo_smoke_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    work_ = new fs::path(made);
    const fs::path disc = *work_ / "demo";
    ASSERT_EQ(Spawn({MKDEMO_PATH, disc.string()}, *work_ / "mkdemo.log"), 0) << ReadText(*work_ / "mkdemo.log");
    status_ = Spawn({GAME_PATH, "--data", disc.string(), "--stage", "1,0", "--input", (disc / "walk.input").string(),
                     "--frames", std::to_string(kFrameCap), "--dump-frames", (*work_ / "run").string()},
                    *work_ / "game.log");
    log_ = new std::string(ReadText(*work_ / "game.log"));
  }
  static void TearDownTestSuite() {
    if (work_) {
      std::error_code ec;
      if (!std::getenv("DEMO_SMOKE_KEEP")) fs::remove_all(*work_, ec);
    }
    delete work_;
    delete log_;
    work_ = nullptr;
    log_ = nullptr;
  }
  static fs::path Frame(int n) { return runtest::FramePath(*work_ / "run", n); }
  static int FramesRun() {
    int n = 0;
    while (fs::exists(Frame(n))) ++n;
    return n;
  }

  static fs::path* work_;
  static std::string* log_;
  static int status_;
};
fs::path* DemoSmoke::work_ = nullptr;
std::string* DemoSmoke::log_ = nullptr;
int DemoSmoke::status_ = -1;

TEST_F(DemoSmoke, TheStageEndsWithCode0BeforeTheCap) {
  ASSERT_NE(log_, nullptr);
  EXPECT_EQ(status_, 0) << *log_;
  EXPECT_NE(log_->find("stage 1-0-0 ended with code 0\n"), std::string::npos) << *log_;
  EXPECT_LT(FramesRun(), kFrameCap);
}

TEST_F(DemoSmoke, NoFileRequestFails) {
  ASSERT_NE(log_, nullptr);
  std::istringstream lines(*log_);
  std::string line;
  while (std::getline(lines, line)) {
    // A request given up ("file load failed: NAME."), a start-up file missing, or a retried open.
    EXPECT_EQ(line.find("file load failed"), std::string::npos) << line;
    EXPECT_EQ(line.find("could not be loaded"), std::string::npos) << line;
    EXPECT_EQ(line.find("File Open FAILED"), std::string::npos) << line;
  }
}

// The console stand-ins keep their notes for --verbose; the demo disc carries the stage's music,
// so no stream is said to be missing.
TEST_F(DemoSmoke, TheRunIsQuietAndFindsItsMusic) {
  ASSERT_NE(log_, nullptr);
  EXPECT_EQ(log_->find("launcher:"), std::string::npos) << *log_;
  EXPECT_EQ(log_->find("cannot open"), std::string::npos) << *log_;
  EXPECT_EQ(log_->find("is not on the disc"), std::string::npos) << *log_;
}

// The stage title shows over the camera flight of the title package: its gold letters are in the
// middle of the picture while the view behind them moves.
TEST_F(DemoSmoke, TheTitleShowsOverAMovingCamera) {
  ASSERT_NE(work_, nullptr);
  Picture early, late;
  ASSERT_TRUE(ReadPng(Frame(80), &early)) << Frame(80);
  ASSERT_TRUE(ReadPng(Frame(120), &late)) << Frame(120);
  ASSERT_EQ(early.width, late.width);
  ASSERT_EQ(early.height, late.height);
  const Region title = Find(late, TitleColour);
  EXPECT_GT(title.count, 500);
  EXPECT_GT(title.x0, late.width / 5);
  EXPECT_LT(title.x1, late.width * 4 / 5);
  int changed = 0;
  for (int y = 0; y < late.height; ++y)
    for (int x = 0; x < late.width; ++x) changed += Differs(early.At(x, y), late.At(x, y)) ? 1 : 0;
  EXPECT_GT(changed, late.width * late.height / 4) << "the view hardly moved between frames 80 and 120";
}

// When the walk begins the camera stands behind the player looking down the hall: the side walls
// (x = -20 and 20 in the collision image) fill the picture's left and right edges above the
// floor, and the floor between them lies below.
TEST_F(DemoSmoke, TheWallsStandAtBothSidesOfTheHall) {
  ASSERT_NE(work_, nullptr);
  const int walk = FirstInputFrame(*work_ / "demo" / "walk.input");
  ASSERT_GT(walk, 0);
  Picture pic;
  ASSERT_TRUE(ReadPng(Frame(walk), &pic)) << Frame(walk);
  auto share = [&](int x0, int x1, int y0, int y1, bool (*pred)(const unsigned char*)) {
    int n = 0, hits = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n) hits += pred(pic.At(x, y)) ? 1 : 0;
    return n ? static_cast<double>(hits) / n : 0.0;
  };
  const int w = pic.width, h = pic.height;
  EXPECT_GT(share(0, w / 10, h / 5, h * 9 / 20, WarmColour), 0.8) << "left wall";
  EXPECT_GT(share(w * 9 / 10, w, h / 5, h * 9 / 20, WarmColour), 0.8) << "right wall";
  EXPECT_LT(share(w * 7 / 20, w * 13 / 20, h * 17 / 20, h * 19 / 20, WarmColour), 0.2) << "floor";
}

// The hall's plain object gimmick, a steel pedestal with a red cap from the area's gimmick pool,
// stands left of the walk (x -8, 25 ahead of the start): when the walk begins it shows between the
// left crates and the player, in the middle band of the picture, and nothing else there is steel.
TEST_F(DemoSmoke, TheGimmickPedestalStandsLeftOfTheWalk) {
  ASSERT_NE(work_, nullptr);
  const int walk = FirstInputFrame(*work_ / "demo" / "walk.input");
  ASSERT_GT(walk, 0);
  Picture pic;
  ASSERT_TRUE(ReadPng(Frame(walk), &pic)) << Frame(walk);
  const int w = pic.width, h = pic.height;
  int steel = 0, cap = 0, steel_elsewhere = 0;
  for (int y = h / 3; y < h * 3 / 5; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = pic.At(x, y);
      const bool there = x >= w * 3 / 10 && x < w * 9 / 20;
      if (SteelColour(p)) ++(there ? steel : steel_elsewhere);
      if (there && ScarfColour(p)) ++cap;
    }
  }
  EXPECT_GT(steel, 400) << "frame " << walk << " shows no pedestal left of the walk";
  EXPECT_GT(cap, 100) << "frame " << walk << " shows the pedestal without its red cap";
  EXPECT_LT(steel_elsewhere, steel / 4) << "the steel is not where the pedestal stands";
}

// The breakable urn right of the walk, where the player turns round and strikes: before the first
// blow it stands in the lower right of the picture; the second blow breaks it, its shards fly and
// fade for 20 frames, and before the throw nothing gold is left there.
TEST_F(DemoSmoke, TheSwordBreaksTheUrnBesideTheWalk) {
  ASSERT_NE(work_, nullptr);
  const fs::path script = *work_ / "demo" / "walk.input";
  const int blow = FirstFrameWith(script, "square");
  const int throw_ = FirstFrameWith(script, "triangle");
  ASSERT_GT(blow, 0);
  ASSERT_GT(throw_, blow + 40);
  auto gold = [&](int frame) {
    Picture pic;
    EXPECT_TRUE(ReadPng(Frame(frame), &pic)) << Frame(frame);
    int n = 0;
    for (int y = pic.height * 39 / 50; y < pic.height; ++y)
      for (int x = pic.width * 11 / 20; x < pic.width * 3 / 4; ++x) n += GoldColour(pic.At(x, y)) ? 1 : 0;
    return n;
  };
  const int before = gold(blow - 2), after = gold(throw_ - 4);
  EXPECT_GT(before, 300) << "frame " << blow - 2 << " shows no urn right of the player";
  EXPECT_LT(after, before / 10) << "frame " << throw_ - 4 << " still shows the urn (" << after << " of " << before << ")";
}

// The hall's spark emitter keeps violet motes around the player: as the walk begins and two
// seconds into it they show around the figure, in the lower part of the picture, and none in the
// top quarter.
TEST_F(DemoSmoke, SparkMotesSurroundThePlayerAsItWalks) {
  ASSERT_NE(work_, nullptr);
  const int walk = FirstInputFrame(*work_ / "demo" / "walk.input");
  ASSERT_GT(walk, 0);
  for (int f : {walk, walk + 120}) {
    Picture pic;
    ASSERT_TRUE(ReadPng(Frame(f), &pic)) << Frame(f);
    const int w = pic.width, h = pic.height;
    int near = 0, top = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (!MoteColour(pic.At(x, y))) continue;
        if (y < h / 4) ++top;
        else if (y >= h / 3 && x >= w / 5 && x < w * 4 / 5) ++near;
      }
    }
    EXPECT_GT(near, 1000) << "frame " << f << " shows no motes around the player";
    EXPECT_LT(top, near / 20) << "frame " << f;
  }
}

TEST_F(DemoSmoke, AfterTheFadeInTheFloorAndThePlayerShowAndThePlayerMoves) {
  ASSERT_NE(work_, nullptr);
  // The script first moves the player once the stage has faded in and its pad is on.
  const int walk = FirstInputFrame(*work_ / "demo" / "walk.input");
  ASSERT_GT(walk, 0);
  const int frames = FramesRun();
  // The first frame of the walk that shows the ground's checker and the player.
  Picture seen;
  Region player;
  int at = -1;
  for (int f = walk; f < std::min(frames, walk + 240) && at < 0; ++f) {
    ASSERT_TRUE(ReadPng(Frame(f), &seen)) << Frame(f);
    player = Find(seen, PlayerColour);
    if (ShowsChecker(seen) && player.count > 50 && player.count < seen.width * seen.height / 4) at = f;
  }
  ASSERT_GE(at, 0) << "no frame from " << walk << " on shows the floor and the player";
  // The figure shows a second colour of its atlas beside the tunic: the scarf at its neck.
  int scarf = 0;
  const int reach = player.y1 - player.y0 + 1;
  for (int y = std::max(0, player.y0 - reach); y <= player.y1; ++y)
    for (int x = player.x0; x <= player.x1; ++x) scarf += ScarfColour(seen.At(x, y)) ? 1 : 0;
  EXPECT_GE(scarf, 5) << "frame " << at << " shows the tunic but not the scarf";
  // Later the player has moved on: a frame differs from this one on most of the player's pixels.
  int area = 0;
  for (int y = player.y0; y <= player.y1; ++y)
    for (int x = player.x0; x <= player.x1; ++x) area += PlayerColour(seen.At(x, y)) ? 1 : 0;
  int moved = -1, best = 0;
  for (int f = at + 10; f < std::min(frames, at + 150) && moved < 0; ++f) {
    Picture later;
    ASSERT_TRUE(ReadPng(Frame(f), &later)) << Frame(f);
    ASSERT_EQ(later.width, seen.width);
    ASSERT_EQ(later.height, seen.height);
    int changed = 0;
    for (int y = player.y0; y <= player.y1; ++y)
      for (int x = player.x0; x <= player.x1; ++x)
        if (PlayerColour(seen.At(x, y)) && Differs(seen.At(x, y), later.At(x, y))) ++changed;
    best = std::max(best, changed);
    if (changed * 4 > area * 3) moved = f;
  }
  EXPECT_GE(moved, 0) << "at most " << best << " of the " << area << " player pixels of frame " << at
                      << " changed in the next 150 frames";
}

// The stage's pause menu on the demo disc, opened with START once the walk could begin: its
// heading, rows and corner captions are lettered where the menu's boards stand on the screen
// (heading 200, 152, 240 x 64; rows at x 273, 126 x 22; captions at the foot), and after "quit"
// is chosen the question line and the answers "yes" and "no" are. Lettering is read inside each
// board's frame, which the board's black leaves dark elsewhere: at least a twentieth of it.
TEST_F(DemoSmoke, ThePauseMenuAndItsQuestionAreLettered) {
  ASSERT_NE(work_, nullptr);
  const fs::path disc = *work_ / "demo", script = *work_ / "pause.input", dumps = *work_ / "pause";
  // START at 330 opens the menu on "return to game"; up to "quit" at 400 and circle at 410 ask
  // the question.
  std::ofstream(script) << "0\n330 start\n332\n400 up\n402\n410 circle\n412\n";
  ASSERT_EQ(Spawn({GAME_PATH, "--data", disc.string(), "--stage", "1,0", "--input", script.string(), "--frames", "500",
                   "--dump-frames", dumps.string(), "--dump-every", "10"},
                  *work_ / "pause.log"),
            0)
      << ReadText(*work_ / "pause.log");
  struct Board {
    int frame;
    int x, y, w, h;
    const char* what;
  };
  const Board boards[] = {
      {390, 200, 152, 240, 64, "the pause heading"}, {390, 273, 281, 126, 22, "restart"},
      {390, 273, 305, 126, 22, "quit"},              {390, 273, 353, 126, 22, "return to game"},
      {390, 16, 411, 86, 22, "the pause caption"},    {390, 520, 411, 102, 22, "the caption under the menu"},
      {490, 273, 281, 126, 22, "the question line"}, {490, 273, 329, 78, 22, "yes"},
      {490, 273, 353, 78, 22, "no"},
  };
  for (const Board& b : boards) {
    Picture pic;
    const fs::path path = runtest::FramePath(dumps, b.frame);
    ASSERT_TRUE(ReadPng(path, &pic)) << path;
    int inside = 0, lettered = 0;
    for (int y = b.y + 3; y < b.y + b.h - 3; ++y)
      for (int x = b.x + 3; x < b.x + b.w - 3; ++x, ++inside) {
        const unsigned char* p = pic.At(x, y);
        lettered += std::min({p[0], p[1], p[2]}) >= 60 ? 1 : 0;
      }
    EXPECT_GE(lettered * 20, inside) << b.what << " in frame " << b.frame;
  }
}

}  // namespace
