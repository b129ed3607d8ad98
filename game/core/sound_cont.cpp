// The sound-effect controller: start and end of the sound system, bank registration and port
// binding, effect requests, the one-shot spool and the master fade.
#include "game/sound_cont.h"

#include <cstring>

#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/junk_link.h"
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_sound_port.h"
#include "kaldo/kd_sound_utility.h"

namespace {
// The same bits as the -1 that SoundRequest answers, so a caller can hand that answer straight to
// PlayStop, which turns it away.
constexpr u32 kNoVoice = 0xFFFFFFFFu;
// Port binding failures are listed from this debug-screen row.
constexpr int kAssignErrorRow = 4;
constexpr int kAssignErrorColumn = 1;

// Debug counter labels, each followed by ":" and the count.
const char* const kCounterLabel[SOUND_COUNTS] = {"REQ      ", "REQ LOOP ", "STOP     ", "VOLUME   ", "ERROR    "};

// The list keeps an empty node when it has no banks, so a node alone does not prove a record;
// callers must test for null.
SoundCont::BankRecord* RecordOf(JunkChain* node) {
  return node && node->CheckSubstance() ? static_cast<SoundCont::BankRecord*>(node->CharDataGet()) : nullptr;
}
}  // namespace

SoundCont::SoundCont() : _banks(new JunkLink) {}

SoundCont::~SoundCont() {
  _ReleaseSEMapData();
  delete _banks;
}

// --- start and end ---

int SoundCont::Start() {
  // Meant to be called again until it returns 1. The first call restarts the driver and returns 0;
  // once DecWaitMode has brought _wait to 0, a call marks the system active but still returns 0;
  // the next one sets the output mode and returns 1.
  if (_mode != SOUND_MODE_IDLE) {
    _WaitCheck();
    return 0;
  }
  if (_active) {
    SetSoundOutStereoMonoral();
    return 1;
  }
  KdSoundRestart();
  _mode = SOUND_MODE_STARTING;
  _wait = 1;
  return 0;
}

int SoundCont::End() {
  // Unlike Start, this returns 1 on the call that does the shutdown. 0 means another mode is still
  // running or the system was not active.
  if (_mode != SOUND_MODE_IDLE) {
    _WaitCheck();
    return 0;
  }
  if (!_active) return 0;
  KdSoundFinish();
  KdSoundUtilityReset();
  _mode = SOUND_MODE_ENDING;
  _wait = 1;
  _active = 0;
  // The driver has dropped its banks, so their records go too, and port numbers start from 0
  // again.
  delete _banks;
  _banks = new JunkLink;
  _bank_counter = 0;
  return 1;
}

// Moves a pending mode on once the wait has run out; until then it changes nothing.
void SoundCont::_WaitCheck() {
  if (_wait != 0) return;
  switch (_mode) {
    case SOUND_MODE_TRANSFER:
      CheckTransferEnd();  // clears the mode once every bank is bound
      break;
    case SOUND_MODE_STARTING:
      _active = 1;
      _mode = SOUND_MODE_IDLE;
      break;
    default:
      _mode = SOUND_MODE_IDLE;
      break;
  }
}

void SoundCont::DecWaitMode() {
  if (_wait != 0) --_wait;
}

// --- banks ---

SoundCont::BankRecord* SoundCont::FindBank(u32 id) const {
  return RecordOf(_banks->GetChainMatchID(id));
}

// Registers a bank: the description is found, a record stored under its id, and the chunk given to
// the driver. The bank cannot play yet: CheckTransferEnd must first bind it to its port.
int SoundCont::EntryTlt(KdChunk* chunk, TltInfo* info, int kind) {
  if (!_active) return 0;
  TltInfo taken{};
  // The header must be longer than the plain chunk header, which also keeps the subtraction below
  // from wrapping.
  if (!info && chunk && chunk->headsize > KD_CHUNK_HEADER_SIZE) {
    // The description follows the chunk header; a short header leaves the rest zero.
    const u32 avail = chunk->headsize - KD_CHUNK_HEADER_SIZE;
    std::memcpy(&taken, reinterpret_cast<const u8*>(chunk) + KD_CHUNK_HEADER_SIZE,
                avail < sizeof(TltInfo) ? avail : sizeof(TltInfo));
    info = &taken;
  }
  if (!info) {
    // A bank file's header carries its description: a chunk without one is no sound bank.
    if (chunk) KdRefusalPrint("no sound bank description in the file.");
    return 0;
  }
  // Tested before adding, because the list would answer a known id with its existing node and the
  // new handle would overwrite the old bank's.
  if (_banks->GetChainMatchID(info->id)) {
    EtcLogPrint("Duplicate TLT ID = %ld.\n", static_cast<long>(info->id));
    return 0;
  }
  BankRecord rec{};
  rec.info = *info;
  rec.handle = -1;
  rec.volume = SOUND_BANK_VOLUME;
  // Ports are given in order of registration: the first bank gets 0, the next 1.
  rec.port = _bank_counter;
  JunkChain* node = _banks->AddLinkImageCheckID(&rec, sizeof(rec), info->id);
  // The list holds its own copy of rec, so the handle has to be written to the stored one.
  BankRecord* stored = RecordOf(node);
  if (!stored) return 0;
  const s32 handle = KdSoundSetSoundUtilityData(static_cast<int>(info->kind), chunk, kind);
  if (handle < 0) {
    // A bank the sound client refused holds no id: the same bank may be registered again.
    _banks->DeleteChain(node);
    return 0;
  }
  stored->handle = handle;
  _mode = SOUND_MODE_TRANSFER;
  // Raised only on success, so a refused bank's port number goes to the next one.
  ++_bank_counter;
  return 1;
}

// Polled until it returns 1. When the driver has finished its transfers, each unbound bank is
// bound to its port and given its volume. A bank that fails stays unbound and is tried again on
// the next call.
int SoundCont::CheckTransferEnd() {
  if (!KdSoundCheckCompleteTransfer()) return 0;
  int row = kAssignErrorRow;
  int all = 1;
  for (JunkChain* node = _banks->GetFirst(); node; node = node->GetNext()) {
    BankRecord* rec = RecordOf(node);
    if (!rec || rec->handle < 0 || rec->bound) continue;
    if (!KdSoundUtilitySetPortToBank(rec->handle, static_cast<u8>(rec->port), rec->info.rest[0])) {
      DebugPrintColumn(kAssignErrorColumn, row++, "SE Port Assign Error [%d][%d].\n", static_cast<int>(rec->info.id),
                       static_cast<int>(rec->port));
      // One failure does not stop the loop; the other banks are still bound.
      all = 0;
      continue;
    }
    rec->bound = 1;
    KdSoundUtilitySetVolume(rec->handle, rec->volume);
  }
  if (!all) return 0;
  // Only the transfer mode is cleared, so a running fade or start keeps its mode.
  if (_mode == SOUND_MODE_TRANSFER) _mode = SOUND_MODE_IDLE;
  return 1;
}

void SoundCont::PauseSE() {
  for (JunkChain* node = _banks->GetFirst(); node; node = node->GetNext()) {
    // The bank on port 0, the first one registered, is left sounding; ResumeSE makes the same
    // test.
    const BankRecord* rec = RecordOf(node);
    if (rec && rec->bound && rec->handle >= 0 && rec->port != 0) KdSoundSePortVolumeSet(rec->port, 0);
  }
}

void SoundCont::ResumeSE() {
  for (JunkChain* node = _banks->GetFirst(); node; node = node->GetNext()) {
    const BankRecord* rec = RecordOf(node);
    if (rec && rec->bound && rec->handle >= 0 && rec->port != 0) KdSoundSePortVolumeSet(rec->port, SOUND_BANK_VOLUME);
  }
}

void SoundCont::AllSEPortSoundOff() {
  for (JunkChain* node = _banks->GetFirst(); node; node = node->GetNext()) {
    const BankRecord* rec = RecordOf(node);
    // Needs no handle check, as EntryTlt removes the record of a bank that got no handle.
    if (rec) KdSoundUtilitySePortAllSoundOff(rec->handle);
  }
}

// --- effects ---

int SoundCont::Request(u32 bank_id, s8 volume, int loop, u16 note, u32* voice, s16 program) {
  JunkChain* node = _banks->GetChainMatchID(bank_id);
  if (!node) return 0;
  BankRecord* rec = RecordOf(node);
  // An empty record plays nothing and has no voice to answer.
  if (!rec) return 0;
  // A bank not yet bound, or one of another kind, plays nothing and raises no counter.
  if (!rec->bound || rec->info.kind != TLT_KIND_SE) return 0;
  // The volume is set on the bank's handle before the shot, and the record keeps it.
  KdSoundUtilitySetSEVolume(rec->handle, static_cast<u8>(volume));
  rec->volume = static_cast<u16>(static_cast<u8>(volume));
  u32 handle = kNoVoice;
  const int result = KdSoundUtilityShotSE(rec->handle, static_cast<u8>(note), &handle, program, loop);
  if (result == 1 && voice) {
    *voice = handle;
    ++_counter[loop ? SOUND_COUNT_REQ_LOOP : SOUND_COUNT_REQ];
  } else {
    ++_counter[SOUND_COUNT_ERROR];
  }
  return result;
}

int SoundCont::PlayStop(u32 bank_id, u32 voice) {
  if (voice == kNoVoice) return 0;
  const BankRecord* rec = FindBank(bank_id);
  if (!rec || !rec->bound) return 0;
  KdSoundUtilityStop(rec->handle, voice);
  ++_counter[SOUND_COUNT_STOP];
  return 1;
}

int SoundCont::SetOSSETimeVol(u32 bank_id, u32 voice, u32 time, u8 volume) {
  if (voice == kNoVoice) return 0;
  const BankRecord* rec = FindBank(bank_id);
  if (!rec || !rec->bound) return 0;
  KdSoundUtilitySetOneShotSETimeVolume(rec->handle, voice, time, volume);
  ++_counter[SOUND_COUNT_VOLUME];
  return 1;
}

// A volume of 0 marks a free slot, so clearing the slots empties the spool.
void SoundCont::InitSpoolReqCmd() {
  for (SpoolSlot& s : _spool) s = SpoolSlot{};
}

// Collects one-shot requests; looping ones are not spooled. A repeat of a waiting SE joins its
// slot and the lower volume stays: 100 and then 80 leaves 80. When no slot is free the request is
// dropped.
void SoundCont::SpoolReqCmd(s16 se, s8 volume, int loop) {
  if (loop) return;
  for (SpoolSlot& s : _spool) {
    if (s.volume != 0 && s.se == se) {
      ++s.count;
      if (volume < s.volume) s.volume = volume;
      return;
    }
  }
  for (SpoolSlot& s : _spool) {
    if (s.volume == 0) {
      s = SpoolSlot{se, 1, volume, 0};
      return;
    }
  }
}

// The slots are not cleared here; InitSpoolReqCmd has to do that, or the next flush plays them
// again.
void SoundCont::FlushSeReqSpool() {
  for (const SpoolSlot& s : _spool) {
    if (s.volume != 0) SoundRequestNoLoop(s.se, s.volume, static_cast<int>(s.loop));
  }
}

// --- master volume ---

void SoundCont::SetMasterVolume(s16 v) {
  KdSetMasterVolume(v);
  // Kept because the fade steps are worked out from it.
  _master_volume = v;
}

// Only sets the fade up, and is refused while another mode runs; VolumeFade does the work.
int SoundCont::SetSndFadeOut(s16 step) {
  if (_mode != SOUND_MODE_IDLE) return 0;
  _mode = SOUND_MODE_FADE;
  _fade_step = step;
  return 1;
}

int SoundCont::CheckFadeEnd() const {
  if (_mode == SOUND_MODE_FADE) return 0;
  return _fade_step == 0 ? 1 : 0;
}

// Each call adds the negative step. From volume 127 with step -4, call 31 reaches 3 and call 32
// would give -1, which becomes 0 and ends the fade.
void SoundCont::VolumeFade() {
  if (_mode != SOUND_MODE_FADE) return;
  s16 v = static_cast<s16>(_master_volume + _fade_step);
  if (v < 1) {
    v = 0;
    _fade_step = 0;
    _mode = SOUND_MODE_IDLE;
  }
  SetMasterVolume(v);
}

// --- debug counters ---

void SoundCont::ResetDebugCounter() {
  for (u32& c : _counter) c = 0;
}

void SoundCont::DebugCounterPrint(s16 x, s16 y) const {
  for (int i = 0; i < SOUND_COUNTS; ++i) DebugPrintColumn(x, y + i, "%s:%d", kCounterLabel[i], static_cast<int>(_counter[i]));
}

// --- fade-out task of one voice ---

SoundUtilSEFadeOut::SoundUtilSEFadeOut(TlTask* parent, u32 bank_id, u32 voice, u32 time_ms)
    : TlTask(parent),
      _remaining(static_cast<f32>(time_ms)),
      _bank_id(bank_id),
      _voice(voice),
      _time_ms(time_ms) {}

SoundUtilSEFadeOut::~SoundUtilSEFadeOut() {
  // Covers a task killed before its time: the voice is stopped here unless Main has already done
  // so.
  if (!_stopped) SoundPlayStop(_bank_id, _voice);
}

void SoundUtilSEFadeOut::Main() {
  if (_phase == 0) {
    // The driver ramps the voice down to silence over the time.
    SetOneShotSETimeVol(_bank_id, _voice, _time_ms, 0);
    _phase = 1;
    return;
  }
  _remaining -= SOUND_FRAME_MS;
  // Strictly below zero, so a time used up exactly waits one more frame before the stop.
  if (_remaining < 0.0f) {
    SoundPlayStop(_bank_id, _voice);
    // Set before Kill so that the destructor does not stop the voice a second time.
    _stopped = 1;
    Kill();
  }
}

SoundUtilSEFadeOut* SetOneShotSEFadeOut(TlTask* parent, u32 bank_id, u32 voice, u32 time_ms) {
  if (!parent) return nullptr;
  return new SoundUtilSEFadeOut(parent, bank_id, voice, time_ms);
}
