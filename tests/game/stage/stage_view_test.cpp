// The stage cursor over a floor with a wall: the turn stick's rate, floor following and
// floating, the return to the start, and the camera eye kept on the reachable side of the wall.
#include "../collision/col_fixture.h"
#include "game/collision/scol.h"
#include "game/stage/stage_view.h"
#include "tl/tl_task.h"

namespace {

using fixture::ColObjectSpec;
using fixture::Vec3;

ColObjectSpec Quad(const std::vector<Vec3>& strip) {
  ColObjectSpec o;
  o.model = fixture::ColStripModel({strip}, 0);
  return o;
}

class StageCursorTest : public CollisionTest {
 public:
  void SetUp() override {
    CollisionTest::SetUp();
    // Floor y = 0 over x, z in [-40, 40]; a wall facing +z at z = -8.
    Mesh("CGFL", Quad({{-40, 0, -40}, {-40, 0, 40}, {40, 0, -40}, {40, 0, 40}}), COL_KIND_FLOOR);
    Mesh("CGWA", Quad({{-40, -10, -8}, {40, -10, -8}, {-40, 40, -8}, {40, 40, -8}}), COL_KIND_WALL);
    system_ = new TlTaskSystem;
    root_ = new TlTask(system_);
  }
  void TearDown() override {
    delete system_;
    CollisionTest::TearDown();
  }
  void Mesh(const char (&tag)[5], const ColObjectSpec& object, u32 kind) {
    ASSERT_NE(MeshAtOrigin(tag, object, kind), nullptr);
  }

  TlTaskSystem* system_ = nullptr;
  TlTask* root_ = nullptr;
};

StageViewInput Stick(int channel, s16 value) {
  StageViewInput in{};
  in.analog[channel] = value;
  return in;
}

TEST_F(StageCursorTest, FullTurnStickTurns546UnitsAFrame) {
  StageViewCursol* c = new StageViewCursol(root_, nullptr);
  c->_ManualMove(Stick(3, 127));
  EXPECT_EQ(c->GetRotation().y, -546);
  c->_ManualMove(Stick(3, 127));
  EXPECT_EQ(c->GetRotation().y, -1092);
  c->_ManualMove(Stick(3, -127));
  EXPECT_EQ(c->GetRotation().y, -546);
}

TEST_F(StageCursorTest, FollowsTheFloorFloatsWhenSwitchedOffAndReturnsToTheStart) {
  KdPoint start{0, 2, 0, 1};
  StageViewCursol* c = new StageViewCursol(root_, &start);
  // Above the floor the cursor sinks, 0.02 faster each frame, down to the floor.
  c->_ManualMove({});
  EXPECT_FLOAT_EQ(c->GetPosition().y, 2.0f);
  c->_ManualMove({});
  EXPECT_FLOAT_EQ(c->GetPosition().y, 2.0f - 0.02f);
  for (int i = 0; i < 200; ++i) c->_ManualMove({});
  EXPECT_FLOAT_EQ(c->GetPosition().y, 0.0f);
  // Floor off; up held twice: it floats at 1.
  StageViewInput in{};
  in.press = STAGE_VIEW_FLOOR_SWITCH;
  c->_ManualMove(in);
  EXPECT_EQ(c->GetFloorFollow(), 0);
  in = {};
  in.on = STAGE_VIEW_UP;
  c->_ManualMove(in);
  c->_ManualMove(in);
  for (int i = 0; i < 5; ++i) c->_ManualMove({});
  EXPECT_FLOAT_EQ(c->GetPosition().y, 1.0f);
  // The move stick walks forward (+z at angle 0) half a unit a frame.
  c->_ManualMove(Stick(2, 127));
  EXPECT_NEAR(c->GetPosition().z, 0.5f, 1e-4f);
  in = {};
  in.press = STAGE_VIEW_TO_START;
  c->_ManualMove(Stick(3, 127));
  c->_ManualMove(in);
  EXPECT_EQ(c->GetRotation().y, 0);
  EXPECT_FLOAT_EQ(c->GetPosition().z, 0.0f);
}

TEST_F(StageCursorTest, AnEyeBehindAWallIsPulledToTheReachablePoint) {
  // From (0, 6, 0) toward z = -20: the mover (radius 3) stops 3 short of the wall at z = -8.
  const KdPoint target{0, 6, 0, 1};
  const KdPoint eye{0, 6, -20, 1};
  KdPoint out;
  EXPECT_EQ(AdjustColisionPtoP(&target, &eye, &out), 0);
  EXPECT_NEAR(out.z, -5.0f, 1e-3f);
  EXPECT_NEAR(out.y, 6.0f, 1e-3f);
  // An eye on the near side is reached.
  const KdPoint near{0, 6, -4, 1};
  EXPECT_EQ(AdjustColisionPtoP(&target, &near, &out), 1);
  EXPECT_NEAR(out.z, -4.0f, 1e-3f);

  // The cursor at the origin facing +z: its eye, 12.5 behind and 11 up, would be beyond the
  // wall and is pulled to the reachable z = -5; the target is 6 above the cursor.
  StageViewCursol* c = new StageViewCursol(root_, nullptr);
  c->_ManualMove({});
  KdPoint e, t;
  c->GetCameraPos(&e, &t);
  EXPECT_NEAR(t.y, 6.0f, 1e-3f);
  EXPECT_NEAR(e.x, 0.0f, 1e-3f);
  EXPECT_NEAR(e.y, 11.0f, 1e-3f);
  EXPECT_NEAR(e.z, -5.0f, 1e-3f);
}

}  // namespace
