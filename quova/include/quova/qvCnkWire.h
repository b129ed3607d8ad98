// Wire renderer: chunk models drawn as wireframes in one flat colour, every edge a screen-space
// quad of fixed pixel width (a four-corner triangle strip). Modes: 0 consecutive strip edges,
// 1 those and the second-neighbour edges, 2 the vertex normals; any other value draws as 0.
// The draw-model, draw-object and mode entries are declared in qvCnkRenderer.h.
#pragma once
#include "ee/types.h"
#include "quova/qvCnkRenderer.h"

// Mode word, line colours (ARGB), half line width in pixels, normal length, screen x/y bound.
extern s32 _qv_wire_mode_;
extern u32 _qv_basecolor_;
extern u32 _qv_normalcolor_;
extern f32 _qv_wire_r_;
extern f32 _qv_wire_normal_;
extern f32 _qv_wire_clipxy;

// One projected point of the vertex work buffer: screen x, y relative to the GS coordinate
// centre, q = 1 / depth, and the true depth.
struct QVS_WIRE_POINT {
  f32 sx, sy, q, w;
};
static_assert(sizeof(QVS_WIRE_POINT) == 16);

// List walks (modes 0 and 1, and the normal display).
int qvCnkWireVlist(short* vlist, float* vbuf);
int qvCnkWireVlistEx(short* vlist, float* vbuf);
void qvCnkWirePlist(short* plist, int clip, float* vbuf);
void qvCnkWirePlistEx(short* plist, int clip, float* vbuf);

// Environment set-ups.
void qvCnkSetWireEnvVu0();
void qvCnkSetWireFogEnvVu0();
void qvCnkSetWireClipEnvVu0();
void qvCnkSetWireClipFogEnvVu0();
void qvCnkSetWireExEnvVu0();
void qvCnkSetWireExFogEnvVu0();

// Vertex readers: each returns the number of points stored behind the near plane (depth < 1).
int qvCnkWireVertex(float* vtx, float* vbuf, int Count, int Skip);
int qvCnkWireVertexVu0(float* vtx, float* vbuf, int Count, int Skip);
int qvCnkWireVertexVNNF(float* vtx, float* vbuf, int Count, unsigned int vtype);
int qvCnkWireVertexVNNFVu0Case0(float* vtx, float* vbuf, int Count, float val);
int qvCnkWireVertexVNNFVu0Case1(float* vtx, float* vbuf, int Count, float val);
int qvCnkWireVertexVNNFVu0Case2(float* vtx, float* vbuf, int Count, float val);
// dat: {source, destination entry, copy of the destination, Count} as 32-bit addresses.
int qvCnkWireVertexEx(unsigned int* dat);
int qvCnkWireVertexExVu0(unsigned int* dat);
int qvCnkWireVertexD8Ex(unsigned int* dat);
int qvCnkWireVertexVNNFEx(unsigned int* dat, unsigned int vtype);
int vu0_wire_ex_vlist_vnnf_start(float* vtx, float* vbuf, int Count, float* env_val);
int vu0_wire_ex_vlist_vnnf_middle(float* vtx, float* vbuf, int Count, float* env_val);
int vu0_wire_ex_vlist_vnnf_end(float* vtx, float* vbuf, int Count, float* env_val);

// Line routines: plist at the first strip (or triangle), j the strip-count word (triangle count),
// SQ the vertex-list handle, returned unchanged; Skip the bytes of texture words per strip vertex.
#define QV_WIRE_STRIP_MEMBER(Entry, Init, Strip, Trans)              \
  float* Entry(short* plist, float* vbuf, unsigned int j, float* SQ, int Skip); \
  void Init(unsigned int* addr);                                   \
  short* Strip(short* p, float* buf, int Skip);                    \
  void Trans(unsigned int* addr);
#define QV_WIRE_TRI_MEMBER(Entry, Init, Strip, Trans)               \
  float* Entry(short* plist, float* vbuf, unsigned int j, float* SQ); \
  void Init(unsigned int* addr);                                   \
  short* Strip(short* p, float* buf);                              \
  void Trans(unsigned int* addr);
#define QV_WIRE_MEMBERS(STRIP, TRI)                                                                   \
  STRIP(qvCnkWire, qvCnkWireGiftagInit, qvCnkWireVu0, qvCnkWireDataTrans)                             \
  STRIP(qvCnkWireClip, qvCnkWireClipGiftagInit, qvCnkWireClipVu0, qvCnkWireClipDataTrans)             \
  STRIP(qvCnkWireFog, qvCnkWireFogGiftagInit, qvCnkWireFogVu0, qvCnkWireFogDataTrans)                 \
  STRIP(qvCnkWireClipFog, qvCnkWireClipFogGiftagInit, qvCnkWireClipFogVu0, qvCnkWireClipFogDataTrans) \
  STRIP(qvCnkWire2, qvCnkWire2GiftagInit, qvCnkWire2Vu0, qvCnkWire2DataTrans)                         \
  STRIP(qvCnkWireClip2, qvCnkWireClip2GiftagInit, qvCnkWireClip2Vu0, qvCnkWireClip2DataTrans)         \
  STRIP(qvCnkWire2Fog, qvCnkWire2FogGiftagInit, qvCnkWire2FogVu0, qvCnkWire2FogDataTrans)             \
  STRIP(qvCnkWire2ClipFog, qvCnkWire2ClipGiftagInit, qvCnkWire2ClipFogVu0, qvCnkWire2ClipDataTrans)   \
  STRIP(qvCnkWireEx, qvCnkWireExGiftagInit, qvCnkWireExVu0, qvCnkWireExDataTrans)                     \
  STRIP(qvCnkWireClipEx, qvCnkWireClipExGiftagInit, qvCnkWireExClipVu0, qvCnkWireClipExDataTrans)     \
  STRIP(qvCnkWireExFog, qvCnkWireExFogGiftagInit, qvCnkSetWireExFogVu0, qvCnkWireExFogDataTrans)      \
  STRIP(qvCnkWireClipExFog, qvCnkWireClipExFogGiftagInit, qvCnkWireExClipFogVu0,                      \
        qvCnkWireClipExFogDataTrans)                                                                  \
  TRI(qvCnkWireP3, qvCnkWireP3GiftagInit, qvCnkWireP3Vu0, qvCnkWireP3DataTrans)                       \
  TRI(qvCnkWireP3Clip, qvCnkWireP3ClipGiftagInit, qvCnkWireP3ClipVu0, qvCnkWireP3ClipDataTrans)       \
  TRI(qvCnkWireP3Fog, qvCnkWireP3FogGiftagInit, qvCnkWireP3FogVu0, qvCnkWireP3FogDataTrans)           \
  TRI(qvCnkWireP3ClipFog, qvCnkWireP3ClipFogGiftagInit, qvCnkWireP3ClipFogVu0, qvCnkWireP3ClipFogDataTrans)
QV_WIRE_MEMBERS(QV_WIRE_STRIP_MEMBER, QV_WIRE_TRI_MEMBER)
