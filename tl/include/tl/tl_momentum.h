// The momentum function interface: the built-in table that fills the kernel's registry and the
// accessors momentum functions and task effects read the kernel's records through.
#pragma once
#include "kaldo/kd_math.h"
#include "tl/tl_effect_system.h"

class VdTexture;

// One row of the built-in table; MomentumID -1 ends it.
struct TlMF_FunctionTable {
  TlMomentumFunction Func;
  s32 MomentumID;
};

// The built-in table: every id in its order, the function null until it is built (a row without a
// function is not registered, so the kernel skips its id like an unknown one).
extern const TlMF_FunctionTable TlMF_SystemMomentumTable[];

int TlMF_SystemMomentumSetAll(TlEffectSystem* system);

int TlES_ClearMomentumMatrix(TlMomentumMatrix* mm);
int TlES_IsInCallingTime(const TlSmallEffect* small, const TlMomentumInfo* row);

s32 TlMB_MyCounterGet(const TlSmallEffect* small, const TlMomentumInfo* row);
f32* TlMB_GetPtrMasterMatrix(TlEffect* effect);
VdObject3D* TlMB_GetPtrCoordinateObject(const TlEffect* effect);
VdColorReal TlMB_SmallEffectArgbGet(const TlSmallEffect* small);
VdTexture* TlMB_SmallEffectTextureGet(const TlSmallEffect* small);
VdObject3D* TlMB_GetPtrObject(const TlSmallEffect* small);
KdPoint TlMB_GetNodeWorldPos(TlEffect* effect, int node, const KdPoint* offset);
f32 TlMB_SinValue(u32 cycle, int start, f32 mul, f32 offset, u32 counter);

// Parameter word n of a row as each view; 0 for a word at or past its ParamNum.
u32 TlMB_ParamU32(const TlMomentumInfo* row, u32 n);
s32 TlMB_ParamS32(const TlMomentumInfo* row, u32 n);
f32 TlMB_ParamF32(const TlMomentumInfo* row, u32 n);
