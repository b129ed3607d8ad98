// The sword-trail blur: two edge points on a node sampled every frame into twelve-entry histories
// and drawn as a strip between them, straight or through Bezier segments, fading toward the old
// end and after the sampling ends.
#include <new>

#include "quova/qvMath.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_tasks.h"
#include "tl/tl_momentum.h"
#include "veldra/vd_env.h"
#include "veldra/vd_texture.h"

namespace {

// The length fits the Bezier walk: five segments start at entries 0, 2, 4, 6 and 8 and read four
// each, so the last one reaches entry 11. Changing kSegments or the step of 2 means changing this
// too.
constexpr int kHistory = 12;
// Two vertices per history entry, so the straight strip uses the ten newest entries.
constexpr int kStraightVertices = 20;
constexpr int kSegments = 5;
constexpr VdColor kHistoryLine = {255, 255, 128, 128};
constexpr VdColor kShapedLine = {64, 255, 255, 255};
constexpr VdColor kStripLine = {255, 128, 128, 255};

// Density by _type: the density index and strip length; steps and parameter step by index.
struct Density {
  s32 dev_type;
  s32 strip_num;
};
// strip_num must equal 5 segments x steps x 2 edges, since Spline2 fills the array without a bound
// check: 6 steps give 60 and 30 steps give 300.
constexpr Density kDensity[6] = {{0, 60}, {0, 60}, {1, 120}, {2, 180}, {3, 240}, {4, 300}};
constexpr int sDevNum[5] = {6, 12, 18, 24, 30};
// The parameter stops well short of 1: 6 steps of 0.11 end at 0.55 and 30 steps of 0.01 at 0.29.
// Spline2 joins the next segment to the point reached.
constexpr f32 sKNum[5] = {0.11f, 0.05f, 0.03f, 0.02f, 0.01f};

VdColor Colour(const TlMomentumInfo* row, u32 alpha_word, u32 red_word) {
  // Only the low byte of each parameter word is used; red, green and blue lie in three consecutive
  // words.
  const auto byte = [&](u32 w) { return static_cast<u8>(TlMB_ParamU32(row, w) & 0xFFu); };
  return VdColor{byte(alpha_word), byte(red_word), byte(red_word + 1), byte(red_word + 2)};
}

// A debug line strip of n points in its own attribute push.
void DebugStrip(const KdPoint* p, int n, VdColor colour, int transparent) {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->SetPrimitiveSize(1.0f);
  env->SetPrimitiveColor(colour);
  VdLine3DDrawStrip(p, n, transparent);
  env->PopAttribute();
}

}  // namespace

BlurClass3::BlurClass3(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                       TlEffectSystem* system)
    : TlTask(parent), pMomentumInfo(info), pEffect(effect), pSmallEffect(small), pEffectSystem(system) {
  SetInfo();
}

BlurClass3::~BlurClass3() {
  delete[] _pos1;
  delete[] _pos2;
  delete[] _tVtx;
  delete[] _pVtx;
  delete[] _dPoint;
}

void BlurClass3::SetInfo() {
  const TlMomentumInfo* row = pMomentumInfo;
  _num = kHistory;
  _node_num = TlMB_ParamS32(row, 0);
  _pos1 = new (std::nothrow) KdPoint[kHistory]();
  _pos2 = new (std::nothrow) KdPoint[kHistory]();
  _off_pos1.Set(TlMB_ParamF32(row, 1), TlMB_ParamF32(row, 2), TlMB_ParamF32(row, 3), 1.0f);
  _off_pos2.Set(TlMB_ParamF32(row, 4), TlMB_ParamF32(row, 5), TlMB_ParamF32(row, 6), 1.0f);
  _max_arufa_pos1 = TlMB_ParamS32(row, 13);
  _dec_arufa_pos1 = TlMB_ParamS32(row, 14);
  _max_arufa_pos2 = TlMB_ParamS32(row, 15);
  _dec_arufa_pos2 = TlMB_ParamS32(row, 16);
  _pos1_col = Colour(row, 13, 7);
  _pos2_col = Colour(row, 15, 10);
  _draw_mode = TlMB_ParamS32(row, 17) + 3;
  _dec_op = TlMB_ParamS32(row, 18);
  // Filling the histories with the current position makes the trail start with no length instead
  // of stretching from the origin.
  if (_pos1 && _pos2) {
    const KdPoint p1 = Func_GetNodeWorldPos(pEffect, _node_num, &_off_pos1);
    const KdPoint p2 = Func_GetNodeWorldPos(pEffect, _node_num, &_off_pos2);
    for (int i = 0; i < kHistory; ++i) {
      _pos1[i] = p1;
      _pos2[i] = p2;
    }
  }
  _start = TlMB_ParamS32(row, 19);
  _end = TlMB_ParamS32(row, 20);
  _fadeout = TlMB_ParamS32(row, 21);
  // A fade of 0 frames has no step: such a row draws nothing.
  _fade = _fadeout != 0 ? static_cast<f32>(s64{_max_arufa_pos1} / _fadeout) : 0.0f;
  _type = TlMB_ParamS32(row, 22);
  _hTex = TlMB_SmallEffectTextureGet(pSmallEffect);
  _TexOnOff = TlMB_ParamS32(row, 24);
  _tVtx = nullptr;
  _pVtx = nullptr;
  // A row that fails this test leaves the density and strip length unread, because _usable stays
  // false and both Main and Draw return first.
  const bool known = _type >= 0 && _type <= 5 && (_TexOnOff == 0 || _TexOnOff == 1) && _fadeout != 0;
  if (known) {
    _dev_type = kDensity[_type].dev_type;
    _strip_num = kDensity[_type].strip_num;
    // At most one of the two vertex arrays is made, and the drawing code chooses the textured or
    // plain path by whether _tVtx is set.
    if (_TexOnOff) {
      _tVtx = new (std::nothrow) VdTextureVertex[static_cast<u32>(_strip_num)]();
    } else {
      _pVtx = new (std::nothrow) VdPolygonVertex[static_cast<u32>(_strip_num)]();
    }
  }
  _pOnOff = TlMB_ParamS32(row, 23);
  _dPoint = nullptr;
  if (known && _pOnOff == 1) _dPoint = new (std::nothrow) KdPoint[static_cast<u32>(_strip_num)]();
  _psource = pEffectSystem ? pEffectSystem->EffectSourceGet(pEffect->tleID) : nullptr;
  _frame = 0;
  // Without an extra texture there is one surface to stay on (and no textured Bezier strip).
  VdTexture* extra = _psource ? _psource->GetExtraTexture() : nullptr;
  _MaxFrame = extra && extra->GetTextureSurfaceCount() > 0 ? extra->GetTextureSurfaceCount() - 1 : 0;
  _changetime = TlMB_ParamS32(row, 25);
  // Gathers every allocation the drawing depends on, so Main and Draw can index the arrays without
  // further tests.
  _usable = known && _pos1 && _pos2 && (_tVtx || _pVtx) && (_pOnOff != 1 || _dPoint);
}

void BlurClass3::Buff_Kanri(KdPoint p1, KdPoint p2) {
  // Runs from the old end so that each entry is copied before it is overwritten; entry 0 is always
  // the newest sample.
  for (int i = _num - 1; i > 0; --i) {
    _pos1[i] = _pos1[i - 1];
    _pos2[i] = _pos2[i - 1];
  }
  _pos1[0] = p1;
  _pos2[0] = p2;
}

void BlurClass3::Main() {
  if (!_usable) return;
  _effe_cnt = TlMB_MyCounterGet(pSmallEffect, pMomentumInfo);
  // Without a coordinate object the count is fixed at 999, so the modulo below gives the same
  // answer every frame and the surface steps each frame or not at all.
  _mo_cnt = TlMB_GetPtrCoordinateObject(pEffect) ? _effe_cnt : 999;
  const KdPoint p1 = Func_GetNodeWorldPos(pEffect, _node_num, &_off_pos1);
  const KdPoint p2 = Func_GetNodeWorldPos(pEffect, _node_num, &_off_pos2);
  // After _end the histories stay frozen, and the trail fades in its last place.
  if (_effe_cnt <= _end) Buff_Kanri(p1, p2);
  if (_changetime != 0) {
    // With _start 5 and _changetime 3 the surface steps at counts 5, 8 and 11. The 64-bit
    // difference cannot overflow.
    if ((s64{_mo_cnt} - _start) % _changetime == 0) ++_frame;
    if (_frame > _MaxFrame) _frame = 0;
  }
}

// Edge i of the shaped ribbon: pos + k x i x d for each edge, d the edge gap over the divisor.
void BlurClass3::_shape(f32 divisor, f32 k1, f32 k2) {
  for (int i = 0; i < kHistory; ++i) {
    const f32 s = KdS32F32(i) / divisor;
    const KdPoint& a = _pos1[i];
    const KdPoint& b = _pos2[i];
    const f32 dx = (a.x - b.x) * s, dy = (a.y - b.y) * s, dz = (a.z - b.z) * s;
    _sPoint1[i].Set(a.x + k1 * dx, a.y + k1 * dy, a.z + k1 * dz, 1.0f);
    _sPoint2[i].Set(b.x + k2 * dx, b.y + k2 * dy, b.z + k2 * dz, 1.0f);
  }
}

void BlurClass3::SetNormal() { _shape(1.0f, 0.0f, 0.0f); }
// Edge 2 moves toward edge 1 by a tenth of the gap per entry: half way at entry 5, meeting it at
// entry 10.
void BlurClass3::SetDecrese() { _shape(10.0f, 0.0f, 1.0f); }
// Both edges move inward by a twentieth per entry and meet in the middle at entry 10.
void BlurClass3::SetBothDec() { _shape(20.0f, -1.0f, 1.0f); }
// Edge 1 moves outward by a tenth of the gap per entry while edge 2 follows at twice that rate, so
// the strip drifts to edge 1's side and closes at entry 10.
void BlurClass3::SetOverLap() { _shape(10.0f, 1.0f, 2.0f); }

// The alphas of vertex k into the two edge colours, faded after the sampling ended.
void BlurClass3::_alphas(int k) {
  const auto fade = [&](int a) {
    if (_effe_cnt > _end) {
      // _fade comes from a whole-number division: alpha 128 over 30 frames gives 4 per frame, so
      // five frames past _end an alpha of 128 is down to 108. Both edges use this step, which is
      // taken from edge 1's maximum.
      a = KdF32S32(KdS32F32(a) - static_cast<f32>(s64{_effe_cnt} - _end) * _fade);
      if (a < 0) a = 0;
    }
    return static_cast<u8>(a & 0xFF);
  };
  // Only the alpha is replaced, so the two colours keep their red, green and blue between
  // vertices. k counts vertices, not history entries.
  _pos1_col.a = fade(DecArufa(_max_arufa_pos1, _dec_arufa_pos1, k));
  _pos2_col.a = fade(DecArufa(_max_arufa_pos2, _dec_arufa_pos2, k));
}

void BlurClass3::Draw() {
  if (!_usable) return;
  // The shaped points must be rebuilt on every draw, because Spline2 overwrites some of them as it
  // joins its segments.
  switch (_dec_op) {
    case 1: SetDecrese(); break;
    case 2: SetBothDec(); break;
    case 3: SetOverLap(); break;
    default: SetNormal(); break;
  }
  if (_pOnOff == 1) {
    DebugStrip(_pos1, _num - 2, kHistoryLine, 0);
    DebugStrip(_pos2, _num - 2, kHistoryLine, 0);
    DebugStrip(_sPoint1, _num - 2, kShapedLine, 1);
    DebugStrip(_sPoint2, _num - 2, kShapedLine, 1);
  }
  // The history and shape lines above come before this test, so they also show before the start
  // frame.
  if (_effe_cnt < _start) return;
  if (_type == 1) {
    NotSprine();
  } else {
    Spline2();
  }
}

void BlurClass3::NotSprine() {
  for (int k = 0; k < kStraightVertices; ++k) {
    // Even vertices lie on edge 1 and odd ones on edge 2, both from history entry k / 2; vertex 7
    // is edge 2 of entry 3.
    const bool edge1 = (k & 1) == 0;
    const KdPoint& p = edge1 ? _sPoint1[k / 2] : _sPoint2[k / 2];
    _alphas(k);
    const VdColor col = edge1 ? _pos1_col : _pos2_col;
    if (_tVtx) {
      _tVtx[k] = {p.x, p.y, p.z, KdS32F32(k) / KdS32F32(kStraightVertices), edge1 ? 0.0f : 1.0f, col};
    } else {
      _pVtx[k] = {p.x, p.y, p.z, col};
    }
  }
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->SetBlendMode(_draw_mode);
  if (_tVtx) {
    env->SetTexture(_hTex, 0);
    VdPolygon3DDrawStrip(_tVtx, kStraightVertices, 1);
  } else {
    VdPolygon3DDrawStrip(_pVtx, kStraightVertices, 1);
  }
  env->PopAttribute();
}

void BlurClass3::Spline2() {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->SetBlendMode(_draw_mode);
  const int steps = sDevNum[_dev_type];
  const f32 dt = sKNum[_dev_type];
  int n = 0, s = 0;
  for (int seg = 0; seg < kSegments; ++seg) {
    // Four control points of three floats for each edge, packed as x, y, z in the order
    // qvCubicBezierSpline is given them.
    f32 c1[12], c2[12];
    for (int q = 0; q < 4; ++q) {
      const KdPoint& a = _sPoint1[s + q];
      const KdPoint& b = _sPoint2[s + q];
      c1[3 * q] = a.x, c1[3 * q + 1] = a.y, c1[3 * q + 2] = a.z;
      c2[3 * q] = b.x, c2[3 * q + 1] = b.y, c2[3 * q + 2] = b.z;
    }
    for (int m = 0; m < steps; ++m) {
      f32 e1[3], e2[3];
      const f32 t = KdS32F32(m) * dt;
      qvCubicBezierSpline(c1, e1, t);
      qvCubicBezierSpline(c2, e2, t);
      // n rises by 2 per step, so both vertices of a pair use the same vertex number for their
      // fade.
      _alphas(n);
      const f32 u = KdS32F32(_strip_num);
      if (_tVtx) {
        // Edge 2 goes in before edge 1. The joining code below relies on this order when it takes
        // n - 1 as edge 1 and n - 2 as edge 2.
        _tVtx[n] = {e2[0], e2[1], e2[2], KdS32F32(n) / u, 1.0f, _pos2_col};
        _tVtx[n + 1] = {e1[0], e1[1], e1[2], KdS32F32(n + 1) / u, 0.0f, _pos1_col};
      } else {
        _pVtx[n] = {e2[0], e2[1], e2[2], _pos2_col};
        _pVtx[n + 1] = {e1[0], e1[1], e1[2], _pos1_col};
      }
      n += 2;
    }
    // The strip is drawn once, after the last segment has filled it.
    if (seg == kSegments - 1) {
      if (_tVtx) {
        // The Bezier strip is textured by the source's extra texture; without one it is not drawn.
        VdTexture* extra = _psource ? _psource->GetExtraTexture() : nullptr;
        if (extra && extra->GetTextureSurfaceCount() > 0) {
          env->SetTexture(extra, _frame);
          VdPolygon3DDrawStrip(_tVtx, n, 1);
        }
      } else {
        VdPolygon3DDrawStrip(_pVtx, n, 1);
      }
    }
    if (_pOnOff == 1) {
      for (int k = 0; k < _strip_num; ++k) {
        if (_tVtx) {
          MoveTVtoP(&_dPoint[k], &_tVtx[k]);
        } else {
          MoveVtoP(&_dPoint[k], &_pVtx[k]);
        }
        _dPoint[k].w = 1.0f;
      }
      DebugStrip(_dPoint, _strip_num, kStripLine, 0);
    }
    s += 2;
    if (s < kHistory) {
      if (_tVtx) {
        // The curve stopped before its end point, so the next segment's first control point is
        // moved to the last vertex made; without this the strip would jump between segments.
        MoveTVtoP(&_sPoint1[s], &_tVtx[n - 1]);
        MoveTVtoP(&_sPoint2[s], &_tVtx[n - 2]);
      } else {
        MoveVtoP(&_sPoint1[s], &_pVtx[n - 1]);
        MoveVtoP(&_sPoint2[s], &_pVtx[n - 2]);
      }
    }
  }
  env->PopAttribute();
}

void relpellin_blur3(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_CreateBlur3) {
  // The task is made only on the row's first count; later calls just report success.
  if (TlMB_MyCounterGet(small, row) != 0) return 1;
  TlET_StoreTask(small, new (std::nothrow) BlurClass3(system->TaskPointerGet(), row, effect, small, system), relpellin_blur3);
  return 1;
}
