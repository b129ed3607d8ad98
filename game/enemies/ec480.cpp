// The calling boss: the call-in timer of its idle and recoil steps, the withdrawal at death, its
// boss gauge, the damage effects by blow, and its few states.
#include "game/enemies/ec480.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"

namespace {

// Performance record offsets.
enum : u32 { kOffCallSwitch = 140, kOffWithdrawSwitch = 144, kOffCallInterval = 148 };

constexpr f32 kHitRaise = 20.0f;
constexpr f32 kHitAhead = 3.025f;
constexpr int kMotionIdle = 0;
constexpr int kMotionAppear = 2;
constexpr int kMotionDead = 31;
constexpr u32 kEffectDead = 1000920;
constexpr int kSoundDead = 134;
constexpr s16 kCallAll = -1;

constexpr EnemyCollisionRow kCollisions[] = {{4, COL_KIND_HIT, COL_DATA_WEAK}};

}  // namespace

// ---- CEc480 ----

CEc480::CEc480(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // CEc480Animation casts its enemy to CEc480 without a check, so it must only be made for this
  // class.
  SetAnimation(new CEc480Animation(this, GetMotionTable()));
  _ec_gauge = CreateBossGauge(this, GetLife(), 0);
  // These collisions stay off until the LEAVE step of APPEAR turns them on.
  CreateEnemyCollisions(this, data, kCollisions);
  // Hung in place: the flags written directly, without the ground-state reset of SetCollision.
  _ob_mapCollision = 0;
  _ob_gravity = 0;
  _em_knockFly = 0;
  _ec_switch = PerformanceInt(kOffCallSwitch);
  // Zero makes the first pass in a counted step call at once, since the decrement comes before the
  // test.
  _ec_countdown = 0;
}

void CEc480::Main() {
  CEnemyBase::Main();
  switch (GetActionStep()) {
    // Moving the step on to REMOVE in the same pass keeps the items and the withdrawal request
    // from being made twice.
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      RequestEnesetCheckInWithdraw(static_cast<s16>(PerformanceInt(kOffWithdrawSwitch)));
      break;
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_KNOCK_BACK:
    case ENEMY_STEP_KNOCK_FLY:
      // With an interval of 60, a call reloads the counter to 60 and the next comes 60 counted
      // passes later. Other steps leave the counter as it stands, so the wait resumes rather than
      // restarts.
      if (--_ec_countdown <= 0) {
        _ec_countdown = PerformanceInt(kOffCallInterval);
        RequestEnesetCheckIn(static_cast<s16>(_ec_switch), kCallAll);
      }
      break;
    default: break;
  }
  if (_ec_gauge) _ec_gauge->SetBossHP(GetLife());
}

void CEc480::GetHitPosition(KdPoint* out) {
  *out = *GetPosition();
  // The offsets are added along the world axes and ignore the boss's rotation: a position of (0,
  // 0, 0) gives (0, 20, 3.025).
  out->y += kHitRaise;
  out->z += kHitAhead;
  out->w = 1.0f;
}

void CEc480::_callFunctionDamageEffect(KdPoint*, SPowerData* power, AngleCross) {
  const u32 id = DamageEffectId(power->attribute, GetCharacterKind());
  CPlayer* player = GetStagePlayer();
  // An id of 0 means the blow has no effect to show, and without a player there is no place to put
  // it.
  if (id == 0 || !player) return;
  KdPoint at;
  player->GetItemDrainPosition(&at);
  alignas(16) f32 m[16];
  // Starting from the unit matrix leaves the effect unrotated, placed at the player's item drain
  // position and not at the boss.
  KdMatrixUnit(m);
  KdMatrixTranslate(m, &at);
  RequestEffectStay(id, m);
}

// ---- CEc480Animation ----

CEc480Animation::CEc480Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc480*>(enemy)) {}

int CEc480Animation::APPEAR(int message, int) {
  CEc480* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      RequestMotion(kMotionAppear);
      break;
    // The state ends on its first frame message and does not wait for the motion to finish.
    case ANIM_MSG_FRAME: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc480Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  if (message == ANIM_MSG_MOTION_END) return ANIM_RET_KEEP;
  return ANIM_RET_CONTINUE;
}

int CEc480Animation::KNOCK_BACK(int message, int param) {
  // Only the end of the motion is handled here: the recoil is kept until the player's animation
  // reports that it can change motion, and also while there is no player or animation to ask.
  if (message != ANIM_MSG_MOTION_END) return CEnemyAnimationBase::KNOCK_BACK(message, param);
  CPlayer* player = GetStagePlayer();
  const bool moved = player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion();
  return moved ? ANIM_RET_CONTINUE : ANIM_RET_KEEP;
}

// This goes straight to the base recoil, so the wait on the player in KNOCK_BACK does not apply.
int CEc480Animation::KNOCK_FLY(int message, int param) { return CEnemyAnimationBase::KNOCK_BACK(message, param); }

int CEc480Animation::DEAD(int message, int param) {
  CEc480* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionDead);
      RequestEffect(e, kEffectDead);
      SoundRequestEnemy(kSoundDead, e, 0);
      return ANIM_RET_CONTINUE;
    // The base DEAD sees this message alone; the others are answered here.
    case ANIM_MSG_MOTION_END: return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_DEAD_WAIT); return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

// ---- creator entry ----

TlTask* CreateEc480(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc480>(a); }
