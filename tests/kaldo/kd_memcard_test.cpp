// Memory-card layer over the libmc stand-in: card checks, new saves with their icon files,
// reads, deletes, refused requests, and the card faults (full, unformatted, exchanged, removed).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iop/libmc.h"
#include "kaldo/kd_memcard.h"

namespace {

namespace fs = std::filesystem;

std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

constexpr const char* kDir = "BASLUS-99999GAME";

class KdMemcardTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kd_memcard_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    iop::McReset();
    iop::McSetRoot(root);
    iop::McSetTrace(&trace);
    ASSERT_TRUE(iop::McCreateCard(0, true));
    ASSERT_EQ(KdMemcInit(), 0);
    std::memset(&icon, 0, sizeof icon);
    std::memcpy(icon.Head, "PS2D", 4);
    icons[0].assign(300, 'v');
    icons[1].assign(200, 'c');
    icons[2].assign(100, 'd');
    data.assign(3000, 'D');
    extra.assign(50, 'E');
    std::memset(rows, 0, sizeof rows);
    rows[0] = {"icon.sys", nullptr, 0};
    rows[1] = {"view.ico", icons[0].data(), static_cast<s32>(icons[0].size())};
    rows[2] = {"copy.ico", icons[1].data(), static_cast<s32>(icons[1].size())};
    rows[3] = {"del.ico", icons[2].data(), static_cast<s32>(icons[2].size())};
    rows[4] = {kDir, data.data(), static_cast<s32>(data.size())};
    rows[6] = {"extra.dat", extra.data(), static_cast<s32>(extra.size())};
    ASSERT_EQ(KdMemcSetInfo(&info, 0, 0, rows, &icon), 0);
  }
  void TearDown() override {
    KdMemcEnd();
    iop::McSetTrace(nullptr);
    iop::McReset();
    iop::McSetRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root + "/port0/data")) names.push_back(e.path().filename().string());
    return names;
  }
  std::string Card(const std::string& rel) { return root + "/port0/data/" + rel; }
  std::string Save(const std::string& file) { return Card(std::string(kDir) + "/" + file); }
  // Polls once a frame until the operation ends.
  int Poll(int limit = 1000) {
    for (int i = 0; i < limit; ++i)
      if (int r = KdMemcSync(&info, 1)) return r;
    return 0;
  }
  int Block() { return KdMemcSync(&info, 0); }
  // The trace entries that start with `what`.
  std::vector<std::string> Calls(const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& t : trace)
      if (t.compare(0, what.size(), what) == 0) out.push_back(t);
    return out;
  }
  int WriteNewSave() {
    if (KdMemcWrite(&info, 4, 4, 0) != 0) return 0;
    return Block();
  }

  std::string root;
  std::vector<std::string> trace;
  sceMcIconSys icon;
  std::string icons[3], data, extra;
  KdMcFileInfo rows[KD_MC_ROWS - 1];
  KdMcInfo info;
};

TEST_F(KdMemcardTest, SetInfoAndSizes) {
  EXPECT_EQ(info.attr, 7u);
  EXPECT_EQ(info.result, -2);
  EXPECT_EQ(info.proc.handle, -1);
  EXPECT_EQ(info.proc.old_port, -1);
  EXPECT_EQ(KdMemcGetSize(&info, 4, 0), 3000);
  EXPECT_EQ(KdMemcGetSize(&info, 4, 1), 300 + 200 + 100 + 964 + 3000);
  EXPECT_EQ(KdMemcSync(&info, 1), 0);  // nothing runs
  char path[KD_MC_PATH_SIZE];
  ASSERT_EQ(kdMemcGetPathName(&info, path, 0), 1);
  EXPECT_STREQ(path, "/BASLUS-99999GAME/icon.sys");
  ASSERT_EQ(kdMemcGetPathName(&info, path, 17), 1);
  EXPECT_STREQ(path, "/BASLUS-99999GAME");
  EXPECT_EQ(kdMemcGetPathName(&info, path, 5), 0);   // no name
  EXPECT_EQ(kdMemcGetPathName(&info, path, 18), 0);  // no such row
  for (auto request : {+[](KdMcInfo*) { return KdMemcGetInfo(nullptr); },
                       +[](KdMcInfo*) { return KdMemcCheckDir(nullptr); },
                       +[](KdMcInfo*) { return KdMemcFormat(nullptr); },
                       +[](KdMcInfo*) { return KdMemcWrite(nullptr, 4, 4, 0); },
                       +[](KdMcInfo*) { return KdMemcDelete(nullptr, 17); }})
    EXPECT_EQ(request(nullptr), -1);
}

TEST_F(KdMemcardTest, UnformatRunsTheFormatPhasesWithTheUnformatCall) {
  // No request starts an unformat; its waiting routine runs an operation set up by hand.
  info.proc.cmd = KD_MC_CMD_UNFORMAT;
  info.proc.phase = 0;
  EXPECT_EQ(Block(), 1);
  EXPECT_EQ(Calls("unformat -> 0").size(), 1u);
  EXPECT_FALSE(fs::exists(root + "/port0/formatted"));
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOFORMAT);
}

TEST_F(KdMemcardTest, CardCheckReportsANewCardThenTheSameCard) {
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(KdMemcGetInfo(&info), -2);  // answer pending
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(info.state, -1);  // first look: exchanged
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(info.state, 0);
  EXPECT_EQ(info.type, 2);
  EXPECT_EQ(info.format, 1);
  EXPECT_EQ(info.free, 8191);
  // A size the card cannot hold.
  info.size = 8192 * 1024;
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOSPACE);
  // An empty slot.
  info.size = 0;
  KdMemcSetPort(&info, 1, 0);
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_INFO);
}

TEST_F(KdMemcardTest, UnformattedCardIsAskedFourTimesThenFormatted) {
  ASSERT_TRUE(iop::McCreateCard(0, false));
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOFORMAT);  // a newly inserted unformatted card
  EXPECT_EQ(info.state, -1);
  trace.clear();
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOFORMAT);
  EXPECT_EQ(Calls("getinfo").size(), 4u);
  // Writing fails at the card check; formatting goes ahead.
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOFORMAT);
  ASSERT_EQ(KdMemcFormat(&info), 0);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Calls("format -> 0").size(), 1u);
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(info.format, 1);
}

TEST_F(KdMemcardTest, NewSaveWritesIconSysTheIconsAndTheDataFileInOrder) {
  ASSERT_EQ(KdMemcCheckDir(&info), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
  trace.clear();
  ASSERT_EQ(KdMemcWrite(&info, 4, 6, 0), 0);
  int frames = 0;
  int r = 0;
  while ((r = KdMemcSync(&info, 1)) == 0 && frames < 1000) ++frames;
  EXPECT_EQ(r, 1);
  EXPECT_GT(frames, 20);  // one library call per step, each finishing a frame later
  std::string d = std::string("/") + kDir;
  const std::vector<std::string> opens = {
      "open " + d + "/icon.sys -> 0", "open " + d + "/view.ico -> 0", "open " + d + "/copy.ico -> 0",
      "open " + d + "/del.ico -> 0", "open " + d + "/" + kDir + " -> 0", "open " + d + "/extra.dat -> 0"};
  EXPECT_EQ(Calls("open"), opens);
  EXPECT_EQ(Calls("mkdir"), std::vector<std::string>{"mkdir " + d + " -> 0"});
  EXPECT_EQ(Calls("write")[0], "write 964 -> 964");
  EXPECT_EQ(ReadHostFile(Save("icon.sys")).substr(0, 4), "PS2D");
  EXPECT_EQ(ReadHostFile(Save("icon.sys")).size(), 964u);
  EXPECT_EQ(ReadHostFile(Save("view.ico")), icons[0]);
  EXPECT_EQ(ReadHostFile(Save(kDir)), data);
  EXPECT_EQ(ReadHostFile(Save("extra.dat")), extra);
  ASSERT_EQ(KdMemcCheckDir(&info), 0);
  EXPECT_EQ(Block(), 1);
  // Writing again over the existing save opens the files without creating them.
  data.assign(3000, 'N');
  trace.clear();
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Block(), 1);
  EXPECT_EQ(Calls("open"), std::vector<std::string>{"open " + d + "/" + kDir + " -> 0"});
  EXPECT_EQ(ReadHostFile(Save(kDir)), data);
}

TEST_F(KdMemcardTest, WithoutTheCreateBitAMissingSaveFailsUntouched) {
  info.attr = 6;
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
  EXPECT_FALSE(fs::exists(Card(kDir)));
  // Mode non-zero skips the checks: the missing directory still fails the write with -4.
  info.attr = 7;
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 1), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
  EXPECT_FALSE(fs::exists(Card(kDir)));
}

TEST_F(KdMemcardTest, FullCardFailsBeforeAnythingIsCreated) {
  iop::McInjectFault(0, iop::McFault::kFull);
  trace.clear();
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOSPACE);
  EXPECT_TRUE(Calls("mkdir").empty());
  EXPECT_TRUE(Calls("open").empty());
  EXPECT_FALSE(fs::exists(Card(kDir)));
  // The same with a data file larger than the free space.
  iop::McClearFaults(0);
  std::vector<char> huge(8192 * 1024);
  rows[4].buffer = huge.data();
  rows[4].size = static_cast<s32>(huge.size());
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOSPACE);
  EXPECT_FALSE(fs::exists(Card(kDir)));
}

TEST_F(KdMemcardTest, ExchangedCardStopsAWriteUnlessAllowedButNotARead) {
  ASSERT_EQ(WriteNewSave(), 1);
  iop::McInjectFault(0, iop::McFault::kExchanged);
  info.attr = KD_MC_ATTR_CREATE | KD_MC_ATTR_ICON;
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_EXCHANGED);
  EXPECT_EQ(info.state, -1);
  iop::McInjectFault(0, iop::McFault::kExchanged);
  std::vector<char> buf(data.size());
  ASSERT_EQ(KdMemcRead(&info, buf.data(), 4), 0);
  EXPECT_EQ(Block(), 1);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), data);
}

TEST_F(KdMemcardTest, ReadsOneNamedFile) {
  ASSERT_EQ(WriteNewSave(), 1);
  std::vector<char> buf(icons[1].size());
  ASSERT_EQ(KdMemcRead(&info, buf.data(), 2), 0);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), icons[1]);
  EXPECT_EQ(KdMemcRead(&info, buf.data(), 5), -1);  // row without a name: nothing starts
  EXPECT_EQ(info.proc.cmd, KD_MC_CMD_NONE);
  // A missing file and a file shorter than the save expects both fail.
  ASSERT_EQ(KdMemcRead(&info, buf.data(), 6), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
  std::ofstream(Save("view.ico"), std::ios::binary | std::ios::trunc) << "short";
  trace.clear();
  ASSERT_EQ(KdMemcRead(&info, buf.data(), 1), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
  EXPECT_EQ(info.proc.handle, -1);
  EXPECT_EQ(Calls("close").size(), 1u);  // the file was closed before failing
}

TEST_F(KdMemcardTest, ReadSucceedsOnlyForAFileOfExactlyTheExpectedSize) {
  ASSERT_EQ(WriteNewSave(), 1);
  const struct {
    const char* what;
    size_t size;
    int sync;
  } cases[] = {{"one byte short", 199, -1}, {"exact", 200, 1}, {"one byte long", 201, -1}, {"double", 400, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(Save("copy.ico"), std::ios::binary | std::ios::trunc) << std::string(c.size, 'c');
    std::vector<char> buf(icons[1].size(), 'x');
    ASSERT_EQ(KdMemcRead(&info, buf.data(), 2), 0);
    EXPECT_EQ(Block(), c.sync);
    EXPECT_EQ(info.error, c.sync == 1 ? KD_MC_ERR_NONE : KD_MC_ERR_NOENTRY);
    EXPECT_EQ(info.proc.handle, -1);
  }
}

TEST_F(KdMemcardTest, DeleteAllRemovesTheRestWhenAFileIsAlreadyGone) {
  ASSERT_EQ(WriteNewSave(), 1);
  ASSERT_TRUE(fs::remove(Save("copy.ico")));
  ASSERT_EQ(KdMemcDelete(&info, 17), 0);
  EXPECT_EQ(Poll(), 1);
  EXPECT_FALSE(fs::exists(Card(kDir)));
  // icon.sys, the three icons, the data file, the named row 6 that was never written, then the
  // directory.
  EXPECT_EQ(Calls("delete").size(), 7u);
  EXPECT_EQ(Calls("delete").back(), std::string("delete /") + kDir + " -> 0");
  // Nothing left to delete.
  ASSERT_EQ(KdMemcDelete(&info, 17), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
}

TEST_F(KdMemcardTest, SingleDeletesTouchOnlyTheNamedRow) {
  ASSERT_EQ(WriteNewSave(), 1);
  rows[6] = {"extra.dat", extra.data(), static_cast<s32>(extra.size())};
  ASSERT_EQ(KdMemcWrite(&info, 6, 6, 0), 0);
  ASSERT_EQ(Block(), 1);
  ASSERT_TRUE(fs::exists(Save("extra.dat")));
  // Row 5 has no name: refused, and the next named row (6) is not deleted in its place.
  EXPECT_EQ(KdMemcDelete(&info, 5), -1);
  EXPECT_EQ(info.proc.cmd, KD_MC_CMD_NONE);
  EXPECT_EQ(KdMemcSync(&info, 0), 0);
  EXPECT_TRUE(fs::exists(Save("extra.dat")));
  EXPECT_EQ(KdMemcDelete(&info, 18), -1);
  ASSERT_EQ(KdMemcDelete(&info, 6), 0);
  EXPECT_EQ(Block(), 1);
  EXPECT_FALSE(fs::exists(Save("extra.dat")));
  EXPECT_TRUE(fs::exists(Save(kDir)));
  // A single file that is already gone is an error.
  ASSERT_EQ(KdMemcDelete(&info, 6), 0);
  EXPECT_EQ(Block(), -1);
  EXPECT_EQ(info.error, KD_MC_ERR_NOENTRY);
}

TEST_F(KdMemcardTest, RefusedRequestsLeaveTheRunningOperationAlone) {
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(KdMemcSync(&info, 1), 0);
  KdMcProc before = info.proc;
  KdMcInfo copy = info;
  EXPECT_EQ(KdMemcCheckDir(&info), -2);
  EXPECT_EQ(KdMemcFormat(&info), -2);
  EXPECT_EQ(KdMemcWrite(&info, 6, 6, 1), -2);
  EXPECT_EQ(KdMemcDelete(&info, 17), -2);
  std::vector<char> buf(10);
  EXPECT_EQ(KdMemcRead(&info, buf.data(), 4), -2);
  EXPECT_EQ(KdMemcGetInfo(&info), -2);
  EXPECT_EQ(std::memcmp(&before, &info.proc, sizeof before), 0);
  EXPECT_EQ(info.file_no, copy.file_no);
  EXPECT_EQ(info.end_file_no, copy.end_file_no);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(ReadHostFile(Save(kDir)), data);
  // The refused card check left no pending mark: later checks run.
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Poll(), 1);
}

TEST_F(KdMemcardTest, WriteWithModeSetGoesStraightToTheFile) {
  ASSERT_EQ(WriteNewSave(), 1);
  data.assign(3000, 'M');
  trace.clear();
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 1), 0);
  EXPECT_EQ(Poll(), 1);
  // No card check and no directory query: the file's own query, then open, write, close.
  const std::string file = std::string("/") + kDir + "/" + kDir;
  EXPECT_EQ(trace, (std::vector<std::string>{"getdir " + file + " -> 1", "open " + file + " -> 0",
                                             "write 3000 -> 3000", "close -> 0"}));
  EXPECT_EQ(ReadHostFile(Save(kDir)), data);
}

TEST_F(KdMemcardTest, CardChecksThatCannotBeIssuedReportTheRegistrationError) {
  struct Case {
    const char* what;
    int port;
    bool library_ended;
    bool library_busy;
    s32 error;
  };
  const Case cases[] = {
      {"library not started", 0, true, false, sceMcIssueNotInit},
      {"no such port", 2, false, false, sceMcIssueBadArg},
      {"another request still registered", 0, false, true, KD_MC_ERR_ISSUE_210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.library_ended) KdMemcEnd();
    if (c.library_busy) {
      ASSERT_EQ(sceMcGetInfo(1, 0, nullptr, nullptr, nullptr), 0);
    }
    KdMemcSetPort(&info, c.port, 0);
    // The request itself is refused with the outcome set, and nothing runs.
    EXPECT_EQ(KdMemcGetInfo(&info), -1);
    EXPECT_EQ(info.result, -1);
    EXPECT_EQ(info.error, c.error);
    EXPECT_EQ(KdMemcSync(&info, 1), 0);
    // Inside an operation the same failure ends the operation.
    ASSERT_EQ(KdMemcCheckDir(&info), 0);
    EXPECT_EQ(KdMemcSync(&info, 1), -1);
    EXPECT_EQ(info.error, c.error);
    EXPECT_EQ(info.proc.cmd, KD_MC_CMD_NONE);
    // No pending mark is left behind: once the library is free the check runs.
    int cmd = 0, res = 0;
    if (c.library_busy) {
      ASSERT_EQ(sceMcSync(sceMcSyncWait, &cmd, &res), sceMcExecFinish);
    }
    if (c.library_ended) {
      ASSERT_EQ(KdMemcInit(), 0);
    }
    KdMemcSetPort(&info, 0, 0);
    ASSERT_EQ(KdMemcGetInfo(&info), 0);
    EXPECT_EQ(Block(), 1);
  }
}

TEST_F(KdMemcardTest, ALostCompletionFailsTheOperationWith999) {
  ASSERT_EQ(WriteNewSave(), 1);
  std::vector<char> buf(data.size());
  struct Case {
    const char* what;
    bool read;  // else a card check
  };
  const Case cases[] = {{"card check", false}, {"read, waiting for the file query", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.read) {
      ASSERT_EQ(KdMemcRead(&info, buf.data(), 4), 0);
      int guard = 0;
      while (!(info.proc.phase == KD_MC_PHASE_WAIT && info.proc.old_phase == 5) && guard++ < 100)
        ASSERT_EQ(KdMemcSync(&info, 1), 0);
    } else {
      ASSERT_EQ(KdMemcGetInfo(&info), 0);
    }
    // Someone else collects the answer: the layer's completion query finds nothing registered.
    int cmd = 0, res = 0;
    ASSERT_EQ(sceMcSync(sceMcSyncWait, &cmd, &res), sceMcExecFinish);
    EXPECT_EQ(KdMemcSync(&info, 1), -1);
    EXPECT_EQ(info.result, -1);
    EXPECT_EQ(info.error, KD_MC_ERR_SYNC);
    EXPECT_EQ(info.proc.cmd, KD_MC_CMD_NONE);
    EXPECT_EQ(info.proc.cmd_sw, 0);
  }
  ASSERT_EQ(KdMemcGetInfo(&info), 0);
  EXPECT_EQ(Block(), 1);
}

TEST_F(KdMemcardTest, NamesThatLeaveTheCardAreRefused) {
  for (const char* name : {"../outside", "a/b", "..", "bad\x01name", "0123456789012345678901234567890123"}) {
    rows[4].name = name;
    ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0) << name;
    EXPECT_EQ(Block(), -1) << name;
    EXPECT_NE(info.error, 0) << name;
  }
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(fs::exists(root + "/port0/outside"));
  EXPECT_FALSE(fs::exists(root + "/outside"));
}

// The save folder on the card is a link to a folder elsewhere: deleting the save removes nothing
// there, and a new save is not written through it.
TEST_F(KdMemcardTest, ALinkedSaveFolderIsNeverDeletedOrWrittenThrough) {
  const std::string outside = root + "/elsewhere";
  ASSERT_TRUE(fs::create_directory(outside));
  const std::vector<std::string> files = {"icon.sys", "view.ico", "copy.ico", "del.ico", kDir};
  for (const std::string& f : files) std::ofstream(outside + "/" + f) << "keep " << f;
  ASSERT_EQ(::symlink(outside.c_str(), Card(kDir).c_str()), 0);
  ASSERT_EQ(KdMemcDelete(&info, 17), 0);
  EXPECT_EQ(Block(), -1);
  ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
  EXPECT_EQ(Block(), -1);
  for (const std::string& f : files) {
    std::ifstream in(outside + "/" + f);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep " + f);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 5);
}

// A save that fails once its file is open (card pulled, write error, or the room gone after the
// check) leaves the previous save byte for byte, whether the new one is shorter, as long or
// longer; the open replaces nothing by itself.
TEST_F(KdMemcardTest, ASaveThatFailsMidWayKeepsThePreviousSaveWhateverTheSizes) {
  ASSERT_EQ(WriteNewSave(), 1);
  const std::string previous = data;
  struct Case {
    const char* what;
    iop::McFault fault;
    size_t size;
    s32 error;
  };
  const Case cases[] = {
      {"pulled, shorter", iop::McFault::kRemoved, 1000, sceMcResNoCard},
      {"pulled, same size", iop::McFault::kRemoved, 3000, sceMcResNoCard},
      {"pulled, longer", iop::McFault::kRemoved, 5000, sceMcResNoCard},
      {"write error, shorter", iop::McFault::kWriteError, 1000, sceMcResFailWrite},
      {"write error, same size", iop::McFault::kWriteError, 3000, sceMcResFailWrite},
      {"write error, longer", iop::McFault::kWriteError, 5000, sceMcResFailWrite},
      {"card filled after the check, longer", iop::McFault::kFull, 5000, KD_MC_ERR_NOSPACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data.assign(c.size, 'X');
    rows[4].size = static_cast<s32>(data.size());
    rows[4].buffer = data.data();
    ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
    // Step until the data file's write has been issued, then pull the card (or break it).
    int guard = 0;
    while (!(info.proc.phase == KD_MC_PHASE_WAIT && info.proc.old_phase == 7) && guard++ < 100)
      ASSERT_EQ(KdMemcSync(&info, 1), 0);
    iop::McInjectFault(0, c.fault);
    EXPECT_EQ(Poll(), -1);
    EXPECT_EQ(info.error, c.error);
    EXPECT_EQ(info.proc.handle, -1);
    EXPECT_EQ(ReadHostFile(Save(kDir)), previous);
    iop::McClearFaults(0);
  }
}

// A longer save the card has no room for is refused before its file is opened: the growth over
// the previous file is what must fit. A shorter one, or one whose growth fits, still replaces it.
TEST_F(KdMemcardTest, ASaveThatCannotGrowIsRefusedBeforeItsFileIsOpened) {
  data.assign(2000, 'D');
  rows[4] = {kDir, data.data(), static_cast<s32>(data.size())};
  ASSERT_EQ(WriteNewSave(), 1);
  const std::string previous = data;
  struct Case {
    const char* what;
    s64 free_kb;
    size_t size;
    bool stored;
  } cases[] = {
      {"full card, 2000 over 5000 bytes", 0, 5000, false},
      {"two clusters free, three needed", 2, 5000, false},
      {"three clusters free, three needed", 3, 5000, true},
      {"full card, shorter save", 0, 1000, true},
      {"full card, longer within its clusters", 0, 2048, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Start each case from the 2000-byte save.
    data = previous;
    rows[4] = {kDir, data.data(), static_cast<s32>(data.size())};
    iop::McClearFaults(0);
    ASSERT_EQ(WriteNewSave(), 1);
    iop::McSetFreeLimit(0, c.free_kb);
    std::string next(c.size, 'N');
    rows[4] = {kDir, next.data(), static_cast<s32>(next.size())};
    trace.clear();
    ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
    EXPECT_EQ(Block(), c.stored ? 1 : -1);
    if (c.stored) {
      EXPECT_EQ(ReadHostFile(Save(kDir)), next);
    } else {
      EXPECT_EQ(info.error, KD_MC_ERR_NOSPACE);
      EXPECT_TRUE(Calls("open").empty());
      EXPECT_EQ(ReadHostFile(Save(kDir)), previous);
    }
  }
}

}  // namespace

namespace {

// A save of another size over an existing one replaces it whole: the file holds exactly the new
// bytes and reads back, shorter or longer; one of the same size is written over in place.
TEST_F(KdMemcardTest, ASaveOfAnotherSizeOverAnExistingOneReadsBack) {
  ASSERT_EQ(WriteNewSave(), 1);
  const struct {
    const char* what;
    size_t size;
    char fill;
  } cases[] = {{"shorter", 1000, 'S'}, {"longer", 2500, 'L'}, {"the same size", 2500, 'M'}, {"much longer", 5000, 'X'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    data.assign(c.size, c.fill);
    rows[4] = {kDir, data.data(), static_cast<s32>(data.size())};
    ASSERT_EQ(KdMemcWrite(&info, 4, 4, 0), 0);
    ASSERT_EQ(Block(), 1);
    EXPECT_EQ(ReadHostFile(Save(kDir)), data);
    std::vector<char> buf(data.size(), '?');
    ASSERT_EQ(KdMemcRead(&info, buf.data(), 4), 0);
    EXPECT_EQ(Block(), 1);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), data);
  }
}

}  // namespace
