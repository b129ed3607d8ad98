// Player model packages: extension chunks 0 to 11, body and hand models, marker and textures.
#include "support/formats/player_package_builder.h"

#include <algorithm>
#include <cstring>

#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"

namespace fixture {

namespace {

// Offsets of the body nodes from the root: hit at chest height, hands out to the sides (far
// enough from the body quad to show apart in a frame), neck on top, drain in front.
constexpr std::array<Vec3, PlayerBodyNodes::kCount> kNodeOffsets = {{
    {0, 0, 0}, {0, 0, 0}, {0, 3, 0}, {6, 3, 0}, {-6, 3, 0}, {0, 5, 0}, {0, 2, 1}, {0, 0, 0},
}};

// A native 8-bit 64 x 64 texture whose palette is one opaque grey (the level given) throughout.
ByteVec OneImageTextureSet(u8 level) {
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(64, 64, {{level, level, level, 0x80}}, {}))});
}

ByteVec ShapeImage(const char* tag, const ColRecord& record) { return ColImage(ColfChunk({{tag, {record}}}), {}); }

template <typename T>
void Put(ByteVec& out, const T& v) {
  // Copies the value's own bytes, so the argument's type decides the width: an s16 adds two bytes,
  // an s32 or f32 four. Changing a record member's type therefore shifts what follows it in the
  // output.
  const auto* p = reinterpret_cast<const u8*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

// The order of the calls is the record's layout, whatever order the struct declares. Ten single
// values, two arrays of four and three closing values make 21 fields of 4 bytes, 84 in all.
ByteVec ObjectRecordBytes(const PlayerObjectRecord& o) {
  ByteVec b;
  Put(b, o.object_id);
  Put(b, o.hit_node);
  Put(b, o.height);
  Put(b, o.radius);
  Put(b, o.gravity);
  Put(b, o.air_resist);
  Put(b, o.drag);
  Put(b, o.life);
  Put(b, o.second);
  Put(b, o.scale);
  for (f32 r : o.defence) Put(b, r);
  for (f32 r : o.class_rate) Put(b, r);
  Put(b, o.material_attribute);
  Put(b, o.character_kind);
  Put(b, o.motion_base_speed);
  return b;
}

ByteVec PowerTable(const std::vector<PlayerPowerRow>& rows) {
  ByteVec b;
  for (const PlayerPowerRow& r : rows) {
    Put(b, r.life);
    Put(b, r.second);
    Put(b, r.push);
    // Three 4-byte values and these eight single bytes make the 20-byte row.
    for (u8 v : {r.attribute, r.rate_class, r.knock_fly, r.damage_off_stop, r.guard_break, r.hit_avoid, r.sound_kind,
                 r.status_frames})
      b.push_back(v);
  }
  return b;
}

ByteVec Resized(ByteVec b, std::optional<u32> size) {
  // A given size of 0 empties the payload; only an absent size leaves it as it was.
  if (size) b.resize(*size, 0);
  return b;
}

GvmdModel PlayerBodyModel(bool two_sided) {
  GvmdModel m = UnlitQuadModel(false, two_sided);
  m.nodes.resize(PlayerBodyNodes::kCount);
  // Starts at 2, so nodes 0 and 1 stay as the quad model and the resize left them. The added nodes
  // all hang directly from node 0, which makes their table entries offsets from the root.
  for (s32 n = 2; n < PlayerBodyNodes::kCount; ++n) {
    m.nodes[n].parent_index = 0;
    for (int a = 0; a < 3; ++a) m.nodes[n].posture[a] = kNodeOffsets[n][a];
  }
  return m;
}

GvmoMotion PlayerBodyPose(f32 max_frame) {
  GvmoMotion m{max_frame, {}};
  m.nodes.resize(PlayerBodyNodes::kCount);
  // Covers nodes 0 and 1 too, unlike the model's loop. Both functions read kNodeOffsets, so the
  // pose holds the added nodes where the model puts them; a changed offset reaches both.
  for (s32 n = 0; n < PlayerBodyNodes::kCount; ++n) {
    for (int a = 0; a < 3; ++a) m.nodes[n].channel[a].offset = kNodeOffsets[n][a];
  }
  return m;
}

void PlayerPerformanceRecord::Int(u32 offset, s32 v) {
  // A write past the end grows the record with zeros instead of failing: offset 272 on a default
  // record makes it 276 bytes long. A mistyped offset thus changes the size of the PLPF chunk
  // unless performance_size fixes it.
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
  std::memcpy(&bytes[offset], &v, 4);
}

void PlayerPerformanceRecord::Float(u32 offset, f32 v) {
  // Same growth rule as Int; the float's bits are stored unconverted.
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
  std::memcpy(&bytes[offset], &v, 4);
}

PlayerPerformanceRecord DefaultPlayerPerformance() {
  using P = PlayerPackage;
  PlayerPerformanceRecord r;
  const s32 angles[3] = {8192, 16384, 32768};
  const f32 ranges[3] = {30.0f, 60.0f, 100.0f};
  // Angle and range of a tier share an index: tier 1 puts 16384 at offset 4 and 60.0 at offset 20.
  // The kill values follow each group as a fourth entry, at 12 and 28.
  for (u32 i = 0; i < 3; ++i) {
    r.Int(P::kLockAngle + 4 * i, angles[i]);
    r.Float(P::kLockRange + 4 * i, ranges[i]);
  }
  r.Int(P::kLockAngleKill, 65536);
  r.Float(P::kLockRangeKill, 100.0f);
  r.Float(P::kTurnFactor, 0.25f);
  r.Float(P::kWalkSpeed, 0.3f);
  r.Float(P::kRunSpeed, 0.6f);
  r.Float(P::kLockedWalkSpeed, 0.3f);
  r.Int(P::kWalkTilt, 64);
  r.Float(P::kGroundSnap, 2.0f);
  r.Int(56, 60);                      // frames without damage
  r.Float(60, 1.0f), r.Float(64, 0.8f);  // take-off speeds
  r.Float(68, 0.3f), r.Float(72, 0.3f);
  r.Float(76, 0.2f), r.Float(80, 0.2f);
  r.Int(84, -1);
  r.Int(P::kAfterImageLife, 60);
  r.Int(P::kDashCost, 10);
  r.Float(P::kAfterImageRadius, 3.0f);
  r.Int(P::kFadeInFrames, 100);
  r.Int(108, 1);
  r.Int(P::kAimAngle, 8192);
  r.Float(P::kAimRange, 50.0f);
  r.Int(128, 1), r.Int(132, 1), r.Int(136, 10);
  r.Int(P::kKillWindow, 30);
  r.Int(P::kDrainNode, PlayerBodyNodes::kDrain);
  r.Float(148, 0.5f);
  r.Int(156, 100);
  r.Int(P::kBulletStart, 20);
  r.Int(164, 60);
  // Two consecutive entries, the right hand at 168 and the left at 172.
  r.Int(P::kThrowNode, PlayerBodyNodes::kHandRight), r.Int(P::kThrowNode + 4, PlayerBodyNodes::kHandLeft);
  r.Float(176, 2.0f);
  r.Int(P::kBulletMax, 99);
  r.Int(P::kNeckNode, PlayerBodyNodes::kNeck);
  r.Int(P::kNeckLimit, 8192);
  r.Float(P::kNeckFactor, 0.2f);
  r.Int(P::kHandRightNode, PlayerBodyNodes::kHandRight);
  r.Int(P::kHandLeftNode, PlayerBodyNodes::kHandLeft);
  r.Int(P::kStickFront, 16384);
  r.Int(P::kStickBack, 16384);
  r.Int(P::kSpellStart, 1);
  r.Int(P::kSpellMax, 3);
  r.Int(220, 600), r.Int(224, 120), r.Int(228, 5);
  // Ten floats from 232 to 268; the last one ends at 272, exactly the end of the record.
  for (u32 k = 0; k < 10; ++k) r.Float(232 + 4 * k, 1.0f);
  return r;
}

PlayerPackage::PlayerPackage() : performance(DefaultPlayerPerformance()) {
  // The order of these pushes fixes the model numbers: 0 the body, 1 a plain quad, then the hands
  // and the marker. Inserting a model earlier would renumber those after it.
  models.push_back(BuildVmdl(PlayerBodyModel()));
  models.push_back(BuildVmdl(UnlitQuadModel()));
  // Hands: models 2 to 4 left, 5 to 7 right; model 8 the search marker.
  for (int i = 0; i < 6; ++i) models.push_back(BuildVmdl(UnlitTriangleModel()));
  models.push_back(BuildVmdl(UnlitQuadModel(true)));
  motion_data.push_back(BuildVmot(PlayerBodyPose()));
  // Each set has its own grey, 0xF0 for set 0 up to 0xF8 for set 8, so a picture can show which
  // set was drawn.
  for (u8 i = 0; i < 9; ++i) textures.push_back(OneImageTextureSet(static_cast<u8>(0xF0 + i)));
}

ByteVec PlayerMotionTable(const std::vector<PlayerMotionRow>& rows, bool end) {
  ByteVec b;
  // One row is 32 bytes: 2 for the id, 2 for model and texture, 4 for the rate, 4 flag bytes, 12
  // for the marks, 2 for the hands and 6 for the cancel values.
  auto row = [&b](const PlayerMotionRow& r) {
    Put(b, r.id);
    b.push_back(r.model);
    b.push_back(r.texture);
    Put(b, r.rate);
    for (u8 v : {r.loop, r.guard, r.attack, r.power}) b.push_back(v);
    for (u16 m : r.mark) Put(b, m);
    b.push_back(static_cast<u8>(r.hand_right));
    b.push_back(static_cast<u8>(r.hand_left));
    for (u8 v : {r.cancel_start, r.cancel_end, r.cancel_sword, r.cancel_throw, r.cancel_dash, r.cancel_jump})
      b.push_back(v);
  };
  for (const PlayerMotionRow& r : rows) row(r);
  if (end) {
    // The end row keeps the other defaults, such as rate 1.0 and loop 1, so only its id marks it.
    PlayerMotionRow last;
    last.id = -1;
    row(last);
  }
  return b;
}

ByteVec BuildPlayerPackage(const PlayerPackage& p) {
  ByteVec motion = PlayerMotionTable(p.motions, p.motion_end);
  // The zeros come after the -1 row, or straight after the last motion when that row is left out.
  motion.resize(motion.size() + p.motion_padding, 0);
  // Attack shapes on the hands, the weak and body capsules along the trunk.
  const ColRecord attack = ColSphere({0, 3, 2}, 2.0f);
  // Ends at heights 1.5 and 4.5 with radius 1.5 span 0 to 6, the default record's height; the weak
  // shape and the body share it.
  const ColRecord trunk = ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
  // The position in this list is the extension chunk's number, so the order must stay, even among
  // the chunks with equal tags.
  std::vector<ByteVec> extra = {
      Chunk("PLOB", Resized(ObjectRecordBytes(p.object), p.object_size)),
      Chunk("PLMO", motion),
      Chunk("PLPW", PowerTable(p.powers)),
      Chunk("PLPF", Resized(p.performance.bytes, p.performance_size)),
      ShapeImage("KATT", attack),
      ShapeImage("KHIT", trunk),
      ShapeImage("KBOD", trunk),
      ShapeImage("KATT", attack),
      ShapeImage("KATT", ColSphere({0, 0, 0}, 1.0f)),
      ShapeImage("KATT", attack),
      ShapeImage("KATT", attack),
      ShapeImage("KATT", ColSphere({0, 0, 0}, 3.0f)),
  };
  // Keeps the first chunks only: 4 leaves PLOB, PLMO, PLPW and PLPF. The minimum stops a count
  // above 12 from adding empty chunks.
  extra.resize(std::min<size_t>(extra.size(), p.chunks));
  ModelPackage m;
  // The package takes its id from the character record, so changing object_id changes both.
  m.id = static_cast<u32>(p.object.object_id);
  m.models = p.models;
  m.motions = p.motion_data;
  m.textures = p.textures;
  m.extra = extra;
  return BuildModelPackage(m);
}

}  // namespace fixture
