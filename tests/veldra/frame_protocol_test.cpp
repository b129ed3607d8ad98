// Frames of the rendering layer: the lists of frame n are kicked when frame n+1 begins and the
// store buffers flip; while the GS has not reported FINISH for the lists before, a frame's lists
// are dropped instead. Times come from the system timer, driven here by the manual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "ee/timer.h"
#include "gravenor/gv_system.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "support/gif_recorder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"

namespace {

using veldratest::FrameRunner;

// Bus cycles of n ticks of the system timer (bus clock / 256).
constexpr u64 TicksToCycles(u64 ticks) { return ticks * 256; }

class FrameProtocol : public testing::Test {
 protected:
  // The runner's hardware reset starts the clock; time then moves only when a test moves it.
  void SetUp() override { ee::SetManualClock(true); }
  void TearDown() override { ee::SetManualClock(false); }

  FrameRunner runner;

  // Every frame ends with the debug environment's draw order, rendered with a Z clear through
  // its own screen: 11 opaque and 9 translucent strips after the frame's other orders.
  static constexpr u32 kDebugOpaque = 11;
  static constexpr u32 kDebugTrans = 9;

  static int GsStatus() { return _vdSystemGetIntcWork()->gs_status; }
  static u32 Half(int n) { return _vdSystemBufferGetStoreBuffer(n)->dbIndex; }
  static const QVS_STOREBUFFER1& Current(int n) {
    const QVS_STOREBUFFER* r = _vdSystemBufferGetStoreBuffer(n);
    return r->db[r->dbIndex & 1];
  }
  // Fills the whole screen of the frame being built with one colour (a sprite in its opaque list).
  static void Paint(u32 rgb) {
    constexpr u32 kQwc = 7;
    auto* q = static_cast<u128*>(GvBufferAlloc(kQwc, GV_BUFFER_OPAQUE));
    ASSERT_NE(q, nullptr);
    q[0] = u128{1u | u64{1} << 15 | u64{6} << 60, 0xEEEEEE};  // PACKED A+D x6, EOP
    q[1] = u128{0x30000, gs::TEST_1};                      // depth test ALWAYS
    q[2] = u128{1, gs::PRMODECONT};
    q[3] = u128{6, gs::PRIM};  // sprite
    q[4] = u128{0x80000000u | rgb, gs::RGBAQ};
    q[5] = u128{0, gs::XYZ2};
    q[6] = u128{0xFFF0u | u64{0xFFF0} << 16, gs::XYZ2};
    GvBufferSetRefDirect(q, kQwc, GV_BUFFER_OPAQUE);
  }
  // Pixel (x, y) of the drawing buffer of frame `frame`: odd frames draw into draw0 (page 70),
  // even ones into draw1 (page 0).
  static u32 FramePixel(unsigned frame, u32 x, u32 y) {
    return gs::ReadPixel(gs::PSMCT32, (frame & 1) ? 70 * 32 : 0, 10, x, y) & 0xFFFFFF;
  }
  static void FillFrame(unsigned frame, u32 rgb) {
    for (u32 y = 0; y < 224; ++y) {
      for (u32 x = 0; x < 640; ++x) gs::WritePixel(gs::PSMCT32, (frame & 1) ? 70 * 32 : 0, 10, x, y, rgb);
    }
  }
  // Pixels of frame `frame`'s buffer that are not `rgb` (the debug environment's pixel (0, 0) aside).
  static u32 PixelsNot(unsigned frame, u32 rgb) {
    u32 n = 0;
    for (u32 y = 0; y < 224; ++y) {
      for (u32 x = 0; x < 640; ++x) n += (x || y) && FramePixel(frame, x, y) != rgb;
    }
    return n;
  }

  // FINISH writes that reached the GS.
  static int Finishes(const testsupport::GifRecorder& rec) {
    int n = 0;
    for (const auto& w : veldratest::RegisterWrites(rec.Stream(2))) n += w.first == gs::FINISH;
    return n;
  }
};

TEST_F(FrameProtocol, AFrameWithADrawOrderIsKickedAndFlipped) {
  EXPECT_EQ(GsStatus(), 1);
  EXPECT_EQ(runner.Begin(), 0);  // no texture system is current
  runner.Render();
  runner.End();

  testsupport::GifRecorder rec;
  EXPECT_EQ(runner.Begin(), 0);
  EXPECT_EQ(Finishes(rec), 1);
  EXPECT_EQ(GsStatus(), 3);  // the FINISH interrupt came with the kicked lists
  EXPECT_EQ(Half(0), 1u);
  EXPECT_EQ(Half(1), 1u);
  EXPECT_EQ(Current(0).numStrips, 1u);  // the frame-buffer alpha clear for the next kick
  const VdSystemStatus* s = VdSystemGetStatus();
  // The closed lists: opaque ZBUF, COLCLAMP, FRAME, ZBUF, XYOFFSET, SCISSOR and NEXT; translucent
  // ZBUF, FRAME, ZBUF, XYOFFSET, SCISSOR and NEXT; then the debug environment's order.
  EXPECT_EQ(s->use_strip_opaque, 7u + kDebugOpaque);
  EXPECT_EQ(s->use_strip_trans, 7u + kDebugTrans);
  EXPECT_EQ(s->peak_strip_opaque, 7u + kDebugOpaque);
  EXPECT_GT(s->use_vertex_opaque, 0u);
  runner.End();
  EXPECT_EQ(GsStatus(), 1);
}

TEST_F(FrameProtocol, PeaksKeepTheLargestClosedFrame) {
  // Frame 1: two draw orders. Opaque 2 x (6 tags + NEXT); translucent 5, NEXT, 5, FINISH, RET.
  runner.Begin();
  runner.Render();
  runner.Render();
  runner.End();
  runner.Begin();
  EXPECT_EQ(VdSystemGetStatus()->use_strip_opaque, 14u + kDebugOpaque);
  EXPECT_EQ(VdSystemGetStatus()->use_strip_trans, 13u + kDebugTrans);
  // Frame 2: one draw order after the alpha clear of the flip.
  runner.Render();
  runner.End();
  runner.Begin();
  const VdSystemStatus* s = VdSystemGetStatus();
  EXPECT_EQ(s->use_strip_opaque, 8u + kDebugOpaque);
  EXPECT_EQ(s->use_strip_trans, 7u + kDebugTrans);
  EXPECT_EQ(s->peak_strip_opaque, 14u + kDebugOpaque);
  EXPECT_EQ(s->peak_strip_trans, 13u + kDebugTrans);
  EXPECT_GE(s->peak_vertex_opaque, s->use_vertex_opaque);
  runner.End();
}

TEST_F(FrameProtocol, BusyGsDropsTheNextFrameUntilFinishIsReleased) {
  constexpr u32 kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080;
  runner.Frame(1);
  runner.Begin();  // kicks frame 1's lists; the GS finishes them at once
  runner.Render([] { Paint(kRed); });
  ee::AdvanceBusCycles(TicksToCycles(1000));
  runner.End();
  gs::HoldFinish(true);
  runner.Begin();  // kicks frame 2's lists; the GS has not finished them
  EXPECT_EQ(GsStatus(), 2);
  EXPECT_EQ(PixelsNot(2, kRed), 0u);
  runner.Render([] { Paint(kGreen); });
  runner.End();
  EXPECT_EQ(GsStatus(), 2);
  const u32 dma_count = VdSystemGetStatus()->dma_count;
  const u32 half = Half(0);
  FillFrame(3, kGrey);

  testsupport::GifRecorder rec;
  runner.Begin();  // frame 4 finds the GS busy: frame 3's lists are dropped
  EXPECT_TRUE(rec.Chunks().empty());
  EXPECT_EQ(PixelsNot(3, kGrey), 0u);  // frame 3's picture is never drawn
  EXPECT_EQ(PixelsNot(2, kRed), 0u);
  EXPECT_EQ(GsStatus(), 2);
  EXPECT_EQ(Half(0), half);             // no flip
  EXPECT_EQ(Current(0).numStrips, 0u);  // the half was reset
  EXPECT_EQ(Current(0).numBytes, 0u);
  EXPECT_EQ(Current(1).numStrips, 0u);
  EXPECT_EQ(VdSystemGetStatus()->dma_count, dma_count);

  // The GS finishes frame 2's lists 2000 ticks after their kick.
  ee::AdvanceBusCycles(TicksToCycles(2000));
  gs::HoldFinish(false);
  EXPECT_EQ(GsStatus(), 3);
  runner.Render([] { Paint(kBlue); });
  runner.End();
  EXPECT_EQ(GsStatus(), 1);
  runner.Begin();  // frame 5 kicks frame 4's lists
  EXPECT_EQ(Finishes(rec), 1);
  EXPECT_EQ(PixelsNot(4, kBlue), 0u);
  EXPECT_EQ(PixelsNot(3, kGrey), 0u);
  EXPECT_NE(Half(0), half);
  // 2000 ticks at 585937 Hz: 3413 microseconds.
  EXPECT_EQ(VdSystemGetStatus()->dma_count, 3413u);
}

TEST_F(FrameProtocol, AFrameWithOnlyTheDebugEnvironmentKicksItsOrderAndPublishesItsTime) {
  runner.Begin();
  ee::AdvanceBusCycles(TicksToCycles(10000));
  runner.End();
  testsupport::GifRecorder rec;
  runner.Begin();
  EXPECT_EQ(Finishes(rec), 1);
  EXPECT_EQ(GsStatus(), 3);
  EXPECT_EQ(Half(0), 1u);
  // 10000 ticks at 585937 Hz: 17066 microseconds, from the end of frame 1's begin to its end.
  EXPECT_EQ(VdSystemGetStatus()->cpu_count, 17066u);
  runner.End();
  ee::AdvanceBusCycles(TicksToCycles(500));  // time between frames is not counted
  runner.Begin();
  EXPECT_EQ(VdSystemGetStatus()->cpu_count, 0u);
}

TEST_F(FrameProtocol, OddFramesSaveDraw0sOffsetAndEvenFramesDraw1s) {
  const u64 draw0 = runner.DBuff().draw0.xyoffset1.v;
  const u64 draw1 = runner.DBuff().draw1.xyoffset1.v;
  ASSERT_NE(draw0, draw1);
  runner.Begin();
  EXPECT_EQ(_vdSystemBufferGetXyOffset(), draw0);
  runner.End();
  runner.Begin();
  EXPECT_EQ(_vdSystemBufferGetXyOffset(), draw1);
  _vdSystemBufferSetXyOffset(0x1234);
  EXPECT_EQ(_vdSystemBufferGetXyOffset(), 0x1234u);
  runner.End();
  // Without a record there is nothing to save: the half opened now keeps the offset of frame 1,
  // though an even frame would save draw1's.
  EXPECT_EQ(VdSystemBeginFrame(nullptr, 4), 0);
  EXPECT_EQ(_vdSystemGetSceGsDBuff(), nullptr);
  EXPECT_EQ(_vdSystemGetFrameCount(), 4u);
  EXPECT_EQ(_vdSystemBufferGetXyOffset(), draw0);
  VdSystemEndFrame();
}

TEST_F(FrameProtocol, BeginCopiesTheRecord) {
  runner.Begin();
  sceGsDBuff* copy = _vdSystemGetSceGsDBuff();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &runner.DBuff());
  EXPECT_EQ(std::memcmp(copy, &runner.DBuff(), sizeof(sceGsDBuff)), 0);
  EXPECT_EQ(_vdSystemGetFrameCount(), 1u);
  runner.End();
}

TEST(VdSystemStartUp, ParametersAndInterrupt) {
  FrameRunner runner;
  EXPECT_FLOAT_EQ(VdSystemGetFramePerSecond(), 60.0f);
  EXPECT_EQ(VdSystemGetFrameChangeCount(), 1u);
  EXPECT_FLOAT_EQ(VdSystemGetScreenWidth(), 640.0f);
  EXPECT_FLOAT_EQ(VdSystemGetScreenHeight(), 448.0f);
  EXPECT_EQ(sceGsGetIMR() & gs::IMR_FINISHMSK, 0u);  // FINISH events interrupt
  EXPECT_EQ(_vdSystemGetContext()->enable_fog, 0);
}

}  // namespace
