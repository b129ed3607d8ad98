// The view of an environment: a look-at camera with roll and zoom whose view matrix is cached,
// and a screen holding the projection and scissor it applies to both back ends at a render.
// Also the small vector functions the camera's local moves and the game's geometry use.
#pragma once
#include "kaldo/kd_base.h"
#include "kaldo/kd_math.h"

class VdCamera : public KdBase {
 public:
  VdCamera();
  ~VdCamera();

  void SetPosition(f32 x, f32 y, f32 z);
  void SetPosition(const KdPoint* p) { SetPosition(p->x, p->y, p->z); }
  void SetTarget(f32 x, f32 y, f32 z);
  void SetTarget(const KdPoint* p) { SetTarget(p->x, p->y, p->z); }
  void SetRoll(int roll);
  void SetLookAt(const KdPoint* pos, const KdPoint* target);
  void SetLookAt(const KdPoint* pos, const KdPoint* target, int roll);
  void SetUp(const KdVector* up);
  void SetZoom(const KdScale* zoom);
  void GetPosition(KdPoint* out) const { *out = _vd_position; }
  void GetTarget(KdPoint* out) const { *out = _vd_target; }
  int GetRoll() const { return _vd_roll; }
  void TranslateLocalPosition(f32 x, f32 y, f32 z) { _translateLocal(x, y, z, 1, 0); }
  void TranslateLocalTarget(f32 x, f32 y, f32 z) { _translateLocal(x, y, z, 0, 1); }
  f32* GetMatrix();
  void GetMatrix(f32* out);
  void _settingToEnvironment(f32* out) { GetMatrix(out); }

 protected:
  void _updateMatrix();
  void _translateLocal(f32 x, f32 y, f32 z, int move_position, int move_target);
  void _translate(const KdVector* d, int move_position, int move_target);

  int _vd_matrix_invalid;
  alignas(16) f32 _vd_matrix[16];
  KdPoint _vd_position;
  KdPoint _vd_target;
  KdPoint _vd_up;
  int _vd_roll;
  KdScale _vd_zoom;
};

class VdScreen : public KdBase {
 public:
  VdScreen();
  ~VdScreen();

  void SetPerspective(int angle);
  int GetPerspective() const;
  void SetAspect(f32 x, f32 y) { _vd_aspect = {x, y}; }
  void GetAspect(f32* x, f32* y) const { *x = _vd_aspect.x; *y = _vd_aspect.y; }
  void SetRect(f32 x1, f32 y1, f32 x2, f32 y2) { _vd_rect[0] = {x1, y1}; _vd_rect[1] = {x2, y2}; }
  void SetCenter(f32 x, f32 y) { _vd_center = {x, y}; }
  void SetClipping(f32 fnear, f32 ffar) { _vd_clipping_near = fnear; _vd_clipping_far = ffar; }
  f32 GetDistance() const { return _vd_distance; }
  void _settingToEnvironment() const;

  KdPointXY _vd_rect[2];
  KdPointXY _vd_center;
  KdPointXY _vd_aspect;
  f32 _vd_distance;
  f32 _vd_clipping_near;
  f32 _vd_clipping_far;
  f32 _vd_width, _vd_height;
  KdPointXY _vd_center2d;
  KdPointXY _vd_aspect2d;
};

class VdMotion;

// A camera posed by the camera motion of a motion container at a frame; its view angle goes to
// its screen, or to the current environment's screen when it has none.
class VdCameraMotion : public VdCamera {
 public:
  explicit VdCameraMotion(const VdMotion* motion = nullptr);

  void SetMotion(const VdMotion* motion) { _vd_motion = motion; }
  const VdMotion* GetMotion() const { return _vd_motion; }
  VdScreen* GetScreen() const { return _vd_screen; }
  void SetFrame(f32 frame) { _vd_frame = frame; }
  f32 GetFrameMotionMax() const;
  int GetCurrentParam(KdPoint* position, KdPoint* target, int* roll, int* angle) const;
  void Draw();

 protected:
  const VdMotion* _vd_motion = nullptr;
  VdScreen* _vd_screen = nullptr;
  f32 _vd_frame = 0;
};

int _VdCameraSystemInitialize();
int _VdCameraSystemTerminate();
int _VdScreenSystemInitialize();
int _VdScreenSystemTerminate();

// Vector functions.
void _VdPointToVector(KdVector* out, const KdPoint* a, const KdPoint* b);
f32 _VdVectorToLength(f32 x, f32 y, f32 z);
f32 _VdVectorToLength(const KdVector* v);
f32 _VdVectorToLength(const KdPoint* p0, const KdPoint* p1);
void _VdVectorToRotation(KdRotation* r, f32 x, f32 y, f32 z);
void _VdVectorToRotation(KdRotation* r, const KdVector* v);
void _VdVectorToRotation(KdRotation* r, const KdPoint* p0, const KdPoint* p1);
void _VdVectorCalcPoint2Length(KdPoint* out, const KdPoint* p0, const KdPoint* p1, f32 length);
