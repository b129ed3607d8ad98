// The recycling shared by the burst and streak tasks: the children's colour ramps and velocity
// factor, and the parents' slots with their births, restarts, waits and final end.
#include <new>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_bursts.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"

// Runs the life of recycled children through fixed slots. A parent's _Births fills the slots in
// order, and _Exec then counts each child down and either restarts it in place, makes it wait or
// kills it, so a child object is reused rather than made anew. Slot state 0 is alive, 1 is empty
// and 2 is waiting for a restart. The child base reads its motion and colours from the momentum by
// word index and steps through two colour ramps, the second starting from whatever colour the
// first has reached.
TlRampChild::TlRampChild(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                         const TlRampWords& w)
    : TlTask(parent), _pMI(info), _pEF(effect), _pSE(small), _words(w) {
  _Col_E2 = TlET_ColourWords(info, w.end2);
  _time2 = TlMB_ParamS32(info, w.time2);
  _Col2StartFrame = TlMB_ParamS32(info, w.start2);
  _FlagCol2 = 0;
}

void TlRampChild::_ReadMotion(const TlMotionWords& w) {
  _vzero.deg_x = TlMB_ParamS32(_pMI, w.deg_x);
  _vzero.deg_z = TlMB_ParamS32(_pMI, w.deg_z);
  _vzero.degb_x = TlMB_ParamS32(_pMI, w.degb_x);
  _vzero.degb_z = TlMB_ParamS32(_pMI, w.degb_z);
  _vzero.baratuki = TlMB_ParamS32(_pMI, w.baratuki);
  // radii, like pull below, is the first of three consecutive words.
  _vzero.r_x = TlMB_ParamF32(_pMI, w.radii);
  _vzero.r_y = TlMB_ParamF32(_pMI, w.radii + 1);
  _vzero.r_z = TlMB_ParamF32(_pMI, w.radii + 2);
  _vzero.speed = TlMB_ParamF32(_pMI, w.speed);
  _a = TlMB_ParamF32(_pMI, w.a);
  _aoption = TlMB_ParamS32(_pMI, w.aoption);
  _type = TlMB_ParamS32(_pMI, w.type);
  _gPower.Set(TlMB_ParamF32(_pMI, w.pull), TlMB_ParamF32(_pMI, w.pull + 1), TlMB_ParamF32(_pMI, w.pull + 2), 1.0f);
}

void TlRampChild::_RestartRamps() {
  // Read again on each restart, since _RampStep overwrites the first ramp's colours and length
  // with the second's.
  _Col_S = TlET_ColourWords(_pMI, _words.start);
  _Col_E = TlET_ColourWords(_pMI, _words.end);
  _time = TlMB_ParamS32(_pMI, _words.time);
  _StartFrame = 0;
  _counter = 0;
  _col = _Col_S;
}

f32 TlRampChild::_Factor(s32 t) const { return TlET_Factor(_a, _aoption, t); }

void TlRampChild::SetCol() {
  const s64 d = s64{_counter} - _StartFrame;
  if (d < _time) {
    const s32 di = static_cast<s32>(d);
    _col.SetARGB(TlET_Fade(_Col_S.a, _Col_E.a, di, _time), TlET_Fade(_Col_S.r, _Col_E.r, di, _time),
                 TlET_Fade(_Col_S.g, _Col_E.g, di, _time), TlET_Fade(_Col_S.b, _Col_E.b, di, _time));
  } else {
    _col = _Col_E;
  }
}

void TlRampChild::_RampStep(s32 t) {
  // With _Col2StartFrame 20 and _time2 10, frames 20 to 29 fade and frame 30 onwards shows
  // _Col_E2. Taking _col as the new start avoids a jump if the first ramp is unfinished.
  if (t == _Col2StartFrame) {
    _Col_E = _Col_E2;
    _Col_S = _col;
    _time = _time2;
    _StartFrame = _Col2StartFrame;
  }
  SetCol();
}

template <class C>
TlRecycleParent<C>::TlRecycleParent(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlTask(parent), _pMI(info), _pEF(effect), _pSE(small) {}

template <class C>
TlRecycleParent<C>::~TlRecycleParent() {
  delete[] _child_life;
  delete[] _child_state;
  delete[] _Child_Ptr;
}

template <class C>
bool TlRecycleParent<C>::_AllocSlots(s32 slots) {
  // Stays 0 unless all three arrays exist, so loops over the slots do nothing after a failure.
  _slots = 0;
  if (slots <= 0) return false;
  const u32 n = static_cast<u32>(slots);
  _child_life = new (std::nothrow) s32[n]();
  _child_state = new (std::nothrow) s32[n];
  _Child_Ptr = new (std::nothrow) C*[n]();
  if (!_child_life || !_child_state || !_Child_Ptr) return false;
  for (u32 i = 0; i < n; ++i) _child_state[i] = 1;
  _slots = slots;
  return true;
}

template <class C>
void TlRecycleParent<C>::_Position(bool world) {
  if (_node_num == -1) {
    KdMatrixGetTranslate(&_vPos, _pSE->InnerMatrix);
  } else {
    _vPos = world ? Func_GetNodeWorldPos(_pEF, _node_num, &_off_pos) : Func_GetNodePos(_pEF, _node_num, &_off_pos);
  }
  _vPos.w = 1.0f;
}

template <class C>
void TlRecycleParent<C>::_Births(s32 c, s32 group) {
  if (_Suicide != -1 && c >= _Suicide) return;
  if (_birth_num >= _slots || c % _koma != 0) return;
  // Children of a parent in no tree would never run.
  if (!GetSystem()) return;
  for (s32 k = 0; k < group && _birth_num < _slots; ++k) {
    C* child = _Bear();
    if (!child) return;
    _Child_Ptr[_birth_num] = child;
    _child_life[_birth_num] = _lifetime;
    _child_state[_birth_num] = 0;
    ++_birth_num;
  }
}

template <class C>
C* TlRecycleParent<C>::_Bear() {
  return new (std::nothrow) C(this, _pMI, _pEF, _pSE, _vPos);
}

template <class C>
bool TlRecycleParent<C>::_Exec(s32 i, s32 n, bool wait) {
  if (_child_state[i] == 2) {
    if (--_child_life[i] == 0) {
      _Child_Ptr[i]->Reset(_vPos);
      _child_life[i] = _lifetime;
      _child_state[i] = 0;
    }
    return false;
  }
  if (_child_state[i] != 0) return false;
  // With _lifetime 3 the calls count 2, 1, 0 and then -1, so the fourth call ends the life.
  if (--_child_life[i] != -1) return true;
  // _Suicide ends a child only when its life runs out, not in mid-flight.
  if (_Suicide != -1 && n >= _Suicide) {
    _Child_Ptr[i]->Kill();
    _Child_Ptr[i] = nullptr;
    _child_state[i] = 1;
    return false;
  }
  if (wait && _lifetime < _koma) {
    // With _lifetime 3 and _koma 5 the slot waits two calls, and the second of them restarts the
    // child.
    _child_life[i] = _koma - _lifetime;
    _child_state[i] = 2;
  } else {
    _Child_Ptr[i]->Reset(_vPos);
    _child_life[i] = _lifetime;
  }
  return true;
}

// The template bodies are in this source file, so a new child type needs its own line here or it
// will not link.
template class TlRecycleParent<PVetexChild>;
template class TlRecycleParent<LineChild>;

void relpellin_pv(TlSmallEffect* small) { TlET_KillTask(small); }
