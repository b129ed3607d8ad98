// Bump-mapped textured strips of the Simple renderer: the light direction in the bump texture's
// axes encoded as an offset colour, and the strips written as 32-byte records into the core's
// vertex list (back faces culled, runs of visible triangles, near triangles cut at depth 1).
#include <cmath>

#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "qvCnkKit.h"

const u32 _qv_cnk_simple_bump_lt_color_ = 0xFF000000u;

namespace {

// Base colour and bump light word of the chunk the clip form draws.
u32 base = 0;
u32 offset = 0;

constexpr u32 kVertex = 0xE0000000u, kLast = 0xF0000000u;
constexpr f32 kOctants[8] = {0, 64, 128, -64, 256, -192, -128, 192};

// One strip vertex with its texture coordinates.
struct BumpVertex {
  const QVS_CNK_VBUF* v;
  f32 u, t;
};

f32* Put(f32* sq, u32 control, f32 x, f32 y, f32 ooz, f32 u, f32 v, u32 b, u32 o) {
  u32* w = reinterpret_cast<u32*>(sq);
  w[0] = control;
  sq[1] = x;
  sq[2] = y;
  sq[3] = ooz;
  sq[4] = u;
  sq[5] = v;
  w[6] = b;
  w[7] = o;
  return sq + 8;
}
f32* Put(f32* sq, u32 control, const BumpVertex& p) {
  return Put(sq, control, p.v->x, p.v->y, p.v->ooz, p.u, p.t, base, offset);
}

// The light direction of _qv_vertex_simple in the bump texture's axes (tangent x binormal, minus
// tangent, binormal), after the current matrix; its bump light word.
u32 ChunkLight() {
  const f32* tb = _qv_cnk_simple_bump_tex_vector_;
  f32 m[16];
  st_ext(m);
  f32 fr[16] = {tb[1] * tb[5] - tb[2] * tb[4], tb[2] * tb[3] - tb[0] * tb[5], tb[0] * tb[4] - tb[1] * tb[3], 0,
                -tb[0], -tb[1], -tb[2], 0,
                tb[3], tb[4], tb[5], 0,
                0, 0, 0, 1};
  qvMultiMatrix(fr, m);
  const QVS_CNK_SIMPLE_WORK& w = _qv_vertex_simple;
  QVS_POINT3 lt;
  lt.x = fr[0] * w.lx + fr[1] * w.ly + fr[2] * w.lz;
  lt.y = fr[4] * w.lx + fr[5] * w.ly + fr[6] * w.lz;
  lt.z = fr[8] * w.lx + fr[9] * w.ly + fr[10] * w.lz;
  qvUnitVector(&lt);
  const f32 v[3] = {lt.x, lt.y, lt.z};
  return qvCnkSimpleBumpLight(v);
}

// Walks every strip of the chunk; `clip` adds the depth test and the near cut.
f32* BumpStrips(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div, bool clip) {
  base = _qv_cnk_simple_bump_lt_color_;
  offset = ChunkLight();
  const f32 fwork0 = (_qv_control_3d_flag_ & QV_CTL_INVERT_CULL) ? -1.0f : 1.0f;
  cnk::StripCursor cur(plist, _qv_cnk_strip_end_, j, 3, cnk::VbufEntries(sizeof(QVS_CNK_VBUF)));
  cnk::Strip s;
  while (cur.Next(s)) {
    if (!s.drawable) continue;
    auto at = [&](u32 k) {
      const s16* e = cur.Entry(s.entries, k);
      return BumpVertex{&vbuf[e[0]], f32(e[1]) * div, f32(e[2]) * div};
    };
    f32 sign = fwork0 * s.sign;
    BumpVertex p0 = at(0), p1 = at(1);
    bool open = false;
    for (u32 k = 2; k < s.n; ++k) {
      const BumpVertex p2 = at(k);
      const f32 area = (p0.v->y - p1.v->y) * (p2.v->x - p1.v->x) - (p0.v->x - p1.v->x) * (p2.v->y - p1.v->y);
      bool visible = area * sign < 0.0f;
      const int near = (p0.v->z <= 1.0f) + (p1.v->z <= 1.0f) + (p2.v->z <= 1.0f);
      if (clip && near > 0) visible = false;
      if (visible) {
        if (!open) {
          SQ = Put(SQ, kVertex, p0);
          open = true;
        }
        SQ = Put(SQ, kVertex, p1);
      } else if (open) {
        SQ = Put(SQ, kLast, p1);
        open = false;
      }
      if (clip && near > 0 && near < 3) {
        SQ = qvCnkSimpleTextureBumpNearClip(p0.v, p1.v, p2.v, SQ, p0.u, p0.t, p1.u, p1.t, p2.u, p2.t, amb, sign);
      }
      p0 = p1;
      p1 = p2;
      sign = -sign;
    }
    if (open) SQ = Put(SQ, kLast, p1);
  }
  return SQ;
}

}  // namespace

QV_CNK_SIMPLE_FUNC _qvCnkBumpFunctionS = qvCnkSimpleTextureBump;
QV_CNK_SIMPLE_FUNC _qvCnkBumpFunctionClipS = qvCnkSimpleTextureBumpClip;

u32 qvCnkSimpleBumpLight(const f32* lt) {
  const f32 x = lt[0], y = lt[1], z = lt[2];
  const f32 xzsq = x * x + z * z;
  f32 r = 0.0f;
  int octant = 0;
  if (((cnk::Bits(x) | cnk::Bits(z)) & 0x7FFFFFFFu) >= 0x10000000u) {
    if (std::fabs(x) < std::fabs(z)) {
      octant = 1;
      r = x / z;
    } else {
      r = z / x;
    }
  }
  const f32 yy = std::signbit(y) ? 0.00001f : y;
  const f32 a = std::fabs(r);
  const f32 angle = a * (43.562813f - 11.562812f * a);
  if (std::signbit(x)) octant += 2;
  if (std::signbit(z)) octant += 4;
  f32 azimuth = std::fabs(angle - kOctants[octant]);
  const f32 den = xzsq + yy * yy;
  // A zero direction has no elevation; its cosine term is taken as 0.
  const f64 cos_t = den > 0.0f ? 255.0 * std::sqrt(f64(xzsq / den)) : 0.0;
  azimuth -= 64.0f;
  if (azimuth < 0.0f) azimuth += 255.0f;
  // A direction that is not a number gives the terms 0.
  const u32 c = cos_t > 255.0 ? 0xFFu : (cos_t >= 0.0 ? u32(cos_t) & 0xFF : 0u);
  const u32 az = azimuth > 255.0f ? 0xFFu : (azimuth >= 0.0f ? u32(azimuth) & 0xFF : 0u);
  return 0x80000000u | c << 8 | az;
}

f32* qvCnkSimpleTextureBump(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div) {
  return BumpStrips(plist, vbuf, j, SQ, amb, div, false);
}

f32* qvCnkSimpleTextureBumpClip(s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div) {
  return BumpStrips(plist, vbuf, j, SQ, amb, div, true);
}

f32* qvCnkSimpleTextureBumpNearClip(const QVS_CNK_VBUF* p0, const QVS_CNK_VBUF* p1, const QVS_CNK_VBUF* p2, f32* SQ,
                                    f32 u0, f32 v0, f32 u1, f32 v1, f32 u2, f32 v2, f32, f32 sign) {
  if (_qv_control_3d_flag_ & QV_CTL_OWN_NEAR_CLIP) return SQ;
  const QVS_SCREEN& sc = _qv_screen_;
  const QVS_CNK_VBUF* p[3] = {p0, p1, p2};
  const f32 us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
  f32 X[3], Y[3], D[3];
  for (int k = 0; k < 3; ++k) {
    D[k] = p[k]->z;
    X[k] = (p[k]->x - sc.cx) * D[k] * sc.ooxad;
    Y[k] = (p[k]->y - sc.cy) * D[k] * sc.ooyad;
  }
  const f32 orient = X[2] * (D[1] * Y[0] - Y[1] * D[0]) + Y[2] * (X[1] * D[0] - D[1] * X[0]) +
                     D[2] * (Y[1] * X[0] - X[1] * Y[0]);
  // The view-space determinant carries the sign of xad x yad against the screen-space area (the
  // screen's y runs opposite to the view's when yad is negative): scaled by it, a triangle is kept
  // exactly when the strip walk would find it facing on screen.
  if (!(orient * sign * (sc.xad * sc.yad) < 0.0f)) return SQ;
  struct Point {
    f32 x, y, ooz, u, v;
  } pt[4];
  int n = 0;
  for (int cur = 0, prev = 2; cur < 3; prev = cur++) {
    const bool pin = D[prev] > 1.0f, cin = D[cur] > 1.0f;
    if (pin != cin) {
      const f32 t = (1.0f - D[prev]) / (D[cur] - D[prev]);
      const f32 x = X[prev] + t * (X[cur] - X[prev]), y = Y[prev] + t * (Y[cur] - Y[prev]);
      pt[n++] = {sc.cx + sc.xad * x, sc.cy + sc.yad * y, 1.0f, us[prev] + t * (us[cur] - us[prev]),
                 vs[prev] + t * (vs[cur] - vs[prev])};
    }
    if (cin) pt[n++] = {p[cur]->x, p[cur]->y, p[cur]->ooz, us[cur], vs[cur]};
  }
  if (n < 3) return SQ;
  const int order[4] = {0, 1, n == 4 ? 3 : 2, 2};
  for (int i = 0; i < n; ++i) {
    const Point& q = pt[order[i]];
    SQ = Put(SQ, i == n - 1 ? kLast : kVertex, q.x, q.y, q.ooz, q.u, q.v, base, offset);
  }
  return SQ;
}
