// The light momentum functions: a point or parallel light in a slot of the render environment's
// light pack, held constant, stepped through keys or faded, and taken out when the small effect
// ends.
#include "kaldo/kd_math.h"
#include "tl/tl_momentum.h"
#include "tl/tl_momentum_functions.h"
#include "veldra/vd_light.h"

namespace {

// What a small effect's pExtra holds while a light row owns it: the slot and the light the row
// put there, so that the release takes out only that light and only while it is still there.
struct LightClaim {
  s32 slot;
  VdLight* light;
};

bool ValidSlot(s32 slot) { return slot >= VD3D_LIGHT_ID_0 && slot < VD3D_LIGHT_ID_MAX; }

// A new light in an empty slot; recorded in the claim when the claim is for this slot.
VdLight* FillSlot(TlSmallEffect* small, s32 slot) {
  VdLight* light = VdLightGet(slot);
  if (light) return light;
  light = new VdLight;
  if (!VdLightSet(light, slot)) {
    delete light;
    return nullptr;
  }
  if (small->ReleaseExtra == TlMF_ReleaseLightResource) {
    auto* claim = static_cast<LightClaim*>(small->pExtra);
    if (claim->slot == slot) claim->light = light;
  }
  return light;
}

// The common frame: outside the window the light is released; on the window's first frame the row
// claims the small effect's extra slot when it is free (otherwise it waits a frame); then the
// slot's light, filled when empty, is answered for setting up. Null: nothing to set this frame.
VdLight* LightFrame(TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm, s32 slot) {
  if (!ValidSlot(slot)) return nullptr;
  if (!TlES_IsInCallingTime(small, row)) {
    if (small->ReleaseExtra == TlMF_ReleaseLightResource) {
      TlMF_ReleaseLightResource(small);
      small->pExtra = nullptr;
      small->ReleaseExtra = nullptr;
    }
    return nullptr;
  }
  if (TlMB_MyCounterGet(small, row) == 0) {
    if (small->pExtra || small->ReleaseExtra) return nullptr;
    small->pExtra = new LightClaim{slot, nullptr};
    small->ReleaseExtra = TlMF_ReleaseLightResource;
    mm->u32_[1] = 0;
    mm->u32_[2] = 0;
  }
  return FillSlot(small, slot);
}

// The key stepping of the keyed lights: frames spent in the key and the key, the count starting at
// 1 in the first frame; answers the present key.
u32 StepKey(TlMomentumMatrix* mm, const TlMomentumInfo* row, u32 keys, u32 first_word, u32 key_words) {
  u32& spent = mm->u32_[1];
  u32& key = mm->u32_[2];
  if (key >= keys) key = 0;
  ++spent;
  if (spent >= TlMB_ParamU32(row, first_word + key_words * key + key_words - 1)) {
    spent = 0;
    if (++key == keys) key = 0;
  }
  return key;
}

// The fade position: c / (N - 1) while c < N; at and past the end (and for N of 0 or 1, which have
// no steps) the end values.
f32 FadeT(const TlSmallEffect* small, const TlMomentumInfo* row, u32 n_word) {
  const u32 n = TlMB_ParamU32(row, n_word);
  const u32 c = static_cast<u32>(TlMB_MyCounterGet(small, row));
  if (n <= 1 || c >= n) return 1.0f;
  return KdU32F32(c) / KdU32F32(n - 1);
}

f32 Fade(const TlMomentumInfo* row, u32 start_word, f32 t) {
  const f32 start = TlMB_ParamF32(row, start_word);
  return start + t * (TlMB_ParamF32(row, start_word + 1) - start);
}

VdColorReal Colour(const TlMomentumInfo* row, u32 first) {
  VdColorReal c;
  c.SetARGB(TlMB_ParamF32(row, first), TlMB_ParamF32(row, first + 1), TlMB_ParamF32(row, first + 2),
            TlMB_ParamF32(row, first + 3));
  return c;
}

KdPoint PointPosition(TlEffect* effect, const TlMomentumInfo* row) {
  KdPoint offset{};
  offset.Set(TlMB_ParamF32(row, 1), TlMB_ParamF32(row, 2), TlMB_ParamF32(row, 3), 1.0f);
  if (TlMB_ParamS32(row, 0) == -1) return offset;
  return TlMB_GetNodeWorldPos(effect, TlMB_ParamS32(row, 0), &offset);
}

// A point light's colour, near and far from word `first` on.
void SetPoint(VdLight* light, TlEffect* effect, const TlMomentumInfo* row, u32 first) {
  const KdPoint p = PointPosition(effect, row);
  const VdColorReal c = Colour(row, first);
  light->SetLightPoint(&p, &c, TlMB_ParamF32(row, first + 4), TlMB_ParamF32(row, first + 5));
}

// A parallel light's direction, diffuse and specular colours from word `first` on.
void SetParallel(VdLight* light, const TlMomentumInfo* row, u32 first) {
  const KdVector d{TlMB_ParamF32(row, first), TlMB_ParamF32(row, first + 1), TlMB_ParamF32(row, first + 2), 1.0f};
  const VdColorReal diffuse = Colour(row, first + 3);
  const VdColorReal specular = Colour(row, first + 7);
  if (TlMB_ParamS32(row, 1) != 0) {
    light->SetLightParallelSpecular(&d, &diffuse, &specular);
  } else {
    light->SetLightParallel(&d, &diffuse);
  }
}

int PointKeyed(TlEffect* effect, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm, u32 keys) {
  VdLight* light = LightFrame(small, row, mm, TlMB_ParamS32(row, 4));
  if (light) SetPoint(light, effect, row, 5 + 7 * StepKey(mm, row, keys, 5, 7));
  return 1;
}

int ParallelKeyed(TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix* mm, u32 keys) {
  VdLight* light = LightFrame(small, row, mm, TlMB_ParamS32(row, 0));
  if (light) SetParallel(light, row, 2 + 12 * StepKey(mm, row, keys, 2, 12));
  return 1;
}

}  // namespace

void TlMF_ReleaseLightResource(TlSmallEffect* small) {
  auto* claim = static_cast<LightClaim*>(small->pExtra);
  if (!claim) return;
  if (claim->light && ValidSlot(claim->slot) && VdLightGet(claim->slot) == claim->light) {
    VdLightSet(nullptr, claim->slot);
    delete claim->light;
  }
  delete claim;
  small->pExtra = nullptr;
}

TL_MOMENTUM_FUNCTION(TlMF_PointLight) {
  VdLight* light = LightFrame(small, row, mm, TlMB_ParamS32(row, 4));
  if (light) SetPoint(light, effect, row, 5);
  return 1;
}
TL_MOMENTUM_FUNCTION(TlMF_PointLightAnimationP2WF) { return PointKeyed(effect, small, row, mm, 2); }
TL_MOMENTUM_FUNCTION(TlMF_PointLightAnimationP4WF) { return PointKeyed(effect, small, row, mm, 4); }

TL_MOMENTUM_FUNCTION(TlMF_PointLightLineFade) {
  VdLight* light = LightFrame(small, row, mm, TlMB_ParamS32(row, 4));
  if (!light) return 1;
  const f32 t = FadeT(small, row, 5);
  VdColorReal c;
  c.SetARGB(Fade(row, 6, t), Fade(row, 8, t), Fade(row, 10, t), Fade(row, 12, t));
  const KdPoint p = PointPosition(effect, row);
  light->SetLightPoint(&p, &c, Fade(row, 14, t), Fade(row, 16, t));
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_ParallelLight) {
  VdLight* light = LightFrame(small, row, mm, TlMB_ParamS32(row, 0));
  if (light) SetParallel(light, row, 2);
  return 1;
}
TL_MOMENTUM_FUNCTION(TlMF_ParallelLightAnimationP2WF) { return ParallelKeyed(small, row, mm, 2); }
TL_MOMENTUM_FUNCTION(TlMF_ParallelLightAnimationP4WF) { return ParallelKeyed(small, row, mm, 4); }

TL_MOMENTUM_FUNCTION(TlMF_ParallelLightLineFade) {
  VdLight* light = LightFrame(small, row, mm, TlMB_ParamS32(row, 0));
  if (!light) return 1;
  const f32 t = FadeT(small, row, 2);
  const KdVector d{Fade(row, 3, t), Fade(row, 5, t), Fade(row, 7, t), 1.0f};
  VdColorReal diffuse;
  diffuse.SetARGB(Fade(row, 9, t), Fade(row, 11, t), Fade(row, 13, t), Fade(row, 15, t));
  if (TlMB_ParamS32(row, 1) != 0) {
    VdColorReal specular;
    specular.SetARGB(Fade(row, 17, t), Fade(row, 19, t), Fade(row, 21, t), Fade(row, 23, t));
    light->SetLightParallelSpecular(&d, &diffuse, &specular);
  } else {
    light->SetLightParallel(&d, &diffuse);
  }
  return 1;
}
