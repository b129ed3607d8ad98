// The specialised GS pipeline compiled a second time for processors with AVX2; gs_draw_fast.cpp
// chooses between the two copies at start-up.
#define GS_FAST_AVX2
#include "gs_draw_fast.cpp"
