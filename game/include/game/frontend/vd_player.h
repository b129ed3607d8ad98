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
