// Simple strip packets as the GS receives them: GIF tags, register words of lit, packed-colour,
// environment-mapped and textured vertices, the drop flag of guard, back-face and depth tests,
// the 150-vertex cap, user halfwords, scratchpad halves and the DMA tags that close them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xpsContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using fixture::StripSpec;
using immtest::FloatOf;
using immtest::Packets;
using immtest::Word;

constexpr u32 kWhite = 0xFFFFFFFF;

class SimplePacket : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_CNK_VBUF*>(scene_.Vbuf());
    _qv_cnk_clip_vtx_ = 1000;  // the model's vertices counted, none near
    _qv_cnk_clip_num_ = 0;
    simple_vert_col_flag = 1;
    qvCnkSetSimpleEnvVu0(&_qv_vertex_simple);  // the state a vertex reader leaves
  }
  // Draws a polygon list with near count `clip`, recording the GIF stream.
  std::vector<immtest::Packet> Draw(const PolygonList& p, int clip = 0) {
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    qvCnkSimplePlist(img.As<s16>(), clip, vb_);
    // Register writes made at once (ALPHA_1 without store buffers) come as packets of their own.
    std::vector<immtest::Packet> strips;
    for (const immtest::Packet& k : Packets(rec))
      if (!k.prims.empty()) strips.push_back(k);
    return strips;
  }
  void Vertex(int i, f32 x, f32 y, f32 ooz = 0.5f, f32 inten = 1.0f) {
    vb_[i] = QVS_CNK_VBUF{x, y, ooz, inten, 0, 0, 1.0f / ooz, 0};
  }
  void PackedVertex(int i, f32 x, f32 y, u32 argb) {
    Vertex(i, x, y);
    std::memcpy(&vb_[i].inten, &argb, 4);
  }
  static u128 SprQword(u32 offset) { return *reinterpret_cast<const u128*>(static_cast<u8*>(ee::Scratchpad()) + offset); }

  chunktest::ChunkScene scene_;
  QVS_CNK_VBUF* vb_ = nullptr;
};

// Strips below run (0,0), (0,10), (10,0), (10,10): the first triangle has cross < 0 and is
// drawn with the sign +1, the second has cross > 0 and is drawn with the alternated sign.

TEST_F(SimplePacket, OneLitStripOfThreeVertices) {
  Vertex(0, 0, 0, 0.5f, 0.5f);
  Vertex(1, 0, 10, 0.5f, 0.5f);
  Vertex(2, 10, 0, 0.25f, 0.5f);
  qvCnkSetSimpleLightIntensity(1, 0.25f);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}});
  const auto pk = Draw(p);
  ASSERT_EQ(pk.size(), 1u);
  ASSERT_EQ(pk[0].prims.size(), 1u);
  const auto& s = pk[0].prims[0];
  EXPECT_EQ(s.tag.NLOOP(), 3u);
  EXPECT_TRUE(s.tag.EOP());
  EXPECT_TRUE(s.tag.PRE());
  EXPECT_EQ(s.tag.PRIM(), 0x0Cu);  // strip, Gouraud
  EXPECT_EQ(s.tag.NREG(), 2u);
  EXPECT_EQ(s.tag.REG(0), u32{gs::RGBAQ});
  EXPECT_EQ(s.tag.REG(1), u32{gs::XYZ2});
  ASSERT_EQ(s.data.size(), 6u);
  // Colour 255 x white x clamp(0.5 + 0.25) = 191, alpha 128 x 1.
  EXPECT_EQ(Word(s.data[0], 0), 191u);
  EXPECT_EQ(Word(s.data[0], 2), 191u);
  EXPECT_EQ(Word(s.data[0], 3), 128u);
  EXPECT_EQ(Word(s.data[5], 0), (2048u + 10) * 16);
  EXPECT_EQ(Word(s.data[5], 1), 2048u * 16);
  EXPECT_EQ(Word(s.data[5], 2), 250u);  // Z = 0.25 x zmult 1000
  EXPECT_EQ(Word(s.data[5], 3), 0u);    // drawn
  // The packet's DMA tag: END with one GIF tag and 3 x 2 quadwords.
  EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | 7u);
}

TEST_F(SimplePacket, DropFlagFromGuardSquareAndWinding) {
  struct Case {
    const char* what;
    f32 x2;      // x of vertex 2
    s16 length;  // sign flips the winding
    u32 control;
    u32 f2, f3;  // f words of vertices 2 and 3
  };
  const Case cases[] = {
      {"facing", 10, 4, 0, 0, 0},
      {"negative length", 10, -4, 0, ~0u, ~0u},
      {"reversed by the control flag", 10, 4, QV_CTL_INVERT_CULL, ~0u, ~0u},
      {"both reversals cancel", 10, -4, QV_CTL_INVERT_CULL, 0, 0},
      {"x 2000 is inside", 2000, 4, 0, 0, 0},
      {"x 2000.5 is outside", 2000.5f, 4, 0, ~0u, ~0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvControl3D(c.control);
    Vertex(0, 0, 0);
    Vertex(1, 0, 10);
    Vertex(2, c.x2, 0);
    Vertex(3, c.x2, 10);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{c.length, {0, 1, 2, 3}}});
    const auto pk = Draw(p);
    ASSERT_EQ(pk.size(), 1u);
    const auto& d = pk[0].prims[0].data;
    EXPECT_EQ(Word(d[1], 3), 0u);  // vertices 0 and 1 never carry the flag
    EXPECT_EQ(Word(d[3], 3), 0u);
    EXPECT_EQ(Word(d[5], 3), c.f2);
    EXPECT_EQ(Word(d[7], 3), c.f3);
  }
}

TEST_F(SimplePacket, DegenerateTriangleIsDropped) {
  Vertex(0, 0, 0);
  Vertex(1, 5, 5);
  Vertex(2, 10, 10);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{3, {0, 1, 2}}});
  const auto pk = Draw(p);
  EXPECT_EQ(Word(pk.at(0).prims.at(0).data[5], 3), ~0u);
}

TEST_F(SimplePacket, LongStripIsCutAndTheNextFoundWithUserHalfwords) {
  std::vector<s16> idx;
  for (int i = 0; i < 200; ++i) {
    Vertex(i, static_cast<f32>(i % 2 ? 10 : 0), static_cast<f32>(i));
    idx.push_back(static_cast<s16>(i));
  }
  Vertex(300, 0, 0);
  Vertex(301, 0, 10);
  Vertex(302, 10, 0);
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{200, idx}, {3, {300, 301, 302}}}, 2);
  const auto pk = Draw(p);
  ASSERT_EQ(pk.size(), 2u);  // every strip tag carries EOP
  EXPECT_EQ(pk[0].prims.at(0).tag.NLOOP(), 150u);
  EXPECT_EQ(Word(pk[0].prims[0].data[2 * 149 + 1], 1), (2048u + 149) * 16);  // entry 149
  const auto& second = pk[1].prims.at(0);
  EXPECT_EQ(second.tag.NLOOP(), 3u);
  EXPECT_EQ(Word(second.data[5], 0), (2048u + 10) * 16);  // vertex 302
  EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | (2 + 2 * 153));
}

TEST_F(SimplePacket, FullHalfIsClosedAndTheNextOpensTheOtherHalf) {
  std::vector<s16> idx;
  for (int i = 0; i < 100; ++i) {
    Vertex(i, static_cast<f32>(i % 2 ? 10 : 0), static_cast<f32>(i));
    idx.push_back(static_cast<s16>(i));
  }
  // 16 + 3 x (16 + 100 x 32) bytes do not fit below the half's last byte: two strips, then one.
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{100, idx}, {100, idx}, {100, idx}});
  const auto pk = Draw(p);
  ASSERT_EQ(pk.size(), 3u);  // every strip tag carries EOP
  EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | (2 + 2 * 200));
  EXPECT_EQ(static_cast<u32>(SprQword(0x2000).lo), 0x70000000u | (1 + 2 * 100));
  // The second half starts with the strip's GIF tag.
  EXPECT_EQ(gs::GifTag({SprQword(0x2010).lo, SprQword(0x2010).hi}).NLOOP(), 100u);
}

TEST_F(SimplePacket, PackedColourWordsAndFogValue) {
  PackedVertex(0, 0, 0, 0xFF204060);
  PackedVertex(1, 0, 10, 0x80204060);
  PackedVertex(2, 10, 0, 0xFF204060);
  qvSetVertexFogParam(-1.0f, -11.0f, 0.0f, 255.0f);  // F = fa + fb x ooz
  _qv_fog_fa_ = -5.0f;
  _qv_fog_fb_ = 610.0f;  // ooz 0.5: 300 -> 255
  qvFogEnable();
  PolygonList p;
  p.Strip(64, 0x00, {{3, {0, 1, 2}}});
  simple_vert_col_flag = 0;
  const auto pk = Draw(p);
  const auto& s = pk.at(0).prims.at(0);
  EXPECT_EQ(s.tag.PRIM(), 0x2Cu);  // FGE
  EXPECT_EQ(s.tag.REG(1), u32{gs::XYZF2});
  EXPECT_EQ(Word(s.data[0], 0) & 0xFF, 0x20u);
  EXPECT_EQ(Word(s.data[0], 1) & 0xFF, 0x40u);
  EXPECT_EQ(Word(s.data[0], 2) & 0xFF, 0x60u);
  EXPECT_EQ(Word(s.data[0], 3), 0x7Fu);
  EXPECT_EQ(Word(s.data[2], 3), 0x40u);
  EXPECT_EQ(Word(s.data[1], 3), 0xFF0u);    // F 255
  EXPECT_EQ(Word(s.data[1], 2), 500u * 16);  // Z x 16
  qvFogDisable();
}

TEST_F(SimplePacket, EnvironmentMapCoordinatesFromTheNormalAndTheScroll) {
  for (int i = 0; i < 3; ++i) Vertex(i, i == 2 ? 10.0f : 0.0f, i == 1 ? 10.0f : 0.0f, 0.01f);
  vb_[0].nx = 0, vb_[0].ny = 0;
  vb_[1].nx = 1, vb_[1].ny = -1;
  vb_[2].nx = 0.5f, vb_[2].ny = 0.5f;
  _qv_screen_.dist = 500;  // q = 5
  for (bool scroll : {false, true}) {
    SCOPED_TRACE(scroll);
    qvControl3D(scroll ? u32{QV_CTL_ENVMAP_SCROLL} : 0u);
    _qv_uv_scroll_u_ = 0.25f;
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x40, {{3, {0, 1, 2}}});
    const auto pk = Draw(p);
    const auto& s = pk.at(0).prims.at(0);
    EXPECT_EQ(s.tag.PRIM(), 0x1Cu);
    EXPECT_EQ(s.tag.NREG(), 3u);
    const f32 du = scroll ? 0.25f : 0.0f;
    const f32 expect[3][2] = {{0.5f, 0.5f}, {1.0f, 0.0f}, {0.75f, 0.75f}};
    for (int k = 0; k < 3; ++k) {
      const f32 q = FloatOf(s.data[3 * k], 2);
      EXPECT_FLOAT_EQ(q, 5.0f);
      EXPECT_FLOAT_EQ(FloatOf(s.data[3 * k], 0) / q, expect[k][0] + du) << k;
      EXPECT_FLOAT_EQ(FloatOf(s.data[3 * k], 1) / q, expect[k][1]) << k;
    }
  }
}

TEST_F(SimplePacket, TexturedStripCoordinatesAndContextBlock) {
  Vertex(0, 0, 0, 0.01f, 1.0f);
  Vertex(1, 0, 10, 0.01f, 1.0f);
  Vertex(2, 10, 0, 0.01f, 1.0f);
  _qv_screen_.dist = 500;
  xpsSetTest(0x30000);  // one more pending register besides TEX0
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(65, 0x02, {{3, {0, 0, 0, 1, 256, 512, 2, 512, 0}}});
  const auto pk = Draw(p);
  ASSERT_EQ(pk.size(), 1u);
  EXPECT_FALSE(pk[0].setup.empty());  // the context block before the first strip
  const auto& s = pk[0].prims.at(0);
  EXPECT_EQ(s.tag.PRIM(), 0x1Cu);
  EXPECT_EQ(s.tag.REG(0), u32{gs::ST});
  EXPECT_EQ(s.tag.REG(2), u32{gs::XYZ2});
  const f32 q = FloatOf(s.data[3], 2);
  EXPECT_FLOAT_EQ(FloatOf(s.data[3], 0) / q, 1.0f);  // 256 / 256
  EXPECT_FLOAT_EQ(FloatOf(s.data[3], 1) / q, 2.0f);
  // Flag 0x02 ignores specular: alpha 128 x material alpha; colour 128 x white x 1.
  EXPECT_EQ(Word(s.data[1], 0), 128u);
  EXPECT_EQ(Word(s.data[1], 3), 128u);
  const u32 ntag = static_cast<u32>(pk[0].setup.size()) + 2;  // A+D tag and qwords, strip tag
  EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | (ntag + 9));
}

TEST_F(SimplePacket, TexturedAlphaCarriesTheSpecularTerm) {
  Vertex(0, 0, 0, 0.5f, 1.0f);
  Vertex(1, 0, 10, 0.5f, 1.0f);
  Vertex(2, 10, 0, 0.5f, 1.0f);
  vb_[0].spec = 0.5f;
  PolygonList p;
  p.Material(0x15, 0, kWhite, 0, kWhite).Strip(65, 0x00, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}});
  const auto pk = Draw(p);
  EXPECT_EQ(Word(pk.at(0).prims.at(0).data[1], 3), 127u);  // 0.5 x 255 x grey specular 1
}

TEST_F(SimplePacket, PlainTexturedMemberAloneZeroesAmbientUnderFlag04) {
  for (int i = 0; i < 3; ++i) Vertex(i, i == 2 ? 10.0f : 0.0f, i == 1 ? 10.0f : 0.0f, 0.5f, 0.0f);
  qvCnkSetSimpleLightIntensity(1, 0.5f);
  struct Case {
    u32 control;
    u32 red;
  };
  // Flags 0x05: the interpreter picks ambient 1; the plain member zeroes it, the Clip form not.
  for (const Case c : {Case{0, 0}, Case{QV_CTL_OWN_NEAR_CLIP, 128}}) {
    qvControl3D(c.control);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(65, 0x05, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}});
    const auto pk = Draw(p, c.control ? 1 : 0);
    EXPECT_EQ(Word(pk.at(0).prims.at(0).data[1], 0), c.red) << c.control;
  }
}

TEST_F(SimplePacket, TranslucentStripsGoToTheTranslucentList) {
  scene_.OpenStoreBuffers();
  for (int i = 0; i < 3; ++i) Vertex(i, i == 2 ? 10.0f : 0.0f, i == 1 ? 10.0f : 0.0f);
  for (u8 flags : {u8{0x00}, u8{0x08}}) {
    QVS_DMATAG* opaque = qvGetStoreBufferTagPtr(0);
    QVS_DMATAG* trans = qvGetStoreBufferTagPtr(1);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, flags, {{3, {0, 1, 2}}});
    fixture::EeImage img(p.Build());
    qvCnkSimplePlist(img.As<s16>(), 0, vb_);
    EXPECT_EQ(qvGetStoreBufferTagPtr(0) != opaque, flags == 0) << int(flags);
    EXPECT_EQ(qvGetStoreBufferTagPtr(1) != trans, flags != 0) << int(flags);
  }
}

}  // namespace

namespace {

// Every slot of the table, entered through the table's one function type: the packet shape of its
// group and mode, its colour rule, the depth drop of the Clip modes and the near handling of the
// clipping modes (XYClip ignores depth; NearXYClip drops, XYZClip and Clip2 cut the near triangle).
TEST_F(SimplePacket, EveryFilledSlotDrawsItsGroupAndMode) {
  _qv_simple_lcolor_vec = {1.0f, 0.5f, 0.25f, 1.0f};
  _qv_simple_lspec_vec = {0, 0, 0, 0};
  _qv_simple_ps2_prim_flag_ = 0x08;
  _qv_simple_strip_flag = 0x02;  // ignore specular: alpha from the light colour
  const u32 packed = 0xFF204060;
  for (int slot = 0; slot < 64; ++slot) {
    const QV_CNK_SIMPLE_FUNC f = qvCnkSimpleFunctionTbl[slot];
    if (f == nullptr) continue;
    SCOPED_TRACE(slot);
    const bool tex = slot & 32, env = slot & 16, d8 = slot & 8;
    const int mode = slot & 7;
    const bool fog = mode == 6 || mode == 7, clip = mode == 2 || mode == 7;
    for (int i = 0; i < 4; ++i) Vertex(i, i >= 2 ? 10.0f : 0.0f, i % 2 ? 10.0f : 0.0f, i == 3 ? 1.5f : 0.5f, 1.0f);
    if (d8)
      for (int i = 0; i < 4; ++i) std::memcpy(&vb_[i].inten, &packed, 4);
    PolygonList p;
    const std::vector<s16> e = tex ? std::vector<s16>{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0} : std::vector<s16>{0, 1, 2, 3};
    p.Strip(tex ? 65 : 64, 0, {{4, e}});
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    f(img.As<s16>() + 3, vb_, 1, nullptr, 0.0f, 1.0f / 256);
    const auto pk = Packets(rec);
    ASSERT_EQ(pk.size(), 1u);
    const auto& s = pk[0].prims.at(0);
    const bool st = tex || env;
    const bool clipping = mode == 1 || mode == 3 || mode == 4 || mode == 5;
    EXPECT_EQ(s.tag.NREG(), st ? 3u : 2u);
    EXPECT_EQ(s.tag.PRIM(), (st ? 0x1Cu : 0x0Cu) | (fog ? 0x20u : 0u));
    const u32 q = st ? 1 : 0;  // colour quadword of a vertex
    const u32 red = Word(s.data[q], 0) & 0xFF, alpha = Word(s.data[q], 3);
    if (!d8) {
      EXPECT_EQ(red, st ? 128u : 255u);
      EXPECT_EQ(alpha, 128u);
    } else {
      EXPECT_EQ(red, st ? 0x10u : 0x20u);  // halved with texture coordinates
      EXPECT_EQ(alpha, (clipping && !st) ? 0xFFu : 0x7Fu);  // the clip routines keep untextured bytes
    }
    if (clipping) {
      // Triangle 1 holds vertex 3: XYClip draws all four as one run, NearXYClip ends the run
      // before it, XYZClip and Clip2 follow the run with its fan.
      EXPECT_EQ(s.tag.NLOOP(), mode == 1 ? 4u : 3u);
      EXPECT_EQ(pk[0].prims.size(), (mode == 4 || mode == 5) ? 2u : 1u);
      continue;
    }
    EXPECT_EQ(u32(s.data.size()), (st ? 3u : 2u) * 4);
    // Vertex 3 (ooz 1.5) is too near: only the Clip modes drop its triangle.
    const u32 f3 = Word(s.data[3 * (st ? 3 : 2) + q + 1], 3);
    if (fog) EXPECT_EQ((f3 >> 15) & 1, clip ? 1u : 0u);
    else EXPECT_EQ(f3, clip ? ~0u : 0u);
  }
}

}  // namespace
