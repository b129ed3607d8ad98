// The registry's stage files in a running stage: the definition package and the stage-data
// package requested by the last stage number with the stage colour, the stage data taken from the
// definition package (physics, floor damage, death heights) or refused when it is missing or too
// short, the fall check of everything under the enemy root below the death height, and the floor
// damage the stage data gives.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/file_failures.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/object_fixture.h"
#include "game/objects/power_data.h"
#include "game/sequence/score.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "support/formats/enemy_set_builder.h"
#include "support/game/stage_run.h"

namespace {

using objtest::Record;

size_t Count(const std::string& text, const std::string& words) {
  size_t n = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

TEST(StageFileNames, StageDataFileAndColourFollowTheLastStageNumber) {
  struct Case {
    int last;
    const char* file;
    f32 alpha;
  };
  const Case cases[] = {
      {0, "STAGEDATA01.TLD", 0.7f},  {1, "STAGEDATA01.TLD", 0.7f},  {2, "STAGEDATA02.TLD", 0.7f},
      {5, "STAGEDATA03.TLD", 0.7f},  {9, "STAGEDATA05.TLD", 0.7f},  {10, "STAGEDATA06.TLD", 0.9f},
      {11, "STAGEDATA06.TLD", 0.9f}, {12, "STAGEDATA07.TLD", 0.7f}, {15, "STAGEDATA08.TLD", 0.7f},
      {16, "STAGEDATA01.TLD", 0.9f}, {-1, "STAGEDATA01.TLD", 0.9f}, {255, "STAGEDATA01.TLD", 0.9f},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(StageDataFileName(c.last), c.file) << c.last;
    const VdColorReal colour = StageColorFor(c.last);
    EXPECT_FLOAT_EQ(colour.a, c.alpha) << c.last;
    EXPECT_EQ(colour.r, 0.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_EQ(colour.b, 0.0f);
  }
}

// An object that records the attacks it takes.
class Target : public CObjectBase {
 public:
  Target(TlTask* parent, TlMultiModelData* data, const KdPoint* at) : CObjectBase(parent, at, nullptr, data) {
    SObjectData d = Record(10, 5, 1.0f);
    d.gravity = 0.0f;
    SetObjectData(&d);
    SetAirResist(0);
    SetDrag(0);
    SetAddVelMotion(0);
  }
  using CObjectBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override {
    hits.push_back(*power);
    hit_at.push_back(*at);
    return 0;
  }
  int DamageFloor(KdPoint*, SPowerData* power) override {
    floor.push_back(*power);
    return 0;
  }
  std::vector<SPowerData> hits, floor;
  std::vector<KdPoint> hit_at;
};

class RegistryStageFiles : public testing::Test {
 protected:
  // A stage whose registry has requested and set its files from the volume.
  void Start(const fixture::StageVolume& volume) { Start(gametest::StageDisc(volume)); }
  void Start(const bootfix::BootDisc& disc) {
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    StageCntl* c = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
    ASSERT_TRUE(run_->RunUntilPlay(c));
    chara_ = GetStageCharaBase();
    ASSERT_NE(chara_, nullptr);
    ASSERT_EQ(StageCharaFileLoadRequest(), 1);
    // A missing file is retried (and said so) until the service gives it up.
    testing::internal::CaptureStdout();
    const bool loaded = run_->RunUntil([] { return RemainFileLoadCheck() == 0; }, 100);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    testing::internal::CaptureStdout();
    const int set = StageCharaFileSet();
    set_output_ = testing::internal::GetCapturedStdout();
    ASSERT_EQ(set, 1);
    fixture::ModelPackage p;
    p.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
    p.motions = {objtest::StillMotion()};
    package_image_ = std::make_unique<fixture::EeImage>(fixture::BuildModelPackage(p));
    package_ = std::make_unique<TlMultiModelData>();
    ASSERT_EQ(package_->Load(package_image_->Data()), 1);
  }
  void TearDown() override {
    for (auto& [link, data] : meshes_) scolDelete(&link, &data);
    meshes_.clear();
    run_.reset();
    package_.reset();
  }
  static fixture::StageVolume Volume(std::optional<fixture::StageDataSpec> data) {
    fixture::StageVolume v;
    v.areas = {fixture::StageAreaSpec{}};
    v.stage_data = data;
    v.banks = false;
    return v;
  }
  Target* Make(f32 x, f32 y) {
    const KdPoint at{x, y, 0, 1};
    return new Target(chara_->GetEnemyRoot(), package_.get(), &at);
  }
  // An upward floor at height 0 over x in [x0, x1], z in [-10, 10], with the attribute.
  void Floor(f32 x0, f32 x1, u32 attribute) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({{{x0, 0, -10}, {x0, 0, 10}, {x1, 0, -10}, {x1, 0, 10}}}, attribute);
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {o})})));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    ASSERT_TRUE(scolCreate(&link, &data, images_.back()->Data(), COL_KIND_FLOOR, 0, 1));
    meshes_.push_back({link, data});
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
  }

  std::unique_ptr<gametest::StageRun> run_;
  std::string set_output_;  // what setting the files printed
  CStageChara* chara_ = nullptr;
  std::unique_ptr<fixture::EeImage> package_image_;
  std::unique_ptr<TlMultiModelData> package_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::pair<ColLinkData*, ColData*>> meshes_;
};

fixture::StageDataSpec Physics() {
  fixture::StageDataSpec s;
  s.gravity = -0.25f;
  s.air_resist = 0.125f;
  s.drag = 0.5f;
  s.sound_attenuation = 3.0f;
  s.floor_status_frames = 40;
  s.floor_damage = 7;
  s.floor_status_frames3 = 90;
  s.death_heights.assign(SCORE_STAGE_NUM, -50.0f);
  return s;
}

TEST_F(RegistryStageFiles, TheDefinitionPackageGivesTheStagePhysicsAndBothPackagesLoad) {
  Start(Volume(Physics()));
  ASSERT_NE(chara_->GetPerformance(), nullptr);
  EXPECT_NE(chara_->GetData(), nullptr);
  EXPECT_NE(chara_->GetStageDataPackage(), nullptr);
  EXPECT_EQ(chara_->GetGravity(), -0.25f);
  EXPECT_EQ(chara_->GetAirResist(), 0.125f);
  EXPECT_EQ(chara_->GetDrag(), 0.5f);
  EXPECT_EQ(chara_->GetSoundAttenuation(), 3.0f);
  EXPECT_EQ(chara_->GetPerformance()->floor_damage, 7);
  EXPECT_EQ(chara_->GetPerformanceSize(), 188u + 4u * SCORE_STAGE_NUM);
  f32 h = 0.0f;
  EXPECT_TRUE(chara_->GetDeathHeight(&h));
  EXPECT_EQ(h, -50.0f);
}

TEST_F(RegistryStageFiles, WithoutUsableStageDataTheDefaultsStayAndNothingFalls) {
  struct Case {
    const char* name;
    bool file;
    std::optional<fixture::StageDataSpec> data;
    bool stage_data;  // stage data taken (floor damage on)
  };
  fixture::StageDataSpec no_heights = Physics();
  no_heights.death_heights.clear();
  const Case cases[] = {
      {"no STAGEDEF.TLD", false, Physics(), false},
      {"a definition package without extension data", true, std::nullopt, false},
      {"stage data without death heights", true, no_heights, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::StageVolume v = Volume(c.data);
    v.stage_def = c.file;
    Start(v);
    EXPECT_EQ(chara_->GetPerformance() != nullptr, c.stage_data);
    if (!c.stage_data) {
      EXPECT_EQ(chara_->GetGravity(), STAGE_DEFAULT_GRAVITY);
      EXPECT_EQ(chara_->GetAirResist(), STAGE_DEFAULT_AIR_RESIST);
      EXPECT_EQ(chara_->GetDrag(), STAGE_DEFAULT_DRAG);
    }
    f32 h = 0.0f;
    EXPECT_FALSE(chara_->GetDeathHeight(&h));
    Target* deep = Make(0, -1000.0f);
    for (int i = 0; i < 3; ++i) run_->Frame();
    EXPECT_TRUE(deep->hits.empty());
    TearDown();
  }
}

// A definition cut short (its container runs past the file's end) is refused by name, once, and
// the defaults stay; the whole file names nothing.
TEST_F(RegistryStageFiles, ADefinitionCutShortIsNamedOnceAndTheDefaultsStay) {
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut to half" : "whole");
    bootfix::BootDisc disc = gametest::StageDisc(Volume(Physics()));
    for (auto& [name, bytes] : disc.volume_files)
      if (cut && name == STAGE_DEF_FILE) bytes.resize(bytes.size() / 2);
    Start(disc);
    const std::string refused = "STAGEDEF.TLD was refused (damaged data).";
    const std::size_t at = set_output_.find(refused);
    EXPECT_EQ(at != std::string::npos, cut) << set_output_;
    if (cut) {
      EXPECT_EQ(set_output_.find(refused, at + 1), std::string::npos) << set_output_;
    }
    EXPECT_EQ(chara_->GetPerformance() != nullptr, !cut);
    EXPECT_EQ(chara_->GetGravity(), cut ? STAGE_DEFAULT_GRAVITY : -0.25f);
    TearDown();
  }
}

// A stage file of another kind: a definition package without stage data, or a definition or data
// file that is one chunk and no package. Each is named once and counts as a file the stage could not
// load (the stage then ends as for a missing one); the stage's own files count nothing.
TEST_F(RegistryStageFiles, AFileOfAnotherKindIsNamedOnceAndCountsAsAFileNotLoaded) {
  const fixture::ByteVec one_chunk = fixture::BuildEnemySetFile({});
  const struct {
    const char* what;
    const char* file;  // replaced by `bytes`; nullptr: none
    std::optional<fixture::StageDataSpec> data;
    bool chunk;  // the file replaced by a single chunk
    const char* said;
  } cases[] = {
      {"the stage's own files", nullptr, Physics(), false, nullptr},
      {"a definition without stage data", nullptr, std::nullopt, false, "STAGEDEF.TLD was refused (damaged data)."},
      {"a definition that is no package", STAGE_DEF_FILE, Physics(), true, "STAGEDEF.TLD was refused (damaged data)."},
      {"stage data files that are no package", "STAGEDATA", Physics(), true, "was refused (damaged data)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bootfix::BootDisc disc = gametest::StageDisc(Volume(c.data));
    for (auto& [name, bytes] : disc.volume_files)
      if (c.file && name.rfind(c.file, 0) == 0) bytes = one_chunk;
    const u32 failures = FileFailureCount();
    Start(disc);
    std::string said = c.said ? c.said : "";
    if (c.file && std::string(c.file) == "STAGEDATA")
      said = std::string(StageDataFileName(scoreGetLastStageNo())) + " " + said;
    EXPECT_EQ(Count(set_output_, "was refused"), c.said ? 1u : 0u) << set_output_;
    if (c.said) {
      EXPECT_EQ(Count(set_output_, said), 1u) << set_output_;
    }
    EXPECT_EQ(FileFailureCount() - failures, c.said ? 1u : 0u);
    TearDown();
  }
}

TEST_F(RegistryStageFiles, ObjectsUnderTheEnemyRootBelowTheDeathHeightTakeAFallEveryFrame) {
  Start(Volume(Physics()));
  Target* below = Make(0, -60.0f);
  Target* above = Make(30, -40.0f);
  // Not under the enemy root: the fall check does not see it.
  const KdPoint at{60, -60.0f, 0, 1};
  auto* elsewhere = new Target(chara_->GetItemRoot(), package_.get(), &at);
  for (int i = 0; i < 4; ++i) run_->Frame();
  ASSERT_EQ(below->hits.size(), 4u);
  for (size_t i = 0; i < below->hits.size(); ++i) {
    const SPowerData& p = below->hits[i];
    EXPECT_EQ(p.attribute, ATTACK_ATTRI_FALL);
    EXPECT_EQ(p.life, 30000);
    EXPECT_EQ(p.guardBreak, 1);
    EXPECT_EQ(p.hitAvoid, 1);
    EXPECT_EQ(p.rateClass, 127);
    EXPECT_EQ(below->hit_at[i].x, 0.0f);
    EXPECT_EQ(below->hit_at[i].y, 0.0f);
    EXPECT_EQ(below->hit_at[i].z, 0.0f);
    EXPECT_EQ(below->hit_at[i].w, 1.0f);
  }
  EXPECT_TRUE(above->hits.empty());
  EXPECT_TRUE(elsewhere->hits.empty());
  // Back above the height: no more falls.
  below->GetPosition()->y = -49.0f;
  run_->Frame();
  EXPECT_EQ(below->hits.size(), 4u);
}

TEST_F(RegistryStageFiles, HurtingFloorsTakeTheirDamageFromTheStageData) {
  Start(Volume(Physics()));
  Floor(0, 10, 3u << 8);
  Floor(20, 30, 1u << 8);
  Target* burning = Make(5, 0);
  Target* numbing = Make(25, 0);
  for (int i = 0; i < 3; ++i) run_->Frame();
  ASSERT_FALSE(burning->floor.empty());
  ASSERT_FALSE(numbing->floor.empty());
  // Kind 3: the damage of byte 180, a fourth-kind blow burning for the frames of byte 184.
  EXPECT_EQ(burning->floor.back().life, 7);
  EXPECT_EQ(burning->floor.back().attribute, ATTACK_ATTRI_BLOW4);
  EXPECT_EQ(burning->floor.back().rateClass, 2);
  EXPECT_EQ(burning->floor.back().statusFrames, 90);
  // Kind 1: no damage, the floor effect for the frames of byte 176.
  EXPECT_EQ(numbing->floor.back().life, 0);
  EXPECT_EQ(numbing->floor.back().rateClass, 4);
  EXPECT_EQ(numbing->floor.back().statusFrames, 40);
}

}  // namespace
