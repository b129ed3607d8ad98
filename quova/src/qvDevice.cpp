// Device start and display configuration: library defaults, the double-buffered display the
// game hands over, the screen, clip, Z mapping and 2D aspect derived from it, the GS memory map
// figures, and the vertex buffer with its passes handed to the low-level layer.
#include "quova/qvDevice.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "gs/libgraph.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvTexMem.h"
#include "quova/qvView.h"
#include "quova/xemal2.h"
#include "quova/xpsContext.h"
#include "quova/zgPS2.h"

QVS_ASPECT2D _qv_aspect_2d_;
s32 _qv_frame_size_w = 0;
s32 _qv_frame_size_h = 0;
// 0 stands for 16-bit Z, 1 for 24-bit, 2 for 32-bit; an unrecognised format also reads as 1.
s32 _qv_zbuffer_mode_ = 0;
s32 _qv_waitvsync_count = 0;
s32 _qv_punchthrough_mode_ = 0;
f32 _qv_zbias_3d_ = 0.0f;
f32 _qv_zmult_3d_ = 0.0f;
f32 _qv_zbias_2d_ = 0.0f;
f32 _qv_zmult_2d_ = 0.0f;
f32 _qv_envelope_wait_value_ = 0.0f;
QVS_MULTI_PASS _qv_multi_pass_;
QV_MOTION_CALLBACK _qv_motion_callback_ = nullptr;
_tagXKSYSTEMCONFIGSTRUCT _qv_SystemConfigStruct_;
_tagXKVERTEXBUFFDESC _qv_vertex_buffer_;

namespace {

constexpr int kMaxPass = 8;
constexpr int kLists = 5;
constexpr u32 kConfigSize = 0x1F8;
constexpr u32 kConfigBase = 0x100000;
constexpr u32 kConfigNoWaitVsync = 0x20;
constexpr u32 kConfigDirectList = 0x10;
// Both multipliers are float bit patterns that std::bit_cast turns into values: the largest 16-bit
// and the largest 24-bit integer, each exact in single precision.
constexpr u32 kZMult16 = 0x477FFF00;  // 65535.0
constexpr u32 kZMult24 = 0x4B7FFFFF;  // 16777215.0
constexpr u32 kEnvelopeWait = 0x37800080;  // 1/65535

// The two frame-buffer surfaces the configuration points to.
tagXKSURFACEDESC g_fb_surface[2];
// The configuration takes an array of pointers, not of surfaces. Static storage keeps it valid
// after qvInitVertexBufferEx returns.
tagXKSURFACEDESC* g_fb_surface_array[2] = {&g_fb_surface[0], &g_fb_surface[1]};

// Default rows over the first 192 bytes of the multi-light buffers: six rows of eight floats.
constexpr f32 kMultiLightDefault[48] = {
    0, 0, -1, 0, 0, 0,     0, 0,     //
    0, 0, 0,  0, 0, 0.2f,  0.2f, 0.2f,
    0, 0, 0,  1, 0, 1,     1, 1,     //
    0, 0, 0,  1, 65535, 1, 1, 1,     //
    0, 0, 0,  1, 65535, 1, 1, 1,     //
    0, 0, 0,  1, 65535, 1, 1, 1,
};

bool Is16BitFrame(int fbmode) { return fbmode == SCE_GS_PSMCT16S || fbmode == SCE_GS_PSMCT16; }
bool Is16BitZ(int zbmode) { return zbmode == SCE_GS_PSMZ16S || zbmode == SCE_GS_PSMZ16; }

// Adding 31 and clearing the low five bits rounds up: 33 becomes 64, 32 stays 32.
u32 AlignUp32(u32 v) { return (v + 31) & ~31u; }

// Passes actually described: the record holds eight, and at least one is laid out.
int PassCount(const QVS_VERTEXBUF_INFO* info) {
  // A count below 1 gives 0, so the callers' pass loops do nothing; a count above 8 is cut to keep
  // the pass indexes in range.
  if (info->nNumOfMaxPass < 1) return 0;
  return info->nNumOfMaxPass > kMaxPass ? kMaxPass : info->nNumOfMaxPass;
}

// Sizing and set-up both come through here, so the work area counted by qvCalcVertexBufferSize is
// the one qvInitVertexBufferEx sets aside. The call fills its results into the same record as the
// inputs.
tagXKWORKAREASIZE WorkArea(const QVS_VERTEXBUF_INFO* info) {
  tagXKWORKAREASIZE wa{};
  wa.dwNumberOfFameBuffes = 2;
  wa.dwNumberOfNativeBuffers = 2;
  wa.dwNumberOfTextures = static_cast<u32>(info->nNumOfTextures);
  wa.dwNumberOf64x64SmallVQmm = static_cast<u32>(info->nNumOfSmallVQ);
  xkuCalculateXemalWorkareaSize(&wa);
  return wa;
}

void InitMultiLight(QVS_CNK_MULTILIGHT& buf) {
  static_assert(sizeof(kMultiLightDefault) <= sizeof(QVS_CNK_MULTILIGHT));
  auto* bytes = reinterpret_cast<u8*>(&buf);
  std::memcpy(bytes, kMultiLightDefault, sizeof(kMultiLightDefault));
  // The word is the integer 3, not 3.0f, so its bits are copied over the float at index 16, byte
  // 64.
  const u32 three = 3;
  std::memcpy(bytes + 16 * sizeof(f32), &three, sizeof(three));  // third row's first word: 3
}

}  // namespace

void qvInitDevice() {
  xkInitDevice();
  qvInitGlobal();
  // The Direct models' VU1 programs run whenever their uploads are called from the store buffers.
  qvDirectRegisterVuPrograms();
}

// Sets the defaults that need no display size; those that depend on width and height wait for
// qvInitGlobal2.
void qvInitGlobal() {
  QVS_SCREEN& s = _qv_screen_;
  s.ax = s.ay = s.aspect = 1.0f;
  s.dist = 500.0f;
  s.xad = 500.0f;
  s.yad = -500.0f;
  // The reciprocals are stored beside the distances, so a change to xad or yad must update them
  // too: 500 pairs with 0.002, -500 with -0.002.
  s.ooxad = 1.0f / 500.0f;
  s.ooyad = -1.0f / 500.0f;
  qvSetScreenPs2Auto();

  _qv_aspect_2d_ = {1.0f, 1.0f, 1.0f};
  _qv_ps2_adjx2_ = 2048.0f;
  _qv_ps2_adjy2_ = 2048.0f;
  _qv_control_3d_flag_ = 0;
  _qv_motion_callback_ = nullptr;

  _qv_clip_.f_clip = 60000.0f;
  _qv_clip_.n_clip = 1.0f;

  _qv_envelope_wait_value_ = std::bit_cast<f32>(kEnvelopeWait);

  for (QVS_CONTEXT& c : _qv_context_) qvInitContext(&c);

  xkSetCullingRegister(0.01f);

  InitMultiLight(_qv_cnk_easy_multilight_buffer_);
  InitMultiLight(_qv_cnk_simple_multilight_buffer_);

  qvSetContextSendModePS2(0);
}

// Reads the screen size, display mode and field mode, so qvSetSceGsDBuff must store those before
// calling it.
void qvInitGlobal2() {
  QVS_SCREEN& s = _qv_screen_;
  s.cx = s.w / 2.0f;
  s.cy = s.h / 2.0f;
  qvSetScreenPs2Auto();

  QVS_CLIP& c = _qv_clip_;
  // Corners are inclusive pixels, hence the - 1, and the x and y limits are relative to the
  // centre. A 640 by 480 screen gives x from -320 to 319 and y from -240 to 239.
  c.d[0] = {0.0f, 0.0f};
  c.d[1] = {s.w - 1.0f, s.h - 1.0f};
  c.x1 = c.d[1].x - s.cx;
  c.x0 = c.d[0].x - s.cx;
  c.y1 = c.d[1].y - s.cy;
  c.y0 = c.d[0].y - s.cy;

  // The setter negates both distances, so near is 1 and far 2000. The coefficients come to about
  // -0.128 and 255.128, and fa + fb / z falls from 255 at z = 1 to 0 at z = 2000.
  qvSetVertexFogParam(-1.0f, -2000.0f, 0.0f, 255.0f);
  qvSetFogMode(1);

  // Holds only when inter and frame were both nonzero; 2D heights are then halved and the aspect
  // is 0.5.
  const bool interlaced_frames = (_qv_display_mode_ & 4) != 0 && _qv_field_mode_ == 0;
  _qv_aspect_2d_.ax = 1.0f;
  _qv_aspect_2d_.ay = interlaced_frames ? 0.5f : 1.0f;
  _qv_aspect_2d_.aspect = _qv_aspect_2d_.ay / _qv_aspect_2d_.ax;
}

void qvSetSceGsDBuff(void* addr, int inter, int /*unused*/, int frame, int w, int h, int fbmode,
                     int zbmode) {
  if (inter == 0) {
    _qv_display_mode_ = 0;
    _qv_screen_.h = 240.0f;
  } else {
    _qv_display_mode_ = 4;
    _qv_screen_.h = 480.0f;
  }
  _qv_frame_size_h = h;

  // The sense is inverted: frame 0 gives field mode 1, any other value gives 0.
  _qv_field_mode_ = frame == 0 ? 1 : 0;

  // The whole double-buffer set-up, 35 quadwords, copied one quadword at a time (the caller's
  // record need not be 16-byte aligned).
  const u8* src = static_cast<const u8*>(addr);
  u8* dst = reinterpret_cast<u8*>(&ZPS.db);
  // The record size must stay a multiple of 16, or the last step would run past both records.
  for (u32 i = 0; i < sizeof(sceGsDBuff); i += sizeof(u128)) {
    std::memcpy(dst + i, src + i, sizeof(u128));
  }

  _qv_frame_size_w = w;
  _qv_screen_.w = static_cast<f32>(w);

  switch (zbmode) {
    case SCE_GS_PSMZ16S:
    case SCE_GS_PSMZ16: _qv_zbuffer_mode_ = 0; break;
    case SCE_GS_PSMZ24: _qv_zbuffer_mode_ = 1; break;
    case SCE_GS_PSMZ32: _qv_zbuffer_mode_ = 2; break;
    default: _qv_zbuffer_mode_ = 1; break;
  }

  qvInitGlobal2();
  xpsInitCtxMain();
  zgSetFbGlobal(fbmode, h);

  // 32-bit Z shares the 24-bit multiplier; only mode 0 takes the smaller one.
  const f32 zmult = std::bit_cast<f32>(_qv_zbuffer_mode_ == 0 ? kZMult16 : kZMult24);
  qvSetZParam3D(0.0f, zmult);
  qvSetZParam2D(0.0f, zmult);
  // Nothing further: every figure above is re-derived on each call.

  std::printf("Quova2 graphics library for PlayStation 2\n");
  std::printf("Copyright (C) the Quova2 library team\n");
}

u32 qvCalcPaletteAddr(int /*frame*/, int w, int h, int fbmode, int zbmode) {
  const u32 uw = static_cast<u32>(w);
  const u32 uh = static_cast<u32>(h);
  // Heights round up to whole GS pages, 64 lines for 16-bit formats and 32 for the others. The
  // frame factors cover two buffers of 2 or 4 bytes a pixel, the Z factors a single one. For 640
  // by 448 with 32-bit frame and Z, 2293760 + 1146880 gives 0x348000.
  const u32 fb = Is16BitFrame(fbmode) ? ((uh + 63) & 0x3C0) * uw * 4 : ((uh + 31) & 0x3E0) * uw * 8;
  const u32 zb = Is16BitZ(zbmode) ? ((uh + 63) & 0x3C0) * uw * 2 : ((uh + 31) & 0x3E0) * uw * 4;
  const u32 addr = fb + zb;
  std::printf("Calc Palette Address : %08X\n", addr);
  return addr;
}

u32 qvCalcTexAddr(int frame, int w, int h, int fbmode, int zbmode) {
  // Textures start 16 KB past the palette address, so 0x348000 leads to 0x34C000.
  const u32 addr = qvCalcPaletteAddr(frame, w, h, fbmode, zbmode) + 0x4000;
  std::printf("Calc Texture Address : %08X\n", addr);
  return addr;
}

u32 qvCalcVertexBufferSize(const QVS_VERTEXBUF_INFO* info) {
  u32 total = 0;
  const int passes = PassCount(info);
  for (int p = 0; p < passes; ++p) {
    for (int l = 0; l < kLists; ++l) {
      // List sizes are in 4-byte words. A negative size marks a direct-transfer list, which takes
      // no room in the buffer.
      const s32 n = info->sPassInfo[p].nSize[l];
      if (n > 0) total += static_cast<u32>(n) * 4;
    }
  }
  total += WorkArea(info).dwXemalWorkareaSize;
  return AlignUp32(total);
}

// Puts the work area at the start of the caller's buffer and the vertices behind it, then hands
// the layout to the low-level layer. The configuration keeps pointers into that buffer, so it must
// stay allocated while the layer is in use.
_tagXKSTATUS qvInitVertexBufferEx(const QVS_VERTEXBUF_INFO* info) {
  _tagXKSYSTEMCONFIGSTRUCT& cfg = _qv_SystemConfigStruct_;
  cfg.dwSize = kConfigSize;
  cfg.flags = kConfigBase | (info->bNoWaitVsync == 1 ? kConfigNoWaitVsync : 0);
  cfg.ppSurfaceDescArray = g_fb_surface_array;
  cfg.pBufferDesc = &_qv_vertex_buffer_;

  const int passes = PassCount(info);
  for (int p = 0; p < passes; ++p) {
    _tagXKPASSINFO& pass = cfg.Pass[p];
    pass.nDirectTransferList = 0xFFFFFFFF;
    for (int l = 0; l < kLists; ++l) {
      s32 n = info->sPassInfo[p].nSize[l];
      // A pass stores one direct list index, so the last negative size wins; 0xFFFFFFFF means
      // none.
      if (n < 0) {
        pass.nDirectTransferList = static_cast<u32>(l);
        cfg.flags |= kConfigDirectList;
        n = 0;
      }
      // Byte sizes are kept because the percentages below need the vertex buffer size, which is
      // not yet known here.
      _qv_multi_pass_._vertex_buffer_[p][l] = static_cast<u32>(n) * 4;
    }
    pass.dwRegionArrayFlag = info->sPassInfo[p].bPreSort != 0 ? 1 : 0;
  }

  const tagXKWORKAREASIZE wa = WorkArea(info);
  // Rounding keeps the vertex area 32-byte aligned, provided the caller's buffer is.
  const u32 work = AlignUp32(wa.dwXemalWorkareaSize);
  cfg.nPassDepth = static_cast<u32>(passes);
  cfg.fb.dwLow = 2;
  cfg.nNumOfVertexBank = 2;
  cfg.nNumOfTextureStruct = wa.dwTextureStructNum;
  cfg.nNumOfSmallVQStruct = wa.dwSmallVQStructNum;
  cfg.pTextureWork = info->pVertexBuffer;
  cfg.nTextureMemorySize = info->nTextureMemorySize * 4;
  // A buffer smaller than the work area leaves no room for vertices.
  cfg.nVertexBufferSize = info->nVertexBufferSize > work ? info->nVertexBufferSize - work : 0;
  cfg.pVertexBuffer = static_cast<u8*>(info->pVertexBuffer) + work;

  for (int p = 0; p < passes; ++p) {
    for (int l = 0; l < kLists; ++l) {
      // Each list is given as a percentage of the vertex area: 100000 bytes of 400000 gives 25. An
      // empty area gives 0 instead of dividing by zero.
      const u32 bytes = _qv_multi_pass_._vertex_buffer_[p][l];
      cfg.Pass[p].fBufferSize[l] =
          cfg.nVertexBufferSize != 0
              ? 100.0f * static_cast<f32>(bytes) / static_cast<f32>(cfg.nVertexBufferSize)
              : 0.0f;
    }
  }
  _qv_multi_pass_._max_pass_ = static_cast<u32>(passes);

  const int mask = get_imask();
  set_imask(15);
  xkyWaitVBlank();
  const _tagXKSTATUS st = xkSetSystemConfiguration(&cfg);
  set_imask(mask);
  if (st != XKSTATUS_SUCCESS) {
    std::printf("qvInitVertexBufferEx() : vertex lists do not fit the vertex buffer. Refused.\n");
    _qv_vertex_buffer_.pCurrentPtr = nullptr;  // lists of an earlier layout are not used either
    return st;
  }

  // Sends the stored count again, so a value chosen before this set-up also applies to the new
  // configuration.
  qvSetWaitVsyncCount(_qv_waitvsync_count);
  _qv_tex_max_free_size = qvCalcTexture(0);
  qvSetCurrentContext(0);
  return XKSTATUS_SUCCESS;
}

void qvSetWaitVsyncCount(int count) {
  _qv_waitvsync_count = count;
  xkSetWaitVsyncCount(count);
}

// Each change of mode exchanges lists 2 and 4, and the next change puts them back. Repeating a
// mode must do nothing, since a second exchange would undo the first. While exchanged,
// qvStartVertexTexTrans, which writes through slot 2, fills what was list 4.
void qvSetPunchThroughMode(int mode) {
  if (mode == _qv_punchthrough_mode_) return;
  _qv_punchthrough_mode_ = mode;
  if (_qv_vertex_buffer_.pCurrentPtr == nullptr) return;  // no vertex lists laid out yet
  void** lists = _qv_vertex_buffer_.pCurrentPtr->pListBase;
  void* t = lists[2];
  lists[2] = lists[4];
  lists[4] = t;
}

// qvSetSceGsDBuff overwrites both pairs of Z values, so custom ones must be set after it.
void qvSetZParam3D(f32 zbias, f32 zmult) {
  _qv_zbias_3d_ = zbias;
  _qv_zmult_3d_ = zmult;
}

void qvSetZParam2D(f32 zbias, f32 zmult) {
  _qv_zbias_2d_ = zbias;
  _qv_zmult_2d_ = zmult;
}

void qvEndPass() {
  // Puts lists 2 and 4 back in their own slots before the layer closes the pass.
  qvSetPunchThroughMode(0);
  // Steps through the passes not yet reached: with three passes and a count of 0 it continues
  // twice, then ends the last. Writing p + 1 avoids the unsigned wrap that max - 1 would give for
  // no passes.
  for (u32 p = _qv_multi_pass_._pass_count_; p + 1 < _qv_multi_pass_._max_pass_; ++p) {
    xkContinuePass(&_qv_vertex_buffer_);
  }
  xkEndPass(&_qv_vertex_buffer_);
}

int qvRender() {
  qvEndPass();
  const int result = xkRender();
  // The no-wait bit is forced on just around xkEndScene and cleared only if it was clear before,
  // so a choice made at set-up survives. The value returned is that of xkRender.
  const u32 was = _qv_SystemConfigStruct_.flags & kConfigNoWaitVsync;
  _qv_SystemConfigStruct_.flags |= kConfigNoWaitVsync;
  xkEndScene();
  if (!was) _qv_SystemConfigStruct_.flags &= ~kConfigNoWaitVsync;
  return result;
}

void qvExitSystem() {
  // Callbacks are unhooked before the device is unloaded, so that none is left registered when it
  // goes.
  xkSetEORCallback(nullptr, nullptr);
  xkSetEndOfVertexCallback(nullptr, nullptr);
  xkSetHSyncCallback(nullptr, nullptr);
  xkUnloadDevice();
}

// Neither function keeps a mask: one returns its argument, the other 0. Code between the calls in
// qvInitVertexBufferEx must not count on interrupts being held off.
int set_imask(int mask) { return mask; }
int get_imask() { return 0; }
