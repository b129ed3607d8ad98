// The sound-effect accessor functions: the game's way to the sound controller. Without a
// GameSystem or its controller each answers its neutral value.
#include "cri/adxt.h"
#include "game/game_access.h"
#include "game/sound_cont.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_sound.h"

namespace {
SoundCont* Sc() { return gameSystem ? gameSystem->GetSoundCont() : nullptr; }
constexpr s32 kNoVoice = -1;

// What the SE map says of one SE number.
struct SeLookup {
  u32 bank;
  s16 program;
  u16 note;
  bool loops;
};
SeLookup LookUp(const SoundCont& sc, s16 se) {
  return {static_cast<u32>(sc.SEGetMltID(se)), sc.SEGetProgramNo(se), sc.SEGetNoteNo(se),
          sc.SECheckSEStatus(se, SE_STATUS_LOOP) != 0};
}
}  // namespace

s32 SoundRequest(s16 se, s8 volume, int loop) {
  SoundCont* sc = Sc();
  if (!sc) return kNoVoice;
  const SeLookup l = LookUp(*sc, se);
  if (l.loops) loop = 1;
  s32 answer = kNoVoice;
  if (loop) {
    u32 voice = 0;
    if (sc->Request(l.bank, volume, loop, l.note, &voice, l.program) == 1) answer = static_cast<s32>(voice);
  }
  sc->SpoolReqCmd(se, volume, loop);
  return answer;
}

s32 SoundRequestNoLoop(s16 se, s8 volume, int flag) {
  SoundCont* sc = Sc();
  if (!sc) return kNoVoice;
  const SeLookup l = LookUp(*sc, se);
  if (flag || l.loops) return kNoVoice;
  u32 voice = 0;
  sc->Request(l.bank, volume, 0, l.note, &voice, l.program);
  return kNoVoice;
}

void InitSESpoolReqCmd() {
  if (SoundCont* sc = Sc()) sc->InitSpoolReqCmd();
}

int SoundPlayStop(u32 bank_id, u32 voice) { return Sc() ? Sc()->PlayStop(bank_id, voice) : 0; }

int SetOneShotSETimeVol(u32 bank_id, u32 voice, u32 time, u8 volume) {
  return Sc() ? Sc()->SetOSSETimeVol(bank_id, voice, time, volume) : 0;
}

int SoundFadeOut(s16 frames) {
  SoundCont* sc = Sc();
  if (!sc) return 0;
  // A fade over no frames ends on the next one.
  if (frames == 0) frames = 1;
  return sc->SetSndFadeOut(static_cast<s16>(-(sc->GetMasterVolume() / frames)));
}

int CheckSoundFadeEnd() { return Sc() ? Sc()->CheckFadeEnd() : 0; }
int CheckSoundTransferEnd() { return Sc() ? Sc()->CheckTransferEnd() : 0; }
int IsSoundStarted() { return Sc() ? Sc()->IsSoundSystemReady() : 0; }
int SoundStart() { return Sc() ? Sc()->Start() : 0; }
int SoundEnd() { return Sc() ? Sc()->End() : 0; }

int SoundAllStop() {
  if (!Sc()) return 0;
  Sc()->AllSEPortSoundOff();
  return 1;
}

void TurnOffSE() { if (Sc()) Sc()->PauseSE(); }
void TurnOnSE() { if (Sc()) Sc()->ResumeSE(); }
void SetSoundMasterVolume(s16 v) { if (Sc()) Sc()->SetMasterVolume(v); }
void ResetSoundDebugCounter() { if (Sc()) Sc()->ResetDebugCounter(); }
void DebugPrintSERequest(s16 x, s16 y) { if (Sc()) Sc()->DebugCounterPrint(x, y); }
int EntrySoundTlt(KdChunk* chunk, TltInfo* info, int kind) { return Sc() ? Sc()->EntryTlt(chunk, info, kind) : 0; }

int EntrySoundBankFile(void* image, const char* name, int kind) {
  if (!image) return 0;
  // The sound client reads the bank as far as its header says, and the chunk container below it
  // trusts its own extent: both are checked against the file's size first (resolving the container
  // in place, which the client would do next).
  if (!CheckContainerImage(image, GetHeapImageSize(image)) || !KdKDCA_Initialize(static_cast<KdChunk*>(image))) {
    KdRefusalPrint("%s was refused (damaged data).", name ? name : "?");
    return 0;
  }
  // What the sound client refuses of the bank is named by its file.
  const KdRefusalFile file(name);
  return EntrySoundTlt(static_cast<KdChunk*>(image), nullptr, kind);
}

int InstallSEMapData(void* map, s16* n_file, s16* n_status, s16* n_request) {
  SoundCont* sc = Sc();
  if (!sc) return 0;
  sc->InstallSEMapData(map, map ? GetHeapImageSize(map) : 0, n_file, n_status, n_request);
  return 1;
}

s16 SEGetTltID(s16 se) { return Sc() ? Sc()->SEGetMltID(se) : 0; }
s16 SEGetProgramNo(s16 se) { return Sc() ? Sc()->SEGetProgramNo(se) : 0; }
u16 SEGetNoteNo(s16 se) { return Sc() ? Sc()->SEGetNoteNo(se) : 0; }
u32 SECheckSEStatus(s16 se, u32 mask) { return Sc() ? Sc()->SECheckSEStatus(se, mask) : 0; }

void SetSoundOutStereoMonoral() {
  const u32 stereo = IsStereo() ? 1 : 0;
  ADXT_SetOutputMono(stereo ? 0 : 1);
  KdSoundSetOutputMode(stereo);
}
