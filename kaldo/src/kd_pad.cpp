// Pad clients: key masks with press, release and auto-repeat edges, analog channels with dead
// zone and hysteresis, analog direction keys and virtual keys, updated after the ports each frame.
#include <cmath>
#include <cstdlib>

#include "kaldo/kd_pad.h"

// Turns the state of a controller port into per-client key sets and edges. A KdPad hooks itself
// into the current server's client list, so the server must exist first, and the server then calls
// its _process each frame. There, port buttons, keys derived from the analog channels and virtual
// keys are merged into one set, which is compared with the previous set to give press, release and
// repeat.
const KdPadAnalogConfig _an_cfg_init[KD_PAD_ANALOG_CHANNELS] = {
    {0, 16, 2, 64, KD_PAD_LS_UP, KD_PAD_LS_DOWN},
    {0, 16, 2, 64, KD_PAD_LS_RIGHT, KD_PAD_LS_LEFT},
    {0, 16, 2, 64, KD_PAD_RS_UP, KD_PAD_RS_DOWN},
    {0, 16, 2, 64, KD_PAD_RS_RIGHT, KD_PAD_RS_LEFT},
    {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0},
    {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0},
    {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0}, {0, 0, 2, 128, 0, 0},
};

// Holding any one key of checkkey sets setkey. The zero entry ends the loop in KdPad::_process and
// must stay last.
const KdPadVirtualKeyConfig _vk_cfg_init[] = {
    {KD_PAD_CIRCLE | KD_PAD_SQUARE, KD_PAD_VK0},
    {KD_PAD_CROSS | KD_PAD_TRIANGLE, KD_PAD_VK1},
    {KD_PAD_L1 | KD_PAD_L2 | KD_PAD_L3, KD_PAD_VK2},
    {KD_PAD_R1 | KD_PAD_R2 | KD_PAD_R3, KD_PAD_VK3},
    {KD_PAD_UP | KD_PAD_LS_UP | KD_PAD_RS_UP, KD_PAD_VK4},
    {KD_PAD_DOWN | KD_PAD_LS_DOWN | KD_PAD_RS_DOWN, KD_PAD_VK5},
    {KD_PAD_LEFT | KD_PAD_LS_LEFT | KD_PAD_RS_LEFT, KD_PAD_VK6},
    {KD_PAD_RIGHT | KD_PAD_LS_RIGHT | KD_PAD_RS_RIGHT, KD_PAD_VK7},
    {0, 0},
};

// Filters one channel and returns the direction key it stands for, or 0. The key follows
// _modify_data, which moves only when the reading differs from it by more than quantify. With a
// threshold of 64 and a quantify of 2, a held 64 stays at 64 when the reading drops to 62, keeping
// the key on; 61 is taken over and releases it.
u64 _kdPadAnalogStatus::_threshold() {
  s32 d = _data - _cfg.center;
  if (-_cfg.minimum <= d && d <= _cfg.minimum) _data = _modify_data = _cfg.center;
  if (std::abs(static_cast<s32>(_data) - _modify_data) > _cfg.quantify) _modify_data = _data;
  s32 e = _modify_data - _cfg.center;
  if (e > 0 && e >= _cfg.threshold) return _cfg.key_forward;
  if (e <= 0 && e <= -_cfg.threshold) return _cfg.key_backward;
  return 0;
}

KdPad::KdPad(int port)
    : _kd_server(nullptr), _kd_next(nullptr), _kd_prev(nullptr), _kd_port_id(port), _kd_press_count(0.0f),
      _kd_cycle_count(-1.0f), _kd_frame_count(1.0f), _kd_repeat_wait(26.0f), _kd_repeat_cycle(4.0f),
      _kd_afterscan(1), _kd_mode_req(0), _kd_on(0), _kd_press(0), _kd_release(0), _kd_repeat(0), _kd_keep_on(0),
      _kd_vk_cfg(_vk_cfg_init) {
  _kd_tag_name = KdTag("PADC");
  for (int ch = 0; ch < KD_PAD_ANALOG_CHANNELS; ++ch) _kd_an_stat[ch] = {_an_cfg_init[ch], 0, 0};
  if (port != 0 && port != 1) {
    KdErrorPrint("Illegal port number.");
    SetError();
    return;
  }
  _kdPadServer* server = _kdPadServerGetCurrent();
  if (!server) {
    KdErrorPrint("Pad server does not exist.");
    SetError();
    return;
  }
  // Linking starts only after both checks, so a client that failed them keeps a null _kd_server
  // and its destructor leaves the list alone.
  _kd_server = server;
  _kd_next = server->_kd_pad_client;
  if (_kd_next) _kd_next->_kd_prev = this;
  server->_kd_pad_client = this;
  _process();
}

KdPad::~KdPad() {
  // The server's destructor nulls this pointer in its clients, so a client may be destroyed after
  // the server.
  if (_kd_server) {
    if (_kd_prev) _kd_prev->_kd_next = _kd_next;
    else if (_kd_server->_kd_pad_client == this) _kd_server->_kd_pad_client = _kd_next;
    if (_kd_next) _kd_next->_kd_prev = _kd_prev;
    _kd_server = nullptr;
  }
}

// Only stores the request; _process hands it over once the port is ready, so a result of 1 does
// not mean the controller has switched.
int KdPad::SetMode(u32 mode) {
  _kd_mode_req = mode | _kdPadPort::MODE_REQ_MARK;
  return 1;
}

int KdPad::GetActive() const {
  if (CheckError() || !_kd_server) return 0;
  return (_kd_server->_kd_port[_kd_port_id]._kd_inner_flag & _kdPadPort::FLAG_READY) != 0;
}

int KdPad::_process() {
  if (CheckError() || !_kd_server) return 0;
  _kdPadPort& port = _kd_server->_kd_port[_kd_port_id];
  if (_kd_mode_req && port._setPadModeRequest(static_cast<u8>(_kd_mode_req))) _kd_mode_req = 0;

  // Saved before the new state is read. It still includes last frame's analog and virtual keys, so
  // those get edges too.
  _kd_keep_on = _kd_on;
  _kd_on = port._kd_on;

  u64 analog_keys = 0;
  for (int ch = 0; ch < KD_PAD_ANALOG_CHANNELS; ++ch) {
    _kdPadAnalogStatus& st = _kd_an_stat[ch];
    if (port._kd_support_akey[ch]) {
      st._data = port._kd_analog[ch];
      analog_keys |= st._threshold();
    } else {
      // Holds an unsupported channel at its centre, so no old reading survives a change of
      // controller.
      st._data = st._modify_data = st._cfg.center;
    }
  }

  u64 virtual_keys = 0;
  for (const KdPadVirtualKeyConfig* vk = _kd_vk_cfg; vk && vk->checkkey; ++vk)
    if (vk->checkkey & (_kd_on | analog_keys)) virtual_keys |= vk->setkey;
  _kd_on |= analog_keys | virtual_keys;

  if (port._kd_inner_flag & _kdPadPort::FLAG_FRESH) {
    // No edges on the first frame of a connection, even with keys held.
    port._kd_inner_flag &= static_cast<u8>(~_kdPadPort::FLAG_FRESH);
    _kd_press = _kd_release = 0;
    _kd_keep_on = _kd_on;
  } else {
    _kd_press = _kd_on & ~_kd_keep_on;
    _kd_release = _kd_keep_on & ~_kd_on;
  }

  _kd_repeat = 0;
  if (_kd_press) {
    _kd_repeat = _kd_press;
    // With _kd_afterscan non-zero, pressing another key while one is held does not restart the
    // repeat delay.
    if (_kd_afterscan == 0) {
      _kd_press_count = 0.0f;
      _kd_cycle_count = -1.0f;
    }
  } else if (_kd_on) {
    _kd_press_count += _kd_frame_count;
    if (_kd_press_count > _kd_repeat_wait) {
      f32 cycle = (_kd_press_count - _kd_repeat_wait) / _kd_repeat_cycle;
      // Repeats whenever the whole part of cycle changes. With a wait of 26, a cycle of 4 and a
      // step of 1, the count 27 gives 0.25, whose whole part 0 differs from the initial -1; the
      // next repeats come at 30, 34 and 38.
      if (std::trunc(cycle) != std::trunc(_kd_cycle_count)) _kd_repeat = _kd_on;
      _kd_cycle_count = cycle;
    }
  } else {
    _kd_press_count = 0.0f;
    _kd_cycle_count = -1.0f;
  }
  return 1;
}
