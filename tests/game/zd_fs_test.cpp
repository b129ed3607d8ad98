// Disc file-system access: the mount with its retries, reads and their refusals, the blocking
// read, the status mapping and the directory error table, over the disc volume stand-in.
#include <gtest/gtest.h>

#include <cstring>

#include "cri/volume.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "game/game_system.h"
#include "game/zd_fs.h"
#include "support/disc_fixture.h"
#include "support/hardware.h"

namespace {

using testsupport::DiscBackend;
using testsupport::DiscPattern;

using testsupport::EeBlock;
using testsupport::kFill;


// Each test starts from reset hardware, a reset volume layer, a new GameSystem, a zero LastRofsErr
// and a small disc built for the backend given as the parameter. SetUp points the volume layer at
// that disc but doesn't mount it, so the mount tests can inject failures or move the root before
// calling InitZdfs; the others call Mount first.
class ZdFsTest : public testing::TestWithParam<DiscBackend> {
 protected:
  void SetUp() override {
    testsupport::ResetHardware();
    cri::ResetVolumeLayer();
    gameSystem = new GameSystem;
    LastRofsErr = 0;
    std::string error;
    ASSERT_TRUE(disc_.Make(GetParam(), "corvane/rofssmp.cvm", testsupport::SmallVolume(), &error)) << error;
    cri::SetDiscRoot(disc_.root());
  }
  // The volume layer and disc root are global and would carry over into the next test. Nulling
  // gameSystem after the delete leaves no dangling pointer between tests.
  void TearDown() override {
    cri::ResetVolumeLayer();
    cri::SetDiscRoot("");
    delete gameSystem;
    gameSystem = nullptr;
  }
  static bool Active() { return gameSystem->IsZdfsActive() != 0; }
  void Mount() {
    ASSERT_EQ(InitZdfs(), 0) << cri::LastMountError();
    ASSERT_TRUE(Active());
  }
  testsupport::TempDisc disc_;
};

// Only the volume layer's behaviour differs between the backends; the tests that inject the
// layer's answers run over one of them.
using ZdFsLayerTest = ZdFsTest;

// Runs each ZdFsTest case once per backend, with the backend's name as suffix. The alias
// ZdFsLayerTest counts as a suite of its own, so it needs the separate instantiation below.
INSTANTIATE_TEST_SUITE_P(Backends, ZdFsTest, testing::Values(DiscBackend::kFolder, DiscBackend::kImage),
                         [](const testing::TestParamInfo<DiscBackend>& i) { return testsupport::BackendName(i.param); });
INSTANTIATE_TEST_SUITE_P(Folder, ZdFsLayerTest, testing::Values(DiscBackend::kFolder),
                         [](const testing::TestParamInfo<DiscBackend>& i) { return testsupport::BackendName(i.param); });

// 5000 bytes need three 2048-byte sectors, 6144 bytes in all, so the read must also fill the last
// 1144 bytes, with zeros.
TEST_P(ZdFsTest, BlockingReadOfAFileInWholeSectors) {
  Mount();
  ADXF h = zdFsOpen("FIVE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  u32 size = 0;
  EXPECT_EQ(zdFsGetFileSize(h, &size), 1);
  EXPECT_EQ(size, 5000u);
  EeBlock buf(3 * 2048);
  EXPECT_EQ(zdFsRead(h, 3, buf.p), 0);
  EXPECT_EQ(std::memcmp(buf.p, DiscPattern(5000).data(), 5000), 0);
  for (u32 i = 5000; i < 3 * 2048; ++i) ASSERT_EQ(buf.p[i], 0) << i;
  zdFsClose(h);
}

// A request returns the number of sectors it took and leaves the handle reading; the v-blank is
// what moves the status on to done or error.
TEST_P(ZdFsTest, RequestedReadStatusFollowsTheVolume) {
  Mount();
  ADXF h = zdFsOpen("SECTOR.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(2048);
  EXPECT_EQ(zdFsGetStat(h), kZdFsStatStop);
  EXPECT_EQ(zdFsReqRd(h, 1, buf.p), 1);
  EXPECT_EQ(zdFsGetStat(h), kZdFsStatReading);
  ee::WaitVBlank();
  EXPECT_EQ(zdFsGetStat(h), kZdFsStatDone);
  EXPECT_EQ(zdFsReqRd(h, 1, buf.p), 0);  // at the end: nothing left
  zdFsClose(h);
  // An injected read error doesn't show in the request, which still returns 1; it appears in the
  // status after the v-blank.
  cri::SetReadOutcome(cri::ReadOutcome::kError);
  h = zdFsOpen("SECTOR.BIN", nullptr);
  EXPECT_EQ(zdFsReqRd(h, 1, buf.p), 1);
  ee::WaitVBlank();
  EXPECT_EQ(zdFsGetStat(h), kZdFsStatError);
  zdFsClose(h);
}

// A null directory argument means the current directory, while a loaded directory passed to
// zdFsOpen is searched whatever the current one is.
TEST_P(ZdFsTest, DirectoriesThroughTheDevice) {
  Mount();
  // Static storage keeps these two large buffers off the stack and gives them their 64-byte
  // alignment.
  alignas(64) static u8 root_buf[72600];
  alignas(64) static u8 sub_buf[72600];
  void* root = zdFsCreateDirhn(root_buf, 1512);
  void* sub = zdFsCreateDirhn(sub_buf, 1512);
  const u32* w = static_cast<const u32*>(root);
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[1], 1512u);
  EXPECT_EQ(w[2], 0u);
  ASSERT_EQ(zdFsLoadDir("\\", root), 0);
  ASSERT_EQ(zdFsSetDir(root), 0);
  ASSERT_EQ(zdFsChangeDir("SUB"), 0);
  ASSERT_EQ(zdFsLoadDir("\\SUB", sub), 0);
  // With SUB current, INNER.DAT opens without a directory and ONE.BIN does not; ONE.BIN is still
  // reached through the root directory loaded earlier.
  ADXF h = zdFsOpen("INNER.DAT", nullptr);
  ASSERT_NE(h, nullptr);
  zdFsClose(h);
  EXPECT_EQ(zdFsOpen("ONE.BIN", nullptr), nullptr);
  h = zdFsOpen("ONE.BIN", root);
  ASSERT_NE(h, nullptr);
  zdFsClose(h);
  // The volume's own code, -106, is kept in LastRofsErr while the caller gets the mapped -11.
  EXPECT_EQ(zdFsLoadDir("NOPE", sub), -11);
  EXPECT_EQ(LastRofsErr, -106);
  zdFsFinish();
  EXPECT_EQ(zdFsOpen("ONE.BIN", root), nullptr);
}

// Each failed attempt prints one retry line, the last included. With 30 failures the attempts run
// out and -3 is returned; with 29 the thirtieth attempt succeeds, leaving 29 lines and LastRofsErr
// at 0.
TEST_P(ZdFsTest, MountTriesThirtyTimesAndKeepsTheError) {
  struct Case {
    int failures;
    int result;
    int retries;
  };
  for (const Case c : {Case{30, -3, 30}, Case{29, 0, 29}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.failures);
    // Every case needs a fresh layer and GameSystem, or the mount state and error of the case
    // before would show in its checks.
    cri::ResetVolumeLayer();
    delete gameSystem;
    gameSystem = new GameSystem;
    LastRofsErr = 0;
    cri::FailNext(cri::Call::kAddVol, -3, c.failures);
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitZdfs(), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    for (int i = 0; i < c.retries; ++i) want += "Retry AddRofsVol(/corvane/rofssmp.cvm)\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(LastRofsErr, c.result);
    EXPECT_EQ(Active(), c.result == 0);
  }
}

TEST_P(ZdFsLayerTest, MountWithoutTheImageGivesTheVolumeLayersError) {
  cri::SetDiscRoot(disc_.root() + "/corvane");  // the image path no longer resolves
  testing::internal::CaptureStdout();
  EXPECT_EQ(InitZdfs(), ADXF_ERR_NOIMAGE);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(LastRofsErr, ADXF_ERR_NOIMAGE);
  EXPECT_FALSE(Active());
}

TEST_P(ZdFsLayerTest, MountRefusesAnUnalignedWorkAreaAndAFailedStart) {
  alignas(64) static u8 work[128];
  // The array is 64-byte aligned, so work + 8 is certain not to be. The refusal is checked on the
  // mount, not on this call.
  zdFsInit2(8, work + 8, 1512);
  EXPECT_EQ(zdFsMount2(nullptr, work + 8, 1512, 0), kZdFsErrAlign);
  // A failed start gives two codes: InitZdfs returns its own, and LastRofsErr holds the layer's
  // raw -1.
  cri::FailNext(cri::Call::kInit, -1, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(InitZdfs(), kZdFsErrRofsInit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ROFS_Init Error\n");
  EXPECT_EQ(LastRofsErr, -1);
  EXPECT_FALSE(Active());
}

TEST_P(ZdFsLayerTest, UnalignedDestinationIsRefusedAndNothingRead) {
  Mount();
  ADXF h = zdFsOpen("SECTOR.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(3 * 2048);
  // Multiples of 16 and 32 are refused too, so the destination has to be 64-byte aligned.
  for (u32 off : {1u, 16u, 32u, 48u}) {
    EXPECT_EQ(zdFsRead(h, 1, buf.p + off), kZdFsErrAlign) << off;
    EXPECT_EQ(zdFsReqRd(h, 1, buf.p + off), kZdFsErrAlign) << off;
  }
  // A read that had been accepted would complete at this v-blank, so the untouched buffer shows
  // that none was queued.
  ee::WaitVBlank();
  EXPECT_TRUE(buf.Untouched());
  EXPECT_EQ(zdFsGetStat(h), kZdFsStatStop);
  zdFsClose(h);
}

TEST_P(ZdFsLayerTest, HandleNotInUseIsRefused) {
  Mount();
  // The size is set but the handle isn't marked as used, so a size query that skipped that check
  // would return 1234 instead of leaving 77 in place.
  AdxfFile idle{};
  idle.fsize = 1234;
  ADXF closed = zdFsOpen("ONE.BIN", nullptr);
  zdFsClose(closed);
  EeBlock buf(2048);
  for (ADXF h : {static_cast<ADXF>(nullptr), &idle, closed}) {
    EXPECT_EQ(zdFsRead(h, 1, buf.p), kZdFsErrNoHandle);
    EXPECT_EQ(zdFsReqRd(h, 1, buf.p), kZdFsErrNoHandle);
    EXPECT_EQ(zdFsGetStat(h), kZdFsErrNoHandle);
    u32 size = 77;
    EXPECT_EQ(zdFsGetFileSize(h, &size), 0);
    EXPECT_EQ(size, 77u);
  }
  EXPECT_TRUE(buf.Untouched());
  // A handle in use that the volume does not know reports "any other status".
  AdxfFile stranger{};
  stranger.used = 1;
  EXPECT_EQ(zdFsGetStat(&stranger), kZdFsErrStat);
}

// A read error and a timeout have separate codes. After the timeout the read is still pending, and
// closing the handle is what keeps it from writing to the buffer later.
TEST_P(ZdFsLayerTest, BlockingReadReportsErrorsAndGivesUpAfter1500VBlanks) {
  Mount();
  ADXF h = zdFsOpen("FIVE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(3 * 2048);
  cri::SetReadOutcome(cri::ReadOutcome::kError);
  EXPECT_EQ(zdFsRead(h, 3, buf.p), kZdFsErrRead);
  EXPECT_TRUE(buf.Untouched());
  cri::SetReadOutcome(cri::ReadOutcome::kNeverEnds);
  const u64 before = ee::VBlankCount();
  EXPECT_EQ(zdFsRead(h, 3, buf.p), kZdFsErrTimeout);
  EXPECT_EQ(ee::VBlankCount() - before, 1500u);
  zdFsClose(h);
  ee::WaitVBlank();
  EXPECT_TRUE(buf.Untouched());  // the close cancelled the read
}

// The same volume code maps differently by call: of these, zdFsSetDir passes on just -109, as -12,
// and turns the rest into -26. The value 5 marks LastRofsErr, showing that loading and setting a
// directory store the volume's code and changing directory does not.
TEST_P(ZdFsLayerTest, DirectoryErrorsMapThroughTheTable) {
  Mount();
  alignas(64) static u8 dir_buf[1024];
  void* dir = zdFsCreateDirhn(dir_buf, 16);
  struct Case {
    int rofs;
    int dir_code;  // zdFsLoadDir and zdFsChangeDir
    int set_code;  // zdFsSetDir
  };
  const Case cases[] = {
      {-201, -21, -26}, {-200, -13, -26}, {-109, -12, -12}, {-106, -11, -26},
      {-107, -8, -26},  {-1, -26, -26},   {0x10000 - 201, -21, -26},  // taken as s16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rofs);
    LastRofsErr = 5;
    cri::FailNext(cri::Call::kLoadDir, c.rofs);
    EXPECT_EQ(zdFsLoadDir("SUB", dir), c.dir_code);
    EXPECT_EQ(LastRofsErr, static_cast<s16>(c.rofs));
    LastRofsErr = 5;
    cri::FailNext(cri::Call::kChangeDir, c.rofs);
    EXPECT_EQ(zdFsChangeDir("SUB"), c.dir_code);
    EXPECT_EQ(LastRofsErr, 5);
    cri::FailNext(cri::Call::kSetDir, c.rofs);
    EXPECT_EQ(zdFsSetDir(dir), c.set_code);
    EXPECT_EQ(LastRofsErr, static_cast<s16>(c.rofs));
  }
}

// The prefix takes 9 characters, so 31 more and the terminator make exactly 41, while 32 would
// need 42. The longer path is refused before the volume is asked, which is why LastRofsErr keeps
// its 5.
TEST_P(ZdFsLayerTest, PathTooLongToJoinIsADirectoryError) {
  Mount();
  alignas(64) static u8 dir_buf[1024];
  void* dir = zdFsCreateDirhn(dir_buf, 16);
  const std::string fits(31, 'A');   // "ZDFS_VOL:" + 31 characters fill the 41-byte buffer
  const std::string too_long(32, 'A');
  LastRofsErr = 5;
  EXPECT_EQ(zdFsLoadDir(fits.c_str(), dir), -11);  // reaches the volume: no such folder
  EXPECT_EQ(zdFsChangeDir(fits.c_str()), -11);
  LastRofsErr = 5;
  EXPECT_EQ(zdFsLoadDir(too_long.c_str(), dir), kZdFsErrDir);
  EXPECT_EQ(zdFsChangeDir(too_long.c_str()), kZdFsErrDir);
  EXPECT_EQ(LastRofsErr, 5);
}

}  // namespace
