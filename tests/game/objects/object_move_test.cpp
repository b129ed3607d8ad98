// Objects moving in a running stage: the registry's gravity pulls them down onto floors, a step off
// a ledge keeps them standing while the ground is within the snap distance, and floor kinds that
// hurt do nothing while the stage has no stage data.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "object_fixture.h"
#include "support/game/stage_run.h"

namespace {

using objtest::Record;

// Gravity and air resistance factors: the registry's default gravity of -0.001 becomes -0.1 a
// frame.
constexpr f32 kGravityFactor = 100.0f;

class Mover : public CObjectBase {
 public:
  Mover(TlTask* parent, TlMultiModelData* data, const KdPoint* at) : CObjectBase(parent, at, nullptr, data) {
    SObjectData d = Record(10, 5, 1.0f);
    d.gravity = kGravityFactor;
    SetObjectData(&d);
    SetAirResist(0);
    SetDrag(0);
    SetAddVelMotion(0);
  }
  using CObjectBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override {
    ++hurt;
    return CObjectBase::Damage(at, power);
  }
  int hurt = 0;
};

class ObjectMove : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(gametest::StageDisc({fixture::StageAreaSpec{}}));
    ASSERT_TRUE(run_->started());
    StageCntl* c = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
    ASSERT_TRUE(run_->RunUntilPlay(c));
    ASSERT_NE(GetStageCharaBase(), nullptr);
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

  // An upward floor at height y over x in [x0, x1], z in [-10, 10], with the attribute.
  ColLinkData* Floor(f32 y, f32 x0, f32 x1, u32 attribute = 0) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({{{x0, y, -10}, {x0, y, 10}, {x1, y, -10}, {x1, y, 10}}}, attribute);
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {o})})));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    if (!scolCreate(&link, &data, images_.back()->Data(), COL_KIND_FLOOR, 0, 1)) return nullptr;
    meshes_.push_back({link, data});
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
    return link;
  }
  Mover* Make(f32 x, f32 y) {
    const KdPoint at{x, y, 0, 1};
    return new Mover(run_->root(), package_.get(), &at);
  }

  std::unique_ptr<gametest::StageRun> run_;
  std::unique_ptr<fixture::EeImage> package_image_;
  std::unique_ptr<TlMultiModelData> package_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::pair<ColLinkData*, ColData*>> meshes_;
};

TEST_F(ObjectMove, FallsAndLandsOnTheFloor) {
  Floor(0, -10, 10);
  Mover* m = Make(0, 10);
  // Started in the air: the first frame finds the floor 10 below, too far to count as standing.
  run_->Frame();
  EXPECT_EQ(m->CheckLand(), 0);
  EXPECT_NEAR(m->GetVelocity()->y, -0.1f, 1e-6f);
  EXPECT_NEAR(m->GetPosition()->y, 9.9f, 1e-5f);
  EXPECT_NEAR(m->GetLandLength(), 9.9f, 1e-4f);
  // 0.1, 0.2, ... a frame: 10 units take 14 frames.
  int frames = 1;
  while (!m->CheckLand() && frames < 40) {
    run_->Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 14);
  EXPECT_EQ(m->CheckLand(), 1);
  EXPECT_EQ(m->GetVelocity()->y, 0.0f);
  EXPECT_NEAR(m->GetPosition()->y, 0.0f, 1e-5f);
  EXPECT_EQ(m->GetGroundState()->ground[SColGroundState::FLOOR].found, 1u);
  // Standing: every frame's pull is taken back by the floor.
  run_->Frame();
  EXPECT_EQ(m->CheckLand(), 1);
  EXPECT_NEAR(m->GetPosition()->y, 0.0f, 1e-5f);
}

TEST_F(ObjectMove, WalkingOffALedgeKeepsStandingWhileTheGroundIsWithinTwo) {
  // A ledge at 0 up to x = 10, a step 1.5 lower up to x = 12, then a drop to -20.
  Floor(0, -10, 10);
  Floor(-1.5f, 10, 12);
  Floor(-20, 12, 40);
  Mover* m = Make(9.5f, 0);
  m->GetVelocity()->x = 1.0f;
  run_->Frame();  // x 10.5: off the ledge, 1.4 above the step
  EXPECT_NEAR(m->GetPosition()->x, 10.5f, 1e-5f);
  EXPECT_NEAR(m->GetPosition()->y, -0.1f, 1e-5f);
  EXPECT_EQ(m->CheckLand(), 1);
  EXPECT_NEAR(m->GetLandLength(), 1.4f, 1e-4f);
  run_->Frame();  // x 11.5: 1.2 above the step
  EXPECT_EQ(m->CheckLand(), 1);
  EXPECT_NEAR(m->GetLandLength(), 1.2f, 1e-4f);
  run_->Frame();  // x 12.5: the ground is 19.4 below
  EXPECT_EQ(m->CheckLand(), 0);
  EXPECT_NEAR(m->GetLandLength(), 19.4f, 1e-3f);
  run_->Frame();
  EXPECT_EQ(m->CheckLand(), 0);
  EXPECT_LT(m->GetVelocity()->y, -0.35f);
}

TEST_F(ObjectMove, HurtingFloorsDoNothingWithoutStageData) {
  ASSERT_EQ(GetStageCharaBase()->GetPerformance(), nullptr);
  std::vector<Mover*> movers;
  for (u32 kind : {1u, 3u, 6u}) {
    const f32 x0 = 20.0f * static_cast<f32>(kind);
    Floor(0, x0, x0 + 10, kind << 8);
    movers.push_back(Make(x0 + 5, 0));
  }
  for (int i = 0; i < 3; ++i) run_->Frame();
  for (Mover* m : movers) {
    EXPECT_EQ(m->CheckLand(), 1);
    EXPECT_NE((m->GetLandColData()->attribute >> 8) & 0xF, 0u);
    EXPECT_EQ(m->hurt, 0);
    EXPECT_EQ(m->GetLife(), 10);
  }
}

TEST_F(ObjectMove, RidesAMovingFloorItStandsOn) {
  ColLinkData* floor = Floor(0, -10, 10);
  ASSERT_NE(floor, nullptr);
  floor->flags |= COL_LINK_MOVING;
  Mover* m = Make(0, 0);
  run_->Frame();
  ASSERT_EQ(m->CheckLand(), 1);
  // The floor slides 1 along x a frame: the rider goes with it before its own move, facing as
  // it did.
  const KdRotation none{0, 0, 0};
  for (int i = 1; i <= 3; ++i) {
    const KdPoint to{static_cast<f32>(i), 0, 0, 1};
    scolSetGrdPosition(floor, nullptr, &to, &none, 0);
    run_->Frame();
    EXPECT_EQ(m->CheckLand(), 1) << i;
    EXPECT_NEAR(m->GetPosition()->x, static_cast<f32>(i), 1e-4f) << i;
    EXPECT_NEAR(m->GetAdjustMoved()->x, 1.0f, 1e-4f) << i;
    EXPECT_EQ(m->GetRotation()->y, 0) << i;
  }
  // Released, the floor carries nothing any more.
  const KdPoint away{10, 0, 0, 1};
  scolSetGrdPosition(floor, nullptr, &away, &none, 0);
  floor->flags |= COL_LINK_RELEASED;
  const f32 x = m->GetPosition()->x;
  run_->Frame();
  EXPECT_NEAR(m->GetPosition()->x, x, 1e-4f);
  EXPECT_EQ(m->GetAdjustMoved()->x, 0.0f);
  floor->flags &= static_cast<u16>(~COL_LINK_RELEASED);
}

}  // namespace
