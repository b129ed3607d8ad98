// The 44 Simple clip routines, one row each over the clip-routine skeleton: the near cut
// (NearClipSub, Clip2 strips), the near drop with guard-square cut (NearXYClipSub), the
// guard-square cut (XYClipSub) and the near cut then guard-square cut (XYZClipSub), for the
// Texture, TextureEnv, PolygonEnv and Polygon data variants in their plain, IS and D8 colours.
#include "qvCnkSimpleClip.h"

namespace simple {
namespace {

using cnk::clip::ClipRecord;
using cnk::clip::ClipRules;
using cnk::clip::Path;
using cnk::clip::XyPass;

// Turns a row into the rule set the skeleton runs by: the switch decides what happens at the near
// plane and the guard square, the two steps after it add the guard-square pass and the data
// layout. Starting from a value-initialised ClipRules means a field that no step writes keeps its
// default instead of stack garbage.
ClipRules Rules(const ClipRow& row) {
  ClipRules r{};
  switch (row.kind) {
    // The two guard kinds share one helper and differ here just in its flag: false for the
    // guard-square cut alone, true when the near cut runs ahead of it.
    case ClipKind::kXY: cnk::clip::SetGuardPaths(r, false); break;
    case ClipKind::kXYZ: cnk::clip::SetGuardPaths(r, true); break;
    // Crossing the near plane leads to a cut and crossing the guard square to a drop, with the
    // near pass switched on. The kNearXY case is the exact mirror of these three settings, so
    // change the two lines together.
    case ClipKind::kNear: r.on_near = Path::kClip, r.on_guard = Path::kDrop, r.near_pass = true; break;
    case ClipKind::kNearXY: r.on_near = Path::kDrop, r.on_guard = Path::kClip, r.near_pass = false; break;
  }
  // Depends on the kind alone and is assigned after the switch, so it overrides anything a case
  // may have put in r.xy. A kNear row rejects against the guard square; the other three kinds cut
  // against it.
  r.xy = row.kind == ClipKind::kNear ? XyPass::kReject : XyPass::kCut;
  // The tag writers are matched by position: the polygon pair first, then the texture pair, with
  // the Fan form second in each pair. Both pairs are handed over for every row, and row.data goes
  // along to tell the data variants apart.
  cnk::clip::SetDataShape(r, row.data,
                          {qvCnkSimplePolygonWriteGifTagEx, qvCnkSimplePolygonWriteGifTagFanEx,
                           qvCnkSimpleTextureWriteGifTagEx, qvCnkSimpleTextureWriteGifTagFanEx});
  return r;
}

// Collects the per-draw constants from the shared _qv_simple_vu0_ block. They are read afresh on
// each call, so that block has to be filled in before a clip routine runs, and a later change to
// it shows up with the next strip.
cnk::clip::ClipFrame Frame(const ClipRow& row) {
  const QVS_CNK_SIMPLE_VU0& e = _qv_simple_vu0_;
  // The spec components go in the order z, w, y, not in their storage order. The last argument is
  // true for kTexture alone: kTextureEnv counts as false here, together with both polygon
  // variants.
  return cnk::clip::FrameOf(e, e.spec.z, e.spec.w, e.spec.y, row.data == ClipData::kTexture);
}

// Clip record of one strip vertex: position, second quadword, colour and texture coordinates
// times ooz by the row's variants.
struct MakeRecord {
  // Both members are references, so a MakeRecord must not outlive the row it was built from.
  // ClipSub meets this by creating it as a temporary inside the call that uses it.
  const ClipRow& row;
  const QVS_CNK_SIMPLE_VU0& e;

  // Callback that fills one ClipRecord from one vertex and its strip entry. Position, second
  // quadword and texture are set the same way for every row; the colour then takes one of two
  // routes, unpacked from bits for kD8 or lit from lcolor for the rest. It keeps no state between
  // vertices, so the result does not depend on the order of calls.
  void operator()(const QVS_CNK_VBUF& v, const s16* entry, ClipRecord& r) const {
    // The third component is ooz, not z; v.z travels in the second quadword instead. The fourth
    // holds inten, which in a kD8 row is the bit pattern of a packed colour and has no meaning as
    // a number.
    r.pos = {v.x, v.y, v.ooz, v.inten};
    r.second = {v.nx, v.ny, v.z, v.spec};
    // The strip entry and the vertex's nx and ny are both passed, and row.data tells DataTexture
    // which variant it is serving. ooz goes in as well because the stored coordinates are already
    // multiplied by it.
    r.tex = cnk::clip::DataTexture(row.data, entry, v.nx, v.ny, e, v.ooz);
    if (row.colour == ClipColour::kD8) {
      u32 c;
      // Copies the bits of inten unchanged. A numeric conversion from f32 to u32 would give a
      // different value, and reading through a cast pointer would break the aliasing rules.
      std::memcpy(&c, &v.inten, 4);
      // Kinds other than kPolygon halve the four channels, including kPolygonEnv. With c =
      // 0x80FF4020 a kPolygon row gets red 255, green 64, blue 32, alpha 128; the other rows get
      // 127, 32, 16, 64, the odd 255 rounding down.
      const u32 shift = row.data == ClipData::kPolygon ? 0 : 1;
      // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7 and alpha in the top byte. The
      // mask comes before the halving shift, so no bit of a neighbouring channel slips in; alpha
      // needs no mask because an unsigned shift fills with zeros.
      r.col = {f32(((c >> 16) & 0xFF) >> shift), f32(((c >> 8) & 0xFF) >> shift), f32((c & 0xFF) >> shift),
               f32((c >> 24) >> shift)};
      // Leaves before the lighting below: a packed colour takes no part in lcolor, the intensity
      // clamp or the specular alpha, and its alpha stays the one unpacked above.
      return;
    }
    // Adds the bias uva.w, raises the sum to at least offset.w, then caps it at 1. With a bias of
    // 0.1 and a floor of 0.2, an inten of -0.5 gives 0.2, 0.5 gives 0.6 and 1.3 gives 1. The cap
    // is applied last, so it wins even over a floor above 1.
    const f32 i = std::min(1.0f, std::max(e.offset.w, v.inten + e.uva.w));
    const QVS_VU0_VEC& l = e.lcolor;
    // The intensity scales red, green and blue; alpha is taken from lcolor.w unscaled.
    r.col = {l.x * i, l.y * i, l.z * i, l.w};
    // A negative lcolor component stays negative after scaling by a positive intensity, so the two
    // polygon variants raise such channels to 0. The two texture variants keep the negative value,
    // and alpha is left alone in both cases.
    if (row.data == ClipData::kPolygon || row.data == ClipData::kPolygonEnv) {
      r.col.x = std::max(r.col.x, 0.0f);
      r.col.y = std::max(r.col.y, 0.0f);
      r.col.z = std::max(r.col.z, 0.0f);
    }
    // Replaces the alpha written above, so it has to come after that assignment. Plain rows with
    // texture or environment data take it from the vertex's specular term: spec 0.5 with a scale
    // of 128 gives 64. kIS rows and the plain kPolygon row keep lcolor.w.
    if (row.colour == ClipColour::kPlain && row.data != ClipData::kPolygon) r.col.w = v.spec * e.spec.x;
  }
};

}  // namespace

// Common body of the public routines below. It derives the rules and frame from the row on each
// call, hands bidx, the buffers, the plane table and sign through untouched, and returns the
// skeleton's result as it is.
int ClipSub(const ClipRow& row, int bidx, QVS_CNK_VBUF* vbuf, s16* p, int count, int flags,
            const QVS_CNK_CLIP_PLANE* plane, f32 sign) {
  const QVS_CNK_SIMPLE_VU0& e = _qv_simple_vu0_;
  // The MakeRecord temporary lives until this full expression ends, which covers the callbacks
  // made during the run. The casts of count and flags to u32 keep their bit patterns, so flag bits
  // packed into either argument get through.
  return cnk::clip::RunClipRoutine(Rules(row), Frame(row), bidx, vbuf, p, u32(count), u32(flags), plane, sign,
                                   MakeRecord{row, e});
}

}  // namespace simple

namespace {

using simple::ClipColour;
using simple::ClipData;
using simple::ClipKind;
using simple::ClipRow;

// Near-cut rows. Each kind has eleven: three colours for Texture, TextureEnv and PolygonEnv, two
// for Polygon, which makes 44 over the four kinds. The fields are kind, data, colour in that
// order.
constexpr ClipRow kTextureNearClipSub{ClipKind::kNear, ClipData::kTexture, ClipColour::kPlain};
constexpr ClipRow kTextureNearClipSubIS{ClipKind::kNear, ClipData::kTexture, ClipColour::kIS};
constexpr ClipRow kTextureNearClipSubD8{ClipKind::kNear, ClipData::kTexture, ClipColour::kD8};
constexpr ClipRow kTextureEnvNearClipSub{ClipKind::kNear, ClipData::kTextureEnv, ClipColour::kPlain};
constexpr ClipRow kTextureEnvNearClipSubIS{ClipKind::kNear, ClipData::kTextureEnv, ClipColour::kIS};
constexpr ClipRow kTextureEnvNearClipSubD8{ClipKind::kNear, ClipData::kTextureEnv, ClipColour::kD8};
// PolygonEnv mixes the two families in MakeRecord: it has its negative colours raised to 0 as
// Polygon does, yet takes the specular alpha and the halved packed colour as the texture variants
// do.
constexpr ClipRow kPolygonEnvNearClipSub{ClipKind::kNear, ClipData::kPolygonEnv, ClipColour::kPlain};
constexpr ClipRow kPolygonEnvNearClipSubIS{ClipKind::kNear, ClipData::kPolygonEnv, ClipColour::kIS};
constexpr ClipRow kPolygonEnvNearClipSubD8{ClipKind::kNear, ClipData::kPolygonEnv, ClipColour::kD8};
// Polygon has no IS row. The specular alpha is skipped for kPolygon anyway, so a kIS row would
// build the same records as this plain one.
constexpr ClipRow kPolygonNearClipSub{ClipKind::kNear, ClipData::kPolygon, ClipColour::kPlain};
constexpr ClipRow kPolygonNearClipSubD8{ClipKind::kNear, ClipData::kPolygon, ClipColour::kD8};
// Near-drop rows: a crossing of the near plane drops instead of cutting, while the guard square is
// cut.
constexpr ClipRow kTextureNearXYClipSub{ClipKind::kNearXY, ClipData::kTexture, ClipColour::kPlain};
constexpr ClipRow kTextureNearXYClipSubIS{ClipKind::kNearXY, ClipData::kTexture, ClipColour::kIS};
constexpr ClipRow kTextureNearXYClipSubD8{ClipKind::kNearXY, ClipData::kTexture, ClipColour::kD8};
constexpr ClipRow kTextureEnvNearXYClipSub{ClipKind::kNearXY, ClipData::kTextureEnv, ClipColour::kPlain};
constexpr ClipRow kTextureEnvNearXYClipSubIS{ClipKind::kNearXY, ClipData::kTextureEnv, ClipColour::kIS};
constexpr ClipRow kTextureEnvNearXYClipSubD8{ClipKind::kNearXY, ClipData::kTextureEnv, ClipColour::kD8};
constexpr ClipRow kPolygonEnvNearXYClipSub{ClipKind::kNearXY, ClipData::kPolygonEnv, ClipColour::kPlain};
constexpr ClipRow kPolygonEnvNearXYClipSubIS{ClipKind::kNearXY, ClipData::kPolygonEnv, ClipColour::kIS};
constexpr ClipRow kPolygonEnvNearXYClipSubD8{ClipKind::kNearXY, ClipData::kPolygonEnv, ClipColour::kD8};
constexpr ClipRow kPolygonNearXYClipSub{ClipKind::kNearXY, ClipData::kPolygon, ClipColour::kPlain};
constexpr ClipRow kPolygonNearXYClipSubD8{ClipKind::kNearXY, ClipData::kPolygon, ClipColour::kD8};
// Guard-square rows without a near cut; SetGuardPaths gets false for these.
constexpr ClipRow kTextureXYClipSub{ClipKind::kXY, ClipData::kTexture, ClipColour::kPlain};
constexpr ClipRow kTextureXYClipSubIS{ClipKind::kXY, ClipData::kTexture, ClipColour::kIS};
constexpr ClipRow kTextureXYClipSubD8{ClipKind::kXY, ClipData::kTexture, ClipColour::kD8};
constexpr ClipRow kTextureEnvXYClipSub{ClipKind::kXY, ClipData::kTextureEnv, ClipColour::kPlain};
constexpr ClipRow kTextureEnvXYClipSubIS{ClipKind::kXY, ClipData::kTextureEnv, ClipColour::kIS};
constexpr ClipRow kTextureEnvXYClipSubD8{ClipKind::kXY, ClipData::kTextureEnv, ClipColour::kD8};
constexpr ClipRow kPolygonEnvXYClipSub{ClipKind::kXY, ClipData::kPolygonEnv, ClipColour::kPlain};
constexpr ClipRow kPolygonEnvXYClipSubIS{ClipKind::kXY, ClipData::kPolygonEnv, ClipColour::kIS};
constexpr ClipRow kPolygonEnvXYClipSubD8{ClipKind::kXY, ClipData::kPolygonEnv, ClipColour::kD8};
constexpr ClipRow kPolygonXYClipSub{ClipKind::kXY, ClipData::kPolygon, ClipColour::kPlain};
constexpr ClipRow kPolygonXYClipSubD8{ClipKind::kXY, ClipData::kPolygon, ClipColour::kD8};
// Rows that cut at the near plane and then at the guard square; they differ from the group above
// solely in the true passed to SetGuardPaths.
constexpr ClipRow kTextureXYZClipSub{ClipKind::kXYZ, ClipData::kTexture, ClipColour::kPlain};
constexpr ClipRow kTextureXYZClipSubIS{ClipKind::kXYZ, ClipData::kTexture, ClipColour::kIS};
constexpr ClipRow kTextureXYZClipSubD8{ClipKind::kXYZ, ClipData::kTexture, ClipColour::kD8};
constexpr ClipRow kTextureEnvXYZClipSub{ClipKind::kXYZ, ClipData::kTextureEnv, ClipColour::kPlain};
constexpr ClipRow kTextureEnvXYZClipSubIS{ClipKind::kXYZ, ClipData::kTextureEnv, ClipColour::kIS};
constexpr ClipRow kTextureEnvXYZClipSubD8{ClipKind::kXYZ, ClipData::kTextureEnv, ClipColour::kD8};
constexpr ClipRow kPolygonEnvXYZClipSub{ClipKind::kXYZ, ClipData::kPolygonEnv, ClipColour::kPlain};
constexpr ClipRow kPolygonEnvXYZClipSubIS{ClipKind::kXYZ, ClipData::kPolygonEnv, ClipColour::kIS};
constexpr ClipRow kPolygonEnvXYZClipSubD8{ClipKind::kXYZ, ClipData::kPolygonEnv, ClipColour::kD8};
constexpr ClipRow kPolygonXYZClipSub{ClipKind::kXYZ, ClipData::kPolygon, ClipColour::kPlain};
constexpr ClipRow kPolygonXYZClipSubD8{ClipKind::kXYZ, ClipData::kPolygon, ClipColour::kD8};

}  // namespace

// Public entry points, each binding one row to the shared body. The name and the row are paired by
// hand, and since the rows have one type, a mismatched pair would still compile. The rows have
// static storage, so the reference passed on stays valid throughout the call.
int qvCnkSimpleTextureNearClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureNearClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureNearClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureNearClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureNearClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureNearClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvNearClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvNearClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvNearClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvNearClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvNearClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvNearClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvNearClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvNearClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvNearClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvNearClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvNearClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvNearClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonNearClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonNearClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonNearClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonNearClipSubD8, b, v, p, n, f, pl, s); }
// Near-drop entry points, in the same order as their rows: Texture, TextureEnv, PolygonEnv,
// Polygon.
int qvCnkSimpleTextureNearXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureNearXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureNearXYClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureNearXYClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureNearXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureNearXYClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvNearXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvNearXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvNearXYClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvNearXYClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvNearXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvNearXYClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvNearXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvNearXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvNearXYClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvNearXYClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvNearXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvNearXYClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonNearXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonNearXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonNearXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonNearXYClipSubD8, b, v, p, n, f, pl, s); }
// Guard-square entry points. The plane table and sign are forwarded here just as in the near
// groups, because ClipSub has one signature for every kind.
int qvCnkSimpleTextureXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureXYClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureXYClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureXYClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvXYClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvXYClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvXYClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvXYClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvXYClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvXYClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonXYClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonXYClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonXYClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonXYClipSubD8, b, v, p, n, f, pl, s); }
// Entry points for both cuts. A new variant needs a row above and a wrapper here; Rules and
// MakeRecord pick up its behaviour from the row's three fields.
int qvCnkSimpleTextureXYZClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureXYZClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureXYZClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureXYZClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureXYZClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureXYZClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvXYZClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvXYZClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvXYZClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvXYZClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimpleTextureEnvXYZClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kTextureEnvXYZClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvXYZClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvXYZClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvXYZClipSubIS(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvXYZClipSubIS, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonEnvXYZClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonEnvXYZClipSubD8, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonXYZClipSub(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonXYZClipSub, b, v, p, n, f, pl, s); }
int qvCnkSimplePolygonXYZClipSubD8(int b, QVS_CNK_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE* pl, f32 s) { return simple::ClipSub(kPolygonXYZClipSubD8, b, v, p, n, f, pl, s); }
