// System-library quaternion to rotation matrix (row-vector convention, not normalised first).
#include "kaldo/kd_matrix.h"

void KdQuaternionQuaternionToMatrix(f32* m, const KdQuaternion* q) {
  const f32 x = q->x, y = q->y, z = q->z, w = q->w;
  // Built column by column and stored transposed.
  const f32 t[16] = {
      1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z),        2.0f * (x * z + w * y),        0.0f,
      2.0f * (x * y + w * z),        1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),        0.0f,
      2.0f * (x * z - w * y),        2.0f * (y * z + w * x),        1.0f - 2.0f * (x * x + y * y), 0.0f,
      0.0f,                          0.0f,                          0.0f,                          1.0f,
  };
  KdMatrixSet(m, t);
}
