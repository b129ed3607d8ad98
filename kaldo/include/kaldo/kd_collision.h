// System-library collision routines over the graphics library's primitives, taking the library's
// four-float points and vectors (their w components are ignored).
#pragma once
#include "kaldo/kd_math.h"

struct KdCollisionSphere {
  KdPoint c;
  f32 r;
};

// The segment c1-c2 and the radius.
struct KdCollisionCapsule {
  KdPoint c1, c2;
  f32 r;
};

// One corner and the three edge vectors from it.
struct KdCollisionParahexa {
  KdPoint p;
  KdVector v[3];
};

// Eight corner points; no routine takes it.
struct KdCollisionBox {
  KdPoint p[8];
};

// A point and a direction (or a plane normal when used as a plane); the packed layout the
// graphics library takes as it is.
struct KdCollisionLine {
  f32 px, py, pz;
  f32 vx, vy, vz;
};

// Overlap tests: non-zero on overlap.
int KdCollisionCheckSS(KdCollisionSphere* sp1, KdCollisionSphere* sp2);
int KdCollisionCheckCC(KdCollisionCapsule* cp1, KdCollisionCapsule* cp2);
int KdCollisionCheckSC(KdCollisionSphere* sp, KdCollisionCapsule* cp);
int KdCollisionCheckB2B2(KdCollisionParahexa* ca, KdCollisionParahexa* cb);
int KdCollisionCheckB2C(KdCollisionParahexa* cubo, KdCollisionCapsule* cp);
int KdCollisionCheckB2S(KdCollisionParahexa* cubo, KdCollisionSphere* sp);
int KdCollisionIsParalellPL2PL(KdCollisionLine* pl1, KdCollisionLine* pl2);

// Distances. Output points receive x, y and z only (their w is kept); a null output is skipped,
// and an output the primitive does not set stays as it was.
f32 KdCollisionDistanceP2L(KdPoint* p, KdCollisionLine* l, KdPoint* cp);
f32 KdCollisionDistanceP2PL(KdPoint* p, KdCollisionLine* pl, KdPoint* cp);
f32 KdCollisionDistanceL2L(KdCollisionLine* l1, KdCollisionLine* l2, KdPoint* cp1, KdPoint* cp2);
void KdCollisionGetPlaneNormal2(KdVector* v, KdPoint* p0, KdPoint* p1, KdPoint* p2);
f32 KdCollisionDistanceP2P(KdPoint* p1, KdPoint* p2);
