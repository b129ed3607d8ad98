// What the Easy and EasyMulti clip routines share: the vertex colour rules (near cut and
// guard-band cut alike), each over a vertex's four colour attributes as the cuts interpolate
// them; the unpacking of an Easy packed-colour record into those attributes; and the guard-band
// (XY and XYZ) routines' rows over the clip-routine skeleton and their strip loop.
#pragma once
#include "qvCnkClipKit.h"
#include "qvCnkNearClip.h"

namespace easyclip {

// Easy, from the intensity I in c[0] and the colour vector in GS units: R, G, B the colour x
// min(I, 1) raised to 0, A the colour's alpha.
void LitPolygon(const f32 c[4], u32 rgba[4]);
// Easy textured: R, G, B the colour x clamp(I, 0, 1); A the specular scale x clamp(I - 1, 0, 1).
void LitTexture(const f32 c[4], u32 rgba[4]);
// Easy textured, ignoring the specular excess: A the colour's alpha.
void LitTextureIS(const f32 c[4], u32 rgba[4]);
// Packed-colour records: the four channels as they are.
void Channels(const f32 c[4], u32 rgba[4]);
// EasyMulti: R, G, B clamp(light sum x colour scale + colour offset, 0, 255), A clamp(a x the
// scale's alpha, 0, 255) or 0.
void MultiColourAlpha(const f32 c[4], u32 rgba[4]);
void MultiColourNoAlpha(const f32 c[4], u32 rgba[4]);

// What an Easy record's colour attributes are: its intensity, or its packed colour, or the
// packed colour with every channel halved (textured under MODULATE).
enum class Attr : u8 { kIntensity, kPacked, kPackedHalved };

// A packed ARGB word (the record's intensity field bit for bit) as (R, G, B, A >> 1), with every
// channel shifted right by one when `halved` (textured under MODULATE).
inline void Unpack(f32 word, bool halved, f32 c[4]) {
  const u32 v = cnk::Bits(word);
  const u32 s = halved ? 1 : 0;
  c[0] = f32(((v >> 16) & 0xFF) >> s);
  c[1] = f32(((v >> 8) & 0xFF) >> s);
  c[2] = f32((v & 0xFF) >> s);
  c[3] = f32((v >> 24) >> 1);
}

// A guard-band routine: XY (cut to the four sides) or XYZ (the near plane first, judged by
// |ooz - h| > h), textured or not, and its colour rule.
struct GuardRow {
  bool xyz;
  bool textured;
  cnk::clip::ColourRule colour;
};

// A family's part of every guard-band routine: its tag writers (untextured, textured) and whether
// its near crossings take the view group by depth (Easy) or every group by ooz (EasyMulti).
struct GuardFamily {
  u128* (*strip_tag[2])(u128* p, int n, int fge);
  u128* (*fan_tag[2])(u128* p, int n, int fge);
  bool near_by_depth;
};

// The skeleton's rules for a row: runs of inside triangles, every other triangle cut and drawn
// as a fan (empty fans kept), no back-face test and no drawing-kick suppression.
inline cnk::clip::ClipRules GuardRules(const GuardRow& row, const GuardFamily& fam) {
  using cnk::clip::Path;
  cnk::clip::ClipRules r{};
  r.on_near = row.xyz ? Path::kClip : Path::kIgnore;
  r.on_guard = Path::kClip;
  r.near_pass = row.xyz;
  r.xy = cnk::clip::XyPass::kCut;
  r.vertex_qwords = row.textured ? 3 : 2;
  r.entry_words = row.textured ? 3 : 1;
  r.strip_tag = fam.strip_tag[row.textured];
  r.fan_tag = fam.fan_tag[row.textured];
  r.near_by_depth = fam.near_by_depth;
  r.colour = row.colour;
  return r;
}

// The state the guard-band routines read: GS offset and depth mapping, guard half-width G, the
// half value h, projection centre and near depth, fog line, Q scale and UV divisor.
struct GuardState {
  const QVS_VU0_VEC& offset;  // (2048, 2048, zbias)
  f32 zmult, guard, half, cx, cy, near, fa, fb, qs, div;
};
inline cnk::clip::ClipFrame GuardFrame(const GuardState& s) {
  cnk::clip::ClipFrame f{};
  f.guard = s.guard;
  f.half = s.half;
  f.near = s.near;
  f.flip = 1.0f;
  f.sx = f.sy = 1.0f;
  f.ox = s.offset.x;
  f.oy = s.offset.y;
  f.sz = s.zmult;
  f.oz = s.offset.z;
  f.fa = s.fa;
  f.fb = s.fb;
  f.dist = s.qs;
  f.st_scale = s.div;
  f.colour_max = 255.0f;
  f.cx = s.cx;
  f.cy = s.cy;
  return f;
}

// A record's texture group: the strip entry's u, v times ooz (zero for untextured entries).
inline cnk::V4 TextureGroup(const s16* entry, bool textured, f32 ooz) {
  if (!textured) return {};
  return {f32(entry[1]) * ooz, f32(entry[2]) * ooz, 0.0f, 0.0f};
}

// A guard-band entry's strip loop: the chosen routine once per strip with the plane table.
template <class Rec, class Routine>
void DrawGuardStrips(s16* plist, const Rec* vbuf, u32 j, bool textured, u32 strip_flag, Routine routine) {
  cnk::clip::RunNearClipEntry(plist, vbuf, j, textured ? 3 : 1, strip_flag,
                              [routine](int b, const Rec* v, const s16* p, u32 n, u32 m) {
                                return routine(b, v, p, n, m, _qv_cnk_clip_plane_);
                              });
}

}  // namespace easyclip

// Defines the guard-band routine `name` over vertex records `Rec` as the row `row` of the file's
// `Run`: the routine binding both families' routine tables are made of.
#define QV_CNK_GUARD_ROUTINE(name, Rec, row)                                                          \
  int name(int b, const Rec* v, const s16* p, u32 n, u32 m, const QVS_CNK_CLIP_PLANE* pl) {            \
    return Run(row, b, v, p, n, m, pl);                                                                \
  }
