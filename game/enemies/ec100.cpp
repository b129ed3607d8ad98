// The foot soldier and the knife thrower: their choices each frame, the wall appearance, the sword
// combo, the knife throw and the knife itself.
#include "game/enemies/ec100.h"

#include "game/collision/col_link.h"
#include "enemy_create.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_reaction.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

namespace {

// Peculiarity words.
enum : int {
  // These are indexes into the enemy's own parameter words, read through EnemyPeculiarityInt or
  // EnemyPeculiarityFloat, so each must match the layout of that data.
  kPecIdle = 0,
  kPecAttack = 1,
  kPecStrafe = 2,
  kPecAvoidNear = 3,
  kPecIdleFar = 4,
  kPecRun = 5,
  kPecAvoidFar = 6,
  kPecTurnAttack = 7,
  kPecJumpAir = 11,
  kPecJumpAbove = 12,
  kPecJump2 = 13,
  kPecWallLoops = 14,
  kPecLeapUp = 15,
  kPecLeapForward = 16,
  kPecKnifeSpeed = 18,
  kPecKnifeLife = 19,
  kPecAttackPercent = 30,  // to 34: rows 14 to 18
};
// Reaction words the class reads itself.
enum : int { kReactLost = 13, kReactCounter = 14 };

constexpr int kNear = 1;
// About 10 degrees: a target this far off the facing, or a player this far above the horizon.
constexpr s32 kTurnAttackAngle = 1821;
// A full turn is 65536 units, so 10 degrees is 1820.4. A player above gives a negative x, which is
// why the test asks for a value below this one.
constexpr s32 kAboveAngle = -1820;

// The attack rows and their character effects.
constexpr int kFirstSwordRow = 14;
constexpr int kSwordRows = 5;
constexpr u32 kSwordEffect[kSwordRows] = {1000300, 1000310, 1000320, 1000330, 1000340};
constexpr int kFollowUpRow = 15;
constexpr int kSecondSwingRow = 16;
constexpr int kThrowRow = 18;
constexpr int kKnifeNode = 16;
constexpr s16 kKnifeShape = 8;
// This is also the effect id of row 18 in kSwordEffect. The throwing motion asks for it at offset
// 1, the flying knife at offset 0.
constexpr u32 kKnifeEffect = 1000340;

// The animation ids the attack is entered from.
constexpr int kFromJump = 7;
constexpr int kFromAvoid = 15;

enum : int { kSoundLeap = 108, kSoundAppear = 110, kSoundSwing = 117, kSoundSecondSwing = 122, kSoundKnife = 147 };

// The wall appearance by side: the AngleCross asked, the running and the leaping motions, the
// sideways part of the leap.
struct WallSide {
  AngleCross cross;
  int runMotion, leapMotion;
  f32 leapSide;
};
// Index 0 serves appear id 3 and index 1 appear id 2. The two entries mirror each other, so cross,
// motions and sideways speed must be changed together.
constexpr WallSide kWallSides[2] = {{ANGLE_CROSS_POSITIVE, 6, 13, -0.5f}, {ANGLE_CROSS_NEGATIVE, 5, 12, 0.5f}};

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_BODY, COL_DATA_BODY},
    {5, COL_KIND_HIT, COL_DATA_WEAK},
    {6, COL_KIND_ATTACK, COL_DATA_ATTACK0},
    {7, COL_KIND_ATTACK, COL_DATA_ATTACK1},
};

int PercentWord(CEnemyBase* e, int word) { return static_cast<int>(EnemyPeculiarityFloat(e, word)); }

int AbsAngle(s32 a) { return a < 0 ? -a : a; }

// The five percent draws of the sword rows, in order; the last success; -1 when none succeeds.
int DrawSwordRow(CEnemyBase* e) {
  // All five draws are made even after a success, so later rows have the advantage. With 50
  // percent for rows 14 and 18 and 0 for the rest, row 18 comes up half the time, row 14 a
  // quarter, and none a quarter.
  int row = -1;
  for (int i = 0; i < kSwordRows; ++i) {
    if (Rd2(PercentWord(e, kPecAttackPercent + i))) row = kFirstSwordRow + i;
  }
  return row;
}

// The row must be 14 to 18, as nothing checks the index: row 16 reads entry 2, which is 1000320. A
// -1 from DrawSwordRow has to be turned away before this.
u32 SwordEffect(int row) { return kSwordEffect[row - kFirstSwordRow]; }

}  // namespace

// ---- CEc100 ----

void EnemyAgileFaceToFaceJumps(CEnemyBase* e) {
  // Jumps are considered only from standing, running or strafing, and only while enemy and player
  // each have the other in front.
  const EnemyActionStep s = e->GetActionStep();
  const bool moving = s == ENEMY_STEP_NORMAL || s == ENEMY_STEP_RUN || s == ENEMY_STEP_RUNR || s == ENEMY_STEP_RUNL;
  CPlayer* player = GetStagePlayer();
  if (!player || !moving || AngleToCross(e->GetRotationToPlayerDiff()->y) != ANGLE_CROSS_FRONT ||
      AngleToCross(e->GetRotationFromPlayerDiff()->y) != ANGLE_CROSS_FRONT)
    return;
  // The three chances are tried separately, and one does not exclude the next: a near player
  // jumping overhead gives rise to all of them. The test for a player above works at any distance.
  const bool near = e->CheckRangeState(kNear);
  if (near && player->GetNowJump()) e->SetActionStepRd(EnemyPeculiarityInt(e, kPecJumpAir), ENEMY_STEP_JUMP, 1);
  if (e->GetRotationToPlayer()->x < kAboveAngle)
    e->SetActionStepRd(EnemyPeculiarityInt(e, kPecJumpAbove), ENEMY_STEP_JUMP, 1);
  if (near) e->SetActionStepRd(EnemyPeculiarityInt(e, kPecJump2), ENEMY_STEP_JUMP2, 1);
}

CEc100::CEc100(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyQuovaBase(position, rotation, data, tacticId, appearId, startWait) {
  SetAnimation(new CEc100Animation(this, GetMotionTable()));
  CreateEnemyCollisions(this, data, kCollisions);
}

void CEc100::Main() {
  CEnemyQuovaBase::Main();
  // The fall test and the jumps come before the switch, which reads the step afresh, so that what
  // they set counts in this frame.
  if (!CheckLand()) SetActionStep(ENEMY_STEP_FALL_DOWN);
  const bool near = CheckRangeState(kNear);
  EnemyAgileFaceToFaceJumps(this);
  auto p = [this](int word) { return EnemyPeculiarityInt(this, word); };
  // The sign is dropped, so both sides count: -1821 is turned, 1500 (about 8 degrees) is not.
  // Range state 0 rules it out whatever the angle.
  const bool turned = GetRangeState() != 0 && AbsAngle(GetTargetRotationDiff()->y) >= kTurnAttackAngle;
  switch (GetActionStep()) {
    case ENEMY_STEP_NORMAL:
      if (near) {
        // The chances in each case are drawn one after another, and a success does not skip the
        // rest, so the order of these calls is part of the behaviour.
        SetActionStepRd(p(kPecAttack), ENEMY_STEP_ATTACK00, 1);
        SetActionStepRd(p(kPecStrafe), ENEMY_STEP_RUNR, 0);
        SetActionStepRd(p(kPecStrafe), ENEMY_STEP_RUNL, 0);
      } else {
        if (turned) SetActionStepRd(p(kPecTurnAttack), ENEMY_STEP_ATTACK00, 1);
        SetActionStepRd(p(kPecRun), ENEMY_STEP_RUN, 0);
        SetActionStepRd(p(kPecAvoidFar), ENEMY_STEP_AVOID, 0);
      }
      break;
    case ENEMY_STEP_RUNR:
    case ENEMY_STEP_RUNL: {
      const EnemyActionStep other = GetActionStep() == ENEMY_STEP_RUNR ? ENEMY_STEP_RUNL : ENEMY_STEP_RUNR;
      SetActionStepRd(p(kPecAttack), ENEMY_STEP_ATTACK00, 1);
      SetActionStepRd(p(kPecIdle), ENEMY_STEP_NORMAL, 0);
      SetActionStepRd(p(kPecStrafe), other, 0);
      SetActionStepRd(p(kPecAvoidNear), ENEMY_STEP_AVOID, 0);
      break;
    }
    case ENEMY_STEP_RUN:
      if (turned) SetActionStepRd(p(kPecTurnAttack), ENEMY_STEP_ATTACK00, 1);
      SetActionStepRd(p(kPecIdleFar), ENEMY_STEP_NORMAL, 0);
      SetActionStepRd(p(kPecAvoidFar), ENEMY_STEP_AVOID, 0);
      // Coming near ends the run without a draw; the near choices are then made from the normal
      // step.
      if (near) SetActionStep(ENEMY_STEP_NORMAL);
      break;
    case ENEMY_STEP_DEFEND:
      if (near) {
        SetActionStepRd(p(kPecIdle), ENEMY_STEP_NORMAL, 0);
        SetActionStepRd(p(kPecAvoidNear), ENEMY_STEP_AVOID, 0);
        SetActionStepRd(EnemyReactWord(this, kReactCounter), ENEMY_STEP_ATTACK00, 1);
      } else {
        SetActionStepRd(p(kPecIdleFar), ENEMY_STEP_NORMAL, 0);
        SetActionStepRd(p(kPecAvoidFar), ENEMY_STEP_AVOID, 0);
      }
      break;
    case ENEMY_STEP_KILLED:
      // The step must leave KILLED in the same frame, or the items would be created again on the
      // next one.
      CreateAllItems();
      SetActionStep(ENEMY_STEP_REMOVE);
      break;
    default: break;
  }
}

void CEc100::DrawShadow() {
  switch (GetModelId()) {
    case 0: DrawShadowCenterOfNode(4, 8, 0); break;
    case 1: DrawShadowCenterOfNode(10, 14, 0); break;
    default: break;
  }
}

// ---- CEc100Animation ----

CEc100Animation::CEc100Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationQuovaBase(enemy, table), _ec_owner(static_cast<CEc100*>(enemy)) {}

int CEc100Animation::APPEAR(int message, int param) {
  switch (_ec_owner->GetAppearId()) {
    case 3: return APPEAR_WALL(message, param, 0);
    case 2: return APPEAR_WALL(message, param, 1);
    default: return CEnemyAnimationQuovaBase::APPEAR(message, param);
  }
}

int CEc100Animation::APPEAR_WALL(int message, int, int side) {
  CEc100* e = _ec_owner;
  const WallSide& w = kWallSides[side ? 1 : 0];
  switch (message) {
    case ANIM_MSG_ENTER: {
      e->SetDraw(1);
      e->SetNextMotionDontLink();
      // Without gravity the enemy stays on the wall while it runs. If no wall is found the state
      // ends at once, and the leave message below turns gravity on again.
      e->SetGravity(0);
      _ec_wallRunning = 1;
      _ec_wallLoops = 0;
      StartRun();
      const int wall = e->CheckBeInWall(e->GetPosition(), e->GetRotation(), nullptr, w.cross);
      if (wall) RequestMotion(w.runMotion);
      SoundRequestEnemy(kSoundAppear, e, 0);
      EnemyFadeInStart(e);
      return wall ? ANIM_RET_CONTINUE : ANIM_RET_END;
    }
    case ANIM_MSG_FRAME: {
      EnemyFadeInStep(e);
      // The landing counts only from the frame after the leap, which still stands where it began.
      if (!_ec_wallRunning && e->CheckLand()) return ANIM_RET_END;
      if (_ec_wallRunning) {
        // The leap starts when the count reaches the word: with 2, on the frame that sees the
        // second loop; with 0, on the first frame.
        if (CheckMotionLooped()) ++_ec_wallLoops;
        if (_ec_wallLoops >= EnemyPeculiarityInt(e, kPecWallLoops)) {
          RequestMotion(w.leapMotion);
          e->AddVel(w.leapSide, EnemyPeculiarityFloat(e, kPecLeapUp), EnemyPeculiarityFloat(e, kPecLeapForward));
          SoundRequestEnemy(kSoundLeap, e, 0);
          // Gravity has to return with the leap, or the enemy would not come down to the landing
          // test that ends the state.
          e->SetGravity(1);
          _ec_wallRunning = 0;
        }
      }
      // The flag is tested again because the leap above may just have cleared it; the run must not
      // go on moving an enemy that has left the wall.
      if (_ec_wallRunning) ProcessRun();
      return ANIM_RET_CONTINUE;
    }
    // Neither the run nor the leap ends the state by running out of motion; after a wall was
    // found, only the landing does.
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_LANDING);
      // This puts back what the appearance needs changed: gravity and the fade's material
      // settings. It also makes the enemy collide, lockable and open to hits, so it belongs in the
      // leave message, which also covers the case of no wall.
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      e->SetGravity(1);
      e->SetConstantMaterial(0);
      e->SetConstantMaterialAlpha(0);
      e->SetConstantMaterialColorA(1.0f);
      return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

int CEc100Animation::KNOCK_BACK(int message, int param) {
  const int answer = CEnemyAnimationQuovaBase::KNOCK_BACK(message, param);
  // The base answers first, so this choice of step is made after anything the base sets on
  // leaving.
  if (message == ANIM_MSG_LEAVE)
    _ec_owner->SetActionStep(_ec_owner->CheckRangeState(kNear) ? ENEMY_STEP_NORMAL : ENEMY_STEP_RUN);
  return answer;
}

int CEc100Animation::_rowAfter(int param, int avoidRows) {
  // Zero means no fixed row and sends the caller to its own choice, unlike -1, which means a
  // failed draw. After an avoid the row starts at 16: avoidRows 3 reaches 18, while 2 stops at 17
  // and so keeps CEc104 from throwing.
  if (param == kFromJump) return kSecondSwingRow;
  if (param == kFromAvoid) return kSecondSwingRow + Rd(0, avoidRows - 1);
  return 0;
}

void CEc100Animation::_startRow(int row, u32 offset, int sound) {
  // The row number is both the motion id and the key to the effect, so the two always match.
  RequestMotion(row);
  RequestEffect(_ec_owner, SwordEffect(row), offset);
  if (sound) SoundRequestEnemy(kSoundSwing, _ec_owner, 0);
}

void CEc100Animation::_swordFrame() {
  const f32 f = GetFrameMotion();
  // The hit test runs on every frame after mark 0 up to and including mark 1. With marks 10 and
  // 14, frame 10 misses and frames 11 to 14 test.
  if (f > GetMotionDataFrame(0) && f <= GetMotionDataFrame(1)) _ec_owner->CheckHitToPlayer(nullptr, nullptr);
  // The flag keeps the sound to one play, however many frames pass after the mark. ATTACK00 clears
  // it on entry.
  if (GetMotionId() == kSecondSwingRow && !_ec_swingSoundPlayed && ReachedMark(2)) {
    SoundRequestEnemy(kSoundSecondSwing, _ec_owner, 0);
    _ec_swingSoundPlayed = 1;
  }
}

int CEc100Animation::_swordEnd() {
  CEc100* e = _ec_owner;
  CObjectBase* target = e->GetAttackTarget();
  // Against a target other than the player there is no follow-up: a draw may send the enemy to the
  // lost step, and otherwise the step is left as it is.
  if (target && target != GetStagePlayer()) {
    if (Rd2(EnemyReactWord(e, kReactLost))) e->SetActionStep(ENEMY_STEP_LOST);
    return ANIM_RET_CONTINUE;
  }
  // KEEP holds the attack state while row 15 plays. When that ends, the motion is no longer row
  // 14, so the combo stops after one follow-up.
  if (GetMotionId() == kFirstSwordRow && Rd(0, 2) != 0) {
    _startRow(kFollowUpRow, 0, 1);
    return ANIM_RET_KEEP;
  }
  e->SetActionStep(ENEMY_STEP_NORMAL);
  return ANIM_RET_CONTINUE;
}

int CEc100Animation::ATTACK00(int message, int param) {
  switch (message) {
    case ANIM_MSG_ENTER: {
      int row = _rowAfter(param, 3);
      if (!row) row = DrawSwordRow(_ec_owner);
      // Only the draw can give -1. The attack is then refused before any motion, effect or sound
      // has started.
      if (row < 0) return ANIM_RET_REFUSE;
      _ec_swingSoundPlayed = 0;
      _startRow(row, 0, 1);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME: _swordFrame(); return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END: return _swordEnd();
    default: return ANIM_RET_CONTINUE;
  }
}

// ---- CEc104 ----

CEc104::CEc104(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEc100(position, rotation, data, tacticId, appearId, startWait) {
  // The CEc100 constructor has already installed its own animation object, so that one is deleted
  // before the knife thrower's takes its place.
  delete GetAnimation();
  SetAnimation(new CEc104Animation(this, GetMotionTable()));
}

CEc104Animation::CEc104Animation(CEnemyBase* enemy, SMotionData* table) : CEc100Animation(enemy, table) {}

int CEc104Animation::ATTACK00(int message, int param) {
  CEc100* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER: {
      int row = _rowAfter(param, 2);
      // Out of near range the throw is certain, so the attack is not refused there. Near, the draw
      // can still give row 18, which is a throw as well.
      if (!row) row = e->CheckRangeState(kNear) ? DrawSwordRow(e) : kThrowRow;
      if (row < 0) return ANIM_RET_REFUSE;
      // The direction is fixed when the throw begins, so a target that moves before the knife
      // leaves the hand is not followed.
      _ec_throwRotation = *e->GetTargetRotation();
      _ec_knifeThrown = 0;
      _ec_swingSoundPlayed = 0;
      // The throw plays its own effect (offset 1) and no swing sound.
      if (row == kThrowRow) {
        _startRow(row, 1, 0);
      } else {
        _startRow(row, 0, 1);
      }
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      if (GetMotionId() != kThrowRow) {
        _swordFrame();
      } else if (!_ec_knifeThrown && GetFrameMotion() > GetMotionDataFrame(0)) {
        // A model without the hand node throws from the hit position rather than the origin.
        KdPoint at;
        if (!e->GetNodeConverted(&at, kKnifeNode)) e->GetHitPosition(&at);
        new CEc104Bullet(e, &at, &_ec_throwRotation, EnemyPeculiarityFloat(e, kPecKnifeSpeed),
                         static_cast<int>(EnemyPeculiarityFloat(e, kPecKnifeLife)));
        // Every later frame is also past the mark, so without this flag each would throw another
        // knife.
        _ec_knifeThrown = 1;
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END: return _swordEnd();
    default: return ANIM_RET_CONTINUE;
  }
}

// ---- the knife ----

CEc104Bullet::CEc104Bullet(CEnemyBase* enemy, const KdPoint* position, const KdRotation* rotation, f32 speed,
                           int life)
    : CEnemyBulletBase(enemy, position, rotation, speed, life, kKnifeShape) {
  // The handle is kept so the destructor can stop the effect with the knife. The sound is
  // requested on the thrower, not on the knife.
  _ec_effect = RequestEffect(this, kKnifeEffect, 0);
  SoundRequestEnemy(kSoundKnife, enemy, 0);
}

CEc104Bullet::~CEc104Bullet() { StopEffect0(&_ec_effect); }

// ---- creator entries ----

TlTask* CreateEc100(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc100>(a); }
TlTask* CreateEc101(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc101>(a); }
TlTask* CreateEc102(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc102>(a); }
TlTask* CreateEc104(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc104>(a); }
