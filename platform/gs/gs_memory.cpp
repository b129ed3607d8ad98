// GS local memory: 4 MB organised in 8 KB pages of 32 blocks of 256 bytes, with the page,
// block and column layouts of every pixel and Z storage mode of the console GS.
#include <cstring>

#include "gs/gs_internal.h"

namespace gs::detail {

alignas(64) u8 g_mem[kLocalMemorySize];
u64 g_page_version[kPageCount];
u64 g_memory_version;
u64 g_clut_version;
u64 g_write_serial;

namespace {

// Block numbers in a page, by block row and column. The 4-bit and 8-bit modes share the
// arrangements of 16-bit and 32-bit pages; Z modes number their blocks from the other end
// of the page (block number XOR 24).
constexpr u8 kBlock32[4][8] = {
    {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
    {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}};
constexpr u8 kBlock16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                               {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
constexpr u8 kBlock16S[8][4] = {{0, 2, 16, 18},  {1, 3, 17, 19},   {8, 10, 24, 26},  {9, 11, 25, 27},
                                {4, 6, 20, 22},  {5, 7, 21, 23},   {12, 14, 28, 30}, {13, 15, 29, 31}};
// Word order of a 32-bit column (8 x 2 pixels).
constexpr u8 kColumn32[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};

enum LayoutId { k32, k16, k16S, k8, k4, kZ32, kZ16, kZ16S, kLayoutCount };

u32 g_table32[32][64], g_table16[64][64], g_table16s[64][64], g_table8[64][128], g_table4[128][128];
u32 g_tablez32[32][64], g_tablez16[64][64], g_tablez16s[64][64];

// Word of a 32-bit block holding pixel (bx, by) of an 8 x 8 block.
u32 Word32(u32 bx, u32 by) { return (by >> 1) * 16 + kColumn32[by & 1][bx]; }

// Byte of an 8-bit block (16 x 16): rows 4q..4q+3 fill one column; even rows take bytes 0
// and 2, odd row pairs bytes 1 and 3; odd columns swap the two halves of each row.
u32 Byte8(u32 bx, u32 by) {
  u32 q = by >> 2, rr = by & 3, k = bx & 3, half = (bx >> 2) & 1;
  u32 s = rr < 2 ? half : 1 - half;
  u32 m = k + 4 * (s ^ (q & 1));
  u32 byte = (rr < 2 ? 0 : 1) + 2 * (bx >> 3);
  return (q * 16 + kColumn32[rr & 1][m]) * 4 + byte;
}

// Nibble of a 4-bit block (32 x 16), the same scheme with eight nibbles per word.
u32 Nibble4(u32 bx, u32 by) {
  u32 q = by >> 2, rr = by & 3, k = bx & 3, half = (bx >> 2) & 1;
  u32 s = rr < 2 ? half : 1 - half;
  u32 m = k + 4 * (s ^ (q & 1));
  u32 n = 2 * (bx >> 3) + (rr < 2 ? 0 : 1);
  return (q * 16 + kColumn32[rr & 1][m]) * 8 + n;
}

struct TableBuilder {
  TableBuilder() {
    for (u32 y = 0; y < 32; ++y)
      for (u32 x = 0; x < 64; ++x) {
        u32 b = kBlock32[y >> 3][x >> 3];
        g_table32[y][x] = b * 64 + Word32(x & 7, y & 7);
        g_tablez32[y][x] = (b ^ 24) * 64 + Word32(x & 7, y & 7);
      }
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 64; ++x) {
        u32 bx = x & 15, by = y & 7;
        u32 in = (by >> 1) * 32 + 2 * kColumn32[by & 1][bx & 7] + (bx >> 3);
        u32 b = kBlock16[y >> 3][x >> 4], bs = kBlock16S[y >> 3][x >> 4];
        g_table16[y][x] = b * 128 + in;
        g_table16s[y][x] = bs * 128 + in;
        g_tablez16[y][x] = (b ^ 24) * 128 + in;
        g_tablez16s[y][x] = (bs ^ 24) * 128 + in;
      }
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 128; ++x) g_table8[y][x] = kBlock32[y >> 4][x >> 4] * 256 + Byte8(x & 15, y & 15);
    for (u32 y = 0; y < 128; ++y)
      for (u32 x = 0; x < 128; ++x) g_table4[y][x] = kBlock16[y >> 4][x >> 5] * 512 + Nibble4(x & 31, y & 15);
  }
};
TableBuilder g_builder;

const Layout kLayouts[kLayoutCount] = {
    {6, 5, 2048, 64, (1u << 20) - 1, false, &g_table32[0][0]},
    {6, 6, 4096, 128, (1u << 21) - 1, false, &g_table16[0][0]},
    {6, 6, 4096, 128, (1u << 21) - 1, false, &g_table16s[0][0]},
    {7, 6, 8192, 256, (1u << 22) - 1, true, &g_table8[0][0]},
    {7, 7, 16384, 512, (1u << 23) - 1, true, &g_table4[0][0]},
    {6, 5, 2048, 64, (1u << 20) - 1, false, &g_tablez32[0][0]},
    {6, 6, 4096, 128, (1u << 21) - 1, false, &g_tablez16[0][0]},
    {6, 6, 4096, 128, (1u << 21) - 1, false, &g_tablez16s[0][0]},
};

inline u32 Load32(u32 word) {
  u32 v;
  std::memcpy(&v, g_mem + word * 4, 4);
  return v;
}
inline void Store32(u32 word, u32 v) { std::memcpy(g_mem + word * 4, &v, 4); }
inline void Store16(u32 hw, u32 v) {
  u16 h = static_cast<u16>(v);
  std::memcpy(g_mem + hw * 2, &h, 2);
}

}  // namespace

const Layout& LayoutFor(u32 psm) {
  switch (psm) {
    case PSMCT16: return kLayouts[k16];
    case PSMCT16S: return kLayouts[k16S];
    case PSMT8: return kLayouts[k8];
    case PSMT4: return kLayouts[k4];
    case PSMZ32: case PSMZ24: return kLayouts[kZ32];
    case PSMZ16: return kLayouts[kZ16];
    case PSMZ16S: return kLayouts[kZ16S];
    default: return kLayouts[k32];  // PSMCT32, PSMCT24, PSMT8H, PSMT4HL, PSMT4HH
  }
}

void StoreElement(u32 psm, u32 e, u32 value) {
  switch (psm) {
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: MarkPageWritten(e * 2); break;
    case PSMT8: MarkPageWritten(e); break;
    case PSMT4: MarkPageWritten(e >> 1); break;
    default: MarkPageWritten(e * 4); break;
  }
  switch (psm) {
    case PSMCT24: case PSMZ24: Store32(e, (Load32(e) & 0xff000000u) | (value & 0xffffff)); break;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: Store16(e, value); break;
    case PSMT8: g_mem[e] = static_cast<u8>(value); break;
    case PSMT4: {
      u8& b = g_mem[e >> 1];
      u32 sh = (e & 1) * 4;
      b = static_cast<u8>((b & ~(15u << sh)) | ((value & 15) << sh));
      break;
    }
    case PSMT8H: Store32(e, (Load32(e) & 0x00ffffffu) | (value << 24)); break;
    case PSMT4HL: Store32(e, (Load32(e) & 0xf0ffffffu) | ((value & 15) << 24)); break;
    case PSMT4HH: Store32(e, (Load32(e) & 0x0fffffffu) | ((value & 15) << 28)); break;
    default: Store32(e, value); break;
  }
}

u32 TransferBits(u32 psm) {
  switch (psm) {
    case PSMCT24: case PSMZ24: return 24;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return 16;
    case PSMT8: case PSMT8H: return 8;
    case PSMT4: case PSMT4HL: case PSMT4HH: return 4;
    default: return 32;
  }
}

}  // namespace gs::detail

namespace gs {
using namespace detail;

u8* LocalMemory() {
  MarkAllWritten();  // the caller may write anywhere
  return g_mem;
}

u32 PixelAddress(u32 psm, u32 bp, u32 bw, u32 x, u32 y) {
  const Layout& l = LayoutFor(psm);
  u32 e = ElementAddress(l, bp, bw, x, y);
  switch (l.page_units) {
    case 2048: return e * 4;
    case 4096: return e * 2;
    default: return e;  // bytes for PSMT8, nibbles for PSMT4
  }
}

u32 ReadPixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y) {
  return LoadElement(psm, ElementAddress(LayoutFor(psm), bp, bw, x, y));
}

void WritePixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y, u32 value) {
  StoreElement(psm, ElementAddress(LayoutFor(psm), bp, bw, x, y), value);
}

}  // namespace gs
