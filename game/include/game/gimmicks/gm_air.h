// The air of an area: a fog change stepped toward targets in a time window or once an enemy has
// appeared, and a ring of soft sprite particles drifting around the ground below the player.
#pragma once
#include "game/gimmicks/gm_object_base.h"
#include "veldra/vd_primitive.h"

// What particle counts, sizes and fades the mist uses.
inline constexpr int GM_MIST_NUM = 30;
inline constexpr f32 GM_MIST_RING = 70.0f;
inline constexpr int GM_MIST_FULL_ALPHA = 24;
inline constexpr f32 GM_MIST_NEAR2 = 2500.0f;  // squared distance of the near-camera fade
inline constexpr u32 GM_MIST_SORT = 129;
// Sort group, blend and filter of the particle gimmicks.
inline constexpr u32 GM_PARTICLE_SORT = 129;
inline constexpr int GM_PARTICLE_BLEND = 4;
inline constexpr int GM_PARTICLE_FILTER = 1;

// A random direction in angle units: whole degrees from -180 to 179, times 182.
s32 gmRandomAngle();

class ChangeStageFog : public CStageObject {
 public:
  enum Mode : s32 { MODE_TIME = 0, MODE_ENEMY = 1 };
  // Start frame of a mode outside 0 and 1 (taken as the time window).
  static constexpr u32 DEFAULT_START = 100;

  ChangeStageFog(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  // One step: the increments added and the area's fog written.
  void ChangeFog();

  s32 GetMode() const { return _mode; }
  u32 GetStart() const { return _start; }
  u32 GetCounter() const { return _counter; }
  s32 GetTriggered() const { return _triggered; }
  s32 GetSteps() const { return _steps; }

 private:
  // Writes the current colour bytes and parameters to the area.
  void WriteFog();

  s32 _mode = MODE_TIME;
  u32 _start = 0;
  s32 _enemy = 0;
  s32 _duration = 0;
  u32 _counter = 0;
  s32 _triggered = 0;
  s32 _steps = 0;  // steps taken in the enemy mode
  f32 _target[7] = {};
  f32 _current[7] = {};  // red, green, blue, near, far, minimum, maximum
  f32 _step[7] = {};
};

class PutMist : public CStageObject {
 public:
  enum State : s32 { FADE_IN = 0, HOLD = 1, FADE_OUT = 2, RESTART = 3 };

  PutMist(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutMist() override;
  void Main() override;
  void Draw() override;
  void ReSet(int i);
  void ExecSpark(int i);

  const KdPoint& GetEmitter() const { return _emitter; }
  const VdParticleVertex& GetVertex(int i) const { return _vertex[i]; }
  s32 GetState(int i) const { return _state[i]; }
  s32 GetAlpha(int i) const { return _alpha[i]; }
  s32 GetHold(int i) const { return _hold[i]; }
  // Places particle i (for a look at its near-camera fade).
  void SetParticle(int i, const KdPoint& at, s32 alpha, s32 state);

 private:
  TlMultiModelData* _package = nullptr;
  KdPoint _emitter{0, -100, 0, 1};
  VdParticleVertex* _vertex = nullptr;
  KdVector* _velocity = nullptr;
  s32* _state = nullptr;
  s32* _hold = nullptr;
  s32* _alpha = nullptr;
  s32* _age = nullptr;
};

ChangeStageFog* MG_ChangeStageFog(TlTask* parent, MapArrange* arrange, MapElement* element);
PutMist* MG_PutMist(TlTask* parent, MapArrange* arrange, MapElement* element);
