// Primitive state setters: blend, clamp and sampling modes of the next primitive batches.
#include "gravenor/gv_prim.h"
#include "gravenor/gv_system.h"

// The primitive blend modes are the renderer's eight blend modes; one table serves both.
void GvpSetBlendingParameter(unsigned mode) {
  if (mode >= 8) return;  // no such mode: the previous one stays
  _gvSystemContext.prim_blending = _blend_alpha_table[mode];
}

void GvpSetClampMode(u64 clamp) { _gvSystemContext.prim_clamp = clamp; }

void GvpSetSamplingMode(unsigned mode) { _gvSystemParameter.mode_sampling_prim = mode; }
