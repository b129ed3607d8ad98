// Recording stand-ins for the Toon renderer's light setters.
#include "chunk_light_fake.h"

#include "quova/qvCnkRenderer.h"

namespace veldratest {

namespace {
FakeToonLights g_toon;
}  // namespace

FakeToonLights& ToonLights() { return g_toon; }
void ResetToonLights() { g_toon = {}; }

}  // namespace veldratest

using veldratest::ToonLights;

void qvCnkSetToonLight(f32 x, f32 y, f32 z) {
  ToonLights().direction[0] = x;
  ToonLights().direction[1] = y;
  ToonLights().direction[2] = z;
}
void qvCnkSetToonLightIntensity(f32 inten, f32 ambient) {
  ToonLights().intensity = inten;
  ToonLights().ambient = ambient;
}
void qvCnkSetToonEdge(f32 rate, u32 col) {
  ToonLights().edge_rate = rate;
  ToonLights().edge_color = col;
}
void qvCnkSetToonShade(u32 face, u32 shadow) {
  ToonLights().face = face;
  ToonLights().shadow = shadow;
}
