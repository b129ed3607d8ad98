// Frame-triggered events of the enemy classes and the fade-in of their appearances.
#include "game/enemies/enemy_motion_frame.h"

namespace {
constexpr f32 kFadeStep = 0.03f;
}  // namespace

int MotionFrameReached(f32 previous, f32 current, f32 value, int wrapped) {
  if (wrapped) return previous < value || current >= value;
  return previous < value && current >= value;
}

int MotionFrameWatch::Reached(const CAnimationBase* a, f32 value) const {
  const f32 now = a->GetFrameMotion();
  const int wrapped = a->CheckMotionLooped();
  f32 before = _frame;
  if (a->GetMotionId() != _motion || (!wrapped && now < before)) before = -1.0f;
  return MotionFrameReached(before, now, value, wrapped);
}

void EnemyFadeInStart(CObjectBase* e) {
  e->SetConstantMaterial(1);
  e->SetConstantMaterialAlpha(1);
  e->SetConstantMaterialRate(3);
  e->SetConstantMaterialColorA(0.0f);
}

void EnemyFadeInStep(CObjectBase* e) {
  const f32 alpha = e->GetConstantMaterialColor()->a + kFadeStep;
  if (alpha > 1.0f) {
    e->SetConstantMaterialColorA(1.0f);
    e->SetConstantMaterial(0);
  } else {
    e->SetConstantMaterialColorA(alpha);
  }
}
