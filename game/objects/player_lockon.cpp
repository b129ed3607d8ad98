// The player's lock-on: the lock request by hold or toggle, dropping a target that is gone, the
// search by tiers or in the after-kill window, the switch by the skip list, the automatic aim
// target, and turning the facing and the neck toward the target.
#include <algorithm>

#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"

namespace {

CStageChara* Chara() { return GetStageCharaBase(); }

}  // namespace

int CPlayer::ResetLockedEnemy() {
  const int count = _pl_skipCount;
  _pl_skipCount = 0;
  std::fill(std::begin(_pl_skip), std::end(_pl_skip), nullptr);
  return count;
}

void CPlayer::NextLockedEnemy() {
  if (!_pl_target) return;
  // The list keeps a null entry at its end: a full list starts again before taking the target.
  if (_pl_skipCount >= PLAYER_SKIP_LIST_NUM - 1) ResetLockedEnemy();
  _pl_skip[_pl_skipCount++] = _pl_target;
  _pl_target = nullptr;
  _pl_targetId = 0;
}

void CPlayer::SetLockonTarget(CTargetBase* target) {
  if (_pl_target || !target) return;
  _pl_lockedCount = 0;
  _pl_target = target;
  _pl_targetId = target->GetId();
}

CTargetBase* CPlayer::_searchLockon() {
  CStageChara* chara = Chara();
  if (!chara) return nullptr;
  const PlayerPerformanceData* p = _pl_performance;
  if (_pl_killFrames < p->Int(PPF_KILL_WINDOW))
    return chara->SearchNearestEnemy(p->Int(PPF_LOCK_ANGLE_KILL), p->Float(PPF_LOCK_RANGE_KILL), _pl_skip, 1);
  for (u32 tier = 0; tier < 3; ++tier) {
    if (CTargetBase* t = chara->SearchNearestEnemy(p->Int(PPF_LOCK_ANGLE + 4 * tier),
                                                   p->Float(PPF_LOCK_RANGE + 4 * tier), _pl_skip, 1))
      return t;
  }
  return nullptr;
}

int CPlayer::_lockonStep() {
  CStageChara* chara = Chara();
  if (_pl_target) {
    // The task is looked up by id before the pointer is used: a killed target may be gone.
    const int alive = chara && chara->CheckEnemyAliveTask(static_cast<int>(_pl_targetId));
    if (!_pl_lockRequest || !alive || !_pl_target->CheckLockOk() || !_pl_target->CheckLive()) {
      _pl_target = nullptr;
      _pl_targetId = 0;
    }
  }
  if (_pl_lockRequest && !_pl_target) SetLockonTarget(_searchLockon());
  if (_pl_target) {
    _pl_locked = 1;
    ++_pl_lockedCount;
    return 0;
  }
  _pl_locked = 0;
  _pl_lockedCount = 0;
  return ResetLockedEnemy() > 0;
}

void CPlayer::MainControlLockon() {
  _pl_lockRequest = 0;
  if (_pl_padEnable) {
    if (_pl_lockMode == 1) {
      if (GetPadPress(PPC_LOCKON)) _pl_lockToggle = _pl_lockToggle == 0 ? 1 : 0;
      CStageChara* chara = Chara();
      if (!chara || chara->GetEnemyCountLive() < 1) _pl_lockToggle = 0;
      _pl_lockRequest = _pl_lockToggle;
    } else {
      _pl_lockRequest = GetPadPush(PPC_LOCKON) ? 1 : 0;
    }
    if (GetPadPress(PPC_SELTARGET)) NextLockedEnemy();
  }
  // A switch that found nothing left starts the cycle again from the nearest target at once.
  if (_lockonStep()) _lockonStep();
}

CTargetBase* CPlayer::GetReviseTarget() {
  CStageChara* chara = Chara();
  if (!chara) return nullptr;
  return chara->SearchNearestEnemy(_pl_performance->Int(PPF_AIM_ANGLE), _pl_performance->Float(PPF_AIM_RANGE),
                                   nullptr, 1);
}

CTargetBase* CPlayer::GetTarget() { return _pl_target ? _pl_target : GetReviseTarget(); }

int CPlayer::_rotationTowardTarget(KdRotation* out) {
  if (!_pl_target) return 0;
  KdPoint from, to;
  GetHitPosition(&from);
  _pl_target->GetHitPosition(&to);
  VectorToRotation(out, &to, &from);
  return 1;
}

void CPlayer::_angleControlLocked() {
  if (!_pl_target) return;
  KdPoint t;
  _pl_target->GetLockOnPosition(&t);
  const f32 dx = t.x - _ob_position.x;
  const f32 dz = t.z - _ob_position.z;
  if (dx * dx + dz * dz > 1.0f) VectorToRotation(&_ob_rotation, &t, &_ob_position);
  _ob_rotation.x = 0;
  _ob_rotation.z = 0;
}

void CPlayer::MainControlNeck() {
  if (_pl_freeze > 0) return;
  CTargetBase* target = GetTarget();
  const int yaw = target ? target->GetRotationFromPlayerDiff()->y : 0;
  _pl_neckAngle = AngleAddWrapped(_pl_neckAngle,
                                  AngleCalculateDifferenceF(yaw, _pl_neckAngle, _pl_performance->Float(PPF_NECK_FACTOR)));
  // The limit's size, 2^31 included (a limit of -2^31 bounds nothing).
  const s64 limit = std::abs(static_cast<s64>(_pl_performance->Int(PPF_NECK_LIMIT)));
  _pl_neckAngle = static_cast<s32>(std::clamp<s64>(_pl_neckAngle, -limit, limit));
  VdMatrix16* m = GetObject()->GetNodeCalculateMatrix(_pl_performance->Int(PPF_NECK_NODE), 1,
                                                      VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
  if (m) KdMatrixRotateZ(*m, _pl_neckAngle);
}
