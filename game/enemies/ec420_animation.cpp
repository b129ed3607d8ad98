// The states of CEc420: its single attack with the counter variants and swing sounds, the
// strafe, wander, dodges and knock-back with break-out, and its side of the joint attack (vanish
// and reappear before the partner, caught, carried, thrown in a homing flight, landing), the win
// pose and the death.
#include <algorithm>
#include <cmath>

#include "game/collision/scol.h"
#include "game/enemies/ec420.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

enum : int {
  kMotionIdle = 0,
  kMotionAppear = 2,
  kMotionRun = 4,
  kMotionSwing0 = 14,
  kMotionSwing1 = 15,
  kMotionJumpOn = 16,
  kMotionCarried = 17,
  kMotionThrown = 18,
  kMotionDodge1 = 19,
  kMotionDodgeLeft = 20,
  kMotionDodgeRight = 21,
  kMotionDodge2 = 22,
  kMotionCall = 36,
  kMotionCounter = 38,
  kMotionLanding = 39,
  kMotionWin = 40,
};

constexpr u32 kEffectAppearFlash = 1000020, kEffectAppear = 1000090;
constexpr u32 kEffectSwing0 = 1000300, kEffectSwing1 = 1000310, kEffectThrown = 1000320, kEffectCounter = 1000330;
constexpr int kSoundMarkEven = 108, kSoundMarkOdd = 109, kSoundSwing = 145, kSoundVanish = 144, kSoundReappear = 143;

constexpr u32 kVoiceAppearPair = 1004610, kVoiceAppear = 1004300;
constexpr u32 kVoiceCall = 1004500, kVoiceCallHurt = 1004510, kVoiceCallWeak = 1004520;
constexpr u32 kVoiceDodge = 1004530, kVoiceLost = 1004540;
constexpr u32 kVoiceVanish = 1004070, kVoiceFlight = 1004060;
constexpr u32 kVoiceWinAlone = 1004410, kVoiceWinPair = 1004620;
constexpr u32 kVoiceDeadPair = 1004600, kVoiceDeadBeKilled = 1004200, kVoiceDead = 1004210;
constexpr s8 kVoiceTrack = 2;

constexpr int kFlightNode = 17;
constexpr f32 kFlightStep = 3.5f;
constexpr f32 kFadeRate = 0.1f;
constexpr f32 kReappearAhead = 4.8f;
constexpr f32 kWanderReach = 10.0f;
// A full turn is 65536 angle units, so this is 360 / 65536 and the next constant is its inverse.
// For example, 90 degrees times 182.04445 comes to a quarter turn, about 16384 units.
constexpr f32 kDegreesPerAngle = 0.005493164f;
constexpr f32 kAnglePerDegree = 182.04445f;
constexpr int kCarriedFrames = 31;
constexpr int kCounterChance = 70;
constexpr int kWanderEndChance = 90;
// Guard values act as bits: 1 is the front alone, while 15 sets the four low bits, the front among
// them. The swings use the first and the flight the second.
constexpr DefendState kGuardFront = 1, kGuardAll = 15;

constexpr EnemyActionStep Step(int n) { return static_cast<EnemyActionStep>(n); }
// The numbers do not follow the order of play. The joint attack runs ATTACK01, ATTACK04, ATTACK02,
// ATTACK03 and then LANDING, and the leave message of each state chooses the next step.
constexpr EnemyActionStep kStepAttack02 = Step(16), kStepAttack03 = Step(17), kStepAttack04 = Step(18);

void Sound(CEc420* e, int record) { SoundRequestEnemy(&_Ec420SoundData[static_cast<size_t>(record)], e, 0); }

// Without a player, or before the player has an animation, the answer is false, so KNOCK_BACK
// makes no roll for a break-out in such a frame.
bool PlayerChangedMotion() {
  CPlayer* player = GetStagePlayer();
  return player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion();
}

}  // namespace

// The base takes the boss as well; `owner` keeps it under its own class so that the states can
// reach the calls of CEc420.
CEc420Animation::CEc420Animation(CEc420* boss, SMotionData* table)
    : CEc42010Animation(boss, table, EC42010_WHO_420), owner(boss) {}

// True once the motion has looped or stands within one frame of its end: with a maximum of 40
// frames, from frame 39 on. The run states make their stop rolls here, so the odds apply per pass
// of the motion and not per frame.
bool CEc420Animation::LastFrame() const {
  return CheckMotionLooped() || GetFrameMotion() >= owner->GetFrameMotionMax() - 1.0f;
}

// Shared by the dodge and the break-out from a knock-back. Close to the player the roll of 70
// decides for attack kind 2; a failed roll or a longer range gives kind 0. ATTACK00 turns the kind
// into a motion.
void CEc420Animation::Counter() {
  const bool near = owner->CheckRange() < 2 && Rd2(kCounterChance);
  owner->SetActionStepAttack(ENEMY_STEP_ATTACK00, near ? 2 : 0);
}

// Turns in the ground plane: the point is taken at height 0 and just the yaw of the resulting
// direction is used, so pitch and roll stay as they are. The yaw is wrapped again because adding
// the difference can carry it past the end of the angle range.
void CEc420Animation::TurnToPoint(const KdPoint* point) {
  CEc420* e = owner;
  const KdPoint flat{point->x, 0.0f, point->z, 1.0f};
  KdRotation toward{};
  VectorToRotation(&toward, &flat, e->GetPosition());
  const s32 yaw = e->GetRotation()->y + AngleCalculateDifference(toward.y, e->GetRotation()->y,
                                                                 e->PerformanceInt(EPF_TURN_SPEED));
  e->GetRotation()->y = EnemyWrapAngle(yaw);
}

// The test is a square, not a circle: with the point at x 20, z -40 it holds for x from 10 to 30
// and z from -50 to -30.
int CEc420Animation::TurnToPointCheck() const {
  const KdPoint* p = owner->GetPosition();
  return std::fabs(p->x - wanderPoint.x) <= kWanderReach && std::fabs(p->z - wanderPoint.z) <= kWanderReach ? 1 : 0;
}

// Casts one feeler from the position, turned with the boss: 8 units straight ahead, or 7 by 7
// units on a forward diagonal, about 9.9 long. ATTACK03 asks for the front and both diagonals
// before each step of the flight, so that a wall met at a slant also ends it.
int CEc420Animation::CheckBeInWallA(KdPoint* position, KdRotation* rotation, AngleCross side) {
  KdVector probe{0.0f, 0.0f, 8.0f, 0.0f};
  if (side == ANGLE_CROSS_POSITIVE) probe = KdVector{7.0f, 0.0f, 7.0f, 0.0f};
  if (side == ANGLE_CROSS_NEGATIVE) probe = KdVector{-7.0f, 0.0f, 7.0f, 0.0f};
  KdVector v;
  MatrixApplyVector(&v, rotation, &probe);
  SColGround ground;
  return scolGetWall(&ground, &v, position) ? 1 : 0;
}

// Called by ATTACK04 and ATTACK02 when the ready value has fallen to 0 or the partner is marked as
// damaged. The caller then ends its state.
void CEc420Animation::DropJointAttack() {
  // MainOut would clear the join timer on seeing the partner's damage mark; the mark is cleared
  // here first, so the timer is cleared with it and the next joint attack waits the join time.
  owner->SetJoinTimer(0);
  // With ready at 0 the leave message of the calling state takes its abandon branch: gravity comes
  // back and the step returns to normal instead of moving on to the next part of the attack.
  owner->GetShared()->SetReady(0);
  owner->GetShared()->SetSDamage(0);
}

// Common to the three damage states. Entering undoes what an interrupted attack may have left
// behind: its effect, its guard and the gravity it switched off. Leaving releases the joint
// attack, but just from stage 3 up, which is the stage ATTACK01 sets; lower values stay untouched.
// Other messages do nothing.
void CEc420Animation::DOUBLE(int message) {
  CEc420* e = owner;
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&effect);
    e->SetDefend(0);
    e->SetGravity(1);
  } else if (message == ANIM_MSG_LEAVE && e->GetShared()->GetReady() >= 3) {
    e->SetJoinTimer(0);
    e->GetShared()->SetReady(0);
  }
}

// ---- standing, calling, moving ----

int CEc420Animation::APPEAR(int message, int param) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The two flags let each mark sound play once, since a reached mark stays reached in the
      // frames that follow.
      flagA = flagB = 0;
      e->SetDraw(1);
      e->SetNextMotionDontLink();
      RequestMotion(kMotionAppear);
      RequestEffect(e, kEffectAppearFlash);
      appearEffect = RequestEffect(e, kEffectAppear);
      EnemyVoiceAdxRequest(PartnerState() != EC42010_NONE ? kVoiceAppearPair : kVoiceAppear, 0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (!flagA && ReachedMark(0)) {
        SoundRequestEnemy(kSoundMarkEven, e, 0);
        flagA = 1;
      }
      if (!flagB && ReachedMark(1)) {
        SoundRequestEnemy(kSoundMarkOdd, e, 0);
        flagB = 1;
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      // Collisions, lock-on and hits open when the appearance is left, not when it starts. The
      // enemy set is called just with a living partner, and the setting is cut to an integer
      // first, so 0.5 counts as off.
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      if (PartnerState() == EC42010_ALIVE && static_cast<s32>(e->PerformanceFloat(EC420_CALL_ON_APPEAR)) != 0)
        RequestEnesetCheckIn(2, -1);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::APPEAR(message, param);
  }
}

int CEc420Animation::IDLE(int message, int param) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The motion is not requested again if it is already playing, so coming back into this state
      // does not restart the pose. The attack timer starts over on each entry.
      if (GetMotionId() != kMotionIdle) RequestMotion(kMotionIdle);
      e->SetAttackTimer(0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      e->TurnToPlayer(0);
      return e->GetActionStep() != ENEMY_STEP_NORMAL ? ANIM_RET_END : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE: return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::IDLE(message, param);
  }
}

int CEc420Animation::IDLE2(int message, int param) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      RequestMotion(kMotionCall);
      // The thresholds use integer division. With a first life of 1000 they are 333 and 100: a
      // life of 350 gives the plain call, 200 the hurt one and 99 the weak one.
      const s32 life = e->GetLife(), first = e->GetFirstHp();
      EnemyVoiceAdxRequest(life < first / 3 ? (life < first / 10 ? kVoiceCallWeak : kVoiceCallHurt) : kVoiceCall, 0);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCallInit();
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::IDLE2(message, param);
  }
}

int CEc420Animation::RUN(int message, int) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (GetMotionId() != kMotionRun) RequestMotion(kMotionRun);
      StartRun();
      Sound(e, 4);
      break;
    case ANIM_MSG_FRAME:
      ProcessRun();
      e->TurnToPlayer(0);
      // Stopping is decided at the end of a pass of the motion. Within the near range plus 5 units
      // the run ends without a roll; beyond that the middle or far odds decide, and a failed roll
      // runs another pass.
      if (LastFrame()) {
        const f32 d = e->GetTargetDistance();
        if (d <= e->PerformanceFloat(EC420_RANGE_NEAR) + 5.0f) return ANIM_RET_END;
        const u32 stop = d <= e->PerformanceFloat(EC420_RANGE_MIDDLE) ? EC420_STOP_RUN_MIDDLE : EC420_STOP_RUN_FAR;
        if (e->ChanceF(stop)) return ANIM_RET_END;
      }
      // Checked in each frame, so a change of step from outside ends the run without waiting for
      // the motion.
      if (e->GetActionStep() != ENEMY_STEP_RUN) return ANIM_RET_END;
      break;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;  // the run's end ends the state; the step enters it again
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::RUN2(int message, int) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The cut to whole degrees makes a dead zone: a difference of 100 units is 0.55 degrees and
      // becomes 0, which leaves the side to chance. At 8192 units the value is 45 and the offset
      // becomes 90.
      strafeAngle = static_cast<s32>(static_cast<f32>(e->GetRotationToPlayerDiff()->y) * kDegreesPerAngle);
      if (strafeAngle < 0) {
        strafeOffset = -90;
      } else if (strafeAngle > 0) {
        strafeOffset = 90;
      } else {
        strafeOffset = Rd(0, 1) == 1 ? -90 : 90;
      }
      RequestMotion(kMotionRun);
      StartRun();
      Sound(e, 4);
      break;
    case ANIM_MSG_FRAME: {
      ProcessRun();
      // Circling: the player held at the boss's side.
      const s32 aim = e->GetRotationToPlayer()->y - static_cast<s32>(static_cast<f32>(strafeOffset) * kAnglePerDegree);
      const s32 yaw = e->GetRotation()->y +
                      AngleCalculateDifference(aim, e->GetRotation()->y, e->PerformanceInt(EPF_TURN_SPEED));
      e->GetRotation()->y = EnemyWrapAngle(yaw);
      if (LastFrame()) {
        // At the end of a pass, a range below 2 stops the strafe outright; range 2 and longer
        // ranges each have odds of their own.
        const int range = e->CheckRange();
        if (range < 2) return ANIM_RET_END;
        if (e->ChanceF(range == 2 ? EC420_STOP_STRAFE_MIDDLE : EC420_STOP_STRAFE_FAR)) return ANIM_RET_END;
      }
      // Strafing does not steer around obstacles, so a wall in front ends it in the same frame.
      if (e->CheckBeInWall(e->GetPosition(), e->GetRotation(), nullptr, ANGLE_CROSS_FRONT)) return ANIM_RET_END;
      if (e->GetActionStep() != ENEMY_STEP_RUN2) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::RUNL(int message, int) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = 0;
      // The goal lies in a fixed rectangle of the stage, x from -45 to 45 and z from -95 to 15,
      // and does not depend on where the boss or the player stands.
      wanderPoint.x = Rdf(-45.0f, 45.0f);
      wanderPoint.y = 0.0f;
      wanderPoint.z = Rdf(-95.0f, 15.0f);
      RequestMotion(kMotionRun);
      StartRun();
      break;
    case ANIM_MSG_FRAME:
      ProcessRun();
      if (!flagA) {
        TurnToPoint(&wanderPoint);
        // Reaching the square around the point, or getting 20 units beyond the middle range from
        // the target, ends the steering. From then on the flag keeps the heading fixed, and the
        // single roll below is not repeated.
        if (TurnToPointCheck() || e->GetTargetDistance() >= e->PerformanceFloat(EC420_RANGE_MIDDLE) + 20.0f) {
          flagA = 1;
          // Usually it stops at the point; now and then it walks on to the end of the motion.
          if (Rd2(kWanderEndChance)) return ANIM_RET_END;
        }
      } else if (LastFrame()) {
        return ANIM_RET_END;
      }
      if (e->CheckBeInWall(e->GetPosition(), e->GetRotation(), nullptr, ANGLE_CROSS_FRONT)) return ANIM_RET_END;
      break;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::AVOID(int message, int param) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      // The avoid mark is set for the first part of the dodge and taken off at mark 5 of the
      // motion. The leave message clears it too, for a dodge that is cut short before the mark.
      e->SetAvoid(1);
      flagA = 0;
      int motion = kMotionDodge1;
      if (e->GetAvoidKind() == 2) {
        motion = kMotionDodge2;
      } else if (e->GetAvoidKind() == 3) {
        // A side step, away from a wall on that side.
        if (Rd(0, 1) == 1) {
          motion = e->CheckBeInWall(e->GetPosition(), e->GetRotation(), nullptr, ANGLE_CROSS_NEGATIVE)
                       ? kMotionDodgeRight
                       : kMotionDodgeLeft;
        } else {
          motion = e->CheckBeInWall(e->GetPosition(), e->GetRotation(), nullptr, ANGLE_CROSS_POSITIVE)
                       ? kMotionDodgeLeft
                       : kMotionDodgeRight;
        }
      }
      RequestMotion(motion);
      if (e->GetAvoidVoice()) {
        EnemyVoiceAdxRequest(kVoiceDodge, 0);
      } else {
        Sound(e, 5);
      }
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      e->TurnToPlayer(0);
      if (!flagA && ReachedMark(5)) {
        // A pending counter ends the dodge right here; without one the rest of the motion plays
        // on.
        e->SetAvoid(0);
        flagA = 1;
        if (e->GetCounterFlag()) return ANIM_RET_END;
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE: {
      e->SetAvoid(0);
      const int range = e->CheckRange();
      // The counter flag goes before the odds of the plain dodge. For a dodge of kind 1, a won
      // roll at range 0 or 1 gives attack kind 2, and at range 2 kind 0; anything further away
      // returns to normal.
      if (e->GetCounterFlag()) {
        Counter();
      } else if (e->GetAvoidKind() == 1 && range <= 2 && e->ChanceF(EC420_COUNTER_AFTER_DODGE1)) {
        e->SetActionStepAttack(ENEMY_STEP_ATTACK00, range < 2 ? 2 : 0);
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      return ANIM_RET_CONTINUE;
    }
    default: return CEnemyAnimationBase::AVOID(message, param);
  }
}

// ---- blows taken ----

int CEc420Animation::KNOCK_BACK(int message, int param) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      flagA = 0;
      RequestMotion(KnockBackMotion(e->GetDamageCross()));
      // Damage is closed so that the current blow does not count again. The frame message opens it
      // when the player goes on to another motion and the break-out roll fails, so the next blow
      // of a chain can land.
      e->SetDamageOk(0);
      DOUBLE(message);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      if (PlayerChangedMotion()) {
        // A won roll ends the state with damage still closed; the leave message opens it. The flag
        // tells that message to answer with a counter or a dodge instead of going back to normal.
        if (e->ChanceF(EC420_BREAK_OUT)) {
          flagA = 1;
          return ANIM_RET_END;
        }
        e->SetDamageOk(1);
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      if (!flagA) {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      } else if (e->ChanceF(EC420_ATTACK_AFTER_BREAK)) {
        Counter();
      } else {
        e->SetActionStepAvoid(0, ENEMY_STEP_AVOID, 3, 1);
      }
      DOUBLE(message);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::KNOCK_BACK(message, param);
  }
}

int CEc420Animation::KNOCK_FLY(int message, int param) {
  // DOUBLE goes before the base handler, so the attack's effect, guard and missing gravity are
  // already undone when the base starts the fall.
  DOUBLE(message);
  return CEnemyAnimationBase::KNOCK_FLY(message, param);
}

int CEc420Animation::PARALYZE(int message, int param) {
  DOUBLE(message);
  return CEnemyAnimationBase::PARALYZE(message, param);
}

// ---- the single attack ----

int CEc420Animation::ATTACK00(int message, int param) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      flagA = flagB = flagC = 0;
      guardDropped = 0;
      markIndex = 2;
      e->SetGravity(0);
      // Rolled once per attack, so the boss does not switch between its target and the player
      // while it aims.
      turnToTarget = static_cast<s8>(Rd2(e->PerformanceInt(EC420_TURN_TO_TARGET)));
      // The code must be taken before the branches clear the counter flag. A pending counter gives
      // 100 for a kind other than 0 and 10 for kind 0, so a counter of kind 1 uses the counter
      // motion, not the second swing.
      counterCode = e->GetCounterFlag() ? (e->GetAttackKind() != 0 ? 100 : 10) : 0;
      if (e->GetAttackKind() == 2 || counterCode == 100) {
        RequestMotion(kMotionCounter);
        effect = RequestEffect(e, kEffectCounter);
        e->SetCounterFlag(0);
        e->SetDefend(kGuardFront);
        Sound(e, 7);
      } else if (e->GetAttackKind() == 0 || counterCode == 10) {
        RequestMotion(kMotionSwing0);
        effect = RequestEffect(e, kEffectSwing0);
        e->SetCounterFlag(0);
        e->SetDefend(kGuardFront);
        Sound(e, 7);
      } else {
        RequestMotion(kMotionSwing1);
        effect = RequestEffect(e, kEffectSwing1);
        // This branch is reached with kind 1 and no counter pending, so there is no flag to clear.
        // It also sets no front guard, unlike the other two.
        Sound(e, 8);
      }
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME: {
      // The boss keeps turning until mark 0. From there its heading is fixed, and the blow's sound
      // plays once.
      if (!ReachedMark(0)) {
        if (turnToTarget) {
          e->TurnToTarget(0);
        } else {
          e->TurnToPlayer(0);
        }
      } else if (!flagA) {
        if (e->GetAttackKind() != 0) {
          Sound(e, 0);
        } else {
          SoundRequestEnemy(kSoundSwing, e, 0);
        }
        flagA = 1;
      }
      // The swing sounds at marks 2 to 5; an unset mark ends them.
      if (!flagC) {
        // With marks 2 and 3 set and mark 4 at zero, the sounds are 108 and 109, and then the flag
        // closes the search. One mark is handled per frame, because the index moves on after its
        // sound.
        if (markIndex > 5 || GetMotion()->mark[markIndex] == 0) {
          flagC = 1;
        } else if (ReachedMark(markIndex)) {
          SoundRequestEnemy(markIndex % 2 == 0 ? kSoundMarkEven : kSoundMarkOdd, e, 0);
          if (++markIndex > 5) flagC = 1;
        }
      }
      // The blow can land between marks 0 and 1. Two neighbouring attack rows are tried, the
      // second just when the first misses, and the flag limits the swing to one hit.
      if (!flagB && ReachedMark(0) && !ReachedMark(1)) {
        const SMotionData* row = GetMotion();
        KdPoint at = *e->GetPosition();
        if (e->CheckHitToPlayer(row->power, row->attack, &at, e->GetObject()) ||
            e->CheckHitToPlayer(row->power, row->attack + 1, &at, e->GetObject()))
          flagB = 1;
      }
      if (!guardDropped && ReachedMark(1)) {
        e->SetDefend(0);
        guardDropped = 1;
      }
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetDefend(0);
      e->SetGravity(1);
      // The step was set to normal above; a won roll replaces it with the lost step when the
      // target was not the player.
      if (e->GetAttackTarget() != GetStagePlayer() && Rd2(e->PerformanceInt(EC420_LOST_AFTER_ATTACK))) {
        e->SetActionStep(ENEMY_STEP_LOST);
        EnemyVoiceAdxRequest(kVoiceLost, 0);
      }
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::ATTACK00(message, param);
  }
}

// ---- the joint attack ----

int CEc420Animation::ATTACK01(int message, int) {
  CEc420* e = owner;
  CEc42010* pair = e->GetShared();
  KdScale* scale = e->GetScale();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDamageOk(0);
      e->SetLockOk(0);
      flagA = 0;
      // From 3 up the shared ready value counts the stages of the joint attack: 3 here, 4 on
      // leaving, 5 on entering ATTACK04, 7 and 8 on leaving ATTACK04 and ATTACK02, and 0 when it
      // is over. Setting it to 0 in between abandons the attack.
      pair->SetReady(3);
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      EnemyVoiceAdxRequest(kVoiceVanish, 0);
      SoundRequestEnemy(kSoundVanish, e, 0);
      break;
    case ANIM_MSG_FRAME:
      if (flagA == 0) {
        // Fading and shrinking into a thin column.
        const f32 a = e->GetShadowAlpha() - kFadeRate;
        scale->x = std::max(scale->x - kFadeRate, 0.0f);
        scale->z = std::max(scale->z - kFadeRate, 0.0f);
        scale->y += kFadeRate;
        e->SetShadowAlpha(std::max(a, 0.0f));
        e->SetConstantMaterialColorA(e->GetShadowAlpha());
        if (a < 0.0f) {
          e->SetDraw(0);
          flagA = 1;
        }
      } else if (flagA == 1) {
        // In front of the partner, facing as it does.
        KdVector ahead{0.0f, 0.0f, kReappearAhead, 0.0f};
        KdVector turned;
        MatrixApplyVector(&turned, pair->GetSAng(), &ahead);
        const KdPoint* s = pair->GetSPos();
        *e->GetPosition() = KdPoint{s->x + turned.x, turned.y, s->z + turned.z, 1.0f};
        *e->GetRotation() = *pair->GetSAng();
        e->SetDraw(1);
        flagA = 2;
      } else {
        const f32 a = e->GetShadowAlpha() + kFadeRate;
        scale->x = std::min(scale->x + kFadeRate, 1.0f);
        scale->z = std::min(scale->z + kFadeRate, 1.0f);
        scale->y = std::max(scale->y - kFadeRate, 1.0f);
        e->SetShadowAlpha(a);
        e->SetConstantMaterialColorA(a);
        if (a > 1.0f) return ANIM_RET_END;
      }
      break;
    // The fade and not the motion decides when this state ends, so the end of the motion must
    // hold.
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      SoundRequestEnemy(kSoundReappear, e, 0);
      e->SetShadowAlpha(1.0f);
      e->SetLockOk(1);
      *scale = KdScale{1.0f, 1.0f, 1.0f};
      e->SetConstantMaterial(0);
      e->SetConstantMaterialAlpha(0);
      e->SetDamageOk(1);
      e->SetCollisionEnable(COL_DATA_ALL);
      // If the ready value was cleared during the fade, the attack is off and the boss simply goes
      // on from its new place.
      if (pair->GetReady() != 0) {
        pair->SetReady(4);
        e->SetActionStep(kStepAttack04);
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::ATTACK04(int message, int) {
  CEc420* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = flagB = flagC = 0;
      RequestMotion(kMotionIdle);
      pair->SetReady(5);
      e->SetGravity(0);
      RequestEnesetCheckIn(2, -1);
      break;
    case ANIM_MSG_FRAME:
      // The boss waits in its idle pose until the shared value reaches 6, and the flag keeps the
      // jump from being requested again in later frames.
      if (pair->GetReady() == 6 && !flagA) {
        RequestMotion(kMotionJumpOn);
        flagA = 1;
      }
      if (GetMotionId() == kMotionJumpOn) {
        if (!flagB && ReachedMark(0)) {
          SoundRequestEnemy(kSoundMarkEven, e, 0);
          flagB = 1;
        }
        if (!flagC && ReachedMark(1)) {
          SoundRequestEnemy(kSoundMarkOdd, e, 0);
          flagC = 1;
        }
      }
      if (pair->GetReady() == 0 || pair->GetSDamage()) {
        DropJointAttack();
        return ANIM_RET_END;
      }
      break;
    case ANIM_MSG_LEAVE:
      // Gravity stays off when the attack goes on, because ATTACK02 hangs the boss on the partner;
      // it comes back just when the attack was dropped.
      if (pair->GetReady() != 0) {
        pair->SetReady(7);
        e->SetActionStep(kStepAttack02);
      } else {
        e->SetGravity(1);
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::ATTACK02(int message, int) {
  CEc420* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = 0;
      e->SetGravity(0);
      RequestMotion(kMotionCarried);
      e->SetCollisionEnableObject();
      break;
    case ANIM_MSG_FRAME:
      // On the partner's hand.
      e->GetPosition()->x = pair->GetSPos()->x;
      e->GetPosition()->z = pair->GetSPos()->z;
      *e->GetRotation() = *pair->GetSAng();
      // The count rises just in frames where the partner's search value is set, so the throw comes
      // at the 31st such frame and not 31 frames after the catch.
      if (pair->GetSSearch() && ++flagA >= kCarriedFrames) return ANIM_RET_END;
      if (pair->GetReady() == 0 || pair->GetSDamage()) {
        DropJointAttack();
        return ANIM_RET_END;
      }
      break;
    case ANIM_MSG_LEAVE:
      if (pair->GetReady() != 0) {
        e->SetActionStep(kStepAttack03);
        pair->SetReady(8);
      } else {
        e->SetGravity(1);
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Called once, at the end of the throwing motion. With a planned distance of 50 and a straight
// share of 30 percent, homing lasts down to 35: the boss turns at 50, 46.5, 43, 39.5 and 36 and
// flies straight from 32.5. If the player is no further than the plan, their distance is used and
// homing lasts until the distance is spent.
void CEc420Animation::StartFlight() {
  CEc420* e = owner;
  flightStep = KdVector{0.0f, 0.0f, kFlightStep, 0.0f};
  const f32 planned = e->PerformanceFloat(EC420_FLIGHT_DISTANCE);
  const f32 toPlayer = e->GetDistanceToPlayer();
  if (planned < toPlayer) {
    flightLeft = planned;
    homingUntil = flightLeft - flightLeft / 100.0f * e->PerformanceFloat(EC420_FLIGHT_STRAIGHT);
  } else {
    flightLeft = toPlayer;
    homingUntil = 0.0f;
  }
  flying = 1;
}

int CEc420Animation::ATTACK03(int message, int) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = flagB = flagC = 0;
      flying = 0;
      RequestMotion(kMotionThrown);
      effect = RequestEffect(e, kEffectThrown);
      break;
    case ANIM_MSG_FRAME: {
      // In this motion mark 1 comes before mark 0, the reverse of ATTACK00. The time between them
      // is for aiming at the player.
      if (ReachedMark(1) && !ReachedMark(0)) {
        e->TurnToPlayer(0);
        if (!flagA) {
          Sound(e, 2);
          Sound(e, 6);
          flagA = 1;
        }
      }
      if (!flagB && ReachedMark(0)) {
        Sound(e, 3);
        flagB = 1;
      }
      if (!flagC && ReachedMark(3)) {
        EnemyVoiceAdxRequest(kVoiceFlight, 0);
        e->SetDefend(kGuardAll);
        flagC = 1;
      }
      if (ReachedMark(0)) {
        const SMotionData* row = GetMotion();
        // Hitting the player ends the flight at once. The enemy check below has no such effect, so
        // the boss flies on through other enemies.
        if (e->CheckHitToPlayerS(kFlightNode, row->power, row->attack)) {
          StopEffect0(&effect);
          return ANIM_RET_END;
        }
        e->CheckHitToEnemyS(kFlightNode, row->power, row->attack);
      }
      if (!flying) break;
      KdPoint* p = e->GetPosition();
      KdRotation* r = e->GetRotation();
      if (CheckBeInWallA(p, r, ANGLE_CROSS_FRONT) || CheckBeInWallA(p, r, ANGLE_CROSS_POSITIVE) ||
          CheckBeInWallA(p, r, ANGLE_CROSS_NEGATIVE))
        return ANIM_RET_END;
      // Homing first, straight for the last part.
      if (flightLeft >= homingUntil) e->TurnToPlayer(0);
      // The step is a forward vector turned by the current rotation, so a turn made just above
      // already bends this frame's move.
      KdVector v;
      MatrixApplyVector(&v, r, &flightStep);
      *p = KdPoint{p->x + v.x, p->y + v.y, p->z + v.z, 1.0f};
      // The test follows the move, so the flight goes a little beyond its distance: from 50 it
      // makes 16 steps of 3.5, or 56 units.
      if (flightLeft < 0.0f) return ANIM_RET_END;
      flightLeft -= kFlightStep;
      break;
    }
    case ANIM_MSG_MOTION_END:
      // The last frame of the motion is kept for the whole flight; the guard stops a further
      // motion end from resetting the distance.
      if (!flying) StartFlight();
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      // Each end of the flight, by hit, wall or distance, passes through here. Gravity is still
      // off and is left for LANDING to restore.
      e->GetShared()->SetReady(0);
      e->SetDefend(0);
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_LANDING);
      StopEffect0(&effect);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::LANDING(int message, int) {
  CEc420* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = 0;
      RequestMotion(kMotionLanding);
      e->AddVel(0.0f, 0.0f, -1.0f);
      break;
    case ANIM_MSG_FRAME:
      if (!flagA && ReachedMark(0)) {
        Sound(e, 1);
        // Gravity returns at the mark; the leave message sets it again in case the state ends
        // before the mark.
        e->SetGravity(1);
        flagA = 1;
      }
      break;
    case ANIM_MSG_LEAVE:
      e->GetShared()->SetReady(0);
      e->SetJoinTimer(0);
      e->SetGravity(1);
      e->SetActionStep(ENEMY_STEP_RUNL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- win pose and death ----

int CEc420Animation::JUMP(int message, int) {
  CEc420* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      // flagA means the pose has frozen, flagB that the partner need not be waited for, and flagC
      // that the end of the motion was handled. Without a living partner flagB is set at once.
      flagA = flagB = flagC = 0;
      e->TurnToPlayer(1);
      RequestMotion(kMotionWin);
      if (PartnerState() != EC42010_ALIVE) {
        EnemyVoiceAdxRequest(kVoiceWinAlone, 0);
        flagB = 1;
      } else {
        EnemyVoiceAdxRequest(kVoiceWinPair, 0);
      }
      e->SetEndWinAction(0);
      break;
    case ANIM_MSG_FRAME:
      if (!flagA) break;
      // The partner's pose must have frozen, unless it is gone.
      if (!flagB && PartnerState() == EC42010_ALIVE && pair->GetSWin()) flagB = 1;
      // The end of the win action is reported once, when the pose is frozen, the partner is
      // settled and the voice track is no longer in status 3. Clearing flagA stops further
      // reports.
      if (flagB && GetAdxTrackStatus(kVoiceTrack) != 3) {
        e->SetEndWinAction(1);
        flagA = 0;
      }
      break;
    case ANIM_MSG_MOTION_END:
      if (!flagC) {
        flagC = 1;
        flagA = 1;
        e->SetMotionSpeed(0.0f);
      }
      return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc420Animation::DEAD_START(int message, int param) {
  if (message == ANIM_MSG_ENTER) {
    // Death can come in the middle of an attack that runs without gravity and with an effect, so
    // both are put right before the base handler starts.
    owner->SetGravity(1);
    StopEffect0(&effect);
  }
  return CEnemyAnimationBase::DEAD_START(message, param);
}

u32 CEc420Animation::DeadVoice() const {
  // The partner matters just when this boss was itself marked as be-killed; the pair voice needs
  // the same mark on both.
  if (!owner->GetBeKilled()) return kVoiceDead;
  return PartnerState() == EC42010_DEAD_BE_KILLED ? kVoiceDeadPair : kVoiceDeadBeKilled;
}
