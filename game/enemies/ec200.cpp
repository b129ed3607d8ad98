// The floating gunners: their fields from the peculiarity data, the periodic choice, the timed
// attack of an idle gunner, the upward push, the aim and the shot, the moves in their own frame,
// the fade-in appearance, the drop when paralysed, the death, and the shot with its homing and the
// blast a kind 2 shot leaves.
#include "game/enemies/ec200.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_reaction.h"
#include "game/enemies/enemy_shared.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"
#include "tl/tl_task.h"

namespace {

// Peculiarity words.
enum : int {
  kPecAttackInterval = 0,
  kPecShotLife = 1,
  kPecTimerSpread = 2,
  kPecStrafe0 = 3,
  kPecIdle0 = 4,
  kPecBack0 = 5,
  kPecAttack0 = 6,
  kPecIdle1 = 7,
  kPecStrafe1 = 8,
  kPecRun1 = 9,
  kPecBack1 = 10,
  kPecAttack1 = 11,
  kPecRun2 = 12,  // also the idle chance of range index 2
  kPecAttack2 = 14,
  kPecMoveSpeed = 15,
  kPecShotSpeed = 16,
  kPecHomingPower = 17,
  kPecHomingChance = 18,  // to 20: range states 0 to 2
  kPecKindA = 21,
  kPecKindB = 22,
  kPecKeepDistance = 23,
  kPecHomingShotSpeed = 24,
  kPecIdleTactic = 25,
};

constexpr int kIdleRow = 0;
constexpr int kAppearRow = 2;
constexpr int kMoveRow = 4;
constexpr int kDeadRow = 35;
constexpr int kDeadRowKind4 = 31;
constexpr u8 kAttackKindKilledBy4 = 4;

constexpr f32 kAimDrop = 4.0f;
// Angles count 65536 to the full turn, so this is about 11 degrees to either side.
constexpr int kAimLimit = 2000;
constexpr f32 kRestingPush = 0.05f;
constexpr f32 kStrafeFactor = 0.4f;
constexpr f32 kStepSoundFrame = 1.0f;
constexpr int kTacticRun = 2;
// The kind 2 shot flies with a power row of its own, and its blast later changes to
// kBlastPowerRow.
constexpr int kShotPowerRow[4] = {0, 0, 1, 0};  // by shot kind
constexpr int kBlastPowerRow = 3;

// The aim of each shot kind: its motion row, character effect and sound effect; then the second
// sound of the shot leaving.
struct ShotKind {
  int row;
  u32 effect;
  int aimSound;
  int fireSound;
};
// Entry 0 is a filler that lets the kind serve as the index. The users replace a kind outside 1 to
// 3 by 1 before they look it up.
constexpr ShotKind kShotKinds[4] = {
    {0, 0, 0, 0}, {14, 1000300, 444, 20009}, {15, 1000310, 445, 20010}, {16, 1000320, 446, 20009}};
// Given in the gunner's own frame, 3 up and 3 ahead. ATTACK00 turns it by the aim before adding it
// to the position.
const KdPoint kMuzzle{0.0f, 3.0f, 3.0f, 1.0f};
constexpr int kFireSound = 444;
constexpr int kStepSound = 20000;
constexpr int kParalyzeLandSound = 425;
constexpr int kDeadSound = 20005;
constexpr int kDeadSoundKind4 = 20007;
constexpr int kEndSound = 447;
constexpr u32 kAppearEffect = 1000020;
constexpr u32 kDeadEffect = 1000920;
enum : int { kSoundRowAppear = 110, kSoundRowParalyze = 130 };

// The shot's shapes and its blast.
constexpr s16 kShotShape = 7;
constexpr s16 kBlastShape = 8;
constexpr s32 kBlastFrames = 40;
constexpr f32 kHomingRise = 6.0f;
constexpr f32 kHomingReach = 2.0f;
constexpr f32 kHomingPull = 0.01f;
constexpr s16 kBlastShakeFrames = 20;
constexpr f32 kBlastShake = 1.0f;
constexpr int kShakeStep = 16384;
constexpr u32 kHitEffectOffset = 2;

constexpr EnemyCollisionRow kCollisions[] = {{4, COL_KIND_HIT, COL_DATA_WEAK}, {5, COL_KIND_BODY, COL_DATA_BODY}};

int Word(CEnemyBase* e, int w) { return EnemyPeculiarityInt(e, w); }
f32 Fword(CEnemyBase* e, int w) { return EnemyPeculiarityFloat(e, w); }

// 1 when both the Y and the X angle lie strictly within the limit.
int CheckRangeAngle(const KdRotation* r, int limit) {
  return r->y > -limit && r->y < limit && r->x > -limit && r->x < limit;
}

}  // namespace

// ---- CEc200 ----

CEc200::CEc200(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc200Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  _ec_moveSpeed = Fword(this, kPecMoveSpeed);
  // The first wait gets a random share of the spread on top of the interval, so gunners created
  // together do not all fire together. With an interval of 120 and a spread of 60 it lies between
  // 120 and 180. Later waits are reloaded with the bare interval.
  _ec_attackTimer = static_cast<s32>(static_cast<f32>(Word(this, kPecAttackInterval)) +
                                     static_cast<f32>(Word(this, kPecTimerSpread)) * Rdf(0.0f, 1.0f));
  _ec_attackInterval = Word(this, kPecAttackInterval);
  _ec_shotLife = Word(this, kPecShotLife);
  _ec_shotSpeed = Fword(this, kPecShotSpeed);
  _ec_homingShotSpeed = Fword(this, kPecHomingShotSpeed);
  _ec_attackTimerSpread = Word(this, kPecTimerSpread);
  _ec_kindAPercent = static_cast<s32>(Fword(this, kPecKindA) * 100.0f);
  _ec_kindBPercent = static_cast<s32>(Fword(this, kPecKindB) * 100.0f);
  // The two percents are made to sum to 100 by correcting the second: 0.5 and 0.25 are read as 50
  // and 25, and the second then becomes 50. The draw in _chooseKind compares with the first alone.
  if (_ec_kindAPercent + _ec_kindBPercent != 100) _ec_kindBPercent = 100 - _ec_kindAPercent;
  _ec_homingPower = Fword(this, kPecHomingPower);
  for (int i = 0; i < 3; ++i) _ec_homingChance[i] = Fword(this, kPecHomingChance + i);
  _ec_idleTactic = static_cast<s32>(Fword(this, kPecIdleTactic));
  _ec_keepDistance = Fword(this, kPecKeepDistance);
  // The chances lie in the data in no regular order, so they are gathered here into one row per
  // choice, indexed 0 to 2 from the nearest range to the farthest. A choice without a word for a
  // range gets 0.
  const s32 attack[3] = {Word(this, kPecAttack0), Word(this, kPecAttack1), Word(this, kPecAttack2)};
  const s32 run[3] = {0, Word(this, kPecRun1), Word(this, kPecRun2)};
  const s32 back[3] = {Word(this, kPecBack0), Word(this, kPecBack1), 0};
  const s32 strafe[3] = {Word(this, kPecStrafe0), Word(this, kPecStrafe1), 0};
  const s32 idle[3] = {Word(this, kPecIdle0), Word(this, kPecIdle1), Word(this, kPecRun2)};
  for (int i = 0; i < 3; ++i) {
    _ec_attackChance[i] = attack[i];
    _ec_runChance[i] = run[i];
    _ec_backChance[i] = back[i];
    _ec_strafeChance[i] = strafe[i];
    _ec_idleChance[i] = idle[i];
  }
  // With gravity, drag and air resistance off the gunner hovers, and its movement comes from the
  // pushes of its animation states and of Main. PARALYZE turns gravity on for as long as it lasts.
  SetGravity(0);
  SetDrag(0);
  SetAirResist(0);
  _ec_heightBefore = GetPosition()->y;
}

// With an appear id the gunner goes through APPEAR, which turns on lock and hit when it is left.
// Without one that state is skipped, so drawing, lock and hit must be turned on here.
void CEc200::_callFunctionStartWaitEnd() {
  if (GetAppearId() != 0) {
    SetActionStepCompel(ENEMY_STEP_APPEAR);
    return;
  }
  SetActionStepCompel(ENEMY_STEP_NORMAL);
  SetDraw(1);
  SetLockOk(1);
  SetHitOk(1);
}

int CEc200::FrameReached(f32 value) const { return _ec_frames.Reached(GetAnimation(), value); }

void CEc200::Main() {
  // Must come before the base Main, which runs the animation: FrameReached judges the motion
  // against what is noted here.
  _ec_frames.Before(GetAnimation());
  CEnemyBase::Main();
  const EnemyActionStep step = GetActionStep();
  switch (step) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_RUN:
    case ENEMY_STEP_RUN2:
    case ENEMY_STEP_RUNR:
    case ENEMY_STEP_RUNL: {
      // The idle tactic replaces the choice by range with the attack timer, but just in the NORMAL
      // step. In the moving steps the choice by range is still made.
      if (step == ENEMY_STEP_NORMAL && _ec_idleTactic) {
        Tactic00Idle();
        break;
      }
      // Range states 1 and 2 become the indices 0 and 1, and states 3 and 4 share index 2. In
      // another state no choice is made this frame.
      const EnemyRangeState range = GetRangeState();
      if (range == 1) Ec20XSetActionStep(0);
      if (range == 2) Ec20XSetActionStep(1);
      if (range == 3 || range == 4) Ec20XSetActionStep(2);
      break;
    }
    default: break;
  }
  const f32 height = GetPosition()->y;
  // A living gunner that has sunk since the last frame is pushed up at half its move speed, so a
  // speed of 0.4 gives 0.2. One with no move speed would get no push that way, hence the small
  // fixed value.
  if (GetLife() != 0 && height < _ec_heightBefore)
    AddVectorEC(0.0f, _ec_moveSpeed != 0.0f ? _ec_moveSpeed / 2.0f : kRestingPush, 0.0f);
  _ec_heightBefore = height;
}

void CEc200::MainOut() {
  CEnemyBase::MainOut();
  // The velocity is cleared at the end of each frame, so a move lasts just as long as its state
  // keeps pushing. Paralysis is left out because the fall under gravity has to build up from frame
  // to frame.
  if (GetActionStep() != ENEMY_STEP_PARALYZE) SetVectorEC(0.0f, 0.0f, 0.0f);
}

void CEc200::Tactic00Idle() {
  // Counts down before the test, so a timer of 3 waits on two calls and attacks on the third. It
  // runs in the idle step alone and stands still during the attack.
  if (--_ec_attackTimer > 0) return;
  _ec_attackTimer = _ec_attackInterval;
  SetAttack(_ec_attackSelector);
}

void CEc200::SetVectorEC(f32 x, f32 y, f32 z) { *GetVelocity() = KdVector{x, y, z, 0.0f}; }

void CEc200::AddVectorEC(f32 x, f32 y, f32 z) { EnemySetOwnFrameVelocity(this, x, y, z); }

// When no aim can be found the rotation is left as it is. The gradual turn takes its pitch from
// the aim at the player but its yaw from the target rotation, and moves both by at most the turn
// speed. The other mode takes both angles from the aim at once. Both end by wrapping the angles,
// since the sums can leave the range.
void CEc200::TurnPlayer(int gradual) {
  KdRotation to;
  if (!EnemyAimAtPlayer(&to, GetPosition(), kAimDrop)) return;
  KdRotation* r = GetRotation();
  if (gradual == 1) {
    const int speed = PerformanceInt(EPF_TURN_SPEED);
    r->x += AngleCalculateDifference(to.x, r->x, speed);
    r->y += AngleCalculateDifference(GetTargetRotation()->y, r->y, speed);
  } else {
    r->x = to.x;
    r->y = to.y;
  }
  r->x = EnemyWrapAngle(r->x);
  r->y = EnemyWrapAngle(r->y);
}

int CEc200::_chooseKind(int selector) {
  // The draw is one of 0, 10 and so on to 90, so the percent works in steps of ten, rounded up: 25
  // is beaten by 0, 10 and 20 and acts as 30. Kind 2 is the alternative for both selectors.
  const bool first = 10 * Rd(0, 9) < _ec_kindAPercent;
  switch (selector) {
    case 1: return first ? 1 : 2;
    case 2: return first ? 3 : 2;
    default: return 1;
  }
}

void CEc200::SetAttack(int selector) {
  _ec_attackKind = _chooseKind(selector);
  SetActionStepEc20X(ENEMY_STEP_ATTACK00, 0);
  SetUseHoming(GetRangeState());
}

void CEc200::SetAttackRd(int selector, int chance) {
  // The kind and the homing are drawn anew on every call, whether or not the roll for the step
  // succeeds. Once the step is ATTACK00, Main makes no more choices, so both hold until the shot
  // is fired.
  _ec_attackKind = _chooseKind(selector);
  SetActionStepRd(chance, ENEMY_STEP_ATTACK00, 0);
  SetUseHoming(GetRangeState());
}

void CEc200::SetActionStepEc20X(EnemyActionStep step, int force) {
  if (force == 0 && CheckNowMotionLink()) return;
  SetActionStep(step);
}

void CEc200::SetUseHoming(int rangeState) {
  // The range test comes first, both to keep the index inside the three chances and to give 0 for
  // the farther states. The index is the range state itself, not the index that Main passes to
  // Ec20XSetActionStep.
  _ec_useHoming = rangeState >= 0 && rangeState <= 2 && Rdf(0.0f, 1.0f) < _ec_homingChance[rangeState];
}

void CEc200::Ec20XSetActionStep(int index) {
  // The run is rolled on every call while the target is beyond the keep distance. The other
  // choices wait for the middle frame of the motion.
  if (GetTargetDistance() > _ec_keepDistance) SetActionStepRd(_ec_runChance[index], ENEMY_STEP_RUN, 0);
  const int half = static_cast<int>(GetFrameMotionMax() / 2.0f);
  // A motion shorter than two frames gives a half of 0 and has to leave here, as the chances below
  // are divided by it.
  if (half == 0 || !FrameReached(static_cast<f32>(half))) return;
  SetActionStepRd(_ec_backChance[index] / half, ENEMY_STEP_RUN2, 0);
  // The whole-number division comes before the doubling: a chance of 50 with a half of 20 gives 2
  // and then 4, not 5. Left and right are rolled separately with the same value.
  const int strafe = static_cast<int>(2.0f * static_cast<f32>(_ec_strafeChance[index] / half));
  SetActionStepRd(strafe, ENEMY_STEP_RUNL, 0);
  SetActionStepRd(strafe, ENEMY_STEP_RUNR, 0);
  SetActionStepRd(_ec_idleChance[index] / half, ENEMY_STEP_NORMAL, 0);
  SetAttackRd(_ec_attackSelector, _ec_attackChance[index] / half);
}

CEc201::CEc201(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEc200(position, rotation, data, tacticId, appearId, startWait) {
  // Selector 1 makes the draw choose between the plain kind 1 and the kind 2 that leaves a blast.
  _ec_attackSelector = 1;
}

CEc202::CEc202(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEc200(position, rotation, data, tacticId, appearId, startWait) {
  _ec_attackSelector = 2;
}

// ---- CEc200Animation ----

CEc200Animation::CEc200Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc200*>(enemy)) {}

// Shared by idling and the four moves. The push is renewed every frame because MainOut clears the
// velocity, and with onlyFar set it stops inside the keep distance while the motion plays on. A
// change of step does not cut the motion: the state ends at the frame two before the frame count,
// 38 of 40, and then only if the step is no longer its own.
int CEc200Animation::_move(int message, int row, EnemyActionStep own, f32 x, f32 z, bool onlyFar) {
  CEc200* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) RequestMotion(row);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  e->TurnPlayer(1);
  const bool moves = x != 0.0f || z != 0.0f;
  if (moves && (!onlyFar || e->GetTargetDistance() > e->GetKeepDistance())) e->AddVectorEC(x, 0.0f, z);
  if (e->FrameReached(kStepSoundFrame)) wSoundRequest(kStepSound, e->GetDistanceToPlayer());
  if (e->FrameReached(e->GetFrameMotionMax() - 2.0f) && e->GetActionStep() != own) return ANIM_RET_END;
  return ANIM_RET_CONTINUE;
}

int CEc200Animation::IDLE(int m, int) { return _move(m, kIdleRow, ENEMY_STEP_NORMAL, 0.0f, 0.0f, false); }
int CEc200Animation::RUN(int m, int) {
  return _move(m, kMoveRow, ENEMY_STEP_RUN, 0.0f, _ec_owner->GetdSpeed(), true);
}
int CEc200Animation::RUN2(int m, int) {
  return _move(m, kMoveRow, ENEMY_STEP_RUN2, 0.0f, -_ec_owner->GetdSpeed() / 2.0f, false);
}
int CEc200Animation::RUNR(int m, int) {
  return _move(m, kMoveRow, ENEMY_STEP_RUNR, kStrafeFactor * _ec_owner->GetdSpeed(), 0.0f, false);
}
int CEc200Animation::RUNL(int m, int) {
  return _move(m, kMoveRow, ENEMY_STEP_RUNL, -kStrafeFactor * _ec_owner->GetdSpeed(), 0.0f, false);
}

// Runs in two phases parted by _ec_shotAimed. The gunner first turns in its idle motion until the
// target lies within the aim limit on both axes. Then it plays the motion of its shot kind and
// fires at that motion's attack frame.
int CEc200Animation::ATTACK00(int message, int) {
  CEc200* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kIdleRow);
      _ec_shotAimed = 0;
      break;
    case ANIM_MSG_FRAME: {
      e->SetVectorEC(0.0f, 0.0f, 0.0f);
      if (!_ec_shotAimed) {
        e->TurnPlayer(1);
        if (CheckRangeAngle(e->GetTargetRotationDiff(), kAimLimit)) {
          // The aim is frozen here, before the shot motion starts, so a player who moves during
          // that motion can get out of the line of fire.
          _ec_aimRotation = *e->GetRotation();
          _ec_shotAimed = 1;
          const s32 kind = e->GetAttackKind();
          const ShotKind& k = kShotKinds[kind >= 1 && kind <= 3 ? kind : 1];
          RequestMotion(k.row);
          RequestEffect(e, k.effect, 1);
          wSoundRequest(k.aimSound, e->GetDistanceToPlayer());
        }
        break;
      }
      // The idle motion can still be current just after the shot motion is requested. Its frames
      // must not be taken for the attack frame.
      if (GetMotionId() == kIdleRow || !e->FrameReached(static_cast<f32>(e->GetAttackFrame(0)))) break;
      KdPoint offset;
      MatrixApplyPoint(&offset, &_ec_aimRotation, &kMuzzle);
      KdPoint at = *e->GetPosition();
      at.x += offset.x;
      at.y += offset.y;
      at.z += offset.z;
      const s32 kind = e->GetAttackKind();
      const bool homing = e->GetUseHoming() != 0;
      new CEc20XBullet(e, &at, &_ec_aimRotation, homing ? e->GetHomingShotSpeed() : e->GetShotSpeed(),
                       e->GetShotLife(), kShotPowerRow[kind >= 1 && kind <= 3 ? kind : 1],
                       homing ? e->GetHomingPower() : 0.0f);
      wSoundRequest(kFireSound, e->GetDistanceToPlayer());
      wSoundRequest(kShotKinds[kind == 2 ? 2 : 1].fireSound, e->GetDistanceToPlayer());
      break;
    }
    case ANIM_MSG_MOTION_END:
      // An idle tactic gunner returns to NORMAL, where its timer runs. The others go to RUN, where
      // Main chooses by range again.
      e->SetActionStep(e->GetIdleTactic() ? ENEMY_STEP_NORMAL : ENEMY_STEP_RUN);
      _ec_shotAimed = 0;
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc200Animation::APPEAR(int message, int) {
  CEc200* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      RequestMotion(kAppearRow);
      RequestEffect(e, kAppearEffect);
      SoundRequestEnemy(kSoundRowAppear, e, 0);
      EnemyFadeInStart(e);
      break;
    case ANIM_MSG_FRAME: EnemyFadeInStep(e); break;
    // Lock and hit are turned on when the state is left and not on entry, so the gunner is drawn
    // for the whole fade-in before it can be locked on to or hit.
    case ANIM_MSG_LEAVE:
      e->SetActionStep(e->GetVariant() == kTacticRun ? ENEMY_STEP_RUN : ENEMY_STEP_NORMAL);
      e->SetDraw(1);
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc200Animation::PARALYZE(int message, int param) {
  CEc200* e = _ec_owner;
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetGravity(1);
      e->RequestSound(kSoundRowParalyze, 0);
      _ec_paralyzeLanded = 0;
      break;
    case ANIM_MSG_FRAME:
      if (!_ec_paralyzeLanded && e->CheckLand()) {
        _ec_paralyzeLanded = 1;
        wSoundRequest(kParalyzeLandSound, e->GetDistanceToPlayer());
      }
      break;
    case ANIM_MSG_LEAVE:
      // Gravity goes off again only for a gunner that still has life. One that died while
      // paralysed keeps falling.
      if (e->GetLife() != 0) e->SetGravity(0);
      e->StopSound(0);
      _ec_paralyzeLanded = 0;
      break;
    default: break;
  }
  return answer;
}

// The base handler runs first, so the motion requested here on entry comes after anything the base
// has requested. The base's answer is still what is returned.
int CEc200Animation::DEAD(int message, int param) {
  CEc200* e = _ec_owner;
  const int answer = CEnemyAnimationBase::DEAD(message, param);
  if (message == ANIM_MSG_ENTER) {
    const bool kind4 = e->GetAttackKilled() == kAttackKindKilledBy4;
    RequestMotion(kind4 ? kDeadRowKind4 : kDeadRow);
    wSoundRequest(kind4 ? kDeadSoundKind4 : kDeadSound, e->GetDistanceToPlayer());
    RequestEffect(e, kDeadEffect);
  }
  return answer;
}

// ---- the shot ----

namespace {
u32 ShotEffect(s32 kind) { return kShotKinds[kind >= 1 && kind <= 3 ? kind : 1].effect; }
}  // namespace

// The enemy must be a CEc200, as the cast is not checked. The kind is read once here, so the shot
// does not depend on what its gunner draws next. The hit effect id is worked out from
// _ec_shotKind, which must therefore stay declared ahead of it in the class: members are
// initialised in the order of declaration.
CEc20XBullet::CEc20XBullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed,
                           int life, int powerRow, f32 homingPower)
    : CEnemyBulletBase(enemy, position, rotation, speed, life, kShotShape, powerRow),
      _ec_shotKind(static_cast<CEc200*>(enemy)->GetAttackKind()),
      _ec_data(enemy->GetData()),
      _ec_homingPower(homingPower),
      _ec_speed(speed),
      _ec_blastPower(*enemy->GetPowerData(kBlastPowerRow)),
      _ec_hitEffectId(GetEffectIdReal(enemy, ShotEffect(_ec_shotKind), kHitEffectOffset)) {
  SetModel(1);
  _ec_effectHandle = CreateEffectP(this, GetEffectIdReal(enemy, ShotEffect(_ec_shotKind), 0));
}

CEc20XBullet::~CEc20XBullet() { StopEffect0(&_ec_effectHandle); }

void CEc20XBullet::_callCheckHit() {
  _ec_hitPlayer = RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, &_eb_power, GetCollisionAttackData(0),
                                          &_ob_position, this, GetObject());
  if (!_ec_hitPlayer) return;
  if (_ec_shotKind == 2) camMngRequestSwingV(kBlastShakeFrames, kBlastShake, kShakeStep);
  // A blast hurts once in its whole stay.
  if (_ec_lingering) SetCheckHit(0);
}

void CEc20XBullet::CreateHitEffect() {
  wSoundRequest(kEndSound, uxCalcDistanceToPlayer(GetPosition()));
  CreateEffect(_ec_hitEffectId, nullptr, GetPosition(), nullptr, nullptr);
  // From here on a kind 2 shot is turned into its blast and the object lives on. The expired and
  // hit flags are cleared because _callKillOrder would otherwise end it, and the life is set to
  // the blast's 40 frames. The shape is replaced only when the data has that many extra entries,
  // and the power changes to the blast's.
  if (_ec_shotKind != 2) return;
  StopEffect0(&_ec_effectHandle);
  _eb_expired = 0;
  _eb_objectHit = 0;
  _eb_mapHit = 0;
  _eb_life = kBlastFrames;
  if (_ec_data && _ec_data->GetExtDataNum() > kBlastShape)
    CreateCollision(_ec_data->GetExtData(kBlastShape), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  *GetVelocity() = KdVector{0.0f, 0.0f, 0.0f, 0.0f};
  _ec_lingering = 1;
  _ec_hitPlayer = 0;
  _eb_power = _ec_blastPower;
}

void CEc20XBullet::_callObjectAndCollisionHit() {
  // Without this test a blast touching something would start itself again with a fresh life.
  if (_ec_hitEffectDone || _ec_lingering) return;
  CreateHitEffect();
  _ec_hitEffectDone = 1;
}

// A blast ends by its life alone, not by touching an object or the map. A shot ends on any of the
// three flags, after making its hit effect if that has not been done.
void CEc20XBullet::_callKillOrder() {
  if (_ec_lingering) {
    if (_eb_expired) Kill();
    return;
  }
  if (!_eb_expired && !_eb_objectHit && !_eb_mapHit) return;
  if (!_ec_hitEffectDone) {
    CreateHitEffect();
    _ec_hitEffectDone = 1;
  }
  // Tested again because CreateHitEffect may just have turned the shot into a blast, which has to
  // outlive this call.
  if (!_ec_lingering) Kill();
}

void CEc20XBullet::Main() {
  CEnemyBulletBase::Main();
  // The base Main may have killed the shot already. The homing power serves here as a switch, with
  // 0 for a straight shot, and the strength of the pull is a constant.
  if ((GetCondition() & TL_TASK_KILLED) || _ec_homingPower == 0.0f) return;
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  _ec_targetPoint = *player->GetPosition();
  _ec_targetPoint.y += kHomingRise;
  KdVector to;
  PointToVector(&to, &_ec_targetPoint, GetPosition());
  const f32 distance = VectorToLength(&to);
  // A homing shot that gets this close to its point above the player's position is killed. The
  // test also keeps the distance that is divided by below from being 0.
  if (distance < kHomingReach) {
    Kill();
    return;
  }
  KdVector* v = GetVelocity();
  *v += to * (kHomingPull / distance);
  // The pull adds a vector of length 0.01 towards the player, and scaling back to the shot's speed
  // leaves just the change of direction. At a speed of 0.5, a length grown to 0.505 is multiplied
  // by about 0.99. A length of 0 is not divided by.
  const f32 length = VectorToLength(v);
  if (length > 0.0f) *v *= _ec_speed / length;
  VectorToRotation(GetRotation(), v);
}

// ---- creator entries ----

TlTask* CreateEc200(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc200>(a); }
TlTask* CreateEc201(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc201>(a); }
TlTask* CreateEc202(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc202>(a); }
