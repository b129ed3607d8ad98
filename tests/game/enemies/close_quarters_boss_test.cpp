// The close-quarters boss in a running stage: the life a fall takes and never more, blows during
// the hidden come-back, the return to where it was created with a landing blow, the choices from
// rest where the last success wins, reinforcements never called with a negative interval, the
// counter-blow armed by gathered damage and never by a knock-fly, the guard against slashes in
// range and shots from anywhere, the two-blow attacks, the hair chain, its blows against other
// enemies, the gauge and the factory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>
#include <vector>

#include "game/enemies/ec300.h"
#include "game/enemies/enemy_factory.h"
#include "game/enemies/hairpiece.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

// Every test spawns a CEc300 from the Quiet() package, whose settings keep it standing idle, and
// waits in Resting() before it touches anything. It then writes tuning fields straight into the
// live boss, or changes the package before the spawn, so that just the behaviour under test can
// start. Hits go in through Blow() and Fall(), which call Damage() directly, and the outcome is
// read back from life, action step, animation and motion ids. Tests that loop over cases reuse one
// stage, so each case ends by killing its boss and running a frame.
constexpr int kAnimJump2 = 8, kAnimDash = 6, kAnimTaunt = 106, kAnimMakeChild = 108;
constexpr int kAnimAttack00 = ANIM_ID_ATTACK00, kAnimAttack01 = ANIM_ID_ATTACK00 + 1,
              kAnimAttack02 = ANIM_ID_ATTACK00 + 2;
// About 1.07 billion frames or points: far above what a test reaches, yet still a positive s32.
constexpr s32 kForever = 1 << 30;
// Shared by power row 1 of the package and by Blow(), so expected life can be worked out in blows
// of 10.
constexpr s32 kBlowLife = 10;
const KdPoint kBossAt{0, 0, 4, 1};

class CloseQuarters : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 0, 1};
    s.player_yaw = 0;  // facing the boss at +z
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  // A boss that rests for ever, never taunts and guards nothing; its blows take 10.
  static fixture::EnemyPackage Quiet() {
    // The same values go into every difficulty, so the result does not depend on which one the
    // scene loads.
    fixture::EnemyPackage p;
    // Each extra motion needs both its data here and a row with the same id, 36 to 38, in the
    // group's motion table below.
    for (s16 id = 36; id <= 38; ++id) p.motion_data.push_back(fixture::BuildVmot(fixture::PlayerBodyPose(30)));
    // Attack shapes in chunks 4, 8 and 9, the hit shape in 5 and the body in 6.
    const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
    p.extra_at = {{4, fixture::EnemyAttackShape()},
                  {5, fixture::ColImage(fixture::ColfChunk({{"KHIT", {trunk}}}), {})},
                  {6, fixture::ColImage(fixture::ColfChunk({{"KBOD", {trunk}}}), {})},
                  {8, fixture::EnemyAttackShape()},
                  {9, fixture::EnemyAttackShape()}};
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      g.object.life = 1000;
      // The resize has to precede the writes. The highest word these tests set is at 284 and ends
      // exactly at 288; added bytes are zero, so chances stored there start at 0.
      g.performance.bytes.resize(288, 0);
      for (u32 w : {140u, 144u, 176u, 172u}) g.performance.Int(w, kForever);
      g.performance.Int(152, 10);       // defendFrames
      // Blows of 10 cannot gather this much, so the counter stays out of the way until a test
      // lowers counterDamage to 20.
      g.performance.Int(180, kForever);  // counterDamage
      g.performance.Int(280, 0x1000);
      for (s16 id = 36; id <= 38; ++id) {
        fixture::EnemyMotionRow r;
        r.id = id;
        g.motions.push_back(r);
      }
      g.motions[9].loop = 0;  // the hidden come-back counts whole plays of it
      g.powers[1].life = kBlowLife;
      // Row 2 is the landing after the hidden time; 14 and 15 are the motions of the two-blow
      // attacks. All four rows take their strength from powers[1], set just above.
      for (int row : {2, 14, 15, 16}) {
        g.motions[row].power = 1;
        g.motions[row].mark = {0, 20};
      }
    }
    return p;
  }
  // The yaw of 0x8000 is half a turn, so the boss faces -z, towards the player's side. The typeid
  // check refuses a derived class, which dynamic_cast alone would accept. A failed check does not
  // stop the test, so callers must still assert that the pointer is not null.
  CEc300* Boss(const fixture::EnemyPackage& p, KdPoint at = kBossAt) {
    TlTask* t = Spawn(300, Package(p), at, 0x8000);
    auto* e = dynamic_cast<CEc300*>(t);
    EXPECT_TRUE(e && typeid(*e) == typeid(CEc300));
    return e;
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  // Idle alone is not enough: CheckNowMotionLink() must be zero too. Gives up after 300 frames and
  // returns false.
  bool Resting(CEc300* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 300);
  }
  // A blow of 10 from 2 units in front of the boss.
  static int Blow(CEc300* e, bool knockFly = false) {
    SPowerData power;
    power.Set(kBlowLife, ATTACK_ATTRI_BLOW1, 127, 0);
    power.knockFly = knockFly ? 1 : 0;
    // Subtracting from z is in front only while the boss keeps its spawn yaw. Height 3 is the
    // middle of the trunk capsule, which runs from 1.5 to 4.5.
    KdPoint at{e->GetPosition()->x, 3.0f, e->GetPosition()->z - 2.0f, 1};
    return e->Damage(&at, &power);
  }
  static int Fall(CEc300* e) {
    SPowerData fall;
    fall.MakeDeathFall();
    KdPoint at = *e->GetPosition();
    return e->Damage(&at, &fall);
  }
  // Searches depth first, testing each task before its children, and returns the first match. A
  // null start gives null, so an empty branch ends the recursion.
  static CHairpiece* Hair(TlTask* under) {
    for (TlTask* t = under ? under->GetChild() : nullptr; t; t = t->GetNext()) {
      if (auto* h = dynamic_cast<CHairpiece*>(t)) return h;
      if (CHairpiece* h = Hair(t)) return h;
    }
    return nullptr;
  }
};

// ---- falls ----

TEST_F(CloseQuarters, AFallTakesItsDamageDownToTheFloorAndNeverKills) {
  struct Case {
    s32 life, damage, floor, after;
  };
  // 1000 - 300 would be 700, so the floor holds it at 800. A life of 700 is already under the
  // floor and stays there: the floor never raises life. 900 - 50 = 850 is above it and is taken
  // whole.
  const Case cases[] = {
      {1000, 300, 800, 800}, {700, 300, 800, 700}, {900, 50, 800, 850}, {800, 300, 800, 800}, {1000, 300, 0, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.life);
    CEc300* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Resting(e));
    e->SetLife(c.life);
    e->fallDamage = c.damage;
    e->fallLifeMin = c.floor;
    // A fall reports 0 even when it takes life, so the return value cannot be used to detect the
    // loss.
    EXPECT_EQ(Fall(e), 0);
    EXPECT_EQ(e->GetLife(), c.after);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_JUMP2);
    Frames(2);
    EXPECT_TRUE(e->CheckLive());
    EXPECT_EQ(AnimId(e), kAnimJump2);
    // Without this the next case would spawn its boss beside this one.
    e->Kill();
    Frames(1);
  }
}

TEST_F(CloseQuarters, ABlowWithoutAPowerRowHasNoEffect) {
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  const s32 life = e->GetLife();
  const int step = e->GetActionStep();
  KdPoint at = *e->GetPosition();
  EXPECT_EQ(e->Damage(&at, nullptr), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(e->GetLife(), life);
  EXPECT_EQ(e->GetActionStep(), step);
}

TEST_F(CloseQuarters, ItComesBackWhereItWasCreatedAfterItsHiddenTimeAndLandsWithABlow) {
  fixture::EnemyPackage p = Quiet();
  for (auto& d : p.difficulty) d[0].performance.Int(156, 40);  // hideFrames
  CEc300* e = Boss(p, {0, 0, 10, 1});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  CHairpiece* hair = Hair(e);
  ASSERT_NE(hair, nullptr);
  // Moved well away from its creation point, so that a return to (0, 10) cannot be mistaken for
  // having stayed in place.
  e->GetPosition()->Set(40, 0, 40, 1);
  Frames(2);
  ASSERT_EQ(Fall(e), 0);
  // Read after the fall has taken its share, so the later comparison covers only the hidden time.
  const s32 life = e->GetLife();
  int hidden = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Visibility is tested before the blows, so none is dealt once the boss is drawn again.
        if (e->GetDraw()) return true;
        ++hidden;
        EXPECT_EQ(e->GetHitOk(), 0);
        EXPECT_EQ(Blow(e), 0);
        EXPECT_EQ(Fall(e), 0);
        return false;
      },
      200));
  EXPECT_EQ(e->GetLife(), life);
  // Two whole plays of the 30-frame fall motion: the first ends before 40 frames have passed.
  EXPECT_GE(hidden, 58);
  // Two plays give 60 frames, with 2 either way allowed; a return right at 40 would fail the lower
  // bound.
  EXPECT_LE(hidden, 62);
  EXPECT_FLOAT_EQ(e->GetPosition()->x, 0.0f);
  EXPECT_FLOAT_EQ(e->GetPosition()->z, 10.0f);
  EXPECT_EQ(e->GetAnimation()->GetMotionId(), 2);
  // The landing blow reaches the player standing where the boss comes down.
  hook().Place({0, 0, 11, 1}, 0x8000);
  const s32 playerLife = player()->GetLife();
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 100));
  EXPECT_LT(player()->GetLife(), playerLife);
  EXPECT_EQ(e->GetHitOk(), 1);
  EXPECT_EQ(e->CheckLockOk(), 1);
  EXPECT_EQ(hair->GetDraw(), 1);
}

// ---- choices ----

TEST_F(CloseQuarters, FromRestTheLastChanceThatSucceedsWins) {
  struct Case {
    const char* name;
    f32 distance;
    s32 attack00, run, dash, attack01;
    int anim;
  };
  // Rates are only 0 or 100, so no case depends on luck. At distance 15 RUN and DASH both succeed
  // and DASH, the later one, wins; adding ATTACK01 overrides both.
  const Case cases[] = {
      {"near: ATTACK00 and ATTACK01", 3, 100, 0, 0, 100, kAnimAttack01},
      {"near: ATTACK00", 3, 100, 0, 0, 0, kAnimAttack00},
      {"far: RUN, DASH and ATTACK01", 15, 0, 100, 100, 100, kAnimAttack01},
      {"far: RUN and DASH", 15, 0, 100, 100, 0, kAnimDash},
      {"middle: no DASH there", 8, 0, 100, 100, 0, ANIM_ID_RUN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEc300* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    // The boss stands at z = 4, so a distance of 15 puts the player at z = -11.
    hook().Place({0, 0, kBossAt.z - c.distance, 1}, 0);
    ASSERT_TRUE(Resting(e));
    e->attack00Rate = c.attack00;
    e->idleToRunRate = c.run;
    e->dashRate = c.dash;
    e->attack01Rate = c.attack01;
    // The package rests for ever; 5 frames bring the choice well inside the 20 allowed below.
    e->idleFrames = 5;
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_IDLE; }, 20));
    EXPECT_EQ(AnimId(e), c.anim);
    e->Kill();
    Frames(1);
  }
}

TEST_F(CloseQuarters, ReinforcementsNeverComeWithANegativeInterval) {
  // Interval 0 is the control: it shows that a rate of 100 does bring the call, so its absence at
  // -1 comes from the interval alone.
  for (s32 interval : {-1, 0}) {
    SCOPED_TRACE(interval);
    CEc300* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Resting(e));
    e->makeChildRate = 100;
    e->childInterval = interval;
    e->idleFrames = 5;
    const bool called = RunUntil([e] { return AnimId(e) == kAnimMakeChild; }, 120);
    EXPECT_EQ(called, interval >= 0);
    e->Kill();
    Frames(1);
  }
}

TEST_F(CloseQuarters, TheTauntComesAtItsIntervalFromARun) {
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  hook().Place({0, 0, -56, 1}, 0);  // out of every range: the run never stops by itself
  Frames(2);
  e->tauntInterval = 50;
  e->runFrames = 5;
  // Restarts the count, so time spent getting to rest does not shorten the 50 frames measured
  // below.
  e->tauntTimer = 0;
  e->SetActionStep(ENEMY_STEP_RUN);
  int frames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frames;
        return AnimId(e) == kAnimTaunt;
      },
      100));
  EXPECT_GE(frames, 50);
}

// ---- the counter-blow ----

TEST_F(CloseQuarters, GatheredDamageArmsTheCounterWhichCannotBeHitAndStartsFromRest) {
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  // With a threshold of 20 the first blow leaves the sum at 10 and the second reaches it, which
  // arms the counter and clears the sum. A rate of 100 makes arming certain.
  e->counterDamage = 20;
  e->counterRate = 100;
  ASSERT_EQ(Blow(e), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->counterReady, 0);
  EXPECT_EQ(e->damageSum, 10);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 3));
  Frames(20);
  ASSERT_EQ(Blow(e), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->counterReady, 1);
  EXPECT_EQ(e->damageSum, 0);
  bool hitOff = true;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (AnimId(e) == kAnimAttack01) return true;
        // A single frame with hits on makes this false for good. The frame where the attack starts
        // is left out, because hits are back on by then.
        hitOff = hitOff && e->GetHitOk() == 0;
        return false;
      },
      200));
  EXPECT_TRUE(hitOff);
  EXPECT_EQ(e->counterReady, 0);
  EXPECT_EQ(e->GetHitOk(), 1);
}

TEST_F(CloseQuarters, DamageWhileKnockedFlyingCountsButNeverArms) {
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  e->counterDamage = 20;
  e->counterRate = 100;
  ASSERT_EQ(Blow(e, true), HIT_STATE_DAMAGE);
  ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_KNOCK_FLY);
  ASSERT_EQ(Blow(e, true), HIT_STATE_DAMAGE);
  // The sum has reached the threshold of 20, yet nothing is armed. It is kept, so the ordinary
  // blow after landing arms the counter at once.
  EXPECT_EQ(e->damageSum, 20);
  EXPECT_EQ(e->counterReady, 0);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_KNOCK_FLY; }, 300));
  ASSERT_TRUE(RunUntil([e] { return e->GetDamageOk() == 1; }, 100));
  ASSERT_EQ(Blow(e), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->counterReady, 1);
}

// ---- the guard ----

TEST_F(CloseQuarters, ASlashGuardsOnlyInRangeAndAShotFromAnyDistance) {
  struct Case {
    const char* name;
    f32 distance;
    s32 playerYaw;
    bool shot;
    bool guards;
  };
  // With defendRange at 5, a slash guards at 3 but not at 8, while a shot guards even at 40. The
  // last case is well in range and fails only because the player's yaw is turned by half.
  const Case cases[] = {
      {"slash in range", 3, 0, false, true},
      {"slash beyond defendRange", 8, 0, false, false},
      {"shot from afar", 40, 0, true, true},
      {"shot while looking away", 3, 0x8000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::EnemyPackage p = Quiet();
    // These go into the package before the spawn, unlike the fields other tests write into the
    // live boss.
    for (auto& d : p.difficulty) {
      d[0].performance.Float(200, 5.0f);    // defendRange
      d[0].performance.Int(284, 0x2000);    // defendAngle
      d[0].performance.Int(152, kForever);  // the guard lasts
    }
    CEc300* e = Boss(p);
    ASSERT_NE(e, nullptr);
    hook().Place({0, 0, kBossAt.z - c.distance, 1}, c.playerYaw);
    ASSERT_TRUE(Resting(e));
    hook().Just(c.shot ? &CPlayer::SetJustShot : &CPlayer::SetJustSlash);
    Frames(1);
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_DEFEND, c.guards);
    e->Kill();
    Frames(1);
  }
}

// ---- the blows ----

TEST_F(CloseQuarters, TheSecondBlowFollowsAlwaysOutOfTheGuardAndByChanceFromRest) {
  struct Case {
    const char* name;
    EnemyActionStep step;
    int anim;
    s32 combo;
    std::vector<int> motions;
  };
  const Case cases[] = {
      {"ATTACK00 without combo", ENEMY_STEP_ATTACK00, kAnimAttack00, 0, {14}},
      {"ATTACK00 with combo", ENEMY_STEP_ATTACK00, kAnimAttack00, 100, {14, 15}},
      {"ATTACK02", EnemyActionStep{16}, kAnimAttack02, 0, {14, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEc300* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Resting(e));
    hook().Place({0, 0, -10, 1}, 0);  // out of reach: the player outlives every case
    Frames(2);
    e->comboRate = c.combo;
    e->SetActionStep(c.step);
    std::vector<int> motions;
    ASSERT_TRUE(RunUntil(
        [&] {
          // Before the attack animation begins the list is empty and the wait goes on; once
          // motions were recorded, leaving the animation ends it.
          if (AnimId(e) != c.anim) return !motions.empty();
          const int m = e->GetAnimation()->GetMotionId();
          // Only a change is recorded, so a motion that plays for many frames gives one entry.
          if (motions.empty() || motions.back() != m) motions.push_back(m);
          return false;
        },
        200));
    EXPECT_EQ(motions, c.motions);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    e->Kill();
    Frames(1);
  }
}

TEST_F(CloseQuarters, ItsBlowsHurtAnotherEnemyInReach) {
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  fixture::EnemyPackage other;
  for (auto& d : other.difficulty) d[0].performance.bytes.resize(300, 0);
  // Placed 2 units in front of the boss at z = 4, on the side it faces.
  auto* victim = dynamic_cast<CEnemyBase*>(Spawn(100, Package(other), {0, 0, 2, 1}));
  ASSERT_NE(victim, nullptr);
  ASSERT_TRUE(RunUntil([victim] { return victim->GetAnimation()->GetAnimationId() == ANIM_ID_IDLE; }, 300));
  // The player is taken far out of reach, leaving the other enemy as the one the blow can meet.
  hook().Place({0, 0, -30, 1}, 0);
  Frames(2);
  const s32 life = victim->GetLife();
  e->SetActionStep(EnemyActionStep{15});
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 100));
  EXPECT_LT(victim->GetLife(), life);
  EXPECT_EQ(e->GetHitOk(), 1);
}

// ---- hair, gauge, factory ----

TEST_F(CloseQuarters, TheHairChainHangsFromNode21AndEndsWithTheBoss) {
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  CHairpiece* hair = Hair(e);
  ASSERT_NE(hair, nullptr);
  EXPECT_EQ(hair->GetAttachNode(), EC300_HAIR_NODE);
  EXPECT_EQ(hair->GetModelId(), 1);
  e->SetDraw(0);
  // The hair takes over the boss's draw state during a frame, so one has to run before each check.
  Frames(1);
  EXPECT_EQ(hair->GetDraw(), 0);
  e->SetDraw(1);
  Frames(1);
  EXPECT_EQ(hair->GetDraw(), 1);
  e->Kill();
  ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 5));
  // The boss is gone, so the search starts at the enemy root; this also finds a chain left hanging
  // elsewhere under it.
  EXPECT_EQ(Hair(GetStageCharaBase()->GetEnemyRoot()), nullptr);
}

TEST_F(CloseQuarters, TheFactoryBuildsItAndItsGaugeShowsTheLifeEveryFrame) {
  EXPECT_NE(GetEnemyCreator(ENEMY_CLASS_EC300), nullptr);
  CEc300* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Resting(e));
  ASSERT_NE(e->GetBossGauge(), nullptr);
  for (int i = 0; i < 3; ++i) {
    // Each blow waits until damage is accepted and the boss is idle again, so all three count in
    // full: 1000 - 30 = 970.
    ASSERT_TRUE(RunUntil([e] { return e->GetDamageOk() == 1 && AnimId(e) == ANIM_ID_IDLE; }, 100));
    Blow(e);
    Frames(1);
    EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), e->GetLife());
  }
  EXPECT_EQ(e->GetLife(), 1000 - 3 * kBlowLife);
}

}  // namespace
