// The summoned fighter in a running stage: the summon points it takes from the registry, the hang
// and the drop of its appearance over the sinking floor, its decision from the weight tables (each
// fighter with its own), the arena limits of its movement, the end of its leap, and a summoner
// that is missing or goes away.
#include "game/enemies/ec224.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console_draws.h"
#include "ee/rand.h"
#include "game/enemies/ec430.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

constexpr int kAnimJump = 7;
constexpr f32 kNodeHeight = 20.0f;  // summon nodes 22 to 29 of the test summoner sit 20 above it

using enemytest::DrawsBefore;
using enemytest::PowerOnDraws;
using enemytest::SkipDraws;

// A body model and pose of 30 nodes: the builder's eight, then nodes 22 to 29 `kNodeHeight` above
// the root.
void GiveSummonNodes(fixture::EnemyPackage& p) {
  fixture::GvmdModel m = fixture::PlayerBodyModel();
  fixture::GvmoMotion pose = fixture::PlayerBodyPose(30);
  m.nodes.resize(30);
  pose.nodes.resize(30);
  for (int n = 22; n < 30; ++n) {
    m.nodes[n].posture[1] = kNodeHeight;
    pose.nodes[n].channel[1].offset = kNodeHeight;
  }
  p.models = {fixture::BuildVmdl(m)};
  for (auto& motion : p.motion_data) motion = fixture::BuildVmot(pose);
}

// A summoner that stands still: the teleporting boss with nothing due.
fixture::EnemyPackage Summoner() {
  fixture::EnemyPackage p;
  GiveSummonNodes(p);
  for (s16 id = 36; id <= 42; ++id) p.motion_data.push_back(p.motion_data[0]);
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 10430;
    g.performance.bytes.resize(EC430_PERFORMANCE_SIZE, 0);
    g.performance.Int(EC430_TELEPORT_TIMER, 1000000);
    g.performance.Int(EC430_TAUNT_DELAY, 30000);
  }
  return p;
}

struct Weights {
  std::array<std::array<s32, 3>, 3> rows{{{40, 30, 20}, {40, 30, 20}, {40, 30, 20}}};
};

// The fighter: appearance row 2 of 100 frames, a run row of 10 that ends, the idle row waiting
// 12 frames (mark 0), the leap row of 5 frames; one variant (tactic) per weight set.
fixture::EnemyPackage Fighter(const std::vector<Weights>& tactics = {Weights{}}) {
  fixture::EnemyPackage p;
  GiveSummonNodes(p);
  p.motion_data[2] = fixture::BuildVmot(fixture::PlayerBodyPose(100));
  p.motion_data[4] = fixture::BuildVmot(fixture::PlayerBodyPose(10));
  p.motion_data[10] = fixture::BuildVmot(fixture::PlayerBodyPose(5));
  for (auto& d : p.difficulty) {
    d.resize(tactics.size());
    for (size_t t = 0; t < tactics.size(); ++t) {
      fixture::EnemyGroup& g = d[t];
      g.object.object_id = 10224;
      g.object.gravity = 100.0f;  // falls within the appearance
      for (auto& row : g.motions) {
        if (row.id == 4) row.loop = 0;
        if (row.id == 0) row.mark = {12, 0, 0, 0, 0, 0};
      }
      g.performance.bytes.resize(EC224_PERFORMANCE_SIZE, 0);
      for (u32 i = 0; i < 3; ++i) g.performance.Int(R::kRangeAngle + 4 * i, 0x8000);  // every side
      for (u32 row = 0; row < 3; ++row)
        for (u32 i = 0; i < 3; ++i)
          g.performance.Int(EC224_PICK_WEIGHTS + 16 * row + 4 * i, tactics[t].rows[row][i]);
    }
  }
  return p;
}

class SummonedFighters : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 20, 1};
    return s;
  }
  void SetUp() override {
    gametest::EnemyScene::SetUp();
    ReadySummonEc224(nullptr);
  }
  void TearDown() override {
    ReadySummonEc224(nullptr);
    gametest::EnemyScene::TearDown();
  }
  CEnemyBase* SpawnSummoner(KdPoint at = {0, 0, -50, 1}) {
    return dynamic_cast<CEnemyBase*>(Spawn(430, Package(Summoner()), at));
  }
  CEc224* SpawnFighter(KdPoint at = {30, 0, -40, 1}, s16 tactic = 0,
                       const std::vector<Weights>& tactics = {Weights{}}) {
    return dynamic_cast<CEc224*>(Spawn(224, Package(Fighter(tactics)), at, 0, tactic));
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
};

TEST_F(SummonedFighters, OneCallPlacesItsFightersOnConsecutivePointsFromTheDrawnOne) {
  CEnemyBase* boss = SpawnSummoner();
  ASSERT_NE(boss, nullptr);
  Frames(2);
  const int k = DrawsBefore([](s32 v) { return v % 8 == 6; });
  ASSERT_GE(k, 0);
  SkipDraws(k);
  ReadySummonEc224(boss);
  ASSERT_EQ(sSummonNumber, 6);
  std::vector<s32> points;
  for (int i = 0; i < 5; ++i) {
    CEc224* f = SpawnFighter();
    ASSERT_NE(f, nullptr);
    points.push_back(f->GetSummonPoint());
    // The boss faces +z at (0, 0, -50): the point is node 22 + n, 20 above it, plus the offset.
    const KdPoint& off = sShotPosOffset[f->GetSummonPoint()];
    EXPECT_NEAR(f->GetPosition()->x, off.x, 1e-4);
    EXPECT_NEAR(f->GetPosition()->y, kNodeHeight + off.y, 1e-4);
    EXPECT_NEAR(f->GetPosition()->z, -50.0f, 1e-4);
  }
  EXPECT_EQ(points, (std::vector<s32>{6, 7, 0, 1, 2}));
  EXPECT_EQ(sSummonNumber, 3);
}

TEST_F(SummonedFighters, TheSummonPointTurnsWithTheSummoner) {
  CEnemyBase* boss = SpawnSummoner({10, 0, -20, 1});
  ASSERT_NE(boss, nullptr);
  Frames(2);
  boss->GetRotation()->y = 16384;  // a quarter turn: its x axis points along -z
  struct Case {
    int n;
    f32 x, y, z;
  } cases[] = {
      {0, 10.0f, kNodeHeight + 6.3045f, -20.0f + 5.109f},
      {5, 10.0f, kNodeHeight - 2.77481f, -20.0f - 8.256f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    KdPoint p{};
    SetSummonEc224Pos(&p, c.n, boss);
    EXPECT_NEAR(p.x, c.x, 1e-3);
    EXPECT_NEAR(p.y, c.y, 1e-3);
    EXPECT_NEAR(p.z, c.z, 1e-3);
  }
  // A point outside the eight leaves the output alone.
  KdPoint p{1, 2, 3, 1};
  SetSummonEc224Pos(&p, 8, boss);
  SetSummonEc224Pos(&p, -1, boss);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
}

TEST_F(SummonedFighters, TheFighterHangsOnItsPointThenDropsOntoTheSinkingFloor) {
  CEnemyBase* boss = SpawnSummoner();
  ASSERT_NE(boss, nullptr);
  Frames(2);
  ReadySummonEc224(boss);
  sSummonNumber = 3;
  CEc224* f = SpawnFighter();
  ASSERT_NE(f, nullptr);
  const KdPoint& off = sShotPosOffset[3];
  bool fell = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (AnimId(f) != ANIM_ID_APPEAR) return fell;
        const f32 frame = f->GetAnimation()->GetFrameMotion();
        if (frame == 0.0f) return false;  // entered this frame: its first frame step comes next
        const KdPoint& p = *f->GetPosition();
        if (frame <= 53.0f) {
          // Placed in the frame step; the fall speed of its one start-wait frame still moves it down
          // a little (0.15 at this gravity) in the movement step, but not further.
          EXPECT_NEAR(p.x, off.x, 1e-4) << frame;
          EXPECT_NEAR(p.z, -50.0f, 1e-4) << frame;
          EXPECT_NEAR(p.y, kNodeHeight + off.y, 0.2) << frame;
          EXPECT_EQ(f->GetGravity(), 0) << frame;
        } else {
          EXPECT_EQ(f->GetGravity(), 1) << frame;
          EXPECT_GE(p.y, f->GetFloorHeight()) << frame;
          fell = true;
        }
        // The floor: 5 to frame 55, then down to 0 at frame 74, and no lower.
        const f32 floor = frame <= 55.0f ? 5.0f : std::max(0.0f, 5.0f * (74.0f - frame) / 19.0f);
        EXPECT_NEAR(f->GetFloorHeight(), floor, 1e-4) << frame;
        if (frame == 60.0f) {
          EXPECT_NEAR(f->GetFloorHeight(), 70.0f / 19.0f, 1e-4);
        }
        return false;
      },
      200));
  EXPECT_TRUE(fell);
  EXPECT_FLOAT_EQ(f->GetFloorHeight(), 0.0f);
  EXPECT_FLOAT_EQ(f->GetPosition()->y, 0.0f) << "it lies on the floor at 0";
  EXPECT_EQ(AnimId(f), ANIM_ID_RUNR) << "it leaves the appearance strafing";
}

TEST_F(SummonedFighters, WithoutASummonerOrWithItGoneTheFighterStaysWherePlaced) {
  {
    SCOPED_TRACE("none registered");
    CEc224* f = SpawnFighter({20, 0, -40, 1});
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->GetPosition()->x, 20.0f);
    Frames(30);
    EXPECT_FLOAT_EQ(f->GetPosition()->x, 20.0f);
    EXPECT_FLOAT_EQ(f->GetPosition()->z, -40.0f);
    f->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
  {
    SCOPED_TRACE("the summoner removed while the fighter hangs");
    CEnemyBase* boss = SpawnSummoner();
    ASSERT_NE(boss, nullptr);
    Frames(2);
    ReadySummonEc224(boss);
    sSummonNumber = 0;
    CEc224* f = SpawnFighter();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->GetSummoner(), nullptr);
    Frames(10);
    const KdPoint hung = *f->GetPosition();
    boss->SetActionStepCompel(ENEMY_STEP_REMOVE);
    ASSERT_TRUE(RunUntil([boss] { return !Alive(boss); }, 10));
    EXPECT_EQ(f->GetSummoner(), nullptr);
    Frames(20);
    EXPECT_FLOAT_EQ(f->GetPosition()->x, hung.x);
    EXPECT_FLOAT_EQ(f->GetPosition()->z, hung.z);
    // A fighter made after that does not take the gone summoner's points.
    CEc224* late = SpawnFighter({25, 0, -30, 1});
    ASSERT_NE(late, nullptr);
    EXPECT_FLOAT_EQ(late->GetPosition()->x, 25.0f);
    EXPECT_FLOAT_EQ(late->GetPosition()->z, -30.0f);
    EXPECT_EQ(late->GetSummoner(), nullptr);
  }
}

TEST_F(SummonedFighters, TheIdleDecisionPicksByTheRunningSumsOfItsRow) {
  hook().Place({30, 0, -37, 1}, 0);  // 3 from the fighter: range state 1, table row 0
  const std::vector<s32> d = PowerOnDraws(5000);
  struct Case {
    s32 roll;
    EnemyActionStep step;
    int draws;  // the roll, and the strafe's side drawn as it starts in the same frame
  } cases[] = {{39, ENEMY_STEP_ATTACK00, 1}, {40, EnemyActionStep{15}, 1}, {89, ENEMY_STEP_RUNR, 2}, {91, ENEMY_STEP_NORMAL, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roll);
    CEc224* f = SpawnFighter({30, 0, -40, 1});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetActionRate(0, 0), 40);
    EXPECT_EQ(f->GetActionRate(0, 1), 70);
    EXPECT_EQ(f->GetActionRate(0, 2), 90);
    ASSERT_TRUE(RunUntil([f] { return AnimId(f) == ANIM_ID_RUNR; }, 300));
    ASSERT_EQ(f->GetRangeState(), 1);
    const int k = DrawsBefore([&](s32 v) { return v % 100 + 1 == c.roll; });
    ASSERT_GE(k, 0);
    SkipDraws(k);
    ASSERT_TRUE(RunUntil([f] { return AnimId(f) == ANIM_ID_IDLE; }, 30));
    Frames(1);
    EXPECT_EQ(f->GetActionStep(), c.step);
    if (c.step != ENEMY_STEP_NORMAL) {
      EXPECT_EQ(ee::Rand(), d[k + c.draws]);
      f->SetActionStepCompel(ENEMY_STEP_REMOVE);
      Frames(2);
      continue;
    }
    // The wait: M0 = 12 frames of idling (with the sound's draw), then the next decision.
    EXPECT_EQ(ee::Rand(), d[k + 2]) << "the roll and the sound's draw";
    const int next = DrawsBefore([](s32 v) { return v % 100 + 1 == 1; });
    SkipDraws(next);
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frames;
          return f->GetActionStep() != ENEMY_STEP_NORMAL;
        },
        40));
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(f->GetActionStep(), ENEMY_STEP_ATTACK00);
    f->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(SummonedFighters, EachFighterKeepsTheThresholdsOfItsOwnTactic) {
  Weights a, b;
  a.rows[1] = {10, 10, 10};
  b.rows[1] = {50, 20, 5};
  // Variant (tactic) 1 with the weights a, then b; a package of six variants for tactic 5.
  CEc224* first = SpawnFighter({30, 0, -40, 1}, 1, {Weights{}, a});
  CEc224* second = SpawnFighter({-30, 0, -40, 1}, 1, {Weights{}, b});
  CEc224* outside = SpawnFighter({0, 0, -20, 1}, 5, {Weights{}, a, a, a, a, b});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(first->GetActionRate(1, 2), 30) << "a later fighter of the same tactic leaves it alone";
  EXPECT_EQ(second->GetActionRate(1, 0), 50);
  EXPECT_EQ(second->GetActionRate(1, 1), 70);
  EXPECT_EQ(second->GetActionRate(1, 2), 75);
  EXPECT_EQ(outside->GetTactic(), 0) << "a tactic outside 0 to 2 uses tactic 0's tables";
  EXPECT_EQ(outside->GetActionRate(1, 2), 75);
}

TEST_F(SummonedFighters, TheArenaConfinesTheRootMove) {
  struct Case {
    const char* what;
    KdPoint from;
    KdVector move;
    f32 x, z;
  } cases[] = {
      {"inside the circle: the whole move", {0, 0, -50, 1}, {3, 0, -4, 0}, 3, -54},
      {"a move ending 70 from the centre is kept", {0, 0, 18, 1}, {0, 0, 2, 0}, 0, 20},
      {"beyond 70 from the centre: dropped", {0, 0, 19, 1}, {0, 0, 1.5f, 0}, 0, 19},
      {"beyond 70 sideways: dropped", {-69, 0, -50, 1}, {-1.5f, 0, 0.5f, 0}, -69, -50},
      {"beside the platform at z -100 moving into the band: only z", {-16, 0, -100, 1}, {2, 0, -1, 0}, -16, -101},
      {"from before the platform moving into the band: only x", {5, 0, -94, 1}, {1, 0, -3, 0}, 6, -94},
      {"x exactly -15 lies outside the band", {-16, 0, -100, 1}, {1, 0, -1, 0}, -15, -101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KdPoint p = Ec224ConfineRootMove(c.from, c.move);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.z, c.z);
  }
}

TEST_F(SummonedFighters, TheLeapEndsAboveTheFloorOrLandsAtZero) {
  struct Case {
    f32 y;
    f32 want;
    bool landing;
  } cases[] = {{2.0f, 7.0f, false}, {-7.0f, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    CEc224* f = SpawnFighter({30, 0, -40, 1});
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(RunUntil([f] { return AnimId(f) == ANIM_ID_RUNR; }, 300));
    f->SetGravity(0);
    f->SetFloorHeight(-100.0f);
    *f->GetVelocity() = KdVector{0, 0, 0, 0};
    f->GetPosition()->y = c.y;
    f->SetActionStepCompel(ENEMY_STEP_JUMP);
    ASSERT_TRUE(RunUntil([f] { return AnimId(f) == kAnimJump; }, 20));
    ASSERT_TRUE(RunUntil(
        [f] { return AnimId(f) != kAnimJump || f->GetAnimation()->GetMotionId() == 11; }, 30));
    EXPECT_FLOAT_EQ(f->GetPosition()->y, c.want);
    EXPECT_EQ(AnimId(f) == kAnimJump, c.landing) << "a landing holds row 11 in the leap";
    f->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(SummonedFighters, TheFactoryBuildsItForType224) {
  EXPECT_NE(SpawnFighter(), nullptr);
}

}  // namespace
