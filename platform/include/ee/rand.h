// The console C library's random generator, which the game calls as rand().
// Models its 64-bit linear congruential generator: state = state x 0x5851F42D4C957F2D + 1, the
// result is bits 32 to 62 of the new state. The game never seeds it, so the state is 1 at
// power-on and every run draws the same sequence. It is a separate function, not an
// interposed rand(): the host libraries keep the C library's own.
#pragma once
#include "ee/types.h"

namespace ee {

inline constexpr u64 kRandMultiplier = 0x5851F42D4C957F2Dull;

// One draw, 0 to 0x7FFFFFFF.
s32 Rand();
// Back to the power-on state.
void ResetRand();

}  // namespace ee
