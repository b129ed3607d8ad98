// The heavy brute: its choices each frame, the reaction to the player, the ledge check, the flick
// counter, the swings, the two-stage smash and the striking appearance.
#include "game/enemies/ec208.h"

#include "game/collision/col_link.h"
#include "enemy_create.h"
#include "game/enemies/enemy_reaction.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Indexed by the kSound constants through PlaySound, so the order of the rows must match their
// values.
std::array<SSoundData, EC208_SOUND_NUM> _Ec208SoundData = {{
    {20300, 127, 0, 0, 0},
    {20301, 127, 0, 0, 0},
    {20302, 127, 0, 0, 0},
    {20303, 127, 0, 0, 0},
    {20304, 127, 0, 0, 0},
}};

namespace {

// Peculiarity words: chances of the choices, then the percents of the attack motions.
enum : int {
  kPecAttackNear = 0,
  kPecAttackMiddle = 1,
  kPecIdleFromRun = 2,
  kPecRun = 3,
  kPecIdleFromDefend = 4,
  kPecAttackFromDefend = 5,
  // First of three consecutive words: ATTACK00 reads first + 0, + 1 and + 2, so this set covers
  // words 9 to 11 and the one below covers 12 to 14.
  kPecAttackPercent = 9,        // rows 14, 16 and the smash
  kPecDefendAttackPercent = 12, // the same after a guard
};
enum : int { kReactLost = 13, kReactCounter = 14 };
enum : int { kSoundStep = 0, kSoundBlow = 1, kSoundSwing = 2, kSoundWindUp = 3, kSoundImpact = 4 };

constexpr int kNear = 1;
constexpr int kMiddle = 2;
constexpr int kFromDefend = 14;  // the guard's animation id
constexpr int kIdleRow = 0;
constexpr int kSwingRow = 14;
constexpr int kSmashRow = 15;
constexpr int kSecondSwingRow = 16;
constexpr u32 kSwingEffect = 1000300;
constexpr u32 kSmashEffect = 1000310;
constexpr u32 kSecondSwingEffect = 1000320;
constexpr EnemyActionStep kSmashStep = EnemyActionStep{15};
// Must stay zero or above, because _blow takes a negative power as the request for the plain hit
// check.
constexpr int kSecondPower = 2;
constexpr int kSecondSlot = 2;
constexpr f32 kWindUpFrame = 27.0f;
constexpr s16 kShakeFrames = 30;
constexpr f32 kLightShake = 0.5f;
constexpr f32 kHeavyShake = 2.0f;
constexpr int kShakeStep = 16384;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_BODY, COL_DATA_BODY},       {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {7, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK2},
};

void PlaySound(CEnemyBase* e, int record) { SoundRequestEnemy(&_Ec208SoundData[record], e, 0); }

}  // namespace

// ---- CEc208 ----

CEc208::CEc208(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // The animation casts its owner to CEc208 without a check, so it may be built only for an object
  // of that class.
  SetAnimation(new CEc208Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetKnockFly(0);
  SetDead(1, 0, 0);
}

u8* CEc208::GetReactData() { return EnemyRecordSection(this, ENEMY_REACT_OFFSET); }
u8* CEc208::GetPeculiarityData() { return EnemyRecordSection(this, ENEMY_PECULIARITY_OFFSET); }

void CEc208::MainControlReactionPlayer() {
  EnemyReactToPlayer(this, ENEMY_AGILE_REACTIONS, ENEMY_AGILE_REACTION_NUM, ENEMY_RANGES_NEAR_MIDDLE);
}

// The reaction runs before the switch, so a step it sets is the one the switch acts on in the same
// frame.
void CEc208::Main() {
  CEnemyBase::Main();
  MainControlReactionPlayer();
  auto p = [this](int word) { return EnemyPeculiarityInt(this, word); };
  switch (GetActionStep()) {
    case ENEMY_STEP_NORMAL:
      if (CheckRangeState(kNear)) {
        SetActionStepRd(p(kPecAttackNear), ENEMY_STEP_ATTACK00, 1);
      } else {
        // Nothing leaves the branch after this roll: the run roll below is made as well, and its
        // request comes last.
        if (CheckRangeState(kMiddle)) SetActionStepRd(p(kPecAttackMiddle), ENEMY_STEP_ATTACK00, 1);
        SetActionStepRd(p(kPecRun), ENEMY_STEP_RUN, 0);
      }
      break;
    case ENEMY_STEP_RUN:
      SetActionStepRd(p(kPecIdleFromRun), ENEMY_STEP_NORMAL, 0);
      // Being near ends the run whatever the roll above gave; the attack itself is then chosen by
      // the NORMAL case on a later frame.
      if (CheckRangeState(kNear)) SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case ENEMY_STEP_DEFEND:
      SetActionStepRd(p(kPecIdleFromDefend), ENEMY_STEP_NORMAL, 0);
      if (CheckRangeState(kNear)) SetActionStepRd(p(kPecAttackFromDefend), ENEMY_STEP_ATTACK00, 0);
      break;
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      // Moving on at once keeps the items from being created again on the next frame.
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    default: break;
  }
}

void CEc208::MainOut() {
  // Stopping at the edge: the root motion of this frame would slide the enemy over it.
  const bool stop = GetActionStep() == ENEMY_STEP_RUN && CheckLand() && EnemyLedgeAhead(this);
  // The result is held in a local because the step becomes NORMAL here, so the run test could not
  // be repeated after the base call. Motion velocity is off only while the base MainOut runs and
  // is switched back on right after it.
  if (stop) {
    SetActionStep(ENEMY_STEP_NORMAL);
    SetAddVelMotion(0);
  }
  CEnemyBase::MainOut();
  if (stop) SetAddVelMotion(1);
}

void CEc208::DrawShadow() {
  switch (GetModelId()) {
    case 0: DrawShadowCenterOfNode(3, 6, 0); break;
    case 1: DrawShadowCenterOfNode(7, 12, 0); break;
    default: break;
  }
}

// Lets a guarded hit turn into a counterattack. The random roll comes last in the condition, so it
// is made only for a hit that was guarded at near range.
void CEc208::_callFunctionFlick(SPowerData* power, AngleCross cross) {
  const CAnimationBase* a = GetAnimation();
  // Guard bits come from two sources, the enemy's own defend state and the current motion; with no
  // animation or no motion, the second counts as 0.
  const u8 guard = static_cast<u8>(GetDefend() | (a && a->GetMotion() ? a->GetMotion()->guard : 0));
  // Each direction owns one bit: a cross of 2 tests mask 4. A guard-breaking hit counts as
  // unguarded whatever the bits say.
  const bool guarded = (guard & (1u << (cross & 3))) && !power->guardBreak;
  if (guarded && CheckRangeState(kNear) && Rd2(EnemyReactWord(this, kReactCounter)))
    SetActionStep(ENEMY_STEP_ATTACK00);
}

// ---- CEc208Animation ----

CEc208Animation::CEc208Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc208*>(enemy)) {}

void CEc208Animation::SoundRequestRun(int, int) { PlaySound(_ec_owner, kSoundStep); }

int CEc208Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kIdleRow);
  if (message == ANIM_MSG_FRAME) _ec_owner->TurnToTarget(0);
  return ANIM_RET_CONTINUE;
}

// Fires once per motion, on the first frame at or past the given one, so a frame value that is
// stepped over still counts. With a threshold of 12, frame 11.5 returns early, 12.3 strikes, and
// later frames stop at the flag. The caller must clear that flag when its motion starts.
void CEc208Animation::_blow(s32* done, f32 frame, int power, int sound, f32 amplitude) {
  if (*done || GetFrameMotion() < frame) return;
  *done = 1;
  if (power < 0) {
    _ec_owner->CheckHitToPlayer(nullptr, nullptr);
  } else {
    _ec_owner->CheckHitToPlayer(power, kSecondSlot, nullptr, nullptr);
  }
  PlaySound(_ec_owner, sound);
  camMngRequestSwingV(kShakeFrames, amplitude, kShakeStep);
}

int CEc208Animation::APPEAR(int message, int param) {
  const int answer = CEnemyAnimationBase::APPEAR(message, param);
  // The blow flags are shared with ATTACK01, so each of the two clears them on entry; a flag left
  // set would silence that blow.
  if (message == ANIM_MSG_ENTER) {
    _ec_owner->SetCollisionEnableAttack();
    _ec_firstBlowDone = 0;
    _ec_secondBlowDone = 0;
  }
  if (message == ANIM_MSG_FRAME) {
    // The two blows use motion data frames 1 and 2 here, whereas ATTACK01 uses 0 and 1.
    _blow(&_ec_firstBlowDone, GetMotionDataFrame(1), -1, kSoundBlow, kLightShake);
    _blow(&_ec_secondBlowDone, GetMotionDataFrame(2), kSecondPower, kSoundBlow, kHeavyShake);
  }
  return answer;
}

int CEc208Animation::KNOCK_BACK(int message, int param) {
  const int answer = CEnemyAnimationBase::KNOCK_BACK(message, param);
  // Choosing the next step on leave makes the enemy resume by distance: near goes back to the
  // NORMAL choices, farther away starts a run.
  if (message == ANIM_MSG_LEAVE)
    _ec_owner->SetActionStep(_ec_owner->CheckRangeState(kNear) ? ENEMY_STEP_NORMAL : ENEMY_STEP_RUN);
  return answer;
}

int CEc208Animation::ATTACK00(int message, int param) {
  CEc208* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const int first = param == kFromDefend ? kPecDefendAttackPercent : kPecAttackPercent;
      static constexpr int kChoices[3] = {kSwingRow, kSecondSwingRow, kSmashRow};
      int row = -1;
      // There is no break, so the last successful roll wins and the smash outranks both swings.
      // With percents 50, 50 and 20, the smash comes up 20% of the time, row 16 40% (0.5 x 0.8),
      // row 14 20% (0.5 x 0.5 x 0.8), and the remaining 20% refuses the attack.
      for (int i = 0; i < 3; ++i) {
        if (Rd2(EnemyPeculiarityInt(e, first + i))) row = kChoices[i];
      }
      if (row < 0) return ANIM_RET_REFUSE;
      // The smash has a step of its own, so no motion or effect is requested here; ATTACK01 does
      // that when it is entered.
      if (row == kSmashRow) {
        e->SetActionStep(kSmashStep);
        return ANIM_RET_END;
      }
      RequestMotion(row);
      RequestEffect(e, row == kSwingRow ? kSwingEffect : kSecondSwingEffect, 0);
      PlaySound(e, kSoundSwing);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      // The start of the window is excluded and its end included: with 10 and 14, frame 10 does
      // nothing while 10.5 and 14 both check. Unlike _blow there is no flag, so the check repeats
      // on every frame inside the window.
      if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) e->CheckHitToPlayer(nullptr, nullptr);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_MOTION_END: {
      CObjectBase* target = e->GetAttackTarget();
      // A null target falls through to the same ending as the player; only another object takes
      // this branch, which skips the follow-up swing.
      if (target && target != GetStagePlayer()) {
        if (Rd2(EnemyReactWord(e, kReactLost))) e->SetActionStep(ENEMY_STEP_LOST);
        return ANIM_RET_CONTINUE;
      }
      // Only the first swing can chain. The follow-up changes the motion id, so its own end fails
      // this test and returns to NORMAL.
      if (GetMotionId() == kSwingRow && Rd(0, 2) != 0) {
        RequestMotion(kSecondSwingRow);
        RequestEffect(e, kSecondSwingEffect, 0);
        PlaySound(e, kSoundSwing);
        return ANIM_RET_KEEP;
      }
      e->SetActionStep(ENEMY_STEP_NORMAL);
      return ANIM_RET_CONTINUE;
    }
    default: return ANIM_RET_CONTINUE;
  }
}

int CEc208Animation::ATTACK01(int message, int) {
  CEc208* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kSmashRow);
      RequestEffect(e, kSmashEffect, 0);
      e->SetHitOk(0);
      _ec_midSoundPlayed = 0;
      _ec_firstBlowDone = 0;
      _ec_secondBlowDone = 0;
      break;
    case ANIM_MSG_FRAME:
      _blow(&_ec_firstBlowDone, GetMotionDataFrame(0), -1, kSoundBlow, kLightShake);
      _blow(&_ec_secondBlowDone, GetMotionDataFrame(1), kSecondPower, kSoundImpact, kHeavyShake);
      // The flag limits the sound to one play, and the test is separate from both blows, so it
      // does not depend on their frames.
      if (!_ec_midSoundPlayed && GetFrameMotion() >= kWindUpFrame) {
        PlaySound(e, kSoundWindUp);
        _ec_midSoundPlayed = 1;
      }
      break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    // Undoes the SetHitOk(0) made on entry. It sits on leave rather than on motion end, so it does
    // not rely on the smash playing to its last frame.
    case ANIM_MSG_LEAVE: e->SetHitOk(1); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- creator entries ----

TlTask* CreateEc208(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc208>(a); }
TlTask* CreateEc209(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc209>(a); }
