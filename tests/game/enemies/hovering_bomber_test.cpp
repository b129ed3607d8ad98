// The hovering bomber in a running stage: a chance of 0 acting on every eligible frame, the shot
// only once it faces the player exactly, the charge only within the floor band, the blast that
// removes it without its items and stays 20 frames, and the floor of its z.
#include <gtest/gtest.h>

#include <functional>

#include "game/enemies/ec225.h"
#include "game/objects/object_math.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"
#include "support/game/wall_fixture.h"

namespace {

constexpr s32 kNever = 1000000;

// Chances that (almost) never draw 0 in every column, rings far and wide.
fixture::EnemyPackage Bomber(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
  fixture::EnemyPackage p;
  p.extra_at = {{4, fixture::EnemyAttackShape()}, {5, gametest::TrunkShape("KHIT")},
                {6, gametest::TrunkShape("KBOD")}, {7, fixture::EnemyAttackShape()},
                {8, fixture::EnemyAttackShape()}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1225000;
    g.object.gravity = 0.0f;
    g.performance.bytes.resize(212, 0);
    g.performance.Int(EC225_TURN, 2000);
    for (u32 i = 0; i < 3; ++i) {
      g.performance.Float(EPF_RANGE_DISTANCE + 4 * i, 500.0f);
      g.performance.Int(EPF_RANGE_ANGLE + 4 * i, 65536);
    }
    for (u32 column : {0u, 20u, 40u}) {
      for (u32 offset : {EC225_RUN, EC225_WANDER, EC225_CHARGE, EC225_SHOT})
        g.performance.Int(offset + column, kNever);
    }
    g.performance.Float(EC225_SHOT_SPEED, 1.0f);
    g.performance.Float(EC225_SHOT_LIFE, 100.0f);
    if (edit) edit(g);
  }
  return p;
}

// The chance word of every column.
void AllColumns(fixture::EnemyGroup& g, u32 offset, s32 v) {
  for (u32 column : {0u, 20u, 40u}) g.performance.Int(offset + column, v);
}

class Bombers : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  CEc225* Spawn225(TlMultiModelData* package, KdPoint at = {0, 2, 30, 1}, s32 yaw = 0x8000) {
    auto* e = dynamic_cast<CEc225*>(Spawn(225, package, at, yaw));
    EXPECT_NE(e, nullptr);
    return e;
  }
  bool Idle(CEc225* e) {
    return RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 200);
  }
  static int Items() {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetItemRoot()->GetChild(); t; t = t->GetNext()) ++n;
    return n;
  }
};

TEST_F(Bombers, AChanceOfZeroActsOnEveryEligibleFrame) {
  struct Case {
    const char* what;
    u32 offset;
    EnemyActionStep want;
  } cases[] = {
      {"drift", EC225_RUN, ENEMY_STEP_RUN},
      {"wander", EC225_WANDER, ENEMY_STEP_RUN2},
      {"charge", EC225_CHARGE, EC225_STEP_CHARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc225* e = Spawn225(Package(Bomber([&](fixture::EnemyGroup& g) { AllColumns(g, c.offset, 0); })));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_APPEAR &&
                                      e->GetActionStep() != ENEMY_STEP_STARTWAIT; }, 200));
    for (int i = 0; i < 5; ++i) {
      e->SetActionStep(ENEMY_STEP_NORMAL);
      Frames(1);
      EXPECT_EQ(e->GetActionStep(), c.want) << i;
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(Bombers, ItShootsOnlyOnceItFacesThePlayerExactly) {
  // Facing away (yaw 0, the player at the origin behind it), turning 2000 a frame.
  fixture::EnemyPackage p = Bomber([](fixture::EnemyGroup& g) { AllColumns(g, EC225_SHOT, 0); });
  // The shot's motion lasts past its frame 60.
  p.motion_data[15] = fixture::BuildVmot(fixture::PlayerBodyPose(90));
  CEc225* e = Spawn225(Package(p), {0, 2, 30, 1}, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_APPEAR &&
                                    e->GetActionStep() != ENEMY_STEP_STARTWAIT; }, 200));
  int shotAt = -1, frame = 0;
  for (; frame < 40 && shotAt < 0; ++frame) {
    Frames(1);
    KdRotation toward;
    VectorToRotation(&toward, player()->GetPosition(), e->GetPosition());
    const int off = AngleCalculateDifference(toward.y, e->GetRotation()->y, 65536);
    if (e->GetActionStep() == EC225_STEP_SHOT) {
      shotAt = frame;
      EXPECT_EQ(off, 0);
    } else {
      EXPECT_NE(off, 0) << frame;
    }
  }
  // Half a turn at 2000 a frame takes 17 frames.
  EXPECT_GE(shotAt, 15);
  // The shot leaves 60 frames into the attack.
  EXPECT_EQ(BulletCount(), 0);
  ASSERT_TRUE(RunUntil([] { return BulletCount() == 1; }, 70));
}

TEST_F(Bombers, TheChargeStartsOnlyStrictlyWithinTheFloorBand) {
  struct Case {
    f32 y;
    bool charges;
  } cases[] = {{-1.0f, false}, {-0.99f, true}, {4.99f, true}, {5.0f, false}, {12.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    CEc225* e = Spawn225(Package(Bomber([](fixture::EnemyGroup& g) { AllColumns(g, EC225_CHARGE, 0); })),
                         {0, 20, 30, 1});
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    e->GetPosition()->y = c.y;
    Frames(1);
    EXPECT_EQ(e->GetActionStep() == EC225_STEP_CHARGE, c.charges);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Bombers, ABlastRemovesItWithoutItsItemsAndStays20Frames) {
  CEc225* e = Spawn225(Package(Bomber([](fixture::EnemyGroup& g) {
    g.performance.Int(EPF_LIFE_ITEM, 3);
    g.performance.Int(EPF_LIFE_CHANCE, 100);
    g.performance.Float(EC225_BLAST_DELAY, 4.0f);
  })));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  e->SetActionStep(EC225_STEP_BLAST);
  const int items = Items();
  // The blast after its delay of 4 frames, with a life of 20 frames of which the one it was made
  // in has passed.
  ASSERT_TRUE(RunUntil([] { return BulletCount() == 1; }, 20));
  auto* bomb = dynamic_cast<CEc225Bomb*>(GetStageCharaBase()->GetEnemyBulletRoot()->GetChild());
  ASSERT_NE(bomb, nullptr);
  EXPECT_EQ(bomb->GetLife(), 19);
  Frames(1);
  EXPECT_FALSE(Alive(e));
  EXPECT_EQ(Items(), items);
  // It goes in the frame its life runs out: 18 frames after the one above.
  int frames = 1;
  while (BulletCount() == 1 && frames < 40) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, 19);
}

TEST_F(Bombers, ItNeverPassesBelowZMinus60) {
  struct Case {
    f32 z, want;
  } cases[] = {{-70.0f, -60.0f}, {-60.0f, -60.0f}, {-59.5f, -59.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    CEc225* e = Spawn225(Package(Bomber()));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    e->GetPosition()->z = c.z;
    Frames(1);
    EXPECT_FLOAT_EQ(e->GetPosition()->z, c.want);
    e->Kill();
    Frames(1);
  }
}

}  // namespace
