// Recording stand-in for the Toon outline setter.
#include "chunk_light_fake.h"

#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkToon.h"

namespace veldratest {

namespace {
FakeToonLights g_toon;
}  // namespace

FakeToonLights& ToonLights() { return g_toon; }
void ResetToonLights() {
  g_toon = {};
  _qv_toon_vertex = {};
  _qv_toon_shade_face = {};
  _qv_toon_shade_shadow = {};
}

}  // namespace veldratest

void qvCnkSetToonEdge(f32 rate, u32 col) {
  veldratest::ToonLights().edge_rate = rate;
  veldratest::ToonLights().edge_color = col;
}
