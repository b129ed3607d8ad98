// The stage's kill list and kill window: the enemies the player killed in a row, the sword level
// they give, the window within which the next kill still counts and the histogram of kill chains.
#include <algorithm>
#include <iterator>

#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/stage/camera_control.h"
#include "game/stage/stage_chara.h"

namespace {

// Sword level by the number of listed kills (7 and more: the last).
constexpr u8 kBeKilledLevel[] = {0, 1, 1, 1, 2, 3, 3, 4};
// Longest random delay of a listed enemy's death in the multi-kill.
constexpr int kBeKilledDeadDelay = 30;

}  // namespace

// Counting also cleans the list: entries whose enemy has gone or is really dead are emptied on the
// way, which can leave gaps between the remaining ones.
int CStageChara::GetEnemyKilledCount() {
  int n = 0;
  for (StageKillEntry& e : _pending) {
    if (!e.target) continue;
    // The task id has to be tested first, because the target pointer may belong to a deleted enemy
    // and must not be followed until its task is known to exist.
    if (!CheckEnemyAliveTask(static_cast<int>(e.task_id)) || e.target->CheckRealDead()) {
      e = StageKillEntry{};
      continue;
    }
    ++n;
  }
  return n;
}

int CStageChara::AddEnemyKilled(CTargetBase* target) {
  if (!target || !target->CheckCanUseBeKilled()) return 1;
  // Called for its cleaning, not its result: stale entries must be empty before the compaction
  // below.
  GetEnemyKilledCount();
  // Compact: the remaining entries move to the front in order.
  std::stable_partition(std::begin(_pending), std::end(_pending), [](const StageKillEntry& e) { return e.target; });
  // With the gaps closed, the scan meets an existing entry for this target before any free one, so
  // no enemy is listed twice. The answer stays 0 only when the list is full of others.
  int answer = 0;
  for (StageKillEntry& e : _pending) {
    if (e.target == target) {
      answer = 1;
      break;
    }
    if (!e.target) {
      e.target = target;
      e.task_id = target->GetId();
      answer = 1;
      break;
    }
  }
  if (_player) _player->AddBeKilledCount(_multi_kill_window);
  return answer;
}

int CStageChara::GetBeKilledLevel() {
  const int n = GetEnemyKilledCount();
  // Five kills give level 3; nine are capped to index 7 and give level 4.
  return kBeKilledLevel[std::min<int>(n, static_cast<int>(std::size(kBeKilledLevel)) - 1)];
}

void CStageChara::ResetBeKilledRemoveCount() {
  _multi_kill_window = _player ? _player->GetPerformance()->Int(PPF_KILL_WINDOW) : 0;
}

void CStageChara::StartEnemyBeKilledDead() {
  for (StageKillEntry& e : _multi_kill) {
    if (e.target && CheckEnemyAliveTask(static_cast<int>(e.task_id))) e.target->StartBeKilledDead(Rd(0, kBeKilledDeadDelay));
  }
}

void CStageChara::MainKillWindow() {
  if (!_player) return;
  // The chain's index in the histogram, so three kills land in slot 2. It is taken before
  // StartMultiKill empties the list.
  const int i = GetEnemyKilledCount() - 1;
  // Level 2 takes at least four listed kills, and no live enemy may remain.
  if (_multi_kill_check && GetEnemyCountLive() < 1 && GetBeKilledLevel() >= 2 && !_multi_kill_running)
    StartMultiKill(i);
  _multi_kill_check = 0;
  if (_multi_kill_running) ProcessMultiKill();
  int closed = 0;
  // An empty field or a spell ends the window early, and `closed` makes the chain count although
  // the countdown did not reach 0 by itself.
  if (!_multi_kill_running && (GetEnemyCountLive() < 1 || _player->GetNowSpell())) {
    if (_multi_kill_window > 0) closed = 1;
    _multi_kill_window = 0;
  }
  // A window already at 0 drops to -1 here, so a finished chain is not counted again each frame;
  // the clamp below brings it back to 0.
  --_multi_kill_window;
  if ((_multi_kill_window == 0 || closed) && i >= 0) ++_card.tate[std::min(i, SCORE_TATE_NUM - 1)];
  const s32 length = _player->GetPerformance()->Int(PPF_KILL_WINDOW);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  _multi_kill_window = std::clamp(_multi_kill_window, 0, std::max(length, 0));
  if (_multi_kill_window <= 0) _player->ResetBeKilledCount();
}

CTargetBase* CStageChara::GetEnemyBeKilledBoss() const {
  CTargetBase* boss = nullptr;
  for (const StageKillEntry& e : _multi_kill) {
    // With several living bosses in the list, the last one is returned.
    if (e.target && CheckEnemyAliveTask(static_cast<int>(e.task_id)) && CheckAttributeBoss(e.target)) boss = e.target;
  }
  return boss;
}

void CStageChara::StartMultiKill(int i) {
  // The level is computed from the pending list, so it must be read before that list is moved and
  // emptied.
  const int level = GetBeKilledLevel();
  _multi_kill_running = 1;
  std::copy(std::begin(_pending), std::end(_pending), std::begin(_multi_kill));
  std::fill(std::begin(_pending), std::end(_pending), StageKillEntry{});
  for (StageKillEntry& e : _multi_kill) {
    if (!e.target) continue;
    e.target->StartBeKilled();
    e.target->SetConstantMaterial(0);
    e.target->SetFogColor(0);
  }
  _player->StartBeKilled(static_cast<BeKilledLevel>(level));
  if (_camera_control) _camera_control->StartBeKilled(level);
  ++_card.tate[std::clamp(i, 0, SCORE_TATE_NUM - 1)];
}

void CStageChara::ProcessMultiKill() {
  _player->ProcessBeKilled();
  if (_camera_control) _camera_control->ProcessBeKilled();
  // One living enemy that has not finished dying is enough to keep the multi-kill running until a
  // later frame.
  for (const StageKillEntry& e : _multi_kill) {
    // An enemy whose task has gone counts as really dead.
    if (e.target && CheckEnemyAliveTask(static_cast<int>(e.task_id)) && !e.target->GetBeKilledRealDead()) return;
  }
  _multi_kill_running = 0;
  for (StageKillEntry& e : _multi_kill) {
    if (e.target && CheckEnemyAliveTask(static_cast<int>(e.task_id))) e.target->StartBeKilledDeadReal();
  }
  // Kills listed while the multi-kill ran are dropped too, so the next chain starts from nothing.
  std::fill(std::begin(_pending), std::end(_pending), StageKillEntry{});
  std::fill(std::begin(_multi_kill), std::end(_multi_kill), StageKillEntry{});
  _player->EndBeKilled();
  if (_camera_control) _camera_control->EndBeKilled();
}
