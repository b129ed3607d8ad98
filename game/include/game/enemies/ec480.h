// The calling boss CEc480 (type 480): a stationary boss that never attacks, shows its life on the
// boss gauge and, while it idles or recoils, calls an enemy set into the stage on a timer; its
// death withdraws a set and drops its items.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

struct EnemyCreateArgs;
class TlTask;
class DrawBossGauge;

class CEc480 : public CEnemyBase {
 public:
  CEc480(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc480() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  void GetHitPosition(KdPoint* out) override;
  void _callFunctionDamageEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;

  DrawBossGauge* GetBossGauge() const { return _ec_gauge; }
  s32 GetCallInCountdown() const { return _ec_countdown; }

 private:
  DrawBossGauge* _ec_gauge = nullptr;
  s32 _ec_countdown = 0;
  s32 _ec_switch = 0;
};

class CEc480Animation : public CEnemyAnimationBase {
 public:
  CEc480Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int APPEAR(int message, int param) override;
  // The recoil holds its last frame until the player starts a new motion.
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD(int message, int param) override;

 private:
  CEc480* _ec_owner;
};

TlTask* CreateEc480(const EnemyCreateArgs& args);
