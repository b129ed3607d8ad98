// Easy and EasyMulti guard-band clipping strips as the GS receives them: inside triangles as
// strips, the rest cut to the guard band (and, for the XYZ routines, to the near plane) and sent
// as fans, empty fans kept; the near crossing's position, intensity, colour and texture rules;
// the vertex colour rules of the routines; the flush threshold and the scratchpad halves; the
// entries' colour vectors and routine choice; and the table slots they fill.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gs/gs.h"
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkEasyMulti.h"
#include "quova/qvView.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using immtest::FloatOf;
using immtest::Packets;
using immtest::Word;

enum class Fam : u8 { kEasy, kMulti };

// One routine of either family: untextured unless `textured`; XY unless `xyz`.
struct Routine {
  const char* name;
  Fam fam;
  bool xyz;
  bool textured;
};

constexpr Routine kUntextured[] = {
    {"Easy XY", Fam::kEasy, false, false},
    {"Easy XYZ", Fam::kEasy, true, false},
    {"EasyMulti XY", Fam::kMulti, false, false},
    {"EasyMulti XYZ", Fam::kMulti, true, false},
};

u32 Xw(f32 s) { return u32(16 * (2048 + s)); }
constexpr u32 kGuardLo = 16 * 48, kGuardHi = 16 * 4048;  // 2048 -+ 2000, in 12.4

class GuardBandClip : public ::testing::Test {
 protected:
  void SetUp() override {
    vbuf_ = scene_.Vbuf();
    QVS_CNK_EASY_WORK work{};
    qvCnkSetEasyEnvVu0(&work);
    QVS_CNK_EASY_VU0& e = _qv_easy_vu0_;
    e.proj.x = e.proj.y = 0.0f;  // centre at the GS offset
    e.depth.z = 1000.0f, e.offset.z = 0.0f;
    const QVS_VU0_VEC colour{255, 255, 255, 128}, spec{100, 255, 100, 50}, uva{0, 0, 32, 0},
        uvd{0.5f, 0.5f, 1.0f / 256, 0.5f};
    qvCnkSetEasyVu0LightColorSpecDistDiv(&colour, &spec, &uva, &uvd);

    qvCnkSetEasyMultiEnvVu0();
    QVS_CNK_EASYMULTI_VU0& m = _qv_easymulti_vu0_;
    m.centre.x = m.centre.y = 0.0f;
    m.depth.z = 1000.0f, m.offset.z = 0.0f;
    const QVS_VU0_VEC diffuse{255, 255, 255, 128}, ambient{0, 0, 0, 0}, fog{0, 255, 100, 50};
    qvCnkSetEasyMultiVu0Color(&diffuse, &ambient);
    qvCnkSetEasyMultiVu0FogParam(&fog);
    qvCnkSetEasyMultiVu0UVAmbient(&uva, &uvd);
  }

  // Vertex i of family `f` at screen (x, y) with reciprocal depth ooz; `c` the Easy intensity or
  // the EasyMulti light sum (r = g = b = c, a = 1).
  void Vertex(Fam f, int i, f32 x, f32 y, f32 ooz, f32 c = 1.0f) {
    if (f == Fam::kEasy) {
      static_cast<QVS_EASY_VERTEX*>(vbuf_)[i] = QVS_EASY_VERTEX{x, y, ooz, c};
    } else {
      const f32 z = ooz == 0.0f ? 1e30f : 1.0f / ooz;
      static_cast<QVS_EASYMULTI_VERTEX*>(vbuf_)[i] = QVS_EASYMULTI_VERTEX{x, y, ooz, z, c, c, c, 1.0f};
    }
  }
  // Runs routine `r` on the strip of indices `idx` (texture coordinates u from `u`, v 0).
  int Run(const Routine& r, const std::vector<s16>& idx, int bidx = 0, u32 mode = 0,
          const std::vector<s16>& u = {}) {
    entries_.clear();
    for (size_t k = 0; k < idx.size(); ++k) {
      entries_.push_back(idx[k]);
      if (r.textured) entries_.insert(entries_.end(), {k < u.size() ? u[k] : s16(0), 0});
    }
    const u32 n = u32(idx.size());
    const s16* p = entries_.data();
    const QVS_CNK_CLIP_PLANE* pl = _qv_cnk_clip_plane_;
    if (r.fam == Fam::kEasy) {
      const auto* v = static_cast<const QVS_EASY_VERTEX*>(vbuf_);
      if (r.textured) return (r.xyz ? qvCnkEasyTextureXYZClipSub : qvCnkEasyTextureXYClipSub)(bidx, v, p, n, mode, pl);
      return (r.xyz ? qvCnkEasyPolygonXYZClipSub : qvCnkEasyPolygonXYClipSub)(bidx, v, p, n, mode, pl);
    }
    const auto* v = static_cast<const QVS_EASYMULTI_VERTEX*>(vbuf_);
    if (r.textured)
      return (r.xyz ? qvCnkEasyMultiTextureXYZClipSub : qvCnkEasyMultiTextureXYClipSub)(bidx, v, p, n, mode, pl);
    return (r.xyz ? qvCnkEasyMultiPolygonXYZClipSub : qvCnkEasyMultiPolygonXYClipSub)(bidx, v, p, n, mode, pl);
  }
  // Every primitive sent, in order.
  static std::vector<immtest::Prim> Prims(const testsupport::GifRecorder& rec) {
    std::vector<immtest::Prim> out;
    for (const immtest::Packet& k : Packets(rec)) out.insert(out.end(), k.prims.begin(), k.prims.end());
    return out;
  }
  // XYZF2 quadword of vertex v of a primitive.
  static const u128& Xyz(const immtest::Prim& p, u32 v, bool textured) {
    const u32 q = textured ? 3 : 2;
    return p.data[q * v + q - 1];
  }
  static const u128& Rgba(const immtest::Prim& p, u32 v, bool textured) {
    const u32 q = textured ? 3 : 2;
    return p.data[q * v + q - 2];
  }

  chunktest::ChunkScene scene_;
  void* vbuf_ = nullptr;
  std::vector<s16> entries_;
};

TEST_F(GuardBandClip, StripsAndFansByTheGuardBand) {
  struct Case {
    const char* what;
    std::vector<std::array<f32, 2>> at;
    std::vector<std::array<u32, 2>> prims;  // (PRIM type, NLOOP)
  };
  const Case cases[] = {
      // Wholly beyond +G: an empty fan; a vertex at exactly 2000 is inside (a strip).
      {"beyond", {{3000, 0}, {3000, 10}, {4000, 0}}, {{5, 0}}},
      {"on the side", {{2000, 0}, {2000, 10}, {0, 0}}, {{4, 3}}},
      // Over the corner: the +x then the +y cut leave 5 vertices.
      {"corner", {{0, 0}, {0, 1000}, {4000, 4000}}, {{5, 5}}},
      // Vertex 0 beyond: triangle 0 a fan, triangles 1, 2 a strip of 4 as if nothing was cut.
      {"next", {{3000, 0}, {0, 10}, {10, 0}, {10, 10}, {20, 0}}, {{5, 4}, {4, 4}}},
      // Triangles 0, 1 inside, 2 (vertex 4 beyond -y) cut: the strip closes with vertex 3.
      {"run then cut", {{0, 0}, {0, 10}, {10, 0}, {10, 10}, {20, -5000}}, {{4, 4}, {5, 4}}},
  };
  for (const Routine& r : kUntextured) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r.name) + " " + c.what);
      std::vector<s16> idx;
      for (size_t i = 0; i < c.at.size(); ++i) {
        Vertex(r.fam, int(i), c.at[i][0], c.at[i][1], 0.5f);
        idx.push_back(s16(i));
      }
      testsupport::GifRecorder rec;
      EXPECT_EQ(Run(r, idx, 1), 0);
      const auto pr = Prims(rec);
      ASSERT_EQ(pr.size(), c.prims.size());
      for (size_t k = 0; k < pr.size(); ++k) {
        EXPECT_EQ(pr[k].tag.PRIM() & 7u, c.prims[k][0]) << k;
        EXPECT_EQ(pr[k].tag.NLOOP(), c.prims[k][1]) << k;
        for (u32 v = 0; v < pr[k].tag.NLOOP(); ++v) {
          const u128& q = Xyz(pr[k], v, false);
          EXPECT_GE(Word(q, 0), kGuardLo) << k << v;
          EXPECT_LE(Word(q, 0), kGuardHi) << k << v;
          EXPECT_GE(Word(q, 1), kGuardLo) << k << v;
          EXPECT_LE(Word(q, 1), kGuardHi) << k << v;
          EXPECT_EQ(Word(q, 3) & 0x8000u, 0u) << k << v;  // no drawing-kick suppression
        }
      }
    }
  }
}

TEST_F(GuardBandClip, AVertexBeyondOneSideBecomesTwoCrossings) {
  // V1 alone beyond +G: V0, the crossing on V0 -> V1 (2000, 0), the crossing on V1 -> V2 at
  // t = 1/2 (2000, 50), V2. The crossings keep ooz 0.5 (Z 500 x 16) and the fog value.
  for (const Routine& r : kUntextured) {
    SCOPED_TRACE(r.name);
    Vertex(r.fam, 0, 0, 0, 0.5f);
    Vertex(r.fam, 1, 4000, 0, 0.5f);
    Vertex(r.fam, 2, 0, 100, 0.5f);
    testsupport::GifRecorder rec;
    Run(r, {0, 1, 2});
    const auto pr = Prims(rec);
    ASSERT_EQ(pr.size(), 1u);
    ASSERT_EQ(pr[0].tag.NLOOP(), 4u);
    EXPECT_TRUE(pr[0].tag.EOP());
    const u32 x[4] = {Xw(0), Xw(2000), Xw(2000), Xw(0)};
    const u32 y[4] = {Xw(0), Xw(0), Xw(50), Xw(100)};
    for (u32 k = 0; k < 4; ++k) {
      const u128& q = Xyz(pr[0], k, false);
      EXPECT_EQ(Word(q, 0), x[k]) << k;
      EXPECT_EQ(Word(q, 1), y[k]) << k;
      EXPECT_EQ(Word(q, 2), 500u * 16) << k;
      EXPECT_EQ(Word(q, 3), (100u + 25) * 16) << k;  // clamp(fa + fb x ooz) x 16
    }
  }
}

TEST_F(GuardBandClip, TrianglesReachingFarOutDrawOnlyTheirInScissorPartWithoutWrap) {
  // Two triangles reaching x = -9000 and +9000 around the frame's centre column: the frame
  // (screen x -32..31, y -16..15) lies inside them except within 0.06 px of its top and bottom.
  for (const Routine& r : kUntextured) {
    SCOPED_TRACE(r.name);
    for (u32 y = 0; y < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x) gs::WritePixel(gs::PSMCT32, 0, 1, x, y, 0);
    Vertex(r.fam, 0, -9000, 0, 0.5f);
    Vertex(r.fam, 1, 0, 16, 0.5f);
    Vertex(r.fam, 2, 0, -16, 0.5f);
    Vertex(r.fam, 3, 9000, 0, 0.5f);
    testsupport::GifRecorder rec;
    Run(r, {0, 1, 2, 3});
    const auto pr = Prims(rec);
    ASSERT_EQ(pr.size(), 2u);
    for (u32 y = 1; y + 1 < immtest::kH; ++y)
      for (u32 x = 0; x < immtest::kW; ++x)
        ASSERT_EQ(chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  }
}

TEST_F(GuardBandClip, NearCrossingsLieAtDepthOneWhicheverEndIsBehindTheEye) {
  // V0 (2, 0) and V1 (2, 10) at depth 2 with u 0 and colour 1; V2 at the centre with u 256 and
  // colour 0, nearer than the plane (depth 0.5) or behind the eye (depth -2). The near stage
  // gives V0, V1, the crossing on V1 -> V2, the crossing on V2 -> V0. At depth 1 the edge's
  // point is 1/3 (or 3/4) of the way from V2 in view space: u 170.67 (64), screen x 4/3 (3),
  // the crossing on V1 -> V2 at y 20/3 (15). Easy takes the intensity by view depth (1/3 or
  // 3/4 of the way from V2); EasyMulti every group by ooz: t' = 2/3 or 3/2 from V2, the colour
  // 170 or 382, clamped to 255.
  struct Case {
    f32 ooz2;
    f32 u, x, y;
    u32 easy, multi;  // red of the crossings
  };
  const Case cases[] = {{2.0f, 512.0f / 3, 4.0f / 3, 20.0f / 3, 85, 170}, {-0.5f, 64, 3, 15, 191, 255}};
  for (const Case& c : cases) {
    for (Fam fam : {Fam::kEasy, Fam::kMulti}) {
      const Routine r{"textured XYZ", fam, true, true};
      SCOPED_TRACE(std::string(fam == Fam::kEasy ? "Easy " : "EasyMulti ") + std::to_string(c.ooz2));
      Vertex(fam, 0, 2, 0, 0.5f, 1.0f);
      Vertex(fam, 1, 2, 10, 0.5f, 1.0f);
      Vertex(fam, 2, 0, 0, c.ooz2, 0.0f);
      testsupport::GifRecorder rec;
      Run(r, {0, 1, 2}, 0, 0, {0, 0, 256});
      const auto pr = Prims(rec);
      ASSERT_EQ(pr.size(), 1u);
      ASSERT_EQ(pr[0].tag.NLOOP(), 4u);
      EXPECT_EQ(pr[0].tag.PRIM() & 7u, 5u);
      for (u32 k : {2u, 3u}) {
        const u128& st = pr[0].data[3 * k];
        EXPECT_FLOAT_EQ(FloatOf(st, 2), 32.0f) << k;  // q = ooz 1 x Q scale
        EXPECT_NEAR(FloatOf(st, 0) / FloatOf(st, 2), c.u / 256, 1e-5) << k;
        const u128& q = Xyz(pr[0], k, true);
        EXPECT_NEAR(f64(Word(q, 0)), f64(Xw(c.x)), 1.0) << k;
        EXPECT_NEAR(f64(Word(q, 1)), f64(Xw(k == 2 ? c.y : 0)), 1.0) << k;
        EXPECT_EQ(Word(q, 2), 1000u * 16) << k;
        const u32 red = Word(Rgba(pr[0], k, true), 0);
        EXPECT_NEAR(f64(red), f64(fam == Fam::kEasy ? c.easy : c.multi), 1.0) << k;
      }
    }
  }
}

TEST_F(GuardBandClip, NearTestIsOozAgainstTheHalfRange) {
  // V2's ooz: exactly 1 or 0 is inside (one strip); just above 1 or below 0 is outside (a fan).
  struct Case {
    f32 ooz;
    u32 prim;
  };
  for (const Routine& r : {kUntextured[1], kUntextured[3]}) {
    for (const Case& c : {Case{1.0f, 4}, Case{0.0f, 4}, Case{1.0000001f, 5}, Case{-0.01f, 5}}) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(c.ooz));
      Vertex(r.fam, 0, 0, 0, 0.5f);
      Vertex(r.fam, 1, 0, 10, 0.5f);
      Vertex(r.fam, 2, 10, 0, c.ooz);
      testsupport::GifRecorder rec;
      Run(r, {0, 1, 2});
      const auto pr = Prims(rec);
      ASSERT_EQ(pr.size(), 1u);
      EXPECT_EQ(pr[0].tag.PRIM() & 7u, c.prim);
    }
  }
}

TEST_F(GuardBandClip, AnEasyVertexAtInfiniteDepthGivesFiniteCrossings) {
  // V0 at ooz 0 off the centre (its view x saturates), V2 nearer than the plane at view (5, 0,
  // 0.5). The crossing on V2 -> V0 lies just past V2's view x: 5 + 0.5 = 5.5.
  Vertex(Fam::kEasy, 0, 3, 0, 0.0f);
  Vertex(Fam::kEasy, 1, 0, 10, 0.5f);
  Vertex(Fam::kEasy, 2, 10, 0, 2.0f);
  testsupport::GifRecorder rec;
  Run(kUntextured[1], {0, 1, 2});
  const auto pr = Prims(rec);
  ASSERT_EQ(pr.size(), 1u);
  ASSERT_EQ(pr[0].tag.NLOOP(), 4u);
  EXPECT_EQ(Word(Xyz(pr[0], 0, false), 0), Xw(3));
  EXPECT_NEAR(f64(Word(Xyz(pr[0], 3, false), 0)), f64(Xw(5.5f)), 1.0);
  EXPECT_EQ(Word(Xyz(pr[0], 3, false), 1), Xw(0));
}

TEST_F(GuardBandClip, VertexColourRulesHoldInRunsAndFans) {
  // Colour vector (255, 255, 255, 128), specular scale 100. Packed words: untextured R, G, B
  // bytes and A / 2; textured every byte / 2. Intensity 1.6: R, G, B the colour, textured alpha
  // 100 x 0.6; intensity -0.2: R, G, B 0.
  const u32 argb = 0xFF804020;
  f32 packed, white;
  std::memcpy(&packed, &argb, 4);
  const u32 all = 0xFFFFFFFF;
  std::memcpy(&white, &all, 4);
  using Sub = QV_CNK_EASY_CLIP_SUB;
  struct Case {
    const char* what;
    Sub sub;
    bool textured;
    f32 c;
    u32 rgba[4];
  };
  const Case cases[] = {
      {"packed", qvCnkEasyPolygonXYClipSubD8, false, packed, {0x80, 0x40, 0x20, 127}},
      {"packed XYZ", qvCnkEasyPolygonXYZClipSubD8, false, packed, {0x80, 0x40, 0x20, 127}},
      {"packed textured", qvCnkEasyTextureXYClipSubD8, true, white, {127, 127, 127, 127}},
      {"lit", qvCnkEasyPolygonXYClipSub, false, 1.6f, {255, 255, 255, 128}},
      {"lit dark", qvCnkEasyPolygonXYZClipSub, false, -0.2f, {0, 0, 0, 128}},
      {"lit textured", qvCnkEasyTextureXYClipSub, true, 1.6f, {255, 255, 255, 60}},
      {"lit textured dark", qvCnkEasyTextureXYZClipSub, true, -0.2f, {0, 0, 0, 0}},
      {"lit textured IS", qvCnkEasyTextureXYZClipSubIS, true, 1.6f, {255, 255, 255, 128}},
  };
  auto* v = static_cast<QVS_EASY_VERTEX*>(vbuf_);
  for (const Case& c : cases) {
    for (f32 x2 : {10.0f, 3000.0f}) {  // a run, or a fan whose first vertex is V0
      SCOPED_TRACE(std::string(c.what) + (x2 > 2000 ? " fan" : " run"));
      v[0] = {0, 0, 0.5f, c.c};
      v[1] = {0, 10, 0.5f, c.c};
      v[2] = {x2, 0, 0.5f, c.c};
      const s16 untex[3] = {0, 1, 2}, tex[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
      testsupport::GifRecorder rec;
      c.sub(0, v, c.textured ? tex : untex, 3, 0, _qv_cnk_clip_plane_);
      const auto pr = Prims(rec);
      ASSERT_EQ(pr.size(), 1u);
      EXPECT_EQ(pr[0].tag.PRIM() & 7u, x2 > 2000 ? 5u : 4u);
      for (int w = 0; w < 4; ++w) EXPECT_EQ(Word(Rgba(pr[0], 0, c.textured), w), c.rgba[w]) << w;
    }
  }
  // EasyMulti: alpha a x the scale's alpha 128, or 0 in the textured specular form.
  auto* m = static_cast<QVS_EASYMULTI_VERTEX*>(vbuf_);
  for (int i = 0; i < 3; ++i) m[i] = {f32(i % 2 * 10), f32(i), 0.5f, 2.0f, 0.5f, 2.0f, -1.0f, 1.0f};
  const s16 tex[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  struct MultiCase {
    QV_CNK_EASYMULTI_CLIP_SUB sub;
    u32 alpha;
  };
  const MultiCase multi[] = {{qvCnkEasyMultiTextureXYClipSub, 0}, {qvCnkEasyMultiTextureXYClipSubIS, 128}};
  for (const MultiCase& c : multi) {
    testsupport::GifRecorder rec;
    c.sub(0, m, tex, 3, 0, _qv_cnk_clip_plane_);
    const auto pr = Prims(rec);
    ASSERT_EQ(pr.size(), 1u);
    const u32 want[4] = {127, 255, 0, c.alpha};
    for (int w = 0; w < 4; ++w) EXPECT_EQ(Word(Rgba(pr[0], 0, true), w), want[w]) << w;
  }
}

TEST_F(GuardBandClip, FlushThresholdFollowsTheStripLengthAndTheHalfComesBack) {
  // Every third vertex beyond +G: every triangle a 4-vertex fan of 9 quadwords. 49 triangles
  // under the 256 threshold: one flush after 29 fans, the call ends in half 1 and returns the
  // half it started in. 50 triangles under the 64 threshold: a flush after every 8 fans, six in
  // all, the last packet in half 0.
  struct Case {
    u32 vertices;
    size_t packets;
    int next;
  };
  for (const Case c : {Case{51, 2, 0}, Case{52, 7, 1}}) {
    SCOPED_TRACE(c.vertices);
    std::vector<s16> idx;
    for (u32 k = 0; k < c.vertices; ++k) {
      Vertex(Fam::kEasy, int(k), k % 3 == 0 ? 3000.0f : f32(k % 2 * 10), f32(k), 0.5f);
      idx.push_back(s16(k));
    }
    testsupport::GifRecorder rec;
    EXPECT_EQ(Run(kUntextured[0], idx), c.next);
    const auto k = Packets(rec);
    ASSERT_EQ(k.size(), c.packets);
    size_t prims = 0;
    for (const auto& p : k) {
      prims += p.prims.size();
      EXPECT_TRUE(p.prims.back().tag.EOP());
    }
    EXPECT_EQ(prims, c.vertices - 2);
  }
}

TEST_F(GuardBandClip, EasyEntriesLoadTheColourVectorsAndPickTheRoutine) {
  // Strip colour (1, 0.5, 0, 0.5): (255, 127.5, 0, 64) untextured, (128, 64, 0, 64) textured;
  // the textured entries take the UV divisor. Packed records (flag 0x10 clear) go to the D8
  // routine (alpha byte 255 sent as 127); lit records with the alpha flag to the IS routine
  // (alpha the colour's 64); without it the specular one (alpha 0 for intensity 1).
  _qv_easy_lcolor_vec = {1.0f, 0.5f, 0.0f, 0.5f};
  _qv_easy_lspec_vec = {0.0f, 0.0f, 0.0f, 0.0f};
  const u32 argb = 0xFF804020;
  f32 packed;
  std::memcpy(&packed, &argb, 4);
  struct Case {
    const char* what;
    bool textured;
    u32 flag;
    f32 c;
    QVS_VU0_VEC colour;
    u32 red, alpha;
  };
  const Case cases[] = {
      {"lit", false, 0x10, 1.0f, {255, 127.5f, 0, 64}, 255, 64},
      {"packed", false, 0x00, packed, {255, 127.5f, 0, 64}, 0x80, 127},
      {"lit textured", true, 0x10, 1.0f, {128, 64, 0, 64}, 128, 0},
      {"lit textured blended", true, 0x18, 1.0f, {128, 64, 0, 64}, 128, 64},
      {"packed textured", true, 0x08, packed, {128, 64, 0, 64}, 0x40, 127},
  };
  auto* v = static_cast<QVS_EASY_VERTEX*>(vbuf_);
  for (const Case& c : cases) {
    for (bool xyz : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (xyz ? " XYZ" : " XY"));
      for (int i = 0; i < 3; ++i) v[i] = {f32(i % 2 * 10), f32(i), 0.5f, c.c};
      _qv_easy_strip_flag = c.flag;
      s16 untex[4] = {3, 0, 1, 2}, tex[10] = {3, 0, 0, 0, 1, 0, 0, 2, 0, 0};
      testsupport::GifRecorder rec;
      if (c.textured) {
        (xyz ? qvCnkEasyTextureXYZClip : qvCnkEasyTextureXYClip)(tex, v, 1, 1.0f / 1024);
        EXPECT_FLOAT_EQ(_qv_easy_vu0_.uvd.z, 1.0f / 1024);
      } else {
        (xyz ? qvCnkEasyPolygonXYZClip : qvCnkEasyPolygonXYClip)(untex, v, 1);
      }
      EXPECT_FLOAT_EQ(_qv_easy_vu0_.uvd.w, 0.5f);
      const QVS_VU0_VEC& k = _qv_easy_vu0_.color;
      EXPECT_FLOAT_EQ(k.x, c.colour.x);
      EXPECT_FLOAT_EQ(k.y, c.colour.y);
      EXPECT_FLOAT_EQ(k.z, c.colour.z);
      EXPECT_FLOAT_EQ(k.w, c.colour.w);
      const auto pr = Prims(rec);
      ASSERT_EQ(pr.size(), 1u);
      EXPECT_EQ(pr[0].tag.NLOOP(), 3u);
      EXPECT_EQ(Word(Rgba(pr[0], 0, c.textured), 0), c.red);
      EXPECT_EQ(Word(Rgba(pr[0], 0, c.textured), 3), c.alpha);
    }
  }
}

TEST_F(GuardBandClip, EveryTableSlotIsFilledAndTheXYZSlotsShareTheirEntry) {
  for (int s = 0; s < 16; ++s) {
    EXPECT_NE(qvCnkEasyFunctionTbl[s], nullptr) << s;
    EXPECT_NE(qvCnkEasyMultiFunctionTbl[s], nullptr) << s;
  }
  EXPECT_EQ(qvCnkEasyFunctionTbl[9], qvCnkEasyTextureXYClip);
  EXPECT_EQ(qvCnkEasyFunctionTbl[11], qvCnkEasyTextureXYZClip);
  EXPECT_EQ(qvCnkEasyFunctionTbl[12], qvCnkEasyTextureXYZClip);
  EXPECT_EQ(qvCnkEasyMultiFunctionTbl[3], qvCnkEasyMultiFunctionTbl[4]);
  EXPECT_EQ(qvCnkEasyMultiFunctionTbl[11], qvCnkEasyMultiFunctionTbl[12]);
  EXPECT_NE(qvCnkEasyMultiFunctionTbl[1], qvCnkEasyMultiFunctionTbl[3]);
  EXPECT_EQ(qvCnkEasyFunctions(0, 0, 1, 0, 1), qvCnkEasyTextureXYClip);
  EXPECT_EQ(qvCnkEasyFunctions(1, 1, 1, 1, 1), qvCnkEasyTextureXYZClip);
}

}  // namespace
