// The summoned fighter: the summon registry and the summon points, the confined movement without
// map collision, the hanging appearance over a sinking floor, and the decision by range and tactic
// between the two attacks, the strafe, the run and a wait.
#include "game/enemies/ec224.h"

#include <algorithm>

#include "ee/rand.h"
#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

namespace {
// Drives a fighter that is called in around a summoner and then fights inside a fixed arena. The
// summoner registers itself first; each fighter built afterwards takes the next summon point,
// hangs there during its appearance and drops onto a sinking floor. From then on IDLE draws the
// next step from cumulative weights by range and tactic, and the other states lead back to it or
// to a strafe. MainOut moves the fighter by itself, and states ask for collision shapes to follow
// through one-shot flags.
constexpr int kSummonNodeFirst = 22;
}  // namespace

const KdPoint vCenter{0.0f, 0.0f, -50.0f, 1.0f};
// Turns a range state into a row of sActionStep and _actionRate: state 1 uses row 0, state 2 row
// 1, and states 0, 3 and 4 share row 2.
const s8 e224_range_tbl[EC224_RANGE_NUM] = {2, 0, 1, 2, 2};
// Indexed by tactic, row and pick. The last column is 0, which IDLE takes as no step at all but
// another wait.
const s8 sActionStep[EC224_TACTIC_NUM][EC224_ROW_NUM][EC224_PICK_NUM] = {
    {{14, 15, 5, 0}, {14, 15, 3, 0}, {14, 5, 3, 0}},
    {{14, 15, 5, 0}, {14, 15, 5, 0}, {14, 5, 3, 0}},
    {{14, 15, 5, 0}, {14, 15, 5, 0}, {14, 5, 3, 0}},
};

// A rough ring about 8 to 9 from the centre, flat in the summoner's own XY plane;
// SetSummonEc224Pos turns it with the summoner's rotation before adding it.
const KdPoint sShotPosOffset[EC224_SUMMON_POINTS] = {
    {-5.109f, 6.3045f, 0, 0},    {-8.5437f, 2.50488f, 0, 0}, {-8.3631f, -2.82782f, 0, 0}, {-4.9692f, -7.3191f, 0, 0},
    {4.797f, -7.23261f, 0, 0},   {8.256f, -2.77481f, 0, 0},  {8.4159f, 2.55472f, 0, 0},   {4.929f, 6.1695f, 0, 0},
};

// May outlast the object it points to, so it must be matched with the task found under sBelmoranId
// before use.
CEnemyBase* spBelmoran = nullptr;
s32 sSummonNumber = 0;

namespace {
// The task id of the registered summoner: a fighter trusts the registry only while a live task of
// that id is the summoner.
u32 sBelmoranId = 0;
}  // namespace

// Must run before the fighters are constructed, since they read the registry in their constructor.
// The first point is random and the following ones are taken in turn; a null summoner empties the
// registry.
void ReadySummonEc224(CEnemyBase* summoner) {
  spBelmoran = summoner;
  sBelmoranId = summoner ? summoner->GetId() : 0;
  sSummonNumber = ee::Rand() % EC224_SUMMON_POINTS;
}

// On a bad argument the output is left untouched, so a fighter keeps the position it had. If the
// node can't be found, the offset is laid around the summoner's own position instead.
void SetSummonEc224Pos(KdPoint* out, int n, CEnemyBase* summoner) {
  if (!out || !summoner || n < 0 || n >= EC224_SUMMON_POINTS) return;
  KdPoint node;
  if (!summoner->GetNodeConverted(&node, kSummonNodeFirst + n)) node = *summoner->GetPosition();
  KdPoint turned;
  MatrixApplyPoint(&turned, summoner->GetRotation(), &sShotPosOffset[n]);
  *out = KdPoint{node.x + turned.x, node.y + turned.y, node.z + turned.z, 1.0f};
}

// Clears the registry only for the summoner that is in it, so one leaving late can't wipe out the
// registration of its successor.
void ForgetSummonEc224(const CEnemyBase* summoner) {
  if (summoner && spBelmoran == summoner) {
    spBelmoran = nullptr;
    sBelmoranId = 0;
  }
}

namespace {

// Motion rows.
enum : int {
  kMotionIdle = 0,
  kMotionAppear = 2,
  kMotionRun = 4,
  kMotionJumpRise = 9,
  kMotionLeap = 10,
  kMotionLanding = 11,
  kMotionAttack0 = 14,
  kMotionAttack1 = 15,
};

constexpr u32 kEffectAttack0 = 1000300;
constexpr u32 kEffectAttack1 = 1000310;
constexpr int kSoundAppear = 110;  // a row of the shared character sound table
constexpr int kSoundWait = 21100;
constexpr DefendState kGuardAll = 15;

// The appearance: hanging on the summon point up to frame 53, the floor at 5 up to frame 55, then
// sinking to 0 by frame 74 (frames at the base motion speed).
constexpr f32 kHangFrames = 53.0f;
constexpr f32 kFloorHoldFrames = 55.0f;
constexpr f32 kFloorZeroFrames = 74.0f;
constexpr f32 kFloorSinkFrames = kFloorZeroFrames - kFloorHoldFrames;
constexpr f32 kFloorStart = 5.0f;
constexpr f32 kLeapLift = 5.0f;

// The arena: a circle around vCenter, and the band around the platform the fighter slides along.
constexpr f32 kArenaRadiusSquared = 70.0f * 70.0f;
constexpr f32 kBandMinX = -15.0f, kBandMaxX = 33.5f, kBandMinZ = -136.0f, kBandMaxZ = -96.0f;

constexpr f32 kGravityScale = 1.5f;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_BODY, COL_DATA_BODY},
};

bool Within(f32 v, f32 lo, f32 hi) { return v >= lo && v <= hi; }

void MoveBy(KdPoint* p, const KdVector& v) {
  p->x += v.x;
  p->y += v.y;
  p->z += v.z;
}

}  // namespace

// Leaving the circle cancels the whole move, while entering the band keeps one axis and drops y as
// well. From x 0, z -90 a move of x 2, z -7 would reach z -97 inside the band; -90 is outside the
// band's z range, so only x changes, to 2. From x -16, z -110 a move of x 3, z -2 would also
// enter, but there z slides to -112 and x stays.
KdPoint Ec224ConfineRootMove(const KdPoint& from, const KdVector& move) {
  KdPoint p{from.x + move.x, from.y + move.y, from.z + move.z, from.w};
  const f32 dx = p.x - vCenter.x, dz = p.z - vCenter.z;
  if (dx * dx + dz * dz > kArenaRadiusSquared) return from;
  const bool inBand = p.x > kBandMinX && p.x < kBandMaxX && p.z > kBandMinZ && p.z < kBandMaxZ;
  if (!inBand) return p;
  KdPoint q = from;
  // Already beside the platform's long sides: slide along z; else along x.
  if (Within(from.z, kBandMinZ, kBandMaxZ)) {
    q.z += move.z;
  } else {
    q.x += move.x;
  }
  return q;
}

// ---- CEc224 ----

CEc224::CEc224(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc224Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 0);
  _ob_gravityFactor *= kGravityScale;
  // Search runs on the id first and the pointer is only compared, so nothing is read through it
  // until a live task has proved to be the same object. Otherwise the fighter stays at the
  // position it was given.
  CEnemyBase* summoner = spBelmoran && sBelmoranId && Search(sBelmoranId, nullptr) == spBelmoran ? spBelmoran : nullptr;
  if (summoner) {
    _summonPoint = sSummonNumber;
    _summonerId = sBelmoranId;
    SetSummonEc224Pos(&_ob_position, sSummonNumber, summoner);
    _ob_rotation = *summoner->GetRotation();
    // Moves the shared counter on for the next fighter and wraps it after the last point, which
    // keeps it a valid index.
    sSummonNumber = (sSummonNumber + 1) % EC224_SUMMON_POINTS;
  }
  // Each fighter keeps the thresholds of its own tactic; an id outside the tables uses tactic 0.
  _tactic = tacticId >= 0 && tacticId < EC224_TACTIC_NUM ? tacticId : 0;
  // Stores running sums, so one draw can be compared against them in order: weights 30, 40 and 20
  // become 30, 70 and 90. What remains up to 100 falls to the wait and needs no weight of its own.
  for (int row = 0; row < EC224_ROW_NUM; ++row) {
    s32 sum = 0;
    for (int i = 0; i < EC224_PICK_NUM - 1; ++i) {
      // The offset is in bytes, 16 for a row and 4 for an entry: row 1, entry 2 lies at 24. The
      // fourth word of each row is not read.
      sum += PerformanceInt(EC224_PICK_WEIGHTS + 16 * static_cast<u32>(row) + 4 * static_cast<u32>(i));
      _actionRate[row][i] = sum;
    }
  }
}

CEc224::~CEc224() = default;

// Looks the summoner up by id on every call instead of keeping a pointer, so the result is null
// once no such task is found or it is not an enemy.
CEnemyBase* CEc224::GetSummoner() const {
  if (!_summonerId) return nullptr;
  return dynamic_cast<CEnemyBase*>(Search(_summonerId, nullptr));
}

void CEc224::Main() {
  // Before has to precede the base Main and Reached has to follow it, so that the two calls stand
  // on either side of this frame's animation step.
  _frames.Before(GetAnimation());
  CEnemyBase::Main();
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_LOST:
      if (_frames.Reached(GetAnimation(), 1.0f)) _repositionHit = 1;
      break;
    default: break;
  }
}

// The request is used up by the call even when the slot has no link, so a state that wants the
// shape to follow must ask again each frame.
void CEc224::_moveShape(_COL_DATA slot, s32* flag) {
  if (!*flag) return;
  if (ColLinkData* link = GetCollisionLink(slot)) scolSetColPosition(link, _ob_object, &_ob_position, &_ob_rotation, 1);
  *flag = 0;
}

// Order matters: gravity changes the velocity before it is applied, and the floor clamp comes
// after both moves so that neither can leave the fighter below it. The matrix and the shapes then
// take the final position. Only the root motion passes through the confinement; velocity is added
// directly.
void CEc224::MainOut() {
  if (_ob_gravity) {
    if (CStageChara* chara = GetStageCharaBase()) chara->AddGravity(&_ob_velocity, _ob_gravityFactor);
  }
  if (_ob_addVel) MoveBy(&_ob_position, _ob_velocity);
  if (_ob_addMotionMoved) _ob_position = Ec224ConfineRootMove(_ob_position, _ob_motionMoved);
  if (_ob_position.y < _floorHeight) _ob_position.y = _floorHeight;
  UpdateMatrix();
  _moveShape(COL_DATA_WEAK, &_repositionHit);
  _moveShape(COL_DATA_BODY, &_repositionBody);
  _tb_obstacleCheck = 1;
}

// Here only the weak shape may follow; a pending request for the body is dropped without moving
// it.
void CEc224::UpdateCollisionPosition() {
  _moveShape(COL_DATA_WEAK, &_repositionHit);
  _repositionBody = 0;
}

void CEc224::DrawShadow() {
  switch (GetModelId()) {
    case 0: DrawShadowCenterOfNode(4, 8, 0); break;
    case 1: DrawShadowCenterOfNode(10, 14, 0); break;
    default: break;
  }
}

// ---- CEc224Animation ----

CEc224Animation::CEc224Animation(CEc224* fighter, SMotionData* table)
    : CEnemyAnimationBase(fighter, table), _owner(fighter) {}

// Can only raise the guard. Lowering it is up to the LEAVE handling of the state that called this.
void CEc224Animation::_guardByMark() {
  if (GetMotion()->mark[5] != 0) _owner->SetDefend(kGuardAll);
}

void CEc224Animation::ATTACK_PROCESS_END() {
  CEc224* e = _owner;
  CObjectBase* target = e->GetAttackTarget();
  // The order of the tests spares the random draw when there is no target or the target is the
  // player; both cases lead to the normal step.
  const bool lost = target && target != GetStagePlayer() && Rd2(e->PerformanceInt(EC224_LOST_CHANCE));
  e->SetActionStep(lost ? ENEMY_STEP_LOST : ENEMY_STEP_NORMAL);
}

int CEc224Animation::APPEAR(int message, int) {
  CEc224* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetLockOk(1);
      e->SetHitOk(1);
      e->SetDraw(1);
      e->SetNextMotionDontLink();
      RequestMotion(kMotionAppear);
      e->SetGravity(0);
      e->SetCollisionEnable(COL_DATA_ALL);
      if (ColLinkData* body = e->GetCollisionLink(COL_DATA_BODY)) body->flags |= 1;
      SoundRequestEnemy(kSoundAppear, e, 0);
      break;
    case ANIM_MSG_FRAME: {
      e->RequestRepositionHit();
      const f32 base = e->GetMotionBaseSpeed();
      const f32 frame = GetFrameMotion();
      // Frame limits are scaled by the base motion speed, so at 2 the hang lasts to frame 106. The
      // point is worked out anew each frame to follow a moving summoner; if it is gone, the
      // fighter stays where it last was.
      if (frame <= kHangFrames * base) {
        if (CEnemyBase* summoner = e->GetSummoner()) SetSummonEc224Pos(e->GetPosition(), e->GetSummonPoint(), summoner);
      } else {
        e->SetGravity(1);
      }
      // The two formulas meet without a jump: at base speed 1, frame 55 gives 5 * 19 / 19 = 5,
      // frame 64.5 gives 2.5 and frame 74 gives 0. MainOut holds the fighter above this height.
      if (frame <= kFloorHoldFrames * base) {
        e->SetFloorHeight(kFloorStart);
      } else {
        // The floor stops at 0 when the appearance row lasts past its sinking.
        e->SetFloorHeight(std::max(0.0f, kFloorStart * (kFloorZeroFrames * base - frame) / kFloorSinkFrames / base));
      }
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_RUNR); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc224Animation::IDLE(int message, int) {
  CEc224* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->RequestRepositionHit();
      e->RequestRepositionBody();
      RequestMotion(kMotionIdle);
      break;
    case ANIM_MSG_FRAME: {
      // The count drops before the test, so a wait of 3 turns for two frames and decides on the
      // third. A count already at or below zero decides at once.
      if (--_idleWait > 0) {
        e->RequestRepositionHit();
        e->TurnToPlayer(0);
        break;
      }
      const int row = e224_range_tbl[e->GetRangeState() % EC224_RANGE_NUM];
      const s32 r = ee::Rand() % 100 + 1;
      // Walks up the sums until one exceeds the draw of 1 to 100. With 30, 70 and 90, draws 1 to
      // 29 take the first step, 30 to 69 the second, 70 to 89 the third, and 90 or more end on the
      // wait.
      int pick = 0;
      while (pick < EC224_PICK_NUM - 1 && r >= e->GetActionRate(row, pick)) ++pick;
      const s8 step = sActionStep[e->GetTactic()][row][pick];
      if (step != 0) {
        e->SetActionStep(static_cast<EnemyActionStep>(step));
        return ANIM_RET_END;
      }
      // No step was drawn, so the state goes on and draws again after this many frames. One wait
      // in eight also plays the sound.
      _idleWait = static_cast<s16>(GetMotion()->GetFrame(0));
      if (ee::Rand() % 8 == 0) wSoundRequest(kSoundWait, e->GetDistanceToPlayer());
      break;
    }
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// The common tail of the guarding states. The guard falls on LEAVE, not at the motion's end, so it
// is also dropped when the state is left early.
int CEc224Animation::_guardedEnd(int message) {
  if (message == ANIM_MSG_MOTION_END) return ANIM_RET_END;
  if (message == ANIM_MSG_LEAVE) {
    _owner->SetDefend(0);
    _owner->SetActionStep(ENEMY_STEP_NORMAL);
  }
  return ANIM_RET_CONTINUE;
}

int CEc224Animation::IDLE2(int message, int) {
  CEc224* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetDefend(kGuardAll);
      RequestMotion(kMotionIdle);
      _guardCounter = static_cast<s16>(GetMotion()->GetFrame(1));
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      e->TurnToPlayer(0);
      // The count, not the motion, normally sets the length: a start of 3 ends the guard on the
      // third frame.
      return --_guardCounter < 1 ? ANIM_RET_END : ANIM_RET_CONTINUE;
    default: return _guardedEnd(message);
  }
}

int CEc224Animation::_run(int message, bool strafe) {
  CEc224* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionRun);
      _guardByMark();
      if (strafe) {
        // A half turn from the way to the player, or a quarter turn (the negative one twice as likely).
        static constexpr int kTurn[4] = {32768, 16384, -16384, -16384};
        // The turn is measured from the direction to the player, not from the present heading. A
        // half turn leads away, the quarters lead sideways.
        e->GetRotation()->y = e->GetRotationToPlayer()->y + kTurn[ee::Rand() % 4];
      } else {
        e->TurnToPlayer(1);
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      e->RequestRepositionHit();
      // A strafe corrects its heading only while the whole part of the motion frame divides by
      // four, which bends its path gradually; a plain run corrects it every frame.
      if (!strafe || static_cast<int>(GetFrameMotion()) % 4 == 0) e->TurnToPlayer(0);
      return ANIM_RET_CONTINUE;
    default: return _guardedEnd(message);
  }
}

int CEc224Animation::RUN(int message, int) { return _run(message, false); }
int CEc224Animation::RUNR(int message, int) { return _run(message, true); }

int CEc224Animation::JUMP(int message, int) {
  CEc224* e = _owner;
  e->RequestRepositionHit();
  e->RequestRepositionBody();
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionLeap);
      e->SetDefend(kGuardAll);
      break;
    case ANIM_MSG_FRAME:
      if (GetMotionId() == kMotionLeap) {
        e->AddVel(0.0f, 0.0f, e->PerformanceFloat(EC224_LEAP_ACCEL));
        MoveBy(e->GetPosition(), *e->GetVelocity());
      }
      break;
    case ANIM_MSG_MOTION_END: {
      if (GetMotionId() != kMotionLeap) return ANIM_RET_END;
      KdPoint* p = e->GetPosition();
      p->y += kLeapLift;
      // Tested after the lift of 5: from -2 the fighter is at 3 and the leap ends, from -8 it
      // would be at -3, so it is put on 0 and lands. KEEP holds the state for the landing row,
      // whose own end then finishes it.
      if (p->y >= 0.0f) return ANIM_RET_END;
      p->y = 0.0f;
      RequestMotion(kMotionLanding);
      return ANIM_RET_KEEP;
    }
    default: return _guardedEnd(message);
  }
  return ANIM_RET_CONTINUE;
}

int CEc224Animation::JUMP2(int message, int) {
  CEc224* e = _owner;
  e->RequestRepositionHit();
  switch (message) {
    case ANIM_MSG_ENTER: RequestMotion(kMotionJumpRise); break;
    case ANIM_MSG_FRAME:
      if (GetMotionId() == kMotionJumpRise && e->GetPosition()->y <= 0.0f) {
        e->GetPosition()->y = 0.0f;
        RequestMotion(kMotionLanding);
      }
      break;
    // The rise row may run out in the air. KEEP then holds the state until the frame test finds y
    // at or below 0 and starts the landing.
    case ANIM_MSG_MOTION_END: return GetMotionId() == kMotionJumpRise ? ANIM_RET_KEEP : ANIM_RET_END;
    case ANIM_MSG_LEAVE: e->SetActionStep(ENEMY_STEP_RUNR); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// Three data frames steer both attacks: turning stops at frame 2's value, and the blow is tested
// from frame 0's to frame 1's, both included. The body flag, set for ATTACK00, adds the guard and
// the moving body shape within that window.
void CEc224Animation::_attackFrame(int power, bool body) {
  CEc224* e = _owner;
  const f32 frame = GetFrameMotion();
  if (frame < GetMotionDataFrame(2)) e->TurnToPlayer(0);
  if (frame < GetMotionDataFrame(0) || frame > GetMotionDataFrame(1)) return;
  if (body) {
    _guardByMark();
    e->RequestRepositionBody();
  }
  e->CheckHitToPlayer(power, COL_DATA_ATTACK0, nullptr, nullptr);
}

int CEc224Animation::ATTACK00(int message, int) {
  CEc224* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionAttack0);
      // The handle is kept so that ESCAPE and DEAD_START can cut the effect off; the attack's own
      // end does not stop it.
      _effect = RequestEffect(e, kEffectAttack0, 0);
      break;
    case ANIM_MSG_FRAME: _attackFrame(0, true); break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      e->RequestRepositionHit();
      e->SetDefend(0);
      // The next step is chosen on LEAVE, so an attack broken off halfway picks one too.
      ATTACK_PROCESS_END();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc224Animation::ATTACK01(int message, int) {
  CEc224* e = _owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionAttack1);
      _effect = RequestEffect(e, kEffectAttack1, 0);
      _guardByMark();
      break;
    case ANIM_MSG_FRAME: _attackFrame(1, false); break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      e->SetDefend(0);
      ATTACK_PROCESS_END();
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// A knock-fly is a knock-back for this fighter.
int CEc224Animation::KNOCK_FLY(int message, int param) { return CEnemyAnimationBase::KNOCK_BACK(message, param); }

int CEc224Animation::ESCAPE(int message, int param) {
  const int answer = CEnemyAnimationBase::ESCAPE(message, param);
  if (message == ANIM_MSG_ENTER) {
    StopEffect0(&_effect);
    // Comes after the base ESCAPE so that the leap row is the last motion requested on entry.
    RequestMotion(kMotionLeap);
  }
  return answer;
}

int CEc224Animation::DEAD_START(int message, int param) {
  const int answer = CEnemyAnimationBase::DEAD_START(message, param);
  if (message == ANIM_MSG_ENTER) StopEffect0(&_effect);
  return answer;
}

TlTask* CreateEc224(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc224>(a); }
