// Frame-triggered events of the enemy classes, the fade-in of their appearances, and moves and aims
// in their own frame.
#include "game/enemies/enemy_motion_frame.h"

#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

// The crossing test is open at the previous frame and closed at the current one, so a value landed
// on exactly fires once and not again on the next frame. After a wrap either side may match: from
// 28 to 2, the values 29 and 1 count, while 10 does not.
int MotionFrameReached(f32 previous, f32 current, f32 value, int wrapped) {
  if (wrapped) return previous < value || current >= value;
  return previous < value && current >= value;
}

int MotionFrameWatch::Reached(const CAnimationBase* a, f32 value) const {
  const f32 now = a->GetFrameMotion();
  const int wrapped = a->CheckMotionLooped();
  f32 before = _frame;
  // A changed motion, or a frame that went back without a loop, means the stored frame belongs to
  // an earlier run. Starting from -1 lets a mark at frame 0 pass the strict comparison.
  if (a->GetMotionId() != _motion || (!wrapped && now < before)) before = -1.0f;
  return MotionFrameReached(before, now, value, wrapped);
}

void EnemyFadeInStart(CObjectBase* e) {
  e->SetConstantMaterial(1);
  e->SetConstantMaterialAlpha(1);
  e->SetConstantMaterialRate(3);
  e->SetConstantMaterialColorA(0.0f);
}

int EnemyFadeInStep(CObjectBase* e, f32 step) {
  const f32 alpha = e->GetConstantMaterialColor()->a + step;
  if (alpha > 1.0f) {
    e->SetConstantMaterialColorA(1.0f);
    e->SetConstantMaterial(0);
    return 1;
  }
  e->SetConstantMaterialColorA(alpha);
  return 0;
}

int EnemyWrapAngle(int a) {
  if (a < -32768) a += 65536;
  // One turn is corrected at most, and both -32768 and 32768 stay as they are.
  if (a > 32768) a -= 65536;
  return a;
}

void EnemySetOwnFrameVelocity(CObjectBase* o, f32 x, f32 y, f32 z) {
  const KdRotation r{0, o->GetRotation()->y, o->GetRotation()->z};
  const KdVector v{x, y, z, 0.0f};
  MatrixApplyVector(o->GetVelocity(), &r, &v);
}

int EnemyAimAtPlayer(KdRotation* out, const KdPoint* from, f32 drop) {
  CPlayer* player = GetStagePlayer();
  if (!player) return 0;
  KdPoint aim;
  player->GetHitPosition(&aim);
  aim.y -= drop;
  VectorToRotation(out, &aim, from);
  return 1;
}
