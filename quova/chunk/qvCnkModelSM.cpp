// SimpleMulti renderer driver: the object and model entry points (model test, depth-queue
// decision), the vertex-list interpreter (the six multi-light readers, clip counters) and the
// polygon-list interpreter (blend, texture, material, cache and strip chunks; per strip chunk the
// fog, colour and texture-coordinate state vectors, then the strip function that
// qvCnkSimpleMultiFunctions picks).
#include <cstring>

#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"
#include "quova/sy.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"
#include "qvCnkMultiDriver.h"

// Draws chunk models lit from the multi-light buffer, with environment mapping as an extra case.
// The vertex list fills the work buffer first; the polygon walk then draws strips from it, using
// the material colours left by the latest material chunk. Each strip is sorted into one of three
// set-ups by its type and environment flag, which decide the colour scale and the texture vectors,
// and the state is loaded before the strip function is called. The two multiply helpers also serve
// the EasyMulti driver.
QVS_VU0_VEC _qv_simplemulti_diffuse128 = {};
QVS_VU0_VEC _qv_simplemulti_ambi128 = {};
QVS_VU0_VEC _qv_simplemulti_fog = {};
QVS_VU0_VEC _qv_simplemulti_uva_vec = {};
QVS_VU0_VEC _qv_simplemulti_uvd_vec = {};
const QVS_VU0_VEC _qv_simplemulti_uvd_vec_default = {0.5f, 0.5f, 0.0f, 0.5f};

namespace {

// The current material, diffuse then ambient (a, r, g, b each); kept from one model to the next.
QVS_ARGB material[2] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};

const QVS_VU0_VEC ambi_zero = {0, 0, 0, 0};
const QVS_VU0_VEC vu0d128 = {128, 128, 128, 128};
const QVS_VU0_VEC vu0d255 = {255, 255, 255, 128};
const QVS_VU0_VEC vu0a128 = {128, 128, 128, 0};
const QVS_VU0_VEC vu0a255 = {255, 255, 255, 0};

// Environment-map texture offsets: the centre of the texture, shifted by the UV scroll.
QVS_VU0_VEC EnvOffsets() {
  // A scroll of 0.25 in u moves the offset from 0.5 to 0.75; the sum is not wrapped here. z
  // carries the screen distance, as it does for ordinary textured strips.
  QVS_VU0_VEC v{0.5f, 0.5f, _qv_screen_.dist, 0.0f};
  if (_qv_control_3d_flag_ & QV_CTL_ENVMAP_SCROLL) {
    v.x += _qv_uv_scroll_u_;
    v.y += _qv_uv_scroll_v_;
  }
  return v;
}

struct MultiPlist : cnk::PlistChunks {
  int clip;
  QVS_CNK_MULTI_VBUF* vbuf;

  void Material(u16 h, const u16* data) { qvCnkSetMaterial(h, data, &material[0], &material[1], nullptr); }

  // The strip type is read before the constant attributes apply.
  void Strip(u16 h, const u16* body, const u16* end) {
    if (body >= end) return;
    // Taken from the raw header, while the flags below come from the adjusted one, so constant
    // attributes can change how a strip is drawn but not its type.
    const u32 t = h & 0xFF;
    if (!(clip < _qv_cnk_clip_vtx_)) return;
    const cnk::StripStart st = cnk::StartStripChunk(h, body);
    u32 flags = st.header >> 8;
    if (_qv_depth_enable_) flags |= 0x08;
    const int env_sw = (flags & 0x40) ? 1 : 0;
    // The Simple driver sets this global from flag 0x20 of its strips; clearing it keeps a flat
    // setting from an earlier model out of this one.
    _qv_flat_model_flag_ = 0;
    if (t < 64 || t > 66) return;
    _qv_simplemulti_fog = {0.0f, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
    qvCnkSetSimpleMultiVu0FogParam(&_qv_simplemulti_fog);
    const f32* diffuse = &material[0].a;
    const f32* ambient = &material[1].a;
    const f32* ag = _qv_cnk_simple_multilight_buffer_.ambi;
    int in_tex = 0;
    // Type 64 strips carry no texture coordinates of their own, but with the environment flag they
    // are still textured. They therefore take the 128 colour scale and skip the untextured blend
    // set-up, while in_tex stays 0 so that the function choice can tell them from types 65 and 66.
    if (t == 64 && env_sw) {
      qvCnkSimpleMultiVu0StartVertex(flags);
      vmul_xyzw2(&_qv_simplemulti_diffuse128, diffuse, &vu0d128);
      vmul_xyzw3(&_qv_simplemulti_ambi128, ambient, ag, &vu0a128);
      _qv_simplemulti_uva_vec = EnvOffsets();
      qvCnkSetSimpleMultiVu0UVAmbient(&_qv_simplemulti_uva_vec, &_qv_simplemulti_uvd_vec_default);
    } else if (t == 64) {
      cnk::SetStripBlend(flags);
      qvCnkSimpleMultiVu0StartVertex(flags);
      // Untextured colour uses the full 255 range, but alpha keeps the 128 scale: a diffuse of 1
      // in all four parts gives (255, 255, 255, 128).
      vmul_xyzw2(&_qv_simplemulti_diffuse128, diffuse, &vu0d255);
      vmul_xyzw3(&_qv_simplemulti_ambi128, ambient, ag, &vu0a255);
    } else {
      qvCnkSimpleMultiVu0StartVertexIntensity(flags, diffuse, ambient);
      vmul_xyzw2(&_qv_simplemulti_diffuse128, diffuse, &vu0d128);
      vmul_xyzw3(&_qv_simplemulti_ambi128, ambient, ag, &vu0a128);
      // The environment flag wins over the strip's own coordinates: the default vector has 0 in z,
      // where the other branch puts the coordinate unit of the strip type.
      if (env_sw) {
        _qv_simplemulti_uva_vec = EnvOffsets();
        qvCnkSetSimpleMultiVu0UVAmbient(&_qv_simplemulti_uva_vec, &_qv_simplemulti_uvd_vec_default);
      } else {
        _qv_simplemulti_uva_vec = {0.0f, 0.0f, _qv_screen_.dist, 0.0f};
        _qv_simplemulti_uvd_vec = {0.5f, 0.5f, cnk::StripUvUnit(t), 0.5f};
        qvCnkSetSimpleMultiVu0UVAmbient(&_qv_simplemulti_uva_vec, &_qv_simplemulti_uvd_vec);
      }
      in_tex = 1;
    }
    // Must follow the branches above, which fill both colour vectors. Flag 0x04 swaps in zero
    // ambient.
    qvCnkSetSimpleMultiVu0Color(&_qv_simplemulti_diffuse128, (flags & 0x04) ? &ambi_zero : &_qv_simplemulti_ambi128);
    const QV_CNK_SIMPLEMULTI_FUNC fn =
        qvCnkSimpleMultiFunctions(clip, st.near_sw, st.xy_sw, st.fog_sw, env_sw, in_tex);
    // With no matching function the strip is dropped, though the state loaded above remains.
    if (fn == nullptr) return;
    cnk::WithStripEnd(end, [&] { fn(st.strips, vbuf, st.j); });
  }
};

}  // namespace

// Multiplies a colour by a scale and rotates it from a, r, g, b to r, g, b, a, so the first source
// value lands in w. All inputs are copied before dst is written, so dst may overlap them.
void vmul_xyzw2(void* dst, const void* src, const void* f) {
  f32 s[4], k[4];
  std::memcpy(s, src, sizeof s);
  std::memcpy(k, f, sizeof k);
  const f32 d[4] = {s[1] * k[0], s[2] * k[1], s[3] * k[2], s[0] * k[3]};
  std::memcpy(dst, d, sizeof d);
}

// Only src1 is in a, r, g, b order; src2 and f are already r, g, b, a. A material red of 0.5 under
// a light red of 0.5 with scale 128 gives 32 in x.
void vmul_xyzw3(void* dst, const void* src1, const void* src2, const void* f) {
  f32 s[4], m[4], k[4];
  std::memcpy(s, src1, sizeof s);
  std::memcpy(m, src2, sizeof m);
  std::memcpy(k, f, sizeof k);
  const f32 d[4] = {s[1] * m[0] * k[0], s[2] * m[1] * k[1], s[3] * m[2] * k[2], s[0] * m[3] * k[3]};
  std::memcpy(dst, d, sizeof d);
}

void qvCnkSimpleMultiDrawObject(cnkobj* obj) { qvCnkTransformObject(obj, qvCnkSimpleMultiDrawModel); }

int qvCnkSimpleMultiDrawModel(QVS_CNK_MODEL* model) {
  return cnk::DrawMultiModel<QVS_CNK_MULTI_VBUF>(
      model, [](const void* vlist, QVS_CNK_MULTI_VBUF* vbuf) { qvCnkSimpleMultiVlist(vlist, vbuf); },
      [](const void* plist, int clip, QVS_CNK_MULTI_VBUF* vbuf) {
        qvCnkSimpleMultiPlist(static_cast<const s16*>(plist), clip, vbuf);
      });
}

void qvCnkSimpleMultiVlist(const void* vlist, QVS_CNK_MULTI_VBUF* vbuf) {
  // Plain and depth-queue readers alternate for each vertex layout, so swapping two entries would
  // pick the wrong reader without a compile error if their signatures match.
  static const cnk::MultiReaders kReaders{qvCnkSimpleMultiVertexVN,   qvCnkSimpleMultiVertexVNDepthQueue,
                                          qvCnkSimpleMultiVertexVND8, qvCnkSimpleMultiVertexVND8DepthQueue,
                                          qvCnkSimpleMultiVertexVNNF, qvCnkSimpleMultiVertexVNNFDepthQueue,
                                          true};
  cnk::WalkMultiVertexChunks(vlist, vbuf, kReaders);
}

void qvCnkSimpleMultiPlist(const s16* plist, int clip, QVS_CNK_MULTI_VBUF* vbuf) {
  MultiPlist h{{}, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
