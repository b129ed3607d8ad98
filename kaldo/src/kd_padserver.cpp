// The pad server: starts libpad, opens both controller ports, runs each port's detection and
// mode machine and reads it once a frame, then updates the pad clients.
#include <cstring>
#include <new>

#include "iop/libpad.h"
#include "kaldo/kd_pad.h"

namespace {

// Two nested state machines do the work, one for the server and one in each port. A step that can
// go on at once continues in the same call, while one that waits for the hardware returns and is
// resumed next frame. A port collects a controller's abilities in staging fields and publishes
// them together when set-up is complete. Clients run after the ports in the same call, so they see
// this frame's data. KdPadServerInit must come before KdPadServerExecute and before clients are
// created.
constexpr s16 kPadRetry = 16;

_kdPadServer* _pad_server = nullptr;
// libpad keeps writing to these while a port is open, so they are static, one for each port, and
// outlive the server object.
alignas(kPadDmaBufferAlign) u8 _pad_dma_buf[KD_PAD_PORTS][kPadDmaBufferSize];

// Controller states that count as connected: found (digital) and stable.
bool Connected(int state) { return state == scePadStateFindCTP1 || state == scePadStateStable; }

// True when the port's controller is pulled out. A mode request in flight is then lost with
// it: the port is marked so that the wanted mode is applied again to whatever is plugged in next.
bool LostController(_kdPadPort& p) {
  if (scePadGetState(p._kd_port_id, p._kd_slot_id) != scePadStateDiscon) return false;
  p._kd_inner_flag |= _kdPadPort::FLAG_REAPPLY;
  return true;
}

// Digital buttons: data byte, bit, key.
struct ButtonBit {
  u8 byte;
  u8 bit;
  u64 key;
};
constexpr ButtonBit kButtonBits[] = {
    {2, 7, KD_PAD_LEFT},   {2, 6, KD_PAD_DOWN},   {2, 5, KD_PAD_RIGHT},    {2, 4, KD_PAD_UP},
    {2, 3, KD_PAD_START},  {2, 2, KD_PAD_R3},     {2, 1, KD_PAD_L3},       {2, 0, KD_PAD_SELECT},
    {3, 7, KD_PAD_SQUARE}, {3, 6, KD_PAD_CROSS},  {3, 5, KD_PAD_CIRCLE},   {3, 4, KD_PAD_TRIANGLE},
    {3, 3, KD_PAD_R1},     {3, 2, KD_PAD_L1},     {3, 1, KD_PAD_R2},       {3, 0, KD_PAD_L2},
};

// Analog channels: source byte and how it becomes a signed value.
enum class ChannelKind : u8 { kStickInverted, kStick, kPressure };
struct ChannelSource {
  u8 byte;
  ChannelKind kind;
};
// Indexed like the clients' channel settings. The four sticks must stay first: state 103 enables
// channels 0 to 3 and state 106 the rest.
constexpr ChannelSource kChannels[KD_PAD_ANALOG_CHANNELS] = {
    {7, ChannelKind::kStickInverted}, {6, ChannelKind::kStick},    {5, ChannelKind::kStickInverted},
    {4, ChannelKind::kStick},         {16, ChannelKind::kPressure}, {17, ChannelKind::kPressure},
    {18, ChannelKind::kPressure},     {19, ChannelKind::kPressure}, {10, ChannelKind::kPressure},
    {11, ChannelKind::kPressure},     {9, ChannelKind::kPressure},  {8, ChannelKind::kPressure},
    {14, ChannelKind::kPressure},     {13, ChannelKind::kPressure}, {15, ChannelKind::kPressure},
    {12, ChannelKind::kPressure},
};

// Keys every controller offers, and those an analog controller adds.
constexpr u64 kDigitalKeys = KD_PAD_UP | KD_PAD_DOWN | KD_PAD_LEFT | KD_PAD_RIGHT | KD_PAD_CROSS | KD_PAD_CIRCLE |
                             KD_PAD_SQUARE | KD_PAD_TRIANGLE | KD_PAD_L1 | KD_PAD_R1 | KD_PAD_START |
                             KD_PAD_SELECT | KD_PAD_L2 | KD_PAD_R2;
constexpr u64 kAnalogKeys = KD_PAD_LS_UP | KD_PAD_LS_DOWN | KD_PAD_LS_LEFT | KD_PAD_LS_RIGHT | KD_PAD_RS_UP |
                            KD_PAD_RS_DOWN | KD_PAD_RS_LEFT | KD_PAD_RS_RIGHT | KD_PAD_L3 | KD_PAD_R3;

}  // namespace

// ---- port ----

_kdPadPort::_kdPadPort() {
  // Also clears the port number, which the server's constructor fills in afterwards.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  _kd_inner_flag = FLAG_REAPPLY;
  _kd_pad_id = -1;
}

// Prefers the extended id when the controller reports a positive one, and otherwise uses the
// current id.
int _kdPadPort::_getPadId() const {
  int id = scePadInfoMode(_kd_port_id, _kd_slot_id, InfoModeCurID, 0);
  int ex = scePadInfoMode(_kd_port_id, _kd_slot_id, InfoModeCurExID, 0);
  return ex > 0 ? ex : id;
}

// Refused with 0 until the port is ready, so the client keeps its request and tries again. The
// wanted bits are also kept in _kd_inner_flag, which outlasts the controller and lets the mode be
// applied to the next one.
int _kdPadPort::_setPadModeRequest(u8 mode) {
  if (!(_kd_inner_flag & FLAG_READY)) return 0;
  _kd_padmode_req = mode;
  _kd_inner_flag = static_cast<u8>((_kd_inner_flag & ~(FLAG_WANT_ANALOG | FLAG_WANT_LOCK)) |
                                   (mode & (FLAG_WANT_ANALOG | FLAG_WANT_LOCK)));
  return 1;
}

// Stick bytes become signed values. An inverted axis maps 0 to 127 and 255 to -128, a plain one
// maps 0 to -128 and 255 to 127; pressure stays 0 to 255.
void _kdPadPort::_readData() {
  _kd_on = 0;
  for (const ButtonBit& b : kButtonBits)
    if (!(_kd_read_data[b.byte] & (1u << b.bit))) _kd_on |= b.key;  // active low
  for (int ch = 0; ch < KD_PAD_ANALOG_CHANNELS; ++ch) {
    s32 v = _kd_read_data[kChannels[ch].byte];
    switch (kChannels[ch].kind) {
      case ChannelKind::kStickInverted: v = 127 - v; break;
      case ChannelKind::kStick: v = v - 128; break;
      case ChannelKind::kPressure: break;
    }
    _kd_analog[ch] = static_cast<s16>(v);
  }
}

// Runs detection and set-up, then reads the controller. In the switch, continue enters the next
// state at once, return 1 ends the frame without reading, and break goes on to the read below. A
// result of 0 means an unknown state or a read that delivered nothing.
int _kdPadPort::_process() {
  for (;;) {
    switch (_kd_mode) {
      case 0:
        // Detection starts over here. The wanted-mode and reapply bits are left alone, since state
        // 100 needs them.
        _kd_inner_flag &= static_cast<u8>(~FLAG_READY);
        _kd_on = 0;
        _kd_support_key = _kd_support_key_2 = 0;
        std::memset(_kd_support_akey, 0, sizeof _kd_support_akey);
        std::memset(_kd_support_akey_2, 0, sizeof _kd_support_akey_2);
        _kd_padmode_req = 0;
        _kd_mode = 100;
        continue;
      case 100: {
        _kd_mode = 100;
        if (LostController(*this) || !Connected(scePadGetState(_kd_port_id, _kd_slot_id))) return 1;
        int id = _getPadId();
        // The controller has no id yet, so ask again next frame.
        if (id == 0) return 1;
        _kd_pad_id = id;
        // The flag is used up here, so the mode is sent once per controller. Without that, the
        // restart after state 1002 would request it again and never settle.
        if (_kd_inner_flag & FLAG_REAPPLY) {
          _kd_padmode_req = _kd_inner_flag & (FLAG_WANT_ANALOG | FLAG_WANT_LOCK);
          _kd_inner_flag &= static_cast<u8>(~FLAG_REAPPLY);
        }
        _kd_support_key_2 = kDigitalKeys;
        _kd_mode = 101;
        continue;
      }
      case 101:
        // Any other current id skips the stick and pressure set-up and is published with the
        // digital keys only.
        if (scePadInfoMode(_kd_port_id, _kd_slot_id, InfoModeCurID, 0) != kPadIdAnalog) {
          _kd_mode = 1000;
          continue;
        }
        _kd_retry = kPadRetry;
        _kd_mode = 102;
        continue;
      case 102:
        if (scePadSetMainMode(_kd_port_id, _kd_slot_id, 1, 0) == 1) {
          _kd_mode = 103;
          continue;
        }
        // One attempt is made each frame. Starting from 16, the counter drops below zero on the
        // 17th refusal, and detection begins again.
        if (--_kd_retry < 0) _kd_mode = 0;
        return 1;
      case 103: {
        if (LostController(*this)) {
          _kd_mode = 0;
          return 1;
        }
        // The mode change runs in the background: busy means look again next frame, failure
        // restarts detection, and any other state counts as done.
        int req = scePadGetReqState(_kd_port_id, _kd_slot_id);
        if (req == scePadReqStateBusy) return 1;
        if (req == scePadReqStateFaild) {
          _kd_mode = 0;
          return 1;
        }
        for (int ch = 0; ch < 4; ++ch) _kd_support_akey_2[ch] = 1;
        _kd_support_key_2 |= kAnalogKeys;
        _kd_mode = 104;
        continue;
      }
      case 104:
        // A controller without pressure-sensitive buttons is finished here, with its sticks
        // enabled.
        if (scePadInfoPressMode(_kd_port_id, _kd_slot_id) != 1) {
          _kd_mode = 1000;
          continue;
        }
        _kd_retry = kPadRetry;
        _kd_mode = 105;
        continue;
      case 105:
        if (scePadEnterPressMode(_kd_port_id, _kd_slot_id) == 1) {
          _kd_mode = 106;
          continue;
        }
        if (--_kd_retry < 0) _kd_mode = 0;
        return 1;
      case 106: {
        if (LostController(*this)) {
          _kd_mode = 0;
          return 1;
        }
        int req = scePadGetReqState(_kd_port_id, _kd_slot_id);
        if (req == scePadReqStateBusy) return 1;
        if (req == scePadReqStateFaild) {
          _kd_mode = 0;
          return 1;
        }
        for (int ch = 4; ch < KD_PAD_ANALOG_CHANNELS; ++ch) _kd_support_akey_2[ch] = 1;
        _kd_mode = 1000;
        continue;
      }
      case 1000:
        // The staged abilities become visible to clients only now. FLAG_READY allows reads and
        // mode requests, and FLAG_FRESH tells the client to suppress edges.
        _kd_inner_flag |= FLAG_READY | FLAG_FRESH;
        _kd_support_key = _kd_support_key_2;
        std::memcpy(_kd_support_akey, _kd_support_akey_2, sizeof _kd_support_akey);
        _kd_mode = 1001;
        continue;
      case 1001:
        // Comparing the id also catches a controller exchanged for another type between two
        // frames.
        if (!Connected(scePadGetState(_kd_port_id, _kd_slot_id)) || _getPadId() != _kd_pad_id) {
          // A new controller is detected from scratch and gets the wanted mode again.
          _kd_inner_flag |= FLAG_REAPPLY;
          _kd_mode = 0;
          continue;
        }
        if (_kd_padmode_req != 0) {
          // Dropping the flag skips the read below, so _kd_on keeps its last value for this frame.
          // The mode is sent on the next call.
          _kd_inner_flag &= static_cast<u8>(~FLAG_READY);
          _kd_retry = kPadRetry;
          _kd_mode = 1002;
        }
        break;
      case 1002:
        // Bit 0 selects analog or digital and bit 1 locks or unlocks the choice: a request with
        // both set passes 1 and 3, one with neither passes 0 and 2. Detection then restarts, so
        // the id that belongs to the new mode is stored and not taken for a different controller.
        scePadSetMainMode(_kd_port_id, _kd_slot_id, (_kd_padmode_req & 1) ? 1 : 0, (_kd_padmode_req & 2) ? 3 : 2);
        _kd_mode = 0;
        continue;
      default:
        // The state stays at -1, so every later call fails as well.
        _kd_mode = -1;
        return 0;
    }
    break;
  }
  if (_kd_inner_flag & FLAG_READY) {
    if (scePadRead(_kd_port_id, _kd_slot_id, _kd_read_data) == 0) return 0;
    _readData();
  }
  return 1;
}

// ---- server ----

_kdPadServer::_kdPadServer() : _kd_num_port(KD_PAD_PORTS), _kd_inner_flag(0), _kd_mode(0), _kd_retry(0),
                               _kd_pad_client(nullptr) {
  _kd_tag_name = KdTag("PADS");
  for (int i = 0; i < KD_PAD_PORTS; ++i) _kd_port[i]._kd_port_id = static_cast<u8>(i);
}

_kdPadServer::~_kdPadServer() {
  // Ports are closed before the library is ended, and only those that were opened.
  for (int i = 0; i < _kd_num_port; ++i) {
    _kdPadPort& p = _kd_port[i];
    if (p._kd_inner_flag & _kdPadPort::FLAG_OPENED) {
      scePadPortClose(p._kd_port_id, 0);
      p._kd_inner_flag &= static_cast<u8>(~_kdPadPort::FLAG_OPENED);
    }
  }
  if (_kd_inner_flag & FLAG_LIBRARY) {
    _kd_inner_flag &= ~FLAG_LIBRARY;
    scePadEnd();
  }
  // Clients left behind must not reach the freed ports: detach them and mark them failed.
  for (KdPad* c = _kd_pad_client; c;) {
    KdPad* next = c->_kd_next;
    c->_kd_server = nullptr;
    c->_kd_next = c->_kd_prev = nullptr;
    c->SetError();
    c = next;
  }
  _kd_pad_client = nullptr;
}

// Start-up and the frame loop share this function. If nothing fails, the first call initialises
// libpad, opens the ports and already processes them; otherwise it returns 1 and tries again next
// frame until the retries run out.
int _kdPadServer::_server() {
  for (;;) {
    switch (_kd_mode) {
      case 0:
      case 100:
        _kd_mode = 100;
        _kd_retry = kPadRetry;
        _kd_mode = 101;
        continue;
      case 101:
        if (scePadInit(0) == 1) {
          _kd_inner_flag |= FLAG_LIBRARY;
          _kd_retry = kPadRetry;
          _kd_mode = 102;
          continue;
        }
        if (--_kd_retry < 0) {
          KdErrorPrint("sce pad library init error.");
          // Giving up is final for this server: each later call ends in the default case and
          // returns 0.
          _kd_mode = -1;
          return 0;
        }
        return 1;
      case 102: {
        bool all_open = true;
        for (int i = 0; i < _kd_num_port; ++i) {
          _kdPadPort& p = _kd_port[i];
          // A port opened in an earlier frame is skipped, so only those still closed are tried
          // again.
          if (p._kd_inner_flag & _kdPadPort::FLAG_OPENED) continue;
          if (scePadPortOpen(p._kd_port_id, p._kd_slot_id, _pad_dma_buf[i]) == 1) {
            p._kd_inner_flag |= _kdPadPort::FLAG_OPENED;
            // A success restores the full number of retries for the ports that remain.
            _kd_retry = kPadRetry;
          } else {
            all_open = false;
            if (--_kd_retry < 0) {
              KdErrorPrint("pad open error.");
              _kd_mode = -1;
              return 0;
            }
          }
        }
        if (!all_open) return 1;
        _kd_mode = 103;
        continue;
      }
      case 103:
      case 1000: {
        _kd_mode = 1000;
        // A failure is only noted, so one bad port or client does not keep the others from being
        // updated.
        bool ports_ok = true;
        for (int i = 0; i < _kd_num_port; ++i)
          if (!_kd_port[i]._process()) ports_ok = false;
        bool clients_ok = true;
        for (KdPad* c = _kd_pad_client; c; c = c->_kd_next)
          if (!c->_process()) clients_ok = false;
        if (!ports_ok) KdErrorPrint("pad port processing error.");
        if (!clients_ok) KdErrorPrint("pad client processing error.");
        return ports_ok && clients_ok ? 1 : 0;
      }
      default:
        _kd_mode = -1;
        return 0;
    }
  }
}

// ---- library entry points ----

int _kdPadServerInitLibrary() {
  // Clears the pointer without deleting anything, so it belongs before KdPadServerInit.
  _pad_server = nullptr;
  return 1;
}

int _kdPadServerFinishLibrary() { return 1; }

_kdPadServer* _kdPadServerGetCurrent() { return _pad_server; }

// Only allocates the server; libpad is not touched until the first KdPadServerExecute. If
// allocation fails the pointer stays null, so the call can be repeated.
int KdPadServerInit() {
  if (_pad_server) {
    KdErrorPrint("pad server already exists.");
    return 0;
  }
  _pad_server = new (std::nothrow) _kdPadServer;
  return _pad_server ? 1 : 0;
}

int KdPadServerFinish() {
  if (!_pad_server) {
    KdErrorPrint("pad server does not exist.");
    return 0;
  }
  // The destructor closes the ports, ends libpad and detaches the remaining clients, which then
  // report an error and stay unusable even if a new server is created.
  delete _pad_server;
  _pad_server = nullptr;
  return 1;
}

// Meant to be called once a frame, because retries and key-repeat times are counted in calls. It
// returns 1 during start-up too; KdPad::GetActive tells whether a controller is ready.
int KdPadServerExecute() {
  if (!_pad_server) {
    KdErrorPrint("pad server does not exist.");
    return 0;
  }
  return _pad_server->_server();
}
