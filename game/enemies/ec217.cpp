// The diving flyer: the attack filter, the pitch decay and the choices, the contact marks, the
// lunge's sounds and spark, the dive with its aim and crash, and the shot.
#include "game/enemies/ec217.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_reaction.h"
#include "game/enemies/fly_choice.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"

// Runs a flying enemy that fights with a lunge, a shot and a dive that ends in its own
// destruction. After each base update the current animation and the choice tables go to
// FlyChooseStep, and steps set on the enemy pass its filter for attacks. Collision callbacks do no
// more than raise a contact mark; the dive clears that mark on entry, polls it with the map
// records each frame, and turns the first hit into a blast. Sounds come from the table below,
// picked by index.
std::array<SSoundData, EC217_SOUND_NUM> _Ec217SoundData = {{
    {21000, 127, 0, 0, 0},
    {21001, 127, 0, 0, 0},
    {124, 127, 0, 0, 0},
    {21010, 127, 0, 0, 0},
    {21011, 127, 0, 0, 0},
}};

namespace {

// These are indices into _Ec217SoundData, not sound numbers: kSoundCrash = 2 plays the row with
// 124. Reordering the table changes what each name plays.
enum : int { kSoundLunge = 0, kSoundCrash = 2, kSoundShot = 3, kSoundLunge2 = 4 };
// Unlike the values above, this is a sound number handed straight to SoundRequestEnemy, so it must
// not go through PlaySound, where 144 would run past the five rows.
constexpr int kSoundEscape = 144;

constexpr FlyChoice kShots[] = {{3, FLY_STEP_SHOT}};
constexpr FlyChoice kNearIdle[] = {{7, ENEMY_STEP_RUNR},
                                   {7, ENEMY_STEP_RUNL},
                                   {9, FLY_STEP_STRIKE},
                                   {10, FLY_STEP_ATTACK2},
                                   {11, FLY_STEP_SHOT}};
constexpr FlyChoice kBeyondIdle[] = {{1, ENEMY_STEP_RUN}, {2, ENEMY_STEP_RUNR}, {2, ENEMY_STEP_RUNL}};
constexpr FlyChoice kNearMoving[] = {
    {6, ENEMY_STEP_NORMAL}, {9, FLY_STEP_STRIKE}, {10, FLY_STEP_ATTACK2}, {11, FLY_STEP_SHOT}};
constexpr FlyChoice kBeyondMoving[] = {{0, ENEMY_STEP_NORMAL}};
// Filled by position, so the five tables must stay in the order of FlyChoiceTable's members.
constexpr FlyChoiceTable kChoices{kShots, kNearIdle, kBeyondIdle, kNearMoving, kBeyondMoving};

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_BODY, COL_DATA_BODY},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK1},
};

// The lunge's spark lies 6 ahead.
constexpr f32 kBlowAhead = 6.0f;

// The dive: its row, effect, the blast's power row and attack slot, its shake; the reaction word
// with the chance of giving up a target that is not the player.
constexpr int kDiveRow = 16;
constexpr u32 kEffectDive = 1000320;
constexpr int kBlastPower = 2;
constexpr int kBlastSlot = 1;
constexpr s16 kShakeFrames = 30;
constexpr f32 kShake = 1.0f;
constexpr int kShakeStep = 16384;
constexpr int kReactLost = 13;

constexpr int kAnimLunge = ANIM_ID_ATTACK00 + 1;
constexpr int kAnimDive = ANIM_ID_ATTACK00 + 2;

constexpr FlyBulletKind kBullet{1000300, 149, 152, false};

void PlaySound(CEnemyBase* e, int record) { SoundRequestEnemy(&_Ec217SoundData[record], e, 0); }

// Whether the last map move met anything in any of its six records.
bool MoveMetSomething(CObjectBase* o) {
  const SColGroundState* s = o->GetGroundState();
  for (const SColGround& g : s->ground) {
    if (g.found) return true;
  }
  return false;
}

}  // namespace

// ---- CEc217 ----

CEc217::CEc217(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyFlyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc217Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
}

// The animation id is read after the base update, so the choice works with the state that update
// left behind. The flag is true for the lunge and the dive alone; the dive sets its own pitch in
// ATTACK02.
void CEc217::Main() {
  CEnemyFlyBase::Main();
  const int anim = GetAnimation()->GetAnimationId();
  FlyChooseStep(this, anim == kAnimLunge || anim == kAnimDive, kChoices);
}

// A refused attack leaves the current step standing, and the caller gets no sign of it. Steps
// other than the three attacks go through unfiltered, which lets Crash set the removal at any
// time.
void CEc217::SetActionStep(EnemyActionStep step) {
  const bool attack = step == FLY_STEP_SHOT || step == FLY_STEP_STRIKE || step == FLY_STEP_ATTACK2;
  if (attack && !FlyAttackAllowed(this)) return;
  CEnemyBase::SetActionStep(step);
}

// Raises the mark in whatever state the flyer is in; acting on it is left to the dive's frame
// handling.
int CEc217::CollisionCallHitObject(void*, unsigned int) {
  _ec_contact = 1;
  return 1;
}

int CEc217::CollisionCallDamageObject(SColMvParam*) {
  _ec_contact = 1;
  return 1;
}

void CEc217::_callFunctionHitEffect(SCollisionData*) { FlyBlowSpark(this, kBlowAhead); }

// ---- CEc217Animation ----

CEc217Animation::CEc217Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationFlyBase(enemy, table), _ec_owner(static_cast<CEc217*>(enemy)) {}

int CEc217Animation::ATTACK01(int message, int param) {
  if (message == ANIM_MSG_ENTER) {
    PlaySound(_ec_owner, kSoundLunge);
    PlaySound(_ec_owner, kSoundLunge2);
  }
  return CEnemyAnimationFlyBase::ATTACK01(message, param);
}

// The blast tests the player and the other enemies separately, with the same power row and attack
// slot. Its effect handle is not kept, so the StopEffect0 at the dive's end touches only the
// effect started on entry.
void CEc217Animation::Crash() {
  CEc217* e = _ec_owner;
  RequestEffectStay(e, kEffectDive, e->GetDrawMatrix(), 1);
  PlaySound(e, kSoundCrash);
  e->CheckHitToPlayer(kBlastPower, kBlastSlot, nullptr, nullptr);
  RequestCheckHitToEnemy(e->GetPosition(), e->GetRotation(), e->GetPowerData(kBlastPower),
                         e->GetCollisionAttackData(kBlastSlot), e->GetPosition(), e, e->GetObject());
  e->SetActionStep(ENEMY_STEP_REMOVE);
  camMngRequestSwingV(kShakeFrames, kShake, kShakeStep);
}

int CEc217Animation::ATTACK02(int message, int) {
  CEc217* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // Contacts also set the mark outside the dive. Without this reset an old touch would make
      // the new dive crash on its first frame.
      e->SetContact(0);
      RequestMotion(kDiveRow);
      _af_hitStart = 0;
      _af_hitEffect = RequestEffect(e, kEffectDive);
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      // Aims once per dive, on the first frame strictly between the two data frames; with 10 and
      // 20, frame 10 is still too early and 10.5 aims. _af_hitStart then blocks further aiming, so
      // the pitch stays fixed.
      if (!_af_hitStart && f > GetMotionDataFrame(0) && f < GetMotionDataFrame(1)) {
        _af_hitStart = 1;
        KdRotation r;
        e->CalculateRotationToPlayerCenter(&r, nullptr);
        // Only the pitch is taken from the aim; the yaw the flyer already has is kept.
        e->GetRotation()->x = r.x;
      }
      // Either source is enough: a contact mark from the callbacks or a map record from the last
      // move. Returning at once keeps Crash from running twice in this dive.
      if (e->GetContact() || MoveMetSomething(e)) {
        Crash();
        return ANIM_RET_END;
      }
      break;
    }
    case ANIM_MSG_MOTION_END: {
      CObjectBase* target = e->GetAttackTarget();
      const bool notPlayer = target != GetStagePlayer();
      // Reached when the dive met nothing before its motion ran out. The chance is drawn only for
      // a target other than the player, so a flyer after the player goes back to the normal step.
      if (notPlayer && Rd2(EnemyReactWord(e, kReactLost))) {
        e->SetActionStep(ENEMY_STEP_LOST);
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    }
    case ANIM_MSG_LEAVE: StopEffect0(&_af_hitEffect); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

void CEc217Animation::_callEscapeSoundStart() { SoundRequestEnemy(kSoundEscape, _ec_owner, 0); }

// The new bullet is not stored here, so the flyer has no hold on it after firing.
void CEc217Animation::MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) {
  PlaySound(_ec_owner, kSoundShot);
  new CEc217Bullet(_ec_owner, at, rotation, speed, life);
}

// ---- the bullet ----

CEc217Bullet::CEc217Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed,
                           int life)
    : CFlyBulletBase(enemy, position, rotation, speed, life, kBullet) {}

// ---- creator entry ----

TlTask* CreateEc217(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc217>(a); }
