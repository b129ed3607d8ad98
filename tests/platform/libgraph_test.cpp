// The GS library stand-in: the double-buffer record's default set-up, the half-pixel offset, the
// swap that shows one buffer and clears the other on the software GS, and the v-blank calls.
#include <gtest/gtest.h>

#include <cstring>

#include "support/display_check.h"
#include "dma/dma.h"
#include "ee/kernel.h"
#include "gs/gs.h"
#include "gs/libgraph.h"

namespace {

constexpr u32 kBlocksPerPage = 32;

class LibGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::ResetKernel();
    dma::Reset();
    gs::Reset();
    sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  }
  void TearDown() override { sceGsSyncVCallback(nullptr); }
};

TEST_F(LibGraph, DefaultDoubleBufferOfTheGame) {
  static sceGsDBuff db;
  sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_CLEAR);

  // 640 x 224 in 32-bit pages of 64 x 32: 10 x 7 = 70 pages a buffer, Z after both.
  EXPECT_EQ(db.disp[0].dispfb.FBP(), 0u);
  EXPECT_EQ(db.disp[1].dispfb.FBP(), 70u);
  EXPECT_EQ(db.disp[0].dispfb.FBW(), 10u);
  EXPECT_EQ(db.draw0.frame1.FBP(), 70u);  // buffer 1 is drawn while buffer 0 is shown
  EXPECT_EQ(db.draw1.frame1.FBP(), 0u);
  EXPECT_EQ(db.draw0.zbuf1.ZBP(), 140u);
  EXPECT_EQ(db.draw0.zbuf1.PSM(), 1u);
  EXPECT_EQ(db.draw0.test1.ZTE(), 1u);
  EXPECT_EQ(db.draw0.test1.ZTST(), 3u);
  EXPECT_EQ(db.draw0.xyoffset1.OFX(), (2048u - 320u) << 4);
  EXPECT_EQ(db.draw0.xyoffset1.OFY(), (2048u - 112u) << 4);
  EXPECT_EQ(db.draw0.scissor1.SCAX1(), 639u);
  EXPECT_EQ(db.draw0.scissor1.SCAY1(), 223u);
  EXPECT_EQ(db.draw0.frame1addr, 0x4Cu);
  EXPECT_EQ(db.draw0.test1addr, 0x47u);

  // The clear sprite covers the buffer round the default offset.
  EXPECT_EQ(db.clear0.prim.PRIM(), 6u);
  EXPECT_EQ(db.clear0.xyz2a.Y(), (2048u - 112u) << 4);
  EXPECT_EQ(db.clear0.xyz2b.Y(), (2048u + 112u) << 4);
  EXPECT_EQ(db.clear0.xyz2b.X() - db.clear0.xyz2a.X(), 640u << 4);
  EXPECT_EQ(db.clear0.rgbaq.Q(), 0x3F800000u);

  // Draw environment and clear in one PACKED A+D packet.
  EXPECT_EQ(db.giftag0.NLOOP(), 14u);
  EXPECT_EQ(db.giftag0.EOP(), 1u);
  EXPECT_EQ(db.giftag0.NREG(), 1u);
  EXPECT_EQ(db.giftag0.hi, 0xEu);

  // NTSC interlaced display, 4 dots a pixel.
  EXPECT_EQ(db.disp[0].display.DX(), 636u);
  EXPECT_EQ(db.disp[0].display.DY(), 50u);
  EXPECT_EQ(db.disp[0].display.MAGH(), 3u);
  EXPECT_EQ(db.disp[0].display.DW(), 2559u);
  EXPECT_EQ(db.disp[0].display.DH(), 447u);
  EXPECT_EQ(db.disp[0].smode2.INT(), 1u);
  EXPECT_EQ(db.disp[0].smode2.FFMD(), 1u);

  sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_NOCLEAR);
  EXPECT_EQ(db.giftag0.NLOOP(), 8u);
}

TEST_F(LibGraph, SixteenBitBuffersUseTallerPages) {
  static sceGsDBuff db;
  sceGsSetDefDBuff(&db, SCE_GS_PSMCT16, 640, 224, SCE_GS_ZNOUSE, SCE_GS_PSMZ16, SCE_GS_CLEAR);
  EXPECT_EQ(db.disp[1].dispfb.FBP(), 40u);  // 10 x 4 pages of 64 x 64
  EXPECT_EQ(db.draw0.zbuf1.ZBP(), 80u);
  EXPECT_EQ(db.draw0.dthe.DTHE(), 1u);
  EXPECT_EQ(db.draw0.zbuf1.ZMSK(), 1u);      // no Z test: Z writes masked
  EXPECT_EQ(db.draw0.test1.ZTST(), 1u);      // ALWAYS
}

TEST_F(LibGraph, HalfOffsetMovesTheOddFieldHalfALine) {
  static sceGsDBuff db;
  sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  sceGsSetHalfOffset(&db.draw1, 2048, 2040, 0);
  EXPECT_EQ(db.draw1.xyoffset1.OFX(), 1728u << 4);
  EXPECT_EQ(db.draw1.xyoffset1.OFY(), 1928u << 4);
  sceGsSetHalfOffset(&db.draw1, 2048, 2040, 1);
  EXPECT_EQ(db.draw1.xyoffset1.OFY(), (1928u << 4) + 8);
}

TEST_F(LibGraph, SwapShowsOneBufferAndClearsTheOther) {
  static sceGsDBuff db;
  sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  db.clear0.rgbaq.set_R(0x20);
  db.clear0.rgbaq.set_G(0x40);
  db.clear0.rgbaq.set_B(0x60);
  db.clear1.rgbaq.set_R(0x11);
  const u32 bp1 = 70 * kBlocksPerPage;

  // Id 0: buffer 0 shown, buffer 1 cleared through the draw environment of context 1.
  EXPECT_EQ(sceGsSwapDBuff(&db, 0), 0);
  EXPECT_EQ(gs::GetDispfb(2), db.disp[0].dispfb.v);
  EXPECT_EQ(gs::GetDisplay(2), db.disp[0].display.v);
  EXPECT_EQ(gs::GetPmode(), db.disp[0].pmode.v);
  EXPECT_EQ(gs::ReadRegister(0x4C), db.draw0.frame1.v);
  for (u32 y : {0u, 111u, 223u}) {
    for (u32 x : {0u, 320u, 639u}) {
      EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, bp1, 10, x, y), 0x00604020u) << x << "," << y;
      EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 10, x, y), 0u);
    }
  }
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, bp1, 10, 0, 224), 0u);  // below the buffer: untouched

  // Id 1: buffer 1 shown, the cleared one; the whole picture is the clear colour.
  EXPECT_EQ(sceGsSwapDBuff(&db, 1), 1);
  EXPECT_EQ(gs::GetDispfb(2), db.disp[1].dispfb.v);
  gs::Image image;
  ASSERT_TRUE(gs::ReadDisplay(&image));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 448u);
  EXPECT_EQ(testsupport::PixelsNotOfColour(image, 0x20, 0x40, 0x60), 0u);
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 10, 5, 5), 0x11u);
}

int g_vsync_calls = 0;
int g_vsync_cause = -1;
int CountVSync(int cause) {
  ++g_vsync_calls;
  g_vsync_cause = cause;
  return 0;
}
int OtherVSync(int) { return 0; }

TEST_F(LibGraph, VSyncCallbackRunsAtEachVBlank) {
  g_vsync_calls = 0;
  EXPECT_EQ(sceGsSyncVCallback(CountVSync), nullptr);
  sceGsSyncV(0);
  sceGsSyncV(0);
  EXPECT_EQ(g_vsync_calls, 2);
  EXPECT_EQ(g_vsync_cause, INTC_VBLANK_S);
  // Replacing returns the old handler and removes it from the chain.
  EXPECT_EQ(sceGsSyncVCallback(OtherVSync), CountVSync);
  sceGsSyncV(0);
  EXPECT_EQ(g_vsync_calls, 2);
  EXPECT_EQ(sceGsSyncVCallback(nullptr), OtherVSync);
}

TEST_F(LibGraph, SyncVReportsTheFieldShown) {
  const int a = sceGsSyncV(0);
  EXPECT_EQ(a, (gs::ReadCsr() & gs::CSR_FIELD) ? 1 : 0);
  const int b = sceGsSyncV(0);
  EXPECT_EQ(b, 1 - a);  // interlaced fields alternate
  EXPECT_EQ(b, (gs::ReadCsr() & gs::CSR_FIELD) ? 1 : 0);
}

TEST_F(LibGraph, ResetGraphSetsTheOutputMode) {
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_NOINTERLACE, SCE_GS_PAL, SCE_GS_FIELD);
  EXPECT_EQ(gs::GetSmode2() & 3, 0u);
  EXPECT_EQ(ee::GetVideoMode(), ee::VideoMode::kPal);
  static sceGsDBuff db;
  sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 256, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  EXPECT_EQ(db.disp[0].display.DH(), 255u);
  EXPECT_EQ(db.disp[0].display.DX(), 656u);
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  EXPECT_EQ(gs::GetSmode2() & 3, 3u);
  EXPECT_EQ(ee::GetVideoMode(), ee::VideoMode::kNtsc);
}

}  // namespace
