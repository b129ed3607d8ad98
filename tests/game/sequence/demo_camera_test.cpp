// The title-demo camera: plays its camera motion once, one frame per Main, holds the last frame, and
// without a usable motion keeps the camera at the default demo view every frame.
#include "game/sequence/demo_camera.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "quova/qv_motion.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "tl/tl_task.h"
#include "veldra/env_fixture.h"
#include "veldra/vd_parcel.h"

namespace {

class DemoCameraTest : public veldratest::EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    system_ = std::make_unique<TlTaskSystem>();
    root_ = new TlTask(system_.get());
  }
  void TearDown() override {
    system_.reset();
    EnvTest::TearDown();
  }

  // A camera motion of `frames` frames whose position z is 10 per frame and whose target (type-0
  // record: the vector is the target) stays at (0, 0, -1).
  fixture::EeImage CameraMotionImage(u32 frames) {
    fixture::MotionBuilder mb(QV_MOTION_POS | QV_MOTION_VECT, 2);
    const f32 end = 10.0f * static_cast<f32>(frames);
    auto* pos = mb.Keys<QVS_KEY_F3>({{0, {0, 0, 0}}, {frames, {0, 0, end}}});
    auto* vec = mb.Keys<QVS_KEY_F3>({{0, {0, 0, -1}}, {frames, {0, 0, -1}}});
    mb.Node({pos, vec}, {2, 2});
    return fixture::EeImage(
        fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(frames)}, {"QVCA", fixture::CameraBytes({}), false}}));
  }

  // Camera z after each of `mains` Mains.
  std::vector<f32> PositionsOver(VdMotion* motion, int mains) {
    VdCamera camera;
    new DemoCamera(root_, &camera, motion);
    std::vector<f32> z;
    for (int i = 0; i < mains; ++i) {
      system_->ExecMain();
      KdPoint p;
      camera.GetPosition(&p);
      z.push_back(p.z);
    }
    return z;
  }

  std::unique_ptr<TlTaskSystem> system_;
  TlTask* root_ = nullptr;
};

TEST_F(DemoCameraTest, PlaysEachFrameOnceThenHoldsTheLast) {
  struct Case {
    u32 frames;
    std::vector<f32> z;
  } cases[] = {
      {3, {0, 10, 20, 20, 20}},  // frames 0, 1, 2, then 2 held
      {1, {0, 0, 0}},            // the first step already wraps: the initial state is held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    fixture::EeImage img = CameraMotionImage(c.frames);
    VdMotion motion;
    ASSERT_EQ(motion.Create(img.Data()), 1);
    const std::vector<f32> z = PositionsOver(&motion, static_cast<int>(c.z.size()));
    ASSERT_EQ(z.size(), c.z.size());
    for (size_t i = 0; i < z.size(); ++i) EXPECT_FLOAT_EQ(z[i], c.z[i]) << "Main " << i + 1;
  }
}

TEST_F(DemoCameraTest, TargetFollowsTheMotion) {
  fixture::EeImage img = CameraMotionImage(3);
  VdMotion motion;
  ASSERT_EQ(motion.Create(img.Data()), 1);
  VdCamera camera;
  camera.SetTarget(5, 5, 5);
  new DemoCamera(root_, &camera, &motion);
  system_->ExecMain();
  KdPoint t;
  camera.GetTarget(&t);
  EXPECT_FLOAT_EQ(t.x, 0.0f);
  EXPECT_FLOAT_EQ(t.y, 0.0f);
  EXPECT_FLOAT_EQ(t.z, -1.0f);
}

// No motion and a motion of 0 frames (which has no frame step) both put the camera at the default
// view every frame, overriding whatever else moved it.
TEST_F(DemoCameraTest, WithoutAPlayableMotionHoldsTheDefaultViewEveryFrame) {
  fixture::EeImage empty = CameraMotionImage(0);
  VdMotion zero;
  ASSERT_EQ(zero.Create(empty.Data()), 1);
  ASSERT_EQ(zero.GetMaxCameraMotionFrame(), 0.0f);
  for (VdMotion* motion : {static_cast<VdMotion*>(nullptr), &zero}) {
    SCOPED_TRACE(motion ? "0-frame motion" : "no motion");
    VdCamera camera;
    auto* task = new DemoCamera(root_, &camera, motion);
    EXPECT_FALSE(task->HasMotion());
    for (int frame = 0; frame < 3; ++frame) {
      camera.SetPosition(1, 2, 3);
      camera.SetTarget(4, 5, 6);
      system_->ExecMain();
      KdPoint p, t;
      camera.GetPosition(&p);
      camera.GetTarget(&t);
      EXPECT_FLOAT_EQ(p.x, 0.0f);
      EXPECT_FLOAT_EQ(p.y, 62.4f);
      EXPECT_FLOAT_EQ(p.z, -147.84f);
      EXPECT_FLOAT_EQ(t.x, 0.0f);
      EXPECT_FLOAT_EQ(t.y, 57.4f);
      EXPECT_FLOAT_EQ(t.z, -156.5f);
    }
    task->Kill();
    system_->ExecMain();
    system_->ExecCleanUp();
  }
}

}  // namespace
