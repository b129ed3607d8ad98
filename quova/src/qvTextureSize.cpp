// Size figures of textures per type: mipmap level counts, converted image bytes in main memory
// and in texture files, GS memory footprints and the number of upload transfers.
#include "quova/qv_texture.h"
#include "quova/xm_texture.h"

// Works out how many bytes a texture takes in main memory, in a texture file and in GS memory, and
// how many transfers its upload needs. The calculations by type split it into pixel format and
// layout, then switch on the layout. Main-memory and file figures come from one shared set of
// rules, while GS figures add page padding and 256-byte rounding, so the two kinds are not
// interchangeable. The code keeps no state, so calls may come in any order.
const u32 _qv_ImageByteSize[11] = {4, 12, 44, 172, 684, 2732, 10924, 43692, 174764, 699052, 2796204};

namespace {

constexpr u64 RoundUp(u64 v, u64 unit) { return (v + unit - 1) / unit * unit; }

// log2 of a power of two from 1 to 1024; -1 otherwise.
int Log2Size(u32 size) {
  for (int l = 0; l <= 10; ++l) {
    if (size == (1u << l)) return l;
  }
  return -1;
}

// ARGB4444 counts as 32-bit because its converter widens it to RGBA8888, and GS24 because its
// pixels still occupy 32 bits each in GS memory.
bool Pixel32(u32 pf) { return pf == QV_PIXEL_ARGB4444 || pf == QV_PIXEL_GS32 || pf == QV_PIXEL_GS24; }

// One GS level raised to page size: narrow textures to a page width, wide ones to a whole page.
u32 SingleFootprint(u32 w, u32 h, u32 bit, u32 pw, u32 ph) {
  // Square textures skip both branches and get only the 256-byte rounding: 8x8 at 16 bits is 128
  // bytes and becomes 256. With a 64x64 page, 128x32 is raised to 128x64, giving 16384 bytes.
  if (w < h) {
    if (w < pw) w = pw;
  } else if (w > h) {
    if (w < pw) w = pw;
    if (h < ph) h = ph;
  }
  return static_cast<u32>(RoundUp(u64{w} * h * bit / 8, 256));
}

// Bytes of the palette appended to the GS indexed layouts 0x66-0x6D in main memory.
u32 AppendedPalette(u32 layout) {
  // The 4-bit layouts carry 16 entries and the 8-bit ones 256, at two or four bytes each; other
  // layouts add nothing.
  switch (layout) {
    case 0x66: case 0x67: return 32;
    case 0x68: case 0x69: return 64;
    case 0x6A: case 0x6B: return 512;
    case 0x6C: case 0x6D: return 1024;
    default: return 0;
  }
}

// Main-memory and file sizes share every row except the 24-bit GS direct-colour ones.
u32 ConvertedSize(u32 w, u32 h, u32 type, bool file) {
  const u32 pf = qvTexPixelFormat(type);
  const u32 layout = qvTexLayout(type);
  const u64 wh = u64{w} * h;
  auto mm = [&](u32 bit) { return qvCalcTextureSizePS2MM(w, h, bit); };
  switch (layout) {
    case 0x62: return static_cast<u32>(wh / 2);
    case 0x63: return mm(4);
    case 0x64: return static_cast<u32>(wh);
    case 0x65: return mm(8);
    case 0x66: case 0x68: case 0x6A: case 0x6C:
      // Layouts up to 0x68 here hold 4-bit indices, the rest 8-bit: a 256x256 texture of layout
      // 0x66 takes 32768 + 32 = 32800 bytes.
      return static_cast<u32>((layout <= 0x68 ? wh / 2 : wh) + AppendedPalette(layout));
    case 0x67: case 0x69: return mm(4) + AppendedPalette(layout);
    case 0x6B: case 0x6D: return mm(8) + AppendedPalette(layout);
    case 0x02: case 0x04: case 0x11: case 0x12: return mm(pf == QV_PIXEL_ARGB4444 ? 32 : 16);
    case 0x05: return static_cast<u32>(wh / 2);
    case 0x07: return static_cast<u32>(wh);
    case 0x06: case 0x08: {
      const int l = qvGetTextureLevel(w, h);
      if (l < 0) return 0;
      // The table entry is the 16-bit mipmap chain from 1x1 up to side 2^l, plus 2 bytes. For side
      // 8, l is 3 and t is 172 + 4 = 176, so layout 0x06 gives 44 plus its constant and 0x08 gives
      // 88 plus its own.
      const u32 t = _qv_ImageByteSize[l] + 4;
      if (layout == 0x06) return t / 4 + (pf == QV_PIXEL_ARGB4444 ? 12 : 26);
      return t / 2 + (pf == QV_PIXEL_ARGB4444 ? 8 : 12);
    }
    case 0x60:
      // Files pack 24-bit pixels into three bytes; in main memory the same image falls through to
      // four bytes per pixel.
      if (file && pf == QV_PIXEL_GS24) return static_cast<u32>(3 * wh);
      if (pf == QV_PIXEL_GS16) return static_cast<u32>(2 * wh);
      return static_cast<u32>((Pixel32(pf) ? 4 : 2) * wh);
    case 0x61:
      if (pf == QV_PIXEL_ARGB4444) return static_cast<u32>(4 * wh);
      if (pf == QV_PIXEL_GS16) return mm(16);
      if (pf == QV_PIXEL_GS24) return mm(file ? 24 : 32);
      if (pf == QV_PIXEL_GS32) return mm(32);
      return static_cast<u32>(2 * wh);
    default:
      // Unlisted layouts also land here and get a plain uncompressed size, unlike the GS memory
      // figures, which are 0 for them.
      return static_cast<u32>((pf == QV_PIXEL_ARGB4444 ? 4 : 2) * wh);
  }
}

}  // namespace

// Takes the smaller side, so 256x64 gives 6. The result is -1 when that side is not a power of two
// from 1 to 1024, and callers must test it before indexing with it.
int qvGetTextureLevel(u32 nWidth, u32 nHeight) { return Log2Size(nWidth < nHeight ? nWidth : nHeight); }

u32 qvCalcMipmapLevelPS2(u32 nWidth) { return xmCalcMipmapLevelPS2(nWidth); }

u32 qvCalcTextureSizePS2MM(u32 nWidth, u32 nHeight, u32 bit) { return xmCalcTextureSizePS2MM(nWidth, nHeight, bit, 0); }

// Here w is a cut-off in pixels, not a texture width: only levels wider than it are added, and 0
// leaves none out on that ground.
u32 qvCalcTextureSizePS2MMLocalMemory(u32 nWidth, u32 nHeight, u32 bit, u32 w) {
  const u32 page = (bit == 4 || bit == 8) ? 128 : 64;
  const u32 levels = qvCalcMipmapLevelPS2(nWidth);
  u64 size = 0;
  u32 wl = nWidth, hl = nHeight;
  for (u32 i = 0; i < levels; ++i) {
    if (wl <= w) break;
    u32 fw = wl, fh = hl;
    if (wl < hl) {
      if (fw < page) fw = page;
    } else if (wl > hl && wl < page) {
      // A wide level is raised to a whole page only once its width drops below the page; at 16
      // bits, 64x32 stays as it is but 32x16 is counted as 64x64.
      fw = page;
      fh = page;
    }
    size += RoundUp(u64{fw} * fh * bit / 8, 256);
    wl /= 2;
    hl /= 2;
    // Wide textures run out of height first; holding it at 1 keeps their remaining levels from
    // counting as zero bytes.
    if (hl == 0) hl = 1;
  }
  return static_cast<u32>(size);
}

u32 qvCalcTextureSizePS2(u32 nWidth, u32 nHeight, u32 nTextureType) {
  return ConvertedSize(nWidth, nHeight, nTextureType, false);
}

// qvChangePvrPS2Tex stores this figure plus 8 as the PVRT chunk's next value, using the size after
// any halving.
u32 qvCalcTextureSizePS2File(u32 nWidth, u32 nHeight, u32 nTextureType) {
  return ConvertedSize(nWidth, nHeight, nTextureType, true);
}

u32 qvCalcTextureSizePS2LocalMemory(u32 nWidth, u32 nHeight, u32 nTextureType) {
  const u32 pf = qvTexPixelFormat(nTextureType);
  const u32 layout = qvTexLayout(nTextureType);
  auto ml = [&](u32 bit) { return qvCalcTextureSizePS2MMLocalMemory(nWidth, nHeight, bit, 0); };
  auto single = [&](u32 bit, u32 pw, u32 ph) { return SingleFootprint(nWidth, nHeight, bit, pw, ph); };
  switch (layout) {
    case 0x05: case 0x62: return single(4, 128, 128);
    // Both 4-bit palettes, 32 and 64 bytes, take one full 256-byte unit in GS memory.
    case 0x66: case 0x68: return single(4, 128, 128) + 256;
    case 0x06: case 0x63: return ml(4);
    case 0x67: case 0x69: return ml(4) + 256;
    case 0x07: case 0x64: return single(8, 128, 64);
    case 0x6A: return single(8, 128, 64) + 512;
    case 0x6C: return single(8, 128, 64) + 1024;
    case 0x08: case 0x65: return ml(8);
    case 0x6B: return ml(8) + 512;
    case 0x6D: return ml(8) + 1024;
    case 0x02: case 0x04: case 0x11: case 0x12: case 0x61: return ml(Pixel32(pf) ? 32 : 16);
    case 0x01: case 0x03: case 0x09: case 0x0B: case 0x0D: case 0x10: case 0x60:
      return Pixel32(pf) ? single(32, 64, 32) : single(16, 64, 64);
    default: return 0;
  }
}

// The lod argument is compared with level widths, so it is a width and not a level number. Only
// mipmapped layouts shrink with it, and their palette is still counted in full; single-level
// layouts keep their whole size unless narrower than lod.
u32 qvCalcTextureSizePS2LocalMemoryLOD(u32 nWidth, u32 nHeight, u32 nTextureType, u32 lod) {
  if (nWidth < lod) return 0;
  if (lod == 0) return qvCalcTextureSizePS2LocalMemory(nWidth, nHeight, nTextureType);
  const u32 pf = qvTexPixelFormat(nTextureType);
  const u32 layout = qvTexLayout(nTextureType);
  auto ml = [&](u32 bit) { return qvCalcTextureSizePS2MMLocalMemory(nWidth, nHeight, bit, lod); };
  switch (layout) {
    case 0x06: case 0x63: return ml(4);
    case 0x67: case 0x69: return ml(4) + 256;
    case 0x08: case 0x65: return ml(8);
    case 0x6B: return ml(8) + 512;
    case 0x6D: return ml(8) + 1024;
    case 0x02: case 0x04: case 0x11: case 0x12: case 0x61: return ml(Pixel32(pf) ? 32 : 16);
    default: return qvCalcTextureSizePS2LocalMemory(nWidth, nHeight, nTextureType);
  }
}

int qvCalcTextureTagNum(const QVS_PVRHEADERDATA* pvrh) {
  const u32 pf = qvTexPixelFormat(pvrh->nTextureType);
  const u32 layout = qvTexLayout(pvrh->nTextureType);
  u32 w = pvrh->nWidth, h = pvrh->nHeight;
  const u32 direct_bits = pf == QV_PIXEL_ARGB4444 ? 32 : 16;
  // Uploads move GS24 as three bytes per pixel, though its GS memory footprint is counted at four.
  const u32 gs_bits = pf == QV_PIXEL_GS24 ? 24 : pf == QV_PIXEL_GS32 ? 32 : 16;
  const u32 mm_levels = qvCalcMipmapLevelPS2(w);
  u32 bits = 0, levels = 0;
  switch (layout) {
    case 0x02: case 0x04: case 0x11: case 0x12: bits = direct_bits; levels = mm_levels; break;
    case 0x61: bits = gs_bits; levels = mm_levels; break;
    case 0x63: case 0x67: case 0x69: case 0x06: bits = 4; levels = mm_levels; break;
    case 0x65: case 0x6B: case 0x6D: case 0x08: bits = 8; levels = mm_levels; break;
    case 0x01: case 0x03: case 0x09: case 0x0B: case 0x0D: case 0x10: bits = direct_bits; levels = 1; break;
    case 0x60: bits = gs_bits; levels = 1; break;
    case 0x62: case 0x66: case 0x68: case 0x05: bits = 4; levels = 1; break;
    case 0x64: case 0x6A: case 0x6C: case 0x07: bits = 8; levels = 1; break;
    default: break;
  }
  // The largest DMA transfer is 0x7FFF quadwords: a level counts one transfer per halving
  // that brings it below that, plus one.
  int count = 0;
  for (u32 i = 0; i < levels; ++i) {
    u64 bytes = RoundUp(u64{w} * h * bits / 8, 16);
    ++count;
    // 0x7FFF quadwords are 0x7FFF0 bytes, so 512x512 at 16 bits, 524288 bytes, is just over and
    // counts two transfers; 1024x1024 at 32 bits is halved four times and counts five.
    while (bytes >= 0x7FFF1) {
      bytes /= 2;
      ++count;
    }
    w /= 2;
    h /= 2;
    if (h == 0) h = 1;
  }
  // The appended palette goes up in a transfer of its own.
  if (layout >= 0x66 && layout <= 0x6D) ++count;
  return count;
}
