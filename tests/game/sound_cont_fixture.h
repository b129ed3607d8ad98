// The sound controller over the real sound client and the sound-driver stand-in: a GameSystem
// whose controller takes effect banks built here, and frames run as the game loop runs them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../kaldo/kd_sound_fixture.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/sound_builder.h"
#include "tl/tl_task.h"

namespace soundtest {

inline constexpr u32 kSoundHeap = 0x10000;

inline fixture::ByteVec Pattern(u32 n, u32 seed) {
  fixture::ByteVec v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 5 + seed);
  return v;
}

// An effect bank file: program header and wave body.
inline fixture::EeImage* MakeSeBank(u32 seed) {
  return new fixture::EeImage(fixture::TltFile({Pattern(64, seed), Pattern(256, seed + 1), {}}), 64);
}

class SoundController : public kdsound_test::SoundTest {
 protected:
  void SetUp() override {
    kdsound_test::SoundTest::SetUp();
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(kSoundHeap, kSoundHeap / 4);
    sc_ = new SoundCont;
    gameSystem->_SetSoundCont(sc_);
  }
  void TearDown() override {
    for (fixture::EeImage* f : files_) delete f;
    files_.clear();
    gameSystem->_SetSoundCont(nullptr);
    delete sc_;
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    kdsound_test::SoundTest::TearDown();
  }
  // Registers an effect bank under the id and binds it once its transfer finished.
  void Register(u32 id) {
    files_.push_back(MakeSeBank(id * 3 + 1));
    TltInfo info{TLT_KIND_SE, id, {}};
    ASSERT_EQ(EntrySoundTlt(reinterpret_cast<KdChunk*>(files_.back()->Data()), &info, 0), 1);
  }
  void BindAll() {
    kdsound_test::RunUntilTransferred();
    ASSERT_EQ(CheckSoundTransferEnd(), 1);
  }
  // One frame as the loop runs it: spool emptied, tasks, server, then the controller's service.
  void Frame(const std::function<void()>& tasks = {}) {
    InitSESpoolReqCmd();
    if (tasks) tasks();
    KdSoundSysServer();
    gameSystem->SoundControlService();
  }
  std::vector<iop::SoundCommandRecord> Starts(size_t from) {
    std::vector<iop::SoundCommandRecord> v;
    for (const auto& r : kdsound_test::CommandsSince(from))
      if (r.code == KD_SOUND_CMD_SE_START) v.push_back(r);
    return v;
  }
  SoundCont* sc_ = nullptr;
  std::vector<fixture::EeImage*> files_;
};

}  // namespace soundtest
