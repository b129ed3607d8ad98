// Ambient effects of an area: sparks born, faded and gusted around the player, the same after a
// delay, falling petals swaying and spinning, and a four-colour quad over the screen.
#pragma once
#include "game/gimmicks/gm_air.h"

class VdObject3D;

// The petal package of the preset petals.
inline constexpr int GM_SAKURA_PRESET_PACKAGE = 8308;
inline constexpr u32 GM_SCREEN_SORT = 130;
inline constexpr f32 GM_SCREEN_DEPTH = -1.03f;
// The most sparks or petals one element may ask for: far above what an area arranges (the mist
// draws 30, the preset petals 100) and below what a frame can draw (the transparent store buffer's
// 8,500 vertex slots of 48 bytes hold 6,375 sprites of 64). An element asking for more is damaged:
// its factory refuses it and the area loads without it.
inline constexpr s32 GM_PARTICLE_MAX = 4096;

// A random gust: it starts on a frame where integer part of (chance × random) is 1 and its vector
// runs down to zero over its length. A length of 0 or below never starts.
struct GmGust {
  s32 chance = 0;
  s32 length = 0;
  KdVector start{0, 0, 0, 0};
  s32 on = 0;
  s32 remaining = 0;
  KdVector current{0, 0, 0, 0};
  KdVector decrement{0, 0, 0, 0};

  void Step();
};

class PutSpark : public CStageObject {
 public:
  enum State : s32 { FADE_IN = 0, HOLD = 1, FADE_OUT = 2, RESTART = 3 };
  // The drawn-count increment that draws every particle at once.
  static constexpr f32 DRAW_ALL = -1.0f;

  PutSpark(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~PutSpark() override;
  void Main() override;
  void Draw() override;
  void ReSet(int i);
  void ExecSpark(int i);

  s32 GetCount() const { return _n; }
  f32 GetDrawn() const { return _drawn; }
  const VdParticleVertex& GetVertex(int i) const { return _vertex[i]; }
  s32 GetState(int i) const { return _state[i]; }
  const GmGust& GetGust() const { return _gust; }
  const u8* GetColourStep() const { return _colourStep; }
  const KdPoint& GetEmitter() const { return _emitter; }

 private:
  TlMultiModelData* _package = nullptr;
  VdTexture* _texture = nullptr;
  s32 _n = 0;
  VdParticleVertex* _vertex = nullptr;
  KdVector* _velocity = nullptr;
  s32* _state = nullptr;
  s32* _hold = nullptr;
  s32* _age = nullptr;
  KdPoint _emitter{0, 0, 0, 1};
  f32 _radius = 0.0f;
  KdVector _speed{0, 0, 0, 0};
  s32 _holdRandom = 0, _split = 0, _holdFixed = 0;
  f32 _height = 0.0f, _heightRandom = 0.0f;
  u8 _startColour[3] = {};
  u8 _colourStep[3] = {};
  s32 _colourFrames = 0;
  f32 _width[2] = {}, _tall[2] = {};
  s32 _alphaStep = 0, _fullAlpha = 0;
  s32 _flicker = 0;
  GmGust _gust;
  f32 _drawn = 0.0f;
  f32 _drawStep = DRAW_ALL;
};

class PutSparkDelay : public CStageObject {
 public:
  PutSparkDelay(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Main() override;
  s32 GetCounter() const { return _counter; }

 private:
  s32 _counter = 0;
  s32 _delay = 0;
};

class PutSAKURA : public CStageObject {
 public:
  static constexpr f32 DRAW_ALL = -1.0f;
  struct Petal {
    KdPoint position{0, 0, 0, 1};
    KdVector velocity{0, 0, 0, 0};
    KdRotation rotation{0, 0, 0};
    f32 birth = 0.0f;
  };

  PutSAKURA(TlTask* parent, MapArrange* arrange, MapElement* element);
  // The preset petals around a fixed point.
  PutSAKURA(TlTask* parent, KdPoint* base);
  ~PutSAKURA() override;
  void Main() override;
  void Draw() override;
  void ReSet(int i);
  void ExecSpark(int i);
  void SetBasePos(KdPoint* base);

  s32 GetCount() const { return _n; }
  f32 GetDrawn() const { return _drawn; }
  s32 GetStarted() const { return _started; }
  const Petal& GetPetal(int i) const { return _petal[i]; }
  s32 GetRestarts() const { return _restarts; }
  VdObject3D* GetPetalObject() const { return _object; }

 private:
  void Alloc();

  TlMultiModelData* _package = nullptr;
  VdObject3D* _object = nullptr;
  s32 _n = 0;
  KdScale _scale{1, 1, 1};
  Petal* _petal = nullptr;
  f32 (*_matrix)[16] = nullptr;
  KdPoint _emitter{0, 0, 0, 1};
  s32 _fixed = 0;
  f32 _radius = 0.0f;
  KdVector _speed{0, 0, 0, 0};
  f32 _height = 0.0f;
  s32 _split = 0;
  GmGust _gust;
  s32 _startDelay = 0;
  s32 _enemy = -1;
  s32 _started = 0;
  u32 _frames = 0;
  f32 _drawn = 0.0f;
  f32 _drawStep = DRAW_ALL;
  s32 _restarts = 0;
};

class TexScreen : public CStageObject {
 public:
  TexScreen(TlTask* parent, MapArrange* arrange, MapElement* element);
  void Draw() override;
  const VdPolygonVertex& GetCorner(int i) const { return _corner[i]; }
  int GetBlendMode() const { return _blend; }

 private:
  VdPolygonVertex _corner[4] = {};
  int _blend = 3;
};

PutSpark* MG_PutSpark(TlTask* parent, MapArrange* arrange, MapElement* element);
PutSparkDelay* MG_PutSparkDelay(TlTask* parent, MapArrange* arrange, MapElement* element);
PutSAKURA* MG_PutSAKURA(TlTask* parent, MapArrange* arrange, MapElement* element);
TexScreen* MG_TexScreen(TlTask* parent, MapArrange* arrange, MapElement* element);
