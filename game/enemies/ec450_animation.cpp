// The sword boss's animation states: the idle choice, the taunt, the runs, the avoid steps, the
// leap, the come-back flight, the knock-back bookkeeping, the four attacks, the win pose and death.
#include <cmath>

#include "game/enemies/ec450.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"

namespace {

// Byte offsets of the class words the states read.
enum : u32 {
  kKnockAvoid = 128,
  kLostChance = 132,
  kCrowdLimit = 136,
  kCallOnAppear = 152,
  kSwordTurnFrames = 156,
  kIdleAttackNear = 160,
  kIdleAttackMiddle = 164,
  kIdleLeapFar = 168,
  kIdleRunMiddle = 172,
  kIdleRunFar = 176,
  kStepBackNear = 180,
  kStepSideNear = 184,
  kStepForwardMiddle = 188,
  kStepSideMiddle = 192,
  kStepForwardFar = 196,
  kLeapUp = 212,
  kLeapForward = 216,
  kAvoidTurnFrames = 264,
  kAttackAfterAvoid = 268,  // near, middle, other: 3 x f32
};

enum : u32 {
  kVoiceAppearA = 1008300,
  kVoiceAppearB = 1008310,
  kVoiceTauntHigh = 1008500,
  kVoiceTauntMid = 1008510,
  kVoiceTauntLow = 1008520,
  kVoiceLost = 1008530,
  kVoiceComeBackA = 1008540,
  kVoiceComeBackB = 1008550,
  kVoiceLeap = 1008050,
  kVoiceFollowUp = 1008060,
  kVoiceStrike = 1008070,
  kVoiceWinLow = 1008400,
  kVoiceWinHigh = 1008410,
  kVoiceDeadBeKilled = 1008200,
  kVoiceDead = 1008210,
};

enum : u32 {
  kEffectAura = 1000020,
  kEffectSwing = 1000300,
  kEffectLeap = 1000310,
  kEffectHeavy = 1000330,
  kEffectLight = 1000340,
  kEffectBody = 1000090,
  kEffectDead = 1000920,
};

// Rows of the game's sound table.
enum : int { kRowLeap = 108, kRowLand = 109, kRowSwing = 158, kRowSlash = 159, kRowImpact = 160 };

enum : int {
  kRowIdle = 0,
  kRowAttack03 = 2,
  kRowRun2 = 4,
  kRowJump = 10,
  kRowSwordSwing = 14,
  kRowSwordHeavy = 15,
  kRowStrikeHeavy = 16,
  kRowStrikeLight = 17,
  kRowDead = 36,
  kRowTaunt = 37,
  kRowWin = 38,
  kRowComeBackLand = 39,
  kRowComeBack = 40,
};
// Avoid rows by direction: forward, back, the two sides.
constexpr int kAvoidRows[4] = {19, 22, 20, 21};
// Knock-back rows by the side of the blow (front, back, negative, positive).
constexpr int kKnockRows[4] = {24, 27, 25, 26};

// One past the four directions: no direction chosen, so AvoidEnter rolls for one.
constexpr int kNoDir = 4;
constexpr int kKnockQuickFrames = 60;
constexpr int kKnockDamageFrames = 15;
constexpr f32 kKnockLift = 1.4f;
constexpr s16 kShakeFrames = 12;
constexpr f32 kShakeAmplitude = 2.0f;
constexpr int kShakeStep = 16384;
constexpr f32 kRiseSpeed = 0.5f;
constexpr f32 kGlideSpeed = 2.0f;
constexpr f32 kRiseSoundHeight = -30.0f;
constexpr f32 kRiseTop = 2.0f;
// Angle units per degree, 65536 / 360. A quarter turn of 90 degrees becomes 16383 after
// truncation.
constexpr f32 kDegree = 182.044f;

// A float word taken as an integer; a value no integer holds counts as 0.
int AsInt(f32 v) { return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? static_cast<int>(v) : 0; }

void Shake() { camMngRequestSwingV(kShakeFrames, kShakeAmplitude, kShakeStep); }
void Voice(u32 id) { EnemyVoiceAdxRequest(id, 0); }

}  // namespace

CEc450Animation::CEc450Animation(CEc450* boss, SMotionData* table) : CEnemyAnimationBase(boss, table), owner(boss) {}

// Hands the frame and motion to the boss before the base runs, because CEc450::Damage selects the
// guard window from them.
void CEc450Animation::Prosess() {
  owner->motionFrame = GetFrameMotion();
  owner->motionId = GetMotionId();
  CEnemyAnimationBase::Prosess();
}

// The record indexes the boss's own sound table directly and has to be below EC450_SOUND_NUM.
void CEc450Animation::PlayRecord(int record) { SoundRequestEnemy(&_Ec450SoundData[static_cast<size_t>(record)], owner, 0); }

// Plays a sound the first time the mark is found reached. The flag belongs to the caller, and a
// state has to zero it on ENTER or the sound stays silent the next time.
void CEc450Animation::SoundOnce(s32* done, int mark, int row) {
  if (*done || !ReachedMark(mark)) return;
  *done = 1;
  SoundRequestEnemy(row, owner, 0);
}

// Tells whether a win is waiting to be shown. With accept set it also moves winState to 2, on
// which Main sets the win pose; with 0 it just asks. After acceptance it returns 0 again.
int CEc450Animation::_win_accept_check(int accept) {
  if (owner->winState != 1) return 0;
  if (accept) owner->winState = 2;
  return 1;
}

// Gives up the fight for action 15 when the roll succeeds and the attack target is not the stage
// player. On 1 the action is already set, so callers must not follow it with action 6.
int CEc450Animation::_check_pc_lost() {
  if (!Rd2(owner->PerformanceInt(kLostChance))) return 0;
  if (owner->GetAttackTarget() == GetStagePlayer()) return 0;
  Voice(kVoiceLost);
  owner->SetActStep(15, 0);
  return 1;
}

// Without gravity, hits and collision the boss can rise from below the stage. comeBackEnd has to
// undo this before normal play goes on.
void CEc450Animation::comeBackStart() {
  owner->SetGravity(0);
  owner->SetHitOk(0);
  owner->SetCollision(0);
}

void CEc450Animation::comeBackEnd() {
  owner->SetGravity(1);
  owner->SetHitOk(1);
  owner->SetCollision(1);
}

// ---- appearing, idling, taunting ----

int CEc450Animation::APPEAR(int message, int param) {
  const int answer = CEnemyAnimationBase::APPEAR(message, param);
  if (message == ANIM_MSG_ENTER) {
    Voice(Rd(0, 1) == 1 ? kVoiceAppearA : kVoiceAppearB);
    RequestEffect(owner, kEffectAura, 0);
    // Requested through a slot so that DEAD can stop it later; the aura's handle is not kept.
    owner->AttackEffectRequest(kEffectBody);
  } else if (message == ANIM_MSG_LEAVE) {
    owner->SetCollisionEnableAttack();
    // A record word other than 0 asks for switch 2 as soon as the boss has appeared, apart from
    // the timer in Main.
    if (owner->PerformanceInt(kCallOnAppear) != 0) RequestEnesetCheckIn(2, -1);
  }
  return answer;
}

int CEc450Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) _requestMotion(kRowIdle);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  owner->TurnToTarget(0);
  // Until this check passes the boss just keeps turning to its target and chooses nothing.
  if (!obAdxEndCheckEnemy()) return ANIM_RET_CONTINUE;
  IdleChoice();
  // Placed after IdleChoice, so a due taunt replaces the action chosen there. The direction is
  // dropped as well, or a later avoid step would pick it up. Leaving -1 keeps the taunt from being
  // chosen again on the next pass.
  if (owner->tauntState == -1 && owner->tauntDelay <= 0) {
    owner->SetActStep(9, 0);
    owner->avoidDir = kNoDir;
    owner->tauntState = 0;
    return ANIM_RET_END;
  }
  _win_accept_check(1);
  return ANIM_RET_CONTINUE;
}

// Tries an attack first, then a move that depends on the range. SetActStep applies runs and leaps
// at once, while step directions are collected in avoidDir and become action 11 at the end.
void CEc450Animation::IdleChoice() {
  CEc450* e = owner;
  auto p = [e](u32 offset) { return e->PerformanceInt(offset); };
  auto chance = [](s32 n) { return Rd(0, n) == 0; };
  auto side = [] { return Rd(0, 1) == 1 ? 2 : 3; };
  int n = 0;
  if (e->playerInFront) n = e->CheckRangeState(1) ? p(kIdleAttackNear) : e->CheckRangeState(2) ? p(kIdleAttackMiddle) : 0;
  // A word of 0 means no attack roll here, unlike in SetActStep, where 0 means certain. A request
  // left by the last avoid step goes to AttackBranch without a roll and without the front test.
  if ((n != 0 && Rd(0, n) == 0) || e->attackAfterAvoid) {
    e->AttackBranch();
    return;
  }
  e->avoidDir = kNoDir;
  if (e->CheckRangeState(1)) {
    if (e->playerInFront) {
      if (chance(p(kStepBackNear))) e->avoidDir = 1;
      // Rolled after the step back, so a side step wins when both succeed.
      if (chance(p(kStepSideNear))) e->avoidDir = side();
    }
  } else if (e->CheckRangeState(2)) {
    // The run is tried first; the step rolls are made if it was refused and the player is in
    // front.
    if (!e->SetActStep(7, p(kIdleRunMiddle)) && e->playerInFront) {
      if (chance(p(kStepForwardMiddle))) e->avoidDir = 0;
      if (chance(p(kStepSideMiddle))) e->avoidDir = side();
    }
  } else if (!e->SetActStep(7, p(kIdleRunFar)) && e->playerInFront) {
    if (chance(p(kStepForwardFar))) e->avoidDir = 0;
    // A leap that was taken clears the direction, since the avoid step at the end would replace
    // it.
    if (e->SetActStep(4, p(kIdleLeapFar))) e->avoidDir = kNoDir;
    // In a crowd action 3 is rolled as well, and the direction is dropped even if that roll fails.
    if (e->liveEnemyCount >= p(kCrowdLimit)) {
      e->SetActStep(3, p(kIdleLeapFar));
      e->avoidDir = kNoDir;
    }
  }
  if (e->avoidDir != kNoDir) e->SetActStep(11, 0);
}

int CEc450Animation::IDLE2(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      e->tauntState = 1;
      e->TurnToTarget(0);
      _requestMotion(kRowTaunt);
      const s32 life = e->GetLife(), full = e->GetMaxHp();
      // With a full life of 900, 300 and more uses the high line, 90 to 299 the middle one and
      // less than 90 the low one.
      Voice(life >= full / 3 ? kVoiceTauntHigh : life >= full / 10 ? kVoiceTauntMid : kVoiceTauntLow);
      break;
    }
    case ANIM_MSG_FRAME: e->TurnToTarget(0); break;
    case ANIM_MSG_MOTION_END:
      e->SetActStep(6, 0);
      e->TurnToTarget(0);
      _win_accept_check(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- running ----

int CEc450Animation::RUN(int message, int param) {
  const int answer = CEnemyAnimationBase::RUN(message, param);
  // The stop check is made at mark 5 of the motion, and just while the base wants to go on.
  // RunStop has then already set the next action.
  if (message == ANIM_MSG_FRAME && answer == ANIM_RET_CONTINUE && ReachedMark(5) && owner->RunStop())
    return ANIM_RET_END;
  return answer;
}

int CEc450Animation::RUN2(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      stepCounter = 0;
      stepSide = Rd(0, 1) == 0 ? 1 : 0;
      _requestMotion(kRowRun2);
      break;
    case ANIM_MSG_FRAME:
      // The first four frames swing the boss to the side rolled on ENTER; after that it turns to
      // the player.
      if (stepCounter < 4) {
        ++stepCounter;
        const int turn = e->PerformanceInt(EPF_TURN_SPEED);
        e->GetRotation()->y = EnemyWrapAngle(e->GetRotation()->y + (stepSide ? turn : -turn));
      } else {
        e->TurnToPlayer(0);
        // The limit is rolled anew in each frame, so the run goes on up to a count of 18 and is
        // over by 34 at the latest.
        if (stepCounter < Rd(0, 16) + 18) {
          ++stepCounter;
        } else {
          return ANIM_RET_END;
        }
      }
      // Asks without accepting: ending the state leads to LEAVE, where the win is accepted.
      if (_win_accept_check(0)) return ANIM_RET_END;
      break;
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      e->SetActStep(6, 0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- avoiding ----

void CEc450Animation::AvoidEnter() {
  CEc450* e = owner;
  // Avoidance starts with the motion. AVOID takes it back at mark 0, or on LEAVE if that mark was
  // not reached.
  e->SetAvoid(1);
  avoidReleased = 0;
  soundDone = 0;
  e->TurnToTarget(0);
  SoundRequestEnemy(kRowLeap, e, 0);
  int dir = e->avoidDir;
  // Without a direction from IdleChoice a roll decides: 1 and 0 give the two sides, the rest a
  // step back in range state 1 and forward otherwise.
  if (dir == kNoDir) {
    const int r = Rd(0, 3);
    dir = r == 1 ? 2 : r == 0 ? 3 : e->CheckRangeState(1) ? 1 : 0;
  }
  // A side where the last move met a wall turns the step to the other side.
  const SColGroundState* g = e->GetGroundState();
  // The else keeps this to one swap, so with walls on both sides the direction does not flip back.
  if (dir == 2 && g->ground[SColGroundState::SIDE_A].found) {
    dir = 3;
  } else if (dir == 3 && g->ground[SColGroundState::SIDE_B].found) {
    dir = 2;
  }
  _requestMotion(kAvoidRows[dir & 3]);
  e->avoidDir = kNoDir;
  // Set by a knock-back that ended below height 0, and used up by this one step.
  if (e->avoidLift > 0.0f) {
    e->AddVel(0.0f, e->avoidLift, 0.0f);
    e->avoidLift = 0.0f;
  }
}

int CEc450Animation::AVOID(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: AvoidEnter(); break;
    case ANIM_MSG_FRAME: {
      if (!avoidReleased && ReachedMark(0)) {
        e->SetAvoid(0);
        avoidReleased = 1;
      }
      SoundOnce(&soundDone, 1, kRowLand);
      // A result of 0 means no turning during the step, and the test also protects the modulo
      // below.
      const int n = AsInt(e->PerformanceFloat(kAvoidTurnFrames));
      if (n != 0 && AsInt(GetFrameMotion()) % n == 0) e->TurnToTarget(0);
      break;
    }
    case ANIM_MSG_LEAVE: {
      _win_accept_check(1);
      e->SetActStep(6, 0);
      e->SetAvoid(0);
      // Picks one of three consecutive words: near at offset 268, middle at 272, other at 276.
      const u32 word = e->CheckRangeState(1) ? 0 : e->CheckRangeState(2) ? 1 : 2;
      const int n = AsInt(e->PerformanceFloat(kAttackAfterAvoid + 4 * word));
      // IdleChoice sees this flag and goes straight to AttackBranch, which clears it.
      if (n != 0 && Rd(0, n) == 0) e->attackAfterAvoid = 1;
      break;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- the leap and the come-back flight ----

int CEc450Animation::JUMP(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->jumpLaunched = 0;
      _requestMotion(kRowJump);
      SoundRequestEnemy(kRowLeap, e, 0);
      e->eventDone = 0;
      break;
    case ANIM_MSG_FRAME:
      // Landing is tested from the frame after take-off, so the ground the boss still stands on at
      // launch does not count as a landing.
      if (!e->jumpLaunched) {
        if (!ReachedMark(0)) break;
        if (!e->eventDone) {
          SoundRequestEnemy(kRowLeap, e, 0);
          e->eventDone = 1;
        }
        // The distance to the player is used directly as the forward speed, capped by the record:
        // 30 away with a cap of 5 gives 5.
        const f32 d = std::fmin(e->GetDistanceToPlayer(), e->PerformanceFloat(kLeapForward));
        e->AddVel(0.0f, e->PerformanceFloat(kLeapUp), d);
        e->jumpLaunched = 1;
      } else if (e->CheckLand()) {
        e->SetActStep(13, 0);
        return ANIM_RET_END;
      }
      break;
    case ANIM_MSG_MOTION_END:
      _win_accept_check(1);
      return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc450Animation::JUMP2(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      comeBackStart();
      comeBackStage = 0;
      e->phase = 0;
      _requestMotion(kRowComeBack);
      PlayRecord(0);
      const int angle = static_cast<int>(static_cast<f32>(Rd(0, 360)) * kDegree);
      const f32 radius = static_cast<f32>(Rd(10, 20));
      // The goal is a random point 10 to 20 from the arena centre. jumpVector holds this point
      // here, whereas ATTACK01 keeps a speed in it, so both states fill it on ENTER.
      obGetRoundPosY(&jumpVector, &e->arenaCentre, angle, radius);
      const KdPoint target{jumpVector.x, jumpVector.y, jumpVector.z, 1.0f};
      e->TurnToPos(&target);
      e->travelFrames = 0;
      break;
    }
    case ANIM_MSG_FRAME: ComeBackFrame(); break;
    case ANIM_MSG_MOTION_END: {
      const bool landing = e->phase >= 2;
      if (!landing && comeBackStage == 3) ++e->phase;
      comeBackEnd();
      _win_accept_check(1);
      e->SetActStep(6, 0);
      return landing ? ANIM_RET_CONTINUE : ANIM_RET_KEEP;
    }
    case ANIM_MSG_LEAVE:
      // Restores gravity, hits and collision even if the flight is broken off before its landing
      // motion.
      comeBackEnd();
      _win_accept_check(1);
      e->SetActStep(6, 0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Flies the boss back in phases: 0 rises and looks for ground, 1 glides to the goal, 2 starts the
// landing motion, 3 waits to turn gravity on. comeBackStage runs beside them, marking the rise
// sound (1), the glide (2) and the arrival (3).
void CEc450Animation::ComeBackFrame() {
  CEc450* e = owner;
  const KdPoint target{jumpVector.x, jumpVector.y, jumpVector.z, 1.0f};
  const f32 y = e->GetPosition()->y;
  // The boss hits with power 8 during the rise and the glide, but not while landing.
  if (e->phase < 2) e->CheckHitToPlayer2(8, 0, 0);
  switch (e->phase) {
    case 0:
      e->TurnToPos(&target);
      if (comeBackStage == 0 && y >= kRiseSoundHeight) {
        PlayRecord(1);
        comeBackStage = 1;
      }
      // Below this height the boss goes straight up, and collision stays off until it has passed
      // it.
      if (y < kRiseTop) {
        e->SetVel(0.0f, kRiseSpeed, 0.0f);
        break;
      }
      e->SetCollision(1);
      // Gliding to the goal starts once there is ground under the boss. Until then it moves ahead,
      // or climbs if a wall is in front.
      if (e->CheckUnderGrounds()) {
        jumpVector.y = 0.0f;
        const f32 dx = jumpVector.x - e->GetPosition()->x, dz = jumpVector.z - e->GetPosition()->z;
        // Frames needed at a glide speed of 2, plus one so that the count is at least 1: a
        // distance of 10 gives 6.
        e->travelFrames = static_cast<s32>(1.0f + std::sqrt(dx * dx + dz * dz) / 2.0f);
        e->SetVelY(kRiseSpeed);
        Voice(Rd(0, 1) == 1 ? kVoiceComeBackA : kVoiceComeBackB);
        comeBackStage = 2;
        e->phase = 1;
      } else if (e->GetGroundState()->ground[SColGroundState::FRONT].found) {
        e->SetVel(0.0f, kRiseSpeed, 0.0f);
      } else {
        e->SetVel(0.0f, 0.0f, kGlideSpeed);
      }
      break;
    case 1:
      e->TurnToPos(&target);
      if (comeBackStage != 3) {
        // Leaves the vertical speed from the rise in place, which SetVel would overwrite.
        e->SetVelXZ(0.0f, kGlideSpeed);
      } else {
        e->TurnToPlayer(0);
        e->SetVel(0.0f, 0.0f, 0.0f);
      }
      if (--e->travelFrames <= 0) comeBackStage = 3;
      // After arrival the boss hovers, facing the player, until the motion reaches mark 5.
      if (comeBackStage == 3 && ReachedMark(5)) e->phase = 2;
      break;
    case 2:
      _requestMotion(kRowComeBackLand);
      e->phase = 3;
      break;
    case 3:
      // Gravity returns at mark 0 of the landing motion, not at its start.
      if (ReachedMark(0)) e->SetGravity(1);
      break;
    default: break;
  }
}

// ---- knock-backs ----

int CEc450Animation::_knock_back_process(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      AdxTrackDelete(2);
      e->SetDamageOk(0);
      // Counts blows less than 60 frames apart. The first after a pause gives 0, a quick second 1
      // and a quick third 2, from which on the frame case no longer lifts the protection.
      e->knockCount = e->framesSinceKnock < kKnockQuickFrames ? e->knockCount + 1 : 0;
      e->framesSinceKnock = 0;
      break;
    case ANIM_MSG_FRAME:
      // From the second quick knock-back in a row the boss stays unhurt until the state ends.
      if (e->knockCount < 2 && !e->GetDamageOk() && GetAnimationCount() >= kKnockDamageFrames) e->SetDamageOk(1);
      break;
    case ANIM_MSG_LEAVE: {
      e->SetDamageOk(1);
      // Set first as the default; a successful avoid roll below replaces it.
      e->SetActionStep(ENEMY_STEP_NORMAL);
      const s32 avoid = e->PerformanceInt(kKnockAvoid);
      if (avoid != 0 && Rd2(avoid)) {
        // Below height 0 the avoid step gets an upward push, which AvoidEnter applies and clears.
        if (e->GetPosition()->y < 0.0f) e->avoidLift = kKnockLift;
        e->SetActionStep(ENEMY_STEP_AVOID);
      }
      _win_accept_check(1);
      break;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc450Animation::KNOCK_BACK(int message, int param) {
  if (message == ANIM_MSG_ENTER) _requestMotion(kKnockRows[owner->GetDamageCross() & 3]);
  return _knock_back_process(message, param);
}

int CEc450Animation::KNOCK_FLY(int message, int param) {
  const int answer = CEnemyAnimationBase::KNOCK_FLY(message, param);
  // Runs after the base state, so the action step it sets on LEAVE is the one that stands.
  _knock_back_process(message, param);
  return answer;
}

// ---- attacks ----

int CEc450Animation::ATTACK00(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->eventDone = 0;
      soundDone = 0;
      soundDone2 = 0;
      // Action 1 starts at 0 and so has one follow-up blow open; action 0 starts at 1 and has
      // none.
      chainCount = e->GetActionId() == 1 ? 0 : 1;
      turning = 1;
      _requestMotion(kRowSwordSwing);
      e->AttackEffectRequest(kEffectSwing);
      PlayRecord(11);
      break;
    case ANIM_MSG_FRAME: SwordAttackFrame(); break;
    case ANIM_MSG_MOTION_END:
      if (chainCount > 0) return ANIM_RET_CONTINUE;
      return e->GetAttackTarget() == GetStagePlayer() ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      e->AttackEffectStop(kEffectSwing);
      e->AttackEffectStop(kEffectLeap);
      // Action 6 is set just when the target was not given up, or it would replace action 15.
      if (!_check_pc_lost()) e->SetActStep(6, 0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Runs one swing or its follow-up: turning, sounds and the hit window, then the choice of a second
// blow. While turning is set the plain swing plays; the heavy follow-up clears it, which changes
// the sounds and splits the hit window.
void CEc450Animation::SwordAttackFrame() {
  CEc450* e = owner;
  const int n = e->PerformanceInt(kSwordTurnFrames);
  const f32 f = GetFrameMotion();
  if (turning && n != 0 && AsInt(f) % n == 0) e->TurnToTarget(0);
  if (turning) {
    SoundOnce(&soundDone, 3, kRowSwing);
    SoundOnce(&soundDone2, 4, kRowSwing);
  } else {
    SoundOnce(&soundDone, 4, kRowSlash);
  }
  if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) {
    // The heavy blow uses the motion's own attack up to mark 5, and after it power 1 with link 3
    // at node 24, shaking the camera once.
    if (turning || f <= GetMotionDataFrame(5)) {
      e->CheckHitToPlayer2(-1, -1, 0);
    } else {
      e->CheckHitToPlayer2(1, 3, 24);
      if (!e->eventDone) {
        Shake();
        e->eventDone = 1;
      }
    }
  }
  // A follow-up needs action 1, no earlier follow-up, mark 2 passed and no win waiting. The
  // waiting win is merely asked about here; LEAVE accepts it.
  if (_win_accept_check(0) || e->GetActionId() != 1 || chainCount != 0 || f <= GetMotionDataFrame(2)) return;
  if (Rd(0, 1) == 1) {
    _requestMotion(kRowSwordSwing);
    e->AttackEffectRequest(kEffectSwing);
  } else {
    _requestMotion(kRowSwordHeavy);
    e->AttackEffectRequest(kEffectLeap);
    turning = 0;
  }
  Voice(kVoiceFollowUp);
  // The new motion has its own sound marks, so both flags start over.
  soundDone = 0;
  soundDone2 = 0;
  ++chainCount;
}

// Sets up the speed added in each leap frame and its linear decay to 0. In range state 2, a
// distance of 12 over 10 frames gives 12 / 60 = 0.2 forward and 0.34 up, changing by -0.02 and
// -0.034 a frame. A maxDistance of 0 means no cap.
void CEc450Animation::_setJumpState(int frames, f32 extraUp, f32 maxDistance) {
  CEc450* e = owner;
  // Two marks within one frame would leave no frame to spread the leap over.
  const f32 n = static_cast<f32>(frames < 1 ? 1 : frames);
  f32 d = e->GetDistanceToPlayer();
  if (maxDistance != 0.0f) d = std::fmin(d, maxDistance);
  f32 up = 0.32f + extraUp;
  if (e->CheckRangeState(1)) {
    d /= 12.0f * n;
  } else if (e->CheckRangeState(2)) {
    d /= 6.0f * n;
    up += 0.02f;
  } else {
    d /= 6.0f * n;
    up += 0.04f;
  }
  // Extra lift for a height difference over 12. In a crowd HighCheck gives 4 instead, and the lift
  // is left out.
  if (e->HighCheck() == 3) up += 0.06f;
  d = std::fabs(d);
  jumpVector.Set(0.0f, up, d, 0.0f);
  jumpChange.Set(0.0f, -up / n, -d / n, 0.0f);
}

int CEc450Animation::ATTACK01(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->jumpLaunched = 0;
      e->eventDone = 0;
      e->phase = 0;
      soundDone = 0;
      e->TurnToTarget(1);
      _requestMotion(kRowSwordHeavy);
      e->AttackEffectRequest(kEffectLeap);
      Voice(kVoiceLeap);
      // The length of the push is the gap between marks 2 and 3, the same marks that
      // LeapingAttackFrame starts and ends it on.
      e->jumpFrames = AsInt(GetMotionDataFrame(3) - GetMotionDataFrame(2));
      _setJumpState(e->jumpFrames, 0.0f, 0.0f);
      break;
    case ANIM_MSG_FRAME: LeapingAttackFrame(); break;
    case ANIM_MSG_MOTION_END: e->SetGravity(1); break;
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      // The state may end between marks 3 and 4, where gravity is off, so it is restored here as
      // well.
      e->SetGravity(1);
      e->AttackEffectStop(kEffectLeap);
      e->SetActStep(6, 0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Moves through the leap by marks: wait for 2, push until 3, hang without gravity until 4, then
// fall. Sounds and hits are handled separately below, in whichever phase.
void CEc450Animation::LeapingAttackFrame() {
  CEc450* e = owner;
  switch (e->phase) {
    case 0:
      if (ReachedMark(2)) {
        SoundRequestEnemy(kRowLeap, e, 0);
        e->phase = 1;
      }
      break;
    case 1:
      // The current push is added before it decays, so the first frame gets the full value.
      e->AddVel(&jumpVector);
      CEc450::AddAccVector(&jumpVector, &jumpChange);
      if (ReachedMark(3)) {
        e->SetGravity(0);
        e->phase = 2;
      }
      break;
    case 2:
      if (ReachedMark(4)) {
        e->SetGravity(1);
        e->phase = 3;
      }
      break;
    default: break;
  }
  SoundOnce(&soundDone, 4, kRowSlash);
  const f32 f = GetFrameMotion();
  if (f < GetMotionDataFrame(0) || f > GetMotionDataFrame(1)) return;
  // Before mark 5 the motion's own attack hits. From then on it is power 6 with link 3 at node 24,
  // and the impact sound and shake come once.
  if (f < GetMotionDataFrame(5)) {
    e->CheckHitToPlayer2(-1, -1, 0);
    return;
  }
  e->CheckHitToPlayer2(6, 3, 24);
  if (!e->eventDone) {
    SoundRequestEnemy(kRowImpact, e, 0);
    Shake();
    e->eventDone = 1;
  }
}

int CEc450Animation::ATTACK02(int message, int) {
  CEc450* e = owner;
  // Actions 2 and 3 share this state, and 3 is the heavy form. The action id is read anew for each
  // message, but both effects use slot 3, so LEAVE stops the right one even if the id has changed
  // since ENTER.
  const bool heavy = e->GetActionId() == 3;
  switch (message) {
    case ANIM_MSG_ENTER:
      _requestMotion(heavy ? kRowStrikeHeavy : kRowStrikeLight);
      e->AttackEffectRequest(heavy ? kEffectHeavy : kEffectLight);
      PlayRecord(3);
      e->eventDone = 0;
      e->shakeDone = 0;
      soundDone = 0;
      break;
    case ANIM_MSG_FRAME: {
      if (!e->eventDone && ReachedMark(3)) {
        Voice(kVoiceStrike);
        e->eventDone = 1;
      }
      SoundOnce(&soundDone, 2, kRowImpact);
      if (!e->shakeDone && ReachedMark(0)) {
        // Set for the light form too, although just the heavy one shakes the camera.
        e->shakeDone = 1;
        if (heavy) Shake();
      }
      const f32 f = GetFrameMotion();
      if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) {
        if (heavy) {
          e->CheckHitToPlayer2(7, 2, 0);
        } else {
          e->CheckHitToPlayer2(-1, -1, 0);
        }
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      e->AttackEffectStop(heavy ? kEffectHeavy : kEffectLight);
      if (!_check_pc_lost()) e->SetActStep(6, 0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc450Animation::ATTACK03(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      soundDone = 0;
      _requestMotion(kRowAttack03);
      PlayRecord(9);
      RequestEffect(e, kEffectAura, 0);
      break;
    case ANIM_MSG_FRAME: {
      SoundOnce(&soundDone, 2, kRowSlash);
      const f32 f = GetFrameMotion();
      if (f >= GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) e->CheckHitToPlayer2(-1, -1, 0);
      break;
    }
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      e->SetActStep(6, 0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- the end of the fight ----

int CEc450Animation::WINPOSE(int message, int) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // With a full life of 900 the low line plays below 300.
      Voice(e->GetLife() < e->GetMaxHp() / 3 ? kVoiceWinLow : kVoiceWinHigh);
      _requestMotion(kRowWin);
      // The end of the win action is reported as 0 until this state is left, when it becomes 1.
      e->SetEndWinAction(0);
      break;
    case ANIM_MSG_FRAME: e->TurnToPlayer(0); break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetEndWinAction(1); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc450Animation::DEAD(int message, int param) {
  CEc450* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      soundDone = 0;
      _requestMotion(kRowDead);
      // Ends the body effect that has been running since APPEAR.
      e->AttackEffectStop(kEffectBody);
      RequestEffect(e, kEffectDead, 0);
      Voice(e->GetBeKilled() ? kVoiceDeadBeKilled : kVoiceDead);
      break;
    case ANIM_MSG_FRAME: SoundOnce(&soundDone, 0, kRowImpact); break;
    // The base handles just the end of the motion, and its answer decides how the state goes on.
    case ANIM_MSG_MOTION_END: return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_DEAD_WAIT); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}
