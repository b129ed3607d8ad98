// The system allocator (headers over the C library allocator), the KdHeap object over the
// sub-heap core, and the debug fill of blocks.
#include <cstdint>

#include "kaldo/kd_heap.h"

namespace {
// Bit 1 fills a block as it is handed out, bit 2 as it is released, and 0 turns both off. These
// settings serve the system allocator; a KdHeap carries its own.
u32 _fill_mode = 0;
u32 _fill_random_seed = 0;
u8 _fill_pattern = 0;
u8 _fill_random_mask = 0;

// Address of the failing check inside the calling routine (the call instruction of KdErrorGetPC).
#define CheckAddress() (KdErrorGetPC() - KD_CALL_INSN_SIZE)

void* SystemAllocFilled(u32 size, u32 align, u32 from) {
  void* p = _kdHeapSystemAlloc(size, align, from);
  if (!p) {
    KdLogPrint("heap alloc fail @ %x", from);
    return nullptr;
  }
  if (_fill_mode & 1) _fill_random_seed = _fillBlock(p, _fill_random_seed, _fill_pattern, _fill_random_mask);
  return p;
}
}  // namespace

void _kdHeapSystemInit() {
  _fill_mode = 0;
  _fill_random_seed = 0;
  _fill_pattern = 0;
  _fill_random_mask = 0;
}
void _kdHeapSystemFinish() { _kdHeapSystemInit(); }

// The seed is left alone, so a new mode or pattern continues the random sequence instead of
// restarting it.
void _kdHeapSystemSetFill(u32 mode, u8 pattern, u8 random_mask) {
  _fill_mode = mode;
  _fill_pattern = pattern;
  _fill_random_mask = random_mask;
}

void* _kdHeapSystemAlloc(u32 size, u32 align, u32 from) {
  if (align == 0) align = 64;
  // size + align + 32 must not wrap.
  if (u64{size} + align + sizeof(_kdHeapBlock) > 0xFFFFFFFFu) return nullptr;
  u32 total = size + align + sizeof(_kdHeapBlock);
  void* raw = ee::Malloc(total);
  if (!raw) return nullptr;
  // Adding a full align before rounding down puts p above raw + 32, which leaves room for the
  // header, and at most at raw + 32 + align, so size bytes still fit in total. With raw 0x1000 and
  // align 64, p is 0x1040 and the header sits at 0x1020.
  u64 p = (u64{ee::Addr(raw)} + sizeof(_kdHeapBlock) + align) / align * align;
  auto* b = ee::Ptr<_kdHeapBlock>(static_cast<u32>(p - sizeof(_kdHeapBlock)));
  b->flag = KD_HEAP_FLAG_SYSUSE;
  b->from = from;
  b->prev = b->next = b->a_next = nullptr;
  // Keeps the raw address, because that is what ee::Free must get back, not the shifted p.
  b->a_prev = static_cast<_kdHeapBlock*>(raw);
  b->heap_header = nullptr;
  b->size = size;
  return ee::Ptr<void>(static_cast<u32>(p));
}

void _kdHeapSystemFree(void* ptr, u32 from) {
  if (!ptr) {
    KdErrorPrintFatal("Illegal free call @ %x.", from);
    _kdErrorFatalStop(KD_TRAP_HEAP, CheckAddress());
  }
  auto* b = reinterpret_cast<_kdHeapBlock*>(static_cast<u8*>(ptr) - sizeof(_kdHeapBlock));
  // System blocks are created with a null heap_header and sub-heap blocks name their area there,
  // so one free call serves both kinds.
  if (b->heap_header) {
    _kdHeapFree(ptr, from);  // refuses a block its header does not really place in that area
    return;
  }
  if (b->flag != KD_HEAP_FLAG_SYSUSE) {
    KdErrorPrintFatal("Illegal free call @ %x.", from);
    _kdErrorFatalStop(KD_TRAP_HEAP, CheckAddress());
  }
  // Marked before ee::Free, since the header lies inside the memory being given back.
  b->flag = KD_HEAP_FLAG_SYSFREE;
  ee::Free(b->a_prev.get());
}

// Kept out of line so that KD_CALLER_ADDRESS yields the code that asked for the block; a wrapper
// can pass its own caller in from instead.
__attribute__((noinline)) void* KdHeapAlloc(u32 size, u32 from) {
  if (!from) from = KD_CALLER_ADDRESS();
  return SystemAllocFilled(size, 64, from);
}

__attribute__((noinline)) void* KdHeapAlign(u32 size, u32 align, u32 from) {
  if (!from) from = KD_CALLER_ADDRESS();
  return SystemAllocFilled(size, align, from);
}

__attribute__((noinline)) void KdHeapFree(void* ptr, u32 from) {
  if (!from) from = KD_CALLER_ADDRESS();
  // The fill has to precede the release because _fillBlock takes the length from the block's
  // header.
  if ((_fill_mode & 2) && ptr) _fill_random_seed = _fillBlock(ptr, _fill_random_seed, _fill_pattern, _fill_random_mask);
  _kdHeapSystemFree(ptr, from);
}

__attribute__((noinline)) u32 KdHeapGetBlockSize(void* ptr, u32 from) {
  if (!from) from = KD_CALLER_ADDRESS();
  return _kdHeapGetBlockSize(ptr, from);
}

// A system block is proven by the arena block it was carved from, which must hold it whole.
__attribute__((no_sanitize_address)) u32 KdHeapIsLiveBlock(const void* ptr) {
  if (_kdHeapIsUsedBlock(ptr)) return 1;
  auto at = reinterpret_cast<std::uintptr_t>(ptr);
  if (at < sizeof(_kdHeapBlock) || at % alignof(_kdHeapBlock)) return 0;
  auto* b = reinterpret_cast<const _kdHeapBlock*>(at - sizeof(_kdHeapBlock));
  // The arena test must come first: ptr may be any address, and the header fields can be read only
  // once they are known to lie in the arena.
  if (!ee::InArena(b, sizeof(_kdHeapBlock)) || b->flag != KD_HEAP_FLAG_SYSUSE || b->heap_header) return 0;
  const void* raw = b->a_prev.get();
  if (!ee::IsBlock(raw) || raw > static_cast<const void*>(b)) return 0;
  u64 end = u64{ee::Addr(raw)} + ee::BlockSize(raw);
  return u64{at} + b->size <= end ? 1 : 0;
}

// Fills the size recorded in the header, which for a sub-heap block can exceed the size asked for.
// Bits set in mask are random and the others come from pattern: pattern 0xA5 with mask 0x0F gives
// bytes 0xA0 to 0xAF. The returned seed must be stored by the caller to carry the sequence on.
u32 _fillBlock(void* ptr, u32 seed, u8 pattern, u8 mask) {
  u32 n = KdHeapGetBlockSize(ptr, 0);
  u8* p = static_cast<u8*>(ptr);
  if (mask == 0) {
    KdMemSet(p, pattern, n);
    return seed;
  }
  pattern &= static_cast<u8>(~mask);
  for (u32 i = 0; i < n; ++i) {
    seed ^= KdErrorGetRandom();
    p[i] = static_cast<u8>((seed & mask) | pattern);
  }
  return seed;
}

KdHeap::KdHeap(void* area, u32 size, u32 align)
    : _kd_top(nullptr), _kd_fill_mode(0), _kd_fill_random_seed(0), _kd_fill_pattern(0), _kd_fill_random_mask(0) {
  _kd_tag_name = KdTag("HEAP");
  _kd_fill_random_seed = KdErrorGetRandomSeed();
  // On failure _kd_top stays null, which makes Alloc return null without a log line.
  if (_kdHeapInit(area, size, align, _kd_create_ptr)) {
    _kd_top = area;
    SetReady();
  } else {
    SetError();
  }
}

__attribute__((noinline)) void* KdHeap::Alloc(u32 size, u32 from) {
  if (!_kd_top) return nullptr;
  if (!from) from = KD_CALLER_ADDRESS();
  void* p = _kdHeapAlloc(_kd_top, size, from);
  if (!p) {
    KdLogPrint("heap alloc fail @ %x", from);
    return nullptr;
  }
  if (_kd_fill_mode & 1) _kd_fill_random_seed = _fillBlock(p, _kd_fill_random_seed, _kd_fill_pattern, _kd_fill_random_mask);
  return p;
}

__attribute__((noinline)) void KdHeap::Free(void* ptr, u32 from) {
  if (!from) from = KD_CALLER_ADDRESS();
  if ((_kd_fill_mode & 2) && ptr) {
    _kd_fill_random_seed = _fillBlock(ptr, _kd_fill_random_seed, _kd_fill_pattern, _kd_fill_random_mask);
  }
  // No area is passed: the block's own header names the heap it goes back to.
  _kdHeapFree(ptr, from);
}

__attribute__((noinline)) void KdHeap::GetStatus(KdHeapStatus* stat, u32 from) const {
  if (!from) from = KD_CALLER_ADDRESS();
  _kdHeapGetStatus(_kd_top, stat, from);
}
