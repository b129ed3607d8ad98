// Basic types of the renderer: VU1 quadwords, colours, matrices and the buffer and frame modes.
#pragma once
#include <cstring>

#include "kaldo/kd_math.h"
#include "kaldo/kd_types.h"

// One VU1 data-memory quadword: four 32-bit words, or two 64-bit halves (a GS register value and
// its address in an A+D pair).
struct alignas(16) GvVuMem {
  u32 w[4];

  static constexpr GvVuMem Words(u32 x, u32 y, u32 z, u32 v) { return GvVuMem{{x, y, z, v}}; }
  static constexpr GvVuMem Pair(u64 lo, u64 hi) {
    return GvVuMem{{static_cast<u32>(lo), static_cast<u32>(lo >> 32), static_cast<u32>(hi),
                    static_cast<u32>(hi >> 32)}};
  }
  constexpr u64 lo() const { return u64{w[0]} | u64{w[1]} << 32; }
  constexpr u64 hi() const { return u64{w[2]} | u64{w[3]} << 32; }
  constexpr void set_lo(u64 v) { w[0] = static_cast<u32>(v); w[1] = static_cast<u32>(v >> 32); }
  constexpr void set_hi(u64 v) { w[2] = static_cast<u32>(v); w[3] = static_cast<u32>(v >> 32); }
};
static_assert(sizeof(GvVuMem) == 16);

// A colour as the VU1 programs read it: r, g, b, a floats, 1.0 = full intensity.
struct alignas(16) GvColor {
  f32 r, g, b, a;
};
static_assert(sizeof(GvColor) == 16);

// A row-major 4 x 4 matrix, translation in elements 12 to 14.
struct alignas(16) GvMatrix {
  f32 m[4][4];
};
static_assert(sizeof(GvMatrix) == 64);

// Store buffer(s) a packet goes to.
enum GvBufferMode : u8 {
  GV_BUFFER_NONE = 0,
  GV_BUFFER_OPAQUE = 1,
  GV_BUFFER_TRANS = 2,
  GV_BUFFER_BOTH = 3,
};

// FRAME mode draws every other line: vertical screen quantities are halved.
enum GvFrameBufferMode : u8 {
  GV_FRAME_BUFFER_MODE_FRAME = 0,
  GV_FRAME_BUFFER_MODE_FIELD = 1,
};
