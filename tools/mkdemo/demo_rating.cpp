// The rating screen's atlas on the demo disc ("sec00000.tlx", "sec99999.tlx"): the cell grid of
// the screen's layout tables (16 x 16 cells of 32 x 32 texels), each cell lettered for the size
// its placement draws it at: the digits and signs, the item labels, the stage numbers, the rank
// letters, the words and menu rows in white with a dark shadow on a clear ground; the frame, the
// band, the rules, the cursor, the panels and the icons in their atlas colour (CellColour).
#include <algorithm>
#include <cmath>

#include "demo_data.h"
#include "demo_font.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/rating_atlas_builder.h"
#include "support/formats/texture_container_builder.h"

namespace demo {
namespace {

constexpr u32 kSize = ratingfix::kAtlasSize, kCell = ratingfix::kAtlasCell, kColumns = kSize / kCell;
constexpr u32 kRoom = kCell - 2;  // texels of a cell the lettering may use
// Palette: a cell's own index is its atlas colour; the top three are the lettering.
constexpr u8 kClear = 253, kShadow = 254, kInk = 255;

// A cell's lettering and the size its placement draws the cell at.
struct Lettering {
  int cell;
  const char* text;
  u32 w, h;
};
constexpr Lettering kLettering[] = {
    {0, "0", 16, 24}, {1, "1", 16, 24}, {2, "2", 16, 24}, {3, "3", 16, 24}, {4, "4", 16, 24},
    {5, "5", 16, 24}, {6, "6", 16, 24}, {7, "7", 16, 24}, {8, "8", 16, 24}, {9, "9", 16, 24},
    {10, ":", 8, 24}, {11, ".", 8, 24}, {12, "%", 16, 24}, {13, "/", 12, 20},
    {16, "KILL", 96, 24}, {17, "GUARD", 96, 24}, {18, "BOSS", 96, 24}, {19, "CLEAN", 96, 24}, {20, "SPELL", 96, 24},
    {21, "SCORE", 96, 24}, {22, "TIME", 72, 24}, {23, "ITEMS", 96, 24}, {24, "RANK", 96, 24},
    {32, "1-1", 32, 32}, {33, "1-2", 32, 32}, {34, "2-1", 32, 32}, {35, "2-2", 32, 32}, {36, "3-1", 32, 32},
    {37, "3-2", 32, 32}, {38, "4-1", 32, 32}, {39, "4-2", 32, 32}, {40, "5-1", 32, 32}, {41, "5-2", 32, 32},
    {42, "6-1", 32, 32}, {43, "6-2", 32, 32}, {44, "7-1", 32, 32}, {45, "7-2", 32, 32}, {46, "8-1", 32, 32},
    {47, "8-2", 32, 32}, {48, "9", 32, 32}, {49, "STAGE", 96, 32},
    {64, "C", 72, 72}, {65, "B", 72, 72}, {66, "A", 72, 72}, {67, "S", 72, 72},
    {82, "CLEAR", 256, 32}, {84, "NEW", 64, 32},
    {96, "NEXT", 160, 24}, {97, "QUIT", 160, 24}, {98, "RETRY", 160, 24}, {99, "END", 160, 24},
    {100, "YES", 160, 24}, {101, "NO", 160, 24},
    {112, "TOTAL", 320, 48}, {117, "TOTAL", 96, 24}, {118, "SCORE", 96, 16}, {119, "ITEMS", 96, 16},
    {120, "TIME", 96, 16}, {121, "RANK", 48, 16},
};
// Cells drawn as plain panels in their atlas colour.
constexpr int kPlainCells[] = {80, 81, 83, 86, 102, 113, 114, 115, 116};

// Writes `text` into the cell with glyph pixels of sx x sy texels: the widest that fit, as near
// square on the screen, stretched to w x h, as the cell's height allows.
void LetterCell(std::vector<u8>& image, const Lettering& l) {
  const u32 u = static_cast<u32>(l.cell) % kColumns * kCell, v = static_cast<u32>(l.cell) / kColumns * kCell;
  u32 sx = 1;
  while (TextWidth(l.text, sx + 1) <= kRoom) ++sx;
  const u32 square = static_cast<u32>(std::lround(static_cast<double>(sx) * l.w / l.h));
  const u32 sy = std::clamp<u32>(square, 1, kRoom / kGlyphH);
  const u32 left = u + (kCell - TextWidth(l.text, sx)) / 2, top = v + (kCell - kGlyphH * sy) / 2;
  WriteText(image, kSize, kSize, l.text, left + 1, top + 1, sx, sy, kShadow);
  WriteText(image, kSize, kSize, l.text, left, top, sx, sy, kInk);
}

}  // namespace

fixture::ByteVec RatingAtlasPackage() {
  std::vector<texfix::Rgba> palette(256);
  for (int i = 0; i < 256; ++i) {
    const u32 c = ratingfix::CellColour(i);
    palette[i] = {static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c), 0x80};
  }
  palette[kClear] = {0, 0, 0, 0};
  palette[kShadow] = {0x10, 0x10, 0x18, 0x80};
  palette[kInk] = {static_cast<u8>(kRatingInk >> 16), static_cast<u8>(kRatingInk >> 8), static_cast<u8>(kRatingInk), 0x80};
  std::vector<u8> image(kSize * kSize, kClear);
  for (int cell : kPlainCells) {
    const u32 u = static_cast<u32>(cell) % kColumns * kCell, v = static_cast<u32>(cell) / kColumns * kCell;
    for (u32 y = v; y < v + kCell; ++y)
      for (u32 x = u; x < u + kCell; ++x) image[y * kSize + x] = static_cast<u8>(cell);
  }
  for (const Lettering& l : kLettering) LetterCell(image, l);
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kSize, kSize, palette, image))})};
  return fixture::BuildModelPackage(p);
}

}  // namespace demo
