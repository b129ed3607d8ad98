// GS local memory: page, block and column layouts checked by uploading small-texel images as
// page-swizzled PSMCT32 data and reading them back in their own format, plus transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "support/formats/texture_builder.h"

namespace {

// ---- The game's way of uploading small texels: rearrange each page into PSMCT32 order.
constexpr u8 kBlockTable16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                                    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr u8 kBlockTable8[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
                                   {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr u8 kIndex32H[32] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3,
                              4, 5, 4, 5, 6, 7, 6, 7, 4, 5, 4, 5, 6, 7, 6, 7};
constexpr u8 kIndex32V[32] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3,
                              0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

// Texel accessors for a raster image of `bits` per texel.
u32 GetTexel(const std::vector<u8>& img, u32 w, u32 bits, u32 x, u32 y) {
  size_t i = size_t(y) * w + x;
  if (bits == 4) return (img[i / 2] >> ((i & 1) * 4)) & 15;
  if (bits == 8) return img[i];
  return img[i * 2] | (img[i * 2 + 1] << 8);
}

// Converts one block (16x8, 16x16 or 32x16 texels at (bx, by) of the image) into 64 words.
void ConvertBlock(const std::vector<u8>& img, u32 w, u32 bits, u32 bx, u32 by, u32 out[64]) {
  std::memset(out, 0, 256);
  for (u32 q = 0; q < 4; ++q)
    for (u32 j = 0; j < 2; ++j)
      for (u32 m = 0; m < 8; ++m) {
        u32& word = out[(2 * q + j) * 8 + m];
        if (bits == 16) {
          word = GetTexel(img, w, 16, bx + m, by + 2 * q + j) | (GetTexel(img, w, 16, bx + m + 8, by + 2 * q + j) << 16);
          continue;
        }
        u32 k = m % 4, s = (m / 4) ^ (q % 2);
        u32 r0 = by + 4 * q + j, r1 = r0 + 2;
        if (bits == 8) {
          word = GetTexel(img, w, 8, bx + k + 4 * s, r0) | (GetTexel(img, w, 8, bx + k + 4 * (1 - s), r1) << 8) |
                 (GetTexel(img, w, 8, bx + k + 4 * s + 8, r0) << 16) |
                 (GetTexel(img, w, 8, bx + k + 4 * (1 - s) + 8, r1) << 24);
        } else {
          for (u32 n = 0; n < 8; ++n) {
            u32 t = (n % 2 == 0) ? GetTexel(img, w, 4, bx + k + 4 * s + 8 * (n / 2), r0)
                                 : GetTexel(img, w, 4, bx + k + 4 * (1 - s) + 8 * ((n - 1) / 2), r1);
            word |= t << (4 * n);
          }
        }
      }
}

// Whole image to PSMCT32 order: each page becomes one 64x32 page of 32-bit texels.
std::vector<u32> ConvertTo32(const std::vector<u8>& img, u32 w, u32 h, u32 bits, u32* out_w) {
  u32 pw = bits == 16 ? 64 : 128, ph = bits == 4 ? 128 : 64;
  u32 bw = bits == 4 ? 32 : 16, bh = bits == 16 ? 8 : 16;
  u32 cols = bits == 8 ? 8 : 4, rows = bits == 8 ? 4 : 8;
  u32 across = w / pw, down = h / ph;
  *out_w = across * 64;
  std::vector<u32> out(size_t(across) * 64 * down * 32);
  for (u32 py = 0; py < down; ++py)
    for (u32 px = 0; px < across; ++px)
      for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < cols; ++c) {
          u32 n = bits == 8 ? kBlockTable8[r][c] : kBlockTable16[r][c];
          u32 blk[64];
          ConvertBlock(img, w, bits, px * pw + c * bw, py * ph + r * bh, blk);
          for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x)
              out[size_t(py * 32 + kIndex32V[n] * 8 + y) * *out_w + px * 64 + kIndex32H[n] * 8 + x] = blk[y * 8 + x];
        }
  return out;
}

// ---- Host-to-local through the GIF: BITBLTBUF/TRXPOS/TRXREG/TRXDIR by A+D, then IMAGE data.
void Upload(u32 psm, u32 dbp, u32 dbw, u32 x, u32 y, u32 w, u32 h, const void* data, size_t bytes) {
  size_t qwc = (bytes + 15) / 16;
  std::vector<u128> pk(6 + qwc);
  pk[0] = gs::MakeGifTag(4, false, false, 0, gs::kPacked, 1, gs::kDescAD);
  pk[1] = {(u64{dbp} << 32) | (u64{dbw} << 48) | (u64{psm} << 56), gs::BITBLTBUF};
  pk[2] = {(u64{x} << 32) | (u64{y} << 48), gs::TRXPOS};
  pk[3] = {w | (u64{h} << 32), gs::TRXREG};
  pk[4] = {0, gs::TRXDIR};
  pk[5] = gs::MakeGifTag(u32(qwc), true, false, 0, gs::kImage, 0, 0);
  std::memcpy(&pk[6], data, bytes);
  gs::GifTransfer(3, pk.data(), u32(pk.size()));
}

struct SwizzleCase {
  const char* name;
  u32 psm, bits, w, h;
};

TEST(GsMemory, SmallTexelsUploadedAsSwizzledCt32ReadBackNatively) {
  const SwizzleCase cases[] = {
      {"PSMT8", gs::PSMT8, 8, 256, 128},
      {"PSMT4", gs::PSMT4, 4, 256, 256},
      {"PSMCT16", gs::PSMCT16, 16, 128, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gs::Reset();
    std::vector<u8> img(size_t(c.w) * c.h * c.bits / 8);
    u32 seed = 12345;
    for (auto& b : img) b = u8((seed = seed * 1103515245u + 12345u) >> 16);
    u32 w32 = 0;
    std::vector<u32> conv = ConvertTo32(img, c.w, c.h, c.bits, &w32);
    const u32 tbp = 64, tbw = c.w / 64;
    Upload(gs::PSMCT32, tbp, w32 / 64, 0, 0, w32, u32(conv.size() / w32), conv.data(), conv.size() * 4);
    u32 bad = 0;
    for (u32 y = 0; y < c.h; ++y)
      for (u32 x = 0; x < c.w; ++x)
        if (gs::ReadPixel(c.psm, tbp, tbw, x, y) != GetTexel(img, c.w, c.bits, x, y) && bad++ < 5)
          ADD_FAILURE() << "texel " << x << "," << y;
    EXPECT_EQ(bad, 0u);
  }
}

// Where the GS keeps single small texels of one page written as PSMCT32, worked out from its
// block orders (the same 8 x 4 arrangement of blocks for PSMT8 and PSMCT32, 4 x 8 for PSMT4 and
// PSMCT16), the PSMCT32 column words (0 1 4 5 8 9 12 13 / 2 3 6 7 ...) and the PSMT8 column bytes
// (0 4 16 20 32 36 48 52 2 6 ... on the first row, 33 37 ... on the third). This anchors the
// page conversion the other test uses, and the read-back, to the hardware's layout.
TEST(GsMemory, SingleSmallTexelsLandAtTheHardwaresPositions) {
  struct Anchor {
    u32 x, y;             // the texel
    u32 x32, y32, shift;  // its PSMCT32 pixel and bit position
  };
  struct Format {
    const char* name;
    u32 psm, bits, w, h;  // one page of the format
    std::vector<Anchor> anchors;
  };
  // T8: first texel, next word, byte 2 of word 0, row 2 at byte 33, blocks 1 and 2.
  // CT16: next texel, high half of word 0, row 1, block 2. T4: next texel, block 2.
  const Format kFormats[] = {
      {"PSMT8", gs::PSMT8, 8, 128, 64,
       {{0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {8, 0, 0, 0, 16}, {0, 2, 4, 0, 8}, {16, 0, 8, 0, 0}, {0, 16, 0, 8, 0}}},
      {"PSMCT16", gs::PSMCT16, 16, 64, 64, {{1, 0, 1, 0, 0}, {8, 0, 0, 0, 16}, {0, 1, 0, 1, 0}, {16, 0, 0, 8, 0}}},
      {"PSMT4", gs::PSMT4, 4, 128, 128, {{1, 0, 1, 0, 0}, {32, 0, 0, 8, 0}}},
  };
  for (const Format& f : kFormats) {
    for (const Anchor& a : f.anchors) {
      SCOPED_TRACE(testing::Message() << f.name << " texel " << a.x << "," << a.y);
      const u32 value = f.bits == 16 ? 0xBEEF : f.bits == 8 ? 0xA5 : 0x9;
      std::vector<u8> img(size_t(f.w) * f.h * f.bits / 8);
      const size_t i = size_t(a.y) * f.w + a.x;
      if (f.bits == 4) img[i / 2] = u8(value << ((i & 1) * 4));
      if (f.bits == 8) img[i] = u8(value);
      if (f.bits == 16) {
        img[i * 2] = u8(value);
        img[i * 2 + 1] = u8(value >> 8);
      }
      u32 w32 = 0;
      std::vector<u32> conv = ConvertTo32(img, f.w, f.h, f.bits, &w32);
      ASSERT_EQ(w32, 64u);
      for (size_t k = 0; k < conv.size(); ++k)
        EXPECT_EQ(conv[k], k == size_t(a.y32) * 64 + a.x32 ? value << a.shift : 0u) << k;
      gs::Reset();
      Upload(gs::PSMCT32, 0, 1, 0, 0, 64, 32, conv.data(), conv.size() * 4);
      EXPECT_EQ(gs::ReadPixel(f.psm, 0, f.w / 64, a.x, a.y), value);
    }
  }
}

// A native 8-bit texture file as the texture writer lays it out for the GS: from 128 x 64 texels
// on, its index bytes go up as PSMCT32 pixels of half the width and height, and read back as
// PSMT8 texels they give the raster image; smaller ones go up as PSMT8 in raster order. Its palette
// holds colour i at the position the GS reads for index i (bits 3 and 4 swapped).
TEST(GsMemory, NativeEightBitTexturesReadBackAsTheirRasterImage) {
  constexpr u32 kHeader = 16, kPalette = 1024;
  for (const auto& [w, h] : {std::pair<u16, u16>{128, 64}, {256, 128}, {64, 64}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    std::vector<u8> raster(size_t(w) * h);
    u32 seed = 777;
    for (auto& b : raster) b = u8((seed = seed * 1103515245u + 12345u) >> 16);
    const std::vector<u8> file = texfix::Native8(w, h, {}, raster).Build();
    ASSERT_EQ(file.size(), kHeader + kPalette + raster.size());
    const u8* indices = file.data() + kHeader + kPalette;
    gs::Reset();
    if (w >= 128 && h >= 64) {
      Upload(gs::PSMCT32, 0, w / 128, 0, 0, w / 2, h / 2, indices, raster.size());
    } else {
      Upload(gs::PSMT8, 0, w / 64, 0, 0, w, h, indices, raster.size());
    }
    u32 bad = 0;
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x)
        if (gs::ReadPixel(gs::PSMT8, 0, w / 64, x, y) != raster[size_t(y) * w + x] && bad++ < 5)
          ADD_FAILURE() << "texel " << x << "," << y;
    EXPECT_EQ(bad, 0u);
  }
  // Colours 7, 8, 16 and 24 of a palette: 8 and 16 change places, 7 and 24 stay.
  std::vector<texfix::Rgba> palette(32);
  for (u32 i = 0; i < 32; ++i) palette[i] = {u8(i), 0, 0, 0x80};
  const std::vector<u8> file = texfix::Native8(16, 16, palette, {}).Build();
  for (const auto& [position, colour] : {std::pair<u32, u8>{7, 7}, {8, 16}, {16, 8}, {24, 24}, {9, 17}}) {
    EXPECT_EQ(file[kHeader + 4 * position], colour) << "position " << position;
  }
}

TEST(GsMemory, KnownAddressesOfEachLayout) {
  struct Row {
    u32 psm, bp, bw, x, y, addr;
  };
  const Row rows[] = {
      {gs::PSMCT32, 0, 1, 1, 0, 4},            // column order 0,1,4,5...
      {gs::PSMCT32, 0, 1, 2, 0, 16},
      {gs::PSMCT32, 0, 1, 0, 1, 8},
      {gs::PSMCT32, 0, 1, 8, 0, 256},          // block 1
      {gs::PSMCT32, 0, 1, 0, 8, 512},          // block 2
      {gs::PSMCT32, 0, 2, 64, 0, 8192},        // second page of the row
      {gs::PSMCT32, 0, 1, 0, 32, 8192},        // next page row
      {gs::PSMCT32, 3, 1, 0, 0, 768},          // base pointer in blocks
      {gs::PSMZ32, 0, 1, 0, 0, 24 * 256},      // Z blocks from the other end of the page
      {gs::PSMCT16, 0, 1, 8, 0, 2},            // texel k pairs with k+8
      {gs::PSMCT16, 0, 1, 16, 0, 512},         // block 2
      {gs::PSMCT16S, 0, 1, 32, 0, 16 * 256},   // block 16
      {gs::PSMZ16, 0, 1, 0, 0, 24 * 256},
      {gs::PSMZ16S, 0, 1, 0, 16, 16 * 256},    // 16S row 2 block 8, XOR 24
      {gs::PSMT8, 0, 2, 0, 2, 33},             // odd rows of a column pair start at byte 1 + 32
      {gs::PSMT8, 0, 2, 16, 0, 256},
      {gs::PSMT4, 0, 2, 1, 0, 8},              // nibble addresses
      {gs::PSMT4, 0, 2, 32, 0, 2 * 512},       // block 2
  };
  for (const auto& r : rows)
    EXPECT_EQ(gs::PixelAddress(r.psm, r.bp, r.bw, r.x, r.y), r.addr) << "psm " << r.psm << " at " << r.x << "," << r.y;
}

TEST(GsMemory, HighBitFormatsShareTheCt32Word) {
  gs::Reset();
  gs::WritePixel(gs::PSMCT32, 0, 1, 3, 5, 0x11223344);
  gs::WritePixel(gs::PSMCT24, 0, 1, 3, 5, 0xaabbccdd);  // keeps the top byte
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 1, 3, 5), 0x11bbccddu);
  gs::WritePixel(gs::PSMT8H, 0, 1, 3, 5, 0x7e);
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 1, 3, 5), 0x7ebbccddu);
  gs::WritePixel(gs::PSMT4HL, 0, 1, 3, 5, 0x3);
  gs::WritePixel(gs::PSMT4HH, 0, 1, 3, 5, 0xc);
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 1, 3, 5), 0xc3bbccddu);
  EXPECT_EQ(gs::ReadPixel(gs::PSMT4HL, 0, 1, 3, 5), 0x3u);
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT24, 0, 1, 3, 5), 0xbbccddu);
}

TEST(GsMemory, TransfersPack24BitPixelsAndRoundTripThroughTheHost) {
  gs::Reset();
  // 5 x 3 PSMCT24 pixels at an odd destination: 45 bytes of packed data.
  std::vector<u8> data(48);
  for (u32 i = 0; i < 45; ++i) data[i] = u8(i * 7 + 1);
  Upload(gs::PSMCT24, 32, 2, 70, 9, 5, 3, data.data(), data.size());
  for (u32 i = 0; i < 15; ++i) {
    u32 expect = data[i * 3] | (data[i * 3 + 1] << 8) | (data[i * 3 + 2] << 16);
    EXPECT_EQ(gs::ReadPixel(gs::PSMCT24, 32, 2, 70 + i % 5, 9 + i / 5), expect) << i;
  }
  // Local-to-host of the same rectangle returns the same packed bytes.
  gs::WriteRegister(gs::BITBLTBUF, 32 | (u64{2} << 16) | (u64{gs::PSMCT24} << 24));
  gs::WriteRegister(gs::TRXPOS, 70 | (u64{9} << 16));
  gs::WriteRegister(gs::TRXREG, 5 | (u64{3} << 32));
  gs::WriteRegister(gs::TRXDIR, 1);
  u64 words[8] = {};
  EXPECT_EQ(gs::ReadTransfer(words, 8), 6u);  // 360 bits in six words
  EXPECT_EQ(std::memcmp(words, data.data(), 45), 0);
  EXPECT_EQ(gs::ReadTransfer(words, 8), 0u);
}

TEST(GsMemory, FourBitHostTransferAndLocalCopy) {
  gs::Reset();
  u8 nib[8] = {0x21, 0x43, 0x65, 0x87, 0xa9, 0xcb, 0xed, 0x0f};  // texels 1,2,3,...,15,0
  Upload(gs::PSMT4, 0, 2, 0, 0, 16, 1, nib, sizeof(nib));
  for (u32 x = 0; x < 16; ++x) EXPECT_EQ(gs::ReadPixel(gs::PSMT4, 0, 2, x, 0), (x + 1) & 15) << x;
  // Overlapping local-to-local copy one pixel right, walking right to left (DIR 2).
  for (u32 x = 0; x < 8; ++x) gs::WritePixel(gs::PSMCT32, 100, 1, x, 0, x + 10);
  gs::WriteRegister(gs::BITBLTBUF, 100 | (u64{1} << 16) | (u64{100} << 32) | (u64{1} << 48));
  gs::WriteRegister(gs::TRXPOS, (u64{1} << 32) | (u64{2} << 59));
  gs::WriteRegister(gs::TRXREG, 7 | (u64{1} << 32));
  gs::WriteRegister(gs::TRXDIR, 2);
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 100, 1, 0, 0), 10u);
  for (u32 x = 1; x < 8; ++x) EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 100, 1, x, 0), x + 9) << x;
}

// A local-to-local copy of five pixels 1..5 onto themselves moved one pixel along a row or a
// column walks the pixels in the order TRXPOS.DIR names: 0 from the upper left to the lower
// right, 1 from the lower left to the upper right, 2 from the upper right to the lower left, 3
// from the lower right to the upper left. Moved towards the end it walks from, a copy reads
// pixels it has already written and repeats the first one; walking from the other end it moves
// them whole.
TEST(GsMemory, OverlappingLocalCopiesWalkInTheDirectionDirNames) {
  struct Case {
    u32 dir;
    bool vertical;
    s32 move;  // +1: right or down, -1: left or up
    u32 after[5];
  };
  const Case cases[] = {
      {0, false, 1, {1, 1, 1, 1, 1}}, {0, false, -1, {2, 3, 4, 5, 5}}, {0, true, 1, {1, 1, 1, 1, 1}},
      {0, true, -1, {2, 3, 4, 5, 5}}, {1, false, 1, {1, 1, 1, 1, 1}}, {1, false, -1, {2, 3, 4, 5, 5}},
      {1, true, 1, {1, 1, 2, 3, 4}},  {1, true, -1, {5, 5, 5, 5, 5}}, {2, false, 1, {1, 1, 2, 3, 4}},
      {2, false, -1, {5, 5, 5, 5, 5}}, {2, true, 1, {1, 1, 1, 1, 1}}, {2, true, -1, {2, 3, 4, 5, 5}},
      {3, false, 1, {1, 1, 2, 3, 4}}, {3, false, -1, {5, 5, 5, 5, 5}}, {3, true, 1, {1, 1, 2, 3, 4}},
      {3, true, -1, {5, 5, 5, 5, 5}},
  };
  constexpr u32 kBp = 64, kX = 10, kY = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "DIR " << c.dir << (c.vertical ? " vertical " : " horizontal ") << c.move);
    gs::Reset();
    const auto at = [&](u32 i, u32* x, u32* y) {
      *x = kX + (c.vertical ? 0 : i);
      *y = kY + (c.vertical ? i : 0);
    };
    for (u32 i = 0; i < 5; ++i) {
      u32 x, y;
      at(i, &x, &y);
      gs::WritePixel(gs::PSMCT32, kBp, 1, x, y, i + 1);
    }
    // Four pixels from the first (moving forward) or the second (moving back).
    u32 sx, sy, dx, dy;
    at(c.move > 0 ? 0 : 1, &sx, &sy);
    at(c.move > 0 ? 1 : 0, &dx, &dy);
    gs::WriteRegister(gs::BITBLTBUF, kBp | (u64{1} << 16) | (u64{kBp} << 32) | (u64{1} << 48));
    gs::WriteRegister(gs::TRXPOS, sx | (u64{sy} << 16) | (u64{dx} << 32) | (u64{dy} << 48) | (u64{c.dir} << 59));
    gs::WriteRegister(gs::TRXREG, c.vertical ? 1 | (u64{4} << 32) : 4 | (u64{1} << 32));
    gs::WriteRegister(gs::TRXDIR, 2);
    for (u32 i = 0; i < 5; ++i) {
      u32 x, y;
      at(i, &x, &y);
      EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, kBp, 1, x, y), c.after[i]) << "pixel " << i;
    }
  }
}

// A transfer goes on with the rectangle, position and buffer TRXDIR started it with: BITBLTBUF,
// TRXPOS and TRXREG written while it runs (setting up the next one) move none of its pixels,
// and it still ends after its own RRW x RRH pixels, host-to-local and local-to-host.
TEST(GsMemory, TransfersKeepTheRegistersTheyStartedWith) {
  gs::Reset();
  gs::WriteRegister(gs::BITBLTBUF, (u64{64} << 32) | (u64{1} << 48) | (u64{gs::PSMCT32} << 56));
  gs::WriteRegister(gs::TRXPOS, (u64{8} << 32) | (u64{4} << 48));
  gs::WriteRegister(gs::TRXREG, 4 | (u64{2} << 32));
  gs::WriteRegister(gs::TRXDIR, 0);
  gs::WriteRegister(gs::HWREG, 0x0000000200000001ull);
  gs::WriteRegister(gs::BITBLTBUF, (u64{96} << 32) | (u64{2} << 48) | (u64{gs::PSMCT16} << 56));
  gs::WriteRegister(gs::TRXPOS, (u64{30} << 32) | (u64{20} << 48));
  gs::WriteRegister(gs::TRXREG, 1 | (u64{1} << 32));
  for (u64 i = 3; i < 11; i += 2) gs::WriteRegister(gs::HWREG, i | ((i + 1) << 32));
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 8 + i % 4, 4 + i / 4), i + 1) << i;
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 12, 4), 0u);  // the ninth and tenth words were dropped
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 8, 6), 0u);
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT16, 96, 2, 30, 20), 0u);
  // Reading the same eight pixels back, with the registers rewritten after the first word.
  gs::WriteRegister(gs::BITBLTBUF, 64 | (u64{1} << 16) | (u64{gs::PSMCT32} << 24));
  gs::WriteRegister(gs::TRXPOS, 8 | (u64{4} << 16));
  gs::WriteRegister(gs::TRXREG, 4 | (u64{2} << 32));
  gs::WriteRegister(gs::TRXDIR, 1);
  u64 words[8] = {};
  EXPECT_EQ(gs::ReadTransfer(words, 1), 1u);
  gs::WriteRegister(gs::BITBLTBUF, 96 | (u64{2} << 16) | (u64{gs::PSMCT16} << 24));
  gs::WriteRegister(gs::TRXREG, 1 | (u64{1} << 32));
  EXPECT_EQ(gs::ReadTransfer(words + 1, 7), 3u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(words[i], (u64{2 * i + 2} << 32) | (2 * i + 1)) << i;
}

// The n-bit field at bit `at` of a little-endian byte stream.
u32 StreamBits(const std::vector<u8>& s, u32 at, u32 n) {
  u64 v = 0;
  for (u32 i = 0; i < 8 && at / 8 + i < s.size(); ++i) v |= u64{s[at / 8 + i]} << (8 * i);
  return u32((v >> (at % 8)) & ((u64{1} << n) - 1));
}

// Host-to-local transfers in every storage mode, of a rectangle wrapping at coordinate 2048 in
// both directions over a buffer whose pages wrap past the end of local memory, the data sent
// as two IMAGE packets in separate GIF transfers with an A+D write between them (split inside a
// 24-bit pixel where there is one): pixel i of the rectangle (row by row) is the i-th field of
// the stream. Read back to the host, the rectangle gives the stream again. Then a local copy
// of the rectangle onto itself shifted one pixel right and one down, in the direction that
// reads each source pixel before it is overwritten (DIR 3), equals the copy of a snapshot.
struct TransferCase {
  const char* name;
  u32 psm, bits;
};
class GsTransfer : public testing::TestWithParam<TransferCase> {};

TEST_P(GsTransfer, WrappingRectanglesLandAndReadBackAsTheStream) {
  const TransferCase& c = GetParam();
  gs::Reset();
  constexpr u32 kW = 7, kH = 5, kX = 2045, kY = 2046, kBw = 2;
  const u32 dbp = 16384 - 32;  // the buffer's second page is page 0
  std::vector<u8> stream((kW * kH * c.bits + 127) / 128 * 16);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = u8(i * 37 + 11);
  const u32 qwc = u32(stream.size() / 16);
  std::vector<u128> first = {gs::MakeGifTag(4, false, false, 0, gs::kPacked, 1, gs::kDescAD),
                             {(u64{dbp} << 32) | (u64{kBw} << 48) | (u64{c.psm} << 56), gs::BITBLTBUF},
                             {(u64{kX} << 32) | (u64{kY} << 48), gs::TRXPOS},
                             {kW | (u64{kH} << 32), gs::TRXREG},
                             {0, gs::TRXDIR},
                             gs::MakeGifTag(1, false, false, 0, gs::kImage, 0, 0),
                             {},
                             gs::MakeGifTag(1, false, false, 0, gs::kPacked, 1, gs::kDescAD),
                             {0x123456, gs::FOGCOL},
                             gs::MakeGifTag(qwc - 1, true, false, 0, gs::kImage, 0, 0)};
  std::memcpy(&first[6], stream.data(), 16);
  std::vector<u128> rest(qwc - 1);
  std::memcpy(rest.data(), stream.data() + 16, stream.size() - 16);
  gs::GifTransfer(3, first.data(), u32(first.size()));
  gs::GifTransfer(3, rest.data(), u32(rest.size()));
  for (u32 i = 0; i < kW * kH; ++i)
    EXPECT_EQ(gs::ReadPixel(c.psm, dbp, kBw, (kX + i % kW) & 2047, (kY + i / kW) & 2047),
              StreamBits(stream, i * c.bits, c.bits))
        << "pixel " << i;
  gs::WriteRegister(gs::BITBLTBUF, dbp | (u64{kBw} << 16) | (u64{c.psm} << 24));
  gs::WriteRegister(gs::TRXPOS, kX | (u64{kY} << 16));
  gs::WriteRegister(gs::TRXDIR, 1);
  std::vector<u64> words(stream.size() / 8 + 1);
  const u32 produced = gs::ReadTransfer(words.data(), u32(words.size()));
  EXPECT_EQ(produced, (kW * kH * c.bits + 63) / 64);
  for (u32 i = 0; i < kW * kH; ++i)
    EXPECT_EQ(StreamBits({reinterpret_cast<const u8*>(words.data()), reinterpret_cast<const u8*>(words.data() + produced)},
                         i * c.bits, c.bits),
              StreamBits(stream, i * c.bits, c.bits))
        << "read back pixel " << i;
  u32 before[kH][kW];
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) before[y][x] = gs::ReadPixel(c.psm, dbp, kBw, (kX + x) & 2047, (kY + y) & 2047);
  gs::WriteRegister(gs::BITBLTBUF, dbp | (u64{kBw} << 16) | (u64{c.psm} << 24) | (u64{dbp} << 32) |
                                       (u64{kBw} << 48) | (u64{c.psm} << 56));
  gs::WriteRegister(gs::TRXPOS, kX | (u64{kY} << 16) | (u64{(kX + 1) & 2047} << 32) | (u64{(kY + 1) & 2047} << 48) |
                                    (u64{3} << 59));
  gs::WriteRegister(gs::TRXREG, kW | (u64{kH} << 32));
  gs::WriteRegister(gs::TRXDIR, 2);
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x)
      EXPECT_EQ(gs::ReadPixel(c.psm, dbp, kBw, (kX + 1 + x) & 2047, (kY + 1 + y) & 2047), before[y][x])
          << "copied pixel " << x << "," << y;
}

const TransferCase kTransferCases[] = {
    {"Ct32", gs::PSMCT32, 32}, {"Ct24", gs::PSMCT24, 24}, {"Ct16", gs::PSMCT16, 16}, {"Ct16S", gs::PSMCT16S, 16},
    {"T8", gs::PSMT8, 8},       {"T4", gs::PSMT4, 4},      {"T8H", gs::PSMT8H, 8},    {"T4HL", gs::PSMT4HL, 4},
    {"T4HH", gs::PSMT4HH, 4},  {"Z32", gs::PSMZ32, 32},   {"Z24", gs::PSMZ24, 24},   {"Z16", gs::PSMZ16, 16},
    {"Z16S", gs::PSMZ16S, 16}};
INSTANTIATE_TEST_SUITE_P(Modes, GsTransfer, testing::ValuesIn(kTransferCases),
                         [](const testing::TestParamInfo<TransferCase>& i) { return std::string(i.param.name); });

}  // namespace
