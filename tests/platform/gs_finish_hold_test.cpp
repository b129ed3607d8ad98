// The test hold on the GS FINISH event: a FINISH write during the hold raises neither the CSR
// event nor the GS interrupt until the hold ends; a reset ends the hold and drops a waiting event.
#include <gtest/gtest.h>

#include "ee/kernel.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "support/hardware.h"

namespace {

int g_interrupts = 0;
int CountGs(int, void*, void*) {
  ++g_interrupts;
  return 0;
}

class GsFinishHold : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHardware();
    g_interrupts = 0;
    AddIntcHandler2(INTC_GS, CountGs, 0, nullptr);
    EnableIntc(INTC_GS);
    gs::WriteImr(0xFF00 & ~u64{gs::IMR_FINISHMSK});
  }
};

TEST_F(GsFinishHold, FinishWaitsForTheHoldToEnd) {
  gs::HoldFinish(true);
  EXPECT_TRUE(gs::FinishHeld());
  gs::WriteRegister(gs::FINISH, 0);
  EXPECT_EQ(gs::ReadCsr() & gs::CSR_FINISH, 0u);
  EXPECT_EQ(g_interrupts, 0);
  gs::HoldFinish(false);
  EXPECT_EQ(gs::ReadCsr() & gs::CSR_FINISH, u64{gs::CSR_FINISH});
  EXPECT_EQ(g_interrupts, 1);
  gs::HoldFinish(true);
  gs::HoldFinish(false);  // nothing waiting: no second event
  EXPECT_EQ(g_interrupts, 1);
}

TEST_F(GsFinishHold, ResetEndsTheHoldAndDropsAWaitingFinish) {
  gs::HoldFinish(true);
  gs::WriteRegister(gs::FINISH, 0);
  gs::Reset();
  EXPECT_FALSE(gs::FinishHeld());
  gs::WriteImr(0xFF00 & ~u64{gs::IMR_FINISHMSK});
  gs::HoldFinish(false);
  EXPECT_EQ(g_interrupts, 0);
  gs::WriteRegister(gs::FINISH, 0);  // no hold: at once
  EXPECT_EQ(g_interrupts, 1);
}

}  // namespace
