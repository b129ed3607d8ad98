// The reactions of the flying and agile enemies to the player's last action, and the sections of
// their performance record.
#include "game/enemies/enemy_reaction.h"

#include "game/collision/scol.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// Reaction words of the agile rows.
enum : s8 {
  kReactAvoidSlash = 0,
  kReactAvoidShot = 1,
  kReactAvoidGuardBreak = 2,
  kReactGuardSlash = 3,
  kReactGuardShot = 4,
  kReactGuardGuardBreak = 5,
};

// The ledge probe: it stops this short of the body's edge; a move whose components sum to no more
// than the threshold is probed along the facing.
constexpr f32 kLedgeInset = 0.1f;
constexpr f32 kMoveThreshold = 0.0001f;
constexpr u32 kBurningFloor = 3;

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

const EnemyReaction ENEMY_AGILE_REACTIONS[ENEMY_AGILE_REACTION_NUM] = {
    {&CPlayer::GetJustShot, kReactAvoidShot, ENEMY_STEP_AVOID, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustShot, kReactGuardShot, ENEMY_STEP_DEFEND, ENEMY_RANGES_ANY},
    {&CPlayer::GetJustSlash, kReactAvoidSlash, ENEMY_STEP_AVOID, ENEMY_RANGES_NEAR_MIDDLE},
    {&CPlayer::GetJustGuardBreak, kReactAvoidGuardBreak, ENEMY_STEP_AVOID, ENEMY_RANGES_NEAR_MIDDLE},
    {&CPlayer::GetJustSlash, kReactGuardSlash, ENEMY_STEP_DEFEND, ENEMY_RANGES_NEAR_MIDDLE},
    {&CPlayer::GetJustGuardBreak, kReactGuardGuardBreak, ENEMY_STEP_DEFEND, ENEMY_RANGES_NEAR_MIDDLE},
};

int EnemyLedgeAhead(CEnemyBase* e) {
  KdVector m = *e->GetVelocity();
  m.Add(e->GetMotionMoved());
  const f32 reach = e->GetCollisionRadius() - kLedgeInset;
  KdVector d;
  if (m.x + m.y + m.z > kMoveThreshold) {
    d = m;
    d.Unit();
    d.Mul(reach);
  } else {
    const KdVector ahead{0.0f, 0.0f, reach, 0.0f};
    MatrixApplyVector(&d, e->GetRotation(), &ahead);
  }
  KdPoint p = *e->GetPosition();
  p.Add(&d);
  p.y += 2.0f * e->GetCollisionHeight();
  SColGround ground = _defState;
  const int found = scolGetUnder2(nullptr, &p, nullptr, &ground);
  return !found || ((ground.attribute >> 8) & 0xFu) == kBurningFloor;
}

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
