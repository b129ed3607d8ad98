// Thick line builder through the software GS: quads per segment, near clipping, off-screen
// rejection, widths, fog, 2D guard band, packet splitting and the work-buffer bound.
#include <gtest/gtest.h>

#include <vector>

#include "support/quova/immediate_gs.h"
#include "quova/qvChunk.h"
#include "quova/qv_graphics_ex.h"

namespace {

using namespace immtest;

class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpGs();
    qvInitMatrix(stack_.data(), 32);
    qvInit3D(vbuf_.data());
    qvSetLineVertexBufSize(static_cast<u32>(vbuf_.size()));
  }
  void TearDown() override { qvSetLineVertexBufSize(0x100000); }
  std::vector<u8> stack_ = std::vector<u8>(64 * 32 + 31);
  std::vector<u8> vbuf_ = std::vector<u8>(16 * 1024);
};

u32 CountQuads(const std::vector<Packet>& p) {
  u32 n = 0;
  for (const Packet& k : p) n += static_cast<u32>(k.prims.size());
  return n;
}

// Corner c of a quad (0..3): its XYZ quadword.
const u128& Corner(const Prim& q, int c) { return q.data[1 + c]; }

TEST_F(Line, StripOfFivePointsWithAndWithoutANearPoint) {
  constexpr u32 kCol = 0xFF0000FF;  // blue
  QVS_POINT3 v[5] = {{-4, 0, -10}, {-2, 0, -10}, {0, 0, -10}, {2, 0, -10}, {4, 0, -10}};
  testsupport::GifRecorder rec;
  qvDrawLineExStart(2, kCol, 0);
  qvDrawLine3DExSetStrip(v, 5);
  qvDrawLineExEnd();
  std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].prims.size(), 4u);
  const Prim& q = p[0].prims[0];
  EXPECT_EQ(q.tag.PRIM(), 0x0Cu);
  EXPECT_EQ(q.tag.NREG(), 5u);
  EXPECT_EQ(q.tag.REG(1), u32{gs::XYZ2});
  EXPECT_EQ(Word(q.data[0], 2), 255u);
  EXPECT_EQ(Word(q.data[0], 3), 0x7Fu);
  // r = 2, horizontal: corners 2 pixels above and below the ends, no horizontal offset.
  const f32 sx0 = 32.0f * -4 / 10;
  EXPECT_EQ(Word(Corner(q, 0), 0), static_cast<u32>((2048 + sx0) * 16));
  EXPECT_EQ(Word(Corner(q, 2), 0), static_cast<u32>((2048 + sx0) * 16));
  EXPECT_EQ(Word(Corner(q, 0), 1), (2048u - 2) * 16);  // P0 + n lies above
  EXPECT_EQ(Word(Corner(q, 2), 1), (2048u + 2) * 16);
  EXPECT_EQ(Word(Corner(q, 0), 2), 100u);  // Z = 1000 x (1 / 10)
  EXPECT_EQ(Pixel(32, 16), 0x7FFF0000u);   // the line drawn across the screen centre

  // The middle point nearer than the near plane: the two segments touching it are cut there.
  rec.Clear();
  v[2] = {0, 0, -0.5f};
  qvDrawLineExStart(2, kCol, 0);
  qvDrawLine3DExSetStrip(v, 5);
  qvDrawLineExEnd();
  p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].prims.size(), 4u);
  const Prim& cut = p[0].prims[1];  // from (-2, 0, -10) to the near point
  const f32 t = (1.0f - 0.5f) / (10.0f - 0.5f);
  const f32 x_cut = 0.0f + t * (-2.0f - 0.0f);
  EXPECT_EQ(Word(Corner(cut, 1), 0), static_cast<u32>((2048 + 32.0f * x_cut) * 16));
  EXPECT_EQ(Word(Corner(cut, 1), 2), 1000u);  // w = 1 / near
  EXPECT_EQ(Word(Corner(cut, 0), 2), 100u);
  const Prim& whole = p[0].prims[0];
  EXPECT_EQ(Word(Corner(whole, 1), 0), static_cast<u32>((2048 + 32.0f * -2 / 10) * 16));

  // A segment with both ends nearer than the near plane yields nothing.
  rec.Clear();
  QVS_POINT3 both[2] = {{0, 0, -0.5f}, {1, 0, -0.25f}};
  qvDrawLineExStart(2, kCol, 0);
  qvDrawLine3DExSetList(both, 2);
  qvDrawLineExEnd();
  EXPECT_TRUE(rec.Stream().empty());
}

TEST_F(Line, SegmentsReachingTwoThousandAreDropped) {
  struct Case {
    f32 x;
    u32 quads;
  };
  for (const Case& c : {Case{2000.0f, 0}, Case{1999.9f, 1}, Case{-2000.0f, 0}}) {
    SCOPED_TRACE(c.x);
    QVS_POINT3 v[3] = {{0, 0, -32}, {c.x, 0, -32}, {0, 0, -32}};  // sx = x at distance 32
    testsupport::GifRecorder rec;
    qvDrawLineExStart(1, 0xFFFFFFFF, 0);
    qvDrawLine3DExSetList(v, 3);  // one pair; the odd last point is ignored
    qvDrawLineExEnd();
    EXPECT_EQ(CountQuads(Packets(rec)), c.quads);
  }
}

TEST_F(Line, StartAndEndAloneSendNothing) {
  testsupport::GifRecorder rec;
  qvDrawLineExStart(1, 0xFFFFFFFF, 1);
  qvDrawLineExEnd();
  QVS_POINT3 one[1] = {{0, 0, -10}};
  qvDrawLineExStart(1, 0xFFFFFFFF, 1);
  qvDrawLine3DExSetStrip(one, 1);
  qvDrawLineExEnd();
  EXPECT_TRUE(rec.Stream().empty());
}

TEST_F(Line, FogBatchLeavesNearClippedSegmentsUnfogged) {
  qvFogEnable();
  _qv_fog_fa_ = 0;
  _qv_fog_fb_ = 1000;
  QVS_POINT3 v[3] = {{-2, 0, -10}, {2, 0, -20}, {0, 0, -0.5f}};
  testsupport::GifRecorder rec;
  qvDrawLineExStart(1, 0xFFFFFFFF, 1);
  qvDrawLine3DExSetStrip(v, 3);
  qvDrawLineExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].prims.size(), 2u);
  const Prim& fogged = p[0].prims[0];
  EXPECT_EQ(fogged.tag.PRIM(), 0x6Cu);  // translucent, fogged
  EXPECT_EQ(fogged.tag.REG(1), u32{gs::XYZF2});
  EXPECT_EQ(Word(Corner(fogged, 0), 3), 100u * 16);  // F = 1000 / 10, end 0
  EXPECT_EQ(Word(Corner(fogged, 1), 3), 50u * 16);   // end 1 at distance 20
  EXPECT_EQ(Word(Corner(fogged, 0), 2), 100u * 16);  // Z in 12.4
  const Prim& clipped = p[0].prims[1];
  EXPECT_EQ(clipped.tag.PRIM(), 0x4Cu);
  EXPECT_EQ(clipped.tag.REG(1), u32{gs::XYZ2});
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Word(Corner(clipped, c), 3), 0u);
}

TEST_F(Line, TwoDimensionalStripDropsSegmentsOutsideTheGuardBand) {
  // x = -1976 maps to GS X 40 (the screen's left edge is at 2016).
  QVS_POINT2 v[3] = {{-1976, 10}, {10, 10}, {50, 10}};
  testsupport::GifRecorder rec;
  qvDrawLineExStart(1, 0xFF00FF00, 0);
  qvDrawLine2DExSetStrip(v, 5.0f, 3);
  qvDrawLineExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(CountQuads(p), 1u);
  const Prim& q = p[0].prims[0];
  EXPECT_EQ(Word(Corner(q, 0), 0), (2016u + 10) * 16);
  EXPECT_EQ(Word(Corner(q, 0), 1), (2032u + 10 - 1) * 16);
  EXPECT_EQ(Word(Corner(q, 0), 2), 5u);
  EXPECT_EQ(Pixel(30, 10), 0x7F00FF00u);
}

TEST_F(Line, LongBatchIsSentInSeveralPacketsWithEverySegmentOnce) {
  std::vector<QVS_POINT3> v;
  for (int i = 0; i < 400; ++i) {
    v.push_back({i * 0.1f, -1, -10});
    v.push_back({i * 0.1f, 1, -10});
  }
  testsupport::GifRecorder rec;
  qvDrawLineExStart(1, 0xFFFFFFFF, 0);
  qvDrawLine3DExSetList(v.data(), static_cast<int>(v.size()));
  qvDrawLineExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].prims.size(), 168u);
  EXPECT_EQ(p[1].prims.size(), 168u);
  EXPECT_EQ(p[2].prims.size(), 64u);
  u32 last_x = 0;
  int seen = 0;
  for (const Packet& k : p) {
    ASSERT_EQ(k.setup.size(), 2u);  // each packet starts with the header
    for (const Prim& q : k.prims) {
      const u32 x = Word(Corner(q, 0), 0);
      if (seen++ > 0) {
        EXPECT_GT(x, last_x);
      }
      last_x = x;
    }
  }
  EXPECT_EQ(seen, 400);
}

TEST_F(Line, ProjectionStaysWithinTheWorkBuffer) {
  // A work buffer of four records behind which lies a guard area.
  std::vector<f32> buf(4 * 4 + 16, -7.0f);
  qvInit3D(buf.data());
  qvSetLineVertexBufSize(4 * 16);
  std::vector<QVS_POINT3> v;
  for (int i = 0; i < 10; ++i) v.push_back({i * 0.5f - 2, 0, -10});
  testsupport::GifRecorder rec;
  qvDrawLineExStart(1, 0xFFFFFFFF, 0);
  qvDrawLine3DExSetStrip(v.data(), 10);
  qvDrawLineExEnd();
  const std::vector<Packet> p = Packets(rec);
  EXPECT_EQ(CountQuads(p), 9u);  // a strip in pieces still joins every pair of points
  for (size_t k = 16; k < buf.size(); ++k) EXPECT_EQ(buf[k], -7.0f) << k;
  u32 last_x = 0;
  for (const Prim& q : p[0].prims) {
    EXPECT_GT(Word(Corner(q, 1), 0), last_x);
    last_x = Word(Corner(q, 1), 0);
  }
}

}  // namespace
