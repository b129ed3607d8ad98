// The system buffer: one block holding the double-buffered opaque and translucent store buffers
// in which a frame's display lists are built, and the draw work from which recorded entries take
// their payloads, laid out between guard zones. Draw orders (one per environment render) are
// chained into one DMA chain that is closed, kicked, flipped or cancelled once a frame.
#pragma once
#include "ee/types.h"
#include "quova/qvStoreBuffer.h"

struct VdSystemStatus;

struct VdSystemBufferParam {
  u32 num_vertex_opaque;
  u32 num_strip_opaque;
  u32 num_vertex_trans;
  u32 num_strip_trans;
  u32 size_draw_work;  // bytes
};

// Guard zone word ("VDGA" read from the most significant byte) and zone size.
inline constexpr u32 kVdSystemBufferGuardWord = 0x56444741;
inline constexpr u32 kVdSystemBufferGuardSize = 64;

int VdSystemBufferCalculateSize(const VdSystemBufferParam* param);
int VdSystemBufferInit(const VdSystemBufferParam* param, void* block);
int VdSystemBufferFinish();

QVS_STOREBUFFER* _vdSystemBufferGetStoreBuffer(int n);
void* _vdSystemBufferGetEntryWork(unsigned size);
VdSystemStatus* _vdSystemBufferReleaseAllEntry();
int _vdSystemBufferEnterDrawOrder();
void _vdSystemBufferLeaveDrawOrder();
int _vdSystemBufferTerminate();
void _vdSystemBufferKick();
void _vdSystemBufferFlip();
void _vdSystemBufferCancel();
// Serial number of the lists being built: it changes at every flip and cancel, so a mark taken
// with it tells whether its packets are still in the lists that a cancel drops.
u32 _vdSystemBufferGetListSerial();
void _vdSystemBufferCheckSBOverRun();
void _vdSystemBufferSaveXyOffset(u64 xyoffset);
void _vdSystemBufferStoreXyOffset();
u64 _vdSystemBufferGetXyOffset();
void _vdSystemBufferSetXyOffset(u64 xyoffset);

// The rendering layer's store-buffer appends under the renderer's buffer layer. Flags: bit 2
// (value 2) appends to the current opaque buffer, bit 4 (value 4) to the current translucent one.
void* _vdQvAllocStoreBuffer(int n, int qwc);
void _vdQvSetStoreBufferDataRefUnpack(unsigned vu_addr, void* data, unsigned qwc, int flags);
void _vdQvSetStoreBufferDataRefDirect(void* data, unsigned qwc, int flags);
