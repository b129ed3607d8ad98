// What the enemy classes share for their frames: whether the motion passed a frame in this frame's
// step (frames advancing by fractions never hit a value exactly), the fade-in of an appearance, and
// moves and aims in the enemy's own frame.
#pragma once
#include "game/objects/animation_base.h"
#include "game/objects/object_base.h"

// Whether a motion frame passed `value` in the step from `previous` to `current`: a wrapped loop
// reaches it on either side of the wrap.
int MotionFrameReached(f32 previous, f32 current, f32 value, int wrapped);

// The motion and frame before the frame's animation step, kept by the enemy that asks.
class MotionFrameWatch {
 public:
  // Taken before the animation steps.
  void Before(const CAnimationBase* a) {
    _motion = a->GetMotionId();
    _frame = a->GetFrameMotion();
  }
  // Whether the animation's motion frame passed `value` since Before; a motion started or
  // restarted since counts from before its frame 0.
  int Reached(const CAnimationBase* a, f32 value) const;

 private:
  s32 _motion = -1;
  f32 _frame = -1.0f;
};

// The start of a fade-in: drawn fully transparent through the constant material.
void EnemyFadeInStart(CObjectBase* e);
// One frame of the fade-in: alpha up by the step; past 1.0 held at 1.0 and the constant material
// off, answering 1.
int EnemyFadeInStep(CObjectBase* e, f32 step = 0.03f);

// Wrapped once into -32768..32768.
int EnemyWrapAngle(int a);
// The velocity replaced by (x, y, z) turned by the object's rotation (0, yaw, roll): a move in its
// own horizontal frame.
void EnemySetOwnFrameVelocity(CObjectBase* o, f32 x, f32 y, f32 z);
// The rotation from `from` toward the player's hit position lowered by `drop`; 0 without a player.
int EnemyAimAtPlayer(KdRotation* out, const KdPoint* from, f32 drop);
