// The agile attacker CEc204 (types 203, 204 and 205 as enemy types 1, 0 and 2): one class for three
// kinds that share their choices, react to the player with jumps, dodges and counter-attacks, jump
// at walls that block them, give a call now and then and choose one of three attacks by range.
// Type 0 materialises under a hovering generator, type 1 can run in from the side, type 2 hurts
// the player by mere contact.
#pragma once
#include <array>

#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;

// The calls: row 0 of type 0, row 1 of types 1 and 2.
inline constexpr int EC204_SOUND_NUM = 2;
extern std::array<SSoundData, EC204_SOUND_NUM> _Ec204SoundData;

class CEc204 : public CEnemyBase {
 public:
  CEc204(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait, signed char enemyType);
  ~CEc204() override = default;

  void Main() override;
  // The enemy's movement, then the call, choice and wait timers.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawShadow() override { CObjectBase::DrawShadow(); }

  void SetCallInit();
  void SetWaitInit();
  // 1 within q[13] of the attack target, 2 within q[14], else 3; angles do not count.
  int CheckRange();
  // A jump away from a wall behind the enemy, else a dodge; the attack after it is cleared.
  void SetActionStepAvoid();
  // ATTACK00 requested; the select is stored even when the request is refused.
  void SetActionStepAttack(signed char select);
  // point = world position of the model node + point turned by the enemy's rotation.
  void AddNodePoint(KdPoint& point, int node);
  // Type 2's touch attack: every frame in range 1 or 2, except in its attacks and deaths.
  void ATTACK_NINKEN();

  signed char GetEnemyType() const { return _ec_enemyType; }
  signed char GetActionStepAttack() const { return _ec_attackSelect; }
  signed char GetActionStepAvoidAttack() const { return _ec_avoidAttack; }
  void SetApperIdP() { _em_appearId = 0; }

  // Word i of the performance record, as s32 or f32.
  s32 Q(int i) const { return PerformanceInt(4 * static_cast<u32>(i)); }
  f32 QF(int i) const { return PerformanceFloat(4 * static_cast<u32>(i)); }
  s32 GetCallTimer() const { return _ec_callTimer; }
  signed char GetCallReady() const { return _ec_callReady; }
  signed char GetWaitActive() const { return _ec_waitActive; }
  void SetWaitActive() {
    _ec_waitActive = 1;
    _ec_waitCounter = 0;
  }
  s32 GetWaitCounter() const { return _ec_waitCounter; }
  s16 GetWallCounter() const { return _ec_wallCounter; }
  s32 GetDecisionCounter() const { return _ec_decisionCounter; }
  void SetDecisionCounter(s32 n) { _ec_decisionCounter = n; }
  // Whether the motion frame passed `value` in this frame's step.
  int FrameReached(f32 value) const { return _ec_frames.Reached(GetAnimation(), value); }

 private:
  // Jumps, dodges and counter-attacks on what the player just did, and the wall jump.
  void _react(int range);
  void _jumpAtWall();
  // The choice of IDLE by range.
  void _choose(int range, AngleCross front);

  signed char _ec_enemyType;
  signed char _ec_attackSelect = 0;
  signed char _ec_avoidAttack = 0;
  s32 _ec_callTimer = 0;
  signed char _ec_callReady = 0;
  signed char _ec_waitActive = 0;
  s32 _ec_waitCounter = 0;
  s16 _ec_wallCounter = 0;
  s32 _ec_decisionCounter = 0;
  MotionFrameWatch _ec_frames;
};

class CEc204Animation : public CEnemyAnimationBase {
 public:
  CEc204Animation(CEnemyBase* enemy, SMotionData* table);
  // Stops the generator effect, which follows this object's matrix.
  ~CEc204Animation() override;

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int JUMP(int message, int param) override;
  int FALL_DOWN(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int ESCAPE(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int PARALYZE(int message, int param) override;
  int RUNR(int message, int param) override;
  int RUNL(int message, int param) override;
  void _callEscapeSoundStart() override {}

  int APPEAR_DEF(int message, int param);
  int APPEAR_NORA_NORMAL(int message, int param, signed char side);
  int APPEAR_GENERATOR(int message, int param);
  void APPEAR_MATERIAL_INIT();
  // 1 once the model is opaque again.
  int APPEAR_MATERIAL_PROCESS(float step);
  void APPEAR_MATERIAL_END();
  // The generator's matrix facing the camera.
  void APPEAR_SUB();
  void TurnToTarget(int limit, int immediate);
  void ATTACK_PROCESS(float frame, float mark0, float mark1);
  void ATTACK_PROCESS_END();

  u32 GetAttackEffect() const { return _ec_attackEffect; }
  u32 GetGeneratorEffect() const { return _ec_generatorEffect; }
  const f32* GetGeneratorMatrix() const { return _ec_generatorMatrix; }
  const KdPoint& GetGeneratorPoint() const { return _ec_generatorPoint; }
  s32 GetSideDegrees() const { return _ec_sideDegrees; }
  // The strafe's side (1 when the player stood on its negative side) and its offset in degrees.
  s8 GetStrafeSide() const { return _ec_flagA; }
  s8 GetStrafeOffset() const { return _ec_flagB; }

 private:
  // RUN and RUN2: the move toward the target that stops by range at each cycle's end.
  int _run(int message, int row, EnemyActionStep own, int limit);
  // RUNL and RUNR: the circling strafe (the rows, turn limit and ending chance by `strafe`).
  int _strafe(int message, int which);
  // The end of the side entry and the generator: opaque, the next step, every collision on,
  // lock-on and hits allowed.
  void _appeared(EnemyActionStep next);
  // The enemy's sound-row effect at its distance to the player.
  void _sound(int row);

  CEc204* _ec_owner;
  s8 _ec_flagA = 0, _ec_flagB = 0, _ec_flagC = 0, _ec_flagD = 0, _ec_flagE = 0;
  u32 _ec_attackEffect = 0;
  alignas(16) f32 _ec_generatorMatrix[16] = {};
  KdPoint _ec_generatorPoint{0, 0, 0, 1};
  s32 _ec_sideDegrees = 0;
  u32 _ec_generatorEffect = 0;
};

TlTask* CreateEc204(const EnemyCreateArgs& args);
