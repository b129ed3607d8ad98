// Sound utilities: load a ".tlt" bank file into SPU2 memory (wave body and header as one program
// block, the sequence as a sequence block), bind it to a port once downloaded, and play it as
// looping music or as one-shot effects tracked in 48 request slots. The frame step restarts
// looping music that stopped and asks the driver for a fresh status block.
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_sound_utility.h"

// Turns a bank file into a playable object and hands the caller a number for it. SetSoundData
// loads the file through LoadTLT and keeps the object in a linked chain, and the free functions
// look it up there by that number. Calls have an order: load, then SetPortToBank, which returns 0
// until the downloads are complete, then play, volume and stop on the bound port.
// KdSoundExecuteUtility has to run regularly, because looping music is restarted only from there.
KdSoundUtilityControl gKdSoundUtilityCont;

namespace {

// The three payloads of a bank file, by chunk tag.
struct TltPart {
  // Pairs a chunk tag with the members that receive its address and size, so loading and freeing
  // can share one table.
  u32 tag;
  void* KdSoundUtility::*ptr;
  u32 KdSoundUtility::*size;
};
const TltPart kTltParts[] = {
    {KdTag("KSSQ"), &KdSoundUtility::_kd_pSequence, &KdSoundUtility::_kd_SequenceSize},
    {KdTag("KSBD"), &KdSoundUtility::_kd_pBody, &KdSoundUtility::_kd_BodySize},
    {KdTag("KSHD"), &KdSoundUtility::_kd_pHeader, &KdSoundUtility::_kd_HeaderSize},
};

u8 Clamp127(u32 v) { return static_cast<u8>(v > 127 ? 127 : v); }

}  // namespace

KdSoundUtility::KdSoundUtility(void* before) : _kd_Before(static_cast<KdSoundUtility*>(before)) {}

// Cancelling comes before freeing, since a pending download still holds the address of a copy.
// Payloads used in place need no cancel here because nothing is freed.
KdSoundUtility::~KdSoundUtility() {
  // Downloads still reading the payload copies must not outlive them.
  if (!_kd_SrcStableFlag) {
    if (_kd_Program_block >= 0) _KdSoundCancelBankTransfer(static_cast<u32>(_kd_Program_block));
    if (_kd_Sequence_block >= 0) _KdSoundCancelBankTransfer(static_cast<u32>(_kd_Sequence_block));
  }
  FreeTransferBuff();
}

// Clears the pointers but leaves the sizes, so a second call finds null pointers and does nothing.
void KdSoundUtility::FreeTransferBuff() {
  if (_kd_SrcStableFlag) return;  // payloads in place belong to the file
  for (const TltPart& p : kTltParts) {
    if (this->*p.ptr) KdHeapFree(this->*p.ptr, 0);
    this->*p.ptr = nullptr;
  }
}

int KdSoundUtility::LoadTLT(void* tlt, int type, int stable) {
  if (!tlt) return 0;
  if (type != KD_SOUND_UTILITY_BGM && type != KD_SOUND_UTILITY_SE) {
    // The kind comes from the bank's description.
    KdRefusalPrint("KSL error : unknown sound bank kind %d.", type);
    return 0;
  }
  auto* ca = static_cast<KdChunk*>(tlt);
  // The container check keeps every chunk inside the file's own extent.
  if (!KdKDCA_Initialize(ca, nullptr)) {
    KdRefusalPrint("KSL error : illegal sound bank file.");
    return 0;
  }
  // Undoes a partial load: transfers are cancelled first, then the copies are freed, then the
  // fields go back to empty with -1 for no block. It always returns 0, so callers can return its
  // result directly.
  auto fail = [&] {
    if (_kd_Program_block >= 0) _KdSoundCancelBankTransfer(static_cast<u32>(_kd_Program_block));
    if (_kd_Sequence_block >= 0) _KdSoundCancelBankTransfer(static_cast<u32>(_kd_Sequence_block));
    FreeTransferBuff();
    _kd_pBody = _kd_pHeader = _kd_pSequence = nullptr;
    _kd_BodySize = _kd_HeaderSize = _kd_SequenceSize = 0;
    _kd_Program_block = _kd_Sequence_block = -1;
    return 0;
  };
  // Must be set before any failure path runs, because FreeTransferBuff reads it to decide whether
  // the payloads are heap copies.
  _kd_SrcStableFlag = stable ? 1 : 0;
  _kd_pBody = _kd_pHeader = _kd_pSequence = nullptr;
  _kd_BodySize = _kd_HeaderSize = _kd_SequenceSize = 0;
  _kd_Program_block = _kd_Sequence_block = -1;
  _kd_Ready = _kd_RepeatF = _kd_RepeatCount = 0;
  bool has_sequence = false;  // an empty sequence chunk still makes a (0-byte) sequence
  bool has_part = false;      // a container of another kind holds none of the bank's chunks
  // Only list 0 is searched. A container without lists gives a count of 0 and ends in the has_part
  // refusal below.
  const u32 count = KdKDCA_GetNumList(ca) > 0 ? KdKDCA_GetNumCnkUnderList(ca, 0) : 0;
  for (u32 i = 0; i < count; ++i) {
    KdChunk* c = KdKDCA_GetCnk(ca, 0, i);
    if (!c) continue;
    for (const TltPart& p : kTltParts) {
      if (c->tag != p.tag) continue;
      has_part = true;
      if (p.ptr == &KdSoundUtility::_kd_pSequence) has_sequence = true;
      u8* payload = c->Payload();
      // In stable mode the download reads straight from the file, so the caller must keep the file
      // in memory until the transfer is complete. Otherwise an aligned copy is made and the file
      // is not needed after this call.
      if (stable) {
        if (ee::Addr(payload) % KD_SOUND_TLT_ALIGN != 0) {
          KdRefusalPrint("KSL error : sound bank data is not 64-byte aligned.");
          return fail();
        }
        this->*p.ptr = payload;
      } else {
        // A later chunk with the same tag replaces the earlier copy.
        if (this->*p.ptr) KdHeapFree(this->*p.ptr, 0);
        this->*p.ptr = nullptr;
        // An empty chunk keeps a null pointer and size 0, but has_part and, for a sequence,
        // has_sequence are already set.
        if (c->size) {
          void* copy = KdHeapAlign(c->size, KD_SOUND_TLT_ALIGN, 0);
          if (!copy) return fail();
          KdMemCopy(copy, payload, c->size);  // every byte, odd sizes included
          this->*p.ptr = copy;
        }
      }
      this->*p.size = c->size;
    }
  }
  if (!has_part) {
    KdRefusalPrint("KSL error : no sound bank in the file.");
    return fail();
  }

  // Everything that can fail happens before a download is left pending on payloads that a
  // failed load would free.
  u64 total = (_kd_HeaderSize ? u64{_kd_HeaderSize} + 64 : 0) + (_kd_BodySize ? u64{_kd_BodySize} + 64 : 0);
  if (total > 0xFFFFFFFFu) return fail();
  if (total) {
    _kd_Program_block = KdSoundCreateMemoryBlock(
        type == KD_SOUND_UTILITY_SE ? KD_SOUND_BANK_TYPE_SE_PROGRAM : KD_SOUND_BANK_TYPE_MIDI_PROGRAM,
        static_cast<u32>(total));
    if (_kd_Program_block < 0) return fail();
  }
  if (has_sequence) {
    _kd_Sequence_block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
    if (_kd_Sequence_block < 0) return fail();
  }
  // Both blocks exist by now. If the sequence transfer is refused after the wave transfer was
  // accepted, fail cancels the wave transfer before its source is freed.
  if (_kd_Program_block >= 0 &&
      KdSoundTransferWaveData(static_cast<u32>(_kd_Program_block), ee::Addr(_kd_pBody), static_cast<int>(_kd_BodySize),
                              ee::Addr(_kd_pHeader), static_cast<int>(_kd_HeaderSize)) != KD_SOUND_SUCCESS)
    return fail();
  if (_kd_Sequence_block >= 0 &&
      KdSoundTransferSequnece(static_cast<u32>(_kd_Sequence_block), ee::Addr(_kd_pSequence),
                              static_cast<int>(_kd_SequenceSize)) != KD_SOUND_SUCCESS)
    return fail();
  _kd_SoundBankType = type;
  // Set last, so an object whose load failed still counts as free and SetSoundData can use it
  // again.
  _kd_Substance = 1;
  return 1;
}

// Returns 0 both while a transfer is running and when a step is refused, so a caller may simply
// try again later. _kd_Ready is set only after the program, the output port and, for music, the
// sequence have all been accepted.
int KdSoundUtility::SetPortToBank(u8 port, u8 bank) {
  if (!KdSoundCheckCompleteTransfer() || !_kd_Substance) return 0;
  _kd_Inputport = _kd_Outputport = port;
  _kd_Inputbank = bank;
  // Each step must reach the driver's queue; a binding without its program is no binding.
  if (_kd_Program_block >= 0 &&
      KdSoundSetProgramToPort(static_cast<u32>(_kd_Program_block), port, bank) != KD_SOUND_SUCCESS)
    return 0;
  if (_kd_SoundBankType == KD_SOUND_UTILITY_SE) {
    if (KdSoundSeAssignOutputPort(port, port) != KD_SOUND_SUCCESS) return 0;
  } else {
    if (KdSoundBgmAssignOutputPort(port, port) != KD_SOUND_SUCCESS) return 0;
    if (_kd_Sequence_block >= 0 &&
        KdSoundBgmSetSequence(port, _kd_Sequence_block, 0, 0) != KD_SOUND_SUCCESS)
      return 0;
  }
  _kd_Ready = 1;
  return 1;
}

// Searches round robin from the slot after the last one handed out: with 48 slots and a cursor of
// 47 it tries 47, 0, 1 and so on. Only locked slots are skipped, so an unlocked slot may be reused
// while still marked active, and its earlier handle is then no longer found. Returns null when
// every slot is locked.
KdSoundSERequestBuffer* KdSoundUtility::_GetSERequestBuffer() {
  for (int n = 0; n < KD_SOUND_SE_REQUESTS; ++n) {
    u16 i = static_cast<u16>((_kd_CrntSECmd + n) % KD_SOUND_SE_REQUESTS);
    if (_kd_SEReqBuff[i].lock) continue;
    _kd_CrntSECmd = static_cast<u16>((i + 1) % KD_SOUND_SE_REQUESTS);
    return &_kd_SEReqBuff[i];
  }
  return nullptr;
}

KdSoundSERequestBuffer* KdSoundUtility::_SearchSERequestBuffer(u32 seHandle) {
  for (KdSoundSERequestBuffer& r : _kd_SEReqBuff)
    if (r.active && r.msgId == seHandle) return &r;
  return nullptr;
}

KD_SOUND_ERROR KdSoundUtility::_RequestStreamSE(u16 port, KdSoundSeMessage* msg, u32* seHandle, int repeat) {
  KdSoundSERequestBuffer* r = _GetSERequestBuffer();
  if (!r) return KD_SOUND_ERR_UNKNOWN;
  r->msg = *msg;
  KD_SOUND_ERROR e = KdSoundSePlayOneShot(port, r);
  if (e != KD_SOUND_SUCCESS) return e;
  // The id is read only after the play call has succeeded, and it becomes the handle by which
  // _SearchSERequestBuffer finds this slot.
  if (seHandle) *seHandle = r->msgId;
  _kd_CrntSEHandle = r->msgId;
  r->active = 1;
  // A repeating effect keeps its slot locked until _StopStreamSE releases it, so later requests
  // cannot overwrite it.
  r->lock = repeat;
  return e;
}

KD_SOUND_ERROR KdSoundUtility::_StopStreamSE(u32 seHandle) {
  KdSoundSERequestBuffer* r = _SearchSERequestBuffer(seHandle);
  if (!r) return KD_SOUND_ERR_PARAM_ILLEGAL;
  KD_SOUND_ERROR e = KdSoundOneShotSEStop(_kd_Inputport, r);
  // The slot is released whatever the stop call returned; the caller still receives that result.
  r->active = 0;
  r->lock = 0;
  return e;
}

// For effects, a negative program number selects program 0. For music, progNo and seHandle are not
// used, and the repeat flag is stored only once the play command was accepted.
KD_SOUND_ERROR KdSoundUtility::Play(int repeat, u32* seHandle, s16 progNo) {
  if (_kd_SoundBankType == KD_SOUND_UTILITY_SE) {
    _kd_SE.prog = static_cast<u8>(progNo < 0 ? 0 : progNo);
    return _RequestStreamSE(_kd_Inputport, &_kd_SE, seHandle, repeat);
  }
  KD_SOUND_ERROR e = KdSoundBgmPlay(_kd_Inputport, repeat ? 1 : 0);
  if (e == KD_SOUND_SUCCESS) _kd_RepeatF = repeat;
  return e;
}

int KdSoundUtility::Stop(u32 seHandle) {
  if (_kd_SoundBankType == KD_SOUND_UTILITY_SE)
    _StopStreamSE(seHandle);
  else
    KdSoundBgmStop(_kd_Inputport);
  // Without this, KdSoundExecuteUtility would see a silent port with the repeat flag set and start
  // the music again.
  _kd_RepeatF = 0;
  _kd_RepeatCount = 0;
  return 1;
}

int KdSoundUtility::SetVolume(u16 volume) {
  if (volume > KD_SOUND_PORT_VOLUME_MAX) volume = KD_SOUND_PORT_VOLUME_MAX;
  if (_kd_SoundBankType == KD_SOUND_UTILITY_SE)
    KdSoundSePortVolumeSet(_kd_Outputport, volume);
  else
    KdSoundBgmPortVolumeSet(_kd_Outputport, volume);
  return 1;
}

int KdSoundUtility::SetSENoteNo(u8 note) {
  _kd_SE.note = Clamp127(note);
  return 1;
}

int KdSoundUtility::SetSEVelocity(u8 velocity) {
  u8 v = Clamp127(velocity);
  // Keeps the velocity in 1..127: 200 becomes 127 and 0 becomes 1.
  _kd_SE.velocity = v ? v : 1;
  return 1;
}

int KdSoundUtility::SetOneShotSETimeVolume(u32 seHandle, u32 takemsec, u8 volume) {
  if (_kd_SoundBankType != KD_SOUND_UTILITY_SE) return 0;
  KdSoundSERequestBuffer* r = _SearchSERequestBuffer(seHandle);
  if (!r) return 0;
  KdSoundOneShotSESetTimeVolume(_kd_Inputport, r, takemsec ? takemsec : 1, volume);
  return 1;
}

int KdSoundUtility::SEPortAllSoundOff() {
  if (_kd_SoundBankType != KD_SOUND_UTILITY_SE) return 0;
  KdSoundSEPortAllSoundOff(_kd_Inputport);
  return 1;
}

KdSoundUtilityControl::~KdSoundUtilityControl() { ResetAll(); }

// Reuses the first chained object that holds no bank and creates one only if there is none. A new
// object is linked after its load succeeds, so on failure it can be deleted without touching the
// chain, while a reused one stays linked. Returns -1 on failure.
s32 KdSoundUtilityControl::SetSoundData(int type, void* tlt, int stable) {
  KdSoundUtility* u = _kd_chainTop;
  while (u && u->_kd_Substance) u = u->_kd_Next;
  bool created = false;
  if (!u) {
    u = new KdSoundUtility(_kd_chainLast);
    if (!u) return -1;
    created = true;
  }
  if (!u->LoadTLT(tlt, type, stable)) {
    if (created) delete u;
    return -1;
  }
  if (created) {
    if (_kd_chainLast)
      _kd_chainLast->_kd_Next = u;
    else
      _kd_chainTop = u;
    _kd_chainLast = u;
  }
  u->_kd_Handle = static_cast<s32>(handle++);
  return u->_kd_Handle;
}

// Numbering starts again at 0, so handles obtained before a reset must be dropped: the same number
// may later name another bank.
void KdSoundUtilityControl::ResetAll() {
  for (KdSoundUtility* u = _kd_chainTop; u;) {
    KdSoundUtility* next = u->_kd_Next;
    delete u;
    u = next;
  }
  _kd_chainTop = _kd_chainLast = nullptr;
  handle = 0;
}

s32 KdSoundSetSoundUtilityData(int type, void* tlt, int stable) {
  return gKdSoundUtilityCont.SetSoundData(type, tlt, stable);
}

void KdSoundExecuteUtility() {
  for (KdSoundUtility* u = gKdSoundUtilityCont._kd_chainTop; u; u = u->_kd_Next) {
    // Play sets the repeat flag only on its music path, so effects are not restarted here.
    if (!u->_kd_Substance || !u->_kd_RepeatF) continue;
    if (!_KdSoundCheckPortPlaying(u->_kd_Inputport, static_cast<u8>(u->_kd_SoundBankType))) {
      // If this play is refused, the repeat flag stays set and the next call tries again.
      u->Play(1, nullptr, -1);
      ++u->_kd_RepeatCount;
    }
  }
  KdSoundGetPortStatus();
}

void KdSoundUtilityReset() { gKdSoundUtilityCont.ResetAll(); }

KdSoundUtility* KdSoundGetUtility(int handle) {
  for (KdSoundUtility* u = gKdSoundUtilityCont._kd_chainTop; u; u = u->_kd_Next)
    if (u->_kd_Handle == handle) return u;
  return nullptr;
}

int KdSoundUtilitySetPortToBank(int handle, u8 port, u8 bank) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  if (!u || !u->SetPortToBank(port, bank)) return 0;
  // A successful binding implies the transfers are complete, so the heap copies are no longer
  // needed.
  u->FreeTransferBuff();
  return 1;
}

int KdSoundUtilitySePortAllSoundOff(int handle) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  return u ? u->SEPortAllSoundOff() : 0;
}

int KdSoundUtilitySetVolume(int handle, u16 volume) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  return u ? u->SetVolume(volume) : 0;
}

int KdSoundUtilitySetSEVolume(int handle, u8 velocity) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  return u ? u->SetSEVelocity(velocity) : 0;
}

int KdSoundUtilityStop(int handle, u32 seHandle) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  return u ? u->Stop(seHandle) : 0;
}

// The note is stored in the bank's message first, and the request copies that message into its
// slot. The caller's handle is written only on success; a music bank leaves id at 0.
int KdSoundUtilityShotSE(int handle, u8 note, u32* seHandle, s16 progNo, int repeat) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  if (!u) return 0;
  u->SetSENoteNo(note);
  u32 id = 0;
  if (u->Play(repeat, &id, progNo) != KD_SOUND_SUCCESS) return 0;
  if (seHandle) *seHandle = id;
  return 1;
}

int KdSoundUtilitySetOneShotSETimeVolume(int handle, u32 seHandle, u32 takemsec, u8 volume) {
  KdSoundUtility* u = KdSoundGetUtility(handle);
  return u ? u->SetOneShotSETimeVolume(seHandle, takemsec, volume) : 0;
}
