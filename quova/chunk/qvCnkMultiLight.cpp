// The multi-light stores: one implementation, two instances (SimpleMulti and EasyMulti) under
// their families' names. Light numbers and counts outside the tables are ignored.
#include "quova/qvCnkMultiLight.h"

#include <cmath>

#include "quova/qvCnkRenderer.h"
#include "quova/qvMath.h"
#include "quova/qvMatrix.h"

// Keeps the light settings of two independent stores and sums the light that reaches a vertex. The
// setters write source positions, colours, squared ranges and a packed flag word. Matrices then
// carries the positions of the lights that are on into the work entries, and MultiLightSum reads
// just the flag word and those entries. A light moved or switched on after Matrices therefore
// needs another Matrices call, under the matrix that matches the vertices, before the sum sees its
// new place.
QVS_CNK_MULTILIGHT _qv_cnk_simple_multilight_buffer_;
QVS_CNK_MULTILIGHT _qv_cnk_easy_multilight_buffer_;

namespace {

bool ValidLight(int light) { return light >= 1 && light <= QV_CNK_MULTILIGHT_LIGHTS; }
// Each light owns three bits of the flag word, light 1 the lowest: light 3 shifts by 6, so its on
// bit is 0x40. Light 0 must be ruled out first, as it would make the shift negative.
u32 GroupBits(int light, u32 bits) { return bits << (3 * (light - 1)); }

// Mask of the on bits a switch call changes: light 0 is all six lights.
u32 OnMask(int light) { return light == 0 ? QV_CNK_MULTILIGHT_ALL_ON : GroupBits(light, 1); }

// Replaces the whole flag word, so the effect of earlier switch calls and point or direction
// choices is lost. Call it before the setters that change single bits.
void SetCount(QVS_CNK_MULTILIGHT& b, int num) {
  if (num >= 0 && num <= QV_CNK_MULTILIGHT_LIGHTS) b.flag = QV_CNK_MULTILIGHT_PRESET[num];
}
void SetSwitch(QVS_CNK_MULTILIGHT& b, int light, int on) {
  if (light < 0 || light > QV_CNK_MULTILIGHT_LIGHTS) return;
  if (on) {
    b.flag |= OnMask(light);
  } else {
    b.flag &= ~OnMask(light);
  }
}
void SetAmbient(QVS_CNK_MULTILIGHT& b, f32 r, f32 g, f32 bl) {
  b.ambi[0] = r;
  b.ambi[1] = g;
  b.ambi[2] = bl;
}
void SetColor(QVS_CNK_MULTILIGHT& b, int light, f32 r, f32 g, f32 bl) {
  if (!ValidLight(light)) return;
  f32* rgb = b.work[light - 1].rgb;
  rgb[0] = r;
  rgb[1] = g;
  rgb[2] = bl;
}
void SetPos(QVS_CNK_MULTILIGHT& b, int light, f32 x, f32 y, f32 z, bool point) {
  if (!ValidLight(light)) return;
  f32* p = b.pos[light - 1];
  p[0] = x;
  p[1] = y;
  p[2] = z;
  const u32 bit = GroupBits(light, QV_CNK_LIGHT_POINT);
  b.flag = point ? (b.flag | bit) : (b.flag & ~bit);
}
void SetRange(QVS_CNK_MULTILIGHT& b, int light, f32 fnear, f32 ffar) {
  if (!ValidLight(light)) return;
  // Squares let MultiLightSum compare with the squared distance before it takes a root: ranges 10
  // and 50 are kept as 100 and 2500.
  b.work[light - 1].nrange = fnear * fnear;
  b.work[light - 1].frange = ffar * ffar;
}
// Carries the lights that are on into the space of the current matrix; lights that are off keep
// their work entry.
void Matrices(QVS_CNK_MULTILIGHT& b) {
  cnk::WalkLights(b.flag, [&b](int i, bool point) {
    const QVS_POINT3 src{b.pos[i][0], b.pos[i][1], b.pos[i][2]};
    QVS_POINT3 dst{};
    if (point) {
      qvCalcPoint(nullptr, &src, &dst);
    } else {
      qvCalcVector(nullptr, &src, &dst);
    }
    b.work[i].mx = dst.x;
    b.work[i].my = dst.y;
    b.work[i].mz = dst.z;
  });
}

}  // namespace

namespace cnk {

// The total gathers in s and reaches out at the end, so out may share storage with p or n. It is
// not clamped, and with no light on it is zero.
void MultiLightSum(const QVS_CNK_MULTILIGHT& buf, const f32 p[3], const f32 n[3], f32 out[3]) {
  f32 s[3] = {0.0f, 0.0f, 0.0f};
  WalkLights(buf.flag, [&](int i, bool point) {
    const QVS_CNK_MULTILIGHT_WORK& w = buf.work[i];
    f32 c = 0.0f;
    if (!point) {
      const f32 t = n[0] * w.mx + n[1] * w.my + n[2] * w.mz;
      // The stored vector runs from the light towards the surface, so a lit surface has a negative
      // product. The negated test also drops a product that is not a number.
      if (!(t < 0.0f)) return;
      c = -t;
    } else {
      const f32 d[3] = {w.mx - p[0], w.my - p[1], w.mz - p[2]};
      const f32 t = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
      // A vertex exactly at the light gives t = 0 and leaves here, before the division by the
      // distance.
      if (!(t > 0.0f)) return;
      const f32 q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (!(q < w.frange)) return;
      c = t / std::sqrt(q);
      // Beyond the near range the light falls with the squared distance: with near 10, a vertex at
      // distance 20 gets 100 / 400, a quarter.
      if (q >= w.nrange) c = c * w.nrange / q;
    }
    for (int k = 0; k < 3; ++k) s[k] += w.rgb[k] * c;
  });
  for (int k = 0; k < 3; ++k) out[k] = s[k];
}

}  // namespace cnk

// The two families' setters over their own store.
#define QV_CNK_MULTILIGHT_SETTERS(Family, buf)                                              \
  void qvCnkSet##Family##MultiLight(int num) { SetCount(buf, num); }                        \
  void qvCnkSet##Family##MultiLightSwitch(int light, int flag) { SetSwitch(buf, light, flag); } \
  void qvCnkSet##Family##MultiAmbient(f32 r, f32 g, f32 b) { SetAmbient(buf, r, g, b); }    \
  void qvCnkSet##Family##MultiLightColor(int light, f32 r, f32 g, f32 b) {                  \
    SetColor(buf, light, r, g, b);                                                          \
  }                                                                                         \
  void qvCnkSet##Family##MultiLightVectorEx(int light, f32 x, f32 y, f32 z) {               \
    SetPos(buf, light, x, y, z, false);                                                     \
  }                                                                                         \
  void qvCnkSet##Family##MultiLightPoint(int light, f32 x, f32 y, f32 z) {                  \
    SetPos(buf, light, x, y, z, true);                                                      \
  }                                                                                         \
  void qvCnkSet##Family##MultiLightRange(int light, f32 fnear, f32 ffar) {                  \
    SetRange(buf, light, fnear, ffar);                                                      \
  }                                                                                         \
  void qvCnkSet##Family##MultiLightMatrices() { Matrices(buf); }

// A setter added to the macro appears in both families, and each needs its declaration.
QV_CNK_MULTILIGHT_SETTERS(Simple, _qv_cnk_simple_multilight_buffer_)
QV_CNK_MULTILIGHT_SETTERS(Easy, _qv_cnk_easy_multilight_buffer_)
