// Renderer primitives: the primitive state the rendering layer's attributes set (blend, clamp
// and sampling modes), read when a primitive batch is drawn.
#pragma once
#include "gravenor/gv_types.h"

void GvpSetBlendingParameter(unsigned mode);
void GvpSetClampMode(u64 clamp);
void GvpSetSamplingMode(unsigned mode);
