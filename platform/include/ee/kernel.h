// EE kernel services the game calls: interrupt enable, INTC handlers, cache maintenance.
// Models the console kernel's behaviour: handlers run synchronously at the stand-in's
// defined delivery points (a DMA kick, a GS FINISH, a frame's v-blank wait, a timer read),
// never from a host thread.
#pragma once
#include "ee/types.h"

// INTC causes.
enum : int {
  INTC_GS = 0,
  INTC_SBUS = 1,
  INTC_VBLANK_S = 2,
  INTC_VBLANK_E = 3,
  INTC_VIF0 = 4,
  INTC_VIF1 = 5,
  INTC_VU0 = 6,
  INTC_VU1 = 7,
  INTC_IPU = 8,
  INTC_TIM0 = 9,
  INTC_TIM1 = 10,
  INTC_TIM2 = 11,
  INTC_TIM3 = 12,
};

// Cache flush modes (no caches to maintain here).
enum : int { WRITEBACK_DCACHE = 0, INVALIDATE_DCACHE = 1, INVALIDATE_ICACHE = 2, INVALIDATE_CACHE = 4 };

using IntcHandler = int (*)(int cause, void* arg, void* addr);

// Returns a handler id (> 0), or -1. `next` 0 adds at the head of the cause's chain, else at the end.
int AddIntcHandler2(int cause, IntcHandler handler, int next, void* arg);
int RemoveIntcHandler(int cause, int id);
int EnableIntc(int cause);
int DisableIntc(int cause);
// Interrupt mask of the CPU: DIntr returns 1 when interrupts were enabled.
int DIntr();
int EIntr();
void FlushCache(int mode);
void iFlushCache(int mode);

namespace ee {
// Raises an INTC cause: runs its handlers now when the cause is enabled and the CPU accepts
// interrupts, otherwise keeps it pending until both hold (delivered by EIntr/EnableIntc).
void RaiseInterrupt(int cause);
bool InterruptsEnabled();
// Drops every handler and pending cause (tests start from a clean kernel).
void ResetKernel();

// INTC registers: I_STAT (pending causes, write 1 to clear) and I_MASK (enabled causes,
// write 1 to toggle), reached through Read32/Write32 (ee/timer.h) at their console addresses.
inline constexpr u32 kIStat = 0x1000F000;
inline constexpr u32 kIMask = 0x1000F010;
u32 IntcStat();
u32 IntcMask();
void IntcWriteStat(u32 value);
void IntcWriteMask(u32 value);

// Video field timing of the v-blank source.
enum class VideoMode { kNtsc, kPal };
void SetVideoMode(VideoMode mode);
VideoMode GetVideoMode();
// Bus cycles in one field of the current video mode (59.94 Hz NTSC, 50 Hz PAL).
u64 FieldCycles();
// The frame's wait for the vertical blank: emulated time moves on by one field, then the GS
// flips its field and the v-blank start and end causes are raised (their handlers run here,
// synchronously).
void WaitVBlank();
// Stand-in services that work at each v-blank (the middleware's disc reads complete there).
// WaitVBlank runs them in the order added, after the field's time has passed and before the
// v-blank interrupts. They belong to the stand-in, not to the game, so ResetKernel keeps them.
using VBlankService = void (*)(void* arg);
// Returns an id (> 0) for RemoveVBlankService.
int AddVBlankService(VBlankService fn, void* arg);
void RemoveVBlankService(int id);
// Number of v-blanks since the kernel was reset.
u64 VBlankCount();
}  // namespace ee
