// The built-in momentum functions that need no effect task: the transform family that moves, turns
// and scales a small effect, the texture scroll and random scales, the appearance functions, the
// lights, and the motion and camera functions.
#pragma once
#include "tl/tl_effect_system.h"

class VdCameraMotion;

#define TL_MOMENTUM_FUNCTION(name) \
  int name([[maybe_unused]] TlEffectSystem* system, [[maybe_unused]] TlEffect* effect, TlSmallEffect* small, \
           TlMomentumInfo* row, [[maybe_unused]] TlMomentumMatrix* mm)

// Angle units of a degree count: the product in single floats, truncated toward zero.
f32 TlMF_Deg(f32 degrees);
// Axes selected by digits d: the hundreds digit 1 X, then the tens digit 1 Y, then the units 1 Z.
void TlMF_AxisDigits(s32 d, bool sel[3]);

TL_MOMENTUM_FUNCTION(TlMF_Rotate);
TL_MOMENTUM_FUNCTION(TlMF_RotateF);
TL_MOMENTUM_FUNCTION(TlMF_RotateAdd);
TL_MOMENTUM_FUNCTION(TlMF_RotateAddF);
TL_MOMENTUM_FUNCTION(TlMF_RotateGT);
TL_MOMENTUM_FUNCTION(TlMF_RotateGTF);
TL_MOMENTUM_FUNCTION(TlMF_RotateAccel);
TL_MOMENTUM_FUNCTION(TlMF_RotateRandom);
TL_MOMENTUM_FUNCTION(TlMF_RotateRandomAdd);
TL_MOMENTUM_FUNCTION(TlMF_RotateRandomAccel);
TL_MOMENTUM_FUNCTION(TlMF_RotateRandomAddOnce);
TL_MOMENTUM_FUNCTION(TlMF_RotateSin);
TL_MOMENTUM_FUNCTION(TlMF_RotateErase);
TL_MOMENTUM_FUNCTION(TlMF_Scale);
TL_MOMENTUM_FUNCTION(TlMF_ScaleAdd);
TL_MOMENTUM_FUNCTION(TlMF_ScaleGT);
TL_MOMENTUM_FUNCTION(TlMF_ScaleAccel);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandom);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomAdd);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomAccel);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomAddOnce);
TL_MOMENTUM_FUNCTION(TlMF_ScaleSin);
TL_MOMENTUM_FUNCTION(TlMF_Translate);
TL_MOMENTUM_FUNCTION(TlMF_TranslateAdd);
TL_MOMENTUM_FUNCTION(TlMF_TranslateGT);
TL_MOMENTUM_FUNCTION(TlMF_TranslateAccel);
TL_MOMENTUM_FUNCTION(TlMF_TranslateGTAccel);
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandom);
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandomAdd);
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandomAccel);
TL_MOMENTUM_FUNCTION(TlMF_TranslateRandomAddOnce);
TL_MOMENTUM_FUNCTION(TlMF_TranslateSin);
TL_MOMENTUM_FUNCTION(TlMF_TranslateBreak);
TL_MOMENTUM_FUNCTION(TlMF_TranslateGTBreak);
TL_MOMENTUM_FUNCTION(TlMF_TranslateGoal);
TL_MOMENTUM_FUNCTION(TlMF_TextureUVScroll);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomEquality);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomConstant);
TL_MOMENTUM_FUNCTION(TlMF_ScaleRandomConstantEquality);
TL_MOMENTUM_FUNCTION(TlMF_ScaleGTOffSET);
TL_MOMENTUM_FUNCTION(TlMF_MaterialMoveConstant);
TL_MOMENTUM_FUNCTION(TlMF_MaterialMoveOffset);
TL_MOMENTUM_FUNCTION(TlMF_MaterialMoveMultiple);
TL_MOMENTUM_FUNCTION(TlMF_MaterialSinConstant);
TL_MOMENTUM_FUNCTION(TlMF_MaterialSinOffset);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimation);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP08);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP16);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP32);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP64);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP08WF);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP16WF);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP32WF);
TL_MOMENTUM_FUNCTION(TlMF_TextureAnimationP64WF);
TL_MOMENTUM_FUNCTION(TlMF_SetSmallEffectParameter);
TL_MOMENTUM_FUNCTION(TlMF_DrawTypeSet);
TL_MOMENTUM_FUNCTION(TlMF_IgnoreMasterMatrix);
TL_MOMENTUM_FUNCTION(TlMF_CameraRotateErase);
TL_MOMENTUM_FUNCTION(TlMF_PutFanUp);
TL_MOMENTUM_FUNCTION(TlMF_PutLineUp);
TL_MOMENTUM_FUNCTION(TlMF_PointLight);
TL_MOMENTUM_FUNCTION(TlMF_PointLightAnimationP2WF);
TL_MOMENTUM_FUNCTION(TlMF_PointLightAnimationP4WF);
TL_MOMENTUM_FUNCTION(TlMF_PointLightLineFade);
TL_MOMENTUM_FUNCTION(TlMF_ParallelLight);
TL_MOMENTUM_FUNCTION(TlMF_ParallelLightAnimationP2WF);
TL_MOMENTUM_FUNCTION(TlMF_ParallelLightAnimationP4WF);
TL_MOMENTUM_FUNCTION(TlMF_ParallelLightLineFade);
// Takes out and deletes the light a light row put in its slot, while it is still there.
void TlMF_ReleaseLightResource(TlSmallEffect* small);
TL_MOMENTUM_FUNCTION(TlMF_MotionSet);
TL_MOMENTUM_FUNCTION(TlMF_MotionSet2);
TL_MOMENTUM_FUNCTION(TlMF_CameraMotionSet);
TL_MOMENTUM_FUNCTION(TlMF_CameraTranslateRandom);
TL_MOMENTUM_FUNCTION(TlMF_TurnCameraLook);
TL_MOMENTUM_FUNCTION(TlMF_TurnCamera);
TL_MOMENTUM_FUNCTION(TlMF_TurnCamera2);
TL_MOMENTUM_FUNCTION(TlMF_TurnCamera3);
// Sets the camera motion's present look and view angle, carried by the master matrix.
void _cameraMotionDraw(VdCameraMotion* q, const f32* master);
