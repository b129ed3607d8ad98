// Graphics-library camera operations on the current matrix: the look-at view matrix and the roll
// of the view about its Z axis.
#include <cfloat>

#include "quova/qvView.h"

namespace {

// Scales v to unit length by the reciprocal square root; false (v unchanged) for a vector too
// short to give a direction.
bool Normalise(QVS_POINT3* v, f32 minLen2) {
  const f32 len2 = v->x * v->x + v->y * v->y + v->z * v->z;
  if (!(len2 > minLen2)) return false;
  const f32 inv = qvInvertSqrt(len2);
  v->x *= inv;
  v->y *= inv;
  v->z *= inv;
  return true;
}

}  // namespace

int qvCameraExLookAt(const QVS_POINT3* eye, const QVS_POINT3* center, const QVS_POINT3* up) {
  // The camera looks along -z.
  QVS_POINT3 z = {eye->x - center->x, eye->y - center->y, eye->z - center->z};
  if (!Normalise(&z, FLT_MIN)) return 0;  // eye = centre: no view direction
  const f32 uz = qvInnerProduct(up, &z);
  QVS_POINT3 y = {up->x - uz * z.x, up->y - uz * z.y, up->z - uz * z.z};
  // An up vector (nearly) parallel to the view leaves no up direction.
  const f32 upLen2 = qvInnerProduct(up, up);
  if (!Normalise(&y, upLen2 * 1.0e-12f) || upLen2 == 0.0f) return 0;
  const QVS_POINT3 x = {y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x};
  alignas(16) const f32 l[16] = {
      x.x, y.x, z.x, 0.0f,
      x.y, y.y, z.y, 0.0f,
      x.z, y.z, z.z, 0.0f,
      -qvInnerProduct(&x, eye), -qvInnerProduct(&y, eye), -qvInnerProduct(&z, eye), 1.0f,
  };
  qvPostMultiMatrix(nullptr, l);
  return 1;
}

int qvRotateZCameraEx(int ang) {
  const f32 s = qvSin(ang), c = qvCos(ang);
  alignas(16) f32 m[16];
  qvGetMatrix(m);
  for (int r = 0; r < 4; ++r) {
    const f32 a = m[4 * r], b = m[4 * r + 1];
    m[4 * r] = a * c + b * s;
    m[4 * r + 1] = b * c - a * s;
  }
  // At the bottom entry the pop fails and the rolled copy is pushed as a new entry.
  qvPopMatrixEx();
  return qvPushMatrix(m);
}
