// Texture file header walk and the conversion dispatch into GS-ready texture files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quova/qv_texture.h"
#include "quova/sy.h"
#include "quova/xm_texture.h"
#include "support/formats/texture_builder.h"

namespace {

signed char* S(std::vector<u8>& v) { return reinterpret_cast<signed char*>(v.data()); }

QVS_PVRTHEADER OutHeader(const std::vector<u8>& dst) {
  QVS_PVRTHEADER h;
  std::memcpy(&h, dst.data() + 16, 16);
  return h;
}

// A twiddled 16-bit source file of the given size whose texels are all `texel`.
std::vector<u8> TwiddledFile(u8 col, u32 w, u32 h, u16 texel, std::vector<u32> gbix = {}) {
  texfix::PvrFile f;
  f.gbix = std::move(gbix);
  f.col = col;
  f.type = 0x01;
  f.width = static_cast<u16>(w);
  f.height = static_cast<u16>(h);
  f.image = texfix::Bytes16(std::vector<u16>(w * h, texel));
  return f.Build();
}

TEST(TexPvr, HeaderWalk) {
  texfix::PvrFile f;
  f.gbix = {0x111, 0x222};
  f.col = 1;
  f.type = 0x01;
  f.width = f.height = 8;
  f.image.assign(128, 0);
  auto file = f.Build();
  QVS_GBIXHEADER g{};
  QVS_PVRTHEADER p{};
  signed char* image = qvLoadGbixPvrHeader(&g, &p, S(file), static_cast<u32>(file.size()));
  EXPECT_EQ(image, S(file) + 48);
  EXPECT_EQ(g.globalIndex, 0x222u);  // the last GBIX chunk wins
  EXPECT_EQ(p.Header().nTextureType, 0x0101u);
  EXPECT_EQ(p.width, 8);

  // PVRT only: the image starts 16 bytes in.
  f.gbix.clear();
  file = f.Build();
  EXPECT_EQ(qvLoadGbixPvrHeader(&g, &p, S(file), static_cast<u32>(file.size())), S(file) + 16);
  // Neither tag, or a header cut short: no header.
  std::vector<u8> junk(64, 0x41);
  EXPECT_EQ(qvLoadGbixPvrHeader(&g, &p, S(junk), 64), nullptr);
  f.gbix = {1};
  file = f.Build();
  EXPECT_EQ(qvLoadGbixPvrHeader(&g, &p, S(file), 24), nullptr);
}

TEST(TexPvr, ConvertsToGsTypes) {
  // 64x64 ARGB4444 twiddled: GS direct colour, 32-bit, next = image + 8; no GBIX in: preset one.
  auto file = TwiddledFile(2, 64, 64, 0xF00F);
  std::vector<u8> dst(qvCalcTextureSizePS2(64, 64, 0x0102) + 32, 0xEE);
  ASSERT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);
  QVS_PVRTHEADER h = OutHeader(dst);
  EXPECT_EQ(h.Header().nTextureType, 0x6009u);
  EXPECT_EQ(h.next, 16392u);
  EXPECT_EQ(0, std::memcmp(dst.data(), "GBIX\x08\0\0\0", 8));
  EXPECT_EQ(0, std::memcmp(dst.data() + 16, "PVRT", 4));
  u32 texel;
  std::memcpy(&texel, dst.data() + 32, 4);
  EXPECT_EQ(texel, xmConvARGB4444_RGBA8888(0xF00F));

  // The source's GBIX chunk is carried over.
  file = TwiddledFile(1, 8, 8, 0, {0xABCD});
  dst.assign(qvCalcTextureSizePS2(8, 8, 0x0101) + 32, 0);
  ASSERT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);
  u32 gi;
  std::memcpy(&gi, dst.data() + 8, 4);
  EXPECT_EQ(gi, 0xABCDu);

  // 128x128 RGB565 VQ mipmapped: layout 0x61, format 8.
  texfix::PvrFile vq;
  vq.col = 1;
  vq.type = 0x04;
  vq.width = vq.height = 128;
  vq.image.assign(qvCalcSourceTextureSize(128, 128, 0x0401), 0);
  file = vq.Build();
  dst.assign(qvCalcTextureSizePS2(128, 128, 0x0401) + 32, 0);
  ASSERT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);
  EXPECT_EQ(OutHeader(dst).Header().nTextureType, 0x6108u);

  // 4-bit palettised: layout 0x62, the palette's format code kept.
  texfix::PvrFile pal;
  pal.col = 1;
  pal.type = 0x05;
  pal.width = pal.height = 16;
  pal.image.assign(128, 0x21);
  file = pal.Build();
  dst.assign(qvCalcTextureSizePS2(16, 16, 0x0501) + 32, 0);
  ASSERT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);
  EXPECT_EQ(OutHeader(dst).Header().nTextureType, 0x6201u);
  EXPECT_EQ(OutHeader(dst).next, 128u + 8u);
}

TEST(TexPvr, BareImageWithDescription) {
  std::vector<u8> image = texfix::Bytes16(std::vector<u16>(16, 0xF800));
  QVS_PVRHEADERDATA d = {0x0901, 4, 4};  // rectangle RGB565
  std::vector<u8> dst(32 + 32, 0);
  ASSERT_EQ(qvChangePvrPS2Tex(S(dst), S(image), &d, static_cast<u32>(image.size())), 1);
  EXPECT_EQ(OutHeader(dst).Header().nTextureType, 0x6008u);
  u16 t;
  std::memcpy(&t, dst.data() + 32 + 30, 2);
  EXPECT_EQ(t, 0x801F);
  // Without a header and without a description there is nothing to convert.
  EXPECT_EQ(qvChangePvrPS2Tex(S(dst), S(image), nullptr, static_cast<u32>(image.size())), -1);
}

TEST(TexPvr, GsNativeLeftAlone) {
  auto file = TwiddledFile(9, 8, 8, 0);
  file[9] = 0x62;  // layout byte of the PVRT chunk
  std::vector<u8> dst(300, 0x5A);
  EXPECT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);
  for (u8 b : dst) ASSERT_EQ(b, 0x5A);
}

// Sizes, shapes, formats and sources the converters cannot take are refused before anything
// is written.
TEST(TexPvr, RefusesWhatCannotBeConverted) {
  struct Case {
    const char* what;
    u8 col, type;
    u16 w, h;
    s32 cut;  // bytes taken off the source image
  };
  const Case cases[] = {
      {"unsupported pixel format", 5, 0x01, 8, 8, 0},
      {"GS pixel format in a source layout", 8, 0x01, 8, 8, 0},
      {"unknown layout", 1, 0x0A, 8, 8, 0},
      {"width not a power of two", 1, 0x09, 12, 8, 0},
      {"twiddled wider than 1024", 1, 0x0D, 2048, 1024, 0},
      {"zero height", 1, 0x09, 8, 0, 0},
      {"non-square twiddled", 1, 0x01, 16, 8, 0},
      {"non-square VQ", 1, 0x03, 64, 32, 0},
      {"mipmap chain without a GS level", 1, 0x02, 4, 4, 0},
      {"one-texel 4-bit palettised", 1, 0x05, 1, 1, 0},
      {"short twiddled source", 1, 0x01, 8, 8, 1},
      {"short VQ codebook", 1, 0x03, 8, 8, 20},
      {"short palettised chain", 1, 0x08, 16, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    texfix::PvrFile f;
    f.col = c.col;
    f.type = c.type;
    f.width = c.w;
    f.height = c.h;
    const u32 need = qvCalcSourceTextureSize(c.w, c.h, u32{c.type} << 8 | c.col);
    f.image.assign(need ? need - static_cast<u32>(c.cut) : 64, 0);
    auto file = f.Build();
    std::vector<u8> dst(4096, 0x5A);
    EXPECT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), -1);
    for (u8 b : dst) ASSERT_EQ(b, 0x5A);
  }
}

// A swizzle that cannot have its work block fails the conversion.
void* NoMemory(unsigned int) { return nullptr; }
void NoFree(void*) {}

TEST(TexPvr, SwizzleFailureFails) {
  texfix::PvrFile f;
  f.col = 1;
  f.type = 0x07;
  f.width = 128;
  f.height = 64;
  f.image.assign(128 * 64, 3);
  auto file = f.Build();
  std::vector<u8> dst(qvCalcTextureSizePS2(128, 64, 0x0701) + 32, 0);
  SyMallocIF failing = {NoMemory, NoFree, nullptr, nullptr};
  SyMallocIF* old = syMallocChangeIF(&failing);
  const int r = qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size()));
  syMallocChangeIF(old);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);
}

TEST(TexPvr, HalvingWhenSwitchedOn) {
  auto file = TwiddledFile(1, 16, 16, 0xF800);
  std::vector<u8> dst(qvCalcTextureSizePS2(16, 16, 0x0101) + 32, 0);
  xm_texture_half_flag = 1;
  const int r = qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size()));
  xm_texture_half_flag = 0;
  ASSERT_EQ(r, 1);
  const QVS_PVRTHEADER h = OutHeader(dst);
  EXPECT_EQ(h.width, 8);
  EXPECT_EQ(h.height, 8);
  EXPECT_EQ(h.next, 8u * 8u * 2u + 8u);
  u16 t;
  std::memcpy(&t, dst.data() + 32 + 2 * 63, 2);
  EXPECT_EQ(t, 0x801F);  // a flat image halves to itself
}

}  // namespace
