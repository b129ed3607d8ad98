// A triangle pixel's colour and depth are a function of its position alone: the same
// triangle drawn under different scissors (so its rows start at different columns and run for
// different lengths) gives every pixel the scissors share the same colour and Z, in the
// reference rasteriser and in the specialised one. This is what lets a rasteriser shade
// pixels in any order or several at once and still match the reference.
#include <gtest/gtest.h>

#include <vector>

#include "gs/gs.h"
#include "gs/gs_internal.h"

namespace {

using gs::WriteRegister;

constexpr u32 kFbw = 10;  // 640 pixels wide
constexpr u32 kWidth = kFbw * 64, kHeight = 96;
constexpr u32 kZbp = 60;  // pages after the frame

u64 Xyz(s32 x16, s32 y16, u32 z) { return u64(u32(x16) & 0xffff) | (u64(u32(y16) & 0xffff) << 16) | (u64{z} << 32); }

// A wide Gouraud triangle with a steep, non-dyadic Z slope near the top of the Z32 range,
// drawn with Z always written, under the scissor [x0, kWidth - 1] x [0, kHeight - 1].
void DrawUnderScissor(u32 x0) {
  gs::Reset();
  WriteRegister(gs::FRAME_1, u64{kFbw} << 16);
  WriteRegister(gs::ZBUF_1, kZbp);  // PSMZ32, written
  WriteRegister(gs::TEST_1, (u64{1} << 16) | (u64{1} << 17));  // Z test, always
  WriteRegister(gs::SCISSOR_1, x0 | (u64{kWidth - 1} << 16) | (u64{kHeight - 1} << 48));
  WriteRegister(gs::PRIM, gs::kTriangle | (1 << 3));
  const struct {
    s32 x16, y16;
    u32 rgba, z;
  } v[3] = {{3, 5, 0x80000a03, 0xfffffff0u}, {kWidth * 16 - 7, 37 * 16 + 9, 0x80f07f11, 0x80000003u},
            {211 * 16 + 3, kHeight * 16 - 2, 0x8033c8fe, 0xc5555557u}};
  for (const auto& p : v) {
    WriteRegister(gs::RGBAQ, p.rgba);
    WriteRegister(gs::XYZ2, Xyz(p.x16, p.y16, p.z));
  }
}

struct Pixels {
  std::vector<u32> frame, z;
};

Pixels Read() {
  Pixels p;
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      p.frame.push_back(gs::ReadPixel(gs::PSMCT32, 0, kFbw, x, y));
      p.z.push_back(gs::ReadPixel(gs::PSMZ32, kZbp * 32, kFbw, x, y));
    }
  return p;
}

class GsAttributePosition : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { gs::detail::UseReferenceRasteriser(GetParam()); }
  void TearDown() override {
    gs::detail::UseReferenceRasteriser(false);
    gs::Reset();
  }
};

TEST_P(GsAttributePosition, ScissorDoesNotChangeSharedPixels) {
  DrawUnderScissor(0);
  const Pixels whole = Read();
  u32 covered = 0;
  for (u32 i = 0; i < whole.frame.size(); ++i) covered += whole.frame[i] != 0;
  ASSERT_GT(covered, 20000u);  // the triangle really covers most of the area
  for (u32 x0 : {1u, 7u, 130u, 333u, 517u}) {
    SCOPED_TRACE(x0);
    DrawUnderScissor(x0);
    const Pixels cut = Read();
    u32 differing = 0;
    for (u32 y = 0; y < kHeight; ++y)
      for (u32 x = x0; x < kWidth; ++x) {
        u32 i = y * kWidth + x;
        differing += cut.frame[i] != whole.frame[i] || cut.z[i] != whole.z[i];
      }
    EXPECT_EQ(differing, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Rasterisers, GsAttributePosition, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Reference" : "Specialised"; });

}  // namespace
