// Collision meshes for the wall-clinging enemies' scenes.
#include "support/game/wall_fixture.h"

#include <gtest/gtest.h>

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "kaldo/kd_math.h"

namespace gametest {

// Builds collision images in memory and registers each as a mesh of the running collision system.
// Wall, Bent and Ramp only work out corner points and end in Strip, which keeps the image together
// with the link and data pointers from scolCreate until Clear deletes them.
fixture::ByteVec TrunkShape(const char* tag) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f)}}}), {});
}

void WallFixture::Strip(int kind, const std::vector<fixture::Vec3>& strip, u32 attribute) {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({strip}, attribute);
  const fixture::ColMesh mesh =
      kind == COL_KIND_FLOOR ? fixture::ColMeshChunk("CGFL", {o}) : fixture::ColMeshChunk("CGWA", {o});
  images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {mesh})));
  ColLinkData* link = nullptr;
  ColData* data = nullptr;
  // A failed create leaves Strip alone: the image stays held, no pair is recorded, and the caller
  // runs on.
  ASSERT_TRUE(scolCreate(&link, &data, images_.back()->Data(), kind, 0, 1));
  meshes_.push_back({link, data});
  const KdPoint origin{0, 0, 0, 1};
  const KdRotation none{0, 0, 0};
  scolSetGrdPosition(link, nullptr, &origin, &none, 1);
}

void WallFixture::Wall(std::array<f32, 2> from, std::array<f32, 2> to, f32 y0, f32 y1, u32 attribute) {
  // Low and high points alternate, so the strip's two triangles share a diagonal and fill the
  // rectangle. Swapping from and to turns the face round.
  Strip(COL_KIND_WALL, {{from[0], y0, from[1]}, {from[0], y1, from[1]}, {to[0], y0, to[1]}, {to[0], y1, to[1]}},
        attribute);
}

void WallFixture::Bent(std::array<f32, 2> from, std::array<f32, 2> corner, std::array<f32, 2> to, f32 y0, f32 y1,
                       u32 attribute) {
  Wall(from, corner, y0, y1, attribute);
  Wall(corner, to, y0, y1, attribute);
}

void WallFixture::Ramp(f32 x0, f32 x1, f32 z0, f32 y0, f32 z1, f32 y1) {
  Strip(COL_KIND_FLOOR, {{x0, y0, z0}, {x0, y1, z1}, {x1, y0, z0}, {x1, y1, z1}}, 0);
}

void WallFixture::Clear() {
  // Meshes go before images_, which owns the bytes they were created from.
  for (auto& [link, data] : meshes_) scolDelete(&link, &data);
  meshes_.clear();
  images_.clear();
}

}  // namespace gametest
