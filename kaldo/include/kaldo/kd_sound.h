// Sound system ("KSL"): the main-CPU client of the IOP sound driver. Binds over SIF RPC, sets up
// the SPU2 volumes, queues 32-byte command packets sent as one batch per frame, streams bank data
// in chunks with a control block each, and reads the status block the driver writes back.
#pragma once
#include "iop/sif.h"
#include "kaldo/kd_base.h"

enum KD_SOUND_ERROR : s32 {
  KD_SOUND_SUCCESS = 0,
  KD_SOUND_ERR_SERVER_BUSY = 0x1000001,
  KD_SOUND_ERR_SERVER_PROBLEM = 0x1000002,
  KD_SOUND_ERR_COMMAND_OVERFLOW = 0x1000003,
  KD_SOUND_ERR_NO_INITIALIZE = 0x2000001,
  KD_SOUND_ERR_CANT_INITIALIZE = 0x2000002,
  KD_SOUND_ERR_DRIVER_NOT_FOUND = 0x2000003,
  KD_SOUND_ERR_DRIVER_ERROR = 0x2000004,
  KD_SOUND_ERR_PARAM_ILLEGAL = 0x3000001,
  KD_SOUND_ERR_PARAM_OVER = 0x3000002,
  KD_SOUND_ERR_POINTER_ILLEGAL = 0x3000003,
  KD_SOUND_ERR_POINTER_NULL = 0x3000004,
  KD_SOUND_ERR_ALLOCATE_ERROR = 0x4000001,
  KD_SOUND_ERR_CANT_CREATE_PORT = 0x4000002,
  KD_SOUND_ERR_ILLEGAL_PORT = 0x4000003,
  KD_SOUND_ERR_TRANSFER_FAILED = 0x4000004,
  KD_SOUND_ERR_FILE_ERROR = 0x4000005,
  KD_SOUND_ERR_ILLEGAL_BLOCK = 0x4000006,
  KD_SOUND_ERR_BANK_SIZE_OVER = 0x4000007,
  KD_SOUND_ERR_DIFFERENT_PORT = 0x6000001,
  KD_SOUND_ERR_HARDWARE = 0xF000001,
  KD_SOUND_ERR_CANT_LOAD_IRX = 0x7E000001,
  KD_SOUND_ERR_SIF_RPC_ERROR = 0x7E000002,
  KD_SOUND_ERR_SIF_DMA_ERROR = 0x7E000003,
  KD_SOUND_ERR_TIMER_ERROR = 0x7E000004,
  KD_SOUND_ERR_CSL_ERROR = 0x7E000005,
  KD_SOUND_ERR_UNKNOWN = 0x7FFFFFFF,
};

inline constexpr u32 KD_SOUND_LIBRARY_VERSION = 0x10103;
inline constexpr u32 KD_SOUND_DRIVER_SERVER_ID = 0x2000;
inline constexpr int KD_SOUND_QUEUE_ENTRIES = 320;
inline constexpr int KD_SOUND_BATCH_PACKETS = 32;
inline constexpr int KD_SOUND_PARAM_BYTES = 24;
inline constexpr int KD_SOUND_MAX_PORTS = 32;   // input ports of both kinds
inline constexpr int KD_SOUND_DRIVER_PORTS = 16;  // per-kind inputs and all outputs

// system_flag bits of KdSoundInformation.
enum : u32 {
  KD_SOUND_SYSTEM_TRANSFER = 1u << 1,  // a bank part is still being streamed
  KD_SOUND_SYSTEM_FINISHED = 1u << 2,
};
// internal_flag bits.
enum : u32 {
  KD_SOUND_INTERNAL_STARTED = 1u << 0,        // a start succeeded (the frame step may run)
  KD_SOUND_INTERNAL_BLOCK_PENDING = 1u << 1,  // a chunk went out but its control block did not
};
// DriverStatus bits of the status block.
enum : u32 { KD_SOUND_DRIVER_BUSY = 1u << 30 };

// RPC functions of the driver.
enum : u16 {
  KD_SOUND_RPC_INITIALIZE = 0,
  KD_SOUND_RPC_FINISH = 1,
  KD_SOUND_RPC_CMD_BUFFER = 3,
  KD_SOUND_RPC_ETC_BUFFER = 4,
  KD_SOUND_RPC_ETC_SIZE = 5,
  KD_SOUND_RPC_SEND_BLOCK = 6,
  KD_SOUND_RPC_MODULE_ID = 7,
  KD_SOUND_RPC_STATUS_BLOCK = 8,
  KD_SOUND_RPC_RELEASE_BANKS = 9,
  KD_SOUND_RPC_RESTART = 10,
};

// Transfer codes of the control block (and SendType of a download).
enum : u8 {
  KD_SOUND_SEND_BODY_START = 1,
  KD_SOUND_SEND_BODY = 2,
  KD_SOUND_SEND_HEADER_START = 3,
  KD_SOUND_SEND_HEADER = 4,
  KD_SOUND_SEND_SEQUENCE_START = 5,
  KD_SOUND_SEND_SEQUENCE = 6,
};

struct KdSoundCommandPacket {
  u32 code;
  s16 port;
  s16 size;  // parameter bytes
  u8 param[KD_SOUND_PARAM_BYTES];
};
static_assert(sizeof(KdSoundCommandPacket) == 32);

struct KdSoundPrimaryBuffer {
  u32 validsize;
  KdSoundCommandPacket buffer[KD_SOUND_BATCH_PACKETS];
};
static_assert(sizeof(KdSoundPrimaryBuffer) == 1028);

struct KdSoundControlBlock {
  u8 TransferCode;
  u8 EndFlag;
  u8 _Ajust00[2];
  u32 TransferSize;
  u32 DataSize;
  u32 SpuTop;
  u32 BlockNumber;
  u8 _Ajust01[48];
};
static_assert(sizeof(KdSoundControlBlock) == 68);

struct sceHSyn_VoiceStat {
  s32 pendingVoiceCount;
  s32 workVoiceCount;
  s8 voice_state[24][2];
  u16 voice_env[24][2];
};
static_assert(sizeof(sceHSyn_VoiceStat) == 152);

struct KdSoundStatusBlock {
  u32 DriverStatus;
  sceHSyn_VoiceStat CoreStatus;
  u8 IsInPlayMidi[16];
  u8 IsInPlaySE[16];
  u8 IsChangeStatus;
  s16 MasterVolume_R[2];
  s16 MasterVolume_L[2];
  s16 EffectVolume_R;
  s16 EffectVolume_L;
  s16 CoreOutVolume_R;
  s16 CoreOutVolume_L;
  u16 PortVolume[16];
  u8 PortVoice[16];
  u8 AllVoice;
  u8 _Ajust[2];
};
static_assert(sizeof(KdSoundStatusBlock) == 260);
static_assert(offsetof(KdSoundStatusBlock, MasterVolume_R) == 190);
static_assert(offsetof(KdSoundStatusBlock, PortVolume) == 206);
static_assert(offsetof(KdSoundStatusBlock, AllVoice) == 254);

// One pending bank download (first in, first out).
struct KdSoundBankTransferQueue {
  KdSoundBankTransferQueue* next;
  u32 blockNum;
  u8 SendType;
  u32 dataAddr;
  s32 dataSize;
  u8 dataTransferFlag;
  u32 headAddr;
  s32 headSize;
  u8 headTransferFlag;
  u32 spuAddr;
  u32 spuSize;
};

class KdSoundPort;
class KdSoundBank;

struct KdSoundInformation {
  u32 library_version;
  u32 system_flag;
  u32 internal_flag;
  u16 current_voice;
  u16 transferRetry;
  u32 IOP_buffer;
  KdSoundPort* port[KD_SOUND_MAX_PORTS];  // BGM inputs first, then SE inputs
  u16 max_port_in_All, max_port_in_BGM, max_port_in_SE;
  u16 max_port_out_All, max_port_out_BGM, max_port_out_SE;
};

struct KdSoundCommandList {
  KdSoundCommandPacket packet;
  s16 next;
};

// Ring of command packets waiting for the next frame's batch.
class KdSoundCommandQueue : public KdBase {
 public:
  static constexpr u32 kFreeCode = 0xFFFFFFFFu;

  explicit KdSoundCommandQueue(u32 count);
  virtual ~KdSoundCommandQueue();

  // params[0] is the number of parameter bytes (at most 24), params[1..] the bytes.
  // 1 when queued, 0 when the queue is full or the parameter list too long.
  int SetQueue(u32 code, u16 port, const u8* params);
  KdSoundCommandPacket GetQueue();

  u16 _kdsd_number;
  KdSoundCommandList* _kdsd_queue;
  u16 _kdsd_top;
  u16 _kdsd_last;
  u16 _kdsd_size;
};

struct KdSoundWorkBuffer_EE {
  alignas(64) KdSoundPrimaryBuffer Primary_CmdBuf;
  alignas(64) s32 Internal_CmdBuf[64];
  alignas(64) KdSoundControlBlock SendBlock;
  alignas(64) KdSoundStatusBlock ReceiveBlock;
  sceSifClientData RpcInfo;
  KdSoundCommandQueue* Secondary_CmdBuf;
  KdSoundBank* Memory_Block;
  sceSifDmaData Dma_Buffer;
  u32 IOP_CmdBufferAddress;
  u32 IOP_EtcBufferAddress;
  s32 IOP_EtcBufferSize;
  u32 IOP_SendBlockAddress;
  u32 EE_SourceAddress;
  s32 EE_SourceSize;
  KdSoundBankTransferQueue* BankTrans_Top;
  KdSoundBankTransferQueue* BankTrans_Last;
  KdSoundInformation Core;
};

// System.
KD_SOUND_ERROR KdSoundInitialize(int packet_buffer, int bgm_in, int bgm_out, int se_in, int se_out, int bgm_maxPoly,
                                 int se_maxPoly);
KD_SOUND_ERROR KdSoundFinish();
KD_SOUND_ERROR KdSoundRestart();
int KdSoundUnloadDriver();
KD_SOUND_ERROR KdSetMediaTypeSPDIF(u32 type);
KD_SOUND_ERROR KdSetMasterVolume(s16 volume);
s16 KdGetMasterVolume(u32 type);
KD_SOUND_ERROR KdSoundSetOutputMode(u32 mode);
KD_SOUND_ERROR KdSoundSysServer();
int KdSoundCheckCompleteTransfer();

// RPC client and DMA.
KD_SOUND_ERROR KdSoundMakeRpcClient();
s32 KdSoundCallRpcCommand(u16 code);
void _KdSoundSetRpcArgument(int argc, int* argv);
KD_SOUND_ERROR KdSoundDmaDataSendToIOP(void* iopAdr, void* eeAdr, int size);
int _KdSoundCommandSendToPrimary();

// Work area and flags.
KdSoundWorkBuffer_EE* _KdSoundGetSystemWork();
u32 KdSoundCheckSystemFlag(u32 bits);
void _KdSoundSetSystemFlag(u32 bits);
void _KdSoundClearSystemFlag(u32 bits);
u32 _KdSoundCheckDriverFlag(u32 bits);
void _KdSoundSetDriverFlag(u32 bits);
u8 _KdSoundCheckPortPlaying(u8 port, u8 datatype);

// Queues one command with `count` parameter bytes: success, KD_SOUND_ERR_COMMAND_OVERFLOW when the
// queue refuses it, KD_SOUND_ERR_NO_INITIALIZE without a queue.
KD_SOUND_ERROR _KdSoundQueueCommand(u32 code, u16 port, const u8* bytes, u8 count);
// Appends a download entry to the pending list.
void _KdSoundAppendBankTransfer(KdSoundBankTransferQueue* t);
// Removes every pending download of a block, also one part way through (a load that failed after
// queueing them, or a bank whose payload copies are about to be freed).
void _KdSoundCancelBankTransfer(u32 blockNum);
// Frees every pending download (finish).
void _KdSoundFreeBankTransfers();
