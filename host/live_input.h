// Live controllers of the window mode: the keyboard and the host's game controllers as the
// controllers in the console's ports. A snapshot of what the hands hold turns into a controller
// sample by a pure mapping; the source hands the samples to the controller stand-in and keeps
// the motor outputs it reports, which become rumble strengths.
#pragma once
#include "ee/types.h"
#include "iop/input_source.h"
#include "iop/libpad.h"

namespace host {

// Keys of the default keyboard layout (README): arrows the d-pad, K J I L cross, square,
// triangle, circle; Q E L1 R1; Z C L2 R2; X V L3 R3; Enter start, Backspace select; W A S D the
// left stick.
enum HostKey : u32 {
  kKeyUp = 1u << 0, kKeyDown = 1u << 1, kKeyLeft = 1u << 2, kKeyRight = 1u << 3,
  kKeyCross = 1u << 4, kKeySquare = 1u << 5, kKeyTriangle = 1u << 6, kKeyCircle = 1u << 7,
  kKeyL1 = 1u << 8, kKeyR1 = 1u << 9, kKeyL2 = 1u << 10, kKeyR2 = 1u << 11,
  kKeyL3 = 1u << 12, kKeyR3 = 1u << 13, kKeyStart = 1u << 14, kKeySelect = 1u << 15,
  kKeyStickUp = 1u << 16, kKeyStickDown = 1u << 17, kKeyStickLeft = 1u << 18, kKeyStickRight = 1u << 19,
};

// Buttons of a game controller in the host's standard mapping (bit n = button n of SDL's
// game-controller button order).
enum PadHostButton : int {
  kHostA, kHostB, kHostX, kHostY, kHostBack, kHostGuide, kHostStart, kHostLeftStick, kHostRightStick,
  kHostLeftShoulder, kHostRightShoulder, kHostDpadUp, kHostDpadDown, kHostDpadLeft, kHostDpadRight,
  kHostButtonCount
};
// Axes in the same order: sticks -32768..32767 (y grows downward), triggers 0..32767.
enum PadHostAxis : int { kAxisLeftX, kAxisLeftY, kAxisRightX, kAxisRightY, kAxisTriggerLeft, kAxisTriggerRight, kAxisCount };

// What one port's hands hold.
struct InputSnapshot {
  bool keyboard = false;    // the keyboard feeds this port
  u32 keys = 0;             // HostKey bits
  bool controller = false;  // a game controller is attached to this port
  u32 buttons = 0;          // 1 << PadHostButton
  s16 axes[kAxisCount] = {};
};

// The controller sample of a snapshot: a DualShock 2 when the keyboard or a controller feeds
// the port, nothing plugged otherwise. Pressed buttons read pressure 255; L2 and R2 are held
// past half-way and read their trigger's pressure; sticks are 0-255 bytes centred at 128; the
// keyboard's stick keys deflect the left stick fully and win over the controller's stick.
iop::PadSample MapPadSample(const InputSnapshot& in);

// A stick axis as the console's byte: -32768 -> 0, 0 -> 128, 32767 -> 255.
u8 StickByte(s16 axis);

// Rumble of the host controller for a port's motor outputs: the small motor fully on the
// high-frequency motor, the large motor's level x 257 on the low-frequency one.
struct Rumble {
  u16 low;
  u16 high;
};
Rumble MapRumble(const iop::PadActuatorState& motors);

// The live source: one snapshot per port, kept by the window's event handling.
class LiveInputSource : public iop::InputSource {
 public:
  LiveInputSource();
  void Sample(int port, u64 field, iop::PadSample* out) override;
  void Actuate(int port, bool small_on, u8 large) override;
  InputSnapshot& Snapshot(int port) { return snap_[port < 0 || port >= iop::kPadPorts ? 0 : port]; }
  // Last motor outputs libpad reported for the port.
  iop::PadActuatorState Motors(int port) const;

 private:
  InputSnapshot snap_[iop::kPadPorts];
  iop::PadActuatorState motors_[iop::kPadPorts] = {};
};

}  // namespace host
