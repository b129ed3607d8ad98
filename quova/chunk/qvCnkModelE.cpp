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
#include "qvCnkDriver.h"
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

struct EasyPlist : cnk::PlistChunks {
  int vtype;
  int clip;
  QVS_EASY_VERTEX* vbuf;

  void Material(u16 h, const u16* data) {
    qvCnkSetMaterial(h, data, &g_col, nullptr, &g_spec);
    _qv_lcolor_easy.a = g_col.a;
  }

  void Strip(u16 h, const u16* body, const u16* end) {
    const u32 t = h & 0xFF;
    if (t > 66 || body >= end) return;
    if (clip >= _qv_cnk_clip_vtx_) return;
    const cnk::StripStart st = cnk::StartStripChunk(h, body);
    const u32 flags = (st.header >> 8) & 0x2A;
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
      cnk::SetStripBlend(flags);
    }
    const QV_CNK_EASY_FUNC f = qvCnkEasyFunctions(clip, st.near_sw, st.xy_sw, st.fog_sw, textured ? 1 : 0);
    if (f == nullptr) return;
    cnk::WithStripEnd(end, [&] { f(st.strips, vbuf, st.j, cnk::StripUvUnit(t)); });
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
  int vtype = g_vtype;
  const int culled = cnk::DrawModel<QVS_EASY_VERTEX>(
      model, [](QVS_CNK_MODEL*) {},
      [&](void* vlist, QVS_EASY_VERTEX* vbuf) {
        const u32 tv = syTmrGetCount();
        vtype = qvCnkEasyVlist(static_cast<s16*>(vlist), vbuf);
        vtime = Elapsed(tv);
      },
      [&](void* plist, int clip, QVS_EASY_VERTEX* vbuf) {
        const u32 tp = syTmrGetCount();
        qvCnkEasyPlist(static_cast<s16*>(plist), vtype, clip, vbuf);
        ptime = Elapsed(tp);
      });
  if (culled != 0) return culled;
  const u32 i = _easydrawmodel_called;
  _easydrawmodel_time[i] = Elapsed(t0);
  _easydrawmodel_time_vlist[i] = vtime;
  _easydrawmodel_time_plist[i] = ptime;
  _easydrawmodel_called = (i + 1) & 0x3FF;
  return 0;
}

int qvCnkEasyVlist(s16* vlist, QVS_EASY_VERTEX* vbuf) {
  cnk::WalkModelVertexList(vlist, _qv_vertex_easy, vbuf, true, [](const cnk::VertexChunk& c, u32 vtype) {
    const u32 type = vtype & 0xFF;
    g_vtype = int(type == 42 ? kPackedType : vtype);
    const Reader* r = Find(type);
    return cnk::ChunkNearCount<QVS_EASY_VERTEX>(c, vtype, r != nullptr, r ? r->record_bytes : 0, [&] {
      return type == 44 ? qvCnkEasyVertexVNNF(&_qv_vertex_easy, vtype) : r->read(&_qv_vertex_easy);
    });
  });
  return g_vtype;
}

void qvCnkEasyPlist(s16* plist, int vtype, int clip, QVS_EASY_VERTEX* vbuf) {
  EasyPlist h{{}, vtype, clip, vbuf};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
