// Free maths of the game objects: random integers, floats and percentages from the console's
// rand(), rotating vectors and points, signed angle differences with limits, the side of a
// relative angle, and lengths, distances and directions between points.
#pragma once
#include "kaldo/kd_math.h"

// The side of a relative angle.
enum AngleCross : u8 { ANGLE_CROSS_FRONT = 0, ANGLE_CROSS_BACK = 1, ANGLE_CROSS_NEGATIVE = 2, ANGLE_CROSS_POSITIVE = 3 };

// An integer from the smaller to the larger bound, both included; a when a = b (no draw).
int Rd(int a, int b);
// b when a = b; else in [lo, hi).
f32 Rdf(f32 a, f32 b);
// 1 with probability percent in 100; 0 without a draw when percent < 1.
int Rd2(int percent);

void MatrixApplyVector(KdVector* out, const KdRotation* rotation, const KdVector* in);
void MatrixApplyPoint(KdPoint* out, const KdRotation* rotation, const KdPoint* in);
void MatrixApplyVectorZXY(KdVector* out, const KdRotation* rotation, const KdVector* in);
void MatrixApplyPointZXY(KdPoint* out, const KdRotation* rotation, const KdPoint* in);

// The signed turn from b to a on the low 16 bits, clamped to [-limit, limit].
int AngleCalculateDifference(int a, int b, int limit);
// The full difference times f, truncated toward zero.
int AngleCalculateDifferenceF(int a, int b, f32 f);
// a + step as the machine's 32-bit add gives it (wrapping): a step from a damaged factor may be
// any value.
inline int AngleAddWrapped(int a, int step) { return static_cast<int>(static_cast<u32>(a) + static_cast<u32>(step)); }
// Per axis; a null limit means 32768 on every axis.
void RotationCalculateDifference(KdRotation* out, KdRotation* a, KdRotation* b, KdRotation* limit);
AngleCross AngleToCross(int angle);

// a - b as a direction.
void PointToVector(KdVector* out, const KdPoint* a, const KdPoint* b);
f32 VectorToLength(const KdVector* v);
f32 VectorToLength(const KdPoint* p);
f32 VectorToLength(const KdPoint* a, const KdPoint* b);
// The rotation about X and Y pointing along the direction (Z = 0).
void VectorToRotation(KdRotation* out, const KdVector* v);
void VectorToRotation(KdRotation* out, const KdPoint* p);
// The rotation pointing from b toward a.
void VectorToRotation(KdRotation* out, const KdPoint* a, const KdPoint* b);
// 1 when b lies strictly within r of a.
int CheckInner(const KdPoint* a, const KdPoint* b, f32 r);
