// The player's life as ten flames along the arc of the HUD base, each a tenth of the maximum in
// thirds; sparks from flames that went out and a drain of particles into the base while the
// player has life but no slash points.
#pragma once
#include "game/frontend/hud_polygon.h"

// Twenty sparks from one flame: bursting and fading where they are, or flying into the base.
class SparkHP : public TlTask {
 public:
  static constexpr int kSparks = 20;
  SparkHP(TlTask* parent, KdPoint* from, VdTexture* texture, int home);
  void Main() override;
  void Draw() override;

  int GetSparkState(int i) const { return _state[i]; }
  const KdPoint& GetSparkPos(int i) const { return _pos[i]; }

 private:
  VdTexture* _texture;
  KdPoint _target{66, 342, 0, 0};
  u8 _home;
  KdPoint _pos[kSparks];
  KdVector _vel[kSparks];
  int _state[kSparks];
  int _timer[kSparks];
  VdTextureVertex _vertices[4 * kSparks];
  int _finished = 0;
};

// Five particles flowing from the boundary flame into the base, restarting as they arrive.
class DrainHP : public TlTask {
 public:
  static constexpr int kParticles = 5;
  DrainHP(TlTask* parent, KdPoint* base, VdTexture* texture);
  void Main() override;
  void Draw() override;
  void SetBasePos(KdPoint* base) { _base = *base; }

  const KdPoint& GetBasePos() const { return _base; }

 private:
  VdTexture* _texture;
  KdPoint _target{66, 342, 0, 0};
  KdPoint _base;
  KdPoint _pos[kParticles];
  KdVector _vel[kParticles];
  int _state[kParticles];
  f32 _half[kParticles];
  VdTextureVertex _vertices[4 * kParticles];
};

class DrawHPInfo : public TlTask {
 public:
  static constexpr int kFlames = 10;
  struct Cell {
    KdPoint base, pos;
    f32 width, height;
    f32 addWidth, addHeight;
    u8 level;  // 0 to 3, 255 empty
    u8 countdown;
    u8 anim;
    f32 jitter;
    VdColor color;
    int fade;  // 0 hidden, 1 fading in, 2 lit
  };

  DrawHPInfo(TlTask* parent, KdPoint* basePoint, int hitPoints, VdTexture* flameTexture, VdTexture* partsTexture,
             int slashPoints);
  void Main() override;
  void Draw() override;
  void SetHP(int hitPoints);

  const Cell& GetCell(int i) const { return _cells[i]; }
  int GetThirds() const { return _thirds; }
  int GetBoundary() const { return _boundary; }
  DrainHP* GetDrain() const { return _drain; }
  int GetFlicker() const { return _flicker; }

 private:
  void BuildVertices();

  KdPoint _anchor;
  VdTexture* _flameTex;
  VdTexture* _partsTex;
  s16 _intro = 0;
  Cell _cells[kFlames];
  int _hp, _prevHp, _maxHp;
  int _thirds = 30;
  u8 _flicker = 0;
  int _count = 0;
  int _boundary = 9;
  DrainHP* _drain = nullptr;
  int _slashPoints;
  int _drainEnabled;
  VdTextureVertex _vertices[4 * kFlames];
};
