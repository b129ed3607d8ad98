// The frame copy: a rectangle of the frame being drawn, read through a texture surface that stands
// for the frame buffer, drawn back onto a screen rectangle in the small effect's colour.
#include <new>

#include "tl/tl_effect_bolts.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_env.h"
#include "veldra/vd_texture.h"

namespace {

// Blend modes of word 0's choices 1 to 4; any other choice draws with the first and strip flags 0.
constexpr s32 kBlendOfChoice[4] = {3, 4, 5, 6};

}  // namespace

TlMT_FrameTexRender::TlMT_FrameTexRender(TlTask* parent, TlMomentumInfo* info, TlEffect*, TlSmallEffect* small,
                                         TlEffectSystem*)
    : TlTask(parent), _pMomentumInfo(info), _pSmallEffect(small) {}

TlMT_FrameTexRender::~TlMT_FrameTexRender() {
  if (_texture) {
    _texture->Destroy();
    delete _texture;
  }
}

void TlMT_FrameTexRender::Main() {
  if (!TlES_IsInCallingTime(_pSmallEffect, _pMomentumInfo) || _mode != MODE_INIT) return;
  _texture = new (std::nothrow) VdTextureSurface();
  if (!_texture) {
    _mode = MODE_ERROR;
    return;
  }
  _texture->Create(0, 0, kVdTextureKindFrameBuffer, nullptr, nullptr, 0);
  // A surface left without its unit (no texture system) has no size to map texels by.
  if (_texture->GetWidth() == 0 || _texture->GetHeight() == 0) {
    delete _texture;
    _texture = nullptr;
    _mode = MODE_ERROR;
    return;
  }
  _mode = MODE_MAIN;
}

void TlMT_FrameTexRender::Draw() {
  if (!TlES_IsInCallingTime(_pSmallEffect, _pMomentumInfo) || !_texture || _mode != MODE_MAIN) return;
  const TlMomentumInfo* row = _pMomentumInfo;
  const auto p = [row](u32 k) { return TlMB_ParamF32(row, k); };
  VdEnvPushAttribute();
  VdEnv* env = VdEnvGet();
  env->PushMatrix();
  VdMatrixUnit();
  VdMatrixTranslateZ(p(2));
  env->SetIgnoreCamera();
  const s32 choice = TlMB_ParamS32(row, 0);
  const bool listed = choice >= 1 && choice <= 4;
  env->SetBlendMode(listed ? kBlendOfChoice[choice - 1] : kBlendOfChoice[0]);
  VdEnvSetTextureFilterMode(TlMB_ParamS32(row, 1) == 1 ? 1 : 0);
  VdPrimitiveSetTexture(_texture);

  const f32 w = KdU32F32(_texture->GetWidth()), h = KdU32F32(_texture->GetHeight());
  const VdColorReal argb = TlMB_SmallEffectArgbGet(_pSmallEffect);
  VdColor col{};
  col.SetColorReal(&argb);
  // Corners in strip order: (first x, first y), (first x, far y), (far x, first y), (far x, far y).
  constexpr u32 kCorner[4][4] = {{7, 8, 3, 4}, {7, 10, 3, 6}, {9, 8, 5, 4}, {9, 10, 5, 6}};
  VdTextureVertex v[4];
  for (s32 i = 0; i < 4; ++i) {
    const u32* k = kCorner[i];
    v[i] = VdTextureVertex{p(k[0]), p(k[1]), 0.0f, p(k[2]) / w, p(k[3]) / h, col};
  }
  VdPolygon2DDrawStrip(v, 4, listed ? 1 : 0);
  env->PopMatrix();
  VdEnvPopAttribute();
}

void _releaseFrameTexRender(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_FrameTexRender) {
  if (!TlES_IsInCallingTime(small, row) || TlMB_MyCounterGet(small, row) != 0) return 1;
  TlET_StoreTask(small, new (std::nothrow) TlMT_FrameTexRender(system->TaskPointerGet(), row, effect, small, system),
                 _releaseFrameTexRender);
  return 1;
}
