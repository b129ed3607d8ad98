// Enemy model packages: four difficulty chunks (extension chunks 0 to 3), each a chain of chunks
// holding one group of four per variant (object record, motion table of 24-byte rows ending with
// id -1, power rows, performance record), then the collision images of the body, the weak shape
// and one attack; the body model with a 30-frame pose under every motion number the enemy
// states play.
//
//   fixture::EnemyPackage p;                         // one variant at every difficulty
//   p.difficulty[0][0].object.life = 10;             // chunk 0 (difficulty 1), variant 0
//   p.difficulty[0].push_back(fixture::EnemyGroup{}); // a second variant
//   fixture::EeImage img(fixture::BuildEnemyPackage(p));
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "support/formats/collision_builder.h"
#include "support/formats/player_package_builder.h"

namespace fixture {

// One motion table row (24 bytes).
struct EnemyMotionRow {
  s16 id = 0;
  u8 model = 0;
  u8 texture = 0;
  f32 rate = 1.0f;
  u8 loop = 0;
  u8 guard = 0;
  u8 attack = 0;
  u8 power = 0;
  std::array<u16, 6> mark{};
};

// The performance record: item drops, shadow, turn speed, ranges, voice, then the words the
// flying and agile bases read (reaction words from byte 80, class words from byte 140).
struct EnemyPerformanceRecord : PlayerPerformanceRecord {
  static constexpr u32 kLifeItem = 0, kAstralItem = 4, kBulletItem = 8, kSpellItem = 12, kSecretItem = 16,
                       kLifeChance = 20, kAstralChance = 24, kBulletChance = 28, kSpellChance = 32,
                       kSecretChance = 36, kShadowSize = 44, kTurnSpeed = 48, kRangeDistance = 52, kRangeAngle = 64,
                       kVoiceKind = 76, kReaction = 80, kPeculiarity = 140, kSize = 160;
  EnemyPerformanceRecord() { bytes.assign(kSize, 0); }
};

struct EnemyGroup {
  EnemyGroup();
  PlayerObjectRecord object;
  std::vector<EnemyMotionRow> motions;  // the -1 row is added after them
  std::vector<PlayerPowerRow> powers = std::vector<PlayerPowerRow>(2);
  EnemyPerformanceRecord performance;
  // Faults for the package check.
  std::optional<u32> object_size, power_size, performance_size;
  bool motion_end = true;
  // Chained chunk header size (16 normally) of every chunk of the group.
  u32 headsize = 16;
};

struct EnemyPackage {
  EnemyPackage();
  // Groups by extension chunk (0 to 3), one per variant.
  std::array<std::vector<EnemyGroup>, 4> difficulty;
  std::vector<ByteVec> models, motion_data, textures;
  u32 chunks = 7;  // extension chunks written (the first n)
  // Bytes cut from the end of each difficulty chunk's chain (its last chunk then overruns).
  u32 chain_cut = 0;
  // Further extension chunks at the given indexes (a collision image, a boss table); a gap before
  // one is filled with attack shapes (EnemyAttackShape's default).
  std::vector<std::pair<s16, ByteVec>> extra_at;
};

// Extension chunks after the difficulty chunks: body, weak shape, attack 0.
struct EnemyPackageChunks {
  static constexpr s16 kBody = 4, kWeak = 5, kAttack = 6;
};

// A collision image of one attack sphere (tag "KATT"), as the package's own attack shape.
ByteVec EnemyAttackShape(Vec3 centre = {0, 3, 2}, f32 radius = 2.0f);

// The motion rows' payload, the -1 row included when asked.
ByteVec EnemyMotionTable(const std::vector<EnemyMotionRow>& rows, bool end);
// One difficulty chunk's body: the chained chunks of the groups.
ByteVec EnemyGroupChain(const std::vector<EnemyGroup>& groups);
ByteVec BuildEnemyPackage(const EnemyPackage& package);

}  // namespace fixture
