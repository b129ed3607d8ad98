// POF0 pointer relocation: a packed list of word distances that names every stored offset of a
// chunk, so the offsets can be turned into pointers (and back) in place.
#include "kaldo/kd_chunk.h"

namespace {

// Decodes the POF0 entries in order, calling visit(offset) for each word they name. Returns false
// for a list that runs past its own length (a truncated entry) or names a word twice (a zero
// distance after the first entry), which would move that word by the chunk's address twice.
// The walk ends at the length, at a 0x00 byte (or steps over it as filler, as `zero` says), or
// at a byte 0x01-0x3F, which is no valid entry.
template <class Visit>
bool _pof0Walk(const u8* first, u32 length, KdPof0Zero zero, Visit visit) {
  const u8* p = first;
  u32 remaining = length;
  u64 offset = 0;
  while (remaining != 0) {
    const u8 b0 = p[0];
    if (b0 == 0 && zero == KD_POF0_ZERO_FILLER) {
      ++p;
      --remaining;
      continue;
    }
    const u32 form = b0 >> 6;
    if (form == 0) break;
    const u32 bytes = form == 1 ? 1 : form == 2 ? 2 : 4;
    if (bytes > remaining) return false;
    u32 distance = b0 & 0x3F;
    for (u32 i = 1; i < bytes; ++i) distance = distance << 8 | p[i];
    if (distance == 0 && p != first) return false;
    p += bytes;
    remaining -= bytes;
    offset += static_cast<u64>(distance) * 4;
    if (!visit(offset)) return false;
  }
  return true;
}

}  // namespace

int KdPOF0_Relocate(void* base, u64 extent, const u8* list, u32 length, KdPof0Zero zero, int flag, u64 begin,
                    s32 bias) {
  if (base == nullptr || list == nullptr || (ee::Addr(base) & 3) != 0) return 0;
  const u32 address = ee::Addr(base) + static_cast<u32>(bias);
  u8* bytes = static_cast<u8*>(base);
  // Every listed word must lie inside the extent and hold an offset into it (or a pointer into it
  // when turning pointers back); the whole list is checked before any word changes.
  const bool ok = _pof0Walk(list, length, zero, [&](u64 off) {
    if (off < begin || off + 4 > extent) return false;
    const u32 word = *reinterpret_cast<u32*>(bytes + off);
    if (word == 0) return true;
    // The place the word names, counted from base: an offset from base + bias (or a pointer).
    const s64 target = flag ? s64{word} + bias : s64{word} - s64{address} + bias;
    return target >= 0 && static_cast<u64>(target) <= extent;
  });
  if (!ok) return 0;
  _pof0Walk(list, length, zero, [&](u64 off) {
    u32& word = *reinterpret_cast<u32*>(bytes + off);
    if (word != 0) word = flag ? word + address : word - address;
    return true;
  });
  return 1;
}

int KdPOF0_ManualControl(KdChunk* chunk, u32* pof0, int flag) {
  if (chunk == nullptr || pof0 == nullptr) return 0;
  if ((ee::Addr(chunk) & 3) != 0 || (ee::Addr(pof0) & 3) != 0) return 0;
  // The list's first word is its length in bytes, the word included.
  if (pof0[0] < 4) return 0;
  return KdPOF0_Relocate(chunk, chunk->Extent(), reinterpret_cast<const u8*>(pof0) + 4, pof0[0] - 4,
                         KD_POF0_ZERO_ENDS, flag);
}

int KdPOF0_ManualInitialize(KdChunk* chunk, u32* pof0) { return KdPOF0_ManualControl(chunk, pof0, 1); }
