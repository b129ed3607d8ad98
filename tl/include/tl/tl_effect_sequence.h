// Effect sequences: the records of a sequence archive, read in place. List 0 holds the small-effect
// records with their momentum rows; chunk 0 of each later list is an effect record ("TSGE"), an
// end-count record ("TSCN") or ignored.
#pragma once
#include "ee/types.h"

struct KdChunk;

// Header of an effect record.
struct TlEffectSGEHeader {
  s32 tleID;
  u32 startFrame;
  u32 coordMode;
  u32 optionFlag;
  u32 coordNode;
};

// Data of a "TSGE" chunk.
struct TlEffectSGE {
  TlEffectSGEHeader head;
  u32 sseNo;
};
static_assert(sizeof(TlEffectSGE) == 24);

// Birth and life parameters of the small effects of an effect.
struct TlSmallEffectInfo {
  s32 StartTime;
  s32 BirthInterval;
  f32 BirthRate;
  s32 InhibitTime;
  s32 NumBirth;
  f32 NumBirthTolerance;
  s32 BirthTolerVector;
  s32 LifeTime;
  f32 LifeTimeTolerance;
  s32 LifeTolerVector;
  u32 Flags;
};
static_assert(sizeof(TlSmallEffectInfo) == 44);

// One momentum row; ParamNum parameter words follow it at once.
struct TlMomentumInfo {
  s32 MomentumID;
  u32 pMM;  // file word, never written
  s32 StartTime;
  s32 EndTime;
  u32 Flags;
  u32 ParamNum;

  const u8* Params() const { return reinterpret_cast<const u8*>(this) + sizeof(TlMomentumInfo); }
};
static_assert(sizeof(TlMomentumInfo) == 24);

// Data of a small-effect record (a chunk of list 0); the momentum rows follow at byte 52.
struct TlEffectSSE {
  u32 localID;
  TlSmallEffectInfo smallEffectInfo;
  u32 momNum;
};
static_assert(sizeof(TlEffectSSE) == 52);

inline constexpr u32 kTlEffectTagSGE = 0x45475354u;  // "TSGE"
inline constexpr u32 kTlEffectTagSCN = 0x4E435354u;  // "TSCN"

// Bytes of a row with its parameter words.
inline u64 TlMomentumRowBytes(const TlMomentumInfo* row) { return sizeof(TlMomentumInfo) + 4 * u64{row->ParamNum}; }
// The row after `row`.
inline TlMomentumInfo* TlMomentumNextRow(TlMomentumInfo* row) {
  return reinterpret_cast<TlMomentumInfo*>(reinterpret_cast<u8*>(row) + TlMomentumRowBytes(row));
}

// The small-effect record a "TSGE" names: the first chunk of list 0 of a resolved sequence archive
// whose localID is sseNo. `rows_out` receives how many of its momNum rows (low 16 bits) lie wholly
// inside the record's chunk, counted from the first up to the first that does not. Null when no
// record matches.
TlEffectSSE* TlEffectFindSSE(KdChunk* archive, u32 sseNo, s16* rows_out);

// Data of chunk 0 of `list` of a resolved archive when it carries `tag` and at least `min_bytes`.
u8* TlEffectListRecord(KdChunk* archive, u32 list, u32 tag, u32 min_bytes);

// The source ids a sequence archive names in its effect records, first seen first, ending with -1,
// in a block from KdHeapAlloc that the caller frees with KdHeapFree; null when the archive is not a
// "KDCA" archive or names none. The archive is resolved in place when it is not yet.
s32* Tl_EffectMakeTleIdList(void* archive);
