// Packed archives and the background decoder: the token format's worked streams and edge cases,
// the encoder round trip, entry lookup, bounded refusal of bad images and corrupt streams, and
// the frame-sliced decoder on the "EE " frame timer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ee/timer.h"
#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/strings_dat.h"
#include "game/zdfs_service.h"
#include "game_fixture.h"
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_timer.h"
#include "support/formats/archive_builder.h"
#include "support/hardware.h"

namespace {

using fixture::ByteVec;

// Control bits most significant first, each control byte placed where its first bit is needed.
class Tokens {
 public:
  // A control byte is reserved at the moment its first bit is needed, so bytes added afterwards
  // land behind it, in the order the decoder reads them. The count is lowered before the shift, so
  // the first bit sets 0x80 and the eighth sets 0x01.
  Tokens& Bit(u32 b) {
    if (bits_ == 0) {
      // An index and not a pointer, because later bytes can make the vector move its storage.
      at_ = out_.size();
      out_.push_back(0);
      bits_ = 8;
    }
    --bits_;
    if (b) out_[at_] = static_cast<u8>(out_[at_] | 1u << bits_);
    return *this;
  }
  Tokens& Byte(u32 v) {
    out_.push_back(static_cast<u8>(v));
    return *this;
  }
  Tokens& Literal(u32 v) { return Bit(1).Byte(v); }
  // The end mark has the form of a long copy, bits 0 and 1, whose two bytes are both zero. A real
  // long copy must therefore have at least one non-zero byte.
  Tokens& End() { return Bit(0).Bit(1).Byte(0).Byte(0); }
  ByteVec Take() const { return out_; }

 private:
  ByteVec out_;
  std::size_t at_ = 0;
  u32 bits_ = 0;
};

class ArchiveTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    // The base fixture's heaps are replaced by larger ones, so this must come after its set-up and
    // before any test takes a block.
    gameSystem->_ExitHeap();
    gameSystem->_InitHeap(0x200000, 0x10000);
  }
  // The bytes in a heap block of exactly their size.
  static void* InHeap(const ByteVec& bytes) {
    void* p = nullptr;
    // The block's size matters: CompFile takes the end of the heap block as the end of the
    // archive, so a larger block would hide reads past the image.
    EXPECT_EQ(GetHeap(&p, static_cast<u32>(bytes.size()), 0), HEAP_RESULT_DONE);
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  }
  static ByteVec Bytes(const void* p, u32 n) { return ByteVec(static_cast<const u8*>(p), static_cast<const u8*>(p) + n); }
};

struct StreamCase {
  const char* what;
  ByteVec stream;
  ByteVec want;
};

std::vector<StreamCase> GoodStreams() {
  // In the first stream 0xEA is 11101010: three literals, a long copy (0, 1), the end (0, 1) and a
  // spare bit. Of the copy's bytes 0xEC and 0xFF, the low three bits of 0xEC are 4, giving length
  // 4 + 2 = 6. The distance is 8192 - (0xFF * 32 + 29) = 3. In the second, 0xC1 is 11000001: two
  // literals, then a short copy with length bits 00, so 2 bytes from 256 - 0xFE = 2 back.
  std::vector<StreamCase> cases = {
      {"three letters repeated by a long copy", {0xEA, 0x61, 0x62, 0x63, 0xEC, 0xFF, 0x00, 0x00},
       {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63}},
      {"two letters repeated by a short copy", {0xC1, 0x61, 0x62, 0xFE, 0x00, 0x00}, {0x61, 0x62, 0x61, 0x62}},
      // A short copy of 5 from one byte back repeats the one byte.
      {"distance one repeats a byte", Tokens().Literal('x').Bit(0).Bit(0).Bit(1).Bit(1).Byte(0xFF).End().Take(),
       ByteVec(6, 'x')},
      // A long copy whose length bits are 0 takes its length from the next byte (99 + 1).
      {"long copy with a length byte",
       Tokens().Literal('a').Bit(0).Bit(1).Byte(0xF8).Byte(0xFF).Byte(99).End().Take(), ByteVec(101, 'a')},
  };
  // 8,192 literals, then a long copy with b1 = 0 and b0 >> 3 = 0 and length bits 1: three bytes
  // from 8,192 back, the first three written.
  Tokens far;
  ByteVec far_want;
  // Exactly 8,192 literals put the first byte at the greatest distance a long copy can express.
  // The copy's first byte is 0x01 and not 0x00, since two zero bytes would be the end mark.
  for (u32 i = 0; i < 8192; ++i) {
    far.Literal(i * 13 + 5);
    far_want.push_back(static_cast<u8>(i * 13 + 5));
  }
  far.Bit(0).Bit(1).Byte(0x01).Byte(0x00).End();
  for (u32 i = 0; i < 3; ++i) far_want.push_back(far_want[i]);
  cases.push_back({"long copy from a whole window back", far.Take(), far_want});
  return cases;
}

TEST_F(ArchiveTest, StreamsDecodeWholeAndInSlicesToTheirBytes) {
  for (const StreamCase& c : GoodStreams()) {
    bdafix::Archive a;
    a.PackedStream("data.cmp", c.stream, static_cast<u32>(c.want.size()), ".bin");
    void* image = InHeap(a.Build());
    CompFile f(image);
    ASSERT_EQ(f.GetFileCount(), 1u) << c.what;
    EXPECT_EQ(f.GetOriginalSize(0), c.want.size()) << c.what;
    void* whole = nullptr;
    // The file is asked for as data.bin though it is stored as data.cmp: the extension kept in the
    // packed header replaces the stored one. A packed entry is returned in a new block, which the
    // test frees.
    ASSERT_EQ(f.GetFile(&whole, "data.bin", 0), c.want.size()) << c.what;
    EXPECT_EQ(Bytes(whole, static_cast<u32>(c.want.size())), c.want) << c.what;
    FreeHeap(&whole);
    // Sixteen marker bytes behind the expected output show whether the sliced decoder writes past
    // the unpacked size.
    ByteVec sliced(c.want.size() + 16, 0xEE);
    // The first sliced call answers 0 and leaves the file in the decoding state. Later calls must
    // pass the same index and destination until the answer changes.
    EXPECT_EQ(f.DecodeTS(0, reinterpret_cast<char*>(sliced.data())), 0) << c.what;
    EXPECT_EQ(f.GetDecodeModeTS(), COMP_SLICE_DECODING);
    int r = 0, steps = 0;
    while ((r = f.DecodeTS(0, reinterpret_cast<char*>(sliced.data()))) == 0) ++steps;
    EXPECT_EQ(r, 1) << c.what;
    EXPECT_EQ(f.GetDecodeModeTS(), COMP_SLICE_DONE);
    // Once finished, another call answers 1 again. The done state holds, so a caller that polls
    // once too often does not restart the decode.
    EXPECT_EQ(f.DecodeTS(0, reinterpret_cast<char*>(sliced.data())), 1);
    EXPECT_EQ(ByteVec(sliced.begin(), sliced.begin() + static_cast<long>(c.want.size())), c.want) << c.what;
    EXPECT_EQ(ByteVec(sliced.begin() + static_cast<long>(c.want.size()), sliced.end()), ByteVec(16, 0xEE)) << c.what;
    FreeHeap(&image);
  }
}

TEST_F(ArchiveTest, TheWorkedStreamsAreWhatTheEncoderWrites) {
  // Ties the fixture's encoder to a stream worked out by hand. The round-trip tests rest on this,
  // as an encoder and decoder that shared a mistake would otherwise agree with each other.
  const ByteVec abc = {0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63};
  EXPECT_EQ(bdafix::LzEncode(abc), (ByteVec{0xEA, 0x61, 0x62, 0x63, 0xEC, 0xFF, 0x00, 0x00}));
}

ByteVec RandomBytes(u32 n, u32 alphabet, u32 seed) {
  // This generator gives the same sequence for a seed on every platform, so a failure can be
  // repeated. The alphabet must not be 0, because it is the divisor, and up to 256 each value fits
  // in a byte.
  std::mt19937 rng(seed);
  ByteVec v(n);
  for (u8& b : v) b = static_cast<u8>(rng() % alphabet);
  return v;
}

TEST_F(ArchiveTest, EncodedBuffersComeBackWhole) {
  // With 256 values repeats are rare and the stream is mostly literals; with 4 values copies
  // dominate. At 20,480 bytes the data is longer than the 8,192-byte window, so the window has to
  // slide as well.
  for (u32 alphabet : {256u, 4u}) {
    const ByteVec data = RandomBytes(20 * 1024, alphabet, 7 + alphabet);
    bdafix::Archive a;
    a.Packed("rand.cmp", data, ".raw");
    void* image = InHeap(a.Build());
    CompFile f(image);
    void* out = nullptr;
    ASSERT_EQ(f.GetFile(&out, "rand.raw", 1), data.size()) << alphabet;
    EXPECT_EQ(Bytes(out, static_cast<u32>(data.size())), data) << alphabet;
    FreeHeap(&out);
    FreeHeap(&image);
  }
}

TEST_F(ArchiveTest, SearchIndexByFullNameOrWithoutExtension) {
  bdafix::Archive a;
  a.Stored("ansi.fon", ByteVec(20, 1));
  a.Packed("title.cmp", ByteVec(40, 2), ".tm2");
  // An entry with an empty name takes index 2. The search for an empty name must still answer -1,
  // and the entries behind it keep indices 3 and 4.
  a.Stored("", ByteVec(4, 3));
  a.Stored("logo.bin", ByteVec(4, 4));
  a.Packed("abcdefghijk.cmp", ByteVec(8, 6), ".longext");
  void* image = InHeap(a.Build());
  CompFile f(image);
  struct Case {
    const char* name;
    u8 mode;
    int want;
  } cases[] = {
      {"ansi.fon", 0, 0},  {"title.tm2", 0, 1}, {"title.cmp", 0, -1}, {"title", 1, 1},   {"title.xyz", 1, 1},
      {"ANSI.FON", 0, -1}, {"ansi", 0, -1},     {"", 0, -1},          {"logo.bin", 0, 3}, {"logo", 1, 3},
      // The full name of a packed entry may be longer than the name field.
      {"abcdefghijk.longext", 0, 4},
  };
  // Mode 0 compares whole names, with letter case, and a packed entry goes by its unpacked
  // extension: title.tm2 is found and title.cmp is not. Mode 1 ignores the extension on both
  // sides, so title.xyz also finds entry 1.
  for (const Case& c : cases) EXPECT_EQ(f.SearchIndex(c.name, c.mode), c.want) << c.name << " mode " << int(c.mode);
  EXPECT_EQ(f.CheckPressedFile(1), 1);
  EXPECT_EQ(f.CheckPressedFile(0), 0);
  // The stored name is returned here, not the one the search matches, so passing this result back
  // to a mode 0 search would not find a packed entry.
  EXPECT_STREQ(f.GetFileName(1), "title.cmp");
  // An index equal to the count is out of range everywhere.
  EXPECT_EQ(f.GetFileName(5), nullptr);
  EXPECT_EQ(f.GetFileAddress(5), nullptr);
  EXPECT_EQ(f.GetOriginalSize(5), 0u);
  EXPECT_EQ(f.CheckPressedFile(5), 0);
  FreeHeap(&image);
}

TEST_F(ArchiveTest, StoredEntriesInPlaceOrCopiedIntoWholeUnits) {
  bdafix::Archive a;
  ByteVec data(21);
  for (u32 i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i + 1);
  a.Stored("odd.bin", data);
  const ByteVec bytes = a.Build();
  void* image = InHeap(bytes);
  CompFile f(image);
  // Both heaps are counted, so a block taken from either one would be noticed.
  const u32 blocks = Large().CheckGetCnt() + Small().CheckGetCnt();
  void* at = nullptr;
  ASSERT_EQ(f.GetFile(&at, "odd.bin", 0), 21u);
  // With mode 0 a stored entry is answered as a pointer into the image itself. It lives as long as
  // the image and must not be freed on its own.
  EXPECT_EQ(at, static_cast<u8*>(image) + a.DataOffset(0));
  EXPECT_EQ(Large().CheckGetCnt() + Small().CheckGetCnt(), blocks);
  void* copy = nullptr;
  ASSERT_EQ(f.GetFile(&copy, "odd.bin", 1), 21u);
  // The copy is rounded up to whole units of 16, so 21 bytes take 32, and the 11 bytes behind the
  // data are zero. The returned size is still 21.
  EXPECT_EQ(GetHeapBlockSize(copy), 32u);
  ByteVec want = data;
  want.resize(32, 0);
  EXPECT_EQ(Bytes(copy, 32), want);
  FreeHeap(&copy);
  FreeHeap(&image);
}

TEST_F(ArchiveTest, AnImageOutsideTheHeapsIsRefusedWithOneMessage) {
  bdafix::Archive a;
  a.Stored("ansi.fon", ByteVec(20, 1));
  const ByteVec bytes = a.Build();
  // A stack array belongs to neither heap, so the reader has no block to take a size from and
  // treats the archive as empty.
  alignas(64) u8 local[256] = {};
  std::memcpy(local, bytes.data(), bytes.size());
  CompFile f(local);
  void* out = nullptr;
  EXPECT_EQ(f.GetFile(&out, "ansi.fon", 0), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(f.GetFileCount(), 0u);
  EXPECT_EQ(f.SearchIndex("ansi.fon", 0), -1);
  const std::string& text = Printed();
  // Looks for the message again after its first position: the file is asked for three things, yet
  // the refusal may be printed once.
  const std::size_t first = text.find("archive image outside the heaps");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("archive image outside the heaps", first + 1), std::string::npos) << text;
}

// An entry inside another block is bounded by the rest of that block.
TEST_F(ArchiveTest, AnImageInsideABlockIsBoundedByTheRestOfIt) {
  bdafix::Archive a;
  a.Stored("ansi.fon", ByteVec(20, 1));
  // Sixteen bytes in front push the archive into the middle of the block, so the image size must
  // be the block's size less 16.
  ByteVec bytes(16, 0);
  const ByteVec arc = a.Build();
  bytes.insert(bytes.end(), arc.begin(), arc.end());
  void* block = InHeap(bytes);
  CompFile f(static_cast<u8*>(block) + 16);
  EXPECT_EQ(f.GetImageSize(), arc.size());
  EXPECT_EQ(f.SearchIndex("ansi.fon", 0), 0);
  FreeHeap(&block);
}

struct BadImage {
  const char* what;
  u32 row_field;  // offset inside entry 0's row (16 offset, 28 size), or the data offset when packed
  bool packed;
  u32 value;
};

TEST_F(ArchiveTest, EntriesReachingPastTheImageAreMissing) {
  const BadImage cases[] = {
      {"data offset past the image", 16, false, 0x10000},
      {"stored size past the image", 28, false, 0x1000},
      {"packed header size past the image", 8, true, 0x1000},
      {"packed header larger than its first word", 0, true, 8},
      {"extension text without its end", 27, true, 0},
  };
  for (const BadImage& c : cases) {
    bdafix::Archive a;
    if (c.packed) {
      a.Packed("data.cmp", ByteVec(64, 9), ".bin");
    } else {
      a.Stored("data.bin", ByteVec(64, 9));
    }
    ByteVec bytes = a.Build();
    // The offset 27 picks out the special case, and its value field is not used. The entry's data
    // is cut at 27 bytes and eight x characters are added, so no zero byte ends the text before
    // the image does.
    if (c.packed && c.row_field == 27) {
      // The text runs to the very end of the image.
      bytes.resize(a.DataOffset(0) + 27);
      bytes.resize(bytes.size() + 8, 'x');
    } else {
      // A packed case damages the header in front of the data, and a stored case damages the
      // entry's row in the table. Either way four bytes are overwritten after the archive is
      // built.
      const u32 at = c.packed ? a.DataOffset(0) + c.row_field : bdafix::Archive::RowOffset(0) + c.row_field;
      std::memcpy(&bytes[at], &c.value, 4);
    }
    void* image = InHeap(bytes);
    CompFile f(image);
    void* out = nullptr;
    // One bad size or offset makes the whole entry missing: no name, no index and no file, with
    // the output pointer left null.
    EXPECT_EQ(f.GetFileName(0), nullptr) << c.what;
    EXPECT_EQ(f.SearchIndex("data.bin", 0), -1) << c.what;
    EXPECT_EQ(f.GetFile(&out, "data.bin", 1), 0u) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    FreeHeap(&image);
  }
  // An entry table longer than the image leaves no entries; a missing tag the same.
  bdafix::Archive a;
  a.Stored("data.bin", ByteVec(4, 9));
  ByteVec bytes = a.Build();
  // The count's low byte now claims 200 entries, far more than this image can hold.
  bytes[0] = 200;
  void* image = InHeap(bytes);
  EXPECT_EQ(CompFile(image).GetFileCount(), 0u);
  FreeHeap(&image);
  bytes = a.Build();
  // A lower-case letter in the tag is enough for the archive to count as none, so the comparison
  // is exact.
  bytes[16] = 'b';
  image = InHeap(bytes);
  EXPECT_EQ(CompFile(image).GetFileCount(), 0u);
  FreeHeap(&image);
}

// In the first case a short copy reaches 4 back with one byte written. In the second, three
// literals and a copy of 6 would make 9 bytes where 5 are allowed. The third stream yields 4 bytes
// of 6. In the fourth the spare zero bits of the control byte read as a short copy whose distance
// byte is not there.
TEST_F(ArchiveTest, CorruptStreamsFailWithoutWritingOutside) {
  struct Case {
    const char* what;
    ByteVec stream;
    u32 unpacked;
  } cases[] = {
      {"copy from before the first byte", Tokens().Literal('a').Bit(0).Bit(0).Bit(0).Bit(0).Byte(0xFC).End().Take(), 3},
      {"output past the unpacked size", {0xEA, 0x61, 0x62, 0x63, 0xEC, 0xFF, 0x00, 0x00}, 5},
      {"end before the unpacked size", {0xC1, 0x61, 0x62, 0xFE, 0x00, 0x00}, 6},
      {"input past the image", Tokens().Literal('a').Literal('b').Literal('c').Take(), 10},
      {"copy length byte past the image", Tokens().Literal('a').Bit(0).Bit(1).Byte(0xF8).Byte(0xFF).Take(), 10},
  };
  for (const Case& c : cases) {
    bdafix::Archive a;
    a.PackedStream("data.cmp", c.stream, c.unpacked, ".bin");
    ByteVec bytes = a.Build();
    // The image ends where the stream ends.
    bytes.resize(a.DataOffset(0) + bdafix::PackedHeader(c.unpacked, ".bin").size() + c.stream.size());
    void* image = InHeap(bytes);
    CompFile f(image);
    ByteVec dest(c.unpacked + 32, 0xEE);
    EXPECT_EQ(f.Decode(0, reinterpret_cast<char*>(dest.data())), 0) << c.what;
    // Bytes inside the unpacked size may already have been written when the decode fails, so just
    // the 32 behind them are checked.
    EXPECT_EQ(ByteVec(dest.begin() + c.unpacked, dest.end()), ByteVec(32, 0xEE)) << c.what;
    // Sliced: the failing step answers -1 and leaves the file ready for another decode.
    std::fill(dest.begin(), dest.end(), 0xEE);
    int r = f.DecodeTS(0, reinterpret_cast<char*>(dest.data()));
    while (r == 0) r = f.DecodeTS(0, reinterpret_cast<char*>(dest.data()));
    EXPECT_EQ(r, -1) << c.what;
    EXPECT_EQ(f.GetDecodeModeTS(), COMP_SLICE_IDLE) << c.what;
    EXPECT_EQ(ByteVec(dest.begin() + c.unpacked, dest.end()), ByteVec(32, 0xEE)) << c.what;
    void* out = nullptr;
    // The whole-file call must not hand out a half-decoded block: it answers 0 and leaves the
    // pointer null.
    EXPECT_EQ(f.GetFile(&out, "data.bin", 1), 0u) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    FreeHeap(&image);
  }
}

// The background decoder on a GameSystem with the frame timer and a file service.
class DecodeServerTest : public ArchiveTest {
 public:
  void SetUp() override {
    ArchiveTest::SetUp();
    // The timer is shut down before the hardware is reset and started again afterwards, so each
    // test counts from a fresh clock.
    KdTimerFinish(0);
    testsupport::ResetHardware();
    KdTimerInfo info{2};
    ASSERT_EQ(KdTimerInitialize(&info), 1);
    // The services are created here and handed over without keeping a pointer. TearDown calls
    // _ExitFileService before the base class takes the heaps down.
    gameSystem->_SetFileServices(new ZdfsFileServiceCntl, new CompDecodeServer, nullptr);
  }
  void TearDown() override {
    // The check lets the rest of the clean-up run even when there is no game system to close.
    if (gameSystem) {
      gameSystem->_ExitFileService();
      gameSystem->DelAllTimer();
    }
    KdTimerFinish(0);
    testsupport::ResetHardware();
    ScreenRecorder::Remove();
    ArchiveTest::TearDown();
  }
  // One frame: the timer starts, `before_ms` pass in the frame's other work, then the decoder
  // runs in what is left (each timer read moves the clock on by a few bus cycles).
  static void Frame(f32 before_ms) {
    // The timer is started anew for each frame, so time used in one frame does not count against
    // the next. The wait is turned from milliseconds into bus cycles and cut to a whole number.
    SetCheckTimerEx("EE ", 15.0f);
    ee::AdvanceBusCycles(static_cast<u64>(before_ms * 1e-3 * ee::kBusClockHz));
    gameSystem->DecodeServer();
  }
};

TEST_F(DecodeServerTest, DecodesInSlicesOverFramesWithinTheBudget) {
  // Four values and 20 KB give a stream long enough to need several slices, with plenty of copies
  // that cross from one slice to another.
  const ByteVec data = RandomBytes(20 * 1024, 4, 99);
  bdafix::Archive a;
  a.Packed("rand.cmp", data, ".raw");
  void* image = InHeap(a.Build());
  CompFile f(image);
  void* out = nullptr;
  const u32 id = EntryBGDecode(&f, 0, &out);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id), 0);
  // A frame whose budget is spent already prepares the entry and decodes nothing.
  Frame(14.5f);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(f.GetDecodeModeTS(), COMP_SLICE_DECODING);
  std::memset(out, 0xEE, data.size() + 1);
  Frame(14.5f);
  EXPECT_EQ(Bytes(out, static_cast<u32>(data.size())), ByteVec(data.size(), 0xEE)) << "nothing decoded past the budget";
  int frames = 0;
  // The limit of 10,000 makes a decoder that stops advancing fail the test instead of hanging it.
  // A wait of 13.95 leaves a small part of the budget, so the work has to spread over more than
  // three frames.
  while (!CheckBackGroundDecodeComplete(id) && frames < 10000) {
    Frame(13.95f);
    ++frames;
  }
  EXPECT_GT(frames, 3);
  EXPECT_LT(frames, 10000);
  EXPECT_EQ(Bytes(out, static_cast<u32>(data.size())), data);
  // The server returns the file to idle when the entry leaves the queue, so the same CompFile can
  // be used for another decode.
  EXPECT_EQ(f.GetDecodeModeTS(), COMP_SLICE_IDLE);
  FreeHeap(&out);
  FreeHeap(&image);
}

TEST_F(DecodeServerTest, EntriesAreDecodedOneAfterAnotherInQueueOrder) {
  bdafix::Archive a;
  a.Packed("one.cmp", ByteVec(300, 1), ".bin");
  a.Packed("two.cmp", ByteVec(200, 2), ".bin");
  void* image = InHeap(a.Build());
  CompFile f(image);
  void* one = nullptr;
  void* two = nullptr;
  const u32 id1 = EntryBGDecode(&f, 0, &one);
  const u32 id2 = EntryBGDecode(&f, 1, &two);
  // Ids are handed out in sequence, which lets each entry be asked about separately while both are
  // queued.
  EXPECT_EQ(id2, id1 + 1);
  Frame(0.0f);  // prepares the first
  EXPECT_NE(one, nullptr);
  EXPECT_EQ(two, nullptr);
  Frame(0.0f);  // decodes it
  // The bytes are decoded by now, but an entry counts as complete when the next pass takes it off
  // the queue. Finishing one and preparing the next share that pass, so two entries take five
  // frames.
  EXPECT_EQ(CheckBackGroundDecodeComplete(id1), 0);
  Frame(0.0f);  // removes it and prepares the second
  EXPECT_EQ(CheckBackGroundDecodeComplete(id1), 1);
  EXPECT_NE(two, nullptr);
  Frame(0.0f);
  Frame(0.0f);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id2), 1);
  EXPECT_EQ(Bytes(one, 300), ByteVec(300, 1));
  EXPECT_EQ(Bytes(two, 200), ByteVec(200, 2));
  FreeHeap(&one);
  FreeHeap(&two);
  FreeHeap(&image);
}

TEST_F(DecodeServerTest, AFailedDecodeLeavesTheQueueWithANullBlock) {
  struct Case {
    const char* what;
    bool packed;
    ByteVec stream;
    u32 unpacked;
  } cases[] = {
      {"entry not packed", false, ByteVec(16, 1), 16},
      {"corrupt stream", true, {0xEA, 0x61, 0x62, 0x63, 0xEC, 0xFF, 0x00, 0x00}, 5},
      {"no memory for the block", true, {0xC1, 0x61, 0x62, 0xFE, 0x00, 0x00}, 0x7FFFFFF0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a message left by an earlier one cannot satisfy the search below.
    Printed().clear();
    bdafix::Archive a;
    if (c.packed) {
      a.PackedStream("bad.cmp", c.stream, c.unpacked, ".bin");
    } else {
      a.Stored("bad.bin", c.stream);
    }
    void* image = InHeap(a.Build());
    CompFile f(image);
    // Starts as a non-null value, so the null seen afterwards must have been written by the
    // decoder. Callers have to check the block even when the id reports complete.
    void* out = reinterpret_cast<void*>(1);
    const u32 id = EntryBGDecode(&f, 0, &out);
    // Four frames are enough for each failure. The third case asks for 0x7FFFFFF0 bytes, far
    // beyond the 2 MB heap, so it fails when the block is requested and not in the stream.
    for (int i = 0; i < 4; ++i) Frame(0.0f);
    EXPECT_EQ(CheckBackGroundDecodeComplete(id), 1) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
    EXPECT_NE(Printed().find(std::string("background decode failed: ") + f.GetFileName(0) + "."), std::string::npos)
        << c.what << ": " << Printed();
    FreeHeap(&image);
  }
  // The decoder goes on with the next entry.
  bdafix::Archive a;
  a.Packed("good.cmp", ByteVec(50, 5), ".bin");
  void* image = InHeap(a.Build());
  CompFile f(image);
  void* out = nullptr;
  const u32 id = EntryBGDecode(&f, 0, &out);
  for (int i = 0; i < 4; ++i) Frame(0.0f);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id), 1);
  EXPECT_EQ(Bytes(out, 50), ByteVec(50, 5));
  FreeHeap(&out);
  FreeHeap(&image);
}

// An entry queued without an archive fails once and leaves the queue on the next pass; the
// entry behind it is then decoded.
TEST_F(DecodeServerTest, AnEntryWithoutAnArchiveFailsOnceAndLeavesTheQueue) {
  bdafix::Archive a;
  a.Packed("good.cmp", ByteVec(40, 4), ".bin");
  void* image = InHeap(a.Build());
  CompFile f(image);
  void* none = reinterpret_cast<void*>(1);
  void* out = nullptr;
  // The bad entry goes in first, so the good one can be decoded only if the bad one is really
  // taken off the queue.
  const u32 bad = EntryBGDecode(nullptr, 0, &none);
  const u32 good = EntryBGDecode(&f, 0, &out);
  for (int i = 0; i < 5; ++i) Frame(0.0f);
  EXPECT_EQ(CheckBackGroundDecodeComplete(bad), 1);
  EXPECT_EQ(none, nullptr);
  // With no archive to ask for a name, a question mark stands in its place in the message.
  const std::string failed = "background decode failed: ?.";
  const std::size_t at = Printed().find(failed);
  EXPECT_NE(at, std::string::npos) << Printed();
  EXPECT_EQ(Printed().find(failed, at + 1), std::string::npos) << "said once: " << Printed();
  EXPECT_EQ(CheckBackGroundDecodeComplete(good), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Bytes(out, 40), ByteVec(40, 4));
  FreeHeap(&out);
  FreeHeap(&image);
}

// A damaged archive given its file name: the name is said once as refused, however many readers
// meet it, and a decode of one of its entries (which have no names) names the archive and the
// entry; a whole archive under a name says nothing.
TEST_F(DecodeServerTest, ARefusedNamedArchiveIsSaidOnceAndItsDecodesNameIt) {
  // Refusals are remembered so that each is said once. The record is emptied first, or an earlier
  // refusal of the same name could keep this one silent.
  KdRefusalReset();
  Printed().clear();
  bdafix::Archive good;
  good.Packed("good.cmp", ByteVec(40, 4), ".bin");
  void* whole = InHeap(good.Build());
  { CompFile f(whole, COMP_STATIONED_ARCHIVE); }
  EXPECT_EQ(Printed().find("refused"), std::string::npos) << Printed();
  ByteVec damaged = good.Build();
  damaged[COMP_TAG_OFFSET] ^= 0xFF;  // the "B Data" tag
  void* image = InHeap(damaged);
  CompFile first(image, COMP_STATIONED_ARCHIVE);
  // A second reader of the same damaged image must add no second message.
  CompFile second(image, COMP_STATIONED_ARCHIVE);
  EXPECT_EQ(first.GetFileCount(), 0u);
  void* out = reinterpret_cast<void*>(1);
  // The refused archive has no entries, so index 2 has no name to look up. The failure message
  // falls back on the archive's name and the entry number.
  const u32 id = EntryBGDecode(&first, 2, &out);
  for (int i = 0; i < 4; ++i) Frame(0.0f);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id), 1);
  EXPECT_EQ(out, nullptr);
  const std::string refused = std::string(COMP_STATIONED_ARCHIVE) + " was refused (damaged data).";
  const std::size_t at = Printed().find(refused);
  EXPECT_NE(at, std::string::npos) << Printed();
  EXPECT_EQ(Printed().find(refused, at + 1), std::string::npos) << "said once: " << Printed();
  EXPECT_NE(Printed().find(std::string("background decode failed: ") + COMP_STATIONED_ARCHIVE + " entry 2."),
            std::string::npos)
      << Printed();
  // Emptied again so that the refusal made here does not silence one in a later test.
  KdRefusalReset();
  FreeHeap(&image);
  FreeHeap(&whole);
}

TEST_F(DecodeServerTest, AKeptDecodeIsRegisteredWithTheFileService) {
  bdafix::Archive a;
  a.Packed("model.cmp", ByteVec(64, 7), ".pkg");
  void* image = InHeap(a.Build());
  CompFile f(image);
  char* out = nullptr;
  // The last argument asks for the block to be kept: the finished decode is entered in the file
  // service, where a later load of the same name finds it.
  const u32 id = gameSystem->EntryDecodeCompFileTS(&f, 0, &out, 1);
  for (int i = 0; i < 4; ++i) Frame(0.0f);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id), 1);
  ASSERT_NE(out, nullptr);
  // Registered under the stored name, answered at once.
  void* again = nullptr;
  // The answer -2 stands for a file that is already there. The pointer is filled in at once and no
  // load is left waiting.
  EXPECT_EQ(FileLoadRequest("/data", "model.cmp", &again), -2);
  EXPECT_EQ(again, out);
  EXPECT_EQ(RemainFileLoadCheck(), 0);
  // Both pointers name the same block, so it is freed once. FreeHeap takes the address of a void
  // pointer, hence the copy out of the char pointer.
  void* block = out;
  FreeHeap(&block);
  FreeHeap(&image);
}

TEST_F(DecodeServerTest, ADamagedBitTableStopsTheDecoderUntilItIsMended) {
  // Installed before the frames run, because the error is drawn on the screen and not printed.
  ScreenRecorder::Install();
  bdafix::Archive a;
  a.Packed("one.cmp", ByteVec(30, 3), ".bin");
  void* image = InHeap(a.Build());
  CompFile f(image);
  void* out = nullptr;
  const u32 id = EntryBGDecode(&f, 0, &out);
  // One changed bit is enough for the table check to fail. The server then holds back before
  // preparing anything: no block is allocated and the entry stays queued.
  ReversTbl[5] ^= 1;
  EXPECT_EQ(CompFile::CheckDecodeTable(), 0);
  for (int i = 0; i < 3; ++i) Frame(0.0f);
  // The same change applied again restores the table, which is shared by later tests. The three
  // frames that follow prepare, decode and remove the waiting entry, with no need to queue it
  // again.
  ReversTbl[5] ^= 1;
  EXPECT_NE(ScreenRecorder::Text().find("TABLE ERROR"), std::string::npos) << ScreenRecorder::Text();
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id), 0);
  for (int i = 0; i < 3; ++i) Frame(0.0f);
  EXPECT_EQ(CheckBackGroundDecodeComplete(id), 1);
  EXPECT_EQ(Bytes(out, 30), ByteVec(30, 3));
  FreeHeap(&out);
  FreeHeap(&image);
}

TEST(DecoderAccessors, AnswerNeutrallyWithoutAGameSystem) {
  // A plain test without a fixture, so no game system exists. The calls must cope with that, and
  // the assertion stops the test if another one has left a system behind.
  ASSERT_EQ(gameSystem, nullptr);
  void* out = nullptr;
  // All bits set is the answer for no id, which keeps it apart from the small numbers given to
  // queued entries. The other calls answer with 0, -1 or null, each in its own way of saying
  // nothing.
  EXPECT_EQ(EntryBGDecode(nullptr, 0, &out), 0xFFFFFFFFu);
  EXPECT_EQ(CheckBackGroundDecodeComplete(3), 0);
  EXPECT_EQ(FileLoadRequest("/data", "a.bin", &out), -1);
  EXPECT_EQ(CheckFileLoadEnd(0), 0);
  EXPECT_EQ(RemainFileLoadCheck(), 0);
  EXPECT_EQ(ZdfsFileLoad("/data", "a.bin", &out), 0);
  EXPECT_EQ(AddSot(&out), 0u);
  EXPECT_EQ(GetSotString(1, 'E'), nullptr);
  EXPECT_EQ(PrintSimpleTextLine("x", 0, 0, 0), 0);
}

}  // namespace
