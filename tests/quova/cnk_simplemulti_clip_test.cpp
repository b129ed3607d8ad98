// SimpleMulti clipping strips as the GS receives them: the near cut in view space (runs, cut
// triangles as strips o0, o1, o3, o2, triangles wholly behind dropped, the ADC drop test), the
// guard-square cut and the near-then-guard cut as fans, the half threaded from strip to strip,
// and the slots of the strip-function table.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ee/memory.h"
#include "gs/gs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvContext.h"
#include "quova/qvView.h"
#include "support/formats/cnk_list_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/near_floor.h"

namespace {

using fixture::PolygonList;
using immtest::FloatOf;
using immtest::Word;
using fixture::TreeImage;

constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kX0 = 2048 * 16;  // XYZF2 X (or Y) word of screen coordinate 0

u32 Xw(f32 s) { return u32(16 * (2048 + s)); }

class SimpleMultiClip : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_CNK_MULTI_VBUF*>(scene_.Vbuf());
    _qv_cnk_clip_vtx_ = 500;
    _qv_cnk_clip_num_ = 0;
    _qv_cnk_clip_num_xy_ = 0;
    _qv_clip_xy_ = 0;
    qvCnkSetSimpleMultiEnvVu0();
    // Projection of points cut at depth 1: centre (10, 20), scale (100, -100); depth mapping
    // zmult 1000, zbias 100.
    QVS_CNK_SIMPLEMULTI_VU0& e = _qv_simplemulti_vu0_;
    e.proj.x = 10, e.proj.y = 20;
    e.cliplim.x = 100, e.cliplim.y = -100;
    e.scale.z = 1000, e.offset.z = 100;
    e.uvd.w = 0.5f;  // h of the near range, as every UV-scale load leaves it
    qvCnkSetSimpleMultiAmbient(0, 0, 0);
  }
  void TearDown() override {
    _qv_clip_xy_ = 0;
    _qv_cnk_clip_num_xy_ = 0;
  }
  // Draws a polygon list with near count `near` (guard clipping on when `xy`), returning every
  // primitive in order and the packets' count.
  std::vector<immtest::Prim> Draw(const PolygonList& p, int near, bool xy = false, size_t* packets = nullptr) {
    _qv_clip_xy_ = xy ? 1 : 0;
    _qv_cnk_clip_num_xy_ = xy ? 1 : 0;
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    qvCnkSimpleMultiPlist(img.As<s16>(), near, vb_);
    std::vector<immtest::Prim> prims;
    size_t n = 0;
    for (const immtest::Packet& k : immtest::Packets(rec)) {
      if (!k.prims.empty()) ++n;
      prims.insert(prims.end(), k.prims.begin(), k.prims.end());
    }
    if (packets) *packets = n;
    return prims;
  }
  // A record at screen (sx, sy) with reciprocal depth ooz, view position (x, y, z), red level r.
  void Vertex(int i, f32 sx, f32 sy, f32 ooz, f32 x = 0, f32 y = 0, f32 z = 2, f32 r = 1) {
    vb_[i] = QVS_CNK_MULTI_VBUF{};
    vb_[i].sx = sx, vb_[i].sy = sy, vb_[i].ooz = ooz;
    vb_[i].r = r, vb_[i].g = 1, vb_[i].b = 1, vb_[i].a = 1;
    vb_[i].x = x, vb_[i].y = y, vb_[i].z = z;
  }
  static u32 DmaQwc(u32 half) {
    return static_cast<u32>(reinterpret_cast<const u128*>(static_cast<u8*>(ee::Scratchpad()) + half * 0x2000)->lo) &
           0xFFFF;
  }

  chunktest::ChunkScene scene_;
  QVS_CNK_MULTI_VBUF* vb_ = nullptr;
};

TEST_F(SimpleMultiClip, NearCutClosesTheRunAndDrawsTheCutQuadrilateralAsAStrip) {
  // Vertices 0-2 at depth 2; vertex 3 at view (2, 2, 0), judged behind by its ooz. Triangle
  // (1, 2, 3) is cut at depth 1: o0 on edge 3 -> 1 at t = 1/2, view (1, 1): screen (110, -80);
  // o1 = vertex 1; o2 = vertex 2; o3 on edge 2 -> 3 at t = 1/2, view (2, 1): screen (210, -80).
  Vertex(0, 0, 0, 0.5f);
  Vertex(1, 5, 0, 0.5f, 0, 0, 2, 0);
  Vertex(2, 0, 5, 0.5f, 2, 0, 2, 1);
  Vertex(3, 9, 9, 5.0f, 2, 2, 0, 1);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(65, 0x00, {{4, {0, 0, 0, 1, 256, 0, 2, 0, 0, 3, 0, 0}}});
  const auto pr = Draw(p, 1);
  ASSERT_EQ(pr.size(), 2u);
  EXPECT_EQ(pr[0].tag.NLOOP(), 3u);
  EXPECT_EQ(pr[1].tag.NLOOP(), 4u);
  EXPECT_EQ(pr[1].tag.PRIM() & 7u, 4u);  // a strip, not a fan
  const auto& d = pr[1].data;
  const u32 x[4] = {Xw(110), Xw(5), Xw(210), Xw(0)};
  const u32 y[4] = {Xw(-80), kX0, Xw(-80), Xw(5)};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Word(d[3 * k + 2], 0), x[k]) << k;
    EXPECT_EQ(Word(d[3 * k + 2], 1), y[k]) << k;
  }
  // New vertices: Z = 16 x (zmult + zbias), q = dist; o0's u = 128 (half-way to vertex 1's
  // 256), so s = 128 x dist / 256; o0's red half of vertex 3's 128 (textured colours are on
  // the 128 scale).
  for (int k : {0, 2}) {
    EXPECT_EQ(Word(d[3 * k + 2], 2), 16u * 1100) << k;
    EXPECT_FLOAT_EQ(FloatOf(d[3 * k], 2), _qv_screen_.dist) << k;
  }
  EXPECT_FLOAT_EQ(FloatOf(d[0], 0), _qv_screen_.dist / 2);
  EXPECT_EQ(Word(d[1], 0), 64u);
  EXPECT_EQ(Word(d[4], 0), 0u);  // vertex 1 copied
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(d[3 * k + 2], 3) & 0x8000u, 0u) << k;
}

TEST_F(SimpleMultiClip, NearJudgementByOozAndTrianglesWhollyBehindDropped) {
  struct Case {
    f32 ooz;
    size_t prims;
  };
  // ooz 1 is in front; just above 1 or negative is behind (the whole triangle, so nothing).
  const Case cases[] = {{1.0f, 1}, {1.0000001f, 0}, {-0.5f, 0}, {0.25f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ooz);
    for (int i = 0; i < 3; ++i) Vertex(i, f32(i % 2 * 10), f32(i), c.ooz);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}});
    EXPECT_EQ(Draw(p, 1).size(), c.prims);
  }
  // A run open before a triangle wholly behind is closed: 0-3 in front, 4-6 behind.
  for (int i = 0; i < 7; ++i) Vertex(i, f32(i % 2 * 10), f32(i), i < 4 ? 0.5f : 2.0f, 0, 0, i < 4 ? 2.0f : 0.5f);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{7, {0, 1, 2, 3, 4, 5, 6}}});
  const auto pr = Draw(p, 1);
  // Triangles 0, 1 in a run of 4; 2 (2, 3, 4) and 3 (3, 4, 5) cut; 4 (4, 5, 6) dropped.
  ASSERT_EQ(pr.size(), 3u);
  EXPECT_EQ(pr[0].tag.NLOOP(), 4u);
  EXPECT_EQ(pr[1].tag.NLOOP(), 4u);
  EXPECT_EQ(pr[2].tag.NLOOP(), 3u);
}

TEST_F(SimpleMultiClip, GuardSquareSetsAdcOnTheVertexAndTheTwoAfterIt) {
  for (f32 gx : {2000.0f, 2500.0f}) {
    SCOPED_TRACE(gx);
    for (int i = 0; i < 6; ++i) Vertex(i, i == 2 ? gx : f32(i % 2 * 10), f32(i), 0.5f);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{6, {0, 1, 2, 3, 4, 5}}});
    const auto pr = Draw(p, 1);
    ASSERT_EQ(pr.size(), 1u);
    const bool out = gx > 2000.0f;
    const bool expect[6] = {false, false, out, out, out, false};
    for (int k = 0; k < 6; ++k) EXPECT_EQ((Word(pr[0].data[2 * k + 1], 3) & 0x8000u) != 0, expect[k]) << k;
  }
}

TEST_F(SimpleMultiClip, StripsChainTheScratchpadHalves) {
  // Two untextured strips in front: the first packet in half 0 (3 vertices: QWC 1 + 6), the
  // second in half 1 (4 vertices: QWC 1 + 8); a packet per strip.
  for (int i = 0; i < 7; ++i) Vertex(i, f32(i % 2 * 10), f32(i), 0.5f);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}, {-4, {3, 4, 5, 6}}});
  size_t packets = 0;
  const auto pr = Draw(p, 1, false, &packets);
  EXPECT_EQ(pr.size(), 2u);
  EXPECT_EQ(packets, 2u);
  EXPECT_EQ(DmaQwc(0), 7u);
  EXPECT_EQ(DmaQwc(1), 9u);
}

TEST_F(SimpleMultiClip, FlushThresholdFollowsTheTriangleCountAndTheHalfComesBack) {
  // Vertices 0-49 in front, the rest behind: the run of 50 vertices closes at 101 qwords. Under
  // 50 triangles (51 vertices) the threshold is 256: one packet. With 50 triangles it is 64: the
  // run's packet is sent from half 0, the cut polygons go to half 1 (quadrilateral and triangle:
  // 1 + 8 + 1 + 6 qwords), and the call returns half 0, where the next strip's packet lies.
  struct Case {
    s16 n;
    size_t packets;
  };
  for (const Case& c : {Case{51, 2}, Case{52, 3}}) {
    SCOPED_TRACE(c.n);
    std::vector<s16> idx;
    for (int i = 0; i < c.n; ++i) {
      const bool behind = i >= 50;
      Vertex(i, f32(i % 2 * 10), f32(i), behind ? 2.0f : 0.5f, 0, 0, behind ? 0.5f : 2.0f);
      idx.push_back(s16(i));
    }
    for (int i = 0; i < 3; ++i) Vertex(100 + i, f32(i % 2 * 10), f32(i), 0.5f);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{c.n, idx}, {3, {100, 101, 102}}});
    size_t packets = 0;
    Draw(p, 1, false, &packets);
    EXPECT_EQ(packets, c.packets);
    if (c.n == 52) {
      EXPECT_EQ(DmaQwc(1), 16u);
      EXPECT_EQ(DmaQwc(0), 7u);
    }
  }
}

TEST_F(SimpleMultiClip, AlphaOfTheSpecularAndIgnoreSpecularRoutines) {
  // Specular form (flags 0): walk alpha from spec (0 here), cut vertices from S.w (0). Ignore
  // specular (0x02) or use alpha (0x08, translucent): the vertex alpha a x D.w, interpolated;
  // D.w = 128 for a material alpha of 255. Vertex 3 (a = 0.5) lies behind.
  struct Case {
    u8 flags;
    u32 walk, cut;
  };
  for (const Case& c : {Case{0x00, 0, 0}, Case{0x02, 128, 96}, Case{0x08, 128, 96}}) {
    SCOPED_TRACE(c.flags);
    Vertex(0, 0, 0, 0.5f);
    Vertex(1, 5, 0, 0.5f, 0, 0, 2);
    Vertex(2, 0, 5, 0.5f, 2, 0, 2);
    Vertex(3, 9, 9, 5.0f, 2, 2, 0);
    vb_[3].a = 0.5f;
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(65, c.flags, {{4, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}}});
    const auto pr = Draw(p, 1);
    ASSERT_EQ(pr.size(), 2u);
    EXPECT_EQ(Word(pr[0].data[1], 3), c.walk);
    EXPECT_EQ(Word(pr[1].data[1], 3), c.cut);  // o0 half-way from vertex 3 to vertex 1
  }
}

TEST_F(SimpleMultiClip, GuardCutTurnsAVertexBeyondTheSideIntoTwoCrossings) {
  // (0, 0), (0, 100), (4000, 0): side +x keeps v0, v1 and adds (2000, 50) and (2000, 0).
  Vertex(0, 0, 0, 0.5f);
  Vertex(1, 0, 100, 0.5f);
  Vertex(2, 4000, 0, 0.5f);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}});
  const auto pr = Draw(p, 0, true);
  ASSERT_EQ(pr.size(), 1u);
  EXPECT_EQ(pr[0].tag.PRIM() & 7u, 5u);  // a fan
  ASSERT_EQ(pr[0].tag.NLOOP(), 4u);
  const u32 x[4] = {kX0, kX0, Xw(2000), Xw(2000)};
  const u32 y[4] = {kX0, Xw(100), Xw(50), kX0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Word(pr[0].data[2 * k + 1], 0), x[k]) << k;
    EXPECT_EQ(Word(pr[0].data[2 * k + 1], 1), y[k]) << k;
    EXPECT_EQ(Word(pr[0].data[2 * k + 1], 3) & 0x8000u, 0u) << k;
  }
}

TEST_F(SimpleMultiClip, GuardCutFansAndTheJudgementOfTheNextTriangle) {
  struct Case {
    const char* what;
    std::vector<std::array<f32, 2>> at;
    std::vector<u32> nloop;
  };
  const Case cases[] = {
      // Wholly beyond +G: an empty fan; a vertex at exactly 2000 is inside (no cut).
      {"beyond", {{3000, 0}, {3000, 10}, {4000, 0}}, {0}},
      {"on the side", {{2000, 0}, {2000, 10}, {0, 0}}, {3}},
      // Over the corner: +x then +y cut leave 5 vertices.
      {"corner", {{0, 0}, {0, 1000}, {4000, 4000}}, {5}},
      // Vertex 0 beyond: triangle 0 is a fan, triangles 1, 2 a run of 4 as if nothing was cut.
      {"next", {{3000, 0}, {0, 10}, {10, 0}, {10, 10}, {20, 0}}, {4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<s16> idx;
    for (size_t i = 0; i < c.at.size(); ++i) {
      Vertex(int(i), c.at[i][0], c.at[i][1], 0.5f);
      idx.push_back(s16(i));
    }
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{s16(idx.size()), idx}});
    const auto pr = Draw(p, 0, true);
    ASSERT_EQ(pr.size(), c.nloop.size());
    for (size_t k = 0; k < pr.size(); ++k) {
      EXPECT_EQ(pr[k].tag.NLOOP(), c.nloop[k]) << k;
      for (u32 v = 0; v < pr[k].tag.NLOOP(); ++v) EXPECT_LE(Word(pr[k].data[2 * v + 1], 0), Xw(2000)) << k << v;
    }
  }
}

TEST_F(SimpleMultiClip, GuardCutDrawsOnlyTheInScissorPartWithoutWrap) {
  // Two triangles reaching x = -9000 and +9000 around the frame's centre column: the frame
  // (screen x -32..31, y -16..15) lies inside them except within 0.06 px of its top and bottom.
  Vertex(0, -9000, 0, 0.5f);
  Vertex(1, 0, 16, 0.5f);
  Vertex(2, 0, -16, 0.5f);
  Vertex(3, 9000, 0, 0.5f);
  for (int near : {0, 1}) {
    SCOPED_TRACE(near ? "XYZClip" : "XYClip");
    for (u32 y = 0; y < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) gs::WritePixel(gs::PSMCT32, 0, 1, x, y, 0);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
    const auto pr = Draw(p, near, true);
    ASSERT_EQ(pr.size(), 2u);
    EXPECT_EQ(pr[0].tag.NLOOP(), 4u);
    EXPECT_EQ(pr[1].tag.NLOOP(), 4u);
    for (u32 y = 1; y + 1 < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x)
        ASSERT_EQ(chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  }
}

TEST_F(SimpleMultiClip, NearThenGuardCutPlacesTheCrossingAtOozOne) {
  // Vertex 2 nearer than depth 1 (ooz 2, depth 0.5) and beyond the guard square: the near pass
  // cuts edges 1 -> 2 and 2 -> 0 at ooz 1 (t = 1/3 from ooz 0.5 to 2), then +x cuts nothing more.
  Vertex(0, 0, 0, 0.5f, 0, 0, 2);
  Vertex(1, 0, 300, 0.5f, 0, 0, 2);
  Vertex(2, 3000, 0, 2.0f, 0, 0, 0.5f);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}});
  const auto pr = Draw(p, 1, true);
  ASSERT_EQ(pr.size(), 1u);
  ASSERT_EQ(pr[0].tag.NLOOP(), 4u);
  // Crossings at sx 1000: (1000, 200) on 1 -> 2 and (1000, 0) on 2 -> 0.
  const u32 x[4] = {kX0, kX0, Xw(1000), Xw(1000)};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(pr[0].data[2 * k + 1], 0), x[k]) << k;
  EXPECT_EQ(Word(pr[0].data[5], 2), 16u * 1100);
  EXPECT_EQ(Word(pr[0].data[7], 2), 16u * 1100);
}

TEST_F(SimpleMultiClip, EveryClipSlotIsFilledAndModesThreeAndFourShareTheirMember) {
  for (int g = 0; g < 4; ++g) {
    for (int m = 0; m < 8; ++m) EXPECT_NE(qvCnkSimpleMultiFunctionTbl[8 * g + m], nullptr) << g << m;
    EXPECT_EQ(qvCnkSimpleMultiFunctionTbl[8 * g + 3], qvCnkSimpleMultiFunctionTbl[8 * g + 4]);
  }
  EXPECT_EQ(qvCnkSimpleMultiFunctionTbl[5], qvCnkSimpleMultiPolygonClip2);
  EXPECT_EQ(qvCnkSimpleMultiFunctionTbl[16 + 1], qvCnkSimpleMultiTextureXYClip);
  EXPECT_EQ(qvCnkSimpleMultiFunctionTbl[24 + 3], qvCnkSimpleMultiTextureEnvXYZClip);
}

// The near floor drawn through the Clip2 slot.
class SimpleMultiClip2Floor : public ::testing::TestWithParam<bool> {};

TEST_P(SimpleMultiClip2Floor, NothingNearerThanDepthOneIsDrawn) {
  chunktest::ChunkScene scene;
  const TreeImage t = chunktest::NearFloor(GetParam());
  qvCnkSetSimpleMultiLight(0);
  qvCnkSetSimpleMultiAmbient(1, 1, 1);  // the material's white ambient colour alone
  testsupport::GifRecorder rec;
  qvCnkSimpleMultiDrawObject(t.Root<cnkobj>());
  EXPECT_EQ(_qv_cnk_clip_num_, 2);
  size_t cut = 0;
  for (const immtest::Packet& k : immtest::Packets(rec))
    for (const immtest::Prim& s : k.prims) cut += s.tag.NLOOP() == 4 && (s.tag.PRIM() & 7) == 4 ? 1 : 0;
  EXPECT_GE(cut, 1u);  // the cut quadrilateral as a strip
  chunktest::ExpectFloorEndsAtDepthOne();
}

INSTANTIATE_TEST_SUITE_P(Groups, SimpleMultiClip2Floor, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Textured" : "Untextured"; });

}  // namespace
