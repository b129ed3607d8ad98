// Chunk walking over graphics-library chunk streams read in place.
#include "veldra/vd_qv_chunk.h"

#include <cstring>

namespace {

u32 Word(const void* p, u32 offset) {
  u32 v;
  std::memcpy(&v, static_cast<const u8*>(p) + offset, 4);
  return v;
}

u32 TagOf(const void* cnk) { return Word(cnk, 0); }
u32 SizeOf(const void* cnk) { return Word(cnk, 4); }

const void* Skip(const void* cnk) { return static_cast<const u8*>(cnk) + 8 + SizeOf(cnk); }

constexpr u32 kEofc = VdQvTag("EOFC");

}  // namespace

void* _vdQvGetChunkData(const void* cnk) {
  if (SizeOf(cnk) == 0) return nullptr;
  return const_cast<u8*>(static_cast<const u8*>(cnk) + 8);
}

int _vdQvCheckSubChunk(const void* cnk) {
  const u32 t = TagOf(cnk);
  return t == VdQvTag("POF0") || t == VdQvTag("CPRS") || t == VdQvTag("RVP0");
}

int _vdQvCheckNullChunk(const void* cnk) {
  const u32 t = TagOf(cnk);
  return t == VdQvTag("NULL") || t == VdQvTag("CMNT");
}

void* _vdQvSearchChunkSize(const void* cnk, unsigned tag, unsigned wsize) {
  if (!cnk) return nullptr;
  u64 walked = 0;
  for (;;) {
    if (wsize != 0 && walked + 8 > wsize) return nullptr;
    const u32 t = TagOf(cnk);
    if (t == tag) return const_cast<void*>(cnk);
    if (t == kEofc) return nullptr;
    walked += 8 + u64{SizeOf(cnk)};
    if (wsize != 0 && walked >= wsize) return nullptr;
    cnk = Skip(cnk);
  }
}

void* _vdQvGetNextChunk(const void* cnk) {
  const void* next = Skip(cnk);
  while (_vdQvCheckSubChunk(next) || _vdQvCheckNullChunk(next)) next = Skip(next);
  if (TagOf(next) == kEofc) return nullptr;
  return const_cast<void*>(next);
}
