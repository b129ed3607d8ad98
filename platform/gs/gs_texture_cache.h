// Texture cache of the software GS: level 0 of a texture decoded once (CLUT lookup, 16-bit
// expansion, TEXA) into a linear 32-bit RGBA image, reused until a write to GS local memory
// touches one of its pages, a CLUT load changes the entries it reads, or TEXA changes.
#pragma once
#include "gs_draw_common.h"

namespace gs::detail {

struct CachedTexture {
  const u32* texels;  // w x h, row by row, RGBA 8:8:8:8
  u32 w, h;
  u64 pages[kPageCount / 64];  // local memory pages the texture was read from
  // True when the texture was read from local memory page `page`.
  bool HasPage(u32 page) const { return (pages[page >> 6] >> (page & 63)) & 1; }
};

// Level 0 of the texture `c` binds, decoded; never null. The texture returned becomes the
// watched one, and stays valid for registers with the same texture fields while g_write_serial
// keeps the value it has on return: finding another texture (or decoding one) bumps it.
const CachedTexture& CachedLevel0(const Ctx& c);
// The texture CachedLevel0 returned last (one without pages before the first call). A writer
// that marks pages itself without bumping g_write_serial bumps it when it writes one of this
// texture's pages.
extern const CachedTexture* g_watched_texture;

// The 8 KB page of local memory holding page (px, py) of the page grid of a buffer whose
// base bp is page aligned. Every layout's page is 8 KB of 32 blocks, and local memory wraps
// at a whole number of pages, so ElementAddress's page part comes to a page count.
inline u32 PageOf(const Layout& l, u32 bp, u32 bw, u32 px, u32 py) {
  const u32 ppr = l.half_width ? (bw >> 1) : bw;
  return ((bp >> 5) + py * ppr + px) & (kPageCount - 1);
}

// Calls fn(page) for each 8 KB page holding a pixel of [x0, x1] x [y0, y1] (inclusive,
// coordinates below 2048) of a buffer whose base bp is page aligned.
template <class Fn>
void ForEachPage(const Layout& l, u32 bp, u32 bw, s32 x0, s32 x1, s32 y0, s32 y1, Fn fn) {
  for (u32 py = u32(y0) >> l.ph_shift; py <= u32(y1) >> l.ph_shift; ++py)
    for (u32 px = u32(x0) >> l.pw_shift; px <= u32(x1) >> l.pw_shift; ++px) fn(PageOf(l, bp, bw, px, py));
}

}  // namespace gs::detail
