// SimpleMulti strip function selection: the mode from the near count, the near-clip and
// guard-band switches and fog, and the 32-slot table (texture x 16 + environment x 8 + mode).
// Modes 3 and 4 share one function.
#include "quova/qvCnkSimpleMulti.h"
#include "qvCnkKit.h"

namespace {

// The textured plain and Clip members take an unread UV unit; the table enters them without it.
template <f32* (*F)(s16*, QVS_CNK_MULTI_VBUF*, u32, f32)>
f32* EnterDiv(s16* p, QVS_CNK_MULTI_VBUF* v, u32 j) { return F(p, v, j, 0.0f); }

}  // namespace

// Per group: plain, XYClip, Clip, XYZClip, XYZClip, Clip2, Fog, FogClip.
const QV_CNK_SIMPLEMULTI_FUNC qvCnkSimpleMultiFunctionTbl[32] = {
    qvCnkSimpleMultiPolygon, qvCnkSimpleMultiPolygonXYClip, qvCnkSimpleMultiPolygonClip,
    qvCnkSimpleMultiPolygonXYZClip, qvCnkSimpleMultiPolygonXYZClip, qvCnkSimpleMultiPolygonClip2,
    qvCnkSimpleMultiPolygonFog, qvCnkSimpleMultiPolygonFogClip,
    qvCnkSimpleMultiPolygonEnv, qvCnkSimpleMultiPolygonEnvXYClip, qvCnkSimpleMultiPolygonEnvClip,
    qvCnkSimpleMultiPolygonEnvXYZClip, qvCnkSimpleMultiPolygonEnvXYZClip, qvCnkSimpleMultiPolygonEnvClip2,
    qvCnkSimpleMultiPolygonEnvFog, qvCnkSimpleMultiPolygonEnvFogClip,
    EnterDiv<qvCnkSimpleMultiTexture>, qvCnkSimpleMultiTextureXYClip, EnterDiv<qvCnkSimpleMultiTextureClip>,
    qvCnkSimpleMultiTextureXYZClip, qvCnkSimpleMultiTextureXYZClip, qvCnkSimpleMultiTextureClip2,
    qvCnkSimpleMultiTextureFog, qvCnkSimpleMultiTextureFogClip,
    qvCnkSimpleMultiTextureEnv, qvCnkSimpleMultiTextureEnvXYClip, qvCnkSimpleMultiTextureEnvClip,
    qvCnkSimpleMultiTextureEnvXYZClip, qvCnkSimpleMultiTextureEnvXYZClip, qvCnkSimpleMultiTextureEnvClip2,
    qvCnkSimpleMultiTextureEnvFog, qvCnkSimpleMultiTextureEnvFogClip,
};

int qvCnkSimpleMultiFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex) {
  return (in_tex ? 16 : 0) + (in_env ? 8 : 0) + cnk::StripMode(in_clip, in_near_sw, in_xy_sw, in_fog);
}

QV_CNK_SIMPLEMULTI_FUNC qvCnkSimpleMultiFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env,
                                                  int in_tex) {
  return qvCnkSimpleMultiFunctionTbl[qvCnkSimpleMultiFunctionSlot(in_clip, in_near_sw, in_xy_sw, in_fog, in_env, in_tex)];
}
