// SimpleMulti strip packets as the GS receives them: colour and alpha words, the guard and depth
// drop flags, the 150-vertex cap, fog words, environment coordinates, per-strip packets in
// alternate scratchpad halves, and the slot each switch combination selects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using immtest::FloatOf;
using immtest::Packets;
using immtest::Word;

constexpr u32 kWhite = 0xFFFFFFFF;

class SimpleMultiPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_CNK_MULTI_VBUF*>(scene_.Vbuf());
    _qv_cnk_clip_vtx_ = 500;  // the model's vertices counted, none near
    _qv_cnk_clip_num_ = 0;
    qvCnkSetSimpleMultiEnvVu0();  // the state a vertex reader leaves
    qvCnkSetSimpleMultiAmbient(1, 1, 1);
  }
  // Draws a polygon list with near count `clip`, recording the GIF stream.
  std::vector<immtest::Packet> Draw(const PolygonList& p, int clip = 0) {
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    qvCnkSimpleMultiPlist(img.As<s16>(), clip, vb_);
    std::vector<immtest::Packet> strips;
    for (const immtest::Packet& k : Packets(rec))
      if (!k.prims.empty()) strips.push_back(k);
    return strips;
  }
  // A record as the readers leave it: light sum (r, g, b), alpha a.
  void Vertex(int i, f32 x, f32 y, f32 ooz = 0.5f, f32 r = 1, f32 g = 1, f32 b = 1, f32 a = 1) {
    vb_[i] = QVS_CNK_MULTI_VBUF{};
    vb_[i].sx = x;
    vb_[i].sy = y;
    vb_[i].ooz = ooz;
    vb_[i].r = r, vb_[i].g = g, vb_[i].b = b, vb_[i].a = a;
  }
  static u128 SprQword(u32 offset) { return *reinterpret_cast<const u128*>(static_cast<u8*>(ee::Scratchpad()) + offset); }

  chunktest::ChunkScene scene_;
  QVS_CNK_MULTI_VBUF* vb_ = nullptr;
};

TEST_F(SimpleMultiPacket, ColourIsLightTimesDiffusePlusAmbientClamped) {
  // Material diffuse (a, r, g, b) = (128, 255, 128, 64) / 255, ambient grey 128/255, global
  // ambient 0.2: ambient term 255 x 128/255 x 0.2 = 25.6.
  qvCnkSetSimpleMultiAmbient(0.2f, 0.2f, 0.2f);
  Vertex(0, 0, 0, 0.5f, 1.0f, 0.5f, 2.0f, 1.0f);
  Vertex(1, 0, 10, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f);
  Vertex(2, 10, 0, 0.5f, -1.0f, 0.1f, 0.1f, 1.0f);
  PolygonList p;
  p.Material(0x13, 0, 0x80FF8040, 0xFF808080).Strip(64, 0x00, {{3, {0, 1, 2}}});
  const auto pk = Draw(p);
  ASSERT_EQ(pk.size(), 1u);
  const auto& s = pk[0].prims.at(0);
  EXPECT_EQ(s.tag.PRIM(), 0x0Cu);
  EXPECT_EQ(s.tag.REG(1), u32{gs::XYZ2});
  // Diffuse (255 x 1, 255 x 128/255, 255 x 64/255, 128 x 128/255) = (255, 128, 64, 64.25).
  // Vertex 0: r = 1 x 255 + 25.6 -> 255; g = 0.5 x 128 + 25.6 = 89.6; b = 2 x 64 + 25.6 = 153.6.
  EXPECT_EQ(Word(s.data[0], 0), 255u);
  EXPECT_EQ(Word(s.data[0], 1), 89u);
  EXPECT_EQ(Word(s.data[0], 2), 153u);
  EXPECT_EQ(Word(s.data[0], 3), 64u);  // a x 64.25
  EXPECT_EQ(Word(s.data[2], 0), 25u);
  EXPECT_EQ(Word(s.data[2], 3), 32u);
  EXPECT_EQ(Word(s.data[4], 0), 0u);  // negative clamps to 0
  EXPECT_EQ(Word(s.data[5], 3), 0u);  // drawn
}

TEST_F(SimpleMultiPacket, GuardSquareMarksTheThreeTrianglesOfAVertex) {
  // Vertex 2 at sx 2000.5 marks vertices 2, 3 and 4; 2000 exactly is inside.
  for (f32 x : {2000.0f, 2000.5f}) {
    SCOPED_TRACE(x);
    for (int i = 0; i < 6; ++i) Vertex(i, i == 2 ? x : 0.0f, f32(i));
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{6, {0, 1, 2, 3, 4, 5}}});
    const auto pk = Draw(p);
    const auto& d = pk.at(0).prims.at(0).data;
    const u32 m = x > 2000.0f ? ~0u : 0u;
    const u32 expect[6] = {0, 0, m, m, m, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Word(d[2 * k + 1], 3), expect[k]) << k;
  }
}

TEST_F(SimpleMultiPacket, NegativeCountDrawsAsPositiveWithoutWindingTest) {
  for (int i = 0; i < 4; ++i) Vertex(i, f32(i % 2 * 10), f32(i / 2 * 10));
  for (s16 n : {4, -4}) {
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{n, {0, 1, 2, 3}}});
    const auto pk = Draw(p);
    const auto& s = pk.at(0).prims.at(0);
    EXPECT_EQ(s.tag.NLOOP(), 4u) << n;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(s.data[2 * k + 1], 3), 0u) << n << k;
  }
}

TEST_F(SimpleMultiPacket, LongStripIsCutAt150AndTheNextFoundPastItsEntries) {
  std::vector<s16> idx;
  for (int i = 0; i < 200; ++i) {
    Vertex(i, f32(i % 2 * 10), f32(i));
    idx.push_back(s16(i));
  }
  for (int i = 0; i < 3; ++i) Vertex(300 + i, 5, 5, 0.25f);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{200, idx}, {3, {300, 301, 302}}}, 1);
  const auto pk = Draw(p);
  ASSERT_EQ(pk.size(), 2u);
  EXPECT_EQ(pk[0].prims.at(0).tag.NLOOP(), 150u);
  EXPECT_EQ(Word(pk[0].prims[0].data[2 * 149 + 1], 1), (2048u + 149) * 16);
  EXPECT_EQ(Word(pk[1].prims.at(0).data[1], 2), 250u);  // vertex 300
  EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | (2 + 2 * 153));
}

TEST_F(SimpleMultiPacket, FogWordsCarryTheFogValueAndTheDropBit) {
  _qv_fog_fa_ = -5.0f;
  _qv_fog_fb_ = 610.0f;  // ooz 0.5: 300 -> 255; ooz 0: -5 -> 0; ooz 0.1: 56
  qvFogEnable();
  Vertex(0, 0, 0, 0.5f);
  Vertex(1, 0, 10, 0.0f);
  Vertex(2, 3000, 0, 0.1f);
  for (u32 type : {64u, 65u}) {
    SCOPED_TRACE(type);
    PolygonList p;
    const std::vector<s16> e = type == 64 ? std::vector<s16>{0, 1, 2} : std::vector<s16>{0, 0, 0, 1, 0, 0, 2, 0, 0};
    p.Material(0x11, 0, kWhite).Strip(type, 0x02, {{3, e}});
    const auto pk = Draw(p);
    const auto& s = pk.at(0).prims.at(0);
    EXPECT_EQ(s.tag.PRIM() & 0x20, 0x20u);
    const u32 q = type == 64 ? 2 : 3;
    EXPECT_EQ(s.tag.REG(q - 1), u32{gs::XYZF2});
    EXPECT_EQ(Word(s.data[q - 1], 3), 0xFF0u);
    EXPECT_EQ(Word(s.data[q - 1], 2), 500u * 16);  // Z x 16
    EXPECT_EQ(Word(s.data[2 * q - 1], 3), 0u);
    EXPECT_EQ(Word(s.data[3 * q - 1], 3), u32(610 * 0.1f - 5) * 16 | 0x8000);  // outside the guard square
  }
  qvFogDisable();
}

TEST_F(SimpleMultiPacket, EnvironmentStripsTakeTheirCoordinatesFromTheNormal) {
  Vertex(0, 0, 0, 0.01f);
  Vertex(1, 0, 10, 0.01f);
  Vertex(2, 10, 0, 0.01f);
  vb_[0].nx = -1, vb_[0].ny = 1;
  vb_[1].nx = 0, vb_[1].ny = 0;
  vb_[2].nx = 0.5f, vb_[2].ny = -0.5f;
  _qv_screen_.dist = 500;  // q = 5
  xpsSetTest(0x30000);     // a pending register for the context block
  for (bool scroll : {false, true})
    for (u32 type : {64u, 66u}) {
      SCOPED_TRACE(testing::Message() << scroll << type);
      qvControl3D(scroll ? u32{QV_CTL_ENVMAP_SCROLL} : 0u);
      _qv_uv_scroll_u_ = 0.25f;
      _qv_uv_scroll_v_ = -0.5f;
      xpsSetTest(0x30000);
      PolygonList p;
      const std::vector<s16> e = type == 64 ? std::vector<s16>{0, 1, 2} : std::vector<s16>{0, 9, 9, 1, 9, 9, 2, 9, 9};
      p.Material(0x11, 0, kWhite).Strip(type, 0x40, {{3, e}});
      const auto pk = Draw(p);
      ASSERT_EQ(pk.size(), 1u);
      EXPECT_FALSE(pk[0].setup.empty());  // context block in the first packet
      const auto& s = pk[0].prims.at(0);
      EXPECT_EQ(s.tag.PRIM(), 0x1Cu);  // texturing on, also for the untextured chunk
      EXPECT_EQ(s.tag.REG(2), u32{gs::XYZ2});
      const f32 du = scroll ? 0.25f : 0.0f, dv = scroll ? -0.5f : 0.0f;
      const f32 expect[3][2] = {{0.0f, 1.0f}, {0.5f, 0.5f}, {0.75f, 0.25f}};
      for (int k = 0; k < 3; ++k) {
        const f32 q = FloatOf(s.data[3 * k], 2);
        EXPECT_FLOAT_EQ(q, 5.0f);
        EXPECT_FLOAT_EQ(FloatOf(s.data[3 * k], 0) / q, expect[k][0] + du) << k;
        EXPECT_FLOAT_EQ(FloatOf(s.data[3 * k], 1) / q, expect[k][1] + dv) << k;
      }
    }
}

TEST_F(SimpleMultiPacket, ClipFormsDropTrianglesTouchingNearOrBehindVertices) {
  // Near clipping off and a near count: Clip (and FogClip with fog). ooz 1 exactly passes.
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  struct Case {
    const char* what;
    int bad;  // vertex failing the depth judgement
    f32 ooz;
    std::vector<u32> marked;
  };
  const Case cases[] = {
      {"ooz 1 passes", 2, 1.0f, {0, 0, 0, 0, 0, 0}},
      {"too near", 2, 1.5f, {0, 0, 1, 1, 1, 0}},
      {"behind the eye", 3, -0.1f, {0, 0, 0, 1, 1, 1}},
      {"vertex 0 marks only vertex 2", 0, 1.5f, {0, 0, 1, 0, 0, 0}},
  };
  for (bool fog : {false, true})
    for (u32 type : {64u, 65u})
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " fog " << fog << " type " << type);
        if (fog) qvFogEnable();
        else qvFogDisable();
        for (int i = 0; i < 6; ++i) Vertex(i, f32(i % 2 * 10), f32(i), i == c.bad ? c.ooz : 0.5f);
        std::vector<s16> e;
        for (s16 i = 0; i < 6; ++i) {
          e.push_back(i);
          if (type == 65) e.insert(e.end(), {0, 0});
        }
        PolygonList p;
        p.Material(0x11, 0, kWhite).Strip(type, 0x02, {{6, e}});
        const auto pk = Draw(p, 1);
        ASSERT_EQ(pk.size(), 1u);
        const auto& s = pk[0].prims.at(0);
        const u32 q = type == 64 ? 2 : 3;
        std::vector<u32> marked;
        for (int k = 0; k < 6; ++k) {
          const u32 f = Word(s.data[q * k + q - 1], 3);
          marked.push_back(fog ? (f >> 15) & 1 : (f == ~0u ? 1 : 0));
        }
        EXPECT_EQ(marked, c.marked);
      }
  qvFogDisable();
}

TEST_F(SimpleMultiPacket, PerStripMembersSendEachStripFromAlternateHalves) {
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  for (int i = 0; i < 9; ++i) Vertex(i, f32(i % 2 * 10), f32(i));
  _qv_ctx_send_always_ = 1;  // the context registers stay pending: every packet carries them
  xpsSetTest(0x30000);
  struct Case {
    const char* what;
    u32 type;
    u8 flags;
    bool fog;
  };
  const Case cases[] = {
      {"untextured", 64, 0x00, false},
      {"untextured fog", 64, 0x00, true},
      {"textured", 65, 0x02, false},
      {"environment", 64, 0x40, false},
      {"environment fog", 64, 0x40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fog) qvFogEnable();
    else qvFogDisable();
    std::vector<fixture::StripSpec> strips;
    for (s16 k = 0; k < 3; ++k) {
      std::vector<s16> e;
      for (s16 i = 0; i < 3; ++i) {
        e.push_back(s16(3 * k + i));
        if (c.type == 65) e.insert(e.end(), {0, 0});
      }
      strips.push_back({3, e});
    }
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(c.type, c.flags, strips);
    const auto pk = Draw(p, 1);
    ASSERT_EQ(pk.size(), 3u);
    const bool st = c.type == 65 || (c.flags & 0x40);
    for (const auto& k : pk) EXPECT_EQ(k.setup.empty(), !st);
    // Strips 0 and 2 were built in half 0, strip 1 in half 1: the halves hold strips 2 and 1.
    const u32 ntag = st ? u32(pk[2].setup.size()) + 2 : 1;
    const u32 qw = st ? 3 : 2;
    EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | (ntag + qw * 3));
    EXPECT_EQ(static_cast<u32>(SprQword(0x2000).lo), 0x70000000u | (ntag + qw * 3));
    const u32 tag0 = 16 * ntag;
    const u32 v0_xyz = tag0 + 16 + 16 * (qw - 1);  // first vertex's XYZ quadword
    EXPECT_EQ(static_cast<u32>(SprQword(v0_xyz).lo >> 32), (2048u + 6) * 16);         // vertex 6
    EXPECT_EQ(static_cast<u32>(SprQword(0x2000 + v0_xyz).lo >> 32), (2048u + 3) * 16);  // vertex 3
  }
  _qv_ctx_send_always_ = 0;
  qvFogDisable();
}

TEST_F(SimpleMultiPacket, BatchedClipMembersKeepOnePacketPerHalf) {
  // Textured fog and the textured environment forms batch their strips even with depth tests.
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  for (int i = 0; i < 9; ++i) Vertex(i, f32(i % 2 * 10), f32(i));
  for (bool fog : {false, true})
    for (u8 flags : {u8{0x02}, u8{0x42}}) {
      if (!fog && flags == 0x02) continue;  // the per-strip textured member
      SCOPED_TRACE(testing::Message() << fog << int(flags));
      if (fog) qvFogEnable();
      else qvFogDisable();
      std::vector<fixture::StripSpec> strips;
      for (s16 k = 0; k < 3; ++k) strips.push_back({3, {s16(3 * k), 0, 0, s16(3 * k + 1), 0, 0, s16(3 * k + 2), 0, 0}});
      PolygonList p;
      p.Material(0x11, 0, kWhite).Strip(65, flags, strips);
      const auto pk = Draw(p, 1);
      EXPECT_EQ(pk.size(), 3u);  // every strip tag carries EOP
      // One DMA packet in half 0: three GIF tags and 9 vertices after the context block.
      const u32 qwc = static_cast<u32>(SprQword(0).lo) & 0xFFFF;
      EXPECT_EQ(qwc, u32(pk[0].setup.size()) + (pk[0].setup.empty() ? 0 : 1) + 3 + 27);
    }
  qvFogDisable();
}

TEST_F(SimpleMultiPacket, SlotSelection) {
  struct Case {
    int clip, near_sw, xy_sw, fog, env, tex;
    int slot;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0, 0},  {0, 1, 0, 1, 0, 0, 6},   {0, 1, 1, 1, 0, 0, 1},  {3, 0, 0, 0, 0, 0, 2},
      {3, 0, 0, 1, 0, 0, 7},  {3, 0, 1, 1, 0, 0, 3},   {3, 1, 1, 0, 0, 0, 4},  {3, 1, 0, 1, 0, 0, 5},
      {0, 1, 0, 0, 1, 1, 24}, {0, 0, 0, 1, 1, 0, 14},  {5, 0, 0, 0, 0, 1, 18}, {5, 0, 0, 1, 1, 1, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qvCnkSimpleMultiFunctionSlot(c.clip, c.near_sw, c.xy_sw, c.fog, c.env, c.tex), c.slot) << c.slot;
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(qvCnkSimpleMultiFunctionTbl[8 * g + 3], qvCnkSimpleMultiFunctionTbl[8 * g + 4]);
    for (int m : {0, 2, 6, 7}) EXPECT_NE(qvCnkSimpleMultiFunctionTbl[8 * g + m], nullptr) << g << m;
  }
  EXPECT_EQ(qvCnkSimpleMultiFunctions(0, 1, 0, 0, 1, 1), qvCnkSimpleMultiTextureEnv);
}

TEST_F(SimpleMultiPacket, GuardStatusSelectsNoXYModeWhileGuardClippingIsOff) {
  // A triangle reaching x = 3000, beyond the +2000 guard band, with the chunk's guard-band count
  // set. With guard clipping on, the XY routine cuts it at x = +2000 and sends a fan; off (as the
  // core leaves it), the plain member sends the strip as it is.
  constexpr u32 kGuardX = (2048 + 2000) * 16, kFarX = (2048 + 3000) * 16;
  for (int clip_xy : {1, 0}) {
    SCOPED_TRACE(clip_xy);
    Vertex(0, 0, 0);
    Vertex(1, 0, 100);
    Vertex(2, 3000, 50);
    _qv_cnk_clip_num_xy_ = 5;
    _qv_clip_xy_ = clip_xy;
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}});
    const auto pk = Draw(p);
    ASSERT_EQ(pk.size(), 1u);
    ASSERT_EQ(pk[0].prims.size(), 1u);
    const immtest::Prim& s = pk[0].prims[0];
    std::vector<u32> xs;
    for (std::size_t i = 1; i < s.data.size(); i += 2) xs.push_back(Word(s.data[i], 0));
    if (clip_xy) {
      EXPECT_EQ(s.tag.PRIM() & 7, 5u);  // triangle fan
      EXPECT_EQ(xs, (std::vector<u32>{0x8000, 0x8000, kGuardX, kGuardX}));
    } else {
      EXPECT_EQ(s.tag.PRIM() & 7, 4u);  // triangle strip
      EXPECT_EQ(xs, (std::vector<u32>{0x8000, 0x8000, kFarX}));
    }
  }
  _qv_cnk_clip_num_xy_ = 0;
  _qv_clip_xy_ = 0;
}

}  // namespace
