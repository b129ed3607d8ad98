// The 21 SimpleMulti clip routines, one row each over the clip-routine skeleton: the near cut in
// view space (ClipStrip, Clip2 strips: runs with the ADC drop test, triangles wholly behind
// dropped, cut triangles drawn as strips), the guard-square cut (XYClipSub) and the near then
// guard-square cut in screen space (XYZClipSub, fans), for the Texture, TextureEnv, PolygonEnv
// and Polygon data variants with specular or vertex alpha. No routine tests the winding.
#include "qvCnkSimpleMultiClip.h"

namespace simplemulti {
namespace {

using cnk::clip::ClipRecord;
using cnk::clip::ClipRules;
using cnk::clip::NearCut;
using cnk::clip::Path;
using cnk::clip::XyPass;

// The set starts value-initialised and the switch has no default, so a new ClipKind without its
// own case would leave the path fields at their defaults.
ClipRules Rules(const ClipRow& row) {
  ClipRules r{};
  switch (row.kind) {
    case ClipKind::kNear:
      // The guard square plays no part in this kind, which is why the ClipStrip entry points can
      // pass a null plane.
      r.on_near = Path::kClip, r.on_guard = Path::kIgnore, r.near_pass = false;
      r.near_cut = NearCut::kView;
      r.near_direct = true;
      r.drop_behind = true;
      r.adc = true;
      // Pairs with the multiplier of 1 in MakeRecord: records of this kind hold texture
      // coordinates not scaled by ooz, so the two must change together.
      r.tex_raw = true;
      r.no_context = row.data == ClipData::kPolygon;
      break;
    // The flag is all that separates the two guard kinds: true puts the near cut ahead of the
    // guard-square cut.
    case ClipKind::kXY: cnk::clip::SetGuardPaths(r, false); break;
    case ClipKind::kXYZ: cnk::clip::SetGuardPaths(r, true); break;
  }
  r.xy = XyPass::kCut;
  r.clamp_runs = true;
  r.poly_alpha = row.spec_alpha;
  // The writers go in the order strip, fan for untextured data, then strip, fan for textured. All
  // four share one signature, so a swap still compiles but gives packets the wrong GIF tag.
  cnk::clip::SetDataShape(r, row.data,
                          {qvCnkSimpleMultiPolygonWriteGifTagEx, qvCnkSimpleMultiPolygonWriteGifTagFanEx,
                           qvCnkSimpleMultiTextureWriteGifTagEx, qvCnkSimpleMultiTextureWriteGifTagFanEx});
  return r;
}

// fog.z and fog.w are the pair the strip members hand to MakeFrame, and fog.y is the upper limit
// they clamp colours to. The last argument is true for Texture alone, not for TextureEnv.
cnk::clip::ClipFrame Frame(const ClipRow& row) {
  const QVS_CNK_SIMPLEMULTI_VU0& e = _qv_simplemulti_vu0_;
  cnk::clip::ClipFrame f = cnk::clip::FrameOf(e, e.fog.z, e.fog.w, e.fog.y, row.data == ClipData::kTexture);
  // The vertex reader stores scale.w in each vertex's spec, so this product matches the alpha
  // MakeRecord computes for a spec_alpha row. The field of the same name in Rules is the switch;
  // this is the value.
  f.poly_alpha = e.scale.w * e.diffuse.w;
  return f;
}

// Clip record of one strip vertex: screen quadword, view position, colour by the diffuse and
// ambient state vectors (clamped at emission), and texture coordinates, times ooz for the
// screen-space cuts, as they are for the view-space cut.
struct MakeRecord {
  const ClipRow& row;
  const QVS_CNK_SIMPLEMULTI_VU0& e;

  void operator()(const QVS_CNK_MULTI_VBUF& v, const s16* entry, ClipRecord& r) const {
    r.pos = {v.sx, v.sy, v.ooz, v.spec};
    // v.z is not raw view z: the reader stores P.z times cliplim.z, which the set-up makes -1, so
    // a point at view z -4 arrives with depth 4.
    r.second = {v.x, v.y, v.z, v.dummy0};
    // Texture coordinates vary linearly along an edge in view space, but on screen only their
    // product with 1/depth does. With proj.z at 1, a vertex at depth 4 has ooz 0.25, so a u of 0.5
    // is recorded as 0.125 for a screen-space cut and as 0.5 for the near cut.
    const f32 m = row.kind == ClipKind::kNear ? 1.0f : v.ooz;
    // Both possible sources go in, the strip entry and the normal, and row.data picks. The reader
    // has already negated ny.
    r.tex = cnk::clip::DataTexture(row.data, entry, v.nx, v.ny, e, m);
    const QVS_VU0_VEC& d = e.diffuse;
    const QVS_VU0_VEC& a = e.ambient;
    // Left unclamped so that a cut interpolates true values: between reds of 300 and 100 the
    // midpoint is 200, whereas clamping to 255 first would give 177.5. Alpha gets no ambient term.
    r.col = {v.r * d.x + a.x, v.g * d.y + a.y, v.b * d.z + a.z, (row.spec_alpha ? v.spec : v.a) * d.w};
  }
};

}  // namespace

// Rules and frame are rebuilt on each call from the current global state, so the vertex reader and
// the colour and fog set-up must have run before.
int ClipSub(const ClipRow& row, int bidx, QVS_CNK_MULTI_VBUF* vbuf, s16* p, int count, int flags,
            const QVS_CNK_CLIP_PLANE* plane) {
  const QVS_CNK_SIMPLEMULTI_VU0& e = _qv_simplemulti_vu0_;
  return cnk::clip::RunClipRoutine(Rules(row), Frame(row), bidx, vbuf, p, u32(count), u32(flags), plane, 0.0f,
                                   MakeRecord{row, e});
}

}  // namespace simplemulti

namespace {

using simplemulti::ClipData;
using simplemulti::ClipKind;
using simplemulti::ClipRow;

// The third field picks the alpha source: specular when true, the vertex's own alpha in the IS
// twin.
constexpr ClipRow kTextureClipStrip{ClipKind::kNear, ClipData::kTexture, true};
constexpr ClipRow kTextureClipStripIS{ClipKind::kNear, ClipData::kTexture, false};
constexpr ClipRow kTextureEnvClipStrip{ClipKind::kNear, ClipData::kTextureEnv, true};
constexpr ClipRow kTextureEnvClipStripIS{ClipKind::kNear, ClipData::kTextureEnv, false};
constexpr ClipRow kPolygonEnvClipStrip{ClipKind::kNear, ClipData::kPolygonEnv, true};
constexpr ClipRow kPolygonEnvClipStripIS{ClipKind::kNear, ClipData::kPolygonEnv, false};
// Untextured data has no IS twin, as it takes vertex alpha in either case, like the untextured
// strip members.
constexpr ClipRow kPolygonClipStrip{ClipKind::kNear, ClipData::kPolygon, false};
constexpr ClipRow kTextureXYClipSub{ClipKind::kXY, ClipData::kTexture, true};
constexpr ClipRow kTextureXYClipSubIS{ClipKind::kXY, ClipData::kTexture, false};
constexpr ClipRow kTextureEnvXYClipSub{ClipKind::kXY, ClipData::kTextureEnv, true};
constexpr ClipRow kTextureEnvXYClipSubIS{ClipKind::kXY, ClipData::kTextureEnv, false};
constexpr ClipRow kPolygonEnvXYClipSub{ClipKind::kXY, ClipData::kPolygonEnv, true};
constexpr ClipRow kPolygonEnvXYClipSubIS{ClipKind::kXY, ClipData::kPolygonEnv, false};
constexpr ClipRow kPolygonXYClipSub{ClipKind::kXY, ClipData::kPolygon, false};
// Same seven data and alpha pairs as the two groups above, so a new data variant needs rows in all
// three.
constexpr ClipRow kTextureXYZClipSub{ClipKind::kXYZ, ClipData::kTexture, true};
constexpr ClipRow kTextureXYZClipSubIS{ClipKind::kXYZ, ClipData::kTexture, false};
constexpr ClipRow kTextureEnvXYZClipSub{ClipKind::kXYZ, ClipData::kTextureEnv, true};
constexpr ClipRow kTextureEnvXYZClipSubIS{ClipKind::kXYZ, ClipData::kTextureEnv, false};
constexpr ClipRow kPolygonEnvXYZClipSub{ClipKind::kXYZ, ClipData::kPolygonEnv, true};
constexpr ClipRow kPolygonEnvXYZClipSubIS{ClipKind::kXYZ, ClipData::kPolygonEnv, false};
constexpr ClipRow kPolygonXYZClipSub{ClipKind::kXYZ, ClipData::kPolygon, false};

}  // namespace

using V = QVS_CNK_MULTI_VBUF;
using P = QVS_CNK_CLIP_PLANE;
using simplemulti::ClipSub;
int qvCnkSimpleMultiTextureClipStrip(int b, V* v, s16* p, int n, int f) { return ClipSub(kTextureClipStrip, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiTextureClipStripIS(int b, V* v, s16* p, int n, int f) { return ClipSub(kTextureClipStripIS, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiTextureEnvClipStrip(int b, V* v, s16* p, int n, int f) { return ClipSub(kTextureEnvClipStrip, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiTextureEnvClipStripIS(int b, V* v, s16* p, int n, int f) { return ClipSub(kTextureEnvClipStripIS, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiPolygonEnvClipStrip(int b, V* v, s16* p, int n, int f) { return ClipSub(kPolygonEnvClipStrip, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiPolygonEnvClipStripIS(int b, V* v, s16* p, int n, int f) { return ClipSub(kPolygonEnvClipStripIS, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiPolygonClipStrip(int b, V* v, s16* p, int n, int f) { return ClipSub(kPolygonClipStrip, b, v, p, n, f, nullptr); }
int qvCnkSimpleMultiTextureXYClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureXYClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureXYClipSubIS(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureXYClipSubIS, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureEnvXYClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureEnvXYClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureEnvXYClipSubIS(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureEnvXYClipSubIS, b, v, p, n, f, pl); }
int qvCnkSimpleMultiPolygonEnvXYClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kPolygonEnvXYClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiPolygonEnvXYClipSubIS(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kPolygonEnvXYClipSubIS, b, v, p, n, f, pl); }
int qvCnkSimpleMultiPolygonXYClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kPolygonXYClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureXYZClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureXYZClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureXYZClipSubIS(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureXYZClipSubIS, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureEnvXYZClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureEnvXYZClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiTextureEnvXYZClipSubIS(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kTextureEnvXYZClipSubIS, b, v, p, n, f, pl); }
int qvCnkSimpleMultiPolygonEnvXYZClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kPolygonEnvXYZClipSub, b, v, p, n, f, pl); }
int qvCnkSimpleMultiPolygonEnvXYZClipSubIS(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kPolygonEnvXYZClipSubIS, b, v, p, n, f, pl); }
int qvCnkSimpleMultiPolygonXYZClipSub(int b, V* v, s16* p, int n, int f, const P* pl) { return ClipSub(kPolygonXYZClipSub, b, v, p, n, f, pl); }
