// 3D and 2D primitives of the rendering layer: vertex types, the primitive kinds and payloads,
// the recorders (which convert the caller's vertices at once into the back end's format and
// record an entry), and the kind-to-converter and kind-to-drawer tables.
#pragma once
#include "kaldo/kd_math.h"
#include "quova/qvMath.h"
#include "veldra/vd_attribute.h"

class VdEnv;
class VdTexture;
class _vdTextureUnit;
struct _vdEnvEntry;
struct GvpDrawHandle;

struct VdPolygonVertex {
  f32 x, y, z;
  VdColor col;
};
struct VdTextureVertex {
  f32 x, y, z, u, v;
  VdColor col;
};
struct VdParticleVertex {
  f32 x, y, z, w, h;  // position, half width, half height
  f32 u0, v0, u1, v1;  // texture rectangle
  VdColor col;
  s32 rz;   // rotation, 65536 = one turn
  u32 tex;  // texture number in the current texture set
};
static_assert(sizeof(VdPolygonVertex) == 16);
static_assert(sizeof(VdTextureVertex) == 24);

struct VdSphereData {
  KdVector rad;
  VdColor col;
  int div_l;  // bands from pole to pole
  int div_s;  // segments around
};

enum _vdPrimitiveType : u8 {
  VD3D_PRIMITIVE3D_TYPE_LINE_LIST = 0,
  VD3D_PRIMITIVE3D_TYPE_LINE_STRIP,
  VD3D_PRIMITIVE3D_TYPE_POLYGON_LIST,
  VD3D_PRIMITIVE3D_TYPE_POLYGON_STRIP,
  VD3D_PRIMITIVE3D_TYPE_TEXTURE_LIST,
  VD3D_PRIMITIVE3D_TYPE_TEXTURE_STRIP,
  VD3D_PRIMITIVE3D_TYPE_PARTICLE,
  VD3D_PRIMITIVE3D_TYPE_PARTICLE_SPRITE,
  VD3D_PRIMITIVE3D_TYPE_LINE_POLYGON_LIST,
  VD3D_PRIMITIVE3D_TYPE_LINE_POLYGON_STRIP,
  VD3D_PRIMITIVE3D_TYPE_LINE_TEXTURE_LIST,
  VD3D_PRIMITIVE3D_TYPE_LINE_TEXTURE_STRIP,
  VD3D_PRIMITIVE3D_TYPE_ALREADY_CONVERTED,
  // The same twelve kinds with their vertices already in the back end's format.
  VD3D_PRIMITIVE3D_TYPE_LINE_LIST_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_LINE_STRIP_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_POLYGON_LIST_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_POLYGON_STRIP_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_TEXTURE_LIST_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_TEXTURE_STRIP_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_PARTICLE_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_PARTICLE_SPRITE_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_LINE_POLYGON_LIST_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_LINE_POLYGON_STRIP_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_LINE_TEXTURE_LIST_CONVERTED,
  VD3D_PRIMITIVE3D_TYPE_LINE_TEXTURE_STRIP_CONVERTED,
};
inline constexpr int VD_PRIMITIVE_KINDS = 12;

// Payload of a 3D primitive entry.
struct _vdEnvEntryPrimitive {
  VdAttribute* _vd_attribute;
  _vdPrimitiveType _vd_primitive_type;
  void* _vd_point;  // converted vertices; for the renderer's kinds the GvpDrawHandle
  int _vd_point_corner;
  u32 _vd_point_count;
  union {
    _vdTextureUnit* _vd_texture_unit;  // textured strips and lists
    VdTexture* _vd_texture_set;        // particle sprites: their tex numbers index the set
  };
  int _vd_transparency;
};

// Payload of a 2D entry.
struct _vdPrim2DEntryBase {
  int _vd_primType;  // 2 polygon, 3 textured polygon
  VdAttribute* _vd_attribute;
};
struct _vdPolygon2DEntryPrimitive : _vdPrim2DEntryBase {
  int _vd_nbVertex;
  _vdTextureUnit* _vd_pTextureUnit;
  int _vd_translucent;
  int _vd_nbVertexOnList;
  int _vd_textureNo;
  u32 _size;
  GvpDrawHandle* _pDrwHdl;
};

// Converters: the caller's vertices into the back end's format (draw work or a primitive
// packet); 1 done, 0 out of draw work.
using _vdConvertFunc = int (*)(void** point, const void* vertices, int count, int corner, int transparency);
// Drawers: (entry, payload, environment, primitive size, primitive colour word).
using _vdPrimitiveDrawFunc = int (*)(_vdEnvEntry* entry, _vdEnvEntryPrimitive* prim, VdEnv* env, f32 size,
                                     u32 colour);

int _VdConvertVertexPoint_Quova(void** point, const void* vertices, int count, int corner, int transparency);
int _VdConvertVertexPolygon_Quova(void** point, const void* vertices, int count, int corner, int transparency);
int _VdConvertVertexTexture_Quova(void** point, const void* vertices, int count, int corner, int transparency);
int _VdConvertVertexPolygon_Gravenor(void** point, const void* vertices, int count, int corner, int transparency);
int _VdConvertVertexTexture_Gravenor(void** point, const void* vertices, int count, int corner, int transparency);
int _VdConvertVertexParticle_Gravenor(void** point, const void* vertices, int count, int corner, int transparency);

int _VdDrawLineList_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawLineStrip_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawParticle_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawLinePolygonList_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawLinePolygonStrip_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawLineTextureList_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawLineTextureStrip_Quova(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawPolygon_Gravenor(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawTexture_Gravenor(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);
int _VdDrawParticleSprite_Gravenor(_vdEnvEntry*, _vdEnvEntryPrimitive*, VdEnv*, f32 size, u32 colour);

// The draw function of 3D primitive entries.
int _VdRealDrawPrimitive(_vdEnvEntry* entry, VdEnv* env);
int _VdConvertVertex(void** converted, const void* data, int count, int corner, int transparency, int kind);

// 3D recorders (1 recorded, 0 not).
int VdLine3DDrawStrip(const KdPoint* points, int count, int bTransparency);
int VdLine3DDrawList(const VdPolygonVertex* v, int count, int corner, int bTransparency);
int VdPolygon3DDrawList(const VdPolygonVertex* v, int count, int corner, int bTransparency);
int VdPolygon3DDrawStrip(const VdPolygonVertex* v, int count, int bTransparency);
int VdPolygon3DDrawStrip(const VdTextureVertex* v, int count, int bTransparency);
int VdParticle3DDraw(const KdPoint* points, int count, int bTransparency);
int VdParticle3DDraw(const VdParticleVertex* v, int count, int bTransparency);
int _VdLine3DDrawListConverted(const QVS_POINT3* points, int count, int corner, int bTransparency);
int _VdLine3DDrawStripConverted(const QVS_POINT3* points, int count, int bTransparency);
int VdLine3DDraw(const KdPoint* p0, const KdPoint* p1, int bTransparency);
int VdLine3DDrawArrow(const KdPoint* p0, const KdPoint* p1, int bTransparency);
int VdLine3DDrawSphere(const VdSphereData* data, int bTransparency);
int VdLine3DDrawSphere(const KdVector* radii, int div_l, int div_s, int bTransparency);
int _VdLine3DDrawSphereSub(const VdSphereData* data, int bTransparency, int start, int end, f32 add_z);

int _VdPrim3dSystemInitialize();
int _VdPrim3dSystemTerminate();

// 2D recorders: the vertices become a renderer primitive packet at once.
int VdPolygon2DDrawStrip(const VdPolygonVertex* pVtx, int nbVtx, int trans);
int VdPolygon2DDrawStrip(const VdTextureVertex* pVtx, int nbVtx, int trans);
int VdPolygon2DDrawList(const VdTextureVertex* pVtx, int nbVtx, int nbVtxOnList, int trans);
