// Reading a command's parameter words (word n at byte 4 n of the 64 parameter bytes) and the
// handlers of the command table defined outside the table's own file.
#pragma once
#include <cstring>

#include "game/sequence/event_action.h"

namespace eact {

inline u32 U32(const u8* params, u32 n) {
  u32 v;
  std::memcpy(&v, params + 4 * n, 4);
  return v;
}
inline s32 S32(const u8* params, u32 n) { return static_cast<s32>(U32(params, n)); }
inline f32 F32(const u8* params, u32 n) {
  f32 v;
  std::memcpy(&v, params + 4 * n, 4);
  return v;
}

// An angle in degrees as an integer angle (65536 a turn), truncated.
inline s32 Angle(f32 degrees) { return static_cast<s32>(degrees * 182.04445f); }

inline void ResetCounter(EactCommandWork* work) {
  work->counter = 0;
  work->fraction = 0.0f;
}
// t of a timed change: the frames since step 0 over the duration.
inline f32 Elapsed(const EactCommandWork* work, u32 duration) {
  return (static_cast<f32>(work->counter) + work->fraction) / static_cast<f32>(duration);
}

}  // namespace eact

// Effects, vibration, streamed voice and movies.
int EactInst_EffectOn(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_EffectOff(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_A_Set(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_B_Chain(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_B_Accel(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_A_Stop(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_B_Stop(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_Stop(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_OneShot(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Vib_Preset(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_PlayADX(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_StopADX(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_PlayMovie(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_StopMovie(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetLight(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetFog(EventAction* event, u8* params, EactCommandWork* work);
// Actors and the stage camera.
int EactInst_Show(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_Hide(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetMotion(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetPos(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetBlend(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetShadow(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_ResetMuffler(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetWind(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetCamera(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetCamPers(EventAction* event, u8* params, EactCommandWork* work);
int EactInst_SetCamMot(EventAction* event, u8* params, EactCommandWork* work);
