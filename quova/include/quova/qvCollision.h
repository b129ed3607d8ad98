// Graphics-library collision and distance primitives: overlap tests of spheres, capsules and
// boxes, and distances between points, lines and planes. Pure single-precision functions.
#pragma once
#include "quova/qvMath.h"

struct QVS_SPHERE {
  QVS_POINT3 c;
  f32 r;
};
static_assert(sizeof(QVS_SPHERE) == 16);

// The axis segment c1-c2 and the radius.
struct QVS_CAPSULE {
  QVS_POINT3 c1, c2;
  f32 r;
};
static_assert(sizeof(QVS_CAPSULE) == 28);

// A box: one corner and the three edge vectors from it (treated as mutually perpendicular).
struct QVS_PARAHEXA {
  QVS_POINT3 p;
  QVS_POINT3 v[3];
};
static_assert(sizeof(QVS_PARAHEXA) == 48);

// A line (point and direction) or a plane (point and normal); the vector need not be unit.
struct QVS_POINT_VECTOR {
  f32 px, py, pz;
  f32 vx, vy, vz;
};
static_assert(sizeof(QVS_POINT_VECTOR) == 24);

// Overlap tests: 1 when the solids touch or overlap, else 0.
int qvCollisionCheckSS(const QVS_SPHERE* sp1, const QVS_SPHERE* sp2);
int qvCollisionCheckSC(const QVS_SPHERE* sp, const QVS_CAPSULE* cp);
int qvCollisionCheckCC(const QVS_CAPSULE* cp1, const QVS_CAPSULE* cp2);
int qvCollisionCheckB2S(const QVS_PARAHEXA* cubo, const QVS_SPHERE* sp);
int qvCollisionCheckB2C(const QVS_PARAHEXA* cubo, const QVS_CAPSULE* cp);
int qvCollisionCheckB2B2(const QVS_PARAHEXA* ca, const QVS_PARAHEXA* cb);

// Distances; the point outputs may be null. Point-point, point-line and line-line distances
// below about 0.158 (squared below 0.025) are reported as 0.
f32 qvDistanceP2P(const QVS_POINT3* p1, const QVS_POINT3* p2);
f32 qvDistanceP2L(const QVS_POINT3* p, const QVS_POINT_VECTOR* l, QVS_POINT3* cp);
f32 qvDistanceP2PL(const QVS_POINT3* p, const QVS_POINT_VECTOR* pl, QVS_POINT3* cp);
// Closest points are written only when both p1 and p2 are given (for parallel lines p1 gets
// l1's point and p2 its foot on l2, each when given).
f32 qvDistanceL2L(const QVS_POINT_VECTOR* l1, const QVS_POINT_VECTOR* l2, QVS_POINT3* p1, QVS_POINT3* p2);
// Parallel planes: their distance (l set to zeros). Otherwise 0 and the intersection line in l.
f32 qvDistancePL2PL(const QVS_POINT_VECTOR* pl1, const QVS_POINT_VECTOR* pl2, QVS_POINT_VECTOR* l);
// v = (p1 - p0) x (p2 - p0), not normalised.
void qvGetPlaneNormal2(const QVS_POINT3* p0, const QVS_POINT3* p1, const QVS_POINT3* p2, QVS_POINT3* v);
int qvIsParalellL2L(const QVS_POINT_VECTOR* l1, const QVS_POINT_VECTOR* l2);
int qvIsParalellPL2PL(const QVS_POINT_VECTOR* pl1, const QVS_POINT_VECTOR* pl2);
