// The IOP sound driver ("mrdrv", RPC server 0x2000) as a host service: it answers the client's
// RPC calls, consumes the per-frame command batches and the bank chunks with their control
// blocks, keeps SPU2 sound memory, the bank and program tables, port assignments, volumes and
// play state, and writes its status block into EE memory.
// Models the console driver's protocol and bookkeeping; it does not synthesise audio (what the
// bank and sequence payloads mean to the synthesiser is not known here).
#pragma once
#include <vector>

#include "ee/types.h"
#include "iop/sif.h"

namespace iop {

inline constexpr u32 kSoundDriverServerId = 0x2000;
inline constexpr char kSoundDriverModuleName[] = "mrdrv";
inline constexpr int kSoundDriverPorts = 16;  // output ports and per-kind input ports
inline constexpr u32 kSoundDriverSpuBase = 0x5010;

// Wire formats as the driver reads and writes them (little-endian, packed as on the IOP).
namespace snd {

struct CommandPacket {
  u32 code;
  s16 port;
  s16 size;
  u8 param[24];
};
static_assert(sizeof(CommandPacket) == 32);

struct CommandBatch {
  u32 validsize;
  CommandPacket buffer[32];
};
static_assert(sizeof(CommandBatch) == 1028);

struct ControlBlock {
  u8 transfer_code;
  u8 end_flag;
  u8 adjust0[2];
  u32 transfer_size;
  u32 data_size;
  u32 spu_top;
  u32 block_number;
  u8 adjust1[48];
};
static_assert(sizeof(ControlBlock) == 68);

struct VoiceStat {
  s32 pending_voice_count;
  s32 work_voice_count;
  s8 voice_state[24][2];
  u16 voice_env[24][2];
};
static_assert(sizeof(VoiceStat) == 152);

struct StatusBlock {
  u32 driver_status;  // bit 30: busy with a bank chunk
  VoiceStat core_status;
  u8 in_play_midi[16];
  u8 in_play_se[16];
  u8 is_change_status;
  u8 pad0;
  s16 master_volume_r[2];
  s16 master_volume_l[2];
  s16 effect_volume_r;
  s16 effect_volume_l;
  s16 core_out_volume_r;
  s16 core_out_volume_l;
  u16 port_volume[16];
  u8 port_voice[16];
  u8 all_voice;
  u8 adjust[2];
};
static_assert(sizeof(StatusBlock) == 260);

// Command codes the driver understands.
enum : u32 {
  kCmdProgramToPort = 0x1,
  kCmdFxWork = 0x1000001,
  kCmdOutputMode = 0x1000003,
  kCmdBgmStart = 0x2000002,
  kCmdBgmStop = 0x2000004,
  kCmdBgmSetSequence = 0x2000101,
  kCmdBgmPortVolume = 0x2000202,
  kCmdBgmAssign = 0x2000203,
  kCmdSeStart = 0x3000001,
  kCmdSeStop = 0x3000003,
  kCmdSePortVolume = 0x3000203,
  kCmdSeAssign = 0x3000204,
  kCmdSeTimeVolume = 0x3000301,
  kCmdSeAllOff = 0x3000401,
  kCmdPortStatus = 0x4000001,
};

}  // namespace snd

// Start-up choices of the stand-in (tests use the faulty ones).
struct SoundDriverConfig {
  u32 chunk_buffer_size = 0x8000;
  bool refuse_init = false;          // answer the initialise call with an error
  bool report_zero_chunk_size = false;  // a faulty driver: bank-chunk buffer size 0
  bool refuse_status_block = false;     // answer the status-block address call with an error
};

struct SoundCommandRecord {
  u32 code;
  s16 port;
  s16 size;
  u8 param[24];
  bool understood;
};

struct SoundChunkRecord {
  u8 transfer_code;
  u8 end_flag;
  u32 transfer_size;
  u32 data_size;
  u32 spu_top;
  u32 block_number;
  std::vector<u8> bytes;  // the chunk as it arrived
};

// One bank block as the driver holds it.
struct SoundBankRecord {
  u32 block;
  u32 body_top = 0;
  u32 body_size = 0;
  bool body_started = false, body_complete = false;
  std::vector<u8> header;
  u32 header_expected = 0;
  bool header_started = false, header_complete = false;
  std::vector<u8> sequence;
  u32 sequence_expected = 0;
  bool sequence_started = false, sequence_complete = false;
};

struct SoundProgramBinding {
  bool set = false;
  u8 bank = 0;
  u8 block = 0;
};

struct SoundOneShot {
  u32 msg_id;
  u8 bank, prog, note, velocity;
  s8 panpot;
  u8 loop;
  u8 volume;  // last time-volume target (127 until changed)
};

struct SoundBgmInput {
  bool sequence_set = false;
  u8 sequence = 0, type = 0, block = 0;
  bool playing = false;
  s8 out_port = 0;
};

struct SoundDriverState {
  bool running = false;      // module resident
  bool initialised = false;  // RPC 0 accepted and no finish since
  int module_id = -1;
  u32 packet_buffer_size = 0;
  u16 bgm_in = 0, bgm_out = 0, se_in = 0, se_out = 0, bgm_poly = 0, se_poly = 0;
  u32 cmd_buffer_addr = 0, chunk_buffer_addr = 0, chunk_buffer_size = 0, control_block_addr = 0;
  u32 status_addr = 0;
  u32 status_writes = 0;
  u32 status_requests = 0;
  u32 batches = 0;
  u32 errors = 0;
  std::vector<u32> rpc_calls;
  std::vector<SoundCommandRecord> commands;
  std::vector<SoundChunkRecord> chunks;
  std::vector<SoundBankRecord> banks;
  SoundProgramBinding programs[kSoundDriverPorts];
  u16 port_volume[kSoundDriverPorts] = {};
  SoundBgmInput bgm[kSoundDriverPorts];
  s8 se_out_of_in[kSoundDriverPorts] = {};
  std::vector<SoundOneShot> se_voices[kSoundDriverPorts];  // by output port (BGM outputs first)
  u8 fx_type = 0;
  s16 fx_depth_l = 0, fx_depth_r = 0;
  s8 fx_delay = 0, fx_feedback = 0;
  u8 output_mode = 1;

  const SoundBankRecord* Bank(u32 block) const;
};

// The module record the loader starts under kSoundDriverModuleName.
const ServiceModule& SoundDriverModule();
// Applies to the next start of the module.
void SetSoundDriverConfig(const SoundDriverConfig& config);
const SoundDriverState& SoundDriver();
// What the synthesiser would report: a BGM input's sequence reached its end, or a one-shot
// effect on an output port (BGM outputs first) died away. The status block is rewritten.
void SoundDriverEndSequence(u16 bgm_in);
void SoundDriverEndOneShot(u16 out_port, u32 msg_id);

}  // namespace iop
