// Store buffers: a frame's display lists collected as one DMA chain per buffer half. Packets
// built in the scratchpad are copied out by the fromSPR channel while the processor builds the
// next one; each half is a CALL to its entries followed by END, and its entries are framed by
// two Z-mask packets when the half is started on the GIF or VIF1 channel.
#include "quova/qvStoreBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ee/kernel.h"
#include "ee/memory.h"
#include "quova/sy.h"
#include "quova/zgPS2.h"
#include "zgDmaRegs.h"

QVS_STOREBUFFER* _qv_storebuffer_ = nullptr;
s32 _qv_storebuffer_max_ = 0;
s32 _qv_storebuffer_current_[2] = {-1, -1};
s32 _qv_storebufer_dma_ch_ = 2;
s32 _qv_storebuffer_debug_ = 0;

namespace {

s32 print_store_buffer = 0;  // recorded for the debug print; nothing reads it

enum : int { kOpaque = 0, kTrans = 1 };

QVS_STOREBUFFER* Record(int n) {
  if (!_qv_storebuffer_ || n < 0 || n >= _qv_storebuffer_max_) return nullptr;
  return &_qv_storebuffer_[n];
}
QVS_STOREBUFFER1& Half(QVS_STOREBUFFER* r) { return r->db[r->dbIndex & 1]; }
// An open buffer that takes packets, or null.
QVS_STOREBUFFER* Enabled(int n) {
  QVS_STOREBUFFER* r = Record(n);
  return r && r->enable ? r : nullptr;
}

QVS_DMATAG* NextSlot(QVS_STOREBUFFER1& h) { return h.tagTop + h.numStrips + 3; }

void SetTag(QVS_DMATAG* t, u8 id, u16 qwc, u32 addr, u32 vif0, u32 vif1) {
  t->qwc = qwc;
  t->mark = 0;
  t->id = id;
  t->addr = addr;
  t->reserved = vif0;
  t->sortkey = vif1;
}
u32 Direct(u32 qwc) { return kVifDirect | (qwc & 0xFFFF); }
u32 StoreAddr(const void* p) { return ee::Addr(p) & zg::kStoreAddrMask; }

// Room checks before anything is written: entries may use maxStrips tag slots, and payload
// stays below the context area.
bool RoomForSlots(int n, const QVS_STOREBUFFER* r, const QVS_STOREBUFFER1& h, u32 slots) {
  if (h.numStrips + slots <= r->maxStrips) return true;
  std::fprintf(stderr, "store buffer %d: tag area full.\n", n);
  return false;
}
bool RoomForBytes(int n, const QVS_STOREBUFFER1& h, const u8* from, std::uintptr_t bytes) {
  if (reinterpret_cast<std::uintptr_t>(from) + bytes <= reinterpret_cast<std::uintptr_t>(h.ctxTop)) {
    return true;
  }
  std::fprintf(stderr, "store buffer %d: payload area full.\n", n);
  return false;
}

// Kind of a send or wait: translucent goes to the opaque buffer in punch-through mode.
int Kind(u32 trans) { return trans != 0 && _qv_punchthrough_mode_ == 0 ? kTrans : kOpaque; }

// Three slots: CNT of two quadwords, the A+D GIF tag, the register data and address.
void set_ctx(QVS_STOREBUFFER1& h, u32 addr, u64 data) {
  QVS_DMATAG* t = NextSlot(h);
  SetTag(t, QVS_DMATAG_CNT, 2, 0, 0, Direct(2));
  auto* q = reinterpret_cast<u128*>(t + 1);
  q[0] = zgGifTagAD(1);
  q[1] = u128{data, addr};
  h.numStrips += 3;
}

// Adds a register setting to the current half of buffer n; false when it must also be written
// directly: no buffer (or a closed one, which has no half to take it), or a disabled one, whose
// packets go straight to the GS.
bool AddContext(int n, u32 addr, u64 data) {
  QVS_STOREBUFFER* r = Record(n);
  if (!r || !r->used) return false;
  QVS_STOREBUFFER1& h = Half(r);
  if (RoomForSlots(n, r, h, 3)) set_ctx(h, addr, data);
  return r->enable != 0;
}

void open_store_buffer(QVS_STOREBUFFER* r, u32 db, void* addr, u32 nvert, u32 nstrip, u32 wksize) {
  std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(addr) + 63) & ~std::uintptr_t{63};
  const std::uintptr_t aligned = at;
  *r = QVS_STOREBUFFER{};
  r->type = db;
  r->maxStrips = nstrip;
  r->maxVertices = nvert;
  r->workSize = wksize;
  r->enable = 1;
  r->zWriteMode = 1;
  r->used = 1;
  const u32 half = qvStoreBufferHalfSize(nvert, nstrip);
  for (u32 i = 0; i < db; ++i) {
    QVS_STOREBUFFER1& h = r->db[i];
    h.tagTop = reinterpret_cast<QVS_DMATAG*>(at);
    at += half;
    h.bufTop = h.bufPtr = reinterpret_cast<u8*>(h.tagTop) + (nstrip + kQvStoreBufferFixedSlots) * 16;
    h.ctxTop = h.ctxPtr = h.bufTop + nvert * kQvStoreBufferVertexBytes;
    h.numStrips = 0;
    SetTag(&h.tagTop[0], QVS_DMATAG_CALL, 0, StoreAddr(&h.tagTop[2]), 0, 0);
    SetTag(&h.tagTop[1], QVS_DMATAG_END, 0, 0, 0, 0);
    h.bufSize = static_cast<u32>(at - reinterpret_cast<std::uintptr_t>(h.bufTop));
  }
  if (_qv_storebuffer_debug_) {
    std::printf("******** Store Buffer Information ********\n");
    std::printf(db == 1 ? "  Type         : Single\n" : "  Type         : Double\n");
    std::printf("  Address      : %08X\n", static_cast<u32>(aligned));
    std::printf("  Max Vertices : %08X(%d)\n", nvert, static_cast<int>(nvert));
    std::printf("  Max Strips   : %08X(%d)\n", nstrip, static_cast<int>(nstrip));
    std::printf("  Buffer Size  : %08X(%dKBytes)\n", wksize, static_cast<int>(wksize / 1024));
    for (u32 i = 0; i < db; ++i) {
      std::printf("  DB%1d:\n", static_cast<int>(i));
      std::printf("   Tag Address     : %08X\n", ee::Addr(r->db[i].tagTop));
      std::printf("   Buffer  Address : %08X\n", ee::Addr(r->db[i].bufTop));
      std::printf("   Context Address : %08X\n", ee::Addr(r->db[i].ctxTop));
    }
    std::printf("******************************************\n");
  }
}

// Sort key of a packet reference: the word at offset 8 of its last payload quadword (the Z of
// a PACKED XYZ2 quadword).
u32 PacketKey(const QVS_DMATAG& t) {
  if (t.qwc == 0) return 0;
  const u8* last = ee::Ptr<const u8>(t.addr) + (static_cast<u32>(t.qwc) - 1) * 16;
  u32 key;
  std::memcpy(&key, last + 8, sizeof key);
  return key;
}

// Slots an entry occupies: a CNT tag carries its data inline.
u32 EntrySlots(const QVS_DMATAG& t) { return (t.id & 0x70) == QVS_DMATAG_CNT ? 1u + t.qwc : 1u; }

// Bidirectional bubble sort of a run of packet references by key, unsigned ascending; each pass
// narrows the range to its last exchange, and equal keys keep their order.
void SortRun(QVS_DMATAG* first, u32 n) {
  if (n < 2) return;
  for (u32 i = 0; i < n; ++i) first[i].sortkey = PacketKey(first[i]);
  u32 lo = 0, hi = n - 1;
  while (lo < hi) {
    u32 last = lo;
    for (u32 i = lo; i < hi; ++i) {
      if (first[i].sortkey > first[i + 1].sortkey) {
        const QVS_DMATAG t = first[i];
        first[i] = first[i + 1];
        first[i + 1] = t;
        last = i;
      }
    }
    hi = last;
    last = hi;
    for (u32 i = hi; i > lo; --i) {
      if (first[i - 1].sortkey > first[i].sortkey) {
        const QVS_DMATAG t = first[i];
        first[i] = first[i - 1];
        first[i - 1] = t;
        last = i;
      }
    }
    lo = last;
  }
  for (u32 i = 0; i < n; ++i) first[i].sortkey = Direct(first[i].qwc);
}

}  // namespace

void qvInitStoreBuffer(QVS_STOREBUFFER* work, int max) {
  _qv_storebuffer_ = work;
  _qv_storebuffer_max_ = max > 0 ? max : 0;
  for (int i = 0; i < _qv_storebuffer_max_; ++i) work[i] = QVS_STOREBUFFER{};
  _qv_storebuffer_current_[kOpaque] = _qv_storebuffer_current_[kTrans] = -1;
  _qv_storebuffer_debug_ = 0;
  _qv_storebufer_dma_ch_ = 2;
}

void qvExitStoreBuffer() {
  for (int i = 0; i < _qv_storebuffer_max_; ++i) _qv_storebuffer_[i] = QVS_STOREBUFFER{};
  _qv_storebuffer_current_[kOpaque] = _qv_storebuffer_current_[kTrans] = -1;
  _qv_storebuffer_ = nullptr;
  _qv_storebuffer_max_ = 0;
}

int qvOpenStoreBuffer(int n, void* addr, u32 nvert, u32 nstrip, u32 db, u32 wksize) {
  QVS_STOREBUFFER* r = Record(n);
  if (!r) return -1;
  if (db != 1 && db != 2) {  // a record holds two halves
    std::fprintf(stderr, "store buffer %d: %u halves refused.\n", n, db);
    return -1;
  }
  // The halves, from the address raised to 64 bytes, must lie inside the caller's work area.
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(addr);
  const u64 need = (((at + 63) & ~std::uintptr_t{63}) - at) +
                   (u64{nvert} * kQvStoreBufferVertexBytes + (u64{nstrip} + kQvStoreBufferFixedSlots) * 16 +
                    kQvStoreBufferContextBytes) * db;
  if (need > wksize) {
    std::fprintf(stderr, "store buffer %d: work area of %u bytes is too small.\n", n, wksize);
    return -1;
  }
  open_store_buffer(r, db, addr, nvert, nstrip, wksize);
  return 0;
}

void qvCloseStoreBuffer(int n) {
  if (QVS_STOREBUFFER* r = Record(n)) *r = QVS_STOREBUFFER{};
}

void qvSetCurrentStoreBuffer(int opaque, int trans) {
  _qv_storebuffer_current_[kOpaque] = opaque;
  _qv_storebuffer_current_[kTrans] = trans;
}

void qvGetCurrentStoreBuffer(int* opaque, int* trans) {
  if (opaque) *opaque = _qv_storebuffer_current_[kOpaque];
  if (trans) *trans = _qv_storebuffer_current_[kTrans];
}

int qvGetCurrentStoreBuffer2(u32 flag) {
  if (flag & 4) return _qv_storebuffer_current_[kTrans];
  if (flag & 2) return _qv_storebuffer_current_[kOpaque];
  return -1;
}

void qvSetStoreBufferSortMode(int n, u32 mode, u32 zw) {
  if (QVS_STOREBUFFER* r = Record(n)) {
    r->sortMode = mode;
    r->zWriteMode = zw;
  }
}

void qvSetStoreBufferDmaChannel(int ch) {
  if (ch == 1 || ch == 2) _qv_storebufer_dma_ch_ = ch;
}

void qvSendDisplayList(void* src, u32 trans) {
  const int k = Kind(trans);
  QVS_DMATAG tag;
  std::memcpy(&tag, src, sizeof tag);
  const u32 count = tag.qwc;
  if (count == 0) return;
  const u32 src_addr = ee::Addr(src);

  const int n = _qv_storebuffer_current_[k];
  QVS_STOREBUFFER* r = Enabled(n);
  if (!r) {
    // Direct path: the GIF channel follows the packet's own tag.
    zg::DmaWaitIdle(zg::D2_CHCR);
    zg::DmaWrite(zg::D2_QWC, 0);
    zg::DmaWrite(zg::D2_TADR, ee::InScratchpad(src) ? src_addr | zg::kSprBit : src_addr);
    zg::DmaWrite(zg::D2_CHCR, zg::kChcrChainStart);
    return;
  }

  QVS_STOREBUFFER1& h = Half(r);
  const u32 bytes = (count + 1) * 16;
  // The fromSPR channel copies from the scratchpad only: the whole packet must lie in it.
  if (!ee::InScratchpad(src, bytes)) {
    std::fprintf(stderr, "store buffer %d: display list of %u quadwords runs past the scratchpad.\n", n, count);
    return;
  }
  if (!RoomForSlots(n, r, h, 1) || !RoomForBytes(n, h, h.bufPtr, bytes)) return;
  QVS_DMATAG* slot = NextSlot(h);
  // The tag and its payload are copied out of the scratchpad in the background.
  zg::DmaWaitIdle(zg::D8_CHCR);
  zg::DmaWrite(zg::D8_QWC, count + 1);
  zg::DmaWrite(zg::D8_SADR, src_addr);
  zg::DmaWrite(zg::D8_MADR, ee::Addr(h.bufPtr));
  zg::DmaWrite(zg::D8_CHCR, zg::kChcrStr);
  *slot = tag;
  slot->id = QVS_DMATAG_REF;
  slot->addr = StoreAddr(h.bufPtr + 16);
  slot->reserved = 0;
  slot->sortkey = Direct(count);
  h.bufPtr += bytes;
  h.numBytes += bytes;
  h.numStrips += 1;
}

void qvWaitDisplayList(u32 trans) {
  const int k = Kind(trans);
  if (!Enabled(_qv_storebuffer_current_[k])) {
    sceGsSyncPath(0, 0);
  } else {
    zg::DmaWaitIdle(zg::D8_CHCR);
  }
}

void qvSetStoreBufferContext(u32 addr, u64 data) {
  const int t = _qv_storebuffer_current_[kTrans];
  const int o = _qv_storebuffer_current_[kOpaque];
  bool direct = !AddContext(t, addr, data);
  if (o != t && !AddContext(o, addr, data)) direct = true;
  if (direct) zgSetGsRegister(static_cast<int>(addr), data);
}

void qvSetStoreBufferContextEx(u32 addr, u64 data, u32 flag) {
  bool direct = false;
  if ((flag & 2) && !AddContext(_qv_storebuffer_current_[kOpaque], addr, data)) direct = true;
  if ((flag & 4) && !AddContext(_qv_storebuffer_current_[kTrans], addr, data)) direct = true;
  if (direct) zgSetGsRegister(static_cast<int>(addr), data);
}

void qvSetStoreBufferDataCall(void* addr, u32 flag) {
  const u8* target = static_cast<const u8*>(addr) + ((flag & 1) ? 32 : 0);
  for (int k : {kOpaque, kTrans}) {
    if (!(flag & (2u << k))) continue;
    const int n = _qv_storebuffer_current_[k];
    QVS_STOREBUFFER* r = Enabled(n);
    if (!r) continue;
    QVS_STOREBUFFER1& h = Half(r);
    if (!RoomForSlots(n, r, h, 1)) continue;
    SetTag(NextSlot(h), QVS_DMATAG_CALL, 0, StoreAddr(target), 0, 0);
    h.numStrips += 1;
  }
}

QVS_DMATAG* qvGetStoreBufferTagPtr(int no) {
  QVS_STOREBUFFER* r = Enabled(no);
  return r ? NextSlot(Half(r)) : nullptr;
}

void qvSortStoreBuffer(int no, QVS_DMATAG* fromdt) {
  QVS_STOREBUFFER* r = Record(no);
  if (!r || !r->used || r->sortMode == 0 || no == _qv_storebuffer_current_[kOpaque]) return;
  QVS_STOREBUFFER1& h = Half(r);
  QVS_DMATAG* end = NextSlot(h);
  if (!fromdt || fromdt < h.tagTop + 3 || fromdt >= end) return;
  // The entry at fromdt stays first. Packet references are sorted in runs: register settings
  // (a CNT with its inline slots) and calls stay where they are, so the state they set still
  // applies to the packets after them and inline slots are never separated from their tag.
  QVS_DMATAG* p = fromdt + EntrySlots(*fromdt);
  while (p < end) {
    if (p->id == QVS_DMATAG_REF) {
      QVS_DMATAG* run = p;
      while (p < end && p->id == QVS_DMATAG_REF) ++p;
      SortRun(run, static_cast<u32>(p - run));
    } else {
      p += EntrySlots(*p);
    }
  }
}

void* qvAllocStoreBuffer(int n, int qwc) {
  QVS_STOREBUFFER* r = Record(n);
  if (!r || !r->used || qwc < 0) return nullptr;
  QVS_STOREBUFFER1& h = Half(r);
  const u32 q = (static_cast<u32>(qwc) + 3) & ~3u;
  auto* p = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(h.bufPtr) + 63) & ~std::uintptr_t{63});
  if (!RoomForBytes(n, h, p, std::uintptr_t{q} * 16)) return nullptr;
  u8* next = p + std::uintptr_t{q} * 16;
  h.numBytes += static_cast<u32>(next - h.bufPtr);
  h.bufPtr = next;
  return p;
}

void qvDrawStoreBufferEx(int n, u32 flag) {
  QVS_STOREBUFFER* r = Record(n);
  if (!r) return;
  QVS_STOREBUFFER1& h = Half(r);
  if (h.numStrips == 0) return;
  // The closing reference and RET take two slots after the entries.
  if (h.numStrips + 5 > r->maxStrips + kQvStoreBufferFixedSlots) {
    std::fprintf(stderr, "store buffer %d: tag area full.\n", n);
    return;
  }
  const unsigned int t0 = syTmrGetCount();

  // Z-mask packets: Z writes as the buffer asks while its entries run, then on again.
  const sceGsZbuf& zb = ZPS.db.draw0.zbuf1;
  auto* ctx = reinterpret_cast<u128*>(h.ctxPtr);
  const u64 zbuf = static_cast<u64>(zb.ZBP()) | static_cast<u64>(zb.PSM()) << 24;
  ctx[0] = zgGifTagAD(1);
  ctx[1] = u128{zbuf | static_cast<u64>(r->zWriteMode == 0 ? 1 : 0) << 32, kGsRegZbuf1};
  ctx[2] = zgGifTagAD(1);
  ctx[3] = u128{zbuf, kGsRegZbuf1};
  SetTag(&h.tagTop[2], QVS_DMATAG_REF, 2, StoreAddr(&ctx[0]), 0, Direct(2));
  QVS_DMATAG* tail = NextSlot(h);
  SetTag(&tail[0], QVS_DMATAG_REF, 2, StoreAddr(&ctx[2]), 0, Direct(2));
  SetTag(&tail[1], QVS_DMATAG_RET, 0, 0, 0, 0);
  h.numStrips += 1;

  if (flag == 1) {
    FlushCache(WRITEBACK_DCACHE);
  } else if (flag == 2) {
    iFlushCache(WRITEBACK_DCACHE);
  }

  const u32 tadr = StoreAddr(h.tagTop);
  if (_qv_storebufer_dma_ch_ == 1) {
    zg::DmaWaitIdle(zg::D1_CHCR);
    zg::DmaWrite(zg::D1_QWC, 0);
    zg::DmaWrite(zg::D1_TADR, tadr);
    zg::DmaWrite(zg::D_STAT, 2);  // clear the channel-1 interrupt status
    zg::DmaWrite(zg::D1_CHCR, zg::kChcrChainTteStart);
  } else {
    zg::DmaWaitIdle(zg::D2_CHCR);
    zg::DmaWrite(zg::D2_QWC, 0);
    zg::DmaWrite(zg::D2_TADR, tadr);
    zg::DmaWrite(zg::D2_CHCR, zg::kChcrChainStart);
  }

  if (h.numBytes > r->peakBytes) r->peakBytes = h.numBytes;
  if (h.numStrips > r->peakStrips) r->peakStrips = h.numStrips;
  r->flushTime = syTmrCountToMicro(syTmrDiffCount(t0, syTmrGetCount()));
}

void qvDrawStoreBuffer(int n) { qvDrawStoreBufferEx(n, 1); }

void qvDisposeStoreBuffer(int n) {
  QVS_STOREBUFFER* r = Record(n);
  if (!r || !r->used) return;
  QVS_STOREBUFFER1& h = Half(r);
  if (h.numStrips == 0) return;
  h.numStrips = 0;
  h.numBytes = 0;
  h.bufPtr = h.bufTop;
  h.ctxPtr = h.ctxTop;
  if (r->type == 2) r->dbIndex ^= 1;
}

void qvSetPrintStoreBuffer(int n) { print_store_buffer = n; }
