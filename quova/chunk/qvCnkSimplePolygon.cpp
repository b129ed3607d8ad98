// Simple untextured strip members: lit intensity, packed colour (D8) and environment-mapped
// (Env, D8Env), each in its plain, Fog, Clip and FogClip form. One row per member.
#include "qvCnkSimpleStrip.h"

namespace {

using simple::Row;
using namespace simple;

// Lit rows with no texture: LoadState changes only the w lane of the UV vector, where it puts the
// ambient level.
constexpr StripRow rPolygon = Row(0, kPlain), rPolygonFog = Row(0, kFog), rPolygonClip = Row(0, kClip),
                   rPolygonFogClip = Row(0, kFogClip);
// In D8 rows the float field inten holds a packed colour; the vertex writer takes its bits and
// never uses it as a number.
constexpr StripRow rD8 = Row(kD8, kPlain), rD8Fog = Row(kD8, kFog), rD8Clip = Row(kD8, kClip),
                   rD8FogClip = Row(kD8, kFogClip);
constexpr StripRow rEnv = Row(kEnv, kPlain), rEnvFog = Row(kEnv, kFog), rEnvClip = Row(kEnv, kClip),
                   rEnvFogClip = Row(kEnv, kFogClip);
// Unlit environment rows scale the normal by a separate vector instead of uvd, and LoadState
// resets its x and y to 0.5 on each draw.
constexpr StripRow rD8Env = Row(kEnv | kD8, kPlain), rD8EnvFog = Row(kEnv | kD8, kFog),
                   rD8EnvClip = Row(kEnv | kD8, kClip), rD8EnvFogClip = Row(kEnv | kD8, kFogClip);

}  // namespace

f32* qvCnkSimplePolygon(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rPolygon, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonFog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rPolygonFog, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rPolygonClip, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonFogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rPolygonFogClip, p, v, j, SQ, amb, 0); }
// The zero passed for amb has no effect, because unlit rows neither store nor add it.
f32* qvCnkSimplePolygonD8(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8, p, v, j, SQ, 0, 0); }
// Fog makes even an unlit row load the colour and specular vectors, because the fog coefficients
// travel in the last two lanes of the specular one.
f32* qvCnkSimplePolygonD8Fog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8Fog, p, v, j, SQ, 0, 0); }
f32* qvCnkSimplePolygonD8Clip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8Clip, p, v, j, SQ, 0, 0); }
f32* qvCnkSimplePolygonD8FogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8FogClip, p, v, j, SQ, 0, 0); }
f32* qvCnkSimplePolygonEnv(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rEnv, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonEnvFog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rEnvFog, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonEnvClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rEnvClip, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonEnvFogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ, f32 amb) { return simple::DrawStrips(rEnvFogClip, p, v, j, SQ, amb, 0); }
f32* qvCnkSimplePolygonD8Env(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8Env, p, v, j, SQ, 0, 0); }
f32* qvCnkSimplePolygonD8EnvFog(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8EnvFog, p, v, j, SQ, 0, 0); }
f32* qvCnkSimplePolygonD8EnvClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8EnvClip, p, v, j, SQ, 0, 0); }
f32* qvCnkSimplePolygonD8EnvFogClip(s16* p, QVS_CNK_VBUF* v, u32 j, f32* SQ) { return simple::DrawStrips(rD8EnvFogClip, p, v, j, SQ, 0, 0); }
