// Easy models drawn to the software GS: a lit textured quad with its highlight through
// HIGHLIGHT2 and modulated under ignore-specular, lit untextured quads, packed-colour models on
// both strip kinds, fog at the fog's near and far distances, and the Clip members dropping the
// near triangles of a floor; each through open store buffers and straight to the GS.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gs/gs.h"
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/light_row.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;

constexpr u32 kTexelA = 0xFF2864C8, kTexelB = 0xFFC86428;  // ABGR: (200, 100, 40) and (40, 100, 200)

// A 2x2 checker as the current texture (nearest), TEX0 pending in the GS context image.
void BindChecker() { chunktest::BindTexture({kTexelA, kTexelB, kTexelB, kTexelA}, 1); }

const std::array<std::array<f32, 3>, 4> kCorners = {{{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}}};

// Quad (-1..1)^2 facing the viewer: at depth 10 screen +-3.2 px around frame pixel (32, 16).
VertexList LitQuad() {
  VertexList v;
  v.Chunk(41, 0, 0);
  for (const auto& p : kCorners) v.VN(p, {0, 0, 1});
  return v;
}
VertexList PackedQuad(u32 type, u32 flags, u32 argb) {
  VertexList v;
  v.Chunk(type, flags, 0);
  for (const auto& p : kCorners) type == 42 ? v.VND8(p, {0, 0, 1}, argb) : v.VD8(p, argb);
  return v;
}

const fixture::StripSpec kTexturedStrip{4, {0, 0, 0, 1, 0, 256, 2, 256, 0, 3, 256, 256}};
const fixture::StripSpec kPlainStrip{4, {0, 1, 2, 3}};

u32 RgbOf(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16; }
u32 Rgb(u32 x, u32 y) { return chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF; }

class EasyDraw : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Reset(-10); }
  void Reset(f32 z) {
    scene_ = std::make_unique<chunktest::ChunkScene>();
    if (GetParam()) scene_->OpenStoreBuffers();
    scene_->Translate(0, 0, z);
    qvCnkSetEasyLight(0, 0, -1);  // from the viewer into the scene: -N.L = 1 for the quad
    qvCnkSetEasyLightIntensity(1, 0);
    qvCnkSetEasyLightColor(1, 0.5f, 0.25f);
  }
  void Run(const VertexList& v, const PolygonList& p) {
    TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
    qvCnkEasyDrawObject(t.Root<cnkobj>());
    if (GetParam()) scene_->Flush();
  }
  std::unique_ptr<chunktest::ChunkScene> scene_;
};

TEST_P(EasyDraw, TexturedQuadCarriesTheHighlightThroughHighlight2) {
  BindChecker();
  qvCnkSetEasyLightIntensity(1.5f, 0);
  qvCnkSetEasyLightColor(0.5f, 0.5f, 0.25f);
  PolygonList p;
  // Specular white: level 1; highlight = trunc((1.5 - 1) x 255) = 127 added to every texel.
  p.Material(0x15, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF).Strip(65, 0x00, {kTexturedStrip});
  Run(LitQuad(), p);
  // Texel x (128 x light colour) / 128 + 127.
  EXPECT_EQ(Rgb(30, 14), RgbOf(100 + 127, 50 + 127, 10 + 127));
  EXPECT_EQ(Rgb(34, 14), RgbOf(20 + 127, 50 + 127, 50 + 127));
  for (u32 x : {27u, 37u}) EXPECT_EQ(Rgb(x, 16), 0u) << x;
}

TEST_P(EasyDraw, IgnoreSpecularTexturedQuadIsModulated) {
  BindChecker();
  qvCnkSetEasyLightIntensity(1.5f, 0);
  qvCnkSetEasyLightColor(0.5f, 0.5f, 0.25f);
  PolygonList p;
  p.Material(0x15, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF).Strip(65, 0x02, {kTexturedStrip});
  Run(LitQuad(), p);
  EXPECT_EQ(Rgb(30, 14), RgbOf(100, 50, 10));
  EXPECT_EQ(Rgb(34, 14), RgbOf(20, 50, 50));
}

TEST_P(EasyDraw, UntexturedQuadIsMaterialTimesLightTimesClampedIntensity) {
  struct Case {
    f32 inten, ambient;
    u32 rgb;
  };
  // 255 x material (0.5 grey in red) x light (1, 0.5, 0.25) x min(I, 1).
  const Case cases[] = {
      {0.5f, 0.25f, RgbOf(191, 95, 47)},  // I = 0.75
      {1.5f, 0.0f, RgbOf(255, 127, 63)},  // I = 1.5, clamped to 1
      {0.0f, 0.0f, RgbOf(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inten);
    Reset(-10);
    qvCnkSetEasyLightIntensity(c.inten, c.ambient);
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {kPlainStrip});
    Run(LitQuad(), p);
    EXPECT_EQ(Rgb(32, 16), c.rgb);
  }
}

TEST_P(EasyDraw, PackedColourModelsShowTheirBytes) {
  // Alpha 0x3F keeps the word a positive float near 2 when it is read as an intensity.
  constexpr u32 kArgb = 0x3FFF4020;
  {
    SCOPED_TRACE("untextured, last chunk type 42");
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {kPlainStrip});
    Run(PackedQuad(42, 0, kArgb), p);
    EXPECT_EQ(Rgb(32, 16), RgbOf(0xFF, 0x40, 0x20));
  }
  {
    SCOPED_TRACE("textured: the halved bytes modulate the texels");
    Reset(-10);
    BindChecker();
    PolygonList p;
    p.Strip(65, 0x00, {kTexturedStrip});
    Run(PackedQuad(35, 0, kArgb), p);
    EXPECT_EQ(Rgb(30, 14), RgbOf((200 * 127) >> 7, (100 * 32) >> 7, (40 * 16) >> 7));
  }
  {
    SCOPED_TRACE("type 35 with a flag byte: lit path");
    Reset(-10);
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {kPlainStrip});
    Run(PackedQuad(35, 1, kArgb), p);
    EXPECT_EQ(Rgb(32, 16), RgbOf(255, 127, 63));
  }
}

TEST_P(EasyDraw, FogAtTheNearAndFarDistances) {
  struct Case {
    f32 depth;
    u32 rgb;
  };
  // Fog near 5, far 15: F = 255 at depth 5, 0 at depth 15; the GS mixes the lit colour
  // (255, 127, 63) with the fog colour (0, 255, 0) as (F x C + (255 - F) x fog) >> 8.
  for (const Case c : {Case{5, RgbOf(254, 126, 62)}, Case{15, RgbOf(0, 254, 0)}}) {
    SCOPED_TRACE(c.depth);
    Reset(-c.depth);
    scene_->Fog(-5.0f, -15.0f, 0x00FF00);
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {kPlainStrip});
    Run(LitQuad(), p);
    EXPECT_EQ(Rgb(32, 16), c.rgb);
  }
}

TEST_P(EasyDraw, ClipMembersDropNearTrianglesWhole) {
  // A floor strip from depth 10 to depth 0.5 with near clipping switched off: the last pair of
  // vertices is nearer than depth 1, so only the first two triangles (depth 10..2) are drawn.
  for (bool tex : {false, true}) {
    for (bool fog : {false, true}) {
      SCOPED_TRACE(testing::Message() << "tex " << tex << " fog " << fog);
      Reset(0);
      if (tex) BindChecker();
      if (fog) scene_->Fog(-20.0f, -1000.0f, 0);  // F = 255 at every vertex
      qvControl3D(QV_CTL_OWN_NEAR_CLIP);
      VertexList v;
      v.Chunk(41, 0, 0);
      for (f32 z : {-10.0f, -2.0f, -0.5f}) v.VN({-1, -1, z}, {0, 0, 1}).VN({1, -1, z}, {0, 0, 1});
      PolygonList p;
      p.Material(0x11, 0, 0xFFFFFFFF);
      if (tex) {
        p.Strip(65, 0x02, {{6, {0, 0, 0, 1, 256, 0, 2, 0, 256, 3, 256, 256, 4, 0, 0, 5, 256, 0}}});
      } else {
        p.Strip(64, 0x00, {{6, {0, 1, 2, 3, 4, 5}}});
      }
      Run(v, p);
      // Depth 10: screen y = 3.2 below the centre; depth 2: 16 below (the frame's bottom edge).
      EXPECT_NE(Rgb(32, 20), 0u);
      u32 lit = 0;
      for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 64; ++x) lit += Rgb(x, y) != 0 ? 1 : 0;
      // The near triangles would cover most of the lower frame; the kept ones only a trapezoid.
      EXPECT_LT(lit, 64u * 16u / 2u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StoreBuffers, EasyDraw, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "StoreBuffers" : "Direct"; });

}  // namespace
