// The tank's shell: flight with its effect, the proximity burst, the blast with its larger shape
// and its end, the hits on the player and the other enemies, and the pass through its living tank.
#include <cmath>

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/game_access.h"
#include "game/enemies/ec212.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

namespace {

// The tank's words the shell reads.
enum : int { kWordBlastFrames = 38, kWordMode = 49, kWordRadius = 56 };
constexpr int kFlightShape = 5, kBlastShape = 8;
constexpr int kFlightPower = 0, kBlastPower = 1;
constexpr u32 kFlightEffect = 300, kBlastEffect = 302;
constexpr int kSoundBlast = 2;
constexpr s16 kShakeFrames = 20;
constexpr f32 kShake = 0.5f;
constexpr int kShakeStep = 16384;
enum : int { kFlying = 0, kBlast = 1, kFinished = 2 };
constexpr int kModeAfterImage = 1;

}  // namespace

// What the shell needs from the tank is read here, with the blast power copied by value, so the
// burst and the blast never go back to the tank. A word index becomes an offset by multiplying by
// four: the radius, word 56, is read at 224.
CEc212Shot::CEc212Shot(CEnemyBase* parent, const KdPoint* position, const KdRotation* rotation, f32 speed, int life,
                       int slot)
    : CEnemyBulletBase(parent, position, rotation, speed, life, kFlightShape, kFlightPower),
      _es_parent(parent),
      _es_slot(slot),
      _es_radius(parent->PerformanceFloat(4 * kWordRadius)),
      _es_mode(parent->PerformanceInt(4 * kWordMode)),
      _es_blastFrames(parent->PerformanceInt(4 * kWordBlastFrames)),
      _es_blastPower(*parent->GetPowerData(kBlastPower)),
      _es_parentObjectId(parent->GetObjectId()),
      _es_data(parent->GetData()) {
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  KdPoint at = *position;
  KdRotation r = *rotation;
  epRotTransMatrix(_es_matrix, &at, &r);
  _es_flightEffect = RequestEffect(static_cast<u32>(_es_parentObjectId) + kFlightEffect, _es_matrix);
}

CEc212Shot::~CEc212Shot() { StopEffect0(&_es_flightEffect); }

void CEc212Shot::Main() {
  CEnemyBulletBase::Main();
  switch (_es_state) {
    // The kill comes one pass after DestoryBomb, which only marks the state.
    case kFinished: Kill(); return;
    case kBlast:
      if (_eb_expired) DestoryBomb();
      break;
    case kFlying: {
      epRotTransMatrix(_es_matrix, &_ob_position, &_ob_rotation);
      if (_eb_expired) {
        DestoryShot();
        break;
      }
      // A radius of zero or less turns the proximity burst off. The break leaves only the switch,
      // so the hit test below still runs.
      if (_es_radius <= 0.0f) break;
      CPlayer* player = GetStagePlayer();
      CStageChara* chara = GetStageCharaBase();
      CObjectBase* near = nullptr;
      // In this mode an after image within the radius is taken before the player. The player is
      // the fallback, and the distance is tested below for either.
      if (_es_mode == kModeAfterImage && chara) near = chara->SearchNearestAfterImage(&_ob_position, _es_radius);
      if (!near) near = player;
      if (near && VectorToLength(near->GetPosition(), &_ob_position) <= _es_radius) DestoryShot();
      break;
    }
    default: break;
  }
  // The state is read again after the switch. A shell that burst above is already in the blast,
  // but DestoryShot has cleared its hit flags, so the blast is not ended in the same pass.
  if (_es_state == kBlast && _eb_objectHit) {
    DestoryBomb();
  } else if (_es_state == kFlying && (_eb_objectHit || _eb_mapHit)) {
    DestoryShot();
  }
}

void CEc212Shot::DestoryShot() {
  StopEffect0(&_es_flightEffect);
  alignas(16) f32 m[16];
  epRotTransMatrix(m, &_ob_position, &_ob_rotation);
  RequestEffectStay(static_cast<u32>(_es_parentObjectId) + kBlastEffect, m);
  SoundRequestEnemy(&_Ec212SoundData[kSoundBlast], uxCalcDistanceToPlayer(&_ob_position), 0);
  _es_state = kBlast;
  // The life counter is reused as the length of the blast, so the expired flag must be cleared
  // with it, or Main would end the blast on its next pass.
  _eb_life = _es_blastFrames;
  _eb_expired = 0;
  // The flight shape gives up its slot first, because the blast shape is created in the same one.
  scolDelete(&_ob_colLink[COL_DATA_ATTACK0], &_ob_colData[COL_DATA_ATTACK0]);
  _ob_velocity = KdVector{0.0f, 0.0f, 0.0f, 0.0f};
  _eb_powerIndex = kBlastPower;
  // A package without the blast shape blasts without one.
  if (_es_data && _es_data->GetExtDataNum() > kBlastShape)
    CreateCollision(_es_data->GetExtData(kBlastShape), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  ActionCollisionCreated();
  _eb_mapHit = 0;
  _eb_objectHit = 0;
  camMngRequestSwingV(kShakeFrames, kShake, kShakeStep);
}

void CEc212Shot::DestoryBomb() { _es_state = kFinished; }

void CEc212Shot::_callCheckHit() {
  ColLinkData* link = GetCollisionAttackData(0);
  if (!link) return;
  RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, &_eb_power, link, &_ob_position, this, GetObject());
  RequestCheckHitToEnemy(&_ob_position, &_ob_rotation, &_es_blastPower, link, &_ob_position, this, GetObject());
}

int CEc212Shot::CollisionCallHit(SCollisionData* data) {
  _callObjectAndCollisionHit();
  _callObjectHit(data);
  // The living tank is answered before the hit flag is set, so the shell flies on through it. Once
  // the tank is dead the pointer is no longer compared.
  if (!_es_parentDead && data->victim == _es_parent) return 1;
  _eb_objectHit = 1;
  return data->power ? data->power->damageOffStop : 0;
}
