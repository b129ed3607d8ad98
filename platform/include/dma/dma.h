// The EE DMA controller: channel registers at their console addresses, source-chain tags and
// the scratchpad channels. Models the console's DMAC for the channels the game drives: VIF0 (0),
// VIF1 (1), GIF (2, GIF PATH3), fromSPR (8) and toSPR (9). A transfer runs to its end
// synchronously when CHCR.STR is written 1 (and D_CTRL.DMAE is on); STR then reads 0 and the
// channel's D_STAT bit is set. Chains come from packets and model files, so every chain is
// bounded: an address outside EE memory, a CALL deeper than the two ASR levels, a chain longer
// than kMaxChainTags or one moving more than kMaxChainQuadwords stops the transfer with a
// reported fault (D_STAT.BEIS).
#pragma once
#include "ee/types.h"

namespace dma {

// Channel register blocks.
inline constexpr u32 D0_BASE = 0x10008000;  // VIF0
inline constexpr u32 D1_BASE = 0x10009000;  // VIF1
inline constexpr u32 D2_BASE = 0x1000A000;  // GIF
inline constexpr u32 D8_BASE = 0x1000D000;  // fromSPR
inline constexpr u32 D9_BASE = 0x1000D400;  // toSPR
// Register offsets within a channel block.
inline constexpr u32 D_CHCR = 0x00, D_MADR = 0x10, D_QWC = 0x20, D_TADR = 0x30, D_ASR0 = 0x40, D_ASR1 = 0x50,
                     D_SADR = 0x80;
// Controller registers.
inline constexpr u32 D_CTRL = 0x1000E000;
inline constexpr u32 D_STAT = 0x1000E010;
inline constexpr u32 D_PCR = 0x1000E020;
inline constexpr u32 D_SQWC = 0x1000E030;
inline constexpr u32 D_RBSR = 0x1000E040;
inline constexpr u32 D_RBOR = 0x1000E050;

// D_STAT bits: channel interrupt status 0-9 (write 1 to clear), BEIS bus error (15),
// channel masks 16-25 (write 1 to toggle).
inline constexpr u32 D_STAT_BEIS = 1u << 15;

// The longest chain one transfer follows before it is refused.
inline constexpr u32 kMaxChainTags = 1u << 20;
// The most data one chain moves (256 MB, far above any frame's packets), so that a tag looping on
// itself with data stops as soon as one looping on itself without data.
inline constexpr u32 kMaxChainQuadwords = 1u << 24;

enum class Channel : int { kVif0 = 0, kVif1 = 1, kGif = 2, kFromSpr = 8, kToSpr = 9 };

// Tag IDs.
enum TagId : u32 { kRefe = 0, kCnt = 1, kNext = 2, kRef = 3, kRefs = 4, kCall = 5, kRet = 6, kEnd = 7 };

// CHCR: direction, mode, address stack pointer, tag transfer, tag interrupt, start, last tag.
struct Chcr {
  u32 v = 0;
  bool FromMemory() const { return v & 1; }
  u32 Mode() const { return (v >> 2) & 3; }  // 0 normal, 1 chain, 2 interleave
  u32 Asp() const { return (v >> 4) & 3; }
  bool Tte() const { return (v >> 6) & 1; }
  bool Tie() const { return (v >> 7) & 1; }
  bool Str() const { return (v >> 8) & 1; }
  u32 Tag() const { return v >> 16; }
  static constexpr u32 kStr = 1u << 8;
};

// A source-chain DMA tag: the low 64 bits of a tag quadword. The high 64 bits carry two VIF
// codes that channels 0 and 1 pass on with TTE.
struct Tag {
  u64 lo = 0;
  u32 Qwc() const { return static_cast<u32>(lo & 0xFFFF); }
  u32 Pce() const { return static_cast<u32>((lo >> 26) & 3); }
  u32 Id() const { return static_cast<u32>((lo >> 28) & 7); }
  bool Irq() const { return (lo >> 31) & 1; }
  u32 Addr() const { return static_cast<u32>((lo >> 32) & 0x7FFFFFFF); }  // 31 bits
  bool Spr() const { return (lo >> 63) & 1; }
  u32 Upper16() const { return static_cast<u32>((lo >> 16) & 0xFFFF); }
  static u64 Make(TagId id, u32 qwc, u32 addr = 0, bool irq = false) {
    return u64{qwc & 0xFFFF} | (u64{static_cast<u32>(id)} << 28) | (irq ? u64{1} << 31 : 0) | (u64{addr} << 32);
  }
};

// Register access with the hardware's side effects (a CHCR write with STR starts the channel).
u32 Read32(u32 addr);
void Write32(u32 addr, u32 value);

// Typed helpers over the same registers.
u32 ChannelBase(Channel ch);
inline void SetQwc(Channel ch, u32 v) { Write32(ChannelBase(ch) + D_QWC, v); }
inline void SetMadr(Channel ch, u32 v) { Write32(ChannelBase(ch) + D_MADR, v); }
inline void SetTadr(Channel ch, u32 v) { Write32(ChannelBase(ch) + D_TADR, v); }
inline void SetSadr(Channel ch, u32 v) { Write32(ChannelBase(ch) + D_SADR, v); }
inline void SetChcr(Channel ch, u32 v) { Write32(ChannelBase(ch) + D_CHCR, v); }
inline Chcr GetChcr(Channel ch) { return Chcr{Read32(ChannelBase(ch) + D_CHCR)}; }
inline bool Busy(Channel ch) { return GetChcr(ch).Str(); }
// Starts a source chain at the tag address (bit 31: scratchpad), as the game's register writes do.
void StartChain(Channel ch, u32 tadr, bool tte = false);
// Starts a normal-mode transfer of qwc quadwords from madr.
void StartNormal(Channel ch, u32 madr, u32 qwc);

// Every channel idle, controller on, status clear (the console library's DMA reset).
void Reset();

// The last transfer fault (address, depth or length), empty when none; faults also go to stderr.
const char* LastFault();
void ClearFault();
// Reports a fault of the DMA/VIF/VU path: recorded for LastFault and printed on stderr.
void ReportFault(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Resolves a DMA address (bit 31 set: scratchpad offset) to memory that holds qwc quadwords in
// EE memory: the arena, the scratchpad or the program image. Null when it does not.
u8* Resolve(u32 addr, u32 qwc);

// GIF PATH3 masking by VIF1 MSKPATH3: while masked, a started channel-2 transfer waits; it runs
// when the mask is released.
void SetPath3Masked(bool masked);
bool Path3Masked();

}  // namespace dma

// Waits for the GIF paths (and the transfers feeding them) to finish: 0 when they have, or -1
// when a GIF transfer is held (PATH3 masked), as the console library reports a time-out.
// mode 1 only polls.
int sceGsSyncPath(int mode, u16 timeout);
