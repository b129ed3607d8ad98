// Public face of GS texture memory: the palette and texture area map, the fixed texture area
// and the free-memory figures.
#pragma once
#include "ee/types.h"

// Palette banks of 16 blocks (4 KiB) between the palette start and the texture start.
extern u32 _qv_bankext_;
// Total free texture memory recorded by the device set-up at initialisation.
extern u32 _qv_tex_max_free_size;

void qvSetTexAddr(unsigned int addr);
void qvSetPaletteAddr(unsigned int addr);
unsigned int qvGetPaletteAddr();
// Reserves the fixed area; writes its GS block number through pSurface. 1, or -1 on failure.
int qvTexMallocFixedArea(unsigned int size, int** pSurface);
int qvTexFreeFixedArea();
// 0: total free bytes; 2: the figure recorded at initialisation; other: largest free block.
unsigned int qvCalcTexture(unsigned int type);
