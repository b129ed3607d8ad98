// GS register words: every general and privileged register, and the GIF tag, as small
// structs with named field accessors. All bit decoding of GS words lives here.
#pragma once
#include <cstring>

#include "ee/types.h"

namespace gs {

// Extracts `n` bits of `v` starting at bit `lo`.
constexpr u32 Field(u64 v, u32 lo, u32 n) { return static_cast<u32>((v >> lo) & ((u64{1} << n) - 1)); }
inline f32 FloatBits(u32 v) {
  f32 f;
  // Copying the bytes keeps the bit pattern and avoids the undefined behaviour of reading a u32
  // through an f32 pointer: 0x3f800000 becomes 1.0, where a cast would give 1065353216.0.
  std::memcpy(&f, &v, 4);
  return f;
}

// General register addresses (the A+D address space).
enum Reg : u32 {
  // Where a register exists once per drawing context, the _2 address is the _1 address plus one,
  // so adding PRIM's CTXT bit selects the right one: FRAME_1 (0x4c) + 1 is FRAME_2.
  PRIM = 0x00, RGBAQ = 0x01, ST = 0x02, UV = 0x03, XYZF2 = 0x04, XYZ2 = 0x05, TEX0_1 = 0x06, TEX0_2 = 0x07,
  CLAMP_1 = 0x08, CLAMP_2 = 0x09, FOG = 0x0a, XYZF3 = 0x0c, XYZ3 = 0x0d, TEX1_1 = 0x14, TEX1_2 = 0x15,
  TEX2_1 = 0x16, TEX2_2 = 0x17, XYOFFSET_1 = 0x18, XYOFFSET_2 = 0x19, PRMODECONT = 0x1a, PRMODE = 0x1b,
  TEXCLUT = 0x1c, SCANMSK = 0x22, MIPTBP1_1 = 0x34, MIPTBP1_2 = 0x35, MIPTBP2_1 = 0x36, MIPTBP2_2 = 0x37,
  TEXA = 0x3b, FOGCOL = 0x3d, TEXFLUSH = 0x3f, SCISSOR_1 = 0x40, SCISSOR_2 = 0x41, ALPHA_1 = 0x42,
  ALPHA_2 = 0x43, DIMX = 0x44, DTHE = 0x45, COLCLAMP = 0x46, TEST_1 = 0x47, TEST_2 = 0x48, PABE = 0x49,
  FBA_1 = 0x4a, FBA_2 = 0x4b, FRAME_1 = 0x4c, FRAME_2 = 0x4d, ZBUF_1 = 0x4e, ZBUF_2 = 0x4f,
  BITBLTBUF = 0x50, TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53, HWREG = 0x54, SIGNAL = 0x60, FINISH = 0x61,
  LABEL = 0x62,
};
// Sizes State::regs, so an index into that array must stay below 0x64; the highest address named
// above is LABEL at 0x62.
constexpr u32 kRegCount = 0x64;

// Pixel storage modes.
enum Psm : u32 {
  // The depth modes all have bits 0x30 set, which ZbufReg::PSM relies on. PSMT8H, PSMT4HL and
  // PSMT4HH keep their texels in the top byte of a 32-bit word, so they can share memory with
  // 24-bit pixels.
  PSMCT32 = 0x00, PSMCT24 = 0x01, PSMCT16 = 0x02, PSMCT16S = 0x0a, PSMT8 = 0x13, PSMT4 = 0x14, PSMT8H = 0x1b,
  PSMT4HL = 0x24, PSMT4HH = 0x2c, PSMZ32 = 0x30, PSMZ24 = 0x31, PSMZ16 = 0x32, PSMZ16S = 0x3a,
};

// Primitive types of PRIM.
enum PrimType : u32 { kPoint = 0, kLine = 1, kLineStrip = 2, kTriangle = 3, kTriStrip = 4, kTriFan = 5, kSprite = 6 };

struct PrimReg {  // PRIM and PRMODE (PRMODE has no type field)
  u64 v;
  u32 Type() const { return Field(v, 0, 3); }
  bool IIP() const { return Field(v, 3, 1); }
  bool TME() const { return Field(v, 4, 1); }
  bool FGE() const { return Field(v, 5, 1); }
  bool ABE() const { return Field(v, 6, 1); }
  bool AA1() const { return Field(v, 7, 1); }
  bool FST() const { return Field(v, 8, 1); }
  u32 CTXT() const { return Field(v, 9, 1); }
  bool FIX() const { return Field(v, 10, 1); }
};
struct RgbaqReg {
  u64 v;
  u32 R() const { return Field(v, 0, 8); }
  u32 G() const { return Field(v, 8, 8); }
  u32 B() const { return Field(v, 16, 8); }
  u32 A() const { return Field(v, 24, 8); }
  f32 Q() const { return FloatBits(Field(v, 32, 32)); }
};
struct StReg {
  u64 v;
  f32 S() const { return FloatBits(Field(v, 0, 32)); }
  f32 T() const { return FloatBits(Field(v, 32, 32)); }
};
struct UvReg {
  u64 v;
  u32 U() const { return Field(v, 0, 14); }  // 10.4 texel units
  u32 V() const { return Field(v, 16, 14); }
};
// The two layouts overlap: F is the top byte of the 32-bit Z. With 0x12345678 in the high word,
// XYZ2 reads Z as 0x12345678, while XYZF2 reads Z24 as 0x345678 and F as 0x12. The register
// address decides which accessors apply.
struct XyzReg {  // XYZ2/XYZ3 (32-bit Z) and XYZF2/XYZF3 (24-bit Z and fog)
  u64 v;
  u32 X() const { return Field(v, 0, 16); }  // 12.4 primitive coordinates
  u32 Y() const { return Field(v, 16, 16); }
  u32 Z() const { return Field(v, 32, 32); }
  u32 Z24() const { return Field(v, 32, 24); }
  u32 F() const { return Field(v, 56, 8); }
};
struct FogReg {
  u64 v;
  u32 F() const { return Field(v, 56, 8); }
};
struct Tex0Reg {
  u64 v;
  u32 TBP0() const { return Field(v, 0, 14); }
  u32 TBW() const { return Field(v, 14, 6); }
  u32 PSM() const { return Field(v, 20, 6); }
  u32 TW() const { return Field(v, 26, 4); }
  // Occupies bits 30 to 33 and so crosses the 32-bit halves; it has to be taken from the whole
  // 64-bit word. TW and TH are log2 sizes: 8 means 256 texels.
  u32 TH() const { return Field(v, 30, 4); }
  bool TCC() const { return Field(v, 34, 1); }
  u32 TFX() const { return Field(v, 35, 2); }
  u32 CBP() const { return Field(v, 37, 14); }
  u32 CPSM() const { return Field(v, 51, 4); }
  u32 CSM() const { return Field(v, 55, 1); }
  u32 CSA() const { return Field(v, 56, 5); }
  u32 CLD() const { return Field(v, 61, 3); }
};
// TEX2 carries the PSM and CLUT fields of TEX0 (bits 20-25 and 37-63).
constexpr u64 kTex2Mask = (u64{0x3f} << 20) | (~u64{0} << 37);
enum TexFunc : u32 { kModulate = 0, kDecal = 1, kHighlight = 2, kHighlight2 = 3 };
struct ClampReg {
  u64 v;
  u32 WMS() const { return Field(v, 0, 2); }
  u32 WMT() const { return Field(v, 2, 2); }
  // The meaning of the MIN and MAX fields follows the wrap mode. Region clamp takes them as the
  // lowest and highest texel; region repeat takes MIN as an AND mask and MAX as an OR value, so u
  // = 50 with MINU 15 and MAXU 32 gives (50 & 15) | 32 = 34.
  u32 MINU() const { return Field(v, 4, 10); }
  u32 MAXU() const { return Field(v, 14, 10); }
  u32 MINV() const { return Field(v, 24, 10); }
  u32 MAXV() const { return Field(v, 34, 10); }
};
enum WrapMode : u32 { kRepeat = 0, kClamp = 1, kRegionClamp = 2, kRegionRepeat = 3 };
struct Tex1Reg {
  u64 v;
  u32 LCM() const { return Field(v, 0, 1); }
  u32 MXL() const { return Field(v, 2, 3); }
  u32 MMAG() const { return Field(v, 5, 1); }
  u32 MMIN() const { return Field(v, 6, 3); }
  u32 MTBA() const { return Field(v, 9, 1); }
  u32 L() const { return Field(v, 19, 2); }
  // Shifting the 12-bit field up to bit 31 and back down copies its sign bit: 0xff0 becomes -16,
  // and dividing by 16 gives -1.0.
  f32 K() const { return static_cast<f32>(static_cast<s32>(Field(v, 32, 12) << 20) >> 20) / 16.0f; }  // signed 7.4
};
// MMAG is one bit wide and can hold just the first two values; MMIN is three bits and can hold
// them all. Values from 2 up use mipmaps.
enum Filter : u32 {
  kNearest = 0, kLinear = 1, kNearestMipNearest = 2, kNearestMipLinear = 3, kLinearMipNearest = 4,
  kLinearMipLinear = 5,
};
struct XyOffsetReg {
  u64 v;
  // Same 12.4 units as the vertex X it is subtracted from: X 0x7010 with OFX 0x7000 leaves 0x10,
  // one pixel into the window.
  u32 OFX() const { return Field(v, 0, 16); }
  u32 OFY() const { return Field(v, 32, 16); }
};
struct TexClutReg {
  u64 v;
  u32 CBW() const { return Field(v, 0, 6); }
  u32 COU() const { return Field(v, 6, 6); }
  u32 COV() const { return Field(v, 12, 10); }
};
struct MipTbpReg {  // MIPTBP1 (levels 1-3) and MIPTBP2 (levels 4-6)
  u64 v;
  // Each level takes 20 bits, and i is 0 to 2 within the register, not the mip level: level 5 is i
  // = 1 of MIPTBP2. An i of 3 would run past the last level's fields.
  u32 TBP(u32 i) const { return Field(v, 20 * i, 14); }
  u32 TBW(u32 i) const { return Field(v, 20 * i + 14, 6); }
};
struct TexaReg {
  u64 v;
  u32 TA0() const { return Field(v, 0, 8); }
  bool AEM() const { return Field(v, 15, 1); }
  u32 TA1() const { return Field(v, 32, 8); }
};
struct FogColReg {
  u64 v;
  u32 FCR() const { return Field(v, 0, 8); }
  u32 FCG() const { return Field(v, 8, 8); }
  u32 FCB() const { return Field(v, 16, 8); }
};
struct ScissorReg {
  u64 v;
  // Both ends of each range are inclusive, so a 640-pixel-wide window is 0 to 639.
  u32 SCAX0() const { return Field(v, 0, 11); }
  u32 SCAX1() const { return Field(v, 16, 11); }
  u32 SCAY0() const { return Field(v, 32, 11); }
  u32 SCAY1() const { return Field(v, 48, 11); }
};
// Blending computes (A - B) * C / 128 + D. The word 0x44 selects A = Cs, B = Cd, C = As, D = Cd,
// the usual source-over mix, where an alpha of 0x80 counts as 1.0.
struct AlphaReg {
  u64 v;
  u32 A() const { return Field(v, 0, 2); }  // 0 Cs, 1 Cd, 2 zero
  u32 B() const { return Field(v, 2, 2); }
  u32 C() const { return Field(v, 4, 2); }  // 0 As, 1 Ad, 2 FIX
  u32 D() const { return Field(v, 6, 2); }
  u32 FIX() const { return Field(v, 32, 8); }
};
struct DimxReg {
  u64 v;
  // Entries sit four bits apart but use three, sign-extended to -4 to 3: row 1, column 2 starts at
  // bit 24, and a stored 7 reads as -1.
  s32 DM(u32 row, u32 col) const { return static_cast<s32>(Field(v, row * 16 + col * 4, 3) << 29) >> 29; }
};
struct TestReg {
  u64 v;
  bool ATE() const { return Field(v, 0, 1); }
  u32 ATST() const { return Field(v, 1, 3); }
  u32 AREF() const { return Field(v, 4, 8); }
  u32 AFAIL() const { return Field(v, 12, 2); }
  bool DATE() const { return Field(v, 14, 1); }
  u32 DATM() const { return Field(v, 15, 1); }
  bool ZTE() const { return Field(v, 16, 1); }
  u32 ZTST() const { return Field(v, 17, 2); }
};
enum AlphaTest : u32 { kNever = 0, kAlways = 1, kLess = 2, kLequal = 3, kEqual = 4, kGequal = 5, kGreater = 6, kNotequal = 7 };
enum AlphaFail : u32 { kKeep = 0, kFbOnly = 1, kZbOnly = 2, kRgbOnly = 3 };
enum DepthTest : u32 { kZNever = 0, kZAlways = 1, kZGequal = 2, kZGreater = 3 };
struct FrameReg {
  u64 v;
  // A page is 8 KB, or 32 blocks, so this must be multiplied by 32 before it serves as the bp
  // argument of ElementAddress or ReadPixel.
  u32 FBP() const { return Field(v, 0, 9); }  // in pages (2048 words)
  u32 FBW() const { return Field(v, 16, 6); }
  u32 PSM() const { return Field(v, 24, 6); }
  u32 FBMSK() const { return Field(v, 32, 32); }
};
struct ZbufReg {
  u64 v;
  u32 ZBP() const { return Field(v, 0, 9); }
  // The register stores the low four bits of the mode; OR-ing 0x30 restores the Psm value, so a
  // stored 0xa becomes PSMZ16S (0x3a).
  u32 PSM() const { return Field(v, 24, 4) | 0x30; }
  bool ZMSK() const { return Field(v, 32, 1); }
};
struct BitbltbufReg {
  u64 v;
  // Counted in 256-byte blocks, unlike the page units of FRAME and ZBUF; 14 bits reach all 4 MB.
  u32 SBP() const { return Field(v, 0, 14); }
  u32 SBW() const { return Field(v, 16, 6); }
  u32 SPSM() const { return Field(v, 24, 6); }
  u32 DBP() const { return Field(v, 32, 14); }
  u32 DBW() const { return Field(v, 48, 6); }
  u32 DPSM() const { return Field(v, 56, 6); }
};
struct TrxposReg {
  u64 v;
  u32 SSAX() const { return Field(v, 0, 11); }
  u32 SSAY() const { return Field(v, 16, 11); }
  u32 DSAX() const { return Field(v, 32, 11); }
  u32 DSAY() const { return Field(v, 48, 11); }
  u32 DIR() const { return Field(v, 59, 2); }
};
struct TrxregReg {
  u64 v;
  // One bit wider than the TRXPOS coordinates, so that a full 2048-pixel size fits.
  u32 RRW() const { return Field(v, 0, 12); }
  u32 RRH() const { return Field(v, 32, 12); }
};
struct SignalReg {  // SIGNAL and LABEL
  u64 v;
  u32 ID() const { return Field(v, 0, 32); }
  // Bits set here are the ones ID replaces in the stored id: an old 0x1234 with ID and IDMSK both
  // 0x00ff becomes 0x12ff.
  u32 IDMSK() const { return Field(v, 32, 32); }
};

// Privileged registers.
struct PmodeReg {
  u64 v;
  bool EN1() const { return Field(v, 0, 1); }
  bool EN2() const { return Field(v, 1, 1); }
  u32 MMOD() const { return Field(v, 5, 1); }
  u32 AMOD() const { return Field(v, 6, 1); }
  u32 SLBG() const { return Field(v, 7, 1); }
  u32 ALP() const { return Field(v, 8, 8); }
};
struct Smode2Reg {
  u64 v;
  bool INT() const { return Field(v, 0, 1); }
  bool FFMD() const { return Field(v, 1, 1); }
  u32 DPMS() const { return Field(v, 2, 2); }
};
struct DispfbReg {
  u64 v;
  u32 FBP() const { return Field(v, 0, 9); }
  // Packed right after FBP, unlike FRAME's width at bit 16, so a FRAME word cannot be reused as a
  // DISPFB word.
  u32 FBW() const { return Field(v, 9, 6); }
  u32 PSM() const { return Field(v, 15, 5); }
  u32 DBX() const { return Field(v, 32, 11); }
  u32 DBY() const { return Field(v, 43, 11); }
};
struct DisplayReg {
  u64 v;
  u32 DX() const { return Field(v, 0, 12); }
  u32 DY() const { return Field(v, 12, 11); }
  u32 MAGH() const { return Field(v, 23, 4); }
  u32 MAGV() const { return Field(v, 27, 2); }
  // DW, DH and the magnifications are stored minus one, with DW in video clocks: DW 2559 with MAGH
  // 3 shows 2560 / 4 = 640 pixels.
  u32 DW() const { return Field(v, 32, 12); }
  u32 DH() const { return Field(v, 44, 11); }
};
struct BgcolorReg {
  u64 v;
  u32 R() const { return Field(v, 0, 8); }
  u32 G() const { return Field(v, 8, 8); }
  u32 B() const { return Field(v, 16, 8); }
};
// CSR event bits (write 1 to clear) and status fields.
enum CsrBit : u64 {
  // Each of the five event bits lies eight below its IMR mask bit, so an event shifted left by 8
  // lines up with its mask: CSR_VSINT (bit 3) with IMR_VSMSK (bit 11).
  CSR_SIGNAL = 1u << 0, CSR_FINISH = 1u << 1, CSR_HSINT = 1u << 2, CSR_VSINT = 1u << 3, CSR_EDWINT = 1u << 4,
  CSR_FLUSH = 1u << 8, CSR_RESET = 1u << 9, CSR_NFIELD = 1u << 12, CSR_FIELD = 1u << 13,
};
// IMR mask bits: a set bit keeps that cause from interrupting.
enum ImrBit : u64 { IMR_SIGMSK = 1u << 8, IMR_FINISHMSK = 1u << 9, IMR_HSMSK = 1u << 10, IMR_VSMSK = 1u << 11, IMR_EDWMSK = 1u << 12 };

// The GIF tag heading every GIF packet.
struct GifTag {
  u64 lo, hi;
  u32 NLOOP() const { return Field(lo, 0, 15); }
  bool EOP() const { return Field(lo, 15, 1); }
  bool PRE() const { return Field(lo, 46, 1); }
  u64 PRIM() const { return Field(lo, 47, 11); }
  u32 FLG() const { return Field(lo, 58, 2); }
  // Sixteen does not fit in four bits, so a stored 0 stands for it.
  u32 NREG() const { u32 n = Field(lo, 60, 4); return n ? n : 16; }
  u32 REG(u32 i) const { return Field(hi, 4 * i, 4); }
};
enum GifMode : u32 { kPacked = 0, kReglist = 1, kImage = 2 };
// PACKED register descriptors that differ from plain register addresses.
enum GifDesc : u32 { kDescAD = 0x0e, kDescNop = 0x0f };

// Builds a GIF tag's two words.
constexpr u128 MakeGifTag(u32 nloop, bool eop, bool pre, u64 prim, u32 flg, u32 nreg, u64 regs) {
  // Values are masked to their field widths, so an nloop of 0x8000 would wrap to 0. An nreg of 16
  // is stored as 0, which NREG() turns back into 16. The narrow arguments widen to u64 before
  // shifting, as their fields lie above bit 31 or would otherwise be lost.
  return u128{(nloop & 0x7fff) | (u64{eop} << 15) | (u64{pre} << 46) | ((prim & 0x7ff) << 47) |
                  (u64{flg & 3} << 58) | (u64{nreg & 15} << 60),
              regs};
}

}  // namespace gs
