// Graphics-library scalar maths: table sine and cosine of integer angles (65536 = one turn),
// square roots, rounding and cubic Bezier evaluation, with the library's small point records.
#pragma once
#include "ee/types.h"

struct QVS_POINT2 {
  f32 x, y;
};

struct QVS_POINT3 {
  f32 x, y, z;
};
static_assert(sizeof(QVS_POINT3) == 12);

// Quarter sine wave at 4096 steps per turn: entry i = sin(i * pi / 2048), six decimals.
inline constexpr u32 QV_SINCOS_TBL_SIZE = 1025;
extern const f32 qvSinCosTbl[QV_SINCOS_TBL_SIZE];

f32 qvSin(int n);
f32 qvCos(int n);
f32 qvSqrt(f32 n);
// 1/sqrt(n); 0 gives the largest float, as the vector unit's reciprocal square root does.
f32 qvInvertSqrt(f32 n);
f32 qvRoundOff(f32 n);
f32 qvRoundUp(f32 n);
// idata: P0, P1, P2, P3 as 12 floats; odata: 3 floats.
void qvCubicBezierSpline(const f32* idata, f32* odata, f32 frame);
