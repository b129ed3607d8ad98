// The warping shooter: its idle choice between volley, ring, beam, summon and warp, the four warp
// phases and where the warp brings it up, and its energy shots.
#include "game/enemies/ec340.h"

#include <cstring>

#include "ee/rand.h"
#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/ec224.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Runs a boss as a state machine with its own projectile tasks. CEc340 holds the timers, flags and
// collision shapes, CEc340Animation has one method per state, and each CEc340Shot flies as a
// separate task. State methods answer enter, frame, motion-end and leave messages; the idle state
// picks what comes next by setting the action step and ending, and the chosen states lead back to
// it. The states share _phase, _counter and _effect, so each relies on them being reset on entry
// or by idle. A shot that fires raises a flag on the boss, which starts the firing motion.
const KdPoint e340_pos_tbl[EC340_POINT_NUM] = {
    {0, 0, -50, 1}, {0, 0, 10, 1}, {10, 16, -118, 1}, {-60, 0, -50, 1}, {60, 0, -50, 1},
};
// Pitch and yaw added to the boss's rotation for a ring shot, one row per summon point. At about
// 182 units to a degree, 2184 is 12 degrees and 1456 is 8, so the eight rows spread around the
// boss's facing.
const s16 sShotAngleOffset[8][2] = {
    {2184, 1456}, {1456, 2184}, {-1456, 2184}, {-2184, 1456}, {-2184, -1456}, {-1456, -2184}, {1456, -2184}, {2184, -1456},
};

// Tests x and z only, so a caller that cares about height must check y itself, as
// SetWarpOutPosition does. The platform entry of e340_pos_tbl, x 10 and z -118, lies inside these
// bounds.
bool Ec340OverPlatform(const KdPoint& p) { return p.x >= -7.0f && p.x <= 25.5f && p.z >= -128.0f && p.z <= -104.0f; }

namespace {

// Motion rows.
enum : int {
  kMotionIdle = 0,
  kMotionAppear = 2,
  kMotionShootOpen = 14,
  kMotionFire = 15,
  kMotionShootClose = 16,
  kMotionDead = 33,
  kMotionKnockBack = 36,
  kMotionPlayerDead = 37,
  kMotionSummon = 38,
  kMotionSpeech = 39,
};

// Character effects.
constexpr u32 kEffectAppear = 1000020;
constexpr u32 kEffectAura = 1000090;
constexpr u32 kEffectBeam = 1000320, kEffectBeamFull = 1000321;
constexpr u32 kEffectRise = 1000600, kEffectSink = 1000610;
constexpr u32 kEffectSpeech = 1000620, kEffectSummon = 1000690, kEffectPlayerDead = 1000700;
constexpr u32 kEffectDead = 1000920;
// The shot's own effects (plain ids).
constexpr u32 kEffectShot = 1340300, kEffectShotBurst = 1340302;

// Voices: the base id plus a step times a draw of `rand`.
struct Voice {
  u32 base, step, choices;
};
// With step 10 and 2 choices the draw gives 1012300 or 1012310.
constexpr Voice kVoiceAppear{1012300, 10, 2};
constexpr Voice kVoiceWarpByKnocks{1012060, 10, 2};
constexpr u32 kVoiceBeam = 1012050;
constexpr u32 kVoiceDeadBeKilled = 1012200, kVoiceDead = 1012210;
constexpr u32 kVoicePlayerDyingWeak = 1012400, kVoicePlayerDying = 1012410;
constexpr u32 kVoiceSpeechStrong = 1012500, kVoiceSpeechHurt = 1012510, kVoiceSpeechWeak = 1012520;

// Sound effects (a row number of the shared character sound table where so marked).
constexpr int kSoundBlast = 21600, kSoundShot = 21601, kSoundShotBurst = 21602, kSoundBeamPulse = 21603;
constexpr int kSoundBeam = 21604, kSoundVolley = 21609, kSoundRing = 21610, kSoundSummon = 21611;
constexpr int kSoundDeadRow = 134, kSoundDeadRow3 = 135, kSoundDeadRow4 = 136;

constexpr s8 kVoiceTrack = 2;
constexpr s16 kSummonSwitch = 2, kWithdrawSwitch = 3;
constexpr int kFighters = 8;
constexpr DefendState kGuardFrontSides = 13;
constexpr int kShotsPerVolley = 8;
// The first volley shot waits kFirstAimDelay frames before it fires, so the second is held back by
// the same 20 frames to keep the firing rhythm even.
constexpr s16 kFirstShotExtra = 20;
constexpr s16 kRingDelay = 40;
constexpr s16 kVanishAt = 90;
constexpr s16 kRiseAt = 120;
constexpr s16 kBeamPulse = 50;
constexpr f32 kSummonMaxHeight = 1.0f;
constexpr f32 kWarpDepth = -99.0f;
constexpr f32 kBlastReach = 0.1f;  // a player lower than this below the boss escapes the blast
constexpr f32 kNearWarpRadius = 41.0f;
constexpr f32 kAngleUnitsPerDegree = 182.04445f;
constexpr s16 kShakeStep = 16384;

// The shot.
constexpr s32 kShotFrames = 180;
constexpr s16 kFirstAimDelay = 20;
constexpr int kShotShapeChunk = 4;
constexpr int kAimLimit = 10922;  // 60 degrees
constexpr f32 kHeadHeight = 4.0f;
// Kept squared so that the distance test in CEc340Shot::MainOut needs no square root.
constexpr f32 kArenaRadiusSquared = 88.0f * 88.0f;

constexpr EnemyCollisionRow kCollisions[] = {
    {5, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {7, COL_KIND_HIT, COL_DATA_WEAK},
    {8, COL_KIND_BODY, COL_DATA_BODY},
};

// Inside the namespace this function hides the struct of the same name, which is why the parameter
// type is written ::Voice.
void Voice(const ::Voice& v) { EnemyVoiceAdxRequest(v.base + v.step * (ee::Rand() % v.choices), 0); }
void Sound(CEc340* e, int se) { wSoundRequest(se, e->GetDistanceToPlayer()); }

// Whether the boss's life is at least (or at most) the share of its life at the start.
bool LifeAtLeast(const CEc340* e, f32 share, s32 maxLife) {
  return static_cast<f32>(e->GetLife()) >= share * static_cast<f32>(maxLife);
}
bool LifeAtMost(const CEc340* e, f32 share, s32 maxLife) {
  return static_cast<f32>(e->GetLife()) <= share * static_cast<f32>(maxLife);
}

}  // namespace

// ---- CEc340 ----

CEc340::CEc340(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // The animation's constructor stores GetLife() as the full life that later life shares are
  // measured against, so it has to run while the life is still at its starting value.
  SetAnimation(new CEc340Animation(this, GetMotionTable()));
  _bossGauge = CreateBossGauge(this, GetLife(), 0);
  CreateEnemyCollisions(this, data, kCollisions);
  SetGravity(0);
  _ob_defence.rate[ANGLE_CROSS_NEGATIVE] = 1.0f;
  _ob_defence.rate[ANGLE_CROSS_POSITIVE] = 1.0f;
  ReadySummonEc224(nullptr);
}

// ReadySummonEc224 was given this boss during a summon, so that link is dropped before the object
// goes away.
CEc340::~CEc340() { ForgetSummonEc224(this); }

void CEc340::Main() {
  _frames.Before(GetAnimation());
  CEnemyBase::Main();
  // Moving the step on to ENEMY_STEP_REMOVE in the same pass makes the check-in and the item drop
  // happen once, since this test fails on the next frame.
  if (GetActionStep() == ENEMY_STEP_KILLED) {
    RequestEnesetCheckInWithdraw(kWithdrawSwitch);
    CreateAllItems();
    SetActionStep(ENEMY_STEP_REMOVE);
  }
  if (_bossGauge) _bossGauge->SetBossHP(GetLife());
  // The taunt state is -1 while the delay runs, 0 when the speech is due and 1 once idle has
  // started it. It is not set back to -1 here, so the speech plays once per boss. The delay runs
  // in whatever state the boss is, but only idle acts on it.
  if (_tauntState < 0) {
    --_tauntDelay;
    if (_tauntDelay <= 0) _tauntState = 0;
  }
  // Counts down in all states and stops at 0, so a summon that falls due during an attack waits
  // for the next idle choice.
  if (_summonTimer > 0) --_summonTimer;
}

// Moves a collision shape only when a state asked for it through the flag. The flag is cleared
// even if the slot has no shape, so a request never carries over to a later frame.
void CEc340::_moveShape(_COL_DATA slot, s32* flag) {
  if (!*flag) return;
  if (ColLinkData* link = GetCollisionLink(slot)) scolSetColPosition(link, _ob_object, &_ob_position, &_ob_rotation, 1);
  *flag = 0;
}

// Shapes are placed here, after the frame's state code has run, so a reposition requested before a
// position change in the same frame still uses the new position.
void CEc340::MainOut() {
  UpdateMatrix();
  _moveShape(COL_DATA_WEAK, &_repositionHit);
  _moveShape(COL_DATA_BODY, &_repositionBody);
  _tb_obstacleCheck = 1;
}

// The two models use different node numbers for the shadow; any other model id draws none.
void CEc340::DrawShadow() {
  switch (GetModelId()) {
    case 0: DrawShadowCenterOfNode(4, 8, 0); break;
    case 1: DrawShadowCenterOfNode(10, 14, 0); break;
    default: break;
  }
}

// Turns the yaw toward the player by a limited step per call and wraps the result into the signed
// 16-bit angle range. With 2 degrees the limit is 364 units; a yaw of 32700 plus 364 gives 33064,
// which wraps to -32472.
void CEc340::TurnToPlayerWithAttack(f32 degrees) {
  const int limit = static_cast<int>(degrees * kAngleUnitsPerDegree);
  int yaw = _ob_rotation.y + AngleCalculateDifference(GetRotationToPlayer()->y, _ob_rotation.y, limit);
  if (yaw < -32768) yaw += 65536;
  if (yaw > 32768) yaw -= 65536;
  _ob_rotation.y = yaw;
}

// ---- CEc340Animation ----

CEc340Animation::CEc340Animation(CEnemyBase* boss, SMotionData* table)
    : CEnemyAnimationBase(boss, table), _owner(static_cast<CEc340*>(boss)), _maxLife(boss->GetLife()) {
  _owner->SetSummonTimer(boss->PerformanceInt(EC340_SUMMON_FIRST));
  _owner->SetTauntState(-1);
  _owner->SetTauntDelay(boss->PerformanceShort(EC340_TAUNT_DELAY));
  // The weights become rising thresholds in the boss's own copy of the record.
  u8* record = boss->GetPerformance();
  const u32 size = boss->GetPerformanceSize();
  // Each entry adds the one before it, which already holds its own sum, so weights 40, 30, 20, 10
  // become 40, 70, 90, 100. A second pass over the same record would add them up again, so this
  // belongs in the constructor alone. The loop stops where the record is too short to hold the
  // entry.
  for (u32 i = 1; i < EC340_DECISION_NUM; ++i) {
    const u32 at = EC340_WEIGHTS + 4 * i;
    if (!record || at + 4 > size) break;
    const s32 sum = boss->PerformanceInt(at) + boss->PerformanceInt(at - 4);
    // Copied bytewise because the record is a plain byte array with no promise of alignment for an
    // s32.
    std::memcpy(record + at, &sum, sizeof sum);
  }
}

// Only the leave message goes on to the base class, which then opens the boss to lock-on and hits;
// until then the entrance plays undisturbed by this method.
int CEc340Animation::APPEAR(int message, int param) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      RequestMotion(kMotionAppear);
      RequestEffectStay(e, kEffectAppear, e->GetDrawMatrix());
      _auraEffect = RequestEffect(e, kEffectAura);
      Voice(kVoiceAppear);
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    // Idle, every collision shape, lock-on and hits on.
    case ANIM_MSG_LEAVE: return CEnemyAnimationBase::APPEAR(message, param);
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc340Animation::IDLE(int message, int) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _effect = 0;
      // Zero tells _idleChoice that no speech is playing, and it also gives ATTACK00 its starting
      // phase, since that state does not reset _phase itself.
      _phase = 0;
      RequestMotion(kMotionIdle);
      e->RequestReposition();
      break;
    case ANIM_MSG_FRAME: return _idleChoice();
    // A speech row holds its last frame until the voice has finished; then IDLE starts again.
    case ANIM_MSG_MOTION_END: return CheckAdxEndEnemy() ? ANIM_RET_END : ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Checks in order of priority: a state already requested, a running speech or dead player, the
// player's death, a due warp, the speech, a due summon, and last the random attack. Each early
// return skips the rest, so timers further down stand still meanwhile.
int CEc340Animation::_idleChoice() {
  CEc340* e = _owner;
  // A hit since the last frame asked for another state: no choice may replace it.
  if (e->GetActionStep() != ENEMY_STEP_NORMAL) return ANIM_RET_END;
  // _playerDeadSeen is not cleared by any state here, so once the player has died the boss stays
  // idle and chooses nothing more.
  if (_phase || _playerDeadSeen) {
    e->RequestRepositionHit();
    return ANIM_RET_CONTINUE;
  }
  CPlayer* player = GetStagePlayer();
  if (player && player->CheckDeadStart()) {
    _playerDeadSeen = 1;
    StopEffect0(&_effect);
    RequestMotion(kMotionPlayerDead);
    RequestEffect(e, kEffectPlayerDead);
    EnemyVoiceAdxRequest(LifeAtMost(e, 0.3f, _maxLife) ? kVoicePlayerDyingWeak : kVoicePlayerDying, 0);
    return ANIM_RET_CONTINUE;
  }
  // KNOCK_BACK starts this timer and idle runs down what is left of it. When it expires the warp
  // follows in the same frame through the test below.
  if (_warpTimer > 0) {
    --_warpTimer;
    if (_warpTimer <= 0) _warpRequest = 1;
  }
  if (_warpRequest) {
    e->SetActionStep(ENEMY_STEP_JUMP);
    return ANIM_RET_END;
  }
  if (e->GetTauntState() == 0) {
    e->SetTauntState(1);
    _phase = 1;
    StopEffect0(&_effect);
    RequestMotion(kMotionSpeech);
    _effect = RequestEffect(e, kEffectSpeech);
    EnemyVoiceAdxRequest(LifeAtLeast(e, 0.8f, _maxLife)   ? kVoiceSpeechStrong
                         : LifeAtLeast(e, 0.5f, _maxLife) ? kVoiceSpeechHurt
                                                          : kVoiceSpeechWeak,
                         0);
    return ANIM_RET_CONTINUE;
  }
  // While a warp after a knock is still counting down, the boss starts no summon or attack that
  // the warp would have to wait for.
  if (_warpTimer > 0) return ANIM_RET_CONTINUE;
  // The summon waits while the boss stands on the platform, where the warp puts it at y 16. The
  // timer stays at 0 meanwhile, and random choices go on below.
  if (e->GetSummonTimer() <= 0 && e->GetPosition()->y < kSummonMaxHeight) {
    e->SetSummonTimer(e->PerformanceInt(EC340_SUMMON_INTERVAL));
    e->SetActionStep(ENEMY_STEP_IDLE2);
    return ANIM_RET_END;
  }
  if (--_decisionTimer > 0) return ANIM_RET_CONTINUE;
  // Reloaded before the roll, so the full interval passes in idle before the next choice.
  _decisionTimer = e->PerformanceShort(EC340_DECISION_INTERVAL);
  static constexpr EnemyActionStep kChoices[EC340_DECISION_NUM] = {
      ENEMY_STEP_ATTACK00, EnemyActionStep{15}, EnemyActionStep{16}, ENEMY_STEP_JUMP};
  const int r = Rd(1, 100);
  for (u32 i = 0; i < EC340_DECISION_NUM; ++i) {
    // The first threshold not below the roll wins. With thresholds 40, 70, 90, 100 a roll of 75
    // fails the first two and takes the third entry, step 16.
    if (r <= e->PerformanceInt(EC340_WEIGHTS + 4 * i)) {
      e->SetActionStep(kChoices[i]);
      return ANIM_RET_END;
    }
  }
  // Reached when the roll is above every threshold, which happens if the weights add up to less
  // than 100.
  _decisionTimer = static_cast<s16>(e->PerformanceInt(EC340_SUMMON_FIRST) & 0xFFFF);
  return ANIM_RET_CONTINUE;
}

// Plays the summon motion under guard and calls the fighters in at the motion's first marked
// frame. With all eight fighters already present it ends at once, before motion, effect or guard
// are started.
int CEc340Animation::IDLE2(int message, int) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      CStageChara* chara = GetStageCharaBase();
      if (chara && chara->GetEnemyCount(EC224_OBJECT_ID) == kFighters) return ANIM_RET_END;
      _summoned = 0;
      RequestMotion(kMotionSummon);
      _effect = RequestEffect(e, kEffectSummon);
      e->SetDefend(kGuardFrontSides);
      break;
    }
    case ANIM_MSG_FRAME:
      // Comparing with "less than" lets the summon still happen if the motion steps past the exact
      // frame; _summoned then keeps it from repeating on the frames after.
      if (_summoned || GetFrameMotion() < GetMotionDataFrame(0)) break;
      _summoned = 1;
      // The boss is handed over before the check-in is requested, so it is in place by the time
      // the fighters are asked for.
      ReadySummonEc224(e);
      RequestEnesetCheckIn(kSummonSwitch, -1);
      Sound(e, kSoundSummon);
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      e->SetDefend(0);
      // A summon leads straight into step 16 instead of going back to idle.
      e->SetActionStep(EnemyActionStep{16});
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Opens with a motion, then creates eight shots one by one from neighbouring summon points,
// starting at a random one. The end of the opening motion raises _phase, which lets the frame code
// begin. Each shot that fires restarts the firing motion, and the closing motion follows once one
// of these ends with all eight created.
int CEc340Animation::ATTACK00(int message, int) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _counter = 0;
      _shotCount = 0;
      _shotDir = static_cast<s16>(Rd(0, 7));
      e->SetShotFired(0);
      RequestMotion(kMotionShootOpen);
      break;
    case ANIM_MSG_FRAME:
      e->RequestReposition();
      e->TurnToPlayerWithAttack(e->PerformanceFloat(EC340_VOLLEY_TURN));
      if (e->GetShotFired()) {
        e->SetShotFired(0);
        RequestMotion(kMotionFire);
      }
      if (_phase < 1 || _shotCount >= kShotsPerVolley) break;
      // _counter starts at 0, so the first shot appears on the first frame after the opening
      // motion; afterwards it counts the interval down to the next one.
      if (--_counter >= 1) break;
      _counter = e->PerformanceShort(EC340_SHOT_INTERVAL);
      if (_shotCount == 0) {
        _counter = static_cast<s16>(_counter + kFirstShotExtra);
        Sound(e, kSoundVolley);
      }
      new CEc340Shot(e, e->GetData(), 0, static_cast<s8>(_shotDir), static_cast<s8>(_shotCount));
      ++_shotCount;
      _shotDir = static_cast<s16>((_shotDir + 1) % EC224_SUMMON_POINTS);
      break;
    case ANIM_MSG_MOTION_END:
      if (GetMotionId() == kMotionFire) {
        if (_shotCount >= kShotsPerVolley) RequestMotion(kMotionShootClose);
        return ANIM_RET_KEEP;
      }
      if (GetMotionId() == kMotionShootOpen) {
        ++_phase;
        return ANIM_RET_KEEP;
      }
      return ANIM_RET_END;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Creates one shot at each summon point together when the opening motion ends. They share the same
// delay and fire in the same frame, so the single fired flag starts one firing motion for the
// whole ring, and its end starts the closing motion.
int CEc340Animation::ATTACK01(int message, int) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _phase = _counter = _shotCount = 0;
      e->SetShotFired(0);
      RequestMotion(kMotionShootOpen);
      break;
    case ANIM_MSG_FRAME:
      if (!e->GetShotFired()) break;
      e->SetShotFired(0);
      RequestMotion(kMotionFire);
      break;
    case ANIM_MSG_MOTION_END:
      if (GetMotionId() == kMotionFire) {
        RequestMotion(kMotionShootClose);
        return ANIM_RET_KEEP;
      }
      if (GetMotionId() != kMotionShootOpen) return ANIM_RET_END;
      // The opening motion is held on its last frame until the shots fire, and its end may be
      // reported again in that time; _phase keeps a second ring from being created.
      if (_phase == 0) {
        for (int point = 0; point < EC224_SUMMON_POINTS; ++point)
          new CEc340Shot(e, e->GetData(), 1, static_cast<s8>(point), static_cast<s8>(point));
        _counter = kRingDelay;
        _phase = 1;
        Sound(e, kSoundRing);
      }
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Three marks steer the beam by frame count: after mark 2 the boss turns with the player and the
// beam can hit, at mark 1 the effect is exchanged for the full one, and past mark 0 the closing
// motion starts. _phase is 1 only while the beam is on.
int CEc340Animation::ATTACK02(int message, int) {
  CEc340* e = _owner;
  e->RequestReposition();
  switch (message) {
    case ANIM_MSG_ENTER:
      _phase = 0;
      _counter = 0;
      EnemyVoiceAdxRequest(kVoiceBeam, 0);
      RequestMotion(kMotionShootOpen);
      break;
    case ANIM_MSG_FRAME: {
      if (_phase == 0) break;
      ++_counter;
      const s32 end = _mark(0), full = _mark(1), sweep = _mark(2);
      if (_counter > end) {
        RequestMotion(kMotionShootClose);
        _phase = 0;
        break;
      }
      if (_counter == full) {
        StopEffect(_effect);
        _effect = RequestEffect(e, kEffectBeamFull);
      } else if (_counter > sweep) {
        e->TurnToPlayerWithAttack(e->PerformanceFloat(EC340_BEAM_TURN));
        e->CheckHitToPlayer(1, COL_DATA_ATTACK1, nullptr, nullptr);
      }
      // The pulse falls on multiples of 50 of the whole count, not of the time since the sweep
      // began. With mark 2 at 60, sound and shake come at 100, 150 and so on.
      if (_counter > sweep && _counter % kBeamPulse == 0) {
        Sound(e, kSoundBeamPulse);
        camMngRequestSwingH(100, 0.5f, kShakeStep);
      }
      break;
    }
    case ANIM_MSG_MOTION_END:
      if (GetMotionId() != kMotionShootOpen) return ANIM_RET_END;
      if (_phase == 0) {
        _phase = 1;
        _effect = RequestEffect(e, kEffectBeam);
        Sound(e, kSoundBeam);
      }
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Each knock stops the running effect and voice, restarts the warp timer and adds to a count that
// only a warp clears. When the count reaches EC340_KNOCK_WARP the warp is requested at once;
// otherwise it comes when the timer runs out, here or in idle.
int CEc340Animation::KNOCK_BACK(int message, int) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      StopEffect0(&_effect);
      AdxTrackDelete(kVoiceTrack);
      RequestMotion(kMotionKnockBack);
      e->SetHitOk(0);
      _warpTimer = e->PerformanceShort(EC340_WARP_DELAY);
      ++_knockCount;
      _warpRequest = _knockCount >= e->PerformanceInt(EC340_KNOCK_WARP) ? 1 : 0;
      break;
    case ANIM_MSG_FRAME: {
      if (--_warpTimer <= 0) {
        _warpRequest = 1;
        break;
      }
      if (_warpRequest) break;
      CPlayer* player = GetStagePlayer();
      // Hits are allowed again as soon as the player can change motion, so a follow-up attack can
      // connect before the knock motion ends.
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) e->SetHitOk(1);
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      // With a warp requested, hits stay off through idle into JUMP, so no further knock can
      // interrupt the escape. JUMP turns them on again when the boss reappears.
      if (!_warpRequest) e->SetHitOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// A knock-fly is a knock-back for this boss.
int CEc340Animation::KNOCK_FLY(int message, int param) { return KNOCK_BACK(message, param); }

// Runs the damage window of a warp phase and must be called once per frame with the current
// _counter. With marks 30 and 50 the sound and a 20-frame shake start at 30, and the player can be
// hit on frames 30 to 50, both ends included.
void CEc340Animation::_blast(int first, int last) {
  CEc340* e = _owner;
  const s32 from = _mark(first), to = _mark(last);
  if (_counter == from) {
    Sound(e, kSoundBlast);
    camMngRequestSwingV(static_cast<s16>(to - from), 0.5f, kShakeStep);
  }
  CPlayer* player = GetStagePlayer();
  if (_counter < from || _counter > to || !player) return;
  if (player->GetPosition()->y >= e->GetPosition()->y - kBlastReach)
    e->CheckHitToPlayer(2, COL_DATA_ATTACK0, nullptr, nullptr);
}

// Goes through four phases: 0 starts the sink effect, 1 hides the boss and waits for that effect
// to end, 2 waits below the ground, and 3 brings the boss up at its new place. The end of the
// appear motion, started in phase 3, finishes the state.
int CEc340Animation::JUMP(int message, int) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _phase = 0;
      _knockCount = 0;
      e->SetHitOk(0);
      RequestMotion(kMotionIdle);
      break;
    case ANIM_MSG_FRAME:
      switch (_phase) {
        case 0:
          _effect = RequestEffect(e, kEffectSink);
          _counter = 0;
          _phase = 1;
          e->SetShadowAlpha(1.0f);
          break;
        case 1:
          if (!CheckEffectLives(_effect)) {
            _counter = static_cast<s16>(_mark(0));
            _phase = 2;
            e->GetPosition()->y = kWarpDepth;
            e->RequestReposition();
            // _warpRequest is still set here if knocks or the timer forced the warp, and 0 if the
            // random choice picked it, so only a forced warp gets the voice, one time in four.
            if (_warpRequest && ee::Rand() % 4 == 0) Voice(kVoiceWarpByKnocks);
          }
          ++_counter;
          if (_counter == kVanishAt) {
            // From here until phase 3 the boss can be neither seen nor locked on to, and its aura
            // is stopped along with it.
            e->SetLockOk(0);
            e->SetDraw(0);
            StopEffect0(&_auraEffect);
          }
          _blast(1, 2);
          break;
        case 2:
          if (--_counter > 0) break;
          _effect = RequestEffect(e, kEffectRise);
          _counter = 0;
          _phase = 3;
          // This only sets a flag that MainOut acts on, so the shapes land on the position chosen
          // on the next line.
          e->RequestReposition();
          SetWarpOutPosition();
          break;
        case 3:
          if (_counter == kRiseAt) {
            RequestMotion(kMotionAppear);
            e->SetLockOk(1);
            e->SetDraw(1);
            e->SetHitOk(1);
            _auraEffect = RequestEffect(e, kEffectAura);
          }
          _blast(3, 4);
          // Counted after the tests, so the first rise frame is 0, whereas the sink phase counts
          // first and begins at 1.
          ++_counter;
          break;
        default: break;
      }
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      // Both are cleared on leaving; a request left standing would send the next idle straight
      // into another warp.
      _warpTimer = 0;
      _warpRequest = 0;
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Picks a spot near the player or from the table, then sets the facing. One roll serves both
// choices: with mark 5 at 51, rolls 1 to 50 go to the player, and a roll of 73 gives table entry
// 3, at x -60. Without a player the table is used for every roll.
void CEc340Animation::SetWarpOutPosition() {
  CEc340* e = _owner;
  KdPoint* at = e->GetPosition();
  const KdPoint& centre = e340_pos_tbl[0];
  const int r = Rd(1, 100);
  CPlayer* player = GetStagePlayer();
  bool atCentre = false;
  if (r < _mark(5) && player) {
    const KdPoint p = *player->GetPosition();
    if (p.y > 15.0f && Ec340OverPlatform(p)) {
      *at = e340_pos_tbl[2];
    } else {
      const f32 dx = p.x - centre.x, dz = p.z - centre.z;
      // Within 41 of the centre the boss comes up right under the player, otherwise on the edge of
      // that circle. For a player at floor level, x 30 and z -50 is used as it stands, while x 60
      // and z -50 becomes x 41 and z -50.
      if (dx * dx + dz * dz <= kNearWarpRadius * kNearWarpRadius) {
        at->x = p.x;
        at->z = p.z;
      } else {
        // The point 41 from the centre on the way toward the player.
        KdRotation toward;
        VectorToRotation(&toward, &p, &centre);
        const KdPoint local{0.0f, p.y, kNearWarpRadius, 1.0f};
        KdPoint turned;
        MatrixApplyPoint(&turned, &toward, &local);
        at->x = centre.x + turned.x;
        at->z = centre.z + turned.z;
      }
      at->y = 0.0f;
    }
  } else {
    const int index = r % EC340_POINT_NUM;
    *at = e340_pos_tbl[index];
    atCentre = index == 0;
  }
  // At the centre there is no direction toward the centre to face, so the boss turns to the
  // player. From the other places it faces the centre with yaw only, which keeps it upright on the
  // raised platform.
  if (atCentre) {
    e->TurnToPlayer(1);
    return;
  }
  KdRotation facing;
  VectorToRotation(&facing, &centre, at);
  *e->GetRotation() = KdRotation{0, facing.y, 0};
}

// The attack states leave their effects running when they are cut short, so the current effect and
// the aura are stopped here, and the voice track is cleared before DEAD requests the death voice.
int CEc340Animation::DEAD_START(int message, int param) {
  const int answer = CEnemyAnimationBase::DEAD_START(message, param);
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&_effect);
    StopEffect0(&_auraEffect);
    AdxTrackDelete(kVoiceTrack);
  }
  return answer;
}

int CEc340Animation::DEAD(int message, int param) {
  CEc340* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      EnemyVoiceAdxRequest(e->GetBeKilled() ? kVoiceDeadBeKilled : kVoiceDead, 0);
      RequestMotion(kMotionDead);
      RequestEffect(e, kEffectDead);
      SoundRequestEnemy(kSoundDeadRow, e, 0);
      e->RequestSound(kSoundDeadRow3, 3);
      e->RequestSound(kSoundDeadRow4, 4);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      const int answer = CEnemyAnimationBase::DEAD(message, param);
      // A mark of 0 counts as not set. The break allows one shake per frame even if both marks are
      // reached together.
      for (int i : {1, 2}) {
        if (GetMotion()->mark[i] != 0 && e->FrameReached(GetMotionDataFrame(i))) {
          camMngRequestSwingV(16, 2.0f, kShakeStep);
          break;
        }
      }
      return answer;
    }
    case ANIM_MSG_MOTION_END:
      // The last frame holds until the death voice has finished.
      if (!CheckAdxEndEnemy()) return ANIM_RET_KEEP;
      return CEnemyAnimationBase::DEAD(message, param);
    default: return CEnemyAnimationBase::DEAD(message, param);
  }
}

// ---- CEc340Shot ----

namespace {
TlTask* BulletRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetEnemyBulletRoot() : nullptr;
}
}  // namespace

// The parent task is the stage's bullet root, not the boss, so the shot keeps the boss's task id
// to find it again. Speed and power are copied now. The index matters only for the firing delay,
// while the point sets the place and, for a ring shot, the direction.
CEc340Shot::CEc340Shot(TlTask* boss, TlMultiModelData* data, short kind, signed char point, signed char index)
    : CObjectBase(BulletRoot(), data),
      _bossId(boss ? boss->GetId() : 0),
      _modelData(data),
      _kind(static_cast<u16>(kind)),
      _summonPoint(static_cast<s16>(point & (EC224_SUMMON_POINTS - 1))) {
  SetDrag(0);
  SetGravity(0);
  SetAirResist(0);
  SetCollision(0);
  _ob_shadowAlpha = 0.0f;
  if (CEc340* b = dynamic_cast<CEc340*>(boss)) {
    _shotSpeed = b->PerformanceFloat(EC340_SHOT_SPEED);
    if (b->GetPowerDataNum() > 0) _power = *b->GetPowerData(0);
    _ob_rotation = *b->GetRotation();
    SetSummonEc224Pos(&_ob_position, _summonPoint, b);
  }
  _framesLeft = kShotFrames;
  // A ring shot waits 40 frames, the first of a volley 20, and the other volley shots fire on
  // their first update.
  _fireDelay = _kind == 1 ? kRingDelay : index == 0 ? kFirstAimDelay : 0;
  _effectHandle = CreateEffectP(this, kEffectShot);
}

// Also covers a shot deleted without going through DestroyShot, whose effect would otherwise still
// be running.
CEc340Shot::~CEc340Shot() { StopEffect0(&_effectHandle); }

// Looks the boss up by id on each use, so a boss that no longer exists gives null instead of a
// stale pointer.
CEc340* CEc340Shot::_boss() const { return _bossId ? dynamic_cast<CEc340*>(Search(_bossId, nullptr)) : nullptr; }

// Brings the shape to the shot's current position before testing, because nothing else moves it
// during flight. Before _fire there is no shape, and the answer is 0.
int CEc340Shot::CheckHitToPlayer() {
  ColLinkData* link = GetCollisionLink(COL_DATA_ATTACK0);
  if (!link) return 0;
  scolSetColPosition(link, _ob_object, &_ob_position, &_ob_rotation, 1);
  SCollisionData cd;
  cd.Init(this, &_ob_position, &_power);
  return scolZapPlayer(link, &cd);
}

void CEc340Shot::DestroyShot() {
  // Keeps the burst effect and sound from being played twice for a shot that has already been
  // killed.
  if (GetCondition() & TL_TASK_KILLED) return;
  StopEffect0(&_effectHandle);
  CreateEffect(kEffectShotBurst, nullptr, &_ob_position, &_ob_rotation, nullptr);
  wSoundRequest(kSoundShotBurst, 0.0f);
  Kill();
}

// The attack shape is created only now, so a waiting shot cannot hurt the player. Setting _phase
// starts the flight, and the flag on the boss starts its firing motion.
void CEc340Shot::_fire(CEc340* boss) {
  CreateCollision(_modelData->GetExtData(kShotShapeChunk), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  ActionCollisionCreated();
  if (ColLinkData* link = GetCollisionLink(COL_DATA_ATTACK0))
    scolSetColPosition(link, _ob_object, &_ob_position, &_ob_rotation, 1);
  _phase = 1;
  boss->SetShotFired(1);
}

void CEc340Shot::Main() {
  CEc340* boss = _boss();
  // A boss gone, dying or dead takes its shots with it.
  if (!boss || !boss->CheckLive()) {
    DestroyShot();
    return;
  }
  // The rotation is not touched after firing, so a shot does not follow the player in flight.
  if (_phase == 1) {
    AddVel(0.0f, 0.0f, _shotSpeed);
    _ob_position.x += _ob_velocity.x;
    _ob_position.y += _ob_velocity.y;
    _ob_position.z += _ob_velocity.z;
    return;
  }
  // A waiting volley shot is put back on its summon point each frame and so turns along with the
  // boss. A ring shot stays where it was created until it fires.
  if (_kind == 0) {
    SetSummonEc224Pos(&_ob_position, _summonPoint, boss);
    _ob_rotation = *boss->GetRotation();
    if (--_fireDelay > 0) return;
    wSoundRequest(kSoundShot, boss->GetDistanceToPlayer());
    if (CPlayer* player = GetStagePlayer()) {
      KdPoint target = *player->GetPosition();
      target.y += kHeadHeight;
      VectorToRotation(&_ob_rotation, &target, &_ob_position);
    }
    const int bossYaw = boss->GetRotation()->y;
    const int diff = _ob_rotation.y - bossYaw;
    if (diff > kAimLimit) _ob_rotation.y = bossYaw + kAimLimit;
    if (diff < -kAimLimit) _ob_rotation.y = bossYaw - kAimLimit;
    _fire(boss);
    return;
  }
  if (--_fireDelay > 0) return;
  wSoundRequest(kSoundShot, boss->GetDistanceToPlayer());
  // Ring shots are not aimed: point 0, for example, leaves 12 degrees off the boss's pitch and 8
  // degrees off its yaw.
  _ob_rotation.x = boss->GetRotation()->x + sShotAngleOffset[_summonPoint][0];
  _ob_rotation.y = boss->GetRotation()->y + sShotAngleOffset[_summonPoint][1];
  _fire(boss);
}

void CEc340Shot::MainOut() {
  // Main may have killed the shot earlier in the same frame, so that is checked before any hit
  // test.
  if (_phase == 1 && !(GetCondition() & TL_TASK_KILLED)) {
    // The frame count drops only when the shot neither hit nor went below the ground, and it
    // starts with firing, so waiting time does not shorten the 180 frames of flight.
    if (CheckHitToPlayer() || _ob_position.y < 0.0f || --_framesLeft <= 0) {
      DestroyShot();
    } else {
      const f32 dx = _ob_position.x - e340_pos_tbl[0].x, dz = _ob_position.z - e340_pos_tbl[0].z;
      // The arena is a circle of radius 88 around the centre point, measured without height. A
      // shot at x 0 and z 40 is 90 away, 8100 against 7744, and bursts.
      if (dx * dx + dz * dz > kArenaRadiusSquared || Ec340InPlatform(_ob_position)) DestroyShot();
    }
  }
  UpdateMatrix();
}

TlTask* CreateEc340(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc340>(a); }
