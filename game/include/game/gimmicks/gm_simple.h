// Simple placed gimmicks: an object that fades away when an enemy appears, a plain object with
// motion, texture scroll, flicker and fog, a waterfall that splashes or hurts, a spider web and an
// object that follows the player and faces the camera.
#pragma once
#include "game/gimmicks/gm_object_base.h"
#include "veldra/vd_attribute.h"

// The enemy status bit of an enemy that has appeared.
inline constexpr f32 GM_VANISH_STEP = 0.02f;
inline constexpr u32 GM_SPLASH_EFFECT = 1500014;
inline constexpr s32 GM_SPLASH_FRAMES = 30;

// A UV offset advanced by the speeds and kept within -1 .. 1 by one wrap.
void gmScrollUv(VdObject3D* object, f32 u, f32 v);

class PutVanishObject : public GM_ObjectBase {
 public:
  PutVanishObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void Draw() override;
  // Starts the fade and removes the body shape.
  void Vanish();

  s32 GetVanishing() const { return _vanishing; }
  f32 GetAlpha() const { return _colour.a; }

 private:
  s32 _vanishing = 0;
  s32 _keep = 0;
  s32 _enemy = 0;
  VdColorReal _colour{1, 1, 1, 1};
  s32 _fadeFrames = 0;
};

class PutObject : public GM_ObjectBase {
 public:
  PutObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void Draw() override;

  s32 GetHasMotion() const { return _hasMotion; }
  s32 GetFlickerRange() const { return _flickerRange; }
  s32 GetFlicker() const { return _flicker; }
  s32 GetFogFlag() const { return _fogFlag; }
  u32 GetSort() const { return _sort; }

 protected:
  f32 _motionSpeed = 0.0f;
  f32 _u = 0.0f, _v = 0.0f;
  u32 _sort = 0;
  s32 _fogFlag = 0;
  s32 _hasMotion = 0;
  s32 _flickerRange = 0;
  s32 _flicker = 0;
};

class PutWaterFall : public PutObject {
 public:
  PutWaterFall(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void MainOut() override { _touching = 0; }
  int CallBodyTouch(SColMvParam* param) override;
  int CallHit(SCollisionData* d) override;

  const SPowerData& GetPower() const { return _power; }
  s32 GetDamageKind() const { return _damageKind; }
  u32 GetSplash() const { return _splash; }
  s32 GetTimer() const { return _timer; }

 private:
  u32 _splash = 0;
  [[maybe_unused]] s32 _touching = 0;
  s32 _touchRequested = 0;
  [[maybe_unused]] u32 _touchEffect = 0;
  SPowerData _power{};
  s32 _damageKind = 0;
  s32 _timer = 0;
};

class PutSpiderWeb : public GM_ObjectBase {
 public:
  PutSpiderWeb(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void Draw() override;
  const SPowerData& GetPower() const { return _power; }

 private:
  SPowerData _power{};
};

class PutFollowObject : public GM_ObjectBase {
 public:
  PutFollowObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  void Draw() override;
  s32 GetMode() const { return _mode; }

 private:
  KdPoint _player{0, 0, 0, 1};
  KdPoint _offset{0, 0, 0, 1};
  s32 _pitch = 0, _yaw = 0;
  s32 _mode = 0;
  u32 _sort = 0;
  s32 _fogFlag = 0;
  [[maybe_unused]] f32 _height = 0.0f;
  f32 _u = 0.0f, _v = 0.0f;
  s32 _scroll = 0;
};

GM_ObjectBase* MG_PutVanishObject(TlTask* parent, MapArrange* arrange, MapElement* element);
GM_ObjectBase* MG_PutObject(TlTask* parent, MapArrange* arrange, MapElement* element);
GM_ObjectBase* MG_PutWaterFall(TlTask* parent, MapArrange* arrange, MapElement* element);
GM_ObjectBase* MG_PutSpiderWeb(TlTask* parent, MapArrange* arrange, MapElement* element);
GM_ObjectBase* MG_PutFollowObject(TlTask* parent, MapArrange* arrange, MapElement* element);
