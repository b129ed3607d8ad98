// The vibration accessor functions and the game system's start of the vibration control task.
// Without a GameSystem or the task, or while vibration is off in the system data, each does
// nothing and answers 0.
#include "game/game_access.h"
#include "game/vib_control.h"

namespace {
// The task, only while vibration is switched on.
VibControl* Vib() {
  if (!gameSystem || !gameSystem->IsVibOn()) return nullptr;
  return gameSystem->GetVibControl();
}
}  // namespace

void GameSystem::StartPadVib() {
  if (_vib_control || !_main_task) return;
  _vib_control = new VibControl(_main_task);
}

void StartPadVibControl() {
  if (gameSystem) gameSystem->StartPadVib();
}

int PadVibRequestKey(u32 motor, u8 level, u16 frames, u32 flag) {
  VibControl* v = Vib();
  return v ? v->RequestKey(motor, level, frames, flag) : 0;
}
int PadVibRequestTable(u32 motor, u16 count, const VibParam* keys) {
  VibControl* v = Vib();
  return v ? v->RequestTable(motor, count, keys) : 0;
}
int PadVibRequestPresetID(u32 id) {
  VibControl* v = Vib();
  return v ? v->RequestPresetID(id) : 0;
}
int PadVibRequestOneShot(u8 level, u16 frames, u32 flag) {
  VibControl* v = Vib();
  return v ? v->RequestOneShot(level, frames, flag) : 0;
}
void PausePadVib() {
  if (VibControl* v = Vib()) v->Pause();
}
void ResumePadVib() {
  if (VibControl* v = Vib()) v->Continue();
}
void PadVibStop(u32 motor) {
  if (VibControl* v = Vib()) v->Stop(motor);
}
void PadVibStopAll() {
  if (VibControl* v = Vib()) v->StopAll();
}
