// libpad stand-in. Models the console's controller driver: a port opened with a DMA buffer finds
// its controller one field after it is plugged in; DualShock controllers start in digital mode
// and switch main mode, lock and pressure mode through requests that stay busy for a few
// fields; the driver writes the 32 controller data bytes into the port's buffer every v-blank;
// actuator output is recorded and passed to the input source.
#include <cstring>

#include "iop/libpad.h"

namespace {

using iop::PadSample;
using iop::PadType;

enum class ReqKind : u8 { kNone, kMainMode, kPressMode, kActAlign };

// Fields a request keeps the controller busy.
struct RequestRow {
  ReqKind kind;
  u32 fields;
};
constexpr RequestRow kRequestRows[] = {
    {ReqKind::kMainMode, 3},
    {ReqKind::kPressMode, 2},
    {ReqKind::kActAlign, 2},
};

// Gives the count that StartRequest loads into req_left. It has to be at least 1, because
// ApplySample decrements that unsigned counter before testing it for zero, and a 0 would wrap
// round. A kind without a row gets 1.
u32 RequestFields(ReqKind kind) {
  for (const RequestRow& r : kRequestRows)
    if (r.kind == kind) return r.fields;
  return 1;
}

// Actuator description of the DualShock's two motors: small (on/off) and large (0-255).
struct ActuatorRow {
  int func, sub, size, curr;
};
constexpr ActuatorRow kActuators[2] = {{1, 0, 0, 10}, {1, 1, 1, 20}};

// One port's state. The opened flag and dma are set and cleared together, while type, mode, lock
// and alignment belong to the controller and so survive closing and reopening the port.
struct Port {
  bool opened = false;
  u8* dma = nullptr;
  PadSample in;
  PadType type = PadType::kNone;
  // Fields left until the controller counts as found; while it is above 0, Found rejects the port
  // and WriteData reports no controller.
  u32 find_left = 0;
  bool analog = false;
  bool locked = false;
  bool press = false;
  // Button level at the previous sample, so that holding the button toggles the mode once rather
  // than on every field.
  bool analog_button_held = false;
  // Outcome shown to the caller. It outlives req, which returns to kNone as soon as the request
  // ends or the controller goes.
  int req_state = scePadReqStateComplete;
  ReqKind req = ReqKind::kNone;
  u32 req_left = 0;
  // Arguments of the pending request; they take effect in FinishRequest, not when the request is
  // made.
  int req_offs = 0;
  int req_lock = 0;
  u8 req_align[6] = {};
  // For each output byte, the motor it drives: 0 is the small one, 1 the large one. SetActDirect
  // ignores other values, so 0xFF leaves a byte unconnected.
  u8 align[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  iop::PadActuatorState act = {false, 0};
};

// The built-in source: a DualShock 2 at rest in port 0.
class DefaultSource : public iop::InputSource {
 public:
  void Sample(int port, u64, PadSample* out) override {
    *out = PadSample{};
    if (port == 0) out->type = PadType::kDualShock2;
  }
};

struct Driver {
  bool started = false;
  bool inited = false;
  u64 field = 0;
  Port port[iop::kPadPorts];
  int fault[3] = {0, 0, 0};
};

DefaultSource g_default_source;
iop::InputSource* g_source = nullptr;
Driver g_pad;

iop::InputSource* Source() { return g_source ? g_source : &g_default_source; }

// Uses up one injected failure of this kind, if there is one; a count of 2 makes the next two
// checks fail and the third pass.
bool TakeFault(iop::PadFault f) {
  int& n = g_pad.fault[static_cast<int>(f)];
  if (n <= 0) return false;
  --n;
  return true;
}

bool AnalogCapable(PadType t) { return t == PadType::kDualShock || t == PadType::kDualShock2; }

// Passes a change on to the source and drops repeats, so a game that sends the same motor values
// every field causes one Actuate call.
void SetActuators(int p, iop::PadActuatorState s) {
  Port& port = g_pad.port[p];
  if (port.act.small_on == s.small_on && port.act.large == s.large) return;
  port.act = s;
  Source()->Actuate(p, s.small_on, s.large);
}

// Rebuilds the controller data in the port's DMA buffer.
void WriteData(int p) {
  Port& port = g_pad.port[p];
  if (!port.opened || !port.dma) return;
  u8 d[kPadDataSize] = {};
  if (port.type == PadType::kNone || port.find_left > 0) {
    // With no controller found, the first byte is 0xFF and the rest stay zero; otherwise the first
    // byte is 0.
    d[0] = 0xFF;
  } else {
    u32 held = port.in.buttons & 0xFFFF;
    if (port.type == PadType::kDigital) held &= ~(iop::kPadL3 | iop::kPadR3);
    // Buttons are active low, so a held one reads as 0. With none held the word is 0xFFFF; with
    // just bit 0x4000 held it is 0xBFFF, stored high byte first as 0xBF, 0xFF.
    u16 word = static_cast<u16>(~held);
    d[1] = port.analog ? (port.press ? 0x79 : 0x73) : 0x41;
    d[2] = static_cast<u8>(word >> 8);
    d[3] = static_cast<u8>(word);
    // Without analog mode the stick bytes read as sticks at rest.
    d[4] = port.analog ? port.in.rx : 128;
    d[5] = port.analog ? port.in.ry : 128;
    d[6] = port.analog ? port.in.lx : 128;
    d[7] = port.analog ? port.in.ly : 128;
    if (port.press) std::memcpy(d + 8, port.in.pressure, iop::kPressCount);
  }
  std::memcpy(port.dma, d, sizeof d);
}

// Returns the port to its empty state: mode, lock and alignment do not carry over to the next
// controller, and the motors are turned off.
void Disconnect(int p) {
  Port& port = g_pad.port[p];
  port.type = PadType::kNone;
  port.analog = port.locked = port.press = false;
  // Fails a request that was under way, so a caller polling for its end does not wait forever on
  // an unplugged controller.
  if (port.req_state == scePadReqStateBusy) port.req_state = scePadReqStateFaild;
  port.req = ReqKind::kNone;
  std::memset(port.align, 0xFF, sizeof port.align);
  SetActuators(p, {false, 0});
}

void FinishRequest(Port& port) {
  switch (port.req) {
    case ReqKind::kMainMode:
      port.analog = port.req_offs == 1;
      // A main mode change drops pressure mode even when analog stays on, so pressure mode has to
      // be requested again afterwards.
      port.press = false;
      // Lock value 3 locks the mode against the analog button and 2 unlocks it; any other value
      // leaves the lock as it was.
      if (port.req_lock == 3) port.locked = true;
      if (port.req_lock == 2) port.locked = false;
      break;
    case ReqKind::kPressMode:
      port.press = port.analog;
      break;
    case ReqKind::kActAlign:
      std::memcpy(port.align, port.req_align, sizeof port.align);
      break;
    case ReqKind::kNone:
      break;
  }
  port.req = ReqKind::kNone;
  port.req_state = scePadReqStateComplete;
}

// Advances one port by one field. A change of type resets the controller state and starts the
// search; an unchanged type counts down the search and any request. The new sample is stored last,
// just before the buffer is rebuilt from it.
void ApplySample(int p, const PadSample& s) {
  Port& port = g_pad.port[p];
  bool analog_button = (s.buttons & iop::kPadAnalog) != 0;
  if (s.type != port.type) {
    if (port.type != PadType::kNone) Disconnect(p);
    port.type = s.type;
    if (s.type != PadType::kNone) {
      port.find_left = 1;  // found on the next field
      port.req_state = scePadReqStateComplete;
    }
    // A button already down when the controller appears is taken as held, so it does not toggle
    // the mode on the next field.
    port.analog_button_held = analog_button;
  } else if (port.type != PadType::kNone) {
    if (port.find_left > 0) --port.find_left;
    // A main mode request starts with 3 left and finishes on the third field after it. Finishing
    // comes before the button check, so a lock that has just taken effect already blocks the
    // button on this field.
    if (port.req != ReqKind::kNone && --port.req_left == 0) FinishRequest(port);
    // The analog-mode button switches an unlocked DualShock between digital and analog.
    if (analog_button && !port.analog_button_held && !port.locked && AnalogCapable(port.type) &&
        port.req == ReqKind::kNone) {
      port.analog = !port.analog;
      port.press = false;
    }
    port.analog_button_held = analog_button;
  }
  port.in = s;
  WriteData(p);
}

void SampleAll() {
  for (int p = 0; p < iop::kPadPorts; ++p) {
    PadSample s;
    Source()->Sample(p, g_pad.field, &s);
    ApplySample(p, s);
  }
}

void EnsureStarted() {
  if (g_pad.started) return;
  // Set before sampling, so a source that calls back into the library from Sample does not start
  // it a second time.
  g_pad.started = true;
  SampleAll();
}

// The port when (port, slot) names an opened port, else null.
Port* Open(int port, int slot) {
  EnsureStarted();
  if (port < 0 || port >= iop::kPadPorts || slot != 0) return nullptr;
  Port& p = g_pad.port[port];
  return p.opened ? &p : nullptr;
}

// The port when it holds a controller that has been found.
Port* Found(int port, int slot) {
  Port* p = Open(port, slot);
  if (!p || p->type == PadType::kNone || p->find_left > 0) return nullptr;
  return p;
}

// Accepts one request at a time. Callers store their arguments after this succeeds, so a refused
// call cannot overwrite those of the request still pending.
int StartRequest(Port* p, ReqKind kind) {
  if (p->req != ReqKind::kNone) return 0;
  p->req = kind;
  p->req_left = RequestFields(kind);
  p->req_state = scePadReqStateBusy;
  return 1;
}

}  // namespace

int scePadInit(int /*mode*/) {
  EnsureStarted();
  if (TakeFault(iop::PadFault::kInit)) return 0;
  g_pad.inited = true;
  return 1;
}

int scePadEnd() {
  EnsureStarted();
  for (int p = 0; p < iop::kPadPorts; ++p) scePadPortClose(p, 0);
  g_pad.inited = false;
  return 1;
}

int scePadPortOpen(int port, int slot, void* addr) {
  EnsureStarted();
  if (TakeFault(iop::PadFault::kPortOpen)) return 0;
  if (!g_pad.inited || port < 0 || port >= iop::kPadPorts || slot != 0 || !addr) return 0;
  if (reinterpret_cast<std::uintptr_t>(addr) % kPadDmaBufferAlign != 0) return 0;
  Port& p = g_pad.port[port];
  if (p.opened) return 0;
  p.opened = true;
  p.dma = static_cast<u8*>(addr);
  // Fills the buffer at once, so a read before the next v-blank finds current data instead of
  // whatever the caller's memory held.
  WriteData(port);
  return 1;
}

// Forgets the buffer, so later fields no longer write to the caller's memory, and stops the
// motors. The controller keeps being sampled while the port is closed.
int scePadPortClose(int port, int slot) {
  Port* p = Open(port, slot);
  if (!p) return 0;
  p->opened = false;
  p->dma = nullptr;
  SetActuators(port, {false, 0});
  return 1;
}

// The order of the tests matters: a missing controller hides everything else, then the search,
// then a busy request. A digital pad settles in FindCTP1 and never reports Stable.
int scePadGetState(int port, int slot) {
  Port* p = Open(port, slot);
  if (!p || p->type == PadType::kNone) return scePadStateDiscon;
  if (p->find_left > 0) return scePadStateFindPad;
  if (p->req_state == scePadReqStateBusy) return scePadStateExecCmd;
  return p->type == PadType::kDigital ? scePadStateFindCTP1 : scePadStateStable;
}

int scePadInfoMode(int port, int slot, int term, int offs) {
  Port* p = Found(port, slot);
  if (!p) return 0;
  bool capable = AnalogCapable(p->type);
  switch (term) {
    case InfoModeCurID:
      return p->analog ? kPadIdAnalog : kPadIdDigital;
    case InfoModeCurExID:
      return p->type == PadType::kDualShock2 ? kPadExIdDualShock2 : 0;
    case InfoModeCurExOffs:
      return p->analog ? 1 : 0;
    case InfoModeIdTable:
      if (!capable) return 0;
      // An offset of -1 asks for the table's length; 0 and 1 are its entries, and other offsets
      // give -1.
      if (offs == -1) return 2;
      if (offs == 0) return kPadIdDigital;
      if (offs == 1) return kPadIdAnalog;
      return -1;
    default:
      return 0;
  }
}

// Returning 1 means the request was accepted, not that the mode has changed; callers poll
// scePadGetReqState until it leaves the busy state.
int scePadSetMainMode(int port, int slot, int offs, int lock) {
  Port* p = Found(port, slot);
  if (!p || !AnalogCapable(p->type) || (offs != 0 && offs != 1)) return 0;
  if (!StartRequest(p, ReqKind::kMainMode)) return 0;
  p->req_offs = offs;
  p->req_lock = lock;
  return 1;
}

// Uses Open, not Found, so the failure left by unplugging the controller can still be read once it
// is gone.
int scePadGetReqState(int port, int slot) {
  Port* p = Open(port, slot);
  if (!p) return scePadReqStateFaild;
  return p->req_state;
}

int scePadInfoPressMode(int port, int slot) {
  Port* p = Found(port, slot);
  return p && p->type == PadType::kDualShock2 && p->analog ? 1 : 0;
}

int scePadEnterPressMode(int port, int slot) {
  Port* p = Found(port, slot);
  if (!p || p->type != PadType::kDualShock2 || !p->analog) return 0;
  return StartRequest(p, ReqKind::kPressMode);
}

int scePadRead(int port, int slot, u8* rdata) {
  Port* p = Found(port, slot);
  if (!p || !rdata) return 0;
  if (TakeFault(iop::PadFault::kRead)) return 0;
  // Copies what the last WriteData left in the caller's own DMA buffer. The pointer is not null
  // here, because Found accepts opened ports and opening requires an address.
  std::memcpy(rdata, p->dma, kPadDataSize);
  return 1;
}

int scePadInfoAct(int port, int slot, int actno, int term) {
  Port* p = Found(port, slot);
  if (!p || !AnalogCapable(p->type)) return 0;
  if (actno == -1) return 2;
  if (actno < 0 || actno > 1) return -1;
  const ActuatorRow& a = kActuators[actno];
  switch (term) {
    case InfoActFunc: return a.func;
    case InfoActSub: return a.sub;
    case InfoActSize: return a.size;
    case InfoActCurr: return a.curr;
    default: return -1;
  }
}

// Reads six bytes from data and holds them aside; the old alignment stays in use until the request
// finishes two fields later.
int scePadSetActAlign(int port, int slot, const u8* data) {
  Port* p = Found(port, slot);
  if (!p || !data || !AnalogCapable(p->type)) return 0;
  if (!StartRequest(p, ReqKind::kActAlign)) return 0;
  std::memcpy(p->req_align, data, sizeof p->req_align);
  return 1;
}

// Takes effect at once, without a request. With alignment {0, 1, 0xFF...} and data {1, 200, ...}
// the small motor turns on and the large one gets 200. Before an alignment has finished nothing is
// mapped, so both motors are set to off.
int scePadSetActDirect(int port, int slot, const u8* data) {
  Port* p = Found(port, slot);
  if (!p || !data || !AnalogCapable(p->type)) return 0;
  iop::PadActuatorState s = {false, 0};
  for (int i = 0; i < 6; ++i) {
    if (p->align[i] == 0 && data[i] != 0) s.small_on = true;
    if (p->align[i] == 1) s.large = data[i];
  }
  SetActuators(port, s);
  return 1;
}

namespace iop {

// Null brings back the built-in source. The pointer is kept but not owned, so the source must
// outlive its use here.
void SetInputSource(InputSource* source) { g_source = source; }
InputSource* GetInputSource() { return Source(); }

void PadVSync() {
  EnsureStarted();
  // The field number goes up before sampling, so the source is asked about the new field; field 0
  // was sampled at start.
  ++g_pad.field;
  SampleAll();
}

u64 PadField() { return g_pad.field; }

PadActuatorState PadActuators(int port) {
  if (port < 0 || port >= kPadPorts) return {false, 0};
  return g_pad.port[port].act;
}
bool PadIsAnalog(int port) { return port >= 0 && port < kPadPorts && g_pad.port[port].analog; }
bool PadIsLocked(int port) { return port >= 0 && port < kPadPorts && g_pad.port[port].locked; }
bool PadInPressMode(int port) { return port >= 0 && port < kPadPorts && g_pad.port[port].press; }

// Replaces the remaining count instead of adding to it; 0 cancels the fault.
void PadInjectFault(PadFault fault, int count) { g_pad.fault[static_cast<int>(fault)] = count; }

// Closes the ports, drops pending faults and samples field 0 again. The input source is kept,
// since it lives outside Driver.
void PadReset() {
  g_pad = Driver{};
  EnsureStarted();
}

}  // namespace iop
