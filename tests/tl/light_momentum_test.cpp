// The light momentum functions run through the kernel on the render environment's light pack: the
// light entering its slot with the window and leaving with the small effect, positions, key
// stepping, fades, lights that belong to other code, and slots outside the pack.
#include <gtest/gtest.h>

#include <vector>

#include "momentum_scene.h"
#include "veldra/vd_light.h"

namespace {

using fixture::MomentumRow;
using tltest::F;
using tltest::I;

constexpr s32 kSlot = 5;

class LightMomentum : public tltest::MomentumScene {
 protected:
  void SetUp() override {
    MomentumScene::SetUp();
    for (int s = 0; s < VD3D_LIGHT_ID_MAX; ++s) ASSERT_EQ(VdLightGet(s), nullptr) << s;
  }
  void TearDown() override {
    if (system_) system_->EffectEraseAll();
    for (int s = 0; s < VD3D_LIGHT_ID_MAX; ++s) {
      VdLight* l = VdLightGet(s);
      VdLightSet(nullptr, s);
      if (l != foreign_) delete l;
    }
    delete foreign_;
    MomentumScene::TearDown();
  }
  // A point light row: node -1, offset (1, 2, 3), the slot, then `rest`.
  static MomentumRow Point(s32 id, s32 slot, std::vector<u32> rest, s32 start = -1, s32 end = -1, u32 flags = 0) {
    std::vector<u32> p = {I(-1), F(1), F(2), F(3), I(slot)};
    p.insert(p.end(), rest.begin(), rest.end());
    return {.id = id, .start = start, .end = end, .flags = flags, .params = p};
  }
  f32 Alpha(s32 slot = kSlot) {
    VdColorReal c;
    VdLightGet(slot)->GetColor(&c);
    return c.a;
  }
  VdLight* foreign_ = nullptr;
};

TEST_F(LightMomentum, PointLightLivesFromTheWindowStartUntilTheSmallEffectIsErased) {
  ASSERT_NE(Put(Rows({Point(50, kSlot, {F(1), F(0.5f), F(0.25f), F(0), F(10), F(90)}, 2)}, {.life_time = 4})), 0u);
  Run(2);
  EXPECT_EQ(VdLightGet(kSlot), nullptr);
  Run(1);
  VdLight* light = VdLightGet(kSlot);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetLightType(), VD3D_LIGHT_TYPE_POINT);
  // Node -1: the offset itself, in world space.
  EXPECT_EQ(light->_vd_point.x, 1.0f);
  EXPECT_EQ(light->_vd_point.y, 2.0f);
  EXPECT_EQ(light->_vd_point.z, 3.0f);
  EXPECT_EQ(light->_vd_range_far, 90.0f);
  Run(1);
  EXPECT_EQ(VdLightGet(kSlot), light);
  Run(1);  // past the life time: erased
  EXPECT_EQ(Small(), nullptr);
  EXPECT_EQ(VdLightGet(kSlot), nullptr);
}

TEST_F(LightMomentum, WithFlagBitZeroTheLightLeavesWithTheWindow) {
  ASSERT_NE(Put(Rows({Point(50, kSlot, {F(1), F(1), F(1), F(1), F(1), F(2)}, 0, 1, 1)})), 0u);
  Run(2);
  ASSERT_NE(VdLightGet(kSlot), nullptr);
  Run(1);
  EXPECT_EQ(VdLightGet(kSlot), nullptr);
  EXPECT_EQ(Small()->pExtra, nullptr);
  EXPECT_EQ(Small()->ReleaseExtra, nullptr);
}

TEST_F(LightMomentum, KeysSwitchWhenTheirFramesAreSpentCountingFromOne) {
  // Key 0 alpha 0.1 for 1 frame, key 1 alpha 0.2 for 3 frames.
  const std::vector<u32> keys = {F(0.1f), 0, 0, 0, F(1), F(2), 1, F(0.2f), 0, 0, 0, F(1), F(2), 3};
  ASSERT_NE(Put(Rows({Point(51, kSlot, keys)})), 0u);
  std::vector<f32> shown;
  for (int i = 0; i < 8; ++i) {
    Run(1);
    shown.push_back(Alpha());
  }
  EXPECT_EQ(shown, (std::vector<f32>{0.2f, 0.2f, 0.2f, 0.1f, 0.2f, 0.2f, 0.2f, 0.1f}));
  // Four parallel keys of 2 frames each: key 0 once, then each for 2.
  std::vector<u32> par = {I(kSlot + 1), 0};
  for (int k = 0; k < 4; ++k) {
    const std::vector<u32> key = {F(0), F(0), F(1), F(0.1f * (k + 1)), 0, 0, 0, 0, 0, 0, 0, 2};
    par.insert(par.end(), key.begin(), key.end());
  }
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 1008, .params = par}})), 0u);
  shown.clear();
  for (int i = 0; i < 9; ++i) {
    Run(1);
    shown.push_back(Alpha(kSlot + 1));
  }
  EXPECT_EQ(VdLightGet(kSlot + 1)->GetLightType(), VD3D_LIGHT_TYPE_PARALLEL);
  const std::vector<f32> want = {0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, 0.1f, 0.1f};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(shown[i], want[i]) << i;
}

TEST_F(LightMomentum, FadesRunFromStartToEndOverTheirLength) {
  struct Case {
    u32 n;
    std::vector<f32> alpha;
  };
  // N of 1 has no steps and shows the end values.
  const std::vector<Case> cases = {{0, {1, 1, 1}}, {1, {1, 1, 1}}, {2, {0, 1, 1}}, {3, {0, 0.5f, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({Point(55, kSlot, {c.n, F(0), F(1), 0, 0, 0, 0, 0, 0, F(1), F(1), F(5), F(9)})})), 0u);
    for (f32 want : c.alpha) {
      Run(1);
      EXPECT_EQ(Alpha(), want);
    }
    EXPECT_EQ(VdLightGet(kSlot)->_vd_range_far, 9.0f);
  }
  // The parallel fade: direction and colours, the specular one with word 1.
  system_->EffectEraseAll();
  std::vector<u32> p = {I(kSlot), 1, 3};
  for (int w = 3; w < 25; w += 2) {
    p.push_back(F(0));
    p.push_back(F(1));
  }
  ASSERT_NE(Put(Rows({{.id = 1009, .params = p}})), 0u);
  Run(2);
  EXPECT_EQ(VdLightGet(kSlot)->GetLightType(), VD3D_LIGHT_TYPE_PARALLEL_SPECULAR);
  EXPECT_EQ(Alpha(), 0.5f);
  EXPECT_EQ(VdLightGet(kSlot)->_vd_specular.b, 0.5f);
}

TEST_F(LightMomentum, LightOtherCodePutInTheSlotSurvivesTheRelease) {
  foreign_ = new VdLight;
  ASSERT_EQ(VdLightSet(foreign_, kSlot), 1);
  ASSERT_NE(Put(Rows({{.id = 1006, .params = {I(kSlot), 0, F(0), F(-1), F(0), F(0.7f), F(1), F(1), F(1)}}}, {.life_time = 2})), 0u);
  Run(1);
  EXPECT_EQ(VdLightGet(kSlot), foreign_);
  EXPECT_EQ(Alpha(), 0.7f);  // used while the effect runs
  Run(3);
  EXPECT_EQ(Small(), nullptr);
  EXPECT_EQ(VdLightGet(kSlot), foreign_);
}

TEST_F(LightMomentum, LightReplacedInItsSlotIsNotTakenOut) {
  ASSERT_NE(Put(Rows({Point(50, kSlot, {F(1), F(1), F(1), F(1), F(1), F(2)})}, {.life_time = 2})), 0u);
  Run(1);
  VdLight* mine = VdLightGet(kSlot);
  ASSERT_NE(mine, nullptr);
  foreign_ = new VdLight;  // other code puts its light in the slot and frees the effect's
  ASSERT_EQ(VdLightSet(foreign_, kSlot), 1);
  delete mine;
  Run(3);
  EXPECT_EQ(Small(), nullptr);
  EXPECT_EQ(VdLightGet(kSlot), foreign_);
}

TEST_F(LightMomentum, SecondLightRowWaitsAFrameAndDrivesItsOwnSlot) {
  ASSERT_NE(Put(Rows({Point(50, kSlot, {F(1), F(1), F(1), F(1), F(1), F(2)}),
                      Point(50, kSlot + 1, {F(1), F(1), F(1), F(1), F(1), F(2)})},
                     {.life_time = 2})),
            0u);
  Run(1);
  EXPECT_NE(VdLightGet(kSlot), nullptr);
  EXPECT_EQ(VdLightGet(kSlot + 1), nullptr);
  Run(1);
  EXPECT_NE(VdLightGet(kSlot + 1), nullptr);
  Run(2);
  EXPECT_EQ(VdLightGet(kSlot), nullptr);
  EXPECT_NE(VdLightGet(kSlot + 1), nullptr);  // never claimed: left for its owner to clear
}

TEST_F(LightMomentum, SlotOutsideThePackDoesNothing) {
  for (s32 slot : {9, -1}) {
    SCOPED_TRACE(slot);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({Point(50, slot, {F(1), F(1), F(1), F(1), F(1), F(2)})})), 0u);
    Run(2);
    EXPECT_EQ(Small()->pExtra, nullptr);
    for (int s = 0; s < VD3D_LIGHT_ID_MAX; ++s) EXPECT_EQ(VdLightGet(s), nullptr);
  }
}

}  // namespace
