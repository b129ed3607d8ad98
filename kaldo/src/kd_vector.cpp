// System-library vector routines over four-float points and vectors; the fourth lane is carried
// through as the vector unit does (KdVectorUnit scales w too).
#include <cfloat>

#include "kaldo/kd_math.h"
#include "quova/qvMath.h"

const KdPoint KD_ZERO_POINT = {0.0f, 0.0f, 0.0f, 1.0f};
const KdVector KD_ZERO_VECTOR = {0.0f, 0.0f, 0.0f, 0.0f};
const KdRotation KD_ZERO_ROTATION = {0, 0, 0};

void KdVectorUnit(KdVector* dst, const KdVector* src) {
  const KdVector s = src ? *src : *dst;
  // The vector unit's reciprocal square root of 0 is its largest float: a zero vector stays zero.
  const f32 r = qvInvertSqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  dst->x = s.x * r;
  dst->y = s.y * r;
  dst->z = s.z * r;
  dst->w = s.w * r;
}

void KdVectorAdd(KdVector* dst, const KdVector* a, const KdVector* b) {
  if (b) {
    const KdVector r = {b->x + a->x, b->y + a->y, b->z + a->z, b->w};
    *dst = r;
  } else {
    dst->Add(a);
  }
}

void KdVectorSub(KdVector* dst, const KdVector* a, const KdVector* b) {
  if (b) {
    const KdVector r = {a->x - b->x, a->y - b->y, a->z - b->z, a->w};
    *dst = r;
  } else {
    dst->Sub(a);
  }
}

void KdVectorMul(KdVector* dst, const KdVector* src, f32 f) {
  const KdVector s = src ? *src : *dst;
  *dst = {s.x * f, s.y * f, s.z * f, s.w};
}

void KdVectorOuterProduct(KdVector* out, const KdVector* a, const KdVector* b) {
  const KdVector r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x, 0.0f};
  *out = r;
}

f32 KdVectorInnerProduct(const KdVector* a, const KdVector* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void KdVectorCopy(KdVector* dst, const KdVector* src) { *dst = *src; }

void KdPointCopy(KdPoint* dst, const KdPoint* src) { *dst = *src; }
