// Free maths of the game objects. Rotations build a unit matrix and rotate it; CheckInner
// compares squares so that no root is taken.
#include "game/objects/object_math.h"

#include "ee/rand.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_camera.h"

namespace {

using RotateFn = void (*)(f32*, int, int, int, const f32*);

// The two overloads let Apply pick the vector or the point transform from the type it carries.
void Calc(KdVector* out, const f32* m, const KdVector* in) { KdMatrixCalcVector(out, m, in); }
void Calc(KdPoint* out, const f32* m, const KdPoint* in) { KdMatrixCalcPoint(out, m, in); }

// The value carried through a unit matrix rotated in the given order.
template <class T>
void Apply(T* out, const KdRotation* r, const T* in, RotateFn rotate) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  rotate(m, r->x, r->y, r->z, nullptr);
  Calc(out, m, in);
}

}  // namespace

// Both ends are included and may come in either order: Rd(5, 2) adds a remainder of 0 to 3 to 2.
// The s64 arithmetic keeps the span from overflowing when the ends lie far apart.
int Rd(int a, int b) {
  if (a == b) return a;
  const s64 lo = a < b ? a : b;
  const s64 hi = a < b ? b : a;
  return static_cast<int>(lo + ee::Rand() % (hi - lo + 1));
}

f32 Rdf(f32 a, f32 b) {
  if (a == b) return b;
  const f32 lo = a < b ? a : b;
  const f32 hi = a < b ? b : a;
  return lo + (hi - lo) * KdRandom();
}

// With 30, draws from 1 to 30 succeed. Below 1 the answer is 0 and no random number is used up.
int Rd2(int percent) {
  if (percent < 1) return 0;
  return Rd(1, 100) <= percent ? 1 : 0;
}

void MatrixApplyVector(KdVector* out, const KdRotation* rotation, const KdVector* in) {
  Apply(out, rotation, in, KdMatrixRotateXYZ);
}

void MatrixApplyPoint(KdPoint* out, const KdRotation* rotation, const KdPoint* in) {
  Apply(out, rotation, in, KdMatrixRotateXYZ);
}

void MatrixApplyVectorZXY(KdVector* out, const KdRotation* rotation, const KdVector* in) {
  Apply(out, rotation, in, KdMatrixRotateZXY);
}

void MatrixApplyPointZXY(KdPoint* out, const KdRotation* rotation, const KdPoint* in) {
  Apply(out, rotation, in, KdMatrixRotateZXY);
}

// Gives a - b the short way round a 65536-unit turn, then clamps it to the limit on both sides.
// For 1000 and 65000 the raw -64000 becomes 1536. An exact half turn keeps its sign, so both 32768
// and -32768 can come out.
int AngleCalculateDifference(int a, int b, int limit) {
  int d = (a & 0xFFFF) - (b & 0xFFFF);
  if (d >= 32769) {
    d -= 65536;
  } else if (d < -32768) {
    d += 65536;
  }
  if (d > limit) return limit;
  if (d < -limit) return -limit;
  return d;
}

int AngleCalculateDifferenceF(int a, int b, f32 f) {
  return KdF32S32(static_cast<f32>(AngleCalculateDifference(a, b, 65536)) * f);
}

void RotationCalculateDifference(KdRotation* out, KdRotation* a, KdRotation* b, KdRotation* limit) {
  // A half turn is the largest difference possible, so a null limit clamps nothing.
  const KdRotation half{32768, 32768, 32768};
  const KdRotation* l = limit ? limit : &half;
  out->x = AngleCalculateDifference(a->x, b->x, l->x);
  out->y = AngleCalculateDifference(a->y, b->y, l->y);
  out->z = AngleCalculateDifference(a->z, b->z, l->z);
}

// Expects a signed difference within a half turn. Front reaches 8192 and back starts at 24576,
// both inclusive; between them the sign picks the side. The s64 lets the lowest int be negated.
AngleCross AngleToCross(int angle) {
  const s64 m = angle < 0 ? -static_cast<s64>(angle) : angle;
  if (m <= 8192) return ANGLE_CROSS_FRONT;
  if (m >= 24576) return ANGLE_CROSS_BACK;
  return angle < 0 ? ANGLE_CROSS_NEGATIVE : ANGLE_CROSS_POSITIVE;
}

// The vector points from b to a.
void PointToVector(KdVector* out, const KdPoint* a, const KdPoint* b) {
  out->Set(a->x - b->x, a->y - b->y, a->z - b->z, 0.0f);
}

f32 VectorToLength(const KdVector* v) { return KdSqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

f32 VectorToLength(const KdPoint* p) { return KdSqrt(p->x * p->x + p->y * p->y + p->z * p->z); }

f32 VectorToLength(const KdPoint* a, const KdPoint* b) {
  KdVector d;
  PointToVector(&d, a, b);
  return VectorToLength(&d);
}

void VectorToRotation(KdRotation* out, const KdVector* v) { _VdVectorToRotation(out, v); }

void VectorToRotation(KdRotation* out, const KdPoint* p) { _VdVectorToRotation(out, p->x, p->y, p->z); }

void VectorToRotation(KdRotation* out, const KdPoint* a, const KdPoint* b) { _VdVectorToRotation(out, b, a); }

// The radius is exclusive: an offset of (3, 4, 0) with r = 5 compares 25 < 25 and gives 0.
int CheckInner(const KdPoint* a, const KdPoint* b, f32 r) {
  const f32 x = b->x - a->x, y = b->y - a->y, z = b->z - a->z;
  return x * x + y * y + z * z < r * r ? 1 : 0;
}
