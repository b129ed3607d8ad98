// Enemies: the package check by difficulty and variant, each enemy's own performance record, the
// appearance, facing and target choice, the damage rules and the dying sequence with its drops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "enemy_fixture.h"
#include "support/game/error_capture.h"
#include "game/objects/object_math.h"

namespace enemytest {
namespace {

using fixture::EnemyGroup;
using fixture::EnemyPackage;
using R = fixture::EnemyPerformanceRecord;

// Standing() gives an enemy whose appearance is already over, ready for blows and frames. Tests
// that need their own package, position or phase build the enemy with Enemy() and then call
// Appear() or force the step with SetActionStepCompel().
class Enemies : public EnemyStage {
 protected:
  // An enemy of the plain package that has appeared, with the player made.
  TestEnemy* Standing() {
    Make();
    TestEnemy* e = Enemy(LoadEnemy(EnemyPackage{}));
    Appear(e);
    return e;
  }
  // A blow from 5 in front of the enemy.
  static int FromTheFront(TestEnemy* e, SPowerData power) {
    // The position is copied, so shifting the blow does not move the enemy. The power row comes in
    // by value for a similar reason: a test can strike twice with the same row.
    KdPoint at = *e->GetPosition();
    at.z += 5;
    return e->Damage(&at, &power);
  }
};

// ---- the package ----

TEST_F(Enemies, PackageCheckRefusesWhatWouldBeReadOutsideTheData) {
  // edit changes a default package before it is loaded, level becomes the playing difficulty, and
  // ok is the expected answer of the check.
  struct Case {
    const char* name;
    std::function<void(EnemyPackage&)> edit;
    int level, variant;
    int ok;
  };
  // Applies one edit to the groups of all difficulties, so the damage is met whichever chunk the
  // level picks. f is captured by value because the returned function outlives this call; a
  // reference would dangle.
  auto groups = [](const std::function<void(EnemyGroup&)>& f) {
    return [f](EnemyPackage& p) {
      for (auto& d : p.difficulty)
        for (EnemyGroup& g : d) f(g);
    };
  };
  // Level 1 reads difficulty[0], which is why the rows about a second variant add their group
  // there. Sizes are tried on both sides of a limit: a performance record of 76 bytes is refused
  // and one of 80 is accepted.
  const Case cases[] = {
      {"whole package", [](EnemyPackage&) {}, 1, 0, 1},
      {"second variant present", [](EnemyPackage& p) { p.difficulty[0].push_back(EnemyGroup{}); }, 1, 1, 1},
      {"variant past the chain", [](EnemyPackage&) {}, 1, 1, 0},
      {"negative variant", [](EnemyPackage&) {}, 1, -1, 0},
      {"three difficulty chunks", [](EnemyPackage& p) { p.chunks = 3; }, 1, 0, 0},
      {"difficulty outside 0 to 3", [](EnemyPackage&) {}, 4, 0, 0},
      {"object record of 80 bytes", groups([](EnemyGroup& g) { g.object_size = 80; }), 1, 0, 0},
      {"motion table without its end row", groups([](EnemyGroup& g) { g.motion_end = false; }), 1, 0, 0},
      {"power table of one and a half rows", groups([](EnemyGroup& g) { g.power_size = 30; }), 1, 0, 0},
      {"power table empty", groups([](EnemyGroup& g) { g.powers.clear(); }), 1, 0, 1},
      {"performance record of 76 bytes", groups([](EnemyGroup& g) { g.performance_size = 76; }), 1, 0, 0},
      {"performance record of 80 bytes", groups([](EnemyGroup& g) { g.performance_size = 80; }), 1, 0, 1},
      {"chained header shorter than a chunk header", groups([](EnemyGroup& g) { g.headsize = 8; }), 1, 0, 0},
      {"last chunk overrunning its chain", [](EnemyPackage& p) { p.chain_cut = 4; }, 1, 0, 0},
      {"second variant behind a record of 82 bytes",
       [](EnemyPackage& p) {
         // 82 is not a multiple of 4. This row and the next form a pair: the same record is
         // refused when another group has to be found behind it and accepted when it ends the
         // chain.
         p.difficulty[0][0].performance_size = 82;
         p.difficulty[0].push_back(EnemyGroup{});
       },
       1, 1, 0},
      {"a record of 82 bytes ending the chain", [](EnemyPackage& p) { p.difficulty[0][0].performance_size = 82; }, 1, 0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnemyPackage p;
    c.edit(p);
    TlMultiModelData* data = LoadEnemy(p);
    // The check takes only the variant as an argument; the difficulty comes from the playing
    // level, so it has to be set before the call.
    SetPlayingGameLevel(static_cast<u8>(c.level));
    EXPECT_EQ(CEnemyBase::CheckPerformanceData(data, c.variant), c.ok);
  }
  EXPECT_EQ(CEnemyBase::CheckPerformanceData(nullptr, 0), 0);
}

// A heal kind that drops (chance above 0) may make at most 1000 pickups, its amount tripled as in
// the multi-kill: spells one a unit, the others split into large, medium and small units.
TEST_F(Enemies, PackageCheckRefusesADropOfMoreThanAThousandPickups) {
  // amount and chance are byte offsets into the performance record, so one loop body can write any
  // of the item kinds; n and percent are the values stored there.
  struct Case {
    const char* name;
    u32 amount, chance;  // record offsets
    s32 n;
    s32 percent;
    int ok;
  };
  // The limit counts pickups, not the amount: 3 x 32008 = 96024 is 1000 large bullet units of 96
  // plus 24, which makes three small units of 8 and so 1003 pickups. A chance of 1 percent is
  // refused like one of 100, since the drop can still happen. Tripling INT32_MAX or INT32_MIN does
  // not fit in 32 bits, so those rows also try the arithmetic.
  const Case cases[] = {
      {"333 spells make 999", R::kSpellItem, R::kSpellChance, 333, 100, 1},
      {"334 spells make 1002", R::kSpellItem, R::kSpellChance, 334, 1, 0},
      {"a damaged life amount", R::kLifeItem, R::kLifeChance, INT32_MAX, 50, 0},
      {"the same amount with no chance drops nothing", R::kLifeItem, R::kLifeChance, INT32_MAX, 0, 1},
      // 3 x 32000 = 96000 bullets: 1000 large units.
      {"bullets of exactly a thousand pickups", R::kBulletItem, R::kBulletChance, 32000, 100, 1},
      {"eight bullets more: three small units more", R::kBulletItem, R::kBulletChance, 32008, 100, 0},
      {"a second gauge amount past the limit", R::kAstralItem, R::kAstralChance, 400000, 100, 0},
      {"a negative amount drops nothing", R::kAstralItem, R::kAstralChance, INT32_MIN, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnemyPackage p;
    // A recognisable id, looked for in the error text below to show that the message names the
    // package at fault.
    p.difficulty[0][0].object.object_id = 1234;
    p.difficulty[0][0].performance.Int(c.amount, c.n);
    p.difficulty[0][0].performance.Int(c.chance, c.percent);
    TlMultiModelData* data = LoadEnemy(p);
    SetPlayingGameLevel(1);
    gametest::ErrorCapture errors;
    EXPECT_EQ(CEnemyBase::CheckPerformanceData(data, 0), c.ok);
    // Only a refusal has to be reported; for accepted packages the text is not looked at.
    if (!c.ok) {
      EXPECT_NE(errors.Text().find("enemy package 1234, variant 0: an item amount"), std::string::npos)
          << errors.Text();
    }
  }
}

// Each group has its own life value, so the life of the finished enemy tells which group was read.
// The chunks are not in level order: level 1 uses chunk 0 and level 0 uses chunk 1, while levels 2
// and 3 use the chunks of their own number.
TEST_F(Enemies, DifficultyPicksTheChunkAndVariantTheGroup) {
  EnemyPackage p;
  p.difficulty[0].resize(2);
  p.difficulty[0][0].object.life = 11;
  p.difficulty[0][1].object.life = 22;
  p.difficulty[1][0].object.life = 33;
  p.difficulty[2][0].object.life = 44;
  p.difficulty[3][0].object.life = 55;
  TlMultiModelData* data = LoadEnemy(p);
  struct Case {
    int level, variant;
    s32 life;
  };
  for (const Case& c : {Case{1, 1, 22}, Case{1, 0, 11}, Case{0, 0, 33}, Case{2, 0, 44}, Case{3, 0, 55}}) {
    // The trace number joins both inputs: 11 is level 1 with variant 1.
    SCOPED_TRACE(c.level * 10 + c.variant);
    SetPlayingGameLevel(static_cast<u8>(c.level));
    EXPECT_EQ(Enemy(data, {0, 0, 10, 1}, 0, c.variant)->GetLife(), c.life);
  }
}

// A write through one enemy's record must reach neither its sibling nor the loaded package. The
// stored value is 7 and the first enemy writes 99; if the records shared memory, one of the later
// reads would give 99.
TEST_F(Enemies, EachEnemyWritesOnlyItsOwnPerformanceRecord) {
  EnemyPackage p;
  p.difficulty[0][0].performance.Int(R::kReaction, 7);
  TlMultiModelData* data = LoadEnemy(p);
  TestEnemy* first = Enemy(data);
  TestEnemy* second = Enemy(data);
  ASSERT_EQ(first->GetPerformanceSize(), R::kSize);
  const s32 written = 99;
  // The record is handed out as bytes, so the value is copied in by offset instead of being
  // written through a cast pointer.
  std::memcpy(first->GetPerformance() + R::kReaction, &written, 4);
  EXPECT_EQ(first->PerformanceInt(R::kReaction), 99);
  EXPECT_EQ(second->PerformanceInt(R::kReaction), 7);
  EnemyPackageGroup g{};
  // Looks up level 1, variant 0, the group edited above, to read the package's own bytes without
  // going through an enemy.
  ASSERT_TRUE(EnemyPackageFind(data, 1, 0, &g, nullptr));
  s32 stored;
  std::memcpy(&stored, g.performance + R::kReaction, 4);
  EXPECT_EQ(stored, 7);
  // An enemy made later still starts from the package's values.
  EXPECT_EQ(Enemy(data)->PerformanceInt(R::kReaction), 7);
}

TEST_F(Enemies, APowerIndexPastTheTableIsNoAttack) {
  EnemyPackage p;
  p.difficulty[0][0].powers[1].life = 40;
  p.difficulty[0][0].motions[0].power = 9;
  TestEnemy* e = Enemy(LoadEnemy(p));
  ASSERT_EQ(e->GetPowerDataNum(), 2u);
  EXPECT_EQ(e->GetPowerData(1)->life, 40);
  // The table has rows 0 and 1, so 2 is the first index past it, 9 lies well past it and -1 lies
  // before it. The answer is still a readable row, with no life and no attribute, so callers need
  // no null test.
  for (int n : {2, 9, -1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(e->GetPowerData(n)->life, 0);
    EXPECT_EQ(e->GetPowerData(n)->attribute, ATTACK_ATTRI_NONE);
  }
  // The current row (motion 0) names row 9.
  EXPECT_EQ(e->GetPowerData()->life, 0);
}

// ---- appearance, facing and target ----

TEST_F(Enemies, StartWaitThenAppearanceThenIdle) {
  Make();
  EnemyPackage p;
  // Mark 0 of this row sets the frame at which the remaining collisions come on; 10 leaves a
  // stretch of the appearance in which only the body's is checked to be on.
  p.difficulty[0][0].motions[2].mark[0] = 10;
  TestEnemy* e = Enemy(LoadEnemy(p), {0, 0, 10, 1}, 0, 0, 3);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_STARTWAIT);
  EXPECT_EQ(e->GetDraw(), 0);
  EXPECT_EQ(e->GetHitOk(), 0);
  for (_COL_DATA s : {COL_DATA_BODY, COL_DATA_WEAK, COL_DATA_ATTACK0}) EXPECT_EQ(e->CollisionOn(s), 0) << s;
  // Only the compelled step ends the start wait.
  e->SetActionStep(ENEMY_STEP_APPEAR);
  // The plain setter is ignored during the start wait, so a step asked for too early cannot cut it
  // short.
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_STARTWAIT);
  ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() == ANIM_ID_APPEAR; }, 10));
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_APPEAR);
  // Drawing and the body collision start together with the appearance; the weak and attack
  // collisions wait for the mark.
  EXPECT_EQ(e->GetDraw(), 1);
  EXPECT_EQ(e->CollisionOn(COL_DATA_BODY), 1);
  // Every collision comes on once the motion reaches mark 0.
  while (e->Animation()->GetFrameMotion() < 10.0f) {
    EXPECT_EQ(e->CollisionOn(COL_DATA_WEAK), 0) << e->Animation()->GetFrameMotion();
    run_->Frame();
  }
  EXPECT_EQ(e->CollisionOn(COL_DATA_WEAK), 1);
  EXPECT_EQ(e->CollisionOn(COL_DATA_ATTACK0), 1);
  // Having every collision on is not enough to be locked on to: that waits for the normal step,
  // checked after Appear().
  EXPECT_EQ(e->CheckLockOk(), 0);
  Appear(e);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  EXPECT_EQ(e->CheckLockOk(), 1);
  EXPECT_EQ(e->GetHitOk(), 1);
}

TEST_F(Enemies, YawOfAWholeTurnFacesThePlayerOnTheGround) {
  Make();
  TestEnemy* e = Enemy(LoadEnemy(EnemyPackage{}), {10, 5, 10, 1}, 0x10000);
  EXPECT_EQ(e->GetRotation()->x, 0);
  EXPECT_EQ(e->GetRotation()->z, 0);
  // Turning the forward vector tests the direction itself rather than an angle value. From (10,
  // 10) toward the origin on the ground it is (-10, -10) / sqrt(200), or -0.7071 on both axes. The
  // enemy stands at height 5, yet y stays 0 because it does not tilt toward the player.
  KdVector ahead;
  const KdVector forward{0, 0, 1, 0};
  MatrixApplyVector(&ahead, e->GetRotation(), &forward);
  EXPECT_NEAR(ahead.x, -0.7071f, 1e-3f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-6f);
  EXPECT_NEAR(ahead.z, -0.7071f, 1e-3f);
}

TEST_F(Enemies, ThePlayerNearerInFrontBeatsTheAfterImagesBehindItDoesNot) {
  CPlayer* player = Make();
  TlMultiModelData* data = LoadEnemy(EnemyPackage{});
  KdRotation south;
  const KdVector minusZ{0, 0, -1, 0};
  VectorToRotation(&south, &minusZ);
  // The enemy at z 10 looks toward -z; both after-images lie in front of it, farther than 10.
  TestEnemy* e = Enemy(data, {0, 0, 10, 1}, south.y);
  const KdRotation none{0, 0, 0};
  // Seen from the enemy at z 10, a is 12 away and b is sqrt(1 + 14 x 14), about 14.04, so a is the
  // after-image to be chosen.
  const KdPoint a{0, 0, -2, 1}, b{1, 0, -4, 1};
  auto* near = new CObjectBase(GetStageCharaBase()->GetAfterImageRoot(), &a, &none, data);
  // No pointer is kept: this one only has to be present as the farther candidate and is never the
  // expected target.
  new CObjectBase(GetStageCharaBase()->GetAfterImageRoot(), &b, &none, data);
  struct Case {
    const char* name;
    KdPoint player;
    CObjectBase* target;
  };
  // The player's distances are 6, 4 and 20 against 12 for the nearer after-image. At 4 the player
  // is closest of all but stands behind the enemy, so being in front counts before being near.
  const Case cases[] = {
      {"player nearer and in front", {0, 0, 4, 1}, player},
      {"player nearer but behind", {0, 0, 14, 1}, near},
      {"player in front but farther", {0, 0, -10, 1}, near},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *player->GetPosition() = c.player;
    e->Main();
    EXPECT_EQ(e->GetAttackTarget(), c.target);
  }
  // The last row leaves the after-image at z -2 as the target, and 10 - (-2) = 12.
  EXPECT_NEAR(e->GetTargetDistance(), 12.0f, 1e-4f);
  // The direction kept is the chosen after-image's (straight ahead).
  EXPECT_NEAR(e->GetTargetRotationDiff()->y, 0, 2);
}

// ---- damage ----

TEST_F(Enemies, DamageRules) {
  TlMultiModelData* data = LoadEnemy(EnemyPackage{});
  // life is what the enemy has before the blow; answer, lifeAfter and step are what Damage()
  // returns and leaves behind.
  struct Case {
    const char* name;
    std::function<void(TestEnemy*, SPowerData*)> set;
    KdPoint at;  // the enemy stands at the origin facing +z
    s32 life;
    int answer;
    s32 lifeAfter;
    int step;
  };
  // With the enemy facing +z, a blow from z 5 meets guard bit 0x1 and one from z -5 meets bit 0x2.
  const KdPoint front{0, 0, 5, 1}, back{0, 0, -5, 1};
  auto blow = [](s32 life) { return [life](TestEnemy*, SPowerData* p) { p->life = life; }; };
  // A flick or a blow without effect leaves both life and step alone. Attributes 7 and 8 kill
  // through the step only, so the life stays at 100 although the answer is a kill. The weighed
  // blow is 10 x 0.5 = 5, leaving 95; class rates are stored from index 0, so rate class 1 uses
  // entry 0.
  const Case cases[] = {
      {"guarded side flicks a killing blow", [](TestEnemy* e, SPowerData* p) { e->SetDefend(0x1), p->life = 1000; },
       front, 100, HIT_STATE_FLICK, 100, ENEMY_STEP_NORMAL},
      {"guard break goes through",
       [](TestEnemy* e, SPowerData* p) { e->SetDefend(0x1), p->life = 1000, p->guardBreak = 1; }, front, 100,
       HIT_STATE_KILL, 0, ENEMY_STEP_DEAD_START},
      {"a paralysed enemy does not guard",
       [](TestEnemy* e, SPowerData* p) { e->SetDefend(0x1), e->SetParalyzeCounter(5), p->life = 1000; }, front, 100,
       HIT_STATE_KILL, 0, ENEMY_STEP_DEAD_START},
      {"the other side's guard bit does not guard", [](TestEnemy* e, SPowerData* p) { e->SetDefend(0x2), p->life = 10; },
       front, 100, HIT_STATE_DAMAGE, 90, ENEMY_STEP_KNOCK_BACK},
      {"back guard bit guards from behind", [](TestEnemy* e, SPowerData* p) { e->SetDefend(0x2), p->life = 10; }, back,
       100, HIT_STATE_FLICK, 100, ENEMY_STEP_NORMAL},
      {"a side rate of 0 flicks", [](TestEnemy* e, SPowerData* p) { e->SetDefence(0, 0.0f), p->life = 10; }, front,
       100, HIT_STATE_FLICK, 100, ENEMY_STEP_NORMAL},
      {"10 against 10 at rate 1.0 kills", blow(10), front, 10, HIT_STATE_KILL, 0, ENEMY_STEP_DEAD_START},
      {"10 against 10 at rate 0.95 leaves 0.5, truncated to 0",
       [](TestEnemy* e, SPowerData* p) { e->SetDamageRateBase(0.95f), p->life = 10; }, front, 10, HIT_STATE_KILL, 0,
       ENEMY_STEP_DEAD_START},
      {"a rate that is no number (a damaged record) takes the whole life",
       [](TestEnemy* e, SPowerData* p) { e->SetDamageRateBase(std::nanf("")), p->life = 10; }, front, 100,
       HIT_STATE_KILL, 0, ENEMY_STEP_DEAD_START},
      {"attribute 7 kills outright through a guard",
       [](TestEnemy* e, SPowerData* p) { e->SetDefend(0xF), p->attribute = ATTACK_ATTRI_FALL; }, front, 100,
       HIT_STATE_KILL, 100, ENEMY_STEP_KILLED},
      {"attribute 8 kills outright", [](TestEnemy*, SPowerData* p) { p->attribute = ATTACK_ATTRI_WATER; }, back, 100,
       HIT_STATE_KILL, 100, ENEMY_STEP_KILLED},
      {"attribute 8 at step 30 has no effect",
       [](TestEnemy* e, SPowerData* p) { e->SetActionStepCompel(ENEMY_STEP_DYING), p->attribute = ATTACK_ATTRI_WATER; },
       front, 100, HIT_STATE_NO_EFFECT, 100, ENEMY_STEP_DYING},
      {"damage off stops a blow with the stop byte",
       [](TestEnemy* e, SPowerData* p) { e->SetDamageOk(0), p->life = 10, p->damageOffStop = 1; }, front, 100,
       HIT_STATE_NO_EFFECT, 100, ENEMY_STEP_NORMAL},
      {"damage off lets a blow without the stop byte through",
       [](TestEnemy* e, SPowerData* p) { e->SetDamageOk(0), p->life = 10; }, front, 100, HIT_STATE_DAMAGE, 90,
       ENEMY_STEP_KNOCK_BACK},
      {"an avoiding enemy is missed", [](TestEnemy* e, SPowerData* p) { e->SetAvoid(1), p->life = 10; }, front, 100,
       HIT_STATE_NO_EFFECT, 100, ENEMY_STEP_NORMAL},
      {"unless the blow hits the avoiding",
       [](TestEnemy* e, SPowerData* p) { e->SetAvoid(1), p->life = 10, p->hitAvoid = 1; }, front, 100,
       HIT_STATE_DAMAGE, 90, ENEMY_STEP_KNOCK_BACK},
      {"class rate 1 weighs a paralysing blow and sets the paralysis",
       [](TestEnemy* e, SPowerData* p) { e->SetClassRate(0, 0.5f), p->life = 10, p->rateClass = 1, p->statusFrames = 10; },
       front, 100, HIT_STATE_DAMAGE, 95, ENEMY_STEP_PARALYZE},
      {"a knock-fly blow throws the enemy", [](TestEnemy*, SPowerData* p) { p->life = 10, p->knockFly = 1; }, back, 100,
       HIT_STATE_DAMAGE, 90, ENEMY_STEP_KNOCK_FLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KdPoint origin{0, 0, 0, 1};
    auto* e = new TestEnemy(&origin, &KD_ZERO_ROTATION, data, 0, 0, 1);
    // Forcing the step skips the start wait and the appearance. The case's own set runs last, so
    // it can still replace this step, as the row at the dying step does.
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    e->SetLife(c.life);
    SPowerData power;
    // Each case starts from an initialised row and sets only the fields its rule is about.
    power.Init();
    c.set(e, &power);
    KdPoint at = c.at;
    EXPECT_EQ(e->Damage(&at, &power), c.answer);
    EXPECT_EQ(e->GetLife(), c.lifeAfter);
    EXPECT_EQ(e->GetActionStep(), c.step);
    delete e;
  }
}

TEST_F(Enemies, ABlowWithoutAPowerRowHasNoEffect) {
  TestEnemy* e = Enemy(LoadEnemy(EnemyPackage{}));
  e->SetActionStepCompel(ENEMY_STEP_NORMAL);
  // The life is read beforehand, so the test does not depend on the package's value.
  const s32 life = e->GetLife();
  KdPoint at{0, 0, 0, 1};
  EXPECT_EQ(e->Damage(&at, nullptr), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(e->DamageFloor(&at, nullptr), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(e->GetLife(), life);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
}

TEST_F(Enemies, FloorDamageOfRateClass4IsIgnored) {
  TestEnemy* e = Enemy(LoadEnemy(EnemyPackage{}));
  e->SetActionStepCompel(ENEMY_STEP_NORMAL);
  SPowerData power;
  power.Set(10, ATTACK_ATTRI_BLOW1, 4, 0);
  KdPoint at{0, 0, 0, 1};
  EXPECT_EQ(e->DamageFloor(&at, &power), HIT_STATE_NO_EFFECT);
  // Only the class changes between the two calls, so the damage now done shows that the first blow
  // was ignored for its class and not for its position, step or amount.
  power.rateClass = 127;
  EXPECT_EQ(e->DamageFloor(&at, &power), HIT_STATE_DAMAGE);
}

// ---- reactions and dying ----

TEST_F(Enemies, KnockBackReplacesAParalysisAndASecondParalysisRestartsIt) {
  TestEnemy* e = Standing();
  SPowerData paralyse;
  // Rate class 1 makes the blow a paralysing one, and the last argument is its length in frames.
  paralyse.Set(1, ATTACK_ATTRI_BLOW1, 1, 30);
  ASSERT_EQ(FromTheFront(e, paralyse), HIT_STATE_DAMAGE);
  run_->Frame();
  ASSERT_EQ(e->Animation()->GetAnimationId(), ANIM_ID_PARALYZE);
  // Entered at the end of the frame: the count starts with the next.
  EXPECT_EQ(e->GetParalyzeCounter(), 30);
  // The motion stands still for as long as the paralysis lasts; leaving it has to bring the speed
  // back to 1, as checked at the end.
  EXPECT_EQ(e->GetMotionSpeed(), 0.0f);
  run_->Frame();
  EXPECT_EQ(e->GetParalyzeCounter(), 29);
  // A second paralysing blow: the state leaves and enters again at the frame's start, keeping the
  // new counter, which the frame then counts down.
  ASSERT_EQ(FromTheFront(e, paralyse), HIT_STATE_DAMAGE);
  run_->Frame();
  EXPECT_EQ(e->Animation()->GetAnimationId(), ANIM_ID_PARALYZE);
  EXPECT_EQ(e->GetParalyzeCounter(), 29);
  // A plain blow knocks the enemy back; leaving the paralysis clears its counter.
  SPowerData plain;
  plain.Set(1, ATTACK_ATTRI_BLOW2, 127, 0);
  ASSERT_EQ(FromTheFront(e, plain), HIT_STATE_DAMAGE);
  run_->Frame();
  EXPECT_EQ(e->Animation()->GetAnimationId(), ANIM_ID_KNOCK_BACK);
  EXPECT_EQ(e->GetParalyzeCounter(), 0);
  EXPECT_EQ(e->GetMotionSpeed(), 1.0f);
}

// The package carries no burn effect: the burn still ends with its count and the tint goes.
TEST_F(Enemies, TheBurnEndsWithItsCountWithoutItsEffect) {
  TestEnemy* e = Standing();
  SPowerData burn;
  // Rate class 2 burns, here for 3 frames. The counter and the tint are set by the blow itself,
  // before a frame has run.
  burn.Set(1, ATTACK_ATTRI_BLOW1, 2, 3);
  ASSERT_EQ(FromTheFront(e, burn), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->GetBurnCounter(), 3);
  EXPECT_EQ(e->GetConstantMaterial(), 1);
  run_->Frame();
  run_->Frame();
  // Two frames bring the counter from 3 to 1, so the tint must still be there; the third frame
  // reaches 0 and removes it.
  EXPECT_EQ(e->GetConstantMaterial(), 1);
  run_->Frame();
  EXPECT_EQ(e->GetBurnCounter(), 0);
  EXPECT_EQ(e->GetConstantMaterial(), 0);
}

TEST_F(Enemies, HealingStopsAtZeroAndAtTheTopOfTheWord) {
  struct Case {
    // a is added to life and b to second, and each is held within its own limits. In the last row
    // INT32_MAX - 5 + 100 would overflow, while 0 + INT32_MAX lands exactly on the top.
    const char* what;
    s32 life, second;
    int a, b;
    s32 lifeAfter, secondAfter;
  } const cases[] = {
      {"a heal adds without an upper limit", 100, 5, 50, 7, 150, 12},
      {"a negative heal stops at zero", 100, 5, -300, -6, 0, 0},
      {"past the largest count it stays there", INT32_MAX - 5, 0, 100, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  TlMultiModelData* data = LoadEnemy(EnemyPackage{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnemy* e = Enemy(data);
    e->SetLife(c.life);
    e->SetSecond(c.second);
    e->Healing(c.a, c.b);
    EXPECT_EQ(e->GetLife(), c.lifeAfter);
    EXPECT_EQ(e->GetSecond(), c.secondAfter);
    delete e;
  }
}

TEST_F(Enemies, KilledInTheAirKeepsItsCollisionUntilItLands) {
  Make();
  TestEnemy* e = Enemy(LoadEnemy(EnemyPackage{}), {0, 200, 10, 1});
  Appear(e);
  // The rest means something only if the enemy really is off the ground when it is killed.
  ASSERT_EQ(e->CheckLand(), 0);
  KdPoint at = *e->GetPosition();
  SPowerData kill;
  kill.Set(1000, ATTACK_ATTRI_BLOW3, 127, 0);
  ASSERT_EQ(e->Damage(&at, &kill), HIT_STATE_KILL);
  run_->Frame();
  ASSERT_EQ(e->Animation()->GetAnimationId(), ANIM_ID_DEAD_START);
  // A dying enemy in the air still has to fall and meet the ground, so both stay on until it lands
  // and are then switched off together.
  EXPECT_EQ(e->GetCollision(), 1);
  EXPECT_EQ(e->GetGravity(), 1);
  // Set down just above the ground.
  e->GetPosition()->y = 0.0005f;
  ASSERT_TRUE(run_->RunUntil([e] { return e->GetCollision() == 0; }, 10));
  EXPECT_NEAR(e->GetPosition()->y, 0.0f, 0.5f);
  EXPECT_EQ(e->GetGravity(), 0);
}

TEST_F(Enemies, TheDyingStepsRunToRemovalAndDropTheItems) {
  Make();
  EnemyPackage p;
  p.difficulty[0][0].performance.Int(R::kLifeItem, 12345);
  // A chance of 100 percent makes the drop certain, so the pickup counts below do not depend on
  // luck.
  p.difficulty[0][0].performance.Int(R::kLifeChance, 100);
  TestEnemy* e = Enemy(LoadEnemy(p));
  // The id is taken while the enemy exists, because the loop below has to ask about it after the
  // removal.
  const u32 id = e->GetId();
  Appear(e);
  KdPoint at = *e->GetPosition();
  SPowerData kill;
  kill.Set(1000, ATTACK_ATTRI_BLOW3, 127, 0);
  ASSERT_EQ(e->Damage(&at, &kill), HIT_STATE_KILL);
  // The motion and effect of the death are chosen by the blow itself, before the next frame runs.
  EXPECT_EQ(e->GetDeadMotionId(), 31);
  EXPECT_EQ(e->GetDeadEffectId(), 1000900);
  std::vector<int> steps;
  ASSERT_TRUE(run_->RunUntil(
      [&] {
        // Whether the enemy is still there is asked by id before e is touched; once it has been
        // removed, the pointer must not be read.
        if (!GetStageCharaBase()->CheckEnemyAliveTask(static_cast<int>(id))) return true;
        // A step is noted only when it differs from the last one, so a step lasting many frames
        // appears once and the list shows the order alone.
        if (steps.empty() || steps.back() != e->GetActionStep()) steps.push_back(e->GetActionStep());
        return false;
      },
      600));
  EXPECT_EQ(steps, (std::vector<int>{33, 34, 35, 37}));
  // 12345: one large, no medium, two small.
  EXPECT_EQ(ItemCount(ITEM_TYPE_ACTUAL, 10000), 1);
  // After the 10000 unit 2345 is left, too little for a 5000 unit; two units of 1000 follow and
  // leave 345, less than another one.
  EXPECT_EQ(ItemCount(ITEM_TYPE_ACTUAL, 5000), 0);
  EXPECT_EQ(ItemCount(ITEM_TYPE_ACTUAL, 1000), 2);
}

TEST_F(Enemies, NoFootstepsOnMaterialsWithoutThem) {
  // base is the expected footstep number for the ground material, with -1 for a material that
  // makes no footsteps.
  struct Case {
    int material, base;
  };
  for (const Case& c : {Case{0, 46}, Case{8, 62}, Case{15, 58}, Case{10, -1}, Case{12, -1}, Case{14, -1}}) {
    EXPECT_EQ(EnemyFootstepBase(c.material), c.base) << c.material;
  }
}

}  // namespace
}  // namespace enemytest
