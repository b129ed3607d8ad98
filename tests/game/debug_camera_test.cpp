// The debug camera on a held controller: movement along its view, the speed steps and the turn
// step, the display modes with the frozen camera, the key names and the view vector.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/debug_menu.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game_fixture.h"
#include "iop/input_source.h"
#include "kaldo/kd_pad.h"
#include "support/game/stage_run.h"
#include "veldra/vd_camera.h"

namespace {

TEST(DebugCameraView, TheTargetLiesTenUnitsAlongTheViewOfTheAngles) {
  const struct {
    s32 x, y;
    f32 tx, ty, tz;  // target from a camera at (1, 2, 3)
  } cases[] = {
      {0, 0, 1, 2, 13},        // looking along +z
      {0, 16384, 11, 2, 3},    // a quarter turn right: +x
      {0, -16384, -9, 2, 3},   // left: -x
      {0, -32768, 1, 2, -7},   // behind: -z
      {16384, 0, 1, -8, 3},    // pitched a quarter turn: straight down
      {-16384, 0, 1, 12, 3},   // up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    KdRotation r{c.x, c.y, 0};
    KdVector v;
    GetUnitVectorByAngXY(&v, &r);
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f, 1e-4f);
    const KdVector p{1, 2, 3, 1};
    KdVector t;
    CreateVirtualTarget(&p, &r, &t);
    EXPECT_NEAR(t.x, c.tx, 1e-3f);
    EXPECT_NEAR(t.y, c.ty, 1e-3f);
    EXPECT_NEAR(t.z, c.tz, 1e-3f);
  }
}

class DebugCameraTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>();
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
    ScreenRecorder::Install();
    SetDebugPrintOFF(1);
    for (int i = 0; i < 60; ++i) run_->Frame();
    kd_pad_ = GetMainPad();
    ASSERT_NE(kd_pad_, nullptr);
  }
  void TearDown() override {
    ScreenRecorder::Remove();
    pad_.buttons = 0;
    run_.reset();
  }
  // Holds the button until `frames` frames have seen it held, the camera run in each.
  void Hold(DebugCamera* cam, u32 button, u64 key, u32 frames) {
    pad_.buttons = button;
    for (u32 held = 0, guard = 0; held < frames && guard < frames + 20; ++guard) {
      run_->Frame();
      if (kd_pad_->On(key)) {
        cam->Exec();
        ++held;
      }
    }
    Release();
  }
  // One press: the camera runs in the frame that sees it pressed.
  void Tap(DebugCamera* cam, u32 button, u64 key) {
    pad_.buttons = button;
    for (int guard = 0; guard < 20; ++guard) {
      run_->Frame();
      if (kd_pad_->Press(key)) break;
    }
    ScreenRecorder::Text().clear();
    cam->Exec();
    Release();
  }
  void Release() {
    pad_.buttons = 0;
    for (int guard = 0; guard < 20 && kd_pad_->GetOn(); ++guard) run_->Frame();
  }
  static std::string At(int column, int row, const std::string& text) {
    return std::to_string(16 * column) + "," + std::to_string(16 * row) + ":" + text + ";";
  }
  std::string Shown(DebugCamera* cam) {
    ScreenRecorder::Text().clear();
    cam->Exec();
    return ScreenRecorder::Text();
  }

  gametest::HeldPad pad_;
  std::unique_ptr<gametest::StageRun> run_;
  KdPad* kd_pad_ = nullptr;
};

TEST_F(DebugCameraTest, TenFramesForwardAtTheFirstSpeedMoveTwoUnitsAlongTheViewOnTheGround) {
  const struct {
    s32 yaw;
    f32 x, z;
  } cases[] = {{0, 0, 2}, {16384, 2, 0}, {-16384, -2, 0}, {-32768, 0, -2}, {8192, 1.41421f, 1.41421f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    DebugCamera cam(GetGameCamera(), kd_pad_, nullptr);
    const KdRotation r{0, c.yaw, 0};
    cam.ExternalRotSet(&r);
    Hold(&cam, iop::kPadUp, KD_PAD_UP, 10);
    EXPECT_NEAR(cam.GetPosition().x, c.x, 1e-4f);
    EXPECT_NEAR(cam.GetPosition().y, 0.0f, 1e-6f);
    EXPECT_NEAR(cam.GetPosition().z, c.z, 1e-4f);
    // The target stays ten units ahead, and the render camera has both.
    EXPECT_NEAR(cam.GetTarget().x, c.x * 6, 1e-3f);
    EXPECT_NEAR(cam.GetTarget().z, c.z * 6, 1e-3f);
    KdPoint eye, target;
    GetGameCamera()->GetPosition(&eye);
    GetGameCamera()->GetTarget(&target);
    EXPECT_NEAR(eye.x, c.x, 1e-4f);
    EXPECT_NEAR(target.z, c.z * 6, 1e-3f);
  }
}

TEST_F(DebugCameraTest, SpeedStepsOfAFifthWithAFloorAndTheTurnStepFollowsTheSpeed) {
  DebugCamera cam(GetGameCamera(), kd_pad_, nullptr);
  EXPECT_FLOAT_EQ(cam.GetSpeed(), 0.2f);
  EXPECT_EQ(cam.GetTurnStep(), 182);
  // Speed down at the floor stays.
  Tap(&cam, iop::kPadL2, KD_PAD_L2);
  EXPECT_FLOAT_EQ(cam.GetSpeed(), 0.2f);
  for (int i = 0; i < 4; ++i) Tap(&cam, iop::kPadR2, KD_PAD_R2);
  EXPECT_FLOAT_EQ(cam.GetSpeed(), 1.0f);
  EXPECT_EQ(cam.GetTurnStep(), 910);
  // One frame of turn right (B) and turn up (Y) at that speed.
  Hold(&cam, iop::kPadCircle | iop::kPadTriangle, KD_PAD_CIRCLE, 1);
  EXPECT_EQ(cam.GetRotation().y, 910);
  EXPECT_EQ(cam.GetRotation().x, 910);
  // Of turn right and turn left held together, right wins; of forward and back, back, one unit
  // along the yaw the frame began with (the move comes before the turn).
  Hold(&cam, iop::kPadCircle | iop::kPadSquare | iop::kPadUp | iop::kPadDown, KD_PAD_CIRCLE, 1);
  EXPECT_EQ(cam.GetRotation().y, 1820);
  EXPECT_NEAR(cam.GetPosition().x, -std::sin(910 * 2 * M_PI / 65536), 1e-3);
  EXPECT_NEAR(cam.GetPosition().z, -std::cos(910 * 2 * M_PI / 65536), 1e-3);
  // Turning wraps the angle into -32768 ... 32767: 36 steps of 910 from 1820 pass a half turn.
  Hold(&cam, iop::kPadCircle, KD_PAD_CIRCLE, 36);
  EXPECT_EQ(cam.GetRotation().y, 1820 + 36 * 910 - 65536);
  // Speed down steps back.
  Tap(&cam, iop::kPadL2, KD_PAD_L2);
  EXPECT_FLOAT_EQ(cam.GetSpeed(), 0.8f);
  EXPECT_EQ(cam.GetTurnStep(), 728);
}

TEST_F(DebugCameraTest, TheFrozenCameraIgnoresMovementPlacementAndClearUntilL3) {
  DebugCamera cam(GetGameCamera(), kd_pad_, nullptr);
  Hold(&cam, iop::kPadUp, KD_PAD_UP, 5);
  const KdVector pos = cam.GetPosition();
  std::string s = Shown(&cam);
  EXPECT_NE(s.find(At(1, 33, "Spd:0.2")), std::string::npos) << s;
  // L3: full information, nothing, frozen.
  Tap(&cam, iop::kPadL3, KD_PAD_L3);
  EXPECT_EQ(cam.GetDispMode(), DEBUG_CAMERA_FULL);
  Tap(&cam, iop::kPadL3, KD_PAD_L3);
  EXPECT_EQ(cam.GetDispMode(), DEBUG_CAMERA_NONE);
  EXPECT_EQ(Shown(&cam), "");
  Tap(&cam, iop::kPadL3, KD_PAD_L3);
  ASSERT_EQ(cam.GetDispMode(), DEBUG_CAMERA_FROZEN);
  s = Shown(&cam);
  EXPECT_NE(s.find(At(1, 33, "Freez Camera")), std::string::npos) << s;
  Hold(&cam, iop::kPadUp | iop::kPadL1, KD_PAD_UP, 5);
  const KdPoint elsewhere{50, 60, 70, 1};
  cam.ExternalPosSet(&elsewhere, nullptr);
  Tap(&cam, iop::kPadR3, KD_PAD_R3);
  EXPECT_EQ(cam.GetPosition().x, pos.x);
  EXPECT_EQ(cam.GetPosition().y, pos.y);
  EXPECT_EQ(cam.GetPosition().z, pos.z);
  // L3 goes on to the speed display, and the camera moves again.
  Tap(&cam, iop::kPadL3, KD_PAD_L3);
  EXPECT_EQ(cam.GetDispMode(), DEBUG_CAMERA_SPEED);
  cam.ExternalPosSet(&elsewhere, nullptr);
  EXPECT_EQ(cam.GetPosition().x, 50.0f);
  // Without a target given, the target is ten ahead of the new position.
  EXPECT_NEAR(cam.GetTarget().z, 80.0f, 1e-4f);
  // R3 clears position, target and angles.
  const KdRotation r{100, 200, 300};
  cam.ExternalRotSet(&r);
  EXPECT_EQ(cam.GetRotation().z, 0);  // z is not copied
  Tap(&cam, iop::kPadR3, KD_PAD_R3);
  EXPECT_EQ(cam.GetPosition().x, 0.0f);
  EXPECT_EQ(cam.GetPosition().z, 0.0f);
  EXPECT_EQ(cam.GetTarget().z, 0.0f);
  EXPECT_EQ(cam.GetRotation().y, 0);
  KdPoint target;
  GetGameCamera()->GetTarget(&target);
  EXPECT_EQ(target.z, 0.0f);
}

TEST_F(DebugCameraTest, TheFullDisplayNamesEachKeyAndAMaskOfTwoBitsIsAnError) {
  CamCont keys = kCamContDefault;
  keys.key[CAM_KEY_FORWARD] = KD_PAD_UP | KD_PAD_DOWN;
  DebugCamera cam(GetGameCamera(), kd_pad_, &keys);
  Tap(&cam, iop::kPadL3, KD_PAD_L3);
  ASSERT_EQ(cam.GetDispMode(), DEBUG_CAMERA_FULL);
  const KdPoint at{1, 2, 3, 1};
  const KdRotation r{8192, -16384, 0};
  cam.ExternalRotSet(&r);
  cam.ExternalPosSet(&at, &at);
  const std::string s = Shown(&cam);
  const char* lines[] = {"Forward:      Error",        "Back:         DOWN-Digital", "Up:           L1",
                         "Down:         R1",           "Strafe Right: RIGHT-Digital", "Strafe Left:  LEFT-Digital",
                         "Turn Right:   B.",           "Turn Left:    X.",           "Turn Up:      Y.",
                         "Turn Down:    A.",           "Speed Up:     R2",           "Speed Down:   L2"};
  for (int i = 0; i < CAM_KEYS; ++i) EXPECT_NE(s.find(At(1, 6 + i, lines[i])), std::string::npos) << i << s;
  EXPECT_NE(s.find(At(1, 19, "Display:      L3")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 20, "Clear:        R3")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 22, "Pos   : 1.000 2.000 3.000")), std::string::npos) << s;
  // The target ten along the view: pitched an eighth down, turned left.
  EXPECT_NE(s.find(At(1, 23, "Target: -6.071 -5.071 3.000")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 24, "Rot   : 45.000 -90.000 0.000")), std::string::npos) << s;
}

// Keys mapped to the analog directions and the other buttons are named on the full display; a
// mask of no button or of a bit no button has reads "Error".
TEST_F(DebugCameraTest, TheFullDisplayNamesAnalogAndOtherKeysAndUnknownMasksAreErrors) {
  CamCont keys = kCamContDefault;
  const struct {
    u64 mask;
    const char* line;
  } rows[CAM_KEYS] = {
      {0x100000000, "Forward:      UP-Analog1"},  {0x8000000000, "Back:         RIGHT-Analog2"},
      {0x2000, "Up:           SELECT"},          {0x1000, "Down:         START"},
      {0x40, "Strafe Right: C."},                {0x200, "Strafe Left:  Z."},
      {0x40000000000, "Turn Right:   L3"},       {0x80000000000, "Turn Left:    R3"},
      {0, "Turn Up:      Error"},                {0x4000, "Turn Down:    Error"},
      {0x100000000000, "Speed Up:     Error"},   {0x10000000, "Speed Down:   Error"},
  };
  for (int i = 0; i < CAM_KEYS; ++i) keys.key[i] = rows[i].mask;
  DebugCamera cam(GetGameCamera(), kd_pad_, &keys);
  Tap(&cam, iop::kPadL3, KD_PAD_L3);
  ASSERT_EQ(cam.GetDispMode(), DEBUG_CAMERA_FULL);
  const std::string s = Shown(&cam);
  for (int i = 0; i < CAM_KEYS; ++i) EXPECT_NE(s.find(At(1, 6 + i, rows[i].line)), std::string::npos) << i << s;
}

}  // namespace
