// The files of the demo's road beyond stage 1-0: the boot notice "rating.tlx" and the end picture
// "demoend.tlx"; the four movie events of the demo block ("ev00_00_00.evd", "ev00_00_01.evd",
// "ev02_03_00.evd", "ev11_00_00.evd": fade in, the event's own movie, fade out), their movies
// (three seconds each at the full screen's 640 x 448: shades of a colour of their own in diagonal
// bands, a light disc moving over them and the movie's name lettered at the top; a tone
// on both audio streams) and the English captions of two of them; stage 2's areas 2 (the hall with
// its cast of enemies) and 3 (the arena that clears when its boss dies), their enemies' files, and
// the rating screen's music "stage_clear.adx".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo_data.h"
#include "demo_font.h"
#include "support/formats/archive_builder.h"
#include "support/formats/enemy_set_builder.h"
#include "support/formats/event_script_builder.h"
#include "support/formats/media_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/texture_container_builder.h"

namespace demo {
namespace {

// A full-screen picture package: texture 0 of 1024 x 512, 8-bit, the ground colour with a frame
// and diagonal bands of the second colour, and the lines of `text` lettered in white with a black
// shadow across the shown part (640 x 448 from the corner).
fixture::ByteVec PicturePackage(texfix::Rgba ground, texfix::Rgba band, std::initializer_list<const char*> text) {
  constexpr u32 kW = 1024, kH = 512, kFrame = 16, kBand = 64, kShownW = 640, kLineH = 64, kTop = 128;
  constexpr u8 kInk = 2, kShadow = 3;
  std::vector<u8> image(kW * kH);
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; ++x) {
      const bool frame = x < kFrame || y < kFrame || x + kFrame >= kW || y + kFrame >= kH;
      image[y * kW + x] = frame || ((x + y) / kBand) % 4 == 0 ? 1 : 0;
    }
  }
  u32 top = kTop;
  for (const char* line : text) {
    WriteCentred(image, kW, kH, line, 3, top + 3, kShownW, kLineH, 6, kShadow);
    WriteCentred(image, kW, kH, line, 0, top, kShownW, kLineH, 6, kInk);
    top += kLineH;
  }
  const std::vector<texfix::Rgba> palette = {ground, band, {0xFF, 0xFF, 0xFF, 0x80}, {0x00, 0x00, 0x00, 0x80}};
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kW, kH, palette, image))})};
  return fixture::BuildModelPackage(p);
}

// The movie events of the demo block, with the colour of their pictures.
struct MovieEvent {
  u8 stage, area, event;
  u32 colour;            // 0xRRGGBB of the pictures
  const char* caption;   // English caption, or null
  const char* name;      // lettered at the top of every picture
};
constexpr MovieEvent kMovieEvents[] = {
    {0, 0, 0, 0xE07020, "Long ago, in the mountains...", "PROLOGUE"},
    {0, 0, 1, 0x20A0E0, nullptr, "THE ROAD WEST"},
    {2, 3, 0, 0x40C040, "The west hall lies ahead.", "THE WEST HALL"},
    {11, 0, 0, 0xC040C0, nullptr, "EPILOGUE"},
};
constexpr u32 kMoviePictures = 90;   // three seconds at 30 pictures a second
constexpr u32 kMovieFrames = 180;    // the same in frames
constexpr u32 kFadeFrames = 20;
constexpr u32 kCaptionFrom = kMovieFrames / 2;
constexpr u32 kCommandFadeIn = 0x05020002, kCommandFadeOut = 0x05020003, kCommandPlayMovie = 0x04050005;
constexpr u32 kEventFile = 0xFFFFFFFFu;  // the movie named after the event
// The string tables in use are asked in the order they were added and the first holding an id
// answers: the caption's id must differ from the system messages' (from 1), which come first.
constexpr u32 kCaptionString = 0x1000;

std::string EventName(const MovieEvent& e, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "ev%02u_%02u_%02u%s", e.stage, e.area, e.event, suffix);
  return name;
}

// Fade in over 20 frames, the event's movie in the letterbox, the fade out over its last 20
// frames; the caption over the movie's second half, up to the fade-out.
fixture::ByteVec MovieEventScript(const MovieEvent& e) {
  evdfix::Script s;
  s.events = {{.id = e.event}};
  s.modules = {{{0, kCommandFadeIn, {0, 0, 0, kFadeFrames}},
                {1, kCommandPlayMovie, {kEventFile, 0}},
                {kMovieFrames - kFadeFrames, kCommandFadeOut, {0, 0, 0, kFadeFrames}}}};
  if (e.caption) {
    s.captions = {{evdfix::kEnglish,
                   {{.frame = kCaptionFrom, .string = kCaptionString, .length = kMovieFrames - kFadeFrames - kCaptionFrom,
                     .always = 1, .x = 64, .y = 392}}}};
  }
  return evdfix::File(s);
}

std::vector<u8> Tone(double seconds, double hz) {
  return mediafix::BuildAdx(mediafix::Tone(48000, 2, static_cast<int>(48000 * seconds), hz, 6000), 2, 48000);
}

// The colour `rgb` at brightness `k` (each channel scaled, at most 255).
u32 Shade(u32 rgb, f32 k) {
  u32 out = 0;
  for (int shift : {16, 8, 0})
    out |= static_cast<u32>(std::min(255.0f, static_cast<f32>(rgb >> shift & 0xFF) * k)) << shift;
  return out;
}

fixture::ByteVec Movie(const MovieEvent& e, double hz) {
  constexpr int kW = 640, kH = 448, kRadius = 64;
  mediafix::MovieSpec m;
  m.width = kW;
  m.height = kH;
  m.quality = 12;
  m.gop = static_cast<int>(kMoviePictures);
  m.colours.assign(kMoviePictures, e.colour);
  // The name at the top, in the colour's darkest shade.
  std::vector<u8> name(static_cast<size_t>(kW) * kH, 0);
  WriteCentred(name, kW, kH, e.name, 0, 40, kW, 64, 6, 1);
  // Every picture in shades of the colour: still diagonal bands, a light disc crossing the screen
  // on a wave, the name over them. One intra picture: the pictures after it code only the disc's
  // motion, which keeps the file small enough that reading it delays nothing after the movie.
  m.paint = [&e, name = std::move(name)](size_t n, std::vector<u32>* rgb) {
    u32 shades[256];
    for (int k = 0; k < 256; ++k) shades[k] = Shade(e.colour, 0.6f + 0.4f * static_cast<f32>(k) / 255.0f);
    const u32 ink = Shade(e.colour, 0.45f), light = Shade(e.colour, 1.15f);
    const f32 t = static_cast<f32>(n);
    const f32 cx = 80.0f + t * 5.5f, cy = 240.0f + 110.0f * std::sin(t / 9.0f);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const size_t at = static_cast<size_t>(y) * kW + x;
        const f32 dx = static_cast<f32>(x) - cx, dy = static_cast<f32>(y) - cy;
        // Still bands of a triangle wave 256 pixels across.
        const int phase = (2 * x + y) & 511;
        (*rgb)[at] = name[at] ? ink : dx * dx + dy * dy < kRadius * kRadius ? light : shades[phase < 256 ? phase : 511 - phase];
      }
    }
  };
  // Stream 0 and 1 (the two voice languages) play the same tone.
  const std::vector<u8> tone = Tone(static_cast<double>(kMoviePictures) / 30.0, hz);
  m.audio = {tone, tone};
  return mediafix::BuildSofdecMovie(m);
}

}  // namespace

std::vector<fixture::StageAreaSpec> RoadAreas() { return {DemoArea(2, 2), ArenaArea(2, 3)}; }

fixture::ByteVec RoadTitlePackage() {
  // Area 2's title shows over camera 0, area 3's over camera 1.
  return DemoTitlePackage("STAGE 2", "THE WEST HALL", 2);
}

std::vector<isofix::IsoFile> NoticeFiles() {
  // The boot notice (deep green) and the end picture (deep purple).
  return {{"rating.tlx", PicturePackage({0x10, 0x60, 0x30, 0x80}, {0x80, 0xD0, 0x90, 0x80},
                                        {"DEMO DISC", "A SHORT RUN THROUGH", "TWO HALLS OF STAGE 2"})},
          {"demoend.tlx", PicturePackage({0x50, 0x10, 0x60, 0x80}, {0xD0, 0x90, 0xE0, 0x80},
                                         {"END OF THE DEMO", "THANK YOU FOR PLAYING", "PRESS ANY BUTTON"})}};
}

std::vector<isofix::IsoFile> RoadVolumeFiles() {
  std::vector<isofix::IsoFile> files = NoticeFiles();
  double hz = 330.0;
  for (const MovieEvent& e : kMovieEvents) {
    files.push_back({EventName(e, ".evd"), MovieEventScript(e)});
    files.push_back({EventName(e, ".sfd"), Movie(e, hz)});
    if (e.caption) files.push_back({EventName(e, "E.sot"), sotfix::Table({{'E', kCaptionString, e.caption}})});
    hz += 110.0;
  }
  for (isofix::IsoFile& f : RoadEnemyFiles()) files.push_back(std::move(f));
  files.push_back({"stage_clear.adx", Tone(2.0, 523.25)});
  return files;
}

}  // namespace demo
