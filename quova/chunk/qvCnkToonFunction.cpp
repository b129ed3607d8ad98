// Toon strip members: banded polygon and texture strips, unlit (IL) polygon and texture strips,
// each plain, Clip, Fog and ClipFog, and the outline members; one row each over the run writer,
// and the polygon walker's table of eight strip functions.
#include "qvCnkToonStrip.h"

namespace {

using toon::kBand;
using toon::kEdge;
using toon::kUnlit;
using toon::StripRow;

// Fog twins first: the plain and Clip rows name them.
constexpr StripRow rPolygonFog{kBand, false, false, true}, rPolygonFogClip{kBand, false, true, true};
// While fog is on, the run writer draws by the twin instead of this row, so a twin must repeat
// kind, textured and clip. A Clip row naming a twin without clip would stop testing corners for z
// <= 1.
constexpr StripRow rPolygon{kBand, false, false, false, &rPolygonFog},
    rPolygonClip{kBand, false, true, false, &rPolygonFogClip};
// The textured flag widens a vertex from two quadwords to three and makes the face and shadow
// polygons of a split triangle go out in a packet of their own.
constexpr StripRow rTextureFog{kBand, true, false, true}, rTextureClipFog{kBand, true, true, true};
constexpr StripRow rTexture{kBand, true, false, false, &rTextureFog},
    rTextureClip{kBand, true, true, false, &rTextureClipFog};
// For kUnlit, Band gives 1 for each corner, so a visible triangle sums to 3: it extends a run in
// the face colour and is not split.
constexpr StripRow rPolygonILFog{kUnlit, false, false, true}, rPolygonILClipFog{kUnlit, false, true, true};
constexpr StripRow rPolygonIL{kUnlit, false, false, false, &rPolygonILFog},
    rPolygonILClip{kUnlit, false, true, false, &rPolygonILClipFog};
constexpr StripRow rTextureILFog{kUnlit, true, false, true}, rTextureILClipFog{kUnlit, true, true, true};
constexpr StripRow rTextureIL{kUnlit, true, false, false, &rTextureILFog},
    rTextureILClip{kUnlit, true, true, false, &rTextureILClipFog};
// kEdge reverses the facing test: with fwork 1 and a cross product of -2, a banded or unlit
// triangle is drawn and an outline triangle is dropped. One edge colour, read when the walk
// starts, serves the whole call.
constexpr StripRow rEdgeFog{kEdge, false, false, true}, rEdgeClipFog{kEdge, false, true, true};
constexpr StripRow rEdge{kEdge, false, false, false, &rEdgeFog}, rEdgeClip{kEdge, false, true, false, &rEdgeClipFog};

// Untextured members are entered through the table's one function type.
template <f32* (*F)(s16*, QVS_TOON_VBUF*, u32, f32*)>
f32* Enter(s16* p, QVS_TOON_VBUF* v, u32 j, f32* sq, f32) {
  // The unnamed div argument is dropped: an untextured row leaves u, v at 0 and has no use for it.
  return F(p, v, j, sq);
}

}  // namespace

// Strip entries are one word here, the vertex index, and SQ comes back unchanged.
f32* qvCnkToonPolygon(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygon, p, v, j, SQ, 0); }
f32* qvCnkToonPolygonClip(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonClip, p, v, j, SQ, 0); }
// A Fog row names no twin, so this draws fogged whether or not fog is enabled; the plain member
// chooses at each call.
f32* qvCnkToonPolygonFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonFog, p, v, j, SQ, 0); }
f32* qvCnkToonPolygonFogClip(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonFogClip, p, v, j, SQ, 0); }
// Entries are three words: index, u, v. The raw u, v are multiplied by div, so u = 512 with div =
// 1/1024 gives 0.5.
f32* qvCnkToonTexture(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTexture, p, v, j, SQ, div); }
f32* qvCnkToonTextureClip(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureClip, p, v, j, SQ, div); }
f32* qvCnkToonTextureFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureFog, p, v, j, SQ, div); }
f32* qvCnkToonTextureClipFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureClipFog, p, v, j, SQ, div); }
f32* qvCnkToonPolygonIL(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonIL, p, v, j, SQ, 0); }
f32* qvCnkToonPolygonILClip(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonILClip, p, v, j, SQ, 0); }
f32* qvCnkToonPolygonILFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonILFog, p, v, j, SQ, 0); }
f32* qvCnkToonPolygonILClipFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ) { return toon::DrawStrips(rPolygonILClipFog, p, v, j, SQ, 0); }
f32* qvCnkToonTextureIL(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureIL, p, v, j, SQ, div); }
f32* qvCnkToonTextureILClip(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureILClip, p, v, j, SQ, div); }
f32* qvCnkToonTextureILFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureILFog, p, v, j, SQ, div); }
f32* qvCnkToonTextureILClipFog(s16* p, QVS_TOON_VBUF* v, u32 j, f32* SQ, f32 div) { return toon::DrawStrips(rTextureILClipFog, p, v, j, SQ, div); }

// An entry is 1 + max(skip, 0) words wide: skip = 2 steps over the u, v of a textured strip's
// entries, and a negative skip counts as 0.
f32* qvCnkToonEdgePolygon(s16* p, QVS_TOON_EDGE_VBUF* v, u32 j, f32* SQ, s32 skip) { return toon::DrawEdgeStrips(rEdge, p, v, j, SQ, skip); }
// One corner at z <= 1 drops the whole triangle and closes the open run; nothing is cut at the
// near depth.
f32* qvCnkToonEdgePolygonClip(s16* p, QVS_TOON_EDGE_VBUF* v, u32 j, f32* SQ, s32 skip) { return toon::DrawEdgeStrips(rEdgeClip, p, v, j, SQ, skip); }
f32* qvCnkToonEdgePolygonFog(s16* p, QVS_TOON_EDGE_VBUF* v, u32 j, f32* SQ, s32 skip) { return toon::DrawEdgeStrips(rEdgeFog, p, v, j, SQ, skip); }
f32* qvCnkToonEdgePolygonClipFog(s16* p, QVS_TOON_EDGE_VBUF* v, u32 j, f32* SQ, s32 skip) { return toon::DrawEdgeStrips(rEdgeClipFog, p, v, j, SQ, skip); }

// Polygon, PolygonClip, PolygonIL, PolygonILClip, Texture, TextureClip, TextureIL, TextureILClip.
QV_CNK_TOON_FUNC _qvCnkToonStripFunctionTbl[8] = {
    Enter<qvCnkToonPolygon>, Enter<qvCnkToonPolygonClip>, Enter<qvCnkToonPolygonIL>, Enter<qvCnkToonPolygonILClip>,
    qvCnkToonTexture,        qvCnkToonTextureClip,        qvCnkToonTextureIL,        qvCnkToonTextureILClip,
};
