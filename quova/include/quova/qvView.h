// Graphics-library view set-up: the screen description and its console-specific derivation, the
// clip record, the projection and clip operations, and the two camera operations on the
// matrix stack's current matrix.
#pragma once
#include "quova/qvMatrix.h"

// Screen description: the one the game sets (_qv_screen_) and the one derived for drawing on
// this console (_qv_screen_ps2_).
struct QVS_SCREEN {
  f32 xad, yad;      // ax * dist, -(ay * dist)
  f32 cx, cy;        // centre in pixels
  f32 ooxad, ooyad;  // 1 / xad, 1 / yad
  f32 dist;          // projection (screen) distance
  f32 ax, ay;        // aspect factors
  f32 aspect;        // ay / ax
  f32 w, h;          // size in pixels
};
static_assert(sizeof(QVS_SCREEN) == 48);

// Clip record: far and near clip distances, the 2D clip rectangle relative to the screen centre
// (right, left, bottom, top) and its two corners in screen pixels.
struct QVS_CLIP {
  f32 f_clip, n_clip;
  f32 x1, x0, y1, y0;
  QVS_POINT2 d[2];
};

extern QVS_SCREEN _qv_screen_;
extern QVS_SCREEN _qv_screen_ps2_;
extern QVS_CLIP _qv_clip_;
// Display state: bit 2 (4) of the display mode = interlaced output; field mode 1 = the GS
// renders fields, 0 = frames.
extern s32 _qv_display_mode_;
extern s32 _qv_field_mode_;
// Shift of the console screen's centre; 2048.0 = no adjustment.
extern f32 _qv_ps2_adjx2_;
extern f32 _qv_ps2_adjy2_;

inline constexpr u32 QV_GS_SCISSOR_1 = 0x40;

void qvSetScreenDist(f32 dist);
void qvSetAspect(f32 ax, f32 ay);
void qvSetScreenCenter(f32 x, f32 y);
// Near and far planes as view-space Z (negative in front), each limited to -65535 .. -1.
void qvClipZ(f32 n, f32 f);
// v: the first and second corner of the 2D clip rectangle; also sets the GS scissor.
void qvClip2D(const QVS_POINT2* v);
void qvSetScreenPs2Auto();
// The scissor word qvClip2D sets for the corners v in the current display mode.
u64 _qvClip2DScissor(const QVS_POINT2* v);
// The clip rectangle relative to the screen centre (x1, x0, y1, y0) from its two corners.
void _qvClipRectFromCorners();

// current = current x L, L the look-at matrix. Returns 1; 0 when eye equals centre or up is
// parallel to the view direction, in which case the current matrix is left as it was.
int qvCameraExLookAt(const QVS_POINT3* eye, const QVS_POINT3* center, const QVS_POINT3* up);
// Rolls the view about its Z axis by replacing the current entry with its rolled copy. Returns
// the push result: 0 when the stack was full (nothing changes).
int qvRotateZCameraEx(int ang);
