// EasyMulti guard-band clipping: the six per-strip routines (XY and XYZ of the untextured, the
// textured and the textured ignore-specular forms) as rows of the clip-routine skeleton, and the
// four entries that fill slots 1, 3, 4, 9, 11 and 12 of the strip-function table. The colour
// scale, offset, fog, Q and UV vectors are the ones the polygon walk loaded.
#include "quova/qvCnkEasyMulti.h"
#include "qvCnkEasyClip.h"

namespace {

using cnk::clip::ClipRecord;
using easyclip::GuardRow;
using easyclip::MultiColourAlpha;
using easyclip::MultiColourNoAlpha;

constexpr easyclip::GuardFamily kEasyMulti{
    {qvCnkEasyMultiPolygonWriteGifTagEx, qvCnkEasyMultiTextureWriteGifTagEx},
    {qvCnkEasyMultiPolygonWriteGifTagFanEx, qvCnkEasyMultiTextureWriteGifTagFanEx},
    false};

int Run(const GuardRow& row, int bidx, const QVS_EASYMULTI_VERTEX* vbuf, const s16* p, u32 count, u32 mode,
        const QVS_CNK_CLIP_PLANE* planes) {
  const QVS_CNK_EASYMULTI_VU0& e = _qv_easymulti_vu0_;
  const cnk::clip::ClipFrame f = easyclip::GuardFrame({e.offset, e.depth.z, e.proj.w, e.uvd.w, e.centre.x, e.centre.y,
                                                       e.centre.z, e.fog.z, e.fog.w, e.uva.z, e.uvd.z});
  // Screen group (x, y, ooz, depth), the light sum as the colour group, the view depth near x z.
  auto make = [&row, &f](const QVS_EASYMULTI_VERTEX& r, const s16* entry, ClipRecord& out) {
    out.pos = {r.x, r.y, r.ooz, r.z};
    out.col = {r.r, r.g, r.b, r.a};
    out.second = {0.0f, 0.0f, f.near * r.z, 0.0f};
    out.tex = easyclip::TextureGroup(entry, row.textured, r.ooz);
  };
  return cnk::clip::RunClipRoutine(easyclip::GuardRules(row, kEasyMulti), f, bidx, vbuf, p, count, mode, planes,
                                   0.0f, make);
}

constexpr GuardRow kPolygonXY{false, false, MultiColourAlpha};
constexpr GuardRow kPolygonXYZ{true, false, MultiColourAlpha};
constexpr GuardRow kTextureXY{false, true, MultiColourNoAlpha};
constexpr GuardRow kTextureXYZ{true, true, MultiColourNoAlpha};
constexpr GuardRow kTextureXYIS{false, true, MultiColourAlpha};
constexpr GuardRow kTextureXYZIS{true, true, MultiColourAlpha};

// Textured: the ignore-specular routine for alpha-blended strips (strip flag 0x08).
f32* DrawEntry(s16* plist, QVS_EASYMULTI_VERTEX* vbuf, u32 j, bool textured, QV_CNK_EASYMULTI_CLIP_SUB plain,
               QV_CNK_EASYMULTI_CLIP_SUB is) {
  const u32 flag = _qv_easymulti_strip_flag;
  easyclip::DrawGuardStrips(plist, vbuf, j, textured, flag, (flag & 0x08) ? is : plain);
  return nullptr;
}

}  // namespace

using V = QVS_EASYMULTI_VERTEX;
QV_CNK_GUARD_ROUTINE(qvCnkEasyMultiPolygonXYClipSub, V, kPolygonXY)
QV_CNK_GUARD_ROUTINE(qvCnkEasyMultiPolygonXYZClipSub, V, kPolygonXYZ)
QV_CNK_GUARD_ROUTINE(qvCnkEasyMultiTextureXYClipSub, V, kTextureXY)
QV_CNK_GUARD_ROUTINE(qvCnkEasyMultiTextureXYZClipSub, V, kTextureXYZ)
QV_CNK_GUARD_ROUTINE(qvCnkEasyMultiTextureXYClipSubIS, V, kTextureXYIS)
QV_CNK_GUARD_ROUTINE(qvCnkEasyMultiTextureXYZClipSubIS, V, kTextureXYZIS)

f32* qvCnkEasyMultiPolygonXYClip(s16* plist, V* vbuf, u32 j) {
  return DrawEntry(plist, vbuf, j, false, qvCnkEasyMultiPolygonXYClipSub, qvCnkEasyMultiPolygonXYClipSub);
}
f32* qvCnkEasyMultiPolygonXYZClip(s16* plist, V* vbuf, u32 j) {
  return DrawEntry(plist, vbuf, j, false, qvCnkEasyMultiPolygonXYZClipSub, qvCnkEasyMultiPolygonXYZClipSub);
}
f32* qvCnkEasyMultiTextureXYClip(s16* plist, V* vbuf, u32 j) {
  return DrawEntry(plist, vbuf, j, true, qvCnkEasyMultiTextureXYClipSub, qvCnkEasyMultiTextureXYClipSubIS);
}
f32* qvCnkEasyMultiTextureXYZClip(s16* plist, V* vbuf, u32 j) {
  return DrawEntry(plist, vbuf, j, true, qvCnkEasyMultiTextureXYZClipSub, qvCnkEasyMultiTextureXYZClipSubIS);
}
