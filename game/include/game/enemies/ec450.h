// The sword-fighting boss CEc450 (type 450): it watches the player's actions frame by frame and
// answers with counters (avoiding steps, side-step runs, swings, leaps, weighted attacks), calls in
// enemy-set switch 2, flies back to its arena instead of dying in a fall and takes a win pose.
#pragma once
#include <array>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class DrawBossGauge;
class TlTask;

// The boss's own sound records: record i plays SE 22600 + i.
inline constexpr int EC450_SOUND_NUM = 14;
extern std::array<SSoundData, EC450_SOUND_NUM> _Ec450SoundData;

// Attack-effect slots of the boss.
inline constexpr int EC450_ATTACK_EFFECT_SLOTS = 5;
// Height classes of the weight tables; the last one is the crowd row.
inline constexpr int EC450_HEIGHT_CLASSES = 5;

class CEc450 : public CEnemyBase {
 public:
  CEc450(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc450() override;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void DrawShadow() override;

  // Stores the id and sets its action step, unless a chance above 0 fails its 1 in chance + 1 roll.
  int SetActStep(int actionId, int chance);
  int AttackBranch();
  int GetRange();
  int RangeStateCheck(EnemyRangeState s) const { return CheckRangeState(s); }
  int HighCheck();
  int RunStop();
  void FallDownCheck();
  void CounterActionCheck();
  int CheckHitToPlayer2(int power, int link, int node);
  // Entries of the weight tables for the playing difficulty; 0 when the row is missing.
  s32 GetShortAttackParam(int height, int i) const;
  s32 GetMiddleAttackParam(int height, int i) const;
  // Guard-window row i of a motion row ({guard bits, first frame, last frame}); null when missing.
  const f32* GetDefenseData(int motion, int i) const;
  f32 GetRealFrame(f32 f) const;
  void TurnToPos(const KdPoint* p);
  static void AddAccVector(KdVector* v, const KdVector* a);
  int CheckUnderGrounds();
  void SetVelXZ(f32 x, f32 z);
  void SetVelY(f32 y);
  int AttackEffectRequest(unsigned int id);
  int AttackEffectStop(unsigned int id);
  static int AttackEffectGetHandleNum(unsigned int id);
  int GetActionId() const { return actionId; }
  void SetActionId(int id) { actionId = id; }
  u8* GetPeculiarityData() const { return peculiarity; }
  DrawBossGauge* GetBossGauge() const { return bossGauge; }
  s32 GetMaxHp() const { return maxHp; }

  // State shared with the animation states (and read by the tests).
  s32 eventDone = 0;
  s32 shakeDone = 0;
  s32 winState = 0;
  s8 jumpLaunched = 0;
  s32 playerInFront = 0;
  s32 facedByPlayer = 0;
  KdVector arenaCentre{};
  s32 travelFrames = 0;
  s32 tauntState = -1;
  s32 tauntDelay = 0;
  s32 phase = 0;
  s32 jumpFrames = 0;
  s32 liveEnemyCount = 0;
  s32 lifeAtLastCall = 0;
  s32 callTimer = 0;
  s32 avoidDir = 4;
  f32 avoidLift = 0.0f;
  s32 knockCount = 0;
  s32 framesSinceKnock = 0;
  s32 motionId = 0;
  f32 motionFrame = 0.0f;
  std::array<u32, EC450_ATTACK_EFFECT_SLOTS> attackEffects{};
  s32 attackAfterAvoid = 0;

 private:
  // A table chunk read in place: its payload and payload size; no payload when the chunk is absent.
  struct TableChunk {
    const u8* payload = nullptr;
    u32 size = 0;
  };
  static TableChunk ReadTable(TlMultiModelData* data, s16 chunk);
  // The weight row of the height class at the playing difficulty; null when it lies past its chunk.
  const u8* WeightRow(const TableChunk& t, int entries, int height) const;
  s32 WeightParam(const TableChunk& t, int entries, int height, int i) const;

  TableChunk shortAttackTable;
  TableChunk middleAttackTable;
  TableChunk defenceTable;
  u8* peculiarity = nullptr;
  DrawBossGauge* bossGauge = nullptr;
  s32 maxHp = 0;
  s32 actionId = 0;
};

class CEc450Animation : public CEnemyAnimationBase {
 public:
  CEc450Animation(CEc450* owner, SMotionData* table);

  void Prosess() override;
  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int JUMP(int message, int param) override;
  int JUMP2(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int WINPOSE(int message, int param) override;

  int _win_accept_check(int accept);
  void _setJumpState(int frames, f32 extraUp, f32 maxDistance);
  void comeBackStart();
  void comeBackEnd();
  int _check_pc_lost();
  void _requestMotion(int row) { RequestMotion(row); }
  int _knock_back_process(int message, int param);

  s32 GetComeBackStage() const { return comeBackStage; }
  s16 GetStepCounter() const { return stepCounter; }
  const KdVector& GetJumpVector() const { return jumpVector; }
  const KdVector& GetJumpChange() const { return jumpChange; }
  s32 GetChainCount() const { return chainCount; }

 private:
  void IdleChoice();
  void AvoidEnter();
  void SwordAttackFrame();
  void LeapingAttackFrame();
  void ComeBackFrame();
  void PlayRecord(int record);
  // Once, from the first frame at or after mark `mark`: sound row `row` of the game's table.
  void SoundOnce(s32* done, int mark, int row);

  CEc450* owner;
  s32 comeBackStage = 0;
  s32 soundDone = 0;
  s32 soundDone2 = 0;
  s32 turning = 0;
  s32 chainCount = 0;
  u8 stepSide = 0;
  s16 stepCounter = 0;
  KdVector jumpVector{};
  KdVector jumpChange{};
  s32 avoidReleased = 0;
};

TlTask* CreateEc450(const EnemyCreateArgs& args);
