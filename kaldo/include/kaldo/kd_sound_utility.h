// Sound utilities: ".tlt" sound bank files (a KDCA container with KSHD, KSBD and KSSQ chunks)
// loaded into SPU2 memory through the bank layer, bound to a port and played as looping music or
// as tracked one-shot effects. All utilities hang in one chain addressed by handles.
#pragma once
#include "kaldo/kd_sound_port.h"

// Keeps sound banks as linked objects that callers reach by an integer handle instead of a
// pointer. Each object carries its own source pointers and sizes, block numbers, port and bank
// selection, and table of effect requests. One global control holds both ends of the chain, and
// most of the free functions at the bottom take a handle first, then the values for that object.
inline constexpr int KD_SOUND_SE_REQUESTS = 48;
inline constexpr u32 KD_SOUND_TLT_ALIGN = 64;

enum : s32 { KD_SOUND_UTILITY_BGM = 0, KD_SOUND_UTILITY_SE = 1 };

// Copying is deleted because the chain links objects by address: a copy would carry the same two
// links and block numbers while no neighbour pointed to it.
class KdSoundUtility {
 public:
  explicit KdSoundUtility(void* before);
  ~KdSoundUtility();
  KdSoundUtility(const KdSoundUtility&) = delete;
  KdSoundUtility& operator=(const KdSoundUtility&) = delete;

  int LoadTLT(void* tlt, int type, int stable);
  int SetPortToBank(u8 port, u8 bank);
  KD_SOUND_ERROR Play(int repeat, u32* seHandle, s16 progNo);
  int Stop(u32 seHandle);
  int SetVolume(u16 volume);
  int SetSENoteNo(u8 note);
  int SetSEVelocity(u8 velocity);
  int SetOneShotSETimeVolume(u32 seHandle, u32 takemsec, u8 volume);
  int SEPortAllSoundOff();
  void FreeTransferBuff();

  KdSoundSERequestBuffer* _GetSERequestBuffer();
  KdSoundSERequestBuffer* _SearchSERequestBuffer(u32 seHandle);
  KD_SOUND_ERROR _RequestStreamSE(u16 port, KdSoundSeMessage* msg, u32* seHandle, int repeat);
  KD_SOUND_ERROR _StopStreamSE(u32 seHandle);

  void* _kd_pBody = nullptr;
  void* _kd_pHeader = nullptr;
  void* _kd_pSequence = nullptr;
  s32 _kd_SrcStableFlag = 0;
  u32 _kd_BodySize = 0;
  u32 _kd_HeaderSize = 0;
  u32 _kd_SequenceSize = 0;
  s32 _kd_Handle = -1;
  s32 _kd_Substance = 0;
  s32 _kd_Ready = 0;
  u8 _kd_Inputport = 0;
  u8 _kd_Outputport = 0;
  u8 _kd_Inputbank = 0;
  u8 _kd_Volume = 0;
  s32 _kd_RepeatF = 0;
  s32 _kd_RepeatCount = 0;
  KdSoundSeMessage _kd_SE{0, 0, 0, 127, 64, 0};
  u32 _kd_CrntSEHandle = 0;
  // Held inside the object, so the requests live exactly as long as it does; the initializer
  // starts every entry with active and lock at 0.
  KdSoundSERequestBuffer _kd_SEReqBuff[KD_SOUND_SE_REQUESTS] = {};
  u16 _kd_CrntSECmd = 0;
  // Starting at -1 keeps a new object from naming block 0. The bank functions take the number as
  // u32, where -1 would arrive as 0xFFFFFFFF.
  s32 _kd_Program_block = -1;
  s32 _kd_Sequence_block = -1;
  s32 _kd_SoundBankType = 0;
  KdSoundUtility* _kd_Before = nullptr;
  KdSoundUtility* _kd_Next = nullptr;
};

class KdSoundUtilityControl {
 public:
  ~KdSoundUtilityControl();

  s32 SetSoundData(int type, void* tlt, int stable);
  void ResetAll();

  KdSoundUtility* _kd_chainTop = nullptr;
  KdSoundUtility* _kd_chainLast = nullptr;
  u32 handle = 0;
};

extern KdSoundUtilityControl gKdSoundUtilityCont;

s32 KdSoundSetSoundUtilityData(int type, void* tlt, int stable);
void KdSoundExecuteUtility();
void KdSoundUtilityReset();
KdSoundUtility* KdSoundGetUtility(int handle);
int KdSoundUtilitySetPortToBank(int handle, u8 port, u8 bank);
int KdSoundUtilitySePortAllSoundOff(int handle);
int KdSoundUtilitySetVolume(int handle, u16 volume);
int KdSoundUtilitySetSEVolume(int handle, u8 velocity);
int KdSoundUtilityStop(int handle, u32 seHandle);
int KdSoundUtilityShotSE(int handle, u8 note, u32* seHandle, s16 progNo, int repeat);
int KdSoundUtilitySetOneShotSETimeVolume(int handle, u32 seHandle, u32 takemsec, u8 volume);
