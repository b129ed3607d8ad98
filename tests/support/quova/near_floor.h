// A floor that reaches behind the near plane, for the near-cut tests of the chunk renderers: y =
// -0.25 from depth 50 to depth 0.2, x = +-0.5, one 6-vertex strip (untextured, or textured with a
// white texel bound), with strip flags `flags` besides ignore-specular for the textured one. Its
// depth-1 edge lies on frame row 24 (screen y 8), everything nearer below.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "gs/gs.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/light_row.h"

namespace chunktest {

inline fixture::TreeImage NearFloor(bool textured, u8 flags = 0) {
  if (textured) BindTexture({0xFFFFFFFF}, 0);
  fixture::VertexList v;
  v.Chunk(41, 0, 0);
  const f32 depth[6] = {50, 50, 2, 2, 0.2f, 0.2f};
  for (int i = 0; i < 6; ++i) v.VN({i % 2 ? -0.5f : 0.5f, -0.25f, -depth[i]}, {0, 1, 0});
  fixture::PolygonList p;
  if (textured) {
    std::vector<s16> e;
    for (s16 i = 0; i < 6; ++i) e.insert(e.end(), {i, 0, 0});
    p.Material(0x13, 0, 0xFFFFFFFF, 0xFFFFFFFF).Strip(66, u8(0x02 | flags), {{6, e}});
  } else {
    p.Material(0x13, 0, 0xFFFFFFFF, 0xFFFFFFFF).Strip(64, flags, {{6, {0, 1, 2, 3, 4, 5}}});
  }
  return fixture::TreeImage({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
}

// The floor is drawn up to its depth-1 edge and nowhere nearer.
inline void ExpectFloorEndsAtDepthOne() {
  // Depth 1 at screen y 8 (frame row 24), x +-16 (columns 16..48); at depth 2 screen y 4.
  EXPECT_NE(ChunkScene::Pixel(32, 23) & 0xFFFFFF, 0u);
  EXPECT_NE(ChunkScene::Pixel(20, 23) & 0xFFFFFF, 0u);
  EXPECT_NE(ChunkScene::Pixel(32, 21) & 0xFFFFFF, 0u);
  for (u32 y = 25; y < immtest::kH; ++y)
    for (u32 x = 0; x < immtest::kW; ++x) EXPECT_EQ(ChunkScene::Pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
}

}  // namespace chunktest
