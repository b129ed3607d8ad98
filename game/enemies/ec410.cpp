// CEc410, the bigger boss of the pair: construction, the frame step with the pair's record, the
// nine move points, the weight and its two strings (models of its own package with attack shapes
// that follow them) and the hit checks of its weapon and body.
#include "game/enemies/ec410.h"

#include <cmath>
#include <cstring>

#include "enemy_create.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "game/objects/power_data.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

// Runs a boss that swings a weight on a string and shares a state record with a partner enemy.
// Main places the weight and strings from the hand nodes before the base step, and the hit checks
// reuse those matrices. MainOut then publishes position and life state to the shared record,
// advances the counters and asks for the partner again when it is not alive. Movement goes between
// nine fixed points, with curPoint as the current target. Tuning values are read from the
// performance data on use, so a change there, as SetBAngle makes, takes effect at the next read.
std::array<SSoundData, EC410_SOUND_NUM> _Ec410SoundData = {{
    {22200, 127, 0, 0, 0},
    {22201, 127, 0, 0, 0},
    {22202, 127, 0, 0, 0},
    {22203, 127, 0, 0, 0},
    {22208, 127, 0, 0, 0},
    {22209, 127, 0, 0, 0},
    {22210, 127, 0, 0, 0},
    {22211, 127, 0, 0, 0},
    {22212, 127, 0, 0, 0},
}};

namespace {

// Model nodes.
constexpr int kNodeCarry = 22;   // the hand that carries the partner and starts the thrown string
constexpr int kNodeString = 29;  // the hand the string runs from
constexpr int kNodeWeight = 30;  // the hand the weight hangs from
constexpr int kNodeShadowA = 12, kNodeShadowB = 16, kNodeDeadShadowA = 0, kNodeDeadShadowB = 24;

// Motion rows.
constexpr int kMotionThrow = 14;
constexpr int kMotionCarry = 16, kMotionSpin = 17, kMotionSpinTurning = 40;
constexpr int kMotionDead = 37;

// Where the strings leave the hands, in the hand's own axes.
constexpr KdVector kOffsetCarryHand{0.392795f, -0.279195f, -0.003419f, 0.0f};
constexpr KdVector kOffsetStringHand{0.378987f, -0.293002f, 0.003f, 0.0f};
// The string model's length along z.
constexpr f32 kStringModelLength = 2.13f;
constexpr f32 kArrived = 5.0f;

// Extra-data chunks of the package and their collision slots.
constexpr EnemyCollisionRow kCollisions[] = {
    {4, COL_KIND_HIT, COL_DATA_WEAK},
    {5, COL_KIND_BODY, COL_DATA_BODY},
    {8, COL_KIND_ATTACK, COL_DATA_ATTACK2},
};
constexpr s16 kChunkWeight = 6, kChunkString = 7;
constexpr s16 kModelWeight = 1, kModelString = 2;

// The weapon's power row against other enemies and stage objects.
constexpr int kPowerOthers = 6;
constexpr s16 kRecallSwitch = 2, kWithdrawSwitch = 3;

// During these motions MainOut publishes the carrying hand as the shared position in place of the
// boss's own.
bool MotionIsCarry(int m) { return m == kMotionCarry || m == kMotionSpin || m == kMotionSpinTurning; }

// Draws a model with a matrix, fogged, leaving the draw state as it was.
void DrawWithMatrix(VdObject3D* object, const f32 matrix[16]) {
  // Checking before the push keeps pushes and pops paired on every path.
  VdEnv* env = VdEnvGet();
  if (!object || !env) return;
  env->PushAttribute();
  env->EnableFog();
  VdMatrixPush();
  object->Draw(matrix);
  VdMatrixPop();
  env->PopAttribute();
}

}  // namespace

// The order matters: the animation must exist before the strings ask for its motion, the move
// points must be read before the nearest is picked, and the weight must be placed before the
// strings that end at it. baseTurn keeps the turn speed as it was before any SetBAngle call.
CEc410::CEc410(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId,
               int appearId, int startWait)
    : CEnemyBase(position, rotation, data, tacticId, appearId, startWait),
      baseTurn(PerformanceInt(EC410_TURN_SPEED)),
      shared(GetASBossAddr()) {
  // The record is reset first; the other way round, the alive state would be wiped.
  shared->Init();
  shared->SetState(EC42010_WHO_410, EC42010_ALIVE);
  SetAnimation(new CEc410Animation(this, GetMotionTable()));
  for (int i = 0; i < EC410_MOVE_POINT_NUM; ++i) {
    // Each point is two floats, x then z, eight bytes apart: point 3 is read at offsets 24 and 28
    // from the table start.
    const u32 at = EC410_MOVE_POINTS + 8u * static_cast<u32>(i);
    movePoints[static_cast<size_t>(i)] = KdPoint{PerformanceFloat(at), 0.0f, PerformanceFloat(at + 4), 1.0f};
  }
  SetMovePosInit();
  CreateEnemyCollisions(this, data, kCollisions);
  CEnemyBase::SetDead(0, 0, 0);
  SetCallInit();
  SetWaitInit();
  firstHp = GetLife();
  // Starting at the full count means the boss does not wait before its first attack decision.
  attackTimer = PerformanceInt(EC410_DECISION_FRAMES);
  KdMatrixUnit(weightMatrix);
  KdMatrixUnit(stringMatrix[0]);
  KdMatrixUnit(stringMatrix[1]);
  FundouInit();
  HimoInit();
  bossGauge = CreateBossGauge(this, GetLife(), 1);
}

CEc410::~CEc410() {
  delete weight;
  delete[] strings;
}

// ---- frame step ----

void CEc410::Main() {
  // The weight goes first because HimoMain stretches the string to weightPos; swapped, the string
  // would end where the weight was a frame ago.
  FundouMain();
  HimoMain();
  CEnemyBase::Main();
  const EnemyActionStep step = GetActionStep();
  if (step == ENEMY_STEP_NORMAL || step == ENEMY_STEP_RUN) {
    if (CPlayer* player = GetStagePlayer()) {
      const bool moved = player->GetJustJump() || player->GetJustLanding() || player->GetJustDashEnd();
      // A jump, a landing or the end of a dash by the player within near or middle range can draw
      // a throw, subject to a random roll.
      if (CheckRange() < 3 && moved && Rd2(PerformanceInt(EC410_THROW_ON_PLAYER_MOVE)))
        SetActionStepAttack(ENEMY_STEP_ATTACK00, 0);
      // Tested last, so the player's death replaces a throw chosen just above.
      if (player->CheckDeadStart()) SetActionStep(ENEMY_STEP_RUN2);
    }
  }
  // The step is read again, since the block above may have changed it. Items are created once
  // because the step moves straight on to removal.
  if (GetActionStep() == ENEMY_STEP_KILLED) {
    CreateAllItems();
    SetActionStep(ENEMY_STEP_REMOVE);
  } else if (GetActionStep() == ENEMY_STEP_DEAD_START) {
    // The second death of the pair ends the stage's reinforcements.
    if (shared->GetState(EC42010_WHO_420) >= EC42010_DEAD) RequestEnesetCheckInWithdraw(kWithdrawSwitch);
  }
  if (bossGauge) bossGauge->SetBossHP(GetLife());
}

void CEc410::MainOut() {
  CEnemyBase::MainOut();
  // The shared position and angle freeze at their last living values once the state is no longer
  // alive.
  if (shared->GetState(EC42010_WHO_410) == EC42010_ALIVE) {
    KdPoint at = _ob_position;
    if (_em_animation && MotionIsCarry(_em_animation->GetMotionId())) GetNodeConverted(&at, kNodeCarry);
    shared->SetSPos(&at);
    shared->SetSAng(&_ob_rotation);
  }
  // Delays are given in units of 60 frames: a value of 10 sets the flag on frame 601, and it is
  // not cleared here.
  if (!callFlag && ++callCounter > PerformanceInt(EC410_CALL_DELAY) * 60) callFlag = 1;
  if (attackTimer < PerformanceInt(EC410_DECISION_FRAMES)) ++attackTimer;
  if (waitFlag && ++waitCounter > PerformanceInt(EC410_WAIT_FRAMES)) waitFlag = 0;
  if (shared->GetState(EC42010_WHO_410) == EC42010_ALIVE &&
      ++recallCounter > PerformanceInt(EC410_RECALL_SECONDS) * 60) {
    // The counter restarts whether or not a request was made, so a partner that dies just after a
    // check is asked for only at the next one.
    if (shared->GetState(EC42010_WHO_420) != EC42010_ALIVE) RequestEnesetCheckIn(kRecallSwitch, -1);
    recallCounter = 0;
  }
  if (GetLife() < 1) {
    // This runs every frame after death, so the fade-wait state has to be left alone or it would
    // be overwritten at once.
    if (shared->GetState(EC42010_WHO_410) != EC42010_FADE_WAIT)
      shared->SetState(EC42010_WHO_410, GetBeKilled() ? EC42010_DEAD_BE_KILLED : EC42010_DEAD);
    shared->SetReady(0);
  } else {
    shared->SetState(EC42010_WHO_410, EC42010_ALIVE);
  }
}

void CEc410::Draw() {
  CEnemyBase::Draw();
  // In this motion the weight and strings are not drawn, although Main still moves them.
  if (_em_animation && _em_animation->GetMotionId() == kMotionDead) return;
  FundouDraw();
  HimoDraw();
}

void CEc410::DrawShadow() {
  if (_em_animation && _em_animation->GetMotionId() == kMotionDead) {
    DrawShadowCenterOfNode(kNodeDeadShadowA, kNodeDeadShadowB, 0);
  } else {
    DrawShadowCenterOfNode(kNodeShadowA, kNodeShadowB, 0);
  }
}

// The shared damage flag is set only for an answer of 2 while the ready value is 4 or more; the
// base result is returned unchanged either way.
int CEc410::Damage(KdPoint* at, SPowerData* power) {
  const int answer = CEnemyBase::Damage(at, power);
  if (answer == 2 && shared->GetReady() >= 4) shared->SetSDamage(1);
  return answer;
}

int CEc410::CollisionCallHitObject(void*, unsigned int) {
  // Returns 0 only for ready values 2 to 8, and 1 outside that range.
  const s8 ready = shared->GetReady();
  return ready < 2 || ready >= 9 ? 1 : 0;
}

void CEc410::SetBAngle(int speed) {
  const s32 v = speed;
  // Writes into the performance data itself, so later reads of the turn speed see the new value.
  // Data too short to hold the field is left untouched; the 64-bit sum cannot wrap.
  if (u64{EC410_TURN_SPEED} + sizeof v <= GetPerformanceSize())
    std::memcpy(GetPerformance() + EC410_TURN_SPEED, &v, sizeof v);
}

void CEc410::SetActionStepAttack(EnemyActionStep step, s8 kind) {
  attackKind = kind;
  SetActionStep(step);
}

int CEc410::FrameCutCheck(int n) const {
  if (!_em_animation) return 0;
  // True for the closing frames of a motion: with a length of 40 and n of 3, from frame 36 on.
  const f32 last = GetFrameMotionMax() - 1.0f;
  return _em_animation->GetFrameMotion() >= last - static_cast<f32>(n) ? 1 : 0;
}

int CEc410::CheckRange() const {
  // Both limits are inclusive, and 3 means beyond the middle range.
  const f32 d = GetTargetDistance();
  if (d <= PerformanceFloat(EC410_RANGE_NEAR)) return 1;
  if (d <= PerformanceFloat(EC410_RANGE_MIDDLE)) return 2;
  return 3;
}

// ---- move points ----

void CEc410::BSortSwap(S_DATA* a, S_DATA* b) {
  const S_DATA t = *a;
  *a = *b;
  *b = t;
}

// Sorts nearest first. The strict comparison leaves equal distances in their existing order, so
// the lower point index wins a tie; a mode other than 0 leaves the list unsorted.
void CEc410::BSort(S_DATA* data, int n, int mode) {
  if (mode != 0) return;
  for (int i = 0; i < n - 1; ++i) {
    for (int j = n - 1; j > i; --j) {
      if (data[j].distance < data[j - 1].distance) BSortSwap(&data[j - 1], &data[j]);
    }
  }
}

void CEc410::SetMovePosInit() {
  S_DATA all[EC410_MOVE_POINT_NUM];
  for (int i = 0; i < EC410_MOVE_POINT_NUM; ++i)
    all[i] = S_DATA{VectorToLength(&movePoints[static_cast<size_t>(i)], &_ob_position), i};
  BSort(all, EC410_MOVE_POINT_NUM, 0);
  curPoint = savedPoint = static_cast<s8>(all[0].index);
  pointChosen = 0;
}

// Picks the next move point. With toPlayer set, mode 0 takes any other point at random and other
// modes take the one nearest the player, which may be the current one. Without it, the nearest
// other point to the boss is taken, so it does not pick the point it is already heading for.
void CEc410::SetMovePos(int toPlayer, s8 mode) {
  if (toPlayer) {
    pointChosen = 1;
  } else if (pointChosen) {
    PopMoveSel();
  }
  // The other eight points in index order; curPoint is always one of the nine.
  S_DATA others[EC410_MOVE_POINT_NUM - 1];
  // Built after PopMoveSel because it leaves out curPoint. The bound on n keeps the list within
  // its eight entries.
  int n = 0;
  for (int i = 0; i < EC410_MOVE_POINT_NUM && n < EC410_MOVE_POINT_NUM - 1; ++i) {
    if (i != curPoint) others[n++] = S_DATA{VectorToLength(&movePoints[static_cast<size_t>(i)], &_ob_position), i};
  }
  if (toPlayer && mode == 0) {
    curPoint = static_cast<s8>(others[Rd(0, n - 1)].index);
  } else if (toPlayer) {
    CPlayer* player = GetStagePlayer();
    // Without a player the current point stays as it is.
    if (!player) return;
    S_DATA all[EC410_MOVE_POINT_NUM];
    for (int i = 0; i < EC410_MOVE_POINT_NUM; ++i)
      all[i] = S_DATA{VectorToLength(&movePoints[static_cast<size_t>(i)], player->GetPosition()), i};
    BSort(all, EC410_MOVE_POINT_NUM, 0);
    curPoint = static_cast<s8>(all[0].index);
  } else {
    BSort(others, n, 0);
    curPoint = static_cast<s8>(others[0].index);
  }
}

void CEc410::TurnToPoint(const KdPoint* point, int offset) {
  const KdPoint flat{point->x, 0.0f, point->z, 1.0f};
  KdRotation toward{};
  VectorToRotation(&toward, &flat, &_ob_position);
  // Only yaw is asked for, shifted by half the offset: an offset of 8192 moves the target by 4096.
  const KdRotation to{0, toward.y - offset / 2, 0};
  Turn(&to, 0);
}

int CEc410::TurnToPointCheck() const {
  const KdPoint& p = movePoints[static_cast<size_t>(curPoint)];
  // The test is a square of 5 units to each side, and height is ignored.
  return std::fabs(_ob_position.x - p.x) <= kArrived && std::fabs(_ob_position.z - p.z) <= kArrived ? 1 : 0;
}

// ---- weight and strings ----

void CEc410::FundouInit() {
  TlMultiModelData* data = GetData();
  weight = new VdObject3D(data ? data->GetModel(kModelWeight) : nullptr, data ? data->GetTexture(kModelWeight) : nullptr);
  weightDraw = 0;
  // Places the matrix before the attack shape is created from it, so the shape starts at the hand.
  FundouMain();
  CreateCollision2(weightMatrix, data ? data->GetExtData(kChunkWeight) : nullptr, COL_KIND_ATTACK, COL_DATA_ATTACK0);
}

void CEc410::FundouMain() {
  KdMatrixUnit(weightMatrix);
  GetNodeConverted(weightMatrix, kNodeWeight);
  KdMatrixGetTranslate(&weightPos, weightMatrix);
  weightPos.w = 1.0f;
}

void CEc410::FundouDraw() {
  if (weightDraw) DrawWithMatrix(weight, weightMatrix);
}

void CEc410::HimoInit() {
  TlMultiModelData* data = GetData();
  strings = new VdObject3D[2];
  for (int i = 0; i < 2; ++i)
    strings[i].Set(data ? data->GetModel(kModelString) : nullptr, nullptr,
                   data ? data->GetTexture(kModelString) : nullptr);
  HimoMain();
  CreateCollision2(&_ob_position, &_ob_rotation, data ? data->GetExtData(kChunkString) : nullptr, COL_KIND_ATTACK,
                   COL_DATA_ATTACK1);
}

// Runs a string from a point in the hand's axes to target and writes its matrix to out. The model
// is 2.13 long, so a distance of 4.26 scales z by 2. The start point is returned so that another
// string can end there.
KdPoint CEc410::SetHFPos(int node, const KdVector* offset, const KdPoint* target, f32 out[16]) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  GetNodeConverted(m, node);
  KdMatrixTranslate(m, offset);
  KdPoint start;
  KdMatrixGetTranslate(&start, m);
  start.w = 1.0f;
  KdRotation along{};
  VectorToRotation(&along, &start, target);
  // Only z is stretched, so the string keeps its thickness at any length; with start and target at
  // one point it shrinks to nothing.
  const KdScale stretch{1.0f, 1.0f, VectorToLength(&start, target) / kStringModelLength};
  KdMatrixUnit(out);
  KdMatrixTranslate(out, &start);
  KdMatrixRotate(out, &along);
  KdMatrixScale(out, &stretch);
  return start;
}

// String 1 reaches the weight in both cases; what changes is the hand it starts from. Between
// motion frames 2 and 4, both ends excluded, it leaves the carrying hand and string 2 links the
// two hands.
void CEc410::HimoMain() {
  const bool throwing = _em_animation && _em_animation->GetMotionId() == kMotionThrow;
  if (throwing) {
    const f32 f = _em_animation->GetFrameMotion();
    if (f > _em_animation->GetMotionDataFrame(2) && f < _em_animation->GetMotionDataFrame(4)) {
      // Thrown: string 1 from the carrying hand to the weight, string 2 between the hands.
      const KdPoint hand = SetHFPos(kNodeCarry, &kOffsetCarryHand, &weightPos, stringMatrix[0]);
      SetHFPos(kNodeString, &kOffsetStringHand, &hand, stringMatrix[1]);
      string2Draw = 1;
      return;
    }
    if (f >= _em_animation->GetMotionDataFrame(4)) string2Draw = 0;
  }
  SetHFPos(kNodeString, &kOffsetStringHand, &weightPos, stringMatrix[0]);
}

void CEc410::HimoDraw() {
  if (!stringDraw || !strings) return;
  DrawWithMatrix(&strings[0], stringMatrix[0]);
  if (string2Draw) DrawWithMatrix(&strings[1], stringMatrix[1]);
}

// ---- hit checks ----

void CEc410::CreateCollision2(const f32 matrix[16], const void* image, unsigned int kind, _COL_DATA slot) {
  // The shape must be created first, since the link looked up next belongs to its slot.
  CreateCollision(image, kind, slot);
  if (ColLinkData* link = GetCollisionLink(slot)) scolSetColPosition2(link, _ob_object, matrix);
}

void CEc410::CreateCollision2(const KdPoint* position, const KdRotation* rotation, const void* image,
                              unsigned int kind, _COL_DATA slot) {
  CreateCollision(image, kind, slot);
  if (ColLinkData* link = GetCollisionLink(slot)) scolSetColPosition(link, _ob_object, position, rotation, 1);
}

// Tests nothing itself: it moves the attack shape to the matrix and fills the record for the
// caller's check. hitAt is a member, so each check overwrites the last point, but the pointer
// given to the record outlives this call. The returned link may be null.
ColLinkData* CEc410::RequestCheckHitToPlayer2(const f32 matrix[16], int power, int link, SCollisionData* record) {
  ColLinkData* l = GetCollisionAttackData(link);
  if (l) scolSetColPosition2(l, _ob_object, matrix);
  KdMatrixGetTranslate(&hitAt, matrix);
  hitAt.w = 1.0f;
  record->Init(this, &hitAt, GetPowerData(power));
  return l;
}

int CEc410::CheckHitToPlayer2(const f32 matrix[16], int power, int link) {
  SCollisionData record;
  ColLinkData* l = RequestCheckHitToPlayer2(matrix, power, link, &record);
  return scolZapPlayer(l, &record);
}

int CEc410::CheckHitToEnemy2(const f32 matrix[16], int power, int link) {
  SCollisionData record;
  ColLinkData* l = RequestCheckHitToPlayer2(matrix, power, link, &record);
  // The setting only picks the last argument, 2 or 0; the check runs either way.
  const s8 mode = PerformanceInt(EC410_HIT_OTHERS_OBJECTS) ? 2 : 0;
  return scolAttackNonDamageMe(l, &record, EC420_OBJECT_ID, EC410_OBJECT_ID, mode);
}

ColLinkData* CEc410::CheckHitToPlayerSSub(const KdVector* offset, int power, int link, SCollisionData* record) {
  ColLinkData* l = GetCollisionAttackData(link);
  KdVector turned;
  // The offset is in the boss's own axes, so it turns with the body before being added to the
  // position.
  MatrixApplyVector(&turned, &_ob_rotation, offset);
  hitAt = KdPoint{_ob_position.x + turned.x, _ob_position.y + turned.y, _ob_position.z + turned.z, 1.0f};
  if (l) scolSetColPosition(l, _ob_object, &hitAt, &_ob_rotation, 1);
  record->Init(this, &hitAt, GetPowerData(power));
  return l;
}

int CEc410::CheckHitToPlayerS(const KdVector* offset, int power, int link) {
  SCollisionData record;
  ColLinkData* l = CheckHitToPlayerSSub(offset, power, link, &record);
  return scolZapPlayer(l, &record);
}

int CEc410::CheckHitToEnemyS(const KdVector* offset, int power, int link) {
  SCollisionData record;
  ColLinkData* l = CheckHitToPlayerSSub(offset, power, link, &record);
  return scolAttackNonDamageMe(l, &record, EC420_OBJECT_ID, EC410_OBJECT_ID, 0);
}

// Takes the power row and attack link from the current motion, so it does nothing without one. A
// hit by the weight returns before the string is tried, so one call strikes the player at most
// once.
int CEc410::CheckHitToPlayerAll(s8 force) {
  const SMotionData* row = _em_animation ? _em_animation->GetMotion() : nullptr;
  if (!row) return 0;
  const int power = row->power;
  const int link = row->attack;
  // Done ahead of the range test, so other targets can be struck even in frames where the player
  // cannot be. These use a fixed power row and links, not those of the motion.
  if (PerformanceInt(EC410_HIT_OTHERS)) {
    CheckHitToEnemy2(weightMatrix, kPowerOthers, 0);
    CheckHitToEnemy2(stringMatrix[0], kPowerOthers, 1);
  }
  if (!force && !CheckRangeState(1)) return 0;
  if (CheckHitToPlayer2(weightMatrix, power, link)) return 1;
  // The string's values follow from the weight's: a motion with power 1 and link 0 gives it power
  // 4 and link 1.
  return CheckHitToPlayer2(stringMatrix[0], power + 3, link + 1) ? 1 : 0;
}

TlTask* CreateEc410(const EnemyCreateArgs& a) { return CreateEnemyOf<CEc410>(a); }
