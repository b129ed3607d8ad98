// Graphics-library matrix operations on the current matrix of the stack, and the quaternion
// operations: rotation from a quaternion, normalised interpolation, and angles to quaternions.
#include <cfloat>
#include <cmath>

#include "quova/qvMatrix.h"

// Works on the top of the matrix stack by passing null to the qvMatrix.cpp functions, which then
// choose the current matrix, so qvInitMatrix must have run. Quaternions are stored w, x, y, z.
// Angles can be turned into quaternions, blended, and then multiplied in front of the current
// matrix by qvQuaternionEx.
int qvPushMatrixEx() { return qvPushMatrix(nullptr); }

// The base matrix stays: at a stack size of 1 this returns 0 and changes nothing.
int qvPopMatrixEx() {
  if (_qv_stack_size_ - 1 <= 0) return 0;
  _qv_current_matrix_ptr_ -= 16;
  --_qv_stack_size_;
  return 1;
}

void qvTranslateEx(const QVS_POINT3* v) { qvTranslateV(nullptr, v); }

void qvScaleEx(const QVS_POINT3* v) { qvScaleV(nullptr, v); }

// Angles are in x, y, z order in both cases. Points turn about Z, X, Y when lv is set, otherwise
// about X, Y, Z.
void qvRotateEx(const int* ang, int lv) {
  if (lv) {
    qvRotateZXY(nullptr, ang[0], ang[1], ang[2]);
  } else {
    qvRotateXYZ(nullptr, ang[0], ang[1], ang[2]);
  }
}

void qvQuaternionEx(const f32* qua) {
  const f32 w = qua[0], x = qua[1], y = qua[2], z = qua[3];
  // Holds for unit quaternions only, where 2w² - 1 + 2x² equals 1 - 2(y² + z²).
  const f32 k = 2.0f * w * w - 1.0f;
  alignas(16) const f32 r[16] = {
      k + 2.0f * x * x,         2.0f * (x * y + w * z),   2.0f * (x * z - w * y),   0.0f,
      2.0f * (x * y - w * z),   k + 2.0f * y * y,         2.0f * (y * z + w * x),   0.0f,
      2.0f * (x * z + w * y),   2.0f * (y * z - w * x),   k + 2.0f * z * z,         0.0f,
      0.0f,                     0.0f,                     0.0f,                     1.0f,
  };
  qvMultiMatrix(nullptr, r);
}

void qvQuaternionEx2(f32 re, const f32* im) {
  const f32 q[4] = {re, im[0], im[1], im[2]};
  qvQuaternionEx(q);
}

void qvInterpolateQuaternion(const f32* qua0, const f32* qua1, f32 rate, f32* qua) {
  const f32 dot = qua0[0] * qua1[0] + qua0[1] * qua1[1] + qua0[2] * qua1[2] + qua0[3] * qua1[3];
  const f32 a = 1.0f - rate;
  // q and -q are the same rotation, so a dot product of zero or less flips qua1.
  const f32 b = dot > 0.0f ? rate : -rate;  // shortest path
  // The temporary lets qua be one of the inputs.
  f32 r[4];
  for (int k = 0; k < 4; ++k) r[k] = a * qua0[k] + b * qua1[k];
  const f32 inv = qvInvertSqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
  for (int k = 0; k < 4; ++k) qua[k] = r[k] * inv;
}

namespace {

struct HalfAngles {
  f32 sx, cx, sy, cy, sz, cz;
};

// Halves each angle by an arithmetic shift (odd angles lose half a unit toward minus infinity).
HalfAngles Halves(const int* ang) {
  const int hx = ang[0] >> 1, hy = ang[1] >> 1, hz = ang[2] >> 1;
  return {qvSin(hx), qvCos(hx), qvSin(hy), qvCos(hy), qvSin(hz), qvCos(hz)};
}

}  // namespace

// Gives the same rotation as qvRotateXYZ, apart from the half unit lost on odd angles.
void qvXYZAngleToQuaternion(const int* ang, f32* qua) {
  const HalfAngles h = Halves(ang);
  qua[0] = h.cx * h.cy * h.cz + h.sx * h.sy * h.sz;
  qua[1] = h.sx * h.cy * h.cz - h.cx * h.sy * h.sz;
  qua[2] = h.cx * h.sy * h.cz + h.sx * h.cy * h.sz;
  qua[3] = h.cx * h.cy * h.sz - h.sx * h.sy * h.cz;
}

// Matches the order of qvRotateZXY; only the signs in x and y differ from the XYZ form.
void qvZXYAngleToQuaternion(const int* ang, f32* qua) {
  const HalfAngles h = Halves(ang);
  qua[0] = h.cx * h.cy * h.cz + h.sx * h.sy * h.sz;
  qua[1] = h.sx * h.cy * h.cz + h.cx * h.sy * h.sz;
  qua[2] = h.cx * h.sy * h.cz - h.sx * h.cy * h.sz;
  qua[3] = h.cx * h.cy * h.sz - h.sx * h.sy * h.cz;
}
