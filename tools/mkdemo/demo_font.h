// The demo disc's bitmap font: block capitals, digits and a few signs of 5 x 7 pixels, written
// into 8-bit images at any whole scale (the screens' lettering, the stage titles) and into RGB
// pictures (the movies).
#pragma once
#include <string_view>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace demo {

inline constexpr u32 kGlyphW = 5, kGlyphH = 7, kGlyphAdvance = 6;

// Width in pixels of `text` at `scale` (the last glyph's trailing gap left out).
u32 TextWidth(std::string_view text, u32 scale);
// Whether glyph pixel (gx, gy) of `c` is set; characters the font lacks are blank.
bool GlyphPixel(char c, u32 gx, u32 gy);
// Writes `text` with its top-left corner at (x, y) into the 8-bit image of `stride` texels a row
// and `rows` rows, `sx` x `sy` texels a glyph pixel, in palette index `colour`; texels outside the
// image are skipped.
void WriteText(std::vector<u8>& image, u32 stride, u32 rows, std::string_view text, u32 x, u32 y, u32 sx, u32 sy,
               u8 colour);
// The same, centred in the box (x, y, w, h) at the largest whole scale that fits, at most `most`.
void WriteCentred(std::vector<u8>& image, u32 stride, u32 rows, std::string_view text, u32 x, u32 y, u32 w, u32 h,
                  u32 most, u8 colour);

// The start-up font archive "font.bda" with this font as its single-byte glyphs (12 x 24 cells,
// the letters 10 x 21; the captions and message windows draw their text from them) and the boot
// disc's double-byte and extra glyphs.
fixture::ByteVec FontArchive();

}  // namespace demo
