// The console C library's rand(): a 64-bit linear congruential generator whose state starts at
// 1 and is never seeded by the game.
#include "ee/rand.h"

namespace ee {

namespace {
u64 rand_state = 1;
}  // namespace

s32 Rand() {
  rand_state = rand_state * kRandMultiplier + 1;
  return static_cast<s32>((rand_state >> 32) & 0x7FFFFFFFu);
}

void ResetRand() { rand_state = 1; }

}  // namespace ee
