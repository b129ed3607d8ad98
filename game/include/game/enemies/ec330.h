// The hovering flame boss CEc330 (type 330): it floats in a circular arena facing the player,
// circles its centre, fires volleys of small flame shots and a large shot that bursts into a
// lingering blast, answers every wound with a flame blast on a fixed spot, calls in other enemies
// and taunts. Its animation states and both shots live beside it.
#pragma once
#include <vector>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

struct EnemyCreateArgs;
class DrawBossGauge;
class TlTask;

// The yaw to add to `yaw` so that an object at `pos` faces `center`, in -32767..32768; 0 when
// either point is missing.
int calcAngleYDiffToStageCenter(const KdPoint* pos, int yaw, const KdPoint* center);

// Muzzles of the volleys and of the large shot, and their aiming origins, in the boss's frame.
inline constexpr int EC330_VOLLEY_MAX = 4;
extern const KdPoint shot_s_r_dpos_tbl[EC330_VOLLEY_MAX];
extern const KdPoint shot_s_l_dpos_tbl[EC330_VOLLEY_MAX];
extern const KdVector shot_s_dpos_for_calc_rotation;
extern const KdPoint shot_m_dpos;
extern const KdVector shot_m_dpos_for_calc_rotation;

class CEc330Animation;

class CEc330 : public CEnemyBase {
 public:
  CEc330(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc330() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  int CollisionCallHitObject(void*, unsigned int) override { return 0; }
  using CEnemyBase::Damage;
  // A blow that damages it marks the wound the flame blast answers.
  int Damage(KdPoint* at, SPowerData* power) override;
  // The boss casts no shadow.
  void DrawShadow() override {}
  void _callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;

  void Initialize();
  int SetActionStepRandom();
  void MoveCalc();
  void CalcShotRotation(KdRotation* out, const KdVector* offset);
  void CalcShotPosition(KdPoint* out, const KdPoint* offset);
  int GetNbInvoke() const { return _ec_childCount; }
  int CheckHitFlameToPlayer(int power, int shape);

  // Read by the animation and tests.
  const KdPoint* GetStageCenter() const { return &_ec_stageCenter; }
  const KdPoint* GetFlamePosition() const { return &_ec_flamePosition; }
  f32 GetShotRange() const { return _ec_shotRange; }
  f32 GetCircleRadius() const { return _ec_circleRadius; }
  s32 GetVolleyShots() const { return _ec_volleyShots; }
  s32 GetCircleAngle() const { return _ec_circleAngle; }
  int GetWounded() const { return _ec_wounded; }
  DrawBossGauge* GetBossGauge() const { return _ec_bossGauge; }
  void SetEndWinAction(int on) { _tb_endWinAction = on; }
  // A shot of the boss, made with its package, tuning and arena.
  void FireShot(bool large, const KdPoint* muzzle, const KdVector* aim);

 private:
  friend class CEc330Animation;

  KdPoint _ec_stageCenter;
  KdPoint _ec_flamePosition;
  f32 _ec_shotRange;
  f32 _ec_circleRadius;
  s32 _ec_idleFrames, _ec_runFrames, _ec_volleyShots, _ec_volleyInterval, _ec_childCount, _ec_childInterval,
      _ec_tauntInterval, _ec_circleSpeedMax, _ec_attackAngle, _ec_runToIdleRate, _ec_idleToRunRate,
      _ec_attack00Rate, _ec_attack01Rate, _ec_attack02Rate, _ec_makeChildRate;
  s32 _ec_firstLife;
  DrawBossGauge* _ec_bossGauge;
  s32 _ec_leftShotNum, _ec_rightShotNum;
  s32 _ec_leftShotTimer, _ec_rightShotTimer;
  s32 _ec_childTimer, _ec_tauntTimer;
  s32 _ec_circleAngle;
  s32 _ec_blastSound2Played, _ec_blastSound1Played, _ec_blastEffectStarted;
  s32 _ec_wounded;
  s32 _ec_winPoseStarted;
};

class CEc330Animation : public CEnemyAnimationBase {
 public:
  CEc330Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int RUN(int message, int param) override;
  int APPEAR(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int TAUNT(int message, int param) override;
  int WINPOSE(int message, int param) override;
  int MAKE_CHILD(int message, int param) override;

 private:
  // The hover motion with its sound, and the sound again each time the loop wraps.
  void _hoverEnter();
  void _hoverFrame();
  // One side of a volley: fires while the motion is past `mark` and shots are left.
  void _volley(f32 mark, s32* num, s32* timer, const KdPoint* muzzles);

  CEc330* _ec_owner;
  f32 _ec_lastFrame = 0.0f;
  f32 _ec_prevFrame = 0.0f;
};

// The common part of both flame shots: a task under the enemy-bullet root with one attack shape.
// It keeps its own copies of the boss's performance record and power rows, for a shot may outlive
// the boss.
class CEc330ShotBase : public CObjectBase {
 public:
  CEc330ShotBase(TlMultiModelData* data, const KdPoint* pos, const KdRotation* rot, unsigned int objectId,
                 const u8* performance, u32 performanceSize, const SPowerData* powerTable, u32 powerRows,
                 const KdPoint* center, float range);
  ~CEc330ShotBase() override;

  void DrawShadow() override {}

  void CreateCollisionAll(int n);
  void DeleteCollisionAll();
  void SpeedSet(int n);
  void ReqEffectShot(u32 id);
  void StopEffectShot();
  int GoTooFar();
  int CheckHitToPlayer(KdPoint* hitPos, SPowerData* power);
  int CheckCollision(KdPoint* point, KdVector* normal);

  // A word of the record copy; 0 past its end. Row n of the power copy; no attack past it.
  s32 RecordInt(u32 offset) const;
  f32 RecordFloat(u32 offset) const;
  SPowerData* Power(int n);

  int GetState() const { return _sb_state; }
  f32 GetSpeed() const { return _sb_speed; }

 protected:
  // A hit on the player with the power row, the map along the velocity, or the arena left behind.
  int _flightEnds(int power);
  // While flying, the position moves by the velocity.
  void _advance();

  std::vector<u8> _sb_performance;
  std::vector<SPowerData> _sb_power;
  KdPoint _sb_center{0, 0, 0, 1};
  f32 _sb_shotRange;
  f32 _sb_speed = 0.0f;
  s32 _sb_state = 0;
  s32 _sb_blastTimer = 0;
  u32 _sb_effect = 0;
};

// The small flame shot of the volleys.
class CEc330Shot : public CEc330ShotBase {
 public:
  CEc330Shot(TlMultiModelData* data, const KdPoint* pos, const KdRotation* rot, unsigned int objectId,
             const u8* performance, u32 performanceSize, const SPowerData* powerTable, u32 powerRows,
             const KdPoint* center, float range);
  ~CEc330Shot() override = default;
  void Main() override;
  void MainOut() override;
};

// The large flame shot: it bursts into a blast that lingers and hurts once.
class CEc330ShotM : public CEc330ShotBase {
 public:
  CEc330ShotM(TlMultiModelData* data, const KdPoint* pos, const KdRotation* rot, unsigned int objectId,
              const u8* performance, u32 performanceSize, const SPowerData* powerTable, u32 powerRows,
              const KdPoint* center, float range);
  ~CEc330ShotM() override = default;
  void Main() override;
  void MainOut() override;

  s32 GetBlastTimer() const { return _sb_blastTimer; }

 private:
  s32 _sm_blastFrames;
};

TlTask* CreateEc330(const EnemyCreateArgs& args);
