// Sight and collision pass of the loaded maps, chosen from the floor element under the camera, and
// the current area that follows the camera over floors and area boxes of other areas.
#include "game/collision/scol.h"
#include "game/stage/stage_area.h"

namespace {

// Calls `mark` for every element a sight or collision-pass list names: values up to 65535 are
// indexes into the list's own arrangement, others keys of elements of another loaded area.
template <typename Mark>
int ForListedElements(MapArrange* own, const Parameters* list, Mark mark) {
  // An element may have no list at all, and that counts as zero marks, the same as an empty list.
  if (!list) return 0;
  int marked = 0;
  // No key can match this start value, because a key shifted right by 16 is at most 0xFFFF. The
  // first foreign key therefore does its area lookup.
  u32 lastArea = 0xFFFFFFFFu;
  MapArrange* other = nullptr;
  for (u32 i = 0; i < list->count; ++i) {
    const u32 v = list->Values()[i];
    MapElement* e = nullptr;
    if (v <= 0xFFFF) {
      // An index past the end of the arrangement is skipped and not counted.
      if (v < own->count) e = &own->Elements()[v];
    } else {
      // The area is looked up only when it differs from the previous foreign key's, so keys
      // grouped by area cost one search per group. The key 0x08420003 means element 3 of area
      // 0x0842.
      if ((v >> 16) != lastArea) {
        lastArea = v >> 16;
        other = stageMapSearchArea(lastArea);
      }
      e = mapArrSearchElement(other, static_cast<u16>(v));
    }
    if (e) {
      mark(e);
      ++marked;
    }
  }
  return marked;
}

// Hands back the arrangement as well as the element, because the small values in the element's
// lists are indexes into that same arrangement.
MapElement* KeyElement(u32 key, MapArrange** arrange) {
  *arrange = stageMapSearchArea(key >> 16);
  return mapArrSearchElement(*arrange, static_cast<u16>(key));
}

// The area of a key becomes current when it is loaded.
void FollowArea(u32 key) {
  // When the area is not loaded, the current area stays as it was instead of becoming null.
  if (stageMapSearchManageTask(key >> 16)) stgAreaSetCurrent(key >> 16);
}

bool SameXYZ(const KdPoint& a, const KdPoint* b) { return a.x == b->x && a.y == b->y && a.z == b->z; }

// The link of the surface of `kind` under (x, y + 0.5, z).
ColLinkData* Under(const KdPoint* point, bool area) {
  // The probe starts half a unit above the point, so a surface at the point's own height still
  // lies beneath it.
  const KdPoint p{point->x, point->y + 0.5f, point->z, 1.0f};
  SColGround ground;
  ground.Init();
  return area ? scolCheckUnderArea(&p, &ground) : scolCheckUnderFloor(&p, &ground);
}

}  // namespace

// Sight is cleared before the key is resolved, so an unknown key leaves every element out of sight
// and returns 0. Otherwise the result is the number of list entries marked.
int stageMapSetSight(u32 key) {
  _StageMapRoot.AndStatusAll(~MAP_STATUS_IN_SIGHT);
  MapArrange* arrange = nullptr;
  MapElement* e = KeyElement(key, &arrange);
  if (!e) return 0;
  return ForListedElements(arrange, e->sight, [](MapElement* t) { t->OrStatus(MAP_STATUS_IN_SIGHT); });
}

void stageMapClrSight() { _StageMapRoot.AndStatusAll(~MAP_STATUS_IN_SIGHT); }

// Works the opposite way to sight: everything becomes passable first, then the listed elements
// lose the flag. An element without a pass list therefore leaves the whole map passable.
void stageMapSetCollision(u32 key) {
  _StageMapRoot.OrStatusAll(MAP_STATUS_PASSABLE);
  MapArrange* arrange = nullptr;
  MapElement* e = KeyElement(key, &arrange);
  if (e) ForListedElements(arrange, e->pass, [](MapElement* t) { t->AndStatus(~MAP_STATUS_PASSABLE); });
}

void stgAreaSetCurrent(u32 id) {
  CStageArea* a = stageMapSearchManageTask(id);
  // Only an area that is newly becoming current has its sight state reset; choosing the current
  // one again keeps its stored ids and points.
  if (a && a != _CurrentArea) a->ResetSight();
  _CurrentArea = a;
}

CStageArea* stgAreaGetCurrent() { return _CurrentArea; }

int stgAreaGetCurrentNo(u8* stage, u8* area) {
  const u32 id = _CurrentArea ? _CurrentArea->GetAreaNo() : 0;
  // The id holds the stage from bit 11 up, the area in the five bits above bit 5, and six low bits
  // that are not returned here. For 4289 this gives stage 2 and area 3.
  if (stage) *stage = static_cast<u8>(id >> 11);
  if (area) *area = static_cast<u8>((id >> 6) & 31);
  return _CurrentArea ? 1 : 0;
}

int stgAreaSetFloorSight(const KdPoint* point, int force) {
  if (!point) return 0;
  if (!force && _CurrentArea && SameXYZ(_CurrentArea->_floorSightPoint, point)) return 0;
  int answer = 0;
  bool set = false;
  u32 key = 0;
  if (ColLinkData* link = Under(point, false)) {
    key = link->ownerWord;
    // The area is followed before the comparison below, so the key is checked against the floor id
    // of the area that is now current.
    if (_CurrentArea) FollowArea(key);
    if (!force && _CurrentArea && key == _CurrentArea->_floorSightId) {
      _CurrentArea->_floorSightPoint = *point;
      return 0;
    }
    if (force) {
      answer = stageMapSetSight(key);
      set = true;
    } else {
      MapArrange* arrange = nullptr;
      MapElement* e = KeyElement(key, &arrange);
      const bool sight = e && e->sight && e->sight->count > 0;
      if (sight) answer = stageMapSetSight(key);
      // An empty or absent list changes nothing, so the earlier sight or collision pass stays in
      // force across such floors.
      if (e && e->pass && e->pass->count > 0) stageMapSetCollision(key);
      set = sight;
    }
  } else if (force) {
    stageMapClrSight();
    set = true;
  }
  // The key and point are remembered only when sight was set or cleared. Over a floor with no
  // sight list, even an unchanged point is looked up again on the next call.
  if (set && _CurrentArea) {
    _CurrentArea->_floorSightId = key;
    _CurrentArea->_floorSightPoint = *point;
  }
  return answer;
}

int stgAreaSetObjectSight(const KdPoint* point, int force) {
  if (!point) return 0;
  if (!force && _CurrentArea && SameXYZ(_CurrentArea->_objectSightPoint, point)) return 0;
  if (ColLinkData* link = Under(point, true)) {
    const u32 key = link->ownerWord;
    FollowArea(key);
    if (_CurrentArea) {
      _CurrentArea->_objectSightId = key;
      _CurrentArea->_objectSightPoint = *point;
    }
    return 1;
  }
  // Without `force`, a miss keeps the last area box id and point.
  if (force && _CurrentArea) {
    _CurrentArea->_objectSightId = 0;
    _CurrentArea->_objectSightPoint = *point;
  }
  return 0;
}

u32 stgAreaGetIdFloorSight() { return _CurrentArea ? _CurrentArea->_floorSightId : 0; }

u32 stgAreaGetIdObjectSight() { return _CurrentArea ? _CurrentArea->_objectSightId : 0; }

int stgAreaGetAreaIdObjectDraw(u32* key, const KdPoint* point) {
  ColLinkData* link = point ? Under(point, true) : nullptr;
  if (key) *key = link ? link->ownerWord : 0;
  return link ? 1 : 0;
}
