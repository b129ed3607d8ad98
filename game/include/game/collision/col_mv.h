// Push-out: the vector that moves the first shape out of the second, for every pair of sphere,
// capsule and box records, with a small clearance. The vector forms bend the push towards a
// preferred direction; a push along a box face reports the face in a ColMvStatus.
#pragma once
#include "game/collision/col_data.h"

// Filled only when a push runs along a box face.
struct ColMvStatus {
  KdPoint point;            // foot of the pushed centre on the face
  KdVector normal;          // the face's outward unit normal
  u32 flags;                // the box record's flags word
  const f32* matrix;        // the box record's node 0 current matrix
  const f32* prevMatrix;    // its previous matrix
};

// The mover's first record out of the other's first record; the reference point serves
// sphere-against-box.
void colmvNearOut(KdVector* push, ColData* mover, ColData* other, const KdPoint* reference);
// Bent towards the direction; non-zero only when a box face push filled the status.
int colmvNearVectorOut(KdVector* push, ColData* mover, ColData* other, const KdVector* direction, ColMvStatus* status);

// Pair functions: the push for the first shape.
void _colmvPushOutSfS(KdVector* push, const KdCollisionSphere* a, const KdCollisionSphere* b);
void _colmvNearVOutSfS(KdVector* push, const KdCollisionSphere* a, const KdCollisionSphere* b, const KdVector* direction);
void _colmvPushOutSfC(KdVector* push, const KdCollisionSphere* a, const KdCollisionCapsule* b);
void _colmvNearVOutSfC(KdVector* push, const KdCollisionSphere* a, const KdCollisionCapsule* b,
                       const KdVector* direction);
void _colmvPushOutCfC(KdVector* push, const KdCollisionCapsule* a, const KdCollisionCapsule* b);
void _colmvNearVOutCfC(KdVector* push, const KdCollisionCapsule* a, const KdCollisionCapsule* b,
                       const KdVector* direction);
// 1 when the push ran along a face (status point and normal filled; status may be null).
int _colmvPushOutSfB(KdVector* push, const KdCollisionSphere* a, const KdCollisionParahexa* b, ColMvStatus* status);
// 3 when the sphere was placed on the segment towards the reference point.
int _colmvNearOutSfB(KdVector* push, const KdCollisionSphere* a, const KdCollisionParahexa* b, const KdPoint* reference);
int _colmvPushOutCfB(KdVector* push, const KdCollisionCapsule* a, const KdCollisionParahexa* b, ColMvStatus* status);

// Record-level dispatchers by the mover's type.
void _colmvNearOutSphere(KdVector* push, ColData* mover, ColData* other, const KdPoint* reference);
int _colmvNearVOutSphere(KdVector* push, ColData* mover, ColData* other, const KdVector* direction,
                         ColMvStatus* status);
void _colmvPushOutCapsule(KdVector* push, ColData* mover, ColData* other);
int _colmvNearVOutCapsule(KdVector* push, ColData* mover, ColData* other, const KdVector* direction,
                          ColMvStatus* status);
// A box mover gets the reversed push of the other shape, negated.
void _colmvPushOutBox(KdVector* push, ColData* mover, ColData* other);

// Each coordinate of x lies between a's and b's.
int _colmvIsInP2P(const KdPoint* x, const KdPoint* a, const KdPoint* b);
// p lies in front of the planes through a, b, c, d with normals b - a, c - b, d - c, a - d.
int _colmvInSquare(const KdPoint* p, const KdPoint* a, const KdPoint* b, const KdPoint* c, const KdPoint* d);
// A point inside the quad of four indexed vertices, in the x-y or y-z plane.
int _colmvCheckInP_SqXY(f32 x, f32 y, const int* indices, const KdPoint* vertices);
int _colmvCheckInP_SqYZ(f32 y, f32 z, const int* indices, const KdPoint* vertices);
// The four highest first; each four by x; then pairs (0, 1) and (4, 5) larger z first, (2, 3)
// and (6, 7) smaller z first, so that each group runs round its face.
void _colmvSortVertexBox(KdPoint corners[8]);
// Corner k of a box (0 the origin corner; 1 + e0, 2 + e0 + e1, 3 + e1, then 4-7 the same + e2).
void colmvBoxCorner(KdPoint* out, const KdCollisionParahexa* box, int k);
// Face f (0-5): a point on it, its outward direction (not normalised) and its four corners.
struct ColMvFace {
  u8 corner;
  s8 axis;  // edge giving the normal, 0-2, with sign
  s8 sign;
  u8 corners[4];
};
extern const ColMvFace kColMvBoxFaces[6];
extern const u8 kColMvCornerFaces[8][3];
