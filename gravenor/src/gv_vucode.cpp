// VU1 program residency words of the two store buffers.
#include "gravenor/gv_vucode.h"

u32 _current_vu1_code[2] = {0, 0};

void GvInitVuCode() {
  _current_vu1_code[0] = 0;
  _current_vu1_code[1] = 0;
}

void GvFinishVuCode() {}

void GvInvalidateVuCode(GvBufferMode bits) {
  if (bits & GV_BUFFER_OPAQUE) _current_vu1_code[0] = 0;
  if (bits & GV_BUFFER_TRANS) _current_vu1_code[1] = 0;
}
