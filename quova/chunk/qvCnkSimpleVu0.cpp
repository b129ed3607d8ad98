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
const f32 _qv_simple_clipxy = 2000.0f;

namespace {

// Images of the projection, screen-offset, clip-limit and screen-scale state vectors.
QVS_VU0_VEC g_proj = {0, 0, 1, 1};
QVS_VU0_VEC g_offset = {2048, 2048, 0, 0};
QVS_VU0_VEC g_cliplim = {0, 0, -1, 2000};
QVS_VU0_VEC g_scale = {1, 1, 0, 0};

// GS TEX0 TFX by strip flags 0x02, 0x04, 0x08: 3 HIGHLIGHT2, 0 MODULATE.
constexpr int kTextureFunction[8] = {3, 0, 3, 0, 0, 0, 3, 0};

// GIF tag of the Simple strip and fan packets: PRE, PACKED, the prim flag with FGE on request.
u128* WriteTag(u128* p, int n, int fge, u32 prim, u32 nreg, u64 regs) {
  const u32 flag = _qv_simple_ps2_prim_flag_ | ((fge & 2) ? 0x20u : 0u);
  *p = cnk::WriteGifTag(static_cast<u32>(n), false, flag | prim, nreg, regs);
  return p;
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
  g_cliplim = {_qv_screen_ps2_.xad, _qv_screen_ps2_.yad, -1.0f, _qv_simple_clipxy};
  g_offset.z = _qv_zbias_3d_;
  g_scale.z = _qv_zmult_3d_;
  vu0_set_matrix(_qv_current_matrix_ptr_);
  g_proj.x = _qv_screen_ps2_.cx;
  g_proj.y = _qv_screen_ps2_.cy;
  vu0_set_projection_helper(&g_proj, &g_offset, &g_cliplim, &g_scale);
  _qv_simple_vu0_light_vec = {p->lx * p->diff, p->ly * p->diff, p->lz * p->diff, 0.0f};
  vu0_set_light(&_qv_simple_vu0_light_vec);
}

void qvCnkSimpleVu0StartVertex(u32 data) {
  _qv_simple_strip_flag = data;
  _qv_simple_ps2_prim_flag_ = ((data & 0x08) ? 0x40u : 0u) | ((data & 0x20) ? 0u : 0x08u);
  xpsSetTextureFunction(kTextureFunction[(data >> 1) & 7]);
  const int index = ((_qv_control_3d_flag_ & QV_CTL_PUNCH_THROUGH) ? 2 : 0) +
                    (((data & 0x08) && _qv_simple_lcolor_vec.w > 0.999f) ? 1 : 0);
  xpsSetTest(_qv_ps2_cnk_test_table_[index]);
}

void qvCnkSimpleVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec) {
  _qv_simple_lcolor_vec = {argb[1], argb[2], argb[3], argb[0]};
  const f32 s = (spec[1] + spec[2] + spec[3]) / 3.0f;
  _qv_simple_lspec_vec = {s, s, s, s};
  qvCnkSimpleVu0StartVertex(data);
}

u128* qvCnkSimpleTextureWriteGifTagEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x14, 3, 0x412); }
u128* qvCnkSimpleTextureWriteGifTagFanEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x15, 3, 0x412); }
u128* qvCnkSimplePolygonWriteGifTagEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x04, 2, 0x41); }
u128* qvCnkSimplePolygonWriteGifTagFanEx(u128* p, int n, int fge) { return WriteTag(p, n, fge, 0x05, 2, 0x41); }
