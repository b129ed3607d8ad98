// The renderer's buffer layer: data reservations and DMA references in the opaque store buffer,
// the translucent one or both, and direct write positions (store pointers) inside them.
#include <cstdint>

#include "ee/memory.h"
#include "gravenor/gv_system.h"
#include "veldra/vd_system_buffer.h"

namespace {

// Store-buffer number and append flags of each buffer mode. Data reserved in mode BOTH lives in
// store buffer 0 and is referenced from both chains.
constexpr int _mode2sbnum[4] = {0, 0, 1, 0};
constexpr int _mode2qv[4] = {0, 2, 4, 2};

int Flags(GvBufferMode mode) { return mode == GV_BUFFER_BOTH ? 6 : _mode2qv[mode & 3]; }

QVS_STOREBUFFER1& Half(GvBufferMode mode) {
  QVS_STOREBUFFER* r = _vdSystemBufferGetStoreBuffer(_mode2sbnum[mode & 3]);
  return r->db[r->dbIndex & 1];
}

// Quadwords from an address to the next 64-byte boundary (0 when on one).
u32 PadToLine(const void* p) { return (4 - ((ee::Addr(p) / 16) & 3)) & 3; }

}  // namespace

void* GvBufferAlloc(unsigned qwc, GvBufferMode mode) {
  return _vdQvAllocStoreBuffer(_mode2sbnum[mode & 3], static_cast<int>(qwc));
}

void GvBufferSetRefUnpack(unsigned vu_addr, void* data, unsigned qwc, GvBufferMode mode) {
  _vdQvSetStoreBufferDataRefUnpack(vu_addr, data, qwc, Flags(mode));
}

void GvBufferSetRefDirect(void* data, unsigned qwc, GvBufferMode mode) {
  _vdQvSetStoreBufferDataRefDirect(data, qwc, Flags(mode));
}

void GvGetStorePointer(GvStorePointer* p, GvBufferMode mode) {
  QVS_STOREBUFFER1& h = Half(mode);
  p->mode = mode;
  p->tag = reinterpret_cast<GvVuMem*>(h.tagTop + 3 + h.numStrips);
  p->data = reinterpret_cast<GvVuMem*>(h.bufTop + (h.numBytes & ~15u));
  p->num_tag = 0;
  p->num_data = PadToLine(p->data);
  p->data += p->num_data;
}

void GvReleaseStorePointer(GvStorePointer* p) {
  QVS_STOREBUFFER1& h = Half(p->mode);
  h.numStrips += p->num_tag;
  h.numBytes += p->num_data * 16;
  h.bufPtr += p->num_data * 16;
  // The next block starts 64-byte aligned again.
  const u32 pad = PadToLine(p->data) * 16;
  h.numBytes += pad;
  h.bufPtr += pad;
}
