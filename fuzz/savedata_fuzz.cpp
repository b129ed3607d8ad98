// Harness: the system data block as read back from a memory card. A file of any other size is no
// save; a 1024-byte one is checked, and a block whose only faults are ones the repair mends
// replaces the game's repaired (as the load job does), then is applied and read through every
// indexed accessor. A failing block repaired field by field must come out sound, and a sound
// block must pass the repair unchanged.
#include <cstring>

#include "fuzz.h"
#include "game_fuzz.h"
#include "game/game_access.h"
#include "game/game_system.h"

namespace {
constexpr u32 kLargeHeap = 0x10000;
constexpr u32 kSmallHeap = 0x1000;
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != SYSDATA_SIZE) return 0;
  SystemData block;
  std::memcpy(&block, data, sizeof block);
  const u32 failed = CheckSystemDataSound(block);
  SystemData repaired = block;
  FUZZ_CHECK(RepairSystemData(repaired) == failed);
  FUZZ_CHECK(CheckSystemDataSound(repaired) == 0);
  if (failed == 0) FUZZ_CHECK(std::memcmp(&repaired, &block, sizeof block) == 0);
  if (CheckSystemDataBroken(block) != 0) return 0;

  std::memcpy(GetPointerToGameSys(), &repaired, sizeof repaired);
  ApplyAutoLoadedData();
  FUZZ_CHECK(CheckSystemDataSound(*GetPointerToGameSys()) == 0);
  for (u8 action = 0; action < SYSDATA_KEY_NUM; ++action) FUZZ_CHECK(GetConfigBtn(action) < SYSDATA_BUTTON_NUM);
  for (u8 level = 0; level < SYSDATA_LEVEL_NUM; ++level) FUZZ_CHECK(CheckClearBlock(level) < SYSDATA_BLOCK_NUM);
  for (s16 b = 0; b < SYSDATA_BLOCK_NUM; ++b) {
    const AreaRecord* area = GetPointerToAreaRecord(b);
    FUZZ_CHECK(area != nullptr && area->rank < 4 && area->min < 60 && area->sec < 60 && area->frac < 100);
    const CrntBlockRecord* crnt = GetPointerToSaveCrntBlock(b);
    FUZZ_CHECK(crnt != nullptr && crnt->item <= SYSDATA_CRNT_ITEMS_MAX && crnt->rank < 4 && crnt->level < 4);
  }
  FUZZ_CHECK(GetSecretItemNum() <= SYSDATA_SECRET_NUM);
  FUZZ_CHECK(GetLanguage() < SYSDATA_LANGUAGE_NUM);
  SetupContinueParam();
  FUZZ_CHECK(GetPlayingPCNo() < SYSDATA_PC_NUM);
  return 0;
}
