// The three-form boss's ranged attacks: CEc380Bullet, the missiles, blasts and blades of kinds 1 to
// 8, and CEc380BulletPhantom, an image of the boss that stands still for up to 600 frames and fires
// bullets of its kind at the player on a schedule.
#pragma once
#include "game/objects/enemy_bullet.h"

class CEnemyBase;

// Bullet kinds.
enum Ec380BulletKind : s32 {
  EC380_BULLET_FAN = 1,      // missile of the five-shot fan
  EC380_BULLET_HOMING = 2,   // homing missile; leaves a kind-5 blast
  EC380_BULLET_TRIPLE = 3,   // missile of the timed series
  EC380_BULLET_GROUND = 4,   // ground blast
  EC380_BULLET_BURST = 5,    // the homing missile's blast
  EC380_BULLET_GUARD = 6,    // the blast of DEFEND and ATTACK03
  EC380_BULLET_BLADE = 7,    // the spinning blade
  EC380_BULLET_COMBO = 8,    // the last combo hit's blast
  EC380_BULLET_KIND_NUM = 9,
};

class CEc380Bullet : public CEnemyBulletBase {
 public:
  // Velocity (0, 0, speed) turned by `rot`; the kind's collision chunk, power row and start-up.
  CEc380Bullet(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, f32 speed, int life, int kind);
  ~CEc380Bullet() override;

  void Main() override;
  void Draw() override {}
  void _callKillOrder() override;
  void _callObjectAndCollisionHit() override;
  void _callObjectHit(SCollisionData* data) override;
  void _callCollisionHit(KdPoint* point) override;

  u32 GetEffect() const { return effect; }
  s32 GetKind() const { return kind; }

 private:
  u32 effect = 0;
  s32 kind;
};

class CEc380BulletPhantom : public CEnemyBulletBase {
 public:
  CEc380BulletPhantom(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, int kind);
  // Stops its effect and clears the boss's phantom when the boss is still in play.
  ~CEc380BulletPhantom() override;

  void Main() override;
  void _callKillOrder() override;

  s32 GetKind() const { return kind; }
  s32 GetFrameCounter() const { return frameCounter; }
  const KdPoint* GetTarget() const { return &target; }

 private:
  s32 kind;
  s32 frameCounter = 0;
  KdPoint target{0.0f, 0.0f, 0.0f, 1.0f};
};
