// The flying CEc103: the pitch easing back to level outside its dive, its choices from idle and
// from the side steps by range, the shot aimed only in pitch, the close strike and the dive.
#include "game/enemies/ec103.h"

#include "enemy_create.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "game/stage/cam_manage.h"

namespace {

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_BODY, COL_DATA_BODY},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK1},
};

// One chance: the word's 1 in n + 1 (forced) to the step.
struct Choice {
  int word;
  EnemyActionStep step;
};
// The repeated left entry gives that step three draws. With a word of 3, each is 1 in 4, so at
// least one succeeds in 37 of 64 cases.
constexpr Choice kIdleFar[] = {{EC103_RUN_FROM_IDLE_FAR, ENEMY_STEP_RUN},
                               {EC103_LEFT_FAR, ENEMY_STEP_RUNL},
                               {EC103_LEFT_FAR, ENEMY_STEP_RUNL},
                               {EC103_LEFT_FAR, ENEMY_STEP_RUNL},
                               {EC103_RUN_FAR, ENEMY_STEP_RUN}};
constexpr Choice kIdleNear[] = {{EC103_SIDE_NEAR, ENEMY_STEP_RUNR},
                                {EC103_SIDE_NEAR, ENEMY_STEP_RUNL},
                                {EC103_STRIKE, EC103_STEP_STRIKE},
                                {EC103_DIVE, EC103_STEP_DIVE},
                                {EC103_RUN_NEAR, ENEMY_STEP_RUN}};
constexpr Choice kSideFar[] = {{EC103_SIDE_STOP_FAR, ENEMY_STEP_NORMAL}, {EC103_RUN_FAR, ENEMY_STEP_RUN}};
constexpr Choice kSideNear[] = {{EC103_SIDE_STOP_NEAR, ENEMY_STEP_NORMAL},
                                {EC103_STRIKE, EC103_STEP_STRIKE},
                                {EC103_DIVE, EC103_STEP_DIVE},
                                {EC103_RUN_NEAR, ENEMY_STEP_RUN}};
constexpr Choice kShot[] = {{EC103_SHOT, EC103_STEP_SHOT}};

template <size_t N>
void Choose(CEc103* e, const Choice (&choices)[N]) {
  // The loop does not stop at a success: every entry gets its draw, so the order of a list matters
  // as well as its words.
  for (const Choice& c : choices) e->SetActionStepRd(e->Word(c.word), c.step, 1);
}

// By range: 1 and 2 the near list, 3 and 4 the far one; ranges 2 and 3 try the shot first.
template <size_t N1, size_t N2>
void ChooseByRange(CEc103* e, const Choice (&nearList)[N1], const Choice (&farList)[N2]) {
  // A range state of 0 matches none of the tests, and the step stays as it is. At range 2 or 3 the
  // list is still drawn after the shot, even if the shot succeeded.
  const EnemyRangeState r = e->GetRangeState();
  if (r == 2 || r == 3) Choose(e, kShot);
  if (r == 1 || r == 2) Choose(e, nearList);
  if (r == 3 || r == 4) Choose(e, farList);
}

constexpr f32 kPitchEase = 0.8f;
// This is the id under which ATTACK02 runs, and Main compares against it to leave the dive's pitch
// alone.
constexpr int kDiveAnimation = ANIM_ID_ATTACK00 + 2;
enum : int { kMotionRun = 4, kMotionShot = 14, kMotionStrike = 15, kMotionDive = 16 };
enum : u32 { kEffectShot = 1000300, kEffectStrike = 1000310, kEffectDive = 1000320 };
enum : int { kSoundStrike = 22, kSoundAppear = 143, kSoundEscape = 144, kSoundShot = 150 };
constexpr int kShotNode = 17;
constexpr int kShotShape = 7;
constexpr s16 kSwingFrames = 30;
constexpr f32 kSwingAmplitude = 0.5f;
constexpr int kSwingStep = 16384;

}  // namespace

// ---- CEc103 ----

CEc103::CEc103(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyFlyBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc103Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
}

void CEc103::ThinkIdle() { ChooseByRange(this, kIdleNear, kIdleFar); }
void CEc103::ThinkSideStep() { ChooseByRange(this, kSideNear, kSideFar); }

void CEc103::Main() {
  CEnemyFlyBase::Main();
  // Each frame keeps four fifths of the pitch: 1000 becomes 800, then 640. The cast cuts toward
  // zero, so small values do reach level: 4, 3, 2, 1, 0. During the dive the pitch must stand, or
  // the dive would flatten out.
  if (GetAnimation()->GetAnimationId() != kDiveAnimation)
    _ob_rotation.x = static_cast<s32>(static_cast<f32>(_ob_rotation.x) * kPitchEase);
  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      // The items are created once because the step leaves KILLED in the same call.
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    case ENEMY_STEP_NORMAL: ThinkIdle(); break;
    case ENEMY_STEP_RUNR:
    case ENEMY_STEP_RUNL: ThinkSideStep(); break;
    default: break;
  }
}

// ---- CEc103Animation ----

CEc103Animation::CEc103Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationFlyBase(enemy, table), _ec_owner(static_cast<CEc103*>(enemy)) {}

void CEc103Animation::_callAppearSoundStart() { SoundRequestEnemy(kSoundAppear, _ec_owner, 0); }
void CEc103Animation::_callEscapeSoundStart() { SoundRequestEnemy(kSoundEscape, _ec_owner, 0); }

void CEc103Animation::MakeBullet(KdPoint* at, KdRotation* rotation, f32 speed, int life) {
  new CEc103Bullet(_ec_owner, at, rotation, speed, life);
}

int CEc103Animation::RUN(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionRun);
  // A run lasts one motion and then returns to normal, where ThinkIdle draws again by the range of
  // that moment.
  if (message == ANIM_MSG_MOTION_END) _ec_owner->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEc103Animation::ATTACK00(int message, int) {
  CEc103* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _af_shot = 0;
      RequestMotion(kMotionShot);
      break;
    case ANIM_MSG_FRAME:
      // The bullet leaves on the first frame past mark 0, and _af_shot, cleared on entry, holds
      // back the frames after it.
      if (!_af_shot && GetFrameMotion() > GetMotionDataFrame(0)) {
        KdPoint start;
        e->GetNodeConverted(&start, kShotNode);
        KdRotation r;
        e->CalculateRotationToPlayerCenter(&r, nullptr);
        // Pitch comes from the player's centre, but the heading is replaced by the body's own. A
        // player off to one side is therefore missed unless the enemy has turned to face them.
        r.y = e->GetRotation()->y;
        MakeBullet(&start, &r, e->WordFloat(EC103_SHOT_SPEED), static_cast<int>(e->WordFloat(EC103_SHOT_LIFE)));
        _af_shot = 1;
      }
      break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc103Animation::ATTACK01(int message, int) {
  CEc103* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      _af_shot = 0;
      RequestMotion(kMotionStrike);
      RequestEffect(e, kEffectStrike, 0);
      break;
    case ANIM_MSG_FRAME:
      // The strike tests for a hit on a single frame, unlike the sword rows of CEc100, which test
      // over a span. The sound and the camera swing follow whether or not it landed, as the answer
      // is not read.
      if (!_af_shot && GetFrameMotion() > GetMotionDataFrame(0)) {
        e->CheckHitToPlayer(nullptr, nullptr);
        SoundRequestEnemy(kSoundStrike, e, 0);
        camMngRequestSwingV(kSwingFrames, kSwingAmplitude, kSwingStep);
        _af_shot = 1;
      }
      break;
    case ANIM_MSG_MOTION_END: e->SetActionStep(ENEMY_STEP_NORMAL); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc103Animation::ATTACK02(int message, int param) {
  // Everything but the entry is handled by the base's ATTACK01. The base does not see the enter
  // message, so _af_hitStart and _af_hitEffect have to be set up here.
  if (message != ANIM_MSG_ENTER) return CEnemyAnimationFlyBase::ATTACK01(message, param);
  _af_hitStart = 0;
  RequestMotion(kMotionDive);
  _af_hitEffect = RequestEffect(_ec_owner, kEffectDive, 0);
  return ANIM_RET_CONTINUE;
}

// ---- CEc103Bullet ----

CEc103Bullet::CEc103Bullet(CEnemyBase* owner, const KdPoint* position, const KdRotation* rotation, f32 speed,
                           int life)
    : CEnemyBulletBase(owner, position, rotation, speed, life, kShotShape) {
  // The handle is stored for the destructor, which stops the effect when the shot goes. The sound
  // is requested on the shooter.
  _ec_effect = RequestEffect(this, kEffectShot, 0);
  SoundRequestEnemy(kSoundShot, owner, 0);
}

CEc103Bullet::~CEc103Bullet() { StopEffect0(&_ec_effect); }

// ---- creator entry ----

TlTask* CreateEc103(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc103>(a); }
