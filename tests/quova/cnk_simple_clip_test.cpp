// Simple clipping strips: the near cut of Clip2 strips (fans on the depth-1 plane, runs around
// them, guard-square rejects), the guard-square cut of the XY modes (no coordinate wrap), the
// near drop of NearXYClip, winding and back faces of the runs, packets kept inside their
// scratchpad half, and the bump strips' vertex-list records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "gs/gs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/near_floor.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;
using immtest::FloatOf;
using immtest::Packets;
using immtest::Word;

constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kFanPrim = 0x05, kStripPrim = 0x04;

// Screen x of a GS X word.
f32 ScreenX(u32 w) { return static_cast<f32>(w) / 16.0f - 2048.0f; }
f32 ScreenY(u32 w) { return static_cast<f32>(w) / 16.0f - 2048.0f; }

class SimpleClip : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_CNK_VBUF*>(scene_.Vbuf());
    _qv_cnk_clip_vtx_ = 1000;
    simple_vert_col_flag = 1;
    qvCnkSetSimpleEnvVu0(&_qv_vertex_simple);  // the state a vertex reader leaves
  }
  void TearDown() override {
    qvControl3D(0);
    _qv_clip_xy_ = 0;
  }
  // Vertex at screen (x, y) with reciprocal depth ooz (depth 1 / ooz).
  void Vertex(int i, f32 x, f32 y, f32 ooz = 0.5f, f32 inten = 1.0f) {
    vb_[i] = QVS_CNK_VBUF{x, y, ooz, inten, 0, 0, 1.0f / ooz, 0};
  }
  // Draws untextured strips with `near` vertices counted near (Clip2 when near clipping is on),
  // returning the primitives of every packet in order.
  std::vector<immtest::Prim> Draw(const std::vector<fixture::StripSpec>& strips, int near, u32 type = 64,
                                  u32 uoff = 0) {
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(type, 0x00, strips, uoff);
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    qvCnkSimplePlist(img.As<s16>(), near, vb_);
    std::vector<immtest::Prim> prims;
    packets_ = Packets(rec);
    for (const immtest::Packet& k : packets_)
      for (const immtest::Prim& s : k.prims) prims.push_back(s);
    return prims;
  }
  static std::vector<u32> Shape(const std::vector<immtest::Prim>& prims) {
    std::vector<u32> out;  // NLOOP, plus 1000 for a fan
    for (const immtest::Prim& s : prims) out.push_back(s.tag.NLOOP() + ((s.tag.PRIM() & 7) == kFanPrim ? 1000 : 0));
    return out;
  }

  chunktest::ChunkScene scene_;
  QVS_CNK_VBUF* vb_ = nullptr;
  std::vector<immtest::Packet> packets_;
};

// Zigzag strip (0,0), (0,10), (10,0), (10,10), (20,0) ...: every triangle faces the viewer.
f32 ZigX(int i) { return static_cast<f32>((i / 2) * 10); }
f32 ZigY(int i) { return static_cast<f32>((i % 2) * 10); }

TEST_F(SimpleClip, NearVertexGivesFansOnTheDepthOnePlaneBetweenRuns) {
  // Nine vertices at depth 2, vertex 4 at depth 0.5: triangles 2, 3, 4 hold it.
  // User halfwords after every entry from the third on (uoff 2) are stepped over.
  for (int i = 0; i < 9; ++i) Vertex(i, ZigX(i), ZigY(i), i == 4 ? 2.0f : 0.5f);
  for (u32 uoff : {0u, 2u}) {
    SCOPED_TRACE(uoff);
    const auto prims = Draw({{9, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}, 1, 64, uoff);
    ASSERT_EQ(Shape(prims), (std::vector<u32>{4, 1004, 1004, 1004, 4}));
    EXPECT_EQ(prims[0].tag.PRIM() & 7, kStripPrim);
    // The first fan: vertices 2, 3, then the cuts of edges 3-4 and 4-2 where ooz passes 1.
    const auto& fan = prims[1].data;
    ASSERT_EQ(fan.size(), 8u);
    EXPECT_EQ(Word(fan[1], 0), (2048u + 10) * 16);  // vertex 2 at (10, 0)
    EXPECT_EQ(Word(fan[1], 2), 8000u);              // Z = 16 x 0.5 x 1000
    for (int k : {2, 3}) {
      const u128& xyz = fan[2 * k + 1];
      EXPECT_EQ(Word(xyz, 2), 16000u) << k;  // ooz 1: trunc(16 x (zmult 1000 + zbias 0))
    }
    EXPECT_NEAR(ScreenX(Word(fan[5], 0)), 10 + 10.0f / 3, 0.07f);  // edge (10,10)-(20,0)
    EXPECT_NEAR(ScreenY(Word(fan[5], 1)), 10 - 10.0f / 3, 0.07f);
    EXPECT_NEAR(ScreenX(Word(fan[7], 0)), 20 - 20.0f / 3, 0.07f);  // edge (20,0)-(10,0), t = 2/3
    EXPECT_EQ(Word(fan[7], 1), 2048u * 16);
    // The second run starts at vertex 5 again.
    EXPECT_EQ(Word(prims[4].data[1], 0), (2048u + 20) * 16);
    EXPECT_EQ(Word(prims[4].data[1], 1), (2048u + 10) * 16);
  }
}

TEST_F(SimpleClip, NearClipSubCases) {
  struct Case {
    const char* what;
    f32 ooz[3];
    f32 x0;
    std::vector<u32> shape;
  };
  const Case cases[] = {
      {"one vertex near", {0.5f, 0.5f, 2.0f}, 0, {1004}},
      {"two vertices near", {0.5f, 2.0f, 2.0f}, 0, {1003}},
      {"three vertices near", {2.0f, 2.0f, 4.0f}, 0, {1000}},
      {"behind the eye", {-0.5f, -0.5f, -1.0f}, 0, {1000}},
      {"near cut with a corner beyond the guard square", {0.5f, 0.5f, 2.0f}, -2500, {1000}},
      {"depth 1 exactly takes the inside path", {1.0f, 0.5f, 0.5f}, 0, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vertex(0, c.x0, 0, c.ooz[0]);
    Vertex(1, 0, 10, c.ooz[1]);
    Vertex(2, 10, 0, c.ooz[2]);
    EXPECT_EQ(Shape(Draw({{3, {0, 1, 2}}}, 1)), c.shape);
  }
}

TEST_F(SimpleClip, FarTriangleOutsideTheGuardSquareIsDroppedEndingTheRun) {
  for (int i = 0; i < 4; ++i) Vertex(i, ZigX(i), ZigY(i));
  Vertex(3, 2500, 10);
  const auto prims = Draw({{4, {0, 1, 2, 3}}}, 1);
  ASSERT_EQ(Shape(prims), (std::vector<u32>{3}));  // the run of triangle 0, no fan
  EXPECT_TRUE(prims[0].tag.EOP());
}

TEST_F(SimpleClip, BackFaceAndWindingSplitRuns) {
  // Triangle 1 (vertices 1, 2, 3) faces away; triangles 0 and 2 face the viewer.
  Vertex(0, 0, 0);
  Vertex(1, 0, 10);
  Vertex(2, 10, 0);
  Vertex(3, 5, -5);
  Vertex(4, 20, 20);
  struct Case {
    const char* what;
    s16 length;
    u32 control;
    std::vector<u32> shape;
    f32 first_x;  // x of the first run's first vertex
  };
  const Case cases[] = {
      {"as given", 5, 0, {3, 3}, 0},
      {"negative length", -5, 0, {3}, 0},
      {"reversed by the control flag", 5, QV_CTL_INVERT_CULL, {3}, 0},
      {"both cancel", -5, QV_CTL_INVERT_CULL, {3, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvControl3D(c.control);
    const auto prims = Draw({{c.length, {0, 1, 2, 3, 4}}}, 1);
    ASSERT_EQ(Shape(prims), c.shape);
    if (c.shape.size() == 2) {
      EXPECT_EQ(Word(prims[1].data[1], 0), (2048u + 10) * 16);  // the second run starts at vertex 2
    } else {
      EXPECT_EQ(Word(prims[0].data[1], 1), (2048u + 10) * 16);  // the run of vertices 1, 2, 3
    }
  }
}

TEST_F(SimpleClip, FanColoursClampedStripColoursNot) {
  // Light colour (2, 1, 0.5) on a white material: the lit red 255 x 2 = 510 is written as it is
  // on strip vertices and clamped to 255 on fan vertices.
  qvCnkSetSimpleLightColor(2, 1, 0.5f);
  for (int i = 0; i < 4; ++i) Vertex(i, ZigX(i), ZigY(i), i == 3 ? 2.0f : 0.5f);
  const auto prims = Draw({{4, {0, 1, 2, 3}}}, 1);
  ASSERT_EQ(Shape(prims), (std::vector<u32>{3, 1004}));
  EXPECT_EQ(Word(prims[0].data[0], 0), 510u);
  EXPECT_EQ(Word(prims[0].data[0], 1), 255u);
  EXPECT_EQ(Word(prims[1].data[0], 0), 255u);
  EXPECT_EQ(Word(prims[1].data[0], 1), 255u);
  EXPECT_EQ(Word(prims[1].data[0], 2), 127u);
}

TEST_F(SimpleClip, FogSetsTheFogBitOfRunsAndFans) {
  for (int i = 0; i < 4; ++i) Vertex(i, ZigX(i), ZigY(i), i == 3 ? 2.0f : 0.5f);
  for (bool fog : {false, true}) {
    SCOPED_TRACE(fog);
    if (fog) scene_.Fog(-5.0f, -15.0f, 0);
    const auto prims = Draw({{4, {0, 1, 2, 3}}}, 1);
    ASSERT_EQ(Shape(prims), (std::vector<u32>{3, 1004}));
    for (const immtest::Prim& p : prims) EXPECT_EQ(p.tag.PRIM() & 0x20, fog ? 0x20u : 0u);
  }
}

TEST_F(SimpleClip, TextureCoordinatesOfTheGroups) {
  // A Clip2 run at ooz 0.5 with screen distance 32: Texture S = u x ooz x dist x div, the
  // environment groups S = (nx x 0.5 + offset) x ooz x dist, the offset 0.5 moved by the scroll
  // only under control flag 0x20000.
  for (int i = 0; i < 3; ++i) Vertex(i, ZigX(i), ZigY(i));
  struct Case {
    const char* what;
    u32 type;
    u8 flags;
    u32 control;
    f32 s;
  };
  const Case cases[] = {
      {"Texture, u 256, div 1/256", 65, 0x00, 0, 16.0f},
      {"Texture ignores the scroll", 65, 0x00, QV_CTL_ENVMAP_SCROLL, 16.0f},
      {"TextureEnv", 65, 0x40, 0, 8.0f},
      {"TextureEnv scrolled", 65, 0x40, QV_CTL_ENVMAP_SCROLL, 12.0f},
      {"PolygonEnv", 64, 0x40, 0, 8.0f},
      {"PolygonEnv scrolled", 64, 0x40, QV_CTL_ENVMAP_SCROLL, 12.0f},
  };
  _qv_uv_scroll_u_ = 0.25f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvControl3D(c.control);
    PolygonList p;
    const std::vector<s16> e = c.type == 65 ? std::vector<s16>{0, 256, 0, 1, 0, 0, 2, 0, 0} : std::vector<s16>{0, 1, 2};
    p.Material(0x11, 0, kWhite).Strip(c.type, c.flags, {{3, e}});
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    qvCnkSimplePlist(img.As<s16>(), 1, vb_);
    std::vector<immtest::Prim> prims;
    for (const immtest::Packet& k : Packets(rec))
      for (const immtest::Prim& s : k.prims) prims.push_back(s);
    ASSERT_EQ(Shape(prims), (std::vector<u32>{3}));
    EXPECT_EQ(FloatOf(prims[0].data[0], 0), c.s);
    EXPECT_EQ(FloatOf(prims[0].data[0], 2), 16.0f);  // Q = ooz x dist
  }
  _qv_uv_scroll_u_ = 0;
}

TEST_F(SimpleClip, XyClipCutsToTheGuardSquare) {
  _qv_clip_xy_ = 1;
  _qv_cnk_clip_num_xy_ = 1;
  // A triangle from (-6000, -1500) via (0, 3000) to (6000, -1500) is cut to a hexagon.
  Vertex(0, 0, 3000);
  Vertex(1, -3000, -1500);
  Vertex(2, 3000, -1500);
  auto prims = Draw({{3, {0, 1, 2}}}, 0);
  if (Shape(prims) != std::vector<u32>{1006}) {
    std::swap(vb_[1], vb_[2]);
    prims = Draw({{3, {0, 1, 2}}}, 0);
  }
  ASSERT_EQ(Shape(prims), (std::vector<u32>{1006}));
  std::vector<std::pair<int, int>> pts;
  for (int k = 0; k < 6; ++k) {
    const u128& xyz = prims[0].data[2 * k + 1];
    const f32 x = ScreenX(Word(xyz, 0)), y = ScreenY(Word(xyz, 1));
    EXPECT_LE(std::abs(x), 2000.0f);
    EXPECT_LE(std::abs(y), 2000.0f);
    pts.emplace_back(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
  }
  std::sort(pts.begin(), pts.end());
  const std::vector<std::pair<int, int>> want = {{-2000, -1500}, {-2000, 0}, {-667, 2000},
                                                 {667, 2000},    {2000, -1500}, {2000, 0}};
  EXPECT_EQ(pts, want);
}

TEST_F(SimpleClip, XyClipDrawsOnlyTheInScissorPartWithoutWrap) {
  _qv_clip_xy_ = 1;
  _qv_cnk_clip_num_xy_ = 1;
  // Two triangles reaching x = -9000 and +9000 around the frame's centre column: the frame
  // (screen x -32..31, y -16..15) lies inside them except within 0.06 px of its top and bottom.
  Vertex(0, -9000, 0);
  Vertex(1, 0, 16);
  Vertex(2, 0, -16);
  Vertex(3, 9000, 0);
  for (int near : {0, 1}) {
    SCOPED_TRACE(near ? "XYZClip" : "XYClip");
    for (u32 y = 0; y < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) gs::WritePixel(gs::PSMCT32, 0, 1, x, y, 0);
    const auto prims = Draw({{4, {0, 1, 2, 3}}}, near);
    EXPECT_EQ(Shape(prims), (std::vector<u32>{1004, 1004}));
    for (u32 y = 1; y + 1 < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) ASSERT_EQ(chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  }
}

TEST_F(SimpleClip, XyzClipCutsAtDepthOneThenTheGuardSquare) {
  _qv_clip_xy_ = 1;
  _qv_cnk_clip_num_xy_ = 1;
  // Vertex 2 at x = 9000 and depth 0.5: the near cuts land at x = 3000, the +x plane at 2000.
  Vertex(0, 0, -16);
  Vertex(1, 0, 16);
  Vertex(2, 9000, 0, 2.0f);
  const auto prims = Draw({{3, {0, 1, 2}}}, 1);
  ASSERT_EQ(Shape(prims), (std::vector<u32>{1004}));
  const auto& d = prims[0].data;
  EXPECT_EQ(Word(d[5], 0), (2048u + 2000) * 16);
  EXPECT_EQ(Word(d[7], 0), (2048u + 2000) * 16);
  // The near cuts (3000, +-10.67) cut again at x = 2000, one third of the way from vertex 1 and
  // two thirds of the way to vertex 0.
  EXPECT_NEAR(ScreenY(Word(d[5], 1)), 16 - 16.0f / 9 * 2, 0.07f);
  EXPECT_NEAR(ScreenY(Word(d[7], 1)), -16 + 16.0f / 9 * 2, 0.07f);
  // ooz 0.5 + 0.5 x 2/3 at the +x cuts: Z near 13333.
  for (int k : {2, 3}) EXPECT_NEAR(static_cast<f64>(Word(d[2 * k + 1], 2)), 13333.0, 2.0) << k;
  // Under NearXYClip (near clipping off) the same near triangle is dropped.
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  EXPECT_TRUE(Draw({{3, {0, 1, 2}}}, 1).empty());
  // A far triangle leaving the square is still cut there.
  Vertex(2, 9000, 0, 0.5f);
  EXPECT_EQ(Shape(Draw({{3, {0, 1, 2}}}, 1)), (std::vector<u32>{1004}));
}

TEST_F(SimpleClip, PacketsStayInsideTheirHalf) {
  // Textured XYZ strip of 150 vertices: three clipped triangles give fans of 7, 8 and 5 vertices
  // (63 quadwords, just under the flush threshold of 64), then one run over the other 147
  // vertices (442 quadwords). With all seven context registers pending (9 quadwords of prefix)
  // that is 514 quadwords, two past the half: the run is closed and sent early instead.
  _qv_clip_xy_ = 1;
  _qv_cnk_clip_num_xy_ = 1;
  gs::WritePixel(gs::PSMCT32, 4 * 32, 1, 0, 0, 0xFF80C0FF);
  xps_current_ctx_main->reg[XPS_REG_TEX0].data = (4 * 32) | u64{1} << 14 | u64{1} << 34;
  const f32 head[5][3] = {{-6100, 10400, 0.5f}, {12600, -12200, 0.5f}, {-10000, 8200, 1.5f},
                          {100, 1500, 0.5f},    {1600, -1000, 0.5f}};
  std::vector<s16> entries;
  for (int i = 0; i < 150; ++i) {
    if (i < 5) {
      Vertex(i, head[i][0], head[i][1], head[i][2]);
    } else {
      // Two rails from vertices 3 and 4, five units apart per step: every triangle faces.
      const int rail = i % 2 ? 3 : 4, step = (i - rail) / 2;
      Vertex(i, head[rail][0] + 5.0f * static_cast<f32>(step), head[rail][1]);
    }
    entries.insert(entries.end(), {static_cast<s16>(i), 0, 0});
  }
  const u64 addr[XPS_REG_COUNT] = {XPS_GS_TEX0_1,     XPS_GS_TEX1_1,  XPS_GS_CLAMP_1, XPS_GS_MIPTBP1_1,
                                   XPS_GS_MIPTBP2_1, XPS_GS_ALPHA_1, XPS_GS_TEST_1};
  std::vector<u32> frames[2];
  std::vector<u32> shapes[2];
  for (int all_pending : {1, 0}) {
    SCOPED_TRACE(all_pending);
    for (u32 y = 0; y < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) gs::WritePixel(gs::PSMCT32, 0, 1, x, y, 0);
    if (all_pending)
      for (int r = 0; r < XPS_REG_COUNT; ++r) xps_current_ctx_main->reg[r].addr = addr[r];
    const auto prims = Draw({{150, entries}}, 1, 65);
    for (const immtest::Packet& k : packets_) {
      u32 qw = 1 + (k.setup.empty() ? 0 : 1 + static_cast<u32>(k.setup.size()));
      for (const immtest::Prim& s : k.prims) qw += 1 + static_cast<u32>(s.data.size());
      EXPECT_LE(qw, 512u);
    }
    shapes[all_pending] = Shape(prims);
    for (u32 y = 0; y < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) frames[all_pending].push_back(chunktest::ChunkScene::Pixel(x, y));
  }
  EXPECT_EQ(shapes[0], (std::vector<u32>{1007, 1008, 1005, 147}));
  ASSERT_EQ(shapes[1].size(), 5u);  // the run split in two, overlapping by two vertices
  EXPECT_EQ(shapes[1][3] + shapes[1][4], 149u);
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_NE(std::count(frames[0].begin(), frames[0].end(), 0u), static_cast<long>(frames[0].size()));
}

// ---- bump strips ----

TEST(SimpleBump, LightWord) {
  const f32 x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  EXPECT_EQ(qvCnkSimpleBumpLight(x), 0x8000FFBFu);
  EXPECT_EQ(qvCnkSimpleBumpLight(y), 0x800000BFu);
}

class SimpleBumpStrips : public SimpleClip {
 protected:
  void SetUp() override {
    SimpleClip::SetUp();
    const f32 tb[6] = {1, 0, 0, 0, 1, 0};  // tangent x, binormal y
    std::memcpy(_qv_cnk_simple_bump_tex_vector_, tb, sizeof tb);
  }
  // Runs a bump strip function on one strip of texture entries, returning the records written.
  std::vector<u32> Run(QV_CNK_SIMPLE_FUNC f, s16 length, const std::vector<s16>& index) {
    std::vector<s16> body;
    body.push_back(1);  // strip count
    body.push_back(length);
    for (s16 i : index) body.insert(body.end(), {i, 16, 32});
    std::vector<u32> out(8 * 32, 0xDEADBEEF);
    f32* sq = reinterpret_cast<f32*>(out.data());
    f32* end = f(body.data() + 1, vb_, static_cast<u32>(body[0]), sq, 0, 1.0f / 16);
    out.resize(static_cast<size_t>(end - sq));
    return out;
  }
  static std::vector<u32> Controls(const std::vector<u32>& rec) {
    std::vector<u32> c;
    for (size_t i = 0; i < rec.size(); i += 8) c.push_back(rec[i]);
    return c;
  }
};

TEST_F(SimpleBumpStrips, VisibleHiddenVisibleGivesTwoRuns) {
  Vertex(0, 0, 0);
  Vertex(1, 0, 10);
  Vertex(2, 10, 0);
  Vertex(3, 5, -5);
  Vertex(4, 20, 20);
  const auto rec = Run(qvCnkSimpleTextureBump, 5, {0, 1, 2, 3, 4});
  EXPECT_EQ(Controls(rec), (std::vector<u32>{0xE0000000, 0xE0000000, 0xF0000000, 0xE0000000, 0xE0000000,
                                              0xF0000000}));
  // First record: vertex 0 with u, v = 16 / 16, 32 / 16 and the chunk's colours.
  f32 f[8];
  std::memcpy(f, rec.data(), 32);
  EXPECT_EQ(f[4], 1.0f);
  EXPECT_EQ(f[5], 2.0f);
  EXPECT_EQ(rec[6], 0xFF000000u);
  EXPECT_EQ(rec[7] & 0xFF000000u, 0x80000000u);
}

TEST_F(SimpleBumpStrips, NearTrianglesAreCutAtDepthOne) {
  // Depth via z: one vertex beyond depth 1 gives three records, two give four (0, 1, 3, 2).
  struct Case {
    const char* what;
    f32 z[3];
    size_t records;
  };
  const Case cases[] = {
      {"one vertex beyond depth 1", {2, 0.5f, 0.5f}, 3},
      {"two vertices beyond depth 1", {2, 2, 0.5f}, 4},
      {"all nearer", {0.5f, 0.5f, 0.5f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) {
      Vertex(i, ZigX(i), ZigY(i));
      vb_[i].z = c.z[i];
      vb_[i].ooz = 1.0f / c.z[i];
    }
    const auto rec = Run(qvCnkSimpleTextureBumpClip, 3, {0, 1, 2});
    ASSERT_EQ(rec.size(), 8 * c.records);
    const auto ctl = Controls(rec);
    for (size_t i = 0; i < ctl.size(); ++i) EXPECT_EQ(ctl[i], i + 1 == ctl.size() ? 0xF0000000u : 0xE0000000u);
    for (size_t i = 0; i < c.records; ++i) {
      f32 ooz;
      std::memcpy(&ooz, &rec[8 * i + 3], 4);
      EXPECT_LE(ooz, 1.0f) << i;  // every point at depth 1 or beyond
    }
    if (c.records == 4) {
      // Points (cut 2-0, vertex 0, vertex 1, cut 1-2) written in the order 0, 1, 3, 2.
      const f32 want_ooz[4] = {1.0f, 0.5f, 1.0f, 0.5f};
      for (int i = 0; i < 4; ++i) {
        f32 ooz;
        std::memcpy(&ooz, &rec[8 * i + 3], 4);
        EXPECT_EQ(ooz, want_ooz[i]) << i;
      }
      f32 y3;
      std::memcpy(&y3, &rec[8 * 3 + 2], 4);
      EXPECT_EQ(y3, 10.0f);  // vertex 1 last
    }
    qvControl3D(QV_CTL_OWN_NEAR_CLIP);
    EXPECT_TRUE(Run(qvCnkSimpleTextureBumpClip, 3, {0, 1, 2}).empty());
    qvControl3D(0);
  }
}

// ---- Clip2 drawn to the GS ----

// A floor at y = -0.25 from depth 50 to depth 0.2, x = +-0.5: its depth-1 edge lies on frame
// row 24 (screen y 8), everything nearer below it.
class SimpleClip2Floor : public ::testing::TestWithParam<bool> {};

TEST_P(SimpleClip2Floor, NothingNearerThanDepthOneIsDrawn) {
  chunktest::ChunkScene scene;
  const TreeImage t = chunktest::NearFloor(GetParam());
  qvCnkSetSimpleLight(0, -1, 0);  // from above: N.L = 1 for the floor
  testsupport::GifRecorder rec;
  qvCnkSimpleDrawObject(t.Root<cnkobj>());
  EXPECT_EQ(_qv_cnk_clip_num_, 2);
  bool fan = false;
  for (const immtest::Packet& k : Packets(rec))
    for (const immtest::Prim& s : k.prims) fan = fan || ((s.tag.PRIM() & 7) == kFanPrim && s.tag.NLOOP() > 0);
  EXPECT_TRUE(fan);
  chunktest::ExpectFloorEndsAtDepthOne();
}

INSTANTIATE_TEST_SUITE_P(Groups, SimpleClip2Floor, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Textured" : "Untextured"; });

}  // namespace
