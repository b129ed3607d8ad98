// EasyMulti renderer's vector-unit set-up: the state vectors its vertex readers and strip
// functions read (matrix, projection, centre, GS offset, depth scale, colour, fog, Q and UV
// vectors), the per-strip-chunk render state (prim bits, texture function, pixel test) and the
// GIF tag writers of its strip and fan packets.
#include <cstring>

#include "quova/qvCnkEasyMulti.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "qvCnkKit.h"
#include "qvCnkMultiVu0.h"

QVS_CNK_EASYMULTI_VU0 _qv_easymulti_vu0_ = {};

u32 _qv_easymulti_strip_flag = 0;
u32 _qv_easymulti_ps2_prim_flag_ = 0;
QVS_VU0_VEC _qv_easymulti_lcolor_vec = {};
f32 _qv_easymulti_clipxy = 2000.0f;

namespace {

// The EasyMulti environment's two loaders: the four matrix rows, and the projection, centre,
// GS offset and depth-scale rows.
void LoadMatrix(const f32* m) { std::memcpy(_qv_easymulti_vu0_.m, m, sizeof _qv_easymulti_vu0_.m); }
void LoadProjection(const QVS_VU0_VEC& proj, const QVS_VU0_VEC& centre, const QVS_VU0_VEC& offset,
                    const QVS_VU0_VEC& depth) {
  _qv_easymulti_vu0_.proj = proj;
  _qv_easymulti_vu0_.centre = centre;
  _qv_easymulti_vu0_.offset = offset;
  _qv_easymulti_vu0_.depth = depth;
}

constexpr cnk::MultiVu0<QVS_CNK_EASYMULTI_VU0> kVu0{_qv_easymulti_vu0_, _qv_easymulti_strip_flag,
                                                     _qv_easymulti_ps2_prim_flag_, _qv_easymulti_lcolor_vec};

}  // namespace

void qvCnkSetEasyMultiEnvVu0() {
  LoadMatrix(_qv_current_matrix_ptr_);
  LoadProjection({_qv_screen_ps2_.xad, _qv_screen_ps2_.yad, -1.0f, _qv_easymulti_clipxy},
                 {_qv_screen_ps2_.cx, _qv_screen_ps2_.cy, 1.0f, -1.0f},
                 {2048.0f, 2048.0f, _qv_zbias_3d_, 1.0f / 128.0f}, {1.0f, 1.0f, _qv_zmult_3d_, 0.0f});
}

void qvCnkSetEasyMultiVu0FogParam(const void* fog) { kVu0.FogParam(fog); }
void qvCnkSetEasyMultiVu0UVAmbient(const void* uva, const void* uvd) { kVu0.UVAmbient(uva, uvd); }

void qvCnkSetEasyMultiVu0Color(const void* diffuse, const void* ambi) {
  std::memcpy(&_qv_easymulti_vu0_.diffuse, diffuse, sizeof(QVS_VU0_VEC));
  kVu0.Ambient(ambi);
}

void qvCnkEasyMultiVu0StartVertex(u32 data) { kVu0.StartVertex(data); }

// The specular colour has no effect on EasyMulti strips.
void qvCnkEasyMultiVu0StartVertexIntensity(u32 data, const f32* argb, const f32*) {
  kVu0.StartVertexIntensity(data, argb);
}

u128* qvCnkEasyMultiTextureWriteGifTagEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kTextureStripTag); }
u128* qvCnkEasyMultiTextureWriteGifTagFanEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kTextureFanTag); }
u128* qvCnkEasyMultiPolygonWriteGifTagEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kPolygonStripTag); }
u128* qvCnkEasyMultiPolygonWriteGifTagFanEx(u128* p, int n, int fge) { return kVu0.Tag(p, n, fge, cnk::kPolygonFanTag); }
