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
  // A bullet left where `source` was spent, made from what the source copied while its boss was in
  // play (the boss may be gone by now).
  CEc380Bullet(const CEc380Bullet& source, const KdPoint* pos, const KdRotation* rot, int life, int kind);
  // The creation reactions of the kind.
  void _start();
  // Kind 2: turns toward the nearest after-image (else the player) and is spent on reaching one.
  void _home();
  // The bullet the kind leaves at the point, at rest.
  void _leave(const KdPoint* pos, const KdRotation* rot);
  // A row of the game's sound table, or a sound record of the boss, at the boss's distance to
  // the player, or at the bullet's once the boss is gone.
  void _playRow(int row);
  void _playRecord(int record);

  u32 effect = 0;
  s32 kind;
  // Copied from the boss at construction: the homing speed, and the power row of the blast the
  // kind leaves.
  f32 _homingSpeed;
  SPowerData _leftPower;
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
  // The shots of the kind due at this frame.
  void _fire(CEnemyBase* boss);
  // One bullet from the phantom's position raised by 15, toward the player's hit position with
  // the yaw turned by `yawOffset`.
  void _shoot(CEnemyBase* boss, int bulletKind, f32 speed, int life, int yawOffset);
  // The player's hit position kept in `target`.
  void _takeTarget();
  // Kind 4's blast on the ground at the share of the way from the phantom to `target`.
  void _groundBlast(CEnemyBase* boss, f32 share);

  s32 kind;
  s32 frameCounter = 0;
  KdPoint target{0.0f, 0.0f, 0.0f, 1.0f};
  u32 _effect = 0;
  // Copied from the boss's record at construction: bullet speeds and lives of kinds 1 to 3 and
  // the frames between kind 3's shots.
  f32 _speed[3];
  s32 _life[3];
  s32 _interval;
};
