// Harness: an area's two files, the arrangement and the model package, each in a heap block of
// exactly its size (the first four bytes give the arrangement's length), handed to the area task
// over images: checked, linked into the map list, its elements turned into objects with their
// collision. The camera then walks over every element's position (sight and collision pass from
// the floor under it, the multi-object's pass state), and the area is deleted: it must leave the
// map list and, after two flushes, the collision world empty.
#include <cstring>

#include "fuzz.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/stage/stage_area.h"
#include "game_fuzz.h"
#include "tl/tl_task.h"

namespace {
constexpr u32 kLargeHeap = 0x400000;
constexpr u32 kSmallHeap = 0x40000;
TlTaskSystem* g_tasks = nullptr;
TlTask* g_root = nullptr;
}  // namespace

void FuzzSetUp() {
  fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap);
  g_tasks = new TlTaskSystem;
  g_root = new TlTask(g_tasks);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  u32 length;
  std::memcpy(&length, data, 4);
  const size_t rest = size - 4;
  length = static_cast<u32>(length % (rest + 1));
  void* arrange = fuzz::HeapCopy(data + 4, length);
  void* package = fuzz::HeapCopy(data + 4 + length, rest - length);
  scolInitSystem();
  _StageMapRoot.Init();
  _CurrentArea = nullptr;

  auto* area = new CStageArea(g_root, arrange, package);
  FUZZ_CHECK(area->GetStatus() == 1);
  if (area->GetPhase() == AREA_PHASE_COMPLETE) {
    FUZZ_CHECK(_StageMapRoot.Count() == 1 && stgAreaGetCurrent() == area);
    MapArrange* map = stageMapSearchArea(area->GetAreaNo());
    FUZZ_CHECK(map != nullptr && map->package.get() == area->GetPackage());
    for (u32 i = 0; i < map->count; ++i) {
      const MapElement& e = map->Elements()[i];
      FUZZ_CHECK(e.globalId == area->GetAreaNo());
      const KdPoint at{e.position[0], e.position[1] + 1.0f, e.position[2], 1.0f};
      scolSetUnderSight(&at);
      stgAreaSetFloorSight(&at, 1);
      stgAreaSetObjectSight(&at, 1);
      stageMapSetSight(e.Key());
      stageMapSetCollision(e.Key());
      g_tasks->ExecMain();
    }
  } else {
    FUZZ_CHECK(_StageMapRoot.Count() == 0 && area->GetChild() == nullptr);
  }
  delete area;
  FUZZ_CHECK(_StageMapRoot.Count() == 0 && stgAreaGetCurrent() == nullptr);
  scolSystemMain();
  scolSystemMain();
  FUZZ_CHECK(colLinkGetLinkCount() == 0);
  scolEndSystem();
  return 0;
}
