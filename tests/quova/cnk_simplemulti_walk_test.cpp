// SimpleMulti vertex readers and driver state: the vertex-buffer records the readers leave (light
// sums of parallel and point lights, packed colours, depth-queue factors, near counts, guard
// status, weighted passes), the per-strip render state and GIF tag writers, and the state vectors
// the polygon interpreter loads per strip chunk.
#include <gtest/gtest.h>

#include <array>

#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/xpsContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using fixture::VertexList;

// Checks each stage against hand-computed numbers. Vertex tests build a list, pass it through Read
// and inspect the records in vb_ and the global counts. State tests call the strip setup and tag
// writers directly, or run a polygon list and inspect the globals it leaves. The last two tests
// draw whole models, where the vertex count from the first stage decides whether strips are set up
// at all. Nearly all results live in globals, so a test must set the lights, depth and control
// state it depends on before it reads or draws.
class SimpleMultiWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_CNK_MULTI_VBUF*>(scene_.Vbuf());
    qvUnitMatrix(nullptr);  // view space = model space
  }
  void Read(const VertexList& v) {
    // The reader gets a pointer into this image, so the image has to stay alive for the whole
    // call.
    fixture::EeImage img(v.Build());
    qvCnkSimpleMultiVlist(img.As<void>(), vb_);
  }
  // One light in use, white.
  static void OneLight(bool point, std::array<f32, 3> at, f32 fnear = 2, f32 ffar = 10) {
    // The argument is how many lights are in use, while the setters below number lights from 1.
    qvCnkSetSimpleMultiLight(1);
    if (point) qvCnkSetSimpleMultiLightPoint(1, at[0], at[1], at[2]);
    else qvCnkSetSimpleMultiLightVectorEx(1, at[0], at[1], at[2]);
    qvCnkSetSimpleMultiLightColor(1, 1, 1, 1);
    qvCnkSetSimpleMultiLightRange(1, fnear, ffar);
    // Comes after the other light setters, as in the two-light test; add new setters above it.
    qvCnkSetSimpleMultiLightMatrices();
  }
  chunktest::ChunkScene scene_;
  QVS_CNK_MULTI_VBUF* vb_ = nullptr;
};

// With squared distance q, a point light gives cosine x 4 / q between the ranges. At 5 units that
// is 4 / 25 = 0.16; at 1.5 units q = 2.25 is below 4, so the factor stays 1. At 10 units q is
// exactly 100, and the expected 0 instead of 4 / 100 shows that the far limit itself is already
// dark.
TEST_F(SimpleMultiWalk, LightSumOfParallelAndPointLights) {
  struct Case {
    const char* what;
    bool point;
    std::array<f32, 3> at;
    f32 expect;
  };
  // Vertex at depth 10 with normal (0, 0, 1); near range 2, far range 10 (stored 4 and 100).
  const Case cases[] = {
      {"parallel against the normal", false, {0, 0, -1}, 1.0f},
      {"parallel along the normal", false, {0, 0, 1}, 0.0f},
      {"point 5 units along the normal", true, {0, 0, -5}, 0.16f},
      {"point 1.5 units: inside the near range", true, {0, 0, -8.5f}, 1.0f},
      {"point 10 units: outside the far range", true, {0, 0, 0}, 0.0f},
      {"point behind the surface", true, {0, 0, -12}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneLight(c.point, c.at);
    VertexList v;
    v.Chunk(41, 0, 0).VN({0, 0, -10}, {0, 0, 1});
    Read(v);
    EXPECT_FLOAT_EQ(vb_[0].r, c.expect);
    EXPECT_FLOAT_EQ(vb_[0].g, c.expect);
    EXPECT_FLOAT_EQ(vb_[0].b, c.expect);
    EXPECT_FLOAT_EQ(vb_[0].a, 1.0f);
  }
}

// Both active lights shine along z, so the normal's y of 0.5 adds nothing to either sum. The
// normal is used at its given length: renormalised, red would be about 0.89 instead of 1.
TEST_F(SimpleMultiWalk, RecordLayoutAndTwoLightsSummed) {
  // Red parallel light and green point light 5 units along the normal; blue off.
  qvCnkSetSimpleMultiLight(3);
  qvCnkSetSimpleMultiLightVectorEx(1, 0, 0, -1);
  qvCnkSetSimpleMultiLightColor(1, 1, 0, 0);
  qvCnkSetSimpleMultiLightPoint(2, 1, 2, -5);
  qvCnkSetSimpleMultiLightColor(2, 0, 1, 0);
  qvCnkSetSimpleMultiLightRange(2, 2, 10);
  qvCnkSetSimpleMultiLightColor(3, 0, 0, 1);
  // Light 3 has full blue, so the zero expected in b can only come from this switch.
  qvCnkSetSimpleMultiLightSwitch(3, 0);
  qvCnkSetSimpleMultiLightMatrices();
  VertexList v;
  v.Chunk(41, 0, 0).VN({1, 2, -10}, {0, 0.5f, 1});
  Read(v);
  const QVS_CNK_MULTI_VBUF& r = vb_[0];
  // Screen position is 32 x coordinate / depth, with y negated: 3.2 and -6.4 here.
  EXPECT_FLOAT_EQ(r.sx, 32 * 1 / 10.0f);
  EXPECT_FLOAT_EQ(r.sy, -32 * 2 / 10.0f);
  EXPECT_FLOAT_EQ(r.ooz, 0.1f);
  EXPECT_FLOAT_EQ(r.spec, 0.0f);
  EXPECT_FLOAT_EQ(r.r, 1.0f);
  EXPECT_FLOAT_EQ(r.g, 0.16f);  // t = 5, q = 25: 5/5 x 4/25
  EXPECT_FLOAT_EQ(r.b, 0.0f);
  EXPECT_FLOAT_EQ(r.x, 1.0f);
  EXPECT_FLOAT_EQ(r.y, 2.0f);
  EXPECT_FLOAT_EQ(r.z, 10.0f);
  EXPECT_FLOAT_EQ(r.dummy0, 1.0f);
  EXPECT_FLOAT_EQ(r.nx, 0.0f);
  // The stored normal has y negated and z kept, whereas the stored position has z negated and y
  // kept.
  EXPECT_FLOAT_EQ(r.ny, -0.5f);
  EXPECT_FLOAT_EQ(r.nz, 1.0f);
}

// Each colour byte is divided by 128, so 0x80 means 1. Red 0xFF gives 255 / 128 = 1.9921875, which
// also shows that the record is not clamped at 1.
TEST_F(SimpleMultiWalk, PackedColourScalesTheLightSumBy128ths) {
  OneLight(false, {0, 0, -1});
  VertexList v;
  v.Chunk(42, 0, 0).VND8({0, 0, -10}, {0, 0, 1}, 0x80FF8000);
  Read(v);
  EXPECT_FLOAT_EQ(vb_[0].r, 1.9921875f);
  EXPECT_FLOAT_EQ(vb_[0].g, 1.0f);
  EXPECT_FLOAT_EQ(vb_[0].b, 0.0f);
  EXPECT_FLOAT_EQ(vb_[0].a, 1.0f);
}

// The factor is (far - d) x range, held within 0 to 1: depth 15 gives 5 x 0.1 = 0.5, depth 5 would
// give 1.5 and is cut to 1, depth 25 would give -0.5 and is cut to 0. Range has to be 1 / (far -
// near) for this to work. Type 42 also multiplies by its packed alpha, 64 / 128.
TEST_F(SimpleMultiWalk, DepthQueueFactorFallsFromNearToFar) {
  _qv_depth_near_ = 10;
  _qv_depth_far_ = 20;
  _qv_depth_range_ = 0.1f;
  _qv_depth_enable_ = 1;
  qvCnkSetSimpleMultiLight(0);
  struct Case {
    f32 d, a;
  };
  for (u32 type : {41u, 42u}) {
    VertexList v;
    v.Chunk(type, 0, 0);
    const Case cases[] = {{5, 1}, {10, 1}, {15, 0.5f}, {25, 0}};
    for (const Case& c : cases) {
      if (type == 41) v.VN({0, 0, -c.d}, {0, 0, 1});
      else v.VND8({0, 0, -c.d}, {0, 0, 1}, 0x40FFFFFF);  // alpha 64: half
    }
    Read(v);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(vb_[i].a, cases[i].a * (type == 41 ? 1.0f : 0.5f)) << type << " " << i;
  }
  // A global that would otherwise scale alpha in later tests. The EXPECT checks above do not leave
  // the test on failure, so this line is still reached.
  _qv_depth_enable_ = 0;
}

TEST_F(SimpleMultiWalk, NearCountAndGuardStatus) {
  VertexList v;
  // d = 0.5 is near, d = 1 is not; at d = 2: sx 2000.5 adds 1; sx -2500 and sy 2500 add 2 + 4.
  v.Chunk(41, 0, 0)
      .VN({0, 0, -0.5f}, {0, 0, 1})
      .VN({0, 0, -1}, {0, 0, 1})
      .VN({125.03125f, 0, -2}, {0, 0, 1})
      .VN({-156.25f, -156.25f, -2}, {0, 0, 1});
  Read(v);
  EXPECT_EQ(_qv_cnk_clip_num_, 1);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 4);
  // 1, 2 and 4 are separate bits, so 7 means that all three limits were crossed. The x values come
  // from 32 x 125.03125 / 2 = 2000.5 and 32 x -156.25 / 2 = -2500.
  EXPECT_EQ(_qv_cnk_clip_num_xy_, 7);
  EXPECT_FLOAT_EQ(vb_[2].sx, 2000.5f);
}

TEST_F(SimpleMultiWalk, ChunksWithoutAReaderCountAsNearAndWriteNothing) {
  // A marker in the record that entry 0 would overwrite; it must survive the read.
  vb_[0].sx = 77;
  VertexList v;
  v.Chunk(43, 0, 0).VN1({0, 0, -10}, {0, 0, 1}, 0).VN1({0, 0, -10}, {0, 0, 1}, 0);
  v.Chunk(34, 0, 0, true).V({0, 0, -10});
  Read(v);
  // Two vertices from the first chunk and one from the second, all counted as near, so this equals
  // the vertex count.
  EXPECT_EQ(_qv_cnk_clip_num_, 3);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 3);
  EXPECT_EQ(vb_[0].sx, 77.0f);
}

TEST_F(SimpleMultiWalk, WeightedPassesBlendAndTheEndPassLights) {
  OneLight(false, {0, 0, -1});
  VertexList v;
  // Entry 3 of the chunk's base 2: start weight 32768, end weight 32767, same matrix.
  v.Chunk(44, 0, 2).VNNF({2, 4, -8}, {0, 0, 1}, 3, 32768);
  v.Chunk(44, 2, 2, true).VNNF({2, 4, -8}, {0, 0, 1}, 3, 32767);
  Read(v);
  // Slot 5 is the chunk's base 2 plus the entry's index 3.
  const QVS_CNK_MULTI_VBUF& e = vb_[5];
  const f32 w = 65535 * _qv_envelope_wait_value_;
  EXPECT_NEAR(e.z, 8 * w, 1e-4f);
  // The weight sits in both the blended x and the blended depth, so it cancels and leaves 32 x 2 /
  // 8 = 8.
  EXPECT_NEAR(e.sx, 32 * 2 * w / (8 * w), 1e-4f);
  EXPECT_NEAR(e.r, w, 1e-4f);  // the blended normal, not renormalised
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);  // only the end pass counts
  // A pass value of 3 writes nothing and counts nothing.
  VertexList bad;
  bad.Chunk(44, 3, 2).VNNF({0, 0, -1}, {0, 0, 1}, 3, 65535);
  Read(bad);
  // The previous read left a vertex count of 1, so the zeros also show that each read starts its
  // counts afresh.
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 0);
  EXPECT_NEAR(vb_[5].z, 8 * w, 1e-4f);
}

// In the GS PRIM register 0x08 is Gouraud shading and 0x40 is blending: flag 0x08 turns blending
// on and flag 0x20 turns Gouraud off. Test 0x5000D passes only alpha above 0, while 0x50002 has
// the alpha test off; both keep the depth test at GEQUAL.
TEST(SimpleMultiState, PrimTextureFunctionAndTest) {
  chunktest::ChunkScene scene;
  struct Case {
    u32 flags;
    f32 alpha;
    u32 prim, tfx;
    u64 test;
  };
  const Case cases[] = {
      {0x00, 1.0f, 0x08, 3, 0x50002}, {0x28, 1.0f, 0x40, 0, 0x5000D}, {0x28, 0.5f, 0x40, 0, 0x50002},
      {0x0C, 1.0f, 0x48, 3, 0x5000D}, {0x08, 1.0f, 0x48, 0, 0x5000D},
  };
  for (const Case& c : cases) {
    const f32 argb[4] = {c.alpha, 1, 1, 1};
    qvCnkSimpleMultiVu0StartVertexIntensity(c.flags, argb, argb);
    EXPECT_EQ(_qv_simplemulti_ps2_prim_flag_, c.prim) << c.flags;
    // TFX occupies bits 35 and 36 of TEX0: 0 is MODULATE, 3 is HIGHLIGHT2.
    EXPECT_EQ(static_cast<u32>(xps_current_ctx_main->reg[XPS_REG_TEX0].data >> 35) & 3, c.tfx) << c.flags;
    EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_TEST].data, c.test) << c.flags << " " << c.alpha;
    EXPECT_EQ(_qv_simplemulti_strip_flag, c.flags);
  }
}

// PRIM is the strip's flag plus 4 for a strip or 5 for a fan, 0x10 for texture and 0x20 for fog,
// so 0x3D = 0x08 + 0x10 + 0x20 + 5. Register lists read from the low nibble: 0x412 is ST, RGBAQ,
// XYZF2. ST comes first because the GIF takes Q from it for the RGBAQ that follows.
TEST(SimpleMultiState, GifTagWriters) {
  chunktest::ChunkScene scene;
  _qv_simplemulti_ps2_prim_flag_ = 0x08;
  struct Case {
    u128* (*write)(u128*, int, int);
    int fge;
    u32 prim, nreg;
    u64 regs;
  };
  const Case cases[] = {
      {qvCnkSimpleMultiPolygonWriteGifTagEx, 2, 0x2C, 2, 0x41},
      {qvCnkSimpleMultiPolygonWriteGifTagFanEx, 0, 0x0D, 2, 0x41},
      {qvCnkSimpleMultiTextureWriteGifTagEx, 0, 0x1C, 3, 0x412},
      {qvCnkSimpleMultiTextureWriteGifTagFanEx, 2, 0x3D, 3, 0x412},
  };
  for (const Case& c : cases) {
    u128 q{};
    // The writer returns the tag's own address, not the position after it.
    EXPECT_EQ(c.write(&q, 5, c.fge), &q);
    const gs::GifTag t{q.lo, q.hi};
    EXPECT_EQ(t.NLOOP(), 5u);
    EXPECT_FALSE(t.EOP());
    EXPECT_TRUE(t.PRE());
    EXPECT_EQ(t.PRIM(), c.prim);
    EXPECT_EQ(t.NREG(), c.nreg);
    EXPECT_EQ(q.hi, c.regs);
  }
}

class SimpleMultiPlistState : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run reads no vertex list, so a vertex count is put in by hand; a model with a count of zero
    // sets up no strips.
    _qv_cnk_clip_vtx_ = 10;
    _qv_screen_.dist = 500;
    qvCnkSetSimpleMultiAmbient(0.5f, 0.5f, 0.5f);
  }
  static void Run(const PolygonList& p) {
    fixture::EeImage img(p.Build());
    qvCnkSimpleMultiPlist(img.As<s16>(), 0, static_cast<QVS_CNK_MULTI_VBUF*>(_qv_vertex_buf_));
  }
  static void ExpectVec(const QVS_VU0_VEC& v, std::array<f32, 4> e) {
    EXPECT_NEAR(v.x, e[0], 1e-3f);
    EXPECT_NEAR(v.y, e[1], 1e-3f);
    EXPECT_NEAR(v.z, e[2], 1e-3f);
    EXPECT_NEAR(v.w, e[3], 1e-3f);
  }
  chunktest::ChunkScene scene_;
};

// Untextured strips scale colour to 255, while type 65 or flag 0x40 scales it to 128, the GS value
// for 1 in texture modulation. Alpha is scaled to 128 in every case. Ambient is 1 x 0.5 x scale,
// giving 127.5 or 64, and flag 0x04 clears it.
TEST_F(SimpleMultiPlistState, ColourVectorsBy255Or128) {
  // Diffuse bytes (a, r, g, b) = (255, 128, 64, 255); ambient white; global ambient 0.5.
  const f32 r = 128 / 255.0f, g = 64 / 255.0f;
  struct Case {
    u32 type;
    u8 flags;
    std::array<f32, 4> diffuse, ambient;
  };
  const Case cases[] = {
      {64, 0x00, {255 * r, 255 * g, 255, 128}, {127.5f, 127.5f, 127.5f, 0}},
      {65, 0x00, {128 * r, 128 * g, 128, 128}, {64, 64, 64, 0}},
      {64, 0x40, {128 * r, 128 * g, 128, 128}, {64, 64, 64, 0}},
      {64, 0x04, {255 * r, 255 * g, 255, 128}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 256 + c.flags);
    PolygonList p;
    // Type 64 entries are a bare vertex index; the other types here follow each index with two
    // coordinates.
    std::vector<s16> e = c.type == 64 ? std::vector<s16>{0, 1, 2} : std::vector<s16>{0, 0, 0, 1, 0, 0, 2, 0, 0};
    p.Material(0x13, 0, 0xFF8040FF, 0xFFFFFFFF).Strip(c.type, c.flags, {{3, e}});
    Run(p);
    ExpectVec(_qv_simplemulti_vu0_.diffuse, c.diffuse);
    ExpectVec(_qv_simplemulti_vu0_.ambient, c.ambient);
    ExpectVec(_qv_simplemulti_vu0_.fog, {0, 255, _qv_fog_fa_, _qv_fog_fb_});
  }
}

// Coordinates are scaled by 1/256 for type 65 and 1/1024 for type 66. Flag 0x40 uses an offset of
// 0.5 instead, and only there does scrolling count: 0.5 + 0.25 = 0.75 and 0.5 - 0.5 = 0. The 500
// in z is the screen distance from SetUp.
TEST_F(SimpleMultiPlistState, TextureCoordinateVectors) {
  struct Case {
    u32 type;
    u8 flags;
    bool scroll;
    std::array<f32, 4> uva, uvd;
  };
  const Case cases[] = {
      {66, 0x00, false, {0, 0, 500, 0}, {0.5f, 0.5f, 0.0009765625f, 0.5f}},
      {65, 0x00, true, {0, 0, 500, 0}, {0.5f, 0.5f, 0.00390625f, 0.5f}},
      {64, 0x40, true, {0.75f, 0, 500, 0}, {0.5f, 0.5f, 0, 0.5f}},
      {66, 0x40, false, {0.5f, 0.5f, 500, 0}, {0.5f, 0.5f, 0, 0.5f}},
  };
  _qv_uv_scroll_u_ = 0.25f;
  _qv_uv_scroll_v_ = -0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 256 + c.flags);
    // Set for each case, so the last one does not inherit scrolling from the one before.
    qvControl3D(c.scroll ? u32{QV_CTL_ENVMAP_SCROLL} : 0u);
    PolygonList p;
    std::vector<s16> e = c.type == 64 ? std::vector<s16>{0, 1, 2} : std::vector<s16>{0, 0, 0, 1, 0, 0, 2, 0, 0};
    p.Strip(c.type, c.flags, {{3, e}});
    Run(p);
    ExpectVec(_qv_simplemulti_vu0_.uva, c.uva);
    ExpectVec(_qv_simplemulti_vu0_.uvd, c.uvd);
  }
}

// The centre is nearer than 10 in both passes, so a test on the centre alone would never turn the
// queue on; with radius 6 the far side lies at 11.
TEST_F(SimpleMultiPlistState, DepthQueueDecidedPerModelByTheFarSideOfTheSphere) {
  // Centre 5 units in front, near 10: radius 2 keeps it off (7 <= 10), radius 6 turns it on and
  // every strip becomes translucent.
  qvControl3D(QV_CTL_DEPTH_CUE);
  _qv_depth_near_ = 10;
  for (f32 r : {2.0f, 6.0f}) {
    SCOPED_TRACE(r);
    // Without this reset the second pass would add its translation to the first.
    qvUnitMatrix(nullptr);
    qvTranslate(nullptr, 0, 0, -5);
    VertexList v;
    v.Chunk(41, 0, 0).VN({0, 0, 0}, {0, 0, 1}).VN({1, 0, 0}, {0, 0, 1}).VN({0, 1, 0}, {0, 0, 1});
    PolygonList p;
    p.Strip(64, 0x00, {{3, {0, 1, 2}}});
    fixture::TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build(), .r = r}});
    // Cleared so that a 0x08 left by an earlier strip cannot pass for this one; the chunk's own
    // flags are 0x00.
    _qv_simplemulti_strip_flag = 0;
    EXPECT_EQ(qvCnkSimpleMultiDrawModel(t.Model<QVS_CNK_MODEL>(0)), 0);
    EXPECT_EQ(_qv_depth_enable_, r > 5 ? 1 : 0);
    EXPECT_EQ(_qv_simplemulti_strip_flag & 0x08, r > 5 ? 0x08u : 0u);
  }
}

// Only the end pass, value 2, counts vertices. Passes 0 and 1 alone leave the count at zero,
// replacing the 10 from SetUp, and the polygon list is then skipped.
TEST_F(SimpleMultiPlistState, ModelOfOnlyUnfinishedWeightedPassesDrawsNoStrip) {
  VertexList v;
  v.Chunk(44, 0, 0).VNNF({0, 0, -5}, {0, 0, 1}, 0, 32768);
  v.Chunk(44, 1, 0, true).VNNF({0, 0, -5}, {0, 0, 1}, 0, 32768);
  PolygonList p;
  p.Strip(64, 0x00, {{3, {0, 0, 0}}});
  fixture::TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
  // Setting up the strip would store its flags, 0x00, over this marker.
  _qv_simplemulti_strip_flag = 0xFF;
  qvCnkSimpleMultiDrawModel(t.Model<QVS_CNK_MODEL>(0));
  EXPECT_EQ(_qv_cnk_clip_vtx_, 0);
  EXPECT_EQ(_qv_simplemulti_strip_flag, 0xFFu);  // no strip chunk was set up
}

}  // namespace
