// SimpleMulti models drawn to the software GS: a row of flat-shaded quads lit by a red parallel
// light and a green point light (untextured, textured, packed colour, lights off, ambient off),
// depth queueing fading a model towards the far distance, and environment-mapped chunks sampling
// the texel the normal points at.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "gs/gs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/light_row.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;

using namespace chunktest;  // the lit row, its lights, texture and draw fixture

class SimpleMultiDraw : public StoreBufferDraw {
 protected:
  SimpleMultiDraw()
      : StoreBufferDraw(qvCnkSimpleMultiDrawObject,
                        {qvCnkSetSimpleMultiLight, qvCnkSetSimpleMultiLightVectorEx, qvCnkSetSimpleMultiLightColor,
                         qvCnkSetSimpleMultiLightPoint, qvCnkSetSimpleMultiLightRange, qvCnkSetSimpleMultiAmbient,
                         qvCnkSetSimpleMultiLightMatrices}) {}
};

TEST_P(SimpleMultiDraw, UntexturedRowSumsTheTwoLightsAndTheAmbient) {
  struct Case {
    const char* what;
    int lights;  // lights in use (0: only the ambient term is left)
    u8 flags;    // strip flags besides flat shading
    u32 type;
    u32 argb;
    f32 red, green;  // light sum scale by the packed colour
  };
  const f32 ambient = 255 * (128 / 255.0f) * 0.2f;  // k x Ma x Ag = 25.6
  const Case cases[] = {
      {"two lights", 2, 0x00, 41, 0, 1, 1},
      {"no lights", 0, 0x00, 41, 0, 0, 0},
      {"ambient off", 2, 0x04, 41, 0, 1, 1},
      {"packed colour", 2, 0x00, 42, 0x804080FF, 64 / 128.0f, 128 / 128.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    TwoLights();
    qvCnkSetSimpleMultiLight(c.lights);
    scene_->Translate(0, 0, -10);
    PolygonList p;
    p.Material(0x13, 0, kWhite, kGreyAmbient).Strip(64, 0x20 | c.flags, {{10, RowEntries(false)}});
    Run(Row(c.type, c.argb), p);
    const f32 amb = (c.flags & 0x04) ? 0.0f : ambient;
    const bool lit = c.lights != 0;
    for (int q = 0; q < 4; ++q) {
      const f32 r = std::min(255.0f, (lit ? 255.0f * c.red : 0.0f) + amb);
      const f32 g = std::min(255.0f, (lit ? 255.0f * kPoint[q] * c.green : 0.0f) + amb);
      const u32 px = Rgb(kColumn[q], 16);
      EXPECT_NEAR(f32(px & 0xFF), u32(r), 1.0f) << q;
      EXPECT_NEAR(f32((px >> 8) & 0xFF), u32(g), 1.0f) << q;
      EXPECT_NEAR(f32(px >> 16), u32(amb), 1.0f) << q;
    }
    EXPECT_EQ(Rgb(kColumn[0], 4), 0u);  // above the row
  }
}

TEST_P(SimpleMultiDraw, TexturedRowModulatesTheTexelsBy128Scale) {
  TwoLights();
  scene_->Translate(0, 0, -10);
  const u32 tr = 100, tg = 200, tb = 250;
  BindTexture(std::vector<u32>(4, 0xFF000000 | tb << 16 | tg << 8 | tr), 1);
  PolygonList p;
  // Ignore specular and flat: MODULATE, alpha 128.
  p.Material(0x13, 0, kWhite, kGreyAmbient).Strip(65, 0x22, {{10, RowEntries(true)}});
  Run(Row(41), p);
  const f32 ambient = 128 * (128 / 255.0f) * 0.2f;  // 12.85
  for (int q = 0; q < 4; ++q) {
    const u32 r = u32(std::min(255.0f, 128.0f + ambient)), g = u32(128.0f * kPoint[q] + ambient), b = u32(ambient);
    const u32 px = Rgb(kColumn[q], 16);
    EXPECT_NEAR(f32(px & 0xFF), std::min(255u, (tr * r) >> 7), 1.0f) << q;
    EXPECT_NEAR(f32((px >> 8) & 0xFF), std::min(255u, (tg * g) >> 7), 1.0f) << q;
    EXPECT_NEAR(f32(px >> 16), std::min(255u, (tb * b) >> 7), 1.0f) << q;
  }
}

TEST_P(SimpleMultiDraw, DepthQueueFadesTowardsTheFarDistance) {
  // Near 10, far 20: the factor falls linearly from 1 at depth 10 to 0 at depth 20, reaching the
  // vertex alpha, and the strips blend translucently over the black frame.
  struct Case {
    f32 depth;
    f32 factor;
  };
  for (const Case c : {Case{8, 1}, Case{15, 0.5f}, Case{17.5f, 0.25f}, Case{20, 0}}) {
    SCOPED_TRACE(c.depth);
    Reset();
    qvControl3D(QV_CTL_DEPTH_CUE);
    _qv_depth_near_ = 10;
    _qv_depth_far_ = 20;
    _qv_depth_range_ = 0.1f;
    qvCnkSetSimpleMultiLight(0);
    qvCnkSetSimpleMultiAmbient(1, 1, 1);
    scene_->Translate(0, 0, -c.depth);
    VertexList v;
    v.Chunk(41, 0, 0);
    for (auto q : {std::array<f32, 3>{-3, 3, 0}, {-3, -3, 0}, {3, 3, 0}, {3, -3, 0}}) v.VN(q, {0, 0, 1});
    PolygonList p;
    // Ambient 200; blend source alpha over inverse source alpha: (Cs - Cd) x As / 128 + Cd.
    p.Material(0x13, 0x25, kWhite, 0xFFC8C8C8).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
    TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build(), .r = 5}});
    qvCnkSimpleMultiDrawObject(t.Root<cnkobj>());
    if (GetParam()) scene_->Flush();
    // Beyond the near distance (8 + 5 > 10): alpha = trunc(f x 128), colour x alpha / 128.
    const u32 alpha = u32(c.factor * 128);
    EXPECT_NEAR(f32(Rgb(32, 16) & 0xFF), f32((200 * alpha) >> 7), 1.0f);
    EXPECT_EQ(_qv_depth_enable_, 1);
  }
}

TEST_P(SimpleMultiDraw, EnvironmentMapSamplesTheTexelTheNormalPointsAt) {
  // Four texels; the left quad's normal (-0.5, 0.5) maps to (0.25, 0.25), the right quad's
  // (0.5, -0.5) to (0.75, 0.75); a U scroll of 0.5 moves both by half the texture.
  const std::vector<u32> texels = {0xFF0000C0, 0xFF00C000, 0xFFC00000, 0xFFC0C0C0};
  for (bool textured : {false, true})
    for (bool scroll : {false, true}) {
      SCOPED_TRACE(testing::Message() << textured << scroll);
      Reset();
      qvCnkSetSimpleMultiLight(0);
      qvCnkSetSimpleMultiAmbient(1, 1, 1);
      if (scroll) {
        qvControl3D(QV_CTL_ENVMAP_SCROLL);
        _qv_uv_scroll_u_ = 0.5f;
      }
      scene_->Translate(0, 0, -10);
      BindTexture(texels, 1);
      VertexList v;
      v.Chunk(41, 0, 0);
      for (f32 x : {-6.0f, -1.0f})
        for (f32 y : {2.0f, -2.0f}) v.VN({x, y, 0}, {-0.5f, 0.5f, 0.7f});
      for (f32 x : {1.0f, 6.0f})
        for (f32 y : {2.0f, -2.0f}) v.VN({x, y, 0}, {0.5f, -0.5f, 0.7f});
      PolygonList p;
      // Ambient white: 128 x 1 x 1 leaves the texel as it is (HIGHLIGHT2 with alpha 0).
      const std::vector<s16> left = {0, 1, 2, 3}, right = {4, 5, 6, 7};
      auto entries = [textured](const std::vector<s16>& idx) {
        std::vector<s16> e;
        for (s16 i : idx) {
          e.push_back(i);
          if (textured) e.insert(e.end(), {999, 999});  // ignored
        }
        return e;
      };
      p.Material(0x13, 0, 0xFF000000, kWhite).Strip(textured ? 66 : 64, 0x40, {{4, entries(left)}, {4, entries(right)}});
      Run(v, p);
      const u32 l = scroll ? texels[1] : texels[0], r = scroll ? texels[2] : texels[3];
      EXPECT_EQ(Rgb(20, 16), l & 0xFFFFFF);
      EXPECT_EQ(Rgb(44, 16), r & 0xFFFFFF);
    }
}

INSTANTIATE_TEST_SUITE_P(StoreBuffers, SimpleMultiDraw, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Open" : "Direct"; });

}  // namespace
