// The agile attacker: its reactions to the player and to walls, the choice in IDLE, the call, wait
// and choice timers, the touch attack of type 2, and its animation states: three appearances, the
// moves with their own stopping rules, the circling strafes, the dodge, the jumps, the three
// attacks with their hit sparks and the death with its thuds.
#include "game/enemies/ec204.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"

// Entry 0 is the call of enemy type 0 and entry 1 that of the other types, as IDLE2 picks them.
std::array<SSoundData, EC204_SOUND_NUM> _Ec204SoundData = {{
    {20101, 127, 0, 0, 0},
    {20100, 127, 0, 0, 0},
}};

namespace {

// Words of the performance record.
enum : int {
  kQNear = 13,  // f32
  kQMiddle = 14,  // f32
  kQVoice = 19,
  kQJumpOnShot = 20,
  kQAvoidOnSlash = 21,
  kQAttackAfterAvoid = 22,
  kQAttackOnLanding = 23,
  kQLost = 24,
  kQCallSeconds = 25,
  kQCall = 26,
  kQWallJump = 27,
  kQTouchOff = 28,
  kQRunStopMiddle = 29,
  kQRunStopFar = 30,
  kQRunLEnd = 31,
  kQNearRunR = 32,
  kQDecisionFrames = 34,
  kQNearAvoid = 35,
  kQNearAttack = 36,
  kQNearSecondAttack = 37,
  kQMiddleAttack = 38,
  kQMiddleLeap = 39,
  kQMiddleMove = 40,
  kQFarMove = 41,
  kQFarIdle = 42,
  kQNearRunL = 43,
  kQMiddleRun = 44,
  kQFarRun = 45,
  kQNearAttackSelect = 46,
  kQMiddleJump = 47,
  kQRunOrStay = 48,
  kQWaitFrames = 49,
  kQJumpPush = 50,  // f32
  kQRunREnd = 54,   // f32
};

enum : int { kRangeNear = 1, kRangeMiddle = 2, kRangeFar = 3 };

// The player's height over the enemy that a blocked enemy jumps at, and below it.
constexpr f32 kAboveMin = 3.0f;
constexpr f32 kAboveMax = 16.5f;
constexpr f32 kBelowMin = 3.0f;
// At 60 frames a second this is about one second of standing blocked.
constexpr s16 kWallFrames = 61;
constexpr int kFramesPerSecond = 60;

// The touch attack: power row and collision slot; the motion rows it skips.
constexpr int kTouchPower = 3;
constexpr int kTouchSlot = 0;
// Rows 14 to 16 are the three attacks, which make their own hit checks, and 31 to 33 take in the
// death motions. In all of these the touch attack must not be added.
constexpr int kNoTouchRows[] = {14, 15, 16, 31, 32, 33};

// Motion rows.
enum : int {
  kIdleRow = 0,
  kRunRow = 4,
  kSideRow0 = 7,
  kSideRow1 = 8,
  kFallRow = 9,
  kJumpRow = 10,
  kAttackRow0 = 14,
  kAvoidRow = 22,
  kDeadRowPlain = 31,
  kDeadRow = 33,
  kCallRow = 36,
  kRun2Row = 37,
  kGeneratorRow = 40,
};

// Sound rows.
enum : int {
  kSoundLeap = 108,
  kSoundLand = 109,
  kSoundShow = 110,
  kSoundDead = 134,
  kSoundDeadLong = 135,
  kSoundDeadTouch = 136,
  kSoundThud = 138,
  kSoundGenerator = 143,
  kSoundEscape = 144,
  kSoundSwing = 145,
  kSoundThrust = 156,
};
constexpr int kDeadSlot = 3;
constexpr int kDeadTouchSlot = 4;

constexpr f32 kFadeStep = 0.03f;
constexpr f32 kGeneratorFadeStep = 0.02f;
constexpr f32 kGeneratorHeight = 8.0f;
constexpr s32 kGeneratorFrames = 30;
constexpr u32 kGeneratorEffect = 1204020;
constexpr s32 kSideYaw = 16384;
constexpr f32 kAvoidLift = 0.6f;
constexpr f32 kFallPush = 0.15f;
constexpr int kRun2Turn = 182;
// 65536 angle units divided by 360 degrees. The turn limits of 182 and 1456 are thus about 1 and 8
// degrees a frame.
constexpr f32 kUnitsPerDegree = 182.04445f;
constexpr s8 kStrafeOffset = 90;

// The attack effects by enemy type and select (0: none).
constexpr u32 kAttackEffect[3][3] = {{0, 0, 0}, {0, 0, 1000310}, {0, 1000310, 1000300}};
constexpr u32 kHitSpark = 1000300;
constexpr int kSparkNode = 11;
constexpr f32 kSparkAhead = 2.0f;
constexpr u32 kDeadEffect = 1000920;

// The circling strafes: the first row, the row after it by side (0, 1), the turn limit a frame
// and the percent word that ends the strafe at a cycle's end (read as f32 when said).
struct Strafe {
  int firstRow;
  int sideRow[2];
  int limit;
  int endWord;
  bool endWordFloat;
};
// The index is the one _strafe is given: 0 for RUNL and 1 for RUNR. The first circles slowly and
// the second turns eight times as fast.
constexpr Strafe kStrafes[2] = {
    {kRun2Row, {kSideRow1, kSideRow0}, 182, kQRunLEnd, false},
    {kRunRow, {39, 38}, 1456, kQRunREnd, true},
};

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_BODY, COL_DATA_BODY},
};

// The motion frame at which a cycle counts as ended: the last frame (frames run from 0 to the
// count less 1) minus 1.
f32 CycleEnd(const CObjectBase* e) { return e->GetFrameMotionMax() - 2.0f; }

}  // namespace

// ---- CEc204 ----

CEc204::CEc204(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait, signed char enemyType)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait), _ec_enemyType(enemyType) {
  SetAnimation(new CEc204Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 0);
  SetCallInit();
  SetWaitInit();
  // The counter starts full, so on its own it does not hold back the first choice. The IDLE state
  // sets it to 0 when entered.
  _ec_decisionCounter = Q(kQDecisionFrames);
  _ec_wallCounter = 0;
}

void CEc204::SetCallInit() {
  _ec_callTimer = 0;
  _ec_callReady = 0;
}

void CEc204::SetWaitInit() {
  _ec_waitCounter = 0;
  _ec_waitActive = 0;
}

// Both limits belong to the nearer range, so a target exactly at the near distance counts as near.
// Whatever is beyond the middle distance is far.
int CEc204::CheckRange() {
  const f32 d = GetTargetDistance();
  if (d <= QF(kQNear)) return kRangeNear;
  if (d <= QF(kQMiddle)) return kRangeMiddle;
  return kRangeFar;
}

// Clears the follow-up attack first, so a caller that wants one must set the flag after this call,
// as _react does. With a wall at its back the enemy has no room for the dodge and jumps instead.
void CEc204::SetActionStepAvoid() {
  _ec_avoidAttack = 0;
  const int wallBehind = CheckBeInWall(GetPosition(), GetRotation(), nullptr, ANGLE_CROSS_BACK);
  SetActionStep(wallBehind ? ENEMY_STEP_JUMP : ENEMY_STEP_AVOID);
}

void CEc204::SetActionStepAttack(signed char select) {
  SetActionStep(ENEMY_STEP_ATTACK00);
  _ec_attackSelect = select;
}

// The point is both input and output: it comes in as an offset in the enemy's own frame and goes
// out as a place in the world. An offset of 2 ahead on an enemy with no rotation becomes the
// node's position with 2 added to z.
void CEc204::AddNodePoint(KdPoint& point, int node) {
  KdPoint at;
  GetNodeConverted(&at, node);
  KdPoint turned;
  MatrixApplyPoint(&turned, GetRotation(), &point);
  point.x = at.x + turned.x;
  point.y = at.y + turned.y;
  point.z = at.z + turned.z;
}

// Runs the base, then the reactions to what the player is doing, then the enemy's own choice, and
// last the touch attack. Reactions need the player in front and a standing or running step, so an
// attack, dodge or jump under way is not broken off by them.
void CEc204::Main() {
  _ec_frames.Before(GetAnimation());
  CEnemyBase::Main();
  const int range = CheckRange();
  const AngleCross front = AngleToCross(GetRotationToPlayerDiff()->y);
  const EnemyActionStep step = GetActionStep();
  if (front == ANGLE_CROSS_FRONT &&
      (step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_RUN || step == ENEMY_STEP_RUN2))
    _react(range);
  // The step is read again because _react may have changed it. An enemy that has just reacted to
  // something then skips its own choice for this frame.
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_NORMAL:
      // A choice needs ground underfoot, no wait running and a full decision counter. MainOut
      // counts both timers, so they go on in the other steps as well.
      if (!CheckLand() || _ec_waitActive || _ec_decisionCounter < Q(kQDecisionFrames)) break;
      _choose(range, front);
      // The call is rolled after the choice by range, so it can be asked for on top of any step
      // chosen there.
      if (_ec_callReady && Rd2(Q(kQCall))) SetActionStep(ENEMY_STEP_IDLE2);
      _ec_decisionCounter = 0;
      // An enemy that chose to stay must also sit out the wait before it may choose again.
      if (GetActionStep() == ENEMY_STEP_NORMAL) {
        _ec_waitActive = 1;
        _ec_waitCounter = 0;
      }
      break;
    default: break;
  }
  ATTACK_NINKEN();
}

// The reactions are tried in a fixed order: shot, blow, wall, then the player's landing or end of
// a dash. None of them ends the method, so a later one may ask for its step after an earlier one
// has. A missing footing comes before them all and returns at once.
void CEc204::_react(int range) {
  if (!CheckLand()) {
    SetActionStep(ENEMY_STEP_FALL_DOWN);
    return;
  }
  CPlayer* player = GetStagePlayer();
  // The first two reactions also need the player to be facing the enemy. The one to a landing or a
  // dash end below does not.
  if (player && AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT) {
    if (player->GetJustShot() && Rd2(Q(kQJumpOnShot))) SetActionStep(ENEMY_STEP_JUMP);
    const bool blow = player->GetJustSlash() || player->GetJustStab() || player->GetJustGuardBreak();
    if (blow && range < kRangeFar && Rd2(Q(kQAvoidOnSlash))) {
      SetActionStepAvoid();
      // Has to follow SetActionStepAvoid, which clears this flag.
      if (Rd2(Q(kQAttackAfterAvoid))) _ec_avoidAttack = 1;
    }
  }
  _jumpAtWall();
  if (player && (player->GetJustLanding() || player->GetJustDashEnd()) && range < kRangeFar &&
      Rd2(Q(kQAttackOnLanding))) {
    const bool near = range == kRangeNear;
    switch (_ec_enemyType) {
      case 2: SetActionStepAttack(near ? 1 : 2); break;
      // Type 1 is the one that draws between two attacks at near range. From middle range it uses
      // attack 0, like type 0, while type 2 uses its attack 2.
      case 1: SetActionStepAttack(near ? static_cast<signed char>(Rd(1, 2)) : 0); break;
      default: SetActionStepAttack(near ? 1 : 0); break;
    }
  }
}

void CEc204::_jumpAtWall() {
  if (!CheckBeInWall(GetPosition(), GetRotation(), nullptr, ANGLE_CROSS_FRONT)) {
    _ec_wallCounter = 0;
    return;
  }
  CPlayer* player = GetStagePlayer();
  // Without a player the difference is 0, which passes neither height test, so just the blocked
  // time can then lead to a jump.
  const f32 above = player ? player->GetPosition()->y - GetPosition()->y : 0.0f;
  bool jumped = false;
  if (above >= kAboveMin && above <= kAboveMax && Rd2(Q(kQWallJump))) {
    SetActionStep(ENEMY_STEP_JUMP);
    jumped = true;
  }
  if (!jumped && above <= -kBelowMin && Rd2(Q(kQWallJump))) {
    SetActionStep(ENEMY_STEP_JUMP);
    jumped = true;
  }
  if (jumped) return;
  // Counts the blocked frames in a row, and a call with no wall ahead sets the count back to 0. On
  // the 61st the enemy jumps whatever the player's height, so it does not stay at a wall when the
  // height rolls fail or do not apply.
  if (_ec_wallCounter < kWallFrames) ++_ec_wallCounter;
  if (_ec_wallCounter == kWallFrames) {
    SetActionStep(ENEMY_STEP_JUMP);
    _ec_wallCounter = 0;
  }
}

// The rolls are mostly independent, and each success asks for a step after those before it. Near
// and in front, for example, an enemy may ask for a dodge, then pass the attack roll but fail its
// select roll, and so ask for NORMAL last. The order of the lines is thus part of the behaviour.
void CEc204::_choose(int range, AngleCross front) {
  const auto runOr2 = [this](int word) { SetActionStep(Rd2(Q(word)) ? ENEMY_STEP_RUN : ENEMY_STEP_RUN2); };
  switch (range) {
    case kRangeNear:
      if (front == ANGLE_CROSS_FRONT && Rd2(Q(kQNearAvoid))) SetActionStepAvoid();
      if (front != ANGLE_CROSS_BACK) {
        if (Rd2(Q(kQNearAttack))) {
          if (Rd2(Q(kQNearAttackSelect))) {
            SetActionStepAttack(1);
          } else {
            SetActionStep(ENEMY_STEP_NORMAL);
          }
        }
        if (_ec_enemyType == 1 && Rd2(Q(kQNearSecondAttack))) SetActionStepAttack(2);
      } else if (Rd2(Q(kQRunOrStay))) {
        SetActionStep(ENEMY_STEP_RUN);
      }
      break;
    case kRangeMiddle:
      if (Rd2(Q(kQMiddleAttack))) SetActionStepAttack(0);
      // A success here gives a jump only towards a player in front. When the jump fails, type 2
      // uses its attack 2 and the other types do nothing.
      if (Rd2(Q(kQMiddleLeap))) {
        if (Rd2(Q(kQMiddleJump)) && front == ANGLE_CROSS_FRONT) {
          SetActionStep(ENEMY_STEP_JUMP);
        } else if (_ec_enemyType == 2) {
          SetActionStepAttack(2);
        }
      }
      if (Rd2(Q(kQMiddleMove))) {
        if (Rd2(Q(kQRunOrStay))) {
          runOr2(kQMiddleRun);
        } else {
          SetActionStep(ENEMY_STEP_NORMAL);
        }
      }
      // The two strafes are rolled last at middle range, so they may follow an attack or move
      // already asked for. They need the player in front.
      if (front == ANGLE_CROSS_FRONT) {
        if (Rd2(Q(kQNearRunL))) SetActionStep(ENEMY_STEP_RUNL);
        if (Rd2(Q(kQNearRunR))) SetActionStep(ENEMY_STEP_RUNR);
      }
      break;
    default:
      if (Rd2(Q(kQFarMove))) runOr2(kQFarRun);
      if (Rd2(Q(kQFarIdle))) SetActionStep(ENEMY_STEP_NORMAL);
      break;
  }
}

void CEc204::MainOut() {
  CEnemyBase::MainOut();
  // The count must exceed the limit: a word of 10 seconds gives 600, and the call is ready on
  // frame 601. It then stays ready, and the timer stands still, until SetCallInit.
  if (!_ec_callReady && ++_ec_callTimer > Q(kQCallSeconds) * kFramesPerSecond) _ec_callReady = 1;
  if (_ec_decisionCounter < Q(kQDecisionFrames)) ++_ec_decisionCounter;
  if (_ec_waitActive && ++_ec_waitCounter > Q(kQWaitFrames)) _ec_waitActive = 0;
}

// Lets type 2 hurt by mere contact, outside its attack and death motions. The word works in
// reverse, so 0 leaves the touch attack on. Main calls this at its end whatever the step, and a
// far target is not checked at all.
void CEc204::ATTACK_NINKEN() {
  if (_ec_enemyType != 2 || Q(kQTouchOff) != 0) return;
  const int row = GetAnimation()->GetMotionId();
  for (int r : kNoTouchRows) {
    if (row == r) return;
  }
  if (CheckRange() < kRangeFar) CheckHitToPlayer(kTouchPower, kTouchSlot, nullptr, nullptr);
}

// ---- CEc204Animation ----

CEc204Animation::CEc204Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc204*>(enemy)) {
  KdMatrixUnit(_ec_generatorMatrix);
}

// The generator effect was given a pointer to a matrix inside this object, so it has to be stopped
// before that memory goes.
CEc204Animation::~CEc204Animation() { StopEffect0(&_ec_generatorEffect); }

void CEc204Animation::_sound(int row) { SoundRequestEnemy(row, _ec_owner, 0); }

// The immediate turn takes the target's yaw as it stands. The other adds at most the limit and
// wraps the sum: from 0 towards 1000 with a limit of 182 it reaches 182 this frame.
void CEc204Animation::TurnToTarget(int limit, int immediate) {
  KdRotation* r = _ec_owner->GetRotation();
  const s32 to = _ec_owner->GetTargetRotation()->y;
  if (immediate) {
    r->y = to;
    return;
  }
  r->y = EnemyWrapAngle(r->y + AngleCalculateDifference(to, r->y, limit));
}

// ---- appearances ----

void CEc204Animation::APPEAR_MATERIAL_INIT() { EnemyFadeInStart(_ec_owner); }

int CEc204Animation::APPEAR_MATERIAL_PROCESS(float step) { return EnemyFadeInStep(_ec_owner, step); }

void CEc204Animation::APPEAR_MATERIAL_END() {
  _ec_owner->SetConstantMaterial(0);
  _ec_owner->SetConstantMaterialColorA(1.0f);
}

// Rebuilds the matrix that the generator effect follows, from the generator's point and the
// environment's current matrix with the camera's rotation ignored. It is called every frame of the
// appearance to keep the matrix up to date. The pushes and pops come in pairs so that the
// environment is left as found, and without an environment the matrix holds the bare translation.
void CEc204Animation::APPEAR_SUB() {
  KdMatrixUnit(_ec_generatorMatrix);
  KdMatrixTranslate(_ec_generatorMatrix, &_ec_generatorPoint);
  VdEnv* env = VdEnvGet();
  if (!env) return;
  env->PushAttribute();
  env->PushMatrix();
  env->SetIgnoreCameraRotate();
  if (const f32* current = env->GetCurrentMatrix()) KdMatrixMul(_ec_generatorMatrix, current, nullptr);
  env->PopMatrix();
  env->PopAttribute();
}

// The common end of the run-in and generator appearances. Lock and hit come on here, after the
// fade, so the enemy cannot be locked on to or hit before it is fully shown.
void CEc204Animation::_appeared(EnemyActionStep next) {
  CEc204* e = _ec_owner;
  APPEAR_MATERIAL_END();
  e->SetActionStep(next);
  e->SetCollisionEnable(COL_DATA_ALL);
  e->SetLockOk(1);
  e->SetHitOk(1);
}

// Chooses the appearance anew for every message, so the enemy's type decides who receives ENTER,
// FRAME and LEAVE alike. Type 1 also looks at its appear id, and type 0 comes out of the
// generator.
int CEc204Animation::APPEAR(int message, int param) {
  CEc204* e = _ec_owner;
  switch (e->GetEnemyType()) {
    case 2: return APPEAR_DEF(message, param);
    case 1:
      if (e->GetAppearId() == 3) return APPEAR_NORA_NORMAL(message, param, 1);
      if (e->GetAppearId() == 2) return APPEAR_NORA_NORMAL(message, param, 0);
      e->SetApperIdP();
      return APPEAR_DEF(message, param);
    default: return APPEAR_GENERATOR(message, param);
  }
}

int CEc204Animation::APPEAR_DEF(int message, int param) {
  CEc204* e = _ec_owner;
  const int answer = CEnemyAnimationBase::APPEAR(message, param);
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_flagA = 0;
      e->SetGravity(1);
      APPEAR_MATERIAL_INIT();
      break;
    case ANIM_MSG_FRAME:
      APPEAR_MATERIAL_PROCESS(kFadeStep);
      // The landing sound hangs on mark 1 of the motion and not on a ground check. The flag makes
      // it sound once.
      if (!_ec_flagA && ReachedMark(1)) {
        _sound(kSoundLand);
        _ec_flagA = 1;
      }
      break;
    case ANIM_MSG_LEAVE: APPEAR_MATERIAL_END(); break;
    default: break;
  }
  return answer;
}

// Runs in from the side with a quarter turn: side 1 starts at -16384, or -90 degrees, and the
// other side at +90. One cycle of the side run is the whole appearance, and the enemy then goes on
// in RUN2.
int CEc204Animation::APPEAR_NORA_NORMAL(int message, int, signed char side) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->GetRotation()->y = side == 1 ? -kSideYaw : kSideYaw;
      e->SetNextMotionDontLink();
      RequestMotion(side == 1 ? kSideRow1 : kSideRow0);
      e->SetDraw(1);
      e->SetGravity(1);
      APPEAR_MATERIAL_INIT();
      StartRun();
      break;
    case ANIM_MSG_FRAME:
      ProcessRun();
      APPEAR_MATERIAL_PROCESS(kFadeStep);
      if (e->FrameReached(CycleEnd(e))) return ANIM_RET_END;
      break;
    case ANIM_MSG_LEAVE: _appeared(ENEMY_STEP_RUN2); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// For the first 30 frames only the effect is started, with gravity off and no motion requested.
// Then the enemy is drawn, begins to fade in and falls. Flag A marks that it has been shown and
// flag B that it has landed, at which point its collisions come on.
int CEc204Animation::APPEAR_GENERATOR(int message, int) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_flagA = 0;
      _ec_flagB = 0;
      e->SetGravity(0);
      _ec_generatorPoint = *e->GetPosition();
      _ec_generatorPoint.y += kGeneratorHeight;
      // The matrix must be filled before the effect is requested with it.
      APPEAR_SUB();
      // The effect follows the matrix, so the handle is kept to stop it before the matrix goes.
      StopEffect0(&_ec_generatorEffect);
      _ec_generatorEffect = RequestEffect(kGeneratorEffect, _ec_generatorMatrix);
      _sound(kSoundGenerator);
      break;
    case ANIM_MSG_FRAME:
      APPEAR_SUB();
      if (!_ec_flagA && e->GetActionStepCount() >= kGeneratorFrames) {
        e->SetNextMotionDontLink();
        RequestMotion(kGeneratorRow);
        e->SetDraw(1);
        e->SetGravity(1);
        _ec_flagA = 1;
        APPEAR_MATERIAL_INIT();
        _sound(kSoundShow);
      }
      if (_ec_flagA) {
        APPEAR_MATERIAL_PROCESS(kGeneratorFadeStep);
        if (!_ec_flagB && ReachedMark(1)) {
          _sound(kSoundLand);
          e->SetCollisionEnable(COL_DATA_ALL);
          _ec_flagB = 1;
        }
      }
      break;
    case ANIM_MSG_LEAVE:
      _appeared(ENEMY_STEP_NORMAL);
      e->SetGravity(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- idle and call ----

int CEc204Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) {
    RequestMotionDifference(kIdleRow);
    _ec_owner->SetDecisionCounter(0);
  }
  // Standing still can be broken off at any frame, unlike the appearance run, which plays to the
  // end of its cycle.
  if (message == ANIM_MSG_FRAME && _ec_owner->GetActionStep() != ENEMY_STEP_NORMAL) return ANIM_RET_END;
  return ANIM_RET_CONTINUE;
}

int CEc204Animation::IDLE2(int message, int) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _ec_flagA = 0;
      RequestMotion(kCallRow);
      break;
    case ANIM_MSG_FRAME:
      if (!_ec_flagA && ReachedMark(0)) {
        SoundRequestEnemy(&_Ec204SoundData[e->GetEnemyType() == 0 ? 0 : 1], e, 0);
        _ec_flagA = 1;
      }
      break;
    case ANIM_MSG_LEAVE:
      // Starts the call timer again on leaving, so the next call has to wait the full time even if
      // this one was cut short.
      e->SetCallInit();
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- moves ----

int CEc204Animation::_run(int message, int row, EnemyActionStep own, int limit) {
  CEc204* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    RequestMotionDifference(row);
    StartRun();
  }
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  ProcessRun();
  if (limit) {
    TurnToTarget(limit, 0);
  } else {
    e->TurnToTarget(0);
  }
  if (e->FrameReached(CycleEnd(e))) {
    switch (e->CheckRange()) {
      case kRangeNear: e->SetActionStep(ENEMY_STEP_NORMAL); break;
      case kRangeMiddle:
        if (Rd2(e->Q(kQRunStopMiddle))) e->SetActionStep(ENEMY_STEP_NORMAL);
        break;
      default:
        if (Rd2(e->Q(kQRunStopFar))) e->SetActionStep(ENEMY_STEP_NORMAL);
        break;
    }
  }
  return e->GetActionStep() != own ? ANIM_RET_END : ANIM_RET_CONTINUE;
}

int CEc204Animation::RUN(int message, int) { return _run(message, kRunRow, ENEMY_STEP_RUN, 0); }
int CEc204Animation::RUN2(int message, int) { return _run(message, kRun2Row, ENEMY_STEP_RUN2, kRun2Turn); }

int CEc204Animation::_strafe(int message, int which) {
  CEc204* e = _ec_owner;
  const Strafe& s = kStrafes[which];
  switch (message) {
    case ANIM_MSG_ENTER: {
      _ec_flagA = 0;
      // Turns angle units into whole degrees: 16384 gives 90. The fraction is dropped, so a player
      // less than one degree off the centre counts as 0 and the side is drawn at random.
      _ec_sideDegrees = static_cast<s32>(static_cast<f32>(e->GetRotationToPlayerDiff()->y) * 360.0f / 65536.0f);
      if (_ec_sideDegrees < 0) {
        _ec_flagA = 1;
      } else if (_ec_sideDegrees == 0) {
        _ec_flagA = static_cast<s8>(Rd(0, 1));
      }
      // The offset is kept in degrees because it has to fit a signed byte. 90 fits, while its
      // 16384 angle units would not.
      _ec_flagB = _ec_flagA == 1 ? static_cast<s8>(-kStrafeOffset) : kStrafeOffset;
      RequestMotionDifference(s.firstRow);
      StartRun();
      break;
    }
    case ANIM_MSG_FRAME: {
      ProcessRun();
      KdRotation* r = e->GetRotation();
      // The heading is corrected by the gap between the player's direction and a point 90 degrees
      // to one side of the heading. The gap closes when the player is exactly abeam, so running
      // forward becomes a circle. With heading 0, offset +90 and the player straight ahead, the
      // gap is -16384 and the turn is held to the limit.
      const s32 target = r->y + static_cast<s32>(static_cast<f32>(_ec_flagB) * kUnitsPerDegree);
      r->y = EnemyWrapAngle(r->y + AngleCalculateDifference(e->GetRotationToPlayer()->y, target, s.limit));
      if (e->CheckBeInWall(e->GetPosition(), r, nullptr, ANGLE_CROSS_FRONT)) return ANIM_RET_END;
      if (!e->FrameReached(CycleEnd(e))) break;
      // The first cycle leads into the side motion without a roll. From then on the end of each
      // cycle may end the strafe.
      if (GetMotionId() == s.firstRow) {
        RequestMotion(s.sideRow[_ec_flagA == 1 ? 1 : 0]);
        StartRun();
        break;
      }
      const int chance = s.endWordFloat ? static_cast<int>(e->QF(s.endWord)) : e->Q(s.endWord);
      if (Rd2(chance)) return ANIM_RET_END;
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc204Animation::RUNL(int message, int) { return _strafe(message, 0); }
int CEc204Animation::RUNR(int message, int) { return _strafe(message, 1); }

// ---- dodge, jumps and falls ----

int CEc204Animation::AVOID(int message, int) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kAvoidRow);
      e->SetAvoid(1);
      _ec_flagA = _ec_flagB = _ec_flagC = _ec_flagD = 0;
      break;
    case ANIM_MSG_FRAME:
      if (!_ec_flagA) {
        if (ReachedMark(0)) {
          _sound(kSoundLeap);
          e->AddVel(0.0f, kAvoidLift, 0.0f);
          _ec_flagA = 1;
        }
      } else if (!_ec_flagC && ReachedMark(1)) {
        if (!_ec_flagB) {
          e->SetMotionSpeed(0.0f);
          _ec_flagB = 1;
        }
        if (e->CheckLand()) {
          _sound(kSoundLand);
          e->SetDamageOk(1);
          e->SetMotionSpeed(1.0f);
          _ec_flagC = 1;
        }
      }
      break;
    case ANIM_MSG_LEAVE:
      e->SetAvoid(0);
      // The motion speed is set again on leaving, since a dodge cut short in the air would
      // otherwise leave the enemy's motions standing still.
      e->SetMotionSpeed(1.0f);
      // The follow-up promised by _react. It depends on the range now, after the dodge, and not on
      // the range when the blow was seen.
      if (e->GetActionStepAvoidAttack()) {
        if (e->CheckRange() == kRangeNear) {
          e->SetActionStepAttack(1);
        } else {
          e->SetActionStepAttack(e->GetEnemyType() == 2 ? 2 : 0);
        }
      } else {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Gravity and drag stay off while the jump motion plays, so the push at mark 0 carries the enemy.
// When the motion ends, gravity comes on and the state waits for the ground. LEAVE restores both,
// however the jump ended.
int CEc204Animation::JUMP(int message, int) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetGravity(0);
      e->SetDrag(0);
      _ec_flagA = _ec_flagB = 0;
      RequestMotion(kJumpRow);
      break;
    case ANIM_MSG_FRAME:
      if (!_ec_flagA && ReachedMark(0)) {
        _sound(kSoundLeap);
        e->AddVel(0.0f, 0.0f, e->QF(kQJumpPush));
        _ec_flagA = 1;
      }
      // Landing is tested only after the motion has ended. At take-off the enemy still stands on
      // the ground, and the jump would end on its first frame.
      if (_ec_flagB && e->CheckLand()) return ANIM_RET_END;
      break;
    case ANIM_MSG_MOTION_END:
      _ec_flagB = 1;
      e->SetGravity(1);
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->SetGravity(1);
      e->SetDrag(1);
      e->SetActionStep(ENEMY_STEP_LANDING);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc204Animation::FALL_DOWN(int message, int) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kFallRow);
      // A small push ahead carries the enemy clear of the edge it has stepped over.
      e->AddVel(0.0f, 0.0f, kFallPush);
      break;
    case ANIM_MSG_FRAME:
      if (e->CheckLand()) return ANIM_RET_END;
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_LANDING); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- attacks ----

int CEc204Animation::ATTACK00(int message, int) {
  CEc204* e = _ec_owner;
  const int select = e->GetActionStepAttack();
  switch (message) {
    case ANIM_MSG_ENTER: {
      _ec_attackEffect = 0;
      _ec_flagA = _ec_flagB = _ec_flagC = _ec_flagD = _ec_flagE = 0;
      e->SetGravity(0);
      const int type = e->GetEnemyType();
      // Checks both indices before the effect table is read. An unknown type or select attacks
      // without an effect.
      const bool known = select >= 0 && select < 3 && type >= 0 && type < 3;
      RequestMotion(kAttackRow0 + select);
      const u32 effect = known ? kAttackEffect[type][select] : 0;
      if (effect) _ec_attackEffect = RequestEffect(e, effect, 0);
      break;
    }
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      const f32 mark0 = GetMotionDataFrame(0);
      const f32 mark1 = GetMotionDataFrame(1);
      if (!_ec_flagB) {
        if (ReachedMark(2)) {
          _sound(kSoundLeap);
          _ec_flagB = 1;
        }
      } else if (!_ec_flagE && ReachedMark(3)) {
        // Gravity returns at mark 3 and the landing is looked for from then on. Flag C keeps it
        // from being set again every frame, and flag E ends the search after the landing sound.
        if (!_ec_flagC) {
          e->SetGravity(1);
          _ec_flagC = 1;
        }
        if (e->CheckLand()) {
          _sound(kSoundLand);
          _ec_flagE = 1;
        }
      }
      // Type 2 makes its full hit check on every frame between the marks, and the touch attack on
      // the frames outside them. ATTACK_NINKEN leaves out the attack motions, so contact is not
      // checked twice.
      if (e->GetEnemyType() != 2) {
        ATTACK_PROCESS(f, mark0, mark1);
      } else if (f >= mark0 && f <= mark1) {
        e->CheckHitToPlayer(nullptr, nullptr);
        if (!_ec_flagD) {
          _sound(select == 1 ? kSoundThrust : kSoundSwing);
          _ec_flagD = 1;
        }
      } else {
        e->CheckHitToPlayer(kTouchPower, kTouchSlot, nullptr, nullptr);
      }
      // The enemy follows its target up to mark 0 and then keeps its heading, so the blow itself
      // can be sidestepped.
      if (f <= mark0) e->TurnToTarget(0);
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      e->SetGravity(1);
      ATTACK_PROCESS_END();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

void CEc204Animation::ATTACK_PROCESS(float frame, float mark0, float mark1) {
  CEc204* e = _ec_owner;
  if (frame < mark0 || frame > mark1) return;
  const int select = e->GetActionStepAttack();
  const bool thrust = e->GetEnemyType() == 1 && select == 2;
  // Flag A is set by the first hit and ends the checks, so one swing hurts at most once. The spark
  // is placed 2 units ahead of the node, in the enemy's own direction.
  if (!_ec_flagA) {
    if (e->CheckHitToPlayer(nullptr, nullptr)) {
      if (!thrust) {
        KdPoint at{0.0f, 0.0f, kSparkAhead, 1.0f};
        e->AddNodePoint(at, kSparkNode);
        RequestEffectStay(e, kHitSpark, &at, e->GetRotation(), nullptr, 0);
      }
      _ec_flagA = 1;
    } else if (thrust) {
      StopEffect0(&_ec_attackEffect);
    }
  }
  if (!_ec_flagD) {
    _sound(select == 0 ? kSoundSwing : kSoundThrust);
    _ec_flagD = 1;
  }
}

void CEc204Animation::ATTACK_PROCESS_END() {
  CEc204* e = _ec_owner;
  CObjectBase* target = e->GetAttackTarget();
  // A target other than the player can make the enemy lose track of it. Otherwise, or when the
  // roll fails, it goes back to NORMAL.
  const bool afterImage = target && target != GetStagePlayer();
  e->SetActionStep(afterImage && Rd2(e->Q(kQLost)) ? ENEMY_STEP_LOST : ENEMY_STEP_NORMAL);
}

// ---- damage, escape and death ----

int CEc204Animation::PARALYZE(int message, int param) {
  // Being paralysed interrupts the attack at any point, and its effect would otherwise play on
  // without it. The knock and death states below do the same.
  if (message == ANIM_MSG_ENTER) StopEffect0(&_ec_attackEffect);
  return CEnemyAnimationBase::PARALYZE(message, param);
}

int CEc204Animation::KNOCK_BACK(int message, int param) {
  if (message == ANIM_MSG_ENTER) StopEffect0(&_ec_attackEffect);
  return CEnemyAnimationBase::KNOCK_BACK(message, param);
}

int CEc204Animation::KNOCK_FLY(int message, int param) {
  if (message == ANIM_MSG_ENTER) StopEffect0(&_ec_attackEffect);
  return CEnemyAnimationBase::KNOCK_FLY(message, param);
}

int CEc204Animation::DEAD_START(int message, int param) {
  if (message == ANIM_MSG_ENTER) StopEffect0(&_ec_attackEffect);
  return CEnemyAnimationBase::DEAD_START(message, param);
}

int CEc204Animation::ESCAPE(int message, int param) {
  CEc204* e = _ec_owner;
  const int answer = CEnemyAnimationBase::ESCAPE(message, param);
  if (message == ANIM_MSG_ENTER) {
    _ec_flagA = _ec_flagB = 0;
    e->SetGravity(0);
  }
  if (message == ANIM_MSG_FRAME) {
    if (!_ec_flagA && ReachedMark(0)) {
      _sound(kSoundEscape);
      _ec_flagA = 1;
    }
    if (!_ec_flagB && ReachedMark(1)) {
      _sound(kSoundLeap);
      _ec_flagB = 1;
    }
  }
  return answer;
}

// ENTER and FRAME are handled entirely here, and just the other messages reach the base. A change
// to the base's handling of those two does not show in this enemy.
int CEc204Animation::DEAD(int message, int param) {
  CEc204* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      _ec_flagA = _ec_flagB = 0;
      // Flag C is not a yes or no here but the number of the mark for the next thud. It starts at
      // 1 and goes to 2, and flag B is set after the second.
      _ec_flagC = 1;
      const u8 killed = e->GetAttackKilled();
      if (killed == 0 || killed == ATTACK_ATTRI_BLOW4) {
        RequestMotion(kDeadRowPlain);
      } else {
        RequestMotion(kDeadRow);
        RequestEffect(e, kDeadEffect);
      }
      _sound(kSoundDead);
      // The long sound is started only when the motion has a mark 0 to stop it at. Flag A
      // remembers that it was started, so FRAME stops it once.
      if (GetMotion()->mark[0] != 0) {
        e->RequestSound(kSoundDeadLong, kDeadSlot);
        _ec_flagA = 1;
      }
      if (e->GetEnemyType() == 2) e->RequestSound(kSoundDeadTouch, kDeadTouchSlot);
      SoundRequestDeadVoice(e->Q(kQVoice), e->GetDistanceToPlayer(), e->GetBeKilled());
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      if (_ec_flagA && ReachedMark(0)) {
        if (e->GetSoundNowPlay(kDeadSlot)) e->StopSound(kDeadSlot);
        _ec_flagA = 0;
      }
      // The thuds at marks 1 and 2, each once.
      if (!_ec_flagB && ReachedMark(_ec_flagC)) {
        _sound(kSoundThud);
        if (_ec_flagC == 1) {
          _ec_flagC = 2;
        } else {
          _ec_flagB = 1;
        }
      }
      return ANIM_RET_CONTINUE;
    default: return CEnemyAnimationBase::DEAD(message, param);
  }
}

// ---- creator entry ----

TlTask* CreateEc204(const EnemyCreateArgs& a) {
  // Without valid performance data for this tactic no enemy is made and the caller gets null,
  // since the constructor already reads words of that record.
  if (!CEnemyBase::CheckPerformanceData(a.model, a.digit1)) return nullptr;
  return new CEc204(a.position, a.rotation, a.model, a.digit1, a.digit2, a.extra, static_cast<signed char>(a.variant));
}
