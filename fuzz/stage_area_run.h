// Shared by the area harnesses: an area's two files, the arrangement and the model package, each
// in a heap block of exactly its size (the first four bytes give the arrangement's length), handed
// to the area task over images: checked, linked into the map list, its elements turned into
// objects with their collision. The camera then walks over every element's position (sight and
// collision pass from the floor under it, the multi-object's pass state), `frames` runs once a
// loaded area is walked, and the area is deleted: it must leave the map list and, after two
// flushes, the collision world empty.
#pragma once
#include <cstring>

#include "fuzz.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/stage/stage_area.h"
#include "game_fuzz.h"
#include "tl/tl_task.h"

namespace fuzz {

// The camera at an element: sight and collision pass from the floor under it.
inline void StandAt(const MapElement& e) {
  const KdPoint at{e.position[0], e.position[1] + 1.0f, e.position[2], 1.0f};
  scolSetUnderSight(&at);
  stgAreaSetFloorSight(&at, 1);
  stgAreaSetObjectSight(&at, 1);
  stageMapSetSight(e.Key());
  stageMapSetCollision(e.Key());
}

// `frames` is given the loaded area's map; it may be null.
inline void RunStageArea(const uint8_t* data, size_t size, TlTaskSystem* tasks, TlTask* root,
                         void (*frames)(const MapArrange& map)) {
  if (size < 4) return;
  u32 length;
  std::memcpy(&length, data, 4);
  const size_t rest = size - 4;
  length = static_cast<u32>(length % (rest + 1));
  void* arrange = HeapCopy(data + 4, length);
  void* package = HeapCopy(data + 4 + length, rest - length);
  scolInitSystem();
  _StageMapRoot.Init();
  _CurrentArea = nullptr;

  auto* area = new CStageArea(root, arrange, package);
  FUZZ_CHECK(area->GetStatus() == 1);
  if (area->GetPhase() == AREA_PHASE_COMPLETE) {
    FUZZ_CHECK(_StageMapRoot.Count() == 1 && stgAreaGetCurrent() == area);
    MapArrange* map = stageMapSearchArea(area->GetAreaNo());
    FUZZ_CHECK(map != nullptr && map->package.get() == area->GetPackage());
    for (u32 i = 0; i < map->count; ++i) {
      const MapElement& e = map->Elements()[i];
      FUZZ_CHECK(e.globalId == area->GetAreaNo());
      StandAt(e);
      tasks->ExecMain();
    }
    if (frames) frames(*map);
  } else {
    FUZZ_CHECK(_StageMapRoot.Count() == 0 && area->GetChild() == nullptr);
  }
  delete area;
  FUZZ_CHECK(_StageMapRoot.Count() == 0 && stgAreaGetCurrent() == nullptr);
  scolSystemMain();
  scolSystemMain();
  FUZZ_CHECK(colLinkGetLinkCount() == 0);
  scolEndSystem();
}

}  // namespace fuzz
