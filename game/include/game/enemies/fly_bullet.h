// The straight bullet of the flying enemies: a flight effect on the bullet, an optional launch
// sound at its enemy, and where it ends the effect's end spark with a sound or a camera shake.
#pragma once
#include "game/objects/enemy_bullet.h"

struct FlyBulletKind {
  u32 effect = 0;        // character effect of the flight (offset 0) and of the end (offset 2)
  int launchSound = -1;  // sound row at the enemy when fired; -1 none
  int hitSound = -1;     // sound row where it ends; -1 none
  bool shake = false;    // a vertical camera shake where it ends
};

class CFlyBulletBase : public CEnemyBulletBase {
 public:
  // The attack shape is the enemy package's extra-data chunk 7.
  CFlyBulletBase(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life,
                 const FlyBulletKind& kind);
  ~CFlyBulletBase() override;
  void _callObjectAndCollisionHit() override;

 private:
  const FlyBulletKind& _fb_kind;
  u32 _fb_effectHandle = 0;
};
