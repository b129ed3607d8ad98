// EE timer stand-in: four 16-bit counters clocked from the emulated bus clock (bus, /16, /256 or
// H-blank) while CUE is set. A compare match sets EQUF (and with ZRET returns the count to 0 in
// the same tick, so a period is COMP ticks); passing 0xFFFF sets OVFF. With CMPE/OVFE set the
// event raises the timer's INTC cause (9-12) at the moment emulated time reaches it.
#include "ee/timer.h"

#include <cstdio>

#include "dma/dma.h"
#include "ee/kernel.h"

namespace ee {
namespace {
struct Timer {
  u32 mode = 0;
  u32 comp = 0;
  u32 hold = 0;
  u32 count = 0;        // count at bus cycle `synced`
  u64 synced = 0;
};
Timer g_timers[4];
u64 g_cycles = 0;
bool g_manual = false;

u64 Divider(u32 mode) {
  switch (mode & 3) {
    case T_MODE_CLKS_BUS: return 1;
    case T_MODE_CLKS_BUS16: return 16;
    case T_MODE_CLKS_BUS256: return 256;
    default: return kHblankCycles;
  }
}

// Ticks a timer receives between two bus cycles: the prescalers run off the common bus clock.
u64 TicksBetween(u32 mode, u64 from, u64 to) {
  u64 d = Divider(mode);
  return to / d - from / d;
}

// Ticks until the timer's next event: a compare match or the overflow past 0xFFFF.
u64 TicksToEvent(const Timer& t) {
  u64 to_comp = (t.comp - t.count) & 0xFFFF;
  if (to_comp == 0) to_comp = 0x10000;
  u64 to_ovf = 0x10000 - t.count;
  return to_comp < to_ovf ? to_comp : to_ovf;
}

// The bus cycle at which the timer's next event falls; ~0 when it is not counting.
u64 EventCycle(const Timer& t) {
  if (!(t.mode & T_MODE_CUE)) return ~u64{0};
  u64 d = Divider(t.mode);
  return (t.synced / d + TicksToEvent(t)) * d;
}

// Brings the count up to `now`, which lies no later than the timer's next event. Returns the
// interrupt cause to raise, or -1.
int Sync(int ch, u64 now) {
  Timer& t = g_timers[ch];
  if (!(t.mode & T_MODE_CUE)) { t.synced = now; return -1; }
  u64 ticks = TicksBetween(t.mode, t.synced, now);
  t.synced = now;
  if (ticks == 0) return -1;
  u64 to_event = TicksToEvent(t);
  u64 value = t.count + ticks;
  int cause = -1;
  if (ticks == to_event) {
    if ((value & 0xFFFF) == t.comp) {
      t.mode |= T_MODE_EQUF;
      if (t.mode & T_MODE_CMPE) cause = INTC_TIM0 + ch;
      if (t.mode & T_MODE_ZRET) value = 0;
    }
    if (value > 0xFFFF) {
      t.mode |= T_MODE_OVFF;
      if (t.mode & T_MODE_OVFE) cause = INTC_TIM0 + ch;
    }
  }
  t.count = static_cast<u32>(value & 0xFFFF);
  return cause;
}

// Moves emulated time to `target`, stopping at each timer event on the way to raise its
// interrupt. Handlers may read timers (which advances time again); each pass re-reads the clock.
void AdvanceTo(u64 target) {
  while (g_cycles < target) {
    u64 next = target;
    for (const Timer& t : g_timers) {
      u64 e = EventCycle(t);
      if (e < next) next = e;
    }
    g_cycles = next;
    int causes[4];
    for (int ch = 0; ch < 4; ++ch) causes[ch] = Sync(ch, next);
    for (int c : causes) {
      if (c >= 0) RaiseInterrupt(c);
    }
  }
}

int ChannelOf(u32 addr) {
  if (addr >= 0x10000000 && addr < 0x10001000) return (addr >> 11) & 1;
  if (addr >= 0x10001000 && addr < 0x10001800) return 2;
  if (addr >= 0x10001800 && addr < 0x10002000) return 3;
  return -1;
}

void Unmodelled(const char* what, u32 addr) {
  // Each address is reported once in a row, so a polling loop does not flood the console.
  static u32 reported = 0;
  if (reported == addr) return;
  reported = addr;
  std::fprintf(stderr, "ee: %s of unmodelled hardware register 0x%08x\n", what, addr);
}
}  // namespace

u32 TimerRead(int ch, TimerReg reg) {
  if (ch < 0 || ch > 3) return 0;
  switch (reg) {
    case TimerReg::Count:
      AdvanceTo(g_cycles + (g_manual ? 0 : kTimerReadStep));
      Sync(ch, g_cycles);
      return g_timers[ch].count;
    case TimerReg::Mode: return g_timers[ch].mode;
    case TimerReg::Comp: return g_timers[ch].comp;
    case TimerReg::Hold: return g_timers[ch].hold;
  }
  return 0;
}

void TimerWrite(int ch, TimerReg reg, u32 v) {
  if (ch < 0 || ch > 3) return;
  Timer& t = g_timers[ch];
  Sync(ch, g_cycles);  // no event lies between the last advance and now
  switch (reg) {
    case TimerReg::Count: t.count = v & 0xFFFF; break;
    case TimerReg::Mode: {
      u32 flags = t.mode & (T_MODE_EQUF | T_MODE_OVFF);
      flags &= ~(v & (T_MODE_EQUF | T_MODE_OVFF));  // write 1 to clear
      t.mode = (v & 0x3FF) | flags;
      break;
    }
    case TimerReg::Comp: t.comp = v & 0xFFFF; break;
    case TimerReg::Hold: t.hold = v & 0xFFFF; break;
  }
}

static bool DmaRegister(u32 addr) { return addr >= dma::D0_BASE && addr < 0x1000F000; }

u32 Read32(u32 addr) {
  if (DmaRegister(addr)) return dma::Read32(addr);
  if (addr == kIStat) return IntcStat();
  if (addr == kIMask) return IntcMask();
  int ch = ChannelOf(addr);
  u32 off = addr & 0x7FF;
  if (ch >= 0 && off <= 0x30 && (off & 0xF) == 0) return TimerRead(ch, static_cast<TimerReg>(off >> 4));
  Unmodelled("read", addr);
  return 0;
}

void Write32(u32 addr, u32 value) {
  if (DmaRegister(addr)) { dma::Write32(addr, value); return; }
  if (addr == kIStat) { IntcWriteStat(value); return; }
  if (addr == kIMask) { IntcWriteMask(value); return; }
  int ch = ChannelOf(addr);
  u32 off = addr & 0x7FF;
  if (ch >= 0 && off <= 0x30 && (off & 0xF) == 0) { TimerWrite(ch, static_cast<TimerReg>(off >> 4), value); return; }
  Unmodelled("write", addr);
}

u64 BusCycles() { return g_cycles; }
void AdvanceBusCycles(u64 cycles) { AdvanceTo(g_cycles + cycles); }
void SetManualClock(bool manual) { g_manual = manual; }
bool ManualClock() { return g_manual; }

void ResetTimers() {
  for (Timer& t : g_timers) t = Timer{};
  g_cycles = 0;
  g_manual = false;
}

}  // namespace ee
