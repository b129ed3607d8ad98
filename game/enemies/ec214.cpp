// The wall-clinging CEc214: fitting to the wall, its range rings, the player measured from its
// mouth on the wall, the weighted attack choice, the shot answering a landing or a dash, its
// twelve states with their sound frame lists, the shell that turns blows aside and the shot.
#include "game/enemies/ec214.h"

#include <algorithm>
#include <cmath>

#include "enemy_create.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_object3d.h"

// The order here is the index used by the sound constants below. _soundList can step through
// neighbouring records, so the four appearance sounds, 4 to 7, must stay together and in order.
std::array<SSoundData, EC214_SOUND_NUM> _Ec214SoundData = {{
    {402, 127, 0, 0, 0},   {457, 127, 0, 0, 0},   {437, 127, 0, 0, 0},   {438, 127, 0, 0, 0},
    {20700, 127, 0, 0, 0}, {20701, 127, 0, 0, 0}, {20702, 127, 0, 0, 0}, {20703, 127, 0, 0, 0},
    {445, 127, 0, 0, 0},   {448, 127, 0, 0, 0},   {453, 127, 0, 0, 0},   {454, 127, 0, 0, 0},
    {20704, 127, 0, 0, 0}, {20713, 127, 0, 0, 0}, {20714, 127, 0, 0, 0}, {20715, 127, 0, 0, 0},
}};

namespace {

const KdPoint MouthOffsetPos{6.0f, 4.0f, 0.0f, 1.0f};
const KdVector vDirFrontFit{0.0f, 0.0f, 9.0f, 0.0f};

constexpr char kNotStickyLog[] = "ec214::FitNearWallAround()\n wall found but not STICK Flag (%f, %f, %f)\n";
constexpr char kNoWallLog[] = "ec214::FitNearWallAround()\n not found wall (%f, %f, %f)\n";

// A full turn is 65536 units, so one degree is about 182.04 of them and 90 degrees give 16384.
constexpr f32 kDegreeToAngle = 182.04445f;
constexpr int kHeadNode = 2;
constexpr int kMouthNode = 3;
constexpr s32 kWallZ = WALL_ROOT_Z;
// The first two are ring indexes plus one, as myRangeCheck stores them. The last means the heading
// fits a ring but the distance does not.
constexpr int kRingNear = 1, kRingMiddle = 2, kRangeOutside = 4;

// Frame lists of the sounds, each ending with the end mark.
constexpr f32 kEnd = 99999.9f;
// Four sounds are the most _soundList can play from one list, since its counter stops at four.
constexpr f32 kAppearFrames[] = {40.0f, 60.0f, 80.0f, 100.0f, kEnd};
constexpr f32 kHeadFrames[] = {76.0f, kEnd};
constexpr f32 kGroundFrames[] = {60.0f, kEnd};
constexpr f32 kTailFrames[] = {22.0f, 32.0f, 40.0f, kEnd};
constexpr f32 kDeathFrames[] = {72.0f, 81.0f, kEnd};
constexpr f32 kHeadVoiceFrame = 40.0f, kGroundVoiceFrame = 0.0f, kTailVoiceFrame = 10.0f;

enum : int {
  kSoundDeath = 1,
  kSoundAppear = 4,  // to 7
  kSoundShot = 8,
  kSoundBurst = 9,
  kSoundStrike = 10,
  kSoundGround = 12,
  kVoiceHead = 13,
  kVoiceGround = 14,
  kVoiceTail = 15,
};
enum : int { kSharedAppear = 110, kSharedDeath = 134 };
enum : int { kShellSoundBlow2 = 128, kShellSoundBlow4 = 125, kShellSoundBlow1 = 122 };

enum : u32 {
  kEffectAppear = 1214021,
  kEffectHead = 1214300,
  kEffectGround = 1214310,
  kEffectShot = 1214321,
  kEffectTailBack = 1214330,
  kEffectTail = 1214331,
  kEffectTrail = 1214320,
  kEffectBurst = 1214322,
  kEffectDeath = 1214920,
  kEffectDeathBack = 1214921,
};

enum : int {
  kMotionIdle = 0,
  kMotionLost = 1,
  kMotionAppear = 2,
  kMotionHead = 14,
  kMotionGround = 15,
  kMotionShot = 16,
  kMotionTail = 17,
  kMotionKnockBack = 24,
  kMotionDead = 34,
  kMotionDeadBack = 35,
};

constexpr int kGroundBlowPower = 4;
constexpr int kGroundBlowSlot = 2;
constexpr int kShotShape = 5;
constexpr int kShotPower = 0;
constexpr s16 kSwingFrames = 30;
constexpr f32 kSwingAmplitude = 2.0f;
constexpr int kSwingStep = 16384;
constexpr f32 kFadeStep = 0.1f;
constexpr f32 kScaleStep = 0.1f;

constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {5, COL_KIND_ATTACK, COL_DATA_ATTACK1},
    {6, COL_KIND_HIT, COL_DATA_WEAK},       {7, COL_KIND_BODY, COL_DATA_BODY},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK2}, {9, COL_KIND_ATTACK, COL_DATA_ATTACK3},
};
constexpr s16 kShellChunk = 10;

// The order must match the conditions in GetEnableHitAttackId, which pairs the two arrays by
// index.
constexpr EnemyActionStep kAttackSteps[EC214_ATTACK_NUM] = {EC214_STEP_HEAD, EC214_STEP_GROUND, EC214_STEP_SHOT,
                                                            EC214_STEP_TAIL};

// The difference is wrapped before the limit is applied, so headings on both sides of the half
// turn count as close: 32000 and -32000 are 1536 units apart, not 64000.
bool HeadingWithin(int a, int b, s32 limit) { return std::abs(EnemyWrapAngle(a - b)) <= limit; }

}  // namespace

// ---- CEc214 ----

CEc214::CEc214(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait), _ec_root(this) {
  SetWall(1);
  SetAnimation(new CEc214Animation(this, GetMotionTable()));
  _ec_shell = new CEc214sub(this, position, rotation, data);
  CreateEnemyCollisions(this, data, kCollisions);
  GetNodeConverted(&_ec_head, kHeadNode);
  _ec_attackWait = 0;
  _ec_rootNode = 1;
  SetVel(0.0f, 0.0f, 0.0f);
  // The heading lives in the wall angles, and the object's own rotation stays zero. This must be
  // set before the fit below, which starts from these angles. Without a rotation the heading is 0.
  _ec_wall.Set(0, rotation ? rotation->y : 0, kWallZ);
  _ob_rotation.Set(0, 0, 0);
  FitNearWallAround(1);
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);
  _ec_enabledNum = 0;
}

// Fits position and wall angles together, then wraps the two angles other than the heading. The
// heading is wrapped where it is turned and again at the end of Main.
WallFitResult CEc214::FitNearWallAround(int snap) {
  const WallFitResult r =
      EnemyFitNearWallAround(&_ob_position, &_ec_wall, &vDirFrontFit, snap, kNotStickyLog, kNoWallLog);
  _ec_wall.x = EnemyWrapAngle(_ec_wall.x);
  _ec_wall.z = EnemyWrapAngle(_ec_wall.z);
  return r;
}

// Reads a word in degrees and gives angle units, cut to a whole number: 30 degrees give 5461.
s32 CEc214::LimitAngle(int word) const { return static_cast<s32>(kDegreeToAngle * WordFloat(word)); }

// Turns the wall heading, not the object's rotation, which Main resets to zero on each pass. The
// target is the heading measured by RootCalculateWithPlayer.
void CEc214::TurnToTarget(int) {
  _ec_wall.y = EnemyWrapAngle(_ec_wall.y + AngleCalculateDifference(_ec_playerAngles.y, _ec_wall.y, WordInt(EC214_TURN)));
}

int CEc214::CollisionCallHitObject(void*, unsigned int ownerType) { return ownerType == 2 ? 0 : 1; }

// The cross comes from the elevation last measured from the mouth; the point passed in is not
// used.
AngleCross CEc214::_callFunctionDamageCalculateCross(KdPoint*) { return AngleToCross(_ec_playerAngles.x); }

// An unforced change is dropped without notice while the attack wait is above zero. A forced one
// clears the wait first and so goes through.
void CEc214::SetState(EnemyActionStep step, int force) {
  if (force) _ec_attackWait = 0;
  if (_ec_attackWait < 1) {
    _ec_attackWait = 0;
    SetActionStep(step);
  }
}

// The counter, its flags and the voice flag belong to the running state. A state that plays sounds
// must clear them on entry, or what the last state left would keep its own sounds silent.
void CEc214::ClearSoundFlags() {
  _ec_soundCounter = 0;
  for (s32& f : _ec_soundFlags) f = 0;
  _ec_voiceFlag = 0;
}

// Takes the first ring that fits by both angle and distance, so the order of the words decides
// when rings overlap. A ring too narrow for the heading is skipped. If some ring fits by angle but
// none by distance, the result is outside; if none fits by angle, it stays 0.
void CEc214::myRangeCheck() {
  const int d = std::abs(_ec_playerAngles.y - _ec_wall.y);
  const f32 r = GetTargetDistance();
  _em_range = 0;
  for (int i = 0; i < ENEMY_RANGE_NUM; ++i) {
    if (d > WordInt(EC214_RING_ANGLE + i)) continue;
    _em_range = kRangeOutside;
    if (r <= WordFloat(EC214_RING_DISTANCE + i)) {
      _em_range = static_cast<EnemyRangeState>(i + 1);
      return;
    }
  }
}

void CEc214::RootCalculateWithPlayer(const KdPoint* mouth, const KdRotation* wall) {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  KdPoint hit;
  player->GetHitPosition(&hit);
  WallTargetMeasure m;
  // The measure starts from the last values, so whatever the call leaves unwritten keeps its
  // former reading. Without a player the function has already returned and the old values stand.
  m.distance = _ec_planeDistance;
  m.heading = _ec_playerAngles.y;
  m.elevation = _ec_playerAngles.x;
  EnemyMeasureOnWall(&hit, mouth, mouth, wall, EnemyWrapAngle, &m);
  _ec_planeDistance = m.distance;
  _ec_playerAngles.Set(m.elevation, m.heading, 0);
  // The player's relation, taken again from the mouth.
  KdPoint at = *mouth;
  _tb_distance = VectorToLength(&at, player->GetPosition());
  VectorToRotation(&_tb_rotFromPlayer, &at, player->GetPosition());
  RotationCalculateDifference(&_tb_rotFromPlayerDiff, &_tb_rotFromPlayer, player->GetRotation(), nullptr);
}

// Fills the list of attack steps that could reach the player now and returns how many there are.
// Outside the rings it returns 0 with an empty list, which _chooseAttack takes as no attack.
int CEc214::GetEnableHitAttackId() {
  _ec_enabledNum = 0;
  if (GetRangeState() == kRangeOutside) return 0;
  CPlayer* player = GetStagePlayer();
  const s32 relativeLimit = LimitAngle(EC214_RELATIVE_LIMIT);
  const s32 headingLimit = LimitAngle(EC214_HEADING_LIMIT);
  const bool angles = std::abs(_ec_playerAngles.x) <= relativeLimit &&
                      HeadingWithin(_ec_playerAngles.y, _ec_wall.y, headingLimit);
  // A zero check word enables the tail without measuring. Otherwise the player must be within
  // range of the tail's own node, not of the mouth.
  bool tail = WordInt(EC214_TAIL_CHECK) == 0;
  if (!tail && player) {
    KdPoint t;
    GetNodeConverted(&t, WordInt(EC214_TAIL_NODE));
    tail = VectorToLength(&t, player->GetPosition()) <= WordFloat(EC214_TAIL_RANGE);
  }
  // The head needs both distance and angles, the ground blow only distance, the shot only angles,
  // and those only if its check word is not zero. A player beyond both distances, with both checks
  // at zero, leaves the shot and the tail.
  const bool enabled[EC214_ATTACK_NUM] = {
      _ec_planeDistance <= WordFloat(EC214_HEAD_RANGE) && angles,
      _ec_planeDistance <= WordFloat(EC214_GROUND_RANGE),
      WordInt(EC214_SHOT_CHECK) == 0 || angles,
      tail,
  };
  // The steps are packed without gaps and stored as s8, so an attack step must fit in that type.
  for (int i = 0; i < EC214_ATTACK_NUM; ++i) {
    if (enabled[i]) _ec_enabled[_ec_enabledNum++] = static_cast<s8>(kAttackSteps[i]);
  }
  return _ec_enabledNum;
}

void CEc214::_chooseAttack() {
  const bool near = CheckRangeState(kRingNear) || CheckRangeState(kRingMiddle);
  const int rest = WordInt(near ? EC214_NEAR_REST : EC214_FAR_REST);
  const int weights = near ? EC214_NEAR_WEIGHTS : EC214_FAR_WEIGHTS;
  if (Rd(0, 100) < rest) {
    // A rest roll starts a new wait only when none is running, so repeated rolls do not lengthen
    // it. Either way no attack is chosen in this pass.
    if (_ec_attackWait == 0) _ec_attackWait = Rd(WordInt(EC214_REST_MIN), WordInt(EC214_REST_MAX));
    return;
  }
  if (GetEnableHitAttackId() == 0) return;
  // The weight word is found by the step's distance from the head step, so the four attack steps
  // must follow one another in the order of the weight words.
  auto weightOf = [&](s8 step) { return WordInt(weights + (step - EC214_STEP_HEAD)); };
  int total = 0;
  for (int i = 0; i < _ec_enabledNum; ++i) total += weightOf(_ec_enabled[i]);
  // The roll is over the enabled weights only, so an attack that is ruled out leaves its share to
  // the others. With weights 30 and 70 the total is 100: a roll of 30 takes the first, a roll of
  // 31 the second.
  const int x = Rd(0, total);
  int sum = 0;
  for (int i = 0; i < _ec_enabledNum; ++i) {
    sum += weightOf(_ec_enabled[i]);
    if (sum >= x) {
      // Not forced, so a wait that is still running holds the attack back even though it was
      // chosen.
      SetState(static_cast<EnemyActionStep>(_ec_enabled[i]), 0);
      return;
    }
  }
}

void CEc214::_reactToPlayer() {
  if (CheckRangeState(kRangeOutside)) return;
  const int r = Rd(0, 99);
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  // Below zero means neither event happened in this pass. If both did, the landing word is used. A
  // word of 30 lets rolls up to 29 through, and a word of 0 lets none.
  int threshold = -1;
  if (player->GetJustLanding()) {
    threshold = WordInt(EC214_LANDING_SHOT);
  } else if (player->GetJustDashEnd()) {
    threshold = WordInt(EC214_DASH_END_SHOT);
  }
  if (threshold >= 0 && r < threshold && (CheckRangeState(kRingNear) || CheckRangeState(kRingMiddle)))
    SetState(EC214_STEP_SHOT, 1);
}

void CEc214::Main() {
  CEnemyBase::Main();
  SetWall(1);
  // Runs before the new measurement below, so the rings are tested against the heading from the
  // previous pass.
  myRangeCheck();
  GetNodeConverted(&_ec_head, kHeadNode);
  // Rotation, gravity, air resistance and drag are reset on each pass after the base has run, so
  // the enemy is held on its wall and turned only by the wall angles.
  _ob_rotation.Set(0, 0, 0);
  SetGravity(0);
  SetAirResist(0);
  SetDrag(0);

  // The mouth: node 3's place plus the offset turned by its matrix.
  alignas(16) f32 node[16];
  KdMatrixUnit(node);
  GetObject()->GetNodeInfomation(node, kMouthNode);
  GetNodeConverted(&_ec_mouth, kMouthNode);
  // The w of 0 makes this a direction, so the node's matrix turns it without adding the node's
  // place, which is added afterwards. With an unturned node at (10, 20, 30) the mouth is at (16,
  // 24, 30).
  KdVector offset{MouthOffsetPos.x, MouthOffsetPos.y, MouthOffsetPos.z, 0.0f};
  KdVector turned;
  KdMatrixCalcVector(&turned, node, &offset);
  _ec_mouth.x += turned.x;
  _ec_mouth.y += turned.y;
  _ec_mouth.z += turned.z;

  // Must follow the mouth's update, since distance, heading and elevation are all taken from it.
  // The attack choice and the reaction below use these values.
  RootCalculateWithPlayer(&_ec_mouth, &_ec_wall);
  // Counted down before the choice, so a wait of 1 ends here and an attack can start in the same
  // pass.
  if (_ec_attackWait > 0) --_ec_attackWait;

  switch (GetActionStep()) {
    case ENEMY_STEP_KILLED:
      CreateAllItems();
      SetState(ENEMY_STEP_REMOVE, 1);
      break;
    case ENEMY_STEP_NORMAL: _chooseAttack(); break;
    default: break;
  }
  _reactToPlayer();

  _ec_wall.Set(EnemyWrapAngle(_ec_wall.x), EnemyWrapAngle(_ec_wall.y), EnemyWrapAngle(_ec_wall.z));
  // The wall angles reach the model here, through the root node's calculation matrix. If no matrix
  // is returned, the turn is left out for this pass.
  if (VdMatrix16* m = GetObject()->GetNodeCalculateMatrix(_ec_rootNode, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY))
    epRotMatrixForWall(*m, &_ec_wall);
}

void CEc214::_callFunctionDamageEffect(KdPoint*, SPowerData* power, AngleCross) {
  CPlayer* player = GetStagePlayer();
  if (!player || !power) return;
  KdPoint drain;
  player->GetItemDrainPosition(&drain);
  // Halfway between the mouth and the player's drain position, so the effect shows between the two
  // rather than at the point passed in.
  KdPoint at{(_ec_mouth.x + drain.x) * 0.5f, (_ec_mouth.y + drain.y) * 0.5f, (_ec_mouth.z + drain.z) * 0.5f, 1.0f};
  const u32 id = DamageEffectId(power->attribute, GetCharacterKind());
  if (!id) return;
  // Placed at a copy of the matrix: an effect following the enemy's own matrix would read it after
  // the enemy is gone.
  KdMatrixUnit(_ec_damageMatrix);
  KdMatrixTranslate(_ec_damageMatrix, &at);
  RequestEffectStay(id, _ec_damageMatrix);
}

// ---- CEc214Animation ----

CEc214Animation::CEc214Animation(CEnemyBase* enemy, SMotionData* table)
    : CEnemyAnimationBase(enemy, table), _ec_owner(static_cast<CEc214*>(enemy)) {}

// Open at the start and closed at the end, so windows that share a frame do not both hold on it.
// With marks at 20 and 24, frame 20 is out and 24 is in.
int CEc214Animation::_between(int a, int b) const {
  const f32 f = GetFrameMotion();
  return GetMotionDataFrame(a) < f && f <= GetMotionDataFrame(b);
}

// Starts at most one sound per call and returns 1 only on the call that starts it. The counter
// picks the frame, and record plus step times the counter picks the sound: in the appearance list
// the third entry plays record 6 once the motion is past frame 80. A step of 0 repeats one record.
int CEc214Animation::_soundList(const f32* frames, int record, int step, const f32* depth) {
  s32* counter = _ec_owner->GetSoundCounter();
  s32* flags = _ec_owner->GetSoundFlags();
  const int i = *counter;
  if (i < 0 || i >= 4 || frames[i] >= kEnd) return 0;
  if (GetFrameMotion() <= CalculateMotionFrame(frames[i]) || flags[i]) return 0;
  SSoundData* r = &_Ec214SoundData[static_cast<size_t>(record + step * i)];
  // With a depth the sound is placed by that value, without one by the enemy itself.
  if (depth) {
    SoundRequestEnemy(r, *depth, 0);
  } else {
    SoundRequestEnemy(r, _ec_owner, 0);
  }
  flags[i] = 1;
  ++*counter;
  return 1;
}

// Works like _soundList for a single sound, with its own flag, so the voice and the list of one
// state do not hold each other up.
void CEc214Animation::_voice(f32 frame, int record, const f32* depth) {
  s32* flag = _ec_owner->GetVoiceFlag();
  if (*flag || GetFrameMotion() <= CalculateMotionFrame(frame)) return;
  SSoundData* r = &_Ec214SoundData[static_cast<size_t>(record)];
  if (depth) {
    SoundRequestEnemy(r, *depth, 0);
  } else {
    SoundRequestEnemy(r, _ec_owner, 0);
  }
  *flag = 1;
}

// An attack whose recorded target is the stage player returns to the normal step; otherwise the
// enemy goes through the lost step first.
void CEc214Animation::_attackEnd() {
  _ec_owner->SetActionStep(_ec_owner->GetAttackTarget() == GetStagePlayer() ? ENEMY_STEP_NORMAL : ENEMY_STEP_LOST);
}

int CEc214Animation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotionDifference(kMotionIdle);
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::APPEAR(int message, int) {
  CEc214* e = _ec_owner;
  // With an appear id of 0 the motion still plays, but without its effect and sounds.
  const bool announced = e->GetAppearId() != 0;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->ClearSoundFlags();
      e->SetDraw(1);
      e->SetNextMotionDontLink();
      RequestMotion(kMotionAppear);
      if (announced) {
        CreateEffectP(e, kEffectAppear);
        SoundRequestEnemy(kSharedAppear, e, 0);
      }
      break;
    case ANIM_MSG_FRAME:
      if (announced) _soundList(kAppearFrames, kSoundAppear, 1, nullptr);
      break;
    case ANIM_MSG_LEAVE:
      e->SetActionStep(ENEMY_STEP_NORMAL);
      // Collisions, lock and hits are switched on only when the state is left, not while the
      // motion plays.
      e->SetCollisionEnable(COL_DATA_ALL);
      e->SetLockOk(1);
      e->SetHitOk(1);
      break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_END;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::LOST(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionLost);
  // Forced, so a wait left from before does not keep the enemy in this step.
  if (message == ANIM_MSG_LEAVE) _ec_owner->SetState(ENEMY_STEP_NORMAL, 1);
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::ATTACK00(int message, int) {
  CEc214* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionHead);
      // The handle is kept so that leaving the state can stop the effect even if the motion is cut
      // short.
      _ec_effect = CreateEffectP(e, kEffectHead);
      e->ClearSoundFlags();
      break;
    case ANIM_MSG_FRAME:
      if (_between(0, 1)) e->CheckHitToPlayer(nullptr, nullptr);
      _soundList(kHeadFrames, kSoundStrike, 0, nullptr);
      _voice(kHeadVoiceFrame, kVoiceHead, nullptr);
      break;
    case ANIM_MSG_LEAVE: StopEffect0(&_ec_effect); break;
    case ANIM_MSG_MOTION_END: _attackEnd(); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::ATTACK01(int message, int) {
  CEc214* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionGround);
      e->ClearSoundFlags();
      _ec_effect = CreateEffectP(e, kEffectGround);
      // Set until the ground blow lands. The end of the motion reads it, because the blow is
      // tested on its own and not through CheckHitToPlayer.
      e->SetGroundBlowPending(1);
      break;
    case ANIM_MSG_FRAME: {
      // The first window, against the body's own attack shapes, counts only if the word asks for
      // it. The second window, the blow itself, is always tested.
      if (_between(0, 1) && e->WordInt(EC214_GROUND_HIT) == 1) e->CheckHitToPlayer(nullptr, nullptr);
      if (_between(2, 3)) {
        // The blow lands at the offset from the mouth, turned onto the wall.
        KdVector offset{e->WordFloat(EC214_BLOW_OFFSET), e->WordFloat(EC214_BLOW_OFFSET + 1),
                        e->WordFloat(EC214_BLOW_OFFSET + 2), 0.0f};
        KdVector turned;
        epMatrixApplyVectorZXY(&turned, e->GetWallRotation(), &offset);
        KdPoint point{e->GetMouth()->x + turned.x, e->GetMouth()->y + turned.y, e->GetMouth()->z + turned.z, 1.0f};
        if (RequestCheckHitToPlayer(&point, e->GetRotation(), e->GetPowerData(kGroundBlowPower),
                                    e->GetCollisionAttackData(kGroundBlowSlot), &point, e, e->GetObject()))
          e->SetGroundBlowPending(0);
      }
      // The camera swings only on the pass that starts the sound, so once for each blow.
      if (_soundList(kGroundFrames, kSoundGround, 0, nullptr)) camMngRequestSwingH(kSwingFrames, kSwingAmplitude, kSwingStep);
      _voice(kGroundVoiceFrame, kVoiceGround, nullptr);
      break;
    }
    case ANIM_MSG_LEAVE: StopEffect0(&_ec_effect); break;
    case ANIM_MSG_MOTION_END:
      // Either kind of hit counts as success here: a recorded attack target or a landed blow.
      if (e->GetAttackTarget() == GetStagePlayer() || !e->GetGroundBlowPending()) {
        e->SetActionStep(ENEMY_STEP_NORMAL);
      } else {
        e->SetActionStep(ENEMY_STEP_LOST);
      }
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::ATTACK02(int message, int) {
  CEc214* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionShot);
      e->SetShotFired(0);
      e->ClearSoundFlags();
      _ec_effect = CreateEffectP(e, kEffectShot);
      break;
    case ANIM_MSG_FRAME:
      // The flag limits each entry to one shell, since the frame stays past the mark for the rest
      // of the motion.
      if (!e->GetShotFired() && GetFrameMotion() > GetMotionDataFrame(0)) {
        e->SetShotFired(1);
        new CEc214Bullet(1, e, e->GetMouth(), e->GetWallRotation(), e->WordFloat(EC214_BULLET_SPEED),
                         e->WordInt(EC214_BULLET_LIFE), kShotShape);
        SoundRequestEnemy(&_Ec214SoundData[kSoundShot], e, 0);
      }
      break;
    case ANIM_MSG_LEAVE: StopEffect0(&_ec_effect); break;
    case ANIM_MSG_MOTION_END: e->SetState(ENEMY_STEP_NORMAL, 1); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::ATTACK03(int message, int) {
  CEc214* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionTail);
      // Half a turn can be held as 32768 or -32768, so the sign is dropped before the heading
      // picks the effect.
      _ec_effect = CreateEffectP(e, std::abs(e->GetWallRotation()->y) == 32768 ? kEffectTailBack : kEffectTail);
      e->ClearSoundFlags();
      break;
    case ANIM_MSG_FRAME: {
      if (_between(0, 1)) e->CheckHitToPlayer(nullptr, nullptr);
      // Heard from the tail.
      KdPoint tail;
      e->GetNodeConverted(&tail, e->WordInt(EC214_TAIL_NODE));
      const f32 depth = uxCalcDistanceToPlayer(&tail);
      _soundList(kTailFrames, kSoundStrike, 0, &depth);
      _voice(kTailVoiceFrame, kVoiceTail, &depth);
      break;
    }
    case ANIM_MSG_LEAVE: StopEffect0(&_ec_effect); break;
    case ANIM_MSG_MOTION_END: _attackEnd(); break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::KNOCK_BACK(int message, int) {
  CEc214* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionKnockBack);
      e->SetDamageOk(0);
      break;
    case ANIM_MSG_FRAME: {
      CPlayer* player = GetStagePlayer();
      // Damage stays off until the player's animation allows a change of motion. Leaving the state
      // turns it back on in any case, so an early exit cannot leave the enemy immune.
      if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) e->SetDamageOk(1);
      break;
    }
    case ANIM_MSG_LEAVE:
      e->SetDamageOk(1);
      e->SetActionStep(ENEMY_STEP_NORMAL);
      e->SetAttackWait(0);
      break;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::PARALYZE(int message, int param) {
  const int answer = CEnemyAnimationBase::PARALYZE(message, param);
  // Set after the base on every message, so whatever the base does with gravity, the enemy does
  // not drop from the wall.
  _ec_owner->SetGravity(0);
  return answer;
}

int CEc214Animation::ESCAPE(int message, int) {
  CEc214* e = _ec_owner;
  switch (message) {
    case ANIM_MSG_ENTER:
      e->SetLockOk(0);
      e->SetHitOk(0);
      e->SetCollisionDisable(COL_DATA_ALL);
      break;
    case ANIM_MSG_FRAME: {
      e->SetConstantMaterial(1);
      e->SetConstantMaterialAlpha(1);
      e->SetConstantMaterialRate(4);
      // The fade, not the motion, ends this state: 0.1 is taken off on each pass, so from 1.0 it
      // lasts about ten. The body narrows and grows taller meanwhile, and the two shrinking scales
      // stop at zero.
      f32 alpha = e->GetConstantMaterialColor()->a - kFadeStep;
      int answer = ANIM_RET_CONTINUE;
      if (alpha < 0.0f) {
        alpha = 0.0f;
        answer = ANIM_RET_END;
      }
      KdScale* s = e->GetScale();
      s->x = std::max(0.0f, s->x - kScaleStep);
      s->z = std::max(0.0f, s->z - kScaleStep);
      s->y += kScaleStep;
      e->SetConstantMaterialColorA(alpha);
      return answer;
    }
    case ANIM_MSG_LEAVE: e->Kill(); break;
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    default: break;
  }
  return ANIM_RET_CONTINUE;
}

int CEc214Animation::DEAD_START(int message, int param) {
  const int answer = CEnemyAnimationBase::DEAD_START(message, param);
  CEc214* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    e->SetCollisionEnableObject();
    // The shell is a separate object with its own hit shape, so it must be switched off here as
    // well.
    if (e->GetShell()) e->GetShell()->Dead();
  }
  if (message == ANIM_MSG_MOTION_END) {
    const s32 y = e->GetWallRotation()->y;
    // Headings less than a quarter turn from zero take the front motion; 16384 and beyond take the
    // back one. DEAD reads the choice again to pick the matching effect.
    e->SetDeadMotionId(y >= -16383 && y <= 16383 ? kMotionDead : kMotionDeadBack);
  }
  return answer;
}

int CEc214Animation::DEAD(int message, int param) {
  const int answer = CEnemyAnimationBase::DEAD(message, param);
  CEc214* e = _ec_owner;
  if (message == ANIM_MSG_ENTER) {
    e->SetCollisionDisable(COL_DATA_ALL);
    e->ClearSoundFlags();
    SoundRequestEnemy(kSharedDeath, e, 0);
    const u8 killed = e->GetAttackKilled();
    // Only a kill by one of these two blows shows the death effect; the sounds play in any case.
    if (killed == ATTACK_ATTRI_BLOW1 || killed == ATTACK_ATTRI_BLOW2)
      CreateEffectP(e, e->GetDeadMotionId() == kMotionDeadBack ? kEffectDeathBack : kEffectDeath);
  }
  if (message == ANIM_MSG_FRAME) _soundList(kDeathFrames, kSoundDeath, 0, nullptr);
  return answer;
}

// ---- CEc214sub ----

CEc214sub::CEc214sub(CEc214* parent, const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data)
    : CObjectBase(parent), _ec_parent(parent) {
  SetData(data);
  if (position) _ob_position = *position;
  if (rotation) _ob_rotation = *rotation;
  // Chunk 10 needs at least eleven chunks in the data. With fewer, the shell has no shape and
  // UpdateCollisionPosition does nothing.
  if (data && data->GetExtDataNum() > kShellChunk)
    CreateCollision(data->GetExtData(kShellChunk), COL_KIND_HIT, COL_DATA_FREE6);
  ActionCollisionCreated();
}

// The shape is placed from the parent's object, position and rotation. The shell's own position is
// only the one it was created with.
void CEc214sub::UpdateCollisionPosition() {
  if (_ob_colLink[COL_DATA_FREE6])
    scolSetColPosition(_ob_colLink[COL_DATA_FREE6], _ec_parent->GetObject(), _ec_parent->GetPosition(),
                       _ec_parent->GetRotation(), 1);
}

// Turns aside only the three blows listed, each with its own sound placed by the parent's distance
// on the wall. Other attributes, and a hit without power, get the same answer of 1 with no sound
// and no flick.
int CEc214sub::CollisionCallDamage(SCollisionData* data) {
  if (!data || !data->power) return 1;
  int sound = 0;
  switch (data->power->attribute) {
    case ATTACK_ATTRI_BLOW2: sound = kShellSoundBlow2; break;
    case ATTACK_ATTRI_BLOW4: sound = kShellSoundBlow4; break;
    case ATTACK_ATTRI_BLOW1: sound = kShellSoundBlow1; break;
    default: return 1;
  }
  SoundRequestPlayer(sound, _ec_parent->GetWallPlaneDistance(), 0);
  data->Damage(this, 1, HIT_STATE_FLICK);
  return 1;
}

void CEc214sub::Dead() {
  SetHitOk(0);
  SetCollisionDisable(COL_DATA_ALL);
}

// ---- CEc214Bullet ----

CEc214Bullet::CEc214Bullet(int, CEc214* enemy, const KdPoint* mouth, const KdRotation* wall, f32 speed, int life,
                           int shape)
    : CEnemyBulletBase(enemy, mouth, wall, speed, life, shape, kShotPower), _ec_speed(speed) {
  const s32 relativeLimit = enemy->LimitAngle(EC214_RELATIVE_LIMIT);
  const s32 headingLimit = enemy->LimitAngle(EC214_HEADING_LIMIT);
  const KdRotation* angles = enemy->GetPlayerAngles();
  const s32 c = std::clamp(angles->x, -relativeLimit, relativeLimit);
  const s32 difference = EnemyWrapAngle(angles->y - wall->y);
  // The heading is limited as a difference from the wall, not as an angle, so the limit also holds
  // across the half turn. With the wall at 0 and a limit of 5461, a player at 3000 is aimed at
  // directly and one at 8000 is aimed at as 5461.
  const s32 h = std::abs(difference) <= headingLimit ? angles->y
                                                     : wall->y + std::clamp(difference, -headingLimit, headingLimit);
  _ec_shot.Set(EnemyWrapAngle(-h), -(c - wall->x), 0);
  const KdVector ahead{0.0f, 0.0f, _ec_speed, 0.0f};
  MatrixApplyVector(&_ob_velocity, &_ec_shot, &ahead);
  // The shown rotation swaps the two axes of the flight angles and turns the sign of the heading
  // back: a heading of 5461 is -5461 in the flight angles and 5461 here.
  _ob_rotation.x = _ec_shot.y;
  _ob_rotation.y = -_ec_shot.x;
  _ec_accel = enemy->WordFloat(EC214_BULLET_ACCEL);
  _ec_top = enemy->WordFloat(EC214_BULLET_TOP);
  epRotTransMatrixZXY(_ec_matrix, &_ob_position, &_ob_rotation);
  _ec_trail = RequestEffect(kEffectTrail, _ec_matrix);
}

CEc214Bullet::~CEc214Bullet() {
  // The trail was requested with this object's own matrix, so it is stopped while that matrix
  // still exists. A handle of -1 means there is nothing to stop.
  if (_ec_trail != static_cast<u32>(-1)) StopEffect(_ec_trail);
}

void CEc214Bullet::Main() {
  CEnemyBulletBase::Main();
  epRotTransMatrixZXY(_ec_matrix, &_ob_position, &_ob_rotation);
  // The burst belongs to a hit on an object or the map; a shot whose life runs out shows none.
  if (GetObjectHit() || GetMapHit()) {
    CreateEffect(kEffectBurst, nullptr, &_ob_position, &_ob_rotation, nullptr);
    SoundRequestEnemy(&_Ec214SoundData[kSoundBurst], uxCalcDistanceToPlayer(&_ob_position), 0);
  }
  // With no acceleration the launch speed stays. Otherwise it grows to the top speed: from 10 with
  // 3 added and a top of 15 it goes 13, 15, 15. The direction comes from the angles fixed at
  // launch, so the shot does not follow the player.
  if (_ec_accel > 0.0f) {
    _ec_speed = std::min(_ec_speed + _ec_accel, _ec_top);
    const KdVector ahead{0.0f, 0.0f, _ec_speed, 0.0f};
    MatrixApplyVector(&_ob_velocity, &_ec_shot, &ahead);
  }
}

// ---- creator entry ----

TlTask* CreateEc214(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc214>(a); }
