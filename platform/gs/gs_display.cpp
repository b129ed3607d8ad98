// GS display read-out: the two read circuits (PMODE, DISPFB1/2, DISPLAY1/2, BGCOLOR, SMODE2
// interlace and frame/field mode) merged into the displayed picture as host RGBA, and a PNG
// writer for it.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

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

// One picture row of a read circuit, with the row's part of the buffer address worked out once.
struct CircuitRow {
  bool on;
  const Circuit& c;
  RowAddress addr;
  CircuitRow(const Circuit& circuit, s32 y, bool line_double)
      : on(circuit.on && y >= circuit.oy && u32(y - circuit.oy) < circuit.h),
        c(circuit),
        // Interlaced FRAME mode (FFMD 1) reads every buffer line in each field, so each line
        // shows in both fields; FIELD mode (FFMD 0) reads alternate lines, the fields
        // together the whole.
        addr(circuit.layout ? *circuit.layout : LayoutFor(PSMCT32), circuit.fb.FBP() * 32, circuit.fb.FBW(),
             s32(circuit.fb.DBY() + (line_double ? u32(y - circuit.oy) >> 1 : u32(y - circuit.oy)))) {}

  // The circuit's pixel at picture column x as RGBA; false outside its area.
  bool Pixel(s32 x, u32 rgba[4]) const {
    s32 cx = x - c.ox;
    if (!on || cx < 0 || u32(cx) >= c.w) return false;
    u32 psm = c.fb.PSM();
    u32 raw = LoadElement(psm, addr.At(s32(c.fb.DBX() + u32(cx))));
    if (psm == PSMCT16 || psm == PSMCT16S) {
      rgba[0] = (raw & 0x1f) << 3;
      rgba[1] = ((raw >> 5) & 0x1f) << 3;
      rgba[2] = ((raw >> 10) & 0x1f) << 3;
      rgba[3] = (raw & 0x8000) ? 0x80 : 0;
    } else {
      rgba[0] = raw & 0xff;
      rgba[1] = (raw >> 8) & 0xff;
      rgba[2] = (raw >> 16) & 0xff;
      rgba[3] = psm == PSMCT24 ? 0x80 : raw >> 24;
    }
    return true;
  }
};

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
  out->width = width;
  out->height = height;
  out->rgba.assign(size_t(width) * height * 4, 0);
  for (u32 y = 0; y < height; ++y) {
    CircuitRow row1(c[0], s32(y), line_double), row2(c[1], s32(y), line_double);
    for (u32 x = 0; x < width; ++x) {
      u32 back[4] = {bg.R(), bg.G(), bg.B(), 0};
      u32 p2[4], p1[4];
      // Circuit 2 is the background unless SLBG selects the background colour.
      if (pm.SLBG() == 0 && row2.Pixel(s32(x), p2)) std::memcpy(back, p2, sizeof(back));
      u32 res[3] = {back[0], back[1], back[2]};
      if (row1.Pixel(s32(x), p1)) {
        u32 a = pm.MMOD() ? pm.ALP() : std::min<u32>(p1[3] * 2, 255);  // pixel alpha 0x80 is 1.0
        for (u32 k = 0; k < 3; ++k) res[k] = (p1[k] * a + back[k] * (255 - a) + 127) / 255;
      }
      u8* o = &out->rgba[(size_t(y) * width + x) * 4];
      o[0] = u8(res[0]);
      o[1] = u8(res[1]);
      o[2] = u8(res[2]);
      o[3] = 255;
    }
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
