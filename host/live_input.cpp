// Live controllers: the pure mapping from what the hands hold to a controller sample, and the
// rumble strengths of the motor outputs.
#include "live_input.h"

namespace host {

namespace {

using namespace iop;

// A key or a controller button and the console button (with its pressure byte, -1: none).
struct ButtonRow {
  u32 key;      // HostKey bit, 0: none
  int button;   // PadHostButton, -1: none
  u32 pad;      // PadButton bit
  int pressure;
};
constexpr ButtonRow kButtonRows[] = {
    {kKeyUp, kHostDpadUp, kPadUp, kPressUp},
    {kKeyDown, kHostDpadDown, kPadDown, kPressDown},
    {kKeyLeft, kHostDpadLeft, kPadLeft, kPressLeft},
    {kKeyRight, kHostDpadRight, kPadRight, kPressRight},
    {kKeyCross, kHostA, kPadCross, kPressCross},
    {kKeyCircle, kHostB, kPadCircle, kPressCircle},
    {kKeySquare, kHostX, kPadSquare, kPressSquare},
    {kKeyTriangle, kHostY, kPadTriangle, kPressTriangle},
    {kKeyL1, kHostLeftShoulder, kPadL1, kPressL1},
    {kKeyR1, kHostRightShoulder, kPadR1, kPressR1},
    {kKeyL2, -1, kPadL2, kPressL2},
    {kKeyR2, -1, kPadR2, kPressR2},
    {kKeyL3, kHostLeftStick, kPadL3, -1},
    {kKeyR3, kHostRightStick, kPadR3, -1},
    {kKeyStart, kHostStart, kPadStart, -1},
    {kKeySelect, kHostBack, kPadSelect, -1},
};

// The triggers: held past half-way, pressure from the trigger's travel.
struct TriggerRow {
  int axis;
  u32 pad;
  int pressure;
};
constexpr TriggerRow kTriggerRows[] = {{kAxisTriggerLeft, kPadL2, kPressL2}, {kAxisTriggerRight, kPadR2, kPressR2}};
constexpr s32 kTriggerHalf = 16384;
constexpr s32 kAxisMax = 32767;

constexpr u8 kFullPressure = 255;
constexpr u8 kStickMin = 0, kStickMax = 255;

// One stick byte from two opposite keys; none or both held leaves it at rest.
u8 KeyAxis(u32 keys, u32 minus, u32 plus, u8 rest) {
  const bool m = (keys & minus) != 0, p = (keys & plus) != 0;
  if (m == p) return rest;
  return m ? kStickMin : kStickMax;
}

}  // namespace

u8 StickByte(s16 axis) { return static_cast<u8>((static_cast<s32>(axis) + 32768) >> 8); }

PadSample MapPadSample(const InputSnapshot& in) {
  PadSample s;
  if (!in.keyboard && !in.controller) return s;  // nothing plugged in
  s.type = PadType::kDualShock2;
  const u32 keys = in.keyboard ? in.keys : 0;
  const u32 buttons = in.controller ? in.buttons : 0;
  for (const ButtonRow& r : kButtonRows) {
    const bool held = (keys & r.key) != 0 || (r.button >= 0 && (buttons & (1u << r.button)) != 0);
    if (!held) continue;
    s.buttons |= r.pad;
    if (r.pressure >= 0) s.pressure[r.pressure] = kFullPressure;
  }
  if (in.controller) {
    for (const TriggerRow& t : kTriggerRows) {
      const s32 v = in.axes[t.axis];
      if (v < kTriggerHalf || (s.buttons & t.pad)) continue;
      s.buttons |= t.pad;
      s.pressure[t.pressure] = static_cast<u8>(v * 255 / kAxisMax);
    }
    s.lx = StickByte(in.axes[kAxisLeftX]);
    s.ly = StickByte(in.axes[kAxisLeftY]);
    s.rx = StickByte(in.axes[kAxisRightX]);
    s.ry = StickByte(in.axes[kAxisRightY]);
  }
  s.lx = KeyAxis(keys, kKeyStickLeft, kKeyStickRight, s.lx);
  s.ly = KeyAxis(keys, kKeyStickUp, kKeyStickDown, s.ly);
  return s;
}

Rumble MapRumble(const PadActuatorState& motors) {
  return {static_cast<u16>(motors.large * 257u), static_cast<u16>(motors.small_on ? 0xFFFF : 0)};
}

LiveInputSource::LiveInputSource() { snap_[0].keyboard = true; }

void LiveInputSource::Sample(int port, u64, PadSample* out) {
  *out = port >= 0 && port < kPadPorts ? MapPadSample(snap_[port]) : PadSample{};
}

void LiveInputSource::Actuate(int port, bool small_on, u8 large) {
  if (port >= 0 && port < kPadPorts) motors_[port] = {small_on, large};
}

PadActuatorState LiveInputSource::Motors(int port) const {
  return port >= 0 && port < kPadPorts ? motors_[port] : PadActuatorState{false, 0};
}

}  // namespace host
