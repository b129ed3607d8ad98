// Hardware timers: 64-bit counts over the 16-bit EE timers, frequencies, microseconds,
// start/stop rules, and a count that never goes backwards across the compare boundary.
#include <gtest/gtest.h>

#include "ee/kernel.h"
#include "ee/timer.h"
#include "kaldo/kd_system.h"
#include "kaldo/kd_timer.h"
#include "support/hardware.h"

namespace {

class KdTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KdTimerFinish(0);
    KdTimerFinish(1);
    testsupport::ResetHardware();
    ee::SetManualClock(true);
  }
  void TearDown() override {
    KdTimerFinish(0);
    KdTimerFinish(1);
    testsupport::ResetHardware();
  }
  // Moves the manual clock by `ticks` of the given clock select.
  static void Ticks(u64 ticks, u32 clock = 2) {
    static const u64 kCycles[4] = {1, 16, 256, ee::kHblankCycles};
    ee::AdvanceBusCycles(ticks * kCycles[clock]);
  }
};

TEST_F(KdTimerTest, DefaultClockFrequencyAndMicroseconds) {
  ASSERT_EQ(KdTimerSystemInitialize(nullptr), 1);
  EXPECT_EQ(KdTimerSystemGetFrequency(), 585937u);
  EXPECT_EQ(KdTimerSystemCountToMicro(585937), 1000000u);
  EXPECT_EQ(ee::Read32(ee::T1_MODE), 0x1C0u | 2u);
  const tT_MODE mode{ee::Read32(ee::T1_MODE)};
  EXPECT_EQ(mode.CLKS(), 2u);
  EXPECT_TRUE(mode.ZRET() && mode.CUE() && mode.CMPE());
  EXPECT_FALSE(mode.GATE() || mode.GATS() || mode.GATM() || mode.OVFE() || mode.EQUF() || mode.OVFF());
  EXPECT_EQ(ee::Read32(ee::T1_COMP), 0xFFFFu);
  EXPECT_EQ(ee::Read32(ee::kIMask) & (1u << INTC_TIM1), 1u << INTC_TIM1);
  struct Row {
    u32 clock;
    u64 freq;
    u64 count;
    u64 micro;
  } rows[] = {{0, 150000000, 150, 1}, {1, 9375000, 9375000 * 3, 3000000}, {2, 585937, 1000, 1706},
              {3, 15734, 15734, 1000000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.clock);
    KdTimerInfo info{r.clock};
    ASSERT_EQ(KdTimerInitialize(&info), 1);
    EXPECT_EQ(KdTimerGetFrequency(0), r.freq);
    EXPECT_EQ(KdTimerCountToMicro(r.count), r.micro);
  }
}

TEST_F(KdTimerTest, CompareInterruptsExtendTheCountTo64Bits) {
  ASSERT_EQ(KdTimerSystemInitialize(nullptr), 1);
  Ticks(0xFFFF + 5);
  EXPECT_EQ(KdTimerSystemGetCount(), 0xFFFFu + 5);
  EXPECT_FALSE(ee::Read32(ee::T1_MODE) & ee::T_MODE_EQUF);  // the handler acknowledged the match
  // Many periods in one step: every match is counted.
  Ticks(u64{0xFFFF} * 1000);
  EXPECT_EQ(KdTimerSystemGetCount(), u64{0xFFFF} * 1001 + 5);
  EXPECT_EQ(KdTimerSystemCountToMicro(KdTimerSystemGetCount()), (u64{0xFFFF} * 1001 + 5) * 1000000 / 585937);
  // The general timer runs on its own counter.
  KdTimerInfo bus{0};
  ASSERT_EQ(KdTimerInitialize(&bus), 1);
  ee::AdvanceBusCycles(0x10000);
  EXPECT_EQ(KdTimerGetCount(), 0xFFFFu + 1);
}

TEST_F(KdTimerTest, RefusedStartsTouchNothing) {
  KdTimerInfo bad{4};
  EXPECT_EQ(KdTimerInitialize(2, nullptr), 0);
  EXPECT_EQ(KdTimerInitialize(0, &bad), 0);
  EXPECT_EQ(ee::Read32(ee::T0_MODE), 0u);
  EXPECT_EQ(ee::Read32(ee::T2_MODE), 0u);
  EXPECT_EQ(ee::Read32(ee::kIMask), 0u);
  EXPECT_EQ(KdTimerGetFrequency(5), 1u);
  EXPECT_EQ(KdTimerGetCount(5), 0u);
  EXPECT_EQ(KdTimerCountToMicro(5, 1234), 1234u * 1000000);
  // Stopping a timer that never started does nothing.
  ee::Write32(ee::T0_MODE, 0x82);
  KdTimerFinish(0);
  EXPECT_EQ(ee::Read32(ee::T0_MODE), 0x82u);
}

TEST_F(KdTimerTest, StopDisablesRemovesAndHalts) {
  ASSERT_EQ(KdTimerSystemInitialize(nullptr), 1);
  Ticks(100);
  KdTimerSystemFinish();
  EXPECT_FALSE(ee::Read32(ee::T1_MODE) & ee::T_MODE_CUE);
  EXPECT_EQ(ee::Read32(ee::kIMask) & (1u << INTC_TIM1), 0u);
  u64 held = KdTimerSystemGetCount();
  Ticks(0x20000);
  EXPECT_EQ(KdTimerSystemGetCount(), held);
}

TEST_F(KdTimerTest, RestartingARunningTimerKeepsOneHandler) {
  ASSERT_EQ(KdTimerSystemInitialize(nullptr), 1);
  ASSERT_EQ(KdTimerSystemInitialize(nullptr), 1);
  Ticks(0xFFFF);
  EXPECT_EQ(KdTimerSystemGetCount(), 0xFFFFu);  // one handler: one 0xFFFF per match
  KdTimerSystemFinish();
  ee::RaiseInterrupt(INTC_TIM1);
  EnableIntc(INTC_TIM1);  // no handler left behind to run
  EXPECT_EQ(KdTimerSystemGetCount(), 0xFFFFu);
}

TEST_F(KdTimerTest, CountStaysMonotonicAcrossTheBoundary) {
  ASSERT_EQ(KdTimerSystemInitialize(nullptr), 1);
  Ticks(0xFFF0);
  u64 before = KdTimerSystemGetCount();
  // With interrupts off the match interrupt is held while the hardware count has returned to 0.
  DIntr();
  Ticks(0x20);
  u64 held = KdTimerSystemGetCount();
  EXPECT_GT(held, before);
  EXPECT_EQ(held, 0xFFFFu + 0x11);
  EIntr();  // the held interrupt runs now
  u64 after = KdTimerSystemGetCount();
  EXPECT_EQ(after, held);
  // Polled without a manual clock across the next match, every reading is at least the one
  // before it.
  Ticks(0xFFFF - 0x11 - 100);
  ee::SetManualClock(false);
  u64 last = after;
  for (int i = 0; i < 5000; ++i) {
    u64 now = KdTimerSystemGetCount();
    ASSERT_GE(now, last);
    last = now;
  }
  EXPECT_GT(last, u64{0xFFFF} * 2);
}

TEST_F(KdTimerTest, SystemInitStartsAndFinishStopsTheSystemTimer) {
  ASSERT_EQ(KdSystemInit(), 1);
  EXPECT_TRUE(ee::Read32(ee::T1_MODE) & ee::T_MODE_CUE);
  EXPECT_EQ(KdTimerSystemGetFrequency(), 585937u);
  KdSystemFinish();
  EXPECT_FALSE(ee::Read32(ee::T1_MODE) & ee::T_MODE_CUE);
  EXPECT_EQ(ee::Read32(ee::kIMask) & (1u << INTC_TIM1), 0u);
}

}  // namespace
