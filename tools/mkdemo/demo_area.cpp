// The demo hall, laid out alike as every area of the demo (ma01_00_00, ma02_02_00, ma02_03_00): one long walled hall running from the start along -z (the way the
// stage camera looks before it follows anyone, so "stick up" leads toward the exit), its floor at
// y = 0, a ramp, an upper floor at y = 6 and the exit floor at the far end. Units are the game's
// (the player stands 6 high, walks 0.3 and runs 0.6 a frame; radius 1.5).
//
//   start:       (0, 1, 0), 1 above the floor; element rotation (0, 0x8000, 0): a half turn
//                about y, facing -z
//   floor:       y = 0 over x -20..20, z 40..-60
//   ramp:        z -60..-80, rising from y 0 to y 6 (y 3 at z -70)
//   upper floor: y = 6 over x -20..20, z -80..-110
//   exit floor:  the upper floor's last band, z -100..-110 (whole width), attribute kind 3
//                (bits 24-27); the exit task's element stands at (0, 6, -105)
//   walls:       x = -20 and x = 20 along the whole hall, z = 40 behind the start (room for the
//                following camera, ~25 behind the player), z = -110 at the far end; from y -20
//                to y 26
//   death:       every stage's death height is -100
//   props:       crates along the side walls (their sides walls, their tops floor) and pillars
//                flanking the ramp (walls), clear of the walk up the middle
//   exit marker: a gold arch over the exit floor and a glowing pad on it (drawn only)
//   gimmicks:    a steel pedestal with a sword in it, left of the walk at (-8, 0, -25): a plain
//                object gimmick whose package (id 901, extension data 1) the area's gimmick pool
//                holds (drawn only); a golden urn right of the walk at (4, 0, -55.5), where the
//                player turns round and strikes: a breakable object (package 902, extension data
//                2) whose hit shape reaches toward the walk; the first blow takes its one life,
//                the second breaks it into four shards that fly off and fade; magenta motes
//                (package 903, extension data 3) drifting up around the player, an
//                "MG_PutSpark" emitter
//
// The scenery is four chunk models, each on an element whose flag word begins with "D" (drawn
// through the direct path): the ground, textured with a two-tone checker (one square per 10 x 10
// units) and vertex-coloured the same way; the brick walls and pillars; the crates; the exit
// marker. Their textures are one list of four images generated in code. The collision image
// (extension data 0) holds a floor mesh (floor, ramp and upper floor, the crates' tops, and the
// exit floor as its own model) and a wall mesh. Fog from the middle distance and the area's
// ambient and slanting lights give the hall its depth.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "demo_data.h"
#include "demo_figure.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/collision_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/formats/tree_builder.h"

namespace demo {
namespace {

using fixture::Vec3;

// Distances along the hall (d = -z).
constexpr f32 kLeft = -20.0f, kRight = 20.0f, kBack = -40.0f, kFar = 110.0f;
constexpr f32 kStep = 10.0f;     // grid of the collision floor
constexpr f32 kUpper = 6.0f;     // height of the upper floor
constexpr f32 kWallHeight = 20.0f;
constexpr f32 kExitFrom = 100.0f;
constexpr u32 kFloorAttribute = 0;
constexpr u32 kExitAttribute = 3u << 24;  // floor kind: the stage's exit
constexpr u32 kColumns = 5;               // x = -20, -10, 0, 10, 20
constexpr u32 kRows = 16;                 // d = -40, -30, ..., 110

f32 RowD(u32 r) { return kBack + kStep * static_cast<f32>(r); }
f32 ColumnX(u32 c) { return kLeft + kStep * static_cast<f32>(c); }
// Floor height at distance d: ground, ramp, upper floor.
f32 HeightAt(f32 d) {
  if (d <= 60.0f) return 0.0f;
  if (d >= 80.0f) return kUpper;
  return kUpper * (d - 60.0f) / 20.0f;
}
// The point at distance d along the hall.
Vec3 At(f32 x, f32 y, f32 d) { return {x, y, -d}; }

// The ground model's finer grid: 5 units, so that every strip (one grid square) is small
// enough for the direct path to keep it on screen while the camera stands above the floor.
constexpr f32 kTile = 5.0f;
constexpr u32 kTileColumns = 9;  // x = -20, -15, ..., 20
constexpr u32 kTileRows = 31;    // d = -40, -35, ..., 110
f32 TileD(u32 r) { return kBack + kTile * static_cast<f32>(r); }
f32 TileX(u32 c) { return kLeft + kTile * static_cast<f32>(c); }
s16 TileIndex(u32 c, u32 r) { return static_cast<s16>(r * kTileColumns + c); }

// The ground's chunk model: the grid's vertices with an upward normal and a checker colour (one
// square per 10 x 10 units), one textured strip per grid square, one texture repeat (256 units of
// u and v) per 10 units.
fixture::ByteVec GroundModel() {
  fixture::VertexList v;
  v.Chunk(42, 0, 0);
  for (u32 r = 0; r < kTileRows; ++r) {
    for (u32 c = 0; c < kTileColumns; ++c) {
      const u32 colour = ((r / 2 + c / 2) & 1) ? 0xFF8090A0u : 0xFF405060u;
      v.VND8(At(TileX(c), HeightAt(TileD(r)), TileD(r)), {0, 1, 0}, colour);
    }
  }
  std::vector<fixture::StripSpec> strips;
  for (u32 r = 0; r + 1 < kTileRows; ++r) {
    for (u32 c = 0; c + 1 < kTileColumns; ++c) {
      fixture::StripSpec s{4, {}};
      // The far row first: the strip's triangles face up.
      for (u32 k = c; k <= c + 1; ++k) {
        const s16 u = static_cast<s16>(128 * k);
        s.entries.insert(s.entries.end(), {TileIndex(k, r + 1), u, static_cast<s16>(128 * (r + 1))});
        s.entries.insert(s.entries.end(), {TileIndex(k, r), u, static_cast<s16>(128 * r)});
      }
      strips.push_back(s);
    }
  }
  fixture::PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0, 0).Strip(65, 0x00, strips);
  fixture::TreeImage::ModelSpec model{v.Build(), p.Build(), {0, kUpper / 2, -(kBack + kFar) / 2}, 80.0f};
  return fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes({{.model = 0}}, {model})}});
}

// The ground's texture: 64 x 64, 8-bit, two grey-blue tones in four checker squares.
fixture::ByteVec CheckerImage() {
  std::vector<u8> indices;
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x) indices.push_back(static_cast<u8>(((x / 32) + (y / 32)) & 1));
  }
  return texfix::VtsfChunk(texfix::Native8(64, 64, {{0x50, 0x68, 0x78, 0x80}, {0xB0, 0xB8, 0xA0, 0x80}}, indices));
}

// An upward floor over x kLeft..kRight between rows r0 and r1, one strip per band. A strip's
// first triangle (v0, v1, v2) faces along (v1 - v0) x (v2 - v0).
std::vector<std::vector<Vec3>> FloorStrips(u32 r0, u32 r1) {
  std::vector<std::vector<Vec3>> strips;
  for (u32 r = r0; r < r1; ++r) {
    std::vector<Vec3> s;
    for (u32 c = 0; c < kColumns; ++c) {
      s.push_back(At(ColumnX(c), HeightAt(RowD(r + 1)), RowD(r + 1)));
      s.push_back(At(ColumnX(c), HeightAt(RowD(r)), RowD(r)));
    }
    strips.push_back(s);
  }
  return strips;
}

// The four walls, each facing into the hall.
std::vector<std::vector<Vec3>> WallStrips() {
  const f32 b = -kWallHeight, t = kUpper + kWallHeight;
  const f32 back = -kBack, far = -kFar;  // as z
  return {
      {{kLeft, b, far}, {kLeft, t, far}, {kLeft, b, back}, {kLeft, t, back}},      // faces +x
      {{kRight, b, back}, {kRight, t, back}, {kRight, b, far}, {kRight, t, far}},  // faces -x
      {{kLeft, b, back}, {kLeft, t, back}, {kRight, b, back}, {kRight, t, back}},  // faces -z
      {{kRight, b, far}, {kRight, t, far}, {kLeft, b, far}, {kLeft, t, far}},      // faces +z
  };
}

// --- scenery: walls, props and the exit marker as chunk models over the collision ---

Vec3 Add(Vec3 a, Vec3 b, f32 k = 1.0f) { return {a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]}; }
f32 Length(Vec3 a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// A flat panel from `origin` spanning `along` and `up`; it faces along up x along (as the
// collision strips do). Drawn as a grid of at most 5 x 5 unit squares (small enough for the direct
// path), one texture repeat per 10 units; for collision, one strip of four corners.
struct Panel {
  Vec3 origin, along, up;
  std::vector<Vec3> Corners() const { return {origin, Add(origin, up), Add(origin, along), Add(Add(origin, along), up)}; }
};

// The vertices and strips of one chunk model with one texture.
class Mesh {
 public:
  explicit Mesh(u32 texture) : texture_(texture) { v_.Chunk(42, 0, 0); }
  // `shade` darkens the panel's lower edge toward `low` (0..1) of its colour.
  void Add(const Panel& p, u32 colour, f32 low = 1.0f) {
    const u32 ns = std::max(1u, static_cast<u32>(std::ceil(Length(p.along) / kTile)));
    const u32 nt = std::max(1u, static_cast<u32>(std::ceil(Length(p.up) / kTile)));
    const Vec3 n = Normal(p);
    const s16 first = count_;
    for (u32 t = 0; t <= nt; ++t) {
      for (u32 s = 0; s <= ns; ++s) {
        const f32 fs = static_cast<f32>(s) / static_cast<f32>(ns), ft = static_cast<f32>(t) / static_cast<f32>(nt);
        v_.VND8(demo::Add(demo::Add(p.origin, p.along, fs), p.up, ft), n, Scaled(colour, low + (1.0f - low) * ft));
        ++count_;
      }
    }
    const f32 us = Length(p.along) * 256.0f / 10.0f, vs = Length(p.up) * 256.0f / 10.0f;
    for (u32 t = 0; t < nt; ++t) {
      for (u32 s = 0; s < ns; ++s) {
        fixture::StripSpec strip{4, {}};
        for (u32 ds = 0; ds <= 1; ++ds) {
          for (u32 dt = 0; dt <= 1; ++dt) {
            const u32 ss = s + ds, tt = t + dt;
            strip.entries.insert(strip.entries.end(),
                                 {static_cast<s16>(first + tt * (ns + 1) + ss),
                                  static_cast<s16>(us * static_cast<f32>(ss) / static_cast<f32>(ns)),
                                  static_cast<s16>(vs * (1.0f - static_cast<f32>(tt) / static_cast<f32>(nt)))});
          }
        }
        strips_.push_back(strip);
      }
    }
    lo_ = {std::min(lo_[0], p.origin[0]), std::min(lo_[1], p.origin[1]), std::min(lo_[2], p.origin[2])};
    const Vec3 far = demo::Add(demo::Add(p.origin, p.along), p.up);
    hi_ = {std::max(hi_[0], far[0]), std::max(hi_[1], far[1]), std::max(hi_[2], far[2])};
    lo_ = {std::min(lo_[0], far[0]), std::min(lo_[1], far[1]), std::min(lo_[2], far[2])};
    hi_ = {std::max(hi_[0], p.origin[0]), std::max(hi_[1], p.origin[1]), std::max(hi_[2], p.origin[2])};
  }
  fixture::ByteVec Model() const {
    fixture::PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0, static_cast<u16>(texture_)).Strip(65, 0x00, strips_);
    const Vec3 c = {(lo_[0] + hi_[0]) / 2, (lo_[1] + hi_[1]) / 2, (lo_[2] + hi_[2]) / 2};
    fixture::TreeImage::ModelSpec model{v_.Build(), p.Build(), {c[0], c[1], c[2]}, Length({hi_[0] - c[0], hi_[1] - c[1], hi_[2] - c[2]})};
    return fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes({{.model = 0}}, {model})}});
  }

 private:
  static Vec3 Normal(const Panel& p) {
    const Vec3 a = p.along, u = p.up;
    const Vec3 c = {u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2], u[0] * a[1] - u[1] * a[0]};
    const f32 l = Length(c);
    return {c[0] / l, c[1] / l, c[2] / l};
  }
  static u32 Scaled(u32 argb, f32 k) {
    u32 out = argb & 0xFF000000u;
    for (u32 shift : {0u, 8u, 16u}) out |= static_cast<u32>(static_cast<f32>((argb >> shift) & 0xFF) * k) << shift;
    return out;
  }
  u32 texture_;
  fixture::VertexList v_;
  std::vector<fixture::StripSpec> strips_;
  s16 count_ = 0;
  Vec3 lo_{1e9f, 1e9f, 1e9f}, hi_{-1e9f, -1e9f, -1e9f};
};

// Textures of the area's list.
enum Texture : u32 { kTexGround, kTexBrick, kTexCrate, kTexGold, kTextures };

// The visible walls: from below the floor to 16 above it, along the collision's planes.
constexpr f32 kWallBottom = -1.0f, kWallTop = 16.0f;
std::vector<Panel> HallWalls() {
  const f32 h = kWallTop - kWallBottom, back = -kBack, far = -kFar, len = kFar - kBack;
  const f32 top = kUpper + kWallTop - kWallBottom;
  return {
      {{kLeft, kWallBottom, far}, {0, 0, len}, {0, h + kUpper, 0}},          // faces +x
      {{kRight, kWallBottom, back}, {0, 0, -len}, {0, h + kUpper, 0}},       // faces -x
      {{kLeft, kWallBottom, back}, {kRight - kLeft, 0, 0}, {0, h, 0}},      // faces -z
      {{kRight, kUpper - 1.0f, far}, {kLeft - kRight, 0, 0}, {0, top - kUpper, 0}},  // faces +z
  };
}

// A box's four sides (facing out) and top.
struct Prop {
  f32 x, z, hx, hz, y0, y1;
  std::vector<Panel> Sides() const {
    const f32 h = y1 - y0;
    return {{{x + hx, y0, z + hz}, {-2 * hx, 0, 0}, {0, h, 0}}, {{x - hx, y0, z - hz}, {2 * hx, 0, 0}, {0, h, 0}},
            {{x + hx, y0, z - hz}, {0, 0, 2 * hz}, {0, h, 0}},  {{x - hx, y0, z + hz}, {0, 0, -2 * hz}, {0, h, 0}}};
  }
  Panel Top() const { return {{x - hx, y1, z - hz}, {2 * hx, 0, 0}, {0, 0, 2 * hz}}; }
};
// Crates beside the walls and pillars flanking the ramp, clear of the walk up the middle.
constexpr Prop kCrates[] = {{-15.5f, -12.0f, 2.5f, 2.5f, 0, 5}, {-15.0f, -18.5f, 2.0f, 2.0f, 0, 4},
                            {15.0f, -30.0f, 3.0f, 3.0f, 0, 6},  {-15.5f, 20.0f, 2.5f, 2.5f, 0, 5},
                            {15.5f, 8.0f, 2.5f, 2.5f, 0, 5}};
constexpr Prop kPillars[] = {{-16.0f, -55.0f, 1.5f, 1.5f, -1, 22}, {16.0f, -55.0f, 1.5f, 1.5f, -1, 22},
                             {-16.0f, -85.0f, 1.5f, 1.5f, 5, 28},  {16.0f, -85.0f, 1.5f, 1.5f, 5, 28}};
// The exit: an arch over the exit floor and a glowing pad before it.
constexpr Prop kArch[] = {{-8.0f, -105.0f, 1.0f, 1.0f, kUpper, kUpper + 12}, {8.0f, -105.0f, 1.0f, 1.0f, kUpper, kUpper + 12},
                          {0.0f, -105.0f, 9.0f, 1.2f, kUpper + 12, kUpper + 14}};
constexpr f32 kPadLift = 0.05f;

fixture::ByteVec WallModel() {
  Mesh m(kTexBrick);
  for (const Panel& p : HallWalls()) m.Add(p, 0xFFD0C8C0u, 0.45f);
  for (const Prop& p : kPillars) {
    for (const Panel& s : p.Sides()) m.Add(s, 0xFFE0D8D0u, 0.5f);
  }
  return m.Model();
}

fixture::ByteVec CrateModel() {
  Mesh m(kTexCrate);
  for (const Prop& p : kCrates) {
    for (const Panel& s : p.Sides()) m.Add(s, 0xFFFFFFFFu, 0.6f);
    m.Add(p.Top(), 0xFFFFFFFFu);
  }
  return m.Model();
}

fixture::ByteVec ExitModel() {
  Mesh m(kTexGold);
  for (const Prop& p : kArch) {
    for (const Panel& s : p.Sides()) m.Add(s, 0xFFFFF0C0u, 0.7f);
  }
  m.Add(kArch[2].Top(), 0xFFFFF0C0u);
  // The pad glows: the exit floor's band, just above the floor.
  m.Add({{-10.0f, kUpper + kPadLift, -kFar}, {20.0f, 0, 0}, {0, 0, kFar - kExitFrom}}, 0xFFFFFFFFu);
  return m.Model();
}

// Images of the list, 64 x 64, 8-bit, each from a pattern over a small palette.
template <typename F>
fixture::ByteVec PatternImage(const std::vector<texfix::Rgba>& palette, F texel) {
  std::vector<u8> indices;
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x) indices.push_back(texel(x, y));
  }
  return texfix::VtsfChunk(texfix::Native8(64, 64, palette, indices));
}

// Stone bricks, 32 x 16 texels, every other row shifted by half a brick, with a grain of their
// own and grey mortar lines.
fixture::ByteVec BrickImage() {
  return PatternImage({{0x58, 0x58, 0x58, 0x80}, {0x90, 0x80, 0x70, 0x80}, {0xA0, 0x8C, 0x78, 0x80},
                       {0x84, 0x70, 0x64, 0x80}, {0xB0, 0xA0, 0x88, 0x80}},
                      [](u32 x, u32 y) -> u8 {
                        const u32 row = y / 16, sx = (x + (row & 1) * 16) % 64;
                        if (y % 16 == 0 || sx % 32 == 0) return 0;
                        const u32 brick = (row * 5 + sx / 32 * 3) % 4;
                        return static_cast<u8>(1 + (brick + ((x * x * 7 + y * 13 + x * y) % 11 == 0 ? 1 : 0)) % 4);
                      });
}

// Wooden planks in a darker frame with a cross brace.
fixture::ByteVec CrateImage() {
  return PatternImage({{0x50, 0x30, 0x18, 0x80}, {0xB0, 0x80, 0x48, 0x80}, {0xC8, 0x98, 0x58, 0x80},
                       {0x90, 0x64, 0x38, 0x80}},
                      [](u32 x, u32 y) -> u8 {
                        if (x < 5 || y < 5 || x >= 59 || y >= 59) return 0;
                        if (x == y || x + y == 63 || x + 1 == y || x + y == 62) return 3;
                        return static_cast<u8>(y % 12 == 0 ? 3 : 1 + (x / 3 + y / 12) % 2);
                      });
}

// Bright gold with a darker band of marks.
fixture::ByteVec GoldImage() {
  return PatternImage({{0xFF, 0xE8, 0x80, 0x80}, {0xFF, 0xD0, 0x40, 0x80}, {0xC0, 0x90, 0x20, 0x80}},
                      [](u32 x, u32 y) -> u8 {
                        if (y >= 26 && y < 38) return static_cast<u8>((x / 4 + y / 4) % 3 == 0 ? 2 : 1);
                        return static_cast<u8>((x + y) % 16 < 2 ? 1 : 0);
                      });
}

fixture::ByteVec Collision() {
  const u32 exit_row = static_cast<u32>((kExitFrom - kBack) / kStep);
  fixture::ColObjectSpec floor, exit, walls;
  floor.model = fixture::ColStripModel(FloorStrips(0, exit_row), kFloorAttribute);
  exit.model = fixture::ColStripModel(FloorStrips(exit_row, kRows - 1), kExitAttribute);
  std::vector<std::vector<Vec3>> wall_strips = WallStrips(), top_strips;
  for (const Prop& p : kCrates) {
    for (const Panel& s : p.Sides()) wall_strips.push_back(s.Corners());
    top_strips.push_back(p.Top().Corners());
  }
  for (const Prop& p : kPillars) {
    for (const Panel& s : p.Sides()) wall_strips.push_back(s.Corners());
  }
  walls.model = fixture::ColStripModel(wall_strips, 0);
  fixture::ColObjectSpec tops;
  tops.model = fixture::ColStripModel(top_strips, kFloorAttribute);
  return fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor, exit, tops}), fixture::ColMeshChunk("CGWA", {walls})});
}

// The pedestal gimmick's package: the pedestal model drawn with the package's own texture 0 (the
// figure's atlas), in the gimmick's own frame.
constexpr u32 kPedestalPackage = 901;
fixture::ByteVec PedestalPackage() {
  fixture::ModelPackage p;
  p.id = kPedestalPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(PedestalModel())};
  p.textures = std::vector<fixture::ByteVec>{FigureAtlas()};
  return fixture::BuildModelPackage(p);
}

// The breakable urn's package: the urn, its four shards, and its shapes (extension data 0): a
// body the size of the urn and a hit shape reaching toward the walk, where the player's blows land.
constexpr u32 kUrnPackage = 902;
constexpr f32 kUrnX = 4.0f, kUrnZ = -55.5f;
constexpr u32 kUrnShards = 4;
fixture::ByteVec UrnPackage() {
  fixture::ModelPackage p;
  p.id = kUrnPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(UrnModel())};
  for (u32 i = 0; i < kUrnShards; ++i) p.models->push_back(fixture::BuildVmdl(UrnShard(i)));
  p.textures = std::vector<fixture::ByteVec>{FigureAtlas()};
  const fixture::ColRecord body = fixture::ColBox({-1.1f, 0, -1.1f}, {2.2f, 0, 0}, {0, 3.6f, 0}, {0, 0, 2.2f});
  const fixture::ColRecord hit = fixture::ColBox({-3.5f, 0, -4.0f}, {4.6f, 0, 0}, {0, 6.0f, 0}, {0, 0, 6.5f});
  p.extra = std::vector<fixture::ByteVec>{fixture::ColImage(fixture::ColfChunk({{"KBOD", {body}}, {"KHIT", {hit}}}), {})};
  return fixture::BuildModelPackage(p);
}

// The mote emitter's package: texture 0 a soft white dot, opaque at its middle and fading out
// toward its rim (palette entry 0 clear, entries 1 to 8 ever more opaque).
constexpr u32 kMotePackage = 903;
fixture::ByteVec MotePackage() {
  constexpr u16 kSide = 16;
  std::vector<texfix::Rgba> palette = {{0, 0, 0, 0}};
  for (int k = 1; k <= 8; ++k) {
    palette.push_back({255, 255, 255, static_cast<u8>(16 * k)});
  }
  std::vector<u8> texels(kSide * kSide, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const f32 dx = static_cast<f32>(x) - 7.5f, dy = static_cast<f32>(y) - 7.5f;
      const f32 r = std::sqrt(dx * dx + dy * dy) / 8.0f;
      texels[static_cast<size_t>(y * kSide + x)] = r >= 1.0f ? 0 : static_cast<u8>(1 + std::lround(7.0f * (1.0f - r)));
    }
  }
  fixture::ModelPackage p;
  p.id = kMotePackage;
  p.textures = std::vector<fixture::ByteVec>{
      texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kSide, kSide, palette, texels))})};
  return fixture::BuildModelPackage(p);
}

u32 Bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

u32 FlagWord(char a, char b, char c, char d) {
  return static_cast<u32>(static_cast<u8>(a)) << 24 | static_cast<u32>(static_cast<u8>(b)) << 16 |
         static_cast<u32>(static_cast<u8>(c)) << 8 | static_cast<u8>(d);
}

}  // namespace

fixture::StageAreaSpec DemoArea(u8 stage, u8 area_no) {
  constexpr u32 kAlwaysDraw = 0x02;
  fixture::StageAreaSpec area;
  area.stage = stage;
  area.area = area_no;
  area.local = 0;
  area.extended = true;
  area.models = {GroundModel(), WallModel(), CrateModel(), ExitModel()};
  // One texture list: ground, brick, crate and gold, each its own FAT row and image.
  area.texture_records = {{{{"ground.pvr", kTexGround}, {"brick.pvr", kTexBrick}, {"crate.pvr", kTexCrate}, {"gold.pvr", kTexGold}}}};
  for (u32 t = 0; t < kTextures; ++t) area.fat.push_back({0, 0, t});
  area.images = {CheckerImage(), BrickImage(), CrateImage(), GoldImage()};
  area.collision = Collision();

  // The scenery: one element per model, each drawn through the direct path.
  std::vector<fixture::ArrElementSpec> scenery;
  for (u32 m = 0; m < 4; ++m) {
    scenery.push_back({.id = static_cast<u16>(1 + m), .name = "factGround", .models = std::vector<u32>{m}, .etc = std::vector<u32>{0},
                       .params = std::vector<u32>{0, FlagWord('D', 0, 0, 0)}, .status = kAlwaysDraw});
  }
  // Fog from the middle distance: the far end of the hall fades into the evening sky's colour.
  fixture::ArrElementSpec fog{.id = 5, .name = "fenvFog",
                              .params = std::vector<u32>{0x38, 0x50, 0x78, Bits(-60), Bits(-260), Bits(0), Bits(128)}};
  fixture::ArrElementSpec ambient{.id = 6, .name = "fenvLightAmbient", .params = std::vector<u32>{150, 150, 160}};
  fixture::ArrElementSpec parallel{.id = 7, .name = "fenvLightParallel", .params = std::vector<u32>{255, 240, 220}};
  parallel.rotation = {0x1000, 0, 0x7000};  // from above, slanting
  fixture::ArrElementSpec start{.id = 8, .name = "STGACT_SetStartPR"};
  start.position = {0.0f, 1.0f, 0.0f};
  start.rotation = {0, 0x8000, 0};
  fixture::ArrElementSpec exit{.id = 9, .name = "TaskGen_ExitStage"};
  exit.position = {0.0f, kUpper, -105.0f};
  // The gimmick pool of extension data 1 and a plain object gimmick (parameter 7 its package; the
  // motion speed, UV scroll, sort group and fog flag after it all 0).
  area.extra = {PedestalPackage(), UrnPackage()};
  fixture::ArrElementSpec pool{.id = 10, .name = "GimmickTlxPool", .etc = std::vector<u32>{1, 2}};
  fixture::ArrElementSpec pedestal{.id = 11, .name = "MG_PutObject", .params = std::vector<u32>(13, 0)};
  (*pedestal.params)[7] = kPedestalPackage;
  pedestal.position = {-8.0f, 0.0f, -25.0f};
  // A breakable urn right of the walk, where the player turns round and strikes: four shards all
  // fly (launch speed 0.6, gravity 0.02, growth 0), fading over 20 frames; life 1.
  fixture::ArrElementSpec urn{.id = 12, .name = "MG_PutDestroyObject", .params = std::vector<u32>(37, 0)};
  (*urn.params)[7] = kUrnPackage;
  for (auto [i, v] : std::initializer_list<std::pair<u32, f32>>{{8, kUrnShards}, {9, kUrnShards}, {14, 20}, {15, 0.6f},
                                                                  {16, 0.02f}, {20, 1}}) {
    (*urn.params)[i] = Bits(v);
  }
  urn.position = {kUrnX, 0.0f, kUrnZ};
  // Magenta motes drifting up around the player wherever it goes: 48 sparks born within 10 of it,
  // 0.5 to 6.5 above its feet, rising and swaying in gusts, deepening from pink-violet to violet
  // over 60 frames, flickering in size every 4 frames (parameters 8 to 37 in their order).
  fixture::ArrElementSpec motes{.id = 13, .name = "MG_PutSpark", .params = std::vector<u32>(8, 0)};
  (*motes.params)[7] = kMotePackage;
  for (f32 v : {48.0f, 10.0f, 0.02f, 0.08f, 0.0f, 90.0f, 16.0f, 40.0f, 0.5f, 220.0f, 40.0f, 230.0f, 160.0f, 20.0f,
                200.0f, 60.0f, 0.5f, 0.9f, 0.5f, 0.9f, 8.0f, 100.0f, 6.0f, 90.0f, 40.0f, 0.06f, 0.0f, 0.02f, 4.0f, -1.0f}) {
    motes.params->push_back(Bits(v));
  }
  area.extra.push_back(MotePackage());
  pool.etc->push_back(static_cast<u32>(area.extra.size()));
  area.elements = scenery;
  area.elements.insert(area.elements.end(), {fog, ambient, parallel, start, exit, pool, pedestal, urn, motes});
  return area;
}

}  // namespace demo
