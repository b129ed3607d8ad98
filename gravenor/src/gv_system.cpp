// Renderer system: start-up and frame context, screen set-up into the VU1 parameter and view
// blocks, and the immediate state setters.
#include "gravenor/gv_system.h"

#include <algorithm>
#include <cmath>

#include "gravenor/gv_collision.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_prim.h"
#include "gravenor/gv_vucode.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"

// Keeps the renderer's shared state in global blocks and fills them from plain setters. The screen
// size, offset, scissor, 2D, 3D and clipping setters just store their values in the context;
// GvUpdateScreen then derives the parameter and view blocks from them, so a change to any of these
// has no effect there until it runs. Depth, fog, UV scroll, material and forced-state setters
// write their target directly and need no update call. GvSystemInit must come first, because it
// clears all of these blocks before setting defaults and starting the other modules.
GvSystemContext _gvSystemContext;
GvSystemParameter _gvSystemParameter;
GvSystemViewParam _gvSystemViewParam;
GvMatrix _gvCurrentMatrix;

// A/B/C/D selectors in bits 0-7, FIX in bits 32-39.
const u64 _blend_alpha_table[8] = {
    0x0,                // Cs
    0x6A,               // Cd: nothing drawn visibly
    0x80000000A8ull,    // Cs x FIX, FIX 0x80
    0x44,               // (Cs - Cd) As + Cd: normal blend
    0x48,               // Cs As + Cd: additive
    0x42,               // Cd - Cs As: subtractive
    0x80000000A8ull,    // as 2
    0x84,               // (Cs - Cd) As
};

namespace {

GvSystemContext& C() { return _gvSystemContext; }
GvSystemParameter& P() { return _gvSystemParameter; }
GvSystemViewParam& V() { return _gvSystemViewParam; }

// Vertical screen quantities are halved in FRAME mode, where every other line is drawn.
f32 Vertical(f32 v) { return C().frame_buffer_mode == GV_FRAME_BUFFER_MODE_FRAME ? v * 0.5f : v; }

// `bit` is a mask, not a bit number; the other bits of the word are kept.
void SetBit(u32* word, u32 bit, bool on) { *word = on ? *word | bit : *word & ~bit; }

void SetIdentity(GvMatrix* m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m->m[r][c] = r == c ? 1.0f : 0.0f;
  }
}

}  // namespace

void GvSystemInit(f32 width, f32 height, GvFrameBufferMode fbmode) {
  // The clearing has to precede every setter below, since they write into these same blocks.
  KdMemSet(&_gvSystemContext, 0, sizeof _gvSystemContext);
  KdMemSet(&_gvSystemParameter, 0, sizeof _gvSystemParameter);
  KdMemSet(&_gvSystemViewParam, 0, sizeof _gvSystemViewParam);
  KdMemSet(&_gvCurrentMatrix, 0, sizeof _gvCurrentMatrix);
  KdMemSet(&_gvLightPack, 0, sizeof _gvLightPack);

  // Must be set before GvUpdateScreen, which reads it through Vertical to decide whether to halve
  // the vertical values.
  C().frame_buffer_mode = fbmode;
  SetIdentity(&_gvCurrentMatrix);

  // 16777215 is 2^24 - 1, the largest 24-bit depth value.
  GvSetScreenZParam(16777215.0f, 0.0f);
  GvSetScreenSize(width, height);
  GvSetScreenOffset(0.0f, 0.0f);
  GvSetScreen2D(0.0f, 0.0f, 1.0f, 1.0f);
  // A centre at half the display size makes the offsets in GvUpdateScreen zero, so primitives are
  // centred on exactly 2048.
  GvSetScreen3D(width / 2.0f, height / 2.0f, 1.0f, 1.0f, 500.0f);
  // The scissor edges are inclusive, hence the - 1: a width of 640 ends at 639.
  GvSetScreenScissoring(0.0f, 0.0f, width - 1.0f, height - 1.0f);
  GvSetScreen3DNearClipping(-1.0f);
  GvSetScreen3DFarClipping(-65535.0f);
  GvUpdateScreen();

  _gvLightInitContext();
  GvLightSwitchAmbient(0);
  GvLightSwitchParallelFixed(0);

  GvSetFogParam(-100.0f, -10000.0f, 0.0f, 1.0f);
  const GvColor white = {1.0f, 1.0f, 1.0f, 1.0f};
  GvSetFogColor(&white);

  C().stencil_switch = 0;
  C().alpha_threshold = 64;
  C().mipmap_k = 0xF70;
  C().draw_effector_mode = 0;
  C().force_buffer_mode = GV_BUFFER_NONE;
  C().ignore_culling = 0;
  C().mipmap_l = 0;
  C().zbuf_mask[0] = 0;
  C().zbuf_mask[1] = 1;
  P().culling_mode = 1;
  C().prim_blending = 0;
  C().prim_clamp = 0;
  P().light_switch = 0;
  P().abe = 0;
  P().tme = 0;
  P().fge = 0;
  P().control_flag = 0;
  P().const_02y = -1.0f;
  V().minus_one = -1.0f;
  GvSetUvScroll(0.0f, 0.0f);

  // Modules that keep renderer state of their own start here, in this order: the VU1 program
  // residency, the model draw plug-ins, the motion callbacks.
  GvInitVuCode();
  _gvpInitVuPrograms();
  GvmInitPlugin();
  GvInitMotionCallback();
}

void GvSystemFinish() {
  // Modules stop here: collision models first, then the VU1 program residency.
  GvcFinishCollisionSystem();
  GvFinishVuCode();
}

// Keeps the pointer, not a copy, so `dbuff` must stay valid for as long as GvGetFrameBufferInfo
// may be called.
void GvStartFrame(sceGsDBuff* dbuff, unsigned frame_count) {
  C().sce_gs_dbuff = dbuff;
  C().frame_count = frame_count;
}

// `draw_disp` shifts the parity of the frame count: in frame 7, 0 picks draw0, the buffer being
// drawn, and 1 gives 8 and picks draw1, the other one. Before GvStartFrame has supplied a buffer,
// the caller gets a printed error and all zeros.
void GvGetFrameBufferInfo(GvFrameBufferInfo* info, unsigned draw_disp) {
  const sceGsDBuff* db = C().sce_gs_dbuff;
  if (!db) {
    KdErrorPrint("Gravenor needs FB-info.");
    KdErrorPrint("  FIX VdSystemBeginFrame.");
    *info = GvFrameBufferInfo{0, 0, 0, 0, 0};
    return;
  }
  // Odd frames draw into the buffer of draw0, even frames into that of draw1.
  const sceGsDrawEnv1& env = ((C().frame_count + draw_disp) & 1) ? db->draw0 : db->draw1;
  info->fbp = static_cast<u32>(env.frame1.FBP());
  info->fbw = static_cast<u32>(env.frame1.FBW());
  info->fpsm = static_cast<u32>(env.frame1.PSM());
  info->zbp = static_cast<u32>(env.zbuf1.ZBP());
  info->zpsm = static_cast<u32>(env.zbuf1.PSM());
}

void GvSetScreenSize(f32 dx, f32 dy) {
  C().display_size_x = dx;
  C().display_size_y = dy;
}

void GvSetScreenOffset(f32 ox, f32 oy) {
  C().display_offset_x = ox;
  C().display_offset_y = oy;
}

void GvSetScreenScissoring(f32 x1, f32 y1, f32 x2, f32 y2) {
  C().display_scissor_x1 = x1;
  C().display_scissor_y1 = y1;
  C().display_scissor_x2 = x2;
  C().display_scissor_y2 = y2;
}

void GvSetScreen3D(f32 cx, f32 cy, f32 ax, f32 ay, f32 dist) {
  C().screen3d_center_x = cx;
  C().screen3d_center_y = cy;
  C().screen3d_aspect_x = ax;
  C().screen3d_aspect_y = ay;
  C().screen3d_distance = dist;
}

// Must not be 0, because GvUpdateScreen divides by it. View depths are negative in front of the
// eye, as the defaults of -1 and -65535 show.
void GvSetScreen3DNearClipping(f32 near_z) { C().screen3d_near_z = near_z; }
void GvSetScreen3DFarClipping(f32 far_z) { C().screen3d_far_z = far_z; }

void GvSetScreen2D(f32 cx, f32 cy, f32 ax, f32 ay) {
  C().screen2d_center_x = cx;
  C().screen2d_center_y = cy;
  C().screen2d_aspect_x = ax;
  C().screen2d_aspect_y = ay;
}

void GvUpdateScreen() {
  const GvSystemContext& c = C();
  // How far the projection centre lies from the middle of the display; centre 330 on a 640 wide
  // display gives 10.
  const f32 offset_x = c.screen3d_center_x - c.display_size_x / 2.0f + c.display_offset_x;
  const f32 offset_y = Vertical(c.screen3d_center_y - c.display_size_y / 2.0f + c.display_offset_y);
  const f32 aspect_y = Vertical(c.screen3d_aspect_y);

  P().dPasp_x = V().dPasp_x = c.screen3d_distance * c.screen3d_aspect_x;
  // The sign flips y, as screen lines count downwards. With distance 500 and aspect 1 this is
  // -500, or -250 in FRAME mode.
  P().dPasp_y = V().dPasp_y = -c.screen3d_distance * aspect_y;
  // 2048 is the middle of the GS primitive coordinate range of 0 to 4095.
  P().prim_center_x = 2048.0f + offset_x;
  P().prim_center_y = 2048.0f + offset_y;

  P().onePnear_z = -1.0f / c.screen3d_near_z;
  P().near_z = V().near_z = c.screen3d_near_z;
  P().far_z = V().far_z = c.screen3d_far_z;

  P().asp2d_x = c.screen2d_aspect_x;
  P().asp2d_y = Vertical(c.screen2d_aspect_y);
  P().ofs2d_x = c.screen2d_center_x - c.screen3d_center_x;
  P().ofs2d_y = c.screen2d_center_y - c.screen3d_center_y;

  // The room left around the shifted centre before coordinates leave the GS range. One size serves
  // both axes, so the larger offset counts: offsets of 100 and -20 leave 1947.
  P().guardband_size = V().guardband_size = 2047.0f - std::max(std::fabs(offset_x), std::fabs(offset_y));

  const f32 cx = c.screen3d_center_x, cy = c.screen3d_center_y;
  // The clip volume is symmetric about the centre, so it must reach the farther scissor edge:
  // centre 320 with edges 0 and 639 gives 320.
  const f32 clip_x = std::max(std::fabs(cx - c.display_scissor_x1), std::fabs(cx - c.display_scissor_x2));
  const f32 clip_y = std::max(Vertical(std::fabs(cy - c.display_scissor_y1)), Vertical(std::fabs(cy - c.display_scissor_y2)));
  P().clip_x_size = V().clip_x_size = clip_x;
  P().clip_y_size = V().clip_y_size = clip_y;
  // Slopes of the side planes, 500 / 320 = 1.5625 for a 640 wide default screen. The scissor must
  // not collapse onto the centre, or the divisor is zero. The yp slope is negative because dPasp_y
  // is, and FRAME mode's halving cancels out of it.
  V().viewvolume_xp = V().dPasp_x / clip_x;
  V().viewvolume_xm = -V().viewvolume_xp;
  V().viewvolume_yp = V().dPasp_y / clip_y;
  V().viewvolume_ym = -V().viewvolume_yp;

  // GS SCISSOR: SCAX0, SCAX1, SCAY0, SCAY1.
  _gvSystemContext.scissor_reg = u64{KdF32U32(c.display_scissor_x1)} | u64{KdF32U32(c.display_scissor_x2)} << 16 |
                                 u64{KdF32U32(Vertical(c.display_scissor_y1))} << 32 |
                                 u64{KdF32U32(Vertical(c.display_scissor_y2))} << 48;
}

void GvSetScreenZParam(f32 coef, f32 ofs) {
  P().zmul = coef;
  P().zofs = ofs;
}

void GvSetFogEnable() { P().fge = 1; }
void GvSetFogDisable() { P().fge = 0; }
// Fog a + b / d at view distance d gives F1 at d = -near and F0 at d = -far (255 = no fog).
void GvSetFogParam(f32 near_z, f32 far_z, f32 min, f32 max) {
  // `min` and `max` are fog amounts while the result counts the other way, so the far value comes
  // from `max`: an amount of 1 gives 0, full fog.
  const f32 f0 = 255.0f * (1.0f - max);
  const f32 f1 = 255.0f * (1.0f - min);
  P().fog_min = f0;
  P().fog_max = f1;
  // Solves a + b / d for the two end points; near_z and far_z must differ. The defaults -100 and
  // -10000 with amounts 0 and 1 give a = -2.58 and b = 25757.6, hence 255 at distance 100 and 0 at
  // 10000.
  P().fog_a = (f0 + f1 + (f0 - f1) * (-far_z - near_z) / (near_z - far_z)) / 2.0f;
  P().fog_b = near_z * far_z * (f1 - f0) / (near_z - far_z);
}

void GvSetFogColor(const GvColor* color) {
  // Components belong in 0 to 1; the mask keeps a channel out of its neighbour's bits but does not
  // clamp.
  auto channel = [](f32 v) { return KdF32U32(v * 255.0f) & 0xFF; };
  C().fog_color = channel(color->r) | channel(color->g) << 8 | channel(color->b) << 16;
}

void GvSetFogColorRGB(u8 r, u8 g, u8 b) { C().fog_color = u32{r} | u32{g} << 8 | u32{b} << 16; }

// `l` and `k` are stored even when `force` is 0. Texture contexts take them from the system
// context for TEX1, whatever the flag says.
void GvControlMipmap(int force, unsigned l, unsigned k) {
  C().mipmap_l = l;
  C().mipmap_k = k;
  P().mipmap_k = k & 0xFFF;
  SetBit(&P().control_flag, GV_CONTROL_MIPMAP, force != 0);
}

void GvSetUvScroll(f32 u, f32 v) {
  P().uv_scroll_u = u;
  P().uv_scroll_v = v;
}

// Scaled so that 1.0 becomes 128, and 0.5 gives the default 64. The packet builder shifts the
// result unmasked into the 8-bit reference field of TEST, so alpha must stay below 2.
void GvSetAlphaThreshold(f32 alpha) { C().alpha_threshold = KdF32U32(128.0f * alpha); }

void GvSetZBufferMask(int op, int tr) {
  C().zbuf_mask[0] = op != 0 ? 1 : 0;
  C().zbuf_mask[1] = tr != 0 ? 1 : 0;
}

// The AND is applied before the OR, so a bit set in `or_flag` ends up set whatever `and_flag`
// holds: flags 0110 with AND 0011 and OR 1000 become 1010.
void GvControlMaterial(unsigned and_flag, unsigned or_flag) {
  P().material_flag = or_flag | (P().material_flag & and_flag);
}

void GvSetAmbientReplacement(const GvColor* color) { P().ambient_replacement = *color; }
void GvSetDiffuseReplacement(const GvColor* color) { P().diffuse_replacement = *color; }
void GvSetDiffuseOffset(const GvColor* color) { P().diffuse_offset = *color; }

// Releasing clears just the control bit and leaves the old value behind, so readers must test
// GV_CONTROL_BLEND first, as GvSetModelTexture does.
void GvControlBlending(int force, unsigned flag) {
  SetBit(&P().control_flag, GV_CONTROL_BLEND, force != 0);
  if (force) P().control_blend = flag;
}

void GvControlBlendingParameter(int force, unsigned mode) {
  // The bit is raised even for a mode outside the table, so the equation stored earlier is then
  // the one in force.
  SetBit(&P().control_flag, GV_CONTROL_BLEND_ALPHA, force != 0);
  // A mode outside the table leaves the forced equation as it was.
  if (force && mode < 8) P().control_blend_alpha.set_lo(_blend_alpha_table[mode]);
}

void GvControlLight(int force, unsigned flag) {
  SetBit(&P().control_flag, GV_CONTROL_LIGHT, force != 0);
  if (force) P().control_light = flag;
}

void GvControlCulling(int force, unsigned flag) {
  // Reset on every call, so releasing the control or forcing a nonzero flag also ends an earlier
  // request to ignore culling.
  C().ignore_culling = 0;
  SetBit(&P().control_flag, GV_CONTROL_CULLING, force != 0);
  if (force) {
    P().control_culling = flag;
    if (flag == 0) C().ignore_culling = 1;
  }
}

// Copies the whole matrix, so the caller may change or free its own afterwards.
void GvMatrixSetCurrent(const GvMatrix* m) { KdMemCopy(&_gvCurrentMatrix, m, sizeof _gvCurrentMatrix); }
