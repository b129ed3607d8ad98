// Enemy bullets: flight without a life limit, a standing bullet met by the player, removal at a
// wall one frame after reaching it, and one removal when the map and the player are met together.
#include <gtest/gtest.h>

#include "enemy_fixture.h"
#include "game/objects/enemy_bullet.h"

namespace enemytest {
namespace {

// A bullet that counts its destructions and the removals it asks for.
class CountedBullet : public CEnemyBulletBase {
 public:
  using CEnemyBulletBase::CEnemyBulletBase;
  ~CountedBullet() override { ++destroyed; }
  void _callKillOrder() override {
    if (GetExpired() || GetObjectHit() || GetMapHit()) ++killOrders;
    CEnemyBulletBase::_callKillOrder();
  }
  static inline int destroyed = 0;
  static inline int killOrders = 0;
};

class Bullets : public EnemyStage {
 protected:
  void SetUp() override {
    EnemyStage::SetUp();
    player_ = Make();
    fixture::EnemyPackage p;
    p.difficulty[0][0].powers[0].life = 10;
    p.difficulty[0][0].powers[0].attribute = ATTACK_ATTRI_BLOW3;
    owner_ = Enemy(LoadEnemy(p), {0, 0, -30, 1});
  }
  CEnemyBulletBase* Fire(KdPoint at, f32 speed, int life) {
    const KdRotation ahead{0, 0, 0};  // toward +z
    return new CEnemyBulletBase(owner_, &at, &ahead, speed, life, fixture::EnemyPackageChunks::kAttack, 0);
  }
  int Count() const {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) ++n;
    return n;
  }
  CPlayer* player_ = nullptr;
  TestEnemy* owner_ = nullptr;
};

TEST_F(Bullets, LifeZeroFliesUntilAWallAndGoesTheFrameAfter) {
  CEnemyBulletBase* b = Fire({0, 3, 20, 1}, 1.0f, 0);
  for (int i = 0; i < 100; ++i) run_->Frame();
  ASSERT_EQ(Count(), 1);
  EXPECT_NEAR(b->GetPosition()->z, 120.0f, 1e-3f);
  WallAcross(125.0f);
  ASSERT_TRUE(run_->RunUntil([b] { return b->GetMapHit() == 1; }, 10));
  // It stands at the wall this frame and is removed in the next.
  EXPECT_EQ(Count(), 1);
  EXPECT_NEAR(b->GetPosition()->z, 125.0f, 1e-3f);
  run_->Frame();
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(player_->GetLife(), 1000);
}

TEST_F(Bullets, AStandingBulletHitsThePlayerWhoWalksIntoIt) {
  CEnemyBulletBase* b = Fire({0, 0, 20, 1}, 0.0f, 0);
  for (int i = 0; i < 5; ++i) run_->Frame();
  ASSERT_EQ(Count(), 1);
  EXPECT_NEAR(b->GetPosition()->z, 20.0f, 1e-6f);
  // The player's shapes follow it in its movement step; the bullet finds it the frame after and
  // goes in the frame of the hit.
  *player_->GetPosition() = KdPoint{0, 0, 20, 1};
  ASSERT_TRUE(run_->RunUntil([this] { return player_->GetLife() != 1000; }, 3));
  EXPECT_EQ(player_->GetLife(), 990);
  EXPECT_EQ(Count(), 0);
}

TEST_F(Bullets, MeetingTheMapAndThePlayerInOneFrameRemovesItOnce) {
  WallAcross(4.0f);
  CountedBullet::destroyed = CountedBullet::killOrders = 0;
  const KdPoint at{0, 3, 1, 1};
  const KdRotation ahead{0, 0, 0};
  new CountedBullet(owner_, &at, &ahead, 5.0f, 0, fixture::EnemyPackageChunks::kAttack, 0);
  run_->Frame();
  // Both met in the frame: one hit on the player, one removal asked for, and it is gone once.
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(CountedBullet::killOrders, 1);
  EXPECT_EQ(CountedBullet::destroyed, 1);
  EXPECT_EQ(player_->GetLife(), 990);
  // Nothing of it is left to be removed, or to hit, again.
  for (int i = 0; i < 3; ++i) run_->Frame();
  EXPECT_EQ(CountedBullet::destroyed, 1);
  EXPECT_EQ(CountedBullet::killOrders, 1);
  EXPECT_EQ(player_->GetLife(), 990);
}

TEST_F(Bullets, ALimitedLifeEnds) {
  Fire({0, 3, 20, 1}, 0.5f, 3);
  run_->Frame();
  run_->Frame();
  EXPECT_EQ(Count(), 1);
  run_->Frame();
  EXPECT_EQ(Count(), 0);
}

}  // namespace
}  // namespace enemytest
