// The wall walker in a running stage: sticking to the first sticky wall around it, the walk's
// probes stopping it at an edge, before a blocking wall and where the ground rises, its eight shot
// slots, the side of a blow taken from the target, the weighted rows with a disabled weight, the
// shot held to its field of fire and giving up on a target out of every zone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ee/rand.h"
#include "game/collision/col_link.h"
#include "game/enemies/ec105.h"
#include "game/enemies/ec214.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/object_math.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"
#include "support/game/wall_fixture.h"

namespace {

// No thinking (type 2), no answers to the player, rings reaching far in every direction.
fixture::EnemyPackage Walker(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
  fixture::EnemyPackage p;
  p.extra_at = {{4, fixture::EnemyAttackShape()}, {5, fixture::EnemyAttackShape()}, {6, gametest::TrunkShape("KHIT")},
                {7, gametest::TrunkShape("KBOD")}, {8, fixture::EnemyAttackShape()}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1105000;
    g.performance.bytes.resize(220, 0);
    g.performance.Int(EC105_TURN, 0x800);
    for (u32 i = 0; i < 3; ++i) {
      g.performance.Float(EPF_RANGE_DISTANCE + 4 * i, 200.0f);
      g.performance.Int(EPF_RANGE_ANGLE + 4 * i, 65536);
    }
    g.performance.Int(EC105_THINK_TYPE, 2);
    g.performance.Float(EC105_ELEVATION_LIMIT, 10.0f);
    g.performance.Float(EC105_HEADING_LIMIT, 30.0f);
    g.performance.Float(EC105_SHOT_SPEED, 1.0f);
    g.performance.Float(EC105_SHOT_LIFE, 300.0f);
    if (edit) edit(g);
  }
  return p;
}

class Walkers : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  void TearDown() override {
    walls.Clear();
    gametest::EnemyScene::TearDown();
  }
  CEc105* Spawn105(TlMultiModelData* package, KdPoint at = {0, 10, 30, 1}, s32 yaw = 0) {
    auto* e = dynamic_cast<CEc105*>(Spawn(105, package, at, yaw));
    EXPECT_NE(e, nullptr);
    return e;
  }
  bool Idle(CEc105* e) {
    return RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 200);
  }
  void Remove(CEc105* e) {
    e->Kill();
    Frames(1);
  }

  gametest::WallFixture walls;
};

TEST_F(Walkers, TheFirstStickyDirectionWinsAndItStaysPutWithoutOne) {
  // Short walls 5 away, met only by the ray straight at each: behind (-z, 180 degrees) and left
  // (-x, 270), facing the spawn point; a plain wall ahead.
  struct Case {
    const char* what;
    u32 behind, left;
    std::array<f32, 2> at;
    s32 facing;
    WallFitResult fit;
  } cases[] = {
      // Normal (0, 0, 1): -atan2(1, 0) - 32768 = -49152, normalised to 16384.
      {"behind before left", gametest::kSticky, gametest::kSticky, {0, -5}, 16384, WALL_FIT_STUCK},
      // Normal (1, 0, 0): -atan2(0, 1) - 32768 = -32768, normalised to 32768.
      {"left alone", gametest::kPlain, gametest::kSticky, {-5, 0}, 32768, WALL_FIT_STUCK},
      {"none sticky", gametest::kPlain, gametest::kPlain, {0, 0}, 0, WALL_FIT_NOT_STICKY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    walls.Wall({-2, 5}, {2, 5}, 0, 20, gametest::kPlain);
    walls.Wall({2, -5}, {-2, -5}, 0, 20, c.behind);
    walls.Wall({-5, -2}, {-5, 2}, 0, 20, c.left);
    CEc105* e = Spawn105(Package(Walker()), {0, 10, 0, 1});
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetPosition()->x, c.at[0], 1e-4);
    EXPECT_NEAR(e->GetPosition()->z, c.at[1], 1e-4);
    EXPECT_NEAR(e->GetRootRotation()->x, c.facing, 1);
    EXPECT_EQ(e->GetRootRotation()->z, 16384);
    EXPECT_EQ(e->FitNearWallAround(0), c.fit);
    Remove(e);
    walls.Clear();
  }
}

// The wall z = 35 (facing -z) holds the walker; `dir` is its front on the wall.
class WalkProbes : public Walkers {
 protected:
  CEc105* Ready(std::array<f32, 4> bounds = {-30, 30, -10, 50}) {
    walls.Strip(COL_KIND_WALL,
                {{bounds[0], bounds[2], 35}, {bounds[0], bounds[3], 35}, {bounds[1], bounds[2], 35},
                 {bounds[1], bounds[3], 35}},
                gametest::kSticky);
    CEc105* e = Spawn105(Package(Walker()));
    if (!e || !Idle(e)) return nullptr;
    Frames(1);
    KdRotation root = *e->GetRootRotation();
    KdVector front{0, 0, 1, 0};
    epMatrixApplyVectorForWall(&dir, &root, &front);
    probe = *e->GetProbePoint();
    return e;
  }
  KdPoint Along(f32 d) const { return KdPoint{probe.x + dir.x * d, probe.y + dir.y * d, probe.z + dir.z * d, 1}; }

  KdVector dir{};
  KdPoint probe{};
};

TEST_F(WalkProbes, AWalkStopsAtTheEdgeBeforeABlockingWallAndWhereTheGroundRises) {
  // Found once on an open wall: the front lies in the wall's plane.
  CEc105* open = Ready();
  ASSERT_NE(open, nullptr);
  ASSERT_NEAR(dir.z, 0.0f, 1e-4);
  const bool alongX = std::fabs(dir.x) > std::fabs(dir.y);
  const KdVector front = dir;
  const KdPoint at = probe;
  EXPECT_EQ(open->IsEnableMov(EC105_MOV_FRONT), 1);
  EXPECT_EQ(open->IsEnableMov(EC105_MOV_REAR), 1);
  EXPECT_EQ(open->IsEnableMov(EC105_MOV_BOTH), 1);
  EXPECT_EQ(open->IsEnableMov(EC105_MOV_NONE), 1);
  Remove(open);
  walls.Clear();

  struct Case {
    const char* what;
    std::function<void()> build;
    int front, rear;
  };
  auto ahead = [&](f32 d) {
    return KdPoint{at.x + front.x * d, at.y + front.y * d, at.z + front.z * d, 1};
  };
  const Case cases[] = {
      {"the wall ends 3 ahead: no sticky wall under the point 6 ahead",
       [&] {
         std::array<f32, 4> b{-30, 30, -10, 50};
         const KdPoint end = ahead(3);
         if (alongX) {
           (front.x > 0 ? b[1] : b[0]) = end.x;
         } else {
           (front.y > 0 ? b[3] : b[2]) = end.y;
         }
         walls.Strip(COL_KIND_WALL, {{b[0], b[2], 35}, {b[0], b[3], 35}, {b[1], b[2], 35}, {b[1], b[3], 35}},
                     gametest::kSticky);
       },
       0, 1},
      {"a plain wall across the way 5 ahead",
       [&] {
         walls.Strip(COL_KIND_WALL,
                     {{-30, -10, 35}, {-30, 50, 35}, {30, -10, 35}, {30, 50, 35}}, gametest::kSticky);
         const KdPoint c = ahead(5);
         // A square across the front, spanning the wall's depth, faced both ways.
         const KdVector side{alongX ? 0.0f : 1.0f, alongX ? 1.0f : 0.0f, 0, 0};
         const fixture::Vec3 lowNear{c.x - side.x * 10, c.y - side.y * 10, 25};
         const fixture::Vec3 lowFar{c.x - side.x * 10, c.y - side.y * 10, 40};
         const fixture::Vec3 highNear{c.x + side.x * 10, c.y + side.y * 10, 25};
         const fixture::Vec3 highFar{c.x + side.x * 10, c.y + side.y * 10, 40};
         walls.Strip(COL_KIND_WALL, {lowNear, lowFar, highNear, highFar}, gametest::kPlain);
         walls.Strip(COL_KIND_WALL, {highNear, highFar, lowNear, lowFar}, gametest::kPlain);
       },
       0, 1},
      {"ground 0.25 above the point 8 ahead",
       [&] {
         walls.Strip(COL_KIND_WALL,
                     {{-30, -10, 35}, {-30, 50, 35}, {30, -10, 35}, {30, 50, 35}}, gametest::kSticky);
         const KdPoint b = ahead(8);
         walls.Strip(COL_KIND_FLOOR,
                     {{b.x - 1, b.y + 0.25f, b.z - 4},
                      {b.x - 1, b.y + 0.25f, 35},
                      {b.x + 1, b.y + 0.25f, b.z - 4},
                      {b.x + 1, b.y + 0.25f, 35}},
                     gametest::kPlain);
       },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.build();
    CEc105* e = Spawn105(Package(Walker()));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    Frames(1);
    EXPECT_EQ(e->IsEnableMov(EC105_MOV_FRONT), c.front);
    EXPECT_EQ(e->IsEnableMov(EC105_MOV_REAR), c.rear);
    EXPECT_EQ(e->IsEnableMov(EC105_MOV_BOTH), 0);
    Remove(e);
    walls.Clear();
  }
}

TEST_F(Walkers, ARunMovesItAlongTheWallButNotWhileItTouchesThePlayer) {
  walls.Wall({-60, 35}, {60, 35}, -20, 60, gametest::kSticky);
  fixture::EnemyPackage p = Walker();
  // The run's motion carries its root 1 a frame ahead.
  fixture::GvmoMotion walk = fixture::PlayerBodyPose(30);
  std::vector<f32> ahead;
  for (int f = 0; f <= 30; ++f) ahead.push_back(static_cast<f32>(f));
  walk.nodes[0].channel[2].curve = fixture::GvmoCurve::Sampled(ahead);
  p.motion_data[4] = fixture::BuildVmot(walk);
  CEc105* e = Spawn105(Package(p));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  ASSERT_EQ(e->SetState(ENEMY_STEP_RUN, 1), 1);
  Frames(3);
  ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_RUN);
  ASSERT_EQ(e->GetMovType(), EC105_MOV_FRONT);
  const KdPoint from = *e->GetPosition();
  Frames(5);
  EXPECT_GT(VectorToLength(e->GetPosition(), &from), 2.0f);
  // It keeps to the wall, its body against it.
  EXPECT_NEAR(e->GetPosition()->z, 35.0f, 2.0f);
  EXPECT_GT(VectorToLength(e->GetMotionMoved()), 0.5f);
  // The player standing in its body: no step in those frames.
  for (int i = 0; i < 3; ++i) {
    KdPoint at = *e->GetPosition();
    at.z -= 1.0f;
    hook().Place(at, 0);
    Frames(1);
    const KdPoint before = *e->GetPosition();
    hook().Place(at, 0);
    Frames(1);
    EXPECT_EQ(VectorToLength(e->GetMotionMoved()), 0.0f) << i;
    EXPECT_NEAR(VectorToLength(e->GetPosition(), &before), 0.0f, 1e-4) << i;
  }
  // Away again, it walks on.
  hook().Place({0, 0, -60, 1}, 0);
  Frames(3);
  EXPECT_GT(VectorToLength(e->GetMotionMoved()), 0.5f);
}

TEST_F(Walkers, TheNinthShotFindsNoSlotAndTheShotIsRefused) {
  walls.Wall({-30, 35}, {30, 35}, -10, 50, gametest::kSticky);
  CEc105* e = Spawn105(Package(Walker()));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  const KdPoint muzzle = *e->GetProbePoint();
  for (int i = 0; i < EC105_SHOT_SLOTS; ++i) {
    CEc105Bullet* b = e->FireShot(&muzzle);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->GetSlot(), i);
  }
  EXPECT_EQ(e->FireShot(&muzzle), nullptr);
  EXPECT_EQ(BulletCount(), EC105_SHOT_SLOTS);
  EXPECT_EQ(e->GetFreeShotIdx(), -1);
  EXPECT_EQ(e->GetLiveShots(), EC105_SHOT_SLOTS);
  EXPECT_EQ(e->SetState(EC105_STEP_SHOT, 1), 0);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  // A shot gone frees its slot.
  e->GetShot(3)->Kill();
  Frames(1);
  EXPECT_EQ(e->GetFreeShotIdx(), 3);
  EXPECT_EQ(e->SetState(EC105_STEP_SHOT, 1), 1);
}

TEST_F(Walkers, TheSideOfABlowIsTheTargetsSideWhateverPointWasHit) {
  walls.Wall({-30, 35}, {30, 35}, -10, 50, gametest::kSticky);
  CEc105* e = Spawn105(Package(Walker()));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  const s32 heading = e->GetTargetHeading();
  struct Case {
    s32 off;  // the yaw's offset from the target heading
    AngleCross want;
  } cases[] = {{0, ANGLE_CROSS_FRONT}, {8192, ANGLE_CROSS_FRONT}, {32768, ANGLE_CROSS_BACK},
               {-16384, ANGLE_CROSS_NEGATIVE}, {16384, ANGLE_CROSS_POSITIVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    e->GetRootRotation()->y = uxRoundAngle(heading - c.off);
    for (KdPoint hit : {KdPoint{0, 0, 0, 1}, KdPoint{50, 20, 35, 1}, KdPoint{-50, 0, 35, 1}})
      EXPECT_EQ(e->_callFunctionDamageCalculateCross(&hit), c.want);
  }
}

TEST_F(Walkers, AZeroWeightDisablesItsActionAndRestartsTheSum) {
  walls.Wall({-30, 35}, {30, 35}, -10, 50, gametest::kSticky);
  struct Case {
    const char* what;
    int row;
    std::vector<std::pair<u32, s32>> weights;
    std::array<s32, 6> thresholds;
    EnemyActionStep never, sometimes;
  } cases[] = {
      // 30, 0, 20: r <= 30 always takes the first action before the third's 1..20.
      // The draws past 30 run (the run's chance is 100).
      {"row 1: 30, 0, 20", 0, {{140, 30}, {144, 0}, {148, 20}, {EC105_RUN_NEAR, 100}}, {30, 0, 20, 0, 0, 0},
       EC105_STEP_SLAM, ENEMY_STEP_RUN},
      {"row 1: 30, 10, 20", 0, {{140, 30}, {144, 10}, {148, 20}}, {30, 40, 60, 0, 0, 0}, ENEMY_STEP_IDLE2,
       EC105_STEP_SLAM},
      // Row 3 holds no avoid; its idle threshold adds the idle weight to the three attacks.
      {"row 3: 0, 10, 10 and idle 50", 2, {{184, 0}, {188, 10}, {192, 10}, {196, 50}}, {0, 10, 20, 0, 0, 70},
       ENEMY_STEP_AVOID, EC105_STEP_SLAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc105* e = Spawn105(Package(Walker([&](fixture::EnemyGroup& g) {
      for (const auto& [offset, w] : c.weights) g.performance.Int(offset, w);
    })));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(e->GetThinkRow(c.row)[k], c.thresholds[static_cast<size_t>(k)]) << k;
    bool seen = false;
    for (int i = 0; i < 400; ++i) {
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCooldown(0);
      e->ExeRandomThink(e->GetThinkRow(c.row));
      EXPECT_NE(e->GetActionStep(), c.never);
      if (e->GetActionStep() == c.sometimes) seen = true;
    }
    EXPECT_TRUE(seen);
    e->SetActionStep(ENEMY_STEP_NORMAL);
    Remove(e);
  }
}

TEST_F(Walkers, AShotAtATargetFarAsideLeavesAtTheLimitOfItsField) {
  walls.Wall({-30, 35}, {30, 35}, -10, 50, gametest::kSticky);
  CEc105* e = Spawn105(Package(Walker()));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  const KdRotation root = *e->GetRootRotation();
  // Limits: 182.04445 x 10 = 1820 (elevation), 182.04445 x 30 = 5461 (heading).
  struct Case {
    s32 elevation, headingOff;
    s32 wantElevation, wantHeadingOff;
  } cases[] = {{0, 20000, 0, 5461}, {0, -20000, 0, -5461}, {0, 1000, 0, 1000}, {20000, 0, 1820, 0},
               {-300, 0, -300, 0}, {-20000, -5462, -1820, -5461}};
  const KdPoint muzzle = *e->GetProbePoint();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elevation << " " << c.headingOff);
    const KdRotation aim{c.elevation, uxRoundAngle(root.y + c.headingOff), 0};
    auto* b = new CEc105Bullet(0, e, &muzzle, &aim, 2.0f, 10, 5, 0);
    EXPECT_EQ(b->GetRotation()->x, -(c.wantElevation - root.x));
    EXPECT_EQ(b->GetRotation()->y, root.y + c.wantHeadingOff);
    EXPECT_EQ(b->GetRotation()->z, root.z);
    EXPECT_NEAR(VectorToLength(b->GetVelocity()), 2.0f, 1e-5);
    b->Kill();
  }
  // A speed of 0 or less flies at 1.
  const KdRotation aim{0, root.y, 0};
  auto* slow = new CEc105Bullet(0, e, &muzzle, &aim, 0.0f, 10, 5, 0);
  EXPECT_NEAR(VectorToLength(slow->GetVelocity()), 1.0f, 1e-5);
  slow->Kill();
  Frames(1);
}

TEST_F(Walkers, OutsideEveryZoneAndZoneOnesDistanceItGivesUpOnceIn361) {
  walls.Wall({-30, 35}, {30, 35}, -10, 50, gametest::kSticky);
  // No zone's angle holds (limits -1) and no zone's distance: range state 0, near range state 4.
  CEc105* e = Spawn105(Package(Walker([](fixture::EnemyGroup& g) {
    for (u32 i = 0; i < 3; ++i) {
      g.performance.Int(EPF_RANGE_ANGLE + 4 * i, -1);
      g.performance.Float(EPF_RANGE_DISTANCE + 4 * i, 0.0f);
    }
  })));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  ASSERT_EQ(e->GetRangeState(), 0);
  ASSERT_EQ(e->GetNearRangeState(), 4);
  // Each idle thought draws Rd(0, 360), giving up on 0, then Rd(0, 40) for a run whose cooldown
  // bounds are both 0 and draw nothing.
  std::vector<s32> d;
  ee::ResetRand();
  for (int i = 0; i < 8000; ++i) d.push_back(ee::Rand());
  int want = -1;
  for (int call = 0; call < 3000 && want < 0; ++call) {
    if (d[static_cast<size_t>(2 * call)] % 361 == 0) want = call;
  }
  ASSERT_GE(want, 0);
  ee::ResetRand();
  int lost = -1;
  for (int call = 0; call < 3000 && lost < 0; ++call) {
    e->SetActionStep(ENEMY_STEP_NORMAL);
    e->StepIdleThink_Type00();
    if (e->GetActionStep() == ENEMY_STEP_LOST) lost = call;
  }
  EXPECT_EQ(lost, want);
  e->SetActionStep(ENEMY_STEP_NORMAL);
}

TEST_F(Walkers, BothWallEnemiesAreDrawnWithTheirRootNodeTurnedOntoTheWall) {
  walls.Wall({-30, 35}, {30, 35}, -10, 50, gametest::kSticky);
  struct Case {
    s16 type;
    u32 objectId;
  } cases[] = {{105, 1105000}, {106, 1106000}, {214, 1214000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    fixture::EnemyPackage p = Walker([&](fixture::EnemyGroup& g) { g.object.object_id = static_cast<s32>(c.objectId); });
    p.extra_at.push_back({9, fixture::EnemyAttackShape()});
    p.extra_at.push_back({10, gametest::TrunkShape("KHIT")});
    auto* e = dynamic_cast<CEnemyBase*>(Spawn(c.type, Package(p), {0, 10, 30, 1}, 0x2000));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(RunUntil(
        [e] { return e->GetActionStep() != ENEMY_STEP_STARTWAIT && e->GetActionStep() != ENEMY_STEP_APPEAR; }, 200));
    Frames(2);
    // The wall rotation the enemy keeps: (facing, heading on the wall, a quarter turn).
    KdRotation root{};
    if (auto* w = dynamic_cast<CEc105*>(e)) root = *w->GetRootRotation();
    if (auto* w = dynamic_cast<CEc214*>(e)) root = *w->GetWallRotation();
    EXPECT_EQ(root.x, -16384);
    EXPECT_EQ(root.z, 16384);
    alignas(16) f32 want[16];
    KdMatrixUnit(want);
    epRotMatrixForWall(want, &root);
    alignas(16) f32 node[16];
    KdMatrixUnit(node);
    ASSERT_TRUE(e->GetObject()->GetNodeInfomation(node, 1));
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(node[i], want[i], 1e-4) << i;
    // Its own rotation stays level: all of the turn is the root node's.
    EXPECT_EQ(e->GetRotation()->x, 0);
    EXPECT_EQ(e->GetRotation()->y, 0);
    EXPECT_EQ(e->GetRotation()->z, 0);
    e->Kill();
    Frames(1);
  }
}

}  // namespace
