// Easy strip function selection: the mode from the near count, the near-clip and guard-band
// switches and fog, and the 16-slot table (texture x 8 + mode).
#include "quova/qvCnkEasy.h"
#include "qvCnkKit.h"

namespace {

// Untextured members are entered through the table's one function type.
template <f32* (*F)(s16*, QVS_EASY_VERTEX*, u32)>
f32* Untextured(s16* p, QVS_EASY_VERTEX* v, u32 j, f32) { return F(p, v, j); }

}  // namespace

// Per texture: plain, XYClip, Clip, XYZClip (near and XY), XYZClip, Clip2, Fog, FogClip.
const QV_CNK_EASY_FUNC qvCnkEasyFunctionTbl[16] = {
    Untextured<qvCnkEasyPolygon>, Untextured<qvCnkEasyPolygonXYClip>, Untextured<qvCnkEasyPolygonClip>,
    Untextured<qvCnkEasyPolygonXYZClip>, Untextured<qvCnkEasyPolygonXYZClip>, Untextured<qvCnkEasyPolygonClip2>,
    Untextured<qvCnkEasyPolygonFog>, Untextured<qvCnkEasyPolygonFogClip>,
    qvCnkEasyTexture, qvCnkEasyTextureXYClip, qvCnkEasyTextureClip, qvCnkEasyTextureXYZClip,
    qvCnkEasyTextureXYZClip, qvCnkEasyTextureClip2, qvCnkEasyTextureFog, qvCnkEasyTextureFogClip,
};

int qvCnkEasyFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex) {
  return (in_tex ? 8 : 0) + cnk::StripMode(in_clip, in_near_sw, in_xy_sw, in_fog);
}

QV_CNK_EASY_FUNC qvCnkEasyFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex) {
  return qvCnkEasyFunctionTbl[qvCnkEasyFunctionSlot(in_clip, in_near_sw, in_xy_sw, in_fog, in_tex)];
}
