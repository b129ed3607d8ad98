// Attacks, approach and ground effects: attack shapes tested against the hit shapes of a level,
// each hit calling the victim's damage callback and then the attacker's hit callback; the approach
// areas a point stands in; and the effect grounds that kill by fall or water. Every walk visits its
// hits between a search and its continue with the search state kept across the callbacks.
#include "game/collision/scol.h"
#include "game/objects/object_base.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_object.h"

namespace {

// Ground effect type: bits 16-19 of the effect ground's attribute word.
enum : u32 { GROUND_EFFECT_NONE = 0, GROUND_EFFECT_FALL = 1, GROUND_EFFECT_WATER = 2 };
u32 GroundEffectType(u32 attribute) { return (attribute >> 16) & 0xFu; }

// The approach check probes from this far above the point straight down to it.
constexpr f32 kEffectProbeHeight = 6.0f;

CStageObject* StageObjectOf(const ColLinkData* link) {
  return link && link->owner && link->ownerType == COL_OWNER_STAGE_OBJECT ? static_cast<CStageObject*>(link->owner)
                                                                           : nullptr;
}
CObjectBase* CharacterOf(const ColLinkData* link) {
  return link && link->owner && link->ownerType == COL_OWNER_CHARACTER ? static_cast<CObjectBase*>(link->owner)
                                                                        : nullptr;
}

CObjectBase* StagePlayerObject() { return GetStagePlayer(); }

}  // namespace

void scolSaveSearchState(SColSearchState* state) {
  if (!state) return;
  state->link = colLinkGetSearchState();
  state->check = collisionGetCheckState();
}

void scolRestoreSearchState(const SColSearchState* state) {
  if (!state) return;
  colLinkSetSearchState(state->link);
  collisionSetCheckState(state->check);
}

int scolWalkSearch(const SColSearch& search, int (*visit)(void* context, ColLinkData* hit), void* context) {
  auto next = [&search](bool resume) -> ColLinkData* {
    if (search.shape) {
      return resume ? colLinkCheckKindLevelContinue(search.kind, search.level, search.shape)
                    : colLinkCheckKindLevel(search.kind, search.level, search.shape);
    }
    return resume ? colLinkCheckPointKindContinue(search.kind, search.point)
                  : colLinkCheckPointKind(search.kind, search.point);
  };
  int count = 0;
  for (ColLinkData* hit = next(false); hit; hit = next(true)) {
    ++count;
    SColSearchState saved;
    scolSaveSearchState(&saved);
    const int answer = visit ? visit(context, hit) : 1;
    scolRestoreSearchState(&saved);
    if (answer == 0) break;
  }
  return count;
}

int scolCallVictim(ColLinkData* hit, SCollisionData* data) {
  if (CStageObject* object = StageObjectOf(hit)) {
    object->CallDamage(data);
    return 1;
  }
  if (CObjectBase* character = CharacterOf(hit)) {
    character->CollisionCallDamage(data);
    return 1;
  }
  return 0;
}

int scolCallAttacker(ColLinkData* attack, SCollisionData* data) {
  if (CStageObject* object = StageObjectOf(attack)) return object->CallHit(data);
  if (CObjectBase* character = CharacterOf(attack)) return character->CollisionCallHit(data);
  return -1;
}

int scolAttack(ColLinkData* attack, SCollisionData* data) {
  if (!attack) return 0;
  return scolWalkSearch({COL_KIND_HIT, 0, attack, nullptr}, [&](ColLinkData* hit) {
    scolCallVictim(hit, data);
    return scolCallAttacker(attack, data) != 0;
  });
}

int scolZapPlayer(ColLinkData* attack, SCollisionData* data) {
  if (!attack) return 0;
  return scolWalkSearch({COL_KIND_HIT, 1, attack, nullptr}, [&](ColLinkData* hit) {
    scolCallVictim(hit, data);
    scolCallAttacker(attack, data);
    return 0;
  });
}

int scolAttackNonDamageMe(ColLinkData* attack, SCollisionData* data, unsigned id1, unsigned id2, s8 mode) {
  if (!attack) return 0;
  if (id2 == 0) id2 = id1;
  const bool stageObjects = mode != 1;
  const bool characters = mode != 2;
  return scolWalkSearch({COL_KIND_HIT, 0, attack, nullptr}, [&](ColLinkData* hit) {
    CStageObject* objectHit = StageObjectOf(hit);
    CObjectBase* characterHit = CharacterOf(hit);
    // Characters of the attacker's own kind are spared; stage objects carry no object id.
    bool spared = false;
    if (characterHit) {
      const unsigned id = static_cast<unsigned>(characterHit->GetObjectId());
      spared = id == id1 || id == id2;
    }
    if (objectHit && stageObjects) objectHit->CallDamage(data);
    if (characterHit && characters && !spared) characterHit->CollisionCallDamage(data);
    // A hit without an owner is reported to a stage-object attacker only.
    int answer = 1;
    if (CStageObject* attacker = StageObjectOf(attack)) {
      if (stageObjects) answer = attacker->CallHit(data);
    } else if (CObjectBase* attacker = CharacterOf(attack)) {
      if (characters && (objectHit || (characterHit && !spared))) answer = attacker->CollisionCallHit(data);
    }
    return answer != 0;
  });
}

int scolCheckApproach(SCollisionData* data) {
  if (!data || !data->at) return 0;
  const KdPoint point = *data->at;
  int count = scolWalkSearch({COL_KIND_APPROACH, 0, nullptr, &point}, [&](ColLinkData* area) {
    if (CStageObject* object = StageObjectOf(area)) object->CallApproach(data);
    return 1;
  });
  if (CObjectBase* player = StagePlayerObject()) {
    KdPoint from = point;
    from.y += kEffectProbeHeight;
    const KdVector down{0.0f, -kEffectProbeHeight, 0.0f, 0.0f};
    if (scolCheckEffect(&from, &down, nullptr, player)) ++count;
  }
  return count;
}

int scolCheckEffect(const KdPoint* point, const KdVector* vector, SColGround* ground, CObjectBase* character) {
  if (!point || !vector) return 0;
  SColGround local = _defState;
  SColGround* contact = ground ? ground : &local;
  colDataSetDirectLinePV(colDataGetTmpLine(), point, vector);
  if (!scolCheckFirstEffectGround(colLinkGetTmpLine(), contact)) return 0;
  if (!character) return 1;
  KdPoint end{point->x + vector->x, point->y + vector->y, point->z + vector->z, 1.0f};
  SPowerData death;
  switch (GroundEffectType(contact->attribute)) {
    case GROUND_EFFECT_WATER:
      death.MakeDeathWater();
      character->Damage(&end, &death);
      break;
    case GROUND_EFFECT_FALL:
      death.MakeDeathFall();
      character->Damage(&end, &death);
      break;
    default:
      break;
  }
  return 1;
}
