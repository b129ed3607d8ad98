// SimpleMulti renderer's vector-unit set-up: the state vectors its vertex readers and strip
// functions read, the per-strip render state (prim bits, texture function, pixel test) and the
// GIF tag writers of its strip and fan packets.
#include <cstring>

#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "qvCnkKit.h"
#include "qvCnkMultiVu0.h"

QVS_CNK_SIMPLEMULTI_VU0 _qv_simplemulti_vu0_ = {};

u32 _qv_simplemulti_strip_flag = 0;
u32 _qv_simplemulti_ps2_prim_flag_ = 0;
QVS_VU0_VEC _qv_simplemulti_lcolor_vec = {};
const f32 _qv_simplemulti_clipxy = 2000.0f;

namespace {

// Source images of the projection, screen-offset, clip-limit and screen-scale state vectors; the
// set-up overwrites what depends on the screen and the depth mapping before loading them.
QVS_VU0_VEC vu0_vf1 = {1, 1, 1, 1};
QVS_VU0_VEC vu0_vf2 = {2048, 2048, 60000, 0.0078125f};
QVS_VU0_VEC vu0_vf3 = {500, -235, -1, 100};
QVS_VU0_VEC vu0_vf31 = {1, 1, 0, 0};

namespace vu0 {
void vu0_set_matrix(const f32* m) { std::memcpy(_qv_simplemulti_vu0_.m, m, sizeof _qv_simplemulti_vu0_.m); }
void vu0_set_projection_helper(const QVS_VU0_VEC* proj, const QVS_VU0_VEC* offset, const QVS_VU0_VEC* cliplim,
                               const QVS_VU0_VEC* scale) {
  _qv_simplemulti_vu0_.proj = *proj;
  _qv_simplemulti_vu0_.offset = *offset;
  _qv_simplemulti_vu0_.cliplim = *cliplim;
  _qv_simplemulti_vu0_.scale = *scale;
}
void vu0_set_light(const void* v) { std::memcpy(&_qv_simplemulti_vu0_.diffuse, v, sizeof(QVS_VU0_VEC)); }
}  // namespace vu0

constexpr cnk::MultiVu0<QVS_CNK_SIMPLEMULTI_VU0> kVu0{_qv_simplemulti_vu0_, _qv_simplemulti_strip_flag,
                                                       _qv_simplemulti_ps2_prim_flag_, _qv_simplemulti_lcolor_vec};

}  // namespace

void qvCnkSetSimpleMultiEnvVu0() {
  vu0_vf1.x = _qv_screen_ps2_.cx;
  vu0_vf1.y = _qv_screen_ps2_.cy;
  vu0_vf2.z = _qv_zbias_3d_;
  vu0_vf3 = {_qv_screen_ps2_.xad, _qv_screen_ps2_.yad, -1.0f, _qv_simplemulti_clipxy};
  vu0_vf31.z = _qv_zmult_3d_;
  vu0::vu0_set_matrix(_qv_current_matrix_ptr_);
  vu0::vu0_set_projection_helper(&vu0_vf1, &vu0_vf2, &vu0_vf3, &vu0_vf31);
}

void qvCnkSetSimpleMultiVu0FogParam(const void* fog) { kVu0.FogParam(fog); }
void qvCnkSetSimpleMultiVu0UVAmbient(const void* uva, const void* uvd) { kVu0.UVAmbient(uva, uvd); }

void qvCnkSetSimpleMultiVu0Color(const void* diffuse, const void* ambi) {
  vu0::vu0_set_light(diffuse);
  kVu0.Ambient(ambi);
}

void qvCnkSimpleMultiVu0StartVertex(u32 data) { kVu0.StartVertex(data); }

// The specular colour has no effect on SimpleMulti strips.
void qvCnkSimpleMultiVu0StartVertexIntensity(u32 data, const f32* argb, const f32*) {
  kVu0.StartVertexIntensity(data, argb);
}

u128* qvCnkSimpleMultiTextureWriteGifTagEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kTextureStripTag); }
u128* qvCnkSimpleMultiTextureWriteGifTagFanEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kTextureFanTag); }
u128* qvCnkSimpleMultiPolygonWriteGifTagEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kPolygonStripTag); }
u128* qvCnkSimpleMultiPolygonWriteGifTagFanEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kPolygonFanTag); }
