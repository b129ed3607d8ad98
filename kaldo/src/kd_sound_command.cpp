// Sound command queue: a ring of 32-byte packets filled by the port layer during the frame and
// emptied into the per-frame batch by the frame step.
#include <cstring>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_sound.h"

KdSoundCommandQueue::KdSoundCommandQueue(u32 count)
    : _kdsd_number(0), _kdsd_queue(nullptr), _kdsd_top(0), _kdsd_last(0), _kdsd_size(0) {
  SetTag(0x4B53514Du);  // 'KSQM'
  if (count == 0 || count > 0x7FFF) {
    SetError();
    return;
  }
  _kdsd_queue = static_cast<KdSoundCommandList*>(KdHeapAlloc(count * sizeof(KdSoundCommandList), 0));
  if (!_kdsd_queue) {
    SetError();
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    std::memset(&_kdsd_queue[i].packet, 0, sizeof(KdSoundCommandPacket));
    _kdsd_queue[i].packet.code = kFreeCode;
    _kdsd_queue[i].next = static_cast<s16>(i + 1 == count ? 0 : i + 1);
  }
  _kdsd_size = static_cast<u16>(count);
}

KdSoundCommandQueue::~KdSoundCommandQueue() {
  if (_kdsd_queue) KdHeapFree(_kdsd_queue, 0);
  _kdsd_queue = nullptr;
}

int KdSoundCommandQueue::SetQueue(u32 code, u16 port, const u8* params) {
  if (!_kdsd_queue || _kdsd_number >= _kdsd_size) return 0;
  u8 n = params ? params[0] : 0;
  // A packet holds 24 parameter bytes; a longer list would overrun it.
  if (n > KD_SOUND_PARAM_BYTES) return 0;
  KdSoundCommandList& e = _kdsd_queue[_kdsd_last];
  std::memset(&e.packet, 0, sizeof e.packet);
  e.packet.code = code;
  e.packet.port = static_cast<s16>(port);
  e.packet.size = n;
  if (n) std::memcpy(e.packet.param, params + 1, n);
  _kdsd_last = static_cast<u16>(e.next);
  ++_kdsd_number;
  return 1;
}

KdSoundCommandPacket KdSoundCommandQueue::GetQueue() {
  KdSoundCommandPacket p{};
  if (!_kdsd_queue || _kdsd_number == 0) return p;
  KdSoundCommandList& e = _kdsd_queue[_kdsd_top];
  p = e.packet;
  std::memset(&e.packet, 0, sizeof e.packet);
  e.packet.code = kFreeCode;
  _kdsd_top = static_cast<u16>(e.next);
  --_kdsd_number;
  return p;
}

KD_SOUND_ERROR _KdSoundQueueCommand(u32 code, u16 port, const u8* bytes, u8 count) {
  KdSoundCommandQueue* q = _KdSoundGetSystemWork()->Secondary_CmdBuf;
  if (!q) return KD_SOUND_ERR_NO_INITIALIZE;
  if (count > KD_SOUND_PARAM_BYTES) return KD_SOUND_ERR_PARAM_OVER;
  u8 params[1 + KD_SOUND_PARAM_BYTES] = {};
  params[0] = count;
  if (count) std::memcpy(params + 1, bytes, count);
  return q->SetQueue(code, port, params) ? KD_SOUND_SUCCESS : KD_SOUND_ERR_COMMAND_OVERFLOW;
}

// Tops the primary buffer up from the queue (a batch the DMA queue refused last frame stays at
// its front); 1 when the buffer holds a batch to send.
int _KdSoundCommandSendToPrimary() {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  KdSoundCommandQueue* q = w->Secondary_CmdBuf;
  KdSoundPrimaryBuffer& b = w->Primary_CmdBuf;
  while (q && b.validsize < KD_SOUND_BATCH_PACKETS && q->_kdsd_number > 0) b.buffer[b.validsize++] = q->GetQueue();
  return b.validsize > 0 ? 1 : 0;
}
