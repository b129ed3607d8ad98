// The EasyMulti chunk renderer: EASY-type models lit by an ambient colour and up to six parallel or
// point lights, optional depth fading, a 32-byte vertex-buffer record per vertex, the 16-slot
// strip-function table and the render state its strip functions share. The entry points the
// rendering layer calls are declared in qvCnkRenderer.h.
#pragma once
#include "ee/types.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkSimpleMulti.h"  // QVS_CNK_VERTEX_JOB, vmul_xyzw2, vmul_xyzw3

// One vertex-buffer entry as the EasyMulti vertex readers leave it. While a weighted (type 44)
// chunk sums a vertex, x..z hold the weighted view position and r..b the weighted normal.
struct QVS_EASYMULTI_VERTEX {
  f32 x, y;        // screen position relative to the GS centre
  f32 ooz;         // 1 / depth
  f32 z;           // depth (view z negated)
  f32 r, g, b, a;  // light sum (x packed colour / 128); a: 1, alpha / 128, the depth fade or their product
};
static_assert(sizeof(QVS_EASYMULTI_VERTEX) == 32);

// The EasyMulti state vectors: they persist until reloaded.
struct QVS_CNK_EASYMULTI_VU0 {
  QVS_VU0_VEC m[4];     // rows of the current matrix
  QVS_VU0_VEC proj;     // (xad, yad, -1, guard half-width)
  QVS_VU0_VEC centre;   // (cx, cy, near 1, -1)
  QVS_VU0_VEC offset;   // (2048, 2048, zbias, 1/128)
  QVS_VU0_VEC depth;    // (1, 1, zmult, 0)
  QVS_VU0_VEC diffuse;  // colour scale of the strip chunk
  QVS_VU0_VEC ambient;  // colour offset (r, g, b)
  QVS_VU0_VEC fog;      // (0, 255, fa, fb)
  QVS_VU0_VEC uva;      // Q scale (screen distance) in z
  QVS_VU0_VEC uvd;      // UV divisor in z
  QVS_VU0_VEC dq;       // depth fade: near, far, range
};
extern QVS_CNK_EASYMULTI_VU0 _qv_easymulti_vu0_;

// Strip function of the EasyMulti table: (first strip, vertex buffer, strip-count word, UV
// divisor). Untextured members are entered through it and ignore the divisor.
using QV_CNK_EASYMULTI_FUNC = f32* (*)(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, f32 div);

// Driver state.
extern QVS_VU0_VEC _qv_easymulti_diffuse128;
extern QVS_VU0_VEC _qv_easymulti_ambi128;
extern QVS_VU0_VEC _qv_easymulti_fog;
extern QVS_VU0_VEC _qv_easymulti_uva_vec;
extern QVS_VU0_VEC _qv_easymulti_uvd_vec;
extern const QVS_VU0_VEC _qv_easymulti_uvd_vec_default;

// Per-strip-chunk render state.
extern u32 _qv_easymulti_strip_flag;
extern u32 _qv_easymulti_ps2_prim_flag_;
extern QVS_VU0_VEC _qv_easymulti_lcolor_vec;
extern f32 _qv_easymulti_clipxy;

// Driver.
int qvCnkEasyMultiVlist(s16* vlist, QVS_EASYMULTI_VERTEX* vbuf);
void qvCnkEasyMultiPlist(s16* plist, int clip, QVS_EASYMULTI_VERTEX* vbuf);

// Vector-unit set-up.
void qvCnkSetEasyMultiEnvVu0();
void qvCnkSetEasyMultiVu0FogParam(const void* fog);
void qvCnkSetEasyMultiVu0UVAmbient(const void* uva, const void* uvd);
void qvCnkSetEasyMultiVu0Color(const void* diffuse, const void* ambi);
void qvCnkEasyMultiVu0StartVertex(u32 data);
void qvCnkEasyMultiVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec);
u128* qvCnkEasyMultiTextureWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkEasyMultiTextureWriteGifTagFanEx(u128* p, int n, int fge);
u128* qvCnkEasyMultiPolygonWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkEasyMultiPolygonWriteGifTagFanEx(u128* p, int n, int fge);

// Vertex readers (types 41, 42, 44; 44 with its stage in vtype bits 8-15), each returning the
// number of records nearer than depth 1.
int qvCnkEasyMultiVertexVN(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkEasyMultiVertexVND8(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkEasyMultiVertexVNDepthQueue(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkEasyMultiVertexVND8DepthQueue(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkEasyMultiVertexVNNF(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32* screen);
int qvCnkEasyMultiVertexVNNFDepthQueue(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32* screen);

// Strip function selection: slot = in_tex x 8 + mode.
extern const QV_CNK_EASYMULTI_FUNC qvCnkEasyMultiFunctionTbl[16];
int qvCnkEasyMultiFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex);
QV_CNK_EASYMULTI_FUNC qvCnkEasyMultiFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex);

// Guard-band clipping entries (table slots 1 and 9: XY; 3, 4, 11 and 12: XYZ, the near plane
// too) and their per-strip routines; a routine takes a near-clip routine's arguments and the
// plane table (_qv_cnk_clip_plane_), and draws inside triangles as strips and the rest cut to
// the guard band as fans.
using QV_CNK_EASYMULTI_CLIP_SUB = int (*)(int bidx, const QVS_EASYMULTI_VERTEX* vbuf, const s16* p, u32 count,
                                          u32 mode, const QVS_CNK_CLIP_PLANE* plane);
f32* qvCnkEasyMultiPolygonXYClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiPolygonXYZClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiTextureXYClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiTextureXYZClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
int qvCnkEasyMultiPolygonXYClipSub(int, const QVS_EASYMULTI_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyMultiPolygonXYZClipSub(int, const QVS_EASYMULTI_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyMultiTextureXYClipSub(int, const QVS_EASYMULTI_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyMultiTextureXYZClipSub(int, const QVS_EASYMULTI_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyMultiTextureXYClipSubIS(int, const QVS_EASYMULTI_VERTEX*, const s16*, u32, u32,
                                     const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyMultiTextureXYZClipSubIS(int, const QVS_EASYMULTI_VERTEX*, const s16*, u32, u32,
                                      const QVS_CNK_CLIP_PLANE*);

// Strip members: plain, Clip (culling near triangles), Fog and FogClip.
f32* qvCnkEasyMultiPolygon(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiPolygonClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiPolygonFog(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiPolygonFogClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
f32* qvCnkEasyMultiTexture(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyMultiTextureClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyMultiTextureFog(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyMultiTextureFogClip(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, f32 div);

// Near-plane cutting entries (table slots 5 and 13) and their per-strip routines; a routine takes
// (scratchpad half, vertex buffer, first entry, count word, mode word: 1 translucent, 2 fog) and
// returns the half the next call fills.
f32* qvCnkEasyMultiPolygonClip2(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, f32* sq);
f32* qvCnkEasyMultiTextureClip2(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j);
int qvCnkEasyMultiPolygonClipStrip(int bidx, const QVS_EASYMULTI_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
int qvCnkEasyMultiTextureClipStrip(int bidx, const QVS_EASYMULTI_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
int qvCnkEasyMultiTextureClipStripIS(int bidx, const QVS_EASYMULTI_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
