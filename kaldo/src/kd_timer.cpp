// Hardware timers: EE timers 0 and 1 count 0 .. 0xFFFF with zero return on a compare match at
// 0xFFFF; each match interrupt adds 0xFFFF to a 64-bit software count, and a reading is that
// count plus the 16-bit hardware count.
#include "kaldo/kd_timer.h"

#include "ee/kernel.h"
#include "ee/timer.h"

namespace {

KdTimerPS2Info g_ps2_info[2];

// Interrupt cause per timer.
const int g_ps2_timer_no[2] = {INTC_TIM0, INTC_TIM1};

// Tick frequency per clock select (Hz).
const u64 kClockFrequency[4] = {150000000, 9375000, 585937, 15734};


// Register addresses of timer ch (timer n at base + 0x800 n).
u32 TCount(u32 ch) { return ee::T0_COUNT + 0x800 * ch; }
u32 TMode(u32 ch) { return ee::T0_MODE + 0x800 * ch; }
u32 TComp(u32 ch) { return ee::T0_COMP + 0x800 * ch; }

void Ps2InfoInit(KdTimerPS2Info* info) {
  info->g_ps2_ch = 0;
  info->g_ps2_clock = 0;
  info->g_ps2_counter = 0;
  info->g_ps2_hdl = -1;
}

struct Ps2InfoSetUp {
  Ps2InfoSetUp() {
    for (KdTimerPS2Info& i : g_ps2_info) Ps2InfoInit(&i);
  }
} g_ps2_info_setup;

}  // namespace

int PS2CallBack(int, void* arg, void*) {
  u32 n = static_cast<u32>(reinterpret_cast<std::uintptr_t>(arg));
  if (n >= 2) return 0;
  KdTimerPS2Info& info = g_ps2_info[n];
  info.g_ps2_counter += 0xFFFF;
  u32 ch = info.g_ps2_ch;
  tT_MODE mode{ee::Read32(TMode(ch))};
  mode.SetEQUF(true);  // acknowledge the match
  ee::Write32(TMode(ch), mode.v);
  EIntr();
  return 0;
}

int KdTimerInitialize(u8 n, const KdTimerInfo* info) {
  if (n >= 2) return 0;
  u32 clock = info ? info->clock : 2;
  if (clock >= 4) return 0;
  // A timer that is already running is stopped first, so it never carries two handlers.
  if (g_ps2_info[n].g_ps2_hdl != -1) KdTimerFinish(n);
  KdTimerPS2Info& rec = g_ps2_info[n];
  Ps2InfoInit(&rec);
  int cause = g_ps2_timer_no[n];
  int hdl = AddIntcHandler2(cause, PS2CallBack, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(n)));
  if (hdl == -1) return 0;
  rec.g_ps2_hdl = hdl;
  EnableIntc(cause);
  rec.g_ps2_ch = n;
  rec.g_ps2_clock = clock;
  tT_MODE mode;  // 0x1C0 | clock: zero return, count, compare interrupt
  mode.SetCLKS(clock);
  mode.SetZRET(true);
  mode.SetCUE(true);
  mode.SetCMPE(true);
  ee::Write32(TMode(n), mode.v);
  ee::Write32(TComp(n), 0xFFFF);
  ee::Write32(TCount(n), 0);
  return 1;
}

void KdTimerFinish(u8 n) {
  if (n >= 2) return;
  KdTimerPS2Info& rec = g_ps2_info[n];
  if (rec.g_ps2_hdl == -1) return;
  int cause = g_ps2_timer_no[n];
  DisableIntc(cause);
  RemoveIntcHandler(cause, rec.g_ps2_hdl);
  u32 ch = rec.g_ps2_ch;
  tT_MODE mode{ee::Read32(TMode(ch))};
  mode.SetCUE(false);   // counting stops
  mode.SetEQUF(false);  // a pending compare flag is left as it is
  ee::Write32(TMode(ch), mode.v);
  rec.g_ps2_hdl = -1;
}

u64 KdTimerGetFrequency(u8 n) {
  if (n >= 2 || g_ps2_info[n].g_ps2_clock >= 4) return 1;
  return kClockFrequency[g_ps2_info[n].g_ps2_clock];
}

// The software count and the hardware count are read so that a compare match between them
// cannot tear the result: a handler run or an EQUF change during the reads repeats them, and a
// match whose interrupt is still held (interrupts disabled) is counted from EQUF. The count
// therefore never goes backwards across the 0xFFFF boundary.
u64 KdTimerGetCount(u8 n) {
  if (n >= 2) return 0;
  const KdTimerPS2Info& rec = g_ps2_info[n];
  const u32 ch = rec.g_ps2_ch;
  for (;;) {
    u64 acc = rec.g_ps2_counter;
    tT_MODE before{ee::Read32(TMode(ch))};
    u32 hw = ee::Read32(TCount(ch)) & 0xFFFF;
    tT_MODE after{ee::Read32(TMode(ch))};
    if (rec.g_ps2_counter != acc || before.EQUF() != after.EQUF()) continue;
    if (rec.g_ps2_hdl != -1 && after.EQUF()) acc += 0xFFFF;
    return acc + hw;
  }
}

u64 KdTimerCountToMicro(u8 n, u64 count) { return count * 1000000 / KdTimerGetFrequency(n); }
