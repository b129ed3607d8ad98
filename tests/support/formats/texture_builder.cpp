// Texture fixtures for tests: twiddled encodings and texture files.
#include "support/formats/texture_builder.h"

#include <algorithm>

#include <cstring>

namespace texfix {

// Reorders raster images into the texel layouts the texture formats use and packs them into
// texture files. The Twiddle functions share TwiddleIndex, which interleaves the low ten bits of x
// and y. Native8 goes another way: it reorders the palette, runs the indices through
// SwizzleIndices8 when UploadedAs32 says so, and returns a PvrFile whose Build gives the bytes.
u32 TwiddleIndex(u32 x, u32 y) {
  u32 i = 0;
  for (u32 b = 0; b < 10; ++b) i |= ((y >> b) & 1u) << (2 * b) | ((x >> b) & 1u) << (2 * b + 1);
  return i;
}

// The side must be a power of two up to 1024, or indices would repeat or run past the output. With
// side 4, texel (3, 1) goes to index 1 + 2 + 8 = 11.
std::vector<u16> Twiddle16(const std::vector<u16>& raster, u32 side) {
  std::vector<u16> out(side * side);
  for (u32 y = 0; y < side; ++y)
    for (u32 x = 0; x < side; ++x) out[TwiddleIndex(x, y)] = raster[y * side + x];
  return out;
}

std::vector<u8> Twiddle8(const std::vector<u8>& raster, u32 side) {
  std::vector<u8> out(side * side);
  for (u32 y = 0; y < side; ++y)
    for (u32 x = 0; x < side; ++x) out[TwiddleIndex(x, y)] = raster[y * side + x];
  return out;
}

std::vector<u8> Twiddle4(const std::vector<u8>& raster, u32 side) {
  std::vector<u8> out(side * side / 2);
  for (u32 y = 0; y < side; y += 2) {
    for (u32 x = 0; x < side; x += 2) {
      // Both coordinates are even, so the index is a multiple of four and its half the first of
      // two bytes: (2, 0) has index 8 and fills bytes 4 and 5.
      const u32 i = TwiddleIndex(x, y) / 2;  // two bytes per group of four texels
      auto at = [&](u32 xx, u32 yy) { return static_cast<u8>(raster[yy * side + xx] & 0xF); };
      out[i] = static_cast<u8>(at(x, y) | at(x, y + 1) << 4);
      out[i + 1] = static_cast<u8>(at(x + 1, y) | at(x + 1, y + 1) << 4);
    }
  }
  return out;
}

std::vector<u8> Bytes16(const std::vector<u16>& words) {
  std::vector<u8> out(words.size() * 2);
  // Copies the words in host byte order, which is little-endian only on a little-endian host.
  std::memcpy(out.data(), words.data(), out.size());
  return out;
}

std::vector<u8> PvrFile::Build() const {
  std::vector<u8> out;
  auto put32 = [&](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
  };
  auto put16 = [&](u16 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
  };
  for (u32 g : gbix) {
    out.insert(out.end(), {'G', 'B', 'I', 'X'});
    put32(8);
    put32(g);
    put32(0);
  }
  out.insert(out.end(), {'P', 'V', 'R', 'T'});
  // The size counts the eight bytes of type, padding and dimensions plus the image, but not the
  // tag and the size itself.
  put32(static_cast<u32>(8 + image.size()));
  out.push_back(col);
  out.push_back(type);
  put16(0);
  put16(width);
  put16(height);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::vector<u8> SwizzleIndices8(const std::vector<u8>& raster, u32 width, u32 height) {
  std::vector<u8> out(raster.size(), 0);
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      // A 16 x 16 block takes 8 rows of 8 words, so width and height must be multiples of 16. At
      // width 128, texel (5, 2) has swap 4, row 0, column 4 and byte 1, and lands at offset 5.
      const u32 block = (y & ~0xFu) * width + (x & ~0xFu) * 2;
      const u32 swap = (((y + 2) >> 2) & 1) * 4;
      // Lines y and y + 2 of each four share a row of words; bit 1 of y then picks the byte within
      // the word.
      const u32 row = (((y & ~3u) >> 1) + (y & 1)) & 7;
      const u32 column = row * width * 2 + ((x + swap) & 7) * 4;
      const u32 byte = ((y >> 1) & 1) + ((x >> 2) & 2);
      out[block + column + byte] = raster[y * width + x];
    }
  }
  return out;
}

bool UploadedAs32(u32 width, u32 height) { return width >= 128 && height >= 64; }

PvrFile Native8(u16 width, u16 height, const std::vector<Rgba>& palette, std::vector<u8> indices) {
  PvrFile f;
  f.type = 0x6C;
  f.width = width;
  f.height = height;
  auto entry = [&](u32 i) -> Rgba {
    return palette.empty() ? Rgba{0, 0, 0, 0x80} : palette[std::min<size_t>(i, palette.size() - 1)];
  };
  // The GS reads entry i of an 8-bit palette from position i with bits 3 and 4 swapped.
  for (u32 i = 0; i < 256; ++i) {
    // Position 8 receives entry 16 and position 16 entry 8; positions with both bits equal keep
    // their own.
    const Rgba c = entry((i & ~0x18u) | (i & 0x08u) << 1 | (i & 0x10u) >> 1);
    f.image.insert(f.image.end(), c.begin(), c.end());
  }
  // Must come before the swizzle, which reads a full image: missing indices become 0 and surplus
  // ones are cut.
  indices.resize(static_cast<size_t>(width) * height, 0);
  if (UploadedAs32(width, height)) indices = SwizzleIndices8(indices, width, height);
  f.image.insert(f.image.end(), indices.begin(), indices.end());
  return f;
}

}  // namespace texfix
