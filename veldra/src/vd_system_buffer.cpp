// The system buffer: the store buffers and the draw work in one block between four guard zones,
// the draw-order chaining of a frame's lists, and their close, kick, flip and cancel.
#include "veldra/vd_system_buffer.h"

#include <algorithm>
#include <cstdint>

#include "gravenor/gv_system.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "veldra/vd_system.h"

namespace {

enum : int { kOpaque = 0, kTrans = 1 };
constexpr u32 kAlign = 64;
constexpr u32 kGuardCount = 4;
constexpr u32 kGuardWords = kVdSystemBufferGuardSize / 4;
// The translucent list's closing FINISH write and the XY offset packet sit in the store buffer's
// context area, behind the graphics library's two Z-mask packets.
constexpr u32 kXyOffsetContextOffset = 64;
constexpr u8 kTagNext = 0x20;  // DMA tag ID 2: go on at the tag address

QVS_STOREBUFFER _vd_store_buffer[2];
u32* _vd_guard[kGuardCount];

struct DrawWork {
  u8* top;
  u32 size;
  u32 used;
};
DrawWork _vd_draw_work;

// Tag slots of the open draw order: the tops of both lists when it began, and the translucent
// list's end after the last draw order (null when none is open since the last close).
struct DrawOrder {
  QVS_DMATAG* opaque_top;
  QVS_DMATAG* trans_top;
  QVS_DMATAG* trans_end;
};
DrawOrder _vd_draw_order;

// Never reset, so a mark of an earlier run of the layer cannot match.
u32 _vd_list_serial = 1;

// Bytes of one double-buffered store buffer.
u64 StoreBufferSize(u32 nvert, u32 nstrip) { return 2 * (u64{nvert} * 3 * 16 + (u64{nstrip} + 17) * 16 + 1088); }

QVS_STOREBUFFER1& CurrentHalf(int n) {
  QVS_STOREBUFFER& r = _vd_store_buffer[n & 1];
  return r.db[r.dbIndex & 1];
}

// Next tag slot of a list: after the graphics library's three slots and the entries.
QVS_DMATAG* ListEnd(int n) {
  QVS_STOREBUFFER1& h = CurrentHalf(n);
  return h.tagTop + 3 + h.numStrips;
}

u32 DmaAddr(const void* p) { return ee::Addr(p) & 0x0FFFFFFF; }

void WriteTag(QVS_DMATAG* t, u8 id, const void* addr) {
  t->qwc = 0;
  t->mark = 0;
  t->id = id;
  t->addr = addr ? DmaAddr(addr) : 0;
  t->reserved = 0;
  t->sortkey = 0;
}

[[noreturn]] void Fatal(const char* message) {
  KdErrorPrintFatal("%s", message);
  _kdErrorFatalStop(KD_TRAP_HEAP, KdErrorGetPC());
}

// The saved XY offset packet; null while the system buffer is not set up.
u128* XyOffsetPacket() {
  if (!_vd_store_buffer[kOpaque].used) return nullptr;
  return reinterpret_cast<u128*>(CurrentHalf(kOpaque).ctxTop + kXyOffsetContextOffset);
}

}  // namespace

int VdSystemBufferCalculateSize(const VdSystemBufferParam* param) {
  const u64 size = StoreBufferSize(param->num_vertex_opaque, param->num_strip_opaque) +
                   StoreBufferSize(param->num_vertex_trans, param->num_strip_trans) + param->size_draw_work +
                   kGuardCount * kVdSystemBufferGuardSize;
  return static_cast<int>(size);
}

int VdSystemBufferInit(const VdSystemBufferParam* param, void* block) {
  // The store buffers start 64 bytes in and must be 64-byte aligned, or the opaque buffer (which
  // the graphics library aligns itself) would run into guard 1.
  if (!block || ee::Addr(block) % kAlign != 0) {
    KdErrorPrint("system buffer block not 64-byte aligned.");
    return 0;
  }
  const u32 o = static_cast<u32>(StoreBufferSize(param->num_vertex_opaque, param->num_strip_opaque));
  const u32 t = static_cast<u32>(StoreBufferSize(param->num_vertex_trans, param->num_strip_trans));
  const u32 w = param->size_draw_work;
  u8* base = static_cast<u8*>(block);

  qvInitStoreBuffer(_vd_store_buffer, 2);
  qvSetStoreBufferDmaChannel(1);
  qvOpenStoreBuffer(kOpaque, base + 64, param->num_vertex_opaque, param->num_strip_opaque, 2, o);
  // The library starts the translucent buffer at the next 64-byte boundary: when 128 + O is only
  // 32-byte aligned, the end of its second half's context area (which nothing writes while the
  // buffer is chained behind the opaque one) lies in guard 2, where a write would be caught.
  u8* trans = base + 128 + o;
  const u32 trans_skip = (kAlign - ee::Addr(trans) % kAlign) % kAlign;
  qvOpenStoreBuffer(kTrans, trans, param->num_vertex_trans, param->num_strip_trans, 2, t + trans_skip);
  qvSetStoreBufferSortMode(kOpaque, 0, 1);
  qvSetStoreBufferSortMode(kTrans, 0, 0);
  // The upper halves of each half's first two tags carry no VIF codes.
  for (QVS_STOREBUFFER& r : _vd_store_buffer) {
    for (QVS_STOREBUFFER1& h : r.db) {
      h.tagTop[0].reserved = h.tagTop[0].sortkey = 0;
      h.tagTop[1].reserved = h.tagTop[1].sortkey = 0;
    }
  }
  qvSetCurrentStoreBuffer(kOpaque, kTrans);
  qvSetPrintStoreBuffer(kTrans);

  u8* work = base + 192 + o + t;
  u8* aligned = ee::Ptr<u8>((ee::Addr(work) + kAlign - 1) & ~(kAlign - 1));
  const u32 skip = static_cast<u32>(aligned - work);
  _vd_draw_work = DrawWork{aligned, w > skip ? w - skip : 0, 0};

  _vd_guard[0] = reinterpret_cast<u32*>(base);
  _vd_guard[1] = reinterpret_cast<u32*>(base + 64 + o);
  _vd_guard[2] = reinterpret_cast<u32*>(base + 128 + o + t);
  _vd_guard[3] = reinterpret_cast<u32*>(base + 192 + o + t + w);
  for (u32* g : _vd_guard) KdMemSet32(g, kVdSystemBufferGuardWord, kGuardWords);

  VdSystemStatus* s = _vdSystemGetStatusUpdate();
  s->num_vertex_opaque = _vd_store_buffer[kOpaque].db[0].bufSize;
  s->num_strip_opaque = _vd_store_buffer[kOpaque].maxStrips;
  s->num_vertex_trans = _vd_store_buffer[kTrans].db[0].bufSize;
  s->num_strip_trans = _vd_store_buffer[kTrans].maxStrips;
  s->size_draw_work = _vd_draw_work.size;

  _vd_draw_order = DrawOrder{nullptr, nullptr, nullptr};
  return 1;
}

int VdSystemBufferFinish() {
  qvCloseStoreBuffer(kTrans);
  qvCloseStoreBuffer(kOpaque);
  qvExitStoreBuffer();
  return 1;
}

QVS_STOREBUFFER* _vdSystemBufferGetStoreBuffer(int n) { return &_vd_store_buffer[n & 1]; }

void* _vdSystemBufferGetEntryWork(unsigned size) {
  const u64 need = (u64{size} + kAlign - 1) & ~u64{kAlign - 1};
  if (_vd_draw_work.used + need > _vd_draw_work.size) {
    KdErrorPrint("entry work alloc fail.");
    return nullptr;
  }
  void* p = _vd_draw_work.top + _vd_draw_work.used;
  _vd_draw_work.used += static_cast<u32>(need);
  return p;
}

VdSystemStatus* _vdSystemBufferReleaseAllEntry() {
  VdSystemStatus* s = _vdSystemGetStatusUpdate();
  s->use_draw_work = _vd_draw_work.used;
  s->peak_draw_work = std::max(s->peak_draw_work, _vd_draw_work.used);
  _vd_draw_work.used = 0;
  return s;
}

int _vdSystemBufferEnterDrawOrder() {
  int chained = 0;
  if (_vd_draw_order.trans_end) {
    // The previous draw order's translucent part goes on with this one's opaque part.
    WriteTag(_vd_draw_order.trans_end, kTagNext, ListEnd(kOpaque));
    CurrentHalf(kTrans).numStrips += 1;
    _vd_draw_order.trans_end = nullptr;
    chained = 1;
  }
  _vd_draw_order.opaque_top = ListEnd(kOpaque);
  _vd_draw_order.trans_top = ListEnd(kTrans);
  GvSetGsZbuf(GV_BUFFER_BOTH);
  GvSetGsRegister(gs::COLCLAMP, 1, GV_BUFFER_OPAQUE);
  return chained;
}

void _vdSystemBufferLeaveDrawOrder() {
  WriteTag(ListEnd(kOpaque), kTagNext, _vd_draw_order.trans_top);
  CurrentHalf(kOpaque).numStrips += 1;
  _vd_draw_order.trans_end = ListEnd(kTrans);
}

int _vdSystemBufferTerminate() {
  if (!_vd_draw_order.trans_end) return 0;
  GvSetGsRegister(gs::FINISH, 1, GV_BUFFER_TRANS);
  WriteTag(ListEnd(kTrans), QVS_DMATAG_RET, nullptr);
  CurrentHalf(kTrans).numStrips += 1;

  for (u32* g : _vd_guard) {
    if (g[0] != kVdSystemBufferGuardWord || g[kGuardWords - 1] != kVdSystemBufferGuardWord) {
      Fatal("DrawEntryBuffer overruns.");
    }
  }

  VdSystemStatus* s = _vdSystemGetStatusUpdate();
  const QVS_STOREBUFFER1& op = CurrentHalf(kOpaque);
  const QVS_STOREBUFFER1& tr = CurrentHalf(kTrans);
  s->use_vertex_opaque = op.numBytes;
  s->use_strip_opaque = op.numStrips;
  s->use_vertex_trans = tr.numBytes;
  s->use_strip_trans = tr.numStrips;
  s->peak_vertex_opaque = std::max(s->peak_vertex_opaque, s->use_vertex_opaque);
  s->peak_strip_opaque = std::max(s->peak_strip_opaque, s->use_strip_opaque);
  s->peak_vertex_trans = std::max(s->peak_vertex_trans, s->use_vertex_trans);
  s->peak_strip_trans = std::max(s->peak_strip_trans, s->use_strip_trans);

  _vd_draw_order.trans_end = nullptr;
  return 1;
}

void _vdSystemBufferKick() { qvDrawStoreBuffer(kOpaque); }

void _vdSystemBufferFlip() {
  qvDisposeStoreBuffer(kOpaque);
  qvDisposeStoreBuffer(kTrans);
  ++_vd_list_serial;
}

void _vdSystemBufferCancel() {
  for (int n : {kOpaque, kTrans}) {
    QVS_STOREBUFFER1& h = CurrentHalf(n);
    h.bufPtr = h.bufTop;
    h.numBytes = 0;
    h.numStrips = 0;
  }
  ++_vd_list_serial;
}

u32 _vdSystemBufferGetListSerial() { return _vd_list_serial; }

void _vdSystemBufferCheckSBOverRun() {
  const QVS_STOREBUFFER1& op = CurrentHalf(kOpaque);
  if (op.numStrips >= _vd_store_buffer[kOpaque].maxStrips || op.numBytes >= op.bufSize) {
    Fatal("StoreBuffer(opaque) overruns.");
  }
  const QVS_STOREBUFFER1& tr = CurrentHalf(kTrans);
  if (tr.numStrips >= _vd_store_buffer[kTrans].maxStrips || tr.numBytes >= tr.bufSize) {
    Fatal("StoreBuffer(trans) overruns.");
  }
}

void _vdSystemBufferSaveXyOffset(u64 xyoffset) {
  u128* q = XyOffsetPacket();
  if (!q) return;
  q[0] = u128{0x1000000000008001ull, 0xE};  // NLOOP 1, EOP, PACKED, A+D
  q[1] = u128{xyoffset, gs::XYOFFSET_1};
}

void _vdSystemBufferStoreXyOffset() {
  if (u128* q = XyOffsetPacket()) _vdQvSetStoreBufferDataRefDirect(q, 2, 6);
}

u64 _vdSystemBufferGetXyOffset() {
  const u128* q = XyOffsetPacket();
  return q ? q[1].lo : 0;
}

void _vdSystemBufferSetXyOffset(u64 xyoffset) {
  if (u128* q = XyOffsetPacket()) q[1].lo = xyoffset;
}
