// The demo's jointed figure: a humanoid of textured boxes on a skeleton of renderer nodes, its
// texture atlas, hand and sword models, and poses keyed in code for the player's motions.
#pragma once
#include <array>
#include <vector>

#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/texture_container_builder.h"

namespace demo {

// Nodes of the figure; parents come before their children. The figure faces +z, its feet at the
// root.
enum FigureNode : u32 {
  kRoot, kHips, kChest, kNeck, kShoulderR, kElbowR, kHandR, kShoulderL, kElbowL, kHandL,
  kHipR, kKneeR, kAnkleR, kHipL, kKneeL, kAnkleL, kDrain, kFigureNodes
};

// The atlas: 64 x 64 texels, 8-bit, in 16 x 16 cells.
enum AtlasCell : u32 {
  kCellFace, kCellHair, kCellSkin, kCellTunic, kCellCollar, kCellBelt, kCellTrousers, kCellBoots,
  kCellBlade, kCellHilt, kCellGlove, kCellScarf, kCellCount
};
// The atlas image as a texture container of one surface.
fixture::ByteVec FigureAtlas();
// The same with the tunic in another colour (a ramp from dark to light), for the enemies' liveries.
fixture::ByteVec FigureAtlas(texfix::Rgba tunic_dark, texfix::Rgba tunic_light);
// The palette colour the atlas shows most in a cell (for checks of the picture).
texfix::Rgba AtlasCellColour(AtlasCell cell);

// The body model: every limb a box on its node, lit (vertex normals) and textured from the atlas.
fixture::GvmdModel FigureBody();
// A hand model drawn at a hand node: a gloved fist (`fist`), with `sword` a sword held forward
// in it; the sword alone is the thrown weapon.
fixture::GvmdModel FigureHand(bool fist, bool sword);

// The hall's pedestal gimmick: a steel plinth with a red cap and a sword standing in it, on one
// node, textured from the figure's atlas.
fixture::GvmdModel PedestalModel();
// The hall's breakable urn: a golden urn of four boxes, and its shards 0 to 3.
fixture::GvmdModel UrnModel();
fixture::GvmdModel UrnShard(u32 i);

// Joint angles of a pose in radians (x: pitch, forward swing negative; y: yaw; z: roll) and the
// hips' lift.
struct Pose {
  std::array<std::array<f32, 3>, kFigureNodes> joint{};
  f32 lift = 0.0f;
};
// A motion of `frames` frames posed by `pose(t)` with t from 0 to 1 over the frames (a looping
// motion ends where it began), moving the root `step` along +z per frame.
template <typename F>
fixture::GvmoMotion FigureMotion(u32 frames, f32 step, F pose);
// The same from poses sampled already, one per frame.
fixture::GvmoMotion FigureMotionFrom(const std::vector<Pose>& poses, f32 step);

template <typename F>
fixture::GvmoMotion FigureMotion(u32 frames, f32 step, F pose) {
  std::vector<Pose> poses;
  for (u32 f = 0; f < frames; ++f) poses.push_back(pose(static_cast<f32>(f) / static_cast<f32>(frames)));
  return FigureMotionFrom(poses, step);
}

}  // namespace demo
