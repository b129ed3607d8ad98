// CEnemyQuovaBase and CEnemyAnimationQuovaBase: the shared base of the agile ground enemies. The
// enemy reacts to the player's actions by dodging, guarding or attacking, refuses to run off a
// ledge or onto a burning floor (it jumps or stops instead), splashes through water ground, and
// has its own idle, jump, back-jump, landing and dodge states.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

class CEnemyQuovaBase : public CEnemyBase {
 public:
  CEnemyQuovaBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int variant,
                  int appearId, int startWait);
  ~CEnemyQuovaBase() override = default;

  void Main() override;
  // The ledge check ahead of a run or strafe, then the enemy's movement.
  void MainOut() override;

  // Virtual operations added after those of the enemy base, in slot order. The sections are null
  // when the record is shorter.
  virtual u8* GetReactData();
  virtual u8* GetPeculiarityData();
  virtual void MainControlReactionPlayer();
};

class CEnemyAnimationQuovaBase : public CEnemyAnimationBase {
 public:
  CEnemyAnimationQuovaBase(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int JUMP(int message, int param) override;
  int JUMP2(int message, int param) override;
  int LANDING(int message, int param) override;
  int AVOID(int message, int param) override;

 protected:
  // The jumps: take-off at mark 0 with the forward factor, the push after it, the landing.
  int _jump(int message, f32 forward, f32 push, int attack);

  CEnemyQuovaBase* _aq_enemy;
  s32 _aq_takeOff = 0;
  s32 _aq_landingSound = 0;
};
