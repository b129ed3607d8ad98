// Event commands for effects, controller vibration, streamed voice and movies.
#include <cstdio>
#include <cstring>

#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "game/sequence/event_actor.h"
#include "kaldo/kd_matrix.h"
#include "event_command_args.h"
#include "game/vib_control.h"

using eact::Angle;
using eact::F32;
using eact::S32;
using eact::U32;

namespace {

// Handlers that the executer calls with the same parameters and work until they return 0. Effect
// and vibration commands hand over their request and finish in a single call. Voice and movie
// commands use work->step to tell the first call from later ones and, where needed, work->word[0]
// to remember the track or movie task. Starting a voice or movie also raises a block request,
// which holds the event clock until playback begins.
constexpr u32 kEffectGroup = 1;
constexpr s8 kVoiceTracks = 3;
constexpr u32 kNameOffset = 32;
constexpr u32 kNameBytes = 32;
constexpr u32 kChainKeys = 8;
constexpr u32 kChainKeyBytes = 8;
constexpr f32 kMovieLetterbox = 48.0f;
// Track statuses of the voice stream.
constexpr int kTrackDecoding = 1, kTrackPreparing = 2, kTrackPlaying = 3;

// The file a stream or movie command names: word 0 = -1 gives the event's own file
// "evSS_AA_EE<suffix>", otherwise the name in bytes 32 to 63, copied bounded and terminated.
void CommandFileName(const u8* params, const char* suffix, char (&name)[kNameBytes]) {
  // The suffix is added to the event's own name only: stage 3, area 12, local 1 with "J.adx" gives
  // ev03_12_01J.adx. A name from the parameters has at most 31 characters, and an empty field
  // gives an empty name, which the callers test for.
  if (S32(params, 0) == -1) {
    u16 stage = 0, area = 0, local = 0;
    SeparateStageAreaNo(GetEventGrobalId(), &stage, &area, &local);
    std::snprintf(name, sizeof name, "ev%02d_%02d_%02d%s", stage, area, local, suffix);
    return;
  }
  const u8* field = params + kNameOffset;
  u32 n = 0;
  while (n < kNameBytes - 1 && field[n]) ++n;
  std::memcpy(name, field, n);
  name[n] = '\0';
}

// Looks the task up by id on each call, so a movie that has gone shows as null and no stale
// pointer is kept. The cast is unchecked: pass only ids of movie tasks.
movieTask* MovieOf(u32 id) {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  return id && ctrl ? static_cast<movieTask*>(ctrl->Search(id, nullptr)) : nullptr;
}

u8 Byte(const u8* params, u32 offset) { return params[offset]; }
// A scale of 0 in a command means 1.
f32 Scale(f32 s) { return s == 0.0f ? 1.0f : s; }
u16 Half(const u8* params, u32 offset) {
  u16 v;
  std::memcpy(&v, params + offset, 2);
  return v;
}

}  // namespace

int EactInst_EffectOn(EventAction* event, u8* params, EactCommandWork*) {
  const u32 effect = U32(params, 0);
  const s32 target = S32(params, 1);
  EventAddObject* actor = nullptr;
  // -1 means no target. A target that does not resolve to an event actor is logged, and the effect
  // is still requested, without a placement. The full word finds the map element, but the manager
  // is asked with its low 16 bits.
  if (target != -1) {
    MapElement* e = EactSearchElement(static_cast<u32>(target));
    EventObjectManager* manager = event ? event->GetObjectManager() : nullptr;
    if (!e) {
      ERRLOG_POST(event, "EffectOn / target task %d nothing", target);
    } else if (!_CheckEventTask(e, static_cast<u32>(target) & 0xFFFF) || !manager ||
               !(actor = dynamic_cast<EventAddObject*>(manager->GetTaskObject(static_cast<u32>(target) & 0xFFFF)))) {
      ERRLOG_POST(event, "EffectOn / target task %d not event task", target);
    }
  }
  if (!actor) {
    RequestEffect(effect, kEffectGroup, nullptr, nullptr);
    return 0;
  }
  auto* placement = reinterpret_cast<f32(*)[16]>(actor->GetMatrix());
  if (U32(params, 2) == 1 && actor->GetObject3D()) {
    // The effect follows the actor's placement matrix, which the actor keeps up to date; the
    // actor stops it, found by its model, when it is deleted. An actor without a model could not
    // find it, so its effect is placed once, as an unattached one is.
    RequestEffect(effect, kEffectGroup, actor->GetObject3D(), placement);
    return 0;
  }
  // Words 3 to 5 shift, 6 to 8 turn and 9 to 11 scale the effect, starting from the actor's
  // present placement. Scale words 0, 2, 0 give 1, 2, 1, so an unfilled scale does not flatten it.
  alignas(16) f32 m[16];
  const KdVector offset{F32(params, 3), F32(params, 4), F32(params, 5), 0.0f};
  const KdRotation turn{Angle(F32(params, 6)), Angle(F32(params, 7)), Angle(F32(params, 8))};
  const KdVector scale{Scale(F32(params, 9)), Scale(F32(params, 10)), Scale(F32(params, 11)), 1.0f};
  KdMatrixTranslate(m, &offset, *placement);
  KdMatrixRotate(m, &turn);
  KdMatrixScale(m, &scale);
  RequestEffectFixMatrix(effect, kEffectGroup, &m);
  return 0;
}

int EactInst_EffectOff(EventAction*, u8* params, EactCommandWork*) {
  StopEffectByID(U32(params, 0), kEffectGroup);
  return 0;
}

int EactInst_Vib_A_Set(EventAction*, u8* params, EactCommandWork*) {
  // Only the low 16 bits count, so 65536 becomes 0 and requests nothing.
  const u16 frames = static_cast<u16>(U32(params, 0) & 0xFFFF);
  if (frames) PadVibRequestKey(VIB_MOTOR_SMALL, 1, frames, 0);
  return 0;
}

int EactInst_Vib_B_Chain(EventAction*, u8* params, EactCommandWork*) {
  VibParam keys[kChainKeys] = {};
  static const u8 kZero[kChainKeyBytes] = {};
  u16 count = 0;
  for (u32 i = 0; i < kChainKeys; ++i) {
    const u8* key = params + kChainKeyBytes * i;
    // The first key is taken even when it is all zero, so count is at least 1. A later key ends
    // the list only if all its eight bytes are zero: with keys 0 to 2 filled and 3 empty, count is
    // 3.
    if (i > 0 && std::memcmp(key, kZero, kChainKeyBytes) == 0) break;
    keys[count++] = {Half(key, 0), Byte(key, 4), 0};
  }
  PadVibRequestTable(VIB_MOTOR_LARGE, count, keys);
  return 0;
}

// Byte and Half take byte offsets while U32 takes a word index, so the fields start at bytes 0, 4
// and 8.
int EactInst_Vib_B_Accel(EventAction*, u8* params, EactCommandWork*) {
  PadVibRequestKey(VIB_MOTOR_LARGE, Byte(params, 0), Half(params, 4), U32(params, 2));
  return 0;
}

int EactInst_Vib_OneShot(EventAction*, u8* params, EactCommandWork*) {
  PadVibRequestOneShot(Byte(params, 0), Half(params, 4), U32(params, 2));
  return 0;
}

int EactInst_Vib_Preset(EventAction*, u8* params, EactCommandWork*) {
  PadVibRequestPresetID(U32(params, 0));
  return 0;
}

int EactInst_Vib_A_Stop(EventAction*, u8*, EactCommandWork*) {
  PadVibStop(VIB_MOTOR_SMALL);
  return 0;
}

int EactInst_Vib_B_Stop(EventAction*, u8*, EactCommandWork*) {
  PadVibStop(VIB_MOTOR_LARGE);
  return 0;
}

int EactInst_Vib_Stop(EventAction*, u8*, EactCommandWork*) {
  PadVibStopAll();
  return 0;
}

int EactInst_PlayADX(EventAction* event, u8* params, EactCommandWork* work) {
  if (work->step == 0) {
    char name[kNameBytes];
    CommandFileName(params, GetVoice() == 0 ? "J.adx" : "E.adx", name);
    if (!name[0]) {
      // Nothing to play: trying again would wait for ever.
      ERRLOG_POST(event, "PlayADX / no adx name");
      return 0;
    }
    s8 track = static_cast<s8>(S32(params, 1));
    if (track >= 0) {
      if (!AdxIsFreeTrack(track)) {
        ERRLOG_POST(event, "PlayADX / track %d isnot free", track);
        return 0;
      }
    } else {
      // A negative track asks for the first free one of 0 to 2, whereas a named track that is busy
      // drops the command without a search.
      for (s8 t = 0; t < kVoiceTracks && track < 0; ++t) {
        if (AdxIsFreeTrack(t)) track = t;
      }
      if (track < 0) {
        ERRLOG_POST(event, "PlayADX / no free track");
        return 0;
      }
    }
    AdxRequest(name, 0, 1, track);
    work->word[0] = static_cast<u32>(track);
    work->SetBlockRequest();
    work->step = 1;
    return 1;
  }
  const int status = GetAdxTrackStatus(static_cast<s8>(work->word[0]));
  if (status == kTrackDecoding || status == kTrackPreparing) return 1;
  if (status != kTrackPlaying) ERRLOG_POST(event, "PlayADX / play failed");
  // Cleared before returning 0 because the executer reads the request after the handler returns
  // and would hold the clock again. The command is done once playback starts; the voice plays on
  // without it.
  work->ClearBlockRequest();
  return 0;
}

int EactInst_StopADX(EventAction*, u8* params, EactCommandWork* work) {
  const s8 track = static_cast<s8>(Byte(params, 0));
  if (work->step == 0) {
    if (AdxIsFreeTrack(track)) return 0;
    const u32 frames = U32(params, 1);
    // A fade takes at least 2 frames; 0 or 1 deletes the track at once. After a fade request the
    // command stays until the track is free, which keeps the event from reaching its normal end.
    if (frames < 2) {
      AdxTrackDelete(track);
      return 0;
    }
    AdxSetFadeOut(track, static_cast<int>(frames));
    work->step = 1;
    return 1;
  }
  return AdxIsFreeTrack(track) ? 0 : 1;
}

int EactInst_PlayMovie(EventAction* event, u8* params, EactCommandWork* work) {
  switch (work->step) {
    case 0: {
      char name[kNameBytes];
      CommandFileName(params, ".sfd", name);
      EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
      if (!name[0] || !ctrl) {
        ERRLOG_POST(event, "PlayMOVIE / no movie name");
        return 0;
      }
      movieTask* movie = U32(params, 1) == 0
                             ? new movieTask(ctrl, name, GetVoice() != 0 ? 1 : 0, 0.0f, kMovieLetterbox)
                             : new movieTask(ctrl, name, 0, 0.0f, 0.0f);
      work->word[0] = movie->GetId();
      ctrl->SetMovieTask(movie->GetId());
      work->SetBlockRequest();
      work->step = 1;
      return 1;
    }
    case 1: {
      movieTask* movie = MovieOf(work->word[0]);
      if (!movie) return 0;
      if (movie->CheckStatus(MOVIE_STATUS_PLAYING)) {
        // The clock resumes once the movie plays, but step 2 keeps the command in the running list
        // until the task is gone, so the event does not reach its normal end before the movie
        // does.
        work->ClearBlockRequest();
        work->step = 2;
      }
      return 1;
    }
    default: return MovieOf(work->word[0]) ? 1 : 0;
  }
}

int EactInst_StopMovie(EventAction*, u8*, EactCommandWork* work) {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  if (work->step == 0) {
    // A result of 0 leaves nothing to wait for. Otherwise the id is kept and polled until its task
    // is gone.
    const u32 movie = ctrl ? ctrl->StopMovieTask() : 0;
    if (!movie) return 0;
    work->word[0] = movie;
    work->step = 1;
    return 1;
  }
  return MovieOf(work->word[0]) ? 1 : 0;
}
