// Start and stop of the stream and movie middleware, once, from the game system's start-up and
// shut-down.
#pragma once

// Sets up the host folder (when given) and the disc root (when given), the middleware's servers,
// marks streamed audio active and starts the stream player. Answers 1.
int VdAdxPlayerInitSystem(const char* disc_root, const char* host_root);
void VdAdxPlayerExitSystem();
// timing 0: the movie player runs its decode server from the v-blank; otherwise from the frame.
void VdSfdPlayerInitSystem(int timing);
void VdSfdPlayerExitSystem();
// The middleware's error callbacks: the message as a line through the error printer.
void VdAdxPlayerErrorFunction(void* obj, char* msg);
void VdSfdPlayerErrorFunction(void* obj, char* msg);

// --- the stream player ---
#include "cri/adxt.h"
#include "ee/memory.h"
#include "kaldo/kd_base.h"

// Output volume range of a stream, tenths of a decibel.
inline constexpr int VD_ADX_VOLUME_MAX = 0;
inline constexpr int VD_ADX_VOLUME_MIN = -960;

// One ADX stream handle over its own work area, sized for the channels, buffer factor and rate.
class VdAdxPlayer : public KdBase {
 public:
  VdAdxPlayer() = default;
  ~VdAdxPlayer();
  VdAdxPlayer(const VdAdxPlayer&) = delete;
  VdAdxPlayer& operator=(const VdAdxPlayer&) = delete;

  // Work bytes the middleware needs for a handle of these values.
  static u32 WorkSize(int channels, int factor, int rate);
  // Replaces any old handle by a new one over a work area from the game heap; 0 when the work
  // cannot be had.
  int createHandle(int channels, int factor, int rate);
  // Starts the named stream on the default device; 0 (with an error line) without a handle.
  int playStartFname(const char* name);
  // Clamped to VD_ADX_VOLUME_MIN .. VD_ADX_VOLUME_MAX.
  void setOutVolume(int volume);
  void playStop();
  int getStatus();
  // True when the stream no longer plays: no handle, stopped or played to its end.
  bool decode();
  int getErrorCode();

  ADXT GetHandle() const { return _handle ? _handle->get() : nullptr; }
  u32 GetWorkSize() const { return _work_size; }

 private:
  void _Destroy();

  int _status = ADXT_STAT_STOP;
  ee::Ptr32<AdxtPlayer>* _handle = nullptr;  // a 4-byte cell
  int _error = ADXT_ERR_OK;
  void* _work = nullptr;
  u32 _work_size = 0;
  int _work_owned = 0;
  int _channels = 2;
  int _factor = 1;
  int _rate = 48000;
};

// --- the movie player ---
#include "cri/sofdec.h"
#include "tl/tl_task.h"
#include "veldra/vd_texture.h"

// Receives each new picture: (pixels, width, height, argument).
using VdSfdTransFunc = void (*)(void* buffer, unsigned width, unsigned height, void* arg);

// One Sofdec handle over its own work area; decoded pictures go to a transfer function.
class VdSfdPlayer : public KdBase {
 public:
  VdSfdPlayer() = default;
  ~VdSfdPlayer();
  VdSfdPlayer(const VdSfdPlayer&) = delete;
  VdSfdPlayer& operator=(const VdSfdPlayer&) = delete;

  // Replaces any old handle by a new one over a work area from the game heap; 0 when the work or
  // the handle cannot be had.
  int createHandle(int first, int width, int height, int fourth);
  void setTextureTransFunc(VdSfdTransFunc func, void* arg) {
    _trans = func;
    _trans_arg = arg;
  }
  // Starts the named movie; 0 (with an error line) without a handle.
  int playStartFname(const char* name);
  // Hands the due picture to the transfer function on even fields only; true when the movie is
  // stopped, ended or failed.
  bool decode();
  int getStatus();
  // Clamped to VD_ADX_VOLUME_MIN .. VD_ADX_VOLUME_MAX.
  void setOutVolume(int volume);
  int getOutVolume();
  void setSoundChannel(u8 channel);
  MWPLY getHandle() const { return _handle; }
  void destroyHandle();
  const MwsfdFrmObj& GetLastFrame() const { return _frame; }

 private:
  MWPLY _handle = nullptr;
  VdSfdTransFunc _trans = nullptr;
  void* _trans_arg = nullptr;
  MwsfdFrmObj _frame{};
  u8 _status = MWSFD_STAT_STOP;
  void* _work = nullptr;
  u32 _work_size = 0;
  int _work_owned = 0;
  int _first = 0x600000;
  int _width = 640;
  int _height = 448;
  int _fourth = 3;
  int _volume = 0;
  int _set_volume = 0;
};

// Movie task status bits.
inline constexpr u32 MOVIE_STATUS_PLAYING = 0x80000000u;
inline constexpr u32 MOVIE_STATUS_END = 0x40000000u;
// Game status bit while a movie task exists.
inline constexpr u32 GAME_STATUS_MOVIE = 0x1000000u;
// Frames after the start of play before the picture shows; frames of a stalled clock (or of
// waiting for a movie that never plays) before it counts as ended.
inline constexpr s32 MOVIE_HOLD_FRAMES = 20;
inline constexpr s32 MOVIE_STALL_FRAMES = 300;

// Seconds from the movie clock's count and unit, split into hours, minutes, seconds and
// hundredths. A unit of 0 gives time 0.
void UsrSfcnt2time(int unit, int count, int* h, int* m, int* s, int* cs);
// The transfer function: user points at the task's texture surface (skipped while it has none).
void loadSfdTextureSCE(void* buffer, unsigned width, unsigned height, void* user);

// Plays one movie file full screen with fades; reports progress through its status word.
class movieTask : public TlTask {
 public:
  enum : s32 {
    STATE_LOAD = 0,
    STATE_SETUP = 2,
    STATE_WAIT = 3,
    STATE_PLAY = 4,
    STATE_STOP = 500,
    STATE_FADE_OUT = 501,
    STATE_END = 1000,
  };
  movieTask(TlTask* parent, const char* file, u8 channel, f32 x_offset, f32 y_offset);
  ~movieTask() override;
  void Main() override;
  void Draw() override;

  // Command 0 in states 3 or 4 stops with a fade: 1. Anything else: 0.
  int SetCmd(s16 cmd);
  u32 CheckStatus(u32 mask) const { return _status & mask; }

  s32 GetState() const { return _state; }
  s32 GetHold() const { return _hold; }
  VdSfdPlayer* GetPlayer() const { return _player; }
  VdTextureSurface* GetSurface() const { return _surface; }
  const char* GetFile() const { return _file; }
  f32 GetYOffset() const { return _y_offset; }

 private:
  void actLoad();
  void actSetup();
  void actPlay();
  // The fade task is gone or about to end.
  bool FadeOutDone() const;

  s32 _state = STATE_LOAD;
  s32 _sub = 0;
  s32 _hold = MOVIE_HOLD_FRAMES;
  VdSfdPlayer* _player = nullptr;
  char* _file = nullptr;
  VdTextureSurface* _surface = nullptr;  // null when it could not be created
  TlTask* _fade = nullptr;
  u32 _fade_id = 0;
  u32 _status = 0;
  int _last_status = 0;
  s32 _stall = MOVIE_STALL_FRAMES;
  s32 _count = 0;
  s32 _unit = 0;
  int _time[4] = {-1, -1, -1, -1};
  MwsfdPlyInf _info{};
  f32 _x_offset;
  f32 _y_offset;
  u8 _channel;
};
