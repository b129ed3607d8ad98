// Enemy set files (".esp"): one chunk whose body holds the set count, the area enemy list's
// length, the offsets of the set records, the area enemy numbers, then the records (136 bytes
// each: id, active limit, kind, trigger box) each followed by its 40-byte enemy placements.
//
//   fixture::EnemySetFile f;                         // no sets: an area without enemies
//   fixture::ByteVec bytes = fixture::BuildEnemySetFile(f);
//   std::string name = fixture::EnemySetFileName(1, 0, 0);   // "ecset01_00_00.esp"
#pragma once
#include <array>
#include <string>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace fixture {

struct EnemyPlacement {
  s32 enemy = 0;  // index into the area enemy list; a switch placement: a set id
  s32 delay = 0;  // appear delay in frames; negative: a switch placement
  f32 spread = 0.0f;
  std::array<f32, 3> position{};
  std::array<f32, 3> rotation{};  // degrees
};

struct EnemySetRecord {
  s32 id = 0;
  u32 max_active = 1;
  u32 kind = 0;   // 0 to 8
  u32 shape = 2;  // trigger shape: 0 sphere, 1 capsule, 2 box
  std::array<f32, 3> corner{}, offset{};
  std::array<f32, 3> extent{};  // box extents along x, y and z (the edge vectors' diagonal)
  std::vector<EnemyPlacement> enemies{};
};

struct EnemySetFile {
  std::vector<EnemySetRecord> sets{};
  std::vector<s32> area_enemies{};  // area enemy numbers (type x 100 + variant digits)
};

// Offsets inside the body and a set record.
inline constexpr u32 kEnemySetOffsetsAt = 16;
inline constexpr u32 kEnemySetRecordSize = 140;  // up to the first placement
inline constexpr u32 kEnemyPlacementSize = 40;

// "ecsetSS_AA_LL.esp" with two decimal digits each.
std::string EnemySetFileName(u8 stage, u8 area, u8 local);
ByteVec BuildEnemySetFile(const EnemySetFile& file);

}  // namespace fixture
