// The helicopter's missiles in a running stage: homing only once near the player's height with the
// player in front, hits on its own side not counted, the blast of a shot-down missile on another
// enemy and its return to the dock, and self-blasts.
#include <gtest/gtest.h>

#include <vector>

#include "game/collision/col_link.h"
#include "helicopter_fixture.h"

namespace {

using heli::HeliPackageSpec;
using heli::ThinkRows;

class HeliMissiles : public heli::HeliScene {
 protected:
  void SetUp() override {
    HeliScene::SetUp();
    SetGameLevel(0);
  }
  // A helicopter idling at the low altitude.
  CEc400* Active(HeliPackageSpec s, KdPoint at = {0, 0, 60, 1}) {
    // Keeps the idle timer from running out: the longest run in these tests is 600 frames.
    s.think[0] = ThinkRows::All(100000);
    CEc400* h = Heli(s, at);
    if (h) RunUntil([h] { return h->GetActionStep() == EC400_STEP_LOW_IDLE && h->GetDamageOk(); }, 20);
    return h;
  }
  // Moves an object without running a frame. The matrix and the collision position must follow the
  // new place, or a hit test made right away would still use the old one.
  static void Settle(CObjectBase* o, const KdPoint& at) {
    *o->GetPosition() = at;
    o->UpdateMatrix();
    o->UpdateCollisionPosition();
  }
};

TEST_F(HeliMissiles, AMissileHomesOnlyNearThePlayersHeightWithThePlayerInFront) {
  const struct {
    s32 turn;
    bool homes;
  } cases[] = {
      {0x200, true},  // it turns round to the player behind it while it drops
      {0, false},     // it keeps facing away and drops to the ground
  };
  for (const auto& c : cases) {
    HeliPackageSpec s;
    // High enough that the missile starts its drop well above the height of 10 at which it may
    // home.
    s.SetFloat(HELI_PARAM_LOW, 40.0f);
    s.words[HELI_PARAM_MISSILE_TURN] = c.turn;
    CEc400* h = Active(s);
    ASSERT_NE(h, nullptr);
    h->MissileLaunch(0);
    // Launch 0 lets go missile 5, and launch 1 missile 1.
    CHeliMissile* m = h->MissilePointerGet(5);
    f32 homedAt = -1.0f;
    int state = HELI_MISSILE_DOCKED;
    bool grounded = false;
    RunUntil(
        [&] {
          // The state of the frame before makes this catch just the entry into the chase. A
          // missile that doesn't home leaves homedAt at -1.
          if (m->GetState() == HELI_MISSILE_CHASE && state != HELI_MISSILE_CHASE) homedAt = m->GetPosition()->y;
          if (m->GetState() == HELI_MISSILE_DROP) {
            // Still dropping: above 10 or not facing the player.
            const int cross = AngleToCross(AngleCalculateDifference(m->GetRotationToPlayer()->y, m->GetRotation()->y, 65536));
            EXPECT_TRUE(m->GetPosition()->y > 10.0f || cross != ANGLE_CROSS_FRONT);
          }
          grounded = grounded || m->GetState() == HELI_MISSILE_GROUND;
          state = m->GetState();
          return m->IsBombed();
        },
        600);
    EXPECT_TRUE(m->IsBombed());
    if (c.homes) {
      EXPECT_GT(homedAt, 0.0f);
      EXPECT_LE(homedAt, 10.0f);
    } else {
      EXPECT_LT(homedAt, 0.0f);
    }
    // A missile that has burst no longer counts as launched.
    EXPECT_EQ(m->GetLaunched(), 0);
  }
}

TEST_F(HeliMissiles, HitsOnItsHelicopterAndSiblingsAreNotCounted) {
  HeliPackageSpec s;
  s.powers[2].life = 9;
  s.powers[2].attribute = 3;
  CEc400* h = Active(s);
  ASSERT_NE(h, nullptr);
  h->MissileLaunch(0);
  h->MissileLaunch(1);
  Frames(1);
  CHeliMissile* m = h->MissilePointerGet(5);
  CHeliMissile* sibling = h->MissilePointerGet(1);
  ASSERT_EQ(m->GetState(), HELI_MISSILE_DROP);
  ASSERT_EQ(sibling->GetState(), HELI_MISSILE_DROP);
  const KdPoint target{0, 3, 0, 1};
  // The helicopter, the sibling and the player each have a separate far corner, so objects out of
  // the way don't meet each other either.
  const KdPoint away{200, 3, 200, 1};
  const struct {
    bool heli, sibling, player;
    int want;
  } cases[] = {
      {true, true, true, 1}, {true, false, false, 0}, {false, true, false, 0},
      {false, false, true, 1}, {true, true, false, 0},
  };
  // All three are placed anew in each case, so no position carries over from the case before.
  for (const auto& c : cases) {
    Settle(h, c.heli ? target : away);
    Settle(sibling, c.sibling ? target : KdPoint{-200, 3, -200, 1});
    Settle(player(), c.player ? KdPoint{0, 0, 0, 1} : KdPoint{200, 0, -200, 1});
    const s32 heliLife = h->GetLife();
    const s32 siblingState = sibling->GetState();
    KdPoint at = target;
    // The count includes the player alone: 1 with all three at the target, 0 with just the
    // helicopter and the sibling there.
    EXPECT_EQ(m->CheckHit(&at, h->GetPackage().Power(HELI_POWER_MISSILE)), c.want)
        << c.heli << c.sibling << c.player;
    EXPECT_EQ(h->GetLife(), heliLife);
    EXPECT_EQ(sibling->GetState(), siblingState);
  }
}

TEST_F(HeliMissiles, AShotDownMissileBlastsAnotherEnemyAndDocksWhenItsBurstEnds) {
  HeliPackageSpec s;
  s.powers[3].life = 25;
  s.powers[3].attribute = 3;
  CEc400* h = Active(s);
  // Stands 30 to the side of the first helicopter and keeps the default powers, so a loss of 25
  // can come only from the first one's package.
  CEc400* other = Active(HeliPackageSpec{}, {-30, 0, 60, 1});
  ASSERT_NE(h, nullptr);
  ASSERT_NE(other, nullptr);
  const s32 before = other->GetLife();
  h->MissileLaunch(0);
  Frames(2);
  CHeliMissile* m = h->MissilePointerGet(5);
  SPowerData shot;
  shot.Set(1, ATTACK_ATTRI_BLOW3, 127, 0);
  KdPoint at = *m->GetPosition();
  SCollisionData cd;
  cd.Init(player(), &at, &shot);
  // The hit is handed over directly, so the test needs no aimed shot. The missile answers in
  // cd.hit at once and goes over to its blast in the next frame.
  m->CollisionCallDamage(&cd);
  EXPECT_EQ(cd.hit, HIT_STATE_KILL);
  EXPECT_EQ(m->GetState(), HELI_MISSILE_SHOT_DOWN);
  Frames(1);
  ASSERT_EQ(m->GetState(), HELI_MISSILE_BLAST);
  // Kept now, to ask after the missile has docked whether this same effect has ended.
  const u32 burst = m->GetBurstEffect();
  EXPECT_TRUE(EffectStarted(1400321));
  int blastFrames = 0;
  std::vector<s32> lost;
  s32 life = before;
  RunUntil(
      [&] {
        if (m->GetState() == HELI_MISSILE_BLAST) ++blastFrames;
        // Each drop in life is recorded by itself, so a blast that hits more than once must show
        // as separate losses of 25.
        if (other->GetLife() != life) lost.push_back(life - other->GetLife());
        life = other->GetLife();
        return m->IsBombed();
      },
      100);
  EXPECT_TRUE(m->IsBombed());
  EXPECT_FALSE(CheckEffectLives(burst));
  // The burst's 30 frames, the last one seen by the next frame's test.
  EXPECT_GE(blastFrames, 29);
  EXPECT_LE(blastFrames, 31);
  ASSERT_FALSE(lost.empty());
  for (s32 l : lost) EXPECT_EQ(l, 25);
}

TEST_F(HeliMissiles, OnlyALaunchedMissileBlastsItself) {
  CEc400* h = Active(HeliPackageSpec{});
  ASSERT_NE(h, nullptr);
  CHeliMissile* docked = h->MissilePointerGet(3);
  // Asked while docked, the missile must stay docked, start no burst and remain undrawn.
  docked->SelfBlasts();
  EXPECT_EQ(docked->GetState(), HELI_MISSILE_DOCKED);
  Frames(2);
  EXPECT_EQ(docked->GetBurstEffect(), 0u);
  EXPECT_EQ(docked->GetDraw(), 0);
  h->MissileLaunch(0);
  Frames(2);
  CHeliMissile* flying = h->MissilePointerGet(5);
  ASSERT_EQ(flying->GetState(), HELI_MISSILE_DROP);
  flying->SelfBlasts();
  // The call itself just changes the state; the burst comes with the next frame.
  EXPECT_EQ(flying->GetState(), HELI_MISSILE_SELF_BLAST);
  Frames(1);
  EXPECT_TRUE(flying->IsBombed());
  EXPECT_NE(flying->GetBurstEffect(), 0u);
  EXPECT_EQ(flying->GetDraw(), 0);
}

TEST_F(HeliMissiles, AMissileOutlivingItsHelicopterStillBurstsWithTheEffectOfItsKind) {
  // Type 400's burst and smoke, then type 310's.
  const struct {
    int variant;
    u32 burst, otherBurst;
  } cases[] = {{0, 1400321, 1310321}, {1, 1310321, 1400321}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    HeliPackageSpec s;
    // Picks the helicopter type: variant 1 spawns a 310, variant 0 a 400.
    s.variant = c.variant;
    s.SetFloat(HELI_PARAM_LOW, 40.0f);
    CEc400* h = Active(s);
    ASSERT_NE(h, nullptr);
    h->MissileLaunch(0);
    Frames(2);
    CHeliMissile* m = h->MissilePointerGet(5);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetState(), HELI_MISSILE_DROP);
    h->Kill();
    // After this h may only be compared, not read through, since the helicopter is gone.
    ASSERT_TRUE(RunUntil([h] { return !Alive(h); }, 5));
    ASSERT_TRUE(Alive(m)) << "the missile flies on";
    // With no helicopter left to ask, the missile must know its own kind to choose the burst.
    EXPECT_EQ(m->GetHeli(), nullptr);
    // Clears what the helicopter's own end may have started, so the checks below see just the
    // missile's effects.
    Forget();
    m->SelfBlasts();
    Frames(2);
    EXPECT_TRUE(m->IsBombed());
    EXPECT_TRUE(EffectStarted(c.burst));
    EXPECT_FALSE(EffectStarted(c.otherBurst));
    // The missile has outlived its helicopter, so the test removes it itself before the next case.
    m->Kill();
    Frames(1);
  }
}

}  // namespace
