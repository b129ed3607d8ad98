// The beam turret in a running stage: the attack choice at the edge of the shot chance, the gun's
// axis modes, the cones that refuse an attack, staying aloft or settling above the ground, the
// shot's frame at a fractional motion rate, the beam's window and wall impact, and the beam's aim
// speeds without a far distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ee/rand.h"
#include "game/enemies/ec210.h"
#include "game/enemies/enemy_factory.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

// Performance words are 4 bytes each and the records are addressed in bytes, so word 60 becomes
// offset 240.
constexpr u32 Word(int n) { return 4u * static_cast<u32>(n); }

class Turrets : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 40, 1};
    s.walls = {{{-50, 30}, {50, 30}}};
    // With no invulnerable frames after a hit, consecutive frames can each take life. The beam
    // case relies on this when it counts ten separate losses.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  // Every chance 0 and no waits; range 1 reaches 1000 units all round.
  static fixture::EnemyPackage Quiet(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
    fixture::EnemyPackage p;
    // Its own layout: attacks in chunks 4 and 5, the hit shape in 6, the body in 7.
    const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
    p.extra_at = {{4, fixture::EnemyAttackShape()},
                  {5, fixture::EnemyAttackShape({0, 0, 0}, 0.5f)},
                  {6, fixture::ColImage(fixture::ColfChunk({{"KHIT", {trunk}}}), {})},
                  {7, fixture::ColImage(fixture::ColfChunk({{"KBOD", {trunk}}}), {})}};
    p.motion_data[14] = fixture::BuildVmot(fixture::PlayerBodyPose(150));
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      // The record must be long enough before any word is written. Word(60) makes 240 bytes, which
      // covers words 0 to 59, and added bytes start at 0.
      g.performance.bytes.resize(Word(60), 0);
      g.performance.Float(R::kRangeDistance, 1000.0f);
      g.performance.Int(R::kRangeAngle, 0x8000);
      g.performance.Int(Word(EC210_AXIS_MODE), 3);
      g.performance.Int(Word(EC210_TURN_IDLE), 300);
      g.performance.Int(Word(EC210_GUN_LIMIT), -1);
      g.powers[1].life = 5;
      g.powers[1].attribute = 3;
      // Motion 15 draws its damage from power row 1, set just above. Its two marks are the bounds
      // the beam case checks: hurting after frame 10, up to and including frame 20.
      g.motions[15].power = 1;
      g.motions[15].mark[0] = 10;
      g.motions[15].mark[1] = 20;
      // The case's own edit runs last, once for each difficulty, so it can override every default
      // set above.
      if (edit) edit(g);
    }
    return p;
  }
  // Spawns the turret and gives it up to 20 frames to become active in its normal step. Running
  // out of frames is not reported here, and a failed cast returns null, so callers check the
  // pointer before using it.
  CEc210* Turret(const fixture::EnemyPackage& p, KdPoint at = {0, 0, 0, 1}) {
    TlTask* t = Spawn(210, Package(p), at);
    EXPECT_NE(t, nullptr);
    auto* e = dynamic_cast<CEc210*>(t);
    if (e) RunUntil([e] { return e->GetActive() && e->GetActionStep() == ENEMY_STEP_NORMAL; }, 20);
    return e;
  }
  // Writes into the performance data of a turret that has already spawned, so one turret can go
  // through several settings without a new package.
  static void SetWord(CEc210* e, int n, s32 v) { std::memcpy(e->GetPerformance() + Word(n), &v, 4); }
  static void SetWordF(CEc210* e, int n, f32 v) { std::memcpy(e->GetPerformance() + Word(n), &v, 4); }
  // Returns the first n values that follow a generator reset. The generator is left advanced, so a
  // caller that wants the same values in play has to reset it again.
  static std::vector<s32> Draws(int n) {
    ee::ResetRand();
    std::vector<s32> d;
    for (int i = 0; i < n; ++i) d.push_back(ee::Rand());
    return d;
  }
};

TEST_F(Turrets, ADrawEqualToTheShotChanceGivesNoAttack) {
  CEc210* e = Turret(Quiet());
  ASSERT_NE(e, nullptr);
  const std::vector<s32> d = Draws(4);
  // The chances are built around this known draw. If r is 40, the four cases are 41/0, 40/10, 39/5
  // and 35/5. The second stays idle although 40 lies below the sum of 50, because equality with
  // the shot chance refuses both attacks. The third falls between 39 and 44, and the last equals
  // the sum of 40.
  const int r = d[0] % 100;
  const struct {
    const char* what;
    int shot, beam;
    int want;
  } cases[] = {
      {"draw below the shot chance", r + 1, 0, EC210_STATE_SHOT},
      {"draw equal to the shot chance", r, 10, EC210_STATE_IDLE},
      {"draw between the chances", r - 1, 5, EC210_STATE_BEAM},
      {"draw at the sum", r - 5, 5, EC210_STATE_IDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both chances are still 0 while the turret returns to idle, so no attack can be drawn before
    // the case sets its own.
    e->ChangeState(EC210_STATE_IDLE);
    e->SetAttackWait(0);
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetAnimationId() == ANIM_ID_IDLE; }, 20));
    SetWord(e, EC210_CHANCE_1, c.shot);
    SetWord(e, EC210_CHANCE_1 + 1, c.beam);
    // Reset directly before the single frame, so that the attack choice meets the draw predicted
    // above.
    ee::ResetRand();
    Frames(1);
    EXPECT_EQ(e->GetState(), c.want);
    SetWord(e, EC210_CHANCE_1, 0);
    SetWord(e, EC210_CHANCE_1 + 1, 0);
  }
}

TEST_F(Turrets, TheAxisModeSaysWhichWayTheGunMoves) {
  const struct {
    int mode;
    bool yaw, pitch;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const auto& c : cases) {
    CEc210* e = Turret(Quiet([&](fixture::EnemyGroup& g) { g.performance.Int(Word(EC210_AXIS_MODE), c.mode); }),
                       {0, 20, 0, 1});
    ASSERT_NE(e, nullptr);
    // The player lies off to the side and below.
    hook().Place({30, 0, 10, 1}, 0);
    // Copied by value, because the getter returns a pointer and the comparison needs the rotation
    // from before the frames ran.
    const KdRotation before = *e->GetGunRotation();
    Frames(10);
    EXPECT_EQ(e->GetGunRotation()->y != before.y, c.yaw) << c.mode;
    EXPECT_EQ(e->GetGunRotation()->x != before.x, c.pitch) << c.mode;
    e->Kill();
    Frames(1);
  }
}

TEST_F(Turrets, ATargetOutsideTheConeRefusesTheAttackUntilItComesIn) {
  CEc210* e = Turret(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Int(Word(EC210_AXIS_MODE), 0);  // the gun keeps facing +z
    g.performance.Int(Word(EC210_SHOT_CONE), 10);
    g.performance.Int(Word(EC210_BEAM_CONE), 10);
  }));
  ASSERT_NE(e, nullptr);
  for (int attack : {EC210_STATE_SHOT, EC210_STATE_BEAM}) {
    hook().Place({40, 0, 5, 1}, 0);  // some 80 degrees off the gun
    Frames(2);
    e->ChangeState(attack);
    EXPECT_EQ(e->GetState(), EC210_STATE_IDLE) << attack;
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL) << attack;
    // One unit aside at a distance of 40 is about 1.4 degrees, well inside the cone of 10.
    hook().Place({1, -6, 40, 1}, 0);  // straight ahead, aimed at level
    Frames(2);
    e->ChangeState(attack);
    EXPECT_EQ(e->GetState(), attack);
    // The accepted attack is cut short here, so the next attack in the loop also starts from idle
    // with no wait left.
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    e->ChangeState(EC210_STATE_IDLE);
    e->SetAttackWait(0);
    Frames(1);
  }
}

TEST_F(Turrets, WithoutHoverOrGravityItStaysAloftWithGravityItSettlesThreeAboveTheGround) {
  const struct {
    bool gravity;
    f32 low, high;
  } cases[] = {{false, 20.0f, 20.0f}, {true, 2.5f, 3.0f}};
  for (const auto& c : cases) {
    CEc210* e = Turret(Quiet(), {-20, 20, -20, 1});
    ASSERT_NE(e, nullptr);
    e->SetGravity(c.gravity);
    // The result is ignored on purpose: without gravity the turret never lands and all 600 frames
    // pass.
    RunUntil([e] { return e->GetHitGroundFlg() != 0; }, 600);
    Frames(30);
    EXPECT_GE(e->GetPosition()->y, c.low) << c.gravity;
    EXPECT_LE(e->GetPosition()->y, c.high) << c.gravity;
    EXPECT_EQ(e->GetHitGroundFlg(), c.gravity ? 1 : 0);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Turrets, TheShotLeavesAtFrame103AtAFractionalRate) {
  CEc210* e = Turret(Quiet([](fixture::EnemyGroup& g) {
    // Steps of 0.75 counted from 0 pass from 102.75 to 103.5 and never sit on 103. The shot must
    // therefore leave on the first frame at or past 103, which is below 103.75.
    g.motions[14].rate = 0.75f;
    g.performance.Float(Word(EC210_SHOT_SPEED), 0.5f);
    g.performance.Int(Word(EC210_SHOT_LIFE), 60);
  }));
  ASSERT_NE(e, nullptr);
  ForgetSounds(_Ec210SoundData.data(), EC210_SOUND_NUM);
  e->ChangeState(EC210_STATE_SHOT);
  ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
  f32 firedAt = -1.0f;
  RunUntil(
      [&] {
        if (BulletCount() > 0 && firedAt < 0.0f) firedAt = e->GetAnimation()->GetFrameMotion();
        return firedAt >= 0.0f;
      },
      200);
  EXPECT_GE(firedAt, 103.0f);
  EXPECT_LT(firedAt, 103.75f);
  EXPECT_EQ(e->GetShotCount(), 1);
  EXPECT_TRUE(Played(_Ec210SoundData[0]));
  // The motion is now past frame 103, and the count must stay at one.
  Frames(20);
  EXPECT_EQ(e->GetShotCount(), 1);
}

TEST_F(Turrets, TheBeamHurtsOnlyInsideItsWindowAndMeetsTheWall) {
  CEc210* e = Turret(Quiet([](fixture::EnemyGroup& g) { g.performance.Int(Word(EC210_AXIS_MODE), 0); }));
  ASSERT_NE(e, nullptr);
  hook().Place({0, 0, 3, 1}, 0x8000);
  Frames(2);
  e->ChangeState(EC210_STATE_BEAM);
  ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00 + 1);
  auto* anim = static_cast<CEc210Animation*>(e->GetAnimation());
  std::vector<f32> hurtAt;
  s32 life = player()->GetLife();
  bool wallSeen = false;
  RunUntil(
      [&] {
        if (player()->GetLife() != life) hurtAt.push_back(anim->GetFrameMotion());
        life = player()->GetLife();
        const f32 f = anim->GetFrameMotion();
        // The window excludes frame 10 and includes frame 20. At whole steps that is frames 11 to
        // 20, the ten hits expected below.
        const bool inside = f > 10.0f && f <= 20.0f;
        // Other animations also pass through frames 10 to 20, so the impact handle is only checked
        // during the beam's own.
        if (anim->GetAnimationId() == ANIM_ID_ATTACK00 + 1) {
          EXPECT_EQ(anim->GetImpactHandle(1) != 0xFFFFFFFFu, inside) << f;
          if (inside && anim->GetWallHit()) {
            wallSeen = true;
            // The gun keeps facing +z, so the beam meets the wall at z 30 with the gun's own x and
            // y.
            EXPECT_NEAR(anim->GetWallPoint()->z, 30.0f, 1e-3f);
            EXPECT_NEAR(anim->GetWallPoint()->x, e->GetGunPosition()->x, 1e-3f);
            EXPECT_NEAR(anim->GetWallPoint()->y, e->GetGunPosition()->y, 1e-3f);
          }
        }
        return e->GetActionStep() == ENEMY_STEP_NORMAL;
      },
      100);
  EXPECT_TRUE(wallSeen);
  ASSERT_EQ(hurtAt.size(), 10u);
  for (f32 f : hurtAt) {
    EXPECT_GT(f, 10.0f);
    EXPECT_LE(f, 20.0f);
  }
}

TEST_F(Turrets, TheBeamsAimSpeedsWithoutAFarDistanceAreTheFarOnes) {
  CEc210* e = Turret(Quiet());
  ASSERT_NE(e, nullptr);
  SetWordF(e, EC210_BEAM_FAR_YAW, 2.0f);
  SetWordF(e, EC210_BEAM_FAR_PITCH, 3.0f);
  SetWordF(e, EC210_BEAM_NEAR_YAW, 8.0f);
  SetWordF(e, EC210_BEAM_NEAR_PITCH, 9.0f);
  // The far distances below are multiples of this measured value, so the cases do not depend on
  // where the gun sits.
  const f32 distance = e->GetGunTargetDistance();
  ASSERT_GT(distance, 0.0f);
  const struct {
    f32 far;
    int yaw, pitch;  // degrees x 65536 / 360, truncated
  } cases[] = {
      {0.0f, 364, 546},                // 2 and 3 degrees
      {-5.0f, 364, 546},               //
      {2.0f * distance, 910, 1092},    // half way: 5 and 6 degrees
      {distance / 4.0f, 364, 546},     // beyond the far distance: held at the far speeds
  };
  for (const auto& c : cases) {
    SetWordF(e, EC210_BEAM_FAR, c.far);
    // Starting at -1 makes an output that was never written fail the comparison.
    int yaw = -1, pitch = -1;
    e->BeamAimLimits(&yaw, &pitch);
    EXPECT_EQ(yaw, c.yaw) << c.far;
    EXPECT_EQ(pitch, c.pitch) << c.far;
  }
}

}  // namespace
