// The vector-unit set-up the multi-light families (SimpleMulti, EasyMulti) share: a family names
// its state vectors, strip flag, PRIM attribute bits and light colour in one MultiVu0 row, and its
// setters, start-vertex functions and GIF tag writers are that row's.
#pragma once
#include <cstring>

#include "quova/qvMatrix.h"
#include "qvCnkKit.h"

namespace cnk {

// Packet shape of a strip or fan tag: PRIM bits, register count and registers.
struct TagShape {
  u32 prim, nreg;
  u64 regs;
};
inline constexpr TagShape kTextureStripTag{0x14, 3, 0x412};
inline constexpr TagShape kTextureFanTag{0x15, 3, 0x412};
inline constexpr TagShape kPolygonStripTag{0x04, 2, 0x41};
inline constexpr TagShape kPolygonFanTag{0x05, 2, 0x41};

template <class Vu0>
struct MultiVu0 {
  Vu0& env;
  u32& strip_flag;
  u32& prim_flag;
  QVS_VU0_VEC& lcolor;

  void FogParam(const void* fog) const { std::memcpy(&env.fog, fog, sizeof(QVS_VU0_VEC)); }
  void UVAmbient(const void* uva, const void* uvd) const {
    std::memcpy(&env.uva, uva, sizeof(QVS_VU0_VEC));
    std::memcpy(&env.uvd, uvd, sizeof(QVS_VU0_VEC));
  }
  void Ambient(const void* ambi) const { std::memcpy(&env.ambient, ambi, sizeof(QVS_VU0_VEC)); }
  // The strip flags and the render state they select; the light-colour alpha picks the alpha test.
  void StartVertex(u32 data) const {
    strip_flag = data;
    prim_flag = StartStripState(data, lcolor.w);
  }
  // The material colour (a, r, g, b) reordered to (r, g, b, a), then the start-vertex steps.
  void StartVertexIntensity(u32 data, const f32* argb) const {
    lcolor = {argb[1], argb[2], argb[3], argb[0]};
    StartVertex(data);
  }
  u128* Tag(u128* p, int n, int fge, const TagShape& t) const {
    return WriteStripTag(p, n, fge, prim_flag, t.prim, t.nreg, t.regs);
  }
};

}  // namespace cnk
