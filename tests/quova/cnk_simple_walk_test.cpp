// Simple driver walks: strip-function selection by switches, vertex chunk counters with bit 15,
// polygon-list cache replay across models, constant attributes, punch-through, the vertex
// readers' entries, and faulty data (bad cache slots, replay cycles, unknown vertex types,
// entries outside the work buffer, empty or short strips, strips running past their chunk, a
// null model), each drawing nothing rather than reading or writing out of bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xemal2.h"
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

TEST(SimpleSelection, SlotForEachSwitchCombination) {
  struct Case {
    int clip, near_sw, xy_sw, fog, env, tex, d8;
    int slot;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0, 0, 0},    // plain
      {0, 1, 0, 1, 0, 0, 0, 6},    // Fog
      {0, 1, 1, 1, 0, 0, 0, 1},    // XYClip, fog ignored
      {5, 0, 0, 0, 0, 0, 0, 2},    // Clip
      {5, 0, 0, 1, 0, 0, 0, 7},    // FogClip
      {5, 0, 1, 1, 0, 0, 0, 3},    // NearXYClip
      {5, 1, 0, 1, 0, 0, 0, 5},    // Clip2, fog ignored
      {5, 1, 1, 0, 0, 0, 0, 4},    // XYZClip
      {0, 1, 0, 0, 0, 0, 7, 8},    // packed colour, any non-zero counts
      {0, 1, 0, 1, 1, 0, 1, 30},   // D8EnvFog
      {0, 1, 0, 0, 0, 1, 0, 32},   // Texture
      {-1, 0, 0, 1, 1, 1, 1, 63},  // TextureD8EnvFogClip
      {0, 1, 0, 1, 1, 1, 0, 54},   // TextureEnvFog
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvCnkSimpleFunctionSlot(c.clip, c.near_sw, c.xy_sw, c.fog, c.env, c.tex, c.d8), c.slot) << c.slot;
  }
}

TEST(SimpleSelection, EverySlotIsFilled) {
  for (int slot = 0; slot < 64; ++slot) EXPECT_NE(qvCnkSimpleFunctionTbl[slot], nullptr) << slot;
  EXPECT_EQ(qvCnkSimpleFunctions(0, 1, 0, 0, 0, 1, 0), qvCnkSimpleFunctionTbl[32]);
}

// ---------------------------------------------------------------------------------------------
// Driver walks over a scene.

class SimpleWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_CNK_VBUF*>(scene_.Vbuf());
    scene_.Translate(0, 0, -10);
  }
  // Draws a model, counting the strip GIF tags sent.
  int Strips(QVS_CNK_MODEL* m) {
    testsupport::GifRecorder rec;
    qvCnkSimpleDrawModel(m);
    int n = 0;
    for (const immtest::Packet& k : immtest::Packets(rec)) n += static_cast<int>(k.prims.size());
    return n;
  }
  // Three facing vertices at depth 10 (type 41, normals towards the viewer).
  static VertexList Triangle(s16 first = 0, bool keep = false) {
    VertexList v;
    v.Chunk(41, 0, first, keep).VN({0, 0, 0}, {0, 0, 1}).VN({0, -1, 0}, {0, 0, 1}).VN({1, 0, 0}, {0, 0, 1});
    return v;
  }
  static PolygonList Strip(s16 first = 0) {
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {first, static_cast<s16>(first + 1), static_cast<s16>(first + 2)}}});
    return p;
  }
  chunktest::ChunkScene scene_;
  QVS_CNK_VBUF* vb_ = nullptr;
};

TEST_F(SimpleWalk, TriangleIsDrawnOnce) {
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = Strip().Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 3);
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
}

TEST_F(SimpleWalk, ClipCountersKeepOnlyWithBitFifteen) {
  for (bool keep : {false, true}) {
    VertexList v;
    v.Chunk(41, 0, 0).VN({0, 0, 10}, {0, 0, 1}).VN({0, 0, 0}, {0, 0, 1});  // one near (depth 0)
    v.Chunk(34, 0, 2, keep).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
    fixture::EeImage img(v.Build());
    qvCnkSimpleVlist(img.Data(), vb_);
    EXPECT_EQ(_qv_cnk_clip_vtx_, keep ? 5 : 3) << keep;
    EXPECT_EQ(_qv_cnk_clip_num_, keep ? 1 : 0) << keep;
  }
}

TEST_F(SimpleWalk, XYClipStatusSumsTheGuardBandBitsOfTheChunkRead) {
  // Each vertex adds 1 when it lies right of the guard band, 2 when left of it; the walk adds each
  // chunk's sum to its guard-band count. 300 vertices to the right sum past a byte.
  constexpr f32 kFar = 1.0e5f;
  VertexList inside;
  inside.Chunk(34, 0, 0).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0});
  VertexList mixed;
  mixed.Chunk(34, 0, 0).V({0, 0, 0}).V({kFar, 0, 0}).V({-kFar, 0, 0}).V({kFar, 1, 0});
  mixed.Chunk(34, 0, 4, /*keep=*/true).V({-kFar, 0, 0});
  VertexList many;
  many.Chunk(34, 0, 0);
  for (int i = 0; i < 300; ++i) many.V({kFar, static_cast<f32>(i % 3), 0});
  struct Case {
    const char* what;
    const VertexList& list;
    int last_chunk, walk;
  };
  for (const Case& c : {Case{"inside", inside, 0, 0}, Case{"mixed", mixed, 2, 6}, Case{"many", many, 300, 300}}) {
    fixture::EeImage img(c.list.Build());
    qvCnkSimpleVlist(img.Data(), vb_);
    EXPECT_EQ(qvCnkPs2GetXYClipStat(), c.last_chunk) << c.what;
    EXPECT_EQ(_qv_cnk_clip_num_xy_, c.walk) << c.what;
  }
  _qv_cnk_clip_num_xy_ = 0;
}

TEST_F(SimpleWalk, UnknownAndReaderlessVertexTypesCountAsNear) {
  for (u32 type : {33u, 37u, 51u, 20u}) {
    VertexList v;
    v.Chunk(type, 0, 0).V({0, 0, 0}).V({1, 0, 0});
    fixture::EeImage img(v.Build());
    qvCnkSimpleVlist(img.Data(), vb_);
    EXPECT_EQ(_qv_cnk_clip_num_, 2) << type;
    EXPECT_EQ(_qv_cnk_clip_vtx_, 2) << type;
  }
}

TEST_F(SimpleWalk, VertexChunksOutsideTheWorkBufferWriteNothing) {
  struct Case {
    s16 first;
    const char* what;
  };
  for (const Case c : {Case{-1, "negative offset"}, Case{static_cast<s16>(chunktest::kVbufEntries - 1), "past the end"}}) {
    std::memset(vb_, 0, 32 * chunktest::kVbufEntries);
    VertexList v;
    v.Chunk(34, 0, c.first).V({0, 0, 0}).V({1, 0, 0});
    fixture::EeImage img(v.Build());
    qvCnkSimpleVlist(img.Data(), vb_);
    EXPECT_EQ(_qv_cnk_clip_num_, 2) << c.what;
    EXPECT_EQ(vb_[chunktest::kVbufEntries - 1].ooz, 0.0f) << c.what;
  }
  // A skinned record naming an entry outside.
  VertexList v;
  v.Chunk(44, 0, 0).VNNF({0, 0, 0}, {0, 0, 1}, static_cast<u16>(chunktest::kVbufEntries), 65535);
  fixture::EeImage img(v.Build());
  qvCnkSimpleVlist(img.Data(), vb_);
  EXPECT_EQ(_qv_cnk_clip_num_, 1);
  // A count larger than the chunk's records.
  VertexList w;
  w.Chunk(34, 0, 0).V({0, 0, 0}).CountOverride(50);
  fixture::EeImage img2(w.Build());
  qvCnkSimpleVlist(img2.Data(), vb_);
  EXPECT_EQ(_qv_cnk_clip_num_, 50);
}

TEST_F(SimpleWalk, OtherStripClassesAndBitsChunksDrawNothing) {
  PolygonList p;
  p.Null().Bits(2, 0xFF).Bits(3, 0x12).Bits(6, 0x40).Bits(7, 0x01).Strip(67, 0x00, {{3, {0, 1, 2}}}).Strip(64, 0x00, {{3, {0, 1, 2}}});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = p.Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
}

TEST_F(SimpleWalk, CacheReplayedByALaterModelWithItsVertices) {
  PolygonList a;
  a.CacheStore(3).Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}});
  PolygonList b;
  b.CacheDraw(3).Strip(64, 0x00, {{3, {0, 1, 2}}});
  TreeImage t({{.flags = 7, .model = 0}},
              {{.vlist = Triangle().Build(), .plist = a.Build()}, {.vlist = Triangle().Build(), .plist = b.Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 0);  // stored, not drawn
  EXPECT_EQ(_qv_cnk_plist_stack_cnt_, 1);
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(1)), 2);  // the replay, then its own strip
  EXPECT_EQ(_qv_cnk_plist_stack_cnt_, 0);
}

TEST_F(SimpleWalk, BadCacheChunksAreSkipped) {
  // Slot 130 cannot be stored (the chunk is skipped and the walk goes on), slot 7 was never
  // stored, and slot 9 replays itself.
  PolygonList cyc;
  cyc.CacheStore(9).Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}}).CacheDraw(9);
  TreeImage first({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = cyc.Build()}});
  EXPECT_EQ(Strips(first.Model<QVS_CNK_MODEL>(0)), 0);
  PolygonList p;
  p.CacheStore(130).CacheDraw(130).CacheDraw(7).CacheDraw(9).Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = p.Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 2);  // slot 9 once (its own replay skipped), then the strip
  EXPECT_EQ(_qv_cnk_plist_stack_cnt_, 0);
}

TEST_F(SimpleWalk, FaultyStripsDrawNothingAndStayInTheirChunk) {
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF)
      .Strip(64, 0x00, {}, 0, 0)                          // no strips
      .Strip(64, 0x00, {{2, {0, 1}}, {3, {0, 1, 2}}})       // a 2-vertex strip stepped over
      .Strip(64, 0x00, {{3, {0, 1, 2000}}, {3, {0, 1, 2}}})  // an index outside the work buffer
      .StripSized(64, 0x00, {{3, {0, 1, 2}}, {3, {0, 1, 2}}}, 6)  // the second runs past the chunk
      .Strip(64, 0x00, {{3, {0, 1, 2}}}, 0, 5);             // count says 5: the rest is not there
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = p.Build()}});
  _qv_ps2_max_strip_vertices_ = 150;
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 4);
}

TEST_F(SimpleWalk, NullModelDrawsNothing) {
  EXPECT_EQ(qvCnkSimpleDrawModel(nullptr), 0);
  TreeImage t({{.flags = 0, .model = -1}}, 0);  // a node without a model that is not hidden
  testsupport::GifRecorder rec;
  qvCnkSimpleDrawObject(t.Root<cnkobj>());
  EXPECT_TRUE(rec.Stream().empty());
}

TEST_F(SimpleWalk, ModelWithoutPolygonListOnlyCounts) {
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = {}}});
  qvControl3D(QV_CTL_PUNCH_THROUGH);
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 0);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 3);
  EXPECT_EQ(_qv_punchthrough_mode_, 0);
}

TEST_F(SimpleWalk, WholeModelTestRejectsOnlyUnderItsFlag) {
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = Strip().Build(), .center = {0, 0, 100}, .r = 1}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
  qvControl3D(QV_CTL_MODEL_CLIP);
  EXPECT_EQ(qvCnkSimpleDrawModel(t.Model<QVS_CNK_MODEL>(0)), -1);  // behind the viewer
}

TEST_F(SimpleWalk, ConstantAttributesMaskTheStripFlags) {
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = Strip().Build()}});
  qvSetConstantAttr(0xFFFF, 0x0800);  // use alpha
  qvControl3D(QV_CTL_CONST_ATTR);
  testsupport::GifRecorder rec;
  qvCnkSimpleDrawModel(t.Model<QVS_CNK_MODEL>(0));
  bool seen = false;
  for (const immtest::Packet& k : immtest::Packets(rec))
    for (const immtest::Prim& s : k.prims) {
      EXPECT_EQ(s.tag.PRIM(), 0x4Cu);  // ABE
      seen = true;
    }
  EXPECT_TRUE(seen);
  qvSetConstantAttr(0xFFFFFFFF, 0);
}

TEST_F(SimpleWalk, PunchThroughPutsBothListsOpaqueAndIsRestored) {
  scene_.OpenStoreBuffers();
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x08, {{3, {0, 1, 2}}});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Triangle().Build(), .plist = p.Build()}});
  for (bool punch : {false, true}) {
    qvControl3D(punch ? u32{QV_CTL_PUNCH_THROUGH} : 0u);
    QVS_DMATAG* opaque = qvGetStoreBufferTagPtr(0);
    qvCnkSimpleDrawModel(t.Model<QVS_CNK_MODEL>(0));
    EXPECT_EQ(qvGetStoreBufferTagPtr(0) != opaque, punch) << punch;
    EXPECT_EQ(_qv_punchthrough_mode_, 0);
  }
}

TEST_F(SimpleWalk, NearModelGoesToClip2OrTheClipForm) {
  // Near clipping on (the default) with a near vertex selects Clip2: the triangle becomes a fan.
  VertexList v;
  v.Chunk(41, 0, 0).VN({0, 0, 0}, {0, 0, 1}).VN({0, -1, 0}, {0, 0, 1}).VN({1, 0, 9.5f}, {0, 0, 1});
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = Strip().Build()}});
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
  EXPECT_EQ(_qv_cnk_clip_num_, 1);
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);  // Clip form: drawn with its triangle dropped
  EXPECT_EQ(Strips(t.Model<QVS_CNK_MODEL>(0)), 1);
}

// Bump texture strips: the bump functions write the core's vertex list, no GS packet.
TEST_F(SimpleWalk, BumpTextureStripsGoToTheVertexListOfTheBumpFunctions) {
  // A facing triangle at depth 2 (vertex 1 at depth 0.5 for the near pass).
  vb_[0] = QVS_CNK_VBUF{0, 0, 0.5f, 0, 0, 0, 2, 0};
  vb_[1] = QVS_CNK_VBUF{0, 10, 0.5f, 0, 0, 0, 2, 0};
  vb_[2] = QVS_CNK_VBUF{10, 0, 0.5f, 0, 0, 0, 2, 0};
  PolygonList p;
  p.Strip(66, 0x00, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}});
  fixture::EeImage img(p.Build());
  simple_vert_col_flag = 1;
  _qv_cnk_clip_vtx_ = 3;
  bump_tex = 1;  // as a bump texture chunk with its vector chunk leaves it
  // The core's vertex lists: one bank whose lists all start in `lists`.
  std::vector<u8> lists(1024);
  _tagXKVERTEXBUFFERPOINTER bank{};
  for (void*& base : bank.pListBase) base = lists.data();
  _tagXKVERTEXBUFFERPOINTER* saved = _qv_vertex_buffer_.pCurrentPtr;
  _qv_vertex_buffer_.pCurrentPtr = &bank;
  {
    testsupport::GifRecorder rec;
    qvCnkSimplePlist(img.As<s16>(), 0, vb_);
    EXPECT_TRUE(rec.Stream().empty());  // no GS packet, only the vertex list
  }
  // The list's write position moved past the header and three 32-byte records.
  EXPECT_EQ(bank.pListBase[0], lists.data() + 32 + 3 * 32);
  // With a vertex near, the clip form cuts the triangle: vertex 1 behind depth 1 gives four points.
  vb_[1].z = 0.5f;
  for (void*& base : bank.pListBase) base = lists.data();
  qvCnkSimplePlist(img.As<s16>(), 1, vb_);
  EXPECT_EQ(bank.pListBase[0], lists.data() + 32 + 4 * 32);
  _qv_vertex_buffer_.pCurrentPtr = saved;
  bump_tex = 0;
}

// ---------------------------------------------------------------------------------------------
// Vertex readers.

class SimpleReader : public SimpleWalk {
 protected:
  const QVS_CNK_VBUF& Read(const VertexList& v, int index = 0) {
    img_ = std::make_unique<fixture::EeImage>(v.Build());
    qvCnkSimpleVlist(img_->Data(), vb_);
    return vb_[index];
  }
  std::unique_ptr<fixture::EeImage> img_;
};

TEST_F(SimpleReader, PositionNormalAndLight) {
  qvCnkSetSimpleLight(0, 0, -0.5f);  // N.L = 0.5 for a normal towards the viewer
  VertexList v;
  v.Chunk(41, 0, 0).VN({1, 2, 0}, {0, 0, 1}).VN({1, 2, 0}, {0, 0, -1});
  const QVS_CNK_VBUF e = Read(v);
  EXPECT_FLOAT_EQ(e.x, 3.2f);   // 32 x 1 / 10
  EXPECT_FLOAT_EQ(e.y, -6.4f);  // -32 x 2 / 10
  EXPECT_FLOAT_EQ(e.ooz, 0.1f);
  EXPECT_FLOAT_EQ(e.z, 10.0f);
  EXPECT_FLOAT_EQ(e.inten, 0.5f);
  EXPECT_FLOAT_EQ(e.spec, std::pow(0.5f, 17.0f));
  EXPECT_EQ(vb_[1].inten, 0.0f);  // facing away
  EXPECT_EQ(vb_[1].spec, 0.0f);
  EXPECT_EQ(qvCnkPs2GetXYClipStat(), 0);
}

TEST_F(SimpleReader, NearThresholdAndGuardBand) {
  struct Case {
    f32 z, x;
    int near, status;
  };
  // Depth 10 - z; screen x = 32 x x / depth.
  const Case cases[] = {{9, 0, 0, 0}, {9.001f, 0, 1, 0}, {0, 625, 0, 0}, {0, 625.15625f, 0, 1}, {0, -700, 0, 2}};
  for (const Case& c : cases) {
    VertexList v;
    v.Chunk(34, 0, 0).V({c.x, 0, c.z});
    Read(v);
    EXPECT_EQ(_qv_cnk_clip_num_, c.near) << c.z << " " << c.x;
    EXPECT_EQ(_qv_cnk_clip_num_xy_, c.status) << c.z << " " << c.x;
  }
}

TEST_F(SimpleReader, PackedColourKeptBitForBit) {
  VertexList v;
  v.Chunk(35, 0, 0).VD8({1, 2, 0}, 0x80FF4020);
  const QVS_CNK_VBUF e = Read(v);
  u32 w;
  std::memcpy(&w, &e.inten, 4);
  EXPECT_EQ(w, 0x80FF4020u);
  EXPECT_FLOAT_EQ(e.nx, 32.0f);   // view x x scale before the division
  EXPECT_FLOAT_EQ(e.ny, -64.0f);
  EXPECT_EQ(simple_vert_col_flag, 0u);
}

TEST_F(SimpleReader, WeightedPassesMatchTheBlendedVertex) {
  VertexList skin;
  skin.Chunk(44, 0, 4).VNNF({0, 0, 0}, {0, 0, 1}, 1, 16384);
  skin.Chunk(44, 2, 4, true).VNNF({4, 4, 0}, {0, 0, 1}, 1, 49151);
  const QVS_CNK_VBUF blended = Read(skin, 5);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);  // counted once, at the end pass
  VertexList plain;
  plain.Chunk(41, 0, 5).VN({3, 3, 0}, {0, 0, 1});
  const QVS_CNK_VBUF ref = Read(plain, 5);
  EXPECT_NEAR(blended.x, ref.x, 1e-3f);
  EXPECT_NEAR(blended.y, ref.y, 1e-3f);
  EXPECT_NEAR(blended.inten, ref.inten, 1e-3f);
  VertexList bad;
  bad.Chunk(44, 3, 0).VNNF({0, 0, 0}, {0, 0, 1}, 0, 65535);
  vb_[0] = {};
  Read(bad);
  EXPECT_EQ(vb_[0].ooz, 0.0f);  // pass 3 writes nothing
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
}

}  // namespace
