// 3D control flags, constant attribute masks, constant material and the colour packer shared
// by the chunk renderers.
#include <algorithm>

#include "quova/qvChunk.h"

u32 _qv_control_3d_flag_ = 0;
u32 _qv_constant_attr_and_ = 0xFFFFFFFF;
u32 _qv_constant_attr_or_ = 0;
QVS_ARGB _qv_constant_material_ = {255.0f, 0.0f, 0.0f, 0.0f};
void* _qv_vertex_buf_ = nullptr;
// The game core hands qvInit3D a 1 MiB work buffer; a caller with another size says so.
u32 _qv_vertex_buf_size_ = 0x100000;
s32 _qv_clip_xy_ = 0;

void qvInit3D(void* vbuf) {
  _qv_constant_attr_and_ = 0xFFFFFFFF;
  _qv_constant_attr_or_ = 0;
  _qv_constant_material_ = {255.0f, 0.0f, 0.0f, 0.0f};
  _qv_vertex_buf_ = vbuf;
  _qv_control_3d_flag_ = 0;
  _qv_clip_xy_ = 0;
}

void qvControl3D(u32 flag) { _qv_control_3d_flag_ = flag; }

void qvSetConstantAttr(u32 and_attr, u32 or_attr) {
  _qv_constant_attr_and_ = and_attr;
  _qv_constant_attr_or_ = or_attr;
}

void qvSetConstantMaterial(const QVS_ARGB* mat) { _qv_constant_material_ = *mat; }

u32 qvRgbPack(const QVS_ARGB* c) {
  auto byte = [](f32 v) {
    if (!(v > 0.0f)) return 0u;  // also a NaN
    return static_cast<u32>(std::min(v, 1.0f) * 255.0f);
  };
  return (byte(c->a) << 24) | (byte(c->r) << 16) | (byte(c->g) << 8) | byte(c->b);
}
