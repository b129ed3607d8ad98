// Triangle clipping of the renderer's VU1 programs: a triangle in view space is cut against the
// near plane and the screen's x and y extents (all planes linear in view space) into a convex
// polygon, which the programs then send as triangles of their own.
#pragma once
#include "gravenor/gv_system.h"

// Float to an unsigned field, saturating; NaN gives 0.
inline u32 GvSaturate(f32 f, u32 max) {
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<f32>(max)) return max;
  return static_cast<u32>(f);
}

// A vertex ready to send: view position, texture coordinates (before Q), colour bytes (R low).
struct alignas(16) GvClipVertex {
  f32 x, y, z, u;
  f32 v;
  u32 rgba;
  u32 pad[2];
};

// A clipped triangle keeps at most three vertices plus one for each of the five planes.
inline constexpr u32 GV_CLIP_MAX_VERTICES = 8;

// Nearer than the near plane, or behind the eye: such a vertex has no usable projection.
inline bool GvClipTooNear(const GvSystemParameter& p, const GvClipVertex& v) { return !(v.z <= p.near_z); }

// Clips the triangle (a, b, c) and writes what is left to `out` as a convex polygon; returns its
// number of vertices, below 3 when nothing is left.
u32 GvClipTriangle(const GvSystemParameter& p, const GvClipVertex& a, const GvClipVertex& b, const GvClipVertex& c,
                   GvClipVertex out[GV_CLIP_MAX_VERTICES]);
