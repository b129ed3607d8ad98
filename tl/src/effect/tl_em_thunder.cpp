// Lightning bolts: a chain of points bowed on a random half circle between two end points,
// shaken, and drawn as a camera-facing ribbon; the free form whose ends may travel or sit on two
// nodes, and the form carried in the small effect's frame.
#include <algorithm>
#include <new>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_bolts.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_texture.h"

namespace {

// The chord's reference direction in the bolt's own frame.
constexpr KdVector kReference = {-1.0f, 0.0f, 0.0f, 0.0f};
// Angle units of the random roll of the bow's plane: 180 a degree over 360 degrees.
constexpr f32 kRollUnits = 180.0f;
constexpr f32 kRollDegrees = 360.0f;

KdPoint CameraPosition() {
  KdPoint p{0.0f, 0.0f, 0.0f, 1.0f};
  VdEnv* env = VdEnvGet();
  if (VdCamera* camera = env ? env->GetCamera() : nullptr) camera->GetPosition(&p);
  p.w = 1.0f;
  return p;
}

KdVector Cross(const KdVector& a, const KdVector& b) {
  KdVector c{};
  KdVectorOuterProduct(&c, &a, &b);
  c.w = 0.0f;
  return c;
}

KdVector Unit(KdVector v) {
  v.w = 0.0f;
  KdVectorUnit(&v, &v);
  return v;
}

bool IsZero(const KdVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

KdPoint Pt(f32 x, f32 y, f32 z) { return KdPoint{x, y, z, 1.0f}; }

KdPoint ParamPoint(const TlMomentumInfo* info, u32 first) {
  return Pt(TlMB_ParamF32(info, first), TlMB_ParamF32(info, first + 1), TlMB_ParamF32(info, first + 2));
}

// Allocates n elements, null when n is not positive or the memory is not there.
template <class T>
T* Array(s64 n) {
  if (n <= 0) return nullptr;
  return new (std::nothrow) T[static_cast<size_t>(n)]();
}

}  // namespace

f32 wRdf(f32 a, f32 b) {
  if (a == b) return a;
  const f32 lo = std::min(a, b), hi = std::max(a, b);
  return lo + (hi - lo) * KdRandom();
}

// Bolt ---------------------------------------------------------------------------------------------

TlBolt::TlBolt(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small, TlEffectSystem* system,
               u32 first)
    : TlTask(parent), _pSmallEffect(small) {
  // The derived class passes the index of the first of twenty consecutive words: 9 for the free
  // bolt and 7 for the carried one.
  _minRange = TlMB_ParamF32(info, first);
  _addRange = TlMB_ParamF32(info, first + 1);
  _outside = TlMB_ParamF32(info, first + 2);
  _dev_num = TlMB_ParamS32(info, first + 3);
  _sCol[0] = TlET_ColourWords(info, first + 4);
  _sCol[1] = TlET_ColourWords(info, first + 8);
  // The edge colour with no alpha, used for the outer lines so that the glow fades out.
  _sCol[2] = _sCol[1];
  _sCol[2].a = 0;
  _TexOnOff = TlMB_ParamS32(info, first + 12);
  _koma = std::max(TlMB_ParamS32(info, first + 13), 1);
  _curve_min = TlMB_ParamF32(info, first + 14);
  _curve_max = TlMB_ParamF32(info, first + 15);
  _r = TlMB_ParamF32(info, first + 16);
  _StartRadius = TlMB_ParamF32(info, first + 17);
  _EndRadius = TlMB_ParamF32(info, first + 18);
  _get_a = TlMB_ParamS32(info, first + 19);

  // A bolt needs two points to have a step between them; with fewer it draws nothing.
  if (_dev_num >= 2) {
    const s64 n = _dev_num;
    _Pos = Array<KdPoint>(n);
    _p_left = Array<KdPoint>(n);
    _p_right = Array<KdPoint>(n);
    _p_out_right = Array<KdPoint>(n);
    _p_out_left = Array<KdPoint>(n);
    const bool textured = _TexOnOff == 1;
    // For 5 points this is 10 strip vertices when textured, else 16 vertices for each of three
    // bands, 48 in all.
    const s64 p_num = textured ? 2 * n : 4 * (n - 1);
    if (textured) {
      _tVtx = Array<VdTextureVertex>(p_num);
    } else {
      _pVtx = Array<VdPolygonVertex>(3 * p_num);
    }
    // _p_num is set only when every array was made. The building and drawing methods test it for
    // 0, so a bolt short of memory or points is left undrawn.
    if (_Pos && _p_left && _p_right && _p_out_right && _p_out_left && (_tVtx || _pVtx)) {
      _p_num = static_cast<s32>(p_num);
      if (_pVtx) {
        for (s32 i = 0; i < _p_num; ++i) _pVtx[i].col = _sCol[0];
      }
    }
  }
  _replace_ok = 1;
  _psource = system ? system->EffectSourceGet(effect->tleID) : nullptr;
  _cnt = 0;
}

TlBolt::~TlBolt() {
  delete[] _Pos;
  delete[] _p_left;
  delete[] _p_right;
  delete[] _p_out_right;
  delete[] _p_out_left;
  delete[] _pVtx;
  delete[] _tVtx;
}

// Called last by the derived constructors, with the index of the word that also gives _seStay.
void TlBolt::_ReadTail(const TlMomentumInfo* info, u32 first) {
  _dMode = TlMB_ParamS32(info, first + 1) + 3;
  _hTex = _psource ? _psource->GetExtraTexture() : nullptr;
  _TexAnimOnOff = TlMB_ParamS32(info, first + 2);
  _CurFrame = 0;
  if (!_hTex || _hTex->GetTextureSurfaceCount() < 2) _TexAnimOnOff = 0;
}

// The decimal digits of _seStay switch the axes: hundreds for x, tens for y, units for z. With 101
// the first test matches and leaves 1, so y is skipped and z moves; with 11 only y and z move.
void TlBolt::_Jitter(KdPoint* p, f32 r) const {
  u32 d = static_cast<u32>(_seStay);
  if (d / 100 == 1) {
    d -= 100;
    p->x += r * (KdRandom() - 0.5f);
  }
  if (d / 10 == 1) {
    d -= 10;
    p->y += r * (KdRandom() - 0.5f);
  }
  if (d % 10 == 1) p->z += r * (KdRandom() - 0.5f);
}

// Starts from _cPos each time, so the shakes never add up. _seStay must be set before the first
// call.
void TlBolt::_JitterEnds() {
  _sPos[0] = _cPos[0];
  _sPos[1] = _cPos[1];
  if (_StartRadius > 0.0f) _Jitter(&_sPos[0], _StartRadius);
  if (_EndRadius > 0.0f) _Jitter(&_sPos[1], _EndRadius);
}

// Lays the points along the X axis of a frame centred on the chord, lifting each by a half circle
// scaled with a random curve factor, and lets one matrix place them between the two ends. The ends
// must already be in _sPos.
void TlBolt::SetCurveBase() {
  if (_p_num == 0) return;
  const s32 n = _dev_num;
  const KdPoint a = _sPos[0], b = _sPos[1];
  KdVector d = KdVector(a - b);
  d.w = 0.0f;
  const f32 length = KdSqrt(KdVectorInnerProduct(&d, &d));
  f32 h = length * 0.5f;
  KdPoint m = Pt((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  // A chord of length 1 or less is replaced by one along Y with half length 1, so the division by
  // h below never meets a tiny or zero value.
  if (length > 1.0f) {
    d = Unit(d);
  } else {
    d = KdVector{0.0f, 1.0f, 0.0f, 0.0f};
    h = 1.0f;
  }
  // The turn taking the reference onto the chord. The cross product of two unit vectors is not of
  // unit length; the rotation wants it so. Opposite or equal directions leave it zero, which
  // turns about Z (by a half turn or by nothing).
  const KdVector axis = Unit(Cross(d, kReference));
  // Rounding can push the product just past 1, outside the range of an arc cosine.
  const f32 cosine = std::clamp(KdVectorInnerProduct(&d, &kReference), -1.0f, 1.0f);
  const int angle = KdArcCos(cosine);

  alignas(16) f32 mat[16];
  KdMatrixUnit(mat);
  KdMatrixTranslate(mat, &m);
  // A point is turned onto the chord first, then rolled about the chord by a random angle, then
  // moved to its middle; the calls stand in the reverse order.
  KdRotate(mat, &d, KdF32S32(kRollUnits * (kRollDegrees * KdRandom())));
  KdRotate(mat, &axis, -angle);

  KdPoint p = Pt(h, 0.0f, 0.0f);
  // With 5 points and h = 10 the step is 5, giving x = 10, 5, 0, -5 and -10.
  const f32 step = (2.0f / KdS32F32(n - 1)) * h;
  for (s32 i = 0; i < n; ++i) {
    KdMatrixCalcPoint(&_Pos[i], mat, &p);
    _Pos[i].w = 1.0f;
    p.x -= step;
    // This sets the height of the next point. After the last one p.x has passed -h, hence the
    // clamp. With a curve factor of 0.5 and h = 10, x = 0 is lifted by 5 and x = 5 by about 4.33,
    // while both end points stay on the chord.
    const f32 q = std::clamp(p.x / h, -1.0f, 1.0f);
    p.y = wRdf(_curve_min, _curve_max) * h * KdSin(KdArcCos(q));
  }
}

// Puts into _p_left a unit vector square to both the bolt and the line of sight, which makes the
// ribbon face the camera. These are directions for now; ResetPos turns them into positions.
void TlBolt::_Sides() {
  const s32 n = _dev_num;
  for (s32 i = 0; i < n; ++i) {
    const KdPoint& p = _Pos[i];
    const KdVector to_camera = KdVector(p - _CamPos);
    KdVector s{};
    if (i < n - 1) {
      s = Unit(Cross(KdVector(_Pos[i + 1] - p), to_camera));
    } else {
      s = Unit(Cross(KdVector(_Pos[i - 1] - p), to_camera));
      // The last point looks back along the bolt, so its side is turned round to match the others.
      s.Mul(-1.0f);
    }
    _p_left[i].Set(s.x, s.y, s.z, 0.0f);
  }
  const auto zero = [](const KdPoint& s) { return IsZero(KdVector(s)); };
  // A step pointing straight at the camera, or of no length, has no side vector; it borrows one
  // from the point before, then from the point after for those at the start.
  for (s32 i = 1; i < n; ++i) {
    if (zero(_p_left[i])) _p_left[i] = _p_left[i - 1];
  }
  for (s32 i = n - 2; i >= 0; --i) {
    if (zero(_p_left[i])) _p_left[i] = _p_left[i + 1];
  }
}

void TlBolt::ResetPos() {
  if (_p_num == 0) return;
  SetCurveBase();
  const s32 n = _dev_num;
  if (_r > 0.0f) {
    // The two end points are left out, so the bolt still meets its ends.
    for (s32 i = 1; i < n - 1; ++i) _Jitter(&_Pos[i], _r);
  }
  const f32 hw = _minRange + _addRange * KdRandom();
  _Sides();
  for (s32 i = 0; i < n; ++i) {
    // Copied before _p_left[i] is overwritten. With hw 2 and _outside 3 the core edges lie 2 from
    // the centre and the glow edges 2 + (2 + 3) = 7.
    const KdVector s = KdVector(_p_left[i]);
    const KdVector e = s * hw;
    const KdVector g = e + s * _outside;
    const KdPoint& p = _Pos[i];
    _p_left[i] = Pt(p.x - e.x, p.y - e.y, p.z - e.z);
    _p_right[i] = Pt(p.x + e.x, p.y + e.y, p.z + e.z);
    _p_out_left[i] = Pt(_p_left[i].x - g.x, _p_left[i].y - g.y, _p_left[i].z - g.z);
    _p_out_right[i] = Pt(_p_right[i].x + g.x, _p_right[i].y + g.y, _p_right[i].z + g.z);
  }
}

void TlBolt::SetPoly() {
  if (_p_num == 0) return;
  if (_get_a) {
    const VdColorReal argb = TlMB_SmallEffectArgbGet(_pSmallEffect);
    VdColor c{};
    c.SetColorReal(&argb);
    // _sCol[2] keeps its alpha of 0, so the glow still fades to nothing.
    _sCol[0].a = c.a;
    _sCol[1].a = c.a;
  }
  const s32 n = _dev_num;
  if (_tVtx) {
    for (s32 i = 0; i < n; ++i) {
      const f32 v = KdS32F32(i) / KdS32F32(n - 1);
      const KdPoint &l = _p_left[i], &r = _p_right[i];
      _tVtx[2 * i] = VdTextureVertex{l.x, l.y, l.z, 0.0f, v, _sCol[0]};
      _tVtx[2 * i + 1] = VdTextureVertex{r.x, r.y, r.z, 1.0f, v, _sCol[1]};
    }
    return;
  }
  // Three bands of quadrilaterals: the core, then the glow left and right of it, each an edge pair
  // of an outer and an inner line.
  struct Band {
    const KdPoint* outer;
    const KdPoint* inner;
    const VdColor* outer_col;
  };
  const Band bands[3] = {{_p_left, _p_right, &_sCol[0]}, {_p_out_left, _p_left, &_sCol[2]},
                         {_p_out_right, _p_right, &_sCol[2]}};
  VdPolygonVertex* v = _pVtx;
  for (s32 k = 0; k < 3; ++k) {
    const Band& b = bands[k];
    // The core takes one colour on both edges, while the glow runs from the second colour at the
    // core to no alpha outside.
    const VdColor& inner_col = k == 0 ? _sCol[0] : _sCol[1];
    for (s32 j = 0; j < n - 1; ++j) {
      const KdPoint* pts[4] = {&b.outer[j], &b.outer[j + 1], &b.inner[j], &b.inner[j + 1]};
      for (s32 c = 0; c < 4; ++c) {
        *v++ = VdPolygonVertex{pts[c]->x, pts[c]->y, pts[c]->z, c < 2 ? *b.outer_col : inner_col};
      }
    }
  }
}

void TlBolt::_FollowSurface() {
  if (!_TexAnimOnOff) return;
  const VdObject3D* object = TlMB_GetPtrObject(_pSmallEffect);
  _CurFrame = object ? object->GetTextureSurfaceNumber() : 0;
  if (_CurFrame == -1) _CurFrame = 0;
}

// Both Draw methods push the attributes around this, since the blend mode and texture are changed
// here without being put back.
void TlBolt::_DrawRibbon() {
  if (_p_num == 0) return;
  VdEnv* env = VdEnvGet();
  env->SetBlendMode(_dMode);
  if (_tVtx) {
    env->SetTexture(_hTex, _CurFrame);
    VdPolygon3DDrawStrip(_tVtx, _p_num, 1);
  } else {
    VdPolygon3DDrawList(_pVtx, 3 * _p_num, 4, 1);
  }
}

void TlBolt::Draw() {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  _DrawRibbon();
  env->PopAttribute();
}

// Free bolt -----------------------------------------------------------------------------------------

ThunderLine::ThunderLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                         TlEffectSystem* system)
    : TlBolt(parent, info, effect, small, system, 9), _pEffect(effect) {
  _mode = TlMB_ParamS32(info, 0);
  for (u32 i = 0; i < 2; ++i) {
    _sOff[i] = ParamPoint(info, 1 + 3 * i);
    _sPos[i] = _sOff[i];
    // A mode that reads no source keeps the configured positions.
    _cPos[i] = _sOff[i];
    _node[i] = TlMB_ParamS32(info, 7 + i);
    _ePos[i] = ParamPoint(info, 30 + 3 * i);
  }
  _Time = 0;
  _addTime = TlMB_ParamS32(info, 29);
  if (_addTime != 0) {
    const f32 t = KdS32F32(_addTime);
    for (s32 i = 0; i < 2; ++i) {
      _addVec[i] = KdVector{(_ePos[i].x - _sOff[i].x) / t, (_ePos[i].y - _sOff[i].y) / t,
                            (_ePos[i].z - _sOff[i].z) / t, 0.0f};
    }
  }
  // _Jitter reads _seStay and _Sides reads _CamPos, so both are set before the first build.
  _seStay = TlMB_ParamS32(info, 36);
  _CamPos = CameraPosition();
  SetBasePosition();
  ResetPos();
  SetPoly();
  _ReadTail(info, 36);
}

void ThunderLine::SetBasePosition() {
  if (_addTime != 0 && _Time < _addTime) {
    _sOff[0] += _addVec[0];
    _sOff[1] += _addVec[1];
  }
  // Once Main is running, the ends are taken anew only on the call after a rebuild; in between
  // _cPos holds still and only the shake changes.
  if (_replace_ok) {
    for (s32 i = 0; i < 2; ++i) {
      if (_mode == 0) {
        _cPos[i] = _sOff[i];
      } else if (_mode == 1) {
        _cPos[i] = Func_GetNodeWorldPos(_pEffect, _node[i], &_sOff[i]);
      }
    }
  }
  _JitterEnds();
}

void ThunderLine::Main() {
  _CamPos = CameraPosition();
  SetBasePosition();
  _replace_ok = 0;
  // With _koma 3 the first rebuild comes on the fourth call and then on every third one.
  if (_cnt == _koma) {
    _replace_ok = 1;
    ResetPos();
    SetPoly();
    ++_Time;
    _cnt = 0;
  }
  _FollowSurface();
  ++_cnt;
}

// Carried bolt --------------------------------------------------------------------------------------

pqThunderLine::pqThunderLine(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                             TlEffectSystem* system)
    : TlBolt(parent, info, effect, small, system, 7), _pEF(effect), _pSE(small), _pMI(info) {
  for (u32 i = 0; i < 2; ++i) {
    _sPos[i] = ParamPoint(info, 3 * i);
    _cPos[i] = _sPos[i];
  }
  _node = TlMB_ParamS32(info, 6);
  _seStay = TlMB_ParamS32(info, 27);
  _CamPos = CameraPosition();
  SetBasePosition();
  ResetPos();
  SetPoly();
  _ReadTail(info, 27);
}

// The ends are fixed in the small effect's frame, so there is only the shake to renew.
void pqThunderLine::SetBasePosition() { _JitterEnds(); }

void pqThunderLine::Main() {
  _CamPos = CameraPosition();
  _replace_ok = 0;
  if (_cnt == _koma) {
    _replace_ok = 1;
    SetBasePosition();
    ResetPos();
    SetPoly();
    _cnt = 0;
  }
  _FollowSurface();
  ++_cnt;
}

void pqThunderLine::Draw() {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->PushMatrix();
  alignas(16) f32 m[16];
  // With a node below 0 or no coordinate object, the matrix is passed as null and m, never filled,
  // is not used.
  VdObject3D* coord = _node >= 0 ? TlMB_GetPtrCoordinateObject(_pEF) : nullptr;
  if (coord) coord->GetNodeInfomation(m, _node);
  TlET_LoadSmallEffectMatrix(_pEF, _pSE, coord ? m : nullptr);
  _DrawRibbon();
  env->PopMatrix();
  env->PopAttribute();
}

void relpellin_thunderline(TlSmallEffect* small) { TlET_KillTask(small); }
void relpellin_pqThunderLine(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_CreateThunderLine) {
  return TlET_CreateOnFirstFrame<ThunderLine>(system, effect, small, row, relpellin_thunderline);
}
TL_MOMENTUM_FUNCTION(TlMF_CreatepqThunderLine) {
  return TlET_CreateOnFirstFrame<pqThunderLine>(system, effect, small, row, relpellin_pqThunderLine);
}
