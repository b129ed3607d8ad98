// Easy guard-band clipping: the ten per-strip routines (XY and XYZ of the lit and packed-colour
// untextured and the lit, lit ignore-specular and packed-colour textured forms) as rows of the
// clip-routine skeleton, and the four entries that fill slots 1, 3, 4, 9, 11 and 12 of the
// strip-function table. An entry loads the colour vector (light colour x 255 untextured, x 128
// textured), the specular, fog, Q and UV vectors, then hands every strip to its routine.
#include "quova/qvCnkEasy.h"
#include "quova/qvView.h"
#include "qvCnkEasyClip.h"

namespace {

using cnk::clip::ClipRecord;
using easyclip::Attr;
using easyclip::GuardRow;

struct Row {
  GuardRow guard;
  Attr attr;
};

constexpr easyclip::GuardFamily kEasy{{qvCnkEasyPolygonWriteGifTagEx, qvCnkEasyTextureWriteGifTagEx},
                                      {qvCnkEasyPolygonWriteGifTagFanEx, qvCnkEasyTextureWriteGifTagFanEx},
                                      true};

int Run(const Row& row, int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode,
        const QVS_CNK_CLIP_PLANE* planes) {
  const QVS_CNK_EASY_VU0& e = _qv_easy_vu0_;
  const cnk::clip::ClipFrame f = easyclip::GuardFrame(
      {e.offset, e.depth.z, e.scale.w, e.uvd.w, e.proj.x, e.proj.y, e.proj.z, e.spec.z, e.spec.w, e.uva.z, e.uvd.z});
  // Colour group: the intensity, or the packed channels (untextured alpha A x h); view group
  // (XYZ): the record unprojected by its ooz, its intensity (or red) as the fourth field.
  auto make = [&row, &f](const QVS_EASY_VERTEX& r, const s16* entry, ClipRecord& out) {
    f32 c[4] = {r.inten, 0.0f, 0.0f, 0.0f};
    if (row.attr != Attr::kIntensity) {
      easyclip::Unpack(r.inten, row.attr == Attr::kPackedHalved, c);
      if (row.attr == Attr::kPacked) c[3] = f32(cnk::Bits(r.inten) >> 24) * f.half;
    }
    out.col = {c[0], c[1], c[2], c[3]};
    out.pos = {r.x, r.y, r.ooz, c[0]};
    out.second = row.guard.xyz ? cnk::clip::Unproject(r.x, r.y, r.ooz, f.cx, f.cy, f.near, c[0]) : cnk::V4{};
    out.tex = easyclip::TextureGroup(entry, row.guard.textured, r.ooz);
  };
  return cnk::clip::RunClipRoutine(easyclip::GuardRules(row.guard, kEasy), f, bidx, vbuf, p, count, mode, planes,
                                   0.0f, make);
}

using easyclip::Channels;
using easyclip::LitPolygon;
using easyclip::LitTexture;
using easyclip::LitTextureIS;

constexpr Row kPolygonXY{{false, false, LitPolygon}, Attr::kIntensity};
constexpr Row kPolygonXYZ{{true, false, LitPolygon}, Attr::kIntensity};
constexpr Row kPolygonXYD8{{false, false, Channels}, Attr::kPacked};
constexpr Row kPolygonXYZD8{{true, false, Channels}, Attr::kPacked};
constexpr Row kTextureXY{{false, true, LitTexture}, Attr::kIntensity};
constexpr Row kTextureXYZ{{true, true, LitTexture}, Attr::kIntensity};
constexpr Row kTextureXYIS{{false, true, LitTextureIS}, Attr::kIntensity};
constexpr Row kTextureXYZIS{{true, true, LitTextureIS}, Attr::kIntensity};
constexpr Row kTextureXYD8{{false, true, Channels}, Attr::kPackedHalved};
constexpr Row kTextureXYZD8{{true, true, Channels}, Attr::kPackedHalved};

// The colour vectors of a guard-band entry: colour x 255 (alpha x 128) untextured, x 128
// textured; the specular level, fog, screen distance and the half value; the UV divisor.
void LoadColours(bool textured, f32 div) {
  const QVS_VU0_VEC& l = _qv_easy_lcolor_vec;
  const f32 k = textured ? 128.0f : 255.0f;
  _qv_easy_color128 = {k * l.x, k * l.y, k * l.z, 128.0f * l.w};
  _qv_easy_spec256 = {255.0f * _qv_easy_lspec_vec.x, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
  _qv_easy_uva_vec.z = _qv_screen_.dist;
  if (textured) _qv_easy_uvd_vec.z = div;
  _qv_easy_uvd_vec.w = 0.5f;
  qvCnkSetEasyVu0LightColorSpecDistDiv(&_qv_easy_color128, &_qv_easy_spec256, &_qv_easy_uva_vec, &_qv_easy_uvd_vec);
}

// Untextured: the lit routine for intensity records (strip flag 0x10), else the packed one.
// Textured: packed without 0x10; else ignore-specular for alpha-blended strips (0x08).
f32* DrawEntry(s16* plist, QVS_EASY_VERTEX* vbuf, u32 j, bool textured, f32 div, QV_CNK_EASY_CLIP_SUB lit,
               QV_CNK_EASY_CLIP_SUB lit_is, QV_CNK_EASY_CLIP_SUB packed) {
  LoadColours(textured, div);
  const u32 flag = _qv_easy_strip_flag;
  const QV_CNK_EASY_CLIP_SUB routine = !(flag & 0x10) ? packed : (flag & 0x08) ? lit_is : lit;
  easyclip::DrawGuardStrips(plist, vbuf, j, textured, flag, routine);
  return nullptr;
}

}  // namespace

using V = QVS_EASY_VERTEX;
QV_CNK_GUARD_ROUTINE(qvCnkEasyPolygonXYClipSub, V, kPolygonXY)
QV_CNK_GUARD_ROUTINE(qvCnkEasyPolygonXYZClipSub, V, kPolygonXYZ)
QV_CNK_GUARD_ROUTINE(qvCnkEasyPolygonXYClipSubD8, V, kPolygonXYD8)
QV_CNK_GUARD_ROUTINE(qvCnkEasyPolygonXYZClipSubD8, V, kPolygonXYZD8)
QV_CNK_GUARD_ROUTINE(qvCnkEasyTextureXYClipSub, V, kTextureXY)
QV_CNK_GUARD_ROUTINE(qvCnkEasyTextureXYZClipSub, V, kTextureXYZ)
QV_CNK_GUARD_ROUTINE(qvCnkEasyTextureXYClipSubIS, V, kTextureXYIS)
QV_CNK_GUARD_ROUTINE(qvCnkEasyTextureXYZClipSubIS, V, kTextureXYZIS)
QV_CNK_GUARD_ROUTINE(qvCnkEasyTextureXYClipSubD8, V, kTextureXYD8)
QV_CNK_GUARD_ROUTINE(qvCnkEasyTextureXYZClipSubD8, V, kTextureXYZD8)

f32* qvCnkEasyPolygonXYClip(s16* plist, V* vbuf, u32 j) {
  return DrawEntry(plist, vbuf, j, false, 0.0f, qvCnkEasyPolygonXYClipSub, qvCnkEasyPolygonXYClipSub,
                   qvCnkEasyPolygonXYClipSubD8);
}
f32* qvCnkEasyPolygonXYZClip(s16* plist, V* vbuf, u32 j) {
  return DrawEntry(plist, vbuf, j, false, 0.0f, qvCnkEasyPolygonXYZClipSub, qvCnkEasyPolygonXYZClipSub,
                   qvCnkEasyPolygonXYZClipSubD8);
}
f32* qvCnkEasyTextureXYClip(s16* plist, V* vbuf, u32 j, f32 div) {
  return DrawEntry(plist, vbuf, j, true, div, qvCnkEasyTextureXYClipSub, qvCnkEasyTextureXYClipSubIS,
                   qvCnkEasyTextureXYClipSubD8);
}
f32* qvCnkEasyTextureXYZClip(s16* plist, V* vbuf, u32 j, f32 div) {
  return DrawEntry(plist, vbuf, j, true, div, qvCnkEasyTextureXYZClipSub, qvCnkEasyTextureXYZClipSubIS,
                   qvCnkEasyTextureXYZClipSubD8);
}
