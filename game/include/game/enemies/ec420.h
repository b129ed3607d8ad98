// The quick boss of the pair, CEc420 (type 420): it dodges and counters the player's blows,
// strafes and wanders, grows more evasive as its life falls, calls in enemies and starts the
// pair's joint attack on a timer, in which CEc410 carries it and throws it at the player.
#pragma once
#include <array>

#include "game/enemies/ec42010.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
struct SCollisionData;
class DrawGauge;
class TlTask;

// Words of the boss's performance record, by byte offset (chances are percent; the float ones
// are truncated to whole percent).
enum Ec420Performance : u32 {
  EC420_RANGE_NEAR = 52,
  EC420_RANGE_MIDDLE = 56,
  EC420_FLIGHT_DISTANCE = 60,     // f32
  EC420_DODGE_SHOT = 80,
  EC420_DODGE_SLASH = 84,         // + boostB
  EC420_COUNTER = 88,             // + boostA
  EC420_DODGE_SLASH_KIND2 = 92,
  EC420_ATTACK_ON_LANDING = 96,   // + boostA
  EC420_CALL_DELAY = 100,         // seconds
  EC420_CALL_CHANCE = 104,
  EC420_FAR_DODGE1 = 108,
  EC420_FAR_DODGE3 = 112,
  EC420_MIDDLE_STRAFE = 116,
  EC420_TURN_TO_TARGET = 124,
  EC420_LOST_AFTER_ATTACK = 128,
  EC420_JOIN_SECONDS = 132,
  EC420_DECISION_FRAMES = 136,
  EC420_NEAR_ROLL = 140,    // three rolls
  EC420_MIDDLE_ROLL = 152,  // three rolls
  EC420_FAR_ROLL = 164,     // three rolls
  EC420_MIDDLE_DODGE1 = 176,
  EC420_NEAR_ATTACK2 = 180,    // + boostA
  EC420_NEAR_ATTACK0 = 184,    // + boostA
  EC420_MIDDLE_ATTACK = 188,   // + boostA
  EC420_MIDDLE_KIND0 = 192,
  EC420_WAIT_FRAMES = 196,
  EC420_BOOSTS = 200,             // f32 pairs (boostB, boostA) from two thirds, then one third
  EC420_CALL_ON_APPEAR = 216,     // f32
  EC420_RECALL_SECONDS = 220,     // f32
  EC420_COUNTER_AFTER_DODGE1 = 224,  // f32
  EC420_STOP_RUN_MIDDLE = 228,    // f32
  EC420_STOP_RUN_FAR = 232,       // f32
  EC420_STOP_STRAFE_MIDDLE = 236, // f32
  EC420_STOP_STRAFE_FAR = 240,    // f32
  EC420_BREAK_OUT = 244,          // f32
  EC420_ATTACK_AFTER_BREAK = 248, // f32
  EC420_WANDER = 252,             // f32
  EC420_FLIGHT_STRAIGHT = 256,    // f32: percent of the flight flown straight at its end
  EC420_PERFORMANCE_SIZE = 260,
};

inline constexpr int EC420_SOUND_NUM = 10;
extern std::array<SSoundData, EC420_SOUND_NUM> _Ec420SoundData;

class CEc420 : public CEnemyBase {
 public:
  CEc420(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc420() override = default;

  void Main() override;
  void MainOut() override;
  void DrawShadow() override;
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;

  // The next AVOID's kind and voice; the step is taken when Rd(0, chance) is 0 (answer 1).
  int SetActionStepAvoid(int chance, EnemyActionStep step, s8 kind, s8 voiced);
  void SetActionStepAttack(EnemyActionStep step, s8 kind);
  void SetWaitInit() { waitFlag = waitCounter = 0; }
  void SetCallInit() {
    callCounter = 0;
    callFlag = 0;
  }
  s32 GetFirstHp() const { return firstHp; }
  int CheckRange() const;
  // A chance word of the record: the float ones truncated.
  int ChanceF(u32 offset) const { return Rd2(static_cast<int>(PerformanceFloat(offset))); }
  // The attack link placed by a node's matrix, the record filled with the node's position.
  ColLinkData* CheckHitToPlayerSSub(int node, int power, int link, SCollisionData* record);
  int CheckHitToPlayerS(int node, int power, int link);
  int CheckHitToEnemyS(int node, int power, int link);
  // The win action is over (1) or still running (0).
  void SetEndWinAction(int v) { _tb_endWinAction = v; }

  CEc42010* GetShared() const { return shared; }
  DrawGauge* GetBossGauge() const { return bossGauge; }
  s32 GetBoostA() const { return boostA; }
  s32 GetBoostB() const { return boostB; }
  s32 GetLifeMark() const { return lifeMark; }
  s32 GetJoinTimer() const { return joinTimer; }
  void SetJoinTimer(s32 frames) { joinTimer = frames; }
  s32 GetAttackTimer() const { return attackTimer; }
  void SetAttackTimer(s32 frames) { attackTimer = frames; }
  s8 GetWaitFlag() const { return waitFlag; }
  s8 GetAvoidKind() const { return avoidKind; }
  s8 GetAvoidVoice() const { return avoidVoice; }
  s8 GetCounterFlag() const { return counterFlag; }
  void SetCounterFlag(s8 on) { counterFlag = on; }
  s8 GetAttackKind() const { return attackKind; }

 private:
  // Facing each other: the player in front of the boss and the boss in front of the player.
  bool FacingEachOther() const;
  bool PlayerInFront() const;
  // The player's moves this frame: dodges, the counter flag and the attack on a landing.
  void React();
  // The decision by range: every roll made, the last success wins.
  void Decide();
  // An attack of `kind` when the roll succeeds, else a dodge of `dodge`.
  void AttackOrDodge(u32 chance, s8 kind, s8 dodge);
  void Dodge(s8 kind) { SetActionStepAvoid(0, ENEMY_STEP_AVOID, kind, 0); }

  s32 callCounter = 0;
  s8 callFlag = 0;
  s8 waitFlag = 0;
  s32 waitCounter = 0;
  s32 lifeMark = 0;
  s32 markStep = 0;
  u8 marksDone = 0;
  s32 boostA = 0;
  s32 boostB = 0;
  s32 recallCounter = 0;
  s32 firstHp = 0;
  CEc42010* shared;
  s32 attackTimer = 0;
  s32 joinTimer = 0;
  s8 avoidKind = 1;
  s8 avoidVoice = 0;
  s8 counterFlag = 0;
  s8 attackKind = 0;
  DrawGauge* bossGauge = nullptr;
  KdPoint hitAt{0.0f, 0.0f, 0.0f, 1.0f};
};

class CEc420Animation : public CEc42010Animation {
 public:
  CEc420Animation(CEc420* boss, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int RUNL(int message, int param) override;
  int JUMP(int message, int param) override;
  int LANDING(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int PARALYZE(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int ATTACK04(int message, int param) override;

  void TurnToPoint(const KdPoint* point);
  // Whether x and z each lie within 10.0 of the wander point.
  int TurnToPointCheck() const;
  // A wall 8 ahead (side 0) or 7 to a front diagonal (sides 3 and 2).
  int CheckBeInWallA(KdPoint* position, KdRotation* rotation, AngleCross side);
  // What knock-backs, knock-flies and paralysis share: the effect stopped, the guard dropped and
  // gravity on when they start; the joint attack abandoned when they end.
  void DOUBLE(int message);

  const KdPoint& GetWanderPoint() const { return wanderPoint; }
  void SetWanderPoint(const KdPoint& p) { wanderPoint = p; }
  f32 GetFlightLeft() const { return flightLeft; }
  f32 GetHomingUntil() const { return homingUntil; }
  s8 GetFlying() const { return flying; }

 private:
  u32 DeadVoice() const override;
  // The motion's last frame reached in this frame (a loop's wrap included).
  bool LastFrame() const;
  // After a break-out or a dodge: the near swing with chance 70 below range 2, else the plain one.
  void Counter();
  void StartFlight();
  // ATTACK04 and ATTACK02 abandoning the joint attack: the step, the damage mark and the join timer cleared.
  void DropJointAttack();

  CEc420* owner;
  s8 flagA = 0, flagB = 0, flagC = 0;
  s8 markIndex = 2;
  s8 turnToTarget = 0;
  s8 guardDropped = 0;
  s8 counterCode = 0;
  s8 flying = 0;
  u32 effect = 0;
  s32 strafeAngle = 0;
  s32 strafeOffset = 0;  // degrees: the player held at this side
  KdPoint wanderPoint{0.0f, 0.0f, 0.0f, 1.0f};
  KdVector flightStep{0.0f, 0.0f, 3.5f, 0.0f};
  f32 flightLeft = 0.0f;
  f32 homingUntil = 0.0f;
};

TlTask* CreateEc420(const EnemyCreateArgs& args);
