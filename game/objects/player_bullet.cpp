// The player's projectiles: the thrown weapon (straight flight, sticks in the map, gone ten frames
// later) and the homing shockwave (turns ever harder toward its target at constant speed).
#include "game/objects/player_bullet.h"

#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_model_data.h"

namespace {

constexpr u32 kBulletTag = 0x53435042;  // "SCPB"
// Power rows of the player's table.
constexpr int kPowerThrow = 9, kPowerShockWave = 14;
// The thrown weapon's model and texture set in the player's package.
constexpr int kThrowModel = 1;
enum : u32 {
  kEffectTrail = 1000010,
  kEffectShockWave = 1000084,
  kEffectShockWaveOnPlayer = 1000085,
  kEffectFlicked = 1500005,
  kEffectHit = 1500002,
  kEffectShockWaveHit = 1500011,
};
constexpr int kSoundStuck = 33;
// Frames a stuck weapon stays.
constexpr int kStuckLife = 10;
constexpr f32 kShockWaveRaise = 5.0f;
constexpr f32 kGainStart = 0.05f, kGainStep = 0.05f;

TlTask* BulletRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetBulletRoot() : nullptr;
}

const void* CollisionImage(CPlayer* player, s16 chunk) {
  return player->GetData() ? player->GetData()->GetExtData(chunk) : nullptr;
}

// (0, 0, speed) turned by the rotation.
KdVector Ahead(const KdRotation* rotation, f32 speed) {
  const KdVector in{0.0f, 0.0f, speed, 0.0f};
  KdVector out;
  MatrixApplyVector(&out, rotation, &in);
  return out;
}

}  // namespace

// ---- base ----

CPlayerBulletBase::CPlayerBulletBase(CPlayer* player, int power, int life)
    : CObjectBase(BulletRoot(), player->GetData()),
      _pb_owner(player->GetId()),
      _pb_power(player->GetPowerData(power)),
      _pb_life(life),
      _pb_effect(0) {
  SetTag(kBulletTag);
  _ob_scale = *player->GetScale();
  SetModel(-1);
  SetMotion(-1);
  SetTexture(-1);
  _ob_objectId = player->GetObjectId();
  _ob_shadowAlpha = 0.0f;
  // With air resistance, gravity and drag off, the speed set at launch does not decay. Each
  // derived constructor then creates its own collision.
  SetAirResist(0);
  SetGravity(0);
  SetDrag(0);
  SetCollision(0);
}

CPlayerBulletBase::~CPlayerBulletBase() { StopKeepEffect(&_pb_effect); }

void CPlayerBulletBase::Main() {
  // A life of 1 ends on the first frame. A life of 0 or less never counts down, so such a bullet
  // stays until something else kills it.
  if (_pb_life > 0 && --_pb_life == 0) Kill();
}

// Matches by the owner's id, so no pointer to the player is needed. Other tasks under the root
// fail the cast and are skipped.
void CPlayerBulletBase::KillThrownBy(u32 ownerId) {
  TlTask* root = BulletRoot();
  if (!root) return;
  for (TlTask* t = root->GetChild(); t; t = t->GetNext()) {
    auto* bullet = dynamic_cast<CPlayerBulletBase*>(t);
    if (bullet && bullet->_pb_owner == ownerId) bullet->Kill();
  }
}

// ---- thrown weapon ----

CPlayerBullet::CPlayerBullet(CPlayer* player, KdRotation* direction, int life, int hand)
    : CPlayerBulletBase(player, kPowerThrow, life), _bl_stuck(0), _bl_hit(0) {
  _initialize(player, direction, nullptr, hand);
}

CPlayerBullet::CPlayerBullet(CPlayer* player, KdPoint* aimPoint, int life, int hand)
    : CPlayerBulletBase(player, kPowerThrow, life), _bl_stuck(0), _bl_hit(0) {
  _initialize(player, nullptr, aimPoint, hand);
}

// The constructors pass either a direction or an aim point. The position has to come first because
// the aim is measured from it, and the matrix and velocity follow because both rest on the final
// rotation.
void CPlayerBullet::_initialize(CPlayer* player, KdRotation* direction, KdPoint* aimPoint, int hand) {
  const PlayerPerformanceData* perf = player->GetPerformance();
  // A nonzero hand takes the node at PPF_THROW_NODE, zero the entry 4 further on.
  player->GetNodeConverted(&_ob_position, perf->Int(hand ? PPF_THROW_NODE : PPF_THROW_NODE + 4));
  if (direction) {
    _ob_rotation = *direction;
  } else if (aimPoint) {
    VectorToRotation(&_ob_rotation, aimPoint, &_ob_position);
  }
  UpdateMatrix();
  _ob_velocity = Ahead(&_ob_rotation, perf->Float(PPF_BULLET_SPEED));
  CreateCollisionPlayer(CollisionImage(player, PLAYER_CHUNK_BULLET), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  ActionCollisionCreated();
  SetModel(kThrowModel);
  SetTexture(kThrowModel);
  _pb_effect = RequestEffect(this, kEffectTrail);
  _bl_stuck = 0;
  _bl_hit = 0;
}

void CPlayerBullet::Main() {
  // Runs before the stuck test so that a stuck weapon still counts down its last frames, though it
  // no longer tests for hits.
  CPlayerBulletBase::Main();
  if (_bl_stuck) return;
  RequestCheckHitToEnemy(&_ob_position, &_ob_rotation, _pb_power,
                         GetCollisionAttackData(0), &_ob_position, this, GetObject());
}

int CPlayerBullet::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation*) {
  if (_bl_stuck) return 0;
  if (scolGetPlane(result, nullptr, move, start)) {
    _bl_stuck = 1;
    SetVel(0.0f, 0.0f, 0.0f);
    StopKeepEffect(&_pb_effect);
    const CPlayer* player = GetStagePlayer();
    const f32 depth = player ? VectorToLength(const_cast<CPlayer*>(player)->GetPosition(), &_ob_position) : 0.0f;
    SoundRequestPlayer(kSoundStuck, depth, 0);
    // Replaces whatever life was left, longer or shorter: Main counts the 10 down and kills on the
    // tenth frame.
    _pb_life = kStuckLife;
    return 0;
  }
  *result = *start + *move;
  return 0;
}

int CPlayerBullet::CollisionCallHit(SCollisionData* data) {
  if (data->hit == HIT_STATE_FLICK) {
    RequestEffectStay(kEffectFlicked, _ob_drawMatrix);
    _bl_hit = 1;
  } else if (data->hit == HIT_STATE_DAMAGE || data->hit == HIT_STATE_KILL) {
    RequestEffectStay(kEffectHit, _ob_drawMatrix);
    _bl_hit = 1;
  }
  // Other results set no hit mark and start no effect, but whatever was struck ends the weapon.
  Kill();
  return 0;
}

// ---- shockwave ----

CPlayerBulletSpell02::CPlayerBulletSpell02(CPlayer* player, CTargetBase* target, KdRotation* direction, int life)
    : CPlayerBulletBase(player, kPowerShockWave, life),
      _sw_targetId(target ? target->GetId() : 0),
      _sw_gain(kGainStart),
      _sw_speed(0.0f) {
  _ob_position = *player->GetPosition();
  _ob_position.y += kShockWaveRaise;
  if (direction) _ob_rotation = *direction;
  UpdateMatrix();
  _sw_speed = player->GetPerformance()->Float(PPF_BULLET_SPEED);
  _ob_velocity = Ahead(&_ob_rotation, _sw_speed);
  CreateCollisionPlayer(CollisionImage(player, PLAYER_CHUNK_SHOCKWAVE), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  ActionCollisionCreated();
  _pb_effect = RequestEffect(this, kEffectShockWave);
  RequestEffect(player, kEffectShockWaveOnPlayer);
}

void CPlayerBulletSpell02::Main() {
  CPlayerBulletBase::Main();
  // The gain g becomes g + 0.05 + 0.05 * g: 0.05, 0.1025, 0.1576 and so on, so 1 + g grows by a
  // factor of 1.05 each frame.
  _sw_gain += kGainStep + kGainStep * _sw_gain;
  CStageChara* chara = GetStageCharaBase();
  TlTask* enemies = chara ? chara->GetEnemyRoot() : nullptr;
  // The target is held by id and searched anew each frame, so an enemy that has left the stage
  // gives null here instead of a stale pointer. Id 0 stands for no target.
  auto* target = enemies && _sw_targetId != 0 ? dynamic_cast<CTargetBase*>(enemies->Search(_sw_targetId, enemies)) : nullptr;
  // With no living target the velocity is left alone and the wave flies on straight.
  if (target && chara->CheckEnemyAlive(target)) {
    KdPoint at;
    target->GetHitPosition(&at);
    KdVector toward;
    PointToVector(&toward, &at, &_ob_position);
    toward.Unit();
    // Adding the weighted direction and then restoring the length bends the path without changing
    // the speed. At speed 2 and gain 0.1025, a target at a right angle turns the wave by about 3
    // degrees, and by more as the gain grows.
    _ob_velocity += toward * _sw_gain;
    _ob_velocity.Unit();
    _ob_velocity *= _sw_speed;
  }
  RequestCheckHitToEnemy(&_ob_position, &_ob_rotation, _pb_power,
                         GetCollisionAttackData(0), &_ob_position, this, GetObject());
}

int CPlayerBulletSpell02::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation*) {
  // The contact point is not needed because a wall ends the wave where it stood.
  if (scolGetPlane(nullptr, nullptr, move, start)) {
    Kill();
    *result = *start;
    return 0;
  }
  *result = *start + _ob_velocity;
  // Turns the body to the bent velocity, since the hit check in Main passes this rotation.
  VectorToRotation(&_ob_rotation, &_ob_velocity);
  return 0;
}

int CPlayerBulletSpell02::CollisionCallHit(SCollisionData* data) {
  // A flicked wave ends without the hit effect.
  if (data->hit == HIT_STATE_DAMAGE || data->hit == HIT_STATE_KILL) RequestEffectStay(kEffectShockWaveHit, _ob_drawMatrix);
  Kill();
  return 0;
}
