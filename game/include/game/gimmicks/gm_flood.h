// A flood whose water surface cycles through held levels, its effect ground following the player,
// its height published in its element's link value; and a plain object floating at that height.
#pragma once
#include "game/gimmicks/gm_simple.h"

class CPlayer;

inline constexpr u32 GM_FLOOD_SPLASH = 1500013;
inline constexpr s8 GM_FLOOD_TRACK = 1;
inline constexpr s32 GM_FLOOD_WAVE_STEP = 720;
inline constexpr f32 GM_FLOOD_WAVE = 0.5f;
inline constexpr f32 GM_FLOOD_LEVEL_UNITS = 5.0f;
// The loops: rising, holding, falling (or a change of nothing).
inline constexpr int GM_FLOOD_LOOP_NUM = 3;
extern const char GM_FloodLoopTbl[GM_FLOOD_LOOP_NUM][128];

// The float the flood element publishes in its link value.
f32 gmLinkHeight(const MapElement* element);

class PutKouzui : public GM_ObjectBase {
 public:
  enum State : s32 { MOVING = 1, HOLDING = 2 };
  enum Loop : s8 { LOOP_RISE = 0, LOOP_HOLD = 1, LOOP_FALL = 2, LOOP_NONE = -1 };
  struct Level {
    s32 value;  // the surface height is 5 × this
    s32 hold;   // frames held
  };

  PutKouzui(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutKouzui() override;
  void Main() override;
  void RequestADX(s8 index);
  void LoopSoundStopNow();

  s32 GetState() const { return _state; }
  s32 GetLevelIndex() const { return _index; }
  s32 GetLevelCount() const { return _n; }
  s32 GetTimer() const { return _timer; }
  f32 GetSpeed() const { return _speed; }
  f32 GetHeight() const { return _height; }
  f32 GetCollisionHeight() const { return _colHeight; }
  // Where the surface is drawn.
  const KdPoint& GetDrawPosition() const { return _so_position; }
  s8 GetLoop() const { return _loop; }
  s8 GetPlaying() const { return _playing; }
  ColLinkData* GetGroundLink() const { return _link; }
  u32 GetSplash() const { return _splash; }

 private:
  s32 _state = HOLDING;
  s32 _index = 0;
  s32 _n = 0;
  Level* _level = nullptr;
  s32 _timer = 0;
  s32 _rise = 1;
  f32 _speed = 0.0f;
  f32 _offset = 0.0f;
  f32 _height = 0.0f;
  f32 _colHeight = 0.0f;
  s32 _wave = 0;
  ColLinkData* _link = nullptr;
  ColData* _data = nullptr;
  CPlayer* _player = nullptr;
  alignas(16) f32 _splashMatrix[16] = {};
  u32 _splash = 0;
  s8 _loop = LOOP_HOLD;
  s8 _playing = LOOP_NONE;
  s32 _loopStarted = 0;
  s32 _beKilled = 0;
};

class PutKouzuiC : public PutObject {
 public:
  PutKouzuiC(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  const MapElement* GetFlood() const { return _flood; }
  const KdPoint& GetPosition() const { return _gm_position; }

 private:
  MapElement* _flood = nullptr;
};

PutKouzui* MG_PutKouzui(TlTask* parent, MapArrange* arrange, MapElement* element);
PutKouzuiC* MG_PutKouzuiC(TlTask* parent, MapArrange* arrange, MapElement* element);
