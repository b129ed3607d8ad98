// Primitives an object draws itself (strips, trails) fading and blending with the object the way its
// model does under a constant material.
#pragma once
#include "kaldo/kd_types.h"

class CObjectBase;
class VdEnv;

// While the owner's constant material and its alpha are both on, sets the environment's blend mode to
// the owner's constant-material rate and answers 255 x the alpha of its constant-material colour
// (taken within 0 to 1) as a byte; otherwise leaves the blend mode and answers 255. A null owner
// answers 255.
u8 ConstantMaterialFade(VdEnv* env, const CObjectBase* owner);
