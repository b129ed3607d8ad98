// A boss's life gauge across the top of the screen: emblem, frame and a bar of 500 pixels at full
// life with an eye at its left end; a pair of bosses shares the frame with two bars. Every bar
// draws with the texture of the current gauge.
#pragma once
#include "game/frontend/hud_polygon.h"

class VdTexture;
class DrawGauge;

extern VdTexture* bossTex;       // texture of the current gauge, null without one
extern DrawGauge* bossGauge02;   // second bar of a pair, null without one
extern int OfudaShakeCount;      // shake frames posted by a bar whose life changed

// The flash of a lost (or regained) piece of a bar: swells 9 frames, fades 8, ends.
class DrawDecGauge : public TlTask {
 public:
  DrawDecGauge(TlTask* parent, VdTexture* texture, f32 oldEnd, f32 newEnd, KdPoint* origin);
  void Main() override;
  void Draw() override;

 private:
  int _state = 0;
  int _count = 0;
  [[maybe_unused]] VdTexture* _texture;  // kept; drawing uses the current gauge's texture
  VdTextureVertex _quad[4];
};

// One bar with its eye: waits 8 frames, grows 30, follows the life; at life 0 the eye burns 15
// frames and flares 29.
class DrawGauge : public TlTask {
 public:
  DrawGauge(TlTask* parent, VdTexture* texture, int hitPoints, KdPoint origin, KdPoint eye, int second);
  ~DrawGauge() override;
  void Main() override;
  void Draw() override;
  void DrawOut() override;

  void SetBossHP(int hitPoints);
  int GetGaugeHP() const { return _hp; }
  void SetShakeSize(f32 x, f32 y) {
    _shakeX = x;
    _shakeY = y;
  }

  int GetState() const { return _state; }
  f32 GetBarEnd() const { return _bar[2].x; }
  f32 GetBarTop() const { return _bar[0].y; }
  u8 GetBarAlpha() const { return _bar[0].col.a; }
  u8 GetEyeAlpha() const { return _eye.col.a; }
  f32 GetEyeWidth() const { return _eyeW; }
  int GetEyeShake() const { return _eyeShake; }

 private:
  int _second;
  [[maybe_unused]] VdTexture* _texture;
  int _hp, _maxHp;
  int _state = 0;
  int _beKilled = 1;
  int _count = 0;
  VdTextureVertex _bar[4];
  KdPoint _origin, _eyePoint;
  VdPolygonVertex _eye;
  TexUV _eyeUV[2];
  f32 _eyeW = 16, _eyeH = 16;
  int _eyeShake = 0;
  f32 _shakeX = 0, _shakeY = 0, _eyeShakeX = 0, _eyeShakeY = 0;
};

// Emblem, frame and the first bar; variant 1 frames two rows for a pair of bosses.
class DrawBossGauge : public TlTask {
 public:
  DrawBossGauge(TlTask* parent, void* image, int hitPoints, int variant);
  ~DrawBossGauge() override;
  void Main() override;
  void MainOut() override;
  void Draw() override;
  void DrawOut() override;

  void SetBossHP(int hitPoints);

  int GetState() const { return _state; }
  u8 GetFrameAlpha() const { return _emblem[0].col.a; }
  int GetShakeCount() const { return _shakeCount; }
  DrawGauge* GetBar() const { return _bar; }

 private:
  VdTexture* _texture = nullptr;
  DrawGauge* _bar;
  [[maybe_unused]] int _startHp;
  int _hp;
  int _state = 0;
  int _beKilled = 1;
  int _count = 0;
  int _frameVertices;
  KdPoint _emblemOrigin{24, 18, 0, 0};
  VdTextureVertex _emblem[4];
  VdTextureVertex _frame[16];
  int _shakeCount = 0;
  f32 _shakeX = 0, _shakeY = 0;
};

// The first boss's gauge (variant 0, or 1 for the first of a pair) over the pack's boss image.
DrawBossGauge* CreateBossGauge(TlTask* parent, int hitPoints, int variant);
// The second bar of a pair; the existing one while there is one.
DrawGauge* CreateBossGauge02(TlTask* parent, int hitPoints);
DrawGauge* DrawBossGauge02(TlTask* parent, int hitPoints);
