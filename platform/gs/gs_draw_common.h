// Pieces of the GS pixel pipeline shared by the reference rasteriser (gs_draw.cpp) and the
// specialised one (gs_draw_fast.cpp): drawing state decoded once per primitive, texel
// decoding, texture function, alpha test, frame decoding, triangle and sprite set-up. Both
// pipelines must produce the same bytes, so what they share lives here once.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gs/gs_internal.h"

namespace gs::detail {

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

// PRIM attributes of the kick (PRMODE when PRMODECONT selects it), with PRIM's type.
inline PrimReg DrawAttributes() {
  u64 attr_bits = (g.regs[PRMODECONT] & 1) ? g.regs[PRIM] : g.regs[PRMODE];
  return PrimReg{(attr_bits & ~u64{7}) | (g.regs[PRIM] & 7)};
}

// The registers MakeCtx reads for drawing attributes `attr`, besides `attr` itself: two kicks
// whose lists hold the same words decode into the same Ctx.
constexpr u32 kCtxKeyRegs = 18;
inline void CtxKeyOf(PrimReg attr, u64 key[kCtxKeyRegs]) {
  const u32 k = attr.CTXT();
  const u32 regs[kCtxKeyRegs] = {FRAME_1 + k, ZBUF_1 + k,    TEST_1 + k,    ALPHA_1 + k,   TEX0_1 + k, TEX1_1 + k,
                                 CLAMP_1 + k, TEXA,          FOGCOL,        DIMX,          SCISSOR_1 + k, PABE,
                                 COLCLAMP,    FBA_1 + k,     DTHE,          SCANMSK,       MIPTBP1_1 + k, MIPTBP2_1 + k};
  for (u32 i = 0; i < kCtxKeyRegs; ++i) key[i] = g.regs[regs[i]];
}

inline Ctx MakeCtx(PrimReg attr) {
  Ctx c{};
  u32 k = attr.CTXT();
  c.attr = attr;
  c.frame = FrameReg{g.regs[FRAME_1 + k]};
  c.zbuf = ZbufReg{g.regs[ZBUF_1 + k]};
  c.test = TestReg{g.regs[TEST_1 + k]};
  c.alpha = AlphaReg{g.regs[ALPHA_1 + k]};
  c.tex0 = Tex0Reg{g.regs[TEX0_1 + k]};
  c.tex1 = Tex1Reg{g.regs[TEX1_1 + k]};
  c.clamp = ClampReg{g.regs[CLAMP_1 + k]};
  c.texa = TexaReg{g.regs[TEXA]};
  c.fogcol = FogColReg{g.regs[FOGCOL]};
  c.dimx = DimxReg{g.regs[DIMX]};
  ScissorReg sc{g.regs[SCISSOR_1 + k]};
  c.scx0 = sc.SCAX0();
  c.scx1 = sc.SCAX1();
  c.scy0 = sc.SCAY0();
  c.scy1 = sc.SCAY1();
  c.pabe = g.regs[PABE] & 1;
  c.colclamp = g.regs[COLCLAMP] & 1;
  c.fba = g.regs[FBA_1 + k] & 1;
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
    MipTbpReg m1{g.regs[MIPTBP1_1 + k]}, m2{g.regs[MIPTBP2_1 + k]};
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
inline Rgba Expand16(u32 c, const TexaReg& texa) {
  Rgba o{s32((c & 0x1f) << 3), s32(((c >> 5) & 0x1f) << 3), s32(((c >> 10) & 0x1f) << 3), 0};
  // AEM makes black transparent whatever the alpha bit; otherwise the bit picks TA1 or TA0.
  if (texa.AEM() && (c & 0x7fff) == 0) o.a = 0;
  else o.a = (c & 0x8000) ? texa.TA1() : texa.TA0();
  return o;
}
inline Rgba Unpack32(u32 c) {
  return Rgba{s32(c & 0xff), s32((c >> 8) & 0xff), s32((c >> 16) & 0xff), s32(c >> 24)};
}
inline u32 Pack32(const Rgba& c) { return u32(c.r) | (u32(c.g) << 8) | (u32(c.b) << 16) | (u32(c.a) << 24); }

// CLUT entry lookup, mirroring how LoadClut stored it.
inline Rgba ClutLookup(const Ctx& c, u32 index) {
  u32 cpsm = c.tex0.CPSM();
  if ((cpsm == PSMCT32 || cpsm == PSMCT24) && c.tex0.CSM() == 0) {
    u32 e = ((c.tex0.CSA() & 15) * 16 + index) & 255;
    return Unpack32(g.clut[e] | (u32{g.clut[e + 256]} << 16));
  }
  return Expand16(g.clut[(c.tex0.CSA() * 16 + index) & 511], c.texa);
}

// Texture formats whose texels are colours; the others' texels index the CLUT (the reserved
// modes' whole words among them).
inline bool IsDirectTexture(u32 psm) {
  switch (psm) {
    case PSMCT32: case PSMZ32: case PSMCT24: case PSMZ24: case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S:
      return true;
    default: return false;
  }
}

// A texel's stored value as RGBA: TEXA for 24- and 16-bit texels, the CLUT for indices.
inline Rgba DecodeTexel(const Ctx& c, u32 raw) {
  switch (c.tex0.PSM()) {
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

inline s32 Wrap(s32 v, u32 size, u32 mode, u32 mn, u32 mx, u32 lvl) {
  switch (mode) {
    case kRepeat: return v & s32(size - 1);
    case kClamp: return std::clamp<s32>(v, 0, s32(size) - 1);
    // A MINU above MAXU is not refused: the upper bound wins.
    case kRegionClamp: return std::min(std::max(v, s32(mn >> lvl)), s32(mx >> lvl));
    default: return (v & s32(mn >> lvl)) | s32(mx >> lvl);  // region repeat: (v & MINU) | MAXU
  }
}

// Finite texel coordinate well inside the s32 range (NaN becomes 0).
inline f32 SaturateCoord(f32 v) {
  constexpr f32 kLimit = 1 << 20;
  return v > -kLimit && v < kLimit ? v : v >= kLimit ? kLimit : v <= -kLimit ? -kLimit : 0.0f;
}

// Texture function `kTfx` (TEX0.TFX): combines the texel with the fragment colour.
template <u32 kTfx>
[[gnu::always_inline]] inline Rgba TextureFunctionOf(bool tcc, Rgba f, Rgba t) {
  if constexpr (kTfx == kModulate)
    return Rgba{Clamp255((f.r * t.r) >> 7), Clamp255((f.g * t.g) >> 7), Clamp255((f.b * t.b) >> 7),
                tcc ? Clamp255((f.a * t.a) >> 7) : f.a};
  else if constexpr (kTfx == kDecal)
    return Rgba{t.r, t.g, t.b, tcc ? t.a : f.a};
  else if constexpr (kTfx == kHighlight)
    return Rgba{Clamp255(((f.r * t.r) >> 7) + f.a), Clamp255(((f.g * t.g) >> 7) + f.a),
                Clamp255(((f.b * t.b) >> 7) + f.a), tcc ? Clamp255(t.a + f.a) : f.a};
  else  // HIGHLIGHT2
    return Rgba{Clamp255(((f.r * t.r) >> 7) + f.a), Clamp255(((f.g * t.g) >> 7) + f.a),
                Clamp255(((f.b * t.b) >> 7) + f.a), tcc ? t.a : f.a};
}

// The texture function TEX0 selects.
inline Rgba TextureFunction(const Ctx& c, Rgba f, Rgba t) {
  bool tcc = c.tex0.TCC();
  switch (c.tex0.TFX()) {
    case kModulate: return TextureFunctionOf<kModulate>(tcc, f, t);
    case kDecal: return TextureFunctionOf<kDecal>(tcc, f, t);
    case kHighlight: return TextureFunctionOf<kHighlight>(tcc, f, t);
    default: return TextureFunctionOf<kHighlight2>(tcc, f, t);
  }
}

inline bool AlphaPass(u32 atst, s32 a, s32 ref) {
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

// What a pixel that fails the alpha test still writes, by TEST.AFAIL: KEEP writes nothing,
// FB_ONLY the frame alone, ZB_ONLY the Z buffer alone, RGB_ONLY the frame's colour channels.
struct AlphaFailWrites {
  bool frame, z, rgb_only;
};
constexpr AlphaFailWrites kAlphaFail[4] = {
    {false, false, false}, {true, false, false}, {false, true, false}, {true, false, true}};

// The destination alpha test: the old frame pixel's alpha bit (bit 15 of a 16-bit pixel, 31
// of a 32-bit one) must be DATM.
inline bool DestinationAlphaPass(bool is16, u32 old, u32 datm) {
  return (is16 ? (old >> 15) & 1 : (old >> 31) & 1) == datm;
}

// The Z of a fragment as the buffer holds it: clamped to the buffer's range, then truncated.
inline u32 FragmentZ(f64 z, f64 zmax) { return u32(std::clamp<f64>(z, 0.0, zmax)); }

// The depth test (TEST.ZTST) of a fragment's Z against the buffer's `zd`.
inline bool DepthPass(u32 ztst, u32 z, u32 zd) {
  switch (ztst) {
    case kZNever: return false;
    case kZAlways: return true;
    case kZGequal: return z >= zd;
    default: return z > zd;
  }
}

// A 24-bit value stored into a 32-bit word whose top byte is kept (a 24-bit frame or Z24).
inline u32 Merge24(u32 old, u32 value) { return (old & 0xff000000u) | (value & 0xffffff); }

// Fog: f C + (255 - f) FOGCOL on the colour channels, f the fragment's clamped coefficient.
inline void ApplyFog(Rgba* col, s32 f, const FogColReg& fogcol) {
  col->r = (f * col->r + (255 - f) * s32(fogcol.FCR())) >> 8;
  col->g = (f * col->g + (255 - f) * s32(fogcol.FCG())) >> 8;
  col->b = (f * col->b + (255 - f) * s32(fogcol.FCB())) >> 8;
}

// The alpha blend ((A - B) C >> 7) + D of the colour channels: A, B and D each pick (0, 1, 2)
// the source colour, the destination colour or 0; `k` is C's value (As, Ad or FIX).
struct BlendTerms {
  u32 a, b, d;
  s32 k;
};
inline s32 BlendChannel(const BlendTerms& t, s32 cs, s32 cd) {
  auto sel = [](u32 s, s32 cs, s32 cd) { return s == 0 ? cs : s == 1 ? cd : 0; };
  return (((sel(t.a, cs, cd) - sel(t.b, cs, cd)) * t.k) >> 7) + sel(t.d, cs, cd);
}
// C's value: the source alpha (0x80 under AA1, whose edge coverage is not modelled: every
// drawn pixel counts as fully covered), the destination alpha or FIX.
inline s32 BlendFactor(u32 c, bool aa1, s32 as, s32 ad, s32 fix) { return c == 0 ? (aa1 ? 0x80 : as) : c == 1 ? ad : fix; }
inline void ApplyBlend(Rgba* col, const BlendTerms& t, const Rgba& d) {
  col->r = BlendChannel(t, col->r, d.r);
  col->g = BlendChannel(t, col->g, d.g);
  col->b = BlendChannel(t, col->b, d.b);
}
// The common blend (Cs - Cd) As + Cd: A the source, B and D the destination, C the source alpha.
inline BlendTerms MixTerms(s32 as) { return BlendTerms{0, 1, 1, as}; }

// Dithering of a 16-bit frame: DIMX's entry for the pixel's place in a 4x4 tile added to each
// colour channel.
inline void ApplyDither(Rgba* col, const DimxReg& dimx, s32 x, s32 y) {
  const s32 dm = dimx.DM(u32(y) & 3, u32(x) & 3);
  col->r += dm;
  col->g += dm;
  col->b += dm;
}

// The alpha test as a range of alpha values (0..255), for tests of several pixels at once:
// alpha a passes when lo <= a <= hi, or with `outside` when it does not. Worked out from
// AlphaPass: the values that pass (or, for NOTEQUAL, those that fail) are consecutive.
struct AlphaRange {
  s32 lo, hi;
  bool outside;
};
inline AlphaRange AlphaPassRange(u32 atst, s32 ref) {
  s32 lo[2] = {256, 256}, hi[2] = {-1, -1}, count[2] = {0, 0};  // of the failing [0] and passing [1] values
  for (s32 a = 0; a < 256; ++a) {
    const u32 pass = AlphaPass(atst, a, ref);
    lo[pass] = std::min(lo[pass], a);
    hi[pass] = std::max(hi[pass], a);
    ++count[pass];
  }
  if (count[1] == 0 || hi[1] - lo[1] + 1 == count[1]) return AlphaRange{lo[1], hi[1], false};
  return AlphaRange{lo[0], hi[0], true};
}

inline bool Is16(u32 psm) { return psm == PSMCT16 || psm == PSMCT16S || psm == PSMZ16 || psm == PSMZ16S; }

// Frame pixel to RGBA: a 16-bit one, or a 32- or 24-bit one (24-bit frames read alpha as 0x80).
inline Rgba DecodeFrame16(u32 raw) {
  return Rgba{s32((raw & 0x1f) << 3), s32(((raw >> 5) & 0x1f) << 3), s32(((raw >> 10) & 0x1f) << 3),
              (raw & 0x8000) ? 0x80 : 0};
}
inline Rgba DecodeFrame32(bool is24, u32 raw) {
  Rgba o = Unpack32(raw);
  if (is24) o.a = 0x80;
  return o;
}
inline Rgba DecodeFrame(u32 psm, u32 raw) {
  return Is16(psm) ? DecodeFrame16(raw) : DecodeFrame32(psm == PSMCT24 || psm == PSMZ24, raw);
}

inline u32 Mask16(u32 m) {
  return ((m >> 3) & 0x1f) | (((m >> 11) & 0x1f) << 5) | (((m >> 19) & 0x1f) << 10) | (((m >> 31) & 1) << 15);
}

// FBA, packing into a 32- or 16-bit frame pixel and the frame mask against the old pixel,
// for channels already within 0..255: the value to store.
inline u32 FramePack(const Rgba& col, s32 out_a, bool fba, bool is16, bool rgb_only, u32 fbmsk, u32 old) {
  if (fba) out_a |= 0x80;
  u32 mask = fbmsk;
  u32 value;
  if (is16) {
    mask = Mask16(mask) | (rgb_only ? 0x8000u : 0u);
    value = u32(col.r >> 3) | (u32(col.g >> 3) << 5) | (u32(col.b >> 3) << 10) | (u32(out_a >> 7) << 15);
  } else {
    if (rgb_only) mask |= 0xff000000u;
    value = u32(col.r) | (u32(col.g) << 8) | (u32(col.b) << 16) | (u32(out_a) << 24);
  }
  if (mask) value = (old & mask) | (value & ~mask);
  return value;
}

// Colour clamp (or wrap), then FramePack.
inline u32 FrameValue(Rgba col, s32 out_a, bool colclamp, bool fba, bool is16, bool rgb_only, u32 fbmsk, u32 old) {
  if (colclamp) {
    col.r = Clamp255(col.r);
    col.g = Clamp255(col.g);
    col.b = Clamp255(col.b);
  } else {
    col.r &= 0xff;
    col.g &= 0xff;
    col.b &= 0xff;
  }
  return FramePack(col, out_a, fba, is16, rgb_only, fbmsk, old);
}

// Per-vertex attributes as interpolation inputs.
constexpr u32 kAttrs = 9;
inline void VertexAttrs(const Ctx& c, const Vertex& v, f64* a) {
  a[0] = v.z;
  a[1] = v.r; a[2] = v.g; a[3] = v.b; a[4] = v.a;
  a[5] = v.f;
  if (c.attr.FST()) {
    a[6] = v.u / 16.0; a[7] = v.v / 16.0; a[8] = v.q;
  } else {
    a[6] = v.s; a[7] = v.t; a[8] = v.q;
  }
}

inline Frag MakeFrag(const f64* a) {
  // Colours truncate; the small bias keeps exact values from falling just below an integer.
  constexpr f64 e = 1.0 / 4096;
  return Frag{a[0], f32(a[1] + e), f32(a[2] + e), f32(a[3] + e), f32(a[4] + e), f32(a[5] + e), f32(a[6]), f32(a[7]),
              f32(a[8])};
}

// Flat shading takes the colour of the last vertex of the primitive.
inline void FlatColour(const Ctx& c, const Vertex& last, f64* a) {
  if (!c.attr.IIP()) {
    a[1] = last.r; a[2] = last.g; a[3] = last.b; a[4] = last.a;
  }
}

// Rows drawn under SCANMSK (2: odd rows only, 3: even rows only).
inline bool RowMasked(const Ctx& c, s32 y) { return (c.scanmsk == 2 && !(y & 1)) || (c.scanmsk == 3 && (y & 1)); }

// A triangle ready for scan conversion: its pixel box inside the scissor, edge functions
// and attribute plane gradients.
struct TriSetup {
  struct Edge {
    s64 dx, dy, x0, y0, bias;
    s64 k0;  // dy * x0 + bias - dx * y0: the edge value at (0, 0)
  } e[3];
  f64 at0[kAttrs];              // attributes of the first (sorted) vertex
  f64 gx[kAttrs], gy[kAttrs];   // gradients per 12.4 unit
  s32 vx0, vy0;                 // first vertex position
  s32 px0, px1, py0, py1;       // pixel box, inclusive
  u32 nattr;                    // attributes stepped along a row
  const Vertex* last;           // source of flat colour

  // Edge values at pixel (px, py).
  void EdgesAt(s32 px, s32 py, s64* ev) const {
    s64 sy = s64(py) * 16, sx = s64(px) * 16;
    for (u32 i = 0; i < 3; ++i) ev[i] = e[i].dx * (sy - e[i].y0) - e[i].dy * (sx - e[i].x0) + e[i].bias;
  }
  // A pixel's attributes are a function of its position alone: the row's part
  // at0 + gy * (py * 16 - vy0), then gx * (px * 16 - vx0) added, each rounded once. Nothing is
  // accumulated along a row, so any traversal order, span start, scissor or number of pixels
  // shaded at once gives the same bits.
  void RowBase(s32 py, f64* rb) const {
    f64 oy = f64(s64(py) * 16 - vy0);
    for (u32 i = 0; i < kAttrs; ++i) rb[i] = at0[i] + gy[i] * oy;
  }
  void AttrsAt(const f64* rb, s32 px, f64* a) const { AttrsAt(rb, px, a, nattr); }
  // The same for the first n attributes; a constant n lets the loop unroll and pair up.
  [[gnu::always_inline]] void AttrsAt(const f64* rb, s32 px, f64* a, u32 n) const {
    f64 ox = f64(s64(px) * 16 - vx0);
    for (u32 i = 0; i < n; ++i) a[i] = rb[i] + gx[i] * ox;
  }
  // Pixels [*x0, *x1] of row py inside all three edges (empty when *x0 > *x1), within the
  // box, worked out in integers from the edge functions EdgesAt tests pixel by pixel.
  void RowSpan(s32 py, s32* x0, s32* x1) const {
    s64 lo = px0, hi = px1;
    s64 sy = s64(py) * 16;
    for (u32 i = 0; i < 3; ++i) {
      // Edge value at px is k - d * px, with d = dy * 16.
      s64 k = e[i].dx * sy + e[i].k0, d = e[i].dy * 16;
      if (d == 0) {
        if (k < 0) hi = lo - 1;
      } else if (d > 0) {
        hi = std::min(hi, FloorDiv(k, d));
      } else {
        lo = std::max(lo, -FloorDiv(k, -d));
      }
    }
    *x0 = s32(lo);
    *x1 = s32(std::max(hi, lo - 1));
  }
  static s64 FloorDiv(s64 a, s64 m) {  // m > 0
    s64 q = a / m;
    return (a % m != 0 && a < 0) ? q - 1 : q;
  }
};

// The vertices of a triangle in counter-clockwise order (the last two exchanged when the
// first order is clockwise); false when the triangle has no area.
inline bool OrderTriangle(const Vertex* in, const Vertex* v[3]) {
  v[0] = &in[0], v[1] = &in[1], v[2] = &in[2];
  s64 area = s64(v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - s64(v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
  if (area == 0) return false;
  if (area < 0) std::swap(v[1], v[2]);
  return true;
}

// A triangle's pixel box inside the scissor, edge functions and first vertex, for vertices
// `v` ordered by OrderTriangle from `in`; false when the box is empty.
inline bool SetUpTriangleEdges(const Ctx& c, const Vertex* const v[3], const Vertex* in, TriSetup* t) {
  // The positions read once, held apart from the stores below.
  const s32 x[3] = {v[0]->x, v[1]->x, v[2]->x}, y[3] = {v[0]->y, v[1]->y, v[2]->y};
  s32 minx = std::min({x[0], x[1], x[2]}), maxx = std::max({x[0], x[1], x[2]});
  s32 miny = std::min({y[0], y[1], y[2]}), maxy = std::max({y[0], y[1], y[2]});
  t->px0 = std::max((minx + 15) >> 4, c.scx0);
  t->px1 = std::min(maxx >> 4, c.scx1);
  t->py0 = std::max((miny + 15) >> 4, c.scy0);
  t->py1 = std::min(maxy >> 4, c.scy1);
  if (t->px0 > t->px1 || t->py0 > t->py1) return false;
  // Edge functions; a pixel on an edge belongs to the triangle only for top and left edges.
  for (u32 i = 0; i < 3; ++i) {
    const u32 j = i == 2 ? 0 : i + 1;
    const s64 dx = x[j] - x[i], dy = y[j] - y[i];
    const s64 bias = dy < 0 || (dy == 0 && dx > 0) ? 0 : -1;
    TriSetup::Edge& e = t->e[i];
    e.dx = dx;
    e.dy = dy;
    e.x0 = x[i];
    e.y0 = y[i];
    e.bias = bias;
    e.k0 = dy * x[i] + bias - dx * y[i];
  }
  t->vx0 = x[0];
  t->vy0 = y[0];
  t->nattr = c.attr.TME() ? kAttrs : 6;  // texture coordinates only when texturing
  t->last = &in[2];
  return true;
}

// False when the triangle has no area or no pixel box inside the scissor.
inline bool SetUpTriangle(const Ctx& c, const Vertex* in, TriSetup* t) {
  const Vertex* v[3];
  if (!OrderTriangle(in, v)) return false;
  f64 at[3][kAttrs];
  for (u32 i = 0; i < 3; ++i) VertexAttrs(c, *v[i], at[i]);
  // Plane gradients of every attribute per 12.4 unit.
  f64 x10 = v[1]->x - v[0]->x, y10 = v[1]->y - v[0]->y, x20 = v[2]->x - v[0]->x, y20 = v[2]->y - v[0]->y;
  f64 det = x10 * y20 - x20 * y10;
  for (u32 i = 0; i < kAttrs; ++i) {
    f64 d1 = at[1][i] - at[0][i], d2 = at[2][i] - at[0][i];
    t->gx[i] = (d1 * y20 - d2 * y10) / det;
    t->gy[i] = (d2 * x10 - d1 * x20) / det;
    t->at0[i] = at[0][i];
  }
  return SetUpTriangleEdges(c, v, in, t);
}

// A sprite ready for drawing: pixel box, and texture coordinate steps along x and y.
struct SpriteSetup {
  f64 a0[kAttrs], a1[kAttrs];
  f64 ddx[3], ddy[3];
  s32 vx0, vy0;
  s32 px0, px1, py0, py1;

  // Texture coordinates at pixel (px, py): S and T follow their own axis; Q follows x.
  void TexAt(s32 px, s32 py, f64* a) const {
    a[6] = a0[6] + ddx[0] * (px * 16 - vx0);
    a[7] = a0[7] + ddy[1] * (py * 16 - vy0);
    a[8] = a0[8] + ddx[2] * (px * 16 - vx0);
  }
};

inline void SetUpSprite(const Ctx& c, const Vertex& v0, const Vertex& v1, SpriteSetup* s) {
  VertexAttrs(c, v0, s->a0);
  VertexAttrs(c, v1, s->a1);
  s32 x0 = std::min(v0.x, v1.x), x1 = std::max(v0.x, v1.x);
  s32 y0 = std::min(v0.y, v1.y), y1 = std::max(v0.y, v1.y);
  s->px0 = std::max((x0 + 15) >> 4, c.scx0);
  s->px1 = std::min(((x1 + 15) >> 4) - 1, c.scx1);
  s->py0 = std::max((y0 + 15) >> 4, c.scy0);
  s->py1 = std::min(((y1 + 15) >> 4) - 1, c.scy1);
  // Texture coordinates run from v0 to v1; colour, Z and fog are those of the last vertex.
  for (u32 i = 0; i < 3; ++i) s->ddx[i] = s->ddy[i] = 0;
  if (v1.x != v0.x)
    for (u32 i = 0; i < 3; ++i) s->ddx[i] = (s->a1[6 + i] - s->a0[6 + i]) / f64(v1.x - v0.x);
  if (v1.y != v0.y)
    for (u32 i = 0; i < 3; ++i) s->ddy[i] = (s->a1[6 + i] - s->a0[6 + i]) / f64(v1.y - v0.y);
  s->vx0 = v0.x;
  s->vy0 = v0.y;
}

// The reference rasteriser, pixel by pixel with the register fields decoded at every pixel.
// The tests and the benchmark compare the fast pipeline against it.
void ReferenceDrawPrimitive(u32 prim_type, const Vertex* v);

}  // namespace gs::detail
