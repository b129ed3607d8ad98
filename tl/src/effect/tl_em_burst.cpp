// Recycled bursts: each child of a burst parent is one burst of points launched from the parent's
// position by one of eight kinds, moved under a velocity factor and a pull, coloured by two ramps
// and grown by a scale animation; the parent gathers every live burst and draws sprites in one
// call, or the small effect's model at every point.
#include <algorithm>
#include <new>

#include "kaldo/kd_math.h"
#include "tl/tl_effect_bursts.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

// A row with this MomentumID draws the small effect's model at each point; other rows draw
// sprites.
constexpr s32 kObjectId = 516;
constexpr TlRampWords kBurstRamps{29, 33, 37, 40, 41, 45};
constexpr TlMotionWords kBurstMotion{4, 5, 6, 7, 10, 13, 23, 8, 9, 3, 14};

s32 ObjectOn(const TlMomentumInfo* info) { return info->MomentumID == kObjectId ? 1 : 0; }

// Words 4 to 7 of a burst row: the launch angles and the grid extents.
void ReadAngles(const TlMomentumInfo* info, Vzero* v) {
  v->deg_x = TlMB_ParamS32(info, 4);
  v->deg_z = TlMB_ParamS32(info, 5);
  v->degb_x = TlMB_ParamS32(info, 6);
  // Word 5 serves twice: as deg_z for the launches that use a base angle and as degb_y for the
  // rotated cone of InitConeVecRot.
  v->degb_y = TlMB_ParamS32(info, 5);
  v->degb_z = TlMB_ParamS32(info, 7);
}

s32 RandomAngle(s32 range) { return static_cast<s32>(KdS32F32(range) * KdRandom()); }

}  // namespace

// Parent and child both size their arrays with this count, so they agree for the same row. Types 4
// to 6 take it from the angular grid; the others use word 0, with negative values raised to 0.
s32 TlET_BurstPoints(const TlMomentumInfo* info) {
  const s32 type = TlMB_ParamS32(info, 3);
  if (type < 4 || type > 6) return std::max(TlMB_ParamS32(info, 0), 0);
  Vzero v{};
  ReadAngles(info, &v);
  s32 rows, columns;
  return TlET_GridCount(&v, TlMB_ParamS32(info, 39), false, &rows, &columns);
}

PVetexParent::PVetexParent(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlRecycleParent(parent, info, effect, small) {
  _ObjectOn = ObjectOn(info);
  _lifetime = TlMB_ParamS32(info, 1);
  // At least 1, because the lifetime is divided by it next. A lifetime of 30 with a step of 5
  // gives 6 child slots.
  _koma = std::max(TlMB_ParamS32(info, 2), 1);
  _child_num = std::max(_lifetime / _koma, 1);
  _child_pnum = TlET_BurstPoints(info);
  _birth_num = 0;
  _hTex = TlMB_SmallEffectTextureGet(small);
  _dMode = TlMB_ParamS32(info, 24) + 3;
  _Suicide = TlMB_ParamS32(info, 38);
  _node_num = TlMB_ParamS32(info, 19);
  _off_pos.Set(TlMB_ParamF32(info, 20), TlMB_ParamF32(info, 21), TlMB_ParamF32(info, 22), 1.0f);
  _collect_num = 0;
  // Room for every point of every child at once, which lets CollectChildInfo append without a
  // bound check. The product is taken in 64 bits so that an oversized row is caught here.
  const s64 vertices = s64{_child_num} * _child_pnum;
  if (vertices > 0x7FFFFFFF || !_AllocSlots(_child_num)) {
    _child_num = _slots = 0;
    return;
  }
  const u32 n = static_cast<u32>(vertices);
  _PVertex = new (std::nothrow) VdParticleVertex[n]();
  if (_ObjectOn) _Rot = new (std::nothrow) KdRotation[n]();
  if (!_PVertex || (_ObjectOn && !_Rot)) {
    // With no slots the loop in Main runs no child, so nothing is collected or drawn.
    _child_num = _slots = 0;
    return;
  }
  // The texture index, texture corners and starting values are written once here; each frame
  // CollectChildInfo replaces only position, size, colour and rotation.
  const VdColor start = TlET_ColourWords(info, 29);
  for (u32 i = 0; i < n; ++i) {
    VdParticleVertex& p = _PVertex[i];
    p.tex = 0;
    p.w = p.h = 0.5f;
    p.u0 = p.v0 = 0.0f;
    p.u1 = p.v1 = 1.0f;
    p.col = start;
    p.rz = 0;
  }
}

PVetexParent::~PVetexParent() {
  delete[] _PVertex;
  delete[] _Rot;
}

void PVetexParent::Main() {
  const s32 n = TlMB_MyCounterGet(_pSE, _pMI);
  _Position(false);
  // The gathered list is rebuilt from empty each frame, so it must be cleared before the children
  // append their points.
  _collect_num = 0;
  _Births(n - 1, 1);
  for (s32 i = 0; i < _slots; ++i) child_exec(i);
}

void PVetexParent::child_exec(int slot) {
  // A child adds its points only when _Exec reports success for its slot.
  if (_Exec(slot, TlMB_MyCounterGet(_pSE, _pMI), true)) CollectChildInfo(slot);
}

void PVetexParent::CollectChildInfo(int slot) {
  const PVetexChild* c = _Child_Ptr[slot];
  const VdColor col = c->RetColor();
  const KdScale scl = c->RetScale();
  // A child whose arrays could not be made has no points to give.
  const s32 points = std::min(c->_num, _child_pnum);
  for (s32 j = 0; j < points; ++j) {
    VdParticleVertex& v = _PVertex[_collect_num];
    const KdPoint p = c->RetPoint(j);
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.w = scl.x;
    v.h = scl.y;
    v.col = col;
    v.rz = c->RetRotate(j);
    // _Rot is filled at the same index as _PVertex, so Draw can pair them by number.
    if (_ObjectOn) _Rot[_collect_num] = c->RetRotation(j);
    ++_collect_num;
  }
}

void PVetexParent::Draw() {
  const f32* m = TlMB_GetPtrMasterMatrix(_pEF);
  VdEnv* env = VdEnvGet();
  if (!_ObjectOn) {
    // Sprite rows send all gathered points in one call under the master matrix; the model path
    // below makes one draw per point instead.
    if (_collect_num <= 0) return;
    env->PushAttribute();
    env->PushMatrix();
    env->SetBlendMode(_dMode);
    env->SetCurrentMatrix(m);
    env->SetTextureFilterMode(1);
    env->SetTexture(_hTex);
    VdParticle3DDraw(_PVertex, _collect_num, 1);
    env->PopMatrix();
    env->PopAttribute();
    return;
  }
  VdObject3D* model = _pSE->pVdObj;
  if (!model) return;
  for (s32 i = 0; i < _collect_num; ++i) {
    const VdParticleVertex& v = _PVertex[i];
    const KdPoint at{v.x, v.y, v.z, 1.0f};
    KdScale scl{};
    // The model is scaled equally on all three axes by the width; the height is not used here.
    scl.Set(v.w, v.w, v.w);
    const VdColorReal colour{v.col.a / 255.0f, v.col.r / 255.0f, v.col.g / 255.0f, v.col.b / 255.0f};
    env->PushAttribute();
    env->PushMatrix();
    env->SetCurrentMatrix(m);
    env->SetControl(0xFFFFFFFFu, 0x1u);
    // Only a colour alpha of 255 gives exactly 1.0 and takes blend mode 2; 254 already takes the
    // row's own mode.
    if (colour.a != 1.0f) {
      env->SetControl(0xFFFFFFFFu, 0x4u | 0x8u);
      env->SetBlendMode(_dMode);
    } else {
      env->SetBlendMode(2);
    }
    env->SetModelMaterial(&colour);
    model->Draw(&at, &_Rot[i], &scl);
    env->PopMatrix();
    env->PopAttribute();
  }
}

PVetexChild::PVetexChild(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, KdPoint start)
    : TlRampChild(parent, info, effect, small, kBurstRamps) {
  _ObjectOn = ObjectOn(info);
  const s32 n = TlET_BurstPoints(info);
  _RotZ = TlMB_ParamS32(info, 46);
  if (n > 0) {
    _vPos = new (std::nothrow) KdPoint[static_cast<u32>(n)]();
    _vVec = new (std::nothrow) KdVector[static_cast<u32>(n)]();
    _rz = new (std::nothrow) KdRotation[static_cast<u32>(n)]();
  }
  // If one array is missing the child counts zero points, so its loops do nothing, and the
  // destructor frees whichever arrays were made.
  _num = (_vPos && _vVec && _rz) ? n : 0;
  _node_num = TlMB_ParamS32(info, 19);
  // Word 4 picks the axis to be turned: 1 is Y, 2 is Z and other values are X. The component is
  // exactly 1.0f, as InitConeVecRot's tests require.
  const s32 axis = TlMB_ParamS32(info, 4);
  _vec_standard = axis == 1 ? KdVector{0.0f, 1.0f, 0.0f, 0.0f}
                  : axis == 2 ? KdVector{0.0f, 0.0f, 1.0f, 0.0f}
                              : KdVector{1.0f, 0.0f, 0.0f, 0.0f};
  _AddRot.Set(TlET_Units(TlMB_ParamS32(info, 47), kTlSpinUnits),
              TlET_Units(TlMB_ParamS32(info, 48), kTlSpinUnits),
              TlET_Units(TlMB_ParamS32(info, 49), kTlSpinUnits));
  // The fraction is dropped: 2.7 becomes 2, and 0.5 becomes 0, which turns the random width off.
  _sclRandom = static_cast<s32>(TlMB_ParamF32(info, 50));
  AllInit(start);
}

PVetexChild::~PVetexChild() {
  delete[] _vPos;
  delete[] _vVec;
  delete[] _rz;
}

// Reads the row's settings and then launches; Reset on its own launches again from a new point
// with the settings already read.
void PVetexChild::AllInit(KdPoint p) {
  _ReadMotion(kBurstMotion);
  _vzero.degb_y = TlMB_ParamS32(_pMI, 5);
  _sAnim_start = TlMB_ParamS32(_pMI, 25);
  _sAnim_end = TlMB_ParamS32(_pMI, 26);
  _sAnim_x = TlMB_ParamF32(_pMI, 27);
  _sAnim_y = TlMB_ParamF32(_pMI, 28);
  _deg = TlMB_ParamS32(_pMI, 39);
  Reset(p);
}

// Kinds 0 to 2 launch over a sphere, 3 in a cone, 4 to 6 on a fixed grid and 7 in a cone turned
// with the node. Another kind leaves the points and velocities as they were.
void PVetexChild::Reset(KdPoint p) {
  if (_type >= 0 && _type <= 2) {
    InitSpher(p);
  } else if (_type == 3) {
    InitCone(p);
  } else if (_type >= 4 && _type <= 6) {
    InitSpherConst(p);
  } else if (_type == 7) {
    InitSpherRot(p);
  }
  const f32 width = TlMB_ParamF32(_pMI, 17);
  if (_ObjectOn) {
    // For models only the width matters; a random width of 2 adds 2 x KdRandom() to it, one draw
    // for the whole burst.
    _scl.Set(_sclRandom > 0 ? width + KdS32F32(_sclRandom) * KdRandom() : width, 0.0f, 0.0f);
  } else {
    _scl.Set(width, TlMB_ParamF32(_pMI, 18), 0.0f);
  }
  _RestartRamps();
}

void PVetexChild::_LaunchRotation(s32 n) {
  if (_ObjectOn) {
    _rz[n] = CalcRot();
  } else {
    _rz[n].z = RandomAngle(_RotZ);
  }
}

void PVetexChild::InitSpher(KdPoint p) {
  for (s32 n = 0; n < _num; ++n) {
    _vVec[n] = TlET_Launch(&_vzero, _type, p, &_vPos[n]);
    _LaunchRotation(n);
  }
}

void PVetexChild::InitCone(KdPoint p) {
  for (s32 n = 0; n < _num; ++n) {
    _vVec[n] = TlET_Launch(&_vzero, 3, p, &_vPos[n]);
    _LaunchRotation(n);
  }
}

void PVetexChild::InitSpherRot(KdPoint p) {
  // A node number of -1 is replaced by 0 before it is used to look up the matrix.
  if (_node_num == -1) _node_num = 0;
  for (s32 n = 0; n < _num; ++n) {
    _vVec[n] = InitConeVecRot(&_vzero, _node_num, _pEF, &_vec_standard);
    _vPos[n] = p;
    _vPos[n].w = 1.0f;
    _LaunchRotation(n);
  }
}

void PVetexChild::InitSpherConst(KdPoint p) {
  s32 rows, columns;
  const s32 count = TlET_GridCount(&_vzero, _deg, false, &rows, &columns);
  // An empty grid gives a count of 0, so the division by columns is never reached. With 6 columns,
  // point 8 is row 1, column 2.
  for (s32 n = 0; n < std::min(count, _num); ++n) {
    _vVec[n] = TlET_GridPoint(&_vzero, _deg, _type, n / columns, n % columns, p, &_vPos[n]);
    _LaunchRotation(n);
  }
}

// Reads _RotZ as decimal digits, a 1 in the hundreds, tens or units asking for a random turn about
// X, Y or Z. The value 101 turns X and Z: the hundred is taken off first, leaving 1, which fails
// the tens test and passes the units test.
KdRotation PVetexChild::CalcRot() {
  KdRotation r{};
  r.Set(0, 0, 0);
  u32 d = static_cast<u32>(_RotZ);
  if (d / 100 == 1) {
    d -= 100;
    r.x = RandomAngle(65535);
  }
  if (d / 10 == 1) {
    d -= 10;
    r.y = RandomAngle(65535);
  }
  if (d % 10 == 1) r.z = RandomAngle(65535);
  return r;
}

void PVetexChild::SetScale() {
  const s32 t = _counter;
  if (_sAnim_start <= t && t <= _sAnim_end) {
    // The step itself grows each frame and is added to the size already reached. With _sAnim_x 0.1
    // the first four frames of the range add 0, 0.1, 0.2 and 0.3, making 0.6 in all.
    const f32 k = static_cast<f32>(s64{t} - _sAnim_start);
    _scl.x += _sAnim_x * k;
    _scl.y += _sAnim_y * k;
  }
}

void PVetexChild::Main() {
  const s32 t = _counter;
  const f32 f = _Factor(t);
  const f32 g = KdS32F32(t);
  for (s32 n = 0; n < _num; ++n) {
    // The velocity is scaled by the factor for this count, while the pull is multiplied by the
    // count and so moves the point further each frame: a pull of -0.1 moves it by -0.3 at count 3.
    _vPos[n].Add(_vVec[n].x * f + _gPower.x * g, _vVec[n].y * f + _gPower.y * g, _vVec[n].z * f + _gPower.z * g);
    if (_ObjectOn) {
      _rz[n].x += _AddRot.x;
      _rz[n].y += _AddRot.y;
      _rz[n].z += _AddRot.z;
    }
  }
  _RampStep(t);
  SetScale();
  // Raised last, so movement, ramps and scale all work from the same count within a frame.
  ++_counter;
}

namespace {

template <class P>
int CreateParent(TlEffectSystem* system, TlEffect* effect, TlSmallEffect* small, TlMomentumInfo* row) {
  // The parent task is made only on the row's first count and released through relpellin_pv.
  if (TlMB_MyCounterGet(small, row) == 0) {
    TlET_StoreTask(small, new (std::nothrow) P(system->TaskPointerGet(), row, effect, small), relpellin_pv);
  }
  TlES_IsInCallingTime(small, row);
  return 1;
}

}  // namespace

TL_MOMENTUM_FUNCTION(TlMF_CreateParticleVertexParent) { return CreateParent<PVetexParent>(system, effect, small, row); }
// Makes the same parent as the function above; the row's MomentumID decides inside it between
// model and sprites.
TL_MOMENTUM_FUNCTION(TlMF_PutObject) { return CreateParent<PVetexParent>(system, effect, small, row); }
TL_MOMENTUM_FUNCTION(TlMF_CreatePQLine) { return CreateParent<LineParent>(system, effect, small, row); }
