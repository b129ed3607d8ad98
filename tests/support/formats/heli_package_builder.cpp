// Helicopter boss packages: difficulty chunks, shapes, think tables and models.
#include "support/formats/heli_package_builder.h"

#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"

namespace fixture {

namespace {

// Parameter words the defaults fill.
enum : int {
  // Indices into the parameter words, not byte offsets: index 12 lies at byte 48 of the "HPRM"
  // data.
  kTurnLimit = 12, kTooFar = 37, kBoundary = 38, kTurnBack = 39, kRadius = 40, kMissiles = 41, kInterval = 42,
  kLow = 50, kHigh = 51, kDashSpeed = 52, kDashFrames = 53, kChaseSpeed = 54, kChaseFrames = 55,
  kMissileTurn = 70, kCircleLimit = 71,
};
constexpr size_t kChunks = 40;

// The array reference accepts only four-character tags plus their terminator.
ByteVec Shape(const char (&tag)[5], const ColRecord& r) { return ColImage(ColfChunk({{tag, {r}}}), {}); }

}  // namespace

// The parameter block mixes types: distances, speeds and dash or chase frames go in through
// SetFloat, the other entries as plain integers.
HeliPackage::HeliPackage() {
  object.object_id = 400000;
  object.life = 1000;
  object.second = 0;
  object.character_kind = 3;
  SetFloat(kTooFar, 500.0f);
  SetFloat(kBoundary, 60.0f);
  SetFloat(kTurnBack, 30.0f);
  SetFloat(kRadius, 40.0f);
  SetFloat(kLow, 20.0f);
  SetFloat(kHigh, 50.0f);
  SetFloat(kDashSpeed, 1.0f);
  SetFloat(kDashFrames, 10.0f);
  SetFloat(kChaseSpeed, 0.5f);
  SetFloat(kChaseFrames, 10.0f);
  words[kTurnLimit] = 0x800;
  words[kMissiles] = 8;
  words[kInterval] = 2;
  words[kMissileTurn] = 0x200;
  words[kCircleLimit] = 100;
}

ByteVec BuildHeliPackage(const HeliPackage& s) {
  // Unused slots keep a filler chunk, so the fixed indices below stay put whatever is filled in.
  std::vector<ByteVec> extra(kChunks, Chunk("FILL", ByteVec(16, 0)));
  // Four levels share the same contents: objects in slots 0 to 3, powers in 4 to 7 and parameters
  // in 8 to 11.
  for (size_t level = 0; level < 4; ++level) {
    extra[level] = Chunk("HOBJ", Resized(ObjectRecordBytes(s.object), s.object_size));
    extra[4 + level] = Chunk("HPOW", PowerTable(s.powers));
    ByteVec words(HeliPackage::kWords * 4);
    std::memcpy(words.data(), s.words.data(), words.size());
    extra[8 + level] = Chunk("HPRM", Resized(words, s.param_size));
  }
  // The body: a small attack sphere at its centre, the hit capsule and the body shape.
  extra[12] = Shape("KATT", ColSphere({0, 0, 0}, 1.0f));
  extra[13] = Shape("KHIT", ColCapsule({0, -2, 0}, {0, 2, 0}, 6.0f));
  extra[14] = Shape("KBOD", ColCapsule({0, -2, 0}, {0, 2, 0}, 6.0f));
  const bool v310 = s.variant == 1;
  // Slot 38 changes its role: it holds the hit sphere for variant 1 and the attack sphere
  // otherwise.
  extra[v310 ? 38 : 37] = Shape("KHIT", ColSphere({0, 0, 0}, 1.0f));
  extra[v310 ? 15 : 38] = Shape("KATT", ColSphere({0, 0, 0}, 1.0f));
  extra[39] = Shape("KATT", ColSphere({0, 0, 0}, s.blast_radius));
  for (const auto& [n, rows] : s.think) {
    ByteVec b;
    for (s32 v : rows.row) {
      // Repeats the row's value in all eight columns, so each row takes 32 bytes.
      for (int c = 0; c < 8; ++c) {
        const auto* p = reinterpret_cast<const u8*>(&v);
        b.insert(b.end(), p, p + 4);
      }
    }
    const int chunk = s.ThinkChunk(n);
    // Tables with a negative or too large slot are dropped; a valid one replaces whatever the slot
    // held, shapes included.
    if (chunk >= 0 && static_cast<size_t>(chunk) < kChunks) extra[static_cast<size_t>(chunk)] = Chunk("HTHK", b);
  }
  // Resizing comes last because the writes above need all 40 slots; a larger count appends empty
  // entries.
  if (s.chunk_count) extra.resize(static_cast<size_t>(*s.chunk_count));
  ModelPackage m;
  m.id = static_cast<u32>(s.object.object_id);
  m.models = std::vector<ByteVec>(5, BuildVmdl(PlayerBodyModel()));
  m.motions = std::vector<ByteVec>{BuildVmot(PlayerBodyPose(200))};
  m.extra = extra;
  return BuildModelPackage(m);
}

}  // namespace fixture
