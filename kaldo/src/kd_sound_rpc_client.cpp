// Sound RPC client: the binding to the driver's server, blocking RPC calls with the 64-byte
// argument block, and SIF DMA of commands and bank chunks into the driver's IOP buffers.
#include <cstdio>
#include <cstring>

#include "ee/kernel.h"
#include "kaldo/kd_sound.h"

namespace {
constexpr int kBindWaitLoops = 10000;
constexpr int kRpcBytes = 64;
}  // namespace

KD_SOUND_ERROR KdSoundMakeRpcClient() {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  for (;;) {
    if (sceSifBindRpc(&w->RpcInfo, KD_SOUND_DRIVER_SERVER_ID, 0) < 0) {
      std::printf("KSL error: sceSifBindRpc is failed.\n");
      return KD_SOUND_ERR_SIF_RPC_ERROR;
    }
    if (w->RpcInfo.serve) return KD_SOUND_SUCCESS;
    for (int i = 0; i < kBindWaitLoops; ++i) __asm__ volatile("");  // idle wait before asking again
  }
}

s32 KdSoundCallRpcCommand(u16 code) {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  if (sceSifCallRpc(&w->RpcInfo, code, 0, w->Internal_CmdBuf, kRpcBytes, w->Internal_CmdBuf, kRpcBytes, nullptr,
                    nullptr) < 0) {
    // The argument block still holds what was sent; never read it as the driver's answer.
    std::printf("KSL error: sceSifCallRpc is failed.\n");
    return -1;
  }
  return w->Internal_CmdBuf[0];
}

void _KdSoundSetRpcArgument(int argc, int* argv) {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  std::memset(w->Internal_CmdBuf, 0, sizeof w->Internal_CmdBuf);
  if (argc <= 0 || !argv) return;
  if (argc > 64) argc = 64;
  std::memcpy(w->Internal_CmdBuf, argv, static_cast<u32>(argc) * sizeof(s32));
}

KD_SOUND_ERROR KdSoundDmaDataSendToIOP(void* iopAdr, void* eeAdr, int size) {
  KdSoundWorkBuffer_EE* w = _KdSoundGetSystemWork();
  w->Dma_Buffer.data = ee::Addr(eeAdr);
  w->Dma_Buffer.addr = ee::Addr(iopAdr);
  w->Dma_Buffer.size = static_cast<u32>(size);
  w->Dma_Buffer.mode = 0;
  FlushCache(WRITEBACK_DCACHE);
  u32 id = sceSifSetDma(&w->Dma_Buffer, 1);
  if (id == 0) {
    std::printf("KSL error: DMA queue buffer is full.\n");
    return KD_SOUND_ERR_SIF_DMA_ERROR;
  }
  while (sceSifDmaStat(id) >= 0) {
  }
  return KD_SOUND_SUCCESS;
}
