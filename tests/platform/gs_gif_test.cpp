// GIF packet decoding into the GS (PACKED, REGLIST, IMAGE; PRE, Q, ADC, per-path state) and
// the GS events: FINISH and SIGNAL with CSR/IMR, LABEL, and the v-blank.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/kernel.h"
#include "gs/gif.h"
#include "gs/gs.h"

namespace {

u32 Bits(f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}
u128 AD(u32 reg, u64 data) { return u128{data, reg}; }
u128 Tag(u32 nloop, u32 flg, u32 nreg, u64 regs, bool pre = false, u64 prim = 0) {
  return gs::MakeGifTag(nloop, false, pre, prim, flg, nreg, regs);
}
// PACKED XYZ2 quadword (X, Y in 12.4), with the ADC bit when asked.
u128 PackedXyz(u32 x, u32 y, u32 z, bool adc) { return u128{x | (u64{y} << 32), z | (u64{adc} << 47)}; }

// A 64x64 PSMCT32 frame at page 0 with no depth test and no Z writes.
void SetUpFrame() {
  gs::Reset();
  gs::WriteRegister(gs::FRAME_1, u64{1} << 16);
  gs::WriteRegister(gs::ZBUF_1, (u64{8}) | (u64{1} << 32));
  gs::WriteRegister(gs::SCISSOR_1, (u64{63} << 16) | (u64{63} << 48));
}
u32 Px(u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y); }

TEST(GsGif, PackedPreSetsPrimEvenWithoutLoops) {
  SetUpFrame();
  u128 pk[] = {Tag(0, gs::kPacked, 1, gs::kDescAD, true, gs::kSprite | (1u << 3))};
  gs::GifTransfer(3, pk, 1);
  EXPECT_EQ(gs::ReadRegister(gs::PRIM), u64{gs::kSprite | (1u << 3)});
}

TEST(GsGif, RgbaqTakesQFromTheLastStAndQRestartsWithEachTag) {
  SetUpFrame();
  u128 pk[] = {
      Tag(1, gs::kPacked, 2, gs::ST | (gs::RGBAQ << 4)),
      u128{Bits(0.25f) | (u64{Bits(0.5f)} << 32), Bits(2.0f)},
      u128{10 | (u64{20} << 32), 30 | (u64{40} << 32)},
      Tag(1, gs::kPacked, 1, gs::RGBAQ),
      u128{1, 0},
  };
  gs::GifTransfer(3, pk, 3);
  gs::RgbaqReg c{gs::ReadRegister(gs::RGBAQ)};
  EXPECT_EQ(c.R(), 10u);
  EXPECT_EQ(c.G(), 20u);
  EXPECT_EQ(c.B(), 30u);
  EXPECT_EQ(c.A(), 40u);
  EXPECT_EQ(c.Q(), 2.0f);
  EXPECT_EQ(gs::StReg{gs::ReadRegister(gs::ST)}.T(), 0.5f);
  gs::GifTransfer(3, pk + 3, 2);
  EXPECT_EQ(gs::RgbaqReg{gs::ReadRegister(gs::RGBAQ)}.Q(), 1.0f);
}

TEST(GsGif, PackedXyzfFieldsAndTheAdcBitQueuesWithoutDrawing) {
  SetUpFrame();
  u128 xyzf{(100 << 4) | (u64{7 << 4} << 32), (u64{0xabcde} << 4) | (u64{0x5a} << 36)};
  u128 pk[] = {Tag(1, gs::kPacked, 1, gs::XYZF2, true, gs::kPoint), xyzf};
  gs::WriteRegister(gs::RGBAQ, 0x80ffffff);
  gs::GifTransfer(3, pk, 2);
  gs::XyzReg v{gs::ReadRegister(gs::XYZF2)};
  EXPECT_EQ(v.X(), 100u << 4);
  EXPECT_EQ(v.Y(), 7u << 4);
  EXPECT_EQ(v.Z24(), 0xabcdeu);
  EXPECT_EQ(v.F(), 0x5au);
  EXPECT_EQ(Px(100 & 63, 7), 0u);  // outside the 64-wide scissor: nothing
  // Triangle: the first two vertices carry ADC, only the third kicks; then three ADC vertices draw nothing.
  u128 tri[] = {Tag(3, gs::kPacked, 1, gs::XYZ2, true, gs::kTriangle), PackedXyz(0, 0, 0, true),
                PackedXyz(16 << 4, 0, 0, true), PackedXyz(0, 16 << 4, 0, false)};
  gs::GifTransfer(3, tri, 4);
  EXPECT_EQ(Px(1, 1), 0x80ffffffu);
  gs::WriteRegister(gs::RGBAQ, 0x80000011);
  u128 adc[] = {Tag(3, gs::kPacked, 1, gs::XYZ2, true, gs::kTriangle), PackedXyz(0, 0, 0, true),
                PackedXyz(16 << 4, 0, 0, true), PackedXyz(0, 16 << 4, 0, true)};
  gs::GifTransfer(3, adc, 4);
  EXPECT_EQ(Px(1, 1), 0x80ffffffu);
}

TEST(GsGif, ReglistPadsOddCountsAndImageFollows) {
  SetUpFrame();
  // Three RGBAQ words: the fourth half is padding and must not be taken as a tag.
  u128 pk[] = {Tag(3, gs::kReglist, 1, gs::RGBAQ), u128{1, 2}, u128{3, 0xdeadbeef},
               Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 0x123456)};
  gs::GifTransfer(2, pk, 5);
  EXPECT_EQ(gs::ReadRegister(gs::RGBAQ), 3u);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0x123456u);
}

TEST(GsGif, PacketsContinueAcrossTransfersPerPath) {
  SetUpFrame();
  u128 p2[] = {Tag(2, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 0x11), AD(gs::TEXA, 0x22)};
  u128 p3[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::DIMX, 0x33)};
  gs::GifTransfer(2, p2, 2);  // tag and first register
  gs::GifTransfer(3, p3, 2);  // another path in between keeps its own state
  gs::GifTransfer(2, p2 + 2, 1);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0x11u);
  EXPECT_EQ(gs::ReadRegister(gs::TEXA), 0x22u);
  EXPECT_EQ(gs::ReadRegister(gs::DIMX), 0x33u);
}

TEST(GsGif, ImageDataSpansTransfersAndHwregFeedsTheSameTransfer) {
  SetUpFrame();
  u128 setup[] = {Tag(4, gs::kPacked, 1, gs::kDescAD), AD(gs::BITBLTBUF, (u64{64} << 32) | (u64{1} << 48)),
                  AD(gs::TRXPOS, (u64{3} << 32) | (u64{1} << 48)), AD(gs::TRXREG, 4 | (u64{3} << 32)),
                  AD(gs::TRXDIR, 0)};
  gs::GifTransfer(3, setup, 5);
  // 12 PSMCT32 pixels: two quadwords of IMAGE data in two transfers, the last two words by HWREG.
  u128 image[] = {gs::MakeGifTag(2, true, false, 0, gs::kImage, 0, 0), u128{1 | (u64{2} << 32), 3 | (u64{4} << 32)},
                  u128{5 | (u64{6} << 32), 7 | (u64{8} << 32)}};
  gs::GifTransfer(3, image, 2);
  gs::GifTransfer(3, image + 2, 1);
  gs::WriteRegister(gs::HWREG, 9 | (u64{10} << 32));
  gs::WriteRegister(gs::HWREG, 11 | (u64{12} << 32));
  gs::WriteRegister(gs::HWREG, 99);  // past the rectangle: dropped
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 3 + i % 4, 1 + i / 4), i + 1) << i;
  EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 64, 1, 3, 4), 0u);
}

TEST(GsGif, CsrResetReturnsTheDrawingStateToPowerOn) {
  SetUpFrame();
  u128 partial[] = {Tag(3, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 5)};
  gs::GifTransfer(3, partial, 2);  // packet left open
  gs::WriteRegister(gs::SIGNAL, 1 | (u64{1} << 32));
  gs::WriteCsr(1u << 9);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0u);
  EXPECT_EQ(gs::ReadCsr() & gs::CSR_SIGNAL, 0u);
  u128 next[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 7)};
  gs::GifTransfer(3, next, 2);  // read as a new tag, not as the old packet's data
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 7u);
}

struct IntcLog {
  std::vector<int> causes;
  u32 pixel_at_finish = 0;
};
IntcLog* g_log = nullptr;
int LogHandler(int cause, void*, void*) {
  g_log->causes.push_back(cause);
  if (cause == INTC_GS) g_log->pixel_at_finish = Px(2, 2);
  return 0;
}

// Logs the GS interrupts while it lives.
struct GsInterruptLog {
  IntcLog log;
  GsInterruptLog() {
    ee::ResetKernel();
    g_log = &log;
    AddIntcHandler2(INTC_GS, LogHandler, 0, nullptr);
    EnableIntc(INTC_GS);
  }
  ~GsInterruptLog() {
    ee::ResetKernel();
    g_log = nullptr;
  }
};

TEST(GsGif, FinishInterruptsOncePerEventWhenUnmasked) {
  SetUpFrame();
  GsInterruptLog gs_log;
  IntcLog& log = gs_log.log;
  u128 pk[] = {Tag(5, gs::kPacked, 1, gs::kDescAD, true, gs::kSprite), AD(gs::RGBAQ, 0x80402010),
               AD(gs::XYZ2, 0), AD(gs::XYZ2, (8 << 4) | (8 << 20)), AD(gs::FINISH, 0), AD(gs::LABEL, 0)};
  // After reset IMR masks every cause: FINISH is recorded in CSR without an interrupt.
  gs::GifTransfer(3, pk, 6);
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_FINISH);
  EXPECT_TRUE(log.causes.empty());
  // The line is level-driven: unmasking the pending FINISH interrupts at once.
  EXPECT_EQ(sceGsPutIMR(sceGsGetIMR() & ~u64{0x200}), 0xff00u);
  EXPECT_EQ(sceGsGetIMR(), 0xfd00u);
  EXPECT_EQ(log.causes, std::vector<int>{INTC_GS});
  sceGsPutIMR(sceGsGetIMR());  // no change of mask: nothing new
  gs::GifTransfer(3, pk, 6);  // FINISH still set from before: no new event
  EXPECT_EQ(log.causes.size(), 1u);
  gs::WriteCsr(gs::CSR_FINISH);  // write 1 to clear
  EXPECT_FALSE(gs::ReadCsr() & gs::CSR_FINISH);
  gs::WriteRegister(gs::FRAME_1, u64{1} << 16);
  gs::WriteRegister(gs::RGBAQ, 0);
  gs::WritePixel(gs::PSMCT32, 0, 1, 2, 2, 0);
  gs::GifTransfer(3, pk, 6);
  ASSERT_EQ(log.causes.size(), 2u);
  EXPECT_EQ(log.causes[1], INTC_GS);
  EXPECT_EQ(log.pixel_at_finish, 0x80402010u);  // the sprite before FINISH was already drawn
  // Masked again and cleared: a masked FINISH stays pending and no longer drives the line.
  gs::WriteCsr(gs::CSR_FINISH);
  sceGsPutIMR(0xff00);
  gs::GifTransfer(3, pk, 6);
  EXPECT_EQ(log.causes.size(), 2u);
  sceGsPutIMR(0xfd00);
  EXPECT_EQ(log.causes.size(), 3u);
  ee::ResetKernel();
  g_log = nullptr;
}

TEST(GsGif, SignalAndLabelUpdateMaskedIds) {
  SetUpFrame();
  ee::ResetKernel();
  gs::WriteRegister(gs::SIGNAL, 0x12345678 | (u64{0xffff} << 32));
  gs::WriteRegister(gs::LABEL, 0xaabbccdd | (u64{0xff00ff00} << 32));
  EXPECT_EQ(gs::ReadSiglblid(), 0x5678u | (u64{0xaa00cc00} << 32));
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_SIGNAL);
  EXPECT_FALSE(gs::ReadCsr() & gs::CSR_FINISH);
}

// A second SIGNAL before the CPU has cleared CSR.SIGNAL holds the GIF: the SIGNAL and everything
// after it, on every path, wait; clearing CSR.SIGNAL lets them through in order.
TEST(GsGif, ASecondSignalStallsTheGifUntilTheFirstIsCleared) {
  SetUpFrame();
  GsInterruptLog gs_log;
  IntcLog& log = gs_log.log;
  sceGsPutIMR(0xff00 & ~u64{gs::IMR_SIGMSK});
  const u64 mask = u64{0xffffffff} << 32;
  u128 pk[] = {Tag(7, gs::kPacked, 1, gs::kDescAD, true, gs::kSprite),
               AD(gs::SIGNAL, 0x11 | mask),
               AD(gs::SIGNAL, 0x22 | mask),
               AD(gs::RGBAQ, 0x80402010),
               AD(gs::XYZ2, 0),
               AD(gs::XYZ2, (8 << 4) | (8 << 20)),
               AD(gs::LABEL, 0x33 | mask),
               AD(gs::FOGCOL, 5)};
  gs::GifTransfer(3, pk, 8);
  EXPECT_EQ(log.causes.size(), 1u);
  EXPECT_EQ(gs::ReadSiglblid(), 0x11u);
  EXPECT_EQ(Px(2, 2), 0u);  // the sprite waits behind the second SIGNAL
  u128 path2[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::FOGCOL, 9)};
  gs::GifTransfer(2, path2, 2);  // the GIF as a whole waits, not only path 3
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 0u);
  gs::WriteCsr(gs::CSR_FINISH);  // another event bit: still stalled
  EXPECT_EQ(Px(2, 2), 0u);

  gs::WriteCsr(gs::CSR_SIGNAL);
  EXPECT_EQ(gs::ReadSiglblid(), 0x22u | (u64{0x33} << 32));
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_SIGNAL);  // the second SIGNAL's event
  EXPECT_EQ(log.causes.size(), 2u);
  EXPECT_EQ(Px(2, 2), 0x80402010u);
  EXPECT_EQ(gs::ReadRegister(gs::FOGCOL), 9u);  // path 3's FOGCOL, then path 2's
  // A third SIGNAL before the second is cleared stalls again.
  u128 third[] = {Tag(1, gs::kPacked, 1, gs::kDescAD), AD(gs::SIGNAL, 0x44 | mask)};
  gs::GifTransfer(3, third, 2);
  EXPECT_EQ(gs::ReadSiglblid() & 0xffffffff, 0x22u);
  gs::WriteCsr(gs::CSR_SIGNAL);
  EXPECT_EQ(gs::ReadSiglblid() & 0xffffffff, 0x44u);
  // A GS reset drops a stalled stream.
  gs::GifTransfer(3, third, 2);
  gs::WriteCsr(gs::CSR_RESET);
  gs::WriteCsr(gs::CSR_SIGNAL);
  EXPECT_EQ(gs::ReadSiglblid() & 0xffffffff, 0x44u);
}

TEST(GsGif, VSyncTogglesFieldAndRaisesBothVblankCauses) {
  gs::Reset();
  ee::ResetKernel();
  IntcLog log;
  g_log = &log;
  for (int cause : {INTC_VBLANK_S, INTC_VBLANK_E}) {
    AddIntcHandler2(cause, LogHandler, 0, nullptr);
    EnableIntc(cause);
  }
  u64 field = gs::ReadCsr() & gs::CSR_FIELD;
  gs::VSync();
  EXPECT_NE(gs::ReadCsr() & gs::CSR_FIELD, field);
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_VSINT);
  gs::VSync();
  EXPECT_EQ(gs::ReadCsr() & gs::CSR_FIELD, field);
  EXPECT_EQ(log.causes, (std::vector<int>{INTC_VBLANK_S, INTC_VBLANK_E, INTC_VBLANK_S, INTC_VBLANK_E}));
  ee::ResetKernel();
  g_log = nullptr;
}

}  // namespace
