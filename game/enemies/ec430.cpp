// The teleporting summoner: the countdown to its next teleport by range state, the arena clamp,
// the heal in ticks, the taunts, and the teleport's four phases (wait, vanish, hidden, appear)
// that move it between the five points and swap the enemy sets.
#include "game/enemies/ec430.h"

#include <algorithm>

#include "ee/rand.h"
#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Point 0 is the centre and points 1 to 4 lie 90 units out along the axes. The order is shared
// with `call_eneset_tbl`, as one index picks both the place and the enemy set.
const KdPoint e430_pos_tbl[EC430_POINT_NUM] = {
    {0, -99, 0, 1}, {0, -99, 90, 1}, {0, -99, -90, 1}, {90, -99, 0, 1}, {-90, -99, 0, 1},
};
const s8 call_eneset_tbl[EC430_POINT_NUM] = {7, 2, 4, 6, 5};

namespace {

// Motion rows.
enum : int {
  kMotionIdle = 0,
  kMotionKnockBack = 24,  // 25 from side 2, 26 from side 3
  kMotionKnockFly = 28,
  kMotionKnockFlyWall = 30,
  kMotionTaunt = 36,
  kMotionDead = 37,
  kMotionHeal = 38,
  kMotionGesture = 39,
  kMotionHealed = 40,
  kMotionVanish = 41,
  kMotionAppear = 42,
};

// The boss's own effects.
constexpr u32 kEffectAppear = 1000090;
constexpr u32 kEffectHeal = 1000600;
constexpr u32 kEffectHealed = 1000601;
constexpr u32 kEffectGesture = 1000610;
constexpr u32 kEffectTeleport = 1000620;
constexpr u32 kEffectArrive = 1000630;
constexpr u32 kEffectFade = 1000640;
constexpr u32 kEffectTaunt = 1000700;
constexpr u32 kEffectDead = 1000920;

// Voices: the base id plus a step times a draw of `rand`.
struct Voice {
  u32 base, step, choices;
};
// As an example of the draw, three choices with a step of 10 give 1006300, 1006310 or 1006320, and
// the forced teleport gives 1006510 or 1006550.
constexpr Voice kVoiceAppear{1006300, 10, 3};
constexpr Voice kVoiceTeleportLeave{1006050, 10, 3};
constexpr Voice kVoiceForcedTeleport{1006510, 40, 2};
constexpr Voice kVoiceHeal{1006530, 10, 2};
constexpr Voice kVoiceTaunt{1006500, 20, 2};
constexpr u32 kVoicePlayerDyingWeak = 1006400, kVoicePlayerDying = 1006410;
constexpr u32 kVoiceDeadBeKilled = 1006200, kVoiceDead = 1006210;
constexpr f32 kWeakShare = 0.3f;

// Sound effects.
constexpr int kSoundFade = 119, kSoundHealTick = 22400, kSoundTeleportStart = 22401, kSoundArrive = 22402;
constexpr int kSoundGesture = 22407;  // + rand mod 5
constexpr int kSoundDead = 134;       // a row of the shared character sound table

constexpr s16 kTeleportWait = 100;
constexpr s16 kTeleportSoundAt = 15;
constexpr s32 kIdleGestureFrames = 300;
constexpr int kWallBehindAngle = 3640;
constexpr s8 kVoiceTrack = 2;
constexpr s16 kCallSwitch = 2, kWithdrawSwitch = 3;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_HIT, COL_DATA_WEAK},
    {5, COL_KIND_BODY, COL_DATA_BODY},
};

void Voice(const ::Voice& v) { EnemyVoiceAdxRequest(v.base + v.step * (ee::Rand() % v.choices), 0); }
void Sound(CEc430* e, int se) { wSoundRequest(se, e->GetDistanceToPlayer()); }

bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A value strictly inside the band (-outer, -inner) or (inner, outer) goes to the band's inner edge.
f32 OutOfBand(f32 v, f32 inner, f32 outer) {
  // Both edges are outside the band, so a value already moved to the inner edge stays there in the
  // next call. With 11 and 16, 14 becomes 11, -14 becomes -11 and 16 stays 16.
  if (v > -outer && v < -inner) return -inner;
  if (v > inner && v < outer) return inner;
  return v;
}

}  // namespace

// The outer limits come first and z before x. When one of them applies, the rest of the chain is
// skipped for this call and just the height is still set to 0.
void Ec430ClampToArena(KdPoint* p, int yaw) {
  if (p->z < -102.0f || p->z > 105.0f) {
    p->z = std::clamp(p->z, -102.0f, 105.0f);
  } else if (p->x < -105.0f || p->x > 103.0f) {
    p->x = std::clamp(p->x, -105.0f, 103.0f);
  } else {
    // The four wall bands: |x| between 11 and 16 where |z| > 26, |z| between 21 and 26 where
    // |x| > 16; facing along a band keeps the boss a little further from its wall.
    if (std::abs(p->z) > 26.0f) {
      // 2730 units are about 15 degrees. At z 40 and yaw 0 the inner edge is 13, so x 14 becomes
      // 13 and x 12 stays; at yaw 8192 the edge is 11 and both become 11.
      const bool along = Within(yaw, -2730, 2730) || Within(yaw, 30037, 35498);
      p->x = OutOfBand(p->x, along ? 13.0f : 11.0f, 16.0f);
    }
    // This test sees x after the correction above. An x taken out of its band is at most 13 in
    // size, so it cannot fall into the second pair of bands in the same call.
    if (std::abs(p->x) > 16.0f) {
      const bool along = Within(yaw, 13653, 19114) || Within(yaw, -27306, -13653);
      p->z = OutOfBand(p->z, along ? 23.0f : 21.0f, 26.0f);
    }
  }
  p->y = 0.0f;
}

// ---- CEc430 ----

CEc430::CEc430(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // The animation's constructor reads the boss's life and second value as their maxima and fills
  // the teleport speeds, so it has to run while both are still untouched by damage.
  SetAnimation(new CEc430Animation(this, GetMotionTable()));
  _bossGauge = CreateBossGauge(this, GetLife(), 0);
  CreateEnemyCollisions(this, data, kCollisions);
  _teleportTimer = PerformanceInt(EC430_TELEPORT_TIMER);
  _tauntDelay = PerformanceShort(EC430_TAUNT_DELAY);
  // Faces the centre of the arena from the starting position, with the same call that turns the
  // boss after a teleport.
  const KdPoint origin{0.0f, 0.0f, 0.0f, 1.0f};
  VectorToRotation(GetRotation(), &origin, GetPosition());
}

void CEc430::Main() {
  CEnemyBase::Main();
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      // Moving on to the remove step makes the items and the withdrawal happen once.
      SetActionStep(ENEMY_STEP_REMOVE);
      RequestEnesetCheckInWithdraw(kWithdrawSwitch);
      break;
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_IDLE2:
      // A hold started by a blow pauses this countdown. Otherwise the range state sets its pace: a
      // timer of 600 at speed 3 runs out after 200 frames. The request is acted on in IDLE, so one
      // raised during healing waits for that state.
      if (_teleportHold < 1) {
        _teleportTimer -= _teleportSpeed[GetRangeState() % EC430_POINT_NUM];
        if (_teleportTimer <= 0) {
          // The timer stays at exactly 0 until the teleport is over, because JUMP reads a value
          // other than 0 as a teleport caused by a hit.
          _teleportTimer = 0;
          _teleportRequest = 1;
        }
      }
      break;
    default: break;
  }
  if (_bossGauge) _bossGauge->SetBossHP(GetLife());
  // The taunt state is -1 while the delay runs, 0 when a taunt is due and 1 once IDLE has played
  // it. The delay runs in whatever step the boss is in.
  if (_tauntState == -1) {
    --_tauntDelay;
    if (_tauntDelay <= 0) _tauntState = 0;
  }
}

void CEc430::MainOut() {
  // No gravity, air resistance, drag, velocity or floor damage: the root motion alone moves it.
  const int wasLand = _moveAgainstMap(&_ob_motionMoved);
  // The clamp comes after the move and before the ground probe, the matrix and the collisions, so
  // these work with the corrected position and not with one inside a wall.
  Ec430ClampToArena(&_ob_position, _ob_rotation.y);
  _probeGround(wasLand);
  UpdateMatrix();
  UpdateCollisionPosition();
  // The map between the player and the boss is probed again in the next frame.
  _tb_obstacleCheck = 1;
}

// ---- CEc430Animation ----

CEc430Animation::CEc430Animation(CEc430* boss, SMotionData* table)
    : CEnemyAnimationBase(boss, table),
      _owner(boss),
      _maxLife(boss->GetLife()),
      _maxSecond(boss->GetSecond()) {
  // The heal per tick is a share of the maximum, not of what is missing, and is cut to a whole
  // number: 0.25 of 1001 gives 250.
  const f32 share = boss->PerformanceFloat(EC430_HEAL_FRACTION);
  _healLife = static_cast<s32>(share * static_cast<f32>(_maxLife));
  _healSecond = static_cast<s32>(share * static_cast<f32>(_maxSecond));
  // Each boss keeps its own amounts: range states 0 and 4 share the far one.
  boss->SetTeleportSpeed(0, boss->PerformanceInt(EC430_SPEED_FAR));
  // The three middle range states have consecutive settings 4 apart, so ranges 1, 2 and 3 read at
  // offsets 0, 4 and 8.
  for (int range = 1; range <= 3; ++range)
    boss->SetTeleportSpeed(range, boss->PerformanceInt(EC430_SPEED_RANGE1 + 4 * static_cast<u32>(range - 1)));
  boss->SetTeleportSpeed(4, boss->PerformanceInt(EC430_SPEED_FAR));
}

// Run on entering each of the three damage states. A teleport already asked for is dropped and the
// hold starts anew, so a further blow puts the escape off; when the hold runs out, the request is
// raised again.
void CEc430Animation::beDamaged() {
  StopEffect0(&_effect);
  AdxTrackDelete(kVoiceTrack);
  _owner->SetTeleportRequest(0);
  _owner->SetTeleportHold(_owner->PerformanceShort(EC430_TELEPORT_HOLD));
}

// The shadow's alpha is the one stored value and the material colour copies it, so body and shadow
// fade together. A negative step fades out, and the clamp absorbs rounding at the last step.
void CEc430Animation::_fade(f32 step) {
  _owner->SetShadowAlpha(std::clamp(_owner->GetShadowAlpha() + step, 0.0f, 1.0f));
  _owner->SetConstantMaterialColorA(_owner->GetShadowAlpha());
}

int CEc430Animation::APPEAR(int message, int) {
  CEc430* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      RequestMotion(kMotionIdle);
      _appearEffect = RequestEffect(e, kEffectAppear, 0);
      Voice(kVoiceAppear);
      break;
    // The appearance ends at its first frame message; the leave message then opens the boss to
    // hits and lock-on and calls the first enemy set. The effect is remembered apart from
    // `_effect`, so that DEAD can stop it.
    case ANIM_MSG_FRAME: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      RequestEnesetCheckIn(kCallSwitch, -1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc430Animation::IDLE(int message, int) {
  CEc430* e = _owner;
  if (message == ANIM_MSG_ENTER) {
    if (GetMotionId() == kMotionTaunt) StopEffect(_effect);
    _effect = 0;
    _idleCounter = kIdleGestureFrames;
    RequestMotion(kMotionIdle);
  }
  if (message == ANIM_MSG_LEAVE) return ANIM_RET_CONTINUE;
  if (e->GetActionStep() != ENEMY_STEP_NORMAL) return ANIM_RET_END;
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  // The decisions below are made just while the plain idle motion plays, so a taunt or gesture
  // finishes first. Once the player's death has been seen, nothing more is chosen here.
  if (GetMotionId() != kMotionIdle || _playerDeadSeen) return ANIM_RET_CONTINUE;

  CPlayer* player = GetStagePlayer();
  if (player && player->CheckDeadStart()) {
    _playerDeadSeen = 1;
    StopEffect(_effect);
    RequestMotion(kMotionTaunt);
    _effect = RequestEffect(e, kEffectTaunt, 0);
    const bool weak = static_cast<f32>(e->GetLife()) <= kWeakShare * static_cast<f32>(_maxLife);
    EnemyVoiceAdxRequest(weak ? kVoicePlayerDyingWeak : kVoicePlayerDying, 0);
    return ANIM_RET_CONTINUE;
  }
  // Counts what a damage state left of the hold. With a hold of 90 and a knock-back of 40 frames,
  // 50 frames remain for this state; at 0 the request is raised and the teleport starts in the
  // same frame.
  if (e->GetTeleportHold() > 0) {
    e->SetTeleportHold(static_cast<s16>(e->GetTeleportHold() - 1));
    if (e->GetTeleportHold() > 0) return ANIM_RET_CONTINUE;
    e->SetTeleportRequest(1);
  }
  if (e->GetTeleportRequest() == 1) {
    e->SetActionStep(ENEMY_STEP_JUMP);
    return ANIM_RET_END;
  }
  if (e->GetTauntState() == 0) {
    e->SetTauntState(1);
    StopEffect(_effect);
    RequestMotion(kMotionTaunt);
    _effect = RequestEffect(e, kEffectTaunt, 0);
    Voice(kVoiceTaunt);
    return ANIM_RET_CONTINUE;
  }
  // Healing goes before the gesture, so the gesture countdown moves on just at full life.
  if (e->GetLife() < _maxLife) {
    e->SetActionStep(ENEMY_STEP_IDLE2);
    return ANIM_RET_END;
  }
  if (--_idleCounter <= 0) {
    Sound(e, kSoundGesture + static_cast<int>(ee::Rand() % 5));
    _effect = RequestEffect(e, kEffectGesture, 0);
    RequestMotion(kMotionGesture);
  }
  return ANIM_RET_CONTINUE;
}

int CEc430Animation::IDLE2(int message, int) {
  CEc430* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionHeal);
      _effect = RequestEffect(e, kEffectHeal, 0);
      _counter = e->PerformanceShort(EC430_HEAL_INTERVAL);
      _phase = 0;
      Voice(kVoiceHeal);
      break;
    case ANIM_MSG_FRAME:
      // After the switch to the healed motion this test stops further ticks while that motion
      // plays out.
      if (GetMotionId() != kMotionHeal || --_counter > 0) break;
      e->Healing(_healLife, _healSecond);
      // The sound goes with the first tick and then with each fourth one: 1, 5, 9 and so on.
      if (_phase == 0) Sound(e, kSoundHealTick);
      _phase = static_cast<s16>((_phase + 1) % 4);
      if (e->GetSecond() > _maxSecond) e->SetSecond(_maxSecond);
      if (e->GetLife() >= _maxLife) {
        e->SetLife(_maxLife);
        StopEffect(_effect);
        RequestMotion(kMotionHealed);
        _effect = RequestEffect(e, kEffectHealed, 0);
      }
      _counter = e->PerformanceShort(EC430_HEAL_INTERVAL);
      break;
    // The heal motion is held at its end so that ticks can go on; the healed motion may end, and
    // with it the state.
    case ANIM_MSG_MOTION_END: return GetMotionId() == kMotionHealed ? ANIM_RET_CONTINUE : ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc430Animation::JUMP(int message, int) {
  CEc430* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionVanish);
      RequestEffect(e, kEffectTeleport, 0);
      // A teleport forced by a hit rather than by the countdown is announced.
      if (e->GetTeleportTimer() != 0) Voice(kVoiceForcedTeleport);
      _counter = kTeleportWait;
      _phase = -1;
      // Hits and lock-on are closed from the first frame of the vanishing motion until the state
      // is left.
      e->SetHitOk(0);
      e->SetLockOk(0);
      break;
    case ANIM_MSG_FRAME:
      if (_phase != -1) break;
      // Phase -1 is the wait: the start sound comes after 85 frames and phase 0 opens after 100.
      // The steps themselves run from the motion-end message.
      --_counter;
      if (_counter == kTeleportSoundAt) Sound(e, kSoundTeleportStart);
      if (_counter == 0) _phase = 0;
      break;
    case ANIM_MSG_MOTION_END:
      if (GetMotionId() != kMotionVanish) return ANIM_RET_CONTINUE;
      // The vanishing motion is held, and each motion end received in that time moves the phases
      // by one tick. When phase 3 requests the appearing motion, the test above fails, and the end
      // of that motion ends the state.
      _teleportStep();
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      Voice(kVoiceTeleportLeave);
      // The timer gets its full value and both hold and request are cleared; with the request
      // still set, IDLE would start another teleport at once.
      e->SetTeleportTimer(e->PerformanceInt(EC430_TELEPORT_TIMER));
      e->SetTeleportHold(0);
      e->SetTeleportRequest(0);
      e->SetHitOk(1);
      e->SetLockOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

void CEc430Animation::_teleportStep() {
  CEc430* e = _owner;
  switch (_phase) {
    case 0:
      Sound(e, kSoundFade);
      _effect = RequestEffect(e, kEffectFade, 0);
      _counter = static_cast<s16>(GetMotionDataFrame(0));
      _phase = 1;
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(3);
      e->SetShadowAlpha(1.0f);
      // A count of 20 gives a step of 0.05, so alpha goes from 1 to 0 in 20 ticks. The count is
      // the divisor here and in phase 2, so the motion data must not give 0.
      _fadeStep = 1.0f / static_cast<f32>(_counter);
      e->SetConstantMaterialColorA(e->GetShadowAlpha());
      break;
    case 1: {
      _fade(-_fadeStep);
      if (--_counter >= 1) break;
      StopEffect0(&_effect);
      _counter = static_cast<s16>(GetMotionDataFrame(1));
      _phase = 2;
      int index = 0;
      // With a centre chance of 30, rolls 1 to 30 keep point 0 and 31 to 100 draw one of the four
      // outer points, 17.5 percent each. The old point is not excluded, so the boss can reappear
      // where it was.
      if (Rd(1, 100) > e->PerformanceInt(EC430_CENTRE_CHANCE)) index = Rd(1, 4);
      *e->GetPosition() = e430_pos_tbl[index];
      _posIndex = index;
      // The old enemy set is withdrawn while the boss is hidden; the set of the new point is
      // called at the end of phase 3. Adding the negative of the remove count brings it to zero
      // between the two.
      RequestEnesetCheckInWithdraw(kWithdrawSwitch);
      if (CStageChara* chara = GetStageCharaBase()) chara->AddBeKilledRemoveCount(-chara->GetBeKilledRemoveCount());
      break;
    }
    case 2: {
      if (--_counter >= 1) break;
      // Just the yaw towards the centre is kept, so the boss stands upright whatever the height
      // difference between the two points.
      KdRotation facing{};
      VectorToRotation(&facing, &e430_pos_tbl[0], e->GetPosition());
      *e->GetRotation() = KdRotation{0, facing.y, 0};
      _effect = RequestEffect(e, kEffectFade, 0);
      Sound(e, kSoundFade);
      _counter = static_cast<s16>(GetMotionDataFrame(2));
      _phase = 3;
      _fadeStep = 1.0f / static_cast<f32>(_counter);
      e->GetPosition()->y = 0.0f;
      break;
    }
    case 3:
      _fade(_fadeStep);
      if (--_counter > 0) break;
      StopEffect0(&_effect);
      RequestMotion(kMotionAppear);
      RequestEffect(e, kEffectArrive, 0);
      Sound(e, kSoundArrive);
      e->SetConstantMaterial(0);
      e->SetConstantMaterialAlpha(0);
      RequestEnesetCheckIn(call_eneset_tbl[_posIndex], -1);
      break;
    default: break;  // still waiting out the first 100 frames
  }
}

// Run in each frame of a knock-back or knock-fly. While the hold lasts, a new motion of the player
// opens the boss to the next blow; when it runs out, the request is raised and hits are not opened
// here.
void CEc430Animation::_holdCountdown() {
  CEc430* e = _owner;
  e->SetTeleportHold(static_cast<s16>(e->GetTeleportHold() - 1));
  if (e->GetTeleportHold() >= 1) {
    CPlayer* player = GetStagePlayer();
    if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) e->SetHitOk(1);
  } else {
    e->SetTeleportRequest(1);
  }
}

int CEc430Animation::KNOCK_BACK(int message, int) {
  CEc430* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      beDamaged();
      const AngleCross side = e->GetDamageCross();
      RequestMotion(side == ANGLE_CROSS_POSITIVE   ? kMotionKnockBack + 2
                    : side == ANGLE_CROSS_NEGATIVE ? kMotionKnockBack + 1
                                                   : kMotionKnockBack);
      e->SetHitOk(0);
      break;
    }
    case ANIM_MSG_FRAME: _holdCountdown(); break;
    case ANIM_MSG_LEAVE:
      // With a teleport requested, hits are not reopened, as JUMP is about to close them anyway.
      if (!e->GetTeleportRequest()) e->SetHitOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc430Animation::KNOCK_FLY(int message, int param) {
  CEc430* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const int answer = CEnemyAnimationBase::KNOCK_FLY(message, param);
      beDamaged();
      return answer;
    }
    case ANIM_MSG_FRAME:
      // The motion test lets the switch to the wall version happen once, when the boss meets a
      // wall within about 20 degrees of straight behind it. The base handler gets no frame
      // messages in this state.
      if (GetMotionId() == kMotionKnockFly &&
          CheckTuchBehindGroundState(e->GetGroundState(), e->GetRotation(), kWallBehindAngle))
        RequestMotion(kMotionKnockFlyWall);
      _holdCountdown();
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE: {
      const int answer = CEnemyAnimationBase::KNOCK_FLY(message, param);
      if (!e->GetTeleportRequest()) e->SetHitOk(1);
      // Set after the base handler, so the normal step is the one that remains.
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return answer;
    }
    default: return CEnemyAnimationBase::KNOCK_FLY(message, param);
  }
}

int CEc430Animation::PARALYZE(int message, int param) {
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  // No hold is counted down in this state; it starts here and IDLE counts it afterwards.
  if (message == ANIM_MSG_ENTER) beDamaged();
  return answer;
}

int CEc430Animation::DEAD_START(int message, int param) {
  const int answer = CEnemyAnimationBase::DEAD_START(message, param);
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&_effect);
    AdxTrackDelete(kVoiceTrack);
  }
  return answer;
}

int CEc430Animation::DEAD(int message, int param) {
  CEc430* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionDead);
      StopEffect0(&_appearEffect);
      RequestEffect(e, kEffectDead, 0);
      SoundRequestEnemy(kSoundDead, e, 0);
      EnemyVoiceAdxRequest(e->GetBeKilled() ? kVoiceDeadBeKilled : kVoiceDead, 0);
      break;
    case ANIM_MSG_MOTION_END: {
      // The base handler runs at each motion end, even while the voice still plays, but its answer
      // is passed on just when the voice is over.
      const int answer = CEnemyAnimationBase::DEAD(message, param);
      // The last frame holds until the death voice has finished.
      if (!CheckAdxEndEnemy()) return ANIM_RET_KEEP;
      return answer;
    }
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_DEAD_WAIT); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

TlTask* CreateEc430(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc430>(a); }
