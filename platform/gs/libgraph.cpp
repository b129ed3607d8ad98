// The console GS library's double-buffer set-up and display calls.
// Models libgraph over the software GS: default display and draw environments, the clear
// packet, the buffer swap (privileged registers plus a path-3 draw-environment packet) and the
// v-blank wait and callback.
#include "gs/libgraph.h"

#include "dma/dma.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "gs/gs.h"
#include "vif/vif.h"
#include "vu/vu.h"

namespace {

// sceGsResetGraph replaces this mode and SetDefDispEnv reads it while filling a display
// environment, so the reset must come before sceGsSetDefDBuff. Records already built keep the mode
// they were built with.
gs::GraphMode g_mode{SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME};

sceGsVSyncHandler g_vsync_handler = nullptr;
int g_vsync_handler_id = -1;

// Looks up the handler when the interrupt arrives and passes on only the cause; a null handler is
// skipped.
int VSyncTrampoline(int cause, void* /*arg*/, void* /*addr*/) {
  if (g_vsync_handler != nullptr) g_vsync_handler(cause);
  return 0;
}

// GS register addresses used by the draw environment and the clear packet.
enum : u64 {
  kPrim = 0x00, kRgbaq = 0x01, kXyz2 = 0x05, kXyoffset1 = 0x18, kPrmodecont = 0x1A,
  kScissor1 = 0x40, kDthe = 0x45, kColclamp = 0x46, kTest1 = 0x47, kFrame1 = 0x4C, kZbuf1 = 0x4E,
};

// Only the low four bits are compared, so the 16-bit Z formats, which share them, match too.
bool Is16Bit(short psm) { return (psm & 0xF) == SCE_GS_PSMCT16 || (psm & 0xF) == SCE_GS_PSMCT16S; }

// 8 KB pages a buffer of w x h takes: 64 x 32 pixels a page in 32-bit formats, 64 x 64 in 16-bit.
u32 PagesFor(short psm, short w, short h) {
  // Both page counts round up: 640 x 448 takes 10 x 14 = 140 pages in a 32-bit format and 10 x 7 =
  // 70 in a 16-bit one.
  const u32 pw = (static_cast<u32>(w) + 63) / 64;
  const u32 ph = Is16Bit(psm) ? (static_cast<u32>(h) + 63) / 64 : (static_cast<u32>(h) + 31) / 32;
  return pw * ph;
}

void SetDefDispEnv(sceGsDispEnv* disp, short psm, short w, short h, u32 fbp) {
  *disp = sceGsDispEnv{};
  // Only read circuit 2 is enabled, which is why sceGsSwapDBuff writes DISPFB and DISPLAY for
  // circuit 2.
  disp->pmode.set_EN2(1);
  disp->pmode.set_CRTMD(1);
  disp->pmode.set_MMOD(1);
  disp->pmode.set_ALP(0xFF);
  disp->smode2.set_INT(g_mode.inter);
  disp->smode2.set_FFMD(g_mode.ffmode);
  disp->dispfb.set_FBP(fbp);
  disp->dispfb.set_FBW((static_cast<u32>(w) + 63) / 64);
  disp->dispfb.set_PSM(static_cast<u64>(psm));
  // The video clock runs at 2560 dots a line: each buffer pixel lasts magh dots.
  u32 magh = w > 0 ? (2560 + static_cast<u32>(w) - 1) / static_cast<u32>(w) : 1;
  // MAGH is a four-bit field holding the factor less one, so 16 is the largest factor.
  if (magh > 16) magh = 16;
  const bool pal = g_mode.omode == SCE_GS_PAL;
  disp->display.set_DX(pal ? 656 : 636);
  disp->display.set_DY((pal ? 36 : 25) * (g_mode.inter ? 2 : 1));
  disp->display.set_MAGH(magh - 1);
  disp->display.set_MAGV(0);
  // The width is in video clock dots, less one: w = 640 gives magh 4, so MAGH is 3 and DW is 2559.
  disp->display.set_DW(static_cast<u64>(w) * magh - 1);
  // In interlaced frame mode each buffer line is shown in both fields: the display area
  // counts twice the buffer's lines.
  const u64 lines = (g_mode.inter && g_mode.ffmode) ? 2 * static_cast<u64>(h) : static_cast<u64>(h);
  disp->display.set_DH(lines - 1);
}

void SetDefDrawEnv(sceGsDrawEnv1* draw, short psm, short w, short h, short ztest, short zpsm,
                   u32 fbp, u32 zbp) {
  *draw = sceGsDrawEnv1{};
  draw->frame1.set_FBP(fbp);
  draw->frame1.set_FBW((static_cast<u32>(w) + 63) / 64);
  draw->frame1.set_PSM(static_cast<u64>(psm));
  draw->frame1addr = kFrame1;
  draw->zbuf1.set_ZBP(zbp);
  // ZBUF keeps only the low four bits of the Z format.
  draw->zbuf1.set_PSM(static_cast<u64>(zpsm) & 0xF);
  // With SCE_GS_ZNOUSE depth writes are masked here, and the test below becomes ZALWAYS, so depth
  // neither rejects a pixel nor changes memory.
  draw->zbuf1.set_ZMSK(ztest == SCE_GS_ZNOUSE ? 1 : 0);
  draw->zbuf1addr = kZbuf1;
  // Puts the middle of the buffer at primitive coordinate 2048, in units of 1/16 pixel: w = 640
  // gives (2048 - 320) * 16 = 27648.
  draw->xyoffset1.set_OFX(static_cast<u64>(2048 - w / 2) << 4);
  draw->xyoffset1.set_OFY(static_cast<u64>(2048 - h / 2) << 4);
  draw->xyoffset1addr = kXyoffset1;
  draw->scissor1.set_SCAX1(static_cast<u64>(w) - 1);
  draw->scissor1.set_SCAY1(static_cast<u64>(h) - 1);
  draw->scissor1addr = kScissor1;
  draw->prmodecont.set_AC(1);
  draw->prmodecontaddr = kPrmodecont;
  draw->colclamp.set_CLAMP(1);
  draw->colclampaddr = kColclamp;
  draw->dthe.set_DTHE(Is16Bit(psm) ? 1 : 0);
  draw->dtheaddr = kDthe;
  draw->test1.set_ZTE(1);
  const short ztst = ztest == SCE_GS_ZNOUSE ? static_cast<short>(SCE_GS_ZALWAYS) : ztest;
  draw->test1.set_ZTST(static_cast<u64>(ztst));
  draw->test1addr = kTest1;
}

// Builds six register writes: pass every depth test, draw one black sprite over the buffer, then
// put the environment's own test back. The draw environment must be filled in first, because its
// test1 is copied here.
void SetDefClear(sceGsClear* clear, const sceGsDrawEnv1& draw, short w, short h) {
  *clear = sceGsClear{};
  clear->testa.set_ZTE(1);
  clear->testa.set_ZTST(SCE_GS_ZALWAYS);
  clear->testaaddr = kTest1;
  clear->prim.set_PRIM(6);  // sprite
  clear->primaddr = kPrim;
  clear->rgbaq.set_Q(0x3F800000);  // black, Q = 1.0
  clear->rgbaqaddr = kRgbaq;
  const u64 x0 = static_cast<u64>(2048 - w / 2) << 4;
  const u64 y0 = static_cast<u64>(2048 - h / 2) << 4;
  clear->xyz2a.set_X(x0);
  clear->xyz2a.set_Y(y0);
  clear->xyz2aaddr = kXyz2;
  // A sprite leaves out its right and bottom edges, so the second corner lies a full w and h from
  // the first: 27648 + 10240 = 37888 for w = 640.
  clear->xyz2b.set_X(x0 + (static_cast<u64>(w) << 4));
  clear->xyz2b.set_Y(y0 + (static_cast<u64>(h) << 4));
  clear->xyz2baddr = kXyz2;
  clear->testb = draw.test1;
  clear->testbaddr = kTest1;
}

// Each loop carries one A+D quadword, a register value with its address, so nloop is the number of
// register writes that follow the tag.
sceGifTag AdTag(u32 nloop) {
  sceGifTag t;
  t.lo = nloop | (u64{1} << 15) | (u64{1} << 60);  // EOP, PACKED, NREG 1
  t.hi = 0xE;                                       // A+D
  return t;
}

}  // namespace

namespace gs {
GraphMode CurrentGraphMode() { return g_mode; }
}  // namespace gs

void sceGsSetDefDBuff(sceGsDBuff* dp, short psm, short w, short h, short ztest, short zpsm,
                      short clear) {
  // The two frame buffers lie end to end from page 0 with the Z buffer after them: at 640 x 448 in
  // 32 bits they start at pages 0, 140 and 280.
  const u32 fb_pages = PagesFor(psm, w, h);
  const u32 fbp0 = 0;
  const u32 fbp1 = fb_pages;
  const u32 zbp = 2 * fb_pages;
  SetDefDispEnv(&dp->disp[0], psm, w, h, fbp0);
  SetDefDispEnv(&dp->disp[1], psm, w, h, fbp1);
  // While buffer 0 is shown, buffer 1 is drawn, and the other way round.
  SetDefDrawEnv(&dp->draw0, psm, w, h, ztest, zpsm, fbp1, zbp);
  SetDefDrawEnv(&dp->draw1, psm, w, h, ztest, zpsm, fbp0, zbp);
  SetDefClear(&dp->clear0, dp->draw0, w, h);
  SetDefClear(&dp->clear1, dp->draw1, w, h);
  // Eight environment registers, plus six for the clear. The clear packet is filled in either way;
  // a smaller count just ends the transfer before it. A register added to either record must be
  // counted here.
  const u32 nloop = clear ? 8 + 6 : 8;
  dp->giftag0 = AdTag(nloop);
  dp->giftag1 = AdTag(nloop);
}

// Takes the size from the scissor, so the environment must already be set up. The half offset is
// 8/16 of a pixel: centery 2048, h = 224 gives 1936 * 16 + 8 = 30984.
void sceGsSetHalfOffset(sceGsDrawEnv1* draw, short centerx, short centery, short halfoff) {
  const s32 w = static_cast<s32>(draw->scissor1.SCAX1()) + 1;
  const s32 h = static_cast<s32>(draw->scissor1.SCAY1()) + 1;
  draw->xyoffset1.set_OFX(static_cast<u64>((centerx - w / 2) << 4));
  draw->xyoffset1.set_OFY(static_cast<u64>(((centery - h / 2) << 4) + (halfoff ? 8 : 0)));
}

void sceGsResetGraph(short mode, short inter, short omode, short ffmode) {
  g_mode = gs::GraphMode{inter, omode, ffmode};
  ee::SetVideoMode(omode == SCE_GS_PAL ? ee::VideoMode::kPal : ee::VideoMode::kNtsc);
  if (mode == SCE_GS_INIT_RESET) {
    gs::WriteCsr(gs::CSR_RESET);
    sceGsPutIMR(0xFF00);  // every GS interrupt cause masked until the game asks for one
  }
  sceGsSmode2 smode2;
  smode2.set_INT(static_cast<u64>(inter));
  smode2.set_FFMD(static_cast<u64>(ffmode));
  // Written in every mode, and after any reset, so the requested interlace setting is what stands.
  gs::SetSmode2(smode2.v);
}

// Shows buffer id & 1 and sends the environment that draws into the other one. It does not wait
// for v-blank itself, so a caller wanting the switch there calls sceGsSyncV first.
int sceGsSwapDBuff(sceGsDBuff* dp, int id) {
  const sceGsDispEnv& disp = dp->disp[id & 1];
  gs::SetPmode(disp.pmode.v);
  gs::SetSmode2(disp.smode2.v);
  gs::SetDispfb(2, disp.dispfb.v);
  gs::SetDisplay(2, disp.display.v);
  gs::SetBgcolor(disp.bgcolor.v);
  // The GIF tag is followed in the record by its draw environment and clear packet.
  const sceGifTag* tag = (id & 1) ? &dp->giftag1 : &dp->giftag0;
  // One quadword for the tag plus one for each register write: 9 without the clear, 15 with it.
  dma::StartNormal(dma::Channel::kGif, ee::Addr(tag), 1 + tag->NLOOP());
  return id & 1;
}

int sceGsSyncV(int /*mode*/) {
  ee::WaitVBlank();
  return (gs::ReadCsr() & gs::CSR_FIELD) ? 1 : 0;
}

// The old registration is removed before the new one is made, so at most one trampoline is
// installed. Passing null only unregisters; the return value lets the caller restore the previous
// handler.
sceGsVSyncHandler sceGsSyncVCallback(sceGsVSyncHandler func) {
  const sceGsVSyncHandler old = g_vsync_handler;
  if (g_vsync_handler_id >= 0) {
    RemoveIntcHandler(INTC_VBLANK_S, g_vsync_handler_id);
    g_vsync_handler_id = -1;
  }
  g_vsync_handler = func;
  if (func != nullptr) {
    g_vsync_handler_id = AddIntcHandler2(INTC_VBLANK_S, VSyncTrampoline, 0, nullptr);
    EnableIntc(INTC_VBLANK_S);
  }
  return old;
}

void sceGsResetPath() {
  vif::ResetUnits();
  vu::ResetUnits();
  dma::SetPath3Masked(false);
}

int sceDmaReset(int /*mode*/) {
  dma::Reset();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Image transfers.

namespace {
u32 PsmBits(u32 psm) {
  switch (psm) {
    case SCE_GS_PSMCT24: return 24;
    case SCE_GS_PSMCT16: case SCE_GS_PSMCT16S: return 16;
    case 0x13: return 8;  // PSMT8
    case 0x14: return 4;  // PSMT4
    default: return 32;
  }
}
}  // namespace

// Builds a packet of four register writes followed by an IMAGE tag, and returns its size in
// quadwords. The pixels are not part of it; sceGsExecLoadImage sends them.
int sceGsSetDefLoadImage(sceGsLoadImage* lp, short dbp, short dbw, short dpsm, short x, short y, short w,
                         short h) {
  const u128 tag = gs::MakeGifTag(4, false, false, 0, gs::kPacked, 1, gs::kDescAD);
  lp->giftag0.lo = tag.lo;
  lp->giftag0.hi = tag.hi;
  lp->bitbltbuf = u64(dpsm & 0x3F) << 24 | u64(dbp & 0x3FFF) << 32 | u64(dbw & 0x3F) << 48 | u64(dpsm & 0x3F) << 56;
  lp->bitbltbufaddr = gs::BITBLTBUF;
  lp->trxpos = u64(x & 0x7FF) << 32 | u64(y & 0x7FF) << 48;
  lp->trxposaddr = gs::TRXPOS;
  lp->trxreg = u64(w & 0xFFF) | u64(h & 0xFFF) << 32;
  lp->trxregaddr = gs::TRXREG;
  // TRXDIR comes last because writing it starts the transfer with the other three registers as
  // they then stand; 0 means host to local.
  lp->trxdir = 0;
  lp->trxdiraddr = gs::TRXDIR;
  // Pixel data in quadwords: 256 x 256 at 8 bits is 524288 / 128 = 4096.
  const u32 qwc = static_cast<u32>(w) * static_cast<u32>(h) * PsmBits(static_cast<u32>(dpsm)) / 128;
  const u128 image = gs::MakeGifTag(qwc, true, false, 0, gs::kImage, 0, 0);
  lp->giftag1.lo = image.lo;
  lp->giftag1.hi = 0;
  return static_cast<int>(sizeof(sceGsLoadImage) / 16);
}

// The record ends with the IMAGE tag, so the pixels must be the next data on the GIF channel.
// Their length is read back from that tag, and a zero length sends no second transfer.
int sceGsExecLoadImage(sceGsLoadImage* lp, u128* srcaddr) {
  dma::StartNormal(dma::Channel::kGif, ee::Addr(lp), sizeof(sceGsLoadImage) / 16);
  const u32 qwc = lp->giftag1.NLOOP();
  if (qwc) dma::StartNormal(dma::Channel::kGif, ee::Addr(srcaddr), qwc);
  return 0;
}
