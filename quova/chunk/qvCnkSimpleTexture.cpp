// Simple textured strip members: lit intensity, packed colour (D8) and environment-mapped
// (Env, D8Env), each in its plain, Fog, Clip and FogClip form. One row per member; the plain
// members carry their quirks as row flags.
#include "qvCnkSimpleStrip.h"

namespace {

using simple::Row;
using namespace simple;

// Group value 4. OR-ing in kD8 gives 5, kEnv 6 and both 7; Row tests each bit on its own, so a
// family below differs from the kTexture rows by the bits it adds and by its quirks.
constexpr u8 kT = kTex;
// Lit, with u, v read from the strip entries. The plain row's quirks combine to 1 | 4 = 5, and the
// Clip row alone asks for the fog specular layout.
constexpr StripRow kTexture = Row(kT, kPlain, kZeroAmbientUnderFlag04 | kIntensitySignInF),
                   kTextureFog = Row(kT, kFog), kTextureClip = Row(kT, kClip, kFogSpecLayout),
                   kTextureFogClip = Row(kT, kFogClip);
// The kD8 bit clears lit. The vertex readers copy a packed colour word bit for bit into inten, so
// for such entries the sign quirk tests bit 31 of that word, not a negative intensity.
constexpr StripRow kTexD8 = Row(kT | kD8, kPlain, kIntensitySignInF), kTexD8Fog = Row(kT | kD8, kFog),
                   kTexD8Clip = Row(kT | kD8, kClip), kTexD8FogClip = Row(kT | kD8, kFogClip);
// With kEnv set, tex && !env is false although kTex is in the group: the row takes its coordinates
// from the normal and ignores the entries' u, v, while TableForm still gets a textured form.
constexpr StripRow kTexEnv = Row(kT | kEnv, kPlain, kIntensitySignInF), kTexEnvFog = Row(kT | kEnv, kFog),
                   kTexEnvClip = Row(kT | kEnv, kClip), kTexEnvFogClip = Row(kT | kEnv, kFogClip);
constexpr StripRow kTexD8Env = Row(kT | kEnv | kD8, kPlain, kIntensitySignInF),
                   kTexD8EnvFog = Row(kT | kEnv | kD8, kFog), kTexD8EnvClip = Row(kT | kEnv | kD8, kClip),
                   kTexD8EnvFogClip = Row(kT | kEnv | kD8, kFogClip);

}  // namespace

f32* qvCnkSimpleTexture(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return simple::DrawStrips(kTexture, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureFog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return simple::DrawStrips(kTextureFog, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return simple::DrawStrips(kTextureClip, p, v, j, SQ, amb, div); }
f32* qvCnkSimpleTextureFogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb, f32 div) { return simple::DrawStrips(kTextureFogClip, p, v, j, SQ, amb, div); }
// The vertices bring their own colour, so amb is passed as 0.
f32* qvCnkSimpleTextureD8(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return simple::DrawStrips(kTexD8, p, v, j, SQ, 0, div); }
f32* qvCnkSimpleTextureD8Fog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return simple::DrawStrips(kTexD8Fog, p, v, j, SQ, 0, div); }
f32* qvCnkSimpleTextureD8Clip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return simple::DrawStrips(kTexD8Clip, p, v, j, SQ, 0, div); }
f32* qvCnkSimpleTextureD8FogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 div) { return simple::DrawStrips(kTexD8FogClip, p, v, j, SQ, 0, div); }
// These rows read no u, v, so div is passed as 0; amb still counts because the vertices are lit.
f32* qvCnkSimpleTextureEnv(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(kTexEnv, p, v, j, SQ, amb, 0); }
f32* qvCnkSimpleTextureEnvFog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(kTexEnvFog, p, v, j, SQ, amb, 0); }
f32* qvCnkSimpleTextureEnvClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(kTexEnvClip, p, v, j, SQ, amb, 0); }
f32* qvCnkSimpleTextureEnvFogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(kTexEnvFogClip, p, v, j, SQ, amb, 0); }
f32* qvCnkSimpleTextureD8Env(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(kTexD8Env, p, v, j, SQ, 0, 0); }
f32* qvCnkSimpleTextureD8EnvFog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(kTexD8EnvFog, p, v, j, SQ, 0, 0); }
f32* qvCnkSimpleTextureD8EnvClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(kTexD8EnvClip, p, v, j, SQ, 0, 0); }
f32* qvCnkSimpleTextureD8EnvFogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(kTexD8EnvFogClip, p, v, j, SQ, 0, 0); }
