// Spark lines: a burst of sparks from one start point, each a child task flying under its own
// velocity factor and a constant pull with a short fading trail; the root gathers the trails,
// colours them with the small effect and draws them as one line list.
#include <algorithm>
#include <cstring>
#include <new>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_tasks.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_env.h"

namespace {

constexpr s32 kMaxKeep = 10;

}  // namespace

// The root and its children both size their trails by this, so a child's points always fit the
// root's slots. Word 22 of 0 gives 1, and 25 gives 10.
s32 TlET_SparkKeep(const TlMomentumInfo* info) { return std::clamp(TlMB_ParamS32(info, 22), 1, kMaxKeep); }

RootSparkLine::RootSparkLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlTask(parent), _pSEffect(small) {
  line_num = std::max(TlMB_ParamS32(info, 1), 0);
  prim_size = TlMB_ParamF32(info, 8);
  // Kept as a float and turned back into an integer in Draw.
  draw_mode = KdS32F32(TlMB_ParamS32(info, 18) + 3);
  // A trail holds 1 to 10 points: 0 would divide the alpha step by zero, more overflow a LineInfo.
  _keep_num = TlET_SparkKeep(info);
  KdMatrixCopy(_par_matrix, TlMB_GetPtrMasterMatrix(effect));
  // A root in no tree has no children to run; an allocation that fails leaves no sparks.
  if (!GetSystem() || line_num == 0) {
    line_num = 0;
    return;
  }
  // The product is taken in 64 bits so that a huge row cannot wrap: 300,000,000 lines of 10 points
  // make 3,000,000,000, which is past the s32 limit and takes the failure path below.
  const s64 vertices = s64{line_num} * _keep_num;
  Line = vertices <= 0x7FFFFFFF ? new (std::nothrow) VdPolygonVertex[static_cast<u32>(vertices)]() : nullptr;
  Child_Ptr = new (std::nothrow) ChildSparkLine*[static_cast<u32>(line_num)]();
  if (!Line || !Child_Ptr) {
    // With line_num at 0, Main and Draw touch neither array, so either may be null; the destructor
    // frees whichever was made.
    line_num = 0;
    return;
  }
  KdPoint s{};
  const KdPoint off{TlMB_ParamF32(info, 14), TlMB_ParamF32(info, 15), TlMB_ParamF32(info, 16), 1.0f};
  // A negative node number makes words 14 to 16 the start point itself; otherwise they are an
  // offset handed to the node lookup.
  if (TlMB_ParamS32(info, 13) < 0) {
    s = off;
  } else {
    s = Func_GetNodePos(effect, TlMB_ParamS32(info, 13), &off);
  }
  s.w = 1.0f;
  for (s32 i = 0; i < line_num; ++i) {
    Child_Ptr[i] = new (std::nothrow) ChildSparkLine(this, info, effect, small, s);
    // Cutting line_num to the children made so far keeps GetLineInfo from reaching a null pointer.
    if (!Child_Ptr[i]) {
      line_num = i;
      break;
    }
  }
}

RootSparkLine::~RootSparkLine() {
  delete[] Line;
  // Frees only the array of pointers; the sparks are child tasks of this one and are not deleted
  // here.
  delete[] Child_Ptr;
}

LineInfo RootSparkLine::GetLineInfo(int num) const {
  LineInfo info{};
  const ChildSparkLine* c = Child_Ptr[num];
  const s32 n = std::min(_keep_num, c->_keep);
  // A child whose allocation failed has _keep 0 and a null array may stand behind it, so the copy
  // is skipped and the points stay as initialised.
  if (n > 0) std::memcpy(info.pLine, c->VdPol, sizeof(VdPolygonVertex) * static_cast<u32>(n));
  return info;
}

void RootSparkLine::Main() {
  const VdColorReal argb = TlMB_SmallEffectArgbGet(_pSEffect);
  _col.SetColorReal(&argb);
  for (s32 i = 0; i < line_num; ++i) {
    const LineInfo info = GetLineInfo(i);
    VdPolygonVertex* out = &Line[i * _keep_num];
    for (s32 k = 0; k < _keep_num; ++k) {
      out[k] = info.pLine[k];
      // Alpha is left as the child wrote it, since it carries the fade along the trail.
      out[k].col.r = _col.r;
      out[k].col.g = _col.g;
      out[k].col.b = _col.b;
    }
  }
}

void RootSparkLine::Draw() {
  if (line_num == 0) return;
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->PushMatrix();
  // The sparks' points lie in the space of the master matrix as copied at construction, so later
  // changes to the effect's matrix do not move them.
  env->SetCurrentMatrix(_par_matrix);
  env->SetBlendMode(KdF32S32(draw_mode));
  env->SetPrimitiveSize(prim_size);
  VdLine3DDrawList(Line, line_num * _keep_num, _keep_num, 1);
  env->PopMatrix();
  env->PopAttribute();
}

ChildSparkLine::ChildSparkLine(TlTask* parent, TlMomentumInfo* info, TlEffect*, TlSmallEffect* small, KdPoint start)
    : TlTask(parent), _pSEffect(small) {
  // The row must be read and the start point set before the launch, which uses both.
  _SetInfo(info);
  _StartPos = start;
  if (_type < 3) {
    _InitSpher();
  } else {
    _InitCone();
  }
  _point.w = 1.0f;
  // The whole trail starts at the launch point, so the first frames draw a short line growing from
  // there and not one reaching back to the origin.
  for (s32 i = 0; i < _keep; ++i) {
    pre_point[i] = _point;
    VdPol[i].x = _point.x;
    VdPol[i].y = _point.y;
    VdPol[i].z = _point.z;
  }
  counter = 0;
  // Divides by the clamped row value and not by _keep, which is 0 after a failed allocation. A
  // trail of 10 steps by 25, giving alphas 255, 230 and so on down to 30.
  _decArufa = 255 / TlET_SparkKeep(info);
}

ChildSparkLine::~ChildSparkLine() {
  delete[] VdPol;
  delete[] pre_point;
}

void ChildSparkLine::_SetInfo(TlMomentumInfo* info) {
  _type = TlMB_ParamS32(info, 0);
  const s32 keep = TlET_SparkKeep(info);
  VdPol = new (std::nothrow) VdPolygonVertex[static_cast<u32>(keep)]();
  pre_point = new (std::nothrow) KdPoint[static_cast<u32>(keep)]();
  _keep = VdPol && pre_point ? keep : 0;
  _a = TlMB_ParamF32(info, 6);
  _aoption = TlMB_ParamS32(info, 7);
  _gPower.Set(TlMB_ParamF32(info, 19), TlMB_ParamF32(info, 20), TlMB_ParamF32(info, 21), 0.0f);
  _vzero.deg_x = TlMB_ParamS32(info, 9);
  _vzero.deg_z = TlMB_ParamS32(info, 10);
  _vzero.baratuki = TlMB_ParamS32(info, 17);
  _vzero.degb_x = TlMB_ParamS32(info, 11);
  _vzero.degb_z = TlMB_ParamS32(info, 12);
  _vzero.r_x = TlMB_ParamF32(info, 3);
  _vzero.r_y = TlMB_ParamF32(info, 4);
  _vzero.r_z = TlMB_ParamF32(info, 5);
  _vzero.speed = TlMB_ParamF32(info, 2);
}

void ChildSparkLine::_InitSpher() { _vec = TlET_Launch(&_vzero, _type, _StartPos, &_point); }
void ChildSparkLine::_InitCone() { _vec = TlET_Launch(&_vzero, 3, _StartPos, &_point); }

void ChildSparkLine::MainSpark() {
  const s32 c = counter;
  const KdVector pull{_gPower.x, _gPower.y, _gPower.z, 0.0f};
  // The pull is scaled by the frame count and added straight to the position: nothing on frame 0,
  // then 1, 2 and 3 times, so 6 pulls in all after four frames.
  TlET_Step(_point, TlET_Factor(_a, _aoption, c), _vec, c, pull);
  // Shifts from the old end towards the new; the other direction would copy the newest point over
  // the whole trail.
  for (s32 i = _keep - 1; i > 0; --i) pre_point[i] = pre_point[i - 1];
  if (_keep > 0) pre_point[0] = _point;
  ++counter;
}

void ChildSparkLine::_DrawSpark() {
  for (s32 i = 0; i < _keep; ++i) {
    VdPol[i].x = pre_point[i].x;
    VdPol[i].y = pre_point[i].y;
    VdPol[i].z = pre_point[i].z;
    VdPol[i].col.a = static_cast<u8>(std::max(255 - i * _decArufa, 1));
  }
}

void ChildSparkLine::Main() {
  MainSpark();
  _DrawSpark();
}

void relpellin_sparkline_fast(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(Tl_CreateSparkLine) {
  if (TlMB_MyCounterGet(small, row) != 0) return 1;
  TlET_StoreTask(small, new (std::nothrow) RootSparkLine(system->TaskPointerGet(), row, effect, small),
                 relpellin_sparkline_fast);
  return 1;
}
