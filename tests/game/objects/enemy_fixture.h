// Enemies in a running stage: the player stage harness with enemy packages from the package
// writer and a test-only enemy class that makes its collisions and the shared enemy animation, and
// that on step 36 drops its items and asks for removal as every enemy class does. The frame loop
// steps everything.
#pragma once
#include "game/collision/col_link.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/item.h"
#include "player_fixture.h"
#include "support/formats/enemy_package_builder.h"

namespace enemytest {

class TestEnemy : public CEnemyBase {
 public:
  TestEnemy(const KdPoint* at, const KdRotation* r, TlMultiModelData* data, int variant, int appear, int wait)
      : CEnemyBase(at, r, data, variant, appear, wait) {
    if (data->GetExtDataNum() > fixture::EnemyPackageChunks::kAttack) {
      CreateCollision(data->GetExtData(fixture::EnemyPackageChunks::kBody), COL_KIND_BODY, COL_DATA_BODY);
      CreateCollision(data->GetExtData(fixture::EnemyPackageChunks::kWeak), COL_KIND_HIT, COL_DATA_WEAK);
      CreateCollision(data->GetExtData(fixture::EnemyPackageChunks::kAttack), COL_KIND_ATTACK, COL_DATA_ATTACK0);
      ActionCollisionCreated();
    }
    SetAnimation(new CEnemyAnimationBase(this, GetMotionTable()));
  }
  void Main() override {
    CEnemyBase::Main();
    if (GetActionStep() == ENEMY_STEP_KILLED) {
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
    }
  }
  CEnemyAnimationBase* Animation() const { return static_cast<CEnemyAnimationBase*>(GetAnimation()); }
  void SetDamageRateBase(f32 r) { _tb_damageRateBase = r; }
  void SetClassRate(int i, f32 r) { _ob_classRate[i] = r; }
  void SetDefence(int side, f32 r) { _ob_defence.rate[side] = r; }
  // 1 when the slot's collision is switched on.
  int CollisionOn(_COL_DATA slot) const {
    const ColLinkData* l = GetCollisionLink(slot);
    return l && !(l->flags & COL_LINK_DISABLE);
  }
};

class EnemyStage : public playertest::PlayerStage {
 protected:
  void SetUp() override {
    PlayerStage::SetUp();
    SetPlayingGameLevel(1);
    // The ground everyone stands on.
    Quad(COL_KIND_FLOOR, "CGFL", {{-100, 0, -100}, {-100, 0, 100}, {100, 0, -100}, {100, 0, 100}});
  }
  TlMultiModelData* LoadEnemy(const fixture::EnemyPackage& p) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildEnemyPackage(p)));
    packages_.push_back(std::make_unique<TlMultiModelData>());
    EXPECT_EQ(packages_.back()->Load(images_.back()->Data()), 1);
    return packages_.back().get();
  }
  TestEnemy* Enemy(TlMultiModelData* data, KdPoint at = {0, 0, 10, 1}, s32 yaw = 0, int variant = 0, int wait = 1) {
    EXPECT_EQ(CEnemyBase::CheckPerformanceData(data, variant), 1);
    const KdRotation r{0, yaw, 0};
    return new TestEnemy(&at, &r, data, variant, 0, wait);
  }
  // Frames until the enemy stands in its idle state after its appearance.
  void Appear(TestEnemy* e) {
    ASSERT_TRUE(run_->RunUntil([e] { return e->Animation()->GetAnimationId() == ANIM_ID_IDLE; }, 100));
  }
  int ItemCount(ItemType type, int amount = -1) const {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetItemRoot()->GetChild(); t; t = t->GetNext()) {
      auto* item = dynamic_cast<CItemHealBase*>(t);
      if (item && item->GetType() == type && (amount < 0 || item->GetAmount() == amount)) ++n;
    }
    return n;
  }
};

}  // namespace enemytest
