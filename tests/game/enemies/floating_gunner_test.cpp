// The floating gunners in a running stage: the shot kinds each variant fires, the shot leaving
// once from the muzzle with its power row, the blast a kind 2 shot leaves, homing and its end near
// the player, the timed attack of an idle gunner, the appearance or its skip, and the choices, shots
// and move ends that motions stepping by fractions of a frame still reach.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeinfo>
#include <vector>

#include "game/enemies/ec200.h"
#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"
#include "tl/tl_task.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

constexpr u32 kChara = 10100;
constexpr u32 Real(u32 n, u32 offset = 0) { return n - 1000000 + kChara + offset; }
constexpr u32 Pec(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }

// Power rows by index: the damage each does to the player.
constexpr s32 kRowDamage[4] = {11, 22, 33, 44};
constexpr int kAnimAttack = ANIM_ID_ATTACK00;

// The gunner 8 ahead of the player (range 2, index 1), facing it: far enough that the aim 4 below
// the player's hit position lies within the aiming limit.
const KdPoint kGunnerAt{0, 0, 10, 1};
const KdPoint kPlayerAt{0, 0, 18, 1};

struct Words {
  s32 interval = 1000;  // p[0], frames between timed attacks
  s32 shotLife = 100;   // p[1]
  f32 shotSpeed = 0.0f; // p[16]
  f32 homingPower = 0.0f;
  f32 homingChance = 0.0f;  // p[18..20]
  f32 kindA = 0.5f;         // p[21]
  f32 keepDistance = 100.0f;
  f32 idleTactic = 0.0f;
  s32 back = 0;  // p[10], range index 1
};

class Gunners : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    for (u32 n : {1000300u, 1000310u, 1000320u})
      for (u32 o = 0; o < 3; ++o) s.effects.push_back(Real(n, o));
    s.effects.push_back(Real(1000020));
    s.player_at = kPlayerAt;
    s.player_yaw = 0x8000;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  static fixture::EnemyPackage Gunner(const Words& w, const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
    fixture::EnemyPackage p;
    p.extra_at = {{7, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)}, {8, fixture::EnemyAttackShape({0, 0, 0}, 6.0f)}};
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      R& r = g.performance;
      r.bytes.resize(Pec(26), 0);
      r.Int(Pec(0), w.interval);
      r.Int(Pec(1), w.shotLife);
      r.Int(Pec(10), w.back);
      r.Float(Pec(16), w.shotSpeed);
      r.Float(Pec(24), w.shotSpeed);
      r.Float(Pec(17), w.homingPower);
      for (int i = 18; i <= 20; ++i) r.Float(Pec(i), w.homingChance);
      r.Float(Pec(21), w.kindA);
      r.Float(Pec(22), 1.0f - w.kindA);
      r.Float(Pec(23), w.keepDistance);
      r.Float(Pec(25), w.idleTactic);
      g.powers.resize(4);
      for (size_t i = 0; i < 4; ++i) g.powers[i].life = kRowDamage[i];
      if (edit) edit(g);
    }
    return p;
  }
  CEc200* Spawn200(const fixture::EnemyPackage& p, s16 type = 200, s16 appear = 0) {
    TlTask* t = Spawn(type, Package(p), kGunnerAt, 0, 0, appear);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc200*>(t);
  }
  static std::vector<CEc20XBullet*> Shots() {
    std::vector<CEc20XBullet*> out;
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext())
      if (auto* b = dynamic_cast<CEc20XBullet*>(t)) out.push_back(b);
    return out;
  }
  static int AnimId(CEc200* e) { return e->GetAnimation()->GetAnimationId(); }
  // A kind 2 gunner (type 201) standing idle, and a kind 2 shot of it falling straight down from
  // `above` over the floor, `aside` to the player's side; the shot hurts nothing yet.
  CEc200* KindTwoGunner() {
    Words w;
    w.kindA = 0.0f;
    CEc200* e = Spawn200(Gunner(w), 201);
    EXPECT_TRUE(Idle(e));
    e->SetAttackKind(2);
    return e;
  }
  CEc20XBullet* FallingShot(CEc200* e, f32 above, f32 aside, f32 homing) {
    KdPoint at = *player()->GetPosition();
    at.y = above;
    at.x += aside;
    const KdRotation down{0x4000, 0, 0};
    auto* b = new CEc20XBullet(e, &at, &down, 1.0f, 100, 1, homing);
    b->SetCheckHit(0);
    return b;
  }
  bool Idle(CEc200* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 100);
  }
};

TEST_F(Gunners, EachVariantFiresItsOwnShotKinds) {
  struct Case {
    s16 type;
    f32 kindA;
    std::set<s32> kinds;
    const char* why;
  };
  const Case cases[] = {
      {200, 0.5f, {1}, "the plain gunner fires kind 1 only"},
      {200, 0.0f, {1}, "whatever its first-kind percent"},
      {201, 0.0f, {2}, "percent 0: never the first kind"},
      {201, 1.0f, {1}, "percent 100: always the first kind (10 r is at most 90)"},
      {201, 0.5f, {1, 2}, "half and half: both"},
      {202, 0.5f, {2, 3}, "never kind 1"},
      {202, 1.0f, {3}, "percent 100: always kind 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Words w;
    w.kindA = c.kindA;
    CEc200* e = Spawn200(Gunner(w), c.type);
    ASSERT_NE(e, nullptr);
    std::set<s32> seen;
    for (int i = 0; i < 60; ++i) {
      e->SetAttackRd(e->GetAttackSelector(), 0);
      seen.insert(e->GetAttackKind());
    }
    EXPECT_EQ(seen, c.kinds);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Gunners, TheFactoryBuildsEachVariantWithItsSelector) {
  const std::pair<s16, s32> cases[] = {{200, 0}, {201, 1}, {202, 2}};
  for (auto [type, selector] : cases) {
    CEc200* e = Spawn200(Gunner({}), type);
    ASSERT_NE(e, nullptr) << type;
    EXPECT_EQ(e->GetAttackSelector(), selector) << type;
    const bool exact = type == 200 ? typeid(*e) == typeid(CEc200)
                                   : (type == 201 ? typeid(*e) == typeid(CEc201) : typeid(*e) == typeid(CEc202));
    EXPECT_TRUE(exact) << type;
  }
}

TEST_F(Gunners, TheShotLeavesOnceAtFrame23FromTheMuzzleWithItsPowerRow) {
  struct Case {
    s16 type;
    f32 kindA;
    s32 kind;
    s32 damage;
  };
  const Case cases[] = {{200, 0.5f, 1, kRowDamage[0]}, {201, 0.0f, 2, kRowDamage[1]}, {202, 1.0f, 3, kRowDamage[0]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Words w;
    w.kindA = c.kindA;
    CEc200* e = Spawn200(Gunner(w), c.type);
    ASSERT_TRUE(Idle(e));
    e->SetAttack(e->GetAttackSelector());
    ASSERT_EQ(e->GetAttackKind(), c.kind);
    f32 frame = -1;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (!Shots().empty()) frame = e->GetAnimation()->GetFrameMotion();
          return !Shots().empty() || e->GetActionStep() != ENEMY_STEP_ATTACK00;
        },
        120));
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(frame, 23.0f);
    EXPECT_EQ(e->GetAnimation()->GetMotionId(), 13 + c.kind);
    CEc20XBullet* b = Shots()[0];
    EXPECT_EQ(b->GetShotKind(), c.kind);
    EXPECT_EQ(b->GetPower()->life, c.damage);
    // The aim turned the gunner to the player (yaw 0, straight ahead): the muzzle is 3 up and 3 ahead.
    KdPoint muzzle;
    const KdPoint offset{0, 3, 3, 1};
    MatrixApplyPoint(&muzzle, e->GetRotation(), &offset);
    EXPECT_NEAR(b->GetPosition()->x, kGunnerAt.x + muzzle.x, 1e-3f);
    EXPECT_NEAR(b->GetPosition()->y, kGunnerAt.y + muzzle.y, 1e-3f);
    EXPECT_NEAR(b->GetPosition()->z, kGunnerAt.z + muzzle.z, 1e-3f);
    EXPECT_GT(b->GetPosition()->z, kGunnerAt.z + 2.0f);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != kAnimAttack; }, 120));
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_RUN) << "a gunner without the idle tactic runs after a shot";
    EXPECT_LE(Shots().size(), 1u);
    for (CEc20XBullet* s : Shots()) s->Kill();
    e->Kill();
    Frames(1);
  }
}

TEST_F(Gunners, HomingNeverHappensInTheFarRanges) {
  Words w;
  w.homingChance = 1.0f;
  CEc200* e = Spawn200(Gunner(w));
  for (int state : {0, 1, 2}) {
    e->SetUseHoming(state);
    EXPECT_EQ(e->GetUseHoming(), 1) << state;
  }
  for (int state : {3, 4}) {
    e->SetUseHoming(state);
    EXPECT_EQ(e->GetUseHoming(), 0) << state;
  }
  Words never;
  CEc200* n = Spawn200(Gunner(never));
  n->SetUseHoming(0);
  EXPECT_EQ(n->GetUseHoming(), 0);
}

TEST_F(Gunners, AHomingShotNearTheRaisedPlayerIsRemovedThatFrame) {
  struct Case {
    f32 above;  // over the player's position
    f32 homing;
    bool alive;
  };
  // The player stands at y 0: its raised point is 6 up. The shot steps at most 0.1 a frame.
  const Case cases[] = {{7.9f, 1.0f, false}, {4.1f, 1.0f, false}, {8.5f, 1.0f, true}, {7.9f, 0.0f, true}};
  CEc200* e = Spawn200(Gunner({}));
  ASSERT_TRUE(Idle(e));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.above);
    SCOPED_TRACE(c.homing);
    KdPoint at = *player()->GetPosition();
    at.y += c.above;
    const KdRotation r{0, 0, 0};
    auto* b = new CEc20XBullet(e, &at, &r, 0.1f, 100, 0, c.homing);
    b->SetCheckHit(0);
    Frames(1);
    EXPECT_EQ(Alive(b), c.alive);
    if (Alive(b)) b->Kill();
    Frames(1);
  }
}

// Straight and homing alike: a blast stays where it formed.
TEST_F(Gunners, AKindTwoShotMeetingTheMapLingersFortyFramesInPlaceAndHurtsOnce) {
  for (f32 homing : {0.0f, 1.0f}) {
    SCOPED_TRACE(homing);
    Forget();
    CEc200* e = KindTwoGunner();
    // Straight down onto the floor right beside the player.
    CEc20XBullet* b = FallingShot(e, 1.5f, 1.0f, homing);
    ASSERT_TRUE(RunUntil([b] { return b->GetLingering() != 0; }, 10));
    const KdPoint formed = *b->GetPosition();
    b->SetCheckHit(1);
    EXPECT_TRUE(EffectStarted(Real(1000310, 2)));
    EXPECT_EQ(b->GetPower()->life, kRowDamage[3]);
    const s32 life = player()->GetLife();
    int frames = 0;
    while (Alive(b) && frames < 60) {
      hook().Place(*player()->GetPosition(), 0x8000);
      Frames(1);
      ++frames;
      if (Alive(b)) {
        EXPECT_FLOAT_EQ(b->GetPosition()->x, formed.x);
        EXPECT_FLOAT_EQ(b->GetPosition()->y, formed.y);
        EXPECT_FLOAT_EQ(b->GetPosition()->z, formed.z);
      }
    }
    EXPECT_GE(frames, 39);
    EXPECT_LE(frames, 41);
    EXPECT_EQ(life - player()->GetLife(), kRowDamage[3]);
    // The scene records a shake like the last one only once.
    if (homing == 0.0f) {
      ASSERT_FALSE(swings().empty());
      EXPECT_EQ(swings()[0].kind, 1);
      EXPECT_EQ(swings()[0].frames, 20);
      EXPECT_FLOAT_EQ(swings()[0].amplitude, 1.0f);
    }
    e->Kill();
    Frames(1);
  }
}

// The gunner is removed while its kind 2 shot falls, and another gunner, whose package has no
// blast shape, is made in its stead: the blast still takes the first gunner's shape and hurts.
TEST_F(Gunners, AKindTwoShotWhoseGunnerIsGoneStillBlastsWithItsOwnPackage) {
  CEc200* e = KindTwoGunner();
  // Beside the player within the blast's reach, beyond the flying shot's.
  CEc20XBullet* b = FallingShot(e, 6.5f, 4.0f, 0.0f);
  Words w;
  w.kindA = 0.0f;
  fixture::EnemyPackage other = Gunner(w);
  other.extra_at = {{7, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)}};
  TlMultiModelData* otherData = Package(other);
  e->Kill();
  Frames(1);
  ASSERT_FALSE(Alive(e));
  ASSERT_TRUE(Alive(b));
  ASSERT_NE(Spawn(201, otherData, {40, 0, 40, 1}), nullptr);
  ASSERT_TRUE(RunUntil([b] { return b->GetLingering() != 0; }, 10));
  b->SetCheckHit(1);
  const s32 life = player()->GetLife();
  for (int f = 0; f < 5 && Alive(b); ++f) {
    hook().Place(*player()->GetPosition(), 0x8000);
    Frames(1);
  }
  EXPECT_EQ(life - player()->GetLife(), kRowDamage[3]);
}

TEST_F(Gunners, AnIdleTacticGunnerFiresEveryIntervalOfIdling) {
  Words w;
  w.interval = 40;
  w.idleTactic = 1.0f;
  CEc200* e = Spawn200(Gunner(w));
  std::vector<int> idleRuns;
  int run = 0;
  for (int i = 0; i < 300 && idleRuns.size() < 3; ++i) {
    Frames(1);
    if (e->GetActionStep() == ENEMY_STEP_NORMAL) {
      ++run;
    } else if (run) {
      EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
      idleRuns.push_back(run);
      run = 0;
    }
  }
  // Each of the 40 idle frames counts down; the 40th turns to the attack.
  EXPECT_EQ(idleRuns, (std::vector<int>{39, 39, 39}));
}

TEST_F(Gunners, AppearIdZeroStartsAtOnceAnyOtherFadesInThenIdlesOrRuns) {
  struct Case {
    s16 tactic, appear;
    EnemyActionStep first, after;
  };
  const Case cases[] = {
      {0, 0, ENEMY_STEP_NORMAL, ENEMY_STEP_NORMAL},
      {0, 1, ENEMY_STEP_APPEAR, ENEMY_STEP_NORMAL},
      {2, 1, ENEMY_STEP_APPEAR, ENEMY_STEP_RUN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tactic);
    SCOPED_TRACE(c.appear);
    // A 60-frame appearance: long enough for the fade of 0.03 a frame to reach 1.
    fixture::EnemyPackage p = Gunner({}, [](fixture::EnemyGroup& g) { g.motions[2].rate = 0.5f; });
    for (auto& d : p.difficulty) d.resize(3, d[0]);
    TlTask* t = Spawn(200, Package(p), kGunnerAt, 0, c.tactic, c.appear);
    auto* e = dynamic_cast<CEc200*>(t);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_STARTWAIT; }, 10));
    EXPECT_EQ(e->GetActionStep(), c.first);
    EXPECT_EQ(e->GetDraw(), 1);
    if (c.appear) {
      EXPECT_EQ(e->GetHitOk(), 0);
      Frames(10);
      EXPECT_NEAR(e->GetConstantMaterialColor()->a, 0.30f, 0.031f);
      EXPECT_EQ(e->GetConstantMaterial(), 1);
      ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_APPEAR; }, 200));
      EXPECT_EQ(e->GetConstantMaterial(), 0);
      EXPECT_FLOAT_EQ(e->GetConstantMaterialColor()->a, 1.0f);
    }
    EXPECT_EQ(e->GetActionStep(), c.after);
    EXPECT_EQ(e->GetHitOk(), 1);
    e->Kill();
    Frames(1);
  }
}

// Motions stepping by 0.75 or 0.7 of a frame never sit on frame 23, on the last frame but one, or
// (at 0.7) on half the motion: the events come in the frame that passes them.
TEST_F(Gunners, FractionalFrameStepsStillChooseFireAndEndMoves) {
  for (f32 rate : {1.0f, 0.75f, 0.7f}) {
    SCOPED_TRACE(rate);
    auto slow = [rate](fixture::EnemyGroup& g) {
      for (int row : {0, 4, 14, 15, 16}) g.motions[row].rate = rate;
    };
    // Backing off from the middle range, the only choice with a chance: 15 / half (15) is 1, a
    // one-in-two draw once a cycle of the idle motion.
    Words back;
    back.back = 15;
    CEc200* chooser = Spawn200(Gunner(back, slow));
    EXPECT_TRUE(RunUntil([chooser] { return chooser->GetActionStep() == ENEMY_STEP_RUN2; }, 600));
    // The shot.
    CEc200* shooter = Spawn200(Gunner({}, slow));
    ASSERT_TRUE(Idle(shooter));
    shooter->SetAttack(0);
    EXPECT_TRUE(RunUntil([] { return !Shots().empty(); }, 150));
    // A move whose step has gone ends by itself.
    EXPECT_TRUE(RunUntil([shooter] { return AnimId(shooter) == ANIM_ID_RUN; }, 150));
    shooter->SetActionStep(ENEMY_STEP_NORMAL);
    EXPECT_TRUE(RunUntil([shooter] { return AnimId(shooter) == ANIM_ID_IDLE; }, 150));
    for (CEc20XBullet* s : Shots()) s->Kill();
    chooser->Kill();
    shooter->Kill();
    Frames(1);
  }
}

}  // namespace

namespace {

TEST(MotionFrameReachedTest, AFrameIsReachedInTheStepThatPassesItAndOnlyThen) {
  struct Case {
    f32 previous, current, value;
    int wrapped;
    int reached;
    const char* why;
  };
  const Case cases[] = {
      {22.0f, 23.0f, 23.0f, 0, 1, "whole steps land on the value"},
      {23.0f, 24.0f, 23.0f, 0, 0, "the step after does not count again"},
      {22.5f, 23.25f, 23.0f, 0, 1, "a fractional step passing the value"},
      {21.75f, 22.5f, 23.0f, 0, 0, "a step short of it"},
      {-1.0f, 0.0f, 0.0f, 0, 1, "a new motion reaches frame 0"},
      {28.5f, 0.5f, 29.0f, 1, 1, "passed at the end of the loop"},
      {28.5f, 0.5f, 0.25f, 1, 1, "passed after the wrap"},
      {28.5f, 0.5f, 15.0f, 1, 0, "not in the part of the loop skipped over"},
  };
  for (const Case& c : cases) EXPECT_EQ(MotionFrameReached(c.previous, c.current, c.value, c.wrapped), c.reached) << c.why;
}

}  // namespace
