// EasyMulti strip function selection: the mode from the near count, the near-clip and guard-band
// switches and fog, and the 16-slot table (texture x 8 + mode).
#include "quova/qvCnkEasyMulti.h"
#include "qvCnkKit.h"

namespace {

// Untextured members and the textured clip entries are entered through the table's one type.
template <f32* (*F)(s16*, QVS_EASYMULTI_VERTEX*, u32)>
f32* Untextured(s16* p, QVS_EASYMULTI_VERTEX* v, u32 j, f32) { return F(p, v, j); }
f32* PolygonClip2(s16* p, QVS_EASYMULTI_VERTEX* v, u32 j, f32) { return qvCnkEasyMultiPolygonClip2(p, v, j, nullptr); }

}  // namespace

// Per texture: plain, XYClip, Clip, XYZClip (near and XY), XYZClip, Clip2, Fog, FogClip.
const QV_CNK_EASYMULTI_FUNC qvCnkEasyMultiFunctionTbl[16] = {
    Untextured<qvCnkEasyMultiPolygon>, Untextured<qvCnkEasyMultiPolygonXYClip>,
    Untextured<qvCnkEasyMultiPolygonClip>, Untextured<qvCnkEasyMultiPolygonXYZClip>,
    Untextured<qvCnkEasyMultiPolygonXYZClip>, PolygonClip2, Untextured<qvCnkEasyMultiPolygonFog>,
    Untextured<qvCnkEasyMultiPolygonFogClip>, qvCnkEasyMultiTexture, Untextured<qvCnkEasyMultiTextureXYClip>,
    qvCnkEasyMultiTextureClip, Untextured<qvCnkEasyMultiTextureXYZClip>, Untextured<qvCnkEasyMultiTextureXYZClip>,
    Untextured<qvCnkEasyMultiTextureClip2>, qvCnkEasyMultiTextureFog, qvCnkEasyMultiTextureFogClip,
};

int qvCnkEasyMultiFunctionSlot(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex) {
  return (in_tex ? 8 : 0) + cnk::StripMode(in_clip, in_near_sw, in_xy_sw, in_fog);
}

QV_CNK_EASYMULTI_FUNC qvCnkEasyMultiFunctions(int in_clip, int in_near_sw, int in_xy_sw, int in_fog, int in_tex) {
  return qvCnkEasyMultiFunctionTbl[qvCnkEasyMultiFunctionSlot(in_clip, in_near_sw, in_xy_sw, in_fog, in_tex)];
}
