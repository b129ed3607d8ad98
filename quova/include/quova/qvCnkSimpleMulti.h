// The SimpleMulti chunk renderer: an ambient colour and up to six parallel or point lights summed
// per vertex, optional depth queueing, a 64-byte vertex-buffer record per vertex, the 32-slot
// strip-function table and the render state its strip functions share. The entry points the
// rendering layer calls are declared in qvCnkRenderer.h.
#pragma once
#include "ee/types.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkSimple.h"

// One vertex-buffer entry as the SimpleMulti vertex readers leave it.
struct QVS_CNK_MULTI_VBUF {
  f32 sx, sy;        // screen position with the centre added, before the GS offset
  f32 ooz;           // 1 / depth
  f32 spec;          // 0
  f32 r, g, b, a;    // light sum (x packed colour / 128); a: 1, alpha / 128 or the depth-queue factor
  f32 x, y, z;       // view x, y and the depth (view z negated)
  f32 dummy0;        // w of the transformed position
  f32 nx, ny, nz;    // view-space normal with y negated
  f32 dummy1;
};
static_assert(sizeof(QVS_CNK_MULTI_VBUF) == 64);

// The argument record of the SimpleMulti vertex readers.
struct QVS_CNK_VERTEX_JOB {
  s32 n;
  const void* vertex;
  void* vbuf;
  void* sq;
};

// The SimpleMulti state vectors: they persist until reloaded.
struct QVS_CNK_SIMPLEMULTI_VU0 {
  QVS_VU0_VEC m[4];     // rows of the current matrix
  QVS_VU0_VEC proj;     // (cx, cy, 1, 1): near threshold and ooz numerator in z
  QVS_VU0_VEC offset;   // (2048, 2048, zbias, 1/128)
  QVS_VU0_VEC cliplim;  // (xad, yad, -1, guard limit)
  QVS_VU0_VEC scale;    // (1, 1, zmult, 0)
  QVS_VU0_VEC diffuse;  // colour multiplier; alpha scale in w
  QVS_VU0_VEC ambient;  // colour addend
  QVS_VU0_VEC fog;      // (0, 255, fa, fb)
  QVS_VU0_VEC uva;      // texture offsets, screen distance
  QVS_VU0_VEC uvd;      // normal-to-texture scale; UV unit in z
  QVS_VU0_VEC dq;       // depth queue: near, far, range
};
extern QVS_CNK_SIMPLEMULTI_VU0 _qv_simplemulti_vu0_;

// Strip draw function of the SimpleMulti table: (first strip, vertex buffer, strip-count word).
using QV_CNK_SIMPLEMULTI_FUNC = f32* (*)(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);

// Driver state.
extern QVS_VU0_VEC _qv_simplemulti_diffuse128;
extern QVS_VU0_VEC _qv_simplemulti_ambi128;
extern QVS_VU0_VEC _qv_simplemulti_fog;
extern QVS_VU0_VEC _qv_simplemulti_uva_vec;
extern QVS_VU0_VEC _qv_simplemulti_uvd_vec;
extern const QVS_VU0_VEC _qv_simplemulti_uvd_vec_default;

// Per-strip render state.
extern u32 _qv_simplemulti_strip_flag;
extern u32 _qv_simplemulti_ps2_prim_flag_;
extern QVS_VU0_VEC _qv_simplemulti_lcolor_vec;
extern const f32 _qv_simplemulti_clipxy;

// Driver.
void qvCnkSimpleMultiVlist(const void* vlist, QVS_CNK_MULTI_VBUF* vbuf);
void qvCnkSimpleMultiPlist(const s16* plist, int clip, QVS_CNK_MULTI_VBUF* vbuf);
// dst = (src[1], src[2], src[3], src[0]) x f; dst = (src1[1], src1[2], src1[3], src1[0]) x src2 x f.
void vmul_xyzw2(void* dst, const void* src, const void* f);
void vmul_xyzw3(void* dst, const void* src1, const void* src2, const void* f);

// Vector-unit set-up.
void qvCnkSetSimpleMultiEnvVu0();
void qvCnkSetSimpleMultiVu0FogParam(const void* fog);
void qvCnkSetSimpleMultiVu0UVAmbient(const void* uva, const void* uvd);
void qvCnkSetSimpleMultiVu0Color(const void* diffuse, const void* ambi);
void qvCnkSimpleMultiVu0StartVertex(u32 data);
void qvCnkSimpleMultiVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec);
u128* qvCnkSimpleMultiTextureWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkSimpleMultiTextureWriteGifTagFanEx(u128* p, int n, int fge);
u128* qvCnkSimpleMultiPolygonWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkSimpleMultiPolygonWriteGifTagFanEx(u128* p, int n, int fge);

// Vertex readers (types 41, 42, 44; 44 with its pass in vtype bits 8-15), each returning the
// number of records nearer than depth 1.
int qvCnkSimpleMultiVertexVN(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkSimpleMultiVertexVND8(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkSimpleMultiVertexVNDepthQueue(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkSimpleMultiVertexVND8DepthQueue(QVS_CNK_VERTEX_JOB* p, f32* screen);
int qvCnkSimpleMultiVertexVNNF(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32* screen);
int qvCnkSimpleMultiVertexVNNFDepthQueue(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32* screen);

// Strip function selection: slot = in_tex x 16 + in_env x 8 + mode. Slots of the guard-band and
// near-cut modes (1, 3, 4, 5) are empty until those strips are built; the interpreter skips them.
extern const QV_CNK_SIMPLEMULTI_FUNC qvCnkSimpleMultiFunctionTbl[32];
int qvCnkSimpleMultiFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex);
QV_CNK_SIMPLEMULTI_FUNC qvCnkSimpleMultiFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env,
                                                  int in_tex);

// Strip members: untextured, environment-mapped untextured, textured, environment-mapped textured,
// each plain, Fog, Clip and FogClip. The textured plain and Clip members declare an unread `div`.
f32* qvCnkSimpleMultiPolygon(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonFog(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonFogClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnv(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnvFog(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnvClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnvFogClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTexture(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j, f32 div);
f32* qvCnkSimpleMultiTextureFog(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j, f32 div);
f32* qvCnkSimpleMultiTextureFogClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnv(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnvFog(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnvClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnvFogClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);

// Clipping strip members: Clip2 (near cut), XYClip (guard-square cut) and XYZClip (near then
// guard-square cut) of each group; every strip goes to one clip routine, the half threaded.
f32* qvCnkSimpleMultiPolygonClip2(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonXYClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonXYZClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnvClip2(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnvXYClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiPolygonEnvXYZClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureClip2(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureXYClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureXYZClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnvClip2(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnvXYClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);
f32* qvCnkSimpleMultiTextureEnvXYZClip(s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j);

// Clip routines: (half, vertex buffer, first entry, count word n | uoff << 14, flags: bit 0
// translucent list, bit 1 fog) -> the half the next call fills. The near-cut routines (Clip2)
// take no plane table; the XY and XYZ routines take _qv_cnk_clip_plane_.
using QV_CNK_SIMPLEMULTI_CLIP_STRIP = int (*)(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
using QV_CNK_SIMPLEMULTI_CLIP_SUB = int (*)(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags,
                                            const QVS_CNK_CLIP_PLANE* plane);
int qvCnkSimpleMultiTextureClipStrip(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
int qvCnkSimpleMultiTextureClipStripIS(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
int qvCnkSimpleMultiTextureEnvClipStrip(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
int qvCnkSimpleMultiTextureEnvClipStripIS(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
int qvCnkSimpleMultiPolygonEnvClipStrip(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
int qvCnkSimpleMultiPolygonEnvClipStripIS(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
int qvCnkSimpleMultiPolygonClipStrip(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags);
#define QV_SM_CLIP_SUB_DECL(name) \
  int name(int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane)
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureXYClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureXYClipSubIS);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureEnvXYClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureEnvXYClipSubIS);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiPolygonEnvXYClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiPolygonEnvXYClipSubIS);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiPolygonXYClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureXYZClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureXYZClipSubIS);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureEnvXYZClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiTextureEnvXYZClipSubIS);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiPolygonEnvXYZClipSub);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiPolygonEnvXYZClipSubIS);
QV_SM_CLIP_SUB_DECL(qvCnkSimpleMultiPolygonXYZClipSub);
#undef QV_SM_CLIP_SUB_DECL
