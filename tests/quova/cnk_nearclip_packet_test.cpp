// Near-plane cutting strips as the GS receives them: a triangle with one vertex in front of the
// plane becomes a strip of three, with two a strip of four emitted c0, c1, c3, c2; a triangle
// wholly behind is dropped (a textured strip then sends only its pending context); the flush
// threshold by strip length; halves alternating from call to call; the guard square's drawing
// kick; and the routine each Easy and EasyMulti entry picks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quova/qvCnkEasy.h"
#include "quova/qvCnkEasyMulti.h"
#include "quova/qvContext.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using immtest::FloatOf;
using immtest::Packets;
using immtest::Word;

class NearClipPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_EASYMULTI_VERTEX*>(scene_.Vbuf());
    qvCnkSetEasyMultiEnvVu0();
    const QVS_VU0_VEC diffuse{255, 255, 255, 128}, ambient{0, 0, 0, 0}, fog{0, 255, 100, 50};
    const QVS_VU0_VEC uva{0, 0, 32, 0}, uvd{0.5f, 0.5f, 1.0f / 256, 0.5f};
    qvCnkSetEasyMultiVu0Color(&diffuse, &ambient);
    qvCnkSetEasyMultiVu0FogParam(&fog);
    qvCnkSetEasyMultiVu0UVAmbient(&uva, &uvd);
    qvCnkEasyMultiVu0StartVertex(0x00);
  }
  // Vertex i at view-proportional x `vx` (screen x = vx / depth with the centre at 0) and `depth`.
  void Vertex(int i, f32 vx, f32 depth, f32 light = 0.5f) {
    vb_[i] = QVS_EASYMULTI_VERTEX{vx / depth, 0.0f, 1.0f / depth, depth, light, light, light, 1.0f};
  }
  // Screen x in 12.4 units, the GS offset taken off.
  static u32 X(u32 word) { return word - 2048 * 16; }

  chunktest::ChunkScene scene_;
  QVS_EASYMULTI_VERTEX* vb_ = nullptr;
};

constexpr u32 kZPlane = 1000 * 16;     // ooz 1: (zmult 1000 + zbias 0) x 16
constexpr u32 kFPlane = (100 + 50) * 16;  // clamp(fa + fb x 1) x 16

TEST_F(NearClipPacket, CutTrianglesBecomeStripsOfThreeOrFour) {
  // V2 at depth 0.5 (view x 0), V0 at depth 2 (view x 3): t = (1 - 0.5) / (2 - 0.5) = 1/3 on
  // V2 -> V0, so the new vertex has view x 1 and, on the plane, screen x 1.
  const s16 strip[3] = {0, 1, 2};
  struct Case {
    const char* what;
    f32 depth1;     // V1: behind the plane (0.5) or in front (4)
    u32 n;          // vertices of the cut strip
    u32 stored[4];  // 1: the stored record of V0 / V1, 0: a new vertex
  };
  const Case cases[] = {{"one inside", 0.5f, 3, {0, 1, 0, 0}}, {"two inside", 4.0f, 4, {0, 1, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vertex(0, 3, 2);
    Vertex(1, 8, c.depth1);
    Vertex(2, 0, 0.5f);
    testsupport::GifRecorder rec;
    EXPECT_EQ(qvCnkEasyMultiPolygonClipStrip(0, vb_, strip, 3, 0), 1);
    const auto k = Packets(rec);
    ASSERT_EQ(k.size(), 1u);
    ASSERT_EQ(k[0].prims.size(), 1u);
    const immtest::Prim& p = k[0].prims[0];
    ASSERT_EQ(p.tag.NLOOP(), c.n);
    EXPECT_TRUE(p.tag.EOP());
    EXPECT_EQ(p.tag.PRIM() & 0x27, 0x04u);  // strip, no FGE
    for (u32 i = 0; i < c.n; ++i) {
      const u128 xyz = p.data[2 * i + 1];
      EXPECT_EQ(Word(xyz, 2) == kZPlane, c.stored[i] == 0) << i;
    }
    // c0: on V2 -> V0 at view x 1; c1: V0 (screen 1.5); then c3 (V1 -> V2 cut) before c2 (V1).
    EXPECT_EQ(X(Word(p.data[1], 0)), 1u * 16);
    EXPECT_EQ(Word(p.data[1], 3) & 0x7FFF, kFPlane);  // the kick of a first vertex is history
    EXPECT_EQ(X(Word(p.data[3], 0)), 24u);  // 1.5 x 16
    if (c.n == 4) {
      // V1 at depth 4, view x 8 (screen 2); V1 -> V2: t = (1 - 4) / (0.5 - 4) = 6/7, x = 8/7.
      EXPECT_EQ(X(Word(p.data[5], 0)), u32((8.0f / 7.0f) * 16));
      EXPECT_EQ(X(Word(p.data[7], 0)), 2u * 16);
    }
    // Colour: light 0.5 x 255 on both stored and new vertices; alpha 1 x 128.
    EXPECT_EQ(Word(p.data[0], 0), 127u);
    EXPECT_EQ(Word(p.data[0], 3), 128u);
  }
}

TEST_F(NearClipPacket, AllBehindSendsNothingButATexturedStripsPendingContext) {
  const s16 strip[3] = {0, 1, 2};
  const s16 tex[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  for (int i = 0; i < 3; ++i) Vertex(i, f32(i), 0.5f);
  {
    testsupport::GifRecorder rec;
    qvCnkEasyMultiPolygonClipStrip(0, vb_, strip, 3, 0);
    EXPECT_TRUE(rec.Stream().empty());
  }
  xps_current_ctx_main->reg[XPS_REG_TEX0] = {u64{1} << 34, XPS_GS_TEX0_1};  // pending
  xpsSetTextureFunction(0);
  testsupport::GifRecorder rec;
  qvCnkEasyMultiTextureClipStrip(0, vb_, tex, 3, 0);
  const std::vector<u128> s = rec.Stream();
  ASSERT_FALSE(s.empty());
  const gs::GifTag t{s[0].lo, s[0].hi};
  EXPECT_EQ(t.REG(0), gs::kDescAD);
  EXPECT_TRUE(t.EOP());
  EXPECT_EQ(s.size(), 1u + t.NLOOP());
}

TEST_F(NearClipPacket, FlushThresholdAndHalvesFollowTheStripLength) {
  // Every triangle holds one vertex in front (k % 3 == 0): a 3-vertex strip of 7 quadwords each.
  // 49 triangles under the 256 threshold: one flush at 259 and the rest; 50 triangles under the
  // 64 threshold: a flush every 10 strips (70), five sends, the closing packet empty.
  struct Case {
    u32 vertices;
    size_t packets;
    int next;  // half after the call started in half 0
  };
  for (const Case c : {Case{51, 2, 0}, Case{52, 5, 0}}) {
    SCOPED_TRACE(c.vertices);
    std::vector<s16> strip;
    for (u32 k = 0; k < c.vertices; ++k) {
      Vertex(int(k), f32(k % 7), k % 3 == 0 ? 2.0f : 0.5f);
      strip.push_back(s16(k));
    }
    testsupport::GifRecorder rec;
    EXPECT_EQ(qvCnkEasyMultiPolygonClipStrip(0, vb_, strip.data(), c.vertices, 0), c.next);
    const auto k = Packets(rec);
    ASSERT_EQ(k.size(), c.packets);
    size_t prims = 0;
    for (const auto& p : k) prims += p.prims.size();
    EXPECT_EQ(prims, c.vertices - 2);
  }
  // A strip wholly in front: one run, one packet, the next call in the other half.
  const s16 strip[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) Vertex(i, f32(i), 3.0f);
  testsupport::GifRecorder rec;
  EXPECT_EQ(qvCnkEasyMultiPolygonClipStrip(1, vb_, strip, 4, 0), 0);
  const auto k = Packets(rec);
  ASSERT_EQ(k.size(), 1u);
  ASSERT_EQ(k[0].prims.size(), 1u);
  EXPECT_EQ(k[0].prims[0].tag.NLOOP(), 4u);
}

TEST_F(NearClipPacket, GuardSquareSetsTheDrawingKickOfTheCompletingVertex) {
  const s16 strip[3] = {0, 1, 2};
  for (f32 x : {2000.0f, 2001.0f}) {
    SCOPED_TRACE(x);
    Vertex(0, 0, 2);
    Vertex(1, 2, 2);
    Vertex(2, 2 * x, 2);  // screen x = x
    testsupport::GifRecorder rec;
    qvCnkEasyMultiPolygonClipStrip(0, vb_, strip, 3 | 0x4000, 2);  // one user halfword, unread
    const auto k = Packets(rec);
    ASSERT_EQ(k.size(), 1u);
    const immtest::Prim& p = k[0].prims[0];
    EXPECT_NE(p.tag.PRIM() & 0x20, 0u);  // fog bit of the mode word
    EXPECT_EQ((Word(p.data[5], 3) & 0x8000) != 0, x > 2000.0f);
  }
}

// ---- the entries' routine choice ----

TEST_F(NearClipPacket, EntriesPickTheRoutineByStripFlags) {
  // Easy: a packed-colour chunk (flag 0x10 clear) takes D8: R, G, B bytes, A / 2; a lit one the
  // light colour x 255 x intensity. Triangles wholly in front: one run each.
  auto* eb = static_cast<QVS_EASY_VERTEX*>(scene_.Vbuf());
  const u32 argb = 0x80FF4020;
  f32 packed;
  std::memcpy(&packed, &argb, 4);
  for (int i = 0; i < 3; ++i) eb[i] = QVS_EASY_VERTEX{f32(i), 0, 0.5f, packed};
  QVS_CNK_EASY_WORK work{};
  qvCnkSetEasyEnvVu0(&work);
  const f32 lcolour[4] = {1.0f, 1.0f, 0.5f, 0.25f}, spec[4] = {0, 0, 0, 0};  // a, r, g, b
  s16 strips[10] = {};
  const s16 untex[4] = {3, 0, 1, 2}, tex[10] = {3, 0, 0, 0, 1, 0, 0, 2, 0, 0};  // one strip of 3
  struct Case {
    const char* what;
    bool multi, textured;
    u32 flags;
    u32 rgba[4];
  };
  const Case cases[] = {
      {"Easy packed", false, false, 0x00, {0xFF, 0x40, 0x20, 0x40}},
      {"Easy packed textured", false, true, 0x08, {0x7F, 0x20, 0x10, 0x40}},
      {"EasyMulti textured", true, true, 0x00, {127, 127, 127, 0}},
      {"EasyMulti textured blended", true, true, 0x08, {127, 127, 127, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memcpy(strips, c.textured ? tex : untex, c.textured ? sizeof tex : sizeof untex);
    for (int i = 0; i < 3; ++i) Vertex(i, f32(i), 2.0f);
    for (int i = 0; i < 3 && !c.multi; ++i) eb[i] = QVS_EASY_VERTEX{f32(i), 0, 0.5f, packed};
    testsupport::GifRecorder rec;
    if (c.multi) {
      qvCnkEasyMultiVu0StartVertex(c.flags);
      qvCnkEasyMultiTextureClip2(strips, vb_, 1);
    } else {
      qvCnkEasyVu0StartVertexIntensity(c.flags, lcolour, spec);
      if (c.textured) qvCnkEasyTextureClip2(strips, eb, 1, 1.0f / 256);
      else qvCnkEasyPolygonClip2(strips, eb, 1);
    }
    const auto k = Packets(rec);
    ASSERT_EQ(k.size(), 1u);
    ASSERT_EQ(k[0].prims.size(), 1u);
    const immtest::Prim& p = k[0].prims[0];
    EXPECT_EQ(p.tag.PRIM() & 0x40, (c.flags & 0x08) ? 0x40u : 0u);
    const u128 col = p.data[c.textured ? 1 : 0];
    for (int w = 0; w < 4; ++w) EXPECT_EQ(Word(col, w), c.rgba[w]) << w;
  }
}

}  // namespace
