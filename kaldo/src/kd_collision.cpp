// System-library collision routines: shapes are packed into the graphics library's three-float
// records and handed to its primitives; lines and planes already have the packed layout.
#include "kaldo/kd_collision.h"

#include "quova/qvCollision.h"

// Adapts the collision calls to the graphics library, which does the geometry for all but the
// point-to-point distance. Spheres, capsules, boxes and points are copied into local packed
// records, while lines and planes are passed through by cast, which this size check guards.
// Closest points travel back through Out. Inputs are dereferenced unchecked and must not be null;
// only the closest-point outputs may be.
static_assert(sizeof(KdCollisionLine) == sizeof(QVS_POINT_VECTOR));

namespace {

QVS_POINT3 Pack(const KdPoint& p) { return {p.x, p.y, p.z}; }
QVS_POINT3 Pack(const KdVector& v) { return {v.x, v.y, v.z}; }
QVS_SPHERE Pack(const KdCollisionSphere& s) { return {Pack(s.c), s.r}; }
QVS_CAPSULE Pack(const KdCollisionCapsule& c) { return {Pack(c.c1), Pack(c.c2), c.r}; }
QVS_PARAHEXA Pack(const KdCollisionParahexa& b) { return {Pack(b.p), {Pack(b.v[0]), Pack(b.v[1]), Pack(b.v[2])}}; }

// No copy is made here, so the primitive reads the caller's own line or plane.
const QVS_POINT_VECTOR* Line(const KdCollisionLine* l) { return reinterpret_cast<const QVS_POINT_VECTOR*>(l); }

// An output point for a primitive: starts as the caller's x, y, z so that a point the primitive
// leaves alone comes back unchanged.
struct Out {
  KdPoint* dst;
  QVS_POINT3 p;
  explicit Out(KdPoint* d) : dst(d), p(d ? Pack(*d) : QVS_POINT3{}) {}
  // A null destination is passed on as null, so the primitive sees that the caller wants no point.
  QVS_POINT3* Ptr() { return dst ? &p : nullptr; }
  ~Out() {
    // The write-back happens on scope exit, after the primitive has filled p, which lets the
    // callers return its result directly.
    if (dst) dst->SetXYZ(p.x, p.y, p.z);
  }
};

}  // namespace

int KdCollisionCheckSS(KdCollisionSphere* sp1, KdCollisionSphere* sp2) {
  const QVS_SPHERE a = Pack(*sp1), b = Pack(*sp2);
  return qvCollisionCheckSS(&a, &b);
}

int KdCollisionCheckCC(KdCollisionCapsule* cp1, KdCollisionCapsule* cp2) {
  const QVS_CAPSULE a = Pack(*cp1), b = Pack(*cp2);
  return qvCollisionCheckCC(&a, &b);
}

int KdCollisionCheckSC(KdCollisionSphere* sp, KdCollisionCapsule* cp) {
  const QVS_SPHERE s = Pack(*sp);
  const QVS_CAPSULE c = Pack(*cp);
  return qvCollisionCheckSC(&s, &c);
}

int KdCollisionCheckB2B2(KdCollisionParahexa* ca, KdCollisionParahexa* cb) {
  const QVS_PARAHEXA a = Pack(*ca), b = Pack(*cb);
  return qvCollisionCheckB2B2(&a, &b);
}

int KdCollisionCheckB2C(KdCollisionParahexa* cubo, KdCollisionCapsule* cp) {
  const QVS_PARAHEXA b = Pack(*cubo);
  const QVS_CAPSULE c = Pack(*cp);
  return qvCollisionCheckB2C(&b, &c);
}

int KdCollisionCheckB2S(KdCollisionParahexa* cubo, KdCollisionSphere* sp) {
  const QVS_PARAHEXA b = Pack(*cubo);
  const QVS_SPHERE s = Pack(*sp);
  return qvCollisionCheckB2S(&b, &s);
}

int KdCollisionIsParalellPL2PL(KdCollisionLine* pl1, KdCollisionLine* pl2) {
  return qvIsParalellPL2PL(Line(pl1), Line(pl2));
}

f32 KdCollisionDistanceP2L(KdPoint* p, KdCollisionLine* l, KdPoint* cp) {
  const QVS_POINT3 q = Pack(*p);
  Out out(cp);
  return qvDistanceP2L(&q, Line(l), out.Ptr());
}

f32 KdCollisionDistanceP2PL(KdPoint* p, KdCollisionLine* pl, KdPoint* cp) {
  const QVS_POINT3 q = Pack(*p);
  Out out(cp);
  return qvDistanceP2PL(&q, Line(pl), out.Ptr());
}

f32 KdCollisionDistanceL2L(KdCollisionLine* l1, KdCollisionLine* l2, KdPoint* cp1, KdPoint* cp2) {
  // Destruction runs in reverse order, so cp2 is written before cp1; if both name the same point,
  // it ends up with the first line's result.
  Out o1(cp1), o2(cp2);
  return qvDistanceL2L(Line(l1), Line(l2), o1.Ptr(), o2.Ptr());
}

void KdCollisionGetPlaneNormal2(KdVector* v, KdPoint* p0, KdPoint* p1, KdPoint* p2) {
  // All three corners are copied before v is written, so the result cannot disturb the inputs.
  const QVS_POINT3 a = Pack(*p0), b = Pack(*p1), c = Pack(*p2);
  QVS_POINT3 n;
  qvGetPlaneNormal2(&a, &b, &c, &n);
  v->SetXYZ(n.x, n.y, n.z);
}

f32 KdCollisionDistanceP2P(KdPoint* p1, KdPoint* p2) {
  // Squaring drops the signs, so the order of the points does not matter: (1,2,3) and (4,6,3) give
  // -3, -4, 0, then 9 + 16 = 25 and a distance of 5.
  const f32 dx = p1->x - p2->x, dy = p1->y - p2->y, dz = p1->z - p2->z;
  return qvSqrt(dx * dx + dy * dy + dz * dz);
}
