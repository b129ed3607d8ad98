// The flying diver in a running stage: chance words of 0 that never act (nor draw), the left side
// step tried three times, the pitch easing back to level by a fifth each frame but held through
// the dive from the start of its hit window, and the shot aimed only in pitch along its facing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "ee/rand.h"
#include "game/enemies/ec103.h"
#include "game/objects/object_math.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr u32 W(int word) { return 4u * static_cast<u32>(word); }

// Every chance 0; a band of half-width 1 around its start height; the ring `ring` holds the player.
fixture::EnemyPackage Diver(int ring, const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
  fixture::EnemyPackage p;
  p.extra_at = {{7, fixture::EnemyAttackShape()}, {8, fixture::EnemyAttackShape()}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1103000;
    g.performance.bytes.resize(W(60), 0);
    g.performance.Float(208, 1.0f);   // band half-width
    g.performance.Float(212, 0.25f);  // vertical speed
    for (u32 i = 0; i < 3; ++i) {
      g.performance.Float(EPF_RANGE_DISTANCE + 4 * i, static_cast<int>(i) + 1 >= ring ? 200.0f : 0.5f);
      g.performance.Int(EPF_RANGE_ANGLE + 4 * i, 65536);
    }
    g.performance.Float(W(EC103_SHOT_SPEED), 1.0f);
    g.performance.Float(W(EC103_SHOT_LIFE), 100.0f);
    if (edit) edit(g);
  }
  return p;
}

class Divers : public gametest::EnemyScene {
 protected:
  // No floor at the origin, where a shot from a node the test model lacks starts.
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_min = {10, -100};
    s.player_at = {30, 0, 0, 1};
    return s;
  }
  CEc103* Spawn103(TlMultiModelData* package, KdPoint at = {0, 10, 20, 1}) {
    auto* e = dynamic_cast<CEc103*>(Spawn(103, package, at, 0x8000));
    EXPECT_NE(e, nullptr);
    return e;
  }
  bool Idle(CEc103* e) {
    return RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 200);
  }
  static std::vector<s32> Draws(int n) {
    std::vector<s32> d;
    ee::ResetRand();
    for (int i = 0; i < n; ++i) d.push_back(ee::Rand());
    ee::ResetRand();
    return d;
  }
};

TEST_F(Divers, ChanceWordsOfZeroNeverActNorDraw) {
  for (int ring = 1; ring <= 4; ++ring) {
    SCOPED_TRACE(ring);
    CEc103* e = Spawn103(Package(Diver(ring)));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    ASSERT_EQ(e->GetRangeState(), ring);
    const std::vector<s32> d = Draws(1);
    for (EnemyActionStep from : {ENEMY_STEP_NORMAL, ENEMY_STEP_RUNR, ENEMY_STEP_RUNL}) {
      for (int i = 0; i < 50; ++i) {
        e->SetActionStepCompel(from);
        if (from == ENEMY_STEP_NORMAL) {
          e->ThinkIdle();
        } else {
          e->ThinkSideStep();
        }
        EXPECT_EQ(e->GetActionStep(), from);
      }
    }
    EXPECT_EQ(ee::Rand(), d[0]);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Divers, TheLeftSideStepIsTriedThreeTimes) {
  // Word 22 at 1: each try is Rd(0, 1), a success on an even draw.
  CEc103* e = Spawn103(Package(Diver(4)));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  const s32 one = 1;
  std::memcpy(e->GetPerformance() + W(EC103_LEFT_FAR), &one, sizeof one);
  ASSERT_EQ(e->GetRangeState(), 4);
  const std::vector<s32> d = Draws(200);
  auto even = [&](size_t k) { return d[k] % 2 == 0; };
  struct Case {
    const char* what;
    std::function<bool(size_t)> fits;
    EnemyActionStep want;
  } cases[] = {
      {"only the third try", [&](size_t k) { return !even(k) && !even(k + 1) && even(k + 2); }, ENEMY_STEP_RUNL},
      {"no try", [&](size_t k) { return !even(k) && !even(k + 1) && !even(k + 2); }, ENEMY_STEP_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t k = 0;
    while (k + 3 < d.size() && !c.fits(k)) ++k;
    ASSERT_LT(k + 3, d.size());
    ee::ResetRand();
    for (size_t i = 0; i < k; ++i) ee::Rand();
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    e->ThinkIdle();
    EXPECT_EQ(e->GetActionStep(), c.want);
    // Three draws taken, whatever the outcome.
    EXPECT_EQ(ee::Rand(), d[k + 3]);
  }
  e->SetActionStepCompel(ENEMY_STEP_NORMAL);
}

TEST_F(Divers, ThePitchEasesByAFifthAFrameButHoldsThroughTheDive) {
  fixture::EnemyPackage p = Diver(1);
  for (auto& d : p.difficulty) d[0].motions[16].mark = {4, 25, 0, 0, 0, 0};
  CEc103* e = Spawn103(Package(p));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  e->GetRotation()->x = 10000;
  const s32 eased[] = {8000, 6400, 5120, 4096};
  for (s32 want : eased) {
    Frames(1);
    EXPECT_EQ(e->GetRotation()->x, want);
  }
  // The dive: its hit window from mark 4 sets the pitch toward the player once, then holds it.
  e->SetActionStepCompel(EC103_STEP_DIVE);
  Frames(1);
  ASSERT_EQ(e->GetAnimation()->GetAnimationId(), ANIM_ID_ATTACK00 + 2);
  e->GetRotation()->x = 3000;
  Frames(2);
  EXPECT_EQ(e->GetRotation()->x, 3000);
  ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetFrameMotion() > 4.0f; }, 10));
  KdRotation toward;
  e->CalculateRotationToPlayerCenter(&toward, nullptr);
  const s32 set = e->GetRotation()->x;
  EXPECT_NE(set, 3000);
  EXPECT_NEAR(set, toward.x, 200);
  hook().Place({10, 0, 0, 1}, 0);
  Frames(3);
  EXPECT_EQ(e->GetRotation()->x, set);
}

TEST_F(Divers, AShotLeavesAlongItsFacingWithOnlyItsPitchAimed) {
  CEc103* e = Spawn103(Package(Diver(1)), {0, 10, 0, 1});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  // Turned a quarter turn away from the player, who stands below it.
  e->SetActionStepCompel(EC103_STEP_SHOT);
  e->GetRotation()->y = 0;
  ASSERT_TRUE(RunUntil([] { return BulletCount() == 1; }, 10));
  auto* b = dynamic_cast<CEc103Bullet*>(GetStageCharaBase()->GetEnemyBulletRoot()->GetChild());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetRotation()->y, e->GetRotation()->y);
  KdRotation toward;
  e->CalculateRotationToPlayerCenter(&toward, nullptr);
  EXPECT_NE(b->GetRotation()->x, 0);
  EXPECT_NEAR(b->GetRotation()->x, toward.x, 300);
  EXPECT_GT(std::abs(AngleCalculateDifference(toward.y, b->GetRotation()->y, 65536)), 8192);
  // It flies along that facing and pitch.
  KdRotation flight;
  VectorToRotation(&flight, b->GetVelocity());
  EXPECT_NEAR(flight.y, b->GetRotation()->y, 2);
}

TEST_F(Divers, TheStrikeHitsOnceWhenItsFramePassesMarkZeroAtAFractionalRate) {
  // At rate 0.75 the frame steps 0.75, 1.5 ... and never equals mark 5: it passes it at 5.25.
  fixture::EnemyPackage p = Diver(1);
  for (auto& d : p.difficulty) {
    d[0].motions[15].rate = 0.75f;
    d[0].motions[15].mark = {5, 0, 0, 0, 0, 0};
  }
  CEc103* e = Spawn103(Package(p), {0, 10, 0, 1});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  Forget();
  e->SetActionStepCompel(EC103_STEP_STRIKE);
  f32 struckAt = -1.0f;
  for (int i = 0; i < 60 && e->GetActionStep() == EC103_STEP_STRIKE; ++i) {
    Frames(1);
    if (struckAt < 0 && !swings().empty()) struckAt = e->GetAnimation()->GetFrameMotion();
  }
  ASSERT_EQ(swings().size(), 1u);
  EXPECT_EQ(swings()[0].kind, 1);
  EXPECT_EQ(swings()[0].frames, 30);
  EXPECT_FLOAT_EQ(swings()[0].amplitude, 0.5f);
  EXPECT_FLOAT_EQ(struckAt, 5.25f);
}

}  // namespace
