// The files of the demo's road beyond stage 1-0: the boot notice "rating.tlx" and the end picture
// "demoend.tlx"; the four movie events of the demo block ("ev00_00_00.evd", "ev00_00_01.evd",
// "ev02_03_00.evd", "ev11_00_00.evd": fade in, the event's own movie, fade out), their movies
// (three seconds each, a colour of their own and a tone on both audio streams) and the English
// captions of two of them; stage 2's areas 2 and 3 (the hall, each with an empty enemy set, so the
// player walks straight to the exit) and the rating screen's music "stage_clear.adx".
#include <cstring>

#include "demo_data.h"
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
// and diagonal bands of the second colour.
fixture::ByteVec PicturePackage(texfix::Rgba ground, texfix::Rgba band) {
  constexpr u32 kW = 1024, kH = 512, kFrame = 16, kBand = 64;
  std::vector<u8> image(kW * kH);
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; ++x) {
      const bool frame = x < kFrame || y < kFrame || x + kFrame >= kW || y + kFrame >= kH;
      image[y * kW + x] = frame || ((x + y) / kBand) % 4 == 0 ? 1 : 0;
    }
  }
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kW, kH, {ground, band}, image))})};
  return fixture::BuildModelPackage(p);
}

// The movie events of the demo block, with the colour of their pictures.
struct MovieEvent {
  u8 stage, area, event;
  u32 colour;            // 0xRRGGBB of the pictures
  const char* caption;   // English caption, or null
};
constexpr MovieEvent kMovieEvents[] = {
    {0, 0, 0, 0xE07020, "Long ago, in the mountains..."},
    {0, 0, 1, 0x20A0E0, nullptr},
    {2, 3, 0, 0x40C040, "The west hall lies ahead."},
    {11, 0, 0, 0xC040C0, nullptr},
};
constexpr u32 kMoviePictures = 90;   // three seconds at 30 pictures a second
constexpr u32 kMovieFrames = 180;    // the same in frames
constexpr u32 kFadeFrames = 20;
constexpr u32 kCaptionFrom = kMovieFrames / 2;
constexpr u32 kCommandFadeIn = 0x05020002, kCommandFadeOut = 0x05020003, kCommandPlayMovie = 0x04050005;
constexpr u32 kEventFile = 0xFFFFFFFFu;  // the movie named after the event
constexpr u32 kCaptionString = 1;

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

fixture::ByteVec Movie(const MovieEvent& e, double hz) {
  mediafix::MovieSpec m;
  // The colour, with a darker picture every ten, so that the picture is seen to run.
  for (u32 i = 0; i < kMoviePictures; ++i) m.colours.push_back(i % 10 == 9 ? (e.colour >> 1) & 0x7F7F7F : e.colour);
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

std::vector<isofix::IsoFile> RoadVolumeFiles() {
  std::vector<isofix::IsoFile> files;
  // The boot notice (deep green) and the end picture (deep purple).
  files.push_back({"rating.tlx", PicturePackage({0x10, 0x60, 0x30, 0x80}, {0x80, 0xD0, 0x90, 0x80})});
  files.push_back({"demoend.tlx", PicturePackage({0x50, 0x10, 0x60, 0x80}, {0xD0, 0x90, 0xE0, 0x80})});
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
