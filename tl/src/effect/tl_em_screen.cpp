// Screen overlays: a textured quadrilateral in screen pixels with moving corners, colour fades, a
// u/v scroll and the small effect's texture surface; the plain form may clear Z first, the
// punch-through form draws only in its momentum's window.
#include <algorithm>
#include <new>

#include "tl/tl_effect_bursts.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

// Moves, colours and scrolls four strip vertices in _pTex and draws them without the camera. The
// shared base reads the momentum's words, and its Main updates corners, colours, surface number
// and texture coordinates from the momentum's counter; the two derived classes differ in the blend
// range they accept and in how their Draw sets up matrix and state. Positions and texture
// coordinates are carried over from call to call, while colours are worked out afresh each time.
// Draw changes no vertex, so it shows what the last Main left.
constexpr s32 kPlainMaxBlend = 6;
constexpr s32 kPunchMaxBlend = 7;
constexpr u32 kPunchControl = 0x2000000;
constexpr f32 kPunchThreshold = 0.5f;
// The plain form reads word 71 as its Z clear flag only from a row of exactly this many words.
constexpr u32 kForce2DWords = 72;

// Texture corners, plain and mirrored, in strip order.
constexpr f32 kCornerUV[2][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}};

// Whether the frame being drawn lies in the momentum's time window, both ends included. The server
// has already advanced the small effect's counter past the frame it ran when the task draws, so
// that frame is the counter less one: the window's frames are drawn exactly as the momentum is
// called in them.
bool DrawnFrameInWindow(const TlSmallEffect* small, const TlMomentumInfo* row) {
  if (!small || !row) return false;
  // A StartTime of -1 means no window, and EndTime is then not looked at.
  if (row->StartTime == -1) return true;
  // With a window of 5 to 8 the quad is drawn while the counter reads 6 to 9.
  const s32 frame = small->MyCounter - 1;
  return frame >= row->StartTime && (row->EndTime == -1 || frame <= row->EndTime);
}

}  // namespace

TlScreenQuad::TlScreenQuad(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                           TlEffectSystem* system, s32 max_blend)
    : TlTask(parent), _pSmallEffect(small), _pMomentumInfo(info) {
  // In mode 1 words 8 to 15 are the corners' target positions; otherwise they are the distance
  // moved per step.
  _mode = TlMB_ParamS32(info, 69) == 1 ? 1 : 0;
  const s32 mirrored = TlMB_ParamS32(info, 29) == 1 ? 1 : 0;
  for (s32 i = 0; i < 4; ++i) {
    _sPos[i].Set(KdS32F32(TlMB_ParamS32(info, 2 * i)), KdS32F32(TlMB_ParamS32(info, 2 * i + 1)), 0.0f, 1.0f);
    _pTex[i].x = _sPos[i].x;
    _pTex[i].y = _sPos[i].y;
    _pTex[i].z = 0.0f;
    _start[i] = TlMB_ParamS32(info, 16 + 2 * i);
    _end[i] = TlMB_ParamS32(info, 17 + 2 * i);
    const f32 x = KdS32F32(TlMB_ParamS32(info, 8 + 2 * i)), y = KdS32F32(TlMB_ParamS32(info, 9 + 2 * i));
    if (_mode == 1) {
      _ePos[i].Set(x, y, 0.0f, 1.0f);
      // Taken in 64 bits so that far-apart frames cannot overflow. From x 100 to 160 over frames
      // 10 to 40 gives 60 / 30 = 2 pixels a step; an equal start and end gives no speed, and Main
      // then places the corner directly.
      const f32 d = static_cast<f32>(s64{_end[i]} - _start[i]);
      _vec[i] = d == 0.0f ? KdVector{0, 0, 0, 0} : KdVector{(x - _sPos[i].x) / d, (y - _sPos[i].y) / d, 0.0f, 0.0f};
    } else {
      _vec[i] = KdVector{x, y, 0.0f, 0.0f};
    }
    _pTex[i].u = kCornerUV[mirrored][i][0];
    _pTex[i].v = kCornerUV[mirrored][i][1];
    // Nine words a corner: four of start colour, four of end colour and a time. Corner 2 uses
    // words 48 to 56.
    _Col_S[i] = TlET_ColourWords(info, 30 + 9 * i);
    _Col_E[i] = TlET_ColourWords(info, 34 + 9 * i);
    _time[i] = TlMB_ParamS32(info, 38 + 9 * i);
    _pTex[i].col = _Col_S[i];
  }
  _u_speed = TlMB_ParamF32(info, 24);
  _v_speed = TlMB_ParamF32(info, 25);
  _u_start = TlMB_ParamS32(info, 26);
  // Despite the names, _u_start and _v_end are the first and last frame of one scroll window for
  // both axes.
  _v_end = TlMB_ParamS32(info, 27);
  _Z = TlMB_ParamF32(info, 28);
  _psource = system ? system->EffectSourceGet(effect->tleID) : nullptr;
  _hTex = _psource ? _psource->GetExtraTexture() : nullptr;
  _TakeColor = TlMB_ParamS32(info, 66);
  _frame = 0;
  _koma = std::max(TlMB_ParamS32(info, 67), 1);
  _SortGroup = TlMB_ParamS32(info, 68);
  const s32 blend = TlMB_ParamS32(info, 70) + 3;
  _dMode = blend >= 3 && blend <= max_blend ? blend : 3;
}

VdColor TlScreenQuad::RetCol(int corner) const {
  const s32 c = TlMB_MyCounterGet(_pSmallEffect, _pMomentumInfo);
  const VdColor &s = _Col_S[corner], &e = _Col_E[corner];
  const s32 t = _time[corner];
  // A time of 0 ends here too, as it leaves nothing to fade over.
  if (t <= c) return e;
  VdColor out{};
  out.SetARGB(TlET_Fade(s.a, e.a, c, t), TlET_Fade(s.r, e.r, c, t), TlET_Fade(s.g, e.g, c, t), TlET_Fade(s.b, e.b, c, t));
  return out;
}

void TlScreenQuad::Main() {
  const s32 c = TlMB_MyCounterGet(_pSmallEffect, _pMomentumInfo);
  if (c % _koma == 0) {
    for (s32 i = 0; i < 4; ++i) {
      if (_start[i] <= c && c <= _end[i]) {
        _pTex[i].x += _vec[i].x;
        _pTex[i].y += _vec[i].y;
      } else if (_mode == 1 && c > _end[i]) {
        // Steps fall only on multiples of _koma, so their sum need not land on the target; this
        // sets it exactly. In mode 0 a corner rests where its last step left it.
        _pTex[i].x = _ePos[i].x;
        _pTex[i].y = _ePos[i].y;
      }
    }
  }
  if (_TakeColor == 1) {
    const VdColorReal argb = TlMB_SmallEffectArgbGet(_pSmallEffect);
    VdColor col{};
    col.SetColorReal(&argb);
    for (auto& v : _pTex) v.col = col;
  } else {
    for (s32 i = 0; i < 4; ++i) _pTex[i].col = RetCol(i);
  }
  const VdObject3D* object = TlMB_GetPtrObject(_pSmallEffect);
  _frame = object ? object->GetTextureSurfaceNumber() : 0;
  if (_frame == -1) _frame = 0;
  if (c >= _u_start && (c <= _v_end || _v_end == -1)) _Scroll();
}

void TlScreenQuad::_Scroll() {
  for (s32 i = 0; i < 4; ++i) {
    _pTex[i].u -= _u_speed;
    _pTex[i].v -= _v_speed;
    // u wraps past 1.0, v from 1.0 on; both from below -1.0.
    if (_pTex[i].u > 1.0f) {
      for (auto& v : _pTex) v.u -= 1.0f;
    }
    if (_pTex[i].v >= 1.0f) {
      for (auto& v : _pTex) v.v -= 1.0f;
    }
    if (_pTex[i].u < -1.0f) {
      // All four corners shift together, so the quad keeps its texture span: corners at u -1 and 0
      // with a speed of 0.25 end the call at -0.25 and 0.75.
      for (auto& v : _pTex) v.u += 1.0f;
    }
    if (_pTex[i].v < -1.0f) {
      for (auto& v : _pTex) v.v += 1.0f;
    }
  }
}

void TlScreenQuad::_Surface(VdEnv* env) const {
  if (_SortGroup != -1) env->SetSortGroup(static_cast<unsigned>(_SortGroup));
  env->SetTextureFilterMode(1);
  env->SetTextureClampMode(0, 0);
  if (_hTex) env->SetTexture(_hTex, _frame);
}

Tl_TexScreen::Tl_TexScreen(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                           TlEffectSystem* system)
    : TlScreenQuad(parent, info, effect, small, system, kPlainMaxBlend) {
  _Force2D = info->ParamNum == kForce2DWords ? TlMB_ParamS32(info, 71) : 0;
}

void Tl_TexScreen::Draw() {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->SetIgnoreCamera();
  env->SetBlendMode(_dMode);
  // Cleared before the strip is drawn, so depth left by earlier drawing cannot hide it.
  if (_Force2D) env->ClearZBuffer(1);
  _Surface(env);
  env->PushMatrix();
  // Added to the current matrix, where the punch-through form starts from a unit matrix.
  VdMatrixTranslateZ(_Z);
  VdPolygon2DDrawStrip(_pTex, 4, 1);
  env->PopMatrix();
  env->PopAttribute();
}

Tl_TexScreenPT::Tl_TexScreenPT(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                               TlEffectSystem* system)
    : TlScreenQuad(parent, info, effect, small, system, kPunchMaxBlend) {
  _pt = TlMB_ParamS32(info, 71) == 1 ? 1 : 0;
}

void Tl_TexScreenPT::Draw() {
  if (!DrawnFrameInWindow(_pSmallEffect, _pMomentumInfo)) return;
  VdEnvPushAttribute();
  VdEnv* env = VdEnvGet();
  env->SetIgnoreCamera();
  env->PushMatrix();
  VdMatrixUnit();
  VdMatrixTranslateZ(_Z);
  env->SetBlendMode(_dMode);
  if (_pt) {
    env->SetPunchthroughThreshold(kPunchThreshold);
    env->SetControl(0xFFFFFFFFu, kPunchControl);
  }
  _Surface(env);
  VdPolygon2DDrawStrip(_pTex, 4, 1);
  env->PopMatrix();
  VdEnvPopAttribute();
}

void relpellin_screen_texture(TlSmallEffect* small) { TlET_KillTask(small); }
void relpellin_screen_texture_pt(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_TexScreenTask) {
  return TlET_CreateOnFirstFrame<Tl_TexScreen>(system, effect, small, row, relpellin_screen_texture);
}
TL_MOMENTUM_FUNCTION(TlMF_TexScreenPTTask) {
  return TlET_CreateOnFirstFrame<Tl_TexScreenPT>(system, effect, small, row, relpellin_screen_texture_pt);
}
