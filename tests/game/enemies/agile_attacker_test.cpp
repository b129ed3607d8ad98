// The agile attacker in a running stage: the factory's three types, the touch of type 2, the
// attack on a landing and the dodge and counter on a slash, the wall jump, the wait before a
// choice, the attack select kept when the step is refused, the three appearances, the blows of each type's attack, the strafes' turn limits, the thuds of its death,
// and the moves and side entry that motions stepping by fractions of a frame still end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <vector>

#include "game/collision/col_link.h"
#include "game/enemies/ec204.h"
#include "game/objects/object_effect.h"
#include "game/objects/power_data.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

constexpr u32 kChara = 10100;
// Turns an id written from 1000000 up into one counted from kChara: 1000300 becomes 300 + 10100 =
// 10400. The arithmetic is unsigned, so n must not be below 1000000 - kChara.
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }
// Word i of the performance record.
constexpr u32 Q(int i) { return 4 * static_cast<u32>(i); }
constexpr int kWords = 55;

// Damage of the power rows: row 1 is the attack rows', row 3 the touch's.
constexpr s32 kRowDamage[4] = {2, 13, 29, 5};
// These repeat entries 1 and 3 of kRowDamage and must change with them. The four values differ, so
// the life lost in a frame tells which power row struck.
constexpr s32 kBlow = 13, kTouch = 5;

const KdPoint kPlayerAt{0, 0, 0, 1};
constexpr s32 kFacePlayer = 0x8000;  // from +z toward the player at the origin

// Shared scene for the tests below. Each case spawns one attacker from a package in which it does
// nothing by chance, lets it reach idle, provokes one behaviour, and mostly removes it before the
// next case.
class AgileAttackers : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000300), Real(1000310), Real(1000920), Real(1000020), 1000020, 1204020};
    s.player_at = kPlayerAt;
    s.player_yaw = 0;
    // With no protected frames after a hit, the player can be hurt again in the very next frame.
    // The tests that expect a loss in every frame depend on it.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    s.walls = walls_;
    return s;
  }
  // Every chance 0; ranges 5.0 and 10.0; the attack, hit and body shapes in chunks 4, 5 and 6;
  // the call, RUN2, the strafes' side rows and the generator's row added as 30-frame motions.
  static fixture::EnemyPackage Quiet(const std::function<void(fixture::EnemyGroup&)>& edit = {},
                                     f32 attackRadius = 2.0f) {
    fixture::EnemyPackage p;
    const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
    p.extra_at = {{4, fixture::EnemyAttackShape({0, 3, 0}, attackRadius)},
                  {5, fixture::ColImage(fixture::ColfChunk({{"KHIT", {trunk}}}), {})},
                  {6, fixture::ColImage(fixture::ColfChunk({{"KBOD", {trunk}}}), {})}};
    // Five motions for the five rows added below, in the same order. Tests index g.motions by row
    // number, so the added rows must land at 36 to 40.
    for (s16 id = 36; id <= 40; ++id) p.motion_data.push_back(fixture::BuildVmot(fixture::PlayerBodyPose(30)));
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      for (s16 id = 36; id <= 40; ++id) {
        fixture::EnemyMotionRow r;
        r.id = id;
        // RUN2 at 37 and the strafes at 38 and 39 repeat; the call at 36 and the generator's row
        // at 40 play once.
        r.loop = id >= 37 && id <= 39 ? 1 : 0;
        g.motions.push_back(r);
      }
      // Room for words 0 to 54, with any bytes added set to 0. The two ranges that follow put
      // distance 3 in the near range, 8 in the middle and 15 or 20 in the far one.
      g.performance.bytes.resize(Q(kWords), 0);
      g.performance.Float(Q(13), 5.0f);
      g.performance.Float(Q(14), 10.0f);
      g.powers.resize(4);
      for (size_t i = 0; i < 4; ++i) g.powers[i].life = kRowDamage[i];
      // Rows 14 to 16 are the motions of attack selects 0 to 2, so select n plays row 14 + n. All
      // three strike with power row 1, which takes 13.
      for (int row : {14, 15, 16}) g.motions[row].power = 1;
      // Runs last so that a test's values win over the defaults, and once for each difficulty, so
      // the edit must give the same result when repeated.
      if (edit) edit(g);
    }
    return p;
  }
  CEc204* Attacker(const fixture::EnemyPackage& p, s16 type, KdPoint at = {0, 0, 3, 1}, s32 yaw = kFacePlayer,
                   s16 appear = 0, s16 wait = 1) {
    TlTask* t = Spawn(type, Package(p), at, yaw, 0, appear, wait);
    // EXPECT is used because a function that returns a value cannot use ASSERT. On failure the
    // result is null; the type check tests e first and does not read through a null pointer.
    EXPECT_NE(t, nullptr);
    auto* e = dynamic_cast<CEc204*>(t);
    EXPECT_TRUE(e && typeid(*e) == typeid(CEc204));
    return e;
  }
  static int AnimId(const CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  static CEc204Animation* Anim(CEc204* e) { return static_cast<CEc204Animation*>(e->GetAnimation()); }
  bool Idle(CEc204* e) {
    // Both conditions are needed: the idle motion alone does not show that the action step is back
    // to normal. The limit of 200 frames leaves time for the appearance to finish.
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && e->GetActionStep() == ENEMY_STEP_NORMAL; }, 200);
  }
  // The player's life lost in one frame, with the player held at its place.
  s32 LostInFrame() {
    const s32 before = player()->GetLife();
    // The player is put back before every frame, so a blow that moves it cannot change the
    // distance a case depends on.
    hook().Place(kPlayerAt, 0);
    Frames(1);
    return before - player()->GetLife();
  }
  void Remove(CEc204* e) {
    e->Kill();
    // The frame after Kill lets the enemy leave the scene, so it cannot strike the player or be
    // hurt in the next case. The pointer must not be used afterwards.
    Frames(1);
  }

  std::vector<gametest::SceneWall> walls_;
};

TEST_F(AgileAttackers, TheFactoryMakesOneClassWithTheTypeOfEachNumber) {
  const struct {
    s16 number;
    signed char type;
  } cases[] = {{203, 1}, {204, 0}, {205, 2}};
  // One package serves all three numbers, so the type comes from the number alone. The types do
  // not follow the numbers in order: 203 gives 1, 204 gives 0 and 205 gives 2.
  TlMultiModelData* package = Package(Quiet());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    auto* e = dynamic_cast<CEc204*>(Spawn(c.number, package, {0, 0, 20, 1}));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(typeid(*e), typeid(CEc204));
    EXPECT_EQ(e->GetEnemyType(), c.type);
  }
}

TEST_F(AgileAttackers, TypeTwoHurtsByContactInTheNearAndMiddleRangesUnlessItsTouchIsOff) {
  const struct {
    f32 distance;
    s32 touchOff;
    s32 perFrame;
    const char* why;
  } cases[] = {
      {3.0f, 0, kTouch, "near range"},
      {8.0f, 0, kTouch, "middle range"},
      {15.0f, 0, 0, "far range: the shape still reaches, the touch does not"},
      {3.0f, 1, 0, "touch switched off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The attack shape's radius of 20 covers the player even at distance 15. A loss of 0 there
    // comes from the range rule and not from a shape that is too short.
    CEc204* e = Attacker(Quiet([&](fixture::EnemyGroup& g) { g.performance.Int(Q(28), c.touchOff); }, 20.0f), 205,
                         {0, 0, c.distance, 1});
    ASSERT_TRUE(Idle(e));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(LostInFrame(), c.perFrame) << i;
    Remove(e);
  }
}

TEST_F(AgileAttackers, EachTypesAttackLandsItsBlowsInTheWindowAndOnlyTypeTwoTouchesOutsideIt) {
  // Row 14 (select 0) strikes with power row 1 from frame 10 to frame 14, both included.
  const struct {
    s16 number;
    bool touches;
    bool spark;
  } cases[] = {{204, false, true}, {203, false, true}, {205, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // Marks 0 and 1 of the row are the first and last frame of the window. The radius of 6 reaches
    // the player from 3 units away, so a frame without damage is not a miss by distance.
    CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) { g.motions[14].mark = {10, 14, 0, 0, 0, 0}; }, 6.0f),
                         c.number);
    ASSERT_TRUE(Idle(e));
    Forget();
    e->SetActionStepAttack(0);
    int blows = 0, inWindow = 0;
    bool started = false;
    for (int i = 0; i < 60; ++i) {
      // The frame runs first and the motion is read after it, so the life lost and the frame
      // number f belong to the same step.
      const s32 lost = LostInFrame();
      const bool attacking = AnimId(e) == ANIM_ID_ATTACK00;
      const bool entered = attacking && !started;
      started = started || attacking;
      // Leaving the attack motion after it has begun ends the count. Frames before the start are
      // passed over by the next line, so they cannot count as blows.
      if (started && !attacking) break;
      if (!attacking) continue;
      const f32 f = e->GetAnimation()->GetFrameMotion();
      const bool window = f >= 10.0f && f <= 14.0f;
      inWindow += window;
      if (entered) {
        // The state is entered at the end of the frame, after which the idle touch is skipped.
        EXPECT_EQ(lost, 0);
      } else if (c.touches) {
        EXPECT_EQ(lost, window ? kBlow : kTouch) << f;
      } else {
        EXPECT_TRUE(lost == 0 || (lost == kBlow && window)) << f;
      }
      blows += lost == kBlow;
    }
    EXPECT_TRUE(started);
    // Frames 10, 11, 12, 13 and 14 make five. Type 2 lands its blow in every one of them, 5 times
    // 13, while the other types land a single blow for the whole window.
    EXPECT_EQ(inWindow, 5);
    EXPECT_EQ(blows, c.touches ? 5 : 1);
    EXPECT_EQ(EffectStarted(Real(1000300)), c.spark);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    Remove(e);
  }
}

TEST_F(AgileAttackers, TypeOnesThrustSparksNothingAndKeepsItsEffectOnlyWhileItHits) {
  // Select 2 of type 1 starts effect 310; a frame of its window that misses stops it.
  const struct {
    f32 distance;
    bool hits;
  } cases[] = {{3.0f, true}, {15.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) { g.motions[16].mark = {10, 14, 0, 0, 0, 0}; }, 6.0f),
                         203, {0, 0, c.distance, 1});
    ASSERT_TRUE(Idle(e));
    Forget();
    e->SetActionStepAttack(2);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00; }, 5));
    EXPECT_EQ(e->GetAnimation()->GetMotionId(), 16);
    EXPECT_TRUE(EffectStarted(Real(1000310)));
    // The handle is saved before the window opens, because a miss sets the animation's own copy to
    // 0 and the effect could then no longer be looked up.
    const u32 effect = Anim(e)->GetAttackEffect();
    EXPECT_NE(effect, 0u);
    const s32 before = player()->GetLife();
    // Running past frame 14 takes in the whole window. At distance 3 the 6.0 radius reaches the
    // player and the thrust costs 13 in all; at 15 it misses and costs nothing.
    ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetFrameMotion() > 14.0f; }, 40));
    EXPECT_EQ(before - player()->GetLife(), c.hits ? kBlow : 0);
    EXPECT_FALSE(EffectStarted(Real(1000300)));
    EXPECT_EQ(Anim(e)->GetAttackEffect() != 0, c.hits);
    EXPECT_EQ(CheckEffectLives(effect) != 0, c.hits);
    Remove(e);
  }
}

TEST_F(AgileAttackers, ARefusedAttackRequestStillChoosesTheNextAttack) {
  // A start wait of 30 keeps the enemy in STARTWAIT long enough for the request to come too early
  // and be refused.
  CEc204* e = Attacker(Quiet(), 205, {0, 0, 20, 1}, kFacePlayer, 0, 30);
  Frames(2);
  ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_STARTWAIT);
  e->SetActionStepAttack(2);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_STARTWAIT);
  EXPECT_EQ(e->GetActionStepAttack(), 2);
  ASSERT_TRUE(Idle(e));
  // This request names only the step and no attack. Motion 16 is 14 + 2, which shows that select 2
  // from the refused request was kept.
  e->SetActionStep(ENEMY_STEP_ATTACK00);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00; }, 5));
  EXPECT_EQ(e->GetAnimation()->GetMotionId(), 16);
}

TEST_F(AgileAttackers, WhileWaitingIdleMakesNoChoiceUntilTheWaitIsExceeded) {
  // The wait ends in the frame whose count exceeds q[49]; the choice comes in the frame after.
  const struct {
    s32 wait;
    int choiceFrame;
  } cases[] = {{0, 2}, {1, 3}, {20, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    CEc204* e = Attacker(Quiet([&](fixture::EnemyGroup& g) { g.performance.Int(Q(49), c.wait); }), 205,
                         {0, 0, 20, 1});
    ASSERT_TRUE(Idle(e));
    ASSERT_EQ(e->CheckRange(), 3);
    // The wait begins before the chances are written. Had they been in the package, the enemy
    // could have run off before the counted frames started. With a wait of 20, the count reaches
    // 21 in frame 21 and the choice falls in frame 22.
    e->SetWaitActive();
    // Far: RUN for certain once a choice is made; the decision counter is always full (q[34] 0).
    const s32 run = 100;
    // Written into the live record, since the package was read at the spawn. Q gives a byte
    // offset, and the value is copied as four bytes.
    std::memcpy(e->GetPerformance() + Q(41), &run, 4);
    std::memcpy(e->GetPerformance() + Q(45), &run, 4);
    int frame = 0;
    for (int i = 1; i <= 40 && !frame; ++i) {
      Frames(1);
      if (e->GetActionStep() == ENEMY_STEP_RUN) frame = i;
    }
    EXPECT_EQ(frame, c.choiceFrame);
    Remove(e);
  }
}

TEST_F(AgileAttackers, APlayerLandingInReachDrawsTheAttackOfTheTypeAndRange) {
  // Type 1 has two near attacks and picks between them, so either select passes. Type 2 does not
  // react in the far range even with the chance at 100.
  const struct {
    s16 number;
    f32 distance;
    std::vector<int> selects;  // empty: no attack
  } cases[] = {
      {205, 3.0f, {1}}, {205, 8.0f, {2}}, {205, 15.0f, {}}, {204, 3.0f, {1}},
      {204, 8.0f, {0}}, {203, 3.0f, {1, 2}}, {203, 8.0f, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " at " << c.distance);
    CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) { g.performance.Int(Q(23), 100); }), c.number,
                         {0, 0, c.distance, 1});
    ASSERT_TRUE(Idle(e));
    hook().Just(&CPlayer::SetJustLanding);
    // A single frame is enough: the answer to the landing must come in the frame that sees it, not
    // at some later choice.
    Frames(1);
    if (c.selects.empty()) {
      EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    } else {
      EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
      EXPECT_NE(std::find(c.selects.begin(), c.selects.end(), e->GetActionStepAttack()), c.selects.end())
          << static_cast<int>(e->GetActionStepAttack());
    }
    Remove(e);
  }
}

TEST_F(AgileAttackers, ASlashInReachIsDodgedAndThenCounteredByRange) {
  const struct {
    s16 number;
    f32 distance;
    int select;
  } cases[] = {{205, 3.0f, 1}, {205, 8.0f, 2}, {204, 8.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " at " << c.distance);
    CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) {
                           // Word 21 is the chance of the dodge and word 22 that of the counter
                           // after it. With only the first set, the enemy dodges without planning
                           // an attack.
                           g.performance.Int(Q(21), 100);
                           g.performance.Int(Q(22), 100);
                         }),
                         c.number, {0, 0, c.distance, 1});
    ASSERT_TRUE(Idle(e));
    hook().Just(&CPlayer::SetJustSlash);
    Frames(1);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_AVOID);
    // The counter is decided together with the dodge and kept in this flag until the dodge motion
    // ends. The attack then follows directly, with no idle between, and its select depends on type
    // and range as it does after a landing.
    EXPECT_EQ(e->GetActionStepAvoidAttack(), 1);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_AVOID; }, 5));
    EXPECT_EQ(e->GetAvoid(), 1);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_AVOID; }, 200));
    EXPECT_EQ(e->GetAvoid(), 0);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
    EXPECT_EQ(e->GetActionStepAttack(), c.select);
    Remove(e);
  }
}

class WalledAttackers : public AgileAttackers {
 protected:
  // A wall across the way 3 units in front of an attacker at z 10 facing the player.
  void SetUp() override {
    // The walls are set before the base SetUp, since the scene takes them from Spec while it is
    // being built; set later, they would not be in it.
    walls_ = {{{20, 7}, {-20, 7}}};  // facing +z, toward the attacker
    AgileAttackers::SetUp();
  }
};

TEST_F(WalledAttackers, FacingAWallItJumpsAtOnceByChanceWithThePlayerAboveOrAfter61Frames) {
  const struct {
    f32 above;
    s32 chance;
    int jumpFrame;
    const char* why;
  } cases[] = {
      {0.0f, 100, 61, "level: only the counter"},
      {5.0f, 100, 1, "above within 3.0 to 16.5: the chance"},
      {5.0f, 0, 61, "above, chance 0"},
      {20.0f, 100, 61, "too high for the chance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Spawned facing away from the player: no reaction until it is turned.
    CEc204* e = Attacker(Quiet([&](fixture::EnemyGroup& g) { g.performance.Int(Q(27), c.chance); }), 205,
                         {0, 0, 10, 1}, 0);
    ASSERT_TRUE(Idle(e));
    Frames(3);
    // Facing away from the wall, the enemy counts nothing, so the 61 frames begin at the turn that
    // follows.
    EXPECT_EQ(e->GetWallCounter(), 0);
    e->GetRotation()->y = kFacePlayer;
    const KdPoint at{0, c.above, 0, 1};
    int frame = 0;
    for (int i = 1; i <= 70 && !frame; ++i) {
      // Placed again in every frame because the player would otherwise fall from the height of the
      // case. Of the three heights only 5.0 lies between 3.0 and 16.5, so 0.0 and 20.0 leave only
      // the counter to start the jump.
      hook().Place(at, 0);
      Frames(1);
      if (e->GetActionStep() == ENEMY_STEP_JUMP) frame = i;
    }
    EXPECT_EQ(frame, c.jumpFrame);
    EXPECT_EQ(e->GetWallCounter(), 0);
    Remove(e);
  }
}

class CorneredAttackers : public AgileAttackers {
 protected:
  // A wall 3 units behind an attacker at z 10 facing the player, facing it.
  void SetUp() override {
    // The order of the two ends decides which side the wall faces. From -20 to 20 it faces -z,
    // toward the attacker in front of it; the wall of the other fixture runs from 20 to -20 and
    // faces +z.
    walls_ = {{{-20, 13}, {20, 13}}};
    AgileAttackers::SetUp();
  }
};

TEST_F(CorneredAttackers, ASlashIsDodgedByAJumpWhenAWallStandsBehind) {
  CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) { g.performance.Int(Q(21), 100); }), 205, {0, 0, 10, 1});
  ASSERT_TRUE(Idle(e));
  hook().Just(&CPlayer::SetJustSlash);
  Frames(1);
  // The same slash would give AVOID in the open, but the wall 3 units behind turns the dodge into
  // a jump. The counter chance was left at 0, so no attack is planned.
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_JUMP);
  EXPECT_EQ(e->GetActionStepAvoidAttack(), 0);
}

TEST_F(AgileAttackers, EachTypeAppearsItsOwnWay) {
  // All are spawned facing the player, so the yaw of the last two cases comes from the side entry
  // itself: a quarter turn, 16384 of 65536, one way or the other. Those two go on into RUN2
  // instead of idle. Type 1 given appearance 1 falls back to 0.
  const struct {
    s16 number;
    s16 appear;
    int row;
    int appearIdAfter;
    bool appearEffect;
    s32 yaw;
    EnemyActionStep after;
  } cases[] = {
      {205, 1, 2, 1, true, kFacePlayer, ENEMY_STEP_NORMAL},
      {203, 1, 2, 0, false, kFacePlayer, ENEMY_STEP_NORMAL},
      {203, 0, 2, 0, false, kFacePlayer, ENEMY_STEP_NORMAL},
      {203, 3, 8, 3, false, -16384, ENEMY_STEP_RUN2},
      {203, 2, 7, 2, false, 16384, ENEMY_STEP_RUN2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " appear " << c.appear);
    Forget();
    CEc204* e = Attacker(Quiet(), c.number, {0, 0, 20, 1}, kFacePlayer, c.appear);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_APPEAR; }, 5));
    EXPECT_EQ(e->GetAnimation()->GetMotionId(), c.row);
    EXPECT_EQ(e->GetAppearId(), c.appearIdAfter);
    EXPECT_EQ(EffectStarted(1000020) || EffectStarted(Real(1000020)), c.appearEffect);
    EXPECT_EQ(e->GetRotation()->y, c.yaw);
    EXPECT_EQ(e->GetDraw(), 1);
    EXPECT_EQ(e->GetConstantMaterial(), 1);
    // The constant material is on only while the enemy appears. Once the step is left it must be
    // off with its alpha back at 1.0, or the enemy would stay tinted or see-through.
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_APPEAR; }, 60));
    EXPECT_EQ(e->GetActionStep(), c.after);
    EXPECT_EQ(e->GetConstantMaterial(), 0);
    EXPECT_FLOAT_EQ(e->GetConstantMaterialColor()->a, 1.0f);
    EXPECT_TRUE(e->CheckLockOk());
    Remove(e);
  }
}

TEST_F(AgileAttackers, TheGeneratorShowsTheEnemyAfter30FramesAndItsShapesAtMarkOneOfItsRow) {
  CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) { g.motions[40].mark = {0, 12, 0, 0, 0, 0}; }), 204,
                       {4, 0, 20, 1});
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_APPEAR; }, 5));
  EXPECT_TRUE(EffectStarted(1204020));
  // The generator point lies 8 above the spawn position: (4, 0, 20) gives (4, 8, 20). Until the
  // enemy is shown it has no gravity, so it does not fall in the meantime.
  const KdPoint& g = Anim(e)->GetGeneratorPoint();
  EXPECT_FLOAT_EQ(g.x, 4.0f);
  EXPECT_FLOAT_EQ(g.y, 8.0f);
  EXPECT_FLOAT_EQ(g.z, 20.0f);
  EXPECT_FALSE(e->GetGravity());
  ColLinkData* weak = e->GetCollisionLink(COL_DATA_WEAK);
  ASSERT_NE(weak, nullptr);
  auto weakOn = [weak] { return (weak->flags & COL_LINK_DISABLE) == 0; };
  int frames = 0;
  // The limit of 40 makes an enemy that never shows fail the count below instead of looping for
  // ever.
  while (!e->GetDraw() && frames < 40) {
    EXPECT_FALSE(weakOn());
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(e->GetAnimation()->GetMotionId(), 40);
  EXPECT_TRUE(e->GetGravity());
  for (int i = 0; i < 40 && e->GetActionStep() == ENEMY_STEP_APPEAR; ++i) {
    // Checked in both directions on every frame: the weak shape must be off before frame 12 and on
    // from 12. Being drawn is therefore not enough to be hit.
    EXPECT_EQ(weakOn(), e->GetAnimation()->GetFrameMotion() >= 12.0f) << e->GetAnimation()->GetFrameMotion();
    Frames(1);
  }
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  EXPECT_TRUE(weakOn());
}

TEST_F(AgileAttackers, TheGeneratorEffectEndsWithTheEnemy) {
  CEc204* e = Attacker(Quiet(), 204, {0, 0, 20, 1});
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_APPEAR; }, 5));
  Frames(2);
  // The handle is taken while the enemy still exists, because Remove ends it and its animation can
  // no longer be asked.
  const u32 effect = Anim(e)->GetGeneratorEffect();
  ASSERT_NE(effect, 0u);
  ASSERT_NE(CheckEffectLives(effect), 0);
  Remove(e);
  Frames(1);
  EXPECT_EQ(CheckEffectLives(effect), 0);
}

TEST_F(AgileAttackers, MovesAndTheSideEntryEndAtTheCycleEndWhateverTheFrameStep) {
  // The RUN2 row is 30 frames long. At 0.75 it reaches 30 exactly after 40 steps, but at 0.7 it
  // passes from 29.4 to 30.1, so an end that waited for exactly 30 would be missed.
  for (f32 rate : {1.0f, 0.75f, 0.7f}) {
    SCOPED_TRACE(rate);
    auto edit = [rate](fixture::EnemyGroup& g) {
      for (int row : {4, 7, 8, 37}) g.motions[row].rate = rate;
    };
    // The side entry ends in RUN2; RUN and RUN2 in near range stop at their cycle's end.
    CEc204* e = Attacker(Quiet(edit), 203, {0, 0, 3, 1}, kFacePlayer, 2);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_APPEAR; }, 5));
    EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN2; }, 60));
    EXPECT_TRUE(Idle(e));
    for (EnemyActionStep step : {ENEMY_STEP_RUN, ENEMY_STEP_RUN2}) {
      e->SetActionStep(step);
      // The idle motion must be seen to stop first. Otherwise the next wait would be met at once
      // by the idle that is still playing, and the move would not be tested.
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_IDLE; }, 5));
      EXPECT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 60)) << static_cast<int>(step);
    }
    Remove(e);
  }
}

TEST_F(AgileAttackers, TheRightStrafeTurnsEightTimesFasterThanTheLeft) {
  const struct {
    // Yaw counts 65536 to a full turn, so 182 is about one degree in a frame and 1456 is 8 times
    // 182.
    EnemyActionStep step;
    s32 limit;
  } cases[] = {{ENEMY_STEP_RUNL, 182}, {ENEMY_STEP_RUNR, 1456}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Facing the player: the player 0 degrees off, a coin toss of sides, then 90 degrees to turn.
    CEc204* e = Attacker(Quiet(), 205, {0, 0, 20, 1});
    ASSERT_TRUE(Idle(e));
    e->SetActionStep(c.step);
    ASSERT_TRUE(RunUntil([e, &c] { return e->GetActionStep() == c.step && AnimId(e) != ANIM_ID_IDLE; }, 5));
    EXPECT_EQ(Anim(e)->GetSideDegrees(), 0);
    // With the player straight ahead the side is chosen at random, so the expected offset follows
    // from the side taken: side 1 gives -90, the other 90.
    const s32 offset = Anim(e)->GetStrafeSide() == 1 ? -90 : 90;
    EXPECT_EQ(Anim(e)->GetStrafeOffset(), offset);
    // The yaw may wrap at half a turn, so the difference is cut to 16 bits: from 32768 to -32586
    // is -65354, which reads as 182.
    const s32 before = e->GetRotation()->y;
    Frames(1);
    // Toward facing the player offset degrees to its side: away from the offset, by the limit.
    EXPECT_EQ(static_cast<s16>(static_cast<u16>(e->GetRotation()->y - before)), offset < 0 ? c.limit : -c.limit);
    Remove(e);
  }
}

TEST_F(AgileAttackers, ItsDeathThudsOnceAtMarksOneAndTwo) {
  // Marks 10 and 20 of a death row playing at 0.75 a frame: never on a whole frame of the mark.
  const struct {
    // The kind of the killing blow selects the death row, and only row 33 starts effect 920. Both
    // rows get the same marks.
    u8 kind;
    int row;
    bool effect;
  } cases[] = {{ATTACK_ATTRI_BLOW3, 33, true}, {ATTACK_ATTRI_BLOW4, 31, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Forget();
    CEc204* e = Attacker(Quiet([](fixture::EnemyGroup& g) {
                           for (int row : {31, 33}) {
                             g.motions[row].mark = {5, 10, 20, 0, 0, 0};
                             g.motions[row].rate = 0.75f;
                           }
                         }),
                         204, {0, 0, 20, 1});
    ASSERT_TRUE(Idle(e));
    SPowerData power;
    // A damage of 100000 is meant to kill in one blow, so the death motion follows whatever life
    // the package gives.
    power.Set(100000, c.kind, 127, 0);
    KdPoint at = *e->GetPosition();
    e->Damage(&at, &power);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_DEAD; }, 60));
    EXPECT_EQ(e->GetAnimation()->GetMotionId(), c.row);
    EXPECT_EQ(EffectStarted(Real(1000920)), c.effect);
    std::vector<f32> thuds;
    for (int i = 0; i < 60 && AnimId(e) == ANIM_ID_DEAD; ++i) {
      // Cleared before each frame, so a sound found afterwards was played in that very frame and
      // can be paired with its motion frame.
      ForgetSounds(_SoundData.data(), OBJECT_SOUND_NUM);
      Frames(1);
      if (Played(_SoundData[138])) thuds.push_back(e->GetAnimation()->GetFrameMotion());
    }
    // Mark 0 at frame 5 makes no thud, hence two and not three. The size is asserted before the
    // entries are read. In steps of 0.75 from 0 the first frames at or past the marks are 10.5 and
    // 20.25, each less than one step beyond its mark.
    ASSERT_EQ(thuds.size(), 2u);
    EXPECT_GE(thuds[0], 10.0f);
    EXPECT_LT(thuds[0], 10.75f);
    EXPECT_GE(thuds[1], 20.0f);
    EXPECT_LT(thuds[1], 20.75f);
    Remove(e);
  }
}

}  // namespace
