// Chunk-renderer state of this console: the XY-clip status the VU0 clip code leaves behind.
#include "quova/qvChunk.h"

s32 _qv_cnk_vu0_vi13_ = 0;

int qvCnkPs2GetXYClipStat() { return _qv_cnk_vu0_vi13_; }
