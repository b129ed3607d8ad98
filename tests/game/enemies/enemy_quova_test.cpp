// The agile enemy base at a ledge: a run toward it jumps back, else forward, else stops without
// sliding on; a strafe always stops; a move whose components do not sum above zero is checked along
// the facing; a burning floor ahead counts as a ledge. The console's random sequence is modelled
// here to find where its draws give each outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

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

// How many draws to spend after power-on so that the next ones satisfy `fits` (given the draws
// from there on); -1 when none of the first 20000 do.
int SkipUntil(const std::function<bool(const s32* next)>& fits) {
  ConsoleRand r;
  std::vector<s32> d;
  for (int i = 0; i < 20002; ++i) d.push_back(r.Next());
  for (size_t k = 0; k + 2 < d.size(); ++k) {
    if (fits(&d[k])) return static_cast<int>(k);
  }
  return -1;
}

enum class Draws { kBackJump, kForwardJump, kNoJump };

int SkipFor(Draws want) {
  return SkipUntil([want](const s32* d) {
    switch (want) {
      case Draws::kBackJump: return Percent(d[0]) <= 50;
      case Draws::kForwardJump: return Percent(d[0]) > 50 && Percent(d[1]) == 1;
      case Draws::kNoJump: return Percent(d[0]) > 50 && Percent(d[1]) > 1;
    }
    return false;
  });
}

// The generator after power-on and `skip` draws.
void SpendDraws(int skip) {
  ee::ResetRand();
  for (int i = 0; i < skip; ++i) ee::Rand();
}

class TestQuova : public CEnemyQuovaBase {
 public:
  TestQuova(const KdPoint* at, const KdRotation* r, TlMultiModelData* data) : CEnemyQuovaBase(at, r, data, 0, 0, 1) {
    SetAnimation(new CEnemyAnimationQuovaBase(this, GetMotionTable()));
  }
  // The enemy standing at `at` in the step, moving by velocity and root motion this frame.
  CEnemyAnimationQuovaBase* Animation() const { return static_cast<CEnemyAnimationQuovaBase*>(GetAnimation()); }
  // The geometry the reactions look at, as the frame step would leave it.
  void Seen(EnemyRangeState range, s32 toPlayerYaw, s32 fromPlayerYaw) {
    _em_range = range;
    _tb_rotToPlayerDiff.Set(0, toPlayerYaw, 0);
    _tb_rotFromPlayerDiff.Set(0, fromPlayerYaw, 0);
  }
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

// The player's flags of what it has just done, cleared as its frame step clears them.
struct PlayerFlags : CPlayer {
  static void Clear(CPlayer* p) { (p->*(&PlayerFlags::MainControlResetStatus))(); }
};

using R = fixture::EnemyPerformanceRecord;
constexpr u32 React(int word) { return R::kReaction + 4 * static_cast<u32>(word); }

class AgileReactions : public EnemyStage {
 protected:
  void TearDown() override {
    ee::ResetRand();
    EnemyStage::TearDown();
  }
  TestQuova* Agile(const std::function<void(R&)>& edit) {
    fixture::EnemyPackage p;
    for (auto& d : p.difficulty) edit(d[0].performance);
    TlMultiModelData* data = LoadEnemy(p);
    EXPECT_EQ(CEnemyBase::CheckPerformanceData(data, 0), 1);
    const KdPoint at{0, 0, 10, 1};
    const KdRotation facing{0, 0, 0};
    return new TestQuova(&at, &facing, data);
  }
};

TEST_F(AgileReactions, AShotIsDodgedOrGuardedAnywhereTheRestOnlyInRangesOneAndTwo) {
  CPlayer* player = Make();
  struct Case {
    const char* what;
    std::vector<std::pair<int, s32>> chances;
    void (CPlayer::*flag)();
    EnemyRangeState range;
    s32 toPlayer;
    EnemyActionStep want;
  } cases[] = {
      {"shot dodged in range 3", {{1, 100}}, &CPlayer::SetJustShot, 3, 0, ENEMY_STEP_AVOID},
      {"a later guard overwrites the dodge", {{1, 100}, {4, 100}}, &CPlayer::SetJustShot, 4, 0, ENEMY_STEP_DEFEND},
      {"slash guarded in range 2", {{3, 100}}, &CPlayer::SetJustSlash, 2, 0, ENEMY_STEP_DEFEND},
      {"slash not dodged in range 3", {{0, 100}}, &CPlayer::SetJustSlash, 3, 0, ENEMY_STEP_RUN},
      {"guard break dodged in range 1", {{2, 100}}, &CPlayer::SetJustGuardBreak, 1, 0, ENEMY_STEP_AVOID},
      {"landing attacked in range 1", {{12, 100}}, &CPlayer::SetJustLanding, 1, 0, ENEMY_STEP_ATTACK00},
      {"landing not attacked in range 4", {{12, 100}}, &CPlayer::SetJustLanding, 4, 0, ENEMY_STEP_RUN},
      {"nothing while the player is behind", {{1, 100}}, &CPlayer::SetJustShot, 1, 30000, ENEMY_STEP_RUN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestQuova* e = Agile([&c](R& r) {
      for (const auto& [word, chance] : c.chances) r.Int(React(word), chance);
    });
    PlayerFlags::Clear(player);
    (player->*c.flag)();
    e->SetActionStepCompel(ENEMY_STEP_RUN);
    e->Seen(c.range, c.toPlayer, 0);
    e->MainControlReactionPlayer();
    EXPECT_EQ(e->GetActionStep(), c.want);
  }
}

TEST_F(AgileReactions, ADodgePicksItsMotionAndCountersOnlyInRangeOne) {
  TestQuova* e = Agile([](R& r) { r.Int(React(14), 1); });  // counter with chance 1 in 2
  CEnemyAnimationQuovaBase* a = e->Animation();
  // Rd(0, 5) = draw mod 6 picks the motion.
  const struct {
    int pick, motion;
  } motions[] = {{0, 19}, {1, 22}, {2, 20}, {3, 20}, {4, 21}, {5, 21}};
  for (const auto& m : motions) {
    SCOPED_TRACE(m.pick);
    const int skip = SkipUntil([&m](const s32* d) { return d[0] % 6 == m.pick; });
    ASSERT_GE(skip, 0);
    SpendDraws(skip);
    a->AVOID(ANIM_MSG_ENTER, 0);
    EXPECT_EQ(a->GetMotionId(), m.motion);
    EXPECT_EQ(e->GetAvoid(), 1);
  }
  // Leaving: the counter's draw Rd(0, 1) = 0 is taken only in range 1.
  const int counter = SkipUntil([](const s32* d) { return d[0] % 2 == 0; });
  ASSERT_GE(counter, 0);
  const struct {
    EnemyRangeState range;
    EnemyActionStep want;
  } leaves[] = {{1, ENEMY_STEP_ATTACK00}, {2, ENEMY_STEP_NORMAL}, {0, ENEMY_STEP_NORMAL}};
  for (const auto& l : leaves) {
    SCOPED_TRACE(static_cast<int>(l.range));
    SpendDraws(counter);
    e->SetActionStepCompel(ENEMY_STEP_AVOID);
    e->Seen(l.range, 0, 0);
    a->AVOID(ANIM_MSG_LEAVE, 0);
    EXPECT_EQ(e->GetActionStep(), l.want);
    EXPECT_EQ(e->GetAvoid(), 0);
  }
}

constexpr u32 Class(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }

// A jump takes off at mark 0 up and forward (back, half as far again, for the back jump), is
// pushed on while in the air, lands, and the landing ends in the idle step.
TEST_F(AgileReactions, JumpsTakeOffAtTheMarkAndLandForwardOrBack) {
  Make();
  struct Case {
    const char* what;
    EnemyActionStep step;
    int handler;
    f32 direction;
  } cases[] = {{"forward jump", ENEMY_STEP_JUMP, 7, 1.0f}, {"back jump", ENEMY_STEP_JUMP2, 8, -1.0f}};
  // The enemy at z 10 turns to the player at the origin as it jumps: forward is toward -z.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::EnemyPackage p;
    for (auto& d : p.difficulty) {
      R& r = d[0].performance;
      r.Int(Class(10), 1000000);  // almost never attacks in the air
      r.Float(Class(15), 1.5f);
      r.Float(Class(16), 0.4f);
      r.Float(Class(17), 0.05f);
      d[0].motions[10].mark[0] = 3;
      // Heavy enough to come down within the motion.
      d[0].object.gravity = 200.0f;
      d[0].object.air_resist = 0.5f;
    }
    TlMultiModelData* data = LoadEnemy(p);
    const KdPoint at{0, 0, 10, 1};
    const KdRotation facing{0, 0, 0};
    auto* e = new TestQuova(&at, &facing, data);
    ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() == ANIM_ID_IDLE; }, 100));
    const f32 startZ = e->GetPosition()->z;
    e->SetActionStep(c.step);
    ASSERT_TRUE(run_->RunUntil([e, &c] { return e->Animation()->GetAnimationId() == c.handler; }, 5));
    // Nothing happens before the mark.
    run_->Frame();
    EXPECT_EQ(e->GetPosition()->z, startZ);
    f32 highest = 0.0f;
    ASSERT_TRUE(run_->RunUntil(
        [e, &highest] {
          highest = std::max(highest, e->GetPosition()->y);
          return e->Animation()->GetAnimationId() == ANIM_ID_LANDING;
        },
        200));
    EXPECT_GT(highest, 1.0f);
    EXPECT_GT((startZ - e->GetPosition()->z) * c.direction, 1.0f);
    ASSERT_TRUE(run_->RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 100));
    e->Kill();
    run_->Frame();
  }
}

}  // namespace
}  // namespace enemytest
