// Primitives drawn through the renderer's VU1 programs and the graphics library's line builder
// to the software GS, checked as pixels and GIF primitives. Screen: 640 x 448 in FRAME mode,
// projection distance 500 around the centre (320, 224); 3D points at z = -100 land at
// pixel x = 320 + 5 x and GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "gravenor/gv_prim.h"
#include "primitive_fixture.h"
#include "quova/qvChunk.h"
#include "quova/qv_graphics_ex.h"
#include "support/gif_recorder.h"
#include "support/veldra/frame_runner.h"

namespace {

using veldratest::PrimitiveScene;

constexpr u32 kBackground = 0x204060;
// Colours of the test texture's 4 x 4 cells (R in the low byte); the texture is 16 x 16 texels,
// 4 x 4 texels a cell.
u32 Texel(u32 x, u32 y) { return 0x0C0C0Cu * (y * 4 + x + 1) | 0x01u << (8 * (x % 3)); }

class PrimitiveDraw : public PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    std::vector<u32> pixels(256);
    for (u32 y = 0; y < 16; ++y) {
      for (u32 x = 0; x < 16; ++x) pixels[y * 16 + x] = 0x80000000u | Texel(x / 4, y / 4);
    }
    ASSERT_EQ(surface_.Create(16, 16, 2, pixels.data(), nullptr, 0), 1);
    const VdTextureSurface* list[1] = {&surface_};
    ASSERT_EQ(set_.Create(list, 1), 1);
  }
  // Pixels of the frame not of the background inside and outside rectangles [x0, x1) x [y0, y1)
  // of GS lines (the debug environment's pixel (0, 0) aside).
  struct Rect {
    u32 x0, x1, y0, y1;
  };
  struct Coverage {
    u32 inside_background = 0, outside_drawn = 0;
  };
  Coverage Cover(std::initializer_list<Rect> rects) const {
    Coverage c;
    for (u32 y = 0; y < 224; ++y) {
      for (u32 x = 0; x < 640; ++x) {
        if (x == 0 && y == 0) continue;
        bool in = false;
        for (const Rect& r : rects) in = in || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
        const bool bg = Pixel(x, y) == kBackground;
        if (in && bg) ++c.inside_background;
        if (!in && !bg) ++c.outside_drawn;
      }
    }
    return c;
  }

  VdTextureSurface surface_;
  VdTexture set_;
};

TEST_F(PrimitiveDraw, TexturedStripShowsTheTexelsOverItsQuad) {
  env().SetTextureSurface(&surface_);
  const VdColor white = {255, 255, 255, 255};
  // x, y in -8..8 at z = -100: pixels 280..360, lines 92..132; each cell 20 pixels x 10 lines.
  const VdTextureVertex v[4] = {{-8, 8, -100, 0, 0, white}, {-8, -8, -100, 0, 1, white},
                                {8, 8, -100, 1, 0, white}, {8, -8, -100, 1, 1, white}};
  ASSERT_EQ(VdPolygon3DDrawStrip(v, 4, 0), 1);
  DrawFrame(kBackground);
  for (u32 ty = 0; ty < 4; ++ty) {
    for (u32 tx = 0; tx < 4; ++tx) EXPECT_EQ(Pixel(290 + 20 * tx, 97 + 10 * ty), Texel(tx, ty)) << tx << "," << ty;
  }
  const Coverage c = Cover({{280, 360, 92, 132}});
  EXPECT_EQ(c.inside_background, 0u);
  EXPECT_EQ(c.outside_drawn, 0u);
}

TEST_F(PrimitiveDraw, OverlayQuadInScreenPixelsCoversThosePixels) {
  // As the game's overlays: the camera ignored, z -1.03, vertices in screen pixels.
  env().SetIgnoreCamera();
  env().SetTextureSurface(&surface_);
  const VdColor white = {255, 255, 255, 255};
  const VdTextureVertex v[4] = {{100, 100, -1.03f, 0, 0, white}, {100, 160, -1.03f, 0, 1, white},
                                {200, 100, -1.03f, 1, 0, white}, {200, 160, -1.03f, 1, 1, white}};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
  DrawFrame(kBackground);
  // Screen lines 100..160 are GS lines 50..80 in FRAME mode.
  const Coverage c = Cover({{100, 200, 50, 80}});
  EXPECT_EQ(c.inside_background, 0u);
  EXPECT_EQ(c.outside_drawn, 0u);
  EXPECT_EQ(Pixel(100, 50), Texel(0, 0));
  EXPECT_EQ(Pixel(199, 79), Texel(3, 3));
}

// The test environment has no screen: it draws over the whole screen, also in the frames after
// the debug environment's screen (a rectangle of the single pixel (0, 0)) was set at a frame end.
TEST_F(PrimitiveDraw, EnvironmentWithoutScreenDrawsOverTheWholeScreenEveryFrame) {
  const VdColor red = {255, 255, 0, 0};
  const VdPolygonVertex v[4] = {{-8, 8, -100, red}, {-8, -8, -100, red}, {8, 8, -100, red}, {8, -8, -100, red}};
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(VdPolygon3DDrawStrip(v, 4, 0), 1);
    DrawFrame(kBackground);
    const Coverage c = Cover({{280, 360, 92, 132}});
    EXPECT_EQ(c.inside_background, 0u);
    EXPECT_EQ(c.outside_drawn, 0u);
  }
}

TEST_F(PrimitiveDraw, TranslucentStripBlendsWithTheFrameBeneath) {
  env().SetIgnoreCamera();
  env().SetBlendMode(3);  // (Cs - Cd) As + Cd
  const VdColor red_half = {127, 255, 0, 0};  // alpha 2048/4096 of 128 = 64
  const VdPolygonVertex v[4] = {{0, 0, -1.03f, red_half}, {0, 20, -1.03f, red_half},
                                {40, 0, -1.03f, red_half}, {40, 20, -1.03f, red_half}};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 1), 1);
  DrawFrame(0xC80000);  // blue 200
  // R = 255 x 64 / 128 = 127; B = 200 + (0 - 200) x 64 / 128 = 100.
  EXPECT_EQ(Pixel(10, 5), 0x64007Fu);
  EXPECT_EQ(Pixel(50, 5), 0xC80000u);
}

TEST_F(PrimitiveDraw, ParticleTurnedAQuarterSwapsItsExtents) {
  env().SetTexture(&set_);
  const VdColor white = {255, 255, 255, 255};
  // Half extents 20 x 5 at z = -100 around x = -40 (pixel 120): 100 pixels x 12.5 lines; turned a
  // quarter around x = 40 (pixel 520): 25 pixels x 50 lines.
  const VdParticleVertex p[2] = {{-40, 0, -100, 20, 5, 0, 0, 1, 1, white, 0, 0},
                                 {40, 0, -100, 20, 5, 0, 0, 1, 1, white, 16384, 0}};
  ASSERT_EQ(VdParticle3DDraw(p, 2, 0), 1);
  DrawFrame(kBackground);
  const Coverage c = Cover({{20, 220, 100, 125}, {495, 545, 62, 162}});
  EXPECT_EQ(c.inside_background, 0u);
  EXPECT_EQ(c.outside_drawn, 0u);
}

TEST_F(PrimitiveDraw, ParticleNearerThanTheNearPlaneIsNotDrawn) {
  env().SetTexture(&set_);
  const VdColor white = {255, 255, 255, 255};
  // At z = -0.5 (near plane -1) the first would cover 100 x 50 pixels around pixel 120; the
  // second, at z = -100 around pixel 520, covers 10 pixels x 5 lines.
  const VdParticleVertex p[2] = {{-0.2f, 0, -0.5f, 0.1f, 0.1f, 0, 0, 1, 1, white, 0, 0},
                                 {40, 0, -100, 1, 2, 0, 0, 1, 1, white, 0, 0}};
  ASSERT_EQ(VdParticle3DDraw(p, 2, 0), 1);
  DrawFrame(kBackground);
  const Coverage c = Cover({{515, 525, 107, 117}});
  EXPECT_EQ(c.outside_drawn, 0u);
  EXPECT_EQ(c.inside_background, 0u);
}

TEST_F(PrimitiveDraw, PointParticlesDrawSquaresOfTheEnvironmentsSizeAndColour) {
  // The graphics library's particle builder projects through the screen the environment sets, on
  // the 640 x 448 interlaced display drawn by frames that the game's device set-up gives it.
  veldratest::Screen2D display;
  const s32 mode = _qv_display_mode_;
  _qv_display_mode_ = mode | 4;
  VdScreen screen;
  screen._vd_distance = 500;
  env().SetScreen(&screen);
  const VdColor green = {255, 0, 255, 0};
  env().SetPrimitiveColor(green);
  env().SetPrimitiveSize(4.0f);
  // Half size 4 is 4 pixels across and 2 GS lines (4 screen lines) down whatever the depth:
  // around pixel (120, 112) at z = -100 and (520, 112) at z = -200 (x 80 is 200 pixels right).
  const KdPoint p[2] = {{-40, 0, -100, 1}, {80, 0, -200, 1}};
  EXPECT_EQ(VdParticle3DDraw(p, 2, 0), 1);
  DrawFrame(kBackground);
  EXPECT_EQ(Pixel(120, 112), 0x00FF00u);
  EXPECT_EQ(Pixel(520, 112), 0x00FF00u);
  _qv_display_mode_ = mode;
  const Coverage c = Cover({{116, 124, 110, 114}, {516, 524, 110, 114}});
  EXPECT_EQ(c.outside_drawn, 0u);
  EXPECT_EQ(c.inside_background, 0u);
}

// GIF primitive tags of the thick-line builder (PACKED, five registers per quad).
u32 LineQuads(const std::vector<u128>& s) {
  u32 n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const u128 tag = s[i++];
    const u32 nloop = static_cast<u32>(tag.lo & 0x7FFF);
    const u32 flg = static_cast<u32>((tag.lo >> 58) & 3);
    u32 nreg = static_cast<u32>(tag.lo >> 60);
    if (nreg == 0) nreg = 16;
    if (flg == 0 && nreg == 5 && ((tag.lo >> 46) & 1)) ++n;
    i += flg == 0 ? nloop * nreg : flg == 1 ? (nloop * nreg + 1) / 2 : nloop;
  }
  return n;
}

TEST_F(PrimitiveDraw, LineOutlineOfTwoTrianglesDrawsTwoOpenChains) {
  alignas(16) static u8 work[16 * 1024];
  qvInit3D(work);
  qvSetLineVertexBufSize(sizeof work);
  const VdColor c = {255, 255, 255, 255};
  const VdPolygonVertex v[6] = {{0, 0, -10, c}, {1, 0, -10, c}, {0, 1, -10, c},
                                {2, 0, -10, c}, {3, 0, -10, c}, {2, 1, -10, c}};
  env().SetPrimitiveSize(1.0f);
  ASSERT_EQ(VdLine3DDrawList(v, 6, 3, 0), 1);
  ASSERT_EQ(env().Render(0), 1);
  runner().End();
  testsupport::GifRecorder rec;
  runner().Begin();
  qvSetLineVertexBufSize(0x100000);
  EXPECT_EQ(LineQuads(rec.Stream()), 4u);
}

}  // namespace

namespace {

TEST(PrimitiveDrawField, OverlayQuadInScreenPixelsCoversThoseLinesInFieldMode) {
  veldratest::FrameSetup setup;
  setup.mode = VD_FRAME_BUFFER_MODE_FIELD;
  veldratest::FrameRunner runner(setup);
  runner.Begin();
  VdEnv env(nullptr, 4);
  VdEnvSet(&env);
  _vdSystemGetDebugEnv()->GetScreen()->SetRect(0, 0, 0, 0);
  env.SetIgnoreCamera();
  const VdColor green = {255, 0, 255, 0};
  const VdPolygonVertex v[4] = {{100, 100, -1.03f, green}, {100, 160, -1.03f, green},
                                {200, 100, -1.03f, green}, {200, 160, -1.03f, green}};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
  ASSERT_EQ(env.Render(0), 1);
  runner.End();
  // FIELD mode: 640 x 448 buffers, draw0's at page 140; screen line y is GS line y.
  constexpr u32 kBlock = 140 * 32;
  for (u32 y = 0; y < 448; ++y) {
    for (u32 x = 0; x < 640; ++x) gs::WritePixel(gs::PSMCT32, kBlock, 10, x, y, 0x80204060u);
  }
  runner.Begin();
  u32 wrong = 0;
  for (u32 y = 0; y < 448; ++y) {
    for (u32 x = 1; x < 640; ++x) {
      const bool in = x >= 100 && x < 200 && y >= 100 && y < 160;
      wrong += (gs::ReadPixel(gs::PSMCT32, kBlock, 10, x, y) & 0xFFFFFF) != (in ? 0x00FF00u : 0x204060u);
    }
  }
  EXPECT_EQ(wrong, 0u);
  VdEnvSet(nullptr);
}

}  // namespace
