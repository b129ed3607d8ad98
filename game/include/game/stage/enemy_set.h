// Enemy set files (".esp") and their loader task: the sets of an area with their trigger boxes,
// kinds and placements, the area enemy list that maps placements to enemy type codes, and the
// table and look-ups the enemy generator works from.
#pragma once
#include "ee/types.h"
#include "tl/tl_task.h"

struct KdChunk;
struct KdPoint;

// Run-time status bits of a placement (its word at 36) and of its enemy number's status record.
enum : u32 {
  ENEMY_ST_ENTERED = 0x80000000u,
  ENEMY_ST_KILLED = 0x40000000u,
  ENEMY_ST_WITHDRAWN = 0x20000000u,  // may be spawned again
  ENEMY_ST_ACTIVE = 0x10000000u,     // occupies an entry slot
  ENEMY_ST_GONE = 0x08000000u,       // withdrawn for good
  ENEMY_ST_DYING = 0x04000000u,      // no longer live, not yet a corpse
  ENEMY_ST_READY = 0x02000000u,      // status record only: the appear countdown has run out
  // Any of these keeps a placement from spawning.
  ENEMY_ST_UNAVAILABLE = ENEMY_ST_KILLED | ENEMY_ST_ACTIVE | ENEMY_ST_GONE | ENEMY_ST_DYING,
};

// Run-time flags of a set (its word at 96).
enum : u32 {
  ENESET_FINISHED = 0x80000000u,
  ENESET_SPAWN_ON = 0x40000000u,
  ENESET_WITHDRAW_ON = 0x20000000u,
  ENESET_ACTIVATED = 0x10000000u,  // for kind 2 the latch that keeps the set spawning
};

// Set kinds.
enum : u32 {
  ENESET_KIND_SPAWN = 0,
  ENESET_KIND_WITHDRAW = 1,
  ENESET_KIND_LATCH = 2,
  ENESET_KIND_WITHDRAW_GONE = 3,
  ENESET_KIND_REQ_SPAWN = 4,
  ENESET_KIND_REQ_REPEAT = 5,
  ENESET_KIND_REQ_WITHDRAW = 6,
  ENESET_KIND_REQ_WITHDRAW_GONE = 7,
  ENESET_KIND_REPEAT = 8,
};

// One placement of a set, as in the file (40 bytes).
struct EnemyData {
  s32 number;   // index into the area enemy list; a switch placement: the switched set's index
  s32 delay;    // appear delay in frames; negative: a switch placement
  f32 spread;   // random offset of up to this much added to x and z
  f32 position[3];
  f32 rotation[3];  // degrees
  u32 status;
};
static_assert(sizeof(EnemyData) == 40);

// One enemy set, as in the file; its placements follow it.
struct EnesetData {
  s32 id;
  u32 max;   // enemies of the set active at once
  u32 kind;  // 0 to 8
  u32 reserved12;
  u32 shape;  // trigger shape: 0 sphere, 1 capsule, 2 box (debug drawing only)
  f32 corner[3];
  f32 edge[3][3];  // the box extents are edge[0][0], edge[1][1] and edge[2][2]
  f32 offset[3];
  f32 unused80[3];
  u32 work92;
  u32 flags;
  u8 reserved100[28];
  u16 active;  // enemies of the set now active
  u16 reserved130;
  u32 work132;
  s32 count;  // placements

  EnemyData* Enemy(s32 i) { return reinterpret_cast<EnemyData*>(reinterpret_cast<u8*>(this) + sizeof(EnesetData)) + i; }
};
static_assert(sizeof(EnesetData) == 140);

// The area enemy list: 32-bit area enemy numbers (type x 100 + two variant digits).
struct AreaEcList;

// The trigger as the generator sees it: shape, corner, three edge vectors, offset, three unused.
struct EnesetCol {
  u32 shape;
  f32 corner[3];
  f32 edge[3][3];
  f32 offset[3];
  f32 unused[3];
};
static_assert(sizeof(EnesetCol) == 19 * 4);

inline constexpr u32 ENESET_BODY_LIST_AT = 16;  // the record offsets, then the area enemy list
inline constexpr s32 ENESET_COUNT_MAX = 0x7FFF;  // counts are kept in shorts

// 1 when the chunk's header, counts, record offsets, placements and enemy numbers all lie inside
// `size` bytes (and records on word boundaries), so nothing built from it reads outside the image.
// Each ordinary placement's enemy number must lie in 0 .. M-1; records lie after the offsets and
// the area list and share no byte with each other, since the table writes into them.
int CheckEnemySetImage(const KdChunk* image, u32 size);

// The set table (one pointer per set, from the game heap) of an image the caller has checked;
// null and all counts 0 without an image. Clears the run-time words and resolves switch
// placements.
EnesetData** CreateEnesetTable(s16* count, KdChunk* image, s16* listCount, AreaEcList** list);
// Replaces the set id of every switch placement by that set's index (0 when no set has it).
void InitialEnemyData(EnesetData** table, s16 count);
// Index of the first set with the id; -1 when none.
s32 GetEnemyListIndexMatch(EnesetData** table, s16 count, s32 id);
// The area enemy number at the index (the caller keeps it within the list).
s32 GetAreaEcNo(const AreaEcList* list, s16 index);
// 1 for the kinds that spawn (0, 2, 4, 5, 8) and for the counted kinds (0, 2).
int CheckEnesetKidou(u32 kind);
int CheckEstimateEnesetType(u32 kind);
void GetEnesetCol(EnesetCol* out, const EnesetData* set);
// 1 when the point, raised by 3.0, lies in the trigger box (faces included).
int CheckGenerateCol(const EnesetCol* col, const KdPoint* p, f32 unused);

// The splitting of an area enemy number into the enemy type and the two variant digits.
inline s32 AreaEcType(s32 n) { return n / 100; }
inline s32 AreaEcDigit1(s32 n) { return n % 100 / 10; }
inline s32 AreaEcDigit2(s32 n) { return n % 10; }

// The loader task: loads the area's set file (or takes the image it is given) and, once no file
// request of the game is outstanding, starts the generator as its child.
class EnemySet : public TlTask {
 public:
  EnemySet(TlTask* parent, void* image, s16 stage, s16 area, s16 local, s16 slots);
  ~EnemySet() override;
  void Main() override;

  const char* GetFileName() const { return _name; }
  s16 GetPhase() const { return _phase; }
  void GetNumbers(s16* stage, s16* area, s16* local) const;

 private:
  s16 _phase = 0;
  void* _image;
  s16 _stage, _area, _local;
  s16 _slots;
  char _name[32] = {};  // the requested file; empty when the image was given
};
