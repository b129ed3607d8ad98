// Fixture builder for the simple font's data blocks: the single-byte font (header and 210 packed
// glyphs), the double-byte font (the glyphs of 0x8140-0x839F after its header, then those from
// 0x8890 and from 0x9040 at the offsets its header gives), and the extra-glyph table and block.
// Glyphs are given as raster images of source values (0-15 for gradations 16 and 8, 0-3 for 4,
// 0-1 for 2) and packed most significant bits first without row padding; a glyph of a whole
// number of bytes (as fonts have) ends where the next begins.
//
//   fontfix::Glyph a = fontfix::Glyph::Pattern(12, 24, 4, 'A');
//   fixture::ByteVec ascii = fontfix::AsciiFontBlock(12, 24, 4, glyphs);        // 210 glyphs
//   fontfix::SjisFont s{24, 24, 4};
//   s.first = {...}; s.from_88 = {...}; s.from_90 = {...};
//   fixture::ByteVec sjis = s.Build();   // s.Offset88() and s.Offset90() tell where they went
#pragma once
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fontfix {

struct Glyph {
  u32 w = 0, h = 0;
  std::vector<u8> pixels;  // w x h source values, row by row
  u8 At(u32 x, u32 y) const { return pixels[y * w + x]; }
  // A glyph of source values below 2^bits that differs for every seed.
  static Glyph Pattern(u32 w, u32 h, u32 bits, u32 seed);
};

// Bits per source pixel of a gradation (16 and 8: 4; 4: 2; 2: 1).
u32 GradationBits(u32 gradation);

// Glyphs packed one after another, most significant bits first.
fixture::ByteVec PackGlyphs(const std::vector<Glyph>& glyphs, u32 bits);

// The single-byte font block: header (height at 16, width at 18, gradation at 28), then the
// glyphs (210 of them for a whole font).
fixture::ByteVec AsciiFontBlock(u32 w, u32 h, u32 gradation, const std::vector<Glyph>& glyphs);

// The double-byte font block.
struct SjisFont {
  SjisFont() = default;
  SjisFont(u32 width, u32 height, u32 grad) : w(width), h(height), gradation(grad) {}
  u32 w = 0, h = 0, gradation = 0;
  std::vector<Glyph> first;    // codes 0x8140..., 192 per lead byte
  std::vector<Glyph> from_88;  // codes 0x8890...
  std::vector<Glyph> from_90;  // codes 0x9040...
  u32 Offset88() const;
  u32 Offset90() const;
  fixture::ByteVec Build() const;
};

// The extra-glyph table (byte size of the entries at 4, entries from 16) and its block (the glyph
// of an entry at its offset + 16).
struct GaijiFont {
  u32 gradation = 0;
  std::vector<std::pair<u32, Glyph>> glyphs;  // code, glyph
  fixture::ByteVec Table() const;
  fixture::ByteVec Block() const;
};

}  // namespace fontfix
