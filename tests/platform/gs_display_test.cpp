// GS display read-out: read circuits, interlaced FIELD and FRAME modes, merging, and the PNG file.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

TEST(GsDisplay, PngWriterRefusesBadImagesAndPaths) {
  std::string err;
  gs::Image empty;
  EXPECT_FALSE(gs::WritePng("/tmp/never.png", empty, &err));
  gs::Image one{1, 1, {1, 2, 3, 4}};
  EXPECT_FALSE(gs::WritePng("/nonexistent-dir/x.png", one, &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);
}

}  // namespace
