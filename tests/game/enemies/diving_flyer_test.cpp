// The diving flyer in a running stage: the dive drawn from its chance only facing the target at
// the hovering height, no attack 11 degrees off the target, the crash into a wall that blasts the
// player's surroundings and every other target and leaves neither death nor items, the contact
// marks, the pitch that levels after a dive, the lunge's sounds and the shot's bullet.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <typeinfo>
#include <vector>

#include "flyer_scene.h"
#include "game/enemies/ec217.h"
#include "game/enemies/ec218.h"
#include "game/enemies/enemy_factory.h"
#include "game/objects/object_effect.h"

namespace {

using namespace flyertest;

// Byte offsets of the flyer's record named by its class words.
enum : int { kWordDive = 10 };

class DivingFlyers : public FlyerScene {
 protected:
  void SetUp() override {
    FlyerScene::SetUp();
    // Clears this flyer's own sound table on top of the base set-up, so Played reports sounds made
    // during the test.
    ForgetSounds(_Ec217SoundData.data(), EC217_SOUND_NUM);
  }
  CEc217* Spawn217(const fixture::EnemyPackage& p, KdPoint at = kFlyerAt, s32 yaw = 0) {
    return SpawnAs<CEc217>(217, p, at, yaw);
  }
};

TEST_F(DivingFlyers, TheDiveStartsInAboutHalfTheEligibleFramesWithChanceOneAndNeverWithZero) {
  for (s32 chance : {1, 0}) {
    SCOPED_TRACE(chance);
    CEc217* e = Spawn217(Flyer([&](R& r) { r.Int(Pec(kWordDive), chance); }));
    ASSERT_TRUE(Started(e));
    int eligible = 0, dives = 0;
    for (int f = 0; f < 400; ++f) {
      // Read before the frame runs, since the draw is made from the state the frame starts with.
      // 1821 is about 10 degrees at 65536 units a turn.
      const bool ready = e->GetActionStep() == ENEMY_STEP_NORMAL && e->GetRangeState() == 1 &&
                         e->GetFloatInBand() && std::abs(e->GetTargetRotationDiff()->y) < 1821;
      Frames(1);
      if (!ready) continue;
      ++eligible;
      if (e->GetActionStep() == kStepAttack2) {
        ++dives;
        // Back to idle before the dive's state is asked for: every frame stays eligible.
        e->SetActionStepCompel(ENEMY_STEP_NORMAL);
      }
    }
    // Guards the shares below: with few eligible frames a count of zero or a half would mean
    // little.
    EXPECT_GT(eligible, 300);
    if (chance == 0) {
      EXPECT_EQ(dives, 0);
    } else {
      // A wide margin around a half, as the dives are random: with 400 eligible frames the count
      // must lie between 140 and 260, both excluded.
      EXPECT_GT(dives, eligible * 35 / 100);
      EXPECT_LT(dives, eligible * 65 / 100);
    }
    Remove(e);
  }
}

TEST_F(DivingFlyers, ElevenDegreesOffItsTargetItNeverAttacksNineDegreesOffItDoes) {
  struct Case {
    const char* why;
    // Turned into angle units when spawning: 11 degrees become 2002 and 9 become 1638, on either
    // side of the limit of about 1820 for 10 degrees.
    s32 degrees;
    bool attacks;
  };
  const Case cases[] = {{"11 degrees off", 11, false}, {"9 degrees off", 9, true},
                        {"11 degrees off the other way", -11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // It never turns: the yaw it is made with stays off the player straight ahead.
    CEc217* e = Spawn217(Flyer([](R& r) {
                           // With turning left on, the flyer would swing round to the player and
                           // the offset would be lost.
                           r.Int(R::kTurnSpeed, 0);
                           for (int w : {9, 10, 11}) r.Int(Pec(w), 1);
                         }),
                         kFlyerAt, static_cast<s32>(static_cast<f32>(c.degrees) * 182.04445f));
    ASSERT_TRUE(Started(e));
    std::set<int> steps;
    for (int f = 0; f < 300; ++f) {
      Frames(1);
      steps.insert(e->GetActionStep());
      // Keeps the range out of the result, so that a lack of attacks comes from the angle.
      ASSERT_EQ(e->GetRangeState(), 1);
    }
    const bool attacked = steps.count(ENEMY_STEP_ATTACK00) || steps.count(kStepStrike) || steps.count(kStepAttack2);
    EXPECT_EQ(attacked, c.attacks);
    Remove(e);
  }
}

// A wall 3 ahead of the flyer; the player far behind it.
class DivingIntoWalls : public DivingFlyers {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = DivingFlyers::Spec();
    s.walls = {{{-10, 3}, {10, 3}}};
    // At this distance the blast must leave the player's life alone, which the test below checks.
    s.player_at = {0, 0, -90, 1};
    return s;
  }
};

TEST_F(DivingIntoWalls, ADiveIntoAWallCrashesHurtsAnotherEnemyInReachAndLeavesNoItemsOrDeath) {
  // Item values are set so that finding no items afterwards tells something about the crash.
  const fixture::EnemyPackage flyer = Flyer([](R& r) {
    r.Int(R::kLifeItem, 1000);
    r.Int(R::kLifeChance, 100);
  });
  CEc217* e = Spawn217(flyer, {0, 3, 0, 1});
  // About 4.5 from the diver's start on the level, and not on its path toward the wall.
  CEc218* other = SpawnAs<CEc218>(218, Flyer(), {4, 3, -2, 1});
  ASSERT_TRUE(Idle(e));
  ASSERT_TRUE(Idle(other));
  ClearShake();
  const s32 playerLife = player()->GetLife();
  const s32 otherLife = other->GetLife();
  e->SetActionStepCompel(kStepAttack2);
  std::vector<int> anims;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Checked first, because the flyer goes away in the crash and its animation can no longer
        // be read then.
        if (!Alive(e)) return true;
        if (anims.empty() || anims.back() != AnimId(e)) anims.push_back(AnimId(e));
        // Set again in each frame of the dive, so the flyer keeps moving toward the wall at z 3
        // whatever its own aim does.
        if (AnimId(e) == kAnimAttack2) e->GetVelocity()->z = 0.5f;
        return false;
      },
      60));
  ASSERT_FALSE(anims.empty());
  EXPECT_EQ(anims.front(), kAnimAttack2);
  // The flyer must vanish straight from the dive, without passing through a death animation.
  for (int a : anims) EXPECT_TRUE(a != ANIM_ID_DEAD_START && a != ANIM_ID_DEAD && a != ANIM_ID_DEAD_WAIT) << a;
  Frames(2);
  EXPECT_EQ(Items(), 0);
  EXPECT_EQ(otherLife - other->GetLife(), 7);
  EXPECT_EQ(player()->GetLife(), playerLife);
  EXPECT_TRUE(EffectStarted(Real(1000320, 1)));
  EXPECT_TRUE(Played(_Ec217SoundData[2]));
  ASSERT_EQ(swings().size(), 1u);
  EXPECT_EQ(swings()[0].kind, 1);
  EXPECT_EQ(swings()[0].frames, 30);
  EXPECT_EQ(swings()[0].amplitude, 1.0f);
}

TEST_F(DivingFlyers, TheCrashBlastHurtsThePlayerInReachWithTheThirdPowerRow) {
  CEc217* e = Spawn217(Flyer(), {0, 3, 0, 1});
  ASSERT_TRUE(Idle(e));
  const s32 life = player()->GetLife();
  e->SetActionStepCompel(kStepAttack2);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimAttack2; }, 5));
  // Marks the contact by hand in place of a wall. It has to come after the dive has begun, since
  // entering the dive clears the mark.
  e->SetContact(1);
  ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 5));
  EXPECT_EQ(life - player()->GetLife(), 7);
}

TEST_F(DivingFlyers, TheDiveClearsAnEarlierContactAndEndsWithItsRowInOpenAir) {
  CEc217* e = Spawn217(Flyer(), {0, 3, 0, 1});
  ASSERT_TRUE(Idle(e));
  e->SetContact(1);
  e->SetActionStepCompel(kStepAttack2);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimAttack2; }, 5));
  // A mark left from before would otherwise end the dive in a crash on the spot, as in the test
  // above.
  EXPECT_EQ(e->GetContact(), 0);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != kAnimAttack2; }, 60));
  EXPECT_TRUE(Alive(e));
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  EXPECT_EQ(e->CollisionCallHitObject(nullptr, 0), 1);
  EXPECT_EQ(e->GetContact(), 1);
  // Reset between the two callbacks, so that the second has to set the mark itself.
  e->SetContact(0);
  EXPECT_EQ(e->CollisionCallDamageObject(nullptr), 1);
  EXPECT_EQ(e->GetContact(), 1);
}

TEST_F(DivingFlyers, ThePitchIsFreeInTheLungeAndTheDiveAndLevelsByAFifthAFrameAfter) {
  for (EnemyActionStep step : {kStepStrike, kStepAttack2}) {
    SCOPED_TRACE(step);
    // 10 from the player: a pitched body does not touch it.
    CEc217* e = Spawn217(Flyer(), {0, 3, -6, 1});
    ASSERT_TRUE(Idle(e));
    // The lunge and the dive go through the same check, and the expected pitches lose a fifth per
    // frame in both.
    e->SetActionStepCompel(step);
    const int anim = step == kStepStrike ? kAnimStrike : kAnimAttack2;
    ASSERT_TRUE(RunUntil([&] { return AnimId(e) == anim; }, 5));
    EXPECT_EQ(PitchAfter(e, anim), (std::vector<s32>{6400, 5120, 4096}));
    Remove(e);
  }
}

TEST_F(DivingFlyers, TheDiveAimsAtThePlayerOnceInsideItsWindow) {
  // Marks 2 and 6 at a rate of 0.75: the frame first lies strictly inside at 2.25.
  fixture::EnemyPackage p = Flyer();
  // Every difficulty has its own copy of the motion, so the marks and rate go into each of them.
  for (auto& d : p.difficulty) {
    d[0].motions[16].rate = 0.75f;
    d[0].motions[16].mark[0] = 2;
    d[0].motions[16].mark[1] = 6;
  }
  CEc217* e = Spawn217(p, {0, 9, 0, 1});
  ASSERT_TRUE(Idle(e));
  e->SetActionStepCompel(kStepAttack2);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimAttack2; }, 5));
  // Index of the first frame inside the window; later frames inside it do not replace it.
  int inside = -1;
  std::vector<s32> pitch;
  for (int f = 0; f < 12; ++f) {
    // Zeroed before each frame, so a pitch found afterwards was written in that frame and is not
    // left over from the aim.
    e->GetRotation()->x = 0;
    Frames(1);
    const f32 now = e->GetAnimation()->GetFrameMotion();
    if (inside < 0 && now > 2.0f && now < 6.0f) inside = f;
    pitch.push_back(e->GetRotation()->x);
  }
  ASSERT_GE(inside, 0);
  KdRotation toPlayer;
  e->CalculateRotationToPlayerCenter(&toPlayer, nullptr);
  // From a height of 9 the player lies below. A target pitch of 0 could not be told from a frame
  // without aiming.
  ASSERT_NE(toPlayer.x, 0);
  for (int f = 0; f < static_cast<int>(pitch.size()); ++f) {
    SCOPED_TRACE(f);
    if (f == inside) {
      // The target is worked out after the loop, hence the tolerance: 64 units are about a third
      // of a degree.
      EXPECT_NEAR(pitch[f], toPlayer.x, 64);
    } else {
      EXPECT_EQ(pitch[f], 0);
    }
  }
}

TEST_F(DivingFlyers, TheLungeSoundsTwiceAndTheShotFiresItsBullet) {
  CEc217* e = Spawn217(Flyer(), {0, 3, 0, 1});
  ASSERT_TRUE(Idle(e));
  e->SetActionStep(kStepStrike);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimStrike; }, 5));
  EXPECT_TRUE(Played(_Ec217SoundData[0]));
  EXPECT_TRUE(Played(_Ec217SoundData[4]));
  // Also the starting point for the shot: this table is not cleared again, so sound 3 played later
  // must come from the shot.
  EXPECT_FALSE(Played(_Ec217SoundData[3]));
  ASSERT_TRUE(Idle(e));
  ForgetSounds(_SoundData.data(), static_cast<int>(_SoundData.size()));
  const s32 life = player()->GetLife();
  e->SetActionStep(ENEMY_STEP_ATTACK00);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00; }, 5));
  // Back in idle the shot is over, and its sounds, effect and damage can be checked together.
  ASSERT_TRUE(Idle(e));
  EXPECT_TRUE(Played(_Ec217SoundData[3]));
  EXPECT_TRUE(Played(_SoundData[149]));
  EXPECT_TRUE(Played(_SoundData[152]));
  EXPECT_TRUE(EffectStarted(Real(1000300, 2)));
  EXPECT_EQ(life - player()->GetLife(), 10);
}

TEST_F(DivingFlyers, TheFactoryBuildsTheDivingFlyer) {
  KdPoint at{0, 0, 10, 1};
  KdRotation r{0, 0, 0};
  TlTask* t = CreateEnemyTask(217, 0, 0, 1, &at, &r, Package(Flyer()));
  ASSERT_NE(t, nullptr);
  // Compares the exact class, so a relative of the diving flyer would not pass.
  EXPECT_TRUE(typeid(*t) == typeid(CEc217));
  EXPECT_NE(dynamic_cast<CEc217Animation*>(static_cast<CEc217*>(t)->GetAnimation()), nullptr);
}

}  // namespace
