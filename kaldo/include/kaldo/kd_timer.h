// Hardware timers of the system library: 64-bit tick counters over the EE's 16-bit timers 0
// (the general timer) and 1 (the system timer), extended by a compare interrupt at every 0xFFFF
// ticks.
#pragma once
#include "kaldo/kd_types.h"

// Start record: clock 0 bus clock, 1 bus clock / 16, 2 bus clock / 256, 3 H-blank.
struct KdTimerInfo {
  u32 clock;
};

// An EE timer mode register (T_MODE) as this library reads and writes it. Fields from bit 0:
// CLKS (2 bits, clock select), GATE, GATS, GATM (2), ZRET (clear the count on a compare match),
// CUE (count enable), CMPE (compare interrupt), OVFE, EQUF (compare flag, cleared by writing 1),
// OVFF, p0 (20 bits).
struct tT_MODE {
  u32 v = 0;
  u32 CLKS() const { return v & 3; }
  bool GATE() const { return Bit(2); }
  bool GATS() const { return Bit(3); }
  u32 GATM() const { return (v >> 4) & 3; }
  bool ZRET() const { return Bit(6); }
  bool CUE() const { return Bit(7); }
  bool CMPE() const { return Bit(8); }
  bool OVFE() const { return Bit(9); }
  bool EQUF() const { return Bit(10); }
  bool OVFF() const { return Bit(11); }
  u32 p0() const { return v >> 12; }
  void SetCLKS(u32 clock) { v = (v & ~3u) | (clock & 3); }
  void SetZRET(bool on) { SetBit(6, on); }
  void SetCUE(bool on) { SetBit(7, on); }
  void SetCMPE(bool on) { SetBit(8, on); }
  void SetEQUF(bool on) { SetBit(10, on); }

 private:
  bool Bit(u32 b) const { return (v >> b) & 1; }
  void SetBit(u32 b, bool on) { v = on ? v | (1u << b) : v & ~(1u << b); }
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
