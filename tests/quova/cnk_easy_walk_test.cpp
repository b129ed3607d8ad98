// Easy driver walks and state: strip-function selection by switches, vertex chunk counters with
// bit 15, the vertex type handed to the polygon walk, models wholly near, skipped strip classes,
// cache replay, the model test and the timing rings; the vertex readers' projection, near test,
// guard statistic, lighting and weighted passes; and the per-strip-chunk render state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "quova/qvCnkEasy.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/xpsContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;

// ---------------------------------------------------------------------------------------------
// Selection.

TEST(EasySelection, SlotForEachSwitchCombination) {
  // The fields are the near count and four switches, followed by the expected table slot. The
  // count and tex matter only as zero or non-zero, which the rows with -1 and 7 check.
  struct Case {
    int clip, near_sw, xy_sw, fog, tex;
    int slot;
  };
  // Textured slots are the untextured ones plus 8. With no near vertex the near switch is ignored,
  // and XY clipping (1) wins over fog (6). With near vertices, fog counts only while both switches
  // are off (7 rather than 2); otherwise XY alone gives 3, both give 4 and near alone gives 5. So
  // {3, 1, 0, 1, 1} is 5 + 8 = 13.
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0},   {0, 1, 0, 1, 0, 6},  {0, 1, 1, 1, 0, 1},  {0, 0, 1, 0, 0, 1},
      {5, 0, 0, 0, 0, 2},   {5, 0, 0, 1, 0, 7},  {5, 0, 1, 1, 0, 3},  {5, 1, 1, 0, 0, 4},
      {5, 1, 1, 1, 0, 4},   {5, 1, 0, 0, 0, 5},  {5, 1, 0, 1, 0, 5},  {0, 1, 0, 0, 1, 8},
      {0, 0, 1, 1, 7, 9},   {-1, 0, 0, 0, 1, 10}, {3, 0, 1, 0, 1, 11}, {3, 1, 1, 0, 1, 12},
      {3, 1, 0, 1, 1, 13},  {0, 1, 0, 1, 1, 14}, {3, 0, 0, 1, 1, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvCnkEasyFunctionSlot(c.clip, c.near_sw, c.xy_sw, c.fog, c.tex), c.slot) << c.slot;
    EXPECT_EQ(qvCnkEasyFunctions(c.clip, c.near_sw, c.xy_sw, c.fog, c.tex), qvCnkEasyFunctionTbl[c.slot]);
  }
  for (int slot = 0; slot < 16; ++slot) EXPECT_NE(qvCnkEasyFunctionTbl[slot], nullptr) << slot;
}

// ---------------------------------------------------------------------------------------------
// Driver walks over a scene.

class EasyWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_EASY_VERTEX*>(scene_.Vbuf());
    // Moves the model ten units in front of the eye, so a vertex at model z has depth 10 - z.
    scene_.Translate(0, 0, -10);
  }
  // The XY switch is a global that outlives the fixture; left on, it would change the slot chosen
  // in later tests.
  void TearDown() override { _qv_clip_xy_ = 0; }
  // Draws a model, counting the strip GIF tags sent.
  int Strips(QVS_CNK_MODEL* m, int* result = nullptr) {
    testsupport::GifRecorder rec;
    const int r = qvCnkEasyDrawModel(m);
    if (result) *result = r;
    int n = 0;
    for (const immtest::Packet& k : immtest::Packets(rec)) n += static_cast<int>(k.prims.size());
    return n;
  }
  // The z argument sets the depth of the whole triangle, 10 - z. The first argument is the buffer
  // index where the chunk starts writing, and keep sets its bit 15.
  static VertexList Triangle(f32 z = 0, s16 first = 0, bool keep = false) {
    VertexList v;
    v.Chunk(41, 0, first, keep).VN({0, 0, z}, {0, 0, 1}).VN({0, -1, z}, {0, 0, 1}).VN({1, 0, z}, {0, 0, 1});
    return v;
  }
  static PolygonList Strip() {
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}});
    return p;
  }
  // Runs only the vertex reader and returns the vertex type it reports. The image is held in a
  // member, so it stays valid until the next call replaces it.
  int Vlist(const VertexList& v) {
    img_ = std::make_unique<fixture::EeImage>(v.Build());
    return qvCnkEasyVlist(img_->As<s16>(), vb_);
  }
  chunktest::ChunkScene scene_;
  QVS_EASY_VERTEX* vb_ = nullptr;
  std::unique_ptr<fixture::EeImage> img_;
};

TEST_F(EasyWalk, TriangleIsDrawnOnceAndTimed) {
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = Strip().Build()}});
  const u32 before = _easydrawmodel_called;
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
  // The counter wraps within a ring of 1024 entries, hence the mask on the expected value.
  EXPECT_EQ(_easydrawmodel_called, (before + 1) & 0x3FF);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 3);
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
}

TEST_F(EasyWalk, ClipCountersKeepOnlyWithBitFifteen) {
  for (bool keep : {false, true}) {
    VertexList v;
    // The first chunk counts two vertices, one of them near. Without bit 15 the second chunk
    // starts again and leaves 3 and 0; with it the counts add up to 2 + 3 = 5 and 1.
    v.Chunk(41, 0, 0).VN({0, 0, 10}, {0, 0, 1}).VN({0, 0, 0}, {0, 0, 1});  // one near (depth 0)
    v.Chunk(34, 0, 2, keep).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
    Vlist(v);
    EXPECT_EQ(_qv_cnk_clip_vtx_, keep ? 5 : 3) << keep;
    EXPECT_EQ(_qv_cnk_clip_num_, keep ? 1 : 0) << keep;
  }
}

TEST_F(EasyWalk, VertexTypeOfTheLastChunk) {
  struct Case {
    u32 type, flags;
    int vtype;
  };
  // Type 42 is reported as 35, whatever its flags, because both leave a packed colour. Type 35
  // adds its flags above the low byte: flags 1 give 0x100 + 35 = 0x123.
  for (const Case c : {Case{42, 0, 35}, Case{35, 0, 35}, Case{35, 1, 0x123}, Case{41, 0, 41}, Case{42, 3, 35}}) {
    VertexList v;
    // A chunk of another type comes first, so the result shows that the last chunk decides.
    v.Chunk(34, 0, 0).V({0, 0, 0});
    v.Chunk(c.type, c.flags, 1);
    if (c.type == 41) v.VN({0, 0, 0}, {0, 0, 1});
    else if (c.type == 42) v.VND8({0, 0, 0}, {0, 0, 1}, 0);
    else v.VD8({0, 0, 0}, 0);
    EXPECT_EQ(Vlist(v), c.vtype) << c.type << " " << c.flags;
  }
  // A list that ends at once keeps the previous type.
  EXPECT_EQ(Vlist(VertexList{}), 35);
}

TEST_F(EasyWalk, UnknownVertexTypesCountAsNearAndHideTheModel) {
  VertexList v;
  // No reader handles type 37, yet its three vertices are counted, and as near. Near count and
  // vertex count are then equal, which is the condition for dropping the whole model.
  v.Chunk(37, 0, 0).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = Strip().Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 0);
  EXPECT_EQ(_qv_cnk_clip_num_, 3);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 3);
}

TEST_F(EasyWalk, ModelWhollyNearerThanDepthOneDrawsNothing) {
  // The first pass leaves near clipping on and the second turns it off. At model z 9.5 all
  // vertices have depth 0.5, and the model is dropped either way, before a strip function could
  // cut or cull it.
  for (u32 control : {0u, u32{QV_CTL_OWN_NEAR_CLIP}}) {
    qvControl3D(control);
    TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle(9.5f).Build(), .plist = Strip().Build()}});
    EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 0) << control;
    EXPECT_EQ(_qv_cnk_clip_num_, 3);
  }
}

TEST_F(EasyWalk, OtherStripClassesAreSkippedBySize) {
  PolygonList p;
  // The walk has to pass the type 67 chunk by its stored size. A wrong step would miss the type 64
  // strip behind it, and the count would not be 1.
  p.Material(0x11, 0, 0xFFFFFFFF).Bits(2, 0xFF).Strip(67, 0x00, {{3, {0, 1, 2}}}).Strip(64, 0x00, {{3, {0, 1, 2}}});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = p.Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
}

TEST_F(EasyWalk, CacheReplayedByALaterModel) {
  PolygonList a;
  a.CacheStore(3).Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}});
  PolygonList b;
  b.CacheDraw(3).Strip(64, 0x00, {{3, {0, 1, 2}}});
  TreeImage t({{.flags = 7, .model = 0}},
              {{.vlist = Triangle().Build(), .plist = a.Build()}, {.vlist = Triangle().Build(), .plist = b.Build()}});
  // The models must be drawn in this order. The first stores the rest of its list in slot 3 and
  // sends nothing, leaving one entry pending; the second replays that entry before its own strip,
  // which makes two strips and brings the count back to 0.
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 0);
  EXPECT_EQ(_qv_cnk_plist_stack_cnt_, 1);
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(1)), 2);
  EXPECT_EQ(_qv_cnk_plist_stack_cnt_, 0);
}

TEST_F(EasyWalk, CulledModelLeavesNoRingEntry) {
  TreeImage t({{.flags = 7, .model = 0}},
              {{.vlist = Triangle().Build(), .plist = Strip().Build(), .center = {0, 0, 100}, .r = 1},
               {.vlist = Triangle().Build(), .plist = Strip().Build(), .center = {0, 0, 100}, .r = 0}});
  qvControl3D(QV_CTL_MODEL_CLIP);
  const u32 before = _easydrawmodel_called;
  int result = 0;
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0), &result), 0);
  EXPECT_EQ(result, -1);
  // A rejected model returns -1 and must not advance the timing ring, which counts only models
  // that pass the test.
  EXPECT_EQ(_easydrawmodel_called, before);
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(1), &result), 1);  // radius 0: never culled
  EXPECT_EQ(result, 0);
  // A null model returns 0, the same as a drawn one, and not the -1 of a culled one.
  EXPECT_EQ(qvCnkEasyDrawModel(nullptr), 0);
}

TEST_F(EasyWalk, GuardBandSwitchPicksTheXYSlot) {
  // A vertex outside the guard band raises the statistic; with XY clipping switched on the chunk
  // goes to the XY clip slot, which cuts the triangle to the guard band and sends it as a fan.
  VertexList v;
  // The third vertex projects to 32 x 1000 / 10 = 3200, well past the guard band at 2000. None of
  // the vertices is near, so only the XY switch can change the slot.
  v.Chunk(41, 0, 0).VN({0, 0, 0}, {0, 0, 1}).VN({0, -1, 0}, {0, 0, 1}).VN({1000, 0, 0}, {0, 0, 1});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = Strip().Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);  // drawn, the triangle's kick suppressed
  EXPECT_NE(_qv_cnk_clip_num_xy_, 0);
  _qv_clip_xy_ = 1;
  testsupport::GifRecorder rec;
  qvCnkEasyDrawModel(t.Model<QVS_CNK_MODEL>(0));
  std::vector<immtest::Prim> prims;
  for (const immtest::Packet& k : immtest::Packets(rec)) prims.insert(prims.end(), k.prims.begin(), k.prims.end());
  ASSERT_EQ(prims.size(), 1u);
  // Primitive type 5 is a triangle fan. Cutting one corner off a triangle leaves at least four
  // corners, hence the lower bound on NLOOP.
  EXPECT_EQ(prims[0].tag.PRIM() & 7u, 5u);
  EXPECT_GE(prims[0].tag.NLOOP(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Vertex readers.

TEST_F(EasyWalk, ProjectionAndNearThreshold) {
  struct Case {
    f32 z;  // model z; depth = 10 - z
    int near;
  };
  // Near means a depth strictly below 1: z 9 gives exactly 1 and is not counted, 9.001 gives 0.999
  // and is. A vertex behind the eye, depth -1 for z 11, counts as near too.
  for (const Case c : {Case{9.0f, 0}, Case{9.001f, 1}, Case{0, 0}, Case{11, 1}}) {
    VertexList v;
    v.Chunk(34, 0, 0).V({1, 2, c.z});
    Vlist(v);
    EXPECT_EQ(_qv_cnk_clip_num_, c.near) << c.z;
  }
  VertexList v;
  v.Chunk(34, 0, 0).V({1, 2, 0});
  Vlist(v);
  EXPECT_FLOAT_EQ(vb_[0].x, 3.2f);   // 32 x 1 / 10
  EXPECT_FLOAT_EQ(vb_[0].y, -6.4f);  // -32 x 2 / 10
  EXPECT_FLOAT_EQ(vb_[0].ooz, 0.1f);
  EXPECT_FLOAT_EQ(vb_[0].inten, 1.0f);  // w lane of a rigid matrix
}

TEST_F(EasyWalk, GuardStatisticBeforeOrAfterTheDivision) {
  // Types 34, 36 and 43 compare the value before the division by depth, so they can raise the
  // statistic for a vertex whose screen position, here 320, is well inside the guard band. For
  // them a raised statistic means only that a vertex may lie outside.
  struct Case {
    u32 type;
    f32 x;
    bool raised;
  };
  // x 100 at depth 10: 3200 before the division, 320 after; x 1000: 3200 after.
  const Case cases[] = {{34, 100, true}, {36, 100, true}, {43, 100, true}, {41, 100, false},
                        {35, 100, false}, {42, 100, false}, {41, 1000, true}, {35, 1000, true}};
  for (const Case& c : cases) {
    VertexList v;
    v.Chunk(c.type, 0, 0);
    // Each type has its own vertex layout, so the builder call must match the chunk type; the
    // default branch is type 43.
    switch (c.type) {
      case 34: v.V({c.x, 0, 0}); break;
      case 36: v.V1({c.x, 0, 0}, 0); break;
      case 35: v.VD8({c.x, 0, 0}, 0); break;
      case 41: v.VN({c.x, 0, 0}, {0, 0, 1}); break;
      case 42: v.VND8({c.x, 0, 0}, {0, 0, 1}, 0); break;
      default: v.VN1({c.x, 0, 0}, {0, 0, 1}, 0); break;
    }
    Vlist(v);
    EXPECT_EQ(_qv_cnk_clip_num_xy_ != 0, c.raised) << c.type << " " << c.x;
  }
}

TEST_F(EasyWalk, LightingAndPackedWords) {
  qvCnkSetEasyLight(0, 0, -1);
  qvCnkSetEasyLightIntensity(0.5f, 0.25f);
  VertexList v;
  // The first normal opposes the light, so the level is 0.25 + 0.5 x 1 = 0.75. For the second the
  // product is -1 and is clamped to 0; unclamped it would give -0.25.
  v.Chunk(41, 0, 0).VN({0, 0, 0}, {0, 0, 1}).VN({0, 0, 0}, {0, 0, -1});
  Vlist(v);
  EXPECT_FLOAT_EQ(vb_[0].inten, 0.75f);  // ambient + intensity x -N.L
  EXPECT_EQ(vb_[1].inten, 0.25f);        // facing away: exactly the ambient
  VertexList p;
  // Type 42 carries a normal as well, but its packed colour must reach the buffer bit for bit,
  // without lighting.
  p.Chunk(42, 0, 0).VND8({0, 0, 0}, {0, 0, 1}, 0x80FF4020);
  Vlist(p);
  u32 word;
  std::memcpy(&word, &vb_[0].inten, 4);
  EXPECT_EQ(word, 0x80FF4020u);
}

TEST_F(EasyWalk, WeightedPassesMatchTheBlendedVertex) {
  qvCnkSetEasyLight(0, 0, -1);
  VertexList skin;
  // Flags 0 start the sum and flags 2 end it. The weights 32767 and 32768 add up to 65535, the
  // full weight, so two passes over the same position and normal must give the unweighted vertex.
  // Base 4 plus vertex index 1 selects entry 5.
  skin.Chunk(44, 0, 4).VNNF({2, 2, 0}, {0, 0, 1}, 1, 32767);
  skin.Chunk(44, 2, 4, true).VNNF({2, 2, 0}, {0, 0, 1}, 1, 32768);
  Vlist(skin);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);  // counted once, at the end pass
  // The copy is needed because the plain chunk below writes to the same entry, 5.
  const QVS_EASY_VERTEX blended = vb_[5];
  VertexList plain;
  plain.Chunk(41, 0, 5).VN({2, 2, 0}, {0, 0, 1});
  Vlist(plain);
  EXPECT_NEAR(blended.x, vb_[5].x, 1e-4f);
  EXPECT_NEAR(blended.y, vb_[5].y, 1e-4f);
  EXPECT_NEAR(blended.ooz, vb_[5].ooz, 1e-6f);
  EXPECT_NEAR(blended.inten, vb_[5].inten, 1e-4f);
  VertexList bad;
  bad.Chunk(44, 3, 0).VNNF({0, 0, 0}, {0, 0, 1}, 0, 65535);
  // The entry is cleared first so that a write by pass 3 would show as a non-zero ooz.
  vb_[0] = {};
  Vlist(bad);
  EXPECT_EQ(vb_[0].ooz, 0.0f);  // pass 3 writes nothing
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
}

// ---------------------------------------------------------------------------------------------
// Per-strip-chunk state.

u32 Tfx() { return static_cast<u32>(xps_current_ctx_main->reg[XPS_REG_TEX0].data >> 35) & 3; }
// Bit 0 turns the alpha test on and the next three bits choose its comparison: 0x50002 has it off,
// 0x5000D passes only alpha above 0. The 0x50000 part is the same in both and sets a
// greater-or-equal depth test.
u64 PixelTest() { return xps_current_ctx_main->reg[XPS_REG_TEST].data; }

TEST(EasyState, PrimTextureFunctionAndTestByFlags) {
  chunktest::ChunkScene scene;
  struct Case {
    u32 flags;
    f32 alpha;
    u32 control;
    u32 prim, tfx;
    u64 test;
  };
  // Flag 0x08 adds the blending bit 0x40 to the primitive, and 0x20 removes the Gouraud bit 0x08.
  // Texture function 3, which adds the highlight, needs both 0x02 and 0x08 clear; otherwise it is
  // 0, plain modulation. With flags 0x19 the alpha test is on only at alpha 1, and 0.999 already
  // turns it off.
  const Case cases[] = {
      {0x11, 1.0f, 0, 0x08, 3, 0x50002}, {0x13, 1.0f, 0, 0x08, 0, 0x50002},
      {0x19, 1.0f, 0, 0x48, 0, 0x5000D}, {0x19, 0.999f, 0, 0x48, 0, 0x50002},
      {0x03, 1.0f, 0, 0x08, 0, 0x50002}, {0x30, 1.0f, 0, 0x00, 3, 0x50002},
      {0x18, 1.0f, QV_CTL_PUNCH_THROUGH, 0x48, 0, 0x5000D},
  };
  for (const Case& c : cases) {
    qvControl3D(c.control);
    // Both arrays start with alpha, which is why the w lane of the light colour is expected to
    // equal the first entry.
    const f32 argb[4] = {c.alpha, 1, 1, 1};
    const f32 spec[4] = {0, 0.3f, 0.6f, 0.9f};
    qvCnkEasyVu0StartVertexIntensity(c.flags, argb, spec);
    EXPECT_EQ(_qv_easy_strip_flag, c.flags);
    EXPECT_EQ(_qv_easy_ps2_prim_flag_, c.prim) << c.flags;
    EXPECT_EQ(Tfx(), c.tfx) << c.flags;
    EXPECT_EQ(PixelTest(), c.test) << c.flags << " " << c.alpha;
    EXPECT_FLOAT_EQ(_qv_easy_lspec_vec.x, 0.6f);
    EXPECT_FLOAT_EQ(_qv_easy_lspec_vec.w, 0.6f);
    EXPECT_EQ(_qv_easy_lcolor_vec.w, c.alpha);
  }
  // The control word is global and the last case leaves punch-through on, so it is cleared for
  // later tests.
  qvControl3D(0);
}

TEST(EasyState, GifTagWriters) {
  chunktest::ChunkScene scene;
  _qv_easy_ps2_prim_flag_ = 0x08;
  struct Case {
    u128* (*write)(u128*, int, int);
    int fge;
    u32 prim, nreg;
    u64 regs;
  };
  // PRIM joins the strip flag 0x08 with 4 for a strip or 5 for a fan, 0x10 for texture and 0x20
  // for fog, so 0x3C has all of them. Of the fge values tried, only 2 sets fog. Register lists
  // read from the lowest digit: 0x412 is ST, RGBAQ, XYZF2, and XYZF2 stays even with fog off.
  const Case cases[] = {
      {qvCnkEasyTextureWriteGifTagEx, 2, 0x3C, 3, 0x412},   {qvCnkEasyTextureWriteGifTagFanEx, 0, 0x1D, 3, 0x412},
      {qvCnkEasyPolygonWriteGifTagEx, 2, 0x2C, 2, 0x41},    {qvCnkEasyPolygonWriteGifTagFanEx, 1, 0x0D, 2, 0x41},
  };
  for (const Case& c : cases) {
    u128 q{};
    // The writer returns the address of the tag itself, not the quadword after it, so a caller has
    // to advance the pointer.
    EXPECT_EQ(c.write(&q, 10, c.fge), &q);
    const gs::GifTag t({q.lo, q.hi});
    EXPECT_EQ(t.NLOOP(), 10u);
    EXPECT_FALSE(t.EOP());
    EXPECT_TRUE(t.PRE());
    EXPECT_EQ(t.PRIM(), c.prim);
    EXPECT_EQ(t.NREG(), c.nreg);
    EXPECT_EQ(q.hi, c.regs);
  }
}

TEST(EasyState, LightVectorCarriedThroughTheMatrix) {
  chunktest::ChunkScene scene;
  scene.Translate(5, 6, 7);  // translation does not move the light
  qvCnkSetEasyLight(0.5f, -1, 2);
  qvCnkSetEasyLightIntensity(2, 0.25f);
  // Comes last because the environment is built from the matrix, light and intensities set above.
  qvCnkSetEasyEnvVu0(&_qv_vertex_easy);
  const QVS_VU0_VEC& l = _qv_easy_vu0_.light;
  // The stored light is negated and scaled by the intensity, (0.5, -1, 2) x -2, with the ambient
  // in w. A reader then needs only the dot product with the normal, clamped at 0, plus w.
  EXPECT_FLOAT_EQ(l.x, -1.0f);
  EXPECT_FLOAT_EQ(l.y, 2.0f);
  EXPECT_FLOAT_EQ(l.z, -4.0f);
  EXPECT_FLOAT_EQ(l.w, 0.25f);
  EXPECT_FLOAT_EQ(_qv_easy_vu0_.scale.w, 2000.0f);
  EXPECT_EQ(_qv_easy_vu0_.proj.z, 1.0f);
  EXPECT_EQ(_qv_easy_vu0_.offset.x, 2048.0f);
}

}  // namespace
