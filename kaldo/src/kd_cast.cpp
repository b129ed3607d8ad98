// System-library float/integer conversions with the console's saturation rules.
#include <cmath>

#include "kaldo/kd_math.h"

// Converts between 32-bit floats and integers, clamping floats that are out of range and turning
// NaN into 0.
s32 KdF32S32(f32 v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return 0x7FFFFFFF;
  if (v < -2147483648.0f) return static_cast<s32>(0x80000000u);
  return static_cast<s32>(v);
}

u32 KdF32U32(f32 v) {
  const s32 s = KdF32S32(v);
  if (s < 0) return 0;
  if (s == 0x7FFFFFFF) return 0xFFFFFFFFu;
  return static_cast<u32>(s);
}

f32 KdS32F32(s32 v) { return static_cast<f32>(v); }

f32 KdU32F32(u32 v) {
  if (v < 0x80000000u) return static_cast<f32>(static_cast<s32>(v));
  // Halving keeps the value within s32: 0x80000000 becomes 0x40000000, converts exactly, and
  // doubles back to 2147483648.0.
  return static_cast<f32>(static_cast<s32>(v >> 1)) * 2.0f;
}
