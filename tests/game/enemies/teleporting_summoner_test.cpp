// The teleporting summoner in a running stage: healing in ticks, the hold after a hit and the
// teleport it forces, the choice of point, the enemy sets it withdraws and calls, the countdown by
// range state (each boss with its own amounts), the arena clamp, the taunt on the player's death
// and the death holding for its voice.
#include "game/enemies/ec430.h"

#include <gtest/gtest.h>

#include <vector>

#include "cri/adxt.h"
#include "game/enemies/ec100.h"
#include "game/enemies/enemy_factory.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

constexpr u32 kChara = 10100;
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }
constexpr s32 kLife = 1000;
constexpr s16 kHold = 20;
constexpr s16 kHealInterval = 5;
constexpr s32 kNoTeleport = 1000000;  // a countdown that does not run out in a case
constexpr u32 kForcedVoices[2] = {1006510, 1006550};
constexpr u32 kDeadVoice = 1006210;
constexpr u32 kDeadVoiceFrames = 60;
constexpr int kVanish = 41;
constexpr int kAnimJump = 7;  // the teleport runs in the JUMP state
constexpr int kSoldierNumber = 10000;  // the area enemy number the switch sets place

// The record of a boss: every word it reads, the far countdown `far` per frame and 1, 2, 3 nearer.
struct Record {
  s32 centre_chance = 100;
  s32 timer = kNoTeleport;
  s32 far = 7;
  s16 taunt_delay = 30000;
  f32 heal_share = 0.25f;
};

fixture::EnemyPackage Boss(const Record& r = {}) {
  fixture::EnemyPackage p;
  p.extra_at = {{6, fixture::EnemyAttackShape()}};
  for (s16 id = 36; id <= 42; ++id) p.motion_data.push_back(p.motion_data[0]);
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.life = kLife;
    g.object.second = 400;
    for (s16 id = 36; id <= 42; ++id) {
      fixture::EnemyMotionRow row;
      row.id = id;
      row.loop = id == 38 ? 1 : 0;
      if (id == kVanish) row.mark = {10, 10, 10};  // vanish, hidden and appear last 10 frames each
      g.motions.push_back(row);
    }
    g.performance.bytes.resize(EC430_PERFORMANCE_SIZE, 0);
    // Narrow reaction angles: a player behind the boss is outside every one (range state 0).
    for (u32 i = 0; i < 3; ++i) g.performance.Int(R::kRangeAngle + 4 * i, 0x1000);
    g.performance.Int(EC430_TELEPORT_HOLD, kHold);  // s16, the high half 0
    g.performance.Int(EC430_HEAL_INTERVAL, kHealInterval);
    g.performance.Int(EC430_CENTRE_CHANCE, r.centre_chance);
    g.performance.Int(EC430_TELEPORT_TIMER, r.timer);
    for (u32 i = 0; i < 3; ++i) g.performance.Int(EC430_SPEED_RANGE1 + 4 * i, static_cast<s32>(i + 1));
    g.performance.Int(EC430_SPEED_FAR, r.far);
    g.performance.Int(EC430_TAUNT_DELAY, r.taunt_delay);
    g.performance.Float(EC430_HEAL_FRACTION, r.heal_share);
  }
  return p;
}

class Summoner : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000090), Real(1000600), Real(1000601), Real(1000620), Real(1000640), Real(1000700)};
    s.voices = {{kForcedVoices[0], 400}, {kForcedVoices[1], 400}, {kDeadVoice, kDeadVoiceFrames}};
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    s.player_at = {0, 0, 60, 1};
    return s;
  }
  CEc430* Spawn430(const Record& r = {}, KdPoint at = {0, 0, -30, 1}) {
    TlTask* t = Spawn(430, Package(Boss(r)), at);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc430*>(t);
  }
  static CEc430Animation* Anim(CEc430* e) { return static_cast<CEc430Animation*>(e->GetAnimation()); }
  static int AnimId(CEc430* e) { return e->GetAnimation()->GetAnimationId(); }
  // Frames until the boss idles on motion 0 after its appearance.
  bool Idle(CEc430* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && e->GetAnimation()->GetMotionId() == 0; }, 100);
  }
  // Frames until the teleport under way has ended and the boss idles again.
  bool Teleported(CEc430* e) {
    if (!RunUntil([e] { return AnimId(e) == kAnimJump; }, 400)) return false;  // JUMP
    return RunUntil([e] { return AnimId(e) != kAnimJump; }, 400);
  }
};

TEST_F(Summoner, AHurtBossHealsInTicksToFullThenIdles) {
  CEc430* e = Spawn430();
  ASSERT_TRUE(Idle(e));
  e->SetLife(500);
  std::vector<s32> lives;
  bool healed_motion = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (lives.empty() || lives.back() != e->GetLife()) lives.push_back(e->GetLife());
        healed_motion = healed_motion || e->GetAnimation()->GetMotionId() == 40;
        return e->GetActionStep() == ENEMY_STEP_NORMAL && AnimId(e) == ANIM_ID_IDLE && lives.back() == kLife;
      },
      200));
  // A quarter of the full life per tick: 500, 750, then capped at the full 1000.
  EXPECT_EQ(lives, (std::vector<s32>{500, 750, kLife}));
  EXPECT_TRUE(healed_motion);
  EXPECT_TRUE(EffectStarted(Real(1000600)));
  EXPECT_TRUE(EffectStarted(Real(1000601)));
  EXPECT_EQ(e->GetSecond(), 400) << "the second value never passes its start";
}

TEST_F(Summoner, AHitHoldsTheCountdownThenForcesATeleportWithItsVoice) {
  CEc430* e = Spawn430({.timer = 5000});
  ASSERT_TRUE(Idle(e));
  SPowerData blow;
  blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
  KdPoint at = *e->GetPosition();
  e->Damage(&at, &blow);
  Frames(1);
  ASSERT_EQ(AnimId(e), ANIM_ID_KNOCK_BACK);
  const s32 timer = e->GetTeleportTimer();
  // The hold (20 frames) runs out within the knock-back: no countdown meanwhile, and the teleport
  // follows the knock-back at once.
  int left_knock_back = -1, frame = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frame;
        if (e->GetTeleportHold() > 0) {
          EXPECT_EQ(e->GetTeleportTimer(), timer) << frame;
        }
        if (left_knock_back < 0 && AnimId(e) != ANIM_ID_KNOCK_BACK) left_knock_back = frame;
        return AnimId(e) == kAnimJump;
      },
      100));
  EXPECT_LE(frame - left_knock_back, 1);
  EXPECT_GE(left_knock_back, kHold);
  Frames(1);
  EXPECT_EQ(GetAdxTrackStatus(2), ADXT_STAT_PLAYING) << "a forced teleport is announced";
}

TEST_F(Summoner, ATeleportByTheCountdownComesWithoutTheVoice) {
  CEc430* e = Spawn430({.timer = 70});  // 10 frames at 7 a frame
  ASSERT_TRUE(Idle(e));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimJump; }, 40));
  EXPECT_EQ(e->GetTeleportTimer(), 0);
  Frames(1);
  EXPECT_NE(GetAdxTrackStatus(2), ADXT_STAT_PLAYING);
}

TEST_F(Summoner, TheCentreChanceDecidesBetweenTheCentreAndTheOuterPoints) {
  struct Case {
    s32 chance;
    bool centre;
  } cases[] = {{100, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chance);
    CEc430* e = Spawn430({.centre_chance = c.chance});
    ASSERT_TRUE(Idle(e));
    for (int i = 0; i < 4; ++i) {
      e->SetTeleportRequest(1);
      ASSERT_TRUE(Teleported(e)) << i;
      const s32 index = Anim(e)->GetPointIndex();
      if (c.centre) {
        EXPECT_EQ(index, 0);
      } else {
        EXPECT_GE(index, 1);
        EXPECT_LE(index, 4);
      }
      const KdPoint& p = e430_pos_tbl[index];
      EXPECT_FLOAT_EQ(e->GetPosition()->x, p.x);
      EXPECT_FLOAT_EQ(e->GetPosition()->z, p.z);
      EXPECT_FLOAT_EQ(e->GetPosition()->y, 0.0f) << "it stands at height 0, not at the table's -99";
      EXPECT_EQ(e->GetConstantMaterial(), 0);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Summoner, EveryTeleportAndTheDeathWithdrawSwitchThree) {
  ASSERT_NE(StartEnemySets(SwitchSets(kSoldierNumber, {0, 0, 80})), nullptr);
  CEc430* e = Spawn430();
  ASSERT_TRUE(Idle(e));
  auto soldier = []() -> TlTask* {
    for (TlTask* t = GetStageCharaBase()->GetEnemyRoot()->GetChild(); t; t = t->GetNext())
      if (dynamic_cast<CEc100*>(t)) return t;
    return nullptr;
  };
  TlTask* first = soldier();
  ASSERT_NE(first, nullptr) << "the appearance calls in switch 2";
  e->SetTeleportRequest(1);
  ASSERT_TRUE(RunUntil([first] { return !Alive(first); }, 400)) << "the teleport withdraws switch 3";

  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 400));
  ASSERT_EQ(RequestEnesetCheckIn(2, 1), 1);
  TlTask* second = soldier();
  ASSERT_NE(second, nullptr);
  e->SetActionStepCompel(ENEMY_STEP_KILLED);
  ASSERT_TRUE(RunUntil([second] { return !Alive(second); }, 400)) << "the death withdraws switch 3";
}

TEST_F(Summoner, TheCountdownFollowsTheRangeStateAndIsTheSameAtZeroAndFour) {
  struct Case {
    const char* what;
    f32 player_z;  // the boss stands at z -30 facing +z
    EnemyRangeState range;
    s32 per_frame;
  } cases[] = {
      {"in front, far", 40, 4, 7},   {"behind, outside every angle", -90, 0, 7}, {"near", -27, 1, 1},
      {"middle", -22, 2, 2},          {"outer", -15, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hook().Place({0, 0, c.player_z, 1}, 0);
    CEc430* e = Spawn430({.timer = 100000});
    ASSERT_TRUE(Idle(e));
    Frames(2);
    ASSERT_EQ(e->GetRangeState(), c.range);
    const s32 before = e->GetTeleportTimer();
    Frames(10);
    EXPECT_EQ(before - e->GetTeleportTimer(), 10 * c.per_frame);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Summoner, TwoBossesKeepTheirOwnCountdownAmounts) {
  hook().Place({0, 0, 90, 1}, 0);
  CEc430* fast = Spawn430({.timer = 100000, .far = 9}, {-20, 0, -30, 1});
  CEc430* slow = Spawn430({.timer = 100000, .far = 4}, {20, 0, -30, 1});
  ASSERT_TRUE(Idle(fast));
  Frames(2);
  ASSERT_EQ(fast->GetRangeState(), slow->GetRangeState());
  const s32 f0 = fast->GetTeleportTimer(), s0 = slow->GetTeleportTimer();
  Frames(10);
  EXPECT_EQ(f0 - fast->GetTeleportTimer(), 90);
  EXPECT_EQ(s0 - slow->GetTeleportTimer(), 40);
}

TEST_F(Summoner, TheArenaKeepsTheBossOutOfItsWallBandsAndAtHeightZero) {
  struct Case {
    const char* what;
    KdPoint at;
    int yaw;
    f32 x, z;
  } cases[] = {
      {"beyond the far side: only z is clamped", {-200, 7, -110, 1}, 0, -200, -102},
      {"beyond the near side", {0, 0, 130, 1}, 0, 0, 105},
      {"beyond the left side", {-120, 0, 0, 1}, 0, -105, 0},
      {"beyond the right side", {110, 0, 0, 1}, 0, 103, 0},
      {"x band facing along it: the edge at 13", {14, 0, 50, 1}, 0, 13, 50},
      {"x band facing along it, yaw stored past a half turn", {-15, 0, -40, 1}, 35000, -13, -40},
      {"x band facing across it: the edge at 11", {14, 0, 50, 1}, 8192, 11, 50},
      {"between 11 and 13 facing along: untouched", {12, 0, 50, 1}, 0, 12, 50},
      {"x exactly 16 lies outside the band", {16, 0, 50, 1}, 0, 16, 50},
      {"z band facing along it: the edge at 23", {50, 0, -24, 1}, 16384, 50, -23},
      {"z band facing along it the other way", {-50, 0, 25, 1}, -20000, -50, 23},
      {"z band facing across it: the edge at 21", {50, 0, -24, 1}, 0, 50, -21},
      {"no x band while |z| is 26 or less", {16.5f, 0, 24, 1}, 0, 16.5f, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KdPoint p = c.at;
    Ec430ClampToArena(&p, c.yaw);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.z, c.z);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
  }

  // In a frame of its own: placed past the far side and above the floor, it is back at once.
  CEc430* e = Spawn430();
  ASSERT_TRUE(Idle(e));
  *e->GetPosition() = KdPoint{0, 5, -110, 1};
  Frames(1);
  EXPECT_FLOAT_EQ(e->GetPosition()->z, -102.0f);
  EXPECT_FLOAT_EQ(e->GetPosition()->y, 0.0f);
}

TEST_F(Summoner, ThePlayerDyingDrawsOneTauntAndThenNothing) {
  CEc430* e = Spawn430();
  ASSERT_TRUE(Idle(e));
  hook().dead_start = 1;
  Frames(2);
  EXPECT_EQ(e->GetAnimation()->GetMotionId(), 36);
  EXPECT_TRUE(EffectStarted(Real(1000700)));
  // Hurt and due to teleport: it neither heals nor teleports any more.
  e->SetLife(500);
  e->SetTeleportRequest(1);
  for (int i = 0; i < 120; ++i) {
    Frames(1);
    ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL) << i;
  }
  EXPECT_EQ(e->GetLife(), 500);
  EXPECT_EQ(e->GetAnimation()->GetMotionId(), 0) << "back on its idle motion after the taunt";
}

TEST_F(Summoner, TheDeathHoldsItsLastFrameWhileTheVoicePlays) {
  CEc430* e = Spawn430();
  ASSERT_TRUE(Idle(e));
  e->SetActionStepCompel(ENEMY_STEP_DEAD);
  int frames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frames;
        return e->GetActionStep() != ENEMY_STEP_DEAD;
      },
      300));
  // The death motion lasts 30 frames; the voice it started 60.
  EXPECT_GE(frames, static_cast<int>(kDeadVoiceFrames));
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_DEAD_WAIT);
}

class SummonerBehindAWall : public Summoner {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Summoner::Spec();
    s.walls = {{{30, 0}, {-30, 0}}};  // facing the player, between the boss (z -30) and the player (z 60)
    return s;
  }
};

TEST_F(SummonerBehindAWall, TheMapBetweenItAndThePlayerIsProbedAgainEachFrame) {
  CEc430* e = Spawn430();
  ASSERT_TRUE(Idle(e));
  EXPECT_EQ(e->CheckObstacleFromPlayer(), 1);
  hook().Place({0, 0, -10, 1}, 0);  // on the boss's side of the wall
  Frames(2);
  EXPECT_EQ(e->CheckObstacleFromPlayer(), 0);
}

TEST_F(Summoner, TheFactoryBuildsItForType430) {
  TlTask* t = Spawn(430, Package(Boss()), {0, 0, -30, 1});
  EXPECT_NE(dynamic_cast<CEc430*>(t), nullptr);
}

}  // namespace
