// The demo disc's 5 x 7 bitmap font.
#include "demo_font.h"

#include <algorithm>
#include <array>

#include "support/formats/archive_builder.h"
#include "support/formats/boot_disc_builder.h"
#include "support/formats/font_builder.h"

namespace demo {
namespace {

// One row a string, '#' set.
struct Glyph {
  // GlyphPixel folds lower case to capitals before it compares, so an entry keyed by a lower-case
  // letter would never be found.
  char c;
  // Top row first, leftmost column at index 0. Each string needs at least kGlyphW characters,
  // because GlyphPixel indexes it without looking at its length.
  std::array<std::string_view, kGlyphH> rows;
};
// Searched from the front, so the order is free, but a second entry for the same character would
// never be reached.
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
};

}  // namespace

// Every character takes a full advance, less the one blank column after the last: "YES" at scale 2
// is (3 * 6 - 1) * 2 = 34. Empty text is answered apart because 0 - 1 would wrap round in u32.
u32 TextWidth(std::string_view text, u32 scale) {
  return text.empty() ? 0 : (static_cast<u32>(text.size()) * kGlyphAdvance - 1) * scale;
}

// Coordinates outside the 5 x 7 grid also read as clear; FontArchive relies on this for the
// margins of its larger cells.
bool GlyphPixel(char c, u32 gx, u32 gy) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return gx < kGlyphW && gy < kGlyphH && g.rows[gy][gx] == '#';
  // The space ends here too, having no entry in the table.
  return false;
}

// Only set glyph pixels are written, so the background stays between the strokes and a shadow
// drawn first still shows round the lettering drawn over it.
void WriteText(std::vector<u8>& image, u32 stride, u32 rows, std::string_view text, u32 x, u32 y, u32 sx, u32 sy,
               u8 colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const u32 left = x + static_cast<u32>(i) * kGlyphAdvance * sx;
    for (u32 gy = 0; gy < kGlyphH; ++gy)
      for (u32 gx = 0; gx < kGlyphW; ++gx) {
        if (!GlyphPixel(text[i], gx, gy)) continue;
        for (u32 dy = 0; dy < sy; ++dy)
          for (u32 dx = 0; dx < sx; ++dx) {
            // Both bounds are needed: a px past the stride would otherwise land at the start of
            // the next row. The image must hold stride * rows texels.
            const u32 px = left + gx * sx + dx, py = y + gy * sy + dy;
            if (px < stride && py < rows) image[py * stride + px] = colour;
          }
      }
  }
}

// Height often decides the scale: "RESTART" in a 118 x 16 box with `most` 5 drops to 2, where it
// measures 82 x 14 and is set in by 18 and 1.
void WriteCentred(std::vector<u8>& image, u32 stride, u32 rows, std::string_view text, u32 x, u32 y, u32 w, u32 h,
                  u32 most, u8 colour) {
  // The search stops at 1 even if the text still does not fit.
  u32 scale = most;
  while (scale > 1 && (TextWidth(text, scale) > w || kGlyphH * scale > h)) --scale;
  const u32 tw = TextWidth(text, scale), th = kGlyphH * scale;
  // Text larger than the box starts at the box's edge, since the unsigned difference would wrap.
  // The overhang is drawn, cut off only by the image.
  WriteText(image, stride, rows, text, x + (w > tw ? (w - tw) / 2 : 0), y + (h > th ? (h - th) / 2 : 0), scale, scale,
            colour);
}

fixture::ByteVec FontArchive() {
  // Glyph n is character 0x20 + n; a space draws glyph 0x60, which the font leaves blank.
  constexpr u32 kCellW = 12, kCellH = 24, kGradation = 16, kGlyphs = 210, kSx = 2, kSy = 3, kLeft = 1, kTop = 1;
  // The top of the kGradation levels 0 to 15; strokes use it alone, with no softened edges.
  constexpr u8 kFull = 15;
  std::vector<fontfix::Glyph> glyphs;
  // This kGlyphs is the local count and hides the table of that name, which GlyphPixel still
  // reads.
  for (u32 n = 0; n < kGlyphs; ++n) {
    fontfix::Glyph g{kCellW, kCellH, std::vector<u8>(kCellW * kCellH, 0)};
    // Glyphs 0 to 0x5E cover characters 0x20 to 0x7E, and the rest up to 209 are blank. Glyph
    // 0x41, for 'a', comes out as a capital A.
    const char c = n < 0x5F ? static_cast<char>(0x20 + n) : ' ';
    // Texel (5, 10) reads glyph pixel (2, 3). Column 11 gives gx 5 and rows 22 and 23 give gy 7,
    // outside the grid, so they stay clear.
    for (u32 y = 0; y < kCellH; ++y)
      for (u32 x = 0; x < kCellW; ++x)
        if (x >= kLeft && y >= kTop && GlyphPixel(c, (x - kLeft) / kSx, (y - kTop) / kSy)) g.pixels[y * kCellW + x] = kFull;
    // Blank glyphs are added as well, because a glyph's place in the list is its number.
    glyphs.push_back(std::move(g));
  }
  bdafix::Archive a;
  a.Packed("sjis.cmp", bootfix::FontEntry("sjis.fon"), ".fon");
  // The cell size and gradation passed here must match those the glyphs were drawn with.
  a.Stored("ansi.fon", fontfix::AsciiFontBlock(kCellW, kCellH, kGradation, glyphs));
  a.Stored("gaiji.fon", bootfix::FontEntry("gaiji.fon"));
  a.Stored("gaiji_t.tbl", bootfix::FontEntry("gaiji_t.tbl"));
  return a.Build();
}

}  // namespace demo
