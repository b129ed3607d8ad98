// The foot soldier CEc100 (types 100, 101 and 102) and the knife thrower CEc104 (type 104): agile
// soldiers that run, strafe, dodge, jump and fight with a sword combo drawn from five attack
// motions, may enter running along a wall, and (CEc104) throw a knife at a player out of reach.
#pragma once
#include "game/enemies/enemy_quova_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;

class CEc100 : public CEnemyQuovaBase {
 public:
  CEc100(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc100() override = default;

  void Main() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawShadow() override;
};

// Types 101 and 102: the foot soldier under a class of their own.
class CEc101 : public CEc100 {
 public:
  using CEc100::CEc100;
  ~CEc101() override = default;
};
class CEc102 : public CEc100 {
 public:
  using CEc100::CEc100;
  ~CEc102() override = default;
};

class CEc100Animation : public CEnemyAnimationQuovaBase {
 public:
  CEc100Animation(CEnemyBase* enemy, SMotionData* table);

  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int ATTACK00(int message, int param) override;
  // The appearance running along the wall of `side` (1: AngleCross 2, motion 5, leap 12; 0:
  // AngleCross 3, motion 6, leap 13), then the leap off it after the class's number of loops.
  int APPEAR_WALL(int message, int param, int side);

 protected:
  // The sword rows' frame step: the hit check between marks 0 and 1, the second swing of row 16.
  void _swordFrame();
  // The end of a sword row: LOST after an after-image, the follow-up of row 14, or back to idle.
  int _swordEnd();
  // The row an attack entered from a jump (row 16) or a dodge (one of the first `avoidRows` from
  // row 16, by equal chance) starts with; 0 when entered from elsewhere.
  int _rowAfter(int param, int avoidRows);
  // Starts a row with its character effect; the swing sound when asked.
  void _startRow(int row, u32 offset, int sound);

  CEc100* _ec_owner;
  s32 _ec_swingSoundPlayed = 0;
  s32 _ec_wallRunning = 0;
  s32 _ec_wallLoops = 0;
};

class CEc104 : public CEc100 {
 public:
  CEc104(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc104() override = default;
};

class CEc104Animation : public CEc100Animation {
 public:
  CEc104Animation(CEnemyBase* enemy, SMotionData* table);
  int ATTACK00(int message, int param) override;

  const KdRotation* GetThrowRotation() const { return &_ec_throwRotation; }
  int GetKnifeThrown() const { return _ec_knifeThrown; }

 private:
  KdRotation _ec_throwRotation{0, 0, 0};
  s32 _ec_knifeThrown = 0;
};

// The thrown knife: an enemy bullet with the attack shape of extra-data chunk 8 and its own
// flight effect, stopped when it goes.
class CEc104Bullet : public CEnemyBulletBase {
 public:
  CEc104Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life);
  ~CEc104Bullet() override;
  void _callObjectAndCollisionHit() override {}
  u32 GetEffectHandle() const { return _ec_effect; }

 private:
  u32 _ec_effect = 0;
};

// The factory's creator entries: the package check for the tactic id, then the enemy.
// The jumps of an agile enemy idling or running face to face with the player: at the player in
// the air (near), at the player above the horizon, and the second jump (near), each by its chance
// word (peculiarity words 11, 12 and 13).
void EnemyAgileFaceToFaceJumps(CEnemyBase* e);

TlTask* CreateEc100(const EnemyCreateArgs& args);
TlTask* CreateEc101(const EnemyCreateArgs& args);
TlTask* CreateEc102(const EnemyCreateArgs& args);
TlTask* CreateEc104(const EnemyCreateArgs& args);
