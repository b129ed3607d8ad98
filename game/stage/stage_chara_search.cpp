// The registry's enemy queries and the nearest-target searches.
#include <cstdlib>

#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/enemy_base.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"

namespace {

// Calls `f` for each target under the root, in order, until it answers false.
template <typename F>
void EachTarget(const TlTask* root, F f) {
  // A missing root behaves like an empty one, so the counts built on this come out as 0.
  if (!root) return;
  // The next sibling is read after `f` returns, so `f` must not delete the target it is given.
  for (TlTask* t = root->GetChild(); t; t = t->GetNext()) {
    if (auto* target = dynamic_cast<CTargetBase*>(t)) {
      if (!f(target)) return;
    }
  }
}

// `match` is a plain function pointer, so its lambdas cannot capture; a value they need travels
// through `arg`.
int CountTargets(const TlTask* root, bool (*match)(CTargetBase*, unsigned), unsigned arg) {
  int n = 0;
  EachTarget(root, [&](CTargetBase* t) {
    if (match(t, arg)) ++n;
    return true;
  });
  return n;
}

bool Listed(CTargetBase* const* list, const CTargetBase* t) {
  if (!list) return false;
  // The list has no length and must end with a null pointer.
  for (; *list; ++list) {
    if (*list == t) return true;
  }
  return false;
}

}  // namespace

int CStageChara::GetEnemyCount(unsigned int objectId) const {
  return CountTargets(
      _enemy_root, [](CTargetBase* t, unsigned id) { return static_cast<unsigned>(t->GetObjectId()) == id; }, objectId);
}

// Enemies that cannot enter the kill list are left out, so they do not hold up a multi-kill or
// keep the kill window open.
int CStageChara::GetEnemyCountLive() const {
  return CountTargets(
      _enemy_root, [](CTargetBase* t, unsigned) { return t->CheckLive() != 0 && t->CheckCanUseBeKilled() != 0; }, 0);
}

// Compares ids alone and never touches a stored target, which lets the kill list ask about an
// enemy that may already be deleted.
int CStageChara::CheckEnemyAliveTask(int id) const {
  if (!_enemy_root) return 0;
  for (TlTask* t = _enemy_root->GetChild(); t; t = t->GetNext()) {
    if (t->GetId() == static_cast<u32>(id)) return 1;
  }
  return 0;
}

int CStageChara::CheckEnemyAlive(TlTask* task) const {
  int alive = 0;
  EachTarget(_enemy_root, [&](CTargetBase* t) {
    // `task` is only compared by address, and the walk stops at the first match.
    if (t != task) return true;
    alive = t->CheckLive() != 0;
    return false;
  });
  return alive;
}

int CStageChara::CheckBossAliveTask() const {
  return CountTargets(_enemy_root, [](CTargetBase* t, unsigned) { return CheckAttributeBoss(t) != 0; }, 0) > 0;
}

// Counts the targets that have not finished and wants none, so a stage without enemies answers 1.
int CStageChara::CheckEnemyEndWinAction() const {
  return CountTargets(_enemy_root, [](CTargetBase* t, unsigned) { return t->CheckEndWinAction() == 0; }, 0) == 0;
}

CTargetBase* CStageChara::SearchNearestEnemy(int angle, f32 range, CTargetBase** exclude, int checkObstacle) const {
  CTargetBase* best = nullptr;
  f32 nearest = 0.0f;
  EachTarget(_enemy_root, [&](CTargetBase* t) {
    if (Listed(exclude, t)) return true;
    if (!t->CheckLive() || !t->CheckLockOk()) return true;
    const f32 d = t->GetDistanceToPlayer();
    // Written as a negation so that a distance that is not a number is rejected too.
    if (!(d < range)) return true;
    const KdRotation* diff = t->GetRotationFromPlayerDiff();
    // The limit applies to either side and is exclusive: an angle of 8192 accepts differences from
    // -8191 to 8191.
    if (std::abs(diff->y) >= angle || std::abs(diff->x) >= angle) return true;
    // The obstacle test comes last, so it runs only for targets that passed the distance and angle
    // limits.
    if (checkObstacle && t->CheckObstacleFromPlayer()) return true;
    // The comparison is strict, so of two equally near targets the earlier one under the root
    // wins.
    if (!best || d < nearest) {
      best = t;
      nearest = d;
    }
    return true;
  });
  return best;
}

CObjectBase* CStageChara::SearchNearestAfterImage(const KdPoint* point, f32 radius) const {
  CObjectBase* best = nullptr;
  f32 nearest = 0.0f;
  if (!_after_image_root) return nullptr;
  for (TlTask* t = _after_image_root->GetChild(); t; t = t->GetNext()) {
    auto* image = dynamic_cast<CObjectBase*>(t);
    if (!image || !CheckInner(point, image->GetPosition(), radius)) continue;
    const f32 d = VectorToLength(point, image->GetPosition());
    if (!best || d < nearest) {
      best = image;
      nearest = d;
    }
  }
  return best;
}

CObjectBase* CStageChara::SearchNearestAfterImage(int angle, f32 radius, CEnemyBase* enemy) const {
  const KdRotation zero{0, 0, 0};
  // The result stored in the enemy is cleared before anything can return, so a failed search
  // leaves no distance or rotation from an earlier one. `enemy` must not be null.
  enemy->SetSearchResult(0.0f, &zero, &zero);
  CObjectBase* best = nullptr;
  if (!_after_image_root) return nullptr;
  for (TlTask* t = _after_image_root->GetChild(); t; t = t->GetNext()) {
    auto* image = dynamic_cast<CObjectBase*>(t);
    if (!image || !CheckInner(enemy->GetPosition(), image->GetPosition(), radius)) continue;
    KdRotation to, diff;
    VectorToRotation(&to, image->GetPosition(), enemy->GetPosition());
    RotationCalculateDifference(&diff, &to, enemy->GetRotation(), nullptr);
    if (std::abs(diff.x) >= angle || std::abs(diff.y) >= angle) continue;
    const f32 d = VectorToLength(enemy->GetPosition(), image->GetPosition());
    // The distance stored in the enemy doubles as the running minimum. The `!best` test is needed
    // because that distance starts at 0, which no candidate could undercut.
    if (!best || d < enemy->GetTargetDistance()) {
      best = image;
      // Distance and rotations are stored together with each better candidate, so at the end they
      // describe the returned image.
      enemy->SetSearchResult(d, &to, &diff);
    }
  }
  return best;
}
