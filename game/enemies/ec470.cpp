// The knife duellist's decisions: the range flags, the dodges and counter-dashes against what the
// player just did, the attack choice, dash directions away from walls, warp places around the
// player, the run target and the after-image that keeps the player's lock.
#include "game/enemies/ec470.h"

#include <cmath>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/enemies/enemy_reaction.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

// Decides what the boss does next and leaves the playing of it to the animation states. Main
// renews the range flags, then updates the after-image lock, and in the standing and running steps
// lets CounterActionCheck answer the player's last move. Choices end in SetActionStep, with the
// attack id stored beforehand for the states to read. The win state is shared with the animation:
// Main sets 1 when the player starts dying, a state raises it to 2, and Main then forces the win
// pose. In the tables below, column 0 tops AttackBranch's roll and the columns after it hold upper
// bounds.
const s32 E470_AtkActTblShort[EC470_ATK_ROWS][EC470_ATK_COLUMNS] = {{10, 5, 7, 9, 0}, {10, 4, 6, 9, 0}};
const s32 E470_AtkActTblMiddle[EC470_ATK_ROWS][EC470_ATK_COLUMNS] = {{10, 5, 6, 8, 9}, {10, 4, 5, 8, 9}};

namespace {

// Peculiarity words.
enum : int {
  kPecAvoidSlash = 0,
  kPecAvoidShot = 1,
  kPecAvoidGuardBreak = 2,
  kPecAvoidStab = 3,
  kPecCounterSlash = 6,  // to 12: slash, shot, guard break, dash, dash end, jump, landing
  // Raises the slash, shot and guard break dodge odds at middle range, and the next word does so
  // at far range; stab dodges and counter-dashes take no bonus.
  kPecBonusMiddle = 13,
  kPecBonusFar = 14,
  kPecStartDelay = 15,
  kPecThrustMin = 16,
  kPecThrustMax = 17,
  // From this many live enemies on, ActtionCheck picks the second row of the attack tables.
  kPecTableRow = 21,
  kPecKnives = 25,
};

constexpr int kNear = 1;
constexpr int kMiddle = 2;
constexpr int kFar = 3;
constexpr int kBeyond = 4;
constexpr int kDefaultThrustMin = 4;
constexpr int kDefaultThrustMax = 7;
// The rain takes eight knives in ATTACK03, so AttackBranch offers it only while at least that many
// are left.
constexpr int kRainKnives = 8;
constexpr int kVoiceTrack = 2;
constexpr s16 kWithdrawSwitches[] = {4, 5};
constexpr f32 kLockRaise = 6.0f;
// 65536 / 360, the 16-bit angle units in one degree: 45 degrees becomes 8192.
constexpr f32 kDegree = 182.04445f;
constexpr int kWarpStep = 45;
constexpr int kWarpTries = 6;
constexpr int kWarpWrap = 361;
constexpr f32 kTargetPush = 10.0f;

// Attack id → action step.
constexpr EnemyActionStep kAttackStep[] = {
    ENEMY_STEP_ATTACK00, ENEMY_STEP_ATTACK00, ENEMY_STEP_ATTACK00, EnemyActionStep{15}, EnemyActionStep{15},
    EnemyActionStep{16}, EnemyActionStep{17}, EnemyActionStep{17}, EnemyActionStep{18}, ENEMY_STEP_JUMP,
};
constexpr int kAttackJump = 9;
constexpr EnemyActionStep kCounterDash = EnemyActionStep{19};

// The after-image effect of each dash direction; any other direction takes the last.
constexpr u32 kAfterImageEffect[] = {1000030, 1000033, 1000031, 1000032};
constexpr u32 kDashFlash = 1000040;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {7, COL_KIND_ATTACK, COL_DATA_ATTACK3},
    {8, COL_KIND_HIT, COL_DATA_WEAK},       {9, COL_KIND_BODY, COL_DATA_BODY},
};

// The player's moves a counter-dash answers, in the order they are rolled.
struct CounterRow {
  int (CPlayer::*just)() const;
  Ec470CounterKind kind;
};
// The index of a row is added to kPecCounterSlash to find its odds, so the order must follow words
// 6 to 12: the jump row has index 5 and reads word 11.
constexpr CounterRow kCounters[] = {
    {&CPlayer::GetJustSlash, EC470_COUNTER_SLASH},      {&CPlayer::GetJustShot, EC470_COUNTER_SHOT},
    {&CPlayer::GetJustGuardBreak, EC470_COUNTER_GUARD_BREAK}, {&CPlayer::GetJustDash, EC470_COUNTER_STAB_OR_DASH},
    {&CPlayer::GetJustDashEnd, EC470_COUNTER_DASH_END}, {&CPlayer::GetJustJump, EC470_COUNTER_JUMP},
    {&CPlayer::GetJustLanding, EC470_COUNTER_LANDING},
};

}  // namespace

CEc470::CEc470(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc470Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 0);
  InitAfterImage();
  _ec_peculiarity = EnemyRecordSection(this, kPeculiarity);
  // Negative holds the boss back: Main counts _ec_startDelay down and enters IDLE2 once it is 0 or
  // less, so a delay of 0 or 1 ends on the first Main.
  _ec_startWait = -1;
  _ec_startDelay = PecInt(kPecStartDelay);
  _ec_knockBackStreak = 0;
  _ec_knockBackTimer = 0;
  _ec_knifeNum = PecInt(kPecKnives);
  // A zero word means the default, giving 4 to 7 thrusts when both words are zero.
  _ec_thrustMin = PecInt(kPecThrustMin) != 0 ? PecInt(kPecThrustMin) : kDefaultThrustMin;
  _ec_thrustMax = PecInt(kPecThrustMax) != 0 ? PecInt(kPecThrustMax) : kDefaultThrustMax;
  _ec_attackNow = 0;
  _ec_winState = 0;
  _ec_firstLife = GetLife();
  // The run target starts where the boss stands, so a run before the first target goes nowhere.
  _ec_tgtPos = *GetPosition();
  _ec_bossGauge = CreateBossGauge(this, _ec_firstLife, 0);
}

u8* CEc470::GetPeculiarityData() { return _ec_peculiarity; }

void CEc470::Main() {
  CEnemyBase::Main();
  if (_ec_bossGauge) _ec_bossGauge->SetBossHP(GetLife());
  CStageChara* chara = GetStageCharaBase();
  _ec_liveEnemies = chara ? chara->GetEnemyCountLive() : 0;
  // Comes before the counter check because that check reads the flags set here.
  MainIn();
  CheckAfterImage();
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      // Leaving KILLED at once keeps the items from being created again on the next frame.
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_DEAD_START:
      AdxTrackDelete(kVoiceTrack);
      for (s16 s : kWithdrawSwitches) RequestEnesetCheckInWithdraw(s);
      break;
    case ENEMY_STEP_NORMAL:
    case ENEMY_STEP_RUN:
    case ENEMY_STEP_RUN2:
    case ENEMY_STEP_RUNR:
    case ENEMY_STEP_RUNL:
    // AVOID, the attacks and the knock-backs are not in this list, so a counter does not cut them
    // short; RUN2, itself a dash, can be cut short.
    case ENEMY_STEP_DEFEND: CounterActionCheck(); break;
    default: break;
  }
  if (_ec_startWait < 0) {
    --_ec_startDelay;
    if (_ec_startDelay <= 0) {
      SetActionStep(ENEMY_STEP_IDLE2);
      _ec_startWait = 0;
    }
  }
  // Frames since the last knock-back began; _knock_back_process compares the count with its window
  // and sets it back to 0.
  ++_ec_knockBackTimer;
  CPlayer* player = GetStagePlayer();
  if (_ec_winState == 0 && player && player->CheckDeadStart()) {
    _ec_winState = 1;
    return;
  }
  // Placed after the choices above so that the win pose replaces whatever step they set.
  if (_ec_winState == 2) SetActionStep(ENEMY_STEP_WINPOSE);
}

// Sets exactly one of the near, middle, far and out-of-range flags. The ranges are tried from near
// outwards and the first that reaches the target wins; a target exactly on the limit counts as
// inside.
void CEc470::MainIn() {
  _ec_attackable = _ec_rangeNear = _ec_rangeMiddle = _ec_rangeFar = _ec_outOfRange = 0;
  _ec_inPlayerFront = AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT;
  s32* flags[ENEMY_RANGE_NUM] = {&_ec_rangeNear, &_ec_rangeMiddle, &_ec_rangeFar};
  bool held = false;
  for (int i = 0; i < ENEMY_RANGE_NUM && !held; ++i) {
    if (PerformanceFloat(EPF_RANGE_DISTANCE + 4 * i) < GetTargetDistance()) continue;
    held = true;
    // Each range has its own angle limit, so the same facing may allow an attack in one range and
    // not in another.
    _ec_attackable = std::abs(GetTargetRotationDiff()->y) <= PerformanceInt(EPF_RANGE_ANGLE + 4 * i);
    *flags[i] = 1;
  }
  if (!held) {
    _ec_outOfRange = 1;
    _ec_attackable = AngleToCross(GetRotationToPlayerDiff()->y) == ANGLE_CROSS_FRONT;
  }
  _ec_angleTooWide = !_ec_attackable;
}

// Rolls the answers to the player's last move. A later success overwrites an earlier one, so a
// counter-dash beats a dodge rolled before it, and one SetActionStep at the end carries out the
// last choice together with its counter kind.
void CEc470::CounterActionCheck() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  int step = -1;
  auto choose = [&](int s, int kind) {
    step = s;
    _ec_counterKind = kind;
  };
  const bool nearOrMiddle = _ec_rangeNear || _ec_rangeMiddle;
  if (_ec_attackable && !_ec_angleTooWide && !_ec_outOfRange) {
    const int bonus = _ec_rangeMiddle ? PecInt(kPecBonusMiddle) : _ec_rangeFar ? PecInt(kPecBonusFar) : 0;
    if (_ec_inPlayerFront) {
      if (player->GetJustSlash() && nearOrMiddle && Rd2(PecInt(kPecAvoidSlash) + bonus))
        choose(ENEMY_STEP_AVOID, EC470_COUNTER_SLASH);
      if (player->GetJustShot() && Rd2(PecInt(kPecAvoidShot) + bonus)) choose(ENEMY_STEP_AVOID, EC470_COUNTER_SHOT);
      if (player->GetJustGuardBreak() && Rd2(PecInt(kPecAvoidGuardBreak) + bonus))
        choose(ENEMY_STEP_AVOID, EC470_COUNTER_GUARD_BREAK);
      if (player->GetJustStabStart() && Rd2(PecInt(kPecAvoidStab)))
        choose(ENEMY_STEP_AVOID, EC470_COUNTER_STAB_OR_DASH);
    }
    for (size_t i = 0; i < sizeof kCounters / sizeof kCounters[0]; ++i) {
      if ((player->*kCounters[i].just)() && Rd2(PecInt(kPecCounterSlash + static_cast<int>(i))))
        choose(kCounterDash, kCounters[i].kind);
    }
    // Sets an attack step straight away, which a dodge or counter-dash rolled in this pass still
    // replaces below.
    if (player->GetNowParalize() && nearOrMiddle) AttackBranch(0);
  }
  // Stands outside the facing and range conditions, so a stab can be dodged from any angle or
  // distance. Being last, it also wins over the counter-dashes.
  if (player->GetJustStabStart() && Rd2(PecInt(kPecAvoidStab))) choose(ENEMY_STEP_AVOID, EC470_COUNTER_STAB_OR_DASH);
  if (step >= 0) SetActionStep(static_cast<EnemyActionStep>(step));
}

int CEc470::ActtionCheck() const { return _ec_liveEnemies >= PecInt(kPecTableRow) ? 1 : 0; }

// Rolls an attack id for the current range and starts its step. Nonzero preferKnife makes a far
// throw a coin toss against a forward dash; with zero the throw is certain while a knife is left.
int CEc470::AttackBranch(unsigned int preferKnife) {
  _ec_attackNow = 0;
  const int row = ActtionCheck();
  int id = -1;
  switch (GetRangeState()) {
    case kNear: {
      const s32* t = E470_AtkActTblShort[row];
      const int r = Rd(0, t[0]);
      // With row 0, a roll of 5 gives id 0, 7 gives id 2, 9 gives id 3, and 10 gives the rain, or
      // id 3 when knives are short.
      id = r <= t[1] ? 0 : r <= t[2] ? 2 : r <= t[3] ? 3 : _ec_knifeNum >= kRainKnives ? 7 : 3;
      break;
    }
    case kMiddle: {
      const s32* t = E470_AtkActTblMiddle[row];
      const int r = Rd(0, t[0]);
      const bool knives = _ec_knifeNum > 0;
      // With row 0, a roll of 8 gives the knife throw or, without knives, the single thrust; 9
      // gives the jump throw or the plunge, and 10 the plunge.
      id = r <= t[1] ? 3 : r <= t[2] ? 4 : r <= t[3] ? (knives ? 5 : 3) : r <= t[4] ? (knives ? 6 : 8) : 8;
      break;
    }
    case kFar:
    case kBeyond:
      if (_ec_knifeNum > 0 && (preferKnife == 0 || Rd(0, 1) == 0)) {
        id = 5;
      } else {
        _ec_moveDir = EC470_DIR_FORWARD;
        SetActionStep(ENEMY_STEP_RUN2);
      }
      break;
    default: break;
  }
  if (id >= 0) SetAttackStep(id);
  return 1;
}

// Stores the id before the step changes, because the attack states tell their variants apart by
// GetAttackId. An id outside the table becomes the counter-dash.
void CEc470::SetAttackStep(int id) {
  SetAttackId(id);
  const int n = static_cast<int>(sizeof kAttackStep / sizeof kAttackStep[0]);
  // 2 lets JUMP toss between the upright and the forward jump.
  if (id == kAttackJump) _ec_jumpKind = 2;
  SetActionStep(id >= 0 && id < n ? kAttackStep[id] : kCounterDash);
}

int CEc470::Wall(int record) { return GetGroundState()->ground[record].found != 0; }

int CEc470::GetMoveDir(int avoid) {
  const int sideA = Wall(SColGroundState::SIDE_A);
  const int sideB = Wall(SColGroundState::SIDE_B);
  const int behind = Wall(SColGroundState::BACK);
  const bool nearOrMiddle = _ec_rangeNear || _ec_rangeMiddle;
  int d;
  if (!avoid) {
    d = Rd(0, 1) != 0 ? EC470_DIR_SIDE_A : EC470_DIR_SIDE_B;
    if (d == EC470_DIR_SIDE_A && sideA) d = EC470_DIR_SIDE_B;
    if (sideB) d = EC470_DIR_SIDE_A;
    return d;
  }
  if (sideA && sideB) {
    if (nearOrMiddle) return behind ? EC470_DIR_FORWARD : EC470_DIR_BACK;
    // The roll of 0 or 1 is used directly as a direction value.
    return _ec_counterKind != EC470_COUNTER_SLASH ? EC470_DIR_FORWARD : Rd(0, 1);
  }
  d = EC470_DIR_NONE;
  // A shot skips the forward and backward choices, so its dodge goes sideways while at least one
  // side is free.
  if (_ec_counterKind != EC470_COUNTER_SHOT) {
    if (nearOrMiddle) {
      if (Rd(0, 1) != 0 && !behind) d = EC470_DIR_BACK;
    } else if (Rd(0, 1) != 0) {
      d = Rd(0, 1) != 0 ? EC470_DIR_BACK : EC470_DIR_FORWARD;
    }
  }
  if (d == EC470_DIR_NONE) d = Rd(0, 1) != 0 ? EC470_DIR_SIDE_A : EC470_DIR_SIDE_B;
  // Both sides walled was handled above, so at most one of these two lines finds a wall and the
  // flipped side is free.
  if (d == EC470_DIR_SIDE_A && sideA) d = EC470_DIR_SIDE_B;
  if (d == EC470_DIR_SIDE_B && sideB) d = EC470_DIR_SIDE_A;
  return d;
}

// Gives the side away from a single side wall. With both sides or neither walled it gives forward
// if front and back are both blocked, and otherwise none.
int CEc470::CheckHitWall() {
  const int sideA = Wall(SColGroundState::SIDE_A);
  const int sideB = Wall(SColGroundState::SIDE_B);
  if (sideB && !sideA) return EC470_DIR_SIDE_A;
  if (sideA && !sideB) return EC470_DIR_SIDE_B;
  return Wall(SColGroundState::FRONT) && Wall(SColGroundState::BACK) ? EC470_DIR_FORWARD : EC470_DIR_NONE;
}

// Tries six places around the player at the given radius, 45 degrees apart, and keeps the first
// with ground below. Starting at 90 it tries 90, 135, 180, 225, 270 and 315. On failure, or
// without a player, pos keeps its old value and the answer is 0.
int CEc470::GetWarpPos(KdPoint* pos, f32 radius) {
  const KdPoint saved = *pos;
  CPlayer* player = GetStagePlayer();
  int a = kWarpStep * Rd(0, 5);
  if (player) {
    KdVector centre{player->GetPosition()->x, player->GetPosition()->y, player->GetPosition()->z, 0.0f};
    for (int i = 0; i < kWarpTries; ++i) {
      KdVector at;
      obGetRoundPosY(&at, &centre, static_cast<int>(static_cast<f32>(a) * kDegree), radius);
      // Keeps the caller's height; only x and z come from the circle.
      pos->Set(at.x, saved.y, at.z, 1.0f);
      KdPoint ground;
      if (scolGetUnder(&ground, pos, nullptr)) return 1;
      a += kWarpStep;
      if (a >= kWarpWrap) a = 0;
    }
  }
  *pos = saved;
  return 0;
}

// Takes the given point, or for null a random one 5 to 30 units from the world origin, not from
// the boss.
void CEc470::SetTgtPos(const KdPoint* p) {
  if (p) {
    _ec_tgtPos = *p;
  } else {
    KdVector zero{0, 0, 0, 0};
    KdVector at;
    const int yaw = Rd(0, 65536);
    const int distance = Rd(5, 30);
    obGetRoundPosY(&at, &zero, yaw, static_cast<f32>(distance));
    _ec_tgtPos.Set(at.x, at.y, at.z, 1.0f);
    // Pushes z away from zero in half the cases: -12 becomes -22.
    if (Rd(0, 1) != 0) _ec_tgtPos.z += _ec_tgtPos.z < 0.0f ? -kTargetPush : kTargetPush;
  }
  // The direction as of now, kept unchanged so that TgtPosPassed can tell when the boss has gone
  // beyond the target.
  PointToVector(&_ec_tgtVec, &_ec_tgtPos, GetPosition());
}

void CEc470::TurnToPos(int instant) {
  KdRotation to;
  VectorToRotation(&to, &_ec_tgtPos, GetPosition());
  Turn(&to, instant);
}

// Compares the way left after this frame's movement with the way at the start. With the target 10
// ahead and 12 to be covered, -2 is left and the product is -20, so it is passed; standing exactly
// on it also counts.
int CEc470::TgtPosPassed() {
  const KdPoint* p = GetPosition();
  const KdVector* v = GetVelocity();
  const KdVector* m = GetMotionMoved();
  const KdVector left{_ec_tgtPos.x - (p->x + v->x + m->x), _ec_tgtPos.y - (p->y + v->y + m->y),
                      _ec_tgtPos.z - (p->z + v->z + m->z), 0.0f};
  return KdVectorInnerProduct(&_ec_tgtVec, &left) <= 0.0f;
}

// ---- the after-image lock ----

void CEc470::InitAfterImage() {
  _ec_afterImageEffect = 0;
  _ec_lockReenable = 0;
  _ec_lockStatePrev = 0;
  _ec_lockNextEnable = 1;
}

// Leaves an after-image at the start of a dash. If the player is locked on and no image holds the
// lock yet, the lock point freezes here and the answer is 1; otherwise only the effects are
// requested.
int CEc470::SetAfterImage(int dir) {
  RequestEffect(this, kDashFlash);
  const u32 id = dir >= 0 && dir < 4 ? kAfterImageEffect[dir] : kAfterImageEffect[3];
  const u32 handle = RequestEffectStay(this, id, GetPosition(), GetRotation(), nullptr);
  if (!CheckLockedFromPlayer() || _ec_lockState != 0) return 0;
  _ec_lockPos = *GetPosition();
  _ec_afterImageEffect = handle;
  _ec_lockState = 1;
  // Set together with the state so that the next CheckAfterImage notices the end even if it comes
  // at once.
  _ec_lockStatePrev = 1;
  return 1;
}

void CEc470::CheckAfterImage() {
  if (!CheckLockedFromPlayer()) {
    _ec_lockState = 0;
    _ec_lockTime = 0;
  } else {
    // _idle_process reads this count to react to a lock that has been held for long.
    ++_ec_lockTime;
  }
  // Runs before the drop below, so lock-on turned off in one call comes back in the next. During a
  // fading thrust _ec_lockNextEnable is 0 and _end_thrust turns it on instead.
  if (_ec_lockReenable) {
    if (_ec_lockNextEnable) SetLockOk(1);
    _ec_lockReenable = 0;
  }
  if (_ec_lockState && CheckEffectEnd(_ec_afterImageEffect)) {
    _ec_lockState = 0;
    _ec_afterImageEffect = 0;
  }
  if (_ec_lockStatePrev && !_ec_lockState) {
    // Dropping lock-on for this frame drops the player's lock left on the faded after-image.
    SetLockOk(0);
    _ec_lockReenable = 1;
  }
  _ec_lockStatePrev = _ec_lockState;
}

// While an after-image holds the lock, the camera target is the frozen point raised by 6, not the
// moving boss.
void CEc470::GetLockOnPosition(KdPoint* out) {
  if (_ec_lockState) {
    *out = _ec_lockPos;
    out->y += kLockRaise;
    return;
  }
  CEnemyBase::GetLockOnPosition(out);
}

void CEc470::DrawShadow() {
  switch (GetModelId()) {
    case 0: DrawShadowCenterOfNode(5, 9, 0); break;
    case 1: DrawShadowCenterOfNode(7, 12, 0); break;
    default: break;
  }
}

TlTask* CreateEc470(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc470>(a); }
