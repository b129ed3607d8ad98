// Harness: a helicopter boss package in a heap block of exactly its size, loaded as a model package
// at a difficulty taken from the input's last byte (0 to 7; 4 and above read as 3). When the
// difficulty chunks pass the check, every parameter word and every power row (and one past each
// end) is read; for both variants every think-table number around its range is looked up, and a
// table found must lie whole inside its chunk while a number outside the range or past the
// package's chunks finds none.
#include "fuzz.h"
#include "game/enemies/ec400.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game_fuzz.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_model_data.h"

namespace {
constexpr u32 kLargeHeap = 0x400000;
constexpr u32 kSmallHeap = 0x40000;
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u8 last = size ? data[size - 1] : 0;
  SetGameLevel(static_cast<u8>(last & 7));
  {
    TlMultiModelData package;
    if (CheckContainerHeapImage(image) && package.Load(image) == 1) {
      HeliPackage p;
      s64 sum = 0;
      if (p.Find(&package, nullptr)) {
        for (int w = -1; w <= HELI_PARAM_WORDS; ++w) sum += p.Int(w);
        for (int n = -1; n <= static_cast<int>(p.powerRows); ++n) sum += p.Power(n)->life;
      }
      for (int variant = 0; variant < 2; ++variant) {
        const int first = variant == 1 ? 17 : 16;
        for (int n = -2; n < 40; ++n) {
          const auto table = HeliThinkTableOf(&package, variant, n);
          if (!table) continue;
          FUZZ_CHECK(n >= 0 && first + n < package.GetExtDataNum());
          auto* chunk = static_cast<KdChunk*>(package.GetExtData(static_cast<s16>(first + n)));
          const auto* begin = reinterpret_cast<const u8*>(table);
          FUZZ_CHECK(begin >= chunk->Payload() && begin + sizeof(HeliThinkTable) <= chunk->Payload() + chunk->size);
          for (int r = 0; r < HELI_THINK_ROWS; ++r) {
            for (int c = 0; c < HELI_THINK_COLUMNS; ++c) sum += table[r][c];
          }
        }
      }
      (void)sum;
    }
  }
  FreeHeap(&image);
  return 0;
}
