// A task that plays a camera motion once on a camera and holds its last frame; without a motion it
// keeps the camera at the default demo view.
#pragma once

#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_camera.h"

class VdMotion;

class DemoCamera : public TlTask {
 public:
  DemoCamera(TlTask* parent, VdCamera* camera, VdMotion* motion);
  ~DemoCamera() override;
  void Main() override;
  void Draw() override {}

  f32 GetFrame() const { return _frame; }
  s32 GetHeld() const { return _held; }
  bool HasMotion() const { return _camera_motion != nullptr; }

 private:
  VdCamera* _camera;
  KdVector _default_position{0.0f, 62.4f, -147.84f, 0.0f};
  KdVector _default_target{0.0f, 57.4f, -156.5f, 0.0f};
  [[maybe_unused]] KdRotation _rotation{};
  VdCameraMotion* _camera_motion = nullptr;
  f32 _frame = 0.0f;
  f32 _frame_count = 0.0f;
  s32 _held = 0;
};
