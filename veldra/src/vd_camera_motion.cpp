// Cameras played from camera motions: position, target (or direction), roll and view angle
// evaluated at a frame by the graphics library's camera-motion walk.
#include "quova/qv_motion.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_parcel.h"

VdCameraMotion::VdCameraMotion(const VdMotion* motion) { SetMotion(motion); }

f32 VdCameraMotion::GetFrameMotionMax() const { return _vd_motion ? _vd_motion->GetMaxCameraMotionFrame() : 0.0f; }

int VdCameraMotion::GetCurrentParam(KdPoint* position, KdPoint* target, int* roll, int* angle) const {
  if (_vd_motion == nullptr) return 0;
  QVS_CAMERA* camera = _vd_motion->_vd_camera;
  QVS_MOTION* motion = _vd_motion->_vd_cameramotion;
  // A motion container without a camera motion and record poses nothing.
  if (camera == nullptr || motion == nullptr) return 0;
  f32 pos[3], vect[3];
  s16 r = 0, a = 0;
  QVS_CMOTION_DATA data{pos, vect, &r, &a};
  _vd_motion->_boundCameraMotion(0);
  qvGetCameraMotion(camera, motion, &data, _vd_frame);
  *position = {pos[0], pos[1], pos[2], 1.0f};
  if (camera->type == 1) *target = {pos[0] + vect[0], pos[1] + vect[1], pos[2] + vect[2], 1.0f};
  else *target = {vect[0], vect[1], vect[2], 1.0f};
  *roll = r;
  *angle = a;
  return 1;
}

void VdCameraMotion::Draw() {
  KdPoint position, target;
  int roll, angle;
  if (!GetCurrentParam(&position, &target, &roll, &angle)) return;
  SetLookAt(&position, &target, roll);
  VdScreen* screen = _vd_screen;
  if (screen == nullptr) {
    VdEnv* env = VdEnvGet();
    if (env) screen = env->GetScreen();
  }
  if (screen) screen->SetPerspective(angle);
}
