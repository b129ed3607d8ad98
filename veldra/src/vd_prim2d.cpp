// 2D primitives: coloured and textured polygon strips and textured lists, turned into a renderer
// primitive packet while they are recorded; the entry replays the packet with its view matrix
// and the attribute in effect at recording. Used for fades, gauges, menus and subtitles.
#include "gravenor/gv_prim.h"
#include "gravenor/gv_texture.h"
#include "kaldo/kd_error.h"
#include "veldra/vd_env.h"
#include "veldra/vd_primitive.h"

namespace {

constexpr int kPrimPolygon = 2;
constexpr int kPrimTexture = 3;

// The one body of the four draw functions: attribute, texture unit (none for plain polygons),
// the packet replayed with the entry's view matrix.
int DrawPacket(_vdEnvEntry* entry, VdEnv* env) {
  auto* p = static_cast<_vdPolygon2DEntryPrimitive*>(entry->_vd_entry_work->_vd_data);
  if (!p || !p->_pDrwHdl) return 0;
  env->_setupAttributePrimitive(p->_vd_attribute);
  GvTextureUnitSet(p->_vd_primType == kPrimTexture ? p->_vd_pTextureUnit : nullptr);
  GvpDraw(p->_pDrwHdl, reinterpret_cast<const GvMatrix*>(entry->_vd_matrix[1]));
  return 1;
}

int _vdPolygon2DDrawStrip(_vdEnvEntry* e, VdEnv* env) { return DrawPacket(e, env); }
int _vdPolygon2DDrawList(_vdEnvEntry* e, VdEnv* env) { return DrawPacket(e, env); }
int _vdTexture2DDrawStrip(_vdEnvEntry* e, VdEnv* env) { return DrawPacket(e, env); }
int _vdTexture2DDrawList(_vdEnvEntry* e, VdEnv* env) { return DrawPacket(e, env); }
int _vdEntry2DDrawDummy(_vdEnvEntry*, VdEnv*) { return 1; }

// Strip, list, and two unused slots; the texture table: strip, list.
constexpr _vdEnvEntryFunc _vdPolygon2DDrawTable[4] = {_vdPolygon2DDrawStrip, _vdPolygon2DDrawList,
                                                      _vdEntry2DDrawDummy, _vdEntry2DDrawDummy};
constexpr _vdEnvEntryFunc _vdTexture2DDrawTable[2] = {_vdTexture2DDrawStrip, _vdTexture2DDrawList};
constexpr int kStrip = 0, kList = 1;

template <typename V>
int Record(const V* v, int nb, int on_list, int trans, bool textured, _vdEnvEntryFunc draw) {
  _vdEnvEntry* entry = nullptr;
  void* payload = nullptr;
  if (!_vdEntry2DAllocEntryPrim(&entry, &payload)) {
    if (textured) KdErrorPrint("Memory Alloc:Entry Fail");
    return 0;
  }
  GvpDrawHandle* h = GvpStartDraw(textured ? GVP_PRIM_TYPE_TEXTURE2D : GVP_PRIM_TYPE_POLYGON2D, trans);
  if (!h) {
    KdErrorPrint("GvpStartDraw:Entry Fail");
    return 0;
  }
  u32 size;
  if constexpr (sizeof(V) == sizeof(VdTextureVertex)) size = GvpSetVdTextureVertex(h, v, nb, on_list);
  else size = GvpSetVdPolygonVertex(h, v, nb, on_list);
  GvpEndDraw(h);
  VdEnv* env = VdEnvGet();
  auto* p = static_cast<_vdPolygon2DEntryPrimitive*>(payload);
  p->_vd_primType = textured ? kPrimTexture : kPrimPolygon;
  p->_vd_nbVertex = nb;
  p->_vd_nbVertexOnList = on_list;
  p->_vd_pTextureUnit = textured ? env->GetTextureUnit() : nullptr;
  p->_vd_textureNo = 0;
  p->_vd_translucent = trans;
  p->_vd_attribute = env->_useAttribute();
  p->_size = size;
  p->_pDrwHdl = h;
  entry->_vd_entry_work->_vd_func = draw;
  entry->_vd_entry_work->_vd_data = p;
  return 1;
}

}  // namespace

int VdPolygon2DDrawStrip(const VdPolygonVertex* pVtx, int nbVtx, int trans) {
  return Record(pVtx, nbVtx, nbVtx, trans, false, _vdPolygon2DDrawTable[kStrip]);
}

int VdPolygon2DDrawStrip(const VdTextureVertex* pVtx, int nbVtx, int trans) {
  return Record(pVtx, nbVtx, nbVtx, trans, true, _vdTexture2DDrawTable[kStrip]);
}

int VdPolygon2DDrawList(const VdTextureVertex* pVtx, int nbVtx, int nbVtxOnList, int trans) {
  return Record(pVtx, nbVtx, nbVtxOnList, trans, true, _vdTexture2DDrawTable[kList]);
}
