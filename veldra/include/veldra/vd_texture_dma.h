// Upload chains of textures and palettes: per GS transfer a small GIF packet (TRXPOS, BITBLTBUF,
// TRXREG, TRXDIR, IMAGE tag) sent through VIF1 DIRECT, then a DMA REF to the image where it lies,
// closed by a TEXFLUSH and a DMA RET so that the store-buffer lists can call the chain.
#pragma once
#include "ee/types.h"
#include "quova/qv_texture.h"

union VD_PS2_DMADATA {
  u128 ul128;
  u64 ul64[2];
  u32 ul32[4];
};
static_assert(sizeof(VD_PS2_DMADATA) == 16);

// Largest image one GIF IMAGE transfer carries.
inline constexpr u32 kVdTextureMaxTransferBytes = 0x7FFF0;
// Quadwords of the closing (CNT, GIF tag, TEXFLUSH, RET) at the end of every chain.
inline constexpr int kVdTextureClosingQwc = 4;

// Writes the transfer packet with TRXPOS (dsax, dsay); returns 6.
int _vdTextureDefLoadImage(VD_PS2_DMADATA* p, int tbp, int tbw, int psm, int dsax, int dsay, int width,
                           int height);
// count 0: the 6-quadword packet with TRXPOS (0, 0), result 6; otherwise the 5-quadword packet
// that keeps the GS's TRXPOS, result 5.
int _vdTextureSetLoadImage(VD_PS2_DMADATA* p, int Surface, int nSize, int BitDepth, int width, int height,
                           int count);
// Chain of an image in GS-native arrangement (palette first, page-format 32-bit transfers, strips,
// mipmap levels). Writes MipLevel, Miptbp1 and Miptbp2 of the surface. Returns the quadwords
// written, or 0 (nothing written) for a pixel format without upload parameters or a mipmapped
// base width outside 8-1024.
int _vdTextureSetDmaTagNormal(QVS_TEXSURFACE* surface, void* image, void* rtag, unsigned format);
// Chain of an image of 16-pixel-wide columns, one transfer per column; 0 for colour codes other
// than 1 (16-bit) and 2 (32-bit).
int _vdTextureSetDmaTagMacroBlock(QVS_TEXSURFACE* surface, void* image, void* rtag, unsigned format);
// Most quadwords the chain of this surface can take (0 when there is no chain for it), so that
// room can be checked before the chain is written in place.
int _vdTextureChainMaxQwc(const QVS_TEXSURFACE* surface, unsigned format);
// Chain that sends 16 or 256 colours (palette mode 8: 16-bit, 9: 32-bit) to the palette area;
// 0 for another mode.
int _vdTextureSetPaletteDmaTagData(unsigned format, int count, void* palette, void* rtag);
