// The agile foot soldier CEc107: its choices each frame by action step and range, and its attack
// state with the five variants rolled on entry, the strike combo, the shot and the ground blast.
#include "game/enemies/ec107.h"

#include "enemy_create.h"
#include "game/enemies/ec100.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"

namespace {

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_BODY, COL_DATA_BODY},       {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {7, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {9, COL_KIND_ATTACK, COL_DATA_ATTACK2},
};

// One chance of the choices: 1 in n + 1 of the word at the offset, to the step.
struct Choice {
  u32 offset;
  EnemyActionStep step;
  int force;
};
constexpr Choice kIdleNear[] = {{EC107_NEAR_ATTACK, ENEMY_STEP_ATTACK00, 1}, {EC107_NEAR_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kIdleMiddle[] = {{EC107_MIDDLE_ATTACK, ENEMY_STEP_ATTACK00, 1},
                                  {EC107_MIDDLE_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kIdleFar[] = {{EC107_FAR_ATTACK, ENEMY_STEP_ATTACK00, 1},
                               {EC107_RUN, ENEMY_STEP_RUN, 0},
                               {EC107_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kIdleOther[] = {{EC107_RUN, ENEMY_STEP_RUN, 0}, {EC107_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kDefendNear[] = {{EC107_NEAR_DEFEND_IDLE, ENEMY_STEP_NORMAL, 0},
                                  {EC107_NEAR_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kDefendMiddle[] = {{EC107_MIDDLE_DEFEND_IDLE, ENEMY_STEP_NORMAL, 0},
                                    {EC107_MIDDLE_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kDefendOther[] = {{EC107_IDLE, ENEMY_STEP_NORMAL, 0}, {EC107_AVOID, ENEMY_STEP_AVOID, 0}};
constexpr Choice kDefendCounter[] = {{EC107_DEFEND_ATTACK, ENEMY_STEP_ATTACK00, 1}};
constexpr Choice kRun[] = {{EC107_IDLE, ENEMY_STEP_NORMAL, 0}, {EC107_AVOID, ENEMY_STEP_AVOID, 0}};

template <size_t N>
void Choose(CEnemyBase* e, const Choice (&choices)[N]) {
  // Every row is rolled on its own and a success does not end the loop, so a later row may ask for
  // its step after an earlier one has. The order of the rows in the tables therefore matters.
  for (const Choice& c : choices) e->SetActionStepRd(e->PerformanceInt(c.offset), c.step, c.force);
}

// One roll of the attack's variants: a percent (a float word) and the motion it gives.
struct Roll {
  u32 offset;
  int motion;
};
constexpr Roll kAfterJump[] = {{EC107_JUMP_BLAST, EC107_BLAST}, {EC107_JUMP_LEAP, EC107_LEAP}};
constexpr Roll kNearRolls[] = {{EC107_NEAR_FIRST, EC107_FIRST}, {EC107_NEAR_SHOT, EC107_SHOT},
                               {EC107_NEAR_BLAST, EC107_BLAST}};
constexpr Roll kMiddleRolls[] = {{EC107_MIDDLE_LEAP, EC107_LEAP}, {EC107_MIDDLE_SECOND, EC107_SECOND},
                                 {EC107_MIDDLE_SHOT, EC107_SHOT}, {EC107_MIDDLE_BLAST, EC107_BLAST}};

// The last success of the rolls in order; -1 when none succeeds.
template <size_t N>
int LastSuccess(CEnemyBase* e, const Roll (&rolls)[N]) {
  int motion = -1;
  for (const Roll& r : rolls) {
    // The loop runs on after a success, so rows lower in a table outrank those above them: when
    // both the leap and the shot of kMiddleRolls succeed, the result is EC107_SHOT. The cast drops
    // the fraction of the percent, so 33.9 is rolled as 33.
    if (Rd2(static_cast<int>(e->PerformanceFloat(r.offset)))) motion = r.motion;
  }
  return motion;
}

// The animation ids the attack is entered from.
constexpr int kFromJump = 7;
constexpr int kFromAvoid = 15;
constexpr int kNear = 1, kMiddle = 2;

// Indexed by the motion less EC107_FIRST, so the entries must keep the order of the motion ids.
constexpr u32 kStrikeEffects[3] = {1000300, 1000310, 1000320};  // motions 14, 15, 16
constexpr u32 kBlastEffect = 1000340;
constexpr u32 kShotEffect = 1000330;
enum : int { kSoundSwing = 117, kSoundShot = 147, kSoundBlast = 22 };
constexpr int kShotNode = 16;
constexpr int kShotShape = 8;
constexpr int kSecondSlot = 1;
constexpr s16 kSwingFrames = 30;
constexpr f32 kSwingAmplitude = 0.5f;
constexpr int kSwingStep = 16384;

}  // namespace

// ---- CEc107 ----

CEc107::CEc107(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyQuovaBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc107Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
  SetDead(1, 0, 1);
}

// The pair of nodes the shadow is centred on depends on the model. A model id other than 0 or 1
// draws no shadow here.
void CEc107::DrawShadow() {
  switch (GetModelId()) {
    case 1: DrawShadowCenterOfNode(10, 14, 0); break;
    case 0: DrawShadowCenterOfNode(4, 8, 0); break;
    default: break;
  }
}

// The switch reads the step after the base Main, the ground check and the jump helper have run, so
// it acts on whatever step they left rather than on the one the frame began with.
void CEc107::Main() {
  CEnemyQuovaBase::Main();
  if (!CheckLand()) SetActionStep(ENEMY_STEP_FALL_DOWN);
  EnemyAgileFaceToFaceJumps(this);
  const bool near = CheckRangeState(kNear), middle = CheckRangeState(kMiddle);
  switch (GetActionStep()) {
    case ENEMY_STEP_NORMAL:
      if (near) {
        Choose(this, kIdleNear);
      } else if (middle) {
        Choose(this, kIdleMiddle);
      } else if (CheckRangeState(3)) {
        Choose(this, kIdleFar);
      } else {
        Choose(this, kIdleOther);
      }
      break;
    case ENEMY_STEP_DEFEND:
      if (near) {
        Choose(this, kDefendNear);
      } else if (middle) {
        Choose(this, kDefendMiddle);
      } else {
        Choose(this, kDefendOther);
      }
      // The counterattack is rolled after the ordinary defend choices, and so asks for its step
      // last. Beyond middle range it is not rolled.
      if (near || middle) Choose(this, kDefendCounter);
      break;
    case ENEMY_STEP_RUN:
      Choose(this, kRun);
      // Coming within near or middle range ends the run whatever the rolls gave. The attack
      // choices belong to the idle step, so the enemy has to pass through it before it can strike.
      if (near || middle) SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    default: break;
  }
}

// ---- CEc107Animation ----

CEc107Animation::CEc107Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationQuovaBase(enemy, table), _ec_owner(static_cast<CEc107*>(enemy)) {}

// Picks the attack from the animation it follows first, and from the range second. After a jump,
// and at near or middle range, the rolls may all fail and give -1, which ATTACK00 turns into a
// refusal. After an avoid it is an even draw between two strikes, and beyond middle range it is
// the shot, so those two paths do not refuse.
int CEc107Animation::ChooseMotion(int from) {
  CEc107* e = _ec_owner;
  if (from == kFromJump) return LastSuccess(e, kAfterJump);
  if (from == kFromAvoid) return Rd(0, 1) == 1 ? EC107_SECOND : EC107_FIRST;
  if (e->CheckRangeState(kNear)) return LastSuccess(e, kNearRolls);
  if (e->CheckRangeState(kMiddle)) return LastSuccess(e, kMiddleRolls);
  return EC107_SHOT;
}

// The motion must be one of the three strikes, since it indexes the effect table without a check:
// motion 15 gives index 1 and effect 1000310.
void CEc107Animation::_strike(int motion) {
  RequestMotion(motion);
  RequestEffect(_ec_owner, kStrikeEffects[motion - EC107_FIRST]);
  SoundRequestEnemy(kSoundSwing, _ec_owner, 0);
}

int CEc107Animation::ATTACK00(int message, int param) {
  CEc107* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const int motion = ChooseMotion(param);
      // The refusal comes before any field is written or motion requested, so a refused entry
      // leaves the previous aim and fired flag as they were.
      if (motion < 0) return ANIM_RET_REFUSE;
      // The aim is copied on entry and used when the shot leaves, so the bullet flies to where the
      // target was when the attack began, not to where it has moved since.
      _ec_aim = *e->GetTargetRotation();
      _ec_fired = 0;
      if (motion <= EC107_LEAP) {
        _strike(motion);
      } else {
        RequestMotion(motion);
      }
      // The leap tilts the whole body towards the player. The LEAVE message sets the pitch back to
      // 0, which also covers an attack that is left early.
      if (motion == EC107_LEAP) e->GetRotation()->x = e->GetRotationToPlayer()->x;
      break;
    }
    case ANIM_MSG_FRAME: {
      const f32 f = GetFrameMotion();
      const int motion = GetMotionId();
      if (motion == EC107_SHOT) {
        // The frame is compared with "greater than" and not for equality, because the motion may
        // step past the mark. The flag then keeps the later frames from firing again.
        if (!_ec_fired && f > GetMotionDataFrame(0)) {
          _ec_fired = 1;
          KdPoint at;
          e->GetNodeConverted(&at, kShotNode);
          new CEc107Bullet(e, &at, &_ec_aim, e->PerformanceFloat(EC107_SHOT_SPEED),
                           static_cast<int>(e->PerformanceFloat(EC107_SHOT_LIFE)));
        }
      } else if (motion == EC107_BLAST) {
        if (!_ec_fired && f > GetMotionDataFrame(0)) {
          _ec_fired = 1;
          RequestEffect(e, kBlastEffect);
          e->CheckHitToPlayer(nullptr, nullptr);
          SoundRequestEnemy(kSoundBlast, e, 0);
          camMngRequestSwingV(kSwingFrames, kSwingAmplitude, kSwingStep);
        }
      } else {
        // The strikes have two hit windows, each open at its start and closed at its end. With
        // marks 10 and 14, a frame of 10 does not hit and one of 14 does. The second window uses
        // the motion's own power row with another collision slot.
        if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) e->CheckHitToPlayer(nullptr, nullptr);
        if (f > GetMotionDataFrame(2) && f <= GetMotionDataFrame(3))
          e->CheckHitToPlayer(GetMotion()->power, kSecondSlot, nullptr, nullptr);
      }
      break;
    }
    case ANIM_MSG_LEAVE: e->GetRotation()->x = 0; break;
    case ANIM_MSG_MOTION_END: {
      CObjectBase* target = e->GetAttackTarget();
      if (target != GetStagePlayer() && Rd2(e->PerformanceInt(EC107_LOST))) {
        e->SetActionStep(ENEMY_STEP_LOST);
        break;
      }
      // Rd gives 0, 1 or 2, so the first strike runs on into the second two times in three. KEEP
      // holds the attack state while the new motion plays. When that one ends its id is no longer
      // EC107_FIRST, so the combo cannot repeat and the enemy goes back to NORMAL.
      if (GetMotionId() == EC107_FIRST && Rd(0, 2) != 0) {
        _strike(EC107_SECOND);
        return ANIM_RET_KEEP;
      }
      e->SetActionStep(ENEMY_STEP_NORMAL);
      break;
    }
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

// ---- CEc107Bullet ----

CEc107Bullet::CEc107Bullet(CEc107* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed, int life)
    : CEnemyBulletBase(enemy, position, rotation, speed, life, kShotShape) {
  // The handle is kept because the effect has to be stopped by the destructor, however the bullet
  // comes to its end.
  _ec_effect = RequestEffect(this, kShotEffect);
  SoundRequestEnemy(kSoundShot, enemy, 0);
}

CEc107Bullet::~CEc107Bullet() { StopEffect0(&_ec_effect); }

// ---- creator entry ----

TlTask* CreateEc107(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc107>(a); }
