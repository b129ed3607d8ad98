// Device start and display configuration of the graphics library: library defaults, the
// double-buffered display handed over by the game, the screen, clip rectangle, Z mapping and 2D
// aspect derived from it, the GS memory map figures, and the vertex buffer and its passes.
#pragma once
#include "ee/types.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvView.h"
#include "quova/xemal2.h"

struct sceGsDBuff;

struct QVS_ASPECT2D {
  f32 ax, ay, aspect;
};

struct QVS_VERTEXBUF_PASS {
  s32 bPreSort;
  s32 nSize[5];  // 32-bit words per list; negative: the list sent straight to the hardware
};

struct QVS_VERTEXBUF_INFO {
  void* pVertexBuffer;
  u32 nVertexBufferSize;
  u32 nTextureMemorySize;
  s32 bNoWaitVsync;
  s32 nNumOfMaxPass;
  s32 nNumOfTextures;
  s32 nNumOfSmallVQ;
  QVS_VERTEXBUF_PASS sPassInfo[8];
};

struct QVS_MULTI_PASS {
  u32 _max_pass_;
  u32 _pass_count_;
  void* _current_vtx_;
  u32 _vertex_buffer_[8][5];  // list sizes in bytes
};

extern QVS_ASPECT2D _qv_aspect_2d_;
extern s32 _qv_frame_size_w;
extern s32 _qv_frame_size_h;
extern s32 _qv_zbuffer_mode_;
extern s32 _qv_waitvsync_count;
extern s32 _qv_punchthrough_mode_;
extern f32 _qv_zbias_3d_;
extern f32 _qv_zmult_3d_;
extern f32 _qv_zbias_2d_;
extern f32 _qv_zmult_2d_;
extern f32 _qv_envelope_wait_value_;
extern QVS_MULTI_PASS _qv_multi_pass_;
// The low-level configuration record and vertex-buffer descriptor this module fills.
extern _tagXKSYSTEMCONFIGSTRUCT _qv_SystemConfigStruct_;
extern _tagXKVERTEXBUFFDESC _qv_vertex_buffer_;

void qvInitDevice();
void qvInitGlobal();
void qvInitGlobal2();
void qvSetSceGsDBuff(void* addr, int inter, int unused, int frame, int w, int h, int fbmode,
                     int zbmode);
u32 qvCalcPaletteAddr(int frame, int w, int h, int fbmode, int zbmode);
u32 qvCalcTexAddr(int frame, int w, int h, int fbmode, int zbmode);
u32 qvCalcVertexBufferSize(const QVS_VERTEXBUF_INFO* info);
// Lays out the vertex lists. A layout the buffer cannot hold is refused with the low-level
// layer's status; no vertex lists are laid out then.
_tagXKSTATUS qvInitVertexBufferEx(const QVS_VERTEXBUF_INFO* info);
void qvSetWaitVsyncCount(int count);
void qvSetPunchThroughMode(int mode);
void qvSetZParam3D(f32 zbias, f32 zmult);
void qvSetZParam2D(f32 zbias, f32 zmult);
void qvEndPass();
int qvRender();
void qvExitSystem();
int set_imask(int mask);
int get_imask();
