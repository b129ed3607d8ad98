// Particle polygons through the software GS: batch splitting, depth and screen rejection, the
// fixed screen size, colour words, pixels and empty batches.
#include <gtest/gtest.h>

#include <vector>

#include "support/quova/immediate_gs.h"
#include "quova/qv_graphics_ex.h"

namespace {

using namespace immtest;

// Sends particle batches through the polygon calls and checks both the recorded GS packets and the
// pixels left behind. Draw wraps one Start, DrawPolygon, End sequence and returns its packets, so
// a batch whose only point is rejected shows up as an empty list. The fixture prepares the
// software GS and owns the matrix stack, 32 levels of 64 bytes plus 31 spare bytes for alignment,
// so the buffer outlives the draws.
class Particle : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpGs();
    qvInitMatrix(stack_.data(), 32);
  }
  std::vector<u8> stack_ = std::vector<u8>(64 * 32 + 31);
};

std::vector<Packet> Draw(std::vector<QVS_POINT3> pts, f32 h, u32 col = 0xFF204060) {
  testsupport::GifRecorder rec;
  qvPtclPolygonStart(col);
  qvPtclDrawPolygon(pts.data(), static_cast<int>(pts.size()), h);
  qvPtclPolygonEnd();
  return Packets(rec);
}

TEST_F(Particle, SixHundredPointsGoOutInThreePackets) {
  std::vector<QVS_POINT3> pts;
  // The points all lie at distance 10 close to the view axis, so none is rejected and the counts
  // show splitting alone: 291 + 291 + 18 = 600.
  for (int i = 0; i < 600; ++i) pts.push_back({(i % 20) * 0.1f, (i / 20) * 0.01f, -10});
  const std::vector<Packet> p = Draw(pts, 0.5f);
  ASSERT_EQ(p.size(), 3u);
  const u32 counts[3] = {291, 291, 18};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(p[i].setup.size(), 1u);
    EXPECT_EQ(p[i].setup[0].hi, u64{gs::ALPHA_1});
    EXPECT_EQ(p[i].setup[0].lo, 0x44u);
    ASSERT_EQ(p[i].prims.size(), 1u);
    const gs::GifTag& t = p[i].prims[0].tag;
    EXPECT_EQ(t.NLOOP(), counts[i]);
    EXPECT_TRUE(t.EOP());
    EXPECT_TRUE(t.PRE());
    // Primitive type 6 is a sprite, and 8 is the Gouraud bit. One loop is one particle: a colour
    // and two corners.
    EXPECT_EQ(t.PRIM(), 0x0Eu);
    EXPECT_EQ(t.NREG(), 3u);
    EXPECT_EQ(t.REG(0), u32{gs::RGBAQ});
    EXPECT_EQ(t.REG(2), u32{gs::XYZ2});
  }
}

TEST_F(Particle, DepthAndScreenLimits) {
  struct Case {
    const char* what;
    QVS_POINT3 p;
    bool drawn;
  };
  // Both depth limits are inclusive. With h = 1 the square extends one pixel from its centre, so
  // 1999.5 reaches 2000.5 and is dropped. Screen Y runs downward, so a positive y tests the
  // negative side.
  const Case cases[] = {
      {"at the near distance", {0, 0, -1}, true},
      {"at the far distance", {0, 0, -1000}, true},
      {"nearer than near", {0, 0, -0.99f}, false},
      {"beyond far", {0, 0, -1000.5f}, false},
      {"square reaching 2000.5", {1999.5f, 0, -32}, false},  // sx = x at distance 32
      {"square reaching 1999.5", {1998.5f, 0, -32}, true},
      {"square reaching -2000.5", {0, 1999.5f, -32}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Packet> p = Draw({c.p}, 1.0f);
    EXPECT_EQ(p.size(), c.drawn ? 1u : 0u);
  }
}

TEST_F(Particle, SizeOnScreenIsFixedAndColourWordsHalveAlpha) {
  const std::vector<Packet> p = Draw({{1, 0, -10}, {1, 0, -100}}, 1.5f);
  ASSERT_EQ(p.size(), 1u);
  const Prim& q = p[0].prims[0];
  ASSERT_EQ(q.data.size(), 6u);
  for (int k = 0; k < 2; ++k) {
    const u128& rgbaq = q.data[3 * k];
    EXPECT_EQ(Word(rgbaq, 0), 0x20u);
    EXPECT_EQ(Word(rgbaq, 1), 0x40u);
    EXPECT_EQ(Word(rgbaq, 2), 0x60u);
    EXPECT_EQ(Word(rgbaq, 3), 0x7Fu);
    const u128& a = q.data[3 * k + 1];
    const u128& b = q.data[3 * k + 2];
    // The subtraction is unsigned, so it also proves the corner order: swapped corners would wrap
    // to a huge value.
    EXPECT_EQ(Word(b, 0) - Word(a, 0), 3u * 16) << k;  // 2h pixels, whatever the distance
    EXPECT_EQ(Word(b, 1) - Word(a, 1), 3u * 16) << k;
    EXPECT_EQ(Word(a, 3), 0u);
  }
  EXPECT_EQ(Word(q.data[1], 2), 100u);  // Z = 1000 / 10
  EXPECT_EQ(Word(q.data[4], 2), 10u);
}

TEST_F(Particle, SquareLeavesItsPixels) {
  Draw({{0, 0, -10}}, 2.0f);
  for (u32 y = 12; y < 20; ++y) {
    for (u32 x = 28; x < 36; ++x) {
      // The centre maps to (32, 16) and h = 2 covers 30 to 33 by 14 to 17; the right and bottom
      // edges are excluded.
      const bool in = x >= 30 && x < 34 && y >= 14 && y < 18;
      EXPECT_EQ(Pixel(x, y), in ? 0x7F604020u : 0u) << x << "," << y;
    }
  }
}

TEST_F(Particle, EmptyBatchesSendNothing) {
  testsupport::GifRecorder rec;
  qvPtclPolygonStart(0xFFFFFFFF);
  qvPtclPolygonEnd();
  qvPtclPolygonStart(0xFFFFFFFF);
  qvPtclDrawPolygon(nullptr, 0, 1.0f);
  QVS_POINT3 behind = {0, 0, 5};
  qvPtclDrawPolygon(&behind, 1, 1.0f);
  qvPtclPolygonEnd();
  EXPECT_TRUE(rec.Stream().empty());
}

}  // namespace
