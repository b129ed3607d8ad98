// The warping fire boss CEc440 (type 440): it turns to the player, fires three straight fire shots
// or a homing shot that explodes, strikes at close range, defends or dodges slashes and shots,
// warps into the ground and out at one of six places, taunts once, speaks voice lines, calls an
// enemy set in while it idles and withdraws another at its death.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;
class DrawBossGauge;

inline constexpr int EC440_WARP_PLACES = 6;
inline constexpr int EC440_ACTIONS = 4;
inline constexpr int EC440_RATE_ROWS = 3;
inline constexpr int EC440_SHOTS = 3;

// The six warp destinations.
extern const KdPoint e440_pos_tbl[EC440_WARP_PLACES];
// The action-rate row of each range state 0 to 4.
extern const s8 ec440_range2length[5];
// The action steps of the four actions.
extern const s8 ec440_action_step[EC440_ACTIONS];
// The sound of each straight shot (-1: none).
extern const int ec440_shot_sound[EC440_SHOTS];

class CEc440 : public CEnemyBase {
 public:
  CEc440(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc440() override = default;

  void Main() override;
  void MainOut() override { CEnemyBase::MainOut(); }
  void Draw() override { CEnemyBase::Draw(); }
  // A blow of the first kind its guard stopped: the counter strike.
  void _callFunctionFlick(SPowerData* power, AngleCross cross) override;
  void _callFunctionFlickSound(SPowerData* power, AngleCross cross) override;

  void SetActionStepAvoid(int n);
  s16 GetAvoidVariant() const { return _ec_avoid; }
  s16 GetTauntState() const { return _ec_tauntState; }
  void SetTauntState(s16 s) { _ec_tauntState = s; }
  void SetTauntDelay(s16 d) { _ec_tauntDelay = d; }
  int GetCallInDue() const { return _ec_callDue; }
  void ClearCallInDue() { _ec_callDue = 0; }
  DrawBossGauge* GetBossGauge() const { return _ec_gauge; }
  // The cumulative chance thresholds of the action-rate row (0 to 2), kept per boss.
  const s32* GetActionRate(int row) const { return _ec_actionRate[row]; }
  s32 Word(u32 offset) const { return PerformanceInt(offset); }
  s16 Half(u32 offset) const { return static_cast<s16>(PerformanceInt(offset)); }
  f32 Float(u32 offset) const { return PerformanceFloat(offset); }

 private:
  // The reactions to the player's slash, shot, jump and landing while idling or recoiling.
  void ReactToPlayer();

  DrawBossGauge* _ec_gauge = nullptr;
  s16 _ec_avoid = 0;
  s16 _ec_tauntState = -1;
  s16 _ec_tauntDelay = 0;
  s16 _ec_callCountdown = 0;
  s32 _ec_callDue = 0;
  s32 _ec_actionRate[EC440_RATE_ROWS][EC440_ACTIONS] = {};
};

class CEc440Animation : public CEnemyAnimationBase {
 public:
  CEc440Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int JUMP(int message, int param) override;
  int APPEAR(int message, int param) override;
  int DEFEND(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int ESCAPE(int message, int param) override;
  int LOST(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int PARALYZE(int message, int param) override;

  // During an attack: a warp away from a near slash or a shot, by chance; 1 when it warps.
  int checkReversal();
  // A hit: the attack effect and the voice stopped, the warp delayed.
  void beDamaged();

  s32 GetThinkCountdown() const { return _ec_think; }
  void SetThinkCountdown(s32 n) { _ec_think = n; }
  s32 GetWarpDue() const { return _ec_warpDue; }
  s16 GetWarpDelay() const { return _ec_warpDelay; }
  s16 GetPhase() const { return _ec_phase; }
  s32 GetPlayerDead() const { return _ec_playerDead; }

 private:
  // The attack's leave unless it warped: the think countdown and back to idling.
  void _attackLeave(u32 thinkOffset);
  void _voice(u32 id);

  CEc440* _ec_owner;
  u32 _ec_appearEffect = 0;
  u32 _ec_attackEffect = 0;
  s16 _ec_phase = 0;
  s16 _ec_timer = 0;
  s32 _ec_think = 0;
  s32 _ec_warpDue = 0;
  s16 _ec_warpDelay = 0;
  s16 _ec_shots = 0;
  s32 _ec_lifeAtStart = 0;
  s32 _ec_playerDead = 0;
};

// The fire shot: straight, or homing until its flight time runs out and then exploding in place.
class CEc440Fire : public CEnemyBulletBase {
 public:
  CEc440Fire(CEc440* owner, const KdPoint* at, const KdRotation* rotation, f32 speed, int frames, int power,
             int homing);
  ~CEc440Fire() override;

  void Main() override;
  int CollisionCallHit(SCollisionData* data) override;
  int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) override;
  void _callObjectAndCollisionHit() override;

  int GetExploded() const { return _ef_exploded; }
  u32 GetEffect() const { return _ef_effect; }

 private:
  u32 _ef_effect = 0;
  s32 _ef_homing;
  KdVector _ef_local;
  s32 _ef_countdown;
  s32 _ef_exploded = 0;
  f32 _ef_distance = 0.0f;
  // The owner's explosion row, copied: the shot may outlive its boss.
  SPowerData _ef_explosion;
};

TlTask* CreateEc440(const EnemyCreateArgs& args);
