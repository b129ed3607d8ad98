// The bigger boss of the pair, CEc410 (type 410): it fights with a weight on a string, walks
// between nine move points of its arena, attacks by range, calls in enemies and, in the joint
// attack with its partner CEc420, catches, carries and throws it. The two share only the record
// of ec42010.h.
#pragma once
#include <array>

#include "game/enemies/ec42010.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
struct SCollisionData;
class DrawBossGauge;
class TlTask;

// Words of the boss's performance record, by byte offset (chances are percent).
enum Ec410Performance : u32 {
  EC410_TURN_SPEED = 48,           // s32, rewritten while states run
  EC410_RANGE_NEAR = 52,           // f32: range 1 up to here
  EC410_RANGE_MIDDLE = 56,         // f32: range 2 up to here, else 3
  EC410_THROW_ON_PLAYER_MOVE = 80, // s32 chance: the player jumped, landed or ended a dash nearby
  EC410_CALL_DELAY = 84,           // s32 seconds until the call gesture may be chosen
  EC410_CALL_CHANCE = 88,
  EC410_WAIT_FRAMES = 92,          // after a decision that chose nothing
  EC410_RECALL_SECONDS = 96,       // between enemy-set calls while alone
  EC410_HIT_OTHERS = 100,          // non-zero: the weapon also hits other enemies and objects
  EC410_HIT_OTHERS_OBJECTS = 104,  // non-zero: that hit reaches stage objects only
  EC410_BREAK_OUT_CHANCE = 108,
  EC410_DECISION_FRAMES = 136,
  EC410_NEAR_THROW1 = 140,
  EC410_NEAR_THROW0 = 144,
  EC410_NEAR_IDLE = 148,
  EC410_MIDDLE_THROW0 = 152,
  EC410_MIDDLE_IDLE = 156,
  EC410_FAR_RUN_PLAYER = 160,
  EC410_FAR_RUN_POINT = 164,
  EC410_FAR_IDLE = 168,
  EC410_MOVE_POINTS = 200,  // nine (x, z) f32 pairs
  EC410_PERFORMANCE_SIZE = 272,
};

inline constexpr int EC410_MOVE_POINT_NUM = 9;
// The joint attack's action steps (the attack steps after the single throw).
inline constexpr EnemyActionStep ENEMY_STEP_ATTACK01 = static_cast<EnemyActionStep>(15);
inline constexpr EnemyActionStep ENEMY_STEP_ATTACK02 = static_cast<EnemyActionStep>(16);
inline constexpr EnemyActionStep ENEMY_STEP_ATTACK03 = static_cast<EnemyActionStep>(17);
inline constexpr EnemyActionStep ENEMY_STEP_ATTACK04 = static_cast<EnemyActionStep>(18);
inline constexpr int EC410_SOUND_NUM = 9;
// The turn speeds the states set while they run.
inline constexpr s32 EC410_TURN_FAST = 364;
inline constexpr s32 EC410_TURN_SLOW = 182;

extern std::array<SSoundData, EC410_SOUND_NUM> _Ec410SoundData;

class CEc410 : public CEnemyBase {
 public:
  // A move point with its distance, for sorting.
  struct S_DATA {
    f32 distance;
    s32 index;
  };

  CEc410(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc410() override;

  void Main() override;
  void MainOut() override;
  void Draw() override;
  void DrawShadow() override;
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;

  // The turn speed in the boss's own performance record; without an argument the one it was built with.
  void SetBAngle(int speed);
  void SetBAngle() { SetBAngle(baseTurn); }
  void SetActionStepAttack(EnemyActionStep step, s8 kind);
  void SetWait() {
    waitFlag = 1;
    waitCounter = 0;
  }
  void SetWaitInit() { waitFlag = waitCounter = 0; }
  void SetCallInit() {
    callCounter = 0;
    callFlag = 0;
  }
  s8 GetCall() const { return callFlag; }
  s8 GetWaitFlag() const { return waitFlag; }
  s32 GetFirstHp() const { return firstHp; }
  s32 GetParaCount() const { return GetParalyzeCounter(); }
  s32 GetAttackTimer() const { return attackTimer; }
  void SetAttackTimer(s32 frames) { attackTimer = frames; }
  s8 GetAttackKind() const { return attackKind; }
  // The win action is over (1) or still running (0), as the stage's dying player waits for it.
  void SetEndWinAction(int v) { _tb_endWinAction = v; }
  // Whether the motion frame is at least the motion's last frame minus n.
  int FrameCutCheck(int n) const;
  // 1, 2 or 3 by the distance to the attack target.
  int CheckRange() const;

  // Move points.
  void SetMovePosInit();
  void SetMovePos(int toPlayer, s8 mode);
  KdPoint* GetMovePos() { return &movePoints[static_cast<size_t>(curPoint)]; }
  const KdPoint& GetMovePoint(int i) const { return movePoints[static_cast<size_t>(i)]; }
  s8 GetMoveSel() const { return curPoint; }
  s8 GetSavedMoveSel() const { return savedPoint; }
  void PushMoveSel() {
    savedPoint = curPoint;
    pointChosen = 0;
  }
  void PopMoveSel() { curPoint = savedPoint; }
  // Ascending by distance for mode 0, records of equal distance keeping their order; any other
  // mode leaves the records as they are.
  static void BSort(S_DATA* data, int n, int mode);
  static void BSortSwap(S_DATA* a, S_DATA* b);
  void TurnToPoint(const KdPoint* point, int offset);
  // Whether x and z each lie within 5.0 of the current move point.
  int TurnToPointCheck() const;

  // The weight and the strings.
  void FundouInit();
  void FundouMain();
  void FundouDraw();
  void HimoInit();
  void HimoMain();
  void HimoDraw();
  // Stretches a string segment from the node (moved by the offset in its own axes) to the
  // target: the segment's matrix into `out`; answers the segment's start.
  KdPoint SetHFPos(int node, const KdVector* offset, const KdPoint* target, f32 out[16]);
  const KdPoint& GetWeightPos() const { return weightPos; }
  const f32* GetWeightMatrix() const { return weightMatrix; }
  const f32* GetStringMatrix(int i) const { return stringMatrix[i]; }
  void SetStringDraw(u8 on) { stringDraw = on; }
  void SetString2Draw(u8 on) { string2Draw = on; }
  void SetWeightDraw(u8 on) { weightDraw = on; }
  u8 GetStringDraw() const { return stringDraw; }
  u8 GetString2Draw() const { return string2Draw; }
  u8 GetWeightDraw() const { return weightDraw; }

  // Hit checks.
  void CreateCollision2(const f32 matrix[16], const void* image, unsigned int kind, _COL_DATA slot);
  void CreateCollision2(const KdPoint* position, const KdRotation* rotation, const void* image, unsigned int kind,
                        _COL_DATA slot);
  ColLinkData* RequestCheckHitToPlayer2(const f32 matrix[16], int power, int link, SCollisionData* record);
  int CheckHitToPlayer2(const f32 matrix[16], int power, int link);
  int CheckHitToEnemy2(const f32 matrix[16], int power, int link);
  ColLinkData* CheckHitToPlayerSSub(const KdVector* offset, int power, int link, SCollisionData* record);
  int CheckHitToPlayerS(const KdVector* offset, int power, int link);
  int CheckHitToEnemyS(const KdVector* offset, int power, int link);
  int CheckHitToPlayerAll(s8 force);

  CEc42010* GetShared() const { return shared; }
  DrawBossGauge* GetBossGauge() const { return bossGauge; }

 private:
  s32 baseTurn;
  s32 callCounter = 0;
  s8 callFlag = 0;
  s8 waitFlag = 0;
  s32 waitCounter = 0;
  s32 recallCounter = 0;
  s32 firstHp = 0;
  VdObject3D* weight = nullptr;
  KdPoint weightPos{0.0f, 0.0f, 0.0f, 1.0f};
  alignas(16) f32 weightMatrix[16];
  VdObject3D* strings = nullptr;
  alignas(16) f32 stringMatrix[2][16];
  std::array<KdPoint, EC410_MOVE_POINT_NUM> movePoints{};
  s8 curPoint = 0;
  s8 savedPoint = 0;
  CEc42010* shared;
  s32 attackTimer = 0;
  s8 pointChosen = 0;
  u8 stringDraw = 0;
  u8 string2Draw = 0;
  u8 weightDraw = 0;
  s8 attackKind = 0;
  DrawBossGauge* bossGauge = nullptr;
  // The hit position of the last hit check, kept for the collision record that points at it.
  KdPoint hitAt{0.0f, 0.0f, 0.0f, 1.0f};
};

class CEc410Animation : public CEc42010Animation {
 public:
  CEc410Animation(CEc410* boss, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int ATTACK04(int message, int param) override;
  int PARALYZE(int message, int param) override;

  s8 GetRunToPlayer() const { return runToPlayer; }
  u8 GetAppeared() const { return appeared; }

 private:
  u32 DeadVoice() const override;
  // The decision of IDLE by range: the last roll that succeeds wins.
  void Decide();
  // A blow that knocks the boss while the partner is being fetched or caught drops the attack.
  void AbortJointOnKnock();

  CEc410* owner;
  s8 flagA = 0, flagB = 0, flagC = 0;
  u32 effect = 0;
  u8 appeared = 0;
  s8 runToPlayer = 0;
  SSoundData* loopSound = nullptr;
  s32 lastYaw = 0;
};

TlTask* CreateEc410(const EnemyCreateArgs& args);
