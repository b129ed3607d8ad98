// The hovering CEc225: its choices drawn each frame from the chance column of its range, the
// floor of its z, its drifts, the shot when it faces the player exactly, the charge and the blast.
#include "game/enemies/ec225.h"

#include "enemy_create.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"

namespace {

// Controls a hovering enemy that drifts, shoots, charges and may blow itself up. Main makes
// independent random draws each frame, using the step from before the base update and a chance
// column set by range, and a successful draw sets the step whose animation method then runs. Those
// methods count frames in one shared counter, so each sets it on entry. Shots and the blast live
// on as separate bullet objects, and the blast removes the enemy.
constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_BODY, COL_DATA_BODY},
};
constexpr int kShotShape = 7, kShotPower = 0;
constexpr int kBombShape = 8, kBombPower = 1;
constexpr int kBombLife = 20;
constexpr f32 kLowestZ = -60.0f;
// Heights between which a charge may start, both ends excluded.
constexpr f32 kChargeLow = -1.0f, kChargeHigh = 5.0f;
constexpr f32 kMuzzleHeight = 5.0f;
// Chance columns by range state.
constexpr s32 kColumnNear = 0, kColumnMiddle = 5, kColumnOther = 10;

enum : u32 {
  kEffectCharge = 1000301,
  kEffectBlast = 1000302,
  kEffectShot = 1000310,
  kEffectShotAim = 1000311,
  kEffectShotHit = 1000312,
};
enum : int { kSoundAppear = 110, kSoundCharge = 146, kSoundShot = 149, kSoundShotHit = 152, kSoundBomb = 154 };
enum : int { kMotionIdle = 0, kMotionAppear = 2, kMotionMove = 4, kMotionShot = 15 };
constexpr s32 kDriftEnd = 180;
constexpr s32 kShotFrame = 60;
constexpr s32 kChargeFrames = 60;
constexpr f32 kDriftSpeed = 0.5f, kChargeSpeed = 2.0f;

}  // namespace

// ---- CEc225 ----

CEc225::CEc225(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc225Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
}

void CEc225::DrawShadow() {
  switch (GetModelId()) {
    case 1: DrawShadowCenterOfNode(10, 14, 0); break;
    case 0: DrawShadowCenterOfNode(4, 8, 0); break;
    default: break;
  }
}

void CEc225::Main() {
  // Taken before the base update, and all tests below use this copy. Several draws can therefore
  // succeed in one frame, and the later SetActionStep call replaces the earlier one.
  const EnemyActionStep s = GetActionStep();
  CEnemyBase::Main();
  // Has to be set before the draws below so that they use the chances of the present range.
  _ec_column = CheckRangeState(1) ? kColumnNear : CheckRangeState(2) ? kColumnMiddle : kColumnOther;
  if (_ob_position.z < kLowestZ) _ob_position.z = kLowestZ;
  const bool idle = s == ENEMY_STEP_NORMAL;
  // Rd includes both ends, so a chance value of 59 means one frame in 60 and 0 means every frame:
  // larger values make a step rarer. The shot is the only choice that can also interrupt a RUN.
  if (Rd(0, Chance(EC225_SHOT)) == 0 && (s == ENEMY_STEP_RUN || idle)) {
    CPlayer* player = GetStagePlayer();
    if (player) {
      KdRotation toward;
      VectorToRotation(&toward, player->GetPosition(), &_ob_position);
      // Demands an exact match of the yaw, without tolerance. The shot keeps the body's yaw, so it
      // starts out in line with the player.
      if (AngleCalculateDifference(toward.y, _ob_rotation.y, 65536) == 0) {
        SetActionStep(EC225_STEP_SHOT);
        _ec_effect = RequestEffect(this, kEffectShotAim);
      }
    }
  }
  if (Rd(0, Chance(EC225_RUN)) == 0 && idle) SetActionStep(ENEMY_STEP_RUN);
  if (Rd(0, Chance(EC225_WANDER)) == 0 && idle) SetActionStep(ENEMY_STEP_RUN2);
  if (Rd(0, Chance(EC225_CHARGE)) == 0 && _ob_position.y > kChargeLow && _ob_position.y < kChargeHigh && idle)
    SetActionStep(EC225_STEP_CHARGE);
  // Stands last so that a killed enemy is removed whatever the draws have set. It tests the copied
  // step, so the items are created on the frame after the killed step was set, or later.
  if (s == ENEMY_STEP_KILLED) {
    CreateAllItems();
    SetActionStep(ENEMY_STEP_REMOVE);
  }
}

// ---- CEc225Animation ----

CEc225Animation::CEc225Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc225*>(enemy)) {}

// Ends both drifts and a charge that missed. The speed must go back to 1 here because those states
// run at 0.5 or 2, and IDLE does not set it.
int CEc225Animation::_driftEnd() {
  _ec_owner->SetActionStep(ENEMY_STEP_NORMAL);
  _ec_owner->SetMotionSpeed(1.0f);
  return ANIM_RET_END;
}

int CEc225Animation::APPEAR(int message, int) {
  CEc225* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetGravity(0);
      e->SetDraw(1);
      RequestMotion(kMotionAppear);
      if (e->GetAppearId() != 0) RequestEffect(e, OB_EFFECT_APPEAR);
      SoundRequestEnemy(kSoundAppear, e, 0);
      break;
    // Collision, lock, damage and hits are switched on only when the appearance is left, not on
    // its entry. Gravity stays off from the entry on, which lets the enemy hover.
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCollisionEnable(COL_DATA_ALL);
      _ea_appearCollision = 1;
      e->SetCollisionDisableObject();
      e->SetMapCollisionFlag(0);
      e->SetLockOk(1);
      e->SetDamageOk(1);
      e->SetHitOk(1);
      e->SetKnockFly(0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Has no end of its own; the draws in Main move the enemy on.
int CEc225Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  if (message == ANIM_MSG_FRAME) _ec_owner->TurnToTarget(0);
  return ANIM_RET_CONTINUE;
}

int CEc225Animation::RUN(int message, int) {
  CEc225* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionMove);
      // A random start makes the length vary: counting from 0 to 150 up to 180 gives 180 down to
      // 30 frames. The start must stay below kDriftEnd, since the end is tested with equality.
      _ec_counter = Rd(0, 150);
      e->SetMotionSpeed(kDriftSpeed);
      break;
    case ANIM_MSG_FRAME:
      e->TurnToTarget(0);
      if (++_ec_counter == kDriftEnd) return _driftEnd();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc225Animation::RUN2(int message, int) {
  CEc225* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionMove);
      _ec_counter = Rd(60, 150);
      // Adds one, two or three quarter turns, so the new heading always differs from the present
      // one. With a start of 60 to 150 the wander lasts 30 to 120 frames.
      _ec_wanderYaw = e->GetRotation()->y + 16384 * Rd(1, 3);
      e->SetMotionSpeed(kDriftSpeed);
      break;
    case ANIM_MSG_FRAME: {
      s32& yaw = e->GetRotation()->y;
      // Works on a reference into the enemy's rotation, so the wrapped sum takes effect at once.
      // EC225_TURN is passed as the limit of the difference, which spreads the turn over several
      // frames.
      yaw = uxRoundAngle(yaw + AngleCalculateDifference(_ec_wanderYaw, yaw, e->PerformanceInt(EC225_TURN)));
      if (++_ec_counter == kDriftEnd) return _driftEnd();
      break;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc225Animation::ATTACK00(int message, int) {
  CEc225* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionShot);
      _ec_counter = 0;
      e->SetMotionSpeed(1.0f);
      break;
    case ANIM_MSG_FRAME:
      // Equality fires exactly one bullet, on the 60th frame. A motion that ends sooner ends the
      // attack without a shot.
      if (++_ec_counter == kShotFrame) {
        KdPoint p = *e->GetPosition();
        p.y += kMuzzleHeight;
        KdRotation r;
        // Aims from the raised muzzle, a copy of the position, so the enemy itself does not move.
        // The pitch comes from this aim but the yaw from the body, so the bullet leaves in the
        // direction the enemy faces.
        e->CalculateRotationToPlayerCenter(&r, &p);
        r.y = e->GetRotation()->y;
        new CEc225Bullet(e, &p, &r, e->PerformanceFloat(EC225_SHOT_SPEED),
                         static_cast<int>(e->PerformanceFloat(EC225_SHOT_LIFE)));
      }
      e->TurnToTarget(0);
      break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc225Animation::ATTACK01(int message, int) {
  CEc225* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      *e->GetAttackEffect() = RequestEffect(e, kEffectCharge);
      RequestMotion(kMotionMove);
      _ec_counter = 0;
      e->SetMotionSpeed(kChargeSpeed);
      SoundRequestEnemy(kSoundCharge, e, 0);
      break;
    case ANIM_MSG_FRAME:
      e->TurnToTarget(0);
      ++_ec_counter;
      if (e->CheckHitToPlayer(nullptr, nullptr)) {
        // The draw has 101 values and the comparison includes equality: a value of 30 gives 31 in
        // 101, and 0 still leaves 1 in 101. The other draws lead back to the normal step.
        e->SetActionStep(Rd(0, 100) <= e->Chance(EC225_BLAST) ? EC225_STEP_BLAST : ENEMY_STEP_NORMAL);
        // This exit does not pass through _driftEnd, so the charge's double speed has to be undone
        // here.
        e->SetMotionSpeed(1.0f);
        return ANIM_RET_END;
      }
      if (_ec_counter >= kChargeFrames) return _driftEnd();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc225Animation::ATTACK02(int message, int) {
  CEc225* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionIdle);
      _ec_counter = static_cast<s32>(e->PerformanceFloat(EC225_BLAST_DELAY));
      break;
    case ANIM_MSG_FRAME: {
      // A delay of 3 waits three frames and sets off the blast on the fourth; zero or less does so
      // on the first.
      if (_ec_counter > 0) {
        --_ec_counter;
        break;
      }
      KdMatrixTranslateY(_ec_blastMatrix, kMuzzleHeight, e->GetDrawMatrix());
      RequestEffectStay(GetEffectIdReal(e, kEffectBlast), _ec_blastMatrix);
      KdPoint p = *e->GetPosition();
      p.y += kMuzzleHeight;
      // The bomb carries the blast's hit. With speed 0 it stays at the raised point for its life
      // of 20, and the enemy is removed in the same frame.
      new CEc225Bomb(e, &p, e->GetRotation(), 0.0f, kBombLife);
      e->SetActionStep(ENEMY_STEP_REMOVE);
      return ANIM_RET_END;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc225Animation::KNOCK_BACK(int message, int param) {
  // A knock-back can break off a charge, whose effect would otherwise go on; it is stopped before
  // the base reacts.
  if (message == ANIM_MSG_ENTER) StopEffect0(_ec_owner->GetAttackEffect());
  return CEnemyAnimationBase::KNOCK_BACK(message, param);
}

int CEc225Animation::PARALYZE(int message, int param) {
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  // Repeated after every message, so whatever the base does with gravity, a paralysed enemy keeps
  // hovering.
  _ec_owner->SetGravity(0);
  return answer;
}

// ---- the shot and the blast ----

CEc225Bullet::CEc225Bullet(CEc225* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life)
    : CEnemyBulletBase(enemy, position, rotation, speed, life, kShotShape, kShotPower) {
  // The handle is kept for the destructor, which stops the effect however the bullet ends.
  _ec_effect = RequestEffect(this, kEffectShot);
  SoundRequestEnemy(kSoundShot, enemy, 0);
}

CEc225Bullet::~CEc225Bullet() { StopEffect0(&_ec_effect); }

void CEc225Bullet::_callObjectAndCollisionHit() {
  RequestEffectStay(this, kEffectShotHit, GetDrawMatrix());
  // Uses the bullet's own distance to the player, since the impact may lie far from the enemy that
  // fired.
  SoundRequestEnemy(kSoundShotHit, uxCalcDistanceToPlayer(GetPosition()), 0);
}

CEc225Bomb::CEc225Bomb(CEc225* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life)
    : CEnemyBulletBase(enemy, position, rotation, speed, life, kBombShape, kBombPower) {
  SoundRequestEnemy(kSoundBomb, enemy, 0);
}

// ---- creator entry ----

TlTask* CreateEc225(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc225>(a); }
