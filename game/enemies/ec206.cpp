// The guarded jumper: its guard parts, the choices and reactions of each frame, the floor and wall
// probes with the two jumpers, the hit checks against the player and the other characters, and its
// animation states.
#include "game/enemies/ec206.h"

#include <cmath>
#include <cstdlib>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

// Runs one enemy in two halves. CEc206 picks an action step from the player's distance, the facing
// and rolls weighted by its performance record; CEc206Animation plays that step as a state, times
// its sounds and hits by motion frame, and mostly picks the following step on leaving. The
// CEc206sub guard parts poll their owner for an on/off switch and report a deflected blow back as
// damage type 1, which the guard state may answer with a counter. The root movement stored at each
// motion update lets the hole probe take a step back.
std::array<SSoundData, EC206_SOUND_NUM> _Ec206SoundData = {{
    {20200, 127, 0, 0, 0},
    {20201, 127, 0, 0, 0},
    {20210, 127, 0, 0, 0},
    {20211, 127, 0, 0, 0},
    {20212, 127, 0, 0, 0},
}};

namespace {

// Performance record words.
enum : int {
  // Indices into the record. Most are read through Word as integers, but the near and middle
  // limits, kWHoleDepth, kWHitsOthers, kWKnockBackGuard and kWLongGap are read through WordFloat,
  // so a new reader has to use the matching accessor.
  kWNear = 13,
  kWMiddle = 14,
  kWDeadVoice = 19,
  kWGuardShot = 20,
  kWGuardSlash = 21,
  kWCounter = 22,
  kWReactAttack = 23,
  kWLost = 24,
  kWTauntWait = 25,
  kWTaunt = 26,
  kWGuardFrames = 27,
  kWStopRun = 28,
  kWCounterStrike = 29,
  kWJumps = 30,
  kWHoles = 31,
  kWHolesKnockBack = 32,
  kWNoFarRun = 33,
  kWDecisionFrames = 34,
  kWAttackNear = 35,
  kWCombo = 36,
  kWStrikeNear = 37,
  kWIdleNear = 38,
  kWGuardNear = 39,
  kWRun = 42,
  kWRunFirst = 43,
  kWIdleMiddle = 44,
  kWGuardFar = 45,
  kWIdleFar = 46,
  kWComboSlam = 47,
  kWOneGuard = 48,
  kWIdleWait = 49,
  kWHoleDepth = 50,
  kWHitsOthers = 51,
  kWKnockBackGuard = 52,
  kWLongGap = 69,
};

enum : int { kSoundStep = 0, kSoundJump = 1, kSoundStrike = 2, kSoundCombo = 3, kSoundSlam = 4 };

constexpr int kTauntSecondFrames = 60;
constexpr s16 kHoleBarFrames = 181;
constexpr s16 kStuckFrames = 61;
constexpr f32 kProbeRaise = 5.0f;
// Measured from the raised probe: 5 up and 30 down reaches 25 below the enemy's own height.
constexpr f32 kJumperDepth = -30.0f;
constexpr f32 kWalkAhead = 7.0f;
constexpr f32 kRunDistanceToJump = 10.0f;
// The first node gets a guard part in any case; the second is skipped when the record's kWOneGuard
// is not 0.
constexpr int kGuardNodes[EC206_GUARD_PARTS] = {2, 33};
constexpr s16 kGuardShapeFirst = 10;
// Largest yaw off the player at which the turning run may stop: the wide limit applies in near
// range, the narrow one farther out.
constexpr int kBearingNear = 5461;
constexpr int kBearingFar = 910;
constexpr int kTurnLostChance = 30;
constexpr int kDecisionTurnChance = 50;
constexpr int kHopChance = 50;

// Motions.
enum : int {
  kMotionIdle = 0,
  kMotionLost = 1,
  kMotionAppear = 2,
  kMotionRun = 4,
  kMotionJump = 10,
  kMotionLanding = 11,
  kMotionStrike = 14,
  kMotionCombo = 15,
  kMotionSlam = 16,
  kMotionGuard = 23,
  kMotionRun2 = 36,
  kMotionTaunt = 37,
};
// Knock-back motion by the blow's side and the push it walks the enemy along.
struct KnockBack {
  int motion;
  f32 x, z;
};
// Indexed by GetDamageCross() & 3, so the order of the rows matters. The four motions differ,
// which lets KNOCK_BACK find its row again from the motion id.
constexpr KnockBack kKnockBacks[4] = {{24, 0, -kWalkAhead}, {27, 0, kWalkAhead}, {25, kWalkAhead, 0}, {26, -kWalkAhead, 0}};

// Enemy sounds of the shared table.
enum : int {
  kEnemyJump = 5,
  kEnemyBlow = 110,
  kEnemyAppear = 144,
  kEnemyEscape = 108,
  kEnemyDead = 134,
  kEnemyDeadHold = 135,
  kEnemyStrike = 158,
  kEnemyCombo = 159,
  kEnemyLand = 160,
};
// Player sounds of a deflected blow by attack attribute 1, 2 and 4.
struct Deflect {
  u8 attribute;
  int sound;
};
constexpr Deflect kDeflects[] = {{ATTACK_ATTRI_BLOW1, 122}, {ATTACK_ATTRI_BLOW2, 128}, {ATTACK_ATTRI_BLOW4, 125}};

constexpr u32 kEffectAppear = 1000020;
constexpr u32 kEffectStrike = 1000300;
constexpr u32 kEffectCombo = 1000310;
constexpr u32 kEffectSlam = 1000320;
constexpr u32 kEffectHit = 1206301;
constexpr s32 kDeadEffectBase = 1000920;
constexpr u32 kDeadEffect = 1206920;
constexpr u32 kDeadEffectOther = 1206921;
constexpr int kDeadMotionHeavy = 31;
constexpr int kAppearSteps = 58;
constexpr int kShakeStep = 16384;
constexpr int kCounterFrames = 21;
constexpr int kSlamPower = 4;
constexpr int kSlamSlot = 3;
constexpr KdPoint kSlamPoint{0, 0, 20, 1};
constexpr KdPoint kComboEndPoint{0, 0, 30, 1};

// Swing sound frames (times the motion base speed): strike 0 to 2, slam 3 to 5, combo 6 to 10;
// a 0 ends a run.
constexpr f32 kSwingFrames[] = {33, 62, 0, 13, 100, 130, 15, 67, 124, 161, 0};
// The slam's end and the combo's start are the same index, because the slam run has no closing 0
// and is stopped by its end index alone.
constexpr int kSwingStrike = 0, kSwingSlam = 3, kSwingSlamEnd = 6, kSwingCombo = 6, kSwingComboEnd = 11;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_HIT, COL_DATA_WEAK},     {6, COL_KIND_BODY, COL_DATA_BODY},
    {7, COL_KIND_ATTACK, COL_DATA_ATTACK1}, {8, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {9, COL_KIND_ATTACK, COL_DATA_ATTACK3},
};

// A wall probe: the direction (x, z) in the enemy's frame.
struct WallProbe {
  f32 x, z;
};
// Entry 0 looks 12 straight ahead; 1 and 2 look 10 ahead and 10 to either side. CheckWallMove's
// dir selects the entry.
constexpr WallProbe kWallProbes[3] = {{0, 12}, {10, 10}, {-10, 10}};

int Front(int yaw) { return AngleToCross(yaw) == ANGLE_CROSS_FRONT; }

void EnemySound(CEc206* e, int n) { SoundRequestEnemy(n, e, 0); }

void Shake(s16 frames, f32 amplitude) { camMngRequestSwingV(frames, amplitude, kShakeStep); }

}  // namespace

// ---- CEc206sub ----

CEc206sub::CEc206sub(CEc206* owner, s8 index, const KdPoint* position, const KdRotation* rotation,
                     TlMultiModelData* data)
    : CObjectBase(owner, position, rotation, data), _es_owner(owner), _es_index(index) {
  SetModel(-1);
  SetTexture(-1);
  SetMotion(-1);
  SetGravity(0);
  SetAddVel(0);
  SetAddVelMotion(0);
  SetCollision(0);
  // Takes the owner's id, so a check that goes by object id, such as CollisionCallHitObject, sees
  // the part and its owner as the same kind.
  _ob_objectId = owner->GetObjectId();
  // Part 0 takes shape 10 of the model data and part 1 shape 11. Without model data a null shape
  // is passed on.
  CreateCollision(data ? data->GetExtData(static_cast<s16>(kGuardShapeFirst + index)) : nullptr, COL_KIND_HIT,
                  COL_DATA_WEAK);
  ActionCollisionCreated();
  // Off until the owner turns the part on at its appearance.
  SetCollisionDisable(COL_DATA_ALL);
}

// Polls the owner's switch instead of being called by it, so a change made through SetSubColOkAll
// takes effect at the part's next Main.
void CEc206sub::Main() {
  CObjectBase::Main();
  const s8 on = _es_owner->GetSubColOk(_es_index);
  // Both latches are one-way: a part goes on once and off once. Setting the owner's switch to 1
  // again after a switch-off does not bring the collision back.
  if (on == 1 && !_es_enabledDone) {
    SetCollisionEnable(COL_DATA_ALL);
    _es_enabledDone = 1;
  }
  // Switching off only counts once the part was on: a part still off from its creation would
  // otherwise spend its one switch at once and keep deflecting after the owner's death.
  if (on == 0 && _es_enabledDone && !_es_disabledDone) {
    SetCollisionDisable(COL_DATA_ALL);
    _es_disabledDone = 1;
  }
}

// Follows the matrix the owner stored for this part, not the part's own position, so the shape is
// as current as the owner's last SetSubTaskMatrix.
void CEc206sub::UpdateCollisionPosition() {
  scolSetColPosition2(GetCollisionLink(COL_DATA_WEAK), GetObject(), _es_owner->GetSubTaskMatrix(_es_index));
}

// Answers a blow on the guard with the flick state and a sound chosen by the blow's attribute. A
// blow without power data, or with an attribute not in kDeflects, makes no sound but still counts
// as deflected.
int CEc206sub::CollisionCallDamage(SCollisionData* data) {
  data->Damage(this, 1, HIT_STATE_FLICK);
  if (data->power) {
    for (const Deflect& d : kDeflects) {
      if (d.attribute == data->power->attribute) SoundRequestPlayer(d.sound, _es_owner->GetDistanceToPlayer(), 0);
    }
  }
  // DEFEND looks for this value when it decides on a counter.
  _es_owner->SetDamageType(1);
  return 1;
}

// ---- CEc206 ----

CEc206::CEc206(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc206Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 1);
  SetKnockFly(0);
  const bool jumps = Word(kWJumps) != 0;
  const bool holes = Word(kWHoles) != 0;
  // 6 without jumping, 5 for a jumper that ignores holes, 4.25 for a jumper that minds them.
  _ob_radius = !jumps ? 6.0f : (holes ? 4.25f : 5.0f);
  SetCallInit();
  SetWaitInit();
  SetHallInit();
  // Has to follow SetHallInit, which also starts the ban on running after a hole. Decide picks a
  // run only while this flag is set.
  _ec_hallFlag = 1;
  // Starts at the limit Main compares with, so a new enemy is not held back by a count from 0.
  _ec_decisionCounter = Word(kWDecisionFrames);
  _ec_stuck = 0;
  SetSubTaskInit(kGuardNodes[0], data);
  if (Word(kWOneGuard) == 0) SetSubTaskInit(kGuardNodes[1], data);
  _ec_rootPrev.Init();
  _ec_rootMoved.Init();
}

// The parts keep a bare pointer to this object and read it in their Main, so they are killed
// together with it.
CEc206::~CEc206() {
  for (int i = 0; i < _ec_subCount; ++i) _ec_sub[i]->Kill();
}

// Fills the slot's node, matrix and switch before creating the part, since the part reads them by
// its index. The count goes up last, so the first call makes part 0 and the second part 1.
void CEc206::SetSubTaskInit(int node, TlMultiModelData* data) {
  const int i = _ec_subCount;
  _ec_subNode[i] = node;
  KdMatrixUnit(_ec_subMatrix[i]);
  GetNodeConverted(_ec_subMatrix[i], node);
  _ec_subEnabled[i] = 0;
  _ec_sub[i] = new CEc206sub(this, static_cast<s8>(i), GetPosition(), GetRotation(), data);
  ++_ec_subCount;
}

void CEc206::SetSubTaskMatrix() {
  for (int i = 0; i < _ec_subCount; ++i) GetNodeConverted(_ec_subMatrix[i], _ec_subNode[i]);
}

void CEc206::SetSubColOkAll(s8 on) {
  for (int i = 0; i < _ec_subCount; ++i) _ec_subEnabled[i] = on;
}

void CEc206::PlaySound(int k) { SoundRequestEnemy(&_Ec206SoundData[k], this, 0); }

int CEc206::FrameReached(f32 value) const { return _ec_frames.Reached(GetAnimation(), value); }

// Lets the base class update first, then lets reactions to the player replace a standing, turning
// or running step, and takes a planned decision only if the step is still normal after that.
// Attacks, guards and jumps already under way are left alone.
void CEc206::Main() {
  // Comes before the base update, because FrameReached answers from what this object noted.
  _ec_frames.Before(GetAnimation());
  CEnemyBase::Main();
  CPlayer* player = GetStagePlayer();
  const EnemyActionStep step = GetActionStep();
  const bool moving =
      step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_IDLE2 || step == ENEMY_STEP_RUN || step == ENEMY_STEP_RUN2;
  if (moving) {
    if (!CheckLand()) {
      // Having lost the ground, a small hop that comes down in the jump state.
      SetActionStepJump(1.5f, 0.3f, 0.0f);
    } else if (player && Front(GetRotationToPlayerDiff()->y)) {
      const int range = CheckRange();
      if (Front(GetRotationFromPlayerDiff()->y)) {
        // A shot can raise the guard at any range; a slash, stab or guard break does so only in
        // near range. Both need the enemy and the player to face each other.
        const bool guard = (player->GetJustShot() && Rd2(Word(kWGuardShot))) ||
                           (range < 2 && Rd2(Word(kWGuardSlash)) &&
                            (player->GetJustSlash() || player->GetJustStab() || player->GetJustGuardBreak()));
        if (guard) SetActionStep(ENEMY_STEP_DEFEND);
        // Checked after the guard, so when both rolls succeed the attack replaces the guard just
        // chosen.
        if (Rd2(Word(kWReactAttack)) && range < 3) {
          s8 type = -1;
          if (player->GetJustJump()) type = 1;
          // Overrides the jump answer above: a player in near range who lands or ends a dash draws
          // the strike (0), while a jump within middle range draws the slam (1).
          if ((player->GetJustLanding() || player->GetJustDashEnd()) && range < 2) type = 0;
          if (type >= 0 && CheckPAttackHigh()) SetActionStepAttack(type);
        }
      }
      // Comes last, so a jump found here replaces a guard or attack chosen above. Closer than 10
      // the enemy does not look for jumps.
      if (Word(kWJumps) != 0 && GetDistanceToPlayer() >= kRunDistanceToJump) ProcessJump();
    }
  }
  // The step is read again rather than reusing the copy from the top: a reaction may have changed
  // it, and then no decision may follow in the same frame.
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_NORMAL:
      if (CheckLand() && !_ec_waitFlag && _ec_decisionCounter >= Word(kWDecisionFrames)) Decide();
      break;
    default: break;
  }
  // Refreshes the guard matrices after the update, so the parts follow this frame's pose.
  SetSubTaskMatrix();
}

// Makes one planned choice. The rolls are independent and run in order, so a later success
// replaces an earlier one: in near range a successful attack roll followed by a successful guard
// roll ends in the guard, and a successful idle roll cancels both.
void CEc206::Decide() {
  if (!Front(GetRotationToPlayerDiff()->y)) {
    if (Rd2(kDecisionTurnChance)) SetActionStep(ENEMY_STEP_IDLE2);
  } else {
    switch (CheckRange()) {
      case 1:
        if (Rd2(Word(kWAttackNear)) && CheckPAttackHigh()) SetActionStepAttack(Rd2(Word(kWStrikeNear)) ? 0 : 1);
        if (Rd2(Word(kWGuardNear))) SetActionStep(ENEMY_STEP_DEFEND);
        if (Rd2(Word(kWIdleNear))) SetActionStep(ENEMY_STEP_NORMAL);
        break;
      case 2:
        // No run is chosen while the ban after a hole lasts. The second roll splits between the
        // two runs.
        if (_ec_hallFlag && Rd2(Word(kWRun)))
          SetActionStep(Rd2(Word(kWRunFirst)) ? ENEMY_STEP_RUN : ENEMY_STEP_RUN2);
        if (Rd2(Word(kWIdleMiddle))) SetActionStep(ENEMY_STEP_NORMAL);
        break;
      default:
        if (Rd2(Word(kWGuardFar))) SetActionStep(ENEMY_STEP_DEFEND);
        // From far range only the plain run is possible, and a record with kWNoFarRun set rules
        // that out too.
        if (_ec_hallFlag && Word(kWNoFarRun) == 0 && Rd2(Word(kWRun))) SetActionStep(ENEMY_STEP_RUN);
        if (Rd2(Word(kWIdleFar))) SetActionStep(ENEMY_STEP_NORMAL);
        break;
    }
  }
  // Rolled last, so a taunt can replace whatever was picked above once its waiting time is over.
  if (_ec_callFlag && Rd2(Word(kWTaunt))) SetActionStep(ENEMY_STEP_TAUNT);
  _ec_decisionCounter = 0;
  // Ending on the normal step, by an idle roll or because nothing succeeded, starts the idle wait,
  // which holds back the next decision in addition to the decision counter.
  if (GetActionStep() == ENEMY_STEP_NORMAL) {
    _ec_waitFlag = 1;
    _ec_waitCounter = 0;
  }
}

// Advances the four timers that Main and Decide read. Each stops at its limit instead of counting
// on, so none can overflow while the enemy stays idle.
void CEc206::MainOut() {
  CEnemyBase::MainOut();
  if (!_ec_callFlag) {
    // The comparison is strict: with a record value of 2 and a count from 0, the count climbs to
    // 121 and the flag is set on the 122nd call.
    if (_ec_callCounter > Word(kWTauntWait) * kTauntSecondFrames) {
      _ec_callFlag = 1;
    } else {
      ++_ec_callCounter;
    }
  }
  if (_ec_decisionCounter < Word(kWDecisionFrames)) ++_ec_decisionCounter;
  if (_ec_waitFlag) {
    if (_ec_waitCounter > Word(kWIdleWait)) {
      _ec_waitFlag = 0;
    } else {
      ++_ec_waitCounter;
    }
  }
  if (!_ec_hallFlag) {
    // From 0 the count reaches 181 after 181 calls, and the next call allows running again.
    if (_ec_hallCounter >= kHoleBarFrames) {
      _ec_hallFlag = 1;
    } else {
      ++_ec_hallCounter;
    }
  }
}

// Accepts collisions of any type but 2 outright. For type 2 it accepts only the two listed enemy
// kinds, and only there is the pointer cast, so a type 2 caller must pass a CObjectBase.
int CEc206::CollisionCallHitObject(void* other, unsigned int type) {
  if (type != 2) return 1;
  const u32 id = static_cast<u32>(static_cast<CObjectBase*>(other)->GetObjectId());
  return id == EC206_OBJECT_ID || id == EC207_OBJECT_ID ? 1 : 0;
}

// Halfway between nodes 24 and 23, raised by 2 and moved 2 along the facing. Node heights of 8 and
// 12 give 10 + 2 = 12.
void CEc206::GetHitPosition(KdPoint* out) {
  KdPoint a, b;
  GetNodeConverted(&a, 24);
  GetNodeConverted(&b, 23);
  KdVector ahead;
  uxRotateFloatZByAngleY(&ahead, 2.0f, GetRotation()->y);
  out->x = (a.x + b.x) * 0.5f + ahead.x;
  out->y = (a.y + b.y) * 0.5f + 2.0f;
  out->z = (a.z + b.z) * 0.5f + ahead.z;
  out->w = 1.0f;
}

// Keeps the base class's answer as the damage type, the same field a guard part sets to 1.
int CEc206::Damage(KdPoint* at, SPowerData* power) {
  const int answer = CEnemyBase::Damage(at, power);
  _ec_damageType = static_cast<s8>(answer);
  return answer;
}

// Three motions, the heavy death (31) among them, take the shadow's centre from another pair of
// nodes.
void CEc206::DrawShadow() {
  const int m = GetMotionId();
  if (m == 31 || m == 33 || m == 34) {
    DrawShadowCenterOfNode(0, 24, 0);
  } else {
    DrawShadowCenterOfNode(7, 11, 0);
  }
}

// After the base class's own work, stores how far the motion's root moved since the last call,
// scaled and turned into world axes. CheckHallWalk subtracts this to undo a step, so the scales
// here have to match the movement really applied.
void CEc206::CalculateMotionMoved(KdRotation* rotation, int zxy) {
  CEnemyBase::CalculateMotionMoved(rotation, zxy);
  const VdMotion* motion = GetObject()->GetMotion();
  // With no motion both values are reset, so a step from an earlier motion cannot be taken back
  // later.
  if (!motion) {
    _ec_rootPrev.Init();
    _ec_rootMoved.Init();
    return;
  }
  alignas(16) f32 local[16];
  KdMatrixUnit(local);
  motion->GetLocalMatrix(local, GetFrameMotion(), 0);
  KdVector t;
  KdMatrixGetTranslate(&t, local);
  // At the start of a motion or loop the previous root is reset; otherwise the leap from the last
  // frame back to the first would count as movement.
  if (GetFrameMotion() <= 0.5f) _ec_rootPrev.Init();
  const f32 s = GetMotionMovedScale() * GetMotionMovedBaseScale();
  const KdVector d{(t.x - _ec_rootPrev.x) * s, (t.y - _ec_rootPrev.y) * s, (t.z - _ec_rootPrev.z) * s, 0.0f};
  const KdRotation* r = rotation ? rotation : GetRotation();
  KdVector w;
  if (zxy) {
    MatrixApplyVectorZXY(&w, r, &d);
  } else {
    MatrixApplyVector(&w, r, &d);
  }
  _ec_rootMoved = KdPoint{w.x, w.y, w.z, 1.0f};
  _ec_rootPrev = KdPoint{t.x, t.y, t.z, 1.0f};
}

// Gives 1 for near, 2 for middle and 3 for far, both limits included. With limits 20 and 50, a
// distance of 20 gives 1, 50 gives 2 and 51 gives 3.
int CEc206::CheckRange() {
  const f32 d = GetTargetDistance();
  if (d <= WordFloat(kWNear)) return 1;
  if (d <= WordFloat(kWMiddle)) return 2;
  return 3;
}

// Tells whether the player is at a height worth attacking. For an enemy at 10 with height 20, a
// player standing at 31 is too high, and one whose hit position is at 4 is too low, since 10 is
// more than 4 + 5. No player gives 0.
int CEc206::CheckPAttackHigh() {
  CPlayer* player = GetStagePlayer();
  if (!player) return 0;
  if (GetPosition()->y + GetCollisionHeight() < player->GetPosition()->y) return 0;
  KdPoint hit;
  player->GetHitPosition(&hit);
  return GetPosition()->y <= hit.y + 5.0f ? 1 : 0;
}

void CEc206::SetActionStepAttack(s8 type) {
  _ec_attackType = type;
  SetActionStep(ENEMY_STEP_ATTACK00);
}

// The vector is not a plain direction: y is the upward and z the forward speed at take-off, while
// x holds a second forward push that JUMP adds at the motion's mark 0.
void CEc206::SetActionStepJump(f32 up, f32 forward, f32 push) {
  _ec_jump = KdVector{push, up, forward, 0.0f};
  SetActionStep(ENEMY_STEP_JUMP);
}

void CEc206::ProcessJump() {
  if (Word(kWJumps) == 0) return;
  if (Word(kWHoles) != 0) {
    PCheckJumpHall();
  } else {
    PCheckJumpOnly();
  }
}

// Looks for a drop at an offset from the enemy and answers 1 only if no wall is in the way and no
// floor is found within depth. Depth is negative and counts from the raised point: y 10 with depth
// -60 searches down to 50 below the enemy. A 0 therefore means either floor or a blocking wall.
int CEc206::CheckHall(f32 x, f32 y, f32 z, f32 depth) {
  const KdVector local{x, y, z, 0.0f};
  KdVector turned;
  MatrixApplyVector(&turned, GetRotation(), &local);
  const KdPoint* at = GetPosition();
  const KdPoint probe{at->x + turned.x, at->y + turned.y, at->z + turned.z, 1.0f};
  const KdPoint start{at->x, at->y + y, at->z, 1.0f};
  // The wall test runs along the world vector, whatever the facing.
  const KdVector wall{x, 0.0f, z, 0.0f};
  if (scolGetWall(&_ec_probe, &wall, &start)) return 0;
  const KdVector down{0.0f, depth, 0.0f, 0.0f};
  if (scolGetFloorWall(&_ec_probe, &down, &probe)) return 0;
  return 1;
}

// Stops the enemy at an edge by undoing the last root movement in x and z; height is untouched.
// Call it at most once per step, since a second call would subtract the same movement again.
// Records that ignore holes get 0 and walk on.
int CEc206::CheckHallWalk(f32 x, f32 z) {
  if (Word(kWHoles) == 0) return 0;
  const f32 depth = Word(kWJumps) != 0 ? kJumperDepth : WordFloat(kWHoleDepth);
  if (!CheckHall(x, kProbeRaise, z, depth)) return 0;
  GetPosition()->x -= _ec_rootMoved.x;
  GetPosition()->z -= _ec_rootMoved.z;
  return 1;
}

// Tests for a wall at height h along one of the three probes, turned with the facing. A dir
// outside 0 to 2 counts as no wall.
int CEc206::CheckWallMove(f32 h, int dir) {
  if (dir < 0 || dir > 2) return 0;
  const KdVector local{kWallProbes[dir].x, h, kWallProbes[dir].z, 0.0f};
  KdVector v;
  MatrixApplyVector(&v, GetRotation(), &local);
  const KdPoint start{GetPosition()->x, GetPosition()->y + h, GetPosition()->z, 1.0f};
  return scolGetWall(&_ec_probe, &v, &start) ? 1 : 0;
}

void CEc206::PCheckJumpHall() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  const f32 ey = GetPosition()->y;
  const f32 py = player->GetPosition()->y;
  // Holds when the player is at most 3 below and at most 45 above the enemy. Enemy at 0 and player
  // at 50, or at -4, goes to the shorter jump at the end.
  if (ey <= py + 3.0f && std::fabs(ey - py) <= 45.0f) {
    // Wall at 8 but clear at 20 means a ledge that can be jumped. The probe then starts 25 up and
    // searches down to 5, so the jump needs something to land on at the top.
    if (CheckWallMove(8, 0) && !CheckWallMove(20, 0)) {
      if (!CheckHall(0, 25, 10, -20)) SetActionStepJump(3, 1, 1);
      return;
    }
    // The same idea for a lower ledge: the probe searches from 10 down to the enemy's own height,
    // and the jump is weaker.
    if (CheckWallMove(3, 0) && !CheckWallMove(20, 0)) {
      if (!CheckHall(0, 10, 10, -10)) SetActionStepJump(2, 1, 1);
      return;
    }
    if (CheckWallMove(8, 0) && CheckWallMove(8, 1) && CheckWallMove(8, 2)) return;
    // From here on the jump is for crossing a gap, so solid ground right ahead means there is
    // nothing to jump.
    if (!CheckHall(0, 10, 10, -60)) return;
    // The word is a float cut to an integer, so 0.5 counts as off. With it on, the far side is
    // sought 50 ahead and the jump is the strongest one.
    if (static_cast<int>(WordFloat(kWLongGap)) != 0) {
      if (!CheckHall(0, 35, 50, -60)) SetActionStepJump(4, 2.5f, 2);
      return;
    }
    // Still open 35 ahead: the gap is too wide for this enemy, so it stays.
    if (CheckHall(0, 35, 35, -60)) return;
    // A player more than 5 higher or more than 40 away gets the higher jump; otherwise the flatter
    // one does.
    if (ey < py - 5.0f || GetDistanceToPlayer() > 40.0f) {
      SetActionStepJump(4, 1.9f, 1.6f);
    } else {
      SetActionStepJump(3, 1.8f, 1.6f);
    }
    return;
  }
  // Used when the player is well below or very far above. It needs a drop 10 ahead and no drop 30
  // ahead, then makes a low, long jump.
  if (CheckWallMove(3, 0) && CheckWallMove(2.5f, 1) && CheckWallMove(2.5f, 2)) return;
  if (!CheckHall(0, 10, 10, -60)) return;
  if (CheckHall(0, 10, 30, -50)) return;
  SetActionStepJump(2, 2, 1.65f);
}

// Jumps at walls without looking for holes. With a wall ahead, a player at least 3 lower, or 3 to
// 30.5 higher, gives a chance to hop; otherwise, or when that roll fails, the call counts towards
// being stuck. Starting from 0, 61 such calls fill the count and the next one jumps regardless. An
// open way ahead clears it.
void CEc206::PCheckJumpOnly() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  if (!CheckWallMove(2, 0)) {
    _ec_stuck = 0;
    return;
  }
  const f32 above = player->GetPosition()->y - GetPosition()->y;
  if (above >= 3.0f && above <= 30.5f && Rd2(kHopChance)) {
    SetActionStepJump(3, 0.8f, 0.8f);
  } else if (above <= -3.0f && Rd2(kHopChance)) {
    SetActionStepJump(3, 0.8f, 0.8f);
  } else if (_ec_stuck >= kStuckFrames) {
    SetActionStepJump(3, 0.8f, 0.8f);
    _ec_stuck = 0;
  } else {
    ++_ec_stuck;
  }
}

// After an attack aimed at something other than the player, may send the enemy into the lost step.
// On 1 the step is already set, so the caller must not choose another.
int CEc206::ATTACK_PROCESS_END() {
  CObjectBase* target = GetAttackTarget();
  if (target && target != GetStagePlayer() && Rd2(Word(kWLost))) {
    SetActionStep(ENEMY_STEP_LOST);
    return 1;
  }
  return 0;
}

// Places attack shape slot, either by matrix or by point and facing, and tests it with the chosen
// power row. When matrix is null, at must be valid; otherwise at is not used. Answers 0 if the
// slot has no shape, or if others are asked for and the record does not allow hitting them.
int CEc206::Hit(bool others, const KdPoint* at, const f32* matrix, int power, int slot) {
  if (others && static_cast<int>(WordFloat(kWHitsOthers)) == 0) return 0;
  ColLinkData* link = GetCollisionAttackData(slot);
  if (!link) return 0;
  if (matrix) {
    scolSetColPosition2(link, GetObject(), matrix);
  } else {
    scolSetColPosition(link, GetObject(), at, GetRotation(), 1);
  }
  SCollisionData record;
  record.Init(this, GetPosition(), GetPowerData(power));
  if (others) return scolAttackNonDamageMe(link, &record, EC206_OBJECT_ID, EC207_OBJECT_ID, 0);
  return scolZapPlayer(link, &record);
}

namespace {
// Turns an offset by the enemy's rotation and adds its position, so {0, 0, 20} lies 20 ahead
// whichever way it faces.
KdPoint InEnemyFrame(CObjectBase* e, const KdPoint* local) {
  KdVector turned;
  const KdVector v{local->x, local->y, local->z, 0.0f};
  MatrixApplyVector(&turned, e->GetRotation(), &v);
  const KdPoint* at = e->GetPosition();
  return {at->x + turned.x, at->y + turned.y, at->z + turned.z, 1.0f};
}
}  // namespace

int CEc206::CheckHitToPlayer2(int power, int slot) { return Hit(false, GetPosition(), nullptr, power, slot); }
int CEc206::CheckHitToEnemy2(int power, int slot) { return Hit(true, GetPosition(), nullptr, power, slot); }

int CEc206::CheckHitToPlayerS(int node, int power, int slot) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, node);
  return Hit(false, nullptr, m, power, slot);
}

int CEc206::CheckHitToEnemyS(int node, int power, int slot) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, node);
  return Hit(true, nullptr, m, power, slot);
}

int CEc206::CheckHitToPlayerS2(const KdPoint* local, int power, int slot) {
  const KdPoint at = InEnemyFrame(this, local);
  return Hit(false, &at, nullptr, power, slot);
}

int CEc206::CheckHitToEnemyS2(const KdPoint* local, int power, int slot) {
  const KdPoint at = InEnemyFrame(this, local);
  return Hit(true, &at, nullptr, power, slot);
}

// Places the hit effect at the player's hit position but with the attacker's rotation, so it is
// aligned with the blow.
void CEc206::SetAttackEffect() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  KdPoint at;
  player->GetHitPosition(&at);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixTranslate(m, &at);
  KdMatrixRotate(m, GetRotation());
  RequestEffectStay(kEffectHit, m);
}

// The base class's id serves only as a selector: its standard value maps to one effect of this
// enemy, any other value to the second.
s32 CEc206::GetDeadEffectId() const {
  return static_cast<s32>(CEnemyBase::GetDeadEffectId() == kDeadEffectBase ? kDeadEffect : kDeadEffectOther);
}

// ---- CEc206Animation ----

CEc206Animation::CEc206Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc206*>(enemy)) {}

void CEc206Animation::SoundRequestRun(int, int) { _ec_owner->PlaySound(kSoundStep); }

// Answers 1 the first time reached is true and 0 afterwards, until the flag is cleared. States
// share the _ec_flag slots with different meanings, so a state must clear the ones it uses on
// entering.
int CEc206Animation::Once(s8* flag, bool reached) {
  if (*flag || !reached) return 0;
  *flag = 1;
  return 1;
}

// Tests one frame before the motion's length, so the end of a loop is noticed before it wraps.
bool CEc206Animation::_cycleEnd() const {
  return _ec_owner->FrameReached(_ec_owner->GetFrameMotionMax() - 1.0f) != 0;
}

// Plays at most one swing per call, with slot 8 counting those already played. For the strike that
// means frames 33 and 62, then the 0 at index 2 ends it. The attack must clear slot 8 on entering,
// or the count would start partway through the run.
void CEc206Animation::_swingSounds(int first, int last) {
  s8& at = _ec_flag[8];
  const int i = first + at;
  if (i >= last || kSwingFrames[i] == 0.0f) return;
  if (GetFrameMotion() < CalculateMotionFrame(kSwingFrames[i])) return;
  _ec_owner->PlaySound(kSoundStep);
  ++at;
}

// Hits the player at most once per window, because hit latches the first success. Other characters
// are tested on every call, whether or not the player was hit.
void CEc206Animation::_window(s8* hit, int power, int slot, bool effect) {
  if (!*hit && _ec_owner->CheckHitToPlayer2(power, slot)) {
    *hit = 1;
    if (effect) _ec_owner->SetAttackEffect();
  }
  _ec_owner->CheckHitToEnemy2(power, slot);
}

// Strikes (0) in near range if the roll succeeds, and slams (1) otherwise. Beyond near range the
// roll is not made.
void CEc206Animation::_counterAttack() {
  const int range = _ec_owner->CheckRange();
  const s8 type = range < 2 && Rd2(_ec_owner->Word(kWCounterStrike)) ? 0 : 1;
  _ec_owner->SetActionStepAttack(type);
}

int CEc206Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) {
    RequestMotionDifference(kMotionIdle);
    _ec_owner->SetDecisionInit();
  }
  // Has no ending of its own: it lasts until something else, such as CEc206::Main, changes the
  // step.
  if (message == ANIM_MSG_FRAME && _ec_owner->GetActionStep() != ENEMY_STEP_NORMAL) return ANIM_RET_END;
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::IDLE2(int message, int) {
  CEc206* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    _ec_flag[0] = 0;
    RequestMotionDifference(kMotionRun);
    e->SetDecisionInit();
    StartRun();
  }
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  ProcessRun();
  // Follows ProcessRun and comes before the turn, so the edge is probed with the facing the step
  // was made in.
  e->CheckHallWalk(0, kWalkAhead);
  e->TurnToTarget(0);
  if (_cycleEnd()) {
    const int yaw = e->GetRotationToPlayerDiff()->y;
    const int range = e->CheckRange();
    // Judged once per motion cycle: still facing away may lead to the lost step, and facing
    // closely enough ends the turn. In between, the enemy keeps running and turning.
    if (!Front(yaw)) {
      if (Rd2(kTurnLostChance)) e->SetActionStep(ENEMY_STEP_LOST);
    } else if (range < 2 ? std::abs(yaw) <= kBearingNear : std::abs(yaw) <= kBearingFar) {
      e->SetActionStep(ENEMY_STEP_NORMAL);
    }
  }
  return e->GetActionStep() != ENEMY_STEP_IDLE2 ? ANIM_RET_END : ANIM_RET_CONTINUE;
}

int CEc206Animation::_run(int message, int motion, EnemyActionStep step, bool run2) {
  CEc206* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    _ec_flag[0] = 0;
    RequestMotionDifference(motion);
    StartRun();
  }
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  ProcessRun();
  // Overwritten each frame, so only a hole still ahead on the cycle's last frame counts below.
  _ec_flag[0] = static_cast<s8>(e->CheckHallWalk(0, kWalkAhead));
  e->TurnToTarget(0);
  if (_cycleEnd()) {
    const int range = e->CheckRange();
    const int stopChance = e->Word(kWStopRun);
    // The second run holds only in middle range. The plain run stops when near, stops when far if
    // kWNoFarRun is set, and otherwise goes on until the stop roll succeeds.
    if (run2) {
      if (range != 2 || Rd2(stopChance)) e->SetActionStep(ENEMY_STEP_NORMAL);
    } else if (range < 2) {
      e->SetActionStep(ENEMY_STEP_NORMAL);
    } else if (range == 2 || e->Word(kWNoFarRun) == 0) {
      if (Rd2(stopChance)) e->SetActionStep(ENEMY_STEP_NORMAL);
    } else {
      e->SetActionStep(ENEMY_STEP_NORMAL);
    }
    if (_ec_flag[0]) {
      // Stopped by a hole: no running for a while.
      e->SetHallInit();
      e->SetActionStep(ENEMY_STEP_NORMAL);
    }
  }
  return e->GetActionStep() != step ? ANIM_RET_END : ANIM_RET_CONTINUE;
}

int CEc206Animation::RUN(int message, int) { return _run(message, kMotionRun, ENEMY_STEP_RUN, false); }
int CEc206Animation::RUN2(int message, int) { return _run(message, kMotionRun2, ENEMY_STEP_RUN2, true); }

int CEc206Animation::JUMP(int message, int) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      _ec_flag[0] = 0;
      RequestMotion(kMotionJump);
      EnemySound(e, kEnemyJump);
      const KdVector* j = e->GetJumpVector();
      e->AddVel(0.0f, j->y, j->z);
      break;
    }
    case ANIM_MSG_FRAME:
      // Landing is not tested before mark 0, because early in the motion the enemy may still be on
      // the ground and the jump would end at once.
      if (!ReachedMark(0)) break;
      if (Once(&_ec_flag[0], true)) {
        // The stored x is added along z, as forward speed. A jump of (3, 1.8, 1.6) starts with 3
        // up and 1.8 forward and gains 1.6 more forward here.
        e->AddVel(0.0f, 0.0f, e->GetJumpVector()->x);
        e->PlaySound(kSoundJump);
      }
      if (e->CheckLand()) return ANIM_RET_END;
      break;
    // The motion may run out in mid-air; the state is kept until the ground is found.
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_LANDING); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::LANDING(int message, int) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_flag[0] = 0;
      RequestMotion(kMotionLanding);
      break;
    case ANIM_MSG_FRAME:
      e->CheckHallWalk(0, kWalkAhead);
      if (Once(&_ec_flag[0], ReachedMark(0))) {
        EnemySound(e, kEnemyLand);
        Shake(60, 0.5f);
      }
      break;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::APPEAR(int message, int) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      for (int i = 0; i <= 5; ++i) _ec_flag[i] = 0;
      if (e->GetAppearId() != 0) {
        RequestEffect(e, kEffectAppear, 0);
        EnemySound(e, kEnemyAppear);
      }
      // Collision stays off through the wait, and slot 4 tells the wait from the motion that
      // follows it.
      e->SetCollisionDisable(COL_DATA_ALL);
      break;
    case ANIM_MSG_FRAME: {
      if (!_ec_flag[4]) {
        if (e->GetActionStepCount() >= kAppearSteps) {
          e->SetNextMotionDontLink();
          RequestMotion(kMotionAppear);
          e->SetFrameMotion(0.0f);
          e->SetDraw(1);
          e->SetCollisionEnable(COL_DATA_ALL);
          e->SetCollisionEnableAttack();
          _ec_flag[4] = 1;
        }
        break;
      }
      if (_cycleEnd()) return ANIM_RET_END;
      if (Once(&_ec_flag[0], ReachedMark(0))) {
        EnemySound(e, kEnemyLand);
        Shake(60, 1.0f);
      }
      const f32 f = GetFrameMotion();
      const SMotionData* row = GetMotion();
      // Up to the first mark the blow follows node 2 with the motion's own power. Up to mark 5
      // there is also a blow around the enemy's position, latched separately, so the player can be
      // hit once by each.
      if (f <= GetMotionDataFrame(0)) {
        if (!_ec_flag[1] && e->CheckHitToPlayerS(2, row->power, row->attack)) _ec_flag[1] = 1;
        e->CheckHitToEnemyS(2, row->power, row->attack);
      }
      if (f <= GetMotionDataFrame(5)) {
        if (Once(&_ec_flag[2], true)) EnemySound(e, kEnemyBlow);
        if (!_ec_flag[3] && e->CheckHitToPlayer2(0, 0)) _ec_flag[3] = 1;
        e->CheckHitToEnemy2(0, 0);
      }
      if (Once(&_ec_flag[5], ReachedMark(3))) Shake(60, 0.5f);
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      // Repeated from above, since the state may be left before the motion has started and
      // switched it on.
      e->SetCollisionEnable(COL_DATA_ALL);
      // From here the guard parts begin to deflect, each at its next Main.
      e->SetSubColOkAll(1);
      e->SetLockOk(1);
      e->SetHitOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::ATTACK00(int message, int) {
  CEc206* e = _ec_owner;
  const bool slam = e->GetAttackType() == 1;
  switch (message) {
    case ANIM_MSG_ENTER:
      for (int i = 0; i <= 5; ++i) _ec_flag[i] = 0;
      _ec_flag[8] = 0;
      // The slam hangs without gravity until mark 1, where it comes down.
      if (slam) e->SetGravity(0);
      RequestMotion(slam ? kMotionSlam : kMotionStrike);
      // The handle is kept so that a knock-back, paralysis or death can stop the effect when the
      // attack is cut short.
      _ec_effect = RequestEffect(e, slam ? kEffectSlam : kEffectStrike);
      e->PlaySound(slam ? kSoundSlam : kSoundStrike);
      break;
    case ANIM_MSG_FRAME: {
      e->CheckHallWalk(0, kWalkAhead);
      const f32 f = GetFrameMotion();
      // Turning ends at the first mark, so a player who moves aside after that is no longer
      // followed.
      if (f <= GetMotionDataFrame(0)) e->TurnToTarget(0);
      if (slam) {
        if (Once(&_ec_flag[2], ReachedMark(5))) e->PlaySound(kSoundJump);
        if (Once(&_ec_flag[3], ReachedMark(1))) {
          EnemySound(e, kEnemyLand);
          e->SetGravity(1);
        }
        _swingSounds(kSwingSlam, kSwingSlamEnd);
      } else {
        _swingSounds(kSwingStrike, kSwingSlam);
      }
      const SMotionData* row = GetMotion();
      if (f >= GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) {
        if (!slam && Once(&_ec_flag[0], true)) EnemySound(e, kEnemyStrike);
        _window(&_ec_flag[1], row->power, row->attack, !slam);
      }
      // The slam's second blow lands 20 ahead, between marks 1 and 2. Its latch is separate from
      // the first window's, so both can hit.
      if (slam && f >= GetMotionDataFrame(1) && f <= GetMotionDataFrame(2)) {
        if (Once(&_ec_flag[4], true)) Shake(60, 2.0f);
        if (!_ec_flag[5] && e->CheckHitToPlayerS2(&kSlamPoint, kSlamPower, kSlamSlot)) _ec_flag[5] = 1;
        e->CheckHitToEnemyS2(&kSlamPoint, kSlamPower, kSlamSlot);
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      // Restores gravity even when the slam was broken off before mark 1.
      e->SetGravity(1);
      if (e->ATTACK_PROCESS_END()) break;
      // Only the strike can continue into the combo; a slam goes back to normal.
      if (Front(e->GetRotationToPlayerDiff()->y) && !slam && Rd2(e->Word(kWCombo))) {
        e->SetActionStep(EnemyActionStep{ENEMY_STEP_ATTACK00 + 1});
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::ATTACK01(int message, int) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      for (s8& f : _ec_flag) f = 0;
      RequestMotion(kMotionCombo);
      _ec_effect = RequestEffect(e, kEffectCombo);
      e->PlaySound(kSoundCombo);
      break;
    case ANIM_MSG_FRAME: {
      e->CheckHallWalk(0, kWalkAhead);
      e->TurnToTarget(0);
      // Slot 0 is both the count and the next mark, giving one voice each at marks 0, 1 and 2.
      if (_ec_flag[0] < 3 && ReachedMark(_ec_flag[0])) {
        EnemySound(e, kEnemyCombo);
        ++_ec_flag[0];
      }
      _swingSounds(kSwingCombo, kSwingComboEnd);
      const f32 f = GetFrameMotion();
      const SMotionData* row = GetMotion();
      const f32 m0 = GetMotionDataFrame(0), m1 = GetMotionDataFrame(1), m2 = GetMotionDataFrame(2),
                m3 = GetMotionDataFrame(3);
      // Three windows that share no frame, each with its own latch, so one combo can hit the
      // player three times before the closing blow. The first uses the next power row and attack
      // slot.
      if (f >= m0 && f <= m1) _window(&_ec_flag[1], row->power + 1, row->attack + 1, true);
      if (f > m1 && f <= m2) _window(&_ec_flag[2], row->power, row->attack, true);
      if (f > m2 && f <= m3) _window(&_ec_flag[3], row->power, row->attack, true);
      // The closing blow stays active from mark 3 until the state ends, 30 ahead, and is tested
      // against the player only.
      if (f > m3) {
        if (Once(&_ec_flag[4], true)) Shake(30, 1.0f);
        if (!_ec_flag[5] && e->CheckHitToPlayerS2(&kComboEndPoint, kSlamPower, kSlamSlot)) _ec_flag[5] = 1;
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      if (e->ATTACK_PROCESS_END()) break;
      if (Front(e->GetRotationToPlayerDiff()->y) && Rd2(e->Word(kWComboSlam))) {
        e->SetActionStepAttack(1);
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::DEFEND(int message, int) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_counter = 0;
      _ec_flag[0] = 0;
      _ec_flag[1] = 0;
      // Forgets earlier blows, so a counter can come only from one taken during this guard.
      e->SetDamageTypeInit();
      RequestMotion(kMotionGuard);
      break;
    case ANIM_MSG_FRAME: {
      const bool front = Front(e->GetRotationToPlayerDiff()->y);
      if (front && !_ec_flag[0] && e->GetDamageType() == 1) {
        if (Rd2(e->Word(kWCounter))) _ec_flag[0] = 1;
        _ec_flag[1] = 0;
      }
      // Once a counter is decided the guard is held briefly. The count starts in the deciding
      // frame and ends the state on the 21st.
      if (_ec_flag[0]) {
        if (++_ec_flag[1] >= kCounterFrames) return ANIM_RET_END;
        break;
      }
      // With a record value of 30, the first 30 frames just count. From then on the guard lasts
      // only as long as the enemy is locked on to and faces the player.
      if (_ec_counter < e->Word(kWGuardFrames)) {
        ++_ec_counter;
      } else if (!(e->CheckLocked() && front)) {
        return ANIM_RET_END;
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      if (_ec_flag[0] && e->CheckRange() < 3) {
        _counterAttack();
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      // Restarts the waiting time for a taunt after each guard.
      e->SetCallInit();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::KNOCK_BACK(int message, int) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_flag[0] = 0;
      StopEffect0(&_ec_effect);
      RequestMotion(kKnockBacks[e->GetDamageCross() & 3].motion);
      // No further damage is taken until the player's animation passes CheckChangeMotion below, or
      // the state is left.
      e->SetDamageOk(0);
      StartRun();
      break;
    case ANIM_MSG_FRAME: {
      ProcessRun();
      if (e->Word(kWHolesKnockBack) != 0) {
        // The motion ids differ, so at most one row matches and the step is taken back at most
        // once. The probe looks the way the blow pushes, not ahead.
        for (const KnockBack& k : kKnockBacks) {
          if (k.motion == GetMotionId()) e->CheckHallWalk(k.x, k.z);
        }
      }
      CPlayer* player = GetStagePlayer();
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) {
        // Rolled on each frame that passes the check above, so the chance of breaking into a guard
        // grows with the time spent here.
        if (Rd2(static_cast<int>(e->WordFloat(kWKnockBackGuard)))) {
          _ec_flag[0] = 1;
          return ANIM_RET_END;
        }
        e->SetDamageOk(1);
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      // Needed for the exits that never reached the line above, such as the early end into a
      // guard.
      e->SetDamageOk(1);
      if (_ec_flag[0]) {
        e->SetActionStep(ENEMY_STEP_DEFEND);
      } else if (Front(e->GetRotationToPlayerDiff()->y) && e->CheckRange() < 3) {
        _counterAttack();
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::PARALYZE(int message, int param) {
  if (message == ANIM_MSG_ENTER) StopEffect0(&_ec_effect);
  return CEnemyAnimationBase::PARALYZE(message, param);
}

int CEc206Animation::LOST(int message, int) {
  if (message == ANIM_MSG_ENTER) {
    RequestMotion(kMotionLost);
    StartRun();
  }
  if (message == ANIM_MSG_FRAME) ProcessRun();
  if (message == ANIM_MSG_LEAVE) _ec_owner->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::TAUNT(int message, int) {
  CEc206* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    _ec_flag[0] = 0;
    RequestMotion(kMotionTaunt);
    StartRun();
  }
  if (message == ANIM_MSG_FRAME) {
    if (Once(&_ec_flag[0], ReachedMark(5))) e->PlaySound(kSoundSlam);
    ProcessRun();
  }
  if (message == ANIM_MSG_LEAVE) {
    // Clears the flag that allowed this taunt, so the full waiting time runs again.
    e->SetCallInit();
    e->SetActionStep(ENEMY_STEP_NORMAL);
  }
  return ANIM_RET_CONTINUE;
}

int CEc206Animation::ESCAPE(int message, int param) {
  const int answer = CEnemyAnimationBase::ESCAPE(message, param);
  if (message == ANIM_MSG_ENTER) {
    _ec_flag[0] = 0;
    _ec_flag[1] = 0;
  }
  if (message == ANIM_MSG_FRAME) {
    if (Once(&_ec_flag[0], ReachedMark(0))) EnemySound(_ec_owner, kEnemyAppear);
    if (Once(&_ec_flag[1], ReachedMark(1))) EnemySound(_ec_owner, kEnemyEscape);
  }
  return answer;
}

int CEc206Animation::DEAD_START(int message, int param) {
  if (message == ANIM_MSG_ENTER) {
    // Makes the guard parts switch off for good, so a dying enemy no longer deflects blows.
    _ec_owner->SetSubColOkAll(0);
    StopEffect0(&_ec_effect);
    // Death may interrupt a slam while gravity is off; without this the body could hang in the
    // air.
    _ec_owner->SetGravity(1);
  }
  return CEnemyAnimationBase::DEAD_START(message, param);
}

int CEc206Animation::DEAD(int message, int param) {
  CEc206* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_flag[0] = 0;
      _ec_flag[1] = 0;
      // The next mark to make a thud. It starts at 1 because mark 0 is kept for stopping the held
      // sound.
      _ec_flag[2] = 1;
      if (e->GetDeadMotionId() != kDeadMotionHeavy) RequestEffectDirect(e, static_cast<u32>(e->GetDeadEffectId()));
      RequestMotion(e->GetDeadMotionId());
      EnemySound(e, kEnemyDead);
      // A motion whose mark 0 is 0 has no held sound, and slot 0 then also skips the stop.
      if (GetMotion()->mark[0] != 0) {
        e->RequestSound(kEnemyDeadHold, 3);
        _ec_flag[0] = 1;
      }
      SoundRequestDeadVoice(e->Word(kWDeadVoice), e->GetDistanceToPlayer(), e->GetBeKilled());
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (_ec_flag[0] && ReachedMark(0) && e->GetSoundNowPlay(3)) e->StopSound(3);
      if (!_ec_flag[1] && ReachedMark(_ec_flag[2])) {
        EnemySound(e, kEnemyLand);
        // The heavy death shakes at both thuds, 0.5 then 1.0. Other deaths shake at the first thud
        // only and just sound the second.
        if (e->GetDeadMotionId() == kDeadMotionHeavy) {
          Shake(30, _ec_flag[2] == 1 ? 0.5f : 1.0f);
        } else if (_ec_flag[2] == 1) {
          Shake(30, 1.0f);
        }
        // Mark 2 is the last thud; slot 1 then closes the check.
        if (_ec_flag[2] == 2) {
          _ec_flag[1] = 1;
        } else {
          ++_ec_flag[2];
        }
      }
      return ANIM_RET_CONTINUE;
    // Entering and frames are handled fully above; the remaining messages, leaving included, go to
    // the base class.
    default: return CEnemyAnimationBase::DEAD(message, param);
  }
}

// ---- creator entry ----

TlTask* CreateEc206(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc206>(a); }
