// Harness: the SE map "semap.bin" installed into the sound controller and looked up, or an enemy
// SE pack whose banks are registered one by one, downloaded to the sound driver stand-in and
// bound to their ports.
#include "fuzz.h"
#include "fuzz_sound.h"
#include "game/game_system.h"
#include "game/sound_cont.h"

namespace {
constexpr u32 kLargeHeap = 0x100000, kSmallHeap = 0x10000;
constexpr s16 kMostBanks = 8;

void Map(const fuzz::EeCopy& file) {
  SoundCont sc;
  s16 nf = -1, ns = -1, nr = -1;
  sc.InstallSEMapData(file.Data(), static_cast<u32>(file.Size()), &nf, &ns, &nr);
  FUZZ_CHECK(nf >= 0 && ns >= 0 && nr >= 0);
  if (!sc.IsInstalledSEMapData()) {
    // Refused or empty: the built-in tables answer (SE 20 sounds as 12: note 24).
    FUZZ_CHECK(sc.SEGetNoteNo(20) == 24);
    return;
  }
  for (s16 i = 0; i < nf; ++i) FUZZ_CHECK(sc.GetSEFileList()[i].name[SEMAP_NAME_SIZE - 1] == '\0');
  // What a request does: every number through the four look-ups.
  for (int se = -4; se < 600; ++se) {
    const s16 n = static_cast<s16>(se);
    sc.SEGetCommonNo(n);
    sc.SECheckSEStatus(n, SE_STATUS_LOOP);
    sc.SEGetMltID(n);
    sc.SEGetProgramNo(n);
    sc.SEGetNoteNo(n);
  }
}

void Pack(const fuzz::EeCopy& file, u8 banks) {
  fuzz::StartSound();
  SoundCont* sc = new SoundCont;
  gameSystem->_SetSoundCont(sc);
  // The stage loads a pack whole into a heap block.
  void* block = nullptr;
  if (file.Size() > 0 && GetHeap(&block, static_cast<u32>(file.Size()), 0) == HEAP_RESULT_DONE) {
    std::memcpy(block, file.Data(), file.Size());
    auto* pack = static_cast<ECSEPACKINFO*>(block);
    for (s16 i = 0; i < static_cast<s16>(banks % kMostBanks); ++i) EntryStagePackedTlt(pack, i);
    for (int i = 0; i < 64 && !KdSoundCheckCompleteTransfer(); ++i) KdSoundSysServer();
    sc->CheckTransferEnd();
    u32 voice = 0;
    sc->Request(0, 100, 0, 60, &voice, 0);
    KdSoundSysServer();
  }
  gameSystem->_SetSoundCont(nullptr);
  delete sc;
  if (block) FreeHeap(&block);
  fuzz::StopSound();
}
}  // namespace

void FuzzSetUp() {
  gameSystem = new GameSystem;
  gameSystem->_InitHeap(kLargeHeap, kSmallHeap);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  fuzz::EeCopy file(in.Rest(), in.Left());
  if (mode & 1) {
    Pack(file, static_cast<u8>(mode >> 1));
  } else {
    Map(file);
  }
  return 0;
}
