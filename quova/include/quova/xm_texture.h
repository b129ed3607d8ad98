// Low-level texture layer: converters from the source texture layouts (twiddled, VQ, small VQ,
// palettised, rectangle) and pixel formats into GS layouts, halving, GS mipmap figures, and the
// block and page swizzles that let 16-, 8- and 4-bit textures be uploaded as 32-bit images.
// The converters trust their caller for sizes; qvChangePvrPS2Tex checks them before calling.
#pragma once
#include "ee/types.h"
#include "quova/qv_texture.h"

// ---------------------------------------------------------------------------------------------
// Source layouts to GS layouts.

// Per-format dispatchers: pick the converter by the layout code of pvrh.
void xmChangePvrPS2RGB565_RGBA5551(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src);
void xmChangePvrPS2ARGB1555_RGBA5551(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src);
void xmChangePvrPS2YUV422_RGBA5551(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src);
void xmChangePvrPS2ARGB4444_RGBA8888(QVS_PVRHEADERDATA* pvrh, signed char* dst, signed char* src);

// Every converter family exists for each of the four source formats.
#define XM_DECLARE_CONVERTERS(F)                                                                         \
  void xmTwiddle_to_Rectangle##F(s32 width, s32 height, signed char* dst, signed char* src, s32 offset,   \
                                 s32 size);                                                               \
  void xmTwiddle_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                   \
  void xmTwiddleMM_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                 \
  void xmTwiddleRe_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                 \
  void xmRect_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                      \
  void xmVQ_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                        \
  void xmVQMM_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                      \
  void xmSVQ_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                       \
  void xmSVQMM_to_PS2##F(s32 width, s32 height, signed char* dst, signed char* src);                     \
  void xmVQ_to_PS2##F##_Index(s32 width, s32 height, signed char* dst, unsigned short* code_addr,         \
                              unsigned char* index_addr);
XM_DECLARE_CONVERTERS(RGB565_RGBA5551)
XM_DECLARE_CONVERTERS(ARGB1555_RGBA5551)
XM_DECLARE_CONVERTERS(YUV422_RGBA5551)
XM_DECLARE_CONVERTERS(ARGB4444_RGBA8888)
#undef XM_DECLARE_CONVERTERS

// Palettised sources: indices reordered from twiddled to raster order; bank is not used.
void xmPalette4_to_PS2CLUT4(s32 width, s32 height, signed char* dst, signed char* src, s32 bank);
void xmPalette4MM_to_PS2CLUT4(s32 width, s32 height, signed char* dst, signed char* src, s32 bank);
void xmPalette8_to_PS2CLUT8(s32 width, s32 height, signed char* dst, signed char* src, s32 bank);
void xmPalette8MM_to_PS2CLUT8(s32 width, s32 height, signed char* dst, signed char* src, s32 bank);

// One texel's colour conversion, shared by every converter of a format.
u16 xmConvRGB565_RGBA5551(u16 c);
u16 xmConvARGB1555_RGBA5551(u16 c);
u32 xmConvARGB4444_RGBA8888(u16 c);
// A YUV422 pair (Y0 | U, Y1 | V) into two RGBA5551 texels; round adds the 0.5 of the twiddled
// and rectangle converters, the VQ decoder truncates.
void xmConvYUV422_RGBA5551(u16 w0, u16 w1, u16* t0, u16* t1, bool round);

// Position of twiddled index i: y from the even bits, x from the odd ones, 10 bits each.
inline u32 xmTwiddleX(u32 i) {
  u32 v = (i & 0xAAAAA) >> 1, r = 0;
  for (u32 b = 0; b < 10; ++b) r |= ((v >> (2 * b)) & 1u) << b;
  return r;
}
inline u32 xmTwiddleY(u32 i) { return xmTwiddleX((i & 0x55555) << 1); }

// GS mipmap figures.
u32 xmCalcMipmapLevelPS2(u32 nWidth);
u32 xmCalcMipmapMinWidthPS2(u32 nWidth);
u32 xmCalcTextureSizePS2MM(u32 nWidth, u32 nHeight, u32 bit, u32 w);

// Small-VQ codebook bytes by width (mipmapped or not).
u32 xmSmallVQCodebookSize(u32 width, bool mipmapped);
// Index bytes of source VQ mipmap level k (1x1, 2x2, 4x4 ...).
extern const u32 VQ_INDEX_SIZE[11];

// Halving of a converted texture; type 2 (PSMCT16) selects the 16-bit filters.
void xmTextureHalfSize(s32 width, s32 height, signed char* dst, signed char* src, s32 type, s32 mipmap);
void xmTextureHalfSizeNoMipMap16(s32 width, s32 height, signed char* dst, signed char* src);
void xmTextureHalfSizeMipMap16(s32 width, s32 height, signed char* dst, signed char* src);
void xmTextureHalfSizeNoMipMap32(s32 width, s32 height, signed char* dst, signed char* src);
void xmTextureHalfSizeMipMap32(s32 width, s32 height, signed char* dst, signed char* src);

// When non-zero the converter halves 16- and 32-bit results. Starts at 0.
extern s32 xm_texture_half_flag;

// ---------------------------------------------------------------------------------------------
// GS block and page swizzles into PSMCT32 order.

extern const u8 block_table4[32];
extern const u8 block_table8[32];
extern const u8 block_table16[32];
extern const u8 index32_h[32];
extern const u8 index32_v[32];

// One 256-byte block of small texels (raster order) into one 8x8 block of 32-bit texels.
s32 xmBlockConv16to32(unsigned char* p_input, unsigned char* p_output);
s32 xmBlockConv8to32(unsigned char* p_input, unsigned char* p_output);
s32 xmBlockConv4to32(unsigned char* p_input, unsigned char* p_output);

// One 8192-byte page (raster order) into one 64x32 page of 32-bit texels (row length 256 bytes).
s32 xmPageConv16to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output);
s32 xmPageConv8to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output);
s32 xmPageConv4to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output);

// A whole image, page by page; input and output must not overlap. 0, or -1 when a dimension is
// not a power of two from 1 to 1024. An image smaller than one page in either dimension has
// nothing to rearrange and is copied through unchanged.
s32 xmConv16to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output);
s32 xmConv8to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output);
s32 xmConv4to32(s32 width, s32 height, unsigned char* p_input, unsigned char* p_output);

// A converted texture in place (one level or a GS mipmap chain), described by its PVRT chunk.
// 1 when done or nothing to do, -1 when the work block cannot be had or the image is refused.
s32 xmConv16to32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
s32 xmConv8to32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
s32 xmConv4to32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
s32 xmConv16to32MMTexture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
s32 xmConv8to32MMTexture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
s32 xmConv4to32MMTexture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
s32 xmConv32Texture(const QVS_PVRTHEADER* pvrdata, signed char* pTexture);
