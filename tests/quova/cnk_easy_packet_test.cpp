// Easy strip packets as the GS receives them: the ADC word of the guard-band and depth tests
// (never on a strip's first two vertices, no back-face test), the colour table of the writers,
// texture coordinates, fog values kept under ADC, the 150-vertex cap, and the Clip members'
// hand-over to the near-plane cutting strips and to the textured FogClip member.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvView.h"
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
// With type 41 the strip writers read a vertex's inten field as a float light level; with type 35
// they read the same four bytes as a packed ARGB word.
constexpr int kLitType = 41, kPackedType = 35;

// Fixture that fills the vertex buffer by hand and calls the polygon side directly, so no vertex
// reader runs. SetUp therefore supplies what a reader would have left behind: the near counters
// and the VU0 environment.
class EasyPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_EASY_VERTEX*>(scene_.Vbuf());
    _qv_cnk_clip_vtx_ = 1000;  // the model's vertices counted, none near
    _qv_cnk_clip_num_ = 0;
    qvCnkSetEasyEnvVu0(&_qv_vertex_easy);  // the state a vertex reader leaves
  }
  // Draws a polygon list with vertex type `vtype` and near count `clip`, recording the strips.
  std::vector<immtest::Prim> Draw(const PolygonList& p, int vtype = kLitType, int clip = 0) {
    // The image holds the halfwords that the draw reads and the recorder captures what it sends,
    // so both must exist before the call.
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    qvCnkEasyPlist(img.As<s16>(), vtype, clip, vb_);
    return Prims(rec);
  }
  // Flattens the packets so that s[n] is the n-th strip sent, whichever packet carried it. The
  // strips are copied, so the result can outlive the recorder.
  static std::vector<immtest::Prim> Prims(const testsupport::GifRecorder& rec) {
    std::vector<immtest::Prim> out;
    for (const immtest::Packet& k : Packets(rec))
      for (const immtest::Prim& s : k.prims) out.push_back(s);
    return out;
  }
  // The default ooz of 0.5 means depth 2, beyond the near limit at depth 1.
  void Vertex(int i, f32 x, f32 y, f32 ooz = 0.5f, f32 inten = 1.0f) { vb_[i] = QVS_EASY_VERTEX{x, y, ooz, inten}; }
  void Packed(int i, f32 x, f32 y, u32 argb) {
    Vertex(i, x, y);
    // Copies the bits unchanged; assigning argb to the float field would convert its numeric value
    // and lose the packed bytes.
    std::memcpy(&vb_[i].inten, &argb, 4);
  }
  // Six vertices of a zig-zag strip, all inside the guard band.
  void Zigzag(f32 ooz = 0.5f) {
    for (int i = 0; i < 6; ++i) Vertex(i, static_cast<f32>(i % 2 ? 10 : 0), static_cast<f32>(i * 5), ooz);
  }
  static u128 SprQword(u32 offset) {
    return *reinterpret_cast<const u128*>(static_cast<u8*>(ee::Scratchpad()) + offset);
  }

  chunktest::ChunkScene scene_;
  QVS_EASY_VERTEX* vb_ = nullptr;
};

TEST_F(EasyPacket, GuardBandSetsAdcOnEveryVertexOfATriangleUsingTheVertex) {
  // Triangle k ends at vertex k and uses k-2 to k, so one bad vertex spoils up to three triangles.
  // Bad 3 marks 3, 4 and 5; bad 1 marks only 2 and 3, since vertices 0 and 1 complete no triangle;
  // bad 5 marks 5 alone.
  for (int bad : {0, 1, 3, 5}) {
    SCOPED_TRACE(bad);
    Zigzag();
    vb_[bad].x = 2000.5f;
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{6, {0, 1, 2, 3, 4, 5}}});
    const auto s = Draw(p);
    ASSERT_EQ(s.size(), 1u);
    // Each untextured vertex takes two quadwords, colour then position, so the position of vertex
    // k sits at 2k + 1 and its word 3 carries ADC.
    ASSERT_EQ(s[0].data.size(), 12u);
    for (int k = 0; k < 6; ++k) {
      const bool adc = k >= 2 && k >= bad && k <= bad + 2;
      EXPECT_EQ(Word(s[0].data[2 * k + 1], 3), adc ? 0xFFFFFFFFu : 0u) << k;
    }
    // Untextured: END tag counting the strip tag and 2 x 6 vertex quadwords.
    EXPECT_EQ(static_cast<u32>(SprQword(0).lo), 0x70000000u | 13u);
  }
}

TEST_F(EasyPacket, NoBackFaceTest) {
  // The sign of the length gives the winding and its magnitude the vertex count. data[5] is the
  // position of the third vertex, whose kick draws the triangle, so a zero word there means that
  // neither winding is suppressed.
  for (s16 length : {3, -3}) {
    Vertex(0, 0, 0);
    Vertex(1, 10, 0);  // clockwise on screen and reversed: both drawn
    Vertex(2, 0, 10);
    PolygonList p;
    p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{length, {0, 1, 2}}});
    const auto s = Draw(p);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(Word(s[0].data[5], 3), 0u) << length;
  }
}

TEST_F(EasyPacket, ColourOfEachWriter) {
  // Textured colours scale to 128 and untextured ones to 255, truncated, with the level clamped to
  // 0..1: level 0.5 with green 0.5 gives 32 textured and 63 untextured. On a highlight strip,
  // alpha carries the level's excess over 1, so 1.25 gives 0.25 x 255 = 63. With flag 0x02 or
  // 0x08, alpha comes from the diffuse colour instead: 0x80 becomes 64.
  struct Case {
    const char* what;
    u32 type;   // strip chunk type
    u8 flags;   // strip flags
    f32 inten;
    u32 diffuse;
    u32 rgba[4];
  };
  // Light colour (1, 0.5, 0.25); specular white (level 1).
  const Case cases[] = {
      {"textured highlight", 65, 0x00, 1.5f, kWhite, {128, 64, 32, 127}},
      {"textured half highlight", 65, 0x00, 1.25f, kWhite, {128, 64, 32, 63}},
      {"textured ignore specular", 65, 0x02, 1.5f, 0x80FFFFFF, {128, 64, 32, 64}},
      {"textured translucent", 65, 0x08, 0.5f, kWhite, {64, 32, 16, 128}},
      {"textured negative", 65, 0x00, -0.2f, kWhite, {0, 0, 0, 0}},
      {"untextured", 64, 0x00, 0.5f, kWhite, {127, 63, 31, 128}},
      {"untextured over one", 64, 0x00, 1.5f, kWhite, {255, 127, 63, 128}},
      {"untextured negative", 64, 0x00, -0.2f, kWhite, {0, 0, 0, 128}},
  };
  qvCnkSetEasyLightColor(1, 0.5f, 0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) Vertex(i, static_cast<f32>(i == 1 ? 10 : 0), static_cast<f32>(i == 2 ? 10 : 0), 0.5f, c.inten);
    PolygonList p;
    // Unlike the 0x11 material used elsewhere, type 0x15 also brings a specular colour, which the
    // highlight cases need.
    p.Material(0x15, 0, c.diffuse, 0, kWhite);
    // A type 65 strip stores three halfwords per vertex, index, u and v; type 64 stores the index
    // alone.
    if (c.type == 65) p.Strip(65, c.flags, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}});
    else p.Strip(64, c.flags, {{3, {0, 1, 2}}});
    const auto s = Draw(p);
    ASSERT_EQ(s.size(), 1u);
    // A textured vertex starts with its ST quadword, which moves the colour to entry 1.
    const u128& col = s[0].data[c.type == 65 ? 1 : 0];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(col, k), c.rgba[k]) << k;
  }
}

TEST_F(EasyPacket, PackedColoursHalvedOnTexturedStrips) {
  for (int i = 0; i < 3; ++i) Packed(i, static_cast<f32>(i == 1 ? 10 : 0), static_cast<f32>(i == 2 ? 10 : 0), 0x80FF4020);
  PolygonList p;
  p.Strip(65, 0x00, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}}).Strip(64, 0x00, {{3, {0, 1, 2}}});
  const auto s = Draw(p, kPackedType);
  ASSERT_EQ(s.size(), 2u);
  // From 0x80FF4020 the textured strip halves all four bytes, so red 255 becomes 127. The
  // untextured strip keeps red, green and blue, but its alpha is halved too, from 128 to 64.
  const u32 tex[4] = {127, 32, 16, 64}, plain[4] = {255, 64, 32, 64};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(Word(s[0].data[1], k), tex[k]) << k;
    EXPECT_EQ(Word(s[1].data[0], k), plain[k]) << k;
  }
}

TEST_F(EasyPacket, TextureCoordinatesArePerspectiveCorrect) {
  for (int i = 0; i < 3; ++i) Vertex(i, static_cast<f32>(i == 1 ? 10 : 0), static_cast<f32>(i == 2 ? 10 : 0), 0.1f * (i + 1));
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(65, 0x02, {{3, {0, 256, 512, 1, 256, 512, 2, 256, 512}}});
  const auto s = Draw(p);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].tag.REG(0), u32{gs::ST});
  EXPECT_EQ(s[0].tag.REG(2), u32{gs::XYZ2});
  // 0x1C is a triangle strip (4) with Gouraud shading (8) and texture mapping (0x10).
  EXPECT_EQ(s[0].tag.PRIM(), 0x1Cu);
  for (int k = 0; k < 3; ++k) {
    // Three quadwords per vertex: ST with Q in word 2, colour, position. S and T are already
    // multiplied by Q, so dividing by Q must give back the same u and v at each of the three
    // depths.
    const u128& st = s[0].data[3 * k];
    EXPECT_FLOAT_EQ(FloatOf(st, 2), 0.1f * (k + 1) * _qv_screen_.dist) << k;
    EXPECT_FLOAT_EQ(FloatOf(st, 0) / FloatOf(st, 2), 1.0f) << k;  // u 256 x 1/256
    EXPECT_FLOAT_EQ(FloatOf(st, 1) / FloatOf(st, 2), 2.0f) << k;
  }
}

TEST_F(EasyPacket, FogValuePerVertexKeptUnderAdc) {
  scene_.Fog(-5.0f, -15.0f, 0);  // F = -127.5 + 1912.5 x ooz
  Vertex(0, 0, 0, 0.2f);          // depth 5: 255
  Vertex(1, 10, 0, 1.0f / 15.0f); // depth 15: 0
  Vertex(2, 0, 10, 0.1f);         // depth 10: 63.75
  Vertex(3, 2000.5f, 10, 0.1f);   // outside the guard band
  PolygonList p;
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  const auto s = Draw(p);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].tag.PRIM(), 0x2Cu);
  EXPECT_EQ(s[0].tag.REG(1), u32{gs::XYZF2});
  // XYZF2 keeps F from bit 4 of word 3 upwards, hence the factor 16, and ADC in bit 15.
  // Suppression may therefore set only 0x8000; the all-ones word of the unfogged strips would
  // overwrite F.
  EXPECT_EQ(Word(s[0].data[1], 3), 255u * 16);
  EXPECT_EQ(Word(s[0].data[3], 3), 0u);
  EXPECT_EQ(Word(s[0].data[5], 3), 1020u);            // trunc(63.75 x 16)
  EXPECT_EQ(Word(s[0].data[7], 3), 1020u | 0x8000u);  // suppressed, F kept
  EXPECT_EQ(Word(s[0].data[5], 2), static_cast<u32>(0.1f * _qv_zmult_3d_ * 16.0f + 0.0f)) << "Z in 28.4";
}

TEST_F(EasyPacket, ClipMembersCullNearAndBehindVertices) {
  struct Case {
    f32 ooz;
    bool adc;
  };
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  for (bool tex : {false, true}) {
    // Both ends of the range 0 to 1 pass: ooz 1 is exactly depth 1 and ooz 0 is kept, while a
    // negative ooz lies behind the eye.
    for (const Case c : {Case{1.0f, false}, Case{1.01f, true}, Case{-0.5f, true}, Case{0.0f, false}}) {
      SCOPED_TRACE(testing::Message() << "tex " << tex << " ooz " << c.ooz);
      Zigzag();
      vb_[2].ooz = c.ooz;
      PolygonList p;
      p.Material(0x11, 0, kWhite);
      if (tex) p.Strip(65, 0x02, {{6, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0}}});
      else p.Strip(64, 0x00, {{6, {0, 1, 2, 3, 4, 5}}});
      const auto s = Draw(p, kLitType, 1);  // some vertex near: slot 2 or 10
      ASSERT_EQ(s.size(), 1u);
      const u32 qw = tex ? 3 : 2;
      for (u32 k = 0; k < 6; ++k) {
        // The position is the last quadword of each vertex, and vertex 2 belongs to the triangles
        // ending at 2, 3 and 4.
        const bool adc = c.adc && k >= 2 && k <= 4;
        EXPECT_EQ(Word(s[0].data[qw * k + qw - 1], 3), adc ? 0xFFFFFFFFu : 0u) << k;
      }
    }
  }
}

TEST_F(EasyPacket, ClipMembersHandOverWhileNearClippingIsOn) {
  Zigzag();
  vb_[2].ooz = 2.0f;  // nearer than depth 1: the cut draws triangle (0, 1, 2) as a strip of 4
  PolygonList p;
  p.Strip(64, 0x10, {{3, {0, 1, 2}}});
  fixture::EeImage img(p.Build());
  // The members get the strip count as an argument and expect the pointer at the first strip's
  // length, past the three halfwords that lead the chunk.
  s16* strips = img.As<s16>() + 3;
  // Calling a member directly skips qvCnkEasyPlist, so the strip state is started here with the
  // chunk's flags.
  qvCnkEasyVu0StartVertex(0x10);
  // Two separate rings of 1024 entries record the textured clip timings. Reading both first shows
  // which member kept the time on each path below.
  const u32 ring = easy::_ptexclip_called, fog_ring = easy::fog::_ptexclip_called;
  {
    testsupport::GifRecorder rec;
    qvCnkEasyPolygonClip(strips, vb_, 1);
    const auto s = Prims(rec);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].tag.NLOOP(), 4u);
    EXPECT_EQ(s[0].tag.REG(1), 4u);  // XYZF2: the cutting strips' register list
  }
  // The untextured member leaves this ring alone, even when it hands over to the cut.
  EXPECT_EQ(easy::_ptexclip_called, ring);
  {
    PolygonList t;
    t.Strip(65, 0x10, {{3, {0, 0, 0, 1, 0, 0, 2, 0, 0}}});
    fixture::EeImage timg(t.Build());
    testsupport::GifRecorder rec;
    qvCnkEasyTextureClip(timg.As<s16>() + 3, vb_, 1, 1.0f / 256);
    const auto s = Prims(rec);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].tag.NLOOP(), 4u);
  }
  EXPECT_EQ(easy::_ptexclip_called, (ring + 1) & 0x3FF);
  // Near clipping off and fog on: the textured member hands over to FogClip, which keeps the time.
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  scene_.Fog(-5.0f, -15.0f, 0);
  qvCnkEasyTextureClip(strips, vb_, 1, 1.0f / 256);
  EXPECT_EQ(easy::_ptexclip_called, (ring + 1) & 0x3FF);
  EXPECT_EQ(easy::fog::_ptexclip_called, (fog_ring + 1) & 0x3FF);
}

TEST_F(EasyPacket, FogClipSlotAndTextureClipDrawTheSameUnderFog) {
  qvControl3D(QV_CTL_OWN_NEAR_CLIP);
  scene_.Fog(-5.0f, -15.0f, 0);
  // Depth 6.67 lies between the fog limits 5 and 15, so F is a partial value, about 159, and a
  // difference in fog between the two ways would show.
  Zigzag(0.15f);
  vb_[3].ooz = 2.0f;  // near
  PolygonList p;
  p.Strip(65, 0x02, {{6, {0, 0, 0, 1, 256, 0, 2, 0, 256, 3, 256, 256, 4, 0, 0, 5, 256, 0}}});
  fixture::EeImage img(p.Build());
  s16* strips = img.As<s16>() + 3;
  const u32 j = 1;
  // The temporary arrays last only until the end of this statement, so the call must be done with
  // their pointers when it returns.
  qvCnkEasyVu0StartVertexIntensity(0x13, std::array<f32, 4>{1, 1, 1, 1}.data(), std::array<f32, 4>{}.data());
  // This draw comes before the recorded ones; otherwise the register writes would appear only in
  // the first stream and the comparison would fail.
  qvCnkEasyTextureFogClip(strips, vb_, j, 1.0f / 256);  // sends the pending context registers
  std::vector<u64> streams[2];
  for (int way = 0; way < 2; ++way) {
    testsupport::GifRecorder rec;
    if (way == 0) qvCnkEasyFunctionTbl[15](strips, vb_, j, 1.0f / 256);
    else qvCnkEasyTextureClip(strips, vb_, j, 1.0f / 256);
    for (const u128& q : rec.Stream()) {
      streams[way].push_back(q.lo);
      streams[way].push_back(q.hi);
    }
  }
  // Two empty streams would compare equal, so the test first makes sure that something was sent.
  ASSERT_FALSE(streams[0].empty());
  EXPECT_EQ(streams[0], streams[1]);
}

TEST_F(EasyPacket, LongStripIsCutAndTheNextFoundWithUserHalfwords) {
  std::vector<s16> idx;
  for (int i = 0; i < 200; ++i) {
    Vertex(i, static_cast<f32>(i % 2 ? 10 : 0), static_cast<f32>(i));
    idx.push_back(static_cast<s16>(i));
  }
  Vertex(300, 0, 0);
  Vertex(301, 0, 10);
  Vertex(302, 10, 0);
  PolygonList p;
  // The cap shortens what is sent, not what is walked: to reach the second strip, the walk must
  // step over all 200 indices and their user halfwords. Stopping after the 150 drawn entries would
  // read an index as a length.
  p.Material(0x11, 0, kWhite).Strip(64, 0x00, {{200, idx}, {3, {300, 301, 302}}}, 2);
  const auto s = Draw(p);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].tag.NLOOP(), 150u);
  // Positions are fixed point with four fraction bits around the centre 2048, so y 149 is sent as
  // 2197 x 16 = 35152.
  EXPECT_EQ(Word(s[0].data[2 * 149 + 1], 1), (2048u + 149) * 16);  // entry 149
  EXPECT_EQ(s[1].tag.NLOOP(), 3u);
  EXPECT_EQ(Word(s[1].data[5], 0), (2048u + 10) * 16);  // vertex 302
}

}  // namespace
