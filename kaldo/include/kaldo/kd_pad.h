// Controller input: the pad server that drives libpad's two ports (detection, analog and
// pressure mode, one read per frame) and the pad clients that turn a port's data into 64-bit key
// masks with press, release and repeat edges, filtered analog channels and virtual keys.
#pragma once
#include "kaldo/kd_base.h"

// Key mask bits.
enum : u64 {
  KD_PAD_UP = 1ull << 0,
  KD_PAD_DOWN = 1ull << 1,
  KD_PAD_LEFT = 1ull << 2,
  KD_PAD_RIGHT = 1ull << 3,
  KD_PAD_CROSS = 1ull << 4,
  KD_PAD_CIRCLE = 1ull << 5,
  KD_PAD_SQUARE = 1ull << 7,
  KD_PAD_TRIANGLE = 1ull << 8,
  KD_PAD_L1 = 1ull << 10,
  KD_PAD_R1 = 1ull << 11,
  KD_PAD_START = 1ull << 12,
  KD_PAD_SELECT = 1ull << 13,
  KD_PAD_VK0 = 1ull << 24,
  KD_PAD_VK1 = 1ull << 25,
  KD_PAD_VK2 = 1ull << 26,
  KD_PAD_VK3 = 1ull << 27,
  KD_PAD_VK4 = 1ull << 28,
  KD_PAD_VK5 = 1ull << 29,
  KD_PAD_VK6 = 1ull << 30,
  KD_PAD_VK7 = 1ull << 31,
  KD_PAD_LS_UP = 1ull << 32,
  KD_PAD_LS_DOWN = 1ull << 33,
  KD_PAD_LS_LEFT = 1ull << 34,
  KD_PAD_LS_RIGHT = 1ull << 35,
  KD_PAD_RS_UP = 1ull << 36,
  KD_PAD_RS_DOWN = 1ull << 37,
  KD_PAD_RS_LEFT = 1ull << 38,
  KD_PAD_RS_RIGHT = 1ull << 39,
  KD_PAD_L2 = 1ull << 40,
  KD_PAD_R2 = 1ull << 41,
  KD_PAD_L3 = 1ull << 42,
  KD_PAD_R3 = 1ull << 43,
};

inline constexpr int KD_PAD_ANALOG_CHANNELS = 16;
inline constexpr int KD_PAD_PORTS = 2;

struct KdPadAnalogConfig {
  s16 center;
  s16 minimum;    // dead zone around the centre
  s16 quantify;   // the filtered value follows only steps larger than this
  s16 threshold;  // distance from the centre that sets the direction key
  u64 key_forward;
  u64 key_backward;
};

// Rows end with checkkey 0.
struct KdPadVirtualKeyConfig {
  u64 checkkey;
  u64 setkey;
};

extern const KdPadAnalogConfig _an_cfg_init[KD_PAD_ANALOG_CHANNELS];
extern const KdPadVirtualKeyConfig _vk_cfg_init[];

struct _kdPadAnalogStatus {
  KdPadAnalogConfig _cfg;
  s16 _data;
  s16 _modify_data;
  // Dead zone and hysteresis on the raw value; the direction key bits it sets.
  u64 _threshold();
};

class KdPad;

// One controller port (slot 0).
class _kdPadPort {
 public:
  // _kd_inner_flag bits.
  enum : u8 {
    FLAG_WANT_ANALOG = 1u << 0,
    FLAG_WANT_LOCK = 1u << 1,
    FLAG_REAPPLY = 1u << 2,
    FLAG_FRESH = 1u << 5,
    FLAG_READY = 1u << 6,
    FLAG_OPENED = 1u << 7,
  };
  enum : u8 { MODE_REQ_MARK = 0x80 };

  _kdPadPort();
  int _process();
  int _setPadModeRequest(u8 mode);
  int _getPadId() const;

  u8 _kd_port_id;
  u8 _kd_slot_id;
  u8 _kd_inner_flag;
  u8 _kd_padmode_req;
  s16 _kd_mode;
  s16 _kd_retry;
  u64 _kd_on;
  s16 _kd_analog[KD_PAD_ANALOG_CHANNELS];
  u64 _kd_support_key;
  u8 _kd_support_akey[KD_PAD_ANALOG_CHANNELS];
  u64 _kd_support_key_2;
  u8 _kd_support_akey_2[KD_PAD_ANALOG_CHANNELS];
  u8 _kd_read_data[32];
  s32 _kd_pad_id;

 private:
  void _readData();
};

class _kdPadServer : public KdBase {
 public:
  enum : u32 { FLAG_LIBRARY = 1u << 31 };

  _kdPadServer();
  ~_kdPadServer();
  int _server();

  _kdPadPort _kd_port[KD_PAD_PORTS];
  s32 _kd_num_port;
  u32 _kd_inner_flag;
  s32 _kd_mode;
  s32 _kd_retry;
  KdPad* _kd_pad_client;
};

class KdPad : public KdBase {
 public:
  explicit KdPad(int port);
  ~KdPad();

  int SetMode(u32 mode);
  int GetActive() const;

  int On(u64 keys) const { return (_kd_on & keys) != 0; }
  int Press(u64 keys) const { return (_kd_press & keys) != 0; }
  int Repeat(u64 keys) const { return (_kd_repeat & keys) != 0; }
  u64 GetOn() const { return _kd_on; }
  u64 GetPress() const { return _kd_press; }
  u64 GetRelease() const { return _kd_release; }
  u64 GetRepeat() const { return _kd_repeat; }
  void SetAfterScan(int afterscan) { _kd_afterscan = afterscan; }
  void SetAnalogConfig(int channel, const KdPadAnalogConfig* cfg) {
    if (channel >= 0 && channel < KD_PAD_ANALOG_CHANNELS && cfg) _kd_an_stat[channel]._cfg = *cfg;
  }
  void GetAnalogConfig(int channel, KdPadAnalogConfig* cfg) const {
    if (channel >= 0 && channel < KD_PAD_ANALOG_CHANNELS && cfg) *cfg = _kd_an_stat[channel]._cfg;
  }
  s16 GetAnalogModified(int channel) const {
    return channel >= 0 && channel < KD_PAD_ANALOG_CHANNELS ? _kd_an_stat[channel]._modify_data : 0;
  }

  int _process();

  _kdPadServer* _kd_server;
  KdPad* _kd_next;
  KdPad* _kd_prev;
  s32 _kd_port_id;
  f32 _kd_press_count;
  f32 _kd_cycle_count;
  f32 _kd_frame_count;
  f32 _kd_repeat_wait;
  f32 _kd_repeat_cycle;
  s32 _kd_afterscan;
  u32 _kd_mode_req;
  u64 _kd_on;
  u64 _kd_press;
  u64 _kd_release;
  u64 _kd_repeat;
  u64 _kd_keep_on;
  _kdPadAnalogStatus _kd_an_stat[KD_PAD_ANALOG_CHANNELS];
  const KdPadVirtualKeyConfig* _kd_vk_cfg;
};

int _kdPadServerInitLibrary();
int _kdPadServerFinishLibrary();
_kdPadServer* _kdPadServerGetCurrent();
int KdPadServerInit();
int KdPadServerFinish();
int KdPadServerExecute();
