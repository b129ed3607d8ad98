// The warping shooter in a running stage: the decision thresholds built from its weights, where a
// warp brings it up, the summon refused with eight fighters present, the warp forced by
// knock-backs, the death held for its voice, the registry forgetting a removed boss; and its energy
// shots: their acceleration, the aim limited to 60 degrees, the arena's limits, their lifetime, the
// ring's wait and their end with the boss.
#include "game/enemies/ec340.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ee/rand.h"
#include "console_draws.h"
#include "game/enemies/ec224.h"
#include "game/objects/power_data.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr int kAnimJump = 7;
constexpr int kAnimAttack00 = 27;
constexpr int kAnimAttack02 = 29;
constexpr u32 kDeadVoice = 1012210;
constexpr s32 kLife = 1000;

using enemytest::NextDrawAnswers;

constexpr u32 kChara = 10340;
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }

struct Record {
  std::array<s32, 4> weights{40, 30, 20, 10};
  s16 decision = 30;
  s32 first_summon = 0x00010005;  // 65541 frames before the first summon; a retry waits 5
  s32 knock_warp = 100;
  s16 warp_delay = 1000;
  f32 shot_speed = 0.5f;
  u16 warp_near = 0;  // mark 5 of the idle row: rolls below it warp near the player
  f32 dead_rate = 1.0f;
};

// The boss: summon nodes 22 to 29 20 above its root, rows 36 to 39 added, a death row of 10 frames.
fixture::EnemyPackage Boss(const Record& r = {}) {
  fixture::EnemyPackage p;
  fixture::GvmdModel m = fixture::PlayerBodyModel();
  fixture::GvmoMotion pose = fixture::PlayerBodyPose(30);
  m.nodes.resize(30);
  pose.nodes.resize(30);
  for (int n = 22; n < 30; ++n) {
    m.nodes[n].posture[1] = 20.0f;
    pose.nodes[n].channel[1].offset = 20.0f;
  }
  p.models = {fixture::BuildVmdl(m)};
  for (auto& motion : p.motion_data) motion = fixture::BuildVmot(pose);
  for (s16 id = 36; id <= 39; ++id) p.motion_data.push_back(p.motion_data[0]);
  fixture::GvmoMotion shortPose = pose;
  shortPose.max_frame = 10;
  p.motion_data[33] = fixture::BuildVmot(shortPose);
  p.extra_at = {{4, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)}, {8, fixture::EnemyAttackShape()}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 10340;
    g.object.life = kLife;
    for (auto& row : g.motions) {
      // The warp's counter meets the marks of the row playing: the idle row's for the sinking
      // blast (5 to 8) and the 10 frames hidden, the rising row's (2) for the rising blast.
      if (row.id == 0) row.mark = {10, 5, 8, 0, 0, r.warp_near};
      if (row.id == 2) row.mark = {0, 0, 0, 125, 127, 0};
      if (row.id == 33) {
        row.rate = r.dead_rate;
        row.mark = {0, 5, 0, 0, 0, 0};  // a mark of 0 never shakes
      }
    }
    for (s16 id = 36; id <= 39; ++id) {
      fixture::EnemyMotionRow row;
      row.id = id;
      g.motions.push_back(row);
    }
    g.performance.bytes.resize(EC340_PERFORMANCE_SIZE, 0);
    g.performance.Int(EC340_WARP_DELAY, r.warp_delay);
    g.performance.Int(EC340_DECISION_INTERVAL, r.decision);
    g.performance.Int(EC340_SUMMON_INTERVAL, 1000);
    for (u32 i = 0; i < 4; ++i) g.performance.Int(EC340_WEIGHTS + 4 * i, r.weights[i]);
    g.performance.Int(EC340_SHOT_INTERVAL, 10);
    g.performance.Int(EC340_TAUNT_DELAY, 30000);
    g.performance.Int(EC340_SUMMON_FIRST, r.first_summon);
    g.performance.Int(EC340_KNOCK_WARP, r.knock_warp);
    g.performance.Float(EC340_SHOT_SPEED, r.shot_speed);
  }
  return p;
}

// A fighter counted as summoned.
fixture::EnemyPackage Fighter() {
  fixture::EnemyPackage p;
  for (auto& d : p.difficulty) {
    d[0].object.object_id = static_cast<s32>(EC224_OBJECT_ID);
    d[0].performance.bytes.resize(EC224_PERFORMANCE_SIZE, 0);
  }
  return p;
}

class WarpingShooter : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.voices = {{kDeadVoice, 30}};
    s.effects = {Real(1000610), Real(1000600)};
    s.player_at = {0, 0, 30, 1};
    return s;
  }
  void TearDown() override {
    ReadySummonEc224(nullptr);
    gametest::EnemyScene::TearDown();
  }
  CEc340* SpawnBoss(TlMultiModelData* package, KdPoint at = {0, 0, -50, 1}) {
    return dynamic_cast<CEc340*>(Spawn(340, package, at));
  }
  CEc340* SpawnBoss(const Record& r = {}, KdPoint at = {0, 0, -50, 1}) { return SpawnBoss(Package(Boss(r)), at); }
  static CEc340Animation* Anim(CEc340* e) { return static_cast<CEc340Animation*>(e->GetAnimation()); }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  bool Idle(CEc340* e) { return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 100); }
  // Frames a boss spends in its death after being put there; 1000 when it does not end.
  int DeathFrames() {
    CEc340* e = SpawnBoss();
    if (!e || !Idle(e)) return 1000;
    e->SetActionStepCompel(ENEMY_STEP_DEAD);
    int frames = 0;
    const bool ended = RunUntil(
        [&] {
          ++frames;
          return e->GetActionStep() != ENEMY_STEP_DEAD;
        },
        200);
    return ended ? frames : 1000;
  }
  // The boss idling, with the next draw of rand() giving Rd(1, 100) = roll.
  bool IdleWithRoll(CEc340* e, int roll) {
    if (!RunUntil([e] { return AnimId(e) == ANIM_ID_APPEAR; }, 10)) return false;
    if (!NextDrawAnswers([roll](s32 v) { return v % 100 + 1 == roll; })) return false;
    return Idle(e);
  }
};

TEST_F(WarpingShooter, TheWeightsBecomeRisingThresholdsAndARollOf100Warps) {
  TlMultiModelData* package = Package(Boss());
  CEc340* e = SpawnBoss(package);
  ASSERT_NE(e, nullptr);
  const s32 want[4] = {40, 70, 90, 100};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(e->PerformanceInt(EC340_WEIGHTS + 4 * i), want[i]) << i;
  ASSERT_TRUE(IdleWithRoll(e, 100));
  Frames(1);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_JUMP);

  CEc340* second = SpawnBoss(package, {30, 0, -50, 1});
  ASSERT_NE(second, nullptr);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(second->PerformanceInt(EC340_WEIGHTS + 4 * i), want[i]) << "a second boss from the same package " << i;
  }
}

TEST_F(WarpingShooter, AHighRollBeyondTheThresholdsWaitsTheRetryDelay) {
  CEc340* e = SpawnBoss({.weights = {10, 10, 10, 10}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(IdleWithRoll(e, 95));
  Frames(1);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL) << "95 is past the last threshold, 40";
  // The next decision comes after the retry delay (5), not the decision interval (30).
  ASSERT_TRUE(NextDrawAnswers([](s32 v) { return v % 100 + 1 == 1; }));
  int frames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frames;
        return e->GetActionStep() != ENEMY_STEP_NORMAL;
      },
      40));
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
}

TEST_F(WarpingShooter, ANearWarpLandsByThePlayer) {
  CEc340* e = SpawnBoss({.warp_near = 101});  // every roll warps near the player
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  struct Case {
    const char* what;
    KdPoint player;
    KdPoint want;
  } cases[] = {
      {"on the platform", {10, 15.5f, -118, 1}, {10, 16, -118, 1}},
      {"at height 15 over the platform: not on it, within 41", {10, 15, -80, 1}, {10, 0, -80, 1}},
      {"60 from the centre at height 0: 41 toward it", {60, 0, -50, 1}, {41, 0, -50, 1}},
      {"60 from the centre the other way", {0, 0, 10, 1}, {0, 0, -9, 1}},
      {"30 from the centre: on the player", {0, 0, -20, 1}, {0, 0, -20, 1}},
      {"exactly 41 from the centre: on the player", {-41, 0, -50, 1}, {-41, 0, -50, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *player()->GetPosition() = c.player;
    Anim(e)->SetWarpOutPosition();
    EXPECT_NEAR(e->GetPosition()->x, c.want.x, 1e-3);
    EXPECT_NEAR(e->GetPosition()->y, c.want.y, 1e-3);
    EXPECT_NEAR(e->GetPosition()->z, c.want.z, 1e-3);
  }
  // Over the platform the boss faces the centre: from (10, -118) toward (0, -50), nearly +z.
  *player()->GetPosition() = KdPoint{10, 15.5f, -118, 1};
  Anim(e)->SetWarpOutPosition();
  const f32 yaw = static_cast<f32>(e->GetRotation()->y) * 6.2831853f / 65536.0f;
  EXPECT_NEAR(std::sin(yaw), -10.0f / std::sqrt(100.0f + 68.0f * 68.0f), 1e-3);
  EXPECT_NEAR(std::cos(yaw), 68.0f / std::sqrt(100.0f + 68.0f * 68.0f), 1e-3);
  EXPECT_EQ(e->GetRotation()->x, 0);
  EXPECT_EQ(e->GetRotation()->z, 0);
}

TEST_F(WarpingShooter, AFarWarpGoesToTheRolledPoint) {
  CEc340* e = SpawnBoss();  // mark 5 of 0: no roll warps near
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  for (int roll : {3, 4, 7}) {
    SCOPED_TRACE(roll);
    ASSERT_TRUE(NextDrawAnswers([roll](s32 v) { return v % 100 + 1 == roll; }));
    Anim(e)->SetWarpOutPosition();
    const KdPoint& want = e340_pos_tbl[roll % 5];
    EXPECT_FLOAT_EQ(e->GetPosition()->x, want.x);
    EXPECT_FLOAT_EQ(e->GetPosition()->z, want.z);
    // Facing the centre: +x from point 3, -x from point 4, and from the platform's top (10, -118)
    // along (-10, 68), atan(10 / 68) = 8.366 degrees to the negative side.
    const int want_yaw = roll % 5 == 3 ? 16384 : roll % 5 == 4 ? -16384 : -1523;
    EXPECT_NEAR(e->GetRotation()->y, want_yaw, 2);
  }
}

TEST_F(WarpingShooter, AWarpSinksBelowTheArenaAndRisesFacingTheCentre) {
  CEc340* e = SpawnBoss();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  e->SetActionStepCompel(ENEMY_STEP_JUMP);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimJump; }, 5));
  bool sank = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (Anim(e)->GetPhase() == 2) {
          EXPECT_FLOAT_EQ(e->GetPosition()->y, -99.0f);
          sank = true;
        }
        return AnimId(e) != kAnimJump;
      },
      400));
  EXPECT_TRUE(sank);
  EXPECT_TRUE(EffectStarted(Real(1000610)));
  EXPECT_TRUE(EffectStarted(Real(1000600)));
  int index = -1;
  for (int i = 0; i < 5; ++i) {
    const KdPoint& p = e340_pos_tbl[i];
    if (e->GetPosition()->x == p.x && e->GetPosition()->y == p.y && e->GetPosition()->z == p.z) index = i;
  }
  EXPECT_GE(index, 0) << "on one of the five points";
  EXPECT_EQ(e->GetHitOk(), 1);
  EXPECT_EQ(e->GetDraw(), 1);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  // Two vertical shakes: the sinking blast (marks 1 to 2) and the rising one (marks 3 to 4).
  int shakes = 0;
  for (const gametest::SceneSwing& s : swings()) {
    if (s.kind == 1 && s.amplitude == 0.5f) {
      ++shakes;
      EXPECT_TRUE(s.frames == 3 || s.frames == 2) << s.frames;
    }
  }
  EXPECT_EQ(shakes, 2);
}

class WarpingShooterSlowDeath : public WarpingShooter {};

TEST_F(WarpingShooterSlowDeath, TheDeathShakesAtItsMarksAtAFractionalRate) {
  CEc340* e = SpawnBoss({.dead_rate = 0.75f});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  Forget();
  e->SetActionStepCompel(ENEMY_STEP_DEAD);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_DEAD; }, 200));
  // At 0.75 a frame the motion never stands exactly on mark 5, yet it shakes there once.
  int shakes = 0;
  for (const gametest::SceneSwing& s : swings()) shakes += s.kind == 1 && s.frames == 16 && s.amplitude == 2.0f;
  EXPECT_EQ(shakes, 1);
}

TEST_F(WarpingShooter, EightFightersPresentSkipTheSummonForTheBeam) {
  for (int present : {8, 7}) {
    SCOPED_TRACE(present);
    CEc340* e = SpawnBoss();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    std::vector<TlTask*> fighters;
    TlMultiModelData* package = Package(Fighter());
    for (int i = 0; i < present; ++i) fighters.push_back(Spawn(224, package, {-40.0f + 10.0f * i, 0, 0, 1}));
    e->SetSummonTimer(0);
    std::vector<int> motions;
    ASSERT_TRUE(RunUntil(
        [&] {
          motions.push_back(e->GetAnimation()->GetMotionId());
          return AnimId(e) == kAnimAttack02;
        },
        100));
    const bool summoned = std::count(motions.begin(), motions.end(), 38) > 0;
    EXPECT_EQ(summoned, present != 8);
    EXPECT_EQ(spBelmoran == e, present != 8);
    for (TlTask* f : fighters) static_cast<CEnemyBase*>(f)->SetActionStepCompel(ENEMY_STEP_REMOVE);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(WarpingShooter, TheRegistryForgetsARemovedBoss) {
  CEc340* e = SpawnBoss();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  ReadySummonEc224(e);
  e->SetActionStepCompel(ENEMY_STEP_REMOVE);
  ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 10));
  EXPECT_EQ(spBelmoran, nullptr);
}

TEST_F(WarpingShooter, KnockBacksUpToTheCountForceAWarp) {
  CEc340* e = SpawnBoss({.knock_warp = 3});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  SPowerData blow;
  blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
  for (int knock = 1; knock <= 3; ++knock) {
    SCOPED_TRACE(knock);
    KdPoint at = *e->GetPosition();
    e->SetHitOk(1);
    // Hit on the first idle frame: the decision due in the next one must not replace the knock-back.
    e->Damage(&at, &blow);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 5));
    EXPECT_EQ(Anim(e)->GetKnockCount(), knock);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 100));
    Frames(2);
    EXPECT_EQ(AnimId(e) == kAnimJump, knock == 3);
  }
  EXPECT_EQ(Anim(e)->GetKnockCount(), 0) << "the warp clears the count";
}

TEST_F(WarpingShooter, TheDeathHoldsForItsVoice) {
  // The death row lasts 10 frames; its voice 30.
  EXPECT_GE(DeathFrames(), 30);
}

class WarpingShooterSilent : public WarpingShooter {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = WarpingShooter::Spec();
    s.voices.clear();
    return s;
  }
};

TEST_F(WarpingShooterSilent, AMissingDeathVoiceDoesNotHoldTheDeath) { EXPECT_LT(DeathFrames(), 20); }

// ---- shots ----

TEST_F(WarpingShooter, AShotGainsItsSpeedEveryFrameOfFlight) {
  CEc340* e = SpawnBoss({.shot_speed = 0.25f});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  hook().Place({0, 20, 30, 1}, 0);  // straight ahead at the summon points' height
  Frames(1);
  auto* shot = new CEc340Shot(e, e->GetData(), 0, 0, 1);  // not the first: fires at once
  Frames(1);
  ASSERT_EQ(shot->GetPhase(), 1);
  KdPoint before = *shot->GetPosition();
  for (int n = 1; n <= 3; ++n) {
    Frames(1);
    ASSERT_TRUE(Alive(shot));
    const KdPoint& now = *shot->GetPosition();
    const f32 step = std::sqrt((now.x - before.x) * (now.x - before.x) + (now.y - before.y) * (now.y - before.y) +
                               (now.z - before.z) * (now.z - before.z));
    EXPECT_NEAR(step, 0.25f * static_cast<f32>(n), 1e-4) << n;
    before = now;
  }
}

TEST_F(WarpingShooter, AnAimedShotTurnsAtMost60DegreesFromTheBoss) {
  CEc340* e = SpawnBoss({.shot_speed = 0.5f});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  struct Case {
    f32 player_x;
    int side;
  } cases[] = {{-10, -1}, {10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player_x);
    hook().Place({c.player_x, 0, -80, 1}, 0);  // behind the boss, which faces +z
    Frames(1);
    auto* shot = new CEc340Shot(e, e->GetData(), 0, 0, 1);
    Frames(1);
    const KdPoint from = *shot->GetPosition();
    Frames(1);
    const KdPoint& to = *shot->GetPosition();
    const f32 dx = to.x - from.x, dz = to.z - from.z;
    const f32 angle = std::atan2(std::fabs(dx), dz) * 180.0f / 3.14159265f;
    EXPECT_NEAR(angle, 60.0f, 0.1f) << "60 degrees from the facing, not back at the player";
    EXPECT_EQ(dx > 0 ? 1 : -1, c.side) << "toward the player's side";
  }
}

TEST_F(WarpingShooter, TheArenaCircleThePlatformAndTheFloorEndAShot) {
  CEc340* e = SpawnBoss({.shot_speed = 0.0f});  // shots that stay where they are put
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  struct Case {
    const char* what;
    KdPoint at;
    bool survives;
  } cases[] = {
      {"88 from the centre", {88, 5, -50, 1}, true},
      {"88.1 from the centre", {88.1f, 5, -50, 1}, false},
      {"over the platform at height 16", {10, 16, -118, 1}, true},
      {"inside the platform at height 15", {10, 15, -118, 1}, false},
      {"beside the platform", {-7.5f, 5, -118, 1}, true},
      {"below the floor", {0, -0.1f, -50, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* shot = new CEc340Shot(e, e->GetData(), 0, 0, 1);
    Frames(1);
    ASSERT_EQ(shot->GetPhase(), 1);
    *shot->GetPosition() = c.at;
    Frames(2);
    EXPECT_EQ(Alive(shot), c.survives);
    if (Alive(shot)) shot->DestroyShot();
    Frames(1);
  }
}

TEST_F(WarpingShooter, AShotExplodesAfter180FramesOfFlight) {
  CEc340* e = SpawnBoss({.shot_speed = 0.0f});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  auto* shot = new CEc340Shot(e, e->GetData(), 0, 0, 1);
  Frames(1);  // fires, and its first frame of flight is counted
  ASSERT_EQ(shot->GetPhase(), 1);
  Frames(178);
  ASSERT_TRUE(Alive(shot));
  EXPECT_EQ(shot->GetFramesLeft(), 1);
  Frames(2);
  EXPECT_FALSE(Alive(shot));
}

TEST_F(WarpingShooter, RingShotsWait40FramesWhereTheyWereBorn) {
  CEc340* e = SpawnBoss({.shot_speed = 0.5f});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  auto* shot = new CEc340Shot(e, e->GetData(), 1, 2, 2);
  const KdPoint born = *shot->GetPosition();
  e->GetPosition()->x += 5.0f;  // the boss moves; the ring shot does not follow
  Frames(39);
  EXPECT_EQ(shot->GetPhase(), 0);
  EXPECT_FLOAT_EQ(shot->GetPosition()->x, born.x);
  Frames(1);
  EXPECT_EQ(shot->GetPhase(), 1);
  EXPECT_EQ(e->GetShotFired(), 1) << "the boss is told";
}

TEST_F(WarpingShooter, ShotsInTheAirExplodeWhenTheBossIsRemoved) {
  CEc340* e = SpawnBoss();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  std::vector<CEc340Shot*> shots;
  for (s8 i = 0; i < 3; ++i) shots.push_back(new CEc340Shot(e, e->GetData(), i == 0 ? 1 : 0, i, i));
  Frames(1);
  e->SetActionStepCompel(ENEMY_STEP_REMOVE);
  ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 10));
  Frames(2);
  for (CEc340Shot* s : shots) EXPECT_FALSE(Alive(s));
}

TEST_F(WarpingShooter, AVolleyAndARingEachFireEightShots) {
  struct Case {
    EnemyActionStep step;
    int anim;
  } cases[] = {{ENEMY_STEP_ATTACK00, kAnimAttack00}, {EnemyActionStep{15}, kAnimAttack00 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anim);
    CEc340* e = SpawnBoss({.shot_speed = 0.0f});  // shots that stay, to be counted
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    const int before = BulletCount();
    e->SetActionStepCompel(c.step);
    ASSERT_TRUE(RunUntil([&] { return AnimId(e) == c.anim; }, 5));
    std::vector<int> motions;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (motions.empty() || motions.back() != e->GetAnimation()->GetMotionId())
            motions.push_back(e->GetAnimation()->GetMotionId());
          return AnimId(e) != c.anim;
        },
        400));
    EXPECT_EQ(BulletCount() - before, 8);
    EXPECT_EQ(motions.front(), 14);
    EXPECT_NE(std::find(motions.begin(), motions.end(), 16), motions.end()) << "the closing row";
    EXPECT_NE(std::find(motions.begin(), motions.end(), 15), motions.end()) << "the firing row";
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(3);
  }
}

class WarpingShooterBehindAWall : public WarpingShooter {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = WarpingShooter::Spec();
    s.walls = {{{30, 0}, {-30, 0}}};  // facing the player, between the boss (z -50) and the player (z 30)
    return s;
  }
};

TEST_F(WarpingShooterBehindAWall, TheMapBetweenItAndThePlayerIsProbedAgainEachFrame) {
  CEc340* e = SpawnBoss();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  EXPECT_EQ(e->CheckObstacleFromPlayer(), 1);
  hook().Place({0, 0, -10, 1}, 0);  // on the boss's side of the wall
  Frames(2);
  EXPECT_EQ(e->CheckObstacleFromPlayer(), 0);
}

TEST_F(WarpingShooter, TheFactoryBuildsItForType340) {
  // The warping shooter with its own state machine, where and how it was asked for, floating, with
  // its gauge; type 340's neighbours are no type at all.
  TlMultiModelData* package = Package(Boss({}));
  TlTask* t = Spawn(340, package, {12, 3, -40, 1}, 0x1000, 0, 2, 7);
  auto* e = dynamic_cast<CEc340*>(t);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(dynamic_cast<CEc340Animation*>(e->GetAnimation()), nullptr);
  EXPECT_EQ(e->GetData(), package);
  EXPECT_EQ(e->GetPosition()->x, 12.0f);
  EXPECT_EQ(e->GetPosition()->y, 3.0f);
  EXPECT_EQ(e->GetPosition()->z, -40.0f);
  EXPECT_EQ(e->GetRotation()->y, 0x1000);
  EXPECT_EQ(e->GetAppearId(), 2);
  EXPECT_EQ(e->GetStartWait(), 7);
  EXPECT_EQ(e->GetGravity(), 0);
  EXPECT_NE(e->GetBossGauge(), nullptr);
  EXPECT_EQ(Spawn(339, package, {0, 0, -50, 1}), nullptr);
  EXPECT_EQ(Spawn(341, package, {0, 0, -50, 1}), nullptr);
  // It then floats where it was put: no fall over its first frames.
  Frames(30);
  EXPECT_EQ(e->GetPosition()->y, 3.0f);
}

}  // namespace
