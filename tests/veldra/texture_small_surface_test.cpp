// Raw 32-bit texture surfaces smaller than a GS block, and non-square ones, drawn as a screen
// overlay and checked texel by texel. The GS keeps even a 4 x 4 image in a whole 256-byte block.
#include <gtest/gtest.h>

#include <vector>

#include "primitive_fixture.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_texture.h"

namespace {

constexpr u32 kBackground = 0x204060;

// Every texel its own colour (R in the low byte): R from the column, G from the row.
u32 Texel(u32 x, u32 y) { return 0x400000u | (y * 16 + 8) << 8 | (x * 16 + 8); }

struct SurfaceSize {
  u32 width, height;
};

class SmallTextureSurface : public veldratest::PrimitiveScene, public testing::WithParamInterface<SurfaceSize> {};

TEST_P(SmallTextureSurface, DrawsEveryTexelWhereItsCellLies) {
  const auto [w, h] = GetParam();
  std::vector<u32> pixels(w * h);
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) pixels[y * w + x] = 0x80000000u | Texel(x, y);
  }
  VdTextureSurface surface;
  ASSERT_EQ(surface.Create(w, h, 2, pixels.data(), nullptr, 0), 1);
  env().SetIgnoreCamera();
  env().SetTextureSurface(&surface);
  const VdColor white = {255, 255, 255, 255};
  // Screen pixels 100..420 both ways: 320 pixels wide and, in FRAME mode, GS lines 50..210.
  const VdTextureVertex v[4] = {{100, 100, -1.03f, 0, 0, white}, {100, 420, -1.03f, 0, 1, white},
                                {420, 100, -1.03f, 1, 0, white}, {420, 420, -1.03f, 1, 1, white}};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
  DrawFrame(kBackground);
  // The centre of texel (x, y): 320 / w pixels and 160 / h lines a texel.
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) {
      EXPECT_EQ(Pixel(100 + (2 * x + 1) * 160 / w, 50 + (2 * y + 1) * 80 / h), Texel(x, y))
          << w << "x" << h << " texel " << x << "," << y;
    }
  }
  EXPECT_EQ(Pixel(99, 130), kBackground);
  EXPECT_EQ(Pixel(420, 130), kBackground);
  env().SetTextureSurface(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTextureSurface,
                         testing::Values(SurfaceSize{4, 4}, SurfaceSize{8, 8}, SurfaceSize{16, 16},
                                         SurfaceSize{16, 4}, SurfaceSize{4, 8}),
                         [](const testing::TestParamInfo<SurfaceSize>& i) {
                           return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

}  // namespace
