// Effect placements: an effect kept running while in sight (or for good), an effect fired again
// after random pauses (optionally riding a linked element's water height), and the loader of a
// package's effect archives.
#pragma once
#include "game/gimmicks/gm_object_base.h"

// States of the random effect.
enum : s32 {
  GM_FXRAND_RESET = 1,
  GM_FXRAND_PAUSE = 2,
  GM_FXRAND_REQUEST = 3,
  GM_FXRAND_TURN = 4,
};
// The id under which effect archives are loaded into effect group 0.
inline constexpr u32 GM_EFFECT_READ_ID = 0xFFFFFFFFu;

class PutEffect : public GM_ObjectBase {
 public:
  PutEffect(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutEffect() override;
  void Main() override;
  void Draw() override {}

  unsigned GetEffectId() const { return _id; }
  u32 GetHandle() const { return _handle; }
  s32 GetPermanent() const { return _permanent; }

 private:
  unsigned _id = 0;
  u32 _handle = 0;
  s32 _permanent = 0;
};

class PutEffectRandom : public GM_ObjectBase {
 public:
  PutEffectRandom(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutEffectRandom() override;
  void Main() override;
  void Draw() override {}

  void ExecEffect();
  void Reset();
  void EffectControl();

  s32 GetState() const { return _state; }
  s32 GetPause() const { return _pause; }
  u32 GetHandle() const { return _handle; }
  const KdPoint& GetPosition() const { return _gm_position; }
  MapElement* GetLinked() const { return _linked; }

 private:
  unsigned _id = 0;
  u32 _handle = 0;
  s32 _stop = 0;
  s32 _longest = 0;
  s32 _pause = 0;
  s32 _counter = 0;
  s32 _state = GM_FXRAND_RESET;
  s32 _link = 0;
  MapElement* _linked = nullptr;
};

class EffectRead : public CStageObject {
 public:
  EffectRead(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override {}
  // Archives loaded at creation.
  s32 GetLoaded() const { return _loaded; }

 private:
  s32 _loaded = 0;
};

PutEffect* MG_PutEffect(TlTask* parent, MapArrange* arrange, MapElement* element);
PutEffectRandom* MG_PutEffectRandom(TlTask* parent, MapArrange* arrange, MapElement* element);
EffectRead* MG_EffectRead(TlTask* parent, MapArrange* arrange, MapElement* element);
