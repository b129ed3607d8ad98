// Textures decoded once and reused: every way local memory, the CLUT buffer or TEXA can
// change between two draws reaches the second draw, and a CLUT image changed in memory
// without a reload does not (the GS reads texels through its CLUT buffer). Each case draws
// an 8x8 DECAL sprite of the texture into a 64x64 PSMCT32 frame, changes something, draws
// again and reads the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "gs/gs.h"
#include "gs/gs_internal.h"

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
    // Local memory cleared: the same registers written again show texels of 0 over a frame of 0.
    {"Reset", gs::PSMCT32,
     [] {
       gs::Reset();
       WriteRegister(gs::FRAME_1, u64{1} << 16);
       WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
       WriteRegister(gs::TEX1_1, 1);
       WriteRegister(gs::TEXA, 0x40 | (u64{0xc0} << 32));
       WriteRegister(gs::TEX0_1, Tex0(kTex, gs::PSMCT32, 1));
     },
     2, 3, 0},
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

// CLUT loads and the decoded images of indexed textures: a texture bound with CLD 1 reloads
// its CLUT at every bind, so an image stays decoded while the entries its indices read keep
// their values, and is decoded again when a load changes one of them, wherever in the CLUT
// buffer they lie. Each case sets up an 8x8 texture of one index and its CLUT, draws it,
// changes something, draws again and checks the frame and whether the image was decoded again.
constexpr u32 kClut2 = 11 * 32;  // a second CLUT image

u64 ClutTex0(u32 psm, u32 cbp, u32 cpsm, u32 csa, u32 cld) {
  return kTex | (u64{1} << 14) | (u64{psm} << 20) | (u64{3} << 26) | (u64{3} << 30) | (u64{1} << 34) |
         (u64{gs::kDecal} << 35) | (u64{cbp} << 37) | (u64{cpsm} << 51) | (u64{csa} << 56) | (u64{cld} << 61);
}

struct ClutCase {
  const char* name;
  u32 psm, cpsm, csa, index;
  u32 entry_x, entry_y, entry;  // the index's colour at its place in the CLUT image at kClut
  void (*change)();
  bool decoded_again;
  u32 expected;  // frame pixel after the second draw
};

// Binds the texture at kTex with the CLUT at cbp, loading it when cld is 1.
void Bind(u32 psm, u32 cbp, u32 cpsm, u32 csa, u32 cld) {
  WriteRegister(gs::TEX0_1, ClutTex0(psm, cbp, cpsm, csa, cld));
}
// Writes `colour` at (x, y) of the CLUT image at cbp and binds the texture with it, loaded.
void LoadClut(u32 psm, u32 cbp, u32 cpsm, u32 csa, u32 x, u32 y, u32 colour) {
  gs::WritePixel(cpsm, cbp, 1, x, y, colour);
  Bind(psm, cbp, cpsm, csa, 1);
}

const ClutCase kClutCases[] = {
    {"SameEntriesReloaded", gs::PSMT8, gs::PSMCT32, 0, 1, 1, 0, 0x80112233u,
     [] { LoadClut(gs::PSMT8, kClut, gs::PSMCT32, 0, 1, 0, 0x80112233u); }, false, 0x80112233u},
    {"EntryChangedThenRestored", gs::PSMT8, gs::PSMCT32, 0, 1, 1, 0, 0x80112233u,
     [] {
       LoadClut(gs::PSMT8, kClut, gs::PSMCT32, 0, 1, 0, 0x80aabbccu);
       LoadClut(gs::PSMT8, kClut, gs::PSMCT32, 0, 1, 0, 0x80112233u);
     },
     false, 0x80112233u},
    // A 4-bit texture at CSA 0 reads entries 0-15 (and 256-271); another palette at CSA 1
    // fills 16-31 (and 272-287).
    {"OtherEntriesLoaded", gs::PSMT4, gs::PSMCT32, 0, 1, 1, 0, 0x80112233u,
     [] {
       LoadClut(gs::PSMT4, kClut2, gs::PSMCT32, 1, 1, 0, 0x80aabbccu);
       Bind(gs::PSMT4, kClut, gs::PSMCT32, 0, 0);
     },
     false, 0x80112233u},
    // Another 4-bit palette loaded at CSA 0, over the texture's entries.
    {"ReadEntryChanged", gs::PSMT4, gs::PSMCT32, 0, 1, 1, 0, 0x80112233u,
     [] { LoadClut(gs::PSMT4, kClut2, gs::PSMCT32, 0, 1, 0, 0x80aabbccu); }, true, 0x80aabbccu},
    // 16-bit CLUT at CSA 24: index 200 reads entry (24 * 16 + 200) & 511 = 72, past the
    // buffer's end. Its colour (green) sits at (0, 13) of the 16x16 image, index bits 3 and 4
    // exchanged (208). A 4-bit palette loaded at CSA 4 fills entries 64-79, entry 72 from its
    // entry 8, at (0, 1) of the 8x2 image: red with the alpha bit clear, alpha TA0 0x40.
    {"WrappedEntryChanged", gs::PSMT8, gs::PSMCT16, 24, 200, 0, 13, 0x03e0,
     [] {
       LoadClut(gs::PSMT4, kClut2, gs::PSMCT16, 4, 0, 1, 0x001f);
       Bind(gs::PSMT8, kClut, gs::PSMCT16, 24, 0);
     },
     true, 0x400000f8u},
    // A texture of direct colours reads no CLUT entry.
    {"DirectColoursUnderClutLoads", gs::PSMCT32, gs::PSMCT32, 0, 0, 1, 0, 0x80112233u,
     [] {
       LoadClut(gs::PSMT8, kClut, gs::PSMCT32, 0, 1, 0, 0x80aabbccu);
       Bind(gs::PSMCT32, kClut, gs::PSMCT32, 0, 0);
     },
     false, 0x80000302u},
};

void PrintTo(const ClutCase& c, std::ostream* os) { *os << c.name; }

class GsTextureCacheClut : public testing::TestWithParam<ClutCase> {
 protected:
  void TearDown() override { gs::Reset(); }
};

TEST_P(GsTextureCacheClut, DecodesAgainOnlyWhenReadEntriesChange) {
  const ClutCase& c = GetParam();
  Base(gs::PSMCT32);  // frame, scissor, TEXA; a 32-bit texture whose texel (2, 3) is 0x80000302
  if (c.psm != gs::PSMCT32)
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; ++x) gs::WritePixel(c.psm, kTex, 1, x, y, c.index);
  LoadClut(c.psm, kClut, c.cpsm, c.csa, c.entry_x, c.entry_y, c.entry);
  DrawTextureSprite();
  const u64 decoded = gs::detail::g_textures_decoded;
  c.change();
  DrawTextureSprite();
  EXPECT_EQ(Frame(2, 3), c.expected);
  EXPECT_EQ(gs::detail::g_textures_decoded - decoded, c.decoded_again ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Loads, GsTextureCacheClut, testing::ValuesIn(kClutCases),
                         [](const testing::TestParamInfo<ClutCase>& i) { return std::string(i.param.name); });

// The texture checked last is trusted until something may have written its pages. Each case
// draws textured triangles sampling an 8x8 texture, writes through one path (several of them
// reaching the texture's pages), draws the texture again elsewhere in the frame, and compares
// the whole of local memory with the reference rasteriser's after the same steps; on both
// copies of the specialised pipeline.
constexpr u32 kTexB = 9 * 32;  // a second texture (page 9)
constexpr u32 kFramePage = 0;

bool g_sse_copy = false;  // the copy the present case draws with

void TexturedQuad(u32 x0, u32 y0) {  // the 8x8 texture over pixels [x0, x0 + 8) x [y0, y0 + 8)
  WriteRegister(gs::PRIM, gs::kTriangle | TME | FST);
  auto vertex = [](u32 u, u32 v, u32 x, u32 y) {
    WriteRegister(gs::UV, (u << 4) | (u64{v << 4} << 16));
    WriteRegister(gs::XYZ2, Xy(x, y));
  };
  vertex(0, 0, x0, y0), vertex(8, 0, x0 + 8, y0), vertex(0, 8, x0, y0 + 8);
  vertex(8, 0, x0 + 8, y0), vertex(0, 8, x0, y0 + 8), vertex(8, 8, x0 + 8, y0 + 8);
}
// An untextured triangle over part of pixels [x0, x0 + 8) x [y0, y0 + 8) (a sprite over all of
// them when `sprite`) of the buffers FRAME_1 `frame` and, when `zbuf` is not 0, ZBUF_1 `zbuf`,
// its depth always written.
void TriangleInto(u64 frame, u64 zbuf, u32 x0, u32 y0, bool sprite = false) {
  WriteRegister(gs::SCISSOR_1, (u64{2047} << 16) | (u64{2047} << 48));
  WriteRegister(gs::FRAME_1, frame);
  if (zbuf) {
    WriteRegister(gs::ZBUF_1, zbuf);
    WriteRegister(gs::TEST_1, (1 << 16) | (1 << 17));  // depth test always
  }
  const u64 z = u64{0x12345678u} << 32;
  WriteRegister(gs::RGBAQ, 0x80405060u);
  if (sprite) {
    WriteRegister(gs::PRIM, gs::kSprite);
    WriteRegister(gs::XYZ2, Xy(x0, y0) | z);
    WriteRegister(gs::XYZ2, Xy(x0 + 8, y0 + 8) | z);
  } else {
    WriteRegister(gs::PRIM, gs::kTriangle);
    WriteRegister(gs::XYZ2, Xy(x0 + 1, y0) | z);
    WriteRegister(gs::XYZ2, Xy(x0 + 8, y0 + 2) | z);
    WriteRegister(gs::XYZ2, Xy(x0 + 3, y0 + 8) | z);
  }
  WriteRegister(gs::TEST_1, 0);
  WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
  WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
}
// FRAME_1 and ZBUF_1 words.
u64 FrameWord(u32 fbp, u32 fbw, u32 psm) { return fbp | (u64{fbw} << 16) | (u64{psm} << 24); }
u64 ZbufWord(u32 zbp, u32 psm) { return zbp | (u64{psm & 15} << 24); }
void PlainTriangle(u32 fbp) { TriangleInto(FrameWord(fbp, 1, gs::PSMCT32), 0, 0, 0); }
void BindA(u32 psm) { WriteRegister(gs::TEX0_1, Tex0(kTex, psm, 1)); }

struct WatchCase {
  const char* name;
  u32 psm;  // of the texture drawn
  void (*write)();
};

const WatchCase kWatchCases[] = {
    {"WritePixel", gs::PSMCT32, [] { gs::WritePixel(gs::PSMCT32, kTex, 1, 2, 3, 0x11223344u); }},
    {"WriteThroughLocalMemory", gs::PSMCT32,
     [] {
       u8* mem = gs::LocalMemory();
       u32 v = 0x55667788u;
       std::memcpy(mem + gs::PixelAddress(gs::PSMCT32, kTex, 1, 5, 6), &v, 4);
     }},
    {"HostTransfer", gs::PSMCT32,
     [] {
       WriteRegister(gs::BITBLTBUF, (u64{kTex} << 32) | (u64{1} << 48));
       WriteRegister(gs::TRXPOS, (u64{4} << 32) | (u64{1} << 48));
       WriteRegister(gs::TRXREG, 2 | (u64{1} << 32));
       WriteRegister(gs::TRXDIR, 0);
       WriteRegister(gs::HWREG, 0xaabbccdd00000000ull | 0x01020304u);
     }},
    {"LocalCopy", gs::PSMCT32,
     [] {
       WriteRegister(gs::BITBLTBUF, kTexB | (u64{1} << 16) | (u64{kTex} << 32) | (u64{1} << 48));
       WriteRegister(gs::TRXPOS, (u64{7} << 32) | (u64{7} << 48));
       WriteRegister(gs::TRXREG, 1 | (u64{1} << 32));
       WriteRegister(gs::TRXDIR, 2);
     }},
    // The CLUT image changes and a draw still shows the loaded entries; then the same TEX0
    // words load them.
    {"ClutLoadWithTheSameRegisters", gs::PSMT8,
     [] {
       gs::WritePixel(gs::PSMCT32, kClut, 1, 1, 0, 0x80aabbccu);
       TexturedQuad(40, 40);
       BindA(gs::PSMT8);
     }},
    {"ReferenceRasteriserLine", gs::PSMCT32,
     [] {
       WriteRegister(gs::FRAME_1, (kTex / 32) | (u64{1} << 16));
       WriteRegister(gs::PRIM, gs::kLine);
       WriteRegister(gs::RGBAQ, 0x80203040u);
       WriteRegister(gs::XYZ2, Xy(0, 2));
       WriteRegister(gs::XYZ2, Xy(7, 2));
       WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
     }},
    {"UntexturedTriangleIntoTheTexture", gs::PSMCT32, [] { PlainTriangle(kTex / 32); }},
    // Frame and Z buffers whose page at the triangle is the texture's (page 8), its block 0.
    {"WideFrame16", gs::PSMCT32, [] { TriangleInto(FrameWord(2, 4, gs::PSMCT16), 0, 128, 64); }},
    {"WideFrame16S", gs::PSMCT32, [] { TriangleInto(FrameWord(5, 3, gs::PSMCT16S), 0, 0, 64); }},
    {"FrameWrappingPastTheEnd", gs::PSMCT32, [] { TriangleInto(FrameWord(500, 10, gs::PSMCT32), 0, 0, 64); }},
    {"Depth16", gs::PSMCT32,
     [] { TriangleInto(FrameWord(100, 2, gs::PSMCT16), ZbufWord(7, gs::PSMZ16), 96, 32); }},
    // A Z buffer whose pages are of another size than the frame's (64 x 64 against 64 x 32).
    {"Depth16Under32BitFrame", gs::PSMCT32,
     [] { TriangleInto(FrameWord(100, 2, gs::PSMCT32), ZbufWord(7, gs::PSMZ16), 96, 32); }},
    {"Depth24WideBuffer", gs::PSMCT32,
     [] { TriangleInto(FrameWord(200, 8, gs::PSMCT32), ZbufWord(0, gs::PSMZ24), 32, 48); }},
    {"DepthWrittenIntoTheTexture", gs::PSMCT32,
     [] {
       // Z block 0 of the page, the texture's, holds pixels (32, 16) to (39, 23).
       TriangleInto(FrameWord(4, 1, gs::PSMCT32), ZbufWord(kTex / 32, gs::PSMZ32), 32, 16);
     }},
    // Sprite fills: Z alone (every frame bit masked) into the texture's page through the Z
    // buffer, and green alone (the other bits masked) into the texture's texels.
    {"DepthOnlySpriteIntoTheTexture", gs::PSMCT32,
     [] {
       TriangleInto(FrameWord(4, 1, gs::PSMCT32) | (u64{0xffffffffu} << 32), ZbufWord(kTex / 32, gs::PSMZ32), 32, 16,
                    true);
     }},
    {"GreenOnlySpriteIntoTheTexture", gs::PSMCT32,
     [] { TriangleInto(FrameWord(kTex / 32, 1, gs::PSMCT32) | (u64{0xffff00ffu} << 32), 0, 0, 0, true); }},
    {"OtherTextureDrawnIntoTheTexture", gs::PSMCT32,
     [] {
       WriteRegister(gs::TEX0_1, Tex0(kTexB, gs::PSMCT32, 0));
       WriteRegister(gs::FRAME_1, (kTex / 32) | (u64{1} << 16));
       TexturedQuad(0, 0);
       WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
       BindA(gs::PSMCT32);
     }},
    {"TextureDrawnIntoItself", gs::PSMCT32,
     [] {
       WriteRegister(gs::FRAME_1, (kTex / 32) | (u64{1} << 16));
       TexturedQuad(1, 1);
       WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
     }},
    // The other copy finds the second texture, watched from then on, and draws it into the first.
    {"OtherPipelineCopyDrawsIntoTheTexture", gs::PSMCT32,
     [] {
       gs::detail::ForceSsePipeline(!g_sse_copy);
       WriteRegister(gs::TEX0_1, Tex0(kTexB, gs::PSMCT32, 0));
       WriteRegister(gs::FRAME_1, (kTex / 32) | (u64{1} << 16));
       TexturedQuad(0, 0);
       WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
       BindA(gs::PSMCT32);
       gs::detail::ForceSsePipeline(g_sse_copy);
     }},
    // More textures than the cache holds, one of them drawn into the texture's page.
    {"ManyTexturesBetween", gs::PSMCT32,
     [] {
       for (u32 i = 0; i < 20; ++i) {
         WriteRegister(gs::TEX0_1, Tex0((16 + i) * 32, gs::PSMCT32, 0));
         if (i == 10) WriteRegister(gs::FRAME_1, (kTex / 32) | (u64{1} << 16));
         TexturedQuad(i == 10 ? 0 : 8 * (i % 8), i == 10 ? 0 : 48 + i / 8 * 8);
         WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
       }
       BindA(gs::PSMCT32);
     }},
};

void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }

// Textures A (kTex) and B (kTexB) of distinct texels, B drawn once (decoded), the CLUT entry 1
// of A's indices, and the drawing state of A.
void WatchBase(u32 psm) {
  gs::Reset();
  WriteRegister(gs::FRAME_1, kFramePage | (u64{1} << 16));
  WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
  WriteRegister(gs::TEX1_1, 1);
  WriteRegister(gs::TEXA, 0x40 | (u64{0xc0} << 32));
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      if (psm == gs::PSMT8) gs::WritePixel(gs::PSMT8, kTex, 1, x, y, 1);
      else gs::WritePixel(gs::PSMCT32, kTex, 1, x, y, 0x80000000u | (y << 8) | x);
      gs::WritePixel(gs::PSMCT32, kTexB, 1, x, y, 0x80ff0000u | (x << 8) | y);
    }
  gs::WritePixel(gs::PSMCT32, kClut, 1, 1, 0, 0x80112233u);
  WriteRegister(gs::TEX0_1, Tex0(kTexB, gs::PSMCT32, 0));
  TexturedQuad(56, 56);
  BindA(psm);
}

class GsTextureCacheWatched : public testing::TestWithParam<std::tuple<WatchCase, bool>> {
 protected:
  void SetUp() override {
    g_sse_copy = std::get<1>(GetParam());
    gs::detail::ForceSsePipeline(g_sse_copy);
  }
  void TearDown() override {
    gs::detail::UseReferenceRasteriser(false);
    gs::detail::ForceSsePipeline(false);
    gs::Reset();
  }
};

TEST_P(GsTextureCacheWatched, SecondDrawMatchesTheReference) {
  const WatchCase& c = std::get<0>(GetParam());
  std::vector<u8> memory[2];
  for (int reference = 1; reference >= 0; --reference) {
    gs::detail::UseReferenceRasteriser(reference);
    WatchBase(c.psm);
    TexturedQuad(0, 0);
    c.write();
    TexturedQuad(16, 16);
    const u8* mem = gs::LocalMemory();
    memory[reference].assign(mem, mem + gs::kLocalMemorySize);
  }
  u32 diff = 0;
  while (diff < gs::kLocalMemorySize && memory[0][diff] == memory[1][diff]) ++diff;
  EXPECT_EQ(diff, gs::kLocalMemorySize) << "first differing byte";
  // The write reached the texels the second draw shows.
  bool same = true;
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x)
      same &= std::memcmp(&memory[1][gs::PixelAddress(gs::PSMCT32, 0, 1, x, y)],
                          &memory[1][gs::PixelAddress(gs::PSMCT32, 0, 1, 16 + x, 16 + y)], 4) == 0;
  EXPECT_FALSE(same);
}

INSTANTIATE_TEST_SUITE_P(Writes, GsTextureCacheWatched, testing::Combine(testing::ValuesIn(kWatchCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<WatchCase, bool>>& i) {
                           return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "Sse" : "Chosen");
                         });

}  // namespace
