// GS display read-out: read circuits, interlaced FIELD and FRAME modes, merging, and the PNG file.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gs/gs.h"

namespace {

u64 Dispfb(u32 fbp, u32 fbw, u32 psm, u32 dbx = 0, u32 dby = 0) {
  return fbp | (u64{fbw} << 9) | (u64{psm} << 15) | (u64{dbx} << 32) | (u64{dby} << 43);
}
u64 Display(u32 dx, u32 dy, u32 magh, u32 magv, u32 dw, u32 dh) {
  return dx | (u64{dy} << 12) | (u64{magh} << 23) | (u64{magv} << 27) | (u64{dw} << 32) | (u64{dh} << 44);
}
u32 Pattern(u32 x, u32 y) { return (x & 0xff) | ((y & 0xff) << 8) | (((x >> 8) + (y >> 8) * 3) << 16) | 0x80000000u; }

// The two interlaced read-outs that give a 640 x 448 picture: FIELD mode (FFMD 0) shows a
// 448-line buffer, FRAME mode (FFMD 1, the game's set-up) a 224-line buffer in both fields.
TEST(GsDisplay, InterlacedBuffersBecomeA640x448PictureAndPng) {
  struct Row {
    const char* name;
    u32 smode2, buffer_lines;
  };
  const Row rows[] = {{"field mode, 448 lines", 1, 448}, {"frame mode, 224 lines", 1 | 2, 224}};
  gs::Image img;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gs::Reset();
    for (u32 y = 0; y < r.buffer_lines; ++y)
      for (u32 x = 0; x < 640; ++x) gs::WritePixel(gs::PSMCT32, 0, 10, x, y, Pattern(x, y));
    gs::SetSmode2(r.smode2);
    gs::SetPmode(1 | (1 << 5) | (0xff << 8));  // circuit 1, fixed alpha 1.0
    gs::SetDispfb(1, Dispfb(0, 10, gs::PSMCT32));
    gs::SetDisplay(1, Display(636, 50, 3, 0, 2559, 447));
    ASSERT_TRUE(gs::ReadDisplay(&img));
    ASSERT_EQ(img.width, 640u);
    ASSERT_EQ(img.height, 448u);
    u32 bad = 0;
    for (u32 y = 0; y < 448; ++y)
      for (u32 x = 0; x < 640; ++x) {
        const u8* p = &img.rgba[(size_t(y) * 640 + x) * 4];
        u32 c = Pattern(x, r.buffer_lines == 448 ? y : y / 2);
        if ((p[0] != (c & 0xff) || p[1] != ((c >> 8) & 0xff) || p[2] != ((c >> 16) & 0xff) || p[3] != 255) &&
            bad++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(bad, 0u);
  }

  std::string path = (std::filesystem::temp_directory_path() / "gs_display_test.png").string();
  std::string err;
  ASSERT_TRUE(gs::WritePng(path, img, &err)) << err;
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str()));
  EXPECT_EQ(in.width, 640u);
  EXPECT_EQ(in.height, 448u);
  in.format = PNG_FORMAT_RGBA;
  std::vector<u8> back(PNG_IMAGE_SIZE(in));
  ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, img.rgba);
  std::remove(path.c_str());
}

TEST(GsDisplay, FrameModeMergeAndBackground) {
  gs::Reset();
  // Circuit 1: 4 x 2 lines of PSMCT32 at page 0 with alpha 0x40 (half); circuit 2: 16-bit at page 4.
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 4; ++x) gs::WritePixel(gs::PSMCT32, 0, 1, x, y, 0x40000000u | (200u + y));
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 8; ++x) gs::WritePixel(gs::PSMCT16S, 4 * 32, 1, x, y, 31u << 10);  // blue
  gs::SetSmode2(1 | 2);  // interlaced FRAME mode: each buffer line fills both fields
  gs::SetPmode(1 | 2);   // both circuits, alpha from circuit 1, circuit 2 as background
  gs::SetDispfb(1, Dispfb(0, 1, gs::PSMCT32));
  gs::SetDisplay(1, Display(8, 0, 1, 0, 7, 3));  // 4 x 4 lines, 4 VCK to the right of circuit 2
  gs::SetDispfb(2, Dispfb(4, 1, gs::PSMCT16S));
  gs::SetDisplay(2, Display(0, 0, 1, 0, 15, 7));  // 8 x 8 lines
  gs::SetBgcolor(0x102030);
  gs::Image img;
  ASSERT_TRUE(gs::ReadDisplay(&img));
  ASSERT_EQ(img.width, 8u);
  ASSERT_EQ(img.height, 8u);
  auto px = [&](u32 x, u32 y) { return &img.rgba[(y * 8 + x) * 4]; };
  // Merged: (200 * 128 + 0 * 127 + 127) / 255 = 100; blue (248 * 127 + 127) / 255 = 124.
  EXPECT_EQ(px(4, 0)[0], 100);
  EXPECT_EQ(px(4, 0)[2], 124);
  EXPECT_EQ(px(4, 1)[0], 100);  // line 1 repeats buffer line 0
  EXPECT_EQ(px(4, 2)[0], 101);  // buffer line 1
  EXPECT_EQ(px(0, 0)[2], 248);  // circuit 2 alone
  EXPECT_EQ(px(0, 7)[2], 248);  // line 7 reads circuit 2's buffer line 3
  // With SLBG the background is BGCOLOR; outside circuit 1 only the background shows.
  gs::SetPmode(1 | 2 | (1 << 7));
  ASSERT_TRUE(gs::ReadDisplay(&img));
  EXPECT_EQ(px(0, 0)[0], 0x30);
  EXPECT_EQ(px(0, 0)[1], 0x20);
  EXPECT_EQ(px(0, 0)[2], 0x10);
  gs::SetPmode(0);
  EXPECT_FALSE(gs::ReadDisplay(&img));
  EXPECT_EQ(img.width, 0u);
}

// Circuit 1 over circuit 2 at every width from 1 to 9 (whole groups of pixels and the remainder):
// each channel is (F a + B (255 - a) + 127) / 255, a the pixel's alpha doubled up to 255 or ALP.
TEST(GsDisplay, MergedPixelsFollowTheBlendAtEveryWidth) {
  struct Alpha {
    u32 pixel;       // circuit 1's alpha
    u8 red, green, blue;  // merged: front red 200 over 100, green 0 over 255, blue 1 over 0
  };
  const Alpha by_pixel[] = {
      {0x00, 100, 255, 0}, {0x40, 150, 127, 1}, {0x80, 200, 0, 1}, {0xff, 200, 0, 1}, {0x20, 125, 191, 0}};
  for (bool fixed : {false, true}) {
    for (u32 w = 1; w <= 9; ++w) {
      SCOPED_TRACE(testing::Message() << (fixed ? "ALP 0x33" : "pixel alpha") << ", width " << w);
      gs::Reset();
      for (u32 x = 0; x < 16; ++x) {
        gs::WritePixel(gs::PSMCT32, 0, 1, x, 0, (by_pixel[x % 5].pixel << 24) | (1u << 16) | 200u);
        gs::WritePixel(gs::PSMCT32, 4 * 32, 1, x, 0, 0x12000000u | (255u << 8) | 100u);
      }
      gs::SetPmode(1 | 2 | (fixed ? (1 << 5) | (0x33 << 8) : 0));
      gs::SetDispfb(1, Dispfb(0, 1, gs::PSMCT32));
      gs::SetDisplay(1, Display(3, 0, 0, 0, w - 1, 0));
      gs::SetDispfb(2, Dispfb(4, 1, gs::PSMCT32));
      gs::SetDisplay(2, Display(0, 0, 0, 0, 15, 0));
      gs::Image img;
      ASSERT_TRUE(gs::ReadDisplay(&img));
      ASSERT_EQ(img.width, 16u);
      for (u32 x = 0; x < 16; ++x) {
        const u8* p = &img.rgba[x * 4];
        u8 red = 100, green = 255, blue = 0;
        if (x >= 3 && x < 3 + w) {
          const Alpha& a = by_pixel[(x - 3) % 5];
          red = fixed ? 120 : a.red;  // (200 * 51 + 100 * 204 + 127) / 255
          green = fixed ? 204 : a.green;
          blue = fixed ? 0 : a.blue;
        }
        EXPECT_EQ(p[0], red) << "x " << x;
        EXPECT_EQ(p[1], green) << "x " << x;
        EXPECT_EQ(p[2], blue) << "x " << x;
        EXPECT_EQ(p[3], 255) << "x " << x;
      }
    }
  }
}

// Plain per-pixel read-out, straight from the registers: each circuit shows its buffer from
// (DBX, DBY) with coordinates wrapping at 2048, every picture line reading buffer line / 2 in
// interlaced FRAME mode; circuit 1 blends over circuit 2 (or BGCOLOR with SLBG, or where
// circuit 2 does not show) and the result is opaque.
struct PlainCircuit {
  bool on;
  u32 fbp, fbw, psm, dbx, dby;
  u32 x0, y0, w, h;
};
std::vector<u8> PlainReadOut(u64 pmode, u64 smode2, const u64 dispfb[2], const u64 display[2], u64 bgcolor,
                             u32* width, u32* height) {
  PlainCircuit c[2]{};
  u32 min_dx = ~0u, min_dy = ~0u;
  for (u32 i = 0; i < 2; ++i) {
    c[i].on = (pmode >> i) & 1;
    if (c[i].on) {
      min_dx = std::min(min_dx, u32(display[i] & 0xfff));
      min_dy = std::min(min_dy, u32(display[i] >> 12 & 0x7ff));
    }
  }
  *width = *height = 0;
  for (u32 i = 0; i < 2; ++i) {
    if (!c[i].on) continue;
    const u64 fb = dispfb[i], d = display[i];
    c[i].fbp = fb & 0x1ff;
    c[i].fbw = fb >> 9 & 0x3f;
    c[i].psm = fb >> 15 & 0x1f;
    c[i].dbx = fb >> 32 & 0x7ff;
    c[i].dby = fb >> 43 & 0x7ff;
    const u32 magh = (d >> 23 & 15) + 1, magv = (d >> 27 & 3) + 1;
    c[i].w = ((d >> 32 & 0xfff) + 1) / magh;
    c[i].h = ((d >> 44 & 0x7ff) + 1) / magv;
    c[i].x0 = ((d & 0xfff) - min_dx) / magh;
    c[i].y0 = ((d >> 12 & 0x7ff) - min_dy) / magv;
    *width = std::max(*width, c[i].x0 + c[i].w);
    *height = std::max(*height, c[i].y0 + c[i].h);
  }
  const bool frame_mode = (smode2 & 3) == 3;
  // The pixel of circuit i at picture (x, y) as r g b a bytes, false where it does not show.
  auto pixel = [&](u32 i, u32 x, u32 y, u32* out) {
    const PlainCircuit& ci = c[i];
    if (!ci.on || x < ci.x0 || x >= ci.x0 + ci.w || y < ci.y0 || y >= ci.y0 + ci.h) return false;
    const u32 bx = (ci.dbx + x - ci.x0) & 2047;
    const u32 by = (ci.dby + (frame_mode ? (y - ci.y0) / 2 : y - ci.y0)) & 2047;
    const u32 v = gs::ReadPixel(ci.psm, ci.fbp * 32, ci.fbw, bx, by);
    switch (ci.psm) {
      case gs::PSMCT24: *out = v | 0x80000000u; break;
      case gs::PSMCT16: case gs::PSMCT16S:
        *out = (v & 31) << 3 | (v >> 5 & 31) << 11 | (v >> 10 & 31) << 19 | (v >> 15) << 31;
        break;
      default: *out = v;
    }
    return true;
  };
  std::vector<u8> rgba;
  for (u32 y = 0; y < *height; ++y)
    for (u32 x = 0; x < *width; ++x) {
      u32 b = u32(bgcolor & 0xffffff), f = 0;
      if (!(pmode >> 7 & 1)) pixel(1, x, y, &b);
      u8 px[4] = {u8(b), u8(b >> 8), u8(b >> 16), 255};
      if (pixel(0, x, y, &f)) {
        const u32 a = (pmode >> 5 & 1) ? u32(pmode >> 8 & 0xff) : std::min(2 * (f >> 24), 255u);
        for (u32 k = 0; k < 3; ++k) px[k] = u8(((f >> 8 * k & 0xff) * a + px[k] * (255 - a) + 127) / 255);
      }
      rgba.insert(rgba.end(), px, px + 4);
    }
  return rgba;
}

// Random register settings over random local memory, read out both ways and compared byte for
// byte: every storage mode in either circuit, buffers reaching the end of local memory and the
// 2048-pixel coordinate wrap, magnification, interlace line doubling and every merge setting.
TEST(GsDisplay, ReadOutMatchesPlainPerPixelReadOut) {
  gs::Reset();
  std::mt19937 rng(0x5eed);
  auto rand = [&](u32 n) { return u32(rng() % n); };
  u8* mem = gs::LocalMemory();
  for (u32 i = 0; i < gs::kLocalMemorySize; ++i) mem[i] = u8(rng());
  const u32 modes[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S, gs::PSMT8, gs::PSMT4, gs::PSMT8H,
                       gs::PSMT4HL & 0x1f, gs::PSMT4HH & 0x1f, 0x1f};
  gs::Image img;
  for (u32 round = 0; round < 400; ++round) {
    u64 dispfb[2], display[2];
    for (u32 i = 0; i < 2; ++i) {
      // Mostly the display modes, sometimes the odd ones; buffers anywhere, often near the end of
      // local memory or of the coordinate range.
      const u32 psm = rand(3) ? modes[rand(4)] : modes[rand(std::size(modes))];
      const u32 fbp = rand(4) ? rand(512) : 500 + rand(12);
      const u32 dbx = rand(3) ? rand(2048) : 2048 - rand(100), dby = rand(3) ? rand(2048) : 2048 - rand(40);
      dispfb[i] = fbp | u64{rand(64)} << 9 | u64{psm} << 15 | u64{dbx} << 32 | u64{dby} << 43;
      const u32 magh = rand(2) ? 3 : rand(16), magv = rand(4);
      const u32 dw = std::min((1 + rand(rand(4) ? 300 : 700)) * (magh + 1) - 1 + rand(magh + 1), 4095u);
      const u32 dh = (1 + rand(24)) * (magv + 1) - 1;
      display[i] = (rand(64) * 4) | u64{rand(40)} << 12 | u64{magh} << 23 | u64{magv} << 27 | u64{dw} << 32 |
                   u64{dh} << 44;
    }
    const u64 pmode = (1 + rand(3)) | u64{rand(8)} << 5 | u64{rand(256)} << 8;
    const u64 smode2 = rand(4), bgcolor = rng();
    SCOPED_TRACE(testing::Message() << "round " << round << std::hex << " pmode " << pmode << " smode2 " << smode2
                                    << " dispfb " << dispfb[0] << " " << dispfb[1] << " display " << display[0]
                                    << " " << display[1]);
    gs::SetPmode(pmode);
    gs::SetSmode2(smode2);
    gs::SetBgcolor(bgcolor);
    for (u32 i = 0; i < 2; ++i) {
      gs::SetDispfb(i + 1, dispfb[i]);
      gs::SetDisplay(i + 1, display[i]);
    }
    u32 width, height;
    const std::vector<u8> want = PlainReadOut(pmode, smode2, dispfb, display, bgcolor, &width, &height);
    ASSERT_TRUE(gs::ReadDisplay(&img));
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, height);
    ASSERT_EQ(img.rgba.size(), want.size());
    if (img.rgba != want) {
      size_t at = std::mismatch(want.begin(), want.end(), img.rgba.begin()).first - want.begin();
      FAIL() << "first difference at pixel " << at / 4 % width << "," << at / 4 / width;
    }
  }
}

// An image handed back for reuse, of the picture's size or another, holding stale bytes: the
// read-out leaves it as a fresh image would be, including the background where neither
// circuit shows (circuit 1 wider, circuit 2 taller and further down).
TEST(GsDisplay, ReusedImagesComeOutAsFreshOnes) {
  gs::Reset();
  for (u32 y = 0; y < 40; ++y)
    for (u32 x = 0; x < 200; ++x) {
      gs::WritePixel(gs::PSMCT32, 0, 4, x, y, Pattern(x, y) & 0x7fffffffu);
      gs::WritePixel(gs::PSMCT16, 100 * 32, 4, x, y, Pattern(y, x) & 0xffff);
    }
  gs::SetSmode2(0);
  gs::SetBgcolor(0x123456);
  gs::SetDispfb(1, Dispfb(0, 4, gs::PSMCT32, 3));
  gs::SetDisplay(1, Display(0, 0, 0, 0, 130, 9));  // 131 x 10 from (0, 0)
  gs::SetDispfb(2, Dispfb(100, 4, gs::PSMCT16, 1, 2));
  gs::SetDisplay(2, Display(5, 4, 0, 0, 60, 20));  // 61 x 21 from (5, 4)
  for (const u64 pmode : {u64{3}, u64{3 | 1 << 7}, u64{3 | 1 << 5 | 0x40 << 8}}) {
    gs::SetPmode(pmode);
    gs::Image fresh;
    ASSERT_TRUE(gs::ReadDisplay(&fresh));
    ASSERT_EQ(fresh.width, 131u);
    ASSERT_EQ(fresh.height, 25u);
    for (const size_t stale_pixels : {size_t{131} * 25, size_t{7}, size_t{4000}}) {
      for (const u8 stale : {u8{0x00}, u8{0x5a}, u8{0xff}}) {
        gs::Image reused;
        reused.width = 9;
        reused.height = 3;
        reused.rgba.assign(stale_pixels * 4, stale);
        ASSERT_TRUE(gs::ReadDisplay(&reused));
        EXPECT_EQ(reused.width, fresh.width);
        EXPECT_EQ(reused.height, fresh.height);
        EXPECT_TRUE(reused.rgba == fresh.rgba) << "pmode " << pmode << ", " << stale_pixels << " stale pixels of "
                                               << u32(stale);
      }
    }
  }
}

TEST(GsDisplay, PngWriterRefusesBadImagesAndPaths) {
  std::string err;
  gs::Image empty;
  EXPECT_FALSE(gs::WritePng("/tmp/never.png", empty, &err));
  gs::Image one{1, 1, {1, 2, 3, 4}};
  EXPECT_FALSE(gs::WritePng("/nonexistent-dir/x.png", one, &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);
}

}  // namespace
