// Triangle clipping of the renderer's VU1 programs against the near plane and the screen's x and
// y extents, one plane after the other.
#include "gv_clip.h"

namespace {

GvClipVertex Lerp(const GvClipVertex& a, const GvClipVertex& b, f32 t) {
  GvClipVertex v{};
  v.x = a.x + (b.x - a.x) * t;
  v.y = a.y + (b.y - a.y) * t;
  v.z = a.z + (b.z - a.z) * t;
  v.u = a.u + (b.u - a.u) * t;
  v.v = a.v + (b.v - a.v) * t;
  for (u32 s = 0; s < 32; s += 8) {
    const f32 ca = static_cast<f32>((a.rgba >> s) & 0xFF), cb = static_cast<f32>((b.rgba >> s) & 0xFF);
    v.rgba |= GvSaturate(ca + (cb - ca) * t + 0.5f, 255) << s;
  }
  return v;
}

}  // namespace

u32 GvClipTriangle(const GvSystemParameter& p, const GvClipVertex& a, const GvClipVertex& b, const GvClipVertex& c,
                   GvClipVertex out[GV_CLIP_MAX_VERTICES]) {
  GvClipVertex work[GV_CLIP_MAX_VERTICES];
  GvClipVertex* poly[2] = {work, out};
  // Every plane leaves the result in the other array; five planes end in `out`.
  u32 count = 3;
  poly[0][0] = a, poly[0][1] = b, poly[0][2] = c;
  int cur = 0;
  const f32 nz = p.near_z, cx = p.clip_x_size, cy = p.clip_y_size, dx = p.dPasp_x, dy = p.dPasp_y;
  // Plane k: f(v) <= 0 inside.
  auto f = [&](int k, const GvClipVertex& v) -> f32 {
    switch (k) {
      case 0: return v.z - nz;
      case 1: return dx * v.x + cx * v.z;
      case 2: return -dx * v.x + cx * v.z;
      case 3: return dy * v.y + cy * v.z;
      default: return -dy * v.y + cy * v.z;
    }
  };
  constexpr int kPlanes = 5;
  for (int k = 0; k < kPlanes; ++k) {
    const GvClipVertex* in = poly[cur];
    GvClipVertex* o = poly[cur ^ 1];
    u32 m = 0;
    for (u32 i = 0; i < count; ++i) {
      const GvClipVertex& s = in[i];
      const GvClipVertex& e = in[(i + 1) % count];
      const f32 fs = f(k, s), fe = f(k, e);
      // A convex polygon gains at most one vertex a plane; rounding cannot push it past the room.
      if (fs <= 0 && m < GV_CLIP_MAX_VERTICES) o[m++] = s;
      if ((fs <= 0) != (fe <= 0) && m < GV_CLIP_MAX_VERTICES) o[m++] = Lerp(s, e, fs / (fs - fe));
    }
    count = m;
    cur ^= 1;
    if (count < 3) return 0;  // wholly outside
  }
  return count;
}
