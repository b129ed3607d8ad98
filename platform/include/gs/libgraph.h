// The console GS library's double-buffer record and the display calls the game makes at start-up
// and every v-blank. Models libgraph: the record keeps the console's byte layout (560 bytes,
// 35 quadwords) because the game core and the graphics library copy it and rewrite fields
// (DISPLAY DX/DY, the clear sprite, the clear colour) in place.
#pragma once
#include <cstddef>

#include "ee/types.h"

// A 64-bit GS register image with named bit fields; every register below is one of these.
struct GsReg64 {
  u64 v = 0;
  constexpr u64 get(unsigned lo, unsigned bits) const { return (v >> lo) & ((u64{1} << bits) - 1); }
  constexpr void set(unsigned lo, unsigned bits, u64 x) {
    const u64 mask = ((u64{1} << bits) - 1) << lo;
    v = (v & ~mask) | ((x << lo) & mask);
  }
};

#define GSREG_FIELD(NAME, LO, BITS) \
  constexpr u64 NAME() const { return get(LO, BITS); } \
  constexpr void set_##NAME(u64 x) { set(LO, BITS, x); }

struct sceGsPmode : GsReg64 {
  GSREG_FIELD(EN1, 0, 1) GSREG_FIELD(EN2, 1, 1) GSREG_FIELD(CRTMD, 2, 3) GSREG_FIELD(MMOD, 5, 1)
  GSREG_FIELD(AMOD, 6, 1) GSREG_FIELD(SLBG, 7, 1) GSREG_FIELD(ALP, 8, 8)
};
struct sceGsSmode2 : GsReg64 {
  GSREG_FIELD(INT, 0, 1) GSREG_FIELD(FFMD, 1, 1) GSREG_FIELD(DPMS, 2, 2)
};
struct sceGsDispfb : GsReg64 {
  GSREG_FIELD(FBP, 0, 9) GSREG_FIELD(FBW, 9, 6) GSREG_FIELD(PSM, 15, 5) GSREG_FIELD(DBX, 32, 11)
  GSREG_FIELD(DBY, 43, 11)
};
struct sceGsDisplay : GsReg64 {
  GSREG_FIELD(DX, 0, 12) GSREG_FIELD(DY, 12, 11) GSREG_FIELD(MAGH, 23, 4) GSREG_FIELD(MAGV, 27, 2)
  GSREG_FIELD(DW, 32, 12) GSREG_FIELD(DH, 44, 11)
};
struct sceGsBgcolor : GsReg64 {
  GSREG_FIELD(R, 0, 8) GSREG_FIELD(G, 8, 8) GSREG_FIELD(B, 16, 8)
};
struct sceGsFrame : GsReg64 {
  GSREG_FIELD(FBP, 0, 9) GSREG_FIELD(FBW, 16, 6) GSREG_FIELD(PSM, 24, 6) GSREG_FIELD(FBMSK, 32, 32)
};
struct sceGsZbuf : GsReg64 {
  GSREG_FIELD(ZBP, 0, 9) GSREG_FIELD(PSM, 24, 4) GSREG_FIELD(ZMSK, 32, 1)
};
struct sceGsXyoffset : GsReg64 {
  GSREG_FIELD(OFX, 0, 16) GSREG_FIELD(OFY, 32, 16)
};
struct sceGsScissor : GsReg64 {
  GSREG_FIELD(SCAX0, 0, 11) GSREG_FIELD(SCAX1, 16, 11) GSREG_FIELD(SCAY0, 32, 11)
  GSREG_FIELD(SCAY1, 48, 11)
};
struct sceGsPrmodecont : GsReg64 { GSREG_FIELD(AC, 0, 1) };
struct sceGsColclamp : GsReg64 { GSREG_FIELD(CLAMP, 0, 1) };
struct sceGsDthe : GsReg64 { GSREG_FIELD(DTHE, 0, 1) };
struct sceGsTest : GsReg64 {
  GSREG_FIELD(ATE, 0, 1) GSREG_FIELD(ATST, 1, 3) GSREG_FIELD(AREF, 4, 8) GSREG_FIELD(AFAIL, 12, 2)
  GSREG_FIELD(DATE, 14, 1) GSREG_FIELD(DATM, 15, 1) GSREG_FIELD(ZTE, 16, 1) GSREG_FIELD(ZTST, 17, 2)
};
struct sceGsPrim : GsReg64 {
  GSREG_FIELD(PRIM, 0, 3) GSREG_FIELD(IIP, 3, 1) GSREG_FIELD(TME, 4, 1) GSREG_FIELD(FGE, 5, 1)
  GSREG_FIELD(ABE, 6, 1) GSREG_FIELD(AA1, 7, 1) GSREG_FIELD(FST, 8, 1) GSREG_FIELD(CTXT, 9, 1)
  GSREG_FIELD(FIX, 10, 1)
};
struct sceGsRgbaq : GsReg64 {
  GSREG_FIELD(R, 0, 8) GSREG_FIELD(G, 8, 8) GSREG_FIELD(B, 16, 8) GSREG_FIELD(A, 24, 8)
  GSREG_FIELD(Q, 32, 32)
};
struct sceGsXyz : GsReg64 {
  GSREG_FIELD(X, 0, 16) GSREG_FIELD(Y, 16, 16) GSREG_FIELD(Z, 32, 32)
};
// Texture and blending registers of a drawing context.
struct sceGsTex0 : GsReg64 {
  GSREG_FIELD(TBP0, 0, 14) GSREG_FIELD(TBW, 14, 6) GSREG_FIELD(PSM, 20, 6) GSREG_FIELD(TW, 26, 4)
  GSREG_FIELD(TH, 30, 4) GSREG_FIELD(TCC, 34, 1) GSREG_FIELD(TFX, 35, 2) GSREG_FIELD(CBP, 37, 14)
  GSREG_FIELD(CPSM, 51, 4) GSREG_FIELD(CSM, 55, 1) GSREG_FIELD(CSA, 56, 5) GSREG_FIELD(CLD, 61, 3)
};
struct sceGsTex1 : GsReg64 {
  GSREG_FIELD(LCM, 0, 1) GSREG_FIELD(MXL, 2, 3) GSREG_FIELD(MMAG, 5, 1) GSREG_FIELD(MMIN, 6, 3)
  GSREG_FIELD(MTBA, 9, 1) GSREG_FIELD(L, 19, 2) GSREG_FIELD(K, 32, 12)
};
struct sceGsClamp : GsReg64 {
  GSREG_FIELD(WMS, 0, 2) GSREG_FIELD(WMT, 2, 2) GSREG_FIELD(MINU, 4, 10) GSREG_FIELD(MAXU, 14, 10)
  GSREG_FIELD(MINV, 24, 10) GSREG_FIELD(MAXV, 34, 10)
};
struct sceGsAlpha : GsReg64 {
  GSREG_FIELD(A, 0, 2) GSREG_FIELD(B, 2, 2) GSREG_FIELD(C, 4, 2) GSREG_FIELD(D, 6, 2)
  GSREG_FIELD(FIX, 32, 8)
};
#undef GSREG_FIELD

// The GIF tag that opens a draw environment packet (PACKED, A+D).
struct sceGifTag {
  u64 lo = 0;
  u64 hi = 0;
  constexpr u32 NLOOP() const { return static_cast<u32>(lo & 0x7FFF); }
  constexpr u32 EOP() const { return static_cast<u32>((lo >> 15) & 1); }
  constexpr u32 NREG() const { return static_cast<u32>((lo >> 60) & 0xF); }
  constexpr u32 FLG() const { return static_cast<u32>((lo >> 58) & 3); }
};

// Display environment: the privileged registers of read circuit 2 and the output mode.
struct sceGsDispEnv {
  sceGsPmode pmode;
  sceGsSmode2 smode2;
  sceGsDispfb dispfb;
  sceGsDisplay display;
  sceGsBgcolor bgcolor;
};

// Draw environment of context 1: eight A+D pairs (value, register address).
struct sceGsDrawEnv1 {
  sceGsFrame frame1; u64 frame1addr;
  sceGsZbuf zbuf1; u64 zbuf1addr;
  sceGsXyoffset xyoffset1; u64 xyoffset1addr;
  sceGsScissor scissor1; u64 scissor1addr;
  sceGsPrmodecont prmodecont; u64 prmodecontaddr;
  sceGsColclamp colclamp; u64 colclampaddr;
  sceGsDthe dthe; u64 dtheaddr;
  sceGsTest test1; u64 test1addr;
};

// Clear packet: a sprite over the whole buffer with Z test ALWAYS, then the draw test again.
struct sceGsClear {
  sceGsTest testa; u64 testaaddr;
  sceGsPrim prim; u64 primaddr;
  sceGsRgbaq rgbaq; u64 rgbaqaddr;
  sceGsXyz xyz2a; u64 xyz2aaddr;
  sceGsXyz xyz2b; u64 xyz2baddr;
  sceGsTest testb; u64 testbaddr;
};

// Double-buffer record: two display environments and, per buffer, a GIF tag with the draw
// environment and clear packet that follow it.
struct alignas(16) sceGsDBuff {
  sceGsDispEnv disp[2];
  sceGifTag giftag0;
  sceGsDrawEnv1 draw0;
  sceGsClear clear0;
  sceGifTag giftag1;
  sceGsDrawEnv1 draw1;
  sceGsClear clear1;
};
static_assert(sizeof(sceGsDispEnv) == 40);
static_assert(offsetof(sceGsDispEnv, display) == 24);
static_assert(sizeof(sceGsDrawEnv1) == 128);
static_assert(offsetof(sceGsDrawEnv1, xyoffset1) == 32);
static_assert(offsetof(sceGsDrawEnv1, test1) == 112);
static_assert(sizeof(sceGsClear) == 96);
static_assert(offsetof(sceGsClear, rgbaq) == 32);
static_assert(offsetof(sceGsClear, xyz2a) == 48);
static_assert(sizeof(sceGsDBuff) == 560);
static_assert(offsetof(sceGsDBuff, giftag0) == 80);
static_assert(offsetof(sceGsDBuff, draw0) == 96);
static_assert(offsetof(sceGsDBuff, clear0) == 224);
static_assert(offsetof(sceGsDBuff, giftag1) == 320);
static_assert(offsetof(sceGsDBuff, draw1) == 336);
static_assert(offsetof(sceGsDBuff, clear1) == 464);

// Arguments of sceGsResetGraph and sceGsSetDefDBuff.
enum : short {
  SCE_GS_INIT_RESET = 0, SCE_GS_INIT_DRAW_RESET = 1,
  SCE_GS_NOINTERLACE = 0, SCE_GS_INTERLACE = 1,
  SCE_GS_NTSC = 2, SCE_GS_PAL = 3,
  SCE_GS_FIELD = 0, SCE_GS_FRAME = 1,
  SCE_GS_ZNOUSE = 0, SCE_GS_ZALWAYS = 1, SCE_GS_ZGEQUAL = 2, SCE_GS_ZGREATER = 3,
  SCE_GS_NOCLEAR = 0, SCE_GS_CLEAR = 1,
};
enum : short {
  SCE_GS_PSMCT32 = 0x00, SCE_GS_PSMCT24 = 0x01, SCE_GS_PSMCT16 = 0x02, SCE_GS_PSMCT16S = 0x0A,
  SCE_GS_PSMZ32 = 0x30, SCE_GS_PSMZ24 = 0x31, SCE_GS_PSMZ16 = 0x32, SCE_GS_PSMZ16S = 0x3A,
};

// A host-to-local transfer: the GIF packet that sets BITBLTBUF, TRXPOS, TRXREG and TRXDIR, then
// the IMAGE tag of the pixels that follow it.
struct alignas(16) sceGsLoadImage {
  sceGifTag giftag0;
  u64 bitbltbuf, bitbltbufaddr;
  u64 trxpos, trxposaddr;
  u64 trxreg, trxregaddr;
  u64 trxdir, trxdiraddr;
  sceGifTag giftag1;
};
static_assert(sizeof(sceGsLoadImage) == 96);

// Fills a transfer of w x h pixels of format psm to (x, y) of the buffer at block dbp, width dbw.
// Returns the record's size in quadwords.
int sceGsSetDefLoadImage(sceGsLoadImage* lp, short dbp, short dbw, short dpsm, short x, short y, short w,
                         short h);
// Sends the record and then the pixels on GIF DMA channel 2 (normal mode). The caller waits for
// the channel's STR bit to clear before the pixels may change.
int sceGsExecLoadImage(sceGsLoadImage* lp, u128* srcaddr);

// Resets the GS and sets the output mode (interlace, video mode, field or frame rendering).
void sceGsResetGraph(short mode, short inter, short omode, short ffmode);
// Lays out two frame buffers of w x h and a Z buffer from the bottom of GS memory and fills
// the record: buffer 0 is shown while buffer 1 is drawn (id 0), and the other way round (id 1).
void sceGsSetDefDBuff(sceGsDBuff* dp, short psm, short w, short h, short ztest, short zpsm,
                      short clear);
// Offsets a draw environment so that (centerx, centery) is the buffer centre; a non-zero
// halfoff moves the picture down by half a line (the odd field of an interlaced frame).
void sceGsSetHalfOffset(sceGsDrawEnv1* draw, short centerx, short centery, short halfoff);
// Shows buffer id & 1 and sends the other buffer's draw environment (and clear) to the GS.
int sceGsSwapDBuff(sceGsDBuff* dp, int id);
// Waits for the next v-blank; returns the field now shown (0 even, 1 odd).
int sceGsSyncV(int mode);
// Installs the v-blank start handler (null removes it); returns the previous one.
using sceGsVSyncHandler = int (*)(int);
sceGsVSyncHandler sceGsSyncVCallback(sceGsVSyncHandler func);
// Stops and resets the GS paths (VIF1, GIF).
void sceGsResetPath();
// Stops and resets the DMA controller.
int sceDmaReset(int mode);

namespace gs {
// Output mode as set by sceGsResetGraph (read by the default display environments).
struct GraphMode {
  short inter;
  short omode;
  short ffmode;
};
GraphMode CurrentGraphMode();
}  // namespace gs
