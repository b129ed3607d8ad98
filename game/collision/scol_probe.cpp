// Probes of the map: the first floor, wall or effect ground a line crosses (on the shared
// temporary line), and the nearest floor or area below a point (the vertical point test).
#include "game/collision/col_check.h"
#include "game/collision/scol.h"

namespace {

f32 Dist2(const KdPoint& a, const KdPoint& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

ColLinkData* FirstOfKind(u32 kind, ColLinkData* line, SColGround* ground, int* kindOut) {
  ColLinkData* n = colLinkCheckKindLevel(kind, 0, line);
  if (n) {
    if (ground) _scolFillGround(ground, n);
    if (kindOut) *kindOut = static_cast<int>(kind);
  }
  // On a miss the link becomes null while the other fields keep their old values; kindOut is
  // written on a hit alone.
  if (ground) ground->link = n;
  return n;
}

// The nearest surface below the point among every hit of the search.
template <class First, class Next>
ColLinkData* NearestUnder(const KdPoint* point, SColGround* ground, First first, Next next) {
  if (!point || !ground) return nullptr;
  ground->found = 0;
  ColLinkData* best = nullptr;
  f32 bestDist = 0.0f;
  // The whole search is run, as the hits are not taken to come in order of height. From a point at
  // 10, floors at 2 and 7 give distances 8 and 3, so the one at 7 wins.
  for (ColLinkData* n = first(); n; n = next()) {
    const f32 d = point->y - collisionGetCheckIntersectionStatus()->hit[1];
    if (!best || d < bestDist) {
      best = n;
      bestDist = d;
      _scolFillGround(ground, n);
    }
  }
  ground->link = best;
  return best;
}

// The shared temporary line from the point along the vector.
ColLinkData* TmpLine(const KdPoint* point, const KdVector* vector) {
  // There is one temporary line, so a second call overwrites the line of the first, which has to
  // be used up before.
  colDataSetDirectLinePV(colDataGetTmpLine(), point, vector);
  return colLinkGetTmpLine();
}

using LineCheck = ColLinkData* (*)(const KdPoint*, ColLinkData*, SColGround*, int*);

// A line probe into the caller's ground, its found flag cleared first.
int ProbeLine(SColGround* ground, const KdVector* vector, const KdPoint* point, LineCheck check) {
  if (!ground) return 0;
  // Cleared before the other null checks, so that a rejected call does not leave an old hit
  // showing in ground.
  ground->found = 0;
  if (!vector || !point) return 0;
  int kind = 0;
  return check(point, TmpLine(point, vector), ground, &kind) ? 1 : 0;
}

}  // namespace

void _scolFillGround(SColGround* g, ColLinkData* link) {
  // Reads the shared result of the latest check, so it has to be called before another check runs.
  const ColIntersection* ci = collisionGetCheckIntersectionStatus();
  g->point.Set(ci->hit[0], ci->hit[1], ci->hit[2], 1.0f);
  g->normal.Set(ci->normal[0], ci->normal[1], ci->normal[2], 0.0f);
  g->found = 1;
  g->attribute = ci->attribute;
  g->link = link;
  // The matrices are borrowed from the object, not copied. Without an object they are null, and
  // scolAdjust then leaves the point where it is.
  g->matrix = ci->object ? ci->object->matrix.get() : nullptr;
  g->prevMatrix = ci->object ? ci->object->prev.get() : nullptr;
}

ColLinkData* scolCheckFirstFloor(const KdPoint*, ColLinkData* line, SColGround* ground, int* kind) {
  return FirstOfKind(COL_KIND_FLOOR, line, ground, kind);
}

ColLinkData* scolCheckFirstWall(const KdPoint*, ColLinkData* line, SColGround* ground, int* kind) {
  return FirstOfKind(COL_KIND_WALL, line, ground, kind);
}

// Searches floors and walls separately and keeps the one nearer to start. On equal distance, or
// without a start, the floor wins. ground is required because the floor's point is held there for
// the comparison, while the wall goes to a local record.
ColLinkData* scolCheckFirstFloorWall(const KdPoint* start, ColLinkData* line, SColGround* ground, int* kind) {
  if (!ground) return nullptr;
  ColLinkData* floor = FirstOfKind(COL_KIND_FLOOR, line, ground, kind);
  if (!floor) return FirstOfKind(COL_KIND_WALL, line, ground, kind);
  SColGround wall = _defState;
  int wallKind = 0;
  ColLinkData* w = FirstOfKind(COL_KIND_WALL, line, &wall, &wallKind);
  if (!w || !start || Dist2(ground->point, *start) <= Dist2(wall.point, *start)) {
    ground->link = floor;
    return floor;
  }
  *ground = wall;
  // Until here kind holds the floor's value from the first search.
  if (kind) *kind = wallKind;
  return w;
}

ColLinkData* scolCheckFirstEffectGround(ColLinkData* line, SColGround* ground) {
  ColLinkData* n = colLinkCheckKindLevel(COL_KIND_EFFECT_GROUND, 0, line);
  // Unlike the floor and wall checks, a miss leaves ground untouched, its link included.
  if (n && ground) _scolFillGround(ground, n);
  return n;
}

// Both outputs are optional and are written on a hit alone, so on 0 the caller's values are
// unchanged.
int scolGetPlane(KdPoint* pointOut, KdVector* normalOut, const KdVector* vector, const KdPoint* point) {
  if (!vector || !point) return 0;
  SColGround g = _defState;
  int kind = 0;
  if (!scolCheckFirstFloorWall(point, TmpLine(point, vector), &g, &kind)) return 0;
  if (pointOut) *pointOut = g.point;
  if (normalOut) *normalOut = g.normal;
  return 1;
}

int scolGetFloorWall(SColGround* ground, const KdVector* vector, const KdPoint* point) {
  return ProbeLine(ground, vector, point, scolCheckFirstFloorWall);
}

int scolGetWall(SColGround* ground, const KdVector* vector, const KdPoint* point) {
  return ProbeLine(ground, vector, point, scolCheckFirstWall);
}

ColLinkData* scolCheckUnder(const KdPoint* point, SColGround* ground, int* kind) {
  ColLinkData* n = NearestUnder(
      point, ground, [&] { return colLinkCheckKindLevelP_O(COL_KIND_FLOOR, 0, point); },
      [&] { return colLinkCheckKindLevelP_OContinue(COL_KIND_FLOOR, 0, point); });
  if (n && kind) *kind = COL_KIND_FLOOR;
  return n;
}

ColLinkData* scolCheckUnderFloor(const KdPoint* point, SColGround* ground) { return scolCheckUnder(point, ground, nullptr); }

ColLinkData* scolCheckUnderArea(const KdPoint* point, SColGround* ground) {
  return NearestUnder(
      point, ground, [&] { return colLinkCheckKindP_O(COL_KIND_AREA, point); },
      [&] { return colLinkCheckKindP_OContinue(COL_KIND_AREA, point); });
}

int scolGetUnder2(KdPoint* pointOut, const KdPoint* point, KdVector* normalOut, SColGround* ground) {
  if (!point || !ground) return 0;
  KdPoint from = *point;
  // Raised by half a unit so that a floor level with the point, or slightly above it, still lies
  // below the start: with the point at 10, a floor at 10.3 is under 10.5.
  from.y += 0.5f;
  if (!scolCheckUnder(&from, ground, nullptr)) return 0;
  if (pointOut) *pointOut = ground->point;
  if (normalOut) *normalOut = ground->normal;
  return 1;
}

int scolGetUnder(KdPoint* pointOut, const KdPoint* point, KdVector* normalOut) {
  SColGround g = _defState;
  return scolGetUnder2(pointOut, point, normalOut, &g);
}
