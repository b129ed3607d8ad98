// DMA controller registers the graphics library drives directly (GIF, VIF1 and fromSPR
// channels), reached through the stand-in's register accessors.
#pragma once
#include <cstdio>

#include "dma/dma.h"
#include "ee/types.h"

namespace zg {

inline constexpr u32 D1_CHCR = 0x10009000, D1_QWC = 0x10009020, D1_TADR = 0x10009030;
inline constexpr u32 D2_CHCR = 0x1000A000, D2_QWC = 0x1000A020, D2_TADR = 0x1000A030;
inline constexpr u32 D8_CHCR = 0x1000D000, D8_MADR = 0x1000D010, D8_QWC = 0x1000D020,
                     D8_SADR = 0x1000D080;
inline constexpr u32 D_STAT = 0x1000E010;

inline constexpr u32 kChcrStr = 0x100;       // STR: the channel is running
inline constexpr u32 kChcrChainStart = 0x105;  // from memory, source chain, start
inline constexpr u32 kChcrChainTteStart = 0x145;  // the same with tag transfer (VIF codes)
inline constexpr u32 kSprBit = 0x80000000;   // address in the scratchpad
inline constexpr u32 kStoreAddrMask = 0x0FFFFFFF;

inline void DmaWrite(u32 reg, u32 v) { dma::Write32(reg, v); }
inline u32 DmaRead(u32 reg) { return dma::Read32(reg); }

// Polls CHCR until STR is clear. Transfers end when started here, so a channel that stays busy
// has stopped on a fault: say so rather than spin for ever.
inline void DmaWaitIdle(u32 chcr) {
  for (u32 i = 0; i < 0x100000; ++i) {
    if (!(DmaRead(chcr) & kChcrStr)) return;
  }
  std::fprintf(stderr, "dma channel %08X stalled.\n", chcr);
}

}  // namespace zg
