// The foot soldier and the knife thrower in a running stage: choices that never fire at chance 0,
// the sword row's hit window, effect and sound, a refused attack, the later of two strafes in one
// frame, the wall appearance with and without a wall, the knife thrown once per attack, the dying
// steps, and the factory's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

#include "ee/rand.h"
#include "game/collision/col_link.h"
#include "game/enemies/ec100.h"
#include "game/enemies/enemy_factory.h"
#include "game/game_access.h"
#include "game/objects/item.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

// The package's character number (the builder's object record): effect 1000000 + n is filed
// under n + 10100.
constexpr u32 kChara = 10100;
constexpr u32 Real(u32 n, u32 offset = 0) { return n - 1000000 + kChara + offset; }

constexpr u32 Pec(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }

// The console's rand() from power-on.
class ConsoleRand {
 public:
  s32 Next() {
    state_ = state_ * ee::kRandMultiplier + 1;
    return static_cast<s32>((state_ >> 32) & 0x7FFFFFFF);
  }

 private:
  u64 state_ = 1;
};

std::vector<s32> PowerOnDraws(int n) {
  ConsoleRand r;
  std::vector<s32> d;
  for (int i = 0; i < n; ++i) d.push_back(r.Next());
  return d;
}

class Soldiers : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000300), Real(1000310), Real(1000320), Real(1000330), Real(1000340), Real(1000340, 1)};
    s.player_at = {0, 0, -40, 1};
    return s;
  }
  // A package with every chance 0, edited by the case.
  static fixture::EnemyPackage Quiet(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
    fixture::EnemyPackage p;
    p.extra_at = {{7, fixture::EnemyAttackShape()}, {8, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)}};
    for (auto& d : p.difficulty) {
      // Every word the soldier reads, up to the last attack percent (34), all 0.
      d[0].performance.bytes.resize(Pec(35), 0);
      if (edit) edit(d[0]);
    }
    return p;
  }
  CEc100* Soldier(const fixture::EnemyPackage& p, s16 type = 100, KdPoint at = {0, 0, 10, 1}, s16 appear = 0) {
    TlTask* t = Spawn(type, Package(p), at, 0, 0, appear);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc100*>(t);
  }
  static int AnimId(CEc100* e) { return static_cast<CAnimationBase*>(e->GetAnimation())->GetAnimationId(); }
  static f32 AnimFrame(CEc100* e) { return e->GetAnimation()->GetFrameMotion(); }
  // Frames until the soldier idles after its appearance with its motion no longer blending.
  bool Idle(CEc100* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 200);
  }
  static CObjectBase* Bullet() {
    return static_cast<CObjectBase*>(GetStageCharaBase()->GetEnemyBulletRoot()->GetChild());
  }
  void WritePec(CEc100* e, int word, s32 v) {
    ASSERT_LE(Pec(word + 1), e->GetPerformanceSize());
    std::memcpy(e->GetPerformance() + Pec(word), &v, 4);
  }
};

TEST_F(Soldiers, AtChanceZeroItIdlesWhileThePlayerCircles) {
  CEc100* e = Soldier(Quiet());
  ASSERT_TRUE(Idle(e));
  for (int f = 0; f < 300; ++f) {
    // Around the soldier at 3 to 12 units, in and out of every range.
    const f32 a = static_cast<f32>(f) * 0.05f;
    const f32 r = 3.0f + static_cast<f32>(f % 10);
    hook().Place({r * std::sin(a), 0, 10 + r * std::cos(a), 1}, static_cast<s32>(a * 10430.0f) + 0x8000);
    Frames(1);
    ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL) << f;
    ASSERT_EQ(AnimId(e), ANIM_ID_IDLE) << f;
  }
}

TEST_F(Soldiers, TheSwordRowHitsOnlyAfterMarkZeroUpToMarkOne) {
  constexpr s32 kPower = 30;
  CEc100* e = Soldier(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Float(Pec(30), 100.0f);  // row 14 only
    g.motions[14].mark = {10, 14};
    g.motions[14].power = 1;
    g.powers[1].life = kPower;
  }));
  ASSERT_TRUE(Idle(e));
  // Away stays in front, so that the soldier keeps facing where the player steps in.
  const KdPoint inReach{0, 0, 12.5f, 1}, away{0, 0, 40, 1};
  // The frame of the row at which the player stands in reach (alone), and whether it is hurt.
  struct Case {
    f32 frame;
    bool hurt;
  };
  for (const Case c : {Case{10, false}, Case{11, true}, Case{14, true}, Case{15, false}}) {
    SCOPED_TRACE(c.frame);
    hook().Place(away, 0x8000);
    Frames(60);  // any hurt state of the player is over
    Forget();
    e->SetActionStep(ENEMY_STEP_ATTACK00);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00; }, 5));
    EXPECT_EQ(e->GetAnimation()->GetMotionId(), 14);
    const s32 life = player()->GetLife();
    ASSERT_TRUE(RunUntil([e, &c] { return AnimFrame(e) + 1.0f >= c.frame; }, 40));
    hook().Place(inReach, 0x8000);
    Frames(1);
    EXPECT_FLOAT_EQ(AnimFrame(e), c.frame);
    hook().Place(away, 0x8000);
    Frames(1);
    EXPECT_EQ(life - player()->GetLife(), c.hurt ? kPower : 0);
    EXPECT_TRUE(EffectStarted(Real(1000300)));
    EXPECT_FALSE(EffectStarted(Real(1000320)));
    EXPECT_TRUE(Played(_SoundData[117]));
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 120));
  }
}

// Without effect data: the effects' own random draws stay out of the count.
class SoldiersWithoutEffects : public Soldiers {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Soldiers::Spec();
    s.effects.clear();
    return s;
  }
};

TEST_F(SoldiersWithoutEffects, TheFirstSwordRowIsFollowedUpOnTwoOfThreeOutcomes) {
  CEc100* e = Soldier(Quiet([](fixture::EnemyGroup& g) { g.performance.Float(Pec(30), 100.0f); }));
  hook().Place({0, 0, 40, 1}, 0x8000);
  ASSERT_TRUE(Idle(e));
  // The attack draws its one percent above 0 on entering (row 14 at 100), then, at the end of row
  // 14, one draw of three outcomes (Rd(0, 2)): any but 0 follows up with row 15.
  const std::vector<s32> d = PowerOnDraws(100);
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    int skip = 0;
    while ((d[skip + 1] % 3 != 0) != follow) ++skip;
    Forget();
    ee::ResetRand();
    for (int i = 0; i < skip; ++i) ee::Rand();
    e->SetActionStep(ENEMY_STEP_ATTACK00);
    std::vector<int> rows;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (AnimId(e) == ANIM_ID_ATTACK00 && (rows.empty() || rows.back() != e->GetAnimation()->GetMotionId()))
            rows.push_back(e->GetAnimation()->GetMotionId());
          return !rows.empty() && AnimId(e) != ANIM_ID_ATTACK00;
        },
        100));
    EXPECT_EQ(ee::Rand(), d[skip + 2]) << "two draws";
    const std::vector<int> want = follow ? std::vector<int>{14, 15} : std::vector<int>{14};
    EXPECT_EQ(rows, want);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    ASSERT_TRUE(Idle(e));
  }
}

TEST_F(Soldiers, AnAttackWithEveryPercentZeroIsRefusedAndTheStepStays) {
  CEc100* e = Soldier(Quiet());
  ASSERT_TRUE(Idle(e));
  Forget();
  e->SetActionStep(ENEMY_STEP_ATTACK00);
  for (int f = 0; f < 10; ++f) {
    Frames(1);
    EXPECT_EQ(AnimId(e), ANIM_ID_IDLE);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
  }
  EXPECT_FALSE(Played(_SoundData[117]));
}

TEST_F(Soldiers, OfTwoStrafesDrawnInOneFrameTheLaterWins) {
  CEc100* e = Soldier(Quiet());
  hook().Place({0, 0, 7, 1}, 0x8000);  // near, in front
  ASSERT_TRUE(Idle(e));
  ASSERT_EQ(e->GetRangeState(), 1);
  // Rd(0, 1) succeeds on an even draw: the first draw is RUNR's, the second RUNL's.
  struct Case {
    const char* what;
    bool right, left;
    int want;
  } cases[] = {
      {"both succeed", true, true, ANIM_ID_RUNL},
      {"only the right", true, false, ANIM_ID_RUNR},
      {"only the left", false, true, ANIM_ID_RUNL},
      {"neither", false, false, ANIM_ID_IDLE},
  };
  const std::vector<s32> d = PowerOnDraws(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int skip = -1;
    for (int k = 0; k + 1 < 200 && skip < 0; ++k) {
      if ((d[k] % 2 == 0) == c.right && (d[k + 1] % 2 == 0) == c.left) skip = k;
    }
    ASSERT_GE(skip, 0);
    ee::ResetRand();
    for (int i = 0; i < skip; ++i) ee::Rand();
    WritePec(e, 2, 1);
    Frames(1);
    WritePec(e, 2, 0);
    // The frame drew the two chances and nothing else.
    EXPECT_EQ(ee::Rand(), d[skip + 2]);
    Frames(1);
    EXPECT_EQ(AnimId(e), c.want);
    e->SetActionStep(ENEMY_STEP_NORMAL);
    ASSERT_TRUE(Idle(e));
  }
}

TEST_F(Soldiers, EachChoiceFromIdleIsOneDrawOfItsOwnChance) {
  CEc100* e = Soldier(Quiet());
  struct Case {
    const char* what;
    int word;
    KdPoint player;
    bool inAir;
    EnemyActionStep want;
  } cases[] = {
      {"near: the attack", 1, {0, 0, 13, 1}, false, ENEMY_STEP_ATTACK00},
      {"outside near: the run", 5, {0, 0, 25, 1}, false, ENEMY_STEP_RUN},
      {"outside near: the dodge", 6, {0, 0, 25, 1}, false, ENEMY_STEP_AVOID},
      {"a player in the air near: the jump", 11, {0, 0, 13, 1}, true, ENEMY_STEP_JUMP},
      {"near: the back-jump", 13, {0, 0, 13, 1}, false, ENEMY_STEP_JUMP2},
  };
  const std::vector<s32> d = PowerOnDraws(100);
  for (const Case& c : cases) {
    for (bool success : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (success ? ", drawn" : ", not drawn"));
      hook().Place(c.player, 0x8000);
      hook().now_jump = c.inAir ? 1 : 0;
      ASSERT_TRUE(Idle(e));
      // Rd(0, 1) succeeds on an even draw.
      int skip = 0;
      while ((d[skip] % 2 == 0) != success) ++skip;
      ee::ResetRand();
      for (int i = 0; i < skip; ++i) ee::Rand();
      WritePec(e, c.word, 1);
      Frames(1);
      WritePec(e, c.word, 0);
      EXPECT_EQ(ee::Rand(), d[skip + 1]) << "one draw";
      EXPECT_EQ(e->GetActionStep(), success ? c.want : ENEMY_STEP_NORMAL);
      hook().now_jump = 0;
      e->SetActionStep(ENEMY_STEP_NORMAL);
      Frames(1);
    }
  }
}

TEST_F(Soldiers, AfterAKnockBackItIdlesWhenNearAndRunsElse) {
  CEc100* e = Soldier(Quiet());
  struct Case {
    const char* what;
    KdPoint player;
    EnemyActionStep want;
  } cases[] = {{"near", {0, 0, 13, 1}, ENEMY_STEP_NORMAL}, {"middle", {0, 0, 18, 1}, ENEMY_STEP_RUN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hook().Place(c.player, 0x8000);
    e->SetActionStep(ENEMY_STEP_NORMAL);
    ASSERT_TRUE(Idle(e));
    KdPoint at = *e->GetPosition();
    SPowerData blow;
    blow.Set(1, ATTACK_ATTRI_BLOW1, 127, 0);
    ASSERT_EQ(e->Damage(&at, &blow), HIT_STATE_DAMAGE);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 5));
    hook().Place(c.player, 0x8000);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 100));
    EXPECT_EQ(e->GetActionStep(), c.want);
  }
}

class WallSoldiers : public Soldiers {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Soldiers::Spec();
    s.walls = {{{3, 60}, {3, -20}}};  // along z at x 3, facing the soldier
    return s;
  }
};

fixture::EnemyPackage WallRunner(s32 loops = 2) {
  fixture::EnemyPackage p;
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.motions[6].loop = 1;
    g.motions[6].rate = 3.0f;  // a loop every 10 frames
    g.performance.Int(Pec(14), loops);
    g.performance.Float(Pec(15), 1.5f);
    g.performance.Float(Pec(16), 0.2f);
  }
  return p;
}

TEST_F(WallSoldiers, AlongAWallItRunsItsLoopsThenLeapsAndLands) {
  struct Case {
    s32 loops;
    int leapFrom, leapTo;  // the frame of the leap, counted from the first frame of the appearance
  } cases[] = {
      {2, 19, 21},
      // No loops asked, or a count below zero: it leaps at once rather than running on the wall
      // for ever.
      {0, 0, 1},
      {-1, 0, 1},
  };
  f32 z = 10.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    CEc100* e = Soldier(WallRunner(c.loops), 100, {0, 0, z, 1}, 3);
    z += 20.0f;
    Forget();
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_APPEAR; }, 10));
    EXPECT_EQ(e->GetConstantMaterial(), 1);
    int loops = 0, leapFrame = -1;
    for (int f = 0; f <= 60 && leapFrame < 0; ++f) {
      if (f > 0) Frames(1);
      if (e->GetAnimation()->GetMotionId() == 13) {
        leapFrame = f;
      } else {
        EXPECT_EQ(e->GetAnimation()->GetMotionId(), 6);
        if (f > 0 && e->GetAnimation()->CheckMotionLooped()) ++loops;
      }
    }
    EXPECT_EQ(loops, std::max(0, c.loops - 1));
    EXPECT_GE(leapFrame, c.leapFrom);
    EXPECT_LE(leapFrame, c.leapTo);
    EXPECT_TRUE(Played(_SoundData[108]));
    EXPECT_EQ(e->GetGravity(), 1);
    ASSERT_TRUE(RunUntil([e] { return e->GetPosition()->y > 0.5f; }, 5));
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_APPEAR; }, 60));
    EXPECT_EQ(AnimId(e), ANIM_ID_LANDING);
    EXPECT_EQ(e->GetConstantMaterial(), 0);
    EXPECT_FLOAT_EQ(e->GetConstantMaterialColor()->a, 1.0f);
  }
}

TEST_F(Soldiers, WithoutAWallTheWallAppearanceEndsAtOnce) {
  CEc100* e = Soldier(WallRunner(), 100, {0, 0, 10, 1}, 3);
  std::vector<int> ids;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (ids.empty() || ids.back() != AnimId(e)) ids.push_back(AnimId(e));
        return AnimId(e) == ANIM_ID_IDLE;
      },
      100));
  EXPECT_EQ(ids.front(), ANIM_ID_STARTWAIT);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ANIM_ID_APPEAR), 0) << "no frame of the appearance";
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ANIM_ID_LANDING), 1);
  EXPECT_TRUE(Played(_SoundData[110]));
  EXPECT_FALSE(Played(_SoundData[108]));
  EXPECT_NEAR(e->GetPosition()->z, 10.0f, 0.01f);
  EXPECT_EQ(e->GetConstantMaterial(), 0);
}

TEST_F(Soldiers, TheKnifeThrowerThrowsOneKnifePerAttackThatHurtsAndGoes) {
  constexpr s32 kPower = 25;
  CEc100* e = Soldier(Quiet([](fixture::EnemyGroup& g) {
                        g.motions[18].mark = {5, 0};
                        g.motions[18].rate = 0.25f;  // 100 frames, 80 of them past mark 0
                        g.motions[18].power = 1;
                        g.powers[1].life = kPower;
                        g.performance.Float(Pec(18), 1.0f);
                        g.performance.Float(Pec(19), 60.0f);
                      }),
                      104);
  ASSERT_NE(dynamic_cast<CEc104*>(e), nullptr);
  hook().Place({0, 0, 22, 1}, 0x8000);  // 12 away: not near
  ASSERT_TRUE(Idle(e));
  ASSERT_NE(e->GetRangeState(), 1);
  const s32 life = player()->GetLife();
  e->SetActionStep(ENEMY_STEP_ATTACK00);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00; }, 5));
  EXPECT_EQ(e->GetAnimation()->GetMotionId(), 18);
  EXPECT_TRUE(EffectStarted(Real(1000340, 1)));
  EXPECT_FALSE(Played(_SoundData[117]));
  int most = 0;
  bool hurt = false;
  std::optional<KdPoint> first;
  for (int f = 0; f < 110 && AnimId(e) == ANIM_ID_ATTACK00; ++f) {
    Frames(1);
    most = std::max(most, BulletCount());
    hurt = hurt || player()->GetLife() < life;
    if (!first && BulletCount() == 1) first = *Bullet()->GetPosition();
  }
  // The package's model has no hand node (16): the knife leaves from the soldier's hit position,
  // one frame of flight toward the player, not from the world's origin.
  ASSERT_TRUE(first.has_value());
  KdPoint hit;
  e->GetHitPosition(&hit);
  const f32 dx = first->x - hit.x, dy = first->y - hit.y, dz = first->z - hit.z;
  EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 1.01f);
  EXPECT_EQ(most, 1);
  EXPECT_TRUE(hurt);
  EXPECT_EQ(life - player()->GetLife(), kPower);
  EXPECT_EQ(BulletCount(), 0);
  EXPECT_TRUE(EffectStarted(Real(1000340)));
  EXPECT_TRUE(Played(_SoundData[147]));
}

TEST_F(Soldiers, AKillRunsTheDyingStepsDropsOnceAndTheTaskGoes) {
  CEc100* e = Soldier(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Int(R::kLifeItem, 1000);
    g.performance.Int(R::kLifeChance, 100);
  }));
  ASSERT_TRUE(Idle(e));
  KdPoint at = *e->GetPosition();
  SPowerData kill;
  kill.Set(1000, ATTACK_ATTRI_BLOW3, 127, 0);
  ASSERT_EQ(e->Damage(&at, &kill), HIT_STATE_KILL);
  auto items = [] {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetItemRoot()->GetChild(); t; t = t->GetNext()) ++n;
    return n;
  };
  std::vector<int> steps;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (steps.empty() || steps.back() != e->GetActionStep()) steps.push_back(e->GetActionStep());
        return e->GetActionStep() == ENEMY_STEP_REMOVE;
      },
      600));
  EXPECT_EQ(steps, (std::vector<int>{33, 34, 35, 37}));
  EXPECT_EQ(items(), 1);
  EXPECT_TRUE(Alive(e));
  Frames(1);
  EXPECT_FALSE(Alive(e));
  EXPECT_EQ(items(), 1);
}

TEST_F(Soldiers, TheFactoryBuildsEachSoldierClass) {
  TlMultiModelData* data = Package(Quiet());
  KdPoint at{0, 0, 10, 1};
  KdRotation r{0, 0, 0};
  struct Case {
    s16 type;
    std::function<bool(TlTask*)> is;
  } cases[] = {
      {100, [](TlTask* t) { return typeid(*t) == typeid(CEc100); }},
      {101, [](TlTask* t) { return dynamic_cast<CEc101*>(t) != nullptr; }},
      {102, [](TlTask* t) { return dynamic_cast<CEc102*>(t) != nullptr; }},
      {104, [](TlTask* t) {
         auto* e = dynamic_cast<CEc104*>(t);
         return e && dynamic_cast<CEc104Animation*>(e->GetAnimation()) != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TlTask* t = CreateEnemyTask(c.type, 0, 0, 1, &at, &r, data);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(c.is(t));
    EXPECT_NE(dynamic_cast<CEc100Animation*>(static_cast<CEc100*>(t)->GetAnimation()), nullptr);
    // A tactic id the package lacks makes nothing.
    EXPECT_EQ(CreateEnemyTask(c.type, 1, 0, 1, &at, &r, data), nullptr);
  }
}

}  // namespace
