// The sound-effect controller: registered sound banks by bank id, the SE map that turns an SE
// number into bank, program and note, the one-shot spool that sends each effect once a frame,
// the master volume with its fade-out, and the debug counters.
#pragma once
#include <cstddef>

#include "ee/types.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_task.h"

class JunkLink;

// A sound bank's description as its ".tlt" chunk carries it after the chunk header.
struct TltInfo {
  u32 kind;     // 1: sound-effect bank
  u32 id;       // bank id
  u8 rest[12];  // rest[0] (offset 12) is the bank number bound to the port
};
static_assert(sizeof(TltInfo) == 20);
inline constexpr u32 TLT_KIND_SE = 1;

// "semap.bin" rows as the tables hold them.
inline constexpr u32 SEMAP_NAME_SIZE = 32;
struct SEFILELIST {
  char name[SEMAP_NAME_SIZE];
  s16 kept;
  s16 id_count;
  u32* ids;
};
struct SEREQMAP {
  char name[SEMAP_NAME_SIZE];
  s16 program;
  s16 first;
  s16 last;
  s16 bank_id;
  s16 unused;
};
struct SESTATEX {
  s16 se;
  s16 common;
  u32 status;
};
inline constexpr u32 SE_STATUS_LOOP = 0x80000000u;
inline constexpr u32 SE_STATUS_COMMON = 0x40000000u;

// Controller modes.
enum : u32 {
  SOUND_MODE_IDLE = 0,
  SOUND_MODE_ENDING = 1,
  SOUND_MODE_STARTING = 2,
  SOUND_MODE_TRANSFER = 3,
  SOUND_MODE_FADE = 4,
};

inline constexpr int SOUND_SPOOL_SLOTS = 48;
inline constexpr u16 SOUND_BANK_VOLUME = 256;
inline constexpr s16 SOUND_MASTER_VOLUME_MAX = 16383;

enum : int { SOUND_COUNT_REQ, SOUND_COUNT_REQ_LOOP, SOUND_COUNT_STOP, SOUND_COUNT_VOLUME, SOUND_COUNT_ERROR, SOUND_COUNTS };

class SoundCont {
 public:
  struct SpoolSlot {
    s16 se;
    s16 count;
    s8 volume;  // 0: slot free
    u32 loop;
  };
  struct BankRecord {
    TltInfo info;
    s32 handle;  // sound-client utility, -1 until loaded
    u32 bound;
    u16 volume;
    s16 fade_step;
    u16 port;
  };

  SoundCont();
  ~SoundCont();
  SoundCont(const SoundCont&) = delete;
  SoundCont& operator=(const SoundCont&) = delete;

  // --- start and end (polled until 1) ---
  int Start();
  int End();
  void DecWaitMode();
  int IsSoundSystemReady() const { return static_cast<int>(_active); }
  void SetActive(int on) { _active = on ? 1 : 0; }
  u32 GetMode() const { return _mode; }
  u32 GetWaitCounter() const { return _wait; }

  // --- banks ---
  int EntryTlt(KdChunk* chunk, TltInfo* info, int kind);
  int CheckTransferEnd();
  void PauseSE();
  void ResumeSE();
  void AllSEPortSoundOff();
  // The record under the bank id, or null.
  BankRecord* FindBank(u32 id) const;

  // --- effects ---
  int Request(u32 bank_id, s8 volume, int loop, u16 note, u32* voice, s16 program);
  int PlayStop(u32 bank_id, u32 voice);
  int SetOSSETimeVol(u32 bank_id, u32 voice, u32 time, u8 volume);
  void InitSpoolReqCmd();
  void SpoolReqCmd(s16 se, s8 volume, int loop);
  void FlushSeReqSpool();
  const SpoolSlot& GetSpoolSlot(int i) const { return _spool[i]; }

  // --- master volume ---
  void SetMasterVolume(s16 v);
  s16 GetMasterVolume() const { return _master_volume; }
  int SetSndFadeOut(s16 step);
  int CheckFadeEnd() const;
  void VolumeFade();

  // --- debug counters ---
  void ResetDebugCounter();
  void DebugCounterPrint(s16 x, s16 y) const;
  u32 GetDebugCounter(int i) const { return _counter[i]; }

  // --- SE map ---
  // Releases any installed map and builds the three tables from the `size` bytes at `data`; a
  // map that fails a check installs nothing. The counts go where the pointers are not null.
  void InstallSEMapData(const void* data, u32 size, s16* n_file, s16* n_status, s16* n_request);
  int IsInstalledSEMapData() const;
  s16 SEGetCommonNo(s16 se) const;
  u32 SECheckSEStatus(s16 se, u32 mask) const;
  s16 SESearchSEMap(s16 se) const;
  s16 SEGetMltID(s16 se) const;
  s16 SEGetProgramNo(s16 se) const;
  u16 SEGetNoteNo(s16 se) const;
  const SEFILELIST* GetSEFileList() const { return _file_list; }

 private:
  void _WaitCheck();
  void _ReleaseSEMapData();
  // The number whose sound an SE uses in the given status table.
  static s16 EffectiveNo(const SESTATEX* table, s16 count, s16 se);
  const SEREQMAP* _SearchRow(s16 se) const;

  JunkLink* _banks = nullptr;
  u32 _active = 1;
  u32 _wait = 0;
  u32 _mode = SOUND_MODE_IDLE;
  s16 _master_volume = SOUND_MASTER_VOLUME_MAX;
  s16 _fade_step = 0;
  u16 _bank_counter = 0;
  SpoolSlot _spool[SOUND_SPOOL_SLOTS] = {};
  u32 _counter[SOUND_COUNTS] = {};
  s16 _n_file = 0;
  SEFILELIST* _file_list = nullptr;
  s16 _n_request = 0;
  SEREQMAP* _request_map = nullptr;
  s16 _n_status = 0;
  SESTATEX* _status = nullptr;
};

// Fades one playing effect voice out over a time and stops it. Deleting the task before the time
// ran out cuts the voice at once.
class SoundUtilSEFadeOut : public TlTask {
 public:
  SoundUtilSEFadeOut(TlTask* parent, u32 bank_id, u32 voice, u32 time_ms);
  ~SoundUtilSEFadeOut() override;
  void Main() override;
  u32 GetPhase() const { return _phase; }
  u32 IsStopped() const { return _stopped; }
  f32 GetRemainingTime() const { return _remaining; }

 private:
  u32 _phase = 0;
  u32 _stopped = 0;
  f32 _remaining;
  u32 _bank_id;
  u32 _voice;
  u32 _time_ms;
};
// Milliseconds of one frame.
inline constexpr f32 SOUND_FRAME_MS = 16.666666f;

// --- enemy SE packs and the automatic stage music ---

// Several sound banks in one block: the bank count at offset 10, and from offset 28 one offset
// per bank from the start of the pack to its ".tlt" bank chunk.
struct ECSEPACKINFO {
  u8 head[10];
  u16 bank_count;
  u8 rest[16];
  u32 offset[1];
};
static_assert(offsetof(ECSEPACKINFO, bank_count) == 10 && offsetof(ECSEPACKINFO, offset) == 28);
// Registers bank i of the pack (held in a game heap block, whose image size bounds it) with the
// sound controller; 1 when done, 0 for an index past the count or a failed registration (printed).
int EntryStagePackedTlt(ECSEPACKINFO* pack, s16 i);
// Bank i of the pack when its table row and its whole container lie inside the pack's image;
// null otherwise (or for an index past the count).
KdChunk* StagePackedBank(ECSEPACKINFO* pack, s16 i);

// A stream that a stage area starts: on its track, looping, at its volume.
struct AutoSoundRow {
  s16 stage;  // -1 ends the table
  s16 area;
  u32 unused0;
  const char* file;
  s16 kind;  // 2 area music, 3 stage ambience
  s8 track;
  u8 unused1;
  u32 unused2;
  s16 volume;
  u16 unused3;
};
inline constexpr s16 AUTO_SOUND_MUSIC = 2, AUTO_SOUND_AMBIENCE = 3;
// Both kinds at once.
inline constexpr s16 AUTO_SOUND_ANY = static_cast<s16>(0xFFFF);
// The stage whose rows answer an area without rows of its own.
inline constexpr s16 AUTO_SOUND_FALLBACK_STAGE = 99;
extern const AutoSoundRow _AutoSoundMap[];
// Starts the rows of the stage area of the kind (AUTO_SOUND_ANY: music and ambience); 1 when a
// row was found, else 0 after starting the fallback stage's rows. `local` is not read.
int RequestAutoMapADX(s16 stage, s16 area, s16 local, s16 kind);
