// Toon models drawn to the software GS: a sphere of normals lit from the side and front (only the
// two band colours, the boundary where the split puts it, back faces absent, y halved in
// interlaced frame mode), the outline pass around it, a textured quad modulated by the band
// colours across the split, an unlit quad in one colour, and fog through the walker's table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "gs/gs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkToon.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using fixture::StripSpec;
using fixture::TreeImage;
using fixture::VertexList;

// Band colours whose bytes survive the material product exactly: yellow face, blue shadow.
constexpr u32 kFace = 0xFFFFFF00, kShadow = 0xFF0000FF, kWhite = 0xFFFFFFFF;
// As the frame holds them (ABGR), alpha halved.
constexpr u32 kFacePixel = 0x7F00FFFF, kShadowPixel = 0x7FFF0000;
constexpr u32 kEdgePixel = 0x7F00FF00;  // outline 0xFF00FF00

constexpr int kRings = 7, kAzimuths = 13;

// Unit sphere of type-41 vertices (normal = position): rings at polar angles 0, 30, ..., 180
// degrees, azimuths -180, -150, ..., 180 (the seam doubled), x = sin(polar) sin(azimuth),
// y = cos(polar), z = sin(polar) cos(azimuth).
VertexList Sphere() {
  VertexList v;
  v.Chunk(41, 0, 0);
  const f32 deg = std::numbers::pi_v<f32> / 180.0f;
  for (int r = 0; r < kRings; ++r)
    for (int a = 0; a < kAzimuths; ++a) {
      const f32 th = f32(30 * r) * deg, ph = f32(-180 + 30 * a) * deg;
      const std::array<f32, 3> p{std::sin(th) * std::sin(ph), std::cos(th), std::sin(th) * std::cos(ph)};
      v.VN(p, p);
    }
  return v;
}

// One strip between each pair of neighbouring rings, (upper, lower) per azimuth: the first
// triangle of each strip is counter-clockwise as the viewer sees the front.
std::vector<StripSpec> SphereStrips(bool textured = false) {
  std::vector<StripSpec> out;
  for (int r = 0; r + 1 < kRings; ++r) {
    StripSpec s{2 * kAzimuths, {}};
    for (int a = 0; a < kAzimuths; ++a)
      for (int ring : {r, r + 1}) {
        s.entries.push_back(s16(ring * kAzimuths + a));
        if (textured) s.entries.insert(s.entries.end(), {0, 0});
      }
    out.push_back(s);
  }
  return out;
}

class ToonDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_display_ = _qv_display_mode_;
    saved_field_ = _qv_field_mode_;
    _qv_display_mode_ = 0;  // progressive: y not halved
    _qv_field_mode_ = 0;
    Reset();
  }
  void TearDown() override {
    _qv_display_mode_ = saved_display_;
    _qv_field_mode_ = saved_field_;
    qvCnkSetToonEdge(0, 0);
  }
  // A fresh frame; the screen centre at frame pixel (32, 16), 128 px per unit at depth 1, the
  // model at depth 10, depth in Z as 10^6 / depth.
  void Reset() {
    scene_ = std::make_unique<chunktest::ChunkScene>();
    scene_->Translate(0, 0, -10);
    _qv_screen_.cx = 32;
    _qv_screen_.cy = 16;
    _qv_screen_.xad = 128;
    _qv_screen_.yad = -128;
    _qv_zmult_3d_ = 1.0e6f;
    qvCnkSetToonLightIntensity(1, 0);
    qvCnkSetToonShade(kFace, kShadow);
  }
  static void DepthTest() { gs::WriteRegister(gs::TEST_1, 0x50002); }  // GEQUAL, as the strip state asks
  static TreeImage Tree(const VertexList& v, const PolygonList& p) {
    return TreeImage({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
  }
  static u32 Px(u32 x, u32 y) { return chunktest::ChunkScene::Pixel(x, y); }
  static std::vector<u32> Frame() {
    std::vector<u32> f;
    for (u32 y = 0; y < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) f.push_back(Px(x, y));
    return f;
  }
  // The sphere lit by light travelling along (-1, 0, -1): shade = nx + nz, lit on the right and
  // towards the viewer.
  std::vector<u32> DrawSphere(u8 flags = 0x00) {
    qvCnkSetToonLight(-1, 0, -1);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, flags, SphereStrips());
    TreeImage t = Tree(Sphere(), p);
    qvCnkToonDrawObject(t.Root<cnkobj>());
    return Frame();
  }
  // The sphere with the depth test on, then its outline at `rate` in green; returns the frame
  // before the outline.
  std::vector<u32> SphereThenOutline(f32 rate) {
    DepthTest();
    const std::vector<u32> before = DrawSphere();
    PolygonList p;
    p.Strip(64, 0x00, SphereStrips());
    DrawOutline(p, rate, 0xFF00FF00);
    return before;
  }
  void DrawOutline(const PolygonList& p, f32 rate, u32 col) {
    qvCnkSetToonEdge(rate, col);
    TreeImage t = Tree(Sphere(), p);
    qvCnkToonEdgeDrawObject(t.Root<cnkobj>());
  }

  std::unique_ptr<chunktest::ChunkScene> scene_;
  s32 saved_display_ = 0, saved_field_ = 0;
};

TEST_F(ToonDraw, SphereShowsOnlyTheTwoBandsSplitOnTheShadeZeroLine) {
  const std::vector<u32> f = DrawSphere();
  for (u32 c : f) EXPECT_TRUE(c == 0 || c == kFacePixel || c == kShadowPixel) << std::hex << c;
  // On the equator the shade nx + nz changes sign half-way along the chord from azimuth -60 to
  // -30 degrees: view (-0.683, 0, 0.683), screen x = 32 - 128 x 0.683 / 9.317 = 22.62. The
  // silhouette reaches 32 -+ 12.8 there. Next to the equator the line stays within a pixel.
  for (u32 y : {15u, 16u, 17u}) {
    for (u32 x = 20; x <= 21; ++x) EXPECT_EQ(Px(x, y), kShadowPixel) << x << "," << y;
    // To the right of it the front is lit up to the silhouette: the back hemisphere's boundary
    // (screen x 40.2) would show here if its faces were drawn over the front.
    for (u32 x = 24; x <= 43; ++x) EXPECT_EQ(Px(x, y), kFacePixel) << x << "," << y;
    EXPECT_EQ(Px(18, y), 0u);
    EXPECT_EQ(Px(46, y), 0u);
  }
  // Every row: shadow, then face, never back again.
  for (u32 y = 5; y < 28; ++y) {
    bool lit = false;
    for (u32 x = 0; x < immtest::kW; ++x) {
      if (Px(x, y) == kFacePixel) lit = true;
      if (lit) {
        EXPECT_NE(Px(x, y), kShadowPixel) << x << "," << y;
      }
    }
  }
}

TEST_F(ToonDraw, InterlacedFrameModeHalvesY) {
  // The poles sit at screen y 16 -+ 12.8; in interlaced frame mode at 16 -+ 6.4.
  struct Case {
    s32 display, field;
    bool row6, row11;
  };
  for (const Case& c : {Case{0, 0, true, true}, Case{4, 0, false, true}, Case{4, 1, true, true}}) {
    Reset();
    _qv_display_mode_ = c.display;
    _qv_field_mode_ = c.field;
    DrawSphere();
    EXPECT_EQ(Px(32, 6) != 0, c.row6) << c.display << " " << c.field;
    EXPECT_EQ(Px(32, 11) != 0, c.row11) << c.display << " " << c.field;
    EXPECT_EQ(Px(22, 16), kShadowPixel);  // the equator stays on row 16
  }
}

TEST_F(ToonDraw, OutlineRingsTheSilhouetteAndHidesBehindTheFront) {
  const std::vector<u32> before = SphereThenOutline(0.2f);
  // Pushed by 0.2 the equator reaches 32 -+ 15.4 and the top pole y 0.6; the model itself ends
  // at 32 -+ 12.8 and y 3.2.
  for (auto [x, y] : {std::pair{18u, 16u}, {46u, 16u}, {32u, 2u}, {32u, 30u}}) EXPECT_EQ(Px(x, y), kEdgePixel) << x << "," << y;
  // The front faces are nearer than the pushed back faces: the inside keeps its bands.
  for (u32 x = 22; x <= 42; ++x) EXPECT_EQ(Px(x, 16), before[16 * immtest::kW + x]) << x;
  for (u32 x = 0; x <= 15; ++x) EXPECT_EQ(Px(x, 16), 0u) << x;
}

TEST_F(ToonDraw, OutlineOfRateZeroAddsNothingOutsideTheSilhouette) {
  const std::vector<u32> before = SphereThenOutline(0.0f);
  const std::vector<u32> after = Frame();
  for (size_t i = 0; i < after.size(); ++i)
    if (before[i] == 0) {
      EXPECT_EQ(after[i], 0u) << i % immtest::kW << "," << i / immtest::kW;
    }
}

TEST_F(ToonDraw, OutlineIgnoresTextureAndMaterialChunksAndBlendsUnderFlag08) {
  gs::WriteRegister(gs::ALPHA_1, 0x44);  // (Cs - Cd) x As / 128 + Cd
  PolygonList plain;
  plain.Strip(64, 0x00, SphereStrips());
  DrawOutline(plain, 0.2f, 0x8000FF00);
  const std::vector<u32> reference = Frame();
  EXPECT_EQ(Px(35, 13), 0x4000FF00u);  // opaque: the colour, alpha 0x80 halved

  Reset();
  gs::WriteRegister(gs::ALPHA_1, 0x44);
  PolygonList dressed;
  dressed.Texture(8, 0, 0).Material(0x11, 0x10, 0xFF123456).Strip(65, 0x00, SphereStrips(true));
  DrawOutline(dressed, 0.2f, 0x8000FF00);
  EXPECT_EQ(Frame(), reference);

  Reset();
  gs::WriteRegister(gs::ALPHA_1, 0x44);
  PolygonList blended;
  blended.Strip(64, 0x08, SphereStrips());
  DrawOutline(blended, 0.2f, 0x8000FF00);
  // Over the black frame: 255 x 64 / 128 = 127 green.
  EXPECT_EQ(Px(35, 13) & 0xFFFFFF, 0x007F00u);
}

// A quad (-1..1)^2 at depth 10 whose normals point up at the top and down at the bottom: with light
// travelling down (shade = ny) the boundary is the line y = 0, frame row 16.
VertexList SplitQuad() {
  VertexList v;
  v.Chunk(41, 0, 0);
  v.VN({-1, 1, 0}, {0, 1, 0}).VN({-1, -1, 0}, {0, -1, 0}).VN({1, 1, 0}, {0, 1, 0}).VN({1, -1, 0}, {0, -1, 0});
  return v;
}

TEST_F(ToonDraw, TexturedQuadModulatedByTheBandColoursAcrossTheSplit) {
  // 2x2 texture in vertical stripes: left column A, right column B; nearest sampling.
  constexpr u32 kTexBp = 4 * 32, kA = 0xFF2864C8, kB = 0xFFC86428;  // ABGR (200, 100, 40), (40, 100, 200)
  for (u32 y : {0u, 1u}) {
    gs::WritePixel(gs::PSMCT32, kTexBp, 1, 0, y, kA);
    gs::WritePixel(gs::PSMCT32, kTexBp, 1, 1, y, kB);
  }
  const u64 tex0 = kTexBp | u64{1} << 14 | u64{1} << 26 | u64{1} << 30 | u64{1} << 34;
  xps_current_ctx_main->reg[XPS_REG_TEX0] = {tex0, XPS_GS_TEX0_1};
  xps_current_ctx_main->reg[XPS_REG_TEX1] = {0, XPS_GS_TEX1_1};
  qvCnkSetToonShade(kWhite, 0xFF808080);  // band bytes halved: 127 face, 64 shadow
  qvCnkSetToonLight(0, -1, 0);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(65, 0x00, {{4, {0, 0, 0, 1, 0, 256, 2, 256, 0, 3, 256, 256}}});
  TreeImage t = Tree(SplitQuad(), p);
  qvCnkToonDrawObject(t.Root<cnkobj>());
  // MODULATE: texel x band / 128, truncated. Face: (200, 100, 40) x 127 / 128 = (198, 99, 39).
  const u32 a_face = 198 | 99 << 8 | 39 << 16, b_face = 39 | 99 << 8 | 198 << 16;
  const u32 a_shadow = 100 | 50 << 8 | 20 << 16, b_shadow = 20 | 50 << 8 | 100 << 16;
  // The stripes meet at x 32 above and below the split line alike.
  EXPECT_EQ(Px(31, 10) & 0xFFFFFF, a_face);
  EXPECT_EQ(Px(33, 10) & 0xFFFFFF, b_face);
  EXPECT_EQ(Px(31, 22) & 0xFFFFFF, a_shadow);
  EXPECT_EQ(Px(33, 22) & 0xFFFFFF, b_shadow);
  EXPECT_EQ(Px(24, 14) & 0xFFFFFF, a_face);
  EXPECT_EQ(Px(24, 18) & 0xFFFFFF, a_shadow);
  EXPECT_EQ(Px(40, 14) & 0xFFFFFF, b_face);
  EXPECT_EQ(Px(40, 18) & 0xFFFFFF, b_shadow);
}

TEST_F(ToonDraw, UnlitQuadDrawsTheMaterialColourAcrossTheLightBoundary) {
  qvCnkSetToonLight(0, -1, 0);
  PolygonList p;
  p.Material(0x11, 0, 0xFFFF00FF).Strip(64, 0x01, {{4, {0, 1, 2, 3}}});
  TreeImage t = Tree(SplitQuad(), p);
  qvCnkToonDrawObject(t.Root<cnkobj>());
  for (u32 y : {6u, 14u, 18u, 26u}) EXPECT_EQ(Px(32, y), 0x7FFF00FFu) << y;
}

TEST_F(ToonDraw, FogOnDrawsThroughTheFogMembers) {
  // Fog near 5, far 15: at depth 10 F = -127.5 + 1912.5 x 0.1 = 63.75, taken as 63.
  scene_->Fog(-5.0f, -15.0f, 0x0000FF);  // red fog
  qvCnkSetToonShade(kWhite, kWhite);
  qvCnkSetToonLight(0, -1, 0);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  TreeImage t = Tree(SplitQuad(), p);
  qvCnkToonDrawObject(t.Root<cnkobj>());
  // (F x 255 + (255 - F) x fog) >> 8 per channel.
  const u32 r = (63 * 255 + 192 * 255) >> 8, gb = (63 * 255) >> 8;
  EXPECT_EQ(Px(32, 10) & 0xFFFFFF, r | gb << 8 | gb << 16);
}

}  // namespace
