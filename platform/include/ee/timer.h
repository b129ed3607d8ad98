// EE timers 0-3 and the emulated clock that drives them.
// Time is virtual: it advances by one field at each v-blank and by a small fixed step at each
// read of a timer counter, so a loop polling a timer always ends and runs are deterministic.
#pragma once
#include "ee/types.h"

namespace ee {

inline constexpr u32 kBusClockHz = 147456000;  // EE bus clock
inline constexpr u32 kTimerReadStep = 64;      // bus cycles that pass at each counter read

enum class TimerReg : int { Count = 0, Mode = 1, Comp = 2, Hold = 3 };

// Timer mode register bits.
enum : u32 {
  T_MODE_CLKS_BUS = 0, T_MODE_CLKS_BUS16 = 1, T_MODE_CLKS_BUS256 = 2, T_MODE_CLKS_HBLNK = 3,
  T_MODE_GATE = 1u << 2, T_MODE_GATS = 1u << 3, T_MODE_ZRET = 1u << 6, T_MODE_CUE = 1u << 7,
  T_MODE_CMPE = 1u << 8, T_MODE_OVFE = 1u << 9, T_MODE_EQUF = 1u << 10, T_MODE_OVFF = 1u << 11,
};

u32 TimerRead(int channel, TimerReg reg);
void TimerWrite(int channel, TimerReg reg, u32 value);

// The emulated bus-cycle clock.
u64 BusCycles();
void AdvanceBusCycles(u64 cycles);
// Tests may stop the per-read step to drive the clock by hand.
void SetManualClock(bool manual);
void ResetTimers();

}  // namespace ee
