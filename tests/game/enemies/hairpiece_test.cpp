// The dangling chain on an owner: its rest shape from the model's nodes, nothing done without a
// model, hanging still under a still owner, trailing a running one and never swinging ahead of its
// rest place, and the node matrices it writes for the draw.
#include <gtest/gtest.h>

#include <cmath>

#include "../objects/object_fixture.h"
#include "game/enemies/hairpiece.h"
#include "veldra/vd_object3d.h"

namespace objtest {
namespace {

// Strand s hangs at x = s - 1: its top node one unit below the root (node 2, at the origin), each
// next node one unit below the one before.
fixture::GvmdModel ChainModel() {
  fixture::GvmdModel m = fixture::UnlitQuadModel(true);
  m.nodes.resize(12);
  m.nodes[2].parent_index = 0;
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    const int top = top_node_tbl[s];
    m.nodes[top].parent_index = 2;
    m.nodes[top].posture[0] = static_cast<f32>(s - 1);
    m.nodes[top].posture[1] = -1.0f;
    for (int i = 1; i < HAIRPIECE_NODES; ++i) {
      m.nodes[top + i].parent_index = static_cast<u32>(top + i - 1);
      m.nodes[top + i].posture[1] = -1.0f;
    }
  }
  return m;
}

class Chains : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    fixture::ModelPackage p;
    p.models = {fixture::BuildVmdl(fixture::UnlitQuadModel(true)), fixture::BuildVmdl(ChainModel())};
    p.motions = {StillMotion()};
    chain_image_ = std::make_unique<fixture::EeImage>(fixture::BuildModelPackage(p));
    chain_package_ = std::make_unique<TlMultiModelData>();
    ASSERT_EQ(chain_package_->Load(chain_image_->Data()), 1);
  }
  void TearDown() override {
    tasks_.reset();
    chain_package_.reset();
    ObjectScene::TearDown();
  }
  // An owner that moves only by its velocity, at the origin facing +z.
  CObjectBase* Owner(TlMultiModelData* data) {
    const KdPoint at{0, 0, 0, 1};
    const KdRotation facing{0, 0, 0};
    auto* o = new CObjectBase(root_, &at, &facing, data);
    o->SetGravity(0);
    o->SetAirResist(0);
    o->SetDrag(0);
    o->SetCollision(0);
    o->SetAddVelMotion(0);
    return o;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) tasks_->ExecMain();
  }
  // The largest distance of any node from its rest place, in the chain's own space.
  static f32 Displacement(const CHairpiece* c) {
    f32 most = 0.0f;
    for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
      for (int i = 0; i < HAIRPIECE_NODES; ++i) {
        const KdPoint& a = c->GetLocalPosition(s, i);
        const KdPoint& b = c->GetBasePosition(s, i);
        most = std::max(most, std::hypot(a.x - b.x, a.y - b.y, a.z - b.z));
      }
    }
    return most;
  }
  // How far the node lies ahead of its rest place along the owner's facing.
  static f32 Ahead(const CHairpiece* c, int s, int i) {
    return c->GetLocalPosition(s, i).z - c->GetBasePosition(s, i).z;
  }

  std::unique_ptr<fixture::EeImage> chain_image_;
  std::unique_ptr<TlMultiModelData> chain_package_;
};

TEST_F(Chains, TheRestShapeComesFromTheModelsNodes) {
  CObjectBase* owner = Owner(chain_package_.get());
  auto* chain = new CHairpiece(owner, 1, -3, nullptr);
  EXPECT_EQ(chain->GetAttachNode(), 0);
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    for (int i = 0; i < HAIRPIECE_NODES; ++i) {
      SCOPED_TRACE(testing::Message() << "strand " << s << " node " << i);
      const KdPoint& b = chain->GetBasePosition(s, i);
      EXPECT_NEAR(b.x, static_cast<f32>(s - 1), 1e-5f);
      EXPECT_NEAR(b.y, -1.0f - static_cast<f32>(i), 1e-5f);
      // Each node rests at the height of the one above it (the root for the first), one unit up.
      EXPECT_NEAR(chain->GetRestPosition(s, i).y, -static_cast<f32>(i), 1e-5f);
      EXPECT_NEAR(chain->GetSegmentLength(s, i), 1.0f, 1e-5f);
      // World positions: the owner stands at the origin.
      EXPECT_NEAR(chain->GetPosition(s, i).y, b.y, 1e-5f);
    }
  }
  EXPECT_EQ(CHairpiece::getTopNodeNo(3), 0);
  EXPECT_EQ(CHairpiece::getTopNodeNo(-1), 0);
  EXPECT_EQ(CHairpiece::getTopNodeNo(2), 9);
}

TEST_F(Chains, WithoutAModelNothingIsMovedOrWritten) {
  CObjectBase* owner = Owner(nullptr);
  auto* chain = new CHairpiece(owner, 1, 0, nullptr);
  EXPECT_EQ(chain->GetObject()->GetModel(), nullptr);
  owner->SetVel(0.0f, 0.0f, 0.5f);
  Frames(5);
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    for (int i = 0; i < HAIRPIECE_NODES; ++i) {
      EXPECT_EQ(chain->GetBasePosition(s, i).y, 0.0f);
      EXPECT_EQ(chain->GetSegmentLength(s, i), 0.0f);
    }
  }
}

TEST_F(Chains, AStillOwnersChainHangsAtRestAndSettlesBackAfterARun) {
  CObjectBase* owner = Owner(chain_package_.get());
  auto* chain = new CHairpiece(owner, 1, 0, nullptr);
  Frames(10);
  EXPECT_LT(Displacement(chain), 1e-4f);
  owner->SetVel(0.0f, 0.0f, 0.5f);
  Frames(10);
  EXPECT_GT(Displacement(chain), 0.1f);
  owner->SetVel(0.0f, 0.0f, 0.0f);
  Frames(150);
  EXPECT_LT(Displacement(chain), 1e-3f);
  // Each segment keeps its length.
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    const KdPoint& a = chain->GetLocalPosition(s, 0);
    const KdPoint& b = chain->GetLocalPosition(s, 1);
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y, a.z - b.z), 1.0f, 1e-3f);
  }
}

TEST_F(Chains, ARunningOwnersChainTrailsAndNeverSwingsAheadOfItsRest) {
  struct Case {
    const char* what;
    f32 speed;  // along the owner's facing
  } cases[] = {{"running forward", 0.5f}, {"running backward", -0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CObjectBase* owner = Owner(chain_package_.get());
    auto* chain = new CHairpiece(owner, 1, 0, nullptr);
    owner->SetVel(0.0f, 0.0f, c.speed);
    for (int frame = 0; frame < 30; ++frame) {
      Frames(1);
      for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
        for (int i = 0; i < HAIRPIECE_NODES; ++i) ASSERT_LE(Ahead(chain, s, i), 1e-4f) << frame << " " << s << i;
      }
    }
    if (c.speed > 0.0f) {
      EXPECT_LT(Ahead(chain, 1, 2), -0.1f);
    }
    // Node matrices carry each node's own share of the displacement: the top node all of its own,
    // the next what the top node has not moved already.
    VdMatrix16* top = chain->GetObject()->GetNodeCalculateMatrix(top_node_tbl[1], 0, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
    VdMatrix16* next =
        chain->GetObject()->GetNodeCalculateMatrix(top_node_tbl[1] + 1, 0, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR((*top)[14], Ahead(chain, 1, 0), 1e-4f);
    EXPECT_NEAR((*next)[14], Ahead(chain, 1, 1) - Ahead(chain, 1, 0), 1e-4f);
    delete owner;
  }
}

}  // namespace
}  // namespace objtest
