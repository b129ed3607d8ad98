// POF0 pointer relocation: a packed list of word distances that names every stored offset of a
// chunk, so the offsets can be turned into pointers (and back) in place.
#include "kaldo/kd_chunk.h"

namespace {

// Decodes the POF0 entries in order, calling visit(offset) for each word they name. Returns false
// for a list that runs past its own length (a truncated entry) or names a word twice (a zero
// distance after the first entry), which would move that word by the chunk's address twice.
// The walk ends at the length, at the 0x00 terminator, or at a byte 0x01-0x3F, which is no
// valid entry.
template <class Visit>
bool _pof0Walk(const u32* pof0, Visit visit) {
  const u32 length = pof0[0];
  if (length < 4) return false;
  const u8* const first = reinterpret_cast<const u8*>(pof0) + 4;
  const u8* p = first;
  u32 remaining = length - 4;
  u64 offset = 0;
  while (remaining != 0) {
    const u8 b0 = p[0];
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

int KdPOF0_ManualControl(KdChunk* chunk, u32* pof0, int flag) {
  if (chunk == nullptr || pof0 == nullptr) return 0;
  if ((ee::Addr(chunk) & 3) != 0 || (ee::Addr(pof0) & 3) != 0) return 0;
  const u64 extent = chunk->Extent();
  const u32 base = ee::Addr(chunk);
  u8* bytes = reinterpret_cast<u8*>(chunk);
  // Every listed word must lie inside the chunk and hold an offset into it (or a pointer into it
  // when turning pointers back); the whole list is checked before any word changes.
  const bool ok = _pof0Walk(pof0, [&](u64 off) {
    if (off + 4 > extent) return false;
    const u32 word = *reinterpret_cast<u32*>(bytes + off);
    if (word == 0) return true;
    const u32 target = flag ? word : word - base;
    return target <= extent;
  });
  if (!ok) return 0;
  _pof0Walk(pof0, [&](u64 off) {
    u32& word = *reinterpret_cast<u32*>(bytes + off);
    if (word != 0) word = flag ? word + base : word - base;
    return true;
  });
  return 1;
}

int KdPOF0_ManualInitialize(KdChunk* chunk, u32* pof0) { return KdPOF0_ManualControl(chunk, pof0, 1); }
