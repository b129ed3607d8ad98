// The HUD texture pack of the demo disc: the cell sheets of the format writer, with the digits,
// the letters and the parts sheet lettered: the coin counter's digits 0-9 in cells 25 texels wide,
// the streak letters in cells 24 wide, and on the parts sheet the gauges' names (LIFE on the
// hit-point base, SLASH on the slash gauge's back, SCROLL on the spell plate, KUNAI on the
// throwing-knife icons) and the spell stock's small digits 0-9 (9 x 14 from texel 97, 113); the
// spell kinds' icons and the life gauge's flames are drawn.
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

// `more` adds colours after the four of the cells (frame, fill, ink, shadow).
fixture::ByteVec Sheet(u32 w, u32 h, const std::vector<u8>& image, texfix::Rgba fill,
                       const std::vector<texfix::Rgba>& more = {}) {
  const texfix::Rgba frame{static_cast<u8>(fill[0] / 2), static_cast<u8>(fill[1] / 2), static_cast<u8>(fill[2] / 2), 0x80};
  const texfix::Rgba ink{static_cast<u8>(kHudInk >> 16), static_cast<u8>(kHudInk >> 8), static_cast<u8>(kHudInk), 0x80};
  std::vector<texfix::Rgba> palette = {frame, fill, ink, {0x10, 0x10, 0x10, 0x80}};
  palette.insert(palette.end(), more.begin(), more.end());
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(w, h, palette, image))});
}

// The spell-kind icons of the parts sheet, 32 x 32 on black: the blast at (192, 96) a burst of
// eight rays, yellow at the heart through orange to a dark red rim; the invincibility at (192, 128)
// a blue shield with a pale rim and a pale stripe down its middle; the shock wave at (224, 96)
// three green rings round a dot. Their colours follow the cells' four. The icons are drawn added
// to what lies under them at (104, 378) to (136, 410) on the screen: the slash gauge's back, the
// hit-point base and the plate, each of which is black there, framed in the darker shade (the
// plate's well at (200, 56), the base's corner at (89, 85), the back's edge at (92, 200)).
enum : u8 { kIconBlack = 4, kBlastRim, kBlastBody, kBlastCore, kShieldBody, kShieldRim, kWaveOuter, kWaveInner };
const std::vector<texfix::Rgba> kIconColours = {{0x00, 0x00, 0x00, 0x80}, {0xB0, 0x20, 0x00, 0x80},
                                                {0xF0, 0x80, 0x10, 0x80}, {0xFF, 0xE8, 0x60, 0x80},
                                                {0x20, 0x50, 0xC0, 0x80}, {0xA0, 0xD0, 0xFF, 0x80},
                                                {0x20, 0xB0, 0x60, 0x80}, {0xA0, 0xF0, 0xC0, 0x80}};

void SpellIcons(std::vector<u8>& parts) {
  constexpr u32 kStride = 256, kSize = 32;
  struct Well {
    u32 u, v, w, h;
  };
  for (const Well& b : {Well{200, 56, 32, 32}, Well{89, 85, 19, 23}, Well{92, 200, 4, 32}})
    for (u32 y = b.v; y < b.v + b.h; ++y)
      for (u32 x = b.u; x < b.u + b.w; ++x) {
        const bool edge = y == b.v || x == b.u || y + 1 == b.v + b.h || x + 1 == b.u + b.w;
        parts[y * kStride + x] = edge ? u8{kFrameShade} : u8{kIconBlack};
      }
  auto icon = [&](u32 u, u32 v, auto colour) {
    for (u32 y = 0; y < kSize; ++y)
      for (u32 x = 0; x < kSize; ++x)
        parts[(v + y) * kStride + u + x] = colour(static_cast<f32>(x) - 15.5f, static_cast<f32>(y) - 15.5f);
  };
  icon(192, 96, [](f32 dx, f32 dy) -> u8 {
    const f32 r = std::sqrt(dx * dx + dy * dy), ray = std::pow(std::abs(std::cos(4.0f * std::atan2(dy, dx))), 3.0f);
    if (r > 5.0f + 10.0f * ray) return kIconBlack;
    return r < 4.5f ? kBlastCore : r < 8.5f ? kBlastBody : kBlastRim;
  });
  icon(192, 128, [](f32 dx, f32 dy) -> u8 {
    // Straight sides down to the middle, then tapering to a point at the foot.
    const f32 half = dy < 0.0f ? 11.0f : 11.0f * (1.0f - dy / 13.0f);
    if (dy < -12.0f || dy > 13.0f || std::abs(dx) > half) return kIconBlack;
    const bool rim = dy < -10.0f || std::abs(dx) > half - 2.5f || std::abs(dx) < 1.5f;
    return rim ? kShieldRim : kShieldBody;
  });
  icon(224, 96, [](f32 dx, f32 dy) -> u8 {
    const f32 r = std::sqrt(dx * dx + dy * dy);
    if (r < 2.5f) return kWaveInner;
    for (const f32 ring : {6.5f, 10.5f, 14.5f})
      if (std::abs(r - ring) < 1.2f) return ring < 8.0f ? kWaveInner : kWaveOuter;
    return kIconBlack;
  });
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
                          {"SCROLL", 172, 48, 84, 8, 1}, {"KUNAI", 192, 216, 64, 32, 2}, {"KUNAI", 192, 192, 64, 16, 1}};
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
  SpellIcons(parts);
  sheets[7] = Sheet(256, 256, parts, {0x80, 0x80, 0x90, 0x80}, kIconColours);
  sheets[6] = FlameSheet();
  return texfix::HudTexturePack(sheets);
}

}  // namespace demo
