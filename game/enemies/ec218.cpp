// The dashing flyer and its kin: the attack filter, the pitch decay and the choices, the hit
// positions and the strike's spark; the dash with its direction draw, the body strike's sound, the
// bullet chosen by the shot's row and the appearance and escape hooks; the light and heavy bullets.
#include "game/enemies/ec218.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_reaction.h"
#include "game/enemies/fly_choice.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "kaldo/kd_matrix.h"

namespace {

// Class words of this class.
enum : int { kPecDashSpeed = 21, kPecDashFrames = 22 };

constexpr FlyChoice kShots[] = {{3, FLY_STEP_SHOT}, {4, FLY_STEP_ATTACK2}};
constexpr FlyChoice kNearIdle[] = {{7, ENEMY_STEP_RUNR},      {7, ENEMY_STEP_RUNL},      {9, FLY_STEP_STRIKE},
                                   {8, ENEMY_STEP_DASH},      {11, FLY_STEP_SHOT}, {12, FLY_STEP_ATTACK2}};
constexpr FlyChoice kBeyondIdle[] = {
    {1, ENEMY_STEP_RUN}, {2, ENEMY_STEP_RUNR}, {2, ENEMY_STEP_RUNL}, {5, ENEMY_STEP_DASH}};
constexpr FlyChoice kNearMoving[] = {{6, ENEMY_STEP_NORMAL},
                                     {9, FLY_STEP_STRIKE},
                                     {8, ENEMY_STEP_DASH},
                                     {11, FLY_STEP_SHOT},
                                     {12, FLY_STEP_ATTACK2}};
constexpr FlyChoice kBeyondMoving[] = {{0, ENEMY_STEP_NORMAL}, {5, ENEMY_STEP_DASH}};
constexpr FlyChoiceTable kChoices{kShots, kNearIdle, kBeyondIdle, kNearMoving, kBeyondMoving};

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_BODY, COL_DATA_BODY},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},
};

// The spark of a landed blow lies 10.0 ahead.
constexpr f32 kBlowAhead = 10.0f;
// The hit position: fractions of the height and radius; the 222's offset along its own X.
constexpr f32 kHitUp = 0.5f, kHitAhead = 0.25f, kHit222Side = 2.0f;

constexpr u32 kEffectAppear = 1000020;
enum : int { kSoundAppear = 143, kSoundEscape = 144, kSoundStrike = 145 };
constexpr int kHeavyShotRow = 16;
// The body strike's state (ATTACK01), the only one with a free pitch.
constexpr int kAnimStrike = ANIM_ID_ATTACK00 + 1;

// The bullets: the light one sounds when fired and where it ends; the heavy one shakes the camera.
constexpr FlyBulletKind kLightBullet{1000300, 149, 152, false};
constexpr FlyBulletKind kHeavyBullet{1000320, -1, -1, true};

// Dash directions by the draw 0 to 5 (5 keeps the previous dash's): forward, right, left.
enum : int { kDashKeep = 5 };

}  // namespace

// ---- CEc218 ----

CEc218::CEc218(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyFlyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc218Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
}

void CEc218::Main() {
  CEnemyFlyBase::Main();
  const bool strike = GetAnimation()->GetAnimationId() == kAnimStrike;
  FlyChooseStep(this, strike, kChoices);
}

void CEc218::SetActionStep(EnemyActionStep step) {
  if ((step == FLY_STEP_SHOT || step == FLY_STEP_STRIKE) && !FlyAttackAllowed(this)) return;
  CEnemyBase::SetActionStep(step);
}

void CEc218::GetHitPosition(KdPoint* out) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, _ob_hitNode);
  const KdVector offset{0.0f, kHitUp * _ob_height, kHitAhead * _ob_radius, 0.0f};
  KdVector turned;
  KdMatrixCalcVector(&turned, m, &offset);
  KdMatrixGetTranslate(out, m);
  out->x += turned.x;
  out->y += turned.y;
  out->z += turned.z;
  out->w = 1.0f;
}

void CEc218::_callFunctionHitEffect(SCollisionData*) { FlyBlowSpark(this, kBlowAhead); }

void CEc222::GetHitPosition(KdPoint* out) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, _ob_hitNode);
  KdMatrixTranslateX(m, kHit222Side);
  KdMatrixGetTranslate(out, m);
  out->w = 1.0f;
}

// ---- CEc218Animation ----

CEc218Animation::CEc218Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationFlyBase(enemy, table), _ec_owner(enemy) {}

int CEc218Animation::DASH(int message, int) {
  CEnemyBase* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    _ec_dashFrames = static_cast<s32>(EnemyPeculiarityFloat(e, kPecDashFrames));
    const f32 speed = EnemyPeculiarityFloat(e, kPecDashSpeed);
    const int r = Rd(0, kDashKeep);
    if (r <= 2) {
      _ec_dashVelocity = KdVector{0.0f, 0.0f, speed, 0.0f};
    } else if (r == 3) {
      _ec_dashVelocity = KdVector{speed, 0.0f, 0.0f, 0.0f};
    } else if (r == 4) {
      _ec_dashVelocity = KdVector{-speed, 0.0f, 0.0f, 0.0f};
    }
  }
  if (message != ANIM_MSG_ENTER && message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  int answer = ANIM_RET_CONTINUE;
  if (--_ec_dashFrames <= 0) {
    e->SetActionStep(ENEMY_STEP_NORMAL);
    answer = ANIM_RET_END;
  }
  e->AddVel(&_ec_dashVelocity);
  return answer;
}

int CEc218Animation::ATTACK01(int message, int param) {
  if (message == ANIM_MSG_ENTER) SoundRequestEnemy(kSoundStrike, _ec_owner, 0);
  return CEnemyAnimationFlyBase::ATTACK01(message, param);
}

void CEc218Animation::_callAppearEffectStart() {
  if (_ec_owner->GetAppearId() != 0) RequestEffect(_ec_owner, kEffectAppear);
}
void CEc218Animation::_callAppearSoundStart() { SoundRequestEnemy(kSoundAppear, _ec_owner, 0); }
void CEc218Animation::_callEscapeSoundStart() { SoundRequestEnemy(kSoundEscape, _ec_owner, 0); }

void CEc218Animation::MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) {
  if (GetMotionId() == kHeavyShotRow) {
    new CEc220Bullet(_ec_owner, at, rotation, speed, life);
  } else {
    new CEc218Bullet(_ec_owner, at, rotation, speed, life);
  }
}

// ---- the bullets ----

CEc218Bullet::CEc218Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed,
                           int life)
    : CFlyBulletBase(enemy, position, rotation, speed, life, kLightBullet) {}

CEc220Bullet::CEc220Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed,
                           int life)
    : CFlyBulletBase(enemy, position, rotation, speed, life, kHeavyBullet) {}

// ---- creator entries ----

TlTask* CreateEc216(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc216>(a); }
TlTask* CreateEc218(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc218>(a); }
TlTask* CreateEc219(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc219>(a); }
TlTask* CreateEc220(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc220>(a); }
TlTask* CreateEc221(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc221>(a); }
TlTask* CreateEc222(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc222>(a); }
TlTask* CreateEc223(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc223>(a); }
