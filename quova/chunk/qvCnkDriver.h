// The model-driver pieces every lit chunk-renderer family (Simple, Easy, SimpleMulti, EasyMulti)
// shares: the model draw, the vertex-list walk with its clip counters, the blend and texture chunks of the
// polygon-list walk, and the start of a strip chunk (constant attributes, strip-count word, the
// near, XY and fog switches, the blend register, the strip function called with the chunk's end).
#pragma once
#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvStoreBuffer.h"
#include "quova/sy.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"

namespace cnk {

// ---- model ----

// Draws one model: the model test (under the 3D control flag, for a model with a radius), then
// `prepare(model)`, the vertex list, and the polygon list with the clip count the vertex list
// left. Returns -1 when the model test culls it.
template <class Entry, class Prepare, class Vlist, class Plist>
int DrawModel(QVS_CNK_MODEL* model, Prepare&& prepare, Vlist&& vlist, Plist&& plist) {
  if (model == nullptr) return 0;
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  prepare(model);
  auto* vbuf = static_cast<Entry*>(_qv_vertex_buf_);
  if (model->vlist) vlist(model->vlist.get(), vbuf);
  if (!model->plist) return 0;
  const int clip = _qv_cnk_clip_num_;
  RunModelPolygons([&] { plist(model->plist.get(), clip, vbuf); });
  return 0;
}

// ---- vertex list ----

// Walks a model's vertex list. Per chunk: the clip counters zeroed unless the header keeps them
// (0x8000); the job's count, records, first entry (index offset, when not negative) and store
// queue; the chunk's vertices added to _qv_calc_vertex_ when `count_calc_vertex`; then
// `read(chunk, vtype)` (vtype the header without 0x8000) returns the chunk's near count, added to
// the clip count with the XY guard-band status the reader left. The vertex count is added to the
// clip vertices, for type 44 in its final pass (2) only.
template <class Work, class Entry, class Read>
void WalkModelVertexList(const void* vlist, Work& w, Entry* vbuf, bool count_calc_vertex, Read&& read) {
  WalkVertexChunks(vlist, [&](const VertexChunk& c) {
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = _qv_cnk_clip_num_xy_ = 0;
    w.n = c.count;
    w.vertex = c.records;
    w.vbuf = c.first >= 0 ? vbuf + c.first : vbuf;
    w.sq = sySqStart(w.vbuf);
    if (count_calc_vertex) _qv_calc_vertex_ += c.count;
    const u32 vtype = c.header & 0x7FFF;
    _qv_cnk_vu0_vi13_ = 0;
    _qv_cnk_clip_num_ += read(c, vtype);
    _qv_cnk_clip_num_xy_ += qvCnkPs2GetXYClipStat();
    if ((vtype & 0xFF) != 44 || ((vtype >> 8) & 0xFF) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
}

// Near count of one chunk: the reader's, when the family has a reader for its type and the chunk
// lies inside the work buffer; else every vertex counts as near.
template <class Entry, class Fn>
int ChunkNearCount(const VertexChunk& c, u32 vtype, bool has_reader, u32 record_bytes, Fn&& read) {
  if (has_reader && ChunkFits(c, record_bytes, sizeof(Entry), (vtype & 0xFF) == 44)) return read();
  return c.count;
}

// ---- polygon list ----

// Blend and texture chunks as the families without bump textures read them; a family's handler
// derives from this and adds Material and Strip.
struct PlistChunks {
  void Bits(u16 h) {
    if ((h & 0xFF) == 1) qvSetxkCnkBlendMode(h);
  }
  const u16* Texture(const u16* p) {
    qvSetxkCnkTextureNum(p[0], p[1]);
    return p + 2;
  }
};

// The start of one strip chunk: its header with the constant attributes applied (under the 3D
// control flag), the strip-count word (sign-extended), the first strip and the switches of the
// strip-function choice: near (the model has no near clip of its own), XY (XY clipping on and a
// vertex outside the guard band), fog.
struct StripStart {
  u16 header;
  u32 j;
  s16* strips;
  int near_sw, xy_sw, fog_sw;
};

inline StripStart StartStripChunk(u16 h, const u16* body) {
  StripStart s{};
  s.header = h;
  if (_qv_control_3d_flag_ & QV_CTL_CONST_ATTR) {
    s.header = static_cast<u16>((h & _qv_constant_attr_and_) | (_qv_constant_attr_or_ & 0xFFFF));
  }
  s.j = static_cast<u32>(static_cast<s32>(static_cast<s16>(body[0])));
  s.strips = reinterpret_cast<s16*>(const_cast<u16*>(body + 1));
  s.near_sw = (_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP) ? 0 : 1;
  s.xy_sw = (_qv_clip_xy_ != 0 && _qv_cnk_clip_num_xy_ != 0) ? 1 : 0;
  s.fog_sw = qvIsFogEnable() ? 1 : 0;
  return s;
}

// UV unit of a textured strip chunk: 1/256 for type 65, else 1/1024.
inline f32 StripUvUnit(u32 type) { return type == 65 ? 1.0f / 256.0f : 1.0f / 1024.0f; }

// GS ALPHA_1 with the current context's blend mode, into the translucent store buffer (strip flag
// 0x08) or the opaque one: untextured strips carry no context block of their own.
inline void SetStripBlend(u32 flags) {
  const u64 alpha = _qv_blend_mode_table_ps2_[(_qv_current_ctx_->_TSP >> 26) & 0x3F];
  qvSetStoreBufferContextEx(gs::ALPHA_1, alpha, (flags & 0x08) ? 4 : 2);
}

// Runs `draw` (the strip-function call) with the strip chunk's end known to the strip engine.
template <class Fn>
auto WithStripEnd(const u16* end, Fn&& draw) {
  struct Scope {
    explicit Scope(const u16* e) { _qv_cnk_strip_end_ = reinterpret_cast<const s16*>(e); }
    ~Scope() { _qv_cnk_strip_end_ = nullptr; }
  } scope(end);
  return draw();
}

}  // namespace cnk
