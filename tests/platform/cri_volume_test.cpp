// The disc volume stand-in (ADXF over ROFS): one table of cases over both backends, a host
// folder and an ISO 9660 image made by the format writer, plus the mount refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cri/adxf.h"
#include "cri/volume.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "support/disc_fixture.h"
#include "support/hardware.h"
#include "support/host_rights.h"

namespace {

using testsupport::DiscBackend;
using testsupport::DiscPattern;

// Exercises the ADXF and ROFS calls against small volumes built in a temporary disc root. The base
// fixture starts the layer with nothing mounted, for tests that choose their own volume or provoke
// a mount failure; the derived one lays out and mounts a standard volume, so its cases run once
// per backend. Reads follow one path throughout: a request is accepted with a sector count, the
// data arrives at a v-blank wait, and the status then tells the outcome. Buffers start with a fill
// byte, which lets a test prove that nothing was written.
constexpr const char* kImage = "/corvane/rofssmp.cvm";
using testsupport::EeBlock;
using testsupport::kFill;


// Leaves the volume layer started but empty. Tests lay out a disc and mount it themselves, so each
// can pick the backend, the path and the expected mount result.
class VolumeLayerTest : public testing::Test {
 protected:
  // The layer is started last, after the hardware and any volume state from an earlier test have
  // been reset; a start on a layer already running is refused with ROFS_ERR_PARAM.
  void SetUp() override {
    testsupport::ResetHardware();
    cri::ResetVolumeLayer();
    cri::SetDiscRoot(disc_.root());
    ASSERT_EQ(testsupport::StartVolumeLayer(), 0);
  }
  void TearDown() override {
    cri::ResetVolumeLayer();
    // The disc root outlives ResetVolumeLayer, so it is cleared separately; otherwise the next
    // user of the layer would inherit the path of this test's temporary folder.
    cri::SetDiscRoot("");
  }
  // The default place is kImage without its leading slash. With the folder backend, rofssmp.cvm is
  // itself a directory whose entries are the volume's files. A failed assertion here returns from
  // Lay, not from the calling test.
  void Lay(DiscBackend backend, const std::vector<isofix::IsoFile>& files, const std::string& where = "corvane/rofssmp.cvm") {
    std::string error;
    ASSERT_TRUE(disc_.Make(backend, where, files, &error)) << error;
  }
  // Lives as long as the fixture object, which gtest destroys after TearDown, so the layer has
  // been reset before this member goes.
  testsupport::TempDisc disc_;
};

// Adds a mounted SmallVolume as default device ZDFS_VOL, which is why the cases can open plain
// names such as ONE.BIN without a device prefix.
class VolumeTest : public VolumeLayerTest, public testing::WithParamInterface<DiscBackend> {
 protected:
  void SetUp() override {
    VolumeLayerTest::SetUp();
    Lay(GetParam(), testsupport::SmallVolume());
    ASSERT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), 0) << cri::LastMountError();
    ASSERT_EQ(ADXF_SetDefDev("ZDFS_VOL"), 0);
  }
  // Opens `name`, reads `sectors` into a fresh block and waits one v-blank.
  static void ExpectFileRead(const char* name, int sectors, int accepted, u32 size) {
    SCOPED_TRACE(name);
    ADXF h = ADXF_Open(name, nullptr);
    ASSERT_NE(h, nullptr);
    // The 64 extra bytes lie behind the requested sectors and show an overrun. For FIVE.BIN with 3
    // sectors the block has 6208 bytes: 5000 of data, zeros up to 6144, then fill bytes that must
    // survive.
    EeBlock buf(static_cast<u32>(sectors) * kAdxfSectorSize + 64);
    ASSERT_EQ(ADXF_ReadNw(h, sectors, buf.p), accepted);
    // Nothing left to read finishes at once; a transfer waits for the v-blank.
    EXPECT_EQ(ADXF_GetStat(h), accepted == 0 ? ADXF_STAT_READEND : ADXF_STAT_READING);
    ADXPS2_WaitVsync();
    EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READEND);
    const std::vector<u8> want = DiscPattern(size);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.p));
    // Counts the accepted sectors, not the requested ones. SECTOR.BIN asked for 5 accepts 1, so
    // the end is 2048 and the other four sectors of the block must still hold the fill byte.
    const u32 end = static_cast<u32>(accepted) * kAdxfSectorSize;
    for (u32 i = size; i < end; ++i) ASSERT_EQ(buf.p[i], 0) << "padding byte " << i;
    for (u32 i = end; i < buf.size; ++i) ASSERT_EQ(buf.p[i], kFill) << "past the transfer " << i;
    ADXF_Close(h);
  }
};

// Runs every VolumeTest case twice, as a folder and as an image, so an expectation that holds for
// one backend alone fails under the other's name.
INSTANTIATE_TEST_SUITE_P(Backends, VolumeTest, testing::Values(DiscBackend::kFolder, DiscBackend::kImage),
                         [](const testing::TestParamInfo<DiscBackend>& i) { return testsupport::BackendName(i.param); });

TEST_P(VolumeTest, OpensNamesCaseInsensitivelyAndReportsByteSizes) {
  struct Case {
    const char* name;
    u32 size;
  };
  // The spellings cover either slash, a leading separator, lower case, a ";1" version suffix, a
  // trailing dot and a device prefix. Variants of one file must report the same size in bytes, not
  // rounded to sectors.
  const Case cases[] = {
      {"EMPTY.BIN", 0},           {"ONE.BIN", 1},        {"SECTOR.BIN", 2048},         {"FIVE.BIN", 5000},
      {"five.bin", 5000},         {"FIVE.BIN;1", 5000},  {"SIXTEEN_CHAR.BIN", 77},     {"\\SUB\\INNER.DAT", 300},
      {"/sub/inner.dat.", 300},   {"SUB/INNER.DAT", 300}, {"ZDFS_VOL:\\SUB\\INNER.DAT", 300},
  };
  for (const Case& c : cases) {
    ADXF h = ADXF_Open(c.name, nullptr);
    ASSERT_NE(h, nullptr) << c.name;
    EXPECT_EQ(h->used, 1);
    EXPECT_EQ(h->fsize, c.size) << c.name;
    EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_STOP);
    ADXF_Close(h);
    // The handle's memory stays readable after the close; its used field is what marks it as free.
    EXPECT_EQ(h->used, 0);
  }
}

TEST_P(VolumeTest, ReadsWholeSectorsAndZeroPadsTheLast) {
  ExpectFileRead("FIVE.BIN", 3, 3, 5000);
  ExpectFileRead("ONE.BIN", 1, 1, 1);
  ExpectFileRead("SECTOR.BIN", 5, 1, 2048);  // no more than the file holds
  ExpectFileRead("SUB\\INNER.DAT", 1, 1, 300);
  // An empty file accepts 0 sectors and is finished at once, without passing through the reading
  // state.
  ExpectFileRead("EMPTY.BIN", 1, 0, 0);
}

TEST_P(VolumeTest, ReadIsPendingUntilTheNextVBlank) {
  ADXF h = ADXF_Open("SECTOR.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(2048);
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READING);
  EXPECT_TRUE(buf.Untouched());
  // A second request while one is pending is refused as busy and does not disturb the first, which
  // still completes at the next v-blank.
  EXPECT_EQ(ADXF_ReadNw(h, 1, buf.p), ADXF_ERR_BUSY);
  ee::WaitVBlank();
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READEND);
  EXPECT_EQ(std::memcmp(buf.p, DiscPattern(2048).data(), 2048), 0);
  ADXF_Close(h);
}

TEST_P(VolumeTest, ReadContinuesWhereACappedRequestEnded) {
  std::vector<std::string> trace;
  cri::SetTrace(&trace);
  // With a cap of 2, the 5000-byte file (3 sectors) needs two requests: 3 asked gives 2, then 3
  // asked gives the 1 that is left. The caller must go by the returned count, not by what it asked
  // for.
  cri::SetSectorCap(2);
  ADXF h = ADXF_Open("FIVE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(3 * 2048);
  ASSERT_EQ(ADXF_ReadNw(h, 3, buf.p), 2);
  ADXPS2_WaitVsync();
  ASSERT_EQ(ADXF_GetStat(h), ADXF_STAT_READEND);
  // The handle keeps its own sector position, but the destination is the caller's to advance: two
  // sectors are already in, so this one goes to byte 4096.
  ASSERT_EQ(ADXF_ReadNw(h, 3, buf.p + 2 * 2048), 1);
  ADXPS2_WaitVsync();
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READEND);
  EXPECT_EQ(std::memcmp(buf.p, DiscPattern(5000).data(), 5000), 0);
  EXPECT_EQ(ADXF_ReadNw(h, 1, buf.p), 0);  // at the end
  ADXF_Close(h);
  // The trace shows start sector plus accepted count. The request at the end of the file is logged
  // too, as 3+0.
  EXPECT_EQ(trace, (std::vector<std::string>{"open FIVE.BIN", "read FIVE.BIN 0+2", "read FIVE.BIN 2+1",
                                             "read FIVE.BIN 3+0"}));
}

TEST_P(VolumeTest, CloseOrStopCancelsAPendingRead) {
  EeBlock buf(2048);
  ADXF h = ADXF_Open("SECTOR.BIN", nullptr);
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  // Closing drops the pending transfer, so the caller may reuse or free the destination straight
  // away.
  ADXF_Close(h);
  ee::WaitVBlank();
  EXPECT_TRUE(buf.Untouched());

  h = ADXF_Open("SECTOR.BIN", nullptr);
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  ADXF_Stop(h);
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_STOP);
  ee::WaitVBlank();
  EXPECT_TRUE(buf.Untouched());
  // The stopped read never happened: the next one starts at the same sector.
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  ee::WaitVBlank();
  EXPECT_EQ(std::memcmp(buf.p, DiscPattern(2048).data(), 2048), 0);
  ADXF_Close(h);
}

TEST_P(VolumeTest, RefusesNamesThatBreakTheRules) {
  // The list mixes malformed names (dot components, an empty component, a control character, two
  // device prefixes) with well-formed ones that lead to no file: a missing name, a folder, a path
  // through a file and an unknown device. ADXF_Open answers null for either kind; the ROFS calls
  // are the ones that return distinct codes.
  const char* bad[] = {"..\\ONE.BIN", "SUB\\..\\ONE.BIN", ".\\ONE.BIN", "SUB\\\\INNER.DAT", "ONE\x01.BIN", "", "NONE.BIN",
                       "SUB", "ONE.BIN\\X", "OTHER:ONE.BIN", "ZDFS_VOL:ZDFS_VOL:ONE.BIN"};
  for (const char* name : bad) EXPECT_EQ(ADXF_Open(name, nullptr), nullptr) << name;
  EXPECT_EQ(ROFS_ChangeDir("ZDFS_VOL:.."), ROFS_ERR_NAME);
}

TEST_P(VolumeTest, DirectoriesLoadSetAndChange) {
  alignas(4) u32 root[16] = {};
  alignas(4) u32 sub[16] = {};
  ASSERT_EQ(ROFS_LoadDir("ZDFS_VOL:\\", root, 1512), 0);
  // A loaded directory lives in the caller's array. Its second word holds the entry limit passed
  // to ROFS_LoadDir, here 1512, not the number of entries found.
  EXPECT_EQ(root[0], 0u);
  EXPECT_EQ(root[1], 1512u);
  EXPECT_EQ(root[2], 0u);
  ASSERT_EQ(ROFS_LoadDir("ZDFS_VOL:sub", sub, 1512), 0);
  // A handle resolves names from its directory; null uses the device's current one.
  ADXF h = ADXF_Open("INNER.DAT", sub);
  ASSERT_NE(h, nullptr);
  ADXF_Close(h);
  // Loading a directory does not make it current: the same name that opened through sub is not
  // found from the root until ROFS_SetDir is called.
  EXPECT_EQ(ADXF_Open("INNER.DAT", nullptr), nullptr);
  ASSERT_EQ(ROFS_SetDir("ZDFS_VOL", sub), 0);
  h = ADXF_Open("INNER.DAT", nullptr);
  ASSERT_NE(h, nullptr);
  ADXF_Close(h);
  EXPECT_EQ(ROFS_ChangeDir("ZDFS_VOL:\\"), 0);
  EXPECT_EQ(ADXF_Open("INNER.DAT", nullptr), nullptr);
  // A relative change starts at the current directory.
  EXPECT_EQ(ROFS_ChangeDir("ZDFS_VOL:SUB"), 0);
  h = ADXF_Open("INNER.DAT", nullptr);
  ASSERT_NE(h, nullptr);
  ADXF_Close(h);
  // SUB is current by now, so the relative name asks for SUB inside SUB, which does not exist.
  EXPECT_EQ(ROFS_ChangeDir("ZDFS_VOL:SUB"), ROFS_ERR_NOTFOUND);
}

TEST_P(VolumeTest, DirectoryCallsAnswerOneCodePerFailure) {
  alignas(4) u32 dir[16] = {};
  alignas(4) u32 never_loaded[16] = {};
  struct Case {
    const char* what;
    int got;
    int want;
  };
  // The calls run here, in list order, while the table is being built; the loop merely compares.
  // The root has six entries, five files and SUB, so a limit of 5 fails and 6 just fits. The set
  // on an unknown device passes a dir that no call has loaded successfully yet, so ROFS_ERR_NODEV
  // shows that the device is checked before the handle.
  const Case cases[] = {
      {"missing folder", ROFS_LoadDir("ZDFS_VOL:NOPE", dir, 10), ROFS_ERR_NOTFOUND},
      {"file as folder", ROFS_LoadDir("ZDFS_VOL:ONE.BIN", dir, 10), ROFS_ERR_NOTDIR},
      {"through a file", ROFS_ChangeDir("ZDFS_VOL:ONE.BIN\\X"), ROFS_ERR_NOTDIR},
      {"unknown device", ROFS_LoadDir("OTHER:SUB", dir, 10), ROFS_ERR_NODEV},
      {"too many entries", ROFS_LoadDir("ZDFS_VOL:\\", dir, 5), ROFS_ERR_HANDLE},
      {"handle never loaded", ROFS_SetDir("ZDFS_VOL", never_loaded), ROFS_ERR_HANDLE},
      {"set on unknown device", ROFS_SetDir("OTHER", dir), ROFS_ERR_NODEV},
      {"dot dot", ROFS_LoadDir("ZDFS_VOL:SUB\\..", dir, 10), ROFS_ERR_NAME},
      {"empty component", ROFS_ChangeDir("ZDFS_VOL:\\\\SUB"), ROFS_ERR_NAME},
      {"exactly the entries", ROFS_LoadDir("ZDFS_VOL:\\", dir, 6), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_P(VolumeTest, ReadsIntoUnusableDestinationsAreRefused) {
  ADXF h = ADXF_Open("FIVE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(4 * 2048);
  // Aligned to 64 like a proper destination, so its refusal comes from lying outside the emulated
  // memory and not from its alignment. The buf.p + 16 case tests alignment on its own.
  alignas(64) static u8 outside_arena[2048];
  EXPECT_LT(ADXF_ReadNw(h, 1, buf.p + 16), 0);
  EXPECT_LT(ADXF_ReadNw(h, 1, nullptr), 0);
  EXPECT_LT(ADXF_ReadNw(h, 1, outside_arena), 0);
  EXPECT_LT(ADXF_ReadNw(h, -1, buf.p), 0);
  // A refused request leaves the status as it was; it must not look like a read that failed.
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_STOP);
  ee::WaitVBlank();
  EXPECT_TRUE(buf.Untouched());
  ADXF_Close(h);
  EXPECT_LT(ADXF_ReadNw(h, 1, buf.p), 0);  // closed
  EXPECT_EQ(ADXF_GetStat(h), 0);
}

TEST_P(VolumeTest, OpenHandlesAreLimitedToTheStartCount) {
  std::vector<ADXF> open;
  // Eight is the number of files StartVolumeLayer allows. The ninth open fails, and closing one
  // from the middle (index 3) makes room again, so slots need not be released in order.
  for (int i = 0; i < 8; ++i) {
    open.push_back(ADXF_Open("ONE.BIN", nullptr));
    ASSERT_NE(open.back(), nullptr);
    EXPECT_EQ(ee::Addr(open.back()) % 64, 0u);
  }
  EXPECT_EQ(ADXF_Open("ONE.BIN", nullptr), nullptr);
  ADXF_Close(open[3]);
  EXPECT_NE(ADXF_Open("ONE.BIN", nullptr), nullptr);
}

TEST_P(VolumeTest, InjectedFailuresAndReadOutcomes) {
  // Makes exactly one open return 0, that is a null handle; the same call right after it succeeds.
  cri::FailNext(cri::Call::kOpen, 0, 1);
  EXPECT_EQ(ADXF_Open("ONE.BIN", nullptr), nullptr);
  ADXF h = ADXF_Open("ONE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EeBlock buf(2048);
  // The injected outcome applies when the transfer ends, not when it is requested: ADXF_ReadNw
  // still accepts the sector and the error appears after the v-blank. The handle then takes a new
  // read without being reopened.
  cri::SetReadOutcome(cri::ReadOutcome::kError);
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  ee::WaitVBlank();
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_ERROR);
  EXPECT_TRUE(buf.Untouched());
  cri::SetReadOutcome(cri::ReadOutcome::kNeverEnds);
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  for (int i = 0; i < 10; ++i) ee::WaitVBlank();
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READING);
  EXPECT_TRUE(buf.Untouched());
  ADXF_Close(h);
}

TEST_P(VolumeTest, PendingReadWhoseHandleWasOverwrittenWritesNothing) {
  alignas(64) static u8 outside_arena[2048];
  std::memset(outside_arena, kFill, sizeof outside_arena);
  EeBlock buf(2048);
  ADXF h = ADXF_Open("SECTOR.BIN", nullptr);
  ASSERT_EQ(ADXF_ReadNw(h, 1, buf.p), 1);
  // The handle lies in memory the game can write, so dest may change while a read is pending. The
  // transfer must end as an error, with neither the new target nor the original buffer written.
  h->dest = ee::Addr(outside_arena);  // a stray store of the game over its handle
  ee::WaitVBlank();
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_ERROR);
  EXPECT_EQ(outside_arena[0], kFill);
  EXPECT_TRUE(buf.Untouched());
  ADXF_Close(h);
}

TEST_P(VolumeTest, UnmountClosesHandlesAndRefusesOldDirectories) {
  alignas(4) u32 dir[16] = {};
  ASSERT_EQ(ROFS_LoadDir("ZDFS_VOL:SUB", dir, 10), 0);
  ADXF h = ADXF_Open("ONE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ADXF_DelRofsVol("ZDFS_VOL"), 0);
  EXPECT_EQ(h->used, 0);
  EXPECT_EQ(ADXF_DelRofsVol("ZDFS_VOL"), ADXF_ERR_PARAM);
  ASSERT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), 0);
  // The directory was loaded from the earlier mount. Mounting the same image again under the same
  // name does not revive it; it must be loaded anew.
  EXPECT_EQ(ROFS_SetDir("ZDFS_VOL", dir), ROFS_ERR_HANDLE);
}

TEST_P(VolumeTest, CaseOnlyDuplicateIsRefusedAtMount) {
  isofix::IsoImage dup;
  // Keeps the lower-case name as given, so the image really holds two names that differ in case
  // alone. Lookups ignore case, which would make such a pair ambiguous.
  dup.verbatim_names = true;
  dup.files = {{"ab.bin", DiscPattern(3)}, {"AB.BIN", DiscPattern(4)}};
  if (GetParam() == DiscBackend::kImage) {
    std::string error;
    ASSERT_TRUE(dup.Write(disc_.root() + "/dup.cvm", &error)) << error;
  } else {
    Lay(DiscBackend::kFolder, dup.files, "dup.cvm");
  }
  // One volume fits at a time, so the one mounted by SetUp has to go first; otherwise the mount
  // would fail as full instead of for the duplicate.
  EXPECT_EQ(ADXF_DelRofsVol("ZDFS_VOL"), 0);
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", "/DUP.CVM"), ADXF_ERR_BADVOL);
  const std::string& why = cri::LastMountError();
  EXPECT_NE(why.find("/ab.bin"), std::string::npos) << why;
  EXPECT_NE(why.find("/AB.BIN"), std::string::npos) << why;
}

TEST_F(VolumeLayerTest, ImagePathResolvesCaseInsensitivelyInsideTheDiscRoot) {
  Lay(DiscBackend::kImage, testsupport::SmallVolume(), "CorVane/RofsSmp.CVM");
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), 0) << cri::LastMountError();
}

TEST_F(VolumeLayerTest, MountRefusesMissingImagesAndFilesThatAreNotImages) {
  std::filesystem::create_directories(disc_.root() + "/corvane");
  // 40000 bytes reach past sector 16 (byte 32768), where ISO 9660 puts its first volume
  // descriptor, so the file is long enough and fails on its content. The temporary stream closes
  // at the end of the statement, before the mount looks at the file.
  std::ofstream(disc_.root() + "/corvane/rofssmp.cvm") << std::string(40000, 'x');
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), ADXF_ERR_BADVOL);
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", "/corvane/other.cvm"), ADXF_ERR_NOIMAGE);
  // A path with ".." is refused although it leads to an existing file, and it counts as no image
  // rather than a bad one.
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", "/corvane/../corvane/rofssmp.cvm"), ADXF_ERR_NOIMAGE);
  // An image the host will not open (for a user who is not root) is named with the host's reason.
  {
    hostrights::FileRightsApplied rights;
    // Mode 0 does not keep root from opening a file, so the check below means something only if
    // file permissions really apply to this process and folder.
    ASSERT_TRUE(rights.ok() && hostrights::RightsApply(disc_.root()));
    ::chmod((disc_.root() + "/corvane/rofssmp.cvm").c_str(), 0);
    EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), ADXF_ERR_BADVOL);
    EXPECT_NE(cri::LastMountError().find("rofssmp.cvm\" cannot be read: " + std::string(std::strerror(EACCES))),
              std::string::npos)
        << cri::LastMountError();
  }
  cri::SetDiscRoot("");
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), ADXF_ERR_NOIMAGE);
}

TEST_F(VolumeLayerTest, MountCanBeInjectedToFail) {
  Lay(DiscBackend::kFolder, testsupport::SmallVolume());
  // The next two mounts return -77 without mounting anything, which is why the third can succeed
  // and the fourth finds the volume slot taken.
  cri::FailNext(cri::Call::kAddVol, -77, 2);
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), -77);
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), -77);
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), 0);
  EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), ADXF_ERR_FULL);  // one volume, already mounted
}

TEST_F(VolumeLayerTest, FolderFileThatVanishedAfterTheMountReadsAsAnError) {
  Lay(DiscBackend::kFolder, testsupport::SmallVolume());
  ASSERT_EQ(ADXF_AddRofsVol("ZDFS_VOL", kImage), 0);
  ADXF h = ADXF_Open("ZDFS_VOL:FIVE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  // Removes the host file behind an open handle. The request is still accepted with 3 sectors,
  // since the size is already known, and the loss shows up when the data is fetched at the
  // v-blank.
  std::filesystem::remove(disc_.root() + "/corvane/rofssmp.cvm/five.bin");
  EeBlock buf(3 * 2048);
  ASSERT_EQ(ADXF_ReadNw(h, 3, buf.p), 3);
  ee::WaitVBlank();
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_ERROR);
  EXPECT_TRUE(buf.Untouched());
}

TEST_F(VolumeLayerTest, ImageWriterTakesLevel2NamesOfUpTo31Characters) {
  const std::string longest = std::string(27, 'n') + ".adx";  // 31 characters
  isofix::IsoImage image;
  // The trailing slash makes an empty folder, which loads even with an entry limit of 0. The
  // 2049-byte file is one byte longer than a sector.
  image.files = {{longest, DiscPattern(10)}, {"deep/er/f_1.bin", DiscPattern(2049)}, {"emptydir/", {}}};
  std::string error;
  ASSERT_TRUE(image.Write(disc_.root() + "/vol.cvm", &error)) << error;
  ASSERT_EQ(ADXF_AddRofsVol("ZDFS_VOL", "vol.cvm"), 0) << cri::LastMountError();
  ADXF h = ADXF_Open(("ZDFS_VOL:" + longest).c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->fsize, 10u);
  h = ADXF_Open("ZDFS_VOL:/DEEP/ER/F_1.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->fsize, 2049u);
  alignas(4) u32 dir[8] = {};
  EXPECT_EQ(ROFS_LoadDir("ZDFS_VOL:EMPTYDIR", dir, 0), 0);

  // Each name breaks one rule: too long, two dots, a space, no extension, a dot in a folder name.
  // Build reports a refusal by returning no bytes and filling in the error.
  for (const char* bad : {"nnnnnnnnnnnnnnnnnnnnnnnnnnnn.adx", "two.dots.bin", "sp ace.bin", "noext", "dir.d/f.bin"}) {
    isofix::IsoImage refused;
    refused.files = {{bad, DiscPattern(1)}};
    EXPECT_TRUE(refused.Build(&error).empty()) << bad;
    EXPECT_NE(error.find("level 2"), std::string::npos) << error;
  }
}

// An image whose last file is not padded to a whole sector: the file is read to its end and its
// last sector padded with zeros; an image cut inside the file's bytes is refused.
TEST_F(VolumeLayerTest, ImageEndingInsideItsLastSectorHoldsAFileThatEndsThere) {
  isofix::IsoImage image;
  image.files = {{"A.BIN", DiscPattern(100)}, {"LAST.BIN", DiscPattern(5000)}};
  std::string error;
  const std::vector<u8> bytes = image.Build(&error);
  ASSERT_FALSE(bytes.empty()) << error;
  // LAST.BIN takes 3 sectors, 6144 bytes, of which 1144 are padding. Taking those off the image
  // leaves it ending exactly with the file's last byte, because that file is stored last.
  const u32 unpadded = static_cast<u32>(bytes.size()) - (3 * kAdxfSectorSize - 5000);
  struct Case {
    const char* what;
    u32 size;
    bool mounts;
  } const cases[] = {
      {"padded", static_cast<u32>(bytes.size()), true},
      {"ending with the file", unpadded, true},
      {"cut one byte into the file", unpadded - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round needs an empty volume slot, and the round before may have left one mounted. The
    // disc root survives the reset, so it is not set again.
    cri::ResetVolumeLayer();
    ASSERT_EQ(testsupport::StartVolumeLayer(), 0);
    const std::string path = disc_.root() + "/cut.cvm";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), c.size);
    if (!c.mounts) {
      EXPECT_EQ(ADXF_AddRofsVol("ZDFS_VOL", "/cut.cvm"), ADXF_ERR_BADVOL);
      EXPECT_NE(cri::LastMountError().find("LAST.BIN\" lies outside the image"), std::string::npos)
          << cri::LastMountError();
      continue;
    }
    ASSERT_EQ(ADXF_AddRofsVol("ZDFS_VOL", "/cut.cvm"), 0) << cri::LastMountError();
    ADXF h = ADXF_Open("ZDFS_VOL:LAST.BIN", nullptr);
    ASSERT_NE(h, nullptr);
    EeBlock buf(3 * kAdxfSectorSize);
    // Three sectors are accepted even when the image holds just 904 bytes of the third (5000 -
    // 4096); the remainder must come out as zeros.
    ASSERT_EQ(ADXF_ReadNw(h, 3, buf.p), 3);
    ee::WaitVBlank();
    EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READEND);
    const std::vector<u8> want = DiscPattern(5000);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.p));
    for (u32 i = 5000; i < buf.size; ++i) ASSERT_EQ(buf.p[i], 0) << "padding byte " << i;
    ADXF_Close(h);
  }
}

TEST_F(VolumeLayerTest, TestsCanMountAHostPathDirectly) {
  Lay(DiscBackend::kImage, testsupport::SmallVolume(), "anywhere/vol.iso");
  // Takes a full host path, so no disc root lookup is involved. The device name may not contain a
  // colon, since a colon ends the device part of a file name.
  EXPECT_EQ(cri::MountVolumeAt("TESTVOL", disc_.root() + "/anywhere/vol.iso"), 0);
  ADXF h = ADXF_Open("TESTVOL:FIVE.BIN", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->fsize, 5000u);
  std::string error;
  EXPECT_EQ(cri::MountVolumeAt("BAD:NAME", disc_.root(), &error), ADXF_ERR_PARAM);
  EXPECT_FALSE(error.empty());
}

TEST_F(VolumeLayerTest, StartParametersAreChecked) {
  // SetUp has already started the layer, and a second start also gives ROFS_ERR_PARAM. Without
  // this reset the three refusals below would pass whatever the parameters were.
  cri::ResetVolumeLayer();
  static u8 work[64];
  RofsInitParams no_files{0, 1, 1512, ee::Addr(work)};
  RofsInitParams no_work{8, 1, 1512, 0};
  EXPECT_EQ(ROFS_Init(&no_files), ROFS_ERR_PARAM);
  EXPECT_EQ(ROFS_Init(&no_work), ROFS_ERR_PARAM);
  EXPECT_EQ(ROFS_Init(nullptr), ROFS_ERR_PARAM);
  EXPECT_EQ(testsupport::StartVolumeLayer(), 0);
  EXPECT_EQ(testsupport::StartVolumeLayer(), ROFS_ERR_PARAM);  // already started
  ROFS_Finish();
  EXPECT_EQ(ADXF_Open("ONE.BIN", nullptr), nullptr);
}

// The kernel's v-blank services: run at each wait, in order, kept across a kernel reset.
TEST(VBlankServiceTest, RunsAtEachWaitUntilRemoved) {
  testsupport::ResetHardware();
  // Static because the services are captureless lambdas, which can reach static variables but not
  // locals. The list is cleared below, as it would otherwise keep its entries if the test is
  // repeated in one process.
  static std::vector<int> calls;
  static int one = 1;
  calls.clear();
  const int a = ee::AddVBlankService([](void* arg) { calls.push_back(*static_cast<int*>(arg)); }, &one);
  const int b = ee::AddVBlankService([](void*) { calls.push_back(2); }, nullptr);
  ee::WaitVBlank();
  ee::ResetKernel();
  ee::WaitVBlank();
  ee::RemoveVBlankService(b);
  ee::WaitVBlank();
  ee::RemoveVBlankService(a);
  ee::WaitVBlank();
  // The first wait gives 1, 2 in order of registration, the second gives 1, 2 again after the
  // kernel reset, the third gives 1 alone once b is removed, and the fourth adds nothing.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2, 1}));
  EXPECT_LT(ee::AddVBlankService(nullptr, nullptr), 0);
}

}  // namespace
