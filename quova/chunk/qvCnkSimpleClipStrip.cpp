// The 32 Simple clipping strip functions (modes XYClip, NearXYClip, XYZClip and Clip2 of every
// group), one row each: the group's work vectors, the routine (and its IS form under strip flag
// 0x02 or 0x08) each strip is handed to, and whether the member returns SQ.
#include "qvCnkSimpleClip.h"
#include "quova/qvContext.h"
#include "quova/qvView.h"

namespace {

// Draws the strips of one chunk through a clip routine chosen from a table row. Each public
// function at the end binds one constant row and hands it to DrawClipStrips, which loads the
// shared state vectors, picks the routine, walks the strips and waits for the display list. The
// group bits combine, and they decide both what the vectors hold and how large a strip entry is.
// The light colour, the specular vector and the strip flag are globals read here but not written,
// so they must be set before the call.
enum Group : u8 { kTex = 4, kEnv = 2, kD8 = 1 };

// A row's group must agree with its routines, because it sets the entry size used to step through
// the strips and the vectors loaded for them. In the table below, the IS routine is present for
// rows with kTex or kEnv but no kD8, and returns_sq is true for rows with kD8 together with kTex
// or kEnv.
struct ClipStripRow {
  u8 group;
  QV_CNK_SIMPLE_CLIP_SUB plain;
  QV_CNK_SIMPLE_CLIP_SUB is;  // null: the group has no IS routine
  bool returns_sq;
};

// Loads the light-colour, specular, UV-ambient and UV-scale state vectors for one strip chunk.
void LoadClipState(u8 group, f32 amb, f32 div) {
  const bool tex = group & kTex, env = group & kEnv, d8 = group & kD8;
  // A kEnv polygon does not count as untextured, although its strip entries hold an index and no
  // texture coordinates.
  const bool untextured = !tex && !env;
  // Both offsets start at one half, and the scroll is added without wrapping: a u scroll of 0.25
  // gives 0.75.
  f32 uf = 0.5f, vf = 0.5f;
  if (_qv_control_3d_flag_ & QV_CTL_ENVMAP_SCROLL) {
    uf += _qv_uv_scroll_u_;
    vf += _qv_uv_scroll_v_;
  }
  // Here x and y keep their earlier values. This branch loads amb for kD8 as well, while the other
  // one puts 0 in its place.
  if (untextured) {
    _qv_simple_uva_vec.z = _qv_screen_.dist;
    _qv_simple_uva_vec.w = amb;
  } else {
    _qv_simple_uva_vec = {uf, vf, _qv_screen_.dist, d8 ? 0.0f : amb};
  }
  const QVS_VU0_VEC* uvd = &_qv_simple_uvd_vec_default;
  // The caller's div matters just for kTex without kEnv. With both bits set neither branch runs
  // and the default vector is passed on, so div has no effect there.
  if (tex && !env) {
    _qv_simple_uvd_vec = {0.5f, 0.5f, div, 0.5f};
    uvd = &_qv_simple_uvd_vec;
  } else if (env && !tex) {
    _qv_simple_uvd_vec.x = _qv_simple_uvd_vec_default.x;
    _qv_simple_uvd_vec.y = _qv_simple_uvd_vec_default.y;
    _qv_simple_uvd_vec.w = _qv_simple_uvd_vec_default.w;
    uvd = &_qv_simple_uvd_vec;
  }
  const QVS_VU0_VEC& lc = _qv_simple_lcolor_vec;
  // The GS treats 128 as one when it multiplies a texel by the vertex colour, while an untextured
  // colour is used directly up to 255. A red of 0.5 becomes 64 or 127.5. Alpha takes 128 as one in
  // both cases.
  const f32 s = untextured ? 255.0f : 128.0f;
  _qv_simple_color128 = {s * lc.x, s * lc.y, s * lc.z, 128.0f * lc.w};
  // The fog coefficients travel in z and w of the specular vector, so a fog change must come
  // before the chunk is drawn to take effect.
  _qv_simple_spec256 = {255.0f * _qv_simple_lspec_vec.x, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
  qvCnkSetSimpleVu0LightColorSpec(&_qv_simple_color128, &_qv_simple_spec256);
  qvCnkSetSimpleVu0UVAmbient(&_qv_simple_uva_vec, uvd);
}

// Hands every strip of the chunk to the row's routine, threading the scratchpad half.
f32* DrawClipStrips(const ClipStripRow& row, s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div) {
  // The vectors must be in place before the first strip; they are loaded once and serve the whole
  // chunk.
  LoadClipState(row.group, amb, div);
  // Inverted culling flips the sign handed to the routine with each strip, which also carries the
  // strip's own winding: two negatives give 1.
  const f32 fwork0 = (_qv_control_3d_flag_ & QV_CTL_INVERT_CULL) ? -1.0f : 1.0f;
  // The mask 0x0A joins flags 0x02 and 0x08. A row without an IS routine keeps its plain one
  // whatever the flags say.
  const QV_CNK_SIMPLE_CLIP_SUB drawfunc = (row.is != nullptr && (_qv_simple_strip_flag & 0x0A)) ? row.is : row.plain;
  // Flag 0x08 acts twice: it asks for the IS routine above and selects the translucent list here,
  // the latter for rows without an IS routine too.
  const u32 trans = (_qv_simple_strip_flag & 0x08) ? 1 : 0;
  const u32 fog = qvIsFogEnable() ? 2 : 0;
  // Entries are three words (index, u, v) whenever kTex is set, even with kEnv, where div goes
  // unused. A wrong size would make the cursor lose its place from the first strip on.
  cnk::StripCursor cur(plist, _qv_cnk_strip_end_, j, (row.group & kTex) ? 3 : 1,
                       cnk::VbufEntries(sizeof(QVS_CNK_VBUF)));
  // Each routine returns the scratchpad half that the next call fills. The value has to pass from
  // strip to strip, and a skipped strip leaves it unchanged.
  int bidx = 0;
  cnk::Strip s;
  while (cur.Next(s)) {
    if (!s.drawable) continue;
    // The vertex count shares its word with the user-halfword bits from bit 14 up: five vertices
    // with one user halfword make 0x4005. Fog (2) and translucency (1) likewise join in one word,
    // so both together give 3.
    bidx = drawfunc(bidx, vbuf, const_cast<s16*>(s.entries), int(s.n | cur.uoff_bit()), int(fog | trans),
                    _qv_cnk_clip_plane_, fwork0 * s.sign);
  }
  // Waits on the same list the strips were sent to, and does so even when no strip was drawable.
  qvWaitDisplayList(trans);
  // The routines are not given SQ, so it comes back unadvanced. The other rows return null, which
  // a caller must not use as a write position.
  return row.returns_sq ? SQ : nullptr;
}

// The Clip2 mode of every group maps to the NearClip routines. These four rows have no IS routine,
// so strip flag 0x02 changes nothing for them.
constexpr ClipStripRow kPolygonXYClip{0, qvCnkSimplePolygonXYClipSub, nullptr, false};
constexpr ClipStripRow kPolygonNearXYClip{0, qvCnkSimplePolygonNearXYClipSub, nullptr, false};
constexpr ClipStripRow kPolygonXYZClip{0, qvCnkSimplePolygonXYZClipSub, nullptr, false};
constexpr ClipStripRow kPolygonClip2{0, qvCnkSimplePolygonNearClipSub, nullptr, false};
// With kD8 alone the group is still untextured: colours scale by 255, amb is loaded, and null is
// returned, unlike the other kD8 rows.
constexpr ClipStripRow kPolygonD8XYClip{kD8, qvCnkSimplePolygonXYClipSubD8, nullptr, false};
constexpr ClipStripRow kPolygonD8NearXYClip{kD8, qvCnkSimplePolygonNearXYClipSubD8, nullptr, false};
constexpr ClipStripRow kPolygonD8XYZClip{kD8, qvCnkSimplePolygonXYZClipSubD8, nullptr, false};
constexpr ClipStripRow kPolygonD8Clip2{kD8, qvCnkSimplePolygonNearClipSubD8, nullptr, false};
constexpr ClipStripRow kPolygonEnvXYClip{kEnv, qvCnkSimplePolygonEnvXYClipSub, qvCnkSimplePolygonEnvXYClipSubIS, false};
constexpr ClipStripRow kPolygonEnvNearXYClip{kEnv, qvCnkSimplePolygonEnvNearXYClipSub, qvCnkSimplePolygonEnvNearXYClipSubIS, false};
constexpr ClipStripRow kPolygonEnvXYZClip{kEnv, qvCnkSimplePolygonEnvXYZClipSub, qvCnkSimplePolygonEnvXYZClipSubIS, false};
constexpr ClipStripRow kPolygonEnvClip2{kEnv, qvCnkSimplePolygonEnvNearClipSub, qvCnkSimplePolygonEnvNearClipSubIS, false};
// The kD8 bit drops the IS routine, so flag 0x08 still moves these strips to the translucent list
// but does not change the routine.
constexpr ClipStripRow kPolygonD8EnvXYClip{kEnv | kD8, qvCnkSimplePolygonEnvXYClipSubD8, nullptr, true};
constexpr ClipStripRow kPolygonD8EnvNearXYClip{kEnv | kD8, qvCnkSimplePolygonEnvNearXYClipSubD8, nullptr, true};
constexpr ClipStripRow kPolygonD8EnvXYZClip{kEnv | kD8, qvCnkSimplePolygonEnvXYZClipSubD8, nullptr, true};
constexpr ClipStripRow kPolygonD8EnvClip2{kEnv | kD8, qvCnkSimplePolygonEnvNearClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureXYClip{kTex, qvCnkSimpleTextureXYClipSub, qvCnkSimpleTextureXYClipSubIS, false};
constexpr ClipStripRow kTextureNearXYClip{kTex, qvCnkSimpleTextureNearXYClipSub, qvCnkSimpleTextureNearXYClipSubIS, false};
constexpr ClipStripRow kTextureXYZClip{kTex, qvCnkSimpleTextureXYZClipSub, qvCnkSimpleTextureXYZClipSubIS, false};
constexpr ClipStripRow kTextureClip2{kTex, qvCnkSimpleTextureNearClipSub, qvCnkSimpleTextureNearClipSubIS, false};
constexpr ClipStripRow kTextureD8XYClip{kTex | kD8, qvCnkSimpleTextureXYClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureD8NearXYClip{kTex | kD8, qvCnkSimpleTextureNearXYClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureD8XYZClip{kTex | kD8, qvCnkSimpleTextureXYZClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureD8Clip2{kTex | kD8, qvCnkSimpleTextureNearClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureEnvXYClip{kTex | kEnv, qvCnkSimpleTextureEnvXYClipSub, qvCnkSimpleTextureEnvXYClipSubIS, false};
constexpr ClipStripRow kTextureEnvNearXYClip{kTex | kEnv, qvCnkSimpleTextureEnvNearXYClipSub, qvCnkSimpleTextureEnvNearXYClipSubIS, false};
constexpr ClipStripRow kTextureEnvXYZClip{kTex | kEnv, qvCnkSimpleTextureEnvXYZClipSub, qvCnkSimpleTextureEnvXYZClipSubIS, false};
constexpr ClipStripRow kTextureEnvClip2{kTex | kEnv, qvCnkSimpleTextureEnvNearClipSub, qvCnkSimpleTextureEnvNearClipSubIS, false};
constexpr ClipStripRow kTextureD8EnvXYClip{kTex | kEnv | kD8, qvCnkSimpleTextureEnvXYClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureD8EnvNearXYClip{kTex | kEnv | kD8, qvCnkSimpleTextureEnvNearXYClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureD8EnvXYZClip{kTex | kEnv | kD8, qvCnkSimpleTextureEnvXYZClipSubD8, nullptr, true};
constexpr ClipStripRow kTextureD8EnvClip2{kTex | kEnv | kD8, qvCnkSimpleTextureEnvNearClipSubD8, nullptr, true};

}  // namespace

// The div of 0 is a filler, as LoadClipState does not read it for a group without kTex.
f32* qvCnkSimplePolygonXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonNearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonNearXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonXYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonXYZClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonClip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonClip2, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonD8XYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonD8XYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonD8NearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonD8NearXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonD8XYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonD8XYZClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonD8Clip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonD8Clip2, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonEnvXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonEnvXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonEnvNearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonEnvNearXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonEnvXYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonEnvXYZClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimplePolygonEnvClip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kPolygonEnvClip2, p, v, j, SQ, amb, 0.0f); }
// There is no amb parameter, because LoadClipState stores 0 for kD8 combined with kEnv or kTex.
f32* qvCnkSimplePolygonD8EnvXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kPolygonD8EnvXYClip, p, v, j, SQ, 0.0f, 0.0f); }
f32* qvCnkSimplePolygonD8EnvNearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kPolygonD8EnvNearXYClip, p, v, j, SQ, 0.0f, 0.0f); }
f32* qvCnkSimplePolygonD8EnvXYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kPolygonD8EnvXYZClip, p, v, j, SQ, 0.0f, 0.0f); }
f32* qvCnkSimplePolygonD8EnvClip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kPolygonD8EnvClip2, p, v, j, SQ, 0.0f, 0.0f); }
// These four and their kD8 counterparts below are the entry points whose div reaches the state
// vectors.
f32* qvCnkSimpleTextureXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return DrawClipStrips(kTextureXYClip, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureNearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return DrawClipStrips(kTextureNearXYClip, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureXYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return DrawClipStrips(kTextureXYZClip, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureClip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return DrawClipStrips(kTextureClip2, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureD8XYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return DrawClipStrips(kTextureD8XYClip, p, v, j, SQ, 0.0f, div); }
f32* qvCnkSimpleTextureD8NearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return DrawClipStrips(kTextureD8NearXYClip, p, v, j, SQ, 0.0f, div); }
f32* qvCnkSimpleTextureD8XYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return DrawClipStrips(kTextureD8XYZClip, p, v, j, SQ, 0.0f, div); }
f32* qvCnkSimpleTextureD8Clip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return DrawClipStrips(kTextureD8Clip2, p, v, j, SQ, 0.0f, div); }
// The strips hold texture coordinates, but this group takes the default UV scale, so no div is
// asked for.
f32* qvCnkSimpleTextureEnvXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kTextureEnvXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimpleTextureEnvNearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kTextureEnvNearXYClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimpleTextureEnvXYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kTextureEnvXYZClip, p, v, j, SQ, amb, 0.0f); }
f32* qvCnkSimpleTextureEnvClip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return DrawClipStrips(kTextureEnvClip2, p, v, j, SQ, amb, 0.0f); }
// Neither amb nor div is taken: kD8 forces the first to 0, and kEnv with kTex leaves the second
// unread.
f32* qvCnkSimpleTextureD8EnvXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kTextureD8EnvXYClip, p, v, j, SQ, 0.0f, 0.0f); }
f32* qvCnkSimpleTextureD8EnvNearXYClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kTextureD8EnvNearXYClip, p, v, j, SQ, 0.0f, 0.0f); }
f32* qvCnkSimpleTextureD8EnvXYZClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kTextureD8EnvXYZClip, p, v, j, SQ, 0.0f, 0.0f); }
f32* qvCnkSimpleTextureD8EnvClip2(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return DrawClipStrips(kTextureD8EnvClip2, p, v, j, SQ, 0.0f, 0.0f); }
