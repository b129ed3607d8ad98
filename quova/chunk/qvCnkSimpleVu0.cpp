// Simple renderer's vector-unit set-up: the state vectors the vertex readers and strip functions
// read, the per-strip render state (prim bits, texture function, pixel test) and the GIF tag
// writers of its strip and fan packets.
#include "quova/qvCnkSimple.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "quova/qvDevice.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"

QVS_CNK_SIMPLE_VU0 _qv_simple_vu0_ = {};

u32 _qv_simple_strip_flag = 0;
u32 _qv_simple_ps2_prim_flag_ = 0;
QVS_VU0_VEC _qv_simple_lcolor_vec = {};
QVS_VU0_VEC _qv_simple_lspec_vec = {};
QVS_VU0_VEC _qv_simple_color128 = {};
QVS_VU0_VEC _qv_simple_spec256 = {};
QVS_VU0_VEC _qv_simple_uva_vec = {};
QVS_VU0_VEC _qv_simple_uvd_vec = {};
const QVS_VU0_VEC _qv_simple_uvd_vec_default = {0.5f, 0.5f, 0.0f, 0.5f};
QVS_VU0_VEC _qv_simple_vu0_light_vec = {};
// Becomes cliplim.w, the guard band the readers test: a record projected to sx = 2100, sy = -2100
// adds 1 + 8 = 9 to the status sum.
const f32 _qv_simple_clipxy = 2000.0f;

namespace {

// Images of the projection, screen-offset, clip-limit and screen-scale state vectors.
QVS_VU0_VEC g_proj = {0, 0, 1, 1};
// x and y stay at 2048, the middle of the GS's 4096-wide coordinate space, while z is reloaded
// with each environment. w has to stay 0, as readers without specular store max(0, offset.w).
QVS_VU0_VEC g_offset = {2048, 2048, 0, 0};
QVS_VU0_VEC g_cliplim = {0, 0, -1, 2000};
QVS_VU0_VEC g_scale = {1, 1, 0, 0};

u128* WriteTag(u128* p, int n, int fge, u32 prim, u32 nreg, u64 regs) {
  return cnk::WriteStripTag(p, n, fge, _qv_simple_ps2_prim_flag_, prim, nreg, regs);
}

}  // namespace

void vu0_set_matrix(const f32* m) { std::memcpy(_qv_simple_vu0_.m, m, sizeof _qv_simple_vu0_.m); }
void vu0_set_light(const QVS_VU0_VEC* v) { _qv_simple_vu0_.light = *v; }
void vu0_set_projection_helper(const QVS_VU0_VEC* proj, const QVS_VU0_VEC* offset, const QVS_VU0_VEC* cliplim,
                               const QVS_VU0_VEC* scale) {
  _qv_simple_vu0_.proj = *proj;
  _qv_simple_vu0_.offset = *offset;
  _qv_simple_vu0_.cliplim = *cliplim;
  _qv_simple_vu0_.scale = *scale;
}
void qvCnkSetSimpleVu0LightColorSpec(const QVS_VU0_VEC* col, const QVS_VU0_VEC* spec) {
  _qv_simple_vu0_.lcolor = *col;
  _qv_simple_vu0_.spec = *spec;
}
void qvCnkSetSimpleVu0UVAmbient(const QVS_VU0_VEC* uva, const QVS_VU0_VEC* uvd) {
  _qv_simple_vu0_.uva = *uva;
  _qv_simple_vu0_.uvd = *uvd;
}
void qvCnkSetSimpleVu0SetWork(const QVS_VU0_VEC* v) { _qv_simple_vu0_.envscale = *v; }

void qvCnkSetSimpleEnvVu0(const QVS_CNK_SIMPLE_WORK* p) {
  // The z of -1 turns view z into depth: z = -5 gives depth 5, and z = -0.5 gives 0.5, which is
  // below proj.z = 1 and so counts as near.
  g_cliplim = {_qv_screen_ps2_.xad, _qv_screen_ps2_.yad, -1.0f, _qv_simple_clipxy};
  g_offset.z = _qv_zbias_3d_;
  g_scale.z = _qv_zmult_3d_;
  vu0_set_matrix(_qv_current_matrix_ptr_);
  g_proj.x = _qv_screen_ps2_.cx;
  g_proj.y = _qv_screen_ps2_.cy;
  vu0_set_projection_helper(&g_proj, &g_offset, &g_cliplim, &g_scale);
  // Folding diff into the light lets the readers get the scaled intensity from one dot product:
  // with diff 0.5, a unit normal along a unit light gives 0.5.
  _qv_simple_vu0_light_vec = {p->lx * p->diff, p->ly * p->diff, p->lz * p->diff, 0.0f};
  vu0_set_light(&_qv_simple_vu0_light_vec);
}

void qvCnkSimpleVu0StartVertex(u32 data) {
  _qv_simple_strip_flag = data;
  _qv_simple_ps2_prim_flag_ = cnk::StartStripState(data, _qv_simple_lcolor_vec.w);
}

void qvCnkSimpleVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec) {
  // Must come before StartVertex, which passes lcolor_vec.w on; in the other order the strip state
  // would be built from the previous colour's w.
  cnk::LoadIntensityColour(argb, spec, _qv_simple_lcolor_vec, _qv_simple_lspec_vec);
  qvCnkSimpleVu0StartVertex(data);
}

// Prim 0x14 is a textured triangle strip, 0x15 a textured fan. The register list is read from the
// low nibble up: 0x412 is ST, RGBAQ, XYZF2, so nreg must be 3.
u128* qvCnkSimpleTextureWriteGifTagEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x14, 3, 0x412); }
u128* qvCnkSimpleTextureWriteGifTagFanEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x15, 3, 0x412); }
// No texture bit and no ST: 0x41 is RGBAQ, then XYZF2, two registers per vertex.
u128* qvCnkSimplePolygonWriteGifTagEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x04, 2, 0x41); }
u128* qvCnkSimplePolygonWriteGifTagFanEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x05, 2, 0x41); }
