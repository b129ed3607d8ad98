// GS rasteriser checked by pixel: fill rules, shading, texturing with CLUTs, filtering, wrap
// modes and mipmaps, blending, the alpha, destination-alpha and depth tests, fog, scissor and
// frame masks. Each case draws into a 64x64 PSMCT32 frame and reads pixels back.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "gs/gs.h"

namespace {

using gs::WriteRegister;

constexpr u32 kZbp = 4;        // Z buffer page
constexpr u32 kTex = 8 * 32;   // texture block
constexpr u32 kMip = 9 * 32;   // mip level 1 block
constexpr u32 kClut = 10 * 32; // CLUT block

u32 Bits(f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}
u64 Rgba(u32 r, u32 g, u32 b, u32 a, f32 q = 1.0f) { return r | (g << 8) | (b << 16) | (u64{a} << 24) | (u64{Bits(q)} << 32); }
u64 Xy(s32 x, s32 y) { return u64(u32(x << 4) & 0xffff) | (u64(u32(y << 4) & 0xffff) << 16); }
void Vtx(s32 x, s32 y, u32 z = 0) { WriteRegister(gs::XYZ2, Xy(x, y) | (u64{z} << 32)); }
void VtxF(s32 x, s32 y, u32 f) { WriteRegister(gs::XYZF2, Xy(x, y) | (u64{f} << 56)); }
void Uv(u32 u16ths, u32 v16ths) { WriteRegister(gs::UV, u16ths | (u64{v16ths} << 16)); }
void Prim(u32 type, u32 flags) { WriteRegister(gs::PRIM, type | flags); }
constexpr u32 IIP = 1 << 3, TME = 1 << 4, FGE = 1 << 5, ABE = 1 << 6, FST = 1 << 8;

u64 Tex0(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, bool tcc, u32 tfx, u32 cbp = 0, u32 cpsm = 0, u32 csm = 0,
         u32 csa = 0, u32 cld = 0) {
  return tbp | (u64{tbw} << 14) | (u64{psm} << 20) | (u64{tw} << 26) | (u64{th} << 30) | (u64{tcc} << 34) |
         (u64{tfx} << 35) | (u64{cbp} << 37) | (u64{cpsm} << 51) | (u64{csm} << 55) | (u64{csa} << 56) | (u64{cld} << 61);
}
u64 TestBits(bool ate, u32 atst, u32 aref, u32 afail, bool zte, u32 ztst) {
  return u64{ate} | (atst << 1) | (aref << 4) | (afail << 12) | (u64{zte} << 16) | (ztst << 17);
}
u64 Alpha(u32 a, u32 b, u32 c, u32 d, u32 fix) { return a | (b << 2) | (c << 4) | (d << 6) | (u64{fix} << 32); }

u32 Frame(u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y); }
void FillFrame(u32 v) {
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) gs::WritePixel(gs::PSMCT32, 0, 1, x, y, v);
}
void FillZ(u32 psm, u32 v) {
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) gs::WritePixel(psm, kZbp * 32, 1, x, y, v);
}

// 64x64 PSMCT32 frame, Z32 buffer without writes, no tests, full scissor.
void Base() {
  gs::Reset();
  WriteRegister(gs::FRAME_1, u64{1} << 16);
  WriteRegister(gs::ZBUF_1, kZbp | (u64{1} << 32));
  WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
  WriteRegister(gs::TEST_1, 0);
  WriteRegister(gs::TEX1_1, 1);  // LCM 1, K 0: level 0, nearest
  WriteRegister(gs::TEXA, 0x80 | (u64{0x80} << 32));
}

struct Check {
  u32 x, y, value;
};
struct DrawCase {
  const char* name;
  void (*draw)();
  std::vector<Check> frame;
};

void FlatTrianglesSharingAnEdge() {
  Base();
  WriteRegister(gs::ALPHA_1, Alpha(0, 2, 2, 1, 0x80));  // Cs + Cd: a pixel drawn twice shows 20
  Prim(gs::kTriangle, ABE);
  WriteRegister(gs::RGBAQ, Rgba(99, 0, 0, 0x80));
  Vtx(2, 2);
  Vtx(10, 2);
  WriteRegister(gs::RGBAQ, Rgba(10, 0, 0, 0x80));  // flat: the last vertex's colour
  Vtx(2, 10);
  WriteRegister(gs::RGBAQ, Rgba(10, 0, 0, 0x80));
  Vtx(10, 2);
  Vtx(10, 10);
  Vtx(2, 10);
}

void GouraudStrip(u32 iip) {
  Base();
  Prim(gs::kTriStrip, iip);
  WriteRegister(gs::RGBAQ, Rgba(0, 0, 0, 0x80));
  Vtx(0, 0);
  WriteRegister(gs::RGBAQ, Rgba(0, 128, 0, 0x80));
  Vtx(0, 8);
  WriteRegister(gs::RGBAQ, Rgba(160, 0, 0, 0x80));
  Vtx(16, 0);
  WriteRegister(gs::RGBAQ, Rgba(160, 128, 0, 0x80));
  Vtx(16, 8);
}

// Texel coordinates u, v at pixel 0; sprite w x h pixels stepping one texel per pixel.
void TexSprite(s32 x, s32 y, u32 w, u32 h, u32 u0, u32 v0) {
  Prim(gs::kSprite, TME | FST);
  WriteRegister(gs::RGBAQ, Rgba(128, 128, 128, 0x80));
  Uv(u0, v0);
  Vtx(x, y);
  Uv(u0 + w * 16, v0 + h * 16);
  Vtx(x + s32(w), y + s32(h));
}

void ClutAreasByCsa() {
  Base();
  // 4-bit 8x1 texture with texels 0..7; two 16-entry PSMCT32 CLUTs loaded into areas 0 and 1.
  for (u32 x = 0; x < 8; ++x) gs::WritePixel(gs::PSMT4, kTex, 2, x, 0, x);
  for (u32 i = 0; i < 16; ++i) {
    gs::WritePixel(gs::PSMCT32, kClut, 1, i & 7, i >> 3, 0x80000000u | i);
    gs::WritePixel(gs::PSMCT32, kClut + 1, 1, i & 7, i >> 3, 0x80000000u | (i << 8));
  }
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 3, 0, true, gs::kDecal, kClut, gs::PSMCT32, 0, 0, 1));
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 3, 0, true, gs::kDecal, kClut + 1, gs::PSMCT32, 0, 1, 1));
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 3, 0, true, gs::kDecal, kClut, gs::PSMCT32, 0, 0, 0));
  TexSprite(0, 0, 8, 1, 8, 8);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 3, 0, true, gs::kDecal, kClut, gs::PSMCT32, 0, 1, 0));
  TexSprite(0, 1, 8, 1, 8, 8);
}

// CSM1 layout of a 256-entry CLUT: bits 3 and 4 of the index are exchanged in the image.
u32 ClutSlot(u32 i) { return (i & ~0x18u) | ((i & 8) << 1) | ((i & 16) >> 1); }
void Clut8Bit16() {
  Base();
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::WritePixel(gs::PSMT8, kTex, 2, x, y, y * 16 + x);
  for (u32 i = 0; i < 256; ++i) {
    u32 slot = ClutSlot(i);
    gs::WritePixel(gs::PSMCT16, kClut, 1, slot & 15, slot >> 4, (i & 31) | ((i >> 5) << 5) | 0x8000);
  }
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT8, 4, 4, true, gs::kModulate, kClut, gs::PSMCT16, 0, 0, 1));
  TexSprite(0, 0, 16, 16, 8, 8);
}

void Ct32Texture(u32 w, const std::vector<u32>& texels) {
  for (u32 i = 0; i < texels.size(); ++i) gs::WritePixel(gs::PSMCT32, kTex, 1, i % w, i / w, texels[i]);
}

void Bilinear2x2() {
  Base();
  Ct32Texture(2, {0x80000000, 0x80000064, 0x80000028, 0x800000c8});  // R 0, 100 / 40, 200
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 1, 1, true, gs::kDecal));
  WriteRegister(gs::CLAMP_1, gs::kClamp | (gs::kClamp << 2));
  WriteRegister(gs::TEX1_1, 1 | (1 << 5));  // MMAG linear
  TexSprite(0, 0, 2, 1, 8, 8);              // texel centres: exact texels
  TexSprite(0, 1, 1, 1, 16, 16);            // between all four: their mean
  TexSprite(0, 2, 1, 1, 12, 8);             // a quarter of the way from texel 0 to 1
}

void BlendFix() {
  Base();
  FillFrame(0x800064c8);  // R 200, G 100
  WriteRegister(gs::ALPHA_1, Alpha(0, 1, 2, 1, 0x40));  // (Cs - Cd) * 0x40 >> 7 + Cd
  Prim(gs::kSprite, ABE);
  WriteRegister(gs::RGBAQ, Rgba(100, 200, 50, 0x20));
  Vtx(0, 0);
  Vtx(2, 1);
  // Colour clamp against wrap: Cs * 255/128 + Cd.
  WriteRegister(gs::ALPHA_1, Alpha(0, 2, 2, 1, 0xff));
  WriteRegister(gs::COLCLAMP, 1);
  Vtx(0, 1);
  Vtx(1, 2);
  WriteRegister(gs::COLCLAMP, 0);
  Vtx(1, 1);
  Vtx(2, 2);
  // AA1 blends with the coverage (full inside the primitive) in place of the source alpha.
  WriteRegister(gs::ALPHA_1, Alpha(0, 1, 0, 1, 0));
  Prim(gs::kSprite, 1 << 7);
  Vtx(1, 2);
  Vtx(2, 3);
  Prim(gs::kSprite, ABE);
  // PABE: source alpha below 0x80 is written unblended.
  WriteRegister(gs::PABE, 1);
  Vtx(0, 2);
  Vtx(1, 3);
}

void AlphaFail(u32 afail) {
  Base();
  FillFrame(0x11223344);
  FillZ(gs::PSMZ32, 7);
  WriteRegister(gs::ZBUF_1, kZbp);
  WriteRegister(gs::TEST_1, TestBits(true, gs::kNever, 0, afail, true, gs::kZAlways));
  Prim(gs::kSprite, 0);
  WriteRegister(gs::RGBAQ, Rgba(0xaa, 0xbb, 0xcc, 0x55));
  Vtx(0, 0, 1234);
  Vtx(1, 1, 1234);
}

void Fog() {
  Base();
  WriteRegister(gs::FOGCOL, 0xff0000);
  Prim(gs::kSprite, FGE);
  WriteRegister(gs::RGBAQ, Rgba(200, 100, 0, 0x80));
  VtxF(0, 0, 64);
  VtxF(1, 1, 64);
}

void Scissor() {
  Base();
  WriteRegister(gs::SCISSOR_1, 4 | (u64{7} << 16) | (u64{2} << 32) | (u64{3} << 48));
  Prim(gs::kSprite, 0);
  WriteRegister(gs::RGBAQ, Rgba(1, 1, 1, 1));
  Vtx(0, 0);
  Vtx(64, 64);
}

void FbmskAlphaOnly() {
  Base();
  FillFrame(0x11223344);
  WriteRegister(gs::FRAME_1, (u64{1} << 16) | (u64{0x00ffffff} << 32));
  Prim(gs::kSprite, 0);
  WriteRegister(gs::RGBAQ, Rgba(1, 2, 3, 0x55));
  Vtx(0, 0);
  Vtx(1, 1);
}

void WrapModes() {
  Base();
  std::vector<u32> t;
  for (u32 i = 0; i < 8; ++i) t.push_back(0x80000000u | (10 * (i + 1)));
  Ct32Texture(8, t);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 3, 0, true, gs::kDecal));
  WriteRegister(gs::CLAMP_1, gs::kRegionClamp | (2 << 4) | (4 << 14));  // u in [2, 4]
  TexSprite(0, 0, 8, 1, 8, 8);
  WriteRegister(gs::CLAMP_1, gs::kRegionRepeat | (1 << 4) | (4 << 14));  // (u & 1) | 4
  TexSprite(0, 1, 4, 1, 8, 8);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 2, 0, true, gs::kDecal));  // 4 wide, repeat
  WriteRegister(gs::CLAMP_1, gs::kRepeat);
  TexSprite(0, 2, 6, 1, 8, 8);
}

void MipmapByK() {
  Base();
  Ct32Texture(4, std::vector<u32>(16, 0x80000011));
  for (u32 i = 0; i < 4; ++i) gs::WritePixel(gs::PSMCT32, kMip, 1, i & 1, i >> 1, 0x80002200);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 2, 2, true, gs::kDecal));
  WriteRegister(gs::MIPTBP1_1, kMip | (1 << 14));
  // LCM 1, MXL 1, MMIN nearest-mipmap-nearest, K = 1.0: level 1.
  WriteRegister(gs::TEX1_1, 1 | (1 << 2) | (gs::kNearestMipNearest << 6) | (u64{16} << 32));
  TexSprite(0, 0, 1, 1, 8, 8);
  WriteRegister(gs::TEX1_1, 1 | (1 << 2) | (gs::kNearestMipNearest << 6));  // K = 0: level 0
  TexSprite(1, 0, 1, 1, 8, 8);
}

void PerspectiveStq() {
  Base();
  std::vector<u32> t;
  for (u32 i = 0; i < 4; ++i) t.push_back(0x80000000u | (50 * (i + 1)));
  Ct32Texture(4, t);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 2, 0, true, gs::kDecal));
  Prim(gs::kSprite, TME);
  // S 0 -> 4 and Q 1 -> 4 over 4 pixels: u = 4 S / Q is 0, 2.29, 3.2, 3.54, not the affine 0, 1, 2, 3.
  WriteRegister(gs::ST, 0);
  WriteRegister(gs::RGBAQ, Rgba(128, 128, 128, 0x80, 1.0f));
  Vtx(0, 0);
  WriteRegister(gs::ST, Bits(4.0f));
  WriteRegister(gs::RGBAQ, Rgba(128, 128, 128, 0x80, 4.0f));
  Vtx(4, 1);
}

void DestinationAlpha() {
  Base();
  FillFrame(0x00000000);
  gs::WritePixel(gs::PSMCT32, 0, 1, 1, 0, 0x80000000);
  WriteRegister(gs::TEST_1, u64{1} << 14);  // DATE, DATM 0: only where dest alpha bit 7 is 0
  Prim(gs::kSprite, 0);
  WriteRegister(gs::RGBAQ, Rgba(9, 9, 9, 9));
  Vtx(0, 0);
  Vtx(2, 1);
}

void ClutCsm2AndReloadRules() {
  Base();
  for (u32 x = 0; x < 4; ++x) gs::WritePixel(gs::PSMT4, kTex, 2, x, 0, x);
  // CSM2: a row of 16-bit entries at (COU * 16, COV) of a CBW-wide buffer.
  for (u32 i = 0; i < 16; ++i) gs::WritePixel(gs::PSMCT16, kClut, 1, 16 + i, 2, (i + 1) | 0x8000);
  WriteRegister(gs::TEXCLUT, 1 | (1 << 6) | (2 << 12));
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 2, 0, true, gs::kDecal, kClut, gs::PSMCT16, 1, 0, 1));
  TexSprite(0, 0, 4, 1, 8, 8);  // entries 1..4 -> red 8, 16, 24, 32
  // CLD 2 loads and records CBP0; CLD 4 with the same CBP keeps the buffer even though memory changed.
  for (u32 i = 0; i < 16; ++i) gs::WritePixel(gs::PSMCT32, kClut + 4, 1, i & 7, i >> 3, 0x80000000u | (i << 16));
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 2, 0, true, gs::kDecal, kClut + 4, gs::PSMCT32, 0, 0, 2));
  for (u32 i = 0; i < 16; ++i) gs::WritePixel(gs::PSMCT32, kClut + 4, 1, i & 7, i >> 3, 0x80000077u);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 2, 0, true, gs::kDecal, kClut + 4, gs::PSMCT32, 0, 0, 4));
  TexSprite(0, 1, 4, 1, 8, 8);
  // TEX2 swaps the CLUT fields only and loads: the texture pointer stays.
  for (u32 i = 0; i < 16; ++i) gs::WritePixel(gs::PSMCT32, kClut + 8, 1, i & 7, i >> 3, 0x80000000u | (i << 8));
  WriteRegister(gs::TEX2_1, Tex0(0, 0, gs::PSMT4, 0, 0, false, 0, kClut + 8, gs::PSMCT32, 0, 0, 1));
  TexSprite(0, 2, 4, 1, 8, 8);
}

// CLD against both CBP registers: 3 loads and records CBP1, 5 loads only when CBP differs from
// CBP1 (then records it), 4 the same against CBP0 (0 after a reset), 2 loads and records CBP0,
// 0 never loads. A 4-texel row of indices 0..3 is drawn after each write, and CLUT images of
// red, green and blue ramps are rewritten in memory where a load must not see them.
void ClutLoadsAgainstCbp0AndCbp1() {
  Base();
  for (u32 x = 0; x < 4; ++x) gs::WritePixel(gs::PSMT4, kTex, 2, x, 0, x);
  const auto clut = [](u32 cbp, u32 shift) {
    for (u32 i = 0; i < 16; ++i) gs::WritePixel(gs::PSMCT32, cbp, 1, i & 7, i >> 3, 0x80000000u | (i << shift));
  };
  const auto bind_and_draw = [](u32 cbp, u32 cld, s32 row) {
    WriteRegister(gs::TEX0_1, Tex0(kTex, 2, gs::PSMT4, 2, 0, true, gs::kDecal, cbp, gs::PSMCT32, 0, 0, cld));
    TexSprite(0, row, 4, 1, 8, 8);
  };
  clut(kClut, 0);
  clut(kClut + 4, 16);
  bind_and_draw(kClut, 3, 0);      // loads the reds; CBP1 = kClut
  clut(kClut, 8);                  // greens there now
  bind_and_draw(kClut, 5, 1);      // CBP1 the same: reds kept
  bind_and_draw(kClut + 4, 0, 2);  // no load: reds kept
  bind_and_draw(kClut + 4, 5, 3);  // CBP1 differs: blues; CBP1 = kClut + 4
  bind_and_draw(kClut, 4, 4);      // CBP0 (0) differs: greens; CBP0 = kClut
  bind_and_draw(kClut + 4, 5, 5);  // CBP1 the same: greens kept
  bind_and_draw(kClut + 4, 2, 6);  // loads the blues; CBP0 = kClut + 4
  clut(kClut + 4, 0);              // reds there now
  bind_and_draw(kClut + 4, 4, 7);  // CBP0 the same: blues kept
}

// XYZ3 queues a vertex without drawing: the fan's and the strip's next XYZ2 draws with it.
// Flat triangles take their last vertex's colour. Fan around (16, 16): (24, 16), (24, 24) and
// (16, 24) by XYZ2 draw two triangles; (8, 24) by XYZ3 draws none; (8, 16) by XYZ2 draws the
// one of the centre, (8, 24) and (8, 16). Strip (40, 16), (40, 24), (48, 16) draws one; (48,
// 24) by XYZ3 none; (56, 16) by XYZ2 the one of (48, 16), (48, 24) and (56, 16).
void KicksWithoutDrawing() {
  Base();
  const auto vertex = [](u32 red, s32 x, s32 y, u32 reg) {
    WriteRegister(gs::RGBAQ, Rgba(red, 0, 0, 0x80));
    WriteRegister(reg, Xy(x, y));
  };
  Prim(gs::kTriFan, 0);
  vertex(0x10, 16, 16, gs::XYZ2);
  vertex(0x11, 24, 16, gs::XYZ2);
  vertex(0x12, 24, 24, gs::XYZ2);
  vertex(0x13, 16, 24, gs::XYZ2);
  vertex(0x14, 8, 24, gs::XYZ3);
  vertex(0x15, 8, 16, gs::XYZ2);
  Prim(gs::kTriStrip, 0);
  vertex(0x20, 40, 16, gs::XYZ2);
  vertex(0x21, 40, 24, gs::XYZ2);
  vertex(0x22, 48, 16, gs::XYZ2);
  vertex(0x23, 48, 24, gs::XYZ3);
  vertex(0x24, 56, 16, gs::XYZ2);
}

void TexaExpansion() {
  Base();
  WriteRegister(gs::TEXA, 0x30 | (1 << 15) | (u64{0x70} << 32));  // TA0 0x30, AEM, TA1 0x70
  Ct32Texture(4, {0x00000000, 0x00102030, 0, 0});
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT24, 2, 0, true, gs::kDecal));
  TexSprite(0, 0, 2, 1, 8, 8);
  for (u32 x = 0; x < 3; ++x) gs::WritePixel(gs::PSMCT16, kTex, 1, x, 0, x == 0 ? 0x8000 : x == 1 ? 0x0001 : 0x8001);
  WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT16, 2, 0, true, gs::kDecal));
  TexSprite(0, 1, 3, 1, 8, 8);
}

void Highlights() {
  Base();
  Ct32Texture(1, {0x40808080});
  for (u32 tfx : {gs::kHighlight, gs::kHighlight2}) {
    WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 0, 0, true, tfx));
    Prim(gs::kSprite, TME | FST);
    WriteRegister(gs::RGBAQ, Rgba(64, 250, 0, 16));  // green saturates
    Uv(8, 8);
    Vtx(0, s32(tfx - gs::kHighlight));
    Uv(24, 24);
    Vtx(1, s32(tfx - gs::kHighlight) + 1);
  }
}

void FbaScanmskAndPrmode() {
  Base();
  WriteRegister(gs::FBA_1, 1);
  WriteRegister(gs::SCANMSK, 2);  // even lines not drawn
  Prim(gs::kSprite, 0);
  WriteRegister(gs::RGBAQ, Rgba(1, 2, 3, 0x10));
  Vtx(0, 0);
  Vtx(1, 2);
  // PRMODECONT 0: attributes from PRMODE, here context 2 with its own frame at page 2 (row 32 of FBW 1).
  WriteRegister(gs::SCANMSK, 0);
  WriteRegister(gs::FRAME_2, 1 | (u64{1} << 16));
  WriteRegister(gs::SCISSOR_2, (u64{63} << 16) | (u64{63} << 48));
  WriteRegister(gs::PRMODECONT, 0);
  WriteRegister(gs::PRMODE, 1 << 9);
  Prim(gs::kSprite, 0);
  Vtx(4, 0);
  Vtx(5, 1);
}

TEST(GsDraw, PixelsOfEachDrawingCase) {
  const DrawCase cases[] = {
      {"flat triangles sharing an edge", FlatTrianglesSharingAnEdge,
       {{2, 2, 0x8000000a}, {9, 9, 0x8000000a}, {9, 2, 0x8000000a}, {2, 9, 0x8000000a}, {5, 6, 0x8000000a},
        {6, 5, 0x8000000a}, {4, 5, 0x8000000a},
        {10, 5, 0}, {5, 10, 0}, {1, 5, 0}, {5, 1, 0}}},
      {"gouraud strip", [] { GouraudStrip(IIP); },
       {{0, 0, 0x80000000}, {5, 3, 0x80003032}, {12, 6, 0x80006078}, {15, 7, 0x80007096}}},
      {"flat strip", [] { GouraudStrip(0); }, {{1, 1, 0x800000a0}, {14, 7, 0x800080a0}}},
      {"4-bit texture, CLUT areas by CSA", ClutAreasByCsa,
       {{0, 0, 0x80000000}, {5, 0, 0x80000005}, {7, 0, 0x80000007}, {5, 1, 0x80000500}, {7, 1, 0x80000700}}},
      {"8-bit texture, 16-bit CSM1 CLUT", Clut8Bit16,
       {{1, 0, 0x80000008}, {8, 0, 0x80000040}, {0, 1, 0x80000080}, {8, 12, 0x80003040}, {15, 15, 0x800038f8}}},
      {"bilinear 2x2", Bilinear2x2,
       {{0, 0, 0x80000000}, {1, 0, 0x80000064}, {0, 1, 0x80000055}, {0, 2, 0x80000019}}},
      {"blend with FIX, colour clamp, AA1, PABE", BlendFix,
       {{0, 0, 0x20199696}, {1, 0, 0x20199696}, {0, 1, 0x2063ffff}, {1, 1, 0x2063f28f}, {0, 2, 0x2032c864}, {1, 2, 0x2032c864}}},
      {"alpha test ZB_ONLY", [] { AlphaFail(gs::kZbOnly); }, {{0, 0, 0x11223344}}},
      {"alpha test KEEP", [] { AlphaFail(gs::kKeep); }, {{0, 0, 0x11223344}}},
      {"alpha test FB_ONLY", [] { AlphaFail(gs::kFbOnly); }, {{0, 0, 0x55ccbbaa}}},
      {"alpha test RGB_ONLY", [] { AlphaFail(gs::kRgbOnly); }, {{0, 0, 0x11ccbbaa}}},
      {"fog", Fog, {{0, 0, 0x80be1932}}},
      {"scissor", Scissor, {{4, 2, 0x01010101}, {7, 3, 0x01010101}, {3, 2, 0}, {8, 2, 0}, {4, 1, 0}, {4, 4, 0}}},
      {"FBMSK alpha only", FbmskAlphaOnly, {{0, 0, 0x55223344}, {1, 0, 0x11223344}}},
      {"region clamp, region repeat, repeat", WrapModes,
       {{0, 0, 0x8000001e}, {2, 0, 0x8000001e}, {3, 0, 0x80000028}, {4, 0, 0x80000032}, {7, 0, 0x80000032},
        {0, 1, 0x80000032}, {1, 1, 0x8000003c}, {2, 1, 0x80000032}, {4, 2, 0x8000000a}, {5, 2, 0x80000014}}},
      {"mipmap level by K", MipmapByK, {{0, 0, 0x80002200}, {1, 0, 0x80000011}}},
      {"perspective STQ", PerspectiveStq, {{0, 0, 0x80000032}, {1, 0, 0x80000096}, {2, 0, 0x800000c8}, {3, 0, 0x800000c8}}},
      {"destination alpha test", DestinationAlpha, {{0, 0, 0x09090909}, {1, 0, 0x80000000}}},
      {"CSM2 CLUT, CLD 4 and TEX2", ClutCsm2AndReloadRules,
       {{0, 0, 0x80000008}, {3, 0, 0x80000020}, {2, 1, 0x80020000}, {3, 2, 0x80000300}}},
      {"CLD 0, 2, 3, 4 and 5 against CBP0 and CBP1", ClutLoadsAgainstCbp0AndCbp1,
       {{3, 0, 0x80000003}, {3, 1, 0x80000003}, {2, 2, 0x80000002}, {3, 3, 0x80030000}, {2, 4, 0x80000200},
        {3, 5, 0x80000300}, {3, 6, 0x80030000}, {1, 7, 0x80010000}}},
      {"fan and strip kicks by XYZ3", KicksWithoutDrawing,
       {{20, 18, 0x80000012}, {18, 20, 0x80000013}, {14, 22, 0}, {9, 22, 0x80000015}, {42, 18, 0x80000022},
        {46, 22, 0}, {49, 22, 0x80000024}}},
      {"TEXA expansion of 24 and 16-bit texels", TexaExpansion,
       {{0, 0, 0x00000000}, {1, 0, 0x30102030}, {0, 1, 0x00000000}, {1, 1, 0x30000008}, {2, 1, 0x70000008}}},
      {"HIGHLIGHT and HIGHLIGHT2", Highlights, {{0, 0, 0x5010ff50}, {0, 1, 0x4010ff50}}},
      {"FBA, SCANMSK, PRMODE context 2", FbaScanmskAndPrmode,
       {{0, 0, 0}, {0, 1, 0x90030201}, {4, 0, 0}, {4, 32, 0x10030201}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw();
    for (const auto& k : c.frame)
      EXPECT_EQ(Frame(k.x, k.y), k.value) << "pixel " << k.x << "," << k.y << " " << std::hex << Frame(k.x, k.y);
  }
}

TEST(GsDraw, SharedEdgeCoversEveryPixelOnce) {
  FlatTrianglesSharingAnEdge();
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) {
      bool in = x >= 2 && x < 10 && y >= 2 && y < 10;
      EXPECT_EQ(Frame(x, y) & 0xff, in ? 10u : 0u) << x << "," << y;
    }
}

TEST(GsDraw, AlphaFailModesAndZWrites) {
  struct Row {
    u32 afail, z;
  };
  for (Row r : {Row{gs::kKeep, 7}, Row{gs::kFbOnly, 7}, Row{gs::kZbOnly, 1234}, Row{gs::kRgbOnly, 7}}) {
    AlphaFail(r.afail);
    EXPECT_EQ(gs::ReadPixel(gs::PSMZ32, kZbp * 32, 1, 0, 0), r.z) << "AFAIL " << r.afail;
  }
}

TEST(GsDraw, DepthGequalWithZmskInEveryZFormat) {
  struct Row {
    u32 psm, big, stored;
  };
  const Row rows[] = {{gs::PSMZ32, 0x1234567, 0x1234567},
                      {gs::PSMZ24, 0x1234567, 0xffffff},
                      {gs::PSMZ16, 0x1234567, 0xffff},
                      {gs::PSMZ16S, 0x1234567, 0xffff}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.psm);
    Base();
    FillZ(r.psm, 100);
    WriteRegister(gs::TEST_1, TestBits(false, 0, 0, 0, true, gs::kZGequal));
    WriteRegister(gs::ZBUF_1, kZbp | (u64{r.psm & 0xf} << 24) | (u64{1} << 32));  // ZMSK
    Prim(gs::kSprite, 0);
    WriteRegister(gs::RGBAQ, Rgba(1, 0, 0, 0x80));
    Vtx(0, 0, 50);  // fails
    Vtx(1, 1, 50);
    EXPECT_EQ(Frame(0, 0), 0u);
    WriteRegister(gs::RGBAQ, Rgba(2, 0, 0, 0x80));
    Vtx(0, 0, 100);  // equal passes, Z masked
    Vtx(1, 1, 100);
    EXPECT_EQ(Frame(0, 0), 0x80000002u);
    EXPECT_EQ(gs::ReadPixel(r.psm, kZbp * 32, 1, 0, 0), 100u);
    WriteRegister(gs::ZBUF_1, kZbp | (u64{r.psm & 0xf} << 24));
    Vtx(0, 0, r.big);  // passes and writes, saturated to the format
    Vtx(1, 1, r.big);
    EXPECT_EQ(gs::ReadPixel(r.psm, kZbp * 32, 1, 0, 0), r.stored);
    EXPECT_EQ(gs::ReadPixel(r.psm, kZbp * 32, 1, 1, 0), 100u);
  }
}

TEST(GsDraw, SixteenBitFrameWithDitherAndMask) {
  Base();
  WriteRegister(gs::FRAME_1, (u64{1} << 16) | (u64{gs::PSMCT16} << 24) | (u64{0x80000000} << 32));
  WriteRegister(gs::DTHE, 1);
  WriteRegister(gs::COLCLAMP, 1);
  WriteRegister(gs::DIMX, 3);  // +3 at (0, 0) only
  Prim(gs::kSprite, 0);
  WriteRegister(gs::RGBAQ, Rgba(13, 8, 255, 0x80));
  Vtx(0, 0);
  Vtx(2, 1);
  // (13+3)>>3 = 2 at (0,0), 13>>3 = 1 at (1,0); blue clamps to 31; alpha bit masked off.
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT16, 0, 1, 0, 0), 2u | (1u << 5) | (31u << 10));
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT16, 0, 1, 1, 0), 1u | (1u << 5) | (31u << 10));
}

// Texel coordinates far outside the texture (Q near 0, an empty clamp region) still pick a
// texel inside it.
TEST(GsDraw, FarOffTexelCoordinatesStayInTheTexture) {
  struct Row {
    const char* name;
    u64 clamp;
    f32 s, q;
    u32 lcm;
    u32 texel;  // expected red of every pixel
  };
  const Row rows[] = {
      {"S/Q far right, clamp", gs::kClamp | (gs::kClamp << 2), 1.0f, 1e-30f, 1, 40},
      {"S/Q far left, clamp", gs::kClamp | (gs::kClamp << 2), -1.0f, 1e-30f, 1, 10},
      {"Q zero", gs::kClamp | (gs::kClamp << 2), 1.0f, 0.0f, 1, 10},
      {"Q tiny with the level from Q", gs::kClamp | (gs::kClamp << 2), 1.0f, 1e-30f, 0, 40},
      {"Q infinite", gs::kClamp | (gs::kClamp << 2), 1.0f, std::numeric_limits<f32>::infinity(), 0, 10},
      {"region clamp with MINU above MAXU", gs::kRegionClamp | (gs::kClamp << 2) | (3 << 4) | (1 << 14), 0.5f, 1.0f,
       1, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Base();
    Ct32Texture(4, {0x8000000a, 0x80000014, 0x8000001e, 0x80000028});
    WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 2, 0, true, gs::kDecal));
    WriteRegister(gs::CLAMP_1, r.clamp);
    WriteRegister(gs::TEX1_1, r.lcm);
    Prim(gs::kSprite, TME);
    WriteRegister(gs::ST, Bits(r.s));
    WriteRegister(gs::RGBAQ, Rgba(128, 128, 128, 0x80, r.q));
    Vtx(0, 0);
    Vtx(4, 1);
    for (u32 x = 0; x < 4; ++x) EXPECT_EQ(Frame(x, 0), 0x80000000u | r.texel) << "pixel " << x;
  }
}

// With the level of detail from Q (LCM 0) and one level, each pixel of a primitive whose Q
// runs across the boundary takes MMAG's filter where it is magnified (K - log2|Q| 2^L <= 0)
// and MMIN's elsewhere. The triangle's S is a fixed multiple of Q, so every pixel samples at
// u = 1.296875 on a 4-texel row of reds 0, 64, 128, 192: texel 1 (red 64) by nearest, and
// 0.75 of the way from texel 0 to 1 (weight 12/16: red 48) by bilinear. Q runs 0.5 + 0.09375 x
// along the row.
TEST(GsDraw, FilterFollowsMagnificationPerPixelWhereQCrossesTheBoundary) {
  struct Row {
    const char* name;
    u32 k;        // TEX1.K, signed 7.4
    u32 l;        // TEX1.L
    u32 mmag;     // 0 nearest, 1 linear
    u32 mmin;
    f32 sign;     // of Q (and S): |Q| decides
    s32 first;    // first pixel of row 2 that is magnified
  };
  const Row rows[] = {
      // Magnified from Q >= 1: x = 6 (Q 1.0625; x = 5 has 0.96875).
      {"K 0, nearest up, bilinear down", 0, 0, 0, gs::kLinear, 1.0f, 6},
      {"K 0, bilinear up, nearest down", 0, 0, 1, gs::kNearest, 1.0f, 6},
      {"negative Q", 0, 0, 0, gs::kLinear, -1.0f, 6},
      // K 0.5: magnified from log2 Q >= 0.5, Q >= 1.414: x = 10 (Q 1.4375; x = 9 has 1.34375).
      {"K 0.5", 8, 0, 0, gs::kLinear, 1.0f, 10},
      // K 1, L 1: 1 - 2 log2 Q <= 0 at the same Q.
      {"K 1 with L 1", 16, 1, 0, gs::kLinear, 1.0f, 10},
      // K -1: magnified from Q >= 0.5, every pixel.
      {"K -1", 0xff0, 0, 0, gs::kLinear, 1.0f, 0},
      // K 2: magnified from Q >= 4, no pixel.
      {"K 2", 32, 0, 0, gs::kLinear, 1.0f, 13},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Base();
    std::vector<u32> t;
    for (u32 i = 0; i < 16; ++i) t.push_back(0x80000000u | (64 * (i % 4)));
    Ct32Texture(4, t);
    WriteRegister(gs::TEX0_1, Tex0(kTex, 1, gs::PSMCT32, 2, 2, true, gs::kDecal));
    WriteRegister(gs::CLAMP_1, gs::kClamp | (gs::kClamp << 2));
    WriteRegister(gs::TEX1_1, (u64{r.mmag} << 5) | (u64{r.mmin} << 6) | (u64{r.l} << 19) | (u64{r.k} << 32));
    Prim(gs::kTriangle, TME);
    auto vertex = [&](s32 x, s32 y, f32 q) {
      q *= r.sign;
      WriteRegister(gs::ST, Bits(q * (83.0f / 256.0f)) | (u64{Bits(q * 0.375f)} << 32));
      WriteRegister(gs::RGBAQ, Rgba(128, 128, 128, 0x80, q));
      Vtx(x, y);
    };
    vertex(0, 0, 0.5f);
    vertex(16, 0, 2.0f);
    vertex(0, 16, 0.5f);
    for (s32 x = 0; x <= 12; ++x) {
      bool magnified = x >= r.first;
      bool linear = magnified ? r.mmag == 1 : r.mmin == gs::kLinear;
      EXPECT_EQ(Frame(u32(x), 2), 0x80000000u | (linear ? 48u : 64u)) << "pixel " << x;
    }
  }
}

TEST(GsDraw, LinesAndPointsWithOffset) {
  Base();
  WriteRegister(gs::XYOFFSET_1, (u64{100} << 4) | (u64{200} << 36));
  Prim(gs::kLineStrip, 0);
  WriteRegister(gs::RGBAQ, Rgba(5, 0, 0, 0x80));
  Vtx(100, 200);
  Vtx(108, 200);  // (0..7, 0)
  Vtx(108, 204);  // (8, 0..3)
  for (u32 x = 0; x < 8; ++x) EXPECT_EQ(Frame(x, 0), 0x80000005u) << x;
  for (u32 y = 0; y < 4; ++y) EXPECT_EQ(Frame(8, y), 0x80000005u) << y;
  EXPECT_EQ(Frame(8, 4), 0u);
  Prim(gs::kPoint, 0);
  Vtx(120, 230);
  EXPECT_EQ(Frame(20, 30), 0x80000005u);
}

}  // namespace
