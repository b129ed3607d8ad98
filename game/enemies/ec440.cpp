// The warping fire boss: its reactions and timers, the choice of action by range, the attacks
// with their warp-away answer, the warp through the ground, the fall, the voices, and its fire shot.
#include "game/enemies/ec440.h"

#include "ee/rand.h"
#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Each place is tried with equal chance by the warp in JUMP. No place has both x and z at zero,
// and the warp needs that: it turns the boss toward the origin, and a place on the origin would
// give no direction.
const KdPoint e440_pos_tbl[EC440_WARP_PLACES] = {
    {0.0f, 0.0f, 60.0f, 1.0f},    {-60.0f, 15.0f, 60.0f, 1.0f}, {-60.0f, 38.0f, -60.0f, 1.0f},
    {0.0f, 0.0f, -60.0f, 1.0f},   {60.0f, 30.0f, -60.0f, 1.0f}, {60.0f, 40.0f, 60.0f, 1.0f},
};
// Turns a range state into a row of action weights: 1 and 2 use row 0, 3 and 4 use row 1. Range 0
// gives row 2, and the constructor loads weights for rows 0 and 1 only.
const s8 ec440_range2length[5] = {2, 0, 0, 1, 1};
// Indexed by the column of the weight table, so its order must match the order of the weights in
// the performance record.
const s8 ec440_action_step[EC440_ACTIONS] = {14, 15, 16, 9};
// One entry per shot of ATTACK00. A negative entry means the shot is fired without a sound, as
// with the second one.
const int ec440_shot_sound[EC440_SHOTS] = {22506, -1, 22508};

namespace {

// Performance record offsets.
enum : u32 {
  // The accessor must match the field: distances and speeds are read with Float, the warp delay,
  // shot interval, taunt delay and call interval with Half, and the rest with Word.
  kOffReactDistance = 56,
  kOffAvoidShot = 80,
  kOffAvoidSlash = 84,
  kOffJumpAttack = 88,
  kOffDefend = 96,
  kOffReverseSlash = 100,
  // Eight words of 4 bytes fill offsets 108 to 139, so the next field starts at 140.
  kOffWeights = 108,  // two rows of four
  kOffWarpDelay = 140,
  kOffFirstThink = 148,
  kOffThink = 152,
  kOffThinkAttack00 = 156,
  kOffThinkAttack01 = 160,
  kOffThinkAttack02 = 164,
  kOffShotInterval = 168,
  kOffTauntDelay = 172,
  kOffHomingFrames = 176,
  kOffCallInterval = 180,
  kOffStraightSpeed = 200,
  kOffHomingSpeed = 204,
};

constexpr s16 kCallInSet = 2;
constexpr s16 kWithdrawSet = 3;
constexpr s8 kVoiceTrack = 2;
constexpr int kShakeStep = 16384;
// Compared with the boss's y in ESCAPE: below this the fall ends in a warp back to one of the
// places, not in the normal step.
constexpr f32 kFallDepth = -5.0f;
constexpr f32 kBelowGround = -99.0f;
constexpr f32 kLowLifeShare = 0.3f;

// Motions.
enum : int {
  kMotionIdle = 0,
  kMotionAppear = 2,
  kMotionWarpOut = 3,
  kMotionFall = 9,
  kMotionFallLanding = 11,
  kMotionShots = 14,
  kMotionStrike = 15,
  kMotionHoming = 16,
  kMotionAvoid = 20,
  kMotionGuard = 23,
  kMotionCheer = 36,
  kMotionTaunt = 37,
  kMotionWarpIn = 38,
  kMotionDead = 39,
};
// Indexed by the damage direction, and the order is not that of the motion numbers: direction 1
// plays 27, direction 2 plays 25.
constexpr int kKnockBackMotion[4] = {24, 27, 25, 26};

// Effects: the character's own (relative ids) and plain ids.
enum : u32 {
  kEffectShots = 1000301,
  kEffectStrike = 1000310,
  kEffectHoming = 1000321,
  kEffectAvoid = 1000410,
  kEffectWarpIn = 1000660,
  kEffectVisible = 1000090,
  kEffectCheer = 1000700,
  kEffectDead = 1000920,
  kEffectWarpOut = 1440330,
  kEffectStraightShot = 1440300,
  kEffectHomingShot = 1440320,
  kEffectExplosion = 1440322,
  kEffectBurst = 1380372,
};

// Sounds and voices.
enum : int {
  kSoundWarpOut = 22500,
  kSoundStrike = 22505,
  kSoundHoming = 22507,
  kSoundReversal = 22509,
  kSoundLanding = 202,
  kSoundFallLanding = 46,
  kSoundDead = 134,
  kSoundBurst = 448,
  kSoundExplosion = 449,
  kSoundFlick1 = 122,
  kSoundFlick2 = 128,
};
enum : u32 {
  kVoiceAppear = 1007300,
  kVoiceHoming = 1007050,
  kVoiceKilled = 1007200,
  kVoiceDead = 1007210,
  kVoiceCheerLow = 1007400,
  kVoiceCheer = 1007410,
  kVoiceTaunt = 1007500,
  kVoiceWarpOut = 1007520,
  kVoiceWarpIn = 1007530,
};

// Warp timings.
constexpr s16 kWarpEffectFrame = 32;
constexpr s16 kWarpVanishFrame = 40;
constexpr s16 kWarpShowFrame = 4;
constexpr int kShotNode = 36;
constexpr int kHomingNode = 23;
constexpr int kWarpNode = 19;
constexpr int kStraightFrames = 150;
constexpr int kStraightPower = 0;
constexpr int kStrikePower = 1;
constexpr int kHomingPower = 2;
constexpr int kBurstPower = 3;
constexpr int kBurstSlot = 1;

constexpr EnemyCollisionRow kCollisions[] = {
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {4, COL_KIND_HIT, COL_DATA_WEAK},
    {5, COL_KIND_BODY, COL_DATA_BODY},
};

// The shot's own shapes.
constexpr int kFireShape = 7;
// Checked against the number of shapes in the owner's model data before use, since index 8 exists
// only when there are at least nine.
constexpr s16 kFireBurstShape = 8;

void Sound(int se, CTargetBase* at) { wSoundRequest(se, at->GetDistanceToPlayer()); }

bool Front(int yaw) { return AngleToCross(yaw) == ANGLE_CROSS_FRONT; }

// A voice line with a random variant: base + 10 x (rand mod n).
u32 VoiceOf(u32 base, int n) { return base + 10u * static_cast<u32>(ee::Rand() % n); }

}  // namespace

// ---- CEc440 ----

CEc440::CEc440(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // The animation's constructor reads the record and the life through this object and writes back
  // the taunt state, the taunt delay and the heading, so the base part must be complete by now.
  SetAnimation(new CEc440Animation(this, GetMotionTable()));
  _ec_gauge = CreateBossGauge(this, GetLife(), 0);
  CreateEnemyCollisions(this, data, kCollisions);
  _ec_callCountdown = Half(kOffCallInterval);
  _ec_callDue = 0;
  // Running sums kept per boss as ints: bosses do not share them, and large weights cannot wrap.
  for (int row = 0; row < 2; ++row) {
    // Row 1, column 2 is read at 108 + 16 + 8 = 132. The sum starts again at zero for each row, so
    // the rows are independent.
    s32 sum = 0;
    for (int i = 0; i < EC440_ACTIONS; ++i) {
      sum += Word(kOffWeights + 16u * static_cast<u32>(row) + 4u * static_cast<u32>(i));
      _ec_actionRate[row][i] = sum;
    }
  }
}

// The variant drawn here is added to both the avoid motion and the avoid effect id. With n at 2 at
// most, motions stay within 20 to 22, just below the guard motion 23.
void CEc440::SetActionStepAvoid(int n) {
  SetActionStep(ENEMY_STEP_AVOID);
  _ec_avoid = static_cast<s16>(Rd(0, n));
}

// Runs after the base update and corrects the step it left. A boss without ground under it goes to
// ESCAPE, and reactions to the player start only from the normal and knock-back steps on the
// ground. The JUMP step is left out of the ground test on purpose of its phases: the warp parks
// the boss far below the ground, where the test would break it off.
void CEc440::Main() {
  CEnemyBase::Main();
  switch (static_cast<int>(GetActionStep())) {
    // The step moves on to REMOVE right after the request and the items, so they are not made
    // again on the next frame.
    case ENEMY_STEP_KILLED:
      RequestEnesetCheckInWithdraw(kWithdrawSet);
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_AVOID:
    case ENEMY_STEP_ATTACK00:
    case ENEMY_STEP_ATTACK00 + 1:
    case ENEMY_STEP_ATTACK00 + 2:
    case ENEMY_STEP_KNOCK_FLY:
      if (!CheckLand()) SetActionStep(ENEMY_STEP_ESCAPE);
      break;
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_KNOCK_BACK:
      if (!CheckLand()) {
        SetActionStep(ENEMY_STEP_ESCAPE);
      } else {
        ReactToPlayer();
      }
      break;
    default: break;
  }
  if (_ec_gauge) _ec_gauge->SetBossHP(GetLife());
  // Taunt state: -1 counts the delay down, 0 is due, 1 is playing, 2 is done. IDLE takes it from 0
  // to 1 and, on its next entry, to 2; neither place starts another taunt after that.
  if (_ec_tauntState < 0 && --_ec_tauntDelay <= 0) _ec_tauntState = 0;
  // The countdown stands still while a call is due. IDLE clears the flag when it makes the
  // request, so calls do not pile up during a long attack.
  if (!_ec_callDue && --_ec_callCountdown <= 0) {
    _ec_callCountdown = Half(kOffCallInterval);
    _ec_callDue = 1;
  }
  // Clears the pitch each frame so that the body stays upright whatever turned it.
  GetRotation()->x = 0;
}

// One roll serves all the tests, so the rates overlap instead of adding up. With defend 30 and
// avoid-slash 60, a roll of 20 defends, 45 avoids and 60 does neither. If the angle test rules out
// the defence, the roll of 20 still passes the second test and avoids.
void CEc440::ReactToPlayer() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  const int r = Rd(1, 100);
  if (Front(GetRotationFromPlayerDiff()->y)) {
    if (player->GetJustSlash() && GetDistanceToPlayer() <= Float(kOffReactDistance)) {
      if (r <= Word(kOffDefend) && AngleToCross(GetRotationToPlayerDiff()->y) != ANGLE_CROSS_BACK) {
        SetActionStep(ENEMY_STEP_DEFEND);
        return;
      }
      if (r < Word(kOffAvoidSlash)) {
        SetActionStepAvoid(2);
        return;
      }
    } else if (player->GetJustShot() && r < Word(kOffAvoidShot)) {
      SetActionStepAvoid(1);
      return;
    }
  }
  // Reached only if no defence or avoidance was chosen. As the roll is the same, a player who
  // shoots while jumping meets this attack only if its rate is higher than the avoid-shot rate
  // that just failed.
  const int range = GetRangeState();
  if ((range == 1 || range == 2) && (player->GetJustJump() || player->GetJustLanding()) && r < Word(kOffJumpAttack))
    SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 2});
}

// A flicked BLOW1 is answered at once with the second attack step, without waiting for the think
// timer or the weights.
void CEc440::_callFunctionFlick(SPowerData* power, AngleCross) {
  if (power->attribute == ATTACK_ATTRI_BLOW1) SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 1});
}

void CEc440::_callFunctionFlickSound(SPowerData* power, AngleCross) {
  if (power->attribute == ATTACK_ATTRI_BLOW2) SoundRequestPlayer(kSoundFlick2, GetDistanceToPlayer(), 0);
  if (power->attribute == ATTACK_ATTRI_BLOW1) SoundRequestPlayer(kSoundFlick1, GetDistanceToPlayer(), 0);
}

// ---- CEc440Animation ----

CEc440Animation::CEc440Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc440*>(enemy)) {
  CEc440* e = _ec_owner;
  _ec_think = e->Word(kOffFirstThink);
  e->SetTauntState(-1);
  e->SetTauntDelay(e->Half(kOffTauntDelay));
  // Kept as the base for the low-life share in the cheer: with 1000 at the start, the low-life
  // voice is used at 300 or less.
  _ec_lifeAtStart = e->GetLife();
  e->GetRotation()->y = 32768;
}

void CEc440Animation::_voice(u32 id) { EnemyVoiceAdxRequest(id, 0); }

// Shared by the knock-back, knock-fly and paralyze steps on entry. Besides ending the attack's
// effect and voice it restarts the delay of the warp that answers damage, so each new hit puts
// that warp off again. The delay runs down only in IDLE.
void CEc440Animation::beDamaged() {
  StopEffect0(&_ec_attackEffect);
  AdxTrackDelete(kVoiceTrack);
  _ec_warpDelay = _ec_owner->Half(kOffWarpDelay);
  _ec_warpDue = 0;
}

// Returns 1 when the running attack must give way to the warp; the caller then ends its step. The
// slash and the shot have separate rolls, so a slash that fails its roll does not spoil the shot
// test. The due flag is left alone, which keeps this warp free of the warp voices.
int CEc440Animation::checkReversal() {
  CEc440* e = _ec_owner;
  CPlayer* player = GetStagePlayer();
  if (!player) return 0;
  const bool slash = e->GetDistanceToPlayer() <= e->Float(kOffReactDistance) && player->GetJustSlash() &&
                     Rd(1, 100) < e->Word(kOffReverseSlash);
  if (!slash && !(player->GetJustShot() && Rd(1, 100) < e->Word(kOffAvoidShot))) return 0;
  StopEffect0(&_ec_attackEffect);
  AdxTrackDelete(kVoiceTrack);
  Sound(kSoundReversal, e);
  e->SetActionStep(ENEMY_STEP_JUMP);
  return 1;
}

int CEc440Animation::IDLE(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionIdle);
      if (e->GetTauntState() == 1) e->SetTauntState(2);
      return ANIM_RET_CONTINUE;
    // Holds the step after the motion has ended until the voice check reports the end, so a taunt
    // or cheer line is not cut short by the next motion.
    case ANIM_MSG_MOTION_END: return obAdxEndCheckEnemy() ? ANIM_RET_CONTINUE : ANIM_RET_KEEP;
    case ANIM_MSG_FRAME: break;
    default: return ANIM_RET_CONTINUE;
  }
  // While the cheer or the taunt plays, nothing below may run: no call, no timer and no choice of
  // action. The dead flag is not cleared here, so the boss makes no more choices after the cheer.
  if (_ec_playerDead || e->GetTauntState() == 1) return ANIM_RET_CONTINUE;
  if (e->GetCallInDue()) {
    RequestEnesetCheckIn(kCallInSet, -1);
    e->ClearCallInDue();
  }
  CPlayer* player = GetStagePlayer();
  if (player && player->CheckDeadStart()) {
    _ec_playerDead = 1;
    StopEffect0(&_ec_attackEffect);
    RequestEffect(e, kEffectCheer);
    RequestMotion(kMotionCheer);
    _voice(e->GetLife() <= kLowLifeShare * static_cast<f32>(_ec_lifeAtStart) ? kVoiceCheerLow : kVoiceCheer);
    return ANIM_RET_CONTINUE;
  }
  // Counts only when a delay is set. A delay of 60 makes the warp due on the 60th frame that gets
  // this far, and JUMP clears both values when it ends.
  if (_ec_warpDelay > 0 && --_ec_warpDelay <= 0) _ec_warpDue = 1;
  if (_ec_warpDue) {
    e->SetActionStep(ENEMY_STEP_JUMP);
    return ANIM_RET_END;
  }
  if (e->GetTauntState() == 0) {
    e->SetTauntState(1);
    StopEffect0(&_ec_attackEffect);
    RequestMotion(kMotionTaunt);
    _voice(VoiceOf(kVoiceTaunt, 2));
    return ANIM_RET_CONTINUE;
  }
  // The timer is reloaded here only if no action was chosen. Otherwise the attack sets its own
  // pause when it ends. A timer of 0, as left by AVOID and DEFEND, chooses on the very next pass.
  if (--_ec_think <= 0) {
    const int r = Rd(1, 100);
    const int range = e->GetRangeState();
    // A range state outside 0 to 4 falls back to row 2 and never indexes the table.
    const int row = range >= 0 && range < 5 ? ec440_range2length[range] : 2;
    const s32* rate = e->GetActionRate(row);
    for (int i = 0; i < EC440_ACTIONS; ++i) {
      // The first running sum above the roll wins. With weights 30, 20, 40 and 10 the sums are 30,
      // 50, 90 and 100: a roll of 29 takes column 0, 30 takes column 1, and 100 takes none, so the
      // boss thinks again.
      if (rate[i] > r) {
        e->SetActionStep(EnemyActionStep{ec440_action_step[i]});
        return ANIM_RET_END;
      }
    }
    _ec_think = e->Word(kOffThink);
  }
  e->TurnToPlayer(0);
  return ANIM_RET_CONTINUE;
}

// Common end of the attacks: sets the pause before the next choice and returns to normal. A step
// of JUMP was set by checkReversal and must stand, or the warp would be lost.
void CEc440Animation::_attackLeave(u32 thinkOffset) {
  CEc440* e = _ec_owner;
  if (e->GetActionStep() == ENEMY_STEP_JUMP) return;
  _ec_think = e->Word(thinkOffset);
  e->SetActionStep(ENEMY_STEP_NORMAL);
}

int CEc440Animation::ATTACK00(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionShots);
      _ec_attackEffect = RequestEffect(e, kEffectShots);
      _ec_shots = 0;
      // The first shot waits for the frame given by the motion data; later ones wait for the
      // interval in the record.
      _ec_timer = static_cast<s16>(GetMotionDataFrame(0));
      break;
    case ANIM_MSG_FRAME:
      e->TurnToPlayer(0);
      // Fires when the timer drops below zero, so an interval of 20 puts 21 frames between shots.
      // The shot count stops the timer after the last one.
      if (_ec_shots < EC440_SHOTS && --_ec_timer < 0) {
        _ec_timer = e->Half(kOffShotInterval);
        KdPoint at;
        e->GetNodeConverted(&at, kShotNode);
        new CEc440Fire(e, &at, e->GetRotation(), e->Float(kOffStraightSpeed), kStraightFrames, kStraightPower, 0);
        if (ec440_shot_sound[_ec_shots] >= 0) Sound(ec440_shot_sound[_ec_shots], e);
        ++_ec_shots;
      }
      // Tested on every frame after the firing, so a reversal can cut off the shots still to come.
      if (checkReversal()) return ANIM_RET_END;
      break;
    case ANIM_MSG_LEAVE: _attackLeave(kOffThinkAttack00); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc440Animation::ATTACK01(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->TurnToPlayer(1);
      RequestMotion(kMotionStrike);
      _ec_attackEffect = RequestEffect(e, kEffectStrike);
      Sound(kSoundStrike, e);
      break;
    case ANIM_MSG_FRAME: {
      // Motion data entries 0 and 1 bound the frames in which the strike hits, both included;
      // entry 2 ends the turning, after which the player can step out of the line.
      const f32 f = GetFrameMotion();
      if (f < GetMotionDataFrame(2)) e->TurnToPlayer(0);
      if (f >= GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) e->CheckHitToPlayer(kStrikePower, 0, nullptr, nullptr);
      if (checkReversal()) return ANIM_RET_END;
      break;
    }
    // With the player as target the usual pause follows. With another target the step becomes LOST
    // only when the draw from the think time is not zero.
    case ANIM_MSG_LEAVE:
      if (e->GetActionStep() == ENEMY_STEP_JUMP) break;
      if (e->GetAttackTarget() == GetStagePlayer()) {
        _attackLeave(kOffThinkAttack01);
      } else if (Rd2(e->Word(kOffThink))) {
        e->SetActionStep(ENEMY_STEP_LOST);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc440Animation::ATTACK02(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionHoming);
      _ec_attackEffect = RequestEffect(e, kEffectHoming);
      _voice(VoiceOf(kVoiceHoming, 3));
      _ec_timer = static_cast<s16>(GetMotionDataFrame(0));
      _ec_phase = 0;
      break;
    case ANIM_MSG_FRAME:
      e->TurnToPlayer(0);
      // The phase flag limits the step to one homing shot, though the frame message keeps coming
      // until the motion ends.
      if (!_ec_phase && --_ec_timer < 0) {
        KdPoint at;
        e->GetNodeConverted(&at, kHomingNode);
        new CEc440Fire(e, &at, e->GetRotation(), e->Float(kOffHomingSpeed), e->Word(kOffHomingFrames), kHomingPower, 1);
        Sound(kSoundHoming, e);
        _ec_phase = 1;
      }
      if (checkReversal()) return ANIM_RET_END;
      break;
    case ANIM_MSG_LEAVE: _attackLeave(kOffThinkAttack02); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Warps in four phases: wind up, burst while the effect lives, wait below the ground, then show up
// at a new place. It is entered from the damage delay, from a reversal and from a deep fall; only
// the first has the due flag set, and so the voices. Hits are off from entry to leave.
int CEc440Animation::JUMP(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_phase = 0;
      _ec_timer = 0;
      e->SetHitOk(0);
      RequestMotion(kMotionWarpOut);
      return ANIM_RET_CONTINUE;
    // The warp-out motion is held at its end because the phases run on their own timer. Only the
    // end of the warp-in motion lets the step finish.
    case ANIM_MSG_MOTION_END: return GetMotionId() == kMotionWarpOut ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      e->SetLockOk(1);
      e->SetHitOk(1);
      // Dropping the pending warp here keeps IDLE from starting a second one straight away.
      _ec_warpDelay = 0;
      _ec_warpDue = 0;
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: break;
    default: return ANIM_RET_CONTINUE;
  }
  switch (_ec_phase) {
    case 0:
      if (++_ec_timer >= kWarpEffectFrame) {
        KdPoint at;
        e->GetNodeConverted(&at, kWarpNode);
        // Takes only the height from the node; x and z come from the boss, so the effect stands on
        // its axis even if the motion swings the node aside.
        at.x = e->GetPosition()->x;
        at.z = e->GetPosition()->z;
        _ec_attackEffect = CreateEffect(kEffectWarpOut, nullptr, &at, e->GetRotation(), nullptr);
        camMngRequestSwingV(30, 2.0f, kShakeStep);
        if (_ec_warpDue) _voice(kVoiceWarpOut);
        _ec_phase = 1;
      }
      break;
    case 1:
      // The life of the effect, not a frame count, decides when the boss leaves its old place.
      if (!CheckEffectLives(_ec_attackEffect)) {
        _ec_phase = 2;
        _ec_timer = static_cast<s16>(GetMotionDataFrame(0));
        e->GetPosition()->y = kBelowGround;
        // Without this the boss would keep falling from its parking depth during the wait.
        e->SetGravity(0);
        break;
      }
      // The timer goes on from phase 0, which ends at 32, so the boss vanishes on the eighth frame
      // of the burst. The hit window below is counted on the same timer.
      if (++_ec_timer == kWarpVanishFrame) {
        e->SetLockOk(0);
        e->SetDraw(0);
        StopEffect0(&_ec_appearEffect);
        Sound(kSoundWarpOut, e);
      }
      if (_ec_timer >= GetMotionDataFrame(1) && _ec_timer <= GetMotionDataFrame(2))
        e->CheckHitToPlayer(kBurstPower, kBurstSlot, nullptr, nullptr);
      break;
    case 2:
      if (--_ec_timer <= 0) {
        _ec_phase = 3;
        _ec_attackEffect = RequestEffect(e, kEffectWarpIn);
        _ec_timer = 0;
        const KdPoint& to = e440_pos_tbl[Rd(1, EC440_WARP_PLACES) - 1];
        *e->GetPosition() = to;
        // The negated position points at the origin: from (60, 30, -60) it is (-60, 0, 60). Height
        // is left out, and only the yaw of the result is used.
        const KdVector toCentre{-to.x, 0.0f, -to.z, 0.0f};
        KdRotation facing;
        VectorToRotation(&facing, &toCentre);
        *e->GetRotation() = KdRotation{0, facing.y, 0};
        // Gravity returns after the move, so a boss placed in the air drops. If it is still off
        // the ground when the step is normal again, Main sends it to ESCAPE.
        e->SetGravity(1);
      }
      break;
    default:
      // The equality makes this happen once, although the timer keeps counting. The boss stays
      // unseen for the first frames of the warp-in effect.
      if (++_ec_timer == kWarpShowFrame) {
        e->SetDraw(1);
        _ec_appearEffect = RequestEffect(e, kEffectVisible);
        RequestMotion(kMotionWarpIn);
        if (_ec_warpDue) _voice(VoiceOf(kVoiceWarpIn, 3));
      }
      break;
  }
  return ANIM_RET_CONTINUE;
}

// The avoid flag is set on entry and cleared on leave, so it is also cleared when a slash at range
// 1 or 2 turns the step into DEFEND before the motion ends.
int CEc440Animation::AVOID(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionAvoid + e->GetAvoidVariant());
      _ec_attackEffect = RequestEffect(e, kEffectAvoid + static_cast<u32>(e->GetAvoidVariant()));
      e->SetAvoid(1);
      break;
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      const int range = e->GetRangeState();
      if (player && player->GetJustSlash() && (range == 1 || range == 2)) {
        e->SetActionStep(ENEMY_STEP_DEFEND);
        return ANIM_RET_END;
      }
      break;
    }
    case ANIM_MSG_MOTION_END:
      _ec_think = 0;
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_END;
    case ANIM_MSG_LEAVE: e->SetAvoid(0); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Guards until the player's animation reports a change of motion, holding the last pose if its own
// motion is shorter. On leave, normal is set only if the step is still DEFEND, so a step set from
// elsewhere is kept.
int CEc440Animation::DEFEND(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: RequestMotion(kMotionGuard); break;
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      const bool moved = player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion();
      if (e->GetActionStep() != ENEMY_STEP_DEFEND || moved) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      if (e->GetActionStep() == ENEMY_STEP_DEFEND) {
        _ec_think = 0;
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc440Animation::KNOCK_BACK(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The mask keeps the index within the four entries of the table.
      RequestMotion(kKnockBackMotion[e->GetDamageCross() & 3]);
      // Damage stays off until the player's animation reports a change of motion, so one player
      // motion does not hurt the boss repeatedly. The leave message turns it on again if that
      // change was never seen.
      e->SetDamageOk(0);
      beDamaged();
      break;
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) e->SetDamageOk(1);
      if (e->GetActionStep() != ENEMY_STEP_KNOCK_BACK) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    case ANIM_MSG_LEAVE: e->SetDamageOk(1); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Adds only the shared damage handling on entry; the base runs the step itself. PARALYZE works the
// same way.
int CEc440Animation::KNOCK_FLY(int message, int param) {
  if (message == ANIM_MSG_ENTER) beDamaged();
  return CEnemyAnimationBase::KNOCK_FLY(message, param);
}

int CEc440Animation::PARALYZE(int message, int param) {
  if (message == ANIM_MSG_ENTER) beDamaged();
  return CEnemyAnimationBase::PARALYZE(message, param);
}

int CEc440Animation::LOST(int message, int param) {
  if (message == ANIM_MSG_LEAVE) {
    _ec_owner->SetActionStep(ENEMY_STEP_NORMAL);
    return ANIM_RET_CONTINUE;
  }
  return CEnemyAnimationBase::LOST(message, param);
}

int CEc440Animation::ESCAPE(int message, int) {
  CEc440* e = _ec_owner;
  // Worked out anew for each message, so the landing sound and the next step each go by the height
  // at that moment.
  const bool deep = e->GetPosition()->y < kFallDepth;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_phase = 0;
      StopEffect0(&_ec_attackEffect);
      RequestMotion(kMotionFall);
      break;
    case ANIM_MSG_FRAME:
      // The phase lets the landing motion and sound start once. Until then the fall motion is held
      // at its end, however long the drop is.
      if (!_ec_phase && e->CheckLand()) {
        _ec_phase = 1;
        RequestMotion(kMotionFallLanding);
        Sound(deep ? kSoundFallLanding : kSoundLanding, e);
      }
      break;
    case ANIM_MSG_MOTION_END: return GetMotionId() == kMotionFall ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    // A boss that ends up deep warps back to one of the places; otherwise it goes on as normal.
    case ANIM_MSG_LEAVE: e->SetActionStepCompel(deep ? ENEMY_STEP_JUMP : ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Collisions, lock-on and hits are switched on only when the step is left, once both the motion
// and the voice have ended.
int CEc440Animation::APPEAR(int message, int) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      RequestMotion(kMotionAppear);
      _ec_appearEffect = RequestEffect(e, kEffectVisible);
      _voice(VoiceOf(kVoiceAppear, 3));
      break;
    case ANIM_MSG_MOTION_END: return obAdxEndCheckEnemy() ? ANIM_RET_CONTINUE : ANIM_RET_KEEP;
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

// Ends the running attack's effect and voice before the base starts the death, so neither goes on
// over it.
int CEc440Animation::DEAD_START(int message, int param) {
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&_ec_attackEffect);
    AdxTrackDelete(kVoiceTrack);
  }
  return CEnemyAnimationBase::DEAD_START(message, param);
}

int CEc440Animation::DEAD(int message, int param) {
  CEc440* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionDead);
      StopEffect0(&_ec_appearEffect);
      RequestEffect(e, kEffectDead);
      SoundRequestEnemy(kSoundDead, e, 0);
      _voice(e->GetBeKilled() ? kVoiceKilled : kVoiceDead);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      // The base gets the end of the motion only after the voice check reports the end. Frame
      // messages are not passed to it at all.
      if (!obAdxEndCheckEnemy()) return ANIM_RET_KEEP;
      return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_DEAD_WAIT); return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

// ---- CEc440Fire ----

CEc440Fire::CEc440Fire(CEc440* owner, const KdPoint* at, const KdRotation* rotation, f32 speed, int frames,
                       int power, int homing)
    : CEnemyBulletBase(owner, at, rotation, speed, frames, kFireShape, power),
      _ef_homing(homing),
      _ef_local{0.0f, 0.0f, speed, 0.0f},
      _ef_countdown(frames),
      _ef_explosion(*owner->GetPowerData(kBurstPower)) {
  // The effect's handle is kept because the shot must stop it on a hit, on exploding and on
  // destruction.
  _ef_effect = CreateEffectP(this, homing ? kEffectHomingShot : kEffectStraightShot);
  TlMultiModelData* data = owner->GetData();
  if (data && kFireBurstShape < data->GetExtDataNum())
    CreateCollision(data->GetExtData(kFireBurstShape), COL_KIND_ATTACK, COL_DATA_ATTACK1);
}

CEc440Fire::~CEc440Fire() { StopEffect0(&_ef_effect); }

// A shot flies, and a homing one explodes when its countdown runs out. The explosion tests for
// hits on each frame while its effect lives, then marks the shot as expired. A straight shot whose
// countdown is over still goes to the hit check, where the map test ends it. The kill order is
// called last, so it sees the flags set in this frame.
void CEc440Fire::Main() {
  if (_ef_exploded) {
    if (CheckEffectLives(_ef_effect)) {
      RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, &_ef_explosion, GetCollisionAttackData(kBurstSlot),
                              &_ob_position, this, GetObject());
    } else {
      _eb_expired = 1;
    }
  } else if (--_ef_countdown <= 0 && _ef_homing) {
    _ef_exploded = 1;
    StopEffect0(&_ef_effect);
    _ef_effect = CreateEffect(kEffectExplosion, nullptr, &_ob_position, &_ob_rotation, nullptr);
    wSoundRequest(kSoundExplosion, _ef_distance);
    camMngRequestSwingV(16, 1.0f, kShakeStep);
  } else {
    _callCheckHit();
  }
  _callKillOrder();
}

// Gives the position after this frame's move, which stays at the start if the shot is exploding,
// has hit the map or is a homing one about to explode. The return value is 0 in every case; a hit
// is told through the flag.
int CEc440Fire::CheckCollisionToMap(KdPoint* result, KdPoint* start, KdVector* move, KdRotation*) {
  *result = *start;
  if (_ef_exploded || _eb_mapHit || (_ef_homing && _ef_countdown <= 0)) return 0;
  CPlayer* player = GetStagePlayer();
  if (_ef_homing && player) {
    KdPoint aim;
    player->GetHitPosition(&aim);
    // Homing aims afresh on each call and turns the local forward speed along the new direction,
    // so the speed stays the same while the path bends.
    const KdVector toward{aim.x - _ob_position.x, aim.y - _ob_position.y, aim.z - _ob_position.z, 0.0f};
    VectorToRotation(&_ob_rotation, &toward);
    MatrixApplyVector(&_ob_velocity, &_ob_rotation, &_ef_local);
  }
  KdPoint hit;
  // A wall and a finished countdown share the other branch, so a straight shot bursts in mid-air
  // at the end of its frames.
  if (!scolGetPlane(&hit, nullptr, move, start) && _ef_countdown > 0) {
    *result = *start + *move;
    // Stored for the burst and explosion sounds, which use the distance of the last move.
    _ef_distance = uxCalcDistanceToPlayer(result);
  } else {
    _callObjectAndCollisionHit();
    _eb_mapHit = 1;
  }
  return 0;
}

// An exploding shot makes no burst and sets no hit flag, so touching an object does not cut its
// explosion short.
int CEc440Fire::CollisionCallHit(SCollisionData*) {
  if (!_ef_exploded) {
    _callObjectAndCollisionHit();
    _eb_objectHit = 1;
  }
  return _eb_power.damageOffStop;
}

// Common burst for walls, objects and the end of a straight flight. The new effect's handle is not
// kept, so the destructor, which stops the flight effect, leaves the burst to play out.
void CEc440Fire::_callObjectAndCollisionHit() {
  StopEffect0(&_ef_effect);
  CreateEffect(kEffectBurst, nullptr, &_ob_position, &_ob_rotation, nullptr);
  wSoundRequest(kSoundBurst, _ef_distance);
}

// ---- creator entry ----

TlTask* CreateEc440(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc440>(a); }
