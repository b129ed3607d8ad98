// GS rasteriser, reference form: vertex queue and drawing kicks, then points, lines, line
// strips, triangles, strips, fans and sprites through the GS pixel pipeline (texture sampling
// with CLUTs, TEXA, filtering and mipmaps; texture function; fog; alpha, destination-alpha and
// depth tests; alpha blending; dithering; colour clamp; FBA; frame and Z masks), one pixel at a
// time with every register field decoded where it is used. Coordinates are 12.4 fixed point
// with pixel centres on integers and the top-left fill rule. The specialised pipeline
// (gs_draw_fast.cpp) must match it byte for byte.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gs_draw_common.h"

namespace gs::detail {

namespace {


Rgba Texel(const Ctx& c, u32 lvl, s32 x, s32 y) {
  const TexLevel& l = c.level[lvl];
  x = Wrap(x, l.w, c.clamp.WMS(), c.clamp.MINU(), c.clamp.MAXU(), lvl);
  y = Wrap(y, l.h, c.clamp.WMT(), c.clamp.MINV(), c.clamp.MAXV(), lvl);
  return DecodeTexel(c, LoadElement(c.tex0.PSM(), ElementAddress(*c.tl, l.tbp, l.tbw, u32(x) & 2047, u32(y) & 2047)));
}

Rgba SampleLevel(const Ctx& c, u32 lvl, f32 u, f32 v, bool linear) {
  f32 scale = 1.0f / f32(1u << lvl);
  u *= scale;
  v *= scale;
  if (!linear) return Texel(c, lvl, Floor(u), Floor(v));
  // Bilinear: texel centres at +0.5, weights with 4 fraction bits as the GS has.
  f32 uu = u - 0.5f, vv = v - 0.5f;
  s32 x0 = Floor(uu), y0 = Floor(vv);
  s32 fx = s32((uu - f32(x0)) * 16.0f), fy = s32((vv - f32(y0)) * 16.0f);
  Rgba t00 = Texel(c, lvl, x0, y0), t10 = Texel(c, lvl, x0 + 1, y0);
  Rgba t01 = Texel(c, lvl, x0, y0 + 1), t11 = Texel(c, lvl, x0 + 1, y0 + 1);
  auto mix = [&](s32 a, s32 b, s32 cc, s32 d) {
    s32 top = a * (16 - fx) + b * fx, bot = cc * (16 - fx) + d * fx;
    return (top * (16 - fy) + bot * fy) >> 8;
  };
  return Rgba{mix(t00.r, t10.r, t01.r, t11.r), mix(t00.g, t10.g, t01.g, t11.g), mix(t00.b, t10.b, t01.b, t11.b),
              mix(t00.a, t10.a, t01.a, t11.a)};
}

Rgba Sample(const Ctx& c, const Frag& fr) {
  f32 u, v;
  if (c.attr.FST()) {
    u = fr.s;
    v = fr.t;
  } else {
    f32 iq = fr.q != 0.0f ? 1.0f / fr.q : 0.0f;
    u = fr.s * iq * f32(c.level[0].w);
    v = fr.t * iq * f32(c.level[0].h);
  }
  // The GS holds texel coordinates in a few integer bits: far-off values (Q near 0) only
  // have to stay finite and in range for the integer conversions below.
  u = SaturateCoord(u);
  v = SaturateCoord(v);
  // Level of detail: K alone (LCM 1), or (log2(1/|Q|) << L) + K.
  f32 lod = c.tex1.K();
  if (c.tex1.LCM() == 0) {
    f32 aq = std::fabs(fr.q);
    lod += (aq > 0.0f && std::isfinite(aq) ? -std::log2(aq) : 0.0f) * f32(1u << c.tex1.L());
  }
  u32 mmin = c.tex1.MMIN();
  if (lod <= 0.0f || mmin <= kLinear || c.levels == 1) {
    bool linear = lod <= 0.0f ? c.tex1.MMAG() == 1 : (mmin == kLinear || mmin == kLinearMipNearest || mmin == kLinearMipLinear);
    return SampleLevel(c, 0, u, v, linear);
  }
  bool linear = mmin == kLinearMipNearest || mmin == kLinearMipLinear;
  f32 maxl = f32(c.levels - 1);
  if (mmin == kNearestMipNearest || mmin == kLinearMipNearest) {
    u32 lvl = u32(std::min(std::floor(lod + 0.5f), maxl));
    return SampleLevel(c, lvl, u, v, linear);
  }
  f32 l = std::min(lod, maxl);
  u32 l0 = u32(std::floor(l));
  u32 l1 = std::min<u32>(l0 + 1, c.levels - 1);
  s32 w = s32((l - f32(l0)) * 16.0f);
  Rgba a = SampleLevel(c, l0, u, v, linear), b = SampleLevel(c, l1, u, v, linear);
  return Rgba{(a.r * (16 - w) + b.r * w) >> 4, (a.g * (16 - w) + b.g * w) >> 4, (a.b * (16 - w) + b.b * w) >> 4,
              (a.a * (16 - w) + b.a * w) >> 4};
}

// The per-pixel pipeline after rasterisation.
void Pixel(const Ctx& c, s32 x, s32 y, const Frag& fr) {
  if (x < c.scx0 || x > c.scx1 || y < c.scy0 || y > c.scy1) return;
  if (RowMasked(c, y)) return;
  Rgba col{Clamp255(s32(fr.r)), Clamp255(s32(fr.g)), Clamp255(s32(fr.b)), Clamp255(s32(fr.a))};
  if (c.attr.TME()) col = TextureFunction(c, col, Sample(c, fr));
  if (c.attr.FGE()) ApplyFog(&col, Clamp255(s32(fr.f)), c.fogcol);
  bool fb_write = true, z_write = !c.zbuf.ZMSK(), rgb_only = false;
  if (c.test.ATE() && !AlphaPass(c.test.ATST(), col.a, s32(c.test.AREF()))) {
    const AlphaFailWrites& fail = kAlphaFail[c.test.AFAIL()];
    if (!fail.frame && !fail.z) return;
    fb_write = fail.frame;
    z_write = z_write && fail.z;
    rgb_only = fail.rgb_only;
  }
  const u32 fbp = c.frame.FBP() * 32, fbw = c.frame.FBW();
  u32 draw_x = u32(x) & 2047, draw_y = u32(y) & 2047;
  u32 old = 0;
  bool need_dst = c.test.DATE() || c.blend || c.frame.FBMSK() != 0 || rgb_only;
  const u32 fe = ElementAddress(*c.fl, fbp, fbw, draw_x, draw_y);
  if (need_dst) old = LoadElement(c.fpsm, fe);
  if (c.test.DATE() && c.fpsm != PSMCT24 && !DestinationAlphaPass(Is16(c.fpsm), old, c.test.DATM())) return;
  u32 z = FragmentZ(fr.z, f64(c.zmax));
  if (c.z_enabled) {
    u32 zb = c.zbuf.ZBP() * 32;
    u32 ze = ElementAddress(*c.zl, zb, fbw, draw_x, draw_y);
    if (!DepthPass(c.test.ZTST(), z, LoadElement(c.zpsm, ze))) return;
    if (z_write) StoreElement(c.zpsm, ze, z);
  }  // without the depth test the Z buffer is left alone
  if (!fb_write) return;
  s32 out_a = col.a;
  if (c.blend && !(c.pabe && col.a < 0x80)) {
    const Rgba d = DecodeFrame(c.fpsm, old);
    const s32 k = BlendFactor(c.alpha.C(), c.attr.AA1(), col.a, d.a, s32(c.alpha.FIX()));
    ApplyBlend(&col, BlendTerms{c.alpha.A(), c.alpha.B(), c.alpha.D(), k}, d);
  }
  if (c.dthe && Is16(c.fpsm)) ApplyDither(&col, c.dimx, x, y);
  u32 value = FrameValue(col, out_a, c.colclamp, c.fba, Is16(c.fpsm), rgb_only, c.frame.FBMSK(), old);
  StoreElement(c.fpsm, fe, value);
  ++g_pixels_written;
}

void DrawPoint(const Ctx& c, const Vertex& v) {
  f64 a[kAttrs];
  VertexAttrs(c, v, a);
  Pixel(c, (v.x + 8) >> 4, (v.y + 8) >> 4, MakeFrag(a));
}

void DrawLine(const Ctx& c, const Vertex& v0, const Vertex& v1) {
  s32 dx = v1.x - v0.x, dy = v1.y - v0.y;
  if (dx == 0 && dy == 0) return;
  f64 a0[kAttrs], a1[kAttrs], a[kAttrs];
  VertexAttrs(c, v0, a0);
  VertexAttrs(c, v1, a1);
  bool xmajor = std::abs(dx) >= std::abs(dy);
  s32 s0 = xmajor ? v0.x : v0.y, s1 = xmajor ? v1.x : v1.y;
  s32 lo = std::min(s0, s1), hi = std::max(s0, s1);
  // Half-open along the major axis: pixel centres p*16 with lo <= p*16 < hi.
  for (s32 p = (lo + 15) >> 4; p * 16 < hi; ++p) {
    f64 t = f64(p * 16 - s0) / f64(s1 - s0);
    for (u32 i = 0; i < kAttrs; ++i) a[i] = a0[i] + (a1[i] - a0[i]) * t;
    FlatColour(c, v1, a);
    f64 minor = xmajor ? v0.y + dy * t : v0.x + dx * t;
    s32 m = s32(std::floor((minor + 8.0) / 16.0));
    if (xmajor) Pixel(c, p, m, MakeFrag(a));
    else Pixel(c, m, p, MakeFrag(a));
  }
}

void DrawSprite(const Ctx& c, const Vertex& v0, const Vertex& v1) {
  SpriteSetup s;
  SetUpSprite(c, v0, v1, &s);
  f64 a[kAttrs];
  for (u32 i = 0; i < 6; ++i) a[i] = s.a1[i];
  for (s32 py = s.py0; py <= s.py1; ++py) {
    for (s32 px = s.px0; px <= s.px1; ++px) {
      s.TexAt(px, py, a);
      Pixel(c, px, py, MakeFrag(a));
    }
  }
}

void DrawTriangle(const Ctx& c, const Vertex* in) {
  TriSetup t;
  if (!SetUpTriangle(c, in, &t)) return;
  f64 a[kAttrs] = {}, rb[kAttrs];
  for (s32 py = t.py0; py <= t.py1; ++py) {
    // Edge values at the row's first pixel, then stepped by one pixel (16 units) along x.
    s64 ev[3];
    t.EdgesAt(t.px0, py, ev);
    t.RowBase(py, rb);
    for (s32 px = t.px0; px <= t.px1; ++px) {
      if ((ev[0] | ev[1] | ev[2]) >= 0) {
        t.AttrsAt(rb, px, a);
        FlatColour(c, *t.last, a);
        Pixel(c, px, py, MakeFrag(a));
      }
      for (u32 i = 0; i < 3; ++i) ev[i] -= t.e[i].dy * 16;
    }
  }
}

}  // namespace

void ReferenceDrawPrimitive(u32 type, const Vertex* v) {
  Ctx c = MakeCtx(DrawAttributes());
  switch (type) {
    case kPoint: DrawPoint(c, v[0]); break;
    case kLine: case kLineStrip: DrawLine(c, v[0], v[1]); break;
    case kTriangle: case kTriStrip: case kTriFan: DrawTriangle(c, v); break;
    case kSprite: DrawSprite(c, v[0], v[1]); break;
    default: break;
  }
}

}  // namespace gs::detail
