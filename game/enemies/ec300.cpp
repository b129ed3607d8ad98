// The close-quarters boss CEc300: its record words, the guard against the player's slashes and
// shots, the choices from rest and from a run, the fall that brings it back where it was created,
// the counter-blow armed by gathered damage, its blows against everything in reach, its states
// and its hair chain.
#include "game/enemies/ec300.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "enemy_create.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/enemies/hairpiece.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

// Runs a ground boss as two linked halves. CEc300's Main picks action steps from timers, range and
// chance, and CEc300Animation answers the messages of each step with motions, sounds, effects and
// hit checks, then sets the step back to NORMAL. The halves share flags on the boss: Damage arms
// counterReady and starts a fall, and the animation clears both when the blow starts or the
// landing is over. MainOut adds the fall from an edge after the base class has done its work.
const KdRotation correct_ang = {16384, 0, 15905};

namespace {

// The record words and the fields that receive them.
struct RecordWord {
  u32 offset;
  // A pointer to member lets one loop in the constructor fill integer fields of the boss, so a new
  // integer word needs a new row here and no further code.
  s32 CEc300::*field;
};
constexpr RecordWord kRecordWords[] = {
    {80, &CEc300::runToIdleRate},     {84, &CEc300::idleToRunRate},  {88, &CEc300::attack00Rate},
    {92, &CEc300::attack01Rate},      {96, &CEc300::attack02Rate},   {100, &CEc300::dashRate},
    {104, &CEc300::makeChildRate},    {108, &CEc300::comboRate},     {112, &CEc300::counterRate},
    {140, &CEc300::idleFrames},       {144, &CEc300::runFrames},     {148, &CEc300::guardAttackFrame},
    {152, &CEc300::defendFrames},     {156, &CEc300::hideFrames},    {160, &CEc300::fallDamage},
    {164, &CEc300::fallLifeMin},      {168, &CEc300::childCount},    {172, &CEc300::childInterval},
    {176, &CEc300::tauntInterval},    {180, &CEc300::counterDamage}, {280, &CEc300::attackTurnSpeed},
    {284, &CEc300::defendAngle},
};
// Kept out of the table because it is read as a float, while the table's fields are s32.
constexpr u32 kDefendRange = 200;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {8, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {9, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_BODY, COL_DATA_BODY},
};

enum : u32 {
  kVoiceFlick = 1014540,
  kVoiceDead = 1014200,
  kVoiceDeadBeKilled = 1014210,
  kVoiceAppear = 1014300,
  kVoiceComeBack = 1014550,
  kVoiceMakeChild = 1014530,
  kVoiceTauntHigh = 1014520,
  kVoiceTauntMid = 1014500,
  kVoiceTauntLow = 1014510,
  kVoiceWinLow = 1014420,
  kVoiceWinHigh = 1014410,
};
enum : u32 {
  kEffectAura = 1000020,
  kEffectComeBack = 1000021,
  kEffectFirstBlow = 1000300,
  kEffectSecondBlow = 1000310,
  kEffectSingleBlow = 1000320,
};
enum : int {
  kSeAppear = 21200,
  kSeDash = 441,
  kSeFirstBlow = 21205,
  kSeSecondBlow = 21206,
  kSeSingleBlow = 21207,
};
// These are rows for SoundRequestEnemy, a separate call from the uxSoundRequestTarget ids above;
// AttackSet plays one of each per blow.
enum : int { kRowFirstBlow = 116, kRowSecondBlow = 117 };
enum : int {
  kMotionIdle = 0,
  kMotionLanding = 2,
  kMotionFall = 9,
  kMotionFirstBlow = 14,
  kMotionSecondBlow = 15,
  kMotionSingleBlow = 16,
  kMotionDash = 36,
  kMotionWin = 37,
  kMotionTaunt = 38,
};
// The first is checked in with childCount when the boss calls for help, the second is used for the
// withdrawal once it starts to die.
constexpr s16 kCallSwitch = 2, kWithdrawSwitch = 3;

// Steps 15 and 16 are built from their numbers; MainIdle also uses the first for the counter-blow,
// and MainDefend uses the second for the blow out of the guard.
constexpr EnemyActionStep kStepAttack01 = EnemyActionStep{15};
constexpr EnemyActionStep kStepAttack02 = EnemyActionStep{16};

void Voice(u32 id) { EnemyVoiceAdxRequest(id, 0); }

}  // namespace

// ---- CEc300 ----

CEc300::CEc300(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // The boss owns this object and deletes it in its destructor.
  SetAnimation(new CEc300Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 0);
  bossGauge = CreateBossGauge(this, GetLife(), 0);
  // The chain is a child task: it follows node 21 and ends with the boss.
  new (std::nothrow) CHairpiece(this, 1, EC300_HAIR_NODE, &correct_ang);
  for (const RecordWord& w : kRecordWords) this->*w.field = PerformanceInt(w.offset);
  defendRange = PerformanceFloat(kDefendRange);
  // The life at creation is kept as the measure for the voices of TAUNT and WINPOSE, which compare
  // the current life with a third and a tenth of it.
  firstLife = GetLife();
}

// The base destructor runs after this body, so the pointer is nulled to keep it from seeing the
// deleted animation.
CEc300::~CEc300() {
  delete _em_animation;
  _em_animation = nullptr;
}

// The base runs first, then the two timers advance on each call whatever the step, so time spent
// attacking or guarding also counts towards the next taunt or call for help. The guard is tested
// before the switch and can replace NORMAL or RUN.
void CEc300::Main() {
  CEnemyBase::Main();
  if (bossGauge) bossGauge->SetBossHP(GetLife());
  ++childTimer;
  ++tauntTimer;
  const EnemyActionStep step = GetActionStep();
  // While the counter-blow is armed the boss takes no hits and does not guard. Hits are turned off
  // again on each call, so the flag has to be cleared in ATTACK01 before turning them on can last.
  if (counterReady) {
    SetHitOk(0);
  } else if (AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT &&
             (step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_RUN) && IsToDefend()) {
    SetActionStep(ENEMY_STEP_DEFEND);
  }
  // The step is asked for again instead of using the copy above, because the guard test may just
  // have changed it.
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED: SetActionStep(ENEMY_STEP_REMOVE); break;
    case ENEMY_STEP_DEAD_START: RequestEnesetCheckInWithdraw(kWithdrawSwitch); break;
    case ENEMY_STEP_DEFEND: MainDefend(); break;
    case ENEMY_STEP_RUN: MainRun(); break;
    case ENEMY_STEP_NORMAL: MainIdle(); break;
    default: break;
  }
}

namespace {
// Without a player the answer is 0, so the boss does not go into its win pose.
int PlayerDying() {
  CPlayer* player = GetStagePlayer();
  return player && player->CheckDeadStart();
}
}  // namespace

// Each new threat sets the step count back to 0, so the guard ends defendFrames after the last
// threat and not after the first. The test for equality gives the answering blow one draw in each
// quiet stretch.
void CEc300::MainDefend() {
  if (IsToDefend()) _em_stepCount = 0;
  if (PlayerDying()) {
    SetActionStep(ENEMY_STEP_WINPOSE);
    return;
  }
  if (static_cast<u32>(_em_stepCount) == static_cast<u32>(guardAttackFrame) && CheckRangeState(1) &&
      Rd2(attack02Rate))
    SetActionStep(kStepAttack02);
  // This comes after the blow, so if both fall on the same call NORMAL is set last. The blow
  // therefore needs a guardAttackFrame below defendFrames.
  if (StepReached(defendFrames)) SetActionStep(ENEMY_STEP_NORMAL);
}

// A run decides once per period of runFrames. A due taunt comes first; otherwise a lucky draw or a
// player within range state 1 ends the run. No attack starts from here: the boss goes back to
// NORMAL and MainIdle chooses.
void CEc300::MainRun() {
  if (PlayerDying()) {
    SetActionStep(ENEMY_STEP_WINPOSE);
    return;
  }
  if (!StepReached(runFrames)) return;
  // Restarting the count makes a period that changes nothing last another full runFrames before
  // the next decision.
  _em_stepCount = 0;
  if (tauntTimer >= tauntInterval) {
    tauntTimer = 0;
    SetActionStep(ENEMY_STEP_TAUNT);
    return;
  }
  if (Rd2(runToIdleRate)) SetActionStep(ENEMY_STEP_NORMAL);
  if (CheckRangeState(1)) SetActionStep(ENEMY_STEP_NORMAL);
}

// The order is the priority: the player's death, the armed counter-blow, the wait for idleFrames,
// a due taunt, a call for help and then the ordinary choice. If no draw succeeds the boss stays
// idle for one more period.
void CEc300::MainIdle() {
  if (PlayerDying()) {
    SetActionStep(ENEMY_STEP_WINPOSE);
    return;
  }
  // Placed before the wait, so the counter-blow does not have to sit out the rest of the idle
  // period.
  if (counterReady) {
    SetActionStep(kStepAttack01);
    return;
  }
  if (!StepReached(idleFrames)) return;
  _em_stepCount = 0;
  if (tauntTimer >= tauntInterval) {
    tauntTimer = 0;
    SetActionStep(ENEMY_STEP_TAUNT);
    return;
  }
  // A negative childInterval switches the calls off. A failed draw leaves childTimer running, so
  // the call is drawn for again in the next period.
  if (childInterval >= 0 && childTimer >= childInterval && Rd2(makeChildRate)) {
    childTimer = 0;
    SetActionStep(ENEMY_STEP_MAKE_CHILD);
    return;
  }
  // Every success sets its step over the one before: the last one wins.
  if (CheckRangeState(1)) {
    if (Rd2(attack00Rate)) SetActionStep(ENEMY_STEP_ATTACK00);
  } else {
    if (Rd2(idleToRunRate)) SetActionStep(ENEMY_STEP_RUN);
    if (CheckRangeState(3) && Rd2(dashRate)) SetActionStep(ENEMY_STEP_DASH);
  }
  // Drawn last and at any range, so it replaces whatever was chosen above. With independent draws
  // of one half each at close range, step 15 comes in half of the periods and ATTACK00 in a
  // quarter.
  if (Rd2(attack01Rate)) SetActionStep(kStepAttack01);
}

void CEc300::MainOut() {
  CEnemyBase::MainOut();
  const EnemyActionStep step = GetActionStep();
  // JUMP and JUMP2 are left out so that a fall is not started again on each call in the air, and
  // so that a boss hidden in JUMP2 does not lose its way back to the start position. Steps from 30
  // up are left alone too.
  if (!CheckLandExistBelow() && step != ENEMY_STEP_JUMP && step != ENEMY_STEP_JUMP2 && step < 30)
    SetActionStep(ENEMY_STEP_JUMP);
}

// The angle limit holds to both sides and applies to slashes and shots alike. A slash must also
// come from within defendRange, while a shot is guarded against at any distance.
int CEc300::IsToDefend() {
  CPlayer* player = GetStagePlayer();
  if (!player) return 0;
  if (std::abs(GetRotationFromPlayerDiff()->y) > defendAngle) return 0;
  if (player->GetJustSlash() && GetDistanceToPlayer() <= defendRange) return 1;
  return player->GetJustShot() ? 1 : 0;
}

// With snap the yaw is set straight to the player's direction. Otherwise the difference worked out
// with attackTurnSpeed is added and the sum wrapped, which lets the boss follow the player during
// a blow.
void CEc300::TurnToPlayerDuringAttack(int snap) {
  const int to = GetRotationToPlayer()->y;
  KdRotation* r = GetRotation();
  r->y = snap ? to : EnemyWrapAngle(r->y + AngleCalculateDifference(to, r->y, attackTurnSpeed));
}

// The boss's own hit flag is off while the request runs, so that a blow against everything does
// not count the boss itself. It is turned on again only if it was on before, which keeps a state
// that had hits off as it was.
int CEc300::CheckHitToAll(SPowerData* power, ColLinkData* link, KdPoint* hitPosition, VdObject3D* object) {
  const int hitOk = GetHitOk();
  SetHitOk(0);
  const int hits = uxRequestCheckHitToAll(GetPosition(), GetRotation(), power, link,
                                          hitPosition ? hitPosition : GetPosition(), this,
                                          object ? object : GetObject());
  if (hitOk) SetHitOk(1);
  return hits;
}

// Takes the attack shape from the row of the motion being played, so the motion must be requested
// before this is called. Without a row or power it hits nothing and gives 0.
int CEc300::CheckHitToAll(KdPoint* hitPosition, VdObject3D* object) {
  const SMotionData* row = GetAnimation() ? GetAnimation()->GetMotion() : nullptr;
  SPowerData* power = GetPowerData();
  if (!row || !power) return 0;
  return CheckHitToAll(power, GetCollisionAttackData(row->attack), hitPosition, object);
}

int CEc300::Damage(KdPoint* at, SPowerData* power) {
  if (!power) return HIT_STATE_NO_EFFECT;
  // From the start of a fall to the end of the landing every blow is dropped, a further fall
  // included, so one fall costs life once.
  if (GetActionStep() == ENEMY_STEP_JUMP2) return 0;
  if (power->attribute == ATTACK_ATTRI_FALL) {
    if (CAnimationBase* a = GetAnimation()) a->RequestAnimationKill();
    comeBackStarted = 0;
    SetActionStep(ENEMY_STEP_JUMP2);
    // A fall cannot take life below fallLifeMin. With fallDamage 50 and fallLifeMin 100, a life of
    // 300 becomes 250, 120 becomes 100, and 100 or less stays as it is.
    if (GetLife() > fallLifeMin) SetLife(std::max(GetLife() - fallDamage, fallLifeMin));
    return 0;
  }
  const s32 before = GetLife();
  const int answer = CEnemyBase::Damage(at, power);
  if (answer == HIT_STATE_DAMAGE) {
    // The loss is measured from the life before and after, since the base class decides how much a
    // blow takes.
    damageSum += std::max(before - GetLife(), 0);
    // The sum is cleared only when the counter is armed. With counterDamage 100 and blows of 40,
    // the third blow brings 120 and draws; if that fails, the fourth draws again with 160.
    if (damageSum >= counterDamage && GetActionStep() != ENEMY_STEP_KNOCK_FLY && Rd2(counterRate)) {
      damageSum = 0;
      counterReady = 1;
    }
  }
  return answer;
}

void CEc300::_callFunctionFlickSound(SPowerData* power, AngleCross cross) {
  CEnemyBase::_callFunctionFlickSound(power, cross);
  Voice(kVoiceFlick);
}

void CEc300::_callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) {
  CEnemyBase::_callFunctionDamageDeadEffect(at, power, cross);
  Voice(GetBeKilled() ? kVoiceDeadBeKilled : kVoiceDead);
}

// ---- CEc300Animation ----

CEc300Animation::CEc300Animation(CEc300* boss, SMotionData* table) : CEnemyAnimationBase(boss, table), owner(boss) {}

int CEc300Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  return ANIM_RET_CONTINUE;
}

// The base class still decides the answer; the boss only adds its aura, sound and voice on entry.
int CEc300Animation::APPEAR(int message, int param) {
  const int answer = CEnemyAnimationBase::APPEAR(message, param);
  if (message == ANIM_MSG_ENTER) {
    RequestEffect(owner, kEffectAura, 0);
    uxSoundRequestTarget(kSeAppear, owner);
    Voice(kVoiceAppear);
  }
  return answer;
}

// The boss turns to the player on entry and not again during the dash. Hits come back on in LEAVE
// and not at the motion's end, so that leaving the dash by another step restores them as well.
int CEc300Animation::DASH(int message, int) {
  switch (message) {
    case ANIM_MSG_ENTER:
      owner->TurnToPlayer(1);
      owner->SetHitOk(0);
      RequestMotion(kMotionDash);
      uxSoundRequestTarget(kSeDash, owner);
      break;
    case ANIM_MSG_MOTION_END: owner->SetActionStep(ENEMY_STEP_NORMAL); break;
    case ANIM_MSG_LEAVE: owner->SetHitOk(1); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc300Animation::JUMP(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionFall);
  return ANIM_RET_CONTINUE;
}

// The first mark is left out and the second counts: with marks 10 and 14, frame 10 does nothing
// and frames 11 to 14 check. The check is made again on each frame inside the window.
void CEc300Animation::HitWindow() {
  const f32 f = GetFrameMotion();
  if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) owner->CheckHitToAll(nullptr, nullptr);
}

// Plays in two passes told apart by comeBackStarted. In the first the boss is hidden and
// untouchable while the fall motion repeats; in the second it is back at its start position and
// plays the landing, which can strike.
int CEc300Animation::JUMP2(int message, int) {
  CEc300* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // In the second pass LEAVE has already asked for the landing motion, so entering again must
      // not hide the boss or replace that motion.
      if (e->comeBackStarted) break;
      RequestMotion(kMotionFall);
      e->SetDraw(0);
      e->SetGravity(0);
      e->SetLockOk(0);
      e->SetHitOk(0);
      e->SetCollisionDisableObject();
      break;
    case ANIM_MSG_FRAME:
      if (GetMotionId() == kMotionLanding) HitWindow();
      break;
    case ANIM_MSG_LEAVE:
      // The wait ends at the first LEAVE at or after hideFrames, so it can last longer than the
      // record says. The comparison is unsigned, so a negative hideFrames would act as a huge one.
      if (!e->comeBackStarted && static_cast<u32>(e->GetActionStepCount()) >= static_cast<u32>(e->hideFrames)) {
        e->comeBackStarted = 1;
        *e->GetPosition() = *e->GetInitPosition();
        *e->GetRotation() = *e->GetInitRotation();
        // Drawing and gravity return now, but lock-on, hits and collision wait until the landing
        // is over.
        e->SetDraw(1);
        e->SetGravity(1);
        RequestMotion(kMotionLanding);
        RequestEffect(e, kEffectComeBack, 0);
        Voice(kVoiceComeBack);
      } else if (GetMotionId() == kMotionLanding) {
        // Cleared so that the next fall starts with the hiding pass again.
        e->comeBackStarted = 0;
        e->SetLockOk(1);
        e->SetHitOk(1);
        e->SetCollisionEnableObject();
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The motion still set from the last pass tells which blow is due: after the first blow comes the
// second, after anything else the first.
void CEc300Animation::AttackSet() {
  const bool second = GetMotionId() == kMotionFirstBlow;
  RequestMotion(second ? kMotionSecondBlow : kMotionFirstBlow);
  RequestEffect(owner, second ? kEffectSecondBlow : kEffectFirstBlow, 0);
  SoundRequestEnemy(second ? kRowSecondBlow : kRowFirstBlow, owner, 0);
  uxSoundRequestTarget(second ? kSeSecondBlow : kSeFirstBlow, owner);
}

void CEc300Animation::AttackProcess() {
  owner->TurnToPlayerDuringAttack(0);
  HitWindow();
}

// The second blow ends the attack. After the first, ATTACK00 goes on only if comboRate succeeds,
// while ATTACK02 passes combo as false and so goes on to the second blow without a draw.
int CEc300Animation::TwoBlows(int message, bool combo) {
  switch (message) {
    case ANIM_MSG_ENTER: AttackSet(); break;
    case ANIM_MSG_FRAME: AttackProcess(); break;
    case ANIM_MSG_MOTION_END:
      // Without a new step the state starts again, and AttackSet plays the second blow.
      if (GetMotionId() == kMotionSecondBlow || (GetMotionId() == kMotionFirstBlow && combo && !Rd2(owner->comboRate)))
        owner->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc300Animation::ATTACK00(int message, int) { return TwoBlows(message, true); }
int CEc300Animation::ATTACK02(int message, int) { return TwoBlows(message, false); }

// Serves as both an ordinary attack and the counter-blow. The boss faces the player once on entry
// and keeps that direction, unlike the two blows, which turn on each frame.
int CEc300Animation::ATTACK01(int message, int) {
  CEc300* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->TurnToPlayer(1);
      RequestMotion(kMotionSingleBlow);
      e->attackEffect = RequestEffect(e, kEffectSingleBlow, 0);
      uxSoundRequestTarget(kSeDash, e);
      uxSoundRequestTarget(kSeSingleBlow, e);
      // Both lines are needed to end the armed state: with the flag still set, Main would turn
      // hits off again and MainIdle would choose this blow once more.
      e->counterReady = 0;
      e->SetHitOk(1);
      break;
    case ANIM_MSG_FRAME: HitWindow(); break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    case ANIM_MSG_LEAVE:
      // The effect is stopped only if it is still running, as when the blow is broken off early.
      if (!CheckEffectEnd(e->attackEffect)) StopEffect0(&e->attackEffect);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc300Animation::MAKE_CHILD(int message, int) {
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionTaunt);
      // The count is narrowed to s16, so childCount has to stay within 32767.
      RequestEnesetCheckIn(kCallSwitch, static_cast<s16>(owner->childCount));
      Voice(kVoiceMakeChild);
      break;
    case ANIM_MSG_MOTION_END: owner->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc300Animation::TAUNT(int message, int) {
  CEc300* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const s32 life = e->GetLife();
      // With a firstLife of 1000 the limits are 333 and 100: a life of 333 or more gives the first
      // voice, 100 to 332 the second and less the third.
      Voice(life >= e->firstLife / 3 ? kVoiceTauntHigh : life >= e->firstLife / 10 ? kVoiceTauntMid : kVoiceTauntLow);
      RequestMotion(kMotionTaunt);
      break;
    }
    case ANIM_MSG_FRAME: e->TurnToPlayer(0); break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc300Animation::WINPOSE(int message, int) {
  CEc300* e = owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The state can be entered again while the boss stays in it. The flag keeps the voice and
      // motion to the first entry and is not cleared here.
      if (e->winPoseStarted) break;
      e->winPoseStarted = 1;
      e->SetEndWinAction(0);
      Voice(e->GetLife() < e->firstLife / 3 ? kVoiceWinLow : kVoiceWinHigh);
      RequestMotion(kMotionWin);
      break;
    case ANIM_MSG_FRAME: e->TurnToPlayer(0); break;
    case ANIM_MSG_LEAVE:
      // The first LEAVE reports the win action as ended; later ones find it reported and do
      // nothing.
      if (!e->CheckEndWinAction()) e->SetEndWinAction(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

TlTask* CreateEc300(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc300>(a); }
