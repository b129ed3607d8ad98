// Easy near-plane cutting: the five per-strip routines as rows of the kit's near cut (lit and
// packed-colour untextured; lit, lit ignore-specular and packed-colour textured) and the two
// entries that fill slots 5 and 13 of the strip-function table and take the Clip members' chunks
// while near clipping is on. The entries load the colour vector (light colour x 255 untextured,
// x 128 textured) and the fog, Q and UV vectors before the strips.
#include "quova/qvCnkEasy.h"
#include "quova/qvView.h"
#include "qvCnkEasyClip.h"
#include "qvCnkNearClip.h"

namespace easyclip {
namespace {
// Goes through a signed integer, so a negative result turns into a very large unsigned word rather
// than 0; a caller that can go below zero has to clamp first.
u32 Trunc(f32 v) { return u32(cnk::Ftoi(v)); }
// Fills w[0] to w[2] only; each caller must set w[3] itself. Intensity above 1 adds nothing here,
// so with k.x = 64 an intensity of 1.5 still gives 64.
void LitTextureRgb(const f32 c[4], u32 w[4]) {
  const QVS_VU0_VEC& k = _qv_easy_vu0_.color;
  const f32 i = cnk::Clamp(c[0], 0.0f, 1.0f);
  w[0] = Trunc(k.x * i);
  w[1] = Trunc(k.y * i);
  w[2] = Trunc(k.z * i);
}
}  // namespace

void LitPolygon(const f32 c[4], u32 w[4]) {
  const QVS_VU0_VEC& k = _qv_easy_vu0_.color;
  // Only the top is clamped here. The floor is applied to each product below, which also catches a
  // negative colour component: k.x = 204 gives 102 at intensity 0.5 and 0 at -0.2.
  const f32 i = std::min(c[0], 1.0f);
  w[0] = Trunc(std::max(k.x * i, 0.0f));
  w[1] = Trunc(std::max(k.y * i, 0.0f));
  w[2] = Trunc(std::max(k.z * i, 0.0f));
  w[3] = Trunc(k.w);
}
void LitTexture(const f32 c[4], u32 w[4]) {
  LitTextureRgb(c, w);
  // The part of the intensity above 1 becomes the specular term in alpha. With spec.x = 200,
  // intensity 1.25 gives 50, and 1 or less gives 0.
  w[3] = Trunc(cnk::Clamp(c[0] - 1.0f, 0.0f, 1.0f) * _qv_easy_vu0_.spec.x);
}
void LitTextureIS(const f32 c[4], u32 w[4]) {
  LitTextureRgb(c, w);
  w[3] = Trunc(_qv_easy_vu0_.color.w);
}
// For packed colours: c already holds four separate channels from Run's Unpack call, so neither
// the light colour nor a clamp is applied.
void Channels(const f32 c[4], u32 w[4]) {
  for (int k = 0; k < 4; ++k) w[k] = Trunc(c[k]);
}

}  // namespace easyclip

namespace {

using cnk::clip::CutVertex;
using namespace easyclip;

// Pairs the cut's packet rules and colour writer with the meaning of the record's intensity word.
// The two must agree, since the lit writers read c[0] as an intensity and Channels reads all four
// values.
struct Row {
  cnk::clip::CutRules rules;
  Attr attr;
};

constexpr Row kPolygon{{2, 1, false, qvCnkEasyPolygonWriteGifTagEx, LitPolygon}, Attr::kIntensity};
constexpr Row kPolygonD8{{2, 1, false, qvCnkEasyPolygonWriteGifTagEx, Channels}, Attr::kPacked};
constexpr Row kTexture{{3, 3, true, qvCnkEasyTextureWriteGifTagEx, LitTexture}, Attr::kIntensity};
constexpr Row kTextureIS{{3, 3, true, qvCnkEasyTextureWriteGifTagEx, LitTextureIS}, Attr::kIntensity};
constexpr Row kTextureD8{{3, 3, true, qvCnkEasyTextureWriteGifTagEx, Channels}, Attr::kPackedHalved};

// Reads the shared vector-unit state, so the entry functions must load colour, fog and UV vectors
// before any strip gets here.
int Run(const Row& row, int bidx, const QVS_EASY_VERTEX* vbuf, const s16* p, u32 count, u32 mode) {
  const QVS_CNK_EASY_VU0& e = _qv_easy_vu0_;
  const cnk::clip::CutFrame f{e.proj.x, e.proj.y, 1.0f,    e.scale.w, e.depth.z,
                              e.offset.z, e.spec.z, e.spec.w, e.uva.z,   e.uvd.z};
  const bool tex = row.rules.entry_words == 3;
  // The record's 1 / ooz unprojects it: ((x - cx) / ooz, (y - cy) / ooz, near / ooz).
  auto make = [&f, &row, tex](const QVS_EASY_VERTEX& r, const s16* entry, CutVertex& out) {
    // With near = 1, a vertex 50 right of the centre with ooz 0.25 unprojects to x = 200 at depth
    // 4.
    const cnk::V4 v = cnk::clip::Unproject(r.x, r.y, r.ooz, f.cx, f.cy, f.near, r.inten);
    // UVs are read only for textured rows, because an untextured strip entry has no words 1 and 2
    // of its own.
    out = CutVertex{r.x, r.y, r.ooz, v.x, v.y, v.z, {r.inten, 0, 0, 0},
                    tex ? f32(entry[1]) : 0.0f, tex ? f32(entry[2]) : 0.0f};
    // A packed word is colour bytes stored in a float's bits, meaningless as a number, so it is
    // split into channels that replace the intensity set above.
    if (row.attr != Attr::kIntensity) Unpack(r.inten, row.attr == Attr::kPackedHalved, out.c);
  };
  return cnk::clip::RunNearClip(row.rules, f, bidx, vbuf, p, count, mode, make);
}

}  // namespace

using V = QVS_EASY_VERTEX;
int qvCnkEasyPolygonClipStrip(int b, const V* v, const s16* p, u32 n, u32 m) { return Run(kPolygon, b, v, p, n, m); }
int qvCnkEasyPolygonClipStripD8(int b, const V* v, const s16* p, u32 n, u32 m) { return Run(kPolygonD8, b, v, p, n, m); }
int qvCnkEasyTextureClipStrip(int b, const V* v, const s16* p, u32 n, u32 m) { return Run(kTexture, b, v, p, n, m); }
int qvCnkEasyTextureClipStripIS(int b, const V* v, const s16* p, u32 n, u32 m) { return Run(kTextureIS, b, v, p, n, m); }
int qvCnkEasyTextureClipStripD8(int b, const V* v, const s16* p, u32 n, u32 m) { return Run(kTextureD8, b, v, p, n, m); }

f32* qvCnkEasyPolygonClip2(s16* plist, V* vbuf, u32 j) {
  const QVS_VU0_VEC& l = _qv_easy_lcolor_vec;
  _qv_easy_color128 = {255.0f * l.x, 255.0f * l.y, 255.0f * l.z, 128.0f * l.w};
  // The x lane keeps its earlier value, as neither untextured writer reads the specular scale.
  _qv_easy_spec256.y = 255.0f;
  _qv_easy_spec256.z = _qv_fog_fa_;
  _qv_easy_spec256.w = _qv_fog_fb_;
  qvCnkSetEasyVu0LightColorSpec(&_qv_easy_color128, &_qv_easy_spec256);
  const u32 flag = _qv_easy_strip_flag;
  cnk::clip::RunNearClipEntry(plist, vbuf, j, 1, flag, (flag & 0x10) ? qvCnkEasyPolygonClipStrip
                                                                      : qvCnkEasyPolygonClipStripD8);
  return nullptr;
}

f32* qvCnkEasyTextureClip2(s16* plist, V* vbuf, u32 j, f32 div) {
  const QVS_VU0_VEC& l = _qv_easy_lcolor_vec;
  _qv_easy_uvd_vec.z = div;
  // Textured colours use 128 as full scale because the GS texture modulation treats 128 as 1.0.
  _qv_easy_color128 = {128.0f * l.x, 128.0f * l.y, 128.0f * l.z, 128.0f * l.w};
  _qv_easy_uva_vec.z = _qv_screen_.dist;
  _qv_easy_spec256 = {255.0f * _qv_easy_lspec_vec.x, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
  qvCnkSetEasyVu0LightColorSpecDistDiv(&_qv_easy_color128, &_qv_easy_spec256, &_qv_easy_uva_vec, &_qv_easy_uvd_vec);
  const u32 flag = _qv_easy_strip_flag;
  // Flag 0x10 is tested first, so 0x08 matters only for lit strips: 0x18 picks the ignore-specular
  // routine, while 0x08 alone picks packed colours.
  const auto routine = !(flag & 0x10) ? qvCnkEasyTextureClipStripD8
                       : (flag & 0x08) ? qvCnkEasyTextureClipStripIS
                                       : qvCnkEasyTextureClipStrip;
  cnk::clip::RunNearClipEntry(plist, vbuf, j, 3, flag, routine);
  return nullptr;
}
