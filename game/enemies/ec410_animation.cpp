// The states of CEc410: the decisions of IDLE, the call gesture, the runs, the single throw, the
// boss's side of the joint attack (wait, catch, carry, spin, throw), the knock-back ending in a
// dodge to the nearest other move point, the win pose, the death and the wait for the partner.
#include "game/enemies/ec410.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// Motion rows.
enum : int {
  kMotionIdle = 0,
  kMotionCall = 1,
  kMotionStand = 2,
  kMotionRun = 4,
  kMotionThrow0 = 14,
  kMotionThrow1 = 15,
  kMotionCarry = 16,
  kMotionSpin = 17,
  kMotionThrowPartner = 18,
  kMotionAvoid = 22,
  kMotionCallLong = 36,
  kMotionCatch = 38,
  kMotionWin = 39,
  kMotionSpinTurning = 40,
};

constexpr u32 kEffectAppear = 1000090, kEffectAppearFlash = 1000020;
constexpr u32 kEffectThrow0 = 1000300, kEffectThrow1 = 1000310, kEffectThrowPartner = 1000320;
constexpr int kSoundAppear = 110;

constexpr u32 kVoiceCall = 1005520, kVoiceCallHurt = 1005500, kVoiceCallWeak = 1005510, kVoiceCallLong = 1005530;
constexpr u32 kVoiceCarry = 1005050;
constexpr u32 kVoiceWin = 1005410;
constexpr u32 kVoiceDeadPair = 1005200, kVoiceDead = 1005210;
constexpr s8 kVoiceTrack = 2;

// The body's hit while it backs off: offset from the boss, power row and attack link.
constexpr KdVector kAvoidHitOffset{0.0f, 2.0f, -3.0f, 0.0f};
constexpr int kAvoidPower = 6, kAvoidLink = 2;
constexpr int kHalfTurn = 65536;
// Each FrameCutCheck in these states takes this value, so changing it moves the end of the idle
// loop, the call, the throws, the catch and the spin turns together.
constexpr int kFrameCut = 2;

void Sound(CEc410* e, int record) { SoundRequestEnemy(&_Ec410SoundData[static_cast<size_t>(record)], e, 0); }

// Sorts the yaw difference to the player into one of four sides and accepts only the front one, so
// it is a coarse sector test and says nothing of distance.
bool PlayerInFront(const CEc410* e) { return AngleToCross(e->GetRotationToPlayerDiff()->y) == ANGLE_CROSS_FRONT; }

}  // namespace

CEc410Animation::CEc410Animation(CEc410* boss, SMotionData* table)
    : CEc42010Animation(boss, table, EC42010_WHO_410), owner(boss) {}

// Cancels the joint attack only between the boss's acknowledgement (2) and the catch (6). With
// ready at 3 it drops to 0 and sDamage goes to 1, which CEc420::MainOut consumes to restart its
// join timer. A mere request (1) stays up for IDLE to answer later, and from 6 on the partner is
// already caught, so the attack is left to run.
void CEc410Animation::AbortJointOnKnock() {
  CEc42010* pair = owner->GetShared();
  if (pair->GetReady() >= 2 && pair->GetReady() < 6) {
    pair->SetSDamage(1);
    pair->SetReady(0);
  }
}

// The rolls are separate ifs, so several can succeed in one call and the last step set is the one
// that counts. If none does, the step is still the NORMAL that IDLE came in with.
void CEc410Animation::Decide() {
  CEc410* e = owner;
  const int range = e->CheckRange();
  auto roll = [e](u32 chance) { return Rd2(e->PerformanceInt(chance)) != 0; };
  switch (range) {
    case 1:
      if (roll(EC410_NEAR_THROW1)) e->SetActionStepAttack(ENEMY_STEP_ATTACK00, 1);
      if (roll(EC410_NEAR_THROW0)) e->SetActionStepAttack(ENEMY_STEP_ATTACK00, 0);
      if (roll(EC410_NEAR_IDLE)) e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case 2:
      if (roll(EC410_MIDDLE_THROW0)) e->SetActionStepAttack(ENEMY_STEP_ATTACK00, 0);
      if (roll(EC410_MIDDLE_IDLE)) e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default:
      if (roll(EC410_FAR_RUN_POINT)) {
        e->SetActionStep(ENEMY_STEP_RUN);
        // RUN reads this flag for both its target and its end test. It must be set along with the
        // step; if both far rolls succeed, the run to the player wins.
        runToPlayer = 0;
      }
      if (roll(EC410_FAR_RUN_PLAYER)) {
        e->SetActionStep(ENEMY_STEP_RUN);
        runToPlayer = 1;
      }
      if (roll(EC410_FAR_IDLE)) e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
  }
  // IDLE compares this timer with EC410_DECISION_FRAMES, so clearing it puts a full interval
  // before the next decision.
  e->SetAttackTimer(0);
  // Tested after the range rolls, so the call gesture replaces whatever they chose. It needs the
  // player in front and at middle range or farther.
  if (e->GetCall() && roll(EC410_CALL_CHANCE) && PlayerInFront(e) && range >= 2) e->SetActionStep(ENEMY_STEP_IDLE2);
  // A decision to stay idle also starts a wait, and IDLE does not decide again while the wait flag
  // is up.
  if (e->GetActionStep() == ENEMY_STEP_NORMAL) e->SetWait();
}

// Idles between actions and answers the partner's request for a joint attack. A normal decision is
// possible only while no joint attack is pending, so the boss stays available once it has been
// asked.
int CEc410Animation::IDLE(int message, int param) {
  CEc410* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      // Requested only if another motion is playing, so coming back to idle does not restart a
      // loop already under way.
      if (GetMotionId() != kMotionIdle) RequestMotion(kMotionIdle);
      e->PushMoveSel();
      runToPlayer = 0;
      e->SetAttackTimer(0);
      e->SetBAngle(EC410_TURN_FAST);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      // The handshake: CEc420::MainOut raises 1 when its join timer runs out, the reply 2 lets
      // CEc420::Main start its part, and once ready is 3 or more this boss goes on to ATTACK01.
      // That path returns early, so no decision can overwrite the step.
      if (pair->GetReady() == 1) {
        pair->SetReady(2);
      } else if (pair->GetReady() >= 3) {
        e->SetActionStep(ENEMY_STEP_ATTACK01);
        return ANIM_RET_CONTINUE;
      }
      // Decisions fall only at the end of an idle loop, after both the wait and the decision
      // interval have passed.
      if (pair->GetReady() == 0 && e->FrameCutCheck(kFrameCut) && !e->GetWaitFlag() &&
          e->GetAttackTimer() >= e->PerformanceInt(EC410_DECISION_FRAMES))
        Decide();
      // Read after Decide, so a step chosen in this frame ends the state in this frame.
      const int answer = e->GetActionStep() != ENEMY_STEP_NORMAL ? ANIM_RET_END : ANIM_RET_CONTINUE;
      if (pair->GetReady() < 4) e->TurnToPlayer(0);
      e->CheckHitToPlayerAll(0);
      return answer;
    }
    // Called without an argument to drop the turn rate chosen on entry. The other states that set
    // their own rate do the same on leaving, otherwise it would carry over into the next state.
    case ANIM_MSG_LEAVE: e->SetBAngle(); return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::IDLE(message, param);
  }
}

// Plays one of two call gestures: the long one at far range, otherwise either by an even draw.
// flagA remembers which was picked, because only the long one has marks to follow.
int CEc410Animation::IDLE2(int message, int param) {
  CEc410* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = flagB = flagC = 0;
      if (e->CheckRange() == 3 || Rd(0, 1) == 1) {
        RequestMotion(kMotionCallLong);
        flagA = 1;
      } else {
        RequestMotion(kMotionCall);
        const s32 life = e->GetLife(), first = e->GetFirstHp();
        // Integer thirds and tenths of the first life pick the line. With a first life of 1000, 99
        // gives the weak voice, 100 to 332 the hurt one, and 333 or more the normal one.
        EnemyVoiceAdxRequest(life < first / 3 ? (life < first / 10 ? kVoiceCallWeak : kVoiceCallHurt) : kVoiceCall, 0);
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      const int answer = e->FrameCutCheck(kFrameCut) ? ANIM_RET_END : ANIM_RET_CONTINUE;
      if (flagA) {
        // The long call puts the string away for a moment.
        if (!flagB && ReachedMark(0)) {
          e->SetStringDraw(0);
          EnemyVoiceAdxRequest(kVoiceCallLong, 0);
          flagB = 1;
        }
        if (!flagC && ReachedMark(1)) {
          e->SetStringDraw(1);
          flagC = 1;
        }
      }
      e->CheckHitToPlayerAll(0);
      return answer;
    }
    case ANIM_MSG_LEAVE:
      // Repeated here because the state may be left between the two marks, which would keep the
      // string hidden.
      e->SetStringDraw(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCallInit();
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::IDLE2(message, param);
  }
}

// Runs to the player or to a move point, as runToPlayer says. The chase ends on reaching near
// range, the other run when TurnToPointCheck reports the point.
int CEc410Animation::RUN(int message, int param) {
  CEc410* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetMovePos(1, runToPlayer);
      RequestMotion(kMotionRun);
      StartRun();
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      ProcessRun();
      if (runToPlayer) {
        e->TurnToPlayer(0);
        return e->CheckRange() < 2 ? ANIM_RET_END : ANIM_RET_CONTINUE;
      }
      e->TurnToPoint(e->GetMovePos(), 0);
      return e->TurnToPointCheck() ? ANIM_RET_END : ANIM_RET_CONTINUE;
    // Goes through APPEAR rather than straight to NORMAL. Once the entrance is over, that state is
    // a short stand facing the player which itself leads back to NORMAL.
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_APPEAR); return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::RUN(message, param);
  }
}

// Serves two purposes, told apart by appeared: the entrance, once, and afterwards the stand that
// follows runs, dodges, knock-downs and broken joint attacks.
int CEc410Animation::APPEAR(int message, int param) {
  CEc410* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (!appeared) {
        // The handle is kept because the DEAD state stops this effect by it.
        appearEffect = RequestEffect(e, kEffectAppear);
        RequestEffectStay(e, kEffectAppearFlash, e->GetDrawMatrix());
        SoundRequestEnemy(kSoundAppear, e, 0);
        e->SetDraw(1);
        e->SetNextMotionDontLink();
      }
      e->PushMoveSel();
      // Brings the string back after states that hid it, such as the knock-back or a carry that
      // was broken off.
      e->SetStringDraw(1);
      if (GetMotionId() != kMotionStand) RequestMotion(kMotionStand);
      e->SetBAngle(EC410_TURN_FAST);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (!appeared) {
        e->SetWeightDraw(1);
      } else {
        e->TurnToPlayer(0);
      }
      e->CheckHitToPlayerAll(0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      // Collisions, lock-on and hits are switched on only when the entrance ends. appeared is set
      // here and not on entry, since the frame branch still has to tell the entrance from a later
      // stand.
      if (!appeared) {
        e->GetShared()->SetSWin(0);
        e->SetCollisionEnable(COL_DATA_ALL);
        e->SetLockOk(1);
        e->SetHitOk(1);
        appeared = 1;
      }
      e->SetBAngle();
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::APPEAR(message, param);
  }
}

int CEc410Animation::AVOID(int message, int param) {
  CEc410* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetNextMotionDontLink();
      RequestMotion(kMotionAvoid);
      e->SetMovePos(0, 0);
      Sound(e, 5);
      // The handle of this sound is kept so that leaving can stop it; without that it could play
      // on after the dodge.
      loopSound = SoundRequestEnemy(&_Ec410SoundData[3], e, 0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      // Backing toward the point, the body hits whatever is in the way.
      e->TurnToPoint(e->GetMovePos(), kHalfTurn);
      e->CheckHitToPlayerS(&kAvoidHitOffset, kAvoidPower, kAvoidLink);
      e->CheckHitToEnemyS(&kAvoidHitOffset, kAvoidPower, kAvoidLink);
      return e->TurnToPointCheck() ? ANIM_RET_END : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_APPEAR);
      SoundPlayStopEnemy(loopSound);
      loopSound = nullptr;
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::AVOID(message, param);
  }
}

// One throw in two kinds: the kind selects motion, effect and sounds. It is read again on each
// message, so it must not change while the attack runs.
int CEc410Animation::ATTACK00(int message, int param) {
  CEc410* e = owner;
  const bool kind1 = e->GetAttackKind() == 1;
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = flagB = 0;
      RequestMotion(kind1 ? kMotionThrow1 : kMotionThrow0);
      // Stored so that a knock-back, a fly, a paralysis or the death can cut the effect short with
      // StopEffect0.
      effect = RequestEffect(e, kind1 ? kEffectThrow1 : kEffectThrow0);
      e->SetBAngle(EC410_TURN_FAST);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      // Mark 0 is the moment of release: the sounds play once and, as flagA is now set, the boss
      // stops turning, so the player can step out of the line from here on.
      if (!flagA && ReachedMark(0)) {
        Sound(e, kind1 ? 2 : 1);
        Sound(e, kind1 ? 6 : 4);
        flagA = 1;
      }
      const int answer = e->FrameCutCheck(kFrameCut) ? ANIM_RET_END : ANIM_RET_CONTINUE;
      if (!flagA) e->TurnToPlayer(0);
      e->CheckHitToPlayerAll(1);
      return answer;
    }
    case ANIM_MSG_LEAVE:
      e->SetBAngle();
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::ATTACK00(message, param);
  }
}

// Waits in idle for the partner to arrive, then catches it. Only the shared ready value moves this
// state on; the end of a motion does not.
int CEc410Animation::ATTACK01(int message, int param) {
  CEc410* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      if (GetMotionId() != kMotionIdle) RequestMotion(kMotionIdle);
      e->SetBAngle(EC410_TURN_FAST);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      int answer = ANIM_RET_CONTINUE;
      if (GetMotionId() == kMotionIdle) {
        // The partner is in front: catch it at the end of this loop.
        if (pair->GetReady() == 5 && e->FrameCutCheck(kFrameCut)) RequestMotion(kMotionCatch);
      } else if (GetMotionId() == kMotionCatch && e->FrameCutCheck(kFrameCut)) {
        // Set when the catch motion is finished. From this value on a knock no longer cancels the
        // joint attack.
        pair->SetReady(6);
        answer = ANIM_RET_END;
      }
      // Ready falls to 0 when a knock aborts the attack or when CEc420 runs out of life. Without
      // this test the boss would wait for a partner that is not coming.
      if (pair->GetReady() == 0) answer = ANIM_RET_END;
      e->CheckHitToPlayerAll(0);
      return answer;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->SetBAngle();
      // Ready tells the two endings apart: nonzero goes on to the carry, 0 means aborted and
      // returns through APPEAR.
      e->SetActionStep(pair->GetReady() != 0 ? ENEMY_STEP_ATTACK02 : ENEMY_STEP_APPEAR);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::ATTACK01(message, param);
  }
}

// Holds the carry motion until ready reaches exactly 7, or 0 on an abort. The string stays hidden
// from here until ATTACK04 shows it again, or APPEAR after an abort.
int CEc410Animation::ATTACK02(int message, int param) {
  CEc410* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetStringDraw(0);
      RequestMotion(kMotionCarry);
      EnemyVoiceAdxRequest(kVoiceCarry, 0);
      e->SetBAngle(EC410_TURN_SLOW);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: return pair->GetReady() == 7 || pair->GetReady() == 0 ? ANIM_RET_END : ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->SetBAngle();
      e->SetActionStep(pair->GetReady() != 0 ? ENEMY_STEP_ATTACK03 : ENEMY_STEP_APPEAR);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::ATTACK02(message, param);
  }
}

// Spins with the partner while turning toward the player, and tells the partner through sSearch
// whether the player is in front. It ends at ready 8, or at 0 on an abort.
int CEc410Animation::ATTACK03(int message, int param) {
  CEc410* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetStringDraw(0);
      RequestMotion(kMotionSpin);
      lastYaw = e->GetRotation()->y;
      flagA = 0;
      e->SetBAngle(EC410_TURN_SLOW);
      pair->SetSSearch(0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      const int answer = pair->GetReady() == 8 || pair->GetReady() == 0 ? ANIM_RET_END : ANIM_RET_CONTINUE;
      e->TurnToPlayer(0);
      pair->SetSSearch(PlayerInFront(e) ? 1 : 0);
      // The end of a turn clears flagA, and the block below then requests the motion for the next
      // turn. As flagA is 0 on entry, the first frame goes through it too.
      if (e->FrameCutCheck(kFrameCut)) flagA = 0;
      if (!flagA) {
        // Each turn of the spin restarts, on the turning motion while the boss still turns.
        RequestMotion(e->GetRotation()->y != lastYaw ? kMotionSpinTurning : kMotionSpin);
        flagA = 1;
      }
      // Must come after the comparison above, which would otherwise find no difference.
      lastYaw = e->GetRotation()->y;
      return answer;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->SetBAngle();
      e->SetActionStep(pair->GetReady() != 0 ? ENEMY_STEP_ATTACK04 : ENEMY_STEP_APPEAR);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::ATTACK03(message, param);
  }
}

// Throws the partner and closes the joint attack. It runs to the end of its motion without looking
// at ready.
int CEc410Animation::ATTACK04(int message, int param) {
  CEc410* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionThrowPartner);
      effect = RequestEffect(e, kEffectThrowPartner);
      flagA = flagB = flagC = 0;
      e->SetBAngle(EC410_TURN_FAST);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      // The sound and the string come once, while the hit test repeats in each frame from mark 2
      // on.
      if (ReachedMark(2)) {
        if (!flagA) {
          Sound(e, 7);
          e->SetStringDraw(1);
          flagA = 1;
        }
        e->CheckHitToPlayerAll(1);
      }
      if (!flagB && ReachedMark(0)) {
        Sound(e, 8);
        Sound(e, 2);
        flagB = 1;
      }
      if (!flagC && e->FrameCutCheck(kFrameCut)) {
        flagC = 1;
        return ANIM_RET_END;
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      e->SetBAngle();
      // Frees the pair. CEc420 counts its join timer only while ready is 0, and IDLE decides only
      // then, so a value left here would stop both.
      e->GetShared()->SetReady(0);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::ATTACK04(message, param);
  }
}

// Breaks off what the boss was doing and keeps it from being damaged until the player can change
// motion. From then on it can be hit again and rolls in each frame for an early escape into AVOID.
int CEc410Animation::KNOCK_BACK(int message, int param) {
  CEc410* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      AbortJointOnKnock();
      e->SetNextMotionDontLink();
      RequestMotion(KnockBackMotion(e->GetDamageCross()));
      e->SetDamageOk(0);
      e->SetString2Draw(0);
      e->SetStringDraw(0);
      StopEffect0(&effect);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) {
        e->SetDamageOk(1);
        if (Rd2(e->PerformanceInt(EC410_BREAK_OUT_CHANCE))) return ANIM_RET_END;
      }
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_LEAVE:
      // Repeated because the state can end before the player's motion frees up, and the boss would
      // then stay undamageable.
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_AVOID);
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::KNOCK_BACK(message, param);
  }
}

// The base handles the fly itself and runs first, so the APPEAR step set on leaving replaces
// whatever step the base chose.
int CEc410Animation::KNOCK_FLY(int message, int param) {
  const int answer = CEnemyAnimationBase::KNOCK_FLY(message, param);
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&effect);
    AbortJointOnKnock();
  } else if (message == ANIM_MSG_LEAVE) {
    owner->SetActionStep(ENEMY_STEP_APPEAR);
  }
  return answer;
}

// The base supplies the answer; this only stops the throw effect and picks APPEAR as the next step
// once the paralysis count is below 1.
int CEc410Animation::PARALYZE(int message, int param) {
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  if (message == ANIM_MSG_ENTER) StopEffect0(&effect);
  if (message == ANIM_MSG_FRAME && owner->GetParaCount() < 1) owner->SetActionStep(ENEMY_STEP_APPEAR);
  return answer;
}

// The win pose in three stages, one flag each: wait for the current motion to end, play the pose
// and freeze it, then report the end of the win action. It returns CONTINUE or KEEP, so it does
// not end itself.
int CEc410Animation::RUN2(int message, int) {
  CEc410* e = owner;
  CEc42010* pair = e->GetShared();
  switch (message) {
    case ANIM_MSG_ENTER:
      flagA = flagB = flagC = 0;
      e->TurnToPlayer(1);
      pair->SetSWin(0);
      break;
    case ANIM_MSG_FRAME:
      if (!flagA) {
        if (!e->FrameCutCheck(kFrameCut)) break;
        // The motion under way has ended: the win pose.
        if (PartnerState() != EC42010_ALIVE) {
          EnemyVoiceAdxRequest(kVoiceWin, 0);
          e->SetEndWinAction(0);
        }
        RequestMotion(kMotionWin);
        flagA = 1;
      } else if (!flagB) {
        // Freezes the pose just before its end: a motion of 120 frames stops at 119 or later. sWin
        // is raised only after that.
        if (GetFrameMotion() < e->GetFrameMotionMax() - 1.0f) break;
        e->SetMotionSpeed(0.0f);
        pair->SetSWin(1);
        flagB = 1;
      } else if (!flagC && PartnerState() != EC42010_ALIVE && GetAdxTrackStatus(kVoiceTrack) != 3) {
        e->SetEndWinAction(1);
        flagC = 1;
      }
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc410Animation::DEAD_START(int message, int param) {
  if (message == ANIM_MSG_ENTER) {
    owner->SetStringDraw(0);
    StopEffect0(&effect);
  }
  return CEnemyAnimationBase::DEAD_START(message, param);
}

// The pair line needs GetBeKilled here and a partner recorded as exactly EC42010_DEAD. A partner
// marked DEAD_BE_KILLED, or already in FADE_WAIT, gives the ordinary line.
u32 CEc410Animation::DeadVoice() const {
  return owner->GetBeKilled() && PartnerState() == EC42010_DEAD ? kVoiceDeadPair : kVoiceDead;
}
