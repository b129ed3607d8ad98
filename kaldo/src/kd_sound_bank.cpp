// SPU2 bank blocks: sound memory from 0x5010 to 0x1DFFFF handed out as numbered blocks in
// creation order (never given back singly), the effect work block, and the download requests
// and program bindings of blocks.
#include <cstdio>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_sound_port.h"

namespace {

// Keeps a list of numbered bank blocks and assigns program blocks their sound memory by advancing
// a single address. Sequence blocks get a number but no sound memory, and the effect work block
// stores its effect type in the address field. The free functions check their arguments against
// the list, then either append a download that the frame step sends later or queue a command for
// the driver. They need the bank object in the system work area and return an error without it.
bool IsProgram(KD_SOUND_BANK_TYPE t) {
  return t == KD_SOUND_BANK_TYPE_MIDI_PROGRAM || t == KD_SOUND_BANK_TYPE_SE_PROGRAM;
}
bool IsSequence(KD_SOUND_BANK_TYPE t) {
  return t == KD_SOUND_BANK_TYPE_MIDI_SEQUENCE || t == KD_SOUND_BANK_TYPE_SE_SEQUENCE;
}

KdSoundBank* Bank() { return _KdSoundGetSystemWork()->Memory_Block; }

}  // namespace

KdSoundBank::KdSoundBank() : _kdsd_status(0), _kdsd_top(nullptr), _kdsd_num(0), _kdsd_spu_last(KD_SOUND_SPU_TOP) {
  SetTag(0x4B53424Bu);  // 'KSBK'
}

KdSoundBank::~KdSoundBank() {
  for (KdSoundBankBlock* b = _kdsd_top; b;) {
    KdSoundBankBlock* next = b->next;
    KdHeapFree(b, 0);
    b = next;
  }
  _kdsd_top = nullptr;
  // The argument block has to be filled before the call, because KdSoundCallRpcCommand sends
  // whatever that shared buffer holds.
  int zero = 0;
  _KdSoundSetRpcArgument(1, &zero);
  KdSoundCallRpcCommand(KD_SOUND_RPC_RELEASE_BANKS);
}

// Returns the block number, or -1 on failure. For the effect work type, spuSize carries the effect
// type instead of a size.
s32 KdSoundBank::CreateBlock(KD_SOUND_BANK_TYPE type, u32 spuSize) {
  auto* b = static_cast<KdSoundBankBlock*>(KdHeapAlloc(sizeof(KdSoundBankBlock), 0));
  if (!b) {
    std::printf("KSL error : cannot create bank block.");
    return -1;
  }
  // The number is used up before the later checks, so a refused program block or a reused effect
  // block leaves a gap in the numbering.
  b->block_num = _kdsd_num++;
  b->type = type;
  b->status = 0;
  b->next = nullptr;
  b->spu_addr = 0;
  b->spu_size = 0;
  if (IsProgram(type)) {
    // Compared without wrapping: the rounding may leave the next free address past the end.
    if (_kdsd_spu_last > KD_SOUND_SPU_END || spuSize > KD_SOUND_SPU_END - _kdsd_spu_last) {
      KdHeapFree(b, 0);
      std::printf("KSL error : not enough SPU2 local memory.");
      return -1;
    }
    // Always goes to the next multiple of 64, even from an exact one: 100 becomes 128, and 128
    // becomes 192.
    b->spu_size = (spuSize / 64 + 1) * 64;
    b->spu_addr = _kdsd_spu_last;
    _kdsd_spu_last += b->spu_size;
  } else if (type == KD_SOUND_BANK_TYPE_FX_WORK) {
    // At most one effect work block exists. A later request updates it, drops the new descriptor
    // and returns the old number.
    for (KdSoundBankBlock* e = _kdsd_top; e; e = e->next) {
      if (e->type != KD_SOUND_BANK_TYPE_FX_WORK) continue;
      e->spu_size = KD_SOUND_FX_WORK_SIZE;
      e->spu_addr = spuSize;  // the effect type
      KdHeapFree(b, 0);
      return e->block_num;
    }
    b->spu_size = KD_SOUND_FX_WORK_SIZE;
    b->spu_addr = spuSize;
  }
  KdSoundBankBlock** tail = &_kdsd_top;
  while (*tail) tail = &(*tail)->next;
  *tail = b;
  return b->block_num;
}

KdSoundBankBlock* KdSoundBank::GetBank(u32 blockNum) {
  for (KdSoundBankBlock* b = _kdsd_top; b; b = b->next)
    if (static_cast<u32>(b->block_num) == blockNum) return b;
  return nullptr;
}

// Only queues the request. The frame step reads the source data in chunks over later calls, so
// that memory must stay valid and unchanged until the transfer completes.
bool KdSoundBank::TransferBank(u32 blockNum, u32 dataAddr, int dataSize, u32 headAddr, int headSize) {
  KdSoundBankBlock* b = GetBank(blockNum);
  if (!b || dataSize < 0 || headSize < 0 || !(IsProgram(b->type) || IsSequence(b->type))) return false;
  std::printf("KSL status: Request Block Download.\n");
  auto* t = static_cast<KdSoundBankTransferQueue*>(KdHeapAlloc(sizeof(KdSoundBankTransferQueue), 0));
  if (!t) return false;
  t->next = nullptr;
  t->blockNum = blockNum;
  t->dataAddr = dataAddr;
  t->dataSize = dataSize;
  t->headAddr = headAddr;
  t->headSize = headSize;
  t->spuAddr = b->spu_addr;
  t->spuSize = b->spu_size;
  t->dataTransferFlag = 0;
  t->headTransferFlag = 0;
  // The start state picks the route: a program sends its body and then its header, a sequence only
  // its data.
  t->SendType = IsSequence(b->type) ? KD_SOUND_SEND_SEQUENCE_START : KD_SOUND_SEND_BODY_START;
  // The queue owns the entry from here and frees it once it is sent or cancelled.
  _KdSoundAppendBankTransfer(t);
  return true;
}

s32 KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE type, u32 spuSize) {
  // The effect type is refused here because CreateBlock would take spuSize as an effect type;
  // KdSoundSetFxWorkBlock is the way in for it.
  if (type == KD_SOUND_BANK_TYPE_FX_WORK || !Bank()) return -1;
  return Bank()->CreateBlock(type, spuSize);
}

s32 KdSoundSetFxWorkBlock(KD_SOUND_EFFECT_TYPE type, s16 depth_L, s16 depth_R, s8 delay, s8 feedback) {
  if (!Bank()) return -1;
  // Depths go low byte first: -2 is 0xFFFE and is sent as 0xFE, 0xFF.
  u8 p[7] = {type,
             static_cast<u8>(depth_L),
             static_cast<u8>(static_cast<u16>(depth_L) >> 8),
             static_cast<u8>(depth_R),
             static_cast<u8>(static_cast<u16>(depth_R) >> 8),
             static_cast<u8>(delay),
             static_cast<u8>(feedback)};
  if (_KdSoundQueueCommand(KD_SOUND_CMD_FX_WORK, 0, p, 7) != KD_SOUND_SUCCESS) return -1;
  return Bank()->CreateBlock(KD_SOUND_BANK_TYPE_FX_WORK, type);
}

KD_SOUND_ERROR KdSoundTransferWaveData(u32 blockNum, u32 bdAddr, int bdSize, u32 hdAddr, int hdSize) {
  KdSoundBankBlock* b = Bank() ? Bank()->GetBank(blockNum) : nullptr;
  if (!b) {
    std::printf("KSL error : bank block is not exist.");
    return KD_SOUND_ERR_ILLEGAL_BLOCK;
  }
  if (!IsProgram(b->type)) {
    std::printf("KSL error : not program bank block.");
    return KD_SOUND_ERR_ILLEGAL_BLOCK;
  }
  // The limit is the rounded block size, so a block created with 100 accepts up to 128 bytes.
  if (bdSize < 0 || static_cast<u32>(bdSize) > b->spu_size) {
    std::printf("KSL error : too large BD size.");
    return KD_SOUND_ERR_BANK_SIZE_OVER;
  }
  if (!Bank()->TransferBank(blockNum, bdAddr, bdSize, hdAddr, hdSize)) return KD_SOUND_ERR_ALLOCATE_ERROR;
  return KD_SOUND_SUCCESS;
}

KD_SOUND_ERROR KdSoundSetProgramToPort(u32 blockNum, u16 outPort, u16 bank) {
  KdSoundBankBlock* b = Bank() ? Bank()->GetBank(blockNum) : nullptr;
  if (!b) return KD_SOUND_ERR_ILLEGAL_BLOCK;
  const KdSoundInformation& c = _KdSoundGetSystemWork()->Core;
  u16 port = outPort;
  if (b->type == KD_SOUND_BANK_TYPE_SE_PROGRAM) {
    if (outPort >= c.max_port_out_SE) return KD_SOUND_ERR_ILLEGAL_PORT;
    // SE outputs are numbered after the BGM outputs in this command: with 4 BGM outputs, SE output
    // 1 is sent as port 5.
    port = static_cast<u16>(outPort + c.max_port_out_BGM);
  } else if (outPort >= c.max_port_out_BGM) {
    return KD_SOUND_ERR_ILLEGAL_PORT;
  }
  u8 p[2] = {static_cast<u8>(bank), static_cast<u8>(blockNum)};
  return _KdSoundQueueCommand(KD_SOUND_CMD_PROGRAM_TO_PORT, port, p, 2);
}

KD_SOUND_ERROR KdSoundTransferSequnece(u32 blockNum, u32 sqAddr, int sqSize) {
  if (!Bank() || !Bank()->TransferBank(blockNum, sqAddr, sqSize, 0, 0)) return KD_SOUND_ERR_TRANSFER_FAILED;
  return KD_SOUND_SUCCESS;
}
