// EasyMulti near-plane cutting: the three per-strip routines as rows of the kit's near cut
// (untextured; textured with alpha 0; textured ignore-specular with the strip's alpha) and the
// two entries that fill slots 5 and 13 of the strip-function table. The colour is the light sum
// times the colour scale plus the colour offset (r, g, b), clamped to 0..255; the colour scale,
// offset, fog, Q and UV vectors are the ones the polygon walk loaded.
#include "quova/qvCnkEasyMulti.h"
#include "qvCnkEasyClip.h"
#include "qvCnkNearClip.h"

namespace easyclip {
namespace {
void Rgb(const f32 c[4], u32 w[4]) {
  const QVS_CNK_EASYMULTI_VU0& e = _qv_easymulti_vu0_;
  const f32 hi = e.fog.y;
  w[0] = u32(cnk::Ftoi(cnk::Clamp(c[0] * e.diffuse.x + e.ambient.x, 0.0f, hi)));
  w[1] = u32(cnk::Ftoi(cnk::Clamp(c[1] * e.diffuse.y + e.ambient.y, 0.0f, hi)));
  w[2] = u32(cnk::Ftoi(cnk::Clamp(c[2] * e.diffuse.z + e.ambient.z, 0.0f, hi)));
}
}  // namespace

void MultiColourAlpha(const f32 c[4], u32 w[4]) {
  Rgb(c, w);
  w[3] = u32(cnk::Ftoi(cnk::Clamp(c[3] * _qv_easymulti_vu0_.diffuse.w, 0.0f, _qv_easymulti_vu0_.fog.y)));
}
void MultiColourNoAlpha(const f32 c[4], u32 w[4]) {
  Rgb(c, w);
  w[3] = 0;
}

}  // namespace easyclip

namespace {

using cnk::clip::CutVertex;
using easyclip::MultiColourAlpha;
using easyclip::MultiColourNoAlpha;

constexpr cnk::clip::CutRules kPolygon{2, 1, false, qvCnkEasyMultiPolygonWriteGifTagEx, MultiColourAlpha};
constexpr cnk::clip::CutRules kTexture{3, 3, true, qvCnkEasyMultiTextureWriteGifTagEx, MultiColourNoAlpha};
constexpr cnk::clip::CutRules kTextureIS{3, 3, true, qvCnkEasyMultiTextureWriteGifTagEx, MultiColourAlpha};

int Run(const cnk::clip::CutRules& rules, int bidx, const QVS_EASYMULTI_VERTEX* vbuf, const s16* p, u32 count,
        u32 mode) {
  const QVS_CNK_EASYMULTI_VU0& e = _qv_easymulti_vu0_;
  const cnk::clip::CutFrame f{e.centre.x, e.centre.y, e.centre.z, e.proj.w, e.depth.z, e.offset.z,
                              e.fog.z,    e.fog.w,    e.uva.z,    e.uvd.z};
  const bool tex = rules.entry_words == 3;
  // The record's depth unprojects it: ((x - cx) z, (y - cy) z, near z).
  auto make = [&f, tex](const QVS_EASYMULTI_VERTEX& r, const s16* entry, CutVertex& out) {
    out = CutVertex{r.x, r.y, r.ooz, (r.x - f.cx) * r.z, (r.y - f.cy) * r.z, f.near * r.z, {r.r, r.g, r.b, r.a},
                    tex ? f32(entry[1]) : 0.0f, tex ? f32(entry[2]) : 0.0f};
  };
  return cnk::clip::RunNearClip(rules, f, bidx, vbuf, p, count, mode, make);
}

}  // namespace

using V = QVS_EASYMULTI_VERTEX;
int qvCnkEasyMultiPolygonClipStrip(int bidx, const V* vbuf, const s16* p, u32 count, u32 mode) {
  return Run(kPolygon, bidx, vbuf, p, count, mode);
}
int qvCnkEasyMultiTextureClipStrip(int bidx, const V* vbuf, const s16* p, u32 count, u32 mode) {
  return Run(kTexture, bidx, vbuf, p, count, mode);
}
int qvCnkEasyMultiTextureClipStripIS(int bidx, const V* vbuf, const s16* p, u32 count, u32 mode) {
  return Run(kTextureIS, bidx, vbuf, p, count, mode);
}

f32* qvCnkEasyMultiPolygonClip2(s16* plist, V* vbuf, u32 j, f32* sq) {
  cnk::clip::RunNearClipEntry(plist, vbuf, j, 1, _qv_easymulti_strip_flag, qvCnkEasyMultiPolygonClipStrip);
  return sq;
}

f32* qvCnkEasyMultiTextureClip2(s16* plist, V* vbuf, u32 j) {
  const auto routine =
      (_qv_easymulti_strip_flag & 0x08) ? qvCnkEasyMultiTextureClipStripIS : qvCnkEasyMultiTextureClipStrip;
  cnk::clip::RunNearClipEntry(plist, vbuf, j, 3, _qv_easymulti_strip_flag, routine);
  return nullptr;
}
