// Texture fixtures for tests: twiddled encodings of raster images and texture files with their
// GBIX and PVRT chunks, written into EE memory.
#pragma once
#include <array>
#include <vector>

#include "ee/types.h"

namespace texfix {

// Twiddled index of texel (x, y): bit 2k from y, bit 2k+1 from x.
u32 TwiddleIndex(u32 x, u32 y);

// A square raster image of 16-bit texels in twiddled order.
std::vector<u16> Twiddle16(const std::vector<u16>& raster, u32 side);
// A square raster image of 8-bit indices in twiddled order.
std::vector<u8> Twiddle8(const std::vector<u8>& raster, u32 side);
// A square raster image of 4-bit indices (one per byte) in the palettised 4-bit twiddled
// layout: per 2x2 group two bytes, (x,y)|(x,y+1)<<4 then (x+1,y)|(x+1,y+1)<<4.
std::vector<u8> Twiddle4(const std::vector<u8>& raster, u32 side);

// Bytes of 16-bit words, little-endian.
std::vector<u8> Bytes16(const std::vector<u16>& words);

// A texture file: optional GBIX chunk(s), the PVRT chunk, then the image.
struct PvrFile {
  std::vector<u32> gbix;  // one GBIX chunk per global index, in order
  u8 col = 0;
  u8 type = 0;
  u16 width = 0;
  u16 height = 0;
  std::vector<u8> image;
  std::vector<u8> Build() const;
};

// A native 8-bit palettised texture (type 0x6C) as the GS reads it: the 256-entry RGBA palette
// (alpha 0x80 opaque; entries past those given repeat the last) stored with bits 3 and 4 of each
// entry's position swapped (the GS's palette layout), then one index per texel: in raster order,
// or, from 128 x 64 texels on, in the order SwizzleIndices8 gives.
using Rgba = std::array<u8, 4>;
// An image of 8-bit indices that goes to the GS as 32-bit pixels of half its width and height,
// in the order that upload puts the indices into the 8-bit layout: each 16 x 16 block of texels
// as an 8 x 8 block of words, its rows paired and every other group of four texels swapped.
std::vector<u8> SwizzleIndices8(const std::vector<u8>& raster, u32 width, u32 height);
PvrFile Native8(u16 width, u16 height, const std::vector<Rgba>& palette, std::vector<u8> indices);

}  // namespace texfix
