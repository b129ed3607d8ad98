// Textures decoded once and reused: every way local memory, the CLUT buffer or TEXA can
// change between two draws reaches the second draw, and a CLUT image changed in memory
// without a reload does not (the GS reads texels through its CLUT buffer). Each case draws
// an 8x8 DECAL sprite of the texture into a 64x64 PSMCT32 frame, changes something, draws
// again and reads the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "gs/gs.h"

namespace {

using gs::WriteRegister;

constexpr u32 kTex = 8 * 32;    // texture block (page 8)
constexpr u32 kClut = 10 * 32;  // CLUT block
constexpr u32 TME = 1 << 4, FST = 1 << 8;

u64 Tex0(u32 tbp, u32 psm, u32 cld) {
  return tbp | (u64{1} << 14) | (u64{psm} << 20) | (u64{3} << 26) | (u64{3} << 30) | (u64{1} << 34) |
         (u64{gs::kDecal} << 35) | (u64{kClut} << 37) | (u64{cld} << 61);
}
u64 Xy(u32 x, u32 y) { return (x << 4) | (u64{y << 4} << 16); }

void DrawTextureSprite() {
  WriteRegister(gs::PRIM, gs::kSprite | TME | FST);
  WriteRegister(gs::UV, 0);
  WriteRegister(gs::XYZ2, Xy(0, 0));
  WriteRegister(gs::UV, (8 << 4) | (u64{8 << 4} << 16));
  WriteRegister(gs::XYZ2, Xy(8, 8));
}
u32 Frame(u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y); }

void Base(u32 psm) {
  gs::Reset();
  WriteRegister(gs::FRAME_1, u64{1} << 16);
  WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
  WriteRegister(gs::TEX1_1, 1);  // level 0, nearest
  WriteRegister(gs::TEXA, 0x40 | (u64{0xc0} << 32));
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      if (psm == gs::PSMCT32) gs::WritePixel(gs::PSMCT32, kTex, 1, x, y, 0x80000000u | (y << 8) | x);
      if (psm == gs::PSMCT16) gs::WritePixel(gs::PSMCT16, kTex, 1, x, y, 0x001f);  // red, alpha bit clear
      if (psm == gs::PSMT8) gs::WritePixel(gs::PSMT8, kTex, 1, x, y, 1);
    }
  gs::WritePixel(gs::PSMCT32, kClut, 1, 1, 0, 0x80112233u);  // CLUT entry 1
  WriteRegister(gs::TEX0_1, Tex0(kTex, psm, 1));
  DrawTextureSprite();
}

struct CacheCase {
  const char* name;
  u32 psm;
  void (*change)();
  u32 x, y, expected;  // frame pixel after the second draw
};

const CacheCase kCases[] = {
    {"WritePixel", gs::PSMCT32, [] { gs::WritePixel(gs::PSMCT32, kTex, 1, 2, 3, 0x11223344u); }, 2, 3, 0x11223344u},
    {"WriteThroughLocalMemory", gs::PSMCT32,
     [] {
       u8* mem = gs::LocalMemory();
       u32 v = 0x55667788u;
       std::memcpy(mem + gs::PixelAddress(gs::PSMCT32, kTex, 1, 5, 6), &v, 4);
     },
     5, 6, 0x55667788u},
    {"HostTransfer", gs::PSMCT32,
     [] {
       WriteRegister(gs::BITBLTBUF, (u64{kTex} << 32) | (u64{1} << 48));  // PSMCT32, width 64
       WriteRegister(gs::TRXPOS, (u64{4} << 32) | (u64{1} << 48));
       WriteRegister(gs::TRXREG, 2 | (u64{1} << 32));
       WriteRegister(gs::TRXDIR, 0);
       WriteRegister(gs::HWREG, 0xaabbccdd00000000ull | 0x01020304u);
     },
     5, 1, 0xaabbccddu},
    {"LocalCopy", gs::PSMCT32,
     [] {
       gs::WritePixel(gs::PSMCT32, kClut, 1, 0, 0, 0x99887766u);
       WriteRegister(gs::BITBLTBUF, kClut | (u64{1} << 16) | (u64{kTex} << 32) | (u64{1} << 48));
       WriteRegister(gs::TRXPOS, (u64{7} << 32) | (u64{7} << 48));
       WriteRegister(gs::TRXREG, 1 | (u64{1} << 32));
       WriteRegister(gs::TRXDIR, 2);
     },
     7, 7, 0x99887766u},
    {"DrawingIntoTheTexture", gs::PSMCT32,
     [] {
       WriteRegister(gs::FRAME_1, 8 | (u64{1} << 16));  // the texture's page as frame
       WriteRegister(gs::PRIM, gs::kSprite);
       WriteRegister(gs::RGBAQ, 0x80405060u);
       WriteRegister(gs::XYZ2, Xy(0, 0));
       WriteRegister(gs::XYZ2, Xy(8, 8));
       WriteRegister(gs::FRAME_1, u64{1} << 16);
     },
     4, 4, 0x80405060u},
    {"ClutReload", gs::PSMT8,
     [] {
       gs::WritePixel(gs::PSMCT32, kClut, 1, 1, 0, 0x80aabbccu);
       WriteRegister(gs::TEX0_1, Tex0(kTex, gs::PSMT8, 1));
     },
     0, 0, 0x80aabbccu},
    // The CLUT buffer keeps the entry loaded before the image changed.
    {"ClutImageChangedWithoutReload", gs::PSMT8,
     [] {
       gs::WritePixel(gs::PSMCT32, kClut, 1, 1, 0, 0x80aabbccu);
       WriteRegister(gs::TEX0_1, Tex0(kTex, gs::PSMT8, 0));
     },
     0, 0, 0x80112233u},
    // 16-bit red texel with the alpha bit clear takes TA0: 0x40, then 0x30.
    {"TexaChange", gs::PSMCT16, [] { WriteRegister(gs::TEXA, 0x30 | (u64{0xc0} << 32)); }, 3, 3, 0x300000f8u},
};

void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class GsTextureCache : public testing::TestWithParam<CacheCase> {
 protected:
  void TearDown() override { gs::Reset(); }
};

TEST_P(GsTextureCache, SecondDrawSeesTheChange) {
  const CacheCase& c = GetParam();
  Base(c.psm);
  c.change();
  DrawTextureSprite();
  EXPECT_EQ(Frame(c.x, c.y), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, GsTextureCache, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CacheCase>& i) { return std::string(i.param.name); });

// The first draw's result, for the cases above to differ from.
TEST(GsTextureCacheFirstDraw, ShowsTheTexture) {
  Base(gs::PSMCT32);
  EXPECT_EQ(Frame(2, 3), 0x80000302u);
  Base(gs::PSMT8);
  EXPECT_EQ(Frame(0, 0), 0x80112233u);
  Base(gs::PSMCT16);
  EXPECT_EQ(Frame(3, 3), 0x400000f8u);
  gs::Reset();
}

}  // namespace
