// The reactions of the flying and agile enemies to the player's last action, and the sections of
// their performance record.
#include "game/enemies/enemy_reaction.h"

#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

u8* EnemyRecordSection(const CEnemyBase* e, u32 offset) {
  return e->GetPerformance() && offset < e->GetPerformanceSize() ? e->GetPerformance() + offset : nullptr;
}

void EnemyReactToPlayer(CEnemyBase* e, const EnemyReaction* table, int count) {
  const EnemyActionStep step = e->GetActionStep();
  if (step != ENEMY_STEP_NORMAL && step != ENEMY_STEP_RUN && step != ENEMY_STEP_RUNR && step != ENEMY_STEP_RUNL) return;
  const EnemyRangeState range = e->GetRangeState();
  if (range == 0) return;
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  // Only face to face: the player in front of the enemy and the enemy in front of the player.
  if (AngleToCross(e->GetRotationToPlayerDiff()->y) != ANGLE_CROSS_FRONT ||
      AngleToCross(e->GetRotationFromPlayerDiff()->y) != ANGLE_CROSS_FRONT)
    return;
  for (int i = 0; i < count; ++i) {
    const EnemyReaction& r = table[i];
    if (!(r.ranges & (1u << range)) || !(player->*r.flag)()) continue;
    if (Rd2(EnemyReactWord(e, r.word))) e->SetActionStep(r.step);
  }
}
