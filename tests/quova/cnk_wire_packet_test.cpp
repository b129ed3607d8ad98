// Wire line packets as the GS receives them: the head tag and halved alpha, corners of a segment
// of fixed half-width, the 101-segment cap with the next strip found, the scratchpad halves of
// successive strips, strips whose segments all fail the bound test, the near cut of the Clip
// forms, the corner bound of the Clip forms, fog from the first endpoint, triangle lists and the
// normal display.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "quova/qvCnkWire.h"
#include "quova/qvContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::PolygonList;
using immtest::Packets;
using immtest::Word;

struct Corner {
  u32 x, y, z, w;
};
Corner CornerOf(const u128& q) { return {Word(q, 0), Word(q, 1), Word(q, 2), Word(q, 3)}; }
u32 Fix(f32 v) { return u32(s32((v + 2048.0f) * 16.0f)); }

using StripFn = float* (*)(short*, float*, unsigned int, float*, int);

class WirePacket : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_WIRE_POINT*>(scene_.Vbuf());
    _qv_basecolor_ = 0xFFC0C0C0;
    _qv_normalcolor_ = 0xFFC0C0C0;
    _qv_wire_r_ = 0.5f;
    _qv_wire_normal_ = 1.0f;
    _qv_wire_clipxy = 2000.0f;
    qvFogDisable();
  }
  void TearDown() override {
    qvFogDisable();
    qvCnkSetWireDrawMode(QV_WIRE_SIMPLE);
  }
  // A point of view-space x, y at depth d, projected as the readers store it (xad 32, yad -32).
  static QVS_WIRE_POINT At(f32 x, f32 y, f32 d) { return {x * 32.0f / d, y * -32.0f / d, 1.0f / d, d}; }
  // Draws the strips (length word, indices) through `member`, recording the packets.
  std::vector<immtest::Packet> Draw(StripFn member, std::vector<s16> strips, u32 count) {
    testsupport::GifRecorder rec;
    float* sq = reinterpret_cast<float*>(&sq_marker_);
    EXPECT_EQ(member(strips.data(), reinterpret_cast<float*>(vb_), count, sq, 0), sq);
    return Packets(rec);
  }
  // Walks a polygon list in modes 0 and 1 (or the normal display), recording the packets.
  std::vector<immtest::Packet> Walk(const PolygonList& p, bool normals = false) {
    fixture::EeImage img(p.Build());
    testsupport::GifRecorder rec;
    (normals ? qvCnkWirePlistEx : qvCnkWirePlist)(img.As<short>(), 0, reinterpret_cast<float*>(vb_));
    return Packets(rec);
  }
  // First corner x and second corner x of every segment, packet by packet.
  static std::vector<std::vector<std::pair<u32, u32>>> Ends(const std::vector<immtest::Packet>& packets) {
    std::vector<std::vector<std::pair<u32, u32>>> out;
    for (const immtest::Packet& k : packets) {
      out.emplace_back();
      for (size_t i = 1; i < k.prims.size(); ++i)
        out.back().emplace_back(CornerOf(k.prims[i].data[0]).x, CornerOf(k.prims[i].data[1]).x);
    }
    return out;
  }
  chunktest::ChunkScene scene_;
  QVS_WIRE_POINT* vb_ = nullptr;
  u32 sq_marker_ = 0;
};

TEST_F(WirePacket, SegmentIsAFourCornerStripOfTheHalfWidthInTheLineColour) {
  _qv_basecolor_ = 0xFFFFFFFF;
  vb_[0] = {0, 0, 0.5f, 2};
  vb_[1] = {10, 0, 0.25f, 4};
  const auto packets = Draw(qvCnkWire, {2, 0, 1}, 1);
  ASSERT_EQ(packets.size(), 1u);
  const auto& prims = packets[0].prims;
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_EQ(prims[0].tag.NREG(), 1u);
  EXPECT_EQ(prims[0].tag.PRIM(), 0x0Cu);
  EXPECT_TRUE(prims[0].tag.PRE());
  ASSERT_EQ(prims[0].data.size(), 1u);
  EXPECT_EQ(Word(prims[0].data[0], 0), 0xFFu);
  EXPECT_EQ(Word(prims[0].data[0], 1), 0xFFu);
  EXPECT_EQ(Word(prims[0].data[0], 2), 0xFFu);
  EXPECT_EQ(Word(prims[0].data[0], 3), 0x7Fu);
  EXPECT_EQ(prims[1].tag.NREG(), 4u);
  EXPECT_EQ(prims[1].tag.PRIM(), 0x0Cu);
  EXPECT_TRUE(prims[1].tag.EOP());
  EXPECT_EQ(prims[1].tag.hi, 0x5555u);
  ASSERT_EQ(prims[1].data.size(), 4u);
  // Horizontal segment: the perpendicular is 0.5 px (ay x r) up and down; Z = q x 1000.
  const Corner want[4] = {{Fix(0), Fix(-0.5f), 500, 0}, {Fix(10), Fix(-0.5f), 250, 0},
                          {Fix(0), Fix(0.5f), 500, 0}, {Fix(10), Fix(0.5f), 250, 0}};
  for (int k = 0; k < 4; ++k) {
    const Corner c = CornerOf(prims[1].data[k]);
    EXPECT_EQ(c.x, want[k].x) << k;
    EXPECT_EQ(c.y, want[k].y) << k;
    EXPECT_EQ(c.z, want[k].z) << k;
    EXPECT_EQ(c.w, want[k].w) << k;
  }
}

TEST_F(WirePacket, VerticalSegmentReachesSidewaysAndZeroLengthGivesEqualCorners) {
  _qv_wire_r_ = 2.0f;
  vb_[0] = {5, 0, 0.5f, 2};
  vb_[1] = {5, 8, 0.5f, 2};
  vb_[2] = {5, 8, 0.5f, 2};
  const auto packets = Draw(qvCnkWire, {3, 0, 1, 2}, 1);
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].prims.size(), 3u);
  const auto& v = packets[0].prims[1].data;
  // Downward segment: n = (ax x r, 0) = (2, 0); A + n, B + n on the right, A - n, B - n on the left.
  EXPECT_EQ(CornerOf(v[0]).x, Fix(7));
  EXPECT_EQ(CornerOf(v[1]).x, Fix(7));
  EXPECT_EQ(CornerOf(v[2]).x, Fix(3));
  EXPECT_EQ(CornerOf(v[3]).x, Fix(3));
  const auto& z = packets[0].prims[2].data;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(CornerOf(z[k]).x, Fix(5));
    EXPECT_EQ(CornerOf(z[k]).y, Fix(8));
  }
}

TEST_F(WirePacket, LongStripDrawsTheFirst101SegmentsAndTheNextStripIsFound) {
  std::vector<s16> strips{103};
  for (s16 i = 0; i < 103; ++i) {
    vb_[i] = {f32(i), 0, 0.5f, 2};
    strips.push_back(i);
  }
  vb_[200] = {-50, 0, 0.5f, 2};
  vb_[201] = {-40, 0, 0.5f, 2};
  strips.insert(strips.end(), {2, 200, 201});
  const auto packets = Draw(qvCnkWire, strips, 2);
  ASSERT_EQ(packets.size(), 2u);
  ASSERT_EQ(packets[0].prims.size(), 102u);
  for (u32 s = 0; s < 101; ++s) {
    EXPECT_EQ(CornerOf(packets[0].prims[1 + s].data[0]).x, Fix(f32(s)));
    EXPECT_EQ(CornerOf(packets[0].prims[1 + s].data[1]).x, Fix(f32(s + 1)));
  }
  ASSERT_EQ(packets[1].prims.size(), 2u);
  EXPECT_EQ(CornerOf(packets[1].prims[1].data[0]).x, Fix(-50));
}

TEST_F(WirePacket, SuccessiveStripsAlternateTheScratchpadHalvesFromTheUpperOne) {
  for (s16 i = 0; i < 6; ++i) vb_[i] = {f32(10 * i), 0, 0.5f, 2};
  const auto packets = Draw(qvCnkWire, {2, 0, 1, 2, 2, 3, 2, 4, 5}, 3);
  ASSERT_EQ(packets.size(), 3u);
  // The last two strips stay in the halves they were built in: the third at 0x2000, the second at 0.
  const u8* spr = static_cast<const u8*>(ee::Scratchpad());
  u32 upper, lower;
  std::memcpy(&upper, spr + 0x2000 + 3 * 16 + 16, 4);
  std::memcpy(&lower, spr + 3 * 16 + 16, 4);
  EXPECT_EQ(upper, Fix(40));
  EXPECT_EQ(lower, Fix(20));
}

TEST_F(WirePacket, StripWhoseSegmentsAllFailTheBoundSendsNothingAndTheNextGoesOut) {
  vb_[0] = {2100, 0, 0.5f, 2};
  vb_[1] = {2200, 0, 0.5f, 2};
  vb_[2] = {0, -2500, 0.5f, 2};
  vb_[3] = {0, 0, 0.5f, 2};
  vb_[4] = {4, 0, 0.5f, 2};
  const auto packets = Draw(qvCnkWire, {3, 0, 1, 2, 2, 3, 4}, 2);
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].prims.size(), 2u);
  EXPECT_EQ(CornerOf(packets[0].prims[1].data[1]).x, Fix(4));
}

TEST_F(WirePacket, ShortStripsZeroCountsAndBadIndicesDrawNothing) {
  vb_[0] = {0, 0, 0.5f, 2};
  vb_[1] = {4, 0, 0.5f, 2};
  EXPECT_TRUE(Draw(qvCnkWire, {1, 0, 2, 0, 1}, 0).empty());
  EXPECT_TRUE(Draw(qvCnkWire, {1, 0}, 1).empty());
  EXPECT_TRUE(Draw(qvCnkWire2, {2, 0, 1}, 1).empty());
  EXPECT_TRUE(Draw(qvCnkWire, {2, 0, -3}, 1).empty());
  EXPECT_TRUE(Draw(qvCnkWire, {2, 0, 30000}, 1).empty());  // past the work buffer
}

TEST_F(WirePacket, SecondNeighbourMemberJoinsEveryVertexWithTheOneTwoOn) {
  for (s16 i = 0; i < 4; ++i) vb_[i] = {f32(10 * i), 0, 0.5f, 2};
  const auto packets = Draw(qvCnkWire2, {4, 0, 1, 2, 3}, 1);
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].prims.size(), 3u);
  EXPECT_EQ(CornerOf(packets[0].prims[1].data[0]).x, Fix(0));
  EXPECT_EQ(CornerOf(packets[0].prims[1].data[1]).x, Fix(20));
  EXPECT_EQ(CornerOf(packets[0].prims[2].data[0]).x, Fix(10));
  EXPECT_EQ(CornerOf(packets[0].prims[2].data[1]).x, Fix(30));
}

TEST_F(WirePacket, ClipFormCutsTheNearEndpointAThirdOfTheWayAtQOne) {
  // View x -3 at depth 0.5 to x 3 at depth 2: the cut lies at x -1, depth 1 (screen -32).
  vb_[0] = At(-3, 0, 0.5f);
  vb_[1] = At(3, 0, 2.0f);
  vb_[2] = At(3, 0, 0.5f);
  vb_[3] = At(3, 1, 0.8f);
  const auto cut = Draw(qvCnkWireClip, {2, 0, 1}, 1);
  ASSERT_EQ(cut.size(), 1u);
  const auto& v = cut[0].prims[1].data;
  EXPECT_EQ(CornerOf(v[0]).x, Fix(-32));
  EXPECT_EQ(CornerOf(v[0]).z, 1000u);
  EXPECT_EQ(CornerOf(v[1]).x, Fix(48));
  EXPECT_EQ(CornerOf(v[1]).z, 500u);
  // The far endpoint first: the second endpoint moves instead.
  const auto rev = Draw(qvCnkWireClip, {2, 1, 0}, 1);
  ASSERT_EQ(rev.size(), 1u);
  EXPECT_EQ(CornerOf(rev[0].prims[1].data[1]).x, Fix(-32));
  EXPECT_EQ(CornerOf(rev[0].prims[1].data[1]).z, 1000u);
  EXPECT_TRUE(Draw(qvCnkWireClip, {2, 2, 3}, 1).empty());  // wholly behind
}

TEST_F(WirePacket, ClipFormsTestTheCornersPlainFormsTheEndpoints) {
  vb_[0] = {1999.8f, 0, 0.5f, 2};
  vb_[1] = {1999.8f, 10, 0.5f, 2};
  EXPECT_EQ(Draw(qvCnkWire, {2, 0, 1}, 1).size(), 1u);
  EXPECT_TRUE(Draw(qvCnkWireClip, {2, 0, 1}, 1).empty());
}

struct FogCase {
  const char* name;
  StripFn member;
  std::vector<s16> strip;
  f32 fa, fb;
  u32 fog;  // F x 16 of the first endpoint
  u32 z0;   // Z of the first corner (24-bit form: x 16)
};

class WireFogPacket : public WirePacket, public ::testing::WithParamInterface<FogCase> {};

TEST_P(WireFogPacket, AllFourCornersCarryTheFogOfTheFirstEndpoint) {
  qvFogEnable();
  _qv_fog_fa_ = GetParam().fa;
  _qv_fog_fb_ = GetParam().fb;
  // Vertex 0 at q 0.5, the other endpoint (vertex 1, or vertex 0's normal tip) at q 0.25.
  vb_[0] = {0, 0, 0.5f, 2};
  vb_[1] = {16, 0, 0.25f, 4};
  vb_[5] = {8, 0, 0.5f, 2};
  const auto packets = Draw(GetParam().member, GetParam().strip, 1);
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].prims.size(), 2u);
  EXPECT_EQ(packets[0].prims[0].tag.PRIM(), 0x2Cu);
  EXPECT_EQ(packets[0].prims[1].tag.PRIM(), 0x2Cu);
  EXPECT_EQ(packets[0].prims[1].tag.hi, 0x4444u);
  EXPECT_EQ(CornerOf(packets[0].prims[1].data[0]).z, GetParam().z0);
  for (const u128& c : packets[0].prims[1].data) EXPECT_EQ(CornerOf(c).w, GetParam().fog);
}

// F = fa + fb x q of the first endpoint: 10 + 100 x 0.5 = 60, 10 + 100 x 0.25 = 35, clamped to 255.
INSTANTIATE_TEST_SUITE_P(
    Members, WireFogPacket,
    ::testing::Values(FogCase{"Edges", qvCnkWire, {2, 0, 1}, 10, 100, 60 * 16, 500 * 16},
                      FogCase{"EdgesClip", qvCnkWireClip, {2, 0, 1}, 10, 100, 60 * 16, 500 * 16},
                      FogCase{"SecondNeighbour", qvCnkWire2, {3, 0, 5, 1}, 10, 100, 60 * 16, 500 * 16},
                      FogCase{"NormalTipFirst", qvCnkWireEx, {1, 0}, 10, 100, 35 * 16, 250 * 16},
                      FogCase{"NormalVertexFirstWhenClipping", qvCnkWireClipEx, {1, 0}, 10, 100, 60 * 16, 500 * 16},
                      FogCase{"ClampedTo255", qvCnkWire, {2, 0, 1}, 200, 1000, 255 * 16, 500 * 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WirePacket, TriangleListDrawsTwoEdgesPerTriangleEachItsOwnPacket) {
  for (s16 i = 0; i < 6; ++i) vb_[i] = {f32(10 * i), f32(i), 0.5f, 2};
  std::vector<s16> tris{0, 1, 2, 3, 4, 5};
  testsupport::GifRecorder rec;
  qvCnkWireP3(tris.data(), reinterpret_cast<float*>(vb_), 2, nullptr);
  const auto packets = Packets(rec);
  ASSERT_EQ(packets.size(), 2u);
  for (u32 t = 0; t < 2; ++t) {
    ASSERT_EQ(packets[t].prims.size(), 3u);
    EXPECT_EQ(CornerOf(packets[t].prims[1].data[0]).x, Fix(f32(30 * t)));
    EXPECT_EQ(CornerOf(packets[t].prims[1].data[1]).x, Fix(f32(30 * t + 10)));
    EXPECT_EQ(CornerOf(packets[t].prims[2].data[0]).x, Fix(f32(30 * t + 10)));
    EXPECT_EQ(CornerOf(packets[t].prims[2].data[1]).x, Fix(f32(30 * t + 20)));
  }
}

TEST_F(WirePacket, NormalDisplayJoinsTipToVertexWithTheWidthFactor) {
  _qv_normalcolor_ = 0xFF102030;
  vb_[0] = {0, 0, 0.25f, 4};     // vertex
  vb_[1] = {16, 0, 0.25f, 4};    // tip
  const auto packets = Draw(qvCnkWireEx, {1, 0}, 1);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(Word(packets[0].prims[0].data[0], 0), 0x10u);
  EXPECT_EQ(Word(packets[0].prims[0].data[0], 1), 0x20u);
  EXPECT_EQ(Word(packets[0].prims[0].data[0], 2), 0x30u);
  const auto& v = packets[0].prims[1].data;
  // Tip first: D = (-16, 0), half-width ay x r = 0.5.
  EXPECT_EQ(CornerOf(v[0]).x, Fix(16));
  EXPECT_EQ(CornerOf(v[0]).y, Fix(0.5f));
  EXPECT_EQ(CornerOf(v[1]).x, Fix(0));
  const auto clip = Draw(qvCnkWireClipEx, {1, 0}, 1);
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(CornerOf(clip[0].prims[1].data[0]).x, Fix(0));
  EXPECT_EQ(CornerOf(clip[0].prims[1].data[0]).y, Fix(-0.5f));
}

using EndList = std::vector<std::vector<std::pair<u32, u32>>>;

TEST_F(WirePacket, RealModeSendsTheConsecutiveEdgesOfAllStripsThenTheirSecondNeighbours) {
  for (s16 i = 0; i < 6; ++i) vb_[i] = {f32(10 * i), 0, 0.5f, 2};
  qvCnkSetWireDrawMode(QV_WIRE_REAL);
  const PolygonList p = PolygonList().Strip(64, 0, {{3, {0, 1, 2}}, {-3, {3, 4, 5}}});
  const EndList want = {{{Fix(0), Fix(10)}, {Fix(10), Fix(20)}},
                        {{Fix(30), Fix(40)}, {Fix(40), Fix(50)}},
                        {{Fix(0), Fix(20)}},
                        {{Fix(30), Fix(50)}}};
  EXPECT_EQ(Ends(Walk(p)), want);
  qvCnkSetWireDrawMode(static_cast<QVWIRETYPE>(3));
  EXPECT_EQ(Ends(Walk(p)), EndList(want.begin(), want.begin() + 2));
}

TEST_F(WirePacket, StripCountWithUserWordsIsMaskedAndTheUserWordsSteppedOver) {
  for (s16 i = 0; i < 8; ++i) vb_[i] = {f32(10 * i), 0, 0.5f, 2};
  const EndList want = {{{Fix(0), Fix(10)}, {Fix(10), Fix(20)}, {Fix(20), Fix(30)}},
                        {{Fix(40), Fix(50)}, {Fix(50), Fix(60)}}};
  EXPECT_EQ(Ends(Walk(PolygonList().Strip(64, 0, {{4, {0, 1, 2, 3}}, {3, {4, 5, 6}}}, 2))), want);
  // Texture words after each index (types 65 and 66) are stepped over the same way.
  EXPECT_EQ(Ends(Walk(PolygonList().Strip(65, 0, {{4, {0, 9, 9, 1, 9, 9, 2, 9, 9, 3, 9, 9}},
                                                  {3, {4, 9, 9, 5, 9, 9, 6, 9, 9}}}, 1))),
            want);
}

TEST_F(WirePacket, StripRunningPastItsChunkIsNotRead) {
  for (s16 i = 0; i < 6; ++i) vb_[i] = {f32(10 * i), 0, 0.5f, 2};
  // The chunk's size covers the count word and the first strip only.
  const auto packets = Walk(PolygonList().StripSized(64, 0, {{2, {0, 1}}, {3, {2, 3, 4}}}, 4));
  EXPECT_EQ(Ends(packets), (EndList{{{Fix(0), Fix(10)}}}));
}

TEST_F(WirePacket, NormalDisplayDrawsAVertexNormalOncePerStripUsingIt) {
  vb_[0] = {0, 0, 0.5f, 2};   // vertex 0 and its tip
  vb_[1] = {8, 0, 0.5f, 2};
  vb_[2] = {20, 0, 0.5f, 2};  // vertex 1 and its tip
  vb_[3] = {28, 0, 0.5f, 2};
  const PolygonList p = PolygonList().Material(0x11, 0, 0xFFFF0000).Strip(64, 0, {{2, {0, 1}}, {1, {0}}});
  const EndList want = {{{Fix(8), Fix(0)}, {Fix(28), Fix(20)}}, {{Fix(8), Fix(0)}}};
  _qv_basecolor_ = 0xFFC0C0C0;
  EXPECT_EQ(Ends(Walk(p, true)), want);
  EXPECT_EQ(_qv_basecolor_, 0xFFC0C0C0u);  // material chunks are skipped
}

}  // namespace
