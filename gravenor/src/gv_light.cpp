// Renderer lights: the light block uploaded with every model batch, and the switch words. The
// context keeps the ambient colour and the fixed parallel light while they are switched off.
#include "gravenor/gv_light.h"

#include <bit>

#include "gravenor/gv_system.h"

// Keeps the light data for model batches in _gvLightPack, with a second copy of the ambient and
// fixed parallel light in _gvSystemContext. Setting either of those two writes both places;
// switching it copies the context's value, or a neutral one, into the pack, so switching on again
// brings the last colour back. Functional lights work differently: their data sits only in the
// pack's slots, and switching one flips a bit without touching its slot.
GvLightPack _gvLightPack;

namespace {
constexpr GvColor kNeutralAmbient = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr GvLightFixed kNeutralFixed = {{0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

bool ValidSlot(int num) { return num >= 0 && num < GV_LIGHT_FUNCTIONAL_MAX; }
// Functional light n is switched by bit 15 - n.
u32 FunctionalBit(int num) { return 1u << (15 - num); }
void SetBit(u32* word, u32 bit, bool on) { *word = on ? *word | bit : *word & ~bit; }
}  // namespace

// Fills the context only; the neutral values reach the pack when a switch function copies them.
void _gvLightInitContext() {
  _gvSystemContext.light_ambient = kNeutralAmbient;
  _gvSystemContext.light_emission = GvColor{0.0f, 0.0f, 0.0f, 0.0f};
  _gvSystemContext.light_fixed = kNeutralFixed;
}

void GvLightSwitchFunctional(int num, int sw) {
  if (!ValidSlot(num)) return;
  // Slot 0 is bit 15 (0x8000) and slot 1 is bit 14 (0x4000); context and parameter words must
  // change together to stay in step.
  SetBit(&_gvSystemContext.light_switch, FunctionalBit(num), sw != 0);
  SetBit(&_gvSystemParameter.light_switch, FunctionalBit(num), sw != 0);
}

void GvLightSwitchAmbient(int sw) {
  _gvLightPack.ambient = sw ? _gvSystemContext.light_ambient : kNeutralAmbient;
  SetBit(&_gvSystemContext.light_switch, GV_LIGHT_SWITCH_AMBIENT, sw != 0);
}

void GvLightSwitchParallelFixed(int sw) {
  _gvLightPack.fixed[0] = sw ? _gvSystemContext.light_fixed : kNeutralFixed;
  SetBit(&_gvSystemContext.light_switch, GV_LIGHT_SWITCH_FIXED, sw != 0);
}

int GvLightGetSwitchParallelFixed() { return (_gvSystemContext.light_switch & GV_LIGHT_SWITCH_FIXED) ? 1 : 0; }

void GvLightSetAmbient(const GvColor* color) {
  _gvLightPack.ambient = *color;
  _gvSystemContext.light_ambient = *color;
}

void GvLightSetParallelFixed(const GvLightParallel* light) {
  GvLightFixed& f = _gvLightPack.fixed[0];
  // The pack holds the reversed direction: a light pointing along (0, -1, 0) is stored as (0, 1,
  // 0).
  f.vector.x = -light->vector.x;
  f.vector.y = -light->vector.y;
  f.vector.z = -light->vector.z;
  f.diffuse = light->diffuse;
  _gvSystemContext.light_fixed = f;
}

void GvLightSetParallel(int num, const GvLightParallel* light) {
  if (ValidSlot(num)) GvLightSetFunctionalParallel(&_gvLightPack.functional[num], light);
}

void GvLightSetPoint(int num, const GvLightPoint* light) {
  if (ValidSlot(num)) GvLightSetFunctionalPoint(&_gvLightPack.functional[num], light);
}

void GvLightSetFunctionalParallel(GvLightFunctional* dst, const GvLightParallel* light) {
  dst->flag = GV_LIGHT_FLAG_PARALLEL;
  dst->nx = -light->vector.x;
  dst->ny = -light->vector.y;
  dst->nz = -light->vector.z;
  dst->diffuse = light->diffuse;
  dst->specular = light->specular;
}

void GvLightSetFunctionalPoint(GvLightFunctional* dst, const GvLightPoint* light) {
  dst->flag = GV_LIGHT_FLAG_POINT;
  dst->px = light->point.x;
  dst->py = light->point.y;
  dst->pz = light->point.z;
  // Only x, y and z of the range terms are written; w keeps what it held.
  dst->param.w[0] = std::bit_cast<u32>(1.0f / light->range_near);
  // Ranges of 2 and 10 store the bits of 0.5, 0.1 and 4; neither range may be zero, as both are
  // divided by.
  dst->param.w[1] = std::bit_cast<u32>(1.0f / light->range_far);
  dst->param.w[2] = std::bit_cast<u32>(light->range_near * light->range_near);
  dst->diffuse = light->diffuse;
  dst->specular = light->specular;
}
