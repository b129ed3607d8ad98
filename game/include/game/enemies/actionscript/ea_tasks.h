// The tasks that carry a script engine: the script-driven enemy, the script-driven part or bullet,
// and the enemy's animation state machine that feeds the engine's system modes.
#pragma once
#include "game/enemies/actionscript/ea_engine.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

class TlMultiModelData;

// The debug tag of the enemy bullets.
inline constexpr u32 EA_BULLET_TAG = 0x53434542u;

// Requests the animation hands to the engine's system modes.
class EaMa2ATEAnim : public CEnemyAnimationBase {
 public:
  EaMa2ATEAnim(CEnemyBase* enemy, SMotionData* table) : CEnemyAnimationBase(enemy, table) {}

  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int DEAD_WAIT(int message, int param) override;
  int PARALYZE(int message, int param) override;
  int WINPOSE(int message, int param) override;

  s32 request = 0;
  s32 unused = 0;
  s32 dead_triggered = 0;
  s32 dead_allowed = 0;
  s32 winpose_done = 0;
  s32 dead_wait_done = 0;
};

class EaMa3ATaskEnemy : public CEnemyBase {
 public:
  EaMa3ATaskEnemy(int parent_id, int node, int engine_id, const char* name, int resource, TlMultiModelData* data,
                  EaMa2ATEngine* parent, int value1, int value2, int value3);
  ~EaMa3ATaskEnemy() override;

  void Main() override;
  void MainOut() override;
  void Draw() override;
  void UpdateMatrix() override;
  int CollisionCallHit(SCollisionData* data) override;
  int CollisionCallDamage(SCollisionData* data) override;
  int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) override;
  void GetHitPosition(KdPoint* out) override;
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void _callFunctionDamageEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;

  EaMa2ATEngine* Engine() { return &engine_; }
  // The engine's hold on the enemy's protected parts.
  void SetEngineAnimation(CAnimationBase* a) { SetAnimation(a); }
  SPowerData* PowerTable() const { return _em_power; }
  void SetDamageRate(f32 r) { _tb_damageRateBase = r; }
  void SetEndWin(int v) { _tb_endWinAction = v; }

 private:
  EaMa2ATEngine engine_;
};

class EaMa3ATaskBullet : public CObjectBase {
 public:
  // The object id and the two values are not read.
  EaMa3ATaskBullet(int parent_id, int node, int engine_id, const char* name, int resource, TlMultiModelData* data,
                   EaMa2ATEngine* parent, TlTask* parent_task, u32 object_id, int value1, int value2);
  ~EaMa3ATaskBullet() override;

  void Main() override;
  void MainOut() override;
  void Draw() override;
  void UpdateMatrix() override;
  int CollisionCallHit(SCollisionData* data) override;
  int CollisionCallDamage(SCollisionData* data) override;
  int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) override;
  void GetHitPosition(KdPoint* out) override;

  // The motion playback of parts and bullets in place of the object's own.
  void PatchMain();
  EaMa2ATEngine* Engine() { return &engine_; }
  s32 Landed() const { return landed_; }

 private:
  void _initialize();

  EaMa2ATEngine engine_;
  s32 landed_ = 0;
};

// The factory's entry points into the engine (installed with the boot task).
void EaInstallScriptCreators();
