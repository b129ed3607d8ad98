// The task trace: landmark tasks by the frame they were first seen in.
#include "task_trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <typeinfo>

#include "game/frontend/boss_gauge.h"
#include "game/frontend/estimate.h"
#include "game/frontend/top_screens.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_system.h"
#include "game/logo_disp.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/player.h"
#include "game/sequence/event_action.h"
#include "game/sequence/game_sequence.h"
#include "game/sequence/score.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_main.h"
#include "tl/tl_task.h"

namespace host {
namespace {

std::FILE* g_trace = nullptr;
std::string g_trace_path;
u32 g_last_id = 0;  // the highest task id already walked

// What the play lines follow, by task id: enemies seen (and whether their death was written),
// enemy bullets alive in the last walk, the player's life, the kill count, the gauges.
struct PlayState {
  std::map<u32, bool> enemies;
  std::map<u32, std::string> shots;
  s32 life = -1;
  s32 spells = -1;
  int kills = 0;
  std::map<u32, s32> gauges;  // gauge task id -> the life last written
  bool clear = false;
};
PlayState g_play;

// The class name of a task: the type's name without the length prefix of its mangled form.
std::string ClassName(const TlTask* task) {
  std::string name = typeid(*task).name();
  const std::size_t from = name.find_first_not_of("0123456789");
  return from == std::string::npos ? name : name.substr(from);
}

void WalkPlay(const TlTask* task, u32 frame, std::set<u32>* shots) {
  for (; task; task = task->GetNext()) {
    if (const auto* e = dynamic_cast<const CEnemyBase*>(task)) {
      auto [it, made] = g_play.enemies.emplace(task->GetId(), false);
      if (made) std::fprintf(g_trace, "%u enemy %s appears\n", frame, ClassName(task).c_str());
      if (!it->second && !const_cast<CEnemyBase*>(e)->CheckLive()) {
        it->second = true;
        std::fprintf(g_trace, "%u enemy %s dies\n", frame, ClassName(task).c_str());
      }
    } else if (dynamic_cast<const CEnemyBulletBase*>(task)) {
      shots->insert(task->GetId());
      if (g_play.shots.emplace(task->GetId(), ClassName(task)).second)
        std::fprintf(g_trace, "%u shot %s appears\n", frame, ClassName(task).c_str());
    } else if (const auto* g = dynamic_cast<const DrawGauge*>(task)) {
      // The gauge's life as it is made and at each change; "empty" once, when it reaches 0.
      const s32 hp = std::max(g->GetGaugeHP(), 0);
      auto [it, made] = g_play.gauges.emplace(task->GetId(), -1);
      if (made || hp != it->second) {
        if (hp > 0) std::fprintf(g_trace, "%u boss gauge %d\n", frame, hp);
        else if (it->second != 0) std::fprintf(g_trace, "%u boss gauge empty\n", frame);
        it->second = hp;
      }
    }
    WalkPlay(task->GetChild(), frame, shots);
  }
}

// The play lines of the frame.
void TracePlay(const TlTask* root, u32 frame) {
  std::set<u32> shots;
  WalkPlay(root, frame, &shots);
  for (auto it = g_play.shots.begin(); it != g_play.shots.end();) {
    if (shots.count(it->first)) {
      ++it;
      continue;
    }
    std::fprintf(g_trace, "%u shot %s ends\n", frame, it->second.c_str());
    it = g_play.shots.erase(it);
  }
  CStageChara* chara = GetStageCharaBase();
  const CPlayer* player = chara ? chara->GetPlayer() : nullptr;
  const s32 life = player ? player->GetLife() : -1;
  // The awakened sword's drain of one a frame is left out.
  if (player && life != g_play.life && life != g_play.life - 1) std::fprintf(g_trace, "%u player life %d\n", frame, life);
  g_play.life = life;
  const s32 spells = player ? player->GetSpellStock() : -1;
  if (player && spells != g_play.spells) std::fprintf(g_trace, "%u player spells %d\n", frame, spells);
  g_play.spells = spells;
  const int kills = chara ? chara->GetEnemyKilledCount() : 0;
  if (kills > 1 && kills > g_play.kills) std::fprintf(g_trace, "%u kills %d\n", frame, kills);
  g_play.kills = kills;
  const bool clear = gameSystem->CheckGameStatus(GAME_STATUS_STAGE_CLEAR) != 0;
  if (clear && !g_play.clear) std::fprintf(g_trace, "%u stage clear\n", frame);
  g_play.clear = clear;
}

// The trace cannot take what was written: the file is given up (nothing more is written to it)
// and the reason goes to `error`.
bool Failed(std::string* error) {
  const int err = errno ? errno : EIO;
  if (error) *error = "cannot write the task trace " + g_trace_path + ": " + std::strerror(err);
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
  return false;
}

void Walk(const TlTask* task, u32 frame, u32 since, u32* highest) {
  for (; task; task = task->GetNext()) {
    if (task->GetId() > since) {
      const std::string name = TraceName(task);
      if (!name.empty()) std::fprintf(g_trace, "%u %s\n", frame, name.c_str());
      // The rating's boss points, as its BOSS row shows them.
      if (const auto* e = dynamic_cast<const Estimate*>(task)) {
        const Score* s = scoreGetScore(e->GetStageNo());
        if (s) std::fprintf(g_trace, "%u rating boss %u\n", frame, scoreGetBossPoint(s));
      }
    }
    if (task->GetId() > *highest) *highest = task->GetId();
    Walk(task->GetChild(), frame, since, highest);
  }
}

}  // namespace

std::string TraceName(const TlTask* task) {
  char text[64];
  if (dynamic_cast<const SetUp*>(task)) return "SetUp";
  if (const auto* d = dynamic_cast<const DemoEnd*>(task)) return d->GetForm() ? "DemoEnd boot" : "DemoEnd end";
  if (dynamic_cast<const LogoDisp*>(task)) return "LogoDisp";
  if (dynamic_cast<const MainTitle*>(task)) return "MainTitle";
  if (dynamic_cast<const GameSequence*>(task)) return "GameSequence";
  if (const auto* c = dynamic_cast<const EventActionCtrl*>(task)) {
    const u16 id = c->GetCurrentGlobalId();
    std::snprintf(text, sizeof text, "EventActionCtrl %d-%d-%d", id >> 11 & 31, id >> 6 & 31, id & 63);
    return text;
  }
  if (const auto* m = dynamic_cast<const movieTask*>(task)) return std::string("movieTask ") + (m->GetFile() ? m->GetFile() : "");
  if (const auto* s = dynamic_cast<const StageMain*>(task)) {
    std::snprintf(text, sizeof text, "StageMain %d-%d", s->GetStageNo(), s->GetAreaNo());
    return text;
  }
  if (dynamic_cast<const Estimate*>(task)) return "Estimate";
  return "";
}

bool OpenTaskTrace(const std::string& path, std::string* error) {
  CloseTaskTrace();
  g_trace = std::fopen(path.c_str(), "w");
  if (!g_trace) {
    *error = "cannot write the task trace " + path + ": " + std::strerror(errno);
    return false;
  }
  g_trace_path = path;
  g_last_id = 0;
  g_play = PlayState{};
  return true;
}

bool TraceTasks(u32 frame, std::string* error) {
  if (!g_trace || !gameSystem || !gameSystem->GetRootTask()) return true;
  const TlTaskSystem* system = gameSystem->GetRootTask()->GetSystem();
  if (!system) return true;
  u32 highest = g_last_id;
  Walk(system->GetRoot(), frame, g_last_id, &highest);
  g_last_id = highest;
  TracePlay(system->GetRoot(), frame);
  if (std::fflush(g_trace) == 0 && !std::ferror(g_trace)) return true;
  return Failed(error);
}

bool CloseTaskTrace(std::string* error) {
  bool ok = true;
  if (g_trace && std::fclose(g_trace) != 0) {
    g_trace = nullptr;
    ok = Failed(error);
  }
  g_trace = nullptr;
  g_last_id = 0;
  return ok;
}

}  // namespace host
