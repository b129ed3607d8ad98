// Hardware timers of the system library: 64-bit tick counters over the EE's 16-bit timers 0
// (the general timer) and 1 (the system timer), extended by a compare interrupt at every 0xFFFF
// ticks.
#pragma once
#include "kaldo/kd_types.h"

// Start record: clock 0 bus clock, 1 bus clock / 16, 2 bus clock / 256, 3 H-blank.
struct KdTimerInfo {
  u32 clock;
};

// Per-timer state (module-private array of two).
struct KdTimerPS2Info {
  u32 g_ps2_ch;       // timer number, 0 or 1
  u32 g_ps2_clock;    // clock select
  u64 g_ps2_counter;  // ticks accumulated by the interrupt handler
  s32 g_ps2_hdl;      // interrupt handler id, -1 while the timer is stopped
};

int KdTimerInitialize(u8 n, const KdTimerInfo* info);
void KdTimerFinish(u8 n);
u64 KdTimerGetFrequency(u8 n);
u64 KdTimerGetCount(u8 n);
u64 KdTimerCountToMicro(u8 n, u64 count);
int PS2CallBack(int cause, void* arg, void* addr);

// The general timer (timer 0).
inline int KdTimerInitialize(const KdTimerInfo* info) { return KdTimerInitialize(0, info); }
inline u64 KdTimerGetCount() { return KdTimerGetCount(0); }
inline u64 KdTimerCountToMicro(u64 count) { return KdTimerCountToMicro(0, count); }

// The system timer (timer 1).
inline int KdTimerSystemInitialize(const KdTimerInfo* info) { return KdTimerInitialize(1, info); }
inline void KdTimerSystemFinish() { KdTimerFinish(1); }
inline u64 KdTimerSystemGetFrequency() { return KdTimerGetFrequency(1); }
inline u64 KdTimerSystemGetCount() { return KdTimerGetCount(1); }
inline u64 KdTimerSystemCountToMicro(u64 count) { return KdTimerCountToMicro(1, count); }
