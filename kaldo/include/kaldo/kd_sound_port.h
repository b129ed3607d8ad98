// Sound ports and SPU2 bank blocks: BGM ports (MIDI sequences) and SE ports (one-shot effects)
// turn each operation into a command packet; the bank manager hands out SPU2 sound memory as
// numbered blocks and queues their downloads.
#pragma once
#include "kaldo/kd_sound.h"

enum KD_SOUND_PORT_KIND : u8 {
  KD_SOUND_PORT_KIND_BGM = 0,
  KD_SOUND_PORT_KIND_SE = 1,
  KD_SOUND_PORT_KIND_EXTRA = 2,
};

enum KD_SOUND_BANK_TYPE : u8 {
  KD_SOUND_BANK_TYPE_MIDI_SEQUENCE = 0,
  KD_SOUND_BANK_TYPE_MIDI_PROGRAM = 1,
  KD_SOUND_BANK_TYPE_SE_SEQUENCE = 2,
  KD_SOUND_BANK_TYPE_SE_PROGRAM = 3,
  KD_SOUND_BANK_TYPE_FX_WORK = 4,
  KD_SOUND_BANK_TYPE_FX_PRESET = 5,
};

enum KD_SOUND_EFFECT_TYPE : u8 {
  KD_SOUND_EFFECT_TYPE_OFF = 0,
  KD_SOUND_EFFECT_TYPE_ROOM = 1,
  KD_SOUND_EFFECT_TYPE_STUDIO_A = 2,
  KD_SOUND_EFFECT_TYPE_STUDIO_B = 3,
  KD_SOUND_EFFECT_TYPE_STUDIO_C = 4,
  KD_SOUND_EFFECT_TYPE_HALL = 5,
  KD_SOUND_EFFECT_TYPE_SPACE = 6,
  KD_SOUND_EFFECT_TYPE_ECHO = 7,
  KD_SOUND_EFFECT_TYPE_DELAY = 8,
  KD_SOUND_EFFECT_TYPE_PIPE = 9,
};

// Command codes of the port and bank layer.
enum : u32 {
  KD_SOUND_CMD_PROGRAM_TO_PORT = 0x1,
  KD_SOUND_CMD_FX_WORK = 0x1000001,
  KD_SOUND_CMD_OUTPUT_MODE = 0x1000003,
  KD_SOUND_CMD_BGM_START = 0x2000002,
  KD_SOUND_CMD_BGM_STOP = 0x2000004,
  KD_SOUND_CMD_BGM_SET_SEQUENCE = 0x2000101,
  KD_SOUND_CMD_BGM_PORT_VOLUME = 0x2000202,
  KD_SOUND_CMD_BGM_ASSIGN = 0x2000203,
  KD_SOUND_CMD_SE_START = 0x3000001,
  KD_SOUND_CMD_SE_STOP = 0x3000003,
  KD_SOUND_CMD_SE_PORT_VOLUME = 0x3000203,
  KD_SOUND_CMD_SE_ASSIGN = 0x3000204,
  KD_SOUND_CMD_SE_TIME_VOLUME = 0x3000301,
  KD_SOUND_CMD_SE_ALL_OFF = 0x3000401,
  KD_SOUND_CMD_PORT_STATUS = 0x4000001,
};

// _kdsd_status bits of a port.
enum : u32 {
  KD_SOUND_PORT_SEQUENCE_SET = 1u << 31,
  KD_SOUND_PORT_PLAYING = 1u << 29,
  KD_SOUND_PORT_SE = 1u << 28,
};

inline constexpr u16 KD_SOUND_PORT_VOLUME_MAX = 256;
inline constexpr u32 KD_SOUND_MESSAGE_ID_LIMIT = 0x10000000;

struct KdSoundPortIndex {
  KD_SOUND_PORT_KIND kind;
  u16 in_port;
  u16 out_port;
};

struct KdSoundSeMessage {
  u8 bank;
  u8 prog;
  u8 note;
  u8 velocity;
  s8 panpot;
  u8 loop;
};

// One playing effect, owned by the caller.
struct KdSoundSERequestBuffer {
  KdSoundSeMessage msg;
  u32 msgId;
  s32 active;
  s32 lock;
};

union KdSoundCslSeID {
  u32 id;
  u8 byte[4];
};

class KdSoundPort : public KdBase {
 public:
  KdSoundPort(KD_SOUND_PORT_KIND kind, u16 in_port);
  virtual ~KdSoundPort();

  KD_SOUND_ERROR SetPortVolume(u16 volume);

  KdSoundPortIndex _kdsd_index;
  u32 _kdsd_status;
  u32 _kdsd_sq_num;
  u16 _kdsd_volume;

 protected:
  // Queues a command for this port's input or output number.
  KD_SOUND_ERROR Queue(u32 code, u16 port, const u8* bytes, u8 count) const;
};

class KdSoundBgmPort : public KdSoundPort {
 public:
  explicit KdSoundBgmPort(u16 in_port);

  KD_SOUND_ERROR AssignOutPort(u16 port);
  KD_SOUND_ERROR SetSequenceNumber(u8 sq_num, u8 type, u8 block);
  KD_SOUND_ERROR StartSequence(u32 loop);
  KD_SOUND_ERROR StopSequence();

  u32 _kdsd_midi_num = 0;
  u32 _kdsd_song_num = 0;
  u16 _kdsd_tempo = 0;
};

class KdSoundSePort : public KdSoundPort {
 public:
  explicit KdSoundSePort(u16 in_port);

  KD_SOUND_ERROR AssignOutPort(u16 port);
  KD_SOUND_ERROR StartOneShotSE(KdSoundSERequestBuffer* req);
  KD_SOUND_ERROR StopOneShotSE(KdSoundSERequestBuffer* req);
  KD_SOUND_ERROR SetOneShotTimeVolume(KdSoundSERequestBuffer* req, u32 takemsec, u8 setvol);
  KD_SOUND_ERROR AllSoundOff();

  KdSoundCslSeID _kdsd_se_id{};
  s32 _kdsd_panpot = 0;
  u32 _kdsd_OneShotSEHandle = 0;
};

void KdSoundMakeMessageID(u32 id, u8* out);

// Port dispatchers (input numbers within their kind).
KD_SOUND_ERROR KdSoundBgmAssignOutputPort(u16 input, u16 output);
KD_SOUND_ERROR KdSoundBgmSetSequence(u16 input, int sq_num, u8 type, u8 block);
KD_SOUND_ERROR KdSoundBgmPlay(u16 input, int loop);
KD_SOUND_ERROR KdSoundBgmStop(u16 input);
KD_SOUND_ERROR KdSoundBgmPortVolumeSet(u16 input, u16 volume);
KD_SOUND_ERROR KdSoundSeAssignOutputPort(u16 input, u16 output);
KD_SOUND_ERROR KdSoundSePlayOneShot(u16 input, KdSoundSERequestBuffer* req);
KD_SOUND_ERROR KdSoundOneShotSEStop(u16 input, KdSoundSERequestBuffer* req);
KD_SOUND_ERROR KdSoundOneShotSESetTimeVolume(u16 input, KdSoundSERequestBuffer* req, u32 takemsec, u8 setvol);
KD_SOUND_ERROR KdSoundSEPortAllSoundOff(u16 input);
KD_SOUND_ERROR KdSoundSePortVolumeSet(u16 input, u16 volume);
u16 KdSoundSePortVolumeGet(u16 input);
u8 KdSoundGetCurrentSeVoice(u16 out_port);
KD_SOUND_ERROR KdSoundGetPortStatus();

// Creates the BGM and SE port objects from the stored counts; false when one cannot be made.
bool _KdSoundCreatePorts();
void _KdSoundDestroyPorts();

// One block of SPU2 memory (or a sequence or effect record), from the system allocator.
struct KdSoundBankBlock {
  KdSoundBankBlock* next;
  s32 block_num;
  KD_SOUND_BANK_TYPE type;
  u32 spu_addr;
  u32 spu_size;
  u32 status;
};

inline constexpr u32 KD_SOUND_SPU_TOP = 0x5010;
inline constexpr u32 KD_SOUND_SPU_END = 0x1DFFFF;
inline constexpr u32 KD_SOUND_FX_WORK_SIZE = 0x40000;

class KdSoundBank : public KdBase {
 public:
  KdSoundBank();
  virtual ~KdSoundBank();

  s32 CreateBlock(KD_SOUND_BANK_TYPE type, u32 spuSize);
  KdSoundBankBlock* GetBank(u32 blockNum);
  // Queues a download; false when the block does not exist, cannot be downloaded or no entry
  // could be allocated.
  bool TransferBank(u32 blockNum, u32 dataAddr, int dataSize, u32 headAddr, int headSize);

  u32 _kdsd_status;
  KdSoundBankBlock* _kdsd_top;
  s32 _kdsd_num;
  u32 _kdsd_spu_last;
};

s32 KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE type, u32 spuSize);
s32 KdSoundSetFxWorkBlock(KD_SOUND_EFFECT_TYPE type, s16 depth_L, s16 depth_R, s8 delay, s8 feedback);
KD_SOUND_ERROR KdSoundTransferWaveData(u32 blockNum, u32 bdAddr, int bdSize, u32 hdAddr, int hdSize);
KD_SOUND_ERROR KdSoundSetProgramToPort(u32 blockNum, u16 outPort, u16 bank);
KD_SOUND_ERROR KdSoundTransferSequnece(u32 blockNum, u32 sqAddr, int sqSize);
