// GS block and page swizzles: rearranges PSMCT16, PSMT8 and PSMT4 textures into the order of
// PSMCT32 data, so that they can be sent to GS local memory as 32-bit images and read back by
// the GS in their own storage mode.
#include <cstdio>
#include <cstring>

#include "quova/qv_texture.h"
#include "quova/sy.h"
#include "quova/xm_texture.h"

// Block number at (block row, block column) of a page's block grid, in raster order of the grid.
const u8 block_table16[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                              16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
const u8 block_table4[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                             16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
const u8 block_table8[32] = {0, 1, 4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                             8, 9, 12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
// Block column and block row of block n in a 32-bit page.
const u8 index32_h[32] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3,
                          4, 5, 4, 5, 6, 7, 6, 7, 4, 5, 4, 5, 6, 7, 6, 7};
const u8 index32_v[32] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3,
                          0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

namespace {

// Page buffers of the image conversions.
alignas(16) u8 input_page[8192];
alignas(16) u8 output_page[8192];

// Geometry of one small-texel storage mode.
struct Geometry {
  u32 bits;                // texel size
  u32 page_w, page_h;      // page in texels
  u32 block_w, block_h;    // block in texels
  const u8* block_table;   // block number by grid position
  s32 (*block_conv)(unsigned char*, unsigned char*);
};

u32 RowBytes(const Geometry& g, u32 texels) { return texels * g.bits / 8; }

s32 PageConv(const Geometry& g, s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  const u32 row = RowBytes(g, static_cast<u32>(width));
  const u32 block_row = RowBytes(g, g.block_w);
  const u32 cols = static_cast<u32>(width) / g.block_w, rows = static_cast<u32>(height) / g.block_h;
  alignas(16) u8 block[256];
  alignas(16) u8 converted[256];
  for (u32 by = 0; by < rows; ++by) {
    for (u32 bx = 0; bx < cols; ++bx) {
      const u32 n = g.block_table[by * cols + bx];
      for (u32 r = 0; r < g.block_h; ++r) {
        std::memcpy(block + r * block_row, p_input + (by * g.block_h + r) * row + bx * block_row, block_row);
      }
      g.block_conv(block, converted);
      u8* out = p_output + index32_v[n] * 2048u + index32_h[n] * 32u;
      for (u32 r = 0; r < 8; ++r) std::memcpy(out + r * 256, converted + r * 32, 32);
    }
  }
  return 0;
}

bool PowerOfTwoSize(s32 v) { return v >= 1 && v <= 1024 && (v & (v - 1)) == 0; }

s32 ImageConv(const Geometry& g, s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  if (!PowerOfTwoSize(width) || !PowerOfTwoSize(height)) {
    std::printf("Error : width is not 2^n\n");
    return -1;
  }
  const u32 w = static_cast<u32>(width), h = static_cast<u32>(height);
  const u32 src_row = RowBytes(g, w);
  if (w < g.page_w || h < g.page_h) {
    // Smaller than one page: the GS keeps it within one page as it is; nothing to rearrange.
    std::memcpy(p_output, p_input, src_row * h);
    return 0;
  }
  const u32 across = (w - 1) / g.page_w + 1, down = (h - 1) / g.page_h + 1;
  const u32 page_row = RowBytes(g, g.page_w);
  const u32 dst_row = across * 256;
  for (u32 py = 0; py < down; ++py) {
    for (u32 px = 0; px < across; ++px) {
      for (u32 r = 0; r < g.page_h; ++r) {
        std::memcpy(input_page + r * page_row, p_input + (py * g.page_h + r) * src_row + px * page_row, page_row);
      }
      PageConv(g, static_cast<s32>(g.page_w), static_cast<s32>(g.page_h), input_page, output_page);
      for (u32 r = 0; r < 32; ++r) {
        std::memcpy(p_output + (py * 32 + r) * dst_row + px * 256, output_page + r * 256, 256);
      }
    }
  }
  return 0;
}

const Geometry kGeom16 = {16, 64, 64, 16, 8, block_table16, xmBlockConv16to32};
const Geometry kGeom8 = {8, 128, 64, 16, 16, block_table8, xmBlockConv8to32};
const Geometry kGeom4 = {4, 128, 128, 32, 16, block_table4, xmBlockConv4to32};

// One level in place through a work block.
s32 TextureConv(const Geometry& g, const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  const u32 w = pvrdata->width, h = pvrdata->height;
  if (w < g.page_w || h < g.page_h) return 1;
  // The chunk's sizes are file data: refuse what the image conversion would refuse before
  // taking and filling a work block of that size.
  if (!PowerOfTwoSize(static_cast<s32>(w)) || !PowerOfTwoSize(static_cast<s32>(h))) {
    std::printf("Error : width is not 2^n\n");
    return -1;
  }
  const u32 size = w * h * g.bits / 8;
  void* work = qvTexWorkMalloc(static_cast<s32>(size));
  if (!work) return -1;
  syMemCopy(work, pTexture, static_cast<int>(size));
  const s32 result = ImageConv(g, static_cast<s32>(w), static_cast<s32>(h), static_cast<unsigned char*>(work),
                               reinterpret_cast<unsigned char*>(pTexture));
  qvTexWorkFree(work);
  return result < 0 ? -1 : 1;  // a refused image is a failure, not a converted texture
}

// A GS mipmap chain: every level at least a page large, largest first.
s32 TextureConvMM(const Geometry& g, const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  QVS_PVRTHEADER level = *pvrdata;
  u32 w = pvrdata->width, h = pvrdata->height;
  signed char* p = pTexture;
  while (w >= g.page_w && h >= g.page_h) {
    level.width = static_cast<u16>(w);
    level.height = static_cast<u16>(h);
    if (TextureConv(g, &level, p) < 0) return -1;
    p += w * h * g.bits / 8;
    w /= 2;
    h /= 2;
  }
  return 1;
}

}  // namespace

s32 xmBlockConv16to32(unsigned char* p_input, unsigned char* p_output) {
  for (u32 r = 0; r < 8; ++r) {
    for (u32 m = 0; m < 8; ++m) {
      u16 lo, hi;
      std::memcpy(&lo, p_input + r * 32 + m * 2, 2);
      std::memcpy(&hi, p_input + r * 32 + (m + 8) * 2, 2);
      const u32 word = u32{lo} | u32{hi} << 16;
      std::memcpy(p_output + r * 32 + m * 4, &word, 4);
    }
  }
  return 0;
}

// Output rows 2q and 2q + 1 come from the four-row group q; odd groups swap the row halves.
s32 xmBlockConv8to32(unsigned char* p_input, unsigned char* p_output) {
  for (u32 q = 0; q < 4; ++q) {
    for (u32 j = 0; j < 2; ++j) {
      const u8* a = p_input + (4 * q + j) * 16;      // row 4q + j
      const u8* b = p_input + (4 * q + j + 2) * 16;  // row 4q + j + 2
      u8* out = p_output + (2 * q + j) * 32;
      for (u32 m = 0; m < 8; ++m) {
        const u32 k = m % 4, s = (m / 4) ^ (q % 2);
        out[4 * m + 0] = a[k + 4 * s];
        out[4 * m + 1] = b[k + 4 * (1 - s)];
        out[4 * m + 2] = a[k + 4 * s + 8];
        out[4 * m + 3] = b[k + 4 * (1 - s) + 8];
      }
    }
  }
  return 0;
}

s32 xmBlockConv4to32(unsigned char* p_input, unsigned char* p_output) {
  auto nibble = [](const u8* row, u32 t) -> u32 { return (row[t / 2] >> ((t & 1) * 4)) & 0xF; };
  for (u32 q = 0; q < 4; ++q) {
    for (u32 j = 0; j < 2; ++j) {
      const u8* a = p_input + (4 * q + j) * 16;
      const u8* b = p_input + (4 * q + j + 2) * 16;
      u8* out = p_output + (2 * q + j) * 32;
      for (u32 m = 0; m < 8; ++m) {
        const u32 k = m % 4, s = (m / 4) ^ (q % 2);
        u32 word = 0;
        for (u32 n = 0; n < 8; ++n) {
          const u32 t = (n & 1) ? nibble(b, k + 4 * (1 - s) + 8 * (n / 2)) : nibble(a, k + 4 * s + 8 * (n / 2));
          word |= t << (4 * n);
        }
        std::memcpy(out + 4 * m, &word, 4);
      }
    }
  }
  return 0;
}

s32 xmPageConv16to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  return PageConv(kGeom16, width, height, p_input, p_output);
}
s32 xmPageConv8to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  return PageConv(kGeom8, width, height, p_input, p_output);
}
s32 xmPageConv4to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  return PageConv(kGeom4, width, height, p_input, p_output);
}

s32 xmConv16to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  return ImageConv(kGeom16, width, height, p_input, p_output);
}
s32 xmConv8to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  std::memset(input_page, 0, sizeof(input_page));
  std::memset(output_page, 0, sizeof(output_page));
  return ImageConv(kGeom8, width, height, p_input, p_output);
}
s32 xmConv4to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output) {
  return ImageConv(kGeom4, width, height, p_input, p_output);
}

s32 xmConv16to32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  return TextureConv(kGeom16, pvrdata, pTexture);
}
s32 xmConv8to32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  return TextureConv(kGeom8, pvrdata, pTexture);
}
s32 xmConv4to32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  return TextureConv(kGeom4, pvrdata, pTexture);
}
s32 xmConv16to32MMTexture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  return TextureConvMM(kGeom16, pvrdata, pTexture);
}
s32 xmConv8to32MMTexture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  return TextureConvMM(kGeom8, pvrdata, pTexture);
}
s32 xmConv4to32MMTexture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  return TextureConvMM(kGeom4, pvrdata, pTexture);
}

s32 xmConv32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture) {
  if (pvrdata->col == QV_PIXEL_GS32 || pvrdata->col == QV_PIXEL_GS24) return 1;
  const u32 w = pvrdata->width, h = pvrdata->height;
  switch (pvrdata->type) {
    case QV_LAYOUT_GS_DIRECT: return (w >= 64 && h >= 64) ? xmConv16to32Texture(pvrdata, pTexture) : 1;
    case QV_LAYOUT_GS_DIRECT_MM: return (w >= 64 && h >= 64) ? xmConv16to32MMTexture(pvrdata, pTexture) : 1;
    case QV_LAYOUT_GS_CLUT4: return (w >= 128 && h >= 128) ? xmConv4to32Texture(pvrdata, pTexture) : 1;
    case QV_LAYOUT_GS_CLUT4_MM: return (w >= 128 && h >= 128) ? xmConv4to32MMTexture(pvrdata, pTexture) : 1;
    case QV_LAYOUT_GS_CLUT8: return (w >= 128 && h >= 64) ? xmConv8to32Texture(pvrdata, pTexture) : 1;
    case QV_LAYOUT_GS_CLUT8_MM: return (w >= 128 && h >= 64) ? xmConv8to32MMTexture(pvrdata, pTexture) : 1;
    default: return 1;
  }
}
