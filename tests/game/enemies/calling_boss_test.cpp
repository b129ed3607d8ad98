// The calling boss with enemy sets on the external switches: the first call-in on its first idle
// frame and then one each interval, no counting while paralysed or dying, the switch taken from
// the low 16 bits of its field, the withdrawal at death whether or not it called, and the recoil
// held until the player moves.
#include <gtest/gtest.h>

#include <vector>

#include "game/enemies/ec100.h"
#include "game/enemies/ec480.h"
#include "game/game_access.h"
#include "game/objects/object_sound.h"
#include "game/stage/ec_generate.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr s32 kInterval = 30;

class CallingBoss : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    s.player_at = {0, 0, 40, 1};
    return s;
  }
  void SetUp() override {
    EnemyScene::SetUp();
    ASSERT_NE(StartEnemySets(SwitchSets(10000, {30, 0, 0})), nullptr);
  }
  // The call-in switch field, the withdraw switch and the interval.
  CEc480* Boss(s32 callField, s16 withdraw = 3, s32 interval = kInterval) {
    fixture::EnemyPackage p;
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      g.performance.bytes.resize(152, 0);
      g.performance.Int(140, callField);
      g.performance.Int(144, withdraw);
      g.performance.Int(148, interval);
    }
    TlTask* t = Spawn(480, Package(p), {0, 0, 0, 1});
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc480*>(t);
  }
  // The enemy the call-in set placed, if any.
  static CEc100* Called() {
    for (TlTask* c = GetStageCharaBase()->GetEnemyRoot()->GetChild(); c; c = c->GetNext()) {
      if (auto* e = dynamic_cast<CEc100*>(c)) return e;
    }
    return nullptr;
  }
};

TEST_F(CallingBoss, FirstCallInOnTheFirstIdleFrameThenEachInterval) {
  // Only the low 16 bits name the switch: 0x50002 calls set 2.
  CEc480* e = Boss(0x50002);
  ASSERT_NE(e, nullptr);
  bool calledEarly = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        calledEarly = calledEarly || (e->GetActionStep() != ENEMY_STEP_NORMAL && GetActiveEnemyAtEneset(2) != 0);
        return e->GetActionStep() == ENEMY_STEP_NORMAL;
      },
      30));
  EXPECT_FALSE(calledEarly);
  // The appearance ends into idling within the frame, and the call-in follows in it.
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 1);
  ASSERT_NE(Called(), nullptr);
  // From then on the timer runs out every interval frames and is reloaded (the generator does not
  // place the same enemy again while it stands).
  std::vector<int> reloads;
  for (int f = 1; f <= 2 * kInterval + 5; ++f) {
    const s32 before = e->GetCallInCountdown();
    Frames(1);
    if (e->GetCallInCountdown() > before) reloads.push_back(f);
  }
  EXPECT_EQ(reloads, (std::vector<int>{kInterval, 2 * kInterval}));
}

TEST_F(CallingBoss, TheTimerRunsOnlyWhileIdlingOrRecoiling) {
  struct Case {
    const char* what;
    EnemyActionStep step;
    bool counts;
  } cases[] = {
      {"recoiling", ENEMY_STEP_KNOCK_BACK, true},
      {"paralysed", ENEMY_STEP_PARALYZE, false},
      {"dying", ENEMY_STEP_DEAD_START, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc480* e = Boss(7, 9, 1000);  // sets no one answers; a long interval
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 30));
    const s32 left = e->GetCallInCountdown();
    EXPECT_EQ(left, 1000);
    e->SetParalyzeCounter(200);
    e->SetActionStep(c.step);
    Frames(20);
    ASSERT_EQ(e->GetActionStep(), c.step);
    EXPECT_EQ(e->GetCallInCountdown(), c.counts ? left - 20 : left);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(3);
  }
}

TEST_F(CallingBoss, DeathWithdrawsItsSetEvenWithoutACallIn) {
  // Set 7 does not exist: the boss never calls; the test calls set 2 itself.
  CEc480* e = Boss(7);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 30));
  Frames(kInterval);
  ASSERT_EQ(Called(), nullptr);
  ASSERT_EQ(RequestEnesetCheckIn(2, 1), 1);
  CEc100* called = Called();
  ASSERT_NE(called, nullptr);
  e->SetActionStep(ENEMY_STEP_KILLED);
  Frames(1);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_REMOVE);
  EXPECT_TRUE(RunUntil([called] { return !Alive(called); }, 300));
  EXPECT_FALSE(Alive(e));
}

TEST_F(CallingBoss, TheRecoilHoldsUntilThePlayerStartsAMotion) {
  CEc480* e = Boss(7);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 30));
  e->SetActionStep(ENEMY_STEP_KNOCK_BACK);
  ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetAnimationId() == ANIM_ID_KNOCK_BACK; }, 5));
  // The recoil motion lasts 30 frames; the player's idle motion restarts every 30 frames.
  int ended = -1, lastPlayerMotion = -1;
  for (int f = 1; f <= 120 && ended < 0; ++f) {
    Frames(1);
    const bool playerMoved = player()->GetAnimation()->CheckChangeMotion() != 0;
    if (e->GetAnimation()->GetAnimationId() != ANIM_ID_KNOCK_BACK) {
      ended = f;
      EXPECT_TRUE(playerMoved);
    } else if (playerMoved) {
      lastPlayerMotion = f;
    }
  }
  ASSERT_GT(ended, 0);
  // Held past its own end, up to the player's first new motion after it.
  EXPECT_GE(ended, 30);
  EXPECT_LT(lastPlayerMotion, 30);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
}

}  // namespace
