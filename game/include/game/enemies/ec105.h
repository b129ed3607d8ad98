// The wall-clinging CEc105 (object ids 1105000 and 1106000): it stands on a sticky wall as on a
// floor, turns on it toward its target, walks, sidesteps and backs away along it without leaving
// it, and fights with a lunge, a shot (CEc105Bullet, up to eight alive) and a slam, choosing from
// weighted rows by range and answering the player's attacks, landings and dashes at once.
#pragma once
#include <array>

#include "game/collision/scol.h"
#include "game/enemies/enemy_wall.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;
class CEc105Bullet;

inline constexpr int EC105_SOUND_NUM = 10;
extern std::array<SSoundData, EC105_SOUND_NUM> _Ec105SoundData;

// What a walk is checked for: 0 none, 1 front, 2 rear, 3 left side, 4 right side, 5 front and rear.
using Ec105MovType = s8;
enum : s8 { EC105_MOV_NONE = 0, EC105_MOV_FRONT, EC105_MOV_REAR, EC105_MOV_LEFT, EC105_MOV_RIGHT, EC105_MOV_BOTH };
// The dodge of an avoid that is not a direct answer to the player.
using Ec105AvoidType = u8;

// Byte offsets of its performance record.
enum Ec105Offset : u32 {
  EC105_TURN = 48,
  EC105_AVOID_ATTACK = 80,
  EC105_LANDING_SLAM = 88,
  EC105_DASH_END_SLAM = 92,
  EC105_THINK_TYPE = 96,
  EC105_PAUSE_MIN = 100,
  EC105_PAUSE_MAX = 104,
  EC105_RUN_MIN = 108,
  EC105_RUN_MAX = 112,
  EC105_WALL_LUNGE = 116,
  EC105_PAUSE_CHANCE = 120,
  EC105_RUN_NEAR = 124,
  EC105_RUN_FAR = 128,
  EC105_ANY_WALL = 132,
  EC105_IDLE_TURN = 136,
  EC105_ROW1 = 140,  // five weights
  EC105_ROW2 = 160,  // six weights
  EC105_ROW3 = 184,  // three weights, then the idle weight at 196
  EC105_ROW3_IDLE = 196,
  EC105_ELEVATION_LIMIT = 200,  // degrees
  EC105_HEADING_LIMIT = 204,    // degrees
  EC105_SHOT_SPEED = 208,
  EC105_APPEAR_FRAMES = 212,
  EC105_SHOT_LIFE = 216,
};

inline constexpr int EC105_SHOT_SLOTS = 8;
inline constexpr int EC105_THINK_ROWS = 3;
inline constexpr int EC105_THINK_COLUMNS = 6;
inline constexpr EnemyActionStep EC105_STEP_LUNGE = ENEMY_STEP_ATTACK00;
inline constexpr EnemyActionStep EC105_STEP_SHOT = EnemyActionStep{15};
inline constexpr EnemyActionStep EC105_STEP_SLAM = EnemyActionStep{16};

class CEc105 : public CEnemyBase {
 public:
  CEc105(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc105() override;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  // Characters on a wall mark the touch flags; no character pushes it.
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;
  void DrawShadow() override;
  // The root-motion step along the wall, zeroed where the walk may not go.
  void CalculateMotionMoved(KdRotation* rotation, int zxy) override;
  // The side of the target in the wall's plane, whatever point was hit.
  AngleCross _callFunctionDamageCalculateCross(KdPoint* at) override;
  void TurnToTarget(int) override { TurnToTargetRoot(); }

  void SetRootNodeNum(int n) { _ec_rootNode = n; }
  WallFitResult FitNearWallAround(int move);
  // Re-fits to the sticky wall under the probe point; 1 when one was found.
  int FitNearWall(int move);
  int IsEnableMov(Ec105MovType type);
  int CheckFrontMov();
  int CheckRearMov();
  int CheckLeftSideMov();
  int CheckRightSideMov();
  int PcCheckWall();
  int PcCheckWallForATTACK00();
  void TurnToTargetRoot();
  void TargetGetHitPosition(CObjectBase* target, KdPoint* out);
  void RootCalculateWithPlayer(const KdPoint* point, const KdRotation* root);
  void RootCalculateWithPlayer2(const KdPoint* point);
  void myRangeCheck();

  // Shot slots.
  void CheckBullet();
  void NoticeDeadToBullet() { CheckBullet(); }
  int GetFreeShotIdx();
  void AddTamaCnt(int n) { _ec_liveShots += n; }
  // A shot from the muzzle into the first free slot, aimed at the target; null (logged) without one.
  CEc105Bullet* FireShot(const KdPoint* muzzle);

  // Thinking.
  int SetState(EnemyActionStep step, int force = 0, Ec105AvoidType avoid = 0);
  void CheckPlayerAttackState();
  void StepIdleThink();
  void StepIdleThink_Type00();
  void StepIdleThink_Type01() { StepIdleThink_Type00(); }
  void StepRunThink();
  void StepRunThink_Type00();
  void StepRunThink_Type01() { StepRunThink_Type00(); }
  void ExeRandomThink(int t1, int t2, int t3, int t4, int t5, int t6);
  void ExeRandomThink(const s32 (&row)[EC105_THINK_COLUMNS]);
  // The answers to the player's attacks, landings and dashes.
  void ReactToPlayer();

  // The enemy whose record and root rotation are read: itself.
  CEc105* GetRootEnemy() const { return _ec_rootEnemy; }
  const KdRotation* GetRootRotation() const { return &_ec_root; }
  KdRotation* GetRootRotation() { return &_ec_root; }
  const KdPoint* GetProbePoint() const { return &_ec_probe; }
  Ec105MovType GetMovType() const { return _ec_movType; }
  void SetMovType(Ec105MovType t) { _ec_movType = t; }
  s32 GetCooldown() const { return _ec_cooldown; }
  void SetCooldown(s32 frames) { _ec_cooldown = frames; }
  s32 GetAppearCounter() const { return _ec_appearCounter; }
  void SetAppearCounter(s32 v) { _ec_appearCounter = v; }
  s8 GetNearRangeState() const { return _ec_nearRange; }
  s32 GetPlayerMelee() const { return _ec_playerMelee; }
  s32 GetPlayerShot() const { return _ec_playerShot; }
  s32 GetPlayerAttack() const { return _ec_playerAttack; }
  void ClearPlayerAttack() { _ec_playerMelee = _ec_playerShot = _ec_playerAttack = 0; }
  s32 GetTargetElevation() const { return _ec_targetElevation; }
  s32 GetTargetHeading() const { return _ec_targetHeading; }
  f32 GetTargetPlaneDistance() const { return _ec_targetDistance; }
  f32 GetTargetHeight() const { return _ec_targetHeight; }
  const KdRotation* GetAimRotation() const { return &_ec_aim; }
  f32 GetAimDistance() const { return _ec_aimDistance; }
  const s32 (&GetThinkRow(int i) const)[EC105_THINK_COLUMNS] { return _ec_think[i]; }
  Ec105AvoidType GetAvoidType() const { return _ec_avoid; }
  CEc105Bullet* GetShot(int slot) const { return _ec_shots[slot]; }
  s32 GetLiveShots() const { return _ec_liveShots; }
  s32* GetAttackFlags() { return _ec_attackFlags; }
  // Degrees of a float word in angle units.
  s32 LimitAngle(u32 offset) const;

 private:
  // A sticky wall under `from` along the wall frame's down: the hit.
  int _stickyUnder(const KdPoint* from, SColGround* hit);
  // The probe point moved by a wall-frame vector.
  KdPoint _probeAt(const KdVector* v);
  int _checkAheadMov(const KdVector* step, const KdVector* obstacle);
  int _checkSideMov(const KdVector* side);
  void _bodyTouch(const KdPoint* at);

  CEc105* _ec_rootEnemy;
  KdPoint _ec_probe{};
  Ec105MovType _ec_movType = EC105_MOV_NONE;
  s32 _ec_cooldown = 0;
  s32 _ec_rootNode = 1;
  s32 _ec_appearCounter = 0;
  s8 _ec_nearRange = 0;
  s32 _ec_playerMelee = 0, _ec_playerShot = 0, _ec_playerAttack = 0;
  s32 _ec_touchPlayer = 0, _ec_touchWallEnemy = 0;
  // Shot fired, effect started, first and second sound played.
  s32 _ec_attackFlags[4] = {};
  SColGround _ec_probeRecord{};
  KdRotation _ec_root{};
  s32 _ec_targetElevation = 0, _ec_targetHeading = 0, _ec_thirdAngle = 0;
  f32 _ec_targetDistance = 0.0f;
  f32 _ec_aimDistance = 0.0f;
  KdRotation _ec_aim{};
  f32 _ec_targetHeight = 0.0f;
  s32 _ec_think[EC105_THINK_ROWS][EC105_THINK_COLUMNS] = {};
  Ec105AvoidType _ec_avoid = 0;
  CEc105Bullet* _ec_shots[EC105_SHOT_SLOTS] = {};
  u32 _ec_shotIds[EC105_SHOT_SLOTS] = {};
  s32 _ec_liveShots = 0;
};

class CEc105Animation : public CEnemyAnimationBase {
 public:
  CEc105Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int RUN(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int PARALYZE(int message, int param) override;

  u32 GetEffect() const { return _ec_effect; }
  f32 GetFade() const { return _ec_fade; }

 private:
  // The record once the frame is past mark i.
  void _soundAfter(int mark, s32* played, int record);

  u32 _ec_effect = 0;
  CEc105* _ec_owner;
  f32 _ec_fade = 0.0f;
  s32 _ec_avoidOffDone = 0;
  s32 _ec_avoidSoundDone = 0;
};

class CEc105Bullet : public CEnemyBulletBase {
 public:
  // `kind` is not read.
  CEc105Bullet(int kind, CEc105* enemy, const KdPoint* muzzle, const KdRotation* aim, f32 speed, int life, int shape,
               int slot);
  ~CEc105Bullet() override;

  void Main() override;
  int GetSlot() const { return _ec_slot; }

 private:
  u32 _ec_effect = static_cast<u32>(-1);
  alignas(16) f32 _ec_matrix[16] = {};
  s32 _ec_slot;
};

TlTask* CreateEc105(const EnemyCreateArgs& args);
