// The demo area ma01_00_00: one long walled hall running from the start along -z (the way the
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
//
// The ground is a chunk model whose element flag word begins with "D" (drawn through the direct
// path), textured with a two-tone checker (one square per 10 x 10 units) and vertex-coloured the
// same way; the collision image (extension data 0) holds a floor mesh (floor, ramp and upper
// floor, and the exit floor as its own model) and a wall mesh.
#include <array>
#include <cstring>

#include "demo_data.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/collision_builder.h"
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

fixture::ByteVec Collision() {
  const u32 exit_row = static_cast<u32>((kExitFrom - kBack) / kStep);
  fixture::ColObjectSpec floor, exit, walls;
  floor.model = fixture::ColStripModel(FloorStrips(0, exit_row), kFloorAttribute);
  exit.model = fixture::ColStripModel(FloorStrips(exit_row, kRows - 1), kExitAttribute);
  walls.model = fixture::ColStripModel(WallStrips(), 0);
  return fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor, exit}), fixture::ColMeshChunk("CGWA", {walls})});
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

fixture::StageAreaSpec DemoArea() {
  constexpr u32 kAlwaysDraw = 0x02;
  fixture::StageAreaSpec area;
  area.stage = 1;
  area.area = 0;
  area.local = 0;
  area.extended = true;
  area.models = {GroundModel()};
  area.texture_records = {{{{"ground.pvr", 0}}}};
  area.fat = {{0, 0, 0}};
  area.images = {CheckerImage()};
  area.collision = Collision();

  fixture::ArrElementSpec ground{.id = 1, .name = "factGround", .models = std::vector<u32>{0},
                                 .etc = std::vector<u32>{0}, .params = std::vector<u32>{0, FlagWord('D', 0, 0, 0)},
                                 .status = kAlwaysDraw};
  // Fog far beyond the hall: a hint of depth, never hiding the floor.
  fixture::ArrElementSpec fog{.id = 2, .name = "fenvFog",
                              .params = std::vector<u32>{0x30, 0x40, 0x50, Bits(-100), Bits(-400), Bits(0), Bits(128)}};
  fixture::ArrElementSpec ambient{.id = 3, .name = "fenvLightAmbient", .params = std::vector<u32>{96, 96, 96}};
  fixture::ArrElementSpec parallel{.id = 4, .name = "fenvLightParallel", .params = std::vector<u32>{255, 240, 220}};
  parallel.rotation = {0x1000, 0, 0x7000};  // from above, slanting
  fixture::ArrElementSpec start{.id = 5, .name = "STGACT_SetStartPR"};
  start.position = {0.0f, 1.0f, 0.0f};
  start.rotation = {0, 0x8000, 0};
  fixture::ArrElementSpec exit{.id = 6, .name = "TaskGen_ExitStage"};
  exit.position = {0.0f, kUpper, -105.0f};
  area.elements = {ground, fog, ambient, parallel, start, exit};
  return area;
}

}  // namespace demo
