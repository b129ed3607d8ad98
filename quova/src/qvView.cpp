// Graphics-library projection set-up: screen distance, aspect, centre and near/far clipping, and
// the screen derived for the console (centre relative to the middle, halved vertical distances
// when an interlaced output is rendered as frames).
#include <algorithm>
#include <cmath>

#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"

QVS_SCREEN _qv_screen_ = {};
QVS_SCREEN _qv_screen_ps2_ = {};
QVS_CLIP _qv_clip_ = {};
s32 _qv_display_mode_ = 0;
s32 _qv_field_mode_ = 0;
f32 _qv_ps2_adjx2_ = 2048.0f;
f32 _qv_ps2_adjy2_ = 2048.0f;

namespace {

bool InterlacedFrames() { return (_qv_display_mode_ & 4) != 0 && _qv_field_mode_ == 0; }

void ProjectionScale(QVS_SCREEN& s) {
  s.xad = s.ax * s.dist;
  s.yad = -s.ay * s.dist;
  s.ooxad = 1.0f / s.xad;
  s.ooyad = 1.0f / s.yad;
}

}  // namespace

// The clip rectangle relative to the screen centre, from its two corners.
void _qvClipRectFromCorners() {
  _qv_clip_.x1 = _qv_clip_.d[1].x - _qv_screen_.cx;
  _qv_clip_.x0 = _qv_clip_.d[0].x - _qv_screen_.cx;
  _qv_clip_.y1 = _qv_clip_.d[1].y - _qv_screen_.cy;
  _qv_clip_.y0 = _qv_clip_.d[0].y - _qv_screen_.cy;
}

void qvSetScreenPs2Auto() {
  const QVS_SCREEN& sc = _qv_screen_;
  QVS_SCREEN& ps = _qv_screen_ps2_;
  const bool frames = InterlacedFrames();
  ps.ay = frames ? sc.ay / 2.0f : sc.ay;
  ps.h = sc.h;
  ps.dist = sc.dist;
  ps.w = sc.w;
  ps.ax = sc.ax;
  ps.cx = sc.cx - 0.5f * sc.w + (_qv_ps2_adjx2_ - 2048.0f);
  if (frames) {
    ps.cy = (sc.cy - 0.5f * sc.h) * 0.5f + (_qv_ps2_adjy2_ - 2048.0f);
  } else {
    ps.cy = sc.cy - 0.5f * ps.h + (_qv_ps2_adjy2_ - 2048.0f);
  }
  ps.aspect = ps.ay / ps.ax;
  ProjectionScale(ps);
}

void qvSetScreenDist(f32 dist) {
  _qv_screen_.dist = dist;
  ProjectionScale(_qv_screen_);
  qvSetScreenPs2Auto();
}

void qvSetAspect(f32 ax, f32 ay) {
  _qv_screen_.ax = ax;
  _qv_screen_.ay = ay;
  _qv_screen_.aspect = ay / ax;
  ProjectionScale(_qv_screen_);
  qvSetScreenPs2Auto();
}

void qvSetScreenCenter(f32 x, f32 y) {
  _qv_screen_.cx = x;
  _qv_screen_.cy = y;
  _qvClipRectFromCorners();
  qvSetScreenPs2Auto();
}

void qvClipZ(f32 n, f32 f) {
  n = std::clamp(n, -65535.0f, -1.0f);
  f = std::clamp(f, -65535.0f, -1.0f);
  _qv_clip_.n_clip = -n;
  _qv_clip_.f_clip = -f;
}

u64 _qvClip2DScissor(const QVS_POINT2* v) {
  // Truncated toward zero; a corner off the register's 16-bit slot (negative, huge or NaN) is held
  // to it rather than converted out of range, which would spill into the neighbouring fields.
  auto toU = [](f32 f) {
    if (!(f > 0.0f)) return u64{0};
    if (f >= 65535.0f) return u64{0xFFFF};
    return static_cast<u64>(static_cast<u32>(f));
  };
  const u64 x0 = toU(v[0].x), y0 = toU(v[0].y), x1 = toU(v[1].x), y1 = toU(v[1].y);
  const u64 shift = InterlacedFrames() ? 1 : 0;
  return x0 | x1 << 16 | (y0 >> shift) << 32 | (y1 >> shift) << 48;
}

void qvClip2D(const QVS_POINT2* v) {
  _qv_clip_.d[0] = v[0];
  _qv_clip_.d[1] = v[1];
  _qvClipRectFromCorners();
  // Written at once when no store buffer takes the setting.
  qvSetStoreBufferContext(QV_GS_SCISSOR_1, _qvClip2DScissor(v));
}
