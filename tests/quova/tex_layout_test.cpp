// Every source layout in every 16-bit pixel format through the per-format dispatchers, the
// mipmapped VQ, small-VQ and palettised chains, and the halving of GS mipmap chains.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quova/qv_texture.h"
#include "quova/xm_texture.h"
#include "support/formats/texture_builder.h"

namespace {

signed char* S(std::vector<u8>& v) { return reinterpret_cast<signed char*>(v.data()); }

using Dispatcher = void (*)(QVS_PVRHEADERDATA*, signed char*, signed char*);

// One source pixel format: its dispatcher and the GS texel that the source word 0x7BEF (YUV422:
// 0x64C8, Y 100 with U = V = 200) becomes. YUV422 rounds in every layout but VQ, whose decoder
// truncates: blue 224.25 against 223.75 tells them apart.
struct Format {
  const char* name;
  u32 code;
  Dispatcher dispatch;
  u16 word;
  u32 bytes;  // GS texel size
  u32 texel;  // from the twiddled, rectangle and stride layouts
  u32 vq_texel;
};

const Format kFormats[] = {
    {"ARGB1555", 0, xmChangePvrPS2ARGB1555_RGBA5551, 0x7BEF, 2, 0x3FFE, 0x3FFE},
    {"RGB565", 1, xmChangePvrPS2RGB565_RGBA5551, 0x7BEF, 2, 0xBDEF, 0xBDEF},
    {"ARGB4444", 2, xmChangePvrPS2ARGB4444_RGBA8888, 0x7BEF, 4, 0x3BFFEEBB, 0x3BFFEEBB},
    {"YUV422", 3, xmChangePvrPS2YUV422_RGBA5551, 0x64C8, 2, 0xF078, 0xEC78},
};

struct Layout {
  u32 code;
  u32 w, h;
  bool vq;
};

// Square, rectangular and mipmapped shapes of each layout the dispatchers handle.
const Layout kLayouts[] = {
    {0x01, 8, 8, false},   {0x02, 16, 16, false}, {0x12, 16, 16, false}, {0x03, 8, 8, true},
    {0x04, 16, 16, true},  {0x10, 32, 32, true},  {0x11, 32, 32, true},  {0x09, 16, 4, false},
    {0x0B, 8, 16, false},  {0x0D, 32, 8, false},  {0x0D, 4, 16, false},
};

// A source image whose every texel word is `word`; mipmap chains lead with 0xA5 bytes, which a
// wrong start would read as texels. VQ codebooks hold the word in every entry, indices vary.
std::vector<u8> UniformSource(const Layout& l, u32 type, u16 word) {
  std::vector<u8> src(qvCalcSourceTextureSize(l.w, l.h, type), 0);
  u32 lead = l.code == 0x02 ? 2 : l.code == 0x12 ? 6 : 0;
  for (u32 i = 0; i < lead; ++i) src[i] = 0xA5;
  if (!l.vq) {
    for (size_t i = lead; i + 1 < src.size(); i += 2) std::memcpy(&src[i], &word, 2);
    return src;
  }
  const u32 book = l.code == 0x03 || l.code == 0x04 ? 2048 : xmSmallVQCodebookSize(l.w, l.code == 0x11);
  for (u32 i = 0; i < book; i += 2) std::memcpy(&src[i], &word, 2);
  const u32 entries = book / 8;
  for (size_t i = book; i < src.size(); ++i) src[i] = static_cast<u8>((i * 7) % entries);
  return src;
}

TEST(TexLayout, EveryLayoutInEveryFormat) {
  for (const Format& f : kFormats) {
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(testing::Message() << f.name << " layout 0x" << std::hex << l.code << std::dec << " " << l.w
                                      << "x" << l.h);
      const u32 type = l.code << 8 | f.code;
      std::vector<u8> src = UniformSource(l, type, f.word);
      const u32 size = qvCalcTextureSizePS2(l.w, l.h, type);
      std::vector<u8> dst(size + 16, 0x5A);
      QVS_PVRHEADERDATA h = {type, static_cast<u16>(l.w), static_cast<u16>(l.h)};
      f.dispatch(&h, S(dst), S(src));
      // Every texel of the GS image (every level of a chain) is written, nothing past it.
      const u32 want = l.vq ? f.vq_texel : f.texel;
      for (u32 at = 0; at < size; at += f.bytes) {
        u32 got = 0;
        std::memcpy(&got, &dst[at], f.bytes);
        ASSERT_EQ(got, want) << "byte " << at;
      }
      for (u32 at = size; at < dst.size(); ++at) ASSERT_EQ(dst[at], 0x5A) << "byte " << at;
    }
  }
}

// Mipmapped VQ: one codebook for all levels, index arrays of 1, 1, 4, 16 ... bytes smallest first.
// Level k's indices all select entry k, whose texels carry k; GS levels lie largest first.
TEST(TexLayout, VqMipmapChains) {
  struct Case {
    u32 layout, w, book;
    std::vector<u32> offsets;  // GS offsets of levels w, w/2 ... 8
  };
  const Case cases[] = {
      {0x04, 32, 2048, {0, 2048, 2560}},
      {0x11, 32, 512, {0, 2048, 2560}},
      {0x11, 16, 128, {0, 512}},
      {0x11, 64, 2048, {0, 8192, 10240, 10752}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.layout << std::dec << " " << c.w);
    std::vector<u8> src(c.book, 0);
    for (u16 e = 0; e < c.book / 8; ++e) {
      const u16 t[4] = {e, e, e, e};
      std::memcpy(&src[8 * e], t, 8);
    }
    u32 k = 0;
    for (u32 wl = 1; wl <= c.w; wl *= 2, ++k) src.insert(src.end(), VQ_INDEX_SIZE[k], static_cast<u8>(k));
    ASSERT_EQ(src.size(), qvCalcSourceTextureSize(c.w, c.w, c.layout << 8 | 1));
    std::vector<u8> dst(qvCalcTextureSizePS2(c.w, c.w, c.layout << 8 | 1), 0);
    QVS_PVRHEADERDATA h = {c.layout << 8 | 1, static_cast<u16>(c.w), static_cast<u16>(c.w)};
    xmChangePvrPS2RGB565_RGBA5551(&h, S(dst), S(src));
    u32 wl = c.w, level = k - 1;
    for (u32 off : c.offsets) {
      for (u32 i = 0; i < wl * wl; ++i) {
        u16 t;
        std::memcpy(&t, &dst[off + 2 * i], 2);
        ASSERT_EQ(t, 0x8000 | level << 10) << "level " << wl << " texel " << i;
      }
      wl /= 2;
      --level;
    }
  }
}

// Palettised chains: 4-bit levels of wl*wl/2 bytes (1 for 1x1) after one lead byte, 8-bit levels
// of wl*wl bytes after three; indices of level k are k.
TEST(TexLayout, PalettisedMipmapChains) {
  for (bool eight : {false, true}) {
    SCOPED_TRACE(eight ? "8-bit" : "4-bit");
    const u32 w = 16;
    std::vector<u8> src(eight ? 3 : 1, 0xEE);
    u32 k = 0;
    for (u32 wl = 1; wl <= w; wl *= 2, ++k) {
      const u32 bytes = eight ? wl * wl : (wl == 1 ? 1 : wl * wl / 2);
      src.insert(src.end(), bytes, static_cast<u8>(eight ? k : k | k << 4));
    }
    const u32 type = (eight ? 0x08u : 0x06u) << 8 | 1;
    ASSERT_EQ(src.size(), qvCalcSourceTextureSize(w, w, type));
    std::vector<u8> dst(qvCalcTextureSizePS2(w, w, type), 0x77);
    if (eight) {
      xmPalette8MM_to_PS2CLUT8(w, w, S(dst), S(src), 0);
    } else {
      xmPalette4MM_to_PS2CLUT4(w, w, S(dst), S(src), 0);
    }
    // GS chain: level 16 at 0, level 8 right after it (levels 4 to 1 are not kept).
    const u32 top = eight ? 256 : 128, next = eight ? 64 : 32;
    for (u32 i = 0; i < top; ++i) ASSERT_EQ(dst[i], eight ? 4 : 0x44) << i;
    for (u32 i = top; i < top + next; ++i) ASSERT_EQ(dst[i], eight ? 3 : 0x33) << i;
  }
}

// Halving a GS chain: each level halved into the next smaller chain, in place as the texture
// converter does. Flat levels stay flat; the levels land at the half-size chain's offsets.
TEST(TexLayout, HalvingMipmapChains) {
  for (u32 texel : {2u, 4u}) {
    SCOPED_TRACE(texel);
    const u32 w = 32;
    const u32 bits = texel * 8;
    std::vector<u8> img(xmCalcTextureSizePS2MM(w, w, bits, 0), 0);
    const u32 values[3] = {0x1234, 0x4321, 0x7777};  // levels 32, 16, 8
    u32 wl = w;
    for (u32 lv = 0; lv < 3; ++lv, wl /= 2) {
      const u32 off = xmCalcTextureSizePS2MM(w, w, bits, wl);
      for (u32 i = 0; i < wl * wl; ++i) std::memcpy(&img[off + texel * i], &values[lv], texel);
    }
    xmTextureHalfSize(static_cast<s32>(w), static_cast<s32>(w), S(img), S(img), texel == 2 ? 2 : 0, 1);
    // The half-size chain: 16 at 0 and 8 at 16*16*texel.
    wl = w / 2;
    for (u32 lv = 0; lv < 2; ++lv, wl /= 2) {
      const u32 off = xmCalcTextureSizePS2MM(w / 2, w / 2, bits, wl);
      for (u32 i = 0; i < wl * wl; ++i) {
        u32 got = 0;
        std::memcpy(&got, &img[off + texel * i], texel);
        ASSERT_EQ(got, values[lv]) << "level " << wl << " texel " << i;
      }
    }
  }
}

}  // namespace
