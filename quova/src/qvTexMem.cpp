// Public face of GS texture memory: the palette and texture areas above the frame and Z
// buffers, the one fixed texture area, and the free-memory figures.
#include "quova/qvTexMem.h"

#include <cstdint>

#include "quova/xemal2.h"
#include "quova/zgPS2.h"

u32 _qv_bankext_ = 0;
// Recorded by the device set-up; defined weakly here so that the texture-memory figures link on
// their own, the device set-up's own definition taking precedence.
__attribute__((weak)) u32 _qv_tex_max_free_size = 0;

namespace {
void UpdateBankExt() { _qv_bankext_ = ((ZPS.nTexAddr >> 8) - ZPS.nPalAddr) >> 4; }
}  // namespace

void qvSetTexAddr(unsigned int addr) {
  ZPS.nTexAddr = addr;
  // A start at or past the top of GS memory leaves an empty area, which the allocator refuses.
  const unsigned int size = addr < kGsMemorySize ? kGsMemorySize - addr : 0;
  zgSetTexArea(reinterpret_cast<int*>(static_cast<std::uintptr_t>(addr)), size);
  zgInitTexFixedArea();
  UpdateBankExt();
}

void qvSetPaletteAddr(unsigned int addr) {
  ZPS.nPalAddr = addr >> 8;
  UpdateBankExt();
}

unsigned int qvGetPaletteAddr() { return ZPS.nPalAddr << 8; }

int qvTexMallocFixedArea(unsigned int size, int** pSurface) {
  return xkyAllocateFixedArea(size, reinterpret_cast<unsigned int**>(pSurface)) == XKSTATUS_SUCCESS
             ? 1
             : -1;
}

int qvTexFreeFixedArea() {
  xkyFreeFixedArea();
  return 1;
}

unsigned int qvCalcTexture(unsigned int type) {
  if (type == 2) return _qv_tex_max_free_size;
  unsigned int total = 0, largest = 0;
  xkGetFreeTextureMem(&total, &largest);
  return type == 0 ? total : largest;
}
