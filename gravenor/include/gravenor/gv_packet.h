// VU1 packets: small DMA blocks built in a store buffer that unpack a list of typed blocks
// (GS registers, contexts, matrices, texture set-ups) into the running program's input buffer
// and let the resident VU1 program continue.
#pragma once
#include "gravenor/gv_types.h"

// The GS TEX0/TEX1/MIPTBP1/MIPTBP2 values of the texture a draw uses.
struct GvTextureContext {
  u64 tex0, tex1, miptbp1, miptbp2;
};
static_assert(sizeof(GvTextureContext) == 32);

// Block types (low 4 bits of a block header's fourth word) and the event bits above them.
enum : u32 {
  GV_BLOCK_END = 0,
  GV_BLOCK_REGISTER = 1,
  GV_BLOCK_CONTEXT = 2,
  GV_BLOCK_MATRIX = 3,
  GV_BLOCK_TEXTURE = 4,
  GV_BLOCK_VERTEX = 8,
  GV_BLOCK_VERTEX_WEIGHTED = 9,
  GV_BLOCK_TYPE_MASK = 0xF,
  GV_EVENT = 0x8000,
  GV_EVENT_END_STRIP = 0x2000,
  GV_EVENT_END_PACKET = 0x1000,
  GV_EVENT_END_BLOCK = 0x0800,
  GV_EVENT_NEXT_BLOCK = GV_EVENT | GV_EVENT_END_BLOCK,                       // 0x8800
  GV_EVENT_LAST_BLOCK = GV_EVENT | GV_EVENT_END_PACKET | GV_EVENT_END_BLOCK,  // 0x9800
};

// The program's input buffer: one half of the double-buffered area a packet unpacks into.
inline constexpr u32 GV_VU_INPUT_QWORDS = 160;

// The texture block: its header and items, in order (11 quadwords).
enum : u32 {
  GV_TEXTURE_TEX0_MODULATE = 0,  // the header
  GV_TEXTURE_TEX0_HIGHLIGHT,
  GV_TEXTURE_TEX0_HIGHLIGHT2,
  GV_TEXTURE_TEX1_FILTER0,  // filters 0..3 follow in order
  GV_TEXTURE_TEST_DEPTH = GV_TEXTURE_TEX1_FILTER0 + 4,
  GV_TEXTURE_TEST_ALPHA,
  GV_TEXTURE_MIPTBP1,
  GV_TEXTURE_MIPTBP2,
  GV_TEXTURE_QWORDS,
};

// All but GvPacketOpen return the packet's size so far (data quadwords + 2).
void GvPacketOpen(GvVuMem* packet);
unsigned GvPacketAddRegister(GvVuMem* packet, const GvVuMem* ad);
unsigned GvPacketAddContext(GvVuMem* packet, unsigned id, const GvVuMem* ctx);
unsigned GvPacketAddMatrix(GvVuMem* packet, unsigned index, const GvMatrix* m);
unsigned GvPacketAddTexture(GvVuMem* packet, const GvTextureContext* ctx);
unsigned GvPacketClose(GvVuMem* packet);

// The collision program's packets: the same blocks, closed for an absolute VU1 address (UNPACK
// there without the double buffer, then ITOP = vuadr); the size is count + 3 quadwords.
void GvcPacketOpen(GvVuMem* packet);
unsigned GvcPacketAddMatrix(GvVuMem* packet, unsigned index, const GvMatrix* m);
unsigned GvcPacketAddRegister(GvVuMem* packet, const GvVuMem* ad);
unsigned GvcPacketCloseDirect(GvVuMem* packet, unsigned vuadr);
