// Render context of the graphics library: blend, texture, fog and colour modes kept in the
// parameter-word layout the chunk renderers test, fog coefficients, the background colour and
// the vertex-list and chunk-attribute entries the renderers call.
#pragma once
#include "ee/types.h"
#include "quova/qv_texture.h"

// One render context. The words keep the parameter-word layout the renderers read directly.
struct QVS_CONTEXT {
  u32 _PCW;   // parameter control word (colour-mode bits 0-7 and 25)
  u32 _ISP;   // depth and culling word, copied into vertex-list headers
  u32 _TSP;   // texture and shading word (fields below)
  u32 _TCW;   // texture control word of the selected texture
  u32 _TSP2;  // second pair: not used
  u32 _TCW2;
  u32 _COL;   // last colour-mode argument
  u32 _TEX;   // global index of the selected texture; all ones = none
  u32 _BANK;  // palette bank of the selected texture; all ones = none
  u32 _ISPM;  // not used
  QVS_TEXLIST* _TEXLIST;  // current texture list
  u32 _PAD1;  // reserved
};

inline constexpr int kQvContextCount = 6;

// _TSP fields.
inline constexpr u32 QV_TSP_SIZE_MASK = 0x0000003F;
inline constexpr u32 QV_TSP_FILTER_MASK = 0x00006000;
inline constexpr u32 QV_TSP_CLAMP_MASK = 0x00018000;
inline constexpr u32 QV_TSP_FLIP_MASK = 0x00060000;
inline constexpr u32 QV_TSP_USE_ALPHA = 0x00100000;
inline constexpr u32 QV_TSP_FOG_MASK = 0x00C00000;
inline constexpr u32 QV_TSP_BLEND_MASK = 0xFC000000;

// Blending modes of the low-level API.
enum : int {
  XK_BOTHINVSRCALPHA = 0, XK_BOTHSRCALPHA = 1, XK_DESTALPHA = 2, XK_DESTCOLOR = 3,
  XK_INVDESTALPHA = 4, XK_INVDESTCOLOR = 5, XK_INVSRCALPHA = 6, XK_INVSRCCOLOR = 7,
  XK_SRCALPHA = 8, XK_SRCCOLOR = 9, XK_ONE = 10, XK_ZERO = 11,
};

extern QVS_CONTEXT _qv_context_[kQvContextCount];
extern QVS_CONTEXT* _qv_current_ctx_;
extern const u32 dwBlendTBL[12];

extern f32 _qv_fog_near_;
extern f32 _qv_fog_far_;
extern f32 _qv_fog_min_;
extern f32 _qv_fog_max_;
extern f32 _qv_fog_fa_;
extern f32 _qv_fog_fb_;
extern s32 _qv_fog_mode_;

extern u32 _qv_ctx_send_always_;
extern u32 _qv_cnk_blend_mode_;
extern u8** _qv_listtype_;

// Context selection and modes.
void qvSetCurrentContext(int ctx);
void qvInitContext(QVS_CONTEXT* ctx);
void qvTextureFilterMode(int mode);
void qvTextureClampMode(int mode);
void qvTextureFlipMode(int mode);
void qvFogMode(int mode);
void qvColorBlendingMode(int target, int mode);
int qvIsFogEnable();
void qvSetContextSendModePS2(u32 flg);

// Fog.
void qvFogEnable();
void qvFogDisable();
void qvSetFogColor(u32 c);
void qvSetFogMode(int mode);
void qvSetVertexFogParam(f32 FogNear, f32 FogFar, f32 Fmin, f32 Fmax);

// Background.
void qvSetBackColor(u32 col1, u32 col2, u32 col3);

// Vertex lists and chunk attributes. A list start returns null when no vertex lists are laid out.
void* qvStartVertexTexOpaque();
void* qvStartVertexTexTrans();
void* qvStartVertexNonTexSpriteOpaque();
void qvEndVertex(void* p);
void qvSetxkColorMode(u32 mode);
int qvSetxkTextureNum(u32 n);
int qvSetxkCnkTextureNum(u32 attr, u32 n);
void qvSetxkCnkBlendMode(u32 attr);
void qvSetCnkBlendMode(u32 attr);

// Entries named after another processor's intrinsics.
void fsca(u32 ang, f32* sin_val, f32* cos_val);
f32 fsrra(f32 f);
void prefetch();
void ld_ext(const f32* mx);
void st_ext(f32* mx);
