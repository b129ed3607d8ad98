// The flying enemies' straight bullet: its flight effect and launch sound, and its end.
#include "game/enemies/fly_bullet.h"

#include "game/enemies/enemy_shared.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_effect.h"
#include "game/stage/cam_manage.h"

namespace {

// A bullet's flight effect is requested on construction and stopped on destruction, through the
// one handle the bullet keeps. The FlyBulletKind passed in decides the effect, both sounds and the
// camera shake, and the hit callback reads it again when the bullet strikes.
constexpr int kShape = 7;
constexpr u32 kEndOffset = 2;
constexpr s16 kShakeFrames = 30;
constexpr f32 kShake = 1.0f;
constexpr int kShakeStep = 16384;

}  // namespace

CFlyBulletBase::CFlyBulletBase(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed,
                               int life, const FlyBulletKind& kind)
    : CEnemyBulletBase(enemy, position, rotation, speed, life, kShape), _fb_kind(kind) {
  _fb_effectHandle = RequestEffect(this, kind.effect);
  // A negative sound number means silence, here and for the hit sound.
  if (kind.launchSound >= 0) SoundRequestEnemy(kind.launchSound, enemy, 0);
}

CFlyBulletBase::~CFlyBulletBase() { StopEffect(_fb_effectHandle); }

void CFlyBulletBase::_callObjectAndCollisionHit() {
  // This request is separate from the handle the destructor stops.
  RequestEffectStay(this, _fb_kind.effect, _ob_drawMatrix, kEndOffset);
  if (_fb_kind.hitSound >= 0) SoundRequestEnemy(_fb_kind.hitSound, uxCalcDistanceToPlayer(&_ob_position), 0);
  if (_fb_kind.shake) camMngRequestSwingV(kShakeFrames, kShake, kShakeStep);
}
