// The demo end to end. The whole run (`make run`'s command line): from power-on through the
// screens, the title hub's start row, the demo block's road and the rating to the end-of-demo
// screen, ending by itself with the launcher's end code 5. And the demo block's road alone: mkdemo writes the demo disc into a temporary folder, then the
// game starts the game sequence at block 70 at once (as the title hub's start row does) and plays
// it with the whole run's controller script shifted to a sequence made in frame 0: the two opening
// movie events, stage 2-2 walked to its exit, the third movie, stage 2-3, the fourth movie and the
// rating screen. The landmark tasks must be made in that order, the run must end by itself when
// the sequence ends, no file request may fail, sampled frames must show each movie's picture and
// each stage with its HUD, and two runs to a frame past the first movie must dump the same frames
// and the same audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_data.h"
#include "run_support.h"
#include "support/formats/rating_atlas_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using runtest::Picture;

constexpr int kFrameCap = 4000;      // the road ends by itself near frame 2000
constexpr int kFullRunCap = 7000;    // the whole run ends by itself near frame 4000
constexpr int kDumpEvery = 10;
// The title hub's stand-in ends in 30 frames without making the sequence; the hub proper shows
// its press-start screen for longer than that.
constexpr int kStandInTitleFrames = 31;

struct Landmark {
  int frame;
  std::string name;
};

// A line of the play in a stage (an enemy, a shot, the player's life, the kill count, a boss
// gauge, the stage's clear), not a landmark.
bool IsPlayLine(const Landmark& l) {
  for (const char* word : {"enemy ", "shot ", "player ", "kills ", "boss ", "stage clear", "rating "})
    if (l.name.rfind(word, 0) == 0) return true;
  return false;
}

std::vector<Landmark> ReadTrace(const fs::path& path) {
  std::vector<Landmark> out;
  std::istringstream lines(runtest::ReadText(path));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    out.push_back({std::atoi(line.substr(0, space).c_str()), line.substr(space + 1)});
  }
  return out;
}

// The names of the requests that failed: given up ("file load failed: NAME."), retried opens
// ("ZDFS Open Retry NAME 0.") and movies that would not open ("Sofdec: cannot open 'NAME'.").
std::vector<std::string> FailedRequests(const std::string& log) {
  struct Lead {
    const char* text;
    char end;  // the character after the name
  };
  const Lead leads[] = {{"file load failed: ", '\n'}, {"ZDFS Open Retry ", ' '}, {"Sofdec: cannot open '", '\''}};
  std::vector<std::string> names;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    for (const Lead& lead : leads) {
      const std::size_t at = line.find(lead.text);
      if (at == std::string::npos) continue;
      std::string name = line.substr(at + std::string(lead.text).size());
      name = name.substr(0, name.find(lead.end));
      if (!name.empty() && name.back() == '.') name.pop_back();
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

TEST(FailedRequestNames, AreTakenFromEachKindOfLine) {
  const std::string log =
      "Filename: \\font.bda\n"
      "ZDFS Open Retry SE_STAT_SYS.TLT 0.\n"
      "ZDFS Open Retry SE_STAT_SYS.TLT 0.\n"
      "00427b59/file load failed: SE_STAT_SYS.TLT.\n"
      "00568cb3/Sofdec: cannot open 'ev02_03_00.sfd'.\n"
      "00427b59/file load failed: RATING.TLX.\n";
  const std::vector<std::string> want = {"SE_STAT_SYS.TLT", "ev02_03_00.sfd", "RATING.TLX"};
  EXPECT_EQ(FailedRequests(log), want);
  EXPECT_TRUE(FailedRequests("KSL status: Request Block Download.\n").empty());
}

// The pixel shows the colour at a brightness from 40 % to 130 % of it (a fade, a dim or lit
// surface): each channel within `slack` of the colour scaled to the pixel's brightness.
bool ScaledColour(const unsigned char* p, int r, int g, int b, double slack) {
  const double k = static_cast<double>(p[0] + p[1] + p[2]) / (r + g + b);
  return k >= 0.4 && k <= 1.3 && std::abs(p[0] - k * r) + std::abs(p[1] - k * g) + std::abs(p[2] - k * b) < slack;
}

int WhiteIn(const Picture& pic, int x0, int y0, int x1, int y1);

std::vector<std::string> GameArgs(const fs::path& work, const fs::path& disc, const fs::path& input, int frames,
                                  const char* run) {
  return {GAME_PATH,      "--data",       disc.string(),       "--sequence",        "70",
          "--input",      input.string(), "--memcard",         (work / "card").string(),
          "--trace-tasks", (work / (std::string(run) + ".trace")).string(),
          "--dump-frames", (work / run).string(), "--dump-every", std::to_string(kDumpEvery),
          "--wav",        (work / (std::string(run) + ".wav")).string(), "--frames", std::to_string(frames)};
}

// A recorded run shared by a suite's tests: its folder, log, exit status and landmarks (each
// suite its own, through `Self`).
template <typename Self>
class RecordedRun : public testing::Test {
 protected:
  static void Record(int status) {
    status_ = status;
    log_ = new std::string(runtest::ReadText(*work_ / "game.log"));
    trace_ = new std::vector<Landmark>(ReadTrace(*work_ / "run.trace"));
  }
  static void TearDownTestSuite() {
    if (work_ && !work_->empty() && !std::getenv("DEMO_SMOKE_KEEP")) {
      std::error_code ec;
      fs::remove_all(*work_, ec);
    }
    delete work_;
    delete log_;
    delete trace_;
    work_ = nullptr;
    log_ = nullptr;
    trace_ = nullptr;
  }
  static bool IsPlay(const Landmark& l) { return IsPlayLine(l); }
  // The frame the landmark was made in, or -1.
  static int MadeAt(const std::string& name) {
    for (const Landmark& l : *trace_)
      if (l.name == name) return l.frame;
    return -1;
  }
  // The last landmark: the screen a stalled run stalled in.
  static std::string LastLandmark() {
    for (auto l = trace_->rbegin(); l != trace_->rend(); ++l)
      if (!IsPlay(*l)) return l->name;
    return "(nothing)";
  }
  // The dumped frame at or after `frame`.
  static bool DumpAfter(int frame, Picture* pic, int* at) {
    *at = (frame + kDumpEvery - 1) / kDumpEvery * kDumpEvery;
    return runtest::ReadPng(runtest::FramePath(*work_ / "run", *at), pic);
  }
  // The landmarks are `want`, in order; a run that stalled names the landmark it stalled in.
  static void ExpectLandmarks(const std::vector<std::string>& want) {
    ASSERT_NE(trace_, nullptr);
    std::vector<std::string> seen;
    for (const Landmark& l : *trace_)
      if (!IsPlay(l)) seen.push_back(l.name);
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_LT(i, seen.size()) << "the run stalled in " << LastLandmark() << " before " << want[i] << "\n" << *log_;
      EXPECT_EQ(seen[i], want[i]) << "landmark " << i;
    }
    EXPECT_EQ(seen.size(), want.size()) << "more landmarks than expected, the last " << LastLandmark();
  }

  static inline fs::path* work_ = nullptr;
  static inline std::string* log_ = nullptr;
  static inline std::vector<Landmark>* trace_ = nullptr;
  static inline int status_ = -1;
};

class DemoRoad : public RecordedRun<DemoRoad> {
 protected:
  // A second run of the whole road with the same switches, made once for the tests that compare
  // it with the first; its exit status.
  static int Again() {
    const fs::path disc = *work_ / "demo";
    if (again_status_ == kNotRun)
      again_status_ =
          runtest::Spawn(GameArgs(*work_, disc, disc / "sequence70.input", kFrameCap, "again"), *work_ / "again.log");
    return again_status_;
  }
  static constexpr int kNotRun = -2;
  static inline int again_status_ = kNotRun;

  static void SetUpTestSuite() {
    again_status_ = kNotRun;
    work_ = new fs::path(runtest::MakeWorkFolder("demo_road"));
    ASSERT_FALSE(work_->empty());
    const fs::path disc = *work_ / "demo";
    ASSERT_EQ(runtest::Spawn({MKDEMO_PATH, disc.string()}, *work_ / "mkdemo.log"), 0)
        << runtest::ReadText(*work_ / "mkdemo.log");
    // The whole run's script with the sequence made in frame 0, as the disc carries it for the
    // README's `--sequence 70` command.
    Record(runtest::Spawn(GameArgs(*work_, disc, disc / "sequence70.input", kFrameCap, "run"), *work_ / "game.log"));
  }
};

TEST_F(DemoRoad, MakesTheBlocksLandmarksInOrder) {
  ExpectLandmarks({
      "GameSequence",
      "EventActionCtrl 0-0-0",  "movieTask ev00_00_00.sfd",
      "EventActionCtrl 0-0-1",  "movieTask ev00_00_01.sfd",
      "StageMain 2-2",
      "EventActionCtrl 2-3-0",  "movieTask ev02_03_00.sfd",
      "StageMain 2-3",
      "EventActionCtrl 11-0-0", "movieTask ev11_00_00.sfd",
      "Estimate",
  });
}

TEST_F(DemoRoad, EndsByItselfWhenTheSequenceEnds) {
  ASSERT_NE(log_, nullptr);
  EXPECT_EQ(status_, 0) << *log_;
  EXPECT_NE(log_->find("sequence 70 ended\n"), std::string::npos) << "stalled in " << LastLandmark() << "\n" << *log_;
  EXPECT_NE(log_->find("game: the run ended by itself after "), std::string::npos) << *log_;
  EXPECT_EQ(log_->find("--frames cap"), std::string::npos) << "stalled in " << LastLandmark();
}

// --dump-every 10 writes the frames whose number 10 divides and no others.
TEST_F(DemoRoad, WritesEveryTenthFrameOnly) {
  ASSERT_NE(work_, nullptr);
  int written = 0, others = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(*work_ / "run")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("frame_", 0) != 0) continue;
    (std::atoi(name.c_str() + 6) % kDumpEvery == 0 ? written : others) += 1;
  }
  EXPECT_GT(written, 150);
  EXPECT_EQ(others, 0);
}

TEST_F(DemoRoad, NoFileRequestFails) {
  ASSERT_NE(log_, nullptr);
  const std::vector<std::string> failed = FailedRequests(*log_);
  std::string names;
  for (const std::string& n : failed) names += " " + n;
  EXPECT_TRUE(failed.empty()) << "failed requests:" << names;
  EXPECT_EQ(log_->find("could not be loaded"), std::string::npos) << *log_;
}

// The movie tasks and the colour of each movie's pictures.
struct Movie {
  const char* task;
  int r, g, b;
};
constexpr Movie kMovies[] = {{"movieTask ev00_00_00.sfd", 0xE0, 0x70, 0x20},
                             {"movieTask ev00_00_01.sfd", 0x20, 0xA0, 0xE0},
                             {"movieTask ev02_03_00.sfd", 0x40, 0xC0, 0x40},
                             {"movieTask ev11_00_00.sfd", 0xC0, 0x40, 0xC0}};

// Each movie's pictures are shades of one colour of its own: a frame a second into the movie
// (after its fade-in, before any caption) shows a block of that colour and no other movie's.
TEST_F(DemoRoad, EachMovieShowsItsPicture) {
  ASSERT_NE(trace_, nullptr);
  for (const Movie& m : kMovies) {
    const int made = MadeAt(m.task);
    ASSERT_GE(made, 0) << m.task << " never made; stalled in " << LastLandmark();
    Picture pic;
    int at = 0;
    ASSERT_TRUE(DumpAfter(made + 60, &pic, &at)) << m.task << " frame " << at;
    std::map<int, int> near;  // movie index -> pixels near its colour
    for (int y = 0; y < pic.height; ++y) {
      for (int x = 0; x < pic.width; ++x) {
        const unsigned char* p = pic.At(x, y);
        for (int i = 0; i < 4; ++i) {
          if (ScaledColour(p, kMovies[i].r, kMovies[i].g, kMovies[i].b, 24)) ++near[i];
        }
      }
    }
    const int self = static_cast<int>(&m - kMovies);
    EXPECT_GT(near[self], 1000) << m.task << " frame " << at;
    for (int i = 0; i < 4; ++i) {
      if (i != self) {
        EXPECT_LT(near[i], 50) << m.task << " frame " << at << " shows movie " << i;
      }
    }
  }
}

// The movies are drawn at the full screen's size and move: a second into each movie, every part
// of the picture between the letterbox bars (a grid of 4 x 3 blocks) shows shades of the movie's
// colour, and ten frames later the light disc has moved on (some thousands of pixels changed).
TEST_F(DemoRoad, EachMovieFillsTheScreenAndMoves) {
  ASSERT_NE(trace_, nullptr);
  constexpr int kTop = 64, kBottom = 352;  // inside the letterbox bars
  for (const Movie& m : kMovies) {
    const int made = MadeAt(m.task);
    ASSERT_GE(made, 0) << m.task << " never made; stalled in " << LastLandmark();
    Picture pic, later;
    int at = 0, later_at = 0;
    ASSERT_TRUE(DumpAfter(made + 60, &pic, &at)) << m.task << " frame " << at;
    ASSERT_TRUE(DumpAfter(at + kDumpEvery, &later, &later_at)) << m.task << " frame " << later_at;
    for (int by = 0; by < 3; ++by) {
      for (int bx = 0; bx < 4; ++bx) {
        const int x0 = bx * pic.width / 4, x1 = (bx + 1) * pic.width / 4;
        const int y0 = kTop + by * (kBottom - kTop) / 3, y1 = kTop + (by + 1) * (kBottom - kTop) / 3;
        int hits = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) hits += ScaledColour(pic.At(x, y), m.r, m.g, m.b, 24) ? 1 : 0;
        EXPECT_GT(hits, (x1 - x0) * (y1 - y0) * 6 / 10) << m.task << " frame " << at << ": block " << bx << ", " << by;
      }
    }
    int changed = 0;
    for (int y = kTop; y < kBottom; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const unsigned char *a = pic.At(x, y), *b = later.At(x, y);
        changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24 ? 1 : 0;
      }
    EXPECT_GT(changed, 3000) << m.task << " frames " << at << " and " << later_at;
  }
}

// The first movie's caption is its own line, "Long ago, in the mountains..." (29 characters of 12
// pixels from x 64), not a shorter string of the same id from another table: well into the movie
// its light letters run from the left edge past x 360 in the caption's rows.
TEST_F(DemoRoad, TheFirstMoviesCaptionIsItsOwn) {
  const int made = MadeAt("EventActionCtrl 0-0-0");
  ASSERT_GE(made, 0) << "stalled in " << LastLandmark();
  Picture pic;
  int at = 0;
  ASSERT_TRUE(DumpAfter(made + 140, &pic, &at)) << "frame " << at;
  int left = pic.width, right = -1;
  for (int y = 380; y < 430; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const unsigned char* p = pic.At(x, y);
      if (std::min({p[0], p[1], p[2]}) < 100) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_LT(left, 80) << "frame " << at;
  EXPECT_GT(right, 360) << "frame " << at;
}

// Halfway through each stage's run to the exit the hall shows: its warm brick walls at both
// edges above the floor, and the HUD's hit-point gauge lights the lower left corner, which the
// hall's dark floor leaves dim.
TEST_F(DemoRoad, EachStageShowsTheHallAndTheHud) {
  ASSERT_NE(trace_, nullptr);
  for (const char* stage : {"StageMain 2-2", "StageMain 2-3"}) {
    const int made = MadeAt(stage);
    ASSERT_GE(made, 0) << stage << " never made; stalled in " << LastLandmark();
    Picture pic;
    int at = 0;
    ASSERT_TRUE(DumpAfter(made + 330, &pic, &at)) << stage << " frame " << at;
    const int w = pic.width, h = pic.height;
    auto share = [&](int x0, int x1, int y0, int y1, auto pred) {
      int n = 0, hits = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) hits += pred(pic.At(x, y)) ? 1 : 0;
      return n ? static_cast<double>(hits) / n : 0.0;
    };
    auto warm = [](const unsigned char* p) { return p[0] > p[2] + 8; };
    auto bright = [](const unsigned char* p) { return p[0] + p[1] + p[2] > 3 * 150; };
    EXPECT_GT(share(0, w / 10, h / 5, h * 2 / 5, warm), 0.6) << stage << " frame " << at << ": left wall";
    EXPECT_GT(share(w * 9 / 10, w, h / 5, h * 2 / 5, warm), 0.6) << stage << " frame " << at << ": right wall";
    EXPECT_GT(share(0, w / 5, h * 3 / 5, h, bright), 0.05) << stage << " frame " << at << ": no HUD";
  }
}

// Each stage's intro flies the camera between two black letterbox bars (the top 48 rows and the
// rows from 368 down). Every dumped frame of the flight (from the first whose picture between the
// bars is mostly lit to the black cover before play) shows nothing in the bars' rows.
TEST_F(DemoRoad, TheIntrosLetterboxBarsAreBlack) {
  ASSERT_NE(trace_, nullptr);
  constexpr int kTopBar = 48, kBottomBar = 368;
  auto lit = [](const unsigned char* p) { return std::max({p[0], p[1], p[2]}) > 24; };
  for (const char* stage : {"StageMain 2-2", "StageMain 2-3"}) {
    const int made = MadeAt(stage);
    ASSERT_GE(made, 0) << stage << " never made; stalled in " << LastLandmark();
    int flight = 0;
    std::string shown;  // the flight's frames whose bars show something, with the pixels lit there
    for (int frame = made; frame < made + 400; frame += kDumpEvery) {
      Picture pic;
      int at = 0;
      ASSERT_TRUE(DumpAfter(frame, &pic, &at)) << stage << " frame " << at;
      int between = 0, in_bars = 0;
      for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
          const bool bar = y < kTopBar || y >= kBottomBar;
          (bar ? in_bars : between) += lit(pic.At(x, y)) ? 1 : 0;
        }
      if (between * 2 < pic.width * (kBottomBar - kTopBar)) {
        if (flight > 0) break;  // the cover before play
        continue;
      }
      ++flight;
      if (in_bars > 0) shown += " " + std::to_string(at) + " (" + std::to_string(in_bars) + ")";
    }
    EXPECT_GE(flight, 10) << stage << ": no camera flight between the bars";
    EXPECT_TRUE(shown.empty()) << stage << ": the letterbox bars show something in frames" << shown;
  }
}

// The host says how a run ended: by itself, or stopped by the frame cap; a game that never ran a
// frame (its volume missing, a sequence block the game lacks) says neither, only why it stopped.
TEST_F(DemoRoad, TheHostSaysHowTheRunEnded) {
  ASSERT_NE(work_, nullptr);
  const fs::path empty = *work_ / "empty_disc";
  fs::create_directories(empty);
  const std::string disc = (*work_ / "demo").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* line;  // null: neither line
  };
  const Case cases[] = {
      // Block 36 plays the opening movie alone, which the demo disc has; block 999 is none of the game's.
      {{"--data", disc, "--sequence", "36"}, 0, "game: the run ended by itself after "},
      {{"--data", disc, "--sequence", "999"}, 1, nullptr},
      {{"--data", disc, "--frames", "5"}, 0, "game: stopped by the --frames cap after 5 frames\n"},
      {{"--data", empty.string()}, 1, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {GAME_PATH};
    words.insert(words.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runtest::Spawn(words, *work_ / "ended.log"), c.status) << c.args.back();
    const std::string log = runtest::ReadText(*work_ / "ended.log");
    const bool itself = log.find("game: the run ended by itself") != std::string::npos;
    const bool capped = log.find("game: stopped by the --frames cap") != std::string::npos;
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      EXPECT_NE(itself, capped) << log;
    } else {
      EXPECT_FALSE(itself || capped) << log;
    }
  }
}

// Virtual time makes a run repeatable: two runs to a frame past the first movie dump the same
// frames and write the same audio.
TEST_F(DemoRoad, TwoRunsPastTheFirstMovieAreAlike) {
  ASSERT_NE(work_, nullptr);
  const int first_movie_over = MadeAt("EventActionCtrl 0-0-1");
  ASSERT_GT(first_movie_over, 0) << "stalled in " << LastLandmark();
  const int frames = first_movie_over + 40;
  ASSERT_EQ(Again(), 0) << runtest::ReadText(*work_ / "again.log");
  int compared = 0;
  for (int n = 0; n < frames; n += kDumpEvery) {
    const fs::path a = runtest::FramePath(*work_ / "run", n), b = runtest::FramePath(*work_ / "again", n);
    ASSERT_EQ(fs::exists(a), fs::exists(b)) << a;
    if (!fs::exists(a)) continue;
    EXPECT_EQ(runtest::ReadText(a), runtest::ReadText(b)) << "frame " << n << " differs";
    ++compared;
  }
  EXPECT_GT(compared, frames / kDumpEvery / 2);
  const std::string wav_a = runtest::ReadText(*work_ / "run.wav"), wav_b = runtest::ReadText(*work_ / "again.wav");
  EXPECT_GT(wav_a.size(), 44u * 1000);
  EXPECT_TRUE(wav_a == wav_b) << "the audio differs";
}

// Two runs of the whole road, through both stages' fights to the rating screen and the end, write
// the same task trace (landmarks and play lines frame by frame) and dump the same frames.
TEST_F(DemoRoad, TwoWholeRoadsAreAlikeThroughTheFights) {
  ASSERT_NE(trace_, nullptr);
  ASSERT_EQ(Again(), 0) << runtest::ReadText(*work_ / "again.log");
  ASSERT_GE(MadeAt("Estimate"), 0) << "stalled in " << LastLandmark();
  const std::string trace = runtest::ReadText(*work_ / "run.trace");
  EXPECT_TRUE(trace == runtest::ReadText(*work_ / "again.trace")) << "the task traces differ";
  int compared = 0, first_differing = -1;
  for (const fs::directory_entry& e : fs::directory_iterator(*work_ / "run")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("frame_", 0) != 0) continue;
    const fs::path other = *work_ / "again" / name;
    ASSERT_TRUE(fs::exists(other)) << name << " only in the first run";
    const std::hash<std::string> hash;
    if (hash(runtest::ReadText(e.path())) != hash(runtest::ReadText(other))) {
      const int n = std::atoi(name.c_str() + 6);
      if (first_differing < 0 || n < first_differing) first_differing = n;
    }
    ++compared;
  }
  EXPECT_EQ(first_differing, -1) << "the frames differ from frame " << first_differing;
  // Every tenth frame of the whole road, to past the rating screen.
  EXPECT_GT(compared, MadeAt("Estimate") / kDumpEvery);
}

// The whole run's script: frames rising line by line; OK pressed for one frame at a time, from
// the title hub's frame (1637: set-up 12 frames, boot notice 304, logos 1321) and never while the
// stages play (from 550 to 3400 frames after the sequence, made in frame 1761); R1 held through
// the fights from 745 to 3400 frames after the sequence. Up to 1700 (stage 2-2): the stick up for
// 40 frames of every 82 and square pressed for single frames 14 apart in the other 42 (11 whole
// cycles of three blows, then a walk from 1647 and one blow at 1687: 34). From 1700 (stage 2-3's
// boss): no stick, cycles of 66 frames, square at 0, 14 and 28 (26 cycles up to 3350: 78 blows)
// and L2 at 60 in the cycles whose 60th frame falls from 2060 to 2600 (from 2030 + 60 to
// 2492 + 60: 8 presses). The presses every 20 frames from 1637 end with the last before 5000
// frames after the sequence (1637 + 20 x 256 = 6757), released in frame 6758.
TEST(DemoInputScript, PressesOkAroundThePlayAndFightsThroughIt) {
  constexpr long kSequence = 1761, kFightFrom = kSequence + 745, kCloseFrom = kSequence + 1700,
                 kFightTo = kSequence + 3400;
  std::istringstream lines(demo::DemoInput());
  long previous = -1, first_ok = -1, first_stick = -1, last_stick = -1, last = -1, blows = 0, spells = 0;
  std::string last_state = "x";
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    long frame = -1;
    ASSERT_TRUE(static_cast<bool>(words >> frame)) << line;
    EXPECT_GT(frame, previous) << line;
    bool ok = false, stick = false, lock = false, blow = false, spell = false;
    for (std::string w; words >> w;) {
      ok = ok || w == "circle";
      stick = stick || w == "ly=0";
      lock = lock || w == "r1";
      blow = blow || w == "square";
      spell = spell || w == "l2";
    }
    if (ok) {
      if (first_ok < 0) first_ok = frame;
      EXPECT_FALSE(frame >= kSequence + 550 && frame < kFightTo) << "OK while the stages play: " << line;
    }
    const bool fighting = frame >= kFightFrom && frame < kFightTo;
    EXPECT_EQ(lock, fighting) << line;
    if (fighting && frame < kCloseFrom) {
      const long at = (frame - kFightFrom) % 82;
      EXPECT_EQ(stick, at < 40) << line;
      EXPECT_FALSE(spell) << line;
      if (blow) {
        EXPECT_EQ((at - 40) % 14, 0) << line;
        ++blows;
      }
    } else if (fighting) {
      const long at = (frame - kCloseFrom) % 66;
      EXPECT_FALSE(stick) << line;
      if (blow) {
        EXPECT_TRUE(at == 0 || at == 14 || at == 28) << line;
        ++blows;
      }
      if (spell) {
        EXPECT_EQ(at, 60) << line;
        EXPECT_GE(frame, kSequence + 2060) << line;
        EXPECT_LT(frame, kSequence + 2600) << line;
        ++spells;
      }
    } else {
      EXPECT_FALSE(stick || blow || spell) << line;
    }
    if (stick) {
      if (first_stick < 0) first_stick = frame;
      last_stick = frame;
    }
    if (previous >= 0 && (ok || blow || spell)) {
      const char* button = ok ? "circle" : blow ? "square" : "l2";
      EXPECT_EQ(last_state.find(button), std::string::npos) << "held over two lines: " << line;
    }
    last_state = line;
    previous = last = frame;
  }
  EXPECT_EQ(first_ok, 1637);
  EXPECT_EQ(first_stick, kFightFrom);
  EXPECT_EQ(last_stick, kSequence + 1647);
  EXPECT_EQ(blows, 34 + 78);
  EXPECT_EQ(spells, 8);
  EXPECT_EQ(last, 6758);
  EXPECT_EQ(last_state.find_first_not_of("0123456789"), std::string::npos) << "not released at the end: " << last_state;
}

// Switches of the run refused with exit status 2 and a message naming them.
TEST(RunSwitches, BadValuesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--sequence", "1000"}, "--sequence takes a block number"},
      {{"--sequence"}, "--sequence needs a value"},
      {{"--dump-every", "0"}, "--dump-every takes a whole number"},
      {{"--dump-every", "x"}, "--dump-every takes a whole number"},
      {{"--stage", "1,0", "--sequence", "70"}, "--stage and --sequence cannot be given together"},
      {{"--trace-tasks", "/nonexistent-folder/t.txt"}, "cannot write the task trace"},
  };
  const fs::path work = runtest::MakeWorkFolder("run_switches");
  ASSERT_FALSE(work.empty());
  for (const Case& c : cases) {
    std::vector<std::string> words = {GAME_PATH};
    words.insert(words.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runtest::Spawn(words, work / "game.log"), 2) << c.args[0];
    const std::string log = runtest::ReadText(work / "game.log");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

// --- the whole run ---

// `make run`'s command line (with its frame cap and dump step as the Makefile gives them) and the
// task trace; GAME_VERBOSE=1 lets the launcher say the end code.
class FullRun : public RecordedRun<FullRun> {
 protected:
  static void SetUpTestSuite() {
    work_ = new fs::path(runtest::MakeWorkFolder("demo_full_run"));
    ASSERT_FALSE(work_->empty());
    const fs::path disc = *work_ / "demo";
    ASSERT_EQ(runtest::Spawn({MKDEMO_PATH, disc.string()}, *work_ / "mkdemo.log"), 0)
        << runtest::ReadText(*work_ / "mkdemo.log");
    std::vector<std::string> env_words;
    for (char** e = environ; *e; ++e) env_words.push_back(*e);
    env_words.push_back("GAME_VERBOSE=1");
    std::vector<char*> env;
    for (std::string& w : env_words) env.push_back(w.data());
    env.push_back(nullptr);
    Record(runtest::Spawn({GAME_PATH, "--data", disc.string(), "--input", (disc / "demo.input").string(), "--memcard",
                              (*work_ / "run" / "card").string(), "--dump-frames", (*work_ / "run").string(),
                              "--dump-every", std::to_string(kDumpEvery), "--wav", (*work_ / "run" / "audio.wav").string(),
                              "--frames", std::to_string(kFullRunCap), "--trace-tasks", (*work_ / "run.trace").string()},
                             *work_ / "game.log", env.data()));
  }
  void SetUp() override {
    ASSERT_NE(trace_, nullptr);
    // The title hub's stand-in leaves straight for the end screen: the run cannot reach the road.
    for (std::size_t i = 0; i + 1 < trace_->size(); ++i) {
      const Landmark& l = (*trace_)[i];
      if (l.name == "MainTitle" && (*trace_)[i + 1].name == "DemoEnd end" &&
          (*trace_)[i + 1].frame - l.frame <= kStandInTitleFrames + 1)
        GTEST_SKIP() << "the title hub is a stand-in that never starts the game sequence";
    }
  }
};

TEST_F(FullRun, MakesEveryScreenInOrder) {
  ExpectLandmarks({
      "SetUp",         "DemoEnd boot",
      "LogoDisp",      "MainTitle",
      "GameSequence",  "EventActionCtrl 0-0-0",
      "movieTask ev00_00_00.sfd", "EventActionCtrl 0-0-1",
      "movieTask ev00_00_01.sfd", "StageMain 2-2",
      "EventActionCtrl 2-3-0",    "movieTask ev02_03_00.sfd",
      "StageMain 2-3", "EventActionCtrl 11-0-0",
      "movieTask ev11_00_00.sfd", "Estimate",
      "DemoEnd end",
  });
}

TEST_F(FullRun, EndsByItselfWithEndCode5) {
  EXPECT_EQ(status_, 0) << *log_;
  EXPECT_NE(log_->find("launcher: the game ended with code 5\n"), std::string::npos)
      << "stalled in " << LastLandmark() << "\n" << *log_;
  EXPECT_NE(log_->find("game: the run ended by itself after "), std::string::npos) << "stalled in " << LastLandmark();
}

TEST_F(FullRun, NoFileRequestFails) {
  const std::vector<std::string> failed = FailedRequests(*log_);
  std::string names;
  for (const std::string& n : failed) names += " " + n;
  EXPECT_TRUE(failed.empty()) << "failed requests:" << names;
}

// Sampled frames against the generated pictures' colours: the boot notice's green over most of
// the screen, the maker logo's blue rectangle (288 x 160), the title wallpaper once faded in
// (anything but black over most of the screen), the first movie's orange picture, each
// stage's warm walls, the end picture's purple over most of the screen.
TEST_F(FullRun, SampledFramesShowEachScreen) {
  struct Sample {
    const char* landmark;
    int after;
    int rgb;    // a colour to find, 0xRRGGBB (-1: any non-black)
    int least;  // pixels of it at least
    const char* what;
  };
  constexpr int kQuarter = 640 * 448 / 4;
  // The rating screen shows the demo block's stage (3) in its picture and, dimmed, behind
  // everything, and the atlas cell of its frame.
  constexpr int kRatingStage = 3, kFrameCell = 80;
  const int picture = static_cast<int>(ratingfix::StageColour(kRatingStage));
  const int frame = static_cast<int>(ratingfix::CellColour(kFrameCell));
  const Sample samples[] = {
      {"DemoEnd boot", 200, 0x106030, kQuarter, "the boot notice"},
      {"LogoDisp", 120, 0x3060C0, 20000, "the maker logo"},
      {"MainTitle", 50, -1, kQuarter, "the title wallpaper"},
      {"movieTask ev00_00_00.sfd", 60, 0xE07020, 1000, "the first movie"},
      {"StageMain 2-2", 330, 0xB09880, 40000, "stage 2-2's walls"},
      {"StageMain 2-3", 330, 0xB09880, 40000, "stage 2-3's walls"},
      {"Estimate", 100, picture, 320 * 224 / 2, "the rating screen's stage pictures"},
      {"Estimate", 100, frame, 640 * 24, "the rating screen's frame"},
      {"DemoEnd end", 40, 0x501060, kQuarter, "the end picture"},
  };
  for (const Sample& s : samples) {
    const int made = MadeAt(s.landmark);
    ASSERT_GE(made, 0) << s.landmark << " never made; stalled in " << LastLandmark();
    Picture pic;
    int at = 0;
    ASSERT_TRUE(DumpAfter(made + s.after, &pic, &at)) << s.what << " frame " << at;
    int hits = 0;
    for (int y = 0; y < pic.height; ++y) {
      for (int x = 0; x < pic.width; ++x) {
        const unsigned char* p = pic.At(x, y);
        if (s.rgb < 0) {
          hits += p[0] + p[1] + p[2] > 60 ? 1 : 0;
        } else {
          hits += ScaledColour(p, s.rgb >> 16 & 0xFF, s.rgb >> 8 & 0xFF, s.rgb & 0xFF, 40) ? 1 : 0;
        }
      }
    }
    EXPECT_GE(hits, s.least) << s.what << " frame " << at;
  }
}

// The disc carries every stream the run asks for: the stages' music and ambience among them.
TEST_F(FullRun, NoStreamIsMissing) { EXPECT_EQ(log_->find("is not on the disc"), std::string::npos) << *log_; }

// Pixels of the lettering's white in the box (x0, y0) to (x1, y1) of a sampled frame.
int WhiteIn(const Picture& pic, int x0, int y0, int x1, int y1) {
  int hits = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = pic.At(x, y);
      hits += std::min({p[0], p[1], p[2]}) >= 235 ? 1 : 0;
    }
  return hits;
}

// The screens are lettered in white where their layouts place the lettered parts: the boot
// notice's and the end picture's lines across the middle of the screen, the maker logo's name in
// its rectangle, the title's banner and its start row (the menu open, 80 frames into the title),
// the HUD's slash gauge label in the lower left, the rating screen's item labels and the points'
// digits (100 frames in) and its rank letter (240 frames in, after the marks show).
TEST_F(FullRun, TheScreensShowTheirLettering) {
  static_assert(demo::kHudInk == 0xFFFFFF && demo::kRatingInk == 0xFFFFFF, "the boxes are read for white");
  struct Box {
    const char* landmark;
    int after;
    int x0, y0, x1, y1;
    int least;
    const char* what;
  };
  const Box boxes[] = {
      {"DemoEnd boot", 200, 0, 128, 640, 320, 4000, "the boot notice's lines"},
      {"LogoDisp", 120, 177, 140, 465, 300, 2000, "the maker logo's name"},
      {"MainTitle", 80, 96, 108, 544, 236, 3000, "the title's banner"},
      {"MainTitle", 80, 232, 238, 488, 268, 150, "the title's start row"},
      {"StageMain 2-2", 330, 12, 288, 120, 315, 30, "the HUD's slash gauge label"},
      {"Estimate", 100, 24, 112, 120, 232, 400, "the rating screen's item labels"},
      {"Estimate", 100, 192, 240, 288, 264, 250, "the rating screen's points"},
      {"Estimate", 240, 534, 268, 606, 340, 400, "the rating screen's rank letter"},
      {"DemoEnd end", 40, 0, 128, 640, 320, 4000, "the end picture's lines"},
  };
  for (const Box& b : boxes) {
    const int made = MadeAt(b.landmark);
    ASSERT_GE(made, 0) << b.landmark << " never made; stalled in " << LastLandmark();
    Picture pic;
    int at = 0;
    ASSERT_TRUE(DumpAfter(made + b.after, &pic, &at)) << b.what << " frame " << at;
    EXPECT_GE(WhiteIn(pic, b.x0, b.y0, b.x1, b.y1), b.least) << b.what << " frame " << at;
  }
}

// --- the road's fights, from the run's play lines and frames ---

// The play lines of a stage: from the stage's landmark up to the next landmark.
std::vector<Landmark> StagePlay(const std::vector<Landmark>& trace, const std::string& stage) {
  std::vector<Landmark> out;
  bool in = false;
  for (const Landmark& l : trace) {
    if (!IsPlayLine(l)) {
      if (in) break;
      in = l.name == stage;
      continue;
    }
    if (in) out.push_back(l);
  }
  return out;
}

int CountNamed(const std::vector<Landmark>& lines, const std::string& name) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Landmark& l) { return l.name == name; }));
}

int FirstNamed(const std::vector<Landmark>& lines, const std::string& name) {
  for (const Landmark& l : lines)
    if (l.name == name) return l.frame;
  return -1;
}

// The spell stock's kind icon on the plate beside the hit-point base (32 x 32 at 104, 378) once
// the plate has swung in with the player's spell: the blast's burst of fiery rays on black, not a
// plain square. About three tenths of the box are the burst, half the dark between its rays.
TEST_F(DemoRoad, TheSpellIconShowsTheBlastsBurst) {
  ASSERT_NE(trace_, nullptr);
  constexpr int kX = 104, kY = 378, kSize = 32, kSwingIn = 40;
  for (const char* stage : {"StageMain 2-2", "StageMain 2-3"}) {
    const std::vector<Landmark> play = StagePlay(*trace_, stage);
    const int stocked = FirstNamed(play, "player spells 1");
    ASSERT_GE(stocked, 0) << stage << ": the player holds no spell";
    Picture pic;
    int at = 0;
    ASSERT_TRUE(DumpAfter(stocked + kSwingIn, &pic, &at)) << stage << " frame " << at;
    int fiery = 0, dark = 0, white = 0;
    for (int y = kY; y < kY + kSize; ++y)
      for (int x = kX; x < kX + kSize; ++x) {
        const unsigned char* p = pic.At(x, y);
        fiery += p[0] > 120 && p[0] > p[1] && p[2] < 100 ? 1 : 0;
        dark += std::max({p[0], p[1], p[2]}) < 40 ? 1 : 0;
        white += std::min({p[0], p[1], p[2]}) >= 200 ? 1 : 0;
      }
    EXPECT_GE(fiery, 200) << stage << " frame " << at;
    EXPECT_GE(dark, 300) << stage << " frame " << at;
    EXPECT_LT(white, 10) << stage << " frame " << at;
  }
}

// Stage 2-2 places two foot soldiers, a floating gunner, a flyer and a jumper; stage 2-3 the boss.
// Each appears in its stage and the player's blows fell it there.
TEST_F(DemoRoad, EachPlacedEnemyAppearsAndFallsInItsStage) {
  ASSERT_NE(trace_, nullptr);
  struct Cast {
    const char* stage;
    const char* enemy;
    int count;
  };
  const Cast cast[] = {{"StageMain 2-2", "CEc101", 2}, {"StageMain 2-2", "CEc200", 1}, {"StageMain 2-2", "CEc103", 1},
                       {"StageMain 2-2", "CEc206", 1}, {"StageMain 2-3", "CEc480", 1}};
  for (const Cast& c : cast) {
    const std::vector<Landmark> play = StagePlay(*trace_, c.stage);
    EXPECT_EQ(CountNamed(play, std::string("enemy ") + c.enemy + " appears"), c.count) << c.stage << " " << c.enemy;
    EXPECT_EQ(CountNamed(play, std::string("enemy ") + c.enemy + " dies"), c.count) << c.stage << " " << c.enemy;
  }
}

// The gunner's shot reaches the player: in the frame a shot ends, the player's life drops. The
// soldiers fall within the kill window of each other.
TEST_F(DemoRoad, AShotCostsThePlayerLifeAndKillsChain) {
  ASSERT_NE(trace_, nullptr);
  const std::vector<Landmark> play = StagePlay(*trace_, "StageMain 2-2");
  int hits = 0, life = -1, chained = 0;
  std::vector<int> shot_ends;
  for (const Landmark& l : play) {
    if (l.name == "shot CEc20XBullet ends") shot_ends.push_back(l.frame);
    if (l.name.rfind("player life ", 0) == 0) {
      const int now = std::atoi(l.name.c_str() + 12);
      if (life >= 0 && now < life && std::count(shot_ends.begin(), shot_ends.end(), l.frame)) ++hits;
      life = now;
    }
    if (l.name.rfind("kills ", 0) == 0) chained = std::max(chained, std::atoi(l.name.c_str() + 6));
  }
  EXPECT_GE(hits, 1) << "no shot reached the player";
  EXPECT_GE(chained, 2) << "no kills chained";
}

// The boss's gauge shows across the top of the screen as it appears (a red bar, the boss's 2000
// of life), empties as it dies, and its death clears stage 2-3, which has no exit; the bar is gone once it has died.
TEST_F(DemoRoad, TheBossGaugeShowsAndEmptiesAndTheBossDeathClearsTheArena) {
  ASSERT_NE(trace_, nullptr);
  const std::vector<Landmark> play = StagePlay(*trace_, "StageMain 2-3");
  const int shown = FirstNamed(play, "boss gauge 2000"), empty = FirstNamed(play, "boss gauge empty");
  const int died = FirstNamed(play, "enemy CEc480 dies"), clear = FirstNamed(play, "stage clear");
  ASSERT_GE(shown, 0) << "no boss gauge";
  ASSERT_GT(empty, shown);
  EXPECT_EQ(died, empty);
  EXPECT_GT(clear, died);
  EXPECT_LT(clear, died + 200) << "the arena cleared long after the boss's death";
  auto red_share = [&](int frame, int* at) {
    Picture pic;
    if (!DumpAfter(frame, &pic, at)) return -1.0;
    int n = 0, red = 0;
    for (int y = 14; y < 26; ++y) {
      for (int x = pic.width / 5; x < pic.width * 4 / 5; ++x, ++n) {
        const unsigned char* p = pic.At(x, y);
        red += p[0] > 150 && p[1] < 90 && p[2] < 90 ? 1 : 0;
      }
    }
    return static_cast<double>(red) / n;
  };
  int at = 0;
  EXPECT_GT(red_share(shown + 50, &at), 0.5) << "frame " << at << ": no gauge";
  EXPECT_LT(red_share(clear - 10, &at), 0.05) << "frame " << at << ": the gauge stays";
}

// The boss of stage 2-3 fights back through the soldiers it calls in: while it lives they appear
// and the player's life falls; its gauge (2000, a blow of the sword combo taking 100) goes down
// step by step, at least ten, and the fight lasts at least ten seconds of play (600 frames); the
// player survives it.
TEST_F(DemoRoad, TheBossFightsBackAndFallsBlowByBlow) {
  ASSERT_NE(trace_, nullptr);
  const std::vector<Landmark> play = StagePlay(*trace_, "StageMain 2-3");
  const int appeared = FirstNamed(play, "enemy CEc480 appears"), died = FirstNamed(play, "enemy CEc480 dies");
  ASSERT_GE(appeared, 0) << "no boss";
  ASSERT_GT(died, appeared) << "the boss never died";
  EXPECT_GE(died - appeared, 600) << "the fight lasted " << died - appeared << " frames";
  int called = 0, wounds = 0, steps = 0, gauge = 2000, life = -1, last_life = -1;
  for (const Landmark& l : play) {
    if (l.name.rfind("player life ", 0) == 0) {
      const int now = std::atoi(l.name.c_str() + 12);
      if (life >= 0 && now < life && l.frame > appeared && l.frame <= died) ++wounds;
      life = last_life = now;
    }
    if (l.frame < appeared || l.frame > died) continue;
    if (l.name == "enemy CEc101 appears") ++called;
    if (l.name.rfind("boss gauge ", 0) == 0 && l.name != "boss gauge empty") {
      const int now = std::atoi(l.name.c_str() + 11);
      EXPECT_LE(now, gauge) << "frame " << l.frame << ": the gauge rose";
      if (now < gauge) ++steps;
      gauge = now;
    }
  }
  EXPECT_GE(called, 2) << "the boss called no one in";
  EXPECT_GE(wounds, 3) << "the player's life hardly fell while the boss lived";
  EXPECT_GE(steps, 10) << "the gauge emptied in " << steps << " steps";
  EXPECT_GT(last_life, 0) << "the player died";
}

// The lock-on marker is a picture of its own: locked on the boss, whose lock-on point lies high
// above it, the marker spins at the top of the screen above the boss's gauge as a gold sight, a
// ring with transparent parts (the hall shows through inside the bounds of its gold pixels), not
// a flat square of one colour. Some dumped frame of the fight shows it so.
TEST_F(DemoRoad, TheLockOnMarkerIsASightWithTransparentParts) {
  ASSERT_NE(trace_, nullptr);
  const std::vector<Landmark> play = StagePlay(*trace_, "StageMain 2-3");
  const int appeared = FirstNamed(play, "enemy CEc480 appears"), died = FirstNamed(play, "enemy CEc480 dies");
  ASSERT_GE(appeared, 0) << "no boss";
  ASSERT_GT(died, appeared);
  auto gold = [](const unsigned char* p) { return p[0] > 200 && p[1] > 140 && p[2] < 170; };
  int best_gold = 0, best_clear = 0;
  for (int frame = appeared + 60; frame < died; frame += kDumpEvery) {
    Picture pic;
    int at = 0;
    if (!DumpAfter(frame, &pic, &at)) continue;
    int n = 0, x0 = pic.width, x1 = -1, y0 = 14, y1 = -1;
    for (int y = 0; y < 14; ++y)
      for (int x = pic.width / 4; x < pic.width * 3 / 4; ++x)
        if (gold(pic.At(x, y))) {
          ++n;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (n < 40) continue;
    int clear = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) clear += gold(pic.At(x, y)) ? 0 : 1;
    if (n > best_gold) best_gold = n, best_clear = clear;
    if (clear > (x1 - x0 + 1) * (y1 - y0 + 1) / 3) return;
  }
  ADD_FAILURE() << "no frame of the fight shows the sight over the gauge: at best " << best_gold
                << " gold pixels with " << best_clear << " others inside their bounds";
}

// The HUD's life gauge: its LIFE lettering shows in white at the foot of the gauge (below the
// slash gauge, x 12 to 108, y 405 to 430), and its ten flames, each a tenth of the player's 1000,
// stand on an arc from the gauge's lower left up and over to its right (centres at the base point
// (12, 290) plus (8, 16) plus their places) and go out from the end of the arc as life is lost:
// once the intro has lit them in stage 2-3 (life 640 or so, 7 flames) against the end of the boss
// fight (under 500, 5 flames at most), at least two fewer are lit, and the lit ones are the first.
TEST_F(DemoRoad, TheLifeGaugeShowsItsLabelAndShortensAsLifeIsLost) {
  ASSERT_NE(trace_, nullptr);
  static_assert(demo::kHudInk == 0xFFFFFF, "the label is read for white");
  const std::vector<Landmark> play = StagePlay(*trace_, "StageMain 2-3");
  const int lit_up = play.empty() ? -1 : play.front().frame + 230;
  const int low = FirstNamed(play, "enemy CEc480 dies") - 10;
  ASSERT_GT(lit_up, 230) << "stalled in " << LastLandmark();
  ASSERT_GT(low, lit_up) << "the boss never died";
  int life_at_low = -1;
  for (const Landmark& l : play)
    if (l.frame <= low && l.name.rfind("player life ", 0) == 0) life_at_low = std::atoi(l.name.c_str() + 12);
  ASSERT_LT(life_at_low, 500) << "the fight cost too little life to compare";
  constexpr int kPlaces[10][2] = {{28, 64}, {14, 51}, {7, 30}, {13, 7}, {26, -6}, {41, -12}, {58, -11}, {74, -2}, {87, 16}, {90, 40}};
  // The flames lit, in arc order: a box at each place holds orange and yellow pixels.
  auto lit = [&](const Picture& pic) {
    std::vector<bool> out;
    for (const auto& place : kPlaces) {
      const int cx = 12 + 8 + place[0], cy = 290 + 16 + place[1];
      int n = 0;
      for (int y = cy - 8; y < cy + 16; ++y)
        for (int x = cx - 6; x <= cx + 6; ++x) {
          const unsigned char* p = pic.At(x, y);
          n += p[0] >= 230 && p[1] >= 120 && p[2] <= 150 ? 1 : 0;
        }
      out.push_back(n >= 8);
    }
    return out;
  };
  Picture a, b;
  int at_a = 0, at_b = 0;
  ASSERT_TRUE(DumpAfter(lit_up, &a, &at_a)) << "frame " << at_a;
  ASSERT_TRUE(DumpAfter(low, &b, &at_b)) << "frame " << at_b;
  EXPECT_GE(WhiteIn(a, 12, 405, 108, 430), 30) << "frame " << at_a << ": no LIFE";
  EXPECT_GE(WhiteIn(b, 12, 405, 108, 430), 30) << "frame " << at_b << ": no LIFE";
  const std::vector<bool> before = lit(a), after = lit(b);
  const auto count = [](const std::vector<bool>& v) { return static_cast<int>(std::count(v.begin(), v.end(), true)); };
  EXPECT_GE(count(before), 6) << "frame " << at_a;
  EXPECT_LE(count(after), count(before) - 2) << "frames " << at_a << " and " << at_b;
  for (const std::vector<bool>& v : {before, after}) {
    EXPECT_TRUE(std::is_partitioned(v.begin(), v.end(), [](bool on) { return on; })) << "a flame out before a lit one";
  }
}

// The scripted player casts its one spell while the boss lives (the stock falls from 1 to 0
// between the boss's appearing and its death), so the boss's hits count: the rating's BOSS row
// shows points above 0.
TEST_F(DemoRoad, TheSpellIsCastInTheBossFightAndTheRatingCountsBossHits) {
  ASSERT_NE(trace_, nullptr);
  const std::vector<Landmark> play = StagePlay(*trace_, "StageMain 2-3");
  const int appeared = FirstNamed(play, "enemy CEc480 appears"), died = FirstNamed(play, "enemy CEc480 dies");
  const int cast = FirstNamed(play, "player spells 0");
  ASSERT_GE(appeared, 0) << "no boss";
  ASSERT_GE(cast, 0) << "no spell cast in stage 2-3";
  EXPECT_GT(cast, appeared);
  EXPECT_LT(cast, died);
  int boss_points = -1;
  for (const Landmark& l : *trace_)
    if (l.name.rfind("rating boss ", 0) == 0) boss_points = std::atoi(l.name.c_str() + 12);
  EXPECT_GT(boss_points, 0) << "the rating's BOSS row shows no points";
}

}  // namespace
