// The swift swordsman boss: its route lists, the fall back to close combat without (whole) route
// data, summons barred by a negative interval, the lock that drops for one frame when the
// after-image ends, no evade while knocked flying, the star volley alternating hands, a chain of
// four dash attacks, the whirl's windows and untouchable spin, no star without speed and the
// longest flight for a tiny one.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "game/enemies/ec370.h"
#include "game/objects/power_data.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/collision_builder.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr u32 W(int word) { return 4 * static_cast<u32>(word); }

fixture::ByteVec Shape(const char* tag, f32 r = 2.0f) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColSphere({0, 3, 0}, r)}}}), {});
}

template <class T>
fixture::ByteVec Words(const std::vector<T>& v) {
  fixture::ByteVec b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

struct Tuning {
  std::vector<std::pair<int, s32>> ints{};
  std::vector<std::pair<int, f32>> floats{};
  bool routes = false;
};

// Every chance 0 and long intervals unless given; route chunks at every difficulty when asked.
fixture::EnemyPackage Swordsman(const Tuning& t) {
  fixture::EnemyPackage p;
  p.extra_at = {{4, fixture::EnemyAttackShape()}, {5, fixture::EnemyAttackShape()}, {6, fixture::EnemyAttackShape()},
                {7, fixture::EnemyAttackShape()}, {8, Shape("KATT", 0.5f)},        {9, Shape("KATT", 3.0f)},
                {10, Shape("KHIT")},              {11, Shape("KBOD")}};
  const fixture::ByteVec positions = Words(std::vector<f32>{0, 0, 30, 30, 0, 30, 30, 0, 0});
  const fixture::ByteVec sel = Words(std::vector<s32>{0, 1, 2, -1});
  // Without routes the chunks are there but empty.
  for (s16 level = 0; level < 4; ++level) {
    p.extra_at.push_back({static_cast<s16>(12 + 2 * level), fixture::Chunk("EPOS", t.routes ? positions : fixture::ByteVec{})});
    p.extra_at.push_back({static_cast<s16>(13 + 2 * level), fixture::Chunk("ESEL", t.routes ? sel : fixture::ByteVec{})});
  }
  p.extra_at.push_back({21, fixture::EnemyAttackShape()});
  while (p.motion_data.size() < 60) p.motion_data.push_back(p.motion_data[0]);
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.performance.bytes.resize(W(74), 0);
    for (int w : {43, 44, 47}) g.performance.Int(W(w), 30000);
    for (const auto& [w, v] : t.ints) g.performance.Int(W(w), v);
    for (const auto& [w, v] : t.floats) g.performance.Float(W(w), v);
    for (s16 id = 36; id < 60; ++id) {
      fixture::EnemyMotionRow r;
      r.id = id;
      g.motions.push_back(r);
    }
    g.object.life = 1000;
  }
  return p;
}

class Swordsman370 : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 40, 1};
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    return s;
  }
  CEc370* Make(const Tuning& t) {
    TlTask* task = Spawn(370, Package(Swordsman(t)), {0, 0, 0, 1});
    EXPECT_NE(task, nullptr);
    return dynamic_cast<CEc370*>(task);
  }
  bool Appeared(CEc370* e) {
    return RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_DYING && e->GetAnimation()->GetAnimationId() != ANIM_ID_APPEAR; }, 300);
  }
  static int Hurt(CEc370* e, u8 knockFly = 0) {
    SPowerData blow;
    blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    blow.knockFly = knockFly;
    KdPoint at = *e->GetPosition();
    return e->Damage(&at, &blow);
  }
};

TEST(SwordsmanRoutes, ASelectionTableHoldsItsListsEachEndedByANegativeWord) {
  const s32 table[] = {3, 5, -1, 2, -1};
  struct Case {
    int list, start;
  } cases[] = {{0, 0}, {1, 3}, {2, 0}, {3, 0}, {-1, 0}};
  EXPECT_EQ(CEc370::getNbSelectTable(table, 5), 2);
  EXPECT_EQ(CEc370::getNbSelectTable(nullptr, 5), 0);
  EXPECT_EQ(CEc370::getNbSelectTable(table, 0), 0);
  for (const Case& c : cases) EXPECT_EQ(CEc370::getSelectTableNo(table, 5, c.list), c.start) << c.list;
  EXPECT_EQ(CEc370::getSelectTableNo(nullptr, 5, 1), 0);
}

TEST_F(Swordsman370, HighSpeedModeNeedsWholeRouteData) {
  struct Case {
    const char* what;
    bool routes, races;
  } cases[] = {{"routes", true, true}, {"none", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tuning t;
    t.routes = c.routes;
    CEc370* e = Make(t);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetSelectTableCount(), c.routes ? 1 : 0);
    ASSERT_TRUE(Appeared(e));
    ASSERT_EQ(Hurt(e), HIT_STATE_DAMAGE);
    // The frame after the blow it is in high-speed mode; its first decision races or falls back.
    Frames(1);
    EXPECT_EQ(e->GetHighSpeedMode(), 1);
    const bool raced = RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN2; }, 200);
    EXPECT_EQ(raced, c.races);
    EXPECT_EQ(e->GetHighSpeedMode(), c.races ? 1 : 0);
    if (raced) {
      EXPECT_FLOAT_EQ(e->GetRoutePoint()->z, 30.0f);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Swordsman370, ANegativeIntervalNeverSummons) {
  struct Case {
    s32 interval;
    bool summons;
  } cases[] = {{0, true}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    CEc370* e = Make({{{27, 100}, {46, c.interval}, {43, 0}}});
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Appeared(e));
    EXPECT_EQ(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_MAKE_CHILD; }, 30), c.summons);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Swordsman370, TheLockDropsForExactlyOneFrameWhenTheAfterImageEnds) {
  CEc370* e = Make({});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Appeared(e));
  ASSERT_EQ(e->CheckLockOk(), 1);
  KdPoint hit;
  e->GetHitPosition(&hit);
  e->AfterimageLockSet(0);
  // The boss moves on; the lock still aims where the after-image stands.
  e->GetPosition()->x += 10.0f;
  KdPoint aim;
  e->GetLockOnPosition(&aim);
  EXPECT_FLOAT_EQ(aim.x, hit.x);
  // No effect runs and the player holds no lock: the after-image ends at the next frame.
  Frames(1);
  EXPECT_EQ(e->GetAfterimageLock(), 0);
  EXPECT_EQ(e->CheckLockOk(), 0);
  Frames(1);
  EXPECT_EQ(e->CheckLockOk(), 1);
  e->GetLockOnPosition(&aim);
  EXPECT_NE(aim.x, hit.x);
}

TEST_F(Swordsman370, NoEvadeWhileKnockedFlyingButTheSumKeepsGrowing) {
  // Evade certain once 10 points are lost.
  CEc370* e = Make({{}, {{58, 100.0f}, {59, 10.0f}}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Appeared(e));
  // A blow that throws it: the step after the blow is the knock-fly.
  ASSERT_EQ(Hurt(e, 1), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_KNOCK_FLY);
  EXPECT_EQ(e->GetEvade(), 0);
  EXPECT_EQ(e->GetDamageSum(), 10);
  e->SetActionStepCompel(ENEMY_STEP_NORMAL);
  ASSERT_EQ(Hurt(e), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->GetEvade(), 1);
  EXPECT_EQ(e->GetDamageSum(), 0);
}

TEST_F(Swordsman370, AVolleyAlternatesHandsStartingWithTheFirst) {
  // Three stars from nodes 3 (first hand) and 4, speed 1.
  CEc370* e = Make({{{48, 3}, {49, 3}}, {{54, 1.0f}, {55, 3.0f}, {56, 4.0f}, {57, 5.0f}}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Appeared(e));
  KdPoint first, second;
  e->GetNodeConverted(&first, 3);
  e->GetNodeConverted(&second, 4);
  ASSERT_NE(first.x, second.x);
  std::vector<int> motions;
  std::vector<f32> starts;
  int bullets = BulletCount();
  e->SetShurikenStep();
  ASSERT_TRUE(RunUntil(
      [&] {
        if (BulletCount() > bullets) {
          for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
            if (!t->GetNext()) starts.push_back(static_cast<CObjectBase*>(t)->GetInitPosition()->x);
          }
          motions.push_back(e->GetAnimation()->GetMotionId());
        }
        bullets = BulletCount();
        return e->GetActionStep() != EnemyActionStep{ENEMY_STEP_ATTACK00 + 3};
      },
      300));
  EXPECT_EQ(motions, (std::vector<int>{50, 51, 50}));
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_FLOAT_EQ(starts[0], first.x);
  EXPECT_FLOAT_EQ(starts[2], first.x);
}

TEST_F(Swordsman370, AStarWithoutSpeedIsNeverThrownAndATinySpeedFliesTheLongestCount) {
  struct Case {
    f32 speed;
    int thrown;
    s32 life;  // of a thrown star
  };
  // The player stands 40 away.
  const Case cases[] = {{0.0f, 0, 0}, {-1.0f, 0, 0}, {std::numeric_limits<f32>::quiet_NaN(), 0, 0},
                        {1e-30f, 1, INT32_MAX}, {1e-9f, 1, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    CEc370* e = Make({{{48, 2}, {49, 2}, {57, 5}}, {{54, c.speed}, {55, 3.0f}, {56, 4.0f}}});
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Appeared(e));
    const int before = BulletCount();
    e->ThrowShuriken(1);
    EXPECT_EQ(BulletCount(), before + c.thrown);
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
      if (auto* s = dynamic_cast<CEc370Shuriken*>(t)) {
        EXPECT_EQ(s->GetLife(), c.life);
        s->Kill();
      }
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(Swordsman370, AStarThrownFromWithinOneStepStillBurstsAfterItsFirstStep) {
  // The player stands 40 away: at 100 a step the flight is shorter than one step.
  CEc370* e = Make({{{57, 5}}, {{54, 100.0f}, {55, 3.0f}, {56, 4.0f}}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Appeared(e));
  e->ThrowShuriken(1);
  CEc370Shuriken* star = nullptr;
  for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext())
    if (auto* s = dynamic_cast<CEc370Shuriken*>(t)) star = s;
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->GetLife(), 1) << "a life of 0 never runs out";
}

TEST_F(Swordsman370, AChainIsClampedToFourAttacksOfTheFourEntries) {
  // Already within dash-attack distance: the attacks follow one another at once.
  CEc370* e = Make({{}, {{52, 100.0f}}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Appeared(e));
  e->SetDashAttackStep(9);  // clamped to 4
  EXPECT_EQ(e->GetDashAttacks(), 4);
  std::vector<int> motions;
  ASSERT_TRUE(RunUntil(
      [&] {
        const int m = e->GetAnimation()->GetMotionId();
        if (e->GetActionStep() == ENEMY_STEP_ATTACK00 && (motions.empty() || motions.back() != m || e->GetAnimation()->CheckChangeMotion()))
          motions.push_back(m);
        return e->GetActionStep() != ENEMY_STEP_ATTACK00;
      },
      400));
  EXPECT_EQ(motions, (std::vector<int>{14, 15, 16, 17}));
}

TEST_F(Swordsman370, TheWhirlCannotBeHitFromItsSecondMark) {
  CEc370* e = Make({});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Appeared(e));
  e->SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 2});
  ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetMotionId() == 52; }, 5));
  EXPECT_EQ(e->GetHitOk(), 1);
  Frames(1);
  // The package's marks are 0: mark 2 is reached at once.
  EXPECT_EQ(e->GetHitOk(), 0);
  e->SetActionStep(ENEMY_STEP_NORMAL);
  e->SetActionStepCompel(ENEMY_STEP_NORMAL);
  ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetMotionId() != 52; }, 60));
  EXPECT_EQ(e->GetHitOk(), 1);
}

}  // namespace
