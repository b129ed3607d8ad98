// The Easy chunk renderer: one parallel light and an ambient level, a 16-byte vertex-buffer record
// per vertex, colour per strip chunk from the light colour and the current material, and the
// 16-slot strip-function table. The entry points the rendering layer calls are declared in
// qvCnkRenderer.h.
#pragma once
#include "ee/types.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkSimple.h"  // QVS_VU0_VEC

// One vertex-buffer entry as the Easy vertex readers leave it.
struct QVS_EASY_VERTEX {
  f32 x, y;   // screen position relative to the GS centre
  f32 ooz;    // 1 / depth
  f32 inten;  // lit intensity, or the packed ARGB8888 colour word bit for bit
};
static_assert(sizeof(QVS_EASY_VERTEX) == 16);

// The light and the vertex work record handed to every vertex reader.
struct QVS_CNK_EASY_WORK {
  f32 lx, ly, lz;  // direction the light travels, in view space
  f32 diff;        // minus the light intensity
  f32 ambi;
  s32 n;
  const void* vertex;
  QVS_EASY_VERTEX* vbuf;
  void* sq;
};

// The Easy renderer's vector-unit state vectors: they persist until reloaded.
struct QVS_CNK_EASY_VU0 {
  QVS_VU0_VEC m[4];    // rows of the current matrix
  QVS_VU0_VEC light;   // light vector x -intensity, ambient in w
  QVS_VU0_VEC proj;    // projection centre (cx, cy, 1, 1)
  QVS_VU0_VEC offset;  // screen offset (2048, 2048, zbias, 0)
  QVS_VU0_VEC scale;   // projection scale (xad, yad, -1, guard half-width)
  QVS_VU0_VEC depth;   // depth scale (1, 1, zmult, 0)
  QVS_VU0_VEC color;   // colour vector of the strip chunk, in GS colour units
  QVS_VU0_VEC spec;    // specular scale; fog bound and factors in y, z, w
  QVS_VU0_VEC uva;     // Q scale in z (screen distance)
  QVS_VU0_VEC uvd;     // UV divisor in z
};
extern QVS_CNK_EASY_VU0 _qv_easy_vu0_;

// Strip function of the Easy table: (first strip, vertex buffer, strip-count word, UV divisor).
// Untextured members are entered through it and ignore the divisor.
using QV_CNK_EASY_FUNC = f32* (*)(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);

// Module state of the driver.
extern QVS_CNK_EASY_WORK _qv_vertex_easy;
extern QVS_ARGB _qv_lcolor_easy;  // light colour; a: the diffuse alpha of the last material
// Profiling rings of the driver (microseconds) and their common index.
extern u32 _easydrawmodel_time[1024];
extern u32 _easydrawmodel_time_vlist[1024];
extern u32 _easydrawmodel_time_plist[1024];
extern u32 _easydrawmodel_called;

// Per-strip-chunk render state.
extern u32 _qv_easy_strip_flag;
extern u32 _qv_easy_ps2_prim_flag_;
extern QVS_VU0_VEC _qv_easy_lcolor_vec;
extern QVS_VU0_VEC _qv_easy_lspec_vec;
extern QVS_VU0_VEC _qv_easy_color128;
extern QVS_VU0_VEC _qv_easy_spec256;
extern QVS_VU0_VEC _qv_easy_uva_vec;
extern QVS_VU0_VEC _qv_easy_uvd_vec;
extern const f32 _qv_easy_clipxy;

// Driver.
int qvCnkEasyVlist(s16* vlist, QVS_EASY_VERTEX* vbuf);
void qvCnkEasyPlist(s16* plist, int vtype, int clip, QVS_EASY_VERTEX* vbuf);

// Vector-unit set-up.
void qvCnkSetEasyEnvVu0(const QVS_CNK_EASY_WORK* p);
void qvCnkSetEasyVu0LightColor(const QVS_VU0_VEC* col);
void qvCnkSetEasyVu0LightColorSpec(const QVS_VU0_VEC* col, const QVS_VU0_VEC* spec);
void qvCnkSetEasyVu0LightColorSpecDistDiv(const QVS_VU0_VEC* col, const QVS_VU0_VEC* spec, const QVS_VU0_VEC* uva,
                                          const QVS_VU0_VEC* uvd);
void qvCnkEasyVu0StartVertex(u32 data);
void qvCnkEasyVu0StartVertexIntensity(u32 data, const f32* argb, const f32* spec);
u128* qvCnkEasyTextureWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkEasyTextureWriteGifTagFanEx(u128* p, int n, int fge);
u128* qvCnkEasyPolygonWriteGifTagEx(u128* p, int n, int fge);
u128* qvCnkEasyPolygonWriteGifTagFanEx(u128* p, int n, int fge);

// Vertex readers (types 34, 36, 35, 41, 43, 42; 44 with its pass in the header flags). Each
// returns the number of records nearer than depth 1.
int qvCnkEasyVertexV(QVS_CNK_EASY_WORK* p);
int qvCnkEasyVertexV1(QVS_CNK_EASY_WORK* p);
int qvCnkEasyVertexVD8(QVS_CNK_EASY_WORK* p);
int qvCnkEasyVertexVN(QVS_CNK_EASY_WORK* p);
int qvCnkEasyVertexVN1(QVS_CNK_EASY_WORK* p);
int qvCnkEasyVertexVND8(QVS_CNK_EASY_WORK* p);
int qvCnkEasyVertexVNNF(QVS_CNK_EASY_WORK* p, u32 vtype);
// Reader timings (microseconds) of the last type-34, type-41 and type-44 chunk.
extern u32 _qv_easy_vertexv_time_;
extern u32 _qv_easy_vertexvn_time_;
extern u32 _qv_easy_vertexvnnf_time_;

// Strip function selection: slot = in_tex x 8 + mode.
extern const QV_CNK_EASY_FUNC qvCnkEasyFunctionTbl[16];
int qvCnkEasyFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex);
QV_CNK_EASY_FUNC qvCnkEasyFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex);
// Near-plane cutting entries (table slots 5 and 13; the Clip members hand their chunk to them
// while near clipping is on) and their per-strip routines; a routine takes (scratchpad half,
// vertex buffer, first entry, count word, mode word: 1 translucent, 2 fog) and returns the half
// the next call fills.
f32* qvCnkEasyPolygonClip2(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyTextureClip2(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
int qvCnkEasyPolygonClipStrip(int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
int qvCnkEasyPolygonClipStripD8(int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
int qvCnkEasyTextureClipStrip(int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
int qvCnkEasyTextureClipStripIS(int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode);
int qvCnkEasyTextureClipStripD8(int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode);

// Guard-band clipping entries (table slots 1 and 9: XY; 3, 4, 11 and 12: XYZ, the near plane
// too) and their per-strip routines; a routine takes a near-clip routine's arguments and the
// plane table (_qv_cnk_clip_plane_), and draws inside triangles as strips and the rest cut to
// the guard band as fans.
using QV_CNK_EASY_CLIP_SUB = int (*)(int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode,
                                     const QVS_CNK_CLIP_PLANE* plane);
f32* qvCnkEasyPolygonXYClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyPolygonXYZClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyTextureXYClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyTextureXYZClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
int qvCnkEasyPolygonXYClipSub(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyPolygonXYZClipSub(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyPolygonXYClipSubD8(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyPolygonXYZClipSubD8(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyTextureXYClipSub(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyTextureXYZClipSub(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyTextureXYClipSubIS(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyTextureXYZClipSubIS(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyTextureXYClipSubD8(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);
int qvCnkEasyTextureXYZClipSubD8(int, const QVS_EASY_VERTEX*, const s16*, u32, u32, const QVS_CNK_CLIP_PLANE*);

// Strip members: plain, Clip (culling near triangles), Fog and FogClip.
f32* qvCnkEasyPolygon(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyPolygonClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyPolygonFog(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyPolygonFogClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j);
f32* qvCnkEasyTexture(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyTextureClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyTextureFog(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
f32* qvCnkEasyTextureFogClip(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, f32 div);
// Timing rings of single sources (microseconds), each with its own index: the type-41 and
// type-44 readers, the plain textured member (4096 entries), the textured Clip member, and the
// textured FogClip member's own ring of the same name.
namespace easy {
extern u32 _vn_time[1024], _vn_called;
extern u32 _vnnf_time[1024], _vnnf_called;
extern u32 _ptex_time[4096], _ptex_called;
extern u32 _ptexclip_time[1024], _ptexclip_called;
namespace fog {
extern u32 _ptexclip_time[1024], _ptexclip_called;
}  // namespace fog
}  // namespace easy
