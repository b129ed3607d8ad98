// The lit row of the multi-light chunk renderers' draw tests (SimpleMulti and EasyMulti): a strip
// of four flat-shaded quads facing the viewer, two lights set through a family's light calls, the
// hand-worked point-light factors and the frame columns inside each quad; a texture bound at a
// known page; and the fixture that draws a one-model tree through the store buffers (parameter
// true) or straight to the GIF (false), with the row and depth-queue checks both families pass.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "gs/gs.h"
#include "quova/qvChunk.h"
#include "quova/qvMatrix.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"

namespace chunktest {

inline constexpr u32 kTexBp = 4 * 32;  // page 4
inline constexpr u32 kWhite = 0xFFFFFFFF;
inline constexpr u32 kGreyAmbient = 0xFF808080;  // material ambient 128/255

inline u32 Rgb(u32 x, u32 y) { return ChunkScene::Pixel(x, y) & 0xFFFFFF; }

// A square texture of 2^lg texels a side (ABGR words row by row) at kTexBp as the current
// texture (nearest), TEX0 pending in the context image.
inline void BindTexture(const std::vector<u32>& abgr, u32 lg) {
  const u32 side = 1u << lg;
  for (u32 i = 0; i < abgr.size(); ++i) gs::WritePixel(gs::PSMCT32, kTexBp, 1, i % side, i / side, abgr[i]);
  const u64 tex0 = kTexBp | u64{1} << 14 | u64{lg} << 26 | u64{lg} << 30 | u64{1} << 34;
  xps_current_ctx_main->reg[XPS_REG_TEX0] = {tex0, XPS_GS_TEX0_1};
  xps_current_ctx_main->reg[XPS_REG_TEX1] = {0, XPS_GS_TEX1_1};
}

// A multi-light family's light calls.
struct LightCalls {
  void (*count)(int num);
  void (*vector)(int light, f32 x, f32 y, f32 z);
  void (*colour)(int light, f32 r, f32 g, f32 b);
  void (*point)(int light, f32 x, f32 y, f32 z);
  void (*range)(int light, f32 fnear, f32 ffar);
  void (*ambient)(f32 r, f32 g, f32 b);
  void (*matrices)();
};

// Lights in view space (the unit matrix current while they are carried over): light 1 red,
// parallel, shining into the screen; light 2 green, a point 3 units in front of the row at x = -4,
// near range 2, far range 10. Ambient 0.2.
inline void TwoLights(const LightCalls& l) {
  qvUnitMatrix(nullptr);
  l.count(2);
  l.vector(1, 0, 0, -1);
  l.colour(1, 1, 0, 0);
  l.point(2, -4, 0, -7);
  l.colour(2, 0, 1, 0);
  l.range(2, 2, 10);
  l.ambient(0.2f, 0.2f, 0.2f);
  l.matrices();
}

// A strip of four quads at depth 10 facing the viewer: vertex pairs (x, 2), (x, -2) for x = -8,
// -4, 0, 4, 8 (screen 3.2 px a unit). Flat shading gives each quad the colour of its right pair.
inline fixture::VertexList Row(u32 type, u32 argb = 0) {
  fixture::VertexList v;
  v.Chunk(type, 0, 0);
  for (f32 x : {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f})
    for (f32 y : {2.0f, -2.0f}) {
      if (type == 42) v.VND8({x, y, 0}, {0, 0, 1}, argb);
      else v.VN({x, y, 0}, {0, 0, 1});
    }
  return v;
}
inline std::vector<s16> RowEntries(bool textured) {
  std::vector<s16> e;
  for (s16 i = 0; i < 10; ++i) {
    e.push_back(i);
    if (textured) e.insert(e.end(), {0, 0});
  }
  return e;
}

// Green point-light factor of the right pair of each quad, worked by hand: t = 3 along the normal,
// q = dx^2 + 2^2 + 3^2; c = (3 / sqrt q) x (4 / q) beyond the near range, nothing at q >= 100.
// dx = 0: q 13; dx 4: q 29; dx 8: q 77; dx 12: q 157.
inline constexpr f32 kPoint[4] = {0.256015f, 0.0768395f, 0.0177601f, 0.0f};
// Frame columns inside each quad (quad centres at x = -6, -2, 2, 6).
inline constexpr u32 kColumn[4] = {12, 25, 38, 51};

// Draws one-model trees with a family's object entry, through the store buffers when the
// parameter is true; TwoLights() sets the family's two lights.
class StoreBufferDraw : public ::testing::TestWithParam<bool> {
 protected:
  StoreBufferDraw(void (*draw)(cnkobj*), const LightCalls& lights) : draw_(draw), lights_(lights) {}
  void TwoLights() const { chunktest::TwoLights(lights_); }
  void SetUp() override { Reset(); }
  // A fresh scene (the old one closed first: both use store buffers 0 and 1).
  void Reset() {
    scene_.reset();
    scene_ = std::make_unique<ChunkScene>();
    if (GetParam()) scene_->OpenStoreBuffers();
  }
  void Run(const fixture::VertexList& v, const fixture::PolygonList& p, f32 r = 0) {
    fixture::TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build(), .r = r}});
    draw_(t.Root<cnkobj>());
    if (GetParam()) scene_->Flush();
  }

  // The lit row untextured (flat), with two lights, none, the ambient off (strip flag 0x04) and a
  // packed colour: each quad's red is the parallel light x 255 and its green the point light's
  // factor x 255 (both x the packed colour / 128), plus the ambient 255 x Ma x La; nothing above.
  void ExpectUntexturedRowIsLightSumPlusAmbient() {
    struct Case {
      const char* what;
      int lights;  // lights in use (0: only the ambient term is left)
      u8 flags;    // strip flags besides flat shading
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
      lights_.count(c.lights);
      scene_->Translate(0, 0, -10);
      fixture::PolygonList p;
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

  // The lit row textured (ignore specular, flat) over texels of one colour (2^lg a side): MODULATE
  // with the vertex colour on the 128 scale (128 is one), plus the ambient 128 x Ma x La.
  void ExpectTexturedRowModulatesBy128Scale(u32 lg) {
    TwoLights();
    scene_->Translate(0, 0, -10);
    const u32 tr = 100, tg = 200, tb = 250;
    BindTexture(std::vector<u32>(size_t{1} << (2 * lg), 0xFF000000 | tb << 16 | tg << 8 | tr), lg);
    fixture::PolygonList p;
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

  // Depth queueing with near 10 and far 20: the fade falls linearly from 1 at depth 10 to 0 at
  // depth 20 (`faded_depth`: a depth at which it is 0). A quad of radius 5 reaching beyond the near
  // distance blends translucently over the black frame although its strip flags ask for no
  // blending: ambient 200, alpha = trunc(fade x 128), colour x alpha / 128.
  void ExpectDepthQueueFades(f32 faded_depth) {
    struct Case {
      f32 depth;
      f32 fade;
    };
    for (const Case c : {Case{8, 1}, Case{15, 0.5f}, Case{17.5f, 0.25f}, Case{faded_depth, 0}}) {
      SCOPED_TRACE(c.depth);
      Reset();
      qvControl3D(QV_CTL_DEPTH_CUE);
      _qv_depth_near_ = 10;
      _qv_depth_far_ = 20;
      _qv_depth_range_ = 0.1f;
      lights_.count(0);
      lights_.ambient(1, 1, 1);
      scene_->Translate(0, 0, -c.depth);
      fixture::VertexList v;
      v.Chunk(41, 0, 0);
      for (auto q : {std::array<f32, 3>{-3, 3, 0}, {-3, -3, 0}, {3, 3, 0}, {3, -3, 0}}) v.VN(q, {0, 0, 1});
      fixture::PolygonList p;
      p.Material(0x13, 0x25, kWhite, 0xFFC8C8C8).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
      Run(v, p, 5);
      const u32 alpha = u32(c.fade * 128);
      EXPECT_NEAR(f32(Rgb(32, 16) & 0xFF), f32((200 * alpha) >> 7), 1.0f);
      EXPECT_EQ(_qv_depth_enable_, 1);
    }
  }

  std::unique_ptr<ChunkScene> scene_;

 private:
  void (*draw_)(cnkobj*);
  LightCalls lights_;
};

}  // namespace chunktest
