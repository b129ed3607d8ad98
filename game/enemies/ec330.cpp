// The hovering flame boss: its tuning from the performance record, the hover and circling periods
// with taunts, reinforcements and the attack choice, the circling move, the aim of its shots, the
// wound that brings the flame blast, its animation states and its two flame shots.
#include "game/enemies/ec330.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Runs a hovering boss and the shots it fires. CEc330's Main divides hovering and circling into
// periods and sets an action step at the end of each, and CEc330Animation carries the step out and
// goes back to NORMAL. A hit that does damage sets _ec_wounded, which keeps further hits off until
// the blast has been played. FireShot places and aims a shot, which then lives on its own with
// copies of the record and power rows: its Main tests for an end of flight and its MainOut moves
// it.
const KdPoint shot_s_r_dpos_tbl[EC330_VOLLEY_MAX] = {{-1, 13, 0, 1}, {-3, 16, 0, 1}, {-5, 13, 0, 1}, {-7, 16, 0, 1}};
// Mirrors the other table in x. The index is the number of the shot within its side's volley, so
// each shot leaves from its own muzzle.
const KdPoint shot_s_l_dpos_tbl[EC330_VOLLEY_MAX] = {{1, 13, 0, 1}, {3, 16, 0, 1}, {5, 13, 0, 1}, {7, 16, 0, 1}};
// The small shots share this one offset for their aim, whatever muzzle they leave from. Its w is 0
// because it is turned as a direction, while the muzzles are points with w 1.
const KdVector shot_s_dpos_for_calc_rotation = {0, 10, 0, 0};
const KdPoint shot_m_dpos = {0, 15, 12, 1};
const KdVector shot_m_dpos_for_calc_rotation = {0, 15, 12, 0};

namespace {

// Words of the performance record.
enum : u32 {
  kRunToIdleRate = 80,
  kIdleToRunRate = 84,
  kAttack00Rate = 88,
  kAttack01Rate = 92,
  kAttack02Rate = 96,
  kMakeChildRate = 100,
  kIdleFrames = 140,
  kRunFrames = 144,
  kVolleyShots = 148,
  kVolleyInterval = 152,
  // Read by the large shot from its own copy of the record, not by the boss.
  kBlastFrames = 156,
  kChildCount = 160,
  kChildInterval = 164,
  kTauntInterval = 168,
  kStageCenterX = 200,
  kStageCenterZ = 204,
  kShotRange = 208,
  kCircleRadius = 212,
  kFlamePosition = 224,  // x, y, z
  kCircleSpeedMax = 280,
  kAttackAngle = 284,
};
// SpeedSet's index of each shot's speed (offset 200 + 4n).
constexpr int kSmallSpeed = 4;
// The small shot's speed is at 200 + 4 * 4 = 216 and the large one's at 200 + 4 * 5 = 220, between
// kCircleRadius and kFlamePosition.
constexpr int kLargeSpeed = 5;

// RUN adds this fraction of the top circling speed on each frame. The division drops the
// remainder, so a top speed below 30 would add 0 and the boss would not circle.
constexpr int kCircleDivisor = 30;
constexpr int kHalfTurn = 32768;
// The first switch is checked in with _ec_childCount for reinforcements, the second withdraws when
// the boss starts to die.
constexpr s16 kReinforceSwitch = 2;
constexpr s16 kWithdrawSwitch = 3;
constexpr s32 kDeadMotion = 33;
constexpr s32 kDeadEffect = 1000920;

// Motions.
enum : int { kMotionHover = 0, kMotionVolley = 14, kMotionLarge = 15, kMotionBlast = 16, kMotionWin = 36, kMotionCall = 37 };

// Sound effects played at the boss, and the shots' own.
enum : int {
  kSeHover = 21500,
  kSeBlastStart = 21501,
  kSeBlastMark1 = 21502,
  kSeVolley = 21507,
  kSeLarge = 21508,
  kSeBlastRise = 21509,
  kSeBlastMark0 = 21510,
  kSeSmallShot = 444,
  kSeLargeShot = 446,
  kSeSmallBurst = 447,
  kSeLargeBurst = 449,
};

enum : u32 {
  kEffectVolley = 1000301,
  kEffectLarge = 1000311,
  kEffectBlast = 1000320,
  kEffectFlame = 1000321,
  kEffectCall = 1000330,
  kEffectSmallFlight = 1000300,
  kEffectSmallBurst = 1000302,
  kEffectLargeFlight = 1000310,
  kEffectLargeBurst = 1000312,
};

enum : u32 {
  kVoiceAppearA = 1011300,
  kVoiceAppearB = 1011310,
  kVoiceCall = 1011060,
  kVoiceTauntHigh = 1011500,
  kVoiceTauntMid = 1011510,
  kVoiceTauntLow = 1011520,
  kVoiceWinLow = 1011400,
  kVoiceWin = 1011410,
  kVoiceDeathBeKilled = 1011200,
  kVoiceDeath = 1011210,
};

// Extra-data chunks of the shots' shapes; power rows of their hits.
constexpr int kSmallShape = 7;
constexpr int kLargeShape = 8;
constexpr int kBlastShape = 9;
// Rows 1 to 3 belong to the shots; the boss's own checks during the blast use row 0.
constexpr int kSmallPower = 1;
constexpr int kLargePower = 2;
constexpr int kBlastPower = 3;
constexpr s16 kBurstShakeFrames = 6;
constexpr f32 kBurstShakeAmplitude = 1.0f;
constexpr int kBurstShakeKind = 16384;
// Must stay above the highest row used by a shot, kBlastPower, because CEc330ShotBase::Power
// answers a row beyond the copy with an empty one.
constexpr int kShotRows = 4;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {11, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_BODY, COL_DATA_BODY},
};

// The shots are created under this root. It is null when there is no stage character object.
TlTask* EnemyBulletRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetEnemyBulletRoot() : nullptr;
}

}  // namespace

// Gives the turn that, added to yaw, brings it to the heading VectorToRotation finds for the two
// points. The result is rounded to a signed difference so that callers can compare its size with
// an angle limit; a missing point gives 0.
int calcAngleYDiffToStageCenter(const KdPoint* pos, int yaw, const KdPoint* center) {
  if (!pos || !center) return 0;
  KdRotation r;
  VectorToRotation(&r, center, pos);
  return uxRoundAngle(r.y - yaw);
}

// ---- CEc330 ----

CEc330::CEc330(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  // Has to come first: it clears the fields that the gauge and the record words fill further down.
  Initialize();
  SetAnimation(new CEc330Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  // Gravity, air resistance and drag are off, so the boss stays at its height and keeps the
  // velocity that MoveCalc gives it until RUN clears it.
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  SetWallOk(0);
  SetKnockFly(0);
  SetDead(0, 0, 0);
  _ec_bossGauge = CreateBossGauge(this, GetLife(), 0);
  _ec_runToIdleRate = PerformanceInt(kRunToIdleRate);
  _ec_idleToRunRate = PerformanceInt(kIdleToRunRate);
  _ec_attack00Rate = PerformanceInt(kAttack00Rate);
  _ec_attack01Rate = PerformanceInt(kAttack01Rate);
  _ec_attack02Rate = PerformanceInt(kAttack02Rate);
  _ec_makeChildRate = PerformanceInt(kMakeChildRate);
  _ec_idleFrames = PerformanceInt(kIdleFrames);
  _ec_runFrames = PerformanceInt(kRunFrames);
  // The muzzle tables have EC330_VOLLEY_MAX entries and _volley uses the shot number as the index,
  // so a larger count would read past them. A count of 0 or less fires nothing.
  _ec_volleyShots = std::min(PerformanceInt(kVolleyShots), EC330_VOLLEY_MAX);
  _ec_volleyInterval = PerformanceInt(kVolleyInterval);
  _ec_childCount = PerformanceInt(kChildCount);
  _ec_childInterval = PerformanceInt(kChildInterval);
  _ec_tauntInterval = PerformanceInt(kTauntInterval);
  // Only x and z come from the record; circling and the range of the shots are worked out on the
  // ground plane.
  _ec_stageCenter.x = PerformanceFloat(kStageCenterX);
  _ec_stageCenter.z = PerformanceFloat(kStageCenterZ);
  _ec_shotRange = PerformanceFloat(kShotRange);
  _ec_circleRadius = PerformanceFloat(kCircleRadius);
  _ec_flamePosition.x = PerformanceFloat(kFlamePosition);
  _ec_flamePosition.y = PerformanceFloat(kFlamePosition + 4);
  _ec_flamePosition.z = PerformanceFloat(kFlamePosition + 8);
  _ec_circleSpeedMax = PerformanceInt(kCircleSpeedMax);
  _ec_attackAngle = PerformanceInt(kAttackAngle);
  // Kept as the full life against which the taunt and win voices measure the current one.
  _ec_firstLife = GetLife();
  _ec_childTimer = 0;
  _ec_tauntTimer = 0;
}

void CEc330::Initialize() {
  _ec_stageCenter.Init();
  _ec_flamePosition.Init();
  _ec_shotRange = _ec_circleRadius = 0.0f;
  _ec_idleFrames = _ec_runFrames = _ec_volleyShots = _ec_volleyInterval = _ec_childCount = _ec_childInterval =
      _ec_tauntInterval = _ec_circleSpeedMax = _ec_attackAngle = _ec_runToIdleRate = _ec_idleToRunRate =
          _ec_attack00Rate = _ec_attack01Rate = _ec_attack02Rate = _ec_makeChildRate = 0;
  _ec_firstLife = 0;
  _ec_bossGauge = nullptr;
  _ec_leftShotNum = _ec_rightShotNum = _ec_leftShotTimer = _ec_rightShotTimer = 0;
  _ec_childTimer = _ec_tauntTimer = _ec_circleAngle = 0;
  _ec_blastSound2Played = _ec_blastSound1Played = _ec_blastEffectStarted = 0;
  _ec_wounded = _ec_winPoseStarted = 0;
}

// The timers count in each step, so a taunt or reinforcements can fall due during an attack and
// are taken up at the end of a later period. Being wounded turns hits off on each call until the
// blast clears the flag.
void CEc330::Main() {
  CEnemyBase::Main();
  if (_ec_bossGauge) _ec_bossGauge->SetBossHP(GetLife());
  ++_ec_childTimer;
  ++_ec_tauntTimer;
  if (_ec_wounded) SetHitOk(0);
  CPlayer* player = GetStagePlayer();
  const bool playerDying = player && player->CheckDeadStart();
  // The end of a hover or circling period: a taunt when due, else the given move by chance, else
  // an attack; a period without any choice is tried again one period later.
  auto period = [this](s32 frames, s32 rate, EnemyActionStep move) {
    // The comparison is unsigned, so a negative period from the record would act as a very long
    // one.
    if (static_cast<u32>(GetActionStepCount()) < static_cast<u32>(frames)) return;
    // Restarted before the choice, so that a period in which no draw succeeds is followed by a
    // full new one.
    _em_stepCount = 0;
    if (_ec_tauntTimer >= _ec_tauntInterval) {
      _ec_tauntTimer = 0;
      SetActionStep(ENEMY_STEP_TAUNT);
    } else if (Rd2(rate)) {
      SetActionStep(move);
    } else {
      SetActionStepRandom();
    }
  };
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED: SetActionStep(ENEMY_STEP_REMOVE); break;
    case ENEMY_STEP_DEAD_START:
      // The motion and effect of the death are chosen here, when the dying starts, and the
      // withdrawal is asked for in the same step.
      SetDeadMotionId(kDeadMotion);
      SetDeadEffectId(kDeadEffect);
      RequestEnesetCheckInWithdraw(kWithdrawSwitch);
      break;
    case ENEMY_STEP_NORMAL:
      // The player's death comes before the wound, so a wounded boss takes its win pose instead of
      // starting the blast.
      if (playerDying) {
        SetActionStep(ENEMY_STEP_WINPOSE);
      } else if (_ec_wounded) {
        KdRotation* r = GetRotation();
        // The difference is added in full, so the boss faces along the line to the stage centre in
        // one call. The blast's flame burns at a fixed place, which is why it lines up with the
        // stage and not with the player.
        r->y = uxRoundAngle(r->y + calcAngleYDiffToStageCenter(GetPosition(), r->y, &_ec_stageCenter));
        SetActionStep(EnemyActionStep{16});
      } else {
        period(_ec_idleFrames, _ec_idleToRunRate, ENEMY_STEP_RUN);
      }
      break;
    // The wound is acted on only in NORMAL. A boss wounded while circling takes no more hits but
    // goes on until a later step brings it back to NORMAL.
    case ENEMY_STEP_RUN:
      if (playerDying) {
        SetActionStep(ENEMY_STEP_WINPOSE);
      } else {
        period(_ec_runFrames, _ec_runToIdleRate, ENEMY_STEP_NORMAL);
      }
      break;
    default: break;
  }
}

// Tries reinforcements, then the aimed shots, then the blast, and tells whether a step was set. If
// the shots are within the angle but both draws fail, the blast can still be chosen.
int CEc330::SetActionStepRandom() {
  // The timer is cleared only when the draw succeeds, so a failed draw is repeated at the next
  // chance and not after a whole new interval.
  if (_ec_childTimer >= _ec_childInterval && Rd2(_ec_makeChildRate)) {
    _ec_childTimer = 0;
    SetActionStep(ENEMY_STEP_MAKE_CHILD);
    return 1;
  }
  // The limit counts to both sides of the boss's heading, as the shots keep that heading and are
  // not turned sideways to the player.
  if (std::abs(GetRotationToPlayerDiff()->y) <= _ec_attackAngle) {
    int set = 0;
    if (Rd2(_ec_attack00Rate)) {
      SetActionStep(ENEMY_STEP_ATTACK00);
      set = 1;
    }
    // Drawn after the volley and set over it: when both draws succeed, the large shot is fired.
    if (Rd2(_ec_attack01Rate)) {
      SetActionStep(EnemyActionStep{15});
      set = 1;
    }
    if (set) return 1;
  }
  // Measured to the stage centre, since the flame burns at _ec_flamePosition wherever the player
  // stands.
  if (std::abs(calcAngleYDiffToStageCenter(GetPosition(), GetRotation()->y, &_ec_stageCenter)) <= _ec_attackAngle &&
      Rd2(_ec_attack02Rate)) {
    SetActionStep(EnemyActionStep{16});
    return 1;
  }
  return 0;
}

// Finds the next point on the circle and heads for it, at a speed equal to the chord between two
// neighbouring points. Off the circle the boss thus moves no faster than on it and closes in over
// several frames. An angle of 0 leaves the velocity as it is.
void CEc330::MoveCalc() {
  if (_ec_circleAngle == 0) return;
  const KdPoint* p = GetPosition();
  KdVector d{p->x - _ec_stageCenter.x, 0.0f, p->z - _ec_stageCenter.z, 0.0f};
  KdVector r0 = d;
  uxSetVectorLength(&r0, _ec_circleRadius);
  KdVector r1;
  uxRotateVectorByAngleY(&r1, &d, _ec_circleAngle);
  r1.w = 0.0f;
  uxSetVectorLength(&r1, _ec_circleRadius);
  KdVector chord{r1.x - r0.x, r1.y - r0.y, r1.z - r0.z, 0.0f};
  KdVector step{r1.x - d.x, 0.0f, r1.z - d.z, 0.0f};
  // With radius 100 and a quarter turn the chord is about 141. On the circle the step already has
  // that length; from 150 out it would be about 180 long and is cut to 141, so the boss does not
  // jump back onto the circle.
  uxSetVectorLength(&step, VectorToLength(&chord));
  KdVector* v = GetVelocity();
  v->x = step.x;
  v->y = 0.0f;
  v->z = step.z;
}

// Aims from the turned offset to the player but takes only the tilt from that: y stays the boss's
// own yaw. Shots therefore go up or down to the player's height while their heading depends on how
// far the boss has turned.
void CEc330::CalcShotRotation(KdRotation* out, const KdVector* offset) {
  if (!out) return;
  const KdVector zero{0, 0, 0, 0};
  KdVector turned;
  MatrixApplyVector(&turned, GetRotation(), offset ? offset : &zero);
  const KdPoint* p = GetPosition();
  // Starts as the way from the muzzle to the origin; adding the player's position makes it the way
  // to the player. Without a player the shot aims at the origin.
  KdVector d{-(p->x + turned.x), -(p->y + turned.y), -(p->z + turned.z), 0.0f};
  if (CPlayer* player = GetStagePlayer()) {
    d.x += player->GetPosition()->x;
    d.y += player->GetPosition()->y;
    d.z += player->GetPosition()->z;
  }
  KdRotation aim;
  VectorToRotation(&aim, &d);
  KdRotation diff;
  RotationCalculateDifference(&diff, &aim, GetRotation(), nullptr);
  out->x = GetRotation()->x + diff.x;
  out->y = GetRotation()->y;
  out->z = GetRotation()->z + diff.z;
}

// The offset is turned with the boss before its position is added, so a muzzle stays at the same
// place on the body whichever way it faces. A null offset gives the boss's own position.
void CEc330::CalcShotPosition(KdPoint* out, const KdPoint* offset) {
  if (!out) return;
  const KdPoint zero{0, 0, 0, 1};
  MatrixApplyPoint(out, GetRotation(), offset ? offset : &zero);
  out->x += GetPosition()->x;
  out->y += GetPosition()->y;
  out->z += GetPosition()->z;
  out->w = 1.0f;
}

// The flame is tested at its fixed place in the stage with no rotation, independent of where the
// boss hovers or faces.
int CEc330::CheckHitFlameToPlayer(int power, int shape) {
  KdPoint at = _ec_flamePosition;
  KdRotation none{0, 0, 0};
  return RequestCheckHitToPlayer(&at, &none, GetPowerData(power), GetCollisionAttackData(shape), GetPosition(), this,
                                 GetObject());
}

// A single blow that the base class answers with damage is enough to wound; blows with another
// answer leave the flag alone. Main and ATTACK02 do the rest.
int CEc330::Damage(KdPoint* at, SPowerData* power) {
  const int answer = CEnemyBase::Damage(at, power);
  if (answer == HIT_STATE_DAMAGE) _ec_wounded = 1;
  return answer;
}

void CEc330::_callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) {
  CEnemyBase::_callFunctionDamageDeadEffect(at, power, cross);
  EnemyVoiceAdxRequest(GetBeKilled() ? kVoiceDeathBeKilled : kVoiceDeath, 0);
}

void CEc330::FireShot(bool large, const KdPoint* muzzle, const KdVector* aim) {
  KdPoint at;
  CalcShotPosition(&at, muzzle);
  KdRotation r;
  CalcShotRotation(&r, aim);
  SPowerData rows[kShotRows];
  // These rows and the record are copied by the shot's constructor, so the local array may end
  // with this call and the shot may outlive the boss.
  for (int i = 0; i < kShotRows; ++i) rows[i] = *GetPowerData(i);
  const u8* record = GetPerformance();
  const u32 size = GetPerformanceSize();
  const auto id = static_cast<unsigned int>(GetObjectId());
  // A shot that cannot be made is skipped; the volley counts it as fired.
  if (large) {
    new (std::nothrow) CEc330ShotM(GetData(), &at, &r, id, record, size, rows, kShotRows, &_ec_stageCenter, _ec_shotRange);
  } else {
    // The pointer is not kept: the shot hangs under the enemy bullet root and ends itself with
    // Kill.
    new (std::nothrow) CEc330Shot(GetData(), &at, &r, id, record, size, rows, kShotRows, &_ec_stageCenter, _ec_shotRange);
  }
}

// ---- CEc330Animation ----

CEc330Animation::CEc330Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc330*>(enemy)) {}

// Used by both IDLE and RUN. The motion is requested only if it is not already playing, so a
// change between the two does not start it over.
void CEc330Animation::_hoverEnter() {
  _ec_lastFrame = 0.0f;
  uxSoundRequestTarget(kSeHover, _ec_owner);
  if (GetMotionId() != kMotionHover) RequestMotion(kMotionHover);
}

void CEc330Animation::_hoverFrame() {
  const f32 f = GetFrameMotion();
  // A frame lower than the last one means the motion has looped, for example 1 after 38, so the
  // hover sound is played once per loop.
  if (f < _ec_lastFrame) uxSoundRequestTarget(kSeHover, _ec_owner);
  _ec_lastFrame = f;
}

int CEc330Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) _hoverEnter();
  if (message == ANIM_MSG_FRAME) {
    _ec_owner->TurnToPlayer(0);
    _hoverFrame();
  }
  return ANIM_RET_CONTINUE;
}

int CEc330Animation::RUN(int message, int) {
  CEc330* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _hoverEnter();
      e->_ec_circleAngle = 0;
      break;
    case ANIM_MSG_FRAME:
      // The angle grows from 0 to the top speed: with 600 it gains 20 a frame and is full after
      // 30. A negative top speed circles the other way, which is why the limit takes its absolute
      // value.
      e->_ec_circleAngle = uxLimitMaxAbsAngle(e->_ec_circleAngle + e->_ec_circleSpeedMax / kCircleDivisor,
                                              std::abs(e->_ec_circleSpeedMax));
      e->TurnToPlayer(0);
      e->MoveCalc();
      _hoverFrame();
      break;
    case ANIM_MSG_LEAVE:
      // The boss has no drag, so the last circling velocity has to be cleared here or it would
      // drift on in the next step.
      e->SetVel(0.0f, 0.0f, 0.0f);
      e->_ec_circleAngle = 0;
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc330Animation::APPEAR(int message, int param) {
  const int answer = CEnemyAnimationBase::APPEAR(message, param);
  if (message == ANIM_MSG_ENTER) EnemyVoiceAdxRequest(Rd2(50) ? kVoiceAppearA : kVoiceAppearB, 0);
  return answer;
}

// Fires one side's shots one at a time, starting at the given mark of the motion. Number and timer
// belong to the caller, so the two sides run independently.
void CEc330Animation::_volley(f32 mark, s32* num, s32* timer, const KdPoint* muzzles) {
  CEc330* e = _ec_owner;
  if (GetFrameMotion() < mark || *num >= e->_ec_volleyShots) return;
  // The timer starts at 0, so the first shot leaves on the first frame at or past the mark. With
  // an interval of 5 it then counts 4, 3, 2, 1, 0 and the next shot leaves on the fifth frame.
  if (--*timer > 0) return;
  *timer = e->_ec_volleyInterval;
  e->FireShot(false, &muzzles[*num], &shot_s_dpos_for_calc_rotation);
  ++*num;
}

// The right side starts at mark 0 and the left at mark 1. The motion's end closes the step, so
// shots not yet fired by then are dropped.
int CEc330Animation::ATTACK00(int message, int) {
  CEc330* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
    case ANIM_MSG_LEAVE:
      // Cleared on entry as well as on leaving, so a volley that was broken off cannot leave its
      // numbers to the next one.
      e->_ec_leftShotNum = e->_ec_rightShotNum = e->_ec_leftShotTimer = e->_ec_rightShotTimer = 0;
      if (message == ANIM_MSG_LEAVE) break;
      RequestMotion(kMotionVolley);
      RequestEffect(e, kEffectVolley);
      uxSoundRequestTarget(kSeVolley, e);
      break;
    case ANIM_MSG_FRAME:
      _volley(GetMotionDataFrame(0), &e->_ec_rightShotNum, &e->_ec_rightShotTimer, shot_s_r_dpos_tbl);
      _volley(GetMotionDataFrame(1), &e->_ec_leftShotNum, &e->_ec_leftShotTimer, shot_s_l_dpos_tbl);
      break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc330Animation::ATTACK01(int message, int) {
  CEc330* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionLarge);
      RequestEffect(e, kEffectLarge);
      uxSoundRequestTarget(kSeLarge, e);
      // Lies before the first frame, so that a mark at frame 0 can still be reached.
      _ec_prevFrame = -1.0f;
      break;
    case ANIM_MSG_FRAME: {
      // The frame that reaches mark 0, whatever the frame step.
      const f32 f = GetFrameMotion();
      if (MotionFrameReached(_ec_prevFrame, f, GetMotionDataFrame(0), 0))
        e->FireShot(true, &shot_m_dpos, &shot_m_dpos_for_calc_rotation);
      _ec_prevFrame = f;
      break;
    }
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The blast has its own end: until LEAVE the boss takes no hits, whether it was wounded into this
// step or chose it by chance.
int CEc330Animation::ATTACK02(int message, int) {
  CEc330* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionBlast);
      RequestEffect(e, kEffectBlast);
      uxSoundRequestTarget(kSeBlastStart, e);
      uxSoundRequestTarget(kSeBlastRise, e);
      e->_ec_blastSound2Played = e->_ec_blastSound1Played = e->_ec_blastEffectStarted = 0;
      e->SetHitOk(0);
      break;
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      // Tests for at or past the mark together with a flag, so the sound is played once even if
      // the motion steps over the exact frame.
      if (!e->_ec_blastSound2Played && f >= GetMotionDataFrame(0)) {
        uxSoundRequestTarget(kSeBlastMark0, e);
        e->_ec_blastSound2Played = 1;
      }
      if (!e->_ec_blastSound1Played && f >= GetMotionDataFrame(1)) {
        uxSoundRequestTarget(kSeBlastMark1, e);
        e->_ec_blastSound1Played = 1;
      }
      // The flame burns after mark 2 up to and including mark 3. Its effect is started once, while
      // the hit check is repeated on each frame of the window.
      if (f > GetMotionDataFrame(2) && f <= GetMotionDataFrame(3)) {
        if (!e->_ec_blastEffectStarted) {
          RequestEffectStay(e, kEffectFlame, &e->_ec_flamePosition, nullptr, nullptr);
          e->_ec_blastEffectStarted = 1;
        }
        e->CheckHitFlameToPlayer(0, 1);
      }
      // Outside the window test, so the boss's own attack shape can strike the player through the
      // whole blast motion.
      e->CheckHitToPlayer(0, 0, nullptr, nullptr);
      break;
    }
    case ANIM_MSG_MOTION_END:
      // The half turn is put into the yaw itself as the motion ends, and the next motion is asked
      // not to link to this one across that jump.
      e->GetRotation()->y = EnemyWrapAngle(e->GetRotation()->y + kHalfTurn);
      e->SetNextMotionDontLink();
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case ANIM_MSG_LEAVE:
      e->_ec_blastSound2Played = e->_ec_blastSound1Played = e->_ec_blastEffectStarted = 0;
      // Cleared before hits are allowed again. If the flag stayed set, Main would turn hits off at
      // once and start another blast from NORMAL.
      e->_ec_wounded = 0;
      e->SetHitOk(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc330Animation::MAKE_CHILD(int message, int) {
  CEc330* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    RequestMotion(kMotionCall);
    RequestEffect(e, kEffectCall);
    // The count is narrowed to s16, so the record's value has to fit in it.
    RequestEnesetCheckIn(kReinforceSwitch, static_cast<s16>(e->_ec_childCount));
    EnemyVoiceAdxRequest(kVoiceCall, 0);
  }
  if (message == ANIM_MSG_MOTION_END) e->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEc330Animation::TAUNT(int message, int) {
  CEc330* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const s32 life = e->GetLife();
      // With a first life of 900 the limits are 300 and 90: 300 or more gives the first voice, 90
      // to 299 the second and less the third.
      EnemyVoiceAdxRequest(life >= e->_ec_firstLife / 3    ? kVoiceTauntHigh
                           : life >= e->_ec_firstLife / 10 ? kVoiceTauntMid
                                                           : kVoiceTauntLow,
                           0);
      RequestMotion(kMotionCall);
      break;
    }
    case ANIM_MSG_FRAME: e->TurnToPlayer(0); break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc330Animation::WINPOSE(int message, int) {
  CEc330* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      // Entering the state again skips the voice and the motion, so the pose is started once for
      // the boss.
      if (e->_ec_winPoseStarted) break;
      e->_ec_winPoseStarted = 1;
      e->SetEndWinAction(0);
      EnemyVoiceAdxRequest(e->GetLife() < e->_ec_firstLife / 3 ? kVoiceWinLow : kVoiceWin, 0);
      RequestMotion(kMotionWin);
      break;
    case ANIM_MSG_FRAME: e->TurnToPlayer(0); break;
    case ANIM_MSG_LEAVE:
      // The first LEAVE marks the win action as ended, and later ones leave it so.
      if (!e->CheckEndWinAction()) e->SetEndWinAction(1);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- the shots ----

CEc330ShotBase::CEc330ShotBase(TlMultiModelData* data, const KdPoint* pos, const KdRotation* rot,
                               unsigned int objectId, const u8* performance, u32 performanceSize,
                               const SPowerData* powerTable, u32 powerRows, const KdPoint* center, float range)
    : CObjectBase(EnemyBulletRoot(), pos, rot, data), _sb_shotRange(range) {
  _ob_objectId = static_cast<s32>(objectId);
  // The record and the power rows are copied because the shot can still be flying when the boss
  // that owns the originals is gone.
  if (performance) _sb_performance.assign(performance, performance + performanceSize);
  if (powerTable) _sb_power.assign(powerTable, powerTable + powerRows);
  if (center) _sb_center = *center;
  SetModel(-1);
  SetTexture(-1);
  SetMotion(-1);
  // The shot has no model of its own to draw; what is seen is the effect asked for by
  // ReqEffectShot.
  SetDraw(0);
  SetCollision(0);
  SetGravity(0);
  SetDrag(0);
  SetAirResist(0);
  SetAddVel(0);
  SetHitOk(0);
  SetDamageOk(0);
  _ob_landFlag = 0;
  _ob_shadowAlpha = 0.0f;
}

// Ends the effects still attached to the shot, so that none is left tied to an object that is
// going away.
CEc330ShotBase::~CEc330ShotBase() { StopAttachEffect(GetObject()); }

// Gives 0 if the word does not lie wholly inside the copy. The sum is made in 64 bits so that a
// huge offset cannot wrap round and pass the test, and memcpy reads the word without asking for
// alignment.
s32 CEc330ShotBase::RecordInt(u32 offset) const {
  s32 v = 0;
  if (u64{offset} + sizeof v <= _sb_performance.size()) std::memcpy(&v, _sb_performance.data() + offset, sizeof v);
  return v;
}

f32 CEc330ShotBase::RecordFloat(u32 offset) const {
  f32 v = 0.0f;
  if (u64{offset} + sizeof v <= _sb_performance.size()) std::memcpy(&v, _sb_performance.data() + offset, sizeof v);
  return v;
}

SPowerData* CEc330ShotBase::Power(int n) {
  static SPowerData none;
  if (n < 0 || static_cast<size_t>(n) >= _sb_power.size()) {
    // One empty row is shared by all shots and handed out as writable, so it is set up afresh each
    // time before it is returned.
    none.Init();
    return &none;
  }
  return &_sb_power[static_cast<size_t>(n)];
}

// The new shape goes into the first attack slot, so a shape already there has to be removed with
// DeleteCollisionAll first, as the large shot does when it bursts.
void CEc330ShotBase::CreateCollisionAll(int n) {
  // A missing chunk would be answered with chunk 0: only a chunk the package holds is taken.
  TlMultiModelData* data = GetData();
  if (data && n >= 0 && n < data->GetExtDataNum())
    CreateCollision(data->GetExtData(static_cast<s16>(n)), COL_KIND_ATTACK, COL_DATA_ATTACK0);
  ActionCollisionCreated();
}

void CEc330ShotBase::DeleteCollisionAll() {
  scolDelete(&_ob_colLink[COL_DATA_ATTACK0], &_ob_colData[COL_DATA_ATTACK0]);
  // Nulled so that nothing later uses or deletes the old shape a second time.
  _ob_colLink[COL_DATA_ATTACK0] = nullptr;
  _ob_colData[COL_DATA_ATTACK0] = nullptr;
}

// The velocity is set once, at creation, and the shot keeps it for its whole flight. A record too
// short for the word gives a speed of 0.
void CEc330ShotBase::SpeedSet(int n) {
  _sb_speed = RecordFloat(kStageCenterX + 4 * static_cast<u32>(n));
  SetVel(0.0f, 0.0f, _sb_speed);
}

void CEc330ShotBase::ReqEffectShot(u32 id) { _sb_effect = RequestEffect(this, id); }

void CEc330ShotBase::StopEffectShot() { uxStopEffectByHandlePointer(&_sb_effect, 0); }

// Measures the distance from the stage centre and not the distance flown, leaves height out and
// compares squares to save the root. With a range of 100, a shot at 60 and 80 from the centre
// gives 3600 + 6400 = 10000 and is out.
int CEc330ShotBase::GoTooFar() {
  const f32 dx = _ob_position.x - _sb_center.x;
  const f32 dz = _ob_position.z - _sb_center.z;
  return dx * dx + dz * dz >= _sb_shotRange * _sb_shotRange;
}

// Uses attack shape 0, the slot that CreateCollisionAll fills, so the same call serves the flying
// shot and the blast.
int CEc330ShotBase::CheckHitToPlayer(KdPoint* hitPos, SPowerData* power) {
  return RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, power, GetCollisionAttackData(0), hitPos, this,
                                 GetObject());
}

// Looks for a surface along the coming movement, from the position by the velocity, so it has to
// be asked before _advance moves the shot.
int CEc330ShotBase::CheckCollision(KdPoint* point, KdVector* normal) {
  return scolGetPlane(point, normal, &_ob_velocity, &_ob_position) ? 1 : 0;
}

// The player is tested first, so a shot that reaches the player and a wall on the same frame still
// strikes. The position is handed over as a copy, which keeps the request from moving the shot.
int CEc330ShotBase::_flightEnds(int power) {
  KdPoint at = _ob_position;
  KdPoint point;
  KdVector normal;
  return CheckHitToPlayer(&at, Power(power)) || CheckCollision(&point, &normal) || GoTooFar();
}

// Moves only in state 0, so a shot that has burst stays where it ended. Being called from MainOut,
// it follows the tests made in Main.
void CEc330ShotBase::_advance() {
  if (_sb_state != 0) return;
  _ob_position.x += _ob_velocity.x;
  _ob_position.y += _ob_velocity.y;
  _ob_position.z += _ob_velocity.z;
}

CEc330Shot::CEc330Shot(TlMultiModelData* data, const KdPoint* pos, const KdRotation* rot, unsigned int objectId,
                       const u8* performance, u32 performanceSize, const SPowerData* powerTable, u32 powerRows,
                       const KdPoint* center, float range)
    : CEc330ShotBase(data, pos, rot, objectId, performance, performanceSize, powerTable, powerRows, center, range) {
  CreateCollisionAll(kSmallShape);
  ReqEffectShot(kEffectSmallFlight);
  SpeedSet(kSmallSpeed);
  uxSoundRequestLen(kSeSmallShot, uxCalcDistanceToPlayer(&_ob_position));
  // State 0 is the flight; 1 means the shot has burst.
  _sb_state = 0;
}

void CEc330Shot::Main() {
  CEc330ShotBase::Main();
  if (_sb_state != 0) return;
  if (_flightEnds(kSmallPower)) {
    uxSoundRequestLen(kSeSmallBurst, uxCalcDistanceToPlayer(&_ob_position));
    StopEffectShot();
    RequestEffectStay(this, kEffectSmallBurst, GetDrawMatrix());
    // Set before Kill, so that a MainOut still to come does not move the shot and a further Main
    // does not burst it again.
    _sb_state = 1;
    Kill();
  }
}

void CEc330Shot::MainOut() {
  // Done before the base class's part, so that the base works with the new position.
  _advance();
  CEc330ShotBase::MainOut();
}

CEc330ShotM::CEc330ShotM(TlMultiModelData* data, const KdPoint* pos, const KdRotation* rot, unsigned int objectId,
                         const u8* performance, u32 performanceSize, const SPowerData* powerTable, u32 powerRows,
                         const KdPoint* center, float range)
    : CEc330ShotBase(data, pos, rot, objectId, performance, performanceSize, powerTable, powerRows, center, range) {
  CreateCollisionAll(kLargeShape);
  ReqEffectShot(kEffectLargeFlight);
  SpeedSet(kLargeSpeed);
  _sm_blastFrames = RecordInt(kBlastFrames);
  uxSoundRequestLen(kSeLargeShot, uxCalcDistanceToPlayer(&_ob_position));
  _sb_state = 0;
}

// State 0 flies until _flightEnds, and state 1 is a blast that stays in place with its own shape
// and power row. A direct hit starts the blast too, so the player can be struck by the shot and
// then by the blast.
void CEc330ShotM::Main() {
  CEc330ShotBase::Main();
  switch (_sb_state) {
    case 0: {
      if (_flightEnds(kLargePower)) {
        uxSoundRequestLen(kSeLargeBurst, uxCalcDistanceToPlayer(&_ob_position));
        camMngRequestSwingV(kBurstShakeFrames, kBurstShakeAmplitude, kBurstShakeKind);
        StopEffectShot();
        RequestEffectStay(this, kEffectLargeBurst, GetDrawMatrix());
        _sb_blastTimer = _sm_blastFrames;
        // The flying shape must go before the blast's shape is made, because both use the same
        // slot.
        DeleteCollisionAll();
        CreateCollisionAll(kBlastShape);
        _sb_state = 1;
      }
      break;
    }
    case 1: {
      KdPoint at = _ob_position;
      // The first strike ends the shot, so one blast cannot hit the player on several frames.
      if (CheckHitToPlayer(&at, Power(kBlastPower))) {
        Kill();
        break;
      }
      // The old value is tested after the hit check: with 10 blast frames the calls see 10 down to
      // 0, which makes 11 checks, and with 0 there is still one.
      const s32 before = _sb_blastTimer--;
      if (before <= 0) Kill();
      break;
    }
    default: Kill(); break;
  }
}

void CEc330ShotM::MainOut() {
  _advance();
  CEc330ShotBase::MainOut();
}

TlTask* CreateEc330(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc330>(a); }
