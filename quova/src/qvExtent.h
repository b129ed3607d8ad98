// The bytes a piece of motion or shape data lies in, as its container gave them: data that stores
// no lengths is read only where it lies wholly inside.
#pragma once
#include <cstdint>

#include "ee/types.h"

struct QvExtent {
  const u8* lo = nullptr;  // null: unknown, every read is trusted
  const u8* hi = nullptr;

  static QvExtent Of(const void* base, u32 size) {
    const u8* b = static_cast<const u8*>(base);
    return {b, b ? b + size : nullptr};
  }
  // True when [p, p + bytes) lies inside (or no extent is known).
  bool Holds(const void* p, u64 bytes) const {
    if (!lo) return true;
    const u8* b = static_cast<const u8*>(p);
    return b >= lo && b <= hi && bytes <= static_cast<u64>(hi - b);
  }
  // As Holds, for data read in words: inside a known extent it must also start on a word.
  bool HoldsWords(const void* p, u64 bytes) const {
    return Holds(p, bytes) && (!lo || (reinterpret_cast<uintptr_t>(p) & 3) == 0);
  }
};
