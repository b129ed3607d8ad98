// GS rasteriser: vertex queue and drawing kicks, then points, lines, line strips,
// triangles, strips, fans and sprites through the GS pixel pipeline (texture sampling with
// CLUTs, TEXA, filtering and mipmaps; texture function; fog; alpha, destination-alpha and
// depth tests; alpha blending; dithering; colour clamp; FBA; frame and Z masks). Coordinates
// are 12.4 fixed point with pixel centres on integers and the top-left fill rule.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gs/gs_internal.h"

namespace gs::detail {

namespace {

constexpr u32 kVerticesPerPrim[8] = {1, 2, 2, 3, 3, 3, 2, 0};

struct Rgba {
  s32 r, g, b, a;
};

// One mipmap level of the bound texture.
struct TexLevel {
  u32 tbp, tbw, w, h;
};

// Register state of one drawing kick, decoded once per primitive.
struct Ctx {
  PrimReg attr;
  FrameReg frame;
  ZbufReg zbuf;
  TestReg test;
  AlphaReg alpha;
  Tex0Reg tex0;
  Tex1Reg tex1;
  ClampReg clamp;
  TexaReg texa;
  FogColReg fogcol;
  DimxReg dimx;
  s32 scx0, scx1, scy0, scy1;
  bool pabe, colclamp, fba, dthe, blend;
  u32 scanmsk;
  u32 fpsm, zpsm;
  bool z_enabled;
  u32 zmax;
  TexLevel level[7];
  u32 levels;
  const Layout* tl;  // texture, frame and Z layouts
  const Layout* fl;
  const Layout* zl;
};

// Interpolated attributes at one pixel.
struct Frag {
  f64 z;
  f32 r, g, b, a, f;
  f32 s, t, q;  // STQ, or U and V in texel units with q = vertex Q when FST
};

u32 AttrReg(u32 base, u32 ctxt) { return base + ctxt; }

Ctx MakeCtx(PrimReg attr) {
  Ctx c{};
  u32 k = attr.CTXT();
  c.attr = attr;
  c.frame = FrameReg{g.regs[AttrReg(FRAME_1, k)]};
  c.zbuf = ZbufReg{g.regs[AttrReg(ZBUF_1, k)]};
  c.test = TestReg{g.regs[AttrReg(TEST_1, k)]};
  c.alpha = AlphaReg{g.regs[AttrReg(ALPHA_1, k)]};
  c.tex0 = Tex0Reg{g.regs[AttrReg(TEX0_1, k)]};
  c.tex1 = Tex1Reg{g.regs[AttrReg(TEX1_1, k)]};
  c.clamp = ClampReg{g.regs[AttrReg(CLAMP_1, k)]};
  c.texa = TexaReg{g.regs[TEXA]};
  c.fogcol = FogColReg{g.regs[FOGCOL]};
  c.dimx = DimxReg{g.regs[DIMX]};
  ScissorReg sc{g.regs[AttrReg(SCISSOR_1, k)]};
  c.scx0 = sc.SCAX0();
  c.scx1 = sc.SCAX1();
  c.scy0 = sc.SCAY0();
  c.scy1 = sc.SCAY1();
  c.pabe = g.regs[PABE] & 1;
  c.colclamp = g.regs[COLCLAMP] & 1;
  c.fba = g.regs[AttrReg(FBA_1, k)] & 1;
  c.dthe = g.regs[DTHE] & 1;
  c.blend = attr.ABE() || attr.AA1();
  c.scanmsk = g.regs[SCANMSK] & 3;
  c.fpsm = c.frame.PSM();
  c.zpsm = c.zbuf.PSM();
  c.zmax = c.zpsm == PSMZ32 ? 0xffffffffu : c.zpsm == PSMZ24 ? 0xffffffu : 0xffffu;
  c.z_enabled = c.test.ZTE();
  c.fl = &LayoutFor(c.fpsm);
  c.zl = &LayoutFor(c.zpsm);
  c.tl = &LayoutFor(c.tex0.PSM());
  if (attr.TME()) {
    MipTbpReg m1{g.regs[AttrReg(MIPTBP1_1, k)]}, m2{g.regs[AttrReg(MIPTBP2_1, k)]};
    c.levels = std::min<u32>(c.tex1.MXL(), 6) + 1;
    for (u32 i = 0; i < c.levels; ++i) {
      TexLevel& l = c.level[i];
      l.w = std::max<u32>(1, (1u << std::min<u32>(c.tex0.TW(), 10)) >> i);
      l.h = std::max<u32>(1, (1u << std::min<u32>(c.tex0.TH(), 10)) >> i);
      if (i == 0) { l.tbp = c.tex0.TBP0(); l.tbw = c.tex0.TBW(); }
      else if (i < 4) { l.tbp = m1.TBP(i - 1); l.tbw = m1.TBW(i - 1); }
      else { l.tbp = m2.TBP(i - 4); l.tbw = m2.TBW(i - 4); }
    }
  }
  return c;
}

inline s32 Floor(f32 v) {
  s32 i = s32(v);
  return f32(i) > v ? i - 1 : i;
}
inline s32 Clamp255(s32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// 16-bit colour to RGBA, alpha from TEXA.
Rgba Expand16(u32 c, const TexaReg& texa) {
  Rgba o{s32((c & 0x1f) << 3), s32(((c >> 5) & 0x1f) << 3), s32(((c >> 10) & 0x1f) << 3), 0};
  // AEM makes black transparent whatever the alpha bit; otherwise the bit picks TA1 or TA0.
  if (texa.AEM() && (c & 0x7fff) == 0) o.a = 0;
  else o.a = (c & 0x8000) ? texa.TA1() : texa.TA0();
  return o;
}
Rgba Unpack32(u32 c) { return Rgba{s32(c & 0xff), s32((c >> 8) & 0xff), s32((c >> 16) & 0xff), s32(c >> 24)}; }

// CLUT entry lookup, mirroring how LoadClut stored it.
Rgba ClutLookup(const Ctx& c, u32 index) {
  u32 cpsm = c.tex0.CPSM();
  if ((cpsm == PSMCT32 || cpsm == PSMCT24) && c.tex0.CSM() == 0) {
    u32 e = ((c.tex0.CSA() & 15) * 16 + index) & 255;
    return Unpack32(g.clut[e] | (u32{g.clut[e + 256]} << 16));
  }
  return Expand16(g.clut[(c.tex0.CSA() * 16 + index) & 511], c.texa);
}

s32 Wrap(s32 v, u32 size, u32 mode, u32 mn, u32 mx, u32 lvl) {
  switch (mode) {
    case kRepeat: return v & s32(size - 1);
    case kClamp: return std::clamp<s32>(v, 0, s32(size) - 1);
    // A MINU above MAXU is not refused: the upper bound wins.
    case kRegionClamp: return std::min(std::max(v, s32(mn >> lvl)), s32(mx >> lvl));
    default: return (v & s32(mn >> lvl)) | s32(mx >> lvl);  // region repeat: (v & MINU) | MAXU
  }
}

Rgba Texel(const Ctx& c, u32 lvl, s32 x, s32 y) {
  const TexLevel& l = c.level[lvl];
  x = Wrap(x, l.w, c.clamp.WMS(), c.clamp.MINU(), c.clamp.MAXU(), lvl);
  y = Wrap(y, l.h, c.clamp.WMT(), c.clamp.MINV(), c.clamp.MAXV(), lvl);
  u32 psm = c.tex0.PSM();
  u32 raw = LoadElement(psm, ElementAddress(*c.tl, l.tbp, l.tbw, u32(x) & 2047, u32(y) & 2047));
  switch (psm) {
    case PSMCT32: case PSMZ32: return Unpack32(raw);
    case PSMCT24: case PSMZ24: {
      Rgba o = Unpack32(raw);
      o.a = (c.texa.AEM() && (raw & 0xffffff) == 0) ? 0 : c.texa.TA0();
      return o;
    }
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: return Expand16(raw, c.texa);
    default: return ClutLookup(c, raw);  // indexed formats
  }
}

// Finite texel coordinate well inside the s32 range (NaN becomes 0).
inline f32 SaturateCoord(f32 v) {
  constexpr f32 kLimit = 1 << 20;
  return v > -kLimit && v < kLimit ? v : v >= kLimit ? kLimit : v <= -kLimit ? -kLimit : 0.0f;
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

// Texture function: combines the texel with the fragment colour.
Rgba TextureFunction(const Ctx& c, Rgba f, Rgba t) {
  bool tcc = c.tex0.TCC();
  switch (c.tex0.TFX()) {
    case kModulate:
      return Rgba{Clamp255((f.r * t.r) >> 7), Clamp255((f.g * t.g) >> 7), Clamp255((f.b * t.b) >> 7),
                  tcc ? Clamp255((f.a * t.a) >> 7) : f.a};
    case kDecal: return Rgba{t.r, t.g, t.b, tcc ? t.a : f.a};
    case kHighlight:
      return Rgba{Clamp255(((f.r * t.r) >> 7) + f.a), Clamp255(((f.g * t.g) >> 7) + f.a),
                  Clamp255(((f.b * t.b) >> 7) + f.a), tcc ? Clamp255(t.a + f.a) : f.a};
    default:  // HIGHLIGHT2
      return Rgba{Clamp255(((f.r * t.r) >> 7) + f.a), Clamp255(((f.g * t.g) >> 7) + f.a),
                  Clamp255(((f.b * t.b) >> 7) + f.a), tcc ? t.a : f.a};
  }
}

bool AlphaPass(u32 atst, s32 a, s32 ref) {
  switch (atst) {
    case kNever: return false;
    case kAlways: return true;
    case kLess: return a < ref;
    case kLequal: return a <= ref;
    case kEqual: return a == ref;
    case kGequal: return a >= ref;
    case kGreater: return a > ref;
    default: return a != ref;
  }
}

bool Is16(u32 psm) { return psm == PSMCT16 || psm == PSMCT16S || psm == PSMZ16 || psm == PSMZ16S; }

// Frame pixel to RGBA (24-bit frames read alpha as 0x80).
Rgba DecodeFrame(u32 psm, u32 raw) {
  if (Is16(psm))
    return Rgba{s32((raw & 0x1f) << 3), s32(((raw >> 5) & 0x1f) << 3), s32(((raw >> 10) & 0x1f) << 3),
                (raw & 0x8000) ? 0x80 : 0};
  Rgba o = Unpack32(raw);
  if (psm == PSMCT24 || psm == PSMZ24) o.a = 0x80;
  return o;
}

u32 Mask16(u32 m) {
  return ((m >> 3) & 0x1f) | (((m >> 11) & 0x1f) << 5) | (((m >> 19) & 0x1f) << 10) | (((m >> 31) & 1) << 15);
}

// The per-pixel pipeline after rasterisation.
void Pixel(const Ctx& c, s32 x, s32 y, const Frag& fr) {
  if (x < c.scx0 || x > c.scx1 || y < c.scy0 || y > c.scy1) return;
  if ((c.scanmsk == 2 && !(y & 1)) || (c.scanmsk == 3 && (y & 1))) return;
  Rgba col{Clamp255(s32(fr.r)), Clamp255(s32(fr.g)), Clamp255(s32(fr.b)), Clamp255(s32(fr.a))};
  if (c.attr.TME()) col = TextureFunction(c, col, Sample(c, fr));
  if (c.attr.FGE()) {
    s32 f = Clamp255(s32(fr.f));
    col.r = (f * col.r + (255 - f) * s32(c.fogcol.FCR())) >> 8;
    col.g = (f * col.g + (255 - f) * s32(c.fogcol.FCG())) >> 8;
    col.b = (f * col.b + (255 - f) * s32(c.fogcol.FCB())) >> 8;
  }
  bool fb_write = true, z_write = !c.zbuf.ZMSK(), rgb_only = false;
  if (c.test.ATE() && !AlphaPass(c.test.ATST(), col.a, s32(c.test.AREF()))) {
    switch (c.test.AFAIL()) {
      case kKeep: return;
      case kFbOnly: z_write = false; break;
      case kZbOnly: fb_write = false; break;
      default: z_write = false; rgb_only = true; break;
    }
  }
  const u32 fbp = c.frame.FBP() * 32, fbw = c.frame.FBW();
  u32 draw_x = u32(x) & 2047, draw_y = u32(y) & 2047;
  u32 old = 0;
  bool need_dst = c.test.DATE() || c.blend || c.frame.FBMSK() != 0 || rgb_only;
  const u32 fe = ElementAddress(*c.fl, fbp, fbw, draw_x, draw_y);
  if (need_dst) old = LoadElement(c.fpsm, fe);
  if (c.test.DATE() && c.fpsm != PSMCT24) {
    u32 bit = Is16(c.fpsm) ? (old >> 15) & 1 : (old >> 31) & 1;
    if (bit != c.test.DATM()) return;
  }
  u32 z = u32(std::clamp<f64>(fr.z, 0.0, f64(c.zmax)));
  if (c.z_enabled) {
    u32 zb = c.zbuf.ZBP() * 32;
    u32 ze = ElementAddress(*c.zl, zb, fbw, draw_x, draw_y);
    u32 zd = LoadElement(c.zpsm, ze);
    switch (c.test.ZTST()) {
      case kZNever: return;
      case kZAlways: break;
      case kZGequal: if (z < zd) return; break;
      default: if (z <= zd) return; break;
    }
    if (z_write) StoreElement(c.zpsm, ze, z);
  }  // without the depth test the Z buffer is left alone
  if (!fb_write) return;
  s32 out_a = col.a;
  if (c.blend && !(c.pabe && col.a < 0x80)) {
    Rgba d = DecodeFrame(c.fpsm, old);
    auto sel = [&](u32 s, s32 cs, s32 cd) { return s == 0 ? cs : s == 1 ? cd : 0; };
    // With AA1 the blend takes the pixel coverage as its source alpha. Edge coverage is not
    // modelled: every drawn pixel counts as fully covered (0x80).
    s32 as = c.attr.AA1() ? 0x80 : col.a;
    s32 k = c.alpha.C() == 0 ? as : c.alpha.C() == 1 ? d.a : s32(c.alpha.FIX());
    auto blend = [&](s32 cs, s32 cd) {
      return (((sel(c.alpha.A(), cs, cd) - sel(c.alpha.B(), cs, cd)) * k) >> 7) + sel(c.alpha.D(), cs, cd);
    };
    col.r = blend(col.r, d.r);
    col.g = blend(col.g, d.g);
    col.b = blend(col.b, d.b);
  }
  if (c.dthe && Is16(c.fpsm)) {
    s32 dm = c.dimx.DM(u32(y) & 3, u32(x) & 3);
    col.r += dm;
    col.g += dm;
    col.b += dm;
  }
  if (c.colclamp) {
    col.r = Clamp255(col.r);
    col.g = Clamp255(col.g);
    col.b = Clamp255(col.b);
  } else {
    col.r &= 0xff;
    col.g &= 0xff;
    col.b &= 0xff;
  }
  if (c.fba) out_a |= 0x80;
  u32 mask = c.frame.FBMSK();
  u32 value;
  if (Is16(c.fpsm)) {
    mask = Mask16(mask) | (rgb_only ? 0x8000u : 0u);
    value = u32(col.r >> 3) | (u32(col.g >> 3) << 5) | (u32(col.b >> 3) << 10) | (u32(out_a >> 7) << 15);
  } else {
    if (rgb_only) mask |= 0xff000000u;
    value = u32(col.r) | (u32(col.g) << 8) | (u32(col.b) << 16) | (u32(out_a) << 24);
  }
  if (mask) value = (old & mask) | (value & ~mask);
  StoreElement(c.fpsm, fe, value);
}

// Per-vertex attributes as interpolation inputs.
void VertexAttrs(const Ctx& c, const Vertex& v, f64* a) {
  a[0] = v.z;
  a[1] = v.r; a[2] = v.g; a[3] = v.b; a[4] = v.a;
  a[5] = v.f;
  if (c.attr.FST()) {
    a[6] = v.u / 16.0; a[7] = v.v / 16.0; a[8] = v.q;
  } else {
    a[6] = v.s; a[7] = v.t; a[8] = v.q;
  }
}
constexpr u32 kAttrs = 9;

Frag MakeFrag(const f64* a) {
  // Colours truncate; the small bias keeps exact values from falling just below an integer.
  constexpr f64 e = 1.0 / 4096;
  return Frag{a[0], f32(a[1] + e), f32(a[2] + e), f32(a[3] + e), f32(a[4] + e), f32(a[5] + e), f32(a[6]), f32(a[7]),
              f32(a[8])};
}

// Flat shading takes the colour of the last vertex of the primitive.
void FlatColour(const Ctx& c, const Vertex& last, f64* a) {
  if (!c.attr.IIP()) {
    a[1] = last.r; a[2] = last.g; a[3] = last.b; a[4] = last.a;
  }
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
  f64 a0[kAttrs], a1[kAttrs], a[kAttrs];
  VertexAttrs(c, v0, a0);
  VertexAttrs(c, v1, a1);
  s32 x0 = std::min(v0.x, v1.x), x1 = std::max(v0.x, v1.x);
  s32 y0 = std::min(v0.y, v1.y), y1 = std::max(v0.y, v1.y);
  s32 px0 = std::max((x0 + 15) >> 4, c.scx0), px1 = std::min(((x1 + 15) >> 4) - 1, c.scx1);
  s32 py0 = std::max((y0 + 15) >> 4, c.scy0), py1 = std::min(((y1 + 15) >> 4) - 1, c.scy1);
  // Texture coordinates run from v0 to v1; colour, Z and fog are those of the last vertex.
  f64 ddx[3] = {0, 0, 0}, ddy[3] = {0, 0, 0};
  if (v1.x != v0.x)
    for (u32 i = 0; i < 3; ++i) ddx[i] = (a1[6 + i] - a0[6 + i]) / f64(v1.x - v0.x);
  if (v1.y != v0.y)
    for (u32 i = 0; i < 3; ++i) ddy[i] = (a1[6 + i] - a0[6 + i]) / f64(v1.y - v0.y);
  for (u32 i = 0; i < 6; ++i) a[i] = a1[i];
  for (s32 py = py0; py <= py1; ++py) {
    for (s32 px = px0; px <= px1; ++px) {
      // S and T follow their own axis; Q follows x.
      a[6] = a0[6] + ddx[0] * (px * 16 - v0.x);
      a[7] = a0[7] + ddy[1] * (py * 16 - v0.y);
      a[8] = a0[8] + ddx[2] * (px * 16 - v0.x);
      Pixel(c, px, py, MakeFrag(a));
    }
  }
}

void DrawTriangle(const Ctx& c, const Vertex* in) {
  const Vertex* v[3] = {&in[0], &in[1], &in[2]};
  s64 area = s64(v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - s64(v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    area = -area;
  }
  f64 at[3][kAttrs];
  for (u32 i = 0; i < 3; ++i) VertexAttrs(c, *v[i], at[i]);
  // Plane gradients of every attribute per 12.4 unit.
  f64 x10 = v[1]->x - v[0]->x, y10 = v[1]->y - v[0]->y, x20 = v[2]->x - v[0]->x, y20 = v[2]->y - v[0]->y;
  f64 det = x10 * y20 - x20 * y10;
  f64 gx[kAttrs], gy[kAttrs];
  for (u32 i = 0; i < kAttrs; ++i) {
    f64 d1 = at[1][i] - at[0][i], d2 = at[2][i] - at[0][i];
    gx[i] = (d1 * y20 - d2 * y10) / det;
    gy[i] = (d2 * x10 - d1 * x20) / det;
  }
  s32 minx = std::min({v[0]->x, v[1]->x, v[2]->x}), maxx = std::max({v[0]->x, v[1]->x, v[2]->x});
  s32 miny = std::min({v[0]->y, v[1]->y, v[2]->y}), maxy = std::max({v[0]->y, v[1]->y, v[2]->y});
  s32 px0 = std::max((minx + 15) >> 4, c.scx0), px1 = std::min(maxx >> 4, c.scx1);
  s32 py0 = std::max((miny + 15) >> 4, c.scy0), py1 = std::min(maxy >> 4, c.scy1);
  if (px0 > px1 || py0 > py1) return;
  // Edge functions; a pixel on an edge belongs to the triangle only for top and left edges.
  struct Edge {
    s64 dx, dy, x0, y0, bias;
  } e[3];
  for (u32 i = 0; i < 3; ++i) {
    const Vertex& a = *v[i];
    const Vertex& b = *v[(i + 1) % 3];
    e[i].dx = b.x - a.x;
    e[i].dy = b.y - a.y;
    e[i].x0 = a.x;
    e[i].y0 = a.y;
    bool top_left = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
    e[i].bias = top_left ? 0 : -1;
  }
  const Vertex& last = in[2];
  const u32 nattr = c.attr.TME() ? kAttrs : 6;  // texture coordinates only when texturing
  f64 a[kAttrs] = {};
  for (s32 py = py0; py <= py1; ++py) {
    s64 sy = s64(py) * 16, sx0 = s64(px0) * 16;
    // Edge values at the row's first pixel, then stepped by one pixel (16 units) along x.
    s64 ev[3];
    for (u32 i = 0; i < 3; ++i) ev[i] = e[i].dx * (sy - e[i].y0) - e[i].dy * (sx0 - e[i].x0) + e[i].bias;
    f64 ox = f64(sx0 - v[0]->x), oy = f64(sy - v[0]->y);
    for (u32 i = 0; i < nattr; ++i) a[i] = at[0][i] + gx[i] * ox + gy[i] * oy;
    for (s32 px = px0; px <= px1; ++px) {
      if ((ev[0] | ev[1] | ev[2]) >= 0) {
        FlatColour(c, last, a);
        Pixel(c, px, py, MakeFrag(a));
      }
      for (u32 i = 0; i < 3; ++i) ev[i] -= e[i].dy * 16;
      for (u32 i = 0; i < nattr; ++i) a[i] += gx[i] * 16;
    }
  }
}

}  // namespace

void DrawPrimitive(u32 type, const Vertex* v) {
  u64 attr_bits = (g.regs[PRMODECONT] & 1) ? g.regs[PRIM] : g.regs[PRMODE];
  PrimReg attr{(attr_bits & ~u64{7}) | (g.regs[PRIM] & 7)};
  Ctx c = MakeCtx(attr);
  switch (type) {
    case kPoint: DrawPoint(c, v[0]); break;
    case kLine: case kLineStrip: DrawLine(c, v[0], v[1]); break;
    case kTriangle: case kTriStrip: case kTriFan: DrawTriangle(c, v); break;
    case kSprite: DrawSprite(c, v[0], v[1]); break;
    default: break;
  }
}

void VertexKick(u32 addr, u64 value, bool draw) {
  u64 attr_bits = (g.regs[PRMODECONT] & 1) ? g.regs[PRIM] : g.regs[PRMODE];
  u32 ctxt = PrimReg{attr_bits}.CTXT();
  XyOffsetReg off{g.regs[XYOFFSET_1 + ctxt]};
  XyzReg xyz{value};
  RgbaqReg c{g.regs[RGBAQ]};
  StReg st{g.regs[ST]};
  UvReg uv{g.regs[UV]};
  Vertex v;
  v.x = s32(xyz.X()) - s32(off.OFX());
  v.y = s32(xyz.Y()) - s32(off.OFY());
  bool fog = addr == XYZF2 || addr == XYZF3;
  v.z = fog ? xyz.Z24() : xyz.Z();
  v.f = fog ? xyz.F() : FogReg{g.regs[FOG]}.F();
  v.r = c.R(); v.g = c.G(); v.b = c.B(); v.a = c.A();
  v.q = c.Q();
  v.s = st.S(); v.t = st.T();
  v.u = uv.U(); v.v = uv.V();
  u32 type = g.regs[PRIM] & 7;
  u32 need = kVerticesPerPrim[type];
  if (need == 0) return;
  g.queue[g.nvert++] = v;
  if (g.nvert < need) return;
  if (draw) DrawPrimitive(type, g.queue);
  switch (type) {
    case kLineStrip: g.queue[0] = g.queue[1]; g.nvert = 1; break;
    case kTriStrip: g.queue[0] = g.queue[1]; g.queue[1] = g.queue[2]; g.nvert = 2; break;
    case kTriFan: g.queue[1] = g.queue[2]; g.nvert = 2; break;
    default: g.nvert = 0; break;
  }
}

}  // namespace gs::detail
