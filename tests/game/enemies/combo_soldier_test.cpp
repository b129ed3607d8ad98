// The combo soldier in a running stage: the first strike going on into the second in two draws of
// three, the variants rolled in order with the last success winning, the shot outside the near and
// middle ranges, and a refused attack asked again with new rolls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "ee/rand.h"
#include "game/enemies/ec107.h"
#include "support/game/enemy_scene.h"

namespace {

// Every chance and percent 0; the near ring holds the player at 8.
fixture::EnemyPackage Soldier(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
  fixture::EnemyPackage p;
  p.extra_at = {{9, fixture::EnemyAttackShape()}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1107000;
    g.performance.bytes.resize(280, 0);
    for (u32 i = 0; i < 3; ++i) {
      g.performance.Float(EPF_RANGE_DISTANCE + 4 * i, 100.0f);
      g.performance.Int(EPF_RANGE_ANGLE + 4 * i, 65536);
    }
    if (edit) edit(g);
  }
  return p;
}

// The ring that holds the player at 8: 1 to 3; 4 is none of them (inside their angles only).
void Ring(fixture::EnemyGroup& g, int ring) {
  for (u32 i = 0; i < 3; ++i)
    g.performance.Float(EPF_RANGE_DISTANCE + 4 * i, static_cast<int>(i) + 1 >= ring ? 100.0f : 1.0f);
}

class ComboSoldiers : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  CEc107* Spawn107(TlMultiModelData* package) {
    auto* e = dynamic_cast<CEc107*>(Spawn(107, package, {0, 0, 8, 1}, 0x8000));
    EXPECT_NE(e, nullptr);
    return e;
  }
  bool Idle(CEc107* e) {
    return RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 200);
  }
  static CEc107Animation* Anim(CEc107* e) { return static_cast<CEc107Animation*>(e->GetAnimation()); }
  // Into the attack state from idle: whether it entered, and its motion.
  bool Attack(CEc107* e) {
    e->SetActionStep(ENEMY_STEP_ATTACK00);
    Frames(1);
    return Anim(e)->GetAnimationId() == ANIM_ID_ATTACK00;
  }
  static void SetPercent(CEc107* e, u32 offset, f32 v) { std::memcpy(e->GetPerformance() + offset, &v, sizeof v); }
};

TEST_F(ComboSoldiers, AFirstStrikeGoesOnIntoTheSecondUnlessTheDrawIsZero) {
  // Rd(0, 2) at the strike's end: the draw mod 3.
  std::vector<s32> d;
  ee::ResetRand();
  for (int i = 0; i < 40; ++i) d.push_back(ee::Rand());
  std::vector<int> skips;
  for (bool wantZero : {true, false}) {
    for (int k = 0; k < 40; ++k) {
      if ((d[static_cast<size_t>(k)] % 3 == 0) == wantZero) {
        skips.push_back(k);
        break;
      }
    }
  }
  ASSERT_EQ(skips.size(), 2u);
  for (int k : skips) {
    const bool goesOn = d[static_cast<size_t>(k)] % 3 != 0;
    SCOPED_TRACE(goesOn);
    CEc107* e = Spawn107(Package(Soldier([](fixture::EnemyGroup& g) {
      Ring(g, 1);
      g.performance.Float(EC107_NEAR_FIRST, 100.0f);
    })));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    ASSERT_TRUE(Attack(e));
    ASSERT_EQ(Anim(e)->GetMotionId(), EC107_FIRST);
    ee::ResetRand();
    for (int i = 0; i < k; ++i) ee::Rand();
    const int answer = Anim(e)->ATTACK00(ANIM_MSG_MOTION_END, EC107_FIRST);
    EXPECT_EQ(answer, goesOn ? ANIM_RET_KEEP : ANIM_RET_CONTINUE);
    EXPECT_EQ(Anim(e)->GetMotionId(), goesOn ? EC107_SECOND : EC107_FIRST);
    EXPECT_EQ(e->GetActionStep(), goesOn ? ENEMY_STEP_ATTACK00 : ENEMY_STEP_NORMAL);
    e->Kill();
    Frames(1);
  }
}

TEST_F(ComboSoldiers, InTheMiddleRangeTheLastSuccessfulRollWins) {
  struct Case {
    const char* what;
    std::vector<u32> sure;  // percents at 100, the others 0
    int want;               // -1: refused
  } cases[] = {
      {"leap", {EC107_MIDDLE_LEAP}, EC107_LEAP},
      {"leap, second", {EC107_MIDDLE_LEAP, EC107_MIDDLE_SECOND}, EC107_SECOND},
      {"leap, second, shot", {EC107_MIDDLE_LEAP, EC107_MIDDLE_SECOND, EC107_MIDDLE_SHOT}, EC107_SHOT},
      {"all four", {EC107_MIDDLE_LEAP, EC107_MIDDLE_SECOND, EC107_MIDDLE_SHOT, EC107_MIDDLE_BLAST}, EC107_BLAST},
      {"the near ones only", {EC107_NEAR_FIRST, EC107_NEAR_SHOT, EC107_NEAR_BLAST}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc107* e = Spawn107(Package(Soldier([&](fixture::EnemyGroup& g) {
      Ring(g, 2);
      for (u32 o : c.sure) g.performance.Float(o, 100.0f);
    })));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    ASSERT_EQ(e->GetRangeState(), 2);
    EXPECT_EQ(Attack(e), c.want >= 0);
    if (c.want >= 0) {
      EXPECT_EQ(Anim(e)->GetMotionId(), c.want);
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(ComboSoldiers, OutsideTheNearAndMiddleRangesItAlwaysShoots) {
  struct Case {
    int ring;
    s32 angle;
    EnemyRangeState range;
  } cases[] = {{3, 65536, 3}, {4, 65536, 4}, {4, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.range));
    CEc107* e = Spawn107(Package(Soldier([&](fixture::EnemyGroup& g) {
      Ring(g, c.ring);
      for (u32 i = 0; i < 3; ++i) g.performance.Int(EPF_RANGE_ANGLE + 4 * i, c.angle);
    })));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    ASSERT_EQ(e->GetRangeState(), c.range);
    ASSERT_TRUE(Attack(e));
    EXPECT_EQ(Anim(e)->GetMotionId(), EC107_SHOT);
    // After a jump every roll fails here; after a dodge a strike of the two.
    EXPECT_EQ(Anim(e)->ChooseMotion(7), -1);
    const int afterAvoid = Anim(e)->ChooseMotion(15);
    EXPECT_TRUE(afterAvoid == EC107_FIRST || afterAvoid == EC107_SECOND) << afterAvoid;
    e->Kill();
    Frames(1);
  }
}

TEST_F(ComboSoldiers, ARefusedAttackIsAskedAgainNextFrameWithNewRolls) {
  CEc107* e = Spawn107(Package(Soldier([](fixture::EnemyGroup& g) { Ring(g, 1); })));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Attack(e)) << i;
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
  }
  SetPercent(e, EC107_NEAR_BLAST, 100.0f);
  Frames(1);
  ASSERT_EQ(Anim(e)->GetAnimationId(), ANIM_ID_ATTACK00);
  EXPECT_EQ(Anim(e)->GetMotionId(), EC107_BLAST);
}

}  // namespace
