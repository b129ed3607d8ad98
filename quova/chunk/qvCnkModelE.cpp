// Easy renderer driver: the light setters, the object and model entry points with their timing
// rings, the vertex-list walk (readers by type, clip counters, the vertex type handed to the
// polygon walk) and the polygon-list walk (blend, texture, material, cache and strip chunks, each
// strip chunk set up and handed to the strip function that qvCnkEasyFunctions picks).
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/sy.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"

QVS_CNK_EASY_WORK _qv_vertex_easy = {};
QVS_ARGB _qv_lcolor_easy = {1.0f, 1.0f, 1.0f, 1.0f};
u32 _easydrawmodel_time[1024] = {};
u32 _easydrawmodel_time_vlist[1024] = {};
u32 _easydrawmodel_time_plist[1024] = {};
u32 _easydrawmodel_called = 0;

namespace {

// Material colours of the module: persist across strip chunks, models and frames.
QVS_ARGB g_col = {1.0f, 1.0f, 1.0f, 1.0f};
QVS_ARGB g_spec = {0.0f, 0.0f, 0.0f, 0.0f};
// Vertex type of the last vertex chunk read; a list that ends at once keeps the previous one.
int g_vtype = 0;

constexpr u32 kPackedType = 35;

// Readers by vertex type, with their record sizes; type 44 is entered with its pass.
struct Reader {
  u32 type;
  int (*read)(QVS_CNK_EASY_WORK*);
  u32 record_bytes;
};
constexpr Reader kReaders[] = {
    {34, qvCnkEasyVertexV, 12},    {35, qvCnkEasyVertexVD8, 16},  {36, qvCnkEasyVertexV1, 16},
    {41, qvCnkEasyVertexVN, 24},   {42, qvCnkEasyVertexVND8, 28}, {43, qvCnkEasyVertexVN1, 28},
    {44, nullptr, 28},
};

const Reader* Find(u32 type) {
  for (const Reader& r : kReaders)
    if (r.type == type) return &r;
  return nullptr;
}

u32 Elapsed(u32 t0) { return syTmrCountToMicro(syTmrDiffCount(t0, syTmrGetCount())); }

struct EasyPlist {
  int vtype;
  int clip;
  QVS_EASY_VERTEX* vbuf;

  void Bits(u16 h) {
    if ((h & 0xFF) == 1) qvSetxkCnkBlendMode(h);
  }
  const u16* Texture(const u16* p) {
    qvSetxkCnkTextureNum(p[0], p[1]);
    return p + 2;
  }
  void Material(u16 h, const u16* data) {
    qvCnkSetMaterial(h, data, &g_col, nullptr, &g_spec);
    _qv_lcolor_easy.a = g_col.a;
  }

  void Strip(u16 h, const u16* body, const u16* end) {
    const u32 t = h & 0xFF;
    if (t > 66 || body >= end) return;
    if (clip >= _qv_cnk_clip_vtx_) return;
    const u32 j = static_cast<u32>(static_cast<s32>(static_cast<s16>(body[0])));
    s16* strips = reinterpret_cast<s16*>(const_cast<u16*>(body + 1));
    if (_qv_control_3d_flag_ & QV_CTL_CONST_ATTR) {
      h = static_cast<u16>((h & _qv_constant_attr_and_) | (_qv_constant_attr_or_ & 0xFFFF));
    }
    const u32 flags = (h >> 8) & 0x2A;
    const int near_sw = (_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP) ? 0 : 1;
    const int xy_sw = (_qv_clip_xy_ != 0 && _qv_cnk_clip_num_xy_ != 0) ? 1 : 0;
    const int fog_sw = qvIsFogEnable() ? 1 : 0;
    const bool packed = vtype == int(kPackedType);
    const bool textured = t != 64;
    const f32 spec[4] = {g_spec.a, g_spec.r, g_spec.g, g_spec.b};
    if (textured) {
      if (packed) {
        qvCnkEasyVu0StartVertex(flags | 3);
        xpsSetTextureFunction(0);
      } else {
        const f32 argb[4] = {_qv_lcolor_easy.a, _qv_lcolor_easy.r, _qv_lcolor_easy.g, _qv_lcolor_easy.b};
        qvCnkEasyVu0StartVertexIntensity(flags | 0x11, argb, spec);
      }
    } else {
      if (packed) {
        qvCnkEasyVu0StartVertex(flags);
        xpsSetTextureFunction(0);
      } else {
        const QVS_ARGB& l = _qv_lcolor_easy;
        const f32 argb[4] = {g_col.a, g_col.r * l.r, g_col.g * l.g, g_col.b * l.b};
        qvCnkEasyVu0StartVertexIntensity(flags | 0x10, argb, spec);
      }
      const u64 alpha = _qv_blend_mode_table_ps2_[(_qv_current_ctx_->_TSP >> 26) & 0x3F];
      qvSetStoreBufferContextEx(gs::ALPHA_1, alpha, (flags & 0x08) ? 4 : 2);
    }
    const QV_CNK_EASY_FUNC f = qvCnkEasyFunctions(clip, near_sw, xy_sw, fog_sw, textured ? 1 : 0);
    if (f == nullptr) return;
    _qv_cnk_strip_end_ = reinterpret_cast<const s16*>(end);
    f(strips, vbuf, j, t == 65 ? 1.0f / 256.0f : 1.0f / 1024.0f);
    _qv_cnk_strip_end_ = nullptr;
  }
};

}  // namespace

void qvCnkSetEasyLight(f32 x, f32 y, f32 z) { cnk::SetLightVector(_qv_vertex_easy, x, y, z); }

void qvCnkSetEasyLightIntensity(f32 inten, f32 ambient) { cnk::SetLightIntensity(_qv_vertex_easy, inten, ambient); }

void qvCnkSetEasyLightColor(f32 r, f32 g, f32 b) { cnk::SetLightColour(_qv_lcolor_easy, r, g, b); }

void qvCnkEasyDrawObject(cnkobj* obj) { qvCnkTransformObject(obj, qvCnkEasyDrawModel); }

int qvCnkEasyDrawModel(QVS_CNK_MODEL* model) {
  if (model == nullptr) return 0;
  const u32 t0 = syTmrGetCount();
  u32 vtime = 0, ptime = 0;
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  auto* vbuf = static_cast<QVS_EASY_VERTEX*>(_qv_vertex_buf_);
  int vtype = g_vtype;
  if (model->vlist) {
    const u32 tv = syTmrGetCount();
    vtype = qvCnkEasyVlist(reinterpret_cast<s16*>(model->vlist.get()), vbuf);
    vtime = Elapsed(tv);
  }
  if (model->plist) {
    const int clip = _qv_cnk_clip_num_;
    cnk::RunModelPolygons([&] {
      const u32 tp = syTmrGetCount();
      qvCnkEasyPlist(reinterpret_cast<s16*>(model->plist.get()), vtype, clip, vbuf);
      ptime = Elapsed(tp);
    });
  }
  const u32 i = _easydrawmodel_called;
  _easydrawmodel_time[i] = Elapsed(t0);
  _easydrawmodel_time_vlist[i] = vtime;
  _easydrawmodel_time_plist[i] = ptime;
  _easydrawmodel_called = (i + 1) & 0x3FF;
  return 0;
}

int qvCnkEasyVlist(s16* vlist, QVS_EASY_VERTEX* vbuf) {
  cnk::WalkVertexChunks(vlist, [vbuf](const cnk::VertexChunk& c) {
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = _qv_cnk_clip_num_xy_ = 0;
    QVS_CNK_EASY_WORK& w = _qv_vertex_easy;
    w.n = c.count;
    w.vertex = c.records;
    w.vbuf = c.first >= 0 ? vbuf + c.first : vbuf;
    w.sq = sySqStart(w.vbuf);
    _qv_calc_vertex_ += c.count;
    const u32 vtype = c.header & 0x7FFF;
    const u32 type = vtype & 0xFF;
    g_vtype = int(type == 42 ? kPackedType : vtype);
    const Reader* r = Find(type);
    int near = c.count;
    _qv_cnk_vu0_vi13_ = 0;
    // Types without a reader and chunks outside the work buffer count every vertex as near.
    if (r != nullptr && cnk::ChunkFits(c, r->record_bytes, sizeof(QVS_EASY_VERTEX), type == 44)) {
      near = type == 44 ? qvCnkEasyVertexVNNF(&w, vtype) : r->read(&w);
    }
    _qv_cnk_clip_num_ += near;
    _qv_cnk_clip_num_xy_ += qvCnkPs2GetXYClipStat();
    if (type != 44 || ((vtype >> 8) & 0xFF) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
  return g_vtype;
}

void qvCnkEasyPlist(s16* plist, int vtype, int clip, QVS_EASY_VERTEX* vbuf) {
  EasyPlist h{vtype, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
