// The choices of a flying enemy's frame: its moves and attacks by action step and range state as
// lists of (class word, step) chances, the attack filter on facing and height, and the pitch that
// returns toward level outside the attacks that aim it.
#pragma once
#include <span>

#include "game/enemies/enemy_fly_base.h"

// The three attack steps of the flying enemies: the light shot, the strike and the second attack.
inline constexpr EnemyActionStep FLY_STEP_SHOT = ENEMY_STEP_ATTACK00;
inline constexpr EnemyActionStep FLY_STEP_STRIKE = static_cast<EnemyActionStep>(ENEMY_STEP_ATTACK00 + 1);
inline constexpr EnemyActionStep FLY_STEP_ATTACK2 = static_cast<EnemyActionStep>(ENEMY_STEP_ATTACK00 + 2);

// One forced SetActionStepRd draw: chance 1 in (class word + 1), never at 0.
struct FlyChoice {
  s8 word;
  EnemyActionStep step;
};

// The lists of a flying class. Middle range tries `shots`, then the near list; far range tries
// `shots`, then the list beyond every distance.
struct FlyChoiceTable {
  std::span<const FlyChoice> shots;
  std::span<const FlyChoice> nearIdle, beyondIdle;
  std::span<const FlyChoice> nearMoving, beyondMoving;
};

// Whether an attack may start: the target lies less than about 10 degrees off the facing and the
// enemy holds its hovering height.
int FlyAttackAllowed(const CEnemyFlyBase* e);

// After the family's frame: the pitch decays by a fifth (unless `pitchFree`), then step 36 drops
// the items and removes the enemy, and the idle and moving steps draw their choices.
void FlyChooseStep(CEnemyFlyBase* e, bool pitchFree, const FlyChoiceTable& table);

// The spark of a landed blow (character effect 1000310, offset 1), fixed at the enemy's draw
// matrix moved 4.0 up its own Y axis and then `ahead` along its own Z axis.
void FlyBlowSpark(CEnemyBase* e, f32 ahead);
