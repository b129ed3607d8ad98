// Toon strip packets as the GS receives them: runs of one-band triangles, the face and shadow
// polygons of a split with their crossing points, colour words, the textured packet with its
// context block, the Clip members' near test, fog values and screen bounds, every plain member
// drawing what its Fog twin draws, outline members drawing back faces, and packets that stay
// inside their scratchpad half however the runs fall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <numbers>
#include <set>
#include <vector>

#include "ee/memory.h"
#include "gs/gs_regs.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkToon.h"
#include "quova/qvContext.h"
#include "quova/qvView.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using immtest::FloatOf;
using immtest::Word;

constexpr u32 kFace = 0xFF102030, kShadow = 0x80405060;
constexpr f32 kCx = 32, kCy = 16, kXad = 32, kYad = -32;

// GS X and Y of a screen position: the offset 2048 - w/2 (2016) and 2048 - h/2 (2032), 12.4 fixed.
u32 Gx(f32 sx) { return u32(std::trunc((sx + 2016.0f) * 16.0f)); }
u32 Gy(f32 sy) { return u32(std::trunc((sy + 2032.0f) * 16.0f)); }

struct Xy {
  u32 x, y;
  auto operator<=>(const Xy&) const = default;
};

using Member = f32* (*)(s16*, QVS_TOON_VBUF*, u32, f32*, f32);
template <f32* (*F)(s16*, QVS_TOON_VBUF*, u32, f32*)>
f32* Plain(s16* p, QVS_TOON_VBUF* v, u32 j, f32* sq, f32) {
  return F(p, v, j, sq);
}
// Outline members over outline entries made from the first eight Toon entries.
template <f32* (*F)(s16*, QVS_TOON_EDGE_VBUF*, u32, f32*, s32)>
f32* Edge(s16* p, QVS_TOON_VBUF* v, u32 j, f32* sq, f32) {
  QVS_TOON_EDGE_VBUF e[8];
  for (int i = 0; i < 8; ++i) e[i] = {v[i].sx, v[i].sy, v[i].ooz, v[i].z};
  return F(p, e, j, sq, 0);
}

class ToonPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_TOON_VBUF*>(scene_.Vbuf());
    saved_display_ = _qv_display_mode_;
    _qv_display_mode_ = 0;  // progressive: y not halved
    _qv_screen_.cx = kCx;
    _qv_screen_.cy = kCy;
    _qv_screen_.xad = kXad;
    _qv_screen_.yad = kYad;
    _qv_toon_shade[0] = kShadow;
    _qv_toon_shade[1] = kFace;
    qvCnkToonVu0StartVertex(0x00);
  }
  void TearDown() override {
    qvCnkSetToonEdge(0, 0);
    _qv_display_mode_ = saved_display_;
  }

  // Entry i at view (x, y) and depth d with shade s, projected as the readers do.
  void View(int i, f32 x, f32 y, f32 d, f32 s) {
    vb_[i] = {kCx + kXad * x / d, kCy + kYad * y / d, 1.0f / d, s > 0 ? 1 : 0, x, y, d, s};
  }
  // Entry i at screen (sx, sy), depth d, one band.
  void Screen(int i, f32 sx, f32 sy, f32 d = 10.0f, f32 s = 1.0f) {
    vb_[i] = {sx, sy, 1.0f / d, s > 0 ? 1 : 0, 0, 0, d, s};
  }
  // Strips of indices (textured: u = v = 0 after each) as one strip chunk's data.
  static std::vector<s16> Strips(const std::vector<std::vector<s16>>& strips, bool textured = false) {
    std::vector<s16> out;
    for (const auto& s : strips) {
      out.push_back(s16(s.size()));
      for (s16 i : s) {
        out.push_back(i);
        if (textured) out.insert(out.end(), {0, 0});
      }
    }
    return out;
  }
  std::vector<immtest::Packet> Draw(Member m, std::vector<s16> data, u32 j, f32 div = 1.0f / 256.0f) {
    testsupport::GifRecorder rec;
    m(data.data(), vb_, j, nullptr, div);
    chunks_ = rec.Chunks();
    return immtest::Packets(rec);
  }
  static std::vector<immtest::Prim> Prims(const std::vector<immtest::Packet>& packets) {
    std::vector<immtest::Prim> out;
    for (const auto& k : packets) out.insert(out.end(), k.prims.begin(), k.prims.end());
    return out;
  }
  // Screen positions of a primitive's vertices.
  static std::vector<Xy> Positions(const immtest::Prim& p) {
    std::vector<Xy> out;
    const u32 nreg = p.tag.NREG();
    for (size_t i = nreg - 1; i < p.data.size(); i += nreg) out.push_back({Word(p.data[i], 0), Word(p.data[i], 1)});
    return out;
  }
  // Zig-zag of n screen vertices from x0 whose triangles all face the viewer: (x0 + 2i, 0 or 4).
  void Zigzag(int n, int from = 0, f32 x0 = 0) {
    for (int i = from; i < n; ++i) Screen(i, x0 + f32(2 * (i - from)), i % 2 ? 4.0f : 0.0f);
  }
  // Every triangle of every run, each as its corners' sorted positions.
  static std::multiset<std::vector<Xy>> Triangles(const std::vector<immtest::Packet>& packets) {
    std::multiset<std::vector<Xy>> out;
    for (const auto& p : Prims(packets)) {
      const std::vector<Xy> v = Positions(p);
      for (size_t k = 0; k + 2 < v.size(); ++k) out.insert(Sorted({v[k], v[k + 1], v[k + 2]}));
    }
    return out;
  }
  // The triangles of strip `idx` that face the viewer, as Triangles gives them.
  std::multiset<std::vector<Xy>> Facing(const std::vector<s16>& idx) const {
    std::multiset<std::vector<Xy>> out;
    for (size_t k = 0; k + 2 < idx.size(); ++k) {
      const QVS_TOON_VBUF &a = vb_[idx[k]], &b = vb_[idx[k + 1]], &c = vb_[idx[k + 2]];
      const f32 cross = (a.sy - b.sy) * (c.sx - b.sx) - (a.sx - b.sx) * (c.sy - b.sy);
      if ((k % 2 ? -cross : cross) < 0) out.insert(Sorted({At(a), At(b), At(c)}));
    }
    return out;
  }
  static Xy At(const QVS_TOON_VBUF& e) { return {Gx(e.sx), Gy(e.sy)}; }
  static std::vector<Xy> Sorted(std::vector<Xy> v) {
    std::sort(v.begin(), v.end(), [](const Xy& a, const Xy& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return v;
  }
  static std::vector<u32> Runs(const std::vector<immtest::Packet>& packets) {
    std::vector<u32> out;
    for (const auto& p : Prims(packets)) out.push_back(p.tag.NLOOP());
    return out;
  }

  chunktest::ChunkScene scene_;
  QVS_TOON_VBUF* vb_ = nullptr;
  std::vector<testsupport::GifChunk> chunks_;
  s32 saved_display_ = 0;
};

TEST_F(ToonPacket, StraddlingTriangleSplitsIntoFaceAndShadowPolygons) {
  // p0 (0, 0, 10) shade 1, p1 (0, -5, 10) shade -3, p2 (5, 0, 20) shade -1. Crossings: on
  // (p2, p0) t = 0.5 at view (2.5, 0, 15), screen (37.33, 16); on (p0, p1) t = 0.25 at
  // (0, -1.25, 10), screen (32, 20). Screens of the corners: (32, 16), (32, 32), (40, 16).
  struct Case {
    f32 s0, s1, s2;
    std::vector<u32> runs;
    std::vector<std::vector<std::pair<f32, f32>>> polygons;
    std::vector<u32> colours;
  };
  const f32 x20 = 32.0f + 32.0f * 2.5f / 15.0f;
  const Case cases[] = {
      // One lit corner: face triangle (X20, p0, X01), shadow quadrilateral (X20, X01, p1, p2)
      // sent as 0, 1, 3, 2.
      {1, -3, -1, {3, 4}, {{{x20, 16}, {32, 16}, {32, 20}}, {{x20, 16}, {32, 20}, {40, 16}, {32, 32}}}, {kFace, kShadow}},
      // Two lit corners (shades negated): face quadrilateral (X20, X01, p1, p2), shadow triangle.
      {-1, 3, 1, {4, 3}, {{{x20, 16}, {32, 20}, {40, 16}, {32, 32}}, {{x20, 16}, {32, 16}, {32, 20}}}, {kFace, kShadow}},
  };
  for (const Case& c : cases) {
    View(0, 0, 0, 10, c.s0);
    View(1, 0, -5, 10, c.s1);
    View(2, 5, 0, 20, c.s2);
    const auto packets = Draw(Plain<qvCnkToonPolygon>, Strips({{0, 1, 2}}), 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Runs(packets), c.runs);
    const auto prims = Prims(packets);
    for (size_t k = 0; k < prims.size(); ++k) {
      std::vector<Xy> want;
      for (auto [sx, sy] : c.polygons[k]) want.push_back({Gx(sx), Gy(sy)});
      EXPECT_EQ(Positions(prims[k]), want) << k;
      const u32 col = c.colours[k];
      for (size_t i = 0; i < prims[k].data.size(); i += 2) {
        EXPECT_EQ(Word(prims[k].data[i], 0) & 0xFF, (col >> 16) & 0xFF);
        EXPECT_EQ(Word(prims[k].data[i], 3), col >> 25);
      }
      EXPECT_EQ(prims[k].tag.EOP(), k + 1 == prims.size());
    }
    // Z of the crossing at depth 15: 1/15 x 1000, truncated.
    EXPECT_EQ(Word(prims[0].data[1], 2), 66u);
  }
}

TEST_F(ToonPacket, RunsCloseAtHiddenTrianglesAndStripEnds) {
  // Screen (0, 0), (0, 10), (10, 0), (20, -10), (0, -10): triangle 1 has no area (hidden), the
  // others face the viewer.
  const f32 pts[5][2] = {{0, 0}, {0, 10}, {10, 0}, {20, -10}, {0, -10}};
  for (int i = 0; i < 5; ++i) Screen(i, pts[i][0], pts[i][1]);
  const auto packets = Draw(Plain<qvCnkToonPolygon>, Strips({{0, 1, 2, 3, 4}}), 1);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Runs(packets), (std::vector<u32>{3, 3}));
  const auto prims = Prims(packets);
  EXPECT_FALSE(prims[0].tag.EOP());
  EXPECT_TRUE(prims[1].tag.EOP());
  EXPECT_EQ(Positions(prims[1]), (std::vector<Xy>{{Gx(10), Gy(0)}, {Gx(20), Gy(-10)}, {Gx(0), Gy(-10)}}));
  // Untextured run tags: triangle strip with Gouraud from the strip flags, RGBAQ then XYZ2.
  EXPECT_EQ(prims[0].tag.PRIM(), 0x0Cu);
  EXPECT_EQ(prims[0].tag.NREG(), 2u);
  EXPECT_EQ(prims[0].tag.hi, 0x51u);
  // The DMA tag at the start of the first half counts the two runs and their tags.
  const u32 dma = *static_cast<const u32*>(ee::Scratchpad());
  EXPECT_EQ(dma, 0x70000000u | 14u);
}

TEST_F(ToonPacket, WindingAndCountSignDecideTheFace) {
  struct Case {
    std::vector<s16> data;
    bool drawn;
  };
  Screen(0, 0, 0);
  Screen(1, 0, 10);
  Screen(2, 10, 0);
  Screen(3, 0, 10);  // where vertex 1 is: (0, 1, 3) has no area
  const Case cases[] = {
      {{3, 0, 1, 2}, true},    // counter-clockwise as the viewer sees it
      {{-3, 0, 1, 2}, false},  // reversed start
      {{3, 0, 2, 1}, false},   // reversed order
      {{-3, 0, 2, 1}, true},
      {{3, 0, 1, 3}, false},  // no area
      {{-3, 0, 1, 3}, false},
  };
  qvCnkSetToonEdge(0, 0xFF00FF00);
  for (const Case& c : cases) {
    EXPECT_EQ(!Draw(Plain<qvCnkToonPolygon>, c.data, 1).empty(), c.drawn) << c.data[0] << " " << c.data[2];
    // The outline members draw exactly the faces with area that the Toon strips hide.
    const bool area = c.data[3] != 3;
    EXPECT_EQ(!Draw(Edge<qvCnkToonEdgePolygon>, c.data, 1).empty(), area && !c.drawn) << c.data[0] << " " << c.data[2];
  }
}

TEST_F(ToonPacket, ColourWordsOfEachKind) {
  // 0x80FF8040: untextured R 255, G 128, B 64, A 64; textured every byte halved.
  struct Case {
    const char* what;
    Member m;
    bool textured;
    u32 rgba[4];
  };
  const Case cases[] = {
      {"polygon", Plain<qvCnkToonPolygon>, false, {255, 128, 64, 64}},
      {"unlit", Plain<qvCnkToonPolygonIL>, false, {255, 128, 64, 64}},
      {"texture", qvCnkToonTexture, true, {127, 64, 32, 64}},
      {"unlit texture", qvCnkToonTextureIL, true, {127, 64, 32, 64}},
  };
  _qv_toon_shade[1] = 0x80FF8040;
  Zigzag(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prims = Prims(Draw(c.m, Strips({{0, 1, 2}}, c.textured), 1));
    ASSERT_EQ(prims.size(), 1u);
    const u128& col = prims[0].data[c.textured ? 1 : 0];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(col, k) & 0xFF, c.rgba[k]) << k;
  }
}

TEST_F(ToonPacket, UnlitStripsKeepOneColourAcrossBands) {
  View(0, 0, 0, 10, 1);
  View(1, 0, -5, 10, -3);
  View(2, 5, 0, 20, -1);
  for (Member m : {Member{Plain<qvCnkToonPolygonIL>}, Member{qvCnkToonTextureIL}}) {
    const bool textured = m == Member{qvCnkToonTextureIL};
    const auto prims = Prims(Draw(m, Strips({{0, 1, 2}}, textured), 1));
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].tag.NLOOP(), 3u);
    for (size_t i = textured ? 1 : 0; i < prims[0].data.size(); i += textured ? 3 : 2)
      EXPECT_EQ(Word(prims[0].data[i], 2) & 0xFF, (kFace & 0xFF) >> (textured ? 1 : 0));
  }
}

TEST_F(ToonPacket, TexturedPacketCarriesContextAndPerspectiveTexturePairs) {
  qvCnkToonVu0StartVertex(0x08);  // blended: RGBA texture colour, translucent list
  View(0, 0, 0, 10, 1);
  View(1, 0, -5, 10, 1);
  View(2, 5, 0, 20, 1);
  // Pairs (0, 0), (0, 256), (512, 0) at 1/256: (0, 0), (0, 1), (2, 0).
  std::vector<s16> data = {3, 0, 0, 0, 1, 0, 256, 2, 512, 0};
  const auto packets = Draw(qvCnkToonTexture, data, 1);
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_FALSE(packets[0].setup.empty());  // the context block
  const auto& p = packets[0].prims;
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].tag.PRIM(), 0x40u | 0x08u | 0x1Cu);
  EXPECT_EQ(p[0].tag.hi, 0x512u);
  EXPECT_EQ(p[0].tag.NLOOP(), 3u);
  EXPECT_TRUE(p[0].tag.EOP());
  // ST = (u, v, 1) / depth.
  EXPECT_FLOAT_EQ(FloatOf(p[0].data[3], 1), 0.1f);
  EXPECT_FLOAT_EQ(FloatOf(p[0].data[6], 0), 0.1f);
  EXPECT_FLOAT_EQ(FloatOf(p[0].data[6], 2), 0.05f);
  // The DMA tag counts the context block, the strip tag and nine vertex quadwords: the stream.
  const u32 dma = *static_cast<const u32*>(ee::Scratchpad());
  EXPECT_EQ(dma & 0xFFFF, u32(chunks_.at(0).qwords.size()));
  EXPECT_EQ(dma & 0xFFFF, u32(packets[0].setup.size()) + 1 + 1 + 9);
  // TEXA/TEX0 mode: MODULATE with RGBA under blending.
  const gs::Tex0Reg tex0{xps_current_ctx_main->reg[XPS_REG_TEX0].data};
  EXPECT_EQ(tex0.TFX(), 0u);
  EXPECT_EQ(tex0.TCC(), 1u);
}

TEST_F(ToonPacket, TexturedSplitInterpolatesPairsAndGoesInItsOwnPacket) {
  // Strip 3, 2, 1, 0: triangle (3, 2, 1) all dark, then (2, 1, 0) straddling. Screens: 0 (32, 16),
  // 1 (32, 32), 2 (40, 16), 3 (48, 32).
  View(0, 0, 0, 10, 1);
  View(1, 0, -5, 10, -3);
  View(2, 5, 0, 20, -1);
  View(3, 5, -5, 10, -1);
  // Pairs at 1/256: 3 (0, 0), 2 (2, 0), 1 (0, 1), 0 (0, 0).
  std::vector<s16> data = {4, 3, 0, 0, 2, 512, 0, 1, 0, 256, 0, 0, 0};
  const auto packets = Draw(qvCnkToonTexture, data, 1);
  ASSERT_EQ(packets.size(), 2u);  // the run before the split, then the split
  EXPECT_EQ(Runs(packets), (std::vector<u32>{3, 3, 4}));
  // The face triangle: the crossing from 0 to 2 (t = 0.5, depth 15, pair (1, 0)), the crossing
  // from 1 to 0 (t = 0.75, depth 10, pair (0, 0.25)), then corner 0.
  const immtest::Prim& face = packets[1].prims[0];
  EXPECT_FLOAT_EQ(FloatOf(face.data[0], 0), 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(FloatOf(face.data[0], 1), 0.0f);
  EXPECT_FLOAT_EQ(FloatOf(face.data[0], 2), 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(FloatOf(face.data[3], 0), 0.0f);
  EXPECT_FLOAT_EQ(FloatOf(face.data[3], 1), 0.025f);
  EXPECT_FLOAT_EQ(FloatOf(face.data[3], 2), 0.1f);
  EXPECT_EQ(Positions(face), (std::vector<Xy>{{Gx(32.0f + 32.0f * 2.5f / 15.0f), Gy(16)}, {Gx(32), Gy(20)}, {Gx(32), Gy(16)}}));
  EXPECT_EQ(Word(face.data[1], 0), (kFace >> 16 & 0xFF) >> 1);
  EXPECT_EQ(Word(packets[1].prims[1].data[1], 0), (kShadow >> 16 & 0xFF) >> 1);
  EXPECT_EQ(Word(packets[1].prims[1].data[1], 3), (kShadow >> 24) >> 1);

  // Going on past the split: (1, 0, 4) faces away, (0, 4, 5) is lit and opens a run, which
  // goes in a packet after the split's.
  View(4, 2.5f, 2.5f, 10, 1);  // screen (40, 8)
  View(5, 5, 0, 10, 1);        // screen (48, 16)
  data[0] = 6;
  data.insert(data.end(), {4, 0, 0, 5, 0, 0});
  const auto more = Draw(qvCnkToonTexture, data, 1);
  ASSERT_EQ(more.size(), 3u);
  EXPECT_EQ(Runs(more), (std::vector<u32>{3, 3, 4, 3}));
}

TEST_F(ToonPacket, ClipMembersDropTrianglesWithACornerAtDepthOneOrLess) {
  struct Case {
    Member m;
    f32 depth;  // of vertex 4
    std::vector<u32> runs;
  };
  const Case cases[] = {
      {Plain<qvCnkToonPolygon>, 1.0f, {5}},
      {Plain<qvCnkToonPolygonClip>, 1.0f, {4}},   // triangle (2, 3, 4) dropped
      {Plain<qvCnkToonPolygonClip>, 1.001f, {5}},
      {Plain<qvCnkToonPolygonILClip>, 0.5f, {4}},
      {qvCnkToonTextureClip, 1.0f, {4}},
      {qvCnkToonTextureILClip, -2.0f, {4}},
  };
  for (const Case& c : cases) {
    Zigzag(5);
    vb_[4].z = c.depth;
    const bool textured = c.m == Member{qvCnkToonTextureClip} || c.m == Member{qvCnkToonTextureILClip};
    EXPECT_EQ(Runs(Draw(c.m, Strips({{0, 1, 2, 3, 4}}, textured), 1)), c.runs) << c.depth;
  }
}

TEST_F(ToonPacket, FogValueAndScreenBounds) {
  qvSetVertexFogParam(-5.0f, -15.0f, 0.0f, 255.0f);  // F = -127.5 + 1912.5 / depth
  struct Case {
    f32 sx, sy, depth;
    u32 x, y, f;
  };
  const Case cases[] = {
      {0, 0, 10, Gx(0), Gy(0), 1020},              // 63.75 x 16
      {0, 0, 1, Gx(0), Gy(0), 4080},               // 1785 clamped to 255
      {0, 0, 100, Gx(0), Gy(0), 0},                // -108.4 clamped to 0
      {3000, 0, 10, 64000, Gy(0), 1020},           // x above 4000
      {0, -3000, 10, Gx(0), 1600, 1020},           // y below 100
  };
  for (const Case& c : cases) {
    Screen(0, c.sx, c.sy, c.depth);
    Screen(1, c.sx, c.sy + 10, c.depth);
    Screen(2, c.sx + 10, c.sy, c.depth);
    const auto prims = Prims(Draw(Plain<qvCnkToonPolygonFog>, Strips({{0, 1, 2}}), 1));
    ASSERT_EQ(prims.size(), 1u) << c.sx << " " << c.sy;
    const u128& xyzf = prims[0].data[1];
    EXPECT_EQ(Word(xyzf, 0), c.x);
    EXPECT_EQ(Word(xyzf, 1), c.y);
    EXPECT_EQ(Word(xyzf, 2), u32(std::trunc(1000.0f / c.depth * 16.0f)));
    EXPECT_EQ(Word(xyzf, 3), c.f) << c.depth;
    EXPECT_EQ(prims[0].tag.PRIM() & 0x20, 0x20u);
    EXPECT_EQ(prims[0].tag.hi, 0x41u);
  }
}

TEST_F(ToonPacket, WithFogOnEachPlainMemberDrawsWhatItsFogTwinDraws) {
  struct Pair {
    const char* what;
    Member plain, fog;
    bool textured;
  };
  const Pair pairs[] = {
      {"Polygon", Plain<qvCnkToonPolygon>, Plain<qvCnkToonPolygonFog>, false},
      {"PolygonClip", Plain<qvCnkToonPolygonClip>, Plain<qvCnkToonPolygonFogClip>, false},
      {"PolygonIL", Plain<qvCnkToonPolygonIL>, Plain<qvCnkToonPolygonILFog>, false},
      {"PolygonILClip", Plain<qvCnkToonPolygonILClip>, Plain<qvCnkToonPolygonILClipFog>, false},
      {"Texture", qvCnkToonTexture, qvCnkToonTextureFog, true},
      {"TextureClip", qvCnkToonTextureClip, qvCnkToonTextureClipFog, true},
      {"TextureIL", qvCnkToonTextureIL, qvCnkToonTextureILFog, true},
      {"TextureILClip", qvCnkToonTextureILClip, qvCnkToonTextureILClipFog, true},
      {"EdgePolygon", Edge<qvCnkToonEdgePolygon>, Edge<qvCnkToonEdgePolygonFog>, false},
      {"EdgePolygonClip", Edge<qvCnkToonEdgePolygonClip>, Edge<qvCnkToonEdgePolygonClipFog>, false},
  };
  qvSetVertexFogParam(-5.0f, -15.0f, 0.0f, 255.0f);
  // A one-band triangle, a straddling one and a back face.
  View(0, -5, 0, 10, 1);
  View(1, 0, 0, 10, 1);
  View(2, 0, -5, 10, 1);
  View(3, 5, 0, 20, -1);
  View(4, 5, -7.5f, 10, -1);  // (1, 3, 4) faces away
  _qv_ctx_send_always_ = 1;     // every context block whole, whatever the call before sent
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.what);
    const std::vector<s16> data = Strips({{0, 2, 1, 3, 4}}, p.textured);
    qvFogEnable();
    const auto plain = Draw(p.plain, data, 1);
    const auto plain_chunks = chunks_;
    qvFogDisable();
    const auto twin = Draw(p.fog, data, 1);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain_chunks.size(), chunks_.size());
    for (size_t i = 0; i < chunks_.size(); ++i) {
      const auto& a = plain_chunks[i].qwords;
      const auto& b = chunks_[i].qwords;
      ASSERT_EQ(a.size(), b.size()) << i;
      EXPECT_EQ(std::memcmp(a.data(), b.data(), 16 * a.size()), 0) << i;
    }
    for (const auto& prim : Prims(plain)) EXPECT_EQ(prim.tag.PRIM() & 0x20, 0x20u);
    // Without fog the plain member draws unfogged.
    for (const auto& prim : Prims(Draw(p.plain, data, 1))) EXPECT_EQ(prim.tag.PRIM() & 0x20, 0u);
  }
  _qv_ctx_send_always_ = 0;
}

TEST_F(ToonPacket, OutlineStripsTakeTheOutlineColourAndPrim) {
  qvCnkSetToonEdge(0.1f, 0xFF00FF00);
  qvCnkToonVu0StartVertex(0x20);  // no Gouraud
  auto* e = reinterpret_cast<QVS_TOON_EDGE_VBUF*>(vb_);
  e[0] = {0, 0, 0.1f, 10};
  e[1] = {10, 0, 0.1f, 10};  // clockwise as seen: a back face
  e[2] = {0, 10, 0.1f, 10};
  // Textured chunks carry two halfwords after each index; the outline steps over them.
  for (s32 skip : {0, 2}) {
    std::vector<s16> data = {3, 0, 1, 2};
    if (skip == 2) data = {3, 0, 7, 7, 1, 7, 7, 2, 7, 7};
    testsupport::GifRecorder rec;
    qvCnkToonEdgePolygon(data.data(), e, 1, nullptr, skip);
    const auto prims = Prims(immtest::Packets(rec));
    ASSERT_EQ(prims.size(), 1u) << skip;
    EXPECT_EQ(prims[0].tag.PRIM(), 0x04u);
    EXPECT_EQ(Positions(prims[0]), (std::vector<Xy>{{Gx(0), Gy(0)}, {Gx(10), Gy(0)}, {Gx(0), Gy(10)}}));
    const u128& col = prims[0].data[0];
    EXPECT_EQ(Word(col, 1) & 0xFF, 0xFFu);
    EXPECT_EQ(Word(col, 3), 0x7Fu);  // alpha halved
  }
}

// 150 screen vertices around a circle at 100-degree steps: every triangle of three consecutive
// vertices has the same orientation, so with the alternating winding they are visible and hidden
// in turn, each visible one a run of its own.
void Alternating(QVS_TOON_VBUF* vb, int n) {
  for (int i = 0; i < n; ++i) {
    const f32 a = f32(i) * 100.0f * std::numbers::pi_v<f32> / 180.0f;
    vb[i] = {12.0f * std::cos(a), 12.0f * std::sin(a), 0.1f, 1, 0, 0, 10, 1};
  }
}

TEST_F(ToonPacket, PacketsStayInsideTheirHalfAndDrawEveryRun) {
  Alternating(vb_, 150);
  std::vector<s16> strip(150);
  for (int i = 0; i < 150; ++i) strip[size_t(i)] = s16(i);
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured);
    const Member m = textured ? Member{qvCnkToonTexture} : Member{Plain<qvCnkToonPolygon>};
    const auto packets = Draw(m, Strips({strip}, textured), 1);
    EXPECT_GE(chunks_.size(), 2u);  // more than one half's worth
    for (const auto& c : chunks_) EXPECT_LE(c.qwords.size(), 511u);
    // Every visible triangle, exactly once, each a run of its own.
    EXPECT_EQ(Facing(strip).size(), 74u);
    EXPECT_EQ(Triangles(packets), Facing(strip));
    EXPECT_EQ(Runs(packets), std::vector<u32>(74, 3));
  }
}

TEST_F(ToonPacket, RunThatCannotGrowContinuesInTheNextPacket) {
  // Textured: 20 single-triangle runs (200 quadwords), then a zig-zag run of 110 vertices (330
  // quadwords) that cannot end in the same half.
  Alternating(vb_, 40);
  Zigzag(150, 40, 40);
  std::vector<s16> strip(150);
  for (int i = 0; i < 150; ++i) strip[size_t(i)] = s16(i);
  const auto packets = Draw(qvCnkToonTexture, Strips({strip}, true), 1);
  EXPECT_GE(chunks_.size(), 2u);
  for (const auto& c : chunks_) EXPECT_LE(c.qwords.size(), 511u);
  EXPECT_EQ(Triangles(packets), Facing(strip));
}

TEST_F(ToonPacket, StripCapStepsOverTheRestAndFindsTheNextStrip) {
  Zigzag(152);
  std::vector<s16> first(151);
  for (int i = 0; i < 151; ++i) first[size_t(i)] = s16(i);
  for (bool textured : {false, true}) {
    const Member m = textured ? Member{qvCnkToonTexture} : Member{Plain<qvCnkToonPolygon>};
    const auto packets = Draw(m, Strips({first, {0, 1, 2}}, textured), 2);
    // 148 triangles of the first 150 vertices, then the next strip's triangle.
    EXPECT_EQ(Runs(packets), (std::vector<u32>{150, 3})) << textured;
    const auto prims = Prims(packets);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(Positions(prims[1]).back(), (Xy{Gx(4), Gy(0)}));
  }
}

TEST_F(ToonPacket, NoStripsOrShortStripsDrawNothing) {
  Zigzag(3);
  EXPECT_TRUE(Draw(Plain<qvCnkToonPolygon>, Strips({{0, 1, 2}}), 0).empty());
  EXPECT_EQ(Runs(Draw(Plain<qvCnkToonPolygon>, Strips({{0, 1}, {}, {0, 1, 2}}), 3)), (std::vector<u32>{3}));
  EXPECT_TRUE(chunks_.size() == 1);
}

}  // namespace
