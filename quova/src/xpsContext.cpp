// GS drawing-context register image: built from the render context's texture and blend words,
// marked dirty per register, and copied as A+D pairs into the head of each renderer packet.
// Also sends the one-time GS set-up (alpha blend, texture alpha expansion, dither matrix).
#include "quova/xpsContext.h"

#include <array>
#include <cstring>

#include "dma/dma.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "gs/libgraph.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qv_texture.h"
#include "quova/zgPS2.h"

XPS_GSCTX xps_gsreg_ps2[1];
XPS_GSCTX* xps_current_ctx_main = &xps_gsreg_ps2[0];
s32 xps_mipmap_l = 0;
s32 xps_mipmap_k = 0;

namespace {

// ALPHA register values by source and destination instruction; every other pair gives 0.
struct BlendRow {
  u32 src;
  u32 dst;
  u64 alpha;
};
constexpr BlendRow kBlendRows[] = {
    {0, 1, 0x6A}, {0, 4, 0x89}, {0, 5, 0x46}, {0, 6, 0x99}, {0, 7, 0x56},
    {1, 0, 0x80000000A8}, {1, 1, 0x8000000068}, {1, 4, 0x09}, {1, 6, 0x19},
    {4, 0, 0x88}, {4, 1, 0x48}, {4, 5, 0x44},
    {5, 0, 0x02}, {5, 4, 0x01},
    {6, 0, 0x90}, {6, 1, 0x50}, {6, 7, 0x54},
    {7, 0, 0x92}, {7, 6, 0x11},
};
constexpr u64 kBlendNone = 0x8A;

constexpr std::array<u64, 64> MakeBlendTable() {
  std::array<u64, 64> t{};
  for (auto& v : t) v = kBlendNone;
  for (const BlendRow& r : kBlendRows) t[r.src * 8 + r.dst] = r.alpha;
  return t;
}
constexpr std::array<u64, 64> kBlendTable = MakeBlendTable();

// Filter mode of _TSP (0 point, 1 bilinear, 2 and 3 trilinear) to TEX1 MMAG / MMIN.
constexpr u32 kMmag[4] = {0, 1, 1, 1};
constexpr u32 kMmin[4] = {4, 4, 3, 5};

constexpr u64 kRegAddr[XPS_REG_COUNT] = {XPS_GS_TEX0_1,    XPS_GS_TEX1_1,  XPS_GS_CLAMP_1,
                                         XPS_GS_MIPTBP1_1, XPS_GS_MIPTBP2_1, XPS_GS_ALPHA_1,
                                         XPS_GS_TEST_1};

constexpr u64 kTexa = 0x0000008100008000;  // TA0 0x00, AEM 1, TA1 0x81
constexpr u64 kDimx = 0x6273041573621504;  // dither rows -4 0 -3 1 / 2 -2 3 -1 / -3 1 -4 0 / 3 -1 2 -2
constexpr u64 kAlphaStartUp = 0x44;        // (Cs - Cd) x As + Cd

// GIF tag, PACKED with one A+D register descriptor.
u128 AdGifTag(u32 nloop, bool eop) {
  u128 t;
  t.lo = (nloop & 0x7FFF) | (eop ? u64{1} << 15 : 0) | (u64{1} << 60);
  t.hi = 0xE;
  return t;
}

// Texture palette fields of one indexed category.
enum class PalFrom { kArea, kBase };
struct CategoryRow {
  u32 category;
  PalFrom from;
  u32 cpsm;          // used when the palette is embedded in front of the texels
  bool skip_levels;  // skip the larger mip levels when the GS width differs from the stored one
  u32 base_step;     // blocks the embedded palette takes
};
constexpr CategoryRow kCategories[] = {
    {0x6200, PalFrom::kArea, 0, false, 0}, {0x6400, PalFrom::kArea, 0, false, 0},
    {0x6300, PalFrom::kArea, 0, true, 0},  {0x6500, PalFrom::kArea, 0, true, 0},
    {0x6600, PalFrom::kBase, 2, false, 1}, {0x6700, PalFrom::kBase, 2, true, 1},
    {0x6800, PalFrom::kBase, 0, false, 1}, {0x6900, PalFrom::kBase, 0, true, 1},
    {0x6A00, PalFrom::kBase, 2, false, 2}, {0x6B00, PalFrom::kBase, 2, true, 2},
    {0x6C00, PalFrom::kBase, 0, false, 4}, {0x6D00, PalFrom::kBase, 0, true, 4},
};

bool IsDirectColour(u32 psm) { return psm == 0x00 || psm == 0x01 || psm == 0x02; }
bool IsIndexed(u32 psm) {
  return psm == 0x13 || psm == 0x14 || psm == 0x1B || psm == 0x24 || psm == 0x2C;
}

// Blocks taken by the larger mip levels in front of the level the GS width selects.
u32 SkipLevels(const QVS_TEXSURFACE& s, u32 code, u32 gs_width) {
  return qvCalcTextureSizePS2LocalMemoryLOD(s.nWidth, s.nHeight, code, gs_width) / 256;
}

void MarkDirty(int i) { xps_current_ctx_main->reg[i].addr = kRegAddr[i]; }

// A GS-context setter changes the registers behind the texture selection: the next selection
// must rebuild them even for the same texture.
void ForgetSelection() {
  _qv_current_ctx_->_TEX = 0xFFFFFFFF;
  _qv_current_ctx_->_BANK = 0xFFFFFFFF;
}

}  // namespace

const u64 _qv_blend_mode_table_ps2_[64] = {
#define ROW8(i) kBlendTable[i], kBlendTable[i + 1], kBlendTable[i + 2], kBlendTable[i + 3], \
                kBlendTable[i + 4], kBlendTable[i + 5], kBlendTable[i + 6], kBlendTable[i + 7]
    ROW8(0), ROW8(8), ROW8(16), ROW8(24), ROW8(32), ROW8(40), ROW8(48), ROW8(56)
#undef ROW8
};

const u64 _qv_ps2_cnk_test_table_[4] = {0x50002, 0x5000D, 0x50002, 0x5000D};

void xpsInitCtxMain() {
  std::memset(xps_gsreg_ps2, 0, sizeof(xps_gsreg_ps2));
  xps_current_ctx_main = &xps_gsreg_ps2[0];
  XPS_GSREG& alpha = xps_current_ctx_main->reg[XPS_REG_ALPHA];
  alpha.data = kAlphaStartUp;
  alpha.addr = XPS_GS_ALPHA_1;

  // DMA tag END, GIF tag and three A+D pairs at the start of the scratchpad.
  u128* q = static_cast<u128*>(ee::Scratchpad());
  q[0].lo = dma::Tag::Make(dma::kEnd, 4);
  q[0].hi = 0;
  q[1] = AdGifTag(3, true);
  int n = 2;
  for (XPS_GSREG& r : xps_current_ctx_main->reg) {
    if (r.addr == 0) continue;
    q[n].lo = r.data;
    q[n].hi = r.addr;
    r.addr = 0;
    ++n;
  }
  q[n].lo = kTexa;
  q[n++].hi = XPS_GS_TEXA;
  q[n].lo = kDimx;
  q[n++].hi = XPS_GS_DIMX;

  FlushCache(WRITEBACK_DCACHE);
  while (dma::Read32(dma::D2_BASE + dma::D_CHCR) & dma::Chcr::kStr) {
  }
  dma::Write32(dma::D2_BASE + dma::D_QWC, 0);
  dma::Write32(dma::D2_BASE + dma::D_TADR, 0xF0000000);
  dma::Write32(dma::D2_BASE + dma::D_CHCR, 0x105);
  sceGsSyncPath(0, 0);
}

void xpsSetTextureCxt(const QVS_TEXSURFACE* pSurface, u32 tsp, u32 /*tcw*/, u32 tfx) {
  const QVS_TEXSURFACE& s = *pSurface;
  const u32 filter = (tsp >> 13) & 3;
  const u32 clamp = (tsp >> 15) & 3;
  const u32 bank = _qv_current_ctx_->_BANK;
  u32 base = s.pSurface;
  const bool mipmapped = (s.fSurfaceFlags & 0x80000000u) != 0;
  const u32 gs_width = 1u << (s.lWidth & 31);
  const bool widths_differ = gs_width != s.nWidth;

  // Palette fields; formats and categories outside the tables get none.
  u32 cbp = 0, cpsm = 0, cld = 0;
  if (IsDirectColour(s.BitDepth)) {
    if (mipmapped && widths_differ) {
      constexpr u32 kDirectCode[3] = {0x6109, 0x610A, 0x6108};
      base += SkipLevels(s, kDirectCode[s.BitDepth], gs_width);
    }
  } else if (IsIndexed(s.BitDepth)) {
    const u32 category = (s.Type >> 16) & 0xFF00;
    for (const CategoryRow& row : kCategories) {
      if (row.category != category) continue;
      cld = 1;
      if (row.from == PalFrom::kArea) {
        cbp = ZPS.nPalAddr + bank;
        cpsm = ZPS.nPalMode;
      } else {
        cbp = base;  // the embedded palette lies in front of the texels
        cpsm = row.cpsm;
      }
      if (row.skip_levels && widths_differ) {
        base += SkipLevels(s, category, gs_width);
      } else {
        base += row.base_step;
      }
      break;
    }
  }

  sceGsTex0 tex0;
  tex0.set_TBP0(base);
  tex0.set_TBW(s.nSize);
  tex0.set_PSM(s.BitDepth);
  tex0.set_TW(s.lWidth);
  tex0.set_TH(s.lHeight);
  tex0.set_TCC(1);
  tex0.set_TFX(tfx);
  tex0.set_CBP(cbp);
  tex0.set_CPSM(cpsm);
  tex0.set_CLD(cld);

  sceGsClamp clampreg;
  clampreg.set_WMS((clamp >> 1) & 1);
  clampreg.set_WMT(clamp & 1);

  XPS_GSREG* r = xps_current_ctx_main->reg;
  sceGsTex1 tex1;
  tex1.set_MMAG(kMmag[filter]);
  tex1.set_MMIN(kMmin[filter]);
  if (s.MipLevel != 0) {
    tex1.set_MXL(s.MipLevel);
    tex1.set_L(static_cast<u64>(xps_mipmap_l));
    tex1.set_K(static_cast<u64>(xps_mipmap_k));
    r[XPS_REG_MIPTBP1].data = s.Miptbp1;
    r[XPS_REG_MIPTBP2].data = s.Miptbp2;
  }

  r[XPS_REG_TEX0].data = tex0.v;
  r[XPS_REG_TEX1].data = tex1.v;
  r[XPS_REG_CLAMP].data = clampreg.v;
  r[XPS_REG_ALPHA].data = _qv_blend_mode_table_ps2_[(tsp >> 26) & 63];
  r[XPS_REG_TEST].data = _qv_ps2_cnk_test_table_[1];
  for (int i = 0; i < XPS_REG_COUNT; ++i) MarkDirty(i);
}

void xpsSetAlphaBlend(int tsp) {
  XPS_GSREG& r = xps_current_ctx_main->reg[XPS_REG_ALPHA];
  r.data = _qv_blend_mode_table_ps2_[(static_cast<u32>(tsp) >> 26) & 63];
  r.addr = XPS_GS_ALPHA_1;
}

void xpsSetTextureFunction(int tfx) {
  sceGsTex0 tex0{{xps_current_ctx_main->reg[XPS_REG_TEX0].data}};
  tex0.set_TFX(static_cast<u32>(tfx) & 3);
  xps_current_ctx_main->reg[XPS_REG_TEX0].data = tex0.v;
  MarkDirty(XPS_REG_TEX0);
  ForgetSelection();
}

void xpsSetColorComponent(int tcc) {
  sceGsTex0 tex0{{xps_current_ctx_main->reg[XPS_REG_TEX0].data}};
  tex0.set_TCC(static_cast<u32>(tcc) & 1);
  xps_current_ctx_main->reg[XPS_REG_TEX0].data = tex0.v;
  MarkDirty(XPS_REG_TEX0);
  ForgetSelection();
}

void xpsSetTest(u64 v) {
  xps_current_ctx_main->reg[XPS_REG_TEST].data = v;
  MarkDirty(XPS_REG_TEST);
  ForgetSelection();
}

u64 xpsGetTest() { return xps_current_ctx_main->reg[XPS_REG_TEST].data; }
u64 xpsGetTestAddr() { return xps_current_ctx_main->reg[XPS_REG_TEST].addr; }

int xpsSetCtxGIFtag(void* p) {
  u128* q = static_cast<u128*>(p);
  int n = 0;
  for (XPS_GSREG& r : xps_current_ctx_main->reg) {
    if (r.addr == 0) continue;
    q[2 + n].lo = r.data;
    q[2 + n].hi = r.addr;
    if (_qv_ctx_send_always_ == 0) r.addr = 0;
    ++n;
  }
  if (n == 0) return 1;
  q[1] = AdGifTag(static_cast<u32>(n), false);
  return n + 2;
}

void xpsRemarkCtxGIFtag(const void* p, int used) {
  const u128* q = static_cast<const u128*>(p);
  for (int k = 2; k < used; ++k)
    for (int i = 0; i < XPS_REG_COUNT; ++i)
      if (q[k].hi == kRegAddr[i]) MarkDirty(i);
}

void qvSetMipmapParamPS2(int l, int k) {
  xps_mipmap_l = l;
  xps_mipmap_k = k;
}

void qvSetClampParamPS2(int wms, int wmt, int minu, int maxu, int minv, int maxv) {
  sceGsClamp c;
  c.set_WMS(static_cast<u64>(wms));
  c.set_WMT(static_cast<u64>(wmt));
  c.set_MINU(static_cast<u64>(minu));
  c.set_MAXU(static_cast<u64>(maxu));
  c.set_MINV(static_cast<u64>(minv));
  c.set_MAXV(static_cast<u64>(maxv));
  xps_current_ctx_main->reg[XPS_REG_CLAMP].data = c.v;
  xps_current_ctx_main->reg[XPS_REG_CLAMP].addr = XPS_GS_CLAMP_1;
}

void qvxpsSetTest(int a) {
  const int index = (a & 1) + (_qv_punchthrough_mode_ ? 2 : 0);
  xpsSetTest(_qv_ps2_cnk_test_table_[index]);
}

int qvSetTexGIFtag(void* addr, u32 tfx, u32 trans) {
  xpsSetTextureFunction(static_cast<int>(tfx));
  const int on = trans != 0 ? 1 : 0;
  xpsSetColorComponent(on);
  qvxpsSetTest(on);
  return xpsSetCtxGIFtag(addr);
}

int qvChkSPROverFlow(const void* addr) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(addr);
  return (a >= ee::kScratchpadBase && a < ee::kScratchpadBase + 0x3FF1) ? 1 : 0;
}
