// The stage-title packages ("title06.tld" for stage 1, "title09.tld" for stage 2 in "system.bda"):
// texture 0 holds the title board (512 x 256, 8-bit; the board at u 256, v 0, 256 x 128) with
// "STAGE N" and the area's name in outlined block letters on a clear ground, and each motion is
// the camera flight a title shows over: from high above the exit down the hall to behind the
// start, where play begins.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "demo_data.h"
#include "demo_font.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/texture_container_builder.h"

namespace demo {
namespace {

constexpr u32 kW = 512, kH = 256;
enum : u8 { kClear, kFill, kOutline, kSubtitle };

// Writes `text` centred on the board's column span at row `top`, `scale` texels a glyph pixel.
void Write(std::vector<u8>& image, std::string_view text, u32 left, u32 width, u32 top, u32 scale, u8 colour) {
  WriteText(image, kW, kH, text, left + (width - TextWidth(text, scale)) / 2, top, scale, scale, colour);
}

// Clear texels beside a letter become its outline.
void Outline(std::vector<u8>& image) {
  std::vector<u8> out = image;
  for (u32 y = 1; y + 1 < kH; ++y)
    for (u32 x = 1; x + 1 < kW; ++x) {
      if (image[y * kW + x] != kClear) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (image[(y + dy) * kW + x + dx] == kFill || image[(y + dy) * kW + x + dx] == kSubtitle) out[y * kW + x] = kOutline;
    }
  image = out;
}

fixture::ByteVec TitleTexture(std::string_view heading, std::string_view name) {
  constexpr u32 kBoardU = 256, kBoardW = 256;
  std::vector<u8> image(kW * kH, kClear);
  Write(image, heading, kBoardU, kBoardW, 24, 5, kFill);
  Write(image, name, kBoardU, kBoardW, 78, 3, kSubtitle);
  Outline(image);
  const std::vector<texfix::Rgba> palette = {
      {0x00, 0x00, 0x00, 0x00}, {0xF8, 0xD8, 0x70, 0x80}, {0x28, 0x14, 0x08, 0x80}, {0xF0, 0xF0, 0xE8, 0x80}};
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kW, kH, palette, image))});
}

// A key of position or target: frame and three floats.
struct Key {
  u32 frame;
  f32 v[3];
};

// Points of the flight (eye, target) at even steps; the flight eases between them.
struct Shot {
  f32 eye[3], target[3];
};
constexpr Shot kPath[] = {
    {{12, 24, -104}, {0, 6, -70}},  // high above the exit, looking back down the hall
    {{-14, 18, -70}, {0, 6, -50}},  // over the ramp
    {{12, 13, -30}, {0, 3, -10}},   // along the crates
    {{0, 9, 24}, {0, 3, -8}},       // behind the start, where play begins
};
constexpr u32 kFlightFrames = 240, kKeyStep = 6;

fixture::ByteVec CameraFlight() {
  constexpr u16 kPosition = 0x0001, kVector = 0x0008;
  std::vector<Key> eye, target;
  constexpr u32 legs = sizeof kPath / sizeof kPath[0] - 1;
  for (u32 f = 0; f <= kFlightFrames; f += kKeyStep) {
    const f32 along = static_cast<f32>(f) / kFlightFrames * legs;
    const u32 leg = std::min(legs - 1, static_cast<u32>(along));
    const f32 t = along - static_cast<f32>(leg), s = t * t * (3 - 2 * t);
    Key e{f, {}}, g{f, {}};
    for (int a = 0; a < 3; ++a) {
      e.v[a] = kPath[leg].eye[a] + (kPath[leg + 1].eye[a] - kPath[leg].eye[a]) * s;
      g.v[a] = kPath[leg].target[a] + (kPath[leg + 1].target[a] - kPath[leg].target[a]) * s;
    }
    eye.push_back(e);
    target.push_back(g);
  }
  fixture::MotionBuilder mb(kPosition | kVector, 2);
  mb.Node({mb.Keys<Key>(eye), mb.Keys<Key>(target)}, {static_cast<u32>(eye.size()), static_cast<u32>(target.size())});
  fixture::CameraSpec camera;  // type 0: the vector is the target
  for (int a = 0; a < 3; ++a) camera.pos[a] = kPath[0].eye[a], camera.vect[a] = kPath[0].target[a];
  return fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(kFlightFrames)}, {"QVCA", fixture::CameraBytes(camera), false}});
}

}  // namespace

fixture::ByteVec DemoTitlePackage(std::string_view heading, std::string_view name, u32 flights) {
  fixture::ModelPackage p;
  p.textures = std::vector<fixture::ByteVec>{TitleTexture(heading, name)};
  p.motions = std::vector<fixture::ByteVec>(flights, CameraFlight());
  return fixture::BuildModelPackage(p);
}

}  // namespace demo
