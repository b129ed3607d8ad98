// The event commands that change the stage's lights (the ambient light's colour and intensity, the
// parallel light's colour and direction) and the event's fog, at once or eased over a duration.
#include <cmath>

#include "event_command_args.h"
#include "game/game_access.h"
#include "game/sequence/event_actor.h"
#include "game/stage/stage_area.h"
#include "game/sequence/translate.h"
#include "kaldo/kd_math.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_light.h"

using eact::F32;
using eact::U32;

namespace {

constexpr u32 kKeep = 0xFFFFFFFFu;
constexpr f32 kKeepIntensity = -1.0f;
constexpr f32 kAnglePerDegree = 65536.0f / 360.0f;

// The values the command eases: ambient r, g, b, intensity; parallel r, g, b; direction x, y, z.
constexpr u32 kValues = 10;
struct LightValues {
  f32 v[kValues];
};

// The start values live in the work's start block and, past its eight, in its end block.
void StoreStart(EactCommandWork* work, const LightValues& s) {
  for (u32 i = 0; i < kValues; ++i) (i < 8 ? work->start[i] : work->end[i - 8]) = s.v[i];
}
LightValues LoadStart(const EactCommandWork* work) {
  LightValues s;
  for (u32 i = 0; i < kValues; ++i) s.v[i] = i < 8 ? work->start[i] : work->end[i - 8];
  return s;
}

LightValues Present(const VdLight* ambient, const VdLight* parallel) {
  VdColorReal a, p;
  ambient->GetColor(&a);
  parallel->GetColor(&p);
  KdVector d;
  parallel->GetVector(&d);
  return {{a.r, a.g, a.b, ambient->GetIntensity(), p.r, p.g, p.b, d.x, d.y, d.z}};
}

f32 Component(u32 word, f32 kept) { return word == kKeep ? kept : static_cast<f32>(word) / 255.0f; }

// Targets from the words 0-9, kept components from the start. The direction is (0, 1, 0) turned
// about Z by word 9 and then about X by word 7; the Y angle (word 8) does not enter it.
LightValues Targets(const u8* params, const LightValues& start) {
  LightValues t = start;
  for (u32 i = 0; i < 3; ++i) {
    t.v[i] = Component(U32(params, i), start.v[i]);
    t.v[4 + i] = Component(U32(params, 4 + i), start.v[4 + i]);
  }
  const f32 intensity = F32(params, 3);
  if (intensity != kKeepIntensity) t.v[3] = intensity;
  f32 m[16];
  KdMatrixUnit(m);
  KdMatrixRotateZ(m, static_cast<int>(std::lround(F32(params, 9) * kAnglePerDegree)));
  KdMatrixRotateX(m, static_cast<int>(std::lround(F32(params, 7) * kAnglePerDegree)));
  const KdVector up{0.0f, 1.0f, 0.0f, 0.0f};
  KdVector d;
  KdMatrixCalcVector(&d, m, &up);
  t.v[7] = d.x;
  t.v[8] = d.y;
  t.v[9] = d.z;
  return t;
}

void Apply(VdLight* ambient, VdLight* parallel, const LightValues& l) {
  ambient->SetColor(1.0f, l.v[0], l.v[1], l.v[2]);
  ambient->SetIntensity(l.v[3]);
  parallel->SetColor(1.0f, l.v[4], l.v[5], l.v[6]);
  const KdVector d{l.v[7], l.v[8], l.v[9], 0.0f};
  parallel->SetVector(&d);
}

}  // namespace

int EactInst_SetLight(EventAction* event, u8* params, EactCommandWork* work) {
  VdLight* parallel = GetStageCntlParalleLight();
  VdLight* ambient = GetStageCntlAmbientLight();
  if (!event || !parallel || !ambient) return 0;
  const u32 duration = U32(params, 10);
  if (work->step == 0) {
    const LightValues start = Present(ambient, parallel);
    if (duration < 2) {
      Apply(ambient, parallel, Targets(params, start));
      return 0;
    }
    StoreStart(work, start);
    eact::ResetCounter(work);
    work->step = 1;
    return 1;
  }
  const LightValues start = LoadStart(work);
  const LightValues target = Targets(params, start);
  _IncrementWorkCounter(work);
  if (work->counter >= duration) {
    Apply(ambient, parallel, target);
    return 0;
  }
  const f32 t = eact::Elapsed(work, duration);
  LightValues now;
  for (u32 i = 0; i < kValues; ++i) {
    now.v[i] = CalculateTranslateRate(static_cast<int>(U32(params, 11)), start.v[i], target.v[i], t);
  }
  Apply(ambient, parallel, now);
  return 1;
}

namespace {

// Fog values: colour r, g, b (0..255) and the four fog parameters.
constexpr u32 kFogValues = 7;
constexpr f32 kKeepFog = -1.0f;

void ApplyFog(EventObjectManager* manager, const f32* v) {
  // An easing curve may overshoot its ends a little: the components stay bytes.
  const auto byte = [](f32 c) { return static_cast<u8>(c > 0.0f ? (c < 255.0f ? c : 255.0f) : 0.0f); };
  VdColor colour;
  colour.SetARGB(255, byte(v[0]), byte(v[1]), byte(v[2]));
  manager->SetEventFogParameter(&colour, v[3], v[4], v[5], v[6]);
}

void FogTargets(const u8* params, const f32* start, f32* target) {
  for (u32 i = 0; i < 3; ++i) {
    const u32 w = U32(params, i);
    target[i] = w == kKeep ? start[i] : static_cast<f32>(w & 0xFF);
  }
  for (u32 i = 0; i < 4; ++i) {
    const f32 p = F32(params, 3 + i);
    target[3 + i] = p == kKeepFog ? start[3 + i] : p;
  }
}

}  // namespace

int EactInst_SetFog(EventAction* event, u8* params, EactCommandWork* work) {
  // The fog is written through the event's object manager, which exists only for an event with
  // an arrangement: without one the command has nothing to change.
  EventObjectManager* manager = event ? event->GetObjectManager() : nullptr;
  if (!manager) return 0;
  const u32 duration = U32(params, 7);
  f32 target[kFogValues];
  if (work->step == 0) {
    VdColor colour{255, 255, 255, 255};
    stgAreaGetFogColor(&colour, 0);
    f32* s = work->start;
    s[3] = s[4] = s[5] = s[6] = 0.0f;
    s[0] = colour.r;
    s[1] = colour.g;
    s[2] = colour.b;
    stgAreaGetFogParam(&s[3], &s[4], &s[5], &s[6], 0);
    FogTargets(params, s, target);
    if (duration < 2) {
      ApplyFog(manager, target);
      return 0;
    }
    eact::ResetCounter(work);
    work->step = 1;
    return 1;
  }
  FogTargets(params, work->start, target);
  _IncrementWorkCounter(work);
  if (work->counter >= duration) {
    ApplyFog(manager, target);
    return 0;
  }
  const f32 t = eact::Elapsed(work, duration);
  f32 now[kFogValues];
  for (u32 i = 0; i < kFogValues; ++i) {
    now[i] = CalculateTranslateRate(static_cast<int>(U32(params, 8)), work->start[i], target[i], t);
  }
  ApplyFog(manager, now);
  return 1;
}
