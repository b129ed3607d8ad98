// SPU2 stand-in: sound memory and the core registers set through libsdr remote calls.
// Models the console's SPU2 as far as the game reaches it: the two cores' volume, mixing and
// attribute registers (set by sceSdRemote) and the 2 MB of sound memory the driver fills.
#include <cstdarg>
#include <cstring>

#include "iop/libsdr.h"

namespace {

struct SpuState {
  u8* memory = nullptr;
  u16 params[2][iop::kSpuParams] = {};
  u16 attrs[2][iop::kSpuAttrs] = {};
  bool initialised = false;
  bool remote_ready = false;
  std::vector<iop::SdRemoteCall> log;
};

SpuState& State() {
  static SpuState* s = [] {
    auto* p = new SpuState;
    p->memory = new u8[iop::kSpuMemorySize]();
    return p;
  }();
  return *s;
}

// Initialisation leaves every volume at 0 and the effect off.
void ClearRegisters(SpuState& st) {
  std::memset(st.params, 0, sizeof st.params);
  std::memset(st.attrs, 0, sizeof st.attrs);
}

}  // namespace

int sceSdRemoteInit() {
  State().remote_ready = true;
  return 0;
}

int sceSdRemote(int /*arg*/, int command, ...) {
  SpuState& st = State();
  va_list ap;
  va_start(ap, command);
  iop::SdRemoteCall call{command, 0, 0};
  int result = 0;
  switch (command) {
    case rSdInit:
      call.entry = static_cast<u32>(va_arg(ap, int));
      ClearRegisters(st);
      st.initialised = true;
      break;
    case rSdSetParam: {
      call.entry = static_cast<u32>(va_arg(ap, int)) & 0xFFFF;
      call.value = static_cast<u32>(va_arg(ap, int)) & 0xFFFF;
      u32 number = call.entry >> 8, core = call.entry & 1;
      // Numbers below the mixer's are voice registers (voice number in bits 1-5): the game
      // sets none, and without a synthesiser they have nothing to drive.
      if (number >= iop::kSpuParams)
        result = -1;
      else if (number >= SD_P_MMIX)
        st.params[core][number] = static_cast<u16>(call.value);
      break;
    }
    case rSdSetCoreAttr: {
      call.entry = static_cast<u32>(va_arg(ap, int)) & 0xFFFF;
      call.value = static_cast<u32>(va_arg(ap, int)) & 0xFFFF;
      u32 attr = call.entry >> 1, core = call.entry & 1;
      if (attr >= iop::kSpuAttrs)
        result = -1;
      else
        st.attrs[core][attr] = static_cast<u16>(call.value);
      break;
    }
    default:
      result = -1;
      break;
  }
  va_end(ap);
  if (!st.remote_ready) result = -1;  // the remote channel was never opened
  st.log.push_back(call);
  return result;
}

namespace iop {

u8* SpuMemory(u32 addr, u32 size) {
  if (u64{addr} + size > kSpuMemorySize) return nullptr;
  return State().memory + addr;
}

u16 SpuCoreParam(int core, u16 param) {
  if (core < 0 || core > 1 || param >= kSpuParams) return 0;
  return State().params[core][param];
}

u16 SpuCoreAttr(int core, u16 attr) {
  if (core < 0 || core > 1 || attr >= kSpuAttrs) return 0;
  return State().attrs[core][attr];
}

bool SpuInitialised() { return State().initialised; }

const std::vector<SdRemoteCall>& SdRemoteLog() { return State().log; }

void SpuReset() {
  SpuState& st = State();
  std::memset(st.memory, 0, kSpuMemorySize);
  ClearRegisters(st);
  st.initialised = false;
  st.remote_ready = false;
  st.log.clear();
}

}  // namespace iop
