// Lights of the rendering layer: ambient, parallel and point lights, the pack of slots an
// environment refers to, and its translation into the chunk renderers' and the renderer's lights.
#pragma once
#include "kaldo/kd_base.h"
#include "kaldo/kd_math.h"
#include "veldra/vd_attribute.h"

enum VdLightType : u8 {
  VD3D_LIGHT_TYPE_AMBIENT = 0,
  VD3D_LIGHT_TYPE_EMISSION = 1,
  VD3D_LIGHT_TYPE_PARALLEL = 2,
  VD3D_LIGHT_TYPE_PARALLEL_SPECULAR = 3,
  VD3D_LIGHT_TYPE_POINT = 4,
  VD3D_LIGHT_TYPE_POINT_SPECULAR = 5,
};

// Slots start at 0 and VD3D_LIGHT_ID_MAX is a count, so valid slots are 0 to 7. VdEnv::GetLight
// indexes the pack without a range check, so the caller must stay inside them.
inline constexpr int VD3D_LIGHT_ID_0 = 0;
inline constexpr int VD3D_LIGHT_ID_MAX = 8;
// The chunk renderers' multi-light slots (1..6) take pack slots 0..5.
inline constexpr int VD3D_LIGHT_MULTI_MAX = 6;

class VdLight : public KdBase {
 public:
  VdLight();
  ~VdLight();

  void SetLightParallel(const KdVector* dir, const VdColorReal* color);
  void SetLightParallelSpecular(const KdVector* dir, const VdColorReal* diffuse, const VdColorReal* specular);
  void SetLightAmbient(const VdColorReal* color, f32 intensity);
  void SetLightPoint(const KdPoint* pos, const VdColorReal* color, f32 fnear, f32 ffar);
  void SetColor(f32 a, f32 r, f32 g, f32 b);
  void SetColor(const VdColorReal* c) { SetColor(c->a, c->r, c->g, c->b); }
  void GetColor(VdColorReal* out) const { *out = _vd_color; }
  void SetSpecular(f32 a, f32 r, f32 g, f32 b);
  void SetSpecular(const VdColorReal* c) { SetSpecular(c->a, c->r, c->g, c->b); }
  void SetVector(const KdVector* v);
  void GetVector(KdVector* out) const;
  void SetPoint(const KdPoint* p) { _vd_point = *p; }
  void SetIntensity(f32 i);
  f32 GetIntensity() const { return _vd_intensity; }
  void SetRange(f32 fnear, f32 ffar);
  // Changes the tag alone: colours, point, range and intensity keep the values set for the
  // previous type.
  void SetLightType(VdLightType t) { _vd_light_type = t; }
  VdLightType GetLightType() const { return _vd_light_type; }
  void SetToon(const VdColorReal* edge, f32 width, const VdColorReal* face, const VdColorReal* shadow);
  void SetToonEdgeColor(const VdColorReal* c);
  void SetToonFace(const VdColorReal* c);
  void SetToonShadow(const VdColorReal* c);
  // A negative width is stored as zero, so -0.5 becomes 0 while 2.5 is kept.
  void SetToonEdgeWidth(f32 w) { _vd_toon_edge_width = w < 0.0f ? 0.0f : w; }

  VdLightType _vd_light_type;
  KdVector _vd_vector;  // part of the layout; unused
  KdPoint _vd_point;
  VdColorReal _vd_color;
  VdColorReal _vd_specular;
  f32 _vd_intensity;
  f32 _vd_range_near, _vd_range_far;
  VdColorReal _vd_toon_edge_color;
  f32 _vd_toon_edge_width;
  VdColorReal _vd_toon_face;
  VdColorReal _vd_toon_shadow;
};

// Holds pointers, not copies of the lights. Entries recorded with a pack share it until the
// environment's _stackLight runs, so that call has to come before a slot is written, as
// SetLightAmbient does; otherwise entries already recorded would change too. Since drawing is
// deferred to Render, a light must outlive the entries that refer to it.
struct VdLightPack {
  VdLight* ambient;
  VdLight* light[VD3D_LIGHT_ID_MAX];
};

int VdLightSet(VdLight* light, int slot);
VdLight* VdLightGet(int slot);
int _VdLightSetMatrix(const f32* m, const VdLightPack* pack);
int _VdLightCheckMulti(const VdLightPack* pack);
void _VdLightReset();
int _VdLightSystemInitialize();
int _VdLightSystemTerminate();
