// 2D polygon builders through the software GS: strip splitting, pixels, vertex words of both
// builders, the guard band, fog, room checks and batches without a strip.
#include <gtest/gtest.h>

#include <vector>

#include "support/quova/immediate_gs.h"
#include "quova/qv_graphics_ex.h"
#include "quova/xpsContext.h"

namespace {

using namespace immtest;

class Poly2D : public ::testing::Test {
 protected:
  void SetUp() override { SetUpGs(); }
};

TEST_F(Poly2D, LongStripSplitsIntoPacketsAndDrawsTheWholeBand) {
  constexpr u32 kCol = 0xFF204080;  // A R G B
  std::vector<QVS_POLYGON_VTX> v(250);
  for (int j = 0; j < 250; ++j) v[j] = {1.0f + (j / 2) * (60.0f / 124.0f), (j & 1) ? 24.0f : 8.0f, 100.0f, kCol};
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v.data(), 250);
  qvDrawPolygon2DExEnd();

  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 3u);
  const u32 nloop[3] = {100, 100, 54};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(p[i].prims.size(), 1u);
    const gs::GifTag& t = p[i].prims[0].tag;
    EXPECT_EQ(t.NLOOP(), nloop[i]);
    EXPECT_EQ(t.PRIM(), 0x0Cu);
    EXPECT_TRUE(t.PRE());
    EXPECT_EQ(t.NREG(), 2u);
    EXPECT_EQ(t.REG(0), u32{gs::RGBAQ});
    EXPECT_EQ(t.REG(1), u32{gs::XYZ2});
    EXPECT_TRUE(t.EOP());
    // Header: ALPHA_1 = 0x44 and the opaque pixel test on TEST_1.
    ASSERT_EQ(p[i].setup.size(), 2u);
    EXPECT_EQ(p[i].setup[0].hi, u64{gs::ALPHA_1});
    EXPECT_EQ(p[i].setup[0].lo, 0x44u);
    EXPECT_EQ(p[i].setup[1].hi, u64{gs::TEST_1});
    EXPECT_EQ(p[i].setup[1].lo, 0x50002u);
  }
  // Each new packet starts with the last two vertices of the one before.
  for (int i = 1; i < 3; ++i) {
    const auto& prev = p[i - 1].prims[0].data;
    const auto& cur = p[i].prims[0].data;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(cur[k].lo, prev[prev.size() - 4 + k].lo) << i << "," << k;
      EXPECT_EQ(cur[k].hi, prev[prev.size() - 4 + k].hi) << i << "," << k;
    }
  }
  // The band is filled without a gap at the splits; nothing is drawn above or below it.
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; ++x) {
      if (y >= 10 && y <= 22 && x >= 3 && x <= 59) {
        ASSERT_EQ(Pixel(x, y), 0x7F804020u) << x << "," << y;
      } else if (y < 7 || y > 25 || x > 62) {
        ASSERT_EQ(Pixel(x, y), 0u) << x << "," << y;
      }
    }
  }
}

TEST_F(Poly2D, VertexWordsOfBothBuilders) {
  _qv_screen_ps2_.w = 640;
  _qv_ps2_adjx2_ = 2048;
  _qv_ps2_adjy2_ = 2048;
  QVS_POLYGON_VTX pv[3] = {{0, 0, 7.9f, 0x80FF4020}, {10, 0, 1, 0x80FF4020}, {0, 10, 1, 0x80FF4020}};
  QVS_TEXTURE_VTX tv[3] = {{0, 0, 0.5f, 0.25f, 1.0f, 0x80FF4020}, {10, 0, 1, 0, 0, 0}, {0, 10, 1, 0, 0, 0}};
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(1);
  qvDrawPolygon2DExSetData(pv, 3);
  qvDrawPolygon2DExEnd();
  qvDrawTexture2DExStart(1);
  qvDrawTexture2DExSetData(tv, 3);
  qvDrawTexture2DExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 2u);

  const Prim& a = p[0].prims.at(0);
  EXPECT_EQ(a.tag.PRIM(), 0x4Cu);  // translucent
  EXPECT_EQ(p[0].setup.at(1).lo, 0x5000Du);
  const u128& rgba = a.data[0];
  EXPECT_EQ(Word(rgba, 0), 255u);
  EXPECT_EQ(Word(rgba, 1), 64u);
  EXPECT_EQ(Word(rgba, 2), 32u);
  EXPECT_EQ(Word(rgba, 3), 64u);
  EXPECT_EQ(Word(a.data[1], 0), 1728u * 16);
  EXPECT_EQ(Word(a.data[1], 2), 7u);  // Z truncated

  const Prim& t = p[1].prims.at(0);
  EXPECT_EQ(t.tag.PRIM(), 0x5Cu);
  EXPECT_EQ(t.tag.NREG(), 3u);
  EXPECT_EQ(t.tag.REG(0), u32{gs::ST});
  EXPECT_FLOAT_EQ(FloatOf(t.data[0], 0), 0.125f);
  EXPECT_FLOAT_EQ(FloatOf(t.data[0], 1), 0.5f);
  EXPECT_FLOAT_EQ(FloatOf(t.data[0], 2), 0.5f);
  EXPECT_EQ(Word(t.data[1], 0), 127u);
  EXPECT_EQ(Word(t.data[1], 1), 32u);
  EXPECT_EQ(Word(t.data[1], 2), 16u);
  EXPECT_EQ(Word(t.data[1], 3), 64u);
  // The textured packet carries the context: texture function 0, RGBA for translucency, the test.
  bool test_seen = false;
  for (const u128& q : p[1].setup) test_seen |= q.hi == gs::TEST_1 && q.lo == 0x5000D;
  EXPECT_TRUE(test_seen);
}

TEST_F(Poly2D, VertexOutsideTheGuardBandDisablesOnlyItsTriangles) {
  std::vector<QVS_POLYGON_VTX> v(6);
  for (int j = 0; j < 6; ++j) v[j] = {10.0f + 4 * j, (j & 1) ? 20.0f : 10.0f, 1, 0xFFFFFFFF};
  v[2].x = -2000.0f;  // maps below X 48
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v.data(), 6);
  qvDrawPolygon2DExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  const u32 adc[6] = {0, 0, 0x8000, 0x8000, 0x8000, 0};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(Word(p[0].prims[0].data[2 * j + 1], 3), adc[j]) << j;
}

TEST_F(Poly2D, GuardBandFlagsCarryAcrossASplit) {
  // Vertex 99 is outside and is the last vertex of the first packet; the second packet repeats
  // 98 and 99, so its first four vertices belong to triangles with vertex 99 and the fifth not.
  std::vector<QVS_POLYGON_VTX> v(103);
  for (int j = 0; j < 103; ++j) v[j] = {10.0f + 0.25f * j, (j & 1) ? 20.0f : 10.0f, 1, 0xFFFFFFFF};
  v[99].x = -2000.0f;
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v.data(), 103);
  qvDrawPolygon2DExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 2u);
  ASSERT_EQ(p[1].prims.at(0).tag.NLOOP(), 5u);
  const u32 first[3] = {0, 0, 0x8000};  // vertices 97, 98, 99 of the first packet
  for (int j = 0; j < 3; ++j) EXPECT_EQ(Word(p[0].prims[0].data[2 * (97 + j) + 1], 3), first[j]) << j;
  const u32 second[5] = {0x8000, 0x8000, 0x8000, 0x8000, 0};  // vertices 98 to 102
  for (int j = 0; j < 5; ++j) EXPECT_EQ(Word(p[1].prims[0].data[2 * j + 1], 3), second[j]) << j;
}

TEST_F(Poly2D, FogWordsAreClamped) {
  qvFogEnable();
  _qv_fog_fa_ = 0;
  _qv_fog_fb_ = 1;
  QVS_POLYGON_VTX v[3] = {{10, 10, 300, 0}, {20, 10, -3, 0}, {10, 20, 100.5f, 0}};
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 3);
  qvDrawPolygon2DExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  const Prim& a = p[0].prims[0];
  EXPECT_EQ(a.tag.PRIM(), 0x2Cu);
  EXPECT_EQ(a.tag.REG(1), u32{gs::XYZF2});
  EXPECT_EQ(Word(a.data[1], 3), 255u * 16);
  EXPECT_EQ(Word(a.data[3], 3), 0u);
  EXPECT_EQ(Word(a.data[5], 3), 100u * 16);
  EXPECT_EQ(Word(a.data[5], 2), 1608u);  // Z in 12.4
}

TEST_F(Poly2D, BatchesWithoutAStripSendNothing) {
  QVS_POLYGON_VTX v[64] = {};
  for (auto& x : v) x = {10, 10, 1, 0};
  QVS_TEXTURE_VTX t[3] = {};
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExEnd();
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 0);  // no vertices: nothing appended
  qvDrawPolygon2DExEnd();
  qvDrawTexture2DExStart(0);
  qvDrawTexture2DExEnd();
  EXPECT_TRUE(rec.Stream().empty());

  // A batch sent earlier leaves no tag behind for the next empty batch.
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 3);
  qvDrawPolygon2DExEnd();
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExEnd();
  EXPECT_EQ(Packets(rec).size(), 1u);

  // A call whose room claim exceeds the scratchpad ends the batch first: right after Start that
  // sends nothing; after a strip it sends the strip alone.
  rec.Clear();
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 64);
  qvDrawPolygon2DExEnd();
  EXPECT_EQ(Packets(rec).size(), 1u);
  rec.Clear();
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 3);
  qvDrawPolygon2DExSetData(v, 63);
  qvDrawPolygon2DExEnd();
  EXPECT_EQ(Packets(rec).size(), 1u);  // 63 still fits
  rec.Clear();
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 3);
  qvDrawPolygon2DExSetData(v, 64);
  qvDrawPolygon2DExEnd();
  const std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].prims.size(), 1u);
  EXPECT_EQ(p[0].prims[0].tag.NLOOP(), 3u);

  rec.Clear();
  qvDrawTexture2DExStart(0);
  qvDrawTexture2DExSetData(t, 3);
  std::vector<QVS_TEXTURE_VTX> many(22);
  qvDrawTexture2DExSetData(many.data(), 22);
  qvDrawTexture2DExEnd();
  EXPECT_EQ(Packets(rec).size(), 2u);
}

// A texture selection marks its registers for the next packet; a textured batch that sends
// nothing, or one whose first strip does not fit after its head, must not lose them.
TEST_F(Poly2D, TexturedBatchesKeepTheSelectedTextureRegisters) {
  // A mipmapped 64 x 64 PSMCT32 texture, bilinear, clamped in U, blend row 1.
  QVS_TEXSURFACE surf{};
  surf.BitDepth = 0;
  surf.nWidth = surf.nHeight = 64;
  surf.lWidth = surf.lHeight = 6;
  surf.nSize = 1;
  surf.pSurface = 0x1000;
  surf.MipLevel = 2;
  surf.Miptbp1 = 0x0004000000041100ull;
  surf.Miptbp2 = 0x0004000000041200ull;
  const u32 tsp = (1u << 26) | (2u << 15) | (1u << 13);
  // The registers the GS must receive: TEX1 MXL 2 MMAG/MMIN linear, CLAMP WMS 1, the MIPTBP
  // pair as given, ALPHA of blend row 1.
  struct Want {
    u64 addr, data;
  };
  std::vector<Want> want;
  auto Select = [&] {
    xpsSetTextureCxt(&surf, tsp, 0, 0);
    want.clear();
    for (int i : {XPS_REG_TEX1, XPS_REG_CLAMP, XPS_REG_MIPTBP1, XPS_REG_MIPTBP2, XPS_REG_ALPHA})
      want.push_back({xps_current_ctx_main->reg[i].addr, xps_current_ctx_main->reg[i].data});
  };
  auto ExpectSent = [&](const Packet& p) {
    for (const Want& w : want) {
      bool seen = false;
      for (const u128& q : p.setup) seen |= q.hi == w.addr && q.lo == w.data;
      EXPECT_TRUE(seen) << std::hex << "register 0x" << w.addr << " = 0x" << w.data;
    }
  };
  QVS_TEXTURE_VTX t[3] = {{10, 10, 1, 0, 0, 0x80808080}, {20, 10, 1, 1, 0, 0x80808080}, {10, 20, 1, 0, 1, 0x80808080}};
  Select();
  EXPECT_EQ(want[0].addr, u64{gs::TEX1_1});
  EXPECT_EQ(want[1].data, 1u);  // WMS clamp, WMT repeat
  EXPECT_EQ(want[2].data, surf.Miptbp1);
  testsupport::GifRecorder rec;
  qvDrawTexture2DExStart(0);
  qvDrawTexture2DExEnd();
  qvDrawTexture2DExStart(0);
  qvDrawTexture2DExSetData(t, 3);
  qvDrawTexture2DExEnd();
  std::vector<Packet> p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  ExpectSent(p[0]);

  // The first call of the batch claims more room than the scratchpad has: the empty head is
  // dropped and the strip goes in a new packet that must carry the registers.
  Select();
  rec.Clear();
  std::vector<QVS_TEXTURE_VTX> many(22, t[0]);
  qvDrawTexture2DExStart(0);
  qvDrawTexture2DExSetData(many.data(), 22);
  qvDrawTexture2DExEnd();
  p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  ExpectSent(p[0]);

  // A batch started again before its end, with an untextured batch in between that reuses the
  // scratchpad: the first head was never sent.
  Select();
  rec.Clear();
  qvDrawTexture2DExStart(0);
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExEnd();
  qvDrawTexture2DExStart(0);
  qvDrawTexture2DExSetData(t, 3);
  qvDrawTexture2DExEnd();
  p = Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  ExpectSent(p[0]);
}

}  // namespace
