// Texture and palette upload chains for the store-buffer lists. Only the GIF packets are written;
// every image byte is sent by DMA REF from where it lies.
#include "veldra/vd_texture_dma.h"

#include <algorithm>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gs/gs_regs.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvTexMem.h"

namespace {

constexpr int kPsmct32 = 0, kPsmct16 = 2, kPsmt8 = 19, kPsmt4 = 20;

// Unlisted formats count as 32 bits, which is also how kPsmct32 gets its value.
u32 BitsOfPsm(int psm) {
  switch (psm) {
    case kPsmct16: return 16;
    case kPsmt8: return 8;
    case kPsmt4: return 4;
    default: return 32;
  }
}

// A source-chain tag whose VIF code 1 passes `qwc` quadwords on to the GIF (DIRECT).
void DirectTag(VD_PS2_DMADATA* p, dma::TagId id, u32 qwc, u32 addr) {
  p->ul64[0] = dma::Tag::Make(id, qwc, addr);
  // A zero first VIF code is a NOP, so DIRECT is the only code acting on the quadwords that
  // follow.
  p->ul32[2] = 0;
  // The count is ORed into the code's 16-bit immediate, so it must fit there and must equal the
  // DMA tag's own count.
  p->ul32[3] = kVifDirect | qwc;
}

// An A+D quadword holds the register data in its low half and the register address in its high
// half.
void AdWrite(VD_PS2_DMADATA* p, u32 reg, u64 data) {
  p->ul64[0] = data;
  p->ul64[1] = reg;
}

// The destination base counts 256-byte blocks and the buffer width counts 64 pixels. The format
// fills both the source and destination fields; the source base and width stay zero, as a
// host-to-local transfer does not use them.
u64 Bitbltbuf(u32 dbp, u32 dbw, u32 psm) {
  return u64{psm & 0x3F} << 24 | u64{dbp & 0x3FFF} << 32 | u64{dbw & 0x3F} << 48 | u64{psm & 0x3F} << 56;
}

// The transfer registers and the IMAGE tag; returns the quadwords written.
int WriteTransfer(VD_PS2_DMADATA* p, bool with_pos, int dbp, int dbw, int psm, int dsax, int dsay, int width,
                  int height) {
  int q = 0;
  // The count covers BITBLTBUF, TRXREG and TRXDIR, plus TRXPOS when it is written. With the two
  // GIF tags a packet is therefore 6 quadwords long with a position and 5 without.
  const u32 nreg = with_pos ? 4 : 3;
  const u128 ad = gs::MakeGifTag(nreg, false, false, 0, gs::kPacked, 1, gs::kDescAD);
  p[q].ul64[0] = ad.lo;
  p[q++].ul64[1] = ad.hi;
  if (with_pos) AdWrite(&p[q++], gs::TRXPOS, u64(dsax & 0x7FF) << 32 | u64(dsay & 0x7FF) << 48);
  AdWrite(&p[q++], gs::BITBLTBUF, Bitbltbuf(dbp, dbw, psm));
  AdWrite(&p[q++], gs::TRXREG, u64(width & 0xFFF) | u64(height & 0xFFF) << 32);
  // Writing TRXDIR starts the transfer, so the other registers must be set before it.
  AdWrite(&p[q++], gs::TRXDIR, 0);
  // The division truncates, so the image should fill whole quadwords: 128 x 64 at 8 bits gives
  // 512.
  const u32 nloop = static_cast<u32>(width) * static_cast<u32>(height) * BitsOfPsm(psm) / 128;
  const u128 image = gs::MakeGifTag(nloop, false, false, 0, gs::kImage, 0, 0);
  p[q].ul64[0] = image.lo;
  p[q++].ul64[1] = 0;
  return q;
}

// WriteTransfer puts the IMAGE tag last in the packet, so reading NLOOP back from there makes the
// REF length match what the GIF expects.
u32 ImageNloop(const VD_PS2_DMADATA* packet, int length) { return gs::GifTag{packet[length - 1].ul64[0], 0}.NLOOP(); }

// Chain writer: keeps the write pointer and the quadword count.
struct Chain {
  VD_PS2_DMADATA* p;
  int qwc = 0;

  // CNT tag, the packet `fill` writes behind it, and a REF tag to the data.
  template <class Fill>
  void Transfer(const void* data, Fill fill) {
    // The CNT tag is filled in last because its count is known only once the packet is written. A
    // 6-quadword packet takes 8 in all: CNT at p[0], the packet at p[1] to p[6], REF at p[7].
    VD_PS2_DMADATA* tag = p;
    const int n = fill(p + 1);
    DirectTag(tag, dma::kCnt, n, 0);
    DirectTag(p + 1 + n, dma::kRef, ImageNloop(p + 1, n), ee::Addr(data));
    p += n + 2;
    qwc += n + 2;
  }

  // The GIF tags of the transfers leave EOP clear; this one sets it and so ends the GIF packet.
  // TEXFLUSH makes later drawing read the new texels instead of stale texture cache contents, and
  // RET leads back to the calling chain.
  int Close() {
    DirectTag(&p[0], dma::kCnt, 2, 0);
    const u128 gif = gs::MakeGifTag(1, true, false, 0, gs::kPacked, 1, gs::kDescAD);
    p[1].ul64[0] = gif.lo;
    p[1].ul64[1] = gif.hi;
    AdWrite(&p[2], gs::TEXFLUSH, 0);
    p[3].ul64[0] = dma::Tag::Make(dma::kRet, 0);
    p[3].ul64[1] = 0;
    p += kVdTextureClosingQwc;
    qwc += kVdTextureClosingQwc;
    return qwc;
  }
};

// Upload parameters of a GS-native texture by type (bits 24-31 of Type) and pixel format.
struct TypeParam {
  u32 bits;
  // Least footprint that a non-square mip level reserves in GS memory.
  u32 page_w, page_h;
  // Smallest strip that may be sent as PSMCT32; the shifts below turn its size into PSMCT32
  // pixels.
  u32 min_w, min_h;
  u32 shift_w, shift_h;
  int psm;
  // Palette stored at the start of the data.
  u32 pal_w, pal_h;
  int pal_psm;
};

// The type is tried first and the pixel format only when no row matches, so a listed type wins
// whatever its pixel format. On failure `out` is left untouched.
bool LookUpType(u32 t, u32 c, TypeParam* out) {
  struct Row {
    // Only the first two entries are compared; the zeros are padding and match nothing.
    u8 types[6];
    TypeParam param;
  };
  static constexpr Row kRows[] = {
      {{0x62, 0x63, 0, 0, 0, 0}, {4, 128, 128, 128, 128, 1, 2, kPsmt4, 0, 0, 0}},
      {{0x66, 0x67, 0, 0, 0, 0}, {4, 128, 128, 128, 128, 1, 2, kPsmt4, 8, 2, kPsmct16}},
      {{0x68, 0x69, 0, 0, 0, 0}, {4, 128, 128, 128, 128, 1, 2, kPsmt4, 8, 2, kPsmct32}},
      {{0x64, 0x65, 0, 0, 0, 0}, {8, 128, 64, 128, 64, 1, 1, kPsmt8, 0, 0, 0}},
      {{0x6A, 0x6B, 0, 0, 0, 0}, {8, 128, 64, 128, 64, 1, 1, kPsmt8, 16, 16, kPsmct16}},
      {{0x6C, 0x6D, 0, 0, 0, 0}, {8, 128, 64, 128, 64, 1, 1, kPsmt8, 16, 16, kPsmct32}},
  };
  for (const Row& row : kRows) {
    if (t == row.types[0] || t == row.types[1]) {
      *out = row.param;
      return true;
    }
  }
  if (c == QV_PIXEL_GS16) {
    *out = {16, 64, 64, 64, 64, 0, 1, kPsmct16, 0, 0, 0};
    return true;
  }
  if (c == QV_PIXEL_GS32) {
    *out = {32, 64, 32, 2048, 2048, 0, 0, kPsmct32, 0, 0, 0};
    return true;
  }
  return false;  // 24-bit direct colour and unknown formats have no upload parameters
}

// Mip levels by base width: 8 -> 1 ... 512 and 1024 -> 7; 0 for any other width.
u32 MipLevels(u32 w) {
  for (u32 l = 1, side = 8; l <= 8; ++l, side <<= 1) {
    // 1024 stops at 7 because MIPTBP1 and MIPTBP2 have room for six levels beyond the base.
    if (w == side) return l < 8 ? l : 7;
  }
  return 0;
}

// Rounds up, despite the name: 17 becomes 32, while 32 stays 32.
u32 Round16Down(u32 bytes) { return (bytes + 15) & ~15u; }

// Equal strips (a power of two) in which a w x h image fits one IMAGE transfer each.
u32 StripCount(u32 bits, u32 w, u32 h) {
  // Halving goes on until a strip fits: an image three times the limit is still too large at one
  // half, fits at one quarter, and so gives 4 strips.
  const u32 b = Round16Down(bits * w * h / 8);
  u32 j = 0;
  while ((b >> j) > kVdTextureMaxTransferBytes) ++j;
  return 1u << j;
}

// Sends a w x h image from `data` to `tbp` in as many equal strips as one IMAGE transfer allows;
// `tbw` is the buffer width in the texture's own format.
void SendStrips(Chain& chain, const TypeParam& tp, bool page_allowed, u32 w, u32 h, u32 tbp, u32 tbw,
                const u8* data, int& k) {
  const u32 strips = StripCount(tp.bits, w, h);
  // The height must divide evenly by the strip count, or the rows left over are not sent.
  const u32 strip_h = h / strips;
  const u32 strip_bytes = strips == 1 ? Round16Down(tp.bits * w * h / 8) : tp.bits * w * strip_h / 8;
  const bool page = page_allowed && w >= tp.min_w && strip_h >= tp.min_h;
  // A 256 x 256 4-bit image has buffer width 4; as PSMCT32 it goes out as 128 x 64 with buffer
  // width 2, the same 32768 bytes.
  if (page) tbw = std::max(tbw >> tp.shift_w, 1u);
  for (u32 s = 0; s < strips; ++s) {
    chain.Transfer(data, [&](VD_PS2_DMADATA* packet) {
      const int n = page ? _vdTextureSetLoadImage(packet, tbp, tbw, kPsmct32, w >> tp.shift_w,
                                                  strip_h >> tp.shift_h, k)
                         : _vdTextureSetLoadImage(packet, tbp, tbw, tp.psm, w, strip_h, k);
      return n;
    });
    // The caller's counter runs on over strips and levels, so only the first image transfer writes
    // TRXPOS.
    ++k;
    tbp += (strip_bytes + 255) / 256;
    data += (strip_bytes + 15) & ~15u;
  }
}

}  // namespace

int _vdTextureDefLoadImage(VD_PS2_DMADATA* p, int tbp, int tbw, int psm, int dsax, int dsay, int width,
                           int height) {
  return WriteTransfer(p, true, tbp, tbw, psm, dsax, dsay, width, height);
}

// A nonzero count leaves TRXPOS out and relies on the GS keeping the zero position written
// earlier.
int _vdTextureSetLoadImage(VD_PS2_DMADATA* p, int Surface, int nSize, int BitDepth, int width, int height,
                           int count) {
  return WriteTransfer(p, count == 0, Surface, nSize, BitDepth, 0, 0, width, height);
}

// Sends the palette, if the type has one, then each level, and fills in the surface's mip
// registers. Returns the chain's quadwords, or 0 with nothing written when the type is unknown or
// a mipmapped width has no level count.
int _vdTextureSetDmaTagNormal(QVS_TEXSURFACE* surface, void* image, void* rtag, unsigned format) {
  const u32 t = surface->Type >> 24;
  const u32 c = (surface->Type >> 16) & 0xFF;
  TypeParam tp;
  if (!LookUpType(t, c, &tp)) return 0;
  const u32 levels = MipLevels(surface->nWidth);
  if (surface->MipMap && levels == 0) return 0;

  Chain chain{static_cast<VD_PS2_DMADATA*>(rtag)};
  // Any bit set in 12-15 of the format keeps the texture's own pixel format for the transfer.
  const bool page_allowed = (format & 0xF000) == 0;
  const u8* d = static_cast<const u8*>(image);
  u32 tbp = surface->pSurface;
  int k = 0;

  if (tp.pal_w) {
    chain.Transfer(d, [&](VD_PS2_DMADATA* packet) {
      return _vdTextureSetLoadImage(packet, tbp, 1, tp.pal_psm, tp.pal_w, tp.pal_h, 0);
    });
    const u32 bytes = tp.pal_w * tp.pal_h * BitsOfPsm(tp.pal_psm) / 8;
    d += bytes;
    // The image starts at the next whole block: a 16 x 16 32-bit palette is 1024 bytes, so 4
    // blocks on.
    tbp += (bytes + 255) / 256;
  }

  u32 w = surface->nWidth;
  u32 h = surface->nHeight;
  if (!surface->MipMap) {
    SendStrips(chain, tp, page_allowed, w, h, tbp, std::max(w / 64, 1u), d, k);
    surface->MipLevel = 0;
    surface->Miptbp1 = surface->Miptbp2 = 0;
    return chain.Close();
  }

  // Levels that are not present stay zero in the packed registers.
  u64 level_tbp[7] = {};
  u64 level_tbw[7] = {};
  for (u32 i = 0; i < levels; ++i) {
    level_tbp[i] = tbp;
    level_tbw[i] = std::max(w / 64, 1u);
    SendStrips(chain, tp, page_allowed, w, h, tbp, static_cast<u32>(level_tbw[i]), d, k);
    u32 fw = w, fh = h;
    // Padding applies only to GS memory, while the source data stays packed. An 8-bit 256 x 32
    // level reserves 256 x 64, or 64 blocks; a square level reserves just its own size.
    if (w < h) {
      fw = std::max(w, tp.page_w);
    } else if (h < w) {
      fw = std::max(w, tp.page_w);
      fh = std::max(h, tp.page_h);
    }
    if (i + 1 < 7) tbp += (tp.bits * fw * fh / 8 + 255) / 256;
    d += Round16Down(tp.bits * w * h / 8);
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
  surface->MipLevel = levels - 1;
  // Each level takes 20 bits, a 14-bit base and a 6-bit width, so one register holds three levels.
  auto pack = [&](int first) {
    return level_tbp[first] | level_tbw[first] << 14 | level_tbp[first + 1] << 20 | level_tbw[first + 1] << 34 |
           level_tbp[first + 2] << 40 | level_tbw[first + 2] << 54;
  };
  surface->Miptbp1 = pack(1);
  surface->Miptbp2 = pack(4);
  return chain.Close();
}

// The source holds 16-pixel-wide columns one after another, each sent to its own x position. A
// width of 40 takes 3 columns, the last reaching x = 47.
int _vdTextureSetDmaTagMacroBlock(QVS_TEXSURFACE* surface, void* image, void* rtag, unsigned format) {
  int psm;
  u32 bits;
  switch (format & 0xFF) {
    case 1: psm = kPsmct16, bits = 16; break;
    case 2: psm = kPsmct32, bits = 32; break;
    default: return 0;
  }
  Chain chain{static_cast<VD_PS2_DMADATA*>(rtag)};
  const u32 h = surface->nHeight;
  const u32 columns = (surface->nWidth + 15) / 16;
  const u32 column_bytes = Round16Down(bits * h * 16 / 8);
  const u8* d = static_cast<const u8*>(image);
  for (u32 c = 0; c < columns; ++c) {
    chain.Transfer(d, [&](VD_PS2_DMADATA* packet) {
      return _vdTextureDefLoadImage(packet, surface->pSurface, surface->nSize, psm, 16 * c, 0, 16, h);
    });
    d += column_bytes;
  }
  surface->MipLevel = 0;
  surface->Miptbp1 = surface->Miptbp2 = 0;
  return chain.Close();
}

int _vdTextureSetPaletteDmaTagData(unsigned format, int count, void* palette, void* rtag) {
  int psm;
  switch (format) {
    case 9: psm = kPsmct32; break;
    case 8: psm = kPsmct16; break;
    default: return 0;
  }
  Chain chain{static_cast<VD_PS2_DMADATA*>(rtag)};
  // Any count other than 16 is sent as a full 16 x 16 palette.
  const int w = count == 16 ? 8 : 16;
  const int h = count == 16 ? 2 : 16;
  int n = 0;
  chain.Transfer(palette, [&](VD_PS2_DMADATA* packet) {
    return n = _vdTextureSetLoadImage(packet, qvGetPaletteAddr() / 256, 1, psm, w, h, 0);
  });
  chain.Close();
  // Beyond the packet come CNT, REF and the four closing quadwords: 6 + 6 = 12.
  return n + 6;
}

// An upper bound for sizing the chain's memory: every transfer is counted with the longer packet,
// and a palette is counted even when there is none. The strip and level counts must stay in step
// with those of _vdTextureSetDmaTagNormal.
int _vdTextureChainMaxQwc(const QVS_TEXSURFACE* surface, unsigned format) {
  constexpr int kTransferQwc = 8;  // CNT, the longer packet, REF
  if ((format & 0xF000) == 0x3000) {
    return kTransferQwc * static_cast<int>((surface->nWidth + 15) / 16) + kVdTextureClosingQwc;
  }
  TypeParam tp;
  if (!LookUpType(surface->Type >> 24, (surface->Type >> 16) & 0xFF, &tp)) return 0;
  const u32 levels = surface->MipMap ? MipLevels(surface->nWidth) : 1;
  int qwc = kTransferQwc + kVdTextureClosingQwc;  // the palette transfer, when there is one
  u32 w = surface->nWidth, h = surface->nHeight;
  for (u32 i = 0; i < levels; ++i) {
    qwc += kTransferQwc * static_cast<int>(StripCount(tp.bits, w, h));
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
  return qwc;
}
