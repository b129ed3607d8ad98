// Screen environment pack, sound bank pack and digit-layout writers.
#include "game/frontend/pq_env_pack.h"

#include <algorithm>
#include <cstdio>

#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"

namespace {

// Builds and releases what a screen needs around its own work: a drawing environment, a sound bank
// and digits written into layout maps. A screen makes its environment current with EnvPackPush,
// and EnvPackMainOut or EnvPackDrawOut runs the effects and puts the previous one back. The sound
// pack is polled through MainLoop, which carries it from loading over transfer to ready and, after
// StartEnd, back to idle. The digit writers only fill part numbers.
constexpr int kEnvEntries = 512;
constexpr u16 kEffectGroups = 1;
constexpr char kSoundFolder[] = "/data";
constexpr int kMaxDigits = 9;  // 10^9 is the largest power of ten in 32 bits

// Clearing the pointer makes a repeated EnvPackExit harmless, since deleting null does nothing.
template <typename T>
void DeleteObject(T** p) {
  delete *p;
  *p = nullptr;
}

// One two-digit field into entries [0] and [1]; leading zero shown.
void PutTwoDigits(D2DJunkMap* map, u8 value) {
  const u8 v = std::min<u8>(value, 99);
  map[0].part = static_cast<s16>(v / 10);
  map[1].part = static_cast<s16>(v % 10);
}

}  // namespace

void CPqStdEnvPack::EnvPackInit(TlTask* owner, u16 withEffects) {
  _prev = nullptr;
  _env = new VdEnv(GetGameHeap(), kEnvEntries);
  _screen = new VdScreen;
  AdjustDisplayGameAspect(_screen);
  _ambient = new VdLight;
  _parallel = new VdLight;
  _camera = new VdCamera;
  _env->SetScreen(_screen);
  _env->SetCamera(_camera);
  _env->SetLightAmbient(_ambient);
  _env->SetLight(_parallel, 0);
  _effect = 0;
  // _effect records that the effect system really started, so EnvPackExit closes it only in that
  // case and the frame methods skip it otherwise.
  if (withEffects && InitEffectSystem(kEffectGroups)) {
    SetEffectRoot(owner);
    _effect = 1;
  }
}

void CPqStdEnvPack::EnvPackExit() {
  // The current environment must not stay pointed at the one about to be deleted. It is deleted
  // before the screen, lights and camera it was given.
  if (_env && VdEnvGet() == _env) VdEnvSet(_prev);
  DeleteObject(&_env);
  DeleteObject(&_screen);
  DeleteObject(&_ambient);
  DeleteObject(&_parallel);
  DeleteObject(&_camera);
  if (_effect) {
    ExitEffectSystem();
    _effect = 0;
  }
}

// There is a single slot for the previous environment, so pushes cannot nest: a second push before
// the pop would save this pack's own environment as the previous one.
void CPqStdEnvPack::EnvPackPush() {
  _prev = VdEnvGet();
  VdEnvSet(_env);
}

void CPqStdEnvPack::EnvPackPop() { VdEnvSet(_prev); }

void CPqStdEnvPack::EnvPackMainOut() {
  if (_effect) EffectExec();
  EnvPackPop();
}

void CPqStdEnvPack::EnvPackDrawOut() {
  if (_effect) EffectDraw();
  EnvPackPop();
}

void CPqStdEnvPack::EnvPackPost() {
  if (_env) _env->Render(1);
}

// Must run before StartInit, which reads _handle to decide whether sound still has to be started.
void CPqSoundEnvPack::InitWork() {
  _state = IDLE;
  _handle = 0;
  _ready = 0;
  _request = -1;
  _buffer = nullptr;
}

int CPqSoundEnvPack::StartInit(TlTask*, char* fileName) {
  if (_handle == 0) {
    _handle = SoundStart();
    if (_handle == 0) return 0;
  }
  _state = IDLE;
  _ready = 0;
  std::snprintf(_name, sizeof _name, "%s", fileName ? fileName : "?");
  _request = FileLoadRequest(kSoundFolder, fileName, &_buffer);
  if (_request == -1) return 0;
  _state = LOADING;
  return 1;
}

// Call it repeatedly; it returns 1 only in the ready state, first on the call after the one that
// finished the transfer.
int CPqSoundEnvPack::MainLoop() {
  if (_handle == 0) return 0;
  switch (_state) {
    case LOADING: {
      // -2: the file was kept already and the buffer is set.
      if (_request >= 0 && !CheckFileLoadEnd(static_cast<u32>(_request))) break;
      // A missing or damaged bank leaves the screen without its sound effects.
      EntrySoundBankFile(_buffer, _name, 1);
      // The buffer has to stay alive through this state, as the transfer may still be reading it.
      _state = TRANSFER;
      break;
    }
    case TRANSFER:
      if (!CheckSoundTransferEnd()) break;
      // A kept file (-2) stays with the file service.
      if (_buffer && _request >= 0) FreeHeap(&_buffer);
      _buffer = nullptr;
      SetSoundMasterVolume(SOUND_MASTER_VOLUME_MAX);
      _state = READY;
      break;
    case READY:
      _ready = 1;
      return 1;
    case ENDING:
      if (SoundEnd()) _state = CLOSING1;
      break;
    case CLOSING1:
    case CLOSING2:
      // Relies on the closing states being consecutive values. The handle is dropped on the third
      // call after SoundEnd succeeds.
      ++_state;
      break;
    case CLOSING3:
      _handle = 0;
      _ready = 0;
      _state = IDLE;
      break;
    default:
      break;
  }
  return 0;
}

// Returns 1 when the ending was started or nothing is open, and 0 while the pack is loading or
// already closing.
int CPqSoundEnvPack::StartEnd() {
  if (_handle == 0) return 1;
  if (_state != READY || !_ready) return 0;
  _state = ENDING;
  return 1;
}

void pqsSetJunkMapTime(D2DJunkMap* map, ScoreTime time, int noHundredths) {
  if (!map) return;
  // There is no hour field here, so a time of an hour or more is shown as 59:59.99. Without
  // hundredths, entries 4 and 5 are left untouched.
  if (time.hour != 0) time = ScoreTime{0, 59, 59, 99};
  PutTwoDigits(map, time.min);
  PutTwoDigits(map + 2, time.sec);
  if (!noHundredths) PutTwoDigits(map + 4, time.frac);
}

void pqsSetJunkMapTime2(D2DJunkMap* map, ScoreTime time) {
  if (!map) return;
  PutTwoDigits(map, time.hour);
  PutTwoDigits(map + 2, time.min);
  PutTwoDigits(map + 4, time.sec);
}

// A value too large for the field becomes all nines: 1234 in three digits gives 999. Leading zeros
// become -1 but the last digit is always written, so 7 gives -1, -1, 7 and 0 gives -1, -1, 0. At
// most nine entries are written.
void pqsSetJunkMapNumber(D2DJunkMap* map, u32 value, int digits) {
  if (!map || digits <= 0) return;
  digits = std::min(digits, kMaxDigits);
  u32 limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  if (value >= limit) value = limit - 1;
  bool shown = false;
  u32 divisor = limit / 10;
  for (int i = 0; i < digits; ++i, divisor /= 10) {
    const u32 digit = value / divisor;
    value %= divisor;
    shown = shown || digit != 0;
    map[i].part = shown || i == digits - 1 ? static_cast<s16>(digit) : static_cast<s16>(-1);
  }
}
