// Shared by the harnesses of sound data: a fresh sound driver stand-in and sound system per
// input, started as the game starts them, and their shut-down.
#pragma once
#include "fuzz.h"
#include "iop/libsdr.h"
#include "iop/sif.h"
#include "iop/sound_driver.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_sound_utility.h"

namespace fuzz {

inline void StartSound() {
  iop::SifReset();
  iop::SpuReset();
  iop::SetSoundDriverConfig({});
  iop::RegisterServiceModule(iop::SoundDriverModule());
  if (iop::StartServiceModule(iop::kSoundDriverModuleName, 0, nullptr, nullptr) <= 0) Fail("driver start");
  if (KdSoundInitialize(128, 1, 1, 8, 8, 1, 48) != KD_SOUND_SUCCESS) Fail("sound start");
}

// The IOP's memory and services are not cleared here: the next input's StartSound clears them
// first thing (a reset is a wipe of the IOP's 2 MB, a large share of a short input's time).
inline void StopSound() {
  KdSoundUtilityReset();
  KdSoundFinish();
}

}  // namespace fuzz
