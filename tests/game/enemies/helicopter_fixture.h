// The helicopter's package and scene for its tests: difficulty chunks (object, power rows and the
// parameter record by level), its own and its missiles' collision shapes at the variant's chunks,
// think tables by number, and five models with a long pose, in a running stage with a player.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "game/enemies/ec400.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/game/enemy_scene.h"

namespace heli {

using fixture::ByteVec;

// One think table: the same value in every column of each row.
struct ThinkRows {
  std::array<s32, 4> row{};
  static ThinkRows All(s32 v) { return {{v, v, v, v}}; }
};

struct HeliPackageSpec {
  int variant = 0;
  fixture::PlayerObjectRecord object;
  std::vector<fixture::PlayerPowerRow> powers = std::vector<fixture::PlayerPowerRow>(4);
  std::array<s32, HELI_PARAM_WORDS> words{};
  std::map<int, ThinkRows> think;
  // Full tables written as they are (row, column), overriding `think`.
  std::map<int, HeliThinkTable> tables;
  // Chunks left out: the package ends before the first of them.
  std::optional<int> chunk_count;
  // A parameter record cut short to this many bytes; the object record padded to this many.
  std::optional<u32> param_size;
  std::optional<u32> object_size;

  HeliPackageSpec() {
    object.object_id = 400000;
    object.life = 1000;
    object.second = 0;
    object.character_kind = 3;
    SetFloat(HELI_PARAM_TOO_FAR, 500.0f);
    SetFloat(HELI_PARAM_BOUNDARY, 60.0f);
    SetFloat(HELI_PARAM_TURN_BACK, 30.0f);
    SetFloat(HELI_PARAM_RADIUS, 40.0f);
    SetFloat(HELI_PARAM_LOW, 20.0f);
    SetFloat(HELI_PARAM_HIGH, 50.0f);
    SetFloat(HELI_PARAM_DASH_SPEED, 1.0f);
    SetFloat(HELI_PARAM_DASH_FRAMES, 10.0f);
    SetFloat(HELI_PARAM_CHASE_SPEED, 0.5f);
    SetFloat(HELI_PARAM_CHASE_FRAMES, 10.0f);
    words[HELI_PARAM_TURN_LIMIT] = 0x800;
    words[HELI_PARAM_MISSILES] = 8;
    words[HELI_PARAM_MISSILE_INTERVAL] = 2;
    words[HELI_PARAM_MISSILE_TURN] = 0x200;
    words[HELI_PARAM_CIRCLE_LIMIT] = 100;
  }
  void SetFloat(int word, f32 v) { std::memcpy(&words[static_cast<size_t>(word)], &v, 4); }
  int ThinkChunk(int n) const { return n + (variant == 1 ? 17 : 16); }
};

inline ByteVec Shape(const char* tag, const fixture::ColRecord& r) {
  char t[5] = {};
  std::memcpy(t, tag, 4);
  return fixture::ColImage(fixture::ColfChunk({{t, {r}}}), {});
}

inline ByteVec Filler() { return fixture::Chunk("FILL", ByteVec(16, 0)); }

inline ByteVec BuildHeliPackage(const HeliPackageSpec& s) {
  std::vector<ByteVec> extra(40, Filler());
  for (int level = 0; level < 4; ++level) {
    extra[static_cast<size_t>(level)] =
        fixture::Chunk("HOBJ", fixture::Resized(fixture::ObjectRecordBytes(s.object), s.object_size));
    extra[static_cast<size_t>(4 + level)] = fixture::Chunk("HPOW", fixture::PowerTable(s.powers));
    ByteVec words(HELI_PARAM_WORDS * 4);
    std::memcpy(words.data(), s.words.data(), words.size());
    if (s.param_size) words.resize(*s.param_size);
    extra[static_cast<size_t>(8 + level)] = fixture::Chunk("HPRM", words);
  }
  // The body: a small attack sphere high on the hull, the hit capsule and the body shape.
  extra[12] = Shape("KATT", fixture::ColSphere({0, 0, 0}, 1.0f));
  extra[13] = Shape("KHIT", fixture::ColCapsule({0, -2, 0}, {0, 2, 0}, 6.0f));
  extra[14] = Shape("KBOD", fixture::ColCapsule({0, -2, 0}, {0, 2, 0}, 6.0f));
  const bool v310 = s.variant == 1;
  const size_t hit = v310 ? 38 : 37, attack = v310 ? 15 : 38;
  extra[hit] = Shape("KHIT", fixture::ColSphere({0, 0, 0}, 1.0f));
  extra[attack] = Shape("KATT", fixture::ColSphere({0, 0, 0}, 1.0f));
  extra[39] = Shape("KATT", fixture::ColSphere({0, 0, 0}, 25.0f));
  auto table_bytes = [](const HeliThinkTable& t) {
    ByteVec b(sizeof(HeliThinkTable));
    std::memcpy(b.data(), t, b.size());
    return fixture::Chunk("HTHK", b);
  };
  for (const auto& [n, rows] : s.think) {
    HeliThinkTable t{};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 8; ++c) t[r][c] = rows.row[static_cast<size_t>(r)];
    }
    extra[static_cast<size_t>(s.ThinkChunk(n))] = table_bytes(t);
  }
  for (const auto& [n, t] : s.tables) extra[static_cast<size_t>(s.ThinkChunk(n))] = table_bytes(t);
  if (s.chunk_count) extra.resize(static_cast<size_t>(*s.chunk_count));
  fixture::ModelPackage m;
  m.id = static_cast<u32>(s.object.object_id);
  m.models = std::vector<ByteVec>(5, fixture::BuildVmdl(fixture::PlayerBodyModel()));
  m.motions = std::vector<ByteVec>{fixture::BuildVmot(fixture::PlayerBodyPose(200))};
  m.extra = extra;
  return fixture::BuildModelPackage(m);
}

// A stage with the player at the origin facing +z and the helicopters' effects filed.
class HeliScene : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_min = {-400, -400};
    s.floor_max = {400, 400};
    s.effects = {1400301, 1400302, 1400310, 1400320, 1400321, 1400900, 1400920, 1310090, 1310091, 1310301,
                 1310302, 1310310, 1310320, 1310321, 1310920, 1310921, 1500001, 1500007, 400810};
    // Every blow lands, however close to the one before.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  TlMultiModelData* HeliPackageData(const HeliPackageSpec& s) {
    images_.push_back(std::make_unique<fixture::EeImage>(BuildHeliPackage(s)));
    auto data = std::make_unique<TlMultiModelData>();
    EXPECT_EQ(data->Load(images_.back()->Data()), 1);
    data_.push_back(std::move(data));
    return data_.back().get();
  }
  CEc400* Heli(const HeliPackageSpec& s, KdPoint at = {0, 0, 60, 1}, s16 wait = 1) {
    TlTask* t = Spawn(s.variant == 1 ? 310 : 400, HeliPackageData(s), at, 0, 0, 0, wait);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc400*>(t);
  }
  void TearDown() override {
    EnemyScene::TearDown();
    data_.clear();
    images_.clear();
  }

 private:
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::unique_ptr<TlMultiModelData>> data_;
};

}  // namespace heli
