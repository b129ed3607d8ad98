// Image of the GS drawing-context registers that follow the render context (texture, filter and
// mipmaps, wrap mode, alpha blending, pixel test). Each register is marked dirty when it changes
// and written as an A+D pair into the next packet a renderer builds, so it is sent once a change.
#pragma once
#include "ee/types.h"
#include "quova/qv_texture.h"

// One register of the image: its value and its GS address; address 0 = clean (already sent).
struct XPS_GSREG {
  u64 data;
  u64 addr;
};

enum : int {
  XPS_REG_TEX0 = 0, XPS_REG_TEX1 = 1, XPS_REG_CLAMP = 2, XPS_REG_MIPTBP1 = 3, XPS_REG_MIPTBP2 = 4,
  XPS_REG_ALPHA = 5, XPS_REG_TEST = 6, XPS_REG_COUNT = 7,
};

// GS register addresses of context 1 and the start-up registers.
enum : u64 {
  XPS_GS_TEX0_1 = 0x06, XPS_GS_CLAMP_1 = 0x08, XPS_GS_TEX1_1 = 0x14, XPS_GS_MIPTBP1_1 = 0x34,
  XPS_GS_MIPTBP2_1 = 0x36, XPS_GS_TEXA = 0x3B, XPS_GS_ALPHA_1 = 0x42, XPS_GS_DIMX = 0x44,
  XPS_GS_TEST_1 = 0x47,
};

struct XPS_GSCTX {
  XPS_GSREG reg[XPS_REG_COUNT];
};

extern XPS_GSCTX xps_gsreg_ps2[1];
extern XPS_GSCTX* xps_current_ctx_main;
extern s32 xps_mipmap_l;
extern s32 xps_mipmap_k;
extern const u64 _qv_blend_mode_table_ps2_[64];
extern const u64 _qv_ps2_cnk_test_table_[4];

void xpsInitCtxMain();
void xpsSetTextureCxt(const QVS_TEXSURFACE* pSurface, u32 tsp, u32 tcw, u32 tfx);
void xpsSetAlphaBlend(int tsp);
void xpsSetTextureFunction(int tfx);
void xpsSetColorComponent(int tcc);
void xpsSetTest(u64 v);
u64 xpsGetTest();
u64 xpsGetTestAddr();
// Writes the dirty registers behind the caller's DMA tag at p: returns the quadwords used
// (DMA tag, GIF tag, pairs), or 1 when nothing was dirty.
int xpsSetCtxGIFtag(void* p);
// A packet holding the pairs xpsSetCtxGIFtag wrote at p (`used` its return) is dropped unsent:
// its registers are marked dirty again, so a register marked clean has always reached the GS.
void xpsRemarkCtxGIFtag(const void* p, int used);

void qvSetMipmapParamPS2(int l, int k);
void qvSetClampParamPS2(int wms, int wmt, int minu, int maxu, int minv, int maxv);
void qvxpsSetTest(int a);
int qvSetTexGIFtag(void* addr, u32 tfx, u32 trans);
int qvChkSPROverFlow(const void* addr);
