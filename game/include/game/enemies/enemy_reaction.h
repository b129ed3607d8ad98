// What the flying and agile enemies share: the reaction and class sections of the performance
// record, the table-driven reactions to what the player has just done, and the ledge probe ahead
// of a running enemy.
#pragma once
#include "game/objects/enemy_base.h"

class CPlayer;

// Where the sections start in the performance record.
inline constexpr u32 ENEMY_REACT_OFFSET = 80;
inline constexpr u32 ENEMY_PECULIARITY_OFFSET = 140;

// Words of the sections; a word past the end of a short record reads 0.
inline s32 EnemyReactWord(const CEnemyBase* e, int word) {
  return e->PerformanceInt(ENEMY_REACT_OFFSET + 4 * static_cast<u32>(word));
}
inline s32 EnemyPeculiarityInt(const CEnemyBase* e, int word) {
  return e->PerformanceInt(ENEMY_PECULIARITY_OFFSET + 4 * static_cast<u32>(word));
}
inline f32 EnemyPeculiarityFloat(const CEnemyBase* e, int word) {
  return e->PerformanceFloat(ENEMY_PECULIARITY_OFFSET + 4 * static_cast<u32>(word));
}
// The section's start in the enemy's own record; null when the record ends before it.
u8* EnemyRecordSection(const CEnemyBase* e, u32 offset);

// One reaction: when the player flag is set, one Rd2 draw with the reaction word's chance; a hit
// sets the step. `ranges` is a mask of the range states (bit n for state n) it applies in.
struct EnemyReaction {
  int (CPlayer::*flag)() const;
  s8 word;
  EnemyActionStep step;
  u8 ranges;
};
inline constexpr u8 ENEMY_RANGES_ANY = 0xFF;

// Reaction words every class reads alike: the chances to attack (step 14) after each action.
enum : s8 {
  ENEMY_REACT_ATTACK_SLASH = 6,
  ENEMY_REACT_ATTACK_SHOT = 7,
  ENEMY_REACT_ATTACK_GUARD_BREAK = 8,
  ENEMY_REACT_ATTACK_DASH = 9,
  ENEMY_REACT_ATTACK_DASH_END = 10,
  ENEMY_REACT_ATTACK_JUMP = 11,
  ENEMY_REACT_ATTACK_LANDING = 12,
};

// When the enemy is in step 0, 3, 5 or 6, has a range state, and it and the stage player are in
// front of each other: the class's own rows in order, then the attacks after a slash, shot, guard
// break, dash, jump, landing and dash end in the range states of `attackRanges`. Later hits
// overwrite earlier ones.
void EnemyReactToPlayer(CEnemyBase* e, const EnemyReaction* own, int count, u8 attackRanges);

// The agile enemies' own rows: a shot dodged or guarded in any range, then a slash or guard break
// dodged or guarded in the near and middle ranges (1 and 2), which also bound their attacks.
inline constexpr int ENEMY_AGILE_REACTION_NUM = 6;
extern const EnemyReaction ENEMY_AGILE_REACTIONS[ENEMY_AGILE_REACTION_NUM];
inline constexpr u8 ENEMY_RANGES_NEAR_MIDDLE = (1u << 1) | (1u << 2);

// 1 when a running enemy has no ground ahead, or burning ground (kind 3): the probe point lies
// along its move of this frame (velocity and root motion; its facing when their components sum to
// 0.0001 or less) at its radius less 0.1, raised by twice its height.
int EnemyLedgeAhead(CEnemyBase* e);
