// The fade of an object's own primitives with its constant material.
#include "game/objects/object_fade.h"

#include "game/objects/object_base.h"
#include "veldra/vd_env.h"

u8 ConstantMaterialFade(VdEnv* env, const CObjectBase* owner) {
  if (!owner || !owner->GetConstantMaterial() || !owner->GetConstantMaterialAlpha()) return 255;
  env->SetBlendMode(owner->GetConstantMaterialRate());
  const f32 a = owner->GetConstantMaterialColor()->a;
  return static_cast<u8>(255.0f * (a > 1.0f ? 1.0f : a > 0.0f ? a : 0.0f));
}
