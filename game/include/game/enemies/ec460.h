// The patrolling boss CEc460 (type 460): it runs between two patrol lines, guards against the
// player's shots and blows, strikes with blows and sonic waves at a player on the ground and at
// idle enemies near the ground (never at another of its kind), and calls in reinforcements.
#pragma once
#include <array>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class CPlayer;
class DrawBossGauge;
class TlTask;

// Words of the boss's performance record, by byte offset.
enum Ec460Performance : u32 {
  EC460_GUARD_SHOT = 80,        // percent: guard when the low player shoots or casts
  EC460_GUARD_MELEE = 84,       // percent: guard against a near blow
  EC460_ATTACK_MOVE = 88,       // percent: strike when the low player moves
  EC460_COUNTER = 92,           // percent: a deflected blow turns the guard into a counter
  EC460_BARRAGE = 96,           // percent: the barrage after an attack the player moved in
  EC460_BARRAGE_STEPS = 100,    // s32: schedule steps of the barrage
  EC460_CALL_INTERVAL = 104,    // seconds between reinforcement calls
  EC460_TAUNT_INTERVAL = 108,   // seconds before a taunt may come again
  EC460_TAUNT_CHANCE = 112,     // percent
  EC460_WAVE_LIFE = 116,        // frames
  EC460_BREAK_OUT = 132,        // percent: leave a knock-back when the player starts a motion
  EC460_IDLE_PERIOD = 136,      // frames
  EC460_DASH_STOP = 140,        // percent: stop at the end of a dash loop
  EC460_GUARD_TIME = 144,       // frames of a guard without counter
  EC460_DASH_START = 148,       // percent: dash at the end of an idle loop
  EC460_PATROL_MIN_X = 200,     // f32
  EC460_PATROL_A_Z = 204,       // f32
  EC460_PATROL_MAX_X = 208,     // f32
  EC460_PATROL_B_Z = 212,       // f32
  EC460_WAVE_SPEED = 216,       // f32, units per frame
  EC460_PERFORMANCE_SIZE = 220,
};

// Its object id: blows and waves spare every character of this id.
inline constexpr u32 EC460_OBJECT_ID = 1460000;
// The highest a player (or an enemy) may stand to count as low.
inline constexpr f32 EC460_PLAYER_LOW = 1.25f;
inline constexpr f32 EC460_ENEMY_LOW = 3.2f;
// Turn speeds while running, attacking and guarding.
inline constexpr s32 EC460_TURN_RUN = 1456, EC460_TURN_ATTACK = 2912, EC460_TURN_GUARD = 6553;

inline constexpr int EC460_SOUND_NUM = 7;
extern std::array<SSoundData, EC460_SOUND_NUM> _Ec460SoundData;

inline constexpr int EC460_BARRAGE_STEPS_NUM = 4;
extern const s16 barrageSchedule[EC460_BARRAGE_STEPS_NUM];
extern const s8 barrageRolls[EC460_BARRAGE_STEPS_NUM];
inline constexpr int EC460_WAVE_ROLL_NUM = 7;
extern const f32 waveSideOffsets[EC460_WAVE_ROLL_NUM];
extern const f32 waveRolls[EC460_WAVE_ROLL_NUM];

class CEc460 : public CEnemyBase {
 public:
  CEc460(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc460() override = default;

  void Main() override;
  void MainOut() override;
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void DrawShadow() override;

  // The kind of the next ATTACK00 (0 plain, 2 retort, 3 counter), then ATTACK00.
  void SetActionStepAttack(s8 kind);
  // 1 when the player stands at height 1.25 or lower.
  int CheckPHigh(CPlayer* player) const;
  // Counts frames up to 24; 1 (and the count cleared) once it had reached them while the player runs.
  int CheckPWalk(CPlayer* player);
  // 1 when the player slashed, stabbed, jumped, broke a guard, landed, ended a dash or shot this
  // frame, or CheckPWalk answers 1.
  int CheckAllMove(CPlayer* player);
  // Chooses an idle enemy standing low (never one of its kind) as the next target: 1 when found.
  int CheckEHigh();
  // The attack shape `shape` placed on the boss and the record filled with power row `power`.
  ColLinkData* CheckHitToPlayerSub(int power, int shape, SCollisionData* cd);
  int CheckHitToPlayer2(int power, int shape);
  int CheckHitToEnemy2(int power, int shape);

  // The current turn speed, read by every turn of this boss.
  void SetTurnSpeed(s32 angle);
  s32 GetTurnSpeed() const { return PerformanceInt(EPF_TURN_SPEED); }

  s8 GetDamageType() const { return _damageType; }
  void SetDamageTypeInit() { _damageType = 0; }
  s8 GetActionStepAttack() const { return _attackKind; }
  s8 GetAddAttack() const { return _addAttack; }
  s8 GetAddAttackWatch() const { return _addAttackWatch; }
  void SetAddAttackFlag(s8 on) {
    _addAttackWatch = on;
    _addAttack = 0;
  }
  s32 GetBAngle() const { return _baseTurnSpeed; }
  s32 GetFirstHp() const { return _firstLife; }
  void SetAtInit() { _attackTimer = 0; }
  void SetRunInit() { _runCount = 0; }
  void SetCallInit() {
    _tauntTimer = 0;
    _tauntReady = 0;
  }
  void SetEndWinAction(int on) { _tb_endWinAction = on; }
  s32 GetCallTimer() const { return _callTimer; }
  u8 GetTauntReady() const { return _tauntReady; }
  s32 GetIdleTimer() const { return _idleTimer; }
  s32 GetAttackTimer() const { return _attackTimer; }
  u8 GetEnemyTargeted() const { return _enemyTargeted; }
  void SetEnemyTargeted(u8 on) { _enemyTargeted = on; }
  const KdPoint* GetEnemyTargetPos() const { return &_enemyTargetPos; }
  DrawBossGauge* GetBossGauge() const { return _bossGauge; }

 private:
  s8 _damageType = 0;
  s8 _attackKind = 0;
  s8 _addAttack = 0;
  s8 _addAttackWatch = 0;
  s16 _runCount = 0;
  s32 _baseTurnSpeed = 0;
  s32 _callTimer = 0;
  s32 _tauntTimer = 0;
  u8 _tauntReady = 0;
  s32 _firstLife = 0;
  s32 _attackTimer = 0;
  s32 _idleTimer = 0;
  u8 _enemyTargeted = 0;
  KdPoint _enemyTargetPos{0.0f, 0.0f, 0.0f, 1.0f};
  DrawBossGauge* _bossGauge = nullptr;
};

class CEc460Animation : public CEnemyAnimationBase {
 public:
  CEc460Animation(CEnemyBase* boss, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int APPEAR(int message, int param) override;
  int DEFEND(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int LOST(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int PARALYZE(int message, int param) override;

  // Turns toward the point on the ground by at most the current turn speed.
  void TurnToPoint(const KdPoint* p);
  // 1 when the boss's z lies within 2 of the point's, and then the next point is chosen.
  int TurnToPointCheck(const KdPoint* p);
  // The line of the next patrol point by where the boss stands between the lines, then the point.
  void ChengePoint(s8 s);
  void ChengePoint2(s8 s);
  // The next patrol point: a random x on the line due, which then alternates.
  void ChengePointSub();
  // 1 while the current motion row is an attack (14 to 17).
  int AttackMotionCheck() const;
  // A wave from `waveOffset` in the boss's frame, rolled by `degrees`.
  void SonicWave(s8 degrees);

  const KdPoint* GetPatrolPoint() const { return &_patrolPoint; }
  u8 GetNextLineB() const { return _nextLineB; }
  void SetNextLineB(u8 on) { _nextLineB = on; }
  u8 GetNoTurn() const { return _noTurn; }

 private:
  // The state's working flags cleared.
  void _clearFlags();
  // Once when the motion has reached mark i: 1 the first time.
  int _once(u8* flag, int mark);
  // The wave of an attack from `offset`, rolled by `degrees`.
  void _wave(const KdPoint& offset, s8 degrees);
  // The turns and hit checks of both attacks, each frame.
  void _attackFrame();
  // Where an attack goes next once it has ended.
  void _attackNext(bool barrageFirst);
  // Faces the chosen enemy at once when there is one, else keeps facing a player that is not low.
  void _target();

  CEc460* _boss;
  u8 _guardCounter = 0;
  s32 _guardFrames = 0;
  u8 _noTurn = 0;
  s8 _scheduleIndex = 0;
  u8 _scheduleDone = 0;
  s8 _soundIndex = 0;
  u8 _runAfter = 0;
  u8 _once1 = 0, _once2 = 0, _once3 = 0, _once4 = 0, _once5 = 0;
  u8 _motionDone = 0;
  s8 _waveIndex = 0;
  KdPoint _patrolPoint;
  u8 _nextLineB = 0;
  s32 _guardTime = 0;
  u32 _effectHandle = 0;
  KdPoint _waveOffset{0.0f, 0.0f, 0.0f, 1.0f};
};

// The sonic wave: flies straight, tilted by its roll, through everything it hits (but other
// CEc460s), with a ground effect beside its path; it ends at the end of its life, at the map, or
// once its boss is gone.
class CEc460SonicWave : public CEnemyBulletBase {
 public:
  CEc460SonicWave(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, f32 speed, int life, int degrees);
  ~CEc460SonicWave() override;

  void UpdateMatrix() override;
  void _callKillOrder() override;
  void _callCheckHit() override;

  // The ground point beside the path for the roll: 0 (nothing written) for roll 0 or a roll
  // outside the table.
  int SetWavePos(KdPoint* out, const KdRotation* rot, const KdPoint* pos) const;
  // The ground matrix at the ground position, turned about Y by the yaw.
  void UpdateMatrixWave(const KdRotation* rot);
  // The attack shape placed at the matrix; the player, then stage objects and every character
  // but CEc460s: the sum of the hits.
  int RequestCheckHitToAll(f32 matrix[16], SPowerData* power, ColLinkData* link, KdPoint* hitPos, CObjectBase* owner,
                           VdObject3D* object);

  u32 GetBossId() const { return GetOwnerId(); }
  u32 GetGroundEffect() const { return _groundEffect; }
  u32 GetFlightEffect() const { return _flightEffect; }
  const KdPoint* GetGroundPosition() const { return &_groundPos; }
  s32 GetRoll() const { return _roll; }
  int GetHasGround() const { return _hasGround; }

 private:
  u32 _flightEffect = 0;
  u32 _groundEffect = 0;
  f32 _groundMatrix[16] = {};
  KdPoint _groundPos{0.0f, 0.0f, 0.0f, 1.0f};
  s32 _roll;
  s32 _hasGround = 0;
};

TlTask* CreateEc460(const EnemyCreateArgs& args);
