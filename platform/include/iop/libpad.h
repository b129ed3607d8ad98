// Controller library (libpad) of the console stand-in: ports opened with a DMA buffer, controller
// detection, main-mode and pressure-mode requests that complete a few fields later, the 32-byte
// controller data and the actuators. Controllers come from the installed host InputSource; the
// pad driver advances one step per v-blank through iop::PadVSync().
#pragma once
#include "ee/types.h"
#include "iop/input_source.h"

// Port states (scePadGetState).
enum : int {
  scePadStateDiscon = 0,
  scePadStateFindPad = 1,
  scePadStateFindCTP1 = 2,  // a digital controller's steady state
  scePadStateExecCmd = 5,
  scePadStateStable = 6,
  scePadStateError = 7,
};

// Request states (scePadGetReqState).
enum : int { scePadReqStateComplete = 0, scePadReqStateFaild = 1, scePadReqStateBusy = 2 };

// scePadInfoMode terms.
enum : int { InfoModeCurID = 1, InfoModeCurExID = 2, InfoModeCurExOffs = 3, InfoModeIdTable = 4 };
// scePadInfoAct terms.
enum : int { InfoActFunc = 1, InfoActSub = 2, InfoActSize = 3, InfoActCurr = 4 };

// Controller ids.
enum : int { kPadIdDigital = 4, kPadIdAnalog = 7 };
inline constexpr int kPadExIdDualShock2 = 0x0100;

inline constexpr u32 kPadDmaBufferSize = 256;
inline constexpr u32 kPadDmaBufferAlign = 64;
inline constexpr u32 kPadDataSize = 32;

int scePadInit(int mode);
int scePadEnd();
// `addr` is a 256-byte, 64-byte aligned buffer the driver writes the controller data into.
int scePadPortOpen(int port, int slot, void* addr);
int scePadPortClose(int port, int slot);
int scePadGetState(int port, int slot);
int scePadInfoMode(int port, int slot, int term, int offs);
// offs 0 digital, 1 analog; lock 3 locks the mode button, 2 unlocks it, other values keep it.
int scePadSetMainMode(int port, int slot, int offs, int lock);
int scePadGetReqState(int port, int slot);
int scePadInfoPressMode(int port, int slot);
int scePadEnterPressMode(int port, int slot);
// Copies the 32 data bytes into `rdata`; 0 when there is no data.
int scePadRead(int port, int slot, u8* rdata);
int scePadInfoAct(int port, int slot, int actno, int term);
int scePadSetActAlign(int port, int slot, const u8* data);
int scePadSetActDirect(int port, int slot, const u8* data);

namespace iop {

// One v-blank of the pad driver: samples the input source, finishes due requests, applies the
// analog-mode button and refreshes the data in each open port's DMA buffer.
void PadVSync();
u64 PadField();

// Observable controller state.
struct PadActuatorState {
  bool small_on;
  u8 large;
};
PadActuatorState PadActuators(int port);
bool PadIsAnalog(int port);
bool PadIsLocked(int port);
bool PadInPressMode(int port);

// Faults for tests: the next `count` calls of the kind fail.
enum class PadFault { kInit, kPortOpen, kRead };
void PadInjectFault(PadFault fault, int count);

// Back to power-on: library ended, ports closed, controllers re-sampled from field 0.
void PadReset();

}  // namespace iop
