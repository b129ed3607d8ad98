// The target base: geometry towards the player, the map obstacle between them, distance-scaled
// sound slots and the be-killed flags.
#include "game/objects/target_base.h"

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "veldra/vd_dprint.h"

namespace {
// Keeps a target's relation to the player up to date for the rest of the enemy code.
// CalculateWithPlayer stores distance and angles, and RequestSound passes that stored distance on
// when it picks a sound. Main then adjusts the volume of the slots in use. MainOut re-arms the
// obstacle test, so the collision trace runs on demand and its answer is reused until the next
// MainOut.
constexpr unsigned kMeterObstacleStart = 0x00FFFF00u;
constexpr unsigned kMeterObstacleEnd = 0x0000FFFFu;

// Without a stage character task the parent is null, and the target is built with no enemy root
// above it.
TlTask* EnemyRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetEnemyRoot() : nullptr;
}
}  // namespace

CTargetBase::CTargetBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data)
    : CObjectBase(EnemyRoot(), position, rotation, data) {
  for (SSoundData& s : _tb_sound) s = SSoundData{0, 0, 0, TARGET_SOUND_NONE, 0};
  _tb_rotToPlayer.Init();
  _tb_rotToPlayerDiff.Init();
  _tb_rotFromPlayer.Init();
  _tb_rotFromPlayerDiff.Init();
}

CTargetBase::~CTargetBase() {
  for (SSoundData& s : _tb_sound) {
    SoundPlayStopEnemy(&s);
    s.handle = TARGET_SOUND_NONE;
  }
}

void CTargetBase::Main() {
  CObjectBase::Main();
  MainControlSound();
}

void CTargetBase::MainOut() {
  CObjectBase::MainOut();
  _tb_obstacleCheck = 1;
}

void CTargetBase::Draw() { CObjectBase::Draw(); }

void CTargetBase::_makeItemPosition(KdPoint* out, KdPoint* base) {
  // With radius 2 and height 3 the item lands up to 2 away on x and z and up to 1.5 above the
  // base.
  const f32 r = _ob_radius;
  out->x = base->x + Rdf(-r, r);
  out->y = base->y + Rdf(0.0f, _ob_height / 2.0f);
  out->z = base->z + Rdf(-r, r);
  out->w = 1.0f;
}

void CTargetBase::CalculateWithPlayer() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  KdVector v;
  PointToVector(&v, player->GetPosition(), &_ob_position);
  _tb_distance = VectorToLength(&v);
  VectorToRotation(&_tb_rotToPlayer, &v);
  RotationCalculateDifference(&_tb_rotToPlayerDiff, &_tb_rotToPlayer, &_ob_rotation, nullptr);
  VectorToRotation(&_tb_rotFromPlayer, &_ob_position, player->GetPosition());
  RotationCalculateDifference(&_tb_rotFromPlayerDiff, &_tb_rotFromPlayer, player->GetRotation(), nullptr);
}

int CTargetBase::CheckLockedFromPlayer() {
  CPlayer* player = GetStagePlayer();
  return player && player->CheckLocked() && player->GetLockedTargetId() == GetId();
}

int CTargetBase::CheckObstacleFromPlayer() {
  // A cached answer costs no trace; only a finished trace clears the flag.
  if (!_tb_obstacleCheck) return _tb_obstacle;
  CPlayer* player = GetStagePlayer();
  // Without a player nothing stands between; the next ask looks again.
  if (!player) return 0;
  VdDCpuMeterCheck(kMeterObstacleStart);
  KdPoint p, q;
  player->GetHitPosition(&p);
  GetLockOnPosition(&q);
  KdVector v;
  PointToVector(&v, &q, &p);
  _tb_obstacle = scolGetPlane(nullptr, nullptr, &v, &p);
  _tb_obstacleCheck = 0;
  VdDCpuMeterCheck(kMeterObstacleEnd);
  return _tb_obstacle;
}

int CTargetBase::RequestSound(int id, int slot) {
  if (slot < 0 || slot >= TARGET_SOUND_SLOTS) return 0;
  SSoundData& s = _tb_sound[slot];
  // The old sound must stop before its handle is overwritten, or nothing here could stop it later.
  if (s.handle != TARGET_SOUND_NONE) StopSound(slot);
  const SSoundData* r = SoundRequestEnemy(id, _tb_distance, 1);
  // A number outside the sound table plays nothing: the slot stays empty.
  if (r) s = *r;
  return 1;
}

void CTargetBase::StopSound(int slot) {
  if (slot < 0 || slot >= TARGET_SOUND_SLOTS) return;
  SoundPlayStopEnemy(&_tb_sound[slot]);
  _tb_sound[slot].handle = TARGET_SOUND_NONE;
}

void CTargetBase::MainControlSound() {
  for (SSoundData& s : _tb_sound) {
    if (s.handle != TARGET_SOUND_NONE) SoundSetVolume(&s, this);
  }
}

int CheckAttributeBoss(CTargetBase* target) {
  // Tests the sixth decimal digit from the right: 1312345 / 100000 = 13, and 13 % 10 = 3, so that
  // id counts.
  const u32 digit = (static_cast<u32>(target->GetObjectId()) / 100000u) % 10u;
  return digit == 3 || digit == 4;
}
