// libmc stand-in: asynchronous requests, result codes, names confined to the card, cluster
// accounting, writes that replace a file only when it is closed, and the injected faults.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "iop/libmc.h"
#include "smoke/run_support.h"
#include "support/host_rights.h"

namespace {

namespace fs = std::filesystem;

std::string ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class McLibTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mc_lib_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    // A folder outside the card that links on the card point to; nothing may reach it.
    std::string outside_tmpl = (fs::temp_directory_path() / "mc_lib_outside_XXXXXX").string();
    ASSERT_NE(::mkdtemp(outside_tmpl.data()), nullptr);
    outside = outside_tmpl;
    std::ofstream(outside + "/passwd") << "outside";
    iop::McReset();
    iop::McSetRoot(root);
    ASSERT_TRUE(iop::McCreateCard(0, true));
    ASSERT_EQ(sceMcInit(), 0);
  }
  void TearDown() override {
    sceMcEnd();
    iop::McReset();
    iop::McSetRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(outside, ec);
  }
  // Waits for the registered request; returns its result.
  int Wait(int expected_cmd = 0) {
    int cmd = -1, result = 0;
    EXPECT_EQ(sceMcSync(sceMcSyncWait, &cmd, &result), sceMcExecFinish);
    if (expected_cmd) {
      EXPECT_EQ(cmd, expected_cmd);
    }
    return result;
  }
  int Call(int issued) {
    EXPECT_EQ(issued, 0);
    return issued == 0 ? Wait() : issued;
  }
  std::string Data(const std::string& rel) { return root + "/port0/data/" + rel; }
  // Writes a whole file: open, write, close.
  void Store(const char* path, const std::string& bytes) {
    int fd = Call(sceMcOpen(0, 0, path, SCE_RDWR | SCE_CREAT | SCE_TRUNC));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Call(sceMcWrite(fd, bytes.data(), static_cast<int>(bytes.size()))), static_cast<int>(bytes.size()));
    ASSERT_EQ(Call(sceMcClose(fd)), 0);
  }
  std::string root;
  std::string outside;
};

TEST_F(McLibTest, RequestsFinishOnALaterSyncOneAtATime) {
  int type = -1, free = -1, format = -1, cmd = 0, result = 0;
  EXPECT_EQ(sceMcSync(sceMcSyncPoll, &cmd, &result), sceMcExecIdle);
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  EXPECT_EQ(sceMcGetInfo(1, 0, &type, &free, &format), sceMcIssueBusy);
  EXPECT_EQ(sceMcSync(sceMcSyncPoll, &cmd, &result), sceMcExecRun);
  EXPECT_EQ(type, -1);  // written on completion only
  EXPECT_EQ(sceMcSync(sceMcSyncPoll, &cmd, &result), sceMcExecFinish);
  EXPECT_EQ(cmd, sceMcFuncNoCardInfo);
  EXPECT_EQ(result, sceMcResChangedCard);  // first look at this card
  EXPECT_EQ(type, sceMcTypePS2);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(free, 8191);  // 8 MB less the root's entry cluster
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(sceMcFuncNoCardInfo), sceMcResSucceed);
  // An empty slot and an unformatted card.
  ASSERT_EQ(sceMcGetInfo(1, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(), sceMcResNoCard);
  EXPECT_EQ(type, sceMcTypeNoCard);
  ASSERT_TRUE(iop::McCreateCard(1, false));
  ASSERT_EQ(sceMcGetInfo(1, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(), sceMcResNoFormat);
  ASSERT_EQ(sceMcGetInfo(1, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(), sceMcResSucceed);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(Call(sceMcOpen(1, 0, "/A", SCE_RDONLY)), sceMcResNoFormat);
  EXPECT_EQ(Call(sceMcFormat(1, 0)), 0);
  EXPECT_EQ(Call(sceMcMkdir(1, 0, "/A")), 0);
  sceMcEnd();
  EXPECT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), sceMcIssueNotInit);
}

TEST_F(McLibTest, NamesAreConfinedToTheCard) {
  const char* bad[] = {
      "/../escape", "/a/../../escape", "/..", "/.", "/a/b/c", "//a", "/a/", "/a\x01" "b",
      "/0123456789012345678901234567890123",  // 32 bytes
      "/a*", nullptr,
  };
  for (const char* name : bad) {
    EXPECT_EQ(sceMcOpen(0, 0, name, SCE_RDWR | SCE_CREAT), sceMcIssueBadArg) << (name ? name : "null");
    EXPECT_EQ(sceMcMkdir(0, 0, name), sceMcIssueBadArg) << (name ? name : "null");
    EXPECT_EQ(sceMcDelete(0, 0, name), sceMcIssueBadArg) << (name ? name : "null");
  }
  EXPECT_EQ(sceMcOpen(0, 0, "/a", 0), sceMcIssueBadArg);  // no access mode
  EXPECT_EQ(sceMcGetInfo(2, 0, nullptr, nullptr, nullptr), sceMcIssueBadArg);
  EXPECT_EQ(sceMcGetInfo(0, 1, nullptr, nullptr, nullptr), sceMcIssueBadArg);
  EXPECT_TRUE(iop::McValidName("0123456789012345678901234567890", false));  // 31 bytes
  EXPECT_FALSE(fs::exists(root + "/port0/escape"));
  EXPECT_FALSE(fs::exists(root + "/escape"));
  // A link planted in the card folder is never followed: what lies beyond it cannot be read.
  ASSERT_EQ(::symlink(outside.c_str(), Data("LINK").c_str()), 0);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/LINK/passwd", SCE_RDONLY)), sceMcResFailRead);
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/LINK")), sceMcResDeniedPermit);
  EXPECT_EQ(ReadHostFile(outside + "/passwd"), "outside");
}

// Links anywhere on a card (a save folder, a file in it, the folder of files being written) lead
// to a folder outside the card; no request reads, writes, lists or deletes through them.
TEST_F(McLibTest, LinksAnywhereOnTheCardAreNeverFollowed) {
  std::ofstream(outside + "/icon.sys") << "outside icon";
  std::ofstream(outside + "/write.tmp") << "outside tmp";
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  Store("/SAVE/real", "real");
  ASSERT_EQ(::symlink(outside.c_str(), Data("LINKED").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/passwd").c_str(), Data("SAVE/file").c_str()), 0);
  auto OutsideIntact = [&] {
    EXPECT_EQ(ReadHostFile(outside + "/passwd"), "outside");
    EXPECT_EQ(ReadHostFile(outside + "/icon.sys"), "outside icon");
    EXPECT_EQ(ReadHostFile(outside + "/write.tmp"), "outside tmp");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 3);
  };
  // Through a linked save folder: its files are there but cannot be read, and are not deleted.
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/LINKED/icon.sys")), sceMcResDeniedPermit);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/LINKED/icon.sys", SCE_RDONLY)), sceMcResFailRead);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/LINKED/new", SCE_RDWR | SCE_CREAT)), sceMcResFailRead);
  sceMcTblGetDir t[8];
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/LINKED/*", 0, 8, t)), sceMcResFailRead);
  // The linked folder is not listed as a save folder; a linked file is not listed at all.
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/*", 0, 8, t)), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(t[0].EntryName), "SAVE");
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE/*", 0, 8, t)), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(t[2].EntryName), "real");
  // A linked file is neither read, nor written through, nor deleted through: to the card it is
  // an entry it cannot read.
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/file", SCE_RDONLY)), sceMcResFailRead);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/file", SCE_RDWR | SCE_TRUNC)), sceMcResFailRead);
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/SAVE/file")), sceMcResDeniedPermit);
  OutsideIntact();
  // The folder of files being written is a link: the save goes through a real folder instead.
  fs::remove_all(root + "/port0/tmp");
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/port0/tmp").c_str()), 0);
  Store("/SAVE/real", "second");
  EXPECT_EQ(ReadHostFile(Data("SAVE/real")), "second");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root + "/port0/tmp")));
  OutsideIntact();
  // A formatted card loses its own files only.
  EXPECT_EQ(Call(sceMcFormat(0, 0)), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Data("LINKED"))));
  OutsideIntact();
  // A linked data folder is no card file system at all.
  fs::remove_all(Data(""));
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/port0/data").c_str()), 0);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/icon.sys", SCE_RDONLY)), sceMcResNoFormat);
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/icon.sys")), sceMcResNoFormat);
  EXPECT_EQ(Call(sceMcFormat(0, 0)), 0);
  OutsideIntact();
}

TEST_F(McLibTest, FilesReplaceTheirPreviousContentsOnlyWhenClosed) {
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  EXPECT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), sceMcResNoEntry);
  Store("/SAVE/data", "first save");
  EXPECT_EQ(ReadHostFile(Data("SAVE/data")), "first save");
  // Read-write without truncation overwrites in place, as the card does.
  int fd = Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDWR));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Call(sceMcWrite(fd, "SECOND", 6)), 6);
  EXPECT_EQ(ReadHostFile(Data("SAVE/data")), "first save");  // not yet
  ASSERT_EQ(Call(sceMcClose(fd)), 0);
  EXPECT_EQ(ReadHostFile(Data("SAVE/data")), "SECONDsave");
  // Reading back.
  char buf[32] = {};
  fd = Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDONLY));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Call(sceMcRead(fd, buf, sizeof buf)), 10);
  EXPECT_EQ(std::string(buf), "SECONDsave");
  EXPECT_EQ(Call(sceMcWrite(fd, "x", 1)), sceMcResDeniedPermit);
  ASSERT_EQ(Call(sceMcClose(fd)), 0);
  // The card is taken out while a new version is being written: the old one stays whole.
  fd = Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDWR | SCE_TRUNC));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Call(sceMcWrite(fd, "third", 5)), 5);
  ASSERT_EQ(sceMcClose(fd), 0);
  iop::McInjectFault(0, iop::McFault::kRemoved);
  EXPECT_EQ(Wait(), sceMcResNoCard);
  EXPECT_EQ(ReadHostFile(Data("SAVE/data")), "SECONDsave");
  iop::McClearFaults(0);
  int type = 0, free = 0, format = 0;
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(), sceMcResChangedCard);  // back in: seen as a new card
  // A failing store keeps the old contents too.
  fd = Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDWR | SCE_TRUNC));
  ASSERT_EQ(Call(sceMcWrite(fd, "fourth", 6)), 6);
  iop::McInjectFault(0, iop::McFault::kWriteError);
  EXPECT_EQ(Call(sceMcClose(fd)), sceMcResFailWrite);
  EXPECT_EQ(ReadHostFile(Data("SAVE/data")), "SECONDsave");
  // A new file appears only when it is closed.
  fd = Call(sceMcOpen(0, 0, "/SAVE/new", SCE_WRONLY | SCE_CREAT));
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fs::exists(Data("SAVE/new")));
  ASSERT_EQ(Call(sceMcClose(fd)), 0);
  EXPECT_TRUE(fs::exists(Data("SAVE/new")));
  EXPECT_FALSE(fs::exists(root + "/port0/tmp/write.tmp"));
}

// A truncating open replaces the file only through a write that succeeded: a write refused for
// room or failing, a card pulled, or no write at all leave the previous file as it was, whether
// the new contents are shorter or longer.
TEST_F(McLibTest, ATruncatingOpenReplacesTheFileOnlyAfterASuccessfulWrite) {
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  const std::string previous(3000, 'p');
  struct Case {
    const char* what;
    size_t size;
    std::function<void()> fault;  // after the open, before the write
    int write;                    // the write's result (0: the bytes written)
    int close;
    bool replaced;
  } cases[] = {
      {"longer, card full", 5000, [] { iop::McInjectFault(0, iop::McFault::kFull); }, sceMcResFullDevice, 0, false},
      {"longer, write error", 5000, [] { iop::McInjectFault(0, iop::McFault::kWriteError); }, sceMcResFailWrite, 0,
       false},
      {"shorter, write error", 1000, [] { iop::McInjectFault(0, iop::McFault::kWriteError); }, sceMcResFailWrite, 0,
       false},
      {"shorter, card pulled", 1000, [] { iop::McInjectFault(0, iop::McFault::kRemoved); }, -1, sceMcResNoCard, false},
      {"longer, no write", 5000, nullptr, -1, 0, false},
      {"shorter, card full", 1000, [] { iop::McInjectFault(0, iop::McFault::kFull); }, 0, 0, true},
      {"empty, written with no bytes", 0, nullptr, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iop::McClearFaults(0);
    int type = 0, free = 0, format = 0;
    ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
    Wait();
    Store("/SAVE/data", previous);
    int fd = Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDWR | SCE_TRUNC));
    ASSERT_GE(fd, 0);
    if (c.fault) c.fault();
    const std::string next(c.size, 'n');
    if (c.write != -1) {
      const int r = Call(sceMcWrite(fd, next.data(), static_cast<int>(next.size())));
      EXPECT_EQ(r, c.write == 0 ? static_cast<int>(next.size()) : c.write);
    }
    if (c.close == sceMcResNoCard) {
      EXPECT_EQ(sceMcClose(fd), sceMcIssueBadArg);  // the pulled card ended the handle
    } else {
      EXPECT_EQ(Call(sceMcClose(fd)), c.close);
    }
    EXPECT_TRUE(ReadHostFile(Data("SAVE/data")) == (c.replaced ? next : previous));
  }
}

TEST_F(McLibTest, FreeSpaceCountsClustersAndAFullCardRefusesGrowth) {
  auto Free = [&] {
    int type = 0, free = 0, format = 0;
    EXPECT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
    Wait();
    return free;
  };
  int before = Free();
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  Store("/SAVE/a", std::string(1025, 'a'));  // two clusters
  // Two 512-byte entries per cluster: the root grows to 3 entries (one more cluster), the new
  // directory holds 3 entries (two clusters) and the file takes two.
  EXPECT_EQ(Free(), before - 1 - 2 - 2);
  iop::McInjectFault(0, iop::McFault::kFull);
  EXPECT_EQ(Free(), 0);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/b", SCE_RDWR | SCE_CREAT)), sceMcResFullDevice);
  int fd = Call(sceMcOpen(0, 0, "/SAVE/a", SCE_RDWR));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Call(sceMcWrite(fd, "b", 1)), 1);  // within its clusters
  std::string more(2048, 'c');
  EXPECT_EQ(Call(sceMcWrite(fd, more.data(), 2048)), sceMcResFullDevice);
  ASSERT_EQ(Call(sceMcClose(fd)), 0);
  iop::McClearFaults(0);
  EXPECT_EQ(Free(), before - 5);
}

TEST_F(McLibTest, AFreeLimitCapsTheReportedSpaceAndTheWrites) {
  auto Free = [&] {
    int type = 0, free = 0, format = 0;
    EXPECT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
    Wait();
    return free;
  };
  const int before = Free();
  iop::McSetFreeLimit(0, 369);
  EXPECT_EQ(Free(), 369);
  iop::McSetFreeLimit(0, 1 << 20);  // more than the card has: the card's own count
  EXPECT_EQ(Free(), before);
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  iop::McSetFreeLimit(0, 2);
  int fd = Call(sceMcOpen(0, 0, "/SAVE/a", SCE_RDWR | SCE_CREAT));
  ASSERT_GE(fd, 0);
  std::string three(3 * 1024, 'c');
  EXPECT_EQ(Call(sceMcWrite(fd, three.data(), 3 * 1024)), sceMcResFullDevice);
  EXPECT_EQ(Call(sceMcWrite(fd, three.data(), 2 * 1024)), 2 * 1024);
  ASSERT_EQ(Call(sceMcClose(fd)), 0);
  iop::McSetFreeLimit(0, 0);
  EXPECT_EQ(Free(), 0);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/b", SCE_RDWR | SCE_CREAT)), sceMcResFullDevice);
  iop::McSetFreeLimit(0, -1);
  EXPECT_EQ(Free(), before - 1 - 2 - 2);  // the root's new entry, the folder of 3 entries, the file
  iop::McSetFreeLimit(0, 10);
  iop::McClearFaults(0);
  EXPECT_EQ(Free(), before - 1 - 2 - 2);
}

TEST_F(McLibTest, DirectoryListingsAndDeletes) {
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  Store("/SAVE/b.dat", "bb");
  Store("/SAVE/a.dat", "a");
  Store("/SAVE/icon.sys", std::string(964, 'i'));
  sceMcTblGetDir t[8];
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE", 0, 1, t)), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(t[0].EntryName), "SAVE");
  EXPECT_TRUE(t[0].AttrFile & sceMcFileAttrSubdir);
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/NONE", 0, 1, t)), 0);
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/NONE/x", 0, 1, t)), sceMcResNoEntry);
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE/*.dat", 0, 8, t)), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(t[0].EntryName), "a.dat");
  EXPECT_EQ(t[1].FileSizeByte, 2u);
  EXPECT_TRUE(t[1].AttrFile & sceMcFileAttrFile);
  // "." and ".." lead a folder's full listing; a listing continues where it stopped.
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE/*", 0, 3, t)), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(t[0].EntryName), ".");
  EXPECT_STREQ(reinterpret_cast<char*>(t[2].EntryName), "a.dat");
  EXPECT_EQ(Call(sceMcGetDir(0, 0, nullptr, 1, 8, t)), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(t[1].EntryName), "icon.sys");
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/SAVE")), sceMcResNotEmpty);
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/SAVE/zzz")), sceMcResNoEntry);
  for (const char* f : {"/SAVE/a.dat", "/SAVE/b.dat", "/SAVE/icon.sys"}) EXPECT_EQ(Call(sceMcDelete(0, 0, f)), 0);
  EXPECT_EQ(Call(sceMcDelete(0, 0, "/SAVE")), 0);
  EXPECT_FALSE(fs::exists(Data("SAVE")));
}

TEST_F(McLibTest, FaultsEndOpenFilesAndUnformatTheCard) {
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  int fd = Call(sceMcOpen(0, 0, "/SAVE/x", SCE_RDWR | SCE_CREAT));
  ASSERT_GE(fd, 0);
  iop::McInjectFault(0, iop::McFault::kExchanged);
  EXPECT_EQ(sceMcWrite(fd, "x", 1), sceMcIssueBadArg);  // the handle ended with the card
  int type = 0, free = 0, format = 0;
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(), sceMcResChangedCard);
  iop::McInjectFault(0, iop::McFault::kUnformatted);
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  EXPECT_EQ(Wait(), sceMcResSucceed);
  EXPECT_EQ(format, 0);
  EXPECT_FALSE(fs::exists(Data("SAVE")));
  iop::McInjectFault(0, iop::McFault::kRemoved);
  EXPECT_EQ(Call(sceMcFormat(0, 0)), sceMcResNoCard);
  iop::McClearFaults(0);
  EXPECT_EQ(Call(sceMcFormat(0, 0)), 0);
  EXPECT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
}

// A save the card cannot read (damaged, larger than the card, a folder, link or device where the
// file is named) is reported as unreadable: never as "not a card of this console"
// (sceMcResDeniedPermit), never as missing, and the entry stays as it was.
TEST_F(McLibTest, AnEntryTheCardCannotReadIsReportedAsUnreadableAndKept) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> damage;
    bool listed;  // the exact name is listed (a folder or file); a foreign entry is not
    bool fault = false;  // each open meets an injected read error
  };
  const std::string big(static_cast<size_t>(iop::kMcClusters) * iop::kMcClusterSize + 1, 'x');
  std::vector<Case> cases = {
      {"a file larger than the card", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << big; }, true},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, true},
      {"a link to a file outside",
       [&](const std::string& p) { ASSERT_EQ(::symlink((outside + "/passwd").c_str(), p.c_str()), 0); }, false},
      {"a fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
      {"a read error", [](const std::string& p) { std::ofstream(p) << "save"; }, true, true},
      {"a file the host may not read", [](const std::string& p) {
         std::ofstream(p) << "save";
         ::chmod(p.c_str(), 0);
       }, true},
  };
  // The host's rights apply as to a user who is not root (root reads any file).
  hostrights::FileRightsApplied rights;
  ASSERT_TRUE(rights.ok() && hostrights::RightsApply(root));
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Data("SAVE/data");
    c.damage(path);
    sceMcTblGetDir t[2];
    EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE/data", 0, 2, t)), c.listed ? 1 : static_cast<int>(sceMcResFailRead));
    for (int mode : {SCE_RDONLY, SCE_RDWR}) {
      if (c.fault) iop::McInjectFault(0, iop::McFault::kReadError);
      EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/data", mode)), sceMcResFailRead) << mode;
    }
    // An injected fault hits one open only: the file reads again.
    if (c.fault) {
      const int fd = Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDONLY));
      EXPECT_GE(fd, 0);
      if (fd >= 0) {
        EXPECT_EQ(Call(sceMcClose(fd)), 0);
      }
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(ReadHostFile(outside + "/passwd"), "outside");
    ::chmod(path.c_str(), 0644);
    fs::remove_all(path);
  }
  // A name that is not there at all is still missing.
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/data", SCE_RDONLY)), sceMcResNoEntry);
}

// Every refusal of the host but "does not exist" (no rights on the save folder or on the card's
// folders, an I/O error, a link loop, a name too long, a file where a folder is named) makes the
// save unreadable: each listing that would hold it and each open says so, never "no entry", no
// listing leaves it out, no delete removes it, and it is there as it was once the host shows it
// again. The rights are the host's own, applied as to a user who is not root.
TEST_F(McLibTest, EverythingTheHostRefusesToShowIsUnreadableNeverMissing) {
  struct Case {
    const char* what;
    const char* host_path;  // below the card's slot folder, given `mode`
    mode_t mode;
    const char* refused_name = nullptr;  // or: every access to it fails with `error`
    int error = 0;
  };
  const Case cases[] = {
      {"the save folder at mode 000", "data/SAVE", 0},
      {"the save folder at mode 300", "data/SAVE", 0300},
      {"the save folder at mode 600", "data/SAVE", 0600},
      {"the data folder at mode 000", "data", 0},
      {"the data folder at mode 300", "data", 0300},
      {"the data folder at mode 600", "data", 0600},
      {"the card's slot folder at mode 000", "", 0},
      {"the card's slot folder at mode 600", "", 0600},
      {"an I/O error on the save folder", nullptr, 0, "SAVE", EIO},
      {"an I/O error on the save file", nullptr, 0, "BODY", EIO},
      {"no permission for the save folder", nullptr, 0, "SAVE", EPERM},
      {"a link loop at the save file", nullptr, 0, "BODY", ELOOP},
      {"a save folder name too long for the host", nullptr, 0, "SAVE", ENAMETOOLONG},
  };
  const std::string file = Data("SAVE/BODY");
  ASSERT_EQ(Call(sceMcMkdir(0, 0, "/SAVE")), 0);
  Store("/SAVE/BODY", "my save");
  Store("/OTHER", "another file");
  hostrights::FileRightsApplied rights;
  ASSERT_TRUE(rights.ok() && hostrights::RightsApply(root));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string host = root + "/port0/" + (c.host_path ? c.host_path : "");
    if (c.host_path) {
      ASSERT_EQ(::chmod(host.c_str(), c.mode), 0);
    }
    if (c.refused_name) iop::McInjectHostError(c.refused_name, c.error);
    // The card is there and formatted: nothing offers to format it or calls it missing.
    int type = 0, free = 0, format = 0;
    ASSERT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
    const int info = Wait();
    EXPECT_TRUE(info == sceMcResSucceed || info == sceMcResChangedCard) << info;
    EXPECT_EQ(type, sceMcTypePS2);
    EXPECT_EQ(format, 1);
    sceMcTblGetDir t[8];
    for (const char* listing : {"/SAVE", "/SAVE/BODY", "/SAVE/*", "/*", "/S*"}) {
      EXPECT_EQ(Call(sceMcGetDir(0, 0, listing, 0, 8, t)), sceMcResFailRead) << listing;
    }
    for (int mode : {int{SCE_RDONLY}, int{SCE_RDWR}, SCE_RDWR | SCE_TRUNC}) {
      EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/BODY", mode)), sceMcResFailRead) << mode;
    }
    EXPECT_NE(Call(sceMcDelete(0, 0, "/SAVE/BODY")), sceMcResSucceed);
    EXPECT_NE(Call(sceMcDelete(0, 0, "/SAVE")), sceMcResSucceed);
    iop::McInjectHostError("", 0);
    if (c.host_path) {
      ASSERT_EQ(::chmod(host.c_str(), 0755), 0);
    }
    EXPECT_EQ(ReadHostFile(file), "my save");
    EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE/BODY", 0, 8, t)), 1);
    EXPECT_EQ(Call(sceMcGetDir(0, 0, "/*", 0, 8, t)), 2);
  }
  // A file where the save folder is named: what it should hold is there but cannot be read.
  fs::remove_all(Data("SAVE"));
  std::ofstream(Data("SAVE")) << "not a folder";
  sceMcTblGetDir t[8];
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/SAVE/*", 0, 8, t)), sceMcResFailRead);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/SAVE/BODY", SCE_RDONLY)), sceMcResFailRead);
  // Only "does not exist" is missing.
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/NONE/BODY", 0, 8, t)), sceMcResNoEntry);
  EXPECT_EQ(Call(sceMcOpen(0, 0, "/NONE/BODY", SCE_RDONLY)), sceMcResNoEntry);
  EXPECT_EQ(Call(sceMcGetDir(0, 0, "/NONE", 0, 8, t)), 0);
}

TEST(McPrepareRoot, MakesAFreshCardOnlyInANewFolder) {
  std::string tmpl = (fs::temp_directory_path() / "mc_root_test_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  std::string fresh = tmpl + "/cards";
  std::string error;
  ASSERT_TRUE(iop::McPrepareRoot(fresh, &error)) << error;
  EXPECT_TRUE(fs::exists(fresh + "/port0/formatted"));
  EXPECT_FALSE(fs::exists(fresh + "/port1"));
  // An existing folder of slots is taken as it is: a slot emptied on purpose stays empty.
  fs::create_directory(fresh + "/port1");
  fs::remove_all(fresh + "/port0");
  ASSERT_TRUE(iop::McPrepareRoot(fresh, &error)) << error;
  EXPECT_FALSE(fs::exists(fresh + "/port0"));
  EXPECT_TRUE(fs::is_empty(fresh + "/port1"));
  std::ofstream(tmpl + "/file") << "x";
  EXPECT_FALSE(iop::McPrepareRoot(tmpl + "/file", &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos);
  iop::McSetRoot("");
  fs::remove_all(tmpl);
}

// Files the process writes are capped at `bytes` while it lives (a full disk that root's rights
// cannot get round); going past the cap fails with EFBIG instead of raising a signal.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit cap = saved_;
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  struct rlimit saved_;
  void (*old_handler_)(int);
};

bool CardFormatted() {
  sceMcInit();
  int type = 0, free = 0, format = 0, cmd = 0, result = 0;
  EXPECT_EQ(sceMcGetInfo(0, 0, &type, &free, &format), 0);
  sceMcSync(sceMcSyncWait, &cmd, &result);
  sceMcEnd();
  return format == 1 && type == sceMcTypePS2;
}

// A card folder that cannot be set up says why and leaves nothing behind; a card left half-made
// (its data folder but no format marker) is completed on the next run, or the reason it cannot
// be is given.
TEST(McPrepareRoot, AFailedSetUpSaysWhyLeavesNothingAndAHalfMadeCardIsCompleted) {
  std::string tmpl = (fs::temp_directory_path() / "mc_root_test_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  iop::McReset();
  std::string error;
  // A path through a regular file.
  std::ofstream(tmpl + "/file") << "x";
  EXPECT_FALSE(iop::McPrepareRoot(tmpl + "/file/cards", &error));
  EXPECT_NE(error.find(std::strerror(ENOTDIR)), std::string::npos) << error;
  // No room for the card's files: the folders made for it go again, the message says why.
  const std::string cards = tmpl + "/new/cards";
  bool ok = true;
  {
    FileSizeCap full(0);
    ok = iop::McPrepareRoot(cards, &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "cannot create a memory card in " + cards + ": " + std::strerror(EFBIG));
  EXPECT_FALSE(fs::exists(tmpl + "/new"));
  EXPECT_EQ(iop::McRoot(), "");
  // With room again the card is made.
  ASSERT_TRUE(iop::McPrepareRoot(cards, &error)) << error;
  EXPECT_TRUE(CardFormatted());
  // A card an earlier set-up left with data/ and tmp/ but no marker is completed...
  ASSERT_TRUE(fs::remove(cards + "/port0/formatted"));
  fs::create_directories(cards + "/port0/tmp");
  {
    FileSizeCap full(0);
    ok = iop::McPrepareRoot(cards, &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "cannot complete the memory card " + cards + "/port0: " + std::strerror(EFBIG));
  ASSERT_TRUE(iop::McPrepareRoot(cards, &error)) << error;
  EXPECT_TRUE(fs::exists(cards + "/port0/formatted"));
  EXPECT_TRUE(CardFormatted());
  // ...but a card without the marker whose data folder holds files is left unformatted.
  ASSERT_TRUE(fs::remove(cards + "/port0/formatted"));
  fs::create_directories(cards + "/port0/data/SAVE");
  ASSERT_TRUE(iop::McPrepareRoot(cards, &error)) << error;
  EXPECT_FALSE(fs::exists(cards + "/port0/formatted"));
  EXPECT_TRUE(fs::exists(cards + "/port0/data/SAVE"));
  EXPECT_FALSE(CardFormatted());
  iop::McSetRoot("");
  iop::McReset();
  fs::remove_all(tmpl);
}

// Every spelling of an existing card folder names that folder: its card is taken as it is (no
// reformat, the save kept) and no folder is made on the way, also through a folder that does not
// exist followed by "..". A new folder spelled so is made where the path leads, and nowhere else.
TEST(McPrepareRoot, NoSpellingOfAnExistingCardFolderReformatsIt) {
  std::string tmpl = (fs::temp_directory_path() / "mc_root_test_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  iop::McReset();
  const std::string cards = tmpl + "/CARDS";
  std::string error;
  ASSERT_TRUE(iop::McPrepareRoot(cards, &error)) << error;
  fs::create_directories(cards + "/port0/data/SAVE");
  std::ofstream(cards + "/port0/data/SAVE/data") << "my save";
  fs::create_directories(cards + "/port1");
  ASSERT_EQ(::symlink(cards.c_str(), (tmpl + "/link").c_str()), 0);
  const std::vector<std::string> card = runtest::FolderListing(cards);
  const char* spellings[] = {
      "/CARDS/gone/..", "/CARDS/gone/../", "/CARDS/gone/deeper/../..", "/gone/../CARDS", "/CARDS/.",
      "/CARDS/./",      "/CARDS//",        "//CARDS",                  "/link",          "/link/",
      "/link/.",        "/link/gone/..",   "/CARDS/port0/..",
  };
  for (const char* spelling : spellings) {
    SCOPED_TRACE(spelling);
    ASSERT_TRUE(iop::McPrepareRoot(tmpl + spelling, &error)) << error;
    EXPECT_EQ(runtest::FolderListing(cards), card);
    EXPECT_FALSE(fs::exists(cards + "/gone"));
    EXPECT_FALSE(fs::exists(tmpl + "/gone"));
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(iop::McRoot(), cards, ec));
    EXPECT_TRUE(CardFormatted());
  }
  // A new folder through a folder that does not exist: made where the path leads.
  ASSERT_TRUE(iop::McPrepareRoot(tmpl + "/NEW/gone/../cards/.", &error)) << error;
  EXPECT_TRUE(fs::exists(tmpl + "/NEW/cards/port0/formatted"));
  EXPECT_FALSE(fs::exists(tmpl + "/NEW/gone"));
  EXPECT_EQ(runtest::FolderListing(cards), card);
  iop::McSetRoot("");
  iop::McReset();
  fs::remove_all(tmpl);
}

// An existing empty folder gets a card in its first slot; a folder that holds other things but no
// card slot is refused in one line and left as it was, with no card library root set.
TEST(McPrepareRoot, AnEmptyFolderGetsACardAndAFolderOfOtherThingsIsRefused) {
  std::string tmpl = (fs::temp_directory_path() / "mc_root_test_XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  iop::McReset();
  std::string error;
  ASSERT_TRUE(iop::McPrepareRoot(tmpl + "/cards", &error)) << error;  // a card folder of slots
  fs::create_directories(tmpl + "/cards/port0/data/SAVE");
  std::ofstream(tmpl + "/cards/port0/data/SAVE/data") << "my save";
  fs::create_directories(tmpl + "/empty");
  fs::create_directories(tmpl + "/notes");
  std::ofstream(tmpl + "/notes/todo.txt") << "notes";
  fs::create_directories(tmpl + "/hidden");
  std::ofstream(tmpl + "/hidden/.keep") << "";
  fs::create_directories(tmpl + "/fileslot");
  std::ofstream(tmpl + "/fileslot/port0") << "not a slot";
  struct Case {
    const char* what;
    const char* folder;
    const char* refusal;  // nullptr: a card in port 0
  };
  const Case cases[] = {
      {"an empty folder", "/empty", nullptr},
      {"one card's slot given for the folder of slots", "/cards/port0", "is one card's slot"},
      {"unrelated files", "/notes", "holds no memory card"},
      {"a hidden file only", "/hidden", "holds no memory card"},
      {"a file named as a slot", "/fileslot", "holds no memory card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = tmpl + c.folder;
    const std::vector<std::string> before = runtest::FolderListing(folder);
    const std::vector<std::string> cards = runtest::FolderListing(tmpl + "/cards");
    error.clear();
    const bool ok = iop::McPrepareRoot(folder, &error);
    if (!c.refusal) {
      EXPECT_TRUE(ok) << error;
      EXPECT_TRUE(fs::exists(folder + "/port0/formatted"));
      EXPECT_FALSE(fs::exists(folder + "/port1"));
      EXPECT_TRUE(CardFormatted());
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_EQ(runtest::FolderListing(folder), before);
    EXPECT_EQ(runtest::FolderListing(tmpl + "/cards"), cards);
    EXPECT_EQ(iop::McRoot(), "");
  }
  // No room for the card in an empty folder: the slot made for it goes again, the folder stays.
  fs::remove_all(tmpl + "/empty/port0");
  bool ok = true;
  {
    FileSizeCap full(0);
    ok = iop::McPrepareRoot(tmpl + "/empty", &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "cannot create a memory card in " + tmpl + "/empty: " + std::strerror(EFBIG));
  EXPECT_TRUE(fs::is_directory(tmpl + "/empty"));
  EXPECT_TRUE(fs::is_empty(tmpl + "/empty"));
  iop::McSetRoot("");
  iop::McReset();
  fs::remove_all(tmpl);
}

}  // namespace
