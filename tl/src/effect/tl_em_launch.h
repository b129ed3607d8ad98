// What the effect tasks' sources share: launching and moving particles (how many a row launches by
// its kind, every particle's velocity and start, the step of one frame), the row's colour words and
// fades, making a task on its row's first frame, and the small effect's frame as the current matrix.
#pragma once
#include <algorithm>
#include <new>

#include "tl/tl_effect_task.h"
#include "tl/tl_momentum.h"
#include "veldra/vd_attribute.h"

// Spin units a degree of the particle tasks (not the 182 of the launch directions).
inline constexpr s32 kTlSpinUnits = 180;

// Particles a row of kind `type` launches: the row's count for kinds 0 to 3, the grid's for 4 to
// 6, none for any other kind; the grid's rows and columns in *rows, *columns.
inline s32 TlET_LaunchCount(const Vzero* v, s32 type, s32 num, s32 deg, bool extra_row, s32* rows, s32* columns) {
  *rows = *columns = 0;
  if (type >= 0 && type <= 3) return std::max(num, 0);
  if (type >= 4 && type <= 6) return TlET_GridCount(v, deg, extra_row, rows, columns);
  return 0;
}

// Launches `count` particles of kind `type` from `start`: put(i, velocity, start position).
template <class Put>
void TlET_LaunchAll(Vzero* v, s32 type, s32 deg, s32 count, s32 columns, const KdPoint& start, Put put) {
  for (s32 i = 0; i < count; ++i) {
    KdPoint at{};
    KdVector vel{};
    if (type <= 3) {
      vel = TlET_Launch(v, type, start, &at);
    } else {
      vel = TlET_GridPoint(v, deg, type, i / columns, i % columns, start, &at);
    }
    put(i, vel, at);
  }
}

// One frame's move of a particle at c frames: f x velocity plus c x pull.
template <class P>
void TlET_Step(P& p, f32 f, const KdVector& vel, s32 c, const KdVector& pull) {
  const f32 g = KdS32F32(c);
  p.x += f * vel.x + g * pull.x;
  p.y += f * vel.y + g * pull.y;
  p.z += f * vel.z + g * pull.z;
}

// Words 2 to 14 and 21 of a particle row: the launch record, the velocity factor change and its
// stop, and the pull.
inline void TlET_ReadLaunch(const TlMomentumInfo* row, Vzero* v, f32* a, s32* aoption, KdVector* pull) {
  v->deg_x = TlMB_ParamS32(row, 2);
  v->deg_z = TlMB_ParamS32(row, 3);
  v->degb_x = TlMB_ParamS32(row, 4);
  v->degb_z = TlMB_ParamS32(row, 5);
  *a = TlMB_ParamF32(row, 6);
  *aoption = TlMB_ParamS32(row, 7);
  v->r_x = TlMB_ParamF32(row, 8);
  v->r_y = TlMB_ParamF32(row, 9);
  v->r_z = TlMB_ParamF32(row, 10);
  v->speed = TlMB_ParamF32(row, 11);
  *pull = KdVector{TlMB_ParamF32(row, 12), TlMB_ParamF32(row, 13), TlMB_ParamF32(row, 14), 0.0f};
  v->baratuki = TlMB_ParamS32(row, 21);
}

// Words 18 to 20 and 22 to 25 of a particle row: the start offset (w = 1), the blend mode, the
// grid step, the spin axis and the spin per frame at 180 units a degree.
template <class T>
void TlET_ReadPlacement(const TlMomentumInfo* row, T* t) {
  t->_NodePos.Set(TlMB_ParamF32(row, 18), TlMB_ParamF32(row, 19), TlMB_ParamF32(row, 20), 1.0f);
  t->_mode = TlMB_ParamS32(row, 22) + 3;
  t->_deg = TlMB_ParamS32(row, 23);
  t->_rXYZ = TlMB_ParamS32(row, 24);
  t->_deg_speed = TlET_Units(TlMB_ParamS32(row, 25), kTlSpinUnits);
}

// The launch of a particle task by its kind: 0 to 2 on the sphere, 3 in the cone, 4 to 6 on the
// grid; any other kind launches nothing.
template <class T>
void TlET_InitByKind(T* t) {
  if (t->_type >= 0 && t->_type <= 2) {
    t->_InitSpher();
  } else if (t->_type == 3) {
    t->_InitCone();
  } else if (t->_type >= 4 && t->_type <= 6) {
    t->_InitSpherConst();
  } else {
    t->_num = 0;
  }
}

// The colour in the low bytes of words first to first + 3 (A, R, G, B).
inline VdColor TlET_ColourWords(const TlMomentumInfo* info, s32 first) {
  VdColor c{};
  c.SetARGB(static_cast<u8>(TlMB_ParamS32(info, first)), static_cast<u8>(TlMB_ParamS32(info, first + 1)),
            static_cast<u8>(TlMB_ParamS32(info, first + 2)), static_cast<u8>(TlMB_ParamS32(info, first + 3)));
  return c;
}

// A channel d frames into a fade of `time` frames from s to e, truncated towards zero.
inline u8 TlET_Fade(u8 s, u8 e, s32 d, s32 time) { return static_cast<u8>(s + s64{d} * (e - s) / time); }

// The body of a task-type momentum function whose task takes the effect system: the task is made
// on the small effect's first frame of the row and kept in its slot with its release function.
template <class T>
int TlET_CreateOnFirstFrame(TlEffectSystem* system, TlEffect* effect, TlSmallEffect* small, TlMomentumInfo* row,
                            void (*release)(TlSmallEffect*)) {
  if (TlMB_MyCounterGet(small, row) == 0) {
    TlET_StoreTask(small, new (std::nothrow) T(system->TaskPointerGet(), row, effect, small, system), release);
  }
  TlES_IsInCallingTime(small, row);
  return 1;
}

// The current matrix set to the small effect's frame: its inner matrix, then the node's matrix
// when one is given, then the effect's master matrix.
inline void TlET_LoadSmallEffectMatrix(TlEffect* effect, TlSmallEffect* small, const f32* node) {
  VdMatrixUnit();
  VdMatrixMul(TlMB_GetPtrMasterMatrix(effect));
  if (node) VdMatrixMul(node);
  VdMatrixMul(small->InnerMatrix);
}
