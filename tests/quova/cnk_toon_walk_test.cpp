// Toon driver and vector-unit side: the band flag and shade value the readers give (boundary,
// ambient, weighted groups, near counting), the strip render state by strip flags, the strip
// environment in frame and field modes, and the polygon walk's band colours and strip routing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gs/gs_regs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkToon.h"
#include "quova/qvDevice.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using fixture::VertexList;

struct Call {
  int slot;
  u32 shade0, shade1, j;
  f32 div;
};
std::vector<Call> g_calls;

template <int Slot>
f32* Record(s16*, QVS_TOON_VBUF*, u32 j, f32*, f32 div) {
  g_calls.push_back({Slot, _qv_toon_shade[0], _qv_toon_shade[1], j, div});
  return nullptr;
}

class ToonWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_TOON_VBUF*>(scene_.Vbuf());
    scene_.Translate(0, 0, -10);
    qvCnkSetToonLight(0, 0, 1);  // light travelling away from the viewer
    qvCnkSetToonLightIntensity(1, 0);
    g_calls.clear();
    saved_display_ = _qv_display_mode_;
    saved_field_ = _qv_field_mode_;
    saved_ctl_ = _qv_control_3d_flag_;
    std::memcpy(saved_tbl_, _qvCnkToonStripFunctionTbl, sizeof saved_tbl_);
  }
  void TearDown() override {
    std::memcpy(_qvCnkToonStripFunctionTbl, saved_tbl_, sizeof saved_tbl_);
    _qv_display_mode_ = saved_display_;
    _qv_field_mode_ = saved_field_;
    _qv_control_3d_flag_ = saved_ctl_;
  }
  void Vlist(const VertexList& v) {
    fixture::EeImage img(v.Build());
    qvCnkToonVlist(img.Data(), vb_);
  }
  void InstallRecorders() {
    _qvCnkToonStripFunctionTbl[0] = Record<0>;
    _qvCnkToonStripFunctionTbl[1] = Record<1>;
    _qvCnkToonStripFunctionTbl[2] = Record<2>;
    _qvCnkToonStripFunctionTbl[3] = Record<3>;
    _qvCnkToonStripFunctionTbl[4] = Record<4>;
    _qvCnkToonStripFunctionTbl[5] = Record<5>;
    _qvCnkToonStripFunctionTbl[6] = Record<6>;
    _qvCnkToonStripFunctionTbl[7] = Record<7>;
  }
  chunktest::ChunkScene scene_;
  QVS_TOON_VBUF* vb_ = nullptr;
  s32 saved_display_ = 0, saved_field_ = 0;
  u32 saved_ctl_ = 0;
  QV_CNK_TOON_FUNC saved_tbl_[8] = {};
};

// The light (0, 0, 1) at intensity 1 gives L' = (0, 0, -1): a normal facing the viewer (+z) has
// n . L' = -1, one facing away +1; the ambient level counts twice.
TEST_F(ToonWalk, NormalsSplitIntoLitAndDarkBands) {
  struct Case {
    f32 nx, nz, inten, ambient;
    f32 shade;
    s32 band;
  };
  const Case cases[] = {
      {0, 1, 1, 0, -1.0f, 0},     // facing the light's source side away: dark
      {0, -1, 1, 0, 1.0f, 1},     // lit
      {0, 1, 1, 0.5f, 0.0f, 0},   // shade exactly 0 is dark
      {1, 0, 1, 0.25f, 0.5f, 1},  // side normal lifted by 2 x ambient
      {0, 1, 0, 0.1f, 0.2f, 1},   // no intensity, positive ambient: lit
      {0, 1, 0, 0, 0.0f, 0},      // no intensity, no ambient: dark
      {0, 1, 2, 0, -2.0f, 0},     // intensity scales the shade
  };
  for (const Case& c : cases) {
    qvCnkSetToonLightIntensity(c.inten, c.ambient);
    VertexList v;
    v.Chunk(41, 0, 0).VN({0, 0, 0}, {c.nx, 0, c.nz});
    Vlist(v);
    EXPECT_FLOAT_EQ(vb_[0].shade, c.shade) << c.nx << " " << c.nz << " " << c.ambient;
    EXPECT_EQ(vb_[0].inten, c.band) << c.nx << " " << c.nz << " " << c.ambient;
  }
}

TEST_F(ToonWalk, EntriesHoldScreenPositionDepthAndViewPosition) {
  VertexList v;
  v.Chunk(34, 0, 3).V({2, -1, 5}).V({0, 0, 0});
  Vlist(v);
  const QVS_TOON_VBUF& e = vb_[3];
  // View point (2, -1, -5): depth 5.
  EXPECT_FLOAT_EQ(e.z, 5.0f);
  EXPECT_FLOAT_EQ(e.ooz, 0.2f);
  EXPECT_FLOAT_EQ(e.x, 2.0f);
  EXPECT_FLOAT_EQ(e.y, -1.0f);
  EXPECT_FLOAT_EQ(e.sx, _qv_screen_.cx + _qv_screen_.xad * 2.0f / 5.0f);
  EXPECT_FLOAT_EQ(e.sy, _qv_screen_.cy + _qv_screen_.yad * -1.0f / 5.0f);
  // Position-only vertices are lit at full shade.
  EXPECT_EQ(e.inten, 1);
  EXPECT_FLOAT_EQ(e.shade, 1.0f);
  EXPECT_FLOAT_EQ(vb_[4].z, 10.0f);
}

TEST_F(ToonWalk, DepthBelowOneCountsNearDepthOneDoesNot) {
  VertexList v;
  v.Chunk(34, 0, 0).V({0, 0, 9}).V({0, 0, 9.5f}).V({0, 0, 11}).V({0, 0, 0});  // depths 1, 0.5, -1, 10
  Vlist(v);
  EXPECT_EQ(_qv_cnk_clip_num_, 2);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 4);
}

TEST_F(ToonWalk, WeightedGroupSumsPositionsAndCountsAmbientOncePerWeight) {
  qvCnkSetToonLightIntensity(1, 0.25f);
  VertexList open, close;
  // Two halves of one vertex: positions (2, 0, 0) and (0, 0, 0), side normal (n . L' = 0).
  open.Chunk(44, 0, 0).VNNF({2, 0, 0}, {1, 0, 0}, 1, 32768);
  close.Chunk(44, 2, 0).VNNF({0, 0, 0}, {1, 0, 0}, 1, 32767);
  Vlist(open);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 0);  // the opening chunk counts nothing
  Vlist(close);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);
  EXPECT_NEAR(vb_[1].x, 1.0f, 1e-4f);
  EXPECT_NEAR(vb_[1].z, 10.0f, 1e-3f);
  EXPECT_NEAR(vb_[1].shade, 0.25f, 1e-4f);  // a once per weight, weights summing to 1
  EXPECT_EQ(vb_[1].inten, 1);
}

TEST_F(ToonWalk, UnknownVertexTypesCountAsNear) {
  VertexList v;
  v.Chunk(35, 0, 0).VD8({0, 0, 0}, 0xFFFFFFFF).VD8({1, 0, 0}, 0xFFFFFFFF);
  Vlist(v);
  EXPECT_EQ(_qv_cnk_clip_num_, 2);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 2);
}

TEST_F(ToonWalk, StripFlagsSetPrimTextureFunctionAndPixelTest) {
  struct Case {
    u32 flags, ctl;
    u32 prim;
    u32 tfx;
    u64 test;
  };
  const Case cases[] = {
      {0x00, 0, 0x08, 3, 0x50002},
      {0x08, 0, 0x48, 0, 0x5000D},
      {0x20, 0, 0x00, 3, 0x50002},
      {0x02, 0, 0x08, 0, 0x50002},
      {0x0C, 0, 0x48, 3, 0x5000D},
      {0x08, QV_CTL_PUNCH_THROUGH, 0x48, 0, _qv_ps2_cnk_test_table_[3]},
      {0x00, QV_CTL_PUNCH_THROUGH, 0x08, 3, _qv_ps2_cnk_test_table_[2]},
  };
  for (const Case& c : cases) {
    _qv_control_3d_flag_ = c.ctl;
    qvCnkToonVu0StartVertex(c.flags);
    EXPECT_EQ(_qv_toon_ps2_prim_flag_, c.prim) << c.flags;
    EXPECT_EQ(xpsGetTest(), c.test) << c.flags;
    const gs::Tex0Reg tex0{xps_current_ctx_main->reg[XPS_REG_TEX0].data};
    EXPECT_EQ(tex0.TFX(), c.tfx) << c.flags;
  }
}

TEST_F(ToonWalk, StripEnvironmentHalvesYInInterlacedFrameMode) {
  struct Case {
    s32 display, field;
    f32 sy, oy;
  };
  const f32 h = _qv_screen_.h;
  const Case cases[] = {{4, 0, 0.5f, 2048.0f - h / 4.0f}, {4, 1, 1.0f, 2048.0f - h / 2.0f}, {0, 0, 1.0f, 2048.0f - h / 2.0f}};
  _qv_toon_shade[0] = 0x11223344;
  _qv_toon_shade[1] = 0x55667788;
  for (const Case& c : cases) {
    _qv_display_mode_ = c.display;
    _qv_field_mode_ = c.field;
    qvCnkSetToonPlistEnvVu0();
    EXPECT_FLOAT_EQ(_qv_toon_vu0_.scale.y, c.sy);
    EXPECT_FLOAT_EQ(_qv_toon_vu0_.offset.y, c.oy);
    EXPECT_FLOAT_EQ(_qv_toon_vu0_.offset.x, 2048.0f - _qv_screen_.w / 2.0f);
  }
  EXPECT_EQ(_qv_toon_vu0_.colour[0], 0x11223344u);
  EXPECT_EQ(_qv_toon_vu0_.colour[1], 0x55667788u);
  EXPECT_FLOAT_EQ(_qv_toon_vu0_.upper.x, 4000.0f);
  EXPECT_FLOAT_EQ(_qv_toon_vu0_.lower.y, 100.0f);
}

TEST_F(ToonWalk, StripChunksRouteByTypeUnlitFlagAndNearCount) {
  InstallRecorders();
  qvCnkSetToonShade(0xFFFFFFFF, 0x00000000);
  VertexList v;
  v.Chunk(34, 0, 0).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
  Vlist(v);
  PolygonList p;
  p.Material(0x11, 0, 0xFF0000FF)
      .Strip(64, 0x00, {{3, {0, 1, 2}}})
      .Strip(64, 0x01, {{3, {0, 1, 2}}})
      .Strip(65, 0x00, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}})
      .Strip(66, 0x01, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}});
  const std::vector<u8> list = p.Build();
  fixture::EeImage img(list);
  for (int clip : {0, 1}) {
    g_calls.clear();
    qvCnkToonPlist(reinterpret_cast<const s16*>(img.Data()), clip, vb_);
    ASSERT_EQ(g_calls.size(), 4u) << clip;
    EXPECT_EQ(g_calls[0].slot, 0 + clip);
    EXPECT_EQ(g_calls[1].slot, 2 + clip);
    EXPECT_EQ(g_calls[2].slot, 4 + clip);
    EXPECT_EQ(g_calls[3].slot, 6 + clip);
    EXPECT_FLOAT_EQ(g_calls[2].div, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(g_calls[3].div, 1.0f / 1024.0f);
    EXPECT_EQ(g_calls[0].j, 1u);
    // Lit chunks: material x face (white) and x shadow (black, alpha 0); unlit chunks pack the
    // material into the face slot and keep the shadow colour.
    EXPECT_EQ(g_calls[0].shade1, 0xFF0000FFu);
    EXPECT_EQ(g_calls[0].shade0, 0x00000000u);
    EXPECT_EQ(g_calls[1].shade1, 0xFF0000FFu);
    EXPECT_EQ(g_calls[1].shade0, 0x00000000u);
  }
  // Every counted vertex near: every strip chunk is skipped.
  g_calls.clear();
  qvCnkToonPlist(reinterpret_cast<const s16*>(img.Data()), 3, vb_);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ToonWalk, UnlitChunkKeepsThePreviousShadowColour) {
  InstallRecorders();
  qvCnkSetToonShade(0xFFFFFFFF, 0xFF000000);
  VertexList v;
  v.Chunk(34, 0, 0).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
  Vlist(v);
  PolygonList p;
  p.Material(0x11, 0, 0xFFFF0000).Strip(64, 0x00, {{3, {0, 1, 2}}}).Material(0x11, 0, 0xFF00FF00).Strip(64, 0x01, {{3, {0, 1, 2}}});
  fixture::EeImage img(p.Build());
  qvCnkToonPlist(reinterpret_cast<const s16*>(img.Data()), 0, vb_);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].shade1, 0xFFFF0000u);
  EXPECT_EQ(g_calls[0].shade0, 0xFF000000u);
  EXPECT_EQ(g_calls[1].shade1, 0xFF00FF00u);
  EXPECT_EQ(g_calls[1].shade0, 0xFF000000u);
}

TEST_F(ToonWalk, ConstantAttributesChangeFlagsNotType) {
  InstallRecorders();
  VertexList v;
  v.Chunk(34, 0, 0).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
  Vlist(v);
  PolygonList p;
  p.Strip(64, 0x00, {{3, {0, 1, 2}}});
  fixture::EeImage img(p.Build());
  const u32 and_saved = _qv_constant_attr_and_, or_saved = _qv_constant_attr_or_;
  _qv_control_3d_flag_ = QV_CTL_CONST_ATTR;
  _qv_constant_attr_and_ = 0xFFFF0000;  // clears the type byte too: the type stays 64
  _qv_constant_attr_or_ = 0x0100;       // unlit
  qvCnkToonPlist(reinterpret_cast<const s16*>(img.Data()), 0, vb_);
  _qv_constant_attr_and_ = and_saved;
  _qv_constant_attr_or_ = or_saved;
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].slot, 2);
}

TEST_F(ToonWalk, NullModelAndEmptyModelDrawNothing) {
  EXPECT_EQ(qvCnkToonDrawModel(nullptr), 0);
  EXPECT_EQ(qvCnkToonEdgeDrawModel(nullptr), 0);
  QVS_CNK_MODEL m{};
  EXPECT_EQ(qvCnkToonDrawModel(&m), 0);
  EXPECT_EQ(qvCnkToonEdgeDrawModel(&m), 0);
}

// Outline entries of a vertex at (1, 0, 0) with normal (1, 0.5, 0), the model at depth 10: pushed
// to (1 + r, 0.5 r, 0) unless the chunk has no normals.
TEST_F(ToonWalk, OutlineReadersPushVerticesAlongTheirNormals) {
  struct Case {
    u32 type;
    f32 rate;
    f32 x, y;  // view position after the push
  };
  const Case cases[] = {{41, 0.4f, 1.4f, 0.2f}, {41, 0.0f, 1.0f, 0.0f}, {41, -0.5f, 0.5f, -0.25f}, {34, 0.4f, 1.0f, 0.0f}};
  auto* e = reinterpret_cast<QVS_TOON_EDGE_VBUF*>(vb_);
  for (const Case& c : cases) {
    qvCnkSetToonEdge(c.rate, 0);
    VertexList v;
    if (c.type == 34) v.Chunk(34, 0, 2).V({1, 0, 0});
    else v.Chunk(41, 0, 2).VN({1, 0, 0}, {1, 0.5f, 0});
    fixture::EeImage img(v.Build());
    qvCnkToonEdgeVlist(img.Data(), e);
    // Entry 2 of 16 bytes: the third quadword of the buffer.
    EXPECT_FLOAT_EQ(e[2].sx, _qv_screen_.cx + _qv_screen_.xad * c.x / 10.0f) << c.type << " " << c.rate;
    EXPECT_FLOAT_EQ(e[2].sy, _qv_screen_.cy + _qv_screen_.yad * c.y / 10.0f) << c.type << " " << c.rate;
    EXPECT_FLOAT_EQ(e[2].ooz, 0.1f);
    EXPECT_FLOAT_EQ(e[2].z, 10.0f);
  }
  qvCnkSetToonEdge(0, 0);
}

TEST_F(ToonWalk, WeightedOutlineVertexSumsPushedContributions) {
  // Halves (2, 0, 0) with normal (1, 0, 0) and (0, 0, 0) with normal (0, 1, 0), rate 0.4:
  // 0.5 (2.4, 0, 0) + 0.5 (0, 0.4, 0) = (1.2, 0.2, 0), at depth 10.
  qvCnkSetToonEdge(0.4f, 0);
  auto* e = reinterpret_cast<QVS_TOON_EDGE_VBUF*>(vb_);
  VertexList open, close;
  open.Chunk(44, 0, 0).VNNF({2, 0, 0}, {1, 0, 0}, 1, 32768);
  close.Chunk(44, 2, 0).VNNF({0, 0, 0}, {0, 1, 0}, 1, 32767);
  fixture::EeImage a(open.Build()), b(close.Build());
  qvCnkToonEdgeVlist(a.Data(), e);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 0);
  qvCnkToonEdgeVlist(b.Data(), e);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
  EXPECT_NEAR(e[1].sx, _qv_screen_.cx + _qv_screen_.xad * 0.12f, 1e-3f);
  EXPECT_NEAR(e[1].sy, _qv_screen_.cy + _qv_screen_.yad * 0.02f, 1e-3f);
  EXPECT_NEAR(e[1].z, 10.0f, 1e-3f);
  EXPECT_NEAR(e[1].ooz, 0.1f, 1e-5f);
  qvCnkSetToonEdge(0, 0);
}

TEST_F(ToonWalk, OutlineNearCountAndUnknownTypes) {
  auto* e = reinterpret_cast<QVS_TOON_EDGE_VBUF*>(vb_);
  VertexList v;
  v.Chunk(41, 0, 0).VN({0, 0, 9.5f}, {0, 0, 1}).VN({0, 0, 0}, {0, 0, 1});  // depths 0.5, 10
  v.Chunk(35, 0, 4, true).VD8({0, 0, 0}, 0xFFFFFFFF);
  fixture::EeImage img(v.Build());
  qvCnkToonEdgeVlist(img.Data(), e);
  EXPECT_EQ(_qv_cnk_clip_num_, 2);  // one near vertex, one of an unknown type
  EXPECT_EQ(_qv_cnk_clip_vtx_, 3);
}

}  // namespace
