// The agile enemy base at a ledge: a run toward it jumps back, else forward, else stops without
// sliding on; a strafe always stops; a move whose components do not sum above zero is checked along
// the facing; a burning floor ahead counts as a ledge. The console's random sequence is modelled
// here to find where its draws give each outcome.
#include <gtest/gtest.h>

#include "../objects/enemy_fixture.h"
#include "ee/rand.h"
#include "game/enemies/enemy_quova_base.h"

namespace enemytest {
namespace {

// The console's rand(): state x 0x5851F42D4C957F2D + 1, the result bits 32 to 62.
class ConsoleRand {
 public:
  s32 Next() {
    state_ = state_ * ee::kRandMultiplier + 1;
    return static_cast<s32>((state_ >> 32) & 0x7FFFFFFF);
  }

 private:
  u64 state_ = 1;
};

// Rd2(p) draws Rd(1, 100) = 1 + draw mod 100 and answers whether that is at most p.
int Percent(s32 draw) { return 1 + draw % 100; }

enum class Draws { kBackJump, kForwardJump, kNoJump };

// How many draws to spend after power-on so that the next ones give the outcome.
int SkipFor(Draws want) {
  ConsoleRand r;
  std::vector<int> d;
  for (int i = 0; i < 20000; ++i) d.push_back(Percent(r.Next()));
  for (size_t k = 0; k + 1 < d.size(); ++k) {
    switch (want) {
      case Draws::kBackJump:
        if (d[k] <= 50) return static_cast<int>(k);
        break;
      case Draws::kForwardJump:
        if (d[k] > 50 && d[k + 1] == 1) return static_cast<int>(k);
        break;
      case Draws::kNoJump:
        if (d[k] > 50 && d[k + 1] > 1) return static_cast<int>(k);
        break;
    }
  }
  return -1;
}

class TestQuova : public CEnemyQuovaBase {
 public:
  TestQuova(const KdPoint* at, const KdRotation* r, TlMultiModelData* data) : CEnemyQuovaBase(at, r, data, 0, 0, 1) {
    SetAnimation(new CEnemyAnimationQuovaBase(this, GetMotionTable()));
  }
  // The enemy standing at `at` in the step, moving by velocity and root motion this frame.
  void Pose(const KdPoint& at, EnemyActionStep step, const KdVector& velocity, const KdVector& motion) {
    _ob_position = at;
    _ob_velocity = velocity;
    _ob_motionMoved = motion;
    _ob_landFlag = 1;
    SetGravity(0);
    SetAirResist(0);
    SetDrag(0);
    SetActionStepCompel(step);
  }
};

class AgileAtALedge : public EnemyStage {
 protected:
  void TearDown() override {
    ee::ResetRand();
    EnemyStage::TearDown();
  }
};

TEST_F(AgileAtALedge, RunsJumpBackElseForwardElseStopWithoutSliding) {
  {
    ConsoleRand model;
    ee::ResetRand();
    ASSERT_EQ(model.Next(), ee::Rand());
  }
  // The floor ends at z = 100; a burning strip lies above it from z 41 to 60, a plain damage strip
  // from x 41 to 60.
  Quad(COL_KIND_FLOOR, "CGFL", {{-10, 0.5f, 41}, {-10, 0.5f, 60}, {10, 0.5f, 41}, {10, 0.5f, 60}}, 3u << 8);
  Quad(COL_KIND_FLOOR, "CGFL", {{41, 0.5f, 50}, {41, 0.5f, 70}, {60, 0.5f, 50}, {60, 0.5f, 70}}, 1u << 8);
  TlMultiModelData* data = LoadEnemy(fixture::EnemyPackage{});
  ASSERT_EQ(CEnemyBase::CheckPerformanceData(data, 0), 1);
  const KdPoint start{0, 0, 0, 1};
  const KdRotation facing{0, 0, 0};  // toward +z
  auto* e = new TestQuova(&start, &facing, data);
  const KdVector still{0, 0, 0, 0};
  struct Case {
    const char* what;
    KdPoint at;
    EnemyActionStep step;
    KdVector velocity, motion;
    Draws draws;
    EnemyActionStep want;
    int used;     // draws taken
    f32 movedZ;   // z after the move
  } cases[] = {
      {"running at the edge jumps back", {0, 0, 99, 1}, ENEMY_STEP_RUN, still, still, Draws::kBackJump,
       ENEMY_STEP_JUMP2, 1, 99},
      {"else it jumps forward", {0, 0, 99, 1}, ENEMY_STEP_RUN, still, still, Draws::kForwardJump, ENEMY_STEP_JUMP, 2,
       99},
      {"else it stops and its root motion does not slide it on", {0, 0, 99, 1}, ENEMY_STEP_RUN, still,
       {0, 0, 0.5f, 0}, Draws::kNoJump, ENEMY_STEP_NORMAL, 2, 99},
      {"away from the edge the root motion moves it", {0, 0, 0, 1}, ENEMY_STEP_RUN, still, {0, 0, 0.5f, 0},
       Draws::kNoJump, ENEMY_STEP_RUN, 0, 0.5f},
      {"strafing right stops at once", {0, 0, 99, 1}, ENEMY_STEP_RUNR, still, still, Draws::kBackJump,
       ENEMY_STEP_NORMAL, 0, 99},
      {"strafing left stops at once", {0, 0, 99, 1}, ENEMY_STEP_RUNL, still, still, Draws::kBackJump,
       ENEMY_STEP_NORMAL, 0, 99},
      {"a move along -x is checked along the facing", {0, 0, 99, 1}, ENEMY_STEP_RUNL, {-0.5f, 0, 0, 0}, still,
       Draws::kBackJump, ENEMY_STEP_NORMAL, 0, 99},
      {"a move along +x is checked along the move", {0, 0, 99, 1}, ENEMY_STEP_RUN, {0.5f, 0, 0, 0}, still,
       Draws::kBackJump, ENEMY_STEP_RUN, 0, 99},
      {"a burning floor ahead is a ledge", {0, 0, 40, 1}, ENEMY_STEP_RUN, still, still, Draws::kNoJump,
       ENEMY_STEP_NORMAL, 2, 40},
      {"another damage floor ahead is not", {45, 0, 49, 1}, ENEMY_STEP_RUN, still, still, Draws::kNoJump,
       ENEMY_STEP_RUN, 0, 49},
      {"idling at the edge checks nothing", {0, 0, 99, 1}, ENEMY_STEP_NORMAL, still, still, Draws::kBackJump,
       ENEMY_STEP_NORMAL, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int skip = SkipFor(c.draws);
    ASSERT_GE(skip, 0);
    ee::ResetRand();
    ConsoleRand model;
    for (int i = 0; i < skip; ++i) {
      ee::Rand();
      model.Next();
    }
    e->Pose(c.at, c.step, c.velocity, c.motion);
    e->MainOut();
    EXPECT_EQ(e->GetActionStep(), c.want);
    for (int i = 0; i < c.used; ++i) model.Next();
    EXPECT_EQ(ee::Rand(), model.Next()) << "draws taken";
    EXPECT_NEAR(e->GetPosition()->z, c.movedZ, 1e-4f);
  }
}

}  // namespace
}  // namespace enemytest
