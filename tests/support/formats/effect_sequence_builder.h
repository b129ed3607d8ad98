// Effect sequence archives and effect data files: small-effect records with momentum rows in list 0,
// then one list per effect record ("TSGE"), end-count record ("TSCN") or other chunk; an effect
// data file holds sequence archives in list 0 and graphic source archives in list 1; a character's
// effect pack holds effect data files back to back.
//
//   fixture::EffectSequence s;
//   s.records = {{.local_id = 1, .rows = {{.id = 2, .params = {90, 0, 0}}}}};
//   s.lists = {fixture::SequenceList::Effect({.tle_id = 7, .sse_no = 1})};
//   fixture::EeImage img(fixture::BuildEffectSequence(s));
#pragma once
#include <optional>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

struct MomentumRow {
  s32 id = 0;
  s32 start = -1;
  s32 end = -1;
  u32 flags = 0;
  std::vector<u32> params{};
  std::optional<u32> param_num{};  // stored ParamNum when it is not the count of params
};

struct SmallEffectInfo {
  s32 start_time = 0;
  s32 birth_interval = 0;
  f32 birth_rate = 1.0f;
  s32 inhibit_time = -1;
  s32 num_birth = 1;
  f32 num_birth_tolerance = 0.0f;
  s32 birth_toler_vector = 0;
  s32 life_time = 0;
  f32 life_time_tolerance = 0.0f;
  s32 life_toler_vector = 0;
  u32 flags = 0;
};

struct SmallEffectRecord {
  u32 local_id = 0;
  SmallEffectInfo info{};
  std::vector<MomentumRow> rows{};
  std::optional<u32> mom_num{};  // stored momNum when it is not the count of rows
};

struct EffectRecord {
  s32 tle_id = 0;
  u32 start_frame = 0;
  u32 coord_mode = 0;
  u32 option_flag = 0;
  u32 coord_node = 0;
  u32 sse_no = 0;
};

// Chunk 0 of one list after list 0.
struct SequenceList {
  enum Kind { kEffect, kEndCount, kOther } kind = kOther;
  EffectRecord effect;
  s32 end_count = -1;
  static SequenceList Effect(EffectRecord r) { return {kEffect, r, -1}; }
  static SequenceList EndCount(s32 n) { return {kEndCount, {}, n}; }
  static SequenceList Other() { return {}; }
};

struct EffectSequence {
  std::vector<SmallEffectRecord> records;
  std::vector<SequenceList> lists;
  std::optional<u32> id;  // carried at byte 16 of a 20-byte archive header
};

// Bytes of a small-effect record's chunk data.
ByteVec SmallEffectRecordData(const SmallEffectRecord& record);
ByteVec BuildEffectSequence(const EffectSequence& sequence);

// An effect data file: sequence archives in list 0, source archives in list 1 when given.
ByteVec BuildEffectData(const std::vector<ByteVec>& sequences, const std::optional<std::vector<ByteVec>>& sources);

// A character's effect pack ("PECK" extra-data chunk of a model package): the given chunks (effect
// data files, or anything a test wants in the run) back to back in its payload.
ByteVec BuildEffectPack(const std::vector<ByteVec>& chunks, u32 headsize = 16);

}  // namespace fixture
