// The creator entry every enemy class of the standard argument list shares: the package check for
// the tactic id at the playing difficulty, then the enemy (position, rotation, model, tactic id,
// appear id, start wait).
#pragma once
#include "game/enemies/enemy_factory.h"
#include "game/objects/enemy_base.h"
#include "tl/tl_model_data.h"

// One collision an enemy class makes from its package's extra data.
struct EnemyCollisionRow {
  s16 chunk;
  unsigned int kind;
  _COL_DATA slot;
};

// The class's collisions in order, then every collision off until the appearance.
template <size_t N>
void CreateEnemyCollisions(CEnemyBase* e, TlMultiModelData* data, const EnemyCollisionRow (&rows)[N]) {
  for (const EnemyCollisionRow& r : rows) e->CreateCollision(data->GetExtData(r.chunk), r.kind, r.slot);
  e->ActionCollisionCreated();
}

template <class T>
TlTask* CreateEnemyOf(const EnemyCreateArgs& a) {
  if (!CEnemyBase::CheckPerformanceData(a.model, a.digit1)) return nullptr;
  return new T(a.position, a.rotation, a.model, a.digit1, a.digit2, a.extra);
}
