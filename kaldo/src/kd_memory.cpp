// Memory utilities: overlap-safe copies, fills. memmove picks the widest moves itself.
#include <cstring>

#include "kaldo/kd_heap.h"

// Copies and fills raw memory, with every copy going through one memmove, so source and
// destination may overlap.
void KdMemCopy(void* dst, const void* src, u32 size) {
  if (size) std::memmove(dst, src, size);
}
// Rounds the byte count down to whole words: a size of 7 copies 4 bytes.
void KdMemCopy32(void* dst, const void* src, u32 size) { KdMemCopy(dst, src, size & ~3u); }
void KdMemCopy16(void* dst, const void* src, u32 size) { KdMemCopy(dst, src, size & ~1u); }
void KdMemSet(void* dst, u8 value, u32 size) {
  if (size) std::memset(dst, value, size);
}
// Counts words, not bytes.
void KdMemSet32(void* dst, u32 value, u32 count) {
  auto* p = static_cast<u32*>(dst);
  for (u32 i = 0; i < count; ++i) p[i] = value;
}
