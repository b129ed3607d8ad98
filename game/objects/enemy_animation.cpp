// The enemy animation base: the request table every enemy uses, the step-to-animation mapping and
// the states shared by all enemies.
#include "game/objects/enemy_animation.h"

#include <algorithm>

#include "game/game_access.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

// Turns an enemy's action step into an animation request and runs the states shared by enemies.
// CreateRequestAnimation maps the step to an animation id, and RequestAnimationUseList looks that
// id up in the enemy's request table, which ends at the row with id -1. The state methods then
// receive enter, frame, motion end and leave messages and answer with an ANIM_RET code. They act
// on the enemy through _ea_enemy, and many set a new action step when they are left, which feeds
// the next request. What a state switches off on enter is mostly given back on leave, so a state
// that is cut short still cleans up.
const SAnimationData Enemy_AnimationTable[] = {
    {105, 9, 9}, {22, 9, 9},  {0, 0, 0},    {1, 0, 0},    {2, 1, 1},    {3, 1, 1},    {101, 2, 2},  {102, 2, 2},
    {4, 3, 3},   {5, 3, 3},   {6, 4, 4},    {103, 4, 4},  {104, 4, 4},  {23, 4, 4},   {11, 5, 5},   {7, 5, 5},
    {8, 5, 5},   {12, 5, 5},  {27, 5, 5},   {28, 5, 5},   {29, 5, 5},   {30, 5, 5},   {31, 5, 5},   {32, 5, 5},
    {33, 5, 5},  {34, 5, 5},  {35, 5, 5},   {15, 5, 5},   {13, 5, 5},   {14, 5, 5},   {106, 6, 6},  {107, 6, 6},
    {108, 6, 6}, {98, 7, 6},  {17, 7, 6},   {18, 7, 6},   {19, 8, 8},   {20, 9, 9},   {21, 10, 10}, {-1, 0, 0},
};

namespace {

// Animation of each action step 0 to 35 (-1: none).
constexpr s16 kStepAnimation[] = {
    0,  1,  13, 4,  5,  103, 104, 15, 14, 7,  8,  6,   11,  12,  27, 28, 29, 30,
    31, 32, 33, 34, 35, 17,  18,  98, 23, 106, 107, 108, -1, 105, 22, 19, 20, 21,
};
// Ties the array length to the step enum: CreateRequestAnimation only checks the step against
// ENEMY_STEP_KILLED before indexing, so a new step without an entry here must fail to build.
static_assert(sizeof(kStepAnimation) / sizeof(kStepAnimation[0]) == ENEMY_STEP_KILLED);

// Motion ids the shared states play.
enum : int {
  kMotionIdle = 0,
  kMotionLost = 1,
  kMotionAppear = 2,
  kMotionEscape = 3,
  kMotionRun = 4,
  kMotionRunR = 7,
  kMotionRunL = 8,
  kMotionFall = 9,
  kMotionLanding = 11,
  kMotionAvoid0 = 20,
  kMotionAvoid1 = 21,
  kMotionGuard = 23,
  kMotionKnockFly = 28,
  kMotionKnockFlyLanding = 29,
  kMotionKnockFlyWall = 30,
  kMotionDying = 32,
};
// Knock-back motion by the side of the last blow (front, back, side 2, side 3).
constexpr int kKnockBackMotion[4] = {24, 27, 25, 26};
// Frames for which KNOCK_BACK and KNOCK_FLY keep damage switched off after the blow that started
// them.
constexpr int kDamageOffFrames = 15;
// About 20 degrees, at 65536 units to a full turn.
constexpr int kBehindAngle = 3640;
constexpr u32 kEffectAppear = 1000020;
constexpr u32 kEffectParalyze = 1000800;
constexpr u32 kEffectFootstep = 1500010;
constexpr int kFootstepEffectMaterial = 8;
// Alpha lost per frame in DEAD_WAIT. From 1.0 the value is 0.01 after 33 frames and drops below
// zero on the 34th, which ends the fade.
constexpr f32 kDeadFade = 0.03f;
constexpr f32 kEscapeFade = 0.1f;
// Added to the y scale and taken from x and z on each fading frame of ESCAPE, so the body grows
// thin and tall while it vanishes.
constexpr f32 kEscapeStretch = 0.1f;

// Footstep sound base by ground material 0 to 15 (-1: none).
constexpr s16 kFootstepBase[16] = {46, 66, 70, 74, 50, 82, 54, 78, 62, 86, -1, 94, -1, 90, -1, 58};

}  // namespace

// Answers -1 both for a material outside 0 to 15 and for the silent ones (10, 12 and 14), so
// callers need a single test. The bases lie four apart, which leaves room for the variant that
// SoundRequestRun adds: material 8 starts at 62 and the next base up is 66.
int EnemyFootstepBase(int material) { return material >= 0 && material < 16 ? kFootstepBase[material] : -1; }

// Asks the enemy for its motion table size during construction, so the enemy must already have its
// motion table when this object is made.
CEnemyAnimationBase::CEnemyAnimationBase(CEnemyBase* enemy, SMotionData* table)
    : CAnimationBase(enemy, table, enemy->GetMotionTableSize()), _ea_enemy(enemy) {}

// Linear search in which the first row with the id wins. Answers 0 when the enemy has no table or
// the id is not in it, and no request is made then; the end row stops the loop, so a table without
// it would be read past its end.
int CEnemyAnimationBase::RequestAnimationUseList(int id) {
  for (const SAnimationData* row = _ea_enemy->GetAnimationData(); row && row->id != -1; ++row) {
    if (row->id == id) {
      RequestAnimation(row);
      return 1;
    }
  }
  return 0;
}

// A step outside the array, or one mapped to -1 such as step 30, makes no request. Step 2, for
// example, asks for animation 13. An id missing from the enemy's own table is passed over
// silently, since the answer of the lookup is not used.
void CEnemyAnimationBase::CreateRequestAnimation() {
  const int step = _ea_enemy->GetActionStep();
  if (step < 0 || step >= ENEMY_STEP_KILLED || kStepAnimation[step] < 0) return;
  RequestAnimationUseList(kStepAnimation[step]);
}

// Stays true from the marked frame onward, not just on it. Callers that must act once therefore
// keep a flag of their own.
int CEnemyAnimationBase::ReachedMark(int i) const { return GetFrameMotion() >= GetMotionDataFrame(i); }

// ---- sounds and effects ----

void CEnemyAnimationBase::SoundRequestRun(int base, int variant) {
  SoundRequestEnemy(base + variant, _ea_enemy->GetDistanceToPlayer(), 0);
}

// Appear id 0 means an entrance without the effect; APPEAR still plays its sound.
void CEnemyAnimationBase::_callAppearEffectStart() {
  if (_ea_enemy->GetAppearId() != 0) RequestEffectStay(kEffectAppear, _ea_enemy->GetDrawMatrix());
}

void CEnemyAnimationBase::_callAppearSoundStart() { SoundRequestEnemy(110, _ea_enemy, 0); }
void CEnemyAnimationBase::_callEscapeSoundStart() { SoundRequestEnemy(113, _ea_enemy, 0); }

// ---- footsteps ----

void CEnemyAnimationBase::StartRun() { std::fill(std::begin(_ea_footstep), std::end(_ea_footstep), 0); }

// Plays a footstep as the running motion passes each of its marks, at most once per mark and loop.
// The flags in _ea_footstep are cleared when the motion loops, and this has to come before the
// marks are tested or the new loop would stay silent.
void CEnemyAnimationBase::ProcessRun() {
  if (CheckMotionLooped()) StartRun();
  // The ground material sits in bits 4 to 7 of the land attribute: 0x80 gives material 8, whose
  // footstep base is 62.
  const int material = static_cast<int>((_ea_enemy->GetLandColData()->attribute >> 4) & 0xF);
  const int base = EnemyFootstepBase(material);
  if (base < 0) return;
  for (int i = 0; i < 4; ++i) {
    // A mark of 0 is an unused slot. Without this test ReachedMark could count it as passed at the
    // start of the motion.
    if (GetMotion()->mark[i] == 0 || !ReachedMark(i) || _ea_footstep[i]) continue;
    SoundRequestRun(base, Rd(0, 3));
    _ea_footstep[i] = 1;
    if (material == kFootstepEffectMaterial && !_ea_enemy->CheckWall())
      RequestEffectStay(kEffectFootstep, _ea_enemy->GetDrawMatrix());
  }
}

// ---- appearance ----

int CEnemyAnimationBase::STARTWAIT(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The waiting enemy takes no part in collisions. APPEAR brings the full set back at its
      // first mark, or at the latest when it is left.
      e->SetCollisionDisable(COL_DATA_ALL);
      if (e->GetAppearId() == 2 || e->GetAppearId() == 3) e->SetGravity(0);
      break;
    case ANIM_MSG_FRAME:
      // Counted down before the test, so a start wait of 3 ends on the third frame, and 0 or 1
      // ends on the first.
      e->SetStartWait(e->GetStartWait() - 1);
      if (e->GetStartWait() < 1) {
        e->_callFunctionStartWaitEnd();
        return ANIM_RET_END;
      }
      break;
    case ANIM_MSG_LEAVE: e->SetCollisionEnableObject(); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationBase::APPEAR(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      // Cleared on enter so that the collision is switched on once per appearance, at mark 0.
      _ea_appearCollision = 0;
      e->SetDraw(1);
      // Concerns the next motion, so it has to be set before RequestMotion.
      e->SetNextMotionDontLink();
      RequestMotion(kMotionAppear);
      _callAppearEffectStart();
      _callAppearSoundStart();
      break;
    case ANIM_MSG_FRAME:
      if (!_ea_appearCollision && ReachedMark(0)) {
        e->SetCollisionEnable(COL_DATA_ALL);
        _ea_appearCollision = 1;
      }
      break;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      // Repeated here for an appearance that is left before mark 0 was reached. The lock and hit
      // flags are only raised at this point, so the enemy cannot be hit through them during its
      // entrance.
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- moving ----

int CEnemyAnimationBase::IDLE(int message, int) { return DEFAULT(message, kMotionIdle); }

// Leads into running: the step is set on leave, and the message still goes on to DEFAULT.
int CEnemyAnimationBase::LOST(int message, int) {
  if (message == ANIM_MSG_LEAVE) _ea_enemy->SetActionStep(ENEMY_STEP_RUN);
  return DEFAULT(message, kMotionLost);
}

// Footsteps are handled before _strafe looks at the step, so the frame on which the step changes
// can still sound one.
int CEnemyAnimationBase::RUN(int message, int) {
  if (message == ANIM_MSG_ENTER) StartRun();
  if (message == ANIM_MSG_FRAME) ProcessRun();
  return _strafe(message, kMotionRun, ENEMY_STEP_RUN);
}

// Common body of the three running states. It turns the enemy toward its target at its limited
// speed and ends as soon as the action step is no longer the one the state stands for; otherwise
// DEFAULT plays the motion.
int CEnemyAnimationBase::_strafe(int message, int motion, int step) {
  if (message == ANIM_MSG_FRAME) {
    _ea_enemy->TurnToTarget(0);
    if (_ea_enemy->GetActionStep() != step) return ANIM_RET_END;
  }
  return DEFAULT(message, motion);
}

// The sideways runs go straight to _strafe and, unlike RUN, request no footsteps.
int CEnemyAnimationBase::RUNR(int message, int) { return _strafe(message, kMotionRunR, ENEMY_STEP_RUNR); }
int CEnemyAnimationBase::RUNL(int message, int) { return _strafe(message, kMotionRunL, ENEMY_STEP_RUNL); }

// Looks for the ground on each frame and hands over to the landing animation itself instead of
// going through the action step. The fall has no fixed length, so the end of its motion is
// answered with KEEP.
int CEnemyAnimationBase::FALL_DOWN(int message, int) {
  if (message == ANIM_MSG_FRAME && _ea_enemy->CheckLand()) {
    RequestAnimationUseList(ANIM_ID_LANDING);
    return ANIM_RET_END;
  }
  if (message == ANIM_MSG_MOTION_END) return ANIM_RET_KEEP;
  return DEFAULT(message, kMotionFall);
}

int CEnemyAnimationBase::LANDING(int message, int) {
  if (message == ANIM_MSG_ENTER) SoundRequestEnemy(109, _ea_enemy, 0);
  if (message == ANIM_MSG_LEAVE) _ea_enemy->SetActionStep(ENEMY_STEP_NORMAL);
  return DEFAULT(message, kMotionLanding);
}

// The guard lasts as long as the action step says so; the end of the motion does not end it.
int CEnemyAnimationBase::DEFEND(int message, int) {
  if (message == ANIM_MSG_FRAME && _ea_enemy->GetActionStep() != ENEMY_STEP_DEFEND) return ANIM_RET_END;
  if (message == ANIM_MSG_MOTION_END) return ANIM_RET_KEEP;
  return DEFAULT(message, kMotionGuard);
}

int CEnemyAnimationBase::AVOID(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ea_avoidDamage = 0;
      e->SetAvoid(1);
      *e->GetRotation() = *e->GetRotationToPlayer();
      RequestMotion(Rd(0, 1) == 1 ? kMotionAvoid1 : kMotionAvoid0);
      break;
    case ANIM_MSG_FRAME:
      // Damage is allowed again from mark 0 on; the flag keeps this to one call per avoid.
      if (!_ea_avoidDamage && ReachedMark(0)) {
        e->SetDamageOk(1);
        _ea_avoidDamage = 1;
      }
      break;
    case ANIM_MSG_LEAVE:
      e->SetAvoid(0);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- damage reactions ----

int CEnemyAnimationBase::KNOCK_BACK(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The mask keeps the index within the four entries: side 1, a blow from behind, plays motion
      // 27.
      RequestMotion(kKnockBackMotion[e->GetDamageCross() & 3]);
      e->SetDamageOk(0);
      break;
    case ANIM_MSG_FRAME:
      // Blows are let through again from frame 15. The leave case does the same for a reaction
      // that is cut off earlier.
      if (GetAnimationCount() >= kDamageOffFrames) e->SetDamageOk(1);
      break;
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// On motion end, param is the id of the motion that has just finished, which lets one state run
// through flying, wall and landing motions.
int CEnemyAnimationBase::KNOCK_FLY(int message, int param) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionKnockFly);
      e->SetDamageOk(0);
      break;
    case ANIM_MSG_FRAME:
      // Only the flying motion may change to the wall motion, so the request is not repeated while
      // the enemy stays against the wall.
      if (GetMotionId() == kMotionKnockFly &&
          CheckTuchBehindGroundState(e->GetGroundState(), e->GetRotation(), kBehindAngle))
        RequestMotion(kMotionKnockFlyWall);
      if (GetAnimationCount() >= kDamageOffFrames) e->SetDamageOk(1);
      break;
    case ANIM_MSG_MOTION_END:
      if (e->CheckLand()) {
        // Only motion 28 is followed by the landing motion 29. When 29 itself ends, or the wall
        // motion 30 ends on the ground, the state is finished.
        if (param != kMotionKnockFly) return ANIM_RET_CONTINUE;
        RequestMotion(kMotionKnockFlyLanding);
        SoundRequestEnemy(129, 0.0f, 0);
        return ANIM_RET_KEEP;
      }
      // In the air the enemy waits for the ground as long as gravity pulls it down. With gravity
      // off it might not land at all, so the state is let go.
      return e->GetGravity() ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationBase::PARALYZE(int message, int param) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      // Gravity and both speeds are read before they are overwritten, and leave writes them back.
      // If one paralysis replaces another, the restore must come before the next enter, or the
      // zero speeds would be saved as the normal ones.
      _ea_savedGravity = e->GetGravity();
      e->SetDamageOk(0);
      e->SetGravity(1);
      _ea_savedMotionSpeed = e->GetMotionSpeed();
      _ea_savedLinkSpeed = e->GetLinkSpeed();
      e->SetMotionSpeed(0.0f);
      e->SetLinkSpeed(0.0f);
      _ea_paralyzeEffect = RequestEffect(e, kEffectParalyze);
      e->SetConstantMaterial(ATTACK_ATTRI_BLOW1);
      break;
    case ANIM_MSG_FRAME: {
      // Shakes the body by setting a new scale within 1 percent of full size on each frame; leave
      // resets the scale.
      if (e->GetParalyzeScale()) {
        KdScale* s = e->GetScale();
        s->x = Rdf(0.99f, 1.01f);
        s->y = Rdf(0.99f, 1.01f);
        s->z = Rdf(0.99f, 1.01f);
      }
      // Lowered before the test, so a counter of 1 ends the paralysis on its first frame.
      e->SetParalyzeCounter(e->GetParalyzeCounter() - 1);
      if (e->GetParalyzeCounter() <= 0) {
        e->SetActionStep(ENEMY_STEP_NORMAL);
        return ANIM_RET_END;
      }
      CPlayer* player = GetStagePlayer();
      // Damage is off from the enter case on; it returns early once the player's animation reports
      // that it can change motion.
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) e->SetDamageOk(1);
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->ResetConstantMaterial();
      e->SetDamageOk(1);
      e->SetGravity(_ea_savedGravity);
      e->SetMotionSpeed(_ea_savedMotionSpeed);
      e->SetLinkSpeed(_ea_savedLinkSpeed);
      e->GetScale()->Init();
      StopEffect0(&_ea_paralyzeEffect);
      // On leave, param is the id of the animation that follows. A fresh paralysis keeps the
      // counter already set for it, while anything else clears the remainder.
      if (param != ANIM_ID_PARALYZE) e->SetParalyzeCounter(0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- dying ----

int CEnemyAnimationBase::DEAD_START(int message, int) {
  CEnemyBase* e = _ea_enemy;
  // Still in the air and pulled down. Such a body keeps its map collision so that it can come to
  // rest on the ground.
  const bool fallingDead = !e->CheckLand() && e->GetGravity();
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionDying);
      e->SetVel(0.0f, 0.0f, 0.0f);
      e->SetCollisionDisable(COL_DATA_ALL);
      if (!fallingDead) e->SetDeadCollisionDisable();
      // The flag is not reset here, so entering this state again does not set the fog a second
      // time.
      if (!_ea_deathFog) {
        e->SetFogColor(1);
        e->SetFogColor(128, 0, 0, 0);
        _ea_deathFog = 1;
      }
      break;
    case ANIM_MSG_FRAME:
      // Covers the body that was falling on enter. SetDeadCollisionDisable also turns gravity off,
      // so this condition no longer holds afterwards.
      if (e->CheckLand() && e->GetGravity()) e->SetDeadCollisionDisable();
      break;
    case ANIM_MSG_MOTION_END: {
      // Holds the state while the blend into the dying motion is still running, so that its end is
      // not taken for the end of the death.
      if (e->CheckNowMotionLink()) return ANIM_RET_KEEP;
      // Decides whether the body may go on to DEAD. A normal death by BLOW1 or BLOW2 is held for
      // as long as the stage's CheckBeKilledRemove answers no; an enemy marked as be-killed waits
      // for GetBeKilledDead instead.
      if (!e->GetBeKilled()) {
        CStageChara* chara = GetStageCharaBase();
        const u8 killed = e->GetAttackKilled();
        if (chara && !chara->CheckBeKilledRemove() && (killed == ATTACK_ATTRI_BLOW1 || killed == ATTACK_ATTRI_BLOW2))
          return ANIM_RET_KEEP;
      } else if (!e->GetBeKilledDead()) {
        return ANIM_RET_KEEP;
      }
      e->SetActionStep(ENEMY_STEP_DEAD);
      return ANIM_RET_CONTINUE;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationBase::DEAD(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER: {
      // Read before RequestMotion replaces the current row. Sounds 135 and 136 start only if the
      // death motion has a different first mark from the motion before it.
      const u16 before = GetMotion()->mark[0];
      RequestMotion(e->GetDeadMotionId());
      RequestEffect(e, static_cast<u32>(e->GetDeadEffectId()));
      SoundRequestEnemy(134, e, 0);
      if (GetMotion()->mark[0] != before) {
        e->RequestSound(135, 3);
        e->RequestSound(136, 4);
      }
      SoundRequestDeadVoice(e->PerformanceInt(EPF_VOICE_KIND), e->GetDistanceToPlayer(), e->GetBeKilled());
      break;
    }
    case ANIM_MSG_FRAME: {
      // Slot 3 holds the sound started on enter; it is cut at the first mark if it is still
      // playing.
      if (ReachedMark(0) && e->GetSoundNowPlay(3)) e->StopSound(3);
      const f32 f = GetFrameMotion();
      const SMotionData* row = GetMotion();
      // Compares for equality, unlike ReachedMark, so the sound falls on the marked frame alone
      // and needs no flag. A mark of 0 is unused.
      if ((row->mark[1] != 0 && f == GetMotionDataFrame(1)) || (row->mark[2] != 0 && f == GetMotionDataFrame(2)))
        SoundRequestEnemy(138, e, 0);
      break;
    }
    case ANIM_MSG_MOTION_END:
      e->SetBeKilledRealDead();
      // A be-killed enemy stays in its last pose until GetBeKilledDeadReal answers yes; others
      // move on at once.
      return e->GetBeKilled() && !e->GetBeKilledDeadReal() ? ANIM_RET_KEEP : ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_DEAD_WAIT);
      e->StopSound(3);
      e->StopSound(4);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationBase::DEAD_WAIT(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      // Without a fade the enemy goes straight to the killed step and the state is refused, so no
      // material is changed.
      if (!e->GetDeadWaitFade()) {
        e->SetActionStep(ENEMY_STEP_KILLED);
        return ANIM_RET_REFUSE;
      }
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(e->GetCharacterKind() == 3 ? 5 : 3);
      break;
    case ANIM_MSG_FRAME: {
      // The unclamped value is kept for the end test, because the stored shadow alpha stops at
      // zero and would not show the crossing.
      const f32 a = e->GetShadowAlpha() - kDeadFade;
      e->SetShadowAlpha(std::max(a, 0.0f));
      e->SetConstantMaterialColorA(e->GetShadowAlpha());
      if (a < 0.0f) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_KILLED); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEnemyAnimationBase::ESCAPE(int message, int) {
  CEnemyBase* e = _ea_enemy;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionEscape);
      e->SetLockOk(0);
      e->SetHitOk(0);
      e->SetCollisionDisable(COL_DATA_ALL);
      _callEscapeSoundStart();
      break;
    case ANIM_MSG_FRAME: {
      // The fade waits for mark 0 of the escape motion. A dummy motion cannot be relied on to
      // reach a mark, so it fades at once.
      if (!e->CheckNowMotionDummy() && !ReachedMark(0)) break;
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      const f32 a = e->GetShadowAlpha() - kEscapeFade;
      e->SetShadowAlpha(std::max(a, 0.0f));
      KdScale* s = e->GetScale();
      s->x = std::max(s->x - kEscapeStretch, 0.0f);
      s->y += kEscapeStretch;
      s->z = std::max(s->z - kEscapeStretch, 0.0f);
      e->SetConstantMaterialColorA(e->GetShadowAlpha());
      // From full alpha this takes about ten frames, by which time a scale of 1, 1, 1 has become
      // roughly 0, 2, 0.
      if (a <= 0.0f) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    // Leaving removes the enemy for whatever reason the state ends, not only after a finished
    // fade.
    case ANIM_MSG_LEAVE: e->Kill(); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}
