// Harness: the HUD texture pack in a heap block of the input's size through SeparateTextureData.
// Either every slot is null or the eight slots point, in order, at chunks whose header and body
// lie inside the pack; the pack stays unchanged.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "game/frontend/hud_texture_pack.h"
#include "game/game_system.h"
#include "game_fuzz.h"

namespace {
constexpr u32 kLargeHeap = 0x200000;
constexpr u32 kSmallHeap = 0x40000;

u32 Word(const u8* p) {
  u32 w;
  std::memcpy(&w, p, 4);
  return w;
}
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u8* lo = static_cast<const u8*>(image);
  const u64 block = GetHeapImageSize(image);
  SeparateTextureData(image);
  void* const slots[] = {buff_ashvel, buff_suuji, buff_moji, buff_homura, buff_tama, buff_boss, buff_hpfire, buff_hpbase};
  int set = 0;
  const u8* last = lo;
  for (void* s : slots) {
    if (!s) continue;
    ++set;
    const u8* p = static_cast<const u8*>(s);
    FUZZ_CHECK(p > last || (p == last && set == 1));
    FUZZ_CHECK(p >= lo && static_cast<u64>(p - lo) + 16 <= block);
    FUZZ_CHECK(static_cast<u64>(p - lo) + Word(p + 8) + Word(p + 4) <= block);
    last = p;
  }
  FUZZ_CHECK(set == 0 || set == 8);
  FUZZ_CHECK(std::memcmp(image, data, size) == 0);
  SeparateTextureData(nullptr);
  FreeHeap(&image);
  return 0;
}
