// The reactions of the flying and agile enemies to the player's last action, and the sections of
// their performance record.
#include "game/enemies/enemy_reaction.h"

#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

constexpr EnemyReaction kAttacks[] = {
    {&CPlayer::GetJustSlash, ENEMY_REACT_ATTACK_SLASH, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustShot, ENEMY_REACT_ATTACK_SHOT, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustGuardBreak, ENEMY_REACT_ATTACK_GUARD_BREAK, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustDash, ENEMY_REACT_ATTACK_DASH, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustJump, ENEMY_REACT_ATTACK_JUMP, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustLanding, ENEMY_REACT_ATTACK_LANDING, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustDashEnd, ENEMY_REACT_ATTACK_DASH_END, ENEMY_STEP_ATTACK00, ENEMY_RANGES_ANY},
};

// One draw for a set flag in an allowed range; a hit sets the step.
void React(CEnemyBase* e, CPlayer* player, const EnemyReaction& r, u8 ranges, EnemyRangeState range) {
  if (!(r.ranges & ranges & (1u << range)) || !(player->*r.flag)()) return;
  if (Rd2(EnemyReactWord(e, r.word))) e->SetActionStep(r.step);
}

}  // namespace

u8* EnemyRecordSection(const CEnemyBase* e, u32 offset) {
  return e->GetPerformance() && offset < e->GetPerformanceSize() ? e->GetPerformance() + offset : nullptr;
}

void EnemyReactToPlayer(CEnemyBase* e, const EnemyReaction* own, int count, u8 attackRanges) {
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
  for (int i = 0; i < count; ++i) React(e, player, own[i], ENEMY_RANGES_ANY, range);
  for (const EnemyReaction& r : kAttacks) React(e, player, r, attackRanges, range);
}
