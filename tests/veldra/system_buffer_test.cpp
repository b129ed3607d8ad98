// The system buffer: its size and layout, the draw work, the frame's DMA chain through the
// software GS, and the overrun stops.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gravenor/gv_system.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "support/gif_recorder.h"
#include "support/kd_death.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_system_buffer.h"

namespace {

using veldratest::FrameRunner;
using veldratest::FrameSetup;
using veldratest::PrintCapture;

// Store-buffer sizes of the game's budget: 2 x ((8000 x 3 + 2000 + 17) x 16 + 1088) and
// 2 x ((8500 x 3 + 2500 + 17) x 16 + 1088).
constexpr u32 kOpaqueBytes = 834720;
constexpr u32 kTransBytes = 898720;

TEST(SystemBufferSize, GameBudgetAndEmptyBudget) {
  EXPECT_EQ(VdSystemBufferCalculateSize(&veldratest::kGameBudget), 1864768);
  const VdSystemBufferParam empty = {0, 0, 0, 0, 0};
  EXPECT_EQ(VdSystemBufferCalculateSize(&empty), 5696);
}

TEST(SystemBufferLayout, GuardsAroundEachPart) {
  FrameRunner runner;
  const u8* b = runner.Block();
  for (u32 at : {0u, 64 + kOpaqueBytes, 128 + kOpaqueBytes + kTransBytes, 192 + kOpaqueBytes + kTransBytes + 131072}) {
    for (u32 i = 0; i < 64; i += 4) {
      u32 w;
      std::memcpy(&w, b + at + i, 4);
      ASSERT_EQ(w, 0x56444741u) << at << "+" << i;
    }
  }
  EXPECT_EQ(_vdSystemBufferGetStoreBuffer(0)->db[0].tagTop, reinterpret_cast<const QVS_DMATAG*>(b + 64));
  // 128 + O is 32 bytes past a 64-byte boundary: the library raises the translucent start.
  EXPECT_EQ(_vdSystemBufferGetStoreBuffer(1)->db[0].tagTop, reinterpret_cast<const QVS_DMATAG*>(b + 128 + kOpaqueBytes + 32));
  const VdSystemStatus* s = _vdSystemGetStatusUpdate();
  EXPECT_EQ(s->size_draw_work, 131072u);
  EXPECT_EQ(s->num_strip_opaque, 2000u);
  EXPECT_EQ(s->num_strip_trans, 2500u);
  EXPECT_EQ(s->num_vertex_opaque, 8000u * 48 + 1088);  // payload and context bytes of a half
}

TEST(SystemBufferLayout, UnalignedBlockIsRefused) {
  FrameRunner runner;
  PrintCapture capture;
  EXPECT_EQ(VdSystemBufferInit(&veldratest::kGameBudget, runner.Block() + 16), 0);
  EXPECT_NE(capture.Text().find("system buffer block not 64-byte aligned."), std::string::npos);
}

TEST(SystemBufferDrawWork, SixtyFourByteBlocksUntilTheArenaIsFull) {
  FrameRunner runner;
  auto* a = static_cast<u8*>(_vdSystemBufferGetEntryWork(1));
  auto* b = static_cast<u8*>(_vdSystemBufferGetEntryWork(64));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ee::Addr(a) % 64, 0u);
  EXPECT_EQ(b - a, 64);
  VdSystemStatus* s = _vdSystemBufferReleaseAllEntry();
  EXPECT_EQ(s->use_draw_work, 128u);

  EXPECT_EQ(_vdSystemBufferGetEntryWork(131072), a);  // the whole arena again
  {
    PrintCapture capture;
    EXPECT_EQ(_vdSystemBufferGetEntryWork(1), nullptr);
    EXPECT_NE(capture.Text().find("entry work alloc fail."), std::string::npos);
  }
  s = _vdSystemBufferReleaseAllEntry();
  EXPECT_EQ(s->use_draw_work, 131072u);
  EXPECT_EQ(s->peak_draw_work, 131072u);
  _vdSystemBufferGetEntryWork(10);
  s = _vdSystemBufferReleaseAllEntry();
  EXPECT_EQ(s->use_draw_work, 64u);
  EXPECT_EQ(s->peak_draw_work, 131072u);
}

TEST(SystemBufferChain, NoDrawOrderClosesNothing) {
  FrameRunner runner;
  runner.Begin();
  const u32 op = _vdSystemBufferGetStoreBuffer(0)->db[0].numStrips;
  const u32 tr = _vdSystemBufferGetStoreBuffer(1)->db[0].numStrips;
  EXPECT_EQ(_vdSystemBufferTerminate(), 0);
  EXPECT_EQ(_vdSystemBufferGetStoreBuffer(0)->db[0].numStrips, op);
  EXPECT_EQ(_vdSystemBufferGetStoreBuffer(1)->db[0].numStrips, tr);
}

// Register addresses of a list of writes.
std::vector<u32> Addresses(const std::vector<std::pair<u32, u64>>& writes) {
  std::vector<u32> out;
  for (const auto& w : writes) out.push_back(w.first);
  return out;
}

TEST(SystemBufferChain, OneDrawOrderRunsOpaqueThenTranslucentThenFinish) {
  FrameRunner runner;
  runner.Begin();
  runner.Render([] {
    GvClearZBuffer(GV_BUFFER_BOTH);
    GvClearFBAlpha(GV_BUFFER_OPAQUE);
  });
  runner.End();

  // Frame 1 draws with draw0 (buffer 1 at page 70, Z at page 140); the alpha clear works on the
  // other buffer (page 0). Fill both and the Z buffer with known values, the Z buffer also
  // below the display.
  constexpr u32 kZBlock = 140 * 32;
  for (u32 y = 0; y < 232; ++y) {
    for (u32 x = 0; x < 640; ++x) {
      gs::WritePixel(gs::PSMZ24, kZBlock, 10, x, y, 0xABCDEF);
      if (y < 224) gs::WritePixel(gs::PSMCT32, 0, 10, x, y, 0x11223344);
    }
  }

  testsupport::GifRecorder rec;
  runner.Begin();
  const std::vector<std::pair<u32, u64>> writes = veldratest::RegisterWrites(rec.Stream(2));
  using namespace gs;
  const std::vector<u32> expected = {
      // Opaque part: the graphics library's Z-mask packet, the draw order's ZBUF and COLCLAMP,
      // the frame registers, the Z clear, the alpha clear.
      ZBUF_1, ZBUF_1, COLCLAMP, FRAME_1, ZBUF_1, XYOFFSET_1, SCISSOR_1,
      TEST_1, ZBUF_1, PRMODECONT, PRIM, ZBUF_1,
      TEST_1, ZBUF_1, FRAME_1, PRMODECONT, RGBAQ, PRIM, ZBUF_1, FRAME_1,
      // Translucent part after NEXT.
      ZBUF_1, FRAME_1, ZBUF_1, XYOFFSET_1, SCISSOR_1,
      TEST_1, ZBUF_1, PRMODECONT, PRIM, ZBUF_1,
      // The debug environment's order at the frame end: its screen's scissor from both back
      // ends and its Z clear, then its translucent part, closed by the FINISH write before RET.
      ZBUF_1, COLCLAMP, FRAME_1, ZBUF_1, XYOFFSET_1, SCISSOR_1, SCISSOR_1,
      TEST_1, ZBUF_1, PRMODECONT, PRIM, ZBUF_1,
      ZBUF_1, FRAME_1, ZBUF_1, XYOFFSET_1, SCISSOR_1, SCISSOR_1,
      FINISH};
  EXPECT_EQ(Addresses(writes), expected);
  EXPECT_STREQ(dma::LastFault(), "");
  ASSERT_EQ(writes.size(), expected.size());
  EXPECT_EQ(writes[1].second >> 32, 0u);   // opaque pass writes Z
  EXPECT_EQ(writes[20].second >> 32, 1u);  // translucent pass masks Z
  EXPECT_EQ(writes[5].second, runner.DBuff().draw0.xyoffset1.v);
  EXPECT_EQ(writes[3].second, runner.DBuff().draw0.frame1.v);

  u32 wrong_z = 0, wrong_alpha = 0, wrong_rgb = 0, touched_below = 0;
  for (u32 y = 0; y < 232; ++y) {
    for (u32 x = 0; x < 640; ++x) {
      const u32 z = gs::ReadPixel(gs::PSMZ24, kZBlock, 10, x, y);
      if (y >= 224) {
        touched_below += z != 0xABCDEF;
        continue;
      }
      wrong_z += z != 0;
      const u32 c = gs::ReadPixel(gs::PSMCT32, 0, 10, x, y);
      wrong_alpha += (c >> 24) != 0x80;
      wrong_rgb += (c & 0xFFFFFF) != 0x223344;
    }
  }
  EXPECT_EQ(wrong_z, 0u);
  EXPECT_EQ(wrong_alpha, 0u);
  EXPECT_EQ(wrong_rgb, 0u);
  EXPECT_EQ(touched_below, 0u);
}

TEST(SystemBufferChain, DrawOrdersInterleaveOpaqueAndTranslucentParts) {
  FrameRunner runner;
  runner.Begin();
  // Each draw order writes its translucent marker first; the chain still runs the opaque part
  // of an order before its translucent part, and the orders one after the other.
  for (u64 order : {0, 1}) {
    runner.Render([order] {
      GvSetGsRegister(gs::DTHE, 2 * order + 2, GV_BUFFER_TRANS);
      GvSetGsRegister(gs::DTHE, 2 * order + 1, GV_BUFFER_OPAQUE);
    });
  }
  runner.End();
  testsupport::GifRecorder rec;
  runner.Begin();
  std::vector<u64> markers;
  for (const auto& w : veldratest::RegisterWrites(rec.Stream(2))) {
    if (w.first == gs::DTHE) markers.push_back(w.second);
  }
  EXPECT_EQ(markers, (std::vector<u64>{1, 2, 3, 4}));
}

void Trap(s32 reason, u32) { std::fprintf(stderr, "trap called with %d\n", reason); }

TEST(SystemBufferDeathTest, DamagedGuardStopsAtFrameClose) {
  // Guard 0 before the opaque buffer (its first word), guard 2 after the translucent one (its
  // last word).
  for (u32 at : {0u, 128 + kOpaqueBytes + kTransBytes + 60}) {
    SCOPED_TRACE(at);
    FrameRunner runner;
    runner.Begin();
    runner.Render();
    runner.End();
    runner.Block()[at] ^= 1;
    EXPECT_KD_DEATH(
        {
          _kdErrorSetTrapCallback(Trap);
          runner.Begin();
        },
        "DrawEntryBuffer overruns\\..*trap called");
  }
}

TEST(SystemBufferDeathTest, OverfullHalfStopsAfterTheEntry) {
  // A render writes 6 opaque and 5 translucent tags of its own; a budget of 16 strips is full
  // after 10 more opaque or 11 more translucent register writes.
  struct Case {
    GvBufferMode mode;
    int writes;
    const char* message;
  } cases[] = {{GV_BUFFER_OPAQUE, 10, "StoreBuffer\\(opaque\\) overruns\\."},
               {GV_BUFFER_TRANS, 11, "StoreBuffer\\(trans\\) overruns\\."}};
  FrameSetup setup;
  setup.budget = VdSystemBufferParam{64, 16, 64, 16, 1024};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto render = [&](int writes) {
      for (int i = 0; i < writes; ++i) GvSetGsRegister(gs::DTHE, 0, c.mode);
    };
    {
      FrameRunner runner(setup);
      runner.Begin();
      runner.Render([&] { render(c.writes - 1); });  // one strip below the budget
    }
    FrameRunner runner(setup);
    runner.Begin();
    EXPECT_KD_DEATH(runner.Render([&] { render(c.writes); }), c.message);
  }
}

}  // namespace
