// The enemy base: the package check by difficulty and variant, construction with the enemy's own
// copy of its performance record, the frame step (animation, target, range states), turning, the
// hits dealt and the map probes.
#include "game/objects/enemy_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/item.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "tl/tl_model_data.h"
#include "tl/tl_texture_table.h"
#include "veldra/vd_object3d.h"

namespace {

constexpr u32 kEnemyTag = 0x5343454D;  // "SCEM"
constexpr u32 kMotionRowSize = sizeof(SMotionData);
constexpr u32 kPowerRowSize = sizeof(SPowerData);
// Extension chunk of each playing difficulty.
constexpr s16 kDifficultyChunk[ENEMY_DIFFICULTY_NUM] = {1, 0, 2, 3};
// The yaw that asks the enemy to face the player.
constexpr s32 kFacePlayerYaw = 0x10000;
// After-images an enemy may take for the player.
constexpr int kAfterImageAngle = 8192;
constexpr f32 kAfterImageRange = 10000.0f;
// Just under 45 degrees to either side, at 65536 units to a turn.
constexpr int kPlayerFrontAngle = 8191;
constexpr f32 kWallProbe = 5.0f;

// Stand-ins of an enemy whose package failed the check, so nothing reads outside data.
const SObjectData gNoObjectData{};
// Holds nothing but the end row, so a search for a motion id stops at once.
SMotionData gNoMotion[1] = {{-1, 0, 0, 0.0f, 0, 0, 0, 0, {}}};
// Shared by all enemies and writable, which is why it is initialised again each time it is handed
// out.
SPowerData gNoAttack;

// The chunks chained in `body` (size bytes): each header word aligned and inside the chain, each
// body inside it and word aligned. Answers the n-th, or null.
KdChunk* ChainedChunk(u8* body, u32 size, int n) {
  // Kept in 64 bits so that adding sizes read from the data cannot wrap round and pass the bounds
  // test.
  u64 at = 0;
  for (int i = 0;; ++i) {
    // A header past the chain or off a word is not read.
    if (at + KD_CHUNK_HEADER_SIZE > size || (ee::Addr(body + at) & 3) != 0) return nullptr;
    auto* c = reinterpret_cast<KdChunk*>(body + at);
    // The test above guarantees that at is below size, so the subtraction cannot go negative. A
    // header length under the minimum is refused before the payload address is worked out from it.
    if (c->headsize < KD_CHUNK_HEADER_SIZE || c->Extent() > size - at) return nullptr;
    if ((ee::Addr(c->Payload()) & 3) != 0) return nullptr;
    if (i == n) return c;
    at += c->Extent();
  }
}

// Rows before the -1 row; -1 when the chunk holds none.
s32 MotionRowsBeforeEnd(const u8* table, u32 size) {
  // Looks at whole rows only, so a cut-off last row is not read. An end row in first place gives
  // 0, which is a valid empty table, unlike -1.
  for (u32 i = 0; (i + 1) * kMotionRowSize <= size; ++i) {
    s16 id;
    std::memcpy(&id, table + i * kMotionRowSize, sizeof id);
    if (id == -1) return static_cast<s32>(i);
  }
  return -1;
}

}  // namespace

// Levels 0 and 1 are swapped in the package: level 0 uses chunk 1 and level 1 uses chunk 0, while
// 2 and 3 keep their numbers. Other levels answer -1.
int EnemyDifficultyChunk(int level) {
  return level >= 0 && level < ENEMY_DIFFICULTY_NUM ? kDifficultyChunk[level] : -1;
}

// Both out and why may be null. On failure out may already hold the object record but none of the
// tables, so only the return value says that the group is usable. The pointers lead into the
// package itself; nothing is copied.
bool EnemyPackageFind(TlMultiModelData* data, int level, int variant, EnemyPackageGroup* out, const char** why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (!data || !data->CheckChunkImage()) return fail("no package");
  const int chunk = EnemyDifficultyChunk(level);
  if (chunk < 0) return fail("no such difficulty");
  if (variant < 0) return fail("negative variant");
  if (data->GetExtDataNum() < ENEMY_DIFFICULTY_NUM) return fail("fewer than 4 difficulty chunks");
  u32 size = 0;
  u8* body = TlChunkData(static_cast<KdChunk*>(data->GetExtData(static_cast<s16>(chunk))), 0, &size);
  if (!body) return fail("difficulty chunk unreadable");
  KdChunk* part[ENEMY_GROUP_CHUNKS];
  for (int i = 0; i < ENEMY_GROUP_CHUNKS; ++i) {
    // Groups follow one another in the chain, so variant 0 starts at chunk 0 and variant 1 at
    // chunk ENEMY_GROUP_CHUNKS. The product is formed in 64 bits and tested before the cast, so a
    // huge variant is refused instead of wrapping.
    const s64 n = static_cast<s64>(variant) * ENEMY_GROUP_CHUNKS + i;
    part[i] = n <= 0x7FFFFFFF ? ChainedChunk(body, size, static_cast<int>(n)) : nullptr;
    if (!part[i]) return fail("variant past the chunk chain");
  }
  u32 bytes = 0;
  auto* object = TlChunkData(part[0], sizeof(SObjectData), &bytes);
  if (!object) return fail("object record short");
  // Stored ahead of the remaining checks so that CheckPerformanceData can name the enemy when one
  // of them fails.
  if (out) out->object = reinterpret_cast<const SObjectData*>(object);
  u8* motion = TlChunkData(part[1], 0, &bytes);
  const s32 rows = motion ? MotionRowsBeforeEnd(motion, bytes) : -1;
  if (rows < 0) return fail("motion table without its end row");
  // Counts the end row too: 12 motions make a table of 13 rows.
  const u32 motionSize = static_cast<u32>(rows + 1) * kMotionRowSize;
  u32 powerBytes = 0;
  u8* power = TlChunkData(part[2], 0, &powerBytes);
  if (!power || powerBytes % kPowerRowSize != 0) return fail("power table not whole rows");
  u32 perfBytes = 0;
  // EPF_BASE_SIZE is the least a record may have. A longer one is kept at its full length, so
  // enemy classes can have fields behind the common part.
  u8* perf = TlChunkData(part[3], EPF_BASE_SIZE, &perfBytes);
  if (!perf) return fail("performance record short");
  // A kind with no chance drops nothing, whatever its amount.
  for (int kind = ITEM_TYPE_ACTUAL; kind <= ITEM_TYPE_SPELL; ++kind) {
    const u32 at = 4 * static_cast<u32>(kind);
    s32 amount, chance;
    std::memcpy(&amount, perf + EPF_LIFE_ITEM + at, sizeof amount);
    std::memcpy(&chance, perf + EPF_LIFE_CHANCE + at, sizeof chance);
    // Bounds what a single drop can create before any enemy is built from the data.
    if (chance > 0 && CTargetBase::DropItemsAtMost(kind, amount) > ENEMY_DROP_ITEMS_MAX)
      return fail("an item amount past what one drop may make");
  }
  if (out) {
    out->motion = reinterpret_cast<SMotionData*>(motion);
    out->motionSize = motionSize;
    out->power = reinterpret_cast<SPowerData*>(power);
    out->powerRows = powerBytes / kPowerRowSize;
    out->performance = perf;
    out->performanceSize = perfBytes;
  }
  return true;
}

// Answers 1 for a usable package at the current difficulty. The constructor repeats the same
// search, so a change of difficulty between the two calls would select other data than was checked
// here.
int CEnemyBase::CheckPerformanceData(TlMultiModelData* data, int variant) {
  const char* why = nullptr;
  EnemyPackageGroup g{};
  if (EnemyPackageFind(data, GetPlayingGameLevel(), variant, &g, &why)) return 1;
  // Named by its character number once the object record could be read.
  if (g.object) {
    KdErrorPrint("enemy package %d, variant %d: %s.\n", static_cast<int>(g.object->objectId), variant, why);
  } else {
    KdErrorPrint("enemy package: %s.\n", why);
  }
  return 0;
}

// ---- creation ----

CEnemyBase::CEnemyBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int variant,
                       int appearId, int startWait)
    : CTargetBase(position, rotation, data), _em_variant(variant), _em_appearId(appearId), _em_startWait(startWait) {
  SetTag(kEnemyTag);
  gNoAttack.Init();
  EnemyPackageGroup g{};
  if (EnemyPackageFind(data, GetPlayingGameLevel(), variant, &g, nullptr)) {
    SetObjectData(g.object);
    // The motion and power tables stay in the package, so it must outlive the enemy. Only the
    // performance record is copied.
    _em_motion = g.motion;
    _em_motionSize = g.motionSize;
    _em_power = g.power;
    _em_powerRows = g.powerRows;
  } else {
    // A package the creator did not check: an enemy without data that reads nothing outside it.
    SetObjectData(&gNoObjectData);
    _em_motion = gNoMotion;
    _em_motionSize = sizeof gNoMotion;
    g.performance = nullptr;
    g.performanceSize = EPF_BASE_SIZE;
  }
  // The record is the enemy's own: enemy classes write into it at run time, and the package is
  // shared by every enemy made from it.
  _em_performanceSize = g.performanceSize;
  // Allocated zeroed, so an enemy without a record reads zero for each value. This has to be done
  // before the first Performance call just below.
  _em_performance = new u8[_em_performanceSize]();
  if (g.performance) std::memcpy(_em_performance, g.performance, _em_performanceSize);
  _ob_shadowSize = PerformanceFloat(EPF_SHADOW_SIZE);
  _em_requestTable = Enemy_AnimationTable;
  // The marker is a full turn, outside the range that Turn keeps yaws in. Only the yaw toward the
  // player is taken over, so the enemy does not tilt; without a player the initialised rotation
  // stays.
  if (rotation && rotation->y == kFacePlayerYaw) {
    _ob_rotation.Init();
    if (CPlayer* player = GetStagePlayer()) {
      KdRotation r;
      VectorToRotation(&r, player->GetPosition(), &_ob_position);
      _ob_rotation.y = r.y;
    }
  }
  // The enemy starts unseen and unhittable; the APPEAR state switches both on.
  SetHitOk(0);
  SetDraw(0);
}

// The enemy owns its animation object and its performance record. The motion and power tables
// belong to the package and are left alone.
CEnemyBase::~CEnemyBase() {
  StopAttachEffect(GetObject());
  delete _em_animation;
  _em_animation = nullptr;
  delete[] _em_performance;
  _em_performance = nullptr;
}

// A field that does not fit inside the record reads as 0. The sum is made in 64 bits so a large
// offset cannot wrap, and the bytes are copied out, so the offset need not be aligned. The short
// and float readers follow the same rule.
s32 CEnemyBase::PerformanceInt(u32 offset) const {
  s32 v = 0;
  if (u64{offset} + sizeof v <= _em_performanceSize) std::memcpy(&v, _em_performance + offset, sizeof v);
  return v;
}

s16 CEnemyBase::PerformanceShort(u32 offset) const {
  s16 v = 0;
  if (u64{offset} + sizeof v <= _em_performanceSize) std::memcpy(&v, _em_performance + offset, sizeof v);
  return v;
}

f32 CEnemyBase::PerformanceFloat(u32 offset) const {
  f32 v = 0.0f;
  if (u64{offset} + sizeof v <= _em_performanceSize) std::memcpy(&v, _em_performance + offset, sizeof v);
  return v;
}

SPowerData* CEnemyBase::GetPowerData(int n) {
  if (n < 0 || static_cast<u32>(n) >= _em_powerRows) {
    gNoAttack.Init();
    return &gNoAttack;
  }
  return &_em_power[n];
}

SPowerData* CEnemyBase::GetPowerData() {
  const SMotionData* row = _em_animation ? _em_animation->GetMotion() : nullptr;
  return GetPowerData(row ? row->power : -1);
}

// ---- action step ----

void CEnemyBase::SetActionStep(EnemyActionStep step) {
  // From ENEMY_STEP_STARTWAIT upward the step can only stay or rise. A state that sets a lower
  // step as it is left therefore cannot undo such a step. Setting the same step again is accepted
  // and restarts its count.
  if (_em_step >= ENEMY_STEP_STARTWAIT && step < _em_step) return;
  _em_step = step;
  _em_stepCount = 0;
}

// Skips that rule and is the way to bring an enemy back down to a lower step.
void CEnemyBase::SetActionStepCompel(EnemyActionStep step) {
  _em_step = step;
  _em_stepCount = 0;
}

// An n of 0 means no chance at all, not certainty, and a larger n makes the change rarer. Without
// force nothing happens while motions are being blended. The change itself still obeys
// SetActionStep.
void CEnemyBase::SetActionStepRd(int n, EnemyActionStep step, int force) {
  if (n == 0 || (!force && CheckNowMotionLink())) return;
  if (Rd(0, n) == 0) SetActionStep(step);
}

// An enemy still waiting to appear has nothing to show, so it goes to the remove step, which Main
// answers with Kill. Others play the ESCAPE state, which kills them when it is left.
void CEnemyBase::Escape() {
  if (_em_step == ENEMY_STEP_STARTWAIT) {
    SetActionStep(ENEMY_STEP_REMOVE);
  } else {
    SetActionStep(ENEMY_STEP_ESCAPE);
  }
}

// Gravity goes off together with collision, since without collision no ground would hold the body
// up.
void CEnemyBase::SetDeadCollisionDisable() {
  SetVel(0.0f, 0.0f, 0.0f);
  SetGravity(0);
  SetCollision(0);
}

void CEnemyBase::ActionCollisionCreated() {
  CObjectBase::ActionCollisionCreated();
  // Done after the base has created the collision data; it stays off until the enemy appears.
  SetCollisionDisable(COL_DATA_ALL);
}

// ---- frame step ----

void CEnemyBase::Main() {
  if (_em_step == ENEMY_STEP_REMOVE) Kill();
  // The burn ends with its count, whether or not its effect could be started.
  if (CheckEndOfKeepCount(&_em_burn, &_em_burnEffect) && CheckLive()) ResetConstantMaterial();
  if (_tb_beKilledDead) --_tb_beKilledHold;
  // The order matters: the animation works with the target found in the previous frame, and
  // MainControlRange needs the target that MainControlCalculate has just chosen. The step count
  // rises last, so a step set by the animation reads 1 in the next frame.
  MainControlAnimation();
  MainControlCalculate();
  MainControlSound();
  MainControlRange();
  ++_em_stepCount;
}

void CEnemyBase::MainControlAnimation() {
  if (!_em_animation) return;
  _em_animation->Prosess();
  _em_animation->ApplyToOwner();
}

// The distance is stored on each call, but a null rotation or difference leaves the previous value
// in place.
void CEnemyBase::SetSearchResult(f32 distance, const KdRotation* rotation, const KdRotation* diff) {
  _em_targetDistance = distance;
  if (rotation) _em_targetRot = *rotation;
  if (diff) _em_targetRotDiff = *diff;
}

void CEnemyBase::MainControlCalculate() {
  CalculateWithPlayer();
  CStageChara* chara = GetStageCharaBase();
  _em_target = chara ? chara->SearchNearestAfterImage(kAfterImageAngle, kAfterImageRange, this) : nullptr;
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  // The player wins over an after-image only if he is both nearer and in front. With the image at
  // 300 and the player at 200, a yaw difference of 5000 picks the player, while 9000 leaves the
  // image as target.
  const bool nearerInFront =
      _tb_distance < _em_targetDistance && std::abs(_tb_rotToPlayerDiff.y) <= kPlayerFrontAngle;
  // With no after-image the player is taken whatever his distance or angle, so an old target
  // distance does no harm in the comparison above.
  if (!_em_target || nearerInFront) {
    _em_target = player;
    _em_targetDistance = _tb_distance;
    _em_targetRot = _tb_rotToPlayer;
    _em_targetRotDiff = _tb_rotToPlayerDiff;
  }
}

// Gives 0 if the target is outside the angle of all ranges, i + 1 for the first range that holds
// it, and 4 if an angle fits but no distance does. With angles 4000 and 8000 and distances 100 and
// 300, a target at yaw difference 5000 and distance 200 fails the first angle and fits the second
// range, giving 2.
void CEnemyBase::MainControlRange() {
  _em_range = 0;
  for (int i = 0; i < ENEMY_RANGE_NUM; ++i) {
    const s32 angle = PerformanceInt(EPF_RANGE_ANGLE + 4 * i);
    if (std::abs(_em_targetRotDiff.y) > angle) continue;
    _em_range = 4;
    if (_em_targetDistance <= PerformanceFloat(EPF_RANGE_DISTANCE + 4 * i)) {
      _em_range = static_cast<EnemyRangeState>(i + 1);
      break;
    }
  }
}

void CEnemyBase::MainOut() {
  if (_em_step < ENEMY_STEP_DYING) {
    // Works on a copy, so the velocity itself is unchanged. The check covers the frame's whole
    // movement: velocity plus what the motion moved.
    KdVector v = _ob_velocity;
    v.x += _ob_motionMoved.x;
    v.y += _ob_motionMoved.y;
    v.z += _ob_motionMoved.z;
    scolCheckEffect(&_ob_position, &v, nullptr, this);
  }
  CTargetBase::MainOut();
}

void CEnemyBase::Draw() { CTargetBase::Draw(); }

// ---- turning ----

void CEnemyBase::Turn(const KdRotation* to, int instant) {
  if (instant) {
    _ob_rotation.y = to->y;
    return;
  }
  // Moves toward the wanted yaw by the difference AngleCalculateDifference returns for the enemy's
  // own turn speed.
  s32 yaw = _ob_rotation.y + AngleCalculateDifference(to->y, _ob_rotation.y, PerformanceInt(EPF_TURN_SPEED));
  // Brings the yaw back into -32768 to 32768: 32700 plus a step of 200 gives 32900, which becomes
  // -32636. One correction is enough as long as a step is smaller than a full turn.
  if (yaw < -32768) yaw += 65536;
  if (yaw > 32768) yaw -= 65536;
  _ob_rotation.y = yaw;
}

void CEnemyBase::TurnToTarget(int instant) { Turn(&_em_targetRot, instant); }
void CEnemyBase::TurnToPlayer(int instant) { Turn(&_tb_rotToPlayer, instant); }

// Aims from one hit position to another rather than between the object positions. A null from
// means the enemy's own hit position, and without a player the result is the initialised rotation.
void CEnemyBase::CalculateRotationToPlayerCenter(KdRotation* out, KdPoint* from) {
  KdRotation r;
  r.Init();
  if (CPlayer* player = GetStagePlayer()) {
    KdPoint p, q;
    if (from) {
      p = *from;
    } else {
      GetHitPosition(&p);
    }
    player->GetHitPosition(&q);
    VectorToRotation(&r, &q, &p);
  }
  if (out) *out = r;
}

// ---- hits dealt and probes ----

int CEnemyBase::CheckHitToPlayer(SPowerData* power, ColLinkData* link, KdPoint* at, VdObject3D* model) {
  return RequestCheckHitToPlayer(&_ob_position, &_ob_rotation, power, link, at ? at : &_ob_position, this,
                                 model ? model : GetObject());
}

int CEnemyBase::CheckHitToPlayer(int power, int slot, KdPoint* at, VdObject3D* model) {
  return CheckHitToPlayer(GetPowerData(power), GetCollisionAttackData(slot), at, model);
}

int CEnemyBase::CheckHitToPlayer(KdPoint* at, VdObject3D* model) {
  const SMotionData* row = _em_animation ? _em_animation->GetMotion() : nullptr;
  return CheckHitToPlayer(row ? row->power : -1, row ? row->attack : 0, at, model);
}

int CEnemyBase::CheckBeInWall(KdPoint* from, KdRotation* rotation, KdVector*, AngleCross side) {
  static constexpr KdVector kProbe[] = {
      {0, 0, kWallProbe, 0}, {0, 0, -kWallProbe, 0}, {-kWallProbe, 0, 0, 0}, {kWallProbe, 0, 0, 0}};
  KdVector v;
  // The side picks a probe along the local z or x axis (0 is +z, 1 is -z, 2 is -x, 3 is +x), and
  // the rotation turns it into the world. The mask keeps the index in range.
  MatrixApplyVector(&v, rotation, &kProbe[side & 3]);
  SColGround ground;
  return scolGetWall(&ground, &v, from);
}

int CEnemyBase::CollisionCallHit(SCollisionData* data) {
  // A flicked or ineffective hit gives no push, no hit effect and no stop.
  if (data->hit == HIT_STATE_FLICK || data->hit == HIT_STATE_NO_EFFECT) return 0;
  if (data->power->push != 0.0f) {
    if (CPlayer* player = GetStagePlayer()) {
      // A push along local z, turned toward the player, drives him away from the enemy. It is
      // added to his velocity, so several hits add up.
      const KdVector push{0.0f, 0.0f, data->power->push, 0.0f};
      KdVector v;
      MatrixApplyVector(&v, &_tb_rotToPlayer, &push);
      KdVector* vel = player->GetVelocity();
      vel->x += v.x;
      vel->y += v.y;
      vel->z += v.z;
    }
  }
  _callFunctionHitEffect(data);
  return data->power->damageOffStop;
}

int CEnemyBase::CollisionCallDamage(SCollisionData* data) {
  // The result of Damage is handed back through the collision data for the other side to see; the
  // return value is 1 whatever that result was.
  const int answer = Damage(data->at, data->power);
  data->Damage(this, 1, static_cast<HitState>(answer));
  return 1;
}
