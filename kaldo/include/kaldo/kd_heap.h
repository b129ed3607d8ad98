// Heaps: the system allocator (32-byte headers over the C library allocator) and best-fit
// sub-heaps over caller-owned areas, sharing one block-header layout; memory utilities.
#pragma once
#include "kaldo/kd_base.h"

// 32-byte header in front of every block either allocator hands out.
struct _kdHeapHeader;
struct _kdHeapBlock {
  u32 flag;
  u32 from;
  ee::Ptr32<_kdHeapBlock> prev;
  ee::Ptr32<_kdHeapBlock> next;
  ee::Ptr32<_kdHeapBlock> a_prev;  // system block: the pointer the C allocator returned
  ee::Ptr32<_kdHeapBlock> a_next;
  ee::Ptr32<_kdHeapHeader> heap_header;
  u32 size;
};
static_assert(sizeof(_kdHeapBlock) == 32);

// 48-byte header at the start of a sub-heap area.
struct _kdHeapHeader {
  u32 tag;
  u32 type;
  u32 top;
  u32 size;
  u32 align;
  ee::Ptr32<_kdHeapBlock> block_top;
  ee::Ptr32<_kdHeapBlock> block_free;
  ee::Ptr32<_kdHeapBlock> block_use;
  u32 block_count;
  u32 use_count;
  u32 free_count;
  u32 create;
};
static_assert(sizeof(_kdHeapHeader) == 48);

inline constexpr u32 KD_HEAP_FLAG_KDH = 0x0048444B;  // "KDH" in memory order
inline constexpr u32 KD_HEAP_FLAG_USED = 0x80000000u;
inline constexpr u32 KD_HEAP_FLAG_SYSUSE = KdTag("!USE");
inline constexpr u32 KD_HEAP_FLAG_SYSFREE = KdTag("FREE");
inline constexpr u32 KD_HEAP_AREA_TAG = KdTag("KDHL");

struct KdHeapStatus {
  u32 total;
  u32 count;
  u32 use;
  u32 use_max;
  u32 use_count;
  u32 free;
  u32 free_max;
  u32 free_count;
};
using _kdHeapStatus = KdHeapStatus;

// System allocator. `from` 0 records the caller's own call site.
void* KdHeapAlloc(u32 size, u32 from);
void* KdHeapAlign(u32 size, u32 align, u32 from);
void KdHeapFree(void* ptr, u32 from);
u32 KdHeapGetBlockSize(void* ptr, u32 from);
// 1 when ptr starts a live block that KdHeapFree takes back (a system block, or a used block of a
// sub-heap area), else 0. Never stops and reads only EE memory, so any address may be asked.
u32 KdHeapIsLiveBlock(const void* ptr);

class KdHeap : public KdBase {
 public:
  __attribute__((noinline)) KdHeap(void* area, u32 size, u32 align);
  ~KdHeap() = default;

  void* Alloc(u32 size, u32 from);
  void Free(void* ptr, u32 from);
  void GetStatus(KdHeapStatus* stat, u32 from) const;
  void* GetTop() const { return _kd_top; }

  // Debug fill of this heap's blocks: bit 0 on allocation, bit 1 before release.
  void SetFillMode(u32 mode, u8 pattern, u8 random_mask) {
    _kd_fill_mode = mode;
    _kd_fill_pattern = pattern;
    _kd_fill_random_mask = random_mask;
  }

 private:
  void* _kd_top;
  u32 _kd_fill_mode;
  u32 _kd_fill_random_seed;
  u8 _kd_fill_pattern;
  u8 _kd_fill_random_mask;
};

// Core routines on an area.
int _kdHeapInit(void* area, u32 size, u32 align, u32 from);
void* _kdHeapAlloc(void* area, u32 size, u32 from);
void _kdHeapFree(void* ptr, u32 from);
u32 _kdHeapGetBlockSize(void* ptr, u32 from);
u32 _kdHeapIsUsedBlock(const void* ptr);
void _kdHeapGetStatus(void* area, _kdHeapStatus* stat, u32 from);
_kdHeapHeader* _getHeapHeader(void* area, u32 from);
void* _kdHeapSystemAlloc(u32 size, u32 align, u32 from);
void _kdHeapSystemFree(void* ptr, u32 from);
u32 _fillBlock(void* ptr, u32 seed, u8 pattern, u8 mask);
void _kdHeapSystemInit();
void _kdHeapSystemFinish();
// System-allocator fill settings (off unless set, as in the shipped configuration).
void _kdHeapSystemSetFill(u32 mode, u8 pattern, u8 random_mask);

// Memory utilities.
void KdMemCopy(void* dst, const void* src, u32 size);
void KdMemCopy32(void* dst, const void* src, u32 size);
void KdMemCopy16(void* dst, const void* src, u32 size);
void KdMemSet(void* dst, u8 value, u32 size);
void KdMemSet32(void* dst, u32 value, u32 count);
inline u32 KdMemUnifyValue32(u32 value) { return __builtin_bswap32(value); }
