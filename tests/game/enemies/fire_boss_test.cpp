// The warping fire boss in the arena with enemy sets on switches 2 and 3: its choice of action by
// the weights of its range, nothing chosen with the player outside every zone, the answers to
// slashes by facing and to jumps by range, the straight shot's burst after its flight, the homing
// shot's explosion in place, the warp back after a fall, call-ins only while idling, the
// withdrawal at death, and thresholds kept per boss.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "game/enemies/ec100.h"
#include "game/enemies/ec440.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "support/formats/collision_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

constexpr s32 kExplosionLife = 7;

fixture::ByteVec Sphere(const char* tag, fixture::Vec3 c, f32 r) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColSphere(c, r)}}}), {});
}

struct Setting {
  std::array<s32, 4> weights{};  // row 0 (range states 1 and 2)
  std::array<s32, 4> far{};      // row 1
  s32 firstThink = 1000;
  s32 turn = 0;
  f32 gravity = 1.0f;
  std::vector<std::pair<u32, s32>> ints{};
  std::vector<std::pair<u32, f32>> floats{};
};

fixture::EnemyPackage Boss(const Setting& s) {
  fixture::EnemyPackage p;
  p.extra_at = {{4, Sphere("KHIT", {0, 3, 0}, 2)}, {5, Sphere("KBOD", {0, 3, 0}, 2)},
                {6, fixture::EnemyAttackShape()}, {7, Sphere("KATT", {0, 0, 0}, 0.1f)},
                {8, Sphere("KATT", {0, 0, 0}, 10)}};
  for (int i = 0; i < 4; ++i) p.motion_data.push_back(p.motion_data[0]);  // motions 36 to 39
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.performance.bytes.resize(208, 0);
    g.object.gravity = s.gravity;
    g.performance.Int(R::kTurnSpeed, s.turn);
    for (u32 i = 0; i < 4; ++i) {
      g.performance.Int(108 + 4 * i, s.weights[i]);
      g.performance.Int(124 + 4 * i, s.far[i]);
    }
    g.performance.Int(148, s.firstThink);
    g.performance.Int(152, 1000);
    g.performance.Int(172, 30000);  // no taunt in these cases
    g.performance.Int(180, 30000);
    for (const auto& [at, v] : s.ints) g.performance.Int(at, v);
    for (const auto& [at, v] : s.floats) g.performance.Float(at, v);
    for (s16 id = 36; id < 40; ++id) {
      fixture::EnemyMotionRow r;
      r.id = id;
      g.motions.push_back(r);
    }
    g.powers.resize(4);
    g.powers[3].life = kExplosionLife;
  }
  return p;
}

class FireBoss : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    s.effects = {1380372, 1440322};
    s.player_at = player_at_;
    s.player_yaw = player_yaw_;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    s.floor_max = {100, 50};
    s.floors = {gametest::SceneFloor{{-100, 50}, {100, 100}, -20}};
    return s;
  }
  CEc440* Make(const Setting& s, KdPoint at = {0, 0, 0, 1}) {
    TlTask* t = Spawn(440, Package(Boss(s)), at);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc440*>(t);
  }
  static CEc440Animation* Anim(CEc440* e) { return static_cast<CEc440Animation*>(e->GetAnimation()); }
  bool Idle(CEc440* e) {
    return RunUntil([e] { return e->GetAnimation()->GetAnimationId() == ANIM_ID_IDLE; }, 300);
  }
  static CEc100* Called() {
    for (TlTask* c = GetStageCharaBase()->GetEnemyRoot()->GetChild(); c; c = c->GetNext()) {
      if (auto* e = dynamic_cast<CEc100*>(c)) return e;
    }
    return nullptr;
  }
  // The boss faces -z; the player stands 4 in front of it, facing it.
  KdPoint player_at_{0, 0, -4, 1};
  s32 player_yaw_ = 0;
};

TEST_F(FireBoss, TheWeightsOfTheRangeChooseTheAction) {
  struct Case {
    std::array<s32, 4> weights;
    std::optional<EnemyActionStep> step;
  } cases[] = {
      {{101, 0, 0, 0}, ENEMY_STEP_ATTACK00},
      {{0, 101, 0, 0}, EnemyActionStep{15}},
      {{0, 0, 101, 0}, EnemyActionStep{16}},
      {{0, 0, 0, 101}, ENEMY_STEP_JUMP},
      // Weights summing below 100 leave the rest to no choice: none at all chooses nothing.
      {{0, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weights[0] << c.weights[1] << c.weights[2] << c.weights[3]);
    Setting s;
    s.weights = c.weights;
    s.firstThink = 1;
    CEc440* e = Make(s);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    const bool chose = RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_NORMAL; }, 20);
    EXPECT_EQ(chose, c.step.has_value());
    if (c.step) {
      EXPECT_EQ(e->GetActionStep(), *c.step);
    } else {
      EXPECT_EQ(Anim(e)->GetThinkCountdown() > 900, true);  // reloaded from the think interval
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(FireBoss, ThresholdsArePerBossAndDoNotWrap) {
  Setting big;
  big.weights = {60, 60, 60, 60};
  CEc440* a = Make(big);
  Setting small;
  small.weights = {10, 10, 10, 10};
  small.far = {1, 2, 3, 4};
  CEc440* b = Make(small, {30, 0, 0, 1});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const s32* ra = a->GetActionRate(0);
  EXPECT_EQ((std::array<s32, 4>{ra[0], ra[1], ra[2], ra[3]}), (std::array<s32, 4>{60, 120, 180, 240}));
  const s32* rb = b->GetActionRate(0);
  EXPECT_EQ((std::array<s32, 4>{rb[0], rb[1], rb[2], rb[3]}), (std::array<s32, 4>{10, 20, 30, 40}));
  const s32* fb = b->GetActionRate(1);
  EXPECT_EQ((std::array<s32, 4>{fb[0], fb[1], fb[2], fb[3]}), (std::array<s32, 4>{1, 3, 6, 10}));
  const s32* none = a->GetActionRate(2);
  EXPECT_EQ(none[0] | none[1] | none[2] | none[3], 0);
}

class Behind : public FireBoss {
 protected:
  void SetUp() override {
    player_at_ = {0, 0, 8, 1};  // at the boss's back
    player_yaw_ = 0x8000;
    FireBoss::SetUp();
  }
};

TEST_F(Behind, WithThePlayerOutsideEveryZoneItNeverChooses) {
  Setting s;
  s.weights = {101, 0, 0, 0};
  s.far = {101, 0, 0, 0};
  s.firstThink = 1;
  // Zones of a quarter turn at most: the player behind is in none of them.
  s.ints = {{R::kRangeAngle, 0x1000}, {R::kRangeAngle + 4, 0x1000}, {R::kRangeAngle + 8, 0x1000}};
  CEc440* e = Make(s);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  Frames(60);
  EXPECT_EQ(e->GetRangeState(), 0);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
}

struct SlashCase {
  const char* name;
  KdPoint player;
  s32 yaw;
  EnemyActionStep step;
};

class Slash : public FireBoss, public testing::WithParamInterface<SlashCase> {
 protected:
  void SetUp() override {
    player_at_ = GetParam().player;
    player_yaw_ = GetParam().yaw;
    FireBoss::SetUp();
  }
};

TEST_P(Slash, TheAnswerDependsOnBothFacings) {
  Setting s;
  // Defend and avoid certain within reach 20.
  s.ints = {{96, 100}, {84, 101}};
  s.floats = {{56, 20.0f}};
  CEc440* e = Make(s);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  hook().Just(&CPlayer::SetJustSlash);
  Frames(1);
  EXPECT_EQ(e->GetActionStep(), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(
    Facings, Slash,
    testing::Values(SlashCase{"faceToFace", {0, 0, -8, 1}, 0, ENEMY_STEP_DEFEND},
                    SlashCase{"playerFacesAway", {0, 0, -8, 1}, 0x8000, ENEMY_STEP_NORMAL},
                    SlashCase{"fromBehindTheBoss", {0, 0, 8, 1}, 0x8000, ENEMY_STEP_AVOID}),
    [](const testing::TestParamInfo<SlashCase>& i) { return std::string(i.param.name); });

TEST_F(FireBoss, AJumpInTheNearRangesProvokesTheHomingShot) {
  struct Case {
    f32 z;
    bool answers;
  } cases[] = {{-4, true}, {-8, true}, {-15, false}};  // range states 1, 2 and 3
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Setting s;
    s.ints = {{88, 101}};
    CEc440* e = Make(s);
    ASSERT_NE(e, nullptr);
    hook().Place({0, 0, c.z, 1}, 0x8000);  // facing away: the jump test ignores facing
    ASSERT_TRUE(Idle(e));
    hook().Just(&CPlayer::SetJustJump);
    Frames(1);
    EXPECT_EQ(e->GetActionStep() == EnemyActionStep{16}, c.answers);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(FireBoss, AStraightShotBurstsAfterItsFlight) {
  CEc440* e = Make(Setting{});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  const KdPoint at{0, 5, 0, 1};
  const KdRotation away{0, 0x4000, 0};  // along +x, clear of the player and the map
  auto* shot = new CEc440Fire(e, &at, &away, 0.1f, 150, 0, 0);
  Frames(150);
  EXPECT_TRUE(Alive(shot));
  EXPECT_TRUE(EffectStarted(1380372));  // burst at the end of its flight
  Frames(1);
  EXPECT_FALSE(Alive(shot));
}

TEST_F(FireBoss, AHomingShotExplodesInPlaceAndHurtsWhileItsEffectLives) {
  CEc440* e = Make(Setting{});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  // Still (speed 0), 3 from the player: its flight shape cannot reach; the explosion's can.
  const KdPoint at{0, 3, -7, 1};
  const KdRotation none{0, 0, 0};
  auto* shot = new CEc440Fire(e, &at, &none, 0.0f, 5, 2, 1);
  const s32 life = player()->GetLife();
  Frames(4);
  EXPECT_EQ(shot->GetExploded(), 0);
  EXPECT_EQ(player()->GetLife(), life);
  Frames(1);
  ASSERT_EQ(shot->GetExploded(), 1);
  EXPECT_TRUE(EffectStarted(1440322));
  EXPECT_FLOAT_EQ(shot->GetPosition()->z, -7.0f);
  int hurt = 0;
  s32 last = player()->GetLife();
  ASSERT_TRUE(RunUntil(
      [&] {
        if (player()->GetLife() < last) ++hurt;
        last = player()->GetLife();
        return !Alive(shot);
      },
      100));
  EXPECT_GE(hurt, 20);  // about the effect's 30 frames
  EXPECT_LE(hurt, 31);
  const s32 after = player()->GetLife();
  Frames(10);
  EXPECT_EQ(player()->GetLife(), after);
}

TEST_F(FireBoss, AFallBelowTheArenaWarpsBackToOneOfTheSixPlaces) {
  Setting s;
  s.gravity = 200.0f;  // a quick fall
  CEc440* e = Make(s);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  // Pushed over the pit 20 below the arena.
  *e->GetPosition() = KdPoint{0, 0, 80, 1};
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_ESCAPE; }, 5));
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_JUMP; }, 300));
  EXPECT_LT(e->GetPosition()->y, -5.0f);
  ASSERT_TRUE(RunUntil([e] { return Anim(e)->GetPhase() == 3; }, 300));
  bool atOne = false;
  for (const KdPoint& p : e440_pos_tbl) atOne = atOne || (p.x == e->GetPosition()->x && p.z == e->GetPosition()->z);
  EXPECT_TRUE(atOne);
}

TEST_F(FireBoss, CallInsOnlyFromIdleAndDeathWithdrawsSetThree) {
  ASSERT_NE(StartEnemySets(SwitchSets(10000, {30, 0, 0})), nullptr);
  Setting s;
  s.ints = {{180, 5}};  // due five frames after construction, long before the appearance ends
  CEc440* e = Make(s);
  ASSERT_NE(e, nullptr);
  bool early = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        early = early || (e->GetAnimation()->GetAnimationId() != ANIM_ID_IDLE && Called() != nullptr);
        return e->GetAnimation()->GetAnimationId() == ANIM_ID_IDLE;
      },
      300));
  EXPECT_FALSE(early);
  Frames(1);
  CEc100* called = Called();
  ASSERT_NE(called, nullptr);
  e->SetActionStep(ENEMY_STEP_KILLED);
  Frames(1);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_REMOVE);
  EXPECT_TRUE(RunUntil([called] { return !Alive(called); }, 300));
}

}  // namespace
