// Enemy set files: the bounds check of a loaded file, the set table built over it, its look-ups,
// the kind classes and the trigger box; and the loader task that starts the area's generator.
#include "game/stage/enemy_set.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/stage/ec_generate.h"
#include "game/stage/stage_cntl.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_math.h"

namespace {

constexpr u32 kCountAt = 4;
constexpr u32 kListCountAt = 8;
constexpr f32 kTriggerLift = 3.0f;
constexpr const char* kSetDir = "/data";
constexpr const char* kFallbackName = "ecset01_00_00.esp";

u32 ReadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

u16 ReadU16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

const s32* ListWords(const AreaEcList* list) { return reinterpret_cast<const s32*>(list); }

// One axis of the box: from o to o + e, or from o + e to o for a negative extent.
bool InSpan(f32 v, f32 o, f32 e) { return e >= 0.0f ? v >= o && v <= o + e : v >= o + e && v <= o; }

}  // namespace

int CheckEnemySetImage(const KdChunk* image, u32 size) {
  if (!image || size < KD_CHUNK_HEADER_SIZE || (ee::Addr(image) & 3) != 0) return 0;
  if (image->headsize < KD_CHUNK_HEADER_SIZE || (image->headsize & 3) != 0 || image->Extent() > size) return 0;
  // The file is one chunk of sets: a chunk container is a package, a file of another kind.
  if (image->tag == KdTag("KDCA")) return 0;
  const u8* body = reinterpret_cast<const u8*>(image) + image->headsize;
  const u64 bodySize = image->size;
  if (bodySize < ENESET_BODY_LIST_AT) return 0;
  const u32 n = ReadU32(body + kCountAt);
  const u32 m = ReadU16(body + kListCountAt);
  if (n > ENESET_COUNT_MAX || m > ENESET_COUNT_MAX) return 0;
  const u64 listEnd = ENESET_BODY_LIST_AT + 4ull * n + 4ull * m;
  if (listEnd > bodySize) return 0;
  // The table and the generator write into the records (run-time words, placement status,
  // resolved switch numbers), so a record may share no byte with the offsets, the area list or
  // another record.
  std::vector<std::pair<u64, u64>> spans;
  spans.reserve(n);
  for (u32 i = 0; i < n; ++i) {
    const u64 at = ReadU32(body + ENESET_BODY_LIST_AT + 4 * i);
    if ((at & 3) != 0 || at < listEnd || at + sizeof(EnesetData) > bodySize) return 0;
    EnesetData set;
    std::memcpy(&set, body + at, sizeof set);
    const u64 end = at + sizeof(EnesetData) + static_cast<u64>(std::max<s32>(set.count, 0)) * sizeof(EnemyData);
    if (set.count < 0 || end > bodySize) return 0;
    spans.emplace_back(at, end);
    for (s32 k = 0; k < set.count; ++k) {
      EnemyData e;
      std::memcpy(&e, body + at + sizeof(EnesetData) + static_cast<u64>(k) * sizeof(EnemyData), sizeof e);
      // A switch placement names a set id, resolved when the table is built.
      if (e.delay >= 0 && (e.number < 0 || static_cast<u32>(e.number) >= m)) return 0;
    }
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) return 0;
  }
  return 1;
}

EnesetData** CreateEnesetTable(s16* count, KdChunk* image, s16* listCount, AreaEcList** list) {
  if (!image) {
    *count = 0;
    *listCount = 0;
    *list = nullptr;
    return nullptr;
  }
  u8* body = image->Payload();
  const u32 n = ReadU32(body + kCountAt) & 0xFFFFu;
  const u16 m = ReadU16(body + kListCountAt);
  *count = static_cast<s16>(n);
  if (listCount) *listCount = static_cast<s16>(m);
  if (list) *list = reinterpret_cast<AreaEcList*>(body + ENESET_BODY_LIST_AT + 4 * n);
  // A table of one entry at least, so an empty file still gives a table.
  void* block = nullptr;
  const u32 bytes = static_cast<u32>((n ? n : 1) * sizeof(EnesetData*));
  if (GetHeap(&block, bytes, 0) < 0 || !block) {
    *count = 0;
    return nullptr;
  }
  auto** table = static_cast<EnesetData**>(block);
  for (u32 i = 0; i < n; ++i) {
    auto* set = reinterpret_cast<EnesetData*>(body + ReadU32(body + ENESET_BODY_LIST_AT + 4 * i));
    set->work92 = 0;
    set->flags = 0;
    set->work132 = 0;
    table[i] = set;
  }
  InitialEnemyData(table, static_cast<s16>(n));
  return table;
}

void InitialEnemyData(EnesetData** table, s16 count) {
  for (s16 i = 0; i < count; ++i) {
    EnesetData* set = table[i];
    for (s32 k = 0; k < set->count; ++k) {
      EnemyData* e = set->Enemy(k);
      if (e->delay >= 0) continue;
      const s32 index = GetEnemyListIndexMatch(table, count, e->number);
      e->number = index < 0 ? 0 : index;
    }
  }
}

s32 GetEnemyListIndexMatch(EnesetData** table, s16 count, s32 id) {
  if (!table) return -1;
  for (s16 i = 0; i < count; ++i) {
    if (table[i]->id == id) return i;
  }
  return -1;
}

s32 GetAreaEcNo(const AreaEcList* list, s16 index) { return ListWords(list)[index]; }

int CheckEnesetKidou(u32 kind) {
  switch (kind) {
    case ENESET_KIND_SPAWN:
    case ENESET_KIND_LATCH:
    case ENESET_KIND_REQ_SPAWN:
    case ENESET_KIND_REQ_REPEAT:
    case ENESET_KIND_REPEAT: return 1;
    default: return 0;
  }
}

int CheckEstimateEnesetType(u32 kind) { return kind == ENESET_KIND_SPAWN || kind == ENESET_KIND_LATCH ? 1 : 0; }

void GetEnesetCol(EnesetCol* out, const EnesetData* set) {
  out->shape = set->shape;
  std::memcpy(out->corner, set->corner, sizeof out->corner);
  std::memcpy(out->edge, set->edge, sizeof out->edge);
  std::memcpy(out->offset, set->offset, sizeof out->offset);
  std::memcpy(out->unused, set->unused80, sizeof out->unused);
}

int CheckGenerateCol(const EnesetCol* col, const KdPoint* p, f32) {
  const f32 at[3] = {p->x, p->y + kTriggerLift, p->z};
  for (int axis = 0; axis < 3; ++axis) {
    const f32 o = col->corner[axis] + col->offset[axis];
    if (!InSpan(at[axis], o, col->edge[axis][axis])) return 0;
  }
  return 1;
}

// ---- the loader task ----

EnemySet::EnemySet(TlTask* parent, void* image, s16 stage, s16 area, s16 local, s16 slots)
    : TlTask(parent), _image(image), _stage(stage), _area(area), _local(local), _slots(slots) {
  if (!_image) {
    if (stage < 0 || area < 0 || local < 0) {
      std::snprintf(_name, sizeof _name, "%s", kFallbackName);
      _stage = _area = _local = 0;
    } else {
      std::snprintf(_name, sizeof _name, "ecset%02d_%02d_%02d.esp", stage, area, local);
    }
    FileLoadRequest(kSetDir, _name, &_image);
  }
  SetStageCntlStatus(STAGE_CNTL_ENEMY_SET_LOADING);
}

EnemySet::~EnemySet() {
  // A load still running would write into this task after it is gone; its block goes with it.
  if (AbortFileLoadRequest(&_image)) _image = nullptr;
  if (_image) FreeHeap(&_image);
  ResetEcGenToSys();
}

void EnemySet::GetNumbers(s16* stage, s16* area, s16* local) const {
  if (stage) *stage = _stage;
  if (area) *area = _area;
  if (local) *local = _local;
}

void EnemySet::Main() {
  if (_phase != 0 || RemainFileLoadCheck() != 0) return;
  SetEcGenToSys(new EcGenerate(this, static_cast<KdChunk*>(_image), _slots, _stage, _area));
  _phase = 1;
}
