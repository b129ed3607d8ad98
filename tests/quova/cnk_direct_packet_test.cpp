// Packets of the Direct compiled block, checked word by word against hand-encoded DMA tags,
// VIF codes and GIF tags.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/xpsContext.h"
#include "support/quova/context_reset.h"

namespace {

using namespace cnk::direct;

// The memcpy reads the packet bytes without aliasing trouble. bytes must be a multiple of 4,
// because the vector is sized by bytes / 4 while the full byte count is copied.
std::vector<u32> Words(const u8* p, size_t bytes) {
  std::vector<u32> w(bytes / 4);
  std::memcpy(w.data(), p, bytes);
  return w;
}
// Bit pattern of a float, so that 1.0f compares as 0x3F800000 inside a list of packet words.
u32 F(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

TEST(DirectBlockRecords, HeadAndTextureListHaveTheirWireSizes) {
  EXPECT_EQ(offsetof(QVS_DIRECT_HEAD, flag), 12u);
  EXPECT_EQ(offsetof(QVS_DIRECT_HEAD, version), 16u);
  EXPECT_EQ(offsetof(QVS_DIRECT_HEAD, npolygon), 28u);
  EXPECT_EQ(offsetof(QVS_DIRECT_HEAD, center), 32u);
  EXPECT_EQ(offsetof(QVS_DIRECT_HEAD, r), 44u);
  EXPECT_EQ(offsetof(QVS_DIRECT_TEXLIST, texname), 16u);
}

TEST(DirectBlockPackets, ListStartEndCallListAndRet) {
  alignas(16) u8 buf[48] = {};
  EXPECT_EQ(WriteListStart(buf), 16u);
  EXPECT_EQ(Words(buf, 16), (std::vector<u32>{0x30000000, 0, 0, 0x07008000}));
  // Each writer starts again at the front of the same buffer, so its result has to be compared
  // before the next call overwrites it.
  EXPECT_EQ(WriteEndQw(buf), 16u);
  EXPECT_EQ(Words(buf, 16), (std::vector<u32>{0x70000000, 0, 0, 0}));
  EXPECT_EQ(WriteCallList(buf, 0x00123460, 0x00123A00), 48u);
  EXPECT_EQ(Words(buf, 48), (std::vector<u32>{0x50000000, 0x00123460, 0, 0, 0x50000000,
                                              0x00123A00, 0, 0, 0x70000000, 0, 0, 0}));
  // A cnt tag with QWC 21 and VIF codes behind it: only the ID changes.
  const u32 cnt[4] = {0x10000015, 0, 0, 0x01000404};
  std::memcpy(buf, cnt, 16);
  MakeRet(buf);
  EXPECT_EQ(Words(buf, 16), (std::vector<u32>{0x60000015, 0, 0, 0x01000404}));
}

TEST(DirectBlockPackets, ContextRecordFrameAroundNineRegisterQuadwords) {
  alignas(16) u8 buf[256];
  // The fill pattern shows which quadwords the frame writer leaves alone.
  std::memset(buf, 0xAB, sizeof(buf));
  const f32 colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  // The frame adds 7 quadwords to the data: 2 in front and 5 behind. Nine data quadwords give 16,
  // or 256 bytes, and the tag's QWC is 15 because it leaves out the tag itself.
  EXPECT_EQ(WriteContextFrame(buf, 9, colour, {1, 2, 0, 0xFFFFFFFF}), 256u);
  const std::vector<u32> w = Words(buf, 256);
  EXPECT_EQ(std::vector<u32>(w.begin(), w.begin() + 8),
            (std::vector<u32>{0x1000000F, 0, 0x11000000, 0x01000404, 0, 0, 0, 0x6C0901F0}));
  EXPECT_EQ(w[8], 0xABABABABu) << "the data quadwords are the caller's";
  EXPECT_EQ(std::vector<u32>(w.begin() + 44, w.end()),
            (std::vector<u32>{0, 0, 0, 0x6C0101FF, F(1.0f), F(0.5f), F(0.25f), F(1.0f), 0, 0, 0,
                              0x6C0103FF, 1, 2, 0, 0xFFFFFFFF, 0x15000000, 0x03000000, 0x02000200,
                              0x11000000}));
  // One data quadword only: the smallest record.
  EXPECT_EQ(WriteContextFrame(buf, 1, colour, {3, 0, 1, 0}), 128u);
  // With one data quadword the QWC falls to 7, the first UNPACK's count to 1, and the next UNPACK
  // moves up to the quadword at byte 48.
  EXPECT_EQ(Words(buf, 16)[0], 0x10000007u);
  EXPECT_EQ(Words(buf + 16, 16)[3], 0x6C0101F0u);
  EXPECT_EQ(Words(buf + 48, 16)[3], 0x6C0101FFu);
}

// Resets the context image before each test, since the first fill is expected to find no changed
// registers.
class DirectContextData : public ::testing::Test {
 protected:
  void SetUp() override { quovatest::ResetContextImage(); }
};

TEST_F(DirectContextData, TextureNumberUnchangedFlagAndChangedRegistersEndingThePacket) {
  alignas(16) u8 data[9 * 16] = {};
  EXPECT_EQ(FillContextData(data, 5, 1), 1u) << "nothing changed: the texture quadword alone";
  EXPECT_EQ(Words(data, 16), (std::vector<u32>{5, 1, 0, 0}));
  // The changed register adds a GIF tag (NLOOP 1, EOP, one A+D descriptor) and one A+D quadword
  // that writes 0x5000D to register 0x47, TEST_1.
  xpsSetTest(0x5000D);
  EXPECT_EQ(FillContextData(data, 7, 0), 3u);
  EXPECT_EQ(Words(data, 48), (std::vector<u32>{7, 0, 0, 0, 0x8001, 0x10000000, 0xE, 0, 0x5000D, 0,
                                               0x47, 0}));
}

struct HeadCase {
  const char* what;
  u32 num, size, mark, addr, prim;
  std::vector<u32> words;  // 20 words of the head
};

TEST(DirectBlockPackets, StripHeadsForPrimitiveFlagsLayoutsAndBuffers) {
  // With n = num * size, the QWC is n + 5 and the UNPACK count n + 3: 26 vertices of 2 quadwords
  // give 57 (0x39) and 55 (0x37). The word after num is num * 32, here 832. In the tags PRIM
  // starts at bit 15 of the second word, so 0x302E4000 holds 0x5C: strip, Gouraud, textured,
  // blended. Its partner 0x303E4000 adds the fog bit.
  const HeadCase cases[] = {
      {"4 VNCT vertices, Gouraud, buffer 0", 4, 4, 1, 0x000, 0x08,
       {0x10000015, 0, 0, 0x01000404, 0, 0, 0x07000001, 0x6C130000, 4, 128, 0x300EC000,
        0x301EC000, 0x8004, 0x300E4000, 0x412, 0, 0x8004, 0x301E4000, 0x412, 0}},
      {"26 VT vertices, alpha blended, buffer 0x200", 26, 2, 0x1234, 0x200, 0x48,
       {0x10000039, 0, 0, 0x01000404, 0, 0, 0x07001234, 0x6C370200, 26, 832, 0x302EC000,
        0x303EC000, 0x801A, 0x302E4000, 0x412, 0, 0x801A, 0x303E4000, 0x412, 0}},
      {"antialiased, flat", 2, 3, 3, 0, 0x80,
       {0x1000000B, 0, 0, 0x01000404, 0, 0, 0x07000003, 0x6C090000, 2, 64, 0x304EC000,
        0x305EC000, 0x8002, 0x304E4000, 0x412, 0, 0x8002, 0x305E4000, 0x412, 0}},
  };
  for (const HeadCase& c : cases) {
    alignas(16) u8 buf[80];
    EXPECT_EQ(WriteStripHead(buf, c.num, c.size, c.mark, c.addr, c.prim), 80u);
    EXPECT_EQ(Words(buf, 80), c.words) << c.what;
    // The 96 bytes are the 80-byte head plus a 16-byte tail; 4 vertices of 4 quadwords make 352
    // bytes, which is the tag and its QWC of 21.
    EXPECT_EQ(StripPacketBytes(c.num, c.size), 96 + 16 * c.num * c.size);
  }
}

TEST(DirectBlockPackets, TailsWithAndWithoutTheMark) {
  alignas(16) u8 buf[16];
  EXPECT_EQ(WriteStripTail(buf, true, 5), 16u);
  EXPECT_EQ(Words(buf, 16), (std::vector<u32>{0x07000005, 0x17000000, 0, 0}));
  // Passing the same 5 shows that the mark value is ignored here: FLUSH takes the place of MARK,
  // and a FLUSHE follows the MSCNT.
  WriteStripTail(buf, false, 5);
  EXPECT_EQ(Words(buf, 16), (std::vector<u32>{0x11000000, 0x17000000, 0x10000000, 0}));
}

struct VertexCase {
  const char* what;
  Layout layout;
  bool material_alpha;
  // The length also sets the record size WriteVertex must return, 4 bytes per float.
  std::vector<f32> floats;
};

TEST(DirectBlockPackets, VertexRecordsOfEachLayout) {
  WorkEntry e{};
  const f32 pos[4] = {1, 2, 3, 1}, nrm[4] = {0, 1, 0, 0}, col[4] = {128, 64, 255, 40};
  std::memcpy(e.pos, pos, 16);
  std::memcpy(e.nrm, nrm, 16);
  std::memcpy(e.col, col, 16);
  const f32 diffuse[4] = {0.5f, 1.0f, 0.25f, 0.75f};
  // Colours are the entry colour times diffuse: 128 * 0.5 = 64, 64 * 1 = 64, 255 * 0.25 = 63.75.
  // Material alpha gives 128 * 0.75 = 96; without it VNCT writes 128 and VCT the entry's 40.
  const VertexCase cases[] = {
      {"VNCT", kVNCT, false, {1, 2, 3, 1, 0, 1, 0, 0, 64, 64, 63.75f, 128, 0.5f, 0.25f, 1, 0}},
      {"VNCT, material alpha", kVNCT, true,
       {1, 2, 3, 1, 0, 1, 0, 0, 64, 64, 63.75f, 96, 0.5f, 0.25f, 1, 0}},
      {"VNT", kVNT, false, {1, 2, 3, 1, 0, 1, 0, 0, 0.5f, 0.25f, 1, 0}},
      {"VCT keeps the entry alpha", kVCT, false, {1, 2, 3, 1, 64, 64, 63.75f, 40, 0.5f, 0.25f, 1, 0}},
      {"VCT, material alpha", kVCT, true, {1, 2, 3, 1, 64, 64, 63.75f, 96, 0.5f, 0.25f, 1, 0}},
      {"VT", kVT, true, {1, 2, 3, 1, 0.5f, 0.25f, 1, 0}},
  };
  for (const VertexCase& c : cases) {
    alignas(16) u8 buf[64];
    std::memset(buf, 0xCD, sizeof(buf));
    const u32 n = WriteVertex(buf, c.layout, e, diffuse, c.material_alpha, 0.5f, 0.25f);
    // This has to stop the test on a mismatch, because the memcpy below copies n bytes into a
    // vector sized from the expected floats.
    ASSERT_EQ(n, c.floats.size() * 4) << c.what;
    std::vector<f32> got(c.floats.size());
    std::memcpy(got.data(), buf, n);
    EXPECT_EQ(got, c.floats) << c.what;
    // A VNCT record fills all 64 bytes, so buf[n] would lie outside the buffer.
    if (n < 64) {
      EXPECT_EQ(buf[n], 0xCD) << c.what << ": nothing past the record";
    }
  }
}

TEST(DirectBlockPackets, TextureListTagReturnsAndUnpacksToTheSwapArea) {
  QVS_DIRECT_TEXLIST list{};
  // The count 32 appears twice as 0x20, in the ret tag's QWC and in the UNPACK code, whose address
  // is 0x3D0.
  WriteTexListTag(&list, 32);
  EXPECT_EQ(std::vector<u32>(list.dmatag, list.dmatag + 4),
            (std::vector<u32>{0x60000020, 0, 0, 0x6C2003D0}));
}

}  // namespace
