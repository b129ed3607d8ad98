// What the wall-clinging enemies share: the search for a sticky wall around a point, the facing of
// a wall from its normal, and the measurement of a target in the plane of the wall an enemy lies on.
#pragma once
#include "kaldo/kd_math.h"

// Bit of a triangle's attribute word marking a wall an enemy may cling to.
inline constexpr u32 WALL_STICK_FLAG = 0x8000;
// Wall-frame z of a clinging enemy: a quarter turn, fixed.
inline constexpr s32 WALL_ROOT_Z = 16384;

// Outcome of a search around a point.
enum WallFitResult : int {
  WALL_FIT_STUCK = 0,       // a sticky wall was found and taken
  WALL_FIT_NOT_STICKY = 1,  // walls were met, none of them sticky
  WALL_FIT_NONE = 2,        // no wall at all
};

// The facing of a wall from its normal: -atan2(n.z, n.x) - 32768, not yet wrapped.
int EnemyWallFacing(const KdVector* normal);

// The ray `probe` turned by yaw 45 k degrees (k = 0 to 7) from `position`: the first wall hit with
// the stick flag gives `root->x` its facing (unwrapped) and, with `snap`, moves `position` onto the
// hit point. Without one nothing changes and the log takes `notStickyFormat` (some wall was met) or
// `noneFormat`, each with the position's three coordinates.
WallFitResult EnemyFitNearWallAround(KdPoint* position, KdRotation* root, const KdVector* probe, int snap,
                                     const char* notStickyFormat, const char* noneFormat);

// The point where the line meets the plane: 1, or 0 (out untouched) when the line runs along the
// plane (its direction's dot product with the normal within a small tolerance of 0), where the
// division would blow up.
int EnemyWallIntersect(const KdVector* linePoint, const KdVector* lineDirection, const KdVector* planePoint,
                       const KdVector* planeNormal, KdVector* out);

// A target measured on a wall.
struct WallTargetMeasure {
  f32 distance = 0.0f;  // from the measuring point to the target's foot, in the wall's plane
  s32 heading = 0;      // the heading on the wall that points at the target
  s32 elevation = 0;    // the target's angle off the body's plane
  f32 height = 0.0f;    // the target's distance from the wall's plane
};

// The target `target` seen from `from` on the wall of the root rotation `root` (x the wall facing,
// y the heading on the wall, z the fixed quarter turn), with the wall's plane through
// `planePoint`. Angles pass through `wrap`. A projection that cannot be made (see
// EnemyWallIntersect) leaves its values of `out` as they were.
void EnemyMeasureOnWall(const KdPoint* target, const KdPoint* from, const KdPoint* planePoint, const KdRotation* root,
                        int (*wrap)(int), WallTargetMeasure* out);
