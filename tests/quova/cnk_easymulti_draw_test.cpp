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

TEST_P(EasyMultiDraw, UntexturedRowIsTheLightSumTimesDiffusePlusAmbient) {
  struct Case {
    const char* what;
    int lights;
    u8 flags;  // strip flags besides flat shading
    u32 type;
    u32 argb;
    f32 red, green;  // packed colour / 128
  };
  const f32 ambient = 255 * (128 / 255.0f) * 0.2f;  // 255 x Ma x La = 25.6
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
    qvCnkSetEasyMultiLight(c.lights);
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

TEST_P(EasyMultiDraw, TexturedRowModulatesTheTexelByThe128Scale) {
  TwoLights();
  scene_->Translate(0, 0, -10);
  const u32 tr = 100, tg = 200, tb = 250;
  BindTexture({0xFF000000 | tb << 16 | tg << 8 | tr}, 0);
  PolygonList p;
  // Ignore specular and flat: MODULATE with the vertex colour (128 is one).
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

TEST_P(EasyMultiDraw, DepthFadingDrawsEveryStripTranslucentByTheFade) {
  // Near 10, far 20: the fade falls linearly from 1 at depth 10 to 0 at depth 20; the strip's own
  // flags ask for no blending, yet it blends source alpha over the black frame.
  struct Case {
    f32 depth;
    f32 fade;
  };
  for (const Case c : {Case{8, 1}, Case{15, 0.5f}, Case{17.5f, 0.25f}, Case{21, 0}}) {
    SCOPED_TRACE(c.depth);
    Reset();
    qvControl3D(QV_CTL_DEPTH_CUE);
    _qv_depth_near_ = 10;
    _qv_depth_far_ = 20;
    _qv_depth_range_ = 0.1f;
    qvCnkSetEasyMultiLight(0);
    qvCnkSetEasyMultiAmbient(1, 1, 1);
    scene_->Translate(0, 0, -c.depth);
    VertexList v;
    v.Chunk(41, 0, 0);
    for (auto q : {std::array<f32, 3>{-3, 3, 0}, {-3, -3, 0}, {3, 3, 0}, {3, -3, 0}}) v.VN(q, {0, 0, 1});
    PolygonList p;
    // Ambient 200; material alpha 1: alpha = trunc(fade x 128), colour x alpha / 128 over black.
    p.Material(0x13, 0x25, kWhite, 0xFFC8C8C8).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
    Run(v, p, 5);
    const u32 alpha = u32(c.fade * 128);
    EXPECT_NEAR(f32(Rgb(32, 16) & 0xFF), f32((200 * alpha) >> 7), 1.0f);
    EXPECT_EQ(_qv_depth_enable_, 1);
  }
}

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
