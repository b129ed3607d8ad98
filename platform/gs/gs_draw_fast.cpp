// GS rasteriser, specialised form: the drawing state of a primitive is decoded once into a
// pipeline whose colouring loop is instantiated for its texture mode (none, nearest or
// bilinear; UV or STQ) and texture function, and whose writer for its frame and Z formats,
// tests and blend; it reads
// textures from the decoded-texture cache and steps triangle rows only while inside the
// triangle. Points, lines and states it does not cover
// (mipmapping, feedback from the frame into the texture, unusual frame or Z formats) go to
// the reference rasteriser, which it matches byte for byte.
#include <emmintrin.h>

#include "gs_draw_common.h"
#include "gs_texture_cache.h"

namespace gs::detail {

u64 g_pixels_written = 0;

namespace {

bool g_reference_only = false;

enum TexMode { kNoTex, kNearestUv, kNearestSt, kLinearUv, kLinearSt, kTexModes };
enum FrameKind { kFrame32, kFrame24, kFrame16, kFrameKinds };
enum ZKind : u32 { kNoZ, kZ32, kZ24, kZ16 };

struct Pipe;
struct Shaded;
using WriteBatchFn = void (*)(Pipe&, const Shaded*, u32);

// The drawing state of one primitive with every register field decoded.
struct Pipe {
  const Ctx* c;
  u32 fbp, fbw, zbp;
  const Layout* fl;
  const Layout* zl;
  u32 zkind, ztst;
  f64 zmax;
  bool zwrite;
  const CachedTexture* tex;
  bool tcc;
  f32 fw, fh;
  bool u_clamp, v_clamp;  // clamp: min(max(x, lo), hi); repeat: (x & lo) | hi
  s32 u_lo, u_hi, v_lo, v_hi;
  bool fog;
  s32 fcr, fcg, fcb;
  bool ate;
  u32 atst, afail;
  s32 aref;
  bool date;  // destination alpha test on a frame with alpha
  u32 datm;
  bool need_dst;
  bool blend, pabe, aa1;
  u32 ba, bb, bc, bd;
  s32 fix;
  bool dither, colclamp, fba;
  u32 fbmsk;
  WriteBatchFn write;  // the tests and frame and Z writes, specialised on the state
  u64 written;
};

inline u32 Load32(u32 byte) {
  u32 w;
  std::memcpy(&w, g_mem + byte, 4);
  return w;
}
inline void Store32(u32 byte, u32 w) { std::memcpy(g_mem + byte, &w, 4); }
inline u32 Load16(u32 byte) {
  u16 h;
  std::memcpy(&h, g_mem + byte, 2);
  return h;
}
inline void Store16(u32 byte, u32 v) {
  u16 h = u16(v);
  std::memcpy(g_mem + byte, &h, 2);
}

// Starts loading the 64-byte columns (two rows of 8 32-bit or 16 16-bit pixels) of row y
// between x0 and x1.
void PrefetchRow(const Layout& l, u32 bp, u32 bw, s32 y, s32 x0, s32 x1) {
  u32 shift = l.page_units == 2048 ? 2 : 1;
  s32 step = l.page_units == 2048 ? 8 : 16;
  RowAddress row(l, bp, bw, y);
  for (s32 x = x0 & ~(step - 1); x <= x1; x += step) __builtin_prefetch(g_mem + (row.At(x) << shift), 1);
}

// Large primitives: two rows ahead (the next column of their blocks), frame and Z.
void PrefetchAhead(const Pipe& p, s32 y, s32 x0, s32 x1) {
  PrefetchRow(*p.fl, p.fbp, p.fbw, y + 2, x0, x1);
  if (p.zkind != kNoZ) PrefetchRow(*p.zl, p.zbp, p.fbw, y + 2, x0, x1);
}

// Starts loading the frame and Z blocks of a primitive's box (256-byte blocks of 8 x 8
// 32-bit or 16 x 8 16-bit pixels), so that their cache misses overlap.
void PrefetchBox(const Layout& l, u32 bp, u32 bw, const s32 box[4]) {
  u32 shift = l.page_units == 2048 ? 2 : 1;
  s32 bw_px = l.page_units == 2048 ? 8 : 16;
  for (s32 y = box[2] & ~7; y <= box[3]; y += 8) {
    RowAddress row(l, bp, bw, y);
    for (s32 x = box[0] & ~(bw_px - 1); x <= box[1]; x += bw_px) {
      const u8* block = g_mem + ((row.At(x) << shift) & ~255u);
      for (u32 i = 0; i < 256; i += 64) __builtin_prefetch(block + i, 1);
    }
  }
}

[[gnu::always_inline]] inline s32 WrapU(const Pipe& p, s32 x) {
  return p.u_clamp ? std::min(std::max(x, p.u_lo), p.u_hi) : (x & p.u_lo) | p.u_hi;
}
[[gnu::always_inline]] inline s32 WrapV(const Pipe& p, s32 y) {
  return p.v_clamp ? std::min(std::max(y, p.v_lo), p.v_hi) : (y & p.v_lo) | p.v_hi;
}
[[gnu::always_inline]] inline u32 TexelAt(const Pipe& p, s32 x, s32 y) {
  return p.tex->texels[u32(y) * p.tex->w + u32(x)];
}

// Bilinear blend of four 32-bit texels with 4-bit weights (0..16), all four channels at once
// in 16-bit lanes: each channel is ((t00 (16 - fx) + t10 fx) (16 - fy) + (t01 (16 - fx) +
// t11 fx) fy) >> 8. Every partial sum is a weighted mean of texels scaled by at most 256, so
// it stays below 65536 and the unsigned 16-bit arithmetic is exact.
[[gnu::always_inline]] inline u32 Bilinear(u32 t00, u32 t10, u32 t01, u32 t11, s32 fx, s32 fy) {
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_cvtsi32_si128(s32(t00)), _mm_cvtsi32_si128(s32(t10)));
  __m128i bot = _mm_unpacklo_epi8(_mm_cvtsi32_si128(s32(t01)), _mm_cvtsi32_si128(s32(t11)));
  top = _mm_unpacklo_epi8(top, zero);  // r00 r10 g00 g10 b00 b10 a00 a10
  bot = _mm_unpacklo_epi8(bot, zero);
  const __m128i wx = _mm_set1_epi32(s32(u32(16 - fx) | (u32(fx) << 16)));
  // madd pairs each texel with its neighbour: 32-bit lanes of (r, g, b, a) per row.
  __m128i rows = _mm_packs_epi32(_mm_madd_epi16(top, wx), _mm_madd_epi16(bot, wx));  // top, bottom
  __m128i wy = _mm_unpacklo_epi64(_mm_set1_epi16(s16(16 - fy)), _mm_set1_epi16(s16(fy)));
  rows = _mm_mullo_epi16(rows, wy);
  __m128i sum = _mm_add_epi16(rows, _mm_srli_si128(rows, 8));
  sum = _mm_srli_epi16(sum, 8);
  return u32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
}

template <int kTex>
[[gnu::always_inline]] inline Rgba SampleFast(const Pipe& p, const Frag& fr) {
  constexpr bool kSt = kTex == kNearestSt || kTex == kLinearSt;
  f32 u, v;
  if constexpr (kSt) {
    f32 iq = fr.q != 0.0f ? 1.0f / fr.q : 0.0f;
    u = fr.s * iq * p.fw;
    v = fr.t * iq * p.fh;
  } else {
    u = fr.s;
    v = fr.t;
  }
  u = SaturateCoord(u);
  v = SaturateCoord(v);
  if constexpr (kTex == kNearestUv || kTex == kNearestSt) {
    return Unpack32(TexelAt(p, WrapU(p, Floor(u)), WrapV(p, Floor(v))));
  } else {
    // Bilinear: texel centres at +0.5, weights with 4 fraction bits.
    f32 uu = u - 0.5f, vv = v - 0.5f;
    s32 x0 = Floor(uu), y0 = Floor(vv);
    s32 fx = s32((uu - f32(x0)) * 16.0f), fy = s32((vv - f32(y0)) * 16.0f);
    s32 xa = WrapU(p, x0), xb = WrapU(p, x0 + 1), ya = WrapV(p, y0), yb = WrapV(p, y0 + 1);
    return Unpack32(Bilinear(TexelAt(p, xa, ya), TexelAt(p, xb, ya), TexelAt(p, xa, yb), TexelAt(p, xb, yb), fx, fy));
  }
}

// The pixel pipeline after rasterisation, for a pixel already inside the scissor.
// A fragment coloured (texture function and fog applied), waiting for the tests and the frame
// write. Up to a batch of fragments, across rows, is coloured first and written after, so
// that the frame and Z blocks prefetched when the primitive started have arrived by the time
// they are read: a small primitive is coloured whole before its first frame or Z access.
// Colouring reads no frame or Z memory (a texture overlapping the box goes to the reference
// rasteriser), so deferring the writes changes nothing, and they keep the order of the
// reference's.
struct Shaded {
  s32 x, y;
  u32 z;
  Rgba col;
};
constexpr u32 kBatch = 256;

// The fragment colour, each channel truncated and clamped to 0..255.
inline Rgba FragColour(const Frag& fr) {
  return Rgba{Clamp255(s32(fr.r)), Clamp255(s32(fr.g)), Clamp255(s32(fr.b)), Clamp255(s32(fr.a))};
}

// `col` is FragColour(fr).
template <int kTex, u32 kTfx>
[[gnu::always_inline]] inline Shaded Colour(const Pipe& p, s32 x, s32 y, const Frag& fr, Rgba col) {
  if constexpr (kTex != kNoTex) col = TextureFunctionOf<kTfx>(p.tcc, col, SampleFast<kTex>(p, fr));
  if (p.fog) {
    s32 f = Clamp255(s32(fr.f));
    col.r = (f * col.r + (255 - f) * p.fcr) >> 8;
    col.g = (f * col.g + (255 - f) * p.fcg) >> 8;
    col.b = (f * col.b + (255 - f) * p.fcb) >> 8;
  }
  return Shaded{x, y, p.zkind != kNoZ ? u32(std::clamp<f64>(fr.z, 0.0, p.zmax)) : 0u, col};
}

// How a pipeline blends: not at all, by the general equation, or by the common
// (Cs - Cd) * As + Cd without PABE and AA1.
enum BlendKind { kNoBlend, kBlendAny, kBlendMix, kBlendKinds };

// The tests, blending and the frame and Z writes of one coloured fragment, specialised on
// the frame format, the Z format (kNoZ when the depth buffer is neither tested nor written),
// whether the alpha and destination-alpha tests and the frame mask are all off (kPlain),
// and the blend.
template <int kFrame, u32 kZ, bool kPlain, int kBlend>
[[gnu::always_inline]] inline void Write(const Pipe& p, const Shaded& sh, const RowAddress& frow,
                                         const RowAddress& zrow, u64* written) {
  const s32 x = sh.x, y = sh.y;
  Rgba col = sh.col;
  bool fb_write = true, z_write = p.zwrite, rgb_only = false;
  if (!kPlain && p.ate && !AlphaPass(p.atst, col.a, p.aref)) {
    switch (p.afail) {
      case kKeep: return;
      case kFbOnly: z_write = false; break;
      case kZbOnly: fb_write = false; break;
      default: z_write = false; rgb_only = true; break;
    }
  }
  // The depth test goes first: a pixel it rejects never touches the frame, so the frame load
  // (a cache miss more often than not) is skipped. Nothing is written before both buffers have
  // been read, so the order gives the same result as the reference's where they overlap.
  u32 zbyte = 0;
  if constexpr (kZ != kNoZ) {
    u32 ze = zrow.At(x);
    zbyte = kZ == kZ16 ? ze * 2 : ze * 4;
    if (p.ztst != kZAlways) {
      u32 zd = kZ == kZ16 ? Load16(zbyte) : kZ == kZ24 ? Load32(zbyte) & 0xffffff : Load32(zbyte);
      if (p.ztst == kZGequal ? sh.z < zd : sh.z <= zd) return;
    }
  }
  u32 fe = frow.At(x);
  u32 fbyte = kFrame == kFrame16 ? fe * 2 : fe * 4;
  u32 old = 0;
  if (kPlain ? kBlend != kNoBlend : p.need_dst || rgb_only) {
    if constexpr (kFrame == kFrame16) old = Load16(fbyte);
    else if constexpr (kFrame == kFrame24) old = Load32(fbyte) & 0xffffff;
    else old = Load32(fbyte);
  }
  if (!kPlain && p.date) {
    u32 bit = kFrame == kFrame16 ? (old >> 15) & 1 : (old >> 31) & 1;
    if (bit != p.datm) return;
  }
  if constexpr (kZ != kNoZ) {
    if (z_write) {
      u32 z = sh.z;
      if constexpr (kZ == kZ16) Store16(zbyte, z);
      else if constexpr (kZ == kZ24) Store32(zbyte, (Load32(zbyte) & 0xff000000u) | (z & 0xffffff));
      else Store32(zbyte, z);
    }
  }
  if (!kPlain && !fb_write) return;
  s32 out_a = col.a;
  if constexpr (kBlend != kNoBlend) {
    if (kBlend == kBlendMix || !(p.pabe && col.a < 0x80)) {
      Rgba d = kFrame == kFrame16 ? Rgba{s32((old & 0x1f) << 3), s32(((old >> 5) & 0x1f) << 3),
                                         s32(((old >> 10) & 0x1f) << 3), (old & 0x8000) ? 0x80 : 0}
                                  : Unpack32(old);
      if constexpr (kFrame == kFrame24) d.a = 0x80;
      if constexpr (kBlend == kBlendMix) {
        const s32 k = col.a;
        col.r = (((col.r - d.r) * k) >> 7) + d.r;
        col.g = (((col.g - d.g) * k) >> 7) + d.g;
        col.b = (((col.b - d.b) * k) >> 7) + d.b;
      } else {
        auto sel = [](u32 s, s32 cs, s32 cd) { return s == 0 ? cs : s == 1 ? cd : 0; };
        s32 as = p.aa1 ? 0x80 : col.a;
        s32 k = p.bc == 0 ? as : p.bc == 1 ? d.a : p.fix;
        auto blend = [&](s32 cs, s32 cd) {
          return (((sel(p.ba, cs, cd) - sel(p.bb, cs, cd)) * k) >> 7) + sel(p.bd, cs, cd);
        };
        col.r = blend(col.r, d.r);
        col.g = blend(col.g, d.g);
        col.b = blend(col.b, d.b);
      }
    }
  }
  if constexpr (kFrame == kFrame16) {
    if (p.dither) {
      s32 dm = p.c->dimx.DM(u32(y) & 3, u32(x) & 3);
      col.r += dm;
      col.g += dm;
      col.b += dm;
    }
  }
  // Unblended 32- and 24-bit colours are already within 0..255: the clamp would change nothing.
  u32 value = kBlend == kNoBlend && kFrame != kFrame16
                  ? FramePack(col, out_a, p.fba, false, rgb_only, kPlain ? 0 : p.fbmsk, old)
                  : FrameValue(col, out_a, p.colclamp, p.fba, kFrame == kFrame16, rgb_only, kPlain ? 0 : p.fbmsk, old);
  if constexpr (kFrame == kFrame16) Store16(fbyte, value);
  else if constexpr (kFrame == kFrame24) Store32(fbyte, (Load32(fbyte) & 0xff000000u) | (value & 0xffffff));
  else Store32(fbyte, value);
  ++*written;
}

// Writes a batch of fragments in row order, with each row's frame and Z addressing set up once.
template <int kFrame, u32 kZ, bool kPlain, int kBlend>
void WriteBatch(Pipe& p, const Shaded* sh, u32 n) {
  u64 written = 0;
  for (u32 i = 0; i < n;) {
    const s32 y = sh[i].y;
    RowAddress frow(*p.fl, p.fbp, p.fbw, y), zrow(*p.zl, p.zbp, p.fbw, y);
    for (; i < n && sh[i].y == y; ++i) Write<kFrame, kZ, kPlain, kBlend>(p, sh[i], frow, zrow, &written);
  }
  p.written += written;
}

// The writer of every frame format, Z format, plain or not, and blend.
template <int kFrame, u32 kZ, bool kPlain>
constexpr WriteBatchFn kWriteBlend[kBlendKinds] = {&WriteBatch<kFrame, kZ, kPlain, kNoBlend>,
                                                   &WriteBatch<kFrame, kZ, kPlain, kBlendAny>,
                                                   &WriteBatch<kFrame, kZ, kPlain, kBlendMix>};
template <int kFrame, u32 kZ>
constexpr const WriteBatchFn* kWritePlain[2] = {kWriteBlend<kFrame, kZ, false>, kWriteBlend<kFrame, kZ, true>};
template <int kFrame>
constexpr const WriteBatchFn* const* kWriteZ[4] = {kWritePlain<kFrame, kNoZ>, kWritePlain<kFrame, kZ32>,
                                                   kWritePlain<kFrame, kZ24>, kWritePlain<kFrame, kZ16>};
constexpr const WriteBatchFn* const* const* kWriters[kFrameKinds] = {kWriteZ<kFrame32>, kWriteZ<kFrame24>,
                                                                     kWriteZ<kFrame16>};

// Collects coloured fragments and hands them to the pipeline's writer a batch at a time.
struct Batch {
  Shaded sh[kBatch];
  u32 n = 0;
  [[gnu::always_inline]] void Add(Pipe& p, const Shaded& f) {
    sh[n++] = f;
    if (n == kBatch) Flush(p);
  }
  void Flush(Pipe& p) {
    p.write(p, sh, n);
    n = 0;
  }
};

// A triangle pixel's fragment and FragColour from its row's base: the products, sums and
// conversions of TriSetup::AttrsAt, FlatColour, MakeFrag and FragColour done two attributes
// (and four colour channels) per SSE2 instruction. They are the same IEEE operations in the
// same order, so the bits are those of the scalar forms. `flat_rgba` holds the flat colour
// as MakeFrag converts it, used when `flat`.
template <bool kTexCoords>
[[gnu::always_inline]] inline void FragAt(const TriSetup& t, const f64* rb, s32 px, bool flat, __m128 flat_rgba,
                                          Frag* fr, Rgba* col) {
  const f64 o = f64(s64(px) * 16 - t.vx0);
  const __m128d ox = _mm_set1_pd(o);
  const __m128d e = _mm_set1_pd(1.0 / 4096);
  auto pair = [&](u32 i) { return _mm_add_pd(_mm_loadu_pd(rb + i), _mm_mul_pd(_mm_loadu_pd(t.gx + i), ox)); };
  fr->z = rb[0] + t.gx[0] * o;
  __m128 rgba = flat_rgba;
  if (!flat) rgba = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(pair(1), e)), _mm_cvtpd_ps(_mm_add_pd(pair(3), e)));
  alignas(16) f32 f4[4];
  _mm_store_ps(f4, rgba);
  fr->r = f4[0], fr->g = f4[1], fr->b = f4[2], fr->a = f4[3];
  fr->f = f32((rb[5] + t.gx[5] * o) + 1.0 / 4096);
  if constexpr (kTexCoords) {
    __m128 st = _mm_cvtpd_ps(pair(6));
    fr->s = _mm_cvtss_f32(st);
    fr->t = _mm_cvtss_f32(_mm_shuffle_ps(st, st, 1));
    fr->q = f32(rb[8] + t.gx[8] * o);
  } else {
    fr->s = fr->t = fr->q = 0.0f;
  }
  // Truncation, then saturation to 16 and to 8 bits: Clamp255 of each channel.
  const __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_cvttps_epi32(rgba);
  v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
  v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
  alignas(16) s32 c4[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(c4), v);
  *col = Rgba{c4[0], c4[1], c4[2], c4[3]};
}

template <int kTex, u32 kTfx>
void Triangle(Pipe& p, const TriSetup& t) {
  const Ctx& c = *p.c;
  const bool flat = !c.attr.IIP();
  f64 a[kAttrs] = {}, rb[kAttrs];
  FlatColour(c, *t.last, a);
  const Frag flat_frag = MakeFrag(a);
  const __m128 flat_rgba = _mm_setr_ps(flat_frag.r, flat_frag.g, flat_frag.b, flat_frag.a);
  Frag fr;
  Rgba col;
  Batch batch;
  for (s32 py = t.py0; py <= t.py1; ++py) {
    if (RowMasked(c, py)) continue;
    s32 x0, x1;
    t.RowSpan(py, &x0, &x1);  // the row's run of covered pixels, no edge test per pixel
    if (x0 > x1) continue;
    if (!(py & 1) && x1 - x0 >= 32) PrefetchAhead(p, py, x0, x1);
    t.RowBase(py, rb);
    for (s32 px = x0; px <= x1; ++px) {
      FragAt<kTex != kNoTex>(t, rb, px, flat, flat_rgba, &fr, &col);
      batch.Add(p, Colour<kTex, kTfx>(p, px, py, fr, col));
    }
  }
  batch.Flush(p);
}

template <int kTex, u32 kTfx>
void Sprite(Pipe& p, const SpriteSetup& s) {
  f64 a[kAttrs] = {};
  for (u32 i = 0; i < 6; ++i) a[i] = s.a1[i];
  const Rgba col = FragColour(MakeFrag(a));  // colour, Z and fog are the last vertex's
  Batch batch;
  for (s32 py = s.py0; py <= s.py1; ++py) {
    if (RowMasked(*p.c, py)) continue;
    if (!(py & 1) && s.px1 - s.px0 >= 32) PrefetchAhead(p, py, s.px0, s.px1);
    for (s32 px = s.px0; px <= s.px1; ++px) {
      s.TexAt(px, py, a);
      batch.Add(p, Colour<kTex, kTfx>(p, px, py, MakeFrag(a), col));
    }
  }
  batch.Flush(p);
}

using TriangleFn = void (*)(Pipe&, const TriSetup&);
using SpriteFn = void (*)(Pipe&, const SpriteSetup&);

// Colouring loops by texture mode and texture function (untextured ones ignore the latter).
template <int kTex>
constexpr TriangleFn kTriangleTfx[4] = {&Triangle<kTex, kModulate>, &Triangle<kTex, kDecal>,
                                        &Triangle<kTex, kHighlight>, &Triangle<kTex, kHighlight2>};
constexpr TriangleFn kNoTexTriangle[4] = {&Triangle<kNoTex, kModulate>, &Triangle<kNoTex, kModulate>,
                                          &Triangle<kNoTex, kModulate>, &Triangle<kNoTex, kModulate>};
constexpr const TriangleFn* kTriangles[kTexModes] = {kNoTexTriangle, kTriangleTfx<kNearestUv>,
                                                     kTriangleTfx<kNearestSt>, kTriangleTfx<kLinearUv>,
                                                     kTriangleTfx<kLinearSt>};
template <int kTex>
constexpr SpriteFn kSpriteTfx[4] = {&Sprite<kTex, kModulate>, &Sprite<kTex, kDecal>, &Sprite<kTex, kHighlight>,
                                    &Sprite<kTex, kHighlight2>};
constexpr SpriteFn kNoTexSprite[4] = {&Sprite<kNoTex, kModulate>, &Sprite<kNoTex, kModulate>,
                                      &Sprite<kNoTex, kModulate>, &Sprite<kNoTex, kModulate>};
constexpr const SpriteFn* kSprites[kTexModes] = {kNoTexSprite, kSpriteTfx<kNearestUv>, kSpriteTfx<kNearestSt>,
                                                 kSpriteTfx<kLinearUv>, kSpriteTfx<kLinearSt>};

// One axis of texture wrapping on the cached level 0; false when the wrap can address texels
// outside the level (region modes reaching past its size).
bool SetUpWrap(u32 mode, u32 size, u32 mn, u32 mx, bool* clamp, s32* lo, s32* hi) {
  switch (mode) {
    case kRepeat: *clamp = false; *lo = s32(size - 1); *hi = 0; return true;
    case kClamp: *clamp = true; *lo = 0; *hi = s32(size) - 1; return true;
    case kRegionClamp: *clamp = true; *lo = s32(mn); *hi = s32(mx); return mx < size;
    default: *clamp = false; *lo = s32(mn); *hi = s32(mx); return (mn | mx) < size;
  }
}

// Texture mode of level-0 sampling, or -1 when the primitive may sample other levels or
// switch filters from pixel to pixel.
int ChooseTexMode(const Ctx& c) {
  u32 mmin = c.tex1.MMIN();
  bool mag_linear = c.tex1.MMAG() == 1;
  bool min_linear = mmin == kLinear || mmin == kLinearMipNearest || mmin == kLinearMipLinear;
  bool single = mmin <= kLinear || c.levels == 1;
  bool linear;
  if (c.tex1.LCM()) {
    f32 lod = c.tex1.K();
    if (lod <= 0.0f) linear = mag_linear;
    else if (single) linear = min_linear;
    else return -1;
  } else {
    if (!single || mag_linear != min_linear) return -1;
    linear = mag_linear;
  }
  bool st = !c.attr.FST();
  return linear ? (st ? kLinearSt : kLinearUv) : (st ? kNearestSt : kNearestUv);
}

int FrameKindOf(u32 psm) {
  switch (psm) {
    case PSMCT32: return kFrame32;
    case PSMCT24: return kFrame24;
    case PSMCT16: case PSMCT16S: return kFrame16;
    default: return -1;
  }
}

u32 ZKindOf(u32 psm) {
  switch (psm) {
    case PSMZ32: return kZ32;
    case PSMZ24: return kZ24;
    case PSMZ16: case PSMZ16S: return kZ16;
    default: return kNoZ;
  }
}

// Decodes the state of `c` into `p`, picks the texture mode and the writer; false when
// the reference rasteriser must draw. `box` is the primitive's pixel box in the scissor.
bool SetUpPipe(const Ctx& c, const s32 box[4], Pipe* p, int* tex_mode) {
  const int frame_kind = FrameKindOf(c.fpsm);
  if (frame_kind < 0) return false;
  p->c = &c;
  p->fbp = c.frame.FBP() * 32;
  p->fbw = c.frame.FBW();
  p->fl = c.fl;
  p->zbp = c.zbuf.ZBP() * 32;
  p->zl = c.zl;
  p->zkind = kNoZ;
  p->ztst = c.test.ZTST();
  p->zmax = f64(c.zmax);
  p->zwrite = !c.zbuf.ZMSK();
  if (c.z_enabled) {
    p->zkind = ZKindOf(c.zpsm);
    if (p->zkind == kNoZ) return false;
    if (p->ztst == kZAlways && !p->zwrite) p->zkind = kNoZ;  // a test that passes and writes nothing
  }
  *tex_mode = kNoTex;
  p->tex = nullptr;
  if (c.attr.TME()) {
    *tex_mode = ChooseTexMode(c);
    if (*tex_mode < 0) return false;
    const TexLevel& l = c.level[0];
    if (!SetUpWrap(c.clamp.WMS(), l.w, c.clamp.MINU(), c.clamp.MAXU(), &p->u_clamp, &p->u_lo, &p->u_hi) ||
        !SetUpWrap(c.clamp.WMT(), l.h, c.clamp.MINV(), c.clamp.MAXV(), &p->v_clamp, &p->v_lo, &p->v_hi))
      return false;
    p->tex = &CachedLevel0(c);
    // Drawing into the texture's own pages would change texels while the primitive reads them.
    if (p->tex->Overlaps(*c.fl, p->fbp, p->fbw, box[0], box[1], box[2], box[3])) return false;
    if (p->zkind != kNoZ && p->zwrite && p->tex->Overlaps(*c.zl, p->zbp, p->fbw, box[0], box[1], box[2], box[3]))
      return false;
    p->tcc = c.tex0.TCC();
    p->fw = f32(l.w);
    p->fh = f32(l.h);
  }
  p->fog = c.attr.FGE();
  p->fcr = s32(c.fogcol.FCR());
  p->fcg = s32(c.fogcol.FCG());
  p->fcb = s32(c.fogcol.FCB());
  p->ate = c.test.ATE();
  p->atst = c.test.ATST();
  p->afail = c.test.AFAIL();
  p->aref = s32(c.test.AREF());
  p->date = c.test.DATE() && c.fpsm != PSMCT24;
  p->datm = c.test.DATM();
  p->need_dst = c.test.DATE() || c.blend || c.frame.FBMSK() != 0;
  p->blend = c.blend;
  p->pabe = c.pabe;
  p->aa1 = c.attr.AA1();
  p->ba = c.alpha.A();
  p->bb = c.alpha.B();
  p->bc = c.alpha.C();
  p->bd = c.alpha.D();
  p->fix = s32(c.alpha.FIX());
  p->dither = c.dthe;
  p->colclamp = c.colclamp;
  p->fba = c.fba;
  p->fbmsk = c.frame.FBMSK();
  p->written = 0;
  bool plain = !(p->ate && p->atst != kAlways) && !p->date && p->fbmsk == 0;
  int blend = !p->blend ? kNoBlend
              : p->ba == 0 && p->bb == 1 && p->bc == 0 && p->bd == 1 && !p->pabe && !p->aa1 ? kBlendMix
                                                                                         : kBlendAny;
  p->write = kWriters[frame_kind][p->zkind][plain][blend];
  return true;
}

// Records the frame and Z pages of the box as written, for the texture cache.
void MarkBoxWritten(const Pipe& p, const s32 box[4]) {
  auto mark = [](u32 page) { ++g_page_version[page]; };
  ForEachPage(*p.fl, p.fbp, p.fbw, box[0], box[1], box[2], box[3], mark);
  if (p.zkind != kNoZ && p.zwrite) ForEachPage(*p.zl, p.zbp, p.fbw, box[0], box[1], box[2], box[3], mark);
}

}  // namespace

void UseReferenceRasteriser(bool on) { g_reference_only = on; }

void PrefetchAroundVertex(const Vertex& v, u32 ctxt) {
  if (g_reference_only) return;
  FrameReg frame{g.regs[FRAME_1 + ctxt]};
  ZbufReg zbuf{g.regs[ZBUF_1 + ctxt]};
  s32 x = std::clamp((v.x + 8) >> 4, 0, 2047), y = std::clamp((v.y + 8) >> 4, 0, 2047);
  const s32 box[4] = {x, x, y, y};
  const Layout& fl = LayoutFor(frame.PSM());
  if (fl.page_units <= 4096) PrefetchBox(fl, frame.FBP() * 32, frame.FBW(), box);
  if (TestReg{g.regs[TEST_1 + ctxt]}.ZTE()) PrefetchBox(LayoutFor(zbuf.PSM()), zbuf.ZBP() * 32, frame.FBW(), box);
}

void DrawPrimitive(u32 type, const Vertex* v) {
  bool tri = type == kTriangle || type == kTriStrip || type == kTriFan;
  if (g_reference_only || !(tri || type == kSprite)) return ReferenceDrawPrimitive(type, v);
  Ctx c = MakeCtx(DrawAttributes());
  // With the depth test set to never, no pixel of the primitive writes anything.
  if (c.z_enabled && c.test.ZTST() == kZNever) return;
  TriSetup t;
  SpriteSetup s;
  s32 box[4];
  if (tri) {
    if (!SetUpTriangle(c, v, &t)) return;
    box[0] = t.px0, box[1] = t.px1, box[2] = t.py0, box[3] = t.py1;
  } else {
    SetUpSprite(c, v[0], v[1], &s);
    if (s.px0 > s.px1 || s.py0 > s.py1) return;
    box[0] = s.px0, box[1] = s.px1, box[2] = s.py0, box[3] = s.py1;
  }
  Pipe p;
  int tex_mode;
  if (!SetUpPipe(c, box, &p, &tex_mode)) return ReferenceDrawPrimitive(type, v);
  if (box[1] - box[0] < 64 && box[3] - box[2] < 64) {  // larger boxes stream well without help
    PrefetchBox(*p.fl, p.fbp, p.fbw, box);
    if (p.zkind != kNoZ) PrefetchBox(*p.zl, p.zbp, p.fbw, box);
  }
  const u32 tfx = c.tex0.TFX();
  if (tri) kTriangles[tex_mode][tfx](p, t);
  else kSprites[tex_mode][tfx](p, s);
  MarkBoxWritten(p, box);
  g_pixels_written += p.written;
}

}  // namespace gs::detail
