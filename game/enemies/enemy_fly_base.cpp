// The flying enemy base: construction from the class section, the height band, the reactions and
// the hover, strafe and attack states.
#include "game/enemies/enemy_fly_base.h"

#include <iterator>

#include "game/enemies/enemy_reaction.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// Reaction words.
enum : s8 {
  kReactDashSlash = 0,
  kReactDashShot = 1,
  kReactDashGuardBreak = 2,
  kReactLost = 13,
};
// Class words.
enum : int {
  kClassHeight = 15,
  kClassHeightSpread = 16,
  kClassBand = 17,
  kClassSpeed = 18,
  kClassSpeedSpread = 19,
  kClassMoveSpeed = 20,
  kClassBulletSpeed = 23,
  kClassBulletLife = 24,
};
constexpr u8 kRange1 = 1u << 1;
// The range state of a target within an angle but beyond its distance.
constexpr EnemyRangeState kRangeBeyond = 4;

// All three rows lead to the dash and differ in the player's action and the reaction word. The
// slash and the guard break count only in the kRange1 mask, while a shot is answered at any range.
constexpr EnemyReaction kReactions[] = {
    {&CPlayer::GetJustSlash, kReactDashSlash, ENEMY_STEP_DASH, kRange1},
    {&CPlayer::GetJustGuardBreak, kReactDashGuardBreak, ENEMY_STEP_DASH, kRange1},
    {&CPlayer::GetJustShot, kReactDashShot, ENEMY_STEP_DASH, ENEMY_RANGES_ANY},
};

// Motions and character effects of the attack states.
enum : int { kMotionHover = 0, kMotionShot = 14, kMotionBlow = 15, kMotionShot2 = 16 };
constexpr u32 kEffectShot = 1000300, kEffectBlow = 1000310, kEffectShot2 = 1000320;
constexpr u32 kShotEffectOffset = 1;

}  // namespace

CEnemyFlyBase::CEnemyFlyBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data,
                             int variant, int appearId, int startWait)
    : CEnemyBase(position, rotation, data, variant, appearId, startWait) {
  SetKnockFly(0);
  SetDead(1, 0, 0);
  SetGravity(0);
  SetDrag(0);
  const f32 height = EnemyPeculiarityFloat(this, kClassHeight);
  const f32 heightSpread = EnemyPeculiarityFloat(this, kClassHeightSpread);
  // The hover height is varied once per enemy and then stays fixed: a height of 30 with a spread
  // of 5 gives limits of 25 and 35.
  _ef_offset = height + Rdf(-heightSpread, heightSpread);
  const f32 speedSpread = EnemyPeculiarityFloat(this, kClassSpeedSpread);
  _ef_speed = EnemyPeculiarityFloat(this, kClassSpeed) + Rdf(-speedSpread, speedSpread);
  _ef_halfWidth = EnemyPeculiarityFloat(this, kClassBand);
  // A class height of exactly zero ties the enemy to the height it started at instead of the
  // player's; only the spread then remains in the offset.
  _ef_keepStart = height == 0.0f ? 1 : 0;
}

u8* CEnemyFlyBase::GetReactData() const { return EnemyRecordSection(this, ENEMY_REACT_OFFSET); }
u8* CEnemyFlyBase::GetPeculiarityData() const { return EnemyRecordSection(this, ENEMY_PECULIARITY_OFFSET); }

void CEnemyFlyBase::Main() {
  CEnemyBase::Main();
  MainControlReactionPlayer();
  // The float control comes last, so it judges the band from the position that the base pass has
  // left.
  MainControlFloat();
}

void CEnemyFlyBase::MainControlReactionPlayer() {
  EnemyReactToPlayer(this, kReactions, static_cast<int>(std::size(kReactions)), ENEMY_RANGES_ANY);
}

void CEnemyFlyBase::MainControlFloat() {
  f32 reference = _ob_initPosition.y;
  if (!_ef_keepStart) {
    CPlayer* player = GetStagePlayer();
    // Without a player there is nothing to hover over: the band stays as it was.
    if (!player) return;
    reference = player->GetPosition()->y;
  }
  // This is the climb still needed. With the player at 10, an offset of 30 and a half width of 5,
  // an enemy at 50 gets -10 and sinks, one at 20 gets 20 and rises, and one at 38 gets 2 and is in
  // the band.
  const f32 v = _ef_offset + (reference - _ob_position.y);
  _ef_inBand = 0;
  if (v < -_ef_halfWidth) {
    _ef_direction = -1.0f;
  } else if (v <= _ef_halfWidth) {
    // The direction is left alone inside the band, so the enemy drifts on the way it was going and
    // turns only after passing the far edge. This gives the hover its bobbing.
    _ef_inBand = 1;
  } else {
    _ef_direction = 1.0f;
  }
}

// ---- states ----

CEnemyAnimationFlyBase::CEnemyAnimationFlyBase(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _af_enemy(static_cast<CEnemyFlyBase*>(enemy)) {}

// The base makes no bullet. ATTACK00 marks the shot as fired all the same.
void CEnemyAnimationFlyBase::MakeBullet(KdPoint*, KdRotation*, f32, int) {}

int CEnemyAnimationFlyBase::IDLE(int message, int) {
  CEnemyFlyBase* e = _af_enemy;
  if (message == ANIM_MSG_ENTER) RequestMotionDifference(kMotionHover);
  if (message == ANIM_MSG_FRAME) {
    e->TurnToTarget(0);
    // The speed is added to the velocity on each frame message, with the sign chosen by
    // MainControlFloat.
    e->GetVelocity()->y += e->GetFloatSpeed() * e->GetFloatDirection();
    if (e->GetActionStep() != ENEMY_STEP_NORMAL) return ANIM_RET_END;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationFlyBase::RUN(int message, int param) {
  // IDLE supplies the hover motion, turning and bobbing. Its result is dropped because it ends on
  // any step but NORMAL, which would stop the run at once.
  IDLE(message, param);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  // The enemy closes in only while the target is beyond its distance; in other range states it
  // hovers without advancing.
  if (_af_enemy->GetRangeState() == kRangeBeyond)
    _af_enemy->AddVel(0.0f, 0.0f, EnemyPeculiarityFloat(_af_enemy, kClassMoveSpeed));
  return _af_enemy->GetActionStep() == ENEMY_STEP_RUN ? ANIM_RET_CONTINUE : ANIM_RET_END;
}

// Shared by RUNR and RUNL, which differ in the sign of x and the step they belong to. Unlike RUN,
// it pushes on every frame message whatever the range, including the one on which it finds the
// step changed and ends.
int CEnemyAnimationFlyBase::_flyMove(int message, f32 x, f32 z, EnemyActionStep step) {
  IDLE(message, 0);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  _af_enemy->AddVel(x, 0.0f, z);
  return _af_enemy->GetActionStep() == step ? ANIM_RET_CONTINUE : ANIM_RET_END;
}

int CEnemyAnimationFlyBase::RUNR(int message, int) {
  return _flyMove(message, EnemyPeculiarityFloat(_af_enemy, kClassMoveSpeed), 0.0f, ENEMY_STEP_RUNR);
}

int CEnemyAnimationFlyBase::RUNL(int message, int) {
  return _flyMove(message, -EnemyPeculiarityFloat(_af_enemy, kClassMoveSpeed), 0.0f, ENEMY_STEP_RUNL);
}

int CEnemyAnimationFlyBase::_shotEnter(int motion, u32 effect) {
  // The flag must be cleared on entry, or a second play of the attack would fire nothing. The
  // effect handle is kept so that LEAVE in ATTACK00 can stop it.
  _af_shot = 0;
  RequestMotion(motion);
  _af_shotEffect = RequestEffect(_af_enemy, effect, kShotEffectOffset);
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationFlyBase::ATTACK00(int message, int) {
  CEnemyFlyBase* e = _af_enemy;
  switch (message) {
    case ANIM_MSG_ENTER: return _shotEnter(kMotionShot, kEffectShot);
    case ANIM_MSG_FRAME:
      // Once per play, however far the frame jumped past the mark.
      if (!_af_shot && ReachedMark(0)) {
        KdRotation r;
        e->CalculateRotationToPlayerCenter(&r, nullptr);
        // Only the pitch is aimed at the player; the heading is the enemy's own, so the shot
        // leaves the way the body faces.
        r.y = e->GetRotation()->y;
        MakeBullet(e->GetPosition(), &r, EnemyPeculiarityFloat(e, kClassBulletSpeed),
                   KdF32S32(EnemyPeculiarityFloat(e, kClassBulletLife)));
        _af_shot = 1;
      }
      break;
    case ANIM_MSG_LEAVE: StopEffect0(&_af_shotEffect); break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationFlyBase::ATTACK02(int message, int param) {
  if (message == ANIM_MSG_ENTER) return _shotEnter(kMotionShot2, kEffectShot2);
  // Everything after the entry is shared with ATTACK00, including the shot, the effect stop and
  // the return to NORMAL.
  return ATTACK00(message, param);
}

int CEnemyAnimationFlyBase::ATTACK01(int message, int) {
  CEnemyFlyBase* e = _af_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      _af_hitStart = 0;
      RequestMotion(kMotionBlow);
      _af_hitEffect = RequestEffect(e, kEffectBlow);
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      // The blow can land only strictly between the two marks: with marks at 10 and 20, frames 10
      // and 20 are both outside.
      if (!(f > GetMotionDataFrame(0) && f < GetMotionDataFrame(1))) break;
      // The pitch is taken once, on the first frame inside the window, so the enemy does not
      // follow the player while the hit is being checked.
      if (!_af_hitStart) {
        KdRotation r;
        e->CalculateRotationToPlayerCenter(&r, nullptr);
        e->GetRotation()->x = r.x;
        _af_hitStart = 1;
      }
      e->CheckHitToPlayer(nullptr, nullptr);
      break;
    }
    case ANIM_MSG_LEAVE: StopEffect0(&_af_hitEffect); break;
    case ANIM_MSG_MOTION_END: {
      CObjectBase* target = e->GetAttackTarget();
      // A target that is not the player counts as an afterimage. Only then is the chance drawn
      // from the reaction word, and success leads to the LOST step; a missing target goes back to
      // NORMAL.
      const bool afterImage = target && target != GetStagePlayer();
      if (afterImage && Rd2(EnemyReactWord(e, kReactLost))) {
        e->SetActionStep(ENEMY_STEP_LOST);
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}
