// The guarded jumper CEc206 (types 206 and 207): a ground enemy with up to two guard parts that
// deflect blows, three attack patterns, guarding with counter-attacks, taunts, a floor probe that
// keeps it out of holes, and jumps onto ledges, over gaps and toward a player above or below.
#pragma once
#include <array>

#include "game/collision/scol.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;
class CEc206;

// Footstep and swing, jump take-off, strike wind-up, combo wind-up, slam and taunt.
inline constexpr int EC206_SOUND_NUM = 5;
extern std::array<SSoundData, EC206_SOUND_NUM> _Ec206SoundData;

// The object ids of the two kinds this class serves.
inline constexpr u32 EC206_OBJECT_ID = 1206000;
inline constexpr u32 EC207_OBJECT_ID = 1207000;
inline constexpr int EC206_GUARD_PARTS = 2;

// One guard part: a hit shape that follows a model node of its owner and deflects every blow.
class CEc206sub : public CObjectBase {
 public:
  CEc206sub(CEc206* owner, s8 index, const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data);
  ~CEc206sub() override = default;

  // Switches the hit shape on the first frame the owner enables the part, and off the first frame
  // it disables it; each switch happens once.
  void Main() override;
  int CollisionCallDamage(SCollisionData* data) override;
  void UpdateCollisionPosition() override;

 private:
  CEc206* _es_owner;
  s8 _es_enabledDone = 0;
  s8 _es_disabledDone = 0;
  s8 _es_index;
};

class CEc206 : public CEnemyBase {
 public:
  CEc206(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc206() override;

  void Main() override;
  // The movement, then the taunt, decision, wait and hole counters.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  // Body contact with other characters only between kinds 206 and 207.
  int CollisionCallHitObject(void* other, unsigned int type) override;
  void GetHitPosition(KdPoint* out) override;
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void DrawShadow() override;
  // The root motion, and beside it the root translation's own step turned into the world.
  void CalculateMotionMoved(KdRotation* rotation, int zxy) override;

  int CheckLocked() { return CheckLockedFromPlayer(); }
  // 1 within performance word 13 of the attack target, 2 within word 14, else 3.
  int CheckRange();
  // 0 with the player above the enemy's top; else 1 when the enemy stands at most 5 above the
  // player's hit position.
  int CheckPAttackHigh();
  void SetActionStepAttack(s8 type);
  void SetActionStepJump(f32 up, f32 forward, f32 push);
  void ProcessJump();
  // 1 when nothing holds the point (x, y, z) in the enemy's frame up from `depth` below, and no
  // wall stands between the raised position and world (x, 0, z).
  int CheckHall(f32 x, f32 y, f32 z, f32 depth);
  // 1 when a hole stopped this frame's step (which is then undone).
  int CheckHallWalk(f32 x, f32 z);
  // A wall at height h ahead (dir 0), ahead right (1) or ahead left (2).
  int CheckWallMove(f32 h, int dir);
  void PCheckJumpHall();
  void PCheckJumpOnly();
  // 1 when the attack went to a decoy and the enemy lost track of the player.
  int ATTACK_PROCESS_END();

  // Hit checks of the given power row and attack slot: at the enemy, at a node, at a point in the
  // enemy's frame; the player, or every other character but these two kinds.
  int CheckHitToPlayer2(int power, int slot);
  int CheckHitToPlayerS(int node, int power, int slot);
  int CheckHitToPlayerS2(const KdPoint* local, int power, int slot);
  int CheckHitToEnemy2(int power, int slot);
  int CheckHitToEnemyS(int node, int power, int slot);
  int CheckHitToEnemyS2(const KdPoint* local, int power, int slot);
  void SetAttackEffect();
  s32 GetDeadEffectId() const;
  s32 GetDeadMotionId() const { return CEnemyBase::GetDeadMotionId(); }

  s8 GetAttackType() const { return _ec_attackType; }
  s8 GetDamageType() const { return _ec_damageType; }
  void SetDamageType(s8 t) { _ec_damageType = t; }
  void SetDamageTypeInit() { _ec_damageType = 0; }
  void SetCallInit() {
    _ec_callCounter = 0;
    _ec_callFlag = 0;
  }
  void SetWaitInit() {
    _ec_waitFlag = 0;
    _ec_waitCounter = 0;
  }
  void SetHallInit() {
    _ec_hallFlag = 0;
    _ec_hallCounter = 0;
  }
  void SetDecisionInit() { _ec_decisionCounter = 0; }
  s8 GetSubTaskId() const { return _ec_subCount; }
  const f32* GetSubTaskMatrix(int i) const { return _ec_subMatrix[i]; }
  void SetSubColOk(int i, s8 on) { _ec_subEnabled[i] = on; }
  s8 GetSubColOk(int i) const { return _ec_subEnabled[i]; }
  void SetSubColOkAll(s8 on);
  const KdVector* GetJumpVector() const { return &_ec_jump; }
  s8 GetCallFlag() const { return _ec_callFlag; }
  s8 GetWaitFlag() const { return _ec_waitFlag; }
  s8 GetHallFlag() const { return _ec_hallFlag; }
  s32 GetDecisionCounter() const { return _ec_decisionCounter; }
  const KdPoint* GetRootPointMoved() const { return &_ec_rootMoved; }
  // Words of the performance record by index.
  s32 Word(int w) const { return PerformanceInt(4u * static_cast<u32>(w)); }
  f32 WordFloat(int w) const { return PerformanceFloat(4u * static_cast<u32>(w)); }
  // Sound record k of the class's table at the enemy's distance.
  void PlaySound(int k);
  // Whether the motion frame passed `value` in this frame's animation step (across a loop's wrap).
  int FrameReached(f32 value) const;

 private:
  void SetSubTaskInit(int node, TlMultiModelData* data);
  void SetSubTaskMatrix();
  void Decide();
  // The attack slot placed at the point and rotation, or at the matrix when given, then tested
  // against the player or against the other characters.
  int Hit(bool others, const KdPoint* at, const f32* matrix, int power, int slot);

  s8 _ec_attackType = 0;
  s8 _ec_damageType = 0;
  s32 _ec_callCounter = 0;
  s8 _ec_callFlag = 0;
  s8 _ec_waitFlag = 0;
  s32 _ec_waitCounter = 0;
  s8 _ec_subCount = 0;
  CEc206sub* _ec_sub[EC206_GUARD_PARTS] = {};
  alignas(16) f32 _ec_subMatrix[EC206_GUARD_PARTS][16] = {};
  s8 _ec_subEnabled[EC206_GUARD_PARTS] = {};
  s32 _ec_subNode[EC206_GUARD_PARTS] = {};
  KdPoint _ec_rootPrev{};
  KdPoint _ec_rootMoved{};
  KdVector _ec_jump{};
  SColGround _ec_probe{};
  s16 _ec_stuck = 0;
  s8 _ec_hallFlag = 1;
  s16 _ec_hallCounter = 0;
  s32 _ec_decisionCounter = 0;
  MotionFrameWatch _ec_frames;
};

class CEc206Animation : public CEnemyAnimationBase {
 public:
  CEc206Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int JUMP(int message, int param) override;
  int LANDING(int message, int param) override;
  int APPEAR(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int DEFEND(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int PARALYZE(int message, int param) override;
  int LOST(int message, int param) override;
  int TAUNT(int message, int param) override;
  int ESCAPE(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  void SoundRequestRun(int base, int variant) override;
  void _callEscapeSoundStart() override {}

 private:
  // RUN and RUN2: the stop rule at the cycle end by range.
  int _run(int message, int motion, EnemyActionStep step, bool run2);
  // Once, the first frame at or past `frame`: answers 1 and sets the flag.
  static int Once(s8* flag, bool reached);
  // The swing sounds of the table from `first`, up to a 0 entry or `last`.
  void _swingSounds(int first, int last);
  // One blow window: the player until it hits (then the hit effect when asked), other characters
  // every frame.
  void _window(s8* hit, int power, int slot, bool effect);
  // The counter-attack's pattern after a guard or knock-back.
  void _counterAttack();
  bool _cycleEnd() const;

  CEc206* _ec_owner;
  s8 _ec_flag[9] = {};
  s32 _ec_counter = 0;
  u32 _ec_effect = 0;
};

TlTask* CreateEc206(const EnemyCreateArgs& args);
