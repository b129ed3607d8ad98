// The agile enemy base: the splash through water ground, the ledge check, the reactions and the
// idle, jump, back-jump, landing and dodge states.
#include "game/enemies/enemy_quova_base.h"

#include <iterator>

#include "game/collision/scol.h"
#include "game/enemies/enemy_reaction.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"

namespace {

// Reaction word of the counter after a dodge.
enum : s8 { kReactCounter = 14 };
// Class words.
enum : int { kClassJumpAttack = 10, kClassJumpUp = 15, kClassJumpForward = 16, kClassJumpPush = 17 };
// The splash: through ground of material 8, in the moving, dodging, guarding and attacking steps.
constexpr u32 kWaterMaterial = 8;
constexpr int kSplashChance = 30;
constexpr EnemyActionStep kSplashSteps[] = {
    ENEMY_STEP_RUNR,       ENEMY_STEP_RUNL,       ENEMY_STEP_AVOID,      ENEMY_STEP_DEFEND,     ENEMY_STEP_ATTACK00,
    EnemyActionStep{15},   EnemyActionStep{16},   EnemyActionStep{17},   EnemyActionStep{18},   EnemyActionStep{19},
    ENEMY_STEP_KNOCK_BACK, ENEMY_STEP_KNOCK_FLY, ENEMY_STEP_PARALYZE, ENEMY_STEP_LOST,
};

constexpr int kBackJumpChance = 50;
constexpr int kForwardJumpChance = 1;
constexpr f32 kBackJumpFactor = 1.5f;

// Motions and sounds of the states.
enum : int { kMotionIdle = 0, kMotionJump = 10, kMotionLanding = 11 };
enum : int { kSoundJump = 108, kSoundLanding = 109, kSoundAvoid = 119 };
// Dodge motion by Rd(0, 5).
constexpr int kAvoidMotion[6] = {19, 22, 20, 20, 21, 21};

bool InList(EnemyActionStep step) {
  for (EnemyActionStep s : kSplashSteps) {
    if (s == step) return true;
  }
  return false;
}

}  // namespace

CEnemyQuovaBase::CEnemyQuovaBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data,
                                 int variant, int appearId, int startWait)
    : CEnemyBase(position, rotation, data, variant, appearId, startWait) {}

u8* CEnemyQuovaBase::GetReactData() { return EnemyRecordSection(this, ENEMY_REACT_OFFSET); }
u8* CEnemyQuovaBase::GetPeculiarityData() { return EnemyRecordSection(this, ENEMY_PECULIARITY_OFFSET); }

// The agile rows run first with their own ranges. The mask passed here limits the general attack
// rows that follow them to the near and middle ranges.
void CEnemyQuovaBase::MainControlReactionPlayer() {
  EnemyReactToPlayer(this, ENEMY_AGILE_REACTIONS, ENEMY_AGILE_REACTION_NUM, ENEMY_RANGES_NEAR_MIDDLE);
}

void CEnemyQuovaBase::Main() {
  CEnemyBase::Main();
  MainControlReactionPlayer();
  // The material sits in bits 4 to 7 of the land attribute: 0x80 shifted down by four and masked
  // gives 8, the water value.
  const u32 material = (_ob_land.attribute >> 4) & 0xFu;
  // The draw stands last, so a random number is used up only when the ground, wall and step
  // conditions already hold.
  if (material == kWaterMaterial && CheckLand() && !CheckWall() && InList(GetActionStep()) &&
      Rd(0, kSplashChance) == 0)
    RequestEffectStay(OB_EFFECT_SPLASH, _ob_drawMatrix);
}

void CEnemyQuovaBase::MainOut() {
  const EnemyActionStep step = GetActionStep();
  bool stop = false;
  if ((step == ENEMY_STEP_RUN || step == ENEMY_STEP_RUNR || step == ENEMY_STEP_RUNL) && CheckLand()) {
    if (EnemyLedgeAhead(this)) {
      // Only the straight run may turn into a jump at a ledge; the two side runs go directly to
      // the stop. The forward jump is drawn only after the back jump draw has failed, so its
      // chance applies to what is left over.
      if (step == ENEMY_STEP_RUN && Rd2(kBackJumpChance)) {
        SetActionStep(ENEMY_STEP_JUMP2);
      } else if (step == ENEMY_STEP_RUN && Rd2(kForwardJumpChance)) {
        SetActionStep(ENEMY_STEP_JUMP);
      } else {
        SetActionStep(ENEMY_STEP_NORMAL);
        stop = true;
      }
    }
  }
  // Stopping at the edge: the root motion of this frame would slide the enemy over it.
  if (stop) SetAddVelMotion(0);
  CEnemyBase::MainOut();
  // Root motion is switched on again right after the base step, so the stop lasts for this one
  // call and later motions move the enemy as usual.
  if (stop) SetAddVelMotion(1);
}

// ---- states ----

CEnemyAnimationQuovaBase::CEnemyAnimationQuovaBase(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _aq_enemy(static_cast<CEnemyQuovaBase*>(enemy)) {}

int CEnemyAnimationQuovaBase::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  if (message == ANIM_MSG_FRAME) _aq_enemy->TurnToTarget(0);
  return ANIM_RET_CONTINUE;
}

// Shared body of both jumps. The sign of forward and push decides the direction, and attack allows
// the jump to break off into an attack. The state goes from the wait for take-off, through a
// single impulse, to a push on each later frame until landing.
int CEnemyAnimationQuovaBase::_jump(int message, f32 forward, f32 push, int attack) {
  CEnemyQuovaBase* e = _aq_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The flag outlives the state, so it has to be cleared on entry; left at 1 from an earlier
      // jump, it would skip the upward impulse.
      _aq_takeOff = 0;
      e->TurnToTarget(1);
      RequestMotion(kMotionJump);
      break;
    case ANIM_MSG_FRAME:
      if (!_aq_takeOff) {
        // Mark 0 of the motion is the moment of take-off. Until it is reached the enemy gets no
        // velocity from here, and the flag keeps the impulse from being added twice.
        if (ReachedMark(0)) {
          e->AddVel(0.0f, EnemyPeculiarityFloat(e, kClassJumpUp), forward);
          _aq_takeOff = 1;
        }
      } else {
        e->AddVel(0.0f, 0.0f, push);
        // Drawn anew on every airborne frame, with the class word as the upper bound, so a larger
        // word makes the attack rarer. The back jump passes 0 and makes no draw.
        if (attack && Rd(0, EnemyPeculiarityInt(e, kClassJumpAttack)) == 0) {
          e->SetActionStep(ENEMY_STEP_ATTACK00);
          return ANIM_RET_END;
        }
      }
      // Ground contact alone is not enough, because the enemy still stands on the ground before
      // and around take-off. Requiring a looped motion as well keeps the jump from ending in its
      // first frames.
      if (GetMotionLooped() && e->CheckLand()) {
        e->SetActionStep(ENEMY_STEP_LANDING);
        return ANIM_RET_END;
      }
      break;
    // The end of the motion does not finish the jump by itself, since the enemy may still be in
    // the air; the exit is left to the landing test or the attack draw.
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationQuovaBase::JUMP(int message, int) {
  if (message == ANIM_MSG_ENTER) SoundRequestEnemy(kSoundJump, _aq_enemy, 0);
  return _jump(message, EnemyPeculiarityFloat(_aq_enemy, kClassJumpForward),
               EnemyPeculiarityFloat(_aq_enemy, kClassJumpPush), 1);
}

int CEnemyAnimationQuovaBase::JUMP2(int message, int) {
  // Both values are negated to go backwards, and only the initial impulse is scaled: a forward
  // word of 2.0 gives -3.0, while the push keeps its size.
  return _jump(message, -kBackJumpFactor * EnemyPeculiarityFloat(_aq_enemy, kClassJumpForward),
               -EnemyPeculiarityFloat(_aq_enemy, kClassJumpPush), 0);
}

int CEnemyAnimationQuovaBase::LANDING(int message, int) {
  if (message == ANIM_MSG_ENTER) {
    RequestMotion(kMotionLanding);
    SoundRequestEnemy(kSoundLanding, _aq_enemy, 0);
  }
  // The next step is set on leaving, not at the end of the motion.
  if (message == ANIM_MSG_LEAVE) _aq_enemy->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationQuovaBase::AVOID(int message, int) {
  CEnemyQuovaBase* e = _aq_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetAvoid(1);
      _aq_landingSound = 0;
      _ea_avoidDamage = 0;
      SoundRequestEnemy(kSoundAvoid, e, 0);
      // The bounds must match the six entries of the table. Motions 20 and 21 are listed twice,
      // which gives them double weight.
      RequestMotion(kAvoidMotion[Rd(0, 5)]);
      break;
    case ANIM_MSG_FRAME:
      // The flag makes this happen once per dodge, at mark 0, and it is cleared on entry together
      // with the landing sound's flag.
      if (!_ea_avoidDamage && ReachedMark(0)) {
        e->SetDamageOk(1);
        _ea_avoidDamage = 1;
      }
      // Frame 0 is left out, so the landing sound cannot start on the very first frame of the
      // motion, whatever the mark test says there.
      if (!_aq_landingSound && GetFrameMotion() != 0.0f && ReachedMark(1)) {
        SoundRequestEnemy(kSoundLanding, e, 0);
        _aq_landingSound = 1;
      }
      break;
    case ANIM_MSG_LEAVE:
      e->SetAvoid(0);
      // The normal step is set before the counter is drawn, so it stands as the fallback when no
      // counter follows. The counter is tried only in range state 1.
      e->SetActionStep(ENEMY_STEP_NORMAL);
      if (e->GetRangeState() == 1) e->SetActionStepRd(EnemyReactWord(e, kReactCounter), ENEMY_STEP_ATTACK00, 1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}
