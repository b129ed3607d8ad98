// Toon renderer driver: the light and shade setters, the object and model entry points, the
// vertex-list interpreter (types 34, 41, 44; others count as near) and the polygon-list
// interpreter, which packs the band colours of each strip chunk and hands it to one of the eight
// strip functions by type, unlit flag and near count.
#include <cstring>

#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkToon.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/sy.h"
#include "qvCnkKit.h"

QVS_TOON_WORK _qv_toon_vertex = {};
QVS_ARGB _qv_toon_shade_face = {};
QVS_ARGB _qv_toon_shade_shadow = {};
u32 _qv_toon_shade[2] = {};
QV_CNK_TOON_FUNC _qvCnkToonStripFunctionTbl[8] = {};

namespace {

// Material diffuse colour: persists across strip chunks, models and calls.
QVS_ARGB g_col = {1.0f, 1.0f, 1.0f, 1.0f};

constexpr f32 kUv256 = 1.0f / 256.0f;
constexpr f32 kUv1024 = 1.0f / 1024.0f;

QVS_ARGB Times(const QVS_ARGB& a, const QVS_ARGB& b) { return {a.a * b.a, a.r * b.r, a.g * b.g, a.b * b.b}; }

QVS_ARGB Unpack(u32 c) {
  return {f32((c >> 24) & 0xFF) / 255.0f, f32((c >> 16) & 0xFF) / 255.0f, f32((c >> 8) & 0xFF) / 255.0f,
          f32(c & 0xFF) / 255.0f};
}

struct ToonPlist {
  int clip;
  QVS_TOON_VBUF* vbuf;

  void Bits(u16 h) {
    if ((h & 0xFF) == 1) qvSetxkCnkBlendMode(h);
  }
  const u16* Texture(const u16* p) {
    qvSetxkCnkTextureNum(p[0], p[1]);
    return p + 2;
  }
  void Material(u16 h, const u16* data) { qvCnkSetMaterial(h, data, &g_col, nullptr, nullptr); }

  void Strip(u16 h, const u16* body, const u16* end) {
    const u32 t = h & 0xFF;
    if (t > 66 || body >= end) return;
    if (clip >= _qv_cnk_clip_vtx_) return;
    if (_qv_control_3d_flag_ & QV_CTL_CONST_ATTR) {
      h = static_cast<u16>((h & _qv_constant_attr_and_) | (_qv_constant_attr_or_ & 0xFFFF));
    }
    const u32 flags = static_cast<u32>(static_cast<s32>(static_cast<s8>(h >> 8)));
    const bool unlit = (flags & 0x01) != 0;
    if (unlit) {
      _qv_toon_shade[1] = qvRgbPack(&g_col);
    } else {
      const QVS_ARGB face = Times(g_col, _qv_toon_shade_face), shadow = Times(g_col, _qv_toon_shade_shadow);
      _qv_toon_shade[1] = qvRgbPack(&face);
      _qv_toon_shade[0] = qvRgbPack(&shadow);
    }
    qvCnkToonVu0StartVertex(flags);
    const bool textured = t != 64;
    const QV_CNK_TOON_FUNC f = _qvCnkToonStripFunctionTbl[(textured ? 4 : 0) + (unlit ? 2 : 0) + (clip ? 1 : 0)];
    if (f == nullptr) return;
    const u32 j = static_cast<u32>(static_cast<s32>(static_cast<s16>(body[0])));
    s16* strips = reinterpret_cast<s16*>(const_cast<u16*>(body + 1));
    _qv_cnk_strip_end_ = reinterpret_cast<const s16*>(end);
    f(strips, vbuf, j, nullptr, t == 65 ? kUv256 : kUv1024);
    _qv_cnk_strip_end_ = nullptr;
  }
};

}  // namespace

void qvCnkSetToonLight(f32 x, f32 y, f32 z) { cnk::SetLightVector(_qv_toon_vertex, x, y, z); }

void qvCnkSetToonLightIntensity(f32 inten, f32 ambient) { cnk::SetLightIntensity(_qv_toon_vertex, inten, ambient); }

void qvCnkSetToonShade(u32 face, u32 shadow) {
  _qv_toon_shade_face = Unpack(face);
  _qv_toon_shade_shadow = Unpack(shadow);
}

void qvCnkToonDrawObject(cnkobj* obj) { qvCnkTransformObject(obj, qvCnkToonDrawModel); }

int qvCnkToonDrawModel(QVS_CNK_MODEL* model) {
  if (model == nullptr) return 0;
  auto* vbuf = static_cast<QVS_TOON_VBUF*>(_qv_vertex_buf_);
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  if (model->vlist) qvCnkToonVlist(model->vlist.get(), vbuf);
  const int clip = _qv_cnk_clip_num_;
  if (!model->plist) return 0;
  const s32 saved = _qv_punchthrough_mode_;
  qvSetPunchThroughMode((_qv_control_3d_flag_ & QV_CTL_PUNCH_THROUGH) ? 1 : 0);
  qvCnkToonPlist(reinterpret_cast<const s16*>(model->plist.get()), clip, vbuf);
  qvSetPunchThroughMode(saved);
  return 0;
}

int qvCnkToonVlist(const void* vlist, QVS_TOON_VBUF* vbuf) {
  cnk::WalkVertexChunks(vlist, [vbuf](const cnk::VertexChunk& c) {
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = 0;
    QVS_TOON_WORK& w = _qv_toon_vertex;
    w.n = c.count;
    w.vertex = c.records;
    w.vbuf = c.first >= 0 ? vbuf + c.first : vbuf;
    w.sq = sySqStart(w.vbuf);
    _qv_calc_vertex_ += c.count;
    qvCnkSetToonEnvVu0(&w);
    const u32 vtype = c.header & 0x7FFF;
    const u32 type = vtype & 0xFF;
    // Unknown types and chunks outside the work buffer write nothing and count every vertex near.
    int result = c.count;
    const u32 bytes = type == 34 ? 12 : type == 41 ? 24 : type == 44 ? 28 : 0;
    if (bytes != 0 && cnk::ChunkFits(c, bytes, sizeof(QVS_TOON_VBUF), type == 44)) {
      result = type == 34 ? qvCnkToonVertexV(&w) : type == 41 ? qvCnkToonVertexVN(&w) : qvCnkToonVertexVNNF(&w, vtype);
    }
    _qv_cnk_clip_num_ += result;
    if (type != 44 || ((vtype >> 8) & 0x7F) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
  return 0;
}

void qvCnkToonPlist(const s16* plist, int clip, QVS_TOON_VBUF* vbuf) {
  ToonPlist h{clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
