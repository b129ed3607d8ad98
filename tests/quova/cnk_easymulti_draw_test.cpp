// EasyMulti models drawn to the software GS: a row of flat-shaded quads lit by a red parallel
// light and a green point light (untextured, textured, packed colour, no lights, ambient off),
// depth fading drawing every strip translucent; and floors reaching nearer than depth 1 drawn by
// Easy and EasyMulti with near clipping on: nothing nearer than depth 1 reaches the frame, and
// the cut's new vertices lie on the depth-1 plane.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "gs/gs.h"
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkEasyMulti.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/light_row.h"
#include "support/quova/near_floor.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;

using namespace chunktest;  // the lit row, its lights, texture and draw fixture

class EasyMultiDraw : public StoreBufferDraw {
 protected:
  EasyMultiDraw()
      : StoreBufferDraw(qvCnkEasyMultiDrawObject,
                        {qvCnkSetEasyMultiLight, qvCnkSetEasyMultiLightVectorEx, qvCnkSetEasyMultiLightColor,
                         qvCnkSetEasyMultiLightPoint, qvCnkSetEasyMultiLightRange, qvCnkSetEasyMultiAmbient,
                         qvCnkSetEasyMultiLightMatrices}) {}
};

TEST_P(EasyMultiDraw, UntexturedRowIsTheLightSumTimesDiffusePlusAmbient) { ExpectUntexturedRowIsLightSumPlusAmbient(); }

TEST_P(EasyMultiDraw, TexturedRowModulatesTheTexelByThe128Scale) { ExpectTexturedRowModulatesBy128Scale(0); }

TEST_P(EasyMultiDraw, DepthFadingDrawsEveryStripTranslucentByTheFade) { ExpectDepthQueueFades(21); }

INSTANTIATE_TEST_SUITE_P(StoreBuffers, EasyMultiDraw, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Open" : "Direct"; });

// ---- floors cut at the near plane ----

// The near floor (support/quova/near_floor.h) drawn by Easy and EasyMulti with flat shading.
struct FloorCase {
  bool multi;
  bool textured;
};

class NearClipFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(NearClipFloor, NothingNearerThanDepthOneIsDrawnAndTheCutLiesOnThePlane) {
  const FloorCase c = GetParam();
  chunktest::ChunkScene scene;
  // Fog off, its factors set: the fog value is still written, without FGE.
  const f32 fa = 100.0f, fb = 50.0f;
  _qv_fog_fa_ = fa;
  _qv_fog_fb_ = fb;
  const TreeImage t = chunktest::NearFloor(c.textured, 0x10);
  testsupport::GifRecorder rec;
  if (c.multi) {
    qvUnitMatrix(nullptr);
    qvCnkSetEasyMultiLight(0);
    qvCnkSetEasyMultiAmbient(1, 1, 1);
    qvCnkEasyMultiDrawObject(t.Root<cnkobj>());
  } else {
    qvCnkSetEasyLight(0, -1, 0);  // from above: -N.L = 1 for the floor
    qvCnkSetEasyLightIntensity(1, 0);
    qvCnkSetEasyLightColor(1, 1, 1);
    qvCnkEasyDrawObject(t.Root<cnkobj>());
  }
  EXPECT_EQ(_qv_cnk_clip_num_, 2);
  // Vertices on the depth-1 plane: Z = (zmult + zbias) x 16, F = clamp(fa + fb) x 16, Q = dist.
  const u32 zplane = u32((_qv_zmult_3d_ + _qv_zbias_3d_) * 16);
  const u32 fplane = u32(fa + fb) * 16;
  int on_plane = 0;
  for (const immtest::Packet& k : immtest::Packets(rec))
    for (const immtest::Prim& s : k.prims) {
      const u32 qw = c.textured ? 3 : 2;
      EXPECT_EQ(s.tag.PRIM() & 0x20, 0u);
      for (u32 i = 0; i + qw <= s.data.size(); i += qw) {
        const u128 xyz = s.data[i + qw - 1];
        if (immtest::Word(xyz, 2) != zplane) continue;
        ++on_plane;
        EXPECT_EQ(immtest::Word(xyz, 3) & 0xFFF0, fplane);
        EXPECT_EQ((immtest::Word(xyz, 1) >> 4) - 2048 + 16, 24u);  // frame row of the depth-1 edge
        if (c.textured) {
          EXPECT_FLOAT_EQ(immtest::FloatOf(s.data[i], 2), _qv_screen_.dist);
        }
      }
    }
  EXPECT_GE(on_plane, 2);
  chunktest::ExpectFloorEndsAtDepthOne();
}

INSTANTIATE_TEST_SUITE_P(Families, NearClipFloor,
                         ::testing::Values(FloorCase{false, false}, FloorCase{false, true}, FloorCase{true, false},
                                           FloorCase{true, true}),
                         [](const ::testing::TestParamInfo<FloorCase>& i) {
                           return std::string(i.param.multi ? "EasyMulti" : "Easy") +
                                  (i.param.textured ? "Textured" : "Untextured");
                         });

}  // namespace
