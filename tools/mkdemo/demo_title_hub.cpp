// The title hub's files: its package (entry 0 of "system.bda": texture 0 with the 1024 x 512
// atlas of the title's rectangles and the 512 x 256 logo), the screens' sound bank
// "se_stat_sys.tlt" with its rows in the SE map, and the theme "maintheme_2.adx".
#include "demo_data.h"
#include "demo_font.h"
#include "support/formats/media_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/texture_container_builder.h"

namespace demo {
namespace {

constexpr u32 kAtlasW = 1024, kAtlasH = 512, kLogoW = 512, kLogoH = 256;
constexpr u32 kFrame = 2;
// The screens' bank id and its sound numbers: cursor, decide, cancel and the memory card's and
// message window's (0-5), the rating screen's (13-16) and the options' (27-31).
constexpr u32 kSystemBank = 80;
struct SeRange {
  s16 first, last;
};
constexpr SeRange kScreenSounds[] = {{0, 5}, {13, 16}, {27, 31}};

// Palette: 0 clear, 1 frame, 2-13 plate fills, 14 the lettering, 15 its shadow, from 32 the
// wallpaper's 64 shades.
constexpr u8 kClear = 0, kFrameLight = 1, kBand = 10, kInk = 14, kShadow = 15, kWallpaper = 32;
constexpr u32 kWallShades = 64;

// The texel rectangles of the atlas (u, v, w, h) and the fill of each.
// The texel rectangles of the atlas (u, v, w, h), the fill of each and its lettering (none: null).
struct Rect {
  u32 u, v, w, h;
  u8 fill;
  const char* text = nullptr;
};
constexpr Rect kPlates[] = {
    {0, 450, 320, 30, 2, "PRESS START"},
    {642, 169, 256, 30, 3, "START"},
    {256, 481, 256, 30, 4, "OPTIONS"},
    {512, 481, 256, 30, 4, "EXTRAS"},
    {642, 313, 262, 22, 5, "EASY"},  // difficulty labels
    {642, 337, 262, 22, 5, "NORMAL"},
    {642, 361, 262, 22, 5, "HARD"},
    {642, 385, 262, 22, 5, "MASTER"},
    {642, 409, 262, 22, 6, "ARDEN"},  // character labels
    {642, 433, 262, 22, 6, "SELKA"},
    {642, 457, 262, 22, 6, "TORIN"},
    {648, 256, 224, 24, 7},  // selector frame
    {928, 256, 16, 24, 8, "<"},  // arrows
    {944, 256, 16, 24, 8, ">"},
    {320, 450, 256, 30, 4, "CONTINUE"},
    {642, 201, 256, 30, 9, "EXIT"},
    {642, 232, 262, 22, 6, "CHARACTER"},
    {768, 482, 256, 30, 10, "CORVANE GAMES 2026"},  // wallpaper overlay
    {642, 289, 380, 22, 11}, // selection bar
    {906, 315, 118, 22, 12, "CIRCLE: OK"},  // menu overlay
    {906, 337, 118, 22, 12},
    {642, 1, 240, 30, 13, "DEMO DISC"},  // wallpaper overlay
};
// The title's name on its banner logo.
constexpr const char* kTitleName = "DUSKWARD";

std::vector<texfix::Rgba> Palette() {
  std::vector<texfix::Rgba> p(kWallpaper + kWallShades, {0, 0, 0, 0x80});
  p[kClear] = {0, 0, 0, 0};
  p[kFrameLight] = {0xE8, 0xE0, 0xC8, 0x80};
  p[kInk] = {0xFF, 0xFF, 0xFF, 0x80};
  p[kShadow] = {0x18, 0x10, 0x08, 0x80};
  const texfix::Rgba fills[] = {
      {0xF0, 0xC0, 0x40, 0x80},  // press start: gold
      {0x40, 0xB0, 0x60, 0x80},  // start: green
      {0x60, 0x70, 0x90, 0x80},  // options, extras, continue: slate
      {0x30, 0x90, 0xA0, 0x80},  // difficulty: teal
      {0x80, 0x50, 0xA0, 0x80},  // characters: violet
      {0x90, 0x90, 0x90, 0x80},  // selector: grey
      {0xF0, 0xE0, 0x30, 0x80},  // arrows: yellow
      {0xC0, 0x40, 0x40, 0x80},  // exit: red
      {0x50, 0x38, 0x70, 0x80},  // wallpaper overlay
      {0xFF, 0xF0, 0xC0, 0x80},  // selection bar: light
      {0x70, 0x70, 0xB0, 0x80},  // menu overlay
      {0xA0, 0x80, 0x40, 0x80},  // wallpaper overlay
  };
  for (u32 i = 0; i < sizeof fills / sizeof fills[0]; ++i) p[2 + i] = fills[i];
  // The wallpaper: night blue at the top to dusk purple at the bottom.
  for (u32 i = 0; i < kWallShades; ++i) {
    const f32 t = static_cast<f32>(i) / (kWallShades - 1);
    p[kWallpaper + i] = {static_cast<u8>(0x10 + 0x48 * t), static_cast<u8>(0x18 + 0x10 * t),
                         static_cast<u8>(0x48 + 0x20 * t), 0x80};
  }
  return p;
}

// Letters in white with a shadow a texel down and right, centred in the box.
void Letter(std::vector<u8>& image, u32 stride, u32 rows, const char* text, u32 x, u32 y, u32 w, u32 h, u32 most) {
  WriteCentred(image, stride, rows, text, x + 1, y + 1, w, h, most, kShadow);
  WriteCentred(image, stride, rows, text, x, y, w, h, most, kInk);
}

void FillRect(std::vector<u8>& image, u32 stride, u32 rows, const Rect& r) {
  for (u32 y = r.v; y < r.v + r.h; ++y) {
    for (u32 x = r.u; x < r.u + r.w; ++x) {
      const bool edge = x < r.u + kFrame || y < r.v + kFrame || x + kFrame >= r.u + r.w || y + kFrame >= r.v + r.h;
      image[y * stride + x] = edge ? kFrameLight : r.fill;
    }
  }
  if (r.text) Letter(image, stride, rows, r.text, r.u + kFrame, r.v + kFrame, r.w - 2 * kFrame, r.h - 2 * kFrame, 3);
}

texfix::PvrFile Atlas() {
  std::vector<u8> image(kAtlasW * kAtlasH, kClear);
  // The wallpaper (640 x 448 from the corner): the gradient with faint diagonal bands.
  for (u32 y = 0; y < 448; ++y) {
    for (u32 x = 0; x < 640; ++x) {
      u32 shade = y * kWallShades / 448;
      if (((x + y) / 32) % 2 && shade + 3 < kWallShades) shade += 3;
      image[y * kAtlasW + x] = static_cast<u8>(kWallpaper + shade);
    }
  }
  for (const Rect& r : kPlates) FillRect(image, kAtlasW, kAtlasH, r);
  return texfix::Native8(kAtlasW, kAtlasH, Palette(), image);
}

// The logo: a gold banner with a light frame and violet bands, clear around it, lettered with the
// title's name.
texfix::PvrFile Logo() {
  std::vector<u8> image(kLogoW * kLogoH, kClear);
  const Rect banner{32, 64, kLogoW - 64, kLogoH - 128, 2};
  FillRect(image, kLogoW, kLogoH, banner);
  for (u32 y = banner.v + 8; y + 8 < banner.v + banner.h; ++y) {
    for (u32 x = banner.u + 8; x + 8 < banner.u + banner.w; ++x) {
      if (((x + 2 * y) / 24) % 2) image[y * kLogoW + x] = kBand;
    }
  }
  Letter(image, kLogoW, kLogoH, kTitleName, banner.u, banner.v, banner.w, banner.h, 9);
  return texfix::Native8(kLogoW, kLogoH, Palette(), image);
}

}  // namespace

fixture::ByteVec TitleHubPackage() {
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(Atlas()), texfix::VtsfChunk(Logo())})};
  return fixture::BuildModelPackage(p);
}

void AddScreenSounds(fixture::SeMap* map) {
  map->files.insert(map->files.begin(), {"se_stat_sys.tlt", 1, {kSystemBank}});
  // Ahead of the character bank's rows: the first row holding a number answers it.
  std::vector<fixture::SeMapRequest> rows;
  for (const SeRange& r : kScreenSounds) rows.push_back({"se_stat_sys", 0, r.first, r.last, static_cast<s16>(kSystemBank)});
  map->requests.insert(map->requests.begin(), rows.begin(), rows.end());
}

std::vector<isofix::IsoFile> TitleHubFiles() {
  constexpr u32 kKindSe = 1;
  fixture::ByteVec header(64), body(256);
  for (u32 i = 0; i < header.size(); ++i) header[i] = static_cast<u8>(40 + i * 5);
  for (u32 i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(40 + i * 11);
  // The theme: four seconds of a soft A below middle C, looped by the title.
  constexpr int kRate = 48000, kSeconds = 4;
  return {{"se_stat_sys.tlt", fixture::TltFile({header, body, {}}, fixture::TltInfoBytes(kKindSe, kSystemBank), 64)},
          {"maintheme_2.adx",
           mediafix::BuildAdx(mediafix::Tone(kRate, 2, kRate * kSeconds, 220.0, 6000), 2, kRate)}};
}

}  // namespace demo
