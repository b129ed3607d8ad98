// Push-out of one collision shape from another: sphere, capsule and box pairs, the vector forms
// that bend the push towards a preferred direction, and the box face a push ran along.
#include "game/collision/col_mv.h"

#include <algorithm>
#include <cmath>

#include "game/collision/col_check.h"

// Computes the translation that separates a moving shape from another, always as a vector to add
// to the mover. The public entries zero the push, choose a routine by the two record types, and
// read the world-space shapes out of the records. Pairs solved with the roles swapped are negated
// afterwards. Sphere and capsule pairs reduce to two points and a wanted distance, while box pairs
// pick a face, edge or corner through the two tables here, which rely on the corner numbering of
// colmvBoxCorner. Nothing is kept between calls; a non-zero result from the vector entry means
// that a box face was used and the status was filled.
const ColMvFace kColMvBoxFaces[6] = {
    {1, 2, -1, {0, 1, 2, 3}}, {1, 1, -1, {0, 1, 5, 4}}, {1, 0, 1, {1, 5, 6, 2}},
    {7, 1, 1, {3, 2, 6, 7}},  {7, 0, -1, {0, 4, 7, 3}}, {7, 2, 1, {4, 5, 6, 7}},
};

// For each corner, the three faces that meet there, as indices into kColMvBoxFaces. Corner 6
// appears in the corner lists of faces 2, 3 and 5, so its row is {2, 3, 5}. The tables must be
// changed together.
const u8 kColMvCornerFaces[8][3] = {{0, 1, 4}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4},
                                    {1, 4, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}};

namespace {

constexpr f32 kZeroLength = 1e-5f;
// Added to the sum of the radii so that the shapes end slightly apart, not just touching: spheres
// of radius 1 and 2 end with centres 3.1 apart. Pairs with a capsule use the smaller gap below,
// and box pairs add none.
constexpr f32 kSphereClearance = 0.1f;
constexpr f32 kCapsuleClearance = 0.01f;
// Stands for "the foot is outside this face" in the capsule against box search; real distances
// have to stay below it to be considered.
constexpr f32 kNoFace = 65536.0f;

template <class A, class B>
f32 Dot(const A& a, const B& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class A, class B>
KdVector Sub(const A& a, const B& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
KdVector Scale(const KdVector& v, f32 f) { return {v.x * f, v.y * f, v.z * f, 0.0f}; }
KdVector AddV(const KdVector& a, const KdVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
f32 Len(const KdVector& v) { return std::sqrt(Dot(v, v)); }
KdPoint At(const KdPoint& p, const KdVector& v) { return {p.x + v.x, p.y + v.y, p.z + v.z, 1.0f}; }
// A zero vector comes back unchanged, which avoids a division by zero; callers that need a real
// direction must test for it themselves.
KdVector Unit(const KdVector& v) {
  const f32 l = Len(v);
  return l > 0.0f ? Scale(v, 1.0f / l) : v;
}
void Zero(KdVector* push) { push->Set(0.0f, 0.0f, 0.0f, 0.0f); }
// The push that moves `from` to `to`.
void PushTo(KdVector* push, const KdPoint& to, const KdPoint& from) { *push = Sub(to, from); }
KdCollisionLine LineThrough(const KdPoint& p, const KdVector& v) { return {p.x, p.y, p.z, v.x, v.y, v.z}; }

// Foot of p on the infinite line through p0 along v.
KdPoint FootOnLine(const KdPoint& p, const KdPoint& p0, const KdVector& v, f32* distance = nullptr) {
  KdCollisionLine l = LineThrough(p0, v);
  KdPoint q = p, foot{0.0f, 0.0f, 0.0f, 1.0f};
  const f32 d = KdCollisionDistanceP2L(&q, &l, &foot);
  if (distance) *distance = d;
  return foot;
}

// Centre a moved to `dist` from b along a - b (bent towards the direction in the vector forms).
// Coincident centres without a usable direction give no push.
void Separate(KdVector* push, const KdPoint& a, const KdPoint& b, f32 dist, const KdVector* direction) {
  // With a unit direction, adding it at the length of d gives the bisector of the two: d = (2,0,0)
  // and direction (0,1,0) give (2,2,0), a push at 45 degrees. A zero direction leaves d as it was.
  KdVector d = Sub(a, b);
  if (direction) {
    const KdVector bent = AddV(d, Scale(*direction, Len(d)));
    if (Len(bent) >= kZeroLength) {
      // The sum vanishes when d is opposite to a unit direction or when the centres coincide. The
      // direction alone then decides, provided it has a usable length.
      d = bent;
    } else if (Len(*direction) >= kZeroLength) {
      d = *direction;
    }
  }
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
    Zero(push);
    return;
  }
  // The target is measured from b, so the result is exact whatever the current distance: an
  // overlapping a moves away, and an a farther off than dist would be drawn in. Callers should
  // already know that the shapes touch.
  PushTo(push, At(b, Scale(Unit(d), dist)), a);
}

// Foot of c on the capsule's axis, brought to the nearer end when it falls outside.
KdPoint AxisFoot(const KdPoint& c, const KdCollisionCapsule& cap) {
  KdPoint f = FootOnLine(c, cap.c2, Sub(cap.c1, cap.c2));
  if (!_colmvIsInP2P(&f, &cap.c1, &cap.c2)) {
    // The foot lies on the axis line but past an end, so the capsule's round cap is what the
    // sphere meets. Squared distances are enough for the comparison, and a tie takes c1.
    f = Dot(Sub(f, cap.c1), Sub(f, cap.c1)) <= Dot(Sub(f, cap.c2), Sub(f, cap.c2)) ? cap.c1 : cap.c2;
  }
  f.w = 1.0f;
  return f;
}

// Treats the capsule as a sphere centred at the axis point nearest to a, which reduces the pair to
// the two-centre case. The push moves the sphere; callers that want to move the capsule negate it.
void SfC(KdVector* push, const KdCollisionSphere* a, const KdCollisionCapsule* b, const KdVector* direction) {
  const KdPoint f = AxisFoot(a->c, *b);
  Separate(push, a->c, f, a->r + b->r + kCapsuleClearance, direction);
}

// An end of one capsule that lies within R of the other's axis, its foot between the ends.
struct EndHold {
  bool holds;
  f32 distance;
  KdPoint foot;
};
// Both conditions matter: the distance is to the infinite line, so an end can be near that line
// and still be past the other capsule's ends.
EndHold HoldOn(const KdPoint& end, const KdCollisionCapsule& axis, f32 r) {
  EndHold h;
  h.foot = FootOnLine(end, axis.c2, Sub(axis.c1, axis.c2), &h.distance);
  h.foot.w = 1.0f;
  h.holds = h.distance <= r && _colmvIsInP2P(&h.foot, &axis.c1, &axis.c2);
  return h;
}

// Tries the contacts from the most specific to the most general: an end of A against B's axis, an
// end of B against A's axis, end against end in the vector form, and last the two axis lines. The
// first that applies decides the push, so the order is part of the result.
void CfC(KdVector* push, const KdCollisionCapsule* a, const KdCollisionCapsule* b, const KdVector* direction) {
  const f32 r = a->r + b->r;
  const f32 dist = r + kCapsuleClearance;
  const EndHold a1 = HoldOn(a->c1, *b, r), a2 = HoldOn(a->c2, *b, r);
  if (a1.holds || a2.holds) {
    // When both ends hold, the one closer to the axis is used, and a tie goes to c1.
    const bool first = a1.holds && (!a2.holds || a1.distance <= a2.distance);
    Separate(push, first ? a->c1 : a->c2, first ? a1.foot : a2.foot, dist, direction);
    return;
  }
  const EndHold b1 = HoldOn(b->c1, *a, r), b2 = HoldOn(b->c2, *a, r);
  if (b1.holds || b2.holds) {
    const bool first = b1.holds && (!b2.holds || b1.distance <= b2.distance);
    // The arguments swap sides here: the foot lies on A and the end on B, and the first point is
    // the one that moves, so the push still applies to A.
    Separate(push, first ? b1.foot : b2.foot, first ? b->c1 : b->c2, dist, direction);
    return;
  }
  if (direction) {
    // Both of B's ends beyond one end of A: that end is separated from the nearer of them.
    const KdPoint* ends[2] = {&a->c1, &a->c2};
    for (int i = 0; i < 2; ++i) {
      const KdPoint& e = *ends[i];
      // Points from the other end outwards through e, so being in front of this plane means lying
      // past that end of A.
      const KdVector n = Sub(e, *ends[1 - i]);
      if (collisionFrontP_PL(&b->c1, &e, &n) && collisionFrontP_PL(&b->c2, &e, &n)) {
        const KdVector d1 = Sub(e, b->c1), d2 = Sub(e, b->c2);
        Separate(push, e, Dot(d1, d1) <= Dot(d2, d2) ? b->c1 : b->c2, dist, direction);
        return;
      }
    }
  }
  KdCollisionLine la = LineThrough(a->c1, Sub(a->c2, a->c1));
  KdCollisionLine lb = LineThrough(b->c1, Sub(b->c2, b->c1));
  KdPoint pa{0.0f, 0.0f, 0.0f, 1.0f}, pb{0.0f, 0.0f, 0.0f, 1.0f};
  KdCollisionDistanceL2L(&la, &lb, &pa, &pb);
  // Taking the foot of pa on B's axis line makes the separating direction perpendicular to B's
  // axis before any bending.
  const KdPoint q = FootOnLine(pa, b->c1, Sub(b->c2, b->c1));
  Separate(push, pa, q, dist, direction);
}

// One face of a box as a plane.
struct Face {
  KdPoint point;
  KdVector normal;  // unit, outward
};
// The normal comes from the box's edge vector, not from the corners. Faces that contain the edge's
// far side have sign 1: the corners of face 2 (1, 5, 6, 2) all include edge 0, so its normal is
// +v[0], while face 4 opposite uses -v[0].
Face FaceOf(const KdCollisionParahexa& box, int f) {
  const ColMvFace& d = kColMvBoxFaces[f];
  Face face;
  colmvBoxCorner(&face.point, &box, d.corner);
  face.normal = Scale(Unit(box.v[d.axis]), static_cast<f32>(d.sign));
  return face;
}

KdVector SumDirection(const KdVector* normals, int n) {
  KdVector s{0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < n; ++i) s = AddV(s, normals[i]);
  return Unit(s);
}

// Centre c moved out to r beyond the edge line through K along `along`; `out` chooses whether
// the direction runs from the edge to c (c outside) or from c to the edge (c inside).
void EdgePush(KdVector* push, const KdPoint& c, f32 r, const KdPoint& k, const KdVector& along,
              const KdVector& n0, const KdVector& n1, bool outside) {
  const KdPoint e = FootOnLine(c, k, along);
  KdVector dir = outside ? Sub(c, e) : Sub(e, c);
  // A centre exactly on the edge gives no direction, so the push leaves midway between the two
  // faces that share it.
  if (Dot(dir, dir) == 0.0f) {
    const KdVector ns[2] = {n0, n1};
    dir = SumDirection(ns, 2);
  } else {
    dir = Unit(dir);
  }
  PushTo(push, At(e, Scale(dir, r)), c);
}

// The corner counterpart of EdgePush, with the sum of all three face normals as the fallback. From
// inside, the centre passes through the corner: 0.5 short of it with r = 2, the push is 2.5 long.
void CornerPush(KdVector* push, const KdPoint& c, f32 r, const KdPoint& k, const KdVector* normals, bool outside) {
  KdVector dir = outside ? Sub(c, k) : Sub(k, c);
  dir = Dot(dir, dir) == 0.0f ? SumDirection(normals, 3) : Unit(dir);
  PushTo(push, At(k, Scale(dir, r)), c);
}

// Serves centres on either side of the plane because the target is measured from the foot. With r
// = 2, a centre 0.5 in front moves 1.5 along n, and one 0.5 behind moves 2.5. There is no contact
// test, so a centre farther out than r would be pulled towards the face. The result 1 tells
// callers that a face was used.
int FacePush(KdVector* push, const KdPoint& c, f32 r, const KdPoint& foot, const KdVector& n, ColMvStatus* status) {
  PushTo(push, At(foot, Scale(n, r)), c);
  if (status) {
    status->point = foot;
    status->point.w = 1.0f;
    status->normal = n;
  }
  return 1;
}

int NearestCorner(const KdPoint& c, const KdCollisionParahexa& box, KdPoint* corner) {
  int best = 0;
  f32 bestD = 0.0f;
  for (int k = 0; k < 8; ++k) {
    KdPoint p;
    colmvBoxCorner(&p, &box, k);
    const KdVector d = Sub(p, c);
    const f32 d2 = Dot(d, d);
    // The test for k == 0 makes sure the corner is written at least once; among equal distances
    // the lowest index is kept.
    if (k == 0 || d2 < bestD) {
      best = k;
      bestD = d2;
      *corner = p;
    }
  }
  return best;
}

// These three cast without checking, so the record's type must have been tested first. They return
// references to the record's own world shape, not copies.
KdCollisionSphere& SphereOf(ColData* r) { return static_cast<ColDataSphere*>(colDataPrim(r))->world; }
KdCollisionCapsule& CapsuleOf(ColData* r) { return static_cast<ColDataCapsule*>(colDataPrim(r))->world; }
KdCollisionParahexa& BoxOf(ColData* r) { return static_cast<ColDataBox*>(colDataPrim(r))->world; }

// A push a box function reported also names the box record.
int Report(int result, ColData* box, ColMvStatus* status) {
  if (result && status) {
    status->flags = box->flags;
    status->matrix = box->matrix;
    status->prevMatrix = box->prev;
  }
  return result;
}

// Turns a push computed for the other shape into one for the mover: moving one shape by p
// separates the pair just as moving the other by -p does.
void Negate(KdVector* push) {
  push->x = -push->x;
  push->y = -push->y;
  push->z = -push->z;
}

// The corners must run counter-clockwise in the (u, v) plane, because a negative cross product on
// one edge rejects the point. Points on an edge count as inside.
bool Quad2D(f32 u, f32 v, const int* idx, const KdPoint* vx, f32 KdPoint::*au, f32 KdPoint::*av) {
  for (int i = 0; i < 4; ++i) {
    const KdPoint& a = vx[idx[i]];
    const KdPoint& b = vx[idx[(i + 1) & 3]];
    const f32 cross = (b.*au - a.*au) * (v - a.*av) - (b.*av - a.*av) * (u - a.*au);
    if (cross < 0.0f) return false;
  }
  return true;
}

}  // namespace

// Corners 0 to 3 go round one face and 4 to 7 round the opposite one in the same order, so k is
// not itself the edge mask. Corner 2 has mask 3, giving p + v[0] + v[1]; corner 3 has mask 2,
// giving p + v[1].
void colmvBoxCorner(KdPoint* out, const KdCollisionParahexa* box, int k) {
  static constexpr u8 kEdges[8] = {0, 1, 3, 2, 4, 5, 7, 6};  // bit i: edge i added
  KdPoint p = box->p;
  for (int i = 0; i < 3; ++i) {
    if (kEdges[k] & (1 << i)) p = At(p, box->v[i]);
  }
  p.w = 1.0f;
  *out = p;
}

// Meant for an x already on the line through a and b. On each axis the two differences must have
// opposite signs or include a zero: between 0 and 4, x = 1 gives -1 * 3 = -3 and passes, x = 5
// gives -5 * -1 = 5 and fails.
int _colmvIsInP2P(const KdPoint* x, const KdPoint* a, const KdPoint* b) {
  return (a->x - x->x) * (b->x - x->x) <= 0.0f && (a->y - x->y) * (b->y - x->y) <= 0.0f &&
         (a->z - x->z) * (b->z - x->z) <= 0.0f;
}

// Each edge gives a plane through its first corner, facing the next corner. Opposite edges run in
// opposite directions, so together the four planes bound a rectangle, provided the corners are
// passed in order around it. Distance from the rectangle's own plane is not tested.
int _colmvInSquare(const KdPoint* p, const KdPoint* a, const KdPoint* b, const KdPoint* c, const KdPoint* d) {
  const KdPoint* q[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    const KdVector n = Sub(*q[(i + 1) & 3], *q[i]);
    if (!collisionFrontP_PL(p, q[i], &n)) return 0;
  }
  return 1;
}

int _colmvCheckInP_SqXY(f32 x, f32 y, const int* indices, const KdPoint* vertices) {
  return Quad2D(x, y, indices, vertices, &KdPoint::x, &KdPoint::y) ? 1 : 0;
}

int _colmvCheckInP_SqYZ(f32 y, f32 z, const int* indices, const KdPoint* vertices) {
  return Quad2D(y, z, indices, vertices, &KdPoint::y, &KdPoint::z) ? 1 : 0;
}

// Leaves the four highest corners first and the four lowest after them, each group in the order
// low x high z, low x low z, high x low z, high x high z. For an upright box, corner i then stands
// above corner i + 4. The side table and the vertical edges in _colmvPushOutCfB depend on this
// order.
void _colmvSortVertexBox(KdPoint corners[8]) {
  std::stable_sort(corners, corners + 8, [](const KdPoint& a, const KdPoint& b) { return a.y > b.y; });
  for (int g = 0; g < 8; g += 4) {
    std::stable_sort(corners + g, corners + g + 4, [](const KdPoint& a, const KdPoint& b) { return a.x < b.x; });
    if (corners[g].z < corners[g + 1].z) std::swap(corners[g], corners[g + 1]);
    if (corners[g + 2].z > corners[g + 3].z) std::swap(corners[g + 2], corners[g + 3]);
  }
}

void _colmvPushOutSfS(KdVector* push, const KdCollisionSphere* a, const KdCollisionSphere* b) {
  Separate(push, a->c, b->c, a->r + b->r + kSphereClearance, nullptr);
}

void _colmvNearVOutSfS(KdVector* push, const KdCollisionSphere* a, const KdCollisionSphere* b, const KdVector* direction) {
  Separate(push, a->c, b->c, a->r + b->r + kSphereClearance, direction);
}

void _colmvPushOutSfC(KdVector* push, const KdCollisionSphere* a, const KdCollisionCapsule* b) { SfC(push, a, b, nullptr); }

void _colmvNearVOutSfC(KdVector* push, const KdCollisionSphere* a, const KdCollisionCapsule* b,
                       const KdVector* direction) {
  SfC(push, a, b, direction);
}

void _colmvPushOutCfC(KdVector* push, const KdCollisionCapsule* a, const KdCollisionCapsule* b) { CfC(push, a, b, nullptr); }

void _colmvNearVOutCfC(KdVector* push, const KdCollisionCapsule* a, const KdCollisionCapsule* b,
                       const KdVector* direction) {
  CfC(push, a, b, direction);
}

// Looks only at the three faces of the nearest corner and counts how many have the centre in
// front: one gives a face push, two an edge, three the corner, none means the centre is inside.
// For a box from 0 to 10 on each axis, a centre at (12, 7, 7) with r = 3 is in front of +x only
// and is pushed by (1, 0, 0). Returns 1 for a face push, the one case that writes status, and 0
// otherwise.
int _colmvPushOutSfB(KdVector* push, const KdCollisionSphere* a, const KdCollisionParahexa* b, ColMvStatus* status) {
  const KdPoint& c = a->c;
  const f32 r = a->r;
  KdPoint k;
  const int corner = NearestCorner(c, *b, &k);
  Face faces[3];
  f32 dist[3];
  KdPoint foot[3];
  bool front[3];
  int fronts = 0;
  for (int i = 0; i < 3; ++i) {
    faces[i] = FaceOf(*b, kColMvCornerFaces[corner][i]);
    // The signed distance, positive on the outer side, so stepping back by -s along the unit
    // normal reaches the plane from either side.
    const f32 s = Dot(Sub(c, faces[i].point), faces[i].normal);
    dist[i] = std::fabs(s);
    foot[i] = At(c, Scale(faces[i].normal, -s));
    front[i] = collisionFrontP_PL(&c, &faces[i].point, &faces[i].normal) != 0;
    fronts += front[i] ? 1 : 0;
  }
  const KdVector normals[3] = {faces[0].normal, faces[1].normal, faces[2].normal};
  if (fronts == 1) {
    const int i = front[0] ? 0 : front[1] ? 1 : 2;
    return FacePush(push, c, r, foot[i], faces[i].normal, status);
  }
  if (fronts == 2) {
    const int third = !front[0] ? 0 : !front[1] ? 1 : 2;
    const int i = (third + 1) % 3, j = (third + 2) % 3;
    // The edge shared by the two front faces runs along the box edge that gives the third face its
    // normal, so that normal serves as the line's direction.
    EdgePush(push, c, r, k, faces[third].normal, normals[i], normals[j], true);
    return 0;
  }
  if (fronts == 3) {
    CornerPush(push, c, r, k, normals, true);
    return 0;
  }
  // Inside: over the corner when the three faces are as near, over an edge when two are and the
  // third is clearly farther, else out through the nearest face.
  f32 rd[3];
  // Equality is tested on the values from KdRoundOff, while the nearest-face choice below uses the
  // unrounded distances.
  for (int i = 0; i < 3; ++i) rd[i] = KdRoundOff(dist[i]);
  if (rd[0] == rd[1] && rd[1] == rd[2]) {
    CornerPush(push, c, r, k, normals, false);
    return 0;
  }
  for (int third = 0; third < 3; ++third) {
    const int i = (third + 1) % 3, j = (third + 2) % 3;
    // Squared form of "the third is at least the square root of 2 times the others". Distances 1,
    // 1 and 1.5 pass, as 2.25 >= 2, and go over the edge; 1, 1 and 1.2 do not, as 1.44 < 2, and
    // leave through the nearest face.
    if (rd[i] == rd[j] && rd[third] * rd[third] >= 2.0f * rd[i] * rd[i]) {
      EdgePush(push, c, r, k, faces[third].normal, normals[i], normals[j], false);
      return 0;
    }
  }
  int nearest = 0;
  for (int i = 1; i < 3; ++i) {
    if (dist[i] < dist[nearest]) nearest = i;
  }
  return FacePush(push, c, r, foot[nearest], faces[nearest].normal, status);
}

// Brings the sphere back to the reference's side of the box instead of out of whichever face is
// nearest, which matters when the centre has gone deep or through. Returns 3 for such a push;
// without a reference or a suitable face it gives the result of _colmvPushOutSfB.
int _colmvNearOutSfB(KdVector* push, const KdCollisionSphere* a, const KdCollisionParahexa* b, const KdPoint* reference) {
  const KdPoint& c = a->c;
  if (reference) {
    KdPoint k;
    const int corner = NearestCorner(*reference, *b, &k);
    const KdVector toward = Sub(c, *reference);
    for (int i = 0; i < 3; ++i) {
      const int f = kColMvCornerFaces[corner][i];
      const Face face = FaceOf(*b, f);
      const f32 along = Dot(toward, face.normal);
      // Skips faces that the path from the reference does not head into and keeps the division
      // below away from zero. Written as a negation, it also skips a NaN.
      if (!(along < -1e-6f)) continue;
      const f32 t = Dot(Sub(face.point, *reference), face.normal) / along;
      const KdPoint x = At(*reference, Scale(toward, t));
      KdPoint q[4];
      for (int n = 0; n < 4; ++n) colmvBoxCorner(&q[n], b, kColMvBoxFaces[f].corners[n]);
      if (!_colmvInSquare(&x, &q[0], &q[1], &q[2], &q[3])) continue;
      const f32 s = Dot(Sub(*reference, face.point), face.normal);
      const KdPoint foot = At(*reference, Scale(face.normal, -s));
      const KdVector back = Sub(*reference, foot);
      const f32 l = Len(back);
      if (l > a->r) {
        // The sphere lands over the reference's own foot on the face, not over the point where the
        // path crosses it. With the face at x = 10, the reference at x = 20 and r = 2, the centre
        // ends at x = 12 with the reference's y and z.
        PushTo(push, At(foot, Scale(back, a->r / l)), c);
        return 3;
      }
      break;
    }
  }
  return _colmvPushOutSfB(push, a, b, nullptr);
}

// Tests the two end spheres first and reuses the sphere solution for them. Only when neither
// touches does it look at the second end against the sides and vertical edges, a path that returns
// 0 and leaves status alone.
int _colmvPushOutCfB(KdVector* push, const KdCollisionCapsule* a, const KdCollisionParahexa* b, ColMvStatus* status) {
  KdCollisionParahexa box = *b;
  KdCollisionSphere s1{a->c1, a->r}, s2{a->c2, a->r};
  const bool t1 = KdCollisionCheckB2S(&box, &s1) != 0;
  const bool t2 = KdCollisionCheckB2S(&box, &s2) != 0;
  if (t1 || t2) {
    if (t1 && t2) {
      KdVector p1, p2;
      ColMvStatus st1{}, st2{};
      const int r1 = _colmvPushOutSfB(&p1, &s1, b, &st1);
      const int r2 = _colmvPushOutSfB(&p2, &s2, b, &st2);
      // The longer push is kept whole; the two are not added. Each end has its own status so that
      // only the chosen end's contact reaches the caller, and only if that end was pushed through
      // a face.
      const bool first = Dot(p1, p1) >= Dot(p2, p2);
      *push = first ? p1 : p2;
      if (status && (first ? r1 : r2)) {
        status->point = first ? st1.point : st2.point;
        status->normal = first ? st1.normal : st2.normal;
      }
      return first ? r1 : r2;
    }
    return _colmvPushOutSfB(push, t1 ? &s1 : &s2, b, status);
  }
  // Neither end touches: the second end against the four side faces, then the vertical edges.
  KdPoint v[8];
  KdPoint centre{0.0f, 0.0f, 0.0f, 1.0f};
  for (int k = 0; k < 8; ++k) {
    colmvBoxCorner(&v[k], b, k);
    centre = At(centre, Scale(v[k], 0.125f));
  }
  _colmvSortVertexBox(v);
  // Sides in sorted corner numbers: low x, low z, high x, high z. Even entries are therefore
  // tested in YZ and odd ones in XY, and each row is wound counter-clockwise in its own test
  // plane, as Quad2D requires.
  static constexpr int kSides[4][4] = {{1, 0, 4, 5}, {2, 1, 5, 6}, {7, 6, 2, 3}, {4, 7, 3, 0}};
  const KdPoint& c2 = a->c2;
  f32 best = kNoFace;
  KdPoint bestFoot{};
  KdVector bestNormal{};
  for (int f = 0; f < 4; ++f) {
    const int* q = kSides[f];
    KdPoint p0 = v[q[0]], p1 = v[q[1]], p2 = v[q[2]];
    KdVector n;
    KdCollisionGetPlaneNormal2(&n, &p0, &p1, &p2);
    n = Unit(n);
    // The corner order fixes the winding only up to the box's handedness: face outwards.
    if (Dot(Sub(p0, centre), n) < 0.0f) n = Scale(n, -1.0f);
    const f32 s = Dot(Sub(c2, p0), n);
    const KdPoint foot = At(c2, Scale(n, -s));
    const bool inside = (f & 1) == 0 ? _colmvCheckInP_SqYZ(foot.y, foot.z, q, v) : _colmvCheckInP_SqXY(foot.x, foot.y, q, v);
    const f32 d = inside ? std::fabs(s) : kNoFace;
    if (d < best) {
      best = d;
      bestFoot = foot;
      bestNormal = n;
    }
  }
  // Some side has the foot within it, so the edges are not consulted, even if that side is too far
  // away to need a push.
  if (best < kNoFace) {
    if (best < a->r) {
      PushTo(push, At(bestFoot, Scale(bestNormal, a->r)), c2);
    } else {
      Zero(push);
    }
    return 0;
  }
  f32 nearest = 0.0f;
  KdPoint edgeFoot{};
  for (int i = 0; i < 4; ++i) {
    f32 d = 0.0f;
    const KdPoint foot = FootOnLine(c2, v[i], Sub(v[i + 4], v[i]), &d);
    if (i == 0 || d < nearest) {
      nearest = d;
      edgeFoot = foot;
    }
  }
  const KdVector out = Sub(c2, edgeFoot);
  // A zero offset has no direction to push along, so it yields no push, as does an edge at r or
  // farther.
  if (nearest < a->r && Dot(out, out) > 0.0f) {
    PushTo(push, At(edgeFoot, Scale(Unit(out), a->r)), c2);
  } else {
    Zero(push);
  }
  return 0;
}

void _colmvNearOutSphere(KdVector* push, ColData* mover, ColData* other, const KdPoint* reference) {
  KdCollisionSphere& s = SphereOf(mover);
  switch (other->type) {
    case COL_TYPE_SPHERE: _colmvPushOutSfS(push, &s, &SphereOf(other)); return;
    case COL_TYPE_CAPSULE: _colmvPushOutSfC(push, &s, &CapsuleOf(other)); return;
    case COL_TYPE_BOX: _colmvNearOutSfB(push, &s, &BoxOf(other), reference); return;
    default: Zero(push); return;
  }
}

// The direction bends only the sphere and capsule pairs; against a box the face, edge or corner
// decides. A non-zero result comes only from a box face.
int _colmvNearVOutSphere(KdVector* push, ColData* mover, ColData* other, const KdVector* direction,
                         ColMvStatus* status) {
  KdCollisionSphere& s = SphereOf(mover);
  switch (other->type) {
    case COL_TYPE_SPHERE: _colmvNearVOutSfS(push, &s, &SphereOf(other), direction); return 0;
    case COL_TYPE_CAPSULE: _colmvNearVOutSfC(push, &s, &CapsuleOf(other), direction); return 0;
    case COL_TYPE_BOX: return Report(_colmvPushOutSfB(push, &s, &BoxOf(other), status), other, status);
    default: Zero(push); return 0;
  }
}

void _colmvPushOutCapsule(KdVector* push, ColData* mover, ColData* other) {
  KdCollisionCapsule& c = CapsuleOf(mover);
  switch (other->type) {
    case COL_TYPE_SPHERE:
      _colmvPushOutSfC(push, &SphereOf(other), &c);
      Negate(push);
      return;
    case COL_TYPE_CAPSULE: _colmvPushOutCfC(push, &c, &CapsuleOf(other)); return;
    case COL_TYPE_BOX: _colmvPushOutCfB(push, &c, &BoxOf(other), nullptr); return;
    default: Zero(push); return;
  }
}

int _colmvNearVOutCapsule(KdVector* push, ColData* mover, ColData* other, const KdVector* direction,
                          ColMvStatus* status) {
  KdCollisionCapsule& c = CapsuleOf(mover);
  switch (other->type) {
    case COL_TYPE_SPHERE: {
      // The sphere routine moves the sphere, so it gets the opposite preference. A wanted capsule
      // direction of (0,1,0) is passed as (0,-1,0), and the negation below turns the result
      // upwards again.
      const KdVector back = direction ? Scale(*direction, -1.0f) : KdVector{0.0f, 0.0f, 0.0f, 0.0f};
      _colmvNearVOutSfC(push, &SphereOf(other), &c, &back);
      Negate(push);
      return 0;
    }
    case COL_TYPE_CAPSULE: _colmvNearVOutCfC(push, &c, &CapsuleOf(other), direction); return 0;
    case COL_TYPE_BOX: return Report(_colmvPushOutCfB(push, &c, &BoxOf(other), status), other, status);
    default: Zero(push); return 0;
  }
}

void _colmvPushOutBox(KdVector* push, ColData* mover, ColData* other) {
  KdCollisionParahexa& b = BoxOf(mover);
  switch (other->type) {
    case COL_TYPE_SPHERE: _colmvPushOutSfB(push, &SphereOf(other), &b, nullptr); break;
    case COL_TYPE_CAPSULE: _colmvPushOutCfB(push, &CapsuleOf(other), &b, nullptr); break;
    // Box against box has no solution here and gives a zero push; returning at once skips the
    // negation.
    default: Zero(push); return;
  }
  Negate(push);
}

// Zeroes the push before anything else, so missing records and unknown types report no movement.
// The reference is used only for a sphere moving against a box.
void colmvNearOut(KdVector* push, ColData* mover, ColData* other, const KdPoint* reference) {
  if (!push) return;
  Zero(push);
  if (!mover || !other) return;
  switch (mover->type) {
    case COL_TYPE_SPHERE: _colmvNearOutSphere(push, mover, other, reference); return;
    case COL_TYPE_CAPSULE: _colmvPushOutCapsule(push, mover, other); return;
    case COL_TYPE_BOX: _colmvPushOutBox(push, mover, other); return;
    default: return;
  }
}

// Read status only after a non-zero return; in the other cases it keeps whatever the caller had in
// it.
int colmvNearVectorOut(KdVector* push, ColData* mover, ColData* other, const KdVector* direction, ColMvStatus* status) {
  if (!push) return 0;
  Zero(push);
  if (!mover || !other) return 0;
  const KdVector none{0.0f, 0.0f, 0.0f, 0.0f};
  // A missing direction becomes a zero vector, which leaves the push unbent but still selects the
  // vector forms, including the end-against-end step for capsules.
  const KdVector* dir = direction ? direction : &none;
  switch (mover->type) {
    case COL_TYPE_SPHERE: return _colmvNearVOutSphere(push, mover, other, dir, status);
    case COL_TYPE_CAPSULE: return _colmvNearVOutCapsule(push, mover, other, dir, status);
    case COL_TYPE_BOX: _colmvPushOutBox(push, mover, other); return 0;
    default: return 0;
  }
}
