// Chunk walking over graphics-library chunk streams read in place.
#include "veldra/vd_qv_chunk.h"

#include <cstring>

#include "ee/memory.h"
#include "kaldo/kd_chunk.h"
#include "quova/qvChunk.h"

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
constexpr u32 kPof0 = VdQvTag("POF0");
constexpr u32 kRvp0 = VdQvTag("RVP0");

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

int applyPOF0(void* dataTop, u32 extent, const void* pof0Top, unsigned size, int base) {
  if (size == 0) return 1;
  return KdPOF0_Relocate(dataTop, extent, static_cast<const u8*>(pof0Top), size, KD_POF0_ZERO_FILLER, 1, 0, base);
}

int _vdQvResolveChunk(void* cnk, u32 room) {
  if (cnk == nullptr || room < 8) return 0;
  const u32 size = SizeOf(cnk);
  if (size == 0 || u64{size} + 16 > room) return 0;
  u8* next = static_cast<u8*>(cnk) + 8 + size;
  if (TagOf(next) != kPof0) return 0;
  const u32 list_size = SizeOf(next);
  if (u64{size} + 16 + list_size > room) return 0;
  // A refused list leaves the chunk as it was (and untagged): its data stays offsets.
  if (!applyPOF0(static_cast<u8*>(cnk) + 8, size, next + 8, list_size, 0)) return 0;
  const u32 rvp0 = kRvp0;
  std::memcpy(next, &rvp0, 4);
  return 1;
}

int _vdQvGetModelNodeCount(const cnkobj* object) {
  int n = 0;
  for (const cnkobj* o = object; o != nullptr; o = o->sibling) n += 1 + _vdQvGetModelNodeCount(o->child);
  return n;
}

namespace {

// Whether the strips of a drawn strip chunk (type 64 without texture coordinates, 65 and 66 with
// them) lie inside its payload [p, end): the count word, then per strip its length and vertices.
bool StripsFit(const u16* p, const u16* end, u32 type) {
  if (p >= end) return false;
  const u32 strips = *p & 0x3FFF;
  const u32 user = *p >> 14;
  const u64 entry = type == 64 ? 1 : 3;
  ++p;
  for (u32 s = 0; s < strips; ++s) {
    if (p >= end) return false;
    const s16 len = static_cast<s16>(*p);
    const u64 count = static_cast<u64>(len < 0 ? -s32{len} : s32{len});
    const u64 words = 1 + entry * count + (count > 2 ? user * (count - 2) : 0);
    if (static_cast<u64>(end - p) < words) return false;
    p += words;
  }
  return true;
}

// Whether a model's polygon list ends (type 255) inside [plist, hi) with every chunk inside it, and
// every drawn strip chunk's strips inside their chunk. A damaged strip length otherwise makes the
// strips after it read as vertices of arbitrary indices: triangles across the screen.
bool PlistFits(u32 plist, u32 hi) {
  if ((plist & 1) != 0 || plist >= hi) return false;
  const u16* p = ee::Ptr<const u16>(plist);
  const u16* const stop = p + (hi - plist) / 2;
  while (p < stop) {
    const u32 type = *p & 0xFF;
    if (type == 255) return true;
    if (type < 8) {
      p += 1;
      continue;
    }
    if (stop - p < 2) return false;
    if (type < 16) {
      p += 2;
      continue;
    }
    const u16* next = p + 2 + p[1];
    if (next > stop) return false;
    if (type >= 64 && type <= 66 && !StripsFit(p + 2, next, type)) return false;
    p = next;
  }
  return false;
}

// Counts depth first with the node budget shared by the whole walk; false when a node is refused.
bool CountChecked(const cnkobj* o, u32 lo, u32 hi, u32& budget, int& n) {
  for (; o != nullptr; o = o->sibling) {
    const u32 at = ee::Addr(o);
    if ((at & 3) != 0 || at < lo || at > hi || hi - at < sizeof(cnkobj) || budget == 0) return false;
    // The node's model record must lie in the bytes as well, and so must its polygon list.
    const u32 model = ee::Addr(o->model.get());
    if (model != 0 && ((model & 3) != 0 || model < lo || model > hi || hi - model < sizeof(QVS_CNK_MODEL))) return false;
    if (model != 0) {
      const u32 plist = ee::Addr(o->model->plist.get());
      if (plist != 0 && (plist < lo || !PlistFits(plist, hi))) return false;
    }
    --budget;
    ++n;
    if (!CountChecked(o->child, lo, hi, budget, n)) return false;
  }
  return true;
}

}  // namespace

int _vdQvCheckModelTree(const cnkobj* object, const void* lo, const void* hi) {
  const u32 a = ee::Addr(lo), b = ee::Addr(hi);
  if (b < a) return -1;
  u32 budget = (b - a) / sizeof(cnkobj);
  int n = 0;
  return CountChecked(object, a, b, budget, n) ? n : -1;
}

namespace {

// Vertices of one strip chunk's payload [p, end): count word, then per strip a signed length and
// its vertices (index, u, v), the third and later ones followed by the user words.
void ShiftStrips(u16* p, const u16* end, u16 du, u16 dv) {
  if (p >= end) return;
  const u32 strips = *p & 0x3FFF;
  const u32 user = *p >> 14;
  ++p;
  for (u32 s = 0; s < strips && p < end; ++s) {
    const s16 len = static_cast<s16>(*p++);
    const u32 n = static_cast<u32>(len < 0 ? -len : len);
    for (u32 i = 0; i < n; ++i) {
      const u32 words = 3 + (i >= 2 ? user : 0);
      if (end - p < static_cast<std::ptrdiff_t>(words)) return;
      p[1] = static_cast<u16>(p[1] + du);
      p[2] = static_cast<u16>(p[2] + dv);
      p += words;
    }
  }
}

u16 Delta(f32 now, f32 prev, f32 scale) {
  return static_cast<u16>(static_cast<s32>(now * scale) - static_cast<s32>(prev * scale));
}

}  // namespace

void _vdQvOffsetPlistUv(u16* plist, f32 now_u, f32 now_v, f32 prev_u, f32 prev_v, const void* end) {
  if (plist == nullptr) return;
  const u16* stop = static_cast<const u16*>(end);
  u16* p = plist;
  while (p < stop) {
    const u32 type = *p & 0xFF;
    if (type == 255) return;
    if (type <= 5) {
      p += 1;
    } else if (type == 8 || type == 9) {
      if (stop - p < 2) return;
      if (type == 8) *p &= static_cast<u16>(~0x3000u);
      p += 2;
    } else {
      if (stop - p < 2) return;
      const u32 size = p[1];
      if (static_cast<u64>(stop - p) < 2 + u64{size}) return;
      u16* next = p + 2 + size;
      if (type == 65 || type == 66) {
        const f32 s = type == 65 ? 256.0f : 1024.0f;
        ShiftStrips(p + 2, next, Delta(now_u, prev_u, s), Delta(now_v, prev_v, s));
      }
      p = next;
    }
  }
}

void _vdQvOffsetObjectUv(cnkobj* object, f32 now_u, f32 now_v, f32 prev_u, f32 prev_v, const void* end) {
  for (cnkobj* o = object; o != nullptr; o = o->sibling) {
    QVS_CNK_MODEL* model = o->model;
    if (model && model->plist) _vdQvOffsetPlistUv(model->plist, now_u, now_v, prev_u, prev_v, end);
    _vdQvOffsetObjectUv(o->child, now_u, now_v, prev_u, prev_v, end);
  }
}
