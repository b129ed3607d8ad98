// Cameras and screens: the look-at camera whose view matrix is rebuilt through the graphics
// library's matrix stack when a setter invalidated it, local moves along the line of sight, and
// the screen's projection and scissor applied to both back ends. Also the vector functions.
#include "veldra/vd_camera.h"

#include <cmath>

#include "gravenor/gv_system.h"
#include "kaldo/kd_matrix.h"
#include "quova/qvView.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_env.h"
#include "veldra/vd_system.h"
#include "vd_qv_matrix_scope.h"

// Starts at the origin looking down -Z with +Y up. The matrix is marked invalid, so the first
// GetMatrix replaces the identity set here with a real view.
VdCamera::VdCamera()
    : _vd_matrix_invalid(1),
      _vd_position{0.0f, 0.0f, 0.0f, 1.0f},
      _vd_target{0.0f, 0.0f, -1.0f, 1.0f},
      _vd_up{0.0f, 1.0f, 0.0f, 0.0f},
      _vd_roll(0),
      _vd_zoom{1.0f, 1.0f, 1.0f} {
  SetTag('VCAM');
  KdMatrixUnit(_vd_matrix);
}

VdCamera::~VdCamera() = default;

// Setters only store the value and raise the flag, so several changes in a row cost a single
// rebuild at the next GetMatrix.
void VdCamera::SetPosition(f32 x, f32 y, f32 z) {
  _vd_position = {x, y, z, 1.0f};
  _vd_matrix_invalid = 1;
}

void VdCamera::SetTarget(f32 x, f32 y, f32 z) {
  _vd_target = {x, y, z, 1.0f};
  _vd_matrix_invalid = 1;
}

void VdCamera::SetRoll(int roll) {
  _vd_roll = roll;
  _vd_matrix_invalid = 1;
}

void VdCamera::SetLookAt(const KdPoint* pos, const KdPoint* target) {
  SetPosition(pos);
  SetTarget(target);
}

void VdCamera::SetLookAt(const KdPoint* pos, const KdPoint* target, int roll) {
  SetLookAt(pos, target);
  SetRoll(roll);
}

void VdCamera::SetUp(const KdVector* up) {
  _vd_up = {up->x, up->y, up->z, 0.0f};
  _vd_matrix_invalid = 1;
}

void VdCamera::SetZoom(const KdScale* zoom) {
  _vd_zoom = *zoom;
  _vd_matrix_invalid = 1;
}

// The environment's current matrix is built into the cached view at this moment. Changing that
// matrix later does not raise the flag, so the cached view stays until a setter or a move
// invalidates it.
void VdCamera::_updateMatrix() {
  if (!_vd_matrix_invalid) return;
  // Eye and target are moved into the scaled space that qvScaleEx sets up below: with a zoom of 2
  // on each axis, a position at z 10 becomes an eye at z 20. The up vector is a direction and
  // stays unscaled.
  const QVS_POINT3 eye = {_vd_position.x * _vd_zoom.x, _vd_position.y * _vd_zoom.y, _vd_position.z * _vd_zoom.z};
  const QVS_POINT3 target = {_vd_target.x * _vd_zoom.x, _vd_target.y * _vd_zoom.y, _vd_target.z * _vd_zoom.z};
  const QVS_POINT3 up = {_vd_up.x, _vd_up.y, _vd_up.z};
  const QVS_POINT3 zoom = {_vd_zoom.x, _vd_zoom.y, _vd_zoom.z};
  {
    // Built in the graphics library's current matrix, which is restored after.
    const VdQvMatrixScope scope;
    const VdEnv* env = VdEnvGet();
    const f32* base = env ? env->GetCurrentMatrix() : nullptr;
    if (base) {
      qvSetMatrix(nullptr, base);
    } else {
      qvUnitMatrix(nullptr);
    }
    qvCameraExLookAt(&eye, &target, &up);
    qvRotateZCameraEx(_vd_roll);
    qvScaleEx(&zoom);
    qvGetMatrix(_vd_matrix);
  }
  _vd_matrix_invalid = 0;
}

// Returns the camera's own storage, whose contents change at the next rebuild; the overload below
// gives the caller a copy.
f32* VdCamera::GetMatrix() {
  _updateMatrix();
  return _vd_matrix;
}

void VdCamera::GetMatrix(f32* out) {
  _updateMatrix();
  KdMatrixCopy(out, _vd_matrix);
}

// Moving both points by the same amount keeps the line of sight; moving just one of them turns it.
void VdCamera::_translate(const KdVector* d, int move_position, int move_target) {
  if (move_position) {
    _vd_position.x += d->x;
    _vd_position.y += d->y;
    _vd_position.z += d->z;
  }
  if (move_target) {
    _vd_target.x += d->x;
    _vd_target.y += d->y;
    _vd_target.z += d->z;
  }
  _vd_matrix_invalid = 1;
}

// Local z runs from the position toward the target, so (0, 0, 5) moves 5 units forward. Roll is
// ignored. For the default camera the rotation is a half turn about Y, so local +x is world -x.
void VdCamera::_translateLocal(f32 x, f32 y, f32 z, int move_position, int move_target) {
  KdRotation r;
  _VdVectorToRotation(&r, &_vd_position, &_vd_target);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixRotate(m, &r, nullptr);
  const KdVector v{x, y, z, 0.0f};
  KdVector d;
  KdMatrixCalcVector(&d, m, &v);
  _translate(&d, move_position, move_target);
}

// ---- screen ----

namespace {
constexpr int kDefaultPerspective = 10922;  // about 60 degrees
constexpr f32 kAngleToRadian = 9.587379e-5f;  // 2 pi / 65536
}  // namespace

VdScreen::VdScreen() {
  SetTag('VSCR');
  _vd_width = VdSystemGetScreenWidth();
  _vd_height = VdSystemGetScreenHeight();
  _vd_rect[0] = {0.0f, 0.0f};
  _vd_rect[1] = {_vd_width, _vd_height};
  _vd_center = {_vd_width / 2.0f, _vd_height / 2.0f};
  _vd_aspect = {1.0f, 1.0f};
  _vd_clipping_near = 1.0f;
  _vd_clipping_far = 60000.0f;
  _vd_center2d = {0.0f, 0.0f};
  _vd_aspect2d = {1.0f, 1.0f};
  // Must come after _vd_width is set, because the distance is computed from it.
  SetPerspective(kDefaultPerspective);
}

VdScreen::~VdScreen() = default;

// Distance is half the width over the tangent of the half angle: width 640 and angle 10922 give
// about 554. The angle must lie between 2 and 0x7FFF, since a half angle of 0 would divide by
// zero.
void VdScreen::SetPerspective(int angle) {
  const f32 a = static_cast<f32>(angle / 2) * kAngleToRadian;  // the half angle is truncated
  _vd_distance = _vd_width / (2.0f * std::tan(a));
}

int VdScreen::GetPerspective() const { return 2 * KdArcTan(_vd_width / _vd_distance / 2.0f); }

// Clamps a local copy of the rectangle, leaving the members as set. The upper limits are the last
// pixel, so the default right edge on a 640-wide screen becomes 639.
void VdScreen::_settingToEnvironment() const {
  const f32 w = VdSystemGetScreenWidth(), h = VdSystemGetScreenHeight();
  f32 x1 = _vd_rect[0].x, y1 = _vd_rect[0].y, x2 = _vd_rect[1].x, y2 = _vd_rect[1].y;
  if (x1 < 0.0f) x1 = 0.0f;
  if (y1 < 0.0f) y1 = 0.0f;
  if (x2 > w - 1.0f) x2 = w - 1.0f;
  if (y2 > h - 1.0f) y2 = h - 1.0f;

  qvSetScreenDist(_vd_distance);
  qvSetScreenCenter(_vd_center.x, _vd_center.y);
  qvSetAspect(_vd_aspect.x, _vd_aspect.y);
  // The clipping distances are stored positive and negated here because the view looks down -Z;
  // the Gv calls below do the same.
  qvClipZ(-_vd_clipping_near, -_vd_clipping_far);
  const QVS_POINT2 corners[2] = {{x1, y1}, {x2, y2}};
  qvClip2D(corners);

  GvSetScreen3D(_vd_center.x, _vd_center.y, _vd_aspect.x, _vd_aspect.y, _vd_distance);
  GvSetScreen3DNearClipping(-_vd_clipping_near);
  GvSetScreen3DFarClipping(-_vd_clipping_far);
  GvSetScreen2D(_vd_center2d.x, _vd_center2d.y, _vd_aspect2d.x, _vd_aspect2d.y);
  GvSetScreenScissoring(x1, y1, x2, y2);
  GvUpdateScreen();
  GvSetGsScissor(GV_BUFFER_BOTH);
}

int _VdCameraSystemInitialize() { return 1; }
int _VdCameraSystemTerminate() { return 1; }
int _VdScreenSystemInitialize() { return 1; }
int _VdScreenSystemTerminate() { return 1; }

// ---- vector functions ----

void _VdPointToVector(KdVector* out, const KdPoint* a, const KdPoint* b) {
  *out = {a->x - b->x, a->y - b->y, a->z - b->z, 0.0f};
}

f32 _VdVectorToLength(f32 x, f32 y, f32 z) { return KdSqrt(x * x + y * y + z * z); }
f32 _VdVectorToLength(const KdVector* v) { return _VdVectorToLength(v->x, v->y, v->z); }
f32 _VdVectorToLength(const KdPoint* p0, const KdPoint* p1) {
  return _VdVectorToLength(p1->x - p0->x, p1->y - p0->y, p1->z - p0->z);
}

// Gives the turn that carries +Z onto the vector; its length does not matter. Pitch is negated:
// (0, 1, 1) gives y 0 and x -0x2000, an eighth of a turn.
void _VdVectorToRotation(KdRotation* r, f32 x, f32 y, f32 z) {
  r->y = KdArcTan2(x, z);
  r->x = -KdArcTan2(y, KdSqrt(x * x + z * z));
  r->z = 0;
}

void _VdVectorToRotation(KdRotation* r, const KdVector* v) { _VdVectorToRotation(r, v->x, v->y, v->z); }

void _VdVectorToRotation(KdRotation* r, const KdPoint* p0, const KdPoint* p1) {
  _VdVectorToRotation(r, p1->x - p0->x, p1->y - p0->y, p1->z - p0->z);
}

// The length is measured from p0 and is not limited by p1: from the origin toward (0, 0, 10),
// length 3 gives z 3 and length 20 passes p1. The points must differ for a direction to exist.
void _VdVectorCalcPoint2Length(KdPoint* out, const KdPoint* p0, const KdPoint* p1, f32 length) {
  KdVector d{p1->x - p0->x, p1->y - p0->y, p1->z - p0->z, 0.0f};
  KdVectorUnit(&d, &d);
  *out = {p0->x + length * d.x, p0->y + length * d.y, p0->z + length * d.z, 1.0f};
}
