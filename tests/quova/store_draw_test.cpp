// Store buffers drawing through the software GS: register settings and a sprite display list in
// the opaque buffer, started on the GIF or VIF1 channel, leave the expected pixels in the frame.
#include <gtest/gtest.h>

#include <initializer_list>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gs/gs.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xemal2.h"
#include "quova/zgPS2.h"

namespace {

constexpr u32 kW = 64, kH = 32;
constexpr u32 kColor = 0x80604020;  // A B G R
constexpr u32 kX0 = 8, kY0 = 4, kX1 = 24, kY1 = 12;

// A sprite display list in the scratchpad: END tag, PACKED GIF tag with PRIM, then RGBAQ and
// two XYZ2 vertices (12.4 fixed point).
void BuildRectangle() {
  auto* q = static_cast<u128*>(ee::Scratchpad());
  q[0] = u128{dma::Tag::Make(dma::kEnd, 4), 0};
  const u64 prim = gs::kSprite;
  q[1] = u128{1 | u64{1} << 15 | u64{1} << 46 | prim << 47 | u64{3} << 60,
              gs::RGBAQ | u64{gs::XYZ2} << 4 | u64{gs::XYZ2} << 8};
  q[2] = u128{(kColor & 0xFF) | u64{(kColor >> 8) & 0xFF} << 32, ((kColor >> 16) & 0xFF) | u64{kColor >> 24} << 32};
  q[3] = u128{(kX0 << 4) | u64{kY0 << 4} << 32, 0};
  q[4] = u128{(kX1 << 4) | u64{kY1 << 4} << 32, 0};
}

TEST(StoreDraw, RectangleLeavesItsPixels) {
  for (int ch : {2, 1}) {
    SCOPED_TRACE(ch);
    gs::Reset();
    dma::Reset();
    ZPS.db.draw0.zbuf1.v = 0x8C | u64{1} << 24;  // Z buffer clear of the frame
    static QVS_STOREBUFFER rec[2];
    qvInitStoreBuffer(rec, 2);
    qvSetStoreBufferDmaChannel(ch);
    std::vector<u8> mem(qvStoreBufferWorkSize(64, 32, 2));
    ASSERT_EQ(qvOpenStoreBuffer(0, mem.data(), 64, 32, 2, static_cast<u32>(mem.size())), 0);
    qvSetCurrentStoreBuffer(0, -1);

    qvSetStoreBufferContextEx(gs::FRAME_1, u64{kW / 64} << 16, 2);  // FBP 0, PSMCT32
    qvSetStoreBufferContextEx(gs::XYOFFSET_1, 0, 2);
    qvSetStoreBufferContextEx(gs::SCISSOR_1, (kW - 1) << 16 | u64{kH - 1} << 48, 2);
    qvSetStoreBufferContextEx(gs::TEST_1, 0x30000, 2);  // Z test ALWAYS
    qvSetStoreBufferContextEx(gs::PRMODECONT, 1, 2);
    BuildRectangle();
    qvSendDisplayList(ee::Scratchpad(), 0);
    qvWaitDisplayList(0);
    for (u32 y = 0; y < kH; ++y) {
      for (u32 x = 0; x < kW; ++x) ASSERT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 1, x, y), 0u);
    }

    qvDrawStoreBuffer(0);
    EXPECT_STREQ(dma::LastFault(), "");
    for (u32 y = 0; y < kH; ++y) {
      for (u32 x = 0; x < kW; ++x) {
        const bool in = x >= kX0 && x < kX1 && y >= kY0 && y < kY1;
        EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 1, x, y), in ? kColor : 0u) << x << "," << y;
      }
    }
    // The closing Z-mask packet leaves Z writes on.
    EXPECT_EQ(gs::ReadRegister(gs::ZBUF_1), 0x8Cu | u64{1} << 24);
    qvDisposeStoreBuffer(0);
    qvExitStoreBuffer();
  }
}

TEST(StoreDraw, RegistersWithoutABufferAreWrittenAtOnce) {
  gs::Reset();
  dma::Reset();
  static QVS_STOREBUFFER rec[1];
  qvInitStoreBuffer(rec, 1);
  zgSetGsRegister(gs::TEST_1, 0x30001);
  EXPECT_EQ(gs::ReadRegister(gs::TEST_1), 0x30001u);
  qvSetStoreBufferContext(gs::SCISSOR_1, 0x001F0000003Fu << 0);
  EXPECT_EQ(gs::ReadRegister(gs::SCISSOR_1), 0x001F0000003Fu);
  _tagXKPACKEDARGB c;
  c.dwPacked = 0x00112233;
  EXPECT_EQ(xkSetFogTableColor(c), XKSTATUS_SUCCESS);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0x332211u);
  qvExitStoreBuffer();
}

}  // namespace
