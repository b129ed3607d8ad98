// Movement against the map over a room: a floor with a slope, a wall, a dead-end corridor, a
// ceiling, a runnable and a plain wall, a moving floor stage object and a box body. Walls stop
// and slide, slopes lift, falls land, jumps meet the ceiling, bodies push and are stood on, and
// riders are carried by the floor they stand on.
#include <cmath>

#include "col_fixture.h"
#include "game/collision/scol.h"
#include "game/objects/object_base.h"
#include "tl/tl_task.h"

namespace {

using fixture::ColObjectSpec;
using fixture::Vec3;

constexpr u32 kFloorAttr = 0x00000001;
constexpr u32 kWallAttr = 0x00000002;
constexpr u32 kRunnableAttr = 0x00008002;
constexpr u32 kBoxFlags = 0x00000030;

ColObjectSpec Quad(const std::vector<Vec3>& strip, u32 attribute) {
  ColObjectSpec o;
  o.model = fixture::ColStripModel({strip}, attribute);
  return o;
}
// A wall facing -x at x over z in [z0, z1].
ColObjectSpec WallFacingMinusX(f32 x, f32 z0, f32 z1) {
  return Quad({{x, -2, z0}, {x, -2, z1}, {x, 12, z0}, {x, 12, z1}}, kWallAttr);
}
// A wall facing +z or -z at z over x in [x0, x1].
ColObjectSpec WallFacingZ(f32 z, f32 x0, f32 x1, bool plus, u32 attribute = kWallAttr) {
  if (!plus) std::swap(x0, x1);
  return Quad({{x0, -2, z}, {x1, -2, z}, {x0, 12, z}, {x1, 12, z}}, attribute);
}

// The mover's owner: answers of the body callbacks are set by the test.
class TestMover : public CObjectBase {
 public:
  explicit TestMover(TlTask* parent) : CObjectBase(parent) {}
  int CollisionCallHitObject(void* owner, unsigned int type) override {
    lastOwner = owner;
    lastType = type;
    return hitAnswer;
  }
  int CollisionCallDamageObject(SColMvParam*) override {
    ++damageCalls;
    return 1;
  }
  int hitAnswer = 1;
  void* lastOwner = nullptr;
  unsigned lastType = 0;
  int damageCalls = 0;
};

// What the stage objects were told.
struct StageObjectLog {
  int bodyTouches = 0;
  int underTouches = 0;
  int bodyAnswer = 1;
  void* lastObject = nullptr;
  SColMvParam* lastParam = nullptr;
};
StageObjectLog stageLog;

int BodyTouch(void* object, SColMvParam* param) {
  ++stageLog.bodyTouches;
  stageLog.lastObject = object;
  stageLog.lastParam = param;
  return stageLog.bodyAnswer;
}
int UnderTouch(void* object, SColMvParam* param) {
  ++stageLog.underTouches;
  stageLog.lastObject = object;
  stageLog.lastParam = param;
  return 1;
}
const SColStageObjectCalls kStageCalls = {BodyTouch, UnderTouch};

class MapMoveTest : public CollisionTest {
 public:
  void SetUp() override {
    CollisionTest::SetUp();
    stageLog = {};
    scolSetStageObjectCalls(&kStageCalls);
    // The room: floor y = 0 over x in [-40, 40], z in [-10, 10], a slope rising 2 in 1 from
    // x = 20, a wall at x = 5, a corridor between z = -0.6 and z = 0.8 ending at x = -30, a
    // ceiling at y = 8 over x in [-20, -10], a runnable wall at z = 5 and a plain one at
    // z = -5 over x in [30, 40].
    const fixture::ColMesh floors = fixture::ColMeshChunk(
        "CGFL", {Quad({{-40, 0, -10}, {-40, 0, 10}, {40, 0, -10}, {40, 0, 10}}, kFloorAttr),
                 Quad({{20, 0, -10}, {20, 0, 10}, {24, 8, -10}, {24, 8, 10}}, kFloorAttr)});
    const fixture::ColMesh walls = fixture::ColMeshChunk(
        "CGWA", {WallFacingMinusX(5, -10, 10), WallFacingZ(0.8f, -40, -25, false), WallFacingZ(-0.6f, -40, -25, true),
                 WallFacingMinusX(-30, -1, 1), WallFacingZ(5, 30, 40, false, kRunnableAttr),
                 WallFacingZ(-5, 30, 40, true)});
    const fixture::ColMesh ceilings =
        fixture::ColMeshChunk("CGCE", {Quad({{-20, 8, -10}, {-10, 8, -10}, {-20, 8, 10}, {-10, 8, 10}}, kWallAttr)});
    fixture::EeImage& room = Image(fixture::ColImage({}, {floors, walls, ceilings}));
    for (u32 kind : {COL_KIND_FLOOR, COL_KIND_WALL, COL_KIND_CEILING}) ASSERT_NE(PlaceAtOrigin(room, kind, 0), nullptr) << kind;
    // The moving floor: a stage object's platform at y = 1 over x in [8, 12], z in [-2, 2].
    const fixture::ColMesh platform =
        fixture::ColMeshChunk("CGFL", {Quad({{8, 1, -2}, {8, 1, 2}, {12, 1, -2}, {12, 1, 2}}, kFloorAttr)});
    platform_ = PlaceAtOrigin(Image(fixture::ColImage({}, {platform})), COL_KIND_FLOOR, 1);
    ASSERT_NE(platform_, nullptr);
    platform_->flags |= COL_LINK_MOVING;
    platform_->ownerType = COL_OWNER_STAGE_OBJECT;
    platform_->owner = &platformObject_;
    // The box body of a stage object: x in [-6, -2], y in [0, 2], z in [-2, 2].
    fixture::ColRecord box = fixture::ColBox({-6, 0, -2}, {4, 0, 0}, {0, 2, 0}, {0, 0, 4});
    box.flags = kBoxFlags;
    boxData_ = Chain({box});
    boxLink_ = colLinkCreateData(COL_KIND_BODY, 0, boxData_);
    ASSERT_NE(boxLink_, nullptr);
    boxLink_->scale.Init();
    boxLink_->ownerType = COL_OWNER_STAGE_OBJECT;
    boxLink_->owner = &boxObject_;
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolInitColPosition(boxLink_, nullptr, &origin, &none);
    // The mover: a unit sphere body 1 above its feet, at the player's level.
    bodyData_ = Chain({fixture::ColSphere({0, 1, 0}, 1)});
    bodyLink_ = colLinkCreateData(COL_KIND_BODY, 1, bodyData_);
    ASSERT_NE(bodyLink_, nullptr);
    system_ = new TlTaskSystem;
    root_ = new TlTask(system_);
    mover_ = new TestMover(root_);
    param_ = {{0, 0, 1, 0}, 1.0f, 6.0f, nullptr, nullptr};
  }
  void TearDown() override {
    delete system_;
    scolSetStageObjectCalls(nullptr);
    CollisionTest::TearDown();
  }

  // The mover's body placed at the trial position of feet p.
  SColMvParam* WithBody(const KdPoint& p) {
    const KdPoint centre{p.x, p.y + 1, p.z, 1};
    colDataSetDirectSpherePR(bodyData_, &centre, 1.0f);
    bodyLink_->ownerType = COL_OWNER_CHARACTER;
    bodyLink_->owner = mover_;
    param_.body = bodyLink_;
    param_.owner = mover_;
    return &param_;
  }

  int platformObject_ = 0;
  int boxObject_ = 0;
  ColLinkData* platform_ = nullptr;
  ColData* boxData_ = nullptr;
  ColLinkData* boxLink_ = nullptr;
  ColData* bodyData_ = nullptr;
  ColLinkData* bodyLink_ = nullptr;
  TlTaskSystem* system_ = nullptr;
  TlTask* root_ = nullptr;
  TestMover* mover_ = nullptr;
  SColMvParam param_{};
};

void ExpectPoint(const KdPoint& p, Vec3 e, f32 tolerance = 1e-3f) {
  EXPECT_NEAR(p.x, e[0], tolerance);
  EXPECT_NEAR(p.y, e[1], tolerance);
  EXPECT_NEAR(p.z, e[2], tolerance);
}

TEST_F(MapMoveTest, MovesStopSlideClimbFallAndMeetTheCeiling) {
  enum { NONE = -1 };
  struct Case {
    const char* what;
    KdPoint from;
    KdVector move;
    Vec3 out;
    bool met;
    int record;       // a record that must hold a contact, or NONE
    Vec3 normal{};    // its normal
    int cleared = NONE;  // a record that must hold none
    KdVector facing{0, 0, 1, 0};
  } cases[] = {
      // Contact at x = 5 less the radius 1.
      {"straight into the wall", {0, 0, 0, 1}, {10, 0, 0, 0}, {4, 0, 0}, true, SColGroundState::SIDE_A, {-1, 0, 0}},
      // Side probe B reaches 5.414 and is pulled back by 0.414; z goes the whole way.
      {"diagonal into the wall slides", {0, 0, 0, 1}, {4, 0, 4, 0}, {5 - std::sqrt(2.0f), 0, 4}, true,
       SColGroundState::SIDE_B, {-1, 0, 0}},
      // The end wall stops x at -31; both sides are met and the nearer (z = -0.6, reached by
      // side B at x = -32) alone pushes: its probe end (-30, -1) goes back to z = -0.6.
      {"dead-end corridor keeps the nearer side", {-35, 0, 0, 1}, {4.5f, 0, 0, 0}, {-31, 0, 0.4f}, true,
       SColGroundState::SIDE_B, {0, 0, 1}, SColGroundState::SIDE_A},
      // The forward probe meets the slope y = 2 (x - 20); the target (22, 0) goes onto it along
      // its normal: (22, 0) + 0.8 (-2, 1) = (20.4, 0.8).
      {"walking onto the slope lifts the target", {18, 0, 0, 1}, {4, 0, 0, 0}, {20.4f, 0.8f, 0}, true, NONE},
      {"a fall across the floor lands on it", {0, 3, 0, 1}, {0, -5, 0, 0}, {0, 0, 0}, true, SColGroundState::FLOOR,
       {0, 1, 0}},
      {"a walk on the floor stays on it", {-15, 0, 3, 1}, {1, -0.5f, 0, 0}, {-14, 0, 3}, true, SColGroundState::FLOOR,
       {0, 1, 0}},
      // Facing the wall x = 5 from 0.5 away: the front probe from (4.5, 6) down to (5.5, -2)
      // meets it at x = 5 and pulls the feet back to the radius.
      {"a fall beside a wall keeps the radius from it", {4.5f, 3, 0, 1}, {0, -5, 0, 0}, {4, 0, 0}, true,
       SColGroundState::FRONT, {-1, 0, 0}, NONE, {1, 0, 0, 0}},
      {"a fall in empty space ends at P + M", {100, 3, 0, 1}, {0, -5, 0, 0}, {100, -2, 0}, false, NONE, {},
       SColGroundState::FLOOR},
      // The head (feet + 6) would rise to 8.5; it stops at the ceiling y = 8.
      {"a jump under the ceiling stops the head at it", {-15, 0, 0, 1}, {0, 2.5f, 0, 0}, {-15, 2, 0}, true,
       SColGroundState::CEILING, {0, -1, 0}},
      {"a jump in the open rises freely", {0, 0, 0, 1}, {0, 5, 0, 0}, {0, 5, 0}, false, NONE, {},
       SColGroundState::CEILING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KdPoint out{};
    param_.direction = c.facing;
    SColGroundState* s = scolMoveFloor(&out, &c.move, &c.from, &param_);
    ExpectPoint(out, c.out);
    EXPECT_EQ(s != nullptr, c.met);
    if (s) {
      EXPECT_EQ(s, scolGetMoveState());
    }
    const SColGroundState& st = *scolGetMoveState();
    if (c.record != NONE) {
      const SColGround& g = st.ground[c.record];
      ASSERT_EQ(g.found, 1u);
      EXPECT_NEAR(g.normal.x, c.normal[0], 1e-5f);
      EXPECT_NEAR(g.normal.y, c.normal[1], 1e-5f);
      EXPECT_NEAR(g.normal.z, c.normal[2], 1e-5f);
      EXPECT_NE(g.link, nullptr);
    }
    if (c.cleared != NONE) {
      EXPECT_EQ(st.ground[c.cleared].found, 0u);
    }
  }
  EXPECT_EQ(stageLog.underTouches, 0);  // no owner named
}

TEST_F(MapMoveTest, PlainMoveUsesItsOwnDimensions) {
  // Radius 3: the wall at x = 5 stops the feet at 2.
  KdPoint out{};
  const KdPoint from{0, 0, 0, 1};
  const KdVector move{10, 0, 0, 0};
  EXPECT_EQ(scolMove(&out, &move, &from), 1);
  ExpectPoint(out, {2, 0, 0});
  const KdPoint away{100, 3, 0, 1};
  const KdVector fall{0, -5, 0, 0};
  EXPECT_EQ(scolMove(&out, &fall, &away), 0);
  ExpectPoint(out, {100, -2, 0});
  const KdVector still{0, 0, 0, 0};
  EXPECT_EQ(scolMove(&out, &still, &away), 0);
  ExpectPoint(out, {100, 3, 0});
}

TEST_F(MapMoveTest, MovingFloorIsToldOfEveryLandingAndCarriesItsRider) {
  param_.owner = mover_;
  KdPoint out{};
  const KdPoint above{10, 1.5f, 0, 1};
  const KdVector fall{0, -1, 0, 0};
  ASSERT_NE(scolMoveFloor(&out, &fall, &above, &param_), nullptr);
  ExpectPoint(out, {10, 1, 0});
  SColGround ground = scolGetMoveState()->ground[SColGroundState::FLOOR];
  EXPECT_EQ(ground.link, platform_);
  EXPECT_EQ(stageLog.underTouches, 1);
  EXPECT_EQ(stageLog.lastObject, &platformObject_);
  EXPECT_EQ(stageLog.lastParam, &param_);
  const KdVector settle{0, -0.5f, 0, 0};
  ASSERT_NE(scolMoveFloor(&out, &settle, &out, &param_), nullptr);
  EXPECT_EQ(stageLog.underTouches, 2);
  // The plain floor below is no stage object.
  const KdPoint onGround{0, 0.5f, 0, 1};
  scolMoveFloor(&out, &settle, &onGround, &param_);
  EXPECT_EQ(stageLog.underTouches, 2);

  // The platform moves 1 along z: the rider moves with it, its facing unchanged.
  const KdPoint moved{0, 0, 1, 1};
  const KdRotation none{0, 0, 0};
  ASSERT_EQ(scolSetGrdPosition(platform_, nullptr, &moved, &none, 0), 1);
  const KdPoint rider{10, 1, 0, 1};
  const KdVector facing{0, 0, 1, 0};
  KdPoint carried{};
  KdVector turned{};
  EXPECT_EQ(scolAdjust(&turned, &carried, &facing, &rider, &ground), 1);
  ExpectPoint(carried, {10, 1, 1}, 1e-5f);
  EXPECT_NEAR(turned.z, 1.0f, 1e-5f);
  EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
  // Then it turns a quarter about y: the rider's place on it, (10, 1, 0), goes to (0, 1, -10)
  // before the move along z, and +z turns to +x.
  const KdRotation quarter{0, 16384, 0};
  ASSERT_EQ(scolSetGrdPosition(platform_, nullptr, &moved, &quarter, 0), 1);
  EXPECT_EQ(scolAdjust(&turned, &carried, &facing, &carried, &ground), 1);
  ExpectPoint(carried, {0, 1, -9}, 1e-4f);
  EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-5f);

  // A floor that does not move carries nothing.
  SColGround still = ground;
  platform_->flags &= static_cast<u16>(~COL_LINK_MOVING);
  EXPECT_EQ(scolAdjust(&turned, &carried, &facing, &rider, &still), 0);
  ExpectPoint(carried, {10, 1, 0}, 0.0f);
  platform_->flags |= COL_LINK_MOVING;
  // Released: nothing carried, the record forgets the link and its matrices.
  ASSERT_EQ(colLinkEntryReleaseData(platform_), 1);
  EXPECT_EQ(scolAdjust(&turned, &carried, &facing, &rider, &ground), 0);
  EXPECT_EQ(ground.link, nullptr);
  EXPECT_EQ(ground.matrix, nullptr);
  EXPECT_EQ(ground.prevMatrix, nullptr);
  ExpectPoint(carried, {10, 1, 0}, 0.0f);
  EXPECT_EQ(turned.z, 1.0f);
}

TEST_F(MapMoveTest, BoxBodyIsStoodOnAndItsOwnerTold) {
  struct Case {
    const char* what;
    int hitAnswer;
    int bodyAnswer;
    Vec3 out;
    bool standing;
    int bodyTouches;
  } cases[] = {
      // Body centre 0.8 above the top: pushed up; the feet would end at 1.3, so they stand on 2.
      {"stood on", 1, 1, {-4, 2, 0}, true, 1},
      {"the mover declines the contact", 0, 1, {-4, 1.3f, 0}, false, 0},
      {"the stage object declines the touch", 1, 0, {-4, 1.3f, 0}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stageLog.bodyTouches = 0;
    stageLog.bodyAnswer = c.bodyAnswer;
    mover_->hitAnswer = c.hitAnswer;
    const KdPoint from{-4, 1.8f, 0, 1};
    const KdVector move{0, -0.5f, 0, 0};
    KdPoint out{};
    SColGroundState* s = scolMoveFloor(&out, &move, &from, WithBody(from));
    ExpectPoint(out, c.out);
    EXPECT_EQ(mover_->lastOwner, &boxObject_);
    EXPECT_EQ(mover_->lastType, COL_OWNER_STAGE_OBJECT);
    EXPECT_EQ(stageLog.bodyTouches, c.bodyTouches);
    const SColGround& floor = scolGetMoveState()->ground[SColGroundState::FLOOR];
    EXPECT_EQ(floor.found, c.standing ? 1u : 0u);
    if (!c.standing) continue;
    EXPECT_EQ(s, scolGetMoveState());
    ExpectPoint(floor.point, {-4, 2, 0}, 1e-5f);
    EXPECT_NEAR(floor.normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(floor.link, boxLink_);
    EXPECT_EQ(floor.attribute, kBoxFlags);
    EXPECT_EQ(floor.matrix, boxData_->matrix);
    EXPECT_EQ(floor.prevMatrix, boxData_->prev);
  }
  EXPECT_EQ(mover_->damageCalls, 0);  // a stage object's body, not a character's
}

TEST_F(MapMoveTest, BodyPushOutWithoutBodyOrWhenDisabledDoesNothing) {
  const KdPoint from{-4, 1.8f, 0, 1};
  const KdVector move{0, -0.5f, 0, 0};
  KdVector pushed{};
  EXPECT_EQ(scolMoveObject(&pushed, &move, &from, &param_), nullptr);
  EXPECT_EQ(pushed.y, -0.5f);
  SColMvParam* p = WithBody(from);
  bodyLink_->flags |= COL_LINK_DISABLE;
  EXPECT_EQ(scolMoveObject(&pushed, &move, &from, p), nullptr);
  EXPECT_EQ(pushed.y, -0.5f);
  bodyLink_->flags &= static_cast<u16>(~COL_LINK_DISABLE);
  EXPECT_EQ(scolMoveObject(&pushed, &move, &from, p), scolGetMoveState());
  EXPECT_NEAR(pushed.y, 0.2f, 1e-5f);
  // Far from the box: nothing touched.
  const KdPoint clear{0, 0, 0, 1};
  EXPECT_EQ(scolMoveObject(&pushed, &move, &clear, WithBody(clear)), nullptr);
}

TEST_F(MapMoveTest, WallRunSticksOnlyToRunnableWalls) {
  struct Case {
    const char* what;
    KdPoint from;
    int record;
    Vec3 out;
  } cases[] = {
      // Side A (+z) meets the runnable wall z = 5: the feet go to 1 in front of it.
      {"runnable wall", {35, 0, 3.5f, 1}, SColGroundState::SIDE_A, {36, 0, 4}},
      {"plain wall is recorded only", {35, 0, -3.5f, 1}, SColGroundState::SIDE_B, {36, 0, -3.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KdVector move{1, 0, 0, 0};
    KdPoint out{};
    EXPECT_EQ(scolMoveWall(&out, &move, &c.from, &param_), scolGetMoveState());
    ExpectPoint(out, c.out);
    EXPECT_EQ(scolGetMoveState()->ground[c.record].found, 1u);
  }
  EXPECT_EQ(scolGetMoveState()->ground[SColGroundState::SIDE_B].attribute & 0x8000u, 0u);
}

}  // namespace
