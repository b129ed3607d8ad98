// Lights: the light object with its clamping setters, the environment's light slots, and the
// translation of a light pack into the chunk renderers' lights (single-light, multi-light, toon
// and direct families) and the renderer's light block, with directions and positions taken into
// camera space by the camera matrix of the moment.
#include "veldra/vd_light.h"

#include "gravenor/gv_light.h"
#include "kaldo/kd_matrix.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvMatrix.h"
#include "veldra/vd_env.h"
#include "vd_qv_matrix_scope.h"

namespace {

// Brings a value into 0 to 1 by cutting, not scaling, so 1.5 becomes 1 and -0.2 becomes 0.
f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Arguments and result run alpha first, so a braced VdColorReal such as {1.0f, 0.8f, 0.8f, 0.8f}
// is an opaque light grey.
VdColorReal Clamped(f32 a, f32 r, f32 g, f32 b) { return {Clamp01(a), Clamp01(r), Clamp01(g), Clamp01(b)}; }

}  // namespace

VdLight::VdLight() {
  SetTag('VLGT');
  _vd_light_type = VD3D_LIGHT_TYPE_PARALLEL;
  _vd_vector = {0.0f, 0.0f, 0.0f, 0.0f};
  // The default direction, straight down negative z; for a parallel light ApplyParallel reads its
  // direction from here.
  _vd_point = {0.0f, 0.0f, -1.0f, 1.0f};
  SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  SetSpecular(1.0f, 1.0f, 1.0f, 1.0f);
  SetIntensity(1.0f);
  SetRange(10.0f, 20.0f);
  const VdColorReal edge{1.0f, 0.0f, 0.0f, 0.0f};
  const VdColorReal face{1.0f, 0.8f, 0.8f, 0.8f};
  const VdColorReal shadow{1.0f, 0.2f, 0.2f, 0.2f};
  SetToon(&edge, 0.1f, &face, &shadow);
}

VdLight::~VdLight() = default;

// Specular colour, intensity and range keep whatever they held before. A leftover specular does no
// harm with this type, because ApplyParallel then sends a zero specular.
void VdLight::SetLightParallel(const KdVector* dir, const VdColorReal* color) {
  SetVector(dir);
  SetColor(color);
  _vd_light_type = VD3D_LIGHT_TYPE_PARALLEL;
}

void VdLight::SetLightParallelSpecular(const KdVector* dir, const VdColorReal* diffuse, const VdColorReal* specular) {
  SetVector(dir);
  SetColor(diffuse);
  SetSpecular(specular);
  _vd_light_type = VD3D_LIGHT_TYPE_PARALLEL_SPECULAR;
}

// A light given this type no longer fits a numbered slot: VdLightSet refuses it, and
// _VdLightSetMatrix takes the ambient light from the pack's own ambient member.
void VdLight::SetLightAmbient(const VdColorReal* color, f32 intensity) {
  SetColor(color);
  SetIntensity(intensity);
  _vd_light_type = VD3D_LIGHT_TYPE_AMBIENT;
}

void VdLight::SetLightPoint(const KdPoint* pos, const VdColorReal* color, f32 fnear, f32 ffar) {
  SetPoint(pos);
  SetColor(color);
  SetRange(fnear, ffar);
  _vd_light_type = VD3D_LIGHT_TYPE_POINT;
}

void VdLight::SetColor(f32 a, f32 r, f32 g, f32 b) { _vd_color = Clamped(a, r, g, b); }
void VdLight::SetSpecular(f32 a, f32 r, f32 g, f32 b) { _vd_specular = Clamped(a, r, g, b); }
// Direction and position share _vd_point, which both ApplyParallel and ApplyPoint read. Setting a
// direction therefore overwrites a position set earlier, and the light type decides how the three
// numbers are understood.
void VdLight::SetVector(const KdVector* v) { _vd_point = {v->x, v->y, v->z, 1.0f}; }

void VdLight::GetVector(KdVector* out) const {
  out->x = _vd_point.x;
  out->y = _vd_point.y;
  out->z = _vd_point.z;
}

void VdLight::SetIntensity(f32 i) { _vd_intensity = Clamp01(i); }

// Each limit is cut at zero by itself and the two are not compared, so keeping near below far is
// up to the caller. SetRange(-5, 20) stores 0 and 20.
void VdLight::SetRange(f32 fnear, f32 ffar) {
  _vd_range_near = fnear < 0.0f ? 0.0f : fnear;
  _vd_range_far = ffar < 0.0f ? 0.0f : ffar;
}

void VdLight::SetToon(const VdColorReal* edge, f32 width, const VdColorReal* face, const VdColorReal* shadow) {
  SetToonEdgeColor(edge);
  SetToonEdgeWidth(width);
  SetToonFace(face);
  SetToonShadow(shadow);
}

void VdLight::SetToonEdgeColor(const VdColorReal* c) { _vd_toon_edge_color = Clamped(c->a, c->r, c->g, c->b); }
void VdLight::SetToonFace(const VdColorReal* c) { _vd_toon_face = Clamped(c->a, c->r, c->g, c->b); }
void VdLight::SetToonShadow(const VdColorReal* c) { _vd_toon_shadow = Clamped(c->a, c->r, c->g, c->b); }

// ---- free functions on the current environment ----

int VdLightSet(VdLight* light, int slot) {
  if (slot < VD3D_LIGHT_ID_0) {
    KdErrorPrint("VdLightSet() Error : LightId <  VD3D_LIGHT_ID_0  \n");
    return 0;
  }
  if (slot >= VD3D_LIGHT_ID_MAX) {
    KdErrorPrint("VdLightSet() Error : LightId >= VD3D_LIGHT_ID_MAX\n");
    return 0;
  }
  // The type is checked at the moment of setting. A null light skips this test and goes on to the
  // environment as the slot's new content.
  if (light && light->GetLightType() == VD3D_LIGHT_TYPE_AMBIENT) {
    KdErrorPrint("VdLightSet() Error : pLight->GetLightType() == VD3D_LIGHT_TYPE_AMBIENT\n");
    return 0;
  }
  // Without a current environment (nothing set up to draw) there is no slot to fill.
  VdEnv* env = VdEnvGet();
  return env ? env->SetLight(light, slot) : 0;
}

VdLight* VdLightGet(int slot) {
  VdEnv* env = VdEnvGet();
  return env ? env->GetLight(slot) : nullptr;
}

// ---- application to the back ends ----

namespace {

// The two chunk multi-light families take the same calls.
struct MultiFamily {
  // The first argument of these calls is a light number counted from 1, because 0 in the switch
  // call addresses every light; callers pass slot + 1.
  void (*vector)(int, f32, f32, f32);
  void (*point)(int, f32, f32, f32);
  void (*color)(int, f32, f32, f32);
  void (*range)(int, f32, f32);
  void (*sw)(int, int);
  void (*ambient)(f32, f32, f32);
};
const MultiFamily kMulti[2] = {
    {qvCnkSetSimpleMultiLightVectorEx, qvCnkSetSimpleMultiLightPoint, qvCnkSetSimpleMultiLightColor,
     qvCnkSetSimpleMultiLightRange, qvCnkSetSimpleMultiLightSwitch, qvCnkSetSimpleMultiAmbient},
    {qvCnkSetEasyMultiLightVectorEx, qvCnkSetEasyMultiLightPoint, qvCnkSetEasyMultiLightColor,
     qvCnkSetEasyMultiLightRange, qvCnkSetEasyMultiLightSwitch, qvCnkSetEasyMultiAmbient},
};

// The single-light families: direction, intensity with ambient level, colour (toon has none).
struct SingleFamily {
  void (*direction)(f32, f32, f32);
  void (*intensity)(f32, f32);
  void (*color)(f32, f32, f32);
};
// The toon entry has a null colour function, so each loop over this table must test color before
// calling it.
const SingleFamily kSingle[4] = {
    {qvCnkSetSimpleLight, qvCnkSetSimpleLightIntensity, qvCnkSetSimpleLightColor},
    {qvCnkSetEasyLight, qvCnkSetEasyLightIntensity, qvCnkSetEasyLightColor},
    {qvCnkSetToonLight, qvCnkSetToonLightIntensity, nullptr},
    {qvSetDirectLight, qvSetDirectLightIntensity, qvSetDirectLightColor},
};

struct Rgb {
  f32 r, g, b;
};

// The colour weighted by its alpha.
Rgb LightColor(const VdColorReal& c) { return {c.r * c.a, c.g * c.a, c.b * c.a}; }

// Alpha moves from first to last place here and is handed on separately, whereas LightColor
// multiplies it into the three components.
GvColor Rgba(const VdColorReal& c) { return {c.r, c.g, c.b, c.a}; }

// Packs an opaque word with alpha weighted into each channel and fractions dropped. The default
// face colour, 0.8 at alpha 1, gives 204 per channel and so 0xFFCCCCCC; at alpha 0.5 it would be
// 102 per channel, 0xFF666666.
u32 ToonWord(const VdColorReal& c) {
  const auto byte = [&](f32 v) { return static_cast<u32>(static_cast<s32>(255.0f * v * c.a)) & 0xFF; };
  return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

void ApplyAmbient(const VdLight& l) {
  const Rgb lc = LightColor(l._vd_color);
  // The single-light families take one ambient level instead of a colour, so the strongest
  // weighted component stands for it: (0.2, 0.6, 0.4) at alpha 0.5 gives 0.3.
  f32 m = lc.r > lc.g ? lc.r : lc.g;
  if (lc.b > m) m = lc.b;
  for (const SingleFamily& f : kSingle) {
    f.intensity(l._vd_intensity, m);
    if (f.color) f.color(lc.r, lc.g, lc.b);
  }
  for (const MultiFamily& f : kMulti) f.ambient(lc.r, lc.g, lc.b);
  qvCnkSetToonEdge(l._vd_toon_edge_width, ToonWord(l._vd_toon_edge_color));
  qvCnkSetToonShade(ToonWord(l._vd_toon_face), ToonWord(l._vd_toon_shadow));
  const GvColor c = Rgba(l._vd_color);
  GvLightSetAmbient(&c);
  GvLightSwitchAmbient(1);
}

void ApplyParallel(const f32* m, const VdLight& l, int slot, bool specular) {
  // The zero w marks a direction, which the camera's translation must not shift.
  const KdVector world{l._vd_point.x, l._vd_point.y, l._vd_point.z, 0.0f};
  KdVector d;
  KdMatrixCalcVector(&d, m, &world);
  d.w = 0.0f;
  const Rgb lc = LightColor(l._vd_color);
  if (slot < VD3D_LIGHT_MULTI_MAX) {
    // There is one direction and colour per single-light family, so with several parallel lights
    // the one in the highest slot below VD3D_LIGHT_MULTI_MAX is what remains.
    for (const SingleFamily& f : kSingle) {
      f.direction(d.x, d.y, d.z);
      if (f.color) f.color(lc.r, lc.g, lc.b);
    }
    for (const MultiFamily& f : kMulti) {
      // The multi-light families get the untransformed direction, unlike the single ones above.
      // _VdLightSetMatrix hands them the camera matrix afterwards, so passing d here would apply
      // the camera twice.
      f.vector(slot + 1, world.x, world.y, world.z);
      f.color(slot + 1, lc.r, lc.g, lc.b);
    }
    for (const MultiFamily& f : kMulti) f.sw(slot + 1, 1);
  }
  GvLightParallel rec{};
  rec.vector = d;
  rec.diffuse = Rgba(l._vd_color);
  rec.specular = specular ? Rgba(l._vd_specular) : GvColor{0, 0, 0, 0};
  // The first parallel light without specular takes the renderer's fixed light, and later ones go
  // to the functional light of their own slot. With plain parallel lights in slots 0 and 1, slot 0
  // becomes the fixed light and slot 1 functional light 1. This depends on _VdLightReset having
  // switched the fixed light off beforehand.
  if (!GvLightGetSwitchParallelFixed() && !specular) {
    GvLightSetParallelFixed(&rec);
    GvLightSwitchParallelFixed(1);
  } else {
    GvLightSetParallel(slot, &rec);
    GvLightSwitchFunctional(slot, 1);
  }
}

// Point lights leave the single-light families untouched, which is why one point light is enough
// for _VdLightCheckMulti to ask for the multi-light renderers. Slots from VD3D_LIGHT_MULTI_MAX
// upward reach just the renderer's light block.
void ApplyPoint(const f32* m, const VdLight& l, int slot, bool specular) {
  const Rgb lc = LightColor(l._vd_color);
  if (slot < VD3D_LIGHT_MULTI_MAX) {
    for (const MultiFamily& f : kMulti) {
      f.point(slot + 1, l._vd_point.x, l._vd_point.y, l._vd_point.z);
      f.color(slot + 1, lc.r, lc.g, lc.b);
      f.range(slot + 1, l._vd_range_near, l._vd_range_far);
    }
    for (const MultiFamily& f : kMulti) f.sw(slot + 1, 1);
  }
  GvLightPoint rec{};
  KdMatrixCalcPoint(&rec.point, m, &l._vd_point);
  // The light's own w replaces whatever the transform left there.
  rec.point.w = l._vd_point.w;
  rec.range_near = l._vd_range_near;
  rec.range_far = l._vd_range_far;
  rec.diffuse = Rgba(l._vd_color);
  rec.specular = specular ? Rgba(l._vd_specular) : GvColor{0, 0, 0, 0};
  GvLightSetPoint(slot, &rec);
  GvLightSwitchFunctional(slot, 1);
}

void Apply(const f32* m, const VdLight& l, int slot) {
  switch (l._vd_light_type) {
    case VD3D_LIGHT_TYPE_AMBIENT: ApplyAmbient(l); break;
    case VD3D_LIGHT_TYPE_EMISSION: break;
    case VD3D_LIGHT_TYPE_PARALLEL: ApplyParallel(m, l, slot, false); break;
    case VD3D_LIGHT_TYPE_PARALLEL_SPECULAR: ApplyParallel(m, l, slot, true); break;
    case VD3D_LIGHT_TYPE_POINT: ApplyPoint(m, l, slot, false); break;
    case VD3D_LIGHT_TYPE_POINT_SPECULAR: ApplyPoint(m, l, slot, true); break;
  }
}

}  // namespace

// Lights are switched on one by one when a pack is applied and are not switched off there, so
// without this reset a light from the previous pack would keep shining in a slot that is now
// empty.
void _VdLightReset() {
  for (const SingleFamily& f : kSingle) {
    f.intensity(1.0f, 0.0f);
    f.direction(0.0f, 0.0f, 0.0f);
    if (f.color) f.color(0.0f, 0.0f, 0.0f);
  }
  for (const MultiFamily& f : kMulti) {
    f.ambient(0.0f, 0.0f, 0.0f);
    f.sw(0, 0);  // slot 0: every slot
  }
  qvCnkSetToonEdge(0.0f, 0);
  qvCnkSetToonShade(0, 0);
  GvLightSwitchAmbient(0);
  GvLightSwitchParallelFixed(0);
  for (int i = 0; i < GV_LIGHT_FUNCTIONAL_MAX; ++i) GvLightSwitchFunctional(i, 0);
}

// Point lights of either kind need the multi-light renderers, and so do two or more others.
int _VdLightCheckMulti(const VdLightPack* pack) {
  // The ambient light is held outside the slots and is not counted, so ambient plus one parallel
  // light gives 0, while two parallel lights give 1.
  int others = 0;
  for (const VdLight* l : pack->light) {
    if (!l) continue;
    const VdLightType t = l->GetLightType();
    if (t == VD3D_LIGHT_TYPE_POINT || t == VD3D_LIGHT_TYPE_POINT_SPECULAR) return 1;
    ++others;
  }
  return others >= 2 ? 1 : 0;
}

int _VdLightSetMatrix(const f32* m, const VdLightPack* pack) {
  _VdLightReset();
  // Ambient has to go first: it also writes the colour of the single-light families, and a
  // parallel light applied afterwards must be able to replace it with its own.
  if (pack->ambient) Apply(m, *pack->ambient, 0);
  for (int i = 0; i < VD3D_LIGHT_ID_MAX; ++i) {
    if (pack->light[i]) Apply(m, *pack->light[i], i);
  }
  const int multi = _VdLightCheckMulti(pack);
  if (multi) {
    // The scope object is built before the matrix is changed and lives to the end of this block,
    // so it encloses the three calls below.
    const VdQvMatrixScope scope;
    qvSetMatrix(nullptr, m);
    qvCnkSetSimpleMultiLightMatrices();
    qvCnkSetEasyMultiLightMatrices();
  }
  return multi;
}

int _VdLightSystemInitialize() {
  // Both multi-light families are given their light count before the reset addresses their lights.
  qvCnkSetSimpleMultiLight(VD3D_LIGHT_MULTI_MAX);
  qvCnkSetEasyMultiLight(VD3D_LIGHT_MULTI_MAX);
  _VdLightReset();
  return 1;
}

int _VdLightSystemTerminate() { return 1; }
