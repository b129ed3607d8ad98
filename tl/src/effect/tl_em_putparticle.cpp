// The glow sprite: one textured sprite at the small effect's origin or a node of the coordinate
// object, in the small effect's frame and colour, pulsing on a sine, showing a cell of a 4 x 4
// atlas and pulled towards the camera so the model it sits on does not swallow it.
#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_bolts.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

// Keeps one sprite vertex up to date and draws it. The constructor turns the momentum's words into
// a size, a roll, a blend mode and texture corners; Main then rewrites position, size, colour and
// atlas cell in _pVtx, and Draw only submits that vertex under the small effect's matrix. Main
// starts from the unpulled position and the stored base size on each call, so neither the pull nor
// the sine adds up from frame to frame.
constexpr s32 kRollUnitsPerDegree = 180;
constexpr f32 kCell = 0.25f;
constexpr s32 kCellsPerRow = 4;
constexpr s32 kFirstBlend = 3, kLastBlend = 6, kOtherBlend = 4;

}  // namespace

// Cells run left to right, then down: n = 6 gives column 2 and row 1, so u is 0.5 and v is 0.25.
f32 RetU(int n) { return kCell * KdS32F32(n % kCellsPerRow); }
f32 RetV(int n) { return kCell * KdS32F32(n / kCellsPerRow); }

PutParticle::PutParticle(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small,
                         TlEffectSystem* system)
    : TlTask(parent), _pEF(effect), _pSE(small), _pMI(info) {
  _width = TlMB_ParamF32(info, 0);
  _height = TlMB_ParamF32(info, 1);
  _rScale = TlMB_ParamF32(info, 14);
  _sRndType = TlMB_ParamS32(info, 2);
  const f32 r = KdRandom();
  // One random draw serves both sides. Type 2 adds the same amount to each, type 1 scales both by
  // _rScale * r and so keeps their ratio, and another type leaves the size as read.
  if (_sRndType == 2) {
    _width += _rScale * r;
    _height += _rScale * r;
  } else if (_sRndType == 1) {
    _width *= _rScale * r;
    _height *= _rScale * r;
  }
  _node_num = TlMB_ParamS32(info, 15);
  _off_pos.Set(TlMB_ParamF32(info, 16), TlMB_ParamF32(info, 17), TlMB_ParamF32(info, 18), 1.0f);
  _rz = TlMB_ParamS32(info, 3);
  _cur_frame = 0;
  _change_num = 2;
  _TexAnimOnOff = TlMB_ParamS32(info, 9);
  _psource = system ? system->EffectSourceGet(effect->tleID) : nullptr;
  _hTex = _psource ? _psource->GetExtraTexture() : nullptr;

  const KdPoint at = _Position();
  _pVtx.x = at.x;
  _pVtx.y = at.y;
  _pVtx.z = at.z;
  _pVtx.tex = 0;
  _pVtx.w = _width;
  _pVtx.h = _height;
  _pVtx.u0 = TlMB_ParamF32(info, 12);
  _pVtx.v0 = TlMB_ParamF32(info, 13);
  _pVtx.u1 = TlMB_ParamF32(info, 10);
  _pVtx.v1 = TlMB_ParamF32(info, 11);
  _pVtx.col.SetARGB(0, 255, 255, 255);
  // _rz is in degrees: 90 with a draw of 0.5 gives 90 * 0.5 * 180 = 8100 angle units.
  _pVtx.rz = KdF32S32(KdS32F32(_rz) * KdRandom() * KdS32F32(kRollUnitsPerDegree));

  _SinOnOff = TlMB_ParamS32(info, 4);
  _Cycle = TlMB_ParamU32(info, 5);
  _Start = TlMB_ParamS32(info, 6);
  _Mul = TlMB_ParamF32(info, 7);
  _Offset = TlMB_ParamF32(info, 8);
  _r = TlMB_ParamF32(info, 19);
  // Words 0 to 3 select modes 3 to 6; a word of 5 would give 8 and falls back to 4.
  const s32 blend = TlMB_ParamS32(info, 20) + 3;
  _dMode = blend >= kFirstBlend && blend <= kLastBlend ? blend : kOtherBlend;
  // With texture animation on, this replaces the corners read from the words by those of cell 0.
  _Cell(0);
}

KdPoint PutParticle::_Position() {
  if (_node_num == -1) return KdPoint{0.0f, 0.0f, 0.0f, 1.0f};
  return Func_GetNodePos(_pEF, _node_num, &_off_pos);
}

void PutParticle::_Cell(s32 n) {
  if (_TexAnimOnOff != 1) {
    _pVtx.tex = 0;
    return;
  }
  _pVtx.u0 = RetU(n);
  _pVtx.v0 = RetV(n);
  _pVtx.u1 = _pVtx.u0 + kCell;
  _pVtx.v1 = _pVtx.v0 + kCell;
}

void PutParticle::Main() {
  const s32 c = TlMB_MyCounterGet(_pSE, _pMI);
  const KdPoint at = _Position();
  _pVtx.x = at.x;
  _pVtx.y = at.y;
  _pVtx.z = at.z;
  if (_SinOnOff == 1) {
    const f32 s = TlMB_SinValue(_Cycle, _Start, _Mul, _Offset, static_cast<u32>(c));
    _pVtx.w = _width + s;
    _pVtx.h = _height + s;
  }
  const VdColorReal argb = TlMB_SmallEffectArgbGet(_pSE);
  _pVtx.col.SetColorReal(&argb);
  const VdObject3D* object = TlMB_GetPtrObject(_pSE);
  _cur_frame = object ? object->GetTextureSurfaceNumber() : 0;
  // -1 would make RetU return -0.25, a column outside the atlas.
  if (_cur_frame == -1) _cur_frame = 0;
  _Cell(_cur_frame);
  if (_TexAnimOnOff == 1) _cur_frame = 0;

  VdEnv* env = VdEnvGet();
  VdCamera* camera = env ? env->GetCamera() : nullptr;
  if (_r == 0.0f || !camera) return;
  // The camera brought into the sprite's frame, and the sprite moved _r towards it.
  KdPoint cam{};
  camera->GetPosition(&cam);
  cam.w = 1.0f;
  alignas(16) f32 m[16];
  KdMatrixMul(m, _pSE->CopiedMatrix, _pSE->InnerMatrix);
  KdMatrixInvert(m);
  KdPoint local{};
  KdMatrixCalcPoint(&local, m, &cam);
  KdVector d{local.x, local.y, local.z, 0.0f};
  // Without a node the sprite sits at the frame's origin, so the camera's local position is
  // already the direction.
  if (_node_num != -1) d = KdVector{local.x - at.x, local.y - at.y, local.z - at.z, 0.0f};
  KdVectorUnit(&d, &d);
  _pVtx.x += d.x * _r;
  _pVtx.y += d.y * _r;
  _pVtx.z += d.z * _r;
}

void PutParticle::Draw() {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->PushMatrix();
  TlET_LoadSmallEffectMatrix(_pEF, _pSE, nullptr);
  env->SetTexture(_hTex);
  env->SetTextureFilterMode(1);
  env->SetBlendMode(_dMode);
  VdParticle3DDraw(&_pVtx, 1, 1);
  env->PopMatrix();
  env->PopAttribute();
}

void rel_putparticle(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_PutParticle) {
  return TlET_CreateOnFirstFrame<PutParticle>(system, effect, small, row, rel_putparticle);
}
