// Enemy bullets: construction from the owner's power row and shape, straight flight, the hit
// check on the player, the map probe and the removal order.
#include "game/objects/enemy_bullet.h"

#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_effect.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

namespace {

constexpr u32 kEnemyBulletTag = 0x53434542;  // "SCEB"

TlTask* EnemyBulletRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetEnemyBulletRoot() : nullptr;
}

int CurrentPowerIndex(CEnemyBase* owner) {
  const SMotionData* row = owner->GetAnimation() ? owner->GetAnimation()->GetMotion() : nullptr;
  return row ? row->power : -1;
}

}  // namespace

CEnemyBulletBase::CEnemyBulletBase(CEnemyBase* owner, const KdPoint* at, const KdRotation* rotation, f32 speed,
                                   int life, int shape)
    : CEnemyBulletBase(owner, at, rotation, speed, life, shape, CurrentPowerIndex(owner)) {}

// The owner is remembered by id, not by pointer. It must not be null, as the initialisers already
// read from it.
CEnemyBulletBase::CEnemyBulletBase(CEnemyBase* owner, const KdPoint* at, const KdRotation* rotation, f32 speed,
                                   int life, int shape, int power)
    : CObjectBase(EnemyBulletRoot(), at, rotation, owner->GetData()),
      _eb_ownerId(owner->GetId()),
      _eb_life(life),
      _eb_powerIndex(power) {
  _setUp(*owner->GetPowerData(power), rotation, speed, shape);
  _ob_objectId = owner->GetObjectId();
}

// A bullet made from another bullet keeps the same owner id. Its index is -1 because the power row
// is handed in rather than looked up.
CEnemyBulletBase::CEnemyBulletBase(const CEnemyBulletBase& source, const SPowerData& power, const KdPoint* at,
                                   const KdRotation* rotation, f32 speed, int life, int shape)
    : CObjectBase(EnemyBulletRoot(), at, rotation, source.GetData()),
      _eb_ownerId(source._eb_ownerId),
      _eb_life(life),
      _eb_powerIndex(-1) {
  _setUp(power, rotation, speed, shape);
  _ob_objectId = source.GetObjectId();
}

// Looks the owner up again on each call; id 0, a search that yields null or a task of another type
// all give null.
CEnemyBase* CEnemyBulletBase::FindOwner() const {
  return _eb_ownerId ? dynamic_cast<CEnemyBase*>(Search(_eb_ownerId, nullptr)) : nullptr;
}

void CEnemyBulletBase::_setUp(const SPowerData& power, const KdRotation* rotation, f32 speed, int shape) {
  SetTag(kEnemyBulletTag);
  const KdVector ahead{0.0f, 0.0f, speed, 0.0f};
  // Turns a straight-ahead step of length speed by the rotation. Air resistance, gravity and drag
  // are switched off below, so MainOut leaves this velocity as it is.
  MatrixApplyVector(&_ob_velocity, rotation, &ahead);
  // The base constructor has already selected model, texture and motion 0 from the package; -1
  // takes them off again.
  SetModel(-1);
  SetMotion(-1);
  SetTexture(-1);
  _ob_shadowAlpha = 0.0f;
  SetAirResist(0);
  SetGravity(0);
  SetDrag(0);
  SetCollision(0);
  _eb_power = power;
  // A shape past the package's extension data is taken from its first chunk.
  TlMultiModelData* data = GetData();
  if (data && data->GetExtDataNum() > 0) {
    // Negative shapes go to chunk 0 too: with 3 chunks, shape 2 gives 2, while 3 and -1 give 0.
    const s16 chunk = shape >= 0 && shape < data->GetExtDataNum() ? static_cast<s16>(shape) : 0;
    CreateCollision(data->GetExtData(chunk), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  }
  ActionCollisionCreated();
}

void CEnemyBulletBase::Main() {
  // The count expires on the call that brings it to 0, so a life of 3 ends on the third Main; a
  // start of 0 or less does not expire.
  if (_eb_life > 0 && --_eb_life == 0) _eb_expired = 1;
  if (_eb_checkHit) _callCheckHit();
  _callKillOrder();
}

void CEnemyBulletBase::_callKillOrder() {
  // The hit callbacks only raise flags; the kill waits for this check, after the hit request of
  // the same Main.
  if (_eb_expired || _eb_objectHit || _eb_mapHit) Kill();
}

void CEnemyBulletBase::_callCheckHit() {
  RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, &_eb_power, GetCollisionAttackData(0), &_ob_position, this,
                          GetObject());
}

// Answers 0 on each path, so the move never reports a landing. result and start may be the same
// storage, as in _moveAgainstMap, so the hit point goes to a local first.
int CEnemyBulletBase::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation*) {
  if (_eb_mapHit) {
    *result = *start;
    return 0;
  }
  KdPoint hit;
  if (scolGetPlane(&hit, nullptr, move, start)) {
    _callObjectAndCollisionHit();
    _callCollisionHit(&hit);
    _eb_mapHit = 1;
    hit.w = 1.0f;
    *result = hit;
  } else {
    *result = *start + *move;
  }
  return 0;
}

int CEnemyBulletBase::CollisionCallHit(SCollisionData* data) {
  _callObjectAndCollisionHit();
  _callObjectHit(data);
  _eb_objectHit = 1;
  return _eb_power.damageOffStop;
}
