// DMA controller stand-in: channel registers, source-chain walking and the scratchpad copies.
// Models the console's DMAC for channels 0 (VIF0), 1 (VIF1), 2 (GIF PATH3), 8 (fromSPR) and
// 9 (toSPR). A CHCR write with STR runs the transfer to its end at once: STR clears, MADR/TADR
// and the address stack are left as the hardware leaves them, and D_STAT's channel bit is set.
#include "dma/dma.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ee/memory.h"
#include "gs/gif.h"
#include "vif/vif.h"

extern "C" char __executable_start[];  // the program image, placed low by the non-PIE link
extern "C" char _end[];

namespace dma {
namespace {

struct ChannelRegs {
  u32 chcr = 0, madr = 0, qwc = 0, tadr = 0, asr0 = 0, asr1 = 0, sadr = 0;
};
ChannelRegs g_ch[10];
u32 g_ctrl = 1;  // DMAE on: the console library enables the controller before the game runs
u32 g_stat = 0;
u32 g_pcr = 0, g_sqwc = 0, g_rbsr = 0, g_rbor = 0;
bool g_path3_masked = false;
char g_fault[256] = "";

int ChannelIndex(u32 base) {
  switch (base) {
    case D0_BASE: return 0;
    case D1_BASE: return 1;
    case D2_BASE: return 2;
    case D8_BASE: return 8;
    case D9_BASE: return 9;
    default: return -1;
  }
}

bool InImage(u32 addr, u64 size) {
  auto lo = reinterpret_cast<std::uintptr_t>(__executable_start);
  auto hi = reinterpret_cast<std::uintptr_t>(_end);
  return addr >= lo && addr <= hi && size <= hi - addr;
}

// Sends data to the channel's peripheral. False when the peripheral faulted.
bool Deliver(int ch, const u128* data, u32 qwc) {
  if (qwc == 0) return true;
  switch (ch) {
    case 0: return vif::Vif0().Feed(data, qwc);
    case 1: return vif::Vif1().Feed(data, qwc);
    default: gs::GifTransfer(3, data, qwc); return true;
  }
}

void End(int ch) {
  ChannelRegs& r = g_ch[ch];
  r.chcr &= ~Chcr::kStr;
  g_stat |= 1u << ch;
}

void Fail(int ch) {
  ChannelRegs& r = g_ch[ch];
  r.chcr &= ~Chcr::kStr;
  g_stat |= D_STAT_BEIS;
}

// Normal mode, memory to peripheral: QWC quadwords from MADR.
void RunNormal(int ch) {
  ChannelRegs& r = g_ch[ch];
  if (r.qwc == 0) { End(ch); return; }
  const u8* src = Resolve(r.madr, r.qwc);
  if (!src) {
    ReportFault("dma: channel %d: %u quadwords at 0x%08x lie outside EE memory", ch, r.qwc, r.madr);
    Fail(ch);
    return;
  }
  bool ok = Deliver(ch, reinterpret_cast<const u128*>(src), r.qwc);
  r.madr += r.qwc * 16;
  r.qwc = 0;
  if (!ok) { Fail(ch); return; }
  End(ch);
}

// Source chain: follows the tags from TADR. CALL pushes the address after its data on ASR0/ASR1
// (two levels); RET pops, or ends the chain at level 0; REFE and END end it; a tag with IRQ
// ends it when CHCR.TIE is set.
void RunChain(int ch) {
  ChannelRegs& r = g_ch[ch];
  const bool tte = Chcr{r.chcr}.Tte() && ch <= 1;
  u32 asp = Chcr{r.chcr}.Asp();
  // Data left in QWC from an earlier stop goes first.
  if (r.qwc) {
    const u8* src = Resolve(r.madr, r.qwc);
    if (!src) {
      ReportFault("dma: channel %d: %u quadwords at 0x%08x lie outside EE memory", ch, r.qwc, r.madr);
      Fail(ch);
      return;
    }
    if (!Deliver(ch, reinterpret_cast<const u128*>(src), r.qwc)) { Fail(ch); return; }
    r.madr += r.qwc * 16;
    r.qwc = 0;
  }
  u64 moved = 0;  // quadwords this chain has delivered
  for (u32 tags = 0;; ++tags) {
    if (tags == kMaxChainTags) {
      ReportFault("dma: channel %d: chain longer than %u tags, stopped at tag 0x%08x", ch, kMaxChainTags, r.tadr);
      Fail(ch);
      return;
    }
    const u128* tq = reinterpret_cast<const u128*>(Resolve(r.tadr, 1));
    if (!tq) {
      ReportFault("dma: channel %d: tag address 0x%08x lies outside EE memory", ch, r.tadr);
      Fail(ch);
      return;
    }
    Tag tag{tq->lo};
    r.chcr = (r.chcr & 0xFFFF) | (tag.Upper16() << 16);
    r.qwc = tag.Qwc();
    u32 next_tadr = r.tadr + 16;
    bool end = false;
    const u32 tag_addr = tag.Addr() | (tag.Spr() ? 0x80000000u : 0);
    switch (tag.Id()) {
      case kRefe: r.madr = tag_addr; end = true; break;
      // Data that follows a tag lies where the tag does (scratchpad bit included).
      case kCnt: r.madr = r.tadr + 16; next_tadr = r.madr + r.qwc * 16; break;
      case kNext: r.madr = r.tadr + 16; next_tadr = tag_addr; break;
      case kRef:
      case kRefs: r.madr = tag_addr; break;
      case kCall: {
        r.madr = r.tadr + 16;
        if (asp >= 2) {
          ReportFault("dma: channel %d: CALL at 0x%08x nests deeper than two levels", ch, r.tadr);
          Fail(ch);
          return;
        }
        u32 ret = r.madr + r.qwc * 16;
        if (asp == 0) r.asr0 = ret; else r.asr1 = ret;
        ++asp;
        next_tadr = tag_addr;
        break;
      }
      case kRet:
        r.madr = r.tadr + 16;
        if (asp > 0) {
          --asp;
          next_tadr = asp == 0 ? r.asr0 : r.asr1;
        } else {
          end = true;
          next_tadr = r.madr + r.qwc * 16;
        }
        break;
      default:  // kEnd
        r.madr = r.tadr + 16;
        end = true;
        next_tadr = r.madr + r.qwc * 16;
        break;
    }
    r.chcr = (r.chcr & ~(3u << 4)) | (asp << 4);
    if (tte) {
      if (!vif::Unit(ch).FeedTag(*tq)) { Fail(ch); return; }
    }
    if (r.qwc) {
      if (moved + r.qwc > kMaxChainQuadwords) {
        ReportFault("dma: channel %d: chain moves more than %u quadwords, stopped at tag 0x%08x", ch,
                    kMaxChainQuadwords, r.tadr);
        Fail(ch);
        return;
      }
      moved += r.qwc;
      const u8* src = Resolve(r.madr, r.qwc);
      if (!src) {
        ReportFault("dma: channel %d: tag at 0x%08x: %u quadwords at 0x%08x lie outside EE memory", ch, r.tadr,
                    r.qwc, r.madr);
        Fail(ch);
        return;
      }
      bool ok = Deliver(ch, reinterpret_cast<const u128*>(src), r.qwc);
      r.madr += r.qwc * 16;
      r.qwc = 0;
      if (!ok) { Fail(ch); return; }
    }
    r.tadr = next_tadr;
    if (end || (tag.Irq() && Chcr{r.chcr}.Tie())) break;
  }
  End(ch);
}

// fromSPR (8): QWC quadwords from scratchpad SADR to MADR; toSPR (9): from MADR to SADR.
void RunScratchpad(int ch) {
  ChannelRegs& r = g_ch[ch];
  if (r.qwc == 0) { End(ch); return; }
  u32 spr = r.sadr & 0x3FF0;
  if (spr + r.qwc * 16 > ee::kScratchpadSize) {
    ReportFault("dma: channel %d: %u quadwords at scratchpad offset 0x%04x run past its end", ch, r.qwc, spr);
    Fail(ch);
    return;
  }
  u8* mem = Resolve(r.madr, r.qwc);
  if (!mem || (r.madr & 0x80000000u)) {
    ReportFault("dma: channel %d: %u quadwords at 0x%08x lie outside main memory", ch, r.qwc, r.madr);
    Fail(ch);
    return;
  }
  u8* pad = static_cast<u8*>(ee::Scratchpad()) + spr;
  if (ch == 8) std::memmove(mem, pad, r.qwc * 16); else std::memmove(pad, mem, r.qwc * 16);
  r.madr += r.qwc * 16;
  r.sadr += r.qwc * 16;
  r.qwc = 0;
  End(ch);
}

void Run(int ch) {
  ChannelRegs& r = g_ch[ch];
  if (!(r.chcr & Chcr::kStr) || !(g_ctrl & 1)) return;
  if (ch == 2 && g_path3_masked) return;  // held until MSKPATH3 releases PATH3
  if (ch >= 8) { RunScratchpad(ch); return; }
  if (!Chcr{r.chcr}.FromMemory()) {
    ReportFault("dma: channel %d: transfers towards memory are not modelled", ch);
    Fail(ch);
    return;
  }
  switch (Chcr{r.chcr}.Mode()) {
    case 0: RunNormal(ch); break;
    case 1: RunChain(ch); break;
    default:
      ReportFault("dma: channel %d: interleave mode is not modelled", ch);
      Fail(ch);
      break;
  }
}

void RunAll() {
  for (int ch : {0, 1, 2, 8, 9}) Run(ch);
}

}  // namespace

u8* Resolve(u32 addr, u32 qwc) {
  u64 size = u64{qwc} * 16;
  if (addr & 0x80000000u) {
    u32 off = addr & 0x3FF0;
    if (off + size > ee::kScratchpadSize) return nullptr;
    return static_cast<u8*>(ee::Scratchpad()) + off;
  }
  addr &= ~15u;  // DMA addresses are quadword units
  void* p = ee::Ptr<void>(addr);
  if (ee::InArena(p, size) || ee::InScratchpad(p, size) || InImage(addr, size)) return static_cast<u8*>(p);
  return nullptr;
}

u32 ChannelBase(Channel ch) {
  switch (ch) {
    case Channel::kVif0: return D0_BASE;
    case Channel::kVif1: return D1_BASE;
    case Channel::kGif: return D2_BASE;
    case Channel::kFromSpr: return D8_BASE;
    default: return D9_BASE;
  }
}

u32 Read32(u32 addr) {
  switch (addr) {
    case D_CTRL: return g_ctrl;
    case D_STAT: return g_stat;
    case D_PCR: return g_pcr;
    case D_SQWC: return g_sqwc;
    case D_RBSR: return g_rbsr;
    case D_RBOR: return g_rbor;
    default: break;
  }
  int ch = ChannelIndex(addr & ~0xFFu);
  if (ch < 0) return 0;
  const ChannelRegs& r = g_ch[ch];
  switch (addr & 0xFF) {
    case D_CHCR: return r.chcr;
    case D_MADR: return r.madr;
    case D_QWC: return r.qwc;
    case D_TADR: return r.tadr;
    case D_ASR0: return r.asr0;
    case D_ASR1: return r.asr1;
    case D_SADR: return r.sadr;
    default: return 0;
  }
}

void Write32(u32 addr, u32 v) {
  switch (addr) {
    case D_CTRL: g_ctrl = v; RunAll(); return;
    case D_STAT: {
      u32 cis = g_stat & 0xFFFF & ~(v & 0xFFFF);        // write 1 to clear
      u32 cim = (g_stat & 0xFFFF0000u) ^ (v & 0xFFFF0000u);  // write 1 to toggle
      g_stat = cis | cim;
      return;
    }
    case D_PCR: g_pcr = v; return;
    case D_SQWC: g_sqwc = v; return;
    case D_RBSR: g_rbsr = v; return;
    case D_RBOR: g_rbor = v; return;
    default: break;
  }
  int ch = ChannelIndex(addr & ~0xFFu);
  if (ch < 0) return;
  ChannelRegs& r = g_ch[ch];
  switch (addr & 0xFF) {
    case D_CHCR:
      r.chcr = v;
      Run(ch);
      return;
    case D_MADR: r.madr = v & ~15u; return;
    case D_QWC: r.qwc = v & 0xFFFF; return;
    case D_TADR: r.tadr = v & ~15u; return;
    case D_ASR0: r.asr0 = v & ~15u; return;
    case D_ASR1: r.asr1 = v & ~15u; return;
    case D_SADR: r.sadr = v & 0x3FF0; return;
    default: return;
  }
}

void StartChain(Channel ch, u32 tadr, bool tte) {
  u32 base = ChannelBase(ch);
  Write32(base + D_QWC, 0);
  Write32(base + D_TADR, tadr);
  Write32(base + D_CHCR, 0x105 | (tte ? 0x40 : 0));
}

void StartNormal(Channel ch, u32 madr, u32 qwc) {
  u32 base = ChannelBase(ch);
  Write32(base + D_MADR, madr);
  Write32(base + D_QWC, qwc);
  Write32(base + D_CHCR, ch == Channel::kFromSpr ? 0x100 : 0x101);
}

void Reset() {
  for (ChannelRegs& r : g_ch) r = ChannelRegs{};
  g_ctrl = 1;
  g_stat = 0;
  g_pcr = g_sqwc = g_rbsr = g_rbor = 0;
  g_path3_masked = false;
  g_fault[0] = 0;
}

const char* LastFault() { return g_fault; }
void ClearFault() { g_fault[0] = 0; }

void ReportFault(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(g_fault, sizeof g_fault, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "%s\n", g_fault);
}

void SetPath3Masked(bool masked) {
  g_path3_masked = masked;
  if (!masked) Run(2);
}

bool Path3Masked() { return g_path3_masked; }

}  // namespace dma

int sceGsSyncPath(int mode, u16 timeout) {
  (void)timeout;
  bool held = dma::Busy(dma::Channel::kGif) || dma::Busy(dma::Channel::kVif1);
  if (!held) return 0;
  if (mode == 0) std::fprintf(stderr, "sceGsSyncPath: time out (GIF transfer held by PATH3 mask)\n");
  return -1;
}
