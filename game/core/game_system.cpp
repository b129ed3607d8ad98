// The global game system object: construction, the frame-state rules, the double-buffer
// rewrites (clear colour, display position), the game-state words and the named timers.
#include "game/game_system.h"

#include <cstring>

#include "game/etc_util.h"
#include "kaldo/kd_timer.h"

GameSystem* gameSystem = nullptr;

namespace {
// _InitDefaultVdSystemParam: 60 frames a second, one field per frame, 640 x 448, raised 16 lines.
constexpr GameRenderDefaults kDefaultVdParam = {60.0f, 1, 640.0f, 448.0f, 0.0f, -16.0f, 0};
// Display units of one step of the screen offset settings.
constexpr int kScreenStepH = 8;
constexpr int kScreenStepV = 2;
// Logic runs twice on every fifth frame in the 50 Hz mode.
constexpr u32 kSkipDrawFrames = 5;
}  // namespace

GameSystem::GameSystem() : _vd_param(kDefaultVdParam) { _InitSystemData(); }

int GameSystem::CheckSkipDrawEntry() const {
  if (_video_mode != GAME_VIDEO_50HZ) return 0;
  return _frame_counter != 0 && _frame_counter % kSkipDrawFrames == 0 ? 1 : 0;
}

void GameSystem::SetScreenColor(u32 r, u32 g, u32 b, u32 a) {
  _clear_r = static_cast<u16>(r & 0xFF);
  _clear_g = static_cast<u16>(g & 0xFF);
  _clear_b = static_cast<u16>(b & 0xFF);
  _clear_a = static_cast<u16>(a & 0xFF);
  constexpr f32 kQ = 1.0f;
  u32 q;
  std::memcpy(&q, &kQ, sizeof q);
  for (sceGsClear* clear : {&_db.clear0, &_db.clear1}) {
    clear->rgbaq.set_R(_clear_r);
    clear->rgbaq.set_G(_clear_g);
    clear->rgbaq.set_B(_clear_b);
    clear->rgbaq.set_A(_clear_a);
    clear->rgbaq.set_Q(q);
  }
}

void GameSystem::ApplyScreenOffsetPos() {
  int dx = _screen_base_x + kScreenStepH * _sys.screen_h;
  int dy = _screen_base_y + kScreenStepV * _sys.screen_v;
  if (dx < 0) dx = 0;
  if (dy < 0) dy = 0;
  // The register fields keep 12 and 11 bits.
  for (sceGsDispEnv& disp : _db.disp) {
    disp.display.set_DX(static_cast<u64>(dx));
    disp.display.set_DY(static_cast<u64>(dy));
  }
}

void GameSystem::GetCrntStage(s16* stage, s16* area, s16* local) const {
  if (stage) *stage = _crnt_stage;
  if (area) *area = _crnt_area;
  if (local) *local = _crnt_local;
}

void GameSystem::SetCrntStage(s16 stage, s16 area, s16 local) {
  _crnt_stage = stage;
  _crnt_area = area;
  _crnt_local = local;
}

int GameSystem::GetTimerData(const char* name, GameTimer** out) {
  if (out) *out = nullptr;
  if (!name) return -1;
  int index = 0;
  for (GameTimer* t = _timer; t; t = t->next, ++index) {
    if (std::strcmp(t->name, name) == 0) {
      if (out) *out = t;
      return index;
    }
  }
  return -1;
}

void GameSystem::SetTimer(const char* name, f32 limit) {
  GameTimer* t = nullptr;
  if (!name) return;
  if (GetTimerData(name, &t) >= 0) {
    t->reset_count++;
  } else {
    void* block = nullptr;
    if (EtcHeapAlloc(&block, sizeof(GameTimer), 0) != HEAP_RESULT_DONE) return;
    t = static_cast<GameTimer*>(block);
    t->name = EtcCopyStr(name);
    if (!t->name) {
      FreeHeap(&block);
      return;
    }
    GameTimer** tail = &_timer;
    while (*tail) tail = &(*tail)->next;
    *tail = t;
  }
  t->start = KdTimerGetCount();
  t->limit = limit;
  t->value = 0.0f;
}

f32 GameSystem::CheckTimer(const char* name) {
  GameTimer* t = nullptr;
  if (GetTimerData(name, &t) < 0) return 0.0f;
  const u64 now = KdTimerCountToMicro(KdTimerGetCount());
  const u64 start = KdTimerCountToMicro(t->start);
  // A count below the start (the timer was restarted) measures nothing.
  f32 elapsed = now > start ? static_cast<f32>(now - start) / 1000.0f : 0.0f;
  _timer_total += elapsed;
  if (t->limit >= 0.0f && elapsed >= t->limit) elapsed += GAME_TIMER_OVER;
  t->value = elapsed;
  return elapsed;
}

void GameSystem::DelAllTimer() {
  while (_timer) {
    GameTimer* t = _timer;
    _timer = t->next;
    void* name = t->name;
    FreeHeap(&name);
    void* block = t;
    FreeHeap(&block);
  }
}
