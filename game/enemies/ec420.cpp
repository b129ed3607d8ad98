// CEc420, the quick boss of the pair: construction, its reactions to the player's moves, the
// decisions by range, the bonuses that make it more evasive at two thirds and one third of its
// life, the join timer of the joint attack with its abort, and the hit checks at a node.
#include "game/enemies/ec420.h"

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"

std::array<SSoundData, EC420_SOUND_NUM> _Ec420SoundData = {{
    {22300, 127, 0, 0, 0},
    {22301, 127, 0, 0, 0},
    {22302, 127, 0, 0, 0},
    {22303, 127, 0, 0, 0},
    {22308, 127, 0, 0, 0},
    {22309, 127, 0, 0, 0},
    {22310, 127, 0, 0, 0},
    {22311, 127, 0, 0, 0},
    {22312, 127, 0, 0, 0},
    {288, 127, 0, 0, 0},
}};

namespace {

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_HIT, COL_DATA_WEAK},        {5, COL_KIND_BODY, COL_DATA_BODY},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},  {7, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {9, COL_KIND_ATTACK, COL_DATA_ATTACK2},
};
constexpr int kMotionThrown = 18, kMotionDead = 37;
constexpr int kNodeShadowA = 6, kNodeShadowB = 10, kNodeDeadShadowA = 0, kNodeDeadShadowB = 13;
constexpr s16 kRecallSwitch = 2, kWithdrawSwitch = 3;

}  // namespace

CEc420::CEc420(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait), shared(GetASBossAddr()) {
  // Init clears the states of both bosses, so this boss's own state has to be set after it. If the
  // other constructor runs later and clears it again, MainOut writes ALIVE back in the next frame.
  shared->Init();
  shared->SetState(EC42010_WHO_420, EC42010_ALIVE);
  SetAnimation(new CEc420Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  CEnemyBase::SetDead(0, 0, 0);
  SetWaitInit();
  SetCallInit();
  // Starts full, so the first decision does not have to wait out the interval.
  attackTimer = PerformanceInt(EC420_DECISION_FRAMES);
  // Divides before multiplying: a life of 1000 gives a first mark of 666, which MainOut later
  // halves to 333.
  lifeMark = 2 * (GetLife() / 3);
  firstHp = GetLife();
  bossGauge = CreateBossGauge02(this, GetLife());
}

// Takes the step when a draw from 0 to chance gives 0, so a chance of 0 is certain. Voice and kind
// are stored and the counter is cleared even when the draw fails and 0 is returned.
int CEc420::SetActionStepAvoid(int chance, EnemyActionStep step, s8 kind, s8 voiced) {
  avoidVoice = voiced != 0 ? 1 : 0;
  avoidKind = kind;
  counterFlag = 0;
  if (Rd(0, chance) != 0) return 0;
  SetActionStep(step);
  return 1;
}

void CEc420::SetActionStepAttack(EnemyActionStep step, s8 kind) {
  attackKind = kind;
  SetActionStep(step);
}

// Returns 1 for near, 2 for middle and 3 for far. A distance exactly on a limit belongs to the
// nearer range.
int CEc420::CheckRange() const {
  const f32 d = GetTargetDistance();
  if (d <= PerformanceFloat(EC420_RANGE_NEAR)) return 1;
  if (d <= PerformanceFloat(EC420_RANGE_MIDDLE)) return 2;
  return 3;
}

bool CEc420::PlayerInFront() const { return AngleToCross(GetRotationToPlayerDiff()->y) == ANGLE_CROSS_FRONT; }

// Needs both angles to be in the front sector: the player seen from the boss, and the boss seen
// from the player.
bool CEc420::FacingEachOther() const {
  return PlayerInFront() && AngleToCross(GetRotationFromPlayerDiff()->y) == ANGLE_CROSS_FRONT;
}

// Answers what the player has just done. The checks run in order and a later one replaces the step
// of an earlier one, so an attack on landing beats a dodge, and the player's death beats both.
void CEc420::React() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  if (FacingEachOther()) {
    if (player->GetJustShot() && Rd2(PerformanceInt(EC420_DODGE_SHOT)))
      SetActionStepAvoid(0, ENEMY_STEP_AVOID, 3, 1);
    const bool blow = player->GetJustSlash() || player->GetJustStab() || player->GetJustGuardBreak();
    // boostB raises the chance to dodge a blow, boostA the chances to counter and attack. Both
    // come from the life marks in MainOut.
    if (blow && CheckRange() < 3 && Rd2(PerformanceInt(EC420_DODGE_SLASH) + boostB)) {
      SetActionStepAvoid(0, ENEMY_STEP_AVOID, Rd2(PerformanceInt(EC420_DODGE_SLASH_KIND2)) ? 2 : 3, 1);
      // Has to follow SetActionStepAvoid, which clears counterFlag.
      if (Rd2(PerformanceInt(EC420_COUNTER) + boostA)) counterFlag = 1;
    }
  }
  const int range = CheckRange();
  // Unlike the dodges, this does not require the two to face each other. Near range uses attack
  // kind 2, middle range kind 0.
  if (range < 3 && (player->GetJustLanding() || player->GetJustDashEnd()) &&
      Rd2(PerformanceInt(EC420_ATTACK_ON_LANDING) + boostA))
    SetActionStepAttack(ENEMY_STEP_ATTACK00, range == 1 ? 2 : 0);
  if (player->CheckDeadStart()) SetActionStep(ENEMY_STEP_JUMP);
}

// A failed attack roll turns into a dodge, so raising boostA makes the boss attack more at the
// expense of dodging.
void CEc420::AttackOrDodge(u32 chance, s8 kind, s8 dodge) {
  if (Rd2(PerformanceInt(chance) + boostA)) {
    SetActionStepAttack(ENEMY_STEP_ATTACK00, kind);
  } else {
    Dodge(dodge);
  }
}

// Picks the next action by range. The rolls are independent and the last step set counts; the
// offsets +4 and +8 address the second and third roll of a range in the parameter table.
void CEc420::Decide() {
  auto roll = [this](u32 offset) { return Rd2(PerformanceInt(offset)) != 0; };
  const int range = CheckRange();
  const bool front = PlayerInFront();
  switch (range) {
    case 1:
      if (roll(EC420_NEAR_ROLL)) AttackOrDodge(EC420_NEAR_ATTACK2, 2, 2);
      if (roll(EC420_NEAR_ROLL + 4)) AttackOrDodge(EC420_NEAR_ATTACK0, 0, 3);
      if (ChanceF(EC420_WANDER)) SetActionStep(ENEMY_STEP_RUNL);
      if (roll(EC420_NEAR_ROLL + 8)) SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case 2:
      if (roll(EC420_MIDDLE_ROLL)) {
        if (Rd2(PerformanceInt(EC420_MIDDLE_ATTACK) + boostA)) {
          SetActionStepAttack(ENEMY_STEP_ATTACK00, roll(EC420_MIDDLE_KIND0) ? 0 : 1);
        } else {
          Dodge(3);
        }
      }
      if (roll(EC420_MIDDLE_ROLL + 4)) {
        if (front && roll(EC420_MIDDLE_STRAFE)) {
          SetActionStep(ENEMY_STEP_RUN2);
        } else {
          Dodge(2);
        }
      }
      if (ChanceF(EC420_WANDER)) SetActionStep(ENEMY_STEP_RUNL);
      if (roll(EC420_MIDDLE_ROLL + 8)) {
        if (roll(EC420_MIDDLE_DODGE1)) {
          Dodge(1);
        } else {
          SetActionStep(ENEMY_STEP_NORMAL);
        }
      }
      break;
    default:
      if (roll(EC420_FAR_ROLL)) SetActionStep(ENEMY_STEP_RUN);
      // This roll can succeed and still choose nothing: if the inner dodge roll fails and the
      // player is not in front, the step stays as it was.
      if (roll(EC420_FAR_ROLL + 4)) {
        if (roll(EC420_FAR_DODGE1)) {
          Dodge(1);
        } else if (front) {
          SetActionStep(ENEMY_STEP_RUN2);
        }
      }
      if (roll(EC420_FAR_ROLL + 8)) {
        if (roll(EC420_FAR_DODGE3)) {
          Dodge(3);
        } else {
          SetActionStep(ENEMY_STEP_NORMAL);
        }
      }
      break;
  }
  // Comes after the range rolls and so overrides them, but only once the call delay has passed and
  // with the player in front beyond near range.
  if (callFlag && roll(EC420_CALL_CHANCE) && front && range >= 2) SetActionStep(ENEMY_STEP_IDLE2);
  attackTimer = 0;
  // Staying in NORMAL starts a wait, which holds back the next decision until MainOut has counted
  // it down.
  if (GetActionStep() == ENEMY_STEP_NORMAL) {
    waitFlag = 1;
    waitCounter = 0;
  }
}

// Reactions come before decisions, and the step is read again after them, so a step taken by React
// or by the joint attack keeps Decide from running in the same frame.
void CEc420::Main() {
  CEnemyBase::Main();
  const EnemyActionStep step = GetActionStep();
  // The boss reacts only when standing or running on the ground. The joint attack is stricter and
  // starts from NORMAL alone, so a run under way finishes before the boss joins.
  if ((step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_RUN || step == ENEMY_STEP_RUN2) && CheckLand()) {
    if (shared->GetReady() == 2 && step == ENEMY_STEP_NORMAL) {
      // The partner has acknowledged: the joint attack begins.
      SetActionStep(static_cast<EnemyActionStep>(ENEMY_STEP_ATTACK00 + 1));
    } else {
      React();
    }
  }
  if (GetActionStep() == ENEMY_STEP_KILLED) {
    CreateAllItems();
    SetActionStep(ENEMY_STEP_REMOVE);
  } else if (GetActionStep() == ENEMY_STEP_DEAD_START) {
    // The comparison depends on the order of the state values, so a state added to the enumeration
    // must keep the dead ones at the upper end.
    if (shared->GetState(EC42010_WHO_410) >= EC42010_DEAD) RequestEnesetCheckInWithdraw(kWithdrawSwitch);
  }
  if (GetActionStep() == ENEMY_STEP_NORMAL && CheckLand() && !waitFlag &&
      attackTimer >= PerformanceInt(EC420_DECISION_FRAMES))
    Decide();
  if (bossGauge) bossGauge->SetBossHP(GetLife());
}

// Runs the counters, publishes this boss's state to the partner and applies the life bonuses. The
// decisions in Main depend on the flags and timers kept here.
void CEc420::MainOut() {
  CEnemyBase::MainOut();
  const bool alive = shared->GetState(EC42010_WHO_420) == EC42010_ALIVE;
  // The join timer measures the break between joint attacks. It restarts when it raises the step,
  // so however a joint attack ends the next one waits the full join time; and it stands still
  // while the boss is thrown or lands, so the pair cannot join again before the landing.
  const int state = _em_animation ? _em_animation->GetAnimationId() : ANIM_ID_NONE;
  const bool thrown = state == ANIM_ID_ATTACK00 + 3 || state == ANIM_ID_LANDING;
  // The increment is the last operand, so time counts only while the conditions before it hold. At
  // 60 frames a second, a setting of 20 raises the request on the 1200th counted frame.
  if (alive && shared->GetReady() == 0 && !thrown &&
      ++joinTimer >= static_cast<s64>(PerformanceInt(EC420_JOIN_SECONDS)) * 60) {
    shared->SetReady(1);
    joinTimer = 0;
  }
  if (!callFlag && ++callCounter > PerformanceInt(EC420_CALL_DELAY) * 60) callFlag = 1;
  // Stops at the limit instead of running on, so a long action leaves the boss ready to decide as
  // soon as it is idle.
  if (attackTimer < PerformanceInt(EC420_DECISION_FRAMES)) ++attackTimer;
  if (waitFlag && ++waitCounter > PerformanceInt(EC420_WAIT_FRAMES)) waitFlag = 0;
  // The seconds are cut to a whole number before the multiplication: 7.9 counts as 7, or 420
  // frames. The counter restarts even when the partner is alive and no request is made.
  if (alive && ++recallCounter > static_cast<s32>(PerformanceFloat(EC420_RECALL_SECONDS)) * 60) {
    if (shared->GetState(EC42010_WHO_410) != EC42010_ALIVE) RequestEnesetCheckIn(kRecallSwitch, -1);
    recallCounter = 0;
  }
  if (GetLife() < 1) {
    // FADE_WAIT is left alone because the partner's DEAD_WAIT looks for it; writing DEAD over it
    // in each frame could keep that boss from fading out.
    if (shared->GetState(EC42010_WHO_420) != EC42010_FADE_WAIT)
      shared->SetState(EC42010_WHO_420, GetBeKilled() ? EC42010_DEAD_BE_KILLED : EC42010_DEAD);
    // Releases the partner from the waiting parts of the joint attack, which end when ready is 0.
    shared->SetReady(0);
  } else {
    shared->SetState(EC42010_WHO_420, EC42010_ALIVE);
    // One bonus a frame: a blow past both marks applies the second in the next frame.
    if (!marksDone && GetLife() <= lifeMark) {
      // The table holds pairs of floats, boostB first. markStep 0 reads entries 0 and 1, markStep
      // 2 reads entries 2 and 3. The new values replace the old ones and are not added to them.
      const u32 at = EC420_BOOSTS + 4u * static_cast<u32>(markStep);
      boostB = static_cast<s32>(PerformanceFloat(at));
      boostA = static_cast<s32>(PerformanceFloat(at + 4));
      if (markStep == 0) {
        lifeMark /= 2;
        markStep = 2;
      } else {
        marksDone = 1;
      }
    }
  }
  // Takes up the abort signalled by AbortJointOnKnock. Gravity comes back unless the thrown motion
  // is playing, and clearing sDamage makes one signal count once.
  if (shared->GetState(EC42010_WHO_410) == EC42010_ALIVE && shared->GetSDamage() == 1) {
    joinTimer = 0;
    shared->SetReady(0);
    if (!_em_animation || _em_animation->GetMotionId() != kMotionThrown) SetGravity(1);
    shared->SetSDamage(0);
  }
}

// The motion of the dead boss uses its own pair of nodes to centre the shadow.
void CEc420::DrawShadow() {
  if (_em_animation && _em_animation->GetMotionId() == kMotionDead) {
    DrawShadowCenterOfNode(kNodeDeadShadowA, kNodeDeadShadowB, 0);
  } else {
    DrawShadowCenterOfNode(kNodeShadowA, kNodeShadowB, 0);
  }
}

// Answers 0 while ready is 2 to 8, the span of the joint attack from acknowledgement to spin, and
// 1 outside it.
int CEc420::CollisionCallHitObject(void*, unsigned int) {
  const s8 ready = shared->GetReady();
  return ready < 2 || ready >= 9 ? 1 : 0;
}

// Shared first half of the two hit tests: places the attack collision at the node and fills the
// record with position and power. If there is no collision data for the link, the placing is
// skipped and null is returned, with the record still filled.
ColLinkData* CEc420::CheckHitToPlayerSSub(int node, int power, int link, SCollisionData* record) {
  ColLinkData* l = GetCollisionAttackData(link);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, node);
  if (l) scolSetColPosition2(l, _ob_object, m);
  // hitAt is a member, so the address given to the record stays valid after this function returns,
  // unlike the local matrix.
  KdMatrixGetTranslate(&hitAt, m);
  hitAt.w = 1.0f;
  record->Init(this, &hitAt, GetPowerData(power));
  return l;
}

int CEc420::CheckHitToPlayerS(int node, int power, int link) {
  SCollisionData record;
  ColLinkData* l = CheckHitToPlayerSSub(node, power, link, &record);
  return scolZapPlayer(l, &record);
}

int CEc420::CheckHitToEnemyS(int node, int power, int link) {
  SCollisionData record;
  ColLinkData* l = CheckHitToPlayerSSub(node, power, link, &record);
  return scolAttackNonDamageMe(l, &record, EC420_OBJECT_ID, EC410_OBJECT_ID, 0);
}

TlTask* CreateEc420(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc420>(a); }
