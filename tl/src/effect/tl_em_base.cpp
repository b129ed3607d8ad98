// What the effect tasks share: keeping and ending the tasks of a small effect, node positions of
// the coordinate object, point particles, blend-mode switching, spins, the alpha ramp, and the
// random launch directions with their speed factor.
#include <algorithm>
#include <new>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_task.h"
#include "tl/tl_momentum.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

// Whole-number scale from degrees to the integer angles KdSin and KdCos take here: 90 degrees
// becomes 16380 and 360 becomes 65520.
constexpr int kUnitsPerDegree = 182;

// Integer part (toward zero) of a float, saturating.
s32 Trunc(f32 v) { return KdF32S32(v); }

KdVector Vec(f32 x, f32 y, f32 z) { return KdVector{x, y, z, 0.0f}; }

}  // namespace

// Protocol ----------------------------------------------------------------------------------------

void TlET_StoreTask(TlSmallEffect* small, TlTask* task, void (*release)(TlSmallEffect*)) {
  if (small->pTask || small->ReleaseTask) {
    auto* kept = new (std::nothrow) TlTaskChain{small->pTask, small->ReleaseTask, small->pTaskChain};
    if (!kept) {
      // Nowhere to keep the earlier task: the new one is ended at once rather than lost.
      TlTask* held = small->pTask;
      // The release function finds its task through small->pTask, so the new task sits there for
      // the call and the earlier one is put back afterwards.
      small->pTask = task;
      if (release) release(small);
      small->pTask = held;
      return;
    }
    small->pTaskChain = kept;
  }
  small->pTask = task;
  small->ReleaseTask = release;
}

// Ends the newest task first, then the kept ones from the head of the chain: tasks stored as A, B,
// C are released as C, B, A.
void TlET_ReleaseTasks(TlSmallEffect* small) {
  if (small->ReleaseTask) small->ReleaseTask(small);
  while (TlTaskChain* n = small->pTaskChain) {
    // The node is unlinked and its task moved into pTask before its release runs, because a
    // release such as one built on TlET_KillTask reads the task from there.
    small->pTaskChain = n->pNext;
    small->pTask = n->pTask;
    if (n->ReleaseTask) n->ReleaseTask(small);
    delete n;
  }
  small->pTask = nullptr;
  small->ReleaseTask = nullptr;
}

void TlET_KillTask(TlSmallEffect* small) {
  TlTask* task = small->pTask;
  if (!task) return;
  // A task whose parent was missing is in no tree: no clean-up would ever delete it.
  if (!task->GetSystem()) {
    delete task;
  } else {
    task->Kill();
  }
  // Cleared on both paths, so a second call finds no task and returns at once.
  small->pTask = nullptr;
}

// Blur base ---------------------------------------------------------------------------------------

KdPoint Func_GetNodePos(TlEffect* pEffect, int Node, const KdPoint* pOffPos) {
  KdPoint p{0.0f, 0.0f, 0.0f, 1.0f};
  VdObject3D* obj = TlMB_GetPtrCoordinateObject(pEffect);
  if (!obj) return p;
  alignas(16) f32 m[16];
  obj->GetNodeInfomation(m, Node);
  KdPoint t{};
  KdMatrixGetTranslate(&t, m);
  KdVector o{};
  const KdVector off = pOffPos ? Vec(pOffPos->x, pOffPos->y, pOffPos->z) : Vec(0, 0, 0);
  // The offset goes through the matrix as a vector and the node's translation is added separately
  // below. A null pOffPos counts as a zero offset.
  KdMatrixCalcVector(&o, m, &off);
  p.Set(t.x + o.x, t.y + o.y, t.z + o.z, 1.0f);
  return p;
}

KdPoint Func_GetNodeWorldPos(TlEffect* pEffect, int Node, const KdPoint* pOffPos) {
  KdPoint p = TlMB_GetNodeWorldPos(pEffect, Node, pOffPos);
  // Without a coordinate object the answer is the origin, as in Func_GetNodePos.
  if (!TlMB_GetPtrCoordinateObject(pEffect)) p.SetXYZ(0.0f, 0.0f, 0.0f);
  p.w = 1.0f;
  return p;
}

void DrawParticle(const KdPoint* p, const VdColor* col, f32 scale, int num) {
  VdEnv* env = VdEnvGet();
  if (!env) return;
  // The old size is read first and put back after the draw; the primitive colour is not restored
  // and stays at *col.
  const f32 size = env->GetPrimitiveSize();
  env->SetPrimitiveSize(scale);
  env->SetPrimitiveColor(*col);
  VdParticle3DDraw(p, num, 1);
  env->SetPrimitiveSize(size);
}

// Returns the mode that was active before, or -1 when nothing had to change. With mode 4 active, a
// call with 5 sets 5 and returns 4; passing that 4 back restores it, and passing back -1 does
// nothing. Requests outside 3 to 6 change nothing but still return the current mode.
int ChangeDrawMode(int mode) {
  VdEnv* env = VdEnvGet();
  if (!env) return -1;
  const int now = env->GetBlendMode();
  if (mode == -1 || mode == now) return -1;
  if (mode >= 3 && mode <= 6) {
    env->SetBlendMode(mode);
    return now;
  }
  return now;
}

void RotateXYZ(int XYZ, int Roll) {
  using Rotate = void (*)(f32*, int, const f32*);
  // The axis number runs backwards: 1 turns about Z, 2 about Y and 3 about X.
  constexpr Rotate kAxis[3] = {KdMatrixRotateZ, KdMatrixRotateY, KdMatrixRotateX};
  VdEnv* env = VdEnvGet();
  if (!env || XYZ < 1 || XYZ > 3) return;
  alignas(16) f32 m[16];
  KdMatrixCopy(m, env->GetCurrentMatrix());
  kAxis[XYZ - 1](m, Roll, nullptr);
  env->SetCurrentMatrix(m);
}

void MoveVtoP(KdPoint* Pos, const VdPolygonVertex* Vtx) { Pos->SetXYZ(Vtx->x, Vtx->y, Vtx->z); }
void MoveTVtoP(KdPoint* Pos, const VdTextureVertex* Vtx) { Pos->SetXYZ(Vtx->x, Vtx->y, Vtx->z); }

int DecArufa(int arufa, int dec, int i) {
  // The product and difference are taken unsigned so that overflow wraps instead of being
  // undefined. DecArufa(128, 10, 5) gives 78; with i at 13 the result is -2 and is held at 0.
  const s32 a = static_cast<s32>(static_cast<u32>(arufa) - static_cast<u32>(i) * static_cast<u32>(dec));
  return a < 0 ? 0 : a;
}

// Spark base --------------------------------------------------------------------------------------

int TlET_Units(s32 degrees, s32 per) { return static_cast<int>(static_cast<u32>(degrees) * static_cast<u32>(per)); }

KdVector TlET_SpeedFactor(const Vzero* data, const KdVector& v) {
  // The spread is 0 to 10: above 10 the quotient would be 0 and the factor infinite.
  const s32 spread = std::clamp(data->baratuki, 0, 10);
  f32 k = 1.0f;
  // With a spread of 0 no random number is drawn and the speed is used as it stands.
  if (spread > 0) {
    const f32 r = KdRandom();
    // The quotient is a whole number: a spread of 5 gives 2, so r = 0.5 makes k 0.75. Spreads 6 to
    // 10 all give 1 and behave alike.
    k = 1.0f - r / KdS32F32(10 / spread);
  }
  const f32 s = data->speed * k;
  return Vec(s * v.x, s * v.y, s * v.z);
}

KdVector InitSpherVec(Vzero* data) {
  const f32 r1 = KdRandom();
  // The spread is centred on the base angle. With deg_x 90, degb_x 60 and r1 = 0.25, dx is 15 - 30
  // = -15 and the launch angle becomes 105 degrees.
  const s32 dx = Trunc(KdS32F32(data->degb_x) * r1 - KdS32F32(data->degb_x / 2));
  const f32 r2 = KdRandom();
  const s32 dz = Trunc(KdS32F32(data->degb_z) * r2 - KdS32F32(data->degb_z / 2));
  const int ax = TlET_Units(static_cast<s32>(static_cast<u32>(data->deg_x) - static_cast<u32>(dx)), kUnitsPerDegree);
  const int az = TlET_Units(static_cast<s32>(static_cast<u32>(data->deg_z) - static_cast<u32>(dz)), kUnitsPerDegree);
  // v0 keeps the direction before the speed factor, because TlET_Launch offsets the start point by
  // it; only the returned vector carries the speed.
  data->v0 = Vec(data->r_x * KdCos(ax) * KdCos(az), data->r_y * KdSin(ax), data->r_z * KdSin(az) * KdCos(ax));
  return TlET_SpeedFactor(data, data->v0);
}

KdVector InitConeVec2(Vzero* data) {
  const f32 r1 = KdRandom();
  const int a = TlET_Units(Trunc(360.0f * r1 - 180.0f), kUnitsPerDegree);
  const f32 r2 = KdRandom();
  const f32 r3 = KdRandom();
  // The height is fixed at r_y while x and z get separate random fractions, so the directions
  // scatter over the base of a cone about Y. The two turns below then tip that cone by deg_x about
  // X and by deg_z about Z.
  KdVector v = Vec(data->r_x * KdCos(a) * r2, data->r_y, data->r_z * KdSin(a) * r3);
  const int b = TlET_Units(data->deg_x, kUnitsPerDegree);
  // The new y waits in a local because the z line still needs the old v.y; the x and y pair below
  // follows the same pattern.
  const f32 y = v.y * KdCos(b) + v.z * KdSin(b);
  v.z = -v.y * KdSin(b) + v.z * KdCos(b);
  v.y = y;
  const int c = TlET_Units(data->deg_z, kUnitsPerDegree);
  const f32 x = v.x * KdCos(c) + v.y * KdSin(c);
  v.y = -v.x * KdSin(c) + v.y * KdCos(c);
  v.x = x;
  data->v0 = v;
  return TlET_SpeedFactor(data, v);
}

KdVector InitConeVecRot(Vzero* data, int node, TlEffect* pEffect, const KdVector* vec_standard) {
  const f32 r1 = KdRandom();
  const f32 r2 = KdRandom();
  const f32 r3 = KdRandom();
  // Unlike InitSpherVec, the angle is not centred and runs from zero: degb_x 90 with r1 = 0.5
  // gives 45 degrees.
  const int ax = TlET_Units(Trunc(KdS32F32(data->degb_x) * r1), kUnitsPerDegree);
  const int ay = TlET_Units(Trunc(KdS32F32(data->degb_y) * r2), kUnitsPerDegree);
  const int az = TlET_Units(Trunc(KdS32F32(data->degb_z) * r3), kUnitsPerDegree);
  KdVector v = Vec(vec_standard->x, vec_standard->y, vec_standard->z);
  // Turning an axis about itself changes nothing, so the turn about the standard axis is skipped.
  // The test is exact, so the component must be precisely 1.0f.
  if (vec_standard->x != 1.0f) {
    const f32 y = v.y * KdCos(ax) + v.z * KdSin(ax);
    v.z = -v.y * KdSin(ax) + v.z * KdCos(ax);
    v.y = y;
  }
  if (vec_standard->y != 1.0f) {
    const f32 x = v.x * KdCos(ay) - v.z * KdSin(ay);
    v.z = v.x * KdSin(ay) + v.z * KdCos(ay);
    v.x = x;
  }
  if (vec_standard->z != 1.0f) {
    const f32 x = v.x * KdCos(az) + v.y * KdSin(az);
    v.y = -v.x * KdSin(az) + v.y * KdCos(az);
    v.x = x;
  }
  v = Vec(v.x * data->r_x, v.y * data->r_y, v.z * data->r_z);
  VdObject3D* obj = TlMB_GetPtrCoordinateObject(pEffect);
  // Without a coordinate object the points get no velocity and data->v0 keeps its former value.
  if (!obj) return Vec(0, 0, 0);
  alignas(16) f32 m[16];
  obj->GetNodeInfomation(m, node);
  KdVector turned{};
  KdMatrixCalcVector(&turned, m, &v);
  turned.w = 0.0f;
  data->v0 = turned;
  return TlET_SpeedFactor(data, turned);
}

// Launches shared by the spark and particle tasks ---------------------------------------------------

KdVector TlET_Launch(Vzero* data, s32 type, const KdPoint& start, KdPoint* at) {
  *at = start;
  at->w = 1.0f;
  // Cone launches leave the point at the start position. Below, type 1 moves it a random part of
  // the way along v0 and type 2 the full length.
  if (type >= 3) return InitConeVec2(data);
  const KdVector v = InitSpherVec(data);
  const KdVector& d = data->v0;
  if (type == 1) {
    const f32 r = KdRandom();
    at->Add(r * d.x, r * d.y, r * d.z);
  } else if (type == 2) {
    at->Add(d.x, d.y, d.z);
  }
  return v;
}

// Linear speed change over the count: a = -0.1 at c = 12 gives -0.2, which is held at 0 when stop
// is 1 and returned as it is otherwise.
f32 TlET_Factor(f32 a, s32 stop, s32 c) {
  const f32 f = 1.0f + a * KdS32F32(c);
  return (stop == 1 && f <= 0.0f) ? 0.0f : f;
}

// Counts the points of an angular grid. With degb_x 90, degb_z 360 and deg 30, nx is 3 and nz is
// 12, giving 3 rows (4 with extra_row) of 6 columns. When either extent has a single step, the
// other is used whole, without halving.
s32 TlET_GridCount(const Vzero* data, s32 deg, bool extra_row, s32* rows, s32* columns) {
  *rows = *columns = 0;
  if (deg == 0) return 0;
  s64 nx = s64{data->degb_x} / deg, nz = s64{data->degb_z} / deg;
  if (nx == 0) nx = 1;
  if (nz == 0) nz = 1;
  s64 r = nx, c = nz;
  if (nx != 1 && nz != 1) {
    r = extra_row ? nx + 1 : nx;
    c = nz / 2;
  }
  const s64 n = r * c;
  // On an empty or too large grid both outputs stay 0, so a caller must check the count before
  // dividing by columns.
  if (r <= 0 || c <= 0 || n > 0x7FFFFFFF) return 0;
  *rows = static_cast<s32>(r);
  *columns = static_cast<s32>(c);
  return static_cast<s32>(n);
}

KdVector TlET_GridPoint(const Vzero* data, s32 deg, s32 kind, s32 i, s32 j, const KdPoint& start, KdPoint* at) {
  const int a = TlET_Units(static_cast<s32>(static_cast<u32>(i) * static_cast<u32>(deg)), kUnitsPerDegree);
  const int b = TlET_Units(static_cast<s32>(static_cast<u32>(j) * static_cast<u32>(deg)), kUnitsPerDegree);
  const KdVector g = Vec(data->r_x * KdCos(a) * KdCos(b), data->r_y * KdSin(a), data->r_z * KdSin(b) * KdCos(a));
  *at = start;
  at->w = 1.0f;
  // Kind 5 starts on the grid shape itself and kind 6 at a random fraction of the way out; other
  // kinds start at the given point.
  if (kind == 5) {
    at->Add(g.x, g.y, g.z);
  } else if (kind == 6) {
    const f32 r = KdRandom();
    at->Add(r * g.x, r * g.y, r * g.z);
  }
  return TlET_SpeedFactor(data, g);
}
