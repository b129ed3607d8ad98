// Recording stand-ins for the Toon renderer's light setters, which are not built yet. Linked only
// into these tests; the Toon family's own setters replace them when it lands.
#pragma once
#include "ee/types.h"

namespace veldratest {

struct FakeToonLights {
  f32 direction[3];
  f32 intensity, ambient;
  f32 edge_rate;
  u32 edge_color, face, shadow;
};

// The recorded state; reset before each test.
FakeToonLights& ToonLights();
void ResetToonLights();

}  // namespace veldratest
