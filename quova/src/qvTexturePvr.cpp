// Texture file header (GBIX and PVRT chunks) and the conversion of a source texture into a
// GS-ready texture file: converter chosen by layout and pixel format, GS-native type and header
// written in front of the image, optional halving, and the swizzle for 32-bit upload.
// Texture files are outside input: sizes, shapes and the source length are checked before any
// converter runs.
#include <cstring>

#include "quova/qv_texture.h"
#include "quova/sy.h"
#include "quova/xemal2.h"
#include "quova/xm_texture.h"

namespace {

constexpr u32 kChunkSize = 16;

// GS pixel storage modes of the converted image.
constexpr s32 kPsmCt32 = 0;
constexpr s32 kPsmCt16 = 2;
constexpr s32 kPsmT8 = 0x13;
constexpr s32 kPsmT4 = 0x14;

u32 Word(const signed char* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

void PresetGbix(QVS_GBIXHEADER* g) {
  std::memset(g, 0, sizeof(*g));
  std::memcpy(g->gbix, "GBIX", 4);
  g->next = 8;
}

void PresetPvrt(QVS_PVRTHEADER* p) {
  std::memset(p, 0, sizeof(*p));
  std::memcpy(p->pvrm, "PVRT", 4);
}

bool PowerOfTwoSize(u32 v) { return v >= 1 && v <= 1024 && (v & (v - 1)) == 0; }

bool Mipmapped(u32 layout) {
  return layout == QV_LAYOUT_TWIDDLED_MM || layout == QV_LAYOUT_TWIDDLED_MM2 || layout == QV_LAYOUT_VQ_MM ||
         layout == QV_LAYOUT_SMALL_VQ_MM || layout == QV_LAYOUT_PALETTE4_MM || layout == QV_LAYOUT_PALETTE8_MM;
}

// Layouts whose decoders take the width for both sides.
bool SquareOnly(u32 layout) {
  return Mipmapped(layout) || layout == QV_LAYOUT_TWIDDLED || layout == QV_LAYOUT_VQ ||
         layout == QV_LAYOUT_SMALL_VQ;
}

bool Palettised(u32 layout) { return layout >= QV_LAYOUT_PALETTE4 && layout <= QV_LAYOUT_PALETTE8_MM; }

bool DirectLayout(u32 layout) {
  switch (layout) {
    case QV_LAYOUT_TWIDDLED: case QV_LAYOUT_TWIDDLED_MM: case QV_LAYOUT_TWIDDLED_MM2: case QV_LAYOUT_VQ:
    case QV_LAYOUT_VQ_MM: case QV_LAYOUT_SMALL_VQ: case QV_LAYOUT_SMALL_VQ_MM: case QV_LAYOUT_RECTANGLE:
    case QV_LAYOUT_STRIDE: case QV_LAYOUT_TWIDDLED_RECT:
      return true;
    default:
      return false;
  }
}

// Sum over a source mipmap chain of levels 1x1 ... w x w.
template <class LevelBytes>
u64 ChainBytes(u32 w, LevelBytes level) {
  u64 sum = 0;
  u32 k = 0;
  for (u32 wl = 1; wl <= w; wl *= 2, ++k) sum += level(wl, k);
  return sum;
}

// Whether the texture's size is one its layout's converter can write inside the GS image:
// powers of two up to 1024 (twiddle decoding has 10 bits per axis), square where the decoder
// uses the width for both sides, mipmap chains that keep at least one GS level, and 2x2 units
// where texels are converted in pairs or blocks.
bool SizeAccepted(u32 layout, u32 pf, u32 w, u32 h) {
  if (!PowerOfTwoSize(w) || !PowerOfTwoSize(h)) return false;
  if (SquareOnly(layout) && w != h) return false;
  if (Mipmapped(layout) && w < 8) return false;
  const u32 side = w < h ? w : h;
  if ((layout == QV_LAYOUT_PALETTE4 || layout == QV_LAYOUT_VQ || layout == QV_LAYOUT_SMALL_VQ) && side < 2) return false;
  if (!Palettised(layout) && pf == QV_PIXEL_YUV422 && side < 2) return false;
  return true;
}

}  // namespace

u32 qvCalcSourceTextureSize(u32 nWidth, u32 nHeight, u32 nTextureType) {
  const u64 wh = u64{nWidth} * nHeight;
  const u32 w = nWidth;
  u64 size = 0;
  switch (qvTexLayout(nTextureType)) {
    case QV_LAYOUT_TWIDDLED: case QV_LAYOUT_RECTANGLE: case QV_LAYOUT_STRIDE: case QV_LAYOUT_TWIDDLED_RECT:
      size = wh * 2;
      break;
    case QV_LAYOUT_TWIDDLED_MM:
    case QV_LAYOUT_TWIDDLED_MM2:
      size = (qvTexLayout(nTextureType) == QV_LAYOUT_TWIDDLED_MM ? 2 : 6) +
             ChainBytes(w, [](u32 wl, u32) { return u64{wl} * wl * 2; });
      break;
    case QV_LAYOUT_VQ: size = 2048 + u64{w / 2} * (w / 2); break;
    case QV_LAYOUT_SMALL_VQ: size = xmSmallVQCodebookSize(w, false) + u64{w / 2} * (w / 2); break;
    case QV_LAYOUT_VQ_MM:
    case QV_LAYOUT_SMALL_VQ_MM: {
      const u64 book = qvTexLayout(nTextureType) == QV_LAYOUT_VQ_MM ? 2048 : xmSmallVQCodebookSize(w, true);
      size = book + ChainBytes(w, [](u32, u32 k) { return u64{k < 11 ? VQ_INDEX_SIZE[k] : 0}; });
      break;
    }
    case QV_LAYOUT_PALETTE4: size = wh / 2; break;
    case QV_LAYOUT_PALETTE4_MM:
      size = 1 + ChainBytes(w, [](u32 wl, u32) { return wl == 1 ? u64{1} : u64{wl} * wl / 2; });
      break;
    case QV_LAYOUT_PALETTE8: size = wh; break;
    case QV_LAYOUT_PALETTE8_MM: size = 3 + ChainBytes(w, [](u32 wl, u32) { return u64{wl} * wl; }); break;
    default: return 0;
  }
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
}

signed char* qvLoadGbixPvrHeader(QVS_GBIXHEADER* gbixdata, QVS_PVRTHEADER* pvrdata, signed char* pTexture,
                                 u32 nSize) {
  if (!pTexture) return nullptr;
  for (u32 at = 0; at + kChunkSize <= nSize; at += kChunkSize) {
    signed char* chunk = pTexture + at;
    const u32 tag = Word(chunk);
    if (tag == QV_TAG_PVRT) {
      std::memcpy(pvrdata, chunk, kChunkSize);
      return chunk + kChunkSize;
    }
    if (tag != QV_TAG_GBIX) return nullptr;
    std::memcpy(gbixdata, chunk, kChunkSize);  // the last GBIX chunk wins
  }
  return nullptr;  // ran out of data before a PVRT chunk
}

int qvChangePvrPS2Tex(signed char* dst, signed char* src, QVS_PVRHEADERDATA* spvrh, u32 nSrcSize) {
  if (!src) return -1;
  QVS_GBIXHEADER gbix;
  QVS_PVRTHEADER pvr;
  PresetGbix(&gbix);
  PresetPvrt(&pvr);
  signed char* image = qvLoadGbixPvrHeader(&gbix, &pvr, src, nSrcSize);
  const bool has_header = image != nullptr;
  if (!has_header) {
    image = src;  // bare image data described by spvrh
    PresetGbix(&gbix);
    PresetPvrt(&pvr);
  }

  QVS_PVRHEADERDATA work;
  if (spvrh) {
    work = *spvrh;
    pvr.col = static_cast<u8>(qvTexPixelFormat(work.nTextureType));
    pvr.type = static_cast<u8>(qvTexLayout(work.nTextureType));
    pvr.width = work.nWidth;
    pvr.height = work.nHeight;
  } else if (has_header) {
    work = pvr.Header();
  } else {
    return -1;
  }

  const u32 layout = qvTexLayout(work.nTextureType);
  const u32 pf = qvTexPixelFormat(work.nTextureType);
  const u32 w = work.nWidth, h = work.nHeight;
  if (layout >= QV_LAYOUT_GS_DIRECT && layout <= QV_LAYOUT_GS_CLUT8_MM) return 1;  // already GS-native
  if (!dst) return -1;

  // Refuse what no converter supports, and sizes and sources the converters cannot handle,
  // before anything is written.
  const bool supported = Palettised(layout) || (DirectLayout(layout) && pf <= QV_PIXEL_YUV422);
  if (!supported || !SizeAccepted(layout, pf, w, h)) return -1;
  const u32 available = nSrcSize - static_cast<u32>(image - src);
  if (qvCalcSourceTextureSize(w, h, work.nTextureType) > available) return -1;

  signed char* out = dst + 32;
  s32 psm = kPsmCt32;
  u32 new_layout = 0;
  u32 new_pf = pf;  // palettised textures keep the palette's format code
  switch (layout) {
    case QV_LAYOUT_PALETTE4:
      xmPalette4_to_PS2CLUT4(static_cast<s32>(w), static_cast<s32>(h), out, image, 0);
      new_layout = QV_LAYOUT_GS_CLUT4;
      psm = kPsmT4;
      break;
    case QV_LAYOUT_PALETTE4_MM:
      xmPalette4MM_to_PS2CLUT4(static_cast<s32>(w), static_cast<s32>(h), out, image, 0);
      new_layout = QV_LAYOUT_GS_CLUT4_MM;
      psm = kPsmT4;
      break;
    case QV_LAYOUT_PALETTE8:
      xmPalette8_to_PS2CLUT8(static_cast<s32>(w), static_cast<s32>(h), out, image, 0);
      new_layout = QV_LAYOUT_GS_CLUT8;
      psm = kPsmT8;
      break;
    case QV_LAYOUT_PALETTE8_MM:
      xmPalette8MM_to_PS2CLUT8(static_cast<s32>(w), static_cast<s32>(h), out, image, 0);
      new_layout = QV_LAYOUT_GS_CLUT8_MM;
      psm = kPsmT8;
      break;
    default:
      switch (pf) {
        case QV_PIXEL_ARGB1555: xmChangePvrPS2ARGB1555_RGBA5551(&work, out, image); new_pf = QV_PIXEL_GS16; psm = kPsmCt16; break;
        case QV_PIXEL_RGB565: xmChangePvrPS2RGB565_RGBA5551(&work, out, image); new_pf = QV_PIXEL_GS16; psm = kPsmCt16; break;
        case QV_PIXEL_ARGB4444: xmChangePvrPS2ARGB4444_RGBA8888(&work, out, image); new_pf = QV_PIXEL_GS32; psm = kPsmCt32; break;
        default: xmChangePvrPS2YUV422_RGBA5551(&work, out, image); new_pf = QV_PIXEL_GS16; psm = kPsmCt16; break;
      }
      new_layout = (layout == QV_LAYOUT_TWIDDLED_MM || layout == QV_LAYOUT_VQ_MM || layout == QV_LAYOUT_SMALL_VQ_MM ||
                    layout == QV_LAYOUT_TWIDDLED_MM2)
                       ? QV_LAYOUT_GS_DIRECT_MM
                       : QV_LAYOUT_GS_DIRECT;
      break;
  }
  pvr.type = static_cast<u8>(new_layout);
  pvr.col = static_cast<u8>(new_pf);

  // Optional halving of direct-colour results. The stride layout halves at the stride width,
  // which must lie within the image.
  u32 half_w = 0;
  if (xm_texture_half_flag) {
    u32 hw = 0;
    if (layout == QV_LAYOUT_STRIDE) {
      hw = xmGetStrideWidth();
      if (hw > w) hw = 0;
    } else if (psm == kPsmCt32 || psm == kPsmCt16) {
      hw = w;
    }
    if (hw >= 9 && h >= 9) {
      half_w = hw;
      pvr.width = static_cast<u16>(hw / 2);
      pvr.height = static_cast<u16>(h / 2);
    }
  }

  pvr.next = qvCalcTextureSizePS2File(pvr.width, pvr.height, qvTexType(pvr.type, pvr.col)) + 8;
  syMemCopy(dst, &gbix, 16);
  syMemCopy(dst + 16, &pvr, 16);

  if (half_w) {
    xmTextureHalfSize(static_cast<s32>(half_w), static_cast<s32>(h), out, out, psm,
                      new_layout == QV_LAYOUT_GS_DIRECT_MM);
  }
  return xmConv32Texture(&pvr, out) < 0 ? -1 : 1;
}
