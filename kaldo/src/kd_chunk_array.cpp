// The "KDCA" chunk-array container: numbered lists of chunks whose table offsets are resolved to
// pointers in place after loading, and turned back into offsets before the data is moved.
#include "kaldo/kd_chunk.h"

namespace {

constexpr u32 kTagKDCA = KdTag("KDCA");

// Payload words: [0] list count, [1] reserved, then per list (start, count), then the chunk table.
struct KdcaLayout {
  u32* words = nullptr;  // payload as words
  u32 numList = 0;
  u64 tableStart = 0;  // offsets from the container's first byte
  u64 tableEnd = 0;
};

// Every entry point asks this first: no word of a container is read before its alignment is known,
// since a container at an odd offset of a chunk stream cannot be read word by word on the console.
bool _kdcaTagged(const KdChunk* ca) { return ca != nullptr && (ee::Addr(ca) & 3) == 0 && ca->tag == kTagKDCA; }

// Reads the list directory of a tagged (so aligned) container, checking that it and the chunk table lie inside the payload.
bool _kdcaLayout(KdChunk* ca, KdcaLayout* out) {
  if (ca->headsize < KD_CHUNK_HEADER_SIZE || (ca->headsize & 3) != 0) return false;
  if (ca->size < 8) return false;
  u32* w = reinterpret_cast<u32*>(ca->Payload());
  const u64 n = w[0];
  const u64 dirBytes = 8 + 8 * n;
  if (dirBytes > ca->size) return false;
  u64 total = 0;
  for (u64 i = 0; i < n; ++i) total += w[3 + 2 * i];
  const u64 tableStart = ca->headsize + dirBytes;
  const u64 tableEnd = tableStart + 4 * total;
  if (tableEnd > ca->Extent()) return false;
  out->words = w;
  out->numList = static_cast<u32>(n);
  out->tableStart = tableStart;
  out->tableEnd = tableEnd;
  return true;
}

// A stored word as an offset from the container's first byte: itself while unresolved, the
// address minus the container's address while resolved (a word below the container wraps high).
u64 _kdcaOffset(const KdChunk* ca, u32 word, bool resolved) {
  return resolved ? static_cast<u32>(word - ee::Addr(ca)) : word;
}

bool _kdcaListStartOk(const KdcaLayout& l, u64 off, u32 count) {
  return (off & 3) == 0 && off >= l.tableStart && off + 4ull * count <= l.tableEnd;
}

// A chunk table entry must name a chunk header after the chunk table, inside the payload: a chunk
// overlapping the directory or the table would have its header rewritten by the relocation.
bool _kdcaEntryPlaceOk(KdChunk* ca, const KdcaLayout& l, u64 off) {
  return (off & 3) == 0 && off >= l.tableEnd && off + KD_CHUNK_HEADER_SIZE <= ca->Extent();
}

// ... and the whole chunk that header describes must lie inside the payload.
bool _kdcaEntryOk(KdChunk* ca, const KdcaLayout& l, u64 off) {
  if (!_kdcaEntryPlaceOk(ca, l, off)) return false;
  const KdChunk* sub = reinterpret_cast<const KdChunk*>(reinterpret_cast<u8*>(ca) + off);
  return sub->headsize >= KD_CHUNK_HEADER_SIZE && off + sub->Extent() <= ca->Extent();
}

// Checks every list start and chunk-table entry before anything is changed. Un-resolving checks
// where the entries point but not the chunk headers there: a nested container resolved since may
// have rewritten words that another entry's "chunk" overlaps, and the container must still be
// given back as offsets (each chunk handed over is checked whole, as always, when it is fetched).
bool _kdcaValidate(KdChunk* ca, const KdcaLayout& l, bool resolved) {
  for (u32 i = 0; i < l.numList; ++i) {
    const u32 start = l.words[2 + 2 * i];
    if (start != 0 && !_kdcaListStartOk(l, _kdcaOffset(ca, start, resolved), l.words[3 + 2 * i])) return false;
  }
  const u32* table = reinterpret_cast<const u32*>(reinterpret_cast<u8*>(ca) + l.tableStart);
  const u64 total = (l.tableEnd - l.tableStart) / 4;
  for (u64 k = 0; k < total; ++k) {
    if (table[k] == 0) continue;
    const u64 off = _kdcaOffset(ca, table[k], resolved);
    if (resolved ? !_kdcaEntryPlaceOk(ca, l, off) : !_kdcaEntryOk(ca, l, off)) return false;
  }
  return true;
}

// Adds (sign +1) or subtracts (sign -1) the container's address at every non-zero stored word.
void _kdcaRelocate(KdChunk* ca, const KdcaLayout& l, bool toPointers) {
  const u32 base = ee::Addr(ca);
  auto fix = [&](u32& word) {
    if (word != 0) word = toPointers ? word + base : word - base;
  };
  for (u32 i = 0; i < l.numList; ++i) fix(l.words[2 + 2 * i]);
  u32* table = reinterpret_cast<u32*>(reinterpret_cast<u8*>(ca) + l.tableStart);
  const u64 total = (l.tableEnd - l.tableStart) / 4;
  for (u64 k = 0; k < total; ++k) fix(table[k]);
}

using CnkCall = int (KdChunkUtility::*)(KdChunk*, void*, u32);

// Hands every present chunk of every list, in order, to one of the registry's functions.
void _kdcaEachChunk(KdChunk* ca, KdChunkUtility* registry, CnkCall call) {
  const u32 n = KdKDCA_GetNumList(ca);
  for (u32 list = 0; list < n; ++list) {
    const u32 count = KdKDCA_GetNumCnkUnderList(ca, list);
    for (u32 index = 0; index < count; ++index) {
      if (KdChunk* c = KdKDCA_GetCnk(ca, list, index)) (registry->*call)(c, nullptr, 0);
    }
  }
}

}  // namespace

_t_KdChunkPlugin gKdCP = {kTagKDCA, KdKDCA_Initialize, KdKDCA_Release, KdKDCA_ClrAdrInfo};
_t_KdChunkPlugin gKdCP_EOFC = {KdTag("EOFC"), nullptr, nullptr, nullptr};

int KdKDCA_Initialize(KdChunk* ca, KdChunkUtility* registry, void*, u32) {
  if (!_kdcaTagged(ca)) return 0;
  if (ca->systemflag & KD_CHUNK_SYSFLAG_RESOLVED) return 1;
  KdcaLayout l;
  if (!_kdcaLayout(ca, &l) || !_kdcaValidate(ca, l, false)) return 0;
  _kdcaRelocate(ca, l, true);
  ca->systemflag |= KD_CHUNK_SYSFLAG_RESOLVED;
  if (registry) _kdcaEachChunk(ca, registry, &KdChunkUtility::CnkInitialize);
  return 1;
}

int KdKDCA_ClrAdrInfo(KdChunk* ca, KdChunkUtility* registry, void*, u32) {
  if (!_kdcaTagged(ca)) return 0;
  if (!(ca->systemflag & KD_CHUNK_SYSFLAG_RESOLVED)) return 1;
  KdcaLayout l;
  if (!_kdcaLayout(ca, &l) || !_kdcaValidate(ca, l, true)) return 0;
  // The chunks are handed over while the entries are still pointers.
  if (registry) _kdcaEachChunk(ca, registry, &KdChunkUtility::CnkClrAdrInfo);
  _kdcaRelocate(ca, l, false);
  ca->systemflag &= static_cast<u16>(~KD_CHUNK_SYSFLAG_RESOLVED);
  return 1;
}

int KdKDCA_Release(KdChunk* ca, KdChunkUtility* registry, void*, u32) {
  if (ca && registry) _kdcaEachChunk(ca, registry, &KdChunkUtility::CnkRelease);
  return 1;
}

u32 KdKDCA_GetNumList(KdChunk* ca) {
  KdcaLayout l;
  if (!_kdcaTagged(ca) || !_kdcaLayout(ca, &l)) return 0;
  return l.numList;
}

u32 KdKDCA_GetNumCnkUnderList(KdChunk* ca, u32 list) {
  KdcaLayout l;
  if (!_kdcaTagged(ca) || !_kdcaLayout(ca, &l) || list >= l.numList) return 0;
  return l.words[3 + 2 * list];
}

KdChunk* KdKDCA_GetCnk(KdChunk* ca, u32 list, u32 index) {
  // Only a resolved container holds pointers; its words are still checked against its extent.
  if (!_kdcaTagged(ca) || !(ca->systemflag & KD_CHUNK_SYSFLAG_RESOLVED)) return nullptr;
  KdcaLayout l;
  if (!_kdcaLayout(ca, &l) || list >= l.numList) return nullptr;
  const u32 start = l.words[2 + 2 * list];
  const u32 count = l.words[3 + 2 * list];
  if (start == 0 || index >= count || !_kdcaListStartOk(l, _kdcaOffset(ca, start, true), count)) return nullptr;
  const ee::Ptr32<KdChunk> entry = ee::Ptr<ee::Ptr32<KdChunk>>(start)[index];
  if (!entry || !_kdcaEntryOk(ca, l, _kdcaOffset(ca, entry.raw(), true))) return nullptr;
  return entry;
}

_t_KdChunkPlugin* KdKDCA_GetPluginInfo() { return &gKdCP; }
