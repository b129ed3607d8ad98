// CEnemyFlyBase and CEnemyAnimationFlyBase: the shared base of the flying enemies. The enemy hovers
// without gravity or drag in a height band above the player (or around its own start height),
// turns to its target, strafes and closes in, reacts to the player's actions by dashing or
// attacking, and has three attack states; the bullet state fires through a hook each flying class
// fills.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

class CEnemyFlyBase : public CEnemyBase {
 public:
  CEnemyFlyBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int variant,
                int appearId, int startWait);
  ~CEnemyFlyBase() override = default;

  void Main() override;

  // Virtual operations added after those of the enemy base, in slot order.
  virtual void MainControlReactionPlayer();
  virtual void MainControlFloat();

  // The reaction and class sections of the enemy's record (null when the record is shorter).
  u8* GetReactData() const;
  u8* GetPeculiarityData() const;

  f32 GetFloatDirection() const { return _ef_direction; }
  int GetFloatInBand() const { return _ef_inBand; }
  f32 GetFloatOffset() const { return _ef_offset; }
  f32 GetFloatHalfWidth() const { return _ef_halfWidth; }
  f32 GetFloatSpeed() const { return _ef_speed; }
  int GetKeepStartHeight() const { return _ef_keepStart; }

 protected:
  f32 _ef_direction = 1.0f;  // +1 climbing, -1 sinking
  s32 _ef_inBand = 0;
  f32 _ef_offset;      // height above the reference
  f32 _ef_halfWidth;   // half-width of the band
  f32 _ef_speed;       // vertical speed
  s32 _ef_keepStart;   // 1: the reference is the start height, not the player
};

class CEnemyAnimationFlyBase : public CEnemyAnimationBase {
 public:
  CEnemyAnimationFlyBase(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int RUN(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int RUNR(int message, int param) override;
  int RUNL(int message, int param) override;

  // Virtual operation added after those of the enemy animation: the flying class makes its bullet
  // here; the base makes none.
  virtual void MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life);

 protected:
  // IDLE, then on frames the push in the enemy's frame while the step holds.
  int _flyMove(int message, f32 x, f32 z, EnemyActionStep step);
  int _shotEnter(int motion, u32 effect);

  CEnemyFlyBase* _af_enemy;
  s32 _af_shot = 0;
  u32 _af_shotEffect = 0;
  s32 _af_hitStart = 0;
  u32 _af_hitEffect = 0;
};
