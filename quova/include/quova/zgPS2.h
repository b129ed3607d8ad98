// PS2 layer of the graphics library: the GS local-memory map (frame, palette and texture
// areas), the descriptor-pool allocator of the texture area, single GS register writes sent
// by DMA, and the frame-buffer records of the double-buffer set-up.
#pragma once
#include "ee/types.h"
#include "gs/libgraph.h"

// The PS2-layer state record: the double-buffer set-up (copied in whole by the device set-up)
// and the GS memory map.
struct ZPS_STATE {
  sceGsDBuff db;
  u32 nTexAddr;  // byte address in GS memory where the texture area starts
  u32 nPalAddr;  // palette area start as a block number (byte address / 256)
  u32 nPalMode;  // CLUT pixel format for palettised textures
};
extern ZPS_STATE ZPS;

// ---------------------------------------------------------------------------------------------
// Texture-area allocator.

// One descriptor of the allocator: a block of the texture area, or a sentinel.
struct ALLOC_AREA {
  ALLOC_AREA* next;    // next block in address order; null in the tail sentinel
  ALLOC_AREA* before;  // previous block; null for the first block
  s32 flag;            // 0 free, 1 in use; in the head sentinel the largest free size
  int* addr;           // GS byte address of the block
  s32 size;            // bytes
};

inline constexpr int kZgTexBlockMax = 1024;  // descriptors in the pool
inline constexpr u32 kGsMemorySize = 0x400000;

void zgSetTexArea(int* addr, unsigned int size);
int zgGetTexArea(int** addr, unsigned int* size);
int zgInitTexFixedArea();
int* zgTexMalloc(int size);
void zgTexFree(int* addr);
void zgTexFixedAreaSize(int* SizeOfTexture, int* MaxBlockSizeOfTexture);

// Allocator inspection for the memory display and tests: the first block of the chain (null
// before initialisation), the tail sentinel that ends it, and the spare-descriptor count.
const ALLOC_AREA* zgTexBlockFirst();
const ALLOC_AREA* zgTexBlockTail();
int zgTexSpareCount();

// ---------------------------------------------------------------------------------------------
// GS registers and frame-buffer records.

// Writes one GS register at once: a packet at the start of the scratchpad sent on the GIF
// channel; returns after the GS has taken it.
void zgSetGsRegister(int addr, unsigned long data);
void zgSetPaletteMode(int PaletteMode);
void zgSetFbGlobal(int fbmode, int h);
int zgEndScene();

extern s32 _qv_fbp_[2];
extern s32 _qv_fbw_;
extern s32 _qv_fbh_;
extern s32 _qv_fb_bitdepth_;
extern s32 _qv_fb_nsize_;
extern s32 _qv_sys_fr_;
extern s32 _qv_fbp_current_;

// GIF tag of an A+D packet: NLOOP loops, EOP, PACKED, NREG 1, register descriptor A+D (0xE).
constexpr u128 zgGifTagAD(u32 nloop) {
  return u128{static_cast<u64>(nloop & 0x7FFF) | u64{1} << 15 | u64{1} << 60, 0xE};
}
static_assert(zgGifTagAD(1).lo == 0x1000000000008001);

// GS register addresses used by the library's own packets.
inline constexpr u32 kGsRegRgbaq = 0x01;
inline constexpr u32 kGsRegFogcol = 0x3D;
inline constexpr u32 kGsRegScissor1 = 0x40;
inline constexpr u32 kGsRegZbuf1 = 0x4E;
