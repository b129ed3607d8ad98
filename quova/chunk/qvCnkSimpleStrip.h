// The Simple renderer's strip members as trait rows over the kit's batched strip engine: a row
// says which group (untextured, packed colour, environment map, textured) and which mode (plain,
// Fog, Clip, FogClip) a member is, plus the quirks single members carry. The family files
// (qvCnkSimplePolygon, qvCnkSimpleTexture) hold the row tables and the named entry points.
#pragma once
#include "quova/qvCnkSimple.h"
#include "qvCnkKit.h"

namespace simple {

enum Group : u8 { kTex = 4, kEnv = 2, kD8 = 1 };  // group bits: slot = group x 8 + mode
enum Mode : u8 { kPlain = 0, kClip = 2, kFog = 6, kFogClip = 7 };
enum Quirk : u8 {
  kNoQuirk = 0,
  kZeroAmbientUnderFlag04 = 1,  // ambient 0 under strip flag 0x04 (textured plain member)
  kFogSpecLayout = 2,           // specular vector in the fog layout without fog
  kIntensitySignInF = 4,        // f = 0x80000000 on vertices 0, 1 when inten's sign bit is set
};

struct StripRow {
  cnk::StripForm form;
  bool lit;        // vertices carry an intensity (else a packed colour)
  bool tex;        // texture coordinates from the entries' u, v
  bool env;        // texture coordinates from the normal
  bool colour255;  // untextured lit colour: 255 x light colour, alpha 128 x
  u8 quirks;
};

constexpr StripRow Row(u8 group, u8 mode, u8 quirks = kNoQuirk) {
  const bool tex = group & kTex, env = group & kEnv, d8 = group & kD8;
  const bool st = tex || env;
  return StripRow{cnk::TableForm(tex, st, mode), !d8, tex && !env, env, !st && !d8, quirks};
}

// Draws one strip chunk by `row`; returns SQ.
f32* DrawStrips(const StripRow& row, s16* plist, QVS_CNK_VBUF* vbuf, u32 j, f32* SQ, f32 amb, f32 div);

}  // namespace simple
