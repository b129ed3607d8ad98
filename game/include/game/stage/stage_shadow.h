// Character shadows drawn for the stage registry: a translucent quad laid on the ground under a
// point, or against a wall, with the shadow textures of the stage definition package. Without a
// registry holding that package they draw nothing.
#pragma once
#include "kaldo/kd_math.h"

class CObjectBase;

// On the object's land record, fading with its land length; nothing without ground below it.
void DrawShadow(CObjectBase* object);
// On the ground found under the point, fading with the height above it; nothing without ground.
void DrawShadow(const KdPoint* point, f32 size, f32 alpha);
// At the point, facing along the normal; nothing when alpha is 0 or less or size is 0.
void DrawShadow(const KdPoint* point, const KdVector* normal, f32 size, f32 alpha);
// Upright at `distance` ahead of the point turned by `angle` about y; nothing when width or height
// is 0.
void DrawShadowWall(const KdPoint* point, int angle, f32 distance, f32 width, f32 height);
