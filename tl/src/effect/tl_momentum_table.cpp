// The built-in momentum table in its order: each id with the function registered under it. A row
// whose function is not built yet holds null and is not registered.
#include "tl/tl_momentum.h"
#include "tl/tl_momentum_functions.h"

// Supplies the rows that TlMF_SystemMomentumSetAll walks from the top, attaching each function
// present to a TlEffectSystem under the id beside it. The id is what counts, not the place in the
// array: ids 33 and 34 are not used, so id 35 sits at index 33. Ids are not strictly ascending
// either, as 517 comes before 516, so a lookup by index or by binary search would go wrong.
const TlMF_FunctionTable TlMF_SystemMomentumTable[] = {
    {TlMF_MotionSet, 0},
    {TlMF_SetSmallEffectParameter, 1},
    {TlMF_Rotate, 2},
    {TlMF_RotateAccel, 3},
    {TlMF_RotateAdd, 4},
    {TlMF_CameraRotateErase, 5},
    {TlMF_RotateGT, 6},
    {TlMF_RotateRandom, 7},
    {TlMF_RotateRandomAccel, 8},
    {TlMF_RotateRandomAdd, 9},
    {TlMF_RotateRandomAddOnce, 10},
    {TlMF_RotateSin, 11},
    {TlMF_Scale, 12},
    {TlMF_ScaleAccel, 13},
    {TlMF_ScaleAdd, 14},
    {TlMF_ScaleGT, 15},
    {TlMF_ScaleRandom, 16},
    {TlMF_ScaleRandomAccel, 17},
    {TlMF_ScaleRandomAdd, 18},
    {TlMF_ScaleRandomAddOnce, 19},
    {TlMF_ScaleSin, 20},
    {TlMF_TextureAnimation, 21},
    {TlMF_Translate, 22},
    {TlMF_TranslateAccel, 23},
    {TlMF_TranslateAdd, 24},
    {TlMF_TranslateGT, 25},
    {TlMF_TranslateRandom, 26},
    {TlMF_TranslateRandomAccel, 27},
    {TlMF_TranslateRandomAdd, 28},
    {TlMF_TranslateRandomAddOnce, 29},
    {TlMF_TranslateSin, 30},
    {TlMF_DrawTypeSet, 31},
    {TlMF_IgnoreMasterMatrix, 32},
    {TlMF_TranslateBreak, 35},
    {TlMF_MaterialMoveConstant, 39},
    {TlMF_MaterialMoveOffset, 40},
    {TlMF_TextureAnimationP08, 41},
    {TlMF_TextureAnimationP16, 42},
    {TlMF_TextureAnimationP32, 43},
    {TlMF_TextureAnimationP64, 44},
    {TlMF_TextureAnimationP08WF, 45},
    {TlMF_TextureAnimationP16WF, 46},
    {TlMF_TextureAnimationP32WF, 47},
    {TlMF_TextureAnimationP64WF, 48},
    {TlMF_RotateErase, 49},
    {TlMF_PointLight, 50},
    {TlMF_PointLightAnimationP2WF, 51},
    {TlMF_PointLightAnimationP4WF, 52},
    {TlMF_TranslateGTAccel, 53},
    {TlMF_TranslateGTBreak, 54},
    {TlMF_PointLightLineFade, 55},
    {TlMF_MotionSet2, 56},
    {TlMF_RotateF, 57},
    {TlMF_RotateAddF, 58},
    {TlMF_RotateGTF, 59},
    {nullptr, 500},  // TlMF_CreateBlur3
    {nullptr, 501},  // Tl_CreateSparkLine
    {nullptr, 502},  // TlMF_CreateParticle
    {nullptr, 503},  // TlMF_CreateParticleVertex
    {nullptr, 504},  // TlMF_CreateParticleVertexBlur
    {TlMF_TextureUVScroll, 506},
    {TlMF_ScaleRandomEquality, 507},
    {TlMF_ScaleRandomConstant, 508},
    {TlMF_ScaleRandomConstantEquality, 509},
    {TlMF_ScaleGTOffSET, 510},
    {nullptr, 511},  // TlMF_TexScreenTask
    {nullptr, 512},  // TlMF_CreateThunderLine
    {nullptr, 513},  // TlMF_CreateParticleVertexParent
    {nullptr, 514},  // TlMF_PutParticle
    {nullptr, 515},  // TlMF_CreatePQLine
    {nullptr, 517},  // TlMF_CreatepqThunderLine
    {nullptr, 516},  // TlMF_PutObject
    {TlMF_TurnCameraLook, 1000},
    {TlMF_TurnCamera, 1001},
    {TlMF_TurnCamera2, 1002},
    {TlMF_PutFanUp, 1003},
    {TlMF_PutLineUp, 1004},
    {TlMF_TurnCamera3, 1005},
    {TlMF_ParallelLight, 1006},
    {TlMF_ParallelLightAnimationP2WF, 1007},
    {TlMF_ParallelLightAnimationP4WF, 1008},
    {TlMF_ParallelLightLineFade, 1009},
    {TlMF_MaterialSinConstant, 1500},
    {TlMF_MaterialSinOffset, 1501},
    {TlMF_MaterialMoveMultiple, 1502},
    {TlMF_TranslateGoal, 1504},
    {nullptr, 1505},  // TlMF_FrameTexRender
    {TlMF_CameraMotionSet, 1506},
    {TlMF_CameraTranslateRandom, 1507},
    {nullptr, 1508},  // TlMF_TexScreenPTTask
    {nullptr, -1},
};
