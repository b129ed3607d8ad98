// Effect tasks: how a task-type momentum function makes a task for its small effect and ends it
// with it, the base functions the blur, spark and particle tasks share, and the launch-direction
// record with its random direction generators.
#pragma once
#include "kaldo/kd_math.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_momentum_functions.h"
#include "tl/tl_task.h"
#include "veldra/vd_primitive.h"

// The launch-direction record of the spark and particle tasks.
struct Vzero {
  s32 deg_x = 0;
  s32 deg_z = 0;
  s32 baratuki = 0;  // speed spread 0 (none) to 10; taken as 0 below and 10 above
  s32 degb_x = 0;
  s32 degb_y = 0;
  s32 degb_z = 0;
  f32 r_x = 0, r_y = 0, r_z = 0;
  f32 speed = 0;
  KdVector v0{};  // the last direction made, before the speed factor
};

// An earlier task of a small effect, kept while a later one holds its slot.
struct TlTaskChain {
  TlTask* pTask;
  void (*ReleaseTask)(TlSmallEffect*);
  TlTaskChain* pNext;
};

// Puts a new task (null when it could not be made) and its release function in the small
// effect's slot; a task already there is kept on the chain and ended with the small effect.
void TlET_StoreTask(TlSmallEffect* small, TlTask* task, void (*release)(TlSmallEffect*));
// Ends every task of the small effect: the one in its slot, then the chain.
void TlET_ReleaseTasks(TlSmallEffect* small);
// The body of every release function: the slot's task is killed (deleted at once when it was
// never linked into a tree) and the slot cleared; nothing for an empty slot.
void TlET_KillTask(TlSmallEffect* small);

// Blur base functions.
KdPoint Func_GetNodePos(TlEffect* pEffect, int Node, const KdPoint* pOffPos);
KdPoint Func_GetNodeWorldPos(TlEffect* pEffect, int Node, const KdPoint* pOffPos);
void DrawParticle(const KdPoint* p, const VdColor* col, f32 scale, int num);
int ChangeDrawMode(int mode);
void RotateXYZ(int XYZ, int Roll);
void MoveVtoP(KdPoint* Pos, const VdPolygonVertex* Vtx);
void MoveTVtoP(KdPoint* Pos, const VdTextureVertex* Vtx);
int DecArufa(int arufa, int dec, int i);

// Spark base functions: each answers a launch velocity and leaves the unscaled direction in v0.
KdVector InitConeVecRot(Vzero* data, int node, TlEffect* pEffect, const KdVector* vec_standard);
KdVector InitSpherVec(Vzero* data);
KdVector InitConeVec2(Vzero* data);
// The speed factor of the record applied to v (one KdRandom draw with a spread); v0 is not written.
KdVector TlET_SpeedFactor(const Vzero* data, const KdVector& v);
// Angle units of a degree count at `per` units a degree, wrapping as 32-bit words do.
int TlET_Units(s32 degrees, s32 per);

// The shared launch of the spark and particle tasks for the kinds below 4: 0, 1 and 2 along a
// sphere direction (starting at S, at S plus a random part of the direction, or at S plus it),
// 3 and above inside a cone from S. Answers the velocity and writes the start.
KdVector TlET_Launch(Vzero* data, s32 type, const KdPoint& start, KdPoint* at);
// The velocity factor after c frames: 1 + a x c, held at 0 when `stop` is 1 and it reaches 0.
f32 TlET_Factor(f32 a, s32 stop, s32 c);

// The constant sphere grid of the particle kinds 4 to 6: the number of its points (0 when the
// step is 0 or the count does not fit), nx + 1 rows when `extra_row`, else nx.
s32 TlET_GridCount(const Vzero* data, s32 deg, bool extra_row, s32* rows, s32* columns);
// Grid point (i, j): its velocity, and its start for kind 4, 5 or 6 in *at.
KdVector TlET_GridPoint(const Vzero* data, s32 deg, s32 kind, s32 i, s32 j, const KdPoint& start, KdPoint* at);

// Release functions.
void relpellin_blur3(TlSmallEffect* small);
void relpellin_sparkline_fast(TlSmallEffect* small);
void relpellin_par(TlSmallEffect* small);
void relpellin_parver(TlSmallEffect* small);
void relpellin_parverblur(TlSmallEffect* small);

// Task-type momentum functions.
TL_MOMENTUM_FUNCTION(TlMF_CreateBlur3);
TL_MOMENTUM_FUNCTION(Tl_CreateSparkLine);
TL_MOMENTUM_FUNCTION(TlMF_CreateParticle);
TL_MOMENTUM_FUNCTION(TlMF_CreateParticleVertex);
TL_MOMENTUM_FUNCTION(TlMF_CreateParticleVertexBlur);
