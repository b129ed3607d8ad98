// Camera adjustment: before the game camera commits its offset from the target it is pulled in
// along the view line where walls stand between, slid along floors, ceilings and walls
// otherwise, raised when pulled close to the target, and its 2-unit sphere pushed out of bodies.
// Stages with camera walls use them in place of the ordinary walls.
#include <cmath>

#include "game/collision/col_check.h"
#include "game/collision/col_mv.h"
#include "game/collision/scol.h"
#include "game/objects/object_math.h"

namespace {

constexpr f32 kZeroLength = 1e-5f;
constexpr f32 kAxis = 2.0f;          // length of the camera frame's axes
constexpr f32 kGatherFactor = 0.75f;
constexpr f32 kCeilingShare = 0.9f;  // of the room above the target the raise may take
constexpr f32 kSphereRadius = 2.0f;

f32 LenXZ(const KdVector& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

KdVector Vec(f32 x, f32 y, f32 z) { return {x, y, z, 0.0f}; }
KdVector Diff(const KdPoint& a, const KdPoint& b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
KdPoint At(const KdPoint& p, const KdVector& v) { return {p.x + v.x, p.y + v.y, p.z + v.z, 1.0f}; }

// The camera's axes: the rotation whose forward axis follows v, applied to the unit axes x 2.
struct Frame {
  KdVector x2, y2, z2;
  void Build(const KdVector& v) {
    KdRotation r;
    VectorToRotation(&r, &v);
    const KdVector ax = Vec(kAxis, 0, 0), ay = Vec(0, kAxis, 0), az = Vec(0, 0, kAxis);
    MatrixApplyVector(&x2, &r, &ax);
    MatrixApplyVector(&y2, &r, &ay);
    MatrixApplyVector(&z2, &r, &az);
  }
};

bool IsWall(const ColLinkData* link) { return link->kind == COL_KIND_WALL || link->kind == COL_KIND_CAMERA_WALL; }

// The foot of the contact point on the view line from o along v.
KdPoint FootOnView(const SColGround& g, const KdPoint& o, const KdVector& v) {
  const KdCollisionLine line{o.x, o.y, o.z, v.x, v.y, v.z};
  KdPoint f;
  collisionCalcIntersectionP_L(&f, &g.point, &line);
  f.w = 1.0f;
  return f;
}

KdPoint OntoPlane(const KdPoint& p, const SColGround& g) { return _scolOntoPlane(&p, &g); }

ColLinkData* Probe(SColGround* g, const KdPoint& o, const KdVector& v) {
  *g = _defState;
  return _scolCheckNearL_Stack(g, &o, &v);
}

}  // namespace

f32 _scolJackupVector(KdVector* v, f32 nearDistance, f32 lift, f32 base) {
  const f32 h = LenXZ(*v);
  if (h < nearDistance) {
    const f32 y = base + lift * (nearDistance - h) / nearDistance;
    if (y > v->y) v->y = y;
  }
  return h;
}

int scolAdjustCamera(KdPoint* cameraOut, const KdVector* offset, const KdPoint* target, const SColCameraParam* param) {
  ColStackList* list = _scolGetGrdStack();
  list->ClrEntry();
  const KdPoint t = {target->x, target->y, target->z, 1.0f};
  KdVector v = Vec(offset->x, offset->y, offset->z);
  KdPoint o = t;
  const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const f32 nearD = param->nearDistance, lift = param->lift, base = param->baseHeight;
  f32 r = 0.0f;
  bool pulled = false, slid = false;

  if (LenXZ(v) > kZeroLength) {
    // Candidates: floors, the camera walls (or else the walls), ceilings.
    const KdCollisionSphere s{At(t, v * 0.5f), kGatherFactor * (kAxis + len)};
    colLinkCheckStackKindLevel(COL_KIND_FLOOR, 0, &s, list);
    const u32 walls = colLinkCheckExistenceKindData(COL_KIND_CAMERA_WALL) ? COL_KIND_CAMERA_WALL : COL_KIND_WALL;
    colLinkCheckStackKindLevel(walls, 0, &s, list);
    colLinkCheckStackKindLevel(COL_KIND_CEILING, 0, &s, list);

    Frame f;
    f.Build(v);
    SColGround g;
    // Lower probe: a wall pulls the camera in or lifts the probe origin; ground below lifts it.
    const KdVector lower = v + f.z2 - f.y2;
    if (ColLinkData* link = Probe(&g, o, lower)) {
      if (IsWall(link)) {
        KdVector w = Diff(FootOnView(g, o, v), o) - f.z2;
        _scolJackupVector(&w, nearD, lift, base);
        if (w.y <= 0.0f) {
          v = w;
          pulled = true;
        } else {
          r = w.y / 2.0f;
          SColGround up;
          if (v.y > 0.0f && Probe(&up, o, Vec(0.0f, v.y, 0.0f))) {
            r = std::fmin(r, kCeilingShare * (up.point.y - o.y));
          }
          v.y -= r;
          o.y += r;
          if (len > kZeroLength) {
            const KdVector ext = Vec(kAxis * v.x / len, 0.0f, kAxis * v.z / len);
            const KdVector second = Vec(v.x + ext.x, v.y - kAxis, v.z + ext.z);
            SColGround g2;
            if (ColLinkData* l2 = Probe(&g2, o, second)) {
              if (IsWall(l2)) {
                v = Diff(FootOnView(g2, o, v), o) - ext;
                _scolJackupVector(&v, nearD, lift, base - r);
                pulled = true;
              } else {
                const KdPoint e = At(o, second);
                v.y += OntoPlane(e, g2).y - e.y;
                slid = true;
              }
            }
          }
        }
      } else {
        const KdPoint e = At(o, lower);
        v.y += OntoPlane(e, g).y - e.y;
        slid = true;
      }
    }

    // Upper probe.
    if (len > kZeroLength) f.Build(v);
    const KdVector upper = v + f.z2 + f.y2;
    if (ColLinkData* link = Probe(&g, o, upper)) {
      if (IsWall(link)) {
        v = Diff(FootOnView(g, o, v), o) - f.z2;
        _scolJackupVector(&v, nearD, lift, base - r);
      } else {
        const KdPoint e = At(o, upper);
        const KdVector d = Diff(OntoPlane(e, g), e);
        if (d.x * f.z2.x + d.z * f.z2.z >= 0.0f) {
          v += d;
        } else {
          v = Diff(FootOnView(g, o, v), o) - f.z2;
        }
      }
      pulled = true;
    }

    // Side probes, one to each side.
    for (f32 side : {1.0f, -1.0f}) {
      const KdVector probe = v + f.z2 + f.x2 * side;
      if (!Probe(&g, o, probe)) continue;
      if (pulled || param->pulled) {
        v = Diff(FootOnView(g, o, v), o) - f.z2;
      } else {
        const KdPoint e = At(o, probe);
        v += Diff(OntoPlane(e, g), e);
      }
      slid = true;
      if (_scolJackupVector(&v, nearD, lift, base - r) > kZeroLength) f.Build(v);
    }

    // Centre probe.
    if (Probe(&g, o, v + f.z2)) {
      v = Diff(g.point, o) - f.z2;
      slid = true;
    }
  }

  // Bodies: the camera sphere pushed out of each body it meets, the target the reference.
  v.y += r;
  ColLinkData* sphere = colLinkGetTmpSphere();
  KdPoint at = At(t, v);
  colDataSetDirectSpherePR(sphere->data, &at, kSphereRadius);
  for (ColLinkData* hit = colLinkCheckKind(COL_KIND_BODY, sphere); hit;
       hit = colLinkCheckKindContinue(COL_KIND_BODY, sphere)) {
    KdVector push;
    colmvNearOut(&push, collisionGetHitCentralData(), collisionGetHitFollower(), &t);
    v += push;
    at = At(t, v);
    colDataSetDirectSpherePR(sphere->data, &at, kSphereRadius);
    slid = true;
  }
  *cameraOut = At(t, v);
  return pulled || slid ? 1 : 0;
}
