// The Toon strip members as rows over one run writer: a row says which kind a member is (banded
// with splits along the shade-zero line, unlit in the face colour, or outline), whether it is
// textured, tests the near plane or fogs, and which Fog twin a plain or Clip member hands over to
// while fog is on. The member file (qvCnkToonFunction) holds the rows and the named entry points.
#pragma once
#include "quova/qvCnkToon.h"

namespace toon {

enum Kind : u8 {
  kBand,   // lit strips: band colours, straddling triangles split in two
  kUnlit,  // IL strips: every vertex in the face colour, no bands
  kEdge,   // outline strips: back faces in the outline colour
};

struct StripRow {
  Kind kind;
  bool textured;  // (index, u, v) entries, ST and a GS context block in every packet
  bool clip;      // a corner at depth 1 or less hides the triangle
  bool fog;       // XYZF2 with the fog value; PRIM FGE
  const StripRow* fog_twin = nullptr;  // drawn instead while fog is on
};

// Draws `j` strips of a Toon strip chunk by `row`; returns SQ. `div` is the UV unit of textured
// rows.
f32* DrawStrips(const StripRow& row, s16* plist, const QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div);
// The same for outline rows over 16-byte entries; `skip` halfwords follow each index.
f32* DrawEdgeStrips(const StripRow& row, s16* plist, const QVS_TOON_EDGE_VBUF* vbuf, u32 j, f32* SQ, s32 skip);

}  // namespace toon
