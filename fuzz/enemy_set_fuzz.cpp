// Harness: an enemy set file (".esp") from a heap block of exactly the input's size through
// CheckEnemySetImage. A refused file must be left as read. A passing one is made into the set
// table: every set record and placement must lie inside the image, every ordinary placement's
// enemy number inside the area enemy list, every switch placement's number a set index; each
// trigger is copied and tested against points inside and outside its box. Records the table
// writes into may share no byte with each other or with the offsets and the area list.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "fuzz.h"
#include "game/stage/enemy_set.h"
#include "game_fuzz.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_math.h"

namespace {
constexpr u32 kLargeHeap = 0x100000;
constexpr u32 kSmallHeap = 0x10000;

bool Inside(const void* p, u32 bytes, const u8* image, u32 size) {
  const auto* b = static_cast<const u8*>(p);
  return b >= image && b + bytes <= image + size;
}
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u32 n = static_cast<u32>(size);
  SetHeapImageSize(image, n);
  auto* chunk = static_cast<KdChunk*>(image);
  const auto* bytes = static_cast<const u8*>(image);
  if (!CheckEnemySetImage(chunk, n)) {
    FUZZ_CHECK(std::memcmp(image, data, size) == 0);
    FreeHeap(&image);
    return 0;
  }
  s16 count = 0, listCount = 0;
  AreaEcList* list = nullptr;
  EnesetData** table = CreateEnesetTable(&count, chunk, &listCount, &list);
  FUZZ_CHECK(count >= 0 && listCount >= 0);
  FUZZ_CHECK(Inside(list, 4u * static_cast<u32>(listCount), bytes, n));
  const u8* listEnd = reinterpret_cast<const u8*>(list) + 4u * static_cast<u32>(listCount);
  std::vector<std::pair<const u8*, const u8*>> spans;
  for (s16 i = 0; table && i < count; ++i) {
    EnesetData* set = table[i];
    FUZZ_CHECK(Inside(set, sizeof(EnesetData), bytes, n));
    FUZZ_CHECK(set->count >= 0);
    FUZZ_CHECK(Inside(set->Enemy(0), sizeof(EnemyData) * static_cast<u32>(set->count), bytes, n));
    const auto* from = reinterpret_cast<const u8*>(set);
    FUZZ_CHECK(from >= listEnd);
    spans.emplace_back(from, reinterpret_cast<const u8*>(set->Enemy(set->count)));
    for (s32 k = 0; k < set->count; ++k) {
      const EnemyData* e = set->Enemy(k);
      if (e->delay >= 0) {
        FUZZ_CHECK(e->number >= 0 && e->number < listCount);
        (void)GetAreaEcNo(list, static_cast<s16>(e->number));
      } else {
        FUZZ_CHECK(e->number >= 0 && e->number < count);
      }
    }
    EnesetCol col;
    GetEnesetCol(&col, set);
    const KdPoint corner{col.corner[0] + col.offset[0], col.corner[1] + col.offset[1] - 3.0f,
                         col.corner[2] + col.offset[2], 1.0f};
    const KdPoint far{1e30f, 1e30f, 1e30f, 1.0f};
    (void)CheckGenerateCol(&col, &corner, 0.0f);
    (void)CheckGenerateCol(&col, &far, 0.0f);
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) FUZZ_CHECK(spans[i].first >= spans[i - 1].second);
  if (table) FreeHeap(reinterpret_cast<void**>(&table));
  FreeHeap(&image);
  return 0;
}
