// Effect sequences read in place: small-effect records with their rows bounded by their chunk, the
// effect and end-count records of the later lists and the list of source ids a sequence needs.
#include "tl/tl_effect_sequence.h"

#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "tl/tl_texture_table.h"

namespace {

constexpr u32 kTagKdca = KdTag("KDCA");
constexpr u32 kIdWork = 1024;

bool Resolved(KdChunk* ca) {
  if (!ca || (ee::Addr(ca) & 3) != 0 || ca->tag != kTagKdca) return false;
  return KdKDCA_Initialize(ca) != 0;
}

}  // namespace

u8* TlEffectListRecord(KdChunk* archive, u32 list, u32 tag, u32 min_bytes) {
  KdChunk* c = KdKDCA_GetCnk(archive, list, 0);
  if (!c || c->tag != tag) return nullptr;
  return TlChunkData(c, min_bytes, nullptr);
}

TlEffectSSE* TlEffectFindSSE(KdChunk* archive, u32 sseNo, s16* rows_out) {
  if (rows_out) *rows_out = 0;
  const u32 n = KdKDCA_GetNumCnkUnderList(archive, 0);
  for (u32 i = 0; i < n; ++i) {
    KdChunk* c = KdKDCA_GetCnk(archive, 0, i);
    if (!c) continue;
    u32 bytes = 0;
    u8* data = TlChunkData(c, sizeof(TlEffectSSE), &bytes);
    if (!data) continue;
    auto* sse = reinterpret_cast<TlEffectSSE*>(data);
    if (sse->localID != sseNo) continue;
    // Rows are used only while they lie inside the chunk.
    const u32 rows = sse->momNum & 0xFFFF;
    u64 at = sizeof(TlEffectSSE);
    s16 fit = 0;
    for (u32 r = 0; r < rows && fit < 0x7FFF; ++r) {
      if (at + sizeof(TlMomentumInfo) > bytes) break;
      const auto* row = reinterpret_cast<const TlMomentumInfo*>(data + at);
      const u64 len = TlMomentumRowBytes(row);
      if (at + len > bytes) break;
      at += len;
      ++fit;
    }
    if (rows_out) *rows_out = fit;
    return sse;
  }
  return nullptr;
}

s32* Tl_EffectMakeTleIdList(void* archive) {
  auto* ca = static_cast<KdChunk*>(archive);
  if (!Resolved(ca)) return nullptr;
  auto* work = static_cast<s32*>(KdHeapAlloc(kIdWork * 4, 0));
  if (!work) return nullptr;
  u32 count = 0;
  const u32 lists = KdKDCA_GetNumList(ca);
  for (u32 l = 1; l < lists; ++l) {
    const auto* sge = reinterpret_cast<const TlEffectSGE*>(TlEffectListRecord(ca, l, kTlEffectTagSGE, sizeof(TlEffectSGE)));
    // -1 ends the list: a record naming it names no source.
    if (!sge || sge->head.tleID == -1) continue;
    bool seen = false;
    for (u32 i = 0; i < count && !seen; ++i) seen = work[i] == sge->head.tleID;
    if (!seen && count < kIdWork - 1) work[count++] = sge->head.tleID;
  }
  s32* out = nullptr;
  if (count > 0 && (out = static_cast<s32*>(KdHeapAlloc((count + 1) * 4, 0)))) {
    for (u32 i = 0; i < count; ++i) out[i] = work[i];
    out[count] = -1;
  }
  KdHeapFree(work, 0);
  return out;
}
