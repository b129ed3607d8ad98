// Easy renderer's vector-unit set-up: the environment the vertex readers and strip writers read
// (matrix, light vector, projection rows, colour, specular, Q and UV vectors), the per-strip-chunk
// render state (prim bits, texture function, pixel test, light colour and specular level) and the
// GIF tag writers of its strip and fan packets.
#include <cstring>

#include "quova/qvCnkEasy.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "qvCnkKit.h"

QVS_CNK_EASY_VU0 _qv_easy_vu0_ = {};

u32 _qv_easy_strip_flag = 0;
u32 _qv_easy_ps2_prim_flag_ = 0;
QVS_VU0_VEC _qv_easy_lcolor_vec = {};
QVS_VU0_VEC _qv_easy_lspec_vec = {};
QVS_VU0_VEC _qv_easy_color128 = {};
QVS_VU0_VEC _qv_easy_spec256 = {};
QVS_VU0_VEC _qv_easy_uva_vec = {};
QVS_VU0_VEC _qv_easy_uvd_vec = {};
const f32 _qv_easy_clipxy = 2000.0f;

namespace {

// Images of the projection centre, screen offset, projection scale and depth scale rows; the
// lanes not overwritten before each load keep these values.
QVS_VU0_VEC g_proj = {1, 1, 1, 1};
QVS_VU0_VEC g_offset = {2048, 2048, 0, 0};
QVS_VU0_VEC g_scale = {500, -235, -1, 100};
QVS_VU0_VEC g_depth = {1, 1, 0, 0};
QVS_VU0_VEC g_light = {};

f32 Row3Dot(const QVS_POINT3& l, const f32* row) {
  const QVS_POINT3 m{row[0], row[1], row[2]};
  return qvInnerProduct(&l, &m);
}

}  // namespace

// The Easy environment's loads (the Simple renderer has its own of the same names).
namespace easy {

void vu0_set_matrix(const f32* m) { std::memcpy(_qv_easy_vu0_.m, m, sizeof _qv_easy_vu0_.m); }
void vu0_set_light(const QVS_VU0_VEC* v) { _qv_easy_vu0_.light = *v; }
void vu0_set_projection_helper(const QVS_VU0_VEC* proj, const QVS_VU0_VEC* offset, const QVS_VU0_VEC* scale,
                               const QVS_VU0_VEC* depth) {
  _qv_easy_vu0_.proj = *proj;
  _qv_easy_vu0_.offset = *offset;
  _qv_easy_vu0_.scale = *scale;
  _qv_easy_vu0_.depth = *depth;
}

}  // namespace easy

void qvCnkSetEasyEnvVu0(const QVS_CNK_EASY_WORK* p) {
  g_scale = {_qv_screen_ps2_.xad, _qv_screen_ps2_.yad, -1.0f, _qv_easy_clipxy};
  g_offset.z = _qv_zbias_3d_;
  g_depth.z = _qv_zmult_3d_;
  const f32* m = _qv_current_matrix_ptr_;
  easy::vu0_set_matrix(m);
  g_proj.x = _qv_screen_ps2_.cx;
  g_proj.y = _qv_screen_ps2_.cy;
  easy::vu0_set_projection_helper(&g_proj, &g_offset, &g_scale, &g_depth);
  const QVS_POINT3 l{p->lx, p->ly, p->lz};
  g_light = {Row3Dot(l, m) * p->diff, Row3Dot(l, m + 4) * p->diff, Row3Dot(l, m + 8) * p->diff, p->ambi};
  easy::vu0_set_light(&g_light);
}

void qvCnkSetEasyVu0LightColor(const QVS_VU0_VEC* col) { _qv_easy_vu0_.color = *col; }
void qvCnkSetEasyVu0LightColorSpec(const QVS_VU0_VEC* col, const QVS_VU0_VEC* spec) {
  _qv_easy_vu0_.color = *col;
  _qv_easy_vu0_.spec = *spec;
}
void qvCnkSetEasyVu0LightColorSpecDistDiv(const QVS_VU0_VEC* col, const QVS_VU0_VEC* spec, const QVS_VU0_VEC* uva,
                                          const QVS_VU0_VEC* uvd) {
  qvCnkSetEasyVu0LightColorSpec(col, spec);
  _qv_easy_vu0_.uva = *uva;
  _qv_easy_vu0_.uvd = *uvd;
}

void qvCnkEasyVu0StartVertex(u32 data) {
  _qv_easy_strip_flag = data;
  _qv_easy_ps2_prim_flag_ = cnk::StartStripState(data, _qv_easy_lcolor_vec.w);
}

void qvCnkEasyVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec) {
  cnk::LoadIntensityColour(argb, spec, _qv_easy_lcolor_vec, _qv_easy_lspec_vec);
  qvCnkEasyVu0StartVertex(data);
}

u128* qvCnkEasyTextureWriteGifTagEx(u128* p, int n, int fge) {
  return cnk::WriteStripTag(p, n, fge, _qv_easy_ps2_prim_flag_, 0x14, 3, 0x412);
}
u128* qvCnkEasyTextureWriteGifTagFanEx(u128* p, int n, int fge) {
  return cnk::WriteStripTag(p, n, fge, _qv_easy_ps2_prim_flag_, 0x15, 3, 0x412);
}
u128* qvCnkEasyPolygonWriteGifTagEx(u128* p, int n, int fge) {
  return cnk::WriteStripTag(p, n, fge, _qv_easy_ps2_prim_flag_, 0x04, 2, 0x41);
}
u128* qvCnkEasyPolygonWriteGifTagFanEx(u128* p, int n, int fge) {
  return cnk::WriteStripTag(p, n, fge, _qv_easy_ps2_prim_flag_, 0x05, 2, 0x41);
}
