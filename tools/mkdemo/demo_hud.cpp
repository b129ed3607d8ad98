// The HUD texture pack of the demo disc: the cell sheets of the format writer, with the digits,
// the letters and the parts sheet lettered: the coin counter's digits 0-9 in cells 25 texels wide,
// the streak letters in cells 24 wide, and on the parts sheet the gauges' names (LIFE on the
// hit-point base, SLASH on the slash gauge's back, SCROLL on the spell plate, KUNAI on the
// throwing-knife icons) and the spell stock's small digits 0-9 (9 x 14 from texel 97, 113); the
// life gauge's flames are drawn frame by frame.
#include <algorithm>
#include <cmath>

#include "demo_data.h"
#include "demo_font.h"
#include "support/formats/texture_container_builder.h"

namespace demo {
namespace {

enum : u8 { kFrameShade, kFill, kInk, kShadow };

// A sheet of cells, each filled with a frame in the darker shade, lettered in white.
std::vector<u8> CellSheet(u32 w, u32 h, u32 cell_w, u32 cell_h) {
  std::vector<u8> image(w * h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 cx = x % cell_w, cy = y % cell_h;
      image[y * w + x] = cx == 0 || cy == 0 || cx + 1 == cell_w || cy + 1 == cell_h ? kFrameShade : kFill;
    }
  return image;
}

fixture::ByteVec Sheet(u32 w, u32 h, const std::vector<u8>& image, texfix::Rgba fill) {
  const texfix::Rgba frame{static_cast<u8>(fill[0] / 2), static_cast<u8>(fill[1] / 2), static_cast<u8>(fill[2] / 2), 0x80};
  const texfix::Rgba ink{static_cast<u8>(kHudInk >> 16), static_cast<u8>(kHudInk >> 8), static_cast<u8>(kHudInk), 0x80};
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(w, h, {frame, fill, ink, {0x10, 0x10, 0x10, 0x80}}, image))});
}

// The life gauge's flame strip (128 x 64): sixteen frames of a flame in cells of 16 x 32, eight
// across and two down, each a tongue rising from the cell's foot and swaying with the frame, in
// three shades from the dark rim to the pale core; transparent around it.
fixture::ByteVec FlameSheet() {
  constexpr u32 kW = 128, kH = 64, kCellW = 16, kCellH = 32;
  enum : u8 { kClear, kRim, kBody, kCore };
  std::vector<u8> image(kW * kH, kClear);
  for (u32 frame = 0; frame < 16; ++frame) {
    const f32 phase = 2.0f * 3.14159265f * static_cast<f32>(frame) / 16.0f;
    const f32 height = 25.0f + 3.0f * std::sin(phase), sway = 2.5f * std::sin(2.0f * phase);
    const u32 x0 = frame % 8 * kCellW, y0 = frame / 8 * kCellH;
    for (u32 y = 0; y < kCellH; ++y) {
      const f32 t = (30.0f - static_cast<f32>(y)) / height;  // 0 at the foot, 1 at the tip
      if (t < 0.0f || t > 1.0f) continue;
      const f32 half = 6.5f * std::pow(1.0f - t, 0.7f) * std::min(1.0f, 0.45f + 2.5f * t);
      const f32 centre = 7.5f + sway * t * t;
      for (u32 x = 0; x < kCellW; ++x) {
        const f32 d = std::abs(static_cast<f32>(x) - centre) / std::max(half, 0.01f);
        if (d > 1.0f) continue;
        image[(y0 + y) * kW + x0 + x] = d < 0.4f && t < 0.7f ? kCore : d < 0.75f ? kBody : kRim;
      }
    }
  }
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(
      kW, kH, {{0, 0, 0, 0}, {0xC0, 0x28, 0x08, 0x80}, {0xF8, 0x90, 0x18, 0x80}, {0xFF, 0xF0, 0xA0, 0x80}}, image))});
}

}  // namespace

fixture::ByteVec HudPack() {
  std::vector<fixture::ByteVec> sheets = texfix::HudCellSheets();
  // Digits: 0-9, 25 texels apart across the 256 x 32 sheet.
  std::vector<u8> digits = CellSheet(256, 32, 25, 32);
  for (u32 d = 0; d < 10; ++d) {
    const char text[2] = {static_cast<char>('0' + d), 0};
    WriteText(digits, 256, 32, text, 25 * d + 2 + 1, 2 + 1, 4, 4, kShadow);
    WriteText(digits, 256, 32, text, 25 * d + 2, 2, 4, 4, kInk);
  }
  sheets[1] = Sheet(256, 32, digits, {0x40, 0x40, 0x50, 0x80});
  // Letters: one a ball, 24 x 24 cells from the left.
  constexpr const char* kStreak = "DUSKBLADE";
  std::vector<u8> letters = CellSheet(256, 32, 24, 24);
  for (u32 i = 0; i < 9; ++i) {
    const char text[2] = {kStreak[i], 0};
    WriteCentred(letters, 256, 32, text, 24 * i, 0, 24, 24, 3, kInk);
  }
  sheets[2] = Sheet(256, 32, letters, {0x30, 0x30, 0x40, 0x80});
  // The parts sheet.
  std::vector<u8> parts = CellSheet(256, 256, 32, 32);
  struct Label {
    const char* text;
    u32 u, v, w, h, scale;
  };
  // LIFE twice: on the hit-point base, and at the foot of the slash gauge's back, which sorts above
  // the base and covers it wherever the slash gauge shows (below its inner part and the flames).
  const Label labels[] = {{"LIFE", 4, 4, 100, 20, 2},     {"LIFE", 0, 233, 96, 14, 2},     {"SLASH", 0, 114, 96, 20, 2},
                          {"SCROLL", 172, 50, 84, 14, 1}, {"KUNAI", 192, 216, 64, 32, 2}, {"KUNAI", 192, 192, 64, 16, 1}};
  for (const Label& l : labels) {
    WriteCentred(parts, 256, 256, l.text, l.u + 1, l.v + 1, l.w, l.h, l.scale, kShadow);
    WriteCentred(parts, 256, 256, l.text, l.u, l.v, l.w, l.h, l.scale, kInk);
  }
  for (u32 s = 0; s < 10; ++s) {
    const char text[2] = {static_cast<char>('0' + s), 0};
    for (u32 y = 113; y < 127; ++y)
      for (u32 x = 97 + 9 * s; x < 106 + 9 * s; ++x) parts[y * 256 + x] = kFill;
    WriteText(parts, 256, 256, text, 97 + 9 * s + 2, 113, 1, 2, kInk);
  }
  sheets[7] = Sheet(256, 256, parts, {0x80, 0x80, 0x90, 0x80});
  sheets[6] = FlameSheet();
  return texfix::HudTexturePack(sheets);
}

}  // namespace demo
