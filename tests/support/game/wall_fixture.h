// Walls for the wall-clinging enemies, added to a running stage's collision: vertical and bent
// walls with sticky (attribute 0x8000) or plain faces, walls ending at an edge, a wall blocking a
// way, and a rising ground. Each piece is a collision mesh of its own; Clear releases them and must
// run before the stage goes (a test's TearDown, before the scene's).
//
//   gametest::WallFixture walls;
//   walls.Wall({-20, 0}, {20, 0}, 0, 40, gametest::kSticky);   // faces -z, y from 0 to 40
//   walls.Bent({-20, 0}, {0, 0}, {0, -20}, 0, 40, gametest::kSticky);
//   ...
//   walls.Clear();
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "ee/types.h"
#include "support/formats/collision_builder.h"

struct ColLinkData;
struct ColData;

namespace gametest {

// A collision image of one trunk capsule under the block tag ("KBOD", "KHIT" ...), for the
// extension chunks of a wall enemy's package.
fixture::ByteVec TrunkShape(const char* tag);

inline constexpr u32 kSticky = 0x8000;
inline constexpr u32 kPlain = 0;

class WallFixture {
 public:
  WallFixture() = default;
  ~WallFixture() { Clear(); }
  WallFixture(const WallFixture&) = delete;
  WallFixture& operator=(const WallFixture&) = delete;

  // A vertical wall from floor point (x, z) `from` to `to`, from height y0 to y1, facing
  // (0, 1, 0) x (to - from): a wall from (0, 0) to (10, 0) faces -z.
  void Wall(std::array<f32, 2> from, std::array<f32, 2> to, f32 y0, f32 y1, u32 attribute);
  // Two vertical walls meeting at `corner`, both of the attribute.
  void Bent(std::array<f32, 2> from, std::array<f32, 2> corner, std::array<f32, 2> to, f32 y0, f32 y1,
            u32 attribute);
  // A floor quad rising from height y0 at z0 to y1 at z1, x from x0 to x1.
  void Ramp(f32 x0, f32 x1, f32 z0, f32 y0, f32 z1, f32 y1);
  // Any strip of the collision kind (COL_KIND_WALL, COL_KIND_FLOOR ...).
  void Strip(int kind, const std::vector<fixture::Vec3>& strip, u32 attribute);
  // Releases every mesh.
  void Clear();

 private:
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::pair<ColLinkData*, ColData*>> meshes_;
};

}  // namespace gametest
