// Graphics-library collision and distance primitives in single precision with the library's fixed
// thresholds: touching counts as a hit, near-zero distances read as 0, and directions whose
// squared cosine (lines) or cosine (planes) exceeds 0.975 count as parallel.
#include <algorithm>
#include <cmath>

#include "quova/qvCollision.h"

namespace {

struct V3 {
  f32 x, y, z;
  f32& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  f32 operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

V3 P(const QVS_POINT3& p) { return {p.x, p.y, p.z}; }
V3 LineP(const QVS_POINT_VECTOR& l) { return {l.px, l.py, l.pz}; }
V3 LineV(const QVS_POINT_VECTOR& l) { return {l.vx, l.vy, l.vz}; }
QVS_POINT3 Q(const V3& v) { return {v.x, v.y, v.z}; }
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(f32 k, const V3& a) { return {k * a.x, k * a.y, k * a.z}; }
f32 Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 Len2(const V3& a) { return Dot(a, a); }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(const V3& a) { return qvInvertSqrt(Len2(a)) * a; }

// Below 0.025 a squared distance reads as 0.
f32 NearDistance(f32 d2) { return d2 < 0.025f ? 0.0f : std::sqrt(d2); }

// Clamp to [0, 1]: below 0 gives 0, anything not at most 1 (NaN included) gives 1.
f32 Clamp01(f32 t) {
  if (t < 0.0f) return 0.0f;
  if (!(t <= 1.0f)) return 1.0f;
  return t;
}

// A box as three unit axes and edge lengths; box coordinates of q are ((q - p) . v_i) / L_i.
struct Box {
  V3 p;
  V3 axis[3];
  f32 len[3];

  explicit Box(const QVS_PARAHEXA& b) : p(P(b.p)) {
    for (int i = 0; i < 3; ++i) {
      const V3 v = P(b.v[i]);
      len[i] = std::sqrt(Len2(v));
      axis[i] = (1.0f / len[i]) * v;
    }
  }
  V3 Local(const V3& q) const {
    const V3 d = q - p;
    return {Dot(d, axis[0]), Dot(d, axis[1]), Dot(d, axis[2])};
  }
};

// Squared distance from a point in box coordinates to [0, L0] x [0, L1] x [0, L2].
f32 PointBoxDist2(const V3& q, const f32* len) {
  f32 d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const f32 e = q[i] > len[i] ? q[i] - len[i] : q[i] <= 0.0f ? q[i] : 0.0f;
    d2 += e * e;
  }
  return d2;
}

// Exact squared distance between the segment a + t d (t in [0, 1]) and the box, in box
// coordinates. The distance is convex and piecewise quadratic in t, with pieces bounded where a
// coordinate crosses a face plane; on each piece the quadratic is minimised over the piece.
f32 SegmentBoxDist2(V3 a, V3 d, const f32* len) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(d[i]) <= 1.0e-7f) d[i] = 0.0f;  // parallel to that face pair
  f32 cuts[8];
  int n = 0;
  cuts[n++] = 0.0f;
  cuts[n++] = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) continue;
    for (const f32 face : {0.0f, len[i]}) {
      const f32 t = (face - a[i]) / d[i];
      if (t > 0.0f && t < 1.0f) cuts[n++] = t;
    }
  }
  for (int k = 1; k < n; ++k)  // insertion sort of at most eight values
    for (int m = k; m > 0 && cuts[m] < cuts[m - 1]; --m) std::swap(cuts[m], cuts[m - 1]);
  f32 best = PointBoxDist2(a, len);
  for (int k = 0; k + 1 < n; ++k) {
    const f32 t0 = cuts[k], t1 = cuts[k + 1];
    if (!(t1 > t0)) continue;
    // Which coordinates lie below, above or inside the box on this piece.
    const f32 tm = 0.5f * (t0 + t1);
    f32 qa = 0.0f, qb = 0.0f;  // f(t) = qa t^2 + qb t + const over the outside coordinates
    for (int i = 0; i < 3; ++i) {
      const f32 x = a[i] + tm * d[i];
      const f32 bound = x > len[i] ? len[i] : x < 0.0f ? 0.0f : x;
      if (bound == x) continue;
      const f32 off = a[i] - bound;
      qa += d[i] * d[i];
      qb += 2.0f * off * d[i];
    }
    f32 t = qa > 0.0f ? std::clamp(-qb / (2.0f * qa), t0, t1) : t0;
    best = std::min({best, PointBoxDist2(a + t * d, len), PointBoxDist2(a + t1 * d, len)});
  }
  return best;
}

}  // namespace

int qvCollisionCheckSS(const QVS_SPHERE* sp1, const QVS_SPHERE* sp2) {
  const f32 r = sp1->r + sp2->r;
  return Len2(P(sp2->c) - P(sp1->c)) <= r * r;
}

int qvCollisionCheckSC(const QVS_SPHERE* sp, const QVS_CAPSULE* cp) {
  const V3 u = P(cp->c2) - P(cp->c1);
  const V3 d = P(sp->c) - P(cp->c1);
  const f32 t = Dot(d, u) / Len2(u);
  f32 dist2;
  if (t < 0.0f) {
    dist2 = Len2(d);
  } else if (t <= 1.0f) {
    dist2 = Len2(t * u - d);
  } else {  // beyond c2, or a zero-length axis (t not a number)
    dist2 = Len2(u - d);
  }
  const f32 r = sp->r + cp->r;
  return dist2 <= r * r;
}

int qvCollisionCheckCC(const QVS_CAPSULE* cp1, const QVS_CAPSULE* cp2) {
  const V3 a0 = P(cp1->c1), a1 = P(cp1->c2), b0 = P(cp2->c1), b1 = P(cp2->c2);
  const f32 rs = cp1->r + cp2->r;
  const f32 r2 = rs * rs;
  const V3 u = a1 - a0, v = b1 - b0, w = b0 - a0;
  const f32 a = Dot(u, u), b = Dot(u, v), c = Dot(v, v), d = Dot(u, w), e = Dot(v, w);
  const f32 det = a * c - b * b;
  if (det <= 1.0e-7f) {
    // Parallel axes: when the projections overlap, B0's distance from line A decides.
    const f32 k = b / a, s = d / a;
    const bool overlap = k >= 0.0f ? (s >= -k && s <= 1.0f) : (s >= 0.0f && s <= 1.0f + k);
    if (overlap) return Len2(w - s * u) <= r2;
  } else {
    const f32 s = (c * d - b * e) / det;
    const f32 t = (b * d - a * e) / det;
    if (s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f) return Len2(w + t * v - s * u) <= r2;
  }
  // End-point tests.
  const f32 t0 = Clamp01(-e / c);
  if (Len2(w + t0 * v) <= r2) return 1;
  const V3 x = a1 - b0;
  const f32 t1 = Clamp01(Dot(x, v) / c);
  if (Len2(x - t1 * v) <= r2) return 1;
  const f32 s0 = Clamp01(d / a);
  if (Len2(s0 * u - w) <= r2) return 1;
  const V3 y = b1 - a0;
  const f32 s1 = Clamp01(Dot(y, u) / a);
  if (Len2(y - s1 * u) <= r2) return 1;
  return 0;
}

int qvCollisionCheckB2S(const QVS_PARAHEXA* cubo, const QVS_SPHERE* sp) {
  const Box box(*cubo);
  return PointBoxDist2(box.Local(P(sp->c)), box.len) <= sp->r * sp->r;
}

int qvCollisionCheckB2C(const QVS_PARAHEXA* cubo, const QVS_CAPSULE* cp) {
  const Box box(*cubo);
  const V3 a = box.Local(P(cp->c1));
  const f32 r2 = cp->r * cp->r;
  if (cp->c1.x == cp->c2.x && cp->c1.y == cp->c2.y && cp->c1.z == cp->c2.z) {
    return PointBoxDist2(a, box.len) <= r2;
  }
  const V3 b = box.Local(P(cp->c2));
  return SegmentBoxDist2(a, b - a, box.len) <= r2;
}

int qvCollisionCheckB2B2(const QVS_PARAHEXA* ca, const QVS_PARAHEXA* cb) {
  const Box A(*ca), B(*cb);
  const V3 centreA = A.p + 0.5f * (P(ca->v[0]) + P(ca->v[1]) + P(ca->v[2]));
  const V3 centreB = B.p + 0.5f * (P(cb->v[0]) + P(cb->v[1]) + P(cb->v[2]));
  const V3 t = centreB - centreA;
  auto separated = [&](const V3& axis) {
    f32 ra = 0.0f, rb = 0.0f;
    for (int i = 0; i < 3; ++i) {
      ra += 0.5f * A.len[i] * std::fabs(Dot(A.axis[i], axis));
      rb += 0.5f * B.len[i] * std::fabs(Dot(B.axis[i], axis));
    }
    return std::fabs(Dot(t, axis)) > ra + rb;
  };
  for (int i = 0; i < 3; ++i)
    if (separated(A.axis[i])) return 0;
  for (int i = 0; i < 3; ++i)
    if (separated(B.axis[i])) return 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separated(Cross(A.axis[i], B.axis[j]))) return 0;
  return 1;
}

f32 qvDistanceP2P(const QVS_POINT3* p1, const QVS_POINT3* p2) { return NearDistance(Len2(P(*p1) - P(*p2))); }

f32 qvDistanceP2L(const QVS_POINT3* p, const QVS_POINT_VECTOR* l, QVS_POINT3* cp) {
  const V3 lp = LineP(*l), lv = LineV(*l), q = P(*p);
  const f32 t = Dot(q - lp, lv) / Len2(lv);
  const V3 foot = lp + t * lv;
  if (cp) *cp = Q(foot);
  return NearDistance(Len2(q - foot));
}

f32 qvDistanceP2PL(const QVS_POINT3* p, const QVS_POINT_VECTOR* pl, QVS_POINT3* cp) {
  const V3 n = LineV(*pl), q = P(*p);
  const f32 s = Dot(n, q - LineP(*pl));
  const f32 n2 = Len2(n);
  if (cp) *cp = Q(q - (s / n2) * n);
  return std::fabs(s) * qvInvertSqrt(n2);
}

void qvGetPlaneNormal2(const QVS_POINT3* p0, const QVS_POINT3* p1, const QVS_POINT3* p2, QVS_POINT3* v) {
  const V3 o = P(*p0);
  *v = Q(Cross(P(*p1) - o, P(*p2) - o));
}

int qvIsParalellL2L(const QVS_POINT_VECTOR* l1, const QVS_POINT_VECTOR* l2) {
  const V3 a = LineV(*l1), b = LineV(*l2);
  const f32 d = Dot(a, b);
  return d * d / (Len2(a) * Len2(b)) > 0.975f;
}

int qvIsParalellPL2PL(const QVS_POINT_VECTOR* pl1, const QVS_POINT_VECTOR* pl2) {
  const V3 a = LineV(*pl1), b = LineV(*pl2);
  return std::fabs(Dot(a, b)) / (std::sqrt(Len2(a)) * std::sqrt(Len2(b))) > 0.975f;
}

f32 qvDistancePL2PL(const QVS_POINT_VECTOR* pl1, const QVS_POINT_VECTOR* pl2, QVS_POINT_VECTOR* l) {
  if (qvIsParalellPL2PL(pl1, pl2)) {
    if (l) *l = {0, 0, 0, 0, 0, 0};
    const QVS_POINT3 p = {pl1->px, pl1->py, pl1->pz};
    return qvDistanceP2PL(&p, pl2, nullptr);
  }
  if (l) {
    // The point on both planes closest to pl2's point: rows n1, n2, k; right side n1.p1, n2.p2, k.p2.
    const V3 n1 = LineV(*pl1), n2 = LineV(*pl2), k = Cross(n1, n2);
    const V3 p2 = LineP(*pl2);
    const f32 r[3] = {Dot(n1, LineP(*pl1)), Dot(n2, p2), Dot(k, p2)};
    // Inverse by the adjugate: columns n2 x k, k x n1, n1 x n2 over det = n1 . (n2 x k).
    const V3 c0 = Cross(n2, k), c1 = Cross(k, n1), c2 = k;
    const f32 det = Dot(n1, c0);
    const V3 x = (1.0f / det) * (r[0] * c0 + r[1] * c1 + r[2] * c2);
    *l = {x.x, x.y, x.z, k.x, k.y, k.z};
  }
  return 0.0f;
}

f32 qvDistanceL2L(const QVS_POINT_VECTOR* l1, const QVS_POINT_VECTOR* l2, QVS_POINT3* p1, QVS_POINT3* p2) {
  const V3 lp = LineP(*l1), lv = LineV(*l1);
  if (qvIsParalellL2L(l1, l2)) {
    const QVS_POINT3 start = Q(lp);
    if (p1) *p1 = start;
    return qvDistanceP2L(&start, l2, p2);
  }
  // Plane A holds l1 and the common normal; plane B holds l2 and is perpendicular to A. Their
  // intersection meets l1 at its closest point to l2.
  const V3 a = Unit(Cross(lv, LineV(*l2)));
  const V3 b = Unit(Cross(a, LineV(*l2)));
  const QVS_POINT_VECTOR planeA = {lp.x, lp.y, lp.z, a.x, a.y, a.z};
  const QVS_POINT_VECTOR planeB = {l2->px, l2->py, l2->pz, b.x, b.y, b.z};
  QVS_POINT_VECTOR line;
  qvDistancePL2PL(&planeA, &planeB, &line);
  const V3 d = LineP(line) - lp, L = LineV(line);
  // Solve lp + s lv = line.p + t line.v for s on the best-conditioned pair of components.
  static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  int i = 0, j = 2;
  f32 det = 0.0f;
  for (const auto& pr : kPairs) {
    i = pr[0];
    j = pr[1];
    det = lv[j] * L[i] - lv[i] * L[j];
    if (std::fabs(det) > 0.025f) break;
  }
  const f32 s = (d[j] * L[i] - d[i] * L[j]) / det;
  const QVS_POINT3 q1 = Q(lp + s * lv);
  QVS_POINT3 q2;
  qvDistanceP2L(&q1, l2, &q2);
  if (p1 && p2) {
    *p1 = q1;
    *p2 = q2;
  }
  return qvDistanceP2P(&q1, &q2);
}
