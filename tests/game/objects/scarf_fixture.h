// A player character whose body carries the scarf's nodes: the anchor frame (node 19) and the five
// anchor nodes placed without turns around (0, 5, 0), the other added nodes at the root.
#pragma once
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/player_package_builder.h"

namespace playertest {

constexpr int kNodes = 23;
// The anchor frame (node 19) and the anchor nodes, placed without turns.
struct NodeAt {
  int node;
  f32 x, y, z;
};
constexpr NodeAt kScarfNodes[] = {{19, 0, 5, 0}, {20, -1, 5, 0}, {21, 1, 5, 0}, {22, 0, 5, -1}, {13, 0, 4, 1}, {14, 1, 4, 1}};

// The default body with the scarf's nodes (the others at the root) in its model and still pose.
inline fixture::PlayerPackage ScarfCharacter() {
  fixture::PlayerPackage p;
  fixture::GvmdModel m = fixture::PlayerBodyModel();
  fixture::GvmoMotion pose = fixture::PlayerBodyPose();
  m.nodes.resize(kNodes);
  pose.nodes.resize(kNodes);
  for (int n = fixture::PlayerBodyNodes::kCount; n < kNodes; ++n) m.nodes[n].parent_index = 0;
  for (const NodeAt& a : kScarfNodes) {
    const f32 at[3] = {a.x, a.y, a.z};
    for (int k = 0; k < 3; ++k) {
      m.nodes[a.node].posture[k] = at[k];
      pose.nodes[a.node].channel[k].offset = at[k];
    }
  }
  p.models[0] = fixture::BuildVmdl(m);
  p.motion_data[0] = fixture::BuildVmot(pose);
  return p;
}

}  // namespace playertest
