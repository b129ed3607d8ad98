// Shared set-up of the sound client tests: a fresh SIF, SPU2 and sound-driver stand-in, the sound
// system started as the game starts it, and helpers to read the driver's logs.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "iop/libsdr.h"
#include "iop/sound_driver.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_sound_port.h"
#include "kaldo/kd_sound_utility.h"

namespace kdsound_test {

inline const iop::SoundDriverState& Drv() { return iop::SoundDriver(); }
inline KdSoundWorkBuffer_EE* Work() { return _KdSoundGetSystemWork(); }

// Starts the driver module (with `config`) and nothing else.
inline int StartDriver(const iop::SoundDriverConfig& config = {}) {
  iop::SifReset();
  iop::SpuReset();
  iop::SetSoundDriverConfig(config);
  iop::RegisterServiceModule(iop::SoundDriverModule());
  return iop::StartServiceModule(iop::kSoundDriverModuleName, 0, nullptr, nullptr);
}

// Leaves the sound system finished and the stand-in empty for the next test.
inline void ShutDown() {
  KdSoundUtilityReset();
  KdSoundFinish();
  iop::SifReset();
  iop::SetSoundDriverConfig({});
}

// The driver's command log from `from` on, codes only.
inline std::vector<u32> CodesSince(size_t from) {
  std::vector<u32> v;
  for (size_t i = from; i < Drv().commands.size(); ++i) v.push_back(Drv().commands[i].code);
  return v;
}

// The driver's command log from `from` on without the per-frame port status requests.
inline std::vector<iop::SoundCommandRecord> CommandsSince(size_t from) {
  std::vector<iop::SoundCommandRecord> v;
  for (size_t i = from; i < Drv().commands.size(); ++i)
    if (Drv().commands[i].code != KD_SOUND_CMD_PORT_STATUS) v.push_back(Drv().commands[i]);
  return v;
}

inline std::vector<u8> Params(const iop::SoundCommandRecord& r) {
  return std::vector<u8>(r.param, r.param + (r.size > 0 ? r.size : 0));
}

// Runs frame steps until no download is pending (at most `limit`); the number run.
inline int RunUntilTransferred(int limit = 64) {
  int n = 0;
  while (!KdSoundCheckCompleteTransfer() && n < limit) {
    KdSoundSysServer();
    ++n;
  }
  return n;
}

// The game's configuration: BGM 1 in / 1 out, SE 8 in / 8 out, polyphony 1 and 48.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(StartDriver(config_), 0);
    ASSERT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_SUCCESS);
  }
  void TearDown() override { ShutDown(); }
  iop::SoundDriverConfig config_;
};

}  // namespace kdsound_test
