// Sub-heap core: best fit from a size-ordered free list, blocks carved from the top of the
// chosen free block, immediate merging with free neighbours on release.
#include <cstdint>

#include "ee/asan.h"

#include "kaldo/kd_heap.h"

namespace {
inline u8* Data(_kdHeapBlock* b) { return reinterpret_cast<u8*>(b) + sizeof(_kdHeapBlock); }
inline _kdHeapBlock* HeaderOf(void* p) {
  return reinterpret_cast<_kdHeapBlock*>(static_cast<u8*>(p) - sizeof(_kdHeapBlock));
}
inline bool IsSubFree(const _kdHeapBlock* b) { return b->flag == KD_HEAP_FLAG_KDH; }
inline bool IsSubUsed(const _kdHeapBlock* b) { return b->flag == (KD_HEAP_FLAG_KDH | KD_HEAP_FLAG_USED); }

// Address of the failing check inside the calling routine (the call instruction of KdErrorGetPC).
#define CheckAddress() (KdErrorGetPC() - KD_CALL_INSN_SIZE)

void FreeListRemove(_kdHeapHeader* h, _kdHeapBlock* b) {
  if (b->prev) b->prev->next = b->next; else h->block_free = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = nullptr;
  b->next = nullptr;
}

// Inserts before the first block of equal or greater size: among equals, the newest comes first.
void FreeListInsert(_kdHeapHeader* h, _kdHeapBlock* b) {
  _kdHeapBlock* prev = nullptr;
  _kdHeapBlock* cur = h->block_free;
  while (cur && cur->size < b->size) {
    prev = cur;
    cur = cur->next;
  }
  b->prev = prev;
  b->next = cur;
  if (cur) cur->prev = b;
  if (prev) prev->next = b; else h->block_free = b;
}

void UsedListPush(_kdHeapHeader* h, _kdHeapBlock* b) {
  b->prev = nullptr;
  b->next = h->block_use;
  if (h->block_use) h->block_use->prev = b;
  h->block_use = b;
}

void UsedListRemove(_kdHeapHeader* h, _kdHeapBlock* b) {
  if (b->prev) b->prev->next = b->next; else h->block_use = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = nullptr;
  b->next = nullptr;
}

// Sub-heap areas lie in the arena or the scratchpad.
bool InEeMemory(const void* p, std::size_t n) { return ee::InArena(p, n) || ee::InScratchpad(p, n); }

// A block belongs to a sub-heap only when its owner is a live area that contains it.
bool OwnedByArea(_kdHeapBlock* b) {
  _kdHeapHeader* h = b->heap_header;
  if (!h || h->tag != KD_HEAP_AREA_TAG || h->top != ee::Addr(h)) return false;
  u64 lo = u64{h->top} + sizeof(_kdHeapHeader);
  u64 at = ee::Addr(b);
  return at >= lo && at + sizeof(_kdHeapBlock) + b->size <= u64{h->top} + h->size;
}
}  // namespace

_kdHeapHeader* _getHeapHeader(void* area, u32 from) {
  auto* h = static_cast<_kdHeapHeader*>(area);
  if (!h || h->tag != KD_HEAP_AREA_TAG) {
    KdErrorPrint("Illegal heap area @ %x", from);
    _kdErrorFatalStop(KD_TRAP_HEAP, CheckAddress());
  }
  return h;
}

int _kdHeapInit(void* area, u32 size, u32 align, u32 from) {
  if (!area) {
    KdErrorPrint("Illegal memory area @ %x", from);
    _kdErrorFatalStop(KD_TRAP_HEAP, CheckAddress());
  }
  if (align == 0) align = 1;
  u32 top = ee::Addr(area);
  u32 first = 80;
  if ((u64{top} + 80) % align) first += align - static_cast<u32>((u64{top} + 80) % align);
  if (first >= size) {
    KdErrorPrintFatal("too small heap area @ %x", from);
    return 0;
  }
  auto* h = static_cast<_kdHeapHeader*>(area);
  auto* b = reinterpret_cast<_kdHeapBlock*>(static_cast<u8*>(area) + first - sizeof(_kdHeapBlock));
  h->tag = KD_HEAP_AREA_TAG;
  h->type = 8;
  h->top = top;
  h->size = size;
  h->align = align;
  h->block_top = b;
  h->block_free = b;
  h->block_use = nullptr;
  h->block_count = 1;
  h->use_count = 0;
  h->free_count = 1;
  h->create = from;
  b->flag = KD_HEAP_FLAG_KDH;
  b->from = 0;
  b->prev = b->next = b->a_prev = b->a_next = nullptr;
  b->heap_header = h;
  b->size = size - first;
  ee::AsanPoison(Data(b), b->size);
  return 1;
}

void* _kdHeapAlloc(void* area, u32 size, u32 from) {
  _kdHeapHeader* h = _getHeapHeader(area, from);
  _kdHeapBlock* b = h->block_free;
  while (b && b->size < size) b = b->next;
  if (!b) return nullptr;
  FreeListRemove(h, b);
  u8* data = Data(b);
  u64 data_end = u64{ee::Addr(data)} + b->size;
  u64 c = (data_end - size) / h->align * h->align;
  u64 hdr = c - sizeof(_kdHeapBlock);
  if (hdr <= u64{ee::Addr(data)} + sizeof(_kdHeapBlock)) {
    // At most 32 bytes of free data would remain: the whole block is used.
    b->flag = KD_HEAP_FLAG_KDH | KD_HEAP_FLAG_USED;
    b->from = from;
    UsedListPush(h, b);
    h->use_count++;
    h->free_count--;
    ee::AsanUnpoison(data, b->size);
    return data;
  }
  auto* nb = ee::Ptr<_kdHeapBlock>(static_cast<u32>(hdr));
  ee::AsanUnpoison(nb, static_cast<std::size_t>(data_end - hdr));  // new header and its data
  nb->flag = KD_HEAP_FLAG_KDH | KD_HEAP_FLAG_USED;
  nb->from = from;
  nb->heap_header = h;
  nb->size = static_cast<u32>(data_end - c);
  nb->a_prev = b;
  nb->a_next = b->a_next;
  if (b->a_next) b->a_next->a_prev = nb;
  b->a_next = nb;
  UsedListPush(h, nb);
  b->size = static_cast<u32>(hdr - ee::Addr(data));
  FreeListInsert(h, b);
  h->block_count++;
  h->use_count++;
  return ee::Ptr<void>(static_cast<u32>(c));
}

void _kdHeapFree(void* ptr, u32 from) {
  _kdHeapBlock* b = ptr ? HeaderOf(ptr) : nullptr;
  if (!b || !IsSubUsed(b) || !OwnedByArea(b)) {
    KdErrorPrintFatal("Illegal free call @ %x.", from);
    _kdErrorFatalStop(KD_TRAP_HEAP, CheckAddress());
  }
  _kdHeapHeader* h = b->heap_header;
  b->flag &= ~KD_HEAP_FLAG_USED;
  UsedListRemove(h, b);
  _kdHeapBlock* n = b->a_next;
  if (n && IsSubFree(n)) {
    FreeListRemove(h, n);
    b->a_next = n->a_next;
    if (n->a_next) n->a_next->a_prev = b;
    b->size = static_cast<u32>(ee::Addr(Data(n)) + n->size - ee::Addr(Data(b)));
    n->flag = 0;
    h->free_count--;
    h->block_count--;
  }
  _kdHeapBlock* p = b->a_prev;
  if (p && IsSubFree(p)) {
    FreeListRemove(h, p);
    p->a_next = b->a_next;
    if (b->a_next) b->a_next->a_prev = p;
    p->size = static_cast<u32>(ee::Addr(Data(b)) + b->size - ee::Addr(Data(p)));
    b->flag = 0;
    b = p;
    h->free_count--;
    h->block_count--;
  }
  h->use_count--;
  h->free_count++;
  FreeListInsert(h, b);
  ee::AsanPoison(Data(b), b->size);
}

u32 _kdHeapGetBlockSize(void* ptr, u32 from) {
  _kdHeapBlock* b = ptr ? HeaderOf(ptr) : nullptr;
  if (!b || ((b->flag & 0x00FFFFFFu) != KD_HEAP_FLAG_KDH && b->flag != KD_HEAP_FLAG_SYSUSE)) {
    KdErrorPrint("Illegal heap block @ %x", from);
    _kdErrorFatalStop(KD_TRAP_HEAP, CheckAddress());
  }
  return b->size;
}

// A used block listed by the live area its header names. The header is read only when it lies in
// EE memory, and the area's used list is the proof, so bytes that merely look like a header fail.
__attribute__((no_sanitize_address)) u32 _kdHeapIsUsedBlock(const void* ptr) {
  auto at = reinterpret_cast<std::uintptr_t>(ptr);
  if (at < sizeof(_kdHeapBlock) || at % alignof(_kdHeapBlock)) return 0;
  auto* b = reinterpret_cast<_kdHeapBlock*>(at - sizeof(_kdHeapBlock));
  // The flag is compared here, not through IsSubUsed: a freed header is poisoned under
  // AddressSanitizer, and only this function's own reads are exempt.
  if (!InEeMemory(b, sizeof(_kdHeapBlock)) || b->flag != (KD_HEAP_FLAG_KDH | KD_HEAP_FLAG_USED)) return 0;
  _kdHeapHeader* h = b->heap_header;
  if (b->heap_header.raw() % alignof(_kdHeapHeader) || !InEeMemory(h, sizeof(_kdHeapHeader)) || h->tag != KD_HEAP_AREA_TAG || h->top != ee::Addr(h)) return 0;
  for (_kdHeapBlock* u = h->block_use; u; u = u->next) {
    if (u == b) return 1;
  }
  return 0;
}

void _kdHeapGetStatus(void* area, _kdHeapStatus* stat, u32 from) {
  _kdHeapHeader* h = _getHeapHeader(area, from);
  _kdHeapStatus s{};
  s.total = h->size;
  for (_kdHeapBlock* b = h->block_top; b; b = b->a_next) {
    if (b->flag & KD_HEAP_FLAG_USED) {
      s.use += b->size;
      s.use_count++;
      if (b->size > s.use_max) s.use_max = b->size;
    } else {
      s.free += b->size;
      s.free_count++;
      if (b->size > s.free_max) s.free_max = b->size;
    }
  }
  s.count = s.use_count + s.free_count;
  *stat = s;
}
