// EE timer stand-in: 16-bit counters clocked from the emulated bus clock (bus, /16, /256 or
// H-blank), counting only while CUE is set.
#include "ee/timer.h"

namespace ee {
namespace {
struct Timer {
  u32 mode = 0;
  u32 comp = 0;
  u32 hold = 0;
  u64 base_cycles = 0;  // bus cycle at which the counter held base_count
  u32 base_count = 0;
};
Timer g_timers[4];
u64 g_cycles = 0;
bool g_manual = false;

constexpr u64 kHblankCycles = 9371;  // bus cycles per H-blank (NTSC line)

u64 Divider(u32 mode) {
  switch (mode & 3) {
    case T_MODE_CLKS_BUS: return 1;
    case T_MODE_CLKS_BUS16: return 16;
    case T_MODE_CLKS_BUS256: return 256;
    default: return kHblankCycles;
  }
}

u32 CountNow(const Timer& t) {
  if (!(t.mode & T_MODE_CUE)) return t.base_count;
  return static_cast<u32>((t.base_count + (g_cycles - t.base_cycles) / Divider(t.mode)) & 0xFFFF);
}

void Rebase(Timer& t) {
  t.base_count = CountNow(t);
  t.base_cycles = g_cycles;
}
}  // namespace

u32 TimerRead(int ch, TimerReg reg) {
  if (ch < 0 || ch > 3) return 0;
  Timer& t = g_timers[ch];
  switch (reg) {
    case TimerReg::Count:
      if (!g_manual) g_cycles += kTimerReadStep;
      return CountNow(t);
    case TimerReg::Mode: return t.mode;
    case TimerReg::Comp: return t.comp;
    case TimerReg::Hold: return t.hold;
  }
  return 0;
}

void TimerWrite(int ch, TimerReg reg, u32 v) {
  if (ch < 0 || ch > 3) return;
  Timer& t = g_timers[ch];
  switch (reg) {
    case TimerReg::Count:
      t.base_count = v & 0xFFFF;
      t.base_cycles = g_cycles;
      break;
    case TimerReg::Mode: {
      Rebase(t);
      u32 flags = t.mode & (T_MODE_EQUF | T_MODE_OVFF);
      flags &= ~(v & (T_MODE_EQUF | T_MODE_OVFF));  // write 1 to clear
      t.mode = (v & 0x3FF) | flags;
      break;
    }
    case TimerReg::Comp: t.comp = v & 0xFFFF; break;
    case TimerReg::Hold: t.hold = v & 0xFFFF; break;
  }
}

u64 BusCycles() { return g_cycles; }
void AdvanceBusCycles(u64 cycles) { g_cycles += cycles; }
void SetManualClock(bool manual) { g_manual = manual; }
void ResetTimers() {
  for (Timer& t : g_timers) t = Timer{};
  g_cycles = 0;
  g_manual = false;
}

}  // namespace ee
