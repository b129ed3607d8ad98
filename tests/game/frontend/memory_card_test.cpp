// Memory-card save and load over a host-folder card with scripted answers: the start-up load flow
// and the make flow for a missing, unformatted, full, broken and good card, the save folder's
// files as the card holds them, the jobs that read and write the save, and the icon record.
#include "game/frontend/memory_card.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "card_fixture.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "gs/gs.h"
#include "support/host_rights.h"

namespace {

namespace fs = std::filesystem;
using gametest::Answer;
using gametest::CardScreen;

// A file that cannot be opened gives an empty string, not an error, so a missing file shows up in
// the tests as bytes or a size that do not match.
std::string ReadHost(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A sound block from the card with fields that show where it came from.
SystemData CardBlock() {
  // The block starts as a copy of the game's current one, so the fields not set here hold whatever
  // the game has at that moment. Call it once the game's block is in the state the test wants: a
  // change made earlier to that block ends up in the card's save too.
  SystemData d;
  std::memcpy(&d, GetPointerToGameSys(), sizeof d);
  d.check_id = 0x4321;
  d.language = 3;
  d.total_time = 777;
  d.clear_block[0] = 5;
  return d;
}

// Puts a save folder on the card with the data file's bytes.
void PutSave(CardScreen& s, const std::string& bytes) {
  // Folder and data file share one name, which depends on the title mode. An existing folder is
  // accepted and the file is truncated, so a second call replaces the first save. No icon files
  // are written; a save with the data file alone is enough for the load cases below.
  const std::string name = MemoryCardDataName(GetTitleMode());
  fs::create_directories(s.card.Data(name));
  std::ofstream(s.card.Data(name + "/" + name), std::ios::binary) << bytes;
}
// The length is passed explicitly because the block holds zero bytes, at which a plain C string
// would end.
std::string Bytes(const SystemData& d) { return std::string(reinterpret_cast<const char*>(&d), sizeof d); }
// The game's block as a write copied it: before the mark that the data is on the card.
std::string WrittenBytes() {
  // Works on a copy, so the mark stays set in the game's own block for the checks that look at it
  // afterwards.
  SystemData d = *GetPointerToGameSys();
  d.status &= ~SYSDAT_MC_EXIST;
  return Bytes(d);
}

// One run of the start-up flow. `answers` maps a message number to the replies given each time it
// comes up, in order; `shown` is the exact sequence of messages expected, repeats included.
// `setup` and `check` may be null. For example, {kNo, kYes} for 0x60051 turns the first question
// into a new start and ends the flow at the second, so the three messages before the end appear
// twice.
struct FlowCase {
  const char* what;
  bool formatted;
  std::function<void(CardScreen&)> setup;
  std::map<u32, std::vector<Answer>> answers;
  std::vector<u32> shown;
  std::function<void(CardScreen&)> check;
};

TEST(MemoryCardFlows, StartUpLoadAndMakeFlows) {
  // Compares the file with the game's block as it stands after the flow, so it holds only while
  // nothing but the card mark changes the block after the write. The comparison sits inside
  // EXPECT_TRUE, so a mismatch does not print the binary data.
  const auto made = [](CardScreen& s) {
    const std::string name = MemoryCardDataName(GetTitleMode());
    EXPECT_TRUE(ReadHost(s.card.Data(name + "/" + name)) == WrittenBytes());
    EXPECT_NE(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
  };
  // Looks for the folder itself, so a folder left behind without a data file would fail here as
  // well.
  const auto no_save = [](CardScreen& s) {
    EXPECT_FALSE(fs::exists(s.card.Data(MemoryCardDataName(GetTitleMode()))));
    EXPECT_EQ(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
  };
  // CardBlock puts 777 in total_time, so a 0 here shows that nothing of the refused block reached
  // the game's data.
  const auto defaults_kept = [](CardScreen&) {
    EXPECT_EQ(GetPointerToGameSys()->total_time, 0u);
    EXPECT_EQ(GetPointerToGameSys()->key_config[0], SYSDATA_DEFAULT_KEYS[0]);
  };
  const FlowCase cases[] = {
      {"no card, confirmed, then go on without a save",
       true,
       [](CardScreen&) { iop::McInjectFault(0, iop::McFault::kRemoved); },
       {{0x60051, {Answer::kYes}}},
       {0x10032, 0x10034, 0x60051},
       no_save},
      {"no card, confirmed, then start over and go on without a save",
       true,
       [](CardScreen&) { iop::McInjectFault(0, iop::McFault::kRemoved); },
       {{0x60051, {Answer::kNo, Answer::kYes}}},
       {0x10032, 0x10034, 0x60051, 0x10032, 0x10034, 0x60051},
       no_save},
      {"unformatted card: format it and make a save",
       false,
       nullptr,
       {{0x60046, {Answer::kYes}}, {0x20036, {Answer::kYes}}},
       {0x10035, 0x10034, 0x60046, 0x20036, 0x39, 0x1003A, 0x49, 0x1004A, 0x1004B},
       made},
      {"unformatted card: formatting refused",
       false,
       nullptr,
       {{0x60046, {Answer::kYes}}, {0x20036, {Answer::kNo}}, {0x60051, {Answer::kYes}}},
       {0x10035, 0x10034, 0x60046, 0x20036, 0x60051},
       no_save},
      {"formatted card without a save: make one",
       true,
       nullptr,
       {{0x60046, {Answer::kYes}}},
       {0x10034, 0x60046, 0x49, 0x1004A, 0x1004B},
       made},
      {"writing the new save fails: the notice, then the last question",
       true,
       [](CardScreen&) { iop::McInjectFault(0, iop::McFault::kWriteError); },
       {{0x60046, {Answer::kYes}}, {0x60051, {Answer::kYes}}},
       {0x10034, 0x60046, 0x49, 0x1004C, 0x60051},
       [](CardScreen&) { EXPECT_EQ(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u); }},
      {"under 370 KB free without a save",
       true,
       [](CardScreen&) { iop::McSetFreeLimit(0, MCAC_NEED_FREE_KB - 1); },
       {{0x60046, {Answer::kYes}}, {0x60051, {Answer::kYes}}},
       {0x10034, 0x60046, 0x10033, 0x60051},
       no_save},
      {"a short data file is a broken save: delete it and make a new one",
       true,
       [](CardScreen& s) { PutSave(s, Bytes(CardBlock()).substr(0, 1000)); },
       {{0x6003D, {Answer::kYes}}, {0x60046, {Answer::kYes}}},
       {0x1003C, 0x6003D, 0x40, 0x10041, 0x10034, 0x60046, 0x49, 0x1004A, 0x1004B},
       made},
      {"a block with a damaged unlock is a broken save",
       true,
       [](CardScreen& s) {
         // The file has its full size here, unlike the case before it, so only the check of the
         // contents can refuse it. Both kinds of damage must lead to the same messages.
         SystemData d = CardBlock();
         d.clear_block[1] = 24;
         PutSave(s, Bytes(d));
       },
       {{0x6003D, {Answer::kYes}}, {0x60046, {Answer::kYes}}},
       {0x1003C, 0x6003D, 0x40, 0x10041, 0x10034, 0x60046, 0x49, 0x1004A, 0x1004B},
       made},
      {"a broken save kept: go on without a save",
       true,
       [](CardScreen& s) {
         // A damaged record again, but the offer to delete is declined, as is making a new save.
         // The flow then has to end at 0x60051 with the game's data untouched.
         SystemData d = CardBlock();
         d.area[4].rank = 9;
         PutSave(s, Bytes(d));
       },
       {{0x6003D, {Answer::kNo}}, {0x60046, {Answer::kNo}}, {0x60051, {Answer::kYes}}},
       {0x1003C, 0x6003D, 0x10034, 0x60046, 0x60051},
       defaults_kept},
      {"two actions on one button: the save loads with its records and the default keys",
       true,
       [](CardScreen& s) {
         // A key clash is a setting that the load repairs, not damage. The empty answer script and
         // the single message 0x4D show that the player is asked nothing.
         SystemData d = CardBlock();
         d.key_config[1] = d.key_config[0];
         PutSave(s, Bytes(d));
       },
       {},
       {0x4D},
       [](CardScreen& s) {
         // The records must be the card's (777, 5) while the keys must be the defaults: the repair
         // replaces the whole key table, not just the entry that clashes. The file must still be
         // on the card afterwards.
         const SystemData& d = *GetPointerToGameSys();
         EXPECT_EQ(d.check_id, 0x4321);
         EXPECT_EQ(d.total_time, 777u);
         EXPECT_EQ(d.clear_block[0], 5);
         EXPECT_EQ(std::memcmp(d.key_config, SYSDATA_DEFAULT_KEYS, sizeof d.key_config), 0);
         EXPECT_NE(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
         const std::string name = MemoryCardDataName(GetTitleMode());
         EXPECT_TRUE(fs::exists(s.card.Data(name + "/" + name)));
       }},
      {"a good save is loaded",
       true,
       [](CardScreen& s) { PutSave(s, Bytes(CardBlock())); },
       {},
       {0x4D},
       [](CardScreen&) {
         const SystemData& d = *GetPointerToGameSys();
         EXPECT_EQ(d.check_id, 0x4321);
         EXPECT_EQ(d.language, 3);
         EXPECT_EQ(d.total_time, 777u);
         EXPECT_NE(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
       }},
  };
  // Each case gets its own card and task tree, so nothing carries over. The card is set up before
  // the Autoload task exists, since the flow may look at the card from its first frame.
  // SCOPED_TRACE names the case in a failure, as the checks are shared.
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.what);
    CardScreen s(c.formatted);
    ASSERT_TRUE(s.run.started());
    // Unformatted cases and the plain formatted one pass no setup; calling an empty std::function
    // would throw.
    if (c.setup) c.setup(s);
    s.answers = c.answers;
    auto* task = new Autoload(s.run.root());
    EXPECT_TRUE(s.Drive(task, 6000));
    EXPECT_EQ(s.shown, c.shown);
    if (c.check) c.check(s);
  }
}

// A save the card cannot read is said once by name and kept: the load says it could not be
// loaded, the flow offers to go on without a save (or to start over), never to delete the save
// or to write a new one over it, and never calls the card missing. The flow meets the host's
// rights as a user who is not root: a save folder the host will not open or search, a data
// folder it will not open or list, a card (or folder of cards) it will not search, and each other
// refusal of the host (an I/O error, no permission, a link loop, a name too long) are such saves
// too.
TEST(MemoryCardFlows, ASaveTheCardCannotReadIsSaidAndKeptNeverOfferedForDeletion) {
  // Which path has its mode changed while the flow runs, from the data file outwards to the folder
  // that holds the cards. kNothing leaves the modes alone.
  enum class Shut { kNothing, kSaveFolder, kDataFolder, kDataFile, kCard, kCards };
  struct Case {
    const char* what;
    // Changes the save after it has been written; null for the cases that only change a mode.
    std::function<void(CardScreen&, const std::string& dir, const std::string& file)> damage;
    Shut shut = Shut::kNothing;  // given `mode` while the flow runs
    mode_t mode = 0;
  };
  // One byte more than all the card's clusters together. The cast makes the multiplication run in
  // size_t, not int. The first case's lambda holds a reference to this string, so it has to
  // outlive the loop over the cases.
  const std::string big(static_cast<size_t>(iop::kMcClusters) * iop::kMcClusterSize + 1, 'x');
  // The modes take rights away one at a time. On a folder 0300 allows writing and searching but no
  // listing, and 0600 allows listing but no searching, so the files inside cannot be reached. On
  // the data file 0200 allows writing only. Mode 000 takes everything away.
  std::vector<Case> cases = {
      {"a data file larger than the card",
       [&](CardScreen&, const std::string&, const std::string& file) { std::ofstream(file, std::ios::binary) << big; }},
      {"a folder in place of the data file",
       [](CardScreen&, const std::string&, const std::string& file) {
         // The file has to go first, as a directory cannot be created over an existing file.
         fs::remove(file);
         fs::create_directory(file);
       }},
      {"a link in place of the data file",
       [](CardScreen& s, const std::string&, const std::string& file) {
         // The real file is moved outside the save folder and linked back, so the link leads to a
         // good save. It is refused for being a link, not for its contents.
         fs::rename(file, s.card.root() + "/elsewhere");
         ASSERT_EQ(::symlink((s.card.root() + "/elsewhere").c_str(), file.c_str()), 0);
       }},
      {"the save folder is a link",
       [](CardScreen& s, const std::string& dir, const std::string&) {
         // Here the link is the folder. A path through it still reaches the regular data file, so
         // the bytes of this save are compared after the flow as well.
         fs::rename(dir, s.card.root() + "/elsewhere");
         ASSERT_EQ(::symlink((s.card.root() + "/elsewhere").c_str(), dir.c_str()), 0);
       }},
      {"the card fails to read the file",
       [](CardScreen&, const std::string&, const std::string&) { iop::McInjectFault(0, iop::McFault::kReadError); }},
      {"the save folder at mode 000", nullptr, Shut::kSaveFolder, 0},
      {"the save folder at mode 300", nullptr, Shut::kSaveFolder, 0300},
      {"the save folder at mode 600", nullptr, Shut::kSaveFolder, 0600},
      {"the data folder at mode 000", nullptr, Shut::kDataFolder, 0},
      {"the data folder at mode 600", nullptr, Shut::kDataFolder, 0600},
      {"the data file at mode 000", nullptr, Shut::kDataFile, 0},
      {"the data folder at mode 300", nullptr, Shut::kDataFolder, 0300},
      {"the data file at mode 200", nullptr, Shut::kDataFile, 0200},
      {"the card's folder at mode 000", nullptr, Shut::kCard, 0},
      {"the card's folder at mode 300", nullptr, Shut::kCard, 0300},
      {"the card's folder at mode 600", nullptr, Shut::kCard, 0600},
      {"the folder of cards at mode 000", nullptr, Shut::kCards, 0},
      {"the folder of cards at mode 600", nullptr, Shut::kCards, 0600},
  };
  // Host errors that a mode cannot bring about are injected by the save folder's name, the last
  // part of `dir`. `error` is captured by value because the lambda is called after this loop has
  // ended.
  for (const int error : {EIO, EPERM, ELOOP, ENAMETOOLONG}) {
    cases.push_back({std::strerror(error), [error](CardScreen&, const std::string& dir, const std::string&) {
                       iop::McInjectHostError(fs::path(dir).filename(), error);
                     }});
  }
  for (const Case& c : cases) {
    // Each damage runs twice: once going on without a save, once starting over first. The second
    // run checks that the same three messages come back while the printed line does not.
    for (const bool start_over : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (start_over ? ", then start over" : ""));
      CardScreen s;
      ASSERT_TRUE(s.run.started());
      // The save is written whole and damaged afterwards, so each case begins with a save that
      // would load. All of this comes before any mode is taken away, since a closed folder could
      // not be written into.
      const std::string name = MemoryCardDataName(GetTitleMode());
      PutSave(s, Bytes(CardBlock()));
      const std::string dir = s.card.Data(name), file = s.card.Data(name + "/" + name);
      if (c.damage) c.damage(s, dir, file);
      // symlink_status does not follow a link at the end of the path, so a link is recorded as a
      // link and replacing it with a real file would be noticed.
      const auto before = fs::symlink_status(file).type();
      // Read now, while the file is still open to the test. For a folder or a link in its place
      // the string stays empty, and only the type is compared later.
      const std::string bytes = fs::is_regular_file(fs::symlink_status(file)) ? ReadHost(file) : std::string();
      // The questions that lead to deleting or making a save must not come up here, yet they are
      // answered with yes: if the flow did ask one, it would go on to act on it, and the message
      // list and the kept bytes would both fail.
      s.answers = {{0x6003D, {Answer::kYes}}, {0x60046, {Answer::kYes}}, {0x60043, {Answer::kYes}}};
      s.answers[0x60051] = start_over ? std::vector<Answer>{Answer::kNo, Answer::kYes} : std::vector<Answer>{Answer::kYes};
      auto* task = new Autoload(s.run.root());
      // The case is picked by its text, so changing that text in the table means changing it here
      // too. A std::string is built because comparing two literals would compare their addresses.
      if (start_over && std::string(c.what) == "the card fails to read the file") {
        // The card fails again when the flow starts over.
        s.answers[0x60051] = {Answer::kYes};
        // The fault has to be set before the No is given, since that reply sends the flow back to
        // read the card. The action gives the first reply itself, which leaves only the Yes in the
        // script for the second time the question is shown.
        s.actions[0x60051] = [&s, task] {
          iop::McInjectFault(0, iop::McFault::kReadError);
          s.Reply(task->GetWindow(), Answer::kNo);
        };
      }
      // Built for each run, as the paths depend on this card's root. kNothing has no entry and
      // at() would throw for it, hence the test on the next statement.
      const std::map<Shut, std::string> shut_path = {{Shut::kSaveFolder, dir},
                                                     {Shut::kDataFolder, s.card.Data("")},
                                                     {Shut::kDataFile, file},
                                                     {Shut::kCard, s.card.root() + "/port0"},
                                                     {Shut::kCards, s.card.root()}};
      const std::string shut = c.shut == Shut::kNothing ? std::string() : shut_path.at(c.shut);
      {
        // The braces limit the life of the rights object to the flow's run. The mode is changed
        // after the rights have been applied to the card's root and before the first frame, so the
        // flow meets the closed path from the start.
        hostrights::FileRightsApplied rights;
        ASSERT_TRUE(rights.ok() && hostrights::RightsApply(s.card.root()));
        if (!shut.empty()) ::chmod(shut.c_str(), c.mode);
        EXPECT_TRUE(s.Drive(task, 6000));
      }
      // Opened again before the checks, which have to read the file and look it up through the
      // folders. A data file gets 0644; folders get 0755, as they need the search bit.
      if (!shut.empty()) ::chmod(shut.c_str(), c.shut == Shut::kDataFile ? 0644 : 0755);
      std::vector<u32> shown = {0x1004E, 0x10034, 0x60051};
      if (start_over) shown.insert(shown.end(), {0x1004E, 0x10034, 0x60051});
      EXPECT_EQ(s.shown, shown);
      // Kept as it was, and said once.
      EXPECT_EQ(fs::symlink_status(file).type(), before);
      // Empty means that no regular file stood there before the flow, so there are no bytes to
      // compare.
      if (!bytes.empty()) {
        EXPECT_TRUE(ReadHost(file) == bytes);
      }
      const std::string line = "memory card: the save " + name + " cannot be read; it is kept.";
      // The second search starts one character after the first hit, so it finds any repeat of the
      // line in the rest of the output.
      const size_t at = s.output.find(line);
      EXPECT_NE(at, std::string::npos) << s.output;
      EXPECT_EQ(s.output.find(line, at + 1), std::string::npos) << s.output;
      EXPECT_EQ(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
      // The save holds 777, so 0 shows that nothing was taken from it.
      EXPECT_EQ(GetPointerToGameSys()->total_time, 0u);
    }
  }
}

TEST(MemoryCardFlows, NoCardNoticeClosesItselfWhenACardIsInserted) {
  CardScreen s;
  ASSERT_TRUE(s.run.started());
  iop::McInjectFault(0, iop::McFault::kRemoved);
  // Clearing the fault while the notice is open stands for putting the card in. Since 0x10032 has
  // no reply in the script, the flow can only go on if the window closes by itself.
  s.actions[0x10032] = [] { iop::McClearFaults(0); };  // no answer: the card goes in
  s.answers[0x60046] = {Answer::kYes};
  auto* task = new Autoload(s.run.root());
  EXPECT_TRUE(s.Drive(task, 6000));
  const std::vector<u32> shown = {0x10032, 0x10034, 0x60046, 0x49, 0x1004A, 0x1004B};
  EXPECT_EQ(s.shown, shown);
}

TEST(MemoryCardFlows, WithoutTheIconArchiveASaveCannotBeMadeAndTheFlowGoesOn) {
  // The second argument leaves the icon archive out. The messages are then the same as after a
  // failed write: 0x49, the notice 0x1004C and the last question.
  CardScreen s(true, false);
  ASSERT_TRUE(s.run.started());
  s.answers[0x60046] = {Answer::kYes};
  s.answers[0x60051] = {Answer::kYes};
  EXPECT_TRUE(s.Drive(new Autoload(s.run.root()), 6000));
  const std::vector<u32> shown = {0x10034, 0x60046, 0x49, 0x1004C, 0x60051};
  EXPECT_EQ(s.shown, shown);
  EXPECT_NE(s.output.find("memory card: no icon archive saveicon.bda."), std::string::npos);
  EXPECT_EQ(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
}

TEST(MemoryCardFlows, TheMainTasksAutoLoadModeAppliesTheLoadedBlock) {
  CardScreen s;
  ASSERT_TRUE(s.run.started());
  SystemData d = CardBlock();
  // This bit is set on the card so that the test can tell loading from applying: a load alone
  // would bring it into the game's block, and only applying the block clears it.
  d.status |= SYSDAT_DEBUG_SPELL;
  PutSave(s, Bytes(d));
  auto* main = new MainTask(s.run.root());
  main->SetMode(MAIN_MODE_AUTOLOAD);
  // The result is kept in a variable so that the capture ends before any check can print.
  // GoogleTest allows one stdout capture at a time, so each one has to be closed before the next
  // begins.
  testing::internal::CaptureStdout();
  const bool next = s.run.RunUntil([main] { return main->GetMode() == MAIN_MODE_LOGO; }, 3000);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(next);
  EXPECT_EQ(GetPointerToGameSys()->total_time, 777u);
  EXPECT_EQ(CheckSysDatStatus(SYSDAT_DEBUG_BITS), 0u);  // applied: development switches off
  EXPECT_NE(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
  // The run stops as soon as the logo mode is reached, with the task still alive, so the test ends
  // it itself.
  main->Kill();
}

TEST(MemoryCardFlows, TheLoadingNoteStaysAtLeastSeventyFrames) {
  CardScreen s;
  ASSERT_TRUE(s.run.started());
  PutSave(s, Bytes(CardBlock()));
  // -1 means not seen yet. `opened` takes the first frame in which the loading note waits,
  // `closing` the first later frame in which the window closes. With the note open at frame 40 and
  // a minimum of 70, a closing at 109 fails and one at 110 passes.
  int opened = -1, closing = -1, frame = 0;
  s.each_frame = [&](SysMsgWindow* w) {
    ++frame;
    if (opened < 0 && w->GetMessage() == 0x4D && w->GetPhase() == SYSMSG_PHASE_WAIT) opened = frame;
    if (opened >= 0 && closing < 0 && w->GetPhase() == SYSMSG_PHASE_CLOSE) closing = frame;
  };
  EXPECT_TRUE(s.Drive(new Autoload(s.run.root()), 6000));
  ASSERT_GE(opened, 0);
  ASSERT_GE(closing, 0);
  // A lower bound only: a slow read may keep the note up for longer.
  EXPECT_GE(closing - opened, MCAC_LOAD_NOTE_FRAMES);
}

// A plain accessor (no flow of its own) running single jobs.
struct JobRun {
  CardScreen s;
  MemoryCardAccessor* acc = nullptr;
  // Waits up to 300 frames until the accessor is ready, as the tests give it a job straight away.
  // A constructor cannot use ASSERT, which returns from the function, so a failure is only
  // recorded here and the tests check started() themselves.
  JobRun() {
    acc = new MemoryCardAccessor(s.run.root());
    testing::internal::CaptureStdout();
    const bool ready = s.run.RunUntil([this] { return acc->CheckReady() != 0; }, 300);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ready);
  }
  // Runs a job to its end, answering as the script says.
  int Job(u32 n) {
    // The job runs one frame at a time until its flag clears or 600 frames have passed; in the
    // latter case the check after the loop fails. Only notices are confirmed. A question would
    // stay unanswered and the job would run out of frames.
    acc->SetJob(n);
    for (int i = 0; i < 600 && acc->CheckUserStatus(MCAC_JOB); ++i) {
      // A new message is noticed by the request count, not by its number, so the same notice shown
      // twice in a row is confirmed twice.
      const u32 before = acc->GetWindow()->GetRequestCount();
      s.run.Frame();
      if (acc->GetWindow()->GetRequestCount() != before && (acc->GetWindow()->GetMessage() & SYSMSG_NOTICE)) {
        s.run.Frame();
        s.Reply(acc->GetWindow(), Answer::kOk);
      }
    }
    EXPECT_FALSE(acc->CheckUserStatus(MCAC_JOB));
    return acc->GetResult();
  }
};

TEST(MemoryCardJobs, LoadingABlockThatBreaksTheRulesKeepsTheGamesData) {
  JobRun j;
  ASSERT_TRUE(j.s.run.started());
  SystemData bad = CardBlock();
  // One field out of its range is enough to refuse the block: 60 minutes in a single record, with
  // everything else good.
  bad.crnt[3].min = 60;
  PutSave(j.s, Bytes(bad));
  const SystemData before = *GetPointerToGameSys();
  EXPECT_EQ(j.Job(MCAC_JOB_LOAD), MCAC_ERR_IO);
  EXPECT_EQ(j.acc->GetWindow()->GetMessage(), 0x1004Eu);
  // The whole block is compared, so copying even part of the bad data before the check would fail
  // here.
  EXPECT_EQ(std::memcmp(GetPointerToGameSys(), &before, sizeof before), 0);
  EXPECT_EQ(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
}

// Each rule of the block check: a block failing only rules the load repairs passes the broken
// check and loads with its records, those fields at their defaults; a block failing any other
// rule is a broken save and leaves the game's block alone.
TEST(MemoryCardJobs, SettingsAreRepairedOnLoadAndDamagedRecordsMakeABrokenSave) {
  // `spoil` damages one good block and `defaults` writes the expected repair into a copy of it.
  // For the screen offsets, 17 and -17 go to the card and 0 and 0 must come back. The defaults are
  // written out here so that the expectation does not come from the code being tested.
  struct Case {
    const char* what;
    void (*spoil)(SystemData&);
    void (*defaults)(SystemData&);  // the fields' defaults put back by hand (null: broken)
  } cases[] = {
      {"two actions on one button",
       [](SystemData& d) { d.key_config[5] = d.key_config[2]; },
       [](SystemData& d) { std::memcpy(d.key_config, SYSDATA_DEFAULT_KEYS, sizeof d.key_config); }},
      {"button 10", [](SystemData& d) { d.key_config[0] = 10; },
       [](SystemData& d) { std::memcpy(d.key_config, SYSDATA_DEFAULT_KEYS, sizeof d.key_config); }},
      {"difficulty 4", [](SystemData& d) { d.level = 4; }, [](SystemData& d) { d.level = 1; }},
      {"character 3", [](SystemData& d) { d.pc_no = 3; }, [](SystemData& d) { d.pc_no = 0; }},
      {"lock-on mode 2", [](SystemData& d) { d.lockon_mode = 2; }, [](SystemData& d) { d.lockon_mode = 0; }},
      {"text language 6", [](SystemData& d) { d.language = 6; }, [](SystemData& d) { d.language = 1; }},
      {"screen offsets 17 and -17",
       [](SystemData& d) {
         d.screen_h = 17;
         d.screen_v = -17;
       },
       [](SystemData& d) { d.screen_h = d.screen_v = 0; }},
      {"last block without a sheet", [](SystemData& d) { d.last_block = 69; }, [](SystemData& d) { d.last_block = 0; }},
      {"cleared block 24", [](SystemData& d) { d.clear_block[2] = 24; }, nullptr},
      {"secret item byte 2", [](SystemData& d) { d.secret_item[9] = 2; }, nullptr},
      {"best record rank 4", [](SystemData& d) { d.area[3].rank = 4; }, nullptr},
      {"block record seconds 60", [](SystemData& d) { d.crnt[2].sec = 60; }, nullptr},
      {"a setting and a damaged record",
       [](SystemData& d) {
         // Damage outweighs repair: level 9 alone would be put back to its default, but with the
         // broken record the whole block is refused.
         d.level = 9;
         d.area[0].min = 60;
       },
       nullptr},
  };
  JobRun j;
  ASSERT_TRUE(j.s.run.started());
  const SystemData game = *GetPointerToGameSys();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A load in an earlier case has changed the game's block, and CardBlock copies that block.
    // Without this reset the card mark would get into the next save's status, and `expected` would
    // hold a bit that is cleared from `loaded` below.
    std::memcpy(GetPointerToGameSys(), &game, sizeof game);
    SystemData card = CardBlock();
    c.spoil(card);
    PutSave(j.s, Bytes(card));
    // The check job and the load must agree: both refuse the block, and the load must do so by
    // itself, leaving the game's block byte for byte as it was.
    if (!c.defaults) {
      EXPECT_EQ(j.Job(MCAC_JOB_CHECK_BROKEN), MCAC_ERR_IO);
      EXPECT_NE(j.acc->CheckUserStatus(MCAC_BROKEN), 0u);
      EXPECT_EQ(j.Job(MCAC_JOB_LOAD), MCAC_ERR_IO);
      EXPECT_EQ(std::memcmp(GetPointerToGameSys(), &game, sizeof game), 0);
      continue;
    }
    EXPECT_EQ(j.Job(MCAC_JOB_CHECK_BROKEN), MCAC_OK);
    EXPECT_EQ(j.acc->CheckUserStatus(MCAC_BROKEN), 0u);
    EXPECT_EQ(j.Job(MCAC_JOB_LOAD), MCAC_OK);
    SystemData expected = card;
    c.defaults(expected);
    SystemData loaded = *GetPointerToGameSys();
    EXPECT_NE(loaded.status & SYSDAT_MC_EXIST, 0u);
    // The load sets this mark in the game's block after reading, so it is checked and then removed
    // before the comparison with the card's bytes.
    loaded.status &= ~SYSDAT_MC_EXIST;
    EXPECT_EQ(std::memcmp(&loaded, &expected, sizeof expected), 0);
    EXPECT_EQ(loaded.total_time, 777u);
  }
}

TEST(MemoryCardJobs, TwoSavesInARowCarryDifferentCheckIds) {
  JobRun j;
  ASSERT_TRUE(j.s.run.started());
  const std::string name = MemoryCardDataName(GetTitleMode());
  // ids[0] is the game's id before any save, ids[1] and ids[2] those of the two files. Only
  // neighbours are compared, so an id may come back after two saves.
  u16 ids[3] = {GetSystemDataCheckID()};
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(j.Job(MCAC_JOB_SAVE), MCAC_OK);
    const std::string data = ReadHost(j.s.card.Data(name + "/" + name));
    ASSERT_EQ(data.size(), SYSDATA_SIZE);
    // The id is the first two bytes of the file. It must equal the game's current id, so a save
    // changes the id in memory as well as on the card.
    std::memcpy(&ids[i], data.data(), 2);
    EXPECT_EQ(ids[i], GetSystemDataCheckID());
    EXPECT_TRUE(data.substr(16) == WrittenBytes().substr(16));  // past the id and status
  }
  EXPECT_NE(ids[1], ids[0]);
  EXPECT_NE(ids[2], ids[1]);
}

// A card task deleted while its read runs leaves no request behind, whichever of the read's card
// calls is under way: a new task checks the card and loads the save.
TEST(MemoryCardJobs, ATaskKilledDuringAReadLeavesTheCardFreeForTheNext) {
  // Each count stops the read at a different point, and each gets a new card and accessor so that
  // one kill cannot affect the next.
  for (int frames = 1; frames <= 6; ++frames) {
    SCOPED_TRACE(testing::Message() << "killed " << frames << " frames into the read");
    JobRun j;
    ASSERT_TRUE(j.s.run.started());
    ASSERT_EQ(j.Job(MCAC_JOB_MAKE), MCAC_OK);
    j.acc->SetJob(MCAC_JOB_LOAD);
    for (int i = 0; i < frames; ++i) j.s.run.Frame();
    // If the read had already ended, the kill would test nothing, so the run stops here instead of
    // passing for the wrong reason.
    ASSERT_NE(j.acc->CheckUserStatus(MCAC_JOB), 0u) << "the read still runs";
    // Taken before Kill, because the task is deleted during the following frames and its pointer
    // must not be used after that. The wait below therefore looks for the id in the tree.
    const u32 id = j.acc->GetId();
    j.acc->Kill();
    ASSERT_TRUE(j.s.run.RunUntil([&j, id] { return j.s.run.root()->CheckExist(id, nullptr) == nullptr; }, 10));
    j.acc = new MemoryCardAccessor(j.s.run.root());
    testing::internal::CaptureStdout();
    const bool ready = j.s.run.RunUntil([&j] { return j.acc->CheckReady() != 0; }, 300);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ready);
    // A request left over from the dead task would make one of these jobs fail or hang until Job
    // runs out of frames.
    EXPECT_EQ(j.Job(MCAC_JOB_CHECK_SLOT), MCAC_OK);
    EXPECT_EQ(j.Job(MCAC_JOB_LOAD), MCAC_OK);
  }
}

// The displayed pixel (x, y) as 0xRRGGBB.
u32 Shown(u32 x, u32 y) {
  // Four bytes per pixel, row by row: at a width of 640 the pixel (80, 180) starts at (180 * 640 +
  // 80) * 4 = 461120. Bytes 16, 32, 48 give 0x102030. A point outside the picture gives
  // 0xFFFFFFFF, which no real pixel can be, as they use 24 bits.
  gs::Image img;
  gs::ReadDisplay(&img);
  if (img.width == 0 || x >= img.width || y >= img.height) return 0xFFFFFFFF;
  const u8* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
  return static_cast<u32>(p[0]) << 16 | p[1] << 8 | p[2];
}
// Strong green with little red and blue: 0x10F010 passes with 16, 240, 16. Red is taken without a
// mask, so the 0xFFFFFFFF of a point outside the picture gives 0xFFFF and fails.
bool WindowColour(u32 px) { return (px >> 8 & 0xFF) > 200 && (px >> 16) < 60 && (px & 0xFF) < 60; }

// A failed load's notice is drawn: the window's picture fills its frame on screen while the notice
// waits for OK, and is gone once it is confirmed and closed.
TEST(MemoryCardJobs, AFailedLoadsNoticeShowsTheWindowOnScreen) {
  JobRun j;
  ASSERT_TRUE(j.s.run.started());
  ASSERT_NE(j.acc->GetWindow()->GetWindowSprite(), nullptr) << "the window has its pictures";
  constexpr u32 kX = 80, kY = 180;  // inside the frame, clear of the text
  // Read once before the notice, so that a green background could not pass for the window later.
  j.s.run.Frame();
  EXPECT_FALSE(WindowColour(Shown(kX, kY))) << std::hex << Shown(kX, kY);
  // The job is started directly because Job() would confirm the notice before its picture could be
  // looked at.
  j.acc->SetJob(MCAC_JOB_LOAD);  // no save on the card
  SysMsgWindow* w = j.acc->GetWindow();
  ASSERT_TRUE(j.s.run.RunUntil(
      [w] { return (w->GetMessage() & SYSMSG_NOTICE) && w->GetPhase() == SYSMSG_PHASE_WAIT; }, 300));
  // Thirty more frames without a reply: the notice has to stay up, and its picture has to be on
  // screen by then.
  for (int i = 0; i < 30; ++i) j.s.run.Frame();
  EXPECT_TRUE(WindowColour(Shown(kX, kY))) << std::hex << Shown(kX, kY);
  j.s.Reply(w, Answer::kOk);
  // The window must be idle and its fade over; the extra frame then draws the screen without it.
  ASSERT_TRUE(j.s.run.RunUntil([w] { return w->GetPhase() == SYSMSG_PHASE_IDLE && !w->CheckFadeBusy(); }, 100));
  j.s.run.Frame();
  EXPECT_FALSE(WindowColour(Shown(kX, kY))) << std::hex << Shown(kX, kY);
}

TEST(MemoryCardJobs, TheSaveFolderHoldsTheFilesInOrder) {
  JobRun j;
  ASSERT_TRUE(j.s.run.started());
  std::vector<std::string> trace;
  // The trace is switched on for this job alone and off again straight after, because it points to
  // a local vector.
  iop::McSetTrace(&trace);
  EXPECT_EQ(j.Job(MCAC_JOB_MAKE), MCAC_OK);
  iop::McSetTrace(nullptr);
  const std::string name = MemoryCardDataName(GetTitleMode());
  EXPECT_EQ(std::string(j.acc->GetDataName()), name);
  std::vector<std::string> opens;
  for (const std::string& t : trace) {
    // rfind at position 0 tests for the prefix. The part from " -> " on is cut off, so only the
    // call and its path are compared, not the result.
    if (t.rfind("open", 0) == 0) opens.push_back(t.substr(0, t.find(" -> ")));
  }
  const std::string dir = "/" + name + "/";
  // The order is part of the test: icon.sys first, then the three icons, and the data file last.
  const std::vector<std::string> order = {"open " + dir + "icon.sys", "open " + dir + "icon_NOR", "open " + dir + "icon_COP",
                                          "open " + dir + "icon_DEL", "open " + dir + name};
  EXPECT_EQ(opens, order);
  for (int i = 0; i < 3; ++i) {
    const fixture::ByteVec icon = gametest::IconBytes(i, gametest::kIconSizes[i]);
    EXPECT_EQ(ReadHost(j.s.card.Data(name + "/" + std::string("icon_") + (i == 0 ? "NOR" : i == 1 ? "COP" : "DEL"))),
              std::string(icon.begin(), icon.end()));
  }
  EXPECT_EQ(ReadHost(j.s.card.Data(name + "/" + name)).size(), SYSDATA_SIZE);
  const std::string icon_sys = ReadHost(j.s.card.Data(name + "/icon.sys"));
  ASSERT_EQ(icon_sys.size(), 964u);
  // The file must match a freshly built record byte for byte; the layout of that record is checked
  // in the next test.
  sceMcIconSys expect;
  MakeMemoryCardIconSys(&expect, GetTitleMode());
  EXPECT_EQ(icon_sys, std::string(reinterpret_cast<const char*>(&expect), sizeof expect));
}

// The record laid out by hand: offsets, little-endian words and floats, names.
TEST(MemoryCardIcon, IconRecordBytesAndFolderNamesByTitleMode) {
  // Put together byte by byte, so the result does not depend on the host's byte order: 80 00 00 00
  // in hex gives 128. The top byte is made unsigned first, as shifting an int by 24 could reach
  // the sign bit.
  auto word = [](const u8* b, u32 at) { return u32{b[at]} | b[at + 1] << 8 | b[at + 2] << 16 | u32{b[at + 3]} << 24; };
  auto f32at = [&](const u8* b, u32 at) {
    const u32 w = word(b, at);
    f32 f;
    // Copies the bits instead of converting the number: the word 0x3F000000 becomes 0.5.
    std::memcpy(&f, &w, 4);
    return f;
  };
  // The titles are written as bytes, so the encoding of the source file cannot change them.
  const char* japanese =
      "\x82\x62\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
      "\x83\x66\x81\x5B\x83\x5E\x83\x74\x83\x40\x83\x43\x83\x8B";
  const char* english =
      "\x82\x62\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40"
      "\x82\x84\x82\x81\x82\x94\x82\x81\x81\x40\x82\x86\x82\x89\x82\x8C\x82\x85";
  // Modes 0 and 3 share both folder and title; modes 1 and 2 share the title but each has its own
  // folder.
  const struct {
    u8 mode;
    const char* folder;
    const char* title;
  } modes[] = {{0, "BISLPS-48213", japanese}, {1, "BASLUS-48213", english}, {2, "BESLES-48213", english},
               {3, "BISLPS-48213", japanese}};
  for (const auto& m : modes) {
    SCOPED_TRACE(int(m.mode));
    EXPECT_STREQ(MemoryCardDataName(m.mode), m.folder);
    sceMcIconSys icon;
    // Filled with a non-zero value first, so a byte that the function does not set shows up in the
    // zero checks below.
    std::memset(&icon, 0xEE, sizeof icon);
    MakeMemoryCardIconSys(&icon, m.mode);
    const u8* b = reinterpret_cast<const u8*>(&icon);
    EXPECT_EQ(std::memcmp(b, "PS2D", 4), 0);
    EXPECT_EQ(b[4] | b[5] << 8, 0);
    EXPECT_EQ(b[6] | b[7] << 8, 24);
    EXPECT_EQ(word(b, 8), 0u);
    EXPECT_EQ(word(b, 12), 96u);
    // Four entries of 16 bytes from offset 16, at 16, 32, 48 and 64. They end at 80, where the
    // floats begin.
    for (u32 corner = 0; corner < 4; ++corner) {
      const u32 at = 16 + corner * 16;
      EXPECT_EQ(word(b, at), 128u);
      EXPECT_EQ(word(b, at + 4), 128u);
      EXPECT_EQ(word(b, at + 8), 128u);
      EXPECT_EQ(word(b, at + 12), 0u);
    }
    const f32 floats[] = {0.5f, 0.5f,  0.5f, 0, 0.0f, -0.4f, -0.1f, 0, -0.5f, -0.5f, 0.5f, 0,  // light directions
                          0.4f, 0.4f,  0.4f, 0, 0.4f, 0.4f,  0.4f,  0, 0.3f,  0.3f,  0.3f, 0,  // light colours
                          0.5f, 0.5f,  0.5f, 0};                                                // ambient
    // 28 floats of 4 bytes take 112 bytes, from 80 up to 192, where the title starts.
    for (u32 i = 0; i < 28; ++i) EXPECT_EQ(f32at(b, 80 + 4 * i), floats[i]) << i;
    // The title field runs from 192 to 260, 68 bytes, and the added 1 keeps room for the closing
    // zero.
    ASSERT_EQ(std::strlen(m.title) + 1 <= 68, true);
    EXPECT_EQ(std::memcmp(b + 192, m.title, std::strlen(m.title)), 0);
    for (size_t i = 192 + std::strlen(m.title); i < 260; ++i) ASSERT_EQ(b[i], 0) << i;
    const char* names[3] = {"icon_NOR", "icon_COP", "icon_DEL"};
    // Three fields of 64 bytes at 260, 324 and 388. Each name has 8 characters, so the zeros are
    // checked from the ninth byte of the field to its end.
    for (u32 n = 0; n < 3; ++n) {
      EXPECT_STREQ(reinterpret_cast<const char*>(b + 260 + 64 * n), names[n]);
      for (u32 i = 260 + 64 * n + 8; i < 260 + 64 * (n + 1); ++i) ASSERT_EQ(b[i], 0) << i;
    }
    // The last name field ends at 260 + 3 * 64 = 452; the remaining 512 bytes up to the record's
    // size of 964 must be zero.
    for (u32 i = 452; i < 964; ++i) ASSERT_EQ(b[i], 0) << i;
  }
}

}  // namespace
