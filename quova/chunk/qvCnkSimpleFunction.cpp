// Simple strip function selection: the mode from the near count, the near-clip and guard-band
// switches and fog, and the 64-slot table (texture x 32 + environment x 16 + packed colour x 8 +
// mode).
#include "quova/qvCnkSimple.h"
#include "qvCnkKit.h"

namespace {

// Members are entered through the table's one function type.
template <f32* (*F)(s16*, QVS_CNK_VBUF*, u32, f32*)>
f32* Enter(s16* p, QVS_CNK_VBUF* v, u32 j, f32* sq, f32, f32) { return F(p, v, j, sq); }
// Passes the fifth argument and drops the sixth. The table type carries both floats, so a caller
// can use one call form whatever routine the slot holds.
template <f32* (*F)(s16*, QVS_CNK_VBUF*, u32, f32*, f32)>
f32* EnterAmb(s16* p, QVS_CNK_VBUF* v, u32 j, f32* sq, f32 amb, f32) { return F(p, v, j, sq, amb); }
// Passes the sixth argument in place of the fifth. Its template parameter has the same type as
// EnterAmb's, so picking the wrong adapter in the table compiles and quietly feeds the routine the
// other float.
template <f32* (*F)(s16*, QVS_CNK_VBUF*, u32, f32*, f32)>
f32* EnterDiv(s16* p, QVS_CNK_VBUF* v, u32 j, f32* sq, f32, f32 div) { return F(p, v, j, sq, div); }

}  // namespace

// Per group: plain, XYClip, Clip, NearXYClip, XYZClip, Clip2, Fog, FogClip.
const QV_CNK_SIMPLE_FUNC qvCnkSimpleFunctionTbl[64] = {
    EnterAmb<qvCnkSimplePolygon>, EnterAmb<qvCnkSimplePolygonXYClip>, EnterAmb<qvCnkSimplePolygonClip>, EnterAmb<qvCnkSimplePolygonNearXYClip>, EnterAmb<qvCnkSimplePolygonXYZClip>, EnterAmb<qvCnkSimplePolygonClip2>,
    EnterAmb<qvCnkSimplePolygonFog>, EnterAmb<qvCnkSimplePolygonFogClip>,
    Enter<qvCnkSimplePolygonD8>, EnterAmb<qvCnkSimplePolygonD8XYClip>, Enter<qvCnkSimplePolygonD8Clip>, EnterAmb<qvCnkSimplePolygonD8NearXYClip>, EnterAmb<qvCnkSimplePolygonD8XYZClip>, EnterAmb<qvCnkSimplePolygonD8Clip2>,
    Enter<qvCnkSimplePolygonD8Fog>, Enter<qvCnkSimplePolygonD8FogClip>,
    EnterAmb<qvCnkSimplePolygonEnv>, EnterAmb<qvCnkSimplePolygonEnvXYClip>, EnterAmb<qvCnkSimplePolygonEnvClip>, EnterAmb<qvCnkSimplePolygonEnvNearXYClip>, EnterAmb<qvCnkSimplePolygonEnvXYZClip>, EnterAmb<qvCnkSimplePolygonEnvClip2>,
    EnterAmb<qvCnkSimplePolygonEnvFog>, EnterAmb<qvCnkSimplePolygonEnvFogClip>,
    Enter<qvCnkSimplePolygonD8Env>, Enter<qvCnkSimplePolygonD8EnvXYClip>, Enter<qvCnkSimplePolygonD8EnvClip>, Enter<qvCnkSimplePolygonD8EnvNearXYClip>, Enter<qvCnkSimplePolygonD8EnvXYZClip>, Enter<qvCnkSimplePolygonD8EnvClip2>,
    Enter<qvCnkSimplePolygonD8EnvFog>, Enter<qvCnkSimplePolygonD8EnvFogClip>,
    qvCnkSimpleTexture, qvCnkSimpleTextureXYClip, qvCnkSimpleTextureClip, qvCnkSimpleTextureNearXYClip, qvCnkSimpleTextureXYZClip, qvCnkSimpleTextureClip2,
    qvCnkSimpleTextureFog, qvCnkSimpleTextureFogClip,
    EnterDiv<qvCnkSimpleTextureD8>, EnterDiv<qvCnkSimpleTextureD8XYClip>, EnterDiv<qvCnkSimpleTextureD8Clip>, EnterDiv<qvCnkSimpleTextureD8NearXYClip>, EnterDiv<qvCnkSimpleTextureD8XYZClip>, EnterDiv<qvCnkSimpleTextureD8Clip2>,
    EnterDiv<qvCnkSimpleTextureD8Fog>, EnterDiv<qvCnkSimpleTextureD8FogClip>,
    EnterAmb<qvCnkSimpleTextureEnv>, EnterAmb<qvCnkSimpleTextureEnvXYClip>, EnterAmb<qvCnkSimpleTextureEnvClip>, EnterAmb<qvCnkSimpleTextureEnvNearXYClip>, EnterAmb<qvCnkSimpleTextureEnvXYZClip>, EnterAmb<qvCnkSimpleTextureEnvClip2>,
    EnterAmb<qvCnkSimpleTextureEnvFog>, EnterAmb<qvCnkSimpleTextureEnvFogClip>,
    Enter<qvCnkSimpleTextureD8Env>, Enter<qvCnkSimpleTextureD8EnvXYClip>, Enter<qvCnkSimpleTextureD8EnvClip>, Enter<qvCnkSimpleTextureD8EnvNearXYClip>, Enter<qvCnkSimpleTextureD8EnvXYZClip>, Enter<qvCnkSimpleTextureD8EnvClip2>,
    Enter<qvCnkSimpleTextureD8EnvFog>, Enter<qvCnkSimpleTextureD8EnvFogClip>,
};

// Computes the table index from the switches. Texture with packed colour, no environment and mode
// 5 gives 32 + 0 + 8 + 5 = 45, the slot of qvCnkSimpleTextureD8Clip2.
int qvCnkSimpleFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex, int in_d8) {
  // The ternaries accept any nonzero switch as set, so a caller may pass a masked flag bit. The
  // three weights reach 56 at most; the mode has to stay within 0 to 7, or the sum would land in
  // the next group or beyond slot 63.
  return (in_tex ? 32 : 0) + (in_env ? 16 : 0) + (in_d8 ? 8 : 0) + cnk::StripMode(in_clip, in_near_sw, in_xy_sw, in_fog);
}

// Returns the routine without calling it, so the caller supplies the strip data and both floats
// itself. It holds no state: the same switches give the same pointer.
QV_CNK_SIMPLE_FUNC qvCnkSimpleFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex,
                                        int in_d8) {
  // The index is used without a range check and relies on the slot function staying within 0 to
  // 63. Reordering the table therefore means changing the weights or the mode numbers with it.
  return qvCnkSimpleFunctionTbl[qvCnkSimpleFunctionSlot(in_clip, in_near_sw, in_xy_sw, in_fog, in_env, in_tex, in_d8)];
}
