// Source texture layouts and pixel formats converted to GS layouts, with halving.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quova/xm_texture.h"
#include "support/formats/texture_builder.h"

namespace {

using texfix::TwiddleIndex;

template <class T>
std::vector<T> Out(const std::vector<signed char>& bytes) {
  std::vector<T> v(bytes.size() / sizeof(T));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

signed char* S(std::vector<u8>& v) { return reinterpret_cast<signed char*>(v.data()); }

TEST(TexConv, TwiddleOrderOf4x4) {
  const u32 xy[16][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3},
                         {2, 0}, {2, 1}, {3, 0}, {3, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}};
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(xmTwiddleX(i), xy[i][0]) << i;
    EXPECT_EQ(xmTwiddleY(i), xy[i][1]) << i;
  }
  EXPECT_EQ(xmTwiddleX(0xAAAAA), 1023u);
  EXPECT_EQ(xmTwiddleY(0x55555), 1023u);
}

TEST(TexConv, TexelConversions) {
  struct C16 { u16 in, out; };
  for (C16 c : {C16{0xF800, 0x801F}, C16{0x07E0, 0x83E0}, C16{0x001F, 0xFC00}, C16{0x0020, 0x8000}, C16{0xFFFF, 0xFFFF}})
    EXPECT_EQ(xmConvRGB565_RGBA5551(c.in), c.out) << std::hex << c.in;
  EXPECT_EQ(xmConvARGB1555_RGBA5551(0x7C00), 0x001F);
  EXPECT_EQ(xmConvARGB1555_RGBA5551(0x801F), 0xFC00);
  EXPECT_EQ(xmConvARGB4444_RGBA8888(0x1234), 0x08443322u);
  EXPECT_EQ(xmConvARGB4444_RGBA8888(0xF000), 0x7F000000u);
  EXPECT_EQ(xmConvARGB4444_RGBA8888(0xFFFF), 0x7FFFFFFFu);

  u16 t0, t1;
  xmConvYUV422_RGBA5551(0x8080, 0x8080, &t0, &t1, true);
  EXPECT_EQ(t0, 0xC210);
  EXPECT_EQ(t1, 0xC210);
  xmConvYUV422_RGBA5551(0x6480, 0x64C8, &t0, &t1, true);  // Y 100, U 128, V 200
  EXPECT_EQ(t0, 0xB0D8);                                   // channels 199, 51, 100
  EXPECT_EQ(t1, 0xB0D8);
  xmConvYUV422_RGBA5551(0x0000, 0x0080, &t0, &t1, true);   // Y 0, U 0: blue clamps to 0
  EXPECT_EQ((t0 >> 10) & 0x1F, 0);
  xmConvYUV422_RGBA5551(0xFF80, 0xFFFF, &t0, &t1, true);   // Y 255, V 255: red clamps to 255
  EXPECT_EQ(t1 & 0x1F, 0x1F);
}

// A 4x4 twiddled map whose texel k holds k lands at the decoded raster positions.
TEST(TexConv, TwiddledIndexMapEveryFormat) {
  std::vector<u16> src(16);
  for (u16 k = 0; k < 16; ++k) src[k] = static_cast<u16>(k << 11);  // RGB565 red = k
  std::vector<signed char> dst(16 * 2);
  xmTwiddle_to_PS2RGB565_RGBA5551(4, 4, dst.data(), reinterpret_cast<signed char*>(src.data()));
  auto out = Out<u16>(dst);
  for (u32 k = 0; k < 16; ++k) EXPECT_EQ(out[xmTwiddleY(k) * 4 + xmTwiddleX(k)], 0x8000 | k) << k;

  // ARGB4444: the same map into 32-bit texels.
  for (u16 k = 0; k < 16; ++k) src[k] = static_cast<u16>(k << 8);
  std::vector<signed char> dst32(16 * 4);
  xmTwiddle_to_PS2ARGB4444_RGBA8888(4, 4, dst32.data(), reinterpret_cast<signed char*>(src.data()));
  auto out32 = Out<u32>(dst32);
  for (u32 k = 0; k < 16; ++k) EXPECT_EQ(out32[xmTwiddleY(k) * 4 + xmTwiddleX(k)], k * 17) << k;

  // ARGB1555 through the dispatcher.
  for (u16 k = 0; k < 16; ++k) src[k] = static_cast<u16>(0x8000 | k);  // blue = k
  QVS_PVRHEADERDATA h = {0x0100, 4, 4};
  xmChangePvrPS2ARGB1555_RGBA5551(&h, dst.data(), reinterpret_cast<signed char*>(src.data()));
  out = Out<u16>(dst);
  for (u32 k = 0; k < 16; ++k) EXPECT_EQ(out[xmTwiddleY(k) * 4 + xmTwiddleX(k)], 0x8000 | k << 10) << k;
}

TEST(TexConv, YuvPairsTwiddledAndRaster) {
  // A 2x2 twiddled YUV texture: pairs (0,2) and (1,3) share chroma, i.e. rows of the raster.
  const u16 grey = 0x8080;
  std::vector<u16> src = {grey, 0x6480, 0x8080, 0x64C8};  // texel 1 Y=100 U=128, texel 3 Y=100 V=200
  std::vector<signed char> dst(8);
  xmTwiddle_to_PS2YUV422_RGBA5551(2, 2, dst.data(), reinterpret_cast<signed char*>(src.data()));
  auto out = Out<u16>(dst);
  EXPECT_EQ(out[0], 0xC210);  // (0,0) from pair 0/2
  EXPECT_EQ(out[1], 0xC210);  // (1,0)
  EXPECT_EQ(out[2], 0xB0D8);  // (0,1) from pair 1/3
  EXPECT_EQ(out[3], 0xB0D8);  // (1,1)

  // Rectangle: consecutive word pairs.
  std::vector<u16> rect = {0x6480, 0x64C8, grey, grey};
  xmRect_to_PS2YUV422_RGBA5551(4, 1, dst.data(), reinterpret_cast<signed char*>(rect.data()));
  out = Out<u16>(dst);
  EXPECT_EQ(out[0], 0xB0D8);
  EXPECT_EQ(out[1], 0xB0D8);
  EXPECT_EQ(out[2], 0xC210);
}

TEST(TexConv, VqBlocksAndCodebook) {
  // Entry 0 = a, b, c, d; every index 0: each 2x2 block is a c / b d.
  std::vector<u8> src(2048 + 16, 0);
  const u16 a = 0x0001, b = 0x0002, c = 0x0003, d = 0x0004;  // RGB565 blue values
  const u16 entry0[4] = {a, b, c, d};
  std::memcpy(src.data(), entry0, 8);
  std::vector<signed char> dst(8 * 8 * 2);
  xmVQ_to_PS2RGB565_RGBA5551(8, 8, dst.data(), S(src));
  auto out = Out<u16>(dst);
  for (u32 y = 0; y < 8; y += 2) {
    for (u32 x = 0; x < 8; x += 2) {
      EXPECT_EQ(out[y * 8 + x], 0x8000 | a << 10);
      EXPECT_EQ(out[y * 8 + x + 1], 0x8000 | c << 10);
      EXPECT_EQ(out[(y + 1) * 8 + x], 0x8000 | b << 10);
      EXPECT_EQ(out[(y + 1) * 8 + x + 1], 0x8000 | d << 10);
    }
  }
  // Block b's index selects entry b; blocks are in twiddled order.
  for (u16 e = 0; e < 16; ++e) {
    const u16 texels[4] = {e, e, e, e};
    std::memcpy(src.data() + 8 * e, texels, 8);
    src[2048 + e] = static_cast<u8>(e);
  }
  xmVQ_to_PS2RGB565_RGBA5551(8, 8, dst.data(), S(src));
  out = Out<u16>(dst);
  for (u32 blk = 0; blk < 16; ++blk) {
    EXPECT_EQ(out[2 * xmTwiddleY(blk) * 8 + 2 * xmTwiddleX(blk)], 0x8000 | blk << 10) << blk;
  }
}

TEST(TexConv, SmallVqCodebookSizes) {
  EXPECT_EQ(xmSmallVQCodebookSize(16, false), 128u);
  EXPECT_EQ(xmSmallVQCodebookSize(32, false), 256u);
  EXPECT_EQ(xmSmallVQCodebookSize(32, true), 512u);
  EXPECT_EQ(xmSmallVQCodebookSize(64, false), 1024u);
  EXPECT_EQ(xmSmallVQCodebookSize(64, true), 2048u);
  EXPECT_EQ(xmSmallVQCodebookSize(8, false), 2048u);
  // A 32-wide small VQ finds its indices 256 bytes in: index 1 there selects entry 1.
  std::vector<u8> src(256 + 256, 0);
  const u16 e1[4] = {0x1F, 0x1F, 0x1F, 0x1F};
  std::memcpy(src.data() + 8, e1, 8);
  src[256] = 1;
  std::vector<signed char> dst(32 * 32 * 2);
  xmSVQ_to_PS2RGB565_RGBA5551(32, 32, dst.data(), S(src));
  EXPECT_EQ(Out<u16>(dst)[0], 0xFC00);
  EXPECT_EQ(Out<u16>(dst)[2], 0x8000);
}

// Source chain levels 1 ... W smallest first; each level filled with its width as RGB565 blue.
std::vector<u8> TwiddledChain(u32 w, u32 lead) {
  std::vector<u8> src(lead, 0);
  for (u32 wl = 1; wl <= w; wl *= 2) {
    std::vector<u16> level(wl * wl, static_cast<u16>(wl & 0x1F ? wl & 0x1F : 0x1F));
    auto bytes = texfix::Bytes16(level);
    src.insert(src.end(), bytes.begin(), bytes.end());
  }
  return src;
}

TEST(TexConv, MipmapChainOffsets) {
  auto src = TwiddledChain(256, 2);
  std::vector<signed char> dst(174720 + 64, 0x55);
  QVS_PVRHEADERDATA h = {0x0201, 256, 256};
  xmChangePvrPS2RGB565_RGBA5551(&h, dst.data(), S(src));
  const u32 offsets[] = {0, 131072, 163840, 172032, 174080, 174592};
  u32 wl = 256;
  for (u32 off : offsets) {
    u16 first, last;
    std::memcpy(&first, dst.data() + off, 2);
    std::memcpy(&last, dst.data() + off + wl * wl * 2 - 2, 2);
    const u16 want = xmConvRGB565_RGBA5551(static_cast<u16>(wl & 0x1F ? wl & 0x1F : 0x1F));
    EXPECT_EQ(first, want) << wl;
    EXPECT_EQ(last, want) << wl;
    wl /= 2;
  }
  EXPECT_EQ(dst[174720], 0x55);  // nothing past the chain

  // The second twiddled form starts 6 bytes in; a 4-wide chain keeps only its top level.
  auto small = TwiddledChain(4, 6);
  std::vector<signed char> dst4(32 + 8, 0x55);
  h = {0x1201, 4, 4};
  xmChangePvrPS2RGB565_RGBA5551(&h, dst4.data(), S(small));
  auto out = Out<u16>(dst4);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(out[i], xmConvRGB565_RGBA5551(4)) << i;
  EXPECT_EQ(dst4[32], 0x55);
}

TEST(TexConv, TwiddledRectangleTiles) {
  // 16x8: two 8x8 tiles side by side; 8x16: one below the other.
  for (int wide = 0; wide < 2; ++wide) {
    const u32 w = wide ? 16 : 8, h = wide ? 8 : 16;
    std::vector<u16> src;
    for (u16 tile = 0; tile < 2; ++tile) {
      std::vector<u16> raster(64);
      for (u32 i = 0; i < 64; ++i) raster[i] = static_cast<u16>((tile + 1) << 11 | i);
      auto tw = texfix::Twiddle16(raster, 8);
      src.insert(src.end(), tw.begin(), tw.end());
    }
    std::vector<signed char> dst(w * h * 2);
    xmTwiddleRe_to_PS2ARGB1555_RGBA5551(static_cast<s32>(w), static_cast<s32>(h), dst.data(),
                                        reinterpret_cast<signed char*>(src.data()));
    auto out = Out<u16>(dst);
    for (u32 y = 0; y < h; ++y) {
      for (u32 x = 0; x < w; ++x) {
        const u32 tile = wide ? x / 8 : y / 8;
        const u16 raw = static_cast<u16>((tile + 1) << 11 | ((y % 8) * 8 + x % 8));
        ASSERT_EQ(out[y * w + x], xmConvARGB1555_RGBA5551(raw)) << w << "x" << h << " " << x << "," << y;
      }
    }
  }
}

TEST(TexConv, PalettisedReorder) {
  // 4-bit, 8x4: two 4x4 tiles; every index is (x + 2y) & 15.
  const u32 w = 8, h = 4;
  std::vector<u8> src;
  for (u32 tile = 0; tile < 2; ++tile) {
    std::vector<u8> raster(16);
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 4; ++x) raster[y * 4 + x] = static_cast<u8>((tile * 4 + x + 2 * y) & 15);
    auto tw = texfix::Twiddle4(raster, 4);
    src.insert(src.end(), tw.begin(), tw.end());
  }
  std::vector<signed char> dst(w * h / 2);
  xmPalette4_to_PS2CLUT4(w, h, dst.data(), S(src), 0);
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) {
      const u8 byte = static_cast<u8>(dst[(y * w + x) / 2]);
      EXPECT_EQ((x & 1) ? byte >> 4 : byte & 15, (x + 2 * y) & 15) << x << "," << y;
    }
  }
  // 8-bit 4x4: indices kept, twiddled order undone.
  std::vector<u8> raster(16);
  for (u32 i = 0; i < 16; ++i) raster[i] = static_cast<u8>(200 + i);
  auto tw = texfix::Twiddle8(raster, 4);
  std::vector<signed char> dst8(16);
  xmPalette8_to_PS2CLUT8(4, 4, dst8.data(), S(tw), 0);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(static_cast<u8>(dst8[i]), 200 + i);
}

TEST(TexConv, UnknownLayoutWritesNothing) {
  std::vector<u8> src(64, 0xFF);
  for (u32 layout : {0x0Au, 0x0Cu}) {
    std::vector<signed char> dst(32, 0x11);
    QVS_PVRHEADERDATA h = {layout << 8 | 1, 4, 4};
    xmChangePvrPS2RGB565_RGBA5551(&h, dst.data(), S(src));
    for (signed char c : dst) EXPECT_EQ(c, 0x11);
  }
}

TEST(TexConv, Halving) {
  // 16-bit 2x2: (3 t00 + t10 + t01 + t11) / 6 per field; alpha 1,1,1,0 gives 0.
  const u16 t[4] = {0x8000 | 10, 0x8000 | 4, 0x8000 | 5, 0x0000 | 7};  // (0,0) (1,0) (0,1) (1,1)
  std::vector<signed char> img(8);
  std::memcpy(img.data(), t, 8);
  xmTextureHalfSize(2, 2, img.data(), img.data(), 2, 0);
  u16 r;
  std::memcpy(&r, img.data(), 2);
  EXPECT_EQ(r & 0x1F, (3 * 10 + 4 + 5 + 7) / 6);
  EXPECT_EQ(r >> 15, 0);

  // 32-bit 2x2 box: red 10, 11, 12, 13 gives 11.
  const u32 t32[4] = {10, 11, 12, 13};
  std::vector<signed char> img32(16);
  std::memcpy(img32.data(), t32, 16);
  xmTextureHalfSize(2, 2, img32.data(), img32.data(), 0, 0);
  u32 r32;
  std::memcpy(&r32, img32.data(), 4);
  EXPECT_EQ(r32 & 0xFF, 11u);

  // In place over a larger image equals a separate destination.
  std::vector<u16> big(16 * 16);
  for (u32 i = 0; i < big.size(); ++i) big[i] = static_cast<u16>(i * 2654435761u >> 16);
  std::vector<signed char> a(big.size() * 2), b(big.size() / 4 * 2);
  std::memcpy(a.data(), big.data(), a.size());
  xmTextureHalfSizeNoMipMap16(16, 16, b.data(), a.data());
  xmTextureHalfSizeNoMipMap16(16, 16, a.data(), a.data());
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), b.size()));
}

}  // namespace
