// The player's projectiles: the thrown weapon, which flies straight, sticks in the map and fades,
// and the homing shockwave of the third spell, which bends toward its target and dies at the map.
// Both live under the registry's bullet root and check hits against enemies every frame. A bullet
// keeps its thrower's task id and power row, not the thrower: it goes when the thrower is deleted
// (`KillThrownBy`), and until then reads nothing of it.
#pragma once
#include "game/objects/object_base.h"

class CPlayer;
class CTargetBase;
struct SPowerData;

class CPlayerBulletBase : public CObjectBase {
 public:
  // Under the bullet root with the player's package and scale; `life` frames (0: unlimited); its
  // hits use the player's power row `power`.
  CPlayerBulletBase(CPlayer* player, int power, int life);
  ~CPlayerBulletBase() override;

  // Counts the life down; the bullet is killed when it reaches 0.
  void Main() override;

  // Kills every live bullet thrown by the task of this id (a player being deleted).
  static void KillThrownBy(u32 ownerId);

  u32 GetOwnerId() const { return _pb_owner; }
  s32 GetLife() const { return _pb_life; }
  u32 GetEffect() const { return _pb_effect; }

 protected:
  u32 _pb_owner;
  SPowerData* _pb_power;
  s32 _pb_life;
  u32 _pb_effect;
};

class CPlayerBullet : public CPlayerBulletBase {
 public:
  // Thrown from the hand node of `hand` (1 or 0) along the rotation, or toward the point.
  CPlayerBullet(CPlayer* player, KdRotation* direction, int life, int hand);
  CPlayerBullet(CPlayer* player, KdPoint* aimPoint, int life, int hand);

  void Main() override;
  int CollisionCallHit(SCollisionData* data) override;
  int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) override;

  int GetStuck() const { return _bl_stuck; }
  int GetHit() const { return _bl_hit; }

 private:
  void _initialize(CPlayer* player, KdRotation* direction, KdPoint* aimPoint, int hand);

  s32 _bl_stuck;
  s32 _bl_hit;
};

class CPlayerBulletSpell02 : public CPlayerBulletBase {
 public:
  CPlayerBulletSpell02(CPlayer* player, CTargetBase* target, KdRotation* direction, int life);

  void Main() override;
  int CollisionCallHit(SCollisionData* data) override;
  int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) override;

  f32 GetGain() const { return _sw_gain; }
  f32 GetSpeed() const { return _sw_speed; }
  u32 GetTargetId() const { return _sw_targetId; }

 private:
  // The target is found again by its task id each frame: a freed enemy's address may be reused.
  u32 _sw_targetId;
  f32 _sw_gain;
  f32 _sw_speed;
};

// Spell release: the shockwave's life in frames.
inline constexpr int PLAYER_SHOCKWAVE_LIFE = 180;
