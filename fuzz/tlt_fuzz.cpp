// Harness: a ".tlt" sound bank file loaded as music or as effects, with its data copied or used in
// place, downloaded to the sound driver stand-in, bound to a port, played and released.
#include "fuzz.h"
#include "fuzz_sound.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_sound_port.h"

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  const int type = (mode & 1) ? KD_SOUND_UTILITY_SE : KD_SOUND_UTILITY_BGM;
  const int stable = (mode >> 1) & 1;  // the data stays where it was loaded (used in place)
  const u8 port = (mode >> 2) & 7;
  // Stable data must be 64-byte aligned; a misaligned copy checks the refusal.
  fuzz::EeCopy file(in.Rest(), in.Left(), (mode & 0x20) ? 4 : 0);

  // A fresh driver and sound system per input, as the game starts them.
  fuzz::StartSound();

  if (file.Size() >= KD_CHUNK_HEADER_SIZE && file.As<KdChunk>()->Extent() <= file.Size()) {
    const s32 h = KdSoundSetSoundUtilityData(type, file.Data(), stable);
    if (h >= 0) {
      for (int i = 0; i < 64 && !KdSoundCheckCompleteTransfer(); ++i) KdSoundSysServer();
      KdSoundUtilitySetPortToBank(h, port, 0);
      u32 se = 0;
      if (type == KD_SOUND_UTILITY_SE) {
        KdSoundUtilityShotSE(h, 60, &se, 0, 0);
      } else if (KdSoundUtility* u = KdSoundGetUtility(h)) {
        u->Play(0, nullptr, -1);
      }
      KdSoundSysServer();
      KdSoundSysServer();
      KdSoundUtilityStop(h, se);
      KdSoundSysServer();
    }
  }
  fuzz::StopSound();
  return 0;
}
