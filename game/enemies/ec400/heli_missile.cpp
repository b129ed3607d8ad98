// The helicopter's missile: docked hidden at its mount, launched to drop and then chase the
// player, bursting on the player, the ground or past the arena, shot down into a blast that hurts
// other enemies and its own helicopter, and docked again after every burst.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "game/collision/col_link.h"
#include "game/enemies/ec400.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"

namespace {

// attackChunk0 is the shape tested in flight, attackChunk1 the one tested against enemies during
// the blast, and hitChunk the one that can be shot.
struct MissileVariantRow {
  int model;
  int attackChunk0, attackChunk1, hitChunk;
  u32 smoke, burst;
};
// Type 400, then type 310 (also used without a helicopter).
constexpr MissileVariantRow kMissileVariants[2] = {
    {4, 38, 39, 37, 1400320, 1400321},
    {3, 15, 39, 38, 1310320, 1310321},
};

// Chase adds these once per call, so from rest the forward speed reaches 1/6 after 60 calls and
// the fall speed after 30.
constexpr f32 kLaunchAccel = 1.0f / 360.0f, kLaunchLimit = 1.0f / 6.0f;
constexpr f32 kFallAccel = 1.0f / 180.0f, kFallLimit = 1.0f / 6.0f;
constexpr f32 kHomingHeight = 10.0f;
constexpr int kLaunchSound = 21304, kChaseSound = 21305, kBurstSound = 449;
constexpr s16 kShakeFrames = 6;
constexpr f32 kShakeAmplitude = 1.0f;
constexpr int kShakeStep = 16384;
constexpr int kFullTurn = 65536;

// A null helicopter selects row 1, so the constructor can index the table without a helicopter.
int MissileVariant(const CEc400* heli) { return heli && !heli->IsEc310() ? 0 : 1; }

}  // namespace

CHeliMissile::CHeliMissile(CEc400* heli, TlMultiModelData* data, const KdPoint* mount, const KdRotation* mountAngle,
                           const KdPoint* centre, f32 tooFar)
    : CTargetBase(mount, mountAngle, data), _hm_heli(heli), _hm_variant(MissileVariant(heli)) {
  SetMotion(-1);
  const MissileVariantRow& v = kMissileVariants[_hm_variant];
  SetModel(v.model);
  SetTexture(v.model);
  _hm_pkg.Find(data, nullptr);
  if (_hm_pkg.object) SetObjectData(_hm_pkg.object);
  const HeliCollisionRow shapes[] = {{v.attackChunk0, COL_KIND_ATTACK, COL_DATA_ATTACK0},
                                     {v.attackChunk1, COL_KIND_ATTACK, COL_DATA_ATTACK1},
                                     {v.hitChunk, COL_KIND_HIT, COL_DATA_WEAK}};
  HeliCreateCollisions(this, data, shapes, static_cast<int>(std::size(shapes)));
  SetDraw(0);
  SetCollision(0);
  SetGravity(0);
  SetDrag(0);
  SetAirResist(0);
  SetAddVel(0);
  SetLockOk(0);
  SetHitOk(0);
  SetDamageOk(0);
  if (centre) _hm_centre = *centre;
  _hm_tooFar = tooFar;
  _hm_chaseSpeed = _hm_pkg.Float(HELI_PARAM_CHASE_SPEED);
  const f32 frames = _hm_pkg.Float(HELI_PARAM_CHASE_FRAMES);
  // Spreads the gain to full chase speed over the given frames: speed 0.5 over 50 frames adds 0.01
  // per call. Zero frames gives zero acceleration instead of a division by zero.
  _hm_chaseAccel = frames != 0.0f ? _hm_chaseSpeed / frames : 0.0f;
  _hm_turnLimit = _hm_pkg.Int(HELI_PARAM_MISSILE_TURN);
}

// The helicopter keeps a record of its missiles, so it must be told before this one goes.
CHeliMissile::~CHeliMissile() {
  stopEffectByHandlePointer(&_hm_smokeEffect);
  if (_hm_heli) _hm_heli->ForgetMissile(this);
}

void CHeliMissile::Main() {
  CTargetBase::Main();
  Attack();
  MainControlCalculate();
}

void CHeliMissile::MainOut() {
  Action();
  CTargetBase::MainOut();
}

void CHeliMissile::MainControlCalculate() {
  CalculateWithPlayer();
  _hm_player = GetStagePlayer();
  _hm_playerDistance = _tb_distance;
  _hm_rotToPlayer = _tb_rotToPlayer;
  _hm_playerRelative = _tb_rotToPlayerDiff;
}

// Only changes state; Action does the actual setup when it next runs. A missile in flight or still
// blasting ignores the call.
void CHeliMissile::Launch() {
  if (_hm_state != HELI_MISSILE_DOCKED) return;
  _hm_launched = 1;
  _hm_state = HELI_MISSILE_LAUNCH;
}

// Impact clears _hm_launched, so a docked missile, or one already in its blast, is left alone.
void CHeliMissile::SelfBlasts() {
  if (!_hm_launched) return;
  DisableDamage();
  _hm_state = HELI_MISSILE_SELF_BLAST;
}

void CHeliMissile::DisableDamage() {
  SetCollisionDisable(COL_DATA_WEAK);
  SetHitOk(0);
  SetDamageOk(0);
  SetLockOk(0);
  if (_hm_heli) _hm_heli->ClearMissileHitTbl(this);
}

// Damage is switched off along with the state change, so the missile cannot be shot again while it
// waits for Action to run Impact.
void CHeliMissile::SetCase(int state) {
  DisableDamage();
  _hm_state = state;
}

// The mount offset goes through the helicopter's draw matrix, so the missile follows its turns as
// well as its position. Without a helicopter the missile stays where it is.
void CHeliMissile::FollowHeli() {
  if (!_hm_heli) return;
  _ob_rotation = *_hm_heli->GetRotation();
  _ob_rotation.Add(&_ob_initRotation);
  KdMatrixCalcPoint(&_ob_position, _hm_heli->GetDrawMatrix(), &_ob_initPosition);
}

// The arena limit is a square on x and z, and height is ignored. With a limit of 100, an offset of
// 80 on both axes is still inside, though about 113 from the centre.
int CHeliMissile::IsTooFar() const {
  return std::fabs(_ob_position.x - _hm_centre.x) >= _hm_tooFar ||
         std::fabs(_ob_position.z - _hm_centre.z) >= _hm_tooFar;
}

// Steers only around y, by at most _hm_turnLimit per call, towards the angle MainControlCalculate
// last stored. The vertical velocity is set after the forward speed is rotated, so falling does
// not depend on heading.
void CHeliMissile::Chase() {
  _hm_speed = std::min(_hm_speed + _hm_accel, _hm_speedLimit);
  _hm_fallSpeed = std::min(_hm_fallSpeed + _hm_fallAccel, _hm_fallLimit);
  _ob_rotation.y = uxRoundAngle(_ob_rotation.y + AngleCalculateDifference(_hm_rotToPlayer.y, _ob_rotation.y, _hm_turnLimit));
  uxRotateFloatZByAngleY(&_ob_velocity, _hm_speed, _ob_rotation.y);
  _ob_velocity.y = -_hm_fallSpeed;
  _ob_position.Add(&_ob_velocity);
}

void CHeliMissile::Impact() {
  _hm_launched = 0;
  stopEffectByHandlePointer(&_hm_smokeEffect);
  // The handle is kept because the blast state lasts as long as this effect does.
  _hm_burstEffect = RequestEffectStay(kMissileVariants[_hm_variant].burst, _ob_drawMatrix);
  StopSound(0);
  uxSoundRequestTarget(kBurstSound, this);
  SetDraw(0);
}

void CHeliMissile::Action() {
  switch (_hm_state) {
    case HELI_MISSILE_DOCKED:
      SetDraw(0);
      FollowHeli();
      break;
    case HELI_MISSILE_LAUNCH:
      SetDraw(1);
      _hm_speed = 0.0f;
      _hm_accel = kLaunchAccel;
      _hm_speedLimit = kLaunchLimit;
      _hm_fallSpeed = 0.0f;
      _hm_fallAccel = kFallAccel;
      _hm_fallLimit = kFallLimit;
      _hm_smokeEffect = RequestEffectDirect(this, kMissileVariants[_hm_variant].smoke);
      SetCollisionEnable(COL_DATA_WEAK);
      SetHitOk(1);
      SetDamageOk(1);
      SetLockOk(1);
      uxSoundRequestTarget(kLaunchSound, this);
      _hm_state = HELI_MISSILE_DROP;
      // Falling through makes the missile move in the same call that sets it up.
      [[fallthrough]];
    case HELI_MISSILE_DROP: {
      Chase();
      if (IsGround()) {
        SetCaseFire();
        break;
      }
      if (IsTooFar()) {
        SetCaseTooFar();
        break;
      }
      CObjectBase* player = _hm_player;
      // The height difference is signed, so a missile below the player also counts as near. With
      // the player at 12, a missile at 25 keeps dropping and one at 22 may start to chase.
      const bool near = player && _ob_position.y - player->GetPosition()->y <= kHomingHeight;
      // A full turn as the limit keeps the angle difference from being clamped before it is sorted
      // into a quadrant.
      const bool front =
          AngleToCross(AngleCalculateDifference(_hm_rotToPlayer.y, _ob_rotation.y, kFullTurn)) == ANGLE_CROSS_FRONT;
      if (near && front) {
        // Current speed and the fall settings carry over, so the chase builds on the drop and the
        // missile keeps sinking.
        _hm_accel = _hm_chaseAccel;
        _hm_speedLimit = _hm_chaseSpeed;
        RequestSound(kChaseSound, 0);
        _hm_state = HELI_MISSILE_CHASE;
      }
      break;
    }
    case HELI_MISSILE_CHASE:
      Chase();
      if (IsGround()) {
        SetCaseFire();
      } else if (IsTooFar()) {
        SetCaseTooFar();
      }
      break;
    case HELI_MISSILE_HIT:
    case HELI_MISSILE_GROUND:
    case HELI_MISSILE_TOO_FAR:
    case HELI_MISSILE_SELF_BLAST:
      // Runs for a single call, since the state returns to docked at once and the next Action puts
      // the missile back on its mount.
      Impact();
      _hm_state = HELI_MISSILE_DOCKED;
      break;
    case HELI_MISSILE_SHOT_DOWN:
      Impact();
      _hm_state = HELI_MISSILE_BLAST;
      break;
    case HELI_MISSILE_BLAST: break;  // the blast runs in Attack
    default:
      DisableDamage();
      _hm_state = HELI_MISSILE_DOCKED;
      break;
  }
}

void CHeliMissile::Attack() {
  switch (_hm_state) {
    case HELI_MISSILE_LAUNCH:
    case HELI_MISSILE_DROP:
    case HELI_MISSILE_CHASE:
      if (CheckHit(&_ob_position, _hm_pkg.Power(HELI_POWER_MISSILE))) {
        camMngRequestSwingV(kShakeFrames, kShakeAmplitude, kShakeStep);
        SetCaseHit();
      }
      break;
    case HELI_MISSILE_BLAST:
      // The blast is tested again on each call until the burst effect ends, and only then can the
      // missile be launched again.
      if (!CheckEffectLives(_hm_burstEffect)) {
        _hm_state = HELI_MISSILE_DOCKED;
      } else {
        CheckHitToEnemy(&_ob_position, _hm_pkg.Power(HELI_POWER_BLAST));
      }
      break;
    default: break;
  }
}

int CHeliMissile::CheckHit(KdPoint* at, SPowerData* power) {
  return CheckHit(at, power, GetCollisionLink(COL_DATA_ATTACK0), _ob_object);
}

// CollisionCallHit counts own-side victims in _hm_hitCount while the request runs, so the counter
// must be zeroed first. Three hits with two on its own side return 1; touching only the helicopter
// returns 0 and causes no burst.
int CHeliMissile::CheckHit(KdPoint* at, SPowerData* power, ColLinkData* link, VdObject3D* model) {
  _hm_hitCount = 0;
  const int hits = uxRequestCheckHitToAll(at, &_ob_rotation, power, link, at, this, model);
  return std::max(0, hits - _hm_hitCount);
}

int CHeliMissile::CheckHitToEnemy(KdPoint* at, SPowerData* power) {
  return CheckHitToEnemy(at, power, GetCollisionLink(COL_DATA_ATTACK1), _ob_object);
}

int CHeliMissile::CheckHitToEnemy(KdPoint* at, SPowerData* power, ColLinkData* link, VdObject3D* model) {
  if (!link) return 0;
  // While set, CollisionCallHit skips its count, so hits on the helicopter and its missiles stay
  // in the blast's result.
  _hm_blasting = 1;
  const int hits = RequestCheckHitToEnemy(at, &_ob_rotation, power, link, at, this, model);
  _hm_blasting = 0;
  return hits;
}

int CHeliMissile::IsOwnSide(const CObjectBase* object) const {
  return object && _hm_heli && (object == _hm_heli || _hm_heli->IsMissile(object));
}

int CHeliMissile::CollisionCallHit(SCollisionData* data) {
  if (!data || !_hm_heli || _hm_blasting) return 1;
  if (IsOwnSide(data->victim)) ++_hm_hitCount;
  return 1;
}

// Hits from its own helicopter, or from a sibling missile whose GetBDamageBomb is zero, are
// answered with HIT_STATE_NONE and leave the state unchanged. Anything else destroys the missile
// in one hit, including a hit with no attacker or on a missile without a helicopter.
int CHeliMissile::CollisionCallDamage(SCollisionData* data) {
  if (!data) return 1;
  CObjectBase* from = data->attacker;
  const auto* sibling = dynamic_cast<const CHeliMissile*>(from);
  const bool ignored = from && _hm_heli &&
                       (from == _hm_heli || (_hm_heli->IsMissile(from) && sibling && !sibling->GetBDamageBomb()));
  if (ignored) {
    data->Damage(this, 1, HIT_STATE_NONE);
    return 1;
  }
  SetCaseDamage();
  data->Damage(this, 1, HIT_STATE_KILL);
  return 1;
}
