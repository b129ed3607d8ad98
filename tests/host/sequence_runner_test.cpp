// The `--sequence` runner and the task trace: the switch's values and their errors; on the booted
// game the runner in place of the main task, making the game sequence at the block with the
// title's start values and ending the game when the sequence is gone; and the trace of the
// screens the main task makes, by the frame each was first seen.
#include "sequence_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_system.h"
#include "game/frontend/top_screens.h"
#include "game/sequence/game_sequence.h"
#include "support/game/boot_run.h"
#include "support/game/stage_run.h"
#include "task_trace.h"
#include "tl/tl_task.h"

namespace {

TEST(SequenceSwitch, ValuesAndErrors) {
  struct Case {
    const char* text;
    bool ok;
    s16 block;
  };
  const Case cases[] = {{"70", true, 70},   {"0", true, 0},     {"999", true, 999}, {"007", true, 7},
                        {"", false, 0},     {"1000", false, 0}, {"-1", false, 0},   {"+7", false, 0},
                        {"7x", false, 0},   {" 7", false, 0},   {"70,0", false, 0}, {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    s16 block = -5;
    std::string error;
    EXPECT_EQ(host::ParseSequenceBlock(c.text, &block, &error), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(block, c.block) << c.text;
      EXPECT_TRUE(error.empty()) << c.text;
    } else {
      EXPECT_EQ(block, -5) << c.text;
      EXPECT_NE(error.find("--sequence"), std::string::npos) << c.text;
      EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
    }
  }
}

// The blocks the game's sequence has: the story's first, the last movie's, the demo block; not the
// gap before the demo block nor blocks no sheet names.
TEST(SequenceSwitch, TheGameHasTheBlock) {
  const std::pair<s16, bool> blocks[] = {{0, true}, {68, true}, {69, false}, {70, true}, {500, false}, {999, false}};
  for (const auto& [block, has] : blocks) EXPECT_EQ(host::HasSequenceBlock(block), has) << block;
}

class SequenceRunnerTest : public testing::Test {
 protected:
  void TearDown() override { host::RemoveSequenceRunner(); }
};

// A block no sheet names: the sequence finds nothing to play and ends, and the runner ends the
// game after it. Before that the runner stood at the top as the main task, with the sequence
// under it and the title's start values set.
TEST_F(SequenceRunnerTest, ASequenceThatEndsEndsTheGameWithItsLine) {
  gametest::BootRun run;
  host::InstallSequenceRunner(500);
  bool runner = false, sequence = false;
  int level = -1, character = -1;
  run.after_frame = [&](u32 frames) {
    if (frames != 1) return;
    TlTask* top = GetGameTaskSys()->GetRoot()->GetChild();
    runner = dynamic_cast<SequenceRunner*>(top) != nullptr && gameSystem->GetMainTask() == top;
    sequence = top && dynamic_cast<GameSequence*>(top->GetChild()) != nullptr;
    level = GetPlayingGameLevel();
    character = GetPlayingPCNo();
  };
  run.frame_limit = 200;
  const gametest::BootResult r = run.Run();
  EXPECT_TRUE(runner);
  EXPECT_TRUE(sequence);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(character, 0);
  EXPECT_LT(r.frames, 20u);
  EXPECT_NE(r.output.find("sequence 500 ended\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.exit_status, 0);
}

std::string TempPath(const char* stem) {
  char pattern[] = "/tmp/task_trace_XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  return std::string(pattern) + stem;
}

// The screens over the boot disc up to the title hub, each named once by the frame it was first
// seen in (frames from 0, as the dumps count them): the set-up from the first frame, each later
// screen once the one before it has gone.
TEST(TaskTrace, NamesEachScreenOnceByTheFrameItWasMade) {
  const std::string path = TempPath(".trace");
  std::string error;
  ASSERT_TRUE(host::OpenTaskTrace(path, &error)) << error;
  gametest::BootRun run;
  std::vector<u32> made;  // frames of the current screen's changes, counted from 0
  u32 last_id = 0;
  run.after_frame = [&](u32 n) {
    host::TraceTasks(n - 1);
    TlTask* s = gametest::CurrentScreen();
    if (s && s->GetId() != last_id) {
      last_id = s->GetId();
      made.push_back(n - 1);
    }
  };
  // The hub is made near frame 380 (11 frames of set-up, 330 of the boot notice without its
  // picture, 34 of the logos without their archive); the run stops soon after.
  run.frame_limit = 400;
  run.Run();
  host::CloseTaskTrace();
  std::ifstream in(path);
  std::vector<std::pair<u32, std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    lines.emplace_back(static_cast<u32>(std::stoul(line.substr(0, space))), line.substr(space + 1));
  }
  std::remove(path.c_str());
  const std::vector<std::string> want = {"SetUp", "DemoEnd boot", "LogoDisp", "MainTitle"};
  ASSERT_EQ(lines.size(), want.size());
  ASSERT_EQ(made.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i].second, want[i]);
    EXPECT_EQ(lines[i].first, made[i]) << want[i];
  }
  EXPECT_EQ(lines[0].first, 0u);
}

TEST(TaskTrace, AFileThatCannotBeWrittenIsRefused) {
  std::string error;
  EXPECT_FALSE(host::OpenTaskTrace("/nonexistent-folder/trace.txt", &error));
  EXPECT_NE(error.find("/nonexistent-folder/trace.txt"), std::string::npos) << error;
  // Without a file the walk does nothing.
  host::TraceTasks(0);
}

}  // namespace
