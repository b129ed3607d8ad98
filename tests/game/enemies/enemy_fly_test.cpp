// The flying enemy base: the height band around the player or the start height, the reactions
// only face to face, and the bullet state that fires once per play of its motion.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "../objects/enemy_fixture.h"
#include "ee/rand.h"
#include "game/enemies/enemy_fly_base.h"
#include "game/objects/player_after_image.h"

namespace enemytest {
namespace {

using R = fixture::EnemyPerformanceRecord;
// Words of the reaction section and the class section.
constexpr u32 React(int word) { return R::kReaction + 4 * static_cast<u32>(word); }
constexpr u32 Class(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }

struct Bullet {
  KdPoint at;
  KdRotation rotation;
  f32 speed;
  int life;
};

class TestFlyAnimation : public CEnemyAnimationFlyBase {
 public:
  using CEnemyAnimationFlyBase::CEnemyAnimationFlyBase;
  void MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) override {
    bullets.push_back({*at, *rotation, speed, life});
  }
  std::vector<Bullet> bullets;
};

class TestFlyer : public CEnemyFlyBase {
 public:
  TestFlyer(const KdPoint* at, const KdRotation* r, TlMultiModelData* data)
      : CEnemyFlyBase(at, r, data, 0, 0, 1) {
    SetAnimation(new TestFlyAnimation(this, GetMotionTable()));
  }
  void Main() override {
    CEnemyFlyBase::Main();
    if (GetActionStep() == ENEMY_STEP_KILLED) SetActionStep(ENEMY_STEP_REMOVE);
  }
  TestFlyAnimation* Animation() const { return static_cast<TestFlyAnimation*>(GetAnimation()); }
  // The geometry the reactions look at, as the frame step would leave it.
  void Seen(EnemyRangeState range, s32 toPlayerYaw, s32 fromPlayerYaw) {
    _em_range = range;
    _tb_rotToPlayerDiff.Set(0, toPlayerYaw, 0);
    _tb_rotFromPlayerDiff.Set(0, fromPlayerYaw, 0);
  }
  void SetY(f32 y) { _ob_position.y = y; }
  void SetTarget(CObjectBase* target) { _em_target = target; }
};

// The player's flags of what it has just done, cleared as its frame step clears them.
struct PlayerFlags : CPlayer {
  static void Clear(CPlayer* p) { (p->*(&PlayerFlags::MainControlResetStatus))(); }
};
inline void ClearPlayerFlags(CPlayer* p) { PlayerFlags::Clear(p); }

class Flyers : public EnemyStage {
 protected:
  // A flyer package: band half-width 1, the given height word, no spreads.
  TlMultiModelData* Package(f32 height, const std::function<void(R&)>& edit = nullptr) {
    fixture::EnemyPackage p;
    for (auto& d : p.difficulty) {
      R& r = d[0].performance;
      r.Float(Class(15), height);
      r.Float(Class(17), 1.0f);
      r.Float(Class(18), 0.25f);
      r.Float(Class(20), 0.5f);
      r.Float(Class(23), 2.5f);
      r.Float(Class(24), 45.9f);
      if (edit) edit(r);
    }
    return LoadEnemy(p);
  }
  TestFlyer* Flyer(TlMultiModelData* data, KdPoint at = {0, 10, 10, 1}) {
    EXPECT_EQ(CEnemyBase::CheckPerformanceData(data, 0), 1);
    const KdRotation r{0, 0, 0};
    return new TestFlyer(&at, &r, data);
  }
};

TEST_F(Flyers, HeightZeroKeepsTheBandAroundTheStartWhateverThePlayerDoes) {
  CPlayer* player = Make();
  TestFlyer* e = Flyer(Package(0.0f));
  EXPECT_EQ(e->GetKeepStartHeight(), 1);
  EXPECT_EQ(e->GetGravity(), 0);
  EXPECT_EQ(e->GetDrag(), 0);
  struct Case {
    f32 playerY, enemyY;
    f32 direction;
    int inBand;
  } cases[] = {
      // Start height 10, half-width 1: above 11 sinks, below 9 climbs.
      {0, 12, -1, 0}, {50, 12, -1, 0}, {-50, 8, 1, 0}, {50, 8, 1, 0}, {-50, 10.5f, 1, 1}, {50, 11, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.playerY << " enemy " << c.enemyY);
    player->GetPosition()->y = c.playerY;
    e->SetY(c.enemyY);
    e->MainControlFloat();
    EXPECT_EQ(e->GetFloatDirection(), c.direction);
    EXPECT_EQ(e->GetFloatInBand(), c.inBand);
  }
}

TEST_F(Flyers, AHeightWordHoversOverThePlayerAndTheBandKeepsTheLastDirection) {
  CPlayer* player = Make();
  TestFlyer* e = Flyer(Package(3.0f));
  EXPECT_EQ(e->GetKeepStartHeight(), 0);
  EXPECT_EQ(e->GetFloatOffset(), 3.0f);
  player->GetPosition()->y = 20.0f;  // the band is 22 to 24
  const struct {
    f32 enemyY, direction;
    int inBand;
  } steps[] = {{10, 1, 0}, {22.5f, 1, 1}, {30, -1, 0}, {23.5f, -1, 1}, {22, -1, 1}, {21.9f, 1, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.enemyY);
    e->SetY(s.enemyY);
    e->MainControlFloat();
    EXPECT_EQ(e->GetFloatDirection(), s.direction);
    EXPECT_EQ(e->GetFloatInBand(), s.inBand);
  }
}

TEST_F(Flyers, HoveringClimbsOrSinksTowardTheBand) {
  Make();
  TestFlyer* e = Flyer(Package(0.0f), {0, 10, 10, 1});
  ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() == ANIM_ID_IDLE; }, 100));
  // Above the band (9 to 11 around the start) it turns to sinking within a frame and keeps on.
  e->SetY(14.0f);
  e->GetVelocity()->y = 0.0f;
  for (int i = 0; i < 2; ++i) run_->Frame();
  f32 last = e->GetPosition()->y;
  for (int i = 0; i < 4; ++i) {
    run_->Frame();
    EXPECT_LT(e->GetPosition()->y, last) << i;
    last = e->GetPosition()->y;
  }
  EXPECT_EQ(e->GetFloatDirection(), -1.0f);
  EXPECT_LT(last, 14.0f);
}

TEST_F(Flyers, ReactionsFireOnlyFaceToFace) {
  CPlayer* player = Make();
  TestFlyer* e = Flyer(Package(0.0f, [](R& r) {
    r.Int(React(0), 100);  // dash on a slash in range 1
    r.Int(React(6), 0);
    r.Int(React(1), 100);  // dash on a shot
    r.Int(React(10), 100);  // attack when the dash ends
  }));
  struct Case {
    const char* what;
    EnemyActionStep step;
    EnemyRangeState range;
    s32 toPlayer, fromPlayer;
    void (CPlayer::*flag)();
    EnemyActionStep want;
  } cases[] = {
      {"slash in range 1", ENEMY_STEP_NORMAL, 1, 0, 0, &CPlayer::SetJustSlash, ENEMY_STEP_DASH},
      {"slash in range 2 is not a dash", ENEMY_STEP_NORMAL, 2, 0, 0, &CPlayer::SetJustSlash, ENEMY_STEP_NORMAL},
      {"shot in range 3", ENEMY_STEP_RUN, 3, 0, 0, &CPlayer::SetJustShot, ENEMY_STEP_DASH},
      {"dash end attacks", ENEMY_STEP_RUNL, 4, 0, 0, &CPlayer::SetJustDashEnd, ENEMY_STEP_ATTACK00},
      {"player behind the enemy", ENEMY_STEP_NORMAL, 1, 20000, 0, &CPlayer::SetJustShot, ENEMY_STEP_NORMAL},
      {"enemy behind the player", ENEMY_STEP_NORMAL, 1, 0, -30000, &CPlayer::SetJustShot, ENEMY_STEP_NORMAL},
      {"player to the side", ENEMY_STEP_NORMAL, 1, 0, 9000, &CPlayer::SetJustShot, ENEMY_STEP_NORMAL},
      {"out of every range", ENEMY_STEP_NORMAL, 0, 0, 0, &CPlayer::SetJustShot, ENEMY_STEP_NORMAL},
      {"busy attacking", ENEMY_STEP_ATTACK00, 1, 0, 0, &CPlayer::SetJustShot, ENEMY_STEP_ATTACK00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearPlayerFlags(player);
    (player->*c.flag)();
    e->SetActionStepCompel(c.step);
    e->Seen(c.range, c.toPlayer, c.fromPlayer);
    e->MainControlReactionPlayer();
    EXPECT_EQ(e->GetActionStep(), c.want);
  }
}

// The bullet state fires once per play; a motion rate of 7 steps the frame 0, 7, 14 ... past the
// mark at 5.
TEST_F(Flyers, TheShotFiresOneBulletPerPlayEvenWhenAFrameJumpsPastTheMark) {
  Make();
  fixture::EnemyPackage p;
  for (auto& d : p.difficulty) {
    R& r = d[0].performance;
    r.Float(Class(17), 1.0f);
    r.Float(Class(23), 2.5f);
    r.Float(Class(24), 45.9f);
    d[0].motions[14].rate = 7.0f;
    d[0].motions[14].mark[0] = 5;
  }
  TestFlyer* e = Flyer(LoadEnemy(p), {0, 10, 10, 1});
  ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() == ANIM_ID_IDLE; }, 100));
  for (size_t play = 1; play <= 2; ++play) {
    SCOPED_TRACE(play);
    e->SetActionStep(ENEMY_STEP_ATTACK00);
    ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() == ANIM_ID_ATTACK00; }, 10));
    ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() != ANIM_ID_ATTACK00; }, 60));
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    ASSERT_EQ(e->Animation()->bullets.size(), play);
  }
  const Bullet& b = e->Animation()->bullets.back();
  EXPECT_EQ(b.speed, 2.5f);
  EXPECT_EQ(b.life, 45);
  EXPECT_EQ(b.rotation.y, e->GetRotation()->y);
}

// The package check passes a record of 80 bytes: the sections past it read as 0, not past the data.
TEST_F(Flyers, ARecordEndingBeforeItsSectionsReadsThemAsZero) {
  fixture::EnemyPackage p;
  for (auto& d : p.difficulty) {
    d[0].performance.Float(Class(15), 7.0f);
    d[0].performance.Float(Class(17), 2.0f);
    d[0].performance_size = R::kReaction;
  }
  TestFlyer* e = Flyer(LoadEnemy(p));
  EXPECT_EQ(e->GetReactData(), nullptr);
  EXPECT_EQ(e->GetPeculiarityData(), nullptr);
  EXPECT_EQ(e->GetFloatOffset(), 0.0f);
  EXPECT_EQ(e->GetFloatHalfWidth(), 0.0f);
  EXPECT_EQ(e->GetKeepStartHeight(), 1);
  TestFlyer* whole = Flyer(Package(7.0f));
  ASSERT_NE(whole->GetPeculiarityData(), nullptr);
  f32 height = 0.0f;
  std::memcpy(&height, whole->GetPeculiarityData() + 4 * 15, sizeof height);
  EXPECT_EQ(height, 7.0f);
}

// Moving states push in the enemy's own frame while their step holds: the run only toward a target
// within an angle but beyond its distance (range state 4), strafes always; each also hovers.
TEST_F(Flyers, RunAndStrafesPushInTheEnemysFrameWhileTheirStepHolds) {
  TestFlyer* e = Flyer(Package(0.0f));  // move speed 0.5, vertical speed 0.25 climbing
  CEnemyAnimationFlyBase* a = e->Animation();
  struct Case {
    const char* what;
    int (CEnemyAnimationFlyBase::*state)(int, int);
    EnemyActionStep step;
    EnemyRangeState range;
    KdVector push;
    int answer;
  } cases[] = {
      {"run toward a target beyond reach", &CEnemyAnimationFlyBase::RUN, ENEMY_STEP_RUN, 4,
       {0, 0.25f, 0.5f, 0}, ANIM_RET_CONTINUE},
      {"run with the target in reach only hovers", &CEnemyAnimationFlyBase::RUN, ENEMY_STEP_RUN, 1,
       {0, 0.25f, 0, 0}, ANIM_RET_CONTINUE},
      {"run ends when the step changes", &CEnemyAnimationFlyBase::RUN, ENEMY_STEP_NORMAL, 4,
       {0, 0.25f, 0.5f, 0}, ANIM_RET_END},
      {"strafe right", &CEnemyAnimationFlyBase::RUNR, ENEMY_STEP_RUNR, 0, {0.5f, 0.25f, 0, 0},
       ANIM_RET_CONTINUE},
      {"strafe left", &CEnemyAnimationFlyBase::RUNL, ENEMY_STEP_RUNL, 2, {-0.5f, 0.25f, 0, 0},
       ANIM_RET_CONTINUE},
      {"strafe ends when the step changes", &CEnemyAnimationFlyBase::RUNL, ENEMY_STEP_ATTACK00, 2,
       {-0.5f, 0.25f, 0, 0}, ANIM_RET_END},
      {"idle hovers", &CEnemyAnimationFlyBase::IDLE, ENEMY_STEP_NORMAL, 0, {0, 0.25f, 0, 0},
       ANIM_RET_CONTINUE},
      {"idle ends when the step changes", &CEnemyAnimationFlyBase::IDLE, ENEMY_STEP_RUN, 0,
       {0, 0.25f, 0, 0}, ANIM_RET_END},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->SetActionStepCompel(c.step);
    e->Seen(c.range, 0, 0);
    e->SetVel(0.0f, 0.0f, 0.0f);
    EXPECT_EQ((a->*c.state)(ANIM_MSG_FRAME, 0), c.answer);
    EXPECT_NEAR(e->GetVelocity()->x, c.push.x, 1e-6f);
    EXPECT_NEAR(e->GetVelocity()->y, c.push.y, 1e-6f);
    EXPECT_NEAR(e->GetVelocity()->z, c.push.z, 1e-6f);
  }
}

// After its blow the flyer may give up on a target that was only an after-image.
TEST_F(Flyers, AfterABlowAtAnAfterImageItMayGiveUp) {
  CPlayer* player = Make();
  auto* image = new CPlayerAfterImage(player, STICKDIFF_FRONT, 60);
  struct Case {
    const char* what;
    bool atImage;
    s32 chance;
    EnemyActionStep want;
  } cases[] = {
      {"the player itself", false, 100, ENEMY_STEP_NORMAL},
      {"an after-image, given up", true, 100, ENEMY_STEP_LOST},
      {"an after-image, kept", true, 0, ENEMY_STEP_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFlyer* e = Flyer(Package(0.0f, [&c](R& r) { r.Int(React(13), c.chance); }));
    e->SetTarget(c.atImage ? static_cast<CObjectBase*>(image) : player);
    e->SetActionStepCompel(EnemyActionStep{15});  // the blow
    EXPECT_EQ(e->Animation()->ATTACK01(ANIM_MSG_MOTION_END, 15), ANIM_RET_CONTINUE);
    EXPECT_EQ(e->GetActionStep(), c.want);
  }
}

}  // namespace
}  // namespace enemytest
