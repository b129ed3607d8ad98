// Intersection tests of the collision world. Mesh tests reject cheaply first (y bands, then the
// bounding spheres of model, strip and triangle) and leave the triangle they hit in one module
// record; pair tests and mesh walks keep where they stopped so that a continue resumes there.
#include <algorithm>
#include <cmath>

#include "game/collision/col_check.h"
#include "game/collision/col_link.h"
#include "kaldo/kd_matrix.h"

namespace {

// RecordHit overwrites this on a triangle hit and a miss leaves the old contents, so read it only
// after a mesh test that reported a hit. RecordHit does not touch `end`; collisionCheckL_Stack
// sets that.
ColIntersection _ColIntersection;
// The pair of the last hit, which collisionCheckContinue starts from. A continue that finds
// nothing leaves the old pair in place.
ColData* _ColHitData0 = nullptr;
ColData* _ColHitData1 = nullptr;

// Line walks and point walks pause separately, so a point test between a line check and its
// continue does not lose the line's place.
ColMeshPause _ColLinePause;
ColMeshPause _ColPointPause;

template <class A, class B>
f32 Dot(const A& a, const B& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class A, class B>
KdVector Sub(const A& a, const B& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
template <class A, class B>
f32 Dist2(const A& a, const B& b) {
  const KdVector d = Sub(a, b);
  return Dot(d, d);
}
template <class A, class B>
f32 DistXZ2(const A& a, const B& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
KdPoint LineStart(const KdCollisionLine& l) { return {l.px, l.py, l.pz, 1.0f}; }
KdVector LineVec(const KdCollisionLine& l) { return {l.vx, l.vy, l.vz, 0.0f}; }
KdPoint LineEnd(const KdCollisionLine& l) { return {l.px + l.vx, l.py + l.vy, l.pz + l.vz, 1.0f}; }

// Inside test in one projection: axes u and v of the points.
bool Inside2D(const KdPoint& p, const KdPoint& a, const KdPoint& b, const KdPoint& c, int u, int v) {
  auto at = [](const KdPoint& q, int axis) { return axis == 0 ? q.x : axis == 1 ? q.y : q.z; };
  const f32 au = at(a, u) - at(p, u), av = at(a, v) - at(p, v);
  const f32 bu = at(b, u) - at(p, u), bv = at(b, v) - at(p, v);
  const f32 du = at(c, u) - at(p, u), dv = at(c, v) - at(p, v);
  // The three cross products are twice the areas p makes with the edges, so the tolerance is an
  // area: across an edge of length 10 it lets p lie 0.0001 outside, across one of length 1, 0.001.
  constexpr f32 kTolerance = -0.001f;
  // All three are positive when a, b, c run counterclockwise in (u, v). For a (0,0), b (1,0), c
  // (0,1) and p (0.25,0.25) they are 0.25, 0.5 and 0.25; the opposite order negates them, so
  // callers must order the corners first.
  return au * bv - av * bu >= kTolerance && bu * dv - bv * du >= kTolerance && du * av - dv * au >= kTolerance;
}

// ---- mesh geometry -------------------------------------------------------------------------

ColDataStrip* Entries(ColDataStripHead* h) { return reinterpret_cast<ColDataStrip*>(h + 1); }
// The byte offset counts from the `next` field itself, not from the start of the head.
ColDataStripHead* NextStrip(ColDataStripHead* h) {
  return reinterpret_cast<ColDataStripHead*>(reinterpret_cast<u8*>(&h->next) + h->next);
}

struct Triangle {
  KdPoint v[3];
  const KdPoint* centre;
  f32 radius;
  u32 attribute;
  const KdPoint* third;  // the entry describing it, winding not applied
};

// Triangle k of a strip in winding order.
Triangle TriangleOf(ColDataModel* m, ColDataStripHead* h, u32 k) {
  ColDataStrip* e = Entries(h);
  const KdPoint* world = m->world;
  // Neighbouring triangles share vertices, so triangle k spans entries k to k+2 and the last of
  // these carries its centre, radius and attribute. k + 2 must be below the strip's count.
  const ColDataStrip& last = e[k + 2];
  Triangle t;
  const bool reversed = (last.centre & COL_STRIP_REVERSED) != 0;
  // A reversed triangle swaps its first and last corner: k = 3 reads entries 5, 4, 3 instead of 3,
  // 4, 5, which keeps the winding in step with the strip's one normal.
  for (int i = 0; i < 3; ++i) t.v[i] = world[e[k + (reversed ? 2 - i : i)].vertex];
  // The centre index shares its field with the reversed flag; the mask leaves the low 15 bits.
  t.centre = &m->worldCentres.get()[last.centre & 0x7FFF];
  t.radius = last.radius;
  t.attribute = last.attribute;
  t.third = &world[last.vertex];
  return t;
}

const KdVector& StripNormal(ColDataModel* m, ColDataStripHead* h) { return m->normals.get()[h->normal]; }
// Any vertex of the flat strip would do as plane point. Entry 2 exists only with three entries or
// more, so check the count before calling.
const KdPoint& StripPlanePoint(ColDataModel* m, ColDataStripHead* h) { return m->world.get()[Entries(h)[2].vertex]; }
const KdPoint& StripCentre(ColDataModel* m, ColDataStripHead* h) { return m->worldCentres.get()[h->centre]; }

void RecordHit(const f32* hit, const KdCollisionLine& line, const KdPoint& plane, const KdVector& n, const Triangle& t,
               ColDataObject* object) {
  ColIntersection& ci = _ColIntersection;
  for (int i = 0; i < 3; ++i) ci.hit[i] = hit[i];
  ci.line = line;
  ci.plane[0] = plane.x;
  ci.plane[1] = plane.y;
  ci.plane[2] = plane.z;
  ci.normal[0] = n.x;
  ci.normal[1] = n.y;
  ci.normal[2] = n.z;
  for (int i = 0; i < 3; ++i) ci.vertex[i] = t.v[i];
  ci.attribute = t.attribute;
  ci.object = object;
}

// The segment crosses the strip's plane from front to back; X is where, inside the strip's
// bounding sphere.
bool CrossStrip(const KdCollisionLine& l, ColDataModel* m, ColDataStripHead* h, KdPoint* x) {
  // Fewer than three entries make no triangle, and StripPlanePoint would read past them.
  if (h->count < 3) return false;
  const KdVector& n = StripNormal(m, h);
  const KdPoint& q = StripPlanePoint(m, h);
  const KdVector v = LineVec(l);
  // This drops lines that run parallel to the plane or come from behind, and so keeps the divisor
  // n.v of the intersection below from being zero.
  if (Dot(n, v) >= 0.0f) return false;
  const KdPoint p = LineStart(l), e = LineEnd(l);
  // An end lying exactly on the plane still counts as crossing.
  if (Dot(Sub(p, q), n) < 0.0f || Dot(Sub(e, q), n) > 0.0f) return false;
  collisionCalcIntersectionL_PL(x, &l, &q, &n);
  return Dist2(*x, StripCentre(m, h)) <= h->radius * h->radius;
}

// Expects x on the strip's plane, as CrossStrip leaves it. The triangle's sphere is tried before
// the dearer inside test, and the module record changes only on a hit.
bool TriangleHit(const KdCollisionLine& l, const KdPoint& x, ColDataModel* m, ColDataStripHead* h, u32 k,
                 ColDataObject* object) {
  const Triangle t = TriangleOf(m, h, k);
  if (Dist2(x, *t.centre) > t.radius * t.radius) return false;
  const KdVector& n = StripNormal(m, h);
  if (!_collisionInsideP_TR(&x, &n, &t.v[0], &t.v[1], &t.v[2])) return false;
  const f32 hit[3] = {x.x, x.y, x.z};
  RecordHit(hit, l, *t.third, n, t, object);
  return true;
}

int SphereSegment2(const KdPoint& c, f32 r2, const KdCollisionLine& l) {
  const KdPoint p = LineStart(l), e = LineEnd(l);
  // Ends are tested first, so the foot of the perpendicular matters only when both lie outside the
  // sphere.
  if (Dist2(p, c) <= r2 || Dist2(e, c) <= r2) return 1;
  KdPoint f;
  collisionCalcIntersectionP_L(&f, &c, &l);
  // The foot lies on the endless line. The vectors from it to the two ends point apart, giving a
  // dot product of zero or less, only when it is between them.
  return Dist2(f, c) <= r2 && Dot(Sub(p, f), Sub(e, f)) <= 0.0f ? 1 : 0;
}

// Line against one model from strip s0, triangle t0 on; the pause is left at the hit.
bool LineModel(const KdCollisionLine& l, ColDataObject* o, u32 s0, u32 t0, ColMeshPause* pause) {
  ColDataModel* m = o->model;
  const f32 y0 = l.py, y1 = l.py + l.vy;
  auto band = [m](f32 y) { return y > m->maxY ? 1 : y < m->minY ? -1 : 0; };
  const int b0 = band(y0), b1 = band(y1);
  // With minY 0 and maxY 10, a line from y 12 to 15 has both ends in band 1 and is dropped; one
  // from 12 to -3 has bands 1 and -1 and goes on.
  if (b0 == b1 && b0 != 0) return false;
  const KdPoint centre{m->worldCentre.x, m->worldCentre.y, m->worldCentre.z, 1.0f};
  if (!SphereSegment2(centre, m->radius2, l)) return false;
  ColDataStripHead* h = m->strips;
  // Strips vary in size, so even a resumed test walks the chain from the first one. The offset of
  // the last strip is not followed.
  for (u32 s = 0; s < m->stripCount; ++s, h = s < m->stripCount ? NextStrip(h) : h) {
    if (s < s0) continue;
    KdPoint x;
    // One crossing point serves the whole strip because its triangles share a plane.
    if (!CrossStrip(l, m, h, &x)) continue;
    // Only the resumed strip starts at t0. The first hit in strip order ends the test, which need
    // not be the one nearest to the line's start. Writing k + 2 < count avoids an unsigned wrap
    // for short strips.
    for (u32 k = s == s0 ? t0 : 0; k + 2 < h->count; ++k) {
      if (TriangleHit(l, x, m, h, k, o)) {
        pause->strip = s;
        pause->tri = k;
        return true;
      }
    }
  }
  return false;
}

// Depth-first walk: an object, its child subtree, then its siblings; `visit` answers true to end.
template <class Visit>
bool Walk(ColDataObject* o, int& count, Visit& visit) {
  for (; o; o = o->sibling) {
    // The count numbers objects in walk order from 1, shared through the recursion: a root is 1,
    // its only child 2, the root's sibling 3. MeshWalk uses this number to find an object again,
    // so the tree must keep its shape between a test and its resume.
    ++count;
    if (visit(o, count)) return true;
    if (o->child && Walk(o->child.get(), count, visit)) return true;
  }
  return false;
}

// A mesh walk from the start (resume 0) or resumed after the pause.
template <class Test>
bool MeshWalk(ColDataObject* root, ColMeshPause* pause, bool resume, Test test) {
  if (resume && pause->root != root) return false;
  // Numbers start at 1, so 0 matches no object and a fresh walk ignores whatever strip and
  // triangle the pause still holds.
  const int from = resume ? pause->object : 0;
  const u32 s0 = pause->strip, t0 = pause->tri;
  int count = 0;
  auto visit = [&](ColDataObject* o, int n) {
    if (n < from || !o->model) return false;
    const bool again = n == from;
    // Only the paused object continues inside its mesh, one past the old hit. A pause at object 4,
    // strip 2, triangle 5 resumes at triangle 6; object 5 then starts from strip 0, triangle 0.
    if (!test(o, again ? s0 : 0, again ? t0 + 1 : 0)) return false;
    pause->object = n;
    return true;
  };
  pause->root = root;
  if (Walk(root, count, visit)) return true;
  // After a full walk of 3 objects this is 4, so another resume skips them all and fails again.
  pause->object = count + 1;  // nothing further to resume
  return false;
}

bool LineMesh(const KdCollisionLine& l, ColDataObject* root, bool resume) {
  return MeshWalk(root, &_ColLinePause, resume,
                  [&](ColDataObject* o, u32 s0, u32 t0) { return LineModel(l, o, s0, t0, &_ColLinePause); });
}

// ---- primitive pairs -----------------------------------------------------------------------

bool InBox(const KdPoint& x, const KdCollisionParahexa& b) {
  KdPoint f = b.p;
  // f becomes the corner opposite p. The edges serve as face normals, which needs them at right
  // angles.
  for (int i = 0; i < 3; ++i) f += b.v[i];
  for (int i = 0; i < 3; ++i) {
    if (Dot(Sub(x, b.p), b.v[i]) < 0.0f) return false;
    // With p at the origin and edges 2, 4 and 6 along x, y and z, f is (2,4,6). The point (1,5,3)
    // passes the faces at p but gives -4 here for the y edge, so it is outside.
    if (-Dot(Sub(x, f), b.v[i]) < 0.0f) return false;
  }
  return true;
}

int LineBox(const KdCollisionLine& l, const KdCollisionParahexa& b) {
  const KdPoint p = LineStart(l), e = LineEnd(l);
  // A segment wholly inside crosses no face, so the ends have to be tested before the faces.
  if (InBox(p, b) || InBox(e, b)) return 1;
  KdPoint f = b.p;
  for (int i = 0; i < 3; ++i) f += b.v[i];
  const KdVector v = LineVec(l);
  for (int face = 0; face < 6; ++face) {
    // Faces 0 to 2 pass through the far corner f, 3 to 5 through p. Face 4 gives i = 1 as normal
    // and j = 2, k = 0 as the edges that bound it.
    const int i = face % 3, j = (i + 1) % 3, k = (i + 2) % 3;
    const bool far = face < 3;
    const KdVector& n = b.v[i];
    // A line parallel to the face would divide by zero in the intersection.
    if (Dot(n, v) == 0.0f) continue;
    KdPoint x;
    collisionCalcIntersectionL_PL(&x, &l, far ? &f : &b.p, &n);
    if (!collisionRelayPointP_L(&x, &p, &e)) continue;
    // `near` and f are opposite corners of a far face. For a face at p, f lies off the face along
    // v[i] only, which does not change its products with the other two edges.
    KdPoint near = b.p;
    if (far) near += b.v[i];
    if (Dot(Sub(x, f), b.v[j]) > 0.0f || Dot(Sub(x, f), b.v[k]) > 0.0f) continue;
    if (Dot(Sub(x, near), b.v[j]) < 0.0f || Dot(Sub(x, near), b.v[k]) < 0.0f) continue;
    return 1;
  }
  return 0;
}

int LineCapsule(const KdCollisionLine& l, const KdCollisionCapsule& c) {
  KdCollisionLine seg = l;
  // The axis is put in start and direction form, as the line distance call takes two lines.
  KdCollisionLine axis{c.c1.x, c.c1.y, c.c1.z, c.c2.x - c.c1.x, c.c2.y - c.c1.y, c.c2.z - c.c1.z};
  KdPoint f{0, 0, 0, 1}, g{0, 0, 0, 1};
  const f32 d = KdCollisionDistanceL2L(&seg, &axis, &f, &g);
  if (d > c.r) return 0;
  if (Dot(Sub(LineStart(l), f), Sub(LineEnd(l), f)) > 0.0f) return 0;
  const f32 r2 = c.r * c.r;
  if (Dist2(c.c1, f) < r2 || Dist2(c.c2, f) < r2) return 1;
  return Dot(Sub(c.c1, g), Sub(c.c2, g)) <= 0.0f ? 1 : 0;
}

// These four casts do not check the type, so the caller must have. They give the world primitive,
// which is only as fresh as the last colDataCalc, temporary placement or direct setter.
KdCollisionLine& LineOf(ColData* r) { return static_cast<ColDataLine*>(colDataPrim(r))->world; }
KdCollisionCapsule& CapsuleOf(ColData* r) { return static_cast<ColDataCapsule*>(colDataPrim(r))->world; }
KdCollisionSphere& SphereOf(ColData* r) { return static_cast<ColDataSphere*>(colDataPrim(r))->world; }
KdCollisionParahexa& BoxOf(ColData* r) { return static_cast<ColDataBox*>(colDataPrim(r))->world; }

int SphereSegment(const KdCollisionSphere& s, const KdCollisionLine& l) { return SphereSegment2(s.c, s.r * s.r, l); }

// One record of the first chain against one of the second.
int Pair(ColData* r, ColData* s) {
  switch (r->type) {
    case COL_TYPE_LINE:
      switch (s->type) {
        case COL_TYPE_BOX: return LineBox(LineOf(r), BoxOf(s));
        case COL_TYPE_SPHERE: return SphereSegment(SphereOf(s), LineOf(r));
        case COL_TYPE_CAPSULE: return LineCapsule(LineOf(r), CapsuleOf(s));
        // A mesh is tested only here, as the second partner of a line; an object given first falls
        // to the outer default. `false` starts a new walk, whose pause a later continue picks up.
        case COL_TYPE_OBJECT: return LineMesh(LineOf(r), reinterpret_cast<ColDataObject*>(s), false) ? 1 : 0;
        default: return 0;
      }
    case COL_TYPE_CAPSULE:
      switch (s->type) {
        case COL_TYPE_BOX: return KdCollisionCheckB2C(&BoxOf(s), &CapsuleOf(r));
        case COL_TYPE_SPHERE: return KdCollisionCheckSC(&SphereOf(s), &CapsuleOf(r));
        case COL_TYPE_CAPSULE: return KdCollisionCheckCC(&CapsuleOf(r), &CapsuleOf(s));
        case COL_TYPE_LINE: return LineCapsule(LineOf(s), CapsuleOf(r));
        default: return 0;
      }
    case COL_TYPE_SPHERE:
      switch (s->type) {
        case COL_TYPE_BOX: return KdCollisionCheckB2S(&BoxOf(s), &SphereOf(r));
        case COL_TYPE_SPHERE: return KdCollisionCheckSS(&SphereOf(r), &SphereOf(s));
        case COL_TYPE_CAPSULE: return KdCollisionCheckSC(&SphereOf(r), &CapsuleOf(s));
        case COL_TYPE_LINE: return SphereSegment(SphereOf(r), LineOf(s));
        default: return 0;
      }
    case COL_TYPE_BOX:
      switch (s->type) {
        case COL_TYPE_BOX: return KdCollisionCheckB2B2(&BoxOf(r), &BoxOf(s));
        case COL_TYPE_SPHERE: return KdCollisionCheckB2S(&BoxOf(r), &SphereOf(s));
        case COL_TYPE_CAPSULE: return KdCollisionCheckB2C(&BoxOf(r), &CapsuleOf(s));
        case COL_TYPE_LINE: return LineBox(LineOf(s), BoxOf(r));
        default: return 0;
      }
    default:
      return 0;
  }
}

// Every a record from `ra` against the b records from `rb0`; the first hit is stored.
int PairsFrom(ColData* ra, ColData* rb0) {
  for (; ra; ra = colDataNext(ra)) {
    for (ColData* rb = rb0; rb; rb = colDataNext(rb)) {
      if (Pair(ra, rb)) {
        _ColHitData0 = ra;
        _ColHitData1 = rb;
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

// The foot is not clamped to the segment: start (0,0,0), direction (4,0,0) and p (6,3,0) give t =
// 24/16 = 1.5 and a foot at x 6, beyond the end. The direction must not be zero.
void collisionCalcIntersectionP_L(KdPoint* out, const KdPoint* p, const KdCollisionLine* l) {
  const KdVector v = LineVec(*l);
  const f32 t = (Dot(v, *p) - Dot(v, LineStart(*l))) / Dot(v, v);
  out->SetXYZ(l->px + t * v.x, l->py + t * v.y, l->pz + t * v.z);
}

// Dividing by n.n lets the normal have any length but zero. With n (0,2,0), q at y 1 and p at y 5,
// t is (2 - 10) / 4 = -2 and y becomes 5 - 4 = 1.
void collisionCalcIntersectionP_PL(KdPoint* out, const KdPoint* p, const KdPoint* q, const KdVector* n) {
  const f32 t = (Dot(*n, *q) - Dot(*n, *p)) / Dot(*n, *n);
  out->SetXYZ(p->x + t * n->x, p->y + t * n->y, p->z + t * n->z);
}

// The caller must rule out n.v = 0. t is not clamped: from y 5 with a direction of -10 toward the
// plane y 0, t is 0.5, and values outside 0 to 1 lie off the segment.
void collisionCalcIntersectionL_PL(KdPoint* out, const KdCollisionLine* l, const KdPoint* q, const KdVector* n) {
  const KdVector v = LineVec(*l);
  const f32 t = (Dot(*n, *q) - Dot(*n, LineStart(*l))) / Dot(*n, v);
  out->SetXYZ(l->px + t * v.x, l->py + t * v.y, l->pz + t * v.z);
}

int collisionFrontP_PL(const KdPoint* p, const KdPoint* q, const KdVector* n) { return Dot(Sub(*p, *q), *n) >= 0.0f; }

// plane[0] is a point of the plane, plane[1] its normal stored as a point.
int collisionFrontP2PL(const KdPoint* p, const KdPoint* plane) {
  const KdVector n{plane[1].x, plane[1].y, plane[1].z, 0.0f};
  return collisionFrontP_PL(p, &plane[0], &n);
}

// Meant for an x already on the line through a and b; x equal to either end counts as between.
int collisionRelayPointP_L(const KdPoint* x, const KdPoint* a, const KdPoint* b) {
  return Dot(Sub(*a, *x), Sub(*b, *x)) <= 0.0f;
}

int _collisionInsideP_TR(const KdPoint* p, const KdVector* n, const KdPoint* a, const KdPoint* b, const KdPoint* c) {
  const f32 ax = std::fabs(n->x), ay = std::fabs(n->y), az = std::fabs(n->z);
  int u, v;
  f32 largest;
  // The axis with the largest normal component is dropped, so the triangle does not collapse to a
  // sliver in the projection. The remaining axes are taken in cyclic order, which keeps a
  // counterclockwise triangle so when that component is positive.
  if (ax <= ay && az <= ay) {
    u = 2, v = 0, largest = n->y;
  } else if (ax <= az && ay <= az) {
    u = 0, v = 1, largest = n->z;
  } else {
    u = 1, v = 2, largest = n->x;
  }
  // A negative component mirrors the winding: n (0.1,-0.9,0.2) projects to z and x and tests c, b,
  // a.
  return largest >= 0.0f ? Inside2D(*p, *a, *b, *c, u, v) : Inside2D(*p, *c, *b, *a, u, v);
}

int collisionCheck(ColData* a, ColData* b) {
  _ColHitData0 = _ColHitData1 = nullptr;
  // The two first records act as a gate: if they miss, nothing else in either chain is tested.
  if (!a || !b || !Pair(a, b)) return 0;
  ColData* na = colDataNext(a);
  ColData* nb = colDataNext(b);
  if (!na && !nb) {
    _ColHitData0 = a;
    _ColHitData1 = b;
    return 1;
  }
  // A chain with more records is tested from its second one, a single record stands for itself.
  // With three records in a and one in b, the hit comes from a's second or third against b.
  return PairsFrom(na ? na : a, nb ? nb : b);
}

int collisionCheckContinue() {
  ColData* ha = _ColHitData0;
  ColData* hb = _ColHitData1;
  if (!ha || !hb) return 0;
  // The mesh walk goes on within the same pair, reading the line's present world values.
  if (ha->type == COL_TYPE_LINE && hb->type == COL_TYPE_OBJECT) {
    return LineMesh(LineOf(ha), reinterpret_cast<ColDataObject*>(hb), true) ? 1 : 0;
  }
  ColData* na = colDataNext(ha);
  ColData* nb = colDataNext(hb);
  if (!na && !nb) return 0;
  return nb ? PairsFrom(ha, nb) : PairsFrom(na, hb);
}

// A copy of all module state, so that other checks can run between a test and its continue. The
// pointers in it are not owned; their data must still exist when it is put back.
ColCheckState collisionGetCheckState() {
  return {_ColHitData0, _ColHitData1, _ColLinePause, _ColPointPause, _ColIntersection};
}

void collisionSetCheckState(const ColCheckState& state) {
  _ColHitData0 = state.hit0;
  _ColHitData1 = state.hit1;
  _ColLinePause = state.linePause;
  _ColPointPause = state.pointPause;
  _ColIntersection = state.intersection;
}

ColData* collisionGetHitCentralData() { return _ColHitData0; }
ColData* collisionGetHitFollower() { return _ColHitData1; }
// Points at the module record itself, which the next triangle hit overwrites; copy what has to
// last.
ColIntersection* collisionGetCheckIntersectionStatus() { return &_ColIntersection; }

int collisionCheckPoint(const KdPoint* p, ColData* data) {
  if (!p || !data || data->type == COL_TYPE_OBJECT) return 0;
  for (ColData* r = data; r; r = colDataNext(r)) {
    // Box records alone can contain the point; the others in the chain are passed over. The first
    // record is no gate here.
    if (r->type == COL_TYPE_BOX && InBox(*p, BoxOf(r))) return 1;
  }
  return 0;
}

// Gathers triangles whose bounding spheres the sphere reaches, so an entry is a candidate and not
// yet a contact. Entries come in strip order, which collisionCheckL_Stack relies on to handle a
// strip in one run.
int collisionStackS_O(ColStackList* list, const KdCollisionSphere* sphere, ColData* mesh) {
  if (!list || !sphere || !mesh || mesh->type != COL_TYPE_OBJECT) return 0;
  const KdPoint& c = sphere->c;
  const f32 r = sphere->r;
  const f32 lo = c.y - r, hi = c.y + r;
  int found = 0;
  int count = 0;
  auto visit = [&](ColDataObject* o, int) {
    ColDataModel* m = o->model;
    if (!m) return false;
    if (m->maxY < lo || m->minY > hi) return false;
    const f32 reach = r + m->radius;
    if (Dist2(c, m->worldCentre) > reach * reach) return false;
    ColDataStripHead* h = m->strips;
    for (u32 s = 0; s < m->stripCount; ++s, h = s < m->stripCount ? NextStrip(h) : h) {
      if (h->count < 3) continue;
      const f32 sr = h->radius + r;
      if (Dist2(c, StripCentre(m, h)) > sr * sr) continue;
      KdPoint foot;
      collisionCalcIntersectionP_PL(&foot, &c, &StripPlanePoint(m, h), &StripNormal(m, h));
      // The sphere has to reach the strip's plane, from either side.
      if (Dist2(foot, c) > r * r) continue;
      for (u32 k = 0; k + 2 < h->count; ++k) {
        const Triangle t = TriangleOf(m, h, k);
        const f32 tr = t.radius + r;
        if (Dist2(c, *t.centre) > tr * tr) continue;
        list->Entry(o, m, h, &Entries(h)[k]);
        ++found;
      }
    }
    return false;
  };
  Walk(reinterpret_cast<ColDataObject*>(mesh), count, visit);
  return found;
}

// Returns the entry index of the next hit or -1. It starts at list->check and leaves that just
// past the hit, so repeated calls give successive hits.
int collisionCheckL_Stack(const KdCollisionLine* line, ColStackList* list) {
  if (!line || !list) return -1;
  _ColIntersection.end = LineEnd(*line);
  u32 i = list->check;
  while (i < list->count) {
    const ColStackEntry& first = list->entries[i];
    // Entries of one strip stand together, so the plane crossing is worked out once for the run
    // and a miss skips the whole run.
    auto same = [&](u32 j) { return list->entries[j].model == first.model && list->entries[j].head == first.head; };
    KdPoint x;
    if (CrossStrip(*line, first.model, first.head, &x)) {
      for (; i < list->count && same(i); ++i) {
        const ColStackEntry& e = list->entries[i];
        // The stored pointer is the triangle's first entry, so its distance from the strip's
        // entries is the triangle index.
        const u32 k = static_cast<u32>(e.strip - Entries(e.head));
        if (TriangleHit(*line, x, e.model, e.head, k, e.object)) {
          list->check = i + 1;
          return static_cast<int>(i);
        }
      }
    } else {
      while (i < list->count && same(i)) ++i;
    }
  }
  list->check = list->count;
  return -1;
}

namespace {

// Vertical test of a point over one object: the cell test when it has a cell grid, else a
// vertical line to the model's far y through the line test.
bool PointObject(const KdPoint& p, ColDataObject* o, u32 s0, u32 t0) {
  ColDataModel* m = o->model;
  // The first normal decides for the whole model whether it is a floor, searched downward, or a
  // ceiling, searched upward.
  const bool up = m->normals.get()[0].y > 0.0f;
  if (up ? p.y < m->minY : p.y > m->maxY) return false;
  ColDataCellList* cl = o->cells;
  if (!cl || !o->inverse) {
    // For a floor with minY -2 and p at y 5 the line runs -7 in y, just to the model's lowest
    // level.
    const KdCollisionLine l{p.x, p.y, p.z, 0.0f, (up ? m->minY : m->maxY) - p.y, 0.0f};
    return LineModel(l, o, s0, t0, &_ColPointPause);
  }
  if (DistXZ2(p, m->worldCentre) > m->radius2) return false;
  KdPoint local;
  // The cell grid is laid out in the model's own space, while p is in world space.
  KdMatrixCalcPoint(&local, o->inverse, &p);
  const f32 dx = local.x - cl->x, dz = local.z - cl->z;
  if (!(dx >= 0.0f && dx < cl->size * cl->nx && dz >= 0.0f && dz < cl->size * cl->nz)) return false;
  // With size 10 and nx 4, dx 25 gives column 2. The clamp catches a quotient that rounds up to nx
  // at the far edge.
  const u32 col = std::min<u32>(static_cast<u32>(std::floor(dx / cl->size)), cl->nx - 1u);
  const u32 row = std::min<u32>(static_cast<u32>(std::floor(dz / cl->size)), cl->nz - 1u);
  const ColDataCell& cell = cl->cells.get()[row * cl->nx + col];
  // Each pair holds two byte offsets from the start of the strips: the strip head, then the
  // triangle's first entry.
  const u16* pairs = cell.pairs;
  u8* base = reinterpret_cast<u8*>(m->strips.get());
  // A resumed test starts at the pair after the one that hit (t0 is then 1).
  const u32 start = s0 + t0;
  bool passed = false;
  for (u32 i = start; i < cell.count; ++i) {
    auto* h = reinterpret_cast<ColDataStripHead*>(base + pairs[2 * i]);
    // Strip tests are kept in `passed` while consecutive pairs name the same head. Checking i ==
    // start first also avoids reading before the array.
    if (i == start || pairs[2 * i] != pairs[2 * i - 2]) {
      const KdVector& n = StripNormal(m, h);
      const KdPoint& sc = StripCentre(m, h);
      // A vertical strip has no single height at p, and its n.y of zero would be a divisor below.
      passed = DistXZ2(p, sc) <= h->radius * h->radius && n.y != 0.0f &&
               collisionFrontP_PL(&p, &StripPlanePoint(m, h), &n);
    }
    if (!passed) continue;
    const u32 k = static_cast<u32>((reinterpret_cast<ColDataStrip*>(base + pairs[2 * i + 1]) - Entries(h)));
    Triangle t = TriangleOf(m, h, k);
    if (DistXZ2(p, *t.centre) > t.radius * t.radius) continue;
    const KdVector& n = StripNormal(m, h);
    const bool inside = n.y >= 0.0f ? Inside2D(p, t.v[0], t.v[1], t.v[2], 2, 0) : Inside2D(p, t.v[2], t.v[1], t.v[0], 2, 0);
    if (!inside) continue;
    const KdPoint& a = t.v[0];
    // Solves the plane equation for y: corner (0,2,0), normal (0.6,0.8,0) and p.x 4 give 2 - 2.4 /
    // 0.8 = -1.
    const f32 y = a.y - (n.x * (p.x - a.x) + n.z * (p.z - a.z)) / n.y;
    const f32 hit[3] = {p.x, y, p.z};
    const KdCollisionLine l{p.x, p.y, p.z, 0.0f, n.y >= 0.0f ? -1.0f : 1.0f, 0.0f};
    RecordHit(hit, l, a, n, t, o);
    // On the cell path the pause holds a pair index instead of a strip, with triangle 0, so that
    // MeshWalk's t0 + 1 moves on by one pair.
    _ColPointPause.strip = i;
    _ColPointPause.tri = 0;
    return true;
  }
  return false;
}

}  // namespace

// Reports the first surface in walk order, not the nearest one; the continue call steps through
// the others.
int collisionCheckP_O(const KdPoint* p, ColData* mesh) {
  if (!p || !mesh || mesh->type != COL_TYPE_OBJECT) return 0;
  _ColPointPause = {};
  return MeshWalk(reinterpret_cast<ColDataObject*>(mesh), &_ColPointPause, false,
                  [&](ColDataObject* o, u32 s0, u32 t0) { return PointObject(*p, o, s0, t0); })
             ? 1
             : 0;
}

int collisionCheckContinueP_O(const KdPoint* p) {
  if (!p || !_ColPointPause.root) return 0;
  return MeshWalk(_ColPointPause.root, &_ColPointPause, true,
                  [&](ColDataObject* o, u32 s0, u32 t0) { return PointObject(*p, o, s0, t0); })
             ? 1
             : 0;
}
