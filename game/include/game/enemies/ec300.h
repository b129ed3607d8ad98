// The close-quarters boss CEc300 (type 300): it strikes from rest with a blow that may chain into a
// second, dashes in from afar, guards against slashes and shots and strikes back out of the guard,
// arms a counter-blow after gathered damage, calls in reinforcements, taunts, comes back to where it
// was created after a fall onto deadly ground, and wears a dangling hair chain.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

struct EnemyCreateArgs;
class DrawBossGauge;
class TlTask;

// The correction turn of the hair chain's anchor on node 21.
extern const KdRotation correct_ang;
inline constexpr int EC300_HAIR_NODE = 21;

class CEc300 : public CEnemyBase {
 public:
  CEc300(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc300() override;

  void Main() override;
  // The movement, then a fall when no ground lies below.
  void MainOut() override;
  int CollisionCallHitObject(void*, unsigned int) override { return 0; }
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void _callFunctionFlickSound(SPowerData* power, AngleCross cross) override;
  void _callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;

  // Whether the player's action of this frame makes the boss guard.
  int IsToDefend();
  void TurnToPlayerDuringAttack(int snap);
  // The blow against the player and then everything else that can be hit, with the boss's own
  // hits off meanwhile; the hit count.
  int CheckHitToAll(SPowerData* power, ColLinkData* link, KdPoint* hitPosition, VdObject3D* object);
  // The same with the power row and attack shape of the current motion row.
  int CheckHitToAll(KdPoint* hitPosition, VdObject3D* object);

  DrawBossGauge* GetBossGauge() const { return bossGauge; }

  // Words of the performance record.
  s32 runToIdleRate, idleToRunRate, attack00Rate, comboRate, attack01Rate, attack02Rate, counterRate, dashRate,
      makeChildRate, idleFrames, runFrames, guardAttackFrame, defendFrames, hideFrames, fallDamage, fallLifeMin,
      counterDamage, childCount, childInterval, tauntInterval;
  f32 defendRange;
  s32 attackTurnSpeed, defendAngle;
  s32 firstLife;
  // State shared with the animation states (and read by the tests).
  s32 comeBackStarted = 0;
  s32 winPoseStarted = 0;
  s32 counterReady = 0;
  s32 childTimer = 0;
  s32 tauntTimer = 0;
  s32 damageSum = 0;
  u32 attackEffect = 0;

 private:
  // The step counter is compared unsigned, as the step counter's own type.
  int StepReached(s32 frames) const { return static_cast<u32>(_em_stepCount) >= static_cast<u32>(frames); }
  void MainDefend();
  void MainRun();
  void MainIdle();

  DrawBossGauge* bossGauge = nullptr;
};

class CEc300Animation : public CEnemyAnimationBase {
 public:
  CEc300Animation(CEc300* owner, SMotionData* table);

  int IDLE(int message, int param) override;
  int DASH(int message, int param) override;
  int JUMP(int message, int param) override;
  int JUMP2(int message, int param) override;
  int APPEAR(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int TAUNT(int message, int param) override;
  int WINPOSE(int message, int param) override;
  int MAKE_CHILD(int message, int param) override;

  // The first blow of ATTACK00 and ATTACK02, or the second after the first.
  void AttackSet();
  // Turning toward the player and the blow's hit window.
  void AttackProcess();

 private:
  // The two-blow states: the set, the process, and at the end of the motion the step that
  // follows (none lets the state start again with the second blow); the second blow comes by
  // the combo chance, or always.
  int TwoBlows(int message, bool combo);
  void HitWindow();

  CEc300* owner;
};

TlTask* CreateEc300(const EnemyCreateArgs& args);
