// Recycled streaks: groups of one-point children born at a fixed interval, each leaving a trail of
// its last positions in one colour; the parent gathers every trail and draws them as one line list.
#include <algorithm>
#include <new>

#include "tl/tl_effect_bursts.h"
#include "tl/tl_momentum.h"
#include "veldra/vd_env.h"

namespace {

// Keeps a pool of moving points and draws the path each has just covered. The parent's Main finds
// the birth position, bears a group when one is due, then runs its slots and copies each trail
// still shown into _PVLine, which Draw submits as lines of _child_pnum points. Each child's Main
// moves its point and shifts its trail. Parent and child both take the trail length from
// TlET_StreakPoints, and the copy relies on the two being equal.
constexpr s32 kMaxTrail = 10;
constexpr s32 kLineBlend = 4;
constexpr TlRampWords kStreakRamps{25, 29, 33, 35, 36, 40};
constexpr TlMotionWords kStreakMotion{5, 6, 7, 8, 11, 14, 23, 9, 10, 4, 15};

}  // namespace

s32 TlET_StreakPoints(const TlMomentumInfo* info) { return std::clamp(TlMB_ParamS32(info, 3), 1, kMaxTrail); }

LineParent::LineParent(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlRecycleParent(parent, info, effect, small) {
  _child_num = std::max(TlMB_ParamS32(info, 0), 0);
  _lifetime = TlMB_ParamS32(info, 1);
  _koma = std::max(TlMB_ParamS32(info, 2), 1);
  // The trail holds ten points: a longer one would write past it.
  _child_pnum = TlET_StreakPoints(info);
  // With _lifetime 30 and _koma 10 there are 3 groups, and 4 children a group make 12 slots.
  _group_num = std::max(_lifetime / _koma, 1);
  _birth_num = 0;
  _Suicide = TlMB_ParamS32(info, 34);
  _node_num = TlMB_ParamS32(info, 19);
  _off_pos.Set(TlMB_ParamF32(info, 20), TlMB_ParamF32(info, 21), TlMB_ParamF32(info, 22), 1.0f);
  _size = TlMB_ParamF32(info, 18);
  _collect_num = 0;
  const s64 all = s64{_group_num} * _child_num;
  // Keeps slots times the longest trail within 32 bits, so _all_point cannot overflow.
  if (all > 0x7FFFFFFF / kMaxTrail || !_AllocSlots(static_cast<s32>(all))) return;
  _PVLine = new (std::nothrow) VdPolygonVertex[static_cast<u32>(all * _child_pnum)]();
  if (!_PVLine) {
    // With no slots, Main neither bears nor runs children.
    _slots = 0;
    return;
  }
  _all_num = static_cast<s32>(all);
  _all_point = _all_num * _child_pnum;
  for (s32 i = 0; i < _all_point; ++i) _PVLine[i].col.SetARGB(0, 255, 255, 255);
}

LineParent::~LineParent() { delete[] _PVLine; }

void LineParent::Main() {
  const s32 n = TlMB_MyCounterGet(_pSE, _pMI);
  _Position(true);
  // Emptied before the slots run, since CollectChildInfo packs the trails one after another from
  // here.
  _collect_num = 0;
  // With _koma 10, births fall on counts 1, 11, 21 and so on until the slots are full.
  _Births(n - 1, _child_num);
  for (s32 i = 0; i < _slots; ++i) child_exec(i);
}

void LineParent::child_exec(int slot) {
  if (_Exec(slot, TlMB_MyCounterGet(_pSE, _pMI), false)) CollectChildInfo(slot);
}

void LineParent::CollectChildInfo(int slot) {
  const VdPolygonVertex* trail = _Child_Ptr[slot]->RetPoint(0);
  std::copy_n(trail, _child_pnum, &_PVLine[_collect_num]);
  _collect_num += _child_pnum;
}

void LineParent::Draw() {
  // A parent whose line list could not be made has nothing to draw.
  if (!_PVLine) return;
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->PushMatrix();
  env->SetBlendMode(kLineBlend);
  env->SetCurrentMatrix(TlMB_GetPtrMasterMatrix(_pEF));
  env->SetPrimitiveSize(_size);
  VdLine3DDrawList(_PVLine, _collect_num, _child_pnum, 1);
  env->PopMatrix();
  env->PopAttribute();
}

LineChild::LineChild(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, KdPoint start)
    : TlRampChild(parent, info, effect, small, kStreakRamps) {
  _num = TlET_StreakPoints(info);
  AllInit(start);
}

void LineChild::AllInit(KdPoint p) {
  _ReadMotion(kStreakMotion);
  Reset(p);
}

void LineChild::Reset(KdPoint p) {
  if (_type >= 0 && _type <= 2) {
    InitSpher(p);
  } else if (_type == 3) {
    InitCone(p);
  }
  _RestartRamps();
}

// Collapses the trail onto one point, so a restarted streak draws no line from where it last
// ended.
void LineChild::_Fill(const KdPoint& p) {
  for (s32 m = 0; m < _num; ++m) {
    _PolyVertex[m].x = p.x;
    _PolyVertex[m].y = p.y;
    _PolyVertex[m].z = p.z;
  }
}

void LineChild::InitSpher(KdPoint p) {
  _vVec = TlET_Launch(&_vzero, _type, p, &_vPos);
  _Fill(_vPos);
}

void LineChild::InitCone(KdPoint p) {
  _vVec = TlET_Launch(&_vzero, 3, p, &_vPos);
  _Fill(_vPos);
}

void LineChild::SetCol() {
  TlRampChild::SetCol();
  for (s32 m = 0; m < _num; ++m) _PolyVertex[m].col = _col;
}

void LineChild::Main() {
  const s32 t = _counter;
  const f32 f = _Factor(t);
  const f32 g = KdS32F32(t);
  // The pull grows with age: after t = 0, 1 and 2 it has moved the point by 3 times _gPower.
  _vPos.Add(_vVec.x * f + _gPower.x * g, _vVec.y * f + _gPower.y * g, _vVec.z * f + _gPower.z * g);
  // From the tail forwards, or each point would be overwritten before it was copied.
  for (s32 m = _num - 2; m >= 0; --m) _PolyVertex[m + 1] = _PolyVertex[m];
  _PolyVertex[0].x = _vPos.x;
  _PolyVertex[0].y = _vPos.y;
  _PolyVertex[0].z = _vPos.z;
  _RampStep(t);
  ++_counter;
}
