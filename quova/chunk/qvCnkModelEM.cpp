// EasyMulti renderer driver: the object and model entry points (model test, depth-fade decision),
// the vertex-list interpreter (the multi-light readers, clip counters) and the polygon-list
// interpreter (blend, texture, material, cache and strip chunks; per strip chunk the fog, colour
// and texture-coordinate state vectors, then the strip function qvCnkEasyMultiFunctions picks).
#include "quova/qvCnkEasyMulti.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"
#include "quova/sy.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"
#include "qvCnkMultiDriver.h"

// Draws chunk models lit from the multi-light buffer in two steps over one work buffer: the vertex
// list is read into vbuf, then the polygon list is walked and its strips are drawn from those
// records. Material chunks update a colour pair that later strips read, so chunk order matters.
// Each strip that passes the early tests rebuilds the shared fog and colour vectors and loads them
// before its strip function runs. These are globals, so two models cannot be drawn at the same
// time.
QVS_VU0_VEC _qv_easymulti_diffuse128 = {};
QVS_VU0_VEC _qv_easymulti_ambi128 = {};
QVS_VU0_VEC _qv_easymulti_fog = {};
QVS_VU0_VEC _qv_easymulti_uva_vec = {};
QVS_VU0_VEC _qv_easymulti_uvd_vec = {};
const QVS_VU0_VEC _qv_easymulti_uvd_vec_default = {0.5f, 0.5f, 0.0f, 0.5f};

namespace {

// The current material, diffuse then ambient (a, r, g, b each); kept from one model to the next.
QVS_ARGB material[2] = {};

const QVS_VU0_VEC ambi_zero = {0, 0, 0, 0};
const QVS_VU0_VEC vu0d255 = {255, 255, 255, 128};
const QVS_VU0_VEC vu0a128 = {128, 128, 128, 0};
// The zero in w keeps ambient light out of the alpha lane, which then comes from the material
// diffuse alone.
const QVS_VU0_VEC vu0a255 = {255, 255, 255, 0};

struct Plist : cnk::PlistChunks {
  int clip;
  QVS_EASYMULTI_VERTEX* vbuf;

  void Material(u16 h, const u16* data) { qvCnkSetMaterial(h, data, &material[0], &material[1], nullptr); }

  // The strip type is read after the constant attributes apply.
  void Strip(u16 h, const u16* body, const u16* end) {
    // clip is the near count of the vertex list: with 8 of 8 counted vertices near the strip is
    // dropped, with 3 of 8 it goes on. When nothing was counted, 0 < 0 fails and nothing is drawn.
    if (body >= end || !(clip < _qv_cnk_clip_vtx_)) return;
    const cnk::StripStart st = cnk::StartStripChunk(h, body);
    const u32 t = st.header & 0xFF;
    if (t > 66) return;
    u32 flags = st.header >> 8;
    // Set after the constant attributes have been applied, so their masks cannot clear the bit
    // while depth fading is on.
    if (_qv_depth_enable_) flags |= 0x08;
    const f32* diffuse = &material[0].a;
    const f32* ambient = &material[1].a;
    const f32* light_ambient = _qv_cnk_easy_multilight_buffer_.ambi;
    const bool tex = t != 64;
    const f32 div = cnk::StripUvUnit(t);
    _qv_easymulti_fog = {0.0f, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
    if (tex) {
      _qv_easymulti_uva_vec = {0.0f, 0.0f, _qv_screen_.dist, 0.0f};
      _qv_easymulti_uvd_vec = _qv_easymulti_uvd_vec_default;
      _qv_easymulti_uvd_vec.z = div;
      // Only the material alpha enters here, for example 0.5 gives 64; red, green and blue reach
      // the textured strip through the intensity call below.
      _qv_easymulti_diffuse128 = {128.0f, 128.0f, 128.0f, 128.0f * material[0].a};
      vmul_xyzw3(&_qv_easymulti_ambi128, ambient, light_ambient, &vu0a128);
    } else {
      // Reorders a, r, g, b to r, g, b, a while scaling: (0.5, 1, 0.2, 0) becomes (255, 51, 0,
      // 64).
      vmul_xyzw2(&_qv_easymulti_diffuse128, diffuse, &vu0d255);
      vmul_xyzw3(&_qv_easymulti_ambi128, ambient, light_ambient, &vu0a255);
    }
    qvCnkEasyMultiVu0StartVertexIntensity(flags, diffuse, ambient);
    qvCnkSetEasyMultiVu0FogParam(&_qv_easymulti_fog);
    // Flag 0x04 means ignore ambient: the zero vector is loaded instead, while the computed one
    // stays untouched in its global.
    qvCnkSetEasyMultiVu0Color(&_qv_easymulti_diffuse128, (flags & 0x04) ? &ambi_zero : &_qv_easymulti_ambi128);
    if (tex) {
      qvCnkSetEasyMultiVu0UVAmbient(&_qv_easymulti_uva_vec, &_qv_easymulti_uvd_vec);
    } else {
      qvCnkSetEasyMultiVu0UVAmbient(&_qv_easymulti_uva_vec, &_qv_easymulti_uvd_vec_default);
      cnk::SetStripBlend(flags);
    }
    const QV_CNK_EASYMULTI_FUNC fn = qvCnkEasyMultiFunctions(clip, st.near_sw, st.xy_sw, st.fog_sw, tex ? 1 : 0);
    if (fn == nullptr) return;
    cnk::WithStripEnd(end, [&] { fn(st.strips, vbuf, st.j, div); });
  }
};

}  // namespace

void qvCnkEasyMultiDrawObject(cnkobj* obj) { qvCnkTransformObject(obj, qvCnkEasyMultiDrawModel); }

// The near count reaches the polygon step as clip, not through the result of qvCnkEasyMultiVlist,
// which is 0 in every case and is dropped here.
int qvCnkEasyMultiDrawModel(QVS_CNK_MODEL* model) {
  return cnk::DrawMultiModel<QVS_EASYMULTI_VERTEX>(
      model,
      [](void* vlist, QVS_EASYMULTI_VERTEX* vbuf) { qvCnkEasyMultiVlist(static_cast<s16*>(vlist), vbuf); },
      [](void* plist, int clip, QVS_EASYMULTI_VERTEX* vbuf) {
        qvCnkEasyMultiPlist(static_cast<s16*>(plist), clip, vbuf);
      });
}

int qvCnkEasyMultiVlist(s16* vlist, QVS_EASYMULTI_VERTEX* vbuf) {
  // Readers come in pairs, plain then depth-queue, for each vertex layout; the order must match
  // the fields of MultiReaders.
  static const cnk::MultiReaders kReaders{qvCnkEasyMultiVertexVN,   qvCnkEasyMultiVertexVNDepthQueue,
                                          qvCnkEasyMultiVertexVND8, qvCnkEasyMultiVertexVND8DepthQueue,
                                          qvCnkEasyMultiVertexVNNF, qvCnkEasyMultiVertexVNNFDepthQueue,
                                          false};
  cnk::WalkMultiVertexChunks(vlist, vbuf, kReaders);
  return 0;
}

void qvCnkEasyMultiPlist(s16* plist, int clip, QVS_EASYMULTI_VERTEX* vbuf) {
  Plist h{{}, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
