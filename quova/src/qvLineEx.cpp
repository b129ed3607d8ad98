// Thick line builder: every segment of a 3D or 2D line becomes a one-colour screen-space quad
// (a four-vertex strip) in a scratchpad GIF packet. 3D points are projected into the 3D work
// buffer, rejected far off screen and clipped against the near plane; fog applies when the
// render context has it on.
#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_graphics_ex.h"
#include "quova/xpsContext.h"
#include "qvImmediate.h"

// Points become quads in one scratchpad packet that is built up over many calls. The globals below
// hold the write position, quadword count, last GIF tag, width, colour and translucency that the
// functions share. qvDrawLineExStart must come first, since it sets these and writes the packet
// head. The Set calls then turn points into corners and EmitQuad appends them, sending a full
// packet and opening the next. qvDrawLineExEnd sends what remains.
f32 _qv_line_r_ = 0.0f;
u32 _qv_line_base_color_ = 0;
s32 _qv_line_trans_flg_ = 0;
u32 _qv_line_total_cnt_ = 0;
u128* _qv_line_gif_tag_ = nullptr;
u128* _qv_line_giflast_tag_ = nullptr;

namespace {

using namespace qvimm;

// Checked after a quad is written, so it must leave room for one more. Quads of 0x60 bytes start
// at offset 0x40; the 168th starts at 0x3EE0, ends at 0x3F40 and triggers the send, still inside
// the 16 KB scratchpad.
constexpr u32 kSendAt = ee::kScratchpadBase + 0x3F00;  // a full packet is sent from here on
constexpr f32 kOffScreen = 2000.0f;
constexpr u32 kGuardLo = 48 * 16;
constexpr u32 kGuardHi = 4047 * 16;
constexpr u64 kRegsPlain = u64{gs::RGBAQ} | u64{gs::XYZ2} << 4 | u64{gs::XYZ2} << 8 | u64{gs::XYZ2} << 12 |
                           u64{gs::XYZ2} << 16;
constexpr u64 kRegsFog = u64{gs::RGBAQ} | u64{gs::XYZF2} << 4 | u64{gs::XYZF2} << 8 | u64{gs::XYZF2} << 12 |
                         u64{gs::XYZF2} << 16;

enum LineType { kStrip = 0, kList = 1 };

// One corner as its XYZ2 / XYZF2 words.
struct Corner {
  u32 x, y, z, w3;
};

// Writes one segment's quad and sends the packet when the scratchpad is nearly full.
void EmitQuad(const Corner (&c)[4], bool fog) {
  u128* q = _qv_line_gif_tag_;
  const u64 prim = kPrimTriStrip | kPrimIip | (_qv_line_trans_flg_ ? kPrimAbe : 0) | (fog ? kPrimFge : 0);
  // One loop of five registers, a colour and four positions, so the quad takes six quadwords with
  // its tag. EOP stays clear here because only the last tag of the packet may carry it;
  // qvDrawLineExEnd sets it there.
  q[0] = gs::MakeGifTag(1, false, true, prim, gs::kPacked, 5, fog ? kRegsFog : kRegsPlain);
  _qv_line_giflast_tag_ = q;
  q[1] = Rgbaq(_qv_line_base_color_, false);
  for (int i = 0; i < 4; ++i) q[2 + i] = Words(c[i].x, c[i].y, c[i].z, c[i].w3);
  _qv_line_gif_tag_ = q + 6;
  _qv_line_total_cnt_ += 6;
  if (ee::Addr(_qv_line_gif_tag_) >= kSendAt) {
    qvDrawLineExEnd();
    qvDrawLineExGiftagInit();
  }
}

// The offset from a segment's centre line to its edges: (lx, -ly) for r along the normal.
bool EdgeOffset(f32 dx, f32 dy, f32 ax, f32 ay, f32* lx, f32* ly) {
  const f32 len2 = dx * dx + dy * dy;
  if (!(len2 > 0.0f)) return false;  // a segment of no length has no direction
  // Scales the normal to length r on each side, so the line is 2r wide. With r = 2, dx = 10, dy =
  // 0 and both aspects 1, k is 0.2 and the offset is (0, -2).
  const f32 k = _qv_line_r_ * qvInvertSqrt(len2);
  *lx = ax * dy * k;
  *ly = ay * dx * k;
  return true;
}

bool OnScreen(f32 v) { return v > -kOffScreen && v < kOffScreen; }

// The quad of a 3D segment from projected ends (sx, sy, w); depth and fog from each end's w.
void Quad3D(f32 sx0, f32 sy0, f32 w0, f32 sx1, f32 sy1, f32 w1, bool fog) {
  // Tests the ends before widening. A NaN coordinate fails both comparisons, so it is rejected
  // here too.
  if (!(OnScreen(sx0) && OnScreen(sy0) && OnScreen(sx1) && OnScreen(sy1))) return;
  f32 lx, ly;
  if (!EdgeOffset(sx1 - sx0, sy1 - sy0, _qv_screen_ps2_.ax, _qv_screen_ps2_.ay, &lx, &ly)) return;
  const f32 w[2] = {w0, w1};
  const f32 px[4] = {sx0 + lx, sx1 + lx, sx0 - lx, sx1 - lx};
  const f32 py[4] = {sy0 - ly, sy1 - ly, sy0 + ly, sy1 + ly};
  Corner c[4];
  for (int i = 0; i < 4; ++i) {
    // Corners run start, end, start, end in strip order, so the low bit of the index picks the end
    // whose depth and fog apply.
    const f32 wi = w[i & 1];
    const f32 z = _qv_zbias_3d_ + wi * _qv_zmult_3d_;
    c[i].x = Fixed4(_qv_ps2_adjx2_ + px[i]);
    c[i].y = Fixed4(_qv_ps2_adjy2_ + py[i]);
    // Packed XYZF2 takes Z and F from bit 4 of their words, hence the factor 16 on both; XYZ2
    // takes Z as a whole word.
    c[i].z = fog ? Fixed4(z) : static_cast<u32>(Trunc(z));
    c[i].w3 = fog ? FogValue(_qv_fog_fa_ + wi * _qv_fog_fb_) * 16 : 0;
  }
  EmitQuad(c, fog);
}

void Segment3D(const QVS_LINE_POINT* p, bool fog) { Quad3D(p[0].sx, p[0].sy, p[0].w, p[1].sx, p[1].sy, p[1].w, fog); }

u32 VertexBufPoints() { return _qv_vertex_buf_size_ / sizeof(QVS_LINE_POINT); }

// One 3D call over points that fit the work buffer.
void Line3DPiece(QVS_POINT3* vtx, int count, LineType type, bool fog) {
  auto* P = static_cast<QVS_LINE_POINT*>(_qv_vertex_buf_);
  const int near = qvCalcPoint3DLine(vtx, P, count);
  // With no point before the near plane the whole piece skips clipping; a single near point sends
  // every segment through the clip test.
  if (near == 0) {
    if (fog) {
      qvCalcLine3DFog(P, count, type);
    } else {
      qvCalcLine3D(P, count, type);
    }
    return;
  }
  const int step = type == kStrip ? 1 : 2;
  for (int i = 0; i + 1 < count; i += step) {
    if (fog) {
      qvCalcLine3DClipFog(P + i);
    } else {
      qvCalcLine3DClip(P + i);
    }
  }
}

// A 3D call: the points are projected in pieces no larger than the work buffer (a strip's pieces
// share their joining point; a list's pieces hold whole pairs).
void Line3D(QVS_POINT3* vtx, int count, LineType type, bool fog) {
  if (!vtx || !_qv_vertex_buf_ || count < 2) return;
  u32 cap = VertexBufPoints();
  if (type == kList) cap &= ~1u;
  if (cap < 2) return;
  int start = 0;
  // With room for 100 points, a strip of 250 goes out as points 0-99, 99-198 and 198-249. A
  // capacity of at least 2 makes each round advance, and a list's unpaired last point draws
  // nothing.
  while (count - start >= 2) {
    const int n = count - start < static_cast<int>(cap) ? count - start : static_cast<int>(cap);
    Line3DPiece(vtx + start, n, type, fog);
    start += type == kStrip ? n - 1 : n;
  }
}

void Line2D(QVS_POINT2* P, f32 ooz, int count, int type, bool fog) {
  if (!P) return;
  const f32 zf = _qv_zbias_2d_ + ooz * _qv_zmult_2d_;
  const u32 z = fog ? Fixed4(zf) : static_cast<u32>(Trunc(zf));
  const u32 w3 = fog ? FogValue(_qv_fog_fa_ + ooz * _qv_fog_fb_) * 16 : 0;
  const int step = type == kStrip ? 1 : 2;
  for (int i = 0; i + 1 < count; i += step) {
    const QVS_POINT2& a = P[i];
    const QVS_POINT2& b = P[i + 1];
    f32 lx, ly;
    if (!EdgeOffset(b.x - a.x, b.y - a.y, _qv_screen_.ax, _qv_screen_.ay, &lx, &ly)) continue;
    const f32 px[4] = {a.x + lx, b.x + lx, a.x - lx, b.x - lx};
    const f32 py[4] = {a.y - ly, b.y - ly, a.y + ly, b.y + ly};
    Corner c[4];
    bool outside = false;
    for (int k = 0; k < 4; ++k) {
      c[k].x = Fixed4(_qv_ps2_adjx2_ + _qv_aspect_2d_.ax * (px[k] - _qv_screen_ps2_.w * 0.5f));
      c[k].y = Fixed4(_qv_ps2_adjy2_ + _qv_aspect_2d_.ay * (py[k] - _qv_screen_ps2_.h * 0.5f));
      c[k].z = z;
      c[k].w3 = w3;
      // Negative positions wrap to huge unsigned values, so the upper limit catches them: -1 pixel
      // becomes 0xFFFFFFF0. One corner outside drops the whole quad.
      outside |= c[k].x < kGuardLo || c[k].x > kGuardHi || c[k].y < kGuardLo || c[k].y > kGuardHi;
    }
    if (!outside) EmitQuad(c, fog);
  }
}

}  // namespace

// Records the size only and allocates nothing. Line3D writes up to this many bytes of points, so
// it must not exceed the memory at _qv_vertex_buf_.
void qvSetLineVertexBufSize(u32 bytes) { _qv_vertex_buf_size_ = bytes; }

// Leaves q[0] free for the DMA tag, which is written at the end when the length is known. The
// count of 3 covers q[1] to q[3] and leaves that tag out.
void qvDrawLineExGiftagInit() {
  u128* q = SprBase();
  q[1] = AdTag(2);
  q[2] = AdQword(XPS_GS_ALPHA_1, kAlphaBlend);
  xpsSetTest(_qv_ps2_cnk_test_table_[_qv_line_trans_flg_]);
  q[3] = AdQword(xpsGetTestAddr(), xpsGetTest());
  _qv_line_total_cnt_ = 3;
  _qv_line_gif_tag_ = q + 4;
  _qv_line_giflast_tag_ = nullptr;
}

// The translucency flag must be set before the init call, which picks the pixel test by it. Quads
// not yet sent are dropped, as the init resets the write position.
void qvDrawLineExStart(float r, unsigned int BaseColor, int Trans) {
  _qv_line_base_color_ = BaseColor;
  _qv_line_trans_flg_ = Trans ? 1 : 0;
  qvDrawLineExGiftagInit();
  _qv_line_r_ = r;
}

// Without a quad there is no tag to carry EOP, so nothing is sent. After a send the last tag is
// null again, which makes a second call harmless to the packet.
void qvDrawLineExEnd() {
  if (_qv_line_total_cnt_ < 4 || !_qv_line_giflast_tag_) return;
  WriteEndTag(SprBase(), _qv_line_total_cnt_);
  SetEop(_qv_line_giflast_tag_);
  qvSendDisplayList(SprBase(), static_cast<u32>(_qv_line_trans_flg_));
  qvWaitDisplayList(static_cast<u32>(_qv_line_trans_flg_));
  _qv_line_total_cnt_ = 3;
  _qv_line_gif_tag_ = SprBase() + 4;
  _qv_line_giflast_tag_ = nullptr;
}

// Projects through the current matrix and returns how many points lie before the near plane. View
// depth is negated, so z grows away from the viewer. Near points are projected as well, because
// qvCalcLine3DNearClip works back from the projected values.
int qvCalcPoint3DLine(QVS_POINT3* vtx, QVS_LINE_POINT* vbuf, int Count) {
  int near = 0;
  for (int i = 0; i < Count; ++i) {
    QVS_POINT3 v;
    qvCalcPoint(nullptr, &vtx[i], &v);
    const f32 z = -v.z;
    if (z < _qv_clip_.n_clip) ++near;
    const f32 w = 1.0f / z;
    vbuf[i].sx = _qv_screen_ps2_.cx + _qv_screen_ps2_.xad * v.x * w;
    vbuf[i].sy = _qv_screen_ps2_.cy + _qv_screen_ps2_.yad * v.y * w;
    vbuf[i].z = z;
    vbuf[i].w = w;
  }
  return near;
}

void qvCalcLine3D(QVS_LINE_POINT* P, int count, int LineType) {
  const int step = LineType == kStrip ? 1 : 2;
  for (int i = 0; i + 1 < count; i += step) Segment3D(P + i, false);
}

void qvCalcLine3DFog(QVS_LINE_POINT* P, int count, int LineType) {
  const int step = LineType == kStrip ? 1 : 2;
  for (int i = 0; i + 1 < count; i += step) Segment3D(P + i, true);
}

// Draws nothing when both ends are before the near plane, and cuts the segment when just one is. A
// depth equal to n_clip counts as visible.
void qvCalcLine3DClip(QVS_LINE_POINT* P) {
  const f32 n = _qv_clip_.n_clip;
  const bool near0 = P[0].z < n, near1 = P[1].z < n;
  if (near0 && near1) return;
  if (near0 || near1) {
    qvCalcLine3DNearClip(P);
    return;
  }
  Segment3D(P, false);
}

void qvCalcLine3DClipFog(QVS_LINE_POINT* P) {
  const f32 n = _qv_clip_.n_clip;
  const bool near0 = P[0].z < n, near1 = P[1].z < n;
  if (near0 && near1) return;
  if (near0 || near1) {
    qvCalcLine3DNearClip(P);  // the clipped segment goes out without fog
    return;
  }
  Segment3D(P, true);
}

// Expects exactly one end before the near plane. It works on local copies and leaves P unchanged,
// since in a strip P[1] is also the start of the next segment.
void qvCalcLine3DNearClip(QVS_LINE_POINT* P) {
  const QVS_SCREEN& s = _qv_screen_ps2_;
  const f32 n = _qv_clip_.n_clip;
  f32 z0 = P[0].z, z1 = P[1].z;
  // Undoes the projection, because the cut must be interpolated in view space, where the segment
  // is linear in depth.
  f32 x0 = z0 * (P[0].sx - s.cx) * s.ooxad, y0 = z0 * (P[0].sy - s.cy) * s.ooyad;
  f32 x1 = z1 * (P[1].sx - s.cx) * s.ooxad, y1 = z1 * (P[1].sy - s.cy) * s.ooyad;
  f32 w0 = P[0].w, w1 = P[1].w;
  if (z0 < n) {
    // The ends lie on opposite sides of the plane, so the divisor is not zero. For n = 10, z0 = 5
    // and z1 = 25, t is 0.25: the start moves a quarter of the way and gets w0 = 0.1.
    const f32 t = (n - z0) / (z1 - z0);
    x0 += t * (x1 - x0);
    y0 += t * (y1 - y0);
    w0 = 1.0f / n;
  } else {
    const f32 t = (n - z1) / (z0 - z1);
    x1 += t * (x0 - x1);
    y1 += t * (y0 - y1);
    w1 = 1.0f / n;
  }
  Quad3D(s.cx + s.xad * x0 * w0, s.cy + s.yad * y0 * w0, w0, s.cx + s.xad * x1 * w1, s.cy + s.yad * y1 * w1, w1,
         false);
}

void qvCalcLine2D(QVS_POINT2* P, float w, int count, int LineType) { Line2D(P, w, count, LineType, false); }
void qvCalcLine2DFog(QVS_POINT2* P, float w, int count, int LineType) { Line2D(P, w, count, LineType, true); }

// Fog is looked up per call, so fogged and plain quads can share a packet; each quad's tag carries
// its own primitive bits and registers.
void qvDrawLine3DExSetStrip(QVS_POINT3* vtx, int Count) {
  if (qvIsFogEnable()) {
    qvDrawLine3DExSetStripFog(vtx, Count);
    return;
  }
  Line3D(vtx, Count, kStrip, false);
}
void qvDrawLine3DExSetList(QVS_POINT3* vtx, int Count) {
  if (qvIsFogEnable()) {
    qvDrawLine3DExSetListFog(vtx, Count);
    return;
  }
  Line3D(vtx, Count, kList, false);
}
void qvDrawLine3DExSetStripFog(QVS_POINT3* vtx, int Count) { Line3D(vtx, Count, kStrip, true); }
void qvDrawLine3DExSetListFog(QVS_POINT3* vtx, int Count) { Line3D(vtx, Count, kList, true); }

void qvDrawLine2DExSetStrip(QVS_POINT2* vtx, float ooz, int Count) {
  if (qvIsFogEnable()) {
    qvCalcLine2DFog(vtx, ooz, Count, kStrip);
    return;
  }
  qvCalcLine2D(vtx, ooz, Count, kStrip);
}
