// Sound frame step: sends this frame's command batch, streams one bank chunk with its control
// block when the driver is idle, and runs the sound utilities. Downloads are served first in,
// first out; a program goes out as wave body then wave header, a sequence as its data alone.
#include <cstdio>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_sound_utility.h"

namespace {

void* IopAddress(u32 a) { return ee::Ptr<void>(a); }

// Removes the oldest download and frees its entry.
void PopTransfer(KdSoundWorkBuffer_EE* w) {
  KdSoundBankTransferQueue* t = w->BankTrans_Top;
  w->BankTrans_Top = t->next;
  if (!w->BankTrans_Top) w->BankTrans_Last = nullptr;
  KdHeapFree(t, 0);
}

// Sends the control block of the chunk that went out; it stays pending when the DMA queue is full.
void SendControlBlock(KdSoundWorkBuffer_EE* w) {
  if (KdSoundDmaDataSendToIOP(IopAddress(w->IOP_SendBlockAddress), &w->SendBlock, sizeof w->SendBlock) ==
      KD_SOUND_SUCCESS)
    w->Core.internal_flag &= ~KD_SOUND_INTERNAL_BLOCK_PENDING;
  else
    w->Core.internal_flag |= KD_SOUND_INTERNAL_BLOCK_PENDING;
}

// One chunk of the oldest download; false when the DMA queue refused it (sent again later).
bool SendBankChunk(KdSoundWorkBuffer_EE* w) {
  KdSoundBankTransferQueue* t = w->BankTrans_Top;
  KdSoundControlBlock& cb = w->SendBlock;
  if (t->SendType == KD_SOUND_SEND_BODY_START || t->SendType == KD_SOUND_SEND_SEQUENCE_START) {
    w->EE_SourceAddress = t->dataAddr;
    w->EE_SourceSize = t->dataSize;
  }
  s32 chunk = w->EE_SourceSize < w->IOP_EtcBufferSize ? w->EE_SourceSize : w->IOP_EtcBufferSize;
  cb.TransferSize = static_cast<u32>(chunk);
  cb.BlockNumber = t->blockNum;
  if (chunk > 0) {
    if (KdSoundDmaDataSendToIOP(IopAddress(w->IOP_EtcBufferAddress), ee::Ptr<void>(w->EE_SourceAddress), chunk) !=
        KD_SOUND_SUCCESS)
      return false;
    // Busy only once the chunk is really on its way; the driver clears it after consuming it.
    _KdSoundSetDriverFlag(KD_SOUND_DRIVER_BUSY);
    w->Core.transferRetry = 0;
    w->EE_SourceSize -= chunk;
  }
  bool complete = w->EE_SourceSize == 0;
  if (complete) {
    _KdSoundClearSystemFlag(KD_SOUND_SYSTEM_TRANSFER);
  } else {
    w->EE_SourceAddress += static_cast<u32>(chunk);
    _KdSoundSetSystemFlag(KD_SOUND_SYSTEM_TRANSFER);
  }
  auto body_done = [&] {
    w->EE_SourceAddress = t->headAddr;
    w->EE_SourceSize = t->headSize;
    t->SendType = KD_SOUND_SEND_HEADER_START;
    cb.EndFlag = 1;
    _KdSoundSetSystemFlag(KD_SOUND_SYSTEM_TRANSFER);
    std::printf("    Wave body( .BD ) transfer completed. \n");
  };
  cb.EndFlag = 0;
  switch (t->SendType) {
    case KD_SOUND_SEND_BODY_START:
    case KD_SOUND_SEND_BODY:
      cb.TransferCode = t->SendType;
      if (t->SendType == KD_SOUND_SEND_BODY_START) {
        t->SendType = KD_SOUND_SEND_BODY;
        cb.SpuTop = t->spuAddr;
      }
      if (complete) body_done();
      break;
    case KD_SOUND_SEND_HEADER_START:
    case KD_SOUND_SEND_HEADER:
    case KD_SOUND_SEND_SEQUENCE_START:
    case KD_SOUND_SEND_SEQUENCE: {
      bool header = t->SendType <= KD_SOUND_SEND_HEADER;
      cb.TransferCode = t->SendType;
      cb.DataSize = static_cast<u32>(header ? t->headSize : t->dataSize);
      if (t->SendType == KD_SOUND_SEND_HEADER_START || t->SendType == KD_SOUND_SEND_SEQUENCE_START) ++t->SendType;
      if (complete) {
        PopTransfer(w);
        cb.EndFlag = 1;
        std::printf(header ? "    Wave header( .HD ) transfer completed. \n"
                           : "    Sequence( .SQ ) transfer completed. \n");
      }
      break;
    }
    default:
      break;
  }
  SendControlBlock(w);
  return true;
}

}  // namespace

KD_SOUND_ERROR KdSoundSysServer() {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  if (!(w->Core.internal_flag & KD_SOUND_INTERNAL_STARTED) || KdSoundCheckSystemFlag(KD_SOUND_SYSTEM_FINISHED))
    return KD_SOUND_SUCCESS;
  // Commands: a batch the DMA queue refuses stays in the primary buffer for the next frame.
  if (_KdSoundCommandSendToPrimary() &&
      KdSoundDmaDataSendToIOP(IopAddress(w->IOP_CmdBufferAddress), &w->Primary_CmdBuf, sizeof w->Primary_CmdBuf) ==
          KD_SOUND_SUCCESS)
    w->Primary_CmdBuf.validsize = 0;
  // Bank download.
  if (w->Core.internal_flag & KD_SOUND_INTERNAL_BLOCK_PENDING) {
    SendControlBlock(w);
  } else if (w->BankTrans_Top && !_KdSoundCheckDriverFlag(KD_SOUND_DRIVER_BUSY)) {
    if (!SendBankChunk(w)) {
      ++w->Core.transferRetry;
      KdSoundExecuteUtility();
      _KdSoundSetSystemFlag(KD_SOUND_SYSTEM_TRANSFER);
      return KD_SOUND_SUCCESS;
    }
  }
  KdSoundExecuteUtility();
  return KD_SOUND_SUCCESS;
}

// A download is complete once its last control block has gone too: one the DMA queue refused is
// still pending, and the driver has not seen the end of the data.
int KdSoundCheckCompleteTransfer() {
  const KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  return w->BankTrans_Top || (w->Core.internal_flag & KD_SOUND_INTERNAL_BLOCK_PENDING) ? 0 : 1;
}

void _KdSoundAppendBankTransfer(KdSoundBankTransferQueue* t) {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  t->next = nullptr;
  if (w->BankTrans_Last)
    w->BankTrans_Last->next = t;
  else
    w->BankTrans_Top = t;
  w->BankTrans_Last = t;
}

void _KdSoundCancelBankTransfer(u32 blockNum) {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  KdSoundBankTransferQueue* prev = nullptr;
  for (KdSoundBankTransferQueue* t = w->BankTrans_Top; t;) {
    KdSoundBankTransferQueue* next = t->next;
    if (t->blockNum == blockNum) {
      // The oldest entry may be part way through: its source goes with it, and the next entry
      // starts its own part afresh.
      if (t == w->BankTrans_Top) {
        w->EE_SourceAddress = 0;
        w->EE_SourceSize = 0;
      }
      if (prev)
        prev->next = next;
      else
        w->BankTrans_Top = next;
      if (w->BankTrans_Last == t) w->BankTrans_Last = prev;
      KdHeapFree(t, 0);
    } else {
      prev = t;
    }
    t = next;
  }
  if (!w->BankTrans_Top) _KdSoundClearSystemFlag(KD_SOUND_SYSTEM_TRANSFER);
}

void _KdSoundFreeBankTransfers() {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  while (w->BankTrans_Top) PopTransfer(w);
  w->BankTrans_Last = nullptr;
}
