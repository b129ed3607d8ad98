// The Wire renderer's vector-unit environment: the records its set-ups load and its readers and
// line routines read by role. Values a set-up does not write keep what an earlier one left.
#pragma once
#include "quova/qvCnkWire.h"
#include "qvCnkKit.h"

namespace wire {

struct Env {
  f32 m[4][4];                    // matrix rows
  f32 cx, cy, near_read, near_clip;  // centre; near depth of the readers and of the clip routines
  f32 offx, offy, zbias, pad0;    // GS coordinate centre, depth bias
  f32 xad, yad, zsign, clipxy;    // projection scales, depth sign, screen x/y bound
  f32 qx, qy, zmult, adc;         // depth scale; 0 clears the drawing-kick-suppress bit
  u128 seg_tag;                   // GIF tag in front of every segment
  bool fog;                       // the segment tag is the fog form
  f32 ooxad, ooyad;               // reciprocal scale
  f32 hx, hy;                     // half-width
  f32 len, r;                     // normal length, width factor
  f32 fog_one, fog_max, fa, fb;   // fog record
};
extern Env g_env;

// Segment GIF tags: NLOOP 1, PRE, PACKED, NREG 4; triangle strip with Gouraud, and FGE for fog.
inline constexpr u32 kPrimPlain = 0x0C, kPrimFog = 0x2C;
inline constexpr u64 kRegsXyz2 = 0x5555, kRegsXyzf2 = 0x4444;

// Finite result of the vector unit: overflow saturates to +-FLT_MAX.
inline f32 Fin(f32 v) {
  if (std::isnan(v)) return 0.0f;
  return std::isinf(v) ? std::copysign(FLT_MAX, v) : v;
}

// A view-space point projected with its true depth: (x xad / d + cx, y yad / d + cy, 1 / d, d),
// d = -z; a point in the eye plane gets the saturated reciprocal.
inline QVS_WIRE_POINT Project(f32 x, f32 y, f32 d) {
  const f32 q = cnk::Vu0Div(1.0f, d);
  return {Fin(Fin(Fin(x * g_env.xad) * q) + g_env.cx), Fin(Fin(Fin(y * g_env.yad) * q) + g_env.cy), q, d};
}

}  // namespace wire
