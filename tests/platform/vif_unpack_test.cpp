// VIF command processing: every UNPACK format, masks, STMOD modes, skipping and filling write
// cycles, TOPS-relative double buffering, MPG, and VIF0's 4 KB data memory.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dma/dma.h"
#include "ee/memory.h"
#include "support/gif_recorder.h"
#include "support/hardware.h"
#include "vif/vif.h"
#include "vu/vu.h"

namespace {

using vif::Code;

// A VIF word stream sent by a normal-mode DMA transfer on channel 1 (or 0).
struct Packet {
  // Public because UnpackFormats appends its raw data words here directly.
  std::vector<u32> w;
  Packet& C(u32 code) { w.push_back(code); return *this; }
  Packet& D(std::initializer_list<u32> words) { w.insert(w.end(), words.begin(), words.end()); return *this; }
  // Works on a zero-padded copy, so w stays as built. The copy is local, so the transfer has to be
  // finished when StartNormal returns. The result is true when the fault text is empty.
  bool Send(int channel = 1) {
    std::vector<u32> q(w);
    while (q.size() % 4) q.push_back(0);
    // Without this, a fault left by an earlier packet would make this one look failed.
    dma::ClearFault();
    dma::StartNormal(channel == 1 ? dma::Channel::kVif1 : dma::Channel::kVif0, ee::Addr(q.data()),
                     static_cast<u32>(q.size() / 4));
    return dma::LastFault()[0] == 0;
  }
};

using Vec = std::array<u32, 4>;
// Copies one quadword out of VU data memory. The address counts quadwords, not bytes.
Vec At(u32 addr, int unit = 1) {
  const u32* p = vu::Unit(unit).W(addr);
  return {p[0], p[1], p[2], p[3]};
}

class VifTest : public ::testing::Test {
 protected:
  // Tests leave the mode, mask and cycle registers changed (StmodOffsetAndDifference ends in
  // difference mode), so each one has to start from reset hardware.
  void SetUp() override { testsupport::ResetHardware(); }
  void TearDown() override { testsupport::ResetHardware(); }
};

struct UnpackCase {
  const char* name;
  // vn is the number of components minus one. vl picks their width: 0 is 32 bits, 1 is 16, 2 is 8,
  // and 3 is the packed 5-bit form used with vn 3.
  u32 vn, vl;
  // True zero-extends 8 and 16-bit components, false sign-extends them: 0x80 becomes 0x80 or
  // 0xFFFFFF80.
  bool usn;
  std::vector<u32> data;  // raw data words
  u32 num;                // vectors
  std::vector<Vec> expect;
};

TEST_F(VifTest, UnpackFormats) {
  // Components are taken from the low end of each word. S formats copy one value to all four
  // fields, V2 repeats x and y in z and w, and V3 expects w to be 0. V4-5 shifts its fields up
  // into bytes: 2, 1, 31 and a set top bit give 16, 8, 248 and 128.
  const UnpackCase cases[] = {
      {"S-32", 0, 0, false, {0x12345678}, 1, {{0x12345678, 0x12345678, 0x12345678, 0x12345678}}},
      {"S-16 signed", 0, 1, false, {0x0005FFFE}, 2, {{0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE}, {5, 5, 5, 5}}},
      {"S-16 unsigned", 0, 1, true, {0x0000FFFE}, 1, {{0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}}},
      {"S-8 signed", 0, 2, false, {0x00007F80}, 2, {{0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80, 0xFFFFFF80}, {0x7F, 0x7F, 0x7F, 0x7F}}},
      {"S-8 unsigned", 0, 2, true, {0x00000080}, 1, {{0x80, 0x80, 0x80, 0x80}}},
      {"V2-32", 1, 0, false, {1, 2}, 1, {{1, 2, 1, 2}}},
      {"V2-16 signed", 1, 1, false, {0x00018000}, 1, {{0xFFFF8000, 1, 0xFFFF8000, 1}}},
      {"V2-16 unsigned", 1, 1, true, {0x00018000}, 1, {{0x8000, 1, 0x8000, 1}}},
      {"V2-8 signed", 1, 2, false, {0x030201FF}, 2, {{0xFFFFFFFF, 1, 0xFFFFFFFF, 1}, {2, 3, 2, 3}}},
      {"V2-8 unsigned", 1, 2, true, {0x000001FF}, 1, {{0xFF, 1, 0xFF, 1}}},
      {"V3-32", 2, 0, false, {1, 2, 3, 4, 5, 6}, 2, {{1, 2, 3, 0}, {4, 5, 6, 0}}},
      {"V3-16 signed", 2, 1, false, {0x0002FFFF, 0x0000FFFD}, 1, {{0xFFFFFFFF, 2, 0xFFFFFFFD, 0}}},
      {"V3-16 unsigned", 2, 1, true, {0x0002FFFF, 0x0000FFFD}, 1, {{0xFFFF, 2, 0xFFFD, 0}}},
      {"V3-8 signed, vectors packed across words", 2, 2, false, {0x04FD02FF, 0x00000605}, 2,
       {{0xFFFFFFFF, 2, 0xFFFFFFFD, 0}, {4, 5, 6, 0}}},
      {"V4-32", 3, 0, false, {1, 2, 3, 4}, 1, {{1, 2, 3, 4}}},
      {"V4-16 signed", 3, 1, false, {0x7FFF8000, 0xFFFF0001}, 1, {{0xFFFF8000, 0x7FFF, 1, 0xFFFFFFFF}}},
      {"V4-16 unsigned", 3, 1, true, {0x7FFF8000, 0xFFFF0001}, 1, {{0x8000, 0x7FFF, 1, 0xFFFF}}},
      {"V4-8 signed", 3, 2, false, {0x807F01FF}, 1, {{0xFFFFFFFF, 1, 0x7F, 0xFFFFFF80}}},
      {"V4-8 unsigned", 3, 2, true, {0x807F01FF}, 1, {{0xFF, 1, 0x7F, 0x80}}},
      {"V4-5", 3, 3, false, {(1u << 15) | (31u << 10) | (1u << 5) | 2u | (0x001Fu << 16)}, 2,
       {{16, 8, 248, 128}, {248, 0, 0, 0}}},
  };
  for (const UnpackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases unpack to the same address, 0x10, hence the reset between them.
    vu::Vu1().Reset();
    Packet p;
    // CL 1 and WL 1 (low and high byte of the operand) write vectors to consecutive quadwords, so
    // NUM equals the number of input vectors.
    p.C(Code::Make(vif::kStcycl, 0, 0x0101)).C(Code::Unpack(c.vn, c.vl, c.num, 0x10, c.usn)).D({});
    for (u32 d : c.data) p.w.push_back(d);
    p.C(Code::Make(vif::kNop));  // the next command must start right after the data
    ASSERT_TRUE(p.Send()) << dma::LastFault();
    EXPECT_TRUE(vif::Vif1().Idle());
    for (u32 i = 0; i < c.expect.size(); ++i) EXPECT_EQ(At(0x10 + i), c.expect[i]) << "vector " << i;
  }
}

TEST_F(VifTest, MaskRowColumnAndWriteProtect) {
  // The fill pattern makes the write-protected field recognisable: it must still read 0xEEEEEEEE
  // afterwards.
  for (u32 i = 0; i < 4; ++i) std::memset(vu::Vu1().W(0x20 + i), 0xEE, 16);
  // Row 0 (first cycle): x data, y ROW, z COL, w protected; rows 1-3: all data except row 1 w = COL.
  u32 mask = (0u << 0) | (1u << 2) | (2u << 4) | (3u << 6) | (2u << 14);
  Packet p;
  // The mask has two bits per field and eight per write cycle, so shift 14 is field w of cycle 1.
  p.C(Code::Make(vif::kStmask)).D({mask});
  p.C(Code::Make(vif::kStrow)).D({100, 101, 102, 103});
  p.C(Code::Make(vif::kStcol)).D({200, 201, 202, 203});
  // WL 4 lets the cycle number advance. With WL 1 every vector would be cycle 0 and use mask row
  // 0.
  p.C(Code::Make(vif::kStcycl, 0, 0x0404));
  p.C(Code::Unpack(3, 0, 2, 0x20, false, false, true)).D({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(p.Send()) << dma::LastFault();
  EXPECT_EQ(vif::Vif1().Mask(), mask);
  // ROW is picked by field and COL by cycle: y takes row register 1 (101), z in cycle 0 takes
  // column register 0 (200), and w in cycle 1 takes column register 1 (201).
  EXPECT_EQ(At(0x20), (Vec{1, 101, 200, 0xEEEEEEEE}));
  EXPECT_EQ(At(0x21), (Vec{5, 6, 7, 201}));
  // Without the M bit the mask is ignored.
  Packet q;
  // The mask and cycle settings carry over from the first packet, so only the missing M bit makes
  // the difference.
  q.C(Code::Unpack(3, 0, 1, 0x22)).D({9, 10, 11, 12});
  ASSERT_TRUE(q.Send());
  EXPECT_EQ(At(0x22), (Vec{9, 10, 11, 12}));
}

TEST_F(VifTest, StmodOffsetAndDifference) {
  Packet p;
  p.C(Code::Make(vif::kStcycl, 0, 0x0101));
  p.C(Code::Make(vif::kStrow)).D({10, 20, 30, 40});
  p.C(Code::Make(vif::kStmod, 0, 1));
  p.C(Code::Unpack(3, 0, 1, 0x30)).D({1, 2, 3, 4});
  p.C(Code::Make(vif::kStmod, 0, 2));
  // Offset mode left ROW unchanged, so x starts from 10 again: 10 + 1 = 11 is written and stored
  // back to ROW, then 11 + 5 = 16.
  p.C(Code::Unpack(3, 0, 2, 0x31)).D({1, 1, 1, 1, 5, 5, 5, 5});
  ASSERT_TRUE(p.Send());
  EXPECT_EQ(At(0x30), (Vec{11, 22, 33, 44}));   // offset: data + ROW
  EXPECT_EQ(At(0x31), (Vec{11, 21, 31, 41}));   // difference: ROW accumulates
  EXPECT_EQ(At(0x32), (Vec{16, 26, 36, 46}));
  EXPECT_EQ(vif::Vif1().Row(0), 16u);
}

TEST_F(VifTest, SkippingAndFillingWriteCycles) {
  // Covers 0x40 to 0x4F, the range used by both the skipping and the filling half.
  for (u32 i = 0; i < 16; ++i) std::memset(vu::Vu1().W(0x40 + i), 0xEE, 16);
  const Vec kUntouched{0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
  // CL 4, WL 2: two of every four quadwords are written.
  Packet p;
  p.C(Code::Make(vif::kStcycl, 0, 0x0204));
  // NUM counts the four writes, not the skipped quadwords: two go to 0x40 and 0x41, 0x42 and 0x43
  // are stepped over, and the rest land at 0x44 and 0x45.
  p.C(Code::Unpack(0, 0, 4, 0x40)).D({1, 2, 3, 4});
  ASSERT_TRUE(p.Send());
  EXPECT_EQ(At(0x40), (Vec{1, 1, 1, 1}));
  EXPECT_EQ(At(0x41), (Vec{2, 2, 2, 2}));
  EXPECT_EQ(At(0x42), kUntouched);
  EXPECT_EQ(At(0x43), kUntouched);
  EXPECT_EQ(At(0x44), (Vec{3, 3, 3, 3}));
  EXPECT_EQ(At(0x45), (Vec{4, 4, 4, 4}));
  EXPECT_EQ(At(0x46), kUntouched);
  // CL 1, WL 3: one data vector, then two filled ones (ROW, or COL where the mask says so),
  // written consecutively; NUM counts the writes, so 6 writes read 2 data vectors.
  Packet f;
  f.C(Code::Make(vif::kStrow)).D({7, 7, 7, 7});
  // Only column register 2 is nonzero, and cycle 2 selects it for every field, so that fill reads
  // as four nines.
  f.C(Code::Make(vif::kStcol)).D({0, 0, 9, 0});
  f.C(Code::Make(vif::kStmask)).D({(2u << 16) | (2u << 18) | (2u << 20) | (2u << 22)});  // row 2: COL
  f.C(Code::Make(vif::kStcycl, 0, 0x0301));
  // Cycle 0 takes data. Cycle 1 has none and its mask bits are 0, so it falls back to ROW (7);
  // cycle 2 is masked to COL. The pattern then repeats from 0x4B with the second vector.
  f.C(Code::Unpack(3, 0, 6, 0x48, false, false, true)).D({1, 2, 3, 4, 5, 6, 7, 8});
  f.C(Code::Make(vif::kNop));
  ASSERT_TRUE(f.Send()) << dma::LastFault();
  EXPECT_EQ(At(0x48), (Vec{1, 2, 3, 4}));
  EXPECT_EQ(At(0x49), (Vec{7, 7, 7, 7}));
  EXPECT_EQ(At(0x4A), (Vec{9, 9, 9, 9}));
  EXPECT_EQ(At(0x4B), (Vec{5, 6, 7, 8}));
  EXPECT_EQ(At(0x4C), (Vec{7, 7, 7, 7}));
  EXPECT_EQ(At(0x4D), (Vec{9, 9, 9, 9}));
  // The quadword after the sixth write stays untouched, so fills do count towards NUM.
  EXPECT_EQ(At(0x4E), kUntouched);
  EXPECT_TRUE(vif::Vif1().Idle());
}

TEST_F(VifTest, AddressesWrapAtTheEndOfDataMemory) {
  Packet p;
  // VU1 has 1024 quadwords, so 0x3FF is the last one and the second vector goes to 0.
  p.C(Code::Make(vif::kStcycl, 0, 0x0101)).C(Code::Unpack(3, 0, 2, 0x3FF)).D({1, 1, 1, 1, 2, 2, 2, 2});
  ASSERT_TRUE(p.Send());
  EXPECT_EQ(At(0x3FF), (Vec{1, 1, 1, 1}));
  EXPECT_EQ(At(0), (Vec{2, 2, 2, 2}));
  // VIF0 writes VU0's 4 KB: address 0x100 is address 0 again.
  Packet q;
  q.C(Code::Make(vif::kStcycl, 0, 0x0101)).C(Code::Unpack(3, 0, 1, 0x100)).D({3, 4, 5, 6});
  ASSERT_TRUE(q.Send(0));
  EXPECT_EQ(At(0, 0), (Vec{3, 4, 5, 6}));
  EXPECT_EQ(vu::Vu0().DataQwords() * 16, 4096u);
  EXPECT_EQ(vu::Vu1().DataQwords() * 16, 16384u);
}

TEST_F(VifTest, BadCommandsFault) {
  struct Row {
    const char* name;
    u32 code;
    int unit;
    // Text that must occur somewhere in the fault message, not the whole message.
    const char* fault;
  } rows[] = {
      {"unknown command", 0x5F000000u, 1, "unknown command"},
      {"V2-5 does not exist", Code::Unpack(1, 3, 1, 0), 1, "invalid UNPACK"},
      {"DIRECT on VIF0", Code::Make(vif::kDirect, 0, 1), 0, "VIF1 only"},
      {"BASE on VIF0", Code::Make(vif::kBase, 0, 1), 0, "VIF1 only"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Packet p;
    p.C(r.code);
    EXPECT_FALSE(p.Send(r.unit));
    EXPECT_NE(std::string(dma::LastFault()).find(r.fault), std::string::npos) << dma::LastFault();
    EXPECT_TRUE(dma::Read32(dma::D_STAT) & dma::D_STAT_BEIS);
    // The unit must drop the bad command and not wait for more data.
    EXPECT_TRUE(vif::Unit(r.unit).Idle());
    // Writing the status bit back clears it, so the next row sees only its own bus error.
    dma::Write32(dma::D_STAT, dma::D_STAT_BEIS);
  }
}

alignas(16) const u32 kIdleCode[2] = {0x49444C45, 0x00000001};
// The returned 0 is the address where MSCNT resumes, so MSCAL 0 and MSCNT both end up here.
u32 IdleProgram(vu::Vu&, u32) { return 0; }

TEST_F(VifTest, FlgUnpacksIntoTheDoubleBufferOfTops) {
  // MSCAL faults unless the uploaded bytes match a registered program, so the MPG below sends this
  // same image.
  vu::RegisterProgram({"idle", 1, 0, kIdleCode, sizeof kIdleCode, 0, IdleProgram});
  Packet p;
  // MPG data starts on a 64-bit boundary: the code goes in an odd word.
  p.C(Code::Make(vif::kNop)).C(Code::Make(vif::kMpg, 1, 0)).D({kIdleCode[0], kIdleCode[1]});
  // BASE has to come before OFFSET, because OFFSET is what loads TOPS from BASE.
  p.C(Code::Make(vif::kStcycl, 0, 0x0101)).C(Code::Make(vif::kBase, 0, 0x100)).C(Code::Make(vif::kOffset, 0, 0x40));
  p.C(Code::Unpack(0, 0, 1, 1, false, true)).D({11});  // TOPS = BASE: lands at 0x101
  ASSERT_TRUE(p.Send()) << dma::LastFault();
  EXPECT_EQ(vif::Vif1().Tops(), 0x100u);
  EXPECT_FALSE(vif::Vif1().Stat() & vif::kStatDbf);
  Packet q;
  q.C(Code::Make(vif::kMscal, 0, 0));                   // TOP = 0x100, then TOPS = BASE + OFFSET
  q.C(Code::Unpack(0, 0, 1, 1, false, true)).D({22});  // 0x141
  ASSERT_TRUE(q.Send()) << dma::LastFault();
  EXPECT_EQ(vif::Vif1().Top(), 0x100u);
  EXPECT_EQ(vif::Vif1().Tops(), 0x140u);
  EXPECT_TRUE(vif::Vif1().Stat() & vif::kStatDbf);
  Packet r;
  r.C(Code::Make(vif::kMscnt));                         // TOP = 0x140, TOPS back to BASE
  r.C(Code::Unpack(0, 0, 1, 1, false, true)).D({33});  // 0x101 again
  r.C(Code::Unpack(0, 0, 1, 2)).D({44});               // without FLG the address is absolute
  ASSERT_TRUE(r.Send()) << dma::LastFault();
  EXPECT_EQ(vu::Vu1().Top(), 0x140u);
  // The 11 written by the first packet has been replaced, which shows the buffers really
  // alternate.
  EXPECT_EQ(At(0x101)[0], 33u);
  EXPECT_EQ(At(0x141)[0], 22u);
  EXPECT_EQ(At(2)[0], 44u);
  // OFFSET resets the double buffer to BASE.
  Packet o;
  // TOPS is already back at BASE here, so the MSCAL first moves it to 0x140; without it the OFFSET
  // reset would change nothing visible.
  o.C(Code::Make(vif::kMscal, 0, 0)).C(Code::Make(vif::kOffset, 0, 0x40));
  ASSERT_TRUE(o.Send());
  EXPECT_EQ(vif::Vif1().Tops(), 0x100u);
  EXPECT_FALSE(vif::Vif1().Stat() & vif::kStatDbf);
}

TEST_F(VifTest, DirectAndMpgDataStartOnTheirBoundaries) {
  // Has to exist before the packet is sent in order to record its GIF data.
  testsupport::GifRecorder gif;
  // DIRECT in word 1: words 2 and 3 are padding, the GIF data starts at the next quadword.
  Packet p;
  p.C(Code::Make(vif::kNop)).C(Code::Make(vif::kDirect, 0, 1)).D({0xEEEE, 0xEEEE}).D({0x8000, 0, 0xE, 0});
  // MPG in word 0: word 1 is padding, the instruction starts on the 64-bit boundary.
  p.C(Code::Make(vif::kMpg, 1, 5)).D({0xEEEE, 0x1234, 0x5678});
  // Arrives as a command only if MPG consumed exactly its padding word and one instruction.
  p.C(Code::Make(vif::kMark, 0, 9));
  ASSERT_TRUE(p.Send()) << dma::LastFault();
  // Stream 2 is PATH2, the route DIRECT takes. One quadword means the padding was not forwarded.
  ASSERT_EQ(gif.Stream(2).size(), 1u);
  EXPECT_EQ(gif.Stream(2)[0].lo, 0x8000u);
  u32 instr[2];
  // The MPG address counts 8-byte instructions, so address 5 is byte 40.
  std::memcpy(instr, vu::Vu1().Micro() + 5 * 8, 8);
  EXPECT_EQ(instr[0], 0x1234u);
  EXPECT_EQ(instr[1], 0x5678u);
  EXPECT_EQ(vif::Vif1().Mark(), 9u);
}

TEST_F(VifTest, RegistersAndMark) {
  Packet p;
  p.C(Code::Make(vif::kItop, 0, 0x123)).C(Code::Make(vif::kMark, 0, 0xBEEF)).C(Code::Make(vif::kStcycl, 0, 0x0402));
  ASSERT_TRUE(p.Send());
  const vif::Vif& v = vif::Vif1();
  // The ITOP command loads ITOPS; the value is passed on to the program's ITOP when a program
  // starts, and none does here.
  EXPECT_EQ(v.Itops(), 0x123u);
  EXPECT_EQ(v.Mark(), 0xBEEFu);
  EXPECT_TRUE(v.Stat() & vif::kStatMrk);
  EXPECT_EQ(v.Cl(), 2u);
  EXPECT_EQ(v.Wl(), 4u);
  // Writing the MARK register from the CPU side clears the MRK status bit that the MARK command
  // set.
  vif::Vif1().WriteMark(0);
  EXPECT_FALSE(vif::Vif1().Stat() & vif::kStatMrk);
}

}  // namespace
