// The motion and camera momentum functions run through the kernel: motions started on the small
// effect's object and played by the kernel, the camera motion played on the environment's camera,
// the decaying camera shake, and the small effect turned toward the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kaldo/kd_matrix.h"
#include "momentum_scene.h"
#include "quova/qv_motion.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

using fixture::MomentumRow;
using tltest::F;
using tltest::I;

constexpr s32 kMotionSource = 9;
constexpr s32 kCameraSource = 10;

class CameraMomentum : public tltest::MomentumScene {
 protected:
  void SetUp() override {
    MomentumScene::SetUp();
    previous_ = VdEnvGet()->GetCamera();
    VdEnvGet()->SetCamera(camera_);
    KdPoint pos, target;
    pos.Set(0, 0, 0, 1);
    target.Set(0, 0, -1, 1);
    camera_->SetLookAt(&pos, &target);
  }
  void TearDown() override {
    if (VdEnvGet()) VdEnvGet()->SetCamera(previous_);
    MomentumScene::TearDown();
  }
  void PlaceCamera(f32 x, f32 y, f32 z) {
    KdPoint pos, target;
    pos.Set(x, y, z, 1);
    target.Set(0, 0, 0, 1);
    camera_->SetLookAt(&pos, &target);
  }
  void SetMaster(u32 h, f32 x, f32 y, f32 z) {
    alignas(16) f32 m[16];
    KdMatrixUnit(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
    ASSERT_EQ(system_->EffectSetMasterMatrix(h, m), 1);
  }
  static std::vector<f32> WorldAxis(const TlSmallEffect* s, int row) {
    alignas(16) f32 w[16];
    KdMatrixMul(w, s->CopiedMatrix, s->InnerMatrix);
    return {w[4 * row], w[4 * row + 1], w[4 * row + 2]};
  }
  VdCamera own_;
  VdCamera* camera_ = &own_;
  VdCamera* previous_ = nullptr;
};

TEST_F(CameraMomentum, MotionWithoutAMotionHoldsFrameZero) {
  ASSERT_NE(Put(Rows({{.id = 0, .params = {0, F(1.5f)}}})), 0u);
  for (int i = 0; i < 4; ++i) {
    Run(1);
    EXPECT_EQ(Small()->MotionFrame, 0.0f) << i;
  }
  EXPECT_EQ(system_->_tles_pSgeTop->Effect.Flags & 1, 1u);
  EXPECT_EQ(system_->_tles_pSgeTop->Effect.MotEndFrame, 0.0f);
}

TEST_F(CameraMomentum, RangedMotionPlaysFromItsStartAndCountsItsLoops) {
  fixture::GraphicSource s;
  s.id = kMotionSource;
  s.models = {tltest::Model()};
  s.motions = {tltest::Motion()};
  AttachSource(s);
  struct Case {
    const char* name;
    std::vector<u32> params;
    f32 end;
    std::vector<f32> frames;  // MotionFrame after each frame
  };
  const std::vector<Case> cases = {
      // 12 wraps to fmod(12, 10) - 1 + 4 = 5; 11 to 4, the second loop, which stops the play.
      {"to the motion's end, twice", {0, F(2), F(4), F(-1.0f), 2}, 10, {4, 6, 8, 10, 5, 7, 9, 4, 4, 4}},
      {"to a given end", {0, F(1), F(1), F(3), 0}, 3, {1, 2, 3, 1, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 56, .params = c.params}}, {}, kMotionSource)), 0u);
    std::vector<f32> frames;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      Run(1);
      frames.push_back(Small()->MotionFrame);
    }
    EXPECT_EQ(system_->_tles_pSgeTop->Effect.MotEndFrame, c.end);
    EXPECT_EQ(frames, c.frames);
  }
}

// A camera motion whose present frame the test can read.
struct ShownCameraMotion : VdCameraMotion {
  f32 Frame() const { return _vd_frame; }
};

class CameraMotionPlay : public CameraMomentum {
 protected:
  void SetUp() override {
    CameraMomentum::SetUp();
    fixture::MotionBuilder mb(QV_MOTION_POS | QV_MOTION_VECT, 2);
    auto* pos = mb.Keys<QVS_KEY_F3>({{0, {0, 0, 10}}, {60, {0, 0, 70}}});
    auto* vec = mb.Keys<QVS_KEY_F3>({{0, {0, 0, -1}}, {60, {0, 0, -1}}});
    mb.Node({pos, vec}, {2, 2});
    fixture::GraphicSource s;
    s.id = kCameraSource;
    s.models = {tltest::Model()};
    s.motions = {fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(60)}, {"QVCA", fixture::CameraBytes({}), false}})};
    AttachSource(s);
    VdEnvGet()->SetCamera(&motion_camera_);
  }
  // The frames the camera shows over `n` frames of a camera-motion row with these words.
  std::vector<f32> Play(std::vector<u32> params, int n) {
    std::vector<f32> out;
    system_->EffectEraseAll();
    if (Put(Rows({{.id = 1506, .params = params}}, {}, kCameraSource)) == 0) return out;
    for (int i = 0; i < n; ++i) {
      Run(1);
      out.push_back(motion_camera_.Frame());
    }
    return out;
  }
  ShownCameraMotion motion_camera_;
};

TEST_F(CameraMotionPlay, EndlessPlayWrapsAfterTheEndFrame) {
  const std::vector<f32> f = Play({0, F(1), F(0), F(60), 0}, 64);
  for (int i = 0; i <= 60; ++i) ASSERT_EQ(f[i], static_cast<f32>(i)) << i;
  EXPECT_EQ(f[61], 0.0f);
  EXPECT_EQ(f[62], 1.0f);
  EXPECT_EQ(f[63], 2.0f);
  // The camera looks from the motion's position, carried by the master matrix (here the unit).
  KdPoint p;
  motion_camera_.GetPosition(&p);
  EXPECT_NEAR(p.z, 12.0f, 1e-4f);
}

TEST_F(CameraMotionPlay, OnePlayStopsOnTheEndFrameAndHoldsIt) {
  const std::vector<f32> f = Play({0, F(2), F(0), F(-1.0f), 1}, 36);
  EXPECT_EQ(f[30], 60.0f);
  EXPECT_EQ(f[31], 60.0f);
  EXPECT_EQ(f[35], 60.0f);
  EXPECT_EQ(Mm().f32_[3], 60.0f);  // -1.0 took the motion's last frame
}

TEST_F(CameraMotionPlay, MasterMatrixCarriesTheCamera) {
  system_->EffectEraseAll();
  const u32 h = Put(Rows({{.id = 1506, .params = {0, F(1), F(0), F(60), 0}}}, {}, kCameraSource));
  ASSERT_NE(h, 0u);
  SetMaster(h, 5, 0, 0);
  Run(1);
  KdPoint p;
  motion_camera_.GetPosition(&p);
  EXPECT_NEAR(p.x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.z, 10.0f, 1e-4f);
}

TEST_F(CameraMomentum, ShakeDecaysAndHoldsItsOffsetBetweenUpdates) {
  // Bounds -2 and 2 on X only, decay 0.5, every fourth frame, on the camera position.
  ASSERT_NE(Put(Rows({{.id = 1507, .params = {4, 1, F(-2), F(2), F(0.5f), 0, 0, F(1), 0, 0, F(1)}}})), 0u);
  f32 bound = 1.0f;
  for (int update = 0; update < 4; ++update) {
    Run(1);
    const f32 e = Mm().f32_[6];
    EXPECT_LE(std::fabs(e), bound) << update;
    for (int i = 0; i < 3; ++i) {
      Run(1);
      EXPECT_EQ(Mm().f32_[6], e);
    }
    bound /= 2.0f;
  }
  // An interval of 0 updates every frame.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 1507, .params = {0, 1, F(-2), F(2), F(1), 0, 0, F(1), 0, 0, F(1)}}})), 0u);
  Run(1);
  const f32 first = Mm().f32_[6];
  Run(1);
  EXPECT_NE(Mm().f32_[6], first);
}

TEST_F(CameraMomentum, LookTurnsTheInnerZAxisAtTheCamera) {
  PlaceCamera(30, 40, 50);
  const u32 h = Put(Rows({{.id = 1000, .params = {0}}}));
  ASSERT_NE(h, 0u);
  SetMaster(h, 10, 0, 0);
  Run(1);
  const std::vector<f32> z = WorldAxis(Small(), 2);
  const f32 d[3] = {20, 40, 50};
  const f32 len = std::sqrt(20.0f * 20 + 40 * 40 + 50 * 50);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(z[i], d[i] / len, 2e-3f) << i;
  EXPECT_EQ(Small()->InnerMatrix[12], 0.0f);  // approach 0 leaves the translation
}

TEST_F(CameraMomentum, ApproachMovesTowardTheCameraOnlyWhenAsked) {
  PlaceCamera(0, 0, 100);
  struct Case {
    s32 id;
    std::vector<u32> params;
  };
  const std::vector<Case> cases = {{1000, {F(2)}}, {1001, {F(2)}}, {1002, {F(2), 0}}, {1005, {F(2)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (f32 distance : {0.0f, 2.0f}) {
      system_->EffectEraseAll();
      std::vector<u32> p = c.params;
      p[0] = F(distance);
      const u32 h = Put(Rows({{.id = c.id, .params = p}}));
      ASSERT_NE(h, 0u);
      SetMaster(h, 0, 0, 10);
      Run(1);
      alignas(16) f32 w[16];
      KdMatrixMul(w, Small()->CopiedMatrix, Small()->InnerMatrix);
      EXPECT_NEAR(w[14], 10.0f + distance, 1e-4f);
      EXPECT_NEAR(w[12], 0.0f, 1e-4f);
    }
  }
}

TEST_F(CameraMomentum, BillboardBitsFollowTheWindow) {
  for (u32 flags : {1u, 3u}) {
    SCOPED_TRACE(flags);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 1001, .start = 0, .end = 0, .flags = flags, .params = {0}}})), 0u);
    Run(1);
    EXPECT_EQ(Small()->SEI.Flags & 0xC0, 0xC0u);
    Run(1);
    EXPECT_EQ(Small()->SEI.Flags & 0xC0, flags == 3 ? 0xC0u : 0u);
  }
}

TEST_F(CameraMomentum, AxisBillboardTurnsAboutItsAxisOnly) {
  PlaceCamera(100, 0, 0);
  struct Case {
    s32 mode;
    int axis, turned;  // the world row kept and the row turned toward the camera
  };
  for (const Case& c : std::vector<Case>{{0, 0, 2}, {1, 1, 2}}) {
    SCOPED_TRACE(c.mode);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 1002, .params = {0, I(c.mode)}}})), 0u);
    Run(1);
    const std::vector<f32> kept = WorldAxis(Small(), c.axis);
    EXPECT_NEAR(kept[c.axis], 1.0f, 1e-4f);
    const std::vector<f32> turned = WorldAxis(Small(), c.turned);
    // Mode 0 keeps X: Z cannot reach the camera on X and stays; mode 1 turns Z about Y onto +X.
    EXPECT_NEAR(turned[0], c.mode == 1 ? 1.0f : 0.0f, 1e-3f);
  }
  // A mode outside 0 to 2 turns nothing.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 1002, .params = {0, 3}}})), 0u);
  Run(1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Small()->InnerMatrix[i], KD_UNIT_MATRIX[i]);
}

TEST_F(CameraMomentum, FullBillboardFacesTheCamera) {
  PlaceCamera(0, 0, 100);
  const u32 h = Put(Rows({{.id = 1005, .params = {0}}}));
  ASSERT_NE(h, 0u);
  SetMaster(h, 3, 0, 0);
  Run(1);
  alignas(16) f32 w[16];
  KdMatrixMul(w, Small()->CopiedMatrix, Small()->InnerMatrix);
  EXPECT_NEAR(w[12], 3.0f, 1e-4f);  // stays where it was
  const f32 len = std::sqrt(9.0f + 100 * 100);
  EXPECT_NEAR(w[8], -3.0f / len, 1e-3f);
  EXPECT_NEAR(w[10], 100.0f / len, 1e-3f);
  EXPECT_NEAR(w[5], 1.0f, 1e-3f);  // the camera's up
}

}  // namespace
