// PS2-layer state: the double-buffer set-up and GS memory map record, the CLUT format of
// palettised textures, and the frame-buffer records kept for the scene counter.
#include "quova/zgPS2.h"

#include <cstring>

#include "ee/kernel.h"
#include "ee/memory.h"
#include "zgDmaRegs.h"

ZPS_STATE ZPS;

s32 _qv_fbp_[2] = {0, 0};
s32 _qv_fbw_ = 0;
s32 _qv_fbh_ = 0;
s32 _qv_fb_bitdepth_ = 0;
s32 _qv_fb_nsize_ = 0;
s32 _qv_sys_fr_ = 0;
s32 _qv_fbp_current_ = 0;

void zgSetPaletteMode(int PaletteMode) { ZPS.nPalMode = static_cast<u32>(PaletteMode); }

void zgSetFbGlobal(int fbmode, int h) {
  _qv_fbp_[0] = static_cast<s32>(ZPS.db.disp[0].dispfb.FBP());
  _qv_fbp_[1] = static_cast<s32>(ZPS.db.disp[1].dispfb.FBP());
  _qv_fbw_ = static_cast<s32>(ZPS.db.disp[0].dispfb.FBW());
  // Whole GS pages in height: 64 lines in the 16-bit formats, 32 otherwise.
  const u32 page = (fbmode == SCE_GS_PSMCT16 || fbmode == SCE_GS_PSMCT16S) ? 64 : 32;
  const u32 lines = h > 0 ? (static_cast<u32>(h) + page - 1) / page * page : 0;
  s32 e = 8;
  while ((u32{1} << e) < lines && e < 31) ++e;
  _qv_fbh_ = e;
  _qv_fb_bitdepth_ = fbmode;
  const sceGsDisplay& d = ZPS.db.disp[0].display;
  const u64 width = (d.DW() + 1) / (d.MAGH() + 1);
  _qv_fb_nsize_ = static_cast<s32>(width / 64);
}

int zgEndScene() {
  ++_qv_sys_fr_;
  _qv_fbp_current_ = _qv_fbp_[_qv_sys_fr_ & 1];
  return 0;
}

void zgSetGsRegister(int addr, unsigned long data) {
  // DMA tag END of two quadwords, then the A+D GIF tag and the register pair.
  auto* q = static_cast<u128*>(ee::Scratchpad());
  q[0] = u128{0x70000002, 0};
  q[1] = zgGifTagAD(1);
  q[2] = u128{static_cast<u64>(data), static_cast<u64>(static_cast<s64>(addr))};
  FlushCache(WRITEBACK_DCACHE);
  zg::DmaWaitIdle(zg::D2_CHCR);
  zg::DmaWrite(zg::D2_QWC, 0);
  zg::DmaWrite(zg::D2_TADR, ee::kScratchpadBase | zg::kSprBit);
  zg::DmaWrite(zg::D2_CHCR, zg::kChcrChainStart);
  sceGsSyncPath(0, 0);
}
