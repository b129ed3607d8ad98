// The swift swordsman boss CEc370 (type 370): it dashes and leaves after-images that hold the
// player's lock, chains dash attacks, throws exploding stars, jumps and dives, summons, taunts and
// strikes a win pose; hurt, it races along routes of map positions from its package until it
// returns to close combat.
#pragma once
#include <array>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;
class DrawBossGauge;

inline constexpr int EC370_TUNING_WORDS = 44;
inline constexpr int EC370_DASH_ATTACKS = 4;

extern const s32 ec370_dash_attack_motion_tbl[EC370_DASH_ATTACKS];
extern const u32 ec370_dash_attack_effect_local_tbl[EC370_DASH_ATTACKS];
extern const s32 ec370_dash_attack_sound_local_tbl[EC370_DASH_ATTACKS];
extern const s32 ec370_dash_attack_sound_voice_tbl[EC370_DASH_ATTACKS];
// The route chunks by difficulty 0 to 3.
extern const s16 pos_ext_no_tbl[4];
extern const s16 sel_ext_no_tbl[4];

class CEc370 : public CEnemyBase {
 public:
  CEc370(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc370() override;

  void Main() override;
  void MainOut() override { CEnemyBase::MainOut(); }
  // No body pushes the boss.
  int CollisionCallHitObject(void*, unsigned int) override { return 0; }
  void GetLockOnPosition(KdPoint* out) override;
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void _callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;

  // The route lists of a selection table: their number, and the index where list `list` starts.
  static int getNbSelectTable(const s32* words, int count);
  static int getSelectTableNo(const s32* words, int count, int list);

  // A performance word through the tuning copy (words 55 to 59 as integers).
  s32 TuneInt(int word) const;
  f32 TuneFloat(int word) const;

  int IsNear();
  int IsToInvoke();
  int IsToJumpAttack();
  int IsToJumpCancelAttack();
  int IsToAvoid();
  int IsToStealthDashTogether();
  int IsDistanceToDashAttack();
  int IsWall(f32 distance, int yaw);
  int IsPassed();
  int DecideNbShuriken();
  int DecideNbDashAttack();
  void TurnToPlayerDuringAttack(int snap);
  void TurnToPointDuringHighSpeedMove(int snap);

  void SetTauntStep();
  void SetInvokeStep();
  void SetShurikenStep();
  void SetDashAttackStep(int n);
  void SetDashTogetherStep();
  void SetActionStepAfterAttack();
  int SetHighSpeedMoveStep();

  int IsProperHighSpeedMoveData() const;
  int IsProperPositionNo(int n) const;
  int HighSpeedMoveSet();
  int HighSpeedMoveSetNext();
  int HighSpeedMovePositionSet();

  void AfterimageLockSet(u32 handle);
  void AfterimageLockEnd();
  void SetTmpLockOff(int off);
  void SetPermLockOff(int off);
  void AfterimageLock();

  // A star from the first (word 55) or second (word 56) hand toward the player's hit position.
  void ThrowShuriken(int firstHand);

  // 0: the player's death sequence waits for the win pose.
  void SetEndWinAction(int on) { _tb_endWinAction = on; }

  // State shared with the animation.
  s32 GetFullHitPoints() const { return _ec_fullHp; }
  s32 GetHighSpeedMode() const { return _ec_highSpeed; }
  void SetHighSpeedMode(s32 on) { _ec_highSpeed = on; }
  s32 GetAfterimageLock() const { return _ec_afterimageLock; }
  s32 GetLockReleased() const { return _ec_lockReleased; }
  s32 GetDashAttacks() const { return _ec_dashAttacks; }
  s32 GetStars() const { return _ec_stars; }
  s32 GetDamageSum() const { return _ec_damageSum; }
  s32 GetEvade() const { return _ec_evade; }
  s32 GetRouteCursor() const { return _ec_routeCursor; }
  const KdPoint* GetRoutePoint() const { return &_ec_routePoint; }
  int GetSelectTableCount() const { return _ec_selCount; }
  int GetPositionCount() const { return _ec_posCount; }

  // Members the states read and write, named as the boss keeps them.
  u32 _ec_auraEffect = 0;
  u32 _ec_attackEffect = 0;
  u32 _ec_afterimageEffect = 0;
  s32 _ec_appeared = 0;
  s32 _ec_jumped = 0;
  s32 _ec_landingPending = 0;
  s32 _ec_swingDone = 0;
  s32 _ec_attackHit = 0;
  s32 _ec_winPoseDone = 0;
  s32 _ec_damaged = 0;
  s32 _ec_evade = 0;
  s32 _ec_dashAttacksDone = 0;
  s32 _ec_starsThrown = 0;

 private:
  void LoadRoutes(TlMultiModelData* data);
  void MainCloseCombatMode();
  int MainCloseCombatModeCommon(int limit);
  void MainHighSpeedMode();
  int SetHighSpeedModeNextStepForEveryTime();
  void SetHighSpeedModeNextStep();
  void NextPosition(KdPoint* out);

  std::array<s32, EC370_TUNING_WORDS> _ec_tune{};
  s32 _ec_fullHp = 0;
  const f32* _ec_positions = nullptr;
  const s32* _ec_tables = nullptr;
  s32 _ec_posCount = 0;
  s32 _ec_selCount = 0;
  s32 _ec_selWords = 0;
  DrawBossGauge* _ec_gauge = nullptr;
  s32 _ec_highSpeed = 0;
  s32 _ec_afterimageLock = 0;
  s32 _ec_lockReleased = 0;
  s32 _ec_summonCounter = 0;
  s32 _ec_tauntCounter = 0;
  s32 _ec_dashAttacks = 0;
  s32 _ec_stars = 0;
  s32 _ec_damageSum = 0;
  s32 _ec_routeCursor = 0;
  KdPoint _ec_routePoint{};
  KdVector _ec_routeDirection{};
  KdPoint _ec_afterimagePosition{};
};

class CEc370Animation : public CEnemyAnimationBase {
 public:
  CEc370Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int RUN2(int message, int param) override;
  int RUNR(int message, int param) override;
  int DASH(int message, int param) override;
  int AVOID(int message, int param) override;
  int LANDING(int message, int param) override;
  int APPEAR(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int JUMP_ATTACK00(int message, int param) override;
  int JUMP_ATTACK01(int message, int param) override;
  int MAKE_CHILD(int message, int param) override;
  int TAUNT(int message, int param) override;
  int WINPOSE(int message, int param) override;
  void SoundRequestRun(int base, int variant) override;

  void DashSet(int motion, u32 effect);
  void DashSetFore();
  void DashSetBack();
  void DashSetLR();
  int DashLRMotionDecision();
  int RunMotionDecision();
  void DashEnd();
  void DashAttackSet();
  void JumpAttackSet();
  void JumpAttackDashSet();
  void JumpAttackDashEnd();
  void JumpCancelAttackSet() { JumpAttackSet(); }
  void JumpDashCancelAttackSet();

 private:
  // The hit test of the motion row (power and slot, or the given slot) for mark a < f <= mark b.
  void _window(int a, int b, int slot = -1);

  CEc370* _ec_owner;
  s32 _ec_appearAura = 0;
  s32 _ec_appearCollision = 0;
};

// The exploding throwing star: it flies to where the player stood and bursts there for a while.
class CEc370Shuriken : public CEnemyBulletBase {
 public:
  CEc370Shuriken(CEnemyBase* owner, const KdPoint* at, const KdRotation* rotation, f32 speed, int life, int burst,
                 int flightShape, int burstShape, int power);
  ~CEc370Shuriken() override;

  void Main() override;
  void _callKillOrder() override;
  void _callObjectAndCollisionHit() override;
  void _callCheckHit() override;
  void MakeBombEffect();

  int GetBurstStarted() const { return _es_burstStarted; }
  int GetBurstEnded() const { return _es_burstEnded; }

 private:
  s32 _es_burst;
  u32 _es_effect = 0;
  s32 _es_burstStarted = 0;
  s32 _es_burstEnded = 0;
  s32 _es_burstCounter = 0;
};

TlTask* CreateEc370(const EnemyCreateArgs& args);
