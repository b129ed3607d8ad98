// Conversion of source texture layouts (twiddled, twiddled rectangle, mipmapped, VQ, small VQ,
// palettised, rectangle and stride) in the four 16-bit source formats into raster-order GS
// layouts, GS mipmap chains largest first, and the in-place halving of converted textures.
// One engine per layout, instantiated per source format through a small traits row.
#include <cstring>

#include "quova/xm_texture.h"

// Dispatch picks an engine from the texture type, the engine works out where each source texel
// lands, and for 16-bit formats the traits row decides how it becomes a GS texel. Mipmap engines
// run through MipmapChain, which climbs the source chain while xmCalcTextureSizePS2MM gives each
// level's place in the destination. VQ engines share one static codebook buffer, so two of them
// must not run at the same time. The halving routines take converted textures and pad their levels
// to 16 bytes as that size function does.
s32 xm_texture_half_flag = 0;

// Index bytes of the level that is 2^k texels wide, one byte per 2x2 block: k = 3 is 8 wide and
// takes 4 * 4 = 16. The 1x1 level still takes one byte.
const u32 VQ_INDEX_SIZE[11] = {1, 1, 4, 16, 64, 256, 1024, 4096, 16384, 65536, 262144};

namespace {

// Every VQ conversion decodes from this copy of the texture's codebook.
alignas(16) u8 xmcodebookbuf[2048];

u16 Load16(const signed char* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}
// The index counts texels of type T, not bytes, and is widened before the multiplication so that
// the byte offset cannot wrap at 32 bits.
template <class T>
void Store(signed char* base, u32 texel, T v) {
  std::memcpy(base + u64{texel} * sizeof(T), &v, sizeof(T));
}

// Source formats: the GS texel type and the per-texel conversion. YUV422 converts in pairs.
struct FmtRGB565 {
  using Out = u16;
  static constexpr bool kPairs = false;
  static Out Conv(u16 c) { return xmConvRGB565_RGBA5551(c); }
};
struct FmtARGB1555 {
  using Out = u16;
  static constexpr bool kPairs = false;
  static Out Conv(u16 c) { return xmConvARGB1555_RGBA5551(c); }
};
// Four alpha bits do not fit the single alpha bit of a 16-bit GS texel, so this format widens to
// 32 bits and its destination needs twice the source's bytes.
struct FmtARGB4444 {
  using Out = u32;
  static constexpr bool kPairs = false;
  static Out Conv(u16 c) { return xmConvARGB4444_RGBA8888(c); }
};
struct FmtYUV422 {
  using Out = u16;
  static constexpr bool kPairs = true;
  static Out Conv(u16) { return 0; }  // never called: pairs only
};

// Twiddled run: source texels of twiddled indices offset/2 ... (offset + size)/2 - 1.
template <class F>
void TwiddleRun(s32 width, s32 height, signed char* dst, signed char* src, s32 offset, s32 size) {
  const s64 total = s64{width} * height * 2;
  // A run past the end is cut: in an 8x8 texture of 128 bytes, offset 96 with size 64 becomes size
  // 32, texels 48 to 63. An offset beyond the end leaves a negative size, dropped below.
  if (offset + s64{size} > total) size = static_cast<s32>(total - offset);
  if (offset < 0 || size <= 0) return;
  const u32 first = static_cast<u32>(offset) / 2;
  const u32 end = first + static_cast<u32>(size) / 2;
  const u32 w = static_cast<u32>(width);
  if constexpr (!F::kPairs) {
    for (u32 i = first; i < end; ++i) {
      // The position uses the absolute index but the read is relative to first, so src must point
      // at the run's own data. This lets a texture arrive in pieces.
      Store(dst, xmTwiddleY(i) * w + xmTwiddleX(i), F::Conv(Load16(src + 2 * (i - first))));
    }
  } else {
    // Texel i and its right-hand neighbour i + 2 share U and V; pairs start at 0, 1, 4, 5 ...
    for (u32 i = first; i + 2 < end; i += (i & 1) ? 3 : 1) {
      // The stepping assumes that first is a multiple of four, so a run in this format must begin
      // at an offset divisible by 8. A pair whose second texel lies outside the run is not
      // written.
      u16 t0, t1;
      xmConvYUV422_RGBA5551(Load16(src + 2 * (i - first)), Load16(src + 2 * (i + 2 - first)), &t0, &t1, true);
      const u32 pos = xmTwiddleY(i) * w + xmTwiddleX(i);
      Store(dst, pos, t0);
      Store(dst, pos + 1, t1);
    }
  }
}

template <class F>
void Twiddle(s32 width, s32 height, signed char* dst, signed char* src) {
  TwiddleRun<F>(width, height, dst, src, 0, width * height * 2);
}

// Square twiddled tiles side by side (wide textures) or one below the other (tall ones).
template <class F>
void TwiddleRe(s32 width, s32 height, signed char* dst, signed char* src) {
  const s32 side = width < height ? width : height;
  if (side <= 0) return;
  const s32 count = (width < height ? height : width) / side;
  const s64 tile_texels = s64{side} * side;
  for (s32 k = 0; k < count; ++k) {
    // Start of tile k in destination texels: tile 1 of a 32x8 texture starts at texel 8 of the top
    // row, tile 1 of an 8x32 texture at texel 64, eight rows down.
    const s64 at = height < width ? s64{k} * side : s64{k} * side * width;
    // The full width is passed as the row stride, while the size argument confines the run to one
    // tile. In the source the tiles follow each other without gaps.
    TwiddleRun<F>(width, side, dst + at * static_cast<s64>(sizeof(typename F::Out)), src + k * tile_texels * 2, 0,
                  static_cast<s32>(tile_texels * 2));
  }
}

template <class F>
void Rect(s32 width, s32 height, signed char* dst, signed char* src) {
  const u32 n = static_cast<u32>(width) * static_cast<u32>(height);
  if constexpr (!F::kPairs) {
    for (u32 i = 0; i < n; ++i) Store(dst, i, F::Conv(Load16(src + 2 * i)));
  } else {
    // Here the pair is simply two consecutive texels. Testing i + 1 < n leaves out an odd last
    // texel and, unlike n - 1, does not wrap when n is 0.
    for (u32 i = 0; i + 1 < n; i += 2) {
      u16 t0, t1;
      xmConvYUV422_RGBA5551(Load16(src + 2 * i), Load16(src + 2 * i + 2), &t0, &t1, true);
      Store(dst, i, t0);
      Store(dst, i + 1, t1);
    }
  }
}

// One index array through a codebook: 2x2 blocks in twiddled order, entries in twiddled order.
template <class F>
void VQIndex(s32 width, signed char* dst, const u16* code, const u8* index) {
  const u32 w = static_cast<u32>(width);
  // Height is not passed because the texture must be square. A width of 64 reads 32 * 32 = 1024
  // index bytes; a width of 1 reads none and writes nothing.
  const u32 n = (w / 2) * (w / 2);
  for (u32 b = 0; b < n; ++b) {
    const u32 x = 2 * xmTwiddleX(b), y = 2 * xmTwiddleY(b);
    // An entry is four 16-bit texels, 8 bytes, so index 255 starts at byte 2040 and a 2048-byte
    // codebook covers every index value.
    const u16* e = code + 4 * u32{index[b]};
    if constexpr (!F::kPairs) {
      Store(dst, y * w + x, F::Conv(e[0]));
      Store(dst, (y + 1) * w + x, F::Conv(e[1]));
      Store(dst, y * w + x + 1, F::Conv(e[2]));
      Store(dst, (y + 1) * w + x + 1, F::Conv(e[3]));
    } else {
      u16 t0, t1;
      xmConvYUV422_RGBA5551(e[0], e[1], &t0, &t1, false);
      Store(dst, y * w + x, t0);
      Store(dst, (y + 1) * w + x, t1);
      xmConvYUV422_RGBA5551(e[2], e[3], &t0, &t1, false);
      Store(dst, y * w + x + 1, t0);
      Store(dst, (y + 1) * w + x + 1, t1);
    }
  }
}

// The copy gives the u16 reads an aligned address wherever the codebook lies in the file data.
// bytes must not exceed 2048, the largest size xmSmallVQCodebookSize returns, and the result is
// valid only until the next call overwrites the buffer.
const u16* LoadCodebook(const signed char* src, u32 bytes) {
  std::memcpy(xmcodebookbuf, src, bytes);
  return reinterpret_cast<const u16*>(xmcodebookbuf);
}

template <class F>
void VQ(s32 width, signed char* dst, signed char* src, u32 codebook) {
  const u16* code = LoadCodebook(src, codebook);
  VQIndex<F>(width, dst, code, reinterpret_cast<const u8*>(src + codebook));
}

// Walks a source mipmap chain (smallest level first) and writes the kept levels into the GS
// chain (largest first). level(wl, k, src, dst) converts one level; step(wl, k) is its source size.
template <class Level, class Step>
void MipmapChain(s32 width, u32 bits, signed char* dst, signed char* src, Level level, Step step) {
  const u32 w = static_cast<u32>(width);
  // For widths below 8 the minimum and all destination offsets are 0, so each level is written
  // over the previous one and the full-size level, converted last, is what remains.
  const u32 minw = xmCalcMipmapMinWidthPS2(w);
  u32 k = 0;
  for (u32 wl = 1;; wl *= 2, ++k) {
    // Levels below the minimum are not converted, yet the source still steps over them. For a
    // 64-wide chain of 16-bit texels the 32-wide level goes to byte 8192 and the 16-wide one to
    // 8192 + 2048 = 10240.
    if (wl >= minw) level(wl, src, dst + xmCalcTextureSizePS2MM(w, w, bits, wl));
    // The width must be a power of two: otherwise the doubling passes it and the last level
    // converted is larger than the texture.
    if (wl >= w) break;
    src += step(wl, k);
  }
}

template <class F>
constexpr u32 Bits() {
  return sizeof(typename F::Out) * 8;
}

template <class F>
void TwiddleMM(s32 width, signed char* dst, signed char* src) {
  MipmapChain(
      width, Bits<F>(), dst, src,
      [](u32 wl, signed char* s, signed char* d) { Twiddle<F>(static_cast<s32>(wl), static_cast<s32>(wl), d, s); },
      [](u32 wl, u32) { return wl * wl * 2; });
}

template <class F>
void VQMM(s32 width, signed char* dst, signed char* src, u32 codebook) {
  const u16* code = LoadCodebook(src, codebook);
  MipmapChain(
      width, Bits<F>(), dst, src + codebook,
      [code](u32 wl, signed char* s, signed char* d) {
        VQIndex<F>(static_cast<s32>(wl), d, code, reinterpret_cast<const u8*>(s));
      },
      [](u32, u32 k) { return VQ_INDEX_SIZE[k]; });
}

// Per-format dispatch table: the same for every format.
template <class F>
void Dispatch(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src) {
  const s32 w = pvrh->nWidth, h = pvrh->nHeight;
  switch (qvTexLayout(pvrh->nTextureType)) {
    case QV_LAYOUT_TWIDDLED: Twiddle<F>(w, h, dst, src); break;
    // The two twiddled mipmap layouts differ only in how many bytes precede the 1x1 level: 2 here,
    // 6 in the next case.
    case QV_LAYOUT_TWIDDLED_MM: TwiddleMM<F>(w, dst, src + 2); break;
    case QV_LAYOUT_TWIDDLED_MM2: TwiddleMM<F>(w, dst, src + 6); break;
    case QV_LAYOUT_VQ: VQ<F>(w, dst, src, 2048); break;
    case QV_LAYOUT_VQ_MM: VQMM<F>(w, dst, src, 2048); break;
    // A small-VQ codebook is shorter than the full one and the indices follow it directly, so a
    // wrong size here would shift every index read.
    case QV_LAYOUT_SMALL_VQ: VQ<F>(w, dst, src, xmSmallVQCodebookSize(static_cast<u32>(w), false)); break;
    case QV_LAYOUT_SMALL_VQ_MM: VQMM<F>(w, dst, src, xmSmallVQCodebookSize(static_cast<u32>(w), true)); break;
    case QV_LAYOUT_RECTANGLE:
    case QV_LAYOUT_STRIDE: Rect<F>(w, h, dst, src); break;
    case QV_LAYOUT_TWIDDLED_RECT: TwiddleRe<F>(w, h, dst, src); break;
    default: break;  // not a layout of this format: nothing is written
  }
}

// Palettised tiles: tile k of a wide texture starts k * side texels in, of a tall one k * side rows.
void Palette4(s32 width, s32 height, signed char* dst, signed char* src) {
  const s32 side = width < height ? width : height;
  if (side <= 0) return;
  const s32 count = (width < height ? height : width) / side;
  const u32 w = static_cast<u32>(width);
  const u8* s = reinterpret_cast<const u8*>(src);
  for (s32 k = 0; k < count; ++k) {
    // Byte offset of tile k, two texels to a byte: tile 1 starts at byte 4 in a 16x8 texture and
    // at byte 32 in an 8x16 one.
    u8* d = reinterpret_cast<u8*>(dst) + (height < width ? s64{k} * height / 2 : s64{k} * side * side / 2);
    // Each step turns two source bytes into a 2x2 block. The source stores columns, the
    // destination rows: bytes 0x21 and 0x43 become 0x31 in the upper row and 0x42 in the lower. A
    // tile side must be at least 2.
    for (u32 i = 0; i < static_cast<u32>(side * side); i += 4, s += 2) {
      const u32 x = xmTwiddleX(i), y = xmTwiddleY(i);
      const u8 b0 = s[0], b1 = s[1];
      d[(y * w + x) / 2] = static_cast<u8>((b0 & 0x0F) | (b1 & 0x0F) << 4);
      d[((y + 1) * w + x) / 2] = static_cast<u8>((b0 >> 4) | (b1 & 0xF0));
    }
  }
}

void Palette8(s32 width, s32 height, signed char* dst, signed char* src) {
  const s32 side = width < height ? width : height;
  if (side <= 0) return;
  const s32 count = (width < height ? height : width) / side;
  const u32 w = static_cast<u32>(width);
  const u8* s = reinterpret_cast<const u8*>(src);
  for (s32 k = 0; k < count; ++k) {
    u8* d = reinterpret_cast<u8*>(dst) + (height < width ? s64{k} * height : s64{k} * side * side);
    // The source pointer is not reset between tiles, because their texels are stored one tile
    // after another.
    for (u32 i = 0; i < static_cast<u32>(side * side); ++i) d[xmTwiddleY(i) * w + xmTwiddleX(i)] = *s++;
  }
}

// The clamp comes before the cast because converting a negative float to an unsigned integer is
// undefined in C++.
u32 Channel(f32 v) {
  if (v < 0.0f) return 0;
  if (v > 255.0f) return 255;
  return static_cast<u32>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texel conversions.

u16 xmConvRGB565_RGBA5551(u16 c) {
  // Shifting green by 6 instead of 5 drops the lowest of its six bits. The format has no alpha, so
  // the alpha bit is set for every texel: 0xF800 becomes 0x801F.
  const u32 r = (c >> 11) & 0x1F, g = (c >> 6) & 0x1F, b = c & 0x1F;
  return static_cast<u16>(r | g << 5 | b << 10 | 0x8000);
}

u16 xmConvARGB1555_RGBA5551(u16 c) {
  const u32 r = (c >> 10) & 0x1F, g = (c >> 5) & 0x1F, b = c & 0x1F, a = c >> 15;
  return static_cast<u16>(r | g << 5 | b << 10 | a << 15);
}

u32 xmConvARGB4444_RGBA8888(u16 c) {
  const u32 a = (c >> 12) & 0xF, r = (c >> 8) & 0xF, g = (c >> 4) & 0xF, b = c & 0xF;
  // Multiplying by 17 stretches a nibble to the full byte range, 0xF to 0xFF. Alpha is then halved
  // to the GS scale, where 128 is opaque: 0x8F00 becomes 0x440000FF.
  return r * 17 | (g * 17) << 8 | (b * 17) << 16 | ((a * 17) >> 1) << 24;
}

void xmConvYUV422_RGBA5551(u16 w0, u16 w1, u16* t0, u16* t1, bool round) {
  const f32 u = static_cast<f32>(w0 & 0xFF), v = static_cast<f32>(w1 & 0xFF);
  // U is the low byte of the first word and V that of the second; 128 means no colour. With both
  // words 0x8080 the differences are 0, each channel is 128, and both texels come out as 0xC210.
  const f32 dv = 1.375f * (v - 128.0f), du = 1.375f * (u - 128.0f);
  const f32 half = round ? 0.5f : 0.0f;
  auto texel = [&](u32 ybyte) {
    const f32 y = static_cast<f32>(ybyte);
    const u32 r = Channel((y + dv) + half);
    const u32 g = Channel(((y - 0.25f * du) - 0.5f * dv) + half);
    const u32 b = Channel((1.25f * du + y) + half);
    return static_cast<u16>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | 0x8000);
  };
  *t0 = texel(w0 >> 8);
  *t1 = texel(w1 >> 8);
}

// ---------------------------------------------------------------------------------------------
// Named converters of every family and format.

#define XM_DEFINE_CONVERTERS(F, T)                                                                         \
  void xmTwiddle_to_Rectangle##F(s32 width, s32 height, signed char* dst, signed char* src, s32 offset,     \
                                 s32 size) {                                                                \
    TwiddleRun<T>(width, height, dst, src, offset, size);                                                   \
  }                                                                                                         \
  void xmTwiddle_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src) {                    \
    Twiddle<T>(width, height, dst, src);                                                                    \
  }                                                                                                         \
  void xmTwiddleMM_to_PS2##F(s32 width, s32, signed char* dst, signed char* src) {                         \
    TwiddleMM<T>(width, dst, src);                                                                          \
  }                                                                                                         \
  void xmTwiddleRe_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src) {                  \
    TwiddleRe<T>(width, height, dst, src);                                                                  \
  }                                                                                                         \
  void xmRect_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src) {                       \
    Rect<T>(width, height, dst, src);                                                                       \
  }                                                                                                         \
  void xmVQ_to_PS2##F(s32 width, s32, signed char* dst, signed char* src) { VQ<T>(width, dst, src, 2048); } \
  void xmVQMM_to_PS2##F(s32 width, s32, signed char* dst, signed char* src) {                              \
    VQMM<T>(width, dst, src, 2048);                                                                         \
  }                                                                                                         \
  void xmSVQ_to_PS2##F(s32 width, s32, signed char* dst, signed char* src) {                               \
    VQ<T>(width, dst, src, xmSmallVQCodebookSize(static_cast<u32>(width), false));                          \
  }                                                                                                         \
  void xmSVQMM_to_PS2##F(s32 width, s32, signed char* dst, signed char* src) {                             \
    VQMM<T>(width, dst, src, xmSmallVQCodebookSize(static_cast<u32>(width), true));                         \
  }                                                                                                         \
  void xmVQ_to_PS2##F##_Index(s32 width, s32, signed char* dst, unsigned short* code_addr,                  \
                              unsigned char* index_addr) {                                                  \
    VQIndex<T>(width, dst, code_addr, index_addr);                                                          \
  }

// The first argument is pasted into the function names and the second selects the traits row, so
// this line defines xmVQ_to_PS2RGB565_RGBA5551 and its siblings. Mipmap and VQ members ignore the
// height argument, since those engines take square textures.
XM_DEFINE_CONVERTERS(RGB565_RGBA5551, FmtRGB565)
XM_DEFINE_CONVERTERS(ARGB1555_RGBA5551, FmtARGB1555)
XM_DEFINE_CONVERTERS(YUV422_RGBA5551, FmtYUV422)
XM_DEFINE_CONVERTERS(ARGB4444_RGBA8888, FmtARGB4444)
#undef XM_DEFINE_CONVERTERS

void xmChangePvrPS2RGB565_RGBA5551(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src) {
  Dispatch<FmtRGB565>(pvrh, dst, src);
}
void xmChangePvrPS2ARGB1555_RGBA5551(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src) {
  Dispatch<FmtARGB1555>(pvrh, dst, src);
}
void xmChangePvrPS2YUV422_RGBA5551(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src) {
  Dispatch<FmtYUV422>(pvrh, dst, src);
}
void xmChangePvrPS2ARGB4444_RGBA8888(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src) {
  Dispatch<FmtARGB4444>(pvrh, dst, src);
}

void xmPalette4_to_PS2CLUT4(s32 width, s32 height, signed char* dst, signed char* src, s32) {
  Palette4(width, height, dst, src);
}

void xmPalette8_to_PS2CLUT8(s32 width, s32 height, signed char* dst, signed char* src, s32) {
  Palette8(width, height, dst, src);
}

void xmPalette4MM_to_PS2CLUT4(s32 width, s32, signed char* dst, signed char* src, s32) {
  // The 1x1 level needs its own case: half a byte would round to 0 in wl * wl / 2, and every later
  // level would be read one byte early.
  MipmapChain(
      width, 4, dst, src + 1,
      [](u32 wl, signed char* s, signed char* d) { Palette4(static_cast<s32>(wl), static_cast<s32>(wl), d, s); },
      [](u32 wl, u32) { return wl == 1 ? 1u : wl * wl / 2; });
}

void xmPalette8MM_to_PS2CLUT8(s32 width, s32, signed char* dst, signed char* src, s32) {
  MipmapChain(
      width, 8, dst, src + 3,
      [](u32 wl, signed char* s, signed char* d) { Palette8(static_cast<s32>(wl), static_cast<s32>(wl), d, s); },
      [](u32 wl, u32) { return wl * wl; });
}

// ---------------------------------------------------------------------------------------------
// GS mipmap figures.

u32 xmCalcMipmapLevelPS2(u32 nWidth) {
  // Counts the levels from the given width down to 8, so 64 gives 64, 32, 16 and 8. Stopping at
  // seven makes 1024 end at 16, which must agree with xmCalcMipmapMinWidthPS2. Other widths give
  // 0, and the chain size is then 0 too.
  switch (nWidth) {
    case 8: return 1;
    case 16: return 2;
    case 32: return 3;
    case 64: return 4;
    case 128: return 5;
    case 256: return 6;
    case 512: return 7;
    case 1024: return 7;  // the GS keeps seven levels at most
    default: return 0;
  }
}

u32 xmCalcMipmapMinWidthPS2(u32 nWidth) {
  if (nWidth == 1024) return 16;
  if (nWidth >= 8 && nWidth <= 512) return 8;
  return 0;
}

u32 xmCalcTextureSizePS2MM(u32 nWidth, u32 nHeight, u32 bit, u32 w) {
  const u32 levels = xmCalcMipmapLevelPS2(nWidth);
  u64 size = 0;
  u32 wl = nWidth, hl = nHeight;
  for (u32 i = 0; i < levels; ++i) {
    // The sum covers only levels wider than w, which makes it the offset of level w; passing 0
    // gives the size of the whole chain.
    if (wl <= w) break;
    // Each level is padded to 16 bytes: an 8x1 level at 4 bits needs 4 bytes but takes 16.
    size += (u64{bit} * wl * hl / 8 + 15) / 16 * 16;
    wl /= 2;
    hl /= 2;
    if (hl == 0) hl = 1;
  }
  return static_cast<u32>(size);
}

u32 xmSmallVQCodebookSize(u32 width, bool mipmapped) {
  // At 8 bytes an entry, 128 bytes hold 16 entries, so the indices of a 16-wide texture must stay
  // below 16.
  switch (width) {
    case 16: return 128;
    case 32: return mipmapped ? 512 : 256;
    case 64: return mipmapped ? 2048 : 1024;
    default: return 2048;
  }
}

// ---------------------------------------------------------------------------------------------
// Halving.

void xmTextureHalfSizeNoMipMap16(s32 width, s32 height, signed char* dst, signed char* src) {
  const s32 hw = width / 2;
  for (s32 y = 0; y + 1 < height; y += 2) {
    for (s32 x = 0; x + 1 < width; x += 2) {
      // The filter window reaches one texel left and above, and is cut at those two edges. The
      // right and lower neighbours always exist because the loops stop at x + 1 and y + 1, which
      // also drops an odd last column or row.
      const s32 x0 = x > 0 ? x - 1 : x, y0 = y > 0 ? y - 1 : y;
      u32 sum[4] = {0, 0, 0, 0};
      u32 weight = 0;
      for (s32 yy = y0; yy <= y + 1; ++yy) {
        for (s32 xx = x0; xx <= x + 1; ++xx) {
          // Dividing by the summed weight keeps brightness even where the window is cut: it is 11
          // inside, 8 along the top or left edge and 6 in the corner.
          const u32 wgt = (xx == x && yy == y) ? 3 : 1;
          const u16 t = Load16(src + 2 * (s64{yy} * width + xx));
          sum[0] += wgt * (t & 0x1F);
          sum[1] += wgt * ((t >> 5) & 0x1F);
          sum[2] += wgt * ((t >> 10) & 0x1F);
          sum[3] += wgt * (t >> 15);
          weight += wgt;
        }
      }
      // The alpha sum reaches the weight only when every sample has its bit set, so one
      // transparent texel in the window makes the result transparent.
      const u32 out = sum[0] / weight | (sum[1] / weight) << 5 | (sum[2] / weight) << 10 | (sum[3] / weight) << 15;
      // dst may equal src: the texel written always lies before the first source texel that a
      // later window reads. Changing the loop order would break this.
      Store(dst, static_cast<u32>((y / 2) * hw + x / 2), static_cast<u16>(out));
    }
  }
}

void xmTextureHalfSizeNoMipMap32(s32 width, s32 height, signed char* dst, signed char* src) {
  const s32 hw = width / 2;
  const u8* s = reinterpret_cast<const u8*>(src);
  for (s32 y = 0; y + 1 < height; y += 2) {
    for (s32 x = 0; x + 1 < width; x += 2) {
      u8 out[4];
      for (s32 c = 0; c < 4; ++c) {
        // A plain average of the 2x2 block for each byte, rounded down: 255, 255, 255 and 254 give
        // 1019 / 4 = 254.
        const u32 sum = s[4 * (s64{y} * width + x) + c] + s[4 * (s64{y} * width + x + 1) + c] +
                        s[4 * (s64{y + 1} * width + x) + c] + s[4 * (s64{y + 1} * width + x + 1) + c];
        out[c] = static_cast<u8>(sum / 4);
      }
      std::memcpy(dst + 4 * (s64{y / 2} * hw + x / 2), out, 4);
    }
  }
}

namespace {
template <void (*Level)(s32, s32, signed char*, signed char*)>
void HalfChain(s32 width, s32 height, signed char* dst, signed char* src, u32 texel) {
  s32 w = width, h = height, hw = width / 2, hh = height / 2;
  // The count comes from the halved width. A 256-wide source has six levels but its 128-wide
  // result five, so the 8-wide source level is not read. If the halved width has no level count,
  // nothing is written.
  const u32 levels = xmCalcMipmapLevelPS2(static_cast<u32>(hw));
  for (u32 i = 0; i < levels; ++i) {
    Level(w, h, dst, src);
    if (hw == 1 || hh == 1) break;
    // Each pointer advances by its own level's size padded to 16 bytes. From a 64x64 level of
    // 16-bit texels src moves 8192 bytes and dst 2048, so with dst equal to src the writes stay
    // behind the reads.
    src += (s64{w} * h * texel + 15) / 16 * 16;
    dst += (s64{hw} * hh * texel + 15) / 16 * 16;
    w /= 2;
    h /= 2;
    hw /= 2;
    hh /= 2;
  }
}
}  // namespace

void xmTextureHalfSizeMipMap16(s32 width, s32 height, signed char* dst, signed char* src) {
  HalfChain<xmTextureHalfSizeNoMipMap16>(width, height, dst, src, 2);
}

void xmTextureHalfSizeMipMap32(s32 width, s32 height, signed char* dst, signed char* src) {
  HalfChain<xmTextureHalfSizeNoMipMap32>(width, height, dst, src, 4);
}

void xmTextureHalfSize(s32 width, s32 height, signed char* dst, signed char* src, s32 type, s32 mipmap) {
  if (type == 2) {
    if (mipmap) xmTextureHalfSizeMipMap16(width, height, dst, src);
    else xmTextureHalfSizeNoMipMap16(width, height, dst, src);
  } else {
    if (mipmap) xmTextureHalfSizeMipMap32(width, height, dst, src);
    else xmTextureHalfSizeNoMipMap32(width, height, dst, src);
  }
}
