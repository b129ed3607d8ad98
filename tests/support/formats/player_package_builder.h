// Player model packages: a model package whose extension chunks 0 to 11 hold the character
// record (84 bytes), the motion table (32-byte rows ending with id -1), the power table (20-byte
// rows), the performance record (272 bytes) and the collision images of the attacks, the weak
// shape, the body, the thrown weapon and the shockwave; its models are the body (with the nodes
// the record names), three left and three right hands and the search marker.
//
//   fixture::PlayerPackage p;                       // a playable default character
//   p.performance.Float(fixture::PlayerPackage::kWalkSpeed, 0.5f);
//   p.motions.push_back({.id = 6});
//   fixture::EeImage img(fixture::BuildPlayerPackage(p));
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "support/formats/chunk_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"

namespace fixture {

// One motion table row.
struct PlayerMotionRow {
  s16 id = 0;
  u8 model = 0;
  u8 texture = 0;
  f32 rate = 1.0f;
  u8 loop = 1;
  u8 guard = 0;
  u8 attack = 0;
  u8 power = 0;
  std::array<u16, 6> mark{};
  s8 hand_right = 0;  // model value + 5
  s8 hand_left = 0;   // model value + 2
  u8 cancel_start = 0, cancel_end = 0;
  u8 cancel_sword = 0, cancel_throw = 0, cancel_dash = 0, cancel_jump = 0;
};

// One power row (20 bytes).
struct PlayerPowerRow {
  s32 life = 0;
  s32 second = 0;
  f32 push = 0.0f;
  u8 attribute = 127;
  u8 rate_class = 127;
  u8 knock_fly = 0, damage_off_stop = 0, guard_break = 0, hit_avoid = 0;
  u8 sound_kind = 255;
  u8 status_frames = 0;
};

// The 84-byte character record.
struct PlayerObjectRecord {
  s32 object_id = 1000;
  s32 hit_node = 2;
  f32 height = 6.0f, radius = 1.5f;
  f32 gravity = 1.0f, air_resist = 1.0f, drag = 0.2f;
  s32 life = 1000, second = 500;
  f32 scale = 1.0f;
  std::array<f32, 4> defence{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<f32, 4> class_rate{1.0f, 1.0f, 1.0f, 1.0f};
  s32 material_attribute = 1;
  s32 character_kind = 0;
  f32 motion_base_speed = 1.0f;
};

// The performance record as bytes, written through its offsets.
struct PlayerPerformanceRecord {
  std::vector<u8> bytes = std::vector<u8>(272, 0);
  void Int(u32 offset, s32 v);
  void Float(u32 offset, f32 v);
};

// Nodes of the default body model: 0 root, 1 the body quad, 2 hit, 3 right hand, 4 left hand,
// 5 neck, 6 item drain, 7 feet.
struct PlayerBodyNodes {
  static constexpr s32 kHit = 2, kHandRight = 3, kHandLeft = 4, kNeck = 5, kDrain = 6, kFeet = 7, kCount = 8;
};

struct PlayerPackage {
  // Offsets of the record's values that tests set most.
  static constexpr u32 kLockAngle = 0, kLockAngleKill = 12, kLockRange = 16, kLockRangeKill = 28, kTurnFactor = 32,
                       kWalkSpeed = 36, kRunSpeed = 40, kLockedWalkSpeed = 44, kWalkTilt = 48, kGroundSnap = 52,
                       kAfterImageLife = 88, kDashCost = 92, kAfterImageRadius = 96, kFadeInFrames = 100,
                       kAimAngle = 120, kAimRange = 124, kKillWindow = 140, kDrainNode = 144, kBulletStart = 160,
                       kThrowNode = 168, kBulletMax = 180, kNeckNode = 184, kNeckLimit = 188, kNeckFactor = 192,
                       kHandRightNode = 196, kHandLeftNode = 200, kStickFront = 204, kStickBack = 208,
                       kSpellStart = 212, kSpellMax = 216;

  PlayerPackage();

  PlayerObjectRecord object;
  std::vector<PlayerMotionRow> motions;  // the -1 row is added after them
  std::vector<PlayerPowerRow> powers = std::vector<PlayerPowerRow>(15);
  PlayerPerformanceRecord performance;
  // Package sections; the defaults hold the body, six hands, the marker and nine one-image
  // texture sets (set 8 the marker's, the last the lock-on quad's).
  std::vector<ByteVec> models, motion_data, textures;

  // Faults for the package check.
  u32 chunks = 12;                      // extension chunks written (the first n)
  std::optional<u32> object_size;       // bytes of chunk 0's payload
  std::optional<u32> performance_size;  // bytes of chunk 3's payload
  bool motion_end = true;               // write the -1 row
  u32 motion_padding = 0;               // zero bytes after the table
};

// The default body (model 0): the unlit quad with the nodes above; with `two_sided` the quad is
// drawn facing both ways.
GvmdModel PlayerBodyModel(bool two_sided = false);
// The default body's still pose over `max_frame` frames: every node held at its offset (the
// package's motion 0). Root motion is a curve on node 0's translation.
GvmoMotion PlayerBodyPose(f32 max_frame = 30);

// The default record: speeds, search tiers and nodes of a playable character.
PlayerPerformanceRecord DefaultPlayerPerformance();
// The motion rows' chunk payload, the -1 row included when asked.
ByteVec PlayerMotionTable(const std::vector<PlayerMotionRow>& rows, bool end);
ByteVec BuildPlayerPackage(const PlayerPackage& package);
// Pieces shared with the other character packages: the 84-byte record, power rows, and a payload
// cut or padded to a size when one is given.
ByteVec ObjectRecordBytes(const PlayerObjectRecord& o);
ByteVec PowerTable(const std::vector<PlayerPowerRow>& rows);
ByteVec Resized(ByteVec b, std::optional<u32> size);

}  // namespace fixture
