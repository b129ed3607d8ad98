// libsdr: remote calls from the EE into the IOP sound library (SPU2 core and voice registers),
// and the SPU2 state those calls leave behind, readable by the sound-driver stand-in and tests.
// Models the console's SPU2: two cores with their volume and mixing parameters and 2 MB of sound
// memory.
#pragma once
#include <vector>

#include "ee/types.h"

// Remote commands of sceSdRemote.
enum : int {
  rSdInit = 0x8000,
  rSdSetParam = 0x8010,
  rSdSetCoreAttr = 0x8070,
};

// Core parameter numbers (entry = number * 256 + 0x80 + core).
enum : u16 {
  SD_P_MMIX = 0x08,
  SD_P_MVOLL = 0x09,
  SD_P_MVOLR = 0x0A,
  SD_P_EVOLL = 0x0B,
  SD_P_EVOLR = 0x0C,
  SD_P_AVOLL = 0x0D,
  SD_P_AVOLR = 0x0E,
  SD_P_BVOLL = 0x0F,
  SD_P_BVOLR = 0x10,
};
// Core attributes (entry = attribute * 2 + core).
enum : u16 {
  SD_C_EFFECT_ENABLE = 1,
  SD_C_SPDIF_MODE = 5,
};

int sceSdRemoteInit();
// Returns 0 on success, -1 for a command or entry the IOP library does not know.
int sceSdRemote(int arg, int command, ...);

namespace iop {

inline constexpr u32 kSpuMemorySize = 0x200000;
inline constexpr int kSpuParams = 0x20;
inline constexpr int kSpuAttrs = 8;

struct SdRemoteCall {
  int command;
  u32 entry;
  u32 value;
};

// Host view of SPU2 memory; null when [addr, addr+size) leaves it.
u8* SpuMemory(u32 addr, u32 size);
u16 SpuCoreParam(int core, u16 param);
u16 SpuCoreAttr(int core, u16 attr);
bool SpuInitialised();
// Every sceSdRemote call in order (tests read it).
const std::vector<SdRemoteCall>& SdRemoteLog();
// Clears sound memory, registers and the log.
void SpuReset();

}  // namespace iop
