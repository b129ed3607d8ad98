// Host input sources behind the controller stand-in: each source tells libpad, field by field,
// what is plugged into each port and what it is doing; libpad reports vibration back to it.
// A scripted source (frame-numbered states from a text file) is built in; a live window source
// implements the same interface.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ee/host_allocator.h"
#include "ee/types.h"

namespace iop {

inline constexpr int kPadPorts = 2;

// Kind of controller in a port.
enum class PadType : u8 { kNone = 0, kDigital, kDualShock, kDualShock2 };

// Buttons, 1 = held. Bits 0-15 are the order of the controller's button word (data byte 2 in
// the high half, byte 3 in the low half, before inversion); the analog-mode button never
// reaches the data and sits above them.
enum PadButton : u32 {
  kPadL2 = 1u << 0, kPadR2 = 1u << 1, kPadL1 = 1u << 2, kPadR1 = 1u << 3,
  kPadTriangle = 1u << 4, kPadCircle = 1u << 5, kPadCross = 1u << 6, kPadSquare = 1u << 7,
  kPadSelect = 1u << 8, kPadL3 = 1u << 9, kPadR3 = 1u << 10, kPadStart = 1u << 11,
  kPadUp = 1u << 12, kPadRight = 1u << 13, kPadDown = 1u << 14, kPadLeft = 1u << 15,
  kPadAnalog = 1u << 16,
};

// Pressure-sensitive buttons, in the order of data bytes 8-19.
enum PadPressure : int {
  kPressRight, kPressLeft, kPressUp, kPressDown, kPressTriangle, kPressCircle,
  kPressCross, kPressSquare, kPressL1, kPressR1, kPressL2, kPressR2, kPressCount
};

// One controller's state for one field.
struct PadSample {
  PadType type = PadType::kNone;  // kNone: nothing plugged in
  u32 buttons = 0;                // PadButton bits
  u8 lx = 128, ly = 128, rx = 128, ry = 128;  // 0-255, 128 at rest; y grows downward
  u8 pressure[kPressCount] = {};              // 0-255
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // State of `port` at field number `field` (fields count the pad driver's v-blank ticks).
  virtual void Sample(int port, u64 field, PadSample* out) = 0;
  // Motor output changed: small motor on/off, large motor level 0-255.
  virtual void Actuate(int /*port*/, bool /*small_on*/, u8 /*large*/) {}
};

// Installs the source libpad samples (not owned). Null restores the built-in default: a
// DualShock 2 at rest in port 0 and nothing in port 1.
void SetInputSource(InputSource* source);
InputSource* GetInputSource();

// The scripted source. Text format: one state per line, "<frame> [port=N] word...", '#' starts a
// comment, a UTF-8 byte-order mark at the very start is skipped. Words: button names (up down
// left right triangle circle cross square l1 r1 l2 r2 l3 r3 start select analog), <pressure
// button>=0..255, lx= ly= rx= ry= (0..255), unplug, type=digital|dualshock|dualshock2. Each line
// gives the whole state of its port from that frame on; the controller type stays until changed.
class ScriptInputSource : public InputSource {
 public:
  // Replaces the script. False with a message naming the line when the text is malformed (the
  // previous script is then kept).
  bool Parse(std::string_view text, std::string* error);
  void Sample(int port, u64 field, PadSample* out) override;
  size_t EventCount() const { return events_.size(); }

 private:
  struct Event {
    u64 frame;
    int port;
    PadSample sample;
  };
  // Sorted by (port, frame), one a frame; in host memory, since a long script's states would
  // take the game's arena.
  using Events = std::vector<Event, ee::HostAllocator<Event>>;
  Events events_;
};

}  // namespace iop
