// Material-chunk reader: the diffuse, ambient and specular colours of a material chunk, the
// constant-material override, and the chunk's blend attribute applied to the render context.
#include "quova/qvChunk.h"
#include "quova/qvContext.h"

namespace {

constexpr f32 kByteToUnit = 0.00392157f;  // 1/255

// Two 16-bit words: B, G (low byte B) then R, A (low byte R).
QVS_ARGB ReadColour(const u16* w) {
  const f32 b = static_cast<f32>(w[0] & 0xFF);
  const f32 g = static_cast<f32>(w[0] >> 8);
  const f32 r = static_cast<f32>(w[1] & 0xFF);
  const f32 a = static_cast<f32>(w[1] >> 8);
  return {a * kByteToUnit, r * kByteToUnit, g * kByteToUnit, b * kByteToUnit};
}

}  // namespace

void qvCnkSetMaterial(u32 data, const u16* plist, QVS_ARGB* diff, QVS_ARGB* ambi, QVS_ARGB* spec) {
  const u32 t = (data & 0xFF) - 0x10;
  if (t & 1) {
    if (_qv_control_3d_flag_ & QV_CTL_CONST_MATERIAL) {
      if (diff != nullptr) *diff = _qv_constant_material_;
    } else if (diff != nullptr) {
      *diff = ReadColour(plist);
      if (_qv_control_3d_flag_ & QV_CTL_ADD_MATERIAL) {
        diff->a += _qv_constant_material_.a;
        diff->r += _qv_constant_material_.r;
        diff->g += _qv_constant_material_.g;
        diff->b += _qv_constant_material_.b;
      }
    }
    plist += 2;
  }
  if (t & 2) {
    if (ambi != nullptr) *ambi = ReadColour(plist);
    plist += 2;
  }
  if (t & 4) {
    if (spec != nullptr) *spec = ReadColour(plist);
  }
  qvSetxkCnkBlendMode(data);
}
