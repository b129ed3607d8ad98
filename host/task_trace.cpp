// The task trace: landmark tasks by the frame they were first seen in.
#include "task_trace.h"

#include <cstdio>

#include "game/frontend/estimate.h"
#include "game/frontend/top_screens.h"
#include "game/frontend/vd_player.h"
#include "game/game_main.h"
#include "game/game_system.h"
#include "game/logo_disp.h"
#include "game/sequence/event_action.h"
#include "game/sequence/game_sequence.h"
#include "game/stage/stage_main.h"
#include "tl/tl_task.h"

namespace host {
namespace {

std::FILE* g_trace = nullptr;
u32 g_last_id = 0;  // the highest task id already walked

void Walk(const TlTask* task, u32 frame, u32 since, u32* highest) {
  for (; task; task = task->GetNext()) {
    if (task->GetId() > since) {
      const std::string name = TraceName(task);
      if (!name.empty()) std::fprintf(g_trace, "%u %s\n", frame, name.c_str());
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
    *error = "cannot write the task trace " + path;
    return false;
  }
  g_last_id = 0;
  return true;
}

void TraceTasks(u32 frame) {
  if (!g_trace || !gameSystem || !gameSystem->GetRootTask()) return;
  const TlTaskSystem* system = gameSystem->GetRootTask()->GetSystem();
  if (!system) return;
  u32 highest = g_last_id;
  Walk(system->GetRoot(), frame, g_last_id, &highest);
  g_last_id = highest;
  std::fflush(g_trace);
}

void CloseTaskTrace() {
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
  g_last_id = 0;
}

}  // namespace host
