// The flying CEc103 (type 103): it floats, steers and answers the player like the flying family,
// and adds its own moves by range, a shot from a model node aimed only up or down at the player
// (CEc103Bullet), a close strike and a dive.
#pragma once
#include "game/enemies/enemy_fly_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;

// Words of its performance record (word n at byte 4n).
enum Ec103Word : int {
  EC103_SIDE_STOP_FAR = 20,
  EC103_RUN_FROM_IDLE_FAR = 21,
  EC103_LEFT_FAR = 22,
  EC103_SHOT = 23,
  EC103_RUN_FAR = 25,
  EC103_SIDE_STOP_NEAR = 26,
  EC103_SIDE_NEAR = 27,
  EC103_RUN_NEAR = 28,
  EC103_STRIKE = 29,
  EC103_DIVE = 30,
  EC103_LOST = 33,
  EC103_SHOT_SPEED = 58,
  EC103_SHOT_LIFE = 59,
};
inline constexpr EnemyActionStep EC103_STEP_SHOT = ENEMY_STEP_ATTACK00;
inline constexpr EnemyActionStep EC103_STEP_STRIKE = EnemyActionStep{15};
inline constexpr EnemyActionStep EC103_STEP_DIVE = EnemyActionStep{16};

class CEc103 : public CEnemyFlyBase {
 public:
  CEc103(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc103() override = default;

  void Main() override;
  void GetHitPosition(KdPoint* out) override { CObjectBase::GetHitPosition(out); }

  // The choices of the idle step and of the side steps by the range state.
  void ThinkIdle();
  void ThinkSideStep();
  s32 Word(int n) const { return PerformanceInt(4u * static_cast<u32>(n)); }
  f32 WordFloat(int n) const { return PerformanceFloat(4u * static_cast<u32>(n)); }
};

class CEc103Animation : public CEnemyAnimationFlyBase {
 public:
  CEc103Animation(CEnemyBase* enemy, SMotionData* table);

  int RUN(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  void _callAppearSoundStart() override;
  void _callEscapeSoundStart() override;
  void MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) override;

 private:
  CEc103* _ec_owner;
};

class CEc103Bullet : public CEnemyBulletBase {
 public:
  CEc103Bullet(CEnemyBase* owner, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
  ~CEc103Bullet() override;
  void _callObjectAndCollisionHit() override {}

 private:
  u32 _ec_effect = 0;
};

TlTask* CreateEc103(const EnemyCreateArgs& args);
