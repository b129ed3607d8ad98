// Recording stand-in for the Toon outline setter, which is not built yet. Linked only into these
// tests; the Toon outline pass's own setter replaces it when it lands. `ResetToonLights` also
// clears the Toon renderer's real light and shade state.
#pragma once
#include "ee/types.h"

namespace veldratest {

struct FakeToonLights {
  f32 edge_rate;
  u32 edge_color;
};

// The recorded state; reset before each test.
FakeToonLights& ToonLights();
void ResetToonLights();

}  // namespace veldratest
