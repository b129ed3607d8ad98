// The knife duellist boss CEc470 (type 470): it answers the player's moves with dodges and
// counter-dashes, picks its attacks by range and by the enemies still alive, dashes unseen while an
// after-image keeps the player's lock, warps around the player between thrusts and throws a
// limited stock of knives. The animation states and the knife live beside it.
#pragma once
#include <array>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class DrawBossGauge;
class TlTask;

// The duellist's own sound records (no record holds 22803; records 3 and 4 are the same).
inline constexpr int EC470_SOUND_NUM = 10;
extern std::array<SSoundData, EC470_SOUND_NUM> _Ec470SoundData;

// Attack tables: row 0 while fewer enemies live than the peculiarity word 21, row 1 from there on.
inline constexpr int EC470_ATK_ROWS = 2;
inline constexpr int EC470_ATK_COLUMNS = 5;
extern const s32 E470_AtkActTblShort[EC470_ATK_ROWS][EC470_ATK_COLUMNS];
extern const s32 E470_AtkActTblMiddle[EC470_ATK_ROWS][EC470_ATK_COLUMNS];

// What the player did that set off the last dodge or counter-dash.
enum Ec470CounterKind : s32 {
  EC470_COUNTER_SLASH = 0,
  EC470_COUNTER_SHOT = 1,
  EC470_COUNTER_GUARD_BREAK = 2,
  EC470_COUNTER_STAB_OR_DASH = 3,
  EC470_COUNTER_DASH_END = 4,
  EC470_COUNTER_JUMP = 5,
  EC470_COUNTER_LANDING = 6,
};

// Movement and dash directions.
enum : s32 { EC470_DIR_FORWARD = 0, EC470_DIR_BACK = 1, EC470_DIR_SIDE_A = 2, EC470_DIR_SIDE_B = 3, EC470_DIR_NONE = 4 };

class CEc470Animation;

class CEc470 : public CEnemyBase {
 public:
  CEc470(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc470() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  // Held on the after-image, 6 above it, while the after-image keeps the player's lock.
  void GetLockOnPosition(KdPoint* out) override;
  void DrawShadow() override;

  // The peculiarity section of the performance record (from byte 80); null when it is shorter.
  u8* GetPeculiarityData();
  s32 PecInt(int index) const { return PerformanceInt(kPeculiarity + 4 * static_cast<u32>(index)); }
  f32 PecFloat(int index) const { return PerformanceFloat(kPeculiarity + 4 * static_cast<u32>(index)); }

  void MainIn();
  void CounterActionCheck();
  int AttackBranch(unsigned int preferKnife);
  int ActtionCheck() const;
  void SetAttackStep(int id);
  void SetAttackId(int id) { _ec_attackId = id; }
  int GetAttackId() const { return _ec_attackId; }
  int GetMoveDir(int avoid);
  int CheckHitWall();
  int GetWarpPos(KdPoint* pos, f32 radius);
  void SetTgtPos(const KdPoint* p);
  void TurnToPos(int instant);
  int TgtPosPassed();

  void InitAfterImage();
  int SetAfterImage(int dir);
  void CheckAfterImage();
  int GetLockState() const { return _ec_lockState; }
  void SetLockState(int s) { _ec_lockState = s; }
  void SetLockPos(const KdPoint* p) { _ec_lockPos = *p; }
  int GetLockNextEnable() const { return _ec_lockNextEnable; }
  void SetLockNextEnable(int on) { _ec_lockNextEnable = on; }
  int GetLockTime() const { return _ec_lockTime; }

  int GetKnifeNum() const { return _ec_knifeNum; }
  void DelKnifeNum(int n) { _ec_knifeNum -= n; }

  // Read by tests and the animation.
  int GetWinState() const { return _ec_winState; }
  void SetWinState(int s) { _ec_winState = s; }
  int GetMoveDirection() const { return _ec_moveDir; }
  void SetMoveDirection(int d) { _ec_moveDir = d; }
  int GetCounterKind() const { return _ec_counterKind; }
  int GetThrustMin() const { return _ec_thrustMin; }
  int GetThrustMax() const { return _ec_thrustMax; }
  int GetLiveEnemies() const { return _ec_liveEnemies; }
  int GetAttackable() const { return _ec_attackable; }
  int GetRangeNear() const { return _ec_rangeNear; }
  int GetRangeMiddle() const { return _ec_rangeMiddle; }
  int GetOutOfRange() const { return _ec_outOfRange; }
  const KdPoint* GetTgtPos() const { return &_ec_tgtPos; }
  DrawBossGauge* GetBossGauge() const { return _ec_bossGauge; }
  void SetEndWinAction(int on) { _tb_endWinAction = on; }

  static constexpr u32 kPeculiarity = 80;

 private:
  friend class CEc470Animation;
  int Wall(int record);

  s32 _ec_airSoundPlayed = 0;
  s32 _ec_winState = 0;
  s32 _ec_airborne = 0;
  s32 _ec_attackNow = 0;
  s32 _ec_startWait = -1;
  s32 _ec_startDelay = 0;
  s32 _ec_knockBackStreak = 0;
  s32 _ec_knockBackTimer = 0;
  s32 _ec_attackable = 0;
  s32 _ec_inPlayerFront = 0;
  s32 _ec_rangeNear = 0;
  s32 _ec_rangeMiddle = 0;
  s32 _ec_rangeFar = 0;
  s32 _ec_outOfRange = 0;
  s32 _ec_angleTooWide = 0;
  s32 _ec_liveEnemies = 0;
  s32 _ec_thrustMin = 4;
  s32 _ec_thrustMax = 7;
  s32 _ec_attackId = 0;
  s32 _ec_moveDir = EC470_DIR_NONE;
  s32 _ec_jumpKind = 2;
  s32 _ec_counterKind = 0;
  u8* _ec_peculiarity = nullptr;
  u32 _ec_afterImageEffect = 0;
  s32 _ec_lockReenable = 0;
  s32 _ec_lockNextEnable = 1;
  s32 _ec_lockState = 0;
  s32 _ec_lockStatePrev = 0;
  s32 _ec_lockTime = 0;
  KdPoint _ec_lockPos{0, 0, 0, 1};
  DrawBossGauge* _ec_bossGauge = nullptr;
  s32 _ec_firstLife = 0;
  s32 _ec_knifeNum = 0;
  KdPoint _ec_tgtPos{0, 0, 0, 1};
  KdVector _ec_tgtVec{0, 0, 0, 0};
};

class CEc470Animation : public CEnemyAnimationBase {
 public:
  CEc470Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int JUMP(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int ATTACK04(int message, int param) override;
  int ATTACK05(int message, int param) override;
  int RUNR(int message, int param) override;
  int RUNL(int message, int param) override;
  int WINPOSE(int message, int param) override;

  f32 _get_real_frame(f32 f) const;
  void _request_motion(int motion, int quiet);
  int _win_accept_check(int commit);
  int _throw_knife();
  int _check_pc_lost();
  void _add_jump_state(f32 up, f32 forward);
  int _jump_process(f32 frame, f32 mark, int kind, int* phase);
  void _idle_process();
  int _start_dash(int dir, int quiet);
  void _dash_process(f32 frame, f32 mark);
  void _end_dash();
  void _knock_back_next(int n);
  int _knock_back_process(int message, int param);
  void _start_thrust();
  void _end_thrust(int resetOpacity);
  void _request_thrust_hit_effect();
  void _attack_massage_end(EnemyActionStep step, int checkLost);

  // Read by tests.
  int GetComboMax() const { return _ec_comboMax; }
  int GetHitCount() const { return _ec_hitCount; }
  int GetWarped() const { return _ec_warped; }
  int GetFading() const { return _ec_fading; }
  f32 GetOpacity() const { return _ec_opacity; }

 private:
  int _strafe470(int message, int param, int right);

  CEc470* _ec_owner;
  s32 _ec_knifeThrown = 0;
  s32 _ec_hitLanded = 0;
  s32 _ec_comboCount = 0;
  s32 _ec_fading = 0;
  s32 _ec_comboMax = 0;
  s32 _ec_hitCount = 0;
  s32 _ec_warped = 0;
  s32 _ec_secondJump = 0;
  s32 _ec_phase = 0;
  u32 _ec_effectHandle = 0;
  // The opacity fed to the constant material while the multi-thrust fades.
  f32 _ec_opacity = 1.0f;
};

// The thrown knife: flies on the enemy bullet rules with attack shape 6 and power row 6.
class CEc470Bullet : public CEnemyBulletBase {
 public:
  CEc470Bullet(CEnemyBase* enemy, const KdPoint* pos, const KdRotation* rot, f32 speed, int life);
  ~CEc470Bullet() override;
  void _callObjectAndCollisionHit() override;

 private:
  u32 _ec_flightEffect = 0;
  u32 _ec_hitEffect = 0;
};

TlTask* CreateEc470(const EnemyCreateArgs& args);
