// The flying enemies' choices by action step and range state, their attack filter and the pitch
// decay.
#include "game/enemies/fly_choice.h"

#include "game/enemies/enemy_reaction.h"
#include "game/objects/object_effect.h"
#include "kaldo/kd_matrix.h"

namespace {

// The yaw off the target below which an attack may start (about 10 degrees).
constexpr int kAttackYaw = 1821;
constexpr f32 kPitchDecay = 0.8f;
constexpr u32 kEffectBlow = 1000310;
constexpr f32 kBlowUp = 4.0f;
constexpr EnemyRangeState kRangeNear = 1, kRangeMiddle = 2, kRangeFar = 3, kRangeBeyond = 4;

void Try(CEnemyFlyBase* e, std::span<const FlyChoice> list) {
  // Every entry is offered in list order with no early exit, so a list's order is part of its
  // meaning.
  for (const FlyChoice& c : list) e->SetActionStepRd(EnemyPeculiarityInt(e, c.word), c.step, 1);
}

void Choose(CEnemyFlyBase* e, const FlyChoiceTable& t, std::span<const FlyChoice> nearList,
            std::span<const FlyChoice> beyondList) {
  // The middle and far states try the shots before their own list, while near and beyond get no
  // shots. Any other state leaves the action step alone.
  switch (e->GetRangeState()) {
    case kRangeNear: Try(e, nearList); break;
    case kRangeMiddle:
      Try(e, t.shots);
      Try(e, nearList);
      break;
    case kRangeFar:
      Try(e, t.shots);
      Try(e, beyondList);
      break;
    case kRangeBeyond: Try(e, beyondList); break;
    default: break;
  }
}

}  // namespace

int FlyAttackAllowed(const CEnemyFlyBase* e) {
  // Both bounds are exclusive: a yaw of 1820 passes, 1821 and -1821 do not.
  const s32 yaw = e->GetTargetRotationDiff()->y;
  return yaw > -kAttackYaw && yaw < kAttackYaw && e->GetFloatInBand();
}

void FlyChooseStep(CEnemyFlyBase* e, bool pitchFree, const FlyChoiceTable& t) {
  KdRotation* r = e->GetRotation();
  // The cast drops the fraction, so the pitch really reaches 0 from either side instead of
  // creeping towards it: 4 goes to 3, 2, 1 and then 0.
  if (!pitchFree) r->x = static_cast<s32>(static_cast<f32>(r->x) * kPitchDecay);
  switch (e->GetActionStep()) {
    case ENEMY_STEP_KILLED:
      e->CreateAllItems();
      // Leaving the killed step in the same call keeps the items from being created again on the
      // next one.
      e->SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_NORMAL: Choose(e, t, t.nearIdle, t.beyondIdle); break;
    case ENEMY_STEP_RUN:
    case ENEMY_STEP_RUNR:
    case ENEMY_STEP_RUNL: Choose(e, t, t.nearMoving, t.beyondMoving); break;
    default: break;
  }
}

void FlyBlowSpark(CEnemyBase* e, f32 ahead) {
  alignas(16) f32 m[16];
  // The raised matrix goes into the local m, so the move ahead does not touch the enemy's own draw
  // matrix.
  KdMatrixTranslateY(m, kBlowUp, e->GetDrawMatrix());
  KdMatrixTranslateZ(m, ahead);
  RequestEffectStay(e, kEffectBlow, m, 1);
}
