// The three-form boss's states: the teleport fade between the points of its form, the dance, the
// combo chain, the phantom and blade attacks, the guard with its shot, the knock-backs that change
// its form, the taunt with the sweep that breaks the arena edge, the win pose and its death.
#include <algorithm>
#include <cmath>

#include "game/enemies/ec380.h"
#include "game/enemies/ec380_bullet.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_floors.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

// Indexed by the ranges in e380_pos_limit_tbl, so entries can't be moved or inserted without
// changing those ranges: 0 to 3 serve form 0, 4 to 9 form 1 and 10 to 19 form 2. Points 14 to 19
// stand at y 20, which makes Teleport mark the boss as off the ground.
const KdPoint e380_pos_tbl[EC380_POINT_NUM] = {
    {0, 0, 80, 1},    {-100, 0, -20, 1}, {0, 0, -20, 1},  {100, 0, -20, 1}, {-60, 0, -40, 1},
    {0, 0, -40, 1},   {60, 0, -40, 1},   {60, 0, 80, 1},  {0, 0, 80, 1},    {-60, 0, 80, 1},
    {0, 0, 80, 1},    {-100, 0, -20, 1}, {0, 0, -20, 1},  {100, 0, -20, 1}, {-60, 20, -40, 1},
    {0, 20, -40, 1},  {60, 20, -40, 1},  {60, 20, 80, 1}, {0, 20, 80, 1},   {-60, 20, 80, 1},
};

// First and last index for the draw in Teleport, both included. A range needs at least two points,
// because Teleport draws again until the point differs from the last one and would otherwise loop
// for good.
const s16 e380_pos_limit_tbl[3][2] = {{0, 3}, {4, 9}, {10, 19}};

// Walked from the end to the start, since DestroyMapGimmic indexes it with a counter that falls:
// the sweep goes from x -115 to x 115. EC380_SWEEP_FRAMES may not exceed eight times the number of
// points, or the first index would pass the end.
const KdPoint e380_dmppos_tbl[EC380_SWEEP_POINT_NUM] = {
    {115, 7, -70, 1},  {115, 2, -50, 1},  {110, 2, -30, 1}, {115, 2, -30, 1},  {115, 2, -10, 1},  {110, 2, 10, 1},
    {115, 2, 17, 1},   {90, 2, 17, 1},    {72, 2, 10, 1},   {60, 2, 17, 1},    {30, 2, 10, 1},    {30, 2, 50, 1},
    {30, 2, 90, 1},    {0, 2, 90, 1},     {-30, 2, 90, 1},  {-30, 2, 50, 1},   {-30, 2, 10, 1},   {-60, 2, 17, 1},
    {-72, 2, 10, 1},   {-90, 2, 17, 1},   {-115, 2, 17, 1}, {-110, 2, 10, 1},  {-115, 2, -10, 1}, {-115, 2, -30, 1},
    {-110, 2, -30, 1}, {-115, 2, -50, 1}, {-115, 7, -70, 1},
};

// Sound records by combo hit, in step with kEffectComboHit and the motions from kMotionCombo. The
// third hit, index 2, takes record 19, motion 16 and effect 1000320.
const s32 atk_se_tbl[EC380_COMBO_HITS] = {18, 19, 19, 19, 20};

namespace {

// Motion rows.
enum : int {
  kMotionIdle = 0,
  kMotionAppear = 2,
  kMotionKnockBack = 10,
  kMotionCombo = 14,  // to 18, one per hit
  kMotionGuard = 23,
  kMotionPhantom = 36,
  kMotionWin = 37,
  kMotionLeadIn = 38,
  kMotionRunForm2 = 39,
  kMotionBurst = 44,
};
// The dances of forms 0 and 1: the two choices' effect and motion each.
struct Dance {
  u32 effect;
  int motion;
};
// The first index is 1 for form 1 and 0 otherwise; the second comes from a coin toss in RUN.
// Effect and motion are paired, so change them together.
constexpr Dance kDances[2][2] = {{{1000620, 41}, {1000630, 42}}, {{1000610, 40}, {1000640, 43}}};
// Knock-back motion of form 2 by the side of the blow (front, back, side 2, side 3).
constexpr int kKnockBackMotion[4] = {24, 27, 25, 26};

constexpr u32 kEffectComboHit[EC380_COMBO_HITS] = {1000300, 1000310, 1000320, 1000330, 1000340};
constexpr u32 kEffectAppear = 1000020;
constexpr u32 kEffectGuard = 1000440;
constexpr u32 kEffectTeleportIn = 1000660, kEffectTeleportOut = 1000670;
constexpr u32 kEffectFormChange = 1000680;
constexpr u32 kEffectKnockBack = 1000820;

constexpr u32 kVoiceAppear = 1013310, kVoiceTaunt = 1013300;
constexpr u32 kVoiceDeadBeKilled = 1013200, kVoiceDead = 1013210;

// Records of _EC380SoundData.
enum : int {
  kSndBlade = 8,
  kSndTeleport = 11,
  kSndGuard = 12,
  kSndKnockBack = 14,
  kSndLeadIn = 21,
  kSndBladeCall = 22,
};

// The combo's last hit fires its blast at this motion frame.
constexpr f32 kComboBlastFrame = 40.0f;
constexpr f32 kGuardShotFrame = 15.0f;
// Counted in MOTION_END messages after the motion has finished, so the motion's own length comes
// on top.
constexpr s32 kHoldFrames = 240;
constexpr s32 kAttack03Offers = 30;
// The count runs on through forms 0 and 1: the third knock-back starts form 1, and four more reach
// 7 and start form 2. The value 8 is no knock-back; IDLE2 writes it to record that the taunt has
// been requested.
constexpr u16 kKnocksToForm1 = 3, kKnocksToForm2 = 7, kKnockTaunted = 8;
// Must stay equal to the first index of form 2 in e380_pos_limit_tbl.
constexpr int kFirstForm2Point = 10;
constexpr f32 kGroundHeight = 1.0f;
constexpr f32 kBladeHeight = 7.0f;
constexpr int kComboSpread = 2;
constexpr s8 kVoiceTrack = 2;

// The record is an index into _EC380SoundData, whose ids are 22000 plus the index: record 8 plays
// 22008. There is no range check here.
void Sound(CEc380* e, int record) { SoundRequestEnemy(&_EC380SoundData[static_cast<size_t>(record)], e, 0); }

}  // namespace

CEc380Animation::CEc380Animation(CEnemyBase* boss, SMotionData* table)
    : CEnemyAnimationBase(boss, table), _owner(static_cast<CEc380*>(boss)) {
  // The counter drives the fade in IDLE2: positive values fade out, 0 teleports, negative values
  // fade in. A state that wants a full teleport sets it to the fade length first.
  _fadeCounter = 0;
  _owner->SetForm(0);
}

// Lock-on, damage and hits are switched together. A state that closes them must open them again on
// its way out or hand over to a state that does, such as IDLE2.
void CEc380Animation::_open(int on) {
  _owner->SetLockOk(on);
  _owner->SetDamageOk(on);
  _owner->SetHitOk(on);
}

// Takes over the yaw alone, so the boss turns toward the player without tilting.
void CEc380Animation::_faceHitPosition() {
  KdRotation r{};
  _owner->CalculateRotationToPlayerCenter(&r, _owner->GetPosition());
  _owner->GetRotation()->y = r.y;
}

// ---- teleport and sweep ----

void CEc380Animation::Teleport() {
  CEc380* e = _owner;
  const int form = std::clamp<int>(e->GetForm(), 0, 2);
  int point;
  // The first teleport of form 2 has a fixed target, so the taunt starts from a known place. IDLE2
  // raises the count to 8 afterwards, and later teleports are drawn at random.
  if (_knockCount == kKnocksToForm2 && form == 2) {
    point = kFirstForm2Point;
  } else {
    // The redraw prevents a fade that ends where it began: in form 1 with last point 5, a draw of
    // 5 is thrown away and 4 or 6 to 9 is accepted. After a form change the old point lies outside
    // the new range, so the first draw stands.
    do {
      point = Rd(e380_pos_limit_tbl[form][0], e380_pos_limit_tbl[form][1]);
    } while (point == _lastPoint);
  }
  _lastPoint = static_cast<s16>(point);
  const KdPoint& p = e380_pos_tbl[point];
  KdPoint* at = e->GetPosition();
  at->x = p.x;
  at->y = p.y;
  at->z = p.z;
  // CEc380::Main reads this flag in form 2: off the ground the boss may choose ATTACK01, on the
  // ground ATTACK02 or the guard.
  e->SetOnGround(p.y < kGroundHeight ? 1 : 0);
}

void CEc380Animation::DestroyMapGimmic() {
  if (_sweepCounter == 0) return;
  CEc380* e = _owner;
  // A point is used for eight calls. Counter 17 gives index 2, 16 to 9 give index 1 and 8 to 1
  // give index 0; the zero test above keeps the index from being worked out for a finished sweep.
  _sweepPoint = e380_dmppos_tbl[(_sweepCounter - 1) / 8];
  KdRotation zero{};
  // Without a collision link or power data the hit is skipped, but the counter still falls, so the
  // sweep keeps its timing.
  if (ColLinkData* link = e->GetCollisionAttackData(COL_DATA_ATTACK2); link && e->GetPowerDataNum() > 0) {
    KdPoint at = _sweepPoint;
    RequestCheckHitToEnemy(&at, &zero, e->GetPowerData(0), link, &at, e, e->GetObject());
  }
  --_sweepCounter;
}

int CEc380Animation::IDLE2(int message, int) {
  // Never the current state: each offer while the action step is 1 runs one step of the fade.
  if (message != ANIM_MSG_ENTER) return ANIM_RET_REFUSE;
  CEc380* e = _owner;
  const s32 fade = e->PerformanceInt(EC380_FADE);
  // True only on the first step of a fade. With a fade length of 30, calls at 30 down to 1 fade
  // out, the call that reaches 0 also teleports, and calls at -1 to -30 fade in: 60 calls in all.
  if (_fadeCounter == fade) {
    StopEffect0(&_effect);
    if (e->GetForm() == 2) RequestEffect(e, kEffectTeleportOut);
    _open(0);
    e->SetConstantMaterial(1);
    e->SetConstantMaterialAlpha(1);
    Sound(e, kSndTeleport);
  }
  if (_fadeCounter != 0) {
    // Without a fade length the boss is drawn whole.
    const f32 alpha = fade > 0 ? static_cast<f32>(std::abs(_fadeCounter)) / static_cast<f32>(fade) : 1.0f;
    e->SetConstantMaterialColorA(alpha);
    e->SetShadowAlpha(alpha);
    // The end test uses the value before the decrement, so the last step is still drawn at full
    // alpha. The counter ends below -fade and can't be mistaken for a newly requested fade in RUN.
    const s32 old = _fadeCounter--;
    if (old <= -fade) {
      e->SetConstantMaterial(0);
      e->SetConstantMaterialAlpha(0);
      // Holds once, at the end of the fade that brings in form 2. The boss stays closed here, and
      // TAUNT opens it when its voice has ended.
      if (_knockCount == kKnocksToForm2 && e->GetForm() == 2) {
        _knockCount = kKnockTaunted;
        e->SetActionStep(ENEMY_STEP_TAUNT);
      } else {
        _open(1);
        e->SetActionStep(ENEMY_STEP_RUN);
      }
    }
  }
  // Not an else: the step that brings the counter to 0 moves the boss in the same call, while it
  // is almost invisible. Setting -1 starts the fade-in on the next call.
  if (_fadeCounter == 0) {
    Teleport();
    if (e->GetForm() == 2) RequestEffect(e, kEffectTeleportIn);
    _fadeCounter = -1;
    Sound(e, kSndTeleport);
  }
  return ANIM_RET_REFUSE;
}

// ---- waiting and dancing ----

int CEc380Animation::IDLE(int message, int) {
  CEc380* e = _owner;
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&_effect);
    RequestMotion(kMotionIdle);
    // Main resets the combo index and starts ATTACK02, whose end comes here; after that IDLE and
    // ATTACK00 alternate until the last hit. This jump to within 2 units of the player on x and z
    // therefore precedes each hit, the first included.
    if (e->GetNextStep() == ENEMY_STEP_ATTACK00) {
      // The combo's next hit starts beside the player.
      if (CPlayer* player = GetStagePlayer()) {
        KdPoint* at = e->GetPosition();
        const KdPoint* p = player->GetPosition();
        at->x = p->x + static_cast<f32>(Rd(-kComboSpread, kComboSpread));
        at->y = std::max(p->y, 0.0f);
        at->z = p->z + static_cast<f32>(Rd(-kComboSpread, kComboSpread));
      }
      // The player may be in the air, so the ground flag is worked out again from the copied
      // height.
      e->SetOnGround(e->GetPosition()->y < kGroundHeight ? 1 : 0);
      // Needed before the effect request, which takes the draw matrix and would otherwise appear
      // where the boss stood before the jump.
      e->UpdateMatrix();
      RequestEffectStay(e, kEffectTeleportOut, e->GetDrawMatrix());
    }
    return ANIM_RET_CONTINUE;
  }
  // The wait runs only while IDLE's own step holds: leaving never overrides the step that follows.
  if (e->GetActionStep() != ENEMY_STEP_NORMAL) return message == ANIM_MSG_LEAVE ? ANIM_RET_CONTINUE : ANIM_RET_END;
  const u16 wait = e->GetWaitCounter();
  // Messages other than ENTER count the wait down. A wait of 2 uses two messages to reach 0, and
  // the third starts the next step.
  if (wait == 0) {
    e->SetActionStep(static_cast<EnemyActionStep>(e->GetNextStep()));
    return message == ANIM_MSG_LEAVE ? ANIM_RET_CONTINUE : ANIM_RET_END;
  }
  e->SetWaitCounter(static_cast<u16>(wait - 1));
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::RUN(int message, int) {
  CEc380* e = _owner;
  const s32 fade = e->PerformanceInt(EC380_FADE);
  if (e->GetForm() == 2) {
    switch (message) {
      case ANIM_MSG_ENTER: RequestMotion(kMotionRunForm2); break;
      case ANIM_MSG_FRAME:
        e->TurnToTarget(0);
        DanceCols();
        // Besides the random draw, a counter equal to the fade length is a teleport ordered in
        // advance. ATTACK00, ATTACK01 and a broken guard set it before returning to RUN, so the
        // boss fades away on the first frame here.
        if (Rd(0, e->PerformanceInt(EC380_TELEPORT_CHANCE)) == 0 || _fadeCounter == fade) {
          _fadeCounter = fade;
          e->SetActionStep(ENEMY_STEP_IDLE2);
          return ANIM_RET_END;
        }
        break;
      case ANIM_MSG_MOTION_END: return ANIM_RET_END;
      default: break;
    }
    return ANIM_RET_CONTINUE;
  }
  switch (message) {
    case ANIM_MSG_ENTER: {
      const Dance& d = kDances[e->GetForm() == 1 ? 1 : 0][Rd(0, 1) == 1 ? 0 : 1];
      // Kept so that IDLE2 or IDLE can stop it; the dance itself never does.
      _effect = RequestEffect(e, d.effect);
      RequestMotion(d.motion);
      break;
    }
    case ANIM_MSG_FRAME: DanceCols(); break;
    case ANIM_MSG_MOTION_END:
      // In forms 0 and 1 the dance runs to its end and then leads to a teleport, with no random
      // draw on the way.
      _fadeCounter = fade;
      e->SetActionStep(ENEMY_STEP_IDLE2);
      return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::APPEAR(int message, int) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The raised points at y 20 are set directly as positions, and gravity would pull the boss
      // off them.
      e->SetGravity(0);
      e->SetDraw(1);
      RequestMotion(kMotionAppear);
      RequestEffectStay(kEffectAppear, e->GetDrawMatrix());
      EnemyVoiceAdxRequest(kVoiceAppear, 0);
      _frameCounter = 0;
      break;
    case ANIM_MSG_FRAME: ++_frameCounter; break;
    case ANIM_MSG_LEAVE:
      // Leaving is held back until the voice ends. The collisions and the open state follow only
      // then, so the boss can't be hit during its entrance.
      if (!CheckAdxEndEc380()) return ANIM_RET_KEEP;
      e->SetActionStep(ENEMY_STEP_RUN);
      e->SetCollisionEnable(COL_DATA_ALL);
      _ea_appearCollision = 1;
      _open(1);
      e->SetKnockFly(0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- attacks ----

int CEc380Animation::ATTACK00(int message, int) {
  CEc380* e = _owner;
  // The clamp protects the tables of EC380_COMBO_HITS entries, and also decides which hit counts
  // as the last.
  const int hit = std::clamp<int>(e->GetComboIndex(), 0, EC380_COMBO_HITS - 1);
  const bool last = hit == EC380_COMBO_HITS - 1;
  switch (message) {
    case ANIM_MSG_ENTER:
      _faceHitPosition();
      // Closed from the first hit on. The waits between hits don't open the boss; only the end of
      // the last hit does.
      e->SetDamageOk(0);
      e->SetHitOk(0);
      e->SetLockOk(0);
      RequestMotion(kMotionCombo + hit);
      RequestEffect(e, kEffectComboHit[hit]);
      Sound(e, atk_se_tbl[hit]);
      break;
    case ANIM_MSG_FRAME:
      e->TurnToTarget(0);
      // The earlier hits test two attack collisions against the player on each frame. The last has
      // no such test and fires a bullet at frame 40 instead.
      if (!last) {
        e->CheckHitToPlayer(0, COL_DATA_ATTACK0, e->GetPosition(), e->GetObject());
        e->CheckHitToPlayer(0, COL_DATA_ATTACK1, e->GetPosition(), e->GetObject());
      } else if (e->ReachedFrame(kComboBlastFrame)) {
        new CEc380Bullet(e, e->GetPosition(), e->GetRotation(), 0.0f, 15, EC380_BULLET_COMBO);
      }
      break;
    case ANIM_MSG_MOTION_END:
      if (!last) {
        e->SetComboIndex(static_cast<s16>(hit + 1));
        e->SetWaitCounter(static_cast<u16>(e->PerformanceShort(EC380_WAIT_COMBO)));
        e->SetNextStep(ENEMY_STEP_ATTACK00);
      } else {
        e->SetWaitCounter(static_cast<u16>(e->PerformanceShort(EC380_WAIT_COMBO_LAST)));
        e->SetNextStep(ENEMY_STEP_RUN);
        // Orders the teleport that RUN starts on its first frame after the wait.
        _fadeCounter = e->PerformanceInt(EC380_FADE);
        _open(1);
      }
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::ATTACK01(int message, int) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      _open(0);
      e->GetRotation()->y = e->GetRotationToPlayer()->y;
      RequestMotion(kMotionPhantom);
      Sound(e, kSndBlade);
      KdPoint at = *e->GetPosition();
      at.y += kBladeHeight;
      // Only the yaw is passed on, so the blade starts level even if the boss is tilted.
      KdRotation rot{0, e->GetRotation()->y, 0};
      // While a phantom is registered, Main launches no other and doesn't choose this attack
      // again.
      e->SetPhantom(new CEc380BulletPhantom(e, &at, &rot, EC380_BULLET_BLADE));
      Sound(e, kSndBladeCall);
      _frameCounter = 0;
      break;
    }
    case ANIM_MSG_MOTION_END:
      // The first 239 MOTION_END messages are answered with KEEP, which holds the pose; the 240th
      // ends the attack.
      if (++_frameCounter < kHoldFrames) return ANIM_RET_KEEP;
      _open(1);
      e->SetWaitCounter(static_cast<u16>(e->PerformanceShort(EC380_WAIT_ATTACK01)));
      e->SetNextStep(ENEMY_STEP_RUN);
      _fadeCounter = e->PerformanceInt(EC380_FADE);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The lead-in only turns toward the player and hits nothing. It passes through the wait in IDLE,
// which places the boss for hit 0.
int CEc380Animation::ATTACK02(int message, int) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionLeadIn);
      Sound(e, kSndLeadIn);
      break;
    case ANIM_MSG_FRAME: e->TurnToTarget(0); break;
    case ANIM_MSG_MOTION_END:
      e->SetWaitCounter(static_cast<u16>(e->PerformanceShort(EC380_WAIT_COMBO)));
      e->SetNextStep(ENEMY_STEP_ATTACK00);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::ATTACK03(int message, int) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      // Refuses 29 offers and accepts the thirtieth, which delays the burst after a guard. DEFEND
      // must clear the count before requesting this step, since nothing here resets it.
      if (++_offerCount < kAttack03Offers) return ANIM_RET_REFUSE;
      RequestMotion(kMotionBurst);
      const KdRotation zero{};
      new CEc380Bullet(e, e->GetPosition(), &zero, 0.0f, 30, EC380_BULLET_GUARD);
      break;
    }
    case ANIM_MSG_MOTION_END:
      e->SetActionStep(ENEMY_STEP_RUN);
      return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The phantom already exists on entry, because _launchPhantom creates it before setting this step.
// This state only holds the pose and turns.
int CEc380Animation::ATTACK04(int message, int) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _open(0);
      RequestMotion(kMotionPhantom);
      _frameCounter = 0;
      break;
    case ANIM_MSG_FRAME: e->TurnToTarget(0); break;
    case ANIM_MSG_MOTION_END:
      if (++_frameCounter < kHoldFrames) return ANIM_RET_KEEP;
      // Forms 0 and 1 teleport in about half the cases; form 2 goes straight back to RUN. If a
      // fade follows, its first step closes the boss again after the _open(1) below.
      if (e->GetForm() < 2 && Rd(0, 1) == 1) {
        _fadeCounter = e->PerformanceInt(EC380_FADE);
        e->SetActionStep(ENEMY_STEP_IDLE2);
      } else {
        e->SetActionStep(ENEMY_STEP_RUN);
      }
      _open(1);
      return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::DEFEND(int message, int param) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionGuard);
      e->GetRotation()->y = e->GetRotationToPlayer()->y;
      RequestEffect(e, kEffectGuard);
      Sound(e, kSndGuard);
      _shotPlanned = Rd(0, 1) == 0 ? 1 : 0;
      break;
    case ANIM_MSG_FRAME:
      // The frame test stays true for the rest of the motion, so clearing the flag is what limits
      // a guard to one shot.
      if (_shotPlanned && GetFrameMotion() > kGuardShotFrame) {
        _shotPlanned = 0;
        new CEc380Bullet(e, e->GetPosition(), e->GetRotation(), 1.0f, 20, EC380_BULLET_GUARD);
      }
      if (e->GetActionStep() != ENEMY_STEP_DEFEND) return ANIM_RET_END;
      break;
    case ANIM_MSG_MOTION_END:
      // A higher setting makes the burst rarer: at 100 no draw from 0 to 100 passes, at 50 the
      // draws 51 to 100 do.
      if (Rd(0, 100) > e->PerformanceInt(EC380_ATTACK03_ABOVE)) {
        _offerCount = 0;
        e->SetActionStep(EC380_STEP_ATTACK03);
      } else {
        e->SetActionStep(ENEMY_STEP_RUN);
      }
      e->SetDefend(0);
      return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      // A guard cut short (a phantom, the win pose) is dropped too, or the boss would stay
      // guarded on every side until its next guard ends.
      e->SetDefend(0);
      _shotPlanned = 0;
      (void)param;
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- knock-backs, taunt, win and death ----

void CEc380Animation::_knockBackEnd() {
  CEc380* e = _owner;
  ++_knockCount;
  const s32 fade = e->PerformanceInt(EC380_FADE);
  if (e->GetForm() == 0 && _knockCount >= kKnocksToForm1) {
    // The form is set before the fade starts, because Teleport picks its range by form: the boss
    // already reappears on a point of the new form.
    e->SetForm(1);
    e->SetOption(new CEc380opt(e, e->GetData(), 2, 2));
    RequestEffect(e, kEffectFormChange);
    _fadeCounter = fade;
    e->SetActionStep(ENEMY_STEP_IDLE2);
    e->CreateAllItems();
    return;
  }
  if (e->GetForm() == 1 && _knockCount >= kKnocksToForm2) {
    RequestEffect(e, kEffectFormChange);
    MG_StandTazrelYuka();
    // Must also precede the fade: IDLE2 tests for form 2 to play its teleport effects, go to the
    // first point and start the taunt.
    e->SetForm(2);
    _fadeCounter = fade;
    e->SetActionStep(ENEMY_STEP_IDLE2);
    e->CreateAllItems();
    // The gauge starts full, because KNOCK_BACK restored the life when this blow landed. From then
    // on Main passes it the current life.
    e->SetBossGauge(CreateBossGauge(e, e->GetLife(), 0));
    ChangeStageCntlBgm();
    return;
  }
  _fadeCounter = fade;
  e->SetActionStep(ENEMY_STEP_IDLE2);
}

int CEc380Animation::KNOCK_BACK(int message, int param) {
  CEc380* e = _owner;
  const bool form2 = e->GetForm() == 2;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (form2) {
        // The mask keeps the side within the four entries of the table.
        RequestMotion(kKnockBackMotion[static_cast<int>(e->GetDamageCross()) & 3]);
        e->SetDamageOk(0);
        CPlayer* player = GetStagePlayer();
        // Stored at the moment of the blow, since the player's state may have changed by the time
        // LEAVE needs it.
        _guardBroken = player && player->GetNowGuardBreak() ? 1 : 0;
        AdxTrackDelete(kVoiceTrack);
        Sound(e, kSndKnockBack);
      } else {
        // Life is refilled on every knock-back in forms 0 and 1, so progress there depends on the
        // number of knock-backs and not on damage.
        e->SetLife(e->GetMaxLife());
        e->SetSecond(e->GetMaxSecond());
        RequestMotion(kMotionKnockBack);
        e->SetDamageOk(0);
        AdxTrackDelete(kVoiceTrack);
        RequestEffect(e, kEffectKnockBack);
      }
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      // Only a knock-back that ran to its end moves on; one cut short (the win pose) leaves the
      // step to what cut it.
      if (param != GetAnimationId()) break;
      if (!form2) {
        _knockBackEnd();
      } else if (_guardBroken) {
        // A broken guard leaves the boss open to damage while it waits in IDLE. The other outcomes
        // keep damage off until the fade in IDLE2 has finished.
        e->SetDamageOk(1);
        e->SetWaitCounter(static_cast<u16>(e->PerformanceShort(EC380_WAIT_GUARD_BREAK)));
        e->SetNextStep(ENEMY_STEP_RUN);
        _fadeCounter = e->PerformanceInt(EC380_FADE);
        e->SetActionStep(ENEMY_STEP_NORMAL);
      } else {
        _fadeCounter = e->PerformanceInt(EC380_FADE);
        e->SetActionStep(ENEMY_STEP_IDLE2);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::TAUNT(int message, int) {
  CEc380* e = _owner;
  if (message == ANIM_MSG_ENTER) {
    _open(0);
    RequestMotion(kMotionAppear);
    EnemyVoiceAdxRequest(kVoiceTaunt, 0);
    // Set before the call below, so the ENTER message already carries out the first step of the
    // sweep.
    _sweepCounter = EC380_SWEEP_FRAMES;
    _sweepPoint = e380_dmppos_tbl[EC380_SWEEP_POINT_NUM - 1];
    _frameCounter = 0;
  }
  // The sweep advances with every message the taunt receives.
  DestroyMapGimmic();
  switch (message) {
    case ANIM_MSG_FRAME: ++_frameCounter; break;
    case ANIM_MSG_LEAVE:
      // The taunt lasts at least as long as its voice, and the boss stays closed until then.
      if (!CheckAdxEndEc380()) return ANIM_RET_KEEP;
      e->SetActionStep(ENEMY_STEP_RUN);
      _open(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::WINPOSE(int message, int) {
  CEc380* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      StopEffect0(&_effect);
      RequestMotion(kMotionWin);
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      if (CheckAdxEndEc380()) e->SetEndWinAction(1);
      // KEEP is returned even after the voice ends, so the pose never gives way by itself. The end
      // is only reported through SetEndWinAction, which Main cleared when it started the pose.
      return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc380Animation::DEAD(int message, int param) {
  CEc380* e = _owner;
  if (message == ANIM_MSG_ENTER) EnemyVoiceAdxRequest(e->GetBeKilled() ? kVoiceDeadBeKilled : kVoiceDead, 0);
  if (message == ANIM_MSG_MOTION_END) {
    // The last frame holds while the death voice plays.
    if (!CheckAdxEndEc380()) return ANIM_RET_KEEP;
    // Set before the base class receives MOTION_END. While the voice plays, the early return keeps
    // that message from the base class altogether.
    e->SetCorpse(1);
  }
  return CEnemyAnimationBase::DEAD(message, param);
}
