// Harness: an arrangement file (".est") in a heap block of exactly its size, checked, linked by
// its POF0 list and walked: every element's lists, parameters and names are read and searched in
// the action table. A refused file must be left as it was read; a linked one must keep every list
// inside the "MAPA" body.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_action.h"
#include "game_fuzz.h"

namespace {
constexpr u32 kLargeHeap = 0x200000;
constexpr u32 kSmallHeap = 0x40000;
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  if (mapArrCheckImage(image, static_cast<u32>(size))) {
    void* end = mapArrFixAddress(image);
    if (!end) {
      FUZZ_CHECK(std::memcmp(image, data, size) == 0);
    } else {
      auto* mapa = static_cast<KdChunk*>(image);
      MapArrange* a = mapArrCnkToMapArrange(image);
      FUZZ_CHECK(a != nullptr);
      const u8* lo = mapa->Payload();
      const u8* hi = lo + mapa->size;
      mapArrResetGlobalId(a);
      for (u32 i = 0; i < a->count; ++i) {
        MapElement& e = a->Elements()[i];
        FUZZ_CHECK(reinterpret_cast<u8*>(&e + 1) <= hi);
        for (Parameters* p : {e.sight.get(), e.pass.get(), e.models.get(), e.motions.get(), e.etc.get(),
                              e.params.get()}) {
          if (!p) continue;
          FUZZ_CHECK(reinterpret_cast<const u8*>(p) >= lo && reinterpret_cast<const u8*>(p->Values() + p->count) <= hi);
          u32 sum = 0;
          for (u32 k = 0; k <= p->count; ++k) sum += p->GetData(k);
          (void)sum;
        }
        actTblSearchAction(e.nameLength, e.name);
        FUZZ_CHECK(mapArrSearchElement(a, e.id) != nullptr);
        const VdModel* model = nullptr;
        FUZZ_CHECK(a->GetTextureModel(&model, &e, 0) == nullptr && model == nullptr);
      }
      FUZZ_CHECK(mapArrFixAddress(image) == nullptr);
      FUZZ_CHECK(mapArrCnvPof0(image) == end);
    }
  }
  FreeHeap(&image);
  return 0;
}
