// The helicopter boss in a running stage: the step chain its think tables name with the arrivals at
// its two altitudes, the gun lines, the missile launch order and the early end of the missile step,
// the blow rules, its own missile's blast, the second set of tables below half life, the deaths
// of both variants and the boss gauge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/collision/col_link.h"
#include "game/frontend/boss_gauge.h"
#include "helicopter_fixture.h"

namespace {

using heli::HeliPackageSpec;
using heli::ThinkRows;

constexpr f32 kLow = 20.0f, kHigh = 50.0f;

class Helicopter : public heli::HeliScene {
 protected:
  void SetUp() override {
    HeliScene::SetUp();
    SetGameLevel(0);
  }
  // The steps taken, each once, as the frames run until `done` (at most `limit` frames).
  std::vector<int> Steps(CEc400* h, const std::function<bool()>& done, int limit) {
    std::vector<int> steps{h->GetActionStep()};
    RunUntil(
        [&] {
          if (h->GetActionStep() != steps.back()) steps.push_back(h->GetActionStep());
          return done();
        },
        limit);
    return steps;
  }
  // A blow of the player's first sword shape laid over the helicopter.
  void Blow(CEc400* h, SPowerData power) {
    KdPoint at = *h->GetPosition();
    KdRotation r{0, 0, 0};
    RequestCheckHitToEnemy(&at, &r, &power, player()->GetCollisionLink(COL_DATA_ATTACK0), &at, player(),
                           player()->GetObject());
  }
  static SPowerData Power(s32 life, u8 attribute = ATTACK_ATTRI_BLOW3, u8 rateClass = 127, u8 frames = 0) {
    SPowerData p;
    p.Set(life, attribute, rateClass, frames);
    return p;
  }
  // Up and idle at the low altitude: the chain start wait, appearance, low idle, then step 5.
  static HeliPackageSpec Idle() {
    HeliPackageSpec s;
    s.think[0] = ThinkRows::All(1000);
    return s;
  }
  CEc400* Active(const HeliPackageSpec& s, KdPoint at = {0, 0, 60, 1}) {
    CEc400* h = Heli(s, at);
    if (h) RunUntil([h] { return h->GetActionStep() == EC400_STEP_LOW_IDLE && h->GetDamageOk(); }, 20);
    return h;
  }
};

TEST_F(Helicopter, TheThinkTablesChainTheStepsAndTheAltitudesAreReachedExactly) {
  for (int variant : {0, 1}) {
    HeliPackageSpec s;
    s.variant = variant;
    s.think[0] = ThinkRows::All(3);    // low idle: frames
    s.think[2] = ThinkRows::All(10);   // after it: low stop
    s.think[6] = ThinkRows::All(12);   // after the low action end: up
    s.think[8] = ThinkRows::All(1);    // at the top: high idle
    s.think[10] = ThinkRows::All(3);   // high idle: frames
    s.think[11] = ThinkRows::All(6);   // after it: down
    s.think[9] = ThinkRows::All(7);    // at the bottom: low idle
    CEc400* h = Heli(s, {0, 0, 40, 1});
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->GetPosition()->y, kLow);
    std::vector<f32> arrivals;
    int last = h->GetActionStep();
    int lowIdles = 0;
    const std::vector<int> steps = Steps(
        h,
        [&] {
          const int now = h->GetActionStep();
          if (now != last && (now == EC400_STEP_HIGH_IDLE || now == EC400_STEP_LOW_IDLE))
            arrivals.push_back(h->GetPosition()->y);
          if (now != last && now == EC400_STEP_LOW_IDLE) ++lowIdles;
          last = now;
          return lowIdles == 2;
        },
        2000);
    EXPECT_EQ(steps, (std::vector<int>{14, 0, 7, 10, 11, 12, 1, 6, 7})) << variant;
    // The first low idle is reached from the appearance; the high idle at the top, the second low
    // idle at the bottom, both exactly.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[1], kHigh);
    EXPECT_EQ(arrivals[2], kLow);
  }
}

// The gun effects leave the effect data: at 30 frames each they would pile up past its buffers.
class HeliGuns : public Helicopter {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Helicopter::Spec();
    std::erase(s.effects, 1400301u);
    std::erase(s.effects, 1400302u);
    return s;
  }
};

TEST_F(HeliGuns, TheGunLinesHurtThePlayerWithTheGunPower) {
  HeliPackageSpec s;
  s.words[HELI_PARAM_TURN_LIMIT] = 0;  // it keeps facing +z
  s.powers[1].life = 7;
  s.powers[1].attribute = 3;
  s.think[0] = ThinkRows::All(1);
  s.think[2] = ThinkRows::All(12);
  s.think[8] = ThinkRows::All(3);   // at the top: the guns
  s.think[16] = ThinkRows::All(1);
  s.think[17] = ThinkRows::All(1);
  s.think[18] = ThinkRows::All(5);  // then nothing
  // The right gun's impacts walk along x = 5 through the player.
  hook().Place({5, 0, 60, 1}, 0);
  Frames(1);
  CEc400* h = Heli(s, {0, 0, 0, 1});
  ASSERT_NE(h, nullptr);
  std::vector<s32> lost;
  s32 life = player()->GetLife();
  bool fired = false;
  RunUntil(
      [&] {
        fired = fired || h->GetGunFiring();
        if (player()->GetLife() != life) lost.push_back(life - player()->GetLife());
        life = player()->GetLife();
        return h->GetActionStep() == EC400_STEP_NONE5;
      },
      1500);
  EXPECT_TRUE(fired);
  EXPECT_EQ(h->GetActionStep(), EC400_STEP_NONE5);
  ASSERT_FALSE(lost.empty());
  for (s32 l : lost) EXPECT_EQ(l, 7);
}

TEST_F(Helicopter, NineMissilesAskedLaunchEightInTheTableOrderAndTheStepEndsWhenAllAreBack) {
  HeliPackageSpec s;
  s.words[HELI_PARAM_MISSILES] = 9;
  s.words[HELI_PARAM_MISSILE_INTERVAL] = 2;
  // Missiles burst as soon as they drop: the arena's far edge lies behind their mounts.
  s.SetFloat(HELI_PARAM_TOO_FAR, 10.0f);
  s.think[0] = ThinkRows::All(1);
  s.think[2] = ThinkRows::All(12);
  s.think[8] = ThinkRows::All(4);   // at the top: the missiles
  s.think[19] = ThinkRows::All(1);
  s.think[20] = ThinkRows::All(5);  // then nothing
  CEc400* h = Heli(s, {0, 0, 0, 1});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetMissileCount(), 8);
  std::vector<int> order;
  int missileFrames = 0;
  RunUntil(
      [&] {
        for (int i = 0; i < HELI_MISSILES; ++i) {
          CHeliMissile* m = h->MissilePointerGet(i);
          if (m && m->GetLaunched() && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
        }
        if (h->GetActionStep() == EC400_STEP_HIGH_MISSILE) ++missileFrames;
        return h->GetActionStep() == EC400_STEP_NONE5;
      },
      1500);
  EXPECT_EQ(order, (std::vector<int>{5, 1, 7, 3, 4, 0, 6, 2}));
  EXPECT_EQ(h->GetActionStep(), EC400_STEP_NONE5);
  // Eight launches two frames apart, then the wait of 300 frames cut short.
  EXPECT_LT(missileFrames, 40);
  EXPECT_TRUE(h->IsMissileBombed());
}

TEST_F(Helicopter, ADashWithoutItsFrameCountStaysWhereItIs) {
  const struct {
    f32 frames;
    bool moves;
  } cases[] = {{10.0f, true}, {0.0f, false}};
  for (const auto& c : cases) {
    HeliPackageSpec s;
    s.SetFloat(HELI_PARAM_DASH_FRAMES, c.frames);
    s.think[0] = ThinkRows::All(1);
    s.think[2] = ThinkRows::All(9);  // the dash
    s.think[4] = ThinkRows::All(20);
    s.think[5] = ThinkRows::All(5);
    s.think[6] = ThinkRows::All(5);  // then nothing
    CEc400* h = Heli(s, {0, 0, 20, 1});
    ASSERT_NE(h, nullptr);
    const std::vector<int> steps =
        Steps(h, [h] { return h->GetActionStep() == EC400_STEP_NONE5; }, 1500);
    EXPECT_EQ(steps, (std::vector<int>{14, 0, 7, 9, 10, 11, 5})) << c.frames;
    const KdPoint* at = h->GetPosition();
    EXPECT_TRUE(std::isfinite(at->x) && std::isfinite(at->y) && std::isfinite(at->z)) << c.frames;
    EXPECT_EQ(at->z != 20.0f, c.moves) << c.frames;
    h->Kill();
    Frames(1);
  }
}

TEST_F(Helicopter, LaunchesOutsideTheEightSlotsDoNothing) {
  CEc400* h = Active(Idle());
  ASSERT_NE(h, nullptr);
  for (int n : {-1, 8, 100}) h->MissileLaunch(n);
  Frames(1);
  for (int i = 0; i < HELI_MISSILES; ++i) EXPECT_EQ(h->MissilePointerGet(i)->GetLaunched(), 0) << i;
  EXPECT_EQ(h->MissilePointerGet(8), nullptr);
  EXPECT_EQ(h->MissilePointerGet(-1), nullptr);
}

TEST_F(Helicopter, OneBlowPerPlayerMotionAndNoneOfRateClassOne) {
  CEc400* h = Active(Idle());
  ASSERT_NE(h, nullptr);
  const s32 start = h->GetLife();
  Blow(h, Power(30, ATTACK_ATTRI_BLOW3, 1));
  EXPECT_EQ(h->GetLife(), start);
  EXPECT_EQ(h->GetBlowTaken(), 0);
  Blow(h, Power(30));
  EXPECT_EQ(h->GetLife(), start - 30);
  EXPECT_EQ(h->GetBlowTaken(), 1);
  Blow(h, Power(30));
  EXPECT_EQ(h->GetLife(), start - 30);
  // A new motion of the player: the next blow counts again.
  hook().Just(&CPlayer::SetJustSlash);
  ASSERT_TRUE(RunUntil([h] { return h->GetBlowTaken() == 0; }, 30));
  Blow(h, Power(30));
  EXPECT_EQ(h->GetLife(), start - 60);
}

TEST_F(Helicopter, ABurningBlowKeepsItsEffectForItsFrames) {
  CEc400* h = Active(Idle());
  ASSERT_NE(h, nullptr);
  KdPoint at = *h->GetPosition();
  SPowerData burn = Power(10, ATTACK_ATTRI_BLOW2, 2, 12);
  EXPECT_EQ(h->Damage(&at, &burn), HIT_STATE_DAMAGE);
  EXPECT_EQ(h->GetKeepFrames(), 12);
  EXPECT_TRUE(h->GetConstantMaterial());
  Frames(12);
  EXPECT_TRUE(EffectStarted(1500007));
  EXPECT_TRUE(EffectStarted(400810));
  EXPECT_EQ(h->GetKeepFrames(), 0);
  EXPECT_FALSE(h->GetConstantMaterial());
}

TEST_F(Helicopter, ItsOwnMissilesBlastHurtsItOncePerFlight) {
  HeliPackageSpec s = Idle();
  s.powers[3].life = 40;
  s.powers[3].attribute = 3;
  CEc400* h = Active(s);
  ASSERT_NE(h, nullptr);
  const s32 start = h->GetLife();
  for (int flight = 0; flight < 2; ++flight) {
    h->MissileLaunch(0);
    Frames(2);
    CHeliMissile* m = h->MissilePointerGet(5);
    ASSERT_EQ(m->GetState(), HELI_MISSILE_DROP);
    // A flying missile touching its helicopter does not hurt it.
    EXPECT_EQ(h->GetLife(), start - 40 * flight);
    SPowerData shot = Power(1);
    KdPoint at = *m->GetPosition();
    SCollisionData cd;
    cd.Init(player(), &at, &shot);
    m->CollisionCallDamage(&cd);
    EXPECT_EQ(cd.hit, HIT_STATE_KILL);
    // New player motions every frame, so only the missile's own record keeps the blast to one blow.
    std::vector<s32> lost;
    s32 life = h->GetLife();
    RunUntil(
        [&] {
          hook().Just(&CPlayer::SetJustSlash);
          if (h->GetLife() != life) lost.push_back(life - h->GetLife());
          life = h->GetLife();
          return m->IsBombed();
        },
        100);
    EXPECT_EQ(lost, std::vector<s32>{40}) << flight;
    EXPECT_TRUE(m->IsBombed());
  }
}

TEST_F(Helicopter, BelowHalfItsLifeItReadsTheSecondTables) {
  const struct {
    s32 life;
    int want;
  } cases[] = {{1000, 5}, {500, 5}, {499, 15}, {1, 15}};
  for (const auto& c : cases) {
    HeliPackageSpec s;
    s.think[0] = ThinkRows::All(2);
    s.think[2] = ThinkRows::All(5);
    s.think[1] = ThinkRows::All(15);
    CEc400* h = Heli(s);
    ASSERT_NE(h, nullptr);
    h->SetLife(c.life);
    RunUntil([h] { return h->GetActionStep() == 5 || h->GetActionStep() == 15; }, 30);
    EXPECT_EQ(h->GetActionStep(), c.want) << c.life;
  }
}

TEST_F(Helicopter, BothVariantsDieThroughTheFourDyingSteps) {
  for (int variant : {0, 1}) {
    Forget();
    HeliPackageSpec s = Idle();
    s.variant = variant;
    CEc400* h = Active(s);
    ASSERT_NE(h, nullptr);
    // Only type 310 runs its two running effects.
    EXPECT_EQ(EffectStarted(1310090) && EffectStarted(1310091), variant == 1);
    std::vector<TlTask*> missiles;
    for (int i = 0; i < HELI_MISSILES; ++i) missiles.push_back(h->MissilePointerGet(i));
    KdPoint at = *h->GetPosition();
    SPowerData kill = Power(5000);
    EXPECT_EQ(h->Damage(&at, &kill), HIT_STATE_KILL);
    EXPECT_EQ(h->GetLife(), 0);
    EXPECT_EQ(h->GetAttackKilled(), ATTACK_ATTRI_BLOW3);
    std::vector<int> steps{h->GetActionStep()};
    bool wreck = false;
    RunUntil(
        [&] {
          if (!Alive(h)) return true;
          if (h->GetActionStep() != steps.back()) {
            steps.push_back(h->GetActionStep());
            if (h->GetActionStep() == EC400_STEP_DEAD_WAIT)
              wreck = h->GetModelId() == 1 && h->GetTextureId() == 1 && EffectStarted(1310921);
          }
          return false;
        },
        1500);
    EXPECT_FALSE(Alive(h)) << variant;
    EXPECT_EQ(steps, (std::vector<int>{16, 17, 18, 19})) << variant;
    EXPECT_EQ(wreck, variant == 1);
    EXPECT_TRUE(EffectStarted(variant == 1 ? 1310920 : 1400900));
    for (TlTask* m : missiles) EXPECT_FALSE(Alive(m)) << variant;
  }
}

TEST_F(Helicopter, MissilesOutliveAHelicopterRemovedFromOutsideWithoutReachingIt) {
  CEc400* h = Active(Idle());
  ASSERT_NE(h, nullptr);
  h->MissileLaunch(0);
  Frames(1);
  CHeliMissile* flying = h->MissilePointerGet(5);
  CHeliMissile* docked = h->MissilePointerGet(0);
  h->Kill();
  Frames(1);
  ASSERT_FALSE(Alive(h));
  ASSERT_TRUE(Alive(flying));
  ASSERT_TRUE(Alive(docked));
  EXPECT_EQ(flying->GetHeli(), nullptr);
  EXPECT_EQ(docked->GetHeli(), nullptr);
  // Bursting and docking again touch no helicopter.
  flying->SetCaseHit();
  Frames(3);
  EXPECT_TRUE(flying->IsBombed());
}

TEST_F(Helicopter, TheGaugeShowsTheLifeEveryFrame) {
  CEc400* h = Active(Idle());
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->GetBossGauge(), nullptr);
  for (s32 life : {900, 640, 3}) {
    h->SetLife(life);
    Frames(1);
    EXPECT_EQ(h->GetBossGauge()->GetBar()->GetGaugeHP(), life);
  }
}

}  // namespace
