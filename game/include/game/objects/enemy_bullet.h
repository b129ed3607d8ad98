// CEnemyBulletBase: the base of every projectile an enemy fires. It flies straight at a fixed
// velocity under the registry's enemy-bullet root with a copy of one row of its enemy's power
// table, checks every frame whether it hits the player, and removes itself when its life runs
// out, when it hits the player or when it meets the map. A bullet may outlive its enemy: it keeps
// the enemy's task id, never its address, and copies at construction whatever else it needs.
#pragma once
#include "game/objects/object_base.h"

class CEnemyBase;

class CEnemyBulletBase : public CObjectBase {
 public:
  // The power row is that of the owner's current motion row.
  CEnemyBulletBase(CEnemyBase* owner, const KdPoint* at, const KdRotation* rotation, f32 speed, int life, int shape);
  CEnemyBulletBase(CEnemyBase* owner, const KdPoint* at, const KdRotation* rotation, f32 speed, int life, int shape,
                   int power);
  ~CEnemyBulletBase() override = default;

  // Life, the hit check on the player, then the kill order.
  void Main() override;
  // The attack reached the player.
  int CollisionCallHit(SCollisionData* data) override;
  // The map probed along the move: a bullet stops at the map and stays there.
  int CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation* rotation) override;

  // Virtual operations in slot order.
  virtual void _callKillOrder();
  virtual void _callObjectAndCollisionHit() {}
  virtual void _callObjectHit(SCollisionData*) {}
  virtual void _callCollisionHit(KdPoint*) {}
  virtual void _callCheckHit();

  SPowerData* GetPower() { return &_eb_power; }
  u32 GetOwnerId() const { return _eb_ownerId; }
  // The enemy that fired it while that enemy is in play, else null.
  CEnemyBase* FindOwner() const;
  s32 GetLife() const { return _eb_life; }
  int GetExpired() const { return _eb_expired; }
  int GetObjectHit() const { return _eb_objectHit; }
  int GetMapHit() const { return _eb_mapHit; }
  void SetCheckHit(int on) { _eb_checkHit = on; }

 protected:
  // A bullet left behind by another one, made without its owner (which may be gone by then): the
  // source's package, object id and owner's task id with the power row the caller copied earlier.
  CEnemyBulletBase(const CEnemyBulletBase& source, const SPowerData& power, const KdPoint* at,
                   const KdRotation* rotation, f32 speed, int life, int shape);

  SPowerData _eb_power;
  u32 _eb_ownerId;
  s32 _eb_life;
  s32 _eb_powerIndex;
  s32 _eb_expired = 0;
  s32 _eb_objectHit = 0;
  s32 _eb_mapHit = 0;
  s32 _eb_checkHit = 1;

 private:
  // Velocity along the rotation, the power row and the package's attack shape.
  void _setUp(const SPowerData& power, const KdRotation* rotation, f32 speed, int shape);
};
