// Pieces shared by the immediate-mode builders (2D polygons, lines, particles): the scratchpad
// packet area, the DMA end tag, A+D quadwords, GIF tags, colour and 12.4 fixed-point words.
#pragma once
#include <cstdint>
#include <cstring>

#include "dma/dma.h"
#include "ee/memory.h"
#include "ee/types.h"
#include "gs/gs_regs.h"

namespace qvimm {

inline u128* SprBase() { return static_cast<u128*>(ee::Scratchpad()); }
inline u32 SprOffset(const void* p) { return ee::Addr(p) - ee::kScratchpadBase; }

// The packet's DMA tag: END with the quadwords that follow it.
inline void WriteEndTag(u128* q, u32 qwc) { *q = u128{dma::Tag::Make(dma::kEnd, qwc), 0}; }

// A+D quadword: data in the low doubleword, register address in the high one.
inline u128 AdQword(u64 addr, u64 data) { return u128{data, addr}; }

// PACKED GIF tag with one A+D descriptor.
inline u128 AdTag(u32 nloop) { return gs::MakeGifTag(nloop, false, false, 0, gs::kPacked, 1, gs::kDescAD); }

// GIF tag accessors on a tag written earlier.
inline void SetNloop(u128* tag, u32 nloop) { tag->lo = (tag->lo & ~u64{0x7FFF}) | (nloop & 0x7FFF); }
inline void SetEop(u128* tag) { tag->lo |= u64{1} << 15; }
inline gs::GifTag View(const u128* tag) { return gs::GifTag{tag->lo, tag->hi}; }

inline u32 FloatWord(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Float to integer by truncation, saturated to the 32-bit range (out-of-range values arrive
// with far-off or degenerate input and must not be undefined).
inline s32 Trunc(f32 f) {
  if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
  if (!(f < 2147483648.0f)) return INT32_MAX;
  return static_cast<s32>(f);
}
inline u32 Fixed4(f32 f) { return static_cast<u32>(Trunc(f * 16.0f)); }  // 12.4 fixed point

// PACKED quadword of four 32-bit words.
inline u128 Words(u32 w0, u32 w1, u32 w2, u32 w3) {
  return u128{w0 | u64{w1} << 32, w2 | u64{w3} << 32};
}

// RGBAQ from 0xAARRGGBB: alpha halved (the GS takes 0x80 as 1.0); halve_rgb halves the colour
// channels too, for the textured builder's modulation.
inline u128 Rgbaq(u32 col, bool halve_rgb) {
  const u32 s = halve_rgb ? 1 : 0;
  return Words(((col >> 16) & 0xFF) >> s, ((col >> 8) & 0xFF) >> s, (col & 0xFF) >> s, (col >> 24) >> 1);
}

// Fog value F (0..255) from the fog factors: above 255 is 255, below 0 is 0, else truncated.
inline u32 FogValue(f32 f) {
  if (f > 255.0f) return 255;
  if (!(f >= 0.0f)) return 0;
  return static_cast<u32>(f);
}

// PRIM bits of the builders' primitives.
inline constexpr u64 kPrimTriStrip = gs::kTriStrip;
inline constexpr u64 kPrimSprite = gs::kSprite;
inline constexpr u64 kPrimIip = 0x08;  // Gouraud
inline constexpr u64 kPrimTme = 0x10;  // texture mapping
inline constexpr u64 kPrimFge = 0x20;  // fogging
inline constexpr u64 kPrimAbe = 0x40;  // alpha blending

inline constexpr u64 kAlphaBlend = 0x44;  // (Cs - Cd) x As + Cd

}  // namespace qvimm
