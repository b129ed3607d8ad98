// The wall-clinging CEc105: its wall frame and fitting, the probes that keep a walk on the wall,
// the root-motion step with the body-touch checks, the two target measurements, its range states,
// the eight shot slots, the thinking by weighted rows with the answers to the player, its states
// and its shot aimed in the wall frame.
#include "game/enemies/ec105.h"

#include <algorithm>
#include <cmath>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

// Runs an enemy that clings to walls and keeps its real orientation in _ec_root, while
// _ob_rotation is zeroed every frame. Main picks a target, measures it in the wall frame, counts
// down the cooldown, and then lets the idle or run thinking choose an action step by weighted
// rolls. Reactions to the player come last and can replace that choice. The animation handlers
// play the chosen step and set a move type, which decides the wall probes that
// CalculateMotionMoved consults before letting root motion through. Shots are tracked in slots by
// pointer and task id, and a full set of slots blocks the shot step.
std::array<SSoundData, EC105_SOUND_NUM> _Ec105SoundData = {{
    {402, 127, 0, 0, 0},
    {403, 127, 0, 0, 0},
    {437, 127, 0, 0, 0},
    {438, 127, 0, 0, 0},
    {441, 127, 0, 0, 0},
    {442, 127, 0, 0, 0},
    {443, 127, 0, 0, 0},
    {23210, 127, 0, 0, 0},
    {23208, 127, 0, 0, 0},
    {23209, 127, 0, 0, 0},
}};

namespace {

// Wall-frame vectors.
const KdVector vDirFront{0.0f, 0.0f, 6.0f, 0.0f};
const KdVector vDirRear{0.0f, 0.0f, -6.0f, 0.0f};
// The foothold ray: it reaches 8 units toward the surface, measured in the wall frame, so it
// follows the enemy's orientation on the wall.
const KdVector vDirGround{0.0f, -8.0f, 0.0f, 0.0f};
// The obstacle rays reach 8 units while the foothold is tested at 6, so a blocking wall is noticed
// before the body arrives at the foothold.
const KdVector vDirFront2{0.0f, 0.0f, 8.0f, 0.0f};
const KdVector vDirRear2{0.0f, 0.0f, -8.0f, 0.0f};
const KdVector vDirSideLeft{5.0f, 0.0f, 0.0f, 0.0f};
const KdVector vDirSideRight{-5.0f, 0.0f, 0.0f, 0.0f};
const KdVector vDirFrontFit{0.0f, 0.0f, 9.0f, 0.0f};

constexpr char kNotStickyLog[] = "ec105::FitNearWallAround()\n wall found but not STICK Flag (%f, %f, %f)\n";
constexpr char kNoWallLog[] = "ec105::FitNearWallAround()\n not found wall (%f, %f, %f)\n";
constexpr char kBulletErrorLog[] = "Bullet Error!";
constexpr char kShotErrorLog[] = "Error!:CEc105Animation::ATTACK01()\n";

// 65536 units make a full turn, so one degree is 65536 / 360 = 182.04 units and 90 degrees is
// 16384.
constexpr f32 kDegreeToAngle = 182.04445f;
constexpr int kProbeNode = 2;
constexpr int kMuzzleNode = 22;
constexpr u32 kPlayerId = 1000000;
constexpr f32 kWallHeightLimit = 12.0f;
constexpr f32 kLungeDistance = 64.0f;
constexpr f32 kSearchRadius = 10000.0f;
constexpr int kTypeTwoAvoid = 55;
constexpr int kRangeOutside = 4;

// The three think rows: the offsets of their six weights (0: none) and the column the sixth
// threshold builds on.
struct ThinkRowLayout {
  u32 offsets[EC105_THINK_COLUMNS];
  int sixthAfter;
};
// The third row has no fourth or fifth weight, so its sixth threshold must build on column 2.
// Building on column 4 would start from zero and lose the sum so far.
constexpr ThinkRowLayout kThinkRows[EC105_THINK_ROWS] = {
    {{140, 144, 148, 152, 156, 0}, 4},
    {{160, 164, 168, 172, 176, 180}, 4},
    {{184, 188, 192, 0, 0, 196}, 2},
};

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {6, COL_KIND_HIT, COL_DATA_WEAK},
    {7, COL_KIND_BODY, COL_DATA_BODY},
};

enum : int { kSoundAvoid = 0, kSoundLunge = 4, kSoundShot = 5, kSoundSlam = 6, kVoiceLunge = 7, kVoiceShot = 8,
             kVoiceSlam = 9 };
enum : int { kSharedAppear = 110, kSharedAvoidEnd = 109 };
enum : int { kMotionIdle = 0, kMotionWalkOut = 4, kMotionLunge = 14, kMotionShot = 15, kMotionSlam = 16 };
enum : int { kMotionAvoidRight = 20, kMotionAvoidLeft = 21, kMotionAvoidRear = 22 };
// Offsets added to the object id to form effect numbers, so two enemies with different ids ask for
// different effects.
enum : u32 { kEffectLunge = 300, kEffectTrail = 310, kEffectSlam = 320 };
enum : int { kFlagFired = 0, kFlagEffect = 1, kFlagFirstSound = 2, kFlagSecondSound = 3 };

constexpr int kShotShape = 5;
constexpr int kShotPower = 0;
constexpr int kSlamPower = 2;
constexpr int kSlamSlot = 2;
constexpr f32 kSlamHitStart = 80.0f;
constexpr f32 kSlamHitEnd = 87.0f;
const KdPoint kSlamOffset{0.0f, -4.0f, -1.0f, 0.0f};
constexpr f32 kFadeStep = 0.1f;

bool Near(EnemyRangeState r) { return r == 1 || r == 2; }

KdPoint Moved(const KdPoint& p, const KdVector& v) { return KdPoint{p.x + v.x, p.y + v.y, p.z + v.z, 1.0f}; }

}  // namespace

// ---- the object ----

CEc105::CEc105(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait), _ec_rootEnemy(this) {
  SetWall(1);
  SetAnimation(new CEc105Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetKnockFly(0);
  _ec_cooldown = 0;
  _ec_liveShots = 0;
  SetRootNodeNum(1);
  SetVel(0.0f, 0.0f, 0.0f);
  // The heading comes from the spawn rotation, or 0 without one. This has to be set before
  // FitNearWallAround, which searches for the wall using _ec_root.
  _ec_root.Set(0, rotation ? rotation->y : 0, WALL_ROOT_Z);
  _ob_rotation.Set(0, 0, 0);
  _ec_movType = EC105_MOV_NONE;
  FitNearWallAround(1);
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  // Turns the weights into running upper bounds for ExeRandomThink. Third-row weights 20, 30, 10
  // and 40 become 20, 50, 60, 0, 0, 100: the sixth adds to column 2, giving 60 + 40. A zero weight
  // stores a zero, which marks the column as unused.
  for (int r = 0; r < EC105_THINK_ROWS; ++r) {
    const ThinkRowLayout& layout = kThinkRows[r];
    s32* t = _ec_think[r];
    for (int k = 0; k < EC105_THINK_COLUMNS; ++k) {
      const s32 w = layout.offsets[k] ? PerformanceInt(layout.offsets[k]) : 0;
      const s32 before = k == 0 ? 0 : t[k == EC105_THINK_COLUMNS - 1 ? layout.sixthAfter : k - 1];
      t[k] = k == 0 ? w : (w != 0 ? before + w : 0);
    }
  }
  for (int i = 0; i < EC105_SHOT_SLOTS; ++i) {
    _ec_shots[i] = nullptr;
    _ec_shotIds[i] = 0;
  }
}

CEc105::~CEc105() { NoticeDeadToBullet(); }

// Converts a tuning value from degrees to angle units, dropping the fraction: 45 degrees gives
// 8192.
s32 CEc105::LimitAngle(u32 offset) const { return static_cast<s32>(kDegreeToAngle * PerformanceFloat(offset)); }

// Searches around the current position for a wall and, with move set, may shift the position onto
// it. The heading in _ec_root.y is not rounded here; Main does that at the end of the frame.
WallFitResult CEc105::FitNearWallAround(int move) {
  const WallFitResult r =
      EnemyFitNearWallAround(&_ob_position, &_ec_root, &vDirFrontFit, move, kNotStickyLog, kNoWallLog);
  _ec_root.x = uxRoundAngle(_ec_root.x);
  _ec_root.z = uxRoundAngle(_ec_root.z);
  return r;
}

// A surface counts as a foothold when the ray hits it and it carries WALL_STICK_FLAG. The caller's
// hit record stays filled, and FitNearWall takes its point and normal from there.
int CEc105::_stickyUnder(const KdPoint* from, SColGround* hit) {
  KdVector down;
  KdVector ground = vDirGround;
  epMatrixApplyVectorForWall(&down, &_ec_root, &ground);
  hit->Init();
  return scolGetWall(hit, &down, from) && (hit->attribute & WALL_STICK_FLAG) ? 1 : 0;
}

// Aligns the enemy to the wall under its probe node. It depends on _ec_probe being refreshed
// first, as Main does just before the call. On a miss it returns 0 and leaves position and root
// angles alone; without move it changes the angles but not the position.
int CEc105::FitNearWall(int move) {
  SColGround hit;
  if (!_stickyUnder(&_ec_probe, &hit)) return 0;
  _ec_probeRecord = hit;
  if (move) {
    _ob_position.x = hit.point.x;
    _ob_position.y = hit.point.y;
    _ob_position.z = hit.point.z;
  }
  _ec_root.x = uxRoundAngle(EnemyWallFacing(&hit.normal));
  _ec_root.z = uxRoundAngle(_ec_root.z);
  return 1;
}

KdPoint CEc105::_probeAt(const KdVector* v) {
  KdVector in = *v, out;
  epMatrixApplyVectorForWall(&out, &_ec_root, &in);
  return Moved(_ec_probe, out);
}

// A step ahead or back passes three tests: sticky wall under the foothold 6 units away, no wall
// along the 8-unit obstacle ray, and an end point that is not buried in the ground. Failing one of
// them returns 0, which stops the walk in CalculateMotionMoved.
int CEc105::_checkAheadMov(const KdVector* step, const KdVector* obstacle) {
  SColGround hit;
  const KdPoint a = _probeAt(step);
  if (!_stickyUnder(&a, &hit)) return 0;
  KdVector in = *obstacle, ahead;
  epMatrixApplyVectorForWall(&ahead, &_ec_root, &in);
  SColGround wall;
  wall.Init();
  if (scolGetWall(&wall, &ahead, &_ec_probe)) return 0;
  const KdPoint b = Moved(_ec_probe, ahead);
  SColGround ground;
  ground.Init();
  KdPoint under;
  // This comparison uses world height, not the wall frame. Ground found above the point means the
  // step would carry the enemy down into the floor at the foot of the wall.
  if (scolGetUnder2(&under, &b, nullptr, &ground) && under.y > b.y) return 0;
  return 1;
}

// Tests the obstacle first and the foothold second, both 5 units to the side. Unlike the walk
// ahead, it makes no ground test.
int CEc105::_checkSideMov(const KdVector* side) {
  KdVector in = *side, aside;
  epMatrixApplyVectorForWall(&aside, &_ec_root, &in);
  SColGround wall;
  wall.Init();
  if (scolGetWall(&wall, &aside, &_ec_probe)) return 0;
  const KdPoint a = Moved(_ec_probe, aside);
  SColGround hit;
  return _stickyUnder(&a, &hit);
}

int CEc105::CheckFrontMov() { return _checkAheadMov(&vDirFront, &vDirFront2); }
int CEc105::CheckRearMov() { return _checkAheadMov(&vDirRear, &vDirRear2); }
int CEc105::CheckLeftSideMov() { return _checkSideMov(&vDirSideLeft); }
int CEc105::CheckRightSideMov() { return _checkSideMov(&vDirSideRight); }

int CEc105::IsEnableMov(Ec105MovType type) {
  switch (type) {
    case EC105_MOV_FRONT: return CheckFrontMov();
    case EC105_MOV_REAR: return CheckRearMov();
    case EC105_MOV_LEFT: return CheckLeftSideMov();
    case EC105_MOV_RIGHT: return CheckRightSideMov();
    case EC105_MOV_BOTH: return CheckFrontMov() && CheckRearMov() ? 1 : 0;
    // EC105_MOV_NONE lands here and is allowed, so root motion without a move type is not held
    // back by the wall probes.
    default: return 1;
  }
}

// Moves the body collider to the place the step would reach and looks for other bodies there. The
// enemy's own links are skipped, since it would otherwise block itself. The results go into two
// touch flags that CalculateMotionMoved reads right after.
void CEc105::_bodyTouch(const KdPoint* at) {
  ColLinkData* body = GetCollisionLink(COL_DATA_BODY);
  if (!body) return;
  scolSetColPosition(body, GetObject(), at, &_ob_rotation, 1);
  for (ColLinkData* n = colLinkCheckKindLevel(COL_KIND_BODY, 1, body); n;
       n = colLinkCheckKindLevelContinue(COL_KIND_BODY, 1, body)) {
    if (n->owner != this) {
      _ec_touchPlayer = 1;
      break;
    }
  }
  for (ColLinkData* n = colLinkCheckKindLevel(COL_KIND_BODY, 0, body); n;
       n = colLinkCheckKindLevelContinue(COL_KIND_BODY, 0, body)) {
    if (n->owner != this) {
      _ec_touchWallEnemy = 1;
      break;
    }
  }
}

// Takes the root node's travel since the last call, scales it, and turns it from the wall frame
// into the world. The full step is tried first for touches; then the real one is built, either at
// full scale or at zero.
void CEc105::CalculateMotionMoved(KdRotation*, int) {
  const VdMotion* motion = GetObject()->GetMotion();
  if (!motion) {
    ResetMotionMoved();
    return;
  }
  alignas(16) f32 local[16];
  KdMatrixUnit(local);
  motion->GetLocalMatrix(local, _ob_frame, 0);
  KdVector t;
  KdMatrixGetTranslate(&t, local);
  const KdVector d{t.x - _ob_rootPrev.x, t.y - _ob_rootPrev.y, t.z - _ob_rootPrev.z, 0.0f};
  const f32 scale = _ob_motionMovedScale * _ob_motionMovedBaseScale;
  KdVector scaled{d.x * scale, d.y * scale, d.z * scale, 0.0f}, step;
  epMatrixApplyVectorForWall(&step, &_ec_root, &scaled);
  const KdPoint ahead = Moved(_ob_position, step);
  _bodyTouch(&ahead);
  // A touch or a failed probe cancels the whole step instead of shortening it. With a forward
  // travel of 2 and a scale of 0.5 the enemy moves 1 unit, or 0 when blocked.
  const f32 factor = _ec_touchPlayer || _ec_touchWallEnemy || !IsEnableMov(_ec_movType) ? 0.0f : scale;
  KdVector moved{d.x * factor, d.y * factor, d.z * factor, 0.0f};
  epMatrixApplyVectorForWall(&_ob_motionMoved, &_ec_root, &moved);
  _ob_motionMoved.x *= _ob_scale.x;
  _ob_motionMoved.y *= _ob_scale.y;
  _ob_motionMoved.z *= _ob_scale.z;
  _ob_motionMoved.w = 0.0f;
  // The root position is remembered even when the step was blocked. If the root goes 10, 12, 13
  // and the step to 12 is blocked, the next travel is 1, not 3, so the enemy does not jump to
  // catch up.
  _ob_rootPrev = KdVector{t.x, t.y, t.z, 0.0f};
  // Clearing the flags here makes a touch, including one reported by CollisionCallHitObject, hold
  // back a single step.
  _ec_touchPlayer = 0;
  _ec_touchWallEnemy = 0;
}

// For owner type 2 it records a touch if the object is itself on a wall, separating the player by
// id from other wall enemies. The flags take effect at the next CalculateMotionMoved.
int CEc105::CollisionCallHitObject(void* owner, unsigned int ownerType) {
  if (ownerType != 2) return 1;
  auto* o = static_cast<CObjectBase*>(owner);
  if (o && o->CheckWall() == 1) {
    const u32 id = static_cast<u32>(o->GetObjectId());
    if (id == kPlayerId) _ec_touchPlayer = 1;
    if (CheckWallFitEnemyId(id)) _ec_touchWallEnemy = 1;
  }
  return 0;
}

void CEc105::DrawShadow() {
  DrawShadowCenterOfNode(0, 0, 0);
  CStageChara::DrawShadowWall(&_ob_position, _ec_root.x + 16384, GetShadowSize() - 1.0f,
                              GetCollisionHeight() + 0.8f, GetCollisionHeight() - 0.7f);
}

// Sorts the target's direction relative to the enemy's heading on the wall, both taken from
// _ec_root space, and ignores the point passed in. The limit of 65536 is a full turn.
AngleCross CEc105::_callFunctionDamageCalculateCross(KdPoint*) {
  return AngleToCross(AngleCalculateDifference(_ec_targetHeading, _ec_root.y, 65536));
}

// Answers whether the player counts as being on this enemy's wall. A player off the walls fails at
// once; one on a wall passes if EC105_ANY_WALL is set or if the measured height is at most 12.
int CEc105::PcCheckWall() {
  CPlayer* player = GetStagePlayer();
  if (!player || player->CheckWall() != 1) return 0;
  return PerformanceInt(EC105_ANY_WALL) != 0 || _ec_targetHeight <= kWallHeightLimit ? 1 : 0;
}

// Also lets the lunge reach a player who is off the wall, provided the distance is under 64 and
// both elevation and heading offset are inside their tuned limits.
int CEc105::PcCheckWallForATTACK00() {
  if (PcCheckWall()) return 1;
  return _ec_targetDistance < kLungeDistance && std::abs(_ec_targetElevation) < LimitAngle(EC105_ELEVATION_LIMIT) &&
                 std::abs(uxRoundAngle(_ec_targetHeading - _ec_root.y)) < LimitAngle(EC105_HEADING_LIMIT)
             ? 1
             : 0;
}

void CEc105::TurnToTargetRoot() {
  _ec_root.y = uxRoundAngle(_ec_root.y +
                            AngleCalculateDifference(_ec_targetHeading, _ec_root.y, PerformanceInt(EC105_TURN)));
}

// Uses the hit position for the player and the plain position for other targets, such as an
// after-image. With a null target the output keeps the caller's value.
void CEc105::TargetGetHitPosition(CObjectBase* target, KdPoint* out) {
  if (target && target == GetStagePlayer()) {
    target->GetHitPosition(out);
  } else if (target) {
    *out = *target->GetPosition();
  }
}

void CEc105::RootCalculateWithPlayer(const KdPoint* point, const KdRotation* root) {
  CObjectBase* target = GetAttackTarget();
  if (!target) return;
  KdPoint q = *target->GetPosition();
  // PcCheckWall reads _ec_targetHeight, which at this point still holds the previous measurement;
  // the new height is stored further down.
  if (!PcCheckWall()) TargetGetHitPosition(target, &q);
  WallTargetMeasure m;
  // The measure starts from the stored values, so a field that EnemyMeasureOnWall leaves untouched
  // is written back unchanged.
  m.distance = _ec_targetDistance;
  m.heading = _ec_targetHeading;
  m.elevation = _ec_targetElevation;
  m.height = _ec_targetHeight;
  EnemyMeasureOnWall(&q, point, &_ob_position, root, uxRoundAngle, &m);
  _ec_targetDistance = m.distance;
  _ec_targetHeading = m.heading;
  _ec_targetElevation = m.elevation;
  _ec_targetHeight = m.height;
  _ec_thirdAngle = 0;
}

// The aiming measurement, taken from the muzzle instead of the body and stored in separate fields.
// Firing therefore does not disturb the heading and distance that thinking and turning use.
void CEc105::RootCalculateWithPlayer2(const KdPoint* point) {
  CObjectBase* target = GetAttackTarget();
  if (!target) return;
  KdPoint q = *target->GetPosition();
  TargetGetHitPosition(target, &q);
  WallTargetMeasure m;
  m.distance = _ec_aimDistance;
  m.heading = _ec_aim.y;
  m.elevation = _ec_aim.x;
  EnemyMeasureOnWall(&q, point, point, &_ec_root, uxRoundAngle, &m);
  _ec_aimDistance = m.distance;
  _ec_aim.Set(m.elevation, m.heading, 0);
}

// Finds the first band whose angle and distance limits both hold and reports its index plus one.
// With distance limits 20, 60 and 120, a target at 50 inside the angles gives 2. A range of 4
// means an angle fits but the target is too far; 0 means it fits no band's angle. Main calls this
// before measuring, so the heading is the previous frame's.
void CEc105::myRangeCheck() {
  const int a = std::abs(uxRoundAngle(_ec_targetHeading - _ec_root.y));
  const f32 distance = GetTargetDistance();
  _em_range = 0;
  _ec_nearRange = 0;
  for (int i = 0; i < ENEMY_RANGE_NUM; ++i) {
    const bool inDistance = distance <= PerformanceFloat(EPF_RANGE_DISTANCE + 4u * static_cast<u32>(i));
    if (a <= PerformanceInt(EPF_RANGE_ANGLE + 4u * static_cast<u32>(i))) {
      _em_range = kRangeOutside;
      if (inDistance) {
        _em_range = static_cast<EnemyRangeState>(i + 1);
        _ec_nearRange = static_cast<s8>(_em_range);
        return;
      }
    } else {
      _ec_nearRange = kRangeOutside;
      if (inDistance) _ec_nearRange = static_cast<s8>(i + 1);
    }
  }
}

// ---- shot slots ----

void CEc105::CheckBullet() {
  _ec_liveShots = 0;
  for (int i = 0; i < EC105_SHOT_SLOTS; ++i) {
    if (!_ec_shots[i]) continue;
    const TlTask* t = Search(_ec_shotIds[i], nullptr);
    // The stored pointer is compared but not followed, because the shot may already be gone. An id
    // that finds nothing frees the slot; an id that finds some other task is logged and the slot
    // stays taken.
    if (t == _ec_shots[i]) {
      ++_ec_liveShots;
    } else if (!t) {
      _ec_shots[i] = nullptr;
      _ec_shotIds[i] = 0;
    } else {
      EtcLogPrint(kBulletErrorLog);
    }
  }
}

// Refreshes the slots first, so a shot that has ended can be replaced in the same frame. Returns
// -1 when all slots are taken, and updates _ec_liveShots on the way.
int CEc105::GetFreeShotIdx() {
  CheckBullet();
  for (int i = 0; i < EC105_SHOT_SLOTS; ++i) {
    if (!_ec_shots[i] && _ec_shotIds[i] == 0) return i;
  }
  return -1;
}

// Aims from the muzzle before looking for a slot, since the shot's constructor needs _ec_aim. With
// no slot free it logs and returns null without creating anything.
CEc105Bullet* CEc105::FireShot(const KdPoint* muzzle) {
  RootCalculateWithPlayer2(muzzle);
  const int slot = GetFreeShotIdx();
  if (slot < 0) {
    EtcLogPrint(kShotErrorLog);
    return nullptr;
  }
  auto* b = new CEc105Bullet(0, this, muzzle, &_ec_aim, PerformanceFloat(EC105_SHOT_SPEED),
                             static_cast<int>(PerformanceFloat(EC105_SHOT_LIFE)), kShotShape, slot);
  _ec_shots[slot] = b;
  _ec_shotIds[slot] = b->GetId();
  return b;
}

// ---- thinking ----

int CEc105::SetState(EnemyActionStep step, int force, Ec105AvoidType avoid) {
  // Force gets past the cooldown but not past the shot-slot test below. A forced shot with no free
  // slot still returns 0, with the cooldown already cleared.
  if (force) _ec_cooldown = 0;
  if (_ec_cooldown > 0) return 0;
  if (step == EC105_STEP_SHOT && GetFreeShotIdx() < 0) return 0;
  _ec_cooldown = 0;
  SetActionStep(step);
  if (step == ENEMY_STEP_AVOID) _ec_avoid = avoid;
  return 1;
}

// Rebuilds the attack flags from the player's state in this frame. ReactToPlayer uses them to
// start a dodge, and AVOID uses them to pick its direction.
void CEc105::CheckPlayerAttackState() {
  CPlayer* player = GetStagePlayer();
  if (!player) {
    ClearPlayerAttack();
    return;
  }
  _ec_playerMelee =
      player->GetJustSlash() == 1 || player->GetJustGuardBreak() == 1 || player->GetJustStab() == 1 ? 1 : 0;
  _ec_playerShot = player->GetJustShot() == 1 ? 1 : 0;
  _ec_playerAttack = _ec_playerMelee || _ec_playerShot ? 1 : 0;
}

void CEc105::ExeRandomThink(const s32 (&t)[EC105_THINK_COLUMNS]) { ExeRandomThink(t[0], t[1], t[2], t[3], t[4], t[5]); }

// Draws 0 to 99 and takes the first column whose bound covers it. With bounds 20, 50, 60, 0, 0,
// 100, a draw of 30 picks column 1 and 75 picks column 5. If the bounds stop at 60, a draw of 75
// matches nothing and falls to the run choice.
void CEc105::ExeRandomThink(int t1, int t2, int t3, int t4, int t5, int t6) {
  const int t[EC105_THINK_COLUMNS] = {t1, t2, t3, t4, t5, t6};
  const int r = Rd(0, 99);
  int chosen = -1;
  for (int k = 0; k < EC105_THINK_COLUMNS && chosen < 0; ++k) {
    const int low = k == 0 ? 0 : t[k - 1] + 1;
    if (t[k] != 0 && low <= r && r <= t[k]) chosen = k;
  }
  switch (chosen) {
    case 0:
      if (PcCheckWallForATTACK00()) {
        SetState(EC105_STEP_LUNGE);
      } else if (Rd(0, 240) == 0) {
        SetState(ENEMY_STEP_AVOID, 1, 0);
      }
      break;
    case 1:
      if (GetFreeShotIdx() >= 0) SetState(EC105_STEP_SHOT);
      break;
    case 2: SetState(EC105_STEP_SLAM); break;
    case 3: SetState(ENEMY_STEP_AVOID, 0, 1); break;
    case 4: SetState(ENEMY_STEP_AVOID, 0, 2); break;
    case 5:
      // The pause is set after SetState because an accepted change resets the cooldown to 0; the
      // other way round it would be lost.
      SetState(ENEMY_STEP_NORMAL);
      _ec_cooldown = Rd(PerformanceInt(EC105_PAUSE_MIN), PerformanceInt(EC105_PAUSE_MAX));
      break;
    default: {
      const int r2 = Rd(0, 100);
      const EnemyRangeState range = GetRangeState();
      // No run starts when the target is beyond the last band. Otherwise range 3 uses the far
      // chance and the closer ranges the near one.
      if (range == kRangeOutside) break;
      const s32 limit = PerformanceInt(range == 3 ? EC105_RUN_FAR : EC105_RUN_NEAR);
      if (r2 <= limit && SetState(ENEMY_STEP_RUN))
        _ec_cooldown = Rd(PerformanceInt(EC105_RUN_MIN), PerformanceInt(EC105_RUN_MAX));
      break;
    }
  }
}

void CEc105::StepIdleThink() {
  switch (PerformanceInt(EC105_THINK_TYPE)) {
    case 0: StepIdleThink_Type00(); break;
    case 1: StepIdleThink_Type01(); break;
    default: break;
  }
}

// With no band's angle matching, the enemy may give up or start a run. Otherwise the wall lunge is
// tried first and is forced, so it can break into a pause. After it comes the chance of a new
// pause, and then the row for the range.
void CEc105::StepIdleThink_Type00() {
  const EnemyRangeState range = GetRangeState();
  if (range == 0) {
    if (_ec_nearRange != 1 && Rd(0, 360) == 0) {
      SetState(ENEMY_STEP_LOST);
      return;
    }
    if (Rd(0, 40) == 0 && SetState(ENEMY_STEP_RUN))
      _ec_cooldown = Rd(PerformanceInt(EC105_PAUSE_MIN), PerformanceInt(EC105_PAUSE_MAX));
    return;
  }
  if (PcCheckWall() && Near(range) && Rd(0, 99) < PerformanceInt(EC105_WALL_LUNGE)) {
    SetState(EC105_STEP_LUNGE, 1);
    return;
  }
  // A new pause is rolled when none is running. While it lasts, unforced SetState calls are
  // refused, so the weighted rows below have little effect until it reaches 0.
  if (_ec_cooldown == 0 && Rd(0, 99) < PerformanceInt(EC105_PAUSE_CHANCE)) {
    _ec_cooldown = Rd(PerformanceInt(EC105_PAUSE_MIN), PerformanceInt(EC105_PAUSE_MAX));
    return;
  }
  switch (range) {
    case 1:
      if (PerformanceInt(EC105_THINK_TYPE) == 1 && Rd(0, 99) < kTypeTwoAvoid) {
        SetState(ENEMY_STEP_AVOID, 1, 0);
      } else {
        ExeRandomThink(_ec_think[0]);
      }
      break;
    case 2: ExeRandomThink(_ec_think[1]); break;
    case 3: ExeRandomThink(_ec_think[2]); break;
    default: break;
  }
}

void CEc105::StepRunThink() {
  switch (PerformanceInt(EC105_THINK_TYPE)) {
    case 0: StepRunThink_Type00(); break;
    case 1: StepRunThink_Type01(); break;
    default: break;
  }
}

void CEc105::StepRunThink_Type00() {
  const EnemyRangeState range = GetRangeState();
  if (range == 0) {
    if (_ec_nearRange != 1 && Rd(0, 360) == 0) SetState(ENEMY_STEP_LOST, 1);
  } else if (range >= 1 && range <= 3) {
    ExeRandomThink(_ec_think[range - 1]);
  }
  // This change is not forced, so a run still holding its cooldown carries on; the roll can end it
  // once the counter reaches 0.
  if (Rd(0, 180) == 0 && SetState(ENEMY_STEP_NORMAL))
    _ec_cooldown = Rd(PerformanceInt(EC105_PAUSE_MIN), PerformanceInt(EC105_PAUSE_MAX));
}

// Runs after the step thinking and uses forced changes, so an answer overrides both the cooldown
// and the step just chosen. A player attack is handled first and ends the check, whatever the
// roll; landing and dash end matter in ranges 1 and 2. A tuned chance of 30 succeeds for draws 0
// to 29.
void CEc105::ReactToPlayer() {
  const int r = Rd(0, 99);
  if (_ec_playerAttack) {
    if (_ec_playerMelee || _ec_playerShot) {
      if (r < PerformanceInt(EC105_AVOID_ATTACK)) SetState(ENEMY_STEP_AVOID, 1, 0);
    }
    return;
  }
  CPlayer* player = GetStagePlayer();
  if (!player || !Near(GetRangeState())) return;
  if (player->GetJustLanding()) {
    if (r < PerformanceInt(EC105_LANDING_SLAM)) SetState(EC105_STEP_SLAM, 1);
  } else if (player->GetJustDashEnd()) {
    if (r < PerformanceInt(EC105_DASH_END_SLAM)) SetState(EC105_STEP_SLAM, 1);
  }
}

void CEc105::Main() {
  CEnemyBase::Main();
  CStageChara* chara = GetStageCharaBase();
  CObjectBase* image = chara ? chara->SearchNearestAfterImage(&_ob_position, kSearchRadius) : nullptr;
  // An after-image within the search radius draws the enemy away from the player. ATTACK00 checks
  // for this when the lunge ends.
  _em_target = image ? image : GetStagePlayer();
  SetWall(1);
  myRangeCheck();
  // Reset after the base update, because the orientation lives in _ec_root and gravity or drag
  // would pull the enemy off the wall.
  _ob_rotation.Set(0, 0, 0);
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  // The probe point must be current before FitNearWall casts from it and before the movement
  // checks use it.
  GetNodeConverted(&_ec_probe, kProbeNode);
  RootCalculateWithPlayer(&_ob_position, &_ec_root);
  if (_ec_movType != EC105_MOV_NONE) FitNearWall(0);
  CheckPlayerAttackState();
  // Counted down before the thinking, so a cooldown of 1 reaches 0 here and a new action can be
  // accepted in the same frame.
  if (_ec_cooldown > 0) --_ec_cooldown;
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      // Moving on at once keeps the items from being created again on the next frame.
      SetState(ENEMY_STEP_REMOVE, 1);
      break;
    case ENEMY_STEP_RUN: StepRunThink(); break;
    case ENEMY_STEP_NORMAL: StepIdleThink(); break;
    default: break;
  }
  ReactToPlayer();
  // Written after fitting and thinking, so the root node gets the final wall angles of this frame.
  _ec_root.Set(uxRoundAngle(_ec_root.x), uxRoundAngle(_ec_root.y), uxRoundAngle(_ec_root.z));
  if (VdMatrix16* m = GetObject()->GetNodeCalculateMatrix(_ec_rootNode, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY))
    epRotMatrixForWall(*m, &_ec_root);
}

// ---- states ----

CEc105Animation::CEc105Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc105*>(enemy)) {}

// Plays a sound once when the motion has passed the mark. Comparing with greater-than and keeping
// a flag means a skipped frame does not lose the sound; the attack's enter message must clear the
// flag.
void CEc105Animation::_soundAfter(int mark, s32* played, int record) {
  if (*played || GetFrameMotion() <= GetMotionDataFrame(mark)) return;
  SoundRequestEnemy(&_Ec105SoundData[static_cast<size_t>(record)], _ec_owner, 0);
  *played = 1;
}

int CEc105Animation::IDLE(int message, int) {
  if (_ec_owner->PerformanceInt(EC105_IDLE_TURN) != 0) _ec_owner->TurnToTarget(0);
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  return ANIM_RET_CONTINUE;
}

int CEc105Animation::RUN(int message, int param) {
  CEc105* e = _ec_owner;
  e->TurnToTarget(0);
  const int answer = CEnemyAnimationBase::RUN(message, param);
  // The move type switches on wall fitting in Main and the foothold probes for root motion.
  // Clearing it on leave stops both.
  if (message == ANIM_MSG_ENTER) e->SetMovType(EC105_MOV_FRONT);
  if (message == ANIM_MSG_LEAVE) e->SetMovType(EC105_MOV_NONE);
  // The base ends the run once the step has moved on; otherwise it carries on.
  return answer == ANIM_RET_END ? ANIM_RET_END : ANIM_RET_CONTINUE;
}

// A standing appearance ends once the fade is full, while a walking one ends when the appear
// counter runs out, so its length comes from EC105_APPEAR_FRAMES.
int CEc105Animation::APPEAR(int message, int) {
  CEc105* e = _ec_owner;
  const bool walking = e->GetAppearId() != 0;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetAppearCounter(static_cast<s32>(e->PerformanceFloat(EC105_APPEAR_FRAMES)));
      _ea_appearCollision = 0;
      e->SetDraw(1);
      e->SetNextMotionDontLink();
      _ec_fade = 0.0f;
      if (walking) {
        SoundRequestEnemy(kSharedAppear, e, 0);
        e->SetMovType(EC105_MOV_FRONT);
        RequestMotion(kMotionWalkOut);
      } else {
        RequestMotion(kMotionIdle);
      }
      break;
    case ANIM_MSG_FRAME: {
      e->SetAppearCounter(e->GetAppearCounter() - 1);
      e->SetDraw(1);
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      _ec_fade += kFadeStep;
      bool full = false;
      // At 0.1 per frame the fade fills in about ten frames. Collisions are enabled at that
      // moment, so a half-faded enemy cannot yet be touched through them.
      if (_ec_fade > 1.0f) {
        _ec_fade = 1.0f;
        full = true;
        e->SetCollisionEnable(COL_DATA_ALL);
        _ea_appearCollision = 1;
        e->GetScale()->x = e->GetScale()->y = e->GetScale()->z = 1.0f;
        e->SetConstantMaterial(0);
        e->SetConstantMaterialAlpha(0);
      }
      if (!walking && full) return ANIM_RET_END;
      e->SetConstantMaterialColorA(_ec_fade);
      if (walking && e->GetAppearCounter() <= 0) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_LEAVE:
      e->SetState(ENEMY_STEP_NORMAL, 1);
      // Repeated for a walk that ends before the fade is full, for example with a counter of 5
      // frames, which would otherwise leave collisions off.
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      e->SetMovType(EC105_MOV_NONE);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

namespace {

// A dodge by its cause: the roll's range and upper bounds, each with its motion and move type.
struct AvoidChoice {
  // An inclusive upper bound for the roll; the bounds within a row must rise, since the first one
  // that covers the roll is taken.
  int upTo;
  int motion;
  Ec105MovType move;
};
struct AvoidRow {
  int rollMax;  // Rd(0, rollMax); -1: no roll
  AvoidChoice choices[3];
};
// Rolls 0 to 2 go right, 3 to 5 left and 6 back, so sideways dodges take six of seven rolls
// against a shot.
constexpr AvoidRow kAvoidShot{6, {{2, kMotionAvoidRight, EC105_MOV_RIGHT}, {5, kMotionAvoidLeft, EC105_MOV_LEFT},
                                  {6, kMotionAvoidRear, EC105_MOV_REAR}}};
// Against a melee attack 81 of 100 rolls go back, 10 right and 9 left.
constexpr AvoidRow kAvoidMelee{99, {{80, kMotionAvoidRear, EC105_MOV_REAR}, {90, kMotionAvoidRight, EC105_MOV_RIGHT},
                                    {99, kMotionAvoidLeft, EC105_MOV_LEFT}}};
// Indexed by the avoid type: 0 picks among three directions, 1 goes back, and 2 goes left or
// right. The zero entries are filler that the rolls of their rows do not reach.
constexpr AvoidRow kAvoidTypes[3] = {
    {2, {{0, kMotionAvoidRear, EC105_MOV_REAR}, {1, kMotionAvoidRight, EC105_MOV_RIGHT},
         {2, kMotionAvoidLeft, EC105_MOV_LEFT}}},
    {-1, {{0, kMotionAvoidRear, EC105_MOV_REAR}, {0, 0, 0}, {0, 0, 0}}},
    {1, {{0, kMotionAvoidLeft, EC105_MOV_LEFT}, {1, kMotionAvoidRight, EC105_MOV_RIGHT}, {1, 0, 0}}},
};

const AvoidChoice& ChooseAvoid(const AvoidRow& row) {
  const int roll = row.rollMax < 0 ? 0 : Rd(0, row.rollMax);
  for (const AvoidChoice& c : row.choices) {
    if (roll <= c.upTo) return c;
  }
  return row.choices[0];
}

}  // namespace

int CEc105Animation::AVOID(int message, int) {
  CEc105* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      e->SetAvoid(1);
      _ec_avoidOffDone = 0;
      _ec_avoidSoundDone = 0;
      e->TurnToTarget(0);
      SoundRequestEnemy(&_Ec105SoundData[kSoundAvoid], e, 0);
      // The player's attack at this moment outranks the requested type, with a shot checked before
      // melee. Types above 2 use the last row.
      const AvoidRow& row = e->GetPlayerShot()    ? kAvoidShot
                            : e->GetPlayerMelee() ? kAvoidMelee
                                                  : kAvoidTypes[std::min<int>(e->GetAvoidType(), 2)];
      const AvoidChoice& c = ChooseAvoid(row);
      RequestMotion(c.motion);
      e->SetMovType(c.move);
      break;
    }
    case ANIM_MSG_FRAME:
      if (!_ec_avoidOffDone && GetFrameMotion() >= GetMotionDataFrame(0)) {
        e->SetAvoid(0);
        _ec_avoidOffDone = 1;
      }
      if (!_ec_avoidSoundDone && GetFrameMotion() >= GetMotionDataFrame(1)) {
        SoundRequestEnemy(kSharedAvoidEnd, e, 0);
        _ec_avoidSoundDone = 1;
      }
      break;
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      // Repeated because the dodge may be interrupted before mark 0, which would leave the avoid
      // state on.
      e->SetAvoid(0);
      e->SetState(ENEMY_STEP_NORMAL, 1);
      e->TurnToTarget(0);
      e->SetMovType(EC105_MOV_NONE);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc105Animation::KNOCK_BACK(int message, int param) {
  CEc105* e = _ec_owner;
  const int answer = CEnemyAnimationBase::KNOCK_BACK(message, param);
  if (message == ANIM_MSG_ENTER) {
    // Matches the probes to the direction the enemy is pushed, so a knock-back stops at a wall
    // edge too. The mask keeps the index within the four entries.
    static constexpr Ec105MovType kByCross[4] = {EC105_MOV_REAR, EC105_MOV_FRONT, EC105_MOV_LEFT, EC105_MOV_RIGHT};
    e->SetMovType(kByCross[e->GetDamageCross() & 3]);
  }
  if (message == ANIM_MSG_LEAVE) e->SetMovType(EC105_MOV_NONE);
  return answer == ANIM_RET_END ? ANIM_RET_END : ANIM_RET_CONTINUE;
}

int CEc105Animation::PARALYZE(int message, int param) {
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  // Zeroed after the base handler, so that nothing it sets can make a paralyzed enemy fall from
  // the wall.
  _ec_owner->SetGravity(0);
  return answer;
}

// Picks the death motion and effect before the base handler runs, since that is where they are
// used. A blow kill depends on the heading in quarter turns centred on the axes: 8192 is 45
// degrees, so a heading of 10000 gives motion 33. Other kills use 31.
int CEc105Animation::DEAD(int message, int param) {
  CEc105* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    const u8 killed = e->GetAttackKilled();
    const s32 y = e->GetRootRotation()->y;
    s32 motion = 31;
    u32 effect = OB_EFFECT_DEATH0;
    if (killed == ATTACK_ATTRI_BLOW1 || killed == ATTACK_ATTRI_BLOW2) {
      if (y >= -8192 && y <= 8192) {
        motion = 34;
        effect = OB_EFFECT_DEATH2;
      } else if (y >= 8193 && y <= 24576) {
        motion = 33;
        effect = OB_EFFECT_DEATH1;
      } else if (y >= -24576 && y <= -8193) {
        motion = 36;
        effect = OB_EFFECT_DEATH3;
      } else {
        motion = 35;
        effect = OB_EFFECT_DEATH3;
      }
    }
    e->SetDeadMotionId(motion);
    e->SetDeadEffectId(static_cast<s32>(effect));
  }
  return CEnemyAnimationBase::DEAD(message, param);
}

int CEc105Animation::ATTACK00(int message, int) {
  CEc105* e = _ec_owner;
  e->TurnToTarget(0);
  s32* flags = e->GetAttackFlags();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetMovType(EC105_MOV_FRONT);
      RequestMotion(kMotionLunge);
      CreateEffectP(e, static_cast<u32>(e->GetObjectId()) + kEffectLunge);
      flags[kFlagFirstSound] = flags[kFlagSecondSound] = 0;
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) e->CheckHitToPlayer(nullptr, nullptr);
      _soundAfter(2, &flags[kFlagFirstSound], kSoundLunge);
      _soundAfter(3, &flags[kFlagSecondSound], kVoiceLunge);
      break;
    }
    case ANIM_MSG_MOTION_END:
      // A lunge at something other than the player, such as an after-image, ends in the lost step
      // instead of the normal one.
      e->SetActionStep(e->GetAttackTarget() != GetStagePlayer() ? ENEMY_STEP_LOST : ENEMY_STEP_NORMAL);
      break;
    case ANIM_MSG_LEAVE: e->SetMovType(EC105_MOV_NONE); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc105Animation::ATTACK01(int message, int) {
  CEc105* e = _ec_owner;
  e->TurnToTarget(0);
  s32* flags = e->GetAttackFlags();
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionShot);
      flags[kFlagFired] = flags[kFlagFirstSound] = flags[kFlagSecondSound] = 0;
      break;
    case ANIM_MSG_FRAME:
      if (!flags[kFlagFired] && GetFrameMotion() > GetMotionDataFrame(0)) {
        // Marked as fired before the attempt, so a shot that finds no free slot is not retried on
        // later frames of the motion.
        flags[kFlagFired] = 1;
        KdPoint muzzle;
        e->GetNodeConverted(&muzzle, kMuzzleNode);
        e->FireShot(&muzzle);
      }
      _soundAfter(2, &flags[kFlagFirstSound], kSoundShot);
      _soundAfter(3, &flags[kFlagSecondSound], kVoiceShot);
      break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Unlike the other two attacks, the slam does not turn to the target, so its direction is fixed
// once it starts. Its effect begins with the first frame past 0 and is stopped on leave, even if
// the motion is cut short.
int CEc105Animation::ATTACK02(int message, int) {
  CEc105* e = _ec_owner;
  s32* flags = e->GetAttackFlags();
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionSlam);
      for (int i = 0; i < 4; ++i) flags[i] = 0;
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      if (!flags[kFlagEffect] && f > 0.0f) {
        flags[kFlagEffect] = 1;
        KdPoint at = *e->GetPosition();
        // The offset is added along world axes and is not turned by the wall angles.
        at.x += kSlamOffset.x;
        at.y += kSlamOffset.y;
        at.z += kSlamOffset.z;
        _ec_effect = CreateEffect(static_cast<u32>(e->GetObjectId()) + kEffectSlam, nullptr, &at, nullptr, nullptr);
      }
      if (CalculateMotionFrame(kSlamHitStart) < f && f < CalculateMotionFrame(kSlamHitEnd))
        e->CheckHitToPlayer(kSlamPower, kSlamSlot, nullptr, nullptr);
      _soundAfter(3, &flags[kFlagFirstSound], kSoundSlam);
      _soundAfter(4, &flags[kFlagSecondSound], kVoiceSlam);
      break;
    }
    case ANIM_MSG_MOTION_END: e->SetState(ENEMY_STEP_NORMAL, 1); break;
    case ANIM_MSG_LEAVE: StopEffect0(&_ec_effect); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- the shot ----

CEc105Bullet::CEc105Bullet(int, CEc105* enemy, const KdPoint* muzzle, const KdRotation* aim, f32 speed, int life,
                           int shape, int slot)
    : CEnemyBulletBase(enemy, muzzle, aim, speed > 0.0f ? speed : 1.0f, life, shape, kShotPower),
      _ec_slot(slot) {
  // The same fallback as in the base initializer: a speed of zero or less becomes 1, so the shot
  // still moves.
  const f32 v = speed > 0.0f ? speed : 1.0f;
  const KdRotation* root = enemy->GetRootRotation();
  const s32 l1 = enemy->LimitAngle(EC105_ELEVATION_LIMIT);
  const s32 l2 = enemy->LimitAngle(EC105_HEADING_LIMIT);
  const s32 e = std::clamp(aim->x, -l1, l1);
  // Limits the shot to a cone around the enemy's heading. With a root heading of 1000, an aim of
  // 20000 and a limit of 8192, the offset of 19000 is cut to 8192 and the shot heads along 9192.
  const s32 h = std::clamp(uxRoundAngle(aim->y - root->y), -l2, l2);
  // The flight rotation carries the negated heading in its first angle and the pitch in its
  // second, while _ob_rotation below holds pitch first and heading second. A change to either
  // angle has to be made in both.
  const KdRotation flight{uxRoundAngle(-(root->y + h)), -(e - root->x), 0};
  const KdVector ahead{0.0f, 0.0f, v, 0.0f};
  MatrixApplyVector(&_ob_velocity, &flight, &ahead);
  _ob_rotation.Set(-(e - root->x), root->y + h, root->z);
  enemy->AddTamaCnt(1);
  // The matrix must be filled before the trail effect is requested with it.
  epRotTransMatrixZXY(_ec_matrix, &_ob_position, &_ob_rotation);
  _ec_effect = RequestEffect(static_cast<u32>(enemy->GetObjectId()) + kEffectTrail, _ec_matrix);
}

CEc105Bullet::~CEc105Bullet() {
  // An id of -1 means that no effect was obtained, so there is nothing to stop.
  if (_ec_effect != static_cast<u32>(-1)) StopEffect(_ec_effect);
}

void CEc105Bullet::Main() {
  CEnemyBulletBase::Main();
  // Rebuilt after the base update, so the matrix holds this frame's position of the shot.
  epRotTransMatrixZXY(_ec_matrix, &_ob_position, &_ob_rotation);
}

// ---- creator entry ----

TlTask* CreateEc105(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc105>(a); }
