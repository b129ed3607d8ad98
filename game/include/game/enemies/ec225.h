// The hovering CEc225 (type 225): it flies without gravity or map collision, turns toward its
// target, drifts toward it or wanders off at half speed, shoots when it faces the player exactly,
// charges at double speed near the floor and may blow itself up after a charge that hit
// (CEc225Bullet, CEc225Bomb).
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;

// Byte offsets of its performance record; the chances come three times, by chance column.
enum Ec225Offset : u32 {
  EC225_TURN = 48,
  EC225_RUN = 140,
  EC225_WANDER = 144,
  EC225_CHARGE = 148,
  EC225_BLAST = 152,
  EC225_SHOT = 156,
  EC225_SHOT_SPEED = 200,
  EC225_SHOT_LIFE = 204,
  EC225_BLAST_DELAY = 208,
};
inline constexpr EnemyActionStep EC225_STEP_SHOT = ENEMY_STEP_ATTACK00;
inline constexpr EnemyActionStep EC225_STEP_CHARGE = EnemyActionStep{15};
inline constexpr EnemyActionStep EC225_STEP_BLAST = EnemyActionStep{16};

class CEc225 : public CEnemyBase {
 public:
  CEc225(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc225() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawShadow() override;

  // A chance word of the current column.
  s32 Chance(u32 offset) const { return PerformanceInt(offset + 4u * static_cast<u32>(_ec_column)); }
  s32 GetChanceColumn() const { return _ec_column; }
  u32* GetAttackEffect() { return &_ec_effect; }
  // The map-collision flag alone, without the ground reset of SetCollision.
  void SetMapCollisionFlag(int on) { _ob_mapCollision = on; }

 private:
  u32 _ec_effect = 0;
  s32 _ec_column = 10;
};

class CEc225Animation : public CEnemyAnimationBase {
 public:
  CEc225Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int DEAD(int message, int param) override { return CEnemyAnimationBase::DEAD(message, param); }
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int PARALYZE(int message, int param) override;

  s32 GetCounter() const { return _ec_counter; }
  s32 GetWanderYaw() const { return _ec_wanderYaw; }

 private:
  // The end of a drift: idle again at full motion speed.
  int _driftEnd();

  CEc225* _ec_owner;
  s32 _ec_counter = 0;
  s32 _ec_wanderYaw = 0;
  alignas(16) f32 _ec_blastMatrix[16] = {};
};

class CEc225Bullet : public CEnemyBulletBase {
 public:
  CEc225Bullet(CEc225* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
  ~CEc225Bullet() override;
  void _callObjectAndCollisionHit() override;

 private:
  u32 _ec_effect = 0;
};

class CEc225Bomb : public CEnemyBulletBase {
 public:
  CEc225Bomb(CEc225* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
  ~CEc225Bomb() override = default;
};

TlTask* CreateEc225(const EnemyCreateArgs& args);
