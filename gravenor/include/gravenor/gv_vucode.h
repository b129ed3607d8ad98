// Residency of the renderer's VU1 programs: per store buffer, the program block last called in
// that buffer's chain, so a draw uploads a program only when a different one is resident.
#pragma once
#include "gravenor/gv_types.h"

// Indexed by buffer: [0] opaque, [1] translucent. The address of the program block, or 0.
extern u32 _current_vu1_code[2];

void GvInitVuCode();
void GvFinishVuCode();
// Bit 0 forgets the opaque buffer's program, bit 1 the translucent buffer's.
void GvInvalidateVuCode(GvBufferMode bits);
