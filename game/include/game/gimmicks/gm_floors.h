// Moving parts of the map: the falling floor, the moving floor, the two triggers that make a moving
// floor appear (an approach area, a boss's signal) and the damage wall.
#pragma once
#include "game/gimmicks/gm_object_base.h"

// States of the floors and the wall.
enum : s32 {
  GM_FLOOR_IDLE = 0,
  GM_FLOOR_AT_END = 1,
  GM_FLOOR_OUTBOUND = 3,
  GM_FLOOR_RETURN = 4,
  GM_FLOOR_ARMED = 5,
};
// Frames a falling floor waits before it turns back (player off) or sinks again (player on).
inline constexpr s32 GM_RAKKA_TURN_FRAMES = 11;
// A moving floor's loop volume follows the distance every this many frames.
inline constexpr u32 GM_KADOU_VOLUME_FRAMES = 60;
// Frames a damage wall rests after a hit.
inline constexpr s32 GM_KABE_COOL_FRAMES = 60;
inline constexpr unsigned GM_KABE_HIT_SE = 129;

// The boss-appear floors' signal.
extern s32 Tazrel_Flag;
void MG_StandTazrelYuka();

// A shuttle between the start and the end: leg frames, step, direction and leg counter.
struct GmShuttle {
  KdPoint start{0, 0, 0, 1};
  KdPoint end{0, 0, 0, 1};
  s32 frames = 0;
  KdVector step{0, 0, 0, 0};
  s32 state = GM_FLOOR_OUTBOUND;
  s32 counter = 0;

  void Init(const KdPoint& from, const KdPoint& to, s32 legFrames);
  // One frame: at the leg's end the position is put on its end point and the direction turns;
  // then the position moves one step (so the reversal frame ends one step beyond the point).
  void Step(KdPoint* position);
};

// The shapes both floors carry riders with: body (or ground), floor and wall moving, and a ceiling,
// from extension data 0 of the package; shapes stay on at any distance.
class GmFloorBase : public GM_ObjectBase {
 public:
  GmFloorBase(TlTask* parent, MapArrange* arrange, MapElement* element);

 protected:
  // The shapes follow the position while the floor is visible.
  void UpDateCol();
};

class PutRakkaYuka : public GmFloorBase {
 public:
  PutRakkaYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  int CallBodyTouch(SColMvParam*) override { return 1; }
  int CallUnderTouch(SColMvParam* param) override;

  s32 GetState() const { return _state; }
  s32 GetCounter() const { return _counter; }
  const KdPoint& GetPosition() const { return _so_position; }
  unsigned GetSoundA() const { return _soundA; }
  unsigned GetSoundB() const { return _soundB; }

 private:
  void StartSounds();
  // One step of `step` towards `target`; 1 when it arrived (put on the target).
  int MoveTowards(const KdPoint& target, const KdVector& step);

  KdPoint _start{0, 0, 0, 1};
  KdPoint _end{0, 0, 0, 1};
  s32 _toEnd = 0, _back = 0, _wait = 0;
  KdVector _stepEnd{0, 0, 0, 0};
  KdVector _stepBack{0, 0, 0, 0};
  s32 _state = GM_FLOOR_IDLE;
  s32 _counter = 0;
  s32 _touch = 0, _lastTouch = 0;
  s32 _moves = 0;
  unsigned _soundA = 0, _soundB = 0;
};

class PutKadouYuka : public GmFloorBase {
 public:
  PutKadouYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;

  const GmShuttle& GetShuttle() const { return _shuttle; }
  const KdPoint& GetPosition() const { return _so_position; }
  const KdRotation& GetRotation() const { return _so_rotation; }
  unsigned GetLoopSound() const { return _loopSound; }

 private:
  GmShuttle _shuttle;
  s32 _moves = 0;
  s32 _turn = 0;
  unsigned _loopSound = 0;
  u32 _frame = 0;
};

class PutAreaAppearYuka : public GM_ObjectBase {
 public:
  PutAreaAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override {}
  void Draw() override {}
  int CallApproach(SCollisionData*) override;
  s32 GetSpawned() const { return _spawned; }

 private:
  MapArrange* _arrange;
  MapElement* _element;
  s32 _spawned = 0;
};

class PutTazrelAppearYuka : public GM_ObjectBase {
 public:
  PutTazrelAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutTazrelAppearYuka() override;
  void Main() override;
  void Draw() override {}
  s32 GetSpawned() const { return _spawned; }

 private:
  MapArrange* _arrange;
  MapElement* _element;
  s32 _spawned = 0;
};

class PutDamageKabe : public GM_ObjectBase {
 public:
  PutDamageKabe(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  int CallHit(SCollisionData* d) override;

  const SPowerData& GetPower() const { return _power; }
  const GmShuttle& GetShuttle() const { return _shuttle; }
  s32 GetHitFlag() const { return _hit; }

 private:
  SPowerData _power{};
  GmShuttle _shuttle;
  s32 _hit = 0;
  s32 _cool = 0;
};

void MG_PutRakkaYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
void MG_PutKadouYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
void MG_PutAreaAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
void MG_PutTazrelAppearYuka(TlTask* parent, MapArrange* arrange, MapElement* element);
void MG_PutDamageKabe(TlTask* parent, MapArrange* arrange, MapElement* element);
