// EE timers and interrupts: compare and overflow events on the manual clock, flags cleared by
// writing 1, clock sources, INTC status and mask, delivery under DIntr/EIntr, the v-blank source.
#include <gtest/gtest.h>

#include <vector>

#include "ee/kernel.h"
#include "ee/timer.h"
#include "gs/gs.h"
#include "support/hardware.h"

namespace {

// Causes in order of delivery, shared by the handlers and cleared in SetUp.
std::vector<int> g_log;

// Returning 0 lets the next handler of the chain run.
int Record(int cause, void*, void*) {
  g_log.push_back(cause);
  return 0;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHardware();
    // On the manual clock time moves by AdvanceBusCycles, which makes exact counts possible.
    ee::SetManualClock(true);
    g_log.clear();
  }
  void TearDown() override { testsupport::ResetHardware(); }
};

TEST_F(TimerTest, CompareMatchWithZeroReturn) {
  AddIntcHandler2(INTC_TIM0, Record, 0, nullptr);
  EnableIntc(INTC_TIM0);
  ee::Write32(ee::T0_COMP, 100);
  // One tick is 256 bus cycles. After 99 ticks nothing has happened; the 100th matches T0_COMP,
  // raises the interrupt and, through ZRET, returns the count to 0.
  ee::Write32(ee::T0_MODE, ee::T_MODE_CLKS_BUS256 | ee::T_MODE_ZRET | ee::T_MODE_CUE | ee::T_MODE_CMPE);
  ee::AdvanceBusCycles(99 * 256);
  EXPECT_EQ(ee::Read32(ee::T0_COUNT), 99u);
  EXPECT_TRUE(g_log.empty());
  ee::AdvanceBusCycles(256);
  EXPECT_EQ(g_log, (std::vector<int>{INTC_TIM0}));
  EXPECT_EQ(ee::Read32(ee::T0_COUNT), 0u);
  EXPECT_TRUE(ee::Read32(ee::T0_MODE) & ee::T_MODE_EQUF);
  // One jump over several periods delivers every match, in time order.
  ee::AdvanceBusCycles(350 * 256);
  EXPECT_EQ(g_log.size(), 4u);
  EXPECT_EQ(ee::Read32(ee::T0_COUNT), 50u);
  // EQUF clears by writing 1; the other bits stay as written.
  u32 mode = ee::Read32(ee::T0_MODE);
  // The value read has EQUF set, so writing it back clears that flag and keeps the settings.
  ee::Write32(ee::T0_MODE, mode);
  EXPECT_FALSE(ee::Read32(ee::T0_MODE) & ee::T_MODE_EQUF);
  EXPECT_TRUE(ee::Read32(ee::T0_MODE) & ee::T_MODE_CMPE);
}

TEST_F(TimerTest, OverflowAndTheClockSources) {
  struct Row {
    u32 clks;
    u64 cycles_per_tick;
  } rows[] = {{ee::T_MODE_CLKS_BUS, 1}, {ee::T_MODE_CLKS_BUS16, 16}, {ee::T_MODE_CLKS_BUS256, 256},
              {ee::T_MODE_CLKS_HBLNK, ee::kHblankCycles}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.clks);
    // Each row starts afresh; otherwise the handler added by the row before would still be there
    // and log the overflow a second time.
    testsupport::ResetHardware();
    ee::SetManualClock(true);
    g_log.clear();
    AddIntcHandler2(INTC_TIM3, Record, 0, nullptr);
    EnableIntc(INTC_TIM3);
    ee::Write32(ee::T3_COUNT, 0xFFF0);
    // Below the starting count, so the counter does not pass it during the test and EQUF has to
    // stay clear.
    ee::Write32(ee::T3_COMP, 0x8000);
    ee::Write32(ee::T3_MODE, r.clks | ee::T_MODE_CUE | ee::T_MODE_OVFE);
    ee::AdvanceBusCycles(15 * r.cycles_per_tick);
    EXPECT_EQ(ee::Read32(ee::T3_COUNT), 0xFFFFu);
    EXPECT_TRUE(g_log.empty());
    // From 0xFFFF three ticks lead through 0 and 1 to 2, with one overflow on the way.
    ee::AdvanceBusCycles(3 * r.cycles_per_tick);
    EXPECT_EQ(ee::Read32(ee::T3_COUNT), 2u);
    EXPECT_EQ(g_log, (std::vector<int>{INTC_TIM3}));
    u32 mode = ee::Read32(ee::T3_MODE);
    EXPECT_TRUE(mode & ee::T_MODE_OVFF);
    EXPECT_FALSE(mode & ee::T_MODE_EQUF);  // compare events without CMPE set only the flag; none passed yet
    ee::Write32(ee::T3_MODE, mode);
    EXPECT_FALSE(ee::Read32(ee::T3_MODE) & ee::T_MODE_OVFF);
  }
}

TEST_F(TimerTest, StoppedTimersHoldAndReadsAdvanceTime) {
  ee::Write32(ee::T1_COUNT, 7);
  ee::AdvanceBusCycles(100000);
  EXPECT_EQ(ee::Read32(ee::T1_COUNT), 7u);  // CUE clear
  // Off the manual clock, each read of the counter itself moves time on by kTimerReadStep.
  ee::SetManualClock(false);
  ee::Write32(ee::T1_MODE, ee::T_MODE_CLKS_BUS | ee::T_MODE_CUE);
  u32 a = ee::Read32(ee::T1_COUNT);
  u32 b = ee::Read32(ee::T1_COUNT);
  EXPECT_EQ(b - a, ee::kTimerReadStep);  // a polling loop always sees time pass
}

TEST_F(TimerTest, HeldInterruptsAreDeliveredOnEnable) {
  AddIntcHandler2(INTC_TIM1, Record, 0, nullptr);
  ee::Write32(ee::T1_COMP, 10);
  ee::Write32(ee::T1_MODE, ee::T_MODE_CLKS_BUS | ee::T_MODE_CUE | ee::T_MODE_CMPE | ee::T_MODE_ZRET);
  ee::AdvanceBusCycles(10);  // cause masked: pending in I_STAT
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(ee::Read32(ee::kIStat), 1u << INTC_TIM1);
  // Has to come before EnableIntc, or unmasking the pending cause would deliver it at once.
  DIntr();
  EnableIntc(INTC_TIM1);  // CPU interrupts off: still held
  EXPECT_EQ(ee::Read32(ee::kIMask), 1u << INTC_TIM1);
  EXPECT_TRUE(g_log.empty());
  // Delivery also acknowledges the cause, which is why I_STAT reads 0 afterwards.
  EIntr();
  EXPECT_EQ(g_log, (std::vector<int>{INTC_TIM1}));
  EXPECT_EQ(ee::Read32(ee::kIStat), 0u);
  // I_STAT clears by writing 1 and I_MASK toggles by writing 1.
  ee::RaiseInterrupt(INTC_TIM2);
  EXPECT_EQ(ee::Read32(ee::kIStat), 1u << INTC_TIM2);
  ee::Write32(ee::kIStat, 1u << INTC_TIM2);
  EXPECT_EQ(ee::Read32(ee::kIStat), 0u);
  // The bit is set at this point, so the toggle turns it off.
  ee::Write32(ee::kIMask, 1u << INTC_TIM1);
  EXPECT_EQ(ee::Read32(ee::kIMask), 0u);
}

// arg carries a small number that tells the handlers apart in the log. INTC_GS is cause 0, so the
// entries are just 1, 2 or 3. Handler 2 returns -1, which ends the chain.
int Chained(int cause, void* arg, void*) {
  g_log.push_back(cause * 100 + static_cast<int>(reinterpret_cast<std::uintptr_t>(arg)));
  return arg == reinterpret_cast<void*>(2) ? -1 : 0;
}

TEST_F(TimerTest, HandlerChainsAndRemoval) {
  int a = AddIntcHandler2(INTC_GS, Chained, 0, reinterpret_cast<void*>(1));
  int b = AddIntcHandler2(INTC_GS, Chained, 1, reinterpret_cast<void*>(2));
  AddIntcHandler2(INTC_GS, Chained, 1, reinterpret_cast<void*>(3));  // after a -1: not reached
  EnableIntc(INTC_GS);
  ee::RaiseInterrupt(INTC_GS);
  EXPECT_EQ(g_log, (std::vector<int>{1, 2}));
  g_log.clear();
  EXPECT_EQ(RemoveIntcHandler(INTC_GS, b), 0);
  // An id can be removed once; a second attempt gives -1.
  EXPECT_EQ(RemoveIntcHandler(INTC_GS, b), -1);
  EXPECT_EQ(RemoveIntcHandler(INTC_GS, a), 0);
  ee::RaiseInterrupt(INTC_GS);
  // With handler 2 gone nothing ends the chain early, so handler 3 is reached.
  EXPECT_EQ(g_log, (std::vector<int>{3}));
  EXPECT_EQ(AddIntcHandler2(99, Chained, 0, nullptr), -1);
}

TEST_F(TimerTest, VBlankAdvancesOneFieldAndRaisesStartThenEnd) {
  AddIntcHandler2(INTC_VBLANK_S, Record, 0, nullptr);
  AddIntcHandler2(INTC_VBLANK_E, Record, 0, nullptr);
  EnableIntc(INTC_VBLANK_S);
  EnableIntc(INTC_VBLANK_E);
  // Kept for comparison, because the field bit flips at each v-blank and its starting value does
  // not matter.
  u64 field = gs::ReadCsr() & gs::CSR_FIELD;
  ee::WaitVBlank();
  EXPECT_NE(gs::ReadCsr() & gs::CSR_FIELD, field);
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_VSINT);
  // An NTSC field lasts 1001/60000 of a second, about 59.94 fields per second. The clock started
  // at 0, so the total is the length of one field.
  EXPECT_EQ(ee::BusCycles(), u64{ee::kBusClockHz} * 1001 / 60000);
  EXPECT_EQ(g_log, (std::vector<int>{INTC_VBLANK_S, INTC_VBLANK_E}));
  ee::SetVideoMode(ee::VideoMode::kPal);
  u64 before = ee::BusCycles();
  ee::WaitVBlank();
  // PAL has 50 fields per second. The clock runs on from the NTSC field, hence the difference.
  EXPECT_EQ(ee::BusCycles() - before, u64{ee::kBusClockHz} / 50);
  EXPECT_EQ(ee::VBlankCount(), 2u);
}

}  // namespace
