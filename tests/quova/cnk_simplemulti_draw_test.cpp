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

TEST_P(SimpleMultiDraw, UntexturedRowSumsTheTwoLightsAndTheAmbient) { ExpectUntexturedRowIsLightSumPlusAmbient(); }

TEST_P(SimpleMultiDraw, TexturedRowModulatesTheTexelsBy128Scale) { ExpectTexturedRowModulatesBy128Scale(1); }

TEST_P(SimpleMultiDraw, DepthQueueFadesTowardsTheFarDistance) { ExpectDepthQueueFades(20); }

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
