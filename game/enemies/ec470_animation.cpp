// The knife duellist's animation states: idling with its attack checks, runs to a target, unseen
// dashes behind after-images, dodges, jumps, the slashes, thrusts with warps and fading, knife
// throws, the knife rain, the plunge, the counter-dash, knock-backs, death and the win pose; and
// its thrown knife.
#include <algorithm>

#include "game/enemies/ec470.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"

// Plays the steps chosen by the boss class. Each state method answers messages: ENTER sets up
// flags and motion, FRAME runs hits, turns and movement against the motion's frame marks,
// MOTION_END chains or ends, and LEAVE undoes what was switched off and usually sets the next
// step. Hidden dashes, fading thrusts and hovering jumps change drawing, hit, lock or gravity
// settings on the owner, so their LEAVE branches must restore them even when cut short. Phase,
// combo and hit flags are reused between attacks and are cleared on ENTER by the attacks that need
// them.
std::array<SSoundData, EC470_SOUND_NUM> _Ec470SoundData = {{
    {22800, 127, 0, 0, 0},
    {22801, 127, 0, 0, 0},
    {22802, 127, 0, 0, 0},
    {22804, 127, 0, 0, 0},
    {22804, 127, 0, 0, 0},
    {22805, 127, 0, 0, 0},
    {22806, 127, 0, 0, 0},
    {22807, 127, 0, 0, 0},
    {22808, 127, 0, 0, 0},
    {22809, 127, 0, 0, 0},
}};

namespace {

// Words below 30 are read as integers here and those from 30 up as floats; the knife life and the
// two turn intervals are then cut to whole numbers.
enum : int {
  kPecLost = 5,
  kPecTauntHigh = 19,
  kPecTauntLow = 20,
  kPecWinVoice = 18,
  kPecIdleAttackNear = 22,  // 23 middle, 24 far and beyond
  kPecKnockBackAvoid = 27,
  kPecKnifeSpeed = 30,
  kPecKnifeLife = 31,
  kPecJumpUp = 32,
  kPecSecondJumpUp = 33,
  kPecJumpForward = 34,
  kPecJumpForwardAir = 36,
  kPecThrustTurn = 38,
  kPecPlungeTurn = 39,
};

// Motions.
enum : int {
  kMotionIdle = 0,
  kMotionRun = 4,
  kMotionFall = 9,
  kMotionJump = 10,
  kMotionLanding = 11,
  kMotionForwardJump = 12,
  kMotionSlash1 = 14,
  kMotionSlash2 = 15,
  kMotionSlash3 = 16,
  kMotionPlunge = 18,
  kMotionWinPose = 36,
  kMotionTaunt = 37,
  kMotionDeath = 38,
  kMotionSecondJump = 39,
  kMotionKnife = 40,
  kMotionWindUp = 41,
  kMotionThrust = 42,
  kMotionJumpThrow = 43,
  kMotionRain = 44,
};
// Dash motion by direction: forward, backward, the two sides.
constexpr int kDashMotion[4] = {19, 22, 20, 21};
// Indexed by the side the damage came from, as given by GetDamageCross.
constexpr int kKnockBackMotion[4] = {24, 27, 25, 26};

// What starting a motion brings: an enemy sound row, an effect and a sound record (-1/0: none).
struct MotionExtra {
  s16 motion;
  s16 enemySound;
  u32 effect;
  s16 record;
};
// _request_motion stops at the first row that matches, so a motion needs a single row. The last
// column indexes _Ec470SoundData.
constexpr MotionExtra kMotionExtras[] = {
    {kMotionSlash1, 116, 1000300, 1}, {kMotionSlash2, 118, 1000310, 2}, {kMotionSlash3, 119, 1000320, 3},
    {kMotionPlunge, -1, 1000342, 0},  {kMotionDeath, -1, 1000920, -1},  {kMotionKnife, -1, 1000331, 4},
    {kMotionWindUp, -1, 1000340, 5},  {kMotionThrust, -1, 1000341, 0},  {kMotionJumpThrow, -1, 1000332, -1},
    {kMotionRain, -1, 1000350, -1},
};

// Enemy sound rows.
enum : int {
  kSoundDash = 9,
  kSoundTakeOff = 108,
  kSoundAvoid = 119,
  kSoundThrust = 146,
  kSoundKnife = 147,
  kSoundRain = 148,
};

// Voices.
enum : u32 {
  kVoiceAppear0 = 1003300,
  kVoiceAppear1 = 1003310,
  kVoiceAppear2 = 1003320,
  kVoiceTauntHigh = 1003500,
  kVoiceTauntLow = 1003510,
  kVoiceTauntMid = 1003520,
  kVoiceMultiThrust = 1003050,
  kVoiceDeathBeKilled = 1003230,
  kVoiceDeath = 1003200,
  kVoiceWinLow = 1003420,
  kVoiceWin = 1003410,
};

constexpr u32 kEffectAppear = 1000020;
constexpr u32 kEffectWinPose = 1000700;
constexpr u32 kEffectThrustHit = 1000343;
constexpr u32 kEffectKnife = 1000330;
constexpr u32 kEffectKnifeHit = 1000333;

constexpr int kVoiceTrack = 2;
constexpr int kKnockBackWindow = 60;
// From this streak on, a knock-back keeps damage off until it ends.
constexpr int kKnockBackStreakHold = 2;
constexpr int kDamageOffFrames = 15;
constexpr int kLockHeldFrames = 60;
constexpr f32 kLandSpeed = 0.2f;
constexpr f32 kThrustTurnFrames = 2.0f;
// Thrust hit power climbs with the hits already landed: 8, 9, 10, 11, 12, and then stays at 12.
constexpr int kThrustPowerBase = 8;
constexpr int kThrustPowerSteps = 5;
constexpr int kThrustPowerTop = 12;
constexpr int kThrustSlot = 1;
constexpr f32 kWarpRadius = 20.0f;
constexpr f32 kFadeStep = 0.1f;
constexpr f32 kFirstJumpGoOn = 21.0f;
constexpr f32 kThrowGravityOn = 20.0f;
constexpr int kRainPower = 7;
constexpr int kRainSlot = 3;
constexpr s16 kRainShakeFrames = 12;
constexpr f32 kRainShakeAmplitude = 1.0f;
constexpr int kRainShakeKind = 16384;
constexpr f32 kThrustEffectRaise = 5.0f;
constexpr int kKnifeNode = 22;
constexpr int kKnifeShape = 6;
constexpr int kKnifePower = 6;
// These ids must match the ones AttackBranch passes to SetAttackStep, since the states choose
// their variant by them.
constexpr int kRainId = 7;
constexpr int kJumpThrowId = 6;
constexpr int kSingleThrustId = 3;
constexpr int kMultiThrustId = 4;

// 1 for a turn on frames whose real frame is a multiple of `every` (never for 0).
bool TurnFrame(f32 realFrame, s32 every) { return every != 0 && static_cast<int>(realFrame) % every == 0; }

}  // namespace

CEc470Animation::CEc470Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc470*>(enemy)) {}

// ---- common pieces ----

f32 CEc470Animation::_get_real_frame(f32 f) const {
  // Takes the motion's base speed back out, so frame 12 at speed 2 counts as 6. A speed of 0
  // returns the frame as it is and avoids dividing by it.
  const f32 base = _ec_owner->GetMotionBaseSpeed();
  return base != 0.0f ? f / base : f;
}

// Starts a motion with its sounds and effect. Quiet still plays the enemy sound but skips the
// effect and the sound record. The effect handle is kept for the LEAVE branches to stop, and is 0
// when nothing was requested.
void CEc470Animation::_request_motion(int motion, int quiet) {
  RequestMotion(motion);
  _ec_effectHandle = 0;
  for (const MotionExtra& x : kMotionExtras) {
    if (x.motion != motion) continue;
    if (x.enemySound >= 0) SoundRequestEnemy(x.enemySound, _ec_owner, 0);
    if (quiet) return;
    _ec_effectHandle = RequestEffect(_ec_owner, x.effect);
    if (x.record >= 0) SoundRequestEnemy(&_Ec470SoundData[static_cast<size_t>(x.record)], _ec_owner, 0);
    return;
  }
}

// Tells whether the player's death is waiting to be answered. With commit it also moves the win
// state from 1 to 2, after which Main forces the win pose; states call it so at points where they
// may be replaced.
int CEc470Animation::_win_accept_check(int commit) {
  if (_ec_owner->_ec_winState != 1) return 0;
  if (commit) _ec_owner->_ec_winState = 2;
  return 1;
}

int CEc470Animation::_throw_knife() {
  CEc470* e = _ec_owner;
  const f32 speed = e->PecFloat(kPecKnifeSpeed);
  const int life = static_cast<int>(e->PecFloat(kPecKnifeLife));
  KdRotation r;
  e->CalculateRotationToPlayerCenter(&r, nullptr);
  // The pitch aims at the player's centre while the yaw stays the boss's own, so a knife flies
  // where the boss faces.
  r.y = e->GetRotation()->y;
  // The hand's node; a model without it throws from where the boss stands, not from the origin.
  KdPoint at;
  if (!e->GetNodeConverted(&at, kKnifeNode)) at = *e->GetPosition();
  e->DelKnifeNum(1);
  // The pointer is not kept here. A failed allocation simply yields no knife, though the count has
  // already been lowered.
  new (std::nothrow) CEc470Bullet(e, &at, &r, speed, life);
  return 1;
}

// If the attack target is no longer the player, a roll on word 5 may send the boss to LOST.
// Callers set their own next step first, so that LOST can replace it.
int CEc470Animation::_check_pc_lost() {
  CEc470* e = _ec_owner;
  if (e->GetAttackTarget() == GetStagePlayer() || !Rd2(e->PecInt(kPecLost))) return 0;
  e->SetActionStep(ENEMY_STEP_LOST);
  return 1;
}

// Adds to the velocity instead of setting it. The forward push is turned by the boss's rotation
// but only its x and z are used, so a tilted boss gains no extra height.
void CEc470Animation::_add_jump_state(f32 up, f32 forward) {
  const KdVector ahead{0.0f, 0.0f, forward, 0.0f};
  KdVector w;
  MatrixApplyVector(&w, _ec_owner->GetRotation(), &ahead);
  KdVector* v = _ec_owner->GetVelocity();
  v->x += w.x;
  v->y += up;
  v->z += w.z;
}

// Take-off and flight of a plain jump. The phase written is 1 at take-off, 2 in the air, 3 around
// the top, 4 falling and 5 landed; before the take-off mark nothing is written. A vertical speed
// of 0.1 gives 3 and -0.5 gives 4.
int CEc470Animation::_jump_process(f32 frame, f32 mark, int kind, int* phase) {
  CEc470* e = _ec_owner;
  int ph = 0;
  int answer = ANIM_RET_CONTINUE;
  if (!e->_ec_airborne) {
    if (frame < mark) return ANIM_RET_CONTINUE;
    if (!e->_ec_airSoundPlayed) {
      SoundRequestEnemy(kSoundTakeOff, e, 0);
      e->_ec_airSoundPlayed = 1;
    }
    _add_jump_state(e->PecFloat(kPecJumpUp), kind == 1 ? e->PecFloat(kPecJumpForward) : 0.0f);
    e->_ec_airborne = 1;
    ph = 1;
  } else {
    ph = 2;
    // Repeated on each airborne frame, so the forward jump keeps gaining speed.
    if (kind == 1) _add_jump_state(0.0f, e->PecFloat(kPecJumpForwardAir));
    const f32 v = e->GetVelocity()->y;
    if (v > -kLandSpeed && v < kLandSpeed) ph = 3;
    if (v < -kLandSpeed) ph = 4;
    // The speed limit keeps ground contact just after take-off, while the boss still rises, from
    // counting as a landing.
    if (e->CheckLand() && v < kLandSpeed) {
      ph = 5;
      answer = ANIM_RET_END;
    }
  }
  if (phase) *phase = ph;
  return answer;
}

// Shared by IDLE and the strafes: attacks, wanders off or reacts to a long lock. A chance word of
// 0 turns the random attack off, but _ec_attackNow forces one even when the target is not
// attackable.
void CEc470Animation::_idle_process() {
  CEc470* e = _ec_owner;
  int n = 0;
  if (e->_ec_attackable) {
    switch (e->GetRangeState()) {
      case 1: n = e->PecInt(kPecIdleAttackNear); break;
      case 2: n = e->PecInt(kPecIdleAttackNear + 1); break;
      case 3:
      case 4: n = e->PecInt(kPecIdleAttackNear + 2); break;
      default: break;
    }
  }
  if ((n != 0 && Rd(0, n) == 0) || e->_ec_attackNow) {
    e->AttackBranch(0);
    return;
  }
  // The strafes run in another step and so skip the wandering part.
  if (e->GetActionStep() == ENEMY_STEP_NORMAL && Rd(0, 60) == 0) {
    e->_ec_moveDir = EC470_DIR_NONE;
    if (e->_ec_rangeNear) {
      e->SetActionStep(Rd(0, 6) == 0 ? ENEMY_STEP_RUN2 : ENEMY_STEP_RUN);
    } else {
      static constexpr EnemyActionStep kWander[7] = {ENEMY_STEP_RUN,  ENEMY_STEP_RUN,  ENEMY_STEP_RUN, ENEMY_STEP_JUMP,
                                                     ENEMY_STEP_RUNL, ENEMY_STEP_RUNR, ENEMY_STEP_RUN2};
      const EnemyActionStep s = kWander[Rd(0, 6)];
      if (s == ENEMY_STEP_JUMP) e->_ec_jumpKind = 2;
      e->SetActionStep(s);
    }
  }
  // Follows the wandering choice without a return in between, so it may replace the step just set.
  // After 60 locked frames the boss attacks, or dashes when it cannot.
  if (e->_ec_lockTime >= kLockHeldFrames && Rd(0, 2) == 0) {
    if (e->_ec_attackable) {
      e->AttackBranch(1);
    } else {
      e->_ec_moveDir = EC470_DIR_NONE;
      e->SetActionStep(ENEMY_STEP_RUN2);
    }
  }
}

// Hides the boss, makes it untouchable and holds its height while an after-image stays behind. The
// settings change before the direction is tested, so _end_dash is owed even when quiet refuses an
// invalid direction. Without quiet such a direction uses the forward motion.
int CEc470Animation::_start_dash(int dir, int quiet) {
  CEc470* e = _ec_owner;
  e->SetDraw(0);
  e->SetHitOk(0);
  e->SetGravity(0);
  e->GetVelocity()->y = 0.0f;
  _ea_avoidDamage = 0;
  e->TurnToTarget(0);
  if (dir >= 0 && dir < 4) {
    RequestMotion(kDashMotion[dir]);
  } else {
    if (quiet) return 0;
    RequestMotion(kDashMotion[0]);
  }
  e->SetAfterImage(dir);
  SoundRequestEnemy(kSoundDash, e, 0);
  return 1;
}

// Switches hits off again once the mark is reached, a single time per dash; _start_dash clears the
// flag.
void CEc470Animation::_dash_process(f32 frame, f32 mark) {
  if (_ea_avoidDamage || frame < mark) return;
  _ec_owner->SetHitOk(0);
  _ea_avoidDamage = 1;
}

void CEc470Animation::_end_dash() {
  CEc470* e = _ec_owner;
  e->SetDraw(1);
  e->SetHitOk(1);
  e->SetGravity(1);
  // Clears the vertical speed so that the fall starts from rest once gravity is back.
  e->GetVelocity()->y = 0.0f;
}

// Picks the step after a knock-back: a dodge if n is 0 or less or the roll gives 0, otherwise
// NORMAL. The counter kind is reset first because GetMoveDir reads it when AVOID starts.
void CEc470Animation::_knock_back_next(int n) {
  CEc470* e = _ec_owner;
  e->SetActionStep(ENEMY_STEP_NORMAL);
  e->_ec_counterKind = EC470_COUNTER_SLASH;
  if (n <= 0 || Rd(0, n) == 0) e->SetActionStep(ENEMY_STEP_AVOID);
}

// The part common to both knock-backs. One that begins under 60 frames after the last raises the
// streak, otherwise the streak returns to 0. With a streak of 0, further ones at 40-frame gaps
// give 1 and then 2, and at 2 damage stays off to the end.
int CEc470Animation::_knock_back_process(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      AdxTrackDelete(kVoiceTrack);
      e->SetDamageOk(0);
      if (e->_ec_knockBackTimer < kKnockBackWindow) {
        ++e->_ec_knockBackStreak;
      } else {
        e->_ec_knockBackStreak = 0;
      }
      e->_ec_knockBackTimer = 0;
      break;
    case ANIM_MSG_FRAME:
      // A short streak makes the boss vulnerable again from animation count 15, before the motion
      // is over.
      if (e->_ec_knockBackStreak < kKnockBackStreakHold && GetAnimationCount() >= kDamageOffFrames) e->SetDamageOk(1);
      break;
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      // Word 27 less one becomes the top of the roll: 4 rolls from 0 to 3, while 1 or less makes
      // the dodge certain.
      _knock_back_next(e->PecInt(kPecKnockBackAvoid) - 1);
      _win_accept_check(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Prepares the fade between thrusts: no damage, and a constant material whose alpha can be
// lowered.
void CEc470Animation::_start_thrust() {
  CEc470* e = _ec_owner;
  e->_ec_lockNextEnable = 0;
  // While an after-image holds the player's lock, lock-on stays enabled; CheckAfterImage turns it
  // off when the image ends, and the cleared flag above keeps it off.
  if (!e->_ec_lockState) e->SetLockOk(0);
  e->SetDamageOk(0);
  e->SetConstantMaterial(1);
  e->SetConstantMaterialAlpha(1);
}

// Sets fixed values instead of toggling, because LEAVE calls it whether or not a fade had begun.
// The fade-in passes 0 since its opacity has already reached 1.
void CEc470Animation::_end_thrust(int resetOpacity) {
  CEc470* e = _ec_owner;
  if (resetOpacity) _ec_opacity = 1.0f;
  e->_ec_lockNextEnable = 1;
  e->SetLockOk(1);
  e->SetDamageOk(1);
  e->SetConstantMaterial(0);
  e->SetConstantMaterialAlpha(0);
}

void CEc470Animation::_request_thrust_hit_effect() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  alignas(16) f32 m[16];
  std::copy_n(player->GetDrawMatrix(), 16, m);
  // Moves the copied matrix 5 units along its own second axis, so the effect follows the player's
  // tilt instead of the world's vertical.
  for (int i = 0; i < 3; ++i) m[12 + i] += m[4 + i] * kThrustEffectRaise;
  RequestEffectStay(_ec_owner, kEffectThrustHit, m);
}

// Common end of the attacks. A step of -1 leaves the current step alone, and the lost check comes
// after the step so that it can override it.
void CEc470Animation::_attack_massage_end(EnemyActionStep step, int checkLost) {
  _win_accept_check(1);
  StopEffect0(&_ec_effectHandle);
  if (step != -1) _ec_owner->SetActionStep(step);
  if (checkLost) _check_pc_lost();
  _ec_comboCount = 0;
}

// ---- idling and moving ----

int CEc470Animation::IDLE(int message, int) {
  CEc470* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  e->TurnToTarget(0);
  // Until this answers yes the boss only turns to the target: no attack, no wandering and no
  // acceptance of the win.
  if (!obAdxEndCheckEnemy()) return ANIM_RET_CONTINUE;
  if (e->_ec_winState == 0 && Rd(0, 3) == 0) {
    const int d = e->CheckHitWall();
    // Near a wall the boss sometimes runs off. The direction is already set, so RUN picks no new
    // target and uses the stored one.
    if (d != EC470_DIR_NONE) {
      e->_ec_moveDir = d;
      e->SetActionStep(ENEMY_STEP_RUN);
      return ANIM_RET_CONTINUE;
    }
  }
  _idle_process();
  _win_accept_check(1);
  return ANIM_RET_CONTINUE;
}

int CEc470Animation::IDLE2(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      e->TurnToTarget(1);
      RequestMotion(kMotionTaunt);
      const s32 life = e->GetLife();
      // The upper limit is tested first. With word 19 at 100 and word 20 at 200, a life of 200
      // takes the first voice, 99 the second and 150 the third.
      EnemyVoiceAdxRequest(life >= e->PecInt(kPecTauntLow)  ? kVoiceTauntHigh
                           : life < e->PecInt(kPecTauntHigh) ? kVoiceTauntLow
                                                             : kVoiceTauntMid,
                           0);
      break;
    }
    case ANIM_MSG_FRAME: e->TurnToTarget(0); break;
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->TurnToTarget(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc470Animation::APPEAR(int message, int param) {
  const int answer = CEnemyAnimationBase::APPEAR(message, param);
  if (message == ANIM_MSG_ENTER) {
    static constexpr u32 kVoices[3] = {kVoiceAppear0, kVoiceAppear1, kVoiceAppear2};
    // Rolls of 2 to 6 are all cut to 2, which makes the third voice the most frequent.
    EnemyVoiceAdxRequest(kVoices[std::min(Rd(0, 6), 2)], 0);
    RequestEffect(_ec_owner, kEffectAppear);
  }
  return answer;
}

// Runs at the target or to a stored point. Without a preset direction, near range and half of the
// middle cases take a random point, and the rest run at the target.
int CEc470Animation::RUN(int message, int) {
  CEc470* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    if (e->_ec_moveDir == EC470_DIR_NONE) {
      const int range = e->GetRangeState();
      if (range == 1 || (range == 2 && Rd(0, 1) != 0)) {
        // FRAME only asks whether the direction is forward, so a side value here simply means
        // running to _ec_tgtPos.
        e->_ec_moveDir = EC470_DIR_SIDE_A;
        e->SetTgtPos(nullptr);
      } else {
        e->_ec_moveDir = EC470_DIR_FORWARD;
      }
    }
    RequestMotion(kMotionRun);
    StartRun();
    return ANIM_RET_CONTINUE;
  }
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  ProcessRun();
  int reason = 0;
  if (e->_ec_moveDir == EC470_DIR_FORWARD) {
    e->TurnToTarget(0);
    if (e->_ec_rangeNear) reason = 1;
  } else {
    e->TurnToPos(0);
    // The random stop keeps a run from depending on reaching its point.
    if (e->TgtPosPassed() || Rd(0, 60) == 0) reason = 2;
  }
  int answer = ANIM_RET_CONTINUE;
  if (reason) {
    e->SetActionStep(ENEMY_STEP_NORMAL);
    // Reaching near range may request an attack, which _idle_process carries out once the boss is
    // idling.
    if (reason == 1 && Rd(0, e->PecInt(kPecIdleAttackNear)) == 0) e->_ec_attackNow = 1;
    answer = ANIM_RET_END;
  } else if (e->GetActionStep() != ENEMY_STEP_RUN) {
    answer = ANIM_RET_END;
  }
  _win_accept_check(1);
  return answer;
}

// A dash behind an after-image. A preset direction, such as the forward one from AttackBranch, is
// kept; otherwise near range goes back in half the cases and the other ranges go forward in half,
// with the sides sharing the rest.
int CEc470Animation::RUN2(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (e->_ec_moveDir == EC470_DIR_NONE) {
        e->_ec_moveDir = Rd(0, 1) != 0 ? EC470_DIR_SIDE_A : EC470_DIR_SIDE_B;
        if (e->_ec_rangeNear) {
          if (Rd(0, 1) == 0) e->_ec_moveDir = EC470_DIR_BACK;
        } else if (Rd(0, 1) == 0) {
          e->_ec_moveDir = EC470_DIR_FORWARD;
        }
      }
      if (!_start_dash(e->_ec_moveDir, 1)) {
        e->SetActionStep(ENEMY_STEP_NORMAL);
        return ANIM_RET_END;
      }
      break;
    case ANIM_MSG_FRAME:
      _dash_process(GetFrameMotion(), GetMotionDataFrame(0));
      if (Rd(0, 3) == 0) e->TurnToTarget(0);
      break;
    case ANIM_MSG_LEAVE:
      _end_dash();
      _win_accept_check(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The base class does the strafing. A rare roll sets _ec_attackNow, which _idle_process turns into
// an attack in the same frame.
int CEc470Animation::_strafe470(int message, int param, int right) {
  const int answer =
      right ? CEnemyAnimationBase::RUNR(message, param) : CEnemyAnimationBase::RUNL(message, param);
  if (message == ANIM_MSG_FRAME) {
    if (Rd(0, 120) == 0) _ec_owner->_ec_attackNow = 1;
    _idle_process();
    _win_accept_check(1);
  }
  return answer;
}

int CEc470Animation::RUNR(int message, int param) { return _strafe470(message, param, 1); }
int CEc470Animation::RUNL(int message, int param) { return _strafe470(message, param, 0); }

int CEc470Animation::AVOID(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      SoundRequestEnemy(kSoundAvoid, e, 0);
      // GetMoveDir reads the counter kind stored with the dodge, so the kind must last until here;
      // LEAVE resets it.
      _start_dash(e->GetMoveDir(1), 0);
      break;
    case ANIM_MSG_FRAME:
      _dash_process(GetFrameMotion(), GetMotionDataFrame(0));
      if (Rd(0, 3) == 0) e->TurnToTarget(0);
      break;
    case ANIM_MSG_MOTION_END:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      // Comes after NORMAL is set so that a quick attack at near range replaces it.
      if (e->_ec_rangeNear && Rd(0, 2) == 0) e->AttackBranch(0);
      e->TurnToTarget(1);
      break;
    case ANIM_MSG_LEAVE:
      e->_ec_counterKind = EC470_COUNTER_SLASH;
      _win_accept_check(1);
      _end_dash();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc470Animation::JUMP(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->_ec_airborne = 0;
      e->TurnToTarget(0);
      // JUMP resets the kind to 2 on LEAVE, so a later jump tosses again unless a kind is set
      // beforehand.
      if (e->_ec_jumpKind == 2) e->_ec_jumpKind = Rd(0, 1) != 0 ? 0 : 1;
      RequestMotion(e->_ec_jumpKind == 1 ? kMotionForwardJump : kMotionJump);
      e->_ec_airSoundPlayed = 0;
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: return _jump_process(GetFrameMotion(), GetMotionDataFrame(0), e->_ec_jumpKind, nullptr);
    // Holds the state when the motion runs out in the air; the landing found by _jump_process ends
    // it.
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      _win_accept_check(1);
      e->SetActionStep(ENEMY_STEP_LANDING);
      e->_ec_jumpKind = 2;
      return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

// ---- knock-backs, death, win ----

int CEc470Animation::KNOCK_BACK(int message, int param) {
  // The mask keeps the index within the four motions.
  if (message == ANIM_MSG_ENTER) RequestMotion(kKnockBackMotion[_ec_owner->GetDamageCross() & 3]);
  return _knock_back_process(message, param);
}

// The base class moves the boss and gives the answer; the common part adds only the streak, damage
// and follow-up handling.
int CEc470Animation::KNOCK_FLY(int message, int param) {
  const int answer = CEnemyAnimationBase::KNOCK_FLY(message, param);
  _knock_back_process(message, param);
  return answer;
}

// Passes only MOTION_END to the base class; the motion, voice and clean-up are handled here.
int CEc470Animation::DEAD(int message, int param) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _request_motion(kMotionDeath, 0);
      EnemyVoiceAdxRequest(e->GetBeKilled() ? kVoiceDeathBeKilled : kVoiceDeath, 0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END: return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE:
      StopEffect0(&_ec_effectHandle);
      e->SetActionStep(ENEMY_STEP_DEAD_WAIT);
      return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

int CEc470Animation::WINPOSE(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      EnemyVoiceAdxRequest(e->GetLife() < e->PecInt(kPecWinVoice) ? kVoiceWinLow : kVoiceWin, 0);
      RequestMotion(kMotionWinPose);
      _ec_effectHandle = RequestEffect(e, kEffectWinPose);
      // Marks the win action as unfinished until LEAVE sets it to 1. MOTION_END keeps the state,
      // so the pose is held.
      e->SetEndWinAction(0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: e->TurnToPlayer(0); return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->SetEndWinAction(1);
      StopEffect0(&_ec_effectHandle);
      return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

// ---- attacks ----

int CEc470Animation::ATTACK00(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      _ec_comboCount = 0;
      _ec_comboMax = 2;
      const int id = e->GetAttackId();
      // Id 2 starts the three-slash chain, id 1 is the third slash alone, and id 0 tosses between
      // the first and third as a single blow.
      const int motion = id == 2 ? kMotionSlash1 : id == 1 ? kMotionSlash3 : Rd(0, 1) != 0 ? kMotionSlash1 : kMotionSlash3;
      _request_motion(motion, 0);
      break;
    }
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      // Hits count after mark 0 and up to and including mark 1.
      if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) e->CheckHitToPlayer(nullptr, nullptr);
      break;
    }
    case ANIM_MSG_MOTION_END: {
      int chain = 0;
      // Only id 2 chains, and a waiting win stops it. An unattackable target ends the chain on a
      // coin toss, and a lost one on the roll of word 5.
      if (_win_accept_check(0) == 0 && e->GetAttackId() == 2) {
        const bool stop = (!e->_ec_attackable && Rd(0, 1) == 0) ||
                          (e->GetAttackTarget() != GetStagePlayer() && Rd2(e->PecInt(kPecLost)));
        chain = stop ? 0 : 1;
      }
      int answer = ANIM_RET_CONTINUE;
      if (_ec_comboCount < _ec_comboMax && chain) {
        e->TurnToTarget(0);
        // Relies on the slash motions being numbered in sequence: count 0 gives 15, count 1 gives
        // 16, and at 2 the chain ends.
        _request_motion(kMotionSlash2 + _ec_comboCount, 0);
        answer = ANIM_RET_KEEP;
      }
      ++_ec_comboCount;
      return answer;
    }
    case ANIM_MSG_LEAVE: _attack_massage_end(ENEMY_STEP_NORMAL, 1); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// A wind-up followed by one thrust for id 3, or by _ec_comboMax thrusts for id 4. With a maximum
// of 4 there are four thrusts and three warps, because the first starts where the wind-up ended.
// _ec_warped means that the thrusts have begun, not that a warp succeeded.
int CEc470Animation::ATTACK01(int message, int) {
  CEc470* e = _ec_owner;
  const int id = e->GetAttackId();
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_hitLanded = _ec_comboCount = _ec_fading = _ec_hitCount = 0;
      _ec_comboMax = e->_ec_thrustMin == e->_ec_thrustMax ? e->_ec_thrustMin : Rd(e->_ec_thrustMin, e->_ec_thrustMax);
      _ec_warped = 0;
      _request_motion(kMotionWindUp, id == kSingleThrustId);
      break;
    case ANIM_MSG_FRAME: {
      if (!_ec_warped) {
        if (id == kSingleThrustId) e->TurnToTarget(0);
        break;
      }
      const f32 f = GetFrameMotion();
      const f32 m0 = GetMotionDataFrame(0), m1 = GetMotionDataFrame(1), m2 = GetMotionDataFrame(2);
      // Snaps to the target in the first frames of each thrust; after that the direction of a
      // multiple thrust is fixed.
      if (id == kMultiThrustId && f < kThrustTurnFrames) e->TurnToTarget(1);
      if (f > m0 && f <= m1) {
        int hit = 0;
        if (id == kMultiThrustId) {
          // Cleared before each thrust, so one thrust of the series lands at most once.
          if (!_ec_hitLanded) {
            const int power = _ec_hitCount < kThrustPowerSteps ? _ec_hitCount + kThrustPowerBase : kThrustPowerTop;
            hit = e->CheckHitToPlayer(power, kThrustSlot, nullptr, nullptr);
          }
        } else {
          if (TurnFrame(_get_real_frame(f), static_cast<s32>(e->PecFloat(kPecThrustTurn)))) e->TurnToTarget(0);
          hit = e->CheckHitToPlayer(nullptr, nullptr);
        }
        if (hit > 0 && !_ec_hitLanded) {
          _ec_hitLanded = 1;
          ++_ec_hitCount;
          _request_thrust_hit_effect();
        }
      }
      if (id != kMultiThrustId) break;
      // Fades out by 0.1 a frame from mark 2, reaching 0 after about ten frames. In the last
      // thrust the count equals the maximum, so the boss stays visible.
      if (_ec_comboCount < _ec_comboMax && f >= m2) {
        if (!_ec_fading) {
          _start_thrust();
          _ec_fading = 1;
        }
        _ec_opacity = std::max(_ec_opacity - kFadeStep, 0.0f);
        e->SetConstantMaterialColorA(_ec_opacity);
      }
      if (_ec_fading && f <= m1 && _ec_opacity < 1.0f) {
        // Fades in over the start of the next thrust, timed to finish around mark 0: a mark of 20
        // adds 0.05 a frame. A mark of 0 restores full opacity at once.
        _ec_opacity = std::min(_ec_opacity + (m0 > 0.0f ? 1.0f / m0 : 1.0f), 1.0f);
        e->SetConstantMaterialColorA(_ec_opacity);
        if (_ec_opacity >= 1.0f) {
          _end_thrust(0);
          _ec_fading = 0;
        }
      }
      break;
    }
    case ANIM_MSG_MOTION_END:
      if (id == kMultiThrustId) {
        if (_ec_comboCount == 0) EnemyVoiceAdxRequest(kVoiceMultiThrust, 0);
        if (_ec_comboCount >= _ec_comboMax) break;
        // Gets the boss's own position to write to, so a success moves it there and a failure
        // leaves it where it was, with the thrust still following.
        if (_ec_warped) e->GetWarpPos(e->GetPosition(), kWarpRadius);
        _ec_hitLanded = 0;
        _ec_warped = 1;
        e->TurnToTarget(1);
        _request_motion(kMotionThrust, 0);
        ++_ec_comboCount;
        // With the player dying, the thrust just started becomes the last.
        if (_win_accept_check(0)) _ec_comboCount = _ec_comboMax;
        return ANIM_RET_KEEP;
      }
      if (_ec_warped) break;
      _request_motion(kMotionThrust, 0);
      _ec_warped = 1;
      SoundRequestEnemy(kSoundThrust, e, 0);
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      _attack_massage_end(ENEMY_STEP_NORMAL, 1);
      // Restores lock, damage and material when the series is cut off in the middle of a fade.
      _end_thrust(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc470Animation::ATTACK02(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_knifeThrown = 0;
      _request_motion(kMotionKnife, 0);
      e->TurnToTarget(0);
      break;
    case ANIM_MSG_FRAME:
      // The flag limits the throw to one knife, since the mark may hold for more than one frame.
      if (!_ec_knifeThrown && ReachedMark(0)) {
        _throw_knife();
        _ec_knifeThrown = 1;
      }
      break;
    case ANIM_MSG_LEAVE: _attack_massage_end(ENEMY_STEP_NORMAL, 0); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The jump attacks: id 6 throws a knife in the air, and id 7 jumps twice and then rains knives.
// Phase 0 is the way up, phase 1 the attack with gravity off, and phase 2 the fall to the landing.
int CEc470Animation::ATTACK03(int message, int) {
  CEc470* e = _ec_owner;
  const int id = e->GetAttackId();
  switch (message) {
    case ANIM_MSG_ENTER:
      e->_ec_airborne = 0;
      e->TurnToTarget(0);
      _ec_phase = _ec_secondJump = _ec_knifeThrown = 0;
      RequestMotion(kMotionJump);
      e->_ec_airSoundPlayed = 0;
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      e->TurnToTarget(0);
      const f32 f = GetFrameMotion();
      if (_ec_phase == 0) {
        if (!e->_ec_airborne) {
          if (f < GetMotionDataFrame(0)) return ANIM_RET_CONTINUE;
          if (!e->_ec_airSoundPlayed) {
            SoundRequestEnemy(kSoundTakeOff, e, 0);
            e->_ec_airSoundPlayed = 1;
          }
          e->SetVel(0.0f, e->PecFloat(_ec_secondJump ? kPecSecondJumpUp : kPecJumpUp), 0.0f);
          e->_ec_airborne = 1;
          return ANIM_RET_CONTINUE;
        }
        const bool top = e->GetVelocity()->y <= 0.0f;
        // The first jump moves on at frame 21, scaled by the motion speed, even while still
        // rising; the second waits until it stops rising.
        const bool early = !_ec_secondJump && f >= kFirstJumpGoOn * e->GetMotionBaseSpeed();
        if (!top && !early) return ANIM_RET_CONTINUE;
        if (id == kRainId && !_ec_secondJump) {
          RequestMotion(kMotionSecondJump);
          // Clearing this makes the second motion take off at its own mark 0, this time with the
          // upward speed from word 33. The sound flag stays set, so the take-off sound is not
          // repeated.
          e->_ec_airborne = 0;
          _ec_secondJump = 1;
          return ANIM_RET_CONTINUE;
        }
        if (id == kRainId) {
          _request_motion(kMotionRain, 0);
          SoundRequestEnemy(kSoundRain, e, 0);
          e->DelKnifeNum(8);
        } else {
          _request_motion(kMotionJumpThrow, 0);
        }
        e->SetGravity(0);
        _ec_phase = 1;
        // From here the flag is reused to limit the camera shake to one per rain.
        e->_ec_airSoundPlayed = 0;
      } else if (_ec_phase == 1) {
        if (id == kRainId) {
          if (f >= GetMotionDataFrame(1) && f <= GetMotionDataFrame(2)) {
            if (!e->_ec_airSoundPlayed) {
              camMngRequestSwingV(kRainShakeFrames, kRainShakeAmplitude, kRainShakeKind);
              e->_ec_airSoundPlayed = 1;
            }
            e->CheckHitToPlayer(kRainPower, kRainSlot, nullptr, nullptr);
          }
        } else if (id == kJumpThrowId) {
          if (!_ec_knifeThrown && ReachedMark(0)) {
            _throw_knife();
            _ec_knifeThrown = 1;
          }
          // The thrower starts to fall at frame 20, scaled by the motion speed, without waiting
          // for the motion to end.
          if (f >= kThrowGravityOn * e->GetMotionBaseSpeed()) e->SetGravity(1);
        }
      } else if (e->CheckLand() && e->GetVelocity()->y < kLandSpeed) {
        e->SetActionStep(ENEMY_STEP_LANDING);
        return ANIM_RET_END;
      }
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_MOTION_END:
      if (_ec_phase == 1) {
        RequestMotion(kMotionFall);
        // Ends the hover of the rain, which has no earlier point that turns gravity back on.
        e->SetGravity(1);
        _ec_phase = 2;
      }
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: {
      const int motion = GetMotionId();
      // After a normal landing the motion is still the fall, so -1 is passed and the LANDING step
      // set in FRAME survives.
      _attack_massage_end(motion == kMotionIdle || motion == kMotionLanding ? ENEMY_STEP_NORMAL : EnemyActionStep{-1},
                          0);
      // Needed when the attack is interrupted while hovering.
      e->SetGravity(1);
      return ANIM_RET_CONTINUE;
    }
    default: return ANIM_RET_CONTINUE;
  }
}

// The plunge: a jump that hangs at its top, then a dive that hits. The marks belong to the motion
// being played, so mark 0 is the take-off in phase 0 and the start of the hits in phase 1.
int CEc470Animation::ATTACK04(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->_ec_airborne = 0;
      e->TurnToTarget(0);
      _ec_phase = _ec_hitLanded = _ec_hitCount = _ec_knifeThrown = _ec_secondJump = 0;
      RequestMotion(kMotionJump);
      e->_ec_airSoundPlayed = 0;
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      if (_ec_phase == 0) {
        e->TurnToTarget(0);
        if (!e->_ec_airborne) {
          if (f >= GetMotionDataFrame(0)) {
            if (!e->_ec_airSoundPlayed) {
              SoundRequestEnemy(kSoundTakeOff, e, 0);
              e->_ec_airSoundPlayed = 1;
            }
            e->SetVel(0.0f, e->PecFloat(kPecJumpUp), 0.0f);
            e->_ec_airborne = 1;
          }
        } else if (e->GetVelocity()->y <= 0.0f) {
          // Gravity stays off from the top of the jump until mark 2 starts the dive.
          e->SetGravity(0);
        }
        if (f >= GetMotionDataFrame(2)) {
          _request_motion(kMotionPlunge, 0);
          e->SetGravity(1);
          _ec_phase = 1;
        }
        break;
      }
      if (TurnFrame(_get_real_frame(f), static_cast<s32>(e->PecFloat(kPecPlungeTurn)))) e->TurnToTarget(0);
      if (f >= GetMotionDataFrame(0)) {
        const int hit = e->CheckHitToPlayer(nullptr, nullptr);
        // The check runs on every frame from the mark on, but the hit effect appears once.
        if (hit > 0 && !_ec_hitLanded) {
          _ec_hitLanded = 1;
          ++_ec_hitCount;
          _request_thrust_hit_effect();
        }
      }
      break;
    }
    // The jump motion may run out before the dive starts, so it is kept; the end of the dive ends
    // the attack.
    case ANIM_MSG_MOTION_END: return _ec_phase == 0 ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      _attack_massage_end(ENEMY_STEP_NORMAL, 1);
      e->SetGravity(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The counter-dash, forward or, at near range, to a random side so as not to run into the target.
// LEAVE picks a follow-up from the range after the dash.
int CEc470Animation::ATTACK05(int message, int) {
  CEc470* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      int dir = EC470_DIR_FORWARD;
      if (e->_ec_rangeNear) dir = Rd(0, 1) != 0 ? EC470_DIR_SIDE_A : EC470_DIR_SIDE_B;
      _start_dash(dir, 0);
      break;
    }
    case ANIM_MSG_FRAME:
      _dash_process(GetFrameMotion(), GetMotionDataFrame(0));
      e->TurnToTarget(1);
      break;
    case ANIM_MSG_LEAVE: {
      _end_dash();
      _win_accept_check(1);
      int id = 3;
      // A near target gets a single slash unless the dash answered a shot. Otherwise a knife is
      // thrown, or the single thrust follows when none is left: a shot answered at near range with
      // four knives gives id 5.
      if (e->_ec_counterKind != EC470_COUNTER_SHOT && e->_ec_rangeNear) {
        id = 1;
      } else if (e->_ec_knifeNum >= 1) {
        id = 5;
      }
      e->SetAttackStep(id);
      break;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- the knife ----

CEc470Bullet::CEc470Bullet(CEnemyBase* enemy, const KdPoint* pos, const KdRotation* rot, f32 speed, int life)
    : CEnemyBulletBase(enemy, pos, rot, speed, life, kKnifeShape, kKnifePower) {
  _ec_flightEffect = RequestEffect(this, kEffectKnife);
  SoundRequestEnemy(kSoundKnife, enemy, 0);
}

// The knife owns both effect handles, so its effects stop together with it.
CEc470Bullet::~CEc470Bullet() {
  StopEffect0(&_ec_flightEffect);
  StopEffect0(&_ec_hitEffect);
}

void CEc470Bullet::_callObjectAndCollisionHit() {
  // Placed by the knife's matrix at the moment of the hit.
  _ec_hitEffect = RequestEffectStay(this, kEffectKnifeHit, GetDrawMatrix());
}
