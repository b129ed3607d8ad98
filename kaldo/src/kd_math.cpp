// System-library scalar maths: angle-unit trigonometry over the graphics library's table sine,
// roots, rounding, powers and the random float (one draw of the console's rand()).
#include <cmath>

#include "ee/rand.h"
#include "kaldo/kd_math.h"
#include "quova/qvMath.h"

namespace {

// Radians to the angle unit, truncated toward zero.
int ToAngle(f32 radians) { return KdF32S32(radians * KD_RAD_TO_ANGLE); }

}  // namespace

f32 KdSin(int a) { return qvSin(a); }
f32 KdCos(int a) { return qvCos(a); }
f32 KdTan(int a) { return std::tan(static_cast<f32>(a) * KD_ANGLE_TO_RAD); }
int KdArcCos(f32 v) { return ToAngle(std::acos(v)); }
int KdArcTan(f32 v) { return ToAngle(std::atan(v)); }
int KdArcTan2(f32 y, f32 x) { return ToAngle(std::atan2(y, x)); }
f32 KdAbs(f32 v) { return std::fabs(v); }
f32 KdHypot(f32 a, f32 b) { return std::sqrt(a * a + b * b); }
f32 KdSqrt(f32 v) { return std::sqrt(v); }
f32 KdRoundOff(f32 v) { return qvRoundOff(v); }
f32 KdRoundUp(f32 v) { return qvRoundUp(v); }
f32 KdPow(f32 x, f32 y) { return std::pow(x, y); }

f32 KdPow(f32 x, int n) {
  if (n == 0) return 1.0f;
  if (n < 0) return std::pow(x, static_cast<f32>(n));
  f32 result = 1.0f;
  f32 square = x;
  for (u32 bits = static_cast<u32>(n); bits != 0; bits >>= 1) {
    if (bits & 1) result *= square;
    square *= square;
  }
  return result;
}

f32 KdRandom() {
  const s32 r = ee::Rand();
  // The console converts with truncation; rounding to nearest could make 2^31 - 1 into 2^31
  // and the result 1.0, so round toward zero here too.
  f32 f = static_cast<f32>(r);
  if (static_cast<s64>(f) > r) f = std::nextafter(f, 0.0f);
  return f * 0x1p-31f;
}
