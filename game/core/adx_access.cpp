// The streamed-audio accessor functions: the game's way to the track controller. Without a
// GameSystem or its controller each answers its neutral value.
#include <cstdio>

#include "game/adx_control.h"
#include "game/etc_util.h"
#include "game/game_access.h"

namespace {
AdxControll* Ac() { return gameSystem ? gameSystem->GetAdxControll() : nullptr; }
// Voices are streamed on track 2, once, from the disc volume.
constexpr s8 kVoiceTrack = 2;
constexpr int kVoiceNameSize = 32;
constexpr int kVoiceColumn = 1, kVoiceRow = 1;
}  // namespace

s8 AdxRequest(const char* file, int loop, int volume_path, s8 track) {
  AdxControll* ac = Ac();
  return ac ? static_cast<s8>(ac->AdxRequest(file, loop, volume_path, track)) : 0;
}

int GetAdxTrackStatus(s8 track) { return Ac() ? Ac()->GetTrackStatus(track) : -1; }
int AdxSetVolume(s8 track, int volume) { return Ac() ? Ac()->SetVolume(track, volume) : 0; }
int AdxSetFadeOut(s8 track, int frames) { return Ac() ? Ac()->SetFadeOut(track, frames) : 0; }
int AdxIsFreeTrack(s8 track) { return Ac() ? Ac()->IsFreeTrack(track) : 0; }

int AdxTrackDelete(s8 track) {
  if (!Ac()) return 0;
  Ac()->Delete(track);
  return 1;
}

int AdxTrackAllDelete() {
  if (!Ac()) return 0;
  Ac()->DeleteAll();
  return 1;
}

void AllAdxPauseVolume() { if (Ac()) Ac()->AllTrackPauseVol(); }
void AllAdxResumeVolume() { if (Ac()) Ac()->AllTrackResumeVol(); }

s8 EnemyVoiceAdxRequest(u32 id, int) {
  AdxControll* ac = Ac();
  if (!ac) return 0;
  if (!ac->IsFreeTrack(kVoiceTrack)) ac->Delete(kVoiceTrack);
  char name[kVoiceNameSize];
  std::snprintf(name, sizeof name, GetVoice() != 0 ? "e%06d.adx" : "j%06d.adx", static_cast<int>(id));
  DebugPrintColumn(kVoiceColumn, kVoiceRow, "%s", name);
  return AdxRequest(name, 0, 1, kVoiceTrack);
}
