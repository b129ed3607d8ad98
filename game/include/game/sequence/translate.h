// Easing curves of every timed change: a value moved from a start to an end at a point t of the
// change (0 to 1, not clamped). Curves: 0 linear, 1 quadratic, 2 square root, 3 sine; any other
// number is linear.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_math.h"

f32 CalculateTranslateRate(int curve, f32 from, f32 to, f32 t);
// x, y and z of out; its w is left as it was.
void CalculateTranslateAdvance(KdPoint* out, const KdPoint* from, const KdPoint* to, int curve,
                               f32 t);
