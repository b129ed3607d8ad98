// KdSegment: the sub-heap's policy over an address range the program cannot touch:
// best fit, carve from the top of the chosen range, merge on release.
#include "kaldo/kd_segment.h"

#include <cstdio>
#include <cstdlib>

#include "kaldo/kd_heap.h"

// Hands out address ranges from a span it never reads or writes, keeping the bookkeeping in
// separate descriptors. Each descriptor in service sits in an address-ordered chain that covers
// the span without gaps, and in either the size-sorted free chain or the use chain, which share
// the same two link fields. Get moves a range from free to used, splitting it when room is left
// below; Release moves it back and joins it with free neighbours.
KdSegment::KdSegment(u32 top, u32 size, u32 align, int bnum)
    : _kd_top(0), _kd_size(0), _kd_align(align ? align : 1), _kd_block(nullptr), _kd_free_pool(nullptr),
      _kd_mem_chain(nullptr), _kd_free_chain(nullptr), _kd_use_chain(nullptr) {
  _kd_tag_name = KdTag("KSEG");
  if (size == 0) {
    ErrorPrint("too small size");
    SetError();
    return;
  }
  // Address 0 is given up because Get returns 0 for failure. With top 0, size 0x100 and align 16,
  // top becomes 1 and then 16, leaving 0xF0 bytes.
  if (top == 0) {
    top = 1;
    size -= 1;
  }
  if (top % _kd_align) {
    u32 lift = _kd_align - top % _kd_align;
    if (lift >= size) {
      ErrorPrint("too small size");
      SetError();
      return;
    }
    top += lift;
    size -= lift;
  }
  _kd_top = top;
  _kd_size = size;
  // A positive bnum fixes the number of descriptors up front; otherwise each one comes from the
  // heap. A non-null _kd_block later tells the two modes apart.
  if (bnum > 0) {
    u64 bytes = u64{static_cast<u32>(bnum)} * sizeof(KdSegmentBlock);
    _kd_block = bytes <= 0xFFFFFFFFu ? static_cast<KdSegmentBlock*>(KdHeapAlloc(static_cast<u32>(bytes), 0)) : nullptr;
    if (!_kd_block) {
      ErrorPrint(1, "ct");
      SetError();
      return;
    }
    for (int i = 0; i < bnum; ++i) _kd_block[i].next = i + 1 < bnum ? &_kd_block[i + 1] : nullptr;
    _kd_free_pool = _kd_block;
  }
  KdSegmentBlock* b = _getBlock();
  if (!b) {
    SetError();
    return;
  }
  *b = KdSegmentBlock{0, top, size, nullptr, nullptr, nullptr, nullptr};
  _kd_mem_chain = b;
  _kd_free_chain = b;
  SetReady();
}

KdSegment::~KdSegment() {
  if (_kd_block) {
    KdHeapFree(_kd_block, 0);
  } else {
    for (KdSegmentBlock* b = _kd_mem_chain; b;) {
      KdSegmentBlock* n = b->a_next;
      KdHeapFree(b, 0);
      b = n;
    }
  }
}

KdSegmentBlock* KdSegment::_getBlock() {
  if (_kd_block) {
    KdSegmentBlock* b = _kd_free_pool;
    if (b) _kd_free_pool = b->next;
    return b;
  }
  return static_cast<KdSegmentBlock*>(KdHeapAlloc(sizeof(KdSegmentBlock), 0));
}

void KdSegment::_freeBlock(KdSegmentBlock* b) {
  if (_kd_block) {
    b->next = _kd_free_pool;
    _kd_free_pool = b;
  } else {
    KdHeapFree(b, 0);
  }
}

// Keeps the chain in ascending size, so the first fit Get finds is the best fit. A block must be
// unlinked before its size changes.
void KdSegment::FreeChainInsert(KdSegmentBlock* b) {
  KdSegmentBlock* prev = nullptr;
  KdSegmentBlock* cur = _kd_free_chain;
  while (cur && cur->size < b->size) {
    prev = cur;
    cur = cur->next;
  }
  b->prev = prev;
  b->next = cur;
  if (cur) cur->prev = b;
  if (prev) prev->next = b; else _kd_free_chain = b;
}

void KdSegment::FreeChainRemove(KdSegmentBlock* b) {
  if (b->prev) b->prev->next = b->next; else _kd_free_chain = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = b->next = nullptr;
}

void KdSegment::UseChainRemove(KdSegmentBlock* b) {
  if (b->prev) b->prev->next = b->next; else _kd_use_chain = b->next;
  if (b->next) b->next->prev = b->prev;
  b->prev = b->next = nullptr;
}

u32 KdSegment::Get(u32 size) {
  KdSegmentBlock* r = _kd_free_chain;
  while (r && r->size < size) r = r->next;
  if (!r) return 0;
  // Rounding down aligns the start, and the slack goes to the used block. For a free range at 16
  // of 240 bytes, a request for 100 gives 156, then 144 with align 16: 112 bytes used, 128 left
  // free.
  u32 cand = (r->uval + r->size - size) / _kd_align * _kd_align;
  KdSegmentBlock* used;
  if (cand > r->uval) {
    // Taken before any chain is touched, so running out of descriptors leaves the segment
    // unchanged.
    used = _getBlock();
    if (!used) return 0;
    FreeChainRemove(r);
    *used = KdSegmentBlock{KD_SEGMENT_USED, cand, r->uval + r->size - cand, nullptr, nullptr, r, r->a_next};
    if (r->a_next) r->a_next->a_prev = used;
    r->a_next = used;
    r->size = cand - r->uval;
    FreeChainInsert(r);
  } else {
    FreeChainRemove(r);
    r->flag |= KD_SEGMENT_USED;
    used = r;
  }
  used->prev = nullptr;
  used->next = _kd_use_chain;
  if (_kd_use_chain) _kd_use_chain->prev = used;
  _kd_use_chain = used;
  return used->uval;
}

void KdSegment::Release(u32 uval) {
  KdSegmentBlock* b = _kd_use_chain;
  while (b && b->uval != uval) b = b->next;
  if (!b) {
    ErrorPrint("bad free val");
    std::fflush(stdout);
    std::abort();
  }
  b->flag &= ~KD_SEGMENT_USED;
  UseChainRemove(b);
  KdSegmentBlock* n = b->a_next;
  if (n && !(n->flag & KD_SEGMENT_USED)) {
    FreeChainRemove(n);
    b->size += n->size;
    b->a_next = n->a_next;
    if (n->a_next) n->a_next->a_prev = b;
    _freeBlock(n);
  }
  // The upper neighbour is already absorbed, so b's size and a_next cover both when the lower one
  // takes them over.
  KdSegmentBlock* p = b->a_prev;
  if (p && !(p->flag & KD_SEGMENT_USED)) {
    FreeChainRemove(p);
    p->size += b->size;
    p->a_next = b->a_next;
    if (b->a_next) b->a_next->a_prev = p;
    _freeBlock(b);
    b = p;
  }
  FreeChainInsert(b);
}
