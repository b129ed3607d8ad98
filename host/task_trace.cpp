// The task trace: landmark tasks by the frame they were first seen in.
#include "task_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <typeinfo>

#include "ee/host_file.h"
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

int g_trace = -1;
std::string g_trace_path;
std::string g_lines;  // the lines of the frame being walked
u64 g_whole = 0;      // bytes of whole lines in the file
off_t g_start = 0;    // where the trace begins in a file (after what a shell's output held)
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

// Adds a line to the frame's lines.
[[gnu::format(printf, 1, 2)]] void Put(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t at = g_lines.size();
    g_lines.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&g_lines[at], static_cast<std::size_t>(n) + 1, format, again);
    g_lines.pop_back();  // the terminating zero
  }
  va_end(again);
}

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
      if (made) Put("%u enemy %s appears\n", frame, ClassName(task).c_str());
      if (!it->second && !const_cast<CEnemyBase*>(e)->CheckLive()) {
        it->second = true;
        Put("%u enemy %s dies\n", frame, ClassName(task).c_str());
      }
    } else if (dynamic_cast<const CEnemyBulletBase*>(task)) {
      shots->insert(task->GetId());
      if (g_play.shots.emplace(task->GetId(), ClassName(task)).second)
        Put("%u shot %s appears\n", frame, ClassName(task).c_str());
    } else if (const auto* g = dynamic_cast<const DrawGauge*>(task)) {
      // The gauge's life as it is made and at each change; "empty" once, when it reaches 0.
      const s32 hp = std::max(g->GetGaugeHP(), 0);
      auto [it, made] = g_play.gauges.emplace(task->GetId(), -1);
      if (made || hp != it->second) {
        if (hp > 0) Put("%u boss gauge %d\n", frame, hp);
        else if (it->second != 0) Put("%u boss gauge empty\n", frame);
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
    Put("%u shot %s ends\n", frame, it->second.c_str());
    it = g_play.shots.erase(it);
  }
  CStageChara* chara = GetStageCharaBase();
  const CPlayer* player = chara ? chara->GetPlayer() : nullptr;
  const s32 life = player ? player->GetLife() : -1;
  // The awakened sword's drain of one a frame is left out.
  if (player && life != g_play.life && life != g_play.life - 1) Put("%u player life %d\n", frame, life);
  g_play.life = life;
  const s32 spells = player ? player->GetSpellStock() : -1;
  if (player && spells != g_play.spells) Put("%u player spells %d\n", frame, spells);
  g_play.spells = spells;
  const int kills = chara ? chara->GetEnemyKilledCount() : 0;
  if (kills > 1 && kills > g_play.kills) Put("%u kills %d\n", frame, kills);
  g_play.kills = kills;
  const bool clear = gameSystem->CheckGameStatus(GAME_STATUS_STAGE_CLEAR) != 0;
  if (clear && !g_play.clear) Put("%u stage clear\n", frame);
  g_play.clear = clear;
}

// The trace cannot take what was written: a line written in part is cut off again (a file keeps
// its whole lines), the file is given up (nothing more is written to it) and the reason goes to
// `error`.
bool Failed(int err, std::string* error) {
  if (error) *error = "cannot write the task trace " + g_trace_path + ": " + std::strerror(err);
  if (g_trace >= 0) {
    struct stat st {};
    if (::fstat(g_trace, &st) == 0 && S_ISREG(st.st_mode)) (void)::ftruncate(g_trace, g_start + static_cast<off_t>(g_whole));
    ::close(g_trace);
  }
  g_trace = -1;
  return false;
}

// Writes the frame's lines; false (errno set) when the file takes no more.
bool WriteLines() {
  if (!ee::WriteAll(g_trace, g_lines.data(), g_lines.size())) return false;
  g_whole += g_lines.size();
  return true;
}

void Walk(const TlTask* task, u32 frame, u32 since, u32* highest) {
  for (; task; task = task->GetNext()) {
    if (task->GetId() > since) {
      const std::string name = TraceName(task);
      if (!name.empty()) Put("%u %s\n", frame, name.c_str());
      // The rating's boss points, as its BOSS row shows them.
      if (const auto* e = dynamic_cast<const Estimate*>(task)) {
        const Score* s = scoreGetScore(e->GetStageNo());
        if (s) Put("%u rating boss %u\n", frame, scoreGetBossPoint(s));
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write the task trace " + path + ": " + std::strerror(errno);
    return false;
  }
  UseTaskTrace(fd, path);
  return true;
}

void UseTaskTrace(int fd, const std::string& path) {
  CloseTaskTrace();
  g_trace = fd;
  g_trace_path = path;
  g_whole = 0;
  // Appended lines go after the file's end, others where the descriptor stands.
  struct stat st {};
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  g_start = (::fcntl(fd, F_GETFL) & O_APPEND) && ::fstat(fd, &st) == 0 ? st.st_size : std::max<off_t>(at, 0);
  g_last_id = 0;
  g_play = PlayState{};
}

bool TraceTasks(u32 frame, std::string* error) {
  if (g_trace < 0 || !gameSystem || !gameSystem->GetRootTask()) return true;
  const TlTaskSystem* system = gameSystem->GetRootTask()->GetSystem();
  if (!system) return true;
  g_lines.clear();
  u32 highest = g_last_id;
  Walk(system->GetRoot(), frame, g_last_id, &highest);
  g_last_id = highest;
  TracePlay(system->GetRoot(), frame);
  if (WriteLines()) return true;
  return Failed(errno, error);
}

bool CloseTaskTrace(std::string* error) {
  bool ok = true;
  if (g_trace >= 0 && ::close(g_trace) != 0) {
    g_trace = -1;
    ok = Failed(errno, error);
  }
  g_trace = -1;
  g_last_id = 0;
  return ok;
}

}  // namespace host
