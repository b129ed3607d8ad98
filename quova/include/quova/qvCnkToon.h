// The Toon chunk renderer: cel shading with one directional light, two flat band colours (face and
// shadow) per strip chunk, 32-byte vertex-buffer entries carrying a band flag and a signed shade
// value, and the vector-unit environments its readers and strip functions read. The entry points
// the rendering layer calls are declared in qvCnkRenderer.h.
#pragma once
#include "ee/types.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkSimple.h"

// One vertex-buffer entry as the Toon vertex readers leave it.
struct QVS_TOON_VBUF {
  f32 sx, sy;  // screen position with the centre added, before the GS offset
  f32 ooz;     // 1 / depth
  s32 inten;   // band: 1 lit side, 0 dark side
  f32 x, y;    // view-space position
  f32 z;       // depth (minus view z)
  f32 shade;   // signed shade; the band boundary is where it crosses 0
};
static_assert(sizeof(QVS_TOON_VBUF) == 32);

// The light and the vertex work record handed to every Toon vertex reader.
struct QVS_TOON_WORK {
  f32 lx, ly, lz;
  f32 diff;  // minus the light intensity
  f32 ambi;
  s32 n;
  const void* vertex;
  QVS_TOON_VBUF* vbuf;
  void* sq;
};

// The Toon renderer's vector-unit state: the transform environment (per vertex chunk) and the
// strip environment (per strip-function call). They persist until reloaded.
struct QVS_TOON_VU0 {
  QVS_VU0_VEC m[4];     // rows of the current matrix
  QVS_VU0_VEC proj;     // (xad, yad, -1, 0)
  QVS_VU0_VEC centre;   // (cx, cy, 1, 0): ooz numerator and near limit in z
  QVS_VU0_VEC light;    // L' in x, y, z (model space, x -intensity), ambient in w
  f32 threshold;        // band threshold 0
  QVS_VU0_VEC offset;   // screen offset (x, y, zbias)
  QVS_VU0_VEC scale;    // screen scale (1, 1 or 0.5, zmult)
  QVS_VU0_VEC upper;    // 4000 for x and y
  QVS_VU0_VEC lower;    // 100 for x and y
  u32 colour[2];        // shadow [0] and face [1] colours copied from _qv_toon_shade
  QVS_VU0_VEC split;    // split centre (cx, cy, -1)
  QVS_VU0_VEC split_proj;  // (xad, yad)
  QVS_VU0_VEC fog;      // (1, 255, fa, fb)
};
extern QVS_TOON_VU0 _qv_toon_vu0_;

// Module state of the driver.
extern QVS_TOON_WORK _qv_toon_vertex;
extern QVS_ARGB _qv_toon_shade_face;
extern QVS_ARGB _qv_toon_shade_shadow;
extern u32 _qv_toon_shade[2];  // [0] shadow colour, [1] face colour (0xAARRGGBB)

// Per-strip render state.
extern u32 _qv_toon_strip_flag;
extern u32 _qv_toon_ps2_prim_flag_;

// One vertex-buffer entry of the outline pass: its readers push each vertex along its normal.
struct QVS_TOON_EDGE_VBUF {
  f32 sx, sy;  // screen position with the centre added, before the GS offset
  f32 ooz;     // 1 / depth
  f32 z;       // depth (minus view z)
};
static_assert(sizeof(QVS_TOON_EDGE_VBUF) == 16);

// Outline settings of qvCnkSetToonEdge: the distance each vertex moves along its normal and the
// outline colour (0xAARRGGBB).
extern f32 _qv_toon_edge_rate;
extern u32 _qv_toon_edge_col;

// Strip function of a Toon strip chunk: (first strip, vertex buffer, strip-count word, vertex
// list pointer, UV unit; the untextured members ignore the UV unit).
using QV_CNK_TOON_FUNC = f32* (*)(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
// Strip functions by (textured x 4 + unlit x 2 + clip): Polygon, PolygonClip, PolygonIL,
// PolygonILClip, Texture, TextureClip, TextureIL, TextureILClip. An empty slot skips the chunk.
extern QV_CNK_TOON_FUNC _qvCnkToonStripFunctionTbl[8];

int qvCnkToonVlist(const void* vlist, QVS_TOON_VBUF* vbuf);
void qvCnkToonPlist(const s16* plist, int clip, QVS_TOON_VBUF* vbuf);

// Strip members. Untextured ones take (first strip, vertex buffer, strip-count word, SQ), textured
// ones also the UV unit; each returns SQ. A plain or Clip member draws through its Fog twin while
// fog is on. Straddling triangles of the banded members are split along the shade-zero line; the
// IL (unlit) members draw every vertex in the face colour without bands.
f32* qvCnkToonPolygon(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonPolygonClip(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonPolygonFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonPolygonFogClip(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonTexture(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonTextureClip(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonTextureFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonTextureClipFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonPolygonIL(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonPolygonILClip(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonPolygonILFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonPolygonILClipFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ);
f32* qvCnkToonTextureIL(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonTextureILClip(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonTextureILFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
f32* qvCnkToonTextureILClipFog(s16* plist, QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);

// Outline pass: the vertex and polygon walks over 16-byte entries, the readers pushing each
// vertex by `rate` along its normal, and the strip members drawing back faces in the outline
// colour (`skip`: halfwords after each index, 2 in textured chunks).
int qvCnkToonEdgeVlist(const void* vlist, QVS_TOON_EDGE_VBUF* vbuf);
void qvCnkToonEdgePlist(const s16* plist, int clip, QVS_TOON_EDGE_VBUF* vbuf);
int qvCnkToonEdgeVertexV(QVS_TOON_WORK* p);
int qvCnkToonEdgeVertexVN(QVS_TOON_WORK* p, f32 rate);
int qvCnkToonEdgeVertexVNNF(QVS_TOON_WORK* p, u32 vtype, f32 rate);
f32* qvCnkToonEdgePolygon(s16* plist, QVS_TOON_EDGE_VBUF* vbuf, u32 j, f32* SQ, s32 skip);
f32* qvCnkToonEdgePolygonClip(s16* plist, QVS_TOON_EDGE_VBUF* vbuf, u32 j, f32* SQ, s32 skip);
f32* qvCnkToonEdgePolygonFog(s16* plist, QVS_TOON_EDGE_VBUF* vbuf, u32 j, f32* SQ, s32 skip);
f32* qvCnkToonEdgePolygonClipFog(s16* plist, QVS_TOON_EDGE_VBUF* vbuf, u32 j, f32* SQ, s32 skip);

// Vector-unit set-up and readers.
void qvCnkSetToonEnvVu0(const QVS_TOON_WORK* p);
void qvCnkSetToonEdgeEnvVu0();
void qvCnkSetToonPlistEnvVu0();
void qvCnkSetToonPlistFogEnvVu0();
void qvCnkSetToonEdgePlistEnvVu0();
void qvCnkSetToonEdgeFogPlistEnvVu0();
void qvCnkSetToonVu0Fog(const void* fog);
void qvCnkSetToonVu0EnvVal(const void* env_val);
void qvCnkToonVu0StartVertex(u32 data);
int qvCnkToonVertexV(QVS_TOON_WORK* p);
int qvCnkToonVertexVN(QVS_TOON_WORK* p);
int qvCnkToonVertexVNNF(QVS_TOON_WORK* p, u32 vtype);
extern f32 _qv_toon_env_val_;  // weight scale loaded by qvCnkSetToonVu0EnvVal
