// Wire models drawn to the software GS: a quad strip's edges as grey lines of fixed width in the
// three modes (and an unknown mode drawing as the first), material chunks recolouring later
// strips, the colour a model drawn through the draw-model entry keeps, triangle lists, a near-cut
// edge, fog blending toward FOGCOL, the normal display, and the vertex walks' near counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "quova/qvCnkWire.h"
#include "quova/qvContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using fixture::TreeImage;
using fixture::VertexList;

constexpr u32 kGrey = 0xC0C0C0, kNone = 0;

u32 Rgb(u32 x, u32 y) { return chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF; }

// Appends a type-56 triangle list to a polygon list's bytes (before its end word).
std::vector<u8> WithTriangles(const PolygonList& p, const std::vector<s16>& tris) {
  std::vector<u8> b = p.Build();
  b.resize(b.size() - 2);
  std::vector<u16> h{56, u16(1 + tris.size()), u16(tris.size() / 3)};
  for (s16 t : tris) h.push_back(u16(t));
  h.push_back(0x00FF);
  const size_t at = b.size();
  b.resize(at + 2 * h.size());
  std::memcpy(b.data() + at, h.data(), 2 * h.size());
  return b;
}

class WireDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = std::make_unique<chunktest::ChunkScene>();
    scene_->Translate(0, 0, -5);
    qvCnkSetWireDrawMode(QV_WIRE_SIMPLE);
    _qv_wire_r_ = 1.5f;  // lines 3 px wide
    _qv_wire_normal_ = 1.0f;
    _qv_wire_clipxy = 2000.0f;
    _qv_normalcolor_ = 0xFFC0C0C0;
  }
  void TearDown() override {
    qvCnkSetWireDrawMode(QV_WIRE_SIMPLE);
    _qv_wire_r_ = 0.5f;
    _qv_basecolor_ = 0xFFC0C0C0;
  }
  void Run(const VertexList& v, const std::vector<u8>& plist) {
    TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = plist}});
    qvCnkWireDrawObject(t.Root<cnkobj>());
  }
  // Quad (-1..1)^2 at depth 5: corners on frame pixels (25.6, 9.6), (25.6, 22.4), (38.4, 9.6),
  // (38.4, 22.4); the strip 0-1-2-3 runs left side, diagonal, right side.
  static VertexList Quad(u32 type = 41) {
    VertexList v;
    v.Chunk(type, 0, 0);
    for (const auto& p : {std::array<f32, 3>{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}})
      type == 41 ? v.VN(p, {1, 0, 0}) : v.V(p);
    return v;
  }
  std::unique_ptr<chunktest::ChunkScene> scene_;
};

struct ModeCase {
  const char* name;
  int mode;
  bool outlines;  // top and bottom edges (second neighbours) drawn
};
class WireModes : public WireDraw, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WireModes, QuadStripEdgesAreGreyLinesAndTheFacesStayEmpty) {
  qvCnkSetWireDrawMode(static_cast<QVWIRETYPE>(GetParam().mode));
  Run(Quad(), PolygonList().Strip(64, 0, {{4, {0, 1, 2, 3}}}).Build());
  EXPECT_EQ(Rgb(26, 16), kGrey);  // left side
  EXPECT_EQ(Rgb(38, 16), kGrey);  // right side
  EXPECT_EQ(Rgb(32, 16), kGrey);  // diagonal 1-2
  EXPECT_EQ(chunktest::ChunkScene::Pixel(26, 16) >> 24, 0x7Fu);
  const u32 outline = GetParam().outlines ? kGrey : kNone;
  EXPECT_EQ(Rgb(32, 10), outline);  // top 0-2
  EXPECT_EQ(Rgb(32, 22), outline);  // bottom 1-3
  EXPECT_EQ(Rgb(35, 18), kNone);    // inside the faces
  EXPECT_EQ(Rgb(29, 13), kNone);
  EXPECT_EQ(Rgb(23, 16), kNone);  // beyond the half-width of the left side
}

INSTANTIATE_TEST_SUITE_P(Modes, WireModes,
                         ::testing::Values(ModeCase{"Simple", 0, false}, ModeCase{"Real", 1, true},
                                           ModeCase{"UnknownDrawsAsSimple", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WireDraw, NormalDisplayDrawsEachStripVertexNormalOfLengthL) {
  qvCnkSetWireDrawMode(static_cast<QVWIRETYPE>(2));
  // Normals (1, 0, 0) of length 1: from each corner 6.4 px to the right, along the top and bottom
  // edges; the sides and the diagonal are not drawn.
  Run(Quad(), PolygonList().Strip(64, 0, {{4, {0, 1, 2, 3}}}).Build());
  EXPECT_EQ(Rgb(28, 10), kGrey);
  EXPECT_EQ(Rgb(28, 22), kGrey);
  EXPECT_EQ(Rgb(41, 10), kGrey);
  EXPECT_EQ(Rgb(26, 16), kNone);
  EXPECT_EQ(Rgb(32, 16), kNone);
  EXPECT_EQ(Rgb(46, 10), kNone);  // past the tip
}

TEST_F(WireDraw, MaterialRecoloursLaterStripsOnly) {
  PolygonList p;
  p.Strip(64, 0, {{2, {0, 1}}}).Material(0x11, 0, 0xFFFF0000).Strip(64, 0, {{2, {2, 3}}});
  Run(Quad(), p.Build());
  EXPECT_EQ(Rgb(26, 16), kGrey);
  EXPECT_EQ(Rgb(38, 16), 0x0000FFu);  // red in the frame's R-low layout
  EXPECT_EQ(_qv_basecolor_, 0xFFFF0000u);
  // A model drawn through the draw-model entry keeps the colour left by the last one.
  scene_ = std::make_unique<chunktest::ChunkScene>();
  scene_->Translate(0, 0, -5);
  TreeImage t({{.flags = 7, .model = 0}}, {{.vlist = Quad().Build(), .plist = PolygonList().Strip(64, 0, {{2, {0, 1}}}).Build()}});
  qvCnkWireDrawModel(t.Model<QVS_CNK_MODEL>(0));
  EXPECT_EQ(Rgb(26, 16), 0x0000FFu);
  // The object entry starts again from grey.
  qvCnkWireDrawObject(t.Root<cnkobj>());
  EXPECT_EQ(Rgb(26, 16), kGrey);
}

TEST_F(WireDraw, MaterialLeavesTheNormalDisplayColourAlone) {
  qvCnkSetWireDrawMode(static_cast<QVWIRETYPE>(2));
  PolygonList p;
  p.Material(0x11, 0, 0xFFFF0000).Strip(64, 0, {{1, {0}}});
  _qv_basecolor_ = 0xFFC0C0C0;
  Run(Quad(), p.Build());
  EXPECT_EQ(Rgb(28, 10), kGrey);
}

TEST_F(WireDraw, TriangleListDrawsTwoEdgesPerTriangleInModesZeroAndOne) {
  for (int mode : {0, 1, 2}) {
    scene_ = std::make_unique<chunktest::ChunkScene>();
    scene_->Translate(0, 0, -5);
    qvCnkSetWireDrawMode(static_cast<QVWIRETYPE>(mode));
    Run(Quad(34), WithTriangles(PolygonList().Null(), {0, 1, 3}));
    const u32 want = mode == 2 ? kNone : kGrey;
    EXPECT_EQ(Rgb(26, 16), want) << mode;   // 0-1
    EXPECT_EQ(Rgb(32, 22), want) << mode;   // 1-3
    EXPECT_EQ(Rgb(32, 16), kNone) << mode;  // 3-0 is not an edge drawn
  }
}

TEST_F(WireDraw, EdgeReachingBehindTheNearPlaneIsCutThere) {
  // One edge from depth 0.5 to depth 6: the model has a near vertex, so the Clip forms draw.
  VertexList v;
  v.Chunk(34, 0, 0);
  v.V({-2, 0, 4.5f}).V({2, 0, -1});  // depths 0.5 and 6
  Run(v, PolygonList().Strip(64, 0, {{2, {0, 1}}}).Build());
  // Cut at depth 1: t = 0.5 / 5.5, x = -2 + 4 t = -1.636, screen -52.4 (off the frame); the far
  // end at x 2 / 6 x 32 = 10.7 px right of the centre. The line crosses the frame along y 16.
  EXPECT_EQ(Rgb(40, 16), kGrey);
  EXPECT_EQ(Rgb(10, 16), kGrey);
  EXPECT_EQ(Rgb(44, 16), kNone);  // past the far end
  EXPECT_EQ(_qv_cnk_clip_num_, 1);
}

TEST_F(WireDraw, FogBlendsTheLineTowardTheFogColourByTheFirstEndpoint) {
  // F from 255 at depth 5 to 0 at depth 10, linear in 1 / depth.
  scene_->Fog(-5, -10, 0x0000FF);  // the library takes the fog distances as view z
  VertexList v;
  v.Chunk(34, 0, 0);
  v.V({-1, 0, -2.5f}).V({1, 0, -2.5f}).V({-1, -1, 2.5f}).V({1, -1, 2.5f});  // depths 7.5 and 2.5
  Run(v, PolygonList().Strip(64, 0, {{2, {0, 1}}, {2, {2, 3}}}).Build());
  // Depth 7.5: F = 255 x (0.1333 - 0.1) / 0.1 = 85; the GS blends (F x C + (255 - F) x FOGCOL) / 256.
  const u32 far = Rgb(32, 16);
  EXPECT_NEAR(int(far & 0xFF), (0xC0 * 85 + 0xFF * 170) >> 8, 2);
  EXPECT_NEAR(int((far >> 8) & 0xFF), (0xC0 * 85) >> 8, 2);
  // Depth 2.5: nearer than the fog's start, F clamps to 255 and no fog colour enters; the line
  // runs along frame y 28.8 from x 19.2 to 44.8.
  const u32 kept = (0xC0 * 255) >> 8;
  EXPECT_EQ(Rgb(20, 29), kept | kept << 8 | kept << 16);
}

TEST_F(WireDraw, VertexWalksCountPointsBehindTheNearPlane) {
  scene_->Translate(0, 0, 0);
  struct Case {
    const char* name;
    int mode;
    u32 type;
    f32 z;     // vertex depth is -z
    int near;  // points counted
  };
  const Case cases[] = {
      {"AtDepthOne", 0, 34, -1.0f, 0},   {"JustBehind", 0, 34, -0.999f, 1}, {"Normals41", 2, 41, -5.0f, 0},
      {"TipBehind", 2, 41, -1.5f, 1},    {"NormalsSkip34", 2, 34, -5.0f, 1}, {"Unknown36", 0, 36, -5.0f, 1},
  };
  for (const Case& c : cases) {
    VertexList v;
    v.Chunk(c.type, 0, 0);
    if (c.type == 41) v.VN({0, 0, c.z}, {0, 0, 1});  // normal toward the eye: tip 1 nearer
    else if (c.type == 36) v.V1({0, 0, c.z}, 0);
    else v.V({0, 0, c.z});
    const std::vector<u8> bytes = v.Build();
    fixture::EeImage img(bytes);
    _qv_wire_normal_ = 1.0f;
    if (c.mode == 2) qvCnkWireVlistEx(img.As<short>(), static_cast<float*>(scene_->Vbuf()));
    else qvCnkWireVlist(img.As<short>(), static_cast<float*>(scene_->Vbuf()));
    EXPECT_EQ(_qv_cnk_clip_num_, c.near) << c.name;
    EXPECT_EQ(_qv_cnk_clip_vtx_, 1) << c.name;
  }
}

TEST_F(WireDraw, WeightedVertexIsProjectedOnlyAfterItsFinalStage) {
  scene_->Translate(0, 0, -4);
  VertexList v;
  v.Chunk(44, 0, 0).VNNF({2, 0, 0}, {0, 0, 1}, 0, 32768);
  v.Chunk(44, 2, 0, true).VNNF({2, 0, 0}, {0, 0, 1}, 0, 32767);
  fixture::EeImage img(v.Build());
  auto* vb = static_cast<QVS_WIRE_POINT*>(scene_->Vbuf());
  qvCnkWireVlist(img.As<short>(), reinterpret_cast<float*>(vb));
  // Both halves of the weight give (2, 0, -4) again: screen x 16, q 1/4, depth 4.
  EXPECT_NEAR(vb[0].sx, 16.0f, 1e-3f);
  EXPECT_NEAR(vb[0].q, 0.25f, 1e-5f);
  EXPECT_NEAR(vb[0].w, 4.0f, 1e-4f);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);  // only the final stage is counted
}

TEST_F(WireDraw, PointInTheEyePlaneIsStoredFinite) {
  scene_->Translate(0, 0, 0);
  VertexList v;
  v.Chunk(34, 0, 0).V({3, 1, 0});
  fixture::EeImage img(v.Build());
  auto* vb = static_cast<QVS_WIRE_POINT*>(scene_->Vbuf());
  qvCnkWireVlist(img.As<short>(), reinterpret_cast<float*>(vb));
  EXPECT_TRUE(std::isfinite(vb[0].sx));
  EXPECT_TRUE(std::isfinite(vb[0].sy));
  EXPECT_TRUE(std::isfinite(vb[0].q));
  EXPECT_EQ(vb[0].w, 0.0f);
  EXPECT_EQ(_qv_cnk_clip_num_, 1);
}

TEST_F(WireDraw, ReadersStepTheirRecordsAndFillEntriesOfTheirMode) {
  scene_->Translate(0, 0, -4);
  _qv_wire_normal_ = 1.0f;
  // Vertex 1 at (2, 0, 0): depth 4, screen x 16; its normal (1, 0, 0) puts the tip at x 24.
  struct Case {
    const char* name;
    int mode;
    u32 type;
  };
  const Case cases[] = {{"Position", 0, 34}, {"PositionColour", 0, 35}, {"PositionNormal", 0, 41},
                        {"PositionNormalColour", 0, 42}, {"NormalDisplay", 2, 41}, {"NormalDisplayColour", 2, 42},
                        {"NormalDisplayWeighted", 2, 44}};
  for (const Case& c : cases) {
    VertexList v;
    v.Chunk(c.type, 0, 0);
    for (f32 x : {0.0f, 2.0f}) {
      const std::array<f32, 3> p{x, 0, 0}, n{1, 0, 0};
      switch (c.type) {
        case 34: v.V(p); break;
        case 35: v.VD8(p, 0xFFFFFFFF); break;
        case 41: v.VN(p, n); break;
        case 42: v.VND8(p, n, 0xFFFFFFFF); break;
        default: v.VNNF(p, n, u16(x / 2), 65535); break;
      }
    }
    if (c.type == 44) v.Chunk(44, 2, 0, true).VNNF({0, 0, 0}, {0, 0, 0}, 1, 0);
    fixture::EeImage img(v.Build());
    auto* vb = static_cast<QVS_WIRE_POINT*>(scene_->Vbuf());
    std::memset(vb, 0, 4 * sizeof *vb);
    if (c.mode == 2) {
      qvCnkWireVlistEx(img.As<short>(), reinterpret_cast<float*>(vb));
      EXPECT_NEAR(vb[2].sx, 16.0f, 1e-3f) << c.name;
      EXPECT_NEAR(vb[2].w, 4.0f, 1e-3f) << c.name;
      EXPECT_NEAR(vb[3].sx, 24.0f, 1e-3f) << c.name;
      EXPECT_NEAR(vb[3].q, 0.25f, 1e-5f) << c.name;
    } else {
      qvCnkWireVlist(img.As<short>(), reinterpret_cast<float*>(vb));
      EXPECT_NEAR(vb[1].sx, 16.0f, 1e-3f) << c.name;
      EXPECT_NEAR(vb[1].q, 0.25f, 1e-5f) << c.name;
    }
    EXPECT_EQ(_qv_cnk_clip_num_, 0) << c.name;
  }
}

TEST_F(WireDraw, VertexChunkOfNoVerticesWritesNothing) {
  VertexList v;
  v.Chunk(34, 0, 0);
  fixture::EeImage img(v.Build());
  auto* vb = static_cast<QVS_WIRE_POINT*>(scene_->Vbuf());
  vb[0] = {7, 7, 7, 7};
  qvCnkWireVlist(img.As<short>(), reinterpret_cast<float*>(vb));
  EXPECT_EQ(vb[0].sx, 7.0f);
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
}

}  // namespace
