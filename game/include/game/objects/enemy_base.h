// CEnemyBase: the base of every enemy class. It reads the enemy's numbers from its model package
// by difficulty and variant (object record, motion table, power table, performance record), drives
// an animation state machine through a small action step, chooses a target (the player or one of
// its after-images), keeps the reaction ranges, applies the damage rules and drops the items.
#pragma once
#include "game/objects/animation_base.h"
#include "game/objects/object_math.h"
#include "game/objects/target_base.h"

struct ColLinkData;
class VdObject3D;

// The action step: what the enemy is doing; the animation each step requests is the enemy
// animation's table.
enum EnemyActionStep : s8 {
  ENEMY_STEP_NORMAL = 0,
  ENEMY_STEP_IDLE2 = 1,
  ENEMY_STEP_APPEAR = 2,
  ENEMY_STEP_RUN = 3,
  ENEMY_STEP_RUN2 = 4,
  ENEMY_STEP_RUNR = 5,
  ENEMY_STEP_RUNL = 6,
  ENEMY_STEP_AVOID = 7,
  ENEMY_STEP_DEFEND = 8,
  ENEMY_STEP_JUMP = 9,
  ENEMY_STEP_JUMP2 = 10,
  ENEMY_STEP_DASH = 11,
  ENEMY_STEP_FALL_DOWN = 12,
  ENEMY_STEP_LANDING = 13,
  ENEMY_STEP_ATTACK00 = 14,  // to 19
  ENEMY_STEP_JUMP_ATTACK00 = 20,  // to 22
  ENEMY_STEP_KNOCK_BACK = 23,
  ENEMY_STEP_KNOCK_FLY = 24,
  ENEMY_STEP_PARALYZE = 25,
  ENEMY_STEP_LOST = 26,
  ENEMY_STEP_TAUNT = 27,
  ENEMY_STEP_WINPOSE = 28,
  ENEMY_STEP_MAKE_CHILD = 29,
  ENEMY_STEP_DYING = 30,  // from here on no damage is taken and no map effect applies
  ENEMY_STEP_STARTWAIT = 31,
  ENEMY_STEP_ESCAPE = 32,
  ENEMY_STEP_DEAD_START = 33,
  ENEMY_STEP_DEAD = 34,
  ENEMY_STEP_DEAD_WAIT = 35,
  ENEMY_STEP_KILLED = 36,  // items due
  ENEMY_STEP_REMOVE = 37,
};

// Guard bits added to those of the motion row: bit n guards blows from AngleCross n.
using DefendState = u8;
// 0 outside every reaction angle, 1 to 3 the first range holding the target, 4 inside an angle
// but beyond its distance.
using EnemyRangeState = u8;

// Words of the performance record (little-endian) that the base reads.
enum EnemyPerformanceOffset : u32 {
  EPF_LIFE_ITEM = 0,
  EPF_ASTRAL_ITEM = 4,
  EPF_BULLET_ITEM = 8,
  EPF_SPELL_ITEM = 12,
  EPF_SECRET_ITEM = 16,
  EPF_LIFE_CHANCE = 20,
  EPF_ASTRAL_CHANCE = 24,
  EPF_BULLET_CHANCE = 28,
  EPF_SPELL_CHANCE = 32,
  EPF_SECRET_CHANCE = 36,
  EPF_SHADOW_SIZE = 44,
  EPF_TURN_SPEED = 48,
  EPF_RANGE_DISTANCE = 52,  // 3 x f32
  EPF_RANGE_ANGLE = 64,     // 3 x s32
  EPF_VOICE_KIND = 76,
  EPF_BASE_SIZE = 80,  // a record is at least this long
};
inline constexpr int ENEMY_RANGE_NUM = 3;
inline constexpr int ENEMY_DIFFICULTY_NUM = 4;
// The most pickups one heal kind of an enemy's drop may make (the multi-kill's tripled amounts
// included): far past any drop a package means, and few enough to make in one frame. A package
// whose drop would make more is refused: a damaged amount would otherwise make billions of items.
inline constexpr s64 ENEMY_DROP_ITEMS_MAX = 1000;
inline constexpr int ENEMY_GROUP_CHUNKS = 4;

// The request table of every enemy (ends with id -1).
extern const SAnimationData Enemy_AnimationTable[];

// The data of one variant found in an enemy package: pointers into the loaded package.
struct EnemyPackageGroup {
  const SObjectData* object;
  SMotionData* motion;
  u32 motionSize;  // bytes of the rows up to and including the -1 row
  SPowerData* power;
  u32 powerRows;
  const u8* performance;
  u32 performanceSize;
};

// Extension chunk of a playing difficulty: 0 → 1, 1 → 0, 2 → 2, 3 → 3; -1 for any other.
int EnemyDifficultyChunk(int level);
// The variant's group in the difficulty's chunk: every chained chunk header and body inside its
// parent chunk, the object record whole, a motion table ending with -1 inside its chunk, whole
// power rows, a performance record of at least 80 bytes, and heal drops of at most
// ENEMY_DROP_ITEMS_MAX pickups each. False (with the reason in `why`) for anything else; the
// object record is given in `out` as soon as it is found, to name the package.
bool EnemyPackageFind(TlMultiModelData* data, int level, int variant, EnemyPackageGroup* out, const char** why);

class CEnemyBase : public CTargetBase {
 public:
  // The package check its creator calls first, for the playing difficulty and the variant;
  // reports the reason of a refusal.
  static int CheckPerformanceData(TlMultiModelData* data, int variant);

  // An enemy at the placement with the data of `variant` at the playing difficulty. A yaw of
  // exactly 0x10000 faces the player. The enemy class creates its animation afterwards.
  CEnemyBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int variant, int appearId,
             int startWait);
  ~CEnemyBase() override;

  void Main() override;
  void MainOut() override;
  void Draw() override;
  int CollisionCallHit(SCollisionData* data) override;
  int CollisionCallDamage(SCollisionData* data) override;
  void ActionCollisionCreated() override;
  using CObjectBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  int DamageFloor(KdPoint* at, SPowerData* power) override;
  int CheckLive() override { return _em_step < ENEMY_STEP_DEAD_START; }
  int CheckRealDead() override { return _em_step >= ENEMY_STEP_DEAD; }
  void Escape() override;

  // Virtual operations in slot order.
  virtual void _callFunctionStartWaitEnd() { SetActionStepCompel(ENEMY_STEP_APPEAR); }
  virtual void _callFunctionHitEffect(SCollisionData*) {}
  virtual AngleCross _callFunctionDamageCalculateCross(KdPoint* at);
  virtual void _callFunctionFlick(SPowerData*, AngleCross) {}
  virtual void _callFunctionFlickSound(SPowerData* power, AngleCross cross);
  virtual void _callFunctionDamageSound(SPowerData* power, AngleCross cross, int dead);
  virtual void _callFunctionDamageEffect(KdPoint* at, SPowerData* power, AngleCross cross);
  virtual void _callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross);
  virtual void TurnToTarget(int instant);
  virtual void TurnToPlayer(int instant);
  virtual void CreateAllItems();
  // Ignored when the step is 31 or more and `step` is lower.
  virtual void SetActionStep(EnemyActionStep step);
  virtual void SetDeadCollisionDisable();
  // The least life a damaging blow leaves: 0 lets a blow kill; a boss that must not die in some
  // phase answers 1 there.
  virtual s32 LifeFloor() const { return 0; }

  void SetActionStepCompel(EnemyActionStep step);
  // With chance 1 in n + 1 (not while the model blends, unless forced).
  void SetActionStepRd(int n, EnemyActionStep step, int force);

  EnemyActionStep GetActionStep() const { return _em_step; }
  s32 GetActionStepCount() const { return _em_stepCount; }
  CAnimationBase* GetAnimation() const { return _em_animation; }
  const SAnimationData* GetAnimationData() const { return _em_requestTable; }
  SMotionData* GetMotionTable() const { return _em_motion; }
  u32 GetMotionTableSize() const { return _em_motionSize; }
  // The enemy's own copy of its performance record (enemy classes may write into it).
  u8* GetPerformance() const { return _em_performance; }
  u32 GetPerformanceSize() const { return _em_performanceSize; }
  // A word of the record; 0 past its end.
  s32 PerformanceInt(u32 offset) const;
  s16 PerformanceShort(u32 offset) const;
  f32 PerformanceFloat(u32 offset) const;
  // The power row of the current motion row; row n; a row past the table is no attack.
  SPowerData* GetPowerData();
  SPowerData* GetPowerData(int n);
  u32 GetPowerDataNum() const { return _em_powerRows; }
  int GetVariant() const { return _em_variant; }
  int GetAppearId() const { return _em_appearId; }
  s32 GetStartWait() const { return _em_startWait; }
  void SetStartWait(s32 frames) { _em_startWait = frames; }
  s32 GetDeadEffectId() const { return _em_deadEffect; }
  void SetDeadEffectId(s32 id) { _em_deadEffect = id; }
  s32 GetDeadMotionId() const { return _em_deadMotion; }
  void SetDeadMotionId(s32 id) { _em_deadMotion = id; }
  u8 GetAttackKilled() const { return _em_attackKilled; }
  AngleCross GetDamageCross() const { return static_cast<AngleCross>(_em_damageCross); }
  void SetDamageCross(AngleCross c) { _em_damageCross = static_cast<s8>(c); }
  int GetNowParalize() const { return _em_paralyze > 0; }
  s32 GetParalyzeCounter() const { return _em_paralyze; }
  void SetParalyzeCounter(s32 n) { _em_paralyze = n; }
  s32 GetParalyzeScale() const { return _em_paralyzeScale; }
  s32 GetBurnCounter() const { return _em_burn; }
  void SetKnockFly(int on) { _em_knockFly = on; }
  void SetDead(int m33, int m34, int m35) {
    _em_dead33 = m33;
    _em_dead34 = m34;
    _em_dead35 = m35;
  }
  int GetDeadWaitFade() const { return _em_deadFade; }
  void SetDefend(DefendState d) { _em_defend = d; }
  DefendState GetDefend() const { return _em_defend; }
  EnemyRangeState GetRangeState() const { return _em_range; }
  int CheckRangeState(EnemyRangeState s) const { return _em_range == s; }
  CObjectBase* GetAttackTarget() const { return _em_target; }
  f32 GetTargetDistance() const { return _em_targetDistance; }
  const KdRotation* GetTargetRotation() const { return &_em_targetRot; }
  const KdRotation* GetTargetRotationDiff() const { return &_em_targetRotDiff; }
  void SetShadowAlpha(f32 a) { _ob_shadowAlpha = a; }
  // The after-image search writes the found distance and directions here.
  void SetSearchResult(f32 distance, const KdRotation* rotation, const KdRotation* diff);

  // The rotation from `from` (null: the hit position) to the player's hit position; zero without
  // a player; written to `out` when given.
  void CalculateRotationToPlayerCenter(KdRotation* out, KdPoint* from);
  int CheckHitToPlayer(SPowerData* power, ColLinkData* link, KdPoint* at, VdObject3D* model);
  int CheckHitToPlayer(int power, int slot, KdPoint* at, VdObject3D* model);
  int CheckHitToPlayer(KdPoint* at, VdObject3D* model);
  // The wall 5 units to the side given, turned by the rotation (the vector is not used).
  int CheckBeInWall(KdPoint* from, KdRotation* rotation, KdVector* unused, AngleCross side);

 protected:
  // The animation the class made, owned by the enemy from now on.
  void SetAnimation(CAnimationBase* animation) { _em_animation = animation; }
  void MainControlAnimation();
  void MainControlCalculate();
  void MainControlRange();
  void _damageDamage(KdPoint* at, SPowerData* power, AngleCross cross);
  void _damageDead(KdPoint* at, SPowerData* power, AngleCross cross);
  void Turn(const KdRotation* to, int instant);
  void RestartAnimation();

  u8* _em_performance = nullptr;
  u32 _em_performanceSize = 0;
  CAnimationBase* _em_animation = nullptr;
  SPowerData* _em_power = nullptr;
  u32 _em_powerRows = 0;
  const SAnimationData* _em_requestTable = nullptr;
  SMotionData* _em_motion = nullptr;
  u32 _em_motionSize = 0;
  EnemyActionStep _em_step = ENEMY_STEP_STARTWAIT;
  s32 _em_stepCount = 0;
  s32 _em_knockFly = 1;
  s32 _em_paralyzeScale = 1;
  s32 _em_dead33 = 1, _em_dead34 = 1, _em_dead35 = 1;
  s32 _em_deadFade = 1;
  DefendState _em_defend = 0;
  EnemyRangeState _em_range = 0;
  s32 _em_deadEffect = 0;
  s32 _em_deadMotion = 0;
  u8 _em_attackKilled = ATTACK_ATTRI_NONE;
  s8 _em_damageCross = 0;
  s32 _em_variant;
  s32 _em_appearId;
  s32 _em_startWait;
  s32 _em_paralyze = 0;
  s32 _em_burn = 0;
  u32 _em_burnEffect = 0;
  CObjectBase* _em_target = nullptr;
  f32 _em_targetDistance = 0.0f;
  KdRotation _em_targetRot{};
  KdRotation _em_targetRotDiff{};
};
