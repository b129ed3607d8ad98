// Sound system start, finish, restart and driver unload, the SPU2 volume set-up through libsdr
// remote calls, and the work area with its flag accessors.
#include <cstdio>
#include <cstring>

#include "iop/libsdr.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_sound_port.h"

namespace {

KdSoundWorkBuffer_EE SdSystem;

// SPU2 entries: parameter number * 256 + 0x80 + core, attribute * 2 + core.
constexpr int Param(int number, int core) { return number * 256 + 0x80 + core; }
constexpr int Attr(int attr, int core) { return attr * 2 + core; }

void SetParam(int number, int core, int value) { sceSdRemote(1, rSdSetParam, Param(number, core), value); }
void SetAttr(int attr, int core, int value) { sceSdRemote(1, rSdSetCoreAttr, Attr(attr, core), value); }

// SPU2 set-up after initialisation: effects off, core 0 at full master volume into core 1, core 1
// silent until the game sets its master volume, external input (streamed audio) at full volume.
struct SpuSetting {
  int command;
  int entry;
  int value;
};
constexpr SpuSetting kSpuSetup[] = {
    {rSdSetCoreAttr, Attr(SD_C_EFFECT_ENABLE, 0), 0},
    {rSdSetParam, Param(SD_P_EVOLL, 0), 0},
    {rSdSetParam, Param(SD_P_EVOLR, 0), 0},
    {rSdSetParam, Param(SD_P_MVOLL, 0), 0x3FFF},
    {rSdSetParam, Param(SD_P_MVOLR, 0), 0x3FFF},
    {rSdSetParam, Param(SD_P_BVOLL, 0), 0},
    {rSdSetParam, Param(SD_P_BVOLR, 0), 0},
    {rSdSetCoreAttr, Attr(SD_C_EFFECT_ENABLE, 1), 0},
    {rSdSetParam, Param(SD_P_EVOLL, 1), 0},
    {rSdSetParam, Param(SD_P_EVOLR, 1), 0},
    {rSdSetParam, Param(SD_P_MVOLL, 1), 0},
    {rSdSetParam, Param(SD_P_MVOLR, 1), 0},
    {rSdSetParam, Param(SD_P_BVOLL, 1), 0},
    {rSdSetParam, Param(SD_P_BVOLR, 1), 0},
    {rSdSetParam, Param(SD_P_AVOLL, 1), 0x7FFF},
    {rSdSetParam, Param(SD_P_AVOLR, 1), 0x7FFF},
    {rSdSetParam, 0x801, 0xFFFC},  // core 1 mix switches (the mixer entry carries no 0x80)
};

void PrintFramed(const char* line) {
  std::printf("\n--------------------------\n");
  std::printf("%s", line);
  std::printf("--------------------------\n\n");
}

// Creates the command queue and the bank manager; false (nothing left behind) when either fails.
bool CreateQueueAndBank() {
  KdSoundWorkBuffer_EE& w = SdSystem;
  w.Secondary_CmdBuf = new KdSoundCommandQueue(KD_SOUND_QUEUE_ENTRIES);
  if (!w.Secondary_CmdBuf || w.Secondary_CmdBuf->CheckError()) {
    delete w.Secondary_CmdBuf;
    w.Secondary_CmdBuf = nullptr;
    return false;
  }
  w.Memory_Block = new KdSoundBank();
  if (!w.Memory_Block || w.Memory_Block->CheckError()) {
    delete w.Memory_Block;
    w.Memory_Block = nullptr;
    delete w.Secondary_CmdBuf;
    w.Secondary_CmdBuf = nullptr;
    return false;
  }
  return true;
}

void DestroyQueueAndBank() {
  KdSoundWorkBuffer_EE& w = SdSystem;
  delete w.Secondary_CmdBuf;
  w.Secondary_CmdBuf = nullptr;
  delete w.Memory_Block;  // tells the driver to release its bank blocks
  w.Memory_Block = nullptr;
}

void ClearBuffers() {
  std::memset(&SdSystem.Primary_CmdBuf, 0, sizeof SdSystem.Primary_CmdBuf);
  std::memset(SdSystem.Internal_CmdBuf, 0, sizeof SdSystem.Internal_CmdBuf);
}

bool CountsValid(int bgm_in, int bgm_out, int se_in, int se_out, int bgm_poly, int se_poly) {
  if (bgm_in < 0 || bgm_out < 0 || se_in < 0 || se_out < 0 || bgm_poly < 0 || se_poly < 0) return false;
  // Each count is bounded before the outputs are added, so the sum cannot overflow.
  return bgm_in <= KD_SOUND_DRIVER_PORTS && se_in <= KD_SOUND_DRIVER_PORTS && bgm_out <= KD_SOUND_DRIVER_PORTS &&
         se_out <= KD_SOUND_DRIVER_PORTS && bgm_out + se_out <= KD_SOUND_DRIVER_PORTS;
}

}  // namespace

KdSoundWorkBuffer_EE* _KdSoundGetSystemWork() { return &SdSystem; }
u32 KdSoundCheckSystemFlag(u32 bits) { return SdSystem.Core.system_flag & bits; }
void _KdSoundSetSystemFlag(u32 bits) { SdSystem.Core.system_flag |= bits; }
void _KdSoundClearSystemFlag(u32 bits) { SdSystem.Core.system_flag &= ~bits; }
u32 _KdSoundCheckDriverFlag(u32 bits) { return SdSystem.ReceiveBlock.DriverStatus & bits; }
void _KdSoundSetDriverFlag(u32 bits) { SdSystem.ReceiveBlock.DriverStatus |= bits; }

u8 _KdSoundCheckPortPlaying(u8 port, u8 datatype) {
  if (port >= KD_SOUND_DRIVER_PORTS) return 0;
  return datatype == 0 ? SdSystem.ReceiveBlock.IsInPlayMidi[port] : SdSystem.ReceiveBlock.IsInPlaySE[port];
}

KD_SOUND_ERROR KdSoundInitialize(int packet_buffer, int bgm_in, int bgm_out, int se_in, int se_out, int bgm_maxPoly,
                                 int se_maxPoly) {
  KdSoundWorkBuffer_EE& w = SdSystem;
  KdSoundInformation& c = w.Core;
  // A running system must be finished first: its queue, banks and ports would be lost.
  if ((c.internal_flag & KD_SOUND_INTERNAL_STARTED) && !(c.system_flag & KD_SOUND_SYSTEM_FINISHED))
    return KD_SOUND_ERR_SERVER_BUSY;
  // The driver's tables hold 16 inputs of each kind and 16 outputs in all.
  if (!CountsValid(bgm_in, bgm_out, se_in, se_out, bgm_maxPoly, se_maxPoly) || packet_buffer < 0 ||
      packet_buffer > 0x1FFFFF)
    return KD_SOUND_ERR_PARAM_OVER;

  std::memset(&c, 0, sizeof c);
  c.library_version = KD_SOUND_LIBRARY_VERSION;
  ClearBuffers();
  w.Secondary_CmdBuf = nullptr;
  w.Memory_Block = nullptr;
  w.BankTrans_Top = w.BankTrans_Last = nullptr;
  w.EE_SourceAddress = 0;
  w.EE_SourceSize = 0;
  std::memset(&w.ReceiveBlock, 0, sizeof w.ReceiveBlock);

  if (KD_SOUND_ERROR e = KdSoundMakeRpcClient(); e != KD_SOUND_SUCCESS) return e;
  int args[7] = {packet_buffer * 1024, bgm_in, bgm_out, se_in, se_out, bgm_maxPoly, se_maxPoly};
  _KdSoundSetRpcArgument(7, args);
  if (KdSoundCallRpcCommand(KD_SOUND_RPC_INITIALIZE) != 0) return KD_SOUND_ERR_CANT_INITIALIZE;

  if (!CreateQueueAndBank()) return KD_SOUND_ERR_CANT_INITIALIZE;

  sceSdRemoteInit();
  sceSdRemote(1, rSdInit, 0);
  KdSoundSetFxWorkBlock(KD_SOUND_EFFECT_TYPE_OFF, 0, 0, 0, 0);
  for (const SpuSetting& r : kSpuSetup) sceSdRemote(1, r.command, r.entry, r.value);

  _KdSoundSetRpcArgument(0, nullptr);
  s32 cmd = KdSoundCallRpcCommand(KD_SOUND_RPC_CMD_BUFFER);
  s32 etc = KdSoundCallRpcCommand(KD_SOUND_RPC_ETC_BUFFER);
  s32 etc_size = KdSoundCallRpcCommand(KD_SOUND_RPC_ETC_SIZE);
  s32 send = KdSoundCallRpcCommand(KD_SOUND_RPC_SEND_BLOCK);
  // A buffer the driver did not give (or a chunk size of 0, which would never move a download on)
  // leaves nothing to talk to.
  if (cmd <= 0 || etc <= 0 || etc_size <= 0 || send <= 0) {
    std::printf("KSL error: sound driver gave no usable buffers.\n");
    DestroyQueueAndBank();
    return KD_SOUND_ERR_DRIVER_ERROR;
  }
  w.IOP_CmdBufferAddress = static_cast<u32>(cmd);
  w.IOP_EtcBufferAddress = static_cast<u32>(etc);
  w.IOP_EtcBufferSize = etc_size;
  w.IOP_SendBlockAddress = static_cast<u32>(send);
  int status_addr = static_cast<int>(ee::Addr(&w.ReceiveBlock));
  _KdSoundSetRpcArgument(1, &status_addr);
  // Without the status block the driver's busy flag never clears and downloads would stall.
  if (KdSoundCallRpcCommand(KD_SOUND_RPC_STATUS_BLOCK) != 0) {
    std::printf("KSL error: sound driver refused the status block.\n");
    DestroyQueueAndBank();
    return KD_SOUND_ERR_DRIVER_ERROR;
  }

  c.max_port_in_All = static_cast<u16>(bgm_in + se_in);
  c.max_port_in_BGM = static_cast<u16>(bgm_in);
  c.max_port_in_SE = static_cast<u16>(se_in);
  c.max_port_out_All = static_cast<u16>(bgm_out + se_out);
  c.max_port_out_BGM = static_cast<u16>(bgm_out);
  c.max_port_out_SE = static_cast<u16>(se_out);
  if (!_KdSoundCreatePorts()) {
    _KdSoundDestroyPorts();
    DestroyQueueAndBank();
    return KD_SOUND_ERR_CANT_CREATE_PORT;
  }
  c.internal_flag |= KD_SOUND_INTERNAL_STARTED;
  return KD_SOUND_SUCCESS;
}

KD_SOUND_ERROR KdSoundFinish() {
  KdSoundWorkBuffer_EE& w = SdSystem;
  if (!(w.Core.internal_flag & KD_SOUND_INTERNAL_STARTED)) return KD_SOUND_ERR_NO_INITIALIZE;
  if (KdSoundCheckSystemFlag(KD_SOUND_SYSTEM_FINISHED)) return KD_SOUND_SUCCESS;
  _KdSoundSetSystemFlag(KD_SOUND_SYSTEM_FINISHED);
  _KdSoundSetRpcArgument(0, nullptr);
  KdSoundCallRpcCommand(KD_SOUND_RPC_FINISH);
  DestroyQueueAndBank();
  _KdSoundDestroyPorts();
  _KdSoundFreeBankTransfers();
  w.Primary_CmdBuf.validsize = 0;
  w.Core.internal_flag &= ~KD_SOUND_INTERNAL_BLOCK_PENDING;
  w.ReceiveBlock.AllVoice = 0;
  for (int i = 0; i < w.Core.max_port_out_All && i < KD_SOUND_DRIVER_PORTS; ++i) w.ReceiveBlock.PortVoice[i] = 0;
  PrintFramed(" >>> KSL Finished ... <<< \n");
  return KD_SOUND_SUCCESS;
}

KD_SOUND_ERROR KdSoundRestart() {
  KdSoundWorkBuffer_EE& w = SdSystem;
  if (!(w.Core.internal_flag & KD_SOUND_INTERNAL_STARTED)) return KD_SOUND_ERR_NO_INITIALIZE;
  // Restart follows a finish; a running system would lose its queue, banks and ports.
  if (!KdSoundCheckSystemFlag(KD_SOUND_SYSTEM_FINISHED)) return KD_SOUND_ERR_SERVER_BUSY;
  _KdSoundClearSystemFlag(KD_SOUND_SYSTEM_FINISHED | KD_SOUND_SYSTEM_TRANSFER);
  _KdSoundSetRpcArgument(0, nullptr);
  KdSoundCallRpcCommand(KD_SOUND_RPC_RESTART);
  ClearBuffers();
  if (!CreateQueueAndBank()) {
    _KdSoundSetSystemFlag(KD_SOUND_SYSTEM_FINISHED);
    return KD_SOUND_ERR_CANT_INITIALIZE;
  }
  if (!_KdSoundCreatePorts()) {
    _KdSoundDestroyPorts();
    DestroyQueueAndBank();
    _KdSoundSetSystemFlag(KD_SOUND_SYSTEM_FINISHED);
    return KD_SOUND_ERR_CANT_CREATE_PORT;
  }
  KdSoundSetFxWorkBlock(KD_SOUND_EFFECT_TYPE_OFF, 0, 0, 0, 0);
  PrintFramed(" >>> KSL Reset ... <<< \n");
  return KD_SOUND_SUCCESS;
}

int KdSoundUnloadDriver() {
  _KdSoundSetRpcArgument(0, nullptr);
  s32 id = KdSoundCallRpcCommand(KD_SOUND_RPC_MODULE_ID);
  if (id == -1) return 0;
  std::printf("\nID = %d\n", id);
  int result = 0;
  sceSifStopModule(id, 0, nullptr, &result);
  sceSifUnloadModule(id);
  return 1;
}

KD_SOUND_ERROR KdSetMediaTypeSPDIF(u32 type) {
  SetAttr(SD_C_SPDIF_MODE, 0, type == 1 ? 0x800 : 0);
  return KD_SOUND_SUCCESS;
}

KD_SOUND_ERROR KdSetMasterVolume(s16 volume) {
  int v = volume < 0 ? 0 : volume > 0x3FFF ? 0x3FFF : volume;
  SetParam(SD_P_MVOLL, 0, 0x3FFF);
  SetParam(SD_P_MVOLR, 0, 0x3FFF);
  SetParam(SD_P_MVOLL, 1, v);
  SetParam(SD_P_MVOLR, 1, v);
  return KD_SOUND_SUCCESS;
}

s16 KdGetMasterVolume(u32 type) {
  const KdSoundStatusBlock& b = SdSystem.ReceiveBlock;
  switch (type) {
    case 4: return b.MasterVolume_R[0];
    case 2:
    case 6: return b.MasterVolume_R[1];
    case 3: return b.MasterVolume_L[0];
    default: return b.MasterVolume_L[1];
  }
}

KD_SOUND_ERROR KdSoundSetOutputMode(u32 mode) {
  if (mode > 1) {
    std::printf("KSL error : illegal output mode.");
    return KD_SOUND_ERR_PARAM_ILLEGAL;
  }
  u8 param = static_cast<u8>(mode);
  return _KdSoundQueueCommand(KD_SOUND_CMD_OUTPUT_MODE, 0, &param, 1);
}
