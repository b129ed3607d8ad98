// The file service over the disc volume stand-in: whole files from their open frame, request
// ids, kept files answered without a disc read, short reads, the blocking load, and the bounded
// failures that end a request with a null image and a message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cri/volume.h"
#include "ee/kernel.h"
#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/strings_dat.h"
#include "game/zd_fs.h"
#include "game/zdfs_service.h"
#include "game_fixture.h"
#include "kaldo/kd_refusal.h"
#include "support/disc_fixture.h"
#include "support/formats/archive_builder.h"
#include "support/hardware.h"

namespace {

size_t CountOf(const std::string& text, const std::string& words) {
  size_t n = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

using testsupport::DiscPattern;

// An archive whose last entry ("last.bin", 100 bytes) ends the file, a string table whose last
// text (id 2) does, and a chunk container; each whole, or cut by a few bytes (`cut`).
fixture::ByteVec ArchiveFile(u32 cut) {
  bdafix::Archive a;
  a.Stored("a.bin", DiscPattern(30));
  a.Stored("last.bin", fixture::ByteVec(100, 0x5A));
  fixture::ByteVec b = a.Build();
  b.resize(a.DataOffset(1) + 100 - cut);
  return b;
}
fixture::ByteVec TableFile(u32 cut) {
  fixture::ByteVec b = sotfix::Table({{'E', 1, "Yes"}, {'E', 2, "Last"}});
  b.resize(b.size() - cut);
  return b;
}
fixture::ByteVec ContainerFile(u32 cut) {
  fixture::ByteVec b = fixture::Chunk("TEST", DiscPattern(40));
  b.resize(b.size() - cut);
  return b;
}

std::vector<isofix::IsoFile> Files() {
  return {{"one.bin", DiscPattern(1)},
          {"sector.bin", DiscPattern(2048)},
          {"sector1.bin", DiscPattern(2049)},
          {"five.bin", DiscPattern(5000)},
          {"data/deep.bin", DiscPattern(100)},
          {"whole.bda", ArchiveFile(0)},
          {"cut.bda", ArchiveFile(10)},
          {"whole.sot", TableFile(0)},
          {"cut.sot", TableFile(1)},
          {"whole.cnk", ContainerFile(0)},
          {"cut.cnk", ContainerFile(4)}};
}

class FileServiceTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    gameSystem->_ExitHeap();
    gameSystem->_InitHeap(0x100000, 0x10000);
    testsupport::ResetHardware();
    cri::ResetVolumeLayer();
    std::string error;
    ASSERT_TRUE(disc_.Make(testsupport::DiscBackend::kFolder, "corvane/rofssmp.cvm", Files(), &error)) << error;
    cri::SetDiscRoot(disc_.root());
    ASSERT_EQ(InitZdfs(), 0) << cri::LastMountError();
    service_ = new ZdfsFileServiceCntl;
    gameSystem->_SetFileServices(service_, nullptr, nullptr);
    trace_.clear();
    cri::SetTrace(&trace_);
  }
  void TearDown() override {
    cri::SetTrace(nullptr);
    if (gameSystem) gameSystem->_ExitFileService();
    cri::ResetVolumeLayer();
    cri::SetDiscRoot("");
    GameHeapTest::TearDown();
  }
  // One frame of the loop: the service, then the v-blank that completes reads.
  static void Frame() {
    gameSystem->FileService();
    ee::WaitVBlank();
  }
  // Frames until the request ends (at most `limit`); the number run.
  static int RunUntilEnd(s32 id, int limit) {
    int frames = 0;
    while (!CheckFileLoadEnd(static_cast<u32>(id)) && frames < limit) {
      Frame();
      ++frames;
    }
    return frames;
  }
  int Reads(const std::string& name) const {
    int n = 0;
    for (const std::string& line : trace_) n += line.rfind("read " + name, 0) == 0;
    return n;
  }
  testsupport::TempDisc disc_;
  ZdfsFileServiceCntl* service_ = nullptr;
  std::vector<std::string> trace_;
};

TEST_F(FileServiceTest, FilesLoadWholeAndTheVariableIsSetFromTheOpenFrame) {
  for (u32 size : {1u, 2048u, 2049u, 5000u}) {
    const char* name = size == 1 ? "one.bin" : size == 2048 ? "sector.bin" : size == 2049 ? "sector1.bin" : "five.bin";
    void* p = reinterpret_cast<void*>(1);
    const s32 id = FileLoadRequest("/data", name, &p);
    ASSERT_GE(id, 0) << name;
    EXPECT_EQ(p, nullptr) << name;
    EXPECT_EQ(RemainFileLoadCheck(), 1);
    Frame();  // its turn comes
    EXPECT_EQ(p, nullptr) << name;
    Frame();  // the file is opened and its block taken
    EXPECT_NE(p, nullptr) << name;
    EXPECT_EQ(CheckFileLoadEnd(static_cast<u32>(id)), 0) << name;
    const int frames = 1 + RunUntilEnd(id, 100);  // open, read request, completion
    EXPECT_GE(frames, 3) << name;
    EXPECT_LT(frames, 100) << name;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, DiscPattern(size).data(), size), 0) << name;
    EXPECT_EQ(RemainFileLoadCheck(), 0);
    FreeHeap(&p);
  }
}

TEST_F(FileServiceTest, RequestIdsWrapPastMinusTwoAndMinusOne) {
  service_->_SetNextRequestID(0xFFFFFFFDu);
  void* a = nullptr;
  void* b = nullptr;
  EXPECT_EQ(FileLoadRequest("", "one.bin", &a), static_cast<s32>(0xFFFFFFFDu));
  EXPECT_EQ(FileLoadRequest("", "five.bin", &b), 0);
  EXPECT_EQ(service_->GetNextRequestID(), 1u);
  EXPECT_EQ(CheckFileLoadEnd(0xFFFFFFFEu), 1);  // the kept-file answer
  EXPECT_EQ(CheckFileLoadEnd(1234), 1);         // never issued
  RunUntilEnd(0, 100);
  EXPECT_EQ(std::memcmp(a, DiscPattern(1).data(), 1), 0);
  EXPECT_EQ(std::memcmp(b, DiscPattern(5000).data(), 5000), 0);
  FreeHeap(&a);
  FreeHeap(&b);
}

TEST_F(FileServiceTest, AKeptFileIsAnsweredFromMemory) {
  void* kept = nullptr;
  void* second = nullptr;
  const s32 id1 = FileLoadRequestKeepInfo("/data", "five.bin", &kept);
  // Made while the first is pending: served from the kept file when its turn comes.
  const s32 id2 = FileLoadRequest("/data", "FIVE.BIN", &second);
  EXPECT_EQ(RemainFileLoadCheck(), 2);
  RunUntilEnd(id1, 100);
  RunUntilEnd(id2, 100);
  EXPECT_EQ(CheckFileLoadEnd(static_cast<u32>(id2)), 1);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(second, kept);
  // Afterwards a request is answered at once with -2.
  void* third = nullptr;
  EXPECT_EQ(FileLoadRequest("/data", "\\five.bin", &third), -2);
  EXPECT_EQ(third, kept);
  EXPECT_EQ(Reads("FIVE.BIN"), 1);
  EXPECT_EQ(std::memcmp(kept, DiscPattern(5000).data(), 5000), 0);
  EXPECT_EQ(RemainFileLoadCheck(), 0);
  // Deleting frees the image; the record stays until the list is cleaned.
  EXPECT_EQ(DeleteCasheFile("/data", "five.bin"), 1);
  EXPECT_FALSE(CheckValidHeap(kept));
  EXPECT_NE(service_->SearchKeepFile("\\", "five.bin"), nullptr);
  CleanCasheFileInfo();
  EXPECT_EQ(service_->SearchKeepFile("\\", "five.bin"), nullptr);
  EXPECT_EQ(DeleteCasheFile("/data", "five.bin"), 0);
  void* again = nullptr;
  const s32 id4 = FileLoadRequest("/data", "five.bin", &again);
  EXPECT_GE(id4, 0);
  RunUntilEnd(id4, 100);
  EXPECT_EQ(Reads("FIVE.BIN"), 2);
  FreeHeap(&again);
}

TEST_F(FileServiceTest, AddedImagesAreKeptFiles) {
  void* image = nullptr;
  ASSERT_EQ(GetHeap(&image, 64, 0), HEAP_RESULT_DONE);
  EXPECT_EQ(AddFileInfo("/data", "made.bin", &image, 64), 1);
  EXPECT_EQ(AddFileInfo("/data", "made.bin", &image, 64), 0);
  void* p = nullptr;
  EXPECT_EQ(FileLoadRequest("/data", "made.bin", &p), -2);
  EXPECT_EQ(p, image);
  FreeHeap(&image);
  CleanCasheFileInfo();
  EXPECT_EQ(service_->SearchKeepFile("\\", "made.bin"), nullptr);
}

TEST_F(FileServiceTest, AReadTakingFewerSectorsRequestsTheRest) {
  cri::SetSectorCap(1);
  void* p = nullptr;
  const s32 id = FileLoadRequest("/data", "five.bin", &p);
  RunUntilEnd(id, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, DiscPattern(5000).data(), 5000), 0);
  EXPECT_EQ(Reads("FIVE.BIN"), 3);
  FreeHeap(&p);
}

TEST_F(FileServiceTest, AbortedRequestsAreDroppedWithTheirFiles) {
  void* p = nullptr;
  const s32 id = FileLoadRequestKeepInfo("/data", "five.bin", &p);
  Frame();
  Frame();
  EXPECT_EQ(AbortCasheFile("/data", "five.bin"), 1);
  EXPECT_EQ(AbortCasheFile("/data", "one.bin"), 0);
  Frame();
  EXPECT_EQ(CheckFileLoadEnd(static_cast<u32>(id)), 1);
  EXPECT_EQ(RemainFileLoadCheck(), 0);
  if (p) FreeHeap(&p);
  // The next request runs.
  void* q = nullptr;
  const s32 next = FileLoadRequest("/data", "one.bin", &q);
  RunUntilEnd(next, 100);
  EXPECT_EQ(std::memcmp(q, DiscPattern(1).data(), 1), 0);
  FreeHeap(&q);
}

TEST_F(FileServiceTest, RequestsAbortedByTheirVariableWriteNothingMoreIntoIt) {
  void* p = nullptr;
  void* q = nullptr;
  const s32 id = FileLoadRequest("/data", "five.bin", &p);
  const s32 queued = FileLoadRequest("/data", "one.bin", &q);
  Frame();
  Frame();  // five.bin is open and its block set in p
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(AbortFileLoadRequest(&p), 1);
  // The half-read block goes with the request rather than being left to an owner that is gone.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(AbortFileLoadRequest(&q), 1);
  EXPECT_EQ(AbortFileLoadRequest(&q), 0);
  // The owners are gone: their variables now hold other data.
  int other = 0;
  p = q = &other;
  for (int i = 0; i < 20 && RemainFileLoadCheck() != 0; ++i) Frame();
  EXPECT_EQ(RemainFileLoadCheck(), 0);
  EXPECT_EQ(p, &other);
  EXPECT_EQ(q, &other);
  EXPECT_EQ(CheckFileLoadEnd(static_cast<u32>(id)), 1);
  EXPECT_EQ(CheckFileLoadEnd(static_cast<u32>(queued)), 1);
}

struct Failure {
  const char* what;
  const char* name;
  cri::ReadOutcome outcome;
  int bound;  // frames within which the request must end
};

TEST_F(FileServiceTest, AFailingRequestEndsWithinItsBoundWithANullImage) {
  const Failure cases[] = {
      {"missing file", "none.bin", cri::ReadOutcome::kNormal, 31},
      {"read error every time", "five.bin", cri::ReadOutcome::kError, 12},
      {"a read that never finishes", "five.bin", cri::ReadOutcome::kNeverEnds, 2 * 1801 + 10},
  };
  for (const Failure& c : cases) {
    Printed().clear();
    KdRefusalReset();  // each case names its file afresh
    cri::SetReadOutcome(c.outcome);
    void* p = nullptr;
    const s32 id = FileLoadRequest("/data", c.name, &p);
    const int frames = RunUntilEnd(id, 10000);
    EXPECT_LE(frames, c.bound) << c.what;
    EXPECT_EQ(CheckFileLoadEnd(static_cast<u32>(id)), 1) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
    EXPECT_EQ(RemainFileLoadCheck(), 0) << c.what;
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(Printed().find("file load failed: " + upper + "."), std::string::npos) << c.what << Printed();
    // The next request loads.
    cri::SetReadOutcome(cri::ReadOutcome::kNormal);
    void* q = nullptr;
    const s32 next = FileLoadRequest("/data", "sector1.bin", &q);
    RunUntilEnd(next, 100);
    ASSERT_NE(q, nullptr) << c.what;
    EXPECT_EQ(std::memcmp(q, DiscPattern(2049).data(), 2049), 0) << c.what;
    FreeHeap(&q);
  }
}

// A file asked for twice (a preload, then its loader) and missing both times is named once; the
// game's end says how often it failed. Another missing file is named in its turn.
TEST_F(FileServiceTest, AFileThatFailsAgainIsNamedOnceAndCountedAtTheEnd) {
  for (const char* name : {"none.bin", "none.bin", "gone.bin", "none.bin"}) {
    void* p = nullptr;
    RunUntilEnd(FileLoadRequest("/data", name, &p), 100);
    EXPECT_EQ(p, nullptr) << name;
  }
  EXPECT_EQ(CountOf(Printed(), "file load failed: NONE.BIN."), 1u) << Printed();
  EXPECT_EQ(CountOf(Printed(), "file load failed: GONE.BIN."), 1u) << Printed();
  Printed().clear();
  KdRefusalFlush();
  EXPECT_NE(Printed().find("file load failed: NONE.BIN. (3 times in all)."), std::string::npos) << Printed();
  EXPECT_EQ(Printed().find("GONE.BIN"), std::string::npos) << Printed();
}

TEST_F(FileServiceTest, TheBlockingLoadFreesItsBlockWhenTheReadFails) {
  void* p = nullptr;
  EXPECT_EQ(ZdfsFileLoad("/data", "five.bin", &p), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, DiscPattern(5000).data(), 5000), 0);
  FreeHeap(&p);
  const u32 live = Large().CheckGetCnt() - Large().CheckFreeCnt();
  cri::SetReadOutcome(cri::ReadOutcome::kError);
  EXPECT_EQ(service_->ZdfsReadFromFile("\\five.bin", &p), ZDFS_READ_FAILED);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Large().CheckGetCnt() - Large().CheckFreeCnt(), live);
  cri::SetReadOutcome(cri::ReadOutcome::kNormal);
  EXPECT_EQ(service_->ZdfsReadFromFile("\\none.bin", &p), ZDFS_READ_NO_FILE);
  EXPECT_EQ(ZdfsFileLoad("/data", "none.bin", &p), 0);
  EXPECT_EQ(p, nullptr);
}

// A file is read in whole sectors, but its image ends with the file: an archive, a string table
// or a container cut inside its last sector is refused where it is cut, not read on through the
// zeros that fill the sector. Both loads, queued and blocking.
TEST_F(FileServiceTest, ALoadedImageEndsWithItsFileNotWithItsLastSector) {
  struct Case {
    const char* name;
    u32 size;
    bool whole;
  } const cases[] = {
      {"whole.bda", static_cast<u32>(ArchiveFile(0).size()), true},
      {"cut.bda", static_cast<u32>(ArchiveFile(10).size()), false},
      {"whole.sot", static_cast<u32>(TableFile(0).size()), true},
      {"cut.sot", static_cast<u32>(TableFile(1).size()), false},
      {"whole.cnk", static_cast<u32>(ContainerFile(0).size()), true},
      {"cut.cnk", static_cast<u32>(ContainerFile(4).size()), false},
  };
  for (const bool queued : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(queued ? "queued" : "blocking");
      void* image = nullptr;
      if (queued) {
        const s32 id = FileLoadRequest("/data", c.name, &image);
        ASSERT_GE(id, 0);
        RunUntilEnd(id, 100);
      } else {
        ASSERT_EQ(ZdfsFileLoad("/data", c.name, &image), 1);
      }
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(GetHeapBlockSize(image), ZDFS_SECTOR);
      EXPECT_EQ(GetHeapImageSize(image), c.size);
      const std::string name = c.name;
      if (name.ends_with(".bda")) {
        CompFile archive(image);
        void* entry = nullptr;
        EXPECT_EQ(archive.GetFile(&entry, "last.bin", 0), c.whole ? 100u : 0u);
        EXPECT_EQ(archive.GetFileName(1) != nullptr, c.whole);
        EXPECT_EQ(archive.GetFile(&entry, "a.bin", 0), 30u) << "the entry before the cut";
      } else if (name.ends_with(".sot")) {
        StringsLink table(image, 1);  // takes the image
        image = nullptr;
        const char* text = table.GetItem('E', 2);
        EXPECT_EQ(text ? std::string(text) : "(none)", c.whole ? "Last" : "(none)");
        EXPECT_STREQ(table.GetItem('E', 1), "Yes");
      } else {
        EXPECT_EQ(CheckContainerHeapImage(image), c.whole ? 1 : 0);
      }
      if (image) FreeHeap(&image);
    }
  }
}

TEST_F(FileServiceTest, FilesOfOtherDirectoriesOpenThroughTheDirectoryCache) {
  void* p = nullptr;
  EXPECT_EQ(service_->ZdfsReadFromFile("/data/deep.bin", &p), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, DiscPattern(100).data(), 100), 0);
  FreeHeap(&p);
  const s32 id = service_->Request("\\data\\", "deep.bin", &p, 0);
  RunUntilEnd(id, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, DiscPattern(100).data(), 100), 0);
  FreeHeap(&p);
  EXPECT_EQ(service_->ChangeDir("\\"), 0);
  EXPECT_NE(service_->ChangeDir("nothere"), 0);
}

TEST_F(FileServiceTest, DebugLinesShowTheRequestAndItsErrors) {
  ScreenRecorder::Install();
  SetGameStatus(ZDFS_STATUS_REQUEST_LINES | ZDFS_STATUS_READING_NAME);
  void* p = nullptr;
  FileLoadRequest("/data", "none.bin", &p);
  Frame();  // its turn comes: only the name of the file being read
  EXPECT_EQ(ScreenRecorder::Text(), "16,32:NO FILE;");
  ScreenRecorder::Text().clear();
  Frame();  // the open fails: the request, its state and the error
  EXPECT_EQ(ScreenRecorder::Text(), "16,16:NONE.BIN;320,16::1;16,32:Open Error;16,32:NO FILE;");
  ScreenRecorder::Remove();
}

TEST(ZdfsDirName, MakesTheVolumeName) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"\\", "\\"}, {"/data/", "DATA"}, {"\\data\\stage", "DATA\\STAGE"}, {"a/b/c", "A\\B\\C"}, {"/", "\\"}};
  for (const Case& c : cases) {
    char out[32];
    MakeZdfsDirName(out, c.in);
    EXPECT_STREQ(out, c.want) << c.in;
  }
  char top[32];
  const char* rest = PickUpTopDir(top, "DATA\\STAGE");
  EXPECT_STREQ(top, "DATA");
  EXPECT_STREQ(rest, "\\STAGE");
}

}  // namespace
