// The beam turret: its target and gun frame, hover and drift home, the ground check, the choice of
// attack with its cones and waits, the gun's aim by axis mode within its home limits, the shot,
// the beam with its impacts, the appearance and the death; and its shot with its effects.
#include "game/enemies/ec210.h"

#include <algorithm>
#include <cmath>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_object3d.h"

std::array<SSoundData, EC210_SOUND_NUM> _Ec210SoundData = {{
    {20400, 127, 0, 0, 0},
    {20401, 127, 0, 0, 0},
    {121, 127, 0, 0, 0},
}};
const KdPoint vTamaAppearOffsetPos{0.0f, 0.0f, 0.0f, 1.0f};
const KdPoint org_p{0.0f, 0.0f, 0.0f, 1.0f};
// The row is the death type, the column is how many landing sounds have played. Type 0 sounds at
// frames 76 and 116, type 1 at 64; 100000 is a frame the motion is not meant to reach, so it ends
// the list.
const s32 dead_land[2][3] = {{76, 116, 100000}, {64, 100000, 100000}};
const KdPoint Ec210BulletOffset[3] = {{0.0f, -1.0f, 0.0f, 1.0f}, {-0.6f, 0.2f, 0.0f, 1.0f}, {0.6f, 0.2f, 0.0f, 1.0f}};
// Indexed by the shots already fired: the first leaves at frame 103, and the second entry is too
// large to be reached, so one attack gives one shot.
const s32 shot_time[2] = {103, 100000000};

namespace {

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {6, COL_KIND_HIT, COL_DATA_WEAK},
    {7, COL_KIND_BODY, COL_DATA_BODY},
};

// An effect handle with this value holds no running effect.
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr int kGunNode = 1;
constexpr f32 kTargetSearch = 10000.0f;
constexpr f32 kAimRise = 6.0f;
constexpr f32 kGroundGap = 3.0f;
constexpr f32 kHomeSlack = 0.2f, kHomeDrift = 0.1f;
// Angles are integers with 65536 units to a full turn, so 90 degrees is 16384 units.
constexpr f32 kUnitsPerDegree = 65536.0f / 360.0f;
constexpr f32 kBeamReach = 300.0f;
constexpr int kShotShape = 5;
constexpr int kShotPower = 0;
constexpr int kIdleRow = 0, kAppearRow = 2, kShotRow = 14, kBeamRow = 15, kKnockBackRow = 24;
constexpr int kAppearSoundRow = 110, kDeadSoundRow = 134;
constexpr u32 kFlightEffect = 1210300, kShotCharge = 1210301, kBurstEffect = 1210302;
constexpr u32 kBeamCharge = 1210310, kImpactEffect = 1210311, kDeadEffect = 1210920;
constexpr f32 kAppearFade = 0.2f;
constexpr int kWaitOddsDraw = 10;  // 10 in 11 for the range's own wait

void Sound(CEnemyBase* e, int record) { SoundRequestEnemy(&_Ec210SoundData[static_cast<size_t>(record)], e, 0); }

KdPoint Turned(const KdPoint& offset, const KdRotation& r) {
  KdPoint out;
  MatrixApplyPoint(&out, &r, &offset);
  return out;
}

}  // namespace

// Clearing the handle makes a second call harmless and tells PlaceImpact that it has to start a
// new effect.
void Ec210StopEff(unsigned int* handle) {
  if (!handle || *handle == kNone) return;
  StopEffect(*handle);
  *handle = kNone;
}

// ---- CEc210 ----

CEc210::CEc210(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
               int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc210Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetMotionMovedScale(0.0f);
  SetKnockFly(0);
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  // The spawn position becomes the point Main drifts back to. The spawn rotation goes to the gun
  // and to the centre of its swing, and must be copied before the body's own rotation is zeroed.
  // From then on the gun carries the heading and the body stays unturned.
  _ec_home = _ob_position;
  _ec_gunRot = _ob_rotation;
  _ec_gunHome = _ob_rotation;
  _ob_rotation = {0, 0, 0};
  _ec_axisMode = Word(EC210_AXIS_MODE);
}

// The drawn flag also gates the turret's logic: Main stops after the base update while it is off,
// so there is no aiming, waiting or choice of attack until APPEAR switches drawing on.
void CEc210::SetDraw(int on) {
  CObjectBase::SetDraw(on);
  _ec_active = on;
}

// The cast cuts towards zero: 1 degree is 182.04 units and gives 182.
int CEc210::Degrees(f32 degrees) { return static_cast<int>(degrees * kUnitsPerDegree); }

void CEc210::Main() {
  _ec_frames.Before(GetAnimation());
  CEnemyBase::Main();
  if (!_ec_active) return;
  CStageChara* chara = GetStageCharaBase();
  // The target is picked anew each active frame: the nearest after-image within the search
  // distance wins over the player.
  CObjectBase* target = chara ? chara->SearchNearestAfterImage(&_ob_position, kTargetSearch) : nullptr;
  _em_target = target ? target : GetStagePlayer();
  GetNodeConverted(&_ec_gunPos, kGunNode);
  // The gun's position is refreshed from its node first, because distance and angles are measured
  // from there. The body's rotation is added so that the aim is compared with the gun's full
  // heading.
  KdRotation aim = _ec_gunRot;
  aim.Add(&_ob_rotation);
  HoudaiCalculateWithPlayer(&_ec_gunPos, &aim);
  ++_ec_frameCount;
  // The wait keeps falling below zero during an attack. ChangeState only tests whether it is
  // positive and sets it back to 0 when it lets a change through.
  --_ec_attackWait;
  // Without gravity the velocity is rebuilt from zero every frame, so the bob and the drift below
  // do not pile up. Under gravity the falling speed has to survive from frame to frame.
  if (!GetGravity()) _ob_velocity = {0.0f, 0.0f, 0.0f, 0.0f};
  if (_em_step == ENEMY_STEP_NORMAL) {
    if (Word(EC210_HOVER) && !GetGravity()) {
      constexpr f32 kRadiansPerUnit = 3.14159265f / 32768.0f;
      // The bob is a sine of a phase in angle units, where 32768 is half a turn. It is assigned,
      // not added, so it must come before the drift, which has no height and leaves it intact.
      _ob_velocity.y = WordF(EC210_BOB_AMPLITUDE) * std::sin(static_cast<f32>(_ec_bobPhase) * kRadiansPerUnit);
      _ec_bobPhase = uxRoundAngle(_ec_bobPhase + Degrees(WordF(EC210_BOB_SPEED)));
    }
    // The pull home is flat, with a fixed length of 0.1. Inside 0.2 it is left out, so the turret
    // settles near home instead of jittering across it, and a zero-length vector is never scaled.
    KdVector home{_ec_home.x - _ob_position.x, 0.0f, _ec_home.z - _ob_position.z, 0.0f};
    if (VectorToLength(&home) > kHomeSlack) {
      uxSetVectorLength(&home, kHomeDrift);
      _ob_velocity.Add(&home);
    }
  }
  // This comes after the velocity is set, since it cancels a downward speed that would push the
  // turret into the ground.
  CheckGround();
  if (_em_step == ENEMY_STEP_KILLED) {
    CreateAllItems();
    SetActionStep(ENEMY_STEP_REMOVE);
  } else if (_em_step == ENEMY_STEP_NORMAL) {
    // One draw decides between shot, beam and idle. The range state selects a pair of chance
    // words, with states 3 and 4 sharing the third pair; any other state makes no choice. The draw
    // is made even during a wait, and ChangeState then discards it.
    const int r = Rd(0, 99);
    int word = -1;
    switch (GetRangeState()) {
      case 1: word = EC210_CHANCE_1; break;
      case 2: word = EC210_CHANCE_1 + 2; break;
      case 3:
      case 4: word = EC210_CHANCE_1 + 4; break;
      default: break;
    }
    if (word >= 0) {
      const int shot = Word(word), beam = Word(word + 1);
      // With shot 30 and beam 40, draws 0 to 29 shoot, 31 to 69 fire the beam, and 30 or 70 to 99
      // go idle and start a new wait.
      if (r < shot) {
        ChangeState(EC210_STATE_SHOT);
      } else if (r > shot && r < shot + beam) {
        ChangeState(EC210_STATE_BEAM);
      } else {
        ChangeState(EC210_STATE_IDLE);
      }
    }
  }
}

// Measures the distance and angles from the gun to a point 6 above the target, and the offset
// still to be turned. The attack cones, the turning and the beam speed all read these fields. With
// no target it returns early and the last values stand.
void CEc210::HoudaiCalculateWithPlayer(KdPoint* from, KdRotation* rotation) {
  if (!_em_target || !from || !rotation) return;
  KdPoint aim = *_em_target->GetPosition();
  aim.y += kAimRise;
  KdVector v;
  PointToVector(&v, &aim, from);
  _ec_targetDistance = VectorToLength(&v);
  VectorToRotation(&_ec_targetRot, &v);
  RotationCalculateDifference(&_ec_targetOffset, &_ec_targetRot, rotation, nullptr);
  // The range state follows the gun.
  SetSearchResult(_ec_targetDistance, &_ec_targetRot, &_ec_targetOffset);
  // The base's fields are overwritten with the gun's values before MainControlRange, which works
  // out the range state that Main then uses to pick its chances.
  _tb_distance = _ec_targetDistance;
  _tb_rotToPlayer = _ec_targetRot;
  _tb_rotToPlayerDiff = _ec_targetOffset;
  MainControlRange();
}

// Keeps the turret 3 units above the ground. If nothing is found below, the last ground point and
// flag stay in force. PARALYZE and DEAD call it too, to learn whether the turret has come down.
void CEc210::CheckGround() {
  const KdPoint turned = Turned(org_p, _ob_rotation);
  KdPoint probe = _ob_position;
  probe.Add(&turned);
  KdPoint ground;
  SColGround land;
  if (scolGetUnder2(&ground, &probe, nullptr, &land)) {
    _ec_groundPoint = ground;
    _ec_onGround = _ob_position.y - kGroundGap <= ground.y;
  }
  if (!_ec_onGround) return;
  const f32 rest = _ec_groundPoint.y + kGroundGap;
  // A falling turret is stopped and set on the rest height: over ground at 0, one at 2.5 goes to
  // 3. A rising one keeps its speed, so the bob can lift it off.
  if (_ob_velocity.y < 0.0f) {
    _ob_velocity.y = 0.0f;
    _ob_position.y = rest;
  } else if (_ob_position.y > rest) {
    _ob_position.y = rest;
  }
}

// All changes of attack pass here. A running wait blocks any change, and the dead state is final.
// Main's draws and the end of both attack motions rely on these two gates.
void CEc210::ChangeState(int n) {
  if (_ec_attackWait > 0) return;
  _ec_attackWait = 0;
  if (_ec_state == EC210_STATE_DEAD) return;
  // The cone is in degrees to either side and applies to yaw and pitch separately; 30 allows 5461
  // units each way. Zero or less means no cone, so the attack may start at any angle.
  auto outside = [this](int coneWord) {
    const s32 cone = Word(coneWord);
    if (cone <= 0) return false;
    const int limit = Degrees(static_cast<f32>(cone));
    return std::abs(_ec_targetOffset.y) > limit || std::abs(_ec_targetOffset.x) > limit;
  };
  switch (n) {
    case EC210_STATE_SHOT:
      // A refused attack leaves state and step alone and starts no wait, so Main draws again on
      // the next frame.
      if (outside(EC210_SHOT_CONE)) return;
      _ec_state = EC210_STATE_SHOT;
      SetActionStep(ENEMY_STEP_ATTACK00);
      return;
    case EC210_STATE_BEAM:
      if (outside(EC210_BEAM_CONE)) return;
      _ec_state = EC210_STATE_BEAM;
      SetActionStep(static_cast<EnemyActionStep>(ENEMY_STEP_ATTACK00 + 1));
      return;
    case EC210_STATE_IDLE: {
      // The draw has 11 outcomes, 0 to 10, and 10 of them keep the range's own wait. Range 1
      // therefore takes wait A 10 times in 11, and the other states take it once in 11.
      const bool own = Rd(0, kWaitOddsDraw) < kWaitOddsDraw;
      const bool rangeOne = GetRangeState() == 1;
      // Range 1 mostly waits by the first range, every other state by the second.
      const bool first = rangeOne ? own : !own;
      _ec_attackWait = first ? Rd(Word(EC210_WAIT_A_MIN), Word(EC210_WAIT_A_MAX))
                             : Rd(Word(EC210_WAIT_B_MIN), Word(EC210_WAIT_B_MAX));
      _ec_state = EC210_STATE_IDLE;
      SetActionStep(ENEMY_STEP_NORMAL);
      return;
    }
    default:
      _ec_state = n;
      SetActionStep(ENEMY_STEP_NORMAL);
      return;
  }
}

// Gives the beam's turning limits per call in angle units, blended by target distance. With far
// 100, far yaw 1 and near yaw 3, a target at 25 gives 0.25 + 2.25 = 2.5 degrees, or 455 units.
void CEc210::BeamAimLimits(int* yaw, int* pitch) const {
  const f32 far = WordF(EC210_BEAM_FAR);
  // Without a far distance the far speeds hold everywhere.
  const f32 t = far > 0.0f ? _ec_targetDistance / far : 1.0f;
  auto blend = [t](f32 farSpeed, f32 nearSpeed) {
    const f32 v = farSpeed * t + nearSpeed * (1.0f - t);
    // Past the far distance t exceeds 1 and the blend would overshoot: at 200 the same numbers
    // give -1. The clamp holds it at 1. Min and max are needed because either speed may be the
    // larger.
    return std::clamp(v, std::min(farSpeed, nearSpeed), std::max(farSpeed, nearSpeed));
  };
  *yaw = Degrees(blend(WordF(EC210_BEAM_FAR_YAW), WordF(EC210_BEAM_NEAR_YAW)));
  *pitch = Degrees(blend(WordF(EC210_BEAM_FAR_PITCH), WordF(EC210_BEAM_NEAR_PITCH)));
}

// Moves the gun towards the target by limited steps, then poses the model. The idle word is used
// as angle units directly for both axes, while the beam limits come from degrees.
void CEc210::TurnToTargetHoudai(int idle) {
  int yawLimit = Word(EC210_TURN_IDLE), pitchLimit = yawLimit;
  if (!idle) BeamAimLimits(&yawLimit, &pitchLimit);
  AddHoudaiAngY(AngleCalculateDifference(_ec_targetRot.y, _ec_gunRot.y, yawLimit));
  AddHoudaiAngX(AngleCalculateDifference(_ec_targetRot.x, _ec_gunRot.x, pitchLimit));
  if (!_ob_object) return;
  // The gun's angles live outside the model, so they are written into the node's matrix after both
  // axes have been stepped and clipped. Roll is left at 0.
  if (VdMatrix16* m = _ob_object->GetNodeCalculateMatrix(kGunNode, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY)) {
    const KdRotation r{_ec_gunRot.x, _ec_gunRot.y, 0};
    KdMatrixRotate(*m, &r);
  }
}

// Axis mode 0 locks the gun, 1 lets it turn in yaw only, 2 in pitch only, and any other value
// frees both. The step is clipped at once, so the angle never stays outside its home limits.
void CEc210::AddHoudaiAngY(int step) {
  if (_ec_axisMode == 0 || _ec_axisMode == 2) return;
  _ec_gunRot.y = uxRoundAngle(AngleAddWrapped(_ec_gunRot.y, step));
  ClipHoudaiAngY();
}

void CEc210::AddHoudaiAngX(int step) {
  if (_ec_axisMode == 0 || _ec_axisMode == 1) return;
  _ec_gunRot.x = uxRoundAngle(AngleAddWrapped(_ec_gunRot.x, step));
  ClipHoudaiAngX();
}

// Shared by both axes through the member pointer. A negative limit means free turning, and 0 holds
// the gun at home.
void CEc210::ClipHoudai(s32 KdRotation::*axis) {
  const s32 limitDegrees = Word(EC210_GUN_LIMIT);
  if (limitDegrees < 0) return;
  const int limit = Degrees(static_cast<f32>(limitDegrees));
  // The difference is wrapped before the test, so a home angle near the wrap point still measures
  // the short way. With a limit of 45 degrees, 8192 units, a gun 9000 past home is put back to
  // home plus 8192.
  const int d = uxRoundAngle(_ec_gunRot.*axis - _ec_gunHome.*axis);
  if (d > limit) _ec_gunRot.*axis = uxRoundAngle(_ec_gunHome.*axis + limit);
  if (d < -limit) _ec_gunRot.*axis = uxRoundAngle(_ec_gunHome.*axis - limit);
}

void CEc210::ClipHoudaiAngX() { ClipHoudai(&KdRotation::x); }
void CEc210::ClipHoudaiAngY() { ClipHoudai(&KdRotation::y); }

// The muzzle is the gun node's own translation, turned by the gun's angles about the gun's
// position. If there is no model or node, it falls back to the gun's position plus the appearance
// offset.
void CEc210::GetShotPos(KdPoint* out) {
  if (!out) return;
  alignas(16) f32 node[16];
  KdMatrixUnit(node);
  KdPoint local{0.0f, 0.0f, 0.0f, 1.0f};
  if (_ob_object && _ob_object->GetNodeInfomation(node, kGunNode)) KdMatrixGetTranslate(&local, node);
  local.Add(&vTamaAppearOffsetPos);
  alignas(16) f32 frame[16];
  KdMatrixUnit(frame);
  KdMatrixTranslate(frame, &_ec_gunPos);
  const KdRotation r{_ec_gunRot.x, uxRoundAngle(_ec_gunRot.y), _ec_gunRot.z};
  KdMatrixRotate(frame, &r);
  // Adding the offset may have changed w, and it must be 1 for the frame's translation to apply
  // exactly once.
  local.w = 1.0f;
  KdMatrixCalcPoint(out, frame, &local);
}

// The shot flies along the gun's rotation, not the body's. No pointer is kept: the bullet ends
// itself in _callKillOrder.
void CEc210::ExeShotFire(int spread, int index) {
  KdPoint at;
  GetShotPos(&at);
  new CEc210Bullet(this, &at, &_ec_gunRot, WordF(EC210_SHOT_SPEED), Word(EC210_SHOT_LIFE), spread, index);
}

// The side a hit comes from is judged against the gun's yaw, because the body's rotation was
// zeroed at creation. The limit of 65536 is a full turn, so the difference is not cut.
AngleCross CEc210::_callFunctionDamageCalculateCross(KdPoint* at) {
  KdRotation r;
  VectorToRotation(&r, at, &_ob_position);
  return AngleToCross(AngleCalculateDifference(r.y, _ec_gunRot.y, 65536));
}

// ---- CEc210Animation ----

CEc210Animation::CEc210Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc210*>(enemy)) {
  KdMatrixUnit(_ec_impactMatrix[0]);
  KdMatrixUnit(_ec_impactMatrix[1]);
}

CEc210Animation::~CEc210Animation() {
  // The impacts follow matrices kept here.
  StopImpacts();
  StopEffect0(&_ec_charge);
}

void CEc210Animation::StopImpacts() {
  Ec210StopEff(&_ec_impact[0]);
  Ec210StopEff(&_ec_impact[1]);
}

// Rewriting the matrix moves an impact that is already running, since the effect follows it. A new
// effect is requested only when the slot is empty, so calling this every frame does not stack
// effects.
void CEc210Animation::PlaceImpact(int i, const KdPoint* at) {
  KdMatrixUnit(_ec_impactMatrix[i]);
  KdMatrixTranslate(_ec_impactMatrix[i], at);
  if (_ec_impact[i] == kNone) _ec_impact[i] = RequestEffect(kImpactEffect, _ec_impactMatrix[i]);
}

int CEc210Animation::IDLE(int message, int) {
  CEc210* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    e->SetNextMotionDontLink();
    RequestMotion(kIdleRow);
  }
  e->TurnToTarget(1);
  e->SetMotionMovedScale(0.0f);
  return ANIM_RET_CONTINUE;
}

int CEc210Animation::APPEAR(int message, int) {
  CEc210* e = _ec_owner;
  // Runs on the first frame when there is no appear id, and again on leaving. Repeating it is
  // harmless, and the call on leaving gives full alpha and collisions even if the fade was cut
  // short.
  auto finish = [e, this] {
    e->SetConstantMaterialColorA(1.0f);
    e->SetCollisionEnable(COL_DATA_ALL);
    _ec_appeared = 1;
    e->ResetConstantMaterial();
  };
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_appeared = 0;
      e->SetConstantMaterialColorA(0.0f);
      e->GetScale()->Init();
      if (e->GetAppearId()) SoundRequestEnemy(kAppearSoundRow, e, 0);
      RequestMotion(kAppearRow);
      break;
    case ANIM_MSG_FRAME: {
      e->SetDraw(1);
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      // Alpha climbs by 0.2 a frame from 0, so the turret is opaque on the fifth frame.
      const f32 a = std::min(e->GetConstantMaterialColor()->a + kAppearFade, 1.0f);
      if (!e->GetAppearId()) {
        finish();
        e->GetScale()->Init();
        return ANIM_RET_END;
      }
      e->SetConstantMaterialColorA(a);
      return ANIM_RET_KEEP;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      finish();
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Damage is refused from the start of the knock back until the player's animation may change
// motion. Leaving switches it on again in any case, so the turret cannot stay invulnerable.
int CEc210Animation::KNOCK_BACK(int message, int) {
  CEc210* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kKnockBackRow);
      e->SetDamageOk(0);
      break;
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) e->SetDamageOk(1);
      break;
    }
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc210Animation::PARALYZE(int message, int param) {
  CEc210* e = _ec_owner;
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  if (message == ANIM_MSG_ENTER) *e->GetVelocity() = {0.0f, 0.0f, 0.0f, 0.0f};
  if (message == ANIM_MSG_LEAVE) {
    // Gravity off returns Main to hovering. If the turret lies on the ground, the bob restarts at
    // phase 0, where the sine is 0, so it lifts off without a jump.
    e->SetGravity(0);
    e->CheckGround();
    if (e->GetHitGroundFlg()) e->SetBobPhase(0);
  }
  return answer;
}

int CEc210Animation::DEAD_START(int message, int param) {
  CEc210* e = _ec_owner;
  const int answer = CEnemyAnimationBase::DEAD_START(message, param);
  if (message == ANIM_MSG_ENTER) {
    e->SetStopFlg(1);
    e->SetDeadState();
    const u8 kind = e->GetAttackKilled();
    // The two blow kinds get death motion 33 and type 0, everything else motion 31 and type 1. The
    // type picks the row of dead_land, so motion and type must be changed together.
    const bool blade = kind == ATTACK_ATTRI_BLOW1 || kind == ATTACK_ATTRI_BLOW2;
    e->SetDeadMotionId(blade ? 33 : 31);
    _ec_deadType = blade ? 0 : 1;
  }
  return answer;
}

int CEc210Animation::DEAD(int message, int param) {
  CEc210* e = _ec_owner;
  e->SetStopFlg(1);
  // Switching gravity off at the first contact also ends this check, so the landing sound plays
  // once per fall.
  if (e->GetGravity()) {
    e->CheckGround();
    if (e->GetHitGroundFlg()) {
      e->SetGravity(0);
      Sound(e, 2);
    }
  }
  switch (message) {
    case ANIM_MSG_ENTER:
      SoundRequestEnemy(kDeadSoundRow, e, 0);
      RequestMotion(e->GetDeadMotionId());
      if (e->GetDeadMotionId() == 33) {
        // Motion 33 plays on the whole body, which has no heading of its own, so it takes over the
        // gun's yaw.
        e->GetRotation()->y = e->GetGunRotation()->y;
        RequestEffectDirect(e, kDeadEffect);
      }
      _ec_mark = 0;
      break;
    case ANIM_MSG_FRAME: {
      const s32 frame = dead_land[_ec_deadType & 1][_ec_mark % 3];
      if (e->FrameReached(CalculateMotionFrame(static_cast<f32>(frame)))) {
        Sound(e, 2);
        ++_ec_mark;
      }
      break;
    }
    case ANIM_MSG_MOTION_END: return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_DEAD_WAIT); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc210Animation::DEAD_WAIT(int message, int param) {
  // The shared fade (rate 3, 5 for character kind 3), held stopped throughout.
  _ec_owner->SetStopFlg(1);
  return CEnemyAnimationBase::DEAD_WAIT(message, param);
}

int CEc210Animation::ATTACK00(int message, int) {
  CEc210* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kShotRow);
      _ec_charge = RequestEffectDirect(e, kShotCharge);
      e->SetShotCount(0);
      break;
    case ANIM_MSG_FRAME: {
      // The count is capped at the last entry of shot_time, which keeps the index in range after
      // the shot.
      const s32 count = std::min<s32>(e->GetShotCount(), 1);
      if (e->FrameReached(CalculateMotionFrame(static_cast<f32>(shot_time[count])))) {
        e->ExeShotFire(0, 0);
        e->SetShotCount(e->GetShotCount() + 1);
      }
      break;
    }
    case ANIM_MSG_MOTION_END: e->ChangeState(EC210_STATE_IDLE); break;
    case ANIM_MSG_LEAVE: StopEffect0(&_ec_charge); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Runs the live part of the beam, from after motion data frame 0 up to and including frame 1.
// Outside it both impacts are stopped. The player and the wall are tested separately, so both
// impacts can show at once.
void CEc210Animation::BeamFrame() {
  CEc210* e = _ec_owner;
  const f32 f = GetFrameMotion();
  if (!(f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1))) {
    StopImpacts();
    _ec_wallHit = 0;
    return;
  }
  // The sound repeats once more than the gap has passed: a gap of 30 gives one every 31 frames.
  // ATTACK01 plays the first and sets the start of the count.
  if (e->GetFrameCount() - _ec_beamSoundFrame > _ec_beamSoundGap) {
    Sound(e, 1);
    _ec_beamSoundFrame = e->GetFrameCount();
  }
  CPlayer* player = GetStagePlayer();
  const SMotionData* row = GetMotion();
  if (player && e->CheckHitToPlayer(row->power, row->attack, nullptr, nullptr)) {
    KdPoint at;
    player->GetHitPosition(&at);
    PlaceImpact(0, &at);
  } else {
    Ec210StopEff(&_ec_impact[0]);
  }
  KdVector ahead;
  const KdVector reach{0.0f, 0.0f, kBeamReach, 0.0f};
  MatrixApplyVector(&ahead, e->GetGunRotation(), &reach);
  SColGround wall;
  // The wall test runs from the gun's position 300 units along its current rotation, so the impact
  // slides over the wall as the gun turns.
  _ec_wallHit = scolGetWall(&wall, &ahead, e->GetGunPosition());
  if (_ec_wallHit) {
    _ec_wallPoint = wall.point;
    PlaceImpact(1, &_ec_wallPoint);
  } else {
    Ec210StopEff(&_ec_impact[1]);
  }
}

int CEc210Animation::ATTACK01(int message, int) {
  CEc210* e = _ec_owner;
  e->TurnToTarget(0);
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kBeamRow);
      // The slots are cleared without stopping anything, which relies on the last beam's leave
      // message having stopped its impacts.
      _ec_impact[0] = kNone;
      _ec_impact[1] = kNone;
      _ec_charge = RequestEffectDirect(e, kBeamCharge);
      Sound(e, 1);
      _ec_beamSoundFrame = e->GetFrameCount();
      break;
    case ANIM_MSG_FRAME: BeamFrame(); break;
    case ANIM_MSG_MOTION_END: e->ChangeState(EC210_STATE_IDLE); break;
    case ANIM_MSG_LEAVE:
      StopEffect0(&_ec_charge);
      StopImpacts();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- CEc210Bullet ----

CEc210Bullet::CEc210Bullet(CEnemyBase* parent, const KdPoint* at, const KdRotation* rotation, f32 speed, int life,
                           int spread, int index)
    : CEnemyBulletBase(parent, at, rotation, speed, life, kShotShape, kShotPower) {
  for (auto& m : _ec_matrix) KdMatrixUnit(m);
  // A single shot uses slot 0 without an offset. A spread shot uses the slot and offset of its
  // index, and an index outside 0 to 2 shows no flight effect. The matrices are placed before the
  // request so that the effect starts at the muzzle.
  if (spread == 0) {
    PlaceEffects();
    _ec_effect[0] = RequestEffect(kFlightEffect, 0, parent ? parent->GetObject() : nullptr, &_ec_matrix[0]);
  } else if (index >= 0 && index < 3) {
    _ec_offset[index] = Ec210BulletOffset[index];
    PlaceEffects();
    _ec_effect[index] = RequestEffect(kFlightEffect, 0, parent ? parent->GetObject() : nullptr, &_ec_matrix[index]);
  }
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  if (parent) Sound(parent, 0);
}

CEc210Bullet::~CEc210Bullet() {
  // The flight effects were given pointers to matrices inside this object, so they must stop
  // before it goes.
  for (u32& h : _ec_effect) Ec210StopEff(&h);
}

void CEc210Bullet::PlaceEffects() {
  for (int i = 0; i < 4; ++i) {
    KdPoint at = _ob_position;
    // The offset is turned with the shot, so the spread keeps its shape whichever way the gun
    // faced.
    const KdPoint offset = Turned(_ec_offset[i], _ob_rotation);
    at.Add(&offset);
    KdMatrixUnit(_ec_matrix[i]);
    KdMatrixTranslate(_ec_matrix[i], &at);
  }
}

void CEc210Bullet::Main() {
  CEnemyBulletBase::Main();
  // Placed after the base update, so the effects take this frame's position and do not trail
  // behind.
  PlaceEffects();
}

// The shot lives until its time is up or it hits an object or the map. The burst is left at that
// spot as a separate effect, because the destructor stops the flight effects.
void CEc210Bullet::_callKillOrder() {
  if (!_eb_expired && !_eb_objectHit && !_eb_mapHit) return;
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixTranslate(m, &_ob_position);
  RequestEffectStay(kBurstEffect, m);
  Kill();
}

// ---- creator entry ----

TlTask* CreateEc210(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc210>(a); }
