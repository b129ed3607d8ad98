// What the screens outside stage play share: a render environment of their own (with an effect
// system on request), one sound bank loaded and released in order, and the writers that put a time
// or a number into a digit layout's map.
#pragma once
#include "game/frontend/draw2d.h"
#include "game/sequence/score.h"

class TlTask;
class VdEnv;
class VdScreen;
class VdLight;
class VdCamera;

// Embedded in a screen task: the owner calls EnvPackMain/Draw from its handlers and the Out forms
// from its Out handlers, so every child task draws into this environment; Post renders it.
class CPqStdEnvPack {
 public:
  void EnvPackInit(TlTask* owner, u16 withEffects);
  void EnvPackExit();
  void EnvPackPush();
  void EnvPackPop();
  void EnvPackMain() { EnvPackPush(); }
  void EnvPackMainOut();
  void EnvPackDraw() { EnvPackPush(); }
  void EnvPackDrawOut();
  void EnvPackPost();

  VdEnv* GetEnv() const { return _env; }
  VdScreen* GetScreen() const { return _screen; }
  u16 HasEffects() const { return _effect; }

 private:
  VdEnv* _prev = nullptr;
  VdEnv* _env = nullptr;
  VdScreen* _screen = nullptr;
  VdLight* _ambient = nullptr;
  VdLight* _parallel = nullptr;
  VdCamera* _camera = nullptr;
  u16 _effect = 0;
};

// Starts the sound system, loads and registers one bank from "/data", and ends the system again.
class CPqSoundEnvPack {
 public:
  enum : u8 { IDLE = 0, LOADING = 1, TRANSFER = 2, READY = 3, ENDING = 4, CLOSING1 = 5, CLOSING2 = 6, CLOSING3 = 7 };

  void InitWork();
  // 1 once the bank's load is queued; 0 (ask again next frame) when the sound system did not
  // start or the request was refused.
  int StartInit(TlTask* owner, char* fileName);
  // Once a frame: 1 while ready.
  int MainLoop();
  // 1 when the ending started (or there is nothing to end); 0 before the pack is ready.
  int StartEnd();
  int CheckReady() const { return _handle != 0 && _state == READY ? _ready : 0; }
  int CheckEnd() const { return _handle == 0 ? 1 : 0; }
  u8 GetState() const { return _state; }

 private:
  u8 _state = IDLE;
  s32 _handle = 0;
  s32 _ready = 0;
  s32 _request = -1;
  void* _buffer = nullptr;
  char _name[32] = {};  // the bank file's name, for its refusal
};

// Digit layouts: parts 0 to 9 show the digits; these set the part index of consecutive map entries,
// most significant first, -1 for a blank. Two-digit fields above 99 show 99.
// Entries 0-5: minutes, seconds, hundredths (59:59.99 from an hour on); noHundredths leaves 4, 5.
void pqsSetJunkMapTime(D2DJunkMap* map, ScoreTime time, int noHundredths);
// Entries 0-5: hours, minutes, seconds.
void pqsSetJunkMapTime2(D2DJunkMap* map, ScoreTime time);
// Entries 0 to digits - 1 (at most 9 digits): the number without leading zeros, all nines when it
// does not fit.
void pqsSetJunkMapNumber(D2DJunkMap* map, u32 value, int digits);
