// The dashing flyer CEc218 (type 218) and the flying types 216 and 219 to 223 built on it: a
// flying enemy that hovers above the player, strafes, closes in and dashes in a random direction,
// and attacks with a light shot (CEc218Bullet), a body strike and a heavy shot (CEc220Bullet) that
// shakes the camera where it lands.
#pragma once
#include "game/enemies/enemy_fly_base.h"
#include "game/enemies/fly_bullet.h"

struct EnemyCreateArgs;
class TlTask;

class CEc218 : public CEnemyFlyBase {
 public:
  CEc218(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc218() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  // The hit node's position plus (0, half the height, a quarter of the radius) in its frame.
  void GetHitPosition(KdPoint* out) override;
  // A landed blow: the strike's spark ahead of and above the enemy.
  void _callFunctionHitEffect(SCollisionData* data) override;
  // The light shot and the body strike start only facing the target at the hovering height.
  void SetActionStep(EnemyActionStep step) override;
};

class CEc216 : public CEc218 {
 public:
  using CEc218::CEc218;
  ~CEc216() override = default;
};
class CEc219 : public CEc218 {
 public:
  using CEc218::CEc218;
  ~CEc219() override = default;
};
class CEc220 : public CEc218 {
 public:
  using CEc218::CEc218;
  ~CEc220() override = default;
};
// The object base's hit position: the hit node itself.
class CEc221 : public CEc218 {
 public:
  using CEc218::CEc218;
  ~CEc221() override = default;
  void GetHitPosition(KdPoint* out) override { CObjectBase::GetHitPosition(out); }
};
class CEc222 : public CEc218 {
 public:
  using CEc218::CEc218;
  ~CEc222() override = default;
  // The hit node moved 2.0 along its own X axis.
  void GetHitPosition(KdPoint* out) override;
};
class CEc223 : public CEc218 {
 public:
  using CEc218::CEc218;
  ~CEc223() override = default;
  void GetHitPosition(KdPoint* out) override { CObjectBase::GetHitPosition(out); }
};

class CEc218Animation : public CEnemyAnimationFlyBase {
 public:
  CEc218Animation(CEnemyBase* enemy, SMotionData* table);

  int DASH(int message, int param) override;
  int ATTACK01(int message, int param) override;
  void _callAppearEffectStart() override;
  void _callAppearSoundStart() override;
  void _callEscapeSoundStart() override;
  // A heavy bullet while the heavy shot's row plays, else a light one.
  void MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) override;

  s32 GetDashFrames() const { return _ec_dashFrames; }
  const KdVector* GetDashVelocity() const { return &_ec_dashVelocity; }

 private:
  CEnemyBase* _ec_owner;
  s32 _ec_dashFrames = 0;
  KdVector _ec_dashVelocity{0.0f, 0.0f, 0.0f, 0.0f};
};

// The light bullet: its flight effect and launch sound; a spark and a sound where it ends.
class CEc218Bullet : public CFlyBulletBase {
 public:
  CEc218Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
};

// The heavy bullet: its flight effect; where it ends, a spark and a camera shake.
class CEc220Bullet : public CFlyBulletBase {
 public:
  CEc220Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
};

TlTask* CreateEc216(const EnemyCreateArgs& args);
TlTask* CreateEc218(const EnemyCreateArgs& args);
TlTask* CreateEc219(const EnemyCreateArgs& args);
TlTask* CreateEc220(const EnemyCreateArgs& args);
TlTask* CreateEc221(const EnemyCreateArgs& args);
TlTask* CreateEc222(const EnemyCreateArgs& args);
TlTask* CreateEc223(const EnemyCreateArgs& args);
