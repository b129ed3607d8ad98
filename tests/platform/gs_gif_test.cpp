// GIF packet decoding into the GS (PACKED, REGLIST, IMAGE; PRE, Q, ADC, per-path state) and
// the GS events: FINISH and SIGNAL with CSR/IMR, LABEL, and the v-blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ee/kernel.h"
#include "gs/gif.h"
#include "gs/gs.h"

namespace {

u32 Bits(f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}
u128 AD(u32 reg, u64 data) { return u128{data, reg}; }
u128 Tag(u32 nloop, u32 flg, u32 nreg, u64 regs, bool pre = false, u64 prim = 0) {
  return gs::MakeGifTag(nloop, false, pre, prim, flg, nreg, regs);
}
// PACKED XYZ2 quadword (X, Y in 12.4), with the ADC bit when asked.
u128 PackedXyz(u32 x, u32 y, u32 z, bool adc) { return u128{x | (u64{y} << 32), z | (u64{adc} << 47)}; }

// A 64x64 PSMCT32 frame at page 0 with no depth test and no Z writes.
void SetUpFrame() {
  gs::Reset();
  gs::WriteRegister(gs::FRAME_1, u64{1} << 16);
  gs::WriteRegister(gs::ZBUF_1, (u64{8}) | (u64{1} << 32));
  gs::WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
}
u32 Px(u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y); }

TEST(GsGif, PackedPreSetsPrimEvenWithoutLoops) {
  SetUpFrame();
  u128 pk[] = {Tag(0, gs::kPacked, 1, gs::kDescAD, true, gs::kSprite | (1u << 3))};
  gs::GifTransfer(3, pk, 1);
  EXPECT_EQ(gs::ReadRegister(gs::PRIM), u64{gs::kSprite | (1u << 3)});
}

TEST(GsGif, RgbaqTakesQFromTheLastStAndQRestartsWithEachTag) {
  SetUpFrame();
  u128 pk[] = {
      Tag(1, gs::kPacked, 2, gs::ST | (gs::RGBAQ << 4)),
      u128{Bits(0.25f) | (u64{Bits(0.5f)} << 32), Bits(2.0f)},
      u128{10 | (u64{20} << 32), 30 | (u64{40} << 32)},
      Tag(1, gs::kPacked, 1, gs::RGBAQ),
      u128{1, 0},
  };
  gs::GifTransfer(3, pk, 3);
  gs::RgbaqReg c{gs::ReadRegister(gs::RGBAQ)};
  EXPECT_EQ(c.R(), 10u);
  EXPECT_EQ(c.G(), 20u);
  EXPECT_EQ(c.B(), 30u);
  EXPECT_EQ(c.A(), 40u);
  EXPECT_EQ(c.Q(), 2.0f);
  EXPECT_EQ(gs::StReg{gs::ReadRegister(gs::ST)}.T(), 0.5f);
  gs::GifTransfer(3, pk + 3, 2);
  EXPECT_EQ(gs::RgbaqReg{gs::ReadRegister(gs::RGBAQ)}.Q(), 1.0f);
}

TEST(GsGif, PackedXyzfFieldsAndTheAdcBitQueuesWithoutDrawing) {
  SetUpFrame();
  u128 xyzf{(100 << 4) | (u64{7 << 4} << 32), (u64{0xabcde} << 4) | (u64{0x5a} << 36)};
  u128 pk[] = {Tag(1, gs::kPacked, 1, gs::XYZF2, true, gs::kPoint), xyzf};
  gs::WriteRegister(gs::RGBAQ, 0x80ffffff);
  gs::GifTransfer(3, pk, 2);
  gs::XyzReg v{gs::ReadRegister(gs::XYZF2)};
  EXPECT_EQ(v.X(), 100u << 4);
  EXPECT_EQ(v.Y(), 7u << 4);
  EXPECT_EQ(v.Z24(), 0xabcdeu);
  EXPECT_EQ(v.F(), 0x5au);
  EXPECT_EQ(Px(100 & 63, 7), 0u);  // outside the 64-wide scissor: nothing
  // Triangle: the first two vertices carry ADC, only the third kicks; then three ADC vertices draw nothing.
  u128 tri[] = {Tag(3, gs::kPacked, 1, gs::XYZ2, true, gs::kTriangle), PackedXyz(0, 0, 0, true),
                PackedXyz(16 << 4, 0, 0, true), PackedXyz(0, 16 << 4, 0, false)};
  gs::GifTransfer(3, tri, 4);
  EXPECT_EQ(Px(1, 1), 0x80ffffffu);
  gs::WriteRegister(gs::RGBAQ, 0x80000011);
  u128 adc[] = {Tag(3, gs::kPacked, 1, gs::XYZ2, true, gs::kTriangle), PackedXyz(0, 0, 0, true),
                PackedXyz(16 << 4, 0, 0, true), PackedXyz(0, 16 << 4, 0, true)};
  gs::GifTransfer(3, adc, 4);
  EXPECT_EQ(Px(1, 1), 0x80ffffffu);
}

// The general register writes of PACKED quadword `w` under descriptor `desc`, as the layout of
// the descriptor gives them; *q is the Q of the last ST (1.0 from the tag) and follows ST.
std::vector<std::pair<u32, u64>> PackedWrites(u32 desc, const u128& w, u64* q) {
  auto xyz_word = [](const u128& v, bool fog) {
    u64 word = (v.lo & 0xffff) | (((v.lo >> 32) & 0xffff) << 16);
    return fog ? word | (((v.hi >> 4) & 0xffffff) << 32) | (((v.hi >> 36) & 0xff) << 56)
               : word | ((v.hi & 0xffffffff) << 32);
  };
  const bool adc = (w.hi >> 47) & 1;
  switch (desc) {
    case gs::PRIM: return {{gs::PRIM, w.lo & 0x7ff}};
    case gs::ST: *q = w.hi & 0xffffffff; return {{gs::ST, w.lo}};
    case gs::RGBAQ:
      return {{gs::RGBAQ, (w.lo & 0xff) | ((w.lo >> 32) & 0xff) << 8 | (w.hi & 0xff) << 16 |
                              ((w.hi >> 32) & 0xff) << 24 | *q << 32}};
    case gs::UV: return {{gs::UV, (w.lo & 0x3fff) | ((w.lo >> 32) & 0x3fff) << 16}};
    case gs::FOG: return {{gs::FOG, ((w.hi >> 36) & 0xff) << 56}};
    case gs::XYZF2: return {{adc ? gs::XYZF3 : gs::XYZF2, xyz_word(w, true)}};
    case gs::XYZ2: return {{adc ? gs::XYZ3 : gs::XYZ2, xyz_word(w, false)}};
    case gs::XYZF3: return {{gs::XYZF3, xyz_word(w, true)}};
    case gs::XYZ3: return {{gs::XYZ3, xyz_word(w, false)}};
    case gs::kDescAD: return {{u32(w.hi & 0xff), w.lo}};
    case 0x0b: case gs::kDescNop: return {};
    default: return {{desc, w.lo}};  // TEX0 and CLAMP
  }
}

// Sends PACKED packet `packet` (its tag first) through the GIF after `setup`, in transfers of
// the sizes of each of `splits`, and expects the registers after every transfer and local
// memory at the end to be those the general register writes of its quadwords leave.
void ExpectGifWritesAsRegisters(void (*setup)(), const std::vector<u128>& packet,
                                const std::vector<std::vector<u32>>& splits) {
  const gs::GifTag tag{packet[0].lo, packet[0].hi};
  setup();
  if (tag.PRE()) gs::WriteRegister(gs::PRIM, tag.PRIM());
  std::vector<std::vector<u64>> expected;  // the registers after each quadword's writes
  u64 q = Bits(1.0f);
  for (size_t i = 1; i < packet.size(); ++i) {
    for (const auto& [reg, v] : PackedWrites(tag.REG(u32(i - 1) % tag.NREG()), packet[i], &q)) gs::WriteRegister(reg, v);
    std::vector<u64> r(gs::kRegCount);
    for (u32 a = 0; a < gs::kRegCount; ++a) r[a] = gs::ReadRegister(a);
    expected.push_back(r);
  }
  const std::vector<u8> memory(gs::LocalMemory(), gs::LocalMemory() + gs::kLocalMemorySize);
  for (const std::vector<u32>& split : splits) {
    SCOPED_TRACE(testing::Message() << split.size() << " transfers");
    setup();
    u32 at = 0;
    for (u32 part : split) {
      gs::GifTransfer(3, packet.data() + at, part);
      at += part;
      for (u32 a = 0; a < gs::kRegCount && at > 1; ++a)
        ASSERT_EQ(gs::ReadRegister(a), expected[at - 2][a]) << "quadword " << at - 2 << ", register " << a;
    }
    ASSERT_EQ(at, packet.size());
    EXPECT_EQ(std::memcmp(gs::LocalMemory(), memory.data(), gs::kLocalMemorySize), 0);
  }
}

// Every PACKED descriptor leaves the registers and local memory as writing the register words
// its documented layout gives does: high bits outside each field are dropped, Q comes from the
// last ST, the ADC bit turns XYZ2 and XYZF2 into XYZ3 and XYZF3, A+D writes any register, and
// 0x0b and NOP write nothing; with and without A+D in the list, and whether the packet comes
// one quadword per transfer, at once, or in parts that end inside a loop.
TEST(GsGif, PackedDescriptorsWriteTheRegistersOfTheirLayout) {
  const u64 noise = 0xa5c3'0000'5a3c'0000ull;  // bits outside the 16-bit X and Y fields
  auto xy = [&](u32 x, u32 y) { return x | (u64{y} << 32) | noise; };
  // One loop of every descriptor, then a second with other data and the ADC bits set.
  const u64 list_ad = u64{gs::PRIM} | u64{gs::ST} << 4 | u64{gs::RGBAQ} << 8 | u64{gs::UV} << 12 |
                      u64{gs::FOG} << 16 | u64{gs::XYZF2} << 20 | u64{gs::XYZ2} << 24 | u64{gs::TEX0_1} << 28 |
                      u64{gs::TEX0_2} << 32 | u64{gs::CLAMP_1} << 36 | u64{gs::CLAMP_2} << 40 | u64{0x0b} << 44 |
                      u64{gs::XYZF3} << 48 | u64{gs::XYZ3} << 52 | u64{gs::kDescAD} << 56 | u64{gs::kDescNop} << 60;
  struct Loop {
    u128 q[16];
    bool adc;  // the loop's XYZF2 and XYZ2 carry the ADC bit
  };
  const u64 kAdc = u64{1} << 47;
  const Loop loops[2] = {
      {{u128{gs::kSprite | 0xf800, ~0ull}, u128{Bits(0.25f) | (u64{Bits(0.75f)} << 32), Bits(3.0f) | (~0ull << 32)},
        u128{0x1ff | (u64{0x2fe} << 32), 0x3fd | (u64{0x4fc} << 32)}, u128{0xffffc123 | (u64{0xffff8456} << 32), ~0ull},
        u128{~0ull, u64{0xab} << 36 | 0xf}, u128{xy(3 << 4, 5 << 4), (u64{0x123456} << 4) | (u64{0x9a} << 36) | 0xf},
        u128{xy(40 << 4, 30 << 4), 0x87654321 | (u64{0xffff} << 48)}, u128{0x0123'4567'89ab'cdefull, ~0ull},
        u128{0x1111'2222'3333'4444ull, ~0ull}, u128{0x0000'0555'6666'7777ull, ~0ull},
        u128{0x0000'0888'9999'aaaaull, ~0ull}, u128{~0ull, ~0ull}, u128{xy(7 << 4, 9 << 4), u64{0x77} << 36},
        u128{xy(11 << 4, 13 << 4), 0x2468}, u128{0x00c0ffee, gs::FOGCOL | (u64{0xff} << 8)}, u128{~0ull, ~0ull}},
       false},
      {{u128{gs::kTriangle, 0}, u128{Bits(-1.5f), Bits(0.5f)}, u128{0x10 | (u64{0x20} << 32), 0x30 | (u64{0x40} << 32)},
        u128{0x3fff | (u64{0x1} << 32), 0}, u128{0, u64{0x01} << 36}, u128{xy(1 << 4, 2 << 4), 0xfff | kAdc},
        u128{xy(20 << 4, 2 << 4), 0x10 | kAdc}, u128{0, 0}, u128{0x42, 0}, u128{0x5, 0}, u128{0x6, 0}, u128{1, 1},
        u128{xy(2 << 4, 30 << 4), 0}, u128{xy(3 << 4, 31 << 4), 0}, u128{0x123456, gs::TEXA}, u128{2, 2}},
       true},
  };
  const u64 list_no_ad = (list_ad & ~(u64{15} << 56)) | (u64{gs::kDescNop} << 56);
  for (const u64 regs : {list_ad, list_no_ad}) {
    SCOPED_TRACE(regs == list_ad ? "list with A+D" : "list without A+D");
    std::vector<u128> packet = {Tag(2, gs::kPacked, 0, regs)};  // NREG 0 means 16
    for (const Loop& l : loops) {
      for (u32 d = 0; d < 16; ++d) {
        const u32 desc = (regs >> (4 * d)) & 15;
        if (desc == gs::XYZF2 || desc == gs::XYZ2) {
          ASSERT_EQ(((l.q[d].hi >> 47) & 1) != 0, l.adc);
        }
        packet.push_back(l.q[d]);
      }
    }
    ExpectGifWritesAsRegisters(SetUpFrame, packet, {std::vector<u32>(33, 1), {33}, {6, 20, 7}});
  }
  EXPECT_EQ(Px(20, 20), 0xfcfdfeffu) << "the sprite of the first loop is drawn";
}

// A Gouraud, fogged, textured (STQ) triangle strip in a depth-tested 64x64 frame with an
// offset window: every vertex field a kick latches shows in the pixels.
void SetUpLatchFrame() {
  SetUpFrame();
  gs::WriteRegister(gs::ZBUF_1, 8);  // PSMZ32, written
  gs::WriteRegister(gs::TEST_1, (u64{1} << 16) | (u64{2} << 17));  // depth test GEQUAL
  gs::WriteRegister(gs::XYOFFSET_1, (u64{100} << 4) | (u64{200} << 36));
  gs::WriteRegister(gs::TEX0_1, 16 * 32 | (u64{1} << 14) | (u64{4} << 26) | (u64{4} << 30));  // 16x16 PSMCT32
  gs::WriteRegister(gs::FOGCOL, 0x204060);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::WritePixel(gs::PSMCT32, 16 * 32, 1, x, y, 0x80000000u | ((x * 0x0f0301u) ^ (y << 12)));
}

// SetUpLatchFrame with context 2 drawing the same frame through its own window offset.
void SetUpTwoContextFrame() {
  SetUpLatchFrame();
  gs::WriteRegister(gs::FRAME_2, u64{1} << 16);
  gs::WriteRegister(gs::ZBUF_2, 8 | (u64{1} << 32));
  gs::WriteRegister(gs::SCISSOR_2, (u64{63} << 16) | (u64{63} << 48));
  gs::WriteRegister(gs::XYOFFSET_2, (u64{90} << 4) | (u64{190} << 36));
  gs::WriteRegister(gs::TEX0_2, 16 * 32 | (u64{1} << 14) | (u64{4} << 26) | (u64{4} << 30));
}

// Lists of vertex registers only (RGBAQ, ST, UV, FOG, the four XYZ, 0x0b and NOP), the usual
// one-group-per-vertex layouts and others, leave the registers and the drawing as the general
// writes of their quadwords do, one vertex or several per loop (a whole triangle, sprite or
// line per loop among them), with ADC vertices, Q taken from an ST before or after RGBAQ, and transfers that end
// inside a loop or between loops.
TEST(GsGif, VertexListsLatchTheirRegistersAsGeneralWrites) {
  const u32 strip = gs::kTriStrip | (1 << 3) | (1 << 4) | (1 << 5);  // Gouraud, textured, fogged
  struct Case {
    const char* name;
    std::vector<u32> list;
    u64 prim;
  };
  const Case cases[] = {
      {"RGBAQ XYZ2", {gs::RGBAQ, gs::XYZ2}, strip & ~u64{1 << 4}},
      {"ST RGBAQ XYZF2", {gs::ST, gs::RGBAQ, gs::XYZF2}, strip},
      {"RGBAQ ST FOG XYZ2", {gs::RGBAQ, gs::ST, gs::FOG, gs::XYZ2}, strip},
      {"RGBAQ UV XYZ2 x3", {gs::RGBAQ, gs::UV, gs::XYZ2, gs::RGBAQ, gs::UV, gs::XYZ2, gs::RGBAQ, gs::UV, gs::XYZ2},
       gs::kTriangle | (1 << 3) | (1 << 4) | (1 << 8)},
      {"RGBAQ ST XYZF2 x2", {gs::RGBAQ, gs::ST, gs::XYZF2, gs::RGBAQ, gs::ST, gs::XYZF2}, strip},
      {"RGBAQ UV XYZ2 x2 sprites", {gs::RGBAQ, gs::UV, gs::XYZ2, gs::RGBAQ, gs::UV, gs::XYZ2},
       gs::kSprite | (1 << 4) | (1 << 8)},
      {"RGBAQ XYZF2 x2 lines", {gs::RGBAQ, gs::XYZF2, gs::RGBAQ, gs::XYZF2}, gs::kLine | (1 << 3) | (1 << 5)},
      {"ST RGBAQ XYZ2 x3", {gs::ST, gs::RGBAQ, gs::XYZ2, gs::ST, gs::RGBAQ, gs::XYZ2, gs::ST, gs::RGBAQ, gs::XYZ2},
       gs::kTriangle | (1 << 3) | (1 << 4)},
      {"RGBAQ UV XYZF2", {gs::RGBAQ, gs::UV, gs::XYZF2}, strip | (1 << 8)},
      {"XYZ3 0x0b XYZF3 NOP ST XYZF2", {gs::XYZ3, 0x0b, gs::XYZF3, gs::kDescNop, gs::ST, gs::XYZF2}, strip},
      {"UV alone", {gs::UV}, strip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 nreg = u32(c.list.size());
    u64 regs = 0;
    for (u32 r = 0; r < nreg; ++r) regs |= u64{c.list[r]} << (4 * r);
    const u32 nloop = (24 + nreg - 1) / nreg;  // 24 quadwords or a few more
    std::vector<u128> packet = {Tag(nloop, gs::kPacked, nreg, regs, true, c.prim)};
    u32 seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (u32 i = 0; i < nloop * nreg; ++i) {
      // Positions within the window, other fields anything; one XYZ2 in five carries ADC.
      const u32 x = (100 << 4) + next() % (64 << 4), y = (200 << 4) + next() % (64 << 4);
      u128 w{u64{next()} | (u64{next()} << 32), u64{next()} | (u64{next()} << 32)};
      if (c.list[i % nreg] == gs::ST) w = u128{Bits(f32(next() % 64) / 64) | (u64{Bits(f32(next() % 64) / 64)} << 32),
                                               Bits(0.5f + f32(next() % 8) / 8)};
      const u32 d = c.list[i % nreg];
      if (d == gs::XYZ2 || d == gs::XYZF2 || d == gs::XYZ3 || d == gs::XYZF3) {
        w.lo = x | (u64{y} << 32) | (next() & 0xffff0000u) | (u64{next() & 0xffff0000u} << 32);
        w.hi = (w.hi & ~(u64{1} << 47)) | (next() % 5 == 0 ? u64{1} << 47 : 0);
      }
      packet.push_back(w);
    }
    const u32 n = u32(packet.size());
    ExpectGifWritesAsRegisters(SetUpLatchFrame, packet,
                               {std::vector<u32>(n, 1), {n}, {2, nreg + 1, n - nreg - 3}, {n - 1, 1}});
    u32 drawn = 0;
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 64; ++x) drawn += Px(x, y) != 0;
    EXPECT_EQ(drawn != 0, std::string(c.name) != "UV alone") << drawn << " pixels drawn";
  }
}

// The primitive type of the lists below, and whether a vertex is queued before them.
u64 g_list_prim = 0;
bool g_list_queued = false;
// SetUpLatchFrame with PRIM set (the lists' tags leave it alone), and one vertex queued when
// g_list_queued, at pixel (10, 10) of the window.
void SetUpListPrim() {
  SetUpLatchFrame();
  gs::WriteRegister(gs::PRIM, g_list_prim);
  if (!g_list_queued) return;
  gs::WriteRegister(gs::RGBAQ, 0x80ff8040);
  gs::WriteRegister(gs::UV, (u64{5 << 4} << 16) | (3 << 4));
  gs::WriteRegister(gs::XYZF2, (110 << 4) | (u64{210 << 4} << 16) | (u64{0x20} << 56));
}

// Lists of one whole triangle, sprite or line per loop leave the registers and the drawing as
// the general writes of their quadwords do: the primitives drawn by the last vertex of each
// loop but where it carries ADC, ADC on the other vertices changing nothing; and, after a
// vertex queued before the packet, the list's vertices following it in the queue.
TEST(GsGif, WholePrimitiveLoopsDrawAsGeneralWrites) {
  struct Case {
    const char* name;
    u32 type, need;
    std::vector<u32> group;  // one vertex's descriptors
  };
  const Case cases[] = {
      {"triangles RGBAQ UV XYZ2", gs::kTriangle, 3, {gs::RGBAQ, gs::UV, gs::XYZ2}},
      {"triangles ST RGBAQ XYZF2", gs::kTriangle, 3, {gs::ST, gs::RGBAQ, gs::XYZF2}},
      {"triangles RGBAQ XYZ2", gs::kTriangle, 3, {gs::RGBAQ, gs::XYZ2}},
      {"sprites RGBAQ UV XYZF2", gs::kSprite, 2, {gs::RGBAQ, gs::UV, gs::XYZF2}},
      {"sprites RGBAQ ST XYZ2", gs::kSprite, 2, {gs::RGBAQ, gs::ST, gs::XYZ2}},
      {"lines RGBAQ XYZF2", gs::kLine, 2, {gs::RGBAQ, gs::XYZF2}},
  };
  for (const Case& c : cases) {
    for (const bool queued : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (queued ? ", a vertex queued before" : ""));
      const bool uv = c.group[1] == gs::UV || c.group[0] == gs::UV;
      const bool st = c.group[0] == gs::ST || c.group[1] == gs::ST;
      const bool fog = c.group.back() == gs::XYZF2;
      g_list_prim = c.type | (1 << 3) | (uv || st ? 1 << 4 : 0) | (fog ? 1 << 5 : 0) | (uv ? 1 << 8 : 0);
      g_list_queued = queued;
      const u32 group = u32(c.group.size()), nreg = group * c.need;
      u64 regs = 0;
      for (u32 r = 0; r < nreg; ++r) regs |= u64{c.group[r % group]} << (4 * r);
      // ADC bits of each loop's vertices: none, each vertex alone, the last, all.
      const u32 last = 1u << (c.need - 1), all = (1u << c.need) - 1;
      const u32 adc[] = {0, 1, 2, last, all, 0};
      const u32 nloop = sizeof adc / sizeof adc[0];
      std::vector<u128> packet = {Tag(nloop, gs::kPacked, nreg, regs)};
      u32 seed = 777;
      auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
      for (u32 l = 0; l < nloop; ++l) {
        for (u32 m = 0; m < c.need; ++m) {
          for (const u32 d : c.group) {
            if (d == gs::XYZ2 || d == gs::XYZF2) {
              const u32 x = (100 << 4) + next() % (64 << 4), y = (200 << 4) + next() % (64 << 4);
              packet.push_back(u128{x | (u64{y} << 32), (next() & 0x00ffffff) | (u64{next() & 0xff} << 36) |
                                                            (u64{(adc[l] >> m) & 1} << 47)});
            } else if (d == gs::ST) {
              packet.push_back(u128{Bits(f32(next() % 64) / 64) | (u64{Bits(f32(next() % 64) / 64)} << 32),
                                    Bits(0.5f + f32(next() % 8) / 8)});
            } else {
              packet.push_back(u128{u64{next()} | (u64{next()} << 32), u64{next()} | (u64{next()} << 32)});
            }
          }
        }
      }
      const u32 n = u32(packet.size());
      ExpectGifWritesAsRegisters(SetUpListPrim, packet, {{n}, std::vector<u32>(n, 1), {2 + nreg, n - 2 - nreg},
                                                         {1 + nreg + 2, n - nreg - 3}, {n - 1, 1}});
      u32 drawn = 0;
      for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) drawn += Px(x, y) != 0;
      EXPECT_NE(drawn, 0u);
    }
  }
}

// A vertex list leaves in XYZ2 (XYZF2) its last vertex without ADC and in XYZ3 (XYZF3) its
// last vertex with ADC, wherever in the list they are, or the word they held before when it
// has none: the last vertex with or without ADC, none or all with it, on triangle lists and
// strips, fogged or not, whole and in transfers that end inside the list.
TEST(GsGif, VertexListsLeaveTheirLastXyzOfEachKind) {
  const u32 adc_cases[] = {0b000000, 0b111111, 0b100000, 0b000001, 0b011111, 0b001100};  // bit i: vertex i has ADC
  for (const bool fog : {false, true}) {
    for (const u32 type : {u32{gs::kTriangle}, u32{gs::kTriStrip}}) {
      for (const u32 adc : adc_cases) {
        SCOPED_TRACE(testing::Message() << (fog ? "XYZF2" : "XYZ2") << " type " << type << " ADC mask " << adc);
        const u64 prim = type | (1 << 3) | (fog ? 1 << 5 : 0);
        std::vector<u128> packet = {Tag(6, gs::kPacked, 2, gs::RGBAQ | (u64{fog ? gs::XYZF2 : gs::XYZ2} << 4), true, prim)};
        for (u32 i = 0; i < 6; ++i) {
          packet.push_back(u128{(0x40 + 16 * i) | (u64{0x80} << 32), 0x20 | (u64{0x80} << 32)});
          const u32 x = (100 << 4) + ((i * 37) % 48 << 4), y = (200 << 4) + ((i * 23) % 48 << 4);
          packet.push_back(PackedXyz(x, y, 0x1000 * (i + 1) | (fog ? 0x70u << 24 : 0), (adc >> i) & 1));
        }
        const u32 n = u32(packet.size());
        ExpectGifWritesAsRegisters(SetUpLatchFrame, packet, {{n}, {n - 1, 1}, {3, n - 3}});
      }
    }
  }
}

// The general register writes a stream of GIF packets on one path leaves, decoded from the
// documented layouts: PRE writes PRIM, PACKED quadwords as PackedWrites gives them (Q back to
// 1.0 at every PACKED tag), REGLIST words one register each (none under 0x0b, A+D and NOP)
// with the padding half dropped, IMAGE quadwords two HWREG writes each (the same transfer's
// data). `q` is the Q the PACKED quadwords take, shared by the paths.
struct GifModel {
  gs::GifTag tag{};
  u32 reg = 0, loops = 0;
  bool image = false;  // IMAGE data came, as HWREG writes
  void Feed(const u128& w, u64* q) {
    if (loops == 0) {
      tag = gs::GifTag{w.lo, w.hi};
      loops = tag.NLOOP();
      reg = 0;
      if (tag.FLG() == gs::kPacked) {
        *q = Bits(1.0f);
        if (tag.PRE()) gs::WriteRegister(gs::PRIM, tag.PRIM());
      }
      return;
    }
    if (tag.FLG() == gs::kPacked) {
      for (const auto& [r, v] : PackedWrites(tag.REG(reg), w, q)) gs::WriteRegister(r, v);
      Next();
    } else if (tag.FLG() == gs::kReglist) {
      for (u64 word : {w.lo, w.hi}) {
        if (loops == 0) break;
        const u32 desc = tag.REG(reg);
        if (desc != 0x0b && desc != gs::kDescAD && desc != gs::kDescNop) gs::WriteRegister(desc, word);
        Next();
      }
    } else {  // IMAGE, and the disabled mode 3 as IMAGE
      image = true;
      gs::WriteRegister(gs::HWREG, w.lo);
      gs::WriteRegister(gs::HWREG, w.hi);
      --loops;
    }
  }
  void Next() {
    if (++reg == tag.NREG()) {
      reg = 0;
      --loops;
    }
  }
};

// A PACKED RGBAQ, ST or UV quadword of fields drawn from `next`: alpha 0x80, S and T within
// 0..1 and Q within 0.5..1.375, U and V within 0..255.
u128 RandomAttribute(u32 desc, const std::function<u32()>& next) {
  if (desc == gs::RGBAQ) return u128{(next() & 0xff) | (u64{next() & 0xff} << 32), (next() & 0xff) | (u64{0x80} << 32)};
  if (desc == gs::ST)
    return u128{Bits(f32(next() % 64) / 64) | (u64{Bits(f32(next() % 64) / 64)} << 32), Bits(0.5f + f32(next() % 8) / 8)};
  return u128{(next() % 256) | (u64{next() % 256} << 32), 0};
}

// One transfer of `count` quadwords of path `path`'s stream, from where its last one ended.
struct GifTransferPart {
  int path;
  u32 count;
};

// Feeds the streams of paths 2 and 3 to a GifModel per path after `setup`, in the order the
// transfers of orders[0] take their quadwords, and runs `after`; then, for each of `orders`
// (which all take the quadwords in that order), sends their transfers through the GIF after
// `setup`, and runs `after`. Expects the registers after every transfer to be the models' after
// the same quadword (but HWREG once IMAGE data came, which does not pass through it), and local
// memory at the end to be the models'. Returns how many pixels of the 64x64 frame the models drew.
u32 ExpectTransfersAsGeneralWrites(const std::function<void()>& setup, const std::vector<u128>& s2,
                                   const std::vector<u128>& s3,
                                   const std::vector<std::vector<GifTransferPart>>& orders,
                                   const std::function<void()>& after) {
  const auto paths_of = [](const std::vector<GifTransferPart>& order) {
    std::vector<int> paths;
    for (const GifTransferPart& t : order) paths.insert(paths.end(), t.count, t.path);
    return paths;
  };
  const std::vector<int> paths = paths_of(orders[0]);
  setup();
  GifModel m[4];
  u64 q = Bits(1.0f);
  u32 at[4] = {};
  std::vector<std::vector<u64>> expected;  // the registers after each quadword's writes
  std::vector<bool> image;                 // whether IMAGE data came by then
  for (const int path : paths) {
    m[path].Feed((path == 2 ? s2 : s3)[at[path]++], &q);
    std::vector<u64> r(gs::kRegCount);
    for (u32 a = 0; a < gs::kRegCount; ++a) r[a] = gs::ReadRegister(a);
    expected.push_back(r);
    image.push_back(m[2].image || m[3].image);
  }
  EXPECT_EQ(at[2], s2.size());
  EXPECT_EQ(at[3], s3.size());
  after();
  const std::vector<u8> memory(gs::LocalMemory(), gs::LocalMemory() + gs::kLocalMemorySize);
  u32 drawn = 0;
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) drawn += Px(x, y) != 0;
  for (size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(testing::Message() << "order " << o << " of " << orders[o].size() << " transfers");
    EXPECT_EQ(paths_of(orders[o]), paths);
    setup();
    std::fill(std::begin(at), std::end(at), 0);
    u32 done = 0;
    bool same = true;
    for (const GifTransferPart& t : orders[o]) {
      gs::GifTransfer(t.path, (t.path == 2 ? s2 : s3).data() + at[t.path], t.count);
      at[t.path] += t.count;
      done += t.count;
      for (u32 a = 0; a < gs::kRegCount && done != 0 && same; ++a) {
        if (a == gs::HWREG && image[done - 1]) continue;
        same = gs::ReadRegister(a) == expected[done - 1][a];
        EXPECT_TRUE(same) << "register " << a << " after quadword " << done - 1 << " (path " << t.path << ", "
                          << at[t.path] << " of its stream): " << std::hex << gs::ReadRegister(a) << " instead of "
                          << expected[done - 1][a];
      }
    }
    after();
    EXPECT_EQ(std::memcmp(gs::LocalMemory(), memory.data(), gs::kLocalMemorySize), 0);
  }
  return drawn;
}

// ExpectTransfersAsGeneralWrites of path 3 stream `s` in transfers of `part` quadwords for each
// of `parts`.
u32 ExpectStreamAsGeneralWrites(const std::function<void()>& setup, const std::vector<u128>& s,
                                std::initializer_list<u32> parts, const std::function<void()>& after) {
  std::vector<std::vector<GifTransferPart>> orders;
  for (const u32 part : parts) {
    orders.emplace_back();
    for (u32 at = 0; at < s.size(); at += part) orders.back().push_back({3, std::min<u32>(part, u32(s.size()) - at)});
  }
  return ExpectTransfersAsGeneralWrites(setup, {}, s, orders, after);
}

// Vertex lists between writes of the registers they latch from or kick with (A+D and REGLIST
// writes of RGBAQ, ST, UV, XYOFFSET, PRIM with a context switch and PRMODECONT, a PRE tag),
// on two paths whose transfers interleave and stop inside loops, and with XYZ3 vertices that
// queue without drawing: each list latches the registers as they are when it runs, as the
// general writes of the same quadwords in the same order do.
TEST(GsGif, VertexListsLatchRegistersWrittenBetweenThem) {
  u32 seed = 777;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  auto xyz = [&](bool adc) {
    const u32 x = (100 << 4) + next() % (64 << 4), y = (200 << 4) + next() % (64 << 4);
    return u128{x | (u64{y} << 32), (next() & 0xffffff) | (u64{adc} << 47)};
  };
  auto colour = [&] { return u128{(next() & 0xff) | (u64{next() & 0xff} << 32), (next() & 0xff) | (u64{0x80} << 32)}; };
  const u32 tri = gs::kTriangle | (1 << 3), strip = gs::kTriStrip | (1 << 3) | (1 << 4);
  std::vector<u128> s3, s2;  // path 3 and path 2 streams
  // Path 3: a Gouraud list (PRE), then one latching RGBAQ from A+D and REGLIST writes.
  s3.push_back(Tag(3, gs::kPacked, 2, gs::RGBAQ | (gs::XYZ2 << 4), true, tri));
  for (u32 i = 0; i < 3; ++i) s3.push_back(colour()), s3.push_back(xyz(false));
  s3.push_back(Tag(3, gs::kPacked, 1, gs::kDescAD));
  s3.push_back(AD(gs::RGBAQ, 0x80204060 | (u64{Bits(2.0f)} << 32)));
  s3.push_back(AD(gs::XYOFFSET_1, (u64{104} << 4) | (u64{196} << 36)));
  s3.push_back(AD(gs::PRIM, gs::kSprite));
  s3.push_back(Tag(1, gs::kReglist, 2, gs::UV | (gs::ST << 4)));
  s3.push_back(u128{5 | (u64{70} << 16), Bits(0.25f) | (u64{Bits(0.75f)} << 32)});
  s3.push_back(Tag(4, gs::kPacked, 1, gs::XYZF2));  // sprites of the registers' colour
  for (u32 i = 0; i < 4; ++i) {
    u128 w = xyz(false);
    w.hi |= u64{next() & 0xff} << 36;  // fog
    s3.push_back(w);
  }
  // A strip in context 2 through PRMODE, XYZ3 now and then, RGBAQ before ST (Q from the tag).
  s3.push_back(Tag(2, gs::kPacked, 1, gs::kDescAD));
  s3.push_back(AD(gs::PRMODECONT, 0));
  s3.push_back(AD(gs::PRMODE, (1 << 3) | (1 << 4) | (1 << 9)));
  s3.push_back(Tag(1, gs::kPacked, 1, gs::kDescAD));
  s3.push_back(AD(gs::PRIM, strip));
  s3.push_back(Tag(4, gs::kPacked, 4, gs::RGBAQ | (gs::ST << 4) | (gs::XYZ3 << 8) | (gs::XYZ2 << 12)));
  for (u32 i = 0; i < 4; ++i) {
    s3.push_back(colour());
    s3.push_back(u128{Bits(f32(next() % 64) / 64) | (u64{Bits(f32(next() % 64) / 64)} << 32), Bits(0.5f)});
    s3.push_back(xyz(false));
    s3.push_back(xyz(i % 2 == 0));
  }
  // Path 2: RGBAQ, UV and XYOFFSET written between the parts of path 3's lists.
  s2.push_back(Tag(2, gs::kPacked, 1, gs::kDescAD));
  s2.push_back(AD(gs::RGBAQ, 0x80a0c0e0));
  s2.push_back(AD(gs::XYOFFSET_1, (u64{96} << 4) | (u64{204} << 36)));
  s2.push_back(Tag(1, gs::kReglist, 1, gs::RGBAQ));
  s2.push_back(u128{0x80302010 | (u64{Bits(4.0f)} << 32), 0});
  s2.push_back(Tag(1, gs::kPacked, 1, gs::kDescAD));
  s2.push_back(AD(gs::XYOFFSET_2, (u64{92} << 4) | (u64{188} << 36)));
  // Transfers in turn, (path, quadwords): whole streams, a quadword at a time, and parts
  // ending inside loops with the other path's in between.
  const u32 n3 = u32(s3.size()), n2 = u32(s2.size());
  const std::vector<std::vector<GifTransferPart>> orders = {
      {{3, n3}, {2, n2}},
      {{2, n2}, {3, n3}},
      {{3, 4}, {2, 3}, {3, 11}, {2, 2}, {3, 6}, {2, n2 - 5}, {3, n3 - 21}},
      {{3, 13}, {2, 1}, {3, 5}, {2, 4}, {3, 10}, {2, n2 - 5}, {3, n3 - 28}},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order.size() << " transfers");
    EXPECT_GT(ExpectTransfersAsGeneralWrites(SetUpTwoContextFrame, s2, s3, {order}, [] {}), 500u);
  }
}

// A list of separate primitives whose first is left part-way at the end of one packet and
// completed by the next packet, of another layout: the vertices of the second packet, also
// those latched after that first primitive into the places its earlier vertices held, take the
// fields their own list does not write from the registers (fog from FOG after XYZF2 vertices,
// S and T from ST after an ST list), as the general writes of the same quadwords do.
TEST(GsGif, VertexListsContinuingAPrimitiveOfAnotherLayoutLatchTheRegisters) {
  struct Case {
    const char* name;
    u64 prim;
    std::vector<u32> first, second;  // each one vertex's group of descriptors
    u32 first_vertices, second_vertices;
  };
  const u64 gouraud = 1 << 3, tme = 1 << 4, fge = 1 << 5;
  const Case cases[] = {
      {"fogged triangles, XYZF2 then XYZ2", gs::kTriangle | gouraud | fge, {gs::RGBAQ, gs::XYZF2}, {gs::RGBAQ, gs::XYZ2}, 1, 8},
      {"fogged triangles, two XYZF2 then XYZ2", gs::kTriangle | gouraud | fge, {gs::RGBAQ, gs::UV, gs::XYZF2},
       {gs::RGBAQ, gs::UV, gs::XYZ2}, 2, 7},
      {"fogged lines, XYZF2 then XYZ2", gs::kLine | gouraud | fge, {gs::ST, gs::RGBAQ, gs::XYZF2}, {gs::RGBAQ, gs::XYZ2}, 1, 5},
      {"STQ triangles, ST then UV", gs::kTriangle | gouraud | tme, {gs::ST, gs::RGBAQ, gs::XYZ2}, {gs::RGBAQ, gs::UV, gs::XYZ2},
       2, 7},
  };
  auto setup = [] {
    std::memset(gs::LocalMemory(), 0, gs::kLocalMemorySize);
    SetUpLatchFrame();
    gs::WriteRegister(gs::FOG, u64{0x10} << 56);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    u32 seed = 4242;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<u128> s;
    auto list = [&](const std::vector<u32>& group, u32 vertices, bool pre) {
      u64 regs = 0;
      for (u32 r = 0; r < group.size(); ++r) regs |= u64{group[r]} << (4 * r);
      s.push_back(Tag(vertices, gs::kPacked, u32(group.size()), regs, pre, c.prim));
      for (u32 v = 0; v < vertices; ++v) {
        for (const u32 d : group) {
          if (d == gs::RGBAQ) {
            s.push_back(u128{(next() & 0xff) | (u64{next() & 0xff} << 32), (next() & 0xff) | (u64{0x80} << 32)});
          } else if (d == gs::ST) {
            s.push_back(u128{Bits(f32(next() % 64) / 64) | (u64{Bits(f32(next() % 64) / 64)} << 32), Bits(0.5f)});
          } else if (d == gs::UV) {
            s.push_back(u128{(next() % 256) | (u64{next() % 256} << 32), 0});
          } else {  // XYZ2 or XYZF2: fog 0xf0 from XYZF2, far from FOG's 0x10
            const u32 x = (100 << 4) + next() % (64 << 4), y = (200 << 4) + next() % (64 << 4);
            s.push_back(u128{x | (u64{y} << 32), d == gs::XYZF2 ? (u64{next() & 0xffffff} << 4) | (u64{0xf0} << 36)
                                                                : u64{next() & 0xffffff}});
          }
        }
      }
    };
    list(c.first, c.first_vertices, true);
    list(c.second, c.second_vertices, false);
    setup();
    GifModel m;
    u64 q = Bits(1.0f);
    for (const u128& w : s) m.Feed(w, &q);
    std::vector<u64> regs(gs::kRegCount);
    for (u32 a = 0; a < gs::kRegCount; ++a) regs[a] = gs::ReadRegister(a);
    const std::vector<u8> memory(gs::LocalMemory(), gs::LocalMemory() + gs::kLocalMemorySize);
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(whole ? "one transfer" : "a quadword at a time");
      setup();
      if (whole) gs::GifTransfer(3, s.data(), u32(s.size()));
      else for (const u128& w : s) gs::GifTransfer(3, &w, 1);
      for (u32 a = 0; a < gs::kRegCount; ++a) EXPECT_EQ(gs::ReadRegister(a), regs[a]) << "register " << a;
      EXPECT_EQ(std::memcmp(gs::LocalMemory(), memory.data(), gs::kLocalMemorySize), 0);
    }
  }
}

// A stream of whole-primitive lists of several layouts (triangles with RGBAQ UV XYZ2, ST
// RGBAQ XYZF2 and RGBAQ XYZ2, sprites with RGBAQ UV XYZ2), one to four loops each, between a
// tag without loops, A+D writes of FOG (whose F fogs the XYZ2 vertices), an EOP tag, ADC on the
// last vertex of a list's first or last loop (a kick without drawing), and a list under the
// reserved primitive type 7 (kicks that queue nothing): the registers after each transfer and
// local memory at the end are those the general writes of the same quadwords leave, whether
// the stream comes whole, a quadword at a time, or in parts that end inside loops.
TEST(GsGif, WholePrimitiveListsOfSeveralLayoutsDrawAsGeneralWrites) {
  const u64 gouraud = 1 << 3, tme = 1 << 4, fge = 1 << 5, fst = 1 << 8;
  const u32 loop_counts[][4] = {{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 1, 4, 3}};
  auto setup = [] {
    SetUpLatchFrame();
    gs::WriteRegister(gs::FOG, u64{0x10} << 56);
  };
  for (const auto& counts : loop_counts) {
    SCOPED_TRACE(testing::Message() << "loops " << counts[0] << " " << counts[1] << " " << counts[2] << " "
                                    << counts[3]);
    u32 seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<u128> s;
    // A list of `loops` primitives of `need` vertices, each a group of descriptors `group`; the
    // last XYZ of loop `adc_loop` carries ADC.
    auto list = [&](const std::vector<u32>& group, u32 need, u32 loops, bool pre, u64 prim, u32 adc_loop, bool eop) {
      const u32 nreg = u32(group.size()) * need;
      u64 regs = 0;
      for (u32 r = 0; r < nreg; ++r) regs |= u64{group[r % group.size()]} << (4 * r);
      s.push_back(gs::MakeGifTag(loops, eop, pre, prim, gs::kPacked, nreg, regs));
      for (u32 l = 0; l < loops; ++l) {
        for (u32 m = 0; m < need; ++m) {
          for (const u32 d : group) {
            if (d != gs::XYZ2 && d != gs::XYZF2) {
              s.push_back(RandomAttribute(d, next));
            } else {  // XYZ2 or XYZF2, with bits outside their fields set
              const u32 x = (100 << 4) + next() % (64 << 4), y = (200 << 4) + next() % (64 << 4);
              const bool adc = l == adc_loop && m == need - 1;
              const u64 noise = u64{next() & 0xffff0000u} | (u64{next() & 0xffff0000u} << 32);
              const u64 hi = d == gs::XYZF2 ? (u64{next()} & 0xf000f0000000000full) | (u64{next() & 0xffffff} << 4) |
                                                  (u64{next() & 0xff} << 36)
                                            : (u64{next()} << 48) | next();
              s.push_back(u128{x | (u64{y} << 32) | noise, (hi & ~(u64{1} << 47)) | (u64{adc} << 47)});
            }
          }
        }
      }
    };
    const u64 tri = gs::kTriangle | gouraud | tme | fge | fst;
    list({gs::RGBAQ, gs::UV, gs::XYZ2}, 3, counts[0], true, tri, ~0u, false);
    s.push_back(Tag(0, gs::kPacked, 3, gs::RGBAQ | (gs::UV << 4) | (gs::XYZ2 << 8)));
    list({gs::ST, gs::RGBAQ, gs::XYZF2}, 3, counts[1], false, 0, ~0u, true);
    s.push_back(Tag(1, gs::kPacked, 1, gs::kDescAD));
    s.push_back(AD(gs::FOG, u64{0x60} << 56));
    list({gs::RGBAQ, gs::XYZ2}, 3, counts[2], false, 0, 0, false);
    list({gs::RGBAQ, gs::UV, gs::XYZ2}, 2, counts[3], true, gs::kSprite | tme | fge | fst, counts[3] - 1, false);
    list({gs::RGBAQ, gs::XYZ2}, 3, 2, true, 7 | gouraud, ~0u, true);
    EXPECT_GT(ExpectStreamAsGeneralWrites(setup, s, {u32(s.size()), 1u, 4u, 7u}, [] {}), 300u);
  }
}

// Triangle and line strips of one or two vertices per loop (ST RGBAQ XYZ2, RGBAQ XYZF2,
// RGBAQ UV XYZ2), long enough that a list latching each vertex after the one before has to
// start over several times, after none, one or two vertices queued by general writes, with ADC
// on some vertices (kicks that move the strip on without drawing, among them its first and
// last): the registers after each transfer, local memory, and what a vertex sent after the
// packet by a general write draws with the queue it finds are those the general writes of the
// same quadwords leave, whether the packet comes whole, a quadword at a time, or in parts.
TEST(GsGif, LongStripsDrawAsGeneralWrites) {
  const u64 gouraud = 1 << 3, tme = 1 << 4, fge = 1 << 5, fst = 1 << 8;
  struct Case {
    const char* name;
    u64 prim;
    std::vector<u32> group;  // one vertex's descriptors
    u32 groups_per_loop, loops;
  };
  const Case cases[] = {
      {"triangle strip ST RGBAQ XYZ2", gs::kTriStrip | gouraud | tme, {gs::ST, gs::RGBAQ, gs::XYZ2}, 1, 150},
      {"triangle strip RGBAQ UV XYZ2, two per loop", gs::kTriStrip | gouraud | tme | fst | fge,
       {gs::RGBAQ, gs::UV, gs::XYZ2}, 2, 70},
      {"triangle strip RGBAQ XYZF2, U and V from UV", gs::kTriStrip | gouraud | fge | tme | fst, {gs::RGBAQ, gs::XYZF2},
       1, 131},
      {"line strip RGBAQ XYZ2", gs::kLineStrip | gouraud, {gs::RGBAQ, gs::XYZ2}, 1, 140},
      {"line strip RGBAQ ST XYZF2, two per loop", gs::kLineStrip | gouraud | fge, {gs::RGBAQ, gs::ST, gs::XYZF2}, 2,
       67},
  };
  for (const Case& c : cases) {
    for (const u32 queued : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << queued << " vertices queued before");
      u32 seed = 2024 + queued;
      auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
      auto xy = [&] {
        const u32 x = (100 << 4) + next() % (64 << 4), y = (200 << 4) + next() % (64 << 4);
        return x | (u64{y} << 32);
      };
      auto setup = [&] {
        SetUpLatchFrame();
        gs::WriteRegister(gs::FOG, u64{0x30} << 56);
        gs::WriteRegister(gs::UV, (u64{9 << 4} << 16) | (5 << 4));
        gs::WriteRegister(gs::PRIM, c.prim);
        u32 s = 77;
        for (u32 i = 0; i < queued; ++i) {
          s = s * 1664525u + 1013904223u;
          gs::WriteRegister(gs::RGBAQ, 0x80000000u | (s & 0xffffff));
          gs::WriteRegister(gs::XYZF2,
                            (u64{100 + s % 64} << 4) | (u64{200 + (s >> 8) % 64} << 20) | (u64{s >> 24} << 56));
        }
      };
      const u32 group = u32(c.group.size()), nreg = group * c.groups_per_loop, vertices = c.loops * c.groups_per_loop;
      u64 regs = 0;
      for (u32 r = 0; r < nreg; ++r) regs |= u64{c.group[r % group]} << (4 * r);
      std::vector<u128> packet = {Tag(c.loops, gs::kPacked, nreg, regs)};
      for (u32 v = 0; v < vertices; ++v) {
        const bool adc = v == 0 || v + 1 == vertices || next() % 7 == 0;
        for (const u32 d : c.group) {
          if (d != gs::XYZ2 && d != gs::XYZF2) {
            packet.push_back(RandomAttribute(d, next));
          } else {
            const u64 hi = d == gs::XYZF2 ? (u64{next() & 0xffffff} << 4) | (u64{next() & 0xff} << 36) : next();
            packet.push_back(u128{xy(), hi | (u64{adc} << 47)});
          }
        }
      }
      // A general write of one more vertex after the packet, which draws with the queue's last
      // vertices.
      const u64 after_rgbaq = 0x80405060, after_xyz = 0x1234 | (u64{(100 + 40) << 4}) | (u64{(200 + 50) << 4} << 16);
      const auto after = [&] {
        gs::WriteRegister(gs::RGBAQ, after_rgbaq);
        gs::WriteRegister(gs::XYZ2, after_xyz);
      };
      EXPECT_GT(ExpectStreamAsGeneralWrites(setup, packet, {u32(packet.size()), 1u, 5u, 64u}, after), 100u);
    }
  }
}

// Strips whose vertices in one transfer fill a list of 64 latched vertices exactly, overrun it
// by one or two, or fill it twice (63 to 129 vertices after none, one or two queued by general
// writes): the primitives drawn on either side of each start-over, the registers, and the queue
// a general write's vertex after the packet draws with, are those of the general writes.
TEST(GsGif, StripsAroundEachStartOverOfTheirLatchedVerticesDrawAsGeneralWrites) {
  const u64 gouraud = 1 << 3, tme = 1 << 4, fge = 1 << 5;
  struct Case {
    const char* name;
    u64 prim;
    std::vector<u32> group;
  };
  const Case cases[] = {
      {"triangle strip ST RGBAQ XYZ2", gs::kTriStrip | gouraud | tme, {gs::ST, gs::RGBAQ, gs::XYZ2}},
      {"line strip RGBAQ XYZF2", gs::kLineStrip | gouraud | fge, {gs::RGBAQ, gs::XYZF2}},
  };
  for (const Case& c : cases) {
    for (const u32 queued : {0u, 1u, 2u}) {
      for (const u32 vertices : {61u, 62u, 63u, 64u, 65u, 66u, 125u, 126u, 127u, 128u, 129u}) {
        if (queued >= 2 && c.prim == (gs::kLineStrip | gouraud | fge)) continue;  // a line strip queues one at most
        SCOPED_TRACE(testing::Message() << c.name << ", " << queued << " queued, " << vertices << " vertices");
        u32 seed = 7 + vertices + 1000 * queued;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        auto setup = [&] {
          SetUpLatchFrame();
          gs::WriteRegister(gs::PRIM, c.prim);
          for (u32 i = 0; i < queued; ++i) {
            gs::WriteRegister(gs::RGBAQ, 0x80000000u | (0x30507 * (i + 1)));
            gs::WriteRegister(gs::XYZF2, (u64{100 + 20 * i} << 4) | (u64{200 + 40 * i} << 20) | (u64{0x40} << 56));
          }
        };
        const u32 nreg = u32(c.group.size());
        u64 regs = 0;
        for (u32 r = 0; r < nreg; ++r) regs |= u64{c.group[r]} << (4 * r);
        std::vector<u128> packet = {Tag(vertices, gs::kPacked, nreg, regs)};
        for (u32 v = 0; v < vertices; ++v) {
          for (const u32 d : c.group) {
            if (d != gs::XYZ2 && d != gs::XYZF2) {
              packet.push_back(RandomAttribute(d, next));
            } else {
              const u64 xy = ((100 << 4) + next() % (64 << 4)) | (u64{(200 << 4) + next() % (64 << 4)} << 32);
              const u64 hi = d == gs::XYZF2 ? (u64{next() & 0xffffff} << 4) | (u64{next() & 0xff} << 36) : next();
              packet.push_back(u128{xy, hi});
            }
          }
        }
        const auto after = [] {
          gs::WriteRegister(gs::RGBAQ, 0x80405060);
          gs::WriteRegister(gs::XYZ2, 0xffffff00000000ull | ((100 + 40) << 4) | (u64{(200 + 50) << 4} << 16));
        };
        ExpectStreamAsGeneralWrites(setup, packet, {u32(packet.size())}, after);
      }
    }
  }
}

// Random GIF streams for the tests below: packets of every mode and of any list of
// descriptors, with fields of random bits where any bits do and within the 64x64 window and
// the 16x16 texture where the drawing needs them.
struct RandomGifStream {
  std::mt19937 rng;
  std::vector<u128> s;
  explicit RandomGifStream(u32 seed) : rng(seed) {}
  u32 R(u32 n) { return rng() % n; }
  u64 W() { return (u64{rng()} << 32) | rng(); }
  u32 F01() { return Bits(f32(R(64)) / 64); }
  // X and Y in 12.4 around the window (XYOFFSET 100, 200 or near it) and Z anything.
  u64 XyzWord() { return ((96 << 4) + R(72 << 4)) | (u64{(196 << 4) + R(72 << 4)} << 16) | (W() & ~u64{0xffffffff}); }
  u64 StWord() { return F01() | (u64{F01()} << 32); }
  u64 RgbaqWord() { return (W() & 0xffffffff) | (u64{Bits(0.5f + f32(R(64)) / 64)} << 32); }
  u64 Tex0() {
    const u64 tcc_tfx = u64{R(8)} << 34;
    if (R(2)) return 16 * 32 | (u64{1} << 14) | (u64{4} << 26) | (u64{4} << 30) | tcc_tfx;  // 16x16 PSMCT32
    // 16x16 PSMT4 whose CLUT (CBP 700, CSA random) loads when CLD says so.
    return 20 * 32 | (u64{1} << 14) | (u64{gs::PSMT4} << 20) | (u64{4} << 26) | (u64{4} << 30) | tcc_tfx |
           (u64{700} << 37) | (u64{R(16)} << 56) | (u64{R(6)} << 61);
  }
  // A PACKED quadword under descriptor `desc`: bits outside the fields random.
  u128 Packed(u32 desc) {
    switch (desc) {
      case gs::ST: return u128{StWord(), Bits(0.5f + f32(R(64)) / 64) | (W() << 32)};
      case gs::XYZ2: case gs::XYZF2: case gs::XYZ3: case gs::XYZF3: {
        const u64 xyz = XyzWord();
        u128 q{(xyz & 0xffff) | (((xyz >> 16) & 0xffff) << 32) | (W() & 0xffff0000ffff0000ull), W()};
        q.hi = (q.hi & ~(u64{1} << 47)) | (u64{R(5) == 0} << 47);
        return q;
      }
      case gs::TEX0_1: case gs::TEX0_2: return u128{Tex0(), W()};
      case gs::kDescAD: return AdPair();
      default: return u128{W(), W()};
    }
  }
  // An A+D pair: a register a list latches from or kicks with, context and drawing state, a
  // transfer into the texture, or an address past the registers.
  u128 AdPair() {
    static constexpr u32 kAddr[] = {gs::PRIM,       gs::RGBAQ,      gs::ST,         gs::UV,       gs::FOG,
                                    gs::XYZ2,       gs::XYZF2,      gs::XYZ3,       gs::XYZF3,    gs::XYOFFSET_1,
                                    gs::XYOFFSET_2, gs::PRMODECONT, gs::PRMODE,     gs::FOGCOL,   gs::TEX0_1,
                                    gs::TEX0_2,     gs::CLAMP_1,    gs::ALPHA_1,    gs::TEXFLUSH, gs::TRXDIR,
                                    gs::HWREG,      0x0b,           0x70};
    const u32 a = kAddr[R(sizeof kAddr / sizeof kAddr[0])];
    switch (a) {
      case gs::ST: return AD(a, StWord());
      case gs::RGBAQ: return AD(a, RgbaqWord());
      case gs::XYZ2: case gs::XYZF2: case gs::XYZ3: case gs::XYZF3: return AD(a, XyzWord());
      case gs::XYOFFSET_1: case gs::XYOFFSET_2: {
        const u32 x = (a == gs::XYOFFSET_1 ? 100 : 90) + R(9) - 4, y = (a == gs::XYOFFSET_1 ? 200 : 190) + R(9) - 4;
        return AD(a, (u64{x} << 4) | (u64{y} << 36));
      }
      case gs::PRMODECONT: return AD(a, R(2));
      case gs::PRMODE: return AD(a, W() & 0x7f8);
      case gs::TEX0_1: case gs::TEX0_2: return AD(a, Tex0());
      case gs::TRXDIR: return AD(a, 0);  // a transfer into the texture, set up at the start
      default: return AD(a, W());
    }
  }
  u64 Tag(u32 nloop, u32 flg, const std::vector<u32>& list, bool pre, u64 prim) {
    u64 regs = 0;
    for (size_t r = 0; r < list.size(); ++r) regs |= u64{list[r]} << (4 * r);
    s.push_back(gs::MakeGifTag(nloop, R(2), pre, prim, flg, u32(list.size()) & 15, regs));
    return regs;
  }
  // PRIM of any type, the lists of separate primitives and strips the most often, textured three
  // times in four.
  u64 Prim() {
    static constexpr u32 kTypes[] = {gs::kTriangle, gs::kTriangle, gs::kTriangle,  gs::kTriStrip, gs::kTriStrip,
                                     gs::kTriFan,   gs::kSprite,   gs::kSprite,    gs::kLine,     gs::kLine,
                                     gs::kLineStrip, gs::kPoint,   7};
    return kTypes[R(sizeof kTypes / sizeof kTypes[0])] | (u64{R(256)} << 3) | (u64{R(4) != 0} << 4);
  }
  // A PACKED packet of `nloop` loops of descriptors `list`, with PRE one time in `pre`.
  void PackedPacket(const std::vector<u32>& list, u32 nloop, u32 pre) {
    Tag(nloop, gs::kPacked, list, R(pre) == 0, Prim());
    for (u32 l = 0; l < nloop; ++l)
      for (const u32 d : list) s.push_back(Packed(d));
  }
  // One packet of a random kind.
  void AddPacket() {
    static const std::vector<u32> kGroups[] = {
        {gs::RGBAQ, gs::UV, gs::XYZ2}, {gs::RGBAQ, gs::UV, gs::XYZF2}, {gs::ST, gs::RGBAQ, gs::XYZ2},
        {gs::ST, gs::RGBAQ, gs::XYZF2}, {gs::RGBAQ, gs::ST, gs::XYZ2}, {gs::RGBAQ, gs::ST, gs::XYZF2},
        {gs::RGBAQ, gs::XYZ2},          {gs::RGBAQ, gs::XYZF2}};
    static constexpr u32 kVertexDescs[] = {gs::RGBAQ, gs::ST,    gs::UV, gs::FOG,       gs::XYZ2,
                                           gs::XYZF2, gs::XYZ3, gs::XYZF3, 0x0b, gs::kDescNop};
    const u32 kind = R(20);
    if (kind < 9) {  // one vertex group repeated over the list, or all but one descriptor of it
      const std::vector<u32>& group = kGroups[R(8)];
      const u32 per_loop = 1 + R(u32(16 / group.size()));
      std::vector<u32> list;
      for (u32 g = 0; g < per_loop; ++g) list.insert(list.end(), group.begin(), group.end());
      if (kind >= 6) list[R(u32(list.size()))] = kVertexDescs[R(10)];
      PackedPacket(list, R(4) ? R(12) : R(80) / per_loop, 3);
    } else if (kind < 12) {  // any list of descriptors, of the vertex registers or all
      std::vector<u32> list(1 + R(16));
      for (u32& d : list) d = kind == 9 ? kVertexDescs[R(10)] : R(16);
      PackedPacket(list, R(6), 3);
    } else if (kind < 15) {  // A+D
      PackedPacket({gs::kDescAD}, R(5), 6);
    } else if (kind < 18) {  // REGLIST, odd word counts among them
      std::vector<u32> list(1 + R(16));
      for (u32& d : list) d = R(16);
      const u32 nloop = R(5), words = nloop * u32(list.size());
      Tag(nloop, gs::kReglist, list, R(2), Prim());  // PRE taking no effect
      for (u32 w = 0; w < words; w += 2) {
        u64 word[2];
        for (u32 h = 0; h < 2; ++h) {
          const u32 d = list[(w + h) % list.size()];
          word[h] = d == gs::ST ? StWord() : d == gs::RGBAQ ? RgbaqWord() : d == gs::XYZ2 || d == gs::XYZF2 || d == gs::XYZ3 || d == gs::XYZF3 ? XyzWord()
                  : d == gs::TEX0_1 || d == gs::TEX0_2 ? Tex0() : W();
        }
        s.push_back(u128{word[0], word[1]});
      }
    } else {  // IMAGE, or the disabled mode
      const u32 nloop = R(4);
      Tag(nloop, R(4) ? u32{gs::kImage} : 3u, {}, R(2), Prim());
      for (u32 l = 0; l < nloop; ++l) s.push_back(u128{W(), W()});
    }
  }
};

// Random streams of GIF packets of every mode: PACKED lists of the vertex groups the GIF
// decodes in whole loops, one vertex or several a loop, and of lists one descriptor away from
// them, any list of descriptors (A+D, NOP, 0x0b, PRIM, TEX0, FOG, XYZ3 and XYZF3 among them),
// with or without PRE and a primitive of any type, NLOOP 0 among them; REGLIST of any list and
// odd word counts; IMAGE into a transfer that A+D writes start; each a separate stream on
// path 3, and with a second stream on path 2 whose transfers come between. The registers after
// each transfer, local memory, and what general writes of two vertices after the stream draw
// with the queue it leaves, are those the general writes of the same quadwords leave: whether
// the stream comes whole, a quadword at a time, in random parts, or in two parts split at every
// quadword.
TEST(GsGif, RandomStreamsDecodeAsGeneralWrites) {
  auto setup = [] {
    SetUpTwoContextFrame();
    gs::WriteRegister(gs::FOG, u64{0x50} << 56);
    // TRXDIR writes start a transfer of 8x8 PSMCT32 pixels into the texture.
    gs::WriteRegister(gs::BITBLTBUF, (u64{16 * 32} << 32) | (u64{1} << 48));
    gs::WriteRegister(gs::TRXPOS, (u64{4} << 32) | (u64{4} << 48));
    gs::WriteRegister(gs::TRXREG, 8 | (u64{8} << 32));
  };
  const auto after = [] {
    gs::WriteRegister(gs::RGBAQ, 0x80405060);
    gs::WriteRegister(gs::XYZ2, 0x12345600000000ull | ((100 + 50) << 4) | (u64{(200 + 10) << 4} << 16));
    gs::WriteRegister(gs::XYZ2, 0x12345600000000ull | ((100 + 20) << 4) | (u64{(200 + 60) << 4} << 16));
  };
  u32 drawn = 0;
  for (u32 seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomGifStream g3(seed), g2(seed + 100000);
    const u32 packets = 1 + g3.R(12);
    for (u32 p = 0; p < packets; ++p) g3.AddPacket();
    const u32 n = u32(g3.s.size());
    std::vector<std::vector<GifTransferPart>> orders = {{{3, n}}, std::vector<GifTransferPart>(n, {3, 1})};
    for (u32 k = 0; k < 3; ++k) {
      orders.emplace_back();
      for (u32 at = 0, part; at < n; at += part) orders.back().push_back({3, part = std::min(n - at, 1 + g3.R(12))});
    }
    if (seed % 20 == 0)
      for (u32 k = 1; k < n; ++k) orders.push_back({{3, k}, {3, n - k}});
    drawn += ExpectTransfersAsGeneralWrites(setup, {}, g3.s, orders, after);
    // Path 2's packets between path 3's transfers.
    for (u32 p = 0; p < 3; ++p) g2.AddPacket();
    const u32 n2 = u32(g2.s.size());
    std::vector<GifTransferPart> order;
    for (u32 at3 = 0, at2 = 0; at3 < n || at2 < n2;) {
      const bool two = at2 < n2 && (at3 == n || g2.R(3) == 0);
      const u32 part = std::min(two ? n2 - at2 : n - at3, 1 + g2.R(8));
      order.push_back({two ? 2 : 3, part});
      (two ? at2 : at3) += part;
    }
    drawn += ExpectTransfersAsGeneralWrites(setup, g2.s, g3.s, {order}, after);
    if (HasFailure()) break;
  }
  EXPECT_GT(drawn, 100000u);
}

TEST(GsGif, ReglistPadsOddCountsAndImageFollows) {
  SetUpFrame();
  // Three RGBAQ words: the fourth half is padding and must not be taken as a tag.
  u128 pk[] = {Tag(3, gs::kReglist, 1, gs::RGBAQ), u128{1, 2}, u128{3, 0xdeadbeef},
               Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 0x123456)};
  gs::GifTransfer(2, pk, 5);
  EXPECT_EQ(gs::ReadRegister(gs::RGBAQ), 3u);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0x123456u);
}

TEST(GsGif, PacketsContinueAcrossTransfersPerPath) {
  SetUpFrame();
  u128 p2[] = {Tag(2, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 0x11), AD(gs::TEXA, 0x22)};
  u128 p3[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::DIMX, 0x33)};
  gs::GifTransfer(2, p2, 2);  // tag and first register
  gs::GifTransfer(3, p3, 2);  // another path in between keeps its own state
  gs::GifTransfer(2, p2 + 2, 1);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0x11u);
  EXPECT_EQ(gs::ReadRegister(gs::TEXA), 0x22u);
  EXPECT_EQ(gs::ReadRegister(gs::DIMX), 0x33u);
}

TEST(GsGif, ImageDataSpansTransfersAndHwregFeedsTheSameTransfer) {
  SetUpFrame();
  u128 setup[] = {Tag(4, gs::kPacked, 1, gs::kDescAD), AD(gs::BITBLTBUF, (u64{64} << 32) | (u64{1} << 48)),
                  AD(gs::TRXPOS, (u64{3} << 32) | (u64{1} << 48)), AD(gs::TRXREG, 4 | (u64{3} << 32)),
                  AD(gs::TRXDIR, 0)};
  gs::GifTransfer(3, setup, 5);
  // 12 PSMCT32 pixels: two quadwords of IMAGE data in two transfers, the last two words by HWREG.
  u128 image[] = {gs::MakeGifTag(2, true, false, 0, gs::kImage, 0, 0), u128{1 | (u64{2} << 32), 3 | (u64{4} << 32)},
                  u128{5 | (u64{6} << 32), 7 | (u64{8} << 32)}};
  gs::GifTransfer(3, image, 2);
  gs::GifTransfer(3, image + 2, 1);
  gs::WriteRegister(gs::HWREG, 9 | (u64{10} << 32));
  gs::WriteRegister(gs::HWREG, 11 | (u64{12} << 32));
  gs::WriteRegister(gs::HWREG, 99);  // past the rectangle: dropped
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 3 + i % 4, 1 + i / 4), i + 1) << i;
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 3, 4), 0u);
}

TEST(GsGif, CsrResetReturnsTheDrawingStateToPowerOn) {
  SetUpFrame();
  u128 partial[] = {Tag(3, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 5)};
  gs::GifTransfer(3, partial, 2);  // packet left open
  gs::WriteRegister(gs::SIGNAL, 1 | (u64{1} << 32));
  gs::WriteCsr(1u << 9);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0u);
  EXPECT_EQ(gs::ReadCsr() & gs::CSR_SIGNAL, 0u);
  u128 next[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 7)};
  gs::GifTransfer(3, next, 2);  // read as a new tag, not as the old packet's data
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 7u);
}

struct IntcLog {
  std::vector<int> causes;
  u32 pixel_at_finish = 0;
};
IntcLog* g_log = nullptr;
int LogHandler(int cause, void*, void*) {
  g_log->causes.push_back(cause);
  if (cause == INTC_GS) g_log->pixel_at_finish = Px(2, 2);
  return 0;
}

// Logs the GS interrupts while it lives.
struct GsInterruptLog {
  IntcLog log;
  GsInterruptLog() {
    ee::ResetKernel();
    g_log = &log;
    AddIntcHandler2(INTC_GS, LogHandler, 0, nullptr);
    EnableIntc(INTC_GS);
  }
  ~GsInterruptLog() {
    ee::ResetKernel();
    g_log = nullptr;
  }
};

TEST(GsGif, FinishInterruptsOncePerEventWhenUnmasked) {
  SetUpFrame();
  GsInterruptLog gs_log;
  IntcLog& log = gs_log.log;
  u128 pk[] = {Tag(5, gs::kPacked, 1, gs::kDescAD, true, gs::kSprite), AD(gs::RGBAQ, 0x80402010),
               AD(gs::XYZ2, 0), AD(gs::XYZ2, (8 << 4) | (8 << 20)), AD(gs::FINISH, 0), AD(gs::LABEL, 0)};
  // After reset IMR masks every cause: FINISH is recorded in CSR without an interrupt.
  gs::GifTransfer(3, pk, 6);
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_FINISH);
  EXPECT_TRUE(log.causes.empty());
  // The line is level-driven: unmasking the pending FINISH interrupts at once.
  EXPECT_EQ(sceGsPutIMR(sceGsGetIMR() & ~u64{0x200}), 0xff00u);
  EXPECT_EQ(sceGsGetIMR(), 0xfd00u);
  EXPECT_EQ(log.causes, std::vector<int>{INTC_GS});
  sceGsPutIMR(sceGsGetIMR());  // no change of mask: nothing new
  gs::GifTransfer(3, pk, 6);  // FINISH still set from before: no new event
  EXPECT_EQ(log.causes.size(), 1u);
  gs::WriteCsr(gs::CSR_FINISH);  // write 1 to clear
  EXPECT_FALSE(gs::ReadCsr() & gs::CSR_FINISH);
  gs::WriteRegister(gs::FRAME_1, u64{1} << 16);
  gs::WriteRegister(gs::RGBAQ, 0);
  gs::WritePixel(gs::PSMCT32, 0, 1, 2, 2, 0);
  gs::GifTransfer(3, pk, 6);
  ASSERT_EQ(log.causes.size(), 2u);
  EXPECT_EQ(log.causes[1], INTC_GS);
  EXPECT_EQ(log.pixel_at_finish, 0x80402010u);  // the sprite before FINISH was already drawn
  // Masked again and cleared: a masked FINISH stays pending and no longer drives the line.
  gs::WriteCsr(gs::CSR_FINISH);
  sceGsPutIMR(0xff00);
  gs::GifTransfer(3, pk, 6);
  EXPECT_EQ(log.causes.size(), 2u);
  sceGsPutIMR(0xfd00);
  EXPECT_EQ(log.causes.size(), 3u);
  ee::ResetKernel();
  g_log = nullptr;
}

TEST(GsGif, SignalAndLabelUpdateMaskedIds) {
  SetUpFrame();
  ee::ResetKernel();
  gs::WriteRegister(gs::SIGNAL, 0x12345678 | (u64{0xffff} << 32));
  gs::WriteRegister(gs::LABEL, 0xaabbccdd | (u64{0xff00ff00} << 32));
  EXPECT_EQ(gs::ReadSiglblid(), 0x5678u | (u64{0xaa00cc00} << 32));
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_SIGNAL);
  EXPECT_FALSE(gs::ReadCsr() & gs::CSR_FINISH);
}

// A second SIGNAL before the CPU has cleared CSR.SIGNAL holds the GIF: the SIGNAL and everything
// after it, on every path, wait; clearing CSR.SIGNAL lets them through in order.
TEST(GsGif, ASecondSignalStallsTheGifUntilTheFirstIsCleared) {
  SetUpFrame();
  GsInterruptLog gs_log;
  IntcLog& log = gs_log.log;
  sceGsPutIMR(0xff00 & ~u64{gs::IMR_SIGMSK});
  const u64 mask = u64{0xffffffff} << 32;
  u128 pk[] = {Tag(7, gs::kPacked, 1, gs::kDescAD, true, gs::kSprite),
               AD(gs::SIGNAL, 0x11 | mask),
               AD(gs::SIGNAL, 0x22 | mask),
               AD(gs::RGBAQ, 0x80402010),
               AD(gs::XYZ2, 0),
               AD(gs::XYZ2, (8 << 4) | (8 << 20)),
               AD(gs::LABEL, 0x33 | mask),
               AD(gs::FOGCOL, 5)};
  gs::GifTransfer(3, pk, 8);
  EXPECT_EQ(log.causes.size(), 1u);
  EXPECT_EQ(gs::ReadSiglblid(), 0x11u);
  EXPECT_EQ(Px(2, 2), 0u);  // the sprite waits behind the second SIGNAL
  u128 path2[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 9)};
  gs::GifTransfer(2, path2, 2);  // the GIF as a whole waits, not only path 3
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0u);
  gs::WriteCsr(gs::CSR_FINISH);  // another event bit: still stalled
  EXPECT_EQ(Px(2, 2), 0u);

  gs::WriteCsr(gs::CSR_SIGNAL);
  EXPECT_EQ(gs::ReadSiglblid(), 0x22u | (u64{0x33} << 32));
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_SIGNAL);  // the second SIGNAL's event
  EXPECT_EQ(log.causes.size(), 2u);
  EXPECT_EQ(Px(2, 2), 0x80402010u);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 9u);  // path 3's FOGCOL, then path 2's
  // A third SIGNAL before the second is cleared stalls again.
  u128 third[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::SIGNAL, 0x44 | mask)};
  gs::GifTransfer(3, third, 2);
  EXPECT_EQ(gs::ReadSiglblid() & 0xffffffff, 0x22u);
  gs::WriteCsr(gs::CSR_SIGNAL);
  EXPECT_EQ(gs::ReadSiglblid() & 0xffffffff, 0x44u);
  // A GS reset drops a stalled stream.
  gs::GifTransfer(3, third, 2);
  gs::WriteCsr(gs::CSR_RESET);
  gs::WriteCsr(gs::CSR_SIGNAL);
  EXPECT_EQ(gs::ReadSiglblid() & 0xffffffff, 0x44u);
}

TEST(GsGif, VSyncTogglesFieldAndRaisesBothVblankCauses) {
  gs::Reset();
  ee::ResetKernel();
  IntcLog log;
  g_log = &log;
  for (int cause : {INTC_VBLANK_S, INTC_VBLANK_E}) {
    AddIntcHandler2(cause, LogHandler, 0, nullptr);
    EnableIntc(cause);
  }
  u64 field = gs::ReadCsr() & gs::CSR_FIELD;
  gs::VSync();
  EXPECT_NE(gs::ReadCsr() & gs::CSR_FIELD, field);
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_VSINT);
  gs::VSync();
  EXPECT_EQ(gs::ReadCsr() & gs::CSR_FIELD, field);
  EXPECT_EQ(log.causes, (std::vector<int>{INTC_VBLANK_S, INTC_VBLANK_E, INTC_VBLANK_S, INTC_VBLANK_E}));
  ee::ResetKernel();
  g_log = nullptr;
}

}  // namespace
