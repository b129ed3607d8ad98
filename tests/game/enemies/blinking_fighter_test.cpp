// The blinking fighter in a running stage: its data overrides kept to itself, the blinking dodges
// with their lengths facing the player, the dodge on a shot only when aimed at it, the dodges of a
// slashing player each followed by a strike, and moves that end with motions stepping by fractions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "game/enemies/ec200.h"
#include "game/enemies/ec211.h"
#include "game/objects/object_math.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;
constexpr u32 Pec(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }

const KdPoint kPlayerAt{0, 0, 0, 1};

class Fighters : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = kPlayerAt;
    s.player_yaw = 0;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  // Every chance 0: the fighter only does what the case makes it do.
  static fixture::EnemyPackage Quiet(f32 moveRate = 1.0f) {
    fixture::EnemyPackage p;
    p.extra_at = {{7, fixture::EnemyAttackShape()}};
    for (auto& d : p.difficulty) {
      d[0].performance.bytes.resize(Pec(19), 0);
      d[0].motions[0].rate = moveRate;
    }
    return p;
  }
  CEc211* Fighter(TlMultiModelData* package, KdPoint at = {0, 0, 30, 1}) {
    TlTask* t = Spawn(211, package, at, 0x8000);
    EXPECT_NE(t, nullptr);
    auto* e = dynamic_cast<CEc211*>(t);
    EXPECT_TRUE(e && typeid(*e) == typeid(CEc211));
    return e;
  }
  // Past the appearance, running.
  bool Ready(CEc211* e) {
    return RunUntil([e] { return e->GetAnimation()->GetAnimationId() == ANIM_ID_RUN; }, 200);
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  // The yaw from where the fighter stood toward the player's hit position lowered by 4.
  s32 YawToPlayer(const KdPoint& from) {
    KdPoint aim;
    player()->GetHitPosition(&aim);
    aim.y -= 4.0f;
    KdRotation r;
    VectorToRotation(&r, &aim, &from);
    return r.y;
  }
};

TEST_F(Fighters, ItsOwnLifeScaleAndNearRangeReplaceThePackagesButThePackageKeepsItsRanges) {
  TlMultiModelData* package = Package(Quiet());
  CEc211* e = Fighter(package);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetLife(), 5000);
  EXPECT_FLOAT_EQ(e->GetScale()->x, 0.7f);
  EXPECT_FLOAT_EQ(e->GetScale()->y, 0.7f);
  EXPECT_FLOAT_EQ(e->GetScale()->z, 0.7f);
  EXPECT_FLOAT_EQ(e->PerformanceFloat(EPF_RANGE_DISTANCE), 25.0f);
  EXPECT_EQ(e->PerformanceInt(EPF_RANGE_ANGLE), 500);
  // Another enemy of the same package reads the package's own near range (5.0, 0x2000).
  TlTask* other = Spawn(200, package, {10, 0, 30, 1});
  auto* g = dynamic_cast<CEnemyBase*>(other);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->PerformanceFloat(EPF_RANGE_DISTANCE), 5.0f);
  EXPECT_EQ(g->PerformanceInt(EPF_RANGE_ANGLE), 0x2000);
  EXPECT_NE(g->GetLife(), 5000);
}

TEST_F(Fighters, ADodgeBlinksForItsLengthFacingThePlayerThenStrikes) {
  struct Case {
    int mode;
    s32 frames;
    std::vector<s32> kinds;
  };
  const Case cases[] = {{1, 15, {0}}, {0, 20, {1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CEc211* e = Fighter(Package(Quiet()));
    ASSERT_TRUE(Ready(e));
    for (int i = 0; i < 50 && e->GetActionStep() != ENEMY_STEP_AVOID; ++i)
      e->SetActionStepAvoid(1, ENEMY_STEP_AVOID, c.mode);
    ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_AVOID);
    auto* anim = static_cast<CEc211Animation*>(e->GetAnimation());
    int frames = 0;
    bool drawnOnEven = false, undrawnOnOdd = false, facing = true;
    for (int i = 0; i < 40; ++i) {
      // The player walks round it: the fighter keeps facing it.
      const KdPoint placed{static_cast<f32>(i), 0, 0, 1};
      hook().Place(placed, 0);
      const KdPoint from = *e->GetPosition();
      Frames(1);
      if (AnimId(e) != ANIM_ID_AVOID) {
        if (frames) break;
        continue;
      }
      // The first frame only entered the dodge; from the next on each frame is the dodge's own,
      // and the step's frame count advances after it: the dodge saw one less.
      if (++frames == 1) continue;
      const bool odd = ((e->GetActionStepCount() - 1) & 1) != 0;
      if (!odd && e->GetDraw()) drawnOnEven = true;
      if (odd && !e->GetDraw()) undrawnOnOdd = true;
      if (std::abs(e->GetRotation()->y - YawToPlayer(from)) > 1) facing = false;
      EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), anim->GetDodgeKind()), c.kinds.end());
    }
    EXPECT_EQ(anim->GetDodgeFrames(), c.frames);
    EXPECT_EQ(frames, c.frames);
    EXPECT_FALSE(drawnOnEven);
    EXPECT_FALSE(undrawnOnOdd);
    EXPECT_TRUE(facing);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
    EXPECT_EQ(e->GetDraw(), 1);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Fighters, AShotDodgesOnlyTheFighterItIsAimedAt) {
  TlMultiModelData* package = Package(Quiet());
  CEc211* a = Fighter(package, {-1, 0, 30, 1});
  CEc211* b = Fighter(package, {1, 0, 34, 1});
  ASSERT_TRUE(Ready(a));
  ASSERT_TRUE(Ready(b));
  CTargetBase* target = player()->GetTarget();
  ASSERT_TRUE(target == a || target == b);
  CEc211* aimed = target == a ? a : b;
  CEc211* other = target == a ? b : a;
  ASSERT_NE(aimed->GetRangeState(), 1);
  ASSERT_NE(other->GetRangeState(), 1);
  hook().Just(&CPlayer::SetJustShot);
  Frames(1);
  EXPECT_EQ(aimed->GetActionStep(), ENEMY_STEP_AVOID);
  EXPECT_NE(other->GetActionStep(), ENEMY_STEP_AVOID);
}

TEST_F(Fighters, AKeptSlashDrawsADodgeAboutOnceIn121FramesAndEachEndsInAStrike) {
  CEc211* e = Fighter(Package(Quiet()));
  ASSERT_TRUE(Ready(e));
  hook().now_slash = 1;
  int dodges = 0, strikes = 0;
  EnemyActionStep last = e->GetActionStep();
  for (int i = 0; i < 121 * 20; ++i) {
    Frames(1);
    const EnemyActionStep now = e->GetActionStep();
    if (now == ENEMY_STEP_AVOID && last != ENEMY_STEP_AVOID) ++dodges;
    if (last == ENEMY_STEP_AVOID && now != ENEMY_STEP_AVOID) {
      EXPECT_EQ(now, ENEMY_STEP_ATTACK00);
      ++strikes;
    }
    last = now;
  }
  hook().now_slash = 0;
  EXPECT_GE(dodges, 10);
  EXPECT_LE(dodges, 32);
  EXPECT_GE(strikes, dodges - 1);
}

TEST_F(Fighters, EachAttackHitsOnlyInsideItsOwnWindowWithItsOwnPowerRow) {
  struct Case {
    EnemyActionStep step;
    int startWord, endWord;
    s32 damage;
  };
  // Power row 0 does 7, row 1 does 13; each window runs from after frame 5 to frame 9: 4 frames.
  const Case cases[] = {{ENEMY_STEP_ATTACK00, 17, 18, 13}, {EnemyActionStep{ENEMY_STEP_ATTACK00 + 1}, 15, 16, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fixture::EnemyPackage p = Quiet();
    p.extra_at = {{6, fixture::EnemyAttackShape({0, 3, 2}, 6.0f)}, {7, fixture::EnemyAttackShape({0, 3, 2}, 6.0f)}};
    for (auto& d : p.difficulty) {
      R& r = d[0].performance;
      for (int w : {15, 17}) r.Float(Pec(w), 5.6f);  // truncated to 5
      for (int w : {16, 18}) r.Float(Pec(w), 9.0f);
      d[0].powers[0].life = 7;
      d[0].powers[1].life = 13;
    }
    CEc211* e = Fighter(Package(p), {0, 0, 3, 1});
    ASSERT_TRUE(Ready(e));
    const s32 before = player()->GetLife();
    e->SetActionStep(c.step);
    int hits = 0;
    s32 last = before;
    for (int i = 0; i < 60 && (i < 2 || e->GetActionStep() == c.step); ++i) {
      hook().Place(kPlayerAt, 0);
      Frames(1);
      if (player()->GetLife() != last) {
        EXPECT_EQ(last - player()->GetLife(), c.damage);
        ++hits;
      }
      last = player()->GetLife();
    }
    EXPECT_EQ(hits, 4);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    e->Kill();
    Frames(1);
  }
}

// A move whose step has gone ends in the frame that passes its last frame but one, also when the
// motion steps by fractions that never sit on it.
TEST_F(Fighters, AMoveEndsOnceItsStepHasGoneWhateverTheFrameStep) {
  for (f32 rate : {1.0f, 0.75f, 0.7f}) {
    SCOPED_TRACE(rate);
    CEc211* e = Fighter(Package(Quiet(rate)));
    ASSERT_TRUE(Ready(e));
    e->SetActionStep(ENEMY_STEP_RUNR);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_RUNR; }, 10));
    e->SetActionStep(ENEMY_STEP_NORMAL);
    EXPECT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 200));
    e->Kill();
    Frames(1);
  }
}

}  // namespace
