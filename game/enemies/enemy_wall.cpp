// The wall-clinging enemies' search for a sticky wall, the wall facing from a normal and the target
// measured in the wall's plane.
#include "game/enemies/enemy_wall.h"

#include <cmath>

#include "game/collision/scol.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/etc_util.h"
#include "game/objects/object_math.h"

namespace {

// Eight probes at 45 degrees cover the full circle.
constexpr int kDirections = 8;
constexpr f32 kDegreeToAngle = 182.04445f;
constexpr int kQuarterTurn = 16384;
constexpr int kHalfTurn = 32768;
// Below this the line counts as running along the plane.
constexpr f32 kParallel = 1.0e-6f;

f32 Dot(const KdVector& a, const KdVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

KdVector AsVector(const KdPoint& p) { return KdVector{p.x, p.y, p.z, 0.0f}; }

}  // namespace

// The result is not wrapped: an arctangent of 16384 gives -49152, so code that needs a half-turn
// range has to wrap it.
int EnemyWallFacing(const KdVector* normal) { return -KdArcTan2(normal->z, normal->x) - kHalfTurn; }

// Turns the probe around the vertical axis in fixed steps and takes the first sticky wall it
// meets, which need not be the nearest. Position and root change only on success, and position
// only when snap is set.
WallFitResult EnemyFitNearWallAround(KdPoint* position, KdRotation* root, const KdVector* probe, int snap,
                                     const char* notStickyFormat, const char* noneFormat) {
  bool wall = false;
  for (int k = 0; k < kDirections; ++k) {
    // Steps beyond a half turn come out negative: 225 degrees is about 40960 and wraps to about
    // -24576.
    const int yaw = EnemyWrapAngle(static_cast<int>(kDegreeToAngle * static_cast<f32>(45 * k)));
    const KdRotation turn{0, yaw, 0};
    KdVector ray;
    MatrixApplyVector(&ray, &turn, probe);
    SColGround hit;
    hit.Init();
    if (!scolGetWall(&hit, &ray, position)) continue;
    wall = true;
    // A wall that does not hold is remembered for the result, but the sweep goes on, since a later
    // direction may still find a sticky one.
    if (!(hit.attribute & WALL_STICK_FLAG)) continue;
    if (snap) {
      position->x = hit.point.x;
      position->y = hit.point.y;
      position->z = hit.point.z;
    }
    // For these enemies the wall's facing is kept in the x component of root; EnemyMeasureOnWall
    // reads it back from there.
    root->x = EnemyWallFacing(&hit.normal);
    return WALL_FIT_STUCK;
  }
  EtcLogPrint(wall ? notStickyFormat : noneFormat, static_cast<double>(position->x),
              static_cast<double>(position->y), static_cast<double>(position->z));
  return wall ? WALL_FIT_NOT_STICKY : WALL_FIT_NONE;
}

int EnemyWallIntersect(const KdVector* linePoint, const KdVector* lineDirection, const KdVector* planePoint,
                       const KdVector* planeNormal, KdVector* out) {
  // A nearly parallel line would divide by a tiny number and put the point extremely far away. The
  // dot product is not normalised, so the threshold assumes vectors of about unit length.
  if (std::fabs(Dot(*lineDirection, *planeNormal)) < kParallel) return 0;
  KdVector p = *linePoint, d = *lineDirection, q = *planePoint, n = *planeNormal;
  return IntersectLinePlane(&p, &d, &q, &n, out);
}

void EnemyMeasureOnWall(const KdPoint* target, const KdPoint* from, const KdPoint* planePoint, const KdRotation* root,
                        int (*wrap)(int), WallTargetMeasure* out) {
  // The y component of root is left out of the wall's axes; it matters only for the half turn in
  // the elevation below.
  KdRotation w{root->x, 0, root->z};
  const KdVector targetV = AsVector(*target);
  const KdVector planeV = AsVector(*planePoint);
  // Seen in the frame turned so that the wall's facing lines up with a fixed axis.
  const KdRotation v{0, -kQuarterTurn - root->x, 0};
  KdVector fromTurned;
  const KdVector fromV = AsVector(*from);
  MatrixApplyVector(&fromTurned, &v, &fromV);

  KdVector up{0.0f, 1.0f, 0.0f, 0.0f};
  KdVector u;
  epMatrixApplyVectorZXY(&u, &w, &up);
  KdVector q1;
  // The line runs along the same axis that serves as the plane's normal, so q1 is the foot of the
  // perpendicular from the target, and the height is its length without a sign.
  if (EnemyWallIntersect(&targetV, &u, &planeV, &u, &q1)) {
    out->height = std::sqrt((targetV.x - q1.x) * (targetV.x - q1.x) + (targetV.y - q1.y) * (targetV.y - q1.y) +
                            (targetV.z - q1.z) * (targetV.z - q1.z));
    KdVector t;
    MatrixApplyVector(&t, &v, &q1);
    // Both points were turned by the same rotation, so the distance equals the unturned one, while
    // the angle is read in the turned frame.
    const KdVector d{t.x - fromTurned.x, t.y - fromTurned.y, t.z - fromTurned.z, 0.0f};
    out->distance = std::sqrt(Dot(d, d));
    out->heading = wrap(KdArcTan2(d.x, d.y) + kQuarterTurn);
  }

  KdVector side{1.0f, 0.0f, 0.0f, 0.0f};
  KdVector s;
  epMatrixApplyVectorZXY(&s, &w, &side);
  KdVector q2;
  if (EnemyWallIntersect(&targetV, &s, &planeV, &s, &q2)) {
    KdVector t;
    MatrixApplyVector(&t, &v, &q2);
    const KdVector d2{t.x - fromTurned.x, t.y - fromTurned.y, t.z - fromTurned.z, 0.0f};
    int e = KdArcTan2(d2.z, d2.x);
    // With the y component strictly within a quarter turn either way, a half turn is taken off:
    // 20000 becomes -12768. The caller's wrap then brings the angle into its range.
    if (root->y >= -(kQuarterTurn - 1) && root->y <= kQuarterTurn - 1) e -= kHalfTurn;
    out->elevation = wrap(e);
  }
}
