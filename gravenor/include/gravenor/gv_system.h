// Renderer system: the frame context, the VU1 global parameter block, the view-volume block and
// current matrix, the screen, fog, blending, culling, mip-map and material setters, the buffer
// layer over the double-buffered store buffers, single GS register writes and the full-screen
// Z and frame-buffer alpha clears.
#pragma once
#include <cstddef>

#include "gravenor/gv_light.h"
#include "gravenor/gv_types.h"
#include "gs/libgraph.h"

// The frame context (one global).
struct GvSystemContext {
  sceGsDBuff* sce_gs_dbuff;  // the frame's double-buffer record; null until the first frame
  u32 frame_count;
  GvFrameBufferMode frame_buffer_mode;
  u32 zbuf_mask[2];  // ZMSK of the opaque [0] and translucent [1] pass
  f32 display_size_x, display_size_y;
  f32 display_offset_x, display_offset_y;
  f32 display_scissor_x1, display_scissor_y1, display_scissor_x2, display_scissor_y2;
  f32 screen3d_center_x, screen3d_center_y;
  f32 screen3d_aspect_x, screen3d_aspect_y;
  f32 screen3d_distance;
  f32 screen3d_near_z, screen3d_far_z;
  f32 screen2d_center_x, screen2d_center_y, screen2d_aspect_x, screen2d_aspect_y;
  u32 zmode_opaque, zmode_trans;
  u32 fog_color;  // R bits 0-7, G 8-15, B 16-23
  u32 light_switch;
  GvColor light_ambient, light_emission;
  GvLightFixed light_fixed;
  u32 alpha_threshold;  // 0x80 = 1.0
  s32 stencil_switch;
  s32 draw_effector_mode;
  GvBufferMode force_buffer_mode;
  s32 ignore_culling;
  u32 mipmap_l, mipmap_k;
  u64 prim_blending;
  u64 prim_clamp;
  u64 scissor_reg;
};

// The VU1 global parameter block, copied to VU1 data memory quadword 32 before every batch.
struct alignas(16) GvSystemParameter {
  f32 dPasp_x, dPasp_y, zmul, guardband_size;
  f32 prim_center_x, prim_center_y, zofs;
  u32 material_flag;
  u32 light_switch;
  f32 const_02y, onePnear_z, near_z;
  u32 abe, tme, fge, control_flag;
  f32 clip_y_size;
  u32 culling_mode, mipmap_k;
  f32 clip_x_size;
  f32 fog_a, fog_b, fog_min, fog_max;
  f32 uv_scroll_u, uv_scroll_v;
  u32 dummy_06z;
  f32 far_z;
  GvVuMem control_blend_alpha;
  u32 control_blend, control_light, control_texture, control_culling;
  u32 control_uv_scroll, control_specular;
  f32 control_specular_cutoff;
  u32 control_sampling;
  f32 asp2d_x, asp2d_y;
  u32 mode_texture_prim, mode_sampling_prim;
  f32 ofs2d_x, ofs2d_y;
  u32 mode_alpha_prim, dummy_0bw;
  GvColor ambient_replacement, emission_replacement, diffuse_replacement, specular_replacement;
  GvColor ambient_coefficient, emission_coefficient, diffuse_coefficient, specular_coefficient;
  GvColor ambient_offset, emission_offset, diffuse_offset, specular_offset;
};
static_assert(sizeof(GvSystemParameter) == 384);
static_assert(offsetof(GvSystemParameter, material_flag) == 28);
static_assert(offsetof(GvSystemParameter, abe) == 48);
static_assert(offsetof(GvSystemParameter, clip_y_size) == 64);
static_assert(offsetof(GvSystemParameter, fog_a) == 80);
static_assert(offsetof(GvSystemParameter, far_z) == 108);
static_assert(offsetof(GvSystemParameter, control_blend_alpha) == 112);
static_assert(offsetof(GvSystemParameter, control_blend) == 128);
static_assert(offsetof(GvSystemParameter, control_sampling) == 156);
static_assert(offsetof(GvSystemParameter, asp2d_x) == 160);
static_assert(offsetof(GvSystemParameter, ofs2d_x) == 176);
static_assert(offsetof(GvSystemParameter, dummy_0bw) == 188);
static_assert(offsetof(GvSystemParameter, ambient_replacement) == 192);
static_assert(offsetof(GvSystemParameter, ambient_coefficient) == 256);
static_assert(offsetof(GvSystemParameter, diffuse_offset) == 352);
static_assert(offsetof(GvSystemParameter, specular_offset) == 368);

// control_flag bits: the programs take the parameter block's value instead of the argument.
enum : u32 {
  GV_CONTROL_BLEND = 0x1,
  GV_CONTROL_BLEND_ALPHA = 0x2,
  GV_CONTROL_LIGHT = 0x4,
  GV_CONTROL_TEXTURE = 0x8,
  GV_CONTROL_CULLING = 0x10,
  GV_CONTROL_UV_SCROLL = 0x20,
  GV_CONTROL_SPECULAR = 0x40,
  GV_CONTROL_SAMPLING = 0x80,
  GV_CONTROL_MIPMAP = 0x100,
};

// The view-volume block read by the EE-side culling (quadword-shaped, not sent to VU1).
struct alignas(16) GvSystemViewParam {
  f32 far_z, near_z, _dummy00z, clip_x_size;
  f32 dPasp_x, dPasp_y, _dummy01z, clip_y_size;
  f32 minus_one, _dummy02y, _dummy02z, guardband_size;
  f32 viewvolume_xp, viewvolume_xm, viewvolume_yp, viewvolume_ym;
};
static_assert(sizeof(GvSystemViewParam) == 64);

struct GvFrameBufferInfo {
  u32 fbp, fbw, fpsm, zbp, zpsm;
};

// A direct write position in a store buffer: DMA tags go to `tag`, data quadwords to `data`.
struct GvStorePointer {
  GvBufferMode mode;
  GvVuMem* tag;
  GvVuMem* data;
  u32 num_tag;
  u32 num_data;  // quadwords
};

extern GvSystemContext _gvSystemContext;
extern GvSystemParameter _gvSystemParameter;
extern GvSystemViewParam _gvSystemViewParam;
extern GvMatrix _gvCurrentMatrix;
// GS ALPHA register values of the blend modes 0..7.
extern const u64 _blend_alpha_table[8];

// Start-up, frame and screen.
void GvSystemInit(f32 width, f32 height, GvFrameBufferMode fbmode);
void GvSystemFinish();
void GvStartFrame(sceGsDBuff* dbuff, unsigned frame_count);
void GvGetFrameBufferInfo(GvFrameBufferInfo* info, unsigned draw_disp);
void GvSetScreenSize(f32 dx, f32 dy);
void GvSetScreenOffset(f32 ox, f32 oy);
void GvSetScreenScissoring(f32 x1, f32 y1, f32 x2, f32 y2);
void GvSetScreen3D(f32 cx, f32 cy, f32 ax, f32 ay, f32 dist);
void GvSetScreen3DNearClipping(f32 near_z);
void GvSetScreen3DFarClipping(f32 far_z);
void GvSetScreen2D(f32 cx, f32 cy, f32 ax, f32 ay);
void GvUpdateScreen();
void GvSetScreenZParam(f32 coef, f32 ofs);

// State setters.
void GvSetFogEnable();
void GvSetFogDisable();
void GvSetFogParam(f32 near_z, f32 far_z, f32 min, f32 max);
void GvSetFogColor(const GvColor* color);
void GvSetFogColorRGB(u8 r, u8 g, u8 b);
void GvControlMipmap(int force, unsigned l, unsigned k);
void GvSetUvScroll(f32 u, f32 v);
void GvSetAlphaThreshold(f32 alpha);
void GvSetZBufferMask(int op, int tr);
void GvControlMaterial(unsigned and_flag, unsigned or_flag);
void GvSetAmbientReplacement(const GvColor* color);
void GvSetDiffuseReplacement(const GvColor* color);
void GvSetDiffuseOffset(const GvColor* color);
void GvControlBlending(int force, unsigned flag);
void GvControlBlendingParameter(int force, unsigned mode);
void GvControlLight(int force, unsigned flag);
void GvControlCulling(int force, unsigned flag);
void GvMatrixSetCurrent(const GvMatrix* m);

// Buffers.
void* GvBufferAlloc(unsigned qwc, GvBufferMode mode);
void GvBufferSetRefUnpack(unsigned vu_addr, void* data, unsigned qwc, GvBufferMode mode);
void GvBufferSetRefDirect(void* data, unsigned qwc, GvBufferMode mode);
void GvGetStorePointer(GvStorePointer* p, GvBufferMode mode);
void GvReleaseStorePointer(GvStorePointer* p);

// GS registers.
void GvSetGsRegister(u64 gsreg, u64 val, GvBufferMode mode);
void GvSetGsZbuf(GvBufferMode mode);
void GvSetGsZbufRegister(u64 val, GvBufferMode mode);
void GvSetGsScissor(GvBufferMode mode);
void GvClearZBuffer(GvBufferMode mode);
void GvClearFBAlpha(GvBufferMode mode);
