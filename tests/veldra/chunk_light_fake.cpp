// Recording stand-ins for the chunk renderers' light setters not built yet.
#include "chunk_light_fake.h"

#include <cstring>

#include "quova/qvCnkRenderer.h"
#include "quova/qvMatrix.h"

namespace veldratest {

namespace {
FakeChunkLights g_lights;
}  // namespace

FakeChunkLights& ChunkLights() { return g_lights; }
void ResetChunkLights() { std::memset(&g_lights, 0, sizeof g_lights); }

namespace {

FakeMultiSlot* Slot(FakeMultiLight& m, int light) { return light >= 1 && light <= 6 ? &m.slot[light] : nullptr; }

void Switch(FakeMultiLight& m, int light, int flag) {
  if (light == 0) {
    for (FakeMultiSlot& s : m.slot) s.on = flag;
  } else if (FakeMultiSlot* s = Slot(m, light)) {
    s->on = flag;
  }
}

void Matrices(FakeMultiLight& m) {
  ++m.matrices_calls;
  qvGetMatrix(m.matrix);
}

}  // namespace
}  // namespace veldratest

using veldratest::g_lights;
using V = veldratest::FakeVec3;

void qvCnkSetEasyLight(f32 x, f32 y, f32 z) { g_lights.easy.direction = V{x, y, z}; }
void qvCnkSetEasyLightIntensity(f32 inten, f32 ambient) { g_lights.easy.intensity = inten; g_lights.easy.ambient = ambient; }
void qvCnkSetEasyLightColor(f32 r, f32 g, f32 b) { g_lights.easy.color = V{r, g, b}; }
void qvCnkSetToonLight(f32 x, f32 y, f32 z) { g_lights.toon.direction = V{x, y, z}; }
void qvCnkSetToonLightIntensity(f32 inten, f32 ambient) { g_lights.toon.intensity = inten; g_lights.toon.ambient = ambient; }
void qvCnkSetToonEdge(f32 rate, u32 col) { g_lights.toon_edge_rate = rate; g_lights.toon_edge_color = col; }
void qvCnkSetToonShade(u32 face, u32 shadow) { g_lights.toon_face = face; g_lights.toon_shadow = shadow; }
void qvSetDirectLight(f32 x, f32 y, f32 z) { g_lights.direct.direction = V{x, y, z}; }
void qvSetDirectLightIntensity(f32 inten, f32 ambient) { g_lights.direct.intensity = inten; g_lights.direct.ambient = ambient; }
void qvSetDirectLightColor(f32 r, f32 g, f32 b) { g_lights.direct.color = V{r, g, b}; }

#define FAKE_MULTI_FAMILY(Name, field)                                                                 \
  void qvCnkSet##Name##MultiLight(int num) { g_lights.field.count = num; }                             \
  void qvCnkSet##Name##MultiLightSwitch(int light, int flag) { veldratest::Switch(g_lights.field, light, flag); } \
  void qvCnkSet##Name##MultiAmbient(f32 r, f32 g, f32 b) { g_lights.field.ambient = V{r, g, b}; }      \
  void qvCnkSet##Name##MultiLightColor(int light, f32 r, f32 g, f32 b) {                               \
    if (auto* s = veldratest::Slot(g_lights.field, light)) s->color = V{r, g, b};                      \
  }                                                                                                    \
  void qvCnkSet##Name##MultiLightVectorEx(int light, f32 x, f32 y, f32 z) {                            \
    if (auto* s = veldratest::Slot(g_lights.field, light)) s->vector = V{x, y, z};                     \
  }                                                                                                    \
  void qvCnkSet##Name##MultiLightPoint(int light, f32 x, f32 y, f32 z) {                               \
    if (auto* s = veldratest::Slot(g_lights.field, light)) s->point = V{x, y, z};                      \
  }                                                                                                    \
  void qvCnkSet##Name##MultiLightRange(int light, f32 fnear, f32 ffar) {                               \
    if (auto* s = veldratest::Slot(g_lights.field, light)) {                                           \
      s->range_near = fnear;                                                                           \
      s->range_far = ffar;                                                                             \
    }                                                                                                  \
  }                                                                                                    \
  void qvCnkSet##Name##MultiLightMatrices() { veldratest::Matrices(g_lights.field); }

FAKE_MULTI_FAMILY(Simple, simple_multi)
FAKE_MULTI_FAMILY(Easy, easy_multi)
