// GS rasteriser, specialised form: the drawing state of a primitive is decoded once into a
// pipeline whose colouring loop is instantiated for its texture mode (none, nearest, bilinear,
// or either chosen per pixel by magnification; UV or STQ) and texture function and colours four pixels of a span at a time in
// SSE2 lanes, and whose writer is specialised for its frame and Z formats, tests and blend
// (triangles and sprites into a 32-bit frame, unblended or under the common blend, are tested, blended
// and written four pixels at a time as they are coloured);
// it reads textures from the decoded-texture cache, steps triangle rows only while inside the
// triangle, and tests depth before colouring where no pixel's writes can reach another's Z.
// Points, lines and states it does not cover (mipmapping, feedback from the frame into the
// texture, unusual frame or Z formats) go to the reference rasteriser, which it matches byte
// for byte.
//
// The pipeline is built twice: here for the baseline x86-64 instruction set, and again by
// gs_draw_fast_avx2.cpp, which defines GS_FAST_AVX2 and includes this file, for processors
// with AVX2 (VEX three-operand forms and 256-bit lanes); DrawPrimitive picks the copy once at
// start-up. Each copy lives in its own namespace (GS_FAST_ISA) with internal linkage, and
// only the code below the headers is compiled for AVX2: the headers' inline functions are
// the baseline ones in every object, so the linker cannot hand an AVX2 instance of one of
// them to the baseline copy.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "gs_draw_common.h"
#include "gs_texture_cache.h"

#ifdef GS_FAST_AVX2
#define GS_FAST_ISA avx2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#else
#define GS_FAST_ISA sse
#endif

namespace gs::detail {

#ifdef GS_FAST_AVX2
extern bool g_reference_only;
extern bool g_avx512;
#else
u64 g_pixels_written = 0;
bool g_reference_only = false;
#endif

namespace GS_FAST_ISA {
namespace {

// kSwitchUv and kSwitchSt sample level 0 with the filter chosen per pixel by magnification.
enum TexMode { kNoTex, kNearestUv, kNearestSt, kLinearUv, kLinearSt, kSwitchUv, kSwitchSt, kTexModes };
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
  // The depth test as TestDepth applies it without a branch (AVX2): the bits of the Z words
  // compared (Z24's low 24; none under ALWAYS, where every Z passes as Z >= 0), and all ones
  // under GREATER.
  u32 zbits;
  s32 zgreater;
  bool zwrite;
  const CachedTexture* tex;
  u32 tex_wshift;  // log2 of the cached level's width
  bool tcc;
  f32 fw, fh;
  f32 mag_q;                   // kSwitch*: pixels with |Q| at or above it are magnified (MagnifyingQ)
  bool mag_other, mag_linear;  // kSwitch*: whether Q 0, infinite or NaN magnifies; MMAG's filter
  bool u_clamp, v_clamp;  // clamp: min(max(x, lo), hi); repeat: (x & lo) | hi
  s32 u_lo, u_hi, v_lo, v_hi;
  // Wrap8's min(max((x & wrap_and) | wrap_or, wrap_min), wrap_max), U's in lanes 0..3 and V's
  // in lanes 4..7: a clamp's bounds after x kept whole, or a repeat's (x & lo) | hi unbounded.
  s32 wrap_and[8], wrap_or[8], wrap_min[8], wrap_max[8];
  // The same terms of U alone ([0]) and of V alone ([1]) on all eight lanes (WrapAxis8).
  s32 wrap_axis[2][4][8];
  // Per axis (U [0], V [1], and U in lanes 0..3 with V in 4..7 [2]), the least ([0]) and the
  // greatest less the least ([1], as unsigned) floor(16 (x - 1/2)) of a bilinear coordinate x
  // whose texel pair x0, x0 + 1 (x0 that value >> 4) the wrap leaves as it is (WrapKept); where
  // it moves every pair, least INT32_MAX and difference 0, a value no f32 converts to.
  s32 wrap_kept[3][2][8];
  bool fog;
  s32 fcr, fcg, fcb;
  s16 fog_lanes[16];  // fcr fcg fcb 0 as the 16-bit lanes of four pixels
  s16 fog_base[16];   // 255 times fog_lanes, each wrapped to 16 bits (Fog2)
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
  bool plain;          // no alpha or destination alpha test, no frame mask
  bool direct;         // plain unblended 32-bit frame without Z: pixels stored as coloured
  bool groups;         // triangles and sprites not direct written four pixels at a time by WriteGroup32
  bool early_z;        // the depth test may run before colouring (see SetUpEarlyZ)
  u8 group_kind;       // GroupKind: the common states WriteGroup32 writes in one straight run
  // PackedTriangle's addressing, in bytes: the frame's start, a row of its pages, the mask to
  // local memory, and Z's start less the frame's and the flip of its blocks (both 0 without Z:
  // the Z bytes, never read, are then the frame's); under SCANMSK (scan_skip 1) every other row
  // is drawn, those whose parity differs from scan_parity's bit 0, and pk_oy_step is 16 times
  // the rows' step.
  u32 pk_fbase, pk_fpages, pk_mask, pk_zmove, pk_zflip;
  u32 scan_skip, scan_parity, pk_oy_step;
  u64 written;
};
// Plain states written in groups with Z32 or Z24 written, no FBA, and either no blend or the
// common blend under the colour clamp.
enum GroupKind : u8 { kGroupOther, kGroupZ32, kGroupZ24, kGroupZ32Mix, kGroupZ24Mix };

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

// Four pixels of a span are coloured at once in SSE2 lanes. Each lane does the IEEE and
// integer operations of the reference's per-pixel forms (attribute stepping, MakeFrag,
// SampleLevel, TextureFunctionOf, fog) in the same order, so every lane holds the bits the
// reference computes for its pixel. Colours travel as 16-bit lanes, r g b a of two pixels
// per register; every product below is of two values within 0..255 (or a weight within
// 0..16 and a weighted sum) and stays below 65536, so the 16-bit arithmetic is exact.

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b, mask bytes all ones or zeros
#ifdef GS_FAST_AVX2
  return _mm_blendv_epi8(b, a, mask);
#else
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
#endif
}
inline __m128 Select4(__m128 mask, __m128 a, __m128 b) {  // mask ? a : b
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
#ifdef GS_FAST_AVX2
inline __m128i Min32(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
inline __m128i Max32(__m128i a, __m128i b) { return _mm_max_epi32(a, b); }
#else
inline __m128i Min32(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), b, a); }
inline __m128i Max32(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), a, b); }
#endif
// Floor of each lane, as Floor does it (lanes within the s32 range).
inline __m128i Floor4(__m128 v) {
#ifdef GS_FAST_AVX2
  return _mm_cvttps_epi32(_mm_floor_ps(v));
#else
  __m128i i = _mm_cvttps_epi32(v);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), v)));
#endif
}
// SaturateCoord of each lane: within +-2^20 (maxps and minps return their second operand
// for NaN, which the ordered mask then turns into 0).
inline __m128 SaturateCoord4(__m128 v) {
  const __m128 hi = _mm_set1_ps(f32(1 << 20)), lo = _mm_set1_ps(-f32(1 << 20));
  return _mm_and_ps(_mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, lo), hi));
}
// Clamp255(s32(v)) of each lane.
inline __m128i ToClamped255(__m128 v) {
#ifdef GS_FAST_AVX2
  const __m128i i = _mm_cvttps_epi32(v);  // saturated to 16 bits signed, then to 8 bits unsigned
  return _mm_cvtepu8_epi32(_mm_packus_epi16(_mm_packs_epi32(i, i), i));
#else
  return Min32(Max32(_mm_cvttps_epi32(v), _mm_setzero_si128()), _mm_set1_epi32(255));
#endif
}
// Lanes w0..w3, each repeated over the four channels of its pixel: pixels 0 and 1, or 2 and 3.
inline __m128i PerChannel(__m128i w, bool upper) {
  __m128i w16 = _mm_packs_epi32(w, w);
  w16 = _mm_unpacklo_epi16(w16, w16);
  return upper ? _mm_unpackhi_epi32(w16, w16) : _mm_unpacklo_epi32(w16, w16);
}
// The truncated r, g, b, a of four pixels (one pixel per lane) as 16-bit r g b a lanes of
// pixels 0, 1 and 2, 3, each clamped to 0..255 as Clamp255 does.
#ifdef GS_FAST_AVX2
// The same as 16-bit r g b a lanes of pixels 0 to 3 in one register. The signed saturation to
// 16 bits keeps which side of 0..255 a value lies on, the unsigned one to 8 bits clamps; one
// shuffle orders the bytes as pixels, which widen to 16 bits.
inline __m256i Interleave(__m128 r, __m128 g, __m128 b, __m128 a) {
  const __m128i v = _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(r), _mm_cvttps_epi32(b)),
                                     _mm_packs_epi32(_mm_cvttps_epi32(g), _mm_cvttps_epi32(a)));  // r b g a
  const __m128i order = _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
  return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(v, order));
}
#endif
inline void Interleave(__m128 r, __m128 g, __m128 b, __m128 a, __m128i* c01, __m128i* c23) {
#ifdef GS_FAST_AVX2
  const __m256i c = Interleave(r, g, b, a);
  *c01 = _mm256_castsi256_si128(c);
  *c23 = _mm256_extracti128_si256(c, 1);
#else
  __m128i rg = _mm_packs_epi32(_mm_cvttps_epi32(r), _mm_cvttps_epi32(g));
  __m128i ba = _mm_packs_epi32(_mm_cvttps_epi32(b), _mm_cvttps_epi32(a));
  __m128i rb = _mm_unpacklo_epi16(rg, ba), ga = _mm_unpackhi_epi16(rg, ba);
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  *c01 = _mm_min_epi16(_mm_max_epi16(_mm_unpacklo_epi16(rb, ga), zero), top);
  *c23 = _mm_min_epi16(_mm_max_epi16(_mm_unpackhi_epi16(rb, ga), zero), top);
#endif
}
// The colours of four pixels as 16-bit r g b a lanes of pixels 0, 1 and 2, 3.
struct Colours2 {
  __m128i c01, c23;
};
inline void InterleaveTo(__m128 r, __m128 g, __m128 b, __m128 a, Colours2* c) { Interleave(r, g, b, a, &c->c01, &c->c23); }
#ifdef GS_FAST_AVX2
inline void InterleaveTo(__m128 r, __m128 g, __m128 b, __m128 a, __m256i* c) { *c = Interleave(r, g, b, a); }
#endif
// The alpha lanes of a two-pixel colour register.
inline __m128i AlphaLanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }

// The 16-bit lane arithmetic of the colour steps on two pixels (128 bits) or, in the AVX2
// copy, four (256 bits), so that each step is written once for both widths. SpreadAlpha
// repeats each pixel's alpha lane over its four lanes.
#define GS_LANE_OPS(V, P, W)                                                                          \
  inline V Add16(V a, V b) { return P##_add_epi16(a, b); }                                         \
  inline V Sub16(V a, V b) { return P##_sub_epi16(a, b); }                                         \
  inline V Mul16(V a, V b) { return P##_mullo_epi16(a, b); }                                       \
  inline V MulHi16(V a, V b) { return P##_mulhi_epi16(a, b); }                                     \
  inline V Min16(V a, V b) { return P##_min_epi16(a, b); }                                         \
  template <int kBits>                                                                             \
  inline V Shr16(V a) {                                                                            \
    return P##_srli_epi16(a, kBits);                                                               \
  }                                                                                                \
  template <int kBits>                                                                             \
  inline V Shl16(V a) {                                                                            \
    return P##_slli_epi16(a, kBits);                                                               \
  }                                                                                                \
  inline V SpreadAlpha(V a) { return P##_shufflehi_epi16(P##_shufflelo_epi16(a, 0xff), 0xff); }           \
  inline V And(V a, V b) { return P##_and_si##W(a, b); }
GS_LANE_OPS(__m128i, _mm, 128)
// The colour lanes of `rgb` with the alpha lanes of `a`.
inline __m128i WithAlpha(__m128i rgb, __m128i a) {
#ifdef GS_FAST_AVX2
  return _mm_blend_epi16(rgb, a, 0x88);
#else
  return Select(AlphaLanes(), a, rgb);
#endif
}
// `p`, its target hidden from the optimiser. A constant read through it is a memory operand
// (one load, kept or folded into its use), where the compiler would otherwise rebuild a
// uniform vector with a broadcast of an immediate in every group.
template <class T>
inline const T* Opaque(const T* p) {
  asm("" : "+r"(p));
  return p;
}
template <s16 kK>
struct Splat16Lanes {
  alignas(32) static constexpr s16 v[16] = {kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK};
};
// kK in every 16-bit lane, a constant of V's width.
template <class V, s16 kK>
inline V Splat16() {
#ifdef GS_FAST_AVX2
  if constexpr (sizeof(V) == 32) return _mm256_load_si256(reinterpret_cast<const __m256i*>(Opaque(Splat16Lanes<kK>::v)));
  else return _mm_load_si128(reinterpret_cast<const __m128i*>(Opaque(Splat16Lanes<kK>::v)));
#else
  return _mm_set1_epi16(kK);
#endif
}
#ifdef GS_FAST_AVX2
GS_LANE_OPS(__m256i, _mm256, 256)
inline __m256i WithAlpha(__m256i rgb, __m256i a) { return _mm256_blend_epi16(rgb, a, 0x88); }
// mask ? a : b, for masks whose 16-bit lanes are all ones or all zeros.
inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }
#endif
#undef GS_LANE_OPS

inline __m128i Wrap4(__m128i x, bool clamp, s32 lo, s32 hi) {
  const __m128i l = _mm_set1_epi32(lo), h = _mm_set1_epi32(hi);
  return clamp ? Min32(Max32(x, l), h) : _mm_or_si128(_mm_and_si128(x, l), h);
}
// Cached texels at wrapped (x, y) of four pixels.
[[gnu::always_inline]] inline __m128i Texels4(const Pipe& p, __m128i x, __m128i y) {
  alignas(16) u32 i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_add_epi32(_mm_sll_epi32(y, _mm_cvtsi32_si128(s32(p.tex_wshift))), x));
  const u32* t = p.tex->texels;
  return _mm_setr_epi32(s32(t[i[0]]), s32(t[i[1]]), s32(t[i[2]]), s32(t[i[3]]));
}

// Bilinear blend of two (or four) pixels' four texels (16-bit lanes) with 4-bit weights
// (0..16) per lane: ((t00 (16 - fx) + t10 fx) (16 - fy) + (t01 (16 - fx) + t11 fx) fy) >> 8.
template <class V>
inline V Bilinear2(V t00, V t10, V t01, V t11, V wx, V wy) {
  const V sixteen = Splat16<V, 16>();
  const V wx0 = Sub16(sixteen, wx), wy0 = Sub16(sixteen, wy);
  V top = Add16(Mul16(t00, wx0), Mul16(t10, wx));
  V bot = Add16(Mul16(t01, wx0), Mul16(t11, wx));
  return Shr16<8>(Add16(Mul16(top, wy0), Mul16(bot, wy)));
}

#ifdef GS_FAST_AVX2
// Bilinear2 of four pixels from their texels as gathered in pairs: `top` holds each pixel's
// texels t00 t10 in consecutive words, `bot` its t01 t11; `wxb` each pixel's weights 16 - fx
// and fx as the bytes of its lanes, `wy` its fy. Each row's blend is one multiply-add of the
// interleaved bytes with the weight bytes (each term within 0..4080, no saturation), which
// leaves it as 16-bit lanes t and b of pixels 0 to 3; the blend of the two rows,
// t (16 - fy) + b fy, is taken as 16 t + (b - t) fy, whose 16-bit wrap-around sum is the
// exact one (within 0..65280).
inline __m256i BilinearPairs(__m256i top, __m256i bot, __m256i wxb, __m256i wy) {
  const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                         0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i t = _mm256_maddubs_epi16(_mm256_shuffle_epi8(top, pairs), wxb);
  const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bot, pairs), wxb);
  return Shr16<8>(Add16(Shl16<4>(t), Mul16(Sub16(b, t), wy)));
}
// Cached texels at wrapped (xa, y) of four pixels in the low half, at (xb, y) in the high half.
[[gnu::always_inline]] inline __m256i Texels8(const Pipe& p, __m256i i);
[[gnu::always_inline]] inline __m256i Texels8(const Pipe& p, __m128i xa, __m128i xb, __m128i y) {
  const __m128i row = _mm_sll_epi32(y, _mm_cvtsi32_si128(s32(p.tex_wshift)));
  return Texels8(p, _mm256_set_m128i(_mm_add_epi32(row, xb), _mm_add_epi32(row, xa)));
}
// Cached texels at the texel indices (row * width + column) of eight lanes.
[[gnu::always_inline]] inline __m256i Texels8(const Pipe& p, __m256i i) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(p.tex->texels), i, 4);
}
// The f32 constants of the coordinate steps on eight lanes, read as memory operands (Opaque).
struct alignas(32) CoordConstants {
  f32 hi[8], lo[8], half[8], sixteen[8], one[8];
  s32 pair_base[8];  // 16, for the bilinear weight bytes 16 - w, w as 16 + 255 w
  s32 next[8];       // 1, the next texel's column or row
  s32 low4[8];       // 15, a weight's bits
};
constexpr f32 kCoordHi = f32(1 << 20);
constexpr CoordConstants kCoordConstants = {
    {kCoordHi, kCoordHi, kCoordHi, kCoordHi, kCoordHi, kCoordHi, kCoordHi, kCoordHi},
    {-kCoordHi, -kCoordHi, -kCoordHi, -kCoordHi, -kCoordHi, -kCoordHi, -kCoordHi, -kCoordHi},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    {16.0f, 16.0f, 16.0f, 16.0f, 16.0f, 16.0f, 16.0f, 16.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {16, 16, 16, 16, 16, 16, 16, 16},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {15, 15, 15, 15, 15, 15, 15, 15}};
inline const CoordConstants& CoordK() { return *Opaque(&kCoordConstants); }
// SaturateCoord4 of eight lanes.
inline __m256 SaturateCoord8(__m256 v) {
  const __m256 hi = _mm256_load_ps(CoordK().hi), lo = _mm256_load_ps(CoordK().lo);
  return _mm256_and_ps(_mm256_cmp_ps(v, v, _CMP_ORD_Q), _mm256_min_ps(_mm256_max_ps(v, lo), hi));
}
// Wrap4 of texel columns (lanes 0..3) and rows (lanes 4..7) of four pixels.
inline __m256i Wrap8(const Pipe& p, __m256i xy) {
  const __m256i* const w = reinterpret_cast<const __m256i*>(p.wrap_and);
  static_assert(offsetof(Pipe, wrap_or) == offsetof(Pipe, wrap_and) + 32 &&
                offsetof(Pipe, wrap_min) == offsetof(Pipe, wrap_and) + 64 &&
                offsetof(Pipe, wrap_max) == offsetof(Pipe, wrap_and) + 96);
  const __m256i kept = _mm256_or_si256(_mm256_and_si256(xy, _mm256_loadu_si256(w)), _mm256_loadu_si256(w + 1));
  return _mm256_min_epi32(_mm256_max_epi32(kept, _mm256_loadu_si256(w + 2)), _mm256_loadu_si256(w + 3));
}
// Wrap4 of texel columns (axis 0) or rows (axis 1) of eight pixels.
inline __m256i WrapAxis8(const Pipe& p, u32 axis, __m256i x) {
  const auto w = [&](u32 i) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.wrap_axis[axis][i])); };
  return _mm256_min_epi32(_mm256_max_epi32(_mm256_or_si256(_mm256_and_si256(x, w(0)), w(1)), w(2)), w(3));
}
// Nonzero in the lanes of `k` outside the range `axis` of wrap_kept (0 U, 1 V, 2 U in lanes
// 0..3 and V in 4..7): k less the least, as unsigned, above the greatest less the least.
inline __m256i WrapMoves(const Pipe& p, u32 axis, __m256i k) {
  const auto at = [&](u32 i) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.wrap_kept[axis][i])); };
  return _mm256_sub_epi32(_mm256_max_epu32(_mm256_sub_epi32(k, at(0)), at(1)), at(1));
}
// Whether every lane of `k` lies in the range `axis` of wrap_kept.
inline bool WrapKept(const Pipe& p, u32 axis, __m256i k) {
  const __m256i out = WrapMoves(p, axis, k);
  return _mm256_testz_si256(out, out);
}
// Lanes w0..w3, each repeated over the four 16-bit channels of its pixel.
inline __m256i PerChannel4(__m128i w) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 8, 9, 8, 9, 8, 9, 8, 9, 12,
                                          13, 12, 13, 12, 13, 12, 13);
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(w), spread);
}
#endif

template <int kTex>
#ifdef GS_FAST_AVX2
[[gnu::always_inline]] inline void SampleSwitch4(const Pipe& p, __m128 s, __m128 t, __m128 q, __m256i* t0123);
#else
[[gnu::always_inline]] inline void SampleSwitch4(const Pipe& p, __m128 s, __m128 t, __m128 q, __m128i* t01,
                                                 __m128i* t23);
#endif
#ifdef GS_FAST_AVX2
// Texture samples of four pixels (nearest or bilinear, UV or ST) from their texel coordinates
// before SaturateCoord, U and V side by side (U in the low half), each step once for both.
template <int kTex>
[[gnu::always_inline]] inline void SampleUv4(const Pipe& p, __m256 uv_in, __m256i* t0123) {
  if constexpr (kTex == kNearestUv || kTex == kNearestSt) {
    const __m256i xy = Wrap8(p, _mm256_cvttps_epi32(_mm256_floor_ps(SaturateCoord8(uv_in))));
    *t0123 = _mm256_cvtepu8_epi16(Texels4(p, _mm256_castsi256_si128(xy), _mm256_extracti128_si256(xy, 1)));
  } else {
    const __m128i shift = _mm_cvtsi32_si128(s32(p.tex_wshift));
    const auto* texels = reinterpret_cast<const long long*>(p.tex->texels);
    const __m256 half = _mm256_load_ps(CoordK().half), sixteen = _mm256_load_ps(CoordK().sixteen);
    __m256i fxy, top, bot;
    // Where every texel pair lies where the wrap leaves it, from floor(16 (x - 1/2)) as
    // SampleLinear8 takes it.
    const __m256i k = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(_mm256_sub_ps(uv_in, half), sixteen)));
    if (WrapKept(p, 2, k)) [[likely]] {
      fxy = _mm256_and_si256(k, _mm256_load_si256(reinterpret_cast<const __m256i*>(CoordK().low4)));
      const __m256i xy = _mm256_srai_epi32(k, 4);
      const __m128i ia = _mm_add_epi32(_mm_sll_epi32(_mm256_extracti128_si256(xy, 1), shift), _mm256_castsi256_si128(xy));
      const __m128i next = _mm_load_si128(reinterpret_cast<const __m128i*>(CoordK().next));
      const __m128i ib = _mm_add_epi32(ia, _mm_sll_epi32(next, shift));  // rows y0 + 1
      top = _mm256_i32gather_epi64(texels, ia, 4);
      bot = _mm256_i32gather_epi64(texels, ib, 4);
    } else {
      // Bilinear: texel centres at +0.5, weights with 4 fraction bits. floor() of a lane within
      // +-2^20 is exactly the float of its integer floor.
      const __m256 uuvv = _mm256_sub_ps(SaturateCoord8(uv_in), half);
      const __m256 f = _mm256_floor_ps(uuvv);
      fxy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(uuvv, f), sixteen));
      const __m256i xy = _mm256_cvttps_epi32(f);
      const __m256i next = _mm256_load_si256(reinterpret_cast<const __m256i*>(CoordK().next));
      const __m256i a = Wrap8(p, xy), b = Wrap8(p, _mm256_add_epi32(xy, next));  // xa ya, xb yb
      // Each pixel's two neighbouring texels of a row in consecutive words: where every pixel's
      // columns are consecutive (all but the pixels at a wrap or clamp edge), one 64-bit
      // element per pixel and row from xa; elsewhere each pixel's two columns side by side, so
      // that one gather of words reads them.
      const __m128i xa = _mm256_castsi256_si128(a);
      const __m128i ones = _mm_cmpeq_epi32(xa, xa);  // xa - xb is -1 where xb is the next column
      if (_mm_testc_si128(_mm_sub_epi32(xa, _mm256_castsi256_si128(b)), ones)) {
        const __m128i ia = _mm_add_epi32(_mm_sll_epi32(_mm256_extracti128_si256(a, 1), shift), xa);  // rows ya
        const __m128i ib = _mm_add_epi32(_mm_sll_epi32(_mm256_extracti128_si256(b, 1), shift), xa);  // rows yb
        top = _mm256_i32gather_epi64(texels, ia, 4);
        bot = _mm256_i32gather_epi64(texels, ib, 4);
      } else {
        const __m256i lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
        const __m256i cols = _mm256_permute2x128_si256(lo, hi, 0x20);  // xa0 xb0 xa1 xb1 | xa2 xb2 xa3 xb3
        const __m256i rows = _mm256_sll_epi32(_mm256_permute2x128_si256(lo, hi, 0x31), shift);  // ya0 yb0 ya1 yb1 | ..
        top = Texels8(p, _mm256_add_epi32(cols, _mm256_shuffle_epi32(rows, 0xa0)));  // rows ya
        bot = Texels8(p, _mm256_add_epi32(cols, _mm256_shuffle_epi32(rows, 0xf5)));  // rows yb
      }
    }
    // Each weight w (0..15) as 16 + 255 w, whose bytes are 16 - w and w; spread over the
    // pixels' lanes as those two bytes (fx) or as w alone (fy).
    const __m256i wpair = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fxy, 8), fxy),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(CoordK().pair_base)));
    const __m256i both = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 8, 9, 8, 9, 8, 9, 8, 9, 12,
                                          13, 12, 13, 12, 13, 12, 13);
    const __m256i high = _mm256_setr_epi8(1, -1, 1, -1, 1, -1, 1, -1, 5, -1, 5, -1, 5, -1, 5, -1, 9, -1, 9, -1, 9, -1, 9,
                                          -1, 13, -1, 13, -1, 13, -1, 13, -1);
    *t0123 = BilinearPairs(top, bot, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(wpair, 0x44), both),
                           _mm256_shuffle_epi8(_mm256_permute4x64_epi64(wpair, 0xee), high));
  }
}
#endif
// Texture samples of four pixels (SampleLevel on level 0) as 16-bit lanes of pixels 0, 1 and
// 2, 3 (in the AVX2 copy, of pixels 0 to 3 in one register).
template <int kTex>
#ifdef GS_FAST_AVX2
[[gnu::always_inline]] inline void Sample4(const Pipe& p, __m128 s, __m128 t, __m128 q, __m256i* t0123) {
#else
[[gnu::always_inline]] inline void Sample4(const Pipe& p, __m128 s, __m128 t, __m128 q, __m128i* t01, __m128i* t23) {
  if constexpr (kTex == kSwitchUv || kTex == kSwitchSt) return SampleSwitch4<kTex>(p, s, t, q, t01, t23);
#endif
#ifdef GS_FAST_AVX2
  if constexpr (kTex == kSwitchUv || kTex == kSwitchSt) return SampleSwitch4<kTex>(p, s, t, q, t0123);
#endif
  constexpr bool kSt = kTex == kNearestSt || kTex == kLinearSt;
  __m128 u = s, v = t;
  if constexpr (kSt) {
    __m128 iq = _mm_and_ps(_mm_cmpneq_ps(q, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), q));
    u = _mm_mul_ps(_mm_mul_ps(s, iq), _mm_set1_ps(p.fw));
    v = _mm_mul_ps(_mm_mul_ps(t, iq), _mm_set1_ps(p.fh));
  }
#ifdef GS_FAST_AVX2
  SampleUv4<kTex>(p, _mm256_set_m128(v, u), t0123);
#else
  u = SaturateCoord4(u);
  v = SaturateCoord4(v);
  if constexpr (kTex == kNearestUv || kTex == kNearestSt) {
    __m128i tx = Texels4(p, Wrap4(Floor4(u), p.u_clamp, p.u_lo, p.u_hi), Wrap4(Floor4(v), p.v_clamp, p.v_lo, p.v_hi));
    *t01 = _mm_unpacklo_epi8(tx, _mm_setzero_si128());
    *t23 = _mm_unpackhi_epi8(tx, _mm_setzero_si128());
  } else {
    // Bilinear: texel centres at +0.5, weights with 4 fraction bits.
    const __m128 half = _mm_set1_ps(0.5f), sixteen = _mm_set1_ps(16.0f);
    __m128 uu = _mm_sub_ps(u, half), vv = _mm_sub_ps(v, half);
    __m128i x0 = Floor4(uu), y0 = Floor4(vv);
    __m128i fx = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(uu, _mm_cvtepi32_ps(x0)), sixteen));
    __m128i fy = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(vv, _mm_cvtepi32_ps(y0)), sixteen));
    const __m128i one = _mm_set1_epi32(1);
    __m128i xa = Wrap4(x0, p.u_clamp, p.u_lo, p.u_hi), xb = Wrap4(_mm_add_epi32(x0, one), p.u_clamp, p.u_lo, p.u_hi);
    __m128i ya = Wrap4(y0, p.v_clamp, p.v_lo, p.v_hi), yb = Wrap4(_mm_add_epi32(y0, one), p.v_clamp, p.v_lo, p.v_hi);
    const __m128i zero = _mm_setzero_si128();
    __m128i a = Texels4(p, xa, ya), b = Texels4(p, xb, ya), c = Texels4(p, xa, yb), d = Texels4(p, xb, yb);
    *t01 = Bilinear2(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero),
                     _mm_unpacklo_epi8(d, zero), PerChannel(fx, false), PerChannel(fy, false));
    *t23 = Bilinear2(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero),
                     _mm_unpackhi_epi8(d, zero), PerChannel(fx, true), PerChannel(fy, true));
  }
#endif
}

// Level-0 samples of four pixels whose filter follows their level of detail (LCM 0, one
// level): MMAG's where the pixel is magnified, MMIN's elsewhere. Each filter is sampled only
// when some lane takes it, and the lanes pick theirs.
// The lanes (all ones or zero) of the four pixels that take the bilinear filter.
inline __m128 LinearLanes(const Pipe& p, __m128 q) {
  const __m128 aq = _mm_andnot_ps(_mm_set1_ps(-0.0f), q);
  const __m128 finite = _mm_and_ps(_mm_cmpgt_ps(aq, _mm_setzero_ps()), _mm_cmplt_ps(aq, _mm_set1_ps(__builtin_inff())));
  const __m128 other = p.mag_other ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
  const __m128 mag = Select4(finite, _mm_cmpge_ps(aq, _mm_set1_ps(p.mag_q)), other);
  return p.mag_linear ? mag : _mm_andnot_ps(mag, _mm_castsi128_ps(_mm_set1_epi32(-1)));
}
template <int kTex>
#ifdef GS_FAST_AVX2
[[gnu::always_inline]] inline void SampleSwitch4(const Pipe& p, __m128 s, __m128 t, __m128 q, __m256i* t0123) {
#else
[[gnu::always_inline]] inline void SampleSwitch4(const Pipe& p, __m128 s, __m128 t, __m128 q, __m128i* t01,
                                                 __m128i* t23) {
#endif
  constexpr bool kSt = kTex == kSwitchSt;
  constexpr int kNearest = kSt ? kNearestSt : kNearestUv, kLinear = kSt ? kLinearSt : kLinearUv;
  const __m128 linear = LinearLanes(p, q);
  const int lanes = _mm_movemask_ps(linear);
  const __m128i lin = _mm_castps_si128(linear);
#ifdef GS_FAST_AVX2
  if (lanes == 0) return Sample4<kNearest>(p, s, t, q, t0123);
  if (lanes == 15) return Sample4<kLinear>(p, s, t, q, t0123);
  __m256i n;
  Sample4<kNearest>(p, s, t, q, &n);
  Sample4<kLinear>(p, s, t, q, t0123);
  *t0123 = _mm256_blendv_epi8(n, *t0123, PerChannel4(lin));
#else
  if (lanes == 0) return Sample4<kNearest>(p, s, t, q, t01, t23);
  if (lanes == 15) return Sample4<kLinear>(p, s, t, q, t01, t23);
  __m128i n01, n23;
  Sample4<kNearest>(p, s, t, q, &n01, &n23);
  Sample4<kLinear>(p, s, t, q, t01, t23);
  *t01 = Select(PerChannel(lin, false), *t01, n01);
  *t23 = Select(PerChannel(lin, true), *t23, n23);
#endif
}

#ifdef GS_FAST_AVX2
// Texture samples of eight pixels, pixels 0 to 3 in *t0 and 4 to 7 in *t1 (as Sample4's):
// the ST divide and the bilinear filter on eight lanes, the nearest one on each four.
template <int kTex>
[[gnu::always_inline]] inline void SampleSwitch8(const Pipe& p, __m256 s, __m256 t, __m256 q, __m256i* t0, __m256i* t1);
[[gnu::always_inline]] inline void SampleLinear8(const Pipe& p, __m256 u, __m256 v, __m256i* t0, __m256i* t1);
template <int kTex>
[[gnu::always_inline]] inline void Sample8(const Pipe& p, __m256 s, __m256 t, __m256 q, __m256i* t0, __m256i* t1) {
  if constexpr (kTex == kSwitchUv || kTex == kSwitchSt) return SampleSwitch8<kTex>(p, s, t, q, t0, t1);
  __m256 u = s, v = t;
  if constexpr (kTex == kNearestSt || kTex == kLinearSt) {
    const __m256 iq = _mm256_and_ps(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_NEQ_UQ),
                                    _mm256_div_ps(_mm256_load_ps(CoordK().one), q));
    u = _mm256_mul_ps(_mm256_mul_ps(s, iq), _mm256_set1_ps(p.fw));
    v = _mm256_mul_ps(_mm256_mul_ps(t, iq), _mm256_set1_ps(p.fh));
  }
  if constexpr (kTex == kLinearUv || kTex == kLinearSt) return SampleLinear8(p, u, v, t0, t1);
  SampleUv4<kTex>(p, _mm256_permute2f128_ps(u, v, 0x20), t0);
  SampleUv4<kTex>(p, _mm256_permute2f128_ps(u, v, 0x31), t1);
}
// Bilinear samples of eight pixels (SampleUv4's, pixels 0 to 3 in *t0 and 4 to 7 in *t1) from
// their texel coordinates before SaturateCoord, U of pixels 0 to 7 in `u` and V in `v`: each
// step once for all eight.
[[gnu::always_inline]] inline void SampleLinear8(const Pipe& p, __m256 u, __m256 v, __m256i* t0, __m256i* t1) {
  const CoordConstants& k = CoordK();
  const __m256 half = _mm256_load_ps(k.half), sixteen = _mm256_load_ps(k.sixteen);
  const __m256i next = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.next));
  const __m128i shift = _mm_cvtsi32_si128(s32(p.tex_wshift));
  const auto* texels = reinterpret_cast<const long long*>(p.tex->texels);
  __m256i fx, fy, top0, top1, bot0, bot1;
  // Where every pixel's texel pairs lie where the wrap leaves them (wrap_kept), from
  // floor(16 (x - 1/2)) of the unsaturated coordinates: x0 is its value >> 4 and the weight its
  // low four bits. Such an x0 is at least 0, so x - 1/2 is at least 0, its difference with its
  // floor exact and 16 times it exact too: floor(16 (x - 1/2)) - 16 x0 is the weight
  // SampleLevel takes. And x is then below 2^11, which SaturateCoord leaves (a NaN or an
  // overflow converts to INT32_MIN, outside every range).
  const __m256i ku = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(_mm256_sub_ps(u, half), sixteen)));
  const __m256i kv = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(_mm256_sub_ps(v, half), sixteen)));
  if (WrapKept(p, 0, ku) && WrapKept(p, 1, kv)) [[likely]] {
    const __m256i low4 = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.low4));
    fx = _mm256_and_si256(ku, low4), fy = _mm256_and_si256(kv, low4);
    const __m256i ia = _mm256_add_epi32(_mm256_sll_epi32(_mm256_srai_epi32(kv, 4), shift), _mm256_srai_epi32(ku, 4));
    const __m256i ib = _mm256_add_epi32(ia, _mm256_sll_epi32(next, shift));  // rows y0 + 1
    top0 = _mm256_i32gather_epi64(texels, _mm256_castsi256_si128(ia), 4);
    top1 = _mm256_i32gather_epi64(texels, _mm256_extracti128_si256(ia, 1), 4);
    bot0 = _mm256_i32gather_epi64(texels, _mm256_castsi256_si128(ib), 4);
    bot1 = _mm256_i32gather_epi64(texels, _mm256_extracti128_si256(ib, 1), 4);
  } else {
    // Texel centres at +0.5, weights with 4 fraction bits, as SampleUv4 takes them.
    const __m256 uu = _mm256_sub_ps(SaturateCoord8(u), half), vv = _mm256_sub_ps(SaturateCoord8(v), half);
    const __m256 fu = _mm256_floor_ps(uu), fv = _mm256_floor_ps(vv);
    fx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(uu, fu), sixteen));
    fy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(vv, fv), sixteen));
    const __m256i x0 = _mm256_cvttps_epi32(fu), y0 = _mm256_cvttps_epi32(fv);  // within +-2^20 + 1
    const __m256i xa = WrapAxis8(p, 0, x0), xb = WrapAxis8(p, 0, _mm256_add_epi32(x0, next));
    const __m256i ra = _mm256_sll_epi32(WrapAxis8(p, 1, y0), shift);
    const __m256i rb = _mm256_sll_epi32(WrapAxis8(p, 1, _mm256_add_epi32(y0, next)), shift);
    // Each pixel's two neighbouring texels of a row in consecutive words (SampleUv4): one 64-bit
    // element per pixel and row from xa where every pixel's xb is xa + 1, else each pixel's two
    // columns side by side for gathers of words.
    const __m256i ones = _mm256_cmpeq_epi32(xa, xa);
    if (_mm256_testc_si256(_mm256_sub_epi32(xa, xb), ones)) {
      const __m256i ia = _mm256_add_epi32(ra, xa), ib = _mm256_add_epi32(rb, xa);
      top0 = _mm256_i32gather_epi64(texels, _mm256_castsi256_si128(ia), 4);
      top1 = _mm256_i32gather_epi64(texels, _mm256_extracti128_si256(ia, 1), 4);
      bot0 = _mm256_i32gather_epi64(texels, _mm256_castsi256_si128(ib), 4);
      bot1 = _mm256_i32gather_epi64(texels, _mm256_extracti128_si256(ib, 1), 4);
    } else {
      const __m256i lo = _mm256_unpacklo_epi32(xa, xb), hi = _mm256_unpackhi_epi32(xa, xb);
      const __m256i cols0 = _mm256_permute2x128_si256(lo, hi, 0x20);  // xa0 xb0 xa1 xb1 | xa2 xb2 xa3 xb3
      const __m256i cols1 = _mm256_permute2x128_si256(lo, hi, 0x31);  // pixels 4 to 7
      const __m256i pick0 = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), pick1 = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
      const auto rows = [&](__m256i r, __m256i pick) { return _mm256_permutevar8x32_epi32(r, pick); };
      top0 = Texels8(p, _mm256_add_epi32(cols0, rows(ra, pick0)));
      top1 = Texels8(p, _mm256_add_epi32(cols1, rows(ra, pick1)));
      bot0 = Texels8(p, _mm256_add_epi32(cols0, rows(rb, pick0)));
      bot1 = Texels8(p, _mm256_add_epi32(cols1, rows(rb, pick1)));
    }
  }
  // Each fx as 16 + 255 fx, whose bytes are 16 - fx and fx, and each fy, spread over the
  // 16-bit lanes of their pixels.
  const __m256i wpair = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fx, 8), fx),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(k.pair_base)));
  const __m256i both = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 8, 9, 8, 9, 8, 9, 8, 9, 12,
                                        13, 12, 13, 12, 13, 12, 13);
  const auto spread = [&](__m256i w, bool upper) {
    return _mm256_shuffle_epi8(upper ? _mm256_permute4x64_epi64(w, 0xee) : _mm256_permute4x64_epi64(w, 0x44), both);
  };
  *t0 = BilinearPairs(top0, bot0, spread(wpair, false), spread(fy, false));
  *t1 = BilinearPairs(top1, bot1, spread(wpair, true), spread(fy, true));
}
// SampleSwitch4 of eight pixels: one filter for all eight where they agree, else each four
// as SampleSwitch4 samples them.
template <int kTex>
[[gnu::always_inline]] inline void SampleSwitch8(const Pipe& p, __m256 s, __m256 t, __m256 q, __m256i* t0, __m256i* t1) {
  constexpr int kNearest = kTex == kSwitchSt ? kNearestSt : kNearestUv, kLinear = kTex == kSwitchSt ? kLinearSt : kLinearUv;
  const __m128 q0 = _mm256_castps256_ps128(q), q1 = _mm256_extractf128_ps(q, 1);
  const int lanes = _mm_movemask_ps(LinearLanes(p, q0)) | _mm_movemask_ps(LinearLanes(p, q1)) << 4;
  if (lanes == 0) return Sample8<kNearest>(p, s, t, q, t0, t1);
  if (lanes == 255) return Sample8<kLinear>(p, s, t, q, t0, t1);
  SampleSwitch4<kTex>(p, _mm256_castps256_ps128(s), _mm256_castps256_ps128(t), q0, t0);
  SampleSwitch4<kTex>(p, _mm256_extractf128_ps(s, 1), _mm256_extractf128_ps(t, 1), q1, t1);
}
#endif

// TextureFunctionOf<kTfx> of two (or four) pixels.
template <u32 kTfx, class V>
[[gnu::always_inline]] inline V TextureFunction2(bool tcc, V f, V t) {
  const V top = Splat16<V, 255>();
  V out;
  if constexpr (kTfx == kModulate) {
    out = Min16(Shr16<7>(Mul16(f, t)), top);
  } else if constexpr (kTfx == kDecal) {
    out = t;
  } else {
    const V fa = SpreadAlpha(f);
    const V prod = Shr16<7>(Mul16(f, t));
    if constexpr (kTfx == kHighlight) out = Min16(Add16(WithAlpha(prod, t), fa), top);
    else out = WithAlpha(Min16(Add16(prod, fa), top), t);
  }
  return tcc ? out : WithAlpha(out, f);  // without TCC the fragment keeps its alpha
}

// 16-bit lanes of two (or four) pixels from `lanes` (Pipe's fog_lanes or fog_base).
template <class V>
inline V FogLanes2(const s16* lanes) {
#ifdef GS_FAST_AVX2
  if constexpr (sizeof(V) == 32) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
  else
#endif
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
}
// FOGCOL's r g b as the 16-bit colour lanes of two (or four) pixels.
template <class V>
inline V FogColour2(const Pipe& p) { return FogLanes2<V>(p.fog_lanes); }

// Fog of two (or four) pixels: (f C + (255 - f) FOGCOL) >> 8 on the colour channels, worked
// out as (f (C - FOGCOL) + 255 FOGCOL) >> 8. The sum is the same and lies within 0..65025,
// so its 16-bit products and sums, wrapped, come to it exactly: one product fewer.
template <class V>
inline V Fog2(const Pipe& p, V col, V f) {
  const V mixed = Add16(Mul16(f, Sub16(col, FogColour2<V>(p))), FogLanes2<V>(p.fog_base));
  return WithAlpha(Shr16<8>(mixed), col);
}

// The four pixels' Clamp255(s32(f)) given to Colour4: `fog` itself, or its result where it
// computes them (called only under fog).
template <class F>
[[gnu::always_inline]] inline __m128i FogValues(F fog) {
  if constexpr (std::is_invocable_v<F>) return fog();
  else return fog;
}

#ifdef GS_FAST_AVX2
// Texture function and fog of four pixels whose colours are the 16-bit r g b a lanes of `c`,
// pixels 0 to 3, with `fog` their FogValues.
template <int kTex, u32 kTfx, class F>
[[gnu::always_inline]] inline void Colour4(const Pipe& p, __m128 s, __m128 t, __m128 q, F fog, __m256i* c) {
  if constexpr (kTex != kNoTex) {
    __m256i tx;
    Sample4<kTex>(p, s, t, q, &tx);
    *c = TextureFunction2<kTfx>(p.tcc, *c, tx);
  }
  if (p.fog) *c = Fog2(p, *c, PerChannel4(FogValues(fog)));
}

// Interleave of eight pixels: pixels 0 to 3 in *c0, 4 to 7 in *c1.
inline void Interleave8(__m256 r, __m256 g, __m256 b, __m256 a, __m256i* c0, __m256i* c1) {
  const __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_cvttps_epi32(r), _mm256_cvttps_epi32(b)),
                                        _mm256_packs_epi32(_mm256_cvttps_epi32(g), _mm256_cvttps_epi32(a)));
  const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15,  //
                                         0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
  const __m256i pixels = _mm256_shuffle_epi8(v, order);  // r g b a bytes of pixels 0 to 3 | 4 to 7
  *c0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(pixels));
  *c1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(pixels, 1));
}
// Texture function and fog of eight pixels, pixels 0 to 3 in *c0 and 4 to 7 in *c1 (as
// Colour4's), with `fog` their fog coefficients as f32.
template <int kTex, u32 kTfx, class F>
[[gnu::always_inline]] inline void Colour8(const Pipe& p, __m256 s, __m256 t, __m256 q, F fog, __m256i* c0,
                                           __m256i* c1) {
  if constexpr (kTex != kNoTex) {
    __m256i t0, t1;
    Sample8<kTex>(p, s, t, q, &t0, &t1);
    *c0 = TextureFunction2<kTfx>(p.tcc, *c0, t0);
    *c1 = TextureFunction2<kTfx>(p.tcc, *c1, t1);
  }
  if (p.fog) {
    // Clamp255(s32(f)) as ToClamped255, the bytes of pixels 0 to 3 | 4 to 7, then each
    // repeated over its pixel's colour lanes.
    const __m256i i = _mm256_cvttps_epi32(fog());
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(i, i), i);
    const __m256i spread = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                                            2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1);
    *c0 = Fog2(p, *c0, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(bytes, 0x00), spread));
    *c1 = Fog2(p, *c1, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(bytes, 0xaa), spread));
  }
}
#endif

// Texture function and fog of four pixels, with `fog` their FogValues.
template <int kTex, u32 kTfx, class F>
[[gnu::always_inline]] inline void Colour4(const Pipe& p, __m128 s, __m128 t, __m128 q, F fog, __m128i* c01,
                                           __m128i* c23) {
#ifdef GS_FAST_AVX2
  if (kTex == kNoTex && !p.fog) return;
  __m256i c = _mm256_set_m128i(*c23, *c01);
  Colour4<kTex, kTfx>(p, s, t, q, fog, &c);
  *c01 = _mm256_castsi256_si128(c);
  *c23 = _mm256_extracti128_si256(c, 1);
#else
  if constexpr (kTex != kNoTex) {
    __m128i t01, t23;
    Sample4<kTex>(p, s, t, q, &t01, &t23);
    *c01 = TextureFunction2<kTfx>(p.tcc, *c01, t01);
    *c23 = TextureFunction2<kTfx>(p.tcc, *c23, t23);
  }
  if (p.fog) {
    const __m128i f = FogValues(fog);
    *c01 = Fog2(p, *c01, PerChannel(f, false));
    *c23 = Fog2(p, *c23, PerChannel(f, true));
  }
#endif
}

template <int kTex, u32 kTfx, class F>
[[gnu::always_inline]] inline void Colour4(const Pipe& p, __m128 s, __m128 t, __m128 q, F fog, Colours2* c) {
  Colour4<kTex, kTfx>(p, s, t, q, fog, &c->c01, &c->c23);
}

// A fragment coloured (texture function and fog applied), waiting for the tests and the frame
// write. Up to a batch of fragments, across rows, is coloured first and written after, each
// row's frame and Z addressing set up once: a small primitive is coloured whole before its
// first frame or Z access. Colouring reads no frame or Z memory (a texture overlapping the box goes to the reference
// rasteriser), so deferring the writes changes nothing, and they keep the order of the
// reference's.
struct Shaded {
  s32 x, y;
  u32 z;
  Rgba col;
};
constexpr u32 kBatch = 256;

// The Z of a fragment as the depth test sees it.
inline u32 FragZ(const Pipe& p, f64 z) { return p.zkind != kNoZ ? u32(std::clamp<f64>(z, 0.0, p.zmax)) : 0u; }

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

// Write<kFrame32, kZ, true, kBlend> for no blend or the (Cs - Cd) * As + Cd blend, with the
// blend, colour clamp and packing in SSE2 lanes: (Cs - Cd) As + 128 Cd in one multiply-add,
// whose arithmetic shift by 7 is the reference's ((Cs - Cd) As >> 7) + Cd.
template <u32 kZ, int kBlend>
[[gnu::always_inline]] inline void WritePlain32(const Pipe& p, const Shaded& sh, const RowAddress& frow,
                                                const RowAddress& zrow, u64* written) {
  u32 zbyte = 0, zold = 0;
  if constexpr (kZ != kNoZ) {
    zbyte = zrow.At(sh.x) * 4;
    zold = Load32(zbyte);
    const u32 zd = kZ == kZ24 ? zold & 0xffffff : zold;
    if (p.ztst != kZAlways && (p.ztst == kZGequal ? sh.z < zd : sh.z <= zd)) return;
  }
  const u32 fbyte = frow.At(sh.x) * 4;
  const __m128i zero = _mm_setzero_si128();
  __m128i col = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sh.col));
  if constexpr (kBlend == kBlendMix) {
    const u32 old = Load32(fbyte);
    const __m128i cd = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(s32(old)), zero), zero);
    const __m128i diff = _mm_packs_epi32(_mm_sub_epi32(col, cd), zero), cd16 = _mm_packs_epi32(cd, zero);
    const __m128i k = _mm_shufflelo_epi16(_mm_packs_epi32(col, zero), 0xff);  // As in every lane
    const __m128i weights = _mm_unpacklo_epi16(k, _mm_set1_epi16(128));
    __m128i mixed = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(diff, cd16), weights), 7);
    if (!p.colclamp) mixed = _mm_and_si128(mixed, _mm_set1_epi32(0xff));
    col = Select(_mm_setr_epi32(-1, -1, -1, 0), mixed, col);  // the alpha written is the source's
  }
  // Z before the frame, as the reference stores them (the buffers may overlap).
  if constexpr (kZ != kNoZ) {
    if (p.zwrite) Store32(zbyte, kZ == kZ24 ? (zold & 0xff000000u) | (sh.z & 0xffffff) : sh.z);
  }
  u32 value = u32(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(col, zero), zero)));  // Clamp255
  if (p.fba) value |= 0x80000000u;
  Store32(fbyte, value);
  ++*written;
}

// Write<kFrame16, kZ, true, kBlend> for no blend or the (Cs - Cd) * As + Cd blend on four
// fragments of a row at x .. x + 3, one pixel per 32-bit lane: the depth test, blend, dither,
// colour clamp (or wrap) and packing of all four, then each pixel's Z and frame stores in
// order. Reading all four pixels' words first gives Write's bytes where no pixel's Z word is
// another's frame word (no depth buffer, or the early depth test's distinct pages); the four
// pixels' frame and Z words are distinct within each buffer.
template <u32 kZ, int kBlend>
[[gnu::always_inline]] inline void WritePlain16x4(const Pipe& p, const Shaded* sh, const RowAddress& frow,
                                                  const RowAddress& zrow, u64* written) {
  const s32 x = sh[0].x, y = sh[0].y;
  u32 ze[4] = {}, fe[4];
  alignas(16) u32 zw[4] = {}, z[4], fw[4] = {};
  __m128i live = _mm_set1_epi32(-1);
  for (u32 k = 0; k < 4; ++k) z[k] = sh[k].z;
  if constexpr (kZ != kNoZ) {
    for (u32 k = 0; k < 4; ++k) {
      ze[k] = zrow.At(x + s32(k));
      zw[k] = kZ == kZ16 ? Load16(ze[k] * 2) : Load32(ze[k] * 4);
    }
    if (p.ztst != kZAlways) {
      const __m128i flip = _mm_set1_epi32(s32(0x80000000u));
      const __m128i zold = _mm_load_si128(reinterpret_cast<const __m128i*>(zw));
      const __m128i zd = _mm_xor_si128(kZ == kZ24 ? _mm_and_si128(zold, _mm_set1_epi32(0xffffff)) : zold, flip);
      const __m128i zs = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(z)), flip);
      live = p.ztst == kZGequal ? _mm_andnot_si128(_mm_cmpgt_epi32(zd, zs), live) : _mm_cmpgt_epi32(zs, zd);
    }
  }
  const int pass = _mm_movemask_ps(_mm_castsi128_ps(live));
  if (!pass) return;
  for (u32 k = 0; k < 4; ++k) fe[k] = frow.At(x + s32(k));
  // The colours, one channel per register.
  __m128 c0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&sh[0].col)));
  __m128 c1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&sh[1].col)));
  __m128 c2 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&sh[2].col)));
  __m128 c3 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&sh[3].col)));
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
  __m128i r = _mm_castps_si128(c0), g = _mm_castps_si128(c1), b = _mm_castps_si128(c2);
  const __m128i a = _mm_castps_si128(c3);
  if constexpr (kBlend == kBlendMix) {
    for (u32 k = 0; k < 4; ++k) fw[k] = Load16(fe[k] * 2);
    const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(fw)), five = _mm_set1_epi32(0x1f);
    // ((Cs - Cd) As >> 7) + Cd: the difference's low 16 bits times As (within 0..255) in one
    // multiply-add whose other half is zero.
    const auto mix = [&](__m128i cs, __m128i cd) {
      return _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_sub_epi32(cs, cd), a), 7), cd);
    };
    r = mix(r, _mm_slli_epi32(_mm_and_si128(old, five), 3));
    g = mix(g, _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(old, 5), five), 3));
    b = mix(b, _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(old, 10), five), 3));
  }
  if (p.dither) {
    const DimxReg& d = p.c->dimx;
    const u32 row = u32(y) & 3;
    const __m128i dm = _mm_setr_epi32(d.DM(row, u32(x) & 3), d.DM(row, u32(x + 1) & 3), d.DM(row, u32(x + 2) & 3),
                                      d.DM(row, u32(x + 3) & 3));
    r = _mm_add_epi32(r, dm);
    g = _mm_add_epi32(g, dm);
    b = _mm_add_epi32(b, dm);
  }
  const auto fit = [&](__m128i v) {  // FrameValue's clamp or wrap
    return p.colclamp ? Min32(Max32(v, _mm_setzero_si128()), _mm_set1_epi32(255)) : _mm_and_si128(v, _mm_set1_epi32(0xff));
  };
  const __m128i out_a = p.fba ? _mm_or_si128(a, _mm_set1_epi32(0x80)) : a;
  const __m128i v = _mm_or_si128(
      _mm_or_si128(_mm_srli_epi32(fit(r), 3), _mm_slli_epi32(_mm_srli_epi32(fit(g), 3), 5)),
      _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(fit(b), 3), 10), _mm_slli_epi32(_mm_srli_epi32(out_a, 7), 15)));
  alignas(16) u32 value[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(value), v);
  for (u32 k = 0; k < 4; ++k) {
    if (!((pass >> k) & 1)) continue;
    if constexpr (kZ != kNoZ) {
      if (p.zwrite) {
        if constexpr (kZ == kZ16) Store16(ze[k] * 2, z[k]);
        else if constexpr (kZ == kZ24) Store32(ze[k] * 4, (zw[k] & 0xff000000u) | (z[k] & 0xffffff));
        else Store32(ze[k] * 4, z[k]);
      }
    }
    Store16(fe[k] * 2, value[k]);
  }
  *written += u32(__builtin_popcount(pass));
}

// Writes a batch of fragments in row order, with each row's frame and Z addressing set up once.
template <int kFrame, u32 kZ, bool kPlain, int kBlend>
void WriteBatch(Pipe& p, const Shaded* sh, u32 n) {
  constexpr bool kPlain32 = kPlain && kFrame == kFrame32 && kBlend != kBlendAny && kZ != kZ16;
  constexpr bool kPlain16 = kPlain && kFrame == kFrame16 && kBlend != kBlendAny;
  const bool fours = kPlain16 && (kZ == kNoZ || p.early_z);  // see WritePlain16x4
  u64 written = 0;
  for (u32 i = 0; i < n;) {
    const s32 y = sh[i].y;
    RowAddress frow(*p.fl, p.fbp, p.fbw, y), zrow(*p.zl, p.zbp, p.fbw, y);
    while (i < n && sh[i].y == y) {
      if constexpr (kPlain16) {
        if (fours && i + 3 < n && sh[i + 3].y == y && sh[i + 3].x == sh[i].x + 3) {
          WritePlain16x4<kZ, kBlend>(p, sh + i, frow, zrow, &written);
          i += 4;
          continue;
        }
      }
      if constexpr (kPlain32) WritePlain32<kZ, kBlend>(p, sh[i], frow, zrow, &written);
      else Write<kFrame, kZ, kPlain, kBlend>(p, sh[i], frow, zrow, &written);
      ++i;
    }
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

// Byte offset of pixel x from the start of its block row in a 32-bit layout: the words of a
// block row hold pixels 0 1, 4 5, ... of one line then of the next, so pixels 2j and 2j + 1
// are consecutive words and the pairs lie four words apart.
inline u32 BlockRowOffset32(s32 x) { return u32(((x & 6) << 3) | ((x & 1) << 2)); }

// The writer of a plain unblended 32-bit frame without Z (Write<kFrame32, kNoZ, true,
// kNoBlend>) for the first n (1..4) of four pixels coloured from x: there is nothing to read,
// so the pixels are stored as soon as they are coloured, without a batch.
[[gnu::always_inline]] inline void StoreDirect4(Pipe& p, const RowAddress& frow, s32 x, __m128i c01, __m128i c23,
                                                u32 n) {
  __m128i v = _mm_packus_epi16(c01, c23);  // channels are within 0..255
  if (p.fba) v = _mm_or_si128(v, _mm_set1_epi32(s32(0x80000000u)));
  alignas(16) u32 w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
  // The four pixels lie in one block row, or in two neighbouring ones when x is past its fifth pixel.
  const u32 b0 = frow.At(x & ~7), b1 = (x & 7) > 4 ? frow.At((x + 4) & ~7) : b0;
  for (u32 k = 0; k < n; ++k) {
    const s32 xk = x + s32(k);
    Store32(((xk & 7) >= (x & 7) ? b0 : b1) * 4 + BlockRowOffset32(xk), w[k]);
  }
  p.written += n;
}

// Stores lanes first..last (0..3) of four 32-bit pixels x .. x + 3, x a multiple of 4, whose
// block row starts at `row` (the word of pixel x & ~7, as bytes into local memory): a whole
// group is two pixel pairs, each pair one 8-byte store.
[[gnu::always_inline]] inline void StoreAligned4(u8* row, s32 x, __m128i v, s32 first, s32 last) {
  u8* at = row + (x & 4) * 8;
  if (first == 0 && last == 3) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi64(v, v));
    return;
  }
  // Part of a group: each pair's 16 bytes of its column merged (the pair's and the other
  // line's words, which are stored back as they were; the odd line starts 8 bytes into the
  // 64-byte aligned column, so that nothing past it, nor past local memory, is touched).
  const bool odd = reinterpret_cast<uintptr_t>(row) & 63;
  u8* const pair = odd ? at - 8 : at;
  const __m128i after_first = _mm_set1_epi32(first - 1), before_last = _mm_set1_epi32(last + 1);
  const auto merge = [&](u8* to, __m128i words, __m128i pixel) {  // pixel: of each word, -1 if none
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(pixel, after_first), _mm_cmpgt_epi32(before_last, pixel));
    __m128i* p = reinterpret_cast<__m128i*>(to);
    _mm_storeu_si128(p, Select(in, words, _mm_loadu_si128(p)));
  };
  merge(pair, _mm_unpacklo_epi64(v, v), odd ? _mm_setr_epi32(-1, -1, 0, 1) : _mm_setr_epi32(0, 1, -1, -1));
  merge(pair + 16, _mm_unpackhi_epi64(v, v), odd ? _mm_setr_epi32(-1, -1, 2, 3) : _mm_setr_epi32(2, 3, -1, -1));
}

// Lane range of the group of four pixels from px (a multiple of 4) inside [x0, x1].
struct Lanes {
  s32 first, last;
  Lanes(s32 px, s32 x0, s32 x1) : first(std::max(x0 - px, 0)), last(std::min(x1 - px, 3)) {}
};

// Collects coloured fragments and hands them to the pipeline's writer a batch at a time.
struct Batch {
  Shaded sh[kBatch];
  u32 n = 0;
  // Adds the first n (1..4) of four pixels coloured from x on row y.
  [[gnu::always_inline]] void Add4(Pipe& p, s32 x, s32 y, const u32* z, __m128i c01, __m128i c23, u32 count) {
    if (n > kBatch - 4) Flush(p);
    const __m128i zero = _mm_setzero_si128();
    const __m128i cols[4] = {_mm_unpacklo_epi16(c01, zero), _mm_unpackhi_epi16(c01, zero),
                             _mm_unpacklo_epi16(c23, zero), _mm_unpackhi_epi16(c23, zero)};
    Shaded* out = sh + n;
    for (u32 k = 0; k < 4; ++k) {
      out[k].x = x + s32(k);
      out[k].y = y;
      out[k].z = z[k];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[k].col), cols[k]);
    }
    n += count;
  }
  void Flush(Pipe& p) {
    p.write(p, sh, n);
    n = 0;
  }
};

// False when the depth test rejects all n (1..4) pixels from x of a row, with the Z buffer as
// it is now: with `early_z` nothing the primitive writes before those pixels can change their
// Z values, so the writer would reject them too, and they need no colouring.
inline bool AnyPassesDepth(const Pipe& p, const RowAddress& zrow, s32 x, const u32* z, u32 n) {
  for (u32 k = 0; k < n; ++k) {
    const u32 ze = zrow.At(x + s32(k));
    const u32 zd = p.zkind == kZ16 ? Load16(ze * 2) : p.zkind == kZ24 ? Load32(ze * 4) & 0xffffff : Load32(ze * 4);
    if (p.ztst == kZGequal ? z[k] >= zd : z[k] > zd) return true;
  }
  return false;
}

// Attribute i of four pixels at offsets o01, o23 (12.4 units from the first vertex) of the
// row's base, plus `bias`, as f32: TriSetup::AttrsAt then MakeFrag's conversion. `base` and
// `grad` hold the row's base and the x gradients, each in both lanes.
[[gnu::always_inline]] inline __m128 AttrAt4(const __m128d* base, const __m128d* grad, u32 i, __m128d o01,
                                             __m128d o23, __m128d bias) {
#ifdef GS_FAST_AVX2
  // The base and gradient broadcast straight from memory, one instruction each.
  const __m256d o = _mm256_set_m128d(o23, o01);
  const __m256d b = _mm256_broadcast_sd(reinterpret_cast<const f64*>(base + i));
  const __m256d g = _mm256_broadcast_sd(reinterpret_cast<const f64*>(grad + i));
  return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(b, _mm256_mul_pd(g, o)), _mm256_broadcastsd_pd(bias)));
#else
  __m128d lo = _mm_add_pd(base[i], _mm_mul_pd(grad[i], o01)), hi = _mm_add_pd(base[i], _mm_mul_pd(grad[i], o23));
  return _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(lo, bias)), _mm_cvtpd_ps(_mm_add_pd(hi, bias)));
#endif
}

// AttrAt4 without a bias: TriSetup::AttrsAt then MakeFrag's plain conversion.
[[gnu::always_inline]] inline __m128 AttrAt4(const __m128d* base, const __m128d* grad, u32 i, __m128d o01,
                                             __m128d o23) {
#ifdef GS_FAST_AVX2
  const __m256d o = _mm256_set_m128d(o23, o01);
  const __m256d b = _mm256_broadcast_sd(reinterpret_cast<const f64*>(base + i));
  const __m256d g = _mm256_broadcast_sd(reinterpret_cast<const f64*>(grad + i));
  return _mm256_cvtpd_ps(_mm256_add_pd(b, _mm256_mul_pd(g, o)));
#else
  __m128d lo = _mm_add_pd(base[i], _mm_mul_pd(grad[i], o01)), hi = _mm_add_pd(base[i], _mm_mul_pd(grad[i], o23));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
#endif
}

// Four 32-bit pixels from truncated channels (pixel k in lane k of each), every channel
// clamped to 0..255 as Clamp255 does: the signed saturation to 16 bits keeps which side of
// the range a value lies on, the unsigned one to 8 bits clamps.
inline __m128i PackPixels4(__m128i r, __m128i g, __m128i b, __m128i a) {
  const __m128i v = _mm_packus_epi16(_mm_packs_epi32(r, b), _mm_packs_epi32(g, a));  // r0-3 b0-3 g0-3 a0-3
  const __m128i rgba = _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));                // r0 g0 r1 g1 .. b0 a0 b1 a1 ..
  return _mm_unpacklo_epi16(rgba, _mm_srli_si128(rgba, 8));
}

#ifdef GS_FAST_AVX2
// PackPixels4 on eight pixels: pixels 0-3 in the low half, 4-7 in the high one.
inline __m256i PackPixels8(__m256i r, __m256i g, __m256i b, __m256i a) {
  const __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(r, b), _mm256_packs_epi32(g, a));  // per half: r b g a
  const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15,  //
                                         0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
  return _mm256_shuffle_epi8(v, order);
}

// Stores lanes first..last (0..7) of the eight 32-bit pixels of one line of a block row
// starting at `row` (the word of its first pixel, as bytes into local memory): the pixel
// pairs lie 16 bytes apart, a whole line is four 8-byte stores.
[[gnu::always_inline]] inline void StoreBlockRow8(u8* row, __m256i v, s32 first, s32 last) {
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  if (first == 0 && last == 7) [[likely]] {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), lo);
    _mm_storeh_pd(reinterpret_cast<f64*>(row + 16), _mm_castsi128_pd(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 32), hi);
    _mm_storeh_pd(reinterpret_cast<f64*>(row + 48), _mm_castsi128_pd(hi));
    return;
  }
  // Part of a line: its words merged into its column's 64 bytes (the line's and the other
  // line's words, which are stored back as they were; the odd line starts 8 bytes in, and
  // the column is 64-byte aligned, so that nothing past it, nor past local memory, is touched).
  const bool odd = reinterpret_cast<uintptr_t>(row) & 63;
  u8* const col = odd ? row - 8 : row;
  const __m256i after_first = _mm256_set1_epi32(first - 1), before_last = _mm256_set1_epi32(last + 1);
  const auto merge = [&](u8* to, __m256i words, __m256i pixel) {  // pixel: of each word, -1 if none
    const __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(pixel, after_first), _mm256_cmpgt_epi32(before_last, pixel));
    __m256i* at = reinterpret_cast<__m256i*>(to);
    _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), words, in));
  };
  merge(col, _mm256_permute4x64_epi64(v, 0x50),
        odd ? _mm256_setr_epi32(-1, -1, 0, 1, -1, -1, 2, 3) : _mm256_setr_epi32(0, 1, -1, -1, 2, 3, -1, -1));
  merge(col + 32, _mm256_permute4x64_epi64(v, 0xfa),
        odd ? _mm256_setr_epi32(-1, -1, 4, 5, -1, -1, 6, 7) : _mm256_setr_epi32(4, 5, -1, -1, 6, 7, -1, -1));
}
#endif

// The span [x0, x1] of row py of an untextured, unfogged triangle whose pixels are stored as
// coloured (p.direct), from x0's block-row start: the lanes outside the span are coloured and
// dropped. Colours are AttrAt4's; with kAlphaVaries false the alpha gradient along x is zero,
// so every pixel's alpha is the row's (rb + 0 * ox is rb).
#ifdef GS_FAST_AVX2
// The products gx[i] * ox of colour attributes 1..4 at every column of a triangle's box, the
// terms of TriSetup::AttrsAt that do not depend on the row: worked out once for the
// triangle's rows (and for the next triangle too while its gradients and first vertex are the
// same), eight columns (one block-row line) per group, attribute by attribute.
struct ColumnProducts {
  static constexpr s32 kMaxGroups = 2048 / 8 + 1;
  f64 gx[4];
  s32 vx0 = 0, first = 0, last = -1;  // columns first .. last (first a multiple of 8)
  alignas(64) f64 prod[kMaxGroups][4][8];

  // The products of columns x0 .. x1 of `t`, worked out now unless they are at hand.
  const f64* For(const TriSetup& t, s32 x0, s32 x1) {
    if (!(x0 >= first && x1 <= last && t.vx0 == vx0 && std::memcmp(gx, t.gx + 1, sizeof gx) == 0)) {
      std::memcpy(gx, t.gx + 1, sizeof gx);
      vx0 = t.vx0;
      first = std::min(x0, t.px0) & ~7;
      last = std::max(x1, t.px1);
      const f64 o0 = f64(s64(first) * 16 - vx0);
      const __m256d step = _mm256_set1_pd(128.0);
      __m256d olo = _mm256_setr_pd(o0, o0 + 16, o0 + 32, o0 + 48), ohi = _mm256_add_pd(olo, _mm256_set1_pd(64.0));
      for (s32 g = 0; g <= (last - first) >> 3; ++g, olo = _mm256_add_pd(olo, step), ohi = _mm256_add_pd(ohi, step))
        for (u32 i = 0; i < 4; ++i) {
          const __m256d gi = _mm256_set1_pd(gx[i]);
          _mm256_store_pd(prod[g][i], _mm256_mul_pd(gi, olo));
          _mm256_store_pd(prod[g][i] + 4, _mm256_mul_pd(gi, ohi));
        }
    }
    return prod[(x0 - first) >> 3][0];
  }
};

// The lines of a span [x0, x1], from x0's line on, of pixels whose channel i of a line is
// channel(prod, i) (`prod` the ColumnProducts of the line), stored: only the lines at the span's
// ends are merged into what is there.
template <bool kAlphaVaries, class Channel, class StoreLine>
[[gnu::always_inline]] inline void GouraudLines(Pipe& p, const f64* prod, const f64* rb, const RowAddress& frow,
                                                s32 x0, s32 x1, Channel channel, StoreLine store_line) {
  // Where alpha does not vary along x, a line's is the row's (rb + 0 * ox is rb).
  const __m256i row_alpha = _mm256_cvttps_epi32(_mm256_set1_ps(f32(rb[4] + 1.0 / 4096)));
  const __m256i fba = _mm256_set1_epi32(p.fba ? s32(0x80000000u) : 0);
  const auto line = [&](const f64* pr) {
    const __m256i a = kAlphaVaries ? channel(pr, 4) : row_alpha;
    return _mm256_or_si256(PackPixels8(channel(pr, 1), channel(pr, 2), channel(pr, 3), a), fba);
  };
  p.written += u32(x1 - x0 + 1);
  s32 px = x0 & ~7;
  const s32 xl = x1 & ~7;
  if (px == xl) return store_line(g_mem + frow.At(px) * 4, line(prod), x0 - px, x1 - px);
  if (px != x0) {
    store_line(g_mem + frow.At(px) * 4, line(prod), x0 - px, 7);
    px += 8;
    prod += 32;
  }
  const s32 end = (x1 & 7) == 7 ? xl : xl - 8;  // the last whole line
  for (; px <= end; px += 8, prod += 32) store_line(g_mem + frow.At(px) * 4, line(prod), 0, 7);
  if (px <= x1) store_line(g_mem + frow.At(px) * 4, line(prod), 0, x1 - px);
}
// Eight pixels, one block-row line, at a time: each attribute of four pixels in a 256-bit
// register of f64, the eight f32 values truncated together, the whole line packed by one
// shuffle and stored as four pixel pairs.
template <bool kAlphaVaries>
[[gnu::flatten]] void GouraudSpanDirect(Pipe& p, const TriSetup&, const f64* prod, const f64* rb,
                                        const RowAddress& frow, s32 x0, s32 x1) {
  const __m256d e = _mm256_set1_pd(1.0 / 4096);
  __m256d base[5];
  for (u32 i = 1; i <= 4; ++i) base[i] = _mm256_set1_pd(rb[i]);
  GouraudLines<kAlphaVaries>(p, prod, rb, frow, x0, x1, [&](const f64* pr, u32 i) {
    const f64* pi = pr + (i - 1) * 8;
    const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(base[i], _mm256_load_pd(pi)), e));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(base[i], _mm256_load_pd(pi + 4)), e));
    return _mm256_cvttps_epi32(_mm256_set_m128(hi, lo));
  }, [](u8* row, __m256i v, s32 first, s32 last) { StoreBlockRow8(row, v, first, last); });
}
#if defined(__clang__)
// In place of the file's AVX2 target (clang applies both where they nest).
#define GS_AVX512_BEGIN                 \
  _Pragma("clang attribute pop")        \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,avx512f,avx512vl,avx512bw,avx512dq\"))), apply_to = function)")
#define GS_AVX512_END            \
  _Pragma("clang attribute pop") \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#else
// GCC 12's _mm512_cvtpd_ps starts from an undefined register, which it then reports.
#define GS_AVX512_BEGIN                                         \
  _Pragma("GCC push_options")                                   \
  _Pragma("GCC target(\"avx2,avx512f,avx512vl,avx512bw,avx512dq\")") \
  _Pragma("GCC diagnostic push")                                \
  _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")   \
  _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define GS_AVX512_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif
// The code between GS_AVX512_BEGIN and GS_AVX512_END is compiled for AVX-512 (F, VL, BW, DQ)
// and run only where the processor has it (g_avx512).
GS_AVX512_BEGIN
// GouraudSpanDirect with each attribute of a line's eight pixels in one 512-bit register,
// where the processor has AVX-512 (g_avx512): half the adds and conversions.
template <bool kAlphaVaries>
[[gnu::flatten]] void GouraudSpanDirect512(Pipe& p, const TriSetup&, const f64* prod, const f64* rb,
                                           const RowAddress& frow, s32 x0, s32 x1) {
  const __m512d e = _mm512_set1_pd(1.0 / 4096);
  __m512d base[5];
  for (u32 i = 1; i <= 4; ++i) base[i] = _mm512_set1_pd(rb[i]);
  GouraudLines<kAlphaVaries>(p, prod, rb, frow, x0, x1, [&](const f64* pr, u32 i) {
    return _mm256_cvttps_epi32(_mm512_cvtpd_ps(_mm512_add_pd(_mm512_add_pd(base[i], _mm512_load_pd(pr + (i - 1) * 8)), e)));
  }, [](u8* row, __m256i v, s32 first, s32 last) {
    // StoreBlockRow8 by one masked store into the line's 64-byte column: pixel k's word is
    // word (k >> 1) * 4 + (k & 1) of it, two more on the odd line, which starts 8 bytes in.
    const bool odd = reinterpret_cast<uintptr_t>(row) & 63;
    const u32 lanes = (0xffu << first) & (0xffu >> (7 - last));
    const u32 words = ((lanes & 0x03) | (lanes & 0x0c) << 2 | (lanes & 0x30) << 4 | (lanes & 0xc0) << 6) << (odd ? 2 : 0);
    const __m512i pairs = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3), _mm512_castsi256_si512(v));
    _mm512_mask_storeu_epi32(odd ? row - 8 : row, __mmask16(words), pairs);
  });
}
GS_AVX512_END
#else
// Four pixels at a time, each whole group two 8-byte stores.
template <bool kAlphaVaries>
void GouraudSpanDirect(Pipe& p, const TriSetup& t, const f64*, const f64* rb, const RowAddress& frow, s32 x0, s32 x1) {
  const __m128i row_alpha = _mm_cvttps_epi32(_mm_set1_ps(f32(rb[4] + 1.0 / 4096)));
  const __m128i fba = _mm_set1_epi32(p.fba ? s32(0x80000000u) : 0);
  const s32 xa = x0 & ~3;
  const f64 o0 = f64(s64(xa) * 16 - t.vx0);
  const __m128d e = _mm_set1_pd(1.0 / 4096), step = _mm_set1_pd(64.0);
  __m128d base[5], grad[5];
  for (u32 i = 1; i <= 4; ++i) {
    base[i] = _mm_set1_pd(rb[i]);
    grad[i] = _mm_set1_pd(t.gx[i]);
  }
  __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
  const auto channel = [&](u32 i) { return _mm_cvttps_epi32(AttrAt4(base, grad, i, o01, o23, e)); };
  u8* row = g_mem + frow.At(xa & ~7) * 4;
  for (s32 px = xa; px <= x1; px += 4, o01 = _mm_add_pd(o01, step), o23 = _mm_add_pd(o23, step)) {
    const __m128i a = kAlphaVaries ? channel(4) : row_alpha;
    const __m128i v = _mm_or_si128(PackPixels4(channel(1), channel(2), channel(3), a), fba);
    if (!(px & 7) && px != xa) row = g_mem + frow.At(px) * 4;
    const Lanes lanes(px, x0, x1);
    StoreAligned4(row, px, v, lanes.first, lanes.last);
  }
  p.written += u32(x1 - x0 + 1);
}
#endif

// The pixel runs of a triangle's rows as TriSetup::RowSpan gives them, stepped from row to row
// in whole numbers: each sloped edge's bound FloorDiv(k, m) (k its value term at the row, m
// 16 |dy|) is kept as quotient and remainder, and k's step from row to row, 16 dx, is split
// the same way once, so no division is made per row; a flat edge's k is stepped itself.
struct RowSpans {
  struct Bound {
    s64 q, r, m, dq, dr;  // a flat edge: its k in q, k's step in dq, r and dr 0 and m beyond any r
    s32 side;             // 1: bounds the run's end, -1: its start, 0: flat
  } b[3];
  s32 px0, px1;

  RowSpans(const TriSetup& t, s32 py) : px0(t.px0), px1(t.px1) {
    for (u32 i = 0; i < 3; ++i) {
      const TriSetup::Edge& e = t.e[i];
      const s64 k = e.dx * (s64(py) * 16) + e.k0, dk = e.dx * 16, d = e.dy * 16;
      Bound& o = b[i];
      o.side = d > 0 ? 1 : d < 0 ? -1 : 0;
      o.m = d > 0 ? d : -d;
      if (o.m == 0) {
        o.q = k, o.dq = dk, o.r = o.dr = 0, o.m = std::numeric_limits<s64>::max();
      } else {
        o.q = TriSetup::FloorDiv(k, o.m), o.r = k - o.q * o.m;
        o.dq = TriSetup::FloorDiv(dk, o.m), o.dr = dk - o.dq * o.m;
      }
    }
  }
  void Span(s32* x0, s32* x1) const {
    s64 lo = px0, hi = px1;
    for (const Bound& o : b) {
      if (o.side > 0) hi = std::min(hi, o.q);
      else if (o.side < 0) lo = std::max(lo, -o.q);
      else if (o.q < 0) hi = lo - 1;
    }
    *x0 = s32(lo);
    *x1 = s32(std::max(hi, lo - 1));
  }
  void Next() {
    for (Bound& o : b) {
      o.q += o.dq;
      o.r += o.dr;
      const s64 carry = o.r >= o.m;  // without a branch: the carries of a slope follow no pattern
      o.q += carry;
      o.r -= o.m & -carry;
    }
  }
};

inline void NextRow(RowAddress& row, const Layout& l, u32 bp, u32 bw, s32 y);

// An untextured, unfogged, Gouraud-shaded triangle whose pixels are stored as coloured
// (p.direct), row by row: each row's base is RowBase's for the colours, and its span is
// GouraudSpanDirect's.
template <bool kAlphaVaries>
void GouraudTriangleDirect(Pipe& p, const TriSetup& t) {
  const Ctx& c = *p.c;
  const f64* prod = nullptr;
#ifdef GS_FAST_AVX2
  static ColumnProducts products;
  const s32 first = t.px0 & ~7;
  prod = products.For(t, t.px0, t.px1);
#endif
  RowSpans spans(t, t.py0);
  RowAddress frow(*p.fl, p.fbp, p.fbw, t.py0);
  for (s32 py = t.py0; py <= t.py1; ++py) {
    if (py != t.py0) {
      spans.Next();
      NextRow(frow, *p.fl, p.fbp, p.fbw, py);
    }
    if (RowMasked(c, py)) continue;
    s32 x0, x1;
    spans.Span(&x0, &x1);
    if (x0 > x1) continue;
    f64 rb[kAttrs];
    const f64 oy = f64(s64(py) * 16 - t.vy0);
    for (u32 i = 1; i <= 4; ++i) rb[i] = t.at0[i] + t.gy[i] * oy;  // RowBase's colours
#ifdef GS_FAST_AVX2
    const f64* const at = prod + ((x0 & ~7) - first) * 4;
    if (g_avx512) GouraudSpanDirect512<kAlphaVaries>(p, t, at, rb, frow, x0, x1);
    else GouraudSpanDirect<kAlphaVaries>(p, t, at, rb, frow, x0, x1);
#else
    GouraudSpanDirect<kAlphaVaries>(p, t, prod, rb, frow, x0, x1);
#endif
  }
}

// The span of a flat-shaded one: the constant colour `v` of four pixels.
inline void FillSpanDirect(Pipe& p, __m128i v, s32 py, s32 x0, s32 x1) {
  const RowAddress frow(*p.fl, p.fbp, p.fbw, py);
#ifdef GS_FAST_AVX2
  const __m256i v8 = _mm256_broadcastsi128_si256(v);
  for (s32 px = x0 & ~7; px <= x1; px += 8)
    StoreBlockRow8(g_mem + frow.At(px) * 4, v8, std::max(x0 - px, 0), std::min(x1 - px, 7));
#else
  const s32 xa = x0 & ~3;
  u8* row = g_mem + frow.At(xa & ~7) * 4;
  for (s32 px = xa; px <= x1; px += 4) {
    if (!(px & 7) && px != xa) row = g_mem + frow.At(px) * 4;
    const Lanes lanes(px, x0, x1);
    StoreAligned4(row, px, v, lanes.first, lanes.last);
  }
#endif
  p.written += u32(x1 - x0 + 1);
}

// FragZ of four pixels from their Z as f64, pixels 0 and 1 in z01, 2 and 3 in z23: clamped
// to 0..zmax (maxpd gives its second operand, 0, for NaN, which the scalar conversion turns
// into 0 too), then truncated; a value of 2^31 or above has 2^31 taken off first (exact) and
// put back after, as the conversion is a signed one. With AVX2, Z32's values are floored
// (their truncation, being at least 0) and all have 2^31 taken off: the whole numbers
// -2^31 .. 2^31 - 1 convert exactly, and the top bit flipped puts 2^31 back.
// `p` is a Pipe or a DepthTerms: zkind and zmax are all it reads.
#ifdef GS_FAST_AVX2
template <class P>
[[gnu::always_inline]] inline __m128i FragZ4(const P& p, __m256d z) {
  z = _mm256_min_pd(_mm256_max_pd(z, _mm256_setzero_pd()), _mm256_set1_pd(p.zmax));
  if (p.zkind != kZ32) return _mm256_cvttpd_epi32(z);
  const __m256d whole = _mm256_round_pd(z, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  return _mm_xor_si128(_mm256_cvttpd_epi32(_mm256_sub_pd(whole, _mm256_set1_pd(2147483648.0))),
                       _mm_set1_epi32(s32(0x80000000u)));
}
#endif
template <class P>
[[gnu::always_inline]] inline __m128i FragZ4(const P& p, __m128d z01, __m128d z23) {
#ifdef GS_FAST_AVX2
  return FragZ4(p, _mm256_set_m128d(z23, z01));
#else
  const __m128d zero = _mm_setzero_pd(), zmax = _mm_set1_pd(p.zmax);
  z01 = _mm_min_pd(_mm_max_pd(z01, zero), zmax);
  z23 = _mm_min_pd(_mm_max_pd(z23, zero), zmax);
  if (p.zkind != kZ32) return _mm_unpacklo_epi64(_mm_cvttpd_epi32(z01), _mm_cvttpd_epi32(z23));
  const __m128d two31 = _mm_set1_pd(2147483648.0);
  const __m128d t01 = _mm_and_pd(_mm_cmpge_pd(z01, two31), two31), t23 = _mm_and_pd(_mm_cmpge_pd(z23, two31), two31);
  const __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_sub_pd(z01, t01)), _mm_cvttpd_epi32(_mm_sub_pd(z23, t23)));
  const __m128i top = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_sub_pd(zero, t01)), _mm_cvttpd_epi32(_mm_sub_pd(zero, t23)));
  return _mm_xor_si128(v, top);
#endif
}

// The four 32-bit words of pixels px .. px + 3 (px a multiple of 4) of a 32-bit layout from
// `at`, the word of pixel px (BlockRowOffset32: two pairs of consecutive words, 16 bytes apart).
[[gnu::always_inline]] inline __m128i LoadGroup32(const u8* at) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 16)));
}
[[gnu::always_inline]] inline void StoreGroup32(u8* at, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi64(v, v));
}
// The byte of pixel px (a multiple of 4) of a 32-bit layout's row.
inline u32 GroupByte32(const RowAddress& row, s32 px) { return row.At(px & ~7) * 4 + u32(px & 4) * 8; }

// The lanes (all ones) of four pixels whose Z passes the depth test against `zold`, the
// words of their Z buffer (unsigned comparisons, made signed by flipping the top bit). `p` is a
// Pipe or a DepthTerms: zkind and ztst are all it reads.
template <class P>
[[gnu::always_inline]] inline __m128i DepthPass4(const P& p, __m128i z, __m128i zold) {
#ifdef GS_FAST_AVX2
  if (p.zkind == kZ24) {  // both within 0..2^24 - 1: the signed comparisons are the unsigned ones
    const __m128i zd = _mm_srli_epi32(_mm_slli_epi32(zold, 8), 8);
    if (p.ztst == kZGreater) return _mm_cmpgt_epi32(z, zd);
    return _mm_cmpeq_epi32(_mm_max_epi32(z, zd), z);  // z >= zd
  }
  if (p.ztst != kZGreater) return _mm_cmpeq_epi32(_mm_max_epu32(z, zold), z);
#endif
  const __m128i flip = _mm_set1_epi32(s32(0x80000000u));
  const __m128i zd = _mm_xor_si128(p.zkind == kZ24 ? _mm_and_si128(zold, _mm_set1_epi32(0xffffff)) : zold, flip);
  z = _mm_xor_si128(z, flip);
  if (p.ztst == kZGreater) return _mm_cmpgt_epi32(z, zd);
  return _mm_andnot_si128(_mm_cmpgt_epi32(zd, z), _mm_set1_epi32(-1));  // z >= zd
}

// Each pixel's alpha As times 128 over its four 16-bit lanes.
template <class V>
inline V BlendWeight(V cs) {
#ifdef GS_FAST_AVX2
  if constexpr (sizeof(V) == 32) {  // the alpha byte moved to the high byte of each lane, halved
    const __m256i to_high = _mm256_setr_epi8(-1, 6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14,  //
                                             -1, 6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14);
    return Shr16<1>(_mm256_shuffle_epi8(cs, to_high));
  }
#endif
  return Shl16<7>(SpreadAlpha(cs));
}
// The (Cs - Cd) As + Cd blend of two (or four) pixels, 16-bit r g b a lanes of the source and
// the destination (each within 0..255): the high 16 bits of the signed product of 4 (Cs - Cd)
// (within +-1020) and 128 As (within 0..32640), the product (Cs - Cd) As 2^9 floored by 2^16,
// are (Cs - Cd) As >> 7; plus Cd, the reference's ((Cs - Cd) As >> 7) + Cd; then the colour
// clamp (the final unsigned pack) or wrap, and the source's alpha.
template <class V>
[[gnu::always_inline]] inline V BlendMix2(bool colclamp, V cs, V cd) {
  V mixed = Add16(MulHi16(Shl16<2>(Sub16(cs, cd)), BlendWeight(cs)), cd);
  if (!colclamp) mixed = And(mixed, Splat16<V, 0xff>());
  return WithAlpha(mixed, cs);
}

// The tests, blend and frame and Z writes of four neighbouring pixels of a row of a 32-bit
// frame with Z32, Z24 or no Z, unblended or under the (Cs - Cd) As + Cd blend, all at once,
// as Write does them pixel by pixel: `load_frame` gives their frame words, `store_z` and
// `store_frame` store their Z and frame words, `live` holds the lanes inside the span that
// passed the depth test against `zold`, their Z words. Eight neighbouring pixels from a
// multiple of 4 lie at distinct offsets of their blocks, the same in both buffers (the Z32
// layout has the frame's blocks and pages are whole blocks), so no pixel's frame or Z word
// is another pixel's, and no pixel's frame word is its Z word: reading all before writing
// all gives the bytes of the pixel-by-pixel order.
// Colours2 packed into 32-bit pixels (Clamp255 of each channel), and under BlendMix2 with
// the old frame words.
inline __m128i PackColours(Colours2 c) { return _mm_packus_epi16(c.c01, c.c23); }
inline Colours2 BlendColours(bool colclamp, Colours2 c, __m128i old) {
  const __m128i zero = _mm_setzero_si128();
  return {BlendMix2(colclamp, c.c01, _mm_unpacklo_epi8(old, zero)),
          BlendMix2(colclamp, c.c23, _mm_unpackhi_epi8(old, zero))};
}
#ifdef GS_FAST_AVX2
// The same for the colours of pixels 0 to 3 in one register.
inline __m128i PackColours(__m256i c) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(c, c), 0x08));
}
inline __m256i BlendColours(bool colclamp, __m256i c, __m128i old) {
  return BlendMix2(colclamp, c, _mm256_cvtepu8_epi16(old));
}
#endif

// mask ? a : b of 32-bit lanes whose mask is all ones or all zeros (SelectLanes), or of bytes
// whose mask is (SelectBytes). With AVX2 one blend each, in assembly: the compiler's form of the
// blends' intrinsics works the mask out again from its sign bits (two more instructions).
inline __m128i SelectLanes(__m128i mask, __m128i a, __m128i b) {
#ifdef GS_FAST_AVX2
  __m128 r;
  asm("vblendvps %3, %2, %1, %0"
      : "=x"(r)
      : "x"(_mm_castsi128_ps(b)), "x"(_mm_castsi128_ps(a)), "x"(_mm_castsi128_ps(mask)));
  return _mm_castps_si128(r);
#else
  return Select(mask, a, b);
#endif
}
inline __m128i SelectBytes(__m128i mask, __m128i a, __m128i b) {
#ifdef GS_FAST_AVX2
  __m128i r;
  asm("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(b), "x"(a), "x"(mask));
  return r;
#else
  return Select(mask, a, b);
#endif
}
// The Z words of four pixels whose lanes of `live` write Z `z` over their words `zold`: Z24
// keeps the top byte of each word (the lane mask shifted down by a byte).
inline __m128i NewZWords(bool z24, __m128i live, __m128i z, __m128i zold) {
  return z24 ? SelectBytes(_mm_srli_epi32(live, 8), z, zold) : SelectLanes(live, z, zold);
}

#ifdef GS_FAST_AVX2
// DepthPass4 from the Pipe's decoded test: z >= zd is max(z, zd) == z, and z > zd is not
// max(z, zd) == zd.
[[gnu::always_inline]] inline __m128i DecodedDepthPass4(const Pipe& p, __m128i z, __m128i zold) {
  const __m128i zd = _mm_and_si128(zold, _mm_set1_epi32(s32(p.zbits))), greater = _mm_set1_epi32(p.zgreater);
  return _mm_xor_si128(_mm_cmpeq_epi32(_mm_max_epu32(z, zd), SelectLanes(greater, zd, z)), greater);
}
// DecodedDepthPass4 of eight pixels. `p` is a Pipe or a DepthTerms: zbits and zgreater are all
// it reads.
template <class P>
[[gnu::always_inline]] inline __m256i DecodedDepthPass8(const P& p, __m256i z, __m256i zold) {
  const __m256i zd = _mm256_and_si256(zold, _mm256_set1_epi32(s32(p.zbits))), greater = _mm256_set1_epi32(p.zgreater);
  return _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(z, zd), Select(greater, zd, z)), greater);
}
#endif
// WriteGroup32 of the common states (GroupKind) in one straight run: every lane of `live` writes
// its Z (Z24 keeping the top byte of its word) and frame words, and keeps none of its old
// frame bits unless it blends, under the colour clamp. Its callers write a group once a pixel
// of it lies in the span and passes the depth test, so `live` is not tested for no lanes (an
// empty one would store every word back as it was).
template <bool kBlend, bool kZ24, class LoadFrame, class StoreZ, class StoreFrame, class C>
[[gnu::always_inline]] inline void WriteGroupZ(Pipe& p, LoadFrame load_frame, StoreZ store_z, StoreFrame store_frame,
                                               __m128i z, __m128i zold, __m128i live, C c) {
  const __m128i old = kBlend || _mm_movemask_epi8(live) != 0xffff ? load_frame() : _mm_setzero_si128();
  store_z(NewZWords(kZ24, live, z, zold));
  if constexpr (kBlend) c = BlendColours(true, c, old);
  store_frame(SelectLanes(live, PackColours(c), old));
  p.written += u32(__builtin_popcount(_mm_movemask_ps(_mm_castsi128_ps(live))));
}
// WriteGroup32 with the colours `c` as Colours2, or (AVX2) as one register of pixels 0 to 3.
template <class LoadFrame, class StoreZ, class StoreFrame, class C>
[[gnu::always_inline]] inline void WriteGroup32(Pipe& p, LoadFrame load_frame, StoreZ store_z, StoreFrame store_frame,
                                                __m128i z, __m128i zold, __m128i live, C c) {
  const u8 kind = p.group_kind;
  if (kind == kGroupZ24Mix) return WriteGroupZ<true, true>(p, load_frame, store_z, store_frame, z, zold, live, c);
  if (kind == kGroupZ24) return WriteGroupZ<false, true>(p, load_frame, store_z, store_frame, z, zold, live, c);
  if (kind == kGroupZ32Mix) return WriteGroupZ<true, false>(p, load_frame, store_z, store_frame, z, zold, live, c);
  if (kind == kGroupZ32) return WriteGroupZ<false, false>(p, load_frame, store_z, store_frame, z, zold, live, c);
  const __m128i ones = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
  const bool plain = p.plain;
  __m128i zm = live, fm = live, rgb_only = zero, old = zero;
  if (plain) {
    // Every lane of `live` writes its Z and frame words, and keeps none of its old bits
    // unless it blends.
    const int bytes = _mm_movemask_epi8(live);
    if (!bytes) return;
    if (p.blend || bytes != 0xffff) old = load_frame();
  } else {
    if (p.ate) {
      const __m128i a = _mm_srli_epi32(PackColours(c), 24), ref = _mm_set1_epi32(p.aref);
      __m128i pass;
      switch (p.atst) {
        case kNever: pass = zero; break;
        case kAlways: pass = ones; break;
        case kLess: pass = _mm_cmpgt_epi32(ref, a); break;
        case kLequal: pass = _mm_andnot_si128(_mm_cmpgt_epi32(a, ref), ones); break;
        case kEqual: pass = _mm_cmpeq_epi32(a, ref); break;
        case kGequal: pass = _mm_andnot_si128(_mm_cmpgt_epi32(ref, a), ones); break;
        case kGreater: pass = _mm_cmpgt_epi32(a, ref); break;
        default: pass = _mm_andnot_si128(_mm_cmpeq_epi32(a, ref), ones); break;
      }
      switch (p.afail) {
        case kKeep: zm = fm = _mm_and_si128(live, pass); break;
        case kFbOnly: zm = _mm_and_si128(live, pass); break;
        case kZbOnly: fm = _mm_and_si128(live, pass); break;
        default: zm = _mm_and_si128(live, pass), rgb_only = _mm_andnot_si128(pass, ones); break;
      }
    }
    // The frame words are read where a written pixel keeps some of its old bits, or for the
    // destination alpha test; not where no pixel is written (a Z-only clear).
    if (p.date || _mm_movemask_epi8(fm)) old = load_frame();
    if (p.date) {
      const __m128i pass = _mm_cmpeq_epi32(_mm_srai_epi32(old, 31), p.datm ? ones : zero);
      zm = _mm_and_si128(zm, pass);
      fm = _mm_and_si128(fm, pass);
    }
  }
  if (p.zkind != kNoZ && p.zwrite && (plain || _mm_movemask_epi8(zm))) store_z(NewZWords(p.zkind == kZ24, zm, z, zold));
  const int fbits = _mm_movemask_ps(_mm_castsi128_ps(fm));
  if (!fbits) return;
  if (p.blend) c = BlendColours(p.colclamp, c, old);
  __m128i v = PackColours(c);
  if (p.fba) v = _mm_or_si128(v, _mm_set1_epi32(s32(0x80000000u)));
  if (!plain) {
    const __m128i mask = _mm_or_si128(_mm_set1_epi32(s32(p.fbmsk)), _mm_and_si128(rgb_only, _mm_set1_epi32(s32(0xff000000u))));
    v = _mm_or_si128(_mm_and_si128(old, mask), _mm_andnot_si128(mask, v));
  }
  store_frame(SelectLanes(fm, v, old));  // a select rather than a branch on whether all four are written
  p.written += u32(__builtin_popcount(fbits));
}
template <class LoadFrame, class StoreZ, class StoreFrame>
[[gnu::always_inline]] inline void WriteGroup32(Pipe& p, LoadFrame load_frame, StoreZ store_z, StoreFrame store_frame,
                                                __m128i z, __m128i zold, __m128i live, __m128i c01, __m128i c23) {
#ifdef GS_FAST_AVX2
  WriteGroup32(p, load_frame, store_z, store_frame, z, zold, live, _mm256_set_m128i(c23, c01));
#else
  WriteGroup32(p, load_frame, store_z, store_frame, z, zold, live, Colours2{c01, c23});
#endif
}

// Colour, texture and fog of four pixels whose attribute i as f32 is attr(i, bias) with the
// colours' bias added, or attr(i) plain (MakeFrag's conversions); their colours `c` as
// Colours2 or (AVX2) one register of pixels 0 to 3.
template <int kTex, u32 kTfx, class Attr, class C>
[[gnu::always_inline]] inline void ColourLanes(const Pipe& p, Attr attr, bool flat, C* c) {
  const __m128d e = _mm_set1_pd(1.0 / 4096);
  if (!flat) InterleaveTo(attr(1, e), attr(2, e), attr(3, e), attr(4, e), c);
  __m128 s = _mm_setzero_ps(), tt = s, q = s;
  if constexpr (kTex != kNoTex) {
    s = attr(6);
    tt = attr(7);
    q = attr(8);
  }
  Colour4<kTex, kTfx>(p, s, tt, q, [&] { return ToClamped255(attr(5, e)); }, c);
}
#ifdef GS_FAST_AVX2
// ColourLanes of eight pixels whose attribute i as f32 is attr(i, bias) or attr(i) on eight
// lanes; pixels 0 to 3 in *c0, 4 to 7 in *c1.
template <int kTex, u32 kTfx, class Attr>
[[gnu::always_inline]] inline void ColourLanes8(const Pipe& p, Attr attr, bool flat, __m256i* c0, __m256i* c1) {
  const __m128d e = _mm_set1_pd(1.0 / 4096);
  if (!flat) Interleave8(attr(1, e), attr(2, e), attr(3, e), attr(4, e), c0, c1);
  __m256 s = _mm256_setzero_ps(), tt = s, q = s;
  if constexpr (kTex != kNoTex) {
    s = attr(6);
    tt = attr(7);
    q = attr(8);
  }
  Colour8<kTex, kTfx>(p, s, tt, q, [&] { return attr(5, e); }, c0, c1);
}
#endif

// Attributes, colour, texture and fog of four pixels at offsets o01, o23 of the row's base.
template <int kTex, u32 kTfx, class C>
[[gnu::always_inline]] inline void ColourGroup(const Pipe& p, const __m128d* base, const __m128d* grad, bool flat,
                                               __m128d o01, __m128d o23, C* c) {
  ColourLanes<kTex, kTfx>(
      p, [&](u32 i, auto... bias) { return AttrAt4(base, grad, i, o01, o23, bias...); }, flat, c);
}
template <int kTex, u32 kTfx>
[[gnu::always_inline]] inline void ColourGroup(const Pipe& p, const __m128d* base, const __m128d* grad, bool flat,
                                               __m128d o01, __m128d o23, __m128i* c01, __m128i* c23) {
#ifdef GS_FAST_AVX2
  __m256i c = _mm256_set_m128i(*c23, *c01);
  ColourGroup<kTex, kTfx>(p, base, grad, flat, o01, o23, &c);
  *c01 = _mm256_castsi256_si128(c);
  *c23 = _mm256_extracti128_si256(c, 1);
#else
  Colours2 c{*c01, *c23};
  ColourGroup<kTex, kTfx>(p, base, grad, flat, o01, o23, &c);
  *c01 = c.c01;
  *c23 = c.c23;
#endif
}

// The Z of four pixels from their Z attribute as f64 (FragZ4), and the lanes of `live` left
// after their depth test against their Z words `zold`; false when none is left.
[[gnu::always_inline]] inline bool TestDepth(const Pipe& p, __m128d z01, __m128d z23, __m128i zold, __m128i* z,
                                             __m128i* live) {
  *z = FragZ4(p, z01, z23);
#ifdef GS_FAST_AVX2
  // Every caller's `live` has a lane in the span, which under ALWAYS passes.
  *live = _mm_and_si128(*live, DecodedDepthPass4(p, *z, zold));
  return !_mm_testz_si128(*live, *live);
#else
  if (p.ztst == kZAlways) return true;
  *live = _mm_and_si128(*live, DepthPass4(p, *z, zold));
  return _mm_movemask_epi8(*live) != 0;
#endif
}

#ifdef GS_FAST_AVX2
// TestDepth of eight pixels, two groups: their Z attribute as f64 in z03 (pixels 0 to 3) and
// z47 (4 to 7), their Z words in `zold`; returns the lanes of `live` left, as bits 0 to 7.
[[gnu::always_inline]] inline u32 TestDepth8(const Pipe& p, __m256d z03, __m256d z47, __m256i zold, __m256i* z,
                                             __m256i* live) {
  *z = _mm256_set_m128i(FragZ4(p, z47), FragZ4(p, z03));
  *live = _mm256_and_si256(*live, DecodedDepthPass8(p, *z, zold));
  return u32(_mm256_movemask_ps(_mm256_castsi256_ps(*live)));
}
#endif

// TestDepth of four pixels at offsets o01, o23 of the row's base.
[[gnu::always_inline]] inline bool TestGroupDepth(const Pipe& p, const __m128d* base, const __m128d* grad,
                                                  __m128d o01, __m128d o23, __m128i zold, __m128i* z,
                                                  __m128i* live) {
  return TestDepth(p, _mm_add_pd(base[0], _mm_mul_pd(grad[0], o01)), _mm_add_pd(base[0], _mm_mul_pd(grad[0], o23)),
                   zold, z, live);
}

// The span [x0, x1] of row py written four pixels at a time (p.groups): groups from x0's
// multiple of 4, the lanes outside the span coloured and dropped; a group whose pixels all
// fail the depth test is not coloured.
template <int kTex, u32 kTfx>
[[gnu::always_inline]] inline void GroupSpan(Pipe& p, const TriSetup& t, const __m128d* base, const __m128d* grad,
                                             bool flat, __m128i flat01, __m128i flat23, const RowAddress& frow,
                                             const RowAddress& zrow, s32 x0, s32 x1) {
  const __m128d step = _mm_set1_pd(64.0);
  const s32 xa = x0 & ~3;
  const f64 o0 = f64(s64(xa) * 16 - t.vx0);
  __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
  const __m128i lo = _mm_set1_epi32(x0), hi = _mm_set1_epi32(x1);
  __m128i ramp = _mm_add_epi32(_mm_set1_epi32(xa), _mm_setr_epi32(0, 1, 2, 3));
  for (s32 px = xa; px <= x1;
       px += 4, o01 = _mm_add_pd(o01, step), o23 = _mm_add_pd(o23, step), ramp = _mm_add_epi32(ramp, _mm_set1_epi32(4))) {
    __m128i live = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(lo, ramp), _mm_cmpgt_epi32(ramp, hi)), _mm_set1_epi32(-1));
    u8* const f = g_mem + GroupByte32(frow, px);
    u8* zp = nullptr;
    __m128i z = _mm_setzero_si128(), zold = z;
    if (p.zkind != kNoZ) {
      zp = g_mem + GroupByte32(zrow, px);
      zold = LoadGroup32(zp);
      if (!TestGroupDepth(p, base, grad, o01, o23, zold, &z, &live)) continue;
    }
#ifdef GS_FAST_AVX2
    __m256i c = _mm256_set_m128i(flat23, flat01);
#else
    Colours2 c{flat01, flat23};
#endif
    ColourGroup<kTex, kTfx>(p, base, grad, flat, o01, o23, &c);
    WriteGroup32(
        p, [&] { return LoadGroup32(f); }, [&](__m128i v) { StoreGroup32(zp, v); },
        [&](__m128i v) { StoreGroup32(f, v); }, z, zold, live, c);
  }
}

// Lanes s .. 3 of a then 0 .. s - 1 of b (s 1 to 3): four pixels from lane s of a group.
inline __m128i Straddle(__m128i a, __m128i b, s32 s) {
  switch (s) {
    case 1: return _mm_or_si128(_mm_srli_si128(a, 4), _mm_slli_si128(b, 12));
    case 2: return _mm_or_si128(_mm_srli_si128(a, 8), _mm_slli_si128(b, 8));
    default: return _mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4));
  }
}
// The inverse: `v` (four pixels from lane s of a) put back into a and b.
inline void Unstraddle(__m128i v, s32 s, __m128i* a, __m128i* b) {
  switch (s) {
    case 1:
      *a = _mm_or_si128(_mm_and_si128(*a, _mm_setr_epi32(-1, 0, 0, 0)), _mm_slli_si128(v, 4));
      *b = _mm_or_si128(_mm_and_si128(*b, _mm_setr_epi32(0, -1, -1, -1)), _mm_srli_si128(v, 12));
      break;
    case 2:
      *a = _mm_or_si128(_mm_and_si128(*a, _mm_setr_epi32(-1, -1, 0, 0)), _mm_slli_si128(v, 8));
      *b = _mm_or_si128(_mm_and_si128(*b, _mm_setr_epi32(0, 0, -1, -1)), _mm_srli_si128(v, 8));
      break;
    default:
      *a = _mm_or_si128(_mm_and_si128(*a, _mm_setr_epi32(-1, -1, -1, 0)), _mm_slli_si128(v, 12));
      *b = _mm_or_si128(_mm_and_si128(*b, _mm_setr_epi32(0, 0, 0, -1)), _mm_srli_si128(v, 4));
      break;
  }
}

// A span [x0, x1] of at most four pixels that straddles two groups of four: coloured as one
// group from x0, its frame and Z words gathered from both groups and put back.
template <int kTex, u32 kTfx>
[[gnu::always_inline]] inline void StraddlingSpan(Pipe& p, const TriSetup& t, const __m128d* base,
                                                  const __m128d* grad, bool flat, __m128i flat01, __m128i flat23,
                                                  const RowAddress& frow, const RowAddress& zrow, s32 x0, s32 x1) {
  const s32 xa = x0 & ~3, s = x0 - xa;
  const f64 o0 = f64(s64(x0) * 16 - t.vx0);
  const __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
  __m128i live = _mm_cmpgt_epi32(_mm_set1_epi32(x1 - x0 + 1), _mm_setr_epi32(0, 1, 2, 3));
  u8* const fa = g_mem + GroupByte32(frow, xa);
  u8* const fb = g_mem + GroupByte32(frow, xa + 4);
  u8 *za = nullptr, *zb = nullptr;
  __m128i z = _mm_setzero_si128(), zold = z, zolda = z, zoldb = z;
  if (p.zkind != kNoZ) {
    za = g_mem + GroupByte32(zrow, xa);
    zb = g_mem + GroupByte32(zrow, xa + 4);
    zolda = LoadGroup32(za);
    zoldb = LoadGroup32(zb);
    zold = Straddle(zolda, zoldb, s);
    if (!TestGroupDepth(p, base, grad, o01, o23, zold, &z, &live)) return;
  }
  __m128i c01 = flat01, c23 = flat23;
  ColourGroup<kTex, kTfx>(p, base, grad, flat, o01, o23, &c01, &c23);
  __m128i olda = LoadGroup32(fa), oldb = LoadGroup32(fb);
  WriteGroup32(
      p, [&] { return Straddle(olda, oldb, s); },
      [&](__m128i v) {
        Unstraddle(v, s, &zolda, &zoldb);
        StoreGroup32(za, zolda);
        StoreGroup32(zb, zoldb);
      },
      [&](__m128i v) {
        Unstraddle(v, s, &olda, &oldb);
        StoreGroup32(fa, olda);
        StoreGroup32(fb, oldb);
      },
      z, zold, live, c01, c23);
}

// Moves the addressing of row y - 1 of a buffer to row y: the next line of the page's table,
// or the row set up afresh where y starts a row of pages (row 2048 wraps to row 0, which
// starts one).
inline void NextRow(RowAddress& row, const Layout& l, u32 bp, u32 bw, s32 y) {
  if (u32(y) & ((1u << l.ph_shift) - 1)) row.table += 1u << l.pw_shift;
  else row = RowAddress(l, bp, bw, y);
}

// Small triangles written four pixels at a time, packed across rows: their covered pixels,
// in the reference's order (row by row, left to right), are gathered four to a group whatever
// their rows, instead of one group or more per row, most of whose lanes would be coloured and
// dropped. Each lane has its own row: its attributes are TriSetup::RowBase's then AttrsAt's,
// lane by lane, and its frame and Z words are read and written one by one.
//
// WriteGroup32 reads the frame and Z words of all four pixels before writing any, which gives
// the bytes of the pixel-by-pixel order when no pixel's frame or Z word is another pixel's
// frame or Z word. Every buffer starts on a page, so a word's offset in its page is its
// pixel's place in the page (64 x 32 pixels in both 32-bit layouts; the Z layout numbers the
// blocks of a page the other way round, block XOR 24, which moves a block by 32 columns and 16
// rows): the buffer width, the wrap at the end of local memory and the overlap of the two
// buffers decide which pages fold together, never where in a page a pixel lies. So a pixel's
// frame word can be another's Z word only 32 columns away or more (never in a box at most 32
// columns wide), and two pixels can share a frame (or Z) word only in one column 32 rows apart
// or more; the pixels of a triangle in one column lie on consecutive rows (every other row
// under SCANMSK), so at least 15 pixels lie between those two, which are never in one group.
// Pixels of a box at most 32 columns wide can thus be grouped across rows freely, whatever
// the buffers.
// The lists start on a cache line: sixteen-lane loads of them at multiples of sixteen then never
// straddle two lines (at 32 bytes past a line every one of them does, ~12 % of a small scene).
struct PackedPixels {
  static constexpr u32 kMax = 1024;        // pixels of a packed triangle's box, at most
  static constexpr u32 kRoom = kMax + 16;  // room for a row's last sixteen lanes and a group's padding
  alignas(64) s32 ox[kRoom];               // offsets from the first vertex, 12.4 units
  alignas(64) s32 oy[kRoom];
  alignas(64) u32 fbyte[kRoom];            // bytes of the frame and Z words
  alignas(64) u32 zbyte[kRoom];
};
// Boxes packed: at most this many columns wide (32 at most, see above) and of at most
// PackedPixels::kMax pixels.
constexpr s32 kPackWidth = 32;
static_assert(kPackWidth <= 32);

// Starts fetching the words at bytes[i] .. bytes[i + n - 1] of listed pixels (n 1 to 16, of one
// row; their frame or their Z bytes) into the cache, so that the misses of a small triangle's
// words overlap one another and its listing: the eight pixels of a line of a block lie in one
// cache line, so the first's and the last's lines hold all of up to eight pixels, and most of
// up to sixteen. The first byte comes in `first` (from a register where the caller has it).
[[gnu::always_inline]] inline void Prefetch(u32 first, const u32* bytes, u32 i, u32 n) {
  _mm_prefetch(reinterpret_cast<const char*>(g_mem + first), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(g_mem + bytes[i + n - 1]), _MM_HINT_T0);
}

// The words at bytes b[0..3] of local memory, and the first n (1..4) of `v` stored back there.
[[gnu::always_inline]] inline __m128i Gather32(const u32* b) {
  return _mm_setr_epi32(s32(Load32(b[0])), s32(Load32(b[1])), s32(Load32(b[2])), s32(Load32(b[3])));
}
#ifdef GS_FAST_AVX2
// The words at bytes b[0..7] of local memory, by scalar loads (a gather instruction takes over
// twice as long for eight words on the processors measured).
[[gnu::always_inline]] inline __m256i Gather32x8(const u32* b) { return _mm256_set_m128i(Gather32(b + 4), Gather32(b)); }
#endif
// A whole group (every group of a triangle but its last) is stored without a test per lane; the
// lanes past n are never stored, as their bytes may be another pixel's word (or byte 0).
[[gnu::always_inline]] inline void Scatter32(const u32* b, __m128i v, u32 n) {
  alignas(16) u32 w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(w), v);
  Store32(b[0], w[0]);
  if (n == 4) [[likely]] {
    Store32(b[1], w[1]);
    Store32(b[2], w[2]);
    Store32(b[3], w[3]);
    return;
  }
  if (n > 1) Store32(b[1], w[1]);
  if (n > 2) Store32(b[2], w[2]);
}

#ifdef GS_FAST_AVX2
// SelectLanes and SelectBytes of eight lanes.
inline __m256i SelectLanes(__m256i mask, __m256i a, __m256i b) {
  __m256 r;
  asm("vblendvps %3, %2, %1, %0"
      : "=x"(r)
      : "x"(_mm256_castsi256_ps(b)), "x"(_mm256_castsi256_ps(a)), "x"(_mm256_castsi256_ps(mask)));
  return _mm256_castps_si256(r);
}
inline __m256i SelectBytes(__m256i mask, __m256i a, __m256i b) {
  __m256i r;
  asm("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(b), "x"(a), "x"(mask));
  return r;
}
// WriteGroupZ of two groups of listed pixels at once, eight pixels whose frame and Z bytes are
// fb[0..7] and zb[0..7], the first `left` (1 or more) of them listed: pixels 0 to 3 (group 0)
// and 4 to 7 (group 1) with their Z `z`, Z words `zold` and colours `c0` and `c1`, where `live`
// holds the lanes written. The eight frame words are read by one gather (every listed byte,
// and the padding's past them, lies in local memory), the two groups blended and packed
// together, and the words of the listed pixels stored lane by lane, a group without a live
// lane storing its words back as they were. No two of the eight pixels share a word, and none's
// frame word is another's Z word (PackedPixels), so reading all their words before writing any
// gives the bytes of the pixel-by-pixel order.
template <bool kBlend, bool kZ24>
[[gnu::always_inline]] inline void WriteGroupPairZ(Pipe& p, const u32* fb, const u32* zb, u32 left, __m256i z,
                                                   __m256i zold, __m256i live, __m256i c0, __m256i c1) {
  const __m256i old = _mm256_i32gather_epi32(reinterpret_cast<const int*>(g_mem),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fb)), 1);
  const __m256i zw = kZ24 ? SelectBytes(_mm256_srli_epi32(live, 8), z, zold) : SelectLanes(live, z, zold);
  if constexpr (kBlend) {
    c0 = BlendMix2(true, c0, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(old)));
    c1 = BlendMix2(true, c1, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(old, 1)));
  }
  const __m256i v = SelectLanes(live, _mm256_permute4x64_epi64(_mm256_packus_epi16(c0, c1), 0xd8), old);
  p.written += u32(__builtin_popcount(_mm256_movemask_ps(_mm256_castsi256_ps(live))));
  const __m128i z03 = _mm256_castsi256_si128(zw), z47 = _mm256_extracti128_si256(zw, 1);
  const __m128i v03 = _mm256_castsi256_si128(v), v47 = _mm256_extracti128_si256(v, 1);
  const auto put = [&](u32 k, __m128i zk, __m128i vk) __attribute__((always_inline)) {
    Store32(zb[k], u32(_mm_cvtsi128_si32(zk)));
    Store32(fb[k], u32(_mm_cvtsi128_si32(vk)));
  };
  switch (std::min(left, 8u)) {  // Z then frame word of each pixel, from the last
    case 8: put(7, _mm_shuffle_epi32(z47, 3), _mm_shuffle_epi32(v47, 3)); [[fallthrough]];
    case 7: put(6, _mm_shuffle_epi32(z47, 2), _mm_shuffle_epi32(v47, 2)); [[fallthrough]];
    case 6: put(5, _mm_shuffle_epi32(z47, 1), _mm_shuffle_epi32(v47, 1)); [[fallthrough]];
    case 5: put(4, z47, v47); [[fallthrough]];
    case 4: put(3, _mm_shuffle_epi32(z03, 3), _mm_shuffle_epi32(v03, 3)); [[fallthrough]];
    case 3: put(2, _mm_shuffle_epi32(z03, 2), _mm_shuffle_epi32(v03, 2)); [[fallthrough]];
    case 2: put(1, _mm_shuffle_epi32(z03, 1), _mm_shuffle_epi32(v03, 1)); [[fallthrough]];
    default: put(0, z03, v03);
  }
}
#endif

// Attribute i of four pixels each at its own row offset oy and column offset ox (12.4 units
// from the first vertex): (at0 + gy oy) + gx ox, rounded as RowBase and AttrsAt round them.
// The terms come from `t`, a TriSetup or (attribute 0) a DepthTerms.
struct LaneOffsets {
#ifdef GS_FAST_AVX2
  __m256d oy, ox;
  LaneOffsets(const PackedPixels& pk, u32 i)
      : oy(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pk.oy + i)))),
        ox(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pk.ox + i)))) {}
  template <class T>
  [[gnu::always_inline]] __m256d Attr(const T& t, u32 i) const {
    const __m256d a0 = _mm256_set1_pd(t.at0[i]), gy = _mm256_set1_pd(t.gy[i]), gx = _mm256_set1_pd(t.gx[i]);
    return _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(gy, oy)), _mm256_mul_pd(gx, ox));
  }
  [[gnu::always_inline]] void Attr(const TriSetup& t, u32 i, __m128d* a01, __m128d* a23) const {
    const __m256d a = Attr(t, i);
    *a01 = _mm256_castpd256_pd128(a);
    *a23 = _mm256_extractf128_pd(a, 1);
  }
  // Plus `bias`, as f32 (MakeFrag's conversion).
  [[gnu::always_inline]] __m128 Attr4(const TriSetup& t, u32 i, __m128d bias) const {
    return _mm256_cvtpd_ps(_mm256_add_pd(Attr(t, i), _mm256_broadcastsd_pd(bias)));
  }
  [[gnu::always_inline]] __m128 Attr4(const TriSetup& t, u32 i) const { return _mm256_cvtpd_ps(Attr(t, i)); }
#else
  __m128d oy01, oy23, ox01, ox23;
  LaneOffsets(const PackedPixels& pk, u32 i)
      : oy01(Offsets2(pk.oy + i)), oy23(Offsets2(pk.oy + i + 2)), ox01(Offsets2(pk.ox + i)),
        ox23(Offsets2(pk.ox + i + 2)) {}
  static __m128d Offsets2(const s32* o) { return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o))); }
  template <class T>
  [[gnu::always_inline]] void Attr(const T& t, u32 i, __m128d* a01, __m128d* a23) const {
    const __m128d a0 = _mm_set1_pd(t.at0[i]), gy = _mm_set1_pd(t.gy[i]), gx = _mm_set1_pd(t.gx[i]);
    *a01 = _mm_add_pd(_mm_add_pd(a0, _mm_mul_pd(gy, oy01)), _mm_mul_pd(gx, ox01));
    *a23 = _mm_add_pd(_mm_add_pd(a0, _mm_mul_pd(gy, oy23)), _mm_mul_pd(gx, ox23));
  }
  [[gnu::always_inline]] __m128 Attr4(const TriSetup& t, u32 i, __m128d bias) const {
    __m128d a01, a23;
    Attr(t, i, &a01, &a23);
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(a01, bias)), _mm_cvtpd_ps(_mm_add_pd(a23, bias)));
  }
  [[gnu::always_inline]] __m128 Attr4(const TriSetup& t, u32 i) const {
    __m128d a01, a23;
    Attr(t, i, &a01, &a23);
    return _mm_movelh_ps(_mm_cvtpd_ps(a01), _mm_cvtpd_ps(a23));
  }
#endif
};

// The Z of listed pixels that passed their depth test and their Z words, by PassDepthFirst.
struct PassedZ {
  alignas(64) u32 z[PackedPixels::kRoom];
  alignas(64) u32 zold[PackedPixels::kRoom];
};

// Triangles of fewer listed pixels are tested and coloured a group at a time, which lets the
// colouring of their first group start before their Z words arrive (that of a depth-first
// pass waits for all of them, a loss where only a group or two are saved).
constexpr u32 kDepthFirstMin = 12;

// Whether PackedTriangle may test the depth of all its n listed pixels before colouring and
// writing any (PassDepthFirst), then colour and write the ones that pass in groups of four
// that no longer follow the rows: where no two pixels of the triangle have a word in common.
// As PackedPixels's comment explains, two pixels of a box at most 32 columns wide never have
// one's frame word as the other's Z word (those lie 32 columns apart, modulo 64), and share a
// frame or a Z word only in one column 32 rows apart or more: a box at most 32 rows tall has
// no two such pixels. Then no depth test reads a word another pixel writes, and no group
// holds two pixels of one word (which, once the failing pixels between them are dropped, a
// taller box's pixels 32 rows apart can be, with Z written or not: WriteGroup32 reads all
// four frame words before writing any); every pixel that passes is coloured and written as in
// the pixel-by-pixel order, whatever its alpha test and failure mode, destination alpha test,
// frame mask or Z mask (all decided per pixel from its own words), and its Z word, read
// before the others' writes, is still that word's value when it is written.
inline bool DepthFirst(const Pipe& p, const TriSetup& t, u32 n) {
  return n >= kDepthFirstMin && p.zkind != kNoZ && p.ztst != kZAlways && t.py1 - t.py0 < 32;
}

#ifdef GS_FAST_AVX2
// Lane indices 0 .. 7 of the set bits of a byte, in order, as the nibbles of a word.
struct PackIndices {
  u32 at[256];
  constexpr PackIndices() : at{} {
    for (u32 bits = 0; bits < 256; ++bits)
      for (u32 b = bits, k = 0; b; b &= b - 1, ++k) at[bits] |= u32(__builtin_ctz(b)) << (4 * k);
  }
};
constexpr PackIndices kPackIndices;
#endif

// The depth state and the Z attribute's terms that FragZ4, DepthPass4, DecodedDepthPass8 and
// LaneOffsets's Attr (of attribute 0) read, copied out of a Pipe and a TriSetup: a read of any
// other member of those would not compile here.
struct DepthTerms {
  u32 zkind, ztst;
  f64 zmax;
  f64 at0[1], gy[1], gx[1];  // the Z attribute's
  u32 zbits;
  s32 zgreater;
};

// The depth test of listed pixels 0 .. n - 1 (see DepthFirst), eight (four) at a time: the
// pixels that pass are moved to the front of pk's lists, in order, with their Z and their Z
// words in `d`; returns how many passed.
[[gnu::always_inline]] inline u32 PassDepthFirst(const Pipe& p, const TriSetup& t, PackedPixels& pk, PassedZ& d,
                                                 u32 n) {
  // The depth state and the Z attribute's terms in a local: no store to pk's or d's lists can
  // reach them, so they stay in registers through the loop.
  const DepthTerms zt{p.zkind, p.ztst, p.zmax, {t.at0[0]}, {t.gy[0]}, {t.gx[0]}, p.zbits, p.zgreater};
  u32 m = 0;
#ifdef GS_FAST_AVX2
  const __m256i nibble = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  // Each lane's pixel index less n: negative for the listed pixels.
  __m256i index = _mm256_sub_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(s32(n)));
  for (u32 i = 0; i < n; i += 8, index = _mm256_add_epi32(index, _mm256_set1_epi32(8))) {
    const auto load = [&](const void* at) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(at)); };
    const __m256i ox = load(pk.ox + i), oy = load(pk.oy + i), fb = load(pk.fbyte + i), zb = load(pk.zbyte + i);
    const __m128i z0 = FragZ4(zt, LaneOffsets(pk, i).Attr(zt, 0)), z1 = FragZ4(zt, LaneOffsets(pk, i + 4).Attr(zt, 0));
    const __m256i zold = Gather32x8(pk.zbyte + i), z = _mm256_set_m128i(z1, z0);
    const __m256i pass = DecodedDepthPass8(zt, z, zold);
    const u32 bits = u32(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(pass, index))));
    const __m256i to = _mm256_srlv_epi32(_mm256_set1_epi32(s32(kPackIndices.at[bits])), nibble);
    const auto put = [&](void* at, __m256i v) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permutevar8x32_epi32(v, to));
    };
    put(pk.ox + m, ox), put(pk.oy + m, oy), put(pk.fbyte + m, fb), put(pk.zbyte + m, zb);
    put(d.z + m, z), put(d.zold + m, zold);
    m += u32(__builtin_popcount(bits));
  }
#else
  for (u32 i = 0; i < n; i += 4) {
    __m128d z01, z23;
    LaneOffsets(pk, i).Attr(zt, 0, &z01, &z23);
    alignas(16) u32 z[4], zold[4];
    const __m128i zo = Gather32(pk.zbyte + i);
    const __m128i zv = FragZ4(zt, z01, z23);
    _mm_store_si128(reinterpret_cast<__m128i*>(z), zv);
    _mm_store_si128(reinterpret_cast<__m128i*>(zold), zo);
    u32 bits =
        u32(_mm_movemask_ps(_mm_castsi128_ps(DepthPass4(zt, zv, zo)))) & (n - i >= 4 ? 0xfu : (1u << (n - i)) - 1);
    // Each pixel moves to a place no later than its own, ahead of every pixel still to be read.
    for (; bits; bits &= bits - 1, ++m) {
      const u32 k = i + u32(__builtin_ctz(bits));
      pk.ox[m] = pk.ox[k], pk.oy[m] = pk.oy[k], pk.fbyte[m] = pk.fbyte[k], pk.zbyte[m] = pk.zbyte[k];
      d.z[m] = z[k - i], d.zold[m] = zold[k - i];
    }
  }
#endif
  return m;
}

// Coverage of a packed box row by row, as EdgesAt's test gives it (a pixel is inside when its
// three edge values are all at least 0): the edge values of eight columns in 32-bit lanes,
// stepped from column to column and row to row by whole-number adds, exact modulo 2^32. Every
// pixel of the box lies inside the vertices' bounds, where no edge value is larger than
// 2 W H + 1 in magnitude (W, H the bounds' width and height, 12.4 units), so where W H < 2^30
// the lanes hold the values themselves (TriangleFitsLanes).
using U32x8 = u32 __attribute__((vector_size(32)));
// W and H without a branch: the edges' dx (dy) are the three differences of the vertices' x (y)
// and sum to 0, so the largest in magnitude is the sum of the other two's magnitudes, and W is
// half the sum of the three magnitudes (4 W H < 2^32).
inline bool TriangleFitsLanes(const TriSetup& t) {
#ifdef GS_FAST_AVX2
  // Each edge's dx and dy (within 2^17 in magnitude: their low words as s32) in lanes 0 and 2,
  // their magnitudes summed, then multiplied as unsigned words into 64 bits.
  const auto abs_dxdy = [&](u32 i) {
    return _mm_abs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&t.e[i].dx)));
  };
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(abs_dxdy(0), abs_dxdy(1)), abs_dxdy(2));
  return _mm_testz_si128(_mm_mul_epu32(sum, _mm_srli_si128(sum, 8)), _mm_setr_epi32(0, -1, 0, 0));
#else
  const auto sum_abs = [&](s64 TriSetup::Edge::*d) {
    return std::abs(t.e[0].*d) + std::abs(t.e[1].*d) + std::abs(t.e[2].*d);
  };
  return sum_abs(&TriSetup::Edge::dx) * sum_abs(&TriSetup::Edge::dy) < s64{1} << 32;
#endif
}
#ifdef GS_FAST_AVX2
// A word in every lane, broadcast (from memory where it is read from there) and hidden from
// the optimiser, which would otherwise work on it in a general register and broadcast the result.
[[gnu::always_inline]] inline U32x8 Spread8(u32 w) {
  U32x8 v = U32x8{} + w;
  asm("" : "+x"(v));
  return v;
}
#endif
// The lanes whose edge values (three ORed together) are negative, as bits 0 to 7.
[[gnu::always_inline]] inline u32 NegativeLanes(const U32x8& v) {
#ifdef GS_FAST_AVX2
  return u32(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(v))));
#else
  using U32x4 = u32 __attribute__((vector_size(16)));
  const U32x4 lo = __builtin_shufflevector(v, v, 0, 1, 2, 3), hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
  return u32(_mm_movemask_ps(_mm_castsi128_ps(__m128i(lo)))) | u32(_mm_movemask_ps(_mm_castsi128_ps(__m128i(hi)))) << 4;
#endif
}

// The number of bits of a nonzero run of consecutive set bits.
[[gnu::always_inline]] inline u32 RunLength(u32 run) {
#ifdef GS_FAST_AVX2
  return u32(__builtin_popcount(run));
#else  // no POPCNT in the baseline set
  return (u32(__builtin_clz(run)) ^ 31) + 1 - u32(__builtin_ctz(run));
#endif
}

// Eight words at `at` (any alignment), and eight stored there, by unaligned loads and stores
// (clang keeps the vector's own 32-byte alignment through a typedef that lowers it, and GCC
// copies a memcpy of it through the stack).
[[gnu::always_inline]] inline U32x8& Load8(const u32* at, U32x8* v) {
#ifdef GS_FAST_AVX2
  return *v = U32x8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
#else
  using U32x4 = u32 __attribute__((vector_size(16)));
  const U32x4 lo = U32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  const U32x4 hi = U32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)));
  return *v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
#endif
}
[[gnu::always_inline]] inline void Store8(u32* at, const U32x8& v) {
#ifdef GS_FAST_AVX2
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), __m256i(v));
#else
  using U32x4 = u32 __attribute__((vector_size(16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), __m128i(U32x4(__builtin_shufflevector(v, v, 0, 1, 2, 3))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4), __m128i(U32x4(__builtin_shufflevector(v, v, 4, 5, 6, 7))));
#endif
}

// The bytes of a 32-bit layout's pixels split into a part of their line and a part of their
// column. A layout places a pixel in its page by moving its coordinates' bits (blocks, their
// columns, the words of a column), and a page in its buffer by its row of pages plus its place
// in that row, so a pixel's word is its line's entry at column 0 of the page table plus the row
// of pages' offset, plus its column's entry on line 0 less that line's entry at column 0 (the
// Z layout's block order, XOR 24, flips one bit of each part) plus its page's offset in the
// row; the sum is masked to local memory. `at` holds the column parts, as bytes, and `line`
// the line parts less the row of pages' offset.
struct ColumnBytes {
  alignas(32) u32 at[2048 + 16];  // columns 0 .. 2047, then 0 for the lanes of a run past them
  u32 line[2048];                 // rows 0 .. 2047
  explicit ColumnBytes(const Layout& l) : at{} {
    for (u32 x = 0; x < 2048; ++x)
      at[x] = ((x >> l.pw_shift) * l.page_units + l.table[x & ((1u << l.pw_shift) - 1)] - l.table[0]) * 4;
    for (u32 y = 0; y < 2048; ++y) line[y] = l.table[(y & ((1u << l.ph_shift) - 1)) << l.pw_shift] * 4;
  }
};
// The column parts of the 32-bit frame layout of packed triangles. Their Z layout (Z32's, which
// Z24 shares) is the frame's with the blocks of a page numbered XOR 24: a page's 32 blocks of
// 64 words hold its 8 KiB, so a Z word's byte is its frame word's with bits 11 and 12 flipped,
// less the frame's start, plus the Z buffer's (both start on a page, whose place the flip
// leaves alone), masked to local memory.
struct PackedColumns {
  ColumnBytes frame{LayoutFor(PSMCT32)};
};
constexpr u32 kZBlockFlip = 24 * 64 * 4;
inline const PackedColumns& Columns() {
  static const PackedColumns columns;
  return columns;
}

// Whether the triangle is flat shaded, and if so its colour in every lane (else zeros).
inline bool FlatColours(const Pipe& p, const TriSetup& t, __m128i* flat01, __m128i* flat23) {
  const Ctx& c = *p.c;
  *flat01 = *flat23 = _mm_setzero_si128();
  if (c.attr.IIP()) return false;
  f64 a[kAttrs] = {};
  FlatColour(c, *t.last, a);
  const Frag ff = MakeFrag(a);
  Interleave(_mm_set1_ps(ff.r), _mm_set1_ps(ff.g), _mm_set1_ps(ff.b), _mm_set1_ps(ff.a), flat01, flat23);
  return true;
}

#ifdef GS_FAST_AVX2
GS_AVX512_BEGIN
// Sixteen pixels that passed a depth-first test coloured and written at once where the
// processor has AVX-512 (g_avx512): each step of ColourLanes8 and WriteGroupPairZ on 512-bit
// registers, the attributes of eight pixels per register of f64, the colours of eight pixels
// per register of 16-bit lanes (pixels 0 to 7 and 8 to 15), k-registers for the lanes listed.
// Every lane does the operations of the eight-lane forms in the same order, so it holds the
// same bits.

// The lane indices of the sixteen-pixel steps' permutes, read from memory (Opaque).
struct alignas(64) Lanes16Constants {
  s16 spread_lo[32], spread_hi[32];  // words 2k (2k + 16) over pixel k's four lanes: each pixel's s32 lane
  u32 pixel_order[16];               // dwords of a pack of pixels 0 to 7 and 8 to 15 back in pixel order
  u32 pick_lo[16], pick_hi[16];      // each of pixels 0 to 7 (8 to 15) twice
  u32 cols_lo[16], cols_hi[16];      // each pixel's xa and xb side by side
};
constexpr Lanes16Constants MakeLanes16Constants() {
  Lanes16Constants k{};
  for (u32 j = 0; j < 32; ++j) k.spread_lo[j] = s16(j / 4 * 2), k.spread_hi[j] = s16(j / 4 * 2 + 16);
  const u32 order[16] = {0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15};
  for (u32 j = 0; j < 16; ++j) {
    k.pixel_order[j] = order[j];
    k.pick_lo[j] = j / 2, k.pick_hi[j] = j / 2 + 8;
    k.cols_lo[j] = j / 2 + (j & 1) * 16, k.cols_hi[j] = j / 2 + 8 + (j & 1) * 16;
  }
  return k;
}
constexpr Lanes16Constants kLanes16Constants = MakeLanes16Constants();
inline __m512i Lanes16(const void* at) { return _mm512_load_si512(at); }
// A 128-bit pattern in each of the four 128-bit lanes.
inline __m512i Repeat128(__m128i v) { return _mm512_broadcast_i32x4(v); }
// The colour lanes of `rgb` with the alpha lanes of `a`, eight pixels.
inline __m512i WithAlpha16(__m512i rgb, __m512i a) { return _mm512_mask_blend_epi16(0x88888888u, rgb, a); }
// Each pixel's s32 lane of `v` (pixels 0 to 15) over the four 16-bit lanes of pixels 0 to 7
// (upper: 8 to 15); the lane's value within 0..65535.
inline __m512i PerChannel16(__m512i v, bool upper) {
  const Lanes16Constants& k = *Opaque(&kLanes16Constants);
  return _mm512_permutexvar_epi16(Lanes16(upper ? k.spread_hi : k.spread_lo), v);
}

// Listed pixels i .. i + 15's offsets as f64, pixels 0 to 7 and 8 to 15, and attribute a of
// them as LaneOffsets::Attr4 rounds it: of pixels 0 to 15, or (kHalves 1) of 0 to 7 alone, the
// upper lanes then 0.
struct LaneOffsets16 {
  __m512d oy0, ox0, oy1, ox1;
  LaneOffsets16(const PackedPixels& pk, u32 i)
      : oy0(Offsets(pk.oy + i)), ox0(Offsets(pk.ox + i)), oy1(Offsets(pk.oy + i + 8)), ox1(Offsets(pk.ox + i + 8)) {}
  static __m512d Offsets(const s32* o) { return _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(o))); }
  // Attribute a of pixels 0 to 7 as f64, (at0 + gy oy) + gx ox.
  [[gnu::always_inline]] __m512d Attr64(const TriSetup& t, u32 a) const {
    const __m512d a0 = _mm512_set1_pd(t.at0[a]), gy = _mm512_set1_pd(t.gy[a]), gx = _mm512_set1_pd(t.gx[a]);
    return _mm512_add_pd(_mm512_add_pd(a0, _mm512_mul_pd(gy, oy0)), _mm512_mul_pd(gx, ox0));
  }
  template <u32 kHalves, class... Bias>
  [[gnu::always_inline]] __m512 Attr(const TriSetup& t, u32 a, Bias... bias) const {
    const __m512d a0 = _mm512_set1_pd(t.at0[a]), gy = _mm512_set1_pd(t.gy[a]), gx = _mm512_set1_pd(t.gx[a]);
    const auto half = [&](__m512d oy, __m512d ox) {
      __m512d v = _mm512_add_pd(_mm512_add_pd(a0, _mm512_mul_pd(gy, oy)), _mm512_mul_pd(gx, ox));
      if constexpr (sizeof...(bias) != 0) v = _mm512_add_pd(v, _mm512_set1_pd(1.0 / 4096));
      return _mm512_cvtpd_ps(v);
    };
    if constexpr (kHalves == 1) return _mm512_zextps256_ps512(half(oy0, ox0));
    return _mm512_insertf32x8(_mm512_castps256_ps512(half(oy0, ox0)), half(oy1, ox1), 1);
  }
};

// Interleave8 of sixteen pixels: pixels 0 to 7 in *c0, 8 to 15 in *c1.
inline void Interleave16(__m512 r, __m512 g, __m512 b, __m512 a, __m512i* c0, __m512i* c1) {
  const __m512i v = _mm512_packus_epi16(_mm512_packs_epi32(_mm512_cvttps_epi32(r), _mm512_cvttps_epi32(b)),
                                        _mm512_packs_epi32(_mm512_cvttps_epi32(g), _mm512_cvttps_epi32(a)));
  const __m512i pixels =
      _mm512_shuffle_epi8(v, Repeat128(_mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15)));
  *c0 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(pixels));
  *c1 = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(pixels, 1));
}

// SampleLinear8 of sixteen pixels, the listed lanes `live`: pixels 0 to 7 in *t0, 8 to 15 in *t1.
inline __m512i WrapAxis16(const Pipe& p, u32 axis, __m512i x) {
  const auto w = [&](u32 i) { return _mm512_set1_epi32(p.wrap_axis[axis][i][0]); };
  return _mm512_min_epi32(_mm512_max_epi32(_mm512_or_si512(_mm512_and_si512(x, w(0)), w(1)), w(2)), w(3));
}
inline __m512 SaturateCoord16(__m512 v) {
  const __m512 hi = _mm512_set1_ps(kCoordHi), lo = _mm512_set1_ps(-kCoordHi);
  return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(v, v, _CMP_ORD_Q), _mm512_min_ps(_mm512_max_ps(v, lo), hi));
}
// BilinearPairs of eight pixels.
inline __m512i BilinearPairs16(__m512i top, __m512i bot, __m512i wxb, __m512i wy) {
  const __m512i pairs = Repeat128(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
  const __m512i t = _mm512_maddubs_epi16(_mm512_shuffle_epi8(top, pairs), wxb);
  const __m512i b = _mm512_maddubs_epi16(_mm512_shuffle_epi8(bot, pairs), wxb);
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_slli_epi16(t, 4), _mm512_mullo_epi16(_mm512_sub_epi16(b, t), wy)), 8);
}
// Whether every live lane of `k` lies in the range `axis` of wrap_kept (WrapKept).
inline bool WrapKept16(const Pipe& p, u32 axis, __m512i k, __mmask16 live) {
  const __m512i least = _mm512_set1_epi32(p.wrap_kept[axis][0][0]), span = _mm512_set1_epi32(p.wrap_kept[axis][1][0]);
  return !_mm512_mask_cmpgt_epu32_mask(live, _mm512_sub_epi32(k, least), span);
}
// Of pixels 0 to 15, or (kHalves 1) of 0 to 7 alone (*t1 then left as it is).
template <u32 kHalves>
[[gnu::always_inline]] inline void SampleLinear16(const Pipe& p, __m512 u, __m512 v, __mmask16 live, __m512i* t0,
                                                  __m512i* t1) {
  const __m512 half = _mm512_set1_ps(0.5f), sixteen = _mm512_set1_ps(16.0f);
  const __m512i one = _mm512_set1_epi32(1);
  const __m128i shift = _mm_cvtsi32_si128(s32(p.tex_wshift));
  const auto* texels = reinterpret_cast<const long long*>(p.tex->texels);
  const __m512i none = _mm512_setzero_si512();
  const __mmask8 l0 = __mmask8(live), l1 = __mmask8(live >> 8);
  // One 64-bit element per pixel and row, each pixel's two neighbouring texels of a row.
  const auto pairs = [&](__m512i ia, __m512i ib, __m512i* top0, __m512i* top1, __m512i* bot0, __m512i* bot1) {
    *top0 = _mm512_mask_i32gather_epi64(none, l0, _mm512_castsi512_si256(ia), texels, 4);
    *bot0 = _mm512_mask_i32gather_epi64(none, l0, _mm512_castsi512_si256(ib), texels, 4);
    if constexpr (kHalves == 2) {
      *top1 = _mm512_mask_i32gather_epi64(none, l1, _mm512_extracti64x4_epi64(ia, 1), texels, 4);
      *bot1 = _mm512_mask_i32gather_epi64(none, l1, _mm512_extracti64x4_epi64(ib, 1), texels, 4);
    }
  };
  __m512i fx, fy, top0, top1, bot0, bot1;
  // Where every live pixel's texel pairs lie where the wrap leaves them, from floor(16 (x - 1/2))
  // of the unsaturated coordinates, as SampleLinear8 takes them.
  const auto floor16 = [&](__m512 x) {
    return _mm512_cvttps_epi32(
        _mm512_roundscale_ps(_mm512_mul_ps(_mm512_sub_ps(x, half), sixteen), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  };
  const __m512i ku = floor16(u), kv = floor16(v);
  if (WrapKept16(p, 0, ku, live) && WrapKept16(p, 1, kv, live)) [[likely]] {
    const __m512i low4 = _mm512_set1_epi32(15);
    fx = _mm512_and_si512(ku, low4), fy = _mm512_and_si512(kv, low4);
    const __m512i ia = _mm512_add_epi32(_mm512_sll_epi32(_mm512_srai_epi32(kv, 4), shift), _mm512_srai_epi32(ku, 4));
    const __m512i ib = _mm512_add_epi32(ia, _mm512_sll_epi32(one, shift));  // rows y0 + 1
    pairs(ia, ib, &top0, &top1, &bot0, &bot1);
  } else {
    const __m512 uu = _mm512_sub_ps(SaturateCoord16(u), half), vv = _mm512_sub_ps(SaturateCoord16(v), half);
    const __m512 fu = _mm512_roundscale_ps(uu, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 fv = _mm512_roundscale_ps(vv, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    fx = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_sub_ps(uu, fu), sixteen));
    fy = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_sub_ps(vv, fv), sixteen));
    const __m512i x0 = _mm512_cvttps_epi32(fu), y0 = _mm512_cvttps_epi32(fv);
    const __m512i xa = WrapAxis16(p, 0, x0), xb = WrapAxis16(p, 0, _mm512_add_epi32(x0, one));
    const __m512i ra = _mm512_sll_epi32(WrapAxis16(p, 1, y0), shift);
    const __m512i rb = _mm512_sll_epi32(WrapAxis16(p, 1, _mm512_add_epi32(y0, one)), shift);
    if (!_mm512_mask_cmpneq_epi32_mask(live, _mm512_add_epi32(xa, one), xb)) {
      pairs(_mm512_add_epi32(ra, xa), _mm512_add_epi32(rb, xa), &top0, &top1, &bot0, &bot1);
    } else {
      const Lanes16Constants& k = *Opaque(&kLanes16Constants);
      const __m512i cols0 = _mm512_permutex2var_epi32(xa, Lanes16(k.cols_lo), xb);
      const __m512i cols1 = _mm512_permutex2var_epi32(xa, Lanes16(k.cols_hi), xb);
      const auto gather = [&](__m512i cols, __m512i rows, const u32* pick) {
        const __m512i at = _mm512_add_epi32(cols, _mm512_permutexvar_epi32(Lanes16(pick), rows));
        return _mm512_i32gather_epi32(at, reinterpret_cast<const int*>(p.tex->texels), 4);
      };
      top0 = gather(cols0, ra, k.pick_lo), bot0 = gather(cols0, rb, k.pick_lo);
      if constexpr (kHalves == 2) top1 = gather(cols1, ra, k.pick_hi), bot1 = gather(cols1, rb, k.pick_hi);
    }
  }
  const __m512i wpair = _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(fx, 8), fx), _mm512_set1_epi32(16));
  *t0 = BilinearPairs16(top0, bot0, PerChannel16(wpair, false), PerChannel16(fy, false));
  if constexpr (kHalves == 2) *t1 = BilinearPairs16(top1, bot1, PerChannel16(wpair, true), PerChannel16(fy, true));
}

// TextureFunction2 of eight pixels.
template <u32 kTfx>
[[gnu::always_inline]] inline __m512i TextureFunction16(bool tcc, __m512i f, __m512i t) {
  const __m512i top = _mm512_set1_epi16(255);
  __m512i out;
  if constexpr (kTfx == kModulate) {
    out = _mm512_min_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(f, t), 7), top);
  } else if constexpr (kTfx == kDecal) {
    out = t;
  } else {
    const __m512i fa = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(f, 0xff), 0xff);
    const __m512i prod = _mm512_srli_epi16(_mm512_mullo_epi16(f, t), 7);
    if constexpr (kTfx == kHighlight) out = _mm512_min_epi16(_mm512_add_epi16(WithAlpha16(prod, t), fa), top);
    else out = WithAlpha16(_mm512_min_epi16(_mm512_add_epi16(prod, fa), top), t);
  }
  return tcc ? out : WithAlpha16(out, f);
}
// Fog2 of eight pixels, `f` each pixel's coefficient over its lanes.
inline __m512i Fog16(const Pipe& p, __m512i col, __m512i f) {
  const __m512i fog = _mm512_broadcast_i64x4(FogLanes2<__m256i>(p.fog_lanes));
  const __m512i base = _mm512_broadcast_i64x4(FogLanes2<__m256i>(p.fog_base));
  const __m512i mixed = _mm512_add_epi16(_mm512_mullo_epi16(f, _mm512_sub_epi16(col, fog)), base);
  return WithAlpha16(_mm512_srli_epi16(mixed, 8), col);
}
// BlendMix2 of eight pixels under the colour clamp.
inline __m512i BlendMix16(__m512i cs, __m512i cd) {
  const __m512i to_high = Repeat128(_mm_setr_epi8(-1, 6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14));
  const __m512i weight = _mm512_srli_epi16(_mm512_shuffle_epi8(cs, to_high), 1);
  return WithAlpha16(_mm512_add_epi16(_mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(cs, cd), 2), weight), cd), cs);
}

// PassDepthFirst of listed pixels 0 .. n - 1 where the processor has AVX-512, for
// PassedPixels16: eight pixels a step, their Z as f64 in one register (LaneOffsets16's Attr64
// and FragZ8, the operations of LaneOffsets's Attr and FragZ4), the test's lanes in a mask
// register, the passing lanes compressed in registers. Only the offsets and frame bytes of
// the pixels that pass are moved, and d.z takes the Z words they write (their Z in the bits
// of zbits, the rest of the old word's); d.zold and pk's Z bytes are left as they were.
template <bool kGreater>
[[gnu::always_inline]] inline u32 PassDepthFirst16(const DepthTerms& zt, PackedPixels& pk, PassedZ& d, u32 n) {
  const __m512d a0 = _mm512_set1_pd(zt.at0[0]), gy = _mm512_set1_pd(zt.gy[0]), gx = _mm512_set1_pd(zt.gx[0]);
  const __m512d zmax = _mm512_set1_pd(zt.zmax);
  const __m256i zbits = _mm256_set1_epi32(s32(zt.zbits));
  const bool z32 = zt.zkind == kZ32;
  u32 m = 0;
  for (u32 i = 0; i < n; i += 8) {
    const auto load = [&](const void* at) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(at)); };
    const __m256i ox = load(pk.ox + i), oy = load(pk.oy + i), fb = load(pk.fbyte + i);
    __m512d zf = _mm512_add_pd(_mm512_add_pd(a0, _mm512_mul_pd(gy, _mm512_cvtepi32_pd(oy))),
                               _mm512_mul_pd(gx, _mm512_cvtepi32_pd(ox)));
    zf = _mm512_min_pd(_mm512_max_pd(zf, _mm512_setzero_pd()), zmax);
    const __m256i z = z32 ? _mm512_cvttpd_epu32(zf) : _mm512_cvttpd_epi32(zf);
    const __m256i zold = Gather32x8(pk.zbyte + i), zd = _mm256_and_si256(zold, zbits);
    const __mmask8 listed = __mmask8(n - i >= 8 ? 0xffu : (1u << (n - i)) - 1);
    const __mmask8 pass =
        kGreater ? _mm256_mask_cmpgt_epu32_mask(listed, z, zd) : _mm256_mask_cmpge_epu32_mask(listed, z, zd);
    const auto put = [&](void* at, __m256i v) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_maskz_compress_epi32(pass, v));
    };
    put(pk.ox + m, ox), put(pk.oy + m, oy), put(pk.fbyte + m, fb);
    put(d.z + m, _mm256_ternarylogic_epi32(zbits, z, zold, 0xca));  // zbits ? z : zold
    m += u32(__builtin_popcount(u32(pass)));
  }
  return m;
}

// The n pixels that passed PassDepthFirst16 (pk's offsets and frame bytes, and the Z words
// in d.z) coloured, sixteen at a time, and written under the common states (GroupKind kBlend;
// Z24's top byte is in d.z's words already), as PackedTriangle's eight-lane
// loop does it: no two of them share a frame or Z word and none's frame word is another's Z
// word (DepthFirst), so each sixteen's frame words are read before any is written. Where at
// most eight are left, those eight alone (kHalves 1).
template <u32 kTfx, bool kBlend, u32 kHalves>
[[gnu::always_inline]] inline void PassedSixteen(Pipe& p, const TriSetup& t, const PackedPixels& pk, const PassedZ& d,
                                                 u32 i, u32 count, bool flat, __m512i flat16, bool alpha_const,
                                                 __m512 alpha16) {
  const Lanes16Constants& k = *Opaque(&kLanes16Constants);
  const __mmask16 live = __mmask16((1u << count) - 1);
  const LaneOffsets16 o(pk, i);
  const auto attr = [&](u32 a, auto... bias) { return o.Attr<kHalves>(t, a, bias...); };
  __m512i c0 = flat16, c1 = flat16;
  if (!flat) Interleave16(attr(1, true), attr(2, true), attr(3, true), alpha_const ? alpha16 : attr(4, true), &c0, &c1);
  __m512i t0, t1;
  SampleLinear16<kHalves>(p, attr(6), attr(7), live, &t0, &t1);
  c0 = TextureFunction16<kTfx>(p.tcc, c0, t0);
  if constexpr (kHalves == 2) c1 = TextureFunction16<kTfx>(p.tcc, c1, t1);
  if (p.fog) {
    const __m512i f =
        _mm512_min_epi32(_mm512_max_epi32(_mm512_cvttps_epi32(attr(5, true)), _mm512_setzero_si512()), _mm512_set1_epi32(255));
    c0 = Fog16(p, c0, PerChannel16(f, false));
    if constexpr (kHalves == 2) c1 = Fog16(p, c1, PerChannel16(f, true));
  }
  const u32* fb = pk.fbyte + i;
  if constexpr (kBlend) {
    if constexpr (kHalves == 2) {
      const __m512i old = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), live, _mm512_loadu_si512(fb), g_mem, 1);
      c0 = BlendMix16(c0, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(old)));
      c1 = BlendMix16(c1, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(old, 1)));
    } else {
      const __m256i old = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), __mmask8(live),
                                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fb)), g_mem, 1);
      c0 = BlendMix16(c0, _mm512_cvtepu8_epi16(old));
    }
  }
  const __m512i v = _mm512_permutexvar_epi32(Lanes16(k.pixel_order), _mm512_packus_epi16(c0, kHalves == 2 ? c1 : c0));
  const __m512i zw = _mm512_loadu_si512(d.z + i), fbytes = _mm512_loadu_si512(fb);
  // The Z bytes from the frame bytes, as PackedTriangle's listing works them out.
  const __m512i zbytes = _mm512_and_si512(
      _mm512_add_epi32(_mm512_xor_si512(fbytes, _mm512_set1_epi32(s32(p.pk_zflip))), _mm512_set1_epi32(s32(p.pk_zmove))),
      _mm512_set1_epi32(s32(p.pk_mask)));
  // Every lane of the kHalves eights stored, those past the last pixel as a repeat of its
  // words and values (the same bytes stored to the same place again), without a branch per pixel.
  const __m512i last = _mm512_min_epu32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                        _mm512_set1_epi32(s32(count - 1)));
  alignas(64) u32 zs[16], fs[16], za[16], fa[16];
  _mm512_store_si512(zs, _mm512_permutexvar_epi32(last, zw));
  _mm512_store_si512(fs, _mm512_permutexvar_epi32(last, v));
  _mm512_store_si512(za, _mm512_permutexvar_epi32(last, zbytes));
  _mm512_store_si512(fa, _mm512_permutexvar_epi32(last, fbytes));
  for (u32 j = 0; j < 8 * kHalves; ++j) {
    Store32(za[j], zs[j]);
    Store32(fa[j], fs[j]);
  }
  p.written += count;
}
template <u32 kTfx, bool kBlend>
[[gnu::always_inline]] inline void PassedPixels16(Pipe& p, const TriSetup& t, PackedPixels& pk, PassedZ& d, u32 n,
                                                  bool flat, __m256i flat0123, bool alpha_const, f32 alpha) {
  // The depth state and the Z attribute's terms in a local, kept in registers through the pass.
  const DepthTerms zt{p.zkind, p.ztst, p.zmax, {t.at0[0]}, {t.gy[0]}, {t.gx[0]}, p.zbits, p.zgreater};
  n = zt.zgreater ? PassDepthFirst16<true>(zt, pk, d, n) : PassDepthFirst16<false>(zt, pk, d, n);
  __m512i flat16 = _mm512_broadcast_i64x4(flat0123);
  const __m512 alpha16 = _mm512_set1_ps(alpha);
  // Colours constant over the triangle (the gradients of r, g and b 0 too, as under equal
  // vertex colours): each lane's colour taken once, as alpha_const's alpha.
  const auto constant = [&](u32 a) { return t.gx[a] == 0.0 && t.gy[a] == 0.0 && std::isfinite(t.at0[a]); };
  if (!flat && alpha_const && constant(1) && constant(2) && constant(3)) {
    const auto colour = [&](u32 a) { return _mm512_set1_ps(f32(t.at0[a] + 1.0 / 4096)); };
    __m512i upper;
    Interleave16(colour(1), colour(2), colour(3), alpha16, &flat16, &upper);
    flat = true;
  }
  for (u32 i = 0; i < n; i += 16) {
    const u32 count = std::min(n - i, 16u);
    if (count > 8) PassedSixteen<kTfx, kBlend, 2>(p, t, pk, d, i, count, flat, flat16, alpha_const, alpha16);
    else PassedSixteen<kTfx, kBlend, 1>(p, t, pk, d, i, count, flat, flat16, alpha_const, alpha16);
  }
}
// PassedPixels16 of the n listed pixels (DepthFirst) under the pipeline's GroupKind (not
// kGroupOther).
template <u32 kTfx>
[[gnu::noinline]] void PassedPixelsLinearUv16(Pipe& p, const TriSetup& t, PackedPixels& pk, PassedZ& d, u32 n,
                                              bool flat, __m256i flat0123, bool alpha_const, f32 alpha) {
  if (p.group_kind == kGroupZ24Mix || p.group_kind == kGroupZ32Mix)
    return PassedPixels16<kTfx, true>(p, t, pk, d, n, flat, flat0123, alpha_const, alpha);
  return PassedPixels16<kTfx, false>(p, t, pk, d, n, flat, flat0123, alpha_const, alpha);
}
GS_AVX512_END
#endif

#ifdef GS_FAST_AVX2
// Writes listed pixels i .. i + 7 (n listed in all) as two groups, pixels i to i + 3 (group 0)
// and i + 4 to i + 7 (group 1), coloured c0 and c1, with their Z `z`, Z words `zold` and the
// lanes written `live`: under the common states by WriteGroupPairZ, else each group with a
// lane written (any0, any1) by WriteGroup32.
[[gnu::always_inline]] inline void WriteGroupPair(Pipe& p, const PackedPixels& pk, u32 i, u32 n, __m256i z,
                                                  __m256i zold, __m256i live, __m256i c0, __m256i c1, bool any0,
                                                  bool any1) {
  const u32 *fb = pk.fbyte + i, *zb = pk.zbyte + i, left = n - i;
  const u8 kind = p.group_kind;
  if (kind == kGroupZ24Mix) return WriteGroupPairZ<true, true>(p, fb, zb, left, z, zold, live, c0, c1);
  if (kind == kGroupZ24) return WriteGroupPairZ<false, true>(p, fb, zb, left, z, zold, live, c0, c1);
  if (kind == kGroupZ32Mix) return WriteGroupPairZ<true, false>(p, fb, zb, left, z, zold, live, c0, c1);
  if (kind == kGroupZ32) return WriteGroupPairZ<false, false>(p, fb, zb, left, z, zold, live, c0, c1);
  const auto write = [&](u32 at, u32 count, __m128i z, __m128i zold, __m128i live, __m256i c)
                         __attribute__((always_inline)) {
    const u32 *fb = pk.fbyte + at, *zb = pk.zbyte + at;
    WriteGroup32(
        p, [&] { return Gather32(fb); }, [&](__m128i v) { Scatter32(zb, v, count); },
        [&](__m128i v) { Scatter32(fb, v, count); }, z, zold, live, c);
  };
  if (any0)
    write(i, std::min(4u, left), _mm256_castsi256_si128(z), _mm256_castsi256_si128(zold),
          _mm256_castsi256_si128(live), c0);
  if (any1)
    write(i + 4, std::min(4u, left - 4), _mm256_extracti128_si256(z, 1), _mm256_extracti128_si256(zold, 1),
          _mm256_extracti128_si256(live, 1), c1);
}

GS_AVX512_BEGIN
// FragZ4 of eight pixels from their Z as f64: clamped as FragZ4 clamps (a NaN to 0), then
// truncated by the unsigned conversion, exact for every clamped value below 2^32.
[[gnu::always_inline]] inline __m256i FragZ8(const Pipe& p, __m512d z) {
  z = _mm512_min_pd(_mm512_max_pd(z, _mm512_setzero_pd()), _mm512_set1_pd(p.zmax));
  return p.zkind != kZ32 ? _mm512_cvttpd_epi32(z) : _mm512_cvttpd_epu32(z);
}
// PackedTriangle's eight-lane loop where the processor has AVX-512 (g_avx512): each attribute
// of a pair of groups in one register of f64 (LaneOffsets16's, the same operations in the same
// order as LaneOffsets's), both groups coloured together whichever has pixels left.
template <int kTex, u32 kTfx>
[[gnu::noinline]] void PackedGroups512(Pipe& p, const TriSetup& t, const PackedPixels& pk, const PassedZ& passed,
                                       u32 n, bool depth_first, bool flat, __m256i flat0123, bool alpha_const,
                                       f32 alpha) {
  const bool has_z = p.zkind != kNoZ;
  const __m256 alpha8 = _mm256_set1_ps(alpha);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (u32 i = 0; i < n; i += 8) {
    const LaneOffsets16 o(pk, i);
    __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(s32(n - i)), lane), z = _mm256_setzero_si256(), zold = z;
    if (depth_first) {
      z = _mm256_load_si256(reinterpret_cast<const __m256i*>(passed.z + i));
      zold = _mm256_load_si256(reinterpret_cast<const __m256i*>(passed.zold + i));
    } else if (has_z) {
      // The lanes past the last pixel read word 0.
      zold = Gather32x8(pk.zbyte + i);
      z = FragZ8(p, o.Attr64(t, 0));
      live = _mm256_and_si256(live, DecodedDepthPass8(p, z, zold));
    }
    const u32 bits = u32(_mm256_movemask_ps(_mm256_castsi256_ps(live)));
    if (!bits) continue;
    __m256i c0 = flat0123, c1 = c0;
    ColourLanes8<kTex, kTfx>(
        p,
        [&](u32 a, auto... bias) {
          if (sizeof...(bias) && a == 4 && alpha_const) return alpha8;
          return _mm512_castps512_ps256(o.Attr<1>(t, a, bias...));
        },
        flat, &c0, &c1);
    WriteGroupPair(p, pk, i, n, z, zold, live, c0, c1, bits & 15, bits > 15);
  }
}
GS_AVX512_END
#endif

// A triangle whose box is small, written four pixels at a time packed across rows: its
// covered pixels listed first, with their frame and Z addressing, then tested, coloured and
// written a group at a time; a group whose pixels all fail the depth test is not coloured.
// Where DepthFirst allows, all are depth-tested first and only those that pass are grouped.
template <int kTex, u32 kTfx>
[[gnu::noinline]] void PackedTriangle(Pipe& p, const TriSetup& t) {
  __m128i flat01, flat23;
  const bool flat = FlatColours(p, t, &flat01, &flat23);
  static PackedPixels pk;
  const bool has_z = p.zkind != kNoZ;
  u32 n = 0;
  const PackedColumns& columns = Columns();
  const u32 *const fcol = columns.frame.at + t.px0, *const flines = columns.frame.line;
  const u32 fbase = p.pk_fbase, fpages = p.pk_fpages;
  const U32x8 step = U32x8{0, 16, 32, 48, 64, 80, 96, 112}, mask8 = U32x8{} + p.pk_mask;
  const U32x8 zflip = U32x8{} + p.pk_zflip, zmove = U32x8{} + p.pk_zmove;
  // The rows drawn: all, or under SCANMSK every other one from the first of the drawn parity.
  const s32 ystep = s32(1 + p.scan_skip);
  s32 py = t.py0 + s32((u32(t.py0) ^ p.scan_parity) & p.scan_skip);
  // Offsets from the first vertex of the box's first 24 columns and of row py.
  const U32x8 ox0 = step + u32(t.px0 * 16 - t.vx0), oy_step = U32x8{} + p.pk_oy_step;
  alignas(32) u32 ox24[24];
  Store8(ox24, ox0);
  Store8(ox24 + 8, ox0 + 128);
  Store8(ox24 + 16, ox0 + 256);
  U32x8 oy = U32x8{} + u32(py * 16 - t.vy0);
  // The frame's start plus the offset of py's row of pages, in every lane of *pages (hidden
  // from the optimiser in the AVX2 copy, so that a row's line part is broadcast from memory and
  // added to it, not added as a scalar and then broadcast).
  const auto page_row = [&](s32 py, U32x8* pages) {
    *pages = U32x8{} + (fbase + (u32(py) >> 5) * fpages);
#ifdef GS_FAST_AVX2
    asm("" : "+x"(*pages));
#endif
  };
  // Lists the `len` pixels of row py, on the row of pages whose page_row is `pages`, from box
  // column `first` on, eight at a time: in kSteps steps (1 or 2) where the box is at most
  // 8 kSteps columns wide, else as many as `len` needs. A pixel's byte is its line's part plus
  // its column's (ColumnBytes).
  const auto list = [&]<u32 kSteps>(std::integral_constant<u32, kSteps>, const U32x8& pages, s32 py, u32 first,
                                    u32 len) {
    const U32x8 frow = (U32x8{} + flines[py]) + pages;
    // Lists eight pixels from the k-th on, their frame bytes also left in `fbyte`; put_z lists
    // their Z bytes.
    const auto put = [&](u32 k, const U32x8& ox, U32x8* fbyte) {
      const u32 at = n + k;
      U32x8 col;
      *fbyte = (Load8(fcol + first + k, &col) + frow) & mask8;
      Store8(pk.fbyte + at, *fbyte);
      Store8(reinterpret_cast<u32*>(pk.ox) + at, ox);
      Store8(reinterpret_cast<u32*>(pk.oy) + at, oy);
    };
    const auto put_z = [&](u32 k, const U32x8& fbyte, U32x8* zbyte) {
      *zbyte = ((fbyte ^ zflip) + zmove) & mask8;
      Store8(pk.zbyte + n + k, *zbyte);
    };
    U32x8 f0, f8;
    if constexpr (kSteps != 0) {
      U32x8 ox;
      Load8(ox24 + first, &ox);
      put(0, ox, &f0);
      if (kSteps == 2) put(8, ox + 128, &f8);
      Prefetch(f0[0], pk.fbyte, n, len);
      U32x8 z0, z8;
      put_z(0, f0, &z0);
      if (kSteps == 2) put_z(8, f8, &z8);
      Prefetch(z0[0], pk.zbyte, n, len);
    } else {
      U32x8 ox = ox0 + first * 16;
      for (u32 k = 0; k < len; k += 8, ox += 128) {
        put(k, ox, &f0);
        Prefetch(f0[0], pk.fbyte, n + k, std::min(len - k, 8u));
        U32x8 z0;
        put_z(k, f0, &z0);
        Prefetch(z0[0], pk.zbyte, n + k, std::min(len - k, 8u));
      }
    }
    n += len;
  };
  if (TriangleFitsLanes(t)) {
    const s32 w = t.px1 - t.px0 + 1;
    const u32 box = ~0u >> (32 - w);
    // EdgesAt's values, k0 + dx y - dy x in 12.4 units, of the first row's first eight columns.
    const U32x8 sx = step + u32(t.px0 * 16);
    const u32 sy = u32(py * 16);
    U32x8 row[3], down[3], right[3];  // row's first eight columns; steps to the next row and by eight columns
    for (u32 i = 0; i < 3; ++i) {
#ifdef GS_FAST_AVX2
      // On lanes of dx, dy and k0, each broadcast from memory: fewer moves than scalar products.
      const U32x8 dx = Spread8(u32(t.e[i].dx)), dy = Spread8(u32(t.e[i].dy));
      row[i] = Spread8(u32(t.e[i].k0)) + dx * sy - dy * sx;
      down[i] = dx * oy_step;
      right[i] = dy * u32(-128);
#else  // products of 32-bit lanes take several instructions without SSE4.1
      row[i] = (U32x8{} + (u32(t.e[i].k0) + u32(t.e[i].dx) * sy)) - sx * u32(t.e[i].dy);
      down[i] = U32x8{} + u32(t.e[i].dx * 16 * ystep);
      right[i] = U32x8{} - u32(t.e[i].dy * 128);
#endif
    }
    // A row's covered pixels are consecutive (the triangle is convex). Boxes at most 16
    // columns wide take their rows' coverage in kSteps (1 or 2) steps of eight columns, wider
    // ones in a loop of them.
    const auto rows = [&]<u32 kSteps>(std::integral_constant<u32, kSteps> steps) {
      // A row of pages at a time (rows 32 n to 32 n + 31).
      for (s32 end; py <= t.py1;) {
        U32x8 pages;
        page_row(py, &pages);
        for (end = std::min(t.py1, py | 31); py <= end; py += ystep, oy += oy_step) {
          u32 out = NegativeLanes(row[0] | row[1] | row[2]);
          if constexpr (kSteps == 2) {
            out |= NegativeLanes((row[0] + right[0]) | (row[1] + right[1]) | (row[2] + right[2])) << 8;
          } else if constexpr (kSteps == 0) {
            U32x8 e0 = row[0], e1 = row[1], e2 = row[2];
            for (s32 k = 8; k < w; k += 8) {
              e0 += right[0], e1 += right[1], e2 += right[2];
              out |= NegativeLanes(e0 | e1 | e2) << k;
            }
          }
          for (u32 i = 0; i < 3; ++i) row[i] += down[i];
          const u32 in = ~out & box;
          if (in) {
            list(steps, pages, py, u32(__builtin_ctz(in)), RunLength(in));
          }
        }
      }
    };
    if (w <= 8) rows(std::integral_constant<u32, 1>{});
    else if (w <= 16) rows(std::integral_constant<u32, 2>{});
    else rows(std::integral_constant<u32, 0>{});
  } else {
    for (; py <= t.py1; py += ystep, oy += oy_step) {
      s32 x0, x1;
      t.RowSpan(py, &x0, &x1);
      if (x0 > x1) continue;
      U32x8 pages;
      page_row(py, &pages);
      list(std::integral_constant<u32, 0>{}, pages, py, u32(x0 - t.px0), u32(x1 - x0 + 1));
    }
  }
  // The lanes past the last pixel are read (word 0) and coloured, then dropped.
  Store8(reinterpret_cast<u32*>(pk.ox) + n, U32x8{});
  Store8(reinterpret_cast<u32*>(pk.oy) + n, U32x8{});
  Store8(pk.fbyte + n, U32x8{});
  Store8(pk.zbyte + n, U32x8{});
  // Where sound, only the pixels that pass the depth test are coloured, four at a time.
  static PassedZ passed;
  const bool depth_first = DepthFirst(p, t, n);
#ifdef GS_FAST_AVX2
  // Depth-tested and coloured sixteen passing pixels at a time on AVX-512 (PassedPixels16).
  const bool sixteen = kTex == kLinearUv && depth_first && g_avx512 && p.group_kind != kGroupOther;
  if (depth_first && !sixteen) n = PassDepthFirst(p, t, pk, passed, n);
#else
  if (depth_first) n = PassDepthFirst(p, t, pk, passed, n);
#endif
  // Alpha constant over the triangle (both its gradients 0, as under a constant vertex alpha):
  // every lane's ((at0 + 0 oy) + 0 ox) + 1/4096 is at0 + 1/4096, taken once (a zero product
  // added to a nonzero at0 leaves it, and for an at0 of either zero the bias's sum is the same).
  const bool alpha_const = t.gx[4] == 0.0 && t.gy[4] == 0.0 && std::isfinite(t.at0[4]);
  const f32 alpha = f32(t.at0[4] + 1.0 / 4096);
#ifdef GS_FAST_AVX2
  if constexpr (kTex == kLinearUv) {
    if (sixteen)
      return PassedPixelsLinearUv16<kTfx>(p, t, pk, passed, n, flat, _mm256_set_m128i(flat23, flat01), alpha_const, alpha);
  }
  // Two groups at a time: where both have pixels left after their depth tests, they are
  // coloured together on eight lanes, then written together (WriteGroupPairZ) under the
  // common states, else one after the other. Eight consecutive listed pixels never share a
  // frame or Z word (PackedPixels; after a depth-first pass no two of the triangle's pixels do,
  // see DepthFirst), so the second group's Z words may be read and tested before the first
  // group is written.
  const __m256 alpha8 = _mm256_set1_ps(alpha);
  const __m256i flat0123 = _mm256_set_m128i(flat23, flat01);
  if (g_avx512) return PackedGroups512<kTex, kTfx>(p, t, pk, passed, n, depth_first, flat, flat0123, alpha_const, alpha);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (u32 i = 0; i < n; i += 8) {
    const LaneOffsets o0(pk, i), o1(pk, i + 4);
    const s32 left = s32(n - i);  // pixels from group 0 on
    __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane), z = _mm256_setzero_si256(), zold = z;
    bool any0 = true, any1 = left > 4;
    if (depth_first) {
      z = _mm256_load_si256(reinterpret_cast<const __m256i*>(passed.z + i));
      zold = _mm256_load_si256(reinterpret_cast<const __m256i*>(passed.zold + i));
    } else if (has_z && any1) {
      // Both groups' Z words (the lanes past the last pixel read word 0) and their depth tests
      // on eight lanes.
      zold = Gather32x8(pk.zbyte + i);
      const u32 bits = TestDepth8(p, o0.Attr(t, 0), o1.Attr(t, 0), zold, &z, &live);
      any0 = bits & 15, any1 = bits > 15;
    } else if (has_z) {  // the first group alone
      __m128d z01, z23;
      const __m128i zold0 = Gather32(pk.zbyte + i);
      __m128i z0, live0 = _mm256_castsi256_si128(live);
      o0.Attr(t, 0, &z01, &z23);
      any0 = TestDepth(p, z01, z23, zold0, &z0, &live0);
      zold = _mm256_zextsi128_si256(zold0), z = _mm256_zextsi128_si256(z0), live = _mm256_zextsi128_si256(live0);
    }
    if (!any0 && !any1) continue;
    __m256i c0 = flat0123, c1 = c0;
    // Attribute a of four pixels at `o`, alpha taken once where constant.
    const auto attr4 = [&](const LaneOffsets& o) {
      return [&](u32 a, auto... bias) {
        if (sizeof...(bias) && a == 4 && alpha_const) return _mm256_castps256_ps128(alpha8);
        return o.Attr4(t, a, bias...);
      };
    };
    if (any0 && any1) {
      ColourLanes8<kTex, kTfx>(
          p,
          [&](u32 a, auto... bias) {
            if (sizeof...(bias) && a == 4 && alpha_const) return alpha8;
            return _mm256_set_m128(o1.Attr4(t, a, bias...), o0.Attr4(t, a, bias...));
          },
          flat, &c0, &c1);
    } else if (any0) {
      ColourLanes<kTex, kTfx>(p, attr4(o0), flat, &c0);
    } else {
      ColourLanes<kTex, kTfx>(p, attr4(o1), flat, &c1);
    }
    WriteGroupPair(p, pk, i, n, z, zold, live, c0, c1, any0, any1);
  }
#else
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  for (u32 i = 0, count; i < n; i += count) {
    count = std::min(4u, n - i);
    const LaneOffsets o(pk, i);
    const u32 *fb = pk.fbyte + i, *zb = pk.zbyte + i;
    __m128i live = _mm_cmpgt_epi32(_mm_set1_epi32(s32(count)), lane);
    __m128i z = _mm_setzero_si128(), zold = z;
    if (depth_first) {
      z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(passed.z + i));
      zold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(passed.zold + i));
    } else if (has_z) {
      zold = Gather32(zb);
      __m128d z01, z23;
      o.Attr(t, 0, &z01, &z23);
      if (!TestDepth(p, z01, z23, zold, &z, &live)) continue;
    }
    Colours2 c{flat01, flat23};
    ColourLanes<kTex, kTfx>(
        p,
        [&](u32 a, auto... bias) {
          if (sizeof...(bias) && a == 4 && alpha_const) return _mm_set1_ps(alpha);
          return o.Attr4(t, a, bias...);
        },
        flat, &c);
    WriteGroup32(
        p, [&] { return Gather32(fb); }, [&](__m128i v) { Scatter32(zb, v, count); },
        [&](__m128i v) { Scatter32(fb, v, count); }, z, zold, live, c);
  }
#endif
}

// A triangle row by row, a span of each row at a time.
template <int kTex, u32 kTfx, bool kGroups>
[[gnu::noinline]] void SpanTriangle(Pipe& p, const TriSetup& t) {
  const Ctx& c = *p.c;
  f64 rb[kAttrs];
  __m128i flat01, flat23;
  const bool flat = FlatColours(p, t, &flat01, &flat23);
  const __m128i flat_pixels =
      _mm_or_si128(_mm_packus_epi16(flat01, flat23), _mm_set1_epi32(p.fba ? s32(0x80000000u) : 0));
  const bool alpha_varies = t.gx[4] != 0.0;
  if constexpr (kTex == kNoTex && !kGroups) {  // direct triangles are not written in groups
    if (p.direct && !p.fog && !flat)
      return alpha_varies ? GouraudTriangleDirect<true>(p, t) : GouraudTriangleDirect<false>(p, t);
  }
  const __m128d step = _mm_set1_pd(64.0);
  __m128d base[kAttrs], grad[kAttrs];
  for (u32 i = 0; i < kAttrs; ++i) grad[i] = _mm_set1_pd(t.gx[i]);
  // The groups' frame and Z row addressing, stepped from row to row.
  RowAddress frow(*p.fl, p.fbp, p.fbw, t.py0), zrow = frow;
  if (kGroups && p.zkind != kNoZ) zrow = RowAddress(*p.zl, p.zbp, p.fbw, t.py0);
  std::optional<Batch> batch;
  if constexpr (!kGroups) batch.emplace();
  for (s32 py = t.py0; py <= t.py1; ++py) {
    if (kGroups && py != t.py0) {
      NextRow(frow, *p.fl, p.fbp, p.fbw, py);
      if (p.zkind != kNoZ) NextRow(zrow, *p.zl, p.zbp, p.fbw, py);
    }
    if (RowMasked(c, py)) continue;
    s32 x0, x1;
    t.RowSpan(py, &x0, &x1);  // the row's run of covered pixels, no edge test per pixel
    if (x0 > x1) continue;
    t.RowBase(py, rb);
    if constexpr (kTex == kNoTex && !kGroups) {
      if (p.direct && !p.fog) {  // flat-shaded: Gouraud-shaded ones are GouraudTriangleDirect's
        FillSpanDirect(p, flat_pixels, py, x0, x1);
        continue;
      }
    }
    for (u32 i = 0; i < kAttrs; ++i) base[i] = _mm_set1_pd(rb[i]);
    if constexpr (kGroups) {
      if (x1 - x0 < 4 && (x0 & 3) + (x1 - x0) >= 4)
        StraddlingSpan<kTex, kTfx>(p, t, base, grad, flat, flat01, flat23, frow, zrow, x0, x1);
      else
        GroupSpan<kTex, kTfx>(p, t, base, grad, flat, flat01, flat23, frow, zrow, x0, x1);
      continue;
    }
    // Row addressing of the frame for direct stores and of Z for the early depth test, each
    // set up only where it is used (the batch's writer sets up its own).
    std::optional<RowAddress> drow, erow;
    if (p.direct) drow.emplace(*p.fl, p.fbp, p.fbw, py);
    if (p.early_z) erow.emplace(*p.zl, p.zbp, p.fbw, py);
    // Offsets of pixels px .. px + 3: whole numbers, so stepping them by 64 is exact.
    const f64 o0 = f64(s64(x0) * 16 - t.vx0);
    __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
    for (s32 px = x0; px <= x1; px += 4, o01 = _mm_add_pd(o01, step), o23 = _mm_add_pd(o23, step)) {
      const u32 n = u32(std::min(4, x1 - px + 1));
      alignas(16) u32 z[4] = {};
      if (p.zkind != kNoZ) {
        alignas(16) f64 zf[4];
        _mm_store_pd(zf, _mm_add_pd(base[0], _mm_mul_pd(grad[0], o01)));
        _mm_store_pd(zf + 2, _mm_add_pd(base[0], _mm_mul_pd(grad[0], o23)));
        for (u32 k = 0; k < 4; ++k) z[k] = FragZ(p, zf[k]);
        if (p.early_z && !AnyPassesDepth(p, *erow, px, z, n)) continue;
      }
      __m128i c01 = flat01, c23 = flat23;
      ColourGroup<kTex, kTfx>(p, base, grad, flat, o01, o23, &c01, &c23);
      if (p.direct) StoreDirect4(p, *drow, px, c01, c23, n);
      else batch->Add4(p, px, py, z, c01, c23, n);
    }
  }
  if constexpr (!kGroups) batch->Flush(p);
}

// A triangle by PackedTriangle or SpanTriangle, each a function of its own entered by a jump:
// the small triangles' path saves and restores only the registers it uses itself.
template <int kTex, u32 kTfx, bool kGroups>
void Triangle(Pipe& p, const TriSetup& t) {
  if constexpr (kGroups) {
    if (t.px1 - t.px0 < kPackWidth && (t.px1 - t.px0 + 1) * (t.py1 - t.py0 + 1) <= s32(PackedPixels::kMax))
      return PackedTriangle<kTex, kTfx>(p, t);
  }
  return SpanTriangle<kTex, kTfx, kGroups>(p, t);
}

// The colour of four pixels of a sprite row at offsets o01, o23 (12.4 units from the first
// vertex), from the sprite's colour in c01, c23: S and Q follow the column (SpriteSetup::TexAt
// and MakeFrag's conversion), T is the row's.
template <int kTex, u32 kTfx>
[[gnu::always_inline]] inline void ColourSprite4(const Pipe& p, const SpriteSetup& s, __m128d o01, __m128d o23,
                                                 __m128 t, __m128i fog, __m128i* c01, __m128i* c23) {
  if constexpr (kTex != kNoTex) {
    const __m128d s0 = _mm_set1_pd(s.a0[6]), sd = _mm_set1_pd(s.ddx[0]);
    const __m128d q0 = _mm_set1_pd(s.a0[8]), qd = _mm_set1_pd(s.ddx[2]);
    const __m128 ss = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(s0, _mm_mul_pd(sd, o01))),
                                    _mm_cvtpd_ps(_mm_add_pd(s0, _mm_mul_pd(sd, o23))));
    const __m128 q = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(q0, _mm_mul_pd(qd, o01))),
                                   _mm_cvtpd_ps(_mm_add_pd(q0, _mm_mul_pd(qd, o23))));
    Colour4<kTex, kTfx>(p, ss, t, q, fog, c01, c23);
  } else {
    Colour4<kTex, kTfx>(p, t, t, t, fog, c01, c23);
  }
}

// One row of a sprite from its first pixel: S and Q stepped from o01 and o23, T, colour, fog
// and Z the row's or the sprite's constants.
template <int kTex, u32 kTfx, bool kEarlyZ>
[[gnu::always_inline]] inline void SpriteRow(Pipe& p, const SpriteSetup& s, s32 py, __m128 t, __m128i col01,
                                             __m128i col23, __m128i fog, const u32* z, Batch& batch) {
  const RowAddress frow(*p.fl, p.fbp, p.fbw, py), zrow(*p.zl, p.zbp, p.fbw, py);
  const __m128d step = _mm_set1_pd(64.0);
  const f64 o0 = f64(s.px0 * 16 - s.vx0);
  __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
  for (s32 px = s.px0; px <= s.px1; px += 4, o01 = _mm_add_pd(o01, step), o23 = _mm_add_pd(o23, step)) {
    const u32 n = u32(std::min(4, s.px1 - px + 1));
    if (kEarlyZ && !AnyPassesDepth(p, zrow, px, z, n)) continue;
    __m128i c01 = col01, c23 = col23;
    ColourSprite4<kTex, kTfx>(p, s, o01, o23, t, fog, &c01, &c23);
    if (p.direct) StoreDirect4(p, frow, px, c01, c23, n);
    else batch.Add4(p, px, py, z, c01, c23, n);
  }
}

// The texel columns of a UV sprite with nearest sampling: S follows x alone, so every row of
// the sprite reads the same columns, worked out once per sprite for pixels first .. last as
// SpriteRow and Sample4 work them out per pixel (TexAt, MakeFrag's conversion,
// SaturateCoord, Floor, wrap). `run` marks the groups of four from `first` whose columns are
// consecutive, so that one load fetches their texels (a sprite at its texture's scale has
// little else).
struct SpriteColumns {
  static constexpr u32 kMax = 2048 + 4;  // pixels of a row, from a multiple of 4
  s32 first;
  alignas(32) s32 col[kMax];
  s32 run[kMax / 4];  // column of the group's first pixel when the four are consecutive, else -1

  void SetUp(const Pipe& p, const SpriteSetup& s, s32 from, s32 last) {
    first = from;
    const __m128d step = _mm_set1_pd(64.0), s0 = _mm_set1_pd(s.a0[6]), sd = _mm_set1_pd(s.ddx[0]);
    const f64 o0 = f64(from * 16 - s.vx0);
    __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
    const __m128i ramp = _mm_setr_epi32(0, 1, 2, 3);
    for (s32 px = from, g = 0; px <= last; px += 4, ++g, o01 = _mm_add_pd(o01, step), o23 = _mm_add_pd(o23, step)) {
      const __m128 u = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(s0, _mm_mul_pd(sd, o01))),
                                     _mm_cvtpd_ps(_mm_add_pd(s0, _mm_mul_pd(sd, o23))));
      const __m128i c = Wrap4(Floor4(SaturateCoord4(u)), p.u_clamp, p.u_lo, p.u_hi);
      _mm_store_si128(reinterpret_cast<__m128i*>(col + 4 * g), c);
      const s32 c0 = _mm_cvtsi128_si32(c);
      run[g] = _mm_movemask_epi8(_mm_cmpeq_epi32(c, _mm_add_epi32(_mm_set1_epi32(c0), ramp))) == 0xffff ? c0 : -1;
    }
  }
  // Groups of eight from `first` (a multiple of 8, columns worked out through the last group's
  // end): window[j] is the first of eight texels of a row holding the group's columns (w the
  // row's texels), -1 when they lie further apart (or w < 8); consecutive[j] when they are
  // the window's eight in order; order holds each column's place in its window.
  s32 window[kMax / 8];
  bool consecutive[kMax / 8];
  alignas(32) s32 order[kMax];
  void SetUpWindows(s32 last, s32 w) {
    for (s32 j = 0; 8 * j <= last - first; ++j) {
      const s32* c = col + 8 * j;
      s32 lo = c[0], hi = c[0];
      bool ordered = true;
      for (u32 k = 1; k < 8; ++k) {
        lo = std::min(lo, c[k]), hi = std::max(hi, c[k]);
        ordered &= c[k] == c[0] + s32(k);
      }
      window[j] = hi - lo <= 7 && w >= 8 ? std::min(lo, w - 8) : -1;
      consecutive[j] = ordered && window[j] == c[0];
      for (u32 k = 0; k < 8; ++k) order[8 * j + k] = c[k] - window[j];
    }
  }
  // The texels of the group of four pixels from px on the texel row `texels`.
  [[gnu::always_inline]] __m128i Texels(const u32* texels, s32 px) const {
    const s32 g = (px - first) >> 2, c0 = run[g];
    if (c0 >= 0) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + c0));
    const s32* c = col + 4 * g;
    return _mm_setr_epi32(s32(texels[c[0]]), s32(texels[c[1]]), s32(texels[c[2]]), s32(texels[c[3]]));
  }
};

// The texel row of sprite row py, T taken as SpriteRow and Sample4 take it.
inline const u32* SpriteTexelRow(const Pipe& p, const SpriteSetup& s, s32 py) {
  const s32 v = Floor(SaturateCoord(f32(s.a0[7] + s.ddy[1] * (py * 16 - s.vy0))));
  const s32 vw = p.v_clamp ? std::min(std::max(v, p.v_lo), p.v_hi) : (v & p.v_lo) | p.v_hi;
  return p.tex->texels + (u32(vw) << p.tex_wshift);
}

// How a UV sprite colours its texels. With `copy` the texture function leaves each
// texel as it is but for its alpha (DECAL; or MODULATE by 128, which (128 t) >> 7 leaves
// alone) and there is no fog: the pixel is the texel with its alpha replaced when TCC is
// off, and FBA applied, as the direct store packs it.
struct SpriteColour {
  bool copy;
  __m128i keep, add;  // pixel = (texel & keep) | add
};
template <u32 kTfx>
SpriteColour SpriteColourOf(const Pipe& p, const Frag& fr) {
  const s32 r = Clamp255(s32(fr.r)), g = Clamp255(s32(fr.g)), b = Clamp255(s32(fr.b)), a = Clamp255(s32(fr.a));
  SpriteColour u{};
  u.copy = !p.fog && (kTfx == kDecal || (kTfx == kModulate && r == 128 && g == 128 && b == 128 && (!p.tcc || a == 128)));
  u.keep = _mm_set1_epi32(p.tcc ? -1 : 0x00ffffff);
  u.add = _mm_set1_epi32(s32((p.tcc ? 0u : u32(a) << 24) | (p.fba ? 0x80000000u : 0u)));
  return u;
}

// Colour4's texture function and fog on four loaded texels, from the sprite's colour.
template <u32 kTfx>
[[gnu::always_inline]] inline void ColourTexels4(const Pipe& p, __m128i tx, __m128i col01, __m128i col23, __m128i fog,
                                                 __m128i* c01, __m128i* c23) {
  const __m128i zero = _mm_setzero_si128();
  *c01 = TextureFunction2<kTfx>(p.tcc, col01, _mm_unpacklo_epi8(tx, zero));
  *c23 = TextureFunction2<kTfx>(p.tcc, col23, _mm_unpackhi_epi8(tx, zero));
  if (p.fog) {
    *c01 = Fog2(p, *c01, PerChannel(fog, false));
    *c23 = Fog2(p, *c23, PerChannel(fog, true));
  }
}

// A sprite written four pixels at a time (p.groups), its Z `zv` throughout: each row's groups
// from px0's multiple of 4, the lanes outside the sprite coloured and dropped, a group whose
// pixels all fail the depth test (read just before, so no early test is needed) not
// coloured; the frame and Z row addressing stepped from row to row. With `cols` (a nearest
// UV sprite of several rows, its columns worked out from px0's multiple of 4) the texels are
// read by column as SpriteRowUv reads them.
template <int kTex, u32 kTfx>
[[gnu::noinline]] void SpriteGroups(Pipe& p, const SpriteSetup& s, const SpriteColumns* cols, __m128i col01, __m128i col23,
                  __m128i fog, u32 zv) {
  const s32 xa = s.px0 & ~3;
  const __m128d step = _mm_set1_pd(64.0);
  const f64 o0 = f64(xa * 16 - s.vx0);
  const __m128i lo = _mm_set1_epi32(s.px0), hi = _mm_set1_epi32(s.px1), z = _mm_set1_epi32(s32(zv));
  RowAddress frow(*p.fl, p.fbp, p.fbw, s.py0), zrow = frow;
  if (p.zkind != kNoZ) zrow = RowAddress(*p.zl, p.zbp, p.fbw, s.py0);
  if constexpr (kTex == kNoTex) {  // one colour over the whole box
    const __m128 none = _mm_setzero_ps();
    Colour4<kTex, kTfx>(p, none, none, none, fog, &col01, &col23);
  }
  for (s32 py = s.py0; py <= s.py1; ++py) {
    if (py != s.py0) {
      NextRow(frow, *p.fl, p.fbp, p.fbw, py);
      if (p.zkind != kNoZ) NextRow(zrow, *p.zl, p.zbp, p.fbw, py);
    }
    if (RowMasked(*p.c, py)) continue;
    const __m128 t = _mm_set1_ps(f32(s.a0[7] + s.ddy[1] * (py * 16 - s.vy0)));
    const u32* texels = nullptr;
    if constexpr (kTex == kNearestUv) {
      if (cols) texels = SpriteTexelRow(p, s, py);
    }
    __m128d o01 = _mm_setr_pd(o0, o0 + 16), o23 = _mm_setr_pd(o0 + 32, o0 + 48);
    __m128i ramp = _mm_add_epi32(_mm_set1_epi32(xa), _mm_setr_epi32(0, 1, 2, 3));
    for (s32 px = xa; px <= s.px1; px += 4, o01 = _mm_add_pd(o01, step), o23 = _mm_add_pd(o23, step),
             ramp = _mm_add_epi32(ramp, _mm_set1_epi32(4))) {
      __m128i live =
          _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(lo, ramp), _mm_cmpgt_epi32(ramp, hi)), _mm_set1_epi32(-1));
      u8* const f = g_mem + GroupByte32(frow, px);
      u8* zp = nullptr;
      __m128i zold = _mm_setzero_si128();
      if (p.zkind != kNoZ) {
        zp = g_mem + GroupByte32(zrow, px);
        zold = LoadGroup32(zp);
        if (p.ztst != kZAlways) {
          live = _mm_and_si128(live, DepthPass4(p, z, zold));
          if (!_mm_movemask_epi8(live)) continue;
        }
      }
      __m128i c01 = col01, c23 = col23;
      if (kTex == kNearestUv && texels) ColourTexels4<kTfx>(p, cols->Texels(texels, px), col01, col23, fog, &c01, &c23);
      else if (kTex != kNoTex) ColourSprite4<kTex, kTfx>(p, s, o01, o23, t, fog, &c01, &c23);
      WriteGroup32(
          p, [&] { return LoadGroup32(f); }, [&](__m128i v) { StoreGroup32(zp, v); },
          [&](__m128i v) { StoreGroup32(f, v); }, z, zold, live, c01, c23);
    }
  }
}

// One row of a UV sprite into the batch, four pixels at a time from the span's first pixel.
template <u32 kTfx, bool kEarlyZ>
void SpriteRowUv(Pipe& p, const SpriteSetup& s, s32 py, const SpriteColumns& cols, __m128i col01, __m128i col23,
                 __m128i fog, const u32* z, Batch& batch) {
  const u32* texels = SpriteTexelRow(p, s, py);
  const RowAddress zrow(*p.zl, p.zbp, p.fbw, py);
  const s32 x1 = s.px1;
  for (s32 px = cols.first; px <= x1; px += 4) {
    const u32 n = u32(std::min(4, x1 - px + 1));
    if (kEarlyZ && !AnyPassesDepth(p, zrow, px, z, n)) continue;
    __m128i c01, c23;
    ColourTexels4<kTfx>(p, cols.Texels(texels, px), col01, col23, fog, &c01, &c23);
    batch.Add4(p, px, py, z, c01, c23, n);
  }
}

// An untextured sprite whose every pixel leaves a constant word, or a constant masked word,
// in its frame and Z words (Z-only, alpha-only and full clears, plain fills): frame words
// become (old & fkeep) | fset and Z words (old & zkeep) | zset.
struct SpriteFill {
  bool frame = false, z = false;  // frame or Z words changed
  bool count = false;             // pixels counted as written (they reach the frame write)
  bool date = false;              // only pixels whose frame word's bit 31 is datm
  u32 datm = 0;
  u32 fkeep = ~0u, fset = 0, zkeep = ~0u, zset = 0;
};

// The fill of an untextured sprite of pixel colour `value` (packed, before FBA) and Z `zv`, as
// Write works it out for every pixel; false when the pixels' results are not constant: a
// 16-bit frame or Z buffer, a depth test that can fail, a blend.
bool SpriteFillOf(const Pipe& p, u32 value, u32 zv, SpriteFill* f) {
  const u32 fpsm = p.c->fpsm;
  if ((fpsm != PSMCT32 && fpsm != PSMCT24) || p.zkind == kZ16) return false;
  if (p.zkind != kNoZ && p.ztst != kZAlways) return false;
  const s32 a = s32(value >> 24);
  if (p.blend && !(p.pabe && a < 0x80)) return false;
  bool fb_write = true, z_write = p.zkind != kNoZ && p.zwrite, rgb_only = false;
  if (p.ate && !AlphaPass(p.atst, a, p.aref)) {
    switch (p.afail) {
      case kKeep: fb_write = z_write = false; break;
      case kFbOnly: z_write = false; break;
      case kZbOnly: fb_write = false; break;
      default: z_write = false; rgb_only = true; break;
    }
  }
  // A 24-bit frame keeps the top byte of its words, as a Z24 buffer does.
  f->fkeep = p.fbmsk | (rgb_only || fpsm == PSMCT24 ? 0xff000000u : 0u);
  f->fset = (value | (p.fba ? 0x80000000u : 0u)) & ~f->fkeep;
  f->zkeep = p.zkind == kZ24 ? 0xff000000u : 0u;
  f->zset = zv & ~f->zkeep;
  f->frame = fb_write && f->fkeep != ~0u;
  f->z = z_write;
  f->count = fb_write;
  f->date = p.date && (fb_write || z_write);
  f->datm = p.datm;
  return true;
}

// A 32-bit column, the two lines of a block row (64 bytes, 16 words): word w holds pixel
// ((w >> 2) << 1) | (w & 1) of the line (w >> 1) & 1 (the even row's, then the odd row's).
// It is filled in parts of 32 bytes (the AVX2 copy) or 16.
#define GS_FILL_OPS(V, P, W)                                                                              \
  using FillPart = V;                                                                                    \
  constexpr u32 kFillParts = 64 / sizeof(V);                                                             \
  inline FillPart FillLoad(const u8* at) { return P##_load_si##W(reinterpret_cast<const V*>(at)); }      \
  inline void FillStore(u8* at, FillPart v) { P##_store_si##W(reinterpret_cast<V*>(at), v); }            \
  inline FillPart FillSplat(u32 w) { return P##_set1_epi32(s32(w)); }                                    \
  inline FillPart FillAnd(FillPart a, FillPart b) { return P##_and_si##W(a, b); }                        \
  inline FillPart FillOr(FillPart a, FillPart b) { return P##_or_si##W(a, b); }                          \
  inline FillPart FillAndNot(FillPart a, FillPart b) { return P##_andnot_si##W(a, b); } /* ~a & b */     \
  inline FillPart FillGt(FillPart a, FillPart b) { return P##_cmpgt_epi32(a, b); }                       \
  inline FillPart FillEq(FillPart a, FillPart b) { return P##_cmpeq_epi32(a, b); }                       \
  inline FillPart FillSrai31(FillPart a) { return P##_srai_epi32(a, 31); }                               \
  inline u32 FillCount(FillPart m) { return u32(__builtin_popcount(P##_movemask_ps(P##_castsi##W##_ps(m)))); }
// The pixel of each word of part i, and the odd line's words.
#ifdef GS_FAST_AVX2
GS_FILL_OPS(__m256i, _mm256, 256)
inline FillPart FillPixels(u32 i) {
  return i == 0 ? _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3) : _mm256_setr_epi32(4, 5, 4, 5, 6, 7, 6, 7);
}
inline FillPart FillOddLine() { return _mm256_setr_epi32(0, 0, -1, -1, 0, 0, -1, -1); }
#else
GS_FILL_OPS(__m128i, _mm, 128)
inline FillPart FillPixels(u32 i) { return _mm_add_epi32(_mm_setr_epi32(0, 1, 0, 1), _mm_set1_epi32(s32(2 * i))); }
inline FillPart FillOddLine() { return _mm_setr_epi32(0, 0, -1, -1); }
#endif
#undef GS_FILL_OPS
constexpr u32 kColumnBytes = 64;

// The words of a column that hold pixels first..last (0..7) of the lines `lines` (bit 0 the
// even line, bit 1 the odd one).
struct ColumnMask {
  FillPart in[kFillParts];
  ColumnMask(u32 lines, s32 first, s32 last) {
    const FillPart ones = FillSplat(~0u), odd = FillOddLine();
    const FillPart line = lines == 3 ? ones : lines == 2 ? odd : FillAndNot(odd, ones);
    const FillPart lo = FillSplat(u32(first - 1)), hi = FillSplat(u32(last + 1));
    for (u32 i = 0; i < kFillParts; ++i) {
      const FillPart px = FillPixels(i);
      in[i] = FillAnd(line, FillAnd(FillGt(px, lo), FillGt(hi, px)));
    }
  }
};

// Words under `m` of the column at `col` become (old & keep) | set.
[[gnu::always_inline]] inline void FillColumn(u8* col, const FillPart* m, u32 keep, u32 set) {
  const FillPart k = FillSplat(keep), s = FillSplat(set);
  for (u32 i = 0; i < kFillParts; ++i) {
    u8* at = col + i * (kColumnBytes / kFillParts);
    FillStore(at, FillOr(FillAnd(FillLoad(at), FillOr(k, FillAndNot(m[i], FillSplat(~0u)))), FillAnd(s, m[i])));
  }
}

// Pixels x0..x1 of a row of blocks (eight rows from a multiple of 8, whose columns c = 0..3
// hold rows 2c and 2c + 1): the lines lines[c] of each column, `frow` and `zrow` the row
// addressing of any of its rows (a block is 256 bytes, its columns in order), block by
// block. The order of the pixels within a row of blocks cannot show: no two of them share a
// frame word or a Z word (they lie in one row of pages, at distinct offsets of their blocks
// or in distinct blocks), and none's Z word is another's frame word (Z pages number their blocks from the
// other end, which puts the frame block holding a pixel's Z word two block rows away). Rows
// of blocks go in order, as the reference's rows do. With the destination alpha test a
// column's frame words are read before it is written; returns the pixels counted then.
template <bool kDate>
u32 FillBlockRow(const SpriteFill& f, const RowAddress& frow, const RowAddress& zrow, const u32* lines, s32 x0,
                 s32 x1) {
  constexpr u32 kPart = kColumnBytes / kFillParts;
  const ColumnMask whole[4] = {ColumnMask(lines[0], 0, 7), ColumnMask(lines[1], 0, 7), ColumnMask(lines[2], 0, 7),
                               ColumnMask(lines[3], 0, 7)};
  const FillPart fset = FillSplat(f.fset), want = FillSplat(f.datm ? ~0u : 0u);
  u32 counted = 0;
  for (s32 px = x0 & ~7; px <= x1; px += 8) {
    const bool full = px >= x0 && px + 7 <= x1;
    u8* const fblock = g_mem + ((frow.At(px) * 4) & ~(4 * kColumnBytes - 1));
    u8* const zblock = f.z ? g_mem + ((zrow.At(px) * 4) & ~(4 * kColumnBytes - 1)) : nullptr;
    for (u32 c = 0; c < 4; ++c) {
      if (!lines[c]) continue;
      FillPart m[kFillParts];
      if (full) {
        for (u32 i = 0; i < kFillParts; ++i) m[i] = whole[c].in[i];
      } else {
        const ColumnMask part(lines[c], std::max(x0 - px, 0), std::min(x1 - px, 7));
        for (u32 i = 0; i < kFillParts; ++i) m[i] = part.in[i];
      }
      u8* const fcol = fblock + c * kColumnBytes;
      if constexpr (kDate) {
        for (u32 i = 0; i < kFillParts; ++i) {
          m[i] = FillAnd(m[i], FillEq(FillSrai31(FillLoad(fcol + i * kPart)), want));
          if (f.count) counted += FillCount(m[i]);
        }
      }
      if (f.z) FillColumn(zblock + c * kColumnBytes, m, f.zkeep, f.zset);
      if (!f.frame) continue;
      if (!kDate && full && lines[c] == 3 && f.fkeep == 0) {
        for (u32 i = 0; i < kFillParts; ++i) FillStore(fcol + i * kPart, fset);
      } else {
        FillColumn(fcol, m, f.fkeep, f.fset);
      }
    }
  }
  return counted;
}

// Draws a sprite that is a fill, a row of blocks at a time.
void DrawSpriteFill(Pipe& p, const SpriteSetup& s, const SpriteFill& f) {
  const Ctx& c = *p.c;
  const u32 width = u32(s.px1 - s.px0 + 1);
  const bool touched = f.frame || f.z || (f.count && f.date);
  for (s32 py = s.py0; py <= s.py1;) {
    const s32 last = std::min(py | 7, s.py1);  // the sprite's rows of py's row of blocks
    u32 lines[4] = {}, drawn = 0;
    for (s32 y = py; y <= last; ++y) {
      if (RowMasked(c, y)) continue;
      lines[(y & 7) >> 1] |= 1u << (y & 1);
      ++drawn;
    }
    if (drawn && touched) {
      const RowAddress frow(*p.fl, p.fbp, p.fbw, py);
      const RowAddress zrow = f.z ? RowAddress(*p.zl, p.zbp, p.fbw, py) : frow;
      if (f.date) {
        p.written += FillBlockRow<true>(f, frow, zrow, lines, s.px0, s.px1);
        drawn = 0;
      } else {
        FillBlockRow<false>(f, frow, zrow, lines, s.px0, s.px1);
      }
    }
    if (f.count) p.written += width * drawn;
    py = last + 1;
  }
}

// A nearest UV sprite of several rows stored straight into its 32-bit frame (p.direct), a row
// of blocks at a time in FillBlockRow's order (no two of its pixels share a frame word): each
// column of a block, the interleaved pixel pairs of lines 2c and 2c + 1, is stored whole from
// the two lines' texels where the sprite covers its eight pixels on both, else merged under
// its ColumnMask; column by column, each along the row of blocks. `cols` run from px0's
// multiple of 8 through px1's group of eight, with their windows; a line's texels of a group
// whose columns lie in a window of eight (the sprite at its texture's scale or less, or
// mirrored) are one load of the window (two without AVX2), permuted unless consecutive. With
// kCopy the texels are stored as SpriteColour keeps them (with kAsIs all of them: TCC on, no
// FBA), else coloured as ColourTexels4 colours them and packed with FBA.
template <u32 kTfx, bool kCopy, bool kAsIs = false>
[[gnu::noinline]] void SpriteBlocksUv(Pipe& p, const SpriteSetup& s, const SpriteColumns& cols, const SpriteColour& uc,
                                      __m128i col01, __m128i col23, __m128i fog) {
  const s32 x0 = s.px0, x1 = s.px1, xa = cols.first;
  const __m128i fba = _mm_set1_epi32(p.fba ? s32(0x80000000u) : 0);
  const auto colour = [&](__m128i tx) {
    if constexpr (kAsIs) {
      return tx;
    } else if constexpr (kCopy) {
      return _mm_or_si128(_mm_and_si128(tx, uc.keep), uc.add);
    } else {
      __m128i c01, c23;
      ColourTexels4<kTfx>(p, tx, col01, col23, fog, &c01, &c23);
      return _mm_or_si128(_mm_packus_epi16(c01, c23), fba);
    }
  };
  // The words of a column (FillPart order) of group j from the texel rows ta and tb.
  const auto column = [&](s32 j, const u32* ta, const u32* tb, FillPart* v) {
    const s32 base = cols.window[j];
#ifdef GS_FAST_AVX2
    const auto texels8 = [&](const u32* row) {
      if (cols.consecutive[j]) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base));
      if (base >= 0)
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base)),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(cols.order + 8 * j)));
      return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row),
                                    _mm256_load_si256(reinterpret_cast<const __m256i*>(cols.col + 8 * j)), 4);
    };
    __m256i a = texels8(ta), b = texels8(tb);
    if constexpr (kCopy && !kAsIs) {
      const __m256i keep = _mm256_broadcastsi128_si256(uc.keep), add = _mm256_broadcastsi128_si256(uc.add);
      a = _mm256_or_si256(_mm256_and_si256(a, keep), add);
      b = _mm256_or_si256(_mm256_and_si256(b, keep), add);
    } else if constexpr (!kCopy) {
      a = _mm256_set_m128i(colour(_mm256_extracti128_si256(a, 1)), colour(_mm256_castsi256_si128(a)));
      b = _mm256_set_m128i(colour(_mm256_extracti128_si256(b, 1)), colour(_mm256_castsi256_si128(b)));
    }
    const __m256i lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
    v[0] = _mm256_permute2x128_si256(lo, hi, 0x20);
    v[1] = _mm256_permute2x128_si256(lo, hi, 0x31);
#else
    const s32 px = xa + 8 * j;
    __m128i a0, a1, b0, b1;
    if (cols.consecutive[j]) {
      a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ta + base));
      a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ta + base + 4));
      b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + base));
      b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tb + base + 4));
    } else {
      a0 = cols.Texels(ta, px), a1 = cols.Texels(ta, px + 4), b0 = cols.Texels(tb, px), b1 = cols.Texels(tb, px + 4);
    }
    a0 = colour(a0), a1 = colour(a1), b0 = colour(b0), b1 = colour(b1);
    v[0] = _mm_unpacklo_epi64(a0, b0), v[1] = _mm_unpackhi_epi64(a0, b0);
    v[2] = _mm_unpacklo_epi64(a1, b1), v[3] = _mm_unpackhi_epi64(a1, b1);
#endif
  };
  constexpr u32 kPart = kColumnBytes / kFillParts;
  const auto merge = [&](u8* col, const ColumnMask& m, const FillPart* v) {
    for (u32 i = 0; i < kFillParts; ++i) {
      u8* const to = col + i * kPart;
      FillStore(to, FillOr(FillAnd(m.in[i], v[i]), FillAndNot(m.in[i], FillLoad(to))));
    }
  };
  // Groups 0 .. jn - 1; those from jlo to jhi are whole, the first and last may not be.
  const s32 jn = ((x1 - xa) >> 3) + 1;
  const auto whole = [&](s32 j) { return xa + 8 * j >= x0 && xa + 8 * j + 7 <= x1; };
  const s32 jlo = whole(0) ? 0 : 1, jhi = whole(jn - 1) ? jn - 1 : jn - 2;
  const ColumnMask first_mask(3, x0 - xa, std::min(x1 - xa, 7)), last_mask(3, std::max(x0 - (x1 & ~7), 0), x1 & 7);
  u32 drawn = 0;
  u8* blocks[SpriteColumns::kMax / 8];
  for (s32 py = s.py0; py <= s.py1;) {
    const s32 last = std::min(py | 7, s.py1);  // the sprite's rows of py's row of blocks
    u32 lines[4] = {};
    const u32* texels[8] = {};
    for (s32 y = py; y <= last; ++y) {
      if (RowMasked(*p.c, y)) continue;
      lines[(y & 7) >> 1] |= 1u << (y & 1);
      texels[y & 7] = SpriteTexelRow(p, s, y);
      ++drawn;
    }
    const RowAddress frow(*p.fl, p.fbp, p.fbw, py);
    for (s32 j = 0; j < jn; ++j) blocks[j] = g_mem + ((frow.At(xa + 8 * j) * 4) & ~(4 * kColumnBytes - 1));
    for (u32 c = 0; c < 4; ++c) {
      if (!lines[c]) continue;
      // A line not drawn reads the texels of its column's other line; its words are not stored.
      const u32* const ta = texels[2 * c] ? texels[2 * c] : texels[2 * c + 1];
      const u32* const tb = texels[2 * c + 1] ? texels[2 * c + 1] : texels[2 * c];
      const u32 off = c * kColumnBytes;
      FillPart v[kFillParts];
      if (lines[c] != 3) {
        for (s32 j = 0; j < jn; ++j) {
          const s32 px = xa + 8 * j;
          column(j, ta, tb, v);
          merge(blocks[j] + off, ColumnMask(lines[c], std::max(x0 - px, 0), std::min(x1 - px, 7)), v);
        }
        continue;
      }
      for (s32 j = jlo; j <= jhi; ++j) {
        column(j, ta, tb, v);
        for (u32 i = 0; i < kFillParts; ++i) FillStore(blocks[j] + off + i * kPart, v[i]);
      }
      if (jlo) {
        column(0, ta, tb, v);
        merge(blocks[0] + off, first_mask, v);
      }
      if (jhi < jn - 1 && jn > 1) {
        column(jn - 1, ta, tb, v);
        merge(blocks[jn - 1] + off, last_mask, v);
      }
    }
    py = last + 1;
  }
  p.written += u64(x1 - x0 + 1) * drawn;
}

template <int kTex, u32 kTfx>
void Sprite(Pipe& p, const SpriteSetup& s) {
  f64 a[kAttrs] = {};
  for (u32 i = 0; i < 6; ++i) a[i] = s.a1[i];
  const Frag fr = MakeFrag(a);  // colour, Z and fog are the last vertex's
  __m128i col01, col23;
  Interleave(_mm_set1_ps(fr.r), _mm_set1_ps(fr.g), _mm_set1_ps(fr.b), _mm_set1_ps(fr.a), &col01, &col23);
  const __m128i fog = ToClamped255(_mm_set1_ps(fr.f));
  const u32 zv = FragZ(p, fr.z);
  const u32 z[4] = {zv, zv, zv, zv};
  Batch batch;
  if constexpr (kTex == kNoTex) {  // one colour over the whole box
    __m128i c01 = col01, c23 = col23;
    Colour4<kTex, kTfx>(p, _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), fog, &c01, &c23);
    SpriteFill fill;
    if (SpriteFillOf(p, u32(_mm_cvtsi128_si32(_mm_packus_epi16(c01, c23))), zv, &fill)) return DrawSpriteFill(p, s, fill);
  }
  if constexpr (kTex == kNearestUv) {
    if (s.py1 > s.py0) {  // a single row gains nothing from the columns worked out first
      static SpriteColumns cols;
      if (p.direct) {
        cols.SetUp(p, s, s.px0 & ~7, s.px1 | 7);
        cols.SetUpWindows(s.px1 | 7, s32(1u << p.tex_wshift));
        const SpriteColour uc = SpriteColourOf<kTfx>(p, fr);
        if (uc.copy && p.tcc && !p.fba) return SpriteBlocksUv<kDecal, true, true>(p, s, cols, uc, col01, col23, fog);
        if (uc.copy) return SpriteBlocksUv<kDecal, true>(p, s, cols, uc, col01, col23, fog);
        return SpriteBlocksUv<kTfx, false>(p, s, cols, uc, col01, col23, fog);
      }
      cols.SetUp(p, s, p.groups ? s.px0 & ~3 : s.px0, s.px1);
      if (p.groups) return SpriteGroups<kTex, kTfx>(p, s, &cols, col01, col23, fog, zv);
      for (s32 py = s.py0; py <= s.py1; ++py) {
        if (RowMasked(*p.c, py)) continue;
        if (p.early_z) SpriteRowUv<kTfx, true>(p, s, py, cols, col01, col23, fog, z, batch);
        else SpriteRowUv<kTfx, false>(p, s, py, cols, col01, col23, fog, z, batch);
      }
      batch.Flush(p);
      return;
    }
  }
  if (p.groups) return SpriteGroups<kTex, kTfx>(p, s, nullptr, col01, col23, fog, zv);
  for (s32 py = s.py0; py <= s.py1; ++py) {
    if (RowMasked(*p.c, py)) continue;
    // SpriteSetup::TexAt and MakeFrag: T follows the row, S and Q the column.
    const __m128 t = _mm_set1_ps(f32(s.a0[7] + s.ddy[1] * (py * 16 - s.vy0)));
    if (p.early_z) SpriteRow<kTex, kTfx, true>(p, s, py, t, col01, col23, fog, z, batch);
    else SpriteRow<kTex, kTfx, false>(p, s, py, t, col01, col23, fog, z, batch);
  }
  batch.Flush(p);
}

using TriangleFn = void (*)(Pipe&, const TriSetup&);
using SpriteFn = void (*)(Pipe&, const SpriteSetup&);

// Colouring loops by writer (batched, or four pixels at once), texture mode and texture
// function (untextured ones ignore the latter).
template <int kTex, bool kGroups>
constexpr TriangleFn kTriangleTfx[4] = {&Triangle<kTex, kModulate, kGroups>, &Triangle<kTex, kDecal, kGroups>,
                                        &Triangle<kTex, kHighlight, kGroups>, &Triangle<kTex, kHighlight2, kGroups>};
template <bool kGroups>
constexpr TriangleFn kNoTexTriangle[4] = {&Triangle<kNoTex, kModulate, kGroups>, &Triangle<kNoTex, kModulate, kGroups>,
                                          &Triangle<kNoTex, kModulate, kGroups>, &Triangle<kNoTex, kModulate, kGroups>};
template <bool kGroups>
constexpr const TriangleFn* kTriangleTex[kTexModes] = {
    kNoTexTriangle<kGroups>,           kTriangleTfx<kNearestUv, kGroups>, kTriangleTfx<kNearestSt, kGroups>,
    kTriangleTfx<kLinearUv, kGroups>,  kTriangleTfx<kLinearSt, kGroups>,  kTriangleTfx<kSwitchUv, kGroups>,
    kTriangleTfx<kSwitchSt, kGroups>};
constexpr const TriangleFn* const* kTriangles[2] = {kTriangleTex<false>, kTriangleTex<true>};
template <int kTex>
constexpr SpriteFn kSpriteTfx[4] = {&Sprite<kTex, kModulate>, &Sprite<kTex, kDecal>, &Sprite<kTex, kHighlight>,
                                    &Sprite<kTex, kHighlight2>};
constexpr SpriteFn kNoTexSprite[4] = {&Sprite<kNoTex, kModulate>, &Sprite<kNoTex, kModulate>,
                                      &Sprite<kNoTex, kModulate>, &Sprite<kNoTex, kModulate>};
constexpr const SpriteFn* kSprites[kTexModes] = {kNoTexSprite, kSpriteTfx<kNearestUv>, kSpriteTfx<kNearestSt>,
                                                 kSpriteTfx<kLinearUv>, kSpriteTfx<kLinearSt>,
                                                 kSpriteTfx<kSwitchUv>, kSpriteTfx<kSwitchSt>};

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

// The level of detail with LCM 0 is K + -log2(|Q|) 2^L, and a pixel is magnified when it is
// 0 or below. The scaling by 2^L is exact and a sum rounds to 0 or below exactly when its
// exact value is, so that holds exactly when log2(|Q|) >= K / 2^L (exact too); log2 being
// non-decreasing, the magnified pixels are those with |Q| at or above the least positive
// float whose log2 reaches K / 2^L (+inf when none does). Found by bisection on the bits
// of positive floats, which order as the floats do; the last answer is kept, as a run of
// primitives shares one state.
f32 MagnifyingQ(f32 k, u32 l) {
  thread_local f32 last_k = __builtin_nanf(""), last_q;
  thread_local u32 last_l = 0;
  if (k == last_k && l == last_l) return last_q;
  const f32 want = k / f32(1u << l);
  auto at = [](u32 bits) {
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  u32 lo = 1, hi = 0x7f800000u;  // the least denormal; +inf, standing for none
  while (lo < hi) {
    u32 mid = lo + (hi - lo) / 2;
    if (std::log2(at(mid)) >= want) hi = mid;
    else lo = mid + 1;
  }
  last_k = k;
  last_l = l;
  last_q = at(lo);
  return last_q;
}

// Texture mode of level-0 sampling, or -1 when the primitive may sample other levels.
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
    if (!single) return -1;
    if (mag_linear != min_linear) return c.attr.FST() ? kSwitchUv : kSwitchSt;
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
// the reference rasteriser must draw. What depends on the primitive's box and on local
// memory (the cached texture and the early depth test) is left to BindTexture and SetUpEarlyZ.
bool SetUpPipe(const Ctx& c, Pipe* p, int* tex_mode) {
  const int frame_kind = FrameKindOf(c.fpsm);
  if (frame_kind < 0) return false;
  p->c = &c;
  p->fbp = c.frame.FBP() * 32;
  p->fbw = c.frame.FBW();
  p->fl = c.fl;
  p->zbp = c.zbuf.ZBP() * 32;
  p->zl = c.zl;
  p->pk_fbase = p->fbp * c.fl->block_units * 4;
  p->pk_fpages = p->fbw * c.fl->page_units * 4;
  p->pk_mask = c.fl->unit_mask << 2;
  p->scan_skip = c.scanmsk >= 2 ? 1 : 0;
  p->scan_parity = c.scanmsk ^ 1;
  p->pk_oy_step = 16u << p->scan_skip;
  p->zkind = kNoZ;
  p->ztst = c.test.ZTST();
  p->zmax = f64(c.zmax);
  p->zwrite = !c.zbuf.ZMSK();
  p->zbits = ~0u, p->zgreater = 0;
  if (c.z_enabled) {
    p->zkind = ZKindOf(c.zpsm);
    if (p->zkind == kNoZ) return false;
    if (p->ztst == kZAlways && !p->zwrite) p->zkind = kNoZ;  // a test that passes and writes nothing
    p->zbits = p->ztst == kZAlways ? 0u : p->zkind == kZ24 ? 0xffffffu : ~0u;
    p->zgreater = p->ztst == kZGreater ? -1 : 0;
  }
  // Without Z the Z bytes, never read, are the frame's (their prefetch a repeat of the frame's).
  const bool has_z = p->zkind != kNoZ;
  p->pk_zflip = has_z ? kZBlockFlip : 0u;
  p->pk_zmove = has_z ? p->zbp * c.zl->block_units * 4 - p->pk_fbase : 0u;
  *tex_mode = kNoTex;
  p->tex = nullptr;
  if (c.attr.TME()) {
    *tex_mode = ChooseTexMode(c);
    if (*tex_mode < 0) return false;
    const TexLevel& l = c.level[0];
    if (!SetUpWrap(c.clamp.WMS(), l.w, c.clamp.MINU(), c.clamp.MAXU(), &p->u_clamp, &p->u_lo, &p->u_hi) ||
        !SetUpWrap(c.clamp.WMT(), l.h, c.clamp.MINV(), c.clamp.MAXV(), &p->v_clamp, &p->v_lo, &p->v_hi))
      return false;
    for (u32 i = 0; i < 8; ++i) {
      const bool clamp = i < 4 ? p->u_clamp : p->v_clamp;
      const s32 lo = i < 4 ? p->u_lo : p->v_lo, hi = i < 4 ? p->u_hi : p->v_hi;
      p->wrap_and[i] = clamp ? -1 : lo;
      p->wrap_or[i] = clamp ? 0 : hi;
      p->wrap_min[i] = clamp ? lo : INT32_MIN;
      p->wrap_max[i] = clamp ? hi : INT32_MAX;
    }
    for (u32 i = 0; i < 8; ++i)
      for (u32 axis = 0; axis < 2; ++axis) {
        const u32 from = axis * 4;  // U's terms in lanes 0..3 of wrap_and and the others, V's in 4..7
        p->wrap_axis[axis][0][i] = p->wrap_and[from], p->wrap_axis[axis][1][i] = p->wrap_or[from];
        p->wrap_axis[axis][2][i] = p->wrap_min[from], p->wrap_axis[axis][3][i] = p->wrap_max[from];
      }
    for (u32 i = 0; i < 8; ++i)
      for (u32 axis = 0; axis < 3; ++axis) {
        // Columns x0 .. x0 + 1 within [first, last] stay: a clamp's bounds, or a repeat's
        // (x & lo) | hi over a power of two less one that leaves [hi, hi + lo] alone.
        const bool v = axis == 1 || (axis == 2 && i >= 4);
        const bool clamp = v ? p->v_clamp : p->u_clamp;
        const s32 lo = v ? p->v_lo : p->u_lo, hi = v ? p->v_hi : p->u_hi;
        s32 first = lo, last = hi;
        if (!clamp) first = hi, last = (lo & (lo + 1)) == 0 && (hi & lo) == 0 ? hi + lo : hi;
        // floor(16 (x - 1/2)) from 16 first to 16 last - 1; none where last <= first (the
        // least INT32_MAX, which no f32 converts to).
        p->wrap_kept[axis][0][i] = last > first ? first * 16 : INT32_MAX;
        p->wrap_kept[axis][1][i] = last > first ? (last - first) * 16 - 1 : 0;
      }
    p->tcc = c.tex0.TCC();
    p->tex_wshift = u32(__builtin_ctz(l.w));  // the cached level is l.w texels wide
    p->fw = f32(l.w);
    p->fh = f32(l.h);
    if (*tex_mode == kSwitchUv || *tex_mode == kSwitchSt) {
      p->mag_q = MagnifyingQ(c.tex1.K(), c.tex1.L());
      p->mag_other = c.tex1.K() <= 0.0f;  // the level of detail is K alone
      p->mag_linear = c.tex1.MMAG() == 1;
    }
  }
  p->fog = c.attr.FGE();
  p->fcr = s32(c.fogcol.FCR());
  p->fcg = s32(c.fogcol.FCG());
  p->fcb = s32(c.fogcol.FCB());
  for (u32 i = 0; i < 16; i += 4) {
    p->fog_lanes[i] = s16(p->fcr), p->fog_lanes[i + 1] = s16(p->fcg), p->fog_lanes[i + 2] = s16(p->fcb);
    p->fog_lanes[i + 3] = 0;
  }
  for (u32 i = 0; i < 16; ++i) p->fog_base[i] = s16(u16(255 * p->fog_lanes[i]));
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
  bool plain = !(p->ate && p->atst != kAlways) && !p->date && p->fbmsk == 0;
  int blend = !p->blend ? kNoBlend
              : p->ba == 0 && p->bb == 1 && p->bc == 0 && p->bd == 1 && !p->pabe && !p->aa1 ? kBlendMix
                                                                                         : kBlendAny;
  p->write = kWriters[frame_kind][p->zkind][plain][blend];
  p->plain = plain;
  p->direct = frame_kind == kFrame32 && p->zkind == kNoZ && plain && blend == kNoBlend;
  p->groups = frame_kind == kFrame32 && p->zkind != kZ16 && blend != kBlendAny && !p->direct;
  const bool mix = blend == kBlendMix && p->colclamp;
  p->group_kind = !plain || !p->zwrite || (p->zkind != kZ32 && p->zkind != kZ24) || p->fba ||
                          (blend != kNoBlend && !mix)
                      ? u8(kGroupOther)
                      : u8((p->zkind == kZ24 ? kGroupZ24 : kGroupZ32) + (mix ? kGroupZ32Mix - kGroupZ32 : 0));
  return true;
}

// The pages of a buffer under a primitive's box in ForEachPage's order, repeats included,
// walked once and listed when there are few (a small primitive's box lies in one or two);
// `n` counts them all, and n > kListedPages leaves them unlisted, walked again where needed.
// Listed in place: a copy of the whole would read back, in wide loads, the words just stored
// narrowly, which the processor cannot forward from its store queue.
constexpr u32 kListedPages = 8;
struct BoxPages {
  const Layout* l;  // set when n > 1
  u32 bp, bw;
  u32 n = 0;
  u32 page[kListedPages];
  bool Listed() const { return n <= kListedPages; }
  template <class Fn>
  void ForEach(const s32 box[4], Fn fn) const {
    if (n == 1) [[likely]] {
      fn(page[0]);
    } else if (Listed()) {
      for (u32 i = 0; i < n; ++i) fn(page[i]);
    } else {
      ForEachPage(*l, bp, bw, box[0], box[1], box[2], box[3], fn);
    }
  }
};
[[gnu::always_inline]] inline void ListPages(const Layout& l, u32 bp, u32 bw, const s32 box[4], BoxPages* b) {
  // ForEachPage visits every page of the box's grid of pages, one by one.
  const u32 px0 = u32(box[0]) >> l.pw_shift, px1 = u32(box[1]) >> l.pw_shift;
  const u32 py0 = u32(box[2]) >> l.ph_shift, py1 = u32(box[3]) >> l.ph_shift;
  if (((px0 ^ px1) | (py0 ^ py1)) == 0) [[likely]] {  // the common case of a small primitive, ForEachPage's one step
    b->n = 1;
    b->page[0] = PageOf(l, bp, bw, px0, py0);
    return;
  }
  b->l = &l;
  b->bp = bp;
  b->bw = bw;
  b->n = (px1 - px0 + 1) * (py1 - py0 + 1);
  if (b->Listed()) {
    u32 i = 0;
    ForEachPage(l, bp, bw, box[0], box[1], box[2], box[3], [&](u32 page) { b->page[i++] = page; });
  }
}

// The frame pages of a primitive's box, and its Z pages when the pipeline uses the Z buffer.
struct PrimPages {
  BoxPages frame, z;
};

bool Overlaps(const CachedTexture& t, const BoxPages& pages, const s32 box[4]) {
  bool hit = false;
  pages.ForEach(box, [&](u32 page) { hit |= t.HasPage(page); });
  return hit;
}

// Whether the pipeline tests depth with a test that can reject (GEQUAL or GREATER).
inline bool DepthTestRejects(const Pipe& p) { return p.zkind != kNoZ && (p.ztst == kZGequal || p.ztst == kZGreater); }

// The last drawing state decoded, reused by the next primitives while the registers it was
// decoded from hold the same words: a run of primitives under one state decodes it once.
// While no register but the vertex ones has been written since (the state serial is the
// same), only the drawing attributes need comparing; after writes, the words themselves are
// compared, so a state written again with the same words is not decoded again.
struct DecodedState;
using DrawTriangleFn = void (*)(DecodedState&, u32 type, const Vertex* v);
using DrawAheadFn = void (*)(DecodedState&, const Vertex* v, const Vertex* next);
struct DecodedState {
  bool valid = false;
  u64 serial = ~u64{0};  // never issued before the first decoding
  u64 attr = 0;
  u64 prim = 0;  // the PRIM word attr was last found from under this serial
  u64 key[kCtxKeyRegs] = {};
  Ctx c{};
  Pipe p{};
  int tex_mode = kNoTex;
  bool fast = false;  // SetUpPipe's answer
  u64 tex_serial = ~u64{0};  // g_write_serial when p.tex was looked up; p.tex is valid while it holds
  TriangleFn triangle = nullptr;  // the rasterisers of the pipeline, when fast
  SpriteFn sprite = nullptr;
  // A triangle's set-up and drawing, when fast: [1] where the processor has AVX-512 and the
  // AVX2 copy draws (g_avx512; the same as [0] elsewhere), see Drawing.
  DrawTriangleFn draw_triangle[2] = {};
  DrawAheadFn draw_ahead[2] = {};  // the same for DrawTriangleAhead
  // The page grid of the frame, shared by the Z buffer when one_grid (see OnePage): page
  // (px, py) of the buffer at page fpage0 is fpage0 + py * page_row + px, wrapped.
  bool one_grid = false;
  bool z_written = false;  // the pipeline writes the Z buffer
  bool never = false;      // the depth test never passes: no primitive writes anything
  bool draw_fast = false;  // fast and not never: the fast pipeline draws the primitives
  // A primitive whose pages are listed (OnePage, FewPages) tests depth early when its Z pages are
  // distinct from one another and from its frame pages.
  bool early_z_listed = false;
  // The same for a box in one page of each buffer (OnePage): its Z page and frame page lie at
  // one offset from zpage0 and fpage0, distinct when those are.
  bool early_z_one = false;
  // The colouring reads Q and its gradients: STQ texturing, or UV texturing whose filter
  // follows the magnification (kSwitchUv).
  bool q_read = false;
  u32 pw_shift = 0, ph_shift = 0, page_row = 0, fpage0 = 0, zpage0 = 0;
  alignas(16) u32 page_shifts[4] = {};  // pw_shift, pw_shift, ph_shift, ph_shift: a box's shifts to pages
  // Textured and fast: bit a (a below kPageCount) tells whether frame page fpage0 + a or, when
  // z_written, Z page zpage0 + a (both wrapped) is a page of p.tex; found with p.tex.
  u64 tex_at[kPageCount / 64] = {};
};
DecodedState g_state;

// Looks up the decoded texture of a textured pipeline, again only when a write may have changed
// it since the last lookup.
// Sets bit a of out[] where bit (a + r) mod kPageCount of pages[] is set.
void OrRotatedPages(const u64* pages, u32 r, u64* out) {
  constexpr u32 kWords = kPageCount / 64;
  const u32 wo = r >> 6, bo = r & 63;
  for (u32 w = 0; w < kWords; ++w) {
    const u64 lo = pages[(w + wo) % kWords], hi = pages[(w + wo + 1) % kWords];
    out[w] |= bo != 0 ? (lo >> bo) | (hi << (64 - bo)) : lo;
  }
}
[[gnu::noinline]] void FindTexture(DecodedState& d) {
  d.p.tex = &CachedLevel0(d.c);
  d.tex_serial = g_write_serial;
  if (!d.fast) return;
  std::memset(d.tex_at, 0, sizeof d.tex_at);
  OrRotatedPages(d.p.tex->pages, d.fpage0, d.tex_at);
  if (d.z_written) OrRotatedPages(d.p.tex->pages, d.zpage0, d.tex_at);
}
inline void LookUpTexture(DecodedState& d) {
  if (d.tex_serial != g_write_serial) [[unlikely]]
    FindTexture(d);
}
// LookUpTexture; false when the primitive's frame or Z writes would reach the texture's own
// pages, changing texels while it reads them.
bool BindTexture(DecodedState& d, const s32 box[4], const PrimPages& pages) {
  if (!d.c.attr.TME()) return true;
  Pipe& p = d.p;
  LookUpTexture(d);
  if (Overlaps(*p.tex, pages.frame, box)) return false;
  return !(p.zkind != kNoZ && p.zwrite && Overlaps(*p.tex, pages.z, box));
}

// The decoded state of the present registers. Its pipeline is the one drawing the primitive:
// only tex, early_z and written change per primitive, and are set for each. Under one serial
// PRMODECONT and PRMODE keep their words, so the drawing attributes follow from PRIM's alone.
DecodedState& DecodeState();
// Whether g_state holds the present registers' state.
[[gnu::always_inline]] inline bool StateCurrent() { return g_state.serial == g.state_serial && g_state.prim == g.regs[PRIM]; }
[[gnu::always_inline]] inline DecodedState& CurrentState() {
  if (StateCurrent()) [[likely]]
    return g_state;
  return DecodeState();
}
void SetDrawTriangles(DecodedState& d, bool fst, bool q_read, bool tme, bool z_written);
// Index 1 of the state's draw_triangle and draw_ahead where the lanes in use are AVX-512's:
// ForceAvx2Lanes may switch them between two primitives of one state.
[[gnu::always_inline]] inline u32 Lanes() {
#ifdef GS_FAST_AVX2
  return g_avx512;
#else
  return 0;
#endif
}
[[gnu::always_inline]] inline DrawTriangleFn Drawing(const DecodedState& d) { return d.draw_triangle[Lanes()]; }
// CurrentState's work after register writes, kept out of line: a run of primitives under one
// state takes the test above alone.
[[gnu::noinline]] DecodedState& DecodeState() {
  const PrimReg attr = DrawAttributes();
  DecodedState& d = g_state;
  d.prim = g.regs[PRIM];
  if (d.valid && d.serial == g.state_serial && d.attr == attr.v) return d;
  u64 key[kCtxKeyRegs];
  CtxKeyOf(attr, key);
  d.serial = g.state_serial;
  if (d.valid && d.attr == attr.v && std::memcmp(d.key, key, sizeof key) == 0) return d;
  d.valid = true;
  d.attr = attr.v;
  std::memcpy(d.key, key, sizeof key);
  d.c = MakeCtx(attr);
  d.p = Pipe{};
  d.fast = SetUpPipe(d.c, &d.p, &d.tex_mode);
  d.tex_serial = ~u64{0};
  d.never = d.c.z_enabled && d.c.test.ZTST() == kZNever;
  d.draw_fast = d.fast && !d.never;
  if (d.fast) {
    const u32 tfx = d.c.tex0.TFX();
    d.triangle = kTriangles[d.p.groups][d.tex_mode][tfx];
    d.sprite = kSprites[d.tex_mode][tfx];
    const Layout &fl = *d.p.fl, &zl = *d.p.zl;
    d.z_written = d.p.zkind != kNoZ && d.p.zwrite;
    d.early_z_listed = !d.p.groups && DepthTestRejects(d.p);
    d.q_read = d.tex_mode == kNearestSt || d.tex_mode == kLinearSt || d.tex_mode == kSwitchSt || d.tex_mode == kSwitchUv;
    d.one_grid = d.p.zkind == kNoZ ||
                 (zl.pw_shift == fl.pw_shift && zl.ph_shift == fl.ph_shift && zl.half_width == fl.half_width);
    d.pw_shift = fl.pw_shift;
    d.ph_shift = fl.ph_shift;
    d.page_shifts[0] = d.page_shifts[1] = fl.pw_shift;
    d.page_shifts[2] = d.page_shifts[3] = fl.ph_shift;
    d.page_row = PageOf(fl, 0, d.p.fbw, 0, 1);
    d.fpage0 = PageOf(fl, d.p.fbp, d.p.fbw, 0, 0);
    d.zpage0 = PageOf(zl, d.p.zbp, d.p.fbw, 0, 0);
    d.early_z_one = d.early_z_listed && d.zpage0 != d.fpage0;
    SetDrawTriangles(d, d.c.attr.FST(), d.q_read, d.c.attr.TME(), d.z_written);
  }
  return d;
}

// The frame page and the Z page of a primitive's box, when the box lies in one page of each
// (the common case of a small primitive) and the two buffers' pages are of one size. Their
// pages then sit at the same place in each buffer's grid of pages: PageOf's pages, *at_page
// pages from fpage0 and zpage0 (wrapped).
[[gnu::always_inline]] inline bool OnePage(const DecodedState& d, const s32 box[4], u32* fpage, u32* zpage, u32* at_page) {
#ifdef GS_FAST_AVX2
  // The box's page columns and rows, px0 px1 py0 py1, in lanes.
  const __m128i pg = _mm_srlv_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(box)),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(d.page_shifts)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(pg, _mm_shuffle_epi32(pg, _MM_SHUFFLE(2, 3, 0, 1)))) != 0xffff || !d.one_grid)
    return false;
  const u32 px = u32(_mm_cvtsi128_si32(pg)), py = u32(_mm_extract_epi32(pg, 2));
#else
  const u32 px = u32(box[0]) >> d.pw_shift, py = u32(box[2]) >> d.ph_shift;
  if (((px ^ (u32(box[1]) >> d.pw_shift)) | (py ^ (u32(box[3]) >> d.ph_shift))) != 0 || !d.one_grid) return false;
#endif
  const u32 at = py * d.page_row + px;
  *fpage = (d.fpage0 + at) & (kPageCount - 1);
  *zpage = (d.zpage0 + at) & (kPageCount - 1);
  *at_page = at & (kPageCount - 1);
  return true;
}

// Whether the depth test of a pixel may run before the primitive's earlier pixels are written:
// true when the test can reject and no pixel of the box shares a Z word with another pixel's Z
// or frame word, that is, the box's Z pages are distinct from one another (a narrow buffer
// width or the end of local memory can fold them together) and from its frame pages.
bool SetUpEarlyZ(const Pipe& p, const s32 box[4], const PrimPages& pages) {
  if (!DepthTestRejects(p)) return false;
  const BoxPages &zp = pages.z, &fp = pages.frame;
  if (zp.Listed() && fp.Listed()) {
    for (u32 i = 0; i < zp.n; ++i) {
      for (u32 j = 0; j < i; ++j)
        if (zp.page[j] == zp.page[i]) return false;
      for (u32 j = 0; j < fp.n; ++j)
        if (fp.page[j] == zp.page[i]) return false;
    }
    return true;
  }
  u64 zpages[kPageCount / 64] = {};
  bool distinct = true;
  zp.ForEach(box, [&](u32 page) {
    u64& word = zpages[page >> 6];
    const u64 bit = u64{1} << (page & 63);
    if (word & bit) distinct = false;
    word |= bit;
  });
  fp.ForEach(box, [&](u32 page) { distinct &= !((zpages[page >> 6] >> (page & 63)) & 1); });
  return distinct;
}

// Records the frame and Z pages of the box as written, for the texture cache, and bumps the
// write serial when they hold a page of the texture it watches.
void MarkBoxWritten(const Pipe& p, const s32 box[4], const PrimPages& pages) {
  const CachedTexture& watched = *g_watched_texture;
  bool hit = false;
  auto mark = [&](u32 page) {
    ++g_page_version[page];
    hit |= watched.HasPage(page);
  };
  pages.frame.ForEach(box, mark);
  if (p.zkind != kNoZ && p.zwrite) pages.z.ForEach(box, mark);
  if (hit) ++g_write_serial;
}

#ifdef GS_FAST_AVX2
// The set-up's integer constants, read as memory operands (Opaque) rather than built from
// immediates for every triangle.
struct alignas(32) SetUpConstants {
  u64 exp52[4];  // 2^52's bits: a word below 2^32 ORed into the mantissa (AttrLanes)
  s32 round[4];  // 15: a 12.4 coordinate rounded up to a pixel
};
constexpr SetUpConstants kSetUpConstants = {
    {0x4330000000000000, 0x4330000000000000, 0x4330000000000000, 0x4330000000000000}, {15, 15, 15, 15}};
inline const SetUpConstants& SetUpK() { return *Opaque(&kSetUpConstants); }

// SetUpTriangleEdges with the box and the three edges worked out at once in lanes: the same
// integers.
[[gnu::always_inline]] inline bool SetUpEdgesFast(const Ctx& c, const Vertex* const v[3], const Vertex* in,
                                                  TriSetup* t) {
  static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + 4 && offsetof(Ctx, scx1) == offsetof(Ctx, scx0) + 4 &&
                offsetof(Ctx, scy0) == offsetof(Ctx, scx0) + 8 && offsetof(Ctx, scy1) == offsetof(Ctx, scx0) + 12 &&
                offsetof(TriSetup, px1) == offsetof(TriSetup, px0) + 4 &&
                offsetof(TriSetup, py0) == offsetof(TriSetup, px0) + 8 &&
                offsetof(TriSetup, py1) == offsetof(TriSetup, px0) + 12);
  const auto xy_of = [](const Vertex* w) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&w->x)); };
  const __m128i xy2 = xy_of(v[2]);
  const __m128i t01 = _mm_unpacklo_epi32(xy_of(v[0]), xy_of(v[1]));  // x0 x1 y0 y1
  const __m128i t22 = _mm_shuffle_epi32(xy2, _MM_SHUFFLE(1, 1, 0, 0));  // x2 x2 y2 y2
  // The box: the least and greatest x in lane 0, y in lane 2.
  __m128i lo = _mm_min_epi32(t01, t22), hi = _mm_max_epi32(t01, t22);
  lo = _mm_min_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
  hi = _mm_max_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(SetUpK().round))), 4);
  hi = _mm_srai_epi32(hi, 4);
  __m128i box = _mm_blend_epi32(lo, hi, 0b1010);  // px0 px1 py0 py1 before the scissor
  const __m128i sc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.scx0));
  box = _mm_blend_epi32(_mm_max_epi32(box, sc), _mm_min_epi32(box, sc), 0b1010);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&t->px0), box);
  // px0 > px1 or py0 > py1.
  if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(box, _mm_srli_epi64(box, 32)))) & 0b0101) return false;
  // Edge i runs from vertex i to vertex i + 1 (lane 3 unused).
  const __m128i xi = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(t01), _mm_castsi128_ps(xy2), _MM_SHUFFLE(0, 0, 1, 0)));  // x0 x1 x2 x2
  const __m128i yi = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(t01), _mm_castsi128_ps(xy2), _MM_SHUFFLE(1, 1, 3, 2)));  // y0 y1 y2 y2
  const __m128i dx = _mm_sub_epi32(_mm_shuffle_epi32(xi, _MM_SHUFFLE(0, 0, 2, 1)), xi);
  const __m128i dy = _mm_sub_epi32(_mm_shuffle_epi32(yi, _MM_SHUFFLE(0, 0, 2, 1)), yi);
  // 0 on top and left edges (dy < 0, or dy 0 and dx > 0), -1 elsewhere (dy > 0, or dy 0 and
  // dx <= 0).
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias =
      _mm_or_si128(_mm_cmpgt_epi32(dy, zero), _mm_andnot_si128(_mm_cmpgt_epi32(dx, zero), _mm_cmpeq_epi32(dy, zero)));
  const __m256i dx64 = _mm256_cvtepi32_epi64(dx), dy64 = _mm256_cvtepi32_epi64(dy);
  const __m256i x64 = _mm256_cvtepi32_epi64(xi), y64 = _mm256_cvtepi32_epi64(yi);
  const __m256i b64 = _mm256_cvtepi32_epi64(bias);
  // dy x + bias - dx y: products of values within 2^17 in magnitude, exact in the lanes' signed
  // products of their low words.
  const __m256i k0 = _mm256_sub_epi64(_mm256_add_epi64(_mm256_mul_epi32(dy64, x64), b64), _mm256_mul_epi32(dx64, y64));
  static_assert(offsetof(TriSetup::Edge, dy) == offsetof(TriSetup::Edge, dx) + 8 &&
                offsetof(TriSetup::Edge, x0) == offsetof(TriSetup::Edge, dx) + 16 &&
                offsetof(TriSetup::Edge, y0) == offsetof(TriSetup::Edge, dx) + 24 &&
                offsetof(TriSetup::Edge, bias) == offsetof(TriSetup::Edge, dx) + 32 &&
                offsetof(TriSetup::Edge, k0) == offsetof(TriSetup::Edge, dx) + 40 && sizeof(TriSetup::Edge) == 48);
  // Each pair of fields of the three edges: lanes 0 and 2 of the low pairs, lane 1 of the high.
  const auto store = [t](u32 field, __m256i a, __m256i b) {
    const __m256i even = _mm256_unpacklo_epi64(a, b), odd = _mm256_unpackhi_epi64(a, b);
    u8* const e = reinterpret_cast<u8*>(&t->e[0].dx) + field;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e), _mm256_castsi256_si128(even));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + sizeof(TriSetup::Edge)), _mm256_castsi256_si128(odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + 2 * sizeof(TriSetup::Edge)), _mm256_extracti128_si256(even, 1));
  };
  store(0, dx64, dy64);
  // Of the rest, the rasterisers read k0 alone (RowSpan's and the lanes' edge values), and
  // nattr never (they step the attributes they use): x0, y0, bias and nattr are left unset.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&t->e[0].k0), _mm256_castsi256_si128(k0));
  _mm_storeh_pd(reinterpret_cast<f64*>(&t->e[1].k0), _mm_castsi128_pd(_mm256_castsi256_si128(k0)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&t->e[2].k0), _mm256_extracti128_si256(k0, 1));
  t->vx0 = v[0]->x;
  t->vy0 = v[0]->y;
  t->last = &in[2];
  return true;
}
#else
[[gnu::always_inline]] inline bool SetUpEdgesFast(const Ctx& c, const Vertex* const v[3], const Vertex* in,
                                                  TriSetup* t) {
  return SetUpTriangleEdges(c, v, in, t);
}
#endif

using F64x4 = f64 __attribute__((vector_size(32)));
using F64x2 = f64 __attribute__((vector_size(16)));

// VertexAttrs of the three vertices v[i] in lanes: Z, R, G, B (attributes 0 to 3) in zrgb[i]
// and A, F, S or U, T or V (4 to 7) in afst[i], each the same value; kFst is FST.
template <bool kFst>
[[gnu::always_inline]] inline void AttrLanes(const Vertex* const v[3], F64x4 zrgb[3], F64x4 afst[3]) {
  static_assert(offsetof(Vertex, f) == offsetof(Vertex, z) + 4 && offsetof(Vertex, r) == offsetof(Vertex, z) + 8 &&
                offsetof(Vertex, g) == offsetof(Vertex, r) + 4 && offsetof(Vertex, b) == offsetof(Vertex, r) + 8 &&
                offsetof(Vertex, a) == offsetof(Vertex, r) + 12 && offsetof(Vertex, s) == offsetof(Vertex, a) + 4 &&
                offsetof(Vertex, t) == offsetof(Vertex, s) + 4 && offsetof(Vertex, v) == offsetof(Vertex, u) + 4 &&
                offsetof(Vertex, q) + 4 <= sizeof(Vertex));
#ifdef GS_FAST_AVX2
  // Words below 2^32 as doubles, exactly: 2^52 + x has x as its low mantissa bits.
  const __m256i exp52 = _mm256_load_si256(reinterpret_cast<const __m256i*>(SetUpK().exp52));
  const auto words = [exp52](__m128i x) {
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_cvtepu32_epi64(x), exp52)),
                         _mm256_castsi256_pd(exp52));
  };
  for (u32 i = 0; i < 3; ++i) {
    const u8* const bytes = reinterpret_cast<const u8*>(v[i]);
    const auto load = [bytes](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); };
    const auto load2 = [bytes](size_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at)); };
    const __m128i frgb = load(offsetof(Vertex, f));
    zrgb[i] = F64x4(words(_mm_blend_epi32(frgb, load(offsetof(Vertex, z)), 0b0001)));
    // A and F (8 bits), U and V (14 bits) lie below 2^31: converted as signed words, exactly.
    const __m128i af = _mm_unpacklo_epi32(load(offsetof(Vertex, a)), frgb);  // A, F in the low lanes
    if constexpr (kFst) {  // the division by 16 exact
      afst[i] = F64x4(_mm256_cvtepi32_pd(_mm_unpacklo_epi64(af, load2(offsetof(Vertex, u))))) *
                F64x4{1, 1, 1.0 / 16, 1.0 / 16};
    } else {
      afst[i] = F64x4(_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_cvtepi32_pd(af)),
                                           _mm_cvtps_pd(_mm_castsi128_ps(load2(offsetof(Vertex, s)))), 1));
    }
  }
#else
  for (u32 i = 0; i < 3; ++i) {
    const Vertex& w = *v[i];
    zrgb[i] = F64x4{f64(w.z), f64(w.r), f64(w.g), f64(w.b)};
    if constexpr (kFst) afst[i] = F64x4{f64(w.a), f64(w.f), w.u / 16.0, w.v / 16.0};
    else afst[i] = F64x4{f64(w.a), f64(w.f), f64(w.s), f64(w.t)};
  }
#endif
}

// The differences of the ordered vertices' positions SetUpTriangle divides by, each in every
// lane: x10, y10, x20, y20, and det, twice the area.
struct Spans {
  F64x4 x10, y10, x20, y20, det;
};

// Q, attribute 8, and its gradients when the colouring reads them (q_read; 0 in their place
// otherwise), as SetUpAttrsFast's lanes work out the others.
[[gnu::always_inline]] inline void SetUpQ(const Vertex* const v[3], bool q_read, const Spans& sp, TriSetup* t) {
  static_assert(kAttrs == 9);
  const f64 q0 = v[0]->q, q1 = v[1]->q, q2 = v[2]->q;
  t->at0[8] = q0;
  if (!q_read) {
    t->gx[8] = t->gy[8] = 0;
    return;
  }
  const f64 d1 = q1 - q0, d2 = q2 - q0;
  const F64x2 gq = F64x2{d1 * sp.y20[0] - d2 * sp.y10[0], d2 * sp.x10[0] - d1 * sp.x20[0]} / sp.det[0];  // gx, gy
  t->gx[8] = gq[0];
  t->gy[8] = gq[1];
}

// SetUpTriangleFast's attributes and gradients, kFst being FST.
template <bool kFst>
[[gnu::always_inline]] inline void SetUpAttrsFast(const Vertex* const v[3], bool q_read, const Spans& sp, TriSetup* t) {
  // VertexAttrs in lanes: attributes 0 to 3 (lo) | 4 to 7 (hi) | Q; held in registers, each
  // stored once.
  F64x4 lo[3], hi[3];
  AttrLanes<kFst>(v, lo, hi);
  std::memcpy(t->at0, &lo[0], sizeof lo[0]);
  std::memcpy(t->at0 + 4, &hi[0], sizeof hi[0]);
  const F64x4 x10 = sp.x10, y10 = sp.y10, x20 = sp.x20, y20 = sp.y20, det = sp.det;
  const auto gradients = [&](const F64x4& a0, const F64x4& a1, const F64x4& a2, f64* gx, f64* gy) {
    const F64x4 d1 = a1 - a0, d2 = a2 - a0;
    const F64x4 x = (d1 * y20 - d2 * y10) / det, y = (d2 * x10 - d1 * x20) / det;
    std::memcpy(gx, &x, sizeof x);
    std::memcpy(gy, &y, sizeof y);
  };
  gradients(lo[0], lo[1], lo[2], t->gx, t->gy);
  gradients(hi[0], hi[1], hi[2], t->gx + 4, t->gy + 4);
  SetUpQ(v, q_read, sp, t);
}

// SetUpTriangle's box, edges and ordering: the vertices in their order v[] and the spans the
// attribute gradients divide by, for SetUpAttrsFast (or SetUpAttrs512), which works them out
// several at a time: each lane does the scalar operations on the same values in the same
// order (a division of vectors rounds every lane as the scalar division does), so the set-up
// holds the same bits. The box comes first: a triangle outside the scissor needs no gradients.
[[gnu::always_inline]] inline bool SetUpTriangleFast(const Ctx& c, const Vertex* in, TriSetup* t,
                                                     const Vertex* v[3], Spans* spans) {
  // OrderTriangle without a branch on the winding, which is as often one way as the other.
#ifdef GS_FAST_AVX2
  // Its area's two products at once: x1 - x0, y1 - y0, x2 - x0, y2 - y0 in lanes, lanes 0 and 2
  // times lanes 3 and 1 (the same differences of 32-bit words, and exact 64-bit products).
  const auto xy_of = [](const Vertex& w) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&w.x)); };
  const __m128i xy0 = xy_of(in[0]);
  const __m128i dxy = _mm_sub_epi32(_mm_unpacklo_epi64(xy_of(in[1]), xy_of(in[2])), _mm_unpacklo_epi64(xy0, xy0));
  const __m128i products = _mm_mul_epi32(dxy, _mm_shuffle_epi32(dxy, _MM_SHUFFLE(1, 1, 3, 3)));
  const s64 area = _mm_cvtsi128_si64(_mm_sub_epi64(products, _mm_unpackhi_epi64(products, products)));
#else
  const s64 area = s64(in[1].x - in[0].x) * (in[2].y - in[0].y) - s64(in[1].y - in[0].y) * (in[2].x - in[0].x);
#endif
  if (area == 0) return false;
  // The exchange as a byte offset, sizeof(Vertex) when clockwise: a mask and an add.
  const uintptr_t swap = uintptr_t(area >> 63) & sizeof(Vertex);
  const uintptr_t at = reinterpret_cast<uintptr_t>(in);
  v[0] = &in[0];
  v[1] = reinterpret_cast<const Vertex*>(at + sizeof(Vertex) + swap);
  v[2] = reinterpret_cast<const Vertex*>(at + 2 * sizeof(Vertex) - swap);
  if (!SetUpEdgesFast(c, v, in, t)) return false;
  // SetUpTriangle's differences of the ordered vertices, those of the area's in their order
  // (its second and third vertices exchanged when clockwise), and its determinant: the area
  // itself, made positive by the ordering. Each is exact in f64 (positions within 2^16 in
  // magnitude, products within 2^34), so its own f64 products and difference give the same.
  Spans& sp = *spans;
#ifdef GS_FAST_AVX2
  const __m128i clockwise = _mm_set1_epi64x(area >> 63);
  const __m256d d = _mm256_cvtepi32_pd(_mm_blendv_epi8(dxy, _mm_shuffle_epi32(dxy, _MM_SHUFFLE(1, 0, 3, 2)), clockwise));
  sp.x10 = F64x4(_mm256_permute4x64_pd(d, 0x00));
  sp.y10 = F64x4(_mm256_permute4x64_pd(d, 0x55));
  sp.x20 = F64x4(_mm256_permute4x64_pd(d, 0xaa));
  sp.y20 = F64x4(_mm256_permute4x64_pd(d, 0xff));
#else
  const f64 x10 = v[1]->x - v[0]->x, y10 = v[1]->y - v[0]->y, x20 = v[2]->x - v[0]->x, y20 = v[2]->y - v[0]->y;
  sp.x10 = F64x4{x10, x10, x10, x10}, sp.y10 = F64x4{y10, y10, y10, y10};
  sp.x20 = F64x4{x20, x20, x20, x20}, sp.y20 = F64x4{y20, y20, y20, y20};
#endif
  const f64 det = f64(area < 0 ? -area : area);
  sp.det = F64x4{det, det, det, det};
  return true;
}

// The frame pages and Z pages of a box over two page columns or two page rows or both (a
// small primitive crossing a page edge), in ForEachPage's order, when the two buffers' pages
// are of one size: frame page fpage[i] and Z page zpage[i] sit at the same place of each
// buffer's grid, place[i] pages from fpage0 and zpage0 (wrapped). Returns how many (2 or 4),
// or 0 when the box spans one page or more than two columns or rows, or the grids differ.
[[gnu::always_inline]] inline u32 FewPages(const DecodedState& d, const s32 box[4], u32 fpage[4], u32 zpage[4],
                                           u32 place[4]) {
  const u32 px0 = u32(box[0]) >> d.pw_shift, px1 = u32(box[1]) >> d.pw_shift;
  const u32 py0 = u32(box[2]) >> d.ph_shift, py1 = u32(box[3]) >> d.ph_shift;
  const u32 across = px1 - px0, down = py1 - py0;
  if (across > 1 || down > 1 || (across | down) == 0 || !d.one_grid) return 0;
  const u32 at = py0 * d.page_row + px0, f = d.fpage0 + at, z = d.zpage0 + at, m = kPageCount - 1;
  // The second page is the next column's or the next row's; of four, the next column's and
  // the next row's two follow.
  const u32 second = across != 0 ? 1 : d.page_row;
  fpage[0] = f & m, zpage[0] = z & m, place[0] = at & m;
  fpage[1] = (f + second) & m, zpage[1] = (z + second) & m, place[1] = (at + second) & m;
  if ((across & down) == 0) return 2;
  fpage[2] = (f + d.page_row) & m, zpage[2] = (z + d.page_row) & m, place[2] = (at + d.page_row) & m;
  fpage[3] = (f + d.page_row + 1) & m, zpage[3] = (z + d.page_row + 1) & m, place[3] = (at + d.page_row + 1) & m;
  return 4;
}

// Draws a primitive of a fast pipeline whose box lies in the n listed pages of each buffer
// (FewPages's, or OnePage's one), at places at[i] of the grids (see tex_at): BindTexture,
// SetUpEarlyZ and MarkBoxWritten on those pages.
template <class Setup>
[[gnu::always_inline]] inline void DrawListed(DecodedState& state, u32 type, const Vertex* v, const Setup& su,
                                              const u32* fpage, const u32* zpage, const u32* at, u32 n, bool tme,
                                              bool z_written) {
  Pipe& p = state.p;
  if (tme) {
    LookUpTexture(state);
    for (u32 i = 0; i < n; ++i)
      if ((state.tex_at[at[i] >> 6] >> (at[i] & 63)) & 1) return ReferenceDrawPrimitive(type, v);
  }
  // Early depth testing needs the Z pages distinct from one another and from the frame pages.
  bool early_z = n == 1 ? state.early_z_one : state.early_z_listed;
  if (n > 1) {
    for (u32 i = 0; i < n && early_z; ++i) {
      for (u32 j = 0; j < i; ++j) early_z &= zpage[j] != zpage[i];
      for (u32 j = 0; j < n; ++j) early_z &= fpage[j] != zpage[i];
    }
  }
  p.early_z = early_z;
  // The pages marked before the drawing, which does not read the marks: fewer values live
  // across the call. A texture found above to hold none of them needs no second look when
  // it is the watched one.
  const CachedTexture& watched = *g_watched_texture;
  const bool look = !(tme && p.tex == &watched);
  bool hit = false;
  for (u32 i = 0; i < n; ++i) {
    ++g_page_version[fpage[i]];
    hit |= look && watched.HasPage(fpage[i]);
  }
  if (z_written) {
    for (u32 i = 0; i < n; ++i) {
      ++g_page_version[zpage[i]];
      hit |= look && watched.HasPage(zpage[i]);
    }
  }
  if (hit) ++g_write_serial;
  if constexpr (std::is_same_v<Setup, TriSetup>) state.triangle(p, su);
  else state.sprite(p, su);
  g_pixels_written += p.written;
}

// DrawFast's work for a box over more than one page of a buffer, or pages of two sizes: kept
// out of line, so that the common one-page primitive's path holds fewer values.
template <class Setup>
[[gnu::noinline]] void DrawOverPages(DecodedState& state, u32 type, const Vertex* v, const Setup& su, const s32 box[4]) {
  u32 fpage[4], zpage[4], at[4];
  if (const u32 n = FewPages(state, box, fpage, zpage, at)) {  // a count known here unrolls DrawListed's loops
    const bool tme = state.c.attr.TME(), z_written = state.z_written;
    if (n == 2) return DrawListed(state, type, v, su, fpage, zpage, at, 2, tme, z_written);
    return DrawListed(state, type, v, su, fpage, zpage, at, 4, tme, z_written);
  }
  Pipe& p = state.p;
  PrimPages pages;
  ListPages(*p.fl, p.fbp, p.fbw, box, &pages.frame);
  if (p.zkind != kNoZ) ListPages(*p.zl, p.zbp, p.fbw, box, &pages.z);
  if (!BindTexture(state, box, pages)) return ReferenceDrawPrimitive(type, v);
  // Primitives written four pixels at a time test depth as they write.
  p.early_z = !p.groups && SetUpEarlyZ(p, box, pages);
  if constexpr (std::is_same_v<Setup, TriSetup>) state.triangle(p, su);
  else state.sprite(p, su);
  MarkBoxWritten(p, box, pages);
  g_pixels_written += p.written;
}

// Draws a primitive of a fast pipeline (TriSetup or SpriteSetup `su`, its box `box` not
// empty) by its rasteriser, or by the reference when its writes would reach its texture.
template <class Setup>
[[gnu::always_inline]] inline void DrawFast(DecodedState& state, u32 type, const Vertex* v, const Setup& su,
                                            const s32 box[4], bool tme, bool z_written) {
  state.p.written = 0;
  u32 fpage, zpage, at;
  if (OnePage(state, box, &fpage, &zpage, &at)) [[likely]]
    return DrawListed(state, type, v, su, &fpage, &zpage, &at, 1, tme, z_written);
  DrawOverPages(state, type, v, su, box);
}

// SetUpTriangleFast and SetUpAttrsFast: false when the triangle draws nothing (no area, or
// its box empty).
template <bool kFst, bool kQRead>
[[gnu::always_inline]] inline bool SetUpTriangleOf(const Ctx& c, const Vertex* v, TriSetup* t) {
  const Vertex* ordered[3];
  Spans sp;
  if (!SetUpTriangleFast(c, v, t, ordered, &sp)) return false;
  SetUpAttrsFast<kFst>(ordered, kQRead, sp, t);
  return true;
}

// A triangle of a fast pipeline, from its set-up on, with the state's choices that the
// set-up and the page checks branch on fixed: FST, whether the colouring reads Q, TME and
// whether the pipeline writes the Z buffer (DecodedState's draw_triangle).
template <bool kFst, bool kQRead, bool kTme, bool kZWritten>
void DrawTriangleOf(DecodedState& state, u32 type, const Vertex* v) {
  static_assert(offsetof(TriSetup, px1) == offsetof(TriSetup, px0) + 4 &&
                offsetof(TriSetup, py0) == offsetof(TriSetup, px0) + 8 &&
                offsetof(TriSetup, py1) == offsetof(TriSetup, px0) + 12);
  TriSetup t;
  if (SetUpTriangleOf<kFst, kQRead>(state.c, v, &t)) DrawFast(state, type, v, t, &t.px0, kTme, kZWritten);
}

// DrawTriangleAhead's set-ups: the one of the triangle at `ahead` (set up by the call before,
// and whether it draws anything) in t[slot], the one drawn now in the other.
struct AheadSetUps {
  TriSetup t[2];
  const Vertex* ahead = nullptr;
  u32 slot = 0;
  bool draws = false;
};
alignas(64) AheadSetUps g_set_ups;
// The set-up of the triangle at v, drawn now: the one made ahead when it is v's (*draws
// telling whether it draws), else a slot for it to be set up into (*ready false).
[[gnu::always_inline]] inline TriSetup* AheadTake(const Vertex* v, bool* ready, bool* draws) {
  AheadSetUps& a = g_set_ups;
  *ready = a.ahead == v;
  *draws = a.draws;
  return &a.t[a.slot];
}
// The slot the set-up of the list's next triangle goes into.
[[gnu::always_inline]] inline TriSetup* AheadNext() { return &g_set_ups.t[g_set_ups.slot ^ 1]; }
// Records that slot's set-up as that of the triangle at `next` (null: none made).
[[gnu::always_inline]] inline void AheadPut(const Vertex* next, bool draws) {
  AheadSetUps& a = g_set_ups;
  a.ahead = next;
  a.draws = draws;
  a.slot ^= next != nullptr;
}
// DrawTriangleOf for DrawTriangleAhead: the set-up of the next triangle (`next`, when not
// null) made before this one draws, so that its work overlaps this one's drawing.
template <bool kFst, bool kQRead, bool kTme, bool kZWritten>
void DrawTriangleAheadOf(DecodedState& state, const Vertex* v, const Vertex* next) {
  bool ready, draws;
  TriSetup* const t = AheadTake(v, &ready, &draws);
  if (!ready) draws = SetUpTriangleOf<kFst, kQRead>(state.c, v, t);
  AheadPut(next, next && SetUpTriangleOf<kFst, kQRead>(state.c, next, AheadNext()));
  if (draws) DrawFast(state, kTriangle, v, *t, &t->px0, kTme, kZWritten);
}
#ifdef GS_FAST_AVX2
GS_AVX512_BEGIN
// SetUpAttrsFast where the processor has AVX-512 (g_avx512): a vertex's eight attributes Z, R,
// G, B, A, F, S or U, T or V in one 512-bit register, converted together (all eight words are
// below 2^32, S and T are f32: each conversion exact), and their gradients in one register
// each: the same operations per lane in the same order, so the same bits.
template <bool kFst>
[[gnu::always_inline]] inline void SetUpAttrs512(const Vertex* const v[3], bool q_read, const Spans& sp, TriSetup* t) {
  static_assert(offsetof(Vertex, z) == 8 && offsetof(Vertex, f) == 12 && offsetof(Vertex, r) == 16 &&
                offsetof(Vertex, a) == 28 && offsetof(Vertex, s) == 32 && offsetof(Vertex, t) == 36 &&
                offsetof(Vertex, u) == 44 && offsetof(Vertex, v) == 48 && sizeof(Vertex) == 52);
  // The words of Z, R, G, B, A, F and S, T or U, V, from the vertex's thirteen words.
  const __m512i index = kFst ? _mm512_setr_epi32(2, 4, 5, 6, 7, 3, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0)
                             : _mm512_setr_epi32(2, 4, 5, 6, 7, 3, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0);
  __m512d a[3];
  for (u32 i = 0; i < 3; ++i) {
    const __m256i w = _mm512_castsi512_si256(_mm512_permutexvar_epi32(index, _mm512_maskz_loadu_epi32(0x1fff, v[i])));
    a[i] = _mm512_cvtepu32_pd(w);
    if constexpr (kFst) a[i] = _mm512_mask_mul_pd(a[i], 0xc0, a[i], _mm512_set1_pd(1.0 / 16));  // exact
    else a[i] = _mm512_mask_cvtps_pd(a[i], 0xc0, _mm256_castsi256_ps(w));
  }
  _mm512_storeu_pd(t->at0, a[0]);
  const __m512d x10 = _mm512_broadcast_f64x4(__m256d(sp.x10)), y10 = _mm512_broadcast_f64x4(__m256d(sp.y10));
  const __m512d x20 = _mm512_broadcast_f64x4(__m256d(sp.x20)), y20 = _mm512_broadcast_f64x4(__m256d(sp.y20));
  const __m512d det = _mm512_broadcast_f64x4(__m256d(sp.det));
  const __m512d d1 = _mm512_sub_pd(a[1], a[0]), d2 = _mm512_sub_pd(a[2], a[0]);
  _mm512_storeu_pd(t->gx, _mm512_div_pd(_mm512_sub_pd(_mm512_mul_pd(d1, y20), _mm512_mul_pd(d2, y10)), det));
  _mm512_storeu_pd(t->gy, _mm512_div_pd(_mm512_sub_pd(_mm512_mul_pd(d2, x10), _mm512_mul_pd(d1, x20)), det));
  SetUpQ(v, q_read, sp, t);
}
// SetUpTriangleOf with SetUpAttrs512.
template <bool kFst, bool kQRead>
[[gnu::always_inline]] inline bool SetUpTriangle512Of(const Ctx& c, const Vertex* v, TriSetup* t) {
  const Vertex* ordered[3];
  Spans sp;
  if (!SetUpTriangleFast(c, v, t, ordered, &sp)) return false;
  SetUpAttrs512<kFst>(ordered, kQRead, sp, t);
  return true;
}
// DrawTriangleOf and DrawTriangleAheadOf with SetUpAttrs512.
template <bool kFst, bool kQRead, bool kTme, bool kZWritten>
void DrawTriangleOf512(DecodedState& state, u32 type, const Vertex* v) {
  TriSetup t;
  if (SetUpTriangle512Of<kFst, kQRead>(state.c, v, &t)) DrawFast(state, type, v, t, &t.px0, kTme, kZWritten);
}
template <bool kFst, bool kQRead, bool kTme, bool kZWritten>
void DrawTriangleAheadOf512(DecodedState& state, const Vertex* v, const Vertex* next) {
  bool ready, draws;
  TriSetup* const t = AheadTake(v, &ready, &draws);
  if (!ready) draws = SetUpTriangle512Of<kFst, kQRead>(state.c, v, t);
  AheadPut(next, next && SetUpTriangle512Of<kFst, kQRead>(state.c, next, AheadNext()));
  if (draws) DrawFast(state, kTriangle, v, *t, &t->px0, kTme, kZWritten);
}
GS_AVX512_END
#endif
// The sixteen instances of a triangle drawing function template (`pick` returns the one of its
// template arguments), at index FST * 8 + Q read * 4 + TME * 2 + Z written.
template <class Fn, class Pick, size_t... kI>
constexpr std::array<Fn, sizeof...(kI)> DrawTable(Pick pick, std::index_sequence<kI...>) {
  return {pick.template operator()<(kI & 8) != 0, (kI & 4) != 0, (kI & 2) != 0, (kI & 1) != 0>()...};
}
constexpr auto kDrawTriangles =
    DrawTable<DrawTriangleFn>([]<bool... kB>() { return &DrawTriangleOf<kB...>; }, std::make_index_sequence<16>{});
constexpr auto kDrawAheads =
    DrawTable<DrawAheadFn>([]<bool... kB>() { return &DrawTriangleAheadOf<kB...>; }, std::make_index_sequence<16>{});
#ifdef GS_FAST_AVX2
constexpr auto kDrawTriangles512 =
    DrawTable<DrawTriangleFn>([]<bool... kB>() { return &DrawTriangleOf512<kB...>; }, std::make_index_sequence<16>{});
constexpr auto kDrawAheads512 = DrawTable<DrawAheadFn>([]<bool... kB>() { return &DrawTriangleAheadOf512<kB...>; },
                                                       std::make_index_sequence<16>{});
#endif
// The state's draw_triangle and draw_ahead, by the state's choices (see DrawTriangleOf).
void SetDrawTriangles(DecodedState& d, bool fst, bool q_read, bool tme, bool z_written) {
  const u32 i = u32(fst) * 8 + u32(q_read) * 4 + u32(tme) * 2 + u32(z_written);
  d.draw_triangle[0] = d.draw_triangle[1] = kDrawTriangles[i];
  d.draw_ahead[0] = d.draw_ahead[1] = kDrawAheads[i];
#ifdef GS_FAST_AVX2
  d.draw_triangle[1] = kDrawTriangles512[i];
  d.draw_ahead[1] = kDrawAheads512[i];
#endif
}

// A sprite of a fast pipeline.
void DrawSpriteFast(DecodedState& state, u32 type, const Vertex* v) {
  SpriteSetup s;
  SetUpSprite(state.c, v[0], v[1], &s);
  if (s.px0 > s.px1 || s.py0 > s.py1) return;
  const s32 box[4] = {s.px0, s.px1, s.py0, s.py1};
  DrawFast(state, type, v, s, box, state.c.attr.TME(), state.z_written);
}

// A triangle or sprite under a state the fast pipeline does not draw, or whose depth test
// never passes (then no pixel writes anything).
[[gnu::noinline]] void DrawNotFast(const DecodedState& state, u32 type, const Vertex* v) {
  if (!state.never) ReferenceDrawPrimitive(type, v);
}

// DrawPrimitive past its common case: a sprite, a state to decode, or one the fast pipeline
// does not draw.
[[gnu::noinline]] void DrawOther(u32 type, const Vertex* v) {
  DecodedState& state = CurrentState();
  if (!state.draw_fast) return DrawNotFast(state, type, v);
  if (type != kSprite) return Drawing(state)(state, type, v);
  DrawSpriteFast(state, type, v);
}

}  // namespace

// A triangle under the state decoded last goes straight to the state's draw_triangle, from a
// function that keeps no frame.
void DrawPrimitive(u32 type, const Vertex* v) {
  static_assert(kTriStrip == kTriangle + 1 && kTriFan == kTriangle + 2);
  const bool tri = type - kTriangle <= kTriFan - kTriangle;
  if (g_reference_only || !(tri || type == kSprite)) [[unlikely]] return ReferenceDrawPrimitive(type, v);
  if (tri && StateCurrent() && g_state.draw_fast) [[likely]]
    return Drawing(g_state)(g_state, type, v);
  DrawOther(type, v);
}

void DrawTriangleAhead(const Vertex* v, const Vertex* next) {
  if (!g_reference_only && StateCurrent() && g_state.draw_fast) [[likely]]
    return g_state.draw_ahead[Lanes()](g_state, v, next);
  g_set_ups.ahead = nullptr;
  GS_FAST_ISA::DrawPrimitive(kTriangle, v);
}

}  // namespace GS_FAST_ISA

#ifndef GS_FAST_AVX2
namespace avx2 {
void DrawPrimitive(u32 type, const Vertex* v);
void DrawTriangleAhead(const Vertex* v, const Vertex* next);
}  // namespace avx2

namespace {

// The AVX2 copy draws when the processor (and its operating system) supports AVX2 and POPCNT,
// which the compiler uses there (its AVX2 target takes SSE4.2 and with it POPCNT, a separate
// CPUID bit), unless the environment variable GS_FAST_ISA is "sse".
bool ChooseAvx2() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) return false;
  const char* isa = std::getenv("GS_FAST_ISA");
  return !(isa && std::strcmp(isa, "sse") == 0);
}
const bool g_avx2_chosen = ChooseAvx2();
bool g_avx2 = g_avx2_chosen;
// Whether the processor has the AVX-512 forms the AVX2 copy's GouraudSpanDirect512 uses. Found
// here, in code built for the baseline, since it runs at start-up on every processor.
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
}
const bool g_avx512_found = HasAvx512();

}  // namespace

// The AVX2 copy draws Gouraud lines with AVX-512 while this is set (ForceAvx2Lanes clears it).
bool g_avx512 = g_avx512_found;

void UseReferenceRasteriser(bool on) { g_reference_only = on; }

// DrawPrimitive and DrawTriangleAhead until start-up has chosen the copy.
DrawPrimitiveFn g_draw_primitive = &DrawPrimitive;
DrawTriangleAheadFn g_draw_triangle_ahead = &DrawTriangleAhead;
namespace {
void UseCopy(bool use_avx2) {
  g_draw_primitive = use_avx2 ? &avx2::DrawPrimitive : &sse::DrawPrimitive;
  g_draw_triangle_ahead = use_avx2 ? &avx2::DrawTriangleAhead : &sse::DrawTriangleAhead;
}
[[maybe_unused]] const bool g_copy_set = (UseCopy(g_avx2_chosen), true);
}  // namespace

void ForceSsePipeline(bool on) {
  g_avx2 = g_avx2_chosen && !on;
  UseCopy(g_avx2);
}
void ForceAvx2Lanes(bool on) { g_avx512 = g_avx512_found && !on; }
bool Avx2PipelineChosen() { return g_avx2_chosen; }

void DrawPrimitive(u32 type, const Vertex* v) {
  if (g_avx2) avx2::DrawPrimitive(type, v);
  else sse::DrawPrimitive(type, v);
}
void DrawTriangleAhead(const Vertex* v, const Vertex* next) {
  if (g_avx2) avx2::DrawTriangleAhead(v, next);
  else sse::DrawTriangleAhead(v, next);
}
#endif

}  // namespace gs::detail

#ifdef GS_FAST_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
