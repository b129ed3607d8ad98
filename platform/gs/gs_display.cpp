// GS display read-out: the two read circuits (PMODE, DISPFB1/2, DISPLAY1/2, BGCOLOR, SMODE2
// interlace and frame/field mode) merged into the displayed picture as host RGBA, and a PNG
// writer for it.
#include <emmintrin.h>
#include <png.h>

#include <algorithm>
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

// Calls fn(i, element address) for the n pixels of a buffer row from column x, a page's span at
// a time: within a page the address is the page's base plus the layout's offset, and only a
// page reaching the end of local memory needs the wrap.
template <typename Fn>
void ForEachElement(const RowAddress& addr, u32 x, u32 n, Fn fn) {
  for (u32 i = 0; i < n;) {
    const u32 xx = (x + i) & 2047;
    const u32 in_page = xx & addr.x_mask;
    const u32 count = std::min(n - i, std::min(addr.x_mask + 1 - in_page, 2048 - xx));
    const u32 page = addr.base + (xx >> addr.pw_shift) * addr.page_units;
    const u32* t = addr.table + in_page;
    if (page + addr.page_units - 1 <= addr.unit_mask) {
      for (u32 k = 0; k < count; ++k) fn(i + k, page + t[k]);
    } else {
      for (u32 k = 0; k < count; ++k) fn(i + k, (page + t[k]) & addr.unit_mask);
    }
    i += count;
  }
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
      ForEachElement(addr, x_first, c.w, [&](u32 i, u32 e) { std::memcpy(&out[i], g_mem + e * 4, 4); });
      break;
    case PSMCT24:  // no alpha stored: shown as 0x80 (1.0)
      ForEachElement(addr, x_first, c.w, [&](u32 i, u32 e) {
        u32 w;
        std::memcpy(&w, g_mem + e * 4, 4);
        out[i] = (w & 0xffffff) | 0x80000000u;
      });
      break;
    case PSMCT16: case PSMCT16S:
      ForEachElement(addr, x_first, c.w, [&](u32 i, u32 e) {
        u16 h;
        std::memcpy(&h, g_mem + e * 2, 2);
        out[i] = ((h & 0x1fu) << 3) | ((h >> 5 & 0x1fu) << 11) | ((h >> 10 & 0x1fu) << 19) | ((h & 0x8000u) ? 0x80000000u : 0);
      });
      break;
    default:  // other storage modes read as their raw element, taken as r g b a bytes
      ForEachElement(addr, x_first, c.w, [&](u32 i, u32 e) { out[i] = LoadElement(psm, e); });
      break;
  }
  return true;
}

// Circuit 1's pixels blended over the background: (F a + B (255 - a) + 127) / 255 per colour
// channel, a the fixed ALP or the pixel's alpha doubled (0x80 is 1.0) up to 255, the result
// opaque. Two pixels at a time in 16-bit lanes: the sum stays below 65536 and
// ((n + 1) * 257) >> 16 is n / 255 for every such n.
void BlendRow(const u32* front, u32* back, u32 n, bool fixed_alpha, u32 alp) {
  const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255), k127 = _mm_set1_epi16(127);
  const __m128i k1 = _mm_set1_epi16(1), k257 = _mm_set1_epi16(257), fixed = _mm_set1_epi16(s16(alp));
  const __m128i opaque = _mm_set1_epi32(s32(0xff000000u));
  const auto two = [&](__m128i f, __m128i b) {
    __m128i f16 = _mm_unpacklo_epi8(f, zero), b16 = _mm_unpacklo_epi8(b, zero);
    __m128i a = fixed;
    if (!fixed_alpha) {
      a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f16, 0xff), 0xff);
      a = _mm_min_epi16(_mm_add_epi16(a, a), k255);
    }
    __m128i m = _mm_add_epi16(_mm_mullo_epi16(f16, a), _mm_mullo_epi16(b16, _mm_sub_epi16(k255, a)));
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(m, k127), k1), k257);
  };
  u32 i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(front + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(back + i));
    __m128i lo = two(f, b), hi = two(_mm_srli_si128(f, 8), _mm_srli_si128(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(back + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  for (; i < n; ++i) {
    __m128i r = two(_mm_cvtsi32_si128(s32(front[i])), _mm_cvtsi32_si128(s32(back[i])));
    back[i] = u32(_mm_cvtsi128_si32(_mm_or_si128(_mm_packus_epi16(r, r), opaque)));
  }
}

}  // namespace

bool ReadDisplay(Image* out) {
  *out = Image{};
  PmodeReg pm{g.pmode};
  Smode2Reg sm{g.smode2};
  Circuit c[2];
  c[0].on = pm.EN1();
  c[1].on = pm.EN2();
  if (!c[0].on && !c[1].on) return false;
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
  out->rgba.assign(size_t(width) * height * 4, 0);
  std::vector<u32> back(width), front(width);
  const bool fixed_alpha = pm.MMOD();
  const u32 alp = pm.ALP();
  for (u32 y = 0; y < height; ++y) {
    // Circuit 2 is the background unless SLBG selects the background colour.
    std::fill(back.begin(), back.end(), bg_rgb);
    if (pm.SLBG() == 0) DecodeRow(c[1], s32(y), line_double, back.data());
    const bool shown = DecodeRow(c[0], s32(y), line_double, front.data());
    const u32 x0 = shown ? u32(c[0].ox) : 0, x1 = shown ? u32(c[0].ox) + c[0].w : 0;
    u8* o = &out->rgba[size_t(y) * width * 4];
    const u32 opaque = 0xff000000u;
    for (u32 x = 0; x < x0; ++x) back[x] |= opaque;
    for (u32 x = x1; x < width; ++x) back[x] |= opaque;
    BlendRow(front.data() + x0, back.data() + x0, x1 - x0, fixed_alpha, alp);
    std::memcpy(o, back.data(), size_t(width) * 4);
  }
  return true;
}

namespace {
// libpng reports errors through longjmp; everything it touches is plain data.
bool WritePngRows(FILE* f, const Image& image, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) { *error = "cannot create PNG writer"; return false; }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    *error = "PNG encoding failed";
    return false;
  }
  png_init_io(png, f);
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
    *error = "cannot open " + path + " for writing";
    return false;
  }
  bool ok = WritePngRows(f, image, error);
  if (std::fclose(f) != 0 && ok) {
    *error = "cannot finish writing " + path;
    ok = false;
  }
  return ok;
}

}  // namespace gs
