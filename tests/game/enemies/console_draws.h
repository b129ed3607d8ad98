// The console's rand() sequence from power-on, for enemy cases that need given draws: the draws
// themselves, and the generator moved on so that its next draw is one the case wants.
#pragma once
#include <vector>

#include "ee/rand.h"

namespace enemytest {

inline std::vector<s32> PowerOnDraws(int n) {
  u64 state = 1;
  std::vector<s32> d;
  for (int i = 0; i < n; ++i) {
    state = state * ee::kRandMultiplier + 1;
    d.push_back(static_cast<s32>((state >> 32) & 0x7FFFFFFF));
  }
  return d;
}

// The number of draws from power-on before the first that answers `want`; -1 within `n` none.
template <class F>
int DrawsBefore(F want, int n = 5000) {
  const std::vector<s32> d = PowerOnDraws(n);
  for (int k = 0; k < n; ++k)
    if (want(d[static_cast<size_t>(k)])) return k;
  return -1;
}

// The generator back at power-on and `k` draws taken.
inline void SkipDraws(int k) {
  ee::ResetRand();
  for (int i = 0; i < k; ++i) ee::Rand();
}

// The generator moved so that its next draw answers `want`; false when none is near.
template <class F>
bool NextDrawAnswers(F want) {
  const int k = DrawsBefore(want);
  if (k < 0) return false;
  SkipDraws(k);
  return true;
}

}  // namespace enemytest
