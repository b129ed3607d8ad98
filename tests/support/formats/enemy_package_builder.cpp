// Enemy model packages: difficulty chunks of chained groups, the collision images and the body.
#include "support/formats/enemy_package_builder.h"

#include <algorithm>
#include <cstring>

#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"

namespace fixture {

namespace {

// Motion numbers of the package: every id the shared enemy states play, 0 to 35.
constexpr s16 kMotionCount = 36;
constexpr s16 kLoopingMotions[] = {0, 1, 4, 7, 8, 9, 23};

template <typename T>
void Put(ByteVec& out, const T& v) {
  const auto* p = reinterpret_cast<const u8*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

ByteVec ShapeImage(const char* tag, const ColRecord& record) { return ColImage(ColfChunk({{tag, {record}}}), {}); }

}  // namespace

EnemyGroup::EnemyGroup() {
  object.object_id = 10100;
  object.life = 100;
  object.second = 0;
  using R = EnemyPerformanceRecord;
  performance.Float(R::kShadowSize, 1.0f);
  performance.Int(R::kTurnSpeed, 0x1000);
  const f32 distance[] = {5.0f, 10.0f, 20.0f};
  const s32 angle[] = {0x2000, 0x4000, 0x8000};
  for (u32 i = 0; i < 3; ++i) {
    performance.Float(R::kRangeDistance + 4 * i, distance[i]);
    performance.Int(R::kRangeAngle + 4 * i, angle[i]);
  }
  for (s16 id = 0; id < kMotionCount; ++id) {
    EnemyMotionRow r;
    r.id = id;
    r.loop = std::count(std::begin(kLoopingMotions), std::end(kLoopingMotions), id) ? 1 : 0;
    motions.push_back(r);
  }
}

EnemyPackage::EnemyPackage() {
  for (auto& d : difficulty) d.resize(1);
  models.push_back(BuildVmdl(PlayerBodyModel()));
  for (s16 id = 0; id < kMotionCount; ++id) motion_data.push_back(BuildVmot(PlayerBodyPose(30)));
}

ByteVec EnemyAttackShape(Vec3 centre, f32 radius) { return ShapeImage("KATT", ColSphere(centre, radius)); }

ByteVec EnemyMotionTable(const std::vector<EnemyMotionRow>& rows, bool end) {
  ByteVec b;
  auto row = [&b](const EnemyMotionRow& r) {
    Put(b, r.id);
    b.push_back(r.model);
    b.push_back(r.texture);
    Put(b, r.rate);
    for (u8 v : {r.loop, r.guard, r.attack, r.power}) b.push_back(v);
    for (u16 m : r.mark) Put(b, m);
  };
  for (const EnemyMotionRow& r : rows) row(r);
  if (end) {
    EnemyMotionRow last;
    last.id = -1;
    row(last);
  }
  return b;
}

ByteVec EnemyGroupChain(const std::vector<EnemyGroup>& groups) {
  ByteVec chain;
  for (const EnemyGroup& g : groups) {
    const u32 head = std::max<u32>(g.headsize, 16);
    for (ByteVec c : {Chunk("EMOB", Resized(ObjectRecordBytes(g.object), g.object_size), 0, 0, head),
                      Chunk("EMMO", EnemyMotionTable(g.motions, g.motion_end), 0, 0, head),
                      Chunk("EMPW", Resized(PowerTable(g.powers), g.power_size), 0, 0, head),
                      Chunk("EMPF", Resized(g.performance.bytes, g.performance_size), 0, 0, head)}) {
      // A header size below a chunk header's own is written over the real one.
      if (g.headsize < 16) std::memcpy(&c[8], &g.headsize, 4);
      chain.insert(chain.end(), c.begin(), c.end());
    }
  }
  return chain;
}

ByteVec BuildEnemyPackage(const EnemyPackage& p) {
  std::vector<ByteVec> extra;
  for (const auto& d : p.difficulty) {
    ByteVec chain = EnemyGroupChain(d);
    chain.resize(chain.size() - std::min<size_t>(chain.size(), p.chain_cut));
    extra.push_back(Chunk("EMDF", chain));
  }
  const ColRecord trunk = ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
  extra.push_back(ShapeImage("KBOD", trunk));
  extra.push_back(ShapeImage("KHIT", trunk));
  extra.push_back(EnemyAttackShape());
  extra.resize(std::min<size_t>(extra.size(), p.chunks));
  for (const auto& [index, bytes] : p.extra_at) {
    if (index < 0) continue;
    while (extra.size() <= static_cast<size_t>(index)) extra.push_back(EnemyAttackShape());
    extra[static_cast<size_t>(index)] = bytes;
  }
  ModelPackage m;
  m.id = static_cast<u32>(p.difficulty[0].empty() ? 0 : p.difficulty[0][0].object.object_id);
  m.models = p.models;
  m.motions = p.motion_data;
  m.textures = p.textures;
  m.extra = extra;
  return BuildModelPackage(m);
}

}  // namespace fixture
