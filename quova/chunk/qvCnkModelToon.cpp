// Toon renderer driver: the light, shade and outline setters, the object and model entry points
// of the Toon and outline passes, their vertex-list interpreters (types 34, 41, 44; others count
// as near) and polygon-list interpreters. The Toon one packs the band colours of each strip chunk
// and hands it to one of the eight strip functions by type, unlit flag and near count; the
// outline one draws every strip chunk with the outline members.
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
f32 _qv_toon_edge_rate = 0.0f;
u32 _qv_toon_edge_col = 0;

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

// Blend chunks apply in both passes.
struct BlendChunks {
  void Bits(u16 h) {
    if ((h & 0xFF) == 1) qvSetxkCnkBlendMode(h);
  }
};

// A strip chunk of either pass: skipped unless it is of type 64-66 with data and not every counted
// vertex is near; else draw(type, flags, first strip, strip-count word) runs with the flags under
// the constant attribute masks (the type stays) and the chunk's end known to the strip cursor.
template <class Draw>
void StripChunk(u16 h, const u16* body, const u16* end, int clip, Draw&& draw) {
  const u32 t = h & 0xFF;
  if (t > 66 || body >= end || clip >= _qv_cnk_clip_vtx_) return;
  if (_qv_control_3d_flag_ & QV_CTL_CONST_ATTR) {
    h = static_cast<u16>((h & _qv_constant_attr_and_) | (_qv_constant_attr_or_ & 0xFFFF));
  }
  const u32 j = static_cast<u32>(static_cast<s32>(static_cast<s16>(body[0])));
  _qv_cnk_strip_end_ = reinterpret_cast<const s16*>(end);
  draw(t, static_cast<u8>(h >> 8), reinterpret_cast<s16*>(const_cast<u16*>(body + 1)), j);
  _qv_cnk_strip_end_ = nullptr;
}

struct ToonPlist : BlendChunks {
  int clip;
  QVS_TOON_VBUF* vbuf;

  const u16* Texture(const u16* p) {
    qvSetxkCnkTextureNum(p[0], p[1]);
    return p + 2;
  }
  void Material(u16 h, const u16* data) { qvCnkSetMaterial(h, data, &g_col, nullptr, nullptr); }

  void Strip(u16 header, const u16* body, const u16* end) {
    StripChunk(header, body, end, clip, [this](u32 t, u8 bits, s16* strips, u32 j) {
      const u32 flags = static_cast<u32>(static_cast<s32>(static_cast<s8>(bits)));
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
      if (f != nullptr) f(strips, vbuf, j, nullptr, t == 65 ? kUv256 : kUv1024);
    });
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

namespace {

// One model of either pass: bounding-sphere test, vertex list into the work buffer, polygon list
// under the punch-through mode of the 3D control flags.
template <class Rec>
int DrawModel(QVS_CNK_MODEL* model, int (*vlist)(const void*, Rec*), void (*plist)(const s16*, int, Rec*)) {
  if (model == nullptr) return 0;
  auto* vbuf = static_cast<Rec*>(_qv_vertex_buf_);
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  if (model->vlist) vlist(model->vlist.get(), vbuf);
  const int clip = _qv_cnk_clip_num_;
  if (!model->plist) return 0;
  const s32 saved = _qv_punchthrough_mode_;
  qvSetPunchThroughMode((_qv_control_3d_flag_ & QV_CTL_PUNCH_THROUGH) ? 1 : 0);
  plist(reinterpret_cast<const s16*>(model->plist.get()), clip, vbuf);
  qvSetPunchThroughMode(saved);
  return 0;
}

// Vertex chunks of either pass: the near bookkeeping, the work record, `load(w)` for every chunk,
// and `read(w, type, vtype)` for types 34, 41 and 44 whose entries fit the work buffer. Unknown
// types and chunks outside the work buffer write nothing and count every vertex near.
template <class Rec, class Load, class Read>
void WalkVertices(const void* vlist, Rec* vbuf, Load&& load, Read&& read) {
  cnk::WalkVertexChunks(vlist, [&](const cnk::VertexChunk& c) {
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = 0;
    QVS_TOON_WORK& w = _qv_toon_vertex;
    w.n = c.count;
    w.vertex = c.records;
    w.vbuf = reinterpret_cast<QVS_TOON_VBUF*>(c.first >= 0 ? vbuf + c.first : vbuf);
    w.sq = sySqStart(w.vbuf);
    _qv_calc_vertex_ += c.count;
    load(w);
    const u32 vtype = c.header & 0x7FFF;
    const u32 type = vtype & 0xFF;
    int result = c.count;
    const u32 bytes = type == 34 ? 12 : type == 41 ? 24 : type == 44 ? 28 : 0;
    if (bytes != 0 && cnk::ChunkFits(c, bytes, sizeof(Rec), type == 44)) result = read(w, type, vtype);
    _qv_cnk_clip_num_ += result;
    if (type != 44 || ((vtype >> 8) & 0x7F) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
}

// Outline polygon list: blend chunks apply, texture and material chunks are stepped over, strip
// chunks of types 64-66 are drawn as outline strips (texture pairs skipped).
struct EdgePlist : BlendChunks {
  int clip;
  QVS_TOON_EDGE_VBUF* vbuf;

  const u16* Texture(const u16* p) { return p + 2; }
  void Material(u16, const u16*) {}
  void Strip(u16 header, const u16* body, const u16* end) {
    StripChunk(header, body, end, clip, [this](u32 t, u8 bits, s16* strips, u32 j) {
      qvCnkToonVu0StartVertex(bits);
      const s32 skip = t == 64 ? 0 : 2;
      if (clip != 0) qvCnkToonEdgePolygonClip(strips, vbuf, j, nullptr, skip);
      else qvCnkToonEdgePolygon(strips, vbuf, j, nullptr, skip);
    });
  }
};

}  // namespace

int qvCnkToonDrawModel(QVS_CNK_MODEL* model) { return DrawModel(model, qvCnkToonVlist, qvCnkToonPlist); }

int qvCnkToonVlist(const void* vlist, QVS_TOON_VBUF* vbuf) {
  const auto load = [](QVS_TOON_WORK& w) { qvCnkSetToonEnvVu0(&w); };
  WalkVertices(vlist, vbuf, load, [](QVS_TOON_WORK& w, u32 type, u32 vtype) {
    return type == 34 ? qvCnkToonVertexV(&w) : type == 41 ? qvCnkToonVertexVN(&w) : qvCnkToonVertexVNNF(&w, vtype);
  });
  return 0;
}

void qvCnkSetToonEdge(f32 rate, u32 col) {
  _qv_toon_edge_rate = rate;
  _qv_toon_edge_col = col;
}

void qvCnkToonEdgeDrawObject(cnkobj* obj) { qvCnkTransformObject(obj, qvCnkToonEdgeDrawModel); }

int qvCnkToonEdgeDrawModel(QVS_CNK_MODEL* model) { return DrawModel(model, qvCnkToonEdgeVlist, qvCnkToonEdgePlist); }

int qvCnkToonEdgeVlist(const void* vlist, QVS_TOON_EDGE_VBUF* vbuf) {
  qvCnkSetToonEdgeEnvVu0();
  WalkVertices(vlist, vbuf, [](QVS_TOON_WORK&) {}, [](QVS_TOON_WORK& w, u32 type, u32 vtype) {
    const f32 rate = _qv_toon_edge_rate;
    return type == 34   ? qvCnkToonEdgeVertexV(&w)
           : type == 41 ? qvCnkToonEdgeVertexVN(&w, rate)
                        : qvCnkToonEdgeVertexVNNF(&w, vtype, rate);
  });
  return 0;
}

void qvCnkToonEdgePlist(const s16* plist, int clip, QVS_TOON_EDGE_VBUF* vbuf) {
  EdgePlist h{{}, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}

void qvCnkToonPlist(const s16* plist, int clip, QVS_TOON_VBUF* vbuf) {
  ToonPlist h{{}, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
