// SimpleMulti strip function selection: the mode from the near count, the near-clip and
// guard-band switches and fog, and the 32-slot table (texture x 16 + environment x 8 + mode).
// Modes 3 and 4 share one function. Slots of the guard-band and near-cut modes (1, 3, 4, 5) are
// empty until those strips are built; the polygon interpreter skips a strip chunk whose slot is
// empty.
#include "quova/qvCnkSimpleMulti.h"
#include "qvCnkKit.h"

namespace {

// The textured plain and Clip members take an unread UV unit; the table enters them without it.
template <f32* (*F)(s16*, QVS_CNK_MULTI_VBUF*, u32, f32)>
f32* EnterDiv(s16* p, QVS_CNK_MULTI_VBUF* v, u32 j) { return F(p, v, j, 0.0f); }

}  // namespace

// Per group: plain, XYClip, Clip, XYZClip, XYZClip, Clip2, Fog, FogClip.
const QV_CNK_SIMPLEMULTI_FUNC qvCnkSimpleMultiFunctionTbl[32] = {
    qvCnkSimpleMultiPolygon, nullptr, qvCnkSimpleMultiPolygonClip, nullptr, nullptr, nullptr,
    qvCnkSimpleMultiPolygonFog, qvCnkSimpleMultiPolygonFogClip,
    qvCnkSimpleMultiPolygonEnv, nullptr, qvCnkSimpleMultiPolygonEnvClip, nullptr, nullptr, nullptr,
    qvCnkSimpleMultiPolygonEnvFog, qvCnkSimpleMultiPolygonEnvFogClip,
    EnterDiv<qvCnkSimpleMultiTexture>, nullptr, EnterDiv<qvCnkSimpleMultiTextureClip>, nullptr, nullptr, nullptr,
    qvCnkSimpleMultiTextureFog, qvCnkSimpleMultiTextureFogClip,
    qvCnkSimpleMultiTextureEnv, nullptr, qvCnkSimpleMultiTextureEnvClip, nullptr, nullptr, nullptr,
    qvCnkSimpleMultiTextureEnvFog, qvCnkSimpleMultiTextureEnvFogClip,
};

int qvCnkSimpleMultiFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env, int in_tex) {
  return (in_tex ? 16 : 0) + (in_env ? 8 : 0) + cnk::StripMode(in_clip, in_near_sw, in_xy_sw, in_fog);
}

QV_CNK_SIMPLEMULTI_FUNC qvCnkSimpleMultiFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_env,
                                                  int in_tex) {
  return qvCnkSimpleMultiFunctionTbl[qvCnkSimpleMultiFunctionSlot(in_clip, in_near_sw, in_xy_sw, in_fog, in_env, in_tex)];
}
