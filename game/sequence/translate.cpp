/*
 * Blends a number or a point between two ends: Ease bends t by a numbered curve and the result
 * scales the difference, with unknown curves linear and t not clamped.
 */
#include "game/sequence/translate.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;
// Angle units (65536 a turn) of one radian.
constexpr f32 kRadToAngle = 10430.378f;

f32 Ease(int curve, f32 t) {
  switch (curve) {
    case 1:
      return t * t;
    case 2:
      return KdSqrt(t);
    case 3:
      // For t of 0, 0.5 and 1 the sine is -1, 0 and 1, which gives 0, 0.5 and 1.
      return 0.5f * (1.0f + KdSin(KdF32S32(kPi * (t - 0.5f) * kRadToAngle)));
    default:
      return t;
  }
}

}  // namespace

f32 CalculateTranslateRate(int curve, f32 from, f32 to, f32 t) {
  return from + (to - from) * Ease(curve, t);
}

void CalculateTranslateAdvance(KdPoint* out, const KdPoint* from, const KdPoint* to, int curve,
                               f32 t) {
  const f32 e = Ease(curve, t);
  out->x = from->x + (to->x - from->x) * e;
  out->y = from->y + (to->y - from->y) * e;
  out->z = from->z + (to->z - from->z) * e;
}
