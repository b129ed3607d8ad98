// Bounding-sphere visibility test of a chunk model against the view volume: near and far
// planes and the screen rectangle scaled to the depth of the sphere's far side.
#include "quova/qvChunk.h"
#include "quova/qvDevice.h"

int qvCnkModelClip(const QVS_CNK_MODEL* model) {
  QVS_POINT3 p;
  qvCalcPoint(nullptr, &model->center, &p);
  const f32 d = -p.z;
  const f32 r = model->r;
  const f32 far_side = d + r;
  if (far_side <= _qv_clip_.n_clip) return 1;
  if (d - r > _qv_clip_.f_clip) return 1;
  if ((p.x - r) * _qv_screen_.xad > _qv_clip_.x1 * far_side) return 1;
  if ((p.x + r) * _qv_screen_.xad < _qv_clip_.x0 * far_side) return 1;
  if ((-p.y - r) * -_qv_screen_.yad > _qv_clip_.y1 * far_side) return 1;
  if ((-p.y + r) * -_qv_screen_.yad < _qv_clip_.y0 * far_side) return 1;
  return 0;
}
