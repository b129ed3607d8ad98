// The Simple chunk renderer: one parallel light, a 32-byte vertex-buffer record per vertex, the
// 64-slot strip-function table and the render state its strip functions share. The entry points
// the rendering layer calls are declared in qvCnkRenderer.h.
#pragma once
#include "ee/types.h"
#include "quova/qvChunk.h"

// One vertex-buffer entry as the Simple vertex readers leave it.
struct QVS_CNK_VBUF {
  f32 x, y;   // screen position with the centre added, before the GS offset
  f32 ooz;    // 1 / depth
  f32 inten;  // lit intensity, or the packed ARGB8888 colour word bit for bit
  f32 nx, ny; // rotated normal x and minus its y
  f32 z;      // depth
  f32 spec;   // specular term 0..1
};
static_assert(sizeof(QVS_CNK_VBUF) == 32);

// The light and the vertex work record handed to every vertex reader.
struct QVS_CNK_SIMPLE_WORK {
  f32 lx, ly, lz;
  f32 diff;  // minus the light intensity
  f32 ambi;
  s32 n;
  const void* vertex;
  QVS_CNK_VBUF* vbuf;
  void* sq;
};

// A four-float vector as the vector unit holds it.
struct QVS_VU0_VEC {
  f32 x, y, z, w;
};

// The Simple renderer's vector-unit state vectors: they persist until reloaded.
struct QVS_CNK_SIMPLE_VU0 {
  QVS_VU0_VEC m[4];      // rows of the current matrix
  QVS_VU0_VEC light;     // light direction x -intensity
  QVS_VU0_VEC proj;      // (cx, cy, 1, 1): near threshold and ooz numerator in z
  QVS_VU0_VEC offset;    // (2048, 2048, zbias, 0)
  QVS_VU0_VEC cliplim;   // (xad, yad, -1, guard limit)
  QVS_VU0_VEC scale;     // (1, 1, zmult, 0)
  QVS_VU0_VEC lcolor;    // light colour of the strip (scaled)
  QVS_VU0_VEC spec;      // specular scale; fog constants in y, z, w
  QVS_VU0_VEC uva;       // environment offsets, screen distance, ambient
  QVS_VU0_VEC uvd;       // normal-to-texture scale; UV unit in z
  QVS_VU0_VEC envscale;  // normal-to-texture scale of the packed-colour environment strips
};
extern QVS_CNK_SIMPLE_VU0 _qv_simple_vu0_;

// Strip draw function of the Simple table: (first strip, vertex buffer, strip-count word, vertex
// list pointer, ambient term, UV unit). Members with fewer parameters are entered through it.
using QV_CNK_SIMPLE_FUNC = f32* (*)(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);

// Reader of one vertex chunk: returns the number of records nearer than depth 1.
using QV_CNK_SIMPLE_VFUNC = int (*)(QVS_CNK_SIMPLE_WORK* p);
struct QVS_CNK_VERTEX_FUNC {
  QV_CNK_SIMPLE_VFUNC vfunc;
  u32 mode;  // 1: the vertices carry an intensity, 0: a packed colour
};
extern const QVS_CNK_VERTEX_FUNC _qvCnkVertexFuncTableS[19];  // vertex types 32..50

// Module state of the driver.
extern QVS_CNK_SIMPLE_WORK _qv_vertex_simple;
extern QVS_ARGB _qv_lcolor_simple;
extern u32 simple_vert_col_flag;
extern u32 bump_tex;
extern f32 _qv_cnk_simple_bump_tex_vector_[6];
// Bump strip functions: no vertex near, some near.
extern QV_CNK_SIMPLE_FUNC _qvCnkBumpFunctionS;
extern QV_CNK_SIMPLE_FUNC _qvCnkBumpFunctionClipS;

// Per-strip render state.
extern u32 _qv_simple_strip_flag;
extern u32 _qv_simple_ps2_prim_flag_;
extern QVS_VU0_VEC _qv_simple_lcolor_vec;
extern QVS_VU0_VEC _qv_simple_lspec_vec;
extern QVS_VU0_VEC _qv_simple_color128;
extern QVS_VU0_VEC _qv_simple_spec256;
extern QVS_VU0_VEC _qv_simple_uva_vec;
extern QVS_VU0_VEC _qv_simple_uvd_vec;
extern const QVS_VU0_VEC _qv_simple_uvd_vec_default;
extern QVS_VU0_VEC _qv_simple_vu0_light_vec;
extern const f32 _qv_simple_clipxy;

// Driver.
void qvCnkSimpleVlist(const void* vlist, QVS_CNK_VBUF* vbuf);
void qvCnkSimplePlist(const s16* plist, int clip, QVS_CNK_VBUF* vbuf);

// Vector-unit set-up.
void vu0_set_matrix(const f32* m);
void vu0_set_light(const QVS_VU0_VEC* v);
void vu0_set_projection_helper(const QVS_VU0_VEC* proj, const QVS_VU0_VEC* offset, const QVS_VU0_VEC* cliplim,
                               const QVS_VU0_VEC* scale);
void qvCnkSetSimpleVu0LightColorSpec(const QVS_VU0_VEC* col, const QVS_VU0_VEC* spec);
void qvCnkSetSimpleVu0UVAmbient(const QVS_VU0_VEC* uva, const QVS_VU0_VEC* uvd);
void qvCnkSetSimpleVu0SetWork(const QVS_VU0_VEC* v);
void qvCnkSetSimpleEnvVu0(const QVS_CNK_SIMPLE_WORK* p);
void qvCnkSimpleVu0StartVertex(u32 data);
void qvCnkSimpleVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec);
u128* qvCnkSimpleTextureWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkSimpleTextureWriteGifTagFanEx(u128* p, int n, int fge);
u128* qvCnkSimplePolygonWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkSimplePolygonWriteGifTagFanEx(u128* p, int n, int fge);

// Vertex readers (types 34, 35, 36, 41, 42, 43; 44 with its pass in the header flags).
int qvCnkSimpleVertexV(QVS_CNK_SIMPLE_WORK* p);
int qvCnkSimpleVertexVD8(QVS_CNK_SIMPLE_WORK* p);
int qvCnkSimpleVertexV1(QVS_CNK_SIMPLE_WORK* p);
int qvCnkSimpleVertexVN(QVS_CNK_SIMPLE_WORK* p);
int qvCnkSimpleVertexVND8(QVS_CNK_SIMPLE_WORK* p);
int qvCnkSimpleVertexVN1(QVS_CNK_SIMPLE_WORK* p);
int qvCnkSimpleVertexVNNF(QVS_CNK_SIMPLE_WORK* p, u32 vtype);

// Strip function selection: slot = in_tex x 32 + in_env x 16 + in_d8 x 8 + mode.
extern const QV_CNK_SIMPLE_FUNC qvCnkSimpleFunctionTbl[64];
int qvCnkSimpleFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex, int in_d8);
QV_CNK_SIMPLE_FUNC qvCnkSimpleFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex,
                                        int in_d8);

// Untextured strips: intensity, packed colour, environment-mapped, in plain, Fog, Clip, FogClip.
f32* qvCnkSimplePolygon(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonFog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonFogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8Fog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8Clip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8FogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonEnv(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvFog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvFogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8Env(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8EnvFog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8EnvClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8EnvFogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);

// Textured strips, the same eight kinds.
f32* qvCnkSimpleTexture(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureFog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureFogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureD8(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureD8Fog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureD8Clip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureD8FogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureEnv(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureEnvFog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureEnvClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureEnvFogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureD8Env(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureD8EnvFog(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureD8EnvClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureD8EnvFogClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);

// Clipping strips of every group: XYClip, NearXYClip, XYZClip, Clip2.
f32* qvCnkSimplePolygonXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonNearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonXYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonClip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8XYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8NearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8XYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8Clip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvNearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvXYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonEnvClip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimplePolygonD8EnvXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8EnvNearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8EnvXYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimplePolygonD8EnvClip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureNearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureXYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureClip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureD8XYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureD8NearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureD8XYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureD8Clip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkSimpleTextureEnvXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureEnvNearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureEnvXYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureEnvClip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb);
f32* qvCnkSimpleTextureD8EnvXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureD8EnvNearXYClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureD8EnvXYZClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkSimpleTextureD8EnvClip2(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ);

// Clip routines: (half, vertex buffer, first entry, count word, flags, plane table, sign) -> next half.
using QV_CNK_SIMPLE_CLIP_SUB = int (*)(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags,
                                      const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureNearClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureNearClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureNearClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvNearClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvNearClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvNearClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvNearClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvNearClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvNearClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonNearClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonNearClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureNearXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureNearXYClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureNearXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvNearXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvNearXYClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvNearXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvNearXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvNearXYClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvNearXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonNearXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonNearXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureXYClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvXYClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvXYClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonXYClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonXYClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureXYZClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureXYZClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureXYZClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvXYZClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvXYZClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimpleTextureEnvXYZClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvXYZClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvXYZClipSubIS(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonEnvXYZClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonXYZClipSub(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);
int qvCnkSimplePolygonXYZClipSubD8(int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags, const QVS_CNK_CLIP_PLANE* plane, f32 sign);

// Bump-mapped textured strips: the bump light word of a unit direction in the bump texture's axes,
// and the strips written as 32-byte records into the core's vertex list.
extern const u32 _qv_cnk_simple_bump_lt_color_;
u32 qvCnkSimpleBumpLight(const f32* lt);
f32* qvCnkSimpleTextureBump(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureBumpClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);
f32* qvCnkSimpleTextureBumpNearClip(const QVS_CNK_VBUF* p0, const QVS_CNK_VBUF* p1, const QVS_CNK_VBUF* p2, f32* SQ,
                                    f32 u0, f32 v0, f32 u1, f32 v1, f32 u2, f32 v2, f32 amb, f32 sign);
