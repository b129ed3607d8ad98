// The title-demo camera: plays a camera motion once, one motion frame per game frame, then holds
// the last frame set.
#include "game/sequence/demo_camera.h"

#include <cmath>

#include "veldra/vd_parcel.h"

DemoCamera::DemoCamera(TlTask* parent, VdCamera* camera, VdMotion* motion) : TlTask(parent), _camera(camera) {
  if (motion == nullptr) return;
  auto* camera_motion = new VdCameraMotion(motion);
  const f32 count = camera_motion->GetFrameMotionMax();
  // A motion without frames has no frame step (the remainder by 0): play it as no motion.
  if (!(count > 0.0f)) {
    delete camera_motion;
    return;
  }
  _camera_motion = camera_motion;
  _frame_count = count;
}

DemoCamera::~DemoCamera() { delete _camera_motion; }

void DemoCamera::Main() {
  if (_camera == nullptr) return;
  if (_camera_motion == nullptr) {
    _camera->SetPosition(_default_position.x, _default_position.y, _default_position.z);
    _camera->SetTarget(_default_target.x, _default_target.y, _default_target.z);
    return;
  }
  KdPoint position, target;
  int roll = 0, angle = 0;
  if (_camera_motion->GetCurrentParam(&position, &target, &roll, &angle)) {
    _camera->SetPosition(&position);
    _camera->SetTarget(&target);
  }
  if (_held == 0) _frame = std::fmod(_frame + 1.0f, _frame_count);
  if (_frame != 0.0f) {
    _camera_motion->SetFrame(_frame);
  } else {
    ++_held;  // wrapped: the motion stays on the last frame set
  }
}
