// Profiling timer of the graphics library: EE timer 0 free-running at bus clock / 256.
#include <cstring>

#include "ee/timer.h"
#include "quova/sy.h"

void syTmrInit() { ee::TimerWrite(0, ee::TimerReg::Mode, ee::T_MODE_CLKS_BUS256 | ee::T_MODE_CUE); }
void syTmrFinish() {}
unsigned int syTmrGetCount() { return ee::TimerRead(0, ee::TimerReg::Count); }
unsigned int syTmrDiffCount(unsigned int t1, unsigned int t2) { return ((t2 & 0xFFFF) - (t1 & 0xFFFF)) & 0xFFFF; }

unsigned int syTmrCountToMicro(unsigned int t) {
  const u32 bits = 0x3FDA740E;  // 256/150: one count at 150 MHz / 256, in microseconds
  float k;
  std::memcpy(&k, &bits, sizeof k);
  float us = static_cast<float>(t) * k;
  // Counts above about 2.5e9 give more microseconds than a word holds: the float-to-unsigned
  // conversion then saturates, as the processor's does.
  if (us >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<unsigned int>(us);
}
