// The blinking fighter: its data overrides, the dodges on the player's shot and slashes, the
// periodic choice, the one-frame moves, the blinking dodge, the two attacks, the appearance, the
// paralysis shiver and the death.
#include "game/enemies/ec211.h"

#include <cstring>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_reaction.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

namespace {

// Peculiarity words.
enum : int {
  // The last digit of the chance names is the index Main passes on: 0 for range state 0, 1 for any
  // other. The hit words carry the attack's number instead.
  kPecRun0 = 0,
  kPecAttack00_0 = 1,
  kPecAttack01_0 = 2,
  kPecStrafe0 = 3,
  kPecBack0 = 4,
  kPecSide0 = 5,
  kPecRun1 = 6,
  kPecBackIdle1 = 7,  // the back-step and the idle chance of index 1
  kPecStrafe1 = 8,
  kPecAttack00_1 = 9,
  kPecHitStart01 = 15,
  kPecHitEnd01 = 16,
  kPecHitStart00 = 17,
  kPecHitEnd00 = 18,
};

constexpr f32 kMoveSpeed = 0.15f;
constexpr s32 kLife = 5000;
constexpr f32 kGravityDrag = 600.0f;
constexpr f32 kScale = 0.7f;
constexpr f32 kShiverLow = 0.69f;
constexpr f32 kShiverHigh = 0.71f;
constexpr f32 kRange0Distance = 25.0f;
constexpr s32 kRange0Angle = 500;
constexpr f32 kAimDrop = 4.0f;
constexpr int kSlashDodgeChance = 120;  // 1 in 121

constexpr int kMoveRow = 0;
constexpr int kAppearRow = 2;
constexpr int kAppearSound = 437;
constexpr int kDodgeSound = 200;
constexpr u32 kDeadEffect = 1211920;
constexpr u32 kDeadCharaEffect = 1000920;

// The dodges by kind (0 back, 1 right, 2 left): the move in units of moveSpeed.
struct Dodge {
  f32 x, z;
};
// These are per-frame moves, scaled by the speed. At 0.15 a back step moves 0.6 a frame and about
// 9 units over its 15 frames, a side step 0.75 a frame and about 15 over 20.
constexpr Dodge kDodges[3] = {{0.0f, -4.0f}, {5.0f, 0.0f}, {-5.0f, 0.0f}};
constexpr s32 kBackStepFrames = 15;
constexpr s32 kSideStepFrames = 20;

// The attacks: ATTACK00 uses window and power row 1, ATTACK01 window and power row 0.
struct Attack {
  int row;
  u32 effect;
  int sound, secondSound;
  int window;  // index of hitStart/hitEnd, power row and collision slot
};
constexpr Attack kAttacks[2] = {{15, 1211310, 440, 20509, 1}, {14, 1211300, 451, 20508, 0}};

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_HIT, COL_DATA_WEAK},
    {5, COL_KIND_BODY, COL_DATA_BODY},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {7, COL_KIND_ATTACK, COL_DATA_ATTACK1},
};

// Writes one four-byte value, float or integer, into the record. A missing record or a field that
// would pass its end is skipped: with size 16, offset 12 fits and 13 does not.
void WriteRecord(u8* record, u32 size, u32 offset, const void* value) {
  if (record && offset + 4 <= size) std::memcpy(record + offset, value, 4);
}

}  // namespace

// ---- CEc211 ----

CEc211::CEc211(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc211Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  _ec_moveSpeed = kMoveSpeed;
  SetGravity(1);
  SetDrag(0);
  SetAirResist(0);
  SetLife(kLife);
  _ob_gravityFactor = kGravityDrag;
  _ob_dragFactor = kGravityDrag;
  // PARALYZE shakes the scale around this same value and restores it, so the two must stay equal.
  _ob_scale.x = kScale;
  _ob_scale.y = kScale;
  _ob_scale.z = kScale;
  // The enemy's own copy of the record: the package keeps its values.
  WriteRecord(GetPerformance(), GetPerformanceSize(), EPF_RANGE_DISTANCE, &kRange0Distance);
  WriteRecord(GetPerformance(), GetPerformanceSize(), EPF_RANGE_ANGLE, &kRange0Angle);
  auto p = [this](int w) { return EnemyPeculiarityInt(this, w); };
  auto f = [this](int w) { return EnemyPeculiarityFloat(this, w); };
  // Slots go by window, not by attack number: slot 0 serves ATTACK01 and slot 1 ATTACK00, matching
  // the window field in kAttacks.
  _ec_hitStart[0] = f(kPecHitStart01);
  _ec_hitStart[1] = f(kPecHitStart00);
  _ec_hitEnd[0] = f(kPecHitEnd01);
  _ec_hitEnd[1] = f(kPecHitEnd00);
  const s32 attack0[2] = {p(kPecAttack00_0), p(kPecAttack00_1)};
  const s32 attack1[2] = {p(kPecAttack01_0), 0};
  const s32 run[2] = {p(kPecRun0), p(kPecRun1)};
  const s32 side[2] = {p(kPecSide0), 0};
  // Word 7 serves twice, as the back step and as the idle chance of index 1, so changing it shifts
  // both. Side steps have no word for index 1 and hold 0, which SetActionStepAvoid takes as never.
  const s32 back[2] = {p(kPecBack0), p(kPecBackIdle1)};
  const s32 idle[2] = {0, p(kPecBackIdle1)};
  const s32 strafe[2] = {p(kPecStrafe0), p(kPecStrafe1)};
  for (int i = 0; i < 2; ++i) {
    _ec_attack0Chance[i] = attack0[i];
    _ec_attack1Chance[i] = attack1[i];
    _ec_runChance[i] = run[i];
    _ec_sideStepChance[i] = side[i];
    _ec_backStepChance[i] = back[i];
    _ec_idleChance[i] = idle[i];
    _ec_strafeChance[i] = strafe[i];
  }
  _em_paralyzeScale = 0;
}

void CEc211::Main() {
  // The index is read before the base update, while the dodge test below reads the range state
  // after it.
  const int index = GetRangeState() != 0 ? 1 : 0;
  _ec_frames.Before(GetAnimation());
  CEnemyBase::Main();
  const EnemyActionStep step = GetActionStep();
  CPlayer* player = GetStagePlayer();
  // The dodge on a shot needs all of this at once: the fighter standing or running, not in range
  // 1, both facing each other, and the player having just fired at this enemy. It sets the step
  // alone and leaves the avoid mode as it was.
  if (player && (step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_RUN) && GetRangeState() != 1 &&
      AngleToCross(GetRotationToPlayerDiff()->y) == ANGLE_CROSS_FRONT &&
      AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT && player->GetJustShot() &&
      player->GetTarget() == this)
    SetActionStep(ENEMY_STEP_AVOID);
  // While the player slashes, this draw is made every frame, and the return skips the periodic
  // choice below.
  if (player && player->GetNowSlash()) {
    SetActionStepRd(kSlashDodgeChance, ENEMY_STEP_AVOID, 1);
    return;
  }
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    // A new choice is made only from standing or moving, so attacks and dodges run to their end.
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_RUN:
    case ENEMY_STEP_RUNR:
    case ENEMY_STEP_RUNL: Ec211SetActionStep(index); break;
    default: break;
  }
}

void CEc211::MainOut() {
  CEnemyBase::MainOut();
  *GetVelocity() = KdVector{0.0f, 0.0f, 0.0f, 0.0f};
}

void CEc211::AddVectorEC(f32 x, f32 y, f32 z) { EnemySetOwnFrameVelocity(this, x, y, z); }

// With 1 the yaw turns towards the target by no more than the turn speed. With any other value it
// snaps to the player at once, and if no aim is found the yaw stays. Only yaw changes, and it is
// wrapped afterwards.
void CEc211::TurnPlayer(int gradual) {
  KdRotation* r = GetRotation();
  if (gradual == 1) {
    r->y += AngleCalculateDifference(GetTargetRotation()->y, r->y, PerformanceInt(EPF_TURN_SPEED));
  } else {
    KdRotation to;
    if (EnemyAimAtPlayer(&to, GetPosition(), kAimDrop)) r->y = to.y;
  }
  r->y = EnemyWrapAngle(r->y);
}

void CEc211::SetActionStepAvoid(int chance, EnemyActionStep step, int mode) {
  // A chance of n succeeds once in n + 1 draws, so 9 means 1 in 10. Zero needs its own test,
  // because Rd(0, 0) would succeed every time.
  if (chance == 0 || Rd(0, chance) != 0) return;
  SetActionStep(step);
  _ec_avoidMode = mode;
}

// The draws are independent and run in this order, so a later success can replace the step set by
// an earlier one. Reordering the lines therefore changes how often each action happens, even with
// the same chances.
void CEc211::Ec211SetActionStep(int index) {
  SetActionStepRd(_ec_runChance[index], ENEMY_STEP_RUN, 1);
  SetActionStepRd(_ec_idleChance[index], ENEMY_STEP_NORMAL, 1);
  SetActionStepRd(_ec_strafeChance[index], ENEMY_STEP_RUNL, 1);
  SetActionStepRd(_ec_strafeChance[index], ENEMY_STEP_RUNR, 1);
  SetActionStepRd(_ec_attack0Chance[index], ENEMY_STEP_ATTACK00, 1);
  SetActionStepRd(_ec_attack1Chance[index], EnemyActionStep{ENEMY_STEP_ATTACK00 + 1}, 1);
  SetActionStepAvoid(_ec_backStepChance[index], ENEMY_STEP_AVOID, 1);
  SetActionStepAvoid(_ec_sideStepChance[index], ENEMY_STEP_AVOID, 0);
}

// ---- CEc211Animation ----

CEc211Animation::CEc211Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc211*>(enemy)) {}

// Standing, running and both strafes share this code and one motion; they differ in the velocity
// asked for. The enter message starts the motion, and turning and moving happen on frame messages.
int CEc211Animation::_move(int message, EnemyActionStep own, f32 x, f32 z) {
  CEc211* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) RequestMotion(kMoveRow);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  e->TurnPlayer(1);
  if (x != 0.0f || z != 0.0f) e->AddVectorEC(x, 0.0f, z);
  // A step chosen by Main does not cut the motion short. It is noticed two frames before the
  // motion's end, so the change comes at the end of a cycle.
  if (e->FrameReached(e->GetFrameMotionMax() - 2.0f) && e->GetActionStep() != own) return ANIM_RET_END;
  return ANIM_RET_CONTINUE;
}

int CEc211Animation::IDLE(int m, int) { return _move(m, ENEMY_STEP_NORMAL, 0.0f, 0.0f); }
int CEc211Animation::RUN(int m, int) { return _move(m, ENEMY_STEP_RUN, 0.0f, _ec_owner->GetdSpeed()); }
int CEc211Animation::RUNR(int m, int) { return _move(m, ENEMY_STEP_RUNR, _ec_owner->GetdSpeed() / 2.0f, 0.0f); }
int CEc211Animation::RUNL(int m, int) { return _move(m, ENEMY_STEP_RUNL, -_ec_owner->GetdSpeed() / 2.0f, 0.0f); }

int CEc211Animation::AVOID(int message, int) {
  CEc211* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMoveRow);
      wSoundRequest(kDodgeSound, e->GetDistanceToPlayer());
      // Mode 1 steps back for 15 frames; any other mode picks right or left at random for 20.
      if (e->GetAvoidMode() == 1) {
        _ec_dodgeKind = 0;
        _ec_dodgeFrames = kBackStepFrames;
      } else {
        _ec_dodgeKind = Rd(1, 2);
        _ec_dodgeFrames = kSideStepFrames;
      }
      break;
    case ANIM_MSG_FRAME: {
      // The yaw snaps to the player on every frame and the move is relative to it, so a side step
      // bends around the player.
      e->TurnPlayer(0);
      const Dodge& d = kDodges[_ec_dodgeKind];
      e->AddVectorEC(d.x * e->GetdSpeed(), 0.0f, d.z * e->GetdSpeed());
      // The body is drawn on odd counts only, which makes the blink. The side step ends on count
      // 20, a hidden frame, so leaving has to switch drawing back on.
      e->SetDraw(e->GetActionStepCount() & 1);
      if (e->GetActionStepCount() == _ec_dodgeFrames) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_LEAVE:
      e->SetDraw(1);
      // A dodge leads straight into ATTACK00 as a counter.
      e->SetActionStep(ENEMY_STEP_ATTACK00);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Both attacks run here, told apart by their row in kAttacks. The attack collisions are on for the
// whole motion, but hits are tested only inside the window, and leaving switches them off however
// the attack ended.
int CEc211Animation::_attack(int message, int which) {
  CEc211* e = _ec_owner;
  const Attack& a = kAttacks[which];
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(a.row);
      CreateEffectP(e, a.effect);
      wSoundRequest(a.sound, e->GetDistanceToPlayer());
      wSoundRequest(a.secondSound, e->GetDistanceToPlayer());
      e->SetCollisionEnableAttack();
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      // The start is excluded and the end included: a window of 10 to 14 tests for hits after
      // frame 10 and up to 14.
      if (f > static_cast<f32>(e->GetAtStartFrame(a.window)) && f <= static_cast<f32>(e->GetAtEndFrame(a.window)))
        e->CheckHitToPlayer(a.window, a.window, nullptr, nullptr);
      break;
    }
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    case ANIM_MSG_LEAVE: e->SetCollisionDisableAttack(); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc211Animation::ATTACK00(int m, int) { return _attack(m, 0); }
int CEc211Animation::ATTACK01(int m, int) { return _attack(m, 1); }

int CEc211Animation::APPEAR(int message, int) {
  CEc211* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      RequestMotion(kAppearRow);
      wSoundRequest(kAppearSound, e->GetDistanceToPlayer());
      EnemyFadeInStart(e);
      break;
    case ANIM_MSG_FRAME: EnemyFadeInStep(e); break;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_RUN);
      e->SetDraw(1);
      // Locking on and hitting are enabled on leaving, once the fade is over.
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc211Animation::PARALYZE(int message, int param) {
  CEc211* e = _ec_owner;
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  KdScale* s = e->GetScale();
  if (message == ANIM_MSG_FRAME) {
    // Each axis gets its own random scale within 0.01 of 0.7. The base runs first, so its result
    // does not overwrite the shiver.
    s->x = Rdf(kShiverLow, kShiverHigh);
    s->y = Rdf(kShiverLow, kShiverHigh);
    s->z = Rdf(kShiverLow, kShiverHigh);
  }
  if (message == ANIM_MSG_LEAVE) {
    // Without this the body would keep the last random scale after the paralysis.
    s->x = kScale;
    s->y = kScale;
    s->z = kScale;
  }
  return answer;
}

int CEc211Animation::DEAD(int message, int param) {
  CEc211* e = _ec_owner;
  const int answer = CEnemyAnimationBase::DEAD(message, param);
  if (message == ANIM_MSG_ENTER) {
    CreateEffect(kDeadEffect, nullptr, e->GetPosition(), nullptr, nullptr);
    RequestEffect(e, kDeadCharaEffect);
  }
  return answer;
}

// ---- creator entry ----

TlTask* CreateEc211(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc211>(a); }
