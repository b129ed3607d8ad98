// Simple models drawn to the software GS: a lit textured quad (coverage, modulation by the lit
// colour, the specular term through HIGHLIGHT2), its fog form, a lit untextured quad, and the
// Clip form dropping the triangles of a floor that reaches nearer than depth 1; each through open
// store buffers and straight to the GS.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gs/gs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/light_row.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;

constexpr u32 kTexelA = 0xFF2864C8, kTexelB = 0xFFC86428;  // ABGR: (200, 100, 40) and (40, 100, 200)

// A 2x2 checker as the current texture (nearest), TEX0 pending in the GS context image.
void BindChecker() { chunktest::BindTexture({kTexelA, kTexelB, kTexelB, kTexelA}, 1); }

// Quad (-1..1)^2 at depth 10 facing the viewer: screen +-3.2 px around frame pixel (32, 16).
VertexList Quad(u32 type) {
  VertexList v;
  v.Chunk(type, 0, 0);
  for (auto p : {std::array<f32, 3>{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}}) v.VN(p, {0, 0, 1});
  return v;
}

class SimpleDraw : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    scene_ = std::make_unique<chunktest::ChunkScene>();
    if (GetParam()) scene_->OpenStoreBuffers();
    scene_->Translate(0, 0, -10);
    qvCnkSetSimpleLight(0, 0, -1);  // from the viewer into the scene: N.L = 1 for the quad
    qvCnkSetSimpleLightIntensity(1, 0);
    qvCnkSetSimpleLightColor(1, 0.5f, 0.25f);
  }
  void Run(const VertexList& v, const PolygonList& p) {
    TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
    qvCnkSimpleDrawObject(t.Root<cnkobj>());
    if (GetParam()) scene_->Flush();
  }
  static u32 Rgb(u32 x, u32 y) { return chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF; }
  static u32 RgbOf(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16; }
  std::unique_ptr<chunktest::ChunkScene> scene_;
};

TEST_P(SimpleDraw, TexturedQuadModulatedByTheLitColour) {
  BindChecker();
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF)
      .Strip(65, 0x02, {{4, {0, 0, 0, 1, 0, 256, 2, 256, 0, 3, 256, 256}}});  // ignore specular
  Run(Quad(41), p);
  // MODULATE: texel x (128 x material x light x 1) / 128.
  const u32 a = RgbOf(200, 50, 10), b = RgbOf(40, 50, 50);
  EXPECT_EQ(Rgb(30, 14), a);  // upper left: texel (0, 0)
  EXPECT_EQ(Rgb(34, 14), b);  // upper right: texel (1, 0)
  EXPECT_EQ(Rgb(30, 18), b);
  EXPECT_EQ(Rgb(34, 18), a);
  for (u32 y : {11u, 21u}) EXPECT_EQ(Rgb(32, y), 0u) << y;  // outside by more than 1 px
  for (u32 x : {27u, 37u}) EXPECT_EQ(Rgb(x, 16), 0u) << x;
}

TEST_P(SimpleDraw, SpecularTermAddedThroughHighlight2) {
  BindChecker();
  PolygonList p;
  // Specular colour grey 0x1A (level 0.102): alpha = trunc(1^17 x 255 x 0.102) = 26.
  p.Material(0x15, 0, 0xFFFFFFFF, 0, 0xFF1A1A1A).Strip(65, 0x00, {{4, {0, 0, 0, 1, 0, 256, 2, 256, 0, 3, 256, 256}}});
  Run(Quad(41), p);
  EXPECT_EQ(Rgb(30, 14), RgbOf(226, 76, 36));
}

TEST_P(SimpleDraw, FogBlendsTowardsTheFogColour) {
  // Fog near 5, far 15: at depth 10, F = -127.5 + 1912.5 x 0.1 = 63.75 -> 63.
  scene_->Fog(-5.0f, -15.0f, 0x00FF00);  // green
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  Run(Quad(41), p);
  // Lit colour (255, 127, 63) mixed with (0, 255, 0): (F x C + (255 - F) x fog) >> 8.
  const u32 r = (63 * 255) >> 8, g = (63 * 127 + 192 * 255) >> 8, b = (63 * 63) >> 8;
  EXPECT_EQ(Rgb(32, 16), RgbOf(r, g, b));
}

TEST_P(SimpleDraw, UntexturedQuadLitWithAmbientClamped) {
  qvCnkSetSimpleLightIntensity(0.5f, 0.25f);  // clamp(0.5 + 0.25) = 0.75
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  Run(Quad(41), p);
  EXPECT_EQ(Rgb(32, 16), RgbOf(191, 95, 47));
}

TEST_P(SimpleDraw, PackedColourQuadAndItsBackFace) {
  for (s16 length : {4, -4}) {
    SCOPED_TRACE(length);
    scene_ = std::make_unique<chunktest::ChunkScene>();
    if (GetParam()) scene_->OpenStoreBuffers();
    scene_->Translate(0, 0, -10);
    VertexList v;
    v.Chunk(35, 0, 0);
    for (auto q : {std::array<f32, 3>{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}}) v.VD8(q, 0xFF204060);
    PolygonList p;
    p.Strip(64, 0x00, {{length, {0, 1, 2, 3}}});
    Run(v, p);
    // The packed bytes exactly (alpha halved); the reversed strip faces away and is absent.
    EXPECT_EQ(Rgb(32, 16), length > 0 ? RgbOf(0x20, 0x40, 0x60) : 0u);
    if (length > 0) {
      EXPECT_EQ(chunktest::ChunkScene::Pixel(32, 16) >> 24, 0x7Fu);
    }
  }
}

TEST(SimpleClipForm, DropsExactlyTheTrianglesTouchingNearVertices) {
  // A floor strip from depth 10 to depth 0.5 with near clipping switched off: Clip and FogClip.
  for (bool fog : {false, true}) {
    SCOPED_TRACE(fog);
    chunktest::ChunkScene scene;
    scene.Translate(0, 0, -10);
    if (fog) scene.Fog(-5.0f, -15.0f, 0);
    qvControl3D(QV_CTL_OWN_NEAR_CLIP);
    VertexList v;
    v.Chunk(41, 0, 0);
    const f32 z[6] = {0, 0, 5, 5, 9.5f, 9.5f};
    for (int i = 0; i < 6; ++i) v.VN({i % 2 ? -1.0f : 1.0f, -1, z[i]}, {0, 1, 0});
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{6, {0, 1, 2, 3, 4, 5}}});
    TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
    testsupport::GifRecorder rec;
    qvCnkSimpleDrawObject(t.Root<cnkobj>());
    EXPECT_EQ(_qv_cnk_clip_num_, 2);
    std::vector<u32> dropped;
    for (const immtest::Packet& k : immtest::Packets(rec))
      for (const immtest::Prim& s : k.prims) {
        EXPECT_EQ(s.tag.PRIM() & 0x20, fog ? 0x20u : 0u);
        for (size_t i = 1; i < s.data.size(); i += 2) {
          const u32 f = immtest::Word(s.data[i], 3);
          dropped.push_back(fog ? (f >> 15) & 1 : (f == ~0u ? 1 : 0));
        }
      }
    // Vertices 4 and 5 (depth 0.5) fail: the triangles ending at 4 and 5 are dropped; the two
    // before them face the viewer and stay.
    EXPECT_EQ(dropped, (std::vector<u32>{0, 0, 0, 0, 1, 1}));
    qvControl3D(0);
  }
}

INSTANTIATE_TEST_SUITE_P(StoreBuffers, SimpleDraw, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Open" : "Direct"; });

}  // namespace
