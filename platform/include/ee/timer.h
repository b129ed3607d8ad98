// EE timers 0-3 and the emulated clock that drives them.
// Models the console's four 16-bit counters: clock sources bus, bus/16, bus/256 and H-blank,
// count enable, compare (with zero return) and overflow events with their interrupt causes 9-12,
// and the EQUF/OVFF flags cleared by writing 1. Gating (GATE/GATS/GATM) is not modelled: the game
// never gates its timers. Time is virtual: it advances by one field at
// each v-blank and by a small fixed step at each read of a timer counter, so a loop polling a
// timer always ends and runs are deterministic. Interrupts fire synchronously when emulated time
// passes an event.
#pragma once
#include "ee/types.h"

namespace ee {

inline constexpr u32 kBusClockHz = 147456000;  // EE bus clock
inline constexpr u32 kTimerReadStep = 64;      // bus cycles that pass at each counter read
inline constexpr u64 kHblankCycles = 9371;     // bus cycles per H-blank (NTSC line)

enum class TimerReg : int { Count = 0, Mode = 1, Comp = 2, Hold = 3 };

// Timer mode register bits.
enum : u32 {
  T_MODE_CLKS_BUS = 0, T_MODE_CLKS_BUS16 = 1, T_MODE_CLKS_BUS256 = 2, T_MODE_CLKS_HBLNK = 3,
  T_MODE_GATE = 1u << 2, T_MODE_GATS = 1u << 3, T_MODE_ZRET = 1u << 6, T_MODE_CUE = 1u << 7,
  T_MODE_CMPE = 1u << 8, T_MODE_OVFE = 1u << 9, T_MODE_EQUF = 1u << 10, T_MODE_OVFF = 1u << 11,
};

// Register block addresses: timer n (0-2) at kTimerBase + 0x800 n, timer 3 at 0x10001800.
inline constexpr u32 kTimerBase = 0x10000000;
inline constexpr u32 T0_COUNT = 0x10000000, T0_MODE = 0x10000010, T0_COMP = 0x10000020, T0_HOLD = 0x10000030;
inline constexpr u32 T1_COUNT = 0x10000800, T1_MODE = 0x10000810, T1_COMP = 0x10000820, T1_HOLD = 0x10000830;
inline constexpr u32 T2_COUNT = 0x10001000, T2_MODE = 0x10001010, T2_COMP = 0x10001020;
inline constexpr u32 T3_COUNT = 0x10001800, T3_MODE = 0x10001810, T3_COMP = 0x10001820;

u32 TimerRead(int channel, TimerReg reg);
void TimerWrite(int channel, TimerReg reg, u32 value);

// EE hardware registers by console address: the timer block and the INTC registers, and the
// DMA controller's registers (passed to dma::Read32/Write32). An address no stand-in models reads
// 0 and ignores writes (reported on stderr).
u32 Read32(u32 addr);
void Write32(u32 addr, u32 value);

// The emulated bus-cycle clock. Advancing it fires the timer events it passes, in time order.
u64 BusCycles();
void AdvanceBusCycles(u64 cycles);
// Tests may stop the per-read step to drive the clock by hand.
void SetManualClock(bool manual);
bool ManualClock();
void ResetTimers();

}  // namespace ee
