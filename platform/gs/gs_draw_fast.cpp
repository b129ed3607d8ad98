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
//
// This file holds the copy's start, the dispatch of primitives to the decoded state's drawing
// functions and the choice of copy; the pipeline itself is in draw_fast/, one part per concern
// (state and lane helpers, colouring, pixel writers, the traversal forms, sprites, state decoding,
// triangle set-up), included below in order: one translation unit, so that the parts' templates
// and inline steps are instantiated and inlined together, as the speed of every form needs.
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

#ifdef GS_FAST_AVX2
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

#include "draw_fast/state.inc"
#include "draw_fast/colour.inc"
#include "draw_fast/writers.inc"
#include "draw_fast/gouraud_direct.inc"
#include "draw_fast/group_writers.inc"
#include "draw_fast/packed_triangles.inc"
#include "draw_fast/span_triangles.inc"
#include "draw_fast/sprites.inc"
#include "draw_fast/pipe_setup.inc"
#include "draw_fast/triangle_setup.inc"

// The sixteen instances of a triangle drawing function template (`pick` returns the one of its
// template arguments), at index FST * 8 + Q read * 4 + TME * 2 + Z written.
template <class Fn, class Pick, size_t... kI>
constexpr std::array<Fn, sizeof...(kI)> DrawTable(Pick pick, std::index_sequence<kI...>) {
  return {pick.template operator()<(kI & 8) != 0, (kI & 4) != 0, (kI & 2) != 0, (kI & 1) != 0>()...};
}
constexpr auto kDrawTriangles =
    DrawTable<DrawTriangleFn>([]<bool... kB>() { return &DrawTriangleOf<kB...>; }, std::make_index_sequence<16>{});
// The state's draw_triangle, by the state's choices (see DrawTriangleOf).
void SetDrawTriangles(DecodedState& d, bool fst, bool q_read, bool tme, bool z_written) {
  const u32 i = u32(fst) * 8 + u32(q_read) * 4 + u32(tme) * 2 + u32(z_written);
  d.draw_triangle = kDrawTriangles[i];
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

}  // namespace GS_FAST_ISA

#ifndef GS_FAST_AVX2
namespace avx2 {
void DrawPrimitive(u32 type, const Vertex* v);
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

// DrawPrimitive until start-up has chosen the copy.
DrawPrimitiveFn g_draw_primitive = &DrawPrimitive;
namespace {
void UseCopy(bool use_avx2) {
  g_draw_primitive = use_avx2 ? &avx2::DrawPrimitive : &sse::DrawPrimitive;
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
#endif

}  // namespace gs::detail

#ifdef GS_FAST_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
