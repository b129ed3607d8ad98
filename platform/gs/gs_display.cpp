// GS display read-out: the two read circuits (PMODE, DISPFB1/2, DISPLAY1/2, BGCOLOR, SMODE2
// interlace and frame/field mode) merged into the displayed picture as host RGBA, and a PNG
// writer for it.
#include <emmintrin.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gs/gs_internal.h"

namespace gs {
using namespace detail;

namespace {

struct Circuit {
  bool on = false;
  DispfbReg fb{};
  DisplayReg disp{};
  const Layout* layout = nullptr;
  s32 ox = 0, oy = 0;  // position in the picture, pixels
  u32 w = 0, h = 0;
};

// Decodes the n pixels of a buffer row from column x into out[0..n), a page's span at a time.
// A display buffer starts on a page boundary, so each page lies whole inside local memory once
// its base wraps, and an element's address is that base plus the layout's offset. The
// kGroup-aligned runs (a block row's pixels inside one column) go to group(out, first element),
// the rest to pixel(out, element).
template <u32 kGroup, typename Pixel, typename Group>
void DecodeSpans(const RowAddress& addr, u32 x, u32 n, u32* out, Pixel pixel, Group group) {
  for (u32 i = 0; i < n;) {
    const u32 xx = (x + i) & 2047;
    const u32 in_page = xx & addr.x_mask;
    const u32 count = std::min(n - i, std::min(addr.x_mask + 1 - in_page, 2048 - xx));
    const u32 page = (addr.base + (xx >> addr.pw_shift) * addr.page_units) & addr.unit_mask;
    const u32* t = addr.table + in_page;
    u32* o = out + i;
    u32 k = 0;
    for (const u32 head = std::min(count, -in_page & (kGroup - 1)); k < head; ++k) pixel(o + k, page + t[k]);
    for (; k + kGroup <= count; k += kGroup) group(o + k, page + t[k]);
    for (; k < count; ++k) pixel(o + k, page + t[k]);
    i += count;
  }
}

// Two 8-byte pieces of local memory, at byte offsets lo and hi, as one vector.
inline __m128i LoadPair(const u8* lo, const u8* hi) {
  const __m128 l = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo)));
  return _mm_castps_si128(_mm_loadh_pi(l, reinterpret_cast<const __m64*>(hi)));
}

inline void Store4(u32* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

// A block row's eight PSMCT32 pixels inside one column are the word pairs at w, w + 4, w + 8
// and w + 12 from the first pixel's word w.
inline void Load8x32(const u8* p, __m128i* lo, __m128i* hi) {
  *lo = LoadPair(p, p + 16);
  *hi = LoadPair(p + 32, p + 48);
}

// Eight 16-bit colours as RGBA: five bits per channel to the top of its byte, the alpha bit as
// 0x80; red and green come from one 16-bit lane, blue and alpha from another.
inline void Expand16(__m128i h, u32* out) {
  const __m128i r = _mm_slli_epi16(_mm_and_si128(h, _mm_set1_epi16(0x1f)), 3);
  const __m128i g = _mm_slli_epi16(_mm_and_si128(h, _mm_set1_epi16(0x3e0)), 6);
  const __m128i b = _mm_srli_epi16(_mm_and_si128(h, _mm_set1_epi16(0x7c00)), 7);
  const __m128i a = _mm_and_si128(h, _mm_set1_epi16(s16(0x8000)));
  const __m128i rg = _mm_or_si128(r, g), ba = _mm_or_si128(b, a);
  Store4(out, _mm_unpacklo_epi16(rg, ba));
  Store4(out + 4, _mm_unpackhi_epi16(rg, ba));
}
u32 Expand16(u32 h) {
  return ((h & 0x1fu) << 3) | ((h >> 5 & 0x1fu) << 11) | ((h >> 10 & 0x1fu) << 19) | ((h & 0x8000u) ? 0x80000000u : 0);
}

// The low (high) halves of the 32-bit lanes of a and b, in order: the sign-extended halves pack
// back unchanged.
inline __m128i LowHalves(__m128i a, __m128i b) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
inline __m128i HighHalves(__m128i a, __m128i b) {
  return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

// Decodes the pixels of picture row y that a read circuit covers into `row` (RGBA bytes, picture
// columns c.ox..c.ox + c.w - 1, indexed by picture column); false when the circuit does not show
// on the row. The buffer row's address is worked out once; the storage mode is switched on once.
bool DecodeRow(const Circuit& c, s32 y, bool line_double, u32* row) {
  if (!c.on || y < c.oy || u32(y - c.oy) >= c.h) return false;
  const u32 psm = c.fb.PSM();
  const u32 line = line_double ? u32(y - c.oy) >> 1 : u32(y - c.oy);
  const RowAddress addr(*c.layout, c.fb.FBP() * 32, c.fb.FBW(), s32(c.fb.DBY() + line));
  u32* out = row + c.ox;
  const u32 x_first = c.fb.DBX();
  switch (psm) {
    case PSMCT32:
      DecodeSpans<8>(
          addr, x_first, c.w, out, [](u32* o, u32 e) { std::memcpy(o, g_mem + e * 4, 4); },
          [](u32* o, u32 e) {
            __m128i lo, hi;
            Load8x32(g_mem + e * 4, &lo, &hi);
            Store4(o, lo);
            Store4(o + 4, hi);
          });
      break;
    case PSMCT24: {  // no alpha stored: shown as 0x80 (1.0)
      const __m128i rgb = _mm_set1_epi32(0xffffff), alpha = _mm_set1_epi32(s32(0x80000000u));
      DecodeSpans<8>(
          addr, x_first, c.w, out,
          [](u32* o, u32 e) {
            u32 w;
            std::memcpy(&w, g_mem + e * 4, 4);
            *o = (w & 0xffffff) | 0x80000000u;
          },
          [&](u32* o, u32 e) {
            __m128i lo, hi;
            Load8x32(g_mem + e * 4, &lo, &hi);
            Store4(o, _mm_or_si128(_mm_and_si128(lo, rgb), alpha));
            Store4(o + 4, _mm_or_si128(_mm_and_si128(hi, rgb), alpha));
          });
      break;
    }
    case PSMCT16: case PSMCT16S:
      // A block row's sixteen pixels inside one column: the word pairs at halfwords h, h + 8,
      // h + 16 and h + 24 from the first pixel's halfword h hold pixels k (low half) and
      // k + 8 (high half) for k = 0..7 in turn.
      DecodeSpans<16>(
          addr, x_first, c.w, out,
          [](u32* o, u32 e) {
            u16 h;
            std::memcpy(&h, g_mem + e * 2, 2);
            *o = Expand16(h);
          },
          [](u32* o, u32 e) {
            __m128i lo, hi;
            Load8x32(g_mem + e * 2, &lo, &hi);
            Expand16(LowHalves(lo, hi), o);
            Expand16(HighHalves(lo, hi), o + 8);
          });
      break;
    default: {  // other storage modes read as their raw element, taken as r g b a bytes
      const auto raw = [psm](u32* o, u32 e) { *o = LoadElement(psm, e); };
      DecodeSpans<1>(addr, x_first, c.w, out, raw, raw);
      break;
    }
  }
  return true;
}

// Circuit 1's pixels blended over the background into `dst`: (F a + B (255 - a) + 127) / 255 per
// colour channel, a the fixed ALP or the pixel's alpha doubled (0x80 is 1.0) up to 255, the
// result opaque. Two pixels to a vector of 16-bit lanes: the sum stays below 65536 and
// ((n + 1) * 257) >> 16 is n / 255 for every such n.
template <bool kFixedAlpha>
void BlendRow(const u32* front, const u32* back, u8* dst, u32 n, u32 alp) {
  const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
  const __m128i k257 = _mm_set1_epi16(257), fixed = _mm_set1_epi16(s16(alp));
  const __m128i opaque = _mm_set1_epi32(s32(0xff000000u));
  // a as 16-bit lanes of pixels 0, 1 (lo) and 2, 3 (hi) of f.
  const auto alphas = [&](__m128i f, __m128i* lo, __m128i* hi) {
    if (kFixedAlpha) {
      *lo = *hi = fixed;
      return;
    }
    __m128i a = _mm_srli_epi32(f, 24);
    a = _mm_min_epi16(_mm_add_epi32(a, a), k255);  // the high half of each lane stays 0
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    *lo = _mm_unpacklo_epi32(a, a);
    *hi = _mm_unpackhi_epi32(a, a);
  };
  const auto mix = [&](__m128i f16, __m128i b16, __m128i a) {
    const __m128i m = _mm_add_epi16(_mm_mullo_epi16(f16, a), _mm_mullo_epi16(b16, _mm_sub_epi16(k255, a)));
    return _mm_mulhi_epu16(_mm_add_epi16(m, k128), k257);
  };
  const auto four = [&](__m128i f, __m128i b) {
    __m128i alo, ahi;
    alphas(f, &alo, &ahi);
    const __m128i lo = mix(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(b, zero), alo);
    const __m128i hi = mix(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(b, zero), ahi);
    return _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
  };
  u32 i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(front + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), four(f, b));
  }
  for (; i < n; ++i) {
    const u32 v = u32(_mm_cvtsi128_si32(four(_mm_cvtsi32_si128(s32(front[i])), _mm_cvtsi32_si128(s32(back[i])))));
    std::memcpy(dst + i * 4, &v, 4);
  }
}

// The background alone, made opaque, into `dst`.
void OpaqueRow(const u32* back, u8* dst, u32 n) {
  const __m128i opaque = _mm_set1_epi32(s32(0xff000000u));
  u32 i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_or_si128(b, opaque));
  }
  for (; i < n; ++i) {
    const u32 v = back[i] | 0xff000000u;
    std::memcpy(dst + i * 4, &v, 4);
  }
}

}  // namespace

bool ReadDisplay(Image* out) {
  PmodeReg pm{g.pmode};
  Smode2Reg sm{g.smode2};
  Circuit c[2];
  c[0].on = pm.EN1();
  c[1].on = pm.EN2();
  if (!c[0].on && !c[1].on) {
    *out = Image{};
    return false;
  }
  u32 min_dx = ~0u, min_dy = ~0u;
  for (u32 i = 0; i < 2; ++i) {
    c[i].fb = DispfbReg{g.dispfb[i]};
    c[i].disp = DisplayReg{g.display[i]};
    c[i].layout = &LayoutFor(c[i].fb.PSM());
    if (!c[i].on) continue;
    min_dx = std::min(min_dx, c[i].disp.DX());
    min_dy = std::min(min_dy, c[i].disp.DY());
  }
  u32 width = 0, height = 0;
  for (auto& ci : c) {
    if (!ci.on) continue;
    u32 mh = ci.disp.MAGH() + 1, mv = ci.disp.MAGV() + 1;
    ci.w = (ci.disp.DW() + 1) / mh;
    ci.h = (ci.disp.DH() + 1) / mv;
    ci.ox = s32((ci.disp.DX() - min_dx) / mh);
    ci.oy = s32((ci.disp.DY() - min_dy) / mv);
    width = std::max(width, u32(ci.ox) + ci.w);
    height = std::max(height, u32(ci.oy) + ci.h);
  }
  bool line_double = sm.INT() && sm.FFMD();
  BgcolorReg bg{g.bgcolor};
  const u32 bg_rgb = bg.R() | (bg.G() << 8) | (bg.B() << 16);
  out->width = width;
  out->height = height;
  // Every byte is written below: a caller's image of the same size is reused as it is.
  out->rgba.resize(size_t(width) * height * 4);
  std::vector<u32> back(width), front(width);
  const bool fixed_alpha = pm.MMOD();
  const u32 alp = pm.ALP();
  for (u32 y = 0; y < height; ++y) {
    // Circuit 2 is the background unless SLBG selects the background colour, which also shows
    // where circuit 2 does not.
    if (pm.SLBG() == 0 && DecodeRow(c[1], s32(y), line_double, back.data())) {
      std::fill(back.begin(), back.begin() + c[1].ox, bg_rgb);
      std::fill(back.begin() + c[1].ox + c[1].w, back.end(), bg_rgb);
    } else {
      std::fill(back.begin(), back.end(), bg_rgb);
    }
    const bool shown = DecodeRow(c[0], s32(y), line_double, front.data());
    const u32 x0 = shown ? u32(c[0].ox) : 0, x1 = shown ? u32(c[0].ox) + c[0].w : 0;
    u8* o = &out->rgba[size_t(y) * width * 4];
    OpaqueRow(back.data(), o, x0);
    (fixed_alpha ? BlendRow<true> : BlendRow<false>)(front.data() + x0, back.data() + x0, o + size_t(x0) * 4,
                                                    x1 - x0, alp);
    OpaqueRow(back.data() + x1, o + size_t(x1) * 4, width - x1);
  }
  return true;
}

namespace {
// Where libpng's output goes: the file and the first write error's errno.
struct PngSink {
  FILE* file;
  int error = 0;
};

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, n, sink->file) != n) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write");
  }
}

void PngFlush(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) != 0) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write");
  }
}

// libpng's own messages stay unprinted: the caller reports the failure.
void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuietWarning(png_structp, png_const_charp) {}

// libpng reports errors through longjmp; everything it touches is plain data.
bool WritePngRows(PngSink* sink, const Image& image, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
  if (!png) { *error = "cannot create PNG writer"; return false; }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    *error = "PNG encoding failed";
    return false;
  }
  png_set_write_fn(png, sink, PngWrite, PngFlush);
  // Frame dumps are written every frame: the fastest zlib level and one fixed row filter
  // (instead of trying all five on every row) keep them cheap.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (u32 y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.rgba[size_t(y) * image.width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4) {
    *error = "empty or inconsistent image";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  PngSink sink{f};
  errno = 0;
  bool ok = WritePngRows(&sink, image, error);
  if (std::fclose(f) != 0 && ok) {
    sink.error = errno ? errno : EIO;
    ok = false;
  }
  if (!ok) {
    // A file cut short is no picture: it goes.
    *error = "cannot write " + path + ": " + (sink.error != 0 ? std::strerror(sink.error) : *error);
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace gs
