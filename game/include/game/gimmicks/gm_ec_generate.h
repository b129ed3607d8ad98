// The gimmick enemy generator: a breakable spawner that calls in enemies of one enemy set, one at a
// time and below a limit, optionally only while the player is near, playing its spawn motion.
#pragma once
#include "game/gimmicks/gm_destroy_base.h"

// Phases of the generator.
enum : s32 { GM_ECGEN_WAITING = 0, GM_ECGEN_MOTION = 1 };
inline constexpr f32 GM_ECGEN_TRIGGER_RADIUS = 50.0f;
// The stage control bit under which no enemy is called.
inline constexpr u32 GM_ECGEN_NO_CALL = 0x20000000u;

class ECGenerate : public DestroyBase {
 public:
  ECGenerate(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void MainOut() override { _near = 0; }
  int CallApproach(SCollisionData*) override { return 1; }

  void ExecEnemy();

  s32 GetPhase() const { return _phase; }
  s32 GetCounter() const { return _counter; }
  s32 GetActive() const { return _active; }
  s32 GetNear() const { return _near; }
  s32 GetStartDelay() const { return _startDelay; }
  s32 GetTrigger() const { return _trigger; }
  ColLinkData* GetSphereLink() const { return _sphere.GetLink(); }

 private:
  s32 _limit = 0;
  s32 _active = 0;
  s32 _phase = GM_ECGEN_WAITING;
  s32 _wait = 0;
  s32 _callTime = 0;
  s32 _counter = 0;
  s32 _startDelay = 0;
  s32 _near = 0;
  s16 _setId = 0;
  s32 _trigger = 0;
  s32 _hasMotion = 0;
  f32 _frame = 0.0f;
  GmDirectShape _sphere;
};

ECGenerate* MG_PutECGenerate(TlTask* parent, MapArrange* arrange, MapElement* element);
