// Helicopter boss packages: the difficulty chunks 0 to 11 (object record, power rows and a
// parameter record of 72 words for each of the four levels), the body's attack, hit and body
// shapes (12 to 14), the missiles' shapes (type 400: hit 37, attack 38, blast 39; type 310: attack
// 15, hit 38, blast 39), think tables of 4 rows by 8 columns from chunk 16 (type 400) or 17 (type
// 310), and five models with one 200-frame pose.
//
//   fixture::HeliPackage p;               // type 400 with the defaults below
//   p.think[0] = fixture::ThinkRows::All(30);   // table 0: 30 at every level and column
//   fixture::EeImage img(fixture::BuildHeliPackage(p));
#pragma once
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "support/formats/player_package_builder.h"

namespace fixture {

// One think table: the same value in every column of each row.
struct ThinkRows {
  std::array<s32, 4> row{};
  static ThinkRows All(s32 v) { return {{v, v, v, v}}; }
};

struct HeliPackage {
  static constexpr int kWords = 72;
  int variant = 0;
  PlayerObjectRecord object;
  std::vector<PlayerPowerRow> powers = std::vector<PlayerPowerRow>(4);
  std::array<s32, kWords> words{};
  std::map<int, ThinkRows> think;
  // The package ends before this chunk.
  std::optional<int> chunk_count;
  // A parameter record cut short to this many bytes; the object record padded to this many.
  std::optional<u32> param_size;
  std::optional<u32> object_size;
  // The radius of the missiles' blast.
  f32 blast_radius = 25.0f;

  // Life 1000 of character 400000 (kind 3); arena at the origin, too far 500, boundary 60, turn
  // back 30, radius 40; altitudes 20 and 50; dash 1 over 10 frames; missiles 0.5 over 10 frames
  // turning 0x200; turn limit 0x800; 8 missiles 2 frames apart; circling limit 100.
  HeliPackage();
  void SetFloat(int word, f32 v) { std::memcpy(&words[static_cast<size_t>(word)], &v, 4); }
  int ThinkChunk(int n) const { return n + (variant == 1 ? 17 : 16); }
};

ByteVec BuildHeliPackage(const HeliPackage& package);

}  // namespace fixture
