// Simple renderer driver: the light setters, the object and model entry points, the vertex-list
// interpreter (readers through _qvCnkVertexFuncTableS, clip counters) and the polygon-list
// interpreter (blend, texture with its bump vectors, material, cache and strip chunks, each strip
// chunk handed to the strip function that qvCnkSimpleFunctions picks).
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/sy.h"
#include "quova/xpsContext.h"
#include "qvCnkDriver.h"
#include "qvCnkKit.h"

QVS_CNK_SIMPLE_WORK _qv_vertex_simple = {};
QVS_ARGB _qv_lcolor_simple = {1.0f, 1.0f, 1.0f, 1.0f};
u32 simple_vert_col_flag = 0;
u32 bump_tex = 0;
f32 _qv_cnk_simple_bump_tex_vector_[6] = {};

namespace {

// Material colours of the module: persist across strip chunks and models.
QVS_ARGB g_col = {1.0f, 1.0f, 1.0f, 1.0f};
QVS_ARGB g_spec = {0.0f, 0.0f, 0.0f, 0.0f};

constexpr u32 kRecordBytes[19] = {0, 0, 12, 16, 16, 0, 0, 0, 0, 24, 28, 28, 28, 0, 0, 0, 0, 0, 0};

// argb of an intensity strip (a, r, g, b) from the material diffuse and the light colour.
void StripColour(f32* argb, bool lit) {
  const QVS_ARGB& lc = _qv_lcolor_simple;
  argb[0] = g_col.a;
  argb[1] = lit ? g_col.r * lc.r : g_col.r;
  argb[2] = lit ? g_col.g * lc.g : g_col.g;
  argb[3] = lit ? g_col.b * lc.b : g_col.b;
}

struct SimplePlist : cnk::PlistChunks {
  int clip;
  QVS_CNK_VBUF* vbuf;

  // Texture chunks with their bump vectors.
  const u16* Texture(const u16* p) {
    const int code = qvSetxkCnkTextureNum(p[0], p[1]);
    bump_tex = 0;
    p += 2;
    if ((code & 0xFF) == 4 && (*p & 0x18) != 0) {
      for (int i = 0; i < 6; ++i) _qv_cnk_simple_bump_tex_vector_[i] = static_cast<s16>(p[2 + i]) / 32767.0f;
      bump_tex = 1;
      p += 8;
    }
    return p;
  }

  void Material(u16 h, const u16* data) { qvCnkSetMaterial(h, data, &g_col, nullptr, &g_spec); }

  void Strip(u16 h, const u16* body, const u16* end) {
    const u32 t = h & 0xFF;
    if (t > 66 || body >= end) return;
    if (clip >= _qv_cnk_clip_vtx_) return;
    const cnk::StripStart st = cnk::StartStripChunk(h, body);
    const u32 flags = st.header >> 8;
    f32 amb = (flags & 0x04) ? 0.0f : _qv_vertex_simple.ambi;
    if (flags & 0x01) amb = 1.0f;
    _qv_flat_model_flag_ = (flags & 0x20) ? 1 : 0;
    const int env_sw = (flags & 0x40) ? 1 : 0;
    const bool textured = t != 64;
    const f32 div = cnk::StripUvUnit(t);
    const int d8 = simple_vert_col_flag == 0 ? 1 : 0;
    f32 argb[4];
    f32* result = cnk::WithStripEnd(end, [&]() -> f32* {
      if (textured && bump_tex) return Bump(st.strips, st.j, amb, div, flags);
      if (!textured && !env_sw) cnk::SetStripBlend(flags);
      if (!d8) {
        const bool white = textured && (_qv_control_3d_flag_ & QV_CTL_VERTEX_COLOR_WHITE);
        if (white) {
          const bool unlit = flags & 0x01;
          argb[0] = g_col.a;
          argb[1] = unlit ? 1.0f : _qv_lcolor_simple.r;
          argb[2] = unlit ? 1.0f : _qv_lcolor_simple.g;
          argb[3] = unlit ? 1.0f : _qv_lcolor_simple.b;
        } else {
          // The untextured row keys on ignore-ambient, the others on ignore-light.
          const u32 unlit_bit = (!textured && !env_sw) ? 0x04 : 0x01;
          StripColour(argb, !(flags & unlit_bit));
        }
        const f32 spec[4] = {g_spec.a, g_spec.r, g_spec.g, g_spec.b};
        qvCnkSimpleVu0StartVertexIntensity(flags | 0x10, argb, spec);
      } else {
        qvCnkSimpleVu0StartVertex(flags);
        xpsSetTextureFunction(0);
      }
      const QV_CNK_SIMPLE_FUNC f =
          qvCnkSimpleFunctions(clip, st.near_sw, st.xy_sw, st.fog_sw, env_sw, textured ? 1 : 0, d8);
      return f != nullptr ? f(st.strips, vbuf, st.j, nullptr, amb, div) : nullptr;
    });
    if (result != nullptr) qvEndVertex(result);
  }

  // Textured strips over a bump texture: a vertex list for the core.
  f32* Bump(s16* strips, u32 j, f32 amb, f32 div, u32 flags) {
    const QV_CNK_SIMPLE_FUNC f = clip ? _qvCnkBumpFunctionClipS : _qvCnkBumpFunctionS;
    if (f == nullptr) return nullptr;
    void* sq;
    if (flags & 0x08) {
      qvSetxkColorMode(0x0210000C);
      _qv_lcolor_simple.a = g_col.a;
      sq = qvStartVertexTexTrans();
    } else {
      qvSetxkColorMode(0x0008000C);
      sq = qvStartVertexTexOpaque();
    }
    return f(strips, vbuf, j, static_cast<f32*>(sq), amb, div);
  }
};

}  // namespace

void qvCnkSetSimpleLight(f32 x, f32 y, f32 z) { cnk::SetLightVector(_qv_vertex_simple, x, y, z); }

void qvCnkSetSimpleLightIntensity(f32 inten, f32 ambient) { cnk::SetLightIntensity(_qv_vertex_simple, inten, ambient); }

void qvCnkSetSimpleLightColor(f32 r, f32 g, f32 b) { cnk::SetLightColour(_qv_lcolor_simple, r, g, b); }

void qvCnkSimpleDrawObject(cnkobj* obj) { qvCnkTransformObject(obj, qvCnkSimpleDrawModel); }

int qvCnkSimpleDrawModel(QVS_CNK_MODEL* model) {
  return cnk::DrawModel<QVS_CNK_VBUF>(
      model, [](QVS_CNK_MODEL*) {}, [](const void* vlist, QVS_CNK_VBUF* vbuf) { qvCnkSimpleVlist(vlist, vbuf); },
      [](const void* plist, int clip, QVS_CNK_VBUF* vbuf) {
        qvCnkSimplePlist(static_cast<const s16*>(plist), clip, vbuf);
      });
}

void qvCnkSimpleVlist(const void* vlist, QVS_CNK_VBUF* vbuf) {
  cnk::WalkModelVertexList(vlist, _qv_vertex_simple, vbuf, true, [](const cnk::VertexChunk& c, u32 vtype) {
    const u32 type = vtype & 0xFF;
    // Types outside the table count every vertex as near, as those without a reader do.
    if (type < 32 || type > 50) return int(c.count);
    const QVS_CNK_VERTEX_FUNC& row = _qvCnkVertexFuncTableS[type - 32];
    const int near = cnk::ChunkNearCount<QVS_CNK_VBUF>(
        c, vtype, type == 44 || row.vfunc, kRecordBytes[type - 32], [&] {
          return type == 44 ? qvCnkSimpleVertexVNNF(&_qv_vertex_simple, vtype) : row.vfunc(&_qv_vertex_simple);
        });
    simple_vert_col_flag = row.mode;
    return near;
  });
}

void qvCnkSimplePlist(const s16* plist, int clip, QVS_CNK_VBUF* vbuf) {
  SimplePlist h{{}, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
