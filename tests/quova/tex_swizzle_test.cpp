// GS block and page swizzles, and the round trip through the software GS: textures converted,
// swizzled, sent as PSMCT32 images and read back texel by texel in their own storage mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "quova/qv_texture.h"
#include "quova/sy.h"
#include "quova/xm_texture.h"
#include "support/formats/texture_builder.h"

namespace {

signed char* S(std::vector<u8>& v) { return reinterpret_cast<signed char*>(v.data()); }
u32 Word(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(TexSwizzle, Block16) {
  std::vector<u8> in(256), out(256);
  for (u32 i = 0; i < 128; ++i) {
    const u16 t = static_cast<u16>(0x1000 + i);
    std::memcpy(&in[2 * i], &t, 2);
  }
  xmBlockConv16to32(in.data(), out.data());
  for (u32 r = 0; r < 8; ++r)
    for (u32 m = 0; m < 8; ++m)
      EXPECT_EQ(Word(&out[r * 32 + m * 4]), (0x1000 + r * 16 + m) | (0x1000 + r * 16 + m + 8) << 16) << r << "," << m;
}

TEST(TexSwizzle, Block8) {
  std::vector<u8> in(256), out(256);
  for (u32 r = 0; r < 16; ++r)
    for (u32 c = 0; c < 16; ++c) in[r * 16 + c] = static_cast<u8>(r << 4 | c);
  xmBlockConv8to32(in.data(), out.data());
  auto rc = [](u32 r, u32 c) { return r << 4 | c; };
  EXPECT_EQ(Word(&out[0]), rc(0, 0) | rc(2, 4) << 8 | rc(0, 8) << 16 | rc(2, 12) << 24);
  EXPECT_EQ(Word(&out[16]), rc(0, 4) | rc(2, 0) << 8 | rc(0, 12) << 16 | rc(2, 8) << 24);
  EXPECT_EQ(Word(&out[2 * 32]), rc(4, 4) | rc(6, 0) << 8 | rc(4, 12) << 16 | rc(6, 8) << 24);
  // Every input byte lands exactly once.
  std::vector<int> seen(256, 0);
  for (u8 b : out) ++seen[b];
  for (int n : seen) EXPECT_EQ(n, 1);
}

TEST(TexSwizzle, Block4) {
  std::vector<u8> in(256, 0), out(256);
  const u32 pos[8][2] = {{0, 0}, {2, 4}, {0, 8}, {2, 12}, {0, 16}, {2, 20}, {0, 24}, {2, 28}};
  for (u32 n = 0; n < 8; ++n) {
    const u32 r = pos[n][0], t = pos[n][1];
    in[r * 16 + t / 2] |= static_cast<u8>((n + 1) << ((t & 1) * 4));
  }
  xmBlockConv4to32(in.data(), out.data());
  EXPECT_EQ(Word(&out[0]), 0x87654321u);
  for (u32 i = 4; i < 256; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(TexSwizzle, PagePlacesBlocks) {
  // The 16-bit block at block column 1 of block row 0 is block 2: byte 2048 of the 32-bit page.
  std::vector<u8> in(8192, 0), out(8192, 0);
  for (u32 r = 0; r < 8; ++r) in[r * 128 + 32] = static_cast<u8>(0xA0 + r);  // texel (16, r)
  xmPageConv16to32(64, 64, in.data(), out.data());
  for (u32 r = 0; r < 8; ++r) EXPECT_EQ(out[2048 + r * 256], 0xA0 + r) << r;
}

TEST(TexSwizzle, ImagesPageByPage) {
  // 128x64 16-bit: two pages side by side, each equal to its own page conversion.
  std::vector<u8> img(128 * 64 * 2), out(img.size()), page(8192), want(8192);
  for (u32 i = 0; i < img.size(); ++i) img[i] = static_cast<u8>(i * 7 + i / 256);
  ASSERT_EQ(xmConv16to32(128, 64, img.data(), out.data()), 0);
  for (u32 px = 0; px < 2; ++px) {
    for (u32 r = 0; r < 64; ++r) std::memcpy(&page[r * 128], &img[r * 256 + px * 128], 128);
    xmPageConv16to32(64, 64, page.data(), want.data());
    for (u32 r = 0; r < 32; ++r) ASSERT_EQ(0, std::memcmp(&out[r * 512 + px * 256], &want[r * 256], 256)) << px << "," << r;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmConv16to32(96, 64, img.data(), out.data()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : width is not 2^n\n");
}

QVS_PVRTHEADER Chunk(u8 col, u8 type, u16 w, u16 h) {
  QVS_PVRTHEADER c{};
  c.col = col;
  c.type = type;
  c.width = w;
  c.height = h;
  return c;
}

TEST(TexSwizzle, TextureLevelChoosesWhatToConvert) {
  std::vector<u8> tex(256 * 256 * 4);
  for (u32 i = 0; i < tex.size(); ++i) tex[i] = static_cast<u8>(i * 13 + 1);
  const std::vector<u8> orig = tex;
  // Smaller than a page, 32-bit, or a 4-bit texture narrower than 128: unchanged.
  QVS_PVRTHEADER c = Chunk(8, 0x60, 32, 32);
  EXPECT_EQ(xmConv32Texture(&c, S(tex)), 1);
  c = Chunk(9, 0x60, 256, 256);
  EXPECT_EQ(xmConv32Texture(&c, S(tex)), 1);
  c = Chunk(1, 0x62, 64, 256);
  EXPECT_EQ(xmConv32Texture(&c, S(tex)), 1);
  EXPECT_EQ(tex, orig);

  // A 256x256 16-bit chain: levels 256, 128 and 64 converted, 32, 16 and 8 left alone.
  c = Chunk(8, 0x61, 256, 256);
  EXPECT_EQ(xmConv32Texture(&c, S(tex)), 1);
  u32 off = 0;
  for (u32 w = 256; w >= 8; w /= 2) {
    const u32 bytes = w * w * 2;
    std::vector<u8> want(orig.begin() + off, orig.begin() + off + bytes);
    if (w >= 64) {
      std::vector<u8> src = want;
      xmConv16to32(static_cast<s32>(w), static_cast<s32>(w), src.data(), want.data());
    }
    EXPECT_EQ(0, std::memcmp(tex.data() + off, want.data(), bytes)) << w;
    off += bytes;
  }
  // A refused image conversion is a failure, not a converted texture.
  c = Chunk(8, 0x60, 96, 64);
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmConv16to32Texture(&c, S(tex)), -1);
  testing::internal::GetCapturedStdout();
}

// A chunk whose sizes the image conversion refuses takes no work block, so nothing is copied
// out of the texture on the strength of those sizes.
u32 g_work_blocks = 0;
void* CountingMalloc(unsigned int n) {
  ++g_work_blocks;
  return sygMallocIF.malloc(n);
}
void ForwardFree(void* p) { sygMallocIF.free(p); }

TEST(TexSwizzle, RefusedSizesTakeNoWorkBlock) {
  std::vector<u8> tex(4096, 0x3C);
  struct Case {
    u8 col, type;
    u16 w, h;
  };
  const Case cases[] = {
      {8, 0x60, 2048, 2048},  // a power of two beyond 1024
      {8, 0x60, 65535, 64},   // not a power of two: w * h * 2 would not even fit 32 bits
      {1, 0x64, 4096, 128},
      {1, 0x62, 128, 640},
  };
  SyMallocIF counting = {CountingMalloc, ForwardFree, nullptr, nullptr};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{k.type} << std::dec << " " << k.w << "x" << k.h);
    g_work_blocks = 0;
    QVS_PVRTHEADER c = Chunk(k.col, k.type, k.w, k.h);
    SyMallocIF* old = syMallocChangeIF(&counting);
    testing::internal::CaptureStdout();
    const s32 r = xmConv32Texture(&c, S(tex));
    const std::string out = testing::internal::GetCapturedStdout();
    syMallocChangeIF(old);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(out, "Error : width is not 2^n\n");
    EXPECT_EQ(g_work_blocks, 0u);
    for (u8 b : tex) ASSERT_EQ(b, 0x3C);
  }
}

// ---------------------------------------------------------------------------------------------
// Round trip through the software GS.

constexpr u32 kBp = 0x2000;  // GS block address of the test texture

// Sends a w x h PSMCT32 image to kBp with buffer width bw through GIF path 3.
void UploadPsmct32(const u8* data, u32 bytes, u32 w, u32 h, u32 bw) {
  const u32 qwc = bytes / 16;
  std::vector<u128> pkt;
  pkt.push_back(gs::MakeGifTag(4, false, false, 0, gs::kPacked, 1, gs::kDescAD));
  pkt.push_back({u64{kBp} << 32 | u64{bw} << 48 | u64{gs::PSMCT32} << 56, gs::BITBLTBUF});
  pkt.push_back({0, gs::TRXPOS});
  pkt.push_back({u64{w} | u64{h} << 32, gs::TRXREG});
  pkt.push_back({0, gs::TRXDIR});
  pkt.push_back(gs::MakeGifTag(qwc, true, false, 0, gs::kImage, 0, 0));
  const size_t at = pkt.size();
  pkt.resize(at + qwc);
  std::memcpy(&pkt[at], data, bytes);
  gs::GifTransfer(3, pkt.data(), static_cast<u32>(pkt.size()));
}

struct RoundTrip {
  const char* what;
  u8 col, type;  // source
  u32 w, h;
  u32 psm;       // GS storage mode read back
};

// Source texel (x, y) of each fixture: an index or a colour that differs across the texture.
u32 Index(u32 x, u32 y, u32 mask) { return (x * 7 + y * 13 + (x >> 3) * (y >> 2)) & mask; }

TEST(TexSwizzle, RoundTripThroughTheGs) {
  const RoundTrip cases[] = {
      {"8-bit 128x64", 1, 0x07, 128, 64, gs::PSMT8},
      {"8-bit 256x128", 1, 0x07, 256, 128, gs::PSMT8},
      {"4-bit 128x128", 1, 0x05, 128, 128, gs::PSMT4},
      {"4-bit 256x128", 1, 0x05, 256, 128, gs::PSMT4},
      {"16-bit 64x64", 1, 0x01, 64, 64, gs::PSMCT16},
      {"16-bit 128x128", 0, 0x01, 128, 128, gs::PSMCT16},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    gs::Reset();
    const u32 side = c.w < c.h ? c.w : c.h;
    texfix::PvrFile f;
    f.col = c.col;
    f.type = c.type;
    f.width = static_cast<u16>(c.w);
    f.height = static_cast<u16>(c.h);
    std::vector<u16> raster16(c.w * c.h);
    for (u32 tile = 0; tile < c.w * c.h / (side * side); ++tile) {
      std::vector<u8> r8(side * side);
      std::vector<u16> r16(side * side);
      for (u32 y = 0; y < side; ++y) {
        for (u32 x = 0; x < side; ++x) {
          const u32 gx = c.w > c.h ? tile * side + x : x, gy = c.w > c.h ? y : tile * side + y;
          r8[y * side + x] = static_cast<u8>(Index(gx, gy, c.type == 0x05 ? 0xF : 0xFF));
          r16[y * side + x] = static_cast<u16>(Index(gx, gy, 0xFFFF) * 0x9E37 + gy);
          raster16[gy * c.w + gx] = r16[y * side + x];
        }
      }
      std::vector<u8> part = c.type == 0x05 ? texfix::Twiddle4(r8, side)
                             : c.type == 0x07 ? texfix::Twiddle8(r8, side)
                                              : texfix::Bytes16(texfix::Twiddle16(r16, side));
      f.image.insert(f.image.end(), part.begin(), part.end());
    }
    auto file = f.Build();
    const u32 type = u32{c.type} << 8 | c.col;
    std::vector<u8> dst(qvCalcTextureSizePS2(c.w, c.h, type) + 32);
    ASSERT_EQ(qvChangePvrPS2Tex(S(dst), S(file), nullptr, static_cast<u32>(file.size())), 1);

    // The swizzled image is a PSMCT32 image of whole 64x32 pages.
    const u32 pw = c.psm == gs::PSMCT16 ? 64 : 128, ph = c.psm == gs::PSMT8 ? 64 : c.psm == gs::PSMT4 ? 128 : 64;
    const u32 across = c.w / pw, down = c.h / ph;
    const u32 bytes = static_cast<u32>(dst.size() - 32);
    ASSERT_EQ(bytes, across * down * 8192);
    UploadPsmct32(dst.data() + 32, bytes, across * 64, down * 32, across);

    for (u32 y = 0; y < c.h; ++y) {
      for (u32 x = 0; x < c.w; ++x) {
        const u32 got = gs::ReadPixel(c.psm, kBp, c.w / 64, x, y);
        u32 want;
        if (c.psm == gs::PSMCT16) {
          want = c.col == 1 ? xmConvRGB565_RGBA5551(raster16[y * c.w + x]) : xmConvARGB1555_RGBA5551(raster16[y * c.w + x]);
        } else {
          want = Index(x, y, c.psm == gs::PSMT4 ? 0xF : 0xFF);
        }
        ASSERT_EQ(got, want) << x << "," << y;
      }
    }
  }
}

}  // namespace
