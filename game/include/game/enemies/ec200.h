// The floating gunners CEc200, CEc201 and CEc202 (types 200 to 202): enemies that hover without
// gravity, turn toward the player, close in, back off and strafe by chance, and fight only with
// shots (CEc20XBullet), straight or homing. The variants differ in which shot kinds they fire.
#pragma once
#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/power_data.h"

struct EnemyCreateArgs;
class TlTask;

class CEc200 : public CEnemyBase {
 public:
  CEc200(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc200() override = default;

  void Main() override;
  // The enemy's movement, then the velocity cleared: only a paralysed enemy keeps falling.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  // Appear id 0 starts at once in IDLE; any other plays the appearance.
  void _callFunctionStartWaitEnd() override;

  // Stays put and fires every attackInterval frames.
  virtual void Tactic00Idle();

  void SetVectorEC(f32 x, f32 y, f32 z);
  // The velocity, replaced by (x, y, z) in the enemy's own horizontal frame.
  void AddVectorEC(f32 x, f32 y, f32 z);
  // Aims at the player's hit position lowered by 4.0: gradually (gradual 1) or at once.
  void TurnPlayer(int gradual);
  void SetAttack(int selector);
  void SetAttackRd(int selector, int chance);
  void SetActionStepEc20X(EnemyActionStep step, int force);
  void SetUseHoming(int rangeState);
  // The periodic choice of the moves and the attack by range index 0 to 2.
  void Ec20XSetActionStep(int index);

  f32 GetdSpeed() const { return _ec_moveSpeed; }
  s32 GetUseHoming() const { return _ec_useHoming; }
  f32 GetHomingPower() const { return _ec_homingPower; }
  s32 GetAttackFrame(int i) const { return _ec_attackFrame[i]; }
  s32 GetAttackKind() const { return _ec_attackKind; }
  void SetAttackKind(s32 kind) { _ec_attackKind = kind; }
  s32 GetAttackSelector() const { return _ec_attackSelector; }
  s32 GetIdleTactic() const { return _ec_idleTactic; }
  f32 GetKeepDistance() const { return _ec_keepDistance; }
  s32 GetShotLife() const { return _ec_shotLife; }
  f32 GetShotSpeed() const { return _ec_shotSpeed; }
  f32 GetHomingShotSpeed() const { return _ec_homingShotSpeed; }
  s32 GetAttackTimer() const { return _ec_attackTimer; }
  // Whether the current motion frame passed `value` in this frame's step.
  int FrameReached(f32 value) const;

 protected:
  s32 _ec_attackSelector = 0;
  f32 _ec_moveSpeed;
  s32 _ec_attackTimer;
  s32 _ec_attackInterval;
  s32 _ec_shotLife;
  f32 _ec_shotSpeed;
  f32 _ec_homingShotSpeed;
  s32 _ec_attackTimerSpread;
  s32 _ec_kindAPercent;
  s32 _ec_kindBPercent;
  f32 _ec_homingPower;
  f32 _ec_homingChance[3];
  s32 _ec_useHoming = 0;
  s32 _ec_idleTactic;
  f32 _ec_keepDistance;
  s32 _ec_attackFrame[3] = {23, 23, 23};
  s32 _ec_attackKind = 1;
  s32 _ec_attackChance[3];
  s32 _ec_runChance[3];
  s32 _ec_backChance[3];
  s32 _ec_strafeChance[3];
  s32 _ec_idleChance[3];

 private:
  int _chooseKind(int selector);
  MotionFrameWatch _ec_frames;
  f32 _ec_heightBefore = 0.0f;
};

// Fires shot kinds 1 and 2.
class CEc201 : public CEc200 {
 public:
  CEc201(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc201() override = default;
};

// Fires shot kinds 3 and 2.
class CEc202 : public CEc200 {
 public:
  CEc202(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc202() override = default;
};

class CEc200Animation : public CEnemyAnimationBase {
 public:
  CEc200Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int RUNR(int message, int param) override;
  int RUNL(int message, int param) override;
  int APPEAR(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int PARALYZE(int message, int param) override;

 private:
  // A move state: its motion row, its own step and the velocity of a frame in the enemy's frame.
  int _move(int message, int row, EnemyActionStep own, f32 x, f32 z, bool onlyFar);

  CEc200* _ec_owner;
  KdRotation _ec_aimRotation{};
  s32 _ec_paralyzeLanded = 0;
  s32 _ec_shotAimed = 0;
};

class CEc20XBullet : public CEnemyBulletBase {
 public:
  CEc20XBullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life,
               int powerRow, f32 homingPower);
  ~CEc20XBullet() override;

  void Main() override;
  // Seen only through its effects.
  void Draw() override {}
  void _callKillOrder() override;
  void _callObjectAndCollisionHit() override;
  void _callCheckHit() override;
  // The end of the flight: its sound and effect; a kind 2 shot becomes a blast that stays.
  void CreateHitEffect();

  s32 GetShotKind() const { return _ec_shotKind; }
  int GetLingering() const { return _ec_lingering; }
  f32 GetSpeed() const { return _ec_speed; }

 private:
  u32 _ec_effectHandle = 0;
  s32 _ec_shotKind;
  // The gunner's package, for the blast's shape: the gunner itself may be gone when the shot ends.
  TlMultiModelData* _ec_data;
  s32 _ec_hitEffectDone = 0;
  f32 _ec_homingPower;
  KdPoint _ec_targetPoint{};
  f32 _ec_speed;
  s32 _ec_hitPlayer = 0;
  s32 _ec_lingering = 0;
  SPowerData _ec_blastPower;
  u32 _ec_hitEffectId;
};

TlTask* CreateEc200(const EnemyCreateArgs& args);
TlTask* CreateEc201(const EnemyCreateArgs& args);
TlTask* CreateEc202(const EnemyCreateArgs& args);
