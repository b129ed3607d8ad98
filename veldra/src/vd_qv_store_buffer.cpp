// The rendering layer's appends to the graphics library's store buffers: 64-byte padded data
// reservations, and DMA references that unpack data into VU1 memory or send it to the GIF.
#include <initializer_list>

#include "ee/memory.h"
#include "veldra/vd_system_buffer.h"

namespace {

constexpr u32 kVifStcycl11 = 0x01000101;  // STCYCL CL 1, WL 1
constexpr u32 kVifUnpackV4_32 = 0x6C000000;
// Tag slots kept free behind the entries for the frame's closing tags (NEXT, the FINISH
// reference, RET) and the graphics library's closing reference and RET. An entry that runs
// into them has its appends refused; the overrun check after the entry then stops the program.
constexpr u32 kClosingSlots = 17 - 3 - 6;

// Appends one DMA REF tag with two VIF codes to the current opaque (flag 2) and translucent
// (flag 4) store buffers.
void AppendRef(const void* data, unsigned qwc, int flags, u32 vif0, u32 vif1) {
  int current[2];
  qvGetCurrentStoreBuffer(&current[0], &current[1]);
  for (int k : {0, 1}) {
    if (!(flags & (2 << k))) continue;
    const int n = current[k];
    if (n < 0 || n >= _qv_storebuffer_max_ || !_qv_storebuffer_[n].used) continue;
    QVS_STOREBUFFER& r = _qv_storebuffer_[n];
    QVS_STOREBUFFER1& h = r.db[r.dbIndex & 1];
    if (h.numStrips >= r.maxStrips + kClosingSlots) continue;
    QVS_DMATAG* t = h.tagTop + 3 + h.numStrips;
    t->qwc = static_cast<u16>(qwc);
    t->mark = 0;
    t->id = QVS_DMATAG_REF;
    t->addr = ee::Addr(data) & 0x0FFFFFFF;
    t->reserved = vif0;
    t->sortkey = vif1;
    h.numStrips += 1;
  }
}

}  // namespace

void* _vdQvAllocStoreBuffer(int n, int qwc) {
  void* p = qvAllocStoreBuffer(n, qwc);
  if (!p) return nullptr;
  // The block must end on a 64-byte boundary. The graphics library already reserves whole
  // 64-byte lines, so this pads only when its reservation ends inside one.
  const QVS_STOREBUFFER& r = _qv_storebuffer_[n];
  if (ee::Addr(r.db[r.dbIndex & 1].bufPtr) % 64 != 0) qvAllocStoreBuffer(n, 0);
  return p;
}

void _vdQvSetStoreBufferDataRefUnpack(unsigned vu_addr, void* data, unsigned qwc, int flags) {
  AppendRef(data, qwc, flags, kVifStcycl11, kVifUnpackV4_32 | (qwc & 0xFF) << 16 | (vu_addr & 0x3FF));
}

void _vdQvSetStoreBufferDataRefDirect(void* data, unsigned qwc, int flags) {
  AppendRef(data, qwc, flags, 0, kVifDirect | (qwc & 0xFFFF));
}
