// Light store of the multi-light chunk renderers (SimpleMulti, EasyMulti; Direct copies the
// SimpleMulti store as raw quadwords): up to six parallel or point lights and a switch word.
// Light k (1 to 6) owns pos[k - 1], work[k - 1] and bits 3(k - 1) .. 3(k - 1) + 2 of flag:
// 1 on, 2 point light (clear: parallel), 4 last light of the walk.
#pragma once
#include "ee/types.h"

struct QVS_CNK_MULTILIGHT_WORK {
  f32 mx, my, mz, mw;  // view-space direction or position (after the matrices step)
  f32 frange;          // far range, squared
  f32 nrange;          // near range, squared
  f32 dmy[2];
  f32 rgb[4];  // r, g, b colour; a never written
};
static_assert(sizeof(QVS_CNK_MULTILIGHT_WORK) == 48);

struct QVS_CNK_MULTILIGHT {
  f32 pos[6][4];  // direction or position as the caller gave it
  f32 ambi[4];    // r, g, b ambient; a never written
  u32 flag;       // light switch word
  u32 dmy[3];
  QVS_CNK_MULTILIGHT_WORK work[6];
};
static_assert(sizeof(QVS_CNK_MULTILIGHT) == 416);

inline constexpr int QV_CNK_MULTILIGHT_LIGHTS = 6;
inline constexpr u32 QV_CNK_LIGHT_ON = 1;
inline constexpr u32 QV_CNK_LIGHT_POINT = 2;
inline constexpr u32 QV_CNK_LIGHT_LAST = 4;

extern QVS_CNK_MULTILIGHT _qv_cnk_simple_multilight_buffer_;
extern QVS_CNK_MULTILIGHT _qv_cnk_easy_multilight_buffer_;

namespace cnk {

// The light walk: from light 1, lights that are on are passed to fn(index 0..5, is_point);
// stops after the light marked last and in any case after light 6.
template <class Fn>
void WalkLights(u32 flag, Fn&& fn) {
  for (int i = 0; i < QV_CNK_MULTILIGHT_LIGHTS; ++i, flag >>= 3) {
    if (flag & QV_CNK_LIGHT_ON) fn(i, (flag & QV_CNK_LIGHT_POINT) != 0);
    if (flag & QV_CNK_LIGHT_LAST) break;
  }
}

// Ambient-free, unclamped light sum at view-space position p with normal n (not renormalised):
// parallel lights add rgb x -(n.L) when facing against L; point lights add rgb x n.D / |D|
// inside the far range, times nrange / |D|^2 beyond the near range.
void MultiLightSum(const QVS_CNK_MULTILIGHT& buf, const f32 p[3], const f32 n[3], f32 out[3]);

}  // namespace cnk
