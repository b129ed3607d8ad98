// Accessors momentum functions read the kernel's records through, the momentum matrix's cleared
// state and the loading of the built-in table into a kernel.
#include "tl/tl_momentum.h"

#include <cstring>

#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"

// Gives momentum functions their view of an effect: whether a row is due, how long it has run,
// which matrix and object apply, and what its parameters are. A row's time window is tested first,
// then its counter is taken from the window's start and can feed the sine helper.
int TlES_ClearMomentumMatrix(TlMomentumMatrix* mm) {
  if (!mm) return 0;
  for (int i = 0; i < 6; ++i) mm->f32_[i] = 0.0f;
  for (int i = 6; i < 9; ++i) mm->f32_[i] = 1.0f;
  mm->MomFuncCache = nullptr;
  return 1;
}

// Both ends are inclusive: with 10 and 20, counters 10 to 20 pass and 21 does not. An end of -1
// leaves the window open, and a start of -1 passes at once, even when an end is given.
int TlES_IsInCallingTime(const TlSmallEffect* small, const TlMomentumInfo* row) {
  if (!small || !row) return 0;
  if (row->StartTime == -1) return 1;
  if (small->MyCounter < row->StartTime) return 0;
  if (row->EndTime != -1 && row->EndTime < small->MyCounter) return 0;
  return 1;
}

// With a start of 10, counter 25 gives 15; a negative start counts as 0. Neither pointer may be
// null.
s32 TlMB_MyCounterGet(const TlSmallEffect* small, const TlMomentumInfo* row) {
  const s32 start = row->StartTime < 0 ? 0 : row->StartTime;
  return small->MyCounter - start;
}

f32* TlMB_GetPtrMasterMatrix(TlEffect* effect) {
  if (!effect) return nullptr;
  return effect->pMasterMat ? effect->pMasterMat : effect->MasterMatrix;
}

VdObject3D* TlMB_GetPtrCoordinateObject(const TlEffect* effect) { return effect ? effect->pCoordObj : nullptr; }

VdColorReal TlMB_SmallEffectArgbGet(const TlSmallEffect* small) { return small->ARGB; }

VdTexture* TlMB_SmallEffectTextureGet(const TlSmallEffect* small) {
  if (!small || !small->pVdObj) return nullptr;
  return small->pVdObj->GetTexture();
}

VdObject3D* TlMB_GetPtrObject(const TlSmallEffect* small) { return small ? small->pVdObj : nullptr; }

KdPoint TlMB_GetNodeWorldPos(TlEffect* effect, int node, const KdPoint* offset) {
  KdPoint p{};
  p.Set(0, 0, 0, 0);
  if (!effect || !effect->pCoordObj) return p;
  f32 m[16];
  KdMatrixCopy(m, TlMB_GetPtrMasterMatrix(effect));
  f32 converted[16];
  // When the object gives no matrix for the node, m stays the master matrix and the position comes
  // from there.
  if (effect->pCoordObj->GetNodeConverted(converted, m, node)) KdMatrixCopy(m, converted);
  p.Set(m[12], m[13], m[14], m[15]);
  p.Normal();
  if (offset) {
    const KdVector v{offset->x, offset->y, offset->z, 0.0f};
    KdVector t{};
    KdMatrixCalcVector(&t, m, &v);
    p.Add(t.x, t.y, t.z);
  }
  p.w = 1.0f;
  return p;
}

f32 TlMB_SinValue(u32 cycle, int start, f32 mul, f32 offset, u32 counter) {
  // A cycle of 0 has no turn to divide: the wave stays at its start angle.
  if (cycle == 0) return offset + mul * KdSin(start);
  // A full turn is 65536 steps: with cycle 60, counter 15 and start 0 the angle is 16384, a
  // quarter turn. A negative start wraps correctly, as 65536 divides the u32 range.
  const u32 a = (counter * 65536u) / cycle + static_cast<u32>(start);
  return offset + mul * KdSin(static_cast<int>(a % 65536u));
}

u32 TlMB_ParamU32(const TlMomentumInfo* row, u32 n) {
  if (!row || n >= row->ParamNum) return 0;
  u32 v;
  std::memcpy(&v, row->Params() + 4 * n, 4);
  return v;
}

s32 TlMB_ParamS32(const TlMomentumInfo* row, u32 n) { return static_cast<s32>(TlMB_ParamU32(row, n)); }

f32 TlMB_ParamF32(const TlMomentumInfo* row, u32 n) {
  const u32 w = TlMB_ParamU32(row, n);
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

int TlMF_SystemMomentumSetAll(TlEffectSystem* system) {
  if (!system) return 0;
  // Only the id -1 ends the walk; a null function is just skipped.
  for (const TlMF_FunctionTable* row = TlMF_SystemMomentumTable; row->MomentumID != -1; ++row) {
    if (row->Func) system->MomentumFunctionAttach(row->Func, row->MomentumID);
  }
  return 1;
}
