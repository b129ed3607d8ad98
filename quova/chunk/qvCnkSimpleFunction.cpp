// Simple strip function selection: the mode from the near count, the near-clip and guard-band
// switches and fog, and the 64-slot table (texture x 32 + environment x 16 + packed colour x 8 +
// mode). Slots of the near-plane and guard-band clipping modes are empty until those strips are
// built; the polygon interpreter skips a strip chunk whose slot is empty.
#include "quova/qvCnkSimple.h"
#include "qvCnkKit.h"

namespace {

// Members are entered through the table's one function type.
template <f32* (*F)(s16*, QVS_CNK_VBUF*, u32, f32*)>
f32* Enter(s16* p, QVS_CNK_VBUF* v, u32 j, f32* sq, f32, f32) { return F(p, v, j, sq); }
template <f32* (*F)(s16*, QVS_CNK_VBUF*, u32, f32*, f32)>
f32* EnterAmb(s16* p, QVS_CNK_VBUF* v, u32 j, f32* sq, f32 amb, f32) { return F(p, v, j, sq, amb); }
template <f32* (*F)(s16*, QVS_CNK_VBUF*, u32, f32*, f32)>
f32* EnterDiv(s16* p, QVS_CNK_VBUF* v, u32 j, f32* sq, f32, f32 div) { return F(p, v, j, sq, div); }

}  // namespace

// Per group: plain, XYClip, Clip, NearXYClip, XYZClip, Clip2, Fog, FogClip.
const QV_CNK_SIMPLE_FUNC qvCnkSimpleFunctionTbl[64] = {
    EnterAmb<qvCnkSimplePolygon>, nullptr, EnterAmb<qvCnkSimplePolygonClip>, nullptr, nullptr, nullptr,
    EnterAmb<qvCnkSimplePolygonFog>, EnterAmb<qvCnkSimplePolygonFogClip>,
    Enter<qvCnkSimplePolygonD8>, nullptr, Enter<qvCnkSimplePolygonD8Clip>, nullptr, nullptr, nullptr,
    Enter<qvCnkSimplePolygonD8Fog>, Enter<qvCnkSimplePolygonD8FogClip>,
    EnterAmb<qvCnkSimplePolygonEnv>, nullptr, EnterAmb<qvCnkSimplePolygonEnvClip>, nullptr, nullptr, nullptr,
    EnterAmb<qvCnkSimplePolygonEnvFog>, EnterAmb<qvCnkSimplePolygonEnvFogClip>,
    Enter<qvCnkSimplePolygonD8Env>, nullptr, Enter<qvCnkSimplePolygonD8EnvClip>, nullptr, nullptr, nullptr,
    Enter<qvCnkSimplePolygonD8EnvFog>, Enter<qvCnkSimplePolygonD8EnvFogClip>,
    qvCnkSimpleTexture, nullptr, qvCnkSimpleTextureClip, nullptr, nullptr, nullptr,
    qvCnkSimpleTextureFog, qvCnkSimpleTextureFogClip,
    EnterDiv<qvCnkSimpleTextureD8>, nullptr, EnterDiv<qvCnkSimpleTextureD8Clip>, nullptr, nullptr, nullptr,
    EnterDiv<qvCnkSimpleTextureD8Fog>, EnterDiv<qvCnkSimpleTextureD8FogClip>,
    EnterAmb<qvCnkSimpleTextureEnv>, nullptr, EnterAmb<qvCnkSimpleTextureEnvClip>, nullptr, nullptr, nullptr,
    EnterAmb<qvCnkSimpleTextureEnvFog>, EnterAmb<qvCnkSimpleTextureEnvFogClip>,
    Enter<qvCnkSimpleTextureD8Env>, nullptr, Enter<qvCnkSimpleTextureD8EnvClip>, nullptr, nullptr, nullptr,
    Enter<qvCnkSimpleTextureD8EnvFog>, Enter<qvCnkSimpleTextureD8EnvFogClip>,
};

int qvCnkSimpleFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex, int in_d8) {
  return (in_tex ? 32 : 0) + (in_env ? 16 : 0) + (in_d8 ? 8 : 0) + cnk::StripMode(in_clip, in_near_sw, in_xy_sw, in_fog);
}

QV_CNK_SIMPLE_FUNC qvCnkSimpleFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex,
                                        int in_d8) {
  return qvCnkSimpleFunctionTbl[qvCnkSimpleFunctionSlot(in_clip, in_near_sw, in_xy_sw, in_fog, in_env, in_tex, in_d8)];
}
