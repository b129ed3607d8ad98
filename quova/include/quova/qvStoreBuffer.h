// Store buffers and display lists: packets built in the scratchpad go straight to the GS by
// GIF DMA, or are copied into double-buffered store buffers in main memory that collect a
// frame's packets as one DMA chain, optionally depth-sorted, started once per frame.
#pragma once
#include "ee/types.h"

// One tag slot: the hardware DMA tag quadword. On channel 1 the upper two words are the VIF
// codes sent with the tag (NOP, then DIRECT of `qwc` quadwords to the GIF).
struct QVS_DMATAG {
  u16 qwc;
  u8 mark;
  u8 id;  // tag ID in the upper nibble, PCE and IRQ 0
  u32 addr;
  u32 reserved;
  u32 sortkey;
};
static_assert(sizeof(QVS_DMATAG) == 16);

enum : u8 {
  QVS_DMATAG_CNT = 0x10,
  QVS_DMATAG_REF = 0x30,
  QVS_DMATAG_CALL = 0x50,
  QVS_DMATAG_RET = 0x60,
  QVS_DMATAG_END = 0x70,
};
inline constexpr u32 kVifDirect = 0x51000000;  // VIF DIRECT; the low 16 bits count quadwords

// One half of a store buffer.
struct QVS_STOREBUFFER1 {
  QVS_DMATAG* tagTop;  // tag area
  u8* bufTop;          // payload area
  u8* bufPtr;          // next free payload byte
  u8* ctxTop;          // context area
  u8* ctxPtr;          // the two Z-mask packets
  u32 bufSize;         // bytes from bufTop to the end of the half
  u32 numStrips;       // tag slots used after the first three
  u32 numBytes;        // payload bytes used
};

struct QVS_STOREBUFFER {
  u32 used;
  u32 type;  // 1 single, 2 double
  u32 dbIndex;
  u32 maxVertices;  // payload room in units of 48 bytes
  u32 maxStrips;    // room for entries (tag slots)
  u32 sortMode;
  u32 enable;       // 0: packets for this buffer go straight to the GS
  u32 workSize;
  u32 zWriteMode;   // 0: Z writes are masked while the buffer runs
  u32 flushTime;    // microseconds spent in the last start
  u32 peakStrips;
  u32 peakBytes;
  QVS_STOREBUFFER1 db[2];
};

inline constexpr u32 kQvStoreBufferVertexBytes = 48;
inline constexpr u32 kQvStoreBufferFixedSlots = 17;  // tag slots beyond maxStrips
inline constexpr u32 kQvStoreBufferContextBytes = 0x440;
inline constexpr u32 kQvStoreBufferAlign = 64;
// Bytes of one half, and of the memory a store buffer needs (alignment slack included).
constexpr u32 qvStoreBufferHalfSize(u32 nvert, u32 nstrip) {
  return nvert * kQvStoreBufferVertexBytes + (nstrip + kQvStoreBufferFixedSlots) * 16 +
         kQvStoreBufferContextBytes;
}
constexpr u32 qvStoreBufferWorkSize(u32 nvert, u32 nstrip, u32 db) {
  return qvStoreBufferHalfSize(nvert, nstrip) * db + kQvStoreBufferAlign - 1;
}

extern QVS_STOREBUFFER* _qv_storebuffer_;
extern s32 _qv_storebuffer_max_;
extern s32 _qv_storebuffer_current_[2];  // opaque, translucent; -1 = none
extern s32 _qv_storebufer_dma_ch_;       // 2 = GIF, 1 = VIF1
extern s32 _qv_storebuffer_debug_;
// Punch-through mode of the device set-up: translucent packets then go to the opaque buffer.
extern s32 _qv_punchthrough_mode_;

void qvInitStoreBuffer(QVS_STOREBUFFER* work, int max);
void qvExitStoreBuffer();
int qvOpenStoreBuffer(int n, void* addr, u32 nvert, u32 nstrip, u32 db, u32 wksize);
void qvCloseStoreBuffer(int n);
void qvSetCurrentStoreBuffer(int opaque, int trans);
void qvGetCurrentStoreBuffer(int* opaque, int* trans);
int qvGetCurrentStoreBuffer2(u32 flag);
void qvSetStoreBufferSortMode(int n, u32 mode, u32 zw);
void qvSetStoreBufferDmaChannel(int ch);
void qvSendDisplayList(void* src, u32 trans);
void qvWaitDisplayList(u32 trans);
void qvSetStoreBufferContext(u32 addr, u64 data);
void qvSetStoreBufferContextEx(u32 addr, u64 data, u32 flag);
void qvSetStoreBufferDataCall(void* addr, u32 flag);
QVS_DMATAG* qvGetStoreBufferTagPtr(int no);
void qvSortStoreBuffer(int no, QVS_DMATAG* fromdt);
void* qvAllocStoreBuffer(int n, int qwc);
void qvDrawStoreBufferEx(int n, u32 flag);
void qvDrawStoreBuffer(int n);
void qvDisposeStoreBuffer(int n);
void qvSetPrintStoreBuffer(int n);
