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

constexpr f32 kUv256 = 1.0f / 256.0f;
constexpr f32 kUv1024 = 1.0f / 1024.0f;

constexpr u32 kRecordBytes[19] = {0, 0, 12, 16, 16, 0, 0, 0, 0, 24, 28, 28, 28, 0, 0, 0, 0, 0, 0};

// argb of an intensity strip (a, r, g, b) from the material diffuse and the light colour.
void StripColour(f32* argb, bool lit) {
  const QVS_ARGB& lc = _qv_lcolor_simple;
  argb[0] = g_col.a;
  argb[1] = lit ? g_col.r * lc.r : g_col.r;
  argb[2] = lit ? g_col.g * lc.g : g_col.g;
  argb[3] = lit ? g_col.b * lc.b : g_col.b;
}

struct SimplePlist {
  int clip;
  QVS_CNK_VBUF* vbuf;

  void Bits(u16 h) {
    if ((h & 0xFF) == 1) qvSetxkCnkBlendMode(h);
  }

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
    const u32 j = static_cast<u32>(static_cast<s32>(static_cast<s16>(body[0])));
    s16* strips = reinterpret_cast<s16*>(const_cast<u16*>(body + 1));
    if (_qv_control_3d_flag_ & QV_CTL_CONST_ATTR) {
      h = static_cast<u16>((h & _qv_constant_attr_and_) | (_qv_constant_attr_or_ & 0xFFFF));
    }
    const u32 flags = h >> 8;
    f32 amb = (flags & 0x04) ? 0.0f : _qv_vertex_simple.ambi;
    if (flags & 0x01) amb = 1.0f;
    _qv_flat_model_flag_ = (flags & 0x20) ? 1 : 0;
    const int near_sw = (_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP) ? 0 : 1;
    const int xy_sw = (_qv_clip_xy_ != 0 && _qv_cnk_clip_num_xy_ != 0) ? 1 : 0;
    const int fog_sw = qvIsFogEnable() ? 1 : 0;
    const int env_sw = (flags & 0x40) ? 1 : 0;
    const bool textured = t != 64;
    const f32 div = t == 65 ? kUv256 : kUv1024;
    const int d8 = simple_vert_col_flag == 0 ? 1 : 0;
    f32 argb[4];
    f32* result = nullptr;
    _qv_cnk_strip_end_ = reinterpret_cast<const s16*>(end);
    if (textured && bump_tex) {
      result = Bump(strips, j, amb, div, flags);
    } else {
      if (!textured && !env_sw) {
        const u64 alpha = _qv_blend_mode_table_ps2_[(_qv_current_ctx_->_TSP >> 26) & 0x3F];
        qvSetStoreBufferContextEx(gs::ALPHA_1, alpha, (flags & 0x08) ? 4 : 2);
      }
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
          qvCnkSimpleFunctions(clip, near_sw, xy_sw, fog_sw, env_sw, textured ? 1 : 0, d8);
      if (f != nullptr) result = f(strips, vbuf, j, nullptr, amb, div);
    }
    _qv_cnk_strip_end_ = nullptr;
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
  if (model == nullptr) return 0;
  auto* vbuf = static_cast<QVS_CNK_VBUF*>(_qv_vertex_buf_);
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  if (model->vlist) qvCnkSimpleVlist(model->vlist.get(), vbuf);
  if (!model->plist) return 0;
  const int clip = _qv_cnk_clip_num_;
  cnk::RunModelPolygons([&] { qvCnkSimplePlist(reinterpret_cast<const s16*>(model->plist.get()), clip, vbuf); });
  return 0;
}

void qvCnkSimpleVlist(const void* vlist, QVS_CNK_VBUF* vbuf) {
  cnk::WalkVertexChunks(vlist, [vbuf](const cnk::VertexChunk& c) {
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = _qv_cnk_clip_num_xy_ = 0;
    QVS_CNK_SIMPLE_WORK& w = _qv_vertex_simple;
    w.n = c.count;
    w.vertex = c.records;
    w.vbuf = c.first >= 0 ? vbuf + c.first : vbuf;
    w.sq = sySqStart(w.vbuf);
    _qv_calc_vertex_ += c.count;
    const u32 vtype = c.header & 0x7FFF;
    const u32 type = vtype & 0xFF;
    const bool known = type >= 32 && type <= 50;
    const u32 slot = type - 32;
    int result = c.count;
    _qv_cnk_vu0_vi13_ = 0;
    // Types without a reader, types outside the table and chunks outside the work buffer count
    // every vertex as near.
    if (known && (type == 44 || _qvCnkVertexFuncTableS[slot].vfunc) && cnk::ChunkFits(c, kRecordBytes[slot], sizeof(QVS_CNK_VBUF), type == 44)) {
      result = type == 44 ? qvCnkSimpleVertexVNNF(&w, vtype) : _qvCnkVertexFuncTableS[slot].vfunc(&w);
    }
    if (known) simple_vert_col_flag = _qvCnkVertexFuncTableS[slot].mode;
    _qv_cnk_clip_num_ += result;
    _qv_cnk_clip_num_xy_ += qvCnkPs2GetXYClipStat();
    if (type != 44 || ((vtype >> 8) & 0xFF) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
}

void qvCnkSimplePlist(const s16* plist, int clip, QVS_CNK_VBUF* vbuf) {
  SimplePlist h{clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
