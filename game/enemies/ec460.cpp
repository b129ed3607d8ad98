// The patrolling boss: its choices each frame (guard, strike, target an idle enemy, the win pose),
// the timers of the taunt, the idle period, the reinforcement calls and the bump attack, the
// patrol between its two lines, the blows and the barrage of sonic waves, and the waves.
#include "game/enemies/ec460.h"

#include <cmath>
#include <cstring>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"

std::array<SSoundData, EC460_SOUND_NUM> _Ec460SoundData = {{
    {22700, 127, 0, 0, 0},
    {22701, 127, 0, 0, 0},
    {22706, 127, 0, 0, 0},
    {22707, 127, 0, 0, 0},
    {22708, 127, 0, 0, 0},
    {22709, 127, 0, 0, 0},
    {22710, 127, 0, 0, 0},
}};

// Frame at which each barrage step closes, counted at motion base speed 1 and scaled in ATTACK01.
// The last entry is not compared there, because stepping to index 3 sets _scheduleDone.
const s16 barrageSchedule[EC460_BARRAGE_STEPS_NUM] = {25, 33, 53, 1000};
// Roll in degrees of the barrage waves, indexed by _waveIndex - 2, so the wave at motion mark 2
// takes -55 and the one at mark 5 takes 45.
const s8 barrageRolls[EC460_BARRAGE_STEPS_NUM] = {-55, 0, 40, 45};
// Runs parallel to waveRolls: entry i is the sideways shift of the ground effect for roll i. A
// roll used by an attack or by the barrage needs an entry in both tables, or its wave gets no
// ground effect.
const f32 waveSideOffsets[EC460_WAVE_ROLL_NUM] = {2.5f, 2.85f, 3.25f, 0.0f, -3.25f, -3.2f, -0.85f};
const f32 waveRolls[EC460_WAVE_ROLL_NUM] = {-60.0f, -55.0f, -45.0f, 0.0f, 40.0f, 45.0f, 75.0f};

namespace {

// Motion rows.
enum : int {
  kMotionIdle = 0,
  kMotionAppear = 2,
  kMotionRun = 4,
  kMotionGuard = 23,
  kMotionAttack = 14,   // the plain blow
  kMotionBarrage = 15,
  kMotionRetort = 16,
  kMotionCounter = 17,
  kMotionWin = 36,
  kMotionDead = 37,
  kMotionTaunt = 38,
  kMotionDash = 39,
};
// Knock-back motion by the side of the blow (front, back, side 2, side 3).
constexpr int kKnockBackMotion[4] = {24, 27, 25, 26};

// Player motions that count as running.
constexpr int kRunMotions[] = {6, 10, 11, 12, 13};
// Counted in calls of CheckPWalk, which are not the same as frames: the player's other moves cut
// the call short.
constexpr s16 kRunCountFrames = 24;
constexpr u32 kPlayerIds[] = {1000000, 1010000, 1020000};
constexpr s32 kBumpQuiet = 60;
// One above kBumpQuiet, so the capped timer still passes the >= 60 test and cannot grow without
// end.
constexpr s32 kAttackTimerTop = 61;
// Measured along z alone, since a patrol line is a line of constant z.
constexpr f32 kArrival = 2.0f;
constexpr int kCounterFrames = 21;
// 65536 units make a full turn, so one degree is 65536 / 360. A roll of -60 degrees becomes -10922
// after truncation.
constexpr f32 kDegreeToAngle = 182.04445f;
constexpr s16 kCallSwitch = 2, kWithdrawSwitch = 3;
constexpr int kFramesPerSecond = 60;
constexpr EnemyActionStep kStepBarrage = EnemyActionStep{15};
constexpr int kAnimTaunt = 1, kAnimBarrage = 28;  // IDLE2 and ATTACK01

// Effects.
constexpr u32 kEffectAttack = 1000300, kEffectBarrage = 1000310, kEffectRetort = 1000320, kEffectCounter = 1000330;
constexpr u32 kEffectWave = 1000301, kEffectWaveGround = 1000302;
constexpr u32 kEffectWin = 1000750, kEffectTaunt = 1000760, kEffectDead = 1000920;

// Voices.
constexpr u32 kVoiceTauntStrong = 1009500, kVoiceTauntWeak = 1009510, kVoiceTaunt = 1009520;
constexpr u32 kVoiceAppear[2] = {1009300, 1009310};
constexpr u32 kVoiceGuard = 1009050;
constexpr u32 kVoiceCounter[2] = {1009060, 1009070};
constexpr u32 kVoiceWinStrong = 1009410, kVoiceWin = 1009400;
constexpr u32 kVoiceDeadBeKilled = 1009200, kVoiceDead = 1009210;

// Rows of the shared character sound table.
constexpr int kRowTaunt = 20, kRowWin = 10, kRowDead = 134, kRowWave = 116, kRowWaveHigh = 117;
// Rows of _Ec460SoundData.
enum : int { kSndDeadStep = 0, kSndWaveEnd = 1, kSndBarrage = 2, kSndWave = 3, kSndRetort = 5, kSndRetortWave = 6 };

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_HIT, COL_DATA_WEAK},       {5, COL_KIND_BODY, COL_DATA_BODY},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {7, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK2},
};

// The wave of each attack kind: start in the boss's frame, roll, its sound record (-1 none) and row.
struct AttackWave {
  KdPoint offset;
  s8 roll;
  int record;
  int row;
};
constexpr AttackWave kPlainWave{{0, 6, 8, 1}, -60, kSndWave, kRowWave};
constexpr AttackWave kCounterWave{{0, 6, 5, 1}, -45, -1, kRowWave};
constexpr AttackWave kRetortWave{{0, 4, 10, 1}, 75, kSndRetortWave, kRowWaveHigh};
constexpr KdPoint kBarrageFirst{0, 5, 7, 1}, kBarrageNext{0, 6, 8, 1};
constexpr int kWaveShape = 7;
constexpr int kWavePower = 4;

// The record must be a valid row. AttackWave uses -1 for no sound, so ATTACK00 tests for that
// before it calls this.
void PlayRecord(CEnemyBase* e, int record) { SoundRequestEnemy(&_Ec460SoundData[static_cast<size_t>(record)], e, 0); }
void PlayRow(CEnemyBase* e, int row) { SoundRequestEnemy(row, e, 0); }

// The voice by the share of the first life left.
u32 VoiceByLife(const CEc460* e, u32 strong, u32 weak, u32 otherwise) {
  // With a first life of 900, 300 and more gives the strong voice, less than 90 the weak one, and
  // 90 to 299 the third. Passing 0 as weak drops the middle test, as LOST does.
  if (e->GetLife() >= e->GetFirstHp() / 3) return strong;
  if (weak && e->GetLife() < e->GetFirstHp() / 10) return weak;
  return otherwise;
}

CEc460* Boss(CEnemyBase* e) { return static_cast<CEc460*>(e); }

// Whether the state ended by itself (not replaced by another).
bool EndedItself(int param, int id) { return param == id; }

}  // namespace

// ---- CEc460 ----

CEc460::CEc460(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc460Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(0, 0, 0);
  SetAddAttackFlag(0);
  // Starts full, so the first frame in the normal step already passes the period test in Main.
  _idleTimer = PerformanceInt(EC460_IDLE_PERIOD);
  // Read before any state overwrites this field of the record through SetTurnSpeed.
  _baseTurnSpeed = PerformanceInt(EPF_TURN_SPEED);
  _firstLife = GetLife();
  _bossGauge = CreateBossGauge(this, GetLife(), 0);
}

// The field is written only if it fits wholly inside the record; with a shorter record the call
// changes nothing. The sum is made in 64 bits so that it cannot wrap, and memcpy makes no demand
// on the alignment of the field.
void CEc460::SetTurnSpeed(s32 angle) {
  // The boss's own copy of the record: every boss keeps its own turn speed.
  if (u64{EPF_TURN_SPEED} + sizeof angle <= GetPerformanceSize())
    std::memcpy(GetPerformance() + EPF_TURN_SPEED, &angle, sizeof angle);
}

// The kind selects motion, effect and wave in ATTACK00: 0 is the plain blow, 3 the counter after a
// guard, and 2 the retort after a bump, a knock-back or a paralysis. Clearing the watch stops
// MainOut from noting the player's moves until an attack turns it on again.
void CEc460::SetActionStepAttack(s8 kind) {
  _attackKind = kind;
  _addAttackWatch = 0;
  SetActionStep(ENEMY_STEP_ATTACK00);
}

// Returns 1 when the player is low, at or under EC460_PLAYER_LOW, and 0 when he is higher or
// absent. Callers that negate it therefore treat a missing player like one in the air.
int CEc460::CheckPHigh(CPlayer* player) const { return player && player->GetPosition()->y <= EC460_PLAYER_LOW; }

// Reports a running player at intervals. Starting from a count of 0, calls 1 to 24 only count and
// return 0; call 25 looks at the motion. A running motion returns 1 and restarts the count, while
// any other leaves it full, so the next call looks again.
int CEc460::CheckPWalk(CPlayer* player) {
  const bool counted = _runCount >= kRunCountFrames;
  if (!counted) ++_runCount;
  if (!counted || !player || !player->GetAnimation()) return 0;
  const int motion = player->GetAnimation()->GetMotionId();
  for (int m : kRunMotions) {
    if (m == motion) {
      _runCount = 0;
      return 1;
    }
  }
  return 0;
}

// The moves that have just begun are tested first, and a hit there returns before CheckPWalk, so
// the run count stands still on that call.
int CEc460::CheckAllMove(CPlayer* player) {
  if (!player) return 0;
  if (player->GetJustSlash() || player->GetJustStab() || player->GetJustJump() || player->GetJustGuardBreak() ||
      player->GetJustLanding() || player->GetJustDashEnd() || player->GetJustShot())
    return 1;
  return CheckPWalk(player);
}

// Claims the first low, idle enemy in the stage list as the target of the next blow. It changes
// state when it returns 1, so call it only when an attack will follow. While a target is held it
// returns 0; the attack states release it on leaving.
int CEc460::CheckEHigh() {
  if (_enemyTargeted) return 0;
  CStageChara* chara = GetStageCharaBase();
  TlTask* root = chara ? chara->GetEnemyRoot() : nullptr;
  if (!root) return 0;
  for (TlTask* t = root->GetChild(); t; t = t->GetNext()) {
    // The list may hold tasks that are not objects; the cast gives null for those and they are
    // passed over.
    auto* e = dynamic_cast<CObjectBase*>(t);
    // Itself is left out too, whatever id its package gives it.
    if (!e || e == this || static_cast<u32>(e->GetObjectId()) == EC460_OBJECT_ID) continue;
    if (e->GetPosition()->y > EC460_ENEMY_LOW) continue;
    // Passes over an enemy that is playing a motion other than row 0. One whose motion speed is 0
    // counts as idle whatever its row.
    if (e->GetMotionSpeed() != 0.0f && e->GetMotionId() != 0) continue;
    e->SetDamageOk(1);
    _enemyTargeted = 1;
    // A copy of the place, not a pointer to the enemy, so the aim stays valid if that enemy moves
    // or is removed.
    _enemyTargetPos = *e->GetPosition();
    return 1;
  }
  return 0;
}

// Places the attack shape at the boss and fills the record for the two callers below. A shape
// outside the attack slots gives null, which they must test before they use the link.
ColLinkData* CEc460::CheckHitToPlayerSub(int power, int shape, SCollisionData* cd) {
  ColLinkData* link = shape >= 0 && shape < OB_ATTACK_SLOTS ? GetCollisionAttackData(shape) : nullptr;
  if (link) scolSetColPosition(link, GetObject(), &_ob_position, &_ob_rotation, 1);
  cd->Init(this, &_ob_position, GetPowerData(power));
  return link;
}

int CEc460::CheckHitToPlayer2(int power, int shape) {
  SCollisionData cd;
  ColLinkData* link = CheckHitToPlayerSub(power, shape, &cd);
  return link ? scolZapPlayer(link, &cd) : 0;
}

int CEc460::CheckHitToEnemy2(int power, int shape) {
  SCollisionData cd;
  ColLinkData* link = CheckHitToPlayerSub(power, shape, &cd);
  return link ? scolAttackNonDamageMe(link, &cd, EC460_OBJECT_ID, 0, 1) : 0;
}

// Choices are made only from the normal, run and dash steps, so a guard or an attack under way is
// not interrupted here. Later choices overwrite earlier ones: the guard comes first, then the
// attack, and the player's death last. The final switch reads the step again and so already sees
// this frame's choice.
void CEc460::Main() {
  CEnemyBase::Main();
  CPlayer* player = GetStagePlayer();
  // The step before any choice. The guard test below depends on it even after SetActionStep has
  // changed the current one.
  const EnemyActionStep step = GetActionStep();
  if (player && (step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_RUN || step == ENEMY_STEP_RUN2)) {
    const int low = CheckPHigh(player);
    bool guard = false;
    // The chance is rolled last, so a roll is made only when there is a shot or spell to guard
    // against. A failed roll falls through to the melee test in the same frame.
    if (low && (player->GetJustShot() || player->GetJustSpell()) && Rd2(PerformanceInt(EC460_GUARD_SHOT))) {
      SetActionStep(ENEMY_STEP_DEFEND);
      guard = true;
    } else {
      const bool behind = AngleToCross(GetRotationToPlayerDiff()->y) == ANGLE_CROSS_BACK;
      const bool blow = player->GetJustSlash() || player->GetJustStab() || player->GetJustGuardBreak();
      const bool inFront = AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT;
      // A blow is guarded at range state 0 or 1 with the boss in front of the player. A player
      // behind the boss rules it out while the boss is in the run step, and in the other steps too
      // if he is high.
      if (!(behind && step == ENEMY_STEP_RUN) && GetRangeState() <= 1 && blow && inFront && !(behind && !low) &&
          Rd2(PerformanceInt(EC460_GUARD_MELEE))) {
        SetActionStep(ENEMY_STEP_DEFEND);
        guard = true;
      }
    }
    if (!guard && GetActionStep() != ENEMY_STEP_RUN) {
      // The player comes first. CheckEHigh claims an enemy as a side effect, so it is reached only
      // when no attack on the player was chosen.
      if (low && CheckAllMove(player) && Rd2(PerformanceInt(EC460_ATTACK_MOVE))) {
        SetActionStepAttack(0);
      } else if (CheckEHigh()) {
        SetActionStepAttack(0);
      }
    }
    // Placed after the other choices so that the win pose replaces a guard or attack chosen in
    // this frame.
    if (player->CheckDeadStart()) SetActionStep(ENEMY_STEP_LOST);
  }
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_DEAD_START: RequestEnesetCheckInWithdraw(kWithdrawSwitch); break;
    case ENEMY_STEP_NORMAL:
      // The timer restarts whether or not the taunt is chosen, which gives one roll per idle
      // period. MainOut advances it in every step, so it may be full already when the normal step
      // begins.
      if (_idleTimer >= PerformanceInt(EC460_IDLE_PERIOD)) {
        if (_tauntReady && Rd2(PerformanceInt(EC460_TAUNT_CHANCE))) SetActionStep(ENEMY_STEP_IDLE2);
        _idleTimer = 0;
      }
      break;
    default: break;
  }
  if (_bossGauge) _bossGauge->SetBossHP(GetLife());
}

void CEc460::MainOut() {
  CEnemyBase::MainOut();
  CPlayer* player = GetStagePlayer();
  // Latches a low player's move made while an attack is watching, so _attackNext can still answer
  // it after the move is over. A missing player fails CheckPHigh, which keeps the null away from
  // the next test.
  if (_addAttackWatch && CheckPHigh(player) && CheckAllMove(player)) _addAttack = 1;
  // The interval is in seconds. With 10, the limit is 600 and the 601st count makes the taunt
  // ready; counting then stops while it stays ready.
  if (!_tauntReady && ++_tauntTimer > PerformanceInt(EC460_TAUNT_INTERVAL) * kFramesPerSecond) _tauntReady = 1;
  if (_idleTimer < PerformanceInt(EC460_IDLE_PERIOD)) ++_idleTimer;
  // Runs in every step, attacks included. The timer restarts at each request, so the calls repeat
  // at a steady interval.
  if (++_callTimer > PerformanceInt(EC460_CALL_INTERVAL) * kFramesPerSecond) {
    RequestEnesetCheckIn(kCallSwitch, -1);
    _callTimer = 0;
  }
  if (_attackTimer < kAttackTimerTop) ++_attackTimer;
}

int CEc460::CollisionCallHitObject(void* owner, unsigned int ownerType) {
  const int motion = GetMotionId();
  // A touch starts the attack only from the idle, run and dash motions and after 60 quiet frames.
  // Without that limit, lasting contact would restart the blow again and again.
  if (_attackTimer >= kBumpQuiet && (motion == kMotionIdle || motion == kMotionRun || motion == kMotionDash)) {
    // Only a character has an id and a place to aim at; the player is struck without being chosen.
    if (ownerType == COL_OWNER_CHARACTER && owner) {
      auto* other = static_cast<CObjectBase*>(owner);
      const u32 id = static_cast<u32>(other->GetObjectId());
      if (id != kPlayerIds[0] && id != kPlayerIds[1] && id != kPlayerIds[2]) {
        _enemyTargeted = 1;
        _enemyTargetPos = *other->GetPosition();
      }
    }
    SetActionStepAttack(2);
    SetAtInit();
  }
  return 1;
}

// Keeps the result so that DEFEND can see on a later frame that a blow landed on the guard.
int CEc460::Damage(KdPoint* at, SPowerData* power) {
  _damageType = static_cast<s8>(CEnemyBase::Damage(at, power));
  return _damageType;
}

void CEc460::DrawShadow() {
  if (GetMotionId() == kMotionDead) {
    DrawShadowCenterOfNode(0, 17, 0);
  } else {
    DrawShadowCenterOfNode(6, 10, 0);
  }
}

// ---- CEc460Animation ----

CEc460Animation::CEc460Animation(CEnemyBase* boss, SMotionData* table)
    : CEnemyAnimationBase(boss, table),
      _boss(Boss(boss)),
      _patrolPoint{boss->PerformanceFloat(EC460_PATROL_MIN_X), 0.0f, boss->PerformanceFloat(EC460_PATROL_A_Z), 1.0f} {}

// Run on entry to the taunt, guard, win, death and attack states. Without it a _once flag left set
// by the previous state would suppress that mark's sound or wave. _guardTime is not among these
// fields, so DEFEND zeroes it itself.
void CEc460Animation::_clearFlags() {
  _guardCounter = 0;
  _guardFrames = 0;
  _noTurn = 0;
  _scheduleIndex = 0;
  _scheduleDone = 0;
  _soundIndex = 0;
  _runAfter = 0;
  _once1 = _once2 = _once3 = _once4 = _once5 = 0;
  _motionDone = 0;
  _waveIndex = 0;
}

// Returns 1 on the first frame that finds the mark reached and 0 afterwards, until _clearFlags
// resets the flag. Each flag must serve a single mark within a state.
int CEc460Animation::_once(u8* flag, int mark) {
  if (*flag || !ReachedMark(mark)) return 0;
  *flag = 1;
  return 1;
}

// Depends on the attack motions filling rows 14 to 17 without a gap.
int CEc460Animation::AttackMotionCheck() const {
  const int row = GetMotionId();
  return row >= kMotionAttack && row <= kMotionCounter;
}

// Both heights are set to 0 so that only the yaw matters. The boss's turn speed goes into the
// step, which is how RUN and RUN2 control how sharply it bends toward the point.
void CEc460Animation::TurnToPoint(const KdPoint* p) {
  KdPoint to{p->x, 0.0f, p->z, 1.0f};
  KdPoint from = *_boss->GetPosition();
  from.y = 0.0f;
  KdRotation facing{};
  VectorToRotation(&facing, &to, &from);
  KdRotation* r = _boss->GetRotation();
  r->y = EnemyWrapAngle(r->y + AngleCalculateDifference(facing.y, r->y, _boss->GetTurnSpeed()));
}

// Within 2 units along z counts as arrived, whatever the x: a boss at z 48.5 has reached a point
// at z 50. The next point is chosen before returning 1, so a run started later already has its
// goal.
int CEc460Animation::TurnToPointCheck(const KdPoint* p) {
  if (std::fabs(_boss->GetPosition()->z - p->z) > kArrival) return 0;
  ChengePointSub();
  return 1;
}

// Picks a random x between the patrol limits on the line that _nextLineB names, then flips the
// flag, so repeated calls alternate between the lines.
void CEc460Animation::ChengePointSub() {
  const f32 minX = _boss->PerformanceFloat(EC460_PATROL_MIN_X);
  const f32 x = minX + Rdf(0.0f, _boss->PerformanceFloat(EC460_PATROL_MAX_X) - minX);
  if (_nextLineB) {
    _patrolPoint = KdPoint{x, 0.0f, _boss->PerformanceFloat(EC460_PATROL_B_Z), 1.0f};
    _nextLineB = 0;
  } else {
    _patrolPoint = KdPoint{x, 0.0f, _boss->PerformanceFloat(EC460_PATROL_A_Z), 1.0f};
    _nextLineB = 1;
  }
}

// Picks the line from the boss's place between them. With line A at z 100 and B at z 0, q is -25:
// at z 20, d is -80, below -75, so A is next; at z 90, d is -10, above -25, so B is next. From z
// 25 to 75 the player decides.
void CEc460Animation::ChengePoint(s8) {
  const f32 lineA = _boss->PerformanceFloat(EC460_PATROL_A_Z);
  const f32 d = _boss->GetPosition()->z - lineA;
  const f32 q = (_boss->PerformanceFloat(EC460_PATROL_B_Z) - lineA) / 4.0f;
  if (d < 3.0f * q) {
    _nextLineB = 0;
  } else if (d > q) {
    _nextLineB = 1;
  } else {
    // Between the two bounds only when the lines run the other way: by where the player stands.
    CPlayer* player = GetStagePlayer();
    // With no player the boss's own z stands in, the two compare equal, and the line is drawn at
    // random.
    const f32 pz = player ? player->GetPosition()->z : _boss->GetPosition()->z;
    const f32 bz = _boss->GetPosition()->z;
    _nextLineB = pz < bz ? 1 : pz > bz ? 0 : static_cast<u8>(Rd(0, 1));
  }
  ChengePointSub();
}

// Splits at the midpoint instead of the quarters, without regard to the player. With A at z 100
// and B at z 0, a boss at z 30 heads for A and one at z 80 for B.
void CEc460Animation::ChengePoint2(s8) {
  const f32 lineA = _boss->PerformanceFloat(EC460_PATROL_A_Z);
  const f32 d = _boss->GetPosition()->z - lineA;
  const f32 q = (_boss->PerformanceFloat(EC460_PATROL_B_Z) - lineA) / 2.0f;
  _nextLineB = d < q ? 0 : d > q ? 1 : static_cast<u8>(Rd(0, 1));
  ChengePointSub();
}

// The offset is turned by the boss's rotation before its position is added, so the wave starts in
// front of it whichever way it faces. The whole degrees are handed over beside the converted angle
// because the wave looks them up in waveRolls. No pointer is kept: the wave ends itself in
// _callKillOrder.
void CEc460Animation::SonicWave(s8 degrees) {
  KdPoint start;
  MatrixApplyPoint(&start, _boss->GetRotation(), &_waveOffset);
  start = start + *_boss->GetPosition();
  start.w = 1.0f;
  const KdRotation rot{0, _boss->GetRotation()->y, static_cast<s32>(static_cast<f32>(degrees) * kDegreeToAngle)};
  new CEc460SonicWave(_boss, &start, &rot, _boss->PerformanceFloat(EC460_WAVE_SPEED),
                      _boss->PerformanceInt(EC460_WAVE_LIFE), degrees);
}

// SonicWave reads its start from _waveOffset, so the offset has to be stored first.
void CEc460Animation::_wave(const KdPoint& offset, s8 degrees) {
  _waveOffset = offset;
  SonicWave(degrees);
}

int CEc460Animation::IDLE(int message, int) {
  CEc460* e = _boss;
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  if (e->GetActionStep() != ENEMY_STEP_NORMAL) return ANIM_RET_END;
  // The dash is rolled for only at the end of the motion, so the idle pose is not broken off
  // midway.
  if (GetFrameMotion() >= e->GetFrameMotionMax() - 1.0f && Rd2(e->PerformanceInt(EC460_DASH_START)))
    e->SetActionStep(ENEMY_STEP_RUN2);
  return e->GetActionStep() != ENEMY_STEP_NORMAL ? ANIM_RET_END : ANIM_RET_CONTINUE;
}

int CEc460Animation::IDLE2(int message, int param) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      _clearFlags();
      RequestMotion(kMotionTaunt);
      StartRun();
      RequestEffect(e, kEffectTaunt);
      EnemyVoiceAdxRequest(VoiceByLife(e, kVoiceTauntStrong, kVoiceTauntWeak, kVoiceTaunt), 0);
      break;
    case ANIM_MSG_FRAME:
      ProcessRun();
      if (_once(&_once5, 5)) PlayRow(e, kRowTaunt);
      break;
    case ANIM_MSG_LEAVE:
      e->SetCallInit();
      // If another state replaced the taunt, the step is already taken and must not be
      // overwritten. The LEAVE branches of the other states make the same test for the same
      // reason.
      if (EndedItself(param, kAnimTaunt)) e->SetActionStep(ENEMY_STEP_RUN2);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::APPEAR(int message, int param) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDraw(1);
      e->SetNextMotionDontLink();
      RequestMotion(kMotionAppear);
      StartRun();
      EnemyVoiceAdxRequest(kVoiceAppear[Rd(0, 1)], 0);
      break;
    case ANIM_MSG_FRAME: ProcessRun(); break;
    case ANIM_MSG_LEAVE:
      // Done on leaving, outside the test below, so the boss can be hit and locked on to even if
      // its entrance was cut short.
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      if (EndedItself(param, ANIM_ID_APPEAR)) e->SetActionStep(ENEMY_STEP_RUN2);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::RUN(int message, int) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionRun);
      StartRun();
      e->SetTurnSpeed(EC460_TURN_RUN);
      break;
    case ANIM_MSG_FRAME: {
      ProcessRun();
      KdPoint node;
      // The running body strikes on every frame, at the place of node 19. If that place cannot be
      // had, the frame goes without a hit test.
      if (e->GetNodeConverted(&node, 19)) {
        const SMotionData* row = GetMotion();
        RequestCheckHitToPlayer(&node, e->GetRotation(), e->GetPowerData(), e->GetCollisionAttackData(row->attack),
                                &node, e, e->GetObject());
      }
      // Checked before turning: on arrival _patrolPoint already holds the next point, and the boss
      // must not start to bend toward it while still running.
      if (TurnToPointCheck(&_patrolPoint)) {
        e->SetActionStep(ENEMY_STEP_NORMAL);
        return ANIM_RET_END;
      }
      TurnToPoint(&_patrolPoint);
      break;
    }
    case ANIM_MSG_LEAVE: e->SetTurnSpeed(e->GetBAngle()); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::RUN2(int message, int) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionDash);
      StartRun();
      e->SetTurnSpeed(e->GetBAngle());
      break;
    case ANIM_MSG_FRAME:
      ProcessRun();
      if (TurnToPointCheck(&_patrolPoint)) {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      } else {
        TurnToPoint(&_patrolPoint);
        // The dash may stop short of the line at the end of a motion pass. _patrolPoint is left
        // alone then, so the next run goes on to the same point.
        if (GetFrameMotion() >= e->GetFrameMotionMax() - 1.0f && Rd2(e->PerformanceInt(EC460_DASH_STOP)))
          e->SetActionStep(ENEMY_STEP_NORMAL);
      }
      return e->GetActionStep() != ENEMY_STEP_RUN2 ? ANIM_RET_END : ANIM_RET_CONTINUE;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::DEFEND(int message, int param) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      _clearFlags();
      _guardTime = 0;
      e->SetDamageTypeInit();
      RequestMotion(kMotionGuard);
      EnemyVoiceAdxRequest(kVoiceGuard, 0);
      e->SetTurnSpeed(EC460_TURN_GUARD);
      break;
    case ANIM_MSG_FRAME:
      // Damage type 1, stored by Damage, opens the way to a counter. Once the roll succeeds it is
      // not made again during this guard.
      if (!_guardCounter && e->GetDamageType() == 1 && Rd2(e->PerformanceInt(EC460_COUNTER))) {
        _guardCounter = 1;
        _guardFrames = 0;
      }
      if (_guardCounter) {
        // The count includes the frame of the successful roll, so the guard ends on the 21st frame
        // from there. The ordinary guard time no longer runs meanwhile.
        if (++_guardFrames >= kCounterFrames) return ANIM_RET_END;
      } else if (++_guardTime >= e->PerformanceInt(EC460_GUARD_TIME)) {
        return ANIM_RET_END;
      }
      break;
    // The guard pose is kept when its motion runs out; the two frame counts above decide how long
    // the guard lasts.
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      if (EndedItself(param, ANIM_ID_DEFEND)) {
        if (_guardCounter) {
          e->SetActionStepAttack(3);
          EnemyVoiceAdxRequest(kVoiceCounter[Rd(0, 1)], 0);
        } else {
          e->SetActionStep(ENEMY_STEP_NORMAL);
        }
      }
      e->SetTurnSpeed(e->GetBAngle());
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::KNOCK_BACK(int message, int param) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      // The mask keeps the index within the four entries of the table.
      RequestMotion(kKnockBackMotion[e->GetDamageCross() & 3]);
      e->SetDamageOk(0);
      StopEffect0(&_effectHandle);
      StartRun();
      break;
    case ANIM_MSG_FRAME: {
      ProcessRun();
      CPlayer* player = GetStagePlayer();
      // Damage stays off until the player changes motion. Each change gives the boss a chance to
      // break out; if the roll fails, damage is allowed again and the knock-back goes on.
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) {
        if (Rd2(e->PerformanceInt(EC460_BREAK_OUT))) return ANIM_RET_END;
        e->SetDamageOk(1);
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      // Restored on every way out, because the state may end before the player has changed motion.
      e->SetDamageOk(1);
      if (EndedItself(param, ANIM_ID_KNOCK_BACK)) e->SetActionStepAttack(2);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// An attack may have been cut off by the hit, and its effect would otherwise play on through the
// fall. PARALYZE, KNOCK_BACK and DEAD_START stop it for the same reason.
int CEc460Animation::KNOCK_FLY(int message, int param) {
  if (message == ANIM_MSG_ENTER) StopEffect0(&_effectHandle);
  return CEnemyAnimationBase::KNOCK_FLY(message, param);
}

int CEc460Animation::PARALYZE(int message, int param) {
  CEc460* e = _boss;
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  if (message == ANIM_MSG_ENTER) {
    // The player's height is taken at the start of the paralysis and decides at its end: a high or
    // absent player makes the boss run, a low one draws the retort. An attack motion still in
    // place overrides both and leads to the normal step.
    _runAfter = !e->CheckPHigh(GetStagePlayer());
    StopEffect0(&_effectHandle);
  }
  if (message == ANIM_MSG_LEAVE && EndedItself(param, ANIM_ID_PARALYZE)) {
    if (AttackMotionCheck()) {
      e->SetActionStep(ENEMY_STEP_NORMAL);
    } else if (_runAfter) {
      e->SetActionStep(ENEMY_STEP_RUN);
    } else {
      e->SetActionStepAttack(2);
    }
  }
  return answer;
}

int CEc460Animation::LOST(int message, int) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      _clearFlags();
      RequestMotion(kMotionWin);
      StartRun();
      RequestEffect(e, kEffectWin);
      EnemyVoiceAdxRequest(VoiceByLife(e, kVoiceWinStrong, 0, kVoiceWin), 0);
      e->SetEndWinAction(0);
      break;
    case ANIM_MSG_FRAME:
      ProcessRun();
      if (_once(&_once5, 5)) PlayRow(e, kRowWin);
      // Both the pose and the voice must have finished before the win action is reported as over.
      if (_motionDone && CheckAdxEndEnemy()) e->SetEndWinAction(1);
      break;
    case ANIM_MSG_MOTION_END:
      // The pose freezes on its last frame for good.
      if (!_motionDone) e->SetMotionSpeed(0.0f);
      _motionDone = 1;
      return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::DEAD_START(int message, int param) {
  if (message == ANIM_MSG_ENTER) StopEffect0(&_effectHandle);
  return CEnemyAnimationBase::DEAD_START(message, param);
}

int CEc460Animation::DEAD(int message, int param) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      _clearFlags();
      RequestEffect(e, kEffectDead);
      RequestMotion(kMotionDead);
      PlayRow(e, kRowDead);
      EnemyVoiceAdxRequest(e->GetBeKilled() ? kVoiceDeadBeKilled : kVoiceDead, 0);
      break;
    case ANIM_MSG_FRAME:
      if (_once(&_once1, 1)) PlayRecord(e, kSndDeadStep);
      if (_once(&_once2, 2)) PlayRecord(e, kSndDeadStep);
      break;
    case ANIM_MSG_MOTION_END: {
      // The last frame holds until the death voice has finished.
      if (!CheckAdxEndEnemy()) return ANIM_RET_KEEP;
      return CEnemyAnimationBase::DEAD(message, param);
    }
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_DEAD_WAIT); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// A chosen enemy is faced at once by setting the yaw, and _noTurn then keeps _attackFrame from
// turning back to the player. With no such target, turning is allowed only while the player is
// low.
void CEc460Animation::_target() {
  CEc460* e = _boss;
  if (e->GetEnemyTargeted()) {
    KdRotation facing{};
    KdPoint to = *e->GetEnemyTargetPos();
    VectorToRotation(&facing, &to, e->GetPosition());
    e->GetRotation()->y = facing.y;
    _noTurn = 1;
  } else {
    _noTurn = !e->CheckPHigh(GetStagePlayer());
  }
}

// Motion marks 0 and 1 bound the time in which the blow strikes, both ends included. The boss may
// follow the player before and during it, but not after. The blow is tested against the player and
// the other enemies alike.
void CEc460Animation::_attackFrame() {
  CEc460* e = _boss;
  const f32 f = GetFrameMotion();
  if (f <= GetMotionDataFrame(1) && !_noTurn) e->TurnToPlayer(0);
  if (f >= GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) {
    const SMotionData* row = GetMotion();
    e->CheckHitToPlayer2(row->power, row->attack);
    e->CheckHitToEnemy2(row->power, row->attack);
  }
}

// Chains attacks. A move noted during the attack, with a successful roll, or a fresh idle enemy
// while _noTurn is set, leads to another one: the barrage after ATTACK00, the plain blow after
// ATTACK01. Otherwise the boss picks a patrol point and returns to normal. Callers must release
// the old target first, since CheckEHigh returns 0 while one is held.
void CEc460Animation::_attackNext(bool barrageFirst) {
  CEc460* e = _boss;
  if (e->GetAddAttack() && Rd2(e->PerformanceInt(EC460_BARRAGE))) {
    if (barrageFirst) {
      e->SetActionStep(kStepBarrage);
    } else {
      e->SetActionStepAttack(0);
    }
  } else if (_noTurn && e->CheckEHigh()) {
    if (barrageFirst) {
      e->SetActionStep(kStepBarrage);
    } else {
      e->SetActionStepAttack(0);
    }
  } else {
    ChengePoint(1);
    e->SetActionStep(ENEMY_STEP_NORMAL);
    e->SetRunInit();
  }
}

int CEc460Animation::ATTACK00(int message, int param) {
  CEc460* e = _boss;
  const s8 kind = e->GetActionStepAttack();
  switch (message) {
    case ANIM_MSG_ENTER: {
      _clearFlags();
      _soundIndex = 4;
      e->SetTurnSpeed(EC460_TURN_ATTACK);
      int motion = kMotionRetort;
      if (kind == 0) {
        motion = kMotionAttack;
        _effectHandle = RequestEffect(e, kEffectAttack);
      } else if (kind == 3) {
        motion = kMotionCounter;
        _effectHandle = RequestEffect(e, kEffectCounter);
        e->SetDefend(1);
      } else {
        _effectHandle = RequestEffect(e, kEffectRetort);
        PlayRecord(e, kSndRetort);
      }
      // Has to follow _clearFlags, which would wipe the _noTurn set here.
      _target();
      RequestMotion(motion);
      e->SetAddAttackFlag(kind == 0 ? 1 : 0);
      break;
    }
    case ANIM_MSG_FRAME:
      _attackFrame();
      // The counter defends from its entry up to mark 1 and is open from there on.
      if (kind == 3 && _once(&_once1, 1)) e->SetDefend(0);
      if (_once(&_once2, 2)) {
        const AttackWave& w = kind == 0 ? kPlainWave : kind == 3 ? kCounterWave : kRetortWave;
        _wave(w.offset, w.roll);
        if (w.record >= 0) PlayRecord(e, w.record);
        PlayRow(e, w.row);
        // The player may have jumped or landed since the start, and _attackNext uses this value to
        // decide whether to look for an idle enemy.
        _noTurn = !e->CheckPHigh(GetStagePlayer());
      }
      if (kind == 3 && _once(&_once3, 3)) PlayRow(e, kRowTaunt);
      if (_once(&_once4, 4)) _soundIndex = 5;
      if (_once(&_once5, 5) && kind == 2) PlayRecord(e, kSndDeadStep);
      break;
    case ANIM_MSG_LEAVE:
      // Comes before _attackNext so that CheckEHigh can claim a new target.
      e->SetEnemyTargeted(0);
      if (EndedItself(param, ANIM_ID_ATTACK00)) {
        // The retort does not chain: the boss runs off toward a line picked by ChengePoint2.
        if (kind == 2) {
          ChengePoint2(1);
          e->SetActionStep(ENEMY_STEP_RUN);
        } else {
          _attackNext(true);
        }
      }
      e->SetTurnSpeed(e->GetBAngle());
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc460Animation::ATTACK01(int message, int param) {
  CEc460* e = _boss;
  switch (message) {
    case ANIM_MSG_ENTER:
      _clearFlags();
      // Marks 0 and 1 bound the blow, so the waves begin at mark 2 and end at mark 5.
      _waveIndex = 2;
      _scheduleIndex = 0;
      _effectHandle = RequestEffect(e, kEffectBarrage);
      e->TurnToPlayer(1);
      RequestMotion(kMotionBarrage);
      e->SetAddAttackFlag(1);
      e->SetTurnSpeed(EC460_TURN_ATTACK);
      // Without a chosen enemy _noTurn stays 0 from _clearFlags, so the boss follows the player at
      // first even if he is high.
      if (e->GetEnemyTargeted()) _target();
      break;
    case ANIM_MSG_FRAME: {
      _attackFrame();
      if (_scheduleDone) break;
      const f32 f = GetFrameMotion();
      // The scheduled frame is scaled by the motion's base speed: at 1.5 the first step closes at
      // frame 37.5 rather than 25.
      if (f >= static_cast<f32>(barrageSchedule[_scheduleIndex]) * e->GetMotionBaseSpeed()) {
        // EC460_BARRAGE_STEPS sets how far the barrage goes. With 2, frame 25 moves to index 1 and
        // frame 33 ends the state; with 4, frames 25, 33 and 53 lead to index 3, _scheduleDone is
        // set and the motion plays out.
        if (_scheduleIndex < e->PerformanceInt(EC460_BARRAGE_STEPS) - 1) {
          if (++_scheduleIndex >= EC460_BARRAGE_STEPS_NUM - 1) _scheduleDone = 1;
        } else {
          // Cut short: no further wave.
          StopEffect0(&_effectHandle);
          return ANIM_RET_END;
        }
      }
      // The limit of 5 keeps the index into barrageRolls at 3 or less.
      if (_waveIndex <= 5 && ReachedMark(_waveIndex)) {
        _wave(_waveIndex == 2 ? kBarrageFirst : kBarrageNext, barrageRolls[_waveIndex - 2]);
        PlayRow(e, kRowWaveHigh);
        PlayRecord(e, kSndBarrage);
        ++_waveIndex;
        _noTurn = !e->CheckPHigh(GetStagePlayer());
      }
      break;
    }
    case ANIM_MSG_LEAVE:
      e->SetEnemyTargeted(0);
      if (EndedItself(param, kAnimBarrage)) _attackNext(false);
      e->SetTurnSpeed(e->GetBAngle());
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- CEc460SonicWave ----

CEc460SonicWave::CEc460SonicWave(CEnemyBase* boss, const KdPoint* pos, const KdRotation* rot, f32 speed, int life,
                                 int degrees)
    : CEnemyBulletBase(boss, pos, rot, speed, life, kWaveShape, kWavePower), _roll(degrees) {
  // The roll tilts the wave without turning its path.
  const KdVector ahead{0.0f, 0.0f, speed, 0.0f};
  MatrixApplyVectorZXY(&_ob_velocity, rot, &ahead);
  _flightEffect = RequestEffect(this, kEffectWave);
  // A wave without roll, or with one missing from waveRolls, leaves no trace on the ground.
  if (SetWavePos(&_groundPos, rot, pos)) {
    _hasGround = 1;
    // The matrix must be filled before its address goes to the effect below.
    UpdateMatrixWave(rot);
    _groundEffect = RequestEffect(GetEffectIdReal(this, kEffectWaveGround), 0, GetObject(), &_groundMatrix);
  }
}

// The ground effect was given the address of _groundMatrix inside this object, so it must be
// stopped before the object goes.
CEc460SonicWave::~CEc460SonicWave() {
  StopEffect0(&_flightEffect);
  StopEffect0(&_groundEffect);
}

// Finds the point under the wave for the ground effect. With roll 40, yaw 0 and the wave at (10,
// 6, 20), the shift is -3.25 and the point is (6.75, 0, 20). The wave's height is left out, so the
// effect stays at height 0.
int CEc460SonicWave::SetWavePos(KdPoint* out, const KdRotation* rot, const KdPoint* pos) const {
  int index = -1;
  for (int i = 0; i < EC460_WAVE_ROLL_NUM; ++i) {
    // The exact comparison holds because the rolls are small whole numbers, which a float stores
    // without error.
    if (waveRolls[i] == static_cast<f32>(_roll)) index = i;
  }
  if (index < 0 || _roll == 0) return 0;
  // Only the yaw is used; the wave's roll would lift the sideways shift off the ground.
  const KdRotation yaw{0, rot->y, 0};
  const KdPoint side{waveSideOffsets[index], 0.0f, 0.0f, 1.0f};
  KdPoint turned;
  uxMatrixApplyPointZXY(&turned, &yaw, &side);
  *out = KdPoint{turned.x + pos->x, turned.y, turned.z + pos->z, 1.0f};
  return 1;
}

void CEc460SonicWave::UpdateMatrixWave(const KdRotation* rot) {
  // The translation and rotation build on what the matrix holds, so it is reset first.
  KdMatrixUnit(_groundMatrix);
  KdMatrixTranslate(_groundMatrix, &_groundPos);
  KdMatrixRotateY(_groundMatrix, rot->y);
}

// Recomputes the ground point from the present position, which keeps the ground effect beside the
// wave as it flies.
void CEc460SonicWave::UpdateMatrix() {
  epRotTransMatrixZXY(_ob_drawMatrix, &_ob_position, &_ob_rotation);
  if (SetWavePos(&_groundPos, &_ob_rotation, &_ob_position)) UpdateMatrixWave(&_ob_rotation);
}

// Places the shape by the full matrix, so the wave strikes with its tilt, then returns the
// player's result plus that of the other objects. A missing shape gives 0.
int CEc460SonicWave::RequestCheckHitToAll(f32 matrix[16], SPowerData* power, ColLinkData* link, KdPoint* hitPos,
                                          CObjectBase* owner, VdObject3D* object) {
  if (!link) return 0;
  scolSetColPosition2(link, object, matrix);
  SCollisionData cd;
  cd.Init(owner, hitPos, power);
  const int player = scolZapPlayer(link, &cd);
  return player + scolAttackNonDamageMe(link, &cd, EC460_OBJECT_ID, 0, 0);
}

void CEc460SonicWave::_callCheckHit() {
  // The boss is the attacker of the record only while it is in play.
  CEnemyBase* boss = FindOwner();
  if (!boss) return;
  RequestCheckHitToAll(_ob_drawMatrix, &_eb_power, GetCollisionAttackData(0), &_ob_position, boss, GetObject());
}

void CEc460SonicWave::_callKillOrder() {
  // A hit on a character or an object does not end it: it passes through.
  if (!FindOwner()) _eb_expired = 1;
  if (!_eb_expired && !_eb_mapHit) return;
  SoundRequestEnemy(&_Ec460SoundData[kSndWaveEnd], uxCalcDistanceToPlayer(&_ob_position), 0);
  Kill();
}

TlTask* CreateEc460(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc460>(a); }
