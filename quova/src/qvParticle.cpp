// Particle polygons: one flat, screen-aligned square of fixed screen size per 3D point, sent as
// GS sprites from a scratchpad packet; a batch that outgrows the scratchpad goes out in several.
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_graphics_ex.h"
#include "quova/xpsContext.h"
#include "qvImmediate.h"

u32 PtclPolygonColor = 0;
u32 gTotalCntPtcl = 0;
u128* gpGifTagPtcl = nullptr;
u128* gpGifLastTagPtcl = nullptr;
s32 gPtclCntPtcl = 0;
u128* gpGifTagPtcl_V = nullptr;

namespace {

using namespace qvimm;

constexpr u32 kFlushClaim = 0x900;   // room kept free behind the write position
constexpr u32 kFlushOffset = 0x3FA1;  // scratchpad offset the claim must stay below
constexpr f32 kOffScreen = 2000.0f;
constexpr u64 kPrimParticle = kPrimSprite | kPrimIip;
constexpr u64 kRegsParticle = u64{gs::RGBAQ} | u64{gs::XYZ2} << 4 | u64{gs::XYZ2} << 8;

}  // namespace

void qvPtclPolygonGiftagInit() {
  u128* q = SprBase();
  q[0] = u128{0, 0};
  q[1] = AdTag(1);
  q[2] = AdQword(XPS_GS_ALPHA_1, kAlphaBlend);
  gTotalCntPtcl = 3;
  gPtclCntPtcl = 0;
  gpGifLastTagPtcl = q + 3;
  gpGifTagPtcl = q + 4;
  gpGifTagPtcl_V = gpGifTagPtcl;
}

void qvPtclPolygonStart(unsigned int col) {
  PtclPolygonColor = col;
  qvPtclPolygonGiftagInit();
}

void qvPtclPolygonEnd() {
  if (gPtclCntPtcl <= 0) return;
  const u32 n = static_cast<u32>(gPtclCntPtcl);
  *gpGifLastTagPtcl = gs::MakeGifTag(n, true, true, kPrimParticle, gs::kPacked, 3, kRegsParticle);
  gTotalCntPtcl += 3 * n;
  WriteEndTag(SprBase(), gTotalCntPtcl);
  qvSendDisplayList(SprBase(), 0);
  qvWaitDisplayList(0);
  gPtclCntPtcl = 0;  // sent: a second end sends nothing
}

void qvPtclDrawPolygon(QVS_POINT3* p, int n, float h) {
  if (!p) return;
  const QVS_SCREEN& s = _qv_screen_ps2_;
  const f32 hx = h * s.ax;
  const f32 hy = h * s.ay;
  const u128 rgbaq = Rgbaq(PtclPolygonColor, false);
  for (int i = 0; i < n; ++i) {
    QVS_POINT3 v;
    qvCalcPoint(nullptr, &p[i], &v);
    const f32 z = -v.z;
    if (!(z >= _qv_clip_.n_clip && z <= _qv_clip_.f_clip)) continue;
    if (SprOffset(gpGifTagPtcl) + kFlushClaim >= kFlushOffset) {
      qvPtclPolygonEnd();
      qvPtclPolygonGiftagInit();
    }
    const f32 w = 1.0f / z;
    const f32 sx = s.cx + s.xad * v.x * w;
    const f32 sy = s.cy + s.yad * v.y * w;
    const f32 x0 = sx - hx, x1 = sx + hx, y0 = sy - hy, y1 = sy + hy;
    if (!(x0 >= -kOffScreen && x1 <= kOffScreen && y0 >= -kOffScreen && y1 <= kOffScreen)) continue;
    const u32 zi = static_cast<u32>(Trunc(w * _qv_zmult_3d_ + _qv_zbias_3d_));
    gpGifTagPtcl_V = gpGifTagPtcl;
    u128* q = gpGifTagPtcl_V;
    q[0] = rgbaq;
    q[1] = Words(Fixed4(x0 + _qv_ps2_adjx2_), Fixed4(y0 + _qv_ps2_adjy2_), zi, 0);
    q[2] = Words(Fixed4(x1 + _qv_ps2_adjx2_), Fixed4(y1 + _qv_ps2_adjy2_), zi, 0);
    ++gPtclCntPtcl;
    gpGifTagPtcl = q + 3;
  }
}
